// Small shared dialogs of the library: the modeless progress box (text lines, a percentage bar
// and Cancel, reporting through two polled flags), the message box (modal or modeless, able to
// close itself on a timer), the low-memory warning that the writers and the viewer's tools
// show when an allocation fails, and the closing of modeless boxes held in a record whose
// first field is the window handle.
#pragma once

#include "platform/sys/wintypes.h"
#include "platform/win/dialog.h"

#include <cstdint>
#include <string>

// Longest caller's text the warning takes; longer texts are cut.
constexpr int DLG_LOW_MEMORY_TEXT_MAX = 128;
constexpr const char *DLG_LOW_MEMORY_DEFAULT_TEXT = "Selected operation cannot be completed.";
constexpr const char *DLG_LOW_MEMORY_CAPTION = "WARNING";

// The whole text of the warning with the given memory figures (bytes).
std::string dlgLowMemoryText(const char *text, long availPhys, long availVirtual, long totalPhys,
                             long totalVirtual);

// Queries the memory status and shows the warning (caption "WARNING", error icon) over the
// owner (may be null); text null means the default. The box's result. Without a display the
// text goes to standard error and the call returns at once.
int dlgLowMemoryWarning(HWND owner, const char *text);

// ---- Progress box -----------------------------------------------------------------------------

// The caller's flags, polled during a long operation.
struct ProgressStatus {
    int32_t stop;  // 1 after Cancel, button 5030 or dlgProgressClose
    int32_t tick;  // 1 after a click on the bar or a timer tick, as the flags ask
};

// The caller's record of one progress box; the window comes first (dlgDestroyModeless).
struct ProgressBox {
    HWND window;
    DLGPROC procedure;
    ProgressStatus *status;
    DWORD flags;
};

// Progress flags.
constexpr DWORD PRG_FLAG_TIMER_TICKS = 0x2;
constexpr DWORD PRG_FLAG_ONE_LINE = 0x10;
constexpr DWORD PRG_FLAG_TWO_LINES = 0x20;
constexpr DWORD PRG_FLAG_THREE_LINES = 0x40;
constexpr DWORD PRG_FLAG_BAR = 0x80;
constexpr DWORD PRG_FLAG_CLEAR_TICK = 0x100;
constexpr DWORD PRG_FLAG_TITLE = 0x400;
constexpr DWORD PRG_FLAG_BUSY_CURSOR = 0x800;

// Control ids of the progress and message templates.
constexpr int DLG_ID_TEXT1 = 5020;  // title of the message box, first line of the progress box
constexpr int DLG_ID_TEXT2 = 5021;
constexpr int DLG_ID_TEXT3 = 5022;
constexpr int DLG_ID_TEXT4 = 5023;  // with the bar: the bar label's format
constexpr int DLG_ID_BAR = 5024;    // owner-drawn; its text is the current count
constexpr int DLG_ID_TEXT5 = 5025;  // list heading of the list box; icon name of the message box
constexpr int DLG_ID_LIST = 5026;
constexpr int DLG_ID_STOP = 5030;
constexpr int DLG_ID_ICON = 250;

// Commands of the progress box (WM_COMMAND). A 32-bit value travels as the high 16 bits of
// wParam and the low 16 bits of lParam (dlgProgressCommand); pointers do not fit there, so the
// pointer commands carry the whole pointer in lParam.
constexpr int PRG_CMD_LAYOUT = 5040;     // flags: store, lay out, then as PRG_CMD_FLAGS
constexpr int PRG_CMD_STATUS = 5041;     // lParam: ProgressStatus * (the message box: timer id)
constexpr int PRG_CMD_GETSTATUS = 5042;  // lParam: ProgressStatus ** receiving the current one
constexpr int PRG_CMD_TOTAL = 5043;      // total of the bar; the bar shows when above 0
constexpr int PRG_CMD_FLAGS = 5044;      // flags: 0x400 title, 0x800 busy cursor
constexpr int PRG_CMD_HOOK = 5045;       // lParam: DLGPROC receiving what the box leaves

// Template names (looked up case-insensitively in the instance given).
constexpr const char *DLG_PROGRESS_TEMPLATE = "PRGRSDLGBOX2";
constexpr const char *DLG_PROGRESS_LIST_TEMPLATE = "PRGRSDLGLISTBOX1";
constexpr const char *DLG_MESSAGE_TEMPLATE = "MSGDLGBOX1";

// The three templates; dlgRegisterTemplates puts them under an instance (the create functions
// do it for the instance they are given).
const DlgTemplate *dlgProgressTemplate();
const DlgTemplate *dlgProgressListTemplate();
const DlgTemplate *dlgMessageTemplate();
void dlgRegisterTemplates(HINSTANCE instance);

// Sends a 32-bit value command to a progress or message box in the split form.
LRESULT dlgProgressCommand(HWND box, int command, DWORD value);

// Creates the progress box (PrgrsDlgBox2) and shows it: the window, also stored in the record,
// or null. stop is cleared, tick too when the flags hold 0x100.
HWND dlgProgressCreate(HINSTANCE instance, HWND owner, ProgressBox *box);
// Clears the record's flags, then dlgProgressCreate.
HWND dlgProgressOpen(HINSTANCE instance, HWND owner, ProgressBox *box);
// As dlgProgressCreate with that template (null: PrgrsDlgBox2), then sends the hook (null: none).
HWND dlgProgressCreateFrom(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR templateName,
                           DLGPROC hook);
// Also sets the title (null: none) and the busy cursor.
HWND dlgProgressCreateTitled(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR templateName,
                             DLGPROC hook, LPCSTR title);
// PrgrsDlgListBox1: an empty list, the flags, the title and the busy cursor.
HWND dlgProgressCreateList(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR title);
// Clears tick, adds flag 0x2, creates the box and starts a 1,000 ms timer of that id on it;
// when the timer cannot start the box is closed and the result is null.
HWND dlgProgressCreateTimed(HINSTANCE instance, HWND owner, UINT timerId, ProgressBox *box);
// Stops the timer and closes the box.
void dlgProgressCloseTimed(UINT timerId, ProgressBox *box);
// Destroys the box if it still is a window, clears the field and sets stop = 1; nothing when
// the field is null.
void dlgProgressClose(ProgressBox *box);
INT_PTR dlgProgressProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// The bar's percentage of count in total (rounded, at most 100) and its label: the format
// (line 5023's text) with the percent, or "%4ld%%" when the format is empty.
int dlgProgressPercent(long count, long total);
std::string dlgProgressLabel(const char *format, int percent);

// ---- Message box ------------------------------------------------------------------------------

// The caller's record of a message box; the window comes first (dlgMessageClose).
struct MsgBox {
    HWND window;
    DLGPROC procedure;
    DWORD timer;  // high 16 bits the timer id, low 16 bits the period in milliseconds
    DWORD flags;
};

constexpr DWORD MSG_FLAG_CLOSE_ON_TICK = 0x2;
constexpr DWORD MSG_FLAG_MODELESS = 0x200;

// Longest text of a line or the title (the buffers hold 100 bytes).
constexpr int DLG_MESSAGE_TEXT_MAX = 99;

// Modal; the id of the button that closed it. Any text may be null. Without a display and
// without the test driver the texts go to standard error and the answer comes back at once,
// as a message box gives it: IDCANCEL when the template has a Cancel button, else IDOK.
int dlgMessageBox(HINSTANCE instance, HWND owner, LPCSTR templateName, LPCSTR title, LPCSTR line1,
                  LPCSTR line2, LPCSTR line3, LPCSTR iconName);
// Modeless; the window, also stored in the record, or null. With flag 0x2 it closes itself on
// the first tick of the record's timer.
HWND dlgMessageShow(HINSTANCE instance, HWND owner, LPCSTR templateName, MsgBox *box, LPCSTR title,
                    LPCSTR line1, LPCSTR line2, LPCSTR line3, LPCSTR iconName);
INT_PTR dlgMessageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Closing modeless boxes -------------------------------------------------------------------

// Destroys the window held in *record if it still is one, and clears the field; a null
// record or an already destroyed window only clears. Pass the record's first field
// (&box.window of a ProgressBox or MsgBox).
void dlgDestroyModeless(HWND *record);
void dlgMessageClose(HWND *record);
