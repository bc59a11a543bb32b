// Painting in the window model: update areas and WM_PAINT, window DCs over each window's own
// surface, the frame and scroll bars we draw ourselves, the composition of child windows over
// their top-level window and the presentation of those pictures through the backend.
#include "platform/win/win_internal.h"

#include "platform/display/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace {

// Shortest gap between two unforced presentations in winPresentChanged, so that a long paint does
// not compose and send a picture at each poll.
constexpr int PRESENT_INTERVAL_MS = 30;

// One entry per DC handed out by makeDc. The region in ownedRegion belongs to the DC and is
// deleted with it; a null one means there is nothing to delete.
struct DcInfo {
    HWND hwnd;
    HRGN ownedRegion;
};
// Keyed by HDC id. It is also the list of DCs still out, which winPresentChanged reads to find
// windows in the middle of drawing.
std::map<uint32_t, DcInfo> gWindowDcs;
// Composed pictures by window id, kept between presentations and freed by winFreePicture.
std::map<uint32_t, GdiSurface *> gPictures;

// Steady rather than wall time: it does not go back when the system clock is set, so an unsigned
// difference of two readings does not wrap.
uint64_t realMs()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Right and bottom are exclusive, so equal edges are already empty; inverted edges count as empty
// too.
bool emptyRect(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersect(const RECT &a, const RECT &b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give inverted edges: {0,0,10,10} and {20,0,30,10} give
    // {20,0,10,10}, which becomes all zeros here.
    if (emptyRect(r)) r = RECT{0, 0, 0, 0};
    return r;
}

// Pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
uint32_t px(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Right and bottom are exclusive. The rectangle is cut to the surface first, so callers may pass
// coordinates outside it; an inverted one draws nothing. The stride counts pixels, not bytes.
void fill(GdiSurface *s, int l, int t, int r, int b, uint32_t c)
{
    int W = gdiSurfaceWidth(s), H = gdiSurfaceHeight(s), st = gdiSurfaceStride(s);
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, W);
    b = std::min(b, H);
    uint32_t *p = gdiSurfacePixels(s);
    for (int y = t; y < b; y++)
        for (int x = l; x < r; x++) p[y * st + x] = c;
}

// A one-pixel 3-D edge: tl on the top and left, br on the bottom and right.
void edge(GdiSurface *s, int l, int t, int r, int b, uint32_t tl, uint32_t br)
{
    // The order decides the corners: bottom and right are drawn last, so br takes the top-right
    // and bottom-left pixels.
    fill(s, l, t, r, t + 1, tl);
    fill(s, l, t, l + 1, b, tl);
    fill(s, l, b - 1, r, b, br);
    fill(s, r - 1, t, r, b, br);
}

// The face goes first and the two nested edges over it, so a box needs more than 4 pixels each way
// to show any face.
void raisedBox(GdiSurface *s, int l, int t, int r, int b)
{
    fill(s, l, t, r, b, px(GetSysColor(COLOR_BTNFACE)));
    edge(s, l, t, r, b, px(GetSysColor(COLOR_3DLIGHT)), px(GetSysColor(COLOR_3DDKSHADOW)));
    edge(s, l + 1, t + 1, r - 1, b - 1, px(GetSysColor(COLOR_BTNHIGHLIGHT)),
         px(GetSysColor(COLOR_BTNSHADOW)));
}

// A small filled triangle pointing in direction dir (0 up, 1 down, 2 left, 3 right).
void arrow(GdiSurface *s, int l, int t, int r, int b, int dir, uint32_t c)
{
    // Four lines of 1, 3, 5 and 7 pixels, centred on cx, cy. In a 16 by 16 box at 0,0 the centre
    // is 8,8: the up arrow has its tip at 8,6 and its base on row 9 from x 5 to 11.
    int cx = (l + r) / 2, cy = (t + b) / 2;
    for (int i = 0; i < 4; i++) {
        switch (dir) {
        case 0:
            fill(s, cx - i, cy - 2 + i, cx + i + 1, cy - 1 + i, c);
            break;
        case 1:
            fill(s, cx - 3 + i, cy - 1 + i, cx + 4 - i, cy + i, c);
            break;
        case 2:
            fill(s, cx - 2 + i, cy - i, cx - 1 + i, cy + i + 1, c);
            break;
        default:
            fill(s, cx - 1 + i, cy - 3 + i, cx + i, cy + 4 - i, c);
            break;
        }
    }
}

// Draws straight into the window's surface, in surface coordinates: track, then the end buttons,
// then the thumb on top. Nothing is drawn when winScrollBarRect reports no such bar.
void drawScrollBar(WindowRec *w, int bar)
{
    RECT r;
    if (!winScrollBarRect(w, bar, &r)) return;
    GdiSurface *s = w->surface;
    fill(s, r.left, r.top, r.right, r.bottom, 0xE0E0E0);
    bool vert = bar == SB_VERT;
    const int n = 16;
    uint32_t ink = px(GetSysColor(COLOR_BTNTEXT));
    if (vert) {
        // The min and max keep each button inside a bar shorter than 16 pixels. Between 16 and 32
        // the buttons overlap and the second one lies on top.
        raisedBox(s, r.left, r.top, r.right, std::min(r.bottom, r.top + n));
        arrow(s, r.left, r.top, r.right, r.top + n, 0, ink);
        raisedBox(s, r.left, std::max(r.top, r.bottom - n), r.right, r.bottom);
        arrow(s, r.left, r.bottom - n, r.right, r.bottom, 1, ink);
    } else {
        raisedBox(s, r.left, r.top, std::min(r.right, r.left + n), r.bottom);
        arrow(s, r.left, r.top, r.left + n, r.bottom, 2, ink);
        raisedBox(s, std::max(r.left, r.right - n), r.top, r.right, r.bottom);
        arrow(s, r.right - n, r.top, r.right, r.bottom, 3, ink);
    }
    int a, b;
    // a and b are the thumb's start and end along the bar, in the same coordinates as r.
    if (winScrollThumb(w, bar, &a, &b)) {
        if (vert) raisedBox(s, r.left, a, r.right, b);
        else raisedBox(s, a, r.top, b, r.bottom);
    }
}

// Puts the window (its surface at picture position ox, oy) and its visible children into dst,
// limited to clip (picture coordinates).
void composeInto(GdiSurface *dst, HWND hwnd, int ox, int oy, RECT clip)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !w->surface) return;
    RECT mine{ox, oy, ox + gdiSurfaceWidth(w->surface), oy + gdiSurfaceHeight(w->surface)};
    RECT c = intersect(mine, clip);
    // Leaving here drops the whole subtree, which is right because children are cut to their
    // parent's visible part anyway.
    if (emptyRect(c)) return;
    gdiBlitSurface(dst, c.left, c.top, w->surface, c.left - ox, c.top - oy, c.right - c.left,
                   c.bottom - c.top);
    RECT cl = winClientRect(w);
    // The client area moved into picture coordinates. With the window at 50,50 and a client offset
    // of 4,23 it starts at 54,73, and a child whose rect starts at 10,10 lands at 64,83.
    RECT clientPic{ox + w->clientOff.left, oy + w->clientOff.top, ox + w->clientOff.left + cl.right,
                   oy + w->clientOff.top + cl.bottom};
    RECT childClip = intersect(clientPic, c);
    if (emptyRect(childClip)) return;
    // Back to front: the first entry of children is the topmost, so it must be drawn last.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        WindowRec *cw = winFind(*it);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        composeInto(dst, *it, clientPic.left + cw->rect.left, clientPic.top + cw->rect.top, childClip);
    }
}

// Composes the window afresh on each call into its cached surface. The map keeps ownership:
// callers must not destroy the result, and the next call for the same window overwrites it.
GdiSurface *pictureOf(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !w->surface) return nullptr;
    int W = gdiSurfaceWidth(w->surface), H = gdiSurfaceHeight(w->surface);
    // A reference into the map, so a newly created surface is stored by the assignment below. If
    // creation fails the entry stays null and the next call tries again.
    GdiSurface *&pic = gPictures[hwnd.id];
    // Black: composing the window over it writes every pixel, so a fill would be wasted.
    if (!pic) pic = gdiSurfaceCreateFilled(W, H, 0u);
    else if (gdiSurfaceWidth(pic) != W || gdiSurfaceHeight(pic) != H) gdiSurfaceResize(pic, W, H);
    if (!pic) return nullptr;
    composeInto(pic, hwnd, 0, 0, RECT{0, 0, W, H});
    return pic;
}

void presentTop(HWND top, bool idle)
{
    WindowRec *w = winFind(top);
    if (!w || !w->backendCreated) return;
    w->needsPresent = false;
    if (!winIsShownOnScreen(top)) return;
    // Pictures of unfinished drawing go only to a backend that shows progress; the idle picture
    // goes to every backend.
    if (!idle && !winBackend()->showsProgress()) return;
    GdiSurface *pic = pictureOf(top);
    if (!pic) return;
    RECT all{0, 0, gdiSurfaceWidth(pic), gdiSurfaceHeight(pic)};
    winBackend()->present(top, pic, all, idle);
}

// Common maker of the client, whole-window and paint DCs. extraClip is relative to the DC's origin
// and can only narrow the clip. Returns a null HDC when the window or its surface does not exist.
HDC makeDc(HWND hwnd, bool wholeWindow, const RECT *extraClip)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !w->surface) return HDC();
    POINT origin{0, 0};
    RECT clip{0, 0, gdiSurfaceWidth(w->surface), gdiSurfaceHeight(w->surface)};
    if (!wholeWindow) {
        RECT c = winClientRect(w);
        origin = POINT{w->clientOff.left, w->clientOff.top};
        clip = RECT{origin.x, origin.y, origin.x + c.right, origin.y + c.bottom};
    }
    if (extraClip) {
        // Shifts the clip from DC to surface coordinates: with the origin at 4,23, {10,10,50,50}
        // becomes {14,33,54,73}.
        RECT e{extraClip->left + origin.x, extraClip->top + origin.y, extraClip->right + origin.x,
               extraClip->bottom + origin.y};
        clip = intersect(clip, e);
    }
    HDC dc = gdiCreateSurfaceDC(w->surface, origin, &clip);
    // Without this entry ReleaseDC, EndPaint and WindowFromDC would not know the DC.
    if (dc) gWindowDcs[dc.id] = DcInfo{hwnd, HRGN()};
    return dc;
}

// Ends a DC without polling the display; ReleaseDC and EndPaint add the poll themselves. A DC that
// is not in gWindowDcs is ignored.
void releaseDcQuiet(HDC dc)
{
    auto it = gWindowDcs.find(dc.id);
    if (it == gWindowDcs.end()) return;
    // Copied out first, because erasing the entry invalidates the iterator.
    HRGN r = it->second.ownedRegion;
    HWND h = it->second.hwnd;
    gWindowDcs.erase(it);
    gdiDeleteSurfaceDC(dc);
    if (r) DeleteObject(r);
    winMarkChanged(h);
}

// A null r clears everything, including a pending erase and an internal paint request. A rectangle
// never clears internalPaint, even when it covers the whole update area.
void validate(WindowRec *w, const RECT *r)
{
    RECT &u = w->update;
    if (!r) {
        u = RECT{0, 0, 0, 0};
        w->erasePending = false;
        w->internalPaint = false;
        return;
    }
    if (emptyRect(u)) return;
    // The update area is kept as one rectangle: a validated band across it shrinks it.
    if (r->left <= u.left && r->right >= u.right) {
        // Full cover is tested before the partial cases. Otherwise, with an update of
        // {0,0,100,100}, validating {0,0,100,40} leaves {0,40,100,100}, while {20,20,50,50}
        // touches no full side and leaves it unchanged, since the rest would not be one rectangle.
        if (r->top <= u.top && r->bottom >= u.bottom) {
            u = RECT{0, 0, 0, 0};
            w->erasePending = false;
        } else if (r->top <= u.top && r->bottom > u.top) {
            u.top = r->bottom;
        } else if (r->bottom >= u.bottom && r->top < u.bottom) {
            u.bottom = r->top;
        }
    } else if (r->top <= u.top && r->bottom >= u.bottom) {
        if (r->left <= u.left && r->right > u.left) u.left = r->right;
        else if (r->right >= u.right && r->left < u.right) u.right = r->left;
    }
    if (emptyRect(u)) u = RECT{0, 0, 0, 0};
}

// Only marks areas and redraws frames; painting is left to updateTree, so a whole tree is marked
// before any of it paints.
void redrawTree(HWND hwnd, const RECT *r, UINT flags)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return;
    if (flags & RDW_INVALIDATE) winAddUpdate(w, r, (flags & RDW_ERASE) != 0);
    if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
    if (flags & RDW_VALIDATE) validate(w, r);
    if (flags & RDW_FRAME) {
        // The frame is drawn at once rather than through the update area, so the window must be
        // marked for presentation here.
        winDrawNonClient(w);
        winMarkChanged(hwnd);
    }
    if (flags & RDW_ALLCHILDREN) {
        std::vector<HWND> kids = w->children;
        // r is relative to this window, so children get null, meaning their whole area.
        for (HWND c : kids) redrawTree(c, nullptr, flags & ~RDW_UPDATENOW);
    }
}

void updateTree(HWND hwnd, bool children)
{
    UpdateWindow(hwnd);
    if (!children) return;
    // Looked up again because the WM_PAINT handler may have destroyed the window. The child list
    // is copied for the same reason, and UpdateWindow simply returns FALSE for a child that has
    // gone.
    WindowRec *w = winFind(hwnd);
    if (!w) return;
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) updateTree(c, true);
}

}  // namespace

// ---- Frame drawing ---------------------------------------------------------------------------

void winDrawNonClient(WindowRec *w)
{
    if (!w || !w->surface) return;
    GdiSurface *s = w->surface;
    int W = gdiSurfaceWidth(s), H = gdiSurfaceHeight(s);
    // l, t, r, b is the space still free: each layer below draws at its edge and then moves it
    // inwards, so the order of the layers is their order from outside in.
    int l = 0, t = 0, r = W, b = H;
    bool child = !winIsTopLevel(w);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so it needs the full comparison;
    // a plain test would also match a window with only a border. Top-level windows that match get
    // no frame or caption here.
    bool wmFrame = !child && ((w->style & WS_CAPTION) == WS_CAPTION || (w->style & WS_THICKFRAME) ||
                              (w->style & WS_POPUP) == 0);
    if (!wmFrame) {
        if (w->style & (WS_THICKFRAME | WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) {
            // The two edges take 2 pixels; the other 2 (sizing frame) or 1 stay in the face
            // colour.
            int n = (w->style & WS_THICKFRAME) ? 4 : 3;
            fill(s, l, t, r, b, px(GetSysColor(COLOR_BTNFACE)));
            edge(s, l, t, r, b, px(GetSysColor(COLOR_3DLIGHT)), px(GetSysColor(COLOR_3DDKSHADOW)));
            edge(s, l + 1, t + 1, r - 1, b - 1, px(GetSysColor(COLOR_BTNHIGHLIGHT)),
                 px(GetSysColor(COLOR_BTNSHADOW)));
            l += n;
            t += n;
            r -= n;
            b -= n;
        } else if (w->style & WS_BORDER) {
            edge(s, l, t, r, b, px(GetSysColor(COLOR_WINDOWFRAME)), px(GetSysColor(COLOR_WINDOWFRAME)));
            l++;
            t++;
            r--;
            b--;
        }
        if (child && (w->style & WS_CAPTION) == WS_CAPTION) {
            fill(s, l, t, r, t + 19, px(GetSysColor(COLOR_ACTIVECAPTION)));
            POINT o{0, 0};
            RECT clip{l, t, r, t + 19};
            // Made directly and not entered in gWindowDcs, so it must be deleted here and never
            // counts as a DC that is out.
            HDC dc = gdiCreateSurfaceDC(s, o, &clip);
            if (dc) {
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
                TextOutA(dc, l + 3, t + 2, w->text.c_str(), (int)w->text.size());
                gdiDeleteSurfaceDC(dc);
            }
            t += 19;
        }
    }
    if (int mh = winMenuBarHeight(w)) {
        winDrawMenuBar(w, l, t, r);
        t += mh;
    }
    if (w->exStyle & WS_EX_CLIENTEDGE) {
        edge(s, l, t, r, b, px(GetSysColor(COLOR_BTNSHADOW)), px(GetSysColor(COLOR_BTNHIGHLIGHT)));
        edge(s, l + 1, t + 1, r - 1, b - 1, px(GetSysColor(COLOR_3DDKSHADOW)),
             px(GetSysColor(COLOR_3DLIGHT)));
    }
    if (w->exStyle & WS_EX_STATICEDGE) {
        // The client edge did not move l, t, r, b, so the static edge steps over its 2 pixels
        // itself.
        int e = (w->exStyle & WS_EX_CLIENTEDGE) ? 2 : 0;
        edge(s, l + e, t + e, r - e, b - e, px(GetSysColor(COLOR_BTNSHADOW)),
             px(GetSysColor(COLOR_BTNHIGHLIGHT)));
    }
    drawScrollBar(w, SB_VERT);
    drawScrollBar(w, SB_HORZ);
    RECT vr, hr;
    // With both bars present, fills the corner square below the vertical bar and right of the
    // horizontal one.
    if (winScrollBarRect(w, SB_VERT, &vr) && winScrollBarRect(w, SB_HORZ, &hr))
        fill(s, vr.left, hr.top, vr.right, hr.bottom, px(GetSysColor(COLOR_BTNFACE)));
}

// ---- Update areas ----------------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT *r, BOOL erase)
{
    // A null window means every top-level window with all its children, in full and with erasing;
    // r and erase are not used.
    if (!hwnd) {
        for (HWND t : winState().topLevels)
            redrawTree(t, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        return TRUE;
    }
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    winAddUpdate(w, r, erase != 0);
    return TRUE;
}

// The update area is a single rectangle, so the region counts as its bounding box: an L shape
// invalidates its notch as well. A null region means the whole client area.
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase)
{
    if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
    RECT box;
    if (GetRgnBox(rgn, &box) == ERROR) return FALSE;
    return InvalidateRect(hwnd, &box, erase);
}

BOOL ValidateRect(HWND hwnd, const RECT *r)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    validate(w, r);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn)
{
    if (!rgn) return ValidateRect(hwnd, nullptr);
    RECT box;
    if (GetRgnBox(rgn, &box) == ERROR) return FALSE;
    return ValidateRect(hwnd, &box);
}

// Sends WM_PAINT directly, so it has been handled on return. A window not shown on screen keeps
// its update area for later. TRUE means only that the window exists.
BOOL UpdateWindow(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    if ((!emptyRect(w->update) || w->internalPaint) && winIsShownOnScreen(hwnd))
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT *r, HRGN rgn, UINT flags)
{
    RECT box;
    // A region takes precedence over r and is reduced to its bounding box.
    if (rgn && GetRgnBox(rgn, &box) != ERROR) r = &box;
    std::vector<HWND> targets;
    if (hwnd) {
        if (!winFind(hwnd)) return FALSE;
        targets.push_back(hwnd);
    } else {
        // Copied, since the paints sent below may create or destroy top-level windows.
        targets = winState().topLevels;
        flags |= RDW_ALLCHILDREN;
    }
    for (HWND t : targets) {
        redrawTree(t, r, flags);
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) updateTree(t, (flags & RDW_ALLCHILDREN) != 0);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT out, BOOL erase)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    RECT u = emptyRect(w->update) ? RECT{0, 0, 0, 0} : w->update;
    if (out) *out = u;
    if (erase && w->erasePending && !emptyRect(u)) {
        // Cleared before the message, so a nested call does not erase again and a later BeginPaint
        // does not repeat it. The update area itself stays pending.
        w->erasePending = false;
        HDC dc = makeDc(hwnd, false, &u);
        if (dc) {
            SendMessageA(hwnd, WM_ERASEBKGND, (WPARAM)dc.id, 0);
            releaseDcQuiet(dc);
        }
    }
    return emptyRect(u) ? FALSE : TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !ps) return HDC();
    *ps = PAINTSTRUCT{};
    // Area and erase flag are saved, then the window is validated before any message goes out.
    // Whatever the handlers invalidate from here on therefore counts for the next WM_PAINT instead
    // of being lost.
    RECT u = emptyRect(w->update) ? RECT{0, 0, 0, 0} : w->update;
    bool erase = w->erasePending;
    validate(w, nullptr);
    HDC dc = makeDc(hwnd, false, &u);
    ps->hdc = dc;
    ps->rcPaint = u;
    ps->fErase = TRUE;
    winState().paintedSinceIdle = true;
    if (erase && dc && !emptyRect(u)) {
        LRESULT r = SendMessageA(hwnd, WM_ERASEBKGND, (WPARAM)dc.id, 0);
        // Zero from WM_ERASEBKGND means the background was not erased, and fErase hands that job
        // to the painting code.
        ps->fErase = r ? FALSE : TRUE;
    }
    return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT *ps)
{
    if (!ps) return FALSE;
    auto it = gWindowDcs.find(ps->hdc.id);
    // The DC must be one given for this very window; otherwise nothing is released.
    if (it == gWindowDcs.end() || it->second.hwnd != hwnd) return FALSE;
    releaseDcQuiet(ps->hdc);
    winPollDisplay(false);
    return TRUE;
}

// ---- Window DCs ------------------------------------------------------------------------------

HDC GetDC(HWND hwnd)
{
    if (!hwnd) return HDC();  // no screen DC: everything we draw lives in a window
    return makeDc(hwnd, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) { return makeDc(hwnd, true, nullptr); }

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return HDC();
    bool whole = (flags & DCX_WINDOW) != 0;
    RECT box;
    const RECT *extra = nullptr;
    if (clip && (flags & DCX_INTERSECTRGN) && GetRgnBox(clip, &box) != ERROR) {
        // The region is in screen coordinates; the DC's clip is relative to its origin.
        POINT o = winClientOrigin(hwnd);
        // A whole-window DC has its origin at the window's corner, not the client's. With the
        // origin at 100,200 on screen, the box {110,210,150,250} becomes {10,10,50,50}.
        if (whole) {
            RECT wr;
            GetWindowRect(hwnd, &wr);
            o = POINT{wr.left, wr.top};
        }
        box.left -= o.x;
        box.right -= o.x;
        box.top -= o.y;
        box.bottom -= o.y;
        extra = &box;
    }
    HDC dc = makeDc(hwnd, whole, extra);
    // From here the DC owns the region and deletes it on release, so the caller must not. If no DC
    // was made the region stays with the caller.
    if (dc && clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) gWindowDcs[dc.id].ownedRegion = clip;
    return dc;
}

// The window argument is not used; the DC alone finds its entry. A second release of the same DC
// returns 0.
int ReleaseDC(HWND, HDC dc)
{
    auto it = gWindowDcs.find(dc.id);
    if (it == gWindowDcs.end()) return 0;
    releaseDcQuiet(dc);
    winPollDisplay(false);
    return 1;
}

HWND WindowFromDC(HDC dc)
{
    auto it = gWindowDcs.find(dc.id);
    return it == gWindowDcs.end() ? HWND() : it->second.hwnd;
}

// Drops DCs never released, with their regions, and then the cached picture. It erases in place
// because releaseDcQuiet would invalidate this loop's iterator.
void winDestroyWindowDCs(HWND hwnd)
{
    for (auto it = gWindowDcs.begin(); it != gWindowDcs.end();) {
        if (it->second.hwnd == hwnd) {
            HDC dc(it->first);
            HRGN r = it->second.ownedRegion;
            it = gWindowDcs.erase(it);
            gdiDeleteSurfaceDC(dc);
            if (r) DeleteObject(r);
        } else {
            ++it;
        }
    }
    winFreePicture(hwnd);
}

void winFreePicture(HWND hwnd)
{
    auto it = gPictures.find(hwnd.id);
    if (it != gPictures.end()) {
        gdiSurfaceDestroy(it->second);
        gPictures.erase(it);
    }
}

// ---- Pictures and presentation ---------------------------------------------------------------

void winMarkChanged(HWND hwnd)
{
    HWND top = winTopLevelOf(hwnd);
    if (WindowRec *w = winFind(top)) w->needsPresent = true;
}

// Works for a child window too, which then gets a cached picture of its own. The pointer is valid
// until winFreePicture runs for that window.
const GdiSurface *winWindowPicture(HWND hwnd) { return pictureOf(hwnd); }

bool winSaveWindowPng(HWND hwnd, const char *path)
{
    GdiSurface *pic = pictureOf(hwnd);
    return pic && path && gdiSaveSurfacePng(pic, path);
}

void winPresentChanged(bool force, bool idle)
{
    WinState &st = winState();
    uint64_t now = realMs();
    // With the last presentation at 1000 ms, a call at 1020 returns here and one at 1030 goes on.
    // force skips the wait.
    if (!force && now - st.lastPresentMs < (uint64_t)PRESENT_INTERVAL_MS) return;
    st.lastPresentMs = now;
    // A window with a DC out is being drawn: show its progress (a long paint polls the queue).
    for (const auto &d : gWindowDcs) winMarkChanged(d.second.hwnd);
    std::vector<HWND> tops = st.topLevels;
    for (HWND t : tops) {
        WindowRec *w = winFind(t);
        // An idle pass offers all top-level windows, marked or not.
        if (w && (w->needsPresent || idle)) presentTop(t, idle);
    }
}

void winFlushDisplay() { winPresentChanged(true, false); }

void winOnIdle()
{
    WinState &st = winState();
    // needsPresent alone is not enough: a progress presentation may already have cleared it, yet
    // the finished picture still has to go out as an idle one.
    bool any = st.paintedSinceIdle;
    for (HWND t : st.topLevels)
        if (WindowRec *w = winFind(t); w && w->needsPresent) any = true;
    if (!any) return;
    st.paintedSinceIdle = false;
    winPresentChanged(true, true);
}
