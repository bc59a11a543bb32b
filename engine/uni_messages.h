// Progress and messages of the translation engine: the numbered message reporter (box and
// run-log line), progress texts with the message pump that lets Cancel through, the
// status channel of -tcpinfo:, and the small quoting helper.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/wintypes.h"

constexpr int UNI_MSG_FIRST = 11;
constexpr int UNI_MSG_LAST = 27;
// "Error occurred in writing file": the status of every failed write to the library.
constexpr int UNI_MSG_WRITE_ERROR = 21;

// Control ids of the progress dialog.
constexpr int UNI_IDC_CANCEL = 101;
constexpr int UNI_IDC_TEXT3 = 102;
constexpr int UNI_IDC_TEXT2 = 103;
constexpr int UNI_IDC_TEXT1 = 104;
constexpr int UNI_IDC_BAR_EMPTY = 120;
constexpr int UNI_IDC_BAR_FILLED = 121;
constexpr int UNI_CMD_PERCENT = 111;

// The text of a message number, or null outside 11..27.
const char *uniMessageText(int number);

// Form 1 "%s, %s.", 2 "%s, %d.", 3 "%s, %lf.", else "%s." of the message text; the result
// of uniReportMessage's formatting, exposed for the run-log and box checks.
std::string uniFormatMessage(int number, int form, const char *text, int integer, double real);

// The box (none with -silent) and the run-log line "\n\nerror: <message>\n".
void uniReportMessage(int number, int form, const char *text, int integer, double real);

// Appends the text to the run log: the redirected standard error with -stderr, else the
// KDV path with ".log" (nothing without -out:).
void uniAppendRunLog(const char *text);

// A box of the engine's own. With -silent no box is shown: the text goes to the run log as
// "\n\nerror: <text>\n" and the box's unattended answer is returned.
int uniMessageBox(HWND owner, const char *text, const char *caption, UINT type);

// While -silent is in force, the boxes of the shared library's code go the same way; the
// previous answerer is put back by uniEndSilentBoxes.
void uniBeginSilentBoxes();
void uniEndSilentBoxes();

// Shows the texts that are given (null: leave that line) and pumps the dialog's messages;
// returns the cancel flag. A silent run, which has no dialog, takes a termination signal
// as a cancel here.
int32_t uniShowProgress(const char *a, const char *b, const char *c);

// Called by uniShowProgress with its texts just before the dialog's messages are delivered
// (null: nothing), so that a test can act on the real dialog at a given point of a run.
extern void (*gUniProgressHook)(HWND dialog, const char *a, const char *b, const char *c);

// A warning box captioned "WARNING" (uniMessageBox).
int uniShowWarning(const char *text);

void uniReportTcpInfo(const char *target, const char *text);
void uniTcpInfoCallback();

struct UniTcpChannel {
    int32_t armed;
    char target[260];
    char status[1024];
    int32_t percent;
};
extern UniTcpChannel gUniTcpChannel;

// "\"text\"" in one of four slots (0..3) that stay valid until that slot is used again.
const char *uniQuotePath(const char *text, int slot);

// The progress dialog: its procedure, and the calls that make it and reach its controls
// (each does nothing for a null dialog).
INT_PTR uniProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HWND uniCreateProgressDialog();
void uniDestroyProgressDialog(HWND dialog);
void uniSetProgressItemText(HWND dialog, int id, const char *text);
void uniSendProgressCommand(HWND dialog, int command, LPARAM lParam);
void uniPumpProgressDialog(HWND dialog);
