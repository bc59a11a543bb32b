// Neutral definitions of the display's seams (see display_seams.h).
#include "viewer/display/display_seams.h"

int gDrawAbort = 0;

static HWND displayNoViewWindow() { return HWND{}; }
static int displayHighlightWindowHidden() { return 0; }

HWND (*gSelViewWindow)() = displayNoViewWindow;
int (*gSelHighlightWindowShown)() = displayHighlightWindowHidden;

static void displayNoSlot(int) {}
static void displayNoLayout(HWND, LPARAM) {}
static void displayNoPanels() {}
static void displayNoOverlay(HWND, HDC) {}

void (*gOvlSaveSlot)(int) = displayNoSlot;
void (*gViewLayout)(HWND, LPARAM) = displayNoLayout;
void (*gViewShowPanels)(int) = displayNoSlot;
void (*gViewHidePanels)() = displayNoPanels;
void (*gVuTBarShowFill)(int) = displayNoSlot;
void (*gViewHooksFillToggle)(int) = nullptr;
void (*gWinDrawAll)(HWND, HDC) = displayNoOverlay;
void (*gWinSelDrawAll)(HWND, HDC) = displayNoOverlay;
void (*gSrwDrawAll)(HWND, HDC) = displayNoOverlay;
