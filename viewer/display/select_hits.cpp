// Rectangle hit tests of the select engine: whether an element or a flash's aperture box
// overlaps a rectangle (strictly; touching is no hit), with element points optionally
// shifted for the step-and-repeat copies of an array. Also the highlight switches.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "viewer/data/aperture_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/select_engine.h"

int gHiliteDrawing = 0;
int gHiliteErasing = 0;
int gHiliteShown = 0;

namespace {

// Number of points the scratch buffer holds. A record's point count is a 16-bit field, at most
// 65535, so a full record fits.
constexpr int SEL_OFFSET_POINTS = 250000;

// State shared by selBeginOffset, selElementPoints and selEndOffset. There is one instance for the
// whole process, so offset modes do not nest: a second begin replaces the first offset.
struct SelOffsetMode {
    bool on = false;
    POINT offset{0, 0};
    std::vector<POINT> scratch;
};
SelOffsetMode gSelOffset;

// Needs ordered corners, x1 <= x2 and y1 <= y2. A box of zero width still hits when it lies
// strictly inside: x1 = x2 = 5 against 0..10 passes both tests. The 64-bit corners let callers
// grow a box beyond the 32-bit range.
bool selBoxHits(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const int32_t *rect)
{
    return x1 < rect[2] && y1 < rect[3] && rect[0] < x2 && rect[1] < y2;
}

int selRecordPointCount(int kind, const int32_t *record)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_NODE:
    case LDB_BOX:
    case LDB_FLASHES:
    case LDB_HI_BOUNDARY:
        return static_cast<int>(static_cast<uint32_t>(record[1]) >> 16);
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        return 3;
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        return 1;
    default:
        return 0;
    }
}

// Half extents of a flash's aperture box for the hit test.
void selHalfExtents(int type, const int32_t *sizes, int64_t *hx, int64_t *hy)
{
    // Reads just the first two sizes, because selGrowExtents passes an array of two. Halves are
    // truncated, so X = 5 gives 2.
    int64_t X = sizes[0], Y = sizes[1];
    switch (type) {
    case APT_ROUND:
    case APT_SQUARE:
    case APT_THERMAL:
    case APT_OCTAGON:
        *hx = *hy = X / 2;
        break;
    case APT_RECT:
    case APT_OBLONG:
    case APT_CUSTOM:
        *hx = X / 2;
        *hy = Y / 2;
        break;
    case APT_DONUT:
        *hx = *hy = std::max(X / 2, Y / 2);
        break;
    case APT_TARGET:
        *hx = X;
        *hy = Y;
        break;
    // With t = 3 and X = 5 the extent is 1 + 2 * 2 = 5.
    case APT_THMSQ: {
        int64_t t = drawGetPickTolerance();
        *hx = t / 2 + 2 * (X / 2);
        *hy = t / 2 + 2 * (Y / 2);
        break;
    }
    default:
        *hx = *hy = 0;
        break;
    }
}

// Changes the mark half of flash i of a flash list by the flag word.
void selMarkFlash(int32_t *record, int i, int flags, const SelRequest *request)
{
    // Two flashes share a word from word 7 on, the even one in the high half: flash 3 is the low
    // half of word 8. Setting comes before clearing, so a bit in both setBits and clearBits ends
    // up clear.
    auto &word = reinterpret_cast<uint32_t &>(record[7 + i / 2]);
    bool high = (i % 2) == 0;
    uint32_t halfMask = high ? 0xFFFF0000u : 0x0000FFFFu;
    uint32_t set = request->setBits >> 16;
    if (flags & SEL_REPLACE_MARKS) word &= ~halfMask;
    if (flags & (SEL_REPLACE_MARKS | SEL_OR_MARKS)) word |= high ? set << 16 : set;
    if (flags & SEL_CLEAR_MARKS)
        word &= high ? ~(request->clearBits & 0xFFFF0000u) : ~(request->clearBits >> 16);
}

}  // namespace

void selGrowExtents(int type, int32_t X, int32_t Y, int64_t *hx, int64_t *hy)
{
    // A donut grows by X alone here, while the hit test takes the larger half: X = 10, Y = 40
    // gives 5 here and 20 there.
    if (type == APT_DONUT) {
        *hx = *hy = X / 2;
        return;
    }
    const int32_t sizes[2] = {X, Y};
    selHalfExtents(type, sizes, hx, hy);
}

void selBeginOffset(POINT offset)
{
    // Sized once up front, since selElementPoints writes by index without resizing.
    gSelOffset.scratch.assign(SEL_OFFSET_POINTS, POINT{0, 0});
    gSelOffset.offset = offset;
    gSelOffset.on = true;
}

void selEndOffset()
{
    gSelOffset.on = false;
    gSelOffset.offset = {0, 0};
    // Swapping with an empty vector gives the memory back, which clear() would not do. Pointers
    // from selElementPoints into the buffer end here.
    std::vector<POINT>().swap(gSelOffset.scratch);
}

const POINT *selElementPoints(int kind, const int32_t *record, int *count)
{
    int n = selRecordPointCount(kind, record);
    *count = n;
    // The low half of word 0 is the offset of the points, in 32-bit words. Outside offset mode the
    // caller gets the record's own points, otherwise the shared buffer, which the next call
    // overwrites.
    const POINT *own = reinterpret_cast<const POINT *>(record + (record[0] & 0xFFFF));
    if (!gSelOffset.on || n == 0) return own;
    n = std::min(n, SEL_OFFSET_POINTS);
    *count = n;
    for (int i = 0; i < n; ++i)
        gSelOffset.scratch[i] = {own[i].x + gSelOffset.offset.x, own[i].y + gSelOffset.offset.y};
    return gSelOffset.scratch.data();
}

int selPointsHitRect(int type, int count, const int32_t *sizes, const POINT *points, const int32_t *rect)
{
    int64_t hx, hy;
    selHalfExtents(type, sizes, &hx, &hy);
    // A custom aperture's box need not be centred on the flash point, so its centre is added. That
    // type therefore needs all four sizes.
    int64_t ox = type == APT_CUSTOM ? sizes[2] : 0, oy = type == APT_CUSTOM ? sizes[3] : 0;
    for (int i = 0; i < count; ++i) {
        int64_t x = ox + points[i].x, y = oy + points[i].y;
        if (selBoxHits(x - hx, y - hy, x + hx, y + hy, rect)) return 1;
    }
    return 0;
}

int selElementHitsRect(int kind, int32_t *record, const int32_t *rect, int flags, SelRequest *request)
{
    if (!record || !rect) return 0;
    int n;
    const POINT *p = selElementPoints(kind, record, &n);
    int64_t w = 0;
    if (kind == LDB_PATH) w = record[3];
    else if (kind != LDB_BOUNDARY && kind != LDB_BOX && kind != LDB_HI_BOUNDARY) w = record[4];
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_BOX:
    case LDB_HI_BOUNDARY:
        // Each segment is tested by its bounding box grown by w on every side, so a diagonal can
        // hit a rectangle it does not cross. Fewer than two points give no hit.
        for (int i = 0; i + 1 < n; ++i) {
            int64_t x1 = std::min(p[i].x, p[i + 1].x) - w, x2 = std::max(p[i].x, p[i + 1].x) + w;
            int64_t y1 = std::min(p[i].y, p[i + 1].y) - w, y2 = std::max(p[i].y, p[i + 1].y) + w;
            if (selBoxHits(x1, y1, x2, y2, rect)) return 1;
        }
        return 0;
    case LDB_TEXT: {
        const int32_t *box = record + (record[0] & 0xFFFF) + 2;
        return selBoxHits(box[0], box[1], box[2], box[3], rect) ? 1 : 0;
    }
    case LDB_APTPATH:
    case LDB_HI_APTPATH: {
        // The square about the first point stands for the whole arc; its two other points are not
        // looked at.
        int64_t grow = static_cast<int64_t>(record[3]) + w;
        return selBoxHits(p[0].x - grow, p[0].y - grow, p[0].x + grow, p[0].y + grow, rect) ? 1 : 0;
    }
    case LDB_ARC: {
        POINT c = p[0], s = p[1], e = p[2];
        // Exchanging the ends lets ldbArcBox take arcs of both directions the same way. The swap
        // works on copies, so the record keeps its order.
        if (static_cast<uint32_t>(record[0]) & ELEM_CLOCKWISE_MASK) std::swap(s, e);
        int32_t a[2] = {s.x, s.y}, b[2] = {e.x, e.y}, cc[2] = {c.x, c.y};
        LdbBox box = ldbArcBox(a, b, cc, record[3], (static_cast<uint32_t>(record[1]) >> 16) & 0xFFFF);
        return selBoxHits(box.x1 - w, box.y1 - w, box.x2 + w, box.y2 + w, rect) ? 1 : 0;
    }
    case LDB_FLASHES: {
        int type = (static_cast<uint32_t>(record[2]) >> 16) & 0xFFFF;
        int hit = 0;
        for (int i = 0; i < n; ++i) {
            // Words 3 to 6 hold the sizes and centre, just ahead of the marks at word 7.
            if (!selPointsHitRect(type, 1, record + 3, p + i, rect)) continue;
            hit = 1;
            // Without a request one hit settles the answer; with one, the loop goes on so that
            // every hit flash gets its marks.
            if (!request) break;
            selMarkFlash(record, i, flags, request);
        }
        return hit;
    }
    // Kinds without a test of their own, such as group starts, count as overlapping.
    default:
        return 1;
    }
}
