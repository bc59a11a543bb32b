// View coordinate system: owns gView, the mapping between world units and window pixels,
// the view history ring, view device contexts, segment clipping and coordinate texts.
// Conversions saturate and clipping works in 64 bits, so that a deep zoom never wraps a
// coordinate into a wrong line.
#include "viewer/display/view_coords.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/win/window.h"

// Maps world units to pixels through two ratios whose product is factor: scale shrinks the world
// to zoom-1 units and zoom turns those into pixels, with y changing sign on the way.
// viewResetState comes first; after that viewSetWorldExtents and viewOnSize may run in either
// order, since whichever completes the state makes viewUpdateTransform fit the current history
// entry. That fit writes zoom, factor, origin and visible, which the conversions, clipping and
// visibility tests then read from gView. While viewWidth and viewHeight are both 0 the view is in
// logical mode, and viewGetDC leaves the last step to the GDI mapping.
ViewState gView;
int gFillMode = 1;

// State of viewFormatCoord alone. The real resolution takes effect when it has a fractional part
// and the Off switch is clear; otherwise texts come from the integer gView.resolution.
static double gRealResolution = 0.0;
static int gRealResolutionFractional = 0;
static int gRealResolutionOff = 0;

int32_t viewNearest(double v)
{
    if (std::isnan(v)) return 0;
    double r = std::round(v);
    // The limits are tested before the cast, because casting a double outside the int32 range is
    // undefined in C++.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

// Cuts toward zero where viewNearest rounds: 3.9 gives 3 and -3.9 gives -3. Saturation and the 0
// for NaN are the same.
static int32_t viewTrunc(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

void viewResetState()
{
    std::memset(&gView, 0, sizeof gView);
    gView.devRect = {VIEW_MARGIN, VIEW_MARGIN, VIEW_LOGICAL_EXTENT, VIEW_LOGICAL_EXTENT};
    gView.zoom = 1.0;
    gView.scale = 1.0;
    gView.factor = 1.0;
    // -1 marks that no view exists yet: viewUpdateTransform returns early on it and viewGetDC
    // falls back to the extent. The ratios above start at 1 because the inverse conversions divide
    // by factor.
    gView.current = -1;
    gView.count = 0;
}

// Turns the current view back into world units. The y sides swap as they change sign: with scale
// 0.5, a view at y -2000 and height 2000 gives ymin 0 and ymax 4000. It indexes history without a
// check, so current must be valid before the call.
static void viewUpdateVisible()
{
    const ViewRect &v = gView.history[gView.current];
    double s = gView.scale;
    gView.visible.xmin = viewTrunc(v.x / s);
    gView.visible.ymin = viewTrunc(-(static_cast<double>(v.y) + v.height) / s);
    gView.visible.xmax = viewTrunc((static_cast<double>(v.x) + v.width) / s);
    gView.visible.ymax = viewTrunc(-static_cast<double>(v.y) / s);
}

// Brings zoom, factor, origin and visible into line with the current history entry, which it also
// modifies: a fit or a kept zoom rewrites its width or height to match the window's proportions.
// With none of the fit or zoom flags set, only origin and visible follow the entry's x and y.
void viewUpdateTransform(int flags)
{
    if (gView.viewWidth + gView.viewHeight == 0) return;
    // No view to fit yet, or a window too small to draw in: nothing can be fitted and every
    // ratio below would divide by zero or turn the zoom negative.
    if (gView.current < 0 || gView.current >= VIEW_HISTORY_MAX) return;
    if (gView.viewWidth <= 0 || gView.viewHeight <= 0) return;
    ViewRect &v = gView.history[gView.current];
    if (flags & VIEW_XF_FIT_EXTENT) {
        v.x = gView.extent.left;
        v.y = gView.extent.top;
        v.width = gView.extent.right - gView.extent.left;
        v.height = gView.extent.bottom - gView.extent.top;
        gView.visible.xmin = viewTrunc(gView.extent.left / gView.scale);
        gView.visible.ymin = viewTrunc(-gView.extent.bottom / gView.scale);
        gView.visible.xmax = viewTrunc(gView.extent.right / gView.scale);
        gView.visible.ymax = viewTrunc(-gView.extent.top / gView.scale);
        // Replaces whatever other flags came in: the whole extent goes through the fit below, and
        // the origin stays as it was.
        flags = VIEW_XF_FIT | VIEW_XF_KEEP_VISIBLE;
    }
    if (flags & (VIEW_XF_FIT | VIEW_XF_FIT_CURRENT)) {
        // A view of no width or height is fitted on its other side only; a point keeps the
        // zoom. The ratio of a zero side is never taken.
        if (v.width <= 0 && v.height <= 0) {
            v.width = viewTrunc(gView.viewWidth / gView.zoom);
            v.height = viewTrunc(gView.viewHeight / gView.zoom);
        } else {
            double zx = v.width > 0 ? static_cast<double>(gView.viewWidth) / v.width : INFINITY;
            double zy = v.height > 0 ? static_cast<double>(gView.viewHeight) / v.height : INFINITY;
            // The smaller ratio wins, so that both sides fit. A view of 8000 x 4000 in 796 x 596
            // pixels has ratios 0.0995 and 0.149; zoom becomes 0.0995 and the height grows to
            // 5989. x and y do not move, so the added room lies at the bottom or the right.
            if (zx < zy) {
                gView.zoom = zx;
                v.height = viewTrunc(gView.viewHeight / zx);
            } else {
                gView.zoom = zy;
                v.width = viewTrunc(gView.viewWidth / zy);
            }
        }
        gView.factor = gView.scale * gView.zoom;
        if (flags & VIEW_XF_KEEP_VISIBLE) viewUpdateVisible();
    } else if (flags & VIEW_XF_KEEP_ZOOM) {
        v.width = viewTrunc(gView.viewWidth / gView.zoom);
        v.height = viewTrunc(gView.viewHeight / gView.zoom);
        gView.factor = gView.scale * gView.zoom;
        if (flags & VIEW_XF_KEEP_VISIBLE) viewUpdateVisible();
    }
    if (!(flags & VIEW_XF_KEEP_VISIBLE)) {
        // Chosen so that the view's top left corner lands on the corner of devRect: v.x * zoom -
        // originX is devRect.left. It has to follow the zoom calculation above.
        gView.originX = v.x * gView.zoom - gView.devRect.left;
        gView.originY = v.y * gView.zoom - gView.devRect.top;
        viewUpdateVisible();
    }
}

// A null view switches to logical mode: zoom 1 and an origin that puts the extent's top left at
// 0,0. For a window of 800 x 600, devRect becomes 2,2,798,598 and the view size 796 x 596, and the
// current view is fitted again.
void viewOnSize(HWND view)
{
    if (!view) {
        gView.devRect.right = VIEW_LOGICAL_EXTENT;
        gView.devRect.bottom = VIEW_LOGICAL_EXTENT;
        gView.viewWidth = 0;
        gView.viewHeight = 0;
        gView.zoom = 1.0;
        gView.factor = gView.scale;
        gView.originX = gView.extent.left;
        gView.originY = gView.extent.top;
        return;
    }
    RECT rc{};
    GetClientRect(view, &rc);
    int32_t w = rc.right - rc.left, h = rc.bottom - rc.top;
    gView.devRect = {VIEW_MARGIN, VIEW_MARGIN, w - VIEW_MARGIN, h - VIEW_MARGIN};
    gView.viewWidth = w - 2 * VIEW_MARGIN;
    gView.viewHeight = h - 2 * VIEW_MARGIN;
    viewUpdateTransform(VIEW_XF_FIT_CURRENT);
}

// Starts a new world: the history restarts at entry 0, which shows the full extent. For a world of
// 0..16000 by 0..4000, scale is 0.5, the extent is 0,-2000,8000,0 and the scroll ranges are
// -8000..8000 and -2000..2000.
void viewSetWorldExtents(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t resolution)
{
    gView.resolution = resolution;
    // Subtracted as doubles, since the span of two int32 values can exceed 32 bits.
    double sx = static_cast<double>(xmax) - xmin, sy = static_cast<double>(ymax) - ymin;
    double side = sx > sy ? sx : sy;
    // Keeps the division below defined for an empty world; the huge scale that results is then
    // capped at 1. The cap also means that small worlds are never enlarged at this step.
    if (side <= 1e-7) side = 1e-7;
    gView.scale = VIEW_LOGICAL_EXTENT / side;
    if (gView.scale > 1.0) gView.scale = 1.0;
    gView.factor = gView.zoom * gView.scale;
    gView.visible = {xmin, ymin, xmax, ymax};
    double ox = xmin * gView.scale, oy = -static_cast<double>(ymax) * gView.scale;
    gView.extent.left = viewNearest(ox);
    gView.extent.top = viewNearest(oy);
    gView.extent.right = viewNearest(xmax * gView.scale);
    gView.extent.bottom = viewNearest(-static_cast<double>(ymin) * gView.scale);
    gView.base = {gView.extent.left, gView.extent.top};
    gView.originX = ox * gView.zoom;
    gView.originY = oy * gView.zoom;
    gView.current = 0;
    gView.count = 0;
    ViewRect &h = gView.history[0];
    h = {gView.extent.left, gView.extent.top, gView.extent.right - gView.extent.left,
         gView.extent.bottom - gView.extent.top, gFillMode};
    gView.hScroll = {gView.extent.left - gView.base.x - h.width, gView.extent.right - gView.base.x};
    gView.vScroll = {gView.extent.top - gView.base.y - h.height, gView.extent.bottom - gView.base.y};
    // Does nothing in logical mode, where the origin and visible values set above remain in force.
    viewUpdateTransform(VIEW_XF_FIT_CURRENT);
}

// Only neighbouring repeats are dropped, so a closed outline keeps its final point unless that
// equals the one just before it. Pass a negative n where dst must match src index by index. src
// and dst may be the same array, as writing never gets ahead of reading.
int viewWorldToWindow(const POINT *src, POINT *dst, int n)
{
    bool dropSame = n >= 0;
    int count = n < 0 ? -n : n;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        POINT p = viewWorldToWindowPoint(src[i]);
        if (dropSame && written > 0 && dst[written - 1].x == p.x && dst[written - 1].y == p.y) continue;
        dst[written++] = p;
    }
    return written;
}

void viewWindowToWorld(const POINT *src, POINT *dst, int n)
{
    for (int i = 0; i < n; ++i) {
        // Both coordinates are computed before the store, so this too can convert in place. The
        // origin is added before dividing by factor, the exact reverse of the forward order.
        POINT p{viewNearest((src[i].x + gView.originX) / gView.factor),
                viewNearest(-(src[i].y + gView.originY) / gView.factor)};
        dst[i] = p;
    }
}

int32_t viewWorldToWindowLength(int32_t length) { return viewNearest(length * gView.factor); }

int32_t viewWindowToWorldLength(int32_t length) { return viewNearest(length / gView.factor); }

// Returns a null dc, with clipOut unwritten, when there is neither dc nor view or GetDC fails. A
// dc obtained here must be released by the caller, and the region handed out through clipOut is
// the caller's to delete.
HDC viewGetDC(HWND view, HDC dc, HRGN *clipOut)
{
    if (!dc) {
        if (!view) return HDC{};
        dc = GetDC(view);
        if (!dc) return dc;
    }
    if (gView.viewWidth + gView.viewHeight != 0) {
        if (clipOut) {
            // CreateRectRgn excludes its right and bottom edges; the + 1 lets lines on the border
            // of devRect show, matching the inclusive clip of viewClip.
            HRGN rgn = CreateRectRgn(gView.devRect.left, gView.devRect.top, gView.devRect.right + 1,
                                     gView.devRect.bottom + 1);
            SelectClipRgn(dc, rgn);
            *clipOut = rgn;
        }
        return dc;
    }
    RECT rc{0, 0, 0, 0};
    if (view) GetClientRect(view, &rc);
    int32_t cw = rc.right - rc.left, ch = rc.bottom - rc.top;
    ViewRect v{gView.extent.left, gView.extent.top, gView.extent.right - gView.extent.left,
               gView.extent.bottom - gView.extent.top, gFillMode};
    if (gView.current >= 0 && gView.current < VIEW_HISTORY_MAX) v = gView.history[gView.current];
    SetMapMode(dc, MM_ISOTROPIC);
    // In MM_ISOTROPIC the window extent has to be set before the viewport extent, because GDI
    // adjusts the latter to keep the units square.
    SetWindowExtEx(dc, v.width, v.height, nullptr);
    SetViewportExtEx(dc, cw - 2 * VIEW_MARGIN, ch - 2 * VIEW_MARGIN, nullptr);
    SetWindowOrgEx(dc, viewTrunc(v.x - gView.originX), viewTrunc(v.y - gView.originY), nullptr);
    SetViewportOrgEx(dc, gView.devRect.left, gView.devRect.top, nullptr);
    if (clipOut) {
        // Clip regions are in device units whatever the mapping mode, hence client pixels here and
        // not logical units.
        HRGN rgn = CreateRectRgn(VIEW_MARGIN, VIEW_MARGIN, cw - VIEW_MARGIN + 1, ch - VIEW_MARGIN + 1);
        SelectClipRgn(dc, rgn);
        *clipOut = rgn;
    }
    return dc;
}

int32_t viewPixelsToWindow(HWND view, int32_t pixels)
{
    if (gView.viewWidth + gView.viewHeight != 0 || !view) return pixels;
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    if (!dc) return pixels;
    // Two points are converted and subtracted so that the origin of the mapping cancels out and
    // only the length remains.
    POINT p[2] = {{0, 0}, {pixels, 0}};
    DPtoLP(dc, p, 2);
    ReleaseDC(view, dc);
    return p[1].x - p[0].x;
}

// Cohen-Sutherland against devRect; the moving products are 64-bit so that far points
// (deep zoom) clip to the right place.
static int viewClip(POINT a, POINT b, POINT *outA, POINT *outB, int mask)
{
    const int64_t L = gView.devRect.left, T = gView.devRect.top, R = gView.devRect.right,
                  B = gView.devRect.bottom;
    int64_t x1 = a.x, y1 = a.y, x2 = b.x, y2 = b.y;
    auto code = [&](int64_t x, int64_t y) {
        int c = 0;
        if (x < L) c |= 1;
        if (y < T) c |= 2;
        if (x > R) c |= 4;
        if (y > B) c |= 8;
        // The mask removes the sides that a caller does not clip against, so a point beyond such a
        // side counts as inside.
        return c & mask;
    };
    int c1 = code(x1, y1), c2 = code(x2, y2);
    bool swapped = false;
    // Ends when both ends are inside, or when they share an outside bit and the segment cannot
    // cross the rectangle.
    while ((c1 | c2) != 0 && (c1 & c2) == 0) {
        if (c1 == 0) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
            swapped = !swapped;
        }
        // The divisor cannot be 0: the other end lacks this bit, so it lies on the far side of the
        // edge or on it. With L = 2, the segment -8,10 to 12,30 gives y = 10 + 20 * 10 / 20 = 20
        // at x = 2.
        if (c1 & 1) {
            y1 += (y2 - y1) * (L - x1) / (x2 - x1);
            x1 = L;
        } else if (c1 & 2) {
            x1 += (x2 - x1) * (T - y1) / (y2 - y1);
            y1 = T;
        } else if (c1 & 4) {
            y1 += (y2 - y1) * (R - x1) / (x2 - x1);
            x1 = R;
        } else {
            x1 += (x2 - x1) * (B - y1) / (y2 - y1);
            y1 = B;
        }
        c1 = code(x1, y1);
    }
    // Restores the caller's direction, so that outA still belongs to a and outB to b.
    if (swapped) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(c1, c2);
    }
    if (c1 != 0 || c2 != 0) return 0;
    // Inside devRect every value fits in 32 bits; x of a y-only clip was never moved.
    *outA = {static_cast<LONG>(x1), static_cast<LONG>(y1)};
    *outB = {static_cast<LONG>(x2), static_cast<LONG>(y2)};
    return 1;
}

int viewClipSegment(POINT a, POINT b, POINT *outA, POINT *outB) { return viewClip(a, b, outA, outB, 15); }

// Mask 10 keeps the top and bottom bits (2 + 8); the resulting x may lie left or right of devRect.
int viewClipSegmentY(POINT a, POINT b, POINT *outA, POINT *outB) { return viewClip(a, b, outA, outB, 10); }

// Right and bottom are excluded here, while viewClip and viewInClipRect include them: a point at x
// = devRect.right fails this test but survives the clip.
bool viewPointInDevRect(POINT p)
{
    return p.x >= gView.devRect.left && p.x < gView.devRect.right && p.y >= gView.devRect.top &&
           p.y < gView.devRect.bottom;
}

// Works in world units against visible, and touching an edge counts as visible. An odd side puts
// the extra unit on the high side: centre 10 with side 5 spans 8 to 13.
bool viewSquareVisible(POINT centre, int32_t side)
{
    int64_t h = side / 2;
    int64_t x0 = centre.x - h, x1 = x0 + side, y0 = centre.y - h, y1 = y0 + side;
    if (x1 < gView.visible.xmin || x0 > gView.visible.xmax) return false;
    if (y1 < gView.visible.ymin || y0 > gView.visible.ymax) return false;
    return true;
}

void viewFormatCoord(int32_t value, char *out)
{
    out[0] = '\0';
    int64_t res = gView.resolution;
    if (res == 0) return;
    int64_t p = 1;
    int k = 0;
    // Finds the smallest power of ten not below res, and with it the number of decimals: 1000
    // gives three, 2000 gives four.
    while (p < res) {
        p *= 10;
        ++k;
    }
    if (gRealResolutionFractional && !gRealResolutionOff && gRealResolution != 0.0) {
        numFormatReal(value / gRealResolution, std::pow(10.0, -k), out, VIEW_COORD_TEXT_MAX);
        return;
    }
    int64_t v = value;
    // The sign is kept apart because the whole part may be 0: -5 at resolution 1000 must read
    // -0.005. Negating in 64 bits also covers INT32_MIN.
    const char *sign = "";
    if (v < 0) {
        sign = "-";
        v = -v;
    }
    if (res < 0) res = -res;  // not given by any caller; keeps % and / well defined
    int64_t whole = v / res, rest = v % res;
    int64_t d = static_cast<int64_t>(std::llround(rest * (static_cast<double>(p) / res)));
    char frac[32];
    // Adding p puts a 1 before the digits and so preserves leading zeros; the point then
    // overwrites that 1. Value 3 at resolution 2000 gives d = 15, then 10015, then .0015.
    std::snprintf(frac, sizeof frac, "%lld", static_cast<long long>(p + d % p));
    frac[0] = '.';
    std::snprintf(out, VIEW_COORD_TEXT_MAX, "%s%lld%s", sign, static_cast<long long>(whole), frac);
}

// Forces the integer resolution for one call through the shared switch, which is cleared again
// afterwards.
void viewFormatCoordPlain(int32_t value, char *out)
{
    gRealResolutionOff = 1;
    viewFormatCoord(value, out);
    gRealResolutionOff = 0;
}

void viewSetRealResolution(double resolution)
{
    gRealResolution = resolution;
    // A whole number such as 1000.0 clears the flag, so texts then use the integer path.
    gRealResolutionFractional = resolution != std::floor(resolution);
}
