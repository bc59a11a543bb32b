// The backend in use: chosen once from the environment (VELTO_DISPLAY=headless, else X11 when
// DISPLAY is set), or set by the program (headless fallback) or a test (a given X display).
#include "platform/display/backend.h"
#include "platform/display/display.h"
#include "platform/win/win_internal.h"

#include <cstdlib>
#include <cstring>

namespace {
DisplayBackend *gBackend = nullptr;

void replaceBackend(DisplayBackend *b)
{
    // Windows are torn down while the backend that shows them still exists, and the new one is
    // installed last, so no window outlives the display it was created on.
    if (gBackend) {
        winResetModel();
        delete gBackend;
    }
    gBackend = b;
}
}  // namespace

const char *dispChooseKind(const char *veltoDisplay, const char *display)
{
    // An explicit headless wins even when DISPLAY is set; another value of VELTO_DISPLAY is
    // ignored, and an empty DISPLAY counts as unset.
    if (veltoDisplay && strcmp(veltoDisplay, "headless") == 0) return "headless";
    if (display && *display) return "x11";
    return nullptr;
}

const char *winInitDisplay()
{
    if (gBackend) return gBackend->name();
    const char *dpy = getenv("DISPLAY");
    const char *kind = dispChooseKind(getenv("VELTO_DISPLAY"), dpy);
    if (!kind) return nullptr;
    if (strcmp(kind, "headless") == 0) {
        gBackend = dispCreateHeadless();
        return gBackend->name();
    }
    if (DisplayBackend *x = dispCreateX11(dpy)) {
        gBackend = x;
        return gBackend->name();
    }
    return nullptr;
}

void winUseHeadlessDisplay()
{
    if (gBackend && strcmp(gBackend->name(), "headless") == 0) return;
    replaceBackend(dispCreateHeadless());
}

bool dispUseX11(const char *displayName)
{
    // The new connection is opened before the old backend is touched, so a failure here leaves the
    // current backend and its windows as they were.
    DisplayBackend *x = dispCreateX11(displayName ? displayName : getenv("DISPLAY"));
    if (!x) return false;
    replaceBackend(x);
    return true;
}

const char *winDisplayName() { return winBackend()->name(); }

DisplayBackend *winBackend()
{
    // With no usable display the headless backend steps in, so callers need no null check.
    if (!gBackend && !winInitDisplay()) gBackend = dispCreateHeadless();
    return gBackend;
}
