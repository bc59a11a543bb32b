// The X11 backend's library, opened the first time an X display is asked for; until then (and
// in every headless process) the test helpers answer as with no X11 backend in use.
#include "platform/display/display.h"
#include "platform/display/x11/x11_module.h"
#include "platform/sys/dynlib.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<const DispX11Module *> gModule{nullptr};

// Opened from the directory of libplatform.so; never closed, since the backend's code stays in
// use. Null when the library is missing (X11 not built) or does not load.
const DispX11Module *x11Open()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string dir = sysPlatformDirectory();
        if (dir.empty()) return;
        void *lib = dlopen((dir + "/" DISP_X11_MODULE_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        auto entry = reinterpret_cast<const DispX11Module *(*)()>(dlsym(lib, DISP_X11_MODULE_ENTRY));
        if (entry) gModule.store(entry(), std::memory_order_release);
    });
    return gModule.load(std::memory_order_acquire);
}

const DispX11Module *x11Loaded() { return gModule.load(std::memory_order_acquire); }

}  // namespace

DisplayBackend *dispCreateX11(const char *displayName)
{
    if (!displayName || !*displayName) return nullptr;
    const DispX11Module *m = x11Open();
    return m ? m->create(displayName) : nullptr;
}

// The loaded backend's entry called with args, or fallback while none is loaded.
template <auto Entry, class R, class... Args>
R x11Call(R fallback, Args... args)
{
    const DispX11Module *m = x11Loaded();
    return m ? (m->*Entry)(args...) : fallback;
}

bool dispX11Capture(HWND hwnd, GdiSurface **out)
{
    return x11Call<&DispX11Module::capture>(false, hwnd, out);
}
bool dispX11SendMouse(int x, int y, int button, int action)
{
    return x11Call<&DispX11Module::sendMouse>(false, x, y, button, action);
}
bool dispX11SendKey(UINT vk, bool down) { return x11Call<&DispX11Module::sendKey>(false, vk, down); }
bool dispX11CaptureScreen(GdiSurface **out) { return x11Call<&DispX11Module::captureScreen>(false, out); }
bool dispX11ExternalMove(HWND hwnd, int x, int y)
{
    return x11Call<&DispX11Module::externalMove>(false, hwnd, x, y);
}
bool dispX11ExternalResize(HWND hwnd, int w, int h)
{
    return x11Call<&DispX11Module::externalResize>(false, hwnd, w, h);
}
bool dispX11ExternalClose(HWND hwnd) { return x11Call<&DispX11Module::externalClose>(false, hwnd); }
HWND dispX11GrabWindow() { return x11Call<&DispX11Module::grabWindow>(HWND()); }
bool dispX11CursorShape(HWND hwnd, DisplayCursorShape *out)
{
    return x11Call<&DispX11Module::cursorShape>(false, hwnd, out);
}
bool dispX11OtherClientCanGrab() { return x11Call<&DispX11Module::otherClientCanGrab>(false); }
bool dispX11FakeWmStart(int left, int top, int right, int bottom)
{
    return x11Call<&DispX11Module::fakeWmStart>(false, left, top, right, bottom);
}
void dispX11FakeWmPump()
{
    if (const DispX11Module *m = x11Loaded()) m->fakeWmPump();
}
bool dispX11FakeWmMoveFrame(HWND hwnd, int x, int y)
{
    return x11Call<&DispX11Module::fakeWmMoveFrame>(false, hwnd, x, y);
}
bool dispX11WindowOrigin(HWND hwnd, POINT *out)
{
    return x11Call<&DispX11Module::windowOrigin>(false, hwnd, out);
}
bool dispX11SelectionRequest(const char *target)
{
    return x11Call<&DispX11Module::selectionRequest>(false, target);
}
int dispX11SelectionResult(std::string &data)
{
    const DispX11Module *m = x11Loaded();
    return m ? m->selectionResult(data) : -1;
}
