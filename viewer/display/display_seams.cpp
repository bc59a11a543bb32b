// Definitions of the display's seams (see display_seams.h). The view window's own services
// are wired here, in one place; tests may still replace any pointer.
#include "viewer/display/display_seams.h"

#include <cstdio>

#include "platform/sys/files.h"
#include "platform/win/messagebox.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_select.h"

int gDrawAbort = 0;

static HWND displayViewWindow() { return gViewHwnd; }
static int displayHighlightWindowHidden() { return 0; }

HWND (*gSelViewWindow)() = displayViewWindow;
int (*gSelHighlightWindowShown)() = displayHighlightWindowHidden;

static void displayNoSlot(int) {}
static void displayNoOverlay(HWND, HDC) {}
// The frame is the view's parent; the layout needs only the size word.
static void displayLayout(HWND, LPARAM clientSize) { viewLayout(clientSize); }

void (*gOvlSaveSlot)(int) = ovlSaveSlot;
void (*gViewLayout)(HWND, LPARAM) = displayLayout;
void (*gViewShowPanels)(int) = viewShowPanels;
void (*gViewHidePanels)() = viewHidePanels;
void (*gVuTBarShowFill)(int) = displayNoSlot;
void (*gViewHooksFillToggle)(int) = nullptr;
void (*gWinDrawAll)(HWND, HDC) = displayNoOverlay;
void (*gWinSelDrawAll)(HWND, HDC) = displayNoOverlay;
void (*gSrwDrawAll)(HWND, HDC) = displayNoOverlay;

// ---- Selection windows ----------------------------------------------------------------------
// Until the selection and polygon-window module lands these keep the tool bar's settings and
// write the one list there is, an empty one; that module's definitions replace this block.
int gWinSelMode = 0, gWinSelBoolMode = 0, gWinSelShowHint = 1;

void winSelSetMode(int mode) { gWinSelMode = mode; }
void winSelSetBooleanMode(int mode) { gWinSelBoolMode = mode; }
void winSelClearAll() {}
void winSelSetHideHint(int flag) { gWinSelShowHint = flag; }
int winSelGetHideHint() { return gWinSelShowHint; }

void winWriteFile(const char *path)
{
    if (!path || !path[0]) return;
    FILE *f = std::fopen(path, "wb");
    bool ok = f && std::fputs("0\n", f) >= 0;
    if (f && std::fclose(f) != 0) ok = false;
    if (ok) return;
    if (f) DeleteFileA(path);
    char text[300];
    std::snprintf(text, sizeof text, "Error: Failure to write\r\n\r\n%s", path);
    MessageBoxA(HWND(), text, "Velto", MB_OK);
}
