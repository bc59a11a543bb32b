// The data window dialog: Define Window starts the plot-window tool with the data window
// waiting for it (gDataWinPending); the tool's 866 comes back as 867 with the corner texts.
// Stand-alone (-datawin:), OK writes the rectangle to the file and Cancel removes the file,
// and both end the viewer; from the union dialog OK hands the text to its field 864.
#include "viewer/app/data_window.h"

#include <cstdio>
#include <cstring>

#include "common/app_services.h"
#include "platform/sys/files.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_files.h"

HWND gDataWindowWnd;
int gDataWinStandAlone = 0;

namespace {

constexpr DWORD DIALOG = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD EDIT = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

const DlgTemplate TEMPLATE = {
    DWIN_TEMPLATE,
    0,
    "Define Data Window",
    DIALOG,
    0,
    0,
    220,
    98,
    {
        {WC_BUTTON, DWIN_DEFINE, "Define Window", 8, 8, 70, 14, BS_PUSHBUTTON | WS_TABSTOP},
        {WC_STATIC, -1, "(MinX, MinY),  (MaxX, MaxY)", 8, 28, 204, 9, SS_LEFT},
        {WC_EDIT, DWIN_TEXT, "", 8, 39, 204, 12, EDIT},
        {WC_STATIC, DWIN_HINT_OK, "Hit OK to accept data extents and exit Velto.", 8, 56, 204, 9, SS_LEFT},
        {WC_STATIC, DWIN_HINT_CANCEL, "Hit Cancel to just exit Velto.", 8, 66, 204, 9, SS_LEFT},
        {WC_BUTTON, IDOK, "OK", 52, 78, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 118, 78, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    },
};

// The rectangle's text into the -datawin: file, without a line end. A file that cannot be
// written whole is removed, so that the caller never reads half an answer.
void writeFile(const char *text)
{
    FILE *f = std::fopen(gOptDataWinFile, "wb");
    if (!f) {
        char box[APP_PATH_MAX + 96];
        std::snprintf(box, sizeof box, "Error: Failure to open\r\n\r\n%s\r\n\r\nCannot get data window.",
                      gOptDataWinFile);
        MessageBoxA(gMainWnd, box, "Velto", MB_OK);
        return;
    }
    const size_t n = std::strlen(text);
    bool ok = std::fwrite(text, 1, n, f) == n;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) winReportWriteFailure(gOptDataWinFile);
}

void finish(HWND dialog, bool ok)
{
    char text[DWIN_TEXT_MAX + 1] = "";
    GetDlgItemTextA(dialog, DWIN_TEXT, text, sizeof text);
    if (gDataWinStandAlone) {
        if (ok) writeFile(text);
        else DeleteFileA(gOptDataWinFile);  // a stale answer of an earlier run is never read
    } else if (gSizingDlgWnd) {
        ShowWindow(gSizingDlgWnd, SW_RESTORE);
        if (ok && text[0]) SetDlgItemTextA(gSizingDlgWnd, DWIN_SIZING_FIELD, text);
    }
    // A Define Window left unfinished must not keep the next plot window from plotting.
    gDataWinPending = 0;
    DestroyWindow(dialog);
    gDataWindowWnd = HWND();
    if (gDataWinStandAlone) {
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    } else if (gSizingDlgWnd) {
        ShowWindow(gSizingDlgWnd, SW_RESTORE);
    }
}

}  // namespace

void dwinRegisterTemplate(HINSTANCE instance) { winRegisterDialog(instance, &TEMPLATE); }

INT_PTR dwinGetDataWindowProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        winPlaceAtView(dialog);  // the top right corner of the view, on the screen
        if (!gDataWinStandAlone)
            for (int id : {DWIN_HINT_OK, DWIN_HINT_CANCEL}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case DWIN_DEFINE:
            gDataWinPending = 1;
            if (gMainWnd) SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_PLOT_WINDOW, 0);
            return TRUE;
        case DWIN_CMD_WINDOW_DONE: {
            char text[2 * 64 + 2];
            std::snprintf(text, sizeof text, "%s,%s", gPlotWinMinText, gPlotWinMaxText);
            SetDlgItemTextA(dialog, DWIN_TEXT, text);
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            finish(dialog, LOWORD(wParam) == IDOK);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

void dwinCreateGetDataWindow(int standAlone)
{
    // One data window at a time: a second Display of the job shows the one there is.
    if (gDataWindowWnd && IsWindow(gDataWindowWnd)) {
        ShowWindow(gDataWindowWnd, SW_SHOW);
        return;
    }
    gDataWinStandAlone = standAlone;
    dwinRegisterTemplate(gAppInstance);
    gDataWindowWnd = CreateDialogParamA(gAppInstance, DWIN_TEMPLATE, gMainWnd, dwinGetDataWindowProc, 0);
    if (!gDataWindowWnd) {
        appWarnStringId(gAppInstance, APP_IDS_CREATE_FAILED);
        return;
    }
    ShowWindow(gDataWindowWnd, SW_SHOW);
}
