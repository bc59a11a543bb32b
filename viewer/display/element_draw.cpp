// Element drawing: boundaries and boxes (filled through the polygon filler), paths (thin
// lines or stroked outlines), arcs, arcs closed by their chord and the outlines collected
// for a contour group. Chooses each element's colour and clips to the drawing rectangle.
#include <algorithm>
#include <cstring>

#include "common/app_services.h"
#include "viewer/data/geo_outline.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/layer_render_internal.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"

namespace {

constexpr int ELEM_SELECTED_BIT = ELEM_SELECTED;

int drawFlagHalf(const int32_t *record)
{
    // The high half of word 0 holds the flags and the low half a length: 0x00080005 gives flags 8.
    // The group's flags are added, so what is set for a contour group also holds for its members.
    return ((static_cast<uint32_t>(record[0]) >> 16) & 0xFFFF) | gDraw.groupFlags;
}

// The element's own colour, or false when the colour in force applies.
bool drawOwnColour(const int32_t *record, COLORREF *colour)
{
    int flags = drawFlagHalf(record);
    // Selected elements and those drawn by aperture take the colour in force, even when they carry
    // a colour code or their layer has a colour.
    if (flags & (ELEM_SELECTED_BIT | ELEM_APT_DRAWN)) return false;
    if (flags & ELEM_COLOUR_CODED) {
        *colour = drawDecodeColour(record[2] & 0xFFFF);
        return true;
    }
    // Without a colour code, the layer number in the low half of word 1 leads through the
    // library's slot table to the palette. No library, a layer beyond the table or a slot outside
    // the palette falls back to the colour in force.
    if (!gCurrentLibrary) return false;
    int layer = record[1] & 0xFFFF;
    if (layer >= LDB_MAX_LAYERS) return false;
    int slot = gCurrentLibrary->layerColourSlot[layer];
    if (slot < 0 || slot >= PEN_SLOTS) return false;
    *colour = gPalette.colours[slot];
    return true;
}

// A closed outline repeats its first point, so a triangle needs 4 points. In modes 1 and 2 two
// points already go to the filler.
int drawMinimumPolygon() { return gMode274 == 1 || gMode274 == 2 ? 2 : 4; }

bool drawAnySegmentVisible(const POINT *w, int n)
{
    POINT a, b;
    for (int i = 0; i + 1 < n; ++i)
        if (viewClipSegment(w[i], w[i + 1], &a, &b)) return true;
    return false;
}

// A polygon whose edges all miss the view still covers it when it encloses the view.
bool drawCoversView(const POINT *w, int n)
{
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    // The last point is left out because it repeats the first in a closed outline.
    for (int i = 0; i + 1 < n; ++i) {
        x0 = std::min<int64_t>(x0, w[i].x);
        y0 = std::min<int64_t>(y0, w[i].y);
        x1 = std::max<int64_t>(x1, w[i].x);
        y1 = std::max<int64_t>(y1, w[i].y);
    }
    const RECT &d = gView.devRect;
    // Cheap rejection: a polygon enclosing the view must reach past it on all four sides.
    if (!(x0 < d.left && y0 < d.top && x1 > d.right && y1 > d.bottom)) return false;
    // drawWindowPolygon asks this after finding no visible edge. With no edge crossing the view,
    // one point inside it decides for the whole, and the window origin serves as that point.
    return drawOriginInside(w, n) != 0;
}

void drawClippedLine(HDC dc, POINT p, POINT q)
{
    POINT a, b;
    if (!viewClipSegment(p, q, &a, &b)) return;
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
}

// The one-pixel segments of a path's window points, each clipped as drawClippedLine does and
// drawn in batches; doubled (the fill mode) adds the line beside each row or column segment.
void drawThinSegments(HDC dc, const POINT *win, int m, bool doubled)
{
    constexpr int BATCH = 256;
    POINT ends[2 * BATCH];
    int k = 0;
    const RECT d = gView.devRect;
    auto add = [&](POINT p, POINT q) {
        POINT a = p, b = q;
        // Segments with both ends inside skip the clipper; the rest are clipped, and those outside
        // the view are dropped.
        if (!(viewInClipRect(d, p) && viewInClipRect(d, q)) && !viewClipSegment(p, q, &a, &b)) return;
        ends[2 * k] = a;
        ends[2 * k + 1] = b;
        // A full batch is drawn at once, since the next pair would be written past the end of the
        // array.
        if (++k == BATCH) {
            gdiLines(dc, ends, k);
            k = 0;
        }
    };
    for (int i = 0; i + 1 < m; ++i) {
        add(win[i], win[i + 1]);
        if (!doubled) continue;
        // A column segment gets a neighbour one pixel to the right, a row segment one below:
        // (10,5)-(10,20) adds (11,5)-(11,20). Slanted segments are not doubled.
        if (win[i].x == win[i + 1].x) add({win[i].x + 1, win[i].y}, {win[i + 1].x + 1, win[i + 1].y});
        else if (win[i].y == win[i + 1].y) add({win[i].x, win[i].y + 1}, {win[i + 1].x, win[i + 1].y + 1});
    }
    // Draws the rest that did not fill a batch.
    if (k > 0) gdiLines(dc, ends, k);
}

void drawPixelIfInside(HDC dc, POINT p)
{
    if (viewPointInDevRect(p)) SetPixel(dc, p.x, p.y, gPalette.currentColour);
}

// Fills window points w (n of them) when any part is in view; lines and pixels below the
// polygon minimum.
void drawWindowPolygon(HDC dc, POINT *w, int n)
{
    if (n >= drawMinimumPolygon()) {
        // Polygons wholly out of view never reach the filler, but one that surrounds the view has
        // no visible edge and still has to be filled.
        if (drawAnySegmentVisible(w, n) || drawCoversView(w, n))
            gdiFillContours(dc, w, n, gPalette.currentSlot);
    } else if (n >= 2) {
        // Just the first segment is drawn. With three points in a closed outline the last repeats
        // the first, so that segment covers the whole shape.
        drawClippedLine(dc, w[0], w[1]);
    } else if (n == 1) {
        drawPixelIfInside(dc, w[0]);
    }
}

}  // namespace

LOGPEN gLinePen = {PS_SOLID, {0, 0}, RGB(0, 0, 0)};

int drawSetLinePen(COLORREF colour, UINT style, int width)
{
    // Returns 0 when nothing changes; drawFillContours uses the result to decide whether the line
    // pen has to be put back.
    if (gLinePen.lopnColor == colour && gLinePen.lopnStyle == style && gLinePen.lopnWidth.x == width)
        return 0;
    gdiPenForColour(colour);
    gLinePen.lopnColor = colour;
    gLinePen.lopnStyle = style;
    gLinePen.lopnWidth = {width, 0};
    return 1;
}

COLORREF drawDecodeColour(int code)
{
    // The low digit brightens all three channels and the other digits darken one each. 0x00F0
    // gives base 15, so red is 0 and green and blue are 255; 0x00F5 gives base 20 and lifts red to
    // 5 * 17 = 85. The base is at least 15 and a digit at most 15, so no channel goes negative,
    // and the cap handles the upper end.
    int base = (code & 0xF) + 15;
    auto channel = [&](int shift) {
        int v = (base - ((code >> shift) & 0xF)) * 17;
        return v > 255 ? 255 : v;
    };
    return RGB(channel(4), channel(8), channel(12));
}

int drawOriginInside(const POINT *points, int count)
{
    // Counts the edges that cross the x axis left of the origin; an odd count means inside. For a
    // square from (-5,-5) to (5,5) the left edge counts and the right one does not, giving 1. The
    // list must be closed, as no edge is added from the last point to the first.
    int crossings = 0;
    for (int i = 0; i + 1 < count; ++i) {
        // 64-bit values keep the product in the crossing formula from overflowing.
        int64_t x1 = points[i].x, y1 = points[i].y, x2 = points[i + 1].x, y2 = points[i + 1].y;
        if (y1 == y2) continue;
        if (std::min(y1, y2) > 0 || std::max(y1, y2) < 0) continue;
        if (x1 == x2) {
            if (x1 < 0) ++crossings;
        } else if (x1 + (0 - y1) * (x2 - x1) / (y2 - y1) < 0) {
            ++crossings;
        }
    }
    return crossings & 1;
}

int drawElement(HDC dc, int32_t *record, int kind)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
    case LDB_HI_BOUNDARY:
        // Without fill mode a boundary is drawn as its outline, through the path code.
        return gFillMode ? drawPolygon(dc, record) : drawPath(dc, record);
    case LDB_PATH:
        return drawPath(dc, record);
    case LDB_APTPATH:
    case LDB_HI_APTPATH: {
        // In fill mode the arc is drawn as an area, otherwise as a bare line.
        if (gFillMode) return drawArcRegion(dc, record);
        int32_t copy[32];
        // The low half of word 0 plus 6 is the record's length in words: 5 gives 11, a header of 5
        // words and three points. A record longer than the copy is not drawn.
        int len = (record[0] & 0xFFFF) + 6;
        if (len > 32) return 0;
        std::memcpy(copy, record, sizeof(int32_t) * len);
        // drawArc takes word 4 as line width; clearing it in a copy leaves the stored record
        // alone.
        copy[4] = 0;
        return drawArc(dc, copy);
    }
    case LDB_ARC:
        return drawArc(dc, record);
    default:
        return 0;
    }
}

int drawPolygon(HDC dc, int32_t *record)
{
    if (!drawBuffersReady()) return 0;
    int n;
    const POINT *pts = drawElementPoints(LDB_BOUNDARY, record, &n);
    // The outline check is costly, so its result is kept as a passed or failed mark in the
    // record's word 0. Parts of a figure and highlight drawing leave the marks alone.
    if (!gDraw.figure && !drawHighlightMode()) {
        uint32_t &word0 = reinterpret_cast<uint32_t &>(record[0]);
        if (!(gPoexCheckBits & APP_POEX_SELF_INTERSECT)) {
            // With the check switched off both marks go, so switching it on again checks the
            // outline afresh.
            word0 &= ~(DRAW_POEX_FAILED_MASK | DRAW_POEX_PASSED_MASK);
        } else if (word0 & DRAW_POEX_FAILED_MASK) {
            return drawPath(dc, record);
        } else if (gMode274 == 0 && !(word0 & DRAW_POEX_PASSED_MASK) && n >= 2) {
            int r = geoCheckOutline(reinterpret_cast<const int32_t *>(pts), 2 * n,
                                    reinterpret_cast<uint8_t *>(gDraw.scratch), gPoexCheckBits & 3);
            if (r != 0) {
                word0 |= DRAW_POEX_FAILED_MASK;
                // The result counts coordinates from 1, so halving gives the point: 7 and 8 both
                // mean vertex 3. drawPath reads this word back to circle the vertex.
                record[3] = (r - 1) / 2;
                return drawPath(dc, record);
            }
            word0 |= DRAW_POEX_PASSED_MASK;
        }
    }
    // Remembered so that the elements drawn after this one get the colour in force back.
    COLORREF own, before = gPalette.currentColour;
    bool hasOwn = drawOwnColour(record, &own);
    if (hasOwn) gdiSelectColour(dc, own);
    // Figure parts are handed over in world coordinates; conversion to window points is done here
    // just for polygons that stand alone.
    if (gDraw.figure) {
        drawFigurePart(dc, pts, n);
    } else {
        int w = viewWorldToWindow(pts, gDraw.window, n);
        drawWindowPolygon(dc, gDraw.window, w);
    }
    if (hasOwn) gdiSelectColour(dc, before);
    return 0;
}

int drawPath(HDC dc, int32_t *record)
{
    if (!drawBuffersReady()) return 0;
    int n;
    const POINT *pts = drawElementPoints(LDB_PATH, record, &n);
    // While a contour group is being collected nothing is drawn; the points join the chain that
    // drawFillContours fills later.
    if (gDraw.collecting) return drawAppendChain(pts, n);
    int flags = drawFlagHalf(record);
    COLORREF own, before = gPalette.currentColour;
    bool failed = (flags & DRAW_POEX_FAILED) != 0;
    // The error colour takes precedence over the element's own. hasOwn is also true for a failed
    // element, so the previous colour is restored at the end.
    bool hasOwn = failed || drawOwnColour(record, &own);
    if (failed) gdiSelectSlot(dc, PEN_SLOT_ERROR);
    else if (hasOwn) gdiSelectColour(dc, own);
    int endStyle = (static_cast<uint32_t>(record[2]) >> 16) & 0xFFFF;
    int w = 0, h = 0;
    // A failed outline stays thin: its word 3 holds the failing vertex, not a width.
    if (gFillMode && !failed) {
        w = h = viewWorldToWindowLength(record[3]);
        // Rectangular apertures take their height from word 4; for others the height equals the
        // width.
        if ((flags & ELEM_RECT_APT) && record[3] != 0) h = viewWorldToWindowLength(record[4]);
    }
    int m = viewWorldToWindow(pts, gDraw.window, n);
    POINT *win = gDraw.window;
    // Strokes under two pixels in both directions have no outline worth filling and are drawn as
    // lines, doubled in fill mode.
    if (m >= 2 && w < 2 && h < 2) {
        drawThinSegments(dc, win, m, gFillMode != 0);
    } else if (m >= 2) {
        RECT saved = gView.devRect;
        int grow = (w > h ? w : h) / 2;
        const RECT grown = {saved.left - grow, saved.top - grow, saved.right + grow, saved.bottom + grow};
        for (int i = 0; i + 1 < m; ++i) {
            POINT a = win[i], b = win[i + 1];
            // Inside the grown rectangle the clip keeps the segment as it is.
            if (!viewInClipRect(grown, a) || !viewInClipRect(grown, b)) {
                // viewClipSegment reads its rectangle from gView, so the grown one is swapped in
                // for this call and the real one put back at once, before anything is drawn or the
                // loop goes on.
                gView.devRect = grown;
                int visible = viewClipSegment(win[i], win[i + 1], &a, &b);
                gView.devRect = saved;
                if (!visible) continue;
            }
            int32_t seg[4] = {a.x, a.y, b.x, b.y};
            POINT outline[GEO_STROKE_MAX_POINTS + 2];
            // Goes in as the room in the array and comes back as the number of outline points.
            int count = GEO_STROKE_MAX_POINTS;
            int r = (flags & ELEM_RECT_APT)
                        ? geoStrokeOutline(seg, w, h, STROKE_RECT, outline, &count)
                        : geoStrokeOutline(seg, w, w, endStyle == 2 ? 0 : endStyle, outline, &count);
            // -1 leaves a single pixel and 0 an outline to fill; any other result falls back to a
            // plain line.
            if (r == -1) drawPixelIfInside(dc, a);
            else if (r == 0) gdiFillContours(dc, outline, count, gPalette.currentSlot);
            else drawClippedLine(dc, a, b);
        }
    } else if (m == 1 && viewPointInDevRect(win[0])) {
        // A path that shrinks to one point is drawn as the aperture itself: a pixel when tiny, a
        // box or a disc otherwise. A box of 10 by 4 at (50,50) runs from (45,48) to (55,52).
        if (w < 3 && h < 3) {
            SetPixel(dc, win[0].x, win[0].y, gPalette.currentColour);
        } else if (flags & ELEM_RECT_APT) {
            POINT box[4] = {{win[0].x - w / 2, win[0].y - h / 2},
                            {win[0].x + w / 2, win[0].y - h / 2},
                            {win[0].x + w / 2, win[0].y + h / 2},
                            {win[0].x - w / 2, win[0].y + h / 2}};
            gdiPolygon(dc, box, 4, PEN_BRUSH_SOLID);
        } else {
            gdiCircle(dc, win[0], w / 2, PEN_BRUSH_SOLID);
        }
    }
    // The vertex counts world points, so it is checked against n and not against the window count
    // m.
    if (failed && record[3] >= 0 && record[3] < n) {
        // The failing vertex gets a circle in the error colour.
        POINT v;
        viewWorldToWindow(pts + record[3], &v, -1);
        if (viewPointInDevRect(v)) gdiCircle(dc, v, gErrorRadius, PEN_BRUSH_HOLLOW);
    }
    if (hasOwn) gdiSelectColour(dc, before);
    else gdiReselectPen(dc);
    return 0;
}

int drawArc(HDC dc, int32_t *record)
{
    if (!drawBuffersReady()) return 0;
    int n;
    const POINT *pts = drawElementPoints(LDB_ARC, record, &n);
    int flags = drawFlagHalf(record);
    int clockwise = (flags & ELEM_CLOCKWISE) ? 1 : 0;
    if (gDraw.inCustom && gDraw.orientation > 3) clockwise = !clockwise;  // mirrored
    POINT centre = pts[0], start = pts[1], end = pts[2];
    POINT *tmp = reinterpret_cast<POINT *>(gDraw.scratch);
    if (gDraw.collecting) {
        // The direction is passed on instead of swapping the ends, so the polyline still runs from
        // start to end and continues the chain in the right order.
        int k = drawArcToPolyline(tmp, centre, start, end, record[3], clockwise);
        return drawAppendChain(tmp, k);
    }
    COLORREF own;
    COLORREF colour = drawOwnColour(record, &own) ? own : gPalette.currentColour;
    drawSetLinePen(colour, (static_cast<uint32_t>(record[2]) >> 16) & 0xFFFF,
                   gFillMode ? viewWorldToWindowLength(record[4]) : 0);
    // The record's style stays in gLinePen, while the arc itself is drawn with a solid copy.
    LOGPEN pen = gLinePen;
    pen.lopnStyle = PS_SOLID;
    // drawArcWindowPolyline takes no direction, so a clockwise arc is traced from its end to its
    // start.
    if (clockwise) std::swap(start, end);
    int k = 0;
    drawArcWindowPolyline(centre, start, end, record[3], tmp, &k);
    // An arc too small to yield a segment is drawn as one pixel.
    if (k == 1) {
        drawPixelIfInside(dc, tmp[0]);
        return 0;
    }
    for (int i = 0; i + 1 < k; ++i) {
        POINT seg[2];
        if (viewClipSegment(tmp[i], tmp[i + 1], &seg[0], &seg[1])) gdiPolyline(dc, seg, 2, &pen);
    }
    return 0;
}

int drawArcRegion(HDC dc, int32_t *record)
{
    if (!drawBuffersReady()) return 0;
    int n;
    const POINT *pts = drawElementPoints(LDB_ARC, record, &n);
    int flags = (static_cast<uint32_t>(record[0]) >> 16) & 0xFFFF;
    POINT centre = pts[0], start = pts[1], end = pts[2];
    if (flags & ELEM_CLOCKWISE) std::swap(start, end);
    int32_t *poly = gDraw.scratch + 2 * 1024;  // the first part holds arc polylines
    // Builds a temporary boundary record for drawPolygon: the points go behind a header of 5
    // words. The ends are already swapped for a clockwise arc, hence direction 0.
    int k = drawArcToPolyline(reinterpret_cast<POINT *>(poly + 5), centre, start, end, record[3], 0);
    poly[0] = static_cast<int32_t>((static_cast<uint32_t>(flags) << 16) | 5u);
    // The point count goes into the high half; the low half keeps the layer, which drawOwnColour
    // needs.
    poly[1] = static_cast<int32_t>((static_cast<uint32_t>(k) << 16) | (record[1] & 0xFFFF));
    poly[2] = static_cast<int32_t>(static_cast<uint32_t>(record[2]) & 0xFFFF0000u);
    poly[3] = poly[4] = 0;
    bool cell = gDraw.inCell;
    gDraw.inCell = false;  // the points are already in place
    drawPolygon(dc, poly);
    // Put back so that the next elements of the cell are placed again.
    gDraw.inCell = cell;
    return 0;
}

// A hollow circle in the error colour around world vertex v when it lies in the view.
static void drawErrorCircle(HDC dc, POINT v)
{
    POINT w;
    viewWorldToWindow(&v, &w, -1);
    if (!viewPointInDevRect(w)) return;
    // The circle changes both the line pen and the palette colour, so both are saved and restored.
    LOGPEN saved = gLinePen;
    drawSetLinePen(gErrorColor, gLinePen.lopnStyle, gLinePen.lopnWidth.x);
    COLORREF before = gPalette.currentColour;
    gdiSelectColour(dc, gErrorColor);
    gdiCircle(dc, w, gErrorRadius, PEN_BRUSH_HOLLOW);
    gdiSelectColour(dc, before);
    drawSetLinePen(saved.lopnColor, saved.lopnStyle, saved.lopnWidth.x);
}

// The world vertex of a contour list with the given index among its real points.
static bool drawContourVertex(const POINT *contours, int count, int vertex, POINT *out)
{
    // An index out of range or on a separator gives false and leaves out untouched.
    if (vertex < 0 || vertex >= count) return false;
    if (fillIsSeparator(contours[vertex])) return false;
    *out = contours[vertex];
    return true;
}

void drawErrorOutline(HDC dc, const POINT *contours, int count, int32_t *firstRecord)
{
    // Without a failed mark on the first record the outline is drawn in the colour in force and no
    // vertex is circled.
    bool marked = firstRecord && (static_cast<uint32_t>(firstRecord[0]) & DRAW_POEX_FAILED_MASK);
    HPEN before = gPalette.currentPen;
    COLORREF beforeColour = gPalette.currentColour;
    int beforeSlot = gPalette.currentSlot;
    if (marked) gdiSelectSlot(dc, PEN_SLOT_ERROR);
    if (drawBuffersReady() && count > 0) {
        int n = drawContoursToWindow(contours, gDraw.window, count);
        for (int i = 0; i + 1 < n; ++i) {
            // A separator divides two contours; drawing to or from it would join them with a false
            // line.
            if (fillIsSeparator(gDraw.window[i]) || fillIsSeparator(gDraw.window[i + 1])) continue;
            drawClippedLine(dc, gDraw.window[i], gDraw.window[i + 1]);
        }
        POINT v;
        if (marked && drawContourVertex(contours, count, firstRecord[3], &v)) drawErrorCircle(dc, v);
    }
    if (marked) {
        // The palette's fields are restored directly, so the pen has to be selected again for the
        // device context to follow.
        gPalette.currentPen = before;
        gPalette.currentColour = beforeColour;
        gPalette.currentSlot = beforeSlot;
        gdiReselectPen(dc);
    }
    // The figure's state is cleared even when nothing could be drawn, so the next figure starts
    // empty.
    drawResetContours();
    gDraw.figure = 0;
    gDraw.figureRecord = nullptr;
}

int drawFillContours(HDC dc)
{
    if (!drawBuffersReady()) return 0;
    int n = gDraw.chainCount;
    if (n < 2) {
        // A chain too short to draw is still emptied, or its point would turn up in the next
        // group.
        drawResetChain();
        return 0;
    }
    int32_t *header = gDraw.groupRecord;
    bool failed = false;
    // The same marks and rules as in drawPolygon, applied to the whole chain. A chain without a
    // group header is not checked.
    if (header && !gDraw.figure && !drawHighlightMode()) {
        // The group's outline check; its result stays in the group header.
        uint32_t &word0 = reinterpret_cast<uint32_t &>(header[0]);
        if (!(gPoexCheckBits & APP_POEX_SELF_INTERSECT)) {
            word0 &= ~(DRAW_POEX_FAILED_MASK | DRAW_POEX_PASSED_MASK);
        } else if (word0 & DRAW_POEX_FAILED_MASK) {
            failed = true;
        } else if (gMode274 == 0 && !(word0 & DRAW_POEX_PASSED_MASK)) {
            int r = geoCheckOutline(reinterpret_cast<const int32_t *>(gDraw.chain), 2 * n,
                                    reinterpret_cast<uint8_t *>(gDraw.scratch), gPoexCheckBits & 3);
            if (r != 0) {
                word0 |= DRAW_POEX_FAILED_MASK;
                // Puts line style 1 in the high half, the style also set below for a failed group;
                // word 3 takes the failing vertex, so a result of 9 gives 4.
                header[2] = 0x10000;
                header[3] = (r - 1) / 2;
                failed = true;
            } else {
                word0 |= DRAW_POEX_PASSED_MASK;
            }
        }
    }
    COLORREF own, before = gPalette.currentColour;
    COLORREF lineBefore = gLinePen.lopnColor;
    COLORREF colour = gPalette.currentColour;
    UINT style = header ? (static_cast<uint32_t>(header[2]) >> 16) & 0xFFFF : PS_SOLID;
    if (failed) {
        colour = gErrorColor;
        style = 1;
    } else if (header && drawOwnColour(header, &own)) {
        colour = own;
    }
    // Selects the group's pen and remembers whether that changed anything, which decides the
    // restoring at the end.
    int changed = drawSetLinePen(colour, style, header ? viewWorldToWindowLength(header[4]) : 0);
    bool hasOwn = colour != before;
    if (hasOwn) gdiSelectColour(dc, colour);
    if (gDraw.figure) {
        drawFigurePart(dc, gDraw.chain, n);
    } else {
        int w = viewWorldToWindow(gDraw.chain, gDraw.window, n);
        if (failed && w >= 2) {
            // A failing group is shown as its outline in the error colour.
            LOGPEN pen = gLinePen;
            pen.lopnStyle = PS_SOLID;
            // The failed outline is drawn thin and solid whatever width and style the header
            // holds.
            pen.lopnWidth = {0, 0};
            for (int i = 0; i + 1 < w; ++i) {
                POINT seg[2];
                if (viewClipSegment(gDraw.window[i], gDraw.window[i + 1], &seg[0], &seg[1]))
                    gdiPolyline(dc, seg, 2, &pen);
            }
        } else {
            drawWindowPolygon(dc, gDraw.window, w);
        }
        // failed implies a header, so reading it needs no further test. The vertex indexes the
        // world points of the chain, not the converted ones.
        if (failed && header[3] >= 0 && header[3] < n) drawErrorCircle(dc, gDraw.chain[header[3]]);
    }
    if (changed) {
        drawSetLinePen(lineBefore, gLinePen.lopnStyle, gLinePen.lopnWidth.x);
        // The line pen going back must leave the colour in force as it was: the elements
        // after the group are drawn in the layer's colour, not in the line pen's old one.
        gdiSelectColour(dc, before);
    } else if (hasOwn) {
        gdiSelectColour(dc, before);
    }
    // Must come last, because the fill and the error circle still read the chain.
    drawResetChain();
    return 0;
}
