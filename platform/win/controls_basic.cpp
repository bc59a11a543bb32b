// The simple controls: static texts, icons and frames, the buttons (push, check, radio,
// group box, owner-drawn, bitmap) and the scroll-bar control, with the helpers every control
// shares (notifications, colours from the parent, the 3-D edges) and the class registration.
#include "platform/win/controls_internal.h"

#include "platform/gdi/gdi.h"
#include "platform/win/win_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

// Runs the static, button and scroll-bar controls and supplies the drawing and notification
// helpers they use. winRegisterControlClasses binds each class name to its window procedure, and
// from then on messages drive everything. What these three controls must remember sits in gBasic
// under the window's id: stateOf creates the record on first use and WM_NCDESTROY erases it. Input
// changes the record and invalidates the window, WM_PAINT draws from it, and the parent hears of
// it through WM_COMMAND or a scroll message. The parent may destroy the control inside such a
// message, so several handlers test IsWindow before they go on.
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboProc(HWND, UINT, WPARAM, LPARAM);

namespace {

// One record type serves all three controls; each uses its own part and leaves the rest at the
// defaults.
struct BasicState {
    HFONT font;
    // The BST_ values: 0 clear, 1 checked, 2 indeterminate. BM_SETCHECK turns 2 into 1 for types
    // without a third state.
    int check = 0;
    bool pushed = false;
    // A mouse press is under way and the button holds the capture. While it lasts, pushed follows
    // whether the pointer is over the button.
    bool tracking = false;
    bool spaceDown = false;  // a press of the space bar is under way
    HGDIOBJ image;           // button or static image
    UINT imageType = IMAGE_BITMAP;
    // Scroll bar.
    int minPos = 0, maxPos = 100, pos = 0, trackPos = 0;
    // 0 means no page size, and pos may then reach maxPos. Otherwise the last position is maxPos -
    // page + 1, where the final page just fits.
    UINT page = 0;
    // Arrow and page parts are stored as the SB_ code plus one, because SB_LINEUP is 0 and would
    // read as "none". The largest, SB_PAGEDOWN (3), becomes 4 and stays clear of SB_THUMBTRACK
    // (5).
    int dragPart = 0;  // 0 none, else the SB_ code being repeated; SB_THUMBTRACK while dragging
    // Distance from the start of the thumb to the point where it was grabbed, so that it does not
    // jump to the pointer when a drag begins.
    int dragOffset = 0;
};
// A std::map keeps references valid while other entries come and go, so a BasicState & held across
// a nested message lasts until this window's own entry is erased.
std::map<uint32_t, BasicState> gBasic;

// Creates a default record when there is none, so a call after WM_NCDESTROY would leave an entry
// behind for a dead window.
BasicState &stateOf(HWND h) { return gBasic[h.id]; }
DWORD styleOf(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }
LPARAM fromHwnd(HWND h) { return (LPARAM)h.id; }

void fillSys(HDC dc, int l, int t, int r, int b, int colour)
{
    RECT rc{l, t, r, b};
    FillRect(dc, &rc, GetSysColorBrush(colour));
}

std::string textOf(HWND h)
{
    int n = GetWindowTextLengthA(h);
    std::string s((size_t)n + 1, '\0');
    GetWindowTextA(h, &s[0], n + 1);
    s.resize(strlen(s.c_str()));
    return s;
}

void drawText(HDC dc, HWND h, const std::string &s, RECT r, UINT fmt, bool enabled)
{
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, ctlFont(h));
    // Disabled text looks engraved: a highlight copy one pixel right and down, then the grey text
    // over it. The order matters, since the grey must cover the highlight where they overlap.
    if (!enabled) {
        COLORREF prev = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT r1{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        DrawTextA(dc, s.c_str(), (int)s.size(), &r1, fmt);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, s.c_str(), (int)s.size(), &r, fmt);
        SetTextColor(dc, prev);
    } else {
        DrawTextA(dc, s.c_str(), (int)s.size(), &r, fmt);
    }
    SelectObject(dc, old);
}

// Gives the box that text would fill inside r, for focus frames, gaps and centring. DT_CALCRECT
// measures without drawing, and the alignment flags then place the result: text 40 wide centred in
// 0..100 yields 30..70.
RECT textRect(HDC dc, HWND h, const std::string &s, RECT r, UINT fmt)
{
    HGDIOBJ old = SelectObject(dc, ctlFont(h));
    RECT c = r;
    DrawTextA(dc, s.c_str(), (int)s.size(), &c, fmt | DT_CALCRECT);
    SelectObject(dc, old);
    int w = c.right - c.left, hh = c.bottom - c.top;
    RECT out = r;
    if (fmt & DT_CENTER) out.left = r.left + (r.right - r.left - w) / 2;
    else if (fmt & DT_RIGHT) out.left = r.right - w;
    out.right = out.left + w;
    if (fmt & DT_VCENTER) out.top = r.top + (r.bottom - r.top - hh) / 2;
    out.bottom = out.top + hh;
    return out;
}

void drawIconGlyph(HDC dc, int x, int y)
{
    // A generic 32 x 32 program icon: a small window with a title bar.
    fillSys(dc, x + 2, y + 4, x + 30, y + 28, COLOR_WINDOW);
    RECT fr{x + 2, y + 4, x + 30, y + 28};
    FrameRect(dc, &fr, (HBRUSH)GetStockObject(BLACK_BRUSH));
    HBRUSH navy = CreateSolidBrush(RGB(0, 0, 128));
    RECT bar{x + 3, y + 5, x + 29, y + 10};
    FillRect(dc, &bar, navy);
    DeleteObject(navy);
}

// ---- Static ----------------------------------------------------------------------------------

void paintStatic(HWND h, HDC dc)
{
    RECT c;
    GetClientRect(h, &c);
    DWORD st = styleOf(h);
    DWORD type = st & SS_TYPEMASK;
    BasicState &s = stateOf(h);
    // The type is examined twice. The filled rectangles cover the client area themselves and
    // return before the parent is asked for a brush; all other types draw on top of that brush.
    switch (type) {
    case SS_BLACKRECT:
        FillRect(dc, &c, (HBRUSH)GetStockObject(BLACK_BRUSH));
        return;
    case SS_GRAYRECT:
        fillSys(dc, c.left, c.top, c.right, c.bottom, COLOR_BTNSHADOW);
        return;
    case SS_WHITERECT:
        fillSys(dc, c.left, c.top, c.right, c.bottom, COLOR_BTNHIGHLIGHT);
        return;
    default:
        break;
    }
    HBRUSH br = ctlColors(h, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &c, br);
    switch (type) {
    case SS_BLACKFRAME:
        FrameRect(dc, &c, (HBRUSH)GetStockObject(BLACK_BRUSH));
        return;
    case SS_GRAYFRAME:
        FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    case SS_WHITEFRAME:
        FrameRect(dc, &c, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        return;
    case SS_ETCHEDFRAME: {
        // Two frames of equal size, one pixel apart diagonally. The shadow is drawn second so that
        // it wins where they cross, which gives the groove its look.
        RECT a{c.left, c.top, c.right - 1, c.bottom - 1}, b{c.left + 1, c.top + 1, c.right, c.bottom};
        FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        FrameRect(dc, &a, GetSysColorBrush(COLOR_BTNSHADOW));
        return;
    }
    case SS_ETCHEDHORZ:
        fillSys(dc, c.left, c.top, c.right, c.top + 1, COLOR_BTNSHADOW);
        fillSys(dc, c.left, c.top + 1, c.right, c.top + 2, COLOR_BTNHIGHLIGHT);
        return;
    case SS_ETCHEDVERT:
        fillSys(dc, c.left, c.top, c.left + 1, c.bottom, COLOR_BTNSHADOW);
        fillSys(dc, c.left + 1, c.top, c.left + 2, c.bottom, COLOR_BTNHIGHLIGHT);
        return;
    case SS_ICON:
        drawIconGlyph(dc, c.left, c.top);
        return;
    case SS_BITMAP:
        if (s.image) {
            BITMAP bm{};
            GetObjectA(s.image, sizeof bm, &bm);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, s.image);
            BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // A bitmap can be selected into only one memory DC at a time, so it is taken out
            // before the DC goes and stays usable for the next paint.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
        return;
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_STATIC;
        d.CtlID = (UINT)GetDlgCtrlID(h);
        d.itemAction = ODA_DRAWENTIRE;
        d.hwndItem = h;
        d.hDC = dc;
        d.rcItem = c;
        // d lives on this stack frame; that is enough because SendMessageA returns only after the
        // parent has drawn.
        SendMessageA(GetParent(h), WM_DRAWITEM, d.CtlID, (LPARAM)&d);
        return;
    }
    default:
        break;
    }
    UINT fmt = DT_EXPANDTABS;
    // SS_LEFT, SS_CENTER and SS_RIGHT wrap at word breaks; every other type that gets this far is
    // drawn on a single line.
    if (type == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT) fmt |= DT_WORDBREAK;
    else fmt |= DT_SINGLELINE;
    if (st & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    // DT_VCENTER works only together with DT_SINGLELINE, so wrapping is given up for vertical
    // centring.
    if (st & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    drawText(dc, h, textOf(h), c, fmt, IsWindowEnabled(h));
}

LRESULT staticProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintStatic(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claims the background is erased: paintStatic covers the whole client area anyway, and
        // erasing first would only flicker.
        return 1;
    case WM_SETFONT:
        stateOf(h).font = HFONT((uint32_t)w);
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)stateOf(h).font.id;
    case WM_SETTEXT: {
        // The default procedure stores the new text, so it must run before the repaint that reads
        // it back.
        LRESULT r = DefWindowProcA(h, m, w, l);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCHITTEST:
        // Without SS_NOTIFY the static lets the mouse through to the window beneath it, so it
        // takes no clicks of its own.
        return (styleOf(h) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (styleOf(h) & SS_NOTIFY) ctlNotify(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (styleOf(h) & SS_NOTIFY) ctlNotify(h, STN_DBLCLK);
        return 0;
    case STM_SETICON:
    case STM_SETIMAGE: {
        BasicState &s = stateOf(h);
        HGDIOBJ old = s.image;
        // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam. The previous handle is
        // returned and never deleted here, so its owner can free it.
        s.image = HGDIOBJ((uint32_t)(m == STM_SETICON ? w : (WPARAM)l));
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old.id;
    }
    case STM_GETICON:
    case STM_GETIMAGE:
        return (LRESULT)stateOf(h).image.id;
    case WM_NCDESTROY:
        gBasic.erase(h.id);
        break;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

// ---- Button ----------------------------------------------------------------------------------

DWORD buttonType(HWND h) { return styleOf(h) & BS_TYPEMASK; }
bool isCheckType(DWORD t)
{
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
}
bool isRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

void drawCheckMark(HDC dc, int x, int y, int colour)
{
    // A 7 x 7 tick inside the 13 x 13 box.
    static const int TICK[7][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}};
    // Each column is three pixels high, which gives the tick its thickness. paintButton passes bx
    // + 3 and by + 1; with the 2 added here the tick spans columns 3 to 9 and rows 3 to 9 of the
    // box, leaving three pixels on each side.
    for (const auto &p : TICK) fillSys(dc, x + p[0], y + 2 + p[1], x + p[0] + 1, y + 2 + p[1] + 3, colour);
}

void paintButton(HWND h, HDC dc)
{
    RECT c;
    GetClientRect(h, &c);
    BasicState &s = stateOf(h);
    DWORD st = styleOf(h), type = st & BS_TYPEMASK;
    bool enabled = IsWindowEnabled(h), focus = GetFocus() == h;
    std::string text = textOf(h);
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.CtlID = (UINT)GetDlgCtrlID(h);
        d.itemAction = ODA_DRAWENTIRE;
        // The parent sees the state only through these flags; the action always asks for the
        // entire button, never just a focus or selection change.
        d.itemState = (s.pushed ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        d.hwndItem = h;
        d.hDC = dc;
        d.rcItem = c;
        SendMessageA(GetParent(h), WM_DRAWITEM, d.CtlID, (LPARAM)&d);
        return;
    }
    // BS_PUSHLIKE brings check boxes and radio buttons into this branch, so they are drawn as push
    // buttons and never reach the code for the mark below.
    bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (st & BS_PUSHLIKE);
    if (push) {
        // The parent gets its chance to set up the DC, but the brush it returns is not used: the
        // face is always COLOR_BTNFACE.
        ctlColors(h, dc, WM_CTLCOLORBTN);
        fillSys(dc, c.left, c.top, c.right, c.bottom, COLOR_BTNFACE);
        RECT r = c;
        // A push-like check box stays down for as long as it is checked, not only while it is
        // pressed.
        bool down = s.pushed || ((st & BS_PUSHLIKE) && s.check);
        // The black frame of the default button takes the outermost pixel, so the edge and the
        // focus frame move in by one.
        if (type == BS_DEFPUSHBUTTON) {
            FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
            r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        if (down) {
            FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        } else {
            ctlDrawRaised(dc, r, true);
        }
        RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
        // The content moves one pixel right and down with the pressed face.
        if (down) OffsetRect(&inner, 1, 1);
        if ((st & BS_BITMAP) && s.image) {
            BITMAP bm{};
            GetObjectA(s.image, sizeof bm, &bm);
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, s.image);
            int bx = inner.left + (inner.right - inner.left - bm.bmWidth) / 2;
            int by = inner.top + (inner.bottom - inner.top - bm.bmHeight) / 2;
            BitBlt(dc, bx, by, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        } else {
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            UINT fmt = DT_CENTER | DT_VCENTER | ((st & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
            // DT_VCENTER has no effect on wrapped text, so the height is measured and the top
            // moved by hand: text 26 high in a space of 40 starts 7 pixels down.
            if (st & BS_MULTILINE) {
                RECT t = textRect(dc, h, text, inner, DT_CENTER | DT_WORDBREAK);
                int hh = t.bottom - t.top;
                inner.top += (inner.bottom - inner.top - hh) / 2;
                fmt = DT_CENTER | DT_WORDBREAK;
            }
            drawText(dc, h, text, inner, fmt, enabled);
        }
        if (focus) {
            RECT f{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
            DrawFocusRect(dc, &f);
        }
        return;
    }
    HBRUSH br = ctlColors(h, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &c, br);
    if (type == BS_GROUPBOX) {
        HGDIOBJ old = SelectObject(dc, ctlFont(h));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        // The frame's top line runs through the middle of the caption: with a text height of 13 it
        // lies 6 pixels below the top.
        int y = c.top + tm.tmHeight / 2;
        RECT a{c.left, y, c.right - 1, c.bottom - 1}, b{c.left + 1, y + 1, c.right, c.bottom};
        FrameRect(dc, &b, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        FrameRect(dc, &a, GetSysColorBrush(COLOR_BTNSHADOW));
        if (!text.empty()) {
            RECT tr = textRect(dc, h, text, RECT{c.left + 8, c.top, c.right - 8, c.top + tm.tmHeight},
                               DT_SINGLELINE);
            // Widened by two pixels on each side so that the fill cuts a gap into the line around
            // the caption. The text itself is then drawn at tr.left + 2, its measured place.
            tr.left -= 2;
            tr.right += 2;
            FillRect(dc, &tr, br);
            drawText(dc, h, text, RECT{tr.left + 2, tr.top, tr.right, tr.bottom}, DT_SINGLELINE, enabled);
        }
        return;
    }
    // Check box or radio button: the 13 x 13 mark, then the text.
    int box = 13;
    bool left = (st & BS_LEFTTEXT) != 0;
    int bx = left ? c.right - box : c.left;
    int by = c.top + (c.bottom - c.top - box) / 2;
    // The text gets what the mark leaves over, less a gap of four pixels. BS_LEFTTEXT swaps the
    // sides: mark at the right edge, text from the left.
    RECT tr{left ? c.left : c.left + box + 4, c.top, left ? c.right - box - 4 : c.right, c.bottom};
    int fill = (s.pushed || !enabled) ? COLOR_BTNFACE : COLOR_WINDOW;
    if (isRadioType(type)) {
        HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
        HGDIOBJ op = SelectObject(dc, shadow);
        HGDIOBJ ob = SelectObject(dc, GetSysColorBrush(fill));
        Ellipse(dc, bx, by, bx + box - 1, by + box - 1);
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        SelectObject(dc, light);
        Arc(dc, bx + 1, by + 1, bx + box, by + box, bx + box, by, bx, by + box);
        if (s.check) {
            // Without a pen the dot is made by the brush alone and gets no outline.
            SelectObject(dc, GetStockObject(NULL_PEN));
            SelectObject(dc,
                         enabled ? GetStockObject(BLACK_BRUSH) : (HGDIOBJ)GetSysColorBrush(COLOR_GRAYTEXT));
            Ellipse(dc, bx + 4, by + 4, bx + 9, by + 9);
        }
        // The original pen and brush go back first, because a pen must not be deleted while it is
        // selected into a DC. The stock and system brushes are not ours to delete.
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(shadow);
        DeleteObject(light);
    } else {
        fillSys(dc, bx, by, bx + box, by + box, fill);
        ctlDrawSunken(dc, RECT{bx, by, bx + box, by + box});
        // The indeterminate state (2) shows the same tick as a checked box, only in grey.
        if (s.check)
            drawCheckMark(dc, bx + 3, by + 1, (s.check == 2 || !enabled) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    }
    UINT fmt = DT_VCENTER | ((st & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
    drawText(dc, h, text, tr, fmt, enabled);
    if (focus && !text.empty()) {
        RECT f = textRect(dc, h, text, tr, DT_VCENTER | DT_SINGLELINE);
        // One pixel of air around the text, with the right side held inside the client area.
        f = RECT{f.left - 1, f.top - 1, std::min(f.right + 1, (int)c.right), f.bottom + 1};
        DrawFocusRect(dc, &f);
    }
}

// Completes a click from mouse or keyboard. The auto types change their state before BN_CLICKED
// goes out, so the parent's handler already reads the new value; the other types leave the change
// to the parent.
void buttonClicked(HWND h)
{
    DWORD type = buttonType(h);
    BasicState &s = stateOf(h);
    if (type == BS_AUTOCHECKBOX) s.check = s.check ? 0 : 1;
    else if (type == BS_AUTO3STATE) s.check = (s.check + 1) % 3;
    else if (type == BS_AUTORADIOBUTTON) {
        // Check this one and clear the other auto radio buttons of its group.
        HWND parent = GetParent(h);
        HWND first = h;
        for (HWND g = GetNextDlgGroupItem(parent, h, FALSE); g && g != h;
             g = GetNextDlgGroupItem(parent, g, FALSE)) {
            if (g == first) break;
            if (GetParent(g) == parent && (styleOf(g) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessageA(g, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        // GetNextDlgGroupItem skips disabled and hidden ones; clear those too.
        std::vector<HWND> sibs;
        for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) sibs.push_back(c);
        std::reverse(sibs.begin(), sibs.end());
        auto it = std::find(sibs.begin(), sibs.end(), h);
        if (it != sibs.end()) {
            // a moves back to the nearest WS_GROUP control at or before h, b forward to the next
            // one after it, or each to its end of the list. The group is [a, b): with WS_GROUP at
            // 2 and 6 and h at 4, it covers 2 to 5.
            size_t at = it - sibs.begin(), a = at, b = at + 1;
            while (a > 0 && !(styleOf(sibs[a]) & WS_GROUP)) a--;
            while (b < sibs.size() && !(styleOf(sibs[b]) & WS_GROUP)) b++;
            for (size_t i = a; i < b; i++)
                if (sibs[i] != h && (styleOf(sibs[i]) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                    SendMessageA(sibs[i], BM_SETCHECK, BST_UNCHECKED, 0);
        }
        // Checked only after the others are cleared, and before the notification, so the parent
        // finds the group with its final choice.
        stateOf(h).check = 1;
    }
    InvalidateRect(h, nullptr, FALSE);
    // Sent last, since the parent may destroy the button in its handler and nothing here uses h
    // afterwards.
    ctlNotify(h, BN_CLICKED);
}

void setPushed(HWND h, bool on)
{
    BasicState &s = stateOf(h);
    // Repaints only on a real change, so mouse moves that stay inside a pressed button cost no
    // drawing.
    if (s.pushed == on) return;
    s.pushed = on;
    InvalidateRect(h, nullptr, FALSE);
}

LRESULT buttonProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Read afresh for every message, because BM_SETSTYLE can change the type of a living button.
    DWORD type = buttonType(h);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintButton(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFONT:
        stateOf(h).font = HFONT((uint32_t)w);
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return (LRESULT)stateOf(h).font.id;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(h, m, w, l);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE:
        // The dialog keyboard code relies on these answers, for instance to tell the default push
        // button from the others and to find radio buttons.
        switch (type) {
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // Mouse messages pass through a group box, so the controls it surrounds can receive them.
        if (type == BS_GROUPBOX) return HTTRANSPARENT;
        break;
    case WM_LBUTTONDBLCLK:
        // With CS_DBLCLKS the second press of a quick pair arrives as a double click. These types
        // report it as such; for the rest it falls through and counts as a normal press, so fast
        // clicking loses none.
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || type == BS_OWNERDRAW ||
            (styleOf(h) & BS_NOTIFY)) {
            ctlNotify(h, BN_DOUBLECLICKED);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX) return 0;
        if (GetFocus() != h) SetFocus(h);
        // SetFocus runs the focus handlers of other windows, and one of them may have destroyed
        // this button.
        if (!IsWindow(h)) return 0;
        // With the capture the button also gets the moves and the release that happen outside it.
        SetCapture(h);
        stateOf(h).tracking = true;
        setPushed(h, true);
        return 0;
    case WM_MOUSEMOVE:
        if (stateOf(h).tracking) {
            RECT c;
            GetClientRect(h, &c);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // Dragging off the button lifts it and dragging back presses it again; where the
            // pointer is at release decides whether it counts as a click.
            setPushed(h, PtInRect(&c, p) != 0);
        }
        return 0;
    case WM_LBUTTONUP: {
        BasicState &s = stateOf(h);
        if (!s.tracking) return 0;
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED; that handler would
        // otherwise treat the release as a cancelled press.
        s.tracking = false;
        RECT c;
        GetClientRect(h, &c);
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        bool inside = PtInRect(&c, p) != 0;
        ReleaseCapture();
        setPushed(h, false);
        if (inside) buttonClicked(h);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the capture during a press: the button comes up again and no click
        // is reported.
        if (stateOf(h).tracking) {
            stateOf(h).tracking = false;
            setPushed(h, false);
        }
        return 0;
    case WM_KEYDOWN:
        // Bit 30 of lParam is set when the key was already down, so auto-repeat does not start a
        // new press.
        if (w == VK_SPACE && !(l & 0x40000000)) {
            stateOf(h).spaceDown = true;
            setPushed(h, true);
        }
        return 0;
    case WM_KEYUP:
        if (w == VK_SPACE) stateOf(h).spaceDown = false;
        // The click happens on release and only if the button is still down. Losing the focus in
        // between clears pushed, and the key-up then does nothing.
        if (w == VK_SPACE && stateOf(h).pushed) {
            setPushed(h, false);
            buttonClicked(h);
        }
        return 0;
    case WM_CHAR:
        return 0;
    case WM_SETFOCUS:
        InvalidateRect(h, nullptr, FALSE);
        if (styleOf(h) & BS_NOTIFY) ctlNotify(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS: {
        BasicState &s = stateOf(h);
        // A press under way ends; a pushed look set by BM_SETSTATE stays.
        bool pressing = s.tracking || s.spaceDown;
        s.spaceDown = false;
        if (s.tracking) {
            // With tracking already false, the WM_CAPTURECHANGED that ReleaseCapture causes has
            // nothing left to do.
            s.tracking = false;
            ReleaseCapture();
        }
        if (pressing) s.pushed = false;
        InvalidateRect(h, nullptr, FALSE);
        if (styleOf(h) & BS_NOTIFY) ctlNotify(h, BN_KILLFOCUS);
        return 0;
    }
    case BM_GETCHECK:
        return stateOf(h).check;
    case BM_SETCHECK: {
        int v = (int)w;
        if (type != BS_3STATE && type != BS_AUTO3STATE && v == BST_INDETERMINATE) v = BST_CHECKED;
        // Push buttons, group boxes and owner-drawn buttons have no check state and ignore the
        // message, unless BS_PUSHLIKE is set.
        if (!isCheckType(type) && !isRadioType(type) && !(styleOf(h) & BS_PUSHLIKE)) return 0;
        BasicState &s = stateOf(h);
        // No notification goes out for a change made by message, so buttonClicked can clear the
        // sibling radio buttons without setting off a BN_CLICKED from each.
        if (s.check != v) {
            s.check = v;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    }
    case BM_GETSTATE: {
        BasicState &s = stateOf(h);
        // The check value fills the low two bits and the flags lie above them: checked (1) with
        // the focus (8) gives 9.
        return s.check | (s.pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    }
    case BM_SETSTATE:
        setPushed(h, w != 0);
        return 0;
    case BM_SETSTYLE: {
        DWORD st = styleOf(h);
        // The button styles occupy the low 16 bits; the WS_ bits above them, such as visible and
        // disabled, are kept.
        SetWindowLongA(h, GWL_STYLE, (LONG)((st & ~0xFFFFu) | (DWORD)(w & 0xFFFF)));
        if (l) InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case BM_CLICK:
        if (!IsWindowEnabled(h)) return 0;
        // A press and release at (0, 0), inside the client area, take the same path as the mouse,
        // including the focus change and the notification.
        SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageA(h, WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_SETIMAGE: {
        BasicState &s = stateOf(h);
        // As with the static's image, the old handle goes back to the caller and is not deleted
        // here.
        HGDIOBJ old = s.image;
        s.image = HGDIOBJ((uint32_t)l);
        s.imageType = (UINT)w;
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old.id;
    }
    case BM_GETIMAGE:
        return (LRESULT)stateOf(h).image.id;
    case WM_NCDESTROY:
        gBasic.erase(h.id);
        break;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

// ---- Scroll bar ------------------------------------------------------------------------------

bool vertical(HWND h) { return (styleOf(h) & SBS_VERT) != 0; }

// The arrow size, the track and the thumb along the bar (pixels from its start).
struct SbGeom {
    int len, arrow, thumbStart, thumbEnd;
};

SbGeom sbGeom(HWND h)
{
    RECT c;
    GetClientRect(h, &c);
    BasicState &s = stateOf(h);
    bool v = vertical(h);
    SbGeom g{};
    g.len = v ? c.bottom : c.right;
    int thick = v ? c.right : c.bottom;
    // On a bar too short for two square arrows they share its length: 20 long and 16 thick gives
    // two arrows of 10 and no track.
    g.arrow = std::min(thick, g.len / 2);
    int track = g.len - 2 * g.arrow;
    // Both ends count, so 0..99 is 100 positions. Worked through for a bar 200 long and 16 thick
    // with page 25 and pos 50: the arrows take 16 each, the track is 168, the thumb 168 * 25 / 100
    // = 42, the last position 75, and the offset (168 - 42) * 50 / 75 = 84, so the thumb covers
    // 100 to 142. The products are 64-bit because large ranges would overflow an int.
    int range = s.maxPos - s.minPos + 1;
    int thumb = s.page ? std::max(8, (int)((long long)track * (long long)s.page / std::max(range, 1)))
                       : std::min(thick, track);
    // The minimum of 8 pixels gives way when the track itself is shorter.
    thumb = std::min(thumb, track);
    int maxPos = s.maxPos - (s.page ? (int)s.page - 1 : 0);
    int span = std::max(maxPos - s.minPos, 0);
    // During a drag the thumb follows the pointer through trackPos, while pos keeps its old value
    // until the owner sets a new one.
    int pos = s.dragPart == SB_THUMBTRACK ? s.trackPos : s.pos;
    int off = span ? (int)((long long)(track - thumb) * (pos - s.minPos) / span) : 0;
    g.thumbStart = g.arrow + off;
    g.thumbEnd = g.thumbStart + thumb;
    return g;
}

void drawArrowGlyph(HDC dc, RECT r, int dir, bool enabled)
{
    // dir: 0 up, 1 down, 2 left, 3 right; a small filled triangle.
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    int col = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    // Four rows or columns that are 1, 3, 5 and 7 pixels wide, starting at the tip for up and left
    // and at the base for down and right.
    for (int i = 0; i < 4; i++) {
        switch (dir) {
        case 0:
            fillSys(dc, cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i, col);
            break;
        case 1:
            fillSys(dc, cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i, col);
            break;
        case 2:
            fillSys(dc, cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1, col);
            break;
        default:
            fillSys(dc, cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i, col);
            break;
        }
    }
}

void paintScrollBar(HWND h, HDC dc)
{
    RECT c;
    GetClientRect(h, &c);
    bool v = vertical(h), en = IsWindowEnabled(h);
    SbGeom g = sbGeom(h);
    HBRUSH br = ctlColors(h, dc, WM_CTLCOLORSCROLLBAR);
    (void)br;
    fillSys(dc, c.left, c.top, c.right, c.bottom, COLOR_3DLIGHT);
    // Turns a stretch along the bar into a rectangle across its full thickness, so the code below
    // need not care about the orientation.
    auto part = [&](int a, int b) { return v ? RECT{c.left, a, c.right, b} : RECT{a, c.top, b, c.bottom}; };
    BasicState &s = stateOf(h);
    RECT a1 = part(0, g.arrow), a2 = part(g.len - g.arrow, g.len), th = part(g.thumbStart, g.thumbEnd);
    for (int i = 0; i < 2; i++) {
        RECT r = i ? a2 : a1;
        fillSys(dc, r.left, r.top, r.right, r.bottom, COLOR_BTNFACE);
        // The plus one matches the way dragPart stores the arrow codes.
        bool down = s.dragPart == (i ? SB_LINEDOWN : SB_LINEUP) + 1;
        if (down) FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
        else ctlDrawRaised(dc, r, true);
        drawArrowGlyph(dc, r, v ? i : 2 + i, en);
    }
    // A disabled bar shows no thumb, nor does one whose track has no room for it.
    if (en && g.thumbEnd > g.thumbStart) {
        fillSys(dc, th.left, th.top, th.right, th.bottom, COLOR_BTNFACE);
        ctlDrawRaised(dc, th, true);
    }
}

void sbSend(HWND h, int code, int pos)
{
    // The control's handle in lParam tells the parent that this is a control and not the window's
    // own scroll bar. Only 16 bits of pos fit: 70000 arrives as 4464, while SBM_GETSCROLLINFO
    // gives the full nTrackPos during a drag.
    SendMessageA(GetParent(h), vertical(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), fromHwnd(h));
}

// The inverse of sbGeom: maps the pixel where the thumb would start to a position. In the example
// there, pixel 100 gives (100 - 16) * 75 / 126 = 50. Pixels beyond the track are held to the first
// or last position.
int sbPosFromPixel(HWND h, int px)
{
    BasicState &s = stateOf(h);
    SbGeom g = sbGeom(h);
    int thumb = g.thumbEnd - g.thumbStart;
    int track = g.len - 2 * g.arrow - thumb;
    int maxPos = s.maxPos - (s.page ? (int)s.page - 1 : 0);
    // The thumb fills the track and cannot move; this also keeps the division below from dividing
    // by zero.
    if (track <= 0) return s.minPos;
    int p = s.minPos + (int)((long long)(px - g.arrow) * (maxPos - s.minPos) / track);
    return std::max(s.minPos, std::min(p, maxPos));
}

// Keeps pos between minPos and the last position that shows a full page: with 0..99 and page 25,
// 90 becomes 75. If no position is left, minPos wins.
void sbClamp(BasicState &s)
{
    int maxPos = s.maxPos - (s.page ? (int)s.page - 1 : 0);
    s.pos = std::max(s.minPos, std::min(s.pos, std::max(maxPos, s.minPos)));
}

// The bar never moves itself on input: it only tells the parent, and pos changes solely through
// the SBM_ messages the owner sends back.
LRESULT scrollBarProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    BasicState &s = stateOf(h);
    switch (m) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        paintScrollBar(h, dc);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_ENABLE:
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SbGeom g = sbGeom(h);
        int p = vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
        int code;
        // The arrows are tested first and the thumb is what remains, so each pixel of the bar
        // belongs to exactly one part.
        if (p < g.arrow) code = SB_LINEUP;
        else if (p >= g.len - g.arrow) code = SB_LINEDOWN;
        else if (p < g.thumbStart) code = SB_PAGEUP;
        else if (p >= g.thumbEnd) code = SB_PAGEDOWN;
        else code = SB_THUMBTRACK;
        SetCapture(h);
        s.dragPart = code == SB_THUMBTRACK ? SB_THUMBTRACK : code + 1;
        if (code == SB_THUMBTRACK) {
            s.dragOffset = p - g.thumbStart;
            s.trackPos = s.pos;
        } else {
            sbSend(h, code, 0);
        }
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (stateOf(h).dragPart == SB_THUMBTRACK) {
            int p = vertical(h) ? GET_Y_LPARAM(l) : GET_X_LPARAM(l);
            // Taking off the grab offset turns the pointer into the start of the thumb, which
            // sbPosFromPixel expects.
            int np = sbPosFromPixel(h, p - stateOf(h).dragOffset);
            // The parent hears only of new positions; moves too small to change it send nothing.
            if (np != stateOf(h).trackPos) {
                stateOf(h).trackPos = np;
                InvalidateRect(h, nullptr, FALSE);
                sbSend(h, SB_THUMBTRACK, np);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        int part = s.dragPart;
        if (!part) return 0;
        // From here on the thumb is drawn at pos again. Unless the parent answers SB_THUMBPOSITION
        // by setting the position, it goes back to where the drag began.
        s.dragPart = 0;
        ReleaseCapture();
        if (part == SB_THUMBTRACK) sbSend(h, SB_THUMBPOSITION, stateOf(h).trackPos);
        // The parent may have destroyed the bar while handling the message before this one.
        if (IsWindow(h)) sbSend(h, SB_ENDSCROLL, 0);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    case WM_KEYDOWN: {
        // -1 stands for "no scroll key", since 0 is SB_LINEUP.
        int code = -1;
        switch (w) {
        case VK_UP:
        case VK_LEFT:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            code = SB_LINEDOWN;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        default:
            break;
        }
        if (code >= 0) {
            sbSend(h, code, 0);
            if (IsWindow(h)) sbSend(h, SB_ENDSCROLL, 0);
        }
        return 0;
    }
    case WM_GETDLGCODE:
        // Asks the dialog keyboard code to leave the arrow keys to the bar instead of moving the
        // focus with them.
        return DLGC_WANTARROWS;
    case SBM_SETPOS: {
        int old = s.pos;
        s.pos = (int)w;
        // The new position may lie outside the range, so it is clamped before anything draws or
        // reads it.
        sbClamp(s);
        if (l) InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case SBM_GETPOS:
        return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        int old = s.pos;
        s.minPos = (int)w;
        s.maxPos = (int)l;
        sbClamp(s);
        if (m == SBM_SETRANGEREDRAW) InvalidateRect(h, nullptr, FALSE);
        return old;
    }
    case SBM_GETRANGE:
        if (w) *(LPINT)w = s.minPos;
        if (l) *(LPINT)l = s.maxPos;
        return 0;
    case SBM_SETSCROLLINFO: {
        const SCROLLINFO *si = (const SCROLLINFO *)l;
        if (!si) return s.pos;
        // The order matters: the range first, then the page, which is limited to the number of
        // positions in the new range, and then the position, clamped against both. With 0..99 a
        // page of 150 becomes 100, and the position can only be 0.
        if (si->fMask & SIF_RANGE) {
            s.minPos = si->nMin;
            s.maxPos = si->nMax;
        }
        if (si->fMask & SIF_PAGE)
            s.page = std::min<UINT>(si->nPage, (UINT)std::max(s.maxPos - s.minPos + 1, 0));
        if (si->fMask & SIF_POS) s.pos = si->nPos;
        sbClamp(s);
        if (w) InvalidateRect(h, nullptr, FALSE);
        return s.pos;
    }
    case SBM_GETSCROLLINFO: {
        SCROLLINFO *si = (SCROLLINFO *)l;
        if (!si) return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = s.minPos;
            si->nMax = s.maxPos;
        }
        if (si->fMask & SIF_PAGE) si->nPage = s.page;
        if (si->fMask & SIF_POS) si->nPos = s.pos;
        // Outside a thumb drag the tracking position is simply the current one.
        if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s.dragPart == SB_THUMBTRACK ? s.trackPos : s.pos;
        return TRUE;
    }
    case SBM_ENABLE_ARROWS:
        return TRUE;
    case WM_NCDESTROY:
        gBasic.erase(h.id);
        break;
    default:
        break;
    }
    return DefWindowProcA(h, m, w, l);
}

// Set while the classes are being registered, so a nested call returns instead of starting a
// second round.
bool gRegistering = false;

}  // namespace

// ---- Shared helpers --------------------------------------------------------------------------

void ctlNotify(HWND control, int code)
{
    HWND parent = GetParent(control);
    if (!parent) return;
    // The standard WM_COMMAND layout: control id in the low word, notification code in the high
    // word, control handle in lParam. The call returns only after the parent has handled it.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), (WORD)code), fromHwnd(control));
}

HFONT ctlFont(HWND control)
{
    // Asks the control by message rather than through gBasic, so it also works for controls that
    // keep their font elsewhere. A zero answer means the default GUI font.
    HFONT f((uint32_t)SendMessageA(control, WM_GETFONT, 0, 0));
    return f ? f : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

HBRUSH ctlColors(HWND control, HDC dc, UINT msg)
{
    HWND parent = GetParent(control);
    HBRUSH b;
    // The parent may set the text and background colours on dc as well as name a brush, so this
    // must run before any text is drawn. Without a parent, or when it answers zero, the default
    // procedure chooses.
    if (parent) b = HBRUSH((uint32_t)SendMessageA(parent, msg, (WPARAM)dc.id, fromHwnd(control)));
    if (!b)
        b = HBRUSH(
            (uint32_t)DefWindowProcA(parent ? parent : control, msg, (WPARAM)dc.id, fromHwnd(control)));
    return b;
}

void ctlDrawRaised(HDC dc, RECT r, bool deep)
{
    // The light lines stop one pixel short, so the top right and bottom left corners belong to the
    // dark edge. deep adds a second ring inside the first, making the edge two pixels wide.
    int l = r.left, t = r.top, rr = r.right, b = r.bottom;
    fillSys(dc, l, t, rr - 1, t + 1, COLOR_BTNHIGHLIGHT);
    fillSys(dc, l, t, l + 1, b - 1, COLOR_BTNHIGHLIGHT);
    fillSys(dc, l, b - 1, rr, b, deep ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
    fillSys(dc, rr - 1, t, rr, b, deep ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
    if (deep) {
        fillSys(dc, l + 1, t + 1, rr - 2, t + 2, COLOR_3DLIGHT);
        fillSys(dc, l + 1, t + 1, l + 2, b - 2, COLOR_3DLIGHT);
        fillSys(dc, l + 1, b - 2, rr - 1, b - 1, COLOR_BTNSHADOW);
        fillSys(dc, rr - 2, t + 1, rr - 1, b - 1, COLOR_BTNSHADOW);
    }
}

void ctlDrawSunken(HDC dc, RECT r)
{
    // The geometry of the deep raised edge with light and dark exchanged, so the content of a
    // sunken box starts two pixels in.
    int l = r.left, t = r.top, rr = r.right, b = r.bottom;
    fillSys(dc, l, t, rr - 1, t + 1, COLOR_BTNSHADOW);
    fillSys(dc, l, t, l + 1, b - 1, COLOR_BTNSHADOW);
    fillSys(dc, l, b - 1, rr, b, COLOR_BTNHIGHLIGHT);
    fillSys(dc, rr - 1, t, rr, b, COLOR_BTNHIGHLIGHT);
    fillSys(dc, l + 1, t + 1, rr - 2, t + 2, COLOR_3DDKSHADOW);
    fillSys(dc, l + 1, t + 1, l + 2, b - 2, COLOR_3DDKSHADOW);
    fillSys(dc, l + 1, b - 2, rr - 1, b - 1, COLOR_3DLIGHT);
    fillSys(dc, rr - 2, t + 1, rr - 1, b - 1, COLOR_3DLIGHT);
}

// Gives the text as it is displayed: "&File" becomes "File", "A && B" becomes "A & B", and a lone
// '&' at the end is dropped.
std::string ctlStripMnemonic(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&' && i + 1 < text.size()) i++;
        else if (text[i] == '&') continue;
        out += text[i];
    }
    return out;
}

// Returns the access key in lower case, or 0 when there is none. A doubled '&' is a literal one
// and is skipped, so "R&&D &Open" gives 'o'.
int ctlMnemonic(const std::string &text)
{
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            i++;
            continue;
        }
        // The cast matters for characters above 127: a negative char is not a valid argument to
        // tolower.
        return tolower((unsigned char)text[i + 1]);
    }
    return 0;
}

void winRegisterControlClasses()
{
    static bool done = false;
    // Repeated calls cost nothing once the classes exist, so a caller need not know whether it is
    // the first.
    if (done || gRegistering) return;
    gRegistering = true;
    struct Cls {
        LPCSTR name;
        WNDPROC proc;
        UINT style;
        LPCSTR cursor;
        int extra;
    };
    const Cls classes[] = {
        {WC_STATIC, staticProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, 0},
        {WC_BUTTON, buttonProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, 0},
        {WC_EDIT, editProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM, 0},
        {WC_LISTBOX, listBoxProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, 0},
        {WC_COMBOBOX, comboProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, 0},
        {WC_SCROLLBAR, scrollBarProc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW, 0},
        {WC_DIALOG_NAME, dlgClassProc, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW, DLGWINDOWEXTRA},
    };
    for (const Cls &c : classes) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        // CS_GLOBALCLASS makes the classes available whatever module instance a window is created
        // with.
        wc.style = c.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = c.proc;
        // For the dialog class these extra bytes hold the DWLP_ values, among them the DWLP_USER
        // pointer a dialog procedure may keep.
        wc.cbWndExtra = c.extra;
        wc.hCursor = LoadCursorA(HINSTANCE(), c.cursor);
        wc.lpszClassName = c.name;
        RegisterClassExA(&wc);
    }
    done = true;
    gRegistering = false;
}
