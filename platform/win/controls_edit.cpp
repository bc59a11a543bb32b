// The edit control: single-line and multi-line text with a selection and a caret, limits,
// read-only and password modes, window scroll bars for multi-line edits, cut, copy and
// paste through the clipboard's CF_TEXT, and the EN_ notifications in Win32's order
// (EN_UPDATE before EN_CHANGE, also for WM_SETTEXT). While it has the focus it owns the
// thread's caret and keeps it where the insertion point is drawn.
#include "platform/win/controls_internal.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "platform/win/clipboard.h"
#include "platform/win/win_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace {

constexpr int DEFAULT_LIMIT = 32767;
constexpr int MARGIN = 2;

// Offsets here are byte positions in text, from 0 to text.size(). anchor is the end of the
// selection that stays put and caret the end that moves, so caret may be the smaller one; when
// they are equal there is no selection. firstLine is an index into lineStarts, while xOffset is in
// pixels.
struct EditState {
    std::string text;
    int anchor = 0, caret = 0;
    int limit = DEFAULT_LIMIT;
    bool modified = false;
    bool dragging = false;
    int firstLine = 0;
    int xOffset = 0;
    HFONT font;
    DWORD bars = 0;  // the window scroll bars asked for at creation (shown as the text needs them)
};
// Keyed by window id. A std::map keeps references to an entry valid while other controls are added
// or removed, so a handler can hold an EditState & until its own control is destroyed.
std::map<uint32_t, EditState> gEdits;

// operator[] creates a default state when there is none, so a message that comes before WM_CREATE
// still finds an empty text.
EditState &es(HWND h) { return gEdits[h.id]; }
// Read from the window each time, so a change made by EM_SETREADONLY counts from the next check
// on.
DWORD styleOf(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
bool multi(HWND h) { return (styleOf(h) & ES_MULTILINE) != 0; }

// A memory DC with the control's font, for measuring.
struct MeasureDc {
    // The font must be selected out again before DeleteDC, hence the saved old object and the
    // order in the destructor. Copying is deleted because two owners would delete the same DC.
    HDC dc;
    HGDIOBJ old;
    explicit MeasureDc(HWND h)
    {
        dc = CreateCompatibleDC(HDC());
        old = SelectObject(dc, ctlFont(h));
    }
    ~MeasureDc()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    MeasureDc(const MeasureDc &) = delete;
    MeasureDc &operator=(const MeasureDc &) = delete;
    int width(const std::string &s) const
    {
        if (s.empty()) return 0;
        SIZE sz{};
        GetTextExtentPoint32A(dc, s.c_str(), (int)s.size(), &sz);
        return sz.cx;
    }
    int lineHeight() const
    {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        return tm.tmHeight;
    }
};

// One star per byte keeps the length, so an offset into the real text is also valid in the masked
// string.
std::string shown(HWND h, const std::string &s)
{
    return (styleOf(h) & ES_PASSWORD) ? std::string(s.size(), '*') : s;
}

// Start offsets of the lines (one line for a single-line edit).
std::vector<int> lineStarts(HWND h)
{
    // The breaks are "\r\n" and a lone "\n"; a lone "\r" is ordinary text. "ab\r\ncd\n" gives 0, 4
    // and 7: the trailing break opens an empty last line at the text's end. The result holds at
    // least the 0, and lineOf relies on that.
    const std::string &t = es(h).text;
    std::vector<int> v{0};
    if (!multi(h)) return v;
    for (size_t i = 0; i + 1 < t.size() + 1; i++)
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') v.push_back((int)i + 2);
        else if (t[i] == '\n' && (i == 0 || t[i - 1] != '\r')) v.push_back((int)i + 1);
    return v;
}

int lineEnd(HWND h, const std::vector<int> &starts, size_t line)
{
    const std::string &t = es(h).text;
    if (line + 1 < starts.size()) {
        int e = starts[line + 1];
        e--;
        if (e > 0 && t[e - 1] == '\r' && t[e] == '\n') e--;
        return e;
    }
    return (int)t.size();
}

size_t lineOf(const std::vector<int> &starts, int pos)
{
    size_t l = 0;
    while (l + 1 < starts.size() && starts[l + 1] <= pos) l++;
    return l;
}

// Counts whole lines only, but at least one, so the scrolling arithmetic works in a window lower
// than a line: a height of 50 with 16-pixel lines gives 3.
int visibleLines(HWND h)
{
    RECT c;
    GetClientRect(h, &c);
    MeasureDc m(h);
    return std::max(1, (int)(c.bottom - c.top) / std::max(1, m.lineHeight()));
}

// A single line is centred vertically, so a 20-pixel client with a 16-pixel font starts at 2. The
// clamp keeps the top of a font taller than the window visible.
int textTop(HWND h, int lineHeight)
{
    if (multi(h)) return 1;
    RECT c;
    GetClientRect(h, &c);
    return std::max(0, (int)(c.bottom - lineHeight) / 2);
}

// Where the line's text starts: the margin, the horizontal scroll and the alignment.
int lineX(HWND h, HDC dc, const std::string &t)
{
    RECT c;
    GetClientRect(h, &c);
    int x = MARGIN - es(h).xOffset;
    DWORD align = styleOf(h) & 3;
    // Alignment counts only while the line fits, and then replaces the scrolled position. With a
    // client width of 100 the room is 96, so a 40-pixel line starts at 30 when centred and at 58
    // when right-aligned.
    if (align) {
        SIZE sz{};
        GetTextExtentPoint32A(dc, t.c_str(), (int)t.size(), &sz);
        int room = c.right - 2 * MARGIN;
        if (sz.cx < room) x = MARGIN + (align == ES_CENTER ? (room - sz.cx) / 2 : room - sz.cx);
    }
    return x;
}

// Moves the caret, when it is this control's, to the insertion point.
void syncCaret(HWND h)
{
    // The caret is shared by the thread, so without this test a control in the background would
    // move the caret of the focused one.
    if (GetFocus() != h) return;
    EditState &s = es(h);
    std::vector<int> starts = lineStarts(h);
    size_t line = lineOf(starts, s.caret);
    MeasureDc m(h);
    int lh = std::max(1, m.lineHeight());
    int a = starts[line];
    std::string t = shown(h, s.text.substr(a, lineEnd(h, starts, line) - a));
    // substr clamps its length, so a caret lying inside a line break is placed at the end of the
    // visible line.
    int x = lineX(h, m.dc, t) + m.width(t.substr(0, s.caret - a));
    int row = multi(h) ? (int)line - s.firstLine : 0;
    SetCaretPos(x, textTop(h, lh) + row * lh);
}

// The caret's height comes from the font, which is why WM_SETFONT runs this again. The new caret
// starts hidden, so it is positioned first and shown last.
void makeCaret(HWND h)
{
    MeasureDc m(h);
    CreateCaret(h, HBITMAP(), 1, std::max(1, m.lineHeight()));
    syncCaret(h);
    ShowCaret(h);
}

void updateScrollBars(HWND h)
{
    if (!multi(h)) return;
    EditState &s = es(h);
    // Uses the styles saved at creation because SetScrollInfo hides a bar whose page covers its
    // range; a hidden bar must still be updated when the text grows again.
    DWORD st = s.bars;
    if (st & WS_VSCROLL) {
        // A scroll bar's largest position is its maximum minus the page plus 1. Ten lines with
        // four visible give 9 - 4 + 1 = 6, the same limit that WM_VSCROLL clamps to.
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      (int)lineStarts(h).size() - 1,
                      (UINT)visibleLines(h),
                      s.firstLine,
                      0};
        SetScrollInfo(h, SB_VERT, &si, TRUE);
    }
    if (st & WS_HSCROLL) {
        std::vector<int> starts = lineStarts(h);
        MeasureDc m(h);
        int widest = 0;
        for (size_t i = 0; i < starts.size(); i++)
            widest = std::max(widest, m.width(s.text.substr(starts[i], lineEnd(h, starts, i) - starts[i])));
        RECT c;
        GetClientRect(h, &c);
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE | SIF_POS,
                      0,
                      widest + 2 * MARGIN,
                      (UINT)std::max(1, (int)c.right),
                      s.xOffset,
                      0};
        SetScrollInfo(h, SB_HORZ, &si, TRUE);
    }
}

// Keeps the caret in view.
void scrollToCaret(HWND h)
{
    EditState &s = es(h);
    std::vector<int> starts = lineStarts(h);
    size_t line = lineOf(starts, s.caret);
    if (multi(h)) {
        int vis = visibleLines(h);
        if ((int)line < s.firstLine) s.firstLine = (int)line;
        if ((int)line >= s.firstLine + vis) s.firstLine = (int)line - vis + 1;
    }
    RECT c;
    GetClientRect(h, &c);
    MeasureDc m(h);
    int x = m.width(shown(h, s.text.substr(starts[line], s.caret - starts[line])));
    // The extra pixel leaves room for the caret itself at the right edge.
    int room = std::max(1, (int)c.right - 2 * MARGIN - 1);
    // To the right the text scrolls just far enough. To the left it jumps so that the caret lands
    // a third of the way in: with room 90, offset 200 and the caret at 150, the offset becomes 120
    // and some text before the caret stays in view.
    if (x - s.xOffset > room) s.xOffset = x - room;
    if (x < s.xOffset) s.xOffset = std::max(0, x - room / 3);
    updateScrollBars(h);
}

int posFromPoint(HWND h, int x, int y)
{
    EditState &s = es(h);
    std::vector<int> starts = lineStarts(h);
    MeasureDc m(h);
    int lh = std::max(1, m.lineHeight());
    size_t line = 0;
    if (multi(h)) {
        // A point above or below the window gives a line outside the visible ones, limited to the
        // existing lines. Dragging there scrolls the text, because moveCaret brings that line into
        // view.
        int l = s.firstLine + (y - textTop(h, lh)) / lh;
        line = (size_t)std::max(0, std::min(l, (int)starts.size() - 1));
    }
    int a = starts[line], e = lineEnd(h, starts, line);
    int px = x - MARGIN + s.xOffset;
    int best = a;
    int prevW = 0;
    for (int i = a; i < e; i++) {
        // Measures the prefix up to each character and crosses it once the point reaches its
        // middle. With prefix widths of 8 and 16, a px of 3 stays before the first character, 5
        // falls after it, and 12 or more falls after the second.
        int w = m.width(shown(h, s.text.substr(a, i + 1 - a)));
        if (px >= (prevW + w) / 2) best = i + 1;
        else break;
        prevW = w;
    }
    return best;
}

// The caret is moved first because paintEdit draws it at the rectangle it gets from winCaretRect.
void redraw(HWND h)
{
    syncCaret(h);
    InvalidateRect(h, nullptr, TRUE);
}

// a becomes the anchor and c the caret, each clamped to the text; they are not sorted, so the
// caret can lead backwards. Scrolling comes before redraw because the caret's place depends on
// firstLine and xOffset.
void setSel(HWND h, int a, int c)
{
    EditState &s = es(h);
    int n = (int)s.text.size();
    s.anchor = std::max(0, std::min(a, n));
    s.caret = std::max(0, std::min(c, n));
    scrollToCaret(h);
    redraw(h);
}

// The EN_UPDATE handler may destroy the control, which erases its state, hence the IsWindow test.
// A caller must not use its EditState reference after this returns.
void changed(HWND h)
{
    ctlNotify(h, EN_UPDATE);
    if (!IsWindow(h)) return;
    redraw(h);
    ctlNotify(h, EN_CHANGE);
}

// Replaces the selection; from the keyboard the limit and the read-only flag apply.
void replaceSel(HWND h, std::string ins, bool typed)
{
    EditState &s = es(h);
    DWORD st = styleOf(h);
    // Only this check depends on typed. EM_REPLACESEL passes false and so can change a read-only
    // edit, but the case conversion and the limit below apply to it too.
    if (typed && (st & ES_READONLY)) {
        MessageBeep(0);
        return;
    }
    if (st & ES_UPPERCASE)
        for (char &ch : ins) ch = (char)toupper((unsigned char)ch);
    if (st & ES_LOWERCASE)
        for (char &ch : ins) ch = (char)tolower((unsigned char)ch);
    if (!multi(h)) {
        // A single line keeps its text up to the first line break.
        size_t nl = ins.find_first_of("\r\n");
        if (nl != std::string::npos) ins.resize(nl);
    }
    int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    // The selected text is about to go, so it does not count: limit 10 with 9 characters, 2 of
    // them selected, leaves room for 3, and a longer insertion is cut to 3. The room is negative
    // when WM_SETTEXT stored more than the limit, hence the clamp to 0.
    long room = (long)s.limit - ((long)s.text.size() - (b - a));
    bool over = false;
    if ((long)ins.size() > room) {
        ins.resize((size_t)std::max(0L, room));
        over = true;
    }
    // Nothing fits and nothing is selected, so the text stays as it is and neither EN_UPDATE nor
    // EN_CHANGE is sent. With a selection the code goes on and deletes it.
    if (over && ins.empty() && a == b) {
        ctlNotify(h, EN_MAXTEXT);
        return;
    }
    s.text.replace((size_t)a, (size_t)(b - a), ins);
    s.anchor = s.caret = a + (int)ins.size();
    s.modified = true;
    // The offsets are brought up to date before changed, since its redraw places the caret from
    // them.
    scrollToCaret(h);
    changed(h);
    if (over && IsWindow(h)) ctlNotify(h, EN_MAXTEXT);
}

void paintEdit(HWND h, HDC dc)
{
    EditState &s = es(h);
    RECT c;
    GetClientRect(h, &c);
    DWORD st = styleOf(h);
    bool enabled = IsWindowEnabled(h);
    HBRUSH br = ctlColors(h, dc, (st & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    COLORREF fg = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
    // Covers the whole client area, which WM_ERASEBKGND leaves untouched.
    FillRect(dc, &c, br);
    HGDIOBJ old = SelectObject(dc, ctlFont(h));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    int lh = std::max(1, (int)tm.tmHeight);
    bool focus = GetFocus() == h;
    // Without the focus the selection is kept but not highlighted, unless the style asks for it.
    bool showSel = focus || (st & ES_NOHIDESEL);
    int sa = std::min(s.anchor, s.caret), sb = std::max(s.anchor, s.caret);
    std::vector<int> starts = lineStarts(h);
    int y = textTop(h, lh);
    SetBkMode(dc, TRANSPARENT);
    for (size_t line = multi(h) ? (size_t)s.firstLine : 0; line < starts.size(); line++) {
        if (y >= c.bottom) break;
        int a = starts[line], e = lineEnd(h, starts, line);
        std::string t = shown(h, s.text.substr(a, e - a));
        int x = lineX(h, dc, t);
        auto wOf = [&](int from, int to) {
            if (to <= from) return 0;
            SIZE sz{};
            GetTextExtentPoint32A(dc, t.c_str() + from, to - from, &sz);
            return (int)sz.cx;
        };
        // Clips the selection to this line, relative to its start. For a line from 10 to 20, a
        // selection of 5 to 14 gives 0 and 4. One of 30 to 40 gives 20 and 10, which the next test
        // turns into an empty range, so the line is drawn whole as the part after the selection.
        int s0 = showSel ? std::max(sa, a) - a : 0, s1 = showSel ? std::min(sb, e) - a : 0;
        if (s1 < s0) s0 = s1 = 0;
        // Before, inside and after the selection.
        SetTextColor(dc, fg);
        TextOutA(dc, x, y, t.c_str(), s0);
        int x1 = x + wOf(0, s0);
        if (s1 > s0) {
            int w = wOf(s0, s1);
            RECT sel{x1, y, x1 + w, y + lh};
            FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutA(dc, x1, y, t.c_str() + s0, s1 - s0);
            x1 += w;
        }
        SetTextColor(dc, fg);
        TextOutA(dc, x1, y, t.c_str() + s1, (int)t.size() - s1);
        y += lh;
    }
    RECT car;
    // Drawn last so that the text does not cover it.
    if (winCaretRect(h, &car)) FillRect(dc, &car, GetSysColorBrush(COLOR_WINDOWTEXT));
    SelectObject(dc, old);
}

// The selection as CF_TEXT; false when there is none to copy (a password is never copied).
bool copySelection(HWND h)
{
    EditState &s = es(h);
    int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
    // WM_CUT deletes only after a true result, so a password or a failed copy leaves the text in
    // place.
    if (a == b || (styleOf(h) & ES_PASSWORD)) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)(b - a) + 1);
    if (!block) return false;
    {
        // The inner block ends the lock before the handle is passed to the clipboard.
        GlobalLockGuard lock(block);
        char *p = lock.get<char>();
        if (!p) {
            GlobalFree(block);
            return false;
        }
        memcpy(p, s.text.data() + a, (size_t)(b - a));
        p[b - a] = 0;
    }
    if (!OpenClipboard(h)) {
        GlobalFree(block);
        return false;
    }
    EmptyClipboard();
    // On success the clipboard owns the block and it must not be freed here; on failure it is
    // still ours.
    bool ok = SetClipboardData(CF_TEXT, block) != HANDLE();
    if (!ok) GlobalFree(block);
    CloseClipboard();
    return ok;
}

// The clipboard's CF_TEXT up to its NUL (or the block's end).
bool clipboardText(HWND h, std::string *out)
{
    if (!OpenClipboard(h)) return false;
    // The handle stays the clipboard's property, so it is not freed, and the text is copied out
    // before CloseClipboard. On failure *out is left unchanged.
    HANDLE data = GetClipboardData(CF_TEXT);
    bool ok = false;
    if (data) {
        HGLOBAL block(data.id);
        SIZE_T size = GlobalSize(block);
        GlobalLockGuard lock(block);
        if (const char *p = lock.get<char>()) {
            out->assign(p, strnlen(p, (size_t)size));
            ok = true;
        }
    }
    CloseClipboard();
    return ok;
}

// The cast is needed because isalnum is undefined for negative values, which a signed char above
// 127 would give.
bool isWordChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

void moveCaret(HWND h, int pos, bool extend)
{
    EditState &s = es(h);
    setSel(h, extend ? s.anchor : pos, pos);
}

void keyDown(HWND h, WPARAM vk)
{
    EditState &s = es(h);
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    std::vector<int> starts = lineStarts(h);
    size_t line = lineOf(starts, s.caret);
    int n = (int)s.text.size();
    // Treats "\r\n" as one step so that the caret does not stop inside it: in "a\r\nb", right goes
    // from 1 to 3 and left from 3 to 1.
    auto step = [&](int pos, int dir) {
        if (dir < 0) {
            if (pos >= 2 && s.text[pos - 2] == '\r' && s.text[pos - 1] == '\n') return pos - 2;
            return std::max(0, pos - 1);
        }
        if (pos + 1 < n && s.text[pos] == '\r' && s.text[pos + 1] == '\n') return pos + 2;
        return std::min(n, pos + 1);
    };
    switch (vk) {
    case VK_LEFT: {
        // A plain arrow with a selection only collapses it to the edge on that side, without a
        // further step.
        if (!shift && s.anchor != s.caret) moveCaret(h, std::min(s.anchor, s.caret), false);
        else moveCaret(h, step(s.caret, -1), shift);
        break;
    }
    case VK_RIGHT:
        if (!shift && s.anchor != s.caret) moveCaret(h, std::max(s.anchor, s.caret), false);
        else moveCaret(h, step(s.caret, 1), shift);
        break;
    case VK_HOME:
        moveCaret(h, ctrl ? 0 : starts[line], shift);
        break;
    case VK_END:
        moveCaret(h, ctrl ? n : lineEnd(h, starts, line), shift);
        break;
    case VK_UP:
    case VK_DOWN: {
        if (!multi(h)) {
            moveCaret(h, vk == VK_UP ? step(s.caret, -1) : step(s.caret, 1), shift);
            break;
        }
        int target = (int)line + (vk == VK_UP ? -1 : 1);
        if (target < 0 || target >= (int)starts.size()) break;
        // The column is a count of bytes and is not remembered: going from column 12 through a
        // line of 5 characters continues at column 5.
        int col = s.caret - starts[line];
        int e = lineEnd(h, starts, (size_t)target);
        moveCaret(h, std::min(starts[target] + col, e), shift);
        break;
    }
    case VK_DELETE:
        // Tested here as well as in replaceSel because the anchor moves first; otherwise a refused
        // Delete would leave a character selected.
        if (styleOf(h) & ES_READONLY) {
            MessageBeep(0);
            break;
        }
        if (s.anchor == s.caret) {
            if (s.caret >= n) break;
            s.anchor = step(s.caret, 1);
        }
        replaceSel(h, "", true);
        break;
    default:
        break;
    }
}

void charIn(HWND h, int ch)
{
    EditState &s = es(h);
    DWORD st = styleOf(h);
    if (ch == 8) {
        if (st & ES_READONLY) {
            MessageBeep(0);
            return;
        }
        if (s.anchor == s.caret) {
            if (s.caret == 0) return;
            int p = s.caret;
            // Selects the character before the caret, or a whole "\r\n", and lets replaceSel
            // delete it.
            s.anchor = (p >= 2 && s.text[p - 2] == '\r' && s.text[p - 1] == '\n') ? p - 2 : p - 1;
        }
        replaceSel(h, "", true);
        return;
    }
    if (ch == '\r' || ch == '\n') {
        // Either code is stored as "\r\n", the pair that the stepping code treats as one unit.
        if (multi(h)) replaceSel(h, "\r\n", true);
        return;
    }
    if (ch == '\t') {
        if (multi(h)) replaceSel(h, "\t", true);
        return;
    }
    if (ch == 1) {  // Ctrl+A
        setSel(h, 0, (int)s.text.size());
        return;
    }
    if (ch < 32 || ch > 255) return;
    // Filters typed characters only; WM_PASTE and EM_REPLACESEL call replaceSel directly.
    if ((st & ES_NUMBER) && !isdigit(ch)) {
        MessageBeep(0);
        return;
    }
    replaceSel(h, std::string(1, (char)ch), true);
}

}  // namespace

// Cases that return have handled the message completely; those that break also pass it to
// DefWindowProcA.
LRESULT editProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_CREATE: {
        const CREATESTRUCTA *cs = (const CREATESTRUCTA *)l;
        EditState &s = es(h);
        // Clears whatever an earlier message may have put in the entry.
        s = EditState{};
        // lpszName can hold a resource number instead of a pointer, and that must not be read as a
        // string.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) s.text = cs->lpszName;
        s.bars = styleOf(h) & (WS_VSCROLL | WS_HSCROLL);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintEdit(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        es(h).font = HFONT((uint32_t)w);
        if (GetFocus() == h) makeCaret(h);
        if (l) redraw(h);
        return 0;
    case WM_GETFONT:
        return (LRESULT)es(h).font.id;
    case WM_SETTEXT: {
        EditState &s = es(h);
        s.text = l ? (const char *)l : "";
        if (!multi(h)) {
            size_t nl = s.text.find_first_of("\r\n");
            if (nl != std::string::npos) s.text.resize(nl);
        }
        // The old offsets may lie beyond the new text, so they are reset before updateScrollBars
        // and changed use them.
        s.anchor = s.caret = 0;
        s.firstLine = 0;
        s.xOffset = 0;
        s.modified = false;
        updateScrollBars(h);
        changed(h);
        return TRUE;
    }
    case WM_GETTEXT: {
        if (!l || w == 0) return 0;
        const std::string &t = es(h).text;
        // w is the buffer's size including the NUL: with w = 4, "hello" is returned as "hel" and
        // the result is 3.
        size_t n = std::min(t.size(), (size_t)w - 1);
        memcpy((char *)l, t.data(), n);
        ((char *)l)[n] = 0;
        return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)es(h).text.size();
    case WM_ENABLE:
        redraw(h);
        return 0;
    case WM_SIZE:
        scrollToCaret(h);
        redraw(h);
        return 0;
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        const MSG *msg = (const MSG *)l;
        // The dialog manager passes the message it is asking about, or null. Claiming Enter here
        // keeps it from pressing the default button.
        if (multi(h) && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN &&
            (styleOf(h) & ES_WANTRETURN))
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_SETFOCUS:
        makeCaret(h);
        redraw(h);
        ctlNotify(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        redraw(h);
        ctlNotify(h, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h) SetFocus(h);
        // Changing the focus sends notifications, and their handlers may have destroyed this
        // control.
        if (!IsWindow(h)) return 0;
        int p = posFromPoint(h, GET_X_LPARAM(l), GET_Y_LPARAM(l));
        moveCaret(h, p, (w & MK_SHIFT) != 0);
        es(h).dragging = true;
        SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (es(h).dragging) moveCaret(h, posFromPoint(h, GET_X_LPARAM(l), GET_Y_LPARAM(l)), true);
        return 0;
    case WM_LBUTTONUP:
        if (es(h).dragging) {
            // Cleared first, because ReleaseCapture itself sends WM_CAPTURECHANGED.
            es(h).dragging = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        es(h).dragging = false;
        return 0;
    case WM_LBUTTONDBLCLK: {
        EditState &s = es(h);
        int p = posFromPoint(h, GET_X_LPARAM(l), GET_Y_LPARAM(l));
        // Grows in both directions from the click: in "foo bar_1" a click inside the second word
        // selects 4 to 9. With no word character on either side the range is empty and only the
        // caret moves.
        int a = p, b = p;
        while (a > 0 && isWordChar(s.text[a - 1])) a--;
        while (b < (int)s.text.size() && isWordChar(s.text[b])) b++;
        setSel(h, a, b);
        return 0;
    }
    case WM_KEYDOWN:
        keyDown(h, w);
        return 0;
    case WM_CHAR:
        charIn(h, (int)(unsigned char)w);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: {
        EditState &s = es(h);
        bool v = m == WM_VSCROLL;
        int lines = (int)lineStarts(h).size(), vis = visibleLines(h);
        // One path serves both bars: vertical values are lines, horizontal ones pixels, with 8 to
        // a step and 40 to a page.
        int cur = v ? s.firstLine : s.xOffset, page = v ? vis : 40, step = v ? 1 : 8;
        int maxv = v ? std::max(0, lines - vis) : 100000;
        switch (LOWORD(w)) {
        case SB_LINEUP:
            cur -= step;
            break;
        case SB_LINEDOWN:
            cur += step;
            break;
        case SB_PAGEUP:
            cur -= page;
            break;
        case SB_PAGEDOWN:
            cur += page;
            break;
        case SB_TOP:
            cur = 0;
            break;
        case SB_BOTTOM:
            cur = maxv;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            cur = HIWORD(w);
            break;
        default:
            return 0;
        }
        cur = std::max(0, std::min(cur, maxv));
        (v ? s.firstLine : s.xOffset) = cur;
        // The thumb does not stay at a new position by itself, so it is written back to the bar.
        // The caret's text position is unchanged.
        updateScrollBars(h);
        redraw(h);
        return 0;
    }
    case EM_GETSEL: {
        EditState &s = es(h);
        DWORD a = (DWORD)std::min(s.anchor, s.caret), b = (DWORD)std::max(s.anchor, s.caret);
        if (w) *(DWORD *)w = a;
        if (l) *(DWORD *)l = b;
        // The packed result has 16 bits for each end and saturates at 0xFFFF; the pointers receive
        // the full values.
        return MAKELRESULT(std::min<DWORD>(a, 0xFFFF), std::min<DWORD>(b, 0xFFFF));
    }
    case EM_SETSEL: {
        EditState &s = es(h);
        int n = (int)s.text.size();
        int a = (int)(INT_PTR)w, b = (int)(INT_PTR)l;
        // A start of -1 drops the selection at the caret. Otherwise an end of -1 means the text's
        // end, so 0 and -1 select everything, and b becomes the caret.
        if (a == -1) {
            setSel(h, s.caret, s.caret);
            return 0;
        }
        if (b == -1 || b > n) b = n;
        if (a < 0 || a > n) a = n;
        setSel(h, a, b);
        return 0;
    }
    case EM_REPLACESEL:
        replaceSel(h, l ? (const char *)l : "", false);
        return 0;
    case EM_LIMITTEXT:
        // Zero means the largest limit. Text already longer than the new limit is not cut.
        es(h).limit = w ? (int)std::min<WPARAM>(w, 0x7FFFFFFE) : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT:
        return es(h).limit;
    case EM_GETMODIFY:
        return es(h).modified;
    case EM_SETMODIFY:
        es(h).modified = w != 0;
        return 0;
    case EM_GETLINECOUNT:
        return (LRESULT)lineStarts(h).size();
    case EM_LINEINDEX: {
        std::vector<int> st = lineStarts(h);
        int line = (int)(INT_PTR)w;
        if (line == -1) line = (int)lineOf(st, es(h).caret);
        return line >= 0 && line < (int)st.size() ? st[line] : -1;
    }
    case EM_LINEFROMCHAR: {
        std::vector<int> st = lineStarts(h);
        int p = (int)(INT_PTR)w;
        if (p < 0) p = std::min(es(h).anchor, es(h).caret);
        return (LRESULT)lineOf(st, p);
    }
    case EM_LINELENGTH: {
        std::vector<int> st = lineStarts(h);
        // w is a character position, not a line number; a negative one means the caret's line.
        int p = (int)(INT_PTR)w;
        if (p < 0) p = es(h).caret;
        size_t line = lineOf(st, std::min(p, (int)es(h).text.size()));
        return lineEnd(h, st, line) - st[line];
    }
    case EM_GETLINE: {
        std::vector<int> st = lineStarts(h);
        int line = (int)w;
        char *buf = (char *)l;
        if (!buf || line < 0 || line >= (int)st.size()) return 0;
        WORD size = 0;
        // The caller puts the buffer's size in its first WORD, so it has to be read before the
        // text overwrites it. memcpy avoids assuming alignment. No NUL is added; the result is the
        // count copied.
        memcpy(&size, buf, sizeof size);
        int len = lineEnd(h, st, (size_t)line) - st[line];
        int n = std::min(len, (int)size);
        memcpy(buf, es(h).text.data() + st[line], (size_t)n);
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return multi(h) ? es(h).firstLine : 0;
    case EM_LINESCROLL: {
        EditState &s = es(h);
        if (!multi(h)) return FALSE;
        int lines = (int)lineStarts(h).size();
        // Allows the last line to become the top one, further than WM_VSCROLL goes: 9 instead of 6
        // for ten lines with four visible. w counts characters, taken as 6 pixels each.
        s.firstLine = std::max(0, std::min(s.firstLine + (int)(INT_PTR)l, lines - 1));
        s.xOffset = std::max(0, s.xOffset + (int)(INT_PTR)w * 6);
        updateScrollBars(h);
        redraw(h);
        return TRUE;
    }
    case EM_SCROLLCARET:
        scrollToCaret(h);
        redraw(h);
        return TRUE;
    case EM_SETREADONLY: {
        DWORD st = styleOf(h);
        // The flag lives only in the window style, where the other checks read it. The redraw is
        // needed because paintEdit picks the background by it.
        SetWindowLongA(h, GWL_STYLE, (LONG)(w ? st | ES_READONLY : st & ~ES_READONLY));
        redraw(h);
        return TRUE;
    }
    case EM_GETRECT: {
        if (l) {
            GetClientRect(h, (LPRECT)l);
            ((LPRECT)l)->left += MARGIN;
            ((LPRECT)l)->right -= MARGIN;
        }
        return 0;
    }
    case WM_CLEAR:
        // Without this test an empty selection would still set modified and send the change
        // notifications.
        if (es(h).anchor != es(h).caret) replaceSel(h, "", true);
        return 0;
    case WM_COPY:
        copySelection(h);
        return 0;
    case WM_CUT:
        if (copySelection(h)) replaceSel(h, "", true);
        return 0;
    case WM_PASTE: {
        std::string text;
        if (clipboardText(h, &text)) replaceSel(h, text, true);
        return 0;
    }
    case WM_NCDESTROY:
        // Erased on the window's last message, so that later use of the same id does not find the
        // old text.
        gEdits.erase(h.id);
        break;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}
