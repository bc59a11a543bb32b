// Clip-window tests of the translation engine: whether a flash, a buffered run of straight
// segments and arcs, or one arc touches a window of the clip-window file. Each element is
// tested by its own extent (segments one by one, arcs by the quadrants they sweep), so an
// element that only passes by a window is not taken.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/gerber_reader.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_layers.h"
#include "engine/uni_options.h"
#include "engine/uni_translate.h"

namespace {

// Rows: index of the start code; columns: index of the end code.
constexpr uint16_t UNI_ARC_CODES[9][9] = {
    {4096, 528, 16, 1042, 18, 2070, 30, 22, 286}, {300, 8192, 45, 1056, 32, 2084, 44, 36, 557},
    {270, 512, 15, 1026, 2, 2054, 14, 6, 15},     {328, 585, 73, 16384, 75, 2112, 72, 64, 1099},
    {268, 525, 13, 1024, 15, 2052, 12, 4, 15},    {384, 641, 129, 1155, 131, 0x8000, 128, 135, 2183},
    {256, 513, 1, 1027, 3, 2055, 15, 7, 15},      {264, 521, 9, 1035, 11, 2048, 8, 15, 15},
    {15, 15, 15, 15, 15, 15, 15, 15, 15},
};

// Rounds 2.5 to 3 and -2.5 to -3. Values beyond the 64-bit range, and NaN through the negated
// comparison, become a quarter of the range limit, which leaves room to add coordinates without
// overflow.
int64_t uniRoundHalfAway64(double v)
{
    double r = v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
    if (!(r > -9.2e18)) return INT64_MIN / 4;
    if (r >= 9.2e18) return INT64_MAX / 4;
    return (int64_t)r;
}

// The answer is a bit mask counted counter-clockwise: 1 upper right, 2 upper left, 4 lower left, 8
// lower right. A point on an axis gets the bits of both neighbours, so straight up is 1 + 2 = 3
// and straight right 1 + 8 = 9; the centre itself gets 15.
int uniQuadrantOf(const int32_t *c, const int32_t *q)
{
    const int64_t dx = (int64_t)q[0] - c[0], dy = (int64_t)q[1] - c[1];
    if (dx == 0 && dy == 0) return 15;
    if (dx == 0) return dy > 0 ? 3 : 12;
    if (dy == 0) return dx > 0 ? 9 : 6;
    if (dy > 0) return dx > 0 ? 1 : 2;
    return dx < 0 ? 4 : 8;
}

// Packs the sparse quadrant masks into row and column numbers of UNI_ARC_CODES. Mask 15 falls to
// index 8, which also stands for an arc that goes all the way round.
int uniCodeIndex(int code)
{
    switch (code) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 6:
        return 4;
    case 8:
        return 5;
    case 9:
        return 6;
    case 12:
        return 7;
    default:
        return 8;
    }
}

// The window with its corners in order: a window given right to left still holds its area.
ClipWindow uniOrdered(const ClipWindow &w)
{
    return {w.value, std::min(w.x1, w.x2), std::min(w.y1, w.y2), std::max(w.x1, w.x2), std::max(w.y1, w.y2)};
}

// The segment from a to b grown by the extent on each side.
UniBox uniSegmentBox(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t w, int64_t h)
{
    return {std::min(ax, bx) - w, std::min(ay, by) - h, std::max(ax, bx) + w, std::max(ay, by) + h};
}

// The loop needs two points to form a segment, so a single point or an empty list gives 0. A null
// aperture adds no extent and the bare line is tested.
int uniTraceInWindow64(const int64_t *points, int n, const UniApertureEntry *aperture,
                       const ClipWindow &window)
{
    int64_t w = 0, h = 0;
    uniApertureExtent(aperture, &w, &h, nullptr);
    for (int i = 0; i + 1 < n; i++) {
        UniBox box =
            uniSegmentBox(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3], w, h);
        if (uniBoxOverlapsWindow(box, window)) return 1;
    }
    return 0;
}

}  // namespace

// The results are what callers add on each side of a point or line. A null aperture and the types
// without a case here leave both at 0. Only a custom aperture found among the clip apertures sets
// boxIndex, which otherwise stays -1.
void uniApertureExtent(const UniApertureEntry *aperture, int64_t *width, int64_t *height, int *boxIndex)
{
    *width = *height = 0;
    if (boxIndex) *boxIndex = -1;
    if (!aperture) return;
    double w = aperture->xSize, h = aperture->ySize;
    if (aperture->type == UNI_SHAPE_THMSQ) w += 0.0075 * gGbrCoordDivisor;
    else if (aperture->type == UNI_SHAPE_TARGET) w = 2.0 * aperture->xSize;
    else if (h > w) w = h;
    switch (aperture->type) {
    case UNI_SHAPE_ROUND:
    case UNI_SHAPE_DONUT:
    case UNI_SHAPE_SQUARE:
    case UNI_SHAPE_THERMAL:
    case UNI_SHAPE_TARGET:
    case UNI_SHAPE_OCTAGON:
    case UNI_SHAPE_THMSQ:
        *width = *height = uniRoundHalfAway64(w);
        break;
    case UNI_SHAPE_RECT:
    case UNI_SHAPE_OBLONG:
        *width = uniRoundHalfAway64(w);
        *height = uniRoundHalfAway64(h);
        break;
    case UNI_SHAPE_CUSTOM:
        // The first entry with the aperture's key wins. The count is checked together with the
        // array size, so a larger count cannot lead past the end.
        for (int k = 0; k < gUniClipApertureCount && k < UNI_MAX_CLIP_WINDOWS; k++) {
            const ClipWindow &b = gUniClipApertures[k];
            if (b.value != aperture->key) continue;
            *width = (int64_t)b.x2 - b.x1;
            *height = (int64_t)b.y2 - b.y1;
            if (boxIndex) *boxIndex = k;
            break;
        }
        break;
    default:
        break;
    }
}

// Describes the counter-clockwise sweep from s to e as a table code. Equal end points mean a full
// circle. Different points on the same half axis cannot be ordered by quadrant and are taken as a
// full circle too.
void uniArcQuadrantCode(const int32_t *c, const int32_t *s, const int32_t *e, int *code)
{
    if (s[0] == e[0] && s[1] == e[1]) {
        *code = UNI_ARC_CODES[8][8];
        return;
    }
    int qs = uniQuadrantOf(c, s), qe = uniQuadrantOf(c, e);
    if (qs == qe) {
        // Around centre (0,0), a start at (60,80) and an end at (80,60) give dx = -20 and dy = 20
        // in quadrant 1: the end lies behind the start, so the arc goes round.
        const int64_t dx = (int64_t)s[0] - e[0], dy = (int64_t)s[1] - e[1];
        // Counter-clockwise from s, an end behind it in the same quadrant means the arc
        // goes round.
        bool round = (qs == 1 && dx <= 0 && dy >= 0) || (qs == 2 && dx <= 0 && dy <= 0) ||
                     (qs == 4 && dx >= 0 && dy <= 0) || (qs == 8 && dx >= 0 && dy >= 0);
        if (round) qe = 15;
        else if (qs != 1 && qs != 2 && qs != 4 && qs != 8) qs = qe = 15;
    }
    *code = UNI_ARC_CODES[uniCodeIndex(qs)][uniCodeIndex(qe)];
}

// A side of the box lies at centre plus or minus radius where the code says the arc reaches that
// extreme, otherwise at the outer end point. Around (0,0) with r = 100, an arc from (80,60) to
// (-60,80) has code 528; only the y2 test holds, so the box is -60, 60 to 80, 100.
void uniArcBox(const int32_t *c, const int32_t *s, const int32_t *e, int32_t r, UniBox *box)
{
    int code = 0;
    uniArcQuadrantCode(c, s, e, &code);
    const int64_t cx = c[0], cy = c[1], rr = r;
    box->x1 = (code & 6) || (code & 0x660) == 0x420 ? cx - rr : std::min<int64_t>(s[0], e[0]);
    box->y1 = (code & 0xC) || (code & 0xCC0) == 0x840 ? cy - rr : std::min<int64_t>(s[1], e[1]);
    box->x2 = (code & 9) || (code & 0x990) == 0x180 ? cx + rr : std::max<int64_t>(s[0], e[0]);
    box->y2 = (code & 3) || (code & 0x330) == 0x210 ? cy + rr : std::max<int64_t>(s[1], e[1]);
}

// The comparisons are strict: a box that begins at 100 does not overlap a window that ends at 100.
// A box without width still counts when it lies inside.
int uniBoxOverlapsWindow(const UniBox &box, const ClipWindow &window)
{
    const ClipWindow w = uniOrdered(window);
    return box.x1 < w.x2 && box.y1 < w.y2 && w.x1 < box.x2 && w.y1 < box.y2 ? 1 : 0;
}

int uniTraceInWindow(const int32_t *points, int n, const UniApertureEntry *aperture, const ClipWindow &window)
{
    std::vector<int64_t> wide(points, points + 2 * std::max(n, 0));
    return uniTraceInWindow64(wide.data(), n, aperture, window);
}

int uniArcInWindow(const int32_t *points, const UniApertureEntry *aperture, int direction, int32_t radius,
                   const ClipWindow &window)
{
    UniBox box;
    const int32_t *start = points, *end = points + 2, *centre = points + 4;
    // uniArcBox sweeps counter-clockwise, so for the other direction the end points change places.
    if (direction == 1) uniArcBox(centre, start, end, radius, &box);
    else uniArcBox(centre, end, start, radius, &box);
    int64_t w = 0, h = 0;
    uniApertureExtent(aperture, &w, &h, nullptr);
    box.x1 -= w;
    box.y1 -= h;
    box.x2 += w;
    box.y2 += h;
    return uniBoxOverlapsWindow(box, window);
}

// Walks the run's point buffer, where arc records stand between plain x, y pairs. Plain pairs are
// divided by gbrToDb and cut towards zero before the test, while arc records are used as stored. A
// zero factor counts as 1 to avoid the division by zero.
int uniPolygonInWindow(const UniApertureEntry *aperture, const ClipWindow &window)
{
    const UniPointBuffer &p = gUniRun.points;
    const double factor = gUniFormat.gbrToDb != 0.0 ? gUniFormat.gbrToDb : 1.0;
    bool havePrevious = false;
    int64_t segment[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < p.size();) {
        if (p[i] == UNI_ARC_MARKER && i + UNI_ARC_RECORD <= p.size()) {
            if (uniArcInWindow(p.data() + i + 4, aperture, p[i + 1], p[i + 3], window)) return 1;
            // The straight part after the arc starts at its end point.
            segment[0] = p[i + 6];
            segment[1] = p[i + 7];
            havePrevious = true;
            i += UNI_ARC_RECORD;
            continue;
        }
        if (i + 1 >= p.size()) break;
        const int64_t x = (int64_t)std::trunc(p[i] / factor), y = (int64_t)std::trunc(p[i + 1] / factor);
        if (havePrevious) {
            segment[2] = x;
            segment[3] = y;
            if (uniTraceInWindow64(segment, 2, aperture, window)) return 1;
        }
        segment[0] = x;
        segment[1] = y;
        havePrevious = true;
        i += 2;
    }
    return 0;
}

int uniFlashInWindow(const UniApertureEntry *aperture, const int32_t *point, const ClipWindow &window)
{
    int64_t w = 0, h = 0;
    int index = -1;
    uniApertureExtent(aperture, &w, &h, &index);
    UniBox box;
    // A custom aperture's box is placed as it stands relative to the flash point, so an off-centre
    // box keeps its offset. Without a matching entry the extent is 0 and the flash is tested as a
    // bare point.
    if (aperture && aperture->type == UNI_SHAPE_CUSTOM && index >= 0) {
        const ClipWindow &b = gUniClipApertures[index];
        box = {(int64_t)point[0] + std::min(b.x1, b.x2), (int64_t)point[1] + std::min(b.y1, b.y2),
               (int64_t)point[0] + std::max(b.x1, b.x2), (int64_t)point[1] + std::max(b.y1, b.y2)};
    } else {
        box = {(int64_t)point[0] - w, (int64_t)point[1] - h, (int64_t)point[0] + w, (int64_t)point[1] + h};
    }
    return uniBoxOverlapsWindow(box, window);
}

// Without clip windows everything is taken, hence 1. Otherwise the loop runs on after a hit, so
// where windows overlap the last one listed gives the value; 0 means no hit. A null point selects
// the buffered polygon instead of a flash.
int uniFindClipWindow(const UniApertureEntry *aperture, const int32_t *point)
{
    if (gUniClipCount <= 0) return 1;
    int value = 0;
    for (int k = 0; k < gUniClipCount && k < UNI_MAX_CLIP_WINDOWS; k++) {
        const ClipWindow &w = gUniClipWindows[k];
        int in = point ? uniFlashInWindow(aperture, point, w) : uniPolygonInWindow(aperture, w);
        if (in) value = w.value;
    }
    return value;
}
