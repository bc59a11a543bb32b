// The folder browser as our own dialog: the caller's title, the current folder and a list of
// its subfolders (double click enters one, "[..]" goes up). An item list handed out is a
// heap copy of the folder's path, freed with CoTaskMemFree.
#include "platform/win/commdlg.h"

#include "platform/win/commdlg_internal.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Lets the user choose a folder and hands its path back as an item list. SHBrowseForFolderA first
// asks cdlgRoute who answers: a driver value or a cancel returns at once, and only the real route
// runs the modal dialog. A BffState on that call's stack reaches bffProc through the init
// parameter and carries the listed folder, the selection and the result. Entering a folder goes
// through bffNavigate, which refills the list and reports the new selection to the caller's
// callback. bffMakeList turns either answer into the block that SHGetPathFromIDListA reads and
// CoTaskMemFree releases.
constexpr int BFF_ID_TITLE = 0x3742;
constexpr int BFF_ID_STATUS = 0x3743;
constexpr int BFF_ID_PATH = 0x3744;
constexpr int BFF_ID_LIST = 0x3741;

const DlgTemplate &bffTemplate()
{
    static const DlgTemplate t{
        "#BrowseFolder",
        0,
        "Browse for Folder",
        DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
        0,
        0,
        200,
        172,
        {
            {WC_STATIC, BFF_ID_TITLE, "", 6, 6, 188, 18, SS_LEFT | SS_NOPREFIX},
            {WC_STATIC, BFF_ID_STATUS, "", 6, 26, 188, 9, SS_LEFTNOWORDWRAP | SS_NOPREFIX},
            {WC_STATIC, BFF_ID_PATH, "", 6, 38, 188, 9, SS_LEFTNOWORDWRAP | SS_NOPREFIX},
            {WC_LISTBOX, BFF_ID_LIST, nullptr, 6, 50, 188, 96,
             WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY},
            {WC_BUTTON, IDOK, "OK", 90, 152, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
            {WC_BUTTON, IDCANCEL, "Cancel", 144, 152, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        }};
    return t;
}

struct BffState {
    LPBROWSEINFOA bi;
    std::string dir;       // the folder listed
    std::string selected;  // the folder OK would choose
    std::string result;
};

std::string listEntry(HWND dlg)
{
    int sel = (int)SendDlgItemMessageA(dlg, BFF_ID_LIST, LB_GETCURSEL, 0, 0);
    if (sel < 0) return "";
    int len = (int)SendDlgItemMessageA(dlg, BFF_ID_LIST, LB_GETTEXTLEN, (WPARAM)sel, 0);
    if (len <= 0) return "";
    // LB_GETTEXT also writes a terminating NUL, so the buffer is one longer than LB_GETTEXTLEN
    // reports; the resize drops it again.
    std::string s(len + 1, '\0');
    SendDlgItemMessageA(dlg, BFF_ID_LIST, LB_GETTEXT, (WPARAM)sel, (LPARAM)s.data());
    s.resize(std::strlen(s.c_str()));
    return s;
}

void bffSelect(HWND dlg, BffState *st, const std::string &folder)
{
    // Stored before the callback runs, because the callback gets a pointer into this string.
    st->selected = folder;
    if (st->bi->lpfn) st->bi->lpfn(dlg, BFFM_SELCHANGED, (LPARAM)st->selected.c_str(), st->bi->lParam);
}

void bffNavigate(HWND dlg, BffState *st, const std::string &dir)
{
    st->dir = dir;
    SetDlgItemTextA(dlg, BFF_ID_PATH, dir.c_str());
    cdlgFillFolderList(GetDlgItem(dlg, BFF_ID_LIST), dir);
    bffSelect(dlg, st, dir);
}

INT_PTR bffProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BffState *st = (BffState *)GetWindowLongPtrA(dlg, DWLP_USER);
    if (msg == WM_INITDIALOG) {
        st = (BffState *)lParam;
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        SetDlgItemTextA(dlg, BFF_ID_TITLE, st->bi->lpszTitle ? st->bi->lpszTitle : "");
        bffNavigate(dlg, st, cdlgCurrentDir());
        SetFocus(GetDlgItem(dlg, BFF_ID_LIST));
        // Comes after the first navigation, so a BFFM_SETSELECTIONA sent from this callback
        // already finds st->dir as the base for a relative path.
        if (st->bi->lpfn) st->bi->lpfn(dlg, BFFM_INITIALIZED, 0, st->bi->lParam);
        return FALSE;
    }
    // Messages that arrive before WM_INITDIALOG find no state yet and are left to the default
    // handling.
    if (!st) return FALSE;
    switch (msg) {
    case BFFM_SETSELECTIONA: {
        if (!lParam) return TRUE;
        std::string path = cdlgNormalPath((const char *)lParam, st->dir);
        if (cdlgIsDir(path)) bffNavigate(dlg, st, path);
        return TRUE;
    }
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(dlg, IDOK), lParam != 0);
        return TRUE;
    case BFFM_SETSTATUSTEXTA:
        SetDlgItemTextA(dlg, BFF_ID_STATUS, lParam ? (const char *)lParam : "");
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == BFF_ID_LIST) {
            std::string to = cdlgFolderOfEntry(st->dir, listEntry(dlg));
            if (to.empty()) return TRUE;
            if (code == LBN_DBLCLK && cdlgIsDir(to)) bffNavigate(dlg, st, to);
            else if (code == LBN_SELCHANGE) bffSelect(dlg, st, listEntry(dlg) == "[..]" ? st->dir : to);
            return TRUE;
        }
        if (id == IDOK) {
            st->result = st->selected.empty() ? st->dir : st->selected;
            EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

LPITEMIDLIST bffMakeList(LPBROWSEINFOA bi, const std::string &path)
{
    if (bi->pszDisplayName) {
        // The display name is the last part of the path, or the whole path when there is none, as
        // for the root. The caller's buffer must hold MAX_PATH characters; a longer name is cut.
        std::string d, n;
        cdlgSplit(path, &d, &n);
        std::snprintf(bi->pszDisplayName, MAX_PATH, "%s", n.empty() ? path.c_str() : n.c_str());
    }
    char *copy = (char *)std::malloc(path.size() + 1);
    if (!copy) return nullptr;
    std::memcpy(copy, path.c_str(), path.size() + 1);
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

}  // namespace

const DlgTemplate &cdlgFolderTemplate() { return bffTemplate(); }

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA bi)
{
    if (!bi) return nullptr;
    std::string value;
    switch (cdlgRoute(TdCommonDialog::FOLDER, bi->lpszTitle ? bi->lpszTitle : "Browse for Folder", &value)) {
    case CdlgRoute::DRIVER_OK:
        return bffMakeList(bi, cdlgNormalPath(value, cdlgCurrentDir()));
    case CdlgRoute::DRIVER_CANCEL:
    case CdlgRoute::UNATTENDED:
        return nullptr;
    case CdlgRoute::REAL:
        break;
    }
    BffState st;
    st.bi = bi;
    // The dialog is modal, so st outlives every use of the pointer that bffProc keeps.
    INT_PTR r = DialogBoxIndirectParamA(HINSTANCE(), &bffTemplate(), bi->hwndOwner, bffProc, (LPARAM)&st);
    if (r != IDOK || st.result.empty()) return nullptr;
    return bffMakeList(bi, st.result);
}

BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path)
{
    if (!path) return FALSE;
    path[0] = '\0';
    if (!pidl) return FALSE;
    const char *p = reinterpret_cast<const char *>(pidl);
    // A path of 259 characters still fits with its NUL into MAX_PATH (260). A longer one gives
    // FALSE and leaves the caller's buffer empty.
    size_t n = strnlen(p, MAX_PATH);
    if (n >= MAX_PATH) return FALSE;
    std::memcpy(path, p, n + 1);
    return TRUE;
}

void CoTaskMemFree(LPVOID p) { std::free(p); }
