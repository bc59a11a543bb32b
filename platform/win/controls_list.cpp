// The list box (single selection, tab stops, directory listings, double click) and the combo
// box (simple, drop-down, drop-down list) built on it, with the LBN_ and CBN_ notifications
// in Win32's order.
#include "platform/win/controls_internal.h"

#include "platform/display/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win_internal.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <strings.h>

// Declared here because comboEditProc passes messages straight to it; the combo box's edit field
// is an ordinary edit with comboEditProc in front.
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);

namespace {

// Messages from a combo box's list to its combo box.
constexpr UINT CBP_LISTSELCHANGE = 0x7F00;
constexpr UINT CBP_LISTDONE = 0x7F01;  // wParam 1: chosen, 0: cancelled
constexpr UINT CBP_LISTDBLCLK = 0x7F02;
// Child id of the edit field. WM_COMMAND handling compares window handles and not this id.
constexpr int COMBO_EDIT_ID = 1001;
constexpr int COMBO_LIST_ID = 1000;

// One row. The text is the list's own copy, and data is an application value that starts at 0 and
// goes in and out through LB_SETITEMDATA and LB_GETITEMDATA.
struct LbItem {
    std::string text;
    ULONG_PTR data = 0;
};

// State of one list window. cur is -1 when nothing is selected, top is the first row shown, and an
// itemHeight of 0 means the height comes from the font.
struct ListState {
    std::vector<LbItem> items;
    int cur = -1;
    int top = 0;
    int itemHeight = 0;
    std::vector<int> tabs;  // pixels
    HFONT font;
    bool tracking = false;
    // The selection at the moment the button went down. The release compares it with cur to decide
    // whether LBN_SELCHANGE is due.
    int pressSel = -1;
    HWND combo;  // set for a combo box's list
};
// Keyed by window id. A std::map keeps references to its entries valid while others are added, so
// a ListState reference lasts until WM_NCDESTROY erases that window's entry.
std::map<uint32_t, ListState> gLists;

// Looking up an unknown id creates a default entry. Code that has just run a notification should
// test IsWindow before coming here, or it would bring back an entry for a destroyed window.
ListState &ls(HWND h) { return gLists[h.id]; }
DWORD styleOf(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// Measures through a temporary memory DC, so it works outside painting. The old font goes back in
// before DeleteDC, and the result is at least 1 because the row height is used as a divisor.
int fontHeight(HWND h)
{
    HDC dc = CreateCompatibleDC(HDC());
    HGDIOBJ old = SelectObject(dc, ctlFont(h));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return std::max(1, (int)tm.tmHeight);
}

// A height set with LB_SETITEMHEIGHT wins; otherwise a row is the font height plus one pixel. Both
// cases give a positive number, which the divisions in visibleItems and itemAt depend on.
int itemHeight(HWND h)
{
    ListState &s = ls(h);
    return s.itemHeight > 0 ? s.itemHeight : fontHeight(h) + 1;
}

// Counts whole rows, so a partly shown last row is left out: a 100 pixel client area with 16 pixel
// rows gives 6. The minimum of 1 keeps the scroll arithmetic meaningful in a very small window.
int visibleItems(HWND h)
{
    RECT c;
    GetClientRect(h, &c);
    return std::max(1, (int)c.bottom / itemHeight(h));
}

// A standalone list notifies its parent if it has LBS_NOTIFY. A combo box's list reports to the
// combo box instead, and codes other than a selection change or double click, such as the focus
// ones, are dropped there.
void lbNotify(HWND h, int code)
{
    ListState &s = ls(h);
    if (s.combo) {
        if (code == LBN_SELCHANGE) SendMessageA(s.combo, CBP_LISTSELCHANGE, 0, 0);
        else if (code == LBN_DBLCLK) SendMessageA(s.combo, CBP_LISTDBLCLK, 0, 0);
        return;
    }
    if (styleOf(h) & LBS_NOTIFY) ctlNotify(h, code);
}

// The range ends at the last index and the page is the visible row count, so the thumb stops at
// the same place as lbSetTop. With 10 items and 4 visible rows the range is 0 to 9, the page 4 and
// the last position 6.
void lbScrollBar(HWND h)
{
    if (!(styleOf(h) & WS_VSCROLL)) return;
    ListState &s = ls(h);
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, (int)s.items.size() - 1),
                  (UINT)visibleItems(h),
                  s.top,
                  0};
    if (styleOf(h) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(h, SB_VERT, &si, TRUE);
}

// Clamps top so that the last page stays full. The scroll bar is refreshed even when top is
// unchanged, because callers also come here after the item count, row height or window size has
// changed.
void lbSetTop(HWND h, int top)
{
    ListState &s = ls(h);
    int maxTop = std::max(0, (int)s.items.size() - visibleItems(h));
    top = std::max(0, std::min(top, maxTop));
    if (top != s.top) {
        s.top = top;
        InvalidateRect(h, nullptr, TRUE);
    }
    lbScrollBar(h);
}

// Scrolls by the least amount needed. With 5 visible rows and top 0, item 7 gives top 3, which
// makes it the last whole row; an item above the view becomes the first row.
void lbEnsureVisible(HWND h, int i)
{
    ListState &s = ls(h);
    if (i < 0) return;
    int vis = visibleItems(h);
    if (i < s.top) lbSetTop(h, i);
    else if (i >= s.top + vis) lbSetTop(h, i - vis + 1);
}

// Moves the selection without notifying, as Win32 expects for a selection set by the program. An
// index past the end clears the selection. User input goes through userSelect, or notifies on
// button release.
void lbSelect(HWND h, int i)
{
    ListState &s = ls(h);
    if (i >= (int)s.items.size()) i = -1;
    if (s.cur != i) {
        s.cur = i;
        InvalidateRect(h, nullptr, TRUE);
    }
    lbEnsureVisible(h, i);
}

bool prefixMatch(const std::string &item, const char *prefix)
{
    size_t n = strlen(prefix);
    return item.size() >= n && strncasecmp(item.c_str(), prefix, n) == 0;
}

// Win32's search: from the item after start, round the list.
int lbFind(HWND h, int start, const char *text, bool exact)
{
    ListState &s = ls(h);
    int n = (int)s.items.size();
    if (!text || n == 0) return LB_ERR;
    // A start outside the list counts as -1, so the search begins with item 0.
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; k++) {
        // k runs from 1 to n, so the start item itself is tested last. With 4 items and start 2
        // the order is 3, 0, 1, 2.
        int i = (start + k) % n;
        if (exact ? strcasecmp(s.items[i].text.c_str(), text) == 0 : prefixMatch(s.items[i].text, text))
            return i;
    }
    return LB_ERR;
}

// An index outside the list, -1 included, appends. Returns the index where the item landed.
int lbInsert(HWND h, int at, const char *text)
{
    ListState &s = ls(h);
    std::string t = text ? text : "";
    if (at < 0 || at > (int)s.items.size()) at = (int)s.items.size();
    s.items.insert(s.items.begin() + at, LbItem{t, 0});
    // The selection belongs to the item, not the position: inserting at 2 while item 2 is selected
    // moves cur to 3.
    if (s.cur >= at) s.cur++;
    lbScrollBar(h);
    InvalidateRect(h, nullptr, TRUE);
    return at;
}

// With LBS_SORT the item goes in after those that compare less or equal without regard to case, so
// equal texts keep their order of arrival. The scan relies on the list being in order already;
// LB_INSERTSTRING bypasses it.
int lbAdd(HWND h, const char *text)
{
    ListState &s = ls(h);
    int at = (int)s.items.size();
    if (styleOf(h) & LBS_SORT) {
        std::string t = text ? text : "";
        at = 0;
        while (at < (int)s.items.size() && strcasecmp(s.items[at].text.c_str(), t.c_str()) <= 0) at++;
    }
    return lbInsert(h, at, text);
}

// Splits the pattern into a directory and a file pattern, collects the names, then adds files
// before bracketed directories. Returns the index of the last item added, or LB_ERR if the
// directory can't be opened or nothing was added.
int lbDir(HWND h, UINT attrs, const char *pattern)
{
    namespace fs = std::filesystem;
    std::string wildcard = pattern && *pattern ? pattern : "*";
    // Windows separators become '/', so "docs\*.txt" is split into the directory "docs" and the
    // pattern "*.txt".
    std::replace(wildcard.begin(), wildcard.end(), '\\', '/');
    std::string dir = ".", pat = wildcard;
    size_t slash = wildcard.rfind('/');
    if (slash != std::string::npos) {
        // A slash at position 0 means the root; substr would give an empty directory name there.
        dir = slash == 0 ? "/" : wildcard.substr(0, slash);
        pat = wildcard.substr(slash + 1);
    }
    // In DOS patterns "*.*" means every file, but fnmatch would insist on a dot in the name, so it
    // is turned into "*".
    if (pat.empty() || pat.compare("*.*") == 0) pat.assign(1, '*');
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return LB_ERR;
    std::vector<std::string> dirs, files;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        bool isDir = it->is_directory(ec);
        if (isDir) {
            // Directories are listed whatever the file pattern says. Names that start with a dot
            // are left out, even with DDL_HIDDEN.
            if ((attrs & DDL_DIRECTORY) && name[0] != '.') {
                std::string entry(1, '[');
                entry.append(name).push_back(']');
                dirs.push_back(entry);
            }
        } else if (!(attrs & DDL_EXCLUSIVE) && fnmatch(pat.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
            // A leading dot is what marks a file as hidden on this file system, so it stands in
            // for the hidden attribute.
            if (name[0] == '.' && !(attrs & DDL_HIDDEN)) continue;
            files.push_back(name);
        }
    }
    // The entry for the parent directory is made here, since directory_iterator skips "." and
    // "..". A listing of "/" gets none.
    if ((attrs & DDL_DIRECTORY) && fs::absolute(dir, ec) != fs::path("/")) dirs.push_back("[..]");
    std::sort(files.begin(), files.end(), [](const std::string &a, const std::string &b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    std::sort(dirs.begin(), dirs.end());
    // lbAdd still applies LBS_SORT, so in a sorted list files and directories mix, and the index
    // returned is that of the last insertion, not necessarily the last row.
    int last = LB_ERR;
    for (const std::string &f : files) last = lbAdd(h, f.c_str());
    for (const std::string &d : dirs) last = lbAdd(h, d.c_str());
    return last;
}

// Draws the text piece by piece, split at tabs when LBS_USETABSTOPS is set. Tab positions are
// measured from the text's left edge, 2 pixels inside the row.
void drawItemText(HDC dc, HWND h, const std::string &t, RECT r)
{
    ListState &s = ls(h);
    bool useTabs = (styleOf(h) & LBS_USETABSTOPS) != 0;
    int x = r.left + 2;
    size_t from = 0;
    // Kept for the whole row, so a stop that was used or passed by one piece isn't tried again for
    // the next.
    int tabIndex = 0;
    for (;;) {
        size_t tab = useTabs ? t.find('\t', from) : std::string::npos;
        std::string part = t.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        TextOutA(dc, x, r.top, part.c_str(), (int)part.size());
        if (tab == std::string::npos) break;
        SIZE sz{};
        GetTextExtentPoint32A(dc, part.c_str(), (int)part.size(), &sz);
        // The end of the piece relative to the text origin, the same scale as the stops in s.tabs.
        int end = x + sz.cx - (r.left + 2);
        // The next tab stop after the text.
        int stop = 0;
        for (;;) {
            int v;
            if (tabIndex < (int)s.tabs.size()) v = s.tabs[tabIndex];
            else {
                // Stops beyond the stored ones are computed. With none stored they fall at 48, 96
                // and so on; a single stop of 40 repeats at 80, 120; stops of 40 and 100 go on at
                // 148, 196.
                int step = s.tabs.size() == 1 ? s.tabs[0] : 48;
                int base = s.tabs.empty() || s.tabs.size() == 1 ? 0 : s.tabs.back();
                v = base + step * (tabIndex - (s.tabs.size() <= 1 ? 0 : (int)s.tabs.size() - 1) +
                                   (s.tabs.size() <= 1 ? 1 : 0));
            }
            tabIndex++;
            // A stop must lie strictly beyond the text. With stops at 40 and 100, a piece ending
            // at 40 goes on to 100.
            if (v > end) {
                stop = v;
                break;
            }
        }
        x = r.left + 2 + stop;
        from = tab + 1;
    }
}

// Fills the whole client area first, because WM_ERASEBKGND leaves the background alone, then draws
// rows from top until one would start below the client area. A partly visible last row is drawn
// too.
void paintList(HWND h, HDC dc)
{
    ListState &s = ls(h);
    RECT c;
    GetClientRect(h, &c);
    HBRUSH br = ctlColors(h, dc, WM_CTLCOLORLISTBOX);
    // The parent may have chosen a text colour while answering ctlColors. It is read now, before
    // the selected row changes the DC's colour, and set again for the other rows.
    COLORREF fg = GetTextColor(dc);
    FillRect(dc, &c, br);
    HGDIOBJ old = SelectObject(dc, ctlFont(h));
    SetBkMode(dc, TRANSPARENT);
    int ih = itemHeight(h);
    bool enabled = IsWindowEnabled(h);
    bool focus = GetFocus() == h || (s.combo && IsWindowVisible(h));
    for (int i = s.top, y = 0; i < (int)s.items.size() && y < c.bottom; i++, y += ih) {
        RECT r{0, y, c.right, y + ih};
        if (i == s.cur) {
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            SetTextColor(dc, enabled ? fg : GetSysColor(COLOR_GRAYTEXT));
        }
        drawItemText(dc, h, s.items[i].text, r);
        // The highlight shows the selection with or without focus; the dotted frame marks focus,
        // and a combo box's list goes without it.
        if (i == s.cur && focus && !s.combo) DrawFocusRect(dc, &r);
    }
    SelectObject(dc, old);
}

// Maps a client y to an index, or -1 above the client area or past the last item. With top 2 and
// 16 pixel rows, y 40 gives item 4. A y below the client area can still hit an item, which lets a
// downward drag scroll the list.
int itemAt(HWND h, int y)
{
    ListState &s = ls(h);
    if (y < 0) return -1;
    int i = s.top + y / itemHeight(h);
    return i < (int)s.items.size() ? i : -1;
}

// Selection by the user: ignores indexes outside the list and notifies when the item really
// changed. The new selection is stored first, so the handler can read it. That handler may destroy
// the window, so callers must not assume it still exists.
void userSelect(HWND h, int i)
{
    ListState &s = ls(h);
    if (i < 0 || i >= (int)s.items.size()) return;
    bool changed = i != s.cur;
    lbSelect(h, i);
    if (changed) lbNotify(h, LBN_SELCHANGE);
}

}  // namespace

// Window procedure for standalone lists and for those inside a combo box. s.combo, set at
// creation, tells the two apart and changes how the mouse, focus and notifications are treated.
LRESULT listBoxProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE: {
        ListState &s = ls(h);
        s = ListState{};
        const CREATESTRUCTA *cs = (const CREATESTRUCTA *)l;
        // A combo box passes its own window id as the creation parameter. It has to be stored
        // here, before any notification, for lbNotify to route messages to the combo box.
        if (cs && cs->lpCreateParams) s.combo = HWND((uint32_t)(uintptr_t)cs->lpCreateParams);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintList(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background as erased; paintList fills it, and erasing it separately would
        // flicker.
        return 1;
    case WM_MOUSEACTIVATE:
        // Clicking in a dropped list must not activate the popup, so the window that holds the
        // combo box stays active.
        if (ls(h).combo && !(styleOf(h) & WS_CHILD)) return MA_NOACTIVATE;
        break;
    case WM_SETFONT:
        ls(h).font = HFONT((uint32_t)w);
        lbScrollBar(h);
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)ls(h).font.id;
    case WM_SIZE:
        // Setting the same top again clamps it to the new size: with 10 items and top 6, growing
        // from 4 to 6 visible rows brings top back to 4.
        lbSetTop(h, ls(h).top);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        lbNotify(h, LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        InvalidateRect(h, nullptr, TRUE);
        lbNotify(h, LBN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        ListState &s = ls(h);
        if (s.combo) {
            RECT c;
            GetClientRect(h, &c);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // While dropped, the list holds the mouse capture, so presses outside it arrive here
            // as well and close it as cancelled.
            if (!PtInRect(&c, p)) {
                SendMessageA(s.combo, CBP_LISTDONE, 0, 0);
                return 0;
            }
            s.tracking = true;
            userSelect(h, itemAt(h, p.y));
            return 0;
        }
        if (GetFocus() != h) SetFocus(h);
        // Taking the focus sends LBN_SETFOCUS, whose handler may destroy the list; the state is
        // looked up again after this test.
        if (!IsWindow(h)) return 0;
        ListState &s2 = ls(h);
        s2.pressSel = s2.cur;
        s2.tracking = true;
        SetCapture(h);
        int i = itemAt(h, GET_Y_LPARAM(l));
        // Selects silently. During a press and drag the selection follows the mouse, and the
        // parent hears of it once, on release.
        if (i >= 0) lbSelect(h, i);
        return 0;
    }
    case WM_MOUSEMOVE: {
        ListState &s = ls(h);
        if (s.tracking && !s.combo) {
            // Positions above the client area count as the first visible row, so dragging upwards
            // stops there.
            int i = itemAt(h, std::max(0, (int)GET_Y_LPARAM(l)));
            if (i >= 0) lbSelect(h, i);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        ListState &s = ls(h);
        if (!s.tracking) return 0;
        // Cleared before the capture is released, since ReleaseCapture leads to WM_CAPTURECHANGED.
        s.tracking = false;
        if (s.combo) {
            RECT c;
            GetClientRect(h, &c);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // In a combo box's list, letting go over an item confirms the choice and closes the
            // list. Letting go elsewhere leaves it open.
            if (PtInRect(&c, p) && itemAt(h, p.y) >= 0) SendMessageA(s.combo, CBP_LISTDONE, 1, 0);
            return 0;
        }
        ReleaseCapture();
        // Dragging away and back to the item selected before the press sends nothing.
        if (ls(h).cur != ls(h).pressSel) lbNotify(h, LBN_SELCHANGE);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing the capture ends a drag in a standalone list, so later mouse moves no longer
        // change the selection.
        if (!ls(h).combo) ls(h).tracking = false;
        return 0;
    case WM_LBUTTONDBLCLK: {
        if (ls(h).combo) return 0;
        int i = itemAt(h, GET_Y_LPARAM(l));
        if (i >= 0) userSelect(h, i);
        // userSelect may have sent LBN_SELCHANGE first, and its handler may have closed the
        // window.
        if (IsWindow(h)) lbNotify(h, LBN_DBLCLK);
        return 0;
    }
    case WM_KEYDOWN: {
        ListState &s = ls(h);
        int n = (int)s.items.size(), i = s.cur, vis = visibleItems(h);
        switch (w) {
        case VK_UP:
            i = i < 0 ? 0 : i - 1;
            break;
        case VK_DOWN:
            i = i < 0 ? 0 : i + 1;
            break;
        case VK_PRIOR:
            // A page is one row less than the view, so one row of context remains: with 5 visible
            // rows, item 10 goes to 6. With no selection, this key and the arrows start at item 0.
            i = i < 0 ? 0 : i - (vis - 1);
            break;
        case VK_NEXT:
            i = i < 0 ? 0 : i + (vis - 1);
            break;
        case VK_HOME:
            i = 0;
            break;
        case VK_END:
            i = n - 1;
            break;
        default:
            return 0;
        }
        if (n == 0) return 0;
        userSelect(h, std::max(0, std::min(i, n - 1)));
        return 0;
    }
    case WM_CHAR: {
        char pre[2] = {(char)w, 0};
        if ((unsigned char)w < 32) return 0;
        // The search starts after the current item, so repeating a letter steps through the items
        // that begin with it and wraps round.
        int i = lbFind(h, ls(h).cur, pre, false);
        if (i >= 0) userSelect(h, i);
        return 0;
    }
    case WM_VSCROLL: {
        ListState &s = ls(h);
        int vis = visibleItems(h), top = s.top;
        switch (LOWORD(w)) {
        case SB_LINEUP:
            top--;
            break;
        case SB_LINEDOWN:
            top++;
            break;
        case SB_PAGEUP:
            top -= vis;
            break;
        case SB_PAGEDOWN:
            top += vis;
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            // One past the real limit on purpose; lbSetTop clamps it to the last full page.
            top = (int)s.items.size();
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            top = HIWORD(w);
            break;
        default:
            return 0;
        }
        lbSetTop(h, top);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // One wheel notch is 120, which makes 3 rows. The SHORT cast keeps the sign, and a
        // positive delta (wheel turned away from the user) moves towards the start.
        lbSetTop(h, ls(h).top - (SHORT)HIWORD(w) / 40);
        return 0;
    case LB_ADDSTRING:
        return lbAdd(h, (const char *)l);
    case LB_INSERTSTRING:
        return lbInsert(h, (int)(INT_PTR)w, (const char *)l);
    case LB_DELETESTRING: {
        ListState &s = ls(h);
        int i = (int)w;
        if (i < 0 || i >= (int)s.items.size()) return LB_ERR;
        s.items.erase(s.items.begin() + i);
        // Deleting the selected item leaves nothing selected; deleting one before it shifts the
        // index, so the same item stays selected. No notification is sent.
        if (s.cur == i) s.cur = -1;
        else if (s.cur > i) s.cur--;
        // Not a no-op: the list is shorter now, so top may have to move back and the scroll bar
        // needs its new range.
        lbSetTop(h, s.top);
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)s.items.size();
    }
    case LB_RESETCONTENT: {
        ListState &s = ls(h);
        s.items.clear();
        s.cur = -1;
        s.top = 0;
        lbScrollBar(h);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case LB_SETCURSEL: {
        int i = (int)(INT_PTR)w;
        if (i < -1 || i >= (int)ls(h).items.size()) return LB_ERR;
        lbSelect(h, i);
        // Clearing the selection with -1 works but still returns LB_ERR, as in Win32, so callers
        // can't take that value alone as a failure.
        return i < 0 ? LB_ERR : i;
    }
    case LB_GETCURSEL:
        return ls(h).cur;
    case LB_GETSEL: {
        int i = (int)w;
        if (i < 0 || i >= (int)ls(h).items.size()) return LB_ERR;
        return i == ls(h).cur ? 1 : 0;
    }
    case LB_SETSEL:
        return LB_ERR;  // single-selection boxes only
    case LB_GETTEXT: {
        ListState &s = ls(h);
        int i = (int)w;
        if (i < 0 || i >= (int)s.items.size() || !l) return LB_ERR;
        // Copies the terminating zero too. The message carries no buffer size, so the caller must
        // provide LB_GETTEXTLEN + 1 bytes.
        memcpy((char *)l, s.items[i].text.c_str(), s.items[i].text.size() + 1);
        return (LRESULT)s.items[i].text.size();
    }
    case LB_GETTEXTLEN: {
        int i = (int)w;
        if (i < 0 || i >= (int)ls(h).items.size()) return LB_ERR;
        return (LRESULT)ls(h).items[i].text.size();
    }
    case LB_GETCOUNT:
        return (LRESULT)ls(h).items.size();
    case LB_FINDSTRING:
        return lbFind(h, (int)(INT_PTR)w, (const char *)l, false);
    case LB_FINDSTRINGEXACT:
        return lbFind(h, (int)(INT_PTR)w, (const char *)l, true);
    case LB_SELECTSTRING: {
        int i = lbFind(h, (int)(INT_PTR)w, (const char *)l, false);
        if (i >= 0) lbSelect(h, i);
        return i;
    }
    case LB_GETTOPINDEX:
        return ls(h).top;
    case LB_SETTOPINDEX:
        // The minimum of 1 makes index 0 acceptable for an empty list, which is what dropDown
        // sends when there are no items.
        if ((int)w < 0 || (int)w >= std::max(1, (int)ls(h).items.size())) return LB_ERR;
        lbSetTop(h, (int)w);
        return 0;
    case LB_GETITEMDATA: {
        int i = (int)w;
        if (i < 0 || i >= (int)ls(h).items.size()) return LB_ERR;
        return (LRESULT)ls(h).items[i].data;
    }
    case LB_SETITEMDATA: {
        int i = (int)w;
        if (i < 0 || i >= (int)ls(h).items.size()) return LB_ERR;
        ls(h).items[i].data = (ULONG_PTR)l;
        return 0;
    }
    case LB_GETITEMRECT: {
        int i = (int)w;
        if (i < 0 || i >= (int)ls(h).items.size() || !l) return LB_ERR;
        RECT c;
        GetClientRect(h, &c);
        // Relative to the first visible row, so items scrolled out above get a negative y.
        int ih = itemHeight(h), y = (i - ls(h).top) * ih;
        *(LPRECT)l = RECT{0, y, c.right, y + ih};
        return 0;
    }
    case LB_SETITEMHEIGHT:
        // Zero is refused because itemHeight treats it as "use the font".
        if (LOWORD(l) == 0 || LOWORD(l) > 255) return LB_ERR;
        ls(h).itemHeight = LOWORD(l);
        lbSetTop(h, ls(h).top);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case LB_GETITEMHEIGHT:
        return itemHeight(h);
    case LB_ITEMFROMPOINT: {
        int y = GET_Y_LPARAM(l);
        // The low word of the result is the nearest item and the high word is 1 when the point
        // lies outside the rows. The x coordinate plays no part.
        int i = ls(h).top + std::max(0, y) / itemHeight(h);
        int n = (int)ls(h).items.size();
        if (n == 0) return MAKELRESULT(0, 1);
        RECT c;
        GetClientRect(h, &c);
        bool outside = i >= n || y < 0 || y >= c.bottom;
        return MAKELRESULT(std::min(i, n - 1), outside ? 1 : 0);
    }
    case LB_SETTABSTOPS: {
        ListState &s = ls(h);
        s.tabs.clear();
        const int *t = (const int *)l;
        int n = (int)w;
        if (n == 0 || !t) return TRUE;
        // Dialog units are quarters of the base unit width, and adding 2 rounds to the nearest
        // pixel. With a base width of 8, a stop at 5 units would be (40 + 2) / 4 = 10 pixels.
        for (int i = 0; i < n; i++) s.tabs.push_back((t[i] * DLG_BASE_UNIT_X + 2) / 4);
        InvalidateRect(h, nullptr, TRUE);
        return TRUE;
    }
    case LB_DIR:
        return lbDir(h, (UINT)w, (const char *)l);
    case WM_NCDESTROY:
        // The last message a window gets, so the state goes here; dropping it earlier would let a
        // later message recreate the entry.
        gLists.erase(h.id);
        break;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

// ---- Combo box -------------------------------------------------------------------------------

namespace {

// State of one combo box. The items and the selection live in the list window, and the combo box
// asks for them by message. edit is null for a drop-down list, which paints its text itself.
struct ComboState {
    HWND edit, list;
    // The height of the field and open list together, taken from the height the window was created
    // with.
    int dropHeight = 100;
    bool dropped = false;
    // Whether the last mouse press that opened the list was on the arrow. paintCombo draws the
    // button pressed when this and dropped are both set.
    bool pressedButton = false;
    HFONT font;
    WNDPROC editBase = nullptr;
};
std::map<uint32_t, ComboState> gCombos;

ComboState &cs(HWND h) { return gCombos[h.id]; }
// The two low style bits hold the type: CBS_SIMPLE is 1, CBS_DROPDOWN 2 and CBS_DROPDOWNLIST 3. It
// is a number to compare, not a set of flags.
DWORD comboType(HWND h) { return styleOf(h) & 3; }

// layoutCombo takes 3 pixels off above and below for the edit, which leaves the font height plus
// 2.
int fieldHeight(HWND h) { return fontHeight(h) + 8; }
int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// An index outside the list gives LB_ERR, which is negative, and so an empty string. The buffer
// has one extra byte for the zero that LB_GETTEXT writes; it is cut off afterwards.
std::string itemText(HWND list, int i)
{
    int n = (int)SendMessageA(list, LB_GETTEXTLEN, (WPARAM)i, 0);
    if (n < 0) return "";
    std::string s((size_t)n + 1, '\0');
    SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)&s[0]);
    s.resize((size_t)n);
    return s;
}

// Shows the selected item in the edit (or the field).
void showSelection(HWND h)
{
    ComboState &c = cs(h);
    int i = (int)SendMessageA(c.list, LB_GETCURSEL, 0, 0);
    if (c.edit) {
        std::string t = i >= 0 ? itemText(c.list, i) : "";
        // Only the edit's own notifications: the combo stays quiet for a set selection.
        SetWindowLongPtrA(c.edit, GWLP_USERDATA, 1);
        SetWindowTextA(c.edit, t.c_str());
        SendMessageA(c.edit, EM_SETSEL, 0, -1);
        // Has to be cleared again, or the WM_COMMAND handler would go on ignoring what the user
        // types.
        SetWindowLongPtrA(c.edit, GWLP_USERDATA, 0);
    }
    InvalidateRect(h, nullptr, FALSE);
}

// For the simple type the field takes the top and the list the rest. The other types use the full
// client height as the field and leave room for the button: 120 pixels wide with a 16 pixel button
// gives an edit of 120 - 16 - 6 = 98.
void layoutCombo(HWND h)
{
    ComboState &c = cs(h);
    RECT r;
    GetClientRect(h, &r);
    int fh = comboType(h) == CBS_SIMPLE ? fieldHeight(h) : r.bottom;
    int bw = comboType(h) == CBS_SIMPLE ? 0 : buttonWidth();
    if (c.edit) MoveWindow(c.edit, 3, 3, std::max(1, (int)r.right - bw - 6), std::max(1, fh - 6), TRUE);
    if (comboType(h) == CBS_SIMPLE && c.list)
        MoveWindow(c.list, 0, fh, r.right, std::max(1, (int)r.bottom - fh), TRUE);
}

// Closes an open list and does nothing for a closed one. ok picks CBN_SELENDOK or
// CBN_SELENDCANCEL; the list's selection stays as it is in both cases. CBN_CLOSEUP comes last,
// after the list is hidden.
void closeUp(HWND h, bool ok)
{
    ComboState &c = cs(h);
    if (!c.dropped) return;
    // Cleared before anything else, so a nested call, such as one from a focus change during the
    // notifications, returns at once and CBN_CLOSEUP isn't sent twice.
    c.dropped = false;
    winBackend()->grabInput(HWND());
    if (GetCapture() == c.list) ReleaseCapture();
    ctlNotify(h, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    // The parent may destroy the combo box while handling the notification; the state is looked up
    // afresh below.
    if (!IsWindow(h)) return;
    ShowWindow(cs(h).list, SW_HIDE);
    InvalidateRect(h, nullptr, FALSE);
    ctlNotify(h, CBN_CLOSEUP);
}

void dropDown(HWND h)
{
    ComboState &c = cs(h);
    if (c.dropped || comboType(h) == CBS_SIMPLE) return;
    // Sent before the items are counted, so that a program can fill the list in its handler and
    // have it sized correctly.
    ctlNotify(h, CBN_DROPDOWN);
    if (!IsWindow(h)) return;
    ComboState &c2 = cs(h);
    RECT wr;
    GetWindowRect(h, &wr);
    int n = (int)SendMessageA(c2.list, LB_GETCOUNT, 0, 0);
    int ih = (int)SendMessageA(c2.list, LB_GETITEMHEIGHT, 0, 0);
    // Rows that fit in dropHeight below the field, but no more than there are items and at least
    // one, plus 2 pixels for the border. With dropHeight 100, a 24 pixel field and 16 pixel rows,
    // 76 / 16 gives 4 rows and a height of 66; two items give 34.
    int want =
        std::max(1, std::min(n, std::max(1, (c2.dropHeight - (wr.bottom - wr.top)) / std::max(ih, 1)))) * ih +
        2;
    // The list is a popup, so it is placed in screen coordinates, directly under the field. It is
    // shown without activation to leave the focus with the combo box.
    SetWindowPos(c2.list, HWND_TOP, wr.left, wr.bottom, wr.right - wr.left, want,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
    c2.dropped = true;
    int cur = (int)SendMessageA(c2.list, LB_GETCURSEL, 0, 0);
    SendMessageA(c2.list, LB_SETTOPINDEX, (WPARAM)std::max(0, cur), 0);
    // Sends mouse presses to the list even outside its area; its WM_LBUTTONDOWN handler uses them
    // to close it.
    SetCapture(c2.list);
    // Pointer and keyboard to the program while the list is open: a press anywhere else on the
    // screen closes it.
    winBackend()->grabInput(c2.list);
    InvalidateRect(h, nullptr, FALSE);
}

// Moves the selection from the keyboard, open or closed. With toEnd just the sign of delta counts.
// Steps are clamped: with 20 items, item 15 plus 8 gives 19. If the selection doesn't move,
// nothing is sent.
void userStep(HWND h, int delta, bool toEnd)
{
    ComboState &c = cs(h);
    int n = (int)SendMessageA(c.list, LB_GETCOUNT, 0, 0);
    if (n == 0) return;
    int cur = (int)SendMessageA(c.list, LB_GETCURSEL, 0, 0);
    int i = toEnd ? (delta < 0 ? 0 : n - 1) : (cur < 0 ? 0 : cur + delta);
    i = std::max(0, std::min(i, n - 1));
    if (i == cur) return;
    // LB_SETCURSEL doesn't notify, so CBN_SELCHANGE goes out once, below, after the field shows
    // the new text.
    SendMessageA(c.list, LB_SETCURSEL, (WPARAM)i, 0);
    showSelection(h);
    ctlNotify(h, CBN_SELCHANGE);
}

// Handles a key for both the combo box itself and its edit. True means the key was used, and
// comboEditProc then keeps it from the edit.
bool comboKey(HWND h, WPARAM vk)
{
    ComboState &c = cs(h);
    bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    switch (vk) {
    case VK_F4:
        if (c.dropped) closeUp(h, true);
        else dropDown(h);
        return true;
    case VK_UP:
    case VK_DOWN:
        if (alt) {
            if (c.dropped) closeUp(h, true);
            else dropDown(h);
        } else {
            userStep(h, vk == VK_UP ? -1 : 1, false);
        }
        return true;
    case VK_HOME:
    case VK_END:
        // With an edit field, Home and End belong to its caret.
        if (c.edit) return false;
        userStep(h, vk == VK_HOME ? -1 : 1, true);
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        userStep(h, vk == VK_PRIOR ? -8 : 8, false);
        return true;
    case VK_RETURN:
        // Enter and Escape are taken while the list is open; otherwise they are left to the
        // caller.
        if (c.dropped) {
            closeUp(h, true);
            return true;
        }
        return false;
    case VK_ESCAPE:
        if (c.dropped) {
            closeUp(h, false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Stands in front of the edit's own procedure: the combo box gets first pick of the keys, and the
// remaining messages go on to editProc.
LRESULT comboEditProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    HWND combo = GetParent(h);
    if (m == WM_KEYDOWN && comboKey(combo, w)) return 0;
    if (m == WM_GETDLGCODE) {
        LRESULT code = editProc(h, m, w, l);
        const MSG *msg = (const MSG *)l;
        // While the list is open, Enter and Escape are claimed from the dialog manager, which
        // would otherwise use them for the default or Cancel button instead of closing the list.
        if (cs(combo).dropped && msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    return editProc(h, m, w, l);
}

// Paints the field, its edge and the arrow button, plus the selected text for a drop-down list. In
// the other types the edit child shows the text.
void paintCombo(HWND h, HDC dc)
{
    ComboState &c = cs(h);
    RECT r;
    GetClientRect(h, &r);
    DWORD type = comboType(h);
    int fh = type == CBS_SIMPLE ? fieldHeight(h) : r.bottom;
    HBRUSH br = ctlColors(h, dc, type == CBS_DROPDOWNLIST ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT);
    COLORREF fg = GetTextColor(dc);
    RECT field{0, 0, r.right, fh};
    FillRect(dc, &field, br);
    ctlDrawSunken(dc, field);
    if (type == CBS_SIMPLE) return;
    int bw = buttonWidth();
    // Lies inside the sunken edge. The hit test in WM_LBUTTONDOWN uses the same left limit, so the
    // two must change together.
    RECT b{r.right - bw - 2, 2, r.right - 2, fh - 2};
    RECT face = b;
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    if (c.dropped && c.pressedButton) FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNSHADOW));
    else ctlDrawRaised(dc, b, true);
    int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2 - 1;
    bool en = IsWindowEnabled(h);
    for (int i = 0; i < 4; i++) {
        // The arrow is four one-pixel rows, 7, 5, 3 and 1 pixels wide, centred on cx.
        RECT t{cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1};
        FillRect(dc, &t, GetSysColorBrush(en ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    }
    if (type == CBS_DROPDOWNLIST) {
        int i = (int)SendMessageA(c.list, LB_GETCURSEL, 0, 0);
        RECT tr{3, 3, b.left - 1, fh - 3};
        // With the list open, the highlight is in the list and not in the field.
        bool focus = GetFocus() == h && !c.dropped;
        if (focus) FillRect(dc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
        if (i >= 0) {
            std::string t = itemText(c.list, i);
            HGDIOBJ old = SelectObject(dc, ctlFont(h));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc,
                         focus ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (en ? fg : GetSysColor(COLOR_GRAYTEXT)));
            RECT tt{tr.left + 2, tr.top, tr.right, tr.bottom};
            // DT_NOPREFIX shows an '&' in an item as it is instead of underlining the next letter.
            DrawTextA(dc, t.c_str(), (int)t.size(), &tt, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            SelectObject(dc, old);
        }
        if (focus) DrawFocusRect(dc, &tr);
    }
}

}  // namespace

// Window procedure of the combo box. The CB_ messages about items are passed on to the list as
// their LB_ counterparts; CB_ERR and LB_ERR have the same value, so results can be returned
// unchanged.
LRESULT comboProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE: {
        const CREATESTRUCTA *cr = (const CREATESTRUCTA *)l;
        ComboState &c = cs(h);
        c = ComboState{};
        // The creation height covers the open list. It must be saved now, because types with a
        // drop-down are shrunk to the field's height further down.
        c.dropHeight = cr->cy;
        DWORD st = (DWORD)cr->style;
        DWORD type = st & 3;
        DWORD lbStyle = WS_VSCROLL | LBS_NOTIFY | (st & CBS_SORT ? LBS_SORT : 0) |
                        (st & CBS_DISABLENOSCROLL ? LBS_DISABLENOSCROLL : 0);
        HWND list;
        if (type == CBS_SIMPLE) {
            // The simple type keeps its list visible as a child. The other types get a popup,
            // owned by the top-level window, so the open list isn't clipped by the dialog. Both
            // receive the combo box's id as creation parameter.
            list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | lbStyle, 0, 0,
                                   10, 10, h, HMENU((uint32_t)COMBO_LIST_ID), cr->hInstance,
                                   (LPVOID)(uintptr_t)h.id);
        } else {
            list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WC_LISTBOX, "",
                                   WS_POPUP | WS_BORDER | lbStyle, 0, 0, 10, 10, winTopLevelOf(h), HMENU(),
                                   cr->hInstance, (LPVOID)(uintptr_t)h.id);
        }
        HWND edit;
        if (type != CBS_DROPDOWNLIST) {
            edit = CreateWindowExA(0, WC_EDIT, cr->lpszName ? cr->lpszName : "",
                                   WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, h,
                                   HMENU((uint32_t)COMBO_EDIT_ID), cr->hInstance, nullptr);
            // Replaced after creation, so messages sent while the edit is being created go to its
            // original procedure.
            if (edit) SetWindowLongPtrA(edit, GWLP_WNDPROC, (LONG_PTR)comboEditProc);
        }
        ComboState &c2 = cs(h);
        c2.list = list;
        c2.edit = edit;
        // A combo box can't work without its list, so creation fails.
        if (!list) return -1;
        // The scroll-bar styles are the list's, not the combo box's own.
        SetWindowLongA(h, GWL_STYLE, (LONG)(st & ~(WS_VSCROLL | WS_HSCROLL)));
        SetWindowPos(h, HWND(), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (type != CBS_SIMPLE) {
            RECT wr;
            GetWindowRect(h, &wr);
            POINT o{wr.left, wr.top};
            HWND parent = GetParent(h);
            if (parent) ScreenToClient(parent, &o);
            int ex = (wr.right - wr.left) - 0;
            (void)ex;
            SetWindowPos(h, HWND(), 0, 0, wr.right - wr.left, fieldHeight(h),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        layoutCombo(h);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintCombo(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE:
        layoutCombo(h);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_SETFONT: {
        ComboState &c = cs(h);
        c.font = HFONT((uint32_t)w);
        if (c.edit) SendMessageA(c.edit, WM_SETFONT, w, l);
        if (c.list) SendMessageA(c.list, WM_SETFONT, w, l);
        // A new font changes the field's height, so the window is resized to match; the simple
        // type keeps its size and just divides it anew in layoutCombo.
        if (comboType(h) != CBS_SIMPLE) {
            RECT wr;
            GetWindowRect(h, &wr);
            SetWindowPos(h, HWND(), 0, 0, wr.right - wr.left, fieldHeight(h),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        layoutCombo(h);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT:
        return (LRESULT)cs(h).font.id;
    case WM_ENABLE: {
        ComboState &c = cs(h);
        if (c.edit) EnableWindow(c.edit, w != 0);
        // Only the simple type's list is part of the visible control and has to look disabled with
        // it.
        if (c.list && comboType(h) == CBS_SIMPLE) EnableWindow(c.list, w != 0);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
        const MSG *msg = (const MSG *)l;
        if (cs(h).dropped && msg && msg->message == WM_KEYDOWN &&
            (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETTEXT:
        if (cs(h).edit) return SendMessageA(cs(h).edit, WM_SETTEXT, w, l);
        return CB_ERR;
    case WM_GETTEXT: {
        ComboState &c = cs(h);
        if (c.edit) return SendMessageA(c.edit, WM_GETTEXT, w, l);
        // A size of 0 must stop here: w - 1 below is unsigned and would wrap to a huge count.
        if (!l || !w) return 0;
        int i = (int)SendMessageA(c.list, LB_GETCURSEL, 0, 0);
        std::string t = i >= 0 ? itemText(c.list, i) : "";
        // w includes the terminating zero: "Orange" with w 5 is cut to "Oran" and 4 is returned.
        size_t n = std::min(t.size(), (size_t)w - 1);
        memcpy((char *)l, t.data(), n);
        ((char *)l)[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH: {
        ComboState &c = cs(h);
        if (c.edit) return SendMessageA(c.edit, WM_GETTEXTLENGTH, 0, 0);
        int i = (int)SendMessageA(c.list, LB_GETCURSEL, 0, 0);
        return i >= 0 ? (LRESULT)itemText(c.list, i).size() : 0;
    }
    case WM_SETFOCUS:
        // The edit is the real focus target. CBN_SETFOCUS then follows from its EN_SETFOCUS, so it
        // isn't sent here as well.
        if (cs(h).edit) {
            SetFocus(cs(h).edit);
            return 0;
        }
        InvalidateRect(h, nullptr, FALSE);
        ctlNotify(h, CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // With an edit, its EN_KILLFOCUS does this work, so that moving the focus from the combo
        // box into the edit doesn't count as leaving.
        if (!cs(h).edit) {
            closeUp(h, false);
            InvalidateRect(h, nullptr, FALSE);
            if (IsWindow(h)) ctlNotify(h, CBN_KILLFOCUS);
        }
        return 0;
    case WM_COMMAND: {
        ComboState &c = cs(h);
        HWND from((uint32_t)l);
        // Also drops notifications that arrive during WM_CREATE, before c.edit has been stored.
        if (from != c.edit || !c.edit) return 0;
        // Set by showSelection while it writes the text, so that a selection doesn't appear to the
        // parent as typing (CBN_EDITCHANGE).
        if (GetWindowLongPtrA(c.edit, GWLP_USERDATA)) return 0;
        switch (HIWORD(w)) {
        case EN_UPDATE:
            ctlNotify(h, CBN_EDITUPDATE);
            break;
        case EN_CHANGE:
            ctlNotify(h, CBN_EDITCHANGE);
            break;
        case EN_SETFOCUS:
            ctlNotify(h, CBN_SETFOCUS);
            break;
        case EN_KILLFOCUS:
            closeUp(h, false);
            if (IsWindow(h)) ctlNotify(h, CBN_KILLFOCUS);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ComboState &c = cs(h);
        if (comboType(h) == CBS_SIMPLE) return 0;
        HWND target = c.edit ? c.edit : h;
        if (GetFocus() != target) SetFocus(target);
        // The focus change notifies both the old and the new owner's parent, and a handler may
        // have destroyed the combo box.
        if (!IsWindow(h)) return 0;
        ComboState &c2 = cs(h);
        RECT r;
        GetClientRect(h, &r);
        bool onButton = GET_X_LPARAM(l) >= r.right - buttonWidth() - 2;
        // Pressing an open combo box closes it and keeps the choice. When closed, a drop-down list
        // opens from anywhere in the field, but a type with an edit opens from the button alone.
        if (c2.dropped) closeUp(h, true);
        else if (comboType(h) == CBS_DROPDOWNLIST || onButton) {
            c2.pressedButton = onButton;
            dropDown(h);
        }
        return 0;
    }
    case WM_KEYDOWN:
        comboKey(h, w);
        return 0;
    case WM_CHAR: {
        if (cs(h).edit || (unsigned char)w < 32) return 0;
        char pre[2] = {(char)w, 0};
        ComboState &c = cs(h);
        int cur = (int)SendMessageA(c.list, LB_GETCURSEL, 0, 0);
        // Searches from after the current item, as the list does for typed letters, but
        // CBN_SELCHANGE is sent from here because LB_SETCURSEL is silent.
        int i = (int)SendMessageA(c.list, LB_FINDSTRING, (WPARAM)cur, (LPARAM)pre);
        if (i >= 0 && i != cur) {
            SendMessageA(c.list, LB_SETCURSEL, (WPARAM)i, 0);
            showSelection(h);
            ctlNotify(h, CBN_SELCHANGE);
        }
        return 0;
    }
    case CBP_LISTSELCHANGE:
        // The field is updated before the notification, so a handler that reads the combo box's
        // text sees the new item.
        showSelection(h);
        ctlNotify(h, CBN_SELCHANGE);
        return 0;
    case CBP_LISTDBLCLK:
        ctlNotify(h, CBN_DBLCLK);
        return 0;
    case CBP_LISTDONE:
        closeUp(h, w != 0);
        return 0;
    case CB_ADDSTRING:
        return SendMessageA(cs(h).list, LB_ADDSTRING, 0, l);
    case CB_INSERTSTRING:
        return SendMessageA(cs(h).list, LB_INSERTSTRING, w, l);
    case CB_DELETESTRING:
        return SendMessageA(cs(h).list, LB_DELETESTRING, w, 0);
    case CB_RESETCONTENT:
        SendMessageA(cs(h).list, LB_RESETCONTENT, 0, 0);
        // Nothing is selected after the reset, so this empties the edit as well.
        if (cs(h).edit) showSelection(h);
        InvalidateRect(h, nullptr, FALSE);
        return CB_OKAY;
    case CB_GETCOUNT:
        return SendMessageA(cs(h).list, LB_GETCOUNT, 0, 0);
    case CB_GETCURSEL:
        return SendMessageA(cs(h).list, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
        LRESULT r = SendMessageA(cs(h).list, LB_SETCURSEL, w, 0);
        // Runs for -1 too, which clears the field. The parent gets no CBN_SELCHANGE for a
        // selection set by message.
        showSelection(h);
        return r;
    }
    case CB_GETLBTEXT:
        return SendMessageA(cs(h).list, LB_GETTEXT, w, l);
    case CB_GETLBTEXTLEN:
        return SendMessageA(cs(h).list, LB_GETTEXTLEN, w, 0);
    case CB_FINDSTRING:
        return SendMessageA(cs(h).list, LB_FINDSTRING, w, l);
    case CB_FINDSTRINGEXACT:
        return SendMessageA(cs(h).list, LB_FINDSTRINGEXACT, w, l);
    case CB_SELECTSTRING: {
        LRESULT r = SendMessageA(cs(h).list, LB_SELECTSTRING, w, l);
        if (r >= 0) showSelection(h);
        return r;
    }
    case CB_GETITEMDATA:
        return SendMessageA(cs(h).list, LB_GETITEMDATA, w, 0);
    case CB_SETITEMDATA:
        return SendMessageA(cs(h).list, LB_SETITEMDATA, w, l);
    case CB_DIR:
        return SendMessageA(cs(h).list, LB_DIR, w, l);
    case CB_SHOWDROPDOWN:
        if (w) dropDown(h);
        else closeUp(h, false);
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return cs(h).dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
        if (!l) return CB_ERR;
        RECT wr;
        GetWindowRect(h, &wr);
        // Reports the nominal open size even while closed; the list actually shown may be shorter
        // when it has few items.
        wr.bottom = wr.top + std::max(cs(h).dropHeight, (int)(wr.bottom - wr.top));
        *(LPRECT)l = wr;
        return CB_OKAY;
    }
    case CB_LIMITTEXT:
        if (!cs(h).edit) return FALSE;
        SendMessageA(cs(h).edit, EM_LIMITTEXT, w, 0);
        return TRUE;
    case CB_GETEDITSEL:
        if (!cs(h).edit) return CB_ERR;
        return SendMessageA(cs(h).edit, EM_GETSEL, w, l);
    case CB_SETEDITSEL:
        if (!cs(h).edit) return CB_ERR;
        // Both positions are signed 16 bit values, so an end of -1 stays -1 and means the end of
        // the text.
        SendMessageA(cs(h).edit, EM_SETSEL, (WPARAM)(INT_PTR)(SHORT)LOWORD(l), (LPARAM)(SHORT)HIWORD(l));
        return TRUE;
    case WM_DESTROY:
        // The popup list isn't a child and so wouldn't go with the combo box; the simple type's
        // list is one and does.
        if (cs(h).list && comboType(h) != CBS_SIMPLE) DestroyWindow(cs(h).list);
        return 0;
    case WM_NCDESTROY:
        gCombos.erase(h.id);
        break;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}
