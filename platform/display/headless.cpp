// The headless display backend: nothing is shown. It keeps the screen size the window model
// asks for, sleeps when the loop waits (woken early through the descriptor the model passes),
// and, with VELTO_SNAPSHOT_DIR set, writes each visible top-level window's picture there as
// "<window class>-<window id>.png" whenever the message loop goes idle after painting, so
// that a headless run can be looked at afterwards.
#include "platform/display/backend.h"
#include "platform/display/display.h"

#include "platform/gdi/surface.h"
#include "platform/win/window.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

DispObserver gObserver = nullptr;
// What a test may ask of the headless backend: the popup grab and the cursor shape per window.
HWND gGrab;
std::map<uint32_t, DisplayCursorShape> gCursorShapes;

void note(const char *what, HWND hwnd, const char *detail)
{
    if (gObserver) gObserver(what, hwnd, detail ? detail : "");
}

class HeadlessBackend : public DisplayBackend {
public:
    const char *name() const override { return "headless"; }
    bool createWindow(HWND hwnd, const RECT &, const char *title, bool) override
    {
        note("create", hwnd, title);
        return true;
    }
    void destroyWindow(HWND hwnd) override
    {
        if (gGrab == hwnd) gGrab = HWND();
        gCursorShapes.erase(hwnd.id);
        note("destroy", hwnd, nullptr);
    }
    void showWindow(HWND hwnd, int state) override
    {
        if (state == SW_HIDE && gGrab == hwnd) gGrab = HWND();  // as a server ends a hidden window's grab
        const char *s = state == SW_HIDE            ? "hide"
                        : state == SW_SHOWMINIMIZED ? "minimize"
                        : state == SW_SHOWMAXIMIZED ? "maximize"
                                                    : "show";
        note(s, hwnd, nullptr);
    }
    void moveWindow(HWND, const RECT &) override {}
    void setTitle(HWND hwnd, const char *title) override { note("title", hwnd, title); }
    void setFocus(HWND) override {}
    bool showsProgress() const override { return false; }
    void present(HWND hwnd, const GdiSurface *picture, const RECT &, bool idle) override
    {
        if (!idle) return;
        note("present", hwnd, nullptr);
        const char *dir = getenv("VELTO_SNAPSHOT_DIR");
        if (!dir || !*dir || !picture) return;
        char cls[256];
        if (!GetClassNameA(hwnd, cls, sizeof cls)) return;
        for (char *p = cls; *p; p++)
            if (*p == '/') *p = '_';
        std::string path = std::string(dir) + "/" + cls + "-" + std::to_string(hwnd.id) + ".png";
        if (!gdiSaveSurfacePng(picture, path.c_str()))
            fprintf(stderr, "velto: cannot write snapshot %s\n", path.c_str());
    }
    void pollEvents(std::vector<DisplayEvent> &) override {}
    bool waitEvents(int timeoutMs, int wakeFd) override
    {
        // Nothing ever comes from the display: the wait only sleeps, unless woken.
        pollfd p{wakeFd, POLLIN, 0};
        return poll(&p, wakeFd >= 0 ? 1 : 0, timeoutMs < 0 ? 100 : timeoutMs) > 0;
    }
    void setCursor(HWND hwnd, const DisplayCursor &c) override { gCursorShapes[hwnd.id] = c.shape; }
    void setCapture(HWND) override {}
    void grabInput(HWND hwnd) override { gGrab = hwnd; }
    void clipboardOffer(const GdiSurface *) override {}  // the clipboard stays in the process
    SIZE screenSize() override { return SIZE{1280, 1024}; }
    void beep() override {}
    void warpPointer(int, int) override {}
};

}  // namespace

DisplayBackend *dispCreateHeadless()
{
    gGrab = HWND();
    gCursorShapes.clear();
    return new HeadlessBackend();
}

HWND dispHeadlessGrabWindow() { return gGrab; }

bool dispHeadlessCursorShape(HWND hwnd, DisplayCursorShape *out)
{
    auto it = gCursorShapes.find(hwnd.id);
    if (it == gCursorShapes.end()) return false;
    *out = it->second;
    return true;
}

void dispSetObserver(DispObserver observer) { gObserver = observer; }
