// The page set-up dialog: the paper (one of the sizes the plot library knows, or a custom
// "Z width,height"), its unit, the four margins in inches and the rotation ("auto", 0 or 1),
// read through the plot library when it opens and written back through it by OK. A custom
// paper without both sizes, a margin that is no number and an unknown rotation keep the
// dialog open.
#include "siblings/yarvold/yarvold.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/brumlet/settings_dialog.h"

namespace {

constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD EDIT = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// CBS_DROPDOWN leaves the text free to type, which is why pageProblem checks the paper and the
// rotation. LIST below allows only its own items, so the unit has no check there.
constexpr DWORD COMBO = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
constexpr DWORD LIST = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

}  // namespace

// Stands outside the unnamed namespaces because the header declares it extern. The combo boxes'
// heights (120, 60) include the dropped-down list.
const DlgTemplate gYarvoldPageDialog = {
    YARVOLD_TEMPLATE,
    0,
    "Page Setup",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    0,
    0,
    220,
    124,
    {
        {WC_STATIC, -1, "Paper size", 8, 10, 56, 10, LABEL},
        {WC_COMBOBOX, YARVOLD_ID_PGSIZE, nullptr, 68, 8, 80, 120, COMBO},
        {WC_STATIC, -1, "Paper unit", 8, 28, 56, 10, LABEL},
        {WC_COMBOBOX, YARVOLD_ID_PGUNIT, nullptr, 68, 26, 80, 120, LIST},
        {WC_BUTTON, -1, "Margins (inch)", 8, 44, 140, 50, WS_CHILD | WS_VISIBLE | BS_GROUPBOX},
        {WC_STATIC, -1, "Left", 14, 58, 28, 10, LABEL},
        {WC_EDIT, YARVOLD_ID_LEFT, nullptr, 44, 56, 32, 13, EDIT},
        {WC_STATIC, -1, "Right", 82, 58, 26, 10, LABEL},
        {WC_EDIT, YARVOLD_ID_RIGHT, nullptr, 110, 56, 32, 13, EDIT},
        {WC_STATIC, -1, "Bottom", 14, 76, 28, 10, LABEL},
        {WC_EDIT, YARVOLD_ID_BOTTOM, nullptr, 44, 74, 32, 13, EDIT},
        {WC_STATIC, -1, "Top", 82, 76, 26, 10, LABEL},
        {WC_EDIT, YARVOLD_ID_TOP, nullptr, 110, 74, 32, 13, EDIT},
        {WC_STATIC, -1, "Rotation", 8, 104, 56, 10, LABEL},
        {WC_COMBOBOX, YARVOLD_ID_ROTATE, nullptr, 68, 102, 80, 60, COMBO},
        {WC_BUTTON, IDOK, "OK", 160, 8, 52, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 160, 26, 52, 14, BUTTON},
    },
};

namespace {

const char *const SIZES[] = {"A", "B", "C", "D", "E", "1", "2", "3", "A0", "A1", "A2", "A3", "A4", "Z 10,10"};
// pageInit uses positions in this array as list indices, and its default 2 means INCH here, so a
// reordering has to change that number too.
const char *const UNITS[] = {"UINCH", "MIL", "INCH", "FOOT", "YARD", "MILE", "UM", "MM", "CM", "M", "KM"};
const char *const ROTATIONS[] = {"auto", "0", "1"};

// A control whose text is loaded and saved as it stands. PGUNIT is not among them because its
// control takes a selection instead of a text.
struct Field {
    int id;
    const char *key, *fallback;
};
const Field FIELDS[] = {{YARVOLD_ID_PGSIZE, "PGSIZE", "A"},   {YARVOLD_ID_LEFT, "LEFT", "0.5"},
                        {YARVOLD_ID_BOTTOM, "BOTTOM", "0.5"}, {YARVOLD_ID_RIGHT, "RIGHT", "0.5"},
                        {YARVOLD_ID_TOP, "TOP", "0.5"},       {YARVOLD_ID_ROTATE, "ROTATE", "auto"}};

// Settings file of the open dialog, shared by setting and pageSave. yarvold_ordinal_1 sets it
// before the dialog starts.
std::string gCfg;

std::string setting(const char *key, const char *fallback)
{
    char value[BRUMLET_VALUE_MAX];
    return brumlet_ordinal_4(BRUMLET_SECTION, key, gCfg.c_str(), value) ? std::string(value) : fallback;
}

void fill(HWND dialog, int id, const char *const *items, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
}

void pageInit(HWND dialog)
{
    fill(dialog, YARVOLD_ID_PGSIZE, SIZES, std::size(SIZES));
    fill(dialog, YARVOLD_ID_PGUNIT, UNITS, std::size(UNITS));
    fill(dialog, YARVOLD_ID_ROTATE, ROTATIONS, std::size(ROTATIONS));
    // In the two editable combo boxes this sets the edit part, so a stored paper such as "Z 12,9"
    // shows although no list item matches it.
    for (const Field &f : FIELDS) SetDlgItemTextA(dialog, f.id, setting(f.key, f.fallback).c_str());
    const std::string unit = setting("PGUNIT", "INCH");
    // A stored unit that matches no item exactly, case included, stays at 2 (INCH), and OK then
    // writes INCH. "MM" gives 7.
    int index = 2;
    for (size_t i = 0; i < std::size(UNITS); ++i)
        if (unit == UNITS[i]) index = int(i);
    SendDlgItemMessageA(dialog, YARVOLD_ID_PGUNIT, CB_SETCURSEL, WPARAM(index), 0);
}

bool isNumber(const std::string &t)
{
    char *end = nullptr;
    std::strtod(t.c_str(), &end);
    // The first test rejects text where strtod found no number, such as an empty field; the second
    // rejects leftovers, so "0.5in" fails at the 'i'.
    return end != t.c_str() && *end == '\0';
}

// The problem with the typed values, or an empty text when they can be written.
std::string pageProblem(HWND dialog)
{
    const std::string size = brmItemText(dialog, YARVOLD_ID_PGSIZE);
    if (size.empty()) return "Choose a paper size.";
    if (size[0] == 'Y' || size[0] == 'Z') {
        double w = 0, h = 0;
        // The sizes start after the letter and one separator: "Z 10,10" is read from "10,10". The
        // length test comes first so that + 2 stays within the text, and "Z" alone is refused.
        if (size.size() < 3 || std::sscanf(size.c_str() + 2, "%lf,%lf", &w, &h) != 2 || w <= 0 || h <= 0)
            return "A custom paper size is given as Z, a blank, the width, a comma and the height.";
    }
    for (int id : {YARVOLD_ID_LEFT, YARVOLD_ID_BOTTOM, YARVOLD_ID_RIGHT, YARVOLD_ID_TOP})
        if (!isNumber(brmItemText(dialog, id))) return "Each margin is a number of inches.";
    const std::string rotate = brmItemText(dialog, YARVOLD_ID_ROTATE);
    // Only the first four characters are compared with "auto", so longer text beginning with it
    // passes, while "au" or an empty field does not.
    if (rotate.compare(0, 4, "auto") != 0 && rotate != "0" && rotate != "1")
        return "The rotation is auto, 0 or 1.";
    return "";
}

bool pageSave(HWND dialog)
{
    bool ok = true;
    // The write stands before "&& ok" so that a failed one does not keep the later settings from
    // being written; the result is still false.
    for (const Field &f : FIELDS)
        ok = brumlet_ordinal_5(BRUMLET_SECTION, f.key, gCfg.c_str(), brmItemText(dialog, f.id).c_str()) && ok;
    ok = brumlet_ordinal_5(BRUMLET_SECTION, "PGUNIT", gCfg.c_str(),
                           brmItemText(dialog, YARVOLD_ID_PGUNIT).c_str()) &&
         ok;
    return ok;
}

const BrmDialogSteps PAGE_STEPS = {"Page Setup", pageInit, pageProblem, pageSave};

}  // namespace

extern "C" void yarvold_ordinal_1(int32_t owner, const char *cfgPath)
{
    // Must precede the dialog call, since pageInit already reads through gCfg. A null or empty
    // path selects the default file.
    gCfg = cfgPath && cfgPath[0] ? cfgPath : BRUMLET_DEFAULT_CFG;
    // The cast through uint32_t keeps an owner handle with its top bit set from being
    // sign-extended. The dialog's result is dropped, so the caller does not learn whether OK or
    // Cancel closed it.
    DialogBoxIndirectParamA(HINSTANCE(), &gYarvoldPageDialog, HWND(uint32_t(owner)),
                            brmSettingsDialog<PAGE_STEPS>, 0);
}
