// Definitions of the display's seams (see display_seams.h). The view window's own services
// are wired here, in one place; tests may still replace any pointer.
#include "viewer/display/display_seams.h"

#include "viewer/display/view_window.h"

int gDrawAbort = 0;

static HWND displayViewWindow() { return gViewHwnd; }
static int displayHighlightWindowHidden() { return 0; }

HWND (*gSelViewWindow)() = displayViewWindow;
int (*gSelHighlightWindowShown)() = displayHighlightWindowHidden;

static void displayNoSlot(int) {}
// The frame is the view's parent; the layout needs only the size word.
static void displayLayout(HWND, LPARAM clientSize) { viewLayout(clientSize); }

void (*gOvlSaveSlot)(int) = ovlSaveSlot;
void (*gViewLayout)(HWND, LPARAM) = displayLayout;
void (*gViewShowPanels)(int) = viewShowPanels;
void (*gViewHidePanels)() = viewHidePanels;
void (*gVuTBarShowFill)(int) = displayNoSlot;
void (*gViewHooksFillToggle)(int) = nullptr;
