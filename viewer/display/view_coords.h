// The view's world-to-window state (gView): world units of the layout libraries (y up) to
// the pixels of the view's client area (y down) and back, the ring of the last ten views,
// device-context set-up, segment clipping to the drawing rectangle and coordinate texts.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr int VIEW_HISTORY_MAX = 10;
constexpr int VIEW_MARGIN = 2;                 // client pixels left round the drawing rectangle
constexpr int32_t VIEW_LOGICAL_EXTENT = 8000;  // zoom-1 units of the longer world side
constexpr int VIEW_COORD_TEXT_MAX = 64;        // buffer size for viewFormatCoord
// Window coordinates are kept inside this range, so that differences of two of them still
// fit in 32 bits and no converted point can look like the contour separator.
constexpr int32_t VIEW_WINDOW_COORD_MAX = 0x3FFFFFFF;

// Flags of viewUpdateTransform.
constexpr int VIEW_XF_KEEP_VISIBLE = 1;  // leave the origin alone, recompute visible only
constexpr int VIEW_XF_KEEP_ZOOM = 2;
constexpr int VIEW_XF_FIT = 4;
constexpr int VIEW_XF_FIT_EXTENT = 8;
constexpr int VIEW_XF_FIT_CURRENT = 0x10;

struct ViewRect {
    int32_t x, y, width, height;  // zoom-1 units
    int32_t fill;                 // gFillMode of this view
};

struct ViewState {
    RECT devRect;
    int32_t viewWidth, viewHeight;
    double zoom, scale, factor;
    double originX, originY;
    RECT extent;
    POINT base;
    struct {
        int32_t min, max;
    } hScroll, vScroll;
    struct {
        int32_t xmin, ymin, xmax, ymax;
    } visible;
    int32_t resolution;
    ViewRect history[VIEW_HISTORY_MAX];
    int32_t current;
    int32_t count;
};

extern ViewState gView;
extern int gFillMode;  // 1 polygons and contours filled, 0 outlines

// State at view creation: logical mode, zoom 1, no extents.
void viewResetState();
void viewOnSize(HWND view);
void viewUpdateTransform(int flags);
void viewSetWorldExtents(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t resolution);
// Window coordinate of a world value already scaled and moved: nearest, halves away from
// zero, as std::round gives it, without its library call (every point of a paint comes
// through here), kept inside +-VIEW_WINDOW_COORD_MAX. v minus its truncation is exact below
// 2^62.
inline int32_t viewWindowCoord(double v)
{
    if (!(v > -4e18 && v < 4e18)) {
        if (std::isnan(v)) return 0;
        return v > 0 ? VIEW_WINDOW_COORD_MAX : -VIEW_WINDOW_COORD_MAX;
    }
    int64_t r = static_cast<int64_t>(v);
    const double rest = v - static_cast<double>(r);
    // Without branches: the halves of the points of a paint fall either way at random.
    r += static_cast<int64_t>(rest >= 0.5) - static_cast<int64_t>(rest <= -0.5);
    r = r > VIEW_WINDOW_COORD_MAX ? VIEW_WINDOW_COORD_MAX : r;
    r = r < -VIEW_WINDOW_COORD_MAX ? -VIEW_WINDOW_COORD_MAX : r;
    return static_cast<int32_t>(r);
}

// One world point in window pixels (inline: the drawing loops convert point by point).
inline POINT viewWorldToWindowPoint(POINT p)
{
    return POINT{viewWindowCoord(p.x * gView.factor - gView.originX),
                 viewWindowCoord(-static_cast<double>(p.y) * gView.factor - gView.originY)};
}

// Converts n points (|n| when negative); with n >= 0 a point equal to the one written before
// it is left out. The number written.
int viewWorldToWindow(const POINT *src, POINT *dst, int n);
void viewWindowToWorld(const POINT *src, POINT *dst, int n);
int32_t viewWorldToWindowLength(int32_t length);
int32_t viewWindowToWorldLength(int32_t length);
HDC viewGetDC(HWND view, HDC dc, HRGN *clipOut);
int32_t viewPixelsToWindow(HWND view, int32_t pixels);
int viewClipSegment(POINT a, POINT b, POINT *outA, POINT *outB);
int viewClipSegmentY(POINT a, POINT b, POINT *outA, POINT *outB);
bool viewPointInDevRect(POINT p);
// Whether p lies in r with its right and bottom included: a segment with both ends so in
// devRect comes out of the clip as it went in.
inline bool viewInClipRect(const RECT &r, POINT p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}
bool viewSquareVisible(POINT centre, int32_t side);
// out must hold VIEW_COORD_TEXT_MAX bytes.
void viewFormatCoord(int32_t value, char *out);
void viewFormatCoordPlain(int32_t value, char *out);
void viewSetRealResolution(double resolution);

// Rounding of the view: halves away from zero, saturated to the int32 range.
int32_t viewNearest(double v);
