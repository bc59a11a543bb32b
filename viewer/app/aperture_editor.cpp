// The aperture editor IDD_APTDLGBOX: the aperture table sixteen D-codes a page, edited in place
// (every page is written back when the user pages away and at OK). It keeps a copy of every
// record as it opened, so that Cancel gives the table back as it was; OK checks the table,
// asks, and writes the aperture file. The drill columns come in through gAedHooks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/app_services.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/window_helpers.h"
#include "platform/sys/memory.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "viewer/app/aperture_editor_internal.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"

AedEditorState gAed;
AedHooks gAedHooks;
HGLOBAL (*gAedBackupAlloc)(size_t bytes) = aptAllocRecord;

namespace {

constexpr int AED_SCROLL_LAST = 9989;  // highest slot the scroll arithmetic sees

// The record of a slot, locked while the guard lives (null when the slot has none).
struct AedRecord {
    GlobalLockGuard lock;
    explicit AedRecord(int slot) : lock(gApertureTable[slot]) {}
    const ApertureRecord *get() const { return static_cast<const ApertureRecord *>(lock.get()); }
};

// A Custom or Extended row shows no sizes: its record holds the custom entry or the list in
// their place, which a store of the row's empty sizes would overwrite. Such a row that still
// names its record's own type keeps the record as it is.
bool aedKeepsOwnRecord(int slot, const std::string &type)
{
    ApertureRecord record;
    if (!aptGetRecord(slot, &record) || !record.inUse) return false;
    if (record.type == APT_CUSTOM) return type == gAptTypeNames[APT_CUSTOM];
    if (record.type == APT_DCPOINTER) return type == gAptTypeNames[APT_TYPE_NAME_COUNT - 1];
    return false;
}

void aedSetUnitsLabel(HWND dialog)
{
    SetDlgItemTextA(dialog, AED_ID_UNITS, gAptUnitsInch ? "(INCH)" : "(MM)");
}

void aedLimitFields(HWND dialog)
{
    for (int r = 0; r < AED_ROWS; ++r) {
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_TYPE), EM_LIMITTEXT, AED_TYPE_CHARS, 0);
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_X), EM_LIMITTEXT, AED_X_CHARS, 0);
        SendDlgItemMessageA(dialog, aedControlId(r, AED_COL_Y), EM_LIMITTEXT, AED_Y_CHARS, 0);
    }
}

// Gives every backup copy back and forgets them.
void aedReleaseBackups()
{
    for (int slot = 0; slot < gAed.backupCount; ++slot) {
        aptReleaseRecord(gAed.backup[slot]);
        gAed.backup[slot] = HGLOBAL();
    }
    gAed.holdsBackups = false;
}

// Takes a copy of every record; false (the copies made freed) when one cannot be had.
bool aedTakeBackups()
{
    gAed.backupCount = gExtApertureEnd > APT_TABLE_SIZE ? APT_TABLE_SIZE : gExtApertureEnd;
    for (int slot = 0; slot < APT_TABLE_SIZE; ++slot) gAed.backup[slot] = HGLOBAL();
    for (int slot = 0; slot < gAed.backupCount; ++slot) {
        HGLOBAL record = gApertureTable[slot];
        if (!record) continue;
        SIZE_T size = GlobalSize(record);
        HGLOBAL copy = gAedBackupAlloc(size);
        GlobalLockGuard from(record), to(copy);
        if (!copy || !from.get() || !to.get()) {
            to = GlobalLockGuard();
            if (copy) GlobalFree(copy);
            aptFreeHandleArray(gAed.backup, slot);
            return false;
        }
        std::memcpy(to.get(), from.get(), size);
        gAed.backup[slot] = copy;
    }
    gAed.holdsBackups = true;
    return true;
}

// Puts the copies in place of the current records.
void aedRestoreBackups()
{
    for (int slot = 0; slot < gAed.backupCount; ++slot) {
        aptReleaseRecord(gApertureTable[slot]);
        gApertureTable[slot] = gAed.backup[slot];
        gAed.backup[slot] = HGLOBAL();
    }
    gAed.holdsBackups = false;
}

void aedRestoreHelp()
{
    if (!gAed.helpSaved) return;
    gHelpContext = gAed.savedHelp;
    gAed.helpSaved = false;
}

void aedEnd(HWND dialog, INT_PTR result)
{
    aedRestoreHelp();
    EndDialog(dialog, result);
}

void aedInit(HWND dialog, LPARAM settingsParam)
{
    const char *settingsPath = reinterpret_cast<const char *>(settingsParam);
    gAed.savedHelp = gHelpContext;
    gAed.helpSaved = true;
    gHelpContext = AED_HELP_CONTEXT;
    gAedErrorCaption[0] = '\0';
    gAppAptEditSaved = 0;
    uiSetTitle(aedInstance(), dialog, AED_IDS_TITLE, gJobAptCaption);
    HWND scroll = GetDlgItem(dialog, AED_ID_SCROLL);
    SetScrollRange(scroll, SB_CTL, 0, AED_TOP_MAX, FALSE);
    SetScrollPos(scroll, SB_CTL, 0, TRUE);
    appCopy(gAed.settingsPath, sizeof gAed.settingsPath, settingsPath ? settingsPath : "");
    // A file opened but not read yet (gAptFileChanged) is read now, its extended records too.
    if (gAptFileState == 0 || gAptFileChanged) {
        gAptExtendedPending = 1;
        aptLoadTable(dialog, gAed.settingsPath);
    }
    gAed.top = 0;
    gAed.rows = AedRowState{};
    gAed.changed = gAed.skipCheck = 0;
    gAed.storedToDb = false;
    appCopy(gAed.defaultType, sizeof gAed.defaultType, gAptTypeNames[APT_ROUND]);
    numFormatScaledTo(0, gAptScale, gAed.defaultX);
    numFormatScaledTo(0, gAptScale, gAed.defaultY);
    aedLimitFields(dialog);
    if (gAedHooks.init) gAedHooks.init(dialog);
    if (!aedTakeBackups()) {
        aedEnd(dialog, IDCANCEL);
        return;
    }
    aedShowRows(dialog, 0);
    if (gOptPreserveApt) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
}

// Moves to a new page top (already in range) after checking the row the user is on.
void aedGoTo(HWND dialog, int newTop)
{
    if (newTop == gAed.top) return;
    gAed.skipCheck = 0;
    int error = 0;
    aedCheckEditedRow(dialog, gAed.rows.focusRow, gAed.top, &error);
    if (error) return;
    SetScrollPos(GetDlgItem(dialog, AED_ID_SCROLL), SB_CTL, newTop, TRUE);
    aedSaveRows(dialog, gAed.top);
    gAed.top = newTop;
    aedShowRows(dialog, newTop);
}

void aedScroll(HWND dialog, DWORD request)
{
    int top = gAed.top;
    uiScrollPosition(request, GetDlgItem(dialog, AED_ID_SCROLL), &top, &gAed.thumb, AED_ROWS,
                     AED_SCROLL_LAST);
    aedGoTo(dialog, top);
}

void aedDcodeButton(HWND dialog, int row)
{
    gAed.pickerRow = row;
    HWND button = GetDlgItem(dialog, aedControlId(row, AED_COL_BUTTON));
    if (SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED) return;
    gAed.rows.curRow = gAed.rows.focusRow = row;
    int slot = gAed.top + row;
    SendMessageA(button, BM_SETSTATE, gAptUsed[slot] == 0, 0);
    if (GetFocus() != button) return;
    if (row != gAed.rows.prevRow) {
        int left = gAed.rows.prevRow;
        gAed.rows.prevRow = row;
        int error = 0;
        aedCheckEditedRow(dialog, left, gAed.top, &error);
        if (error) return;
    }
    // Only a DCPointer record has the list the Extended table reads.
    ApertureRecord record;
    bool pointer = aptGetRecord(slot, &record) && record.inUse && record.type == APT_DCPOINTER;
    if (pointer && aedIsExtendedRow(dialog, row)) aedShowExtAptDlgBox(dialog, slot);
    else aedShowTypePicker(dialog);
}

// The closing steps of OK and Cancel.
void aedClose(HWND dialog, bool cancel)
{
    if (cancel) {
        aedRestoreBackups();
        // A failed save left the edited table in the keyword database; it follows the table.
        if (gAed.storedToDb && gAptDb >= 0) aptStoreTable(dialog);
    }
    aedEnd(dialog, cancel ? IDCANCEL : IDOK);
}

void aedOk(HWND dialog)
{
    aedCompleteType(dialog, gAed.rows.focusRow, AED_COL_TYPE);
    aedSaveRows(dialog, gAed.top);
    int code = 0, slot = 0;
    aptCheckAll(dialog, &code, &slot);
    if (code != 0) {
        int top = slot < AED_TOP_MAX ? slot : AED_TOP_MAX;
        if (top != gAed.top) {
            gAed.top = top;
            SetScrollPos(GetDlgItem(dialog, AED_ID_SCROLL), SB_CTL, top, TRUE);
            aedShowRows(dialog, top);
        }
        gAed.skipCheck = 0;
        int error = 0;
        aedCheckEditedRow(dialog, slot - top, top, &error);
        return;
    }
    if (MessageBoxA(dialog, "Do you wish to save changes?", "Aperture", MB_OKCANCEL) != IDOK) return;
    aptWriteDrillData();
    // Without an open database there is nothing to store into; kdbWrite says so below.
    if (gAptDb >= 0) {
        aptStoreTable(dialog);
        gAed.storedToDb = true;
    }
    int written = kdbWrite(gAptDb, gAptPath);
    const char *failure = nullptr;
    switch (written) {
    case KDB_WRITE_OK:
        gAppAptEditSaved = 1;
        break;
    case KDB_WRITE_NOT_OPEN:
        failure = "Error: Aperture data not loaded into memory.";
        break;
    case KDB_WRITE_DISK_FULL:
        failure = "Error: Disk is full. Can't save Aperture file.";
        break;
    case KDB_WRITE_NOT_REPLACED:
        failure = "Error: Aperture file cannot be overwritten.";
        break;
    default:
        failure = "Error: Can't save aperture file.";
        break;
    }
    if (failure) {
        // The editor stays open with its edits and its copies, so that Cancel still restores.
        MessageBoxA(dialog, failure, "Aperture", MB_OK);
        return;
    }
    aedReleaseBackups();
    aedClose(dialog, false);
}

void aedCheckRowCommand(HWND dialog, int row)
{
    int error = 0;
    aedCheckEditedRow(dialog, row, gAed.top, &error);
}

void aedClearLine(HWND dialog)
{
    aedClearTypeRow(dialog, gAed.rows.curRow);
    aptClearRecord(gAed.top + gAed.rows.curRow);
}

void aedClearAll(HWND dialog)
{
    aedClearAllRows(dialog);
    aptClearAll();
}

void aedCancel(HWND dialog) { aedClose(dialog, true); }

const AedTableOps AED_EDITOR_OPS = {
    &gAed.rows,         false,        aedInit,     aedScroll, aedDcodeButton, aedOk, aedCancel,
    aedCheckRowCommand, aedClearLine, aedClearAll,
};

INT_PTR aedDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return aedTableDlgProc(AED_EDITOR_OPS, dialog, msg, wParam, lParam);
}

}  // namespace

// ---- The service entries -------------------------------------------------------------------

void aedShowAptDlgBoxImpl(HWND owner, const char *settingsPath)
{
    DialogBoxParamA(aedInstance(), AED_TEMPLATE, owner, aedDlgProc, reinterpret_cast<LPARAM>(settingsPath));
    // A dialog that ended another way (the session's end) keeps the table as it stands.
    if (gAed.holdsBackups) aptFreeHandleArray(gAed.backup, gAed.backupCount);
    gAed.holdsBackups = false;
    aedRestoreHelp();
}

void aedInstallDrillHooksImpl() { gAedHooks.init = aedDrillInit; }

// ---- Page ----------------------------------------------------------------------------------

void aedShowRows(HWND dialog, int top)
{
    aedSetUnitsLabel(dialog);
    if (top < 0 || top + AED_ROWS > APT_SLOTS) return;
    for (int r = 0; r < AED_ROWS; ++r) {
        int slot = top + r;
        AedRecord record(slot);
        if (aedFillRow(dialog, r, slot + 10, gAptUsed[slot], record.get())) {
            if (gAedHooks.showRow) gAedHooks.showRow(dialog, r, record.get());
        } else if (gAedHooks.clearRow) {
            gAedHooks.clearRow(dialog, r);
        }
    }
}

void aedSaveRows(HWND dialog, int top)
{
    if (top < 0 || top + AED_ROWS > APT_SLOTS) return;
    for (int r = 0; r < AED_ROWS; ++r) {
        int slot = top + r;
        std::string type = aedFieldText(dialog, r, AED_COL_TYPE, AED_TYPE_CHARS);
        if (type.empty()) {
            aptClearRecord(slot);
            continue;
        }
        if (!aedKeepsOwnRecord(slot, type)) {
            aedStoreRow(dialog, r, slot, type);
        }
        if (gAedHooks.saveRow) gAedHooks.saveRow(dialog, r, slot);
    }
}

int aedFillRow(HWND dialog, int row, int number, int used, const ApertureRecord *record)
{
    HWND button = GetDlgItem(dialog, aedControlId(row, AED_COL_BUTTON));
    if (number >= 1) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", number);
        SetWindowTextA(button, text);
        EnableWindow(button, TRUE);
        SendMessageA(button, BM_SETSTATE, used == 0, 0);
    } else {
        SetWindowTextA(button, "");
        EnableWindow(button, FALSE);
    }
    if (number <= 0 || !record || !record->inUse) {
        aedClearRow(dialog, row, number > 0);
        return 0;
    }
    int type = record->type;
    const char *name = type == APT_DCPOINTER ? gAptTypeNames[APT_TYPE_NAME_COUNT - 1]
                       : (type >= 0 && type < APT_TYPE_NAME_COUNT - 1) ? gAptTypeNames[type]
                                                                       : "";
    aedSetField(dialog, row, AED_COL_TYPE, name);
    BOOL editable = type != APT_CUSTOM && type != APT_DCPOINTER;
    for (int c = AED_COL_TYPE; c <= AED_COL_Y; ++c)
        EnableWindow(GetDlgItem(dialog, aedControlId(row, c)), editable);
    if (!editable) {
        aedSetField(dialog, row, AED_COL_X, "");
        aedSetField(dialog, row, AED_COL_Y, "");
        return 1;
    }
    char text[64];
    aedSetField(dialog, row, AED_COL_X, numFormatScaledTo(record->sizeX, gAptScale, text));
    if (type == APT_THERMAL)
        aedSetField(dialog, row, AED_COL_Y,
                    aedThermalText(record->sizeY, record->param2, record->param3).c_str());
    else aedSetField(dialog, row, AED_COL_Y, numFormatScaledTo(record->sizeY, gAptScale, text));
    return 1;
}

void aedClearRow(HWND dialog, int row, int enable)
{
    for (int c = AED_COL_TYPE; c <= AED_COL_Y; ++c) {
        aedSetField(dialog, row, c, "");
        EnableWindow(GetDlgItem(dialog, aedControlId(row, c)), enable ? TRUE : FALSE);
    }
}

void aedClearTypeRow(HWND dialog, int row)
{
    aedClearRow(dialog, row, 1);
    if (gAedHooks.clearRow) gAedHooks.clearRow(dialog, row);
}

void aedClearAllRows(HWND dialog)
{
    for (int r = 0; r < AED_ROWS; ++r) aedClearTypeRow(dialog, r);
}

int aedIsExtendedRow(HWND dialog, int row)
{
    std::string type = aedFieldText(dialog, row, AED_COL_TYPE, AED_TYPE_CHARS);
    if (type.empty()) return 0;
    for (int t = APT_ROUND; t <= APT_POIN; ++t)
        if (type == gAptTypeNames[t]) return 0;
    return 1;
}

int aedFindDcodeButton(HWND, int id)
{
    int offset = id - AED_ROW_BASE;
    if (offset < 0 || offset >= AED_ROWS * AED_ROW_STEP || offset % AED_ROW_STEP != AED_COL_BUTTON) return -1;
    return offset / AED_ROW_STEP;
}

int aedFindField(HWND dialog, int id, int *row, int *column)
{
    int offset = id - AED_ROW_BASE;
    if (offset >= 0 && offset < AED_ROWS * AED_ROW_STEP) {
        int c = offset % AED_ROW_STEP;
        if (c >= AED_COL_TYPE && c <= AED_COL_Y) {
            *row = offset / AED_ROW_STEP;
            *column = c;
            return 1;
        }
    }
    return gAedHooks.findField ? gAedHooks.findField(dialog, id, row, column) : 0;
}
