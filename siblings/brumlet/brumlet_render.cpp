// The plot itself (ordinal 3): the plot stream read, its settings block turned into a page
// (paper size and unit, margins, DPI, rotation, a fixed scale and origin or the plot window
// fitted into the usable paper), and its elements drawn onto a white page in the colours
// of their pens: boundaries filled even-odd or outlined, paths as strokes of their width and
// end type (a rectangle tool swept along the path for the tool end types), circles, arcs,
// negative layers over a filled window. The page is written as a PNG, or appended to a file.
//
// Colour 0 is the paper. A DATATYPE of 0 means an outline, so with fill on a boundary or
// circle of colour 0 (a scratch layer, a background element) is filled with the paper.
// Colours beyond the pen count are drawn with pen 1 (black).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/brumlet/brumlet_internal.h"
#include "siblings/brumlet/brumlet_stream.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Paper sizes by code: width, height and whether they are millimetres (else inches).
struct Paper {
    // Small numbers and characters are different codes: 1 is 8.5 by 11 inches, while '1' (49) is
    // 594 by 841 millimetres.
    int code;
    double width, height;
    bool mm;
};
// The codes 'Y' and 'Z' are absent on purpose of the lookup: Page::setUp takes their size from the
// stream's width, height and unit.
const Paper PAPERS[] = {{1, 8.5, 11, false},   {'A', 8.5, 11, false}, {2, 8.5, 14, false},
                        {3, 11, 17, false},    {'B', 11, 17, false},  {'C', 17, 22, false},
                        {'D', 34, 22, false},  {'E', 44, 34, false},  {'0', 841, 1189, true},
                        {'1', 594, 841, true}, {'2', 420, 594, true}, {'3', 297, 420, true},
                        {'4', 210, 297, true}};
// Inches per paper unit: UINCH, MIL, INCH, FOOT, YARD, MILE, UM, MM, CM, M, KM.
const double UNIT_INCHES[] = {1e-6,        1e-3,     1,        12,         36,           63360,
                              1 / 25400.0, 1 / 25.4, 1 / 2.54, 1 / 0.0254, 1000 / 0.0254};
// Pens 0-7: the paper, black, red, green, yellow, blue, magenta, cyan.
const COLORREF PENS[8] = {RGB(255, 255, 255), RGB(0, 0, 0),   RGB(255, 0, 0),   RGB(0, 255, 0),
                          RGB(255, 255, 0),   RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255)};
// Point coordinates handed to the drawing calls stay well inside 32 bits.
constexpr double PIXEL_LIMIT = 1 << 28;

// The initial values stand for whatever the stream leaves out, so a stream with few properties
// still gives a page.
struct Settings {
    int rotate = 0;
    int paperCode = 'A';
    // An index into UNIT_INCHES; 2 is the inch.
    int paperUnit = 2;
    double paperWidth = 0, paperHeight = 0;
    double lineWeight = 0.006, fillLineWeight = 0.003;
    int fillOn = 1;
    int maxPen = 2;
    // Becomes true when a PLTSCALE property is met; otherwise the window is fitted into the paper
    // and the origin is not used.
    bool fixedScale = false;
    double scale = 1, originX = 0, originY = 0;
    int dpi = 300;
    // Left, bottom, right, top in database units, in the order of LIMITS in applySetting.
    int32_t window[4] = {0, 0, 0, 0};
    double margin[4] = {0.5, 0.5, 0.5, 0.5};  // left, bottom, right, top, inches
    // Parallel lists: path type 3 uses entry 0 of both, type 4 entry 1, and so on. A height of 0
    // means a square tool.
    std::vector<int32_t> toolWidth, toolHeight;
    // The size of one database unit in user units and in metres. The defaults make a user unit
    // 2.54e-6 / 1e-4 = 0.0254 m, one inch.
    double dbuInUser = 1e-4, dbuInMetres = 2.54e-6;
};

// Carries inches in Page but database units in Plotter::sweepTool and convexHull, so check which
// one a function expects.
struct Pt {
    double x, y;
};

// The page: the picture, and the map from database units to its pixels.
class Page {
public:
    // Works out the paper size, then the resolution, the scale and offset, and the clip, in that
    // order because each step uses the ones before. It must return true before anything is drawn
    // or mapped.
    bool setUp(const Settings &s)
    {
        double w = 0, h = 0;
        if (s.paperCode == 'Y' || s.paperCode == 'Z') {
            // A unit outside the table is taken as inches, which keeps the index in range.
            int u = s.paperUnit >= 0 && s.paperUnit <= 10 ? s.paperUnit : 2;
            w = s.paperWidth * UNIT_INCHES[u];
            h = s.paperHeight * UNIT_INCHES[u];
        } else {
            for (const Paper &p : PAPERS)
                if (p.code == s.paperCode) {
                    w = p.mm ? p.width / 25.4 : p.width;
                    h = p.mm ? p.height / 25.4 : p.height;
                }
        }
        // An unknown paper code leaves the size at 0 and is refused here. Written as a negated
        // test, it also refuses a size that is not a number.
        if (!(w > 0 && h > 0) || s.dpi < 1 || s.dpi > BRUMLET_DPI_MAX) return false;
        dpi_ = s.dpi;
        if (w * h * dpi_ * dpi_ > double(BRUMLET_PIXELS_MAX))
            dpi_ = std::sqrt(double(BRUMLET_PIXELS_MAX) / (w * h));
        pageHeight_ = h;
        // The small addend keeps a product that falls a hair below a whole number from losing a
        // pixel when it is cut to int.
        width_ = std::max(1, int(w * dpi_ + 1e-9));
        height_ = std::max(1, int(h * dpi_ + 1e-9));
        // With the default units this is 2.54e-6 / 0.0254 = 0.0001 inch.
        inchPerDbu_ = s.dbuInMetres / 0.0254;
        rotate_ = s.rotate != 0;
        // At 300 DPI the default 0.006 inch gives 1.8, rounded to 2 pixels. This uses the lowered
        // DPI when the page was too large.
        lineWeightPx_ = std::max(1, int(std::lround(s.lineWeight * dpi_)));

        // The usable paper, and the window (turned when the plot is rotated) placed in it.
        const double ux1 = s.margin[0], uy1 = s.margin[1], ux2 = w - s.margin[2], uy2 = h - s.margin[3];
        Pt a = inches(s.window[0], s.window[1]), b = inches(s.window[2], s.window[3]);
        // A quarter turn can swap the corners: a window from (0,0) to (2,1) inches becomes (0,0)
        // to (-1,2), so the smaller and larger values are picked again.
        const double wx1 = std::min(a.x, b.x), wy1 = std::min(a.y, b.y), wx2 = std::max(a.x, b.x),
                     wy2 = std::max(a.y, b.y);
        if (s.fixedScale) {
            scale_ = s.scale;
            // Inches per user unit, since the origin is given in user units and not in database
            // units; 1 with the default units.
            const double userInch = s.dbuInUser > 0 ? inchPerDbu_ / s.dbuInUser : 1;
            Pt o = turned(s.originX * userInch, s.originY * userInch);
            // Puts the plot's origin point on the lower left corner of the usable paper.
            offsetX_ = ux1 - o.x * scale_;
            offsetY_ = uy1 - o.y * scale_;
        } else {
            const double ww = wx2 - wx1, wh = wy2 - wy1, uw = ux2 - ux1, uh = uy2 - uy1;
            // The smaller ratio lets both directions fit. On 8.5 by 11 inch paper with 0.5 inch
            // margins, a 15 by 10 inch window gives min(7.5 / 15, 10 / 10) = 0.5. An empty window
            // or margins that leave no paper give scale 1.
            scale_ = (ww > 0 && wh > 0 && uw > 0 && uh > 0) ? std::min(uw / ww, uh / wh) : 1;
            // Brings the centre of the window onto the centre of the usable paper: in the same
            // example 4.25 - 7.5 * 0.5 = 0.5 across and 5.5 - 5 * 0.5 = 3 up.
            offsetX_ = (ux1 + ux2) / 2 - (wx1 + wx2) / 2 * scale_;
            offsetY_ = (uy1 + uy2) / 2 - (wy1 + wy2) / 2 * scale_;
        }
        // Drawing stays inside the window on the paper and inside the usable paper.
        clip_[0] = std::max(ux1, wx1 * scale_ + offsetX_);
        clip_[1] = std::max(uy1, wy1 * scale_ + offsetY_);
        clip_[2] = std::min(ux2, wx2 * scale_ + offsetX_);
        clip_[3] = std::min(uy2, wy2 * scale_ + offsetY_);
        surface_ = gdiSurfaceCreate(width_, height_);
        if (!surface_) return false;
        dc_ = gdiCreateSurfaceDC(surface_, POINT{0, 0}, nullptr);
        // The upper edge clip_[3] comes before the lower edge clip_[1] because pixelY turns the
        // axis over and the larger height becomes the smaller row.
        IntersectClipRect(dc_, pixelX(clip_[0]), pixelY(clip_[3]), pixelX(clip_[2]), pixelY(clip_[1]));
        // ALTERNATE is the even-odd rule: a ring inside another one in the same PolyPolygon call
        // becomes a hole.
        SetPolyFillMode(dc_, ALTERNATE);
        return true;
    }
    // The DC goes before the surface it draws on. The tests cover a setUp that failed before
    // either was made.
    ~Page()
    {
        if (dc_) gdiDeleteSurfaceDC(dc_);
        if (surface_) gdiSurfaceDestroy(surface_);
    }

    HDC dc() const { return dc_; }
    const GdiSurface *surface() const { return surface_; }
    int lineWeightPx() const { return lineWeightPx_; }
    // A length in database units as pixels.
    double pixels(double dbu) const { return dbu * inchPerDbu_ * scale_ * dpi_; }
    // From database units to pixels by way of inches on the paper. With the fit worked out in
    // setUp, default units, no rotation and 300 DPI, (10000, 20000) is (1, 2) inches, lands at (1,
    // 4) inches on the paper and gives pixel (300, (11 - 4) * 300 = 2100).
    POINT map(double x, double y) const
    {
        Pt p = inches(x, y);
        return POINT{pixelX(p.x * scale_ + offsetX_), pixelY(p.y * scale_ + offsetY_)};
    }
    // The window on the paper, in pixels.
    RECT clipPixels() const
    {
        return RECT{pixelX(clip_[0]), pixelY(clip_[3]), pixelX(clip_[2]), pixelY(clip_[1])};
    }

private:
    // A quarter turn counterclockwise with y pointing up: (1, 0) goes to (0, 1). Window, origin
    // and points all pass through here, so they stay in step.
    Pt turned(double x, double y) const { return rotate_ ? Pt{-y, x} : Pt{x, y}; }
    Pt inches(double x, double y) const { return turned(x * inchPerDbu_, y * inchPerDbu_); }
    // The clamp has to come before the rounding, as a far-off point at a large scale would not fit
    // a 32-bit LONG.
    static LONG clampPixel(double v) { return LONG(std::lround(std::clamp(v, -PIXEL_LIMIT, PIXEL_LIMIT))); }
    LONG pixelX(double inchX) const { return clampPixel(inchX * dpi_); }
    // Paper heights count up from the bottom edge while pixel rows count down from the top.
    LONG pixelY(double inchY) const { return clampPixel((pageHeight_ - inchY) * dpi_); }

    GdiSurface *surface_ = nullptr;
    HDC dc_{};
    double dpi_ = 300, pageHeight_ = 0, inchPerDbu_ = 1, scale_ = 1, offsetX_ = 0, offsetY_ = 0;
    double clip_[4] = {0, 0, 0, 0};
    int width_ = 1, height_ = 1, lineWeightPx_ = 1;
    bool rotate_ = false;
};

// One element as read.
struct Element {
    int kind = 0;
    int datatype = 0, pathtype = 0;
    int32_t width = 0;
    // In user units, unlike width and the points, which are in database units; draw and arc divide
    // by dbuInUser.
    double radius = 0;
    // In degrees. The arc starts at the first angle and its sweep is the third; the second is not
    // used for drawing.
    double angles[3] = {0, 0, 0};
    int angleCount = 0;
    std::vector<std::vector<int32_t>> lists;  // the XY records in order
};

// Turns elements into drawing calls on the page. Colour and the negative switch hold from one
// element to the next until changed. Settings and page are kept by reference and must outlive the
// plotter.
class Plotter {
public:
    Plotter(const Settings &s, Page &page) : s_(s), page_(page) {}

    void setColour(int c) { colour_ = c; }
    // Switching on paints the whole window in the current colour, and ink then yields the paper
    // colour, so later elements are cut out of it. The colour must therefore be set before the
    // layer is made negative, and the fill covers what was drawn earlier.
    void negative(int on)
    {
        if (on) {
            RECT r = page_.clipPixels();
            HBRUSH b = CreateSolidBrush(pen(colour_));
            FillRect(page_.dc(), &r, b);
            DeleteObject(b);
        }
        negative_ = on != 0;
    }

    void draw(const Element &e)
    {
        // Without a point list there is nothing to place, and the cases below read the first list
        // unchecked.
        if (e.lists.empty()) return;
        switch (e.kind) {
        case BRM_BOUNDARY:
            // One list holds the rings of the boundary, holes included, parted by separator
            // points.
            boundary(e.lists[0], fills(e.datatype));
            break;
        case BRM_PATH:
            // Paths go by the data type alone: unlike boundaries and circles, a path of colour 0
            // and data type 0 stays an outline.
            path(e.lists[0], e.width, e.pathtype, e.datatype != 0);
            break;
        case BRM_CIRCLE:
            // From user units to database units: a radius of 0.5 at 1e-4 user units each is 5000.
            circle(e.lists[0], e.radius / s_.dbuInUser, e.width, fills(e.datatype));
            break;
        case BRM_ARC:
            // The centre is in the second point list and the sweep is the third angle, so an arc
            // with fewer of either is left out.
            if (e.lists.size() >= 2 && e.angleCount == 3) arc(e);
            break;
        default:
            break;
        }
    }

private:
    COLORREF pen(int c) const
    {
        if (c <= 0 || c > 7) return PENS[0];
        // With the default limit of 2 pens, colour 2 is red while colour 3 comes out black.
        return c <= s_.maxPen ? PENS[c] : PENS[1];
    }
    COLORREF ink() const { return negative_ ? PENS[0] : pen(colour_); }
    bool fills(int datatype) const { return datatype != 0 || (s_.fillOn && colour_ == 0); }

    // Takes the rings one after another in points, with their lengths in counts. They go out in a
    // single call, so the even-odd rule works across them.
    void fillPolygons(const std::vector<POINT> &points, const std::vector<INT> &counts)
    {
        if (counts.empty()) return;
        HBRUSH brush = CreateSolidBrush(ink());
        HGDIOBJ oldBrush = SelectObject(page_.dc(), brush);
        // The null pen leaves out the border, which would otherwise be drawn in whatever pen the
        // DC holds.
        HGDIOBJ oldPen = SelectObject(page_.dc(), GetStockObject(NULL_PEN));
        PolyPolygon(page_.dc(), points.data(), counts.data(), int(counts.size()));
        // The old objects go back first, because a GDI object must not be deleted while it is
        // selected into a DC.
        SelectObject(page_.dc(), oldPen);
        SelectObject(page_.dc(), oldBrush);
        DeleteObject(brush);
    }
    void strokeLines(const std::vector<POINT> &points, int widthPx)
    {
        // A line needs two points, so path doubles a lone point before it calls this.
        if (points.size() < 2) return;
        HPEN p = CreatePen(PS_SOLID, std::max(1, widthPx), ink());
        HGDIOBJ old = SelectObject(page_.dc(), p);
        Polyline(page_.dc(), points.data(), int(points.size()));
        SelectObject(page_.dc(), old);
        DeleteObject(p);
    }
    // Filled draws the inside alone with a brush and ignores penPx; otherwise just the rim is
    // drawn, penPx wide.
    void disk(double x, double y, double radius, bool filled, int penPx)
    {
        POINT c = page_.map(x, y);
        LONG r = LONG(std::lround(page_.pixels(radius)));
        HBRUSH brush = filled ? CreateSolidBrush(ink()) : HBRUSH();
        HPEN p = filled ? HPEN() : CreatePen(PS_SOLID, std::max(1, penPx), ink());
        HGDIOBJ oldBrush = SelectObject(page_.dc(), filled ? HGDIOBJ(brush) : GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(page_.dc(), filled ? GetStockObject(NULL_PEN) : HGDIOBJ(p));
        // The right and bottom edges of the rectangle lie outside the figure. With r = 3 the box
        // runs from c - 3 up to but not including c + 4, seven pixels centred on c.
        Ellipse(page_.dc(), c.x - r, c.y - r, c.x + r + 1, c.y + r + 1);
        SelectObject(page_.dc(), oldPen);
        SelectObject(page_.dc(), oldBrush);
        // Just the object created above is deleted; its counterpart is a stock object or an empty
        // handle.
        if (filled) DeleteObject(brush);
        else DeleteObject(p);
    }

    // Splits the flat list into rings. Five points, a separator and four points give the counts 5
    // and 4. A leading, doubled or final separator adds no empty ring.
    void boundary(const std::vector<int32_t> &xy, bool filled)
    {
        std::vector<POINT> points;
        std::vector<INT> counts;
        size_t start = 0;
        for (size_t i = 0; i + 1 < xy.size(); i += 2) {
            if (xy[i] == BRM_SEPARATOR_X && xy[i + 1] == BRM_SEPARATOR_Y) {
                if (points.size() > start) counts.push_back(INT(points.size() - start));
                start = points.size();
                continue;
            }
            points.push_back(page_.map(xy[i], xy[i + 1]));
        }
        // The last ring usually has no separator behind it and is closed off here.
        if (points.size() > start) counts.push_back(INT(points.size() - start));
        if (filled) {
            fillPolygons(points, counts);
            return;
        }
        size_t at = 0;
        for (INT n : counts) {
            std::vector<POINT> ring(points.begin() + long(at), points.begin() + long(at + n));
            // Polyline does not close a figure by itself. When the ring already ends on its first
            // point, this adds a segment of no length.
            ring.push_back(ring.front());
            strokeLines(ring, page_.lineWeightPx());
            at += size_t(n);
        }
    }

    // A stroke of the width along the points: rounded ends and joins (1), flush ends (0) or
    // ends extended by half the width (2); end types 3 and up sweep the rectangle of tool
    // (type - 3) along each segment.
    void path(const std::vector<int32_t> &xy, int32_t width, int pathtype, bool filled)
    {
        const size_t n = xy.size() / 2;
        if (n < 1) return;
        std::vector<POINT> centre;
        for (size_t i = 0; i < n; ++i) centre.push_back(page_.map(xy[2 * i], xy[2 * i + 1]));
        // An end type with no tool in the settings falls through and is drawn as an ordinary
        // stroke with flush ends.
        const int tool = pathtype - 3;
        if (tool >= 0 && size_t(tool) < s_.toolWidth.size()) {
            sweepTool(xy, s_.toolWidth[size_t(tool)], s_.toolHeight[size_t(tool)], filled);
            return;
        }
        const double widthPx = page_.pixels(width);
        // A path thinner than the line weight would almost vanish, so it gets the line weight.
        // With 0.0001 inch units at scale 1 and 300 DPI, width 50 is 1.5 pixels, below the default
        // weight of 2. End types make no difference here.
        if (width <= 0 || widthPx < page_.lineWeightPx()) {
            if (n == 1) centre.push_back(centre[0]);
            strokeLines(centre, page_.lineWeightPx());
            return;
        }
        // A wide solid GDI pen has round ends and round joins already, so one call draws the whole
        // stroke.
        if (pathtype == 1 && filled) {
            if (n == 1) centre.push_back(centre[0]);
            strokeLines(centre, int(std::lround(widthPx)));
            return;
        }
        std::vector<POINT> points;
        std::vector<INT> counts;
        const double h = width / 2.0;
        for (size_t i = 0; i + 1 < n; ++i) {
            double x1 = xy[2 * i], y1 = xy[2 * i + 1], x2 = xy[2 * i + 2], y2 = xy[2 * i + 3];
            const double len = std::hypot(x2 - x1, y2 - y1);
            // Two equal points have no direction, and the division below would be by zero.
            if (len == 0) continue;
            const double ux = (x2 - x1) / len, uy = (y2 - y1) / len;
            if (pathtype == 2) {
                // Just the outer ends of the path grow by half the width. For width 10, a single
                // segment from x = 0 to 20 is drawn from -5 to 25.
                if (i == 0) x1 -= ux * h, y1 -= uy * h;
                if (i + 2 == n) x2 += ux * h, y2 += uy * h;
            }
            // Half the width at a right angle to the segment: direction (1, 0) and width 10 give
            // (0, 5), so the corners lie 5 units to each side.
            const double nx = -uy * h, ny = ux * h;
            points.push_back(page_.map(x1 + nx, y1 + ny));
            points.push_back(page_.map(x2 + nx, y2 + ny));
            points.push_back(page_.map(x2 - nx, y2 - ny));
            points.push_back(page_.map(x1 - nx, y1 - ny));
            counts.push_back(4);
        }
        if (filled) {
            // Pieces of one stroke overlap at the joins: each is filled on its own.
            size_t at = 0;
            for (INT k : counts) {
                // In one call the even-odd rule would leave the doubly covered areas at the joins
                // blank.
                fillPolygons(std::vector<POINT>(points.begin() + long(at), points.begin() + long(at + k)),
                             {k});
                at += size_t(k);
            }
        } else {
            boundaryOutlines(points, counts);
        }
        for (size_t i = 0; i < n; ++i) {
            const bool end = i == 0 || i + 1 == n;
            // The disks close the wedge-shaped gaps at the bends. At the path's ends they are
            // drawn for rounded ends only.
            if (!end || pathtype == 1) disk(xy[2 * i], xy[2 * i + 1], h, filled, page_.lineWeightPx());
        }
    }

    // The counterpart of fillPolygons for data type 0: the same points and counts, with each ring
    // closed and stroked in the line weight.
    void boundaryOutlines(const std::vector<POINT> &points, const std::vector<INT> &counts)
    {
        size_t at = 0;
        for (INT k : counts) {
            std::vector<POINT> ring(points.begin() + long(at), points.begin() + long(at + k));
            ring.push_back(ring.front());
            strokeLines(ring, page_.lineWeightPx());
            at += size_t(k);
        }
    }

    void sweepTool(const std::vector<int32_t> &xy, int32_t toolWidth, int32_t toolHeight, bool filled)
    {
        // A height of 0, which renderStream also fills in for tools without one, makes the tool as
        // high as it is wide.
        const double hx = toolWidth / 2.0, hy = (toolHeight ? toolHeight : toolWidth) / 2.0;
        const size_t n = xy.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            // A path of a single point pairs the point with itself, so the tool is stamped once.
            const size_t j = i + 1 < n ? i + 1 : i;
            // The last point of a longer path begins no segment.
            if (i + 1 == n && n > 1) break;
            // The hull of the rectangle at both ends of the segment.
            std::vector<Pt> corners;
            for (size_t k : {i, j})
                for (double sx : {-hx, hx})
                    for (double sy : {-hy, hy}) corners.push_back({xy[2 * k] + sx, xy[2 * k + 1] + sy});
            // Moving a rectangle along a straight line covers exactly the hull of its first and
            // last positions, so eight corners are enough for a slanted segment.
            std::vector<Pt> hull = convexHull(corners);
            std::vector<POINT> points;
            for (const Pt &p : hull) points.push_back(page_.map(p.x, p.y));
            if (filled) fillPolygons(points, {INT(points.size())});
            else boundaryOutlines(points, {INT(points.size())});
        }
    }

    // The monotone chain method: sort the points, build the lower chain from left to right, then
    // the upper one back. The list must not be empty, as p.size() - 1 would wrap round.
    static std::vector<Pt> convexHull(std::vector<Pt> p)
    {
        std::sort(p.begin(), p.end(),
                  [](const Pt &a, const Pt &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
        // Positive when o, a, b turn left, zero when they lie on one line.
        auto cross = [](const Pt &o, const Pt &a, const Pt &b) {
            return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
        };
        std::vector<Pt> h(2 * p.size());
        size_t k = 0;
        // A point that makes no left turn is dropped again. Since zero counts too, points along an
        // edge and duplicates vanish: the eight corners of a stamped tool come down to four.
        for (size_t i = 0; i < p.size(); ++i) {
            while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
            h[k++] = p[i];
        }
        // The bound t protects the finished lower chain, so that only points of the upper chain
        // are taken back.
        for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
            while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
            h[k++] = p[i - 1];
        }
        // The upper chain ends on the starting point, which is already first in the list.
        h.resize(k > 1 ? k - 1 : k);
        return h;
    }

    void circle(const std::vector<int32_t> &xy, double radiusDbu, int32_t width, bool filled)
    {
        if (xy.size() < 2) return;
        // An element without a width gets the line weight as its rim.
        const int penPx = width > 0 ? int(std::lround(page_.pixels(width))) : page_.lineWeightPx();
        disk(xy[0], xy[1], radiusDbu, filled, penPx);
    }

    void arc(const Element &e)
    {
        const std::vector<int32_t> &c = e.lists[1];
        if (c.size() < 2) return;
        const double r = e.radius / s_.dbuInUser, a0 = e.angles[0] * PI / 180, sweep = e.angles[2] * PI / 180;
        // One step for every 2 degrees: a sweep of 45 degrees gives 22.5, rounded up to 23. At
        // least 2 steps keep a tiny arc drawable, and 720 bounds the work for a huge sweep.
        const int steps = std::clamp(int(std::ceil(std::fabs(sweep) / (PI / 90))), 2, 720);
        std::vector<POINT> points;
        // Runs to steps inclusive so that both ends of the arc are met exactly. A negative sweep
        // simply goes the other way round.
        for (int i = 0; i <= steps; ++i) {
            const double a = a0 + sweep * i / steps;
            points.push_back(page_.map(c[0] + r * std::cos(a), c[1] + r * std::sin(a)));
        }
        const int widthPx = e.width > 0 ? int(std::lround(page_.pixels(e.width))) : 0;
        strokeLines(points, std::max(widthPx, page_.lineWeightPx()));
    }

    const Settings &s_;
    Page &page_;
    int colour_ = 1;
    bool negative_ = false;
};

// A library property's name and value (16-bit, 32-bit or real).
struct Property {
    std::string name;
    double value = 0;
};

// On success at is left on the last record used, so the caller's ++i goes on to the next one; the
// closing PROPERTY is consumed here, or it would be taken as the start of another. On false at
// stays as it was.
bool readProperty(const std::vector<BrmRecord> &r, size_t *at, Property *p)
{
    // PROPERTY, PROPATTR, STRING, the value, PROPERTY.
    size_t i = *at;
    if (i + 4 >= r.size() || r[i + 1].type != BRM_PROPATTR || r[i + 2].type != BRM_STRING) return false;
    p->name = brmText(r[i + 2]);
    const BrmRecord &v = r[i + 3];
    // The type of the value record picks the decoder; a type that is neither of the two integer
    // kinds is read as a real.
    p->value = v.type == BRM_UINTEGER ? brmInt16(v) : v.type == BRM_INT32VALUES ? brmInt32(v) : brmReal(v);
    *at = r[i + 4].type == BRM_PROPERTY ? i + 4 : i + 3;
    return true;
}

// Unknown names are ignored. When a name is repeated the last value wins, except for tool sizes,
// which are added to their lists in stream order.
void applySetting(Settings &s, const Property &p)
{
    // The order of both tables is that of Settings::window and Settings::margin, left, bottom,
    // right, top, as the loop below uses one index for them.
    static const char *const LIMITS[] = {"$LIM_LT", "$LIM_BT", "$LIM_RG", "$LIM_TP"};
    static const char *const MARGINS[] = {"LTBTMGNX", "LTBTMGNY", "RTURMGNX", "RTURMGNY"};
    const std::string &n = p.name;
    const int i = int(p.value);
    if (n == "ISROT") s.rotate = i;
    else if (n == "PAPERSIZE") s.paperCode = i;
    else if (n == "PAPERUNIT") s.paperUnit = i;
    else if (n == "PAPERWIDTH") s.paperWidth = p.value;
    else if (n == "PAPERHEIGHT") s.paperHeight = p.value;
    else if (n == "LINEWEIGHT") s.lineWeight = p.value;
    else if (n == "FLINEWEIGHT") s.fillLineWeight = p.value;
    else if (n == "FILLON") s.fillOn = i;
    else if (n == "MAXPEN") s.maxPen = std::clamp(i, 1, BRUMLET_PEN_MAX);
    else if (n == "PLTSCALE") s.fixedScale = true, s.scale = p.value;
    else if (n == "OFFX") s.originX = p.value;
    else if (n == "OFFY") s.originY = p.value;
    else if (n == "DPI") s.dpi = i;
    else if (n == "TOOLWIDTH") s.toolWidth.push_back(int32_t(p.value));
    else if (n == "TOOLHEIGHT") s.toolHeight.push_back(int32_t(p.value));
    for (int k = 0; k < 4; ++k) {
        if (n == LIMITS[k]) s.window[k] = int32_t(p.value);
        if (n == MARGINS[k]) s.margin[k] = p.value;
    }
}

// Reads the settings of the library (everything before the first structure and after the
// last), then draws the elements of its structures in order.
bool renderStream(const std::vector<uint8_t> &bytes, const char *pngPath)
{
    std::vector<BrmRecord> r;
    if (!brmSplitRecords(bytes, &r) || r.empty()) return false;
    Settings s;
    int depth = 0;
    // This first pass runs over the whole stream, since settings may also follow the last
    // structure and the page has to be laid out before the first element is drawn.
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i].type == BRM_BGNSTR) ++depth;
        else if (r[i].type == BRM_ENDSTR) --depth;
        else if (r[i].type == BRM_UNITS && r[i].size >= 16) {
            s.dbuInUser = brmReal(r[i], 0);
            s.dbuInMetres = brmReal(r[i], 1);
        } else if (r[i].type == BRM_PROPERTY && depth == 0) {
            Property p;
            if (readProperty(r, &i, &p)) applySetting(s, p);
        }
    }
    // Gives every tool width a height, so that path can index both lists after checking just one.
    if (s.toolHeight.size() < s.toolWidth.size()) s.toolHeight.resize(s.toolWidth.size(), 0);
    Page page;
    // Circles and arcs divide by dbuInUser, so units that are zero or negative end the plot here.
    if (!(s.dbuInUser > 0 && s.dbuInMetres > 0) || !page.setUp(s)) return false;
    Plotter plotter(s, page);
    Element e;
    bool inElement = false;
    depth = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const BrmRecord &x = r[i];
        if (x.type == BRM_BGNSTR) ++depth;
        if (x.type == BRM_ENDSTR) --depth;
        // Settings outside the structures were handled by the first pass.
        if (depth <= 0) continue;
        if (!inElement) {
            if (x.type == BRM_PROPERTY) {
                Property p;
                // Colour and negative changes take effect between elements, at their place in the
                // stream.
                if (readProperty(r, &i, &p)) {
                    if (p.name == "SETCOLOR") plotter.setColour(int(p.value));
                    else if (p.name == "NEGDISP") plotter.negative(int(p.value));
                }
            } else if (x.type == BRM_BOUNDARY || x.type == BRM_PATH || x.type == BRM_CIRCLE ||
                       x.type == BRM_ARC) {
                // Starts from a blank element, so that a width or angle of the one before cannot
                // carry over.
                e = Element{};
                e.kind = x.type;
                inElement = true;
            }
            continue;
        }
        switch (x.type) {
        case BRM_DATATYPE:
            e.datatype = brmInt16(x);
            break;
        case BRM_PATHTYPE:
            e.pathtype = brmInt16(x);
            break;
        case BRM_WIDTH:
            e.width = brmInt32(x);
            break;
        case BRM_MAG:
            e.radius = brmReal(x);
            break;
        case BRM_ANGLE:
            // Further angles are dropped, as the array holds three.
            if (e.angleCount < 3) e.angles[e.angleCount++] = brmReal(x);
            break;
        case BRM_XY:
        case BRM_XYDELTA8:
        case BRM_XYDELTA16:
            e.lists.push_back(brmPoints(x));
            break;
        case BRM_ENDEL:
            // Drawing waits for the end record because the element's attributes and points arrive
            // in separate records. Later elements paint over earlier ones.
            plotter.draw(e);
            inElement = false;
            break;
        default:
            break;
        }
    }
    return gdiSaveSurfacePng(page.surface(), pngPath);
}

// Strips spaces and tabs only. A text of nothing else gives an empty one, which the npos test has
// to catch before substr.
std::string trim(const std::string &t)
{
    size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
    return a == std::string::npos ? "" : t.substr(a, b - a + 1);
}

// The file of a command "-asmcat %s >> <file>"; empty for any other command.
std::string asmcatTarget(const std::string &command)
{
    // Each step cuts off one expected part and trims what is left. From -asmcat %s >> "all
    // plots.png" the parts -asmcat, %s and >> go in turn, then the quotes, leaving all plots.png.
    std::string c = trim(command);
    const char *prefix = "-asmcat";
    if (c.compare(0, std::strlen(prefix), prefix) != 0) return "";
    c = trim(c.substr(std::strlen(prefix)));
    if (c.compare(0, 2, "%s") != 0) return "";
    c = trim(c.substr(2));
    if (c.compare(0, 2, ">>") != 0) return "";
    c = trim(c.substr(2));
    // The length test keeps a lone quote from being counted as both the opening and the closing
    // one.
    if (c.size() >= 2 && c.front() == '"' && c.back() == '"') c = c.substr(1, c.size() - 2);
    return c;
}

bool appendFileTo(const char *from, const char *to)
{
    std::vector<unsigned char> bytes;
    // The source is read completely first, so a failed read leaves the target untouched.
    return brmReadFile(from, &bytes) && brmAppendFile(to, bytes);
}

// A file of its own beside the target for a picture that is appended (created exclusively).
std::string reserveBeside(const std::string &target)
{
    const size_t cut = target.find_last_of('/');
    const std::string dir = cut == std::string::npos ? "." : target.substr(0, cut);
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "/brm%05d.png", n);
        // CREATE_NEW checks for the name and creates the file in one step, so two plots running at
        // once cannot take the same name.
        HANDLE h = CreateFileA((dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY, HANDLE());
        if (h != INVALID_HANDLE_VALUE) {
            // The empty file stays behind and holds the name until the picture is written over it.
            // The caller has to delete it.
            CloseHandle(h);
            return dir + name;
        }
        // Only a name already in use is worth another number; any other error would come back for
        // each of them.
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return "";
}

}  // namespace

extern "C" void brumlet_ordinal_3(int32_t, const char *cfgPath, const char *streamPath, const char *output)
{
    // Comes first because the brmGet calls further down read from the file named here.
    brmUseCfg(cfgPath);
    if (!streamPath || !output) return;
    std::vector<unsigned char> stream;
    if (!brmReadFile(streamPath, &stream)) return;
    const std::string out = output;
    if (out.compare(0, 2, ">>") == 0) {
        const std::string target = trim(out.substr(2));
        const std::string picture = reserveBeside(target);
        if (target.empty() || picture.empty()) return;
        // The picture is completed in its own file, so a failed rendering adds nothing to the
        // target.
        if (renderStream(stream, picture.c_str())) appendFileTo(picture.c_str(), target.c_str());
        // Runs whether or not the rendering worked, since reserveBeside had already created the
        // file.
        DeleteFileA(picture.c_str());
        return;
    }
    if (!renderStream(stream, output)) return;
    // Reached only for a plot written under its own name; the appending form has returned above.
    if (brmGet(BRUMLET_SECTION, "FileOutput", "No") != "Yes") return;
    const std::string target = asmcatTarget(brmGet(BRUMLET_SECTION, "COMMAND_STRING", ""));
    // An empty target means the setting is missing or holds another command, and the plot just
    // stays where it was written.
    if (!target.empty()) appendFileTo(output, target.c_str());
}
