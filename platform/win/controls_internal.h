// Shared pieces of the dialog manager and the controls (platform/win only).
#pragma once

#include "platform/win/dialog.h"

#include <string>

// The window procedure of the dialog class.
LRESULT dlgClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND with a notification code to the control's parent.
void ctlNotify(HWND control, int code);
// The font of a control (WM_SETFONT's, else the GUI font).
HFONT ctlFont(HWND control);
// Asks the parent for the colours of a control (WM_CTLCOLOR*); the brush to fill with.
HBRUSH ctlColors(HWND control, HDC dc, UINT ctlColorMsg);
// The 3-D edges of the classic look.
void ctlDrawRaised(HDC dc, RECT r, bool deep);
void ctlDrawSunken(HDC dc, RECT r);
// Text without its '&' prefixes ("&&" gives '&').
std::string ctlStripMnemonic(const std::string &text);
// The mnemonic letter of a text (lower case), 0 when none.
int ctlMnemonic(const std::string &text);
// Focuses a dialog control the way Tab does (an edit's text gets selected).
void dlgSetFocusTo(HWND dialog, HWND control);
