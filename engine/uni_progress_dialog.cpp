// The engine's modeless progress dialog: its template, its dialog procedure (Cancel sets the
// run's cancel flag, and so does the end of the session) and the small calls through which
// the progress texts reach it.
#include <cstring>

#include "common/window_helpers.h"
#include "engine/uni_driver.h"
#include "engine/uni_messages.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace {

constexpr int IDC_BAR_FRAME = 123;
constexpr int IDC_BAR_OUTLINE = 122;
constexpr int UNI_CMD_APPSTARTING = 110;

const DlgTemplate PROGRESS_TEMPLATE = {
    "PROGRESSDLG",
    0,
    "Corvane (v1.16 04/01/2005)",
    (DWORD)(WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME),
    20,
    20,
    140,
    74,
    {
        {WC_STATIC, 105, "", 2, 10, 136, 8, SS_CENTER},
        {WC_STATIC, UNI_IDC_TEXT1, "", 2, 20, 136, 8, SS_CENTER},
        {WC_STATIC, UNI_IDC_TEXT2, "", 2, 30, 136, 8, SS_CENTER},
        {WC_STATIC, UNI_IDC_TEXT3, "", 2, 40, 136, 8, SS_CENTER},
        {WC_BUTTON, UNI_IDC_CANCEL, "Cancel", 50, 58, 40, 12, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
    },
};

// The percent bar: only when the dialog has its four controls (the template above has none).
void uniMovePercentBar(HWND dialog, int percent)
{
    HWND frame = GetDlgItem(dialog, IDC_BAR_FRAME);
    HWND outline = GetDlgItem(dialog, IDC_BAR_OUTLINE);
    HWND filled = GetDlgItem(dialog, UNI_IDC_BAR_FILLED);
    HWND empty = GetDlgItem(dialog, UNI_IDC_BAR_EMPTY);
    RECT f, o;
    if (!frame || !outline || !GetWindowRect(frame, &f) || !GetWindowRect(outline, &o)) return;
    int width = (o.right - o.left) - 2;
    int height = (o.bottom - o.top) - 2;
    int left = o.left - f.left + 1;
    int top = o.top - f.top + 1;
    int done = percent * width / 100;
    if (filled) {
        if (percent == 0) {
            ShowWindow(filled, SW_HIDE);
        } else {
            MoveWindow(filled, left, top, done, height, TRUE);
            ShowWindow(filled, SW_SHOW);
        }
    }
    if (empty) MoveWindow(empty, left + done, top, width - done, height, TRUE);
}

}  // namespace

INT_PTR uniProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
    case WM_SETFONT:
        return 1;
    case WM_QUERYENDSESSION:
        // The run is cancelled as by the button and ends itself (19190, the stop file), so the
        // session may not end it here and now.
        gUniDriver.cancel = 1;
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FALSE);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case UNI_IDC_CANCEL:
            gUniDriver.cancel = 1;
            return 1;
        case UNI_CMD_APPSTARTING:
            SetCursor(LoadCursorA(HINSTANCE(), IDC_APPSTARTING));
            return 1;
        case UNI_CMD_PERCENT:
            if (lParam >= 0 && lParam <= 100) uniMovePercentBar(dialog, (int)lParam);
            return 0;
        }
        return 0;
    }
    return 0;
}

HWND uniCreateProgressDialog()
{
    if (!winInitDisplay()) winUseHeadlessDisplay();
    return CreateDialogIndirectParamA(HINSTANCE(), &PROGRESS_TEMPLATE, HWND(), uniProgressDlgProc, 0);
}

void uniDestroyProgressDialog(HWND dialog)
{
    if (dialog) DestroyWindow(dialog);
}

void uniSetProgressItemText(HWND dialog, int id, const char *text)
{
    if (dialog) SetDlgItemTextA(dialog, id, text);
}

void uniSendProgressCommand(HWND dialog, int command, LPARAM lParam)
{
    if (dialog) SendMessageA(dialog, WM_COMMAND, (WPARAM)command, lParam);
}

void uniPumpProgressDialog(HWND dialog)
{
    if (dialog) uiPumpWindow(dialog);
}
