// The export dialog: the output file, the mode and the linking settings of the exporter
// modes; OK checks them and runs the export.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/app_services.h"
#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_seams.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/open_gerber.h"

// Lets the user choose the output file, mode and linking settings of an export, then runs it from
// inside the dialog. expInit fills the controls from the settings globals, and expOk reads them
// back, refuses values out of range and calls expPrepareApertures before the dialog closes.
// gExpInputPrecision is worked out when the dialog opens, so expInit has to run before expOk can
// compare the search radius with it. The radius and the precision are also what expRunExporter
// hands to pindarve as its search limits.
char gExpOutputName[260] = "";
// Keeps its value between openings of the dialog and becomes pindarve's -maxsearchrad.
double gExpMaxSearchRadius = 0.0;
// The smallest search radius allowed, in the aperture file's unit; expRunExporter passes it as
// -minsearchrad.
double gExpInputPrecision = 0.0;

namespace {

constexpr UINT EXP_IDS_BROWSE_TITLE = 6;
constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD EDIT = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// WS_GROUP starts a new set of radio buttons, and the RADIO items after it in the template belong
// to that set. Without it on "Single Layer", choosing a layer style would clear the chosen mode.
constexpr DWORD RADIO_FIRST = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON;
constexpr DWORD RADIO = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
constexpr DWORD CHECK = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

// The order of the items sets the tab order and the radio sets, so an item moved here can change
// both. The ids of the three modes must stay consecutive and in the order of the EXP_MODE values,
// because expInit adds the mode to EXP_ID_STANDARD.
const DlgTemplate EXP_DIALOG = {
    EXP_TEMPLATE,
    0,
    "Export RS274X",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    30,
    30,
    262,
    150,
    {
        {WC_STATIC, -1, "Output File", 8, 8, 60, 10, LABEL},
        {WC_EDIT, EXP_ID_NAME, nullptr, 8, 20, 190, 12, EDIT},
        {WC_BUTTON, EXP_ID_BROWSE, "Browse...", 204, 19, 50, 14, BUTTON},
        {WC_BUTTON, EXP_ID_STANDARD, "Standard", 8, 40, 120, 10, RADIO_FIRST},
        {WC_BUTTON, EXP_ID_LINK, "Link Zero Width Draws Only", 8, 52, 120, 10, RADIO},
        {WC_BUTTON, EXP_ID_PENTAX, "Treat as Pentax Data", 8, 64, 120, 10, RADIO},
        {WC_BUTTON, EXP_ID_PASS_DATA, "Pass Error Data Out", 8, 80, 120, 10, CHECK},
        {WC_STATIC, EXP_ID_ERR_APT_LABEL, "Error DCode", 8, 94, 60, 10, LABEL},
        {WC_EDIT, EXP_ID_ERR_APT, nullptr, 72, 92, 56, 12, EDIT},
        {WC_STATIC, EXP_ID_RADIUS_LABEL, "Max. Search Radius (Inch)", 8, 110, 100, 10, LABEL},
        {WC_EDIT, EXP_ID_RADIUS, nullptr, 8, 122, 120, 12, EDIT},
        {WC_BUTTON, EXP_ID_SINGLE, "Single Layer", 140, 40, 110, 10, RADIO_FIRST},
        {WC_BUTTON, EXP_ID_PAINT_SCRATCH, "Paint and Scratch", 140, 52, 110, 10, RADIO},
        {WC_STATIC, EXP_ID_MAX_POINTS_LABEL, "Max Points [200-32768]", 140, 68, 110, 10, LABEL},
        {WC_EDIT, EXP_ID_MAX_POINTS, nullptr, 140, 80, 60, 12, EDIT},
        {WC_BUTTON, IDOK, "OK", 140, 122, 34, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 178, 122, 36, 14, BUTTON},
        {WC_BUTTON, EXP_ID_HELP, "Help", 218, 122, 36, 14, BUTTON},
    },
};

bool expChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void expEnable(HWND dialog, std::initializer_list<int> ids, bool on)
{
    for (int id : ids) EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE);
}

// Which settings the mode uses.
void expApplyEnableRules(HWND dialog)
{
    // r holds for Link and Pentax, e for those two with error data passed out, and p for Pentax
    // alone. Link with the box ticked therefore enables the radius and the error D-code but leaves
    // the Pentax settings grey.
    const bool r = !expChecked(dialog, EXP_ID_STANDARD);
    const bool e = r && expChecked(dialog, EXP_ID_PASS_DATA);
    const bool p = expChecked(dialog, EXP_ID_PENTAX);
    expEnable(dialog, {EXP_ID_PASS_DATA, EXP_ID_RADIUS, EXP_ID_RADIUS_LABEL}, r);
    expEnable(dialog, {EXP_ID_ERR_APT_LABEL, EXP_ID_ERR_APT}, e);
    expEnable(dialog, {EXP_ID_SINGLE, EXP_ID_PAINT_SCRATCH, EXP_ID_MAX_POINTS_LABEL, EXP_ID_MAX_POINTS}, p);
}

std::string expText(HWND dialog, int id)
{
    // Starts out empty so that a failed read gives an empty string; longer text is cut to the
    // buffer.
    char text[APP_PATH_MAX] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

void expInit(HWND dialog)
{
    char name[APP_PATH_MAX], file[APP_PATH_MAX], path[APP_PATH_MAX];
    // The name is proposed afresh from the job at each opening; gExpOutputName from an earlier run
    // is not read back.
    pathSplit(gJobPath, nullptr, name);
    pathReplaceExt(file, name, "_exp.hvx");
    pathJoin(path, appGetOutputDir(), file);
    SetDlgItemTextA(dialog, EXP_ID_NAME, path);
    // A stored mode other than Link or Pentax falls back to Standard. Link is 1, so the button
    // checked is 890 + 1 = 891.
    const int mode = gExportOutputMode == EXP_MODE_LINK || gExportOutputMode == EXP_MODE_PENTAX
                         ? gExportOutputMode
                         : EXP_MODE_STANDARD;
    CheckRadioButton(dialog, EXP_ID_STANDARD, EXP_ID_PENTAX, EXP_ID_STANDARD + mode);
    CheckDlgButton(dialog, EXP_ID_PASS_DATA, gPentaxPassData ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, EXP_ID_ERR_APT, UINT(gPentaxErrApt), TRUE);
    CheckRadioButton(dialog, EXP_ID_SINGLE, EXP_ID_PAINT_SCRATCH,
                     gPentaxCutLines ? EXP_ID_SINGLE : EXP_ID_PAINT_SCRATCH);
    SetDlgItemInt(dialog, EXP_ID_MAX_POINTS, UINT(gPentaxMaxPts), TRUE);
    // The precision comes from the third character of the format: "2.4" gives the digit 4 and so
    // 0.0001. The first two characters are tested so that a shorter text is not read past its end,
    // and anything but a digit counts as 0, which gives 1.0.
    const char d = gAptFormat[0] && gAptFormat[1] ? gAptFormat[2] : '\0';
    gExpInputPrecision = std::pow(10.0, -(d >= '0' && d <= '9' ? d - '0' : 0));
    char text[64];
    // Before the first export the radius is 0, so the field then shows the precision.
    std::snprintf(text, sizeof text, "%lf",
                  gExpMaxSearchRadius > gExpInputPrecision ? gExpMaxSearchRadius : gExpInputPrecision);
    SetDlgItemTextA(dialog, EXP_ID_RADIUS, text);
    std::snprintf(text, sizeof text, "Max. Search Radius (%s)", gAptUnitsInch ? "Inch" : "MM");
    SetDlgItemTextA(dialog, EXP_ID_RADIUS_LABEL, text);
    // Has to follow the radio and check box calls above, since the rules read the state of those
    // controls.
    expApplyEnableRules(dialog);
}

void expBrowse(HWND dialog)
{
    char path[APP_PATH_MAX + 1];
    appCopy(path, sizeof path, expText(dialog, EXP_ID_NAME).c_str());
    char filter[3 * APP_PATH_MAX];
    const int n = std::snprintf(filter, sizeof filter, "%s (%s)|%s||", "RS274X", gExt274X, gExt274X);
    // The file dialog wants strings separated by null characters with an empty one at the end,
    // which the two closing bars supply. snprintf returns the length it needed even when the text
    // was cut, hence the second bound.
    for (int i = 0; i < n && i < int(sizeof filter); ++i)
        if (filter[i] == '|') filter[i] = '\0';
    if (dlgOpenFile(gAppInstance, dialog, EXP_IDS_BROWSE_TITLE, path, ".hvx", filter,
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, appGetOutputDir()))
        SetDlgItemTextA(dialog, EXP_ID_NAME, path);
}

void expSay(HWND dialog, const char *text)
{
    MessageBoxA(dialog, text, "RS274X Export", MB_OK | MB_ICONEXCLAMATION);
}

// OK: the values are kept as read; a value out of range keeps the dialog open.
void expOk(HWND dialog)
{
    // Settings are stored step by step, so those read before a refused value stay changed even if
    // the user then cancels.
    appCopy(gExpOutputName, sizeof gExpOutputName, expText(dialog, EXP_ID_NAME).c_str());
    gExportOutputMode = expChecked(dialog, EXP_ID_PENTAX)      ? EXP_MODE_PENTAX
                        : !expChecked(dialog, EXP_ID_STANDARD) ? EXP_MODE_LINK
                                                               : EXP_MODE_STANDARD;
    gExpMaxSearchRadius = std::atof(expText(dialog, EXP_ID_RADIUS).c_str());
    char text[256];
    // Checked in Standard mode too. Text that is not a number reads as 0 and is refused, as the
    // precision is above 0.
    if (gExpInputPrecision > gExpMaxSearchRadius) {
        // pindarve would be given a largest radius below its smallest one.
        std::snprintf(text, sizeof text,
                      "\"Max Search Radius\", %lf, cannot be less\than input precision, %lf.",
                      gExpMaxSearchRadius, gExpInputPrecision);
        expSay(dialog, text);
        return;
    }
    gPentaxPassData = expChecked(dialog, EXP_ID_PASS_DATA) ? 1 : 0;
    gPentaxErrApt = std::atoi(expText(dialog, EXP_ID_ERR_APT).c_str());
    if (gPentaxPassData && (gPentaxErrApt < 10 || gPentaxErrApt > 9990)) {
        std::snprintf(text, sizeof text, "D-Code must be in range [%d-%d]", 10, 9990);
        expSay(dialog, text);
        return;
    }
    // Other modes leave these two settings as they were. In Pentax mode with single layers,
    // expLayerFormingCommand passes the limit less one, so 200 becomes -maxpts:199.
    if (gExportOutputMode == EXP_MODE_PENTAX) {
        gPentaxCutLines = expChecked(dialog, EXP_ID_SINGLE) ? 1 : 0;
        gPentaxMaxPts = std::atoi(expText(dialog, EXP_ID_MAX_POINTS).c_str());
        if (gPentaxMaxPts < 200 || gPentaxMaxPts > 32768) {
            std::snprintf(text, sizeof text, "Max Points must be in range [%d-%d]", 200, 32768);
            expSay(dialog, text);
            return;
        }
    }
    if (gMainWnd) uiPumpWindow(gMainWnd);
    HCURSOR before = SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
    // Runs to its end while the dialog is still open. A stopped export has already shown its own
    // box, so the dialog closes either way.
    expPrepareApertures(gExpOutputName, 0, 1, nullptr);
    // SetCursor returns null when no cursor was shown, and passing that back would hide the
    // pointer.
    SetCursor(before ? before : LoadCursorA(HINSTANCE(), IDC_ARROW));
    EndDialog(dialog, IDOK);
}

}  // namespace

const DlgTemplate *expExportTemplate() { return &EXP_DIALOG; }

// The dialog's result can be dropped because expOk has already run the export by the time this
// returns.
void expShowGbrExport() { DialogBoxParamA(gAppInstance, EXP_TEMPLATE, gMainWnd, expGbrExportProc, 0); }

INT_PTR expGbrExportProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        expInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        // Automatic radio buttons change state before they notify, so the rules already see the
        // new mode.
        case EXP_ID_STANDARD:
        case EXP_ID_LINK:
        case EXP_ID_PENTAX:
            expApplyEnableRules(dialog);
            return TRUE;
        case EXP_ID_PASS_DATA: {
            const bool on = expChecked(dialog, EXP_ID_PASS_DATA);
            // The mode needs no test here, as the box is disabled in Standard mode and cannot be
            // clicked.
            expEnable(dialog, {EXP_ID_ERR_APT_LABEL, EXP_ID_ERR_APT}, on);
            return TRUE;
        }
        case EXP_ID_BROWSE:
            expBrowse(dialog);
            return TRUE;
        case EXP_ID_HELP:
            return TRUE;
        case IDOK:
            expOk(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
