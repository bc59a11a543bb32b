// Seams of the display towards the view window and overlays that are built in later
// steps. Each does nothing (or holds its neutral value) until its module replaces it.
#pragma once

#include "platform/sys/wintypes.h"

// Raised by the view window's mouse and key handlers to stop a paint; the renderer tests it.
extern int gDrawAbort;

// The view window that highlight redraws draw into (none until the view window exists).
extern HWND (*gSelViewWindow)();
// Whether the highlight-aperture window shows (its module replaces this).
extern int (*gSelHighlightWindowShown)();

// View painting's calls into the view window, its panels and tool bar, the overlay slots
// and the window overlays; each does nothing until its
// module replaces it.
extern void (*gOvlSaveSlot)(int slot);
extern void (*gViewLayout)(HWND frame, LPARAM clientSize);
extern void (*gViewShowPanels)(int refit);
extern void (*gViewHidePanels)();
extern void (*gVuTBarShowFill)(int fill);
extern void (*gViewHooksFillToggle)(int fill);   // null: the tool bar shows the fill state
extern void (*gWinDrawAll)(HWND view, HDC dc);
extern void (*gWinSelDrawAll)(HWND view, HDC dc);
extern void (*gSrwDrawAll)(HWND view, HDC dc);
