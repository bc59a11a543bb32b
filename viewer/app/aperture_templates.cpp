// The templates of the aperture editor, the Extended D-code table, the choice box and the
// shape picker.
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "viewer/app/aperture_editor.h"

namespace {

// DS_CENTER places the dialog, so the zero x and y in the templates below carry no position of
// their own.
constexpr DWORD DLG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
constexpr DWORD PUSH = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD EDIT = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// SS_NOPREFIX shows an ampersand in the text as a character instead of turning it into an
// underline.
constexpr DWORD LABEL = SS_LEFT | SS_NOPREFIX;
constexpr DWORD CENTRED = SS_CENTER | SS_NOPREFIX;

constexpr int ROW_Y = 26;  // first row
constexpr int ROW_STEP = 14;
constexpr int ROW_H = 12;
// The two label lines are 9 high and take 4 to 13 and 14 to 23, clear of the first row at 26. A
// change to ROW_Y must keep that room.
constexpr int LABEL_Y1 = 4, LABEL_Y2 = 14;
constexpr int BUTTON_X = 6, BUTTON_W = 28;
constexpr int TYPE_X = 38, TYPE_W = 46;
constexpr int X_X = 88, X_W = 46;
constexpr int Y_X = 138, Y_W = 112;  // a Thermal's three fields
constexpr int TOOL_X = 254, TOOL_W = 22;
constexpr int DIA_X = 280, DIA_W = 46;
// Runs from the top of the first row to the bottom of the last, without the gap of 2 (ROW_STEP
// less ROW_H) after it. Ten rows, for example, would give 10 * 14 - 2 = 138 and end at 26 + 138 =
// 164.
constexpr int PAGE_H = AED_ROWS * ROW_STEP - 2;

// The column labels, the rows and the scroll bar of both tables; `drill` adds the drill
// columns, otherwise each row gets its hidden slot text.
void aedAddRows(DlgTemplate &t, bool drill, int scrollX)
{
    // Has an id, unlike the fixed headings with -1, so that its text can be changed while the
    // dialog is open.
    t.items.push_back({WC_STATIC, AED_ID_UNITS, "(INCH)", Y_X, LABEL_Y1, Y_W, 9, LABEL});
    t.items.push_back({WC_STATIC, -1, drill ? "D-code" : "Layer", BUTTON_X, LABEL_Y2, BUTTON_W, 9, CENTRED});
    t.items.push_back({WC_STATIC, -1, "Type", TYPE_X, LABEL_Y2, TYPE_W, 9, LABEL});
    t.items.push_back({WC_STATIC, -1, "X", X_X, LABEL_Y2, X_W, 9, LABEL});
    t.items.push_back({WC_STATIC, -1, "Y", Y_X, LABEL_Y2, Y_W, 9, LABEL});
    if (drill) {
        t.items.push_back({WC_STATIC, -1, "Tool", TOOL_X, LABEL_Y1, TOOL_W, 9, CENTRED});
        t.items.push_back({WC_STATIC, -1, "#", TOOL_X, LABEL_Y2, TOOL_W, 9, CENTRED});
        t.items.push_back({WC_STATIC, -1, "Drill", DIA_X, LABEL_Y1, DIA_W, 9, LABEL});
        t.items.push_back({WC_STATIC, -1, "Diameter", DIA_X, LABEL_Y2, DIA_W, 9, LABEL});
    }
    // The order of the items is the Tab order of the dialog, so Tab walks along a row before it
    // goes down to the next.
    for (int r = 0; r < AED_ROWS; ++r) {
        int y = ROW_Y + r * ROW_STEP;
        t.items.push_back(
            {WC_BUTTON, aedControlId(r, AED_COL_BUTTON), "", BUTTON_X, y, BUTTON_W, ROW_H, PUSH});
        t.items.push_back({WC_EDIT, aedControlId(r, AED_COL_TYPE), "", TYPE_X, y, TYPE_W, ROW_H, EDIT});
        t.items.push_back({WC_EDIT, aedControlId(r, AED_COL_X), "", X_X, y, X_W, ROW_H, EDIT});
        t.items.push_back({WC_EDIT, aedControlId(r, AED_COL_Y), "", Y_X, y, Y_W, ROW_H, EDIT});
        // Both tables use the AED_COL_TOOL id, for an edit field here and for a label in the other
        // branch. AED_COL_DIAMETER has a control in the drill table alone.
        if (drill) {
            t.items.push_back({WC_EDIT, aedControlId(r, AED_COL_TOOL), "", TOOL_X, y, TOOL_W, ROW_H, EDIT});
            t.items.push_back({WC_EDIT, aedControlId(r, AED_COL_DIAMETER), "", DIA_X, y, DIA_W, ROW_H, EDIT});
        } else {
            // Hidden at opening: the slot of the extended record the row shows.
            t.items.push_back(
                {WC_STATIC, aedControlId(r, AED_COL_TOOL), "", TOOL_X, y, TOOL_W, ROW_H, LABEL});
        }
    }
    // Starts with the first row and ends with the last, so that the bar stands beside exactly the
    // rows it scrolls.
    t.items.push_back({WC_SCROLLBAR, AED_ID_SCROLL, "", scrollX, ROW_Y, 10, PAGE_H, SBS_VERT});
}

void aedAddPaging(DlgTemplate &t, int x)
{
    // The positions are fixed while the dialog height follows AED_ROWS. Clear All ends at 180 + 14
    // = 194 and the height is 14 * AED_ROWS + 32, so 12 rows (200) hold the column and 11 (186)
    // would cut it off.
    t.items.push_back({WC_BUTTON, AED_ID_UP, "Up", x, 80, 50, 14, PUSH});
    t.items.push_back({WC_BUTTON, AED_ID_DOWN, "Down", x, 96, 50, 14, PUSH});
    t.items.push_back({WC_BUTTON, AED_ID_HOME, "Home", x, 112, 50, 14, PUSH});
    t.items.push_back({WC_BUTTON, AED_ID_END, "End", x, 128, 50, 14, PUSH});
    t.items.push_back({WC_BUTTON, AED_ID_CLEAR_LINE, "Clear Line", x, 164, 50, 14, PUSH});
    t.items.push_back({WC_BUTTON, AED_ID_CLEAR_ALL, "Clear All", x, 180, 50, 14, PUSH});
}

// Built on the first call and kept in a static, so the pointer handed to winRegisterDialog stays
// valid for the whole run and later calls return the same template.
const DlgTemplate *aedEditorTemplate()
{
    static const DlgTemplate tmpl = [] {
        // Works out to scrollX = 280 + 46 + 4 = 330 and buttonsX = 348; the width of 406 leaves a
        // margin of 8 beside the buttons, which are 50 wide.
        constexpr int scrollX = DIA_X + DIA_W + 4, buttonsX = scrollX + 18;
        DlgTemplate t{AED_TEMPLATE,       0, "Edit Aperture", DLG_STYLE, 0, 0, buttonsX + 58,
                      ROW_Y + PAGE_H + 8, {}};
        aedAddRows(t, true, scrollX);
        t.items.push_back({WC_BUTTON, IDOK, "OK", buttonsX, ROW_Y, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
        t.items.push_back({WC_BUTTON, IDCANCEL, "Cancel", buttonsX, ROW_Y + 18, 50, 14, PUSH});
        aedAddPaging(t, buttonsX);
        return t;
    }();
    return &tmpl;
}

const DlgTemplate *aedExtTemplate()
{
    static const DlgTemplate tmpl = [] {
        // Without the drill columns the table ends after the slot text: scrollX is 254 + 22 + 4 =
        // 280, buttonsX 298 and the width 356.
        constexpr int scrollX = TOOL_X + TOOL_W + 4, buttonsX = scrollX + 18;
        DlgTemplate t{AED_EXT_TEMPLATE, 0, "D-code", DLG_STYLE, 0, 0, buttonsX + 58, ROW_Y + PAGE_H + 8, {}};
        aedAddRows(t, false, scrollX);
        t.items.push_back({WC_BUTTON, IDOK, "OK", buttonsX, ROW_Y, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
        aedAddPaging(t, buttonsX);
        return t;
    }();
    return &tmpl;
}

// The message and the three choices start empty, to be filled in through their ids. WS_GROUP on
// the first radio button opens the group and WS_GROUP on OK closes it; without the second one OK
// would count as a member of the radio group.
const DlgTemplate AED_ERROR_DLG = {
    AED_ERROR_TEMPLATE,
    0,
    "Aperture Error",
    DLG_STYLE,
    0,
    0,
    236,
    114,
    {
        {WC_STATIC, AED_ID_ERROR_TEXT, "", 8, 8, 220, 26, LABEL},
        {WC_STATIC, -1, "Select Option below:", 8, 38, 220, 9, LABEL},
        {WC_BUTTON, AED_ID_CHOICE1, "", 14, 50, 214, 11, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, AED_ID_CHOICE2, "", 14, 62, 214, 11, BS_AUTORADIOBUTTON},
        {WC_BUTTON, AED_ID_CHOICE3, "", 14, 74, 214, 11, BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDOK, "OK", 93, 92, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    },
};

// LBS_NOTIFY makes the list report selections and double clicks to the dialog procedure.
const DlgTemplate AED_TYPE_DLG = {
    AED_TYPE_TEMPLATE,
    0,
    "Types",
    DLG_STYLE,
    0,
    0,
    140,
    112,
    {
        {WC_LISTBOX, AED_ID_TYPE_LIST, "", 8, 8, 72, 96, LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 86, 8, 46, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 86, 26, 46, 14, PUSH},
    },
};

}  // namespace

void aedRegisterTemplates(HINSTANCE instance)
{
    // A name that is already registered is skipped, so the function can be called more than once,
    // and a template registered earlier under the same name stays in force.
    for (const DlgTemplate *t : {aedEditorTemplate(), aedExtTemplate(), &AED_ERROR_DLG, &AED_TYPE_DLG})
        if (!winFindDialog(instance, t->name)) winRegisterDialog(instance, t);
}
