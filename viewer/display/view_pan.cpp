// The drag pan (middle button always, left button on request) through the view's hooks, and
// the overlay kit: lines and rectangles in the pick colour, plain or XOR, and the saved
// copies of the view window (overlay slots), of which at most one holds a picture.
#include "viewer/display/view_window.h"

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/window.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_marks.h"

// Lets the user drag the view with the mouse, and draws lines, rectangles and saved pictures over
// it. panInstall and panSetLeftButton put the button handlers into gViewHooks; the move handler is
// hooked only between press and release. During a drag a line from the press to the pointer is
// drawn by XOR and erased by drawing it again, and the release passes the two ends to viewPanBy.
// The line functions end in ovlDrawSegments, and the slot functions share gOverlaySlots.
int32_t gPanLeftButton = 0;
OverlaySlot gOverlaySlots[OVERLAY_SLOT_COUNT] = {};
int32_t gOverlayUseBackground = 0;

namespace {

// Marks a start point not yet set. Mouse positions come from 16-bit halves of the message
// parameter, so they never reach this value.
constexpr LONG PAN_UNSET = -2147483647;

// start and end are client pixels. end holds the press point until the first move, and after that
// the last pointer position drawn.
struct PanDrag {
    int dragging = 0;
    POINT start{PAN_UNSET, PAN_UNSET};
    POINT end{0, 0};
};
PanDrag gPan;

bool panStartUnset() { return gPan.start.x == PAN_UNSET && gPan.start.y == PAN_UNSET; }

bool ovlBackgroundIsBlack() { return gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK]; }

// Segments of a point list in the view's context (with its clip region), each clipped to the
// view first when asked; the palette's current colour and pen and the drawing mode are put
// back afterwards.
void ovlDrawSegments(const POINT *points, int count, COLORREF colour, bool xorMode, bool closed,
                     bool clipEach)
{
    HWND view = gViewHwnd;
    if (!view || count < 2) return;
    HRGN clip{};
    HDC dc = viewGetDC(view, HDC{}, &clip);
    if (!dc) return;
    const COLORREF savedColour = gPalette.currentColour;
    const HPEN savedPen = gPalette.currentPen;
    const int savedSlot = gPalette.currentSlot;
    HGDIOBJ oldPen = SelectObject(dc, gdiPenForColour(colour));
    const int oldRop = xorMode ? SetROP2(dc, R2_XORPEN) : 0;
    // Four points give three segments when open and four when closed; the modulo leads the last
    // one from point 3 back to point 0.
    const int segments = closed ? count : count - 1;
    for (int i = 0; i < segments; ++i) {
        POINT a = points[i], b = points[(i + 1) % count];
        // A segment that viewClipSegment rejects is skipped; otherwise a and b hold the ends to
        // draw.
        if (clipEach && !viewClipSegment(points[i], points[(i + 1) % count], &a, &b)) continue;
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
    }
    if (xorMode) SetROP2(dc, oldRop);
    // The pen is deselected but not deleted, since it came from gdiPenForColour and was not
    // created here.
    SelectObject(dc, oldPen);
    gPalette.currentColour = savedColour;
    gPalette.currentPen = savedPen;
    gPalette.currentSlot = savedSlot;
    ReleaseDC(view, dc);
    if (clip) DeleteObject(clip);
}

void ovlDrawLine(POINT a, POINT b, COLORREF colour, bool xorMode)
{
    const POINT line[2] = {a, b};
    ovlDrawSegments(line, 2, colour, xorMode, false, false);
}

void panDrawLine()
{
    // XOR with black would leave the pixels unchanged and the drag line invisible, so a black
    // background takes white.
    const COLORREF colour = ovlBackgroundIsBlack() ? gPalette.colours[PEN_SLOT_WHITE] : gBackgroundColor;
    // The drag points are client pixels; the context's mapping takes window units.
    POINT pts[2] = {gPan.start, gPan.end};
    if (gViewHwnd) {
        HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
        if (dc) {
            DPtoLP(dc, pts, 2);
            ReleaseDC(gViewHwnd, dc);
        }
    }
    ovlDrawLine(pts[0], pts[1], colour, true);
}

void ovlReleaseSlot(OverlaySlot &s)
{
    // ovlSaveSlot gets windowDC before anything else, so a slot without it owns nothing. The
    // memory DC is deleted before the bitmap because the bitmap is still selected into it.
    if (s.windowDC) {
        if (s.memDC) DeleteDC(s.memDC);
        if (s.bitmap) DeleteObject(s.bitmap);
        ReleaseDC(gViewHwnd, s.windowDC);
    }
    s = OverlaySlot{};
}

}  // namespace

// ---- Drag pan ------------------------------------------------------------------------------

int panInstall()
{
    gViewHooks.middleDown = panOnButtonDown;
    gViewHooks.middleUp = panOnButtonUp;
    return 0;
}

// Switching off empties both left-button hooks; handlers that were there earlier are not put back.
void panSetLeftButton(int on)
{
    gPanLeftButton = on;
    gViewHooks.leftDown = on ? panOnButtonDown : nullptr;
    gViewHooks.leftUp = on ? panOnButtonUp : nullptr;
}

int panGetLeftButton() { return gPanLeftButton; }

int panDragging() { return gPan.dragging; }

int panOnButtonDown(HDC, LPARAM position)
{
    gPan.dragging = 1;
    gViewHooks.mouseMove = panOnMouseMove;
    // The start stays unset until the first move or the release, which then copies the press point
    // from end.
    gPan.start = {PAN_UNSET, PAN_UNSET};
    gPan.end = {GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    return 1;
}

int panOnMouseMove(HDC, LPARAM position)
{
    if (!gPan.dragging) return 0;
    // Press at (10,10) and move to (20,15): the first draw has no length and leaves nothing, the
    // second draws the line. On the next move the first draw erases that line before end changes.
    if (panStartUnset()) gPan.start = gPan.end;
    panDrawLine();
    gPan.end = {GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    panDrawLine();
    return 1;
}

// The position of the release is not read: the pan uses the last move, so the final draw hits
// exactly the line on screen and erases it. A click without a move gives a pan of zero length.
int panOnButtonUp(HDC, LPARAM)
{
    if (!gPan.dragging) return 0;
    gPan.dragging = 0;
    gViewHooks.mouseMove = nullptr;
    if (panStartUnset()) gPan.start = gPan.end;
    panDrawLine();
    const RECT drag{gPan.start.x, gPan.start.y, gPan.end.x, gPan.end.y};
    viewPanBy(&drag);
    HWND frame = gViewHwnd ? GetParent(gViewHwnd) : HWND{};
    if (!frame) frame = gMainWnd;
    // Sent and not posted, so the frame has handled the redraw when this returns.
    if (frame) SendMessageA(frame, WM_COMMAND, VIEW_CMD_REDRAW, 0);
    return 1;
}

// ---- Overlays ------------------------------------------------------------------------------

void ovlUseBackground(int flag) { gOverlayUseBackground = flag; }

COLORREF ovlLineColour(int xorMode)
{
    if (gOverlayUseBackground) return gBackgroundColor;
    if (ovlBackgroundIsBlack()) return gPalette.colours[PEN_SLOT_WHITE];
    // XOR of the background colour with itself gives black on empty areas, so both modes look
    // black there.
    return xorMode ? gBackgroundColor : gPalette.colours[PEN_SLOT_BLACK];
}

void ovlXorLine(const POINT points[2], int xorMode)
{
    ovlDrawLine(points[0], points[1], ovlLineColour(xorMode), xorMode != 0);
}

void ovlXorSegments(const POINT *points, int count, int xorMode, int closed)
{
    ovlDrawSegments(points, count, ovlLineColour(xorMode), xorMode != 0, closed != 0, true);
}

void ovlXorRect(const RECT *r, int xorMode)
{
    // The sides run round the rectangle and LineTo leaves out its end pixel, so with a thin pen
    // each corner is drawn once and does not cancel itself in XOR mode.
    const POINT sides[4][2] = {{{r->left, r->top}, {r->right, r->top}},
                               {{r->right, r->top}, {r->right, r->bottom}},
                               {{r->right, r->bottom}, {r->left, r->bottom}},
                               {{r->left, r->bottom}, {r->left, r->top}}};
    for (const auto &side : sides) ovlXorLine(side, xorMode);
}

void ovlSaveSlot(int n)
{
    // At most one slot holds a copy: saving any slot lets every other go.
    ovlClearSlots();
    // The slots are already empty here, so an index out of range just clears them.
    if (n < 0 || n >= OVERLAY_SLOT_COUNT || !gViewHwnd) return;
    OverlaySlot &s = gOverlaySlots[n];
    RECT r;
    GetClientRect(gViewHwnd, &r);
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    s.windowDC = GetDC(gViewHwnd);
    if (!s.windowDC) {
        s = OverlaySlot{};
        return;
    }
    s.memDC = CreateCompatibleDC(s.windowDC);
    s.bitmap = CreateCompatibleBitmap(s.windowDC, s.width, s.height);
    if (!s.memDC || !s.bitmap) {
        // Frees whichever of the two was made and gives the window DC back.
        ovlReleaseSlot(s);
        return;
    }
    SelectObject(s.memDC, s.bitmap);
    BitBlt(s.memDC, 0, 0, s.width, s.height, s.windowDC, 0, 0, SRCCOPY);
}

// The copy stays in the slot after this, so it can be put back repeatedly until the next save or
// clear.
void ovlRestoreSlot(int n)
{
    if (n < 0 || n >= OVERLAY_SLOT_COUNT) return;
    const OverlaySlot &s = gOverlaySlots[n];
    if (!s.windowDC || !s.memDC) return;
    BitBlt(s.windowDC, 0, 0, s.width, s.height, s.memDC, 0, 0, SRCCOPY);
}

void ovlClearSlots()
{
    for (OverlaySlot &s : gOverlaySlots) ovlReleaseSlot(s);
}

void ovlShowCursor(int on, const POINT *position) { viewXorCursor(on, position); }

void ovlRecaptureBacking()
{
    viewRestoreBacking(0);
    viewSaveBacking();
}

void ovlRestoreBacking(int flag) { viewRestoreBacking(flag); }
