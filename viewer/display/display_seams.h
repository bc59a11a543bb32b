// Seams of the display towards the view window, its panels and the overlays. The view
// window's services (view window handle, overlay slot, layout, panels) are wired to the
// view module in display_seams.cpp; the others do nothing (or hold their neutral value)
// until their module replaces them. Tests may replace any of them.
#pragma once

#include "platform/sys/wintypes.h"

// Raised by the view window's mouse and key handlers to stop a paint; the renderer tests it.
extern int gDrawAbort;

// The view window that highlight redraws and the view marks draw into (gViewHwnd: none until
// the view window exists).
extern HWND (*gSelViewWindow)();
// Whether the highlight-aperture window shows (its module replaces this).
extern int (*gSelHighlightWindowShown)();

// View painting's calls into the view window, its panels and tool bar and the overlay slots.
extern void (*gOvlSaveSlot)(int slot);
extern void (*gViewLayout)(HWND frame, LPARAM clientSize);
extern void (*gViewShowPanels)(int refit);
extern void (*gViewHidePanels)();
extern void (*gVuTBarShowFill)(int fill);
// The fill-toggle slot of the view's hook table (gViewHooks holds the other slots).
extern void (*gViewHooksFillToggle)(int fill);  // null: the tool bar shows the fill state
