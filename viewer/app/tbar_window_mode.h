// The window-mode tool bar (-winmode) that takes the view tool bar's place when another
// program uses the viewer to define windows, and the menu stripping of -mnustrip.
#pragma once

#include "platform/sys/wintypes.h"

constexpr const char *TBAR_TEMPLATE = "TamselTBarDlg";
constexpr int TBAR_BUTTON_COUNT = 16;

// One button: its bitmap resource, control, value (window kind or selection mode) and the
// command it sends to the main window; -1 where an entry has none.
struct TbarButton {
    int bitmap, control, value, command;
};
extern const TbarButton TBAR_BUTTONS[TBAR_BUTTON_COUNT];

// Bitmaps: 2000-2005 the value buttons' pictures (16 x 16), 2006 and 2009-2018 the other
// buttons' (20 x 19; 2011 is the fill button when outlines are shown), 2007 and 2008 the value
// buttons' up and down backgrounds (20 x 22).
constexpr int TBAR_BITMAP_FIRST = 2000;
constexpr int TBAR_BITMAP_LAST = 2018;
constexpr int TBAR_BITMAP_UP = 2007;
constexpr int TBAR_BITMAP_DOWN = 2008;
constexpr int TBAR_BITMAP_FILL = 2010;
constexpr int TBAR_BITMAP_OUTLINE = 2011;

extern int gWinModeKind;  // 0 none, 1 rectangle, 2 polygon
extern int gWinModeBool;  // selection mode 0 to 3

// The end of the main window's creation: -mnustrip strips the menu, -winmode puts the tool
// bar in the view's tool bar's place.
void tbarSetupWindowMode(HINSTANCE instance, HWND mainWnd);
INT_PTR tbarTamselTBarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int tbarButtonIndex(int control);  // -1 for a control of no entry
// The view's fill-toggle hook while the tool bar exists.
void tbarFillModeCallback(int filled);
// Registers the template and the bitmaps under the program's instance (once).
void tbarRegisterResources(HINSTANCE instance);
