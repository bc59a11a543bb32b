// The least that the calls into later tools may do until their steps land: a tool command
// says that the tool is not available. The polygon-window and step-and-repeat modes and their
// dialogs are the display's (poly_windows.h, sr_windows.h).
#include "viewer/app/app_seams.h"

#include <cstdio>

#include "common/app_services.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/sr_windows.h"

namespace {

// Commands of tools that are not built yet, with the tool's name for the message.
struct MissingTool {
    UINT first, last;
    const char *name;
};

const MissingTool MISSING[] = {
    {653, 653, "Corvane"},
    {656, 656, "Export"},
};

const MissingTool *seamFind(UINT command)
{
    for (const MissingTool &t : MISSING)
        if (command >= t.first && command <= t.last) return &t;
    return nullptr;
}

}  // namespace

bool appSeamPolyWindowMode(int standAlone)
{
    if (standAlone) polyWinSelCreate(1);
    winReadFile(gOptPolyWinFile);
    return true;
}

bool appSeamSrWindowMode()
{
    srWinDefCreate(1);
    srwReadFile(gOptSrWinFile);
    return true;
}

void appSeamWinReset() { winReset(); }

// After the built ones, in the loop's order: the polygon-window and the step-and-repeat
// dialogs.
int appSeamModelessWindows(HWND *out, int max)
{
    int n = 0;
    for (HWND w : {appSeamPolyWinSelWindow(), appSeamSrWinDefWindow()})
        if (w && n < max) out[n++] = w;
    return n;
}

HWND appSeamPolyWinSelWindow() { return gPolyWinSelWnd; }

HWND appSeamSrWinDefWindow() { return gSrWinDefWnd; }

bool appSeamToolCommand(HWND wnd, UINT command, LPARAM)
{
    const MissingTool *t = seamFind(command);
    if (!t) return false;
    appSayNotAvailable(wnd, t->name);
    return true;
}

void appSayNotAvailable(HWND wnd, const char *what)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s is not available in this version of Velto.", what);
    MessageBoxA(wnd, text, "Velto", MB_OK | MB_ICONINFORMATION);
}

bool appSeamToolMissing(UINT command) { return seamFind(command) != nullptr; }

bool appSeamUnionExtendedApertures(const char *, const char *, const char *, double, double)
{
    MessageBoxA(HWND(),
                "The union of extended apertures (DCPointer) is not available in this version of Velto.",
                nullptr, MB_OK | MB_ICONWARNING);
    return false;
}

int appSeamUnionAliases(int, int (*)[2], int) { return 0; }
