// The preference dialogs and the folder picker. Each dialog reads its settings when it
// opens and writes them only on OK, after every field has been checked, so that a refused
// entry leaves nothing behind.
#include "viewer/app/app_prefs.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_window.h"

namespace {

// The command redrawOwner sends to a dialog's owner window; the error marker and snap dialogs use
// it to show a new setting at once.
constexpr UINT CMD_REDRAW = 8208;
constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
// ES_AUTOHSCROLL lets the text scroll sideways, so a path longer than the visible field can still
// be typed.
constexpr DWORD EDIT = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// An automatic check box toggles itself when clicked, so no dialog procedure here handles its
// clicks; the state is read with IsDlgButtonChecked on OK.
constexpr DWORD CHECK = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD DIALOG = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;

// A template with one edit under a prompt, and OK and Cancel.
DlgTemplate oneFieldTemplate(const char *name, const char *caption, const char *prompt, int id, int width)
{
    // All positions follow from width, with a margin of 8 on both sides. For a width of 150 the
    // dialog is 166 wide, the edit runs from 8 to 158, OK from 54 to 102 and Cancel from 110 to
    // 158, flush with the edit. A width below 96 would push OK past the left margin.
    return DlgTemplate{name,
                       0,
                       caption,
                       DIALOG,
                       0,
                       0,
                       width + 16,
                       62,
                       {
                           {WC_STATIC, -1, prompt, 8, 6, width, 10, LABEL},
                           {WC_EDIT, id, nullptr, 8, 20, width, 13, EDIT},
                           {WC_BUTTON, IDOK, "OK", width + 8 - 104, 42, 48, 14, BUTTON | BS_DEFPUSHBUTTON},
                           {WC_BUTTON, IDCANCEL, "Cancel", width + 8 - 48, 42, 48, 14, BUTTON},
                       }};
}

// Each edit holds one corner as an "x,y" pair, which cornerOf takes apart; the check box mirrors
// gLyrPltOn.
const DlgTemplate PLOTWINDOW_DIALOG = {
    PREF_PLOTWINDOW_TEMPLATE,
    0,
    "Plot Window",
    DIALOG,
    0,
    0,
    180,
    96,
    {
        {WC_STATIC, -1, "Extents(MinX, MinY)", 8, 6, 164, 10, LABEL},
        {WC_EDIT, PREF_ID_PLOT_MIN, nullptr, 8, 18, 164, 13, EDIT},
        {WC_STATIC, -1, "Extents(MaxX, MaxY)", 8, 36, 164, 10, LABEL},
        {WC_EDIT, PREF_ID_PLOT_MAX, nullptr, 8, 48, 164, 13, EDIT},
        {WC_BUTTON, PREF_ID_PLOT_SEPARATELY, "Plot layers seperately", 8, 66, 164, 12, CHECK},
        {WC_BUTTON, IDOK, "OK", 72, 80, 48, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 124, 80, 48, 14, BUTTON},
    },
};

// The Browse buttons are handled in prefDirectoriesProc before prefFrame sees the message, since
// prefFrame knows only OK and Cancel.
const DlgTemplate DIRECTORIES_DIALOG = {
    PREF_DIRECTORIES_TEMPLATE,
    0,
    "Directories",
    DIALOG,
    0,
    0,
    236,
    84,
    {
        {WC_STATIC, -1, "Temporary Working Directory", 8, 6, 170, 10, LABEL},
        {WC_EDIT, PREF_ID_WORKDIR, nullptr, 8, 18, 170, 13, EDIT},
        {WC_BUTTON, PREF_ID_BROWSE_WORK, "Browse...", 182, 17, 46, 14, BUTTON},
        {WC_STATIC, -1, "Output Directory", 8, 36, 170, 10, LABEL},
        {WC_EDIT, PREF_ID_OUTDIR, nullptr, 8, 48, 170, 13, EDIT},
        {WC_BUTTON, PREF_ID_BROWSE_OUT, "Browse...", 182, 47, 46, 14, BUTTON},
        {WC_BUTTON, IDOK, "OK", 128, 66, 48, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 180, 66, 48, 14, BUTTON},
    },
};

const DlgTemplate TMPDIR_DIALOG =
    oneFieldTemplate(PREF_TMPDIR_TEMPLATE, "Directory", "Temporary Working Directory", PREF_ID_TMPDIR, 200);
const DlgTemplate PANSMOOTH_DIALOG =
    oneFieldTemplate(PREF_PANSMOOTH_TEMPLATE, "Panning Smoothness", "Enter a number between 2 and 100",
                     PREF_ID_PANSMOOTH, 150);
const DlgTemplate ERRMRKR_DIALOG = oneFieldTemplate(PREF_ERRMRKR_TEMPLATE, "Error Marker Size",
                                                    "Enter a number 4 or greater.", PREF_ID_ERRMRKR, 130);
const DlgTemplate RPTEXEC_DIALOG = oneFieldTemplate(PREF_RPTEXEC_TEMPLATE, "Report Executable",
                                                    "Enter report executable string", PREF_ID_RPTEXEC, 200);

// The group boxes and labels carry the id -1 because nothing reads or sets them; the controls that
// snapInit and snapOk use need ids of their own.
const DlgTemplate SNAP_DIALOG = {
    PREF_SNAP_TEMPLATE,
    0,
    "Snap Settings",
    DIALOG,
    0,
    0,
    180,
    92,
    {
        {WC_BUTTON, -1, "Grid Snap", 6, 4, 106, 64, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {WC_STATIC, -1, "Grid Spacing", 12, 18, 50, 10, LABEL},
        {WC_EDIT, PREF_ID_GRID, nullptr, 64, 16, 42, 13, EDIT},
        {WC_BUTTON, PREF_ID_GRID_SNAP, "Snap On", 12, 34, 90, 12, CHECK},
        {WC_BUTTON, PREF_ID_GRID_ON, "Grid On", 12, 50, 90, 12, CHECK},
        {WC_BUTTON, -1, "Object Snap", 116, 4, 58, 64, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {WC_BUTTON, PREF_ID_OBJ_SNAP, "Snap On", 122, 34, 48, 12, CHECK},
        {WC_BUTTON, IDOK, "OK", 72, 74, 48, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 126, 74, 48, 14, BUTTON},
    },
};

// WS_GROUP on the "On" button starts the radio group and WS_GROUP on the Snap check box ends it.
// The order of the entries therefore matters: a control put between them joins the group, and the
// two radio buttons exclude each other only while they share it.
const DlgTemplate SETDLG_DIALOG = {
    PREF_SETDLG_TEMPLATE,
    0,
    "Settings",
    DIALOG,
    0,
    0,
    150,
    92,
    {
        {WC_STATIC, -1, "Grid", 8, 8, 30, 10, LABEL},
        {WC_EDIT, PREF_ID_SET_GRID, nullptr, 40, 6, 50, 13, EDIT},
        {WC_BUTTON, -1, "Fill Mode", 6, 24, 84, 40, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {WC_BUTTON, PREF_ID_SET_FILL_ON, "On", 12, 36, 70, 12,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON},
        {WC_BUTTON, PREF_ID_SET_FILL_OFF, "Off", 12, 48, 70, 12, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
        {WC_BUTTON, PREF_ID_SET_SNAP, "Snap On", 8, 70, 70, 12, CHECK | WS_GROUP},
        {WC_BUTTON, IDOK, "OK", 96, 6, 48, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 96, 24, 48, 14, BUTTON},
    },
};

HINSTANCE ownerInstance(HWND owner)
{
    // Dialogs are looked up in the owner window's instance, and in the application's own when
    // there is no owner.
    return owner ? HINSTANCE(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : gAppInstance;
}

INT_PTR showDialog(HWND owner, const char *name, DLGPROC proc)
{
    // The dialog is modal: the call returns only after a procedure has called EndDialog, or at
    // once when the dialog cannot be created.
    return DialogBoxParamA(ownerInstance(owner), name, owner, proc, 0);
}

std::string fieldText(HWND dlg, int id, int size)
{
    // size is the number of characters wanted, without the terminator. GetDlgItemTextA counts the
    // terminator in its limit, hence size + 1, and a longer text is cut to size characters.
    std::string s(size_t(size) + 1, '\0');
    GetDlgItemTextA(dlg, id, s.data(), size + 1);
    // The string still has its full buffer length here; without this step the unused zero bytes
    // would stay part of it and empty() would be false for an empty field.
    s.resize(std::strlen(s.c_str()));
    return s;
}

bool isBlank(const char *p)
{
    while (*p == ' ' || *p == '\t') ++p;
    // True for an empty string as well, which is why readInt and readNumber test separately that a
    // number was found.
    return *p == '\0';
}

// A whole decimal integer (blanks around allowed); false for anything else.
bool readInt(const std::string &text, long *value)
{
    const char *p = text.c_str();
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    long v = std::strtol(p, &end, 10);
    // Refuses a text without digits (end has not moved), a number too large for long, and trailing
    // characters: "12 " passes, "12a" does not. The output is written only on success.
    if (end == p || errno == ERANGE || !isBlank(end)) return false;
    *value = v;
    return true;
}

// A whole finite decimal number (blanks around allowed); false for anything else.
bool readNumber(const std::string &text, double *value)
{
    const char *p = text.c_str();
    char *end = nullptr;
    double v = std::strtod(p, &end);
    // strtod also accepts "inf" and "nan" and returns an infinity on overflow; isfinite turns all
    // of these away, so callers can calculate with the result.
    if (end == p || !std::isfinite(v) || !isBlank(end)) return false;
    *value = v;
    return true;
}

void sayNotInRange(HWND dlg, long value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%ld is not in range.", value);
    MessageBoxA(dlg, text, nullptr, MB_OK);
}

void sayNotANumber(HWND dlg, const std::string &text)
{
    std::string msg = "\"" + text + "\" is not a number.";
    MessageBoxA(dlg, msg.c_str(), nullptr, MB_OK);
}

// The value of an integer field within [low, high], or a message and false.
bool readBounded(HWND dlg, int id, long low, long high, long *value)
{
    // Up to 32 characters are read. The range test comes after the value is stored, so on false
    // *value may hold the refused number and must not be used.
    std::string text = fieldText(dlg, id, 32);
    if (!readInt(text, value)) {
        sayNotANumber(dlg, text);
        return false;
    }
    if (*value < low || *value > high) {
        sayNotInRange(dlg, *value);
        return false;
    }
    return true;
}

// ---- Plot window ---------------------------------------------------------------------------

struct PlotCorners {
    // Both OK and Cancel end the dialog with 0, so the dialog's result cannot tell them apart;
    // this flag does.
    bool taken;  // OK ended the dialog: the corners below go to the plot window
    int32_t x1, y1, x2, y2;
};
// Carries the corners from the dialog procedure to prefShowPlotWindow, which reads them after the
// dialog has closed. There is one copy for the whole program.
PlotCorners gPlotCorners;

// A number of the corner text in whole Gerber units, halves away from zero; false when it is
// not a number or does not fit 32 bits.
bool gerberUnitsOf(const std::string &text, int32_t *units)
{
    double number;
    if (!readNumber(text, &number)) return false;
    // With a divisor of 100, for example, 0.125 becomes 12.5 and is rounded to 13, and -0.125
    // becomes -13.
    double v = std::round(number * double(gGbrCoordDivisor));
    // The limits are compared as doubles before the cast, because converting a double outside the
    // int32_t range is undefined. Written as a negated test, it refuses a NaN too.
    if (!(v >= double(INT32_MIN) && v <= double(INT32_MAX))) return false;
    *units = int32_t(v);
    return true;
}

// "x,y": split at the first comma.
bool cornerOf(const std::string &text, int32_t *x, int32_t *y)
{
    size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    // A second comma is refused: "1,2,3" leaves "2,3" for y, and readNumber does not accept the
    // rest after the 2. An empty half fails as well. x may already be written when y fails, so the
    // caller must drop both.
    return gerberUnitsOf(text.substr(0, comma), x) && gerberUnitsOf(text.substr(comma + 1), y);
}

void plotWindowInit(HWND dlg)
{
    // Clears what an earlier run may have left, so that Cancel hands over no corners.
    gPlotCorners.taken = false;
    SetDlgItemTextA(dlg, PREF_ID_PLOT_MIN, gPlotWinMinText);
    SetDlgItemTextA(dlg, PREF_ID_PLOT_MAX, gPlotWinMaxText);
    CheckDlgButton(dlg, PREF_ID_PLOT_SEPARATELY, gLyrPltOn ? BST_CHECKED : BST_UNCHECKED);
}

// Both corners are checked before anything is stored, so a refused entry leaves the texts
// and the separate-plot switch as they were.
bool plotWindowOk(HWND dlg)
{
    // The length is limited to what the setting's buffer holds besides its terminator, so the text
    // that is checked is the same one that is stored.
    std::string minText = fieldText(dlg, PREF_ID_PLOT_MIN, int(sizeof gPlotWinMinText) - 1);
    std::string maxText = fieldText(dlg, PREF_ID_PLOT_MAX, int(sizeof gPlotWinMaxText) - 1);
    // The corners are collected in a local copy and reach gPlotCorners only at the end, complete
    // and with taken set.
    PlotCorners c = {};
    if (!cornerOf(minText, &c.x1, &c.y1) || !cornerOf(maxText, &c.x2, &c.y2)) {
        MessageBoxA(HWND(), "Extents entered are not in the correct format", nullptr, MB_OK);
        return false;
    }
    appCopy(gPlotWinMinText, sizeof gPlotWinMinText, minText.c_str());
    appCopy(gPlotWinMaxText, sizeof gPlotWinMaxText, maxText.c_str());
    gLyrPltOn = IsDlgButtonChecked(dlg, PREF_ID_PLOT_SEPARATELY) == BST_CHECKED;
    // The menu shows the same switch as the check box, so its mark has to follow here; before the
    // menu exists there is nothing to update.
    if (gMainMenu)
        CheckMenuItem(gMainMenu, APP_CMD_PLOT_SEPARATELY,
                      MF_BYCOMMAND | (gLyrPltOn ? MF_CHECKED : MF_UNCHECKED));
    c.taken = true;
    gPlotCorners = c;
    return true;
}

// ---- Directories ---------------------------------------------------------------------------

struct DirCopies {
    char work[APP_PATH_MAX];
    char out[APP_PATH_MAX];
};
// The folders the Browse buttons start from: filled when the dialog opens and replaced by each
// folder picked. OK reads the edit fields, not these copies.
DirCopies gDirCopies;

// An existing directory, or one made after the question; false keeps the dialog open.
bool ensureDirectory(HWND dlg, const std::string &dir)
{
    // An empty text passes without a question; what empty means is left to the caller.
    if (dir.empty() || pathIsDirectory(dir.c_str())) return true;
    char text[APP_PATH_MAX + 128];
    std::snprintf(text, sizeof text,
                  "The directory,\r\n\r\n%s\r\n\r\ndoes not exist.\r\n\r\n\r\nDo you wish to create it?",
                  dir.c_str());
    // Any answer but Yes, closing the box included, counts as a refusal and keeps the dialog open.
    if (MessageBoxA(dlg, text, "Directories", MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    std::error_code ec;
    // The error code overload keeps a failure from throwing through the dialog procedure. The
    // outcome is judged by whether the directory exists afterwards, not by the return value, which
    // is also false when there was nothing to create.
    std::filesystem::create_directories(dir, ec);
    if (pathIsDirectory(dir.c_str())) return true;
    std::snprintf(text, sizeof text, "The directory,\r\n\r\n%s\r\n\r\ncannot be created.", dir.c_str());
    MessageBoxA(dlg, text, "Directories", MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// A new work directory in dir; gWorkDir moves only when one was made.
void moveWorkDir(const std::string &dir)
{
    char made[APP_PATH_MAX];
    appCopy(made, sizeof made, dir.c_str());
    // Works on a copy, since the buffer handed to appCreateWorkDir is what becomes gWorkDir; on
    // failure the old directory stays in force. The size test comes first, so a path that does not
    // fit whole is never tried.
    if (dir.size() < sizeof made && appCreateWorkDir(made)) appCopy(gWorkDir, sizeof gWorkDir, made);
}

// What every dialog here shares: init fills it on WM_INITDIALOG, ok checks and stores on OK
// (true ends the dialog, false keeps it open), Cancel ends it without changes.
INT_PTR prefFrame(HWND dlg, UINT msg, WPARAM wParam, void (*init)(HWND), bool (*ok)(HWND))
{
    // Every message not handled here returns FALSE, which leaves it to the default dialog
    // handling. TRUE for WM_INITDIALOG lets the system set the focus to the first control.
    if (msg == WM_INITDIALOG) {
        init(dlg);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    // Only the low word of wParam is the control's id; the high word holds the notification code.
    if (LOWORD(wParam) == IDOK) {
        if (ok(dlg)) EndDialog(dlg, 0);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}

void setIntField(HWND dlg, int id, int value)
{
    // Sixteen bytes hold any 32-bit int: "-2147483648" needs 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetDlgItemTextA(dlg, id, text);
}

// SendMessageA returns only after the owner has handled the command, so new settings must be
// stored before this call.
void redrawOwner(HWND dlg) { SendMessageA(GetWindow(dlg, GW_OWNER), WM_COMMAND, CMD_REDRAW, 0); }

void directoriesInit(HWND dlg)
{
    // The working directory shown comes from appGetTempDir, not from gWorkDir, which is what an
    // accepted entry changes.
    appCopy(gDirCopies.work, sizeof gDirCopies.work, appGetTempDir());
    appCopy(gDirCopies.out, sizeof gDirCopies.out, gOutDir);
    SetDlgItemTextA(dlg, PREF_ID_WORKDIR, gDirCopies.work);
    SetDlgItemTextA(dlg, PREF_ID_OUTDIR, gDirCopies.out);
}

// Both directories are checked (and made) before either setting moves.
bool directoriesOk(HWND dlg)
{
    std::string work = fieldText(dlg, PREF_ID_WORKDIR, APP_PATH_MAX - 1);
    std::string out = fieldText(dlg, PREF_ID_OUTDIR, APP_PATH_MAX - 1);
    if (!ensureDirectory(dlg, work) || !ensureDirectory(dlg, out)) return false;
    // The two empty fields differ: an empty working directory leaves gWorkDir as it is, while an
    // empty output directory is stored and clears gOutDir.
    if (!work.empty()) moveWorkDir(work);
    appCopy(gOutDir, sizeof gOutDir, out.c_str());
    return true;
}

void directoriesBrowse(HWND dlg, bool work)
{
    // The chosen folder goes into the copy and the edit field only, so Cancel still discards it.
    // When the picker is cancelled, both stay as they were.
    char *copy = work ? gDirCopies.work : gDirCopies.out;
    char chosen[APP_PATH_MAX];
    if (!appBrowseForFolder(chosen, copy, work ? "Select Working Directory" : "Select Output Directory",
                            gMainWnd))
        return;
    appCopy(copy, APP_PATH_MAX, chosen);
    SetDlgItemTextA(dlg, work ? PREF_ID_WORKDIR : PREF_ID_OUTDIR, copy);
}

INT_PTR prefPlotWindowProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    return prefFrame(dlg, msg, wParam, plotWindowInit, plotWindowOk);
}

INT_PTR prefDirectoriesProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    // These two ids must be caught before prefFrame, which would return FALSE for them.
    if (msg == WM_COMMAND &&
        (LOWORD(wParam) == PREF_ID_BROWSE_WORK || LOWORD(wParam) == PREF_ID_BROWSE_OUT)) {
        directoriesBrowse(dlg, LOWORD(wParam) == PREF_ID_BROWSE_WORK);
        return TRUE;
    }
    return prefFrame(dlg, msg, wParam, directoriesInit, directoriesOk);
}

void tmpDirInit(HWND dlg) { SetDlgItemTextA(dlg, PREF_ID_TMPDIR, appGetTempDir()); }

bool tmpDirOk(HWND dlg)
{
    std::string dir = fieldText(dlg, PREF_ID_TMPDIR, APP_PATH_MAX - 1);
    // Unlike the Directories dialog, this one does not offer to create a missing directory: it
    // warns and stays open. An empty field closes it without change.
    if (!dir.empty() && !pathIsDirectory(dir.c_str())) {
        appWarnStringId(gAppInstance, APP_IDS_PATH_NOT_FOUND);
        return false;
    }
    if (!dir.empty()) moveWorkDir(dir);
    return true;
}

INT_PTR prefTmpDirProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    return prefFrame(dlg, msg, wParam, tmpDirInit, tmpDirOk);
}

// ---- Numbers and texts -------------------------------------------------------------------------

void panSmoothInit(HWND dlg) { setIntField(dlg, PREF_ID_PANSMOOTH, gSbLineDiv); }

// An empty field ends the dialog without change.
bool panSmoothOk(HWND dlg)
{
    // Tested before readBounded, which would report an empty text as not a number; a field holding
    // only blanks counts as empty too.
    if (isBlank(fieldText(dlg, PREF_ID_PANSMOOTH, 32).c_str())) return true;
    long v;
    if (!readBounded(dlg, PREF_ID_PANSMOOTH, PREF_PANSMOOTH_MIN, PREF_PANSMOOTH_MAX, &v)) return false;
    // Both variables take the same value and must be changed together; the dialog shows gSbLineDiv
    // when it opens next.
    gSbLineDiv = int(v);
    gViewLineDivisor = int(v);
    return true;
}

INT_PTR prefPanSmoothProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    return prefFrame(dlg, msg, wParam, panSmoothInit, panSmoothOk);
}

void errMrkrInit(HWND dlg) { setIntField(dlg, PREF_ID_ERRMRKR, gErrorRadius); }

bool errMrkrOk(HWND dlg)
{
    long v;
    // An empty field is refused here as not a number, whereas the panning dialog takes it as no
    // change.
    if (!readBounded(dlg, PREF_ID_ERRMRKR, PREF_ERRMRKR_MIN, PREF_ERRMRKR_MAX, &v)) return false;
    gErrorRadius = int(v);
    // Redraws while the dialog is still open, since prefFrame ends it only after this function has
    // returned true.
    redrawOwner(dlg);
    return true;
}

INT_PTR prefErrMrkrDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    return prefFrame(dlg, msg, wParam, errMrkrInit, errMrkrOk);
}

void rptExecInit(HWND dlg) { SetDlgItemTextA(dlg, PREF_ID_RPTEXEC, gReportExec); }

bool rptExecOk(HWND dlg)
{
    std::string text = fieldText(dlg, PREF_ID_RPTEXEC, APP_PATH_MAX);
    // An empty entry keeps the previous string, so this dialog cannot clear the setting.
    if (!text.empty()) appCopy(gReportExec, sizeof gReportExec, text.c_str());
    return true;
}

INT_PTR prefRptExecProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    return prefFrame(dlg, msg, wParam, rptExecInit, rptExecOk);
}

void snapInit(HWND dlg)
{
    SetDlgItemTextA(dlg, PREF_ID_GRID, gGridSnapText);
    CheckDlgButton(dlg, PREF_ID_GRID_SNAP, gGridSnapOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, PREF_ID_GRID_ON, gGridOn ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dlg, PREF_ID_OBJ_SNAP, gSnapEndPoint ? BST_CHECKED : BST_UNCHECKED);
}

// The spacing is checked before anything is stored: a number, not negative, and within the
// int range once in database units.
bool snapOk(HWND dlg)
{
    std::string text = fieldText(dlg, PREF_ID_GRID, 128);
    double number;
    if (!readNumber(text, &number)) {
        sayNotANumber(dlg, text);
        return false;
    }
    // Database units are whole, so the fraction is dropped: with 1000 units per user unit, 0.25
    // gives 250 and 0.0005 gives 0, which is raised to 1 below.
    double spacing = std::trunc(number * gDbPerUserUnit);
    // The sign is tested on the number itself, because a small negative entry such as -0.0001
    // could truncate to zero and slip through. The upper limit must hold before the cast to
    // int32_t further down.
    if (number < 0 || !(spacing <= INT_MAX)) {
        std::string msg = text + " is not in range.";
        MessageBoxA(dlg, msg.c_str(), nullptr, MB_OK);
        return false;
    }
    // The old values are kept to decide below whether the picture changes at all.
    int oldGridOn = gGridOn;
    int32_t oldSpacing = gGridSpacing;
    gGridSnapOn = IsDlgButtonChecked(dlg, PREF_ID_GRID_SNAP) == BST_CHECKED;
    gGridOn = IsDlgButtonChecked(dlg, PREF_ID_GRID_ON) == BST_CHECKED;
    gSnapEndPoint = IsDlgButtonChecked(dlg, PREF_ID_OBJ_SNAP) == BST_CHECKED;
    gGridSpacing = int32_t(spacing);
    std::snprintf(gGridSnapText, sizeof gGridSnapText, "%lf", number);
    // Keeps gGridSpacing at 1 or more, whether the entry was 0 or a fraction too small for one
    // database unit.
    if (gGridSpacing == 0) {
        gGridSpacing = 1;
        std::snprintf(gGridSnapText, sizeof gGridSnapText, "1.0");
    }
    // Redraws when the grid was switched on or off, or when a visible grid changed its spacing.
    // With the grid off before and after, a new spacing changes nothing on screen, nor do the two
    // snap switches.
    if (gGridOn != oldGridOn || (gGridOn && gGridSpacing != oldSpacing)) {
        // Resets the warning state, so that the grid just switched on or respaced starts without
        // an earlier warning counted.
        if (gGridOn) gGridWarned = 0;
        redrawOwner(dlg);
    }
    return true;
}

INT_PTR prefSnapSettingsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    return prefFrame(dlg, msg, wParam, snapInit, snapOk);
}

INT_PTR prefSetDlgBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM)
{
    // Cancel only posts WM_CLOSE, so closing by the button and by the window's close command end
    // in the same place, the EndDialog below.
    if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        PostMessageA(dlg, WM_CLOSE, 0, 0);
        return TRUE;
    }
    if (msg == WM_CLOSE) {
        EndDialog(dlg, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

// Must run before any dialog here is shown, as they are opened by template name, and with the
// instance that ownerInstance yields for their owners. The templates are passed by address and are
// constants that last as long as the program.
void prefRegisterTemplates(HINSTANCE instance)
{
    for (const DlgTemplate *t : {&PLOTWINDOW_DIALOG, &DIRECTORIES_DIALOG, &TMPDIR_DIALOG, &PANSMOOTH_DIALOG,
                                 &ERRMRKR_DIALOG, &RPTEXEC_DIALOG, &SNAP_DIALOG, &SETDLG_DIALOG})
        winRegisterDialog(instance, t);
}

// The plot window takes the corners once the dialog is gone, so that the plot it starts
// does not run under the dialog.
INT_PTR prefShowPlotWindow(HWND owner)
{
    // Also cleared here because plotWindowInit does not run when the dialog cannot be created, and
    // old corners would then be taken for new ones.
    gPlotCorners.taken = false;
    INT_PTR result = showDialog(owner, PREF_PLOTWINDOW_TEMPLATE, prefPlotWindowProc);
    if (gPlotCorners.taken) {
        // Cleared before the call, so each OK hands its corners over once.
        gPlotCorners.taken = false;
        plotSetPlotWindow(owner, gPlotCorners.x1, gPlotCorners.y1, gPlotCorners.x2, gPlotCorners.y2);
    }
    return result;
}

INT_PTR prefShowDirectories(HWND owner)
{
    return showDialog(owner, PREF_DIRECTORIES_TEMPLATE, prefDirectoriesProc);
}
INT_PTR prefShowTmpDir(HWND owner) { return showDialog(owner, PREF_TMPDIR_TEMPLATE, prefTmpDirProc); }
INT_PTR prefShowPanSmooth(HWND owner)
{
    return showDialog(owner, PREF_PANSMOOTH_TEMPLATE, prefPanSmoothProc);
}
INT_PTR prefShowErrMrkrDlg(HWND owner)
{
    return showDialog(owner, PREF_ERRMRKR_TEMPLATE, prefErrMrkrDlgProc);
}
INT_PTR prefShowRptExec(HWND owner) { return showDialog(owner, PREF_RPTEXEC_TEMPLATE, prefRptExecProc); }
INT_PTR prefShowSnapSettings(HWND owner)
{
    return showDialog(owner, PREF_SNAP_TEMPLATE, prefSnapSettingsProc);
}

INT_PTR prefShowSetDlgBox(HWND owner)
{
    // Fetches the template itself rather than opening by name; a template that is not registered
    // gives -1, the value DialogBoxParamA also returns on failure.
    const DlgTemplate *t = winFindDialog(ownerInstance(owner), PREF_SETDLG_TEMPLATE);
    if (!t) return -1;
    return DialogBoxIndirectParamA(ownerInstance(owner), t, owner, prefSetDlgBoxProc, 0);
}

int appBrowseFolderCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    // The selection can only be set once the picker's window exists, hence the wait for
    // BFFM_INITIALIZED. TRUE says that data is a path string and not an item list; it is the
    // startFolder passed through lParam.
    if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTION, TRUE, data);
    return 0;
}

// Returns 1 with the chosen folder in path, or 0 with path untouched when the user cancels or the
// choice has no file system path. path needs room for MAX_PATH bytes, and startFolder must stay
// valid until the picker closes.
int appBrowseForFolder(char *path, const char *startFolder, const char *title, HWND owner)
{
    BROWSEINFOA bi = {};
    bi.hwndOwner = owner;
    bi.lpszTitle = title;
    // Limits the choice to file system folders, since an item such as a printer has no path to
    // return.
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = appBrowseFolderCallback;
    bi.lParam = LPARAM(startFolder);
    LPITEMIDLIST item = SHBrowseForFolderA(&bi);
    if (!item) return 0;
    // A path that does not fit is refused by the conversion, never cut.
    char chosen[MAX_PATH];
    BOOL ok = SHGetPathFromIDListA(item, chosen);
    // The item list belongs to the caller and is freed before the result is tested, so the failure
    // path releases it too.
    CoTaskMemFree(item);
    if (!ok) return 0;
    appCopy(path, MAX_PATH, chosen);
    return 1;
}
