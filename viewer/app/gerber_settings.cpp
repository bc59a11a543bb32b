// The Gerber settings dialog: its template, the conversions between the aperture header
// and the dialog's working copy, and the dialog procedure with its two modes.
#include "viewer/app/gerber_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/dialogs.h"
#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/win/commdlg.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/loader.h"

// Edits the aperture file's header in a modal dialog. At opening the header strings are turned
// into gGsetState, which fills the controls; a save runs the other way, from controls to
// gGsetState, to the header strings, to the aperture database and then to disk. The dialog closes
// only if that last write succeeds. gGbrSettingsContinue selects which buttons are shown, and
// gGbrSettingsAborted tells the caller that Abort was pressed. The last two functions check the
// text of an arc resolution and of a D-code.
GsetDialogState gGsetState;
// Read when the dialog opens and again when it saves, so it must be set before opening and keep
// its value until the dialog closes.
int gGbrSettingsContinue = 0;
int gGbrSettingsAborted = 0;

namespace {

// Help context from before the dialog; each branch that calls EndDialog puts it back first.
int gSavedHelp = 0;

constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
// A drop-down list takes no typed text, so gsReadControls can compare against the exact words
// filled in by gsInit. Format uses CBS_DROPDOWN instead and does accept typing.
constexpr DWORD LIST = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Positions are in dialog units, and a combo box's height includes its dropped list. All four
// buttons are created visible; gsInit then hides those that don't belong to the mode.
const DlgTemplate GSET_DIALOG = {
    GSET_TEMPLATE,
    0,
    "Gerber Settings",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    40,
    30,
    226,
    130,
    {
        {WC_STATIC, -1, "Gerber Unit", 8, 10, 72, 10, LABEL},
        {WC_COMBOBOX, GSET_ID_UNIT, nullptr, 84, 8, 70, 60, LIST},
        {WC_STATIC, -1, "Format", 8, 26, 72, 10, LABEL},
        {WC_COMBOBOX, GSET_ID_FORMAT, nullptr, 84, 24, 70, 120,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN},
        {WC_STATIC, -1, "Zero Suppress", 8, 42, 72, 10, LABEL},
        {WC_COMBOBOX, GSET_ID_ZERO, nullptr, 84, 40, 70, 60, LIST},
        {WC_STATIC, -1, "Data Mode", 8, 58, 72, 10, LABEL},
        {WC_COMBOBOX, GSET_ID_MODE, nullptr, 84, 56, 70, 60, LIST},
        {WC_STATIC, -1, "Circular", 8, 74, 72, 10, LABEL},
        {WC_COMBOBOX, GSET_ID_CIRCULAR, nullptr, 84, 72, 70, 60, LIST},
        {WC_STATIC, -1, "Suppress CR/LF", 8, 90, 72, 10, LABEL},
        {WC_COMBOBOX, GSET_ID_SUPPRESS_CR, nullptr, 84, 88, 70, 60, LIST},
        {WC_STATIC, -1, "Arc Resolution", 8, 108, 72, 10, LABEL},
        {WC_EDIT, GSET_ID_ARCRES, nullptr, 84, 106, 70, 13,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
        {WC_BUTTON, IDOK, "&Save", 166, 8, 52, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, GSET_ID_SAVE_AS, "Save &As", 166, 26, 52, 14, BUTTON},
        {WC_BUTTON, IDCANCEL, "&Cancel", 166, 44, 52, 14, BUTTON},
        {WC_BUTTON, GSET_ID_ABORT, "&Abort", 166, 62, 52, 14, BUTTON},
    },
};

// Blanks are removed in a wide scratch buffer first, so they don't use up the room of a short
// output: " 2.4" still fits the four bytes of the format field.
void gsCopyNoBlanks(char *out, size_t size, const char *in)
{
    char buf[260];
    appCopy(buf, sizeof buf, in);
    aptRemoveBlanks(buf);
    appCopy(out, size, buf);
}

// Any other text, the empty one included, counts as off.
bool gsIsOn(const char *v) { return strcasecmp(v, "on") == 0; }

// Header items are 16 bytes: 15 characters and the terminating zero.
void gsSet(char *item, const char *value) { appCopy(item, 16, value); }

void gsFill(HWND dialog, int id, std::initializer_list<const char *> items)
{
    for (const char *s : items) SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
}

// Searches from the top of the list for an item that begins with the text, ignoring case. Without
// a match the selection stays as it was.
void gsSelect(HWND dialog, int id, const char *text)
{
    SendDlgItemMessageA(dialog, id, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
}

void gsInit(HWND dialog)
{
    gSavedHelp = gHelpContext;
    gHelpContext = GSET_HELP_CONTEXT;
    gGbrSettingsAborted = 0;
    char name[APP_PATH_MAX];
    pathSplit(gAptPath, nullptr, name);
    uiSetTitle(gAppInstance, dialog, APP_IDS_CONFIG, name);
    // A pending load has to run before gsetLoadDialogState, so that the working copy is taken from
    // the header as it stands afterwards.
    if (gAptFileState && gAptFileChanged) aptLoadTable(dialog, gSettingsIniPath);  // clears the pending load
    gsetLoadDialogState();

    gsFill(dialog, GSET_ID_UNIT, {"INCH", "MM"});
    static const char *const FORMATS[] = {
        "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6",
        "1.7", "2.1", "2.2", "2.3", "2.4", "2.5", "2.6", "2.7", "3.1", "3.2", "3.3", "3.4", "3.5",
        "3.6", "4.1", "4.2", "4.3", "4.4", "4.5", "5.1", "5.2", "5.3", "5.4", "6.1", "6.2", "6.3"};
    for (const char *f : FORMATS)
        SendDlgItemMessageA(dialog, GSET_ID_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f));
    gsFill(dialog, GSET_ID_ZERO, {"None", "Leading", "Trailing"});
    gsFill(dialog, GSET_ID_CIRCULAR, {"90", "360"});
    gsFill(dialog, GSET_ID_MODE, {"Absolute", "Incremental"});
    gsFill(dialog, GSET_ID_SUPPRESS_CR, {"No", "Yes"});

    gsSelect(dialog, GSET_ID_UNIT, gGsetState.unit);
    gsSelect(dialog, GSET_ID_FORMAT, gGsetState.format);
    static const char *const ZERO[] = {"None", "Leading", "Trailing"};
    // zeroSuppression is the index here: 0, 1 and 2 must stay in step with the comparison in
    // gsReadControls.
    gsSelect(dialog, GSET_ID_ZERO, ZERO[gGsetState.zeroSuppression]);
    gsSelect(dialog, GSET_ID_CIRCULAR, gGsetState.circular360 ? "360" : "90");
    gsSelect(dialog, GSET_ID_MODE, gGsetState.absolute ? "Absolute" : "Incremental");
    gsSelect(dialog, GSET_ID_SUPPRESS_CR, gGsetState.suppressCr ? "Yes" : "No");
    SetDlgItemTextA(dialog, GSET_ID_ARCRES, gGsetState.arcRes);

    bool cont = gGbrSettingsContinue != 0;
    SetDlgItemTextA(dialog, IDOK, cont ? "&Continue" : "&Save");
    ShowWindow(GetDlgItem(dialog, GSET_ID_SAVE_AS), cont ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, IDCANCEL), cont ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, GSET_ID_ABORT), cont ? SW_SHOW : SW_HIDE);
    // In continue mode the button stays enabled even when the aperture file is to be preserved,
    // because gsSave then closes the dialog without writing.
    if (!cont && gOptPreserveApt) {
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        EnableWindow(GetDlgItem(dialog, GSET_ID_SAVE_AS), FALSE);
    }
}

void gsReadControls(HWND dialog)
{
    char buf[32];
    GetDlgItemTextA(dialog, GSET_ID_UNIT, gGsetState.unit, sizeof gGsetState.unit);
    GetDlgItemTextA(dialog, GSET_ID_FORMAT, gGsetState.format, sizeof gGsetState.format);
    GetDlgItemTextA(dialog, GSET_ID_ZERO, buf, sizeof buf);
    // Text other than the two words gives 0, no suppression.
    gGsetState.zeroSuppression = std::strcmp(buf, "Trailing") == 0  ? 2
                                 : std::strcmp(buf, "Leading") == 0 ? 1
                                                                    : 0;
    GetDlgItemTextA(dialog, GSET_ID_SUPPRESS_CR, buf, sizeof buf);
    gGsetState.suppressCr = std::strcmp(buf, "No") != 0;
    GetDlgItemTextA(dialog, GSET_ID_CIRCULAR, buf, sizeof buf);
    gGsetState.circular360 = std::strcmp(buf, "360") == 0;
    GetDlgItemTextA(dialog, GSET_ID_MODE, buf, sizeof buf);
    gGsetState.absolute = std::strcmp(buf, "Absolute") == 0;
    GetDlgItemTextA(dialog, GSET_ID_ARCRES, gGsetState.arcRes, sizeof gGsetState.arcRes);
    // Rewrites the text in place, so that gsetStoreDialogState, which runs next, copies the
    // normalised form; the number itself goes to gArcResolution.
    gArcResolution = gsetNormaliseArcRes(gGsetState.arcRes, sizeof gGsetState.arcRes);
}

void gsSave(HWND dialog, bool saveAs)
{
    // Nothing is read or written here. The posted Cancel ends the dialog with 0 and leaves
    // gGbrSettingsAborted at 0, which keeps this case apart from Abort.
    if (gGbrSettingsContinue && gOptPreserveApt) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    gsReadControls(dialog);
    gsetStoreDialogState();
    // The controls must have passed through the working copy into the header strings by now, since
    // the database is filled from the header and the file is written from the database.
    if (kdbPutItems(gAptDb, gAptHeader, APT_HEADER_COUNT) != 0) {
        dlgLowMemoryWarning(dialog, nullptr);
        return;
    }
    if (!saveAs) {
        // On failure the dialog stays open, with its help context still in force, so the user can
        // try again or leave.
        if (!gsetReportAptWrite(dialog, kdbWrite(gAptDb, gAptPath), gAptPath)) return;
    } else {
        // Kept because gAptPath is switched to the new name before the write; a failed write puts
        // the old name back.
        char previous[sizeof gAptPath];
        std::memcpy(previous, gAptPath, sizeof previous);
        char path[APP_PATH_MAX + 1];
        appCopy(path, sizeof path, gAptPath);
        // Pairs of label and pattern, each ended by a zero; the literal's own zero supplies the
        // second one that closes the list.
        static const char FILTER[] = "Aperature Files (*.APT)\0*.apt\0All Files (*.*)\0*.*\0";
        if (!dlgSaveFile(gAppInstance, dialog, APP_IDS_SAVE_APT_AS, path, "apt", FILTER,
                         OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY))
            return;
        appCopy(gAptPath, sizeof gAptPath, path);
        if (!gsetReportAptWrite(dialog, kdbWrite(gAptDb, gAptPath), gAptPath)) {
            std::memcpy(gAptPath, previous, sizeof gAptPath);
            return;
        }
        appSetCaption(gAppInstance, gMainWnd, APP_IDS_CAPTION);
    }
    gHelpContext = gSavedHelp;
    // Posted, not sent, so the redraw is handled after this function has returned and EndDialog
    // has been called.
    if (gJobLoaded && gMainWnd) PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_REDRAW, 0);
    EndDialog(dialog, IDOK);
}

}  // namespace

bool gsetReportAptWrite(HWND dialog, int rc, const char *path)
{
    if (rc == 0) return true;
    if (rc == 1) {
        dlgLowMemoryWarning(dialog, nullptr);
        return false;
    }
    // The 96 extra bytes leave room for the fixed words, which take about 50 characters in the
    // longer text.
    char text[APP_PATH_MAX + 96];
    if (rc == 2) std::snprintf(text, sizeof text, "%s cannot be overwritten. File is not saved.", path);
    else std::snprintf(text, sizeof text, "Error occur in writing file %s.  File is not saved.", path);
    MessageBoxA(dialog, text, nullptr, MB_OK | MB_ICONWARNING);
    return false;
}

const DlgTemplate *gsetTemplate() { return &GSET_DIALOG; }

// Returns IDOK after a save, 0 after Cancel or Abort, and -1 when neither the owner's instance nor
// the viewer's own has the template. To tell Abort from Cancel the caller must look at
// gGbrSettingsAborted.
INT_PTR gsetShowOptionDlgBox(HWND owner)
{
    HINSTANCE instance = owner ? HINSTANCE(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : gAppInstance;
    const DlgTemplate *t = winFindDialog(instance, GSET_TEMPLATE);
    if (!t) t = winFindDialog(gAppInstance, GSET_TEMPLATE);
    if (!t) return -1;
    return DialogBoxIndirectParamA(instance, t, owner, gsetOptionDlgBoxProc, 0);
}

INT_PTR gsetOptionDlgBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        gsInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case GSET_ID_ABORT:
            gGbrSettingsAborted = 1;
            gHelpContext = gSavedHelp;
            EndDialog(dialog, 0);
            return TRUE;
        case IDCANCEL:
            gHelpContext = gSavedHelp;
            EndDialog(dialog, 0);
            return TRUE;
        case IDOK:
            // gsSave itself decides whether the dialog closes, so there is no EndDialog here.
            gsSave(dialog, false);
            return TRUE;
        case GSET_ID_SAVE_AS:
            gsSave(dialog, true);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void gsetLoadDialogState()
{
    GsetDialogState &s = gGsetState;
    gsCopyNoBlanks(s.unit, sizeof s.unit, gAptUnits);
    // Upper case matches the list items "INCH" and "MM"; gsetStoreDialogState turns it back. The
    // cast is needed because toupper is undefined for negative char values.
    for (char *p = s.unit; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    gsCopyNoBlanks(s.format, sizeof s.format, gAptFormat);
    // Leading wins if both items are on; storing never writes more than one of them as on.
    s.zeroSuppression = gsIsOn(gAptSuppressLeading) ? 1 : gsIsOn(gAptSuppressTrailing) ? 2 : 0;
    // A missing value counts as yes; only "off" in any case gives no.
    s.suppressCr = strcasecmp(gAptSuppressCr, "off") != 0;
    gsCopyNoBlanks(s.arcRes, sizeof s.arcRes, gAptArcRes);
    // Only the first character is tested: "90" gives quarter arcs, while "360" and an empty item
    // give full circles.
    s.circular360 = gAptCirAng[0] != '9';
    // The second character decides: "on" has n and is absolute, "off" has f and is incremental. An
    // empty item is absolute, and testing it first keeps the byte after its zero out of the
    // decision.
    s.absolute = gAptAbsolute[0] == '\0' || gAptAbsolute[1] != 'f';
}

void gsetStoreDialogState()
{
    const GsetDialogState &s = gGsetState;
    // Lower-cased in a copy, so the working copy keeps the upper case that the list uses.
    char unit[sizeof s.unit];
    appCopy(unit, sizeof unit, s.unit);
    for (char *p = unit; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    gsSet(gAptUnits, unit);
    gsSet(gAptFormat, s.format);
    gsSet(gAptSuppressLeading, s.zeroSuppression == 1 ? "on" : "off");
    gsSet(gAptSuppressTrailing, s.zeroSuppression == 2 ? "on" : "off");
    gsSet(gAptSuppressCr, s.suppressCr ? "on" : "off");
    gsSet(gAptArcRes, s.arcRes);
    gsSet(gAptCirAng, s.circular360 ? "360" : "90");
    gsSet(gAptAbsolute, s.absolute ? "on" : "off");
}

double gsetNormaliseArcRes(char *text, size_t size)
{
    aptRemoveBlanks(text);
    // Empty text or text that doesn't start with a number parses as 0 and so becomes 0.9, as does
    // "0.5".
    double v = std::strtod(text, nullptr);
    if (v < 0.9) {
        std::snprintf(text, size, "0.9");
        return 0.9;
    }
    char buf[64];
    numFormatReal(v, 1e-10, buf, 15);  // the header item holds 15 characters
    appCopy(text, size, buf);
    return v;
}

// The prefix only sets the result kind; the digits pass the same checks either way. "D10" gives 1
// and "999" gives 2, while "9" is too small and "12a" has a character left over.
int gsetParseDcode(const char *text)
{
    if (!text) return 0;
    int kind = 2;
    if (*text == 'D' || *text == 'd') {
        kind = 1;
        ++text;
    }
    // Rejects leading zeros such as "D010", and also empty text or a lone "D".
    if (*text < '1' || *text > '9') return 0;
    int n = 0, digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        n = n * 10 + (*text - '0');
        // Stopping at the fourth digit also keeps n from overflowing on long input.
        if (++digits > 3) return 0;
    }
    if (*text || n < 10 || n > 999) return 0;
    return kind;
}
