// The set-up dialog of the plot library: the driver type, the resolution, the line weights,
// the plot scale and origin, and the preview and file output switches, read from the settings
// file when it opens and written back by OK. The resolution and the line weights are checked
// first; a value the renderer cannot use keeps the dialog open.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/brumlet/settings_dialog.h"
#include "siblings/brumlet/brumlet_internal.h"

namespace {

// Labels carry no WS_TABSTOP, so the Tab key passes over them and stops just at the controls that
// take input.
constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD EDIT = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// An auto check box flips its own mark on a click, so the dialog needs no handler for it and
// setupSave simply asks for its state.
constexpr DWORD CHECK = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

}  // namespace

// The header's extern declaration gives this const object external linkage, which the layout
// checks need. The four numbers after the caption are left, top, width and height in dialog units.
// Tab moves through the controls in the order of this list.
const DlgTemplate gBrumletSetupDialog = {
    BRUMLET_SETUP_TEMPLATE,
    0,
    "Plot Setup",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    0,
    0,
    236,
    138,
    {
        {WC_STATIC, -1, "Driver", 8, 10, 64, 10, LABEL},
        {WC_COMBOBOX, BRUMLET_ID_PLTYPE, nullptr, 76, 8, 150, 80,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL},
        {WC_STATIC, -1, "Resolution (DPI)", 8, 28, 64, 10, LABEL},
        {WC_EDIT, BRUMLET_ID_DPI, nullptr, 76, 26, 60, 13, EDIT},
        {WC_STATIC, -1, "Line weights", 8, 46, 64, 10, LABEL},
        {WC_EDIT, BRUMLET_ID_LNWEIGHT, nullptr, 76, 44, 90, 13, EDIT},
        {WC_STATIC, -1, "Plot scale", 8, 64, 64, 10, LABEL},
        {WC_EDIT, BRUMLET_ID_PGSCALE, nullptr, 76, 62, 60, 13, EDIT},
        {WC_STATIC, -1, "Origin", 8, 82, 64, 10, LABEL},
        {WC_EDIT, BRUMLET_ID_ORIGIN, nullptr, 76, 80, 90, 13, EDIT},
        {WC_BUTTON, BRUMLET_ID_PREVIEW, "Preview", 8, 100, 64, 12, CHECK},
        {WC_BUTTON, BRUMLET_ID_FILEOUTPUT, "Plot to file", 76, 100, 70, 12, CHECK},
        {WC_BUTTON, IDOK, "OK", 118, 118, 52, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 176, 118, 52, 14, BUTTON},
    },
};

namespace {

// The driver types the renderer knows; another text is kept as it is.
const char *const DRIVERS[] = {"quorvel 8:Colour raster", "plessin 2:Pen plotter",
                               "tafrinn 1:Monochrome raster"};

// The match is exact: "yes", "YES" or an empty value count as off, as they do in the renderer's
// own test of FileOutput.
bool isYes(const std::string &v) { return v == "Yes"; }

// Fills the controls from the settings file that brumlet_ordinal_1 selected. Each missing setting
// shows its fallback, and OK then writes that fallback as a real setting.
void setupInit(HWND dialog)
{
    HWND types = GetDlgItem(dialog, BRUMLET_ID_PLTYPE);
    for (const char *d : DRIVERS) SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d));
    // The text is set directly instead of selecting a list entry, so a driver type that is not in
    // DRIVERS still shows and is saved back unchanged.
    SetDlgItemTextA(dialog, BRUMLET_ID_PLTYPE, brmGet(BRUMLET_SECTION, "PLTYPE", DRIVERS[0]).c_str());
    // A null section means the device section, and setupSave must use the same section for the
    // same key.
    SetDlgItemTextA(dialog, BRUMLET_ID_DPI, brmGet(nullptr, "DPI", "300").c_str());
    SetDlgItemTextA(dialog, BRUMLET_ID_LNWEIGHT, brmGet(nullptr, "LNWEIGHT", "0.006 0.003").c_str());
    SetDlgItemTextA(dialog, BRUMLET_ID_PGSCALE, brmGet(BRUMLET_SECTION, "PGSCALE", "0").c_str());
    SetDlgItemTextA(dialog, BRUMLET_ID_ORIGIN, brmGet(BRUMLET_SECTION, "ORIGIN", "0,0").c_str());
    CheckDlgButton(dialog, BRUMLET_ID_PREVIEW, isYes(brmGet(BRUMLET_SECTION, "PREVIEW", "No")) ? 1 : 0);
    CheckDlgButton(dialog, BRUMLET_ID_FILEOUTPUT, isYes(brmGet(BRUMLET_SECTION, "FileOutput", "No")) ? 1 : 0);
}

// The problem with the typed values, or an empty text when they can be used.
std::string setupProblem(HWND dialog)
{
    std::string dpi = brmItemText(dialog, BRUMLET_ID_DPI);
    char *end = nullptr;
    // An empty field leaves end at the start and "300dpi" leaves it at the "d", so both are
    // refused. A number too large for long comes back as the largest long and fails the upper
    // limit.
    long d = std::strtol(dpi.c_str(), &end, 10);
    if (end == dpi.c_str() || *end || d < 1 || d > BRUMLET_DPI_MAX)
        return "The resolution must be a whole number from 1 to 720 DPI.";
    double a = 0, b = 0;
    // Both numbers must be present: "0.006" alone converts one value and is refused. Zero is
    // accepted.
    if (std::sscanf(brmItemText(dialog, BRUMLET_ID_LNWEIGHT).c_str(), "%lf %lf", &a, &b) != 2 || a < 0 ||
        b < 0)
        return "The line weights are two numbers: the line weight and the fill line weight.";
    return "";
}

// Writes every control back and reports whether all writes succeeded.
bool setupSave(HWND dialog)
{
    bool ok = brmPut(BRUMLET_SECTION, "PLTYPE", brmItemText(dialog, BRUMLET_ID_PLTYPE).c_str());
    // brmPut stands left of && so that it runs even when an earlier write has failed. With the
    // operands swapped, one failure would skip all the settings after it.
    ok = brmPut(nullptr, "DPI", brmItemText(dialog, BRUMLET_ID_DPI).c_str()) && ok;
    ok = brmPut(nullptr, "LNWEIGHT", brmItemText(dialog, BRUMLET_ID_LNWEIGHT).c_str()) && ok;
    ok = brmPut(BRUMLET_SECTION, "PGSCALE", brmItemText(dialog, BRUMLET_ID_PGSCALE).c_str()) && ok;
    ok = brmPut(BRUMLET_SECTION, "ORIGIN", brmItemText(dialog, BRUMLET_ID_ORIGIN).c_str()) && ok;
    ok = brmPut(BRUMLET_SECTION, "PREVIEW", IsDlgButtonChecked(dialog, BRUMLET_ID_PREVIEW) ? "Yes" : "No") &&
         ok;
    ok = brmPut(BRUMLET_SECTION, "FileOutput",
                IsDlgButtonChecked(dialog, BRUMLET_ID_FILEOUTPUT) ? "Yes" : "No") &&
         ok;
    return ok;
}

// The object is a template argument of brmSettingsDialog, so it must have static storage and
// cannot become a local variable.
const BrmDialogSteps SETUP_STEPS = {"Plot Setup", setupInit, setupProblem, setupSave};

}  // namespace

extern "C" void brumlet_ordinal_1(int32_t owner, const char *cfgPath)
{
    // The file must be chosen before the dialog opens, because setupInit and setupSave name no
    // file themselves.
    brmUseCfg(cfgPath);
    // The call is modal and returns after the dialog has closed. Going through uint32_t keeps a
    // window handle with its top bit set from being taken as a negative number.
    DialogBoxIndirectParamA(HINSTANCE(), &gBrumletSetupDialog, HWND(uint32_t(owner)),
                            brmSettingsDialog<SETUP_STEPS>, 0);
}
