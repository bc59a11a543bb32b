// The layer dialog: a working copy of all 1024 layers, shown sixteen at a time, where the
// user names each layer's file, its visibility, polarity and colour, and picks the job and
// aperture files. Nothing reaches the layer table before OK (except what choosing another
// job or aperture file reads at once); OK writes the job and loads what changed. Also the
// missing-files box and the file filter of the Gerber file dialogs.
#include "viewer/data/layer_dialog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "common/app_services.h"
#include "common/color_table.h"
#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/window_helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/data/open_gerber.h"

// Comma-separated, lower-case extension list without repeats. lyrBuildUserFilter rewrites it on
// each call, and lyrBrowse puts newly chosen extensions in front of it.
char gGbrExtFilter[LYR_EXT_FILTER_BYTES];

// The three hooks may stay null; the code here tests each one before calling it.
void (*gLyrUndefAptCommand)(UINT command) = nullptr;
void (*gLyrUndefAptHide)() = nullptr;
void (*gLyrViewRegenHook)(int value, int replace) = nullptr;

namespace {

// The codes index POLARITY_WORDS and lie one above LayerEntry::polarity: -1, 0 and 1 in the table
// are 0, 1 and 2 here. lyrCopyFromEntry adds the one and lyrOk takes it off again.
constexpr int POLARITY_CODE_NEGATIVE = 0;
constexpr int POLARITY_CODE_SCRATCH = 1;
constexpr int POLARITY_CODE_PAINT = 2;
const char *const POLARITY_WORDS[3] = {"Negative", "Scratch", "Paint"};

// One layer of the working copy.
struct LyrWork {
    char name[LAYER_PATH_BYTES];  // path, NUL, label (as LayerEntry::path)
    int shown;
    int polarity;  // POLARITY_CODE_*
    int color;     // index into gColorTable
    int pattern;
};

// The state of the one layer dialog that runs at a time.
struct LyrDialogState {
    HINSTANCE instance;
    LyrWork work[MAX_LAYERS];
    // Index of the layer in the first row, kept within 0..LYR_TOP_MAX; row r of the page stands
    // for work[top + r].
    int top;
    int thumb;  // thumb position remembered until the scroll ends
    // Rows whose name edit changed since the page was shown. Only these have their name read back,
    // because an edit may show a shortened path or a label rather than the stored name.
    bool edited[LYR_PAGE_ROWS];
    // False while the program itself fills the controls, so that the EN_CHANGE messages this
    // causes do not mark rows as edited.
    bool pageShown;
    int focusRow;         // row whose name edit had the focus last, -1 none
    bool suppressCheck;   // the next row check is skipped once
    int suppressNewName;  // row whose new-name rule is skipped once, -1 none
    int errorState;
    // Set when another job was opened, or another aperture file with different format settings was
    // chosen; lyrOk then marks the unchanged layers for loading too.
    bool allNeedLoad;
    // The value of gAptPath at the last load; lyrLoad compares the two to tell whether the
    // aperture file must be opened again.
    char lastLoadedApt[260];
    // The aperture path when the dialog came up, which lyrCancel goes back to.
    char aptAtOpening[260];
    char filter[LYR_FILTER_BYTES];
    int savedHelp;
};
// Null when no dialog runs. lyrShowGbrOpnDlgBox owns the object; the helpers below mostly use it
// without a test, so they may run only while the dialog does.
LyrDialogState *gLyr = nullptr;

// Bounded copy: a null text counts as empty, and a text that is too long is cut but still
// terminated.
void lyrCopy(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

bool lyrIsPrefixed(const char *name) { return lyrIsMemberEntry(name) || lyrIsGeneratedEntry(name); }
bool lyrHasDirectory(const char *path) { return std::strchr(path, '/') || std::strchr(path, '\\'); }

// The five controls of a row have consecutive ids, so one column repeats every five ids: the name
// edit of row 2 is LYR_ROW_NAME_ID + 10.
int rowId(int base, int row) { return base + 5 * row; }

// Row of a control id of the row block, and which column; -1 when not a row control.
int rowOf(int id, int *column)
{
    if (id < LYR_ROW_NUMBER_ID || id > LYR_ROW_LAST_ID) return -1;
    *column = LYR_ROW_NUMBER_ID + (id - LYR_ROW_NUMBER_ID) % 5;
    return (id - LYR_ROW_NUMBER_ID) / 5;
}

std::string lyrEditText(HWND dialog, int id)
{
    char text[LAYER_PATH_BYTES] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The edit's text with the job's directory in front when it has none.
std::string lyrCompleted(const std::string &text)
{
    // An empty text must stay empty, since callers take it as a cleared row and not as the job's
    // directory.
    if (text.empty() || lyrHasDirectory(text.c_str()) || !gJobDir[0]) return text;
    char full[260];
    pathJoin(full, gJobDir, text.c_str());
    return full;
}

// What a row's name edit shows for a plain path: the file name when it lies in the job's
// directory, else the whole path.
std::string lyrShownName(const char *path)
{
    char dir[260], name[260];
    pathSplit(path, dir, name);
    // The comparison is exact, so a directory spelled with other letter case shows the whole path.
    // lyrCompleted is the reverse step and puts the directory back in front of a bare name.
    if (gJobDir[0] && std::strcmp(dir, gJobDir) == 0) return name;
    return path;
}

bool lyrFileExists(const std::string &path)
{
    // An empty path counts as missing. Only the presence of attributes is tested, so a directory
    // passes as well.
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Stores a path in the two-part form of the name field: the path, a NUL, then its file name as the
// label. For "C:/job/top.gbr", 14 characters, the label starts at offset 15.
void lyrSetWorkName(LyrWork &w, const std::string &path)
{
    std::memset(w.name, 0, sizeof w.name);
    char name[260];
    pathSplit(path.c_str(), nullptr, name);
    // Two bytes stay reserved, for the NUL behind the path and for the terminator of a label that
    // may be empty, so the room computed below is at least 1.
    size_t n = std::min(path.size(), sizeof w.name - 2);
    std::memcpy(w.name, path.data(), n);
    size_t room = sizeof w.name - n - 1;
    std::snprintf(w.name + n + 1, room, "%s", name);
}

// Leaves visibility and polarity as they are; for rows on the page lyrSavePage takes those two
// from the controls.
void lyrResetWork(LyrWork &w)
{
    std::memset(w.name, 0, sizeof w.name);
    w.color = 0;
    w.pattern = 0;
}

void lyrCopyFromEntry(LyrWork &w, const LayerEntry &e)
{
    // The whole buffer is copied and not just the string, because the label lies behind the first
    // NUL.
    std::memcpy(w.name, e.path, sizeof w.name);
    w.name[sizeof w.name - 1] = 0;
    // An unnamed entry gets fixed defaults instead of whatever values the table still holds.
    if (!e.path[0]) {
        w.shown = 1;
        w.polarity = POLARITY_CODE_PAINT;
        w.color = 0;
        w.pattern = 0;
        return;
    }
    w.shown = e.shown ? 1 : 0;
    // Table values -1, 0 and 1 become 0, 1 and 2; the clamp keeps a value outside that range
    // usable as an index into POLARITY_WORDS.
    w.polarity = std::clamp(int(e.polarity) + 1, 0, 2);
    // The working copy keeps a table index instead of the colour itself, so OK writes back the
    // colour found at that index.
    w.color = clrNearestIndex(e.color);
    w.pattern = e.fillPattern;
}

// Only the first letter counts, in either case; an empty or unknown word means Paint. The button
// captions serve as the storage for a visible row's polarity, so this is how it is read back.
int polarityFromWord(const std::string &word)
{
    if (!word.empty() && (word[0] == 'N' || word[0] == 'n')) return POLARITY_CODE_NEGATIVE;
    if (!word.empty() && (word[0] == 'S' || word[0] == 's')) return POLARITY_CODE_SCRATCH;
    return POLARITY_CODE_PAINT;
}

// Negative -> Paint -> Scratch -> Negative.
const char *nextPolarityWord(const std::string &word)
{
    switch (polarityFromWord(word)) {
    case POLARITY_CODE_NEGATIVE:
        return "Paint";
    case POLARITY_CODE_PAINT:
        return "Scratch";
    default:
        return "Negative";
    }
}

// Invalidating the owner-drawn button brings a WM_DRAWITEM, and lyrDrawColor then takes the colour
// from the working copy. The copy must therefore hold the new value by the time the button is
// painted.
void lyrRedrawColor(HWND dialog, int row)
{
    HWND button = GetDlgItem(dialog, rowId(LYR_ROW_COLOR_ID, row));
    if (button) InvalidateRect(button, nullptr, TRUE);
}

// Empties a row's controls (the working copy is left to the caller).
void lyrClearRow(HWND dialog, int row)
{
    // The old value is put back at the end rather than true, because lyrShowPage calls this while
    // it is still filling the page.
    bool shown = gLyr->pageShown;
    gLyr->pageShown = false;
    // Number button and name edit are enabled again because the row may have shown a prefixed
    // entry, for which lyrShowPage disables both.
    EnableWindow(GetDlgItem(dialog, rowId(LYR_ROW_NUMBER_ID, row)), TRUE);
    EnableWindow(GetDlgItem(dialog, rowId(LYR_ROW_NAME_ID, row)), TRUE);
    SetDlgItemTextA(dialog, rowId(LYR_ROW_NAME_ID, row), "");
    CheckDlgButton(dialog, rowId(LYR_ROW_SHOW_ID, row), BST_UNCHECKED);
    SetDlgItemTextA(dialog, rowId(LYR_ROW_POLARITY_ID, row), "Paint");
    gLyr->pageShown = shown;
    gLyr->edited[row] = false;
    lyrRedrawColor(dialog, row);
}

// Resets a row and its working entry (empty name, colour and pattern 0).
void lyrResetRow(HWND dialog, int row)
{
    lyrResetWork(gLyr->work[gLyr->top + row]);
    lyrClearRow(dialog, row);
}

// Fills the page from the working copy. Anything typed but not yet stored is overwritten, so a
// caller that wants to keep it runs lyrSavePage first.
void lyrShowPage(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    s.pageShown = false;
    SetDlgItemTextA(dialog, LYR_APT_EDIT_ID, gAptPath);
    for (int r = 0; r < LYR_PAGE_ROWS; r++) {
        int i = s.top + r;
        char number[16] = "";
        if (i < MAX_LAYERS) std::snprintf(number, sizeof number, "%d", i + 1);
        SetDlgItemTextA(dialog, rowId(LYR_ROW_NUMBER_ID, r), number);
        const LyrWork &w = s.work[i];
        if (!w.name[0]) {
            lyrClearRow(dialog, r);
            continue;
        }
        // Member and generated entries show a display name that is not a path. Their controls are
        // disabled so that the display name cannot be edited and stored over the real name.
        bool prefixed = lyrIsPrefixed(w.name);
        std::string shown = prefixed ? lyrDisplayName(w.name) : lyrShownName(w.name);
        SetDlgItemTextA(dialog, rowId(LYR_ROW_NAME_ID, r), shown.c_str());
        EnableWindow(GetDlgItem(dialog, rowId(LYR_ROW_NUMBER_ID, r)), prefixed ? FALSE : TRUE);
        EnableWindow(GetDlgItem(dialog, rowId(LYR_ROW_NAME_ID, r)), prefixed ? FALSE : TRUE);
        CheckDlgButton(dialog, rowId(LYR_ROW_SHOW_ID, r), w.shown ? BST_CHECKED : BST_UNCHECKED);
        SetDlgItemTextA(dialog, rowId(LYR_ROW_POLARITY_ID, r), POLARITY_WORDS[std::clamp(w.polarity, 0, 2)]);
        lyrRedrawColor(dialog, r);
    }
    for (bool &e : s.edited) e = false;
    s.pageShown = true;
}

// Takes the page's controls back into the working copy at the current top, so it must run before
// top changes. Visibility and polarity are read for all rows, names just for edited ones; colour
// and pattern change only where a name was emptied.
void lyrSavePage(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    for (int r = 0; r < LYR_PAGE_ROWS; r++) {
        LyrWork &w = s.work[s.top + r];
        if (s.edited[r]) {
            std::string text = lyrEditText(dialog, rowId(LYR_ROW_NAME_ID, r));
            // An emptied name also drops colour and pattern, while a typed one is completed with
            // the job's directory before it is stored.
            if (text.empty()) lyrResetWork(w);
            else lyrSetWorkName(w, lyrCompleted(text));
        }
        w.shown = IsDlgButtonChecked(dialog, rowId(LYR_ROW_SHOW_ID, r)) == BST_CHECKED ? 1 : 0;
        w.polarity = polarityFromWord(lyrEditText(dialog, rowId(LYR_ROW_POLARITY_ID, r)));
    }
    for (bool &e : s.edited) e = false;
}

// Clears the member ("@<N") and generated ("~<N") entries that belong to layer index i.
void lyrClearDependents(HWND dialog, int i)
{
    LyrDialogState &s = *gLyr;
    char number[16];
    // Layer numbers inside entry names count from 1, so index 2 is looked up as "3".
    std::snprintf(number, sizeof number, "%d", i + 1);
    size_t len = std::strlen(number);
    for (int k = 0; k < MAX_LAYERS; k++) {
        const char *n = s.work[k].name;
        if (!lyrIsPrefixed(n)) continue;
        // The number must end there: "@<3" must not take "@<31".
        if (std::strncmp(n + 2, number, len) != 0 || std::isdigit((unsigned char)n[2 + len])) continue;
        lyrResetWork(s.work[k]);
        // Dependents outside the page change in the working copy alone; those on the page need
        // their controls emptied too, or the next lyrSavePage could bring an edited name back.
        if (k >= s.top && k < s.top + LYR_PAGE_ROWS) lyrClearRow(dialog, k - s.top);
    }
}

// Applies what follows from a typed or emptied name. An empty edit resets the row and clears its
// dependents; a name in a row whose working entry has none yet gets default visibility, polarity,
// colour and pattern. A row that already has a stored name keeps its settings.
void lyrNewNameRule(HWND dialog, int row)
{
    LyrDialogState &s = *gLyr;
    if (row < 0) return;
    int i = s.top + row;
    LyrWork &w = s.work[i];
    std::string text = lyrEditText(dialog, rowId(LYR_ROW_NAME_ID, row));
    if (text.empty()) {
        if (lyrIsPrefixed(w.name)) return;  // a disabled label row has no text of its own
        // Remembered before lyrResetRow wipes the name. A row that was already empty has no
        // dependents to search for.
        bool had = w.name[0] != 0;
        lyrResetRow(dialog, row);
        if (had) lyrClearDependents(dialog, i);
        return;
    }
    // A click on the polarity or colour button sets this. Without the skip, the defaults below
    // would replace the choice just made, since a newly typed name is not in the working copy
    // until the page is saved.
    if (s.suppressNewName == row) {
        s.suppressNewName = -1;
        return;
    }
    if (!w.name[0]) {
        CheckDlgButton(dialog, rowId(LYR_ROW_SHOW_ID, row), BST_CHECKED);
        SetDlgItemTextA(dialog, rowId(LYR_ROW_POLARITY_ID, row), "Paint");
        // Cycles through indexes 2 to 7: layer index 0 gets 2, index 5 gets 7 and index 6 gets 2
        // again. As it depends on the index alone, running the rule twice gives the same result.
        w.color = i % 6 + 2;
        w.pattern = i % 6 + 2;
        lyrRedrawColor(dialog, row);
    }
}

// The file check of a row: 0 fine, 1 error (after the choice box).
int lyrCheckRow(HWND dialog, int row)
{
    LyrDialogState &s = *gLyr;
    // The flag is used up by whichever check comes next, whatever row that check is for.
    if (s.suppressCheck) {
        s.suppressCheck = false;
        return 0;
    }
    // The row can come from the high word of a posted message, so its range is tested here.
    if (row < 0 || row >= LYR_PAGE_ROWS) return 0;
    int i = s.top + row;
    if (lyrIsPrefixed(s.work[i].name)) return 0;
    std::string text = lyrEditText(dialog, rowId(LYR_ROW_NAME_ID, row));
    if (text.empty()) return 0;
    std::string path = lyrCompleted(text);
    if (!lyrFileExists(path)) {
        char name[260];
        pathSplit(path.c_str(), nullptr, name);
        char message[600], edit[32], clear[32];
        std::snprintf(message, sizeof message, "GBR file (%s) at entry %d does not exist.", name, i + 1);
        std::snprintf(edit, sizeof edit, "Edit layer %d", i + 1);
        std::snprintf(clear, sizeof clear, "Clear layer %d", i + 1);
        int choice = lyrErrorBox(dialog, message, edit, clear, nullptr);
        // Choice 0 keeps the text and returns to the edit; any other answer clears the row and the
        // entries that depend on it.
        if (choice == 0) {
            // Set before SetFocus, because moving the focus back can make EN_SETFOCUS post a check
            // of the row being left, and that check would put up another box at once.
            s.suppressCheck = true;
            SetFocus(GetDlgItem(dialog, rowId(LYR_ROW_NAME_ID, row)));
        } else {
            lyrResetRow(dialog, row);
            lyrClearDependents(dialog, i);
        }
        // Still an error after the row was cleared, so the page move or the OK that asked for the
        // check stops and the user has to repeat it.
        return 1;
    }
    // The file exists but is not the stored one, so member and generated entries made for the old
    // file no longer fit.
    if (path != s.work[i].name) lyrClearDependents(dialog, i);
    return 0;
}

void lyrSyncScroll(HWND dialog) { SetScrollPos(GetDlgItem(dialog, LYR_SCROLL_ID), SB_CTL, gLyr->top, TRUE); }

// Moves the page; false when it did not move (same top, or the focus row failed its check).
bool lyrSetTop(HWND dialog, int newTop)
{
    LyrDialogState &s = *gLyr;
    // Callers may pass a top out of range: page up from top 5 with sixteen rows asks for -11 and
    // gets 0.
    newTop = std::clamp(newTop, 0, LYR_TOP_MAX);
    if (newTop == s.top) {
        // The scroll bar is set even though nothing moved, since the user may have dragged its
        // thumb away from the real position.
        lyrSyncScroll(dialog);
        return false;
    }
    if (s.focusRow >= 0) {
        // Order matters: the new-name defaults must be in the controls before the page is saved,
        // and the save must use the old top. A failed check leaves the page where it is.
        lyrNewNameRule(dialog, s.focusRow);
        if (lyrCheckRow(dialog, s.focusRow)) {
            lyrSyncScroll(dialog);
            return false;
        }
    }
    lyrSavePage(dialog);
    s.top = newTop;
    lyrSyncScroll(dialog);
    lyrShowPage(dialog);
    return true;
}

void lyrSetCaptions(HWND dialog)
{
    lyrSetCaption(gLyr->instance, dialog, LYR_STR_CAPTION);
    if (gMainWnd) lyrSetCaption(gLyr->instance, gMainWnd, LYR_STR_PROGRAM);
}

void lyrUndefCommand(UINT command)
{
    if (gLyrUndefAptCommand) gLyrUndefAptCommand(command);
}

// Command 6001: the aperture file and the layers that need it.
void lyrLoad(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    std::string apt = lyrEditText(dialog, LYR_APT_EDIT_ID);
    // With an empty field, GERBER.APT in the job's directory is used and shown in the edit.
    if (apt.empty()) {
        char path[260];
        pathJoin(path, gJobDir, "GERBER.APT");
        apt = path;
        SetDlgItemTextA(dialog, LYR_APT_EDIT_ID, path);
    }
    EnableWindow(GetDlgItem(dialog, LYR_EDIT_APT_ID), lyrFileExists(apt) ? TRUE : FALSE);
    // The aperture file is opened again only when none is open or gAptPath has changed since the
    // last load; otherwise the loaded table is kept.
    if (gAptFileState == 0 || std::strcmp(gAptPath, s.lastLoadedApt) != 0) {
        lyrCopy(s.lastLoadedApt, sizeof s.lastLoadedApt, gAptPath);
        if (!apt.empty() && aptOpenFile(dialog, gSettingsIniPath, apt.c_str())) {
            gAptExtendedPending = 1;
            aptLoadTable(dialog, gSettingsIniPath);
        }
    }
    // The layers come after the aperture table because Gerber data refers to its apertures by
    // D-code. The undefined-aperture command follows once the loading is over.
    s.errorState = ldrLoadAllLayers(s.instance, dialog);
    lyrUndefCommand(LYR_UNDEF_CMD_SHOW);
}

// The first named plain file of the working copy that does not exist; -1 when none.
int lyrFindMissingWork()
{
    for (int i = 0; i < MAX_LAYERS; i++) {
        const char *n = gLyr->work[i].name;
        // Unnamed and prefixed entries are passed over, as they name no file of their own.
        if (!n[0] || lyrIsPrefixed(n)) continue;
        if (!lyrFileExists(n)) return i;
    }
    return -1;
}

// Command 6002: 0 when every named file exists.
int lyrCheckAll(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    // The row with the focus has not gone through EN_KILLFOCUS when Enter triggers OK, so its
    // new-name rule is run here before the page is saved.
    if (s.focusRow >= 0) lyrNewNameRule(dialog, s.focusRow);
    lyrSavePage(dialog);
    int i = lyrFindMissingWork();
    if (i < 0) {
        s.errorState = 0;
        return 0;
    }
    // Puts the missing layer in the first row. Beyond LYR_TOP_MAX the page stays at its last
    // position and the layer appears further down, which is why the row passed below is i - top.
    int top = std::min(i, LYR_TOP_MAX);
    if (top != s.top) {
        s.top = top;
        lyrSyncScroll(dialog);
        lyrShowPage(dialog);
    }
    // A skip left over from an earlier box would make the check return 0, and lyrOk would carry on
    // with a file that does not exist. Only the first missing file is handled per call.
    s.suppressCheck = false;
    s.errorState = lyrCheckRow(dialog, i - s.top);
    return s.errorState;
}

void lyrCopyTable()
{
    for (int i = 0; i < MAX_LAYERS; i++) lyrCopyFromEntry(gLyr->work[i], gLayerTable[i]);
}

// True when a named layer has no library handle; lyrInit then loads before the first page is
// shown.
bool lyrAnyWithoutLibrary()
{
    for (int i = 0; i < MAX_LAYERS; i++)
        if (gLayerTable[i].path[0] && !gLayerTable[i].library) return true;
    return false;
}

void lyrFinish(HWND dialog, INT_PTR code)
{
    // EndDialog only marks the dialog for closing, so gLyr is still valid here and is released
    // after DialogBoxParamA returns.
    gHelpContext = gLyr->savedHelp;
    EndDialog(dialog, code);
}

// Moves the working copy into the layer table, writes the job and then loads. A failed check
// returns before the table is touched and leaves the dialog open.
void lyrOk(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    if (lyrCheckAll(dialog)) return;
    for (int i = 0; i < MAX_LAYERS; i++) {
        LayerEntry &e = gLayerTable[i];
        const LyrWork &w = s.work[i];
        // Must be computed before the copy below makes both names equal. Only the path part is
        // compared, so a change of visibility, polarity or colour alone does not cause a load.
        e.needsLoad = std::strcmp(w.name, e.path) != 0 ? 1 : 0;
        std::memcpy(e.path, w.name, sizeof e.path);
        e.shown = w.shown;
        e.polarity = w.polarity - 1;
        e.color = gColorTable[std::clamp(w.color, 0, CLR_BASIC_COUNT - 1)];
        e.fillPattern = w.pattern;
    }
    jobWrite();
    if (gLyrViewRegenHook) gLyrViewRegenHook(2, 0);
    if (s.allNeedLoad) {
        // As the job writer does for changed entries: a reload must not leave the old data behind.
        for (LayerEntry &e : gLayerTable) {
            // Entries whose name changed already carry the mark from the first loop and are left
            // alone here.
            if (!e.path[0] || e.needsLoad) continue;
            // Only an entry with topStructure 1 frees its library; the others just drop their
            // handle.
            if (e.library && e.topStructure == 1) ldbFreeLibrary(e.library);
            e.library = HGLOBAL();
            e.topStructure = 0;
            e.needsLoad = 1;
        }
    }
    // The hide hook and the reset command come before lyrLoad, which sends the show command as its
    // last step. lyrLoad also reads the aperture edit, so the dialog must not be finished yet.
    if (gLyrUndefAptHide) gLyrUndefAptHide();
    lyrUndefCommand(LYR_UNDEF_CMD_RESET);
    lyrLoad(dialog);
    lyrFinish(dialog, IDOK);
}

// Drops the working copy and goes back to the aperture file of the start if another one is set. A
// job opened through the dialog stays open.
void lyrCancel(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    if (std::strcmp(gAptPath, s.aptAtOpening) != 0 && aptOpenFile(dialog, gSettingsIniPath, s.aptAtOpening)) {
        gAptExtendedPending = 1;
        aptLoadTable(dialog, gSettingsIniPath);
    }
    lyrFinish(dialog, IDCANCEL);
}

void lyrJobFile(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    // The old path is saved before gJobPath is overwritten with the text of the edit.
    lyrCopy(gPrevJobPath, sizeof gPrevJobPath, gJobPath);
    lyrCopy(gJobPath, sizeof gJobPath, lyrEditText(dialog, LYR_JOB_EDIT_ID).c_str());
    if (!jobOpen(s.instance, dialog, nullptr)) return;
    // The new job's layers replace the working copy, or OK would write the old ones back.
    lyrCopyTable();
    // The page is not saved here, since its controls still belong to the old job. Without a focus
    // row, the next page move does not check that old row either.
    s.top = 0;
    s.focusRow = -1;
    lyrSyncScroll(dialog);
    SetDlgItemTextA(dialog, LYR_JOB_EDIT_ID, gJobPath);
    lyrShowPage(dialog);
    s.allNeedLoad = true;
    lyrSetCaptions(dialog);
    if (gLyrViewRegenHook) gLyrViewRegenHook(1, 1);
}

void lyrAptFile(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    // Copied as strings because the header load further down can overwrite the globals; the
    // comparison needs the values from before.
    std::string before[5] = {gAptSuppressLeading, gAptSuppressTrailing, gAptCirAng, gAptAbsolute, gAptFormat};
    char previous[260];
    lyrCopy(previous, sizeof previous, gAptPath);
    std::string text = lyrEditText(dialog, LYR_APT_EDIT_ID);
    if (!text.empty()) lyrCopy(gAptPath, sizeof gAptPath, text.c_str());
    // The flag is up only for the duration of this one call.
    gAptOpenFromLayerDialog = 1;
    int opened = aptOpenFile(dialog, gSettingsIniPath, nullptr);
    gAptOpenFromLayerDialog = 0;
    if (!opened) {
        // The typed path had already replaced gAptPath, so a failed or cancelled open puts the
        // previous one back.
        lyrCopy(gAptPath, sizeof gAptPath, previous);
        return;
    }
    EnableWindow(GetDlgItem(dialog, LYR_EDIT_APT_ID), TRUE);
    SetDlgItemTextA(dialog, LYR_APT_EDIT_ID, gAptPath);
    lyrSetCaptions(dialog);
    aptLoadHeader(dialog, gSettingsIniPath);
    std::string after[5] = {gAptSuppressLeading, gAptSuppressTrailing, gAptCirAng, gAptAbsolute, gAptFormat};
    bool differs = false;
    for (int k = 0; k < 5; k++) differs = differs || before[k] != after[k];
    // These settings decide how coordinates in the Gerber data are read, so loaded layers have to
    // be read again. Both conditions must hold: a setting differs and the path is another one.
    if (differs && std::strcmp(previous, gAptPath) != 0) s.allNeedLoad = true;
}

// Opens the aperture editor after all named files passed the check and the load ran. If no
// aperture file is open even then, the one in the edit is tried, and without it the editor does
// not appear.
void lyrEditAperture(HWND dialog)
{
    if (lyrCheckAll(dialog)) return;
    lyrLoad(dialog);
    if (gAptFileState == 0) {
        std::string text = lyrEditText(dialog, LYR_APT_EDIT_ID);
        if (text.empty() || !aptOpenFile(dialog, gSettingsIniPath, text.c_str())) return;
    }
    aedInstallDrillHooks();
    aedShowAptDlgBox(dialog, gSettingsIniPath);
    lyrSetCaptions(dialog);
}

// The name part of a file dialog result item (for its extension).
std::string lyrExtensionOf(const char *path)
{
    char name[260], stem[260], ext[260];
    pathSplit(path, nullptr, name);
    pathSplitExt(name, stem, ext);
    return ext;
}

// Lets the user pick one or more files for a row. One file goes into the row itself; several fill
// empty rows from this one on and may move the page.
void lyrBrowse(HWND dialog, int row)
{
    LyrDialogState &s = *gLyr;
    // Browsing from another row counts as leaving the focused one, so a missing file there has to
    // be settled first.
    if (s.focusRow >= 0 && s.focusRow != row && lyrCheckRow(dialog, s.focusRow)) return;
    DWORD flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    // Two NUL bytes make an empty string list, so the dialog starts without a preset name.
    std::memset(gOpenFileList, 0, 2);
    if (!dlgOpenFile(s.instance, dialog, LYR_STR_OPEN_TITLE, gOpenFileList, nullptr, s.filter, flags,
                     gLastWorkDir))
        return;
    std::vector<char *> items(OPN_MAX_STRINGS + 1);
    int count = strSplitNulList(gOpenFileList, items.data(), OPN_MAX_STRINGS + 1);
    if (count <= 0) return;
    // The chosen extensions go in front of the remembered ones.
    std::string list;
    // A single string is a complete path. With several, the first is the directory and the names
    // follow, so three strings mean two files.
    for (int k = count > 1 ? 1 : 0; k < count; k++) {
        std::string ext = lyrExtensionOf(items[k]);
        if (!ext.empty()) list += ext + ",";
    }
    // The older extensions go last: lyrBuildUserFilter keeps the first of two equal words and a
    // limited number of words, so the latest choices survive.
    list += gGbrExtFilter;
    lyrBuildUserFilter(s.filter, sizeof s.filter, list.c_str());
    if (count == 1) {
        int id = rowId(LYR_ROW_NAME_ID, row);
        // Setting the text sends EN_CHANGE, which marks the row as edited; this is how lyrSavePage
        // comes to store the chosen name.
        SetDlgItemTextA(dialog, id, lyrShownName(items[0]).c_str());
        SendDlgItemMessageA(dialog, id, EM_SETSEL, 0, -1);
        if (std::strcmp(items[0], s.work[s.top + row].name) != 0) lyrClearDependents(dialog, s.top + row);
        return;
    }
    int r = row;
    for (int k = 1; k < count; k++) {
        char path[260];
        pathJoin(path, items[0], items[k]);
        // The next row, from this one on, whose name edit is empty; past the last row the
        // page moves down one layer, and a page that cannot move ends the filling.
        for (;;) {
            while (r < LYR_PAGE_ROWS && !lyrEditText(dialog, rowId(LYR_ROW_NAME_ID, r)).empty()) r++;
            if (r < LYR_PAGE_ROWS) break;
            // lyrSetTop also saves the rows filled so far. It returns false at the last page or
            // when the focused row fails its check, and the remaining files are then left out.
            if (!lyrSetTop(dialog, s.top + 1)) return;
            // After a move by one layer only the last row is new. The loop tests it again, because
            // that layer may already have a name.
            r = LYR_PAGE_ROWS - 1;
        }
        SetDlgItemTextA(dialog, rowId(LYR_ROW_NAME_ID, r), lyrShownName(path).c_str());
        r++;
    }
}

void lyrClickPolarity(HWND dialog, int row)
{
    int id = rowId(LYR_ROW_POLARITY_ID, row);
    SetDlgItemTextA(dialog, id, nextPolarityWord(lyrEditText(dialog, id)));
    // Keeps the next run of the new-name rule from setting this row back to Paint.
    gLyr->suppressNewName = row;
}

void lyrClickColor(HWND dialog, int row)
{
    // The colour goes straight into the working copy, unlike name and polarity, which stay in the
    // controls until the page is saved.
    LyrWork &w = gLyr->work[gLyr->top + row];
    gLyr->suppressNewName = row;
    int chosen = dlgPickColor(gLyr->instance, dialog, w.color);
    if (chosen != w.color) {
        w.color = chosen;
        lyrRedrawColor(dialog, row);
    }
}

void lyrShowAll(HWND dialog)
{
    int state = IsDlgButtonChecked(dialog, LYR_SHOW_ALL_ID) == BST_CHECKED ? 1 : 0;
    // Saving first keeps typed names, and lets rows filled in just now count as named in the loop.
    lyrSavePage(dialog);
    for (LyrWork &w : gLyr->work)
        if (w.name[0]) w.shown = state;
    lyrShowPage(dialog);
}

void lyrPolarityAll(HWND dialog)
{
    // The header button goes through the same cycle as a row, and its new caption is then applied
    // to the named layers, on the page or not.
    std::string word = nextPolarityWord(lyrEditText(dialog, LYR_POLARITY_ALL_ID));
    SetDlgItemTextA(dialog, LYR_POLARITY_ALL_ID, word.c_str());
    int code = polarityFromWord(word);
    lyrSavePage(dialog);
    for (LyrWork &w : gLyr->work) w.polarity = w.name[0] ? code : POLARITY_CODE_PAINT;
    lyrShowPage(dialog);
}

void lyrDrawColor(const DRAWITEMSTRUCT *item)
{
    int column = 0;
    int row = rowOf(int(item->CtlID), &column);
    if (row < 0 || column != LYR_ROW_COLOR_ID || !gLyr) return;
    const LyrWork &w = gLyr->work[gLyr->top + row];
    RECT r = item->rcItem;
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    // A black fill, then a second one inset by one pixel on each side, leaves a one-pixel frame. A
    // row without a name is filled with the button face colour.
    FillRect(item->hDC, &r, black);
    InflateRect(&r, -1, -1);
    HBRUSH fill = CreateSolidBrush(w.name[0] ? gColorTable[std::clamp(w.color, 0, CLR_BASIC_COUNT - 1)]
                                             : GetSysColor(COLOR_BTNFACE));
    FillRect(item->hDC, &r, fill);
    // The brushes are created on each paint, so they must be deleted or the program would run out
    // of GDI objects.
    DeleteObject(fill);
    DeleteObject(black);
}

void lyrInit(HWND dialog)
{
    LyrDialogState &s = *gLyr;
    char list[LYR_EXT_FILTER_BYTES] = "";
    GetPrivateProfileStringA("velto", "GbrExtFilter", "", list, sizeof list, gSettingsIniPath);
    lyrBuildUserFilter(s.filter, sizeof s.filter, list);
    lyrSetCaptions(dialog);
    HWND scroll = GetDlgItem(dialog, LYR_SCROLL_ID);
    SetScrollRange(scroll, SB_CTL, 0, LYR_TOP_MAX, FALSE);
    SetScrollPos(scroll, SB_CTL, 0, TRUE);
    SetDlgItemTextA(dialog, LYR_JOB_EDIT_ID, gJobPath);
    lyrCopyTable();
    // Tested before the load below, which is run just for tables with a named layer lacking its
    // library.
    bool unloaded = lyrAnyWithoutLibrary();
    lyrUndefCommand(LYR_UNDEF_CMD_RESET);
    SetDlgItemTextA(dialog, LYR_APT_EDIT_ID, gAptPath);
    lyrCopy(s.lastLoadedApt, sizeof s.lastLoadedApt, gAptPath);
    lyrCopy(s.aptAtOpening, sizeof s.aptAtOpening, gAptPath);
    if (unloaded) {
        lyrLoad(dialog);
        // Loading can change the layer table, so the working copy is taken a second time before
        // the page is shown.
        lyrCopyTable();
    }
    s.top = 0;
    lyrShowPage(dialog);
    CheckDlgButton(dialog, LYR_SHOW_ALL_ID, BST_CHECKED);
    SetDlgItemTextA(dialog, LYR_POLARITY_ALL_ID, "Paint");
    // Sent and not posted, so the box with the missing files is dealt with before WM_INITDIALOG
    // returns.
    SendMessageA(dialog, WM_COMMAND, LYR_CMD_SHOW_MISSING, 0);
}

void lyrNameEvent(HWND dialog, int row, UINT code)
{
    LyrDialogState &s = *gLyr;
    switch (code) {
    case EN_CHANGE: {
        // Changes made by lyrShowPage and lyrClearRow are ignored; typed text and names set by
        // lyrBrowse count.
        if (!s.pageShown) return;
        s.edited[row] = true;
        std::string text = lyrEditText(dialog, rowId(LYR_ROW_NAME_ID, row));
        // A space in the text applies the new-name defaults at once instead of when the edit loses
        // the focus.
        if (text.find(' ') != std::string::npos) lyrNewNameRule(dialog, row);
        return;
    }
    // The check of the row left behind is posted and not called, because its message box would
    // otherwise interfere with the focus change in progress. The row number travels in the high
    // word.
    case EN_SETFOCUS:
        if (s.focusRow >= 0 && s.focusRow != row)
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(LYR_CMD_CHECK_ROW, s.focusRow), 0);
        s.focusRow = row;
        return;
    case EN_KILLFOCUS: {
        std::string path = lyrCompleted(lyrEditText(dialog, rowId(LYR_ROW_NAME_ID, row)));
        const LyrWork &w = s.work[s.top + row];
        // Runs before the new-name rule, which may empty the stored name this comparison needs. An
        // untouched plain name completes to the stored path again and clears nothing.
        if (!lyrIsPrefixed(w.name) && path != w.name) lyrClearDependents(dialog, s.top + row);
        lyrNewNameRule(dialog, row);
        return;
    }
    }
}

}  // namespace

// ---- Filter ------------------------------------------------------------------------------
void lyrBuildUserFilter(char *filter, size_t filterSize, const char *list)
{
    // Copied first, so the list passed in may be gGbrExtFilter itself although that is rewritten
    // below.
    std::string text = list ? list : "";
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    // One word more than is used: the splitter's last word runs to the end of the text.
    char *words[LYR_FILTER_WORDS + 2];
    int n = std::min(strSplitWords(buffer.data(), words, LYR_FILTER_WORDS + 2), LYR_FILTER_WORDS);
    std::string patterns, kept;
    std::vector<std::string> seen;
    for (int k = 0; k < n; k++) {
        std::string w = words[k];
        bool repeated = false;
        for (const std::string &s : seen) repeated = repeated || strcasecmp(s.c_str(), w.c_str()) == 0;
        if (repeated) continue;
        seen.push_back(w);
        for (char &c : w) c = (char)std::tolower((unsigned char)c);
        patterns += "*" + w + ";";
        kept += w + ",";
    }
    if (!kept.empty()) kept.pop_back();
    lyrCopy(gGbrExtFilter, sizeof gGbrExtFilter, kept.c_str());
    // The format is pairs of label and pattern, each ended by a NUL, with one more NUL closing the
    // list. This is why the text is assembled with push_back and copied by length.
    std::string out;
    if (!patterns.empty()) {
        out += "User Files (" + patterns + ")";
        out.push_back(0);
        out += patterns;
        out.push_back(0);
    }
    for (const char *pair :
         {"GBR Files (*.GBR)", "*.gbr", "Mask Files (*.MSK)", "*.msk", "All Files (*.*)", "*.*"}) {
        out += pair;
        out.push_back(0);
    }
    out.push_back(0);
    // The extension list has been updated by now even when there is no room for a filter.
    if (filterSize == 0) return;
    size_t n2 = std::min(out.size(), filterSize);
    std::memcpy(filter, out.data(), n2);
    // A cut filter still ends with the empty text.
    if (n2 < out.size()) {
        filter[filterSize - 1] = 0;
        if (filterSize >= 2) filter[filterSize - 2] = 0;
    }
}

// ---- Dialogs -----------------------------------------------------------------------------
int lyrErrorBox(HWND owner, const char *message, const char *choice1, const char *choice2,
                const char *choice3)
{
    // The caption belongs to the aperture editor's shared box, so it is set just around the call
    // and cleared again for its other users.
    lyrCopy(gAedErrorCaption, sizeof gAedErrorCaption, "Layer Error");
    int choice = aedAskAptError(owner, message, choice1, choice2, choice3);
    gAedErrorCaption[0] = 0;
    return choice;
}

INT_PTR lyrGbrOpnDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages can arrive when no state exists; the handlers below would dereference a null
    // pointer.
    if (!gLyr) return FALSE;
    switch (msg) {
    case WM_INITDIALOG:
        lyrInit(dialog);
        return TRUE;
    case WM_DRAWITEM:
        lyrDrawColor(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
        return TRUE;
    case WM_VSCROLL: {
        int position = gLyr->top;
        uiScrollPosition(DWORD(wParam), GetDlgItem(dialog, LYR_SCROLL_ID), &position, &gLyr->thumb,
                         LYR_PAGE_ROWS, MAX_LAYERS - 1);
        // The scroll helper is given the last layer index as its limit, while the last top that
        // still shows a full page is LYR_TOP_MAX.
        lyrSetTop(dialog, std::min(position, LYR_TOP_MAX));
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        UINT code = HIWORD(wParam);
        int column = 0;
        int row = rowOf(id, &column);
        // Row controls are sorted out first by id range, and their notifications end here whether
        // or not they lead to an action.
        if (row >= 0) {
            if (column == LYR_ROW_NAME_ID) lyrNameEvent(dialog, row, code);
            else if (code == BN_CLICKED && column == LYR_ROW_NUMBER_ID) lyrBrowse(dialog, row);
            else if (code == BN_CLICKED && column == LYR_ROW_POLARITY_ID) lyrClickPolarity(dialog, row);
            else if (code == BN_CLICKED && column == LYR_ROW_COLOR_ID) lyrClickColor(dialog, row);
            return TRUE;
        }
        switch (id) {
        case IDOK:
            lyrOk(dialog);
            return TRUE;
        case IDCANCEL:
            lyrCancel(dialog);
            return TRUE;
        case LYR_CMD_CHECK_ROW:
            // Here the high word is not a notification code but the row that lyrNameEvent put
            // there.
            lyrCheckRow(dialog, code);
            return TRUE;
        case LYR_CMD_SHOW_MISSING:
            lyrShowInvdDlgBox(dialog);
            // Cleared once shown, so that the next request does not list the same files again.
            lyrClearMissingFiles();
            return TRUE;
        case LYR_CMD_LOAD:
            lyrLoad(dialog);
            return TRUE;
        case LYR_CMD_CHECK_ALL:
            lyrCheckAll(dialog);
            return TRUE;
        case LYR_JOB_BUTTON_ID:
            lyrJobFile(dialog);
            return TRUE;
        case LYR_APT_BUTTON_ID:
            lyrAptFile(dialog);
            return TRUE;
        case LYR_EDIT_APT_ID:
            lyrEditAperture(dialog);
            return TRUE;
        case LYR_SETTINGS_ID:
            if (gMainWnd) SendMessageA(gMainWnd, WM_COMMAND, LYR_MAIN_CMD_SETTINGS, 0);
            return TRUE;
        case LYR_SHOW_ALL_ID:
            lyrShowAll(dialog);
            return TRUE;
        case LYR_POLARITY_ALL_ID:
            lyrPolarityAll(dialog);
            return TRUE;
        case LYR_PGUP_ID:
            lyrSetTop(dialog, gLyr->top - LYR_PAGE_ROWS);
            return TRUE;
        case LYR_PGDN_ID:
            lyrSetTop(dialog, gLyr->top + LYR_PAGE_ROWS);
            return TRUE;
        case LYR_HOME_ID:
            lyrSetTop(dialog, 0);
            return TRUE;
        case LYR_END_ID:
            lyrSetTop(dialog, LYR_TOP_MAX);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// ---- Templates ---------------------------------------------------------------------------
namespace {

constexpr DWORD LYR_DLG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr int LYR_ROW_Y = 52;  // first row
constexpr int LYR_ROW_STEP = 14;

const DlgTemplate *lyrDialogTemplate()
{
    // Built on the first call and kept for the life of the program, so the pointer handed to
    // winRegisterDialog stays valid.
    static const DlgTemplate tmpl = [] {
        DlgTemplate t{LYR_DIALOG_TEMPLATE, 0, "Layer Table", LYR_DLG_STYLE, 0, 0, 372, 284, {}};
        const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
        const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        t.items.push_back({WC_BUTTON, LYR_JOB_BUTTON_ID, "Job File...", 8, 6, 52, 14, push});
        t.items.push_back({WC_EDIT, LYR_JOB_EDIT_ID, "", 64, 7, 234, 12, edit});
        t.items.push_back({WC_BUTTON, LYR_APT_BUTTON_ID, "Apt File...", 8, 22, 52, 14, push});
        t.items.push_back({WC_EDIT, LYR_APT_EDIT_ID, "", 64, 23, 234, 12, edit});
        t.items.push_back({WC_STATIC, -1, "Layer", 8, 40, 24, 9, SS_CENTER});
        t.items.push_back({WC_STATIC, -1, "File", 36, 40, 150, 9, SS_LEFT});
        t.items.push_back({WC_BUTTON, LYR_SHOW_ALL_ID, "", 196, 38, 12, 12, BS_AUTOCHECKBOX | WS_TABSTOP});
        t.items.push_back({WC_BUTTON, LYR_POLARITY_ALL_ID, "Paint", 212, 38, 40, 12, push});
        t.items.push_back({WC_STATIC, -1, "Color", 254, 40, 26, 9, SS_CENTER});
        for (int r = 0; r < LYR_PAGE_ROWS; r++) {
            // Row r lies at 52 + 14 * r: with sixteen rows the last starts at 262 and ends at 274,
            // inside the height of 284.
            int y = LYR_ROW_Y + r * LYR_ROW_STEP;
            t.items.push_back({WC_BUTTON, rowId(LYR_ROW_NUMBER_ID, r), "", 8, y, 24, 12, push});
            t.items.push_back({WC_EDIT, rowId(LYR_ROW_NAME_ID, r), "", 36, y, 156, 12, edit});
            t.items.push_back(
                {WC_BUTTON, rowId(LYR_ROW_SHOW_ID, r), "", 196, y, 12, 12, BS_AUTOCHECKBOX | WS_TABSTOP});
            t.items.push_back({WC_BUTTON, rowId(LYR_ROW_POLARITY_ID, r), "Paint", 212, y, 40, 12, push});
            t.items.push_back(
                {WC_BUTTON, rowId(LYR_ROW_COLOR_ID, r), "", 258, y + 1, 18, 10, BS_OWNERDRAW | WS_TABSTOP});
        }
        // The height leaves out the gap below the last row: 16 * 14 - 2 is 222, so the bar ends at
        // 274 together with that row.
        t.items.push_back({WC_SCROLLBAR, LYR_SCROLL_ID, "", 284, LYR_ROW_Y, 10,
                           LYR_PAGE_ROWS * LYR_ROW_STEP - 2, SBS_VERT});
        int x = 306;
        t.items.push_back({WC_BUTTON, IDOK, "OK", x, 6, 58, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
        t.items.push_back({WC_BUTTON, IDCANCEL, "Cancel", x, 22, 58, 14, push});
        t.items.push_back({WC_BUTTON, LYR_SETTINGS_ID, "Settings...", x, 52, 58, 14, push});
        t.items.push_back({WC_BUTTON, LYR_EDIT_APT_ID, "Edit Aperture", x, 68, 58, 14, push});
        t.items.push_back({WC_BUTTON, LYR_PGUP_ID, "PgUp", x, 196, 58, 14, push});
        t.items.push_back({WC_BUTTON, LYR_PGDN_ID, "PgDn", x, 212, 58, 14, push});
        t.items.push_back({WC_BUTTON, LYR_HOME_ID, "Home", x, 228, 58, 14, push});
        t.items.push_back({WC_BUTTON, LYR_END_ID, "End", x, 244, 58, 14, push});
        return t;
    }();
    return &tmpl;
}

const DlgTemplate LYR_MISSING_DLG = {
    LYR_MISSING_TEMPLATE,
    0,
    "Nonexistant Files",
    LYR_DLG_STYLE,
    0,
    0,
    260,
    150,
    {
        {WC_LISTBOX, LYR_MISSING_LIST_ID, "", 8, 8, 244, 84, WS_BORDER | WS_VSCROLL | WS_TABSTOP},
        {WC_STATIC, LYR_MISSING_TEXT_ID, "", 8, 96, 244, 28, SS_LEFT | SS_NOPREFIX},
        {WC_BUTTON, IDOK, "OK", 105, 130, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    },
};

// Takes the instance from the owner window; without an owner, or when it has none, the program's
// own module is used.
HINSTANCE lyrInstanceOf(HWND owner)
{
    if (owner) {
        HINSTANCE instance((uint32_t)GetWindowLongPtrA(owner, GWLP_HINSTANCE));
        if (instance) return instance;
    }
    return GetModuleHandleA(nullptr);
}

}  // namespace

void lyrRegisterTemplates(HINSTANCE instance)
{
    // Registration happens once per name, so each dialog can call this before it opens.
    for (const DlgTemplate *t : {lyrDialogTemplate(), &LYR_MISSING_DLG})
        if (!winFindDialog(instance, t->name)) winRegisterDialog(instance, t);
}

INT_PTR lyrShowGbrOpnDlgBox(HWND owner)
{
    if (gLyr) return IDCANCEL;  // one layer dialog at a time
    HINSTANCE instance = lyrInstanceOf(owner);
    lyrRegisterTemplates(instance);
    // The parentheses zero the whole state, which makes the flags false and the paths empty. The
    // two row fields need -1 explicitly, because 0 is a real row.
    LyrDialogState *state = new LyrDialogState();
    state->instance = instance;
    state->focusRow = -1;
    state->suppressNewName = -1;
    state->savedHelp = gHelpContext;
    // Must be set before the dialog is created, as WM_INITDIALOG already works on it.
    gLyr = state;
    gHelpContext = LYR_HELP_CONTEXT;
    INT_PTR result = DialogBoxParamA(instance, LYR_DIALOG_TEMPLATE, owner, lyrGbrOpnDlgProc, 0);
    // Done here as well as in lyrFinish, so the help context is also right when the dialog could
    // not be created.
    gHelpContext = state->savedHelp;
    gLyr = nullptr;
    delete state;
    return result;
}

INT_PTR lyrInvdDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        uiSetTitle(lyrInstanceOf(dialog), dialog, LYR_STR_CAPTION, "Nonexistant Files");
        char text[400];
        std::snprintf(text, sizeof text, "The above files defined in %s\n were not found", gJobPath);
        SetDlgItemTextA(dialog, LYR_MISSING_TEXT_ID, text);
        // Bounded by the layer count as well as by the stored count, so the list box gets at most
        // MAX_LAYERS lines.
        for (int k = 0; k < gLayerMissingFiles.count && k < MAX_LAYERS; k++) {
            const LayerMissingFile &m = gLayerMissingFiles.entry[k];
            char line[300];
            std::snprintf(line, sizeof line, "Layer %2d: %s", int(m.layer), m.path);
            SendDlgItemMessageA(dialog, LYR_MISSING_LIST_ID, LB_ADDSTRING, 0, (LPARAM)line);
        }
        return TRUE;
    }
    case WM_COMMAND:
        // IDCANCEL has no button in the template but arrives from Escape and from the close box.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void lyrShowInvdDlgBox(HWND owner)
{
    // With nothing missing no box appears, so callers need not test the count. The list is left as
    // it is for the caller to clear.
    if (gLayerMissingFiles.count <= 0) return;
    HINSTANCE instance = lyrInstanceOf(owner);
    lyrRegisterTemplates(instance);
    DialogBoxParamA(instance, LYR_MISSING_TEMPLATE, owner, lyrInvdDlgProc, 0);
}
