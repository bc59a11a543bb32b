// The file dialogs of the library (one wrapper around the system's open and save dialogs,
// the shared filter index, the multi-select slots), the file-exists prompt, and the wildcard
// expansion through a hidden list dialog. Owns the module state of all three.
#include "common/file_dialogs.h"

#include "common/helpers.h"
#include "platform/sys/memory.h"
#include "platform/sys/strings.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Setup clamps the slot count to at least 1 as well, so a multi-select dialog is never given an
// empty result area.
int gMultiSelectMax = DLG_MULTI_SELECT_MAX_DEFAULT;
// Shared by every file dialog here: the filter picked in one becomes the start value of the next,
// whatever its filter list. A caller with a different list should call dlgSetFilterIndex first.
int gFilterIndex = 0;

// The hidden list of a wildcard expansion.
HWND gExpandDlg;
// Directory part of the pattern. The list yields bare names, so pathExpandNext joins each one to
// this. With the dialog handle and two counters it forms one expansion state, so only one
// expansion can run at a time.
char gExpandDir[PATH_BUFFER_SIZE];
int gExpandCount = 0;
int gExpandNext = 0;

constexpr UINT STR_FILE_EXISTS = 4168;
constexpr UINT STR_CANCEL = 4192;
constexpr UINT STR_OK = 4193;
constexpr UINT STR_OVERWRITE = 4194;
constexpr UINT STR_BROWSE = 4195;

// The library's own templates, used when the program's instance has none of that name.
const DlgTemplate &existsTemplate(int mode)
{
    // The three boxes differ only in their buttons, spaced evenly across the width of 220. One
    // button of 50 starts at 85 (centre 110), two at 54 and 116 (margins of 54), three at 23, 85
    // and 147 (margins of 23). Being static, they stay valid after registration. The labels are
    // placeholders that existsProc replaces.
    static const DlgTemplate box1{
        "FileDlgBox1",
        0,
        "",
        DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        220,
        86,
        {
            {WC_STATIC, 5021, "", 8, 6, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, 5022, "", 8, 18, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, 5023, "", 8, 30, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_EDIT, DLG_EXISTS_EDIT_ID, "", 8, 44, 204, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
            {WC_BUTTON, DLG_EXISTS_OK_ID, "OK", 85, 64, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
        }};
    static const DlgTemplate box2{
        "FileDlgBox2",
        0,
        "",
        DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        220,
        86,
        {
            {WC_STATIC, 5021, "", 8, 6, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, 5022, "", 8, 18, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, 5023, "", 8, 30, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_EDIT, DLG_EXISTS_EDIT_ID, "", 8, 44, 204, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
            {WC_BUTTON, DLG_EXISTS_OK_ID, "Overwrite", 54, 64, 50, 14,
             BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
            {WC_BUTTON, DLG_EXISTS_CANCEL_ID, "Cancel", 116, 64, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        }};
    static const DlgTemplate box3{
        "FileDlgBox3",
        0,
        "",
        DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        220,
        86,
        {
            {WC_STATIC, 5021, "", 8, 6, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, 5022, "", 8, 18, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, 5023, "", 8, 30, 204, 9, SS_LEFT | SS_NOPREFIX},
            {WC_EDIT, DLG_EXISTS_EDIT_ID, "", 8, 44, 204, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
            {WC_BUTTON, DLG_EXISTS_OK_ID, "Overwrite", 23, 64, 50, 14,
             BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
            {WC_BUTTON, DLG_EXISTS_BROWSE_ID, "Browse", 85, 64, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
            {WC_BUTTON, DLG_EXISTS_CANCEL_ID, "Cancel", 147, 64, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        }};
    // Negative gives a lone OK, 0 gives Overwrite and Cancel, positive adds Browse. existsProc
    // makes the path editable in the positive case only.
    return mode < 0 ? box1 : mode == 0 ? box2 : box3;
}

const DlgTemplate &listTemplate()
{
    // Without WS_VISIBLE the dialog stays hidden; it exists just to hold the list box that LB_DIR
    // fills. LBS_SORT makes the expansion return its names in sorted order.
    static const DlgTemplate t{
        "IDD_LBDLGBOX",
        0,
        "",
        WS_POPUP | WS_CAPTION,
        0,
        0,
        120,
        90,
        {{WC_LISTBOX, DLG_EXPAND_LIST_ID, nullptr, 4, 4, 112, 82, WS_BORDER | WS_VSCROLL | LBS_SORT}}};
    return t;
}

// The template of the instance, or the library's own (registered there on first use).
void ensureTemplate(HINSTANCE instance, const DlgTemplate &t)
{
    if (!winFindDialog(instance, t.name)) winRegisterDialog(instance, &t);
}

// A missing string and an empty one both load as length 0, so either yields the fallback. Longer
// strings are cut at 255 characters.
std::string loadText(HINSTANCE instance, UINT id, const char *fallback)
{
    char buf[256];
    if (LoadStringA(instance, id, buf, sizeof buf) > 0) return buf;
    return fallback;
}

// Copies at most 259 characters and the NUL (the two may overlap).
void copyPath(char *out, const char *text)
{
    // A null text gives an empty string. The output needs room for PATH_BUFFER_SIZE bytes.
    size_t n = text ? strnlen(text, PATH_BUFFER_SIZE - 1) : 0;
    if (n) std::memmove(out, text, n);
    out[n] = '\0';
}

// Releases the one block behind all the record's text pointers; a second call finds no block and
// does nothing. The pointers inside rec->ofn are left as they were, so the record needs a new
// dlgFileSetup before another dlgFileRun.
void freeBlock(FileDialogRecord *rec)
{
    if (!rec->block) return;
    GlobalUnlock(rec->block);
    GlobalFree(rec->block);
    rec->block = HGLOBAL();
    rec->base = rec->initialDir = rec->result = rec->dirCopy = rec->nameCopy = nullptr;
}

void errorBox(HWND owner, DWORD code)
{
    char text[64];
    // The code is printed in decimal: FNERR_BUFFERTOOSMALL (0x3003) reads "E12291:OpenFile Error".
    std::snprintf(text, sizeof text, "E%ld:OpenFile Error", (long)code);
    MessageBoxA(owner, text, nullptr, MB_OK | MB_ICONERROR);
}

// The file-exists prompt's state for one opening.
struct ExistsPrompt {
    HINSTANCE instance;
    int mode;
    std::string title;
    std::string lines[3];
    std::string buttons[3];  // 5030, 5031, 5032
    // The caller's buffer of PATH_BUFFER_SIZE bytes; it fills the edit field and receives its text
    // when the box closes.
    char *path;
    // 1 to go ahead, 0 for cancel, 2 for Browse; kept apart from the dialog's return value, which
    // is the button id.
    int result;
};

INT_PTR existsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer. Messages can arrive before that, hence the
    // test of p further down. The state lives on the stack of dlgFileExistsPrompt, which the modal
    // loop keeps alive.
    ExistsPrompt *p = (ExistsPrompt *)GetWindowLongPtrA(dlg, DWLP_USER);
    if (msg == WM_INITDIALOG) {
        p = (ExistsPrompt *)lParam;
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        SetWindowTextA(dlg, p->title.c_str());
        for (int i = 0; i < 3; i++) SetDlgItemTextA(dlg, DLG_EXISTS_LINE1_ID + i, p->lines[i].c_str());
        // The smaller templates lack some of these buttons, so each is looked up before its text
        // is set.
        for (int i = 0; i < 3; i++)
            if (GetDlgItem(dlg, DLG_EXISTS_OK_ID + i))
                SetDlgItemTextA(dlg, DLG_EXISTS_OK_ID + i, p->buttons[i].c_str());
        SetDlgItemTextA(dlg, DLG_EXISTS_EDIT_ID, p->path);
        SendDlgItemMessageA(dlg, DLG_EXISTS_EDIT_ID, EM_LIMITTEXT, PATH_BUFFER_SIZE - 1, 0);
        SendDlgItemMessageA(dlg, DLG_EXISTS_EDIT_ID, EM_SETREADONLY, p->mode > 0 ? FALSE : TRUE, 0);
        return TRUE;
    }
    if (!p || msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    // -1 marks a command that does not close the box, such as a notification from the edit field.
    int result = -1;
    if (id == DLG_EXISTS_OK_ID) result = 1;
    else if (id == DLG_EXISTS_CANCEL_ID) result = 0;
    else if (id == DLG_EXISTS_BROWSE_ID) result = 2;
    else if (id == IDCANCEL) result = p->mode < 0 ? 1 : 0;  // Esc: OK when that is the only button
    if (result < 0) return FALSE;
    char text[PATH_BUFFER_SIZE] = "";
    GetDlgItemTextA(dlg, DLG_EXISTS_EDIT_ID, text, sizeof text);
    // Done for every closing button, Cancel included, so in the editable mode the caller's path
    // can change even when the answer is 0.
    copyPath(p->path, text);
    p->result = result;
    // Every id that gets here is above 0, which lets the caller tell a closed box from one that
    // could not be opened (0 or -1).
    EndDialog(dlg, id);
    return TRUE;
}

INT_PTR listProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

}  // namespace

// ---- The file dialog ------------------------------------------------------------------------------

int dlgFileSetup(FileDialogRecord *rec, HINSTANCE instance, HWND owner, UINT titleId, const char *path,
                 const char *defExt, const char *filter, DWORD flags, int mode, LPOFNHOOKPROC hook,
                 LPCSTR templateName)
{
    // A save yields one path, so multi-select is dropped before the flags decide the slot count
    // and the layout of the block.
    if (mode & DLG_FILE_MODE_SAVE) flags &= ~(DWORD)OFN_ALLOWMULTISELECT;
    // The Explorer style returns the selection as NUL-separated texts, the form that dlgFileRun
    // scans for.
    if (flags & OFN_ALLOWMULTISELECT) flags |= OFN_EXPLORER;
    rec->ofn = OPENFILENAMEA{};
    rec->block = HGLOBAL();
    // Cleared before the allocation, so a failed setup leaves a record that owns nothing.
    rec->base = rec->initialDir = rec->result = rec->dirCopy = rec->nameCopy = nullptr;
    rec->mode = mode;
    rec->title[0] = '\0';
    LoadStringA(instance, titleId, rec->title, DLG_FILE_TITLE_MAX);
    OPENFILENAMEA &o = rec->ofn;
    o.lStructSize = sizeof(OPENFILENAMEA);
    o.hwndOwner = owner;
    // Points into the record itself, so the record must stay in place between setup and run. The
    // extension and filter pointers are the caller's and must also last until the run ends.
    o.lpstrTitle = rec->title;
    o.lpstrDefExt = defExt;
    if (hook) {
        o.Flags |= OFN_ENABLEHOOK;
        o.lpfnHook = hook;
    }
    if (templateName) {
        o.Flags |= OFN_ENABLETEMPLATE;
        o.hInstance = instance;
        o.lpTemplateName = templateName;
    }
    o.Flags |= flags;

    rec->slots = (flags & OFN_ALLOWMULTISELECT) ? gMultiSelectMax : 1;
    if (rec->slots < 1) rec->slots = 1;
    // One block holds four areas in a row: the result, then the initial directory and copies of
    // directory and name, PATH_BUFFER_SIZE bytes each. It stays locked until freeBlock because the
    // dialog structure points into it.
    size_t resultSize = (size_t)rec->slots * DLG_FILE_SLOT_SIZE + 4;
    rec->block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, resultSize + 3 * PATH_BUFFER_SIZE);
    if (!rec->block) return 0;
    rec->base = (char *)GlobalLock(rec->block);
    if (!rec->base) {
        GlobalFree(rec->block);
        rec->block = HGLOBAL();
        return 0;
    }
    rec->result = rec->base;
    rec->initialDir = rec->base + resultSize;
    rec->dirCopy = rec->initialDir + PATH_BUFFER_SIZE;
    rec->nameCopy = rec->dirCopy + PATH_BUFFER_SIZE;
    o.lpstrFile = rec->result;
    o.nMaxFile = (DWORD)resultSize;
    o.lpstrFilter = filter;
    o.nFilterIndex = 1;

    // The initial directory and name from the path. (Short path forms belong to systems
    // this one is not, so the path is taken as it stands.)
    char name[PATH_BUFFER_SIZE] = "";
    if (path && *path) {
        pathSplit(path, rec->initialDir, name);
        if (rec->initialDir[0]) o.lpstrInitialDir = rec->initialDir;
    }
    // A bare extension becomes a pattern: a name of ".txt" is offered as "*.txt". It is built in a
    // second buffer because snprintf must not read and write the same one.
    if (name[0] == '.') {
        char pattern[PATH_BUFFER_SIZE];
        std::snprintf(pattern, sizeof pattern, "*%s", name);
        copyPath(name, pattern);
    }
    // The result area doubles as input: the dialog shows the text found there as the initial file
    // name.
    copyPath(rec->result, name);
    copyPath(rec->dirCopy, rec->initialDir);
    copyPath(rec->nameCopy, name);
    return 1;
}

// Runs the dialog prepared by dlgFileSetup and frees its block on every path, so each successful
// setup allows one run. The caller's path is written only on success; after a cancel or an error
// it keeps its old text.
int dlgFileRun(FileDialogRecord *rec, char *path)
{
    OPENFILENAMEA &o = rec->ofn;
    // Replaces the 1 that setup stored; the shared index decides.
    o.nFilterIndex = (DWORD)gFilterIndex;
    // Without the save bit in the mode, OFN_OVERWRITEPROMPT alone also selects the save dialog.
    bool save = (rec->mode & DLG_FILE_MODE_SAVE) || (o.Flags & OFN_OVERWRITEPROMPT);
    BOOL ok = save ? GetSaveFileNameA(&o) : GetOpenFileNameA(&o);
    // A plain cancel gives code 0, which is how it stays apart from a real failure and shows no
    // error box.
    DWORD code = ok ? 0 : CommDlgExtendedError();
    // Kept even after a cancel, so a filter change survives it.
    gFilterIndex = (int)o.nFilterIndex;
    int result = 0;
    if (ok) {
        size_t n;
        if (!save && (o.Flags & OFN_ALLOWMULTISELECT) && (o.Flags & OFN_EXPLORER)) {
            // The list: texts up to the empty one, all inside the result area.
            n = 0;
            while (n + 1 < o.nMaxFile && !(rec->result[n] == '\0' && rec->result[n + 1] == '\0')) n++;
            n += 2;
        } else {
            // Counts the NUL: 259 characters give 260 and pass, 260 characters give 261 and are
            // refused.
            n = strnlen(rec->result, o.nMaxFile) + 1;
            // A path beyond the data model's limit would not fit the caller's 261 bytes.
            if (n > PATH_BUFFER_SIZE) {
                code = FNERR_BUFFERTOOSMALL;
                n = 0;
            }
        }
        if (n > 0 && n <= o.nMaxFile) {
            std::memcpy(path, rec->result, n);
            // Adds one more NUL after the copied ones, so a single path also ends like a list. The
            // caller's buffer therefore needs n + 1 bytes: up to 261 for one path, up to nMaxFile
            // + 1 for a multi-selection.
            path[n] = '\0';
            result = 1;
        }
    }
    if (!result && code != 0 && !(rec->mode & DLG_FILE_MODE_OPEN_QUIET)) errorBox(o.hwndOwner, code);
    freeBlock(rec);
    return result;
}

namespace {

// Common route of the public wrappers. The path is both input (start directory and name) and
// output. A failed setup has already released its memory, so returning at once leaks nothing.
int fileDialog(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
               const char *filter, DWORD flags, int mode, LPOFNHOOKPROC hook, LPCSTR templateName,
               const char *initialDir)
{
    FileDialogRecord rec;
    if (!dlgFileSetup(&rec, instance, owner, titleId, path, defExt, filter, flags, mode, hook, templateName))
        return 0;
    // Set after setup so that an explicit directory wins over the one split from the path.
    if (initialDir) rec.ofn.lpstrInitialDir = initialDir;
    return dlgFileRun(&rec, path);
}

}  // namespace

// With OFN_ALLOWMULTISELECT the path buffer must hold the whole list, sized by
// dlgSetMultiSelectMax: slots times DLG_FILE_SLOT_SIZE plus 5 bytes.
int dlgOpenFile(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                const char *filter, DWORD flags, const char *initialDir)
{
    return fileDialog(instance, owner, titleId, path, defExt, filter, flags, DLG_FILE_MODE_BY_FLAGS, nullptr,
                      nullptr, initialDir);
}

int dlgSaveFile(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                const char *filter, DWORD flags)
{
    return fileDialog(instance, owner, titleId, path, defExt, filter, flags, DLG_FILE_MODE_SAVE, nullptr,
                      nullptr, nullptr);
}

// The flags choose the direction: OFN_OVERWRITEPROMPT brings up the save dialog, otherwise it is
// the open dialog. The Browse button of the file-exists prompt relies on this.
int dlgFileDialog(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                  const char *filter, DWORD flags)
{
    return fileDialog(instance, owner, titleId, path, defExt, filter, flags, DLG_FILE_MODE_BY_FLAGS, nullptr,
                      nullptr, nullptr);
}

// The quiet mode suppresses the error box, so a failure and a cancel both come back as a plain 0.
int dlgOpenFileHooked(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                      const char *filter, DWORD flags, LPOFNHOOKPROC hook, LPCSTR templateName)
{
    return fileDialog(instance, owner, titleId, path, defExt, filter, flags, DLG_FILE_MODE_OPEN_QUIET, hook,
                      templateName, nullptr);
}

int dlgSaveFileHooked(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                      const char *filter, DWORD flags, LPOFNHOOKPROC hook, LPCSTR templateName)
{
    return fileDialog(instance, owner, titleId, path, defExt, filter, flags, DLG_FILE_MODE_SAVE_QUIET, hook,
                      templateName, nullptr);
}

void dlgSetMultiSelectMax(int slots) { gMultiSelectMax = slots > 0 ? slots : 1; }
int dlgGetMultiSelectMax() { return gMultiSelectMax; }
int dlgGetFilterIndex() { return gFilterIndex; }
void dlgSetFilterIndex(int index) { gFilterIndex = index; }

// ---- The file-exists prompt -------------------------------------------------------------------------

int dlgFileExistsPrompt(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                        const char *filter, int mode)
{
    // With no path there is nothing to ask about, so the caller may go ahead.
    if (!path || !*path) return 1;
    ExistsPrompt p;
    p.instance = instance;
    p.mode = mode;
    p.title = titleId ? loadText(instance, titleId, "") : "";
    // Only the middle of the three lines gets text; the outer two stay empty.
    p.lines[1] = loadText(instance, STR_FILE_EXISTS, "File already exist");
    p.buttons[0] =
        mode < 0 ? loadText(instance, STR_OK, "OK") : loadText(instance, STR_OVERWRITE, "Overwrite");
    p.buttons[1] = loadText(instance, STR_BROWSE, "Browse");
    p.buttons[2] = loadText(instance, STR_CANCEL, "Cancel");
    p.path = path;
    p.result = 0;
    if (p.buttons[0].empty()) return 1;
    const DlgTemplate &t = existsTemplate(mode);
    // Must come before DialogBoxParamA, which finds the template by name in the instance.
    ensureTemplate(instance, t);
    INT_PTR r = DialogBoxParamA(instance, t.name, owner, existsProc, (LPARAM)&p);
    if (r <= 0) return 0;
    if (p.result == 2) {
        // The save dialog writes a path and a second NUL: one byte more than the caller's buffer.
        char chosen[PATH_BUFFER_SIZE + 1];
        // Browsing works on a copy, so backing out of the save dialog leaves the path as the
        // prompt returned it.
        copyPath(chosen, path);
        if (!dlgFileDialog(instance, owner, titleId, chosen, defExt, filter, OFN_OVERWRITEPROMPT)) return 0;
        copyPath(path, chosen);
        return 1;
    }
    return p.result;
}

// ---- Wildcard expansion --------------------------------------------------------------------------------

int pathExpandFirst(HINSTANCE, HWND window, const char *pattern, char *out)
{
    pathExpandClose();
    if (!pattern || !out) return -1;
    // A plain path needs no list: it is its own single match if it exists. No dialog is opened, so
    // the next pathExpandNext returns -1.
    if (!std::strpbrk(pattern, "*?")) {
        if (!pathExists(pattern)) return -1;
        copyPath(out, pattern);
        return 0;
    }
    char name[PATH_BUFFER_SIZE];
    pathSplit(pattern, gExpandDir, name);
    HINSTANCE instance =
        window ? HINSTANCE((uint32_t)GetWindowLongPtrA(window, GWLP_HINSTANCE)) : HINSTANCE();
    ensureTemplate(instance, listTemplate());
    gExpandDlg = CreateDialogParamA(instance, listTemplate().name, window, listProc, 0);
    if (!gExpandDlg) return -1;
    char listPattern[PATH_BUFFER_SIZE];
    copyPath(listPattern, pattern);
    // DDL_READWRITE adds no attributes, so the list takes ordinary files and no subdirectories or
    // drives. It gets a copy because LB_DIR takes a non-const text.
    SendDlgItemMessageA(gExpandDlg, DLG_EXPAND_LIST_ID, LB_DIR, DDL_READWRITE, (LPARAM)listPattern);
    gExpandCount = (int)SendDlgItemMessageA(gExpandDlg, DLG_EXPAND_LIST_ID, LB_GETCOUNT, 0, 0);
    gExpandNext = 0;
    return pathExpandNext(out);
}

int pathExpandNext(char *out)
{
    if (!gExpandDlg || !out) return -1;
    while (gExpandNext < gExpandCount) {
        // Advanced before the checks, so a skipped name is not tried again.
        int i = gExpandNext++;
        LRESULT len = SendDlgItemMessageA(gExpandDlg, DLG_EXPAND_LIST_ID, LB_GETTEXTLEN, (WPARAM)i, 0);
        // Also covers LB_ERR, which is negative. The length excludes the NUL, so 259 is the
        // longest name that fits the buffer.
        if (len < 0 || len >= PATH_BUFFER_SIZE) continue;  // a name the data model cannot hold
        char name[PATH_BUFFER_SIZE];
        SendDlgItemMessageA(gExpandDlg, DLG_EXPAND_LIST_ID, LB_GETTEXT, (WPARAM)i, (LPARAM)name);
        pathJoin(out, gExpandDir, name);
        return 0;
    }
    // The end of the list closes the dialog by itself; pathExpandClose is needed only by a caller
    // that stops early.
    pathExpandClose();
    return -1;
}

void pathExpandClose()
{
    // The window may already be gone, destroyed along with its owner, so the handle is checked
    // first. The state is reset either way, which makes repeated calls harmless.
    if (gExpandDlg && IsWindow(gExpandDlg)) DestroyWindow(gExpandDlg);
    gExpandDlg = HWND();
    gExpandDir[0] = '\0';
    gExpandCount = 0;
    gExpandNext = 0;
}
