// The Extended D-code table IDD_EXTAPTDLGBOX: the per-layer apertures a DCPointer aperture
// names by id ("layer,id;" pairs in its string), sixteen a page, edited in place in their
// extended records. OK checks them; Esc leaves the page shown unstored.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/launcher.h"
#include "platform/sys/memory.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "viewer/app/aperture_editor_internal.h"

// Runs the modal table over one DCPointer aperture's layer list. aedShowExtAptDlgBox notes the
// slot in gAedExt, aedExtInit finds the list and counts its entries, and aedShowExtRows fills the
// rows from the entry at gAedExt.top on, leaving each record's slot number in a hidden field. That
// number is the way back: aedSaveExtRows writes a row to the slot it names without reading the
// list. Turning a page checks the focused row, saves, then shows the new page, so Esc here does
// not undo pages already left.
AedExtState gAedExt;

namespace {

constexpr int AED_EXT_LABEL_CHARS = 63;

// The text of the DCPointer list, empty when the record has none.
std::string aedExtListText()
{
    if (!gAedExt.list) return "";
    GlobalLockGuard lock(gAedExt.list);
    const char *text = static_cast<const char *>(lock.get());
    return text ? text : "";
}

// Steps over one "layer,id;" entry starting at p: the layer and id read, p after its ';'.
// False when the entry has no ',' (nothing read) or no ';' after it (p is then null).
bool aedExtEntry(const char *&p, int *layer, int *id)
{
    const char *comma = std::strchr(p, ',');
    if (!comma) return false;
    if (layer) *layer = std::atoi(p);
    if (id) *id = std::atoi(comma + 1);
    // With "3,70;4,71;" the first call reads layer 3 and id 70 and leaves p at "4,71;". A last
    // entry without ';' is still read; the null p then ends the callers' loops.
    const char *semi = std::strchr(comma + 1, ';');
    p = semi ? semi + 1 : nullptr;
    return true;
}

// The extended record with the id, -1 when none.
int aedExtSlotOf(int id)
{
    // In the extended range the tool field is compared as the id the list uses. The first match
    // wins when two records share an id.
    for (int slot = APT_EXT_FIRST; slot < gExtApertureEnd && slot < APT_TABLE_SIZE; ++slot) {
        ApertureRecord record;
        if (aptGetRecord(slot, &record) && record.tool == id) return slot;
    }
    return -1;
}

void aedExtLabel(HWND dialog, int row, char *label, size_t size)
{
    std::snprintf(label, size, "Layer %s",
                  aedFieldText(dialog, row, AED_COL_BUTTON, AED_EXT_LABEL_CHARS).c_str());
}

// Returns the fault flag, not whether the row was kept, so a fault the user has just settled still
// counts as one. D-code 0 keeps aedCheckRow from calling the drill hook, which belongs to the
// editor's page.
int aedExtCheck(HWND dialog, int row)
{
    char label[96];
    aedExtLabel(dialog, row, label, sizeof label);
    int error = 0;
    aedCheckRow(dialog, row, label, &error, 0);
    return error;
}

void aedExtShowPage(HWND dialog)
{
    std::string list = aedExtListText();
    aedShowExtRows(dialog, list.c_str(), gAedExt.top);
}

void aedExtGoTo(HWND dialog, int newTop)
{
    if (newTop < 0) newTop = 0;
    if (newTop == gAedExt.top) return;
    // A skip left over from an earlier "Edit" answer would let a faulty row through, so it is
    // dropped before the check. Any fault, even one settled in the box, keeps the page where it
    // is; the user scrolls again.
    gAed.skipCheck = 0;
    if (aedExtCheck(dialog, gAedExt.rows.focusRow)) return;
    SetScrollPos(GetDlgItem(dialog, AED_ID_SCROLL), SB_CTL, newTop, TRUE);
    // Must come before the new page is shown: the controls and their hidden slot numbers still
    // describe the old page, and aedExtShowPage overwrites both.
    aedSaveExtRows(dialog);
    gAedExt.top = newTop;
    aedExtShowPage(dialog);
}

void aedExtScroll(HWND dialog, DWORD request)
{
    if (gAedExt.entries <= AED_ROWS) return;
    int top = gAedExt.top;
    uiScrollPosition(request, GetDlgItem(dialog, AED_ID_SCROLL), &top, &gAedExt.thumb, AED_ROWS,
                     gAedExt.entries - 1);
    aedExtGoTo(dialog, top);
}

void aedExtInit(HWND dialog, LPARAM)
{
    char caption[32];
    std::snprintf(caption, sizeof caption, "D-code %d", gAedExt.slot + 10);
    SetWindowTextA(dialog, caption);
    SetDlgItemTextA(dialog, AED_ID_UNITS, gAptUnitsInch ? "(INCH)" : "(MM)");
    gAedExt.list = HGLOBAL();
    ApertureRecord record;
    // The list handle is borrowed from gAptStrings and is not freed here. An index outside the
    // string table leaves it empty, and the table then opens with no entries.
    if (aptGetRecord(gAedExt.slot, &record) && record.stringIndex >= 0 &&
        record.stringIndex < gAptStrings.count)
        gAedExt.list = gAptStrings.entry[record.stringIndex];
    gAedExt.entries = aedCountExtEntries(aedExtListText().c_str());
    HWND scroll = GetDlgItem(dialog, AED_ID_SCROLL);
    if (gAedExt.entries <= AED_ROWS) {
        EnableWindow(scroll, FALSE);
        for (int id = AED_ID_UP; id <= AED_ID_END; ++id) EnableWindow(GetDlgItem(dialog, id), FALSE);
    } else {
        // The range ends where the last page is full: 20 entries give positions 0 to 4, and
        // position 4 shows entries 4 to 19.
        SetScrollRange(scroll, SB_CTL, 0, gAedExt.entries - AED_ROWS, FALSE);
        SetScrollPos(scroll, SB_CTL, 0, TRUE);
    }
    for (int r = 0; r < AED_ROWS; ++r) {
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_TYPE), EM_LIMITTEXT, AED_EXT_TYPE_CHARS, 0);
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_X), EM_LIMITTEXT, AED_X_CHARS, 0);
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_Y), EM_LIMITTEXT, AED_Y_CHARS, 0);
        ShowWindow(GetDlgItem(dialog, aedControlId(r, AED_COL_TOOL)), SW_HIDE);
    }
    gAedExt.top = 0;
    gAedExt.rows = AedRowState{};
    aedExtShowPage(dialog);
}

void aedExtButton(HWND dialog, int row)
{
    gAedExt.rows.curRow = gAedExt.rows.focusRow = row;
    gAed.pickerRow = row;
    HWND button = GetDlgItem(dialog, aedControlId(row, AED_COL_BUTTON));
    // Clicking a button in another row leaves the previous one, so that row is checked first, and
    // a fault there keeps the picker closed. prevRow moves on before the check so that the same
    // departure is not checked twice.
    if (GetFocus() == button && row != gAedExt.rows.prevRow) {
        int left = gAedExt.rows.prevRow;
        gAedExt.rows.prevRow = row;
        if (aedExtCheck(dialog, left)) return;
    }
    aedShowTypeDlgBox(dialog, 1);
}

void aedExtOk(HWND dialog)
{
    // The focused type field may not have lost the focus yet, so its typed name is completed here
    // before the page is stored.
    aedCompleteExtType(dialog, gAedExt.rows.focusRow, AED_COL_TYPE);
    aedSaveExtRows(dialog);
    int position = 0;
    if (aptCheckExtendedList(dialog, &position, gAedExt.list) == 0) {
        EndDialog(dialog, IDOK);
        return;
    }
    // Brings the faulty entry onto a full page: position 18 of 20 entries gives top 4 and row 14.
    // With fewer than sixteen entries the difference is negative and top becomes 0. The page was
    // saved above, so showing another one loses nothing.
    int top = position;
    if (top > gAedExt.entries - AED_ROWS) top = gAedExt.entries - AED_ROWS;
    if (top < 0) top = 0;
    if (top != gAedExt.top) {
        gAedExt.top = top;
        SetScrollPos(GetDlgItem(dialog, AED_ID_SCROLL), SB_CTL, top, TRUE);
        aedExtShowPage(dialog);
    }
    gAed.skipCheck = 0;
    int row = position - top;
    if (row >= 0 && row < AED_ROWS) aedExtCheck(dialog, row);
}

void aedExtCheckCommand(HWND dialog, int row) { aedExtCheck(dialog, row); }

// Esc: the page shown is not stored.
void aedExtCancel(HWND dialog) { EndDialog(dialog, IDCANCEL); }

void aedExtClearLine(HWND dialog) { aedClearRow(dialog, gAedExt.rows.curRow, 1); }

const AedTableOps AED_EXT_OPS = {
    &gAedExt.rows, true,         aedExtInit,         aedExtScroll,    aedExtButton,
    aedExtOk,      aedExtCancel, aedExtCheckCommand, aedExtClearLine, aedClearExtRows,
};

INT_PTR aedExtDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return aedTableDlgProc(AED_EXT_OPS, dialog, msg, wParam, lParam);
}

}  // namespace

// An entry must start with a digit, so the end of the text or any other character stops the count;
// "1,70;2,71" gives 2.
int aedCountExtEntries(const char *list)
{
    int count = 0;
    const char *p = list;
    while (p && std::isdigit((unsigned char)*p)) {
        ++count;
        if (!aedExtEntry(p, nullptr, nullptr)) break;
    }
    return count;
}

// The slot goes through gAedExt because aedExtInit reads it there and ignores its LPARAM.
INT_PTR aedShowExtAptDlgBox(HWND owner, int slot)
{
    gAedExt.slot = slot;
    return DialogBoxParamA(aedInstance(), AED_EXT_TEMPLATE, owner, aedExtDlgProc, (LPARAM)slot);
}

void aedShowExtRows(HWND dialog, const char *list, int top)
{
    const char *p = list;
    // Entries have varying lengths, so the page start is found by stepping over top entries from
    // the beginning of the list.
    for (int skipped = 0; p && skipped < top && std::isdigit((unsigned char)*p); ++skipped)
        if (!aedExtEntry(p, nullptr, nullptr)) p = nullptr;
    int row = 0;
    while (p && row < AED_ROWS && std::isdigit((unsigned char)*p)) {
        int layer = 0, id = 0;
        if (!aedExtEntry(p, &layer, &id)) break;
        int slot = aedExtSlotOf(id);
        if (slot < 0) continue;  // an id without a record gets no row
        GlobalLockGuard lock(gApertureTable[slot]);
        aedFillRow(dialog, row, layer, 1, static_cast<const ApertureRecord *>(lock.get()));
        // Remembers which record filled the row, as aedSaveExtRows and its range check rely on it.
        char text[16];
        std::snprintf(text, sizeof text, "%d", slot);
        aedSetField(dialog, row, AED_COL_TOOL, text);
        ++row;
    }
    for (; row < AED_ROWS; ++row) {
        aedClearRow(dialog, row, 0);
        HWND button = GetDlgItem(dialog, aedControlId(row, AED_COL_BUTTON));
        SetWindowTextA(button, "");
        EnableWindow(button, FALSE);
        aedSetField(dialog, row, AED_COL_TOOL, "");
    }
}

void aedSaveExtRows(HWND dialog)
{
    for (int r = 0; r < AED_ROWS; ++r) {
        // Rows are filled from the top without gaps and unused ones get an empty button, so the
        // first empty button text marks the end of the page.
        if (aedFieldText(dialog, r, AED_COL_BUTTON, AED_EXT_LABEL_CHARS).empty()) break;
        std::string hidden = aedFieldText(dialog, r, AED_COL_TOOL, AED_EXT_LABEL_CHARS);
        int slot = hidden.empty() ? -1 : std::atoi(hidden.c_str());
        // Only an extended record the page was filled from is written.
        if (slot < APT_EXT_FIRST || slot >= gExtApertureEnd) continue;
        std::string type = aedFieldText(dialog, r, AED_COL_TYPE, AED_EXT_TYPE_CHARS);
        // An emptied type field means the aperture was removed; the record is cleared, while its
        // entry stays in the list.
        if (type.empty()) {
            aptClearRecord(slot);
            continue;
        }
        aedStoreRow(dialog, r, slot, type);
    }
}

void aedClearExtRows(HWND dialog)
{
    for (int r = 0; r < AED_ROWS; ++r) aedClearRow(dialog, r, 1);
}
