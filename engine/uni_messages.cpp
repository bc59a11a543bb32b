// Numbered messages, progress texts and the -tcpinfo: status channel of the engine. Every
// message is a line in the run log and, unless -silent was given, a modal box.
#include "engine/uni_messages.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/window_helpers.h"
#include "engine/uni_driver.h"
#include "platform/sys/termination.h"
#include "platform/sys/textfile.h"
#include "platform/win/messagebox.h"

// Turns message numbers into text and sends it to the run log and, unless the driver is silent, to
// a message box. Progress calls update the status channel once it is armed and, when not silent,
// the progress dialog; their return value is how callers learn of a cancel. Between
// uniBeginSilentBoxes and uniEndSilentBoxes, boxes that reach the platform hook are logged and
// answered without a user.
UniTcpChannel gUniTcpChannel;
void (*gUniProgressHook)(HWND dialog, const char *a, const char *b, const char *c) = nullptr;

// Indexed by number minus UNI_MSG_FIRST, so the order is fixed: message 11 is the first entry and
// 18 the eighth. Blank entries hold the places of their numbers.
static const char *const MESSAGE_TEXTS[UNI_MSG_LAST - UNI_MSG_FIRST + 1] = {
    "System memory is low",
    "Translation is cancelled by user",
    "Invalid parameter",
    "",
    "File does not exist",
    "File already exist",
    "Invalid scale",
    "Input gerber file does not exist",
    "Error occurred in opening file",
    "Error occurred in reading file",
    "Error occurred in writing file",
    "Error occurred in removing file",
    "Error occurred in renaming file",
    "FAltOut",
    "Undefined dcode",
    "WrongD",
    "",
};

const char *uniMessageText(int number)
{
    if (number < UNI_MSG_FIRST || number > UNI_MSG_LAST) return nullptr;
    return MESSAGE_TEXTS[number - UNI_MSG_FIRST];
}

// Form 1 adds the text, 2 the integer, 3 the real and other forms nothing: form 2 with 5 on the
// scale message gives "Invalid scale, 5.". A number outside the table gives an empty string.
std::string uniFormatMessage(int number, int form, const char *text, int integer, double real)
{
    const char *msg = uniMessageText(number);
    if (!msg) return std::string();
    char buf[1024];
    switch (form) {
    case 1:
        snprintf(buf, sizeof buf, "%s, %s.", msg, text ? text : "");
        break;
    case 2:
        snprintf(buf, sizeof buf, "%s, %d.", msg, integer);
        break;
    case 3:
        snprintf(buf, sizeof buf, "%s, %lf.", msg, real);
        break;
    default:
        snprintf(buf, sizeof buf, "%s.", msg);
        break;
    }
    return buf;
}

void uniAppendRunLog(const char *text)
{
    // An attached stderr replaces the log file; with neither, the text is dropped.
    if (gUniDriver.stderrAttached) {
        fputs(text, stderr);
        fflush(stderr);
        return;
    }
    const char *logPath = uniTranslationLogPath();
    if (!*logPath) return;
    if (FILE *log = sysFopenText(logPath, "a+t")) {
        fputs(text, log);
        fclose(log);
    }
}

void uniReportMessage(int number, int form, const char *text, int integer, double real)
{
    if (!uniMessageText(number)) return;
    std::string line = uniFormatMessage(number, form, text, integer, real);
    // Calls MessageBoxA directly because the silent branch of uniMessageBox writes to the log
    // itself, which would put the message there twice.
    if (!gUniDriver.silent) MessageBoxA(HWND(), line.c_str(), nullptr, MB_OK | MB_ICONWARNING);
    uniAppendRunLog(("\n\nerror: " + line + "\n").c_str());
}

namespace {

// With -silent a box's text is a run-log line of the message reporter's form.
int uniSilentBox(const char *text, UINT type)
{
    uniAppendRunLog((std::string("\n\nerror: ") + (text ? text : "") + "\n").c_str());
    return winUnattendedMessageBoxResult(type);
}

SysMessageBoxHook gUniPreviousBoxHook;
bool gUniSilentBoxes = false;

}  // namespace

int uniMessageBox(HWND owner, const char *text, const char *caption, UINT type)
{
    if (gUniDriver.silent) return uniSilentBox(text, type);
    return MessageBoxA(owner, text, caption, type);
}

void uniBeginSilentBoxes()
{
    // A second begin would save this hook as the previous one, and the end would then restore it
    // instead of the real one. Calls do not nest: one end undoes any number of begins.
    if (gUniSilentBoxes) return;
    gUniSilentBoxes = true;
    gUniPreviousBoxHook = sysSetMessageBoxHook(
        [](HWND, const char *text, const char *, UINT type) { return uniSilentBox(text, type); });
}

void uniEndSilentBoxes()
{
    if (!gUniSilentBoxes) return;
    gUniSilentBoxes = false;
    sysSetMessageBoxHook(gUniPreviousBoxHook);
    gUniPreviousBoxHook = SysMessageBoxHook();
}

int32_t uniShowProgress(const char *a, const char *b, const char *c)
{
    if (gUniTcpChannel.armed) {
        std::string text = a ? a : "";
        if (b) {
            if (!text.empty()) text += "\n";
            text += b;
        }
        // A leading digit makes c a percentage, otherwise it is one more line of text: "Reading",
        // "a.gbr", "42" give a two-line status and percent 42.
        if (c && isdigit((unsigned char)c[0])) {
            gUniTcpChannel.percent = atoi(c);
            uiPumpMessages();
        } else if (c) {
            text += "\n";
            text += c;
        }
        if (!text.empty()) {
            snprintf(gUniTcpChannel.status, sizeof gUniTcpChannel.status, "%s", text.c_str());
            uiPumpMessages();
        }
    }
    if (gUniDriver.silent) {
        // No window to end the session through: a termination signal is taken as Cancel here.
        if (sysTerminationRequested()) gUniDriver.cancel = 1;
        return gUniDriver.cancel;
    }
    HWND dlg = gUniDriver.progressDlg;
    // A null argument leaves its dialog item as it was.
    if (a) uniSetProgressItemText(dlg, UNI_IDC_TEXT1, a);
    if (b) uniSetProgressItemText(dlg, UNI_IDC_TEXT2, b);
    if (c) uniSetProgressItemText(dlg, UNI_IDC_TEXT3, c);
    if (c && isdigit((unsigned char)c[0])) {
        uniSetProgressItemText(dlg, UNI_IDC_BAR_EMPTY, c);
        uniSetProgressItemText(dlg, UNI_IDC_BAR_FILLED, "");
        uniSendProgressCommand(dlg, UNI_CMD_PERCENT, (LPARAM)atoi(c));
    }
    if (gUniProgressHook) gUniProgressHook(dlg, a, b, c);
    uniPumpProgressDialog(dlg);
    return gUniDriver.cancel;
}

int uniShowWarning(const char *text)
{
    return uniMessageBox(HWND(), text, "WARNING", MB_OK | MB_ICONWARNING);
}

// Arms the channel; until this runs, uniShowProgress leaves its status and percent alone.
void uniReportTcpInfo(const char *target, const char *text)
{
    gUniTcpChannel.armed = 1;
    snprintf(gUniTcpChannel.target, sizeof gUniTcpChannel.target, "%s", target ? target : "");
    snprintf(gUniTcpChannel.status, sizeof gUniTcpChannel.status, "%s", text ? text : "");
}

void uniTcpInfoCallback() {}

// The result lies in one of four static buffers and lasts until its slot is used again; slot 5
// shares a buffer with slot 1. Up to 259 characters fit with both quotes and the terminator.
const char *uniQuotePath(const char *text, int slot)
{
    static char slots[4][262];
    char *out = slots[slot & 3];
    snprintf(out, sizeof slots[0], "\"%s\"", text);
    return out;
}
