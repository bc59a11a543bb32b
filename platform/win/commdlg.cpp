// The open and save file dialogs as our own dialogs of the window model, and what all common
// dialogs share: who answers a dialog, the extended error, the path helpers.
#include "platform/win/commdlg.h"

#include "platform/sys/files.h"
#include "platform/win/commdlg_internal.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <strings.h>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Kept per thread, so a failure in one thread's dialog doesn't overwrite the code another thread
// is about to read.
thread_local DWORD gCdlgError = 0;
// Read only while the test driver is active; cdlgRoute then shows the real dialog instead of
// taking a scripted answer.
bool gRealUnderDriver = false;

// Control ids, as the system's file dialogs number them.
constexpr int OFN_ID_CURDIR = 0x440;  // current directory
constexpr int OFN_ID_TYPELABEL = 0x441;
constexpr int OFN_ID_NAMELABEL = 0x442;
constexpr int OFN_ID_DIRLABEL = 0x443;
constexpr int OFN_ID_READONLY = 0x410;
constexpr int OFN_ID_FILES = 0x460;
constexpr int OFN_ID_DIRS = 0x461;
constexpr int OFN_ID_TYPES = 0x470;
constexpr int OFN_ID_NAME = 0x480;

// Both variants are built once, on the first call, and live until the program ends, so the
// returned reference stays valid. The file list sorts itself (LBS_SORT). The folder list has no
// such style because cdlgFillFolderList adds its entries in the order wanted, and the type list
// must keep the order of the filters because its index selects one.
const DlgTemplate &ofnTemplate(bool save)
{
    static const auto make = [](bool s) {
        return DlgTemplate{
            s ? "#SaveFile" : "#OpenFile",
            0,
            s ? "Save As" : "Open",
            DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
            0,
            0,
            282,
            166,
            {
                {WC_STATIC, OFN_ID_NAMELABEL, "File &name:", 6, 6, 100, 9, SS_LEFT},
                {WC_EDIT, OFN_ID_NAME, "", 6, 16, 100, 12,
                 WS_BORDER | WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL},
                {WC_LISTBOX, OFN_ID_FILES, nullptr, 6, 32, 100, 94,
                 WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_SORT},
                {WC_STATIC, OFN_ID_DIRLABEL, "&Folders:", 114, 6, 100, 9, SS_LEFT | WS_GROUP},
                {WC_STATIC, OFN_ID_CURDIR, "", 114, 18, 108, 9, SS_LEFTNOWORDWRAP | SS_NOPREFIX},
                {WC_LISTBOX, OFN_ID_DIRS, nullptr, 114, 32, 108, 94,
                 WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
                {WC_STATIC, OFN_ID_TYPELABEL, "Files of &type:", 6, 132, 100, 9, SS_LEFT | WS_GROUP},
                {WC_COMBOBOX, OFN_ID_TYPES, nullptr, 6, 144, 100, 70,
                 CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
                {WC_BUTTON, OFN_ID_READONLY, "&Read only", 114, 145, 80, 10,
                 BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP},
                {WC_BUTTON, IDOK, s ? "&Save" : "&Open", 228, 16, 48, 14,
                 BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
                {WC_BUTTON, IDCANCEL, "Cancel", 228, 34, 48, 14, BS_PUSHBUTTON | WS_TABSTOP},
            }};
    };
    static const DlgTemplate openT = make(false), saveT = make(true);
    return save ? saveT : openT;
}

// The state of one run of the dialog. It lives on the stack of ofnRun, and the dialog reaches it
// through DWLP_USER; that works because the modal call returns only after the dialog has ended.
struct OfnState {
    LPOPENFILENAMEA ofn;
    bool save;
    bool multi;
    std::string title;
    std::string dir;
    std::string pattern;  // ';'-separated list
    // Pairs of description and pattern list, in the order of the type combo box: entry i of the
    // box is filters[i] and has filterIndex i + 1.
    std::vector<std::pair<std::string, std::string>> filters;
    int filterIndex = 0;  // 1-based, 0 when there are no filters
    // Set when the dialog ends with IDCANCEL for a reason other than the user's Cancel; ofnRun
    // passes it on as the extended error.
    DWORD error = 0;
};

// Only blanks at the ends go: for "  a b " a is 2 and b is 4, which gives the three characters "a
// b". A text of nothing but blanks gives an empty one.
std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool hasWildcard(const std::string &s) { return s.find_first_of("*?") != std::string::npos; }

// Empty pieces are dropped, so nameMatches may look at p[0]. For example " *.hvx ; *.*;" gives
// "*.hvx" and "*".
std::vector<std::string> splitPatterns(const std::string &list)
{
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= list.size()) {
        size_t semi = list.find(';', from);
        std::string p = trim(list.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
        // To fnmatch "*.*" demands a dot in the name; in a Windows filter it means every file,
        // also one without an extension.
        if (p == "*.*") p = "*";
        if (!p.empty()) out.push_back(p);
        if (semi == std::string::npos) break;
        from = semi + 1;
    }
    return out;
}

bool nameMatches(const std::vector<std::string> &patterns, const std::string &name)
{
    for (const std::string &p : patterns) {
        if (name[0] == '.' && p[0] != '.') continue;  // hidden files only when asked for
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    }
    return false;
}

// Names typed in the name field: one plain text, or several in double quotes.
std::vector<std::string> parseNames(const std::string &text)
{
    std::vector<std::string> names;
    std::string t = trim(text);
    // Without quotes the blanks belong to the name: my file.txt is one name, not two.
    if (t.find('"') == std::string::npos) {
        if (!t.empty()) names.push_back(t);
        return names;
    }
    // Quoted and bare names may be mixed, and a missing last quote is tolerated: "a b" c "d gives
    // the names a b, c and d.
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] == '"') {
            size_t close = t.find('"', i + 1);
            std::string n = t.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            if (!n.empty()) names.push_back(n);
            if (close == std::string::npos) break;
            i = close + 1;
        } else if (t[i] == ' ' || t[i] == '\t') {
            i++;
        } else {
            size_t end = t.find_first_of(" \t\"", i);
            names.push_back(t.substr(i, end == std::string::npos ? std::string::npos : end - i));
            if (end == std::string::npos) break;
            i = end;
        }
    }
    return names;
}

// The reverse of parseNames: a single name is written without quotes, since parseNames takes an
// unquoted text as one name even with blanks in it; several are each quoted and separated by a
// blank.
std::string joinNames(const std::vector<std::string> &names)
{
    if (names.size() == 1) return names[0];
    std::string t;
    for (const std::string &n : names) {
        if (!t.empty()) t += ' ';
        t += '"' + n + '"';
    }
    return t;
}

// The buffer has one character more than the reported length for the NUL, and the result is cut at
// the first NUL, so a control that returns less than it announced leaves no padding. A missing
// control gives an empty text.
std::string dlgText(HWND dlg, int id)
{
    HWND item = GetDlgItem(dlg, id);
    int n = item ? GetWindowTextLengthA(item) : 0;
    std::string s(n + 1, '\0');
    if (item) GetWindowTextA(item, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// Lists the files of st->dir that match st->pattern, where an empty pattern means all. A directory
// that can't be read leaves the list empty without a message.
void ofnFillFiles(HWND dlg, OfnState *st)
{
    HWND list = GetDlgItem(dlg, OFN_ID_FILES);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    std::vector<std::string> patterns = splitPatterns(st->pattern.empty() ? "*" : st->pattern);
    std::error_code ec;
    for (fs::directory_iterator it(st->dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code for each entry: an entry that can't be examined must not end the
        // loop, which stops on ec. Such an entry counts as a file.
        std::error_code ec2;
        if (it->is_directory(ec2)) continue;
        std::string name = it->path().filename().string();
        if (nameMatches(patterns, name)) SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)name.c_str());
    }
}

// Callers pass a full path that they have checked. st->dir must be set before ofnFillFiles, which
// reads it, and a new pattern must already be in st->pattern. The name field is left to the
// caller.
void ofnNavigate(HWND dlg, OfnState *st, const std::string &dir)
{
    st->dir = dir;
    SetDlgItemTextA(dlg, OFN_ID_CURDIR, dir.c_str());
    cdlgFillFolderList(GetDlgItem(dlg, OFN_ID_DIRS), dir);
    ofnFillFiles(dlg, st);
}

// Takes the 1-based index of OPENFILENAME; 0 or a value past the end selects the first filter. It
// changes only the pattern and the combo box, so the caller must refill the file list afterwards.
// Without filters filterIndex stays 0 and the pattern is untouched.
void ofnSetFilter(HWND dlg, OfnState *st, int index)
{
    if (st->filters.empty()) return;
    if (index < 1 || index > (int)st->filters.size()) index = 1;
    st->filterIndex = index;
    st->pattern = st->filters[index - 1].second;
    SendDlgItemMessageA(dlg, OFN_ID_TYPES, CB_SETCURSEL, (WPARAM)(index - 1), 0);
}

int warn(HWND dlg, OfnState *st, const std::string &text, UINT type)
{
    return MessageBoxA(dlg, text.c_str(), st->title.c_str(), type);
}

// Writes the choice into the caller's structure; false when the buffer is too small.
bool ofnStore(OfnState *st, const std::string &dir, const std::vector<std::string> &names)
{
    LPOPENFILENAMEA ofn = st->ofn;
    std::string out;
    size_t nameOffset = 0;
    // One name is stored as a full path: for /d and a.hvx the buffer gets "/d/a.hvx", the name
    // offset is 8 - 5 = 3 and the extension offset below is 3 + 1 + 1 = 5, the h after the dot.
    if (names.size() == 1) {
        out = cdlgJoin(dir, names[0]);
        nameOffset = out.size() - names[0].size();
        out.push_back('\0');
    } else {
        // Several names are stored as the directory and then each name, all ended by a NUL: /d
        // with a and b gives "/d", "a", "b", and the name offset is 3, just behind the directory's
        // NUL.
        out = dir;
        out.push_back('\0');
        nameOffset = out.size();
        for (const std::string &n : names) {
            out += n;
            out.push_back('\0');
        }
    }
    if (st->multi) out.push_back('\0');  // the list form ends with an empty text
    // The size counts all the NULs. The second limit is there because the offsets and the reported
    // size are 16-bit fields.
    if (out.size() > ofn->nMaxFile || out.size() > 0xFFFF) {
        // As in Win32, the first two bytes of a buffer that is too small receive the size needed,
        // here capped at 65535; a caller may read it after FNERR_BUFFERTOOSMALL.
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
            WORD need = (WORD)std::min<size_t>(out.size(), 0xFFFF);
            std::memcpy(ofn->lpstrFile, &need, sizeof need);
        }
        return false;
    }
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    ofn->nFileOffset = (WORD)nameOffset;
    ofn->nFileExtension = 0;
    if (names.size() == 1) {
        size_t dot = names[0].rfind('.');
        if (dot != std::string::npos) ofn->nFileExtension = (WORD)(nameOffset + dot + 1);
    }
    // The title is cut to the caller's buffer if need be, which is no failure. A multiple
    // selection leaves it untouched, since there is no single name to give.
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0 && names.size() == 1) {
        std::snprintf(ofn->lpstrFileTitle, ofn->nMaxFileTitle, "%s", names[0].c_str());
    }
    return true;
}

// An empty result, also for a null pointer, switches off the completion of names in ofnOk.
std::string defaultExt(const OfnState *st)
{
    const char *e = st->ofn->lpstrDefExt;
    if (!e) return "";
    while (*e == '.') e++;  // "hvx" and ".hvx" both mean the extension hvx
    return e;
}

// Stores the choice first, so that flags and current directory change only when the caller really
// gets a result. A buffer that is too small ends the dialog as a cancel, with st->error telling it
// from the user's own Cancel.
void ofnFinish(HWND dlg, OfnState *st, const std::string &dir, const std::vector<std::string> &names)
{
    if (!ofnStore(st, dir, names)) {
        st->error = FNERR_BUFFERTOOSMALL;
        EndDialog(dlg, IDCANCEL);
        return;
    }
    // With the check box hidden there is nothing to read back, so the caller's OFN_READONLY stays
    // as it was passed.
    if (!(st->ofn->Flags & OFN_HIDEREADONLY)) {
        if (IsDlgButtonChecked(dlg, OFN_ID_READONLY)) st->ofn->Flags |= OFN_READONLY;
        else st->ofn->Flags &= ~(DWORD)OFN_READONLY;
    }
    // Unless the caller forbids it, the chosen directory becomes the current one, and later
    // relative paths resolve against it.
    if (!(st->ofn->Flags & OFN_NOCHANGEDIR)) SetCurrentDirectoryA(dir.c_str());
    EndDialog(dlg, IDOK);
}

// OK: a directory or pattern in the name field changes the listing; names end the dialog.
void ofnOk(HWND dlg, OfnState *st)
{
    std::vector<std::string> names = parseNames(dlgText(dlg, OFN_ID_NAME));
    // With an empty name field the selected entry of the file list is taken; with neither, OK does
    // nothing and the dialog stays open.
    if (names.empty()) {
        int sel = (int)SendDlgItemMessageA(dlg, OFN_ID_FILES, LB_GETCURSEL, 0, 0);
        if (sel < 0) return;
        char buf[MAX_PATH];
        // The text and its NUL must fit into buf, so a length of MAX_PATH is already too much.
        if (SendDlgItemMessageA(dlg, OFN_ID_FILES, LB_GETTEXTLEN, (WPARAM)sel, 0) >= MAX_PATH) return;
        SendDlgItemMessageA(dlg, OFN_ID_FILES, LB_GETTEXT, (WPARAM)sel, (LPARAM)buf);
        names.push_back(buf);
    }
    if (names.size() > 1 && st->multi) {
        // The list form has room for one directory only, so each name must be a plain one in the
        // listed directory. All are checked before anything is stored; the first bad one leaves
        // the dialog open.
        for (const std::string &n : names) {
            if (n.find('/') != std::string::npos || hasWildcard(n)) {
                warn(dlg, st, n + "\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
                return;
            }
            if ((st->ofn->Flags & OFN_FILEMUSTEXIST) && !cdlgExists(cdlgJoin(st->dir, n))) {
                warn(dlg, st, n + "\nFile not found.\nCheck the file name and try again.",
                     MB_OK | MB_ICONEXCLAMATION);
                return;
            }
        }
        ofnFinish(dlg, st, st->dir, names);
        return;
    }
    if (names.size() > 1) {  // several names where one is wanted
        warn(dlg, st, joinNames(names) + "\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    std::string typed = names[0];
    // Relative input counts from the directory being listed, not from the process's current one:
    // ".." while /a/b is listed opens /a.
    std::string full = cdlgNormalPath(typed, st->dir);
    if (cdlgIsDir(full)) {
        ofnNavigate(dlg, st, full);
        // The name of the folder just entered must not stay in the field, or the next OK would
        // look for it again inside that folder.
        SetDlgItemTextA(dlg, OFN_ID_NAME, hasWildcard(st->pattern) ? st->pattern.c_str() : "");
        return;
    }
    std::string dir, name;
    cdlgSplit(full, &dir, &name);
    // A missing directory is refused for a pattern, which needs something to list, and under
    // OFN_PATHMUSTEXIST. Otherwise a plain name in it goes on, and the caller may receive a path
    // whose directory does not exist.
    if (!cdlgIsDir(dir)) {
        if (hasWildcard(name) || (st->ofn->Flags & OFN_PATHMUSTEXIST)) {
            warn(dlg, st, typed + "\nThe path does not exist.\nCheck the path and try again.",
                 MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    if (hasWildcard(name)) {
        st->pattern = name;
        ofnNavigate(dlg, st, dir);
        SetDlgItemTextA(dlg, OFN_ID_NAME, name.c_str());
        return;
    }
    std::string ext = defaultExt(st);
    if (!ext.empty() && name.find('.') == std::string::npos) {
        std::string withExt = name + "." + ext;
        // Saving always adds the extension to a name without a dot. Opening keeps the bare name
        // only if that file exists and the extended one does not: with hvx, "job" becomes job.hvx
        // unless only job is there. The checks below rely on this final name.
        if (st->save || cdlgExists(cdlgJoin(dir, withExt)) || !cdlgExists(full)) name = withExt;
        full = cdlgJoin(dir, name);
    }
    if (!st->save && (st->ofn->Flags & OFN_FILEMUSTEXIST) && !cdlgExists(full)) {
        warn(dlg, st, typed + "\nFile not found.\nCheck the file name and try again.",
             MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Any answer but Yes returns to the open dialog, so the user can type another name.
    if (st->save && (st->ofn->Flags & OFN_OVERWRITEPROMPT) && cdlgExists(full)) {
        if (warn(dlg, st, full + " already exists.\nDo you want to replace it?",
                 MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    if (name.size() >= MAX_PATH || full.size() >= 0xFFFF) {
        warn(dlg, st, typed + "\nThe file name is not valid.", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    ofnFinish(dlg, st, dir, {name});
}

// A click in the file list: the name goes to the name field; with Ctrl in a multiple
// selection it is added to (or taken from) the names there.
void ofnFilePicked(HWND dlg, OfnState *st, bool toggle)
{
    int sel = (int)SendDlgItemMessageA(dlg, OFN_ID_FILES, LB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    int len = (int)SendDlgItemMessageA(dlg, OFN_ID_FILES, LB_GETTEXTLEN, (WPARAM)sel, 0);
    if (len < 0) return;
    // LB_GETTEXT writes a NUL after the text, hence the extra character; the resize takes it off
    // again.
    std::string name(len + 1, '\0');
    SendDlgItemMessageA(dlg, OFN_ID_FILES, LB_GETTEXT, (WPARAM)sel, (LPARAM)name.data());
    name.resize(len);
    if (toggle && st->multi) {
        // The name field itself holds the multiple selection. Patterns are removed first because
        // the field often starts with one: from *.hvx, Ctrl and a.hvx gives a.hvx, then b.hvx
        // gives both in quotes, and a.hvx again leaves b.hvx.
        std::vector<std::string> names = parseNames(dlgText(dlg, OFN_ID_NAME));
        names.erase(
            std::remove_if(names.begin(), names.end(), [](const std::string &n) { return hasWildcard(n); }),
            names.end());
        auto it = std::find(names.begin(), names.end(), name);
        if (it != names.end()) names.erase(it);
        else names.push_back(name);
        SetDlgItemTextA(dlg, OFN_ID_NAME, joinNames(names).c_str());
    } else {
        SetDlgItemTextA(dlg, OFN_ID_NAME, name.c_str());
    }
}

// The order matters: the filter sets the pattern, a wildcard in the initial name then replaces it,
// and ofnNavigate comes last because it fills the file list with whatever pattern is in force.
void ofnInit(HWND dlg, OfnState *st)
{
    LPOPENFILENAMEA ofn = st->ofn;
    SetWindowTextA(dlg, st->title.c_str());
    for (const auto &f : st->filters)
        SendDlgItemMessageA(dlg, OFN_ID_TYPES, CB_ADDSTRING, 0, (LPARAM)f.first.c_str());
    if (st->filters.empty()) EnableWindow(GetDlgItem(dlg, OFN_ID_TYPES), FALSE);
    ofnSetFilter(dlg, st, (int)ofn->nFilterIndex);
    if (ofn->Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dlg, OFN_ID_READONLY), SW_HIDE);
    else CheckDlgButton(dlg, OFN_ID_READONLY, (ofn->Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);

    // The start: a directory in the initial name wins over the initial directory, then the
    // current directory.
    std::string cwd = cdlgCurrentDir();
    std::string dir = cwd;
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
        // A relative initial directory counts from the current one; if it is no directory it is
        // ignored without an error.
        std::string d = cdlgNormalPath(ofn->lpstrInitialDir, cwd);
        if (cdlgIsDir(d)) dir = d;
    }
    std::string initial;
    // The caller's buffer is read only up to nMaxFile, in case it holds no NUL.
    if (ofn->lpstrFile && ofn->nMaxFile > 0)
        initial.assign(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    std::string name = initial;
    // For /jobs/a.hvx the dialog starts in /jobs with a.hvx in the field; if the whole path is a
    // directory it starts there with an empty field. If the directory part does not exist, the
    // start directory stays and the text is shown as given.
    if (initial.find('/') != std::string::npos) {
        std::string full = cdlgNormalPath(initial, dir), d, n;
        if (cdlgIsDir(full)) {
            d = full;
        } else {
            cdlgSplit(full, &d, &n);
        }
        if (cdlgIsDir(d)) {
            dir = d;
            name = n;
        }
    }
    if (hasWildcard(name)) st->pattern = name;
    SetDlgItemTextA(dlg, OFN_ID_NAME, name.c_str());
    ofnNavigate(dlg, st, dir);
    HWND edit = GetDlgItem(dlg, OFN_ID_NAME);
    SetFocus(edit);
    // Selects the whole name, so that the first key typed replaces it.
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

// The state arrives as the lParam of WM_INITDIALOG and is kept in DWLP_USER; messages that come
// before it find a null state and are left to the default handling.
INT_PTR ofnProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    OfnState *st = (OfnState *)GetWindowLongPtrA(dlg, DWLP_USER);
    if (msg == WM_INITDIALOG) {
        st = (OfnState *)lParam;
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        ofnInit(dlg, st);
        // The hook runs after ofnInit, so it finds the controls filled and can change them. It
        // gets the OPENFILENAME in lParam, and its result is ignored here.
        if ((st->ofn->Flags & OFN_ENABLEHOOK) && st->ofn->lpfnHook)
            st->ofn->lpfnHook(dlg, WM_INITDIALOG, wParam, (LPARAM)st->ofn);
        return FALSE;  // the focus is set
    }
    if (!st) return FALSE;
    // A nonzero result from the hook means it dealt with the message, and the dialog does nothing
    // more with it, even for OK and Cancel.
    if ((st->ofn->Flags & OFN_ENABLEHOOK) && st->ofn->lpfnHook && st->ofn->lpfnHook(dlg, msg, wParam, lParam))
        return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        ofnOk(dlg, st);
        return TRUE;
    case IDCANCEL:
        EndDialog(dlg, IDCANCEL);
        return TRUE;
    case OFN_ID_FILES:
        if (code == LBN_SELCHANGE) ofnFilePicked(dlg, st, GetKeyState(VK_CONTROL) < 0);
        if (code == LBN_DBLCLK) {
            // Picked without the toggle even when Ctrl is down, so that the field holds exactly
            // the double-clicked name when ofnOk reads it.
            ofnFilePicked(dlg, st, false);
            ofnOk(dlg, st);
        }
        return TRUE;
    case OFN_ID_DIRS:
        if (code == LBN_DBLCLK) {
            int sel = (int)SendDlgItemMessageA(dlg, OFN_ID_DIRS, LB_GETCURSEL, 0, 0);
            if (sel < 0) return TRUE;
            int len = (int)SendDlgItemMessageA(dlg, OFN_ID_DIRS, LB_GETTEXTLEN, (WPARAM)sel, 0);
            std::string entry(len > 0 ? len + 1 : 1, '\0');
            SendDlgItemMessageA(dlg, OFN_ID_DIRS, LB_GETTEXT, (WPARAM)sel, (LPARAM)entry.data());
            entry.resize(std::strlen(entry.c_str()));
            std::string to = cdlgFolderOfEntry(st->dir, entry);
            // The folder may have gone since the list was filled; the listing then stays as it is.
            if (!to.empty() && cdlgIsDir(to)) ofnNavigate(dlg, st, to);
        }
        return TRUE;
    case OFN_ID_TYPES:
        if (code == CBN_SELCHANGE) {
            int sel = (int)SendDlgItemMessageA(dlg, OFN_ID_TYPES, CB_GETCURSEL, 0, 0);
            if (sel >= 0) {
                ofnSetFilter(dlg, st, sel + 1);
                std::string typed = dlgText(dlg, OFN_ID_NAME);
                // A file name the user typed survives a change of type; only an empty field or a
                // pattern is replaced by the new pattern.
                if (typed.empty() || hasWildcard(typed))
                    SetDlgItemTextA(dlg, OFN_ID_NAME, st->pattern.c_str());
                ofnFillFiles(dlg, st);
            }
        }
        return TRUE;
    default:
        return FALSE;
    }
}

// Reads the Win32 form of texts each ended by a NUL, with an empty one at the end: "Jobs",
// "*.hvx", "All", "*.*" and the empty text give two pairs. A null filter gives none.
std::vector<std::pair<std::string, std::string>> parseFilter(LPCSTR filter)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    const char *p = filter;
    while (*p) {
        std::string desc = p;
        p += desc.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        out.push_back({desc, pattern});
        // An empty pattern may be the list's own end, and p already stands behind it, so the loop
        // must not look at *p again.
        if (pattern.empty()) break;  // a pair cut short ends the list
    }
    return out;
}

// The driver's value: one path, or paths of one directory separated by '\n'.
BOOL ofnFromDriver(OfnState *st, const std::string &value)
{
    std::vector<std::string> paths;
    size_t from = 0;
    while (from <= value.size()) {
        size_t nl = value.find('\n', from);
        std::string p = value.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!p.empty()) paths.push_back(p);
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    // An answer that does not fit the dialog is a mistake in the test's script, so it is reported
    // as a failure besides the FALSE that the caller gets.
    if (paths.empty() || (paths.size() > 1 && !st->multi)) {
        tdFail("common dialog answer: no path, or several paths for a single selection");
        cdlgSetError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    std::string dir;
    std::vector<std::string> names;
    for (const std::string &p : paths) {
        std::string d, n;
        cdlgSplit(cdlgNormalPath(p, cdlgCurrentDir()), &d, &n);
        // The first path decides the directory and the others must agree: /d/a and /d/b give /d
        // with a and b. A path without a name part, such as /, is refused.
        if (names.empty()) dir = d;
        if (d != dir || n.empty()) {
            tdFail("common dialog answer: the paths of a multiple selection are not in one directory");
            cdlgSetError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
        names.push_back(n);
    }
    // Uses the same storing step as the real dialog, so the caller sees the same buffer layout,
    // offsets and size report.
    if (!ofnStore(st, dir, names)) {
        cdlgSetError(FNERR_BUFFERTOOSMALL);
        return FALSE;
    }
    return TRUE;
}

// The common path of both calls: check the structure, build the state, ask cdlgRoute who answers,
// and only for REAL run the dialog.
BOOL ofnRun(LPOPENFILENAMEA ofn, bool save)
{
    // Cleared first, so that after a plain Cancel CommDlgExtendedError gives 0 and not the code of
    // an earlier call.
    cdlgSetError(0);
    if (!ofn) {
        cdlgSetError(CDERR_INITIALIZATION);
        return FALSE;
    }
    if (ofn->lStructSize != sizeof(OPENFILENAMEA)) {
        cdlgSetError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) && !ofn->lpfnHook) {
        cdlgSetError(CDERR_NOHOOK);
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        cdlgSetError(CDERR_INITIALIZATION);
        return FALSE;
    }
    OfnState st;
    st.ofn = ofn;
    st.save = save;
    // Saving has a single target, so OFN_ALLOWMULTISELECT is ignored there.
    st.multi = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    st.title = ofn->lpstrTitle && *ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    st.filters = parseFilter(ofn->lpstrFilter);
    std::string value;
    switch (
        cdlgRoute(save ? TdCommonDialog::SAVE_FILE : TdCommonDialog::OPEN_FILE, st.title.c_str(), &value)) {
    case CdlgRoute::DRIVER_OK:
        return ofnFromDriver(&st, value);
    case CdlgRoute::DRIVER_CANCEL:
    case CdlgRoute::UNATTENDED:
        return FALSE;
    case CdlgRoute::REAL:
        break;
    }
    INT_PTR r =
        DialogBoxIndirectParamA(ofn->hInstance, &ofnTemplate(save), ofn->hwndOwner, ofnProc, (LPARAM)&st);
    // The type last selected is handed back even after Cancel; without filters the caller's value
    // is left alone.
    if (st.filterIndex > 0) ofn->nFilterIndex = (DWORD)st.filterIndex;
    if (r == -1) {
        cdlgSetError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    cdlgSetError(st.error);
    return r == IDOK && st.error == 0;
}

}  // namespace

// ---- Shared by the common dialogs -----------------------------------------------------------------

void winUseRealCommonDialogs(bool on) { gRealUnderDriver = on; }

// With the driver on, the scripted answer decides unless the real dialogs were asked for; a Cancel
// and a missing answer both come back as DRIVER_CANCEL. Without the driver the dialog is shown
// only on the x11 display. Elsewhere nobody could close it, so it counts as cancelled, with a line
// on standard error.
CdlgRoute cdlgRoute(TdCommonDialog kind, const char *title, std::string *value)
{
    if (tdActive()) {
        if (gRealUnderDriver) return CdlgRoute::REAL;
        return tdTakeCommonDialogResult(kind, value) == 1 ? CdlgRoute::DRIVER_OK : CdlgRoute::DRIVER_CANCEL;
    }
    const char *display = winDisplayName();
    if (display && std::strcmp(display, "x11") == 0) return CdlgRoute::REAL;
    std::fprintf(stderr, "%s: no display, cancelled\n", title ? title : "");
    std::fflush(stderr);
    return CdlgRoute::UNATTENDED;
}

void cdlgSetError(DWORD code) { gCdlgError = code; }

DWORD CommDlgExtendedError() { return gCdlgError; }

// Falls back to the root when the current directory can't be determined, for example because it
// was removed.
std::string cdlgCurrentDir()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string("/") : p.string();
}

// Works on the text alone: ".." takes away the component before it without following links, and
// the path need not exist. "../x/" from /a/b gives /a/x. The final slash goes, except for the root
// itself, so that cdlgSplit finds a name after the last slash.
std::string cdlgNormalPath(const std::string &path, const std::string &base)
{
    fs::path p(path);
    if (p.is_relative()) p = fs::path(base) / p;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? std::string("/") : s;
}

// Links are followed, and an error, such as a missing permission, counts as no directory.
bool cdlgIsDir(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool cdlgExists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

// Hidden folders are left out, and the order ignores case. An unreadable directory gives an empty
// list.
std::vector<std::string> cdlgSubdirs(const std::string &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (it->is_directory(ec2)) out.push_back(name);
    }
    std::sort(out.begin(), out.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    return out;
}

// The slash stays only for the root: /a/b gives /a and b, /a gives / and a, a alone gives an empty
// directory, and / gives / with an empty name.
void cdlgSplit(const std::string &path, std::string *dir, std::string *name)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        *dir = "";
        *name = path;
    } else {
        *dir = slash == 0 ? std::string("/") : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

std::string cdlgJoin(const std::string &dir, const std::string &name)
{
    if (dir.empty()) return name;
    // The root already ends in a slash; adding another would give "//a".
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The brackets are what cdlgFolderOfEntry takes off again, so both must change together. The root
// has no parent and therefore no "[..]" entry.
void cdlgFillFolderList(HWND list, const std::string &dir)
{
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (dir != "/") SendMessageA(list, LB_ADDSTRING, 0, (LPARAM) "[..]");
    for (const std::string &d : cdlgSubdirs(dir)) {
        std::string entry = "[" + d + "]";
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)entry.c_str());
    }
}

std::string cdlgFolderOfEntry(const std::string &dir, const std::string &entry)
{
    // Three characters are the least for a folder: two brackets and one letter. Anything else
    // gives an empty path, which callers take as nothing to open.
    if (entry.size() < 3 || entry.front() != '[' || entry.back() != ']') return "";
    std::string name = entry.substr(1, entry.size() - 2);
    // The parent is cut from the text of dir: from /a/b to /a, from /a to the root.
    if (name == "..") {
        std::string d, n;
        cdlgSplit(dir, &d, &n);
        return d.empty() ? std::string("/") : d;
    }
    return cdlgJoin(dir, name);
}

// ---- Open and save ------------------------------------------------------------------------------

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return ofnRun(ofn, false); }

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return ofnRun(ofn, true); }

const DlgTemplate &cdlgFileTemplate(bool save) { return ofnTemplate(save); }

// Runs the template check over the file, colour and folder dialogs and puts the template's name
// before each problem found; an empty result means that none was reported.
std::vector<std::string> winCheckCommonDialogTemplates()
{
    std::vector<std::string> out;
    for (const DlgTemplate *t :
         {&cdlgFileTemplate(false), &cdlgFileTemplate(true), &cdlgColorTemplate(), &cdlgFolderTemplate()})
        for (const std::string &s : winCheckDialogTemplate(t)) out.push_back(std::string(t->name) + ": " + s);
    return out;
}
