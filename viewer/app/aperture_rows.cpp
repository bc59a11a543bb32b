// What the aperture editor and the Extended D-code table share: the completion of typed shape
// names, the row check that normalises a row and reports its faults through the choice box
// IDD_APTERR, the choice box itself, the shape picker IDD_TYPEDLGBOX, and the handling of a
// field's notifications.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/helpers.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "viewer/app/aperture_editor_internal.h"
#include "viewer/app/app_shell.h"

namespace {

// Gives both aperture tables their common behaviour. aedTableDlgProc sorts commands into row
// buttons, fields and table commands and calls the table's AedTableOps; aedFieldEvent completes a
// shape name when its field is left and posts a check of the row left behind. aedCheckRow reads
// that row's texts, asks through the choice box on a fault and writes normalised numbers back.
// gAed.changed decides whether completion runs, and gAed.skipCheck lets one check pass. The choice
// box and the picker each keep their input and answer in a global filled around the modal call.
constexpr int AED_SHAPE_COUNT = 12;  // "Round" to "Custom", then "Poin"
constexpr int AED_EXTENDED_NAME = 14;
// List position of "Poin" in the picker. The shapes before it sit at their own type numbers, but
// Custom is left out of the list, so from here on position and type number differ.
constexpr int AED_PICKER_POIN_POSITION = 10;

// ---- Choice box state ----
struct AedChoiceBox {
    char caption[APP_CAPTION_MAX];
    char message[AED_BOX_TEXT_BYTES];
    char choice[3][AED_BOX_TEXT_BYTES];
    int count;
    // Index of the chosen text, 0 for the first. It starts at 0, so closing the box without OK
    // counts as the first choice.
    int result;
};
AedChoiceBox gAedBox;

// ---- Shape picker state ----
struct AedPicker {
    HWND owner;
    int mode;  // 0 editor, 1 Extended table
    // Type number found in the field on opening, -1 for an empty field. Comparing it with selected
    // tells whether the picker has to write anything.
    int initial;
    int selected;
};
AedPicker gAedPicker;

// Index of the exact name among the twelve shape names, -1 when none.
int aedShapeIndex(const std::string &text)
{
    for (int t = 0; t < AED_SHAPE_COUNT; ++t)
        if (text == gAptTypeNames[t]) return t;
    return -1;
}

// Index of the exact name among every entry of gAptTypeNames, -1 when none.
int aedTypeNameIndex(const std::string &text)
{
    if (text.empty()) return -1;
    for (int t = 0; t < APT_TYPE_NAME_COUNT; ++t)
        if (text == gAptTypeNames[t]) return t;
    return -1;
}

// Asks about a row fault; the texts take the label (and the letter or the shape name).
int aedAskRowFault(HWND dialog, const char *message, const char *label, const char *second)
{
    char edit[AED_BOX_TEXT_BYTES], clear[AED_BOX_TEXT_BYTES], middle[AED_BOX_TEXT_BYTES];
    std::snprintf(edit, sizeof edit, "Edit %s", label);
    std::snprintf(clear, sizeof clear, "Clear %s", label);
    if (!second) return aedAskAptError(dialog, message, edit, clear, nullptr);
    std::snprintf(middle, sizeof middle, second, label);
    return aedAskAptError(dialog, message, edit, middle, clear);
}

void aedCompleteAny(HWND dialog, int row, int column, bool extended)
{
    // Without a change since the field got the focus nothing is completed, so merely passing
    // through a row leaves its texts as they are.
    if (!gAed.changed) return;
    if (row < 0 || row >= AED_ROWS || column < 0 || column >= AED_ROW_STEP) return;
    std::string text = aedFieldText(dialog, row, column, AED_TYPE_CHARS);
    if (text.empty()) {
        if (column != AED_COL_TYPE) return;
        // Emptying the type field is how a user removes a row by typing. The Extended table clears
        // the whole row, the editor goes through aedClearTypeRow.
        if (extended) aedClearRow(dialog, row, 1);
        else aedClearTypeRow(dialog, row);
        return;
    }
    if (column != AED_COL_TYPE) return;
    // Only the editor accepts "DCPointer", and only when spelled out exactly. It lies beyond the
    // twelve names aedMatchTypeName searches, which would turn it into another shape.
    const char *name =
        !extended && text == "DCPointer" ? gAptTypeNames[AED_EXTENDED_NAME] : aedMatchTypeName(text.c_str());
    // A newly named shape gets the default sizes only where X or Y is empty; sizes already typed
    // stay.
    if (aedFieldText(dialog, row, AED_COL_X, AED_X_CHARS).empty())
        aedSetField(dialog, row, AED_COL_X, gAed.defaultX);
    if (aedFieldText(dialog, row, AED_COL_Y, AED_Y_CHARS).empty())
        aedSetField(dialog, row, AED_COL_Y, gAed.defaultY);
    aedSetField(dialog, row, AED_COL_TYPE, name);
}

// ---- The choice box ----
INT_PTR aedErrorDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        if (gAedBox.caption[0]) SetWindowTextA(dialog, gAedBox.caption);
        SetDlgItemTextA(dialog, AED_ID_ERROR_TEXT, gAedBox.message);
        SetDlgItemTextA(dialog, AED_ID_CHOICE1, gAedBox.choice[0]);
        SetDlgItemTextA(dialog, AED_ID_CHOICE2, gAedBox.choice[1]);
        // With two choices the third button is hidden, and the loop under IDOK stops at count, so
        // a hidden button cannot become the answer.
        if (gAedBox.count == 2) ShowWindow(GetDlgItem(dialog, AED_ID_CHOICE3), SW_HIDE);
        else SetDlgItemTextA(dialog, AED_ID_CHOICE3, gAedBox.choice[2]);
        CheckRadioButton(dialog, AED_ID_CHOICE1, AED_ID_CHOICE3, AED_ID_CHOICE1);
        gAedBox.result = 0;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            for (int k = 0; k < gAedBox.count; ++k)
                if (IsDlgButtonChecked(dialog, AED_ID_CHOICE1 + k) == BST_CHECKED) gAedBox.result = k;
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            // Esc keeps the result, which is the first choice.
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// ---- The shape picker ----
void aedPickerFill(HWND dialog)
{
    HWND list = GetDlgItem(dialog, AED_ID_TYPE_LIST);
    int position = 0;
    // A Custom row offers only keeping or clearing, so here list positions are 0 and 1 and not
    // type numbers.
    if (gAedPicker.initial == APT_CUSTOM) {
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)gAptTypeNames[APT_CUSTOM]);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "<Clear>");
    } else {
        for (int t = APT_ROUND; t <= APT_OBLONG; ++t)
            SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)gAptTypeNames[t]);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)gAptTypeNames[APT_POIN]);
        position = gAedPicker.selected == APT_POIN ? AED_PICKER_POIN_POSITION : gAedPicker.selected;
    }
    SendMessageA(list, LB_SETCURSEL, (WPARAM)position, 0);
}

void aedPickerOk(HWND dialog)
{
    HWND owner = gAedPicker.owner;
    int row = gAed.pickerRow;
    if (gAedPicker.initial == APT_CUSTOM) {
        // By the entry chosen: a Custom row is kept unless "<Clear>" is the one selected.
        if (SendDlgItemMessageA(dialog, AED_ID_TYPE_LIST, LB_GETCURSEL, 0, 0) != 0)
            aedSetField(owner, row, AED_COL_TYPE, "");
    } else if (gAedPicker.selected != gAedPicker.initial) {
        // Completion returns at once unless this is set, and it is what fills in default sizes.
        // For an empty row initial is -1 and selected 0, so OK without touching the list enters
        // the first shape.
        gAed.changed = 1;
        aedSetField(owner, row, AED_COL_TYPE, gAptTypeNames[gAedPicker.selected]);
    }
    if (gAedPicker.mode == 0) aedCompleteType(owner, row, AED_COL_TYPE);
    else aedCompleteExtType(owner, row, AED_COL_TYPE);
    EndDialog(dialog, IDOK);
}

INT_PTR aedTypeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        std::string text = aedFieldText(gAedPicker.owner, gAed.pickerRow, AED_COL_TYPE, AED_TYPE_CHARS);
        int index = aedShapeIndex(text);
        // A text outside the twelve names counts as type 0, both initial and selected, so OK
        // without a new selection does not overwrite it.
        gAedPicker.initial = text.empty() ? -1 : (index < 0 ? 0 : index);
        gAedPicker.selected = gAedPicker.initial < 0 ? 0 : gAedPicker.initial;
        aedPickerFill(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case AED_ID_TYPE_LIST:
            if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) {
                int position = (int)SendDlgItemMessageA(dialog, AED_ID_TYPE_LIST, LB_GETCURSEL, 0, 0);
                if (position < 0) return TRUE;
                // For a Custom row this stores a bare list position, which is not a type number;
                // aedPickerOk asks the list again in that case and does not use it as one.
                if (gAedPicker.initial == APT_CUSTOM) gAedPicker.selected = position;
                else gAedPicker.selected = position == AED_PICKER_POIN_POSITION ? APT_POIN : position;
                if (HIWORD(wParam) == LBN_DBLCLK) aedPickerOk(dialog);
            }
            return TRUE;
        case IDOK:
            aedPickerOk(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

}  // namespace

// ---- Helpers -------------------------------------------------------------------------------

std::string aedFieldText(HWND dialog, int row, int column, int chars)
{
    char text[AED_TEXT_BYTES] = "";
    // Room for the terminating null is added and the result capped at the buffer: 15 characters
    // read with size 16, 259 with the full 260.
    int size = chars + 1 < (int)sizeof text ? chars + 1 : (int)sizeof text;
    GetDlgItemTextA(dialog, aedControlId(row, column), text, size);
    return text;
}

void aedSetField(HWND dialog, int row, int column, const char *text)
{
    SetDlgItemTextA(dialog, aedControlId(row, column), text);
}

void aedStoreRow(HWND dialog, int row, int slot, const std::string &type)
{
    std::string x = aedFieldText(dialog, row, AED_COL_X, AED_X_CHARS);
    std::string y = aedFieldText(dialog, row, AED_COL_Y, AED_Y_CHARS);
    const char *rest = nullptr;
    size_t comma = y.find(',');
    if (comma != std::string::npos) {
        y[comma] = '\0';
        // Points into y, so y must stay alive and unchanged until aptSetRecord returns.
        // "0.05,0.02,45" passes 0.05 as Y and "0.02,45" as the rest; without a comma rest stays
        // null.
        rest = y.c_str() + comma + 1;
    }
    aptSetRecord(dialog, slot, type.c_str(), std::atof(x.c_str()), std::atof(y.c_str()), rest);
}

void aedFocusField(HWND dialog, int row, int column)
{
    HWND field = GetDlgItem(dialog, aedControlId(row, column));
    // Going through the dialog manager, unlike a bare SetFocus, also keeps the default button in
    // step with the focus.
    if (field) SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)field.id, TRUE);
}

bool aedRound32(double value, int32_t *out)
{
    if (!std::isfinite(value)) {
        *out = 0;
        return false;
    }
    // 2.5 gives 3 and -2.5 gives -3. The range is tested on the double because converting an
    // out-of-range value to int32_t is undefined. NaN and infinity were already answered with 0
    // above.
    double r = value >= 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
    if (r > 2147483647.0 || r < -2147483648.0) {
        *out = r > 0 ? INT32_MAX : INT32_MIN;
        return false;
    }
    *out = (int32_t)r;
    return true;
}

// The first two values are in the table's scaled integers and are converted back to units; the
// third is a plain real that gAptScale does not touch.
std::string aedThermalText(int32_t y, int32_t second, double third)
{
    char ys[64], ss[64], ts[64];
    numFormatScaledTo(y, gAptScale, ys);
    numFormatScaledTo(second, gAptScale, ss);
    numFormatReal(third, 0.00001, ts, 16);
    return std::string(ys) + "," + ss + "," + ts;
}

HINSTANCE aedInstance()
{
    aedRegisterTemplates(gAppInstance);
    return gAppInstance;
}

void aedFieldEvent(HWND dialog, AedRowState &rows, int id, int row, int column, UINT code, bool extended)
{
    rows.curRow = row;
    rows.curCol = column;
    auto complete = [&] {
        if (extended) aedCompleteExtType(dialog, row, column);
        else aedCompleteType(dialog, row, column);
    };
    switch (code) {
    case EN_CHANGE:
        gAed.changed = 1;
        break;
    case EN_SETFOCUS:
        rows.focusRow = row;
        if (row != rows.prevRow) {
            // prevRow is updated first, so the check is asked for once per change of row. It is
            // posted, not sent, because it may open a modal box and move the focus, which must
            // wait until the current focus change has finished.
            int left = rows.prevRow;
            rows.prevRow = row;
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(AED_CMD_CHECK_ROW, left), 0);
        }
        break;
    case EN_KILLFOCUS:
        // Completion reads the changed flag, so the flag is reset only afterwards.
        complete();
        gAed.changed = 0;
        break;
    case EN_UPDATE: {
        char text[AED_TEXT_BYTES] = "";
        GetDlgItemTextA(dialog, id, text, sizeof text);
        // A typed space completes at once: "ro " becomes the matching shape name. EN_UPDATE
        // arrives before EN_CHANGE, so the flag has to be set here for completion to run.
        if (std::strchr(text, ' ')) {
            gAed.changed = 1;
            complete();
            gAed.changed = 0;
        }
        break;
    }
    default:
        break;
    }
}

INT_PTR aedTableDlgProc(const AedTableOps &ops, HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        ops.init(dialog, lParam);
        return TRUE;
    case WM_VSCROLL:
        ops.scroll(dialog, DWORD(wParam));
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        UINT code = HIWORD(wParam);
        // Buttons and fields are recognised before the fixed command ids. Row controls use ids 501
        // to 596 (row 15, column 5), below the other ids handled here.
        int row = aedFindDcodeButton(dialog, id);
        if (row >= 0) {
            if (code == BN_CLICKED) ops.button(dialog, row);
            return TRUE;
        }
        int column = 0;
        if (aedFindField(dialog, id, &row, &column)) {
            aedFieldEvent(dialog, *ops.rows, id, row, column, code, ops.extended);
            return TRUE;
        }
        switch (id) {
        case IDOK:
            ops.ok(dialog);
            return TRUE;
        case IDCANCEL:
            ops.cancel(dialog);
            return TRUE;
        case AED_CMD_CHECK_ROW:
            // The high word carries the row here, not a notification code; numbers beyond the page
            // are ignored.
            if ((int)code < AED_ROWS) ops.checkRow(dialog, (int)code);
            return TRUE;
        case AED_ID_UP:
        case AED_ID_DOWN:
        case AED_ID_HOME:
        case AED_ID_END: {
            // The buttons page as the scroll bar does.
            static const DWORD REQUESTS[] = {SB_PAGEUP, SB_PAGEDOWN, SB_TOP, SB_BOTTOM};
            gAed.changed = 0;
            // The table is indexed by id, so the four button ids must stay consecutive and in this
            // order: 5035 minus 5033 gives 2, SB_TOP.
            ops.scroll(dialog, REQUESTS[id - AED_ID_UP]);
            return TRUE;
        }
        case AED_ID_CLEAR_LINE:
            ops.clearLine(dialog);
            return TRUE;
        case AED_ID_CLEAR_ALL:
            ops.clearAll(dialog);
            return TRUE;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

// ---- Completion ----------------------------------------------------------------------------

const char *aedMatchTypeName(const char *typed)
{
    while (*typed && std::isspace((unsigned char)*typed)) ++typed;
    // Scores each name by how many leading letters agree, ignoring case, and keeps the longest. A
    // tie stays with the earlier name, and later mismatches do not matter: one agreeing first
    // letter is enough. With no agreement at all the default type is returned.
    int best = 0, bestScore = 0;
    for (int t = 0; t < AED_SHAPE_COUNT; ++t) {
        const char *name = gAptTypeNames[t];
        int score = 0;
        while (name[score] && typed[score] &&
               std::toupper((unsigned char)name[score]) == std::toupper((unsigned char)typed[score]))
            ++score;
        if (score > bestScore) {
            bestScore = score;
            best = t;
        }
    }
    return bestScore > 0 ? gAptTypeNames[best] : gAed.defaultType;
}

void aedCompleteType(HWND dialog, int row, int column) { aedCompleteAny(dialog, row, column, false); }

void aedCompleteExtType(HWND dialog, int row, int column) { aedCompleteAny(dialog, row, column, true); }

// ---- Row check -----------------------------------------------------------------------------

int aedCheckRow(HWND dialog, int row, const char *label, int *error, int dcode)
{
    *error = 0;
    // Set when the user chose to edit a fault. Moving the focus back to that row may post another
    // check, which this swallows; the flag serves once and is then cleared.
    if (gAed.skipCheck) {
        gAed.skipCheck = 0;
        return 1;
    }
    std::string type = aedFieldText(dialog, row, AED_COL_TYPE, AED_TYPE_CHARS);
    if (type.empty()) return 0;
    std::string xText = aedFieldText(dialog, row, AED_COL_X, AED_X_CHARS);
    std::string yText = aedFieldText(dialog, row, AED_COL_Y, AED_Y_CHARS);
    int t = aedTypeNameIndex(type);
    // Unknown names, Custom and the extended type have no X and Y rules here; the row is kept with
    // its texts untouched.
    if (t < 0 || t == APT_CUSTOM || t == AED_EXTENDED_NAME) return 1;

    const double scale = (double)gAptScale;
    double scaledX = xText.empty() ? 0.0 : std::atof(xText.c_str()) * scale;
    int32_t X = 0, Y = 0, second = 0;
    double third = 0;
    bool xFits = aedRound32(scaledX, &X), yFits = true;
    if (t == APT_THERMAL) {
        // A Thermal's Y and second field are taken from X alone: X 0.1 gives 0.065 and 0.025.
        aedRound32(scaledX * 0.65, &Y);
        aedRound32(scaledX * 0.25, &second);
    } else if (!yText.empty()) {
        yFits = aedRound32(std::atof(yText.c_str()) * scale, &Y);
        size_t comma = yText.find(',');
        if (comma != std::string::npos) {
            aedRound32(std::atof(yText.c_str() + comma + 1) * scale, &second);
            size_t comma2 = yText.find(',', comma + 1);
            if (comma2 != std::string::npos) third = std::atof(yText.c_str() + comma2 + 1);
        }
    }

    char message[AED_BOX_TEXT_BYTES];
    if (X < 0 || Y < 0 || !xFits || !yFits) {
        *error = 1;
        // Sign is judged before size, and X before Y. A hugely negative X is clamped to INT32_MIN
        // and so is reported as below zero, not as too large.
        bool negative = X < 0 || Y < 0;
        char letter = negative ? (X < 0 ? 'X' : 'Y') : (!xFits ? 'X' : 'Y');
        std::snprintf(message, sizeof message,
                      negative ? "%s Code %c cannot be less than zero." : "%s Code %c is too large.", label,
                      letter);
        if (aedAskRowFault(dialog, message, label, nullptr) == 0) {
            // The typed text stays for the user to correct, and the return of 1 tells the caller
            // the row still exists. The other answer clears the row and returns 0.
            gAed.skipCheck = 1;
            aedFocusField(dialog, row, letter == 'X' ? AED_COL_X : AED_COL_Y);
            return 1;
        }
        aedClearRow(dialog, row, 1);
        return 0;
    }
    const char *name = gAptTypeNames[t];
    if ((t == APT_DONUT || t == APT_THERMAL) && X < Y) {
        *error = 1;
        std::snprintf(message, sizeof message, "%s Code X cannot be smaller than Y in %s.", label, name);
        switch (aedAskRowFault(dialog, message, label, "Switch %s X and Y values")) {
        case 0:
            gAed.skipCheck = 1;
            aedFocusField(dialog, row, AED_COL_X);
            return 1;
        case 1:
            // Swaps only the numbers; the fields follow when they are rewritten at the end. A
            // Donut of X 0.05 and Y 0.08 becomes 0.08 and 0.05.
            std::swap(X, Y);
            break;
        default:
            aedClearRow(dialog, row, 1);
            return 0;
        }
    }
    if (t == APT_THERMAL && second >= X) {
        *error = 1;
        std::snprintf(message, sizeof message, "%s Code Y's 2nd field in %s is greater than X.", label, name);
        switch (aedAskRowFault(dialog, message, label, "Set %s Y's 2nd field to default.")) {
        case 0:
            gAed.skipCheck = 1;
            aedFocusField(dialog, row, AED_COL_X);
            return 1;
        case 1:
            aedRound32(X * 0.25, &second);
            break;
        default:
            aedClearRow(dialog, row, 1);
            return 0;
        }
    }
    // The drill check runs only on a row without faults so far, so the user is not asked twice. It
    // gets X in scaled units and may itself set the fault and the skip flag.
    if (*error == 0 && dcode != 0 && gAedHooks.checkRow)
        gAedHooks.checkRow(dialog, row, dcode, X, error, &gAed.skipCheck);
    char xs[64];
    // Writing the rounded value back shows what will be stored; an empty X field turns into zero.
    aedSetField(dialog, row, AED_COL_X, numFormatScaledTo(X, gAptScale, xs));
    if (t == APT_THERMAL) {
        aedSetField(dialog, row, AED_COL_Y, aedThermalText(Y, second, third).c_str());
    } else {
        char ys[64];
        aedSetField(dialog, row, AED_COL_Y, numFormatScaledTo(Y, gAptScale, ys));
    }
    return 1;
}

int aedCheckEditedRow(HWND dialog, int row, int top, int *error)
{
    char label[32];
    // D-codes start at 10, so row 2 of the page with top 16 is D28.
    int dcode = top + row + 10;
    std::snprintf(label, sizeof label, "DCode D%d", dcode);
    int kept = aedCheckRow(dialog, row, label, error, dcode);
    // Also reached for a row with an empty type, since aedCheckRow returns 0 there; the hook's
    // columns are then emptied with it.
    if (!kept && gAedHooks.clearRow) gAedHooks.clearRow(dialog, row);
    return kept;
}

// ---- Choice box and picker -----------------------------------------------------------------

int aedAskAptErrorImpl(HWND owner, const char *message, const char *choice1, const char *choice2,
                       const char *choice3)
{
    // The texts are copied, cut to the buffers' size, because the dialog procedure reads them from
    // gAedBox. Null texts become empty, and a null choice3 makes it a two-choice box.
    appCopy(gAedBox.caption, sizeof gAedBox.caption, gAedErrorCaption);
    appCopy(gAedBox.message, sizeof gAedBox.message, message ? message : "");
    appCopy(gAedBox.choice[0], sizeof gAedBox.choice[0], choice1 ? choice1 : "");
    appCopy(gAedBox.choice[1], sizeof gAedBox.choice[1], choice2 ? choice2 : "");
    appCopy(gAedBox.choice[2], sizeof gAedBox.choice[2], choice3 ? choice3 : "");
    gAedBox.count = choice3 ? 3 : 2;
    gAedBox.result = 0;
    DialogBoxParamA(aedInstance(), AED_ERROR_TEMPLATE, owner, aedErrorDlgProc, 0);
    // The caption serves one box only; whoever wants one sets it again before the next call.
    gAedErrorCaption[0] = '\0';
    return gAedBox.result;
}

// gAed.pickerRow must be set beforehand, and owner must be the table whose row fields are to be
// read and written. Mode picks which table's completion runs on OK.
INT_PTR aedShowTypeDlgBox(HWND owner, int mode)
{
    gAedPicker.owner = owner;
    gAedPicker.mode = mode;
    return DialogBoxParamA(aedInstance(), AED_TYPE_TEMPLATE, owner, aedTypeDlgProc, (LPARAM)mode);
}

INT_PTR aedShowTypePicker(HWND owner) { return aedShowTypeDlgBox(owner, 0); }
