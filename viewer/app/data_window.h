// The data window dialog IDD_GETDATAWINDOW: a rectangle drawn with the plot-window tool,
// handed back as text, to the -datawin: file (stand-alone) or to the union dialog.
#pragma once

#include "platform/sys/wintypes.h"

constexpr const char *DWIN_TEMPLATE = "IDD_GETDATAWINDOW";
constexpr int DWIN_DEFINE = 905;
constexpr int DWIN_TEXT = 906;
constexpr int DWIN_HINT_OK = 926;
constexpr int DWIN_HINT_CANCEL = 927;
constexpr UINT DWIN_CMD_WINDOW_DONE = 867;  // the plot-window tool's rectangle is ready
constexpr int DWIN_SIZING_FIELD = 864;      // the union dialog's field that takes the text
constexpr int DWIN_TEXT_MAX = 260;

extern HWND gDataWindowWnd;     // null when closed
extern int gDataWinStandAlone;  // 1 for -datawin:, 0 from the union dialog

void dwinCreateGetDataWindow(int standAlone);
INT_PTR dwinGetDataWindowProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers the template under the program's instance (once).
void dwinRegisterTemplate(HINSTANCE instance);
