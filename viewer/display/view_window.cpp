// The view window's procedure and its tool engine: painting (from the saved picture while it
// is valid), scrolling, the cross-hair cursor and coordinate display, the two-click tools and
// their rubber bands, measuring with vertex snapping, the ten-view history push and the info
// window texts. Other modules take over events through gViewHooks.
#include "viewer/display/view_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/clipboard.h"
#include "platform/win/window.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/vertex_query.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/view_panels.h"

// The table starts zeroed, and a hook is called only after a null test. A non-zero result from
// mouseMove, leftUp, rightUp, keyDown, keyUp or character ends the handling of that event here.
// The results of leftDown, rightDoubleClick, middleDown and middleUp are ignored.
ViewHooks gViewHooks = {};

// Client pixels: [0] is the anchor of a band, [1] its moving end and [2] the last mouse position.
// The bands are erased by drawing them again from [0] and [1], so these may change only while no
// band is on the screen.
POINT gViewPoints[3] = {{0, 0}, {0, 0}, {0, 0}};
// World units. viewShowCoords writes x2 and y2 on each call, and the anchor steps then copy them
// to x1 and y1, so after the second click the rectangle holds both corners.
ViewPickRect gViewPickRect = {0, 0, 0, 0};
POINT gViewSnapPoint = {0, 0};
// Flipped by each left release that the hook lets through; 1 means the first click of a two-click
// tool. A release for a one-click tool puts it back to 0.
int32_t gViewClickParity = 0;
// Set by a left release and cleared by the next right release, which takes a snapped vertex only
// while this is set.
int32_t gViewLeftSeen = 0;
// The count runs from 0 to 2 and the points are world coordinates. A count of 2 makes viewOnLeftUp
// complete the measurement instead of treating the release as a first click.
ViewMeasure gMeasure = {0, {{0, 0}, {0, 0}}};
int32_t gSnapEndPoint = 0;
int32_t gGridSnapOn = 0;
int32_t gViewSkipRightHook = 0;
// viewAfterViewTool clears this round its own scroll calls. SB_THUMBPOSITION is a code that pushes
// history, so one zoom would otherwise add further entries.
int32_t gViewHistoryOnScroll = 1;
int32_t gViewPainting = 0;
RECT gViewUpdateRect = {0, 0, 0, 0};
char gViewHint[VIEW_HINT_TEXT_MAX] = "";
char gViewInfoCaption[VIEW_INFO_TEXT_MAX] = "";
char gViewInfoText[VIEW_INFO_TEXT_MAX] = "";
int32_t gViewLineDivisor = VIEW_LINE_DIVISOR_DEFAULT;

// While a band is up this holds VIEW_CMD_BAND or VIEW_CMD_PAN_BAND instead of the tool. Completion
// restores the tool from gViewPrevTool, and tests that must hold during a band, such as those for
// measuring, look at gViewActiveTool.
int32_t gViewTool = 0;
int32_t gViewPrevTool = 0;
int32_t gViewActiveTool = 0;
int32_t gViewResumeTool = 0;
int32_t gViewResumePending = 0;
int32_t gViewToolOff = 0;

namespace {

// A pick started by viewPickEndPoint waits for viewTakePickedVertex.
int gViewPickPending = 0;

// Copies go to the system clipboard, which owns the bitmap from then on.
void viewPutBitmapOnClipboard(HBITMAP bitmap)
{
    // The function takes over the bitmap, so it must delete it itself when the clipboard can't be
    // opened.
    if (!OpenClipboard(gViewHwnd)) {
        DeleteObject(bitmap);
        return;
    }
    // EmptyClipboard makes the window that opened the clipboard its owner and must come before
    // SetClipboardData. The bitmap is deleted only if the system refuses it; after success the
    // handle belongs to the clipboard.
    EmptyClipboard();
    if (!SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap);
    CloseClipboard();
}

HWND viewFrame()
{
    HWND parent = gViewHwnd ? GetParent(gViewHwnd) : HWND{};
    return parent ? parent : gFrameWnd;
}

bool viewInBand()
{
    return gViewTool == static_cast<int32_t>(VIEW_CMD_BAND) ||
           gViewTool == static_cast<int32_t>(VIEW_CMD_PAN_BAND);
}

// The macros sign-extend each 16-bit half, so a position left of or above the client area stays
// negative.
POINT viewPositionPoint(LPARAM position) { return {GET_X_LPARAM(position), GET_Y_LPARAM(position)}; }

LPARAM viewPositionWord(POINT p) { return MAKELPARAM(p.x, p.y); }

// Client pixels to window units and back through the view's device context.
POINT viewDeviceToWindow(POINT p)
{
    // Without a device context the point comes back unconverted, still in pixels.
    HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
    if (dc) {
        DPtoLP(dc, &p, 1);
        ReleaseDC(gViewHwnd, dc);
    }
    return p;
}

POINT viewWindowToDevice(POINT p)
{
    HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
    if (dc) {
        LPtoDP(dc, &p, 1);
        ReleaseDC(gViewHwnd, dc);
    }
    return p;
}

RECT viewClient()
{
    RECT r{0, 0, 0, 0};
    // With no view window the client size is rebuilt from the stored device rectangle plus the
    // margin, so the view arithmetic also works without a window.
    if (gViewHwnd) GetClientRect(gViewHwnd, &r);
    else r = {0, 0, gView.devRect.right + VIEW_MARGIN, gView.devRect.bottom + VIEW_MARGIN};
    return r;
}

// Null when the history index is out of range; callers test it before touching the view.
ViewRect *viewCurrent()
{
    if (gView.current < 0 || gView.current >= VIEW_HISTORY_MAX) return nullptr;
    return &gView.history[gView.current];
}

int32_t viewClamp64(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Takes a quotient that is already divided and cuts it towards zero: -2.7 gives -2. Converting an
// out-of-range double to int32_t is undefined, so large values saturate and NaN gives 0. With a
// zoom of 0, 5 / 0 ends as INT32_MAX and 0 / 0 as 0.
int32_t viewTruncDiv(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Bounded copy (cut to size - 1 characters); the buffers may be the same.
void viewCopyText(char *dst, size_t size, const char *src)
{
    if (dst == src || size == 0) return;
    if (!src) src = "";
    const size_t n = std::min(std::strlen(src), size - 1);
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

// Calls a mouse hook with a fresh view DC, released after the call.
int viewCallMouseHook(ViewMouseHook hook, HWND hwnd, LPARAM position)
{
    if (!hook) return 0;
    HDC dc = viewGetDC(hwnd, HDC{}, nullptr);
    int r = hook(dc, position);
    if (dc) ReleaseDC(hwnd, dc);
    return r;
}

// ---- Internal commands ---------------------------------------------------------------------

void viewShowCoords(int selector)
{
    POINT world;
    // With the grid on, the exact grid point from viewSnapToGrid is shown whatever the selector
    // says. Going back from pixels would bring in their rounding.
    if (gGridSnapOn) {
        world = gViewSnapPoint;
    } else {
        // Two selector values share each point: 2 and 3 give index 1, 4 and 5 give index 2. An
        // index outside 0 to 2 falls back to the mouse point, so 7 / 2 = 3 becomes 2.
        int index = selector / 2;
        if (index < 0 || index > 2) index = 2;
        POINT w = viewDeviceToWindow(gViewPoints[index]);
        viewWindowToWorld(&w, &world, 1);
    }
    // Written on plain mouse moves too, so the second corner follows the pointer. A caller that
    // wants the first corner must copy these values to x1 and y1 before the next call.
    gViewPickRect.x2 = world.x;
    gViewPickRect.y2 = world.y;
    char text[VIEW_COORD_TEXT_MAX];
    viewFormatCoord(world.x, text);
    viewCopyText(gViewHint, sizeof gViewHint, text);
    // gViewHint carries first x, then y. The message must be sent and not posted, so that the
    // status bar has read x before y overwrites it. Afterwards the buffer holds the y text.
    if (gVuStatWnd) SendMessageA(gVuStatWnd, WM_COMMAND, VU_STAT_CMD_X, 0);
    viewFormatCoord(world.y, text);
    viewCopyText(gViewHint, sizeof gViewHint, text);
    if (gVuStatWnd) SendMessageA(gVuStatWnd, WM_COMMAND, VU_STAT_CMD_Y, 0);
}

RECT viewBandRect()
{
    // Sorts the corners, since the user may drag in any direction: anchor (50,80) and end (20,90)
    // give left 20, top 80, right 50, bottom 90.
    const POINT a = gViewPoints[0], b = gViewPoints[1];
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

void viewDrawRectBand(HWND hwnd)
{
    if (!hwnd) return;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    RECT r = viewBandRect();
    // DrawFocusRect works by XOR, so a second call with the same rectangle removes it. Draws and
    // erases must therefore come in pairs with unchanged points.
    DrawFocusRect(dc, &r);
    ReleaseDC(hwnd, dc);
}

void viewDrawPanLine(HWND hwnd)
{
    if (!hwnd) return;
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    // XOR with the background colour turns background pixels to zero, which shows up on a coloured
    // background. On a black one that pen would change nothing, so the white slot is used.
    COLORREF colour = gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK] ? gPalette.colours[PEN_SLOT_WHITE]
                                                                           : gBackgroundColor;
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    int oldRop = SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, gViewPoints[0].x, gViewPoints[0].y, nullptr);
    LineTo(dc, gViewPoints[1].x, gViewPoints[1].y);
    SetROP2(dc, oldRop);
    // The old pen goes back before DeleteObject, because a pen still selected in a device context
    // must not be deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(hwnd, dc);
}

// The band of the current band state (rectangle or pan line), drawn or erased.
void viewToggleBand(HWND hwnd)
{
    if (gViewTool == static_cast<int32_t>(VIEW_CMD_PAN_BAND)) viewDrawPanLine(hwnd);
    else viewDrawRectBand(hwnd);
}

void viewCopyBand(HWND hwnd)
{
    if (!hwnd) return;
    const RECT r = viewBandRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    // A band without width or height has nothing to copy, and the clipboard keeps what it held.
    if (w <= 0 || h <= 0) return;
    HDC windowDc = GetDC(hwnd);
    if (!windowDc) return;
    HDC mem = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, w, h);
    if (mem && bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, w, h, windowDc, r.left, r.top, SRCCOPY);
        // The bitmap is taken out of the memory DC before it is handed over, since a bitmap
        // selected in a DC can't be used freely by others.
        SelectObject(mem, old);
        gViewPutClipboardBitmap(bitmap);  // the clipboard owns it now
        // Clearing the local handle keeps the cleanup below from deleting a bitmap that has been
        // given away.
        bitmap = HBITMAP{};
    }
    if (bitmap) DeleteObject(bitmap);
    if (mem) DeleteDC(mem);
    ReleaseDC(hwnd, windowDc);
}

// ---- Painting ------------------------------------------------------------------------------

// The query marker again over a picture that was copied back or drawn anew.
void viewRedrawQueryMarker()
{
    // Only a marker whose point lies in the repainted area is drawn again. Elsewhere the old one
    // is still on the screen, and a second XOR would wipe it out.
    if (!gViewQueryMarker.shown || !viewPointInUpdateRect(gViewHwnd, gViewQueryMarker.x, gViewQueryMarker.y))
        return;
    qryXorMarker(0, gViewQueryMarker.x, gViewQueryMarker.y, gViewQueryMarker.half);
    gViewQueryMarker.shown = 1;
    if (gVertexQuery.markerFlash) gVertexQuery.markerFlashDrawn = 1;
}

void viewOnPaint(HWND hwnd)
{
    RECT update{0, 0, 0, 0};
    // Must be read before BeginPaint, which validates the window and so empties the update region.
    // FALSE leaves the erasing to BeginPaint. With nothing to update the function returns without
    // painting.
    if (!GetUpdateRect(hwnd, &update, FALSE)) return;
    PAINTSTRUCT ps;
    if (gBackingValid == 1 && viewHasJob()) {
        gViewUpdateRect = update;
        BeginPaint(hwnd, &ps);
        // The cross-hair is an XOR drawing: it has to come off before the picture beneath it
        // changes and go back on afterwards, or the next removal would leave a trace.
        viewXorCursor(0, nullptr);
        viewRestoreBacking(1);
        viewXorCursor(1, nullptr);
        viewRedrawQueryMarker();
        EndPaint(hwnd, &ps);
        // Called after EndPaint with a null DC, so a hook that wants to draw has to get its own.
        if (gViewHooks.afterRestore) gViewHooks.afterRestore(HDC{}, 0);
        return;
    }
    // Stays set until the end of the full paint. The key and character handlers test it and pass
    // keys to the default procedure, so that no scroll or query starts while layers are being
    // drawn.
    gViewPainting = 1;
    gViewUpdateRect = update;
    HDC dc = BeginPaint(hwnd, &ps);
    viewXorCursor(0, nullptr);
    // A paint starts unaborted: the click or key that asked for it raised the counter, and
    // the layer loop tests it before its first layer.
    gDrawAbort = 0;
    if (gViewHooks.beforePaint) gViewHooks.beforePaint(hwnd, dc);
    viewPaint(hwnd, dc);
    viewRestoreBacking(0);
    // The picture is saved before the cross-hair and query marker are put back, so the saved copy
    // holds neither and both can be XORed over it after each restore.
    viewSaveBacking();
    if (gViewHooks.afterPaint) gViewHooks.afterPaint(hwnd, dc);
    gBackingValid = 1;
    viewXorCursor(1, nullptr);
    viewRedrawQueryMarker();
    EndPaint(hwnd, &ps);
    gViewPainting = 0;
}

void viewOnEraseBackground(HWND hwnd, HDC dc)
{
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(gBackgroundColor);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    // The fill has already wiped the cross-hair off, so it is marked as off without an XOR. With
    // the old state kept, the next call would work from a cursor that is no longer there.
    gViewCursor.on = 0;
    viewXorCursor(1, nullptr);
}

// ---- Scrolling -----------------------------------------------------------------------------

void viewOnScroll(HWND hwnd, int bar, int code, int thumb)
{
    // The push comes before viewCurrent, because it moves gView.current to a fresh copy. A pointer
    // taken earlier would scroll the older entry and lose the view to go back to.
    if (gViewHistoryOnScroll == 1) viewPushHistory(code);
    ViewRect *v = viewCurrent();
    if (!v) return;
    const bool horizontal = bar == SB_HORZ;
    int32_t &pos = horizontal ? v->x : v->y;
    const int64_t size = horizontal ? v->width : v->height;
    const int64_t base = horizontal ? gView.base.x : gView.base.y;
    const auto &range = horizontal ? gView.hScroll : gView.vScroll;
    // The scroll ranges are relative to the base, while the view origin is absolute.
    const int64_t lo = base + range.min, hi = base + range.max;
    // The divisor comes from the settings; anything below 1 would divide by zero.
    const int64_t divisor = gViewLineDivisor >= 1 ? gViewLineDivisor : VIEW_LINE_DIVISOR_DEFAULT;
    // Worked out in 64 bits, so that adding a whole page can't overflow; the result is clamped to
    // 32 bits at the end.
    int64_t p = pos;
    switch (code) {
    case SB_LINEUP:
        // A line step is a fraction of the visible size: 1000 units with a divisor of 10 move by
        // 100. A special divisor serves one line step only and then returns to the default.
        p -= size / divisor;
        gViewLineDivisor = VIEW_LINE_DIVISOR_DEFAULT;
        if (p < lo) p = lo;
        break;
    case SB_LINEDOWN:
        p += size / divisor;
        gViewLineDivisor = VIEW_LINE_DIVISOR_DEFAULT;
        if (p > hi) p = hi;
        break;
    case SB_PAGEUP:
        p -= size;
        if (p < lo) p = lo;
        break;
    case SB_PAGEDOWN:
        p += size;
        if (p > hi) p = hi;
        break;
    case SB_THUMBPOSITION:
        p = base + static_cast<int16_t>(thumb);
        // The thumb is an offset from the base, so base 1000 and thumb -200 give 800 before
        // clamping. std::max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow.
        p = std::clamp(p, lo, std::max(lo, hi));
        break;
    case SB_THUMBTRACK:
        p = base + static_cast<int16_t>(thumb);
        break;
    case SB_TOP:
    case SB_BOTTOM:
        p = horizontal ? gView.extent.left : gView.extent.top;
        break;
    case SB_ENDSCROLL:
        // The other codes change only the stored origin. The scroll bar is moved and a redraw
        // posted here, so a run of steps costs one redraw, at its end.
        if (hwnd) SetScrollPos(hwnd, bar, static_cast<int>(pos - base), TRUE);
        if (HWND frame = viewFrame()) PostMessageA(frame, WM_COMMAND, VIEW_CMD_REDRAW, 0);
        return;
    default:
        return;
    }
    pos = viewClamp64(p);
}

// ---- Mouse ---------------------------------------------------------------------------------

void viewOnMouseMove(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LPARAM pos = lParam;
    viewSnapToGrid(msg, &pos);
    if (viewCallMouseHook(gViewHooks.mouseMove, hwnd, pos)) return;
    // The cross-hair is removed at its old place first, then the point and the coordinate texts
    // change, then it is drawn at the new place.
    viewXorCursor(0, nullptr);
    POINT p = viewPositionPoint(pos);
    gViewPoints[2] = p;
    viewShowCoords(VIEW_SEL_MOUSE);
    viewXorCursor(1, &p);
    if (viewInBand()) {
        // Erases the band with the old end point, moves the end, and draws it anew. Setting the
        // point before the first toggle would leave the old band on the screen.
        viewToggleBand(hwnd);
        gViewPoints[1] = p;
        viewToggleBand(hwnd);
        return;
    }
    DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Puts the invalid-point text into the info window with the appended part selected, then
// leaves the stored caption and text as they were.
void viewShowInvalidPoint()
{
    // viewInfoSetText overwrites the stored caption and text, so both are kept here and put back
    // once the window has refreshed. Repeated bad clicks then don't pile up messages in the stored
    // text.
    char caption[VIEW_INFO_TEXT_MAX], text[VIEW_INFO_TEXT_MAX], shown[2 * VIEW_INFO_TEXT_MAX];
    viewCopyText(caption, sizeof caption, gViewInfoCaption);
    viewCopyText(text, sizeof text, gViewInfoText);
    gViewHint[0] = '\0';
    std::snprintf(shown, sizeof shown, "%s\r\nInvalid point.  Click on insertion\r\nor end point", text);
    const int start = static_cast<int>(std::strlen(text));
    viewInfoSetText("", shown);
    // The selection starts where the old text ends. The appended part is 50 characters long: a
    // line break (2), the first line (34), a line break (2) and the last line (12).
    viewInfoSelectText(0, start, start + 50);
    viewCopyText(gViewInfoCaption, sizeof gViewInfoCaption, caption);
    viewCopyText(gViewInfoText, sizeof gViewInfoText, text);
    Beep(1023, 100);
}

// Step 4 of a left release: the measure tool with vertex snapping.
void viewMeasureSnapClick(HWND hwnd, POINT p)
{
    // Point 0 is about to be overwritten by the click. The old anchor is needed again if no vertex
    // is found for the second point.
    const POINT savedAnchor = gViewPoints[0];
    // With one point taken, the tool is in its band state and a band is on the screen; it has to
    // be erased before the points change.
    const bool secondPoint = gViewTool != static_cast<int32_t>(VIEW_CMD_MEASURE) && gMeasure.count == 1;
    if (secondPoint) {
        viewToggleBand(hwnd);  // erased where it was drawn
        gViewTool = VIEW_CMD_MEASURE;
    }
    gViewPoints[1] = p;
    // Both ends are set to the click, and the world position is copied into both corners, so the
    // vertex search gets a rectangle that is a single point.
    gViewPoints[0] = p;
    viewShowCoords(VIEW_SEL_ANCHOR);
    gViewPickRect.x1 = gViewPickRect.x2;
    gViewPickRect.y1 = gViewPickRect.y2;
    // On success gViewLeftSeen stays set and no point is stored yet: the right release, or the A
    // key, accepts the vertex.
    if (qrySnapVertex(&gViewPickRect)) return;
    gViewLeftSeen = 0;
    viewShowInvalidPoint();
    // A failed second point leaves the first one standing. The band is put back from the old
    // anchor to the click, so the user can simply try again.
    if (gMeasure.count == 1) {
        gViewPoints[0] = savedAnchor;
        gViewTool = VIEW_CMD_BAND;
        viewDrawRectBand(hwnd);
    }
}

void viewSwitchToolOff()
{
    // The tool's own command is posted again with this flag set. Posting lets the current mouse
    // handling finish first.
    gViewToolOff = 1;
    if (HWND frame = viewFrame()) PostMessageA(frame, WM_COMMAND, static_cast<WPARAM>(gViewActiveTool), 0);
}

}  // namespace

// ---- Tool completion, shared with the programmatic zooms -----------------------------------

// Applies a finished pan or zoom tool to the current view (after the history push). p is
// the click point, lo/size the normalised rectangle and dx, dy the anchor minus the release,
// all in window units. False when a limit refuses it.
bool viewApplyViewTool(int tool, POINT p, POINT lo, POINT size, int32_t dx, int32_t dy)
{
    ViewRect *v = viewCurrent();
    if (!v) return false;
    const RECT client = viewClient();
    const double cw = client.right - client.left, ch = client.bottom - client.top;
    const double zoom = gView.zoom;
    switch (tool) {
    case VIEW_CMD_PAN: {
        // The deltas are anchor minus release, so the picture follows the hand: a drag from 100 to
        // 160 gives dx = -60, and at zoom 2 the origin moves by -30.
        int64_t x = v->x + static_cast<int64_t>(viewTruncDiv(dx / zoom));
        int64_t y = v->y + static_cast<int64_t>(viewTruncDiv(dy / zoom));
        // Only the limit in the direction of movement is applied, so a view lying beyond the
        // opposite limit can come back step by step.
        if (dx >= 0) x = std::min<int64_t>(x, static_cast<int64_t>(gView.base.x) + gView.hScroll.max);
        else x = std::max<int64_t>(x, static_cast<int64_t>(gView.base.x) + gView.hScroll.min);
        if (dy >= 0) y = std::min<int64_t>(y, static_cast<int64_t>(gView.base.y) + gView.vScroll.max);
        else y = std::max<int64_t>(y, static_cast<int64_t>(gView.base.y) + gView.vScroll.min);
        v->x = viewClamp64(x);
        v->y = viewClamp64(y);
        return true;
    }
    case VIEW_CMD_WINDOW:
        // Window units divided by the zoom give view units: a band 200 wide at zoom 0.5 shows 400
        // units. The zoom isn't set here, as it is for the in and out tools; the FIT update
        // follows from the new size.
        v->width = viewTruncDiv(size.x / zoom);
        v->height = viewTruncDiv(size.y / zoom);
        v->x = viewTruncDiv((lo.x + gView.originX) / zoom);
        v->y = viewTruncDiv((lo.y + gView.originY) / zoom);
        viewUpdateTransform(VIEW_XF_FIT);
        return true;
    case VIEW_CMD_IN:
        // Refuses to go further in once the view covers less than 1% of the client size on either
        // axis. Nothing has been changed at this point.
        if (v->width * zoom < 0.01 * cw || v->height * zoom < 0.01 * ch) return false;
        // The size is halved before the origin is worked out, so half of the new size is
        // subtracted: width 400 round a click at 1000 becomes width 200 from 900.
        v->width = v->width / 2;
        v->x = viewTruncDiv((p.x + gView.originX) / zoom - v->width / 2);
        v->height = v->height / 2;
        v->y = viewTruncDiv((p.y + gView.originY) / zoom - v->height / 2);
        gView.zoom = 2 * zoom;
        viewUpdateTransform(VIEW_XF_KEEP_ZOOM);
        return true;
    case VIEW_CMD_OUT:
        // Doubled in 64 bits, so that the test itself can't overflow.
        if (2 * static_cast<int64_t>(v->width) >= VIEW_ZOOM_OUT_LIMIT ||
            2 * static_cast<int64_t>(v->height) >= VIEW_ZOOM_OUT_LIMIT)
            return false;
        // Here the origin comes first, because the old width is exactly half of the new one: width
        // 400 round 1000 gives origin 600 and width 800. Doubling first would put the click off
        // centre.
        v->x = viewTruncDiv((p.x + gView.originX) / zoom - v->width);
        v->width = 2 * v->width;
        v->y = viewTruncDiv((p.y + gView.originY) / zoom - v->height);
        v->height = 2 * v->height;
        gView.zoom = zoom / 2;
        viewUpdateTransform(VIEW_XF_KEEP_ZOOM);
        return true;
    default:
        return false;
    }
}

// Step 10 of the tool engine: the scroll handlers clamp the origin, then Redraw (and the
// query tool to resume).
void viewAfterViewTool()
{
    ViewRect *v = viewCurrent();
    if (!v) return;
    // Without this the first scroll would push a copy and move gView.current, and v would go on
    // pointing at the entry before it.
    gViewHistoryOnScroll = 0;
    if (gViewHwnd) {
        // The handler adds the base again, so the offset from it is sent. The messages are sent
        // and not posted, so both origins are settled before the history flag is set back and the
        // redraw is posted.
        SendMessageA(gViewHwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, v->y - gView.base.y), 0);
        SendMessageA(gViewHwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, v->x - gView.base.x), 0);
    } else {
        viewOnScroll(HWND{}, SB_VERT, SB_THUMBPOSITION, v->y - gView.base.y);
        viewOnScroll(HWND{}, SB_HORZ, SB_THUMBPOSITION, v->x - gView.base.x);
    }
    gViewHistoryOnScroll = 1;
    HWND frame = viewFrame();
    if (frame) PostMessageA(frame, WM_COMMAND, VIEW_CMD_REDRAW, 0);
    if (gViewResumeTool) {
        gViewToolOff = 1;
        // Posted after the redraw command, so the frame gets the redraw first.
        if (frame) PostMessageA(frame, WM_COMMAND, static_cast<WPARAM>(gViewResumeTool), 0);
    }
}

namespace {

void viewOnLeftUp(HWND hwnd, UINT msg, LPARAM lParam)
{
    LPARAM pos = lParam;
    viewSnapToGrid(msg, &pos);
    if (viewCallMouseHook(gViewHooks.leftUp, hwnd, pos)) return;
    const POINT click = viewPositionPoint(pos);
    gViewClickParity ^= 1;
    gViewLeftSeen = 1;
    bool complete = false;
    // Reached through viewOnRightUp once the second vertex is accepted. The counters are reset for
    // the next measurement, while the points themselves stay for viewMeasureOutput.
    if (gMeasure.count == 2) {
        gMeasure.count = 0;
        gViewClickParity = 0;
        gViewLeftSeen = 0;
        complete = true;
    }
    if (!complete) {
        // With vertex snapping a click only proposes a point, so it must not go through the
        // two-click logic below.
        if (gSnapEndPoint && gViewActiveTool == static_cast<int32_t>(VIEW_CMD_MEASURE)) {
            viewMeasureSnapClick(hwnd, click);
            return;
        }
        if (gViewClickParity == 1) {
            if (viewToolIsTwoClick(gViewTool)) {
                // Both ends start at the click, so the first toggle draws an empty band and the
                // next mouse move has something matching to erase.
                gViewPoints[0] = gViewPoints[1] = click;
                gViewTool =
                    gViewTool == static_cast<int32_t>(VIEW_CMD_PAN) ? VIEW_CMD_PAN_BAND : VIEW_CMD_BAND;
                viewShowCoords(VIEW_SEL_ANCHOR);
                gViewPickRect.x1 = gViewPickRect.x2;
                gViewPickRect.y1 = gViewPickRect.y2;
                viewToggleBand(hwnd);
            } else {
                // The next release of a one-click tool must count as a first click again.
                gViewClickParity = 0;
            }
            // The first click of a two-click tool ends here; one-click tools go on to completion
            // with the same click.
            if (viewInBand()) return;
        }
    }
    // Completion.
    gDrawAbort += 1;
    // Takes the band off with the points it was drawn with, before the end moves to the click.
    if (viewInBand()) viewToggleBand(hwnd);
    gViewPoints[1] = click;
    viewShowCoords(VIEW_SEL_BAND_END);
    if (gViewTool == 0) return;
    const POINT p = viewDeviceToWindow(gViewPoints[1]);
    POINT lo = p, size{0, 0};
    int32_t dx = 0, dy = 0;
    if (viewInBand()) {
        gViewTool = gViewPrevTool;
        const POINT q = viewDeviceToWindow(gViewPoints[0]);
        dx = viewClamp64(static_cast<int64_t>(q.x) - p.x);
        dy = viewClamp64(static_cast<int64_t>(q.y) - p.y);
        lo = {std::min(p.x, q.x), std::min(p.y, q.y)};
        size = {std::abs(dx), std::abs(dy)};
        const RECT client = viewClient();
        // Ignores a slip of the mouse: with an 800 by 600 client, a band under 8 wide or 6 high
        // does nothing. The tool is already restored and the parity is 0, so the next click starts
        // a new band.
        if (gViewTool == static_cast<int32_t>(VIEW_CMD_WINDOW) &&
            (size.x < 0.01 * (client.right - client.left) || size.y < 0.01 * (client.bottom - client.top)))
            return;
    }
    // Comes before the view is changed, so the new state goes into a new entry. viewPushHistory
    // itself ignores the tools that leave the view alone.
    viewPushHistory(gViewTool);
    switch (gViewTool) {
    case VIEW_CMD_PAN:
    case VIEW_CMD_WINDOW:
    case VIEW_CMD_IN:
    case VIEW_CMD_OUT:
        if (!viewApplyViewTool(gViewTool, p, lo, size, dx, dy)) return;
        viewAfterViewTool();
        return;
    case VIEW_CMD_MEASURE:
        viewMeasureOutput();
        return;
    case VIEW_CMD_COPY:
        // Sent and not posted, so the pixels are copied while the band points still stand. The
        // band was erased above and so isn't part of the picture.
        SendMessageA(hwnd, WM_COMMAND, VIEW_CMD_COPY_BAND, 0);
        viewSwitchToolOff();
        return;
    case VIEW_CMD_PLOT_WINDOW:
        plotSetPlotWindow(viewFrame(), gViewPickRect.x1, gViewPickRect.y1, gViewPickRect.x2,
                          gViewPickRect.y2);
        viewSwitchToolOff();
        return;
    default:
        // The query module is asked first; when it returns 0 the same rectangle goes to the
        // extract module.
        if (qryStart(gViewTool, &gViewPickRect, 1) == 0)
            xtrDefineWindow(gViewTool, gViewPickRect.x1, gViewPickRect.y1, gViewPickRect.x2,
                            gViewPickRect.y2);
        return;
    }
}

void viewOnRightUp(HWND hwnd, UINT msg, LPARAM lParam)
{
    LPARAM pos = lParam;
    viewSnapToGrid(msg, &pos);
    if (!gViewSkipRightHook && viewCallMouseHook(gViewHooks.rightUp, hwnd, pos)) return;
    // Good for one message only: the A key sets it so that its posted right release bypasses the
    // hook.
    gViewSkipRightHook = 0;
    gViewPoints[2] = viewPositionPoint(pos);
    viewShowCoords(VIEW_SEL_MOUSE);
    // A right release counts only after a left release, which makes one click accept one vertex at
    // most.
    if (!gViewLeftSeen) return;
    gViewLeftSeen = 0;
    if (gSnapEndPoint && gViewActiveTool == static_cast<int32_t>(VIEW_CMD_MEASURE) && gMeasure.count < 2) {
        ViewPickRect found{0, 0, 0, 0};
        qryTakeSnap(&found);
        const POINT world{found.x1, found.y1};
        // The world coordinates of the vertex are stored, not the pixel clicked, so the
        // measurement is exact at any zoom.
        gMeasure.points[gMeasure.count] = world;
        POINT w;
        viewWorldToWindow(&world, &w, -1);
        const POINT client = viewWindowToDevice(w);
        // The band starts at the vertex's own pixel and not at the click, which may be some way
        // off.
        gViewPoints[0] = gViewPoints[1] = client;
        viewXorPickMark(client);
        gViewTool = VIEW_CMD_BAND;
        viewShowCoords(VIEW_SEL_ANCHOR);
        gViewPickRect.x1 = gViewPickRect.x2;
        gViewPickRect.y1 = gViewPickRect.y2;
        // The first vertex puts up the empty band that the next mouse move will erase. For the
        // second one the measurement completes below.
        if (gMeasure.count == 0) viewDrawRectBand(hwnd);
        gMeasure.count += 1;
        // Goes straight into the left-release handler, which sees the count of 2 and carries out
        // the completion.
        if (gMeasure.count == 2) viewOnLeftUp(hwnd, WM_LBUTTONUP, lParam);
    }
}

void viewOnKeyDown(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (gViewHooks.keyDown && gViewHooks.keyDown(wParam, lParam)) return;
    if (gViewPainting) {
        DefWindowProcA(hwnd, msg, wParam, lParam);
        return;
    }
    switch (wParam) {
    // Key-down posts line steps only, so a held key repeats without redrawing. The key-up handler
    // adds one more step and then SB_ENDSCROLL, which asks for the redraw.
    case VK_LEFT:
        PostMessageA(hwnd, WM_HSCROLL, SB_LINEUP, 0);
        break;
    case VK_UP:
        PostMessageA(hwnd, WM_VSCROLL, SB_LINEUP, 0);
        break;
    case VK_RIGHT:
        PostMessageA(hwnd, WM_HSCROLL, SB_LINEDOWN, 0);
        break;
    case VK_DOWN:
        PostMessageA(hwnd, WM_VSCROLL, SB_LINEDOWN, 0);
        break;
    default:
        break;
    }
}

void viewOnKeyUp(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The A key accepts a snapped vertex like a right click. It is tested before the keyUp hook,
    // so the hook never sees it while measuring with snapping.
    if ((wParam == 'A' || wParam == 'a') && gSnapEndPoint &&
        gViewActiveTool == static_cast<int32_t>(VIEW_CMD_MEASURE)) {
        gViewSkipRightHook = 1;
        PostMessageA(hwnd, WM_RBUTTONUP, 0, 0);
        return;
    }
    if (gViewHooks.keyUp && gViewHooks.keyUp(wParam)) return;
    // Stands before the painting test so that Escape also works during a paint, where the raised
    // counter stops the layer loop. It drops a half-finished measurement as well.
    if (wParam == VK_ESCAPE) {
        gDrawAbort += 1;
        viewResetMeasure();
    }
    if (gViewPainting) {
        DefWindowProcA(hwnd, msg, wParam, lParam);
        return;
    }
    // A result of 0 means the query module has used the key; the scrolling keys below then do
    // nothing.
    if (qryOnKeyUp(hwnd, wParam) == 0) return;
    switch (wParam) {
    case VK_HOME:
        if (HWND frame = viewFrame()) PostMessageA(frame, WM_COMMAND, VIEW_CMD_ALL, 0);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // The two messages are handled in the order posted: the step moves the origin, then
        // SB_ENDSCROLL updates the scroll bar and has the view redrawn.
        PostMessageA(hwnd, WM_HSCROLL, wParam == VK_LEFT ? SB_LINEUP : SB_LINEDOWN, 0);
        PostMessageA(hwnd, WM_HSCROLL, SB_ENDSCROLL, 0);
        break;
    case VK_UP:
    case VK_DOWN:
        PostMessageA(hwnd, WM_VSCROLL, wParam == VK_UP ? SB_LINEUP : SB_LINEDOWN, 0);
        PostMessageA(hwnd, WM_VSCROLL, SB_ENDSCROLL, 0);
        break;
    default:
        break;
    }
}

}  // namespace

// May be pointed at another function. viewCopyBand gives the bitmap away with the call, so a
// replacement must keep it or delete it.
void (*gViewPutClipboardBitmap)(HBITMAP bitmap) = viewPutBitmapOnClipboard;

HBITMAP viewClipboardBitmap()
{
    // Returns null when the clipboard is busy. The handle still belongs to the clipboard: a caller
    // must not delete it, and it lasts only until the contents change.
    if (!OpenClipboard(HWND{})) return HBITMAP{};
    HANDLE h = GetClipboardData(CF_BITMAP);
    CloseClipboard();
    return HBITMAP(h.id);
}

LRESULT viewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZE:
        viewOnSize(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
        viewOnEraseBackground(hwnd, HDC(static_cast<uint32_t>(wParam)));
        // Non-zero tells Windows that the background has been erased.
        return 1;
    case WM_SETFOCUS:
        if (IsWindowVisible(hwnd)) viewXorCursor(1, nullptr);
        return 0;
    case WM_KILLFOCUS:
        viewXorCursor(0, nullptr);
        return 0;
    case WM_PAINT:
        viewOnPaint(hwnd);
        return 0;
    case WM_CHAR:
        if (gViewHooks.character && gViewHooks.character(wParam, lParam)) return 0;
        if (gViewPainting) return DefWindowProcA(hwnd, msg, wParam, lParam);
        // Non-zero from the query module means it had no use for the character, which then gets
        // default handling.
        if (qryOnChar(hwnd, wParam, LOWORD(lParam)) != 0) return DefWindowProcA(hwnd, msg, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        viewOnKeyDown(hwnd, msg, wParam, lParam);
        return 0;
    case WM_KEYUP:
        viewOnKeyUp(hwnd, msg, wParam, lParam);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        viewOnScroll(hwnd, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(wParam),
                     static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    case WM_MOUSEMOVE:
        viewOnMouseMove(hwnd, msg, wParam, lParam);
        return 0;
    case WM_LBUTTONDOWN: {
        // Tools act on the release; the press only reaches the hook, after grid snapping.
        LPARAM pos = lParam;
        viewSnapToGrid(msg, &pos);
        viewCallMouseHook(gViewHooks.leftDown, hwnd, pos);
        return 0;
    }
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: {
        LPARAM pos = lParam;
        viewSnapToGrid(msg, &pos);
        ViewMouseHook hook = msg == WM_RBUTTONDBLCLK ? gViewHooks.rightDoubleClick
                             : msg == WM_MBUTTONDOWN ? gViewHooks.middleDown
                                                     : gViewHooks.middleUp;
        viewCallMouseHook(hook, hwnd, pos);
        return 0;
    }
    case WM_LBUTTONUP:
        viewOnLeftUp(hwnd, msg, lParam);
        return 0;
    case WM_RBUTTONUP:
        viewOnRightUp(hwnd, msg, lParam);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case VIEW_CMD_COORDS:
            viewShowCoords(static_cast<int>(lParam));
            break;
        case VIEW_CMD_RECT_BAND:
            viewDrawRectBand(hwnd);
            break;
        case VIEW_CMD_PAN_LINE:
            viewDrawPanLine(hwnd);
            break;
        case VIEW_CMD_COPY_BAND:
            viewCopyBand(hwnd);
            break;
        default:
            break;
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// ---- Services ------------------------------------------------------------------------------

void viewPushHistory(int code)
{
    // Codes 0 to 7 are the scroll codes that can move the view. SB_ENDSCROLL is 8 and pushes
    // nothing, so the end of a scroll adds no entry.
    const bool pushes = (code >= 0 && code <= 7) || code == static_cast<int>(VIEW_CMD_WINDOW) ||
                        code == static_cast<int>(VIEW_CMD_IN) || code == static_cast<int>(VIEW_CMD_OUT) ||
                        code == static_cast<int>(VIEW_CMD_PAN);
    if (!pushes || !viewCurrent()) return;
    // The history is a ring: with ten entries, index 9 is followed by 0, which overwrites the
    // oldest. The current view is copied forward, so later changes leave the previous entry
    // intact.
    const int next = (gView.current + 1) % VIEW_HISTORY_MAX;
    gView.history[next] = gView.history[gView.current];
    gView.current = next;
    gView.count = std::min(gView.count + 1, VIEW_HISTORY_MAX);
}

void viewSnapToGrid(UINT, LPARAM *position)
{
    if (!gGridSnapOn || !position) return;
    POINT w = viewDeviceToWindow(viewPositionPoint(*position)), world;
    viewWindowToWorld(&w, &world, 1);
    const int64_t g = gGridSpacing >= 1 ? gGridSpacing : 1;
    auto snap = [g](int64_t v) {
        // Integer division cuts towards zero, so half a step is added with the sign of the value
        // to round to the nearest point. With spacing 10, 14 gives 10, 15 gives 20 and -15 gives
        // -20.
        int64_t h = g / 2;
        if (v < 0) h = -h;
        return viewClamp64(g * ((v + h) / g));
    };
    // The exact world position is kept beside the pixel position passed back, which is rounded.
    gViewSnapPoint = {snap(world.x), snap(world.y)};
    viewWorldToWindow(&gViewSnapPoint, &w, -1);
    *position = viewPositionWord(viewWindowToDevice(w));
}

void viewInfoSetText(const char *caption, const char *text)
{
    // Copied to locals first, because the arguments may point into the very buffers that are
    // filled below.
    char c[VIEW_INFO_TEXT_MAX], t[VIEW_INFO_TEXT_MAX];
    viewCopyText(c, sizeof c, caption);
    viewCopyText(t, sizeof t, text);
    viewCopyText(gViewInfoCaption, sizeof gViewInfoCaption, c);
    viewCopyText(gViewInfoText, sizeof gViewInfoText, t);
    // The texts are stored even without a window, so one created later can still show them.
    if (!gViewInfoWnd) return;
    if (!IsWindowVisible(gViewInfoWnd)) {
        ShowWindow(gViewInfoWnd, SW_SHOWNOACTIVATE);
        // Set only when this call made the window visible, not when it was already showing.
        gQryInfoShownByQuery = 1;
    }
    SendMessageA(gViewInfoWnd, WM_COMMAND, VIEW_INFO_CMD_REFRESH, 0);
    // Gives the keyboard back to the view, so its keys go on working after the info window has
    // been refreshed.
    if (gViewHwnd) SetFocus(gViewHwnd);
}

void viewInfoSelectText(int, int start, int end)
{
    if (gViewInfoWnd)
        SendDlgItemMessageA(gViewInfoWnd, VIEW_INFO_LOWER, EM_SETSEL, static_cast<WPARAM>(start), end);
}

void viewInfoHide()
{
    if (gViewInfoWnd && IsWindowVisible(gViewInfoWnd)) ShowWindow(gViewInfoWnd, SW_HIDE);
}

HWND viewInfoWindow() { return gViewInfoWnd; }

void viewMeasureOutput()
{
    int64_t dX, dY;
    POINT a{gViewPickRect.x1, gViewPickRect.y1}, b{gViewPickRect.x2, gViewPickRect.y2};
    // With snapping the stored vertices are measured, since the pick rectangle holds only what the
    // pixels gave.
    if (gSnapEndPoint) {
        a = gMeasure.points[0];
        b = gMeasure.points[1];
    }
    // Taken in 64 bits, because two int32_t coordinates of opposite sign can differ by more than
    // an int32_t holds.
    dX = static_cast<int64_t>(b.x) - a.x;
    dY = static_cast<int64_t>(b.y) - a.y;
    char tx[VIEW_COORD_TEXT_MAX], ty[VIEW_COORD_TEXT_MAX], td[VIEW_COORD_TEXT_MAX];
    viewFormatCoord(viewClamp64(dX), tx);
    viewFormatCoord(viewClamp64(dY), ty);
    viewFormatCoord(viewNearest(std::hypot(static_cast<double>(dX), static_cast<double>(dY))), td);
    // Multiplies the formatted texts, so the product is in the displayed unit and matches the dX
    // and dY shown: "2.5" and "4.0" give 10. It is negative when just one of them is.
    const double area = std::atof(tx) * std::atof(ty);
    if (gSnapEndPoint) {
        char ax[VIEW_COORD_TEXT_MAX], ay[VIEW_COORD_TEXT_MAX], bx[VIEW_COORD_TEXT_MAX],
            by[VIEW_COORD_TEXT_MAX];
        viewFormatCoord(a.x, ax);
        viewFormatCoord(a.y, ay);
        viewFormatCoord(b.x, bx);
        viewFormatCoord(b.y, by);
        char out[2 * VIEW_HINT_TEXT_MAX];
        std::snprintf(
            out, sizeof out,
            "First Point:\r\n   (%s,%s)\r\nSecond Point:\r\n   (%s,%s)\r\nDist = %s\r\ndX = %s\r\ndY = %s\r\n(dX * dY)=%lf",
            ax, ay, bx, by, td, tx, ty, area);
        // The hint must be filled before viewInfoSetText, whose refresh shows it in the upper
        // field of the info window.
        viewCopyText(gViewHint, sizeof gViewHint, out);
        viewInfoSetText(QRY_INFO_CAPTION, QRY_INFO_LOWER);
    } else {
        char out[2 * VIEW_HINT_TEXT_MAX];
        std::snprintf(out, sizeof out, "Dist = %s\r\ndX = %s\r\ndY = %s\r\n(dX * dY)=%lf", td, tx, ty, area);
        viewCopyText(gViewHint, sizeof gViewHint, out);
        viewInfoSetText("", "");
    }
}

// A tool listed here gets a band on its first click and runs on the second. One left out runs on
// its first click with an empty rectangle, so a new area tool must be added.
bool viewToolIsTwoClick(int tool)
{
    switch (tool) {
    case VIEW_CMD_WINDOW:
    case VIEW_CMD_MEASURE:
    case VIEW_CMD_WINDOW_QUERY:
    case VIEW_CMD_COPY:
    case VIEW_CMD_XTR_INCLUDE:
    case VIEW_CMD_XTR_EXCLUDE:
    case VIEW_CMD_PLOT_WINDOW:
    case VIEW_CMD_PAN:
    case VIEW_CMD_WINDOW_FILTER:
        return true;
    default:
        return false;
    }
}

// Forgets the clicks but neither changes gViewTool nor erases a band.
void viewResetMeasure()
{
    gMeasure.count = 0;
    gViewClickParity = 0;
    gViewLeftSeen = 0;
}

void viewShowCoordsAt(POINT point)
{
    gViewPoints[2] = point;
    viewShowCoords(VIEW_SEL_MOUSE);
}

void viewWorldToDevicePoint(POINT world, RECT *out)
{
    POINT w;
    viewWorldToWindow(&world, &w, -1);
    const POINT d = viewWindowToDevice(w);
    // The rectangle is a single point, with the same pixel in both corners.
    if (out) *out = {d.x, d.y, d.x, d.y};
}

int viewPickEndPoint(POINT point)
{
    // Returns 1 with snapping off, although nothing was picked; viewTakePickedVertex then returns
    // 0. With snapping on, 0 means no vertex was found and the message has been shown.
    if (!gSnapEndPoint) return 1;
    gViewPickPending = 1;
    viewShowCoordsAt(point);
    gViewPickRect.x1 = gViewPickRect.x2;
    gViewPickRect.y1 = gViewPickRect.y2;
    if (qrySnapVertex(&gViewPickRect)) return 1;
    gViewPickPending = 0;
    viewShowInvalidPoint();
    return 0;
}

int viewTakePickedVertex(RECT *out)
{
    if (!gViewPickPending || !gSnapEndPoint) return 0;
    // A pick can be taken only once; a second call returns 0 until viewPickEndPoint succeeds
    // again.
    gViewPickPending = 0;
    ViewPickRect found{0, 0, 0, 0};
    qryTakeSnap(&found);
    RECT device;
    viewWorldToDevicePoint({found.x1, found.y1}, &device);
    viewShowCoordsAt({device.left, device.top});
    viewXorPickMark({device.left, device.top});
    if (out) *out = {found.x1, found.y1, found.x2, found.y2};
    return 1;
}

void viewSetMeasurePoint(POINT point, int slot, int increment, int clear)
{
    if (clear) {
        gMeasure.count = 0;
        return;
    }
    // Slots 0 and 1 mean the first point, 2 and 3 the second. Storing a point doesn't count it
    // unless increment is set, and the count stops at 2.
    const int index = slot / 2;
    if (index < 0 || index > 1) return;
    gMeasure.points[index] = point;
    if (increment && gMeasure.count < 2) gMeasure.count += 1;
}

int viewMeasurePointCount() { return gMeasure.count; }
int viewGetSnapEndPoint() { return gSnapEndPoint; }
int viewGetGridSnap() { return gGridSnapOn; }

int viewMeasureSnapPending()
{
    // True between a left release that found a vertex and the right release or A key that accepts
    // it.
    return gSnapEndPoint && gViewActiveTool == static_cast<int32_t>(VIEW_CMD_MEASURE) && gViewLeftSeen ? 1
                                                                                                       : 0;
}
