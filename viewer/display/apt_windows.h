// The modeless aperture windows of the frame: the highlight window (D-codes of the loaded
// layers; a double click highlights one), the undefined-D-code window (filled layer by layer
// while loading) and the aperture message window. Created hidden at start-up and driven by
// commands from the loader, the layer dialog, the aperture code and the frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr const char *HILITE_APT_TEMPLATE = "IDD_HILITAPTDLG";
constexpr const char *UNDEF_APT_TEMPLATE = "IDD_UNDFDAPTDLG";
constexpr const char *APT_MSG_TEMPLATE = "IDD_MODELESSMSGBOX";

// Highlight window.
constexpr int HILITE_APT_LIST = 811;
constexpr UINT HILITE_APT_CMD_REFILL = 812;
// Undefined-D-code window.
constexpr UINT UNDEF_APT_CMD_RESET = 815;
constexpr UINT UNDEF_APT_CMD_APPEND = 816;
constexpr UINT UNDEF_APT_CMD_SHOW = 817;
constexpr int UNDEF_APT_LIST = 818;
// Message window.
constexpr int APT_MSG_ICON = 250;
constexpr int APT_MSG_TEXT = 828;
constexpr UINT APT_MSG_CMD_SET = 829;
constexpr int APT_MSG_TEXT_MAX = 4096;

// Frame menu items enabled again when the highlight window closes.
constexpr UINT APT_WND_MENU_EXTRACT = 8247;
constexpr UINT APT_WND_MENU_EXPORT = 656;

extern HWND gHiliteAptWnd;
extern HWND gUndefAptWnd;
extern HWND gAptMsgWnd;

extern int32_t gHiliteSlot;     // slot (D-code - 10) highlighted, -1 none
extern int32_t gHiliteChanged;  // a highlight was set since the window last closed
extern int32_t gUndefPending;   // the undefined list gained entries not yet shown
extern char gAptMsgText[APT_MSG_TEXT_MAX];

INT_PTR hilitAptDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR undfdAptDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR modelessMsgBoxDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Copies text into gAptMsgText, shows the message window when hidden and has it take the text.
void modelessMsgBoxShow(const char *text);

// The highlight-list line of a slot ("D%-8d %s : %s" or "D%-8d Undefined") into out.
void aptWinHighlightLine(int slot, char *out, size_t outSize);

// Registers the three templates under the instance (once per instance).
void aptWinRegisterTemplates(HINSTANCE instance);
// Creates the three windows hidden, owned by the frame, and connects the loader's aperture
// commands (816, 812) and the select engine's highlight-window test to them. 0 on success,
// 1 when a window could not be created (nothing is left behind).
int aptWinCreateAll(HINSTANCE instance, HWND frame);
// Destroys the three windows and disconnects the loader.
void aptWinDestroyAll();
