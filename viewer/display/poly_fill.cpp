// Scan-line polygon filler: owns the filler work area (the edge table and crossing list,
// allocated once), the pattern state and the span callbacks. Even-odd fill of contours in
// window coordinates, clipped to gView.devRect, integers only.
#include "viewer/display/poly_fill.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"

namespace {

// Seven int32 arrays and two byte arrays, FILL_MAX_POINTS entries long: 7 x 250000 x 4 + 2 x
// 250000 = 7,500,000 bytes. fillAlloc carves the block up in the same proportions, so a new array
// needs a change in both places.
constexpr size_t FILL_WORK_BYTES = 7u * FILL_MAX_POINTS * sizeof(int32_t) + 2u * FILL_MAX_POINTS;
// Stands in pointFlags[k] when no edge runs from point k to point k + 1, as at the end of a
// contour.
constexpr BYTE FILL_NO_EDGE = 255;
constexpr BYTE FILL_STEEP_LEFT = 0;
constexpr BYTE FILL_STEEP_RIGHT = 2;
constexpr BYTE FILL_SHALLOW_LEFT = 16;
constexpr BYTE FILL_SHALLOW_RIGHT = 18;
constexpr BYTE FILL_HORIZONTAL = 32;
// Two bits that no live type has together: the live types are 0, 2, 16, 18 and 32. fillIsFinished
// therefore tests for both bits, since 16 alone is a shallow edge and 32 alone a horizontal one.
constexpr BYTE FILL_FINISHED = 0x30;

// Parallel arrays over one locked block. In the first six and in type, index k is the same edge,
// in order of start line; crossings holds the x values of the line being drawn, and pointFlags
// runs over the input points instead.
struct FillWorkArea {
    int32_t *decision;
    int32_t *secondInc;
    int32_t *firstInc;
    int32_t *x;
    int32_t *end;
    int32_t *startLine;
    int32_t *crossings;
    BYTE *type;
    BYTE *pointFlags;
};

// One user pattern, kept in a movable block.
struct UserPattern {
    int number;
    // A private copy of the caller's bytes, so the caller's array may go once fillDefinePattern
    // has returned.
    BYTE bytes[FILL_PATTERN_BYTES];
    // The list runs from the highest number to the lowest, an order fillDefinePattern keeps when
    // it inserts.
    HGLOBAL next;
};

// Stays locked from fillAlloc to fillFree, because the pointers in gWork lead straight into it.
HGLOBAL gWorkBlock;
FillWorkArea gWork;
HGLOBAL gUserPatterns;
BYTE gPatternZero[FILL_PATTERN_BYTES];
BYTE gPatternSolid[FILL_PATTERN_BYTES];
// The selected user pattern is copied here, so drawing its spans needs no lock on the pattern's
// own block.
BYTE gPatternSelected[FILL_PATTERN_BYTES];
const BYTE *gPatternBytes = gPatternSolid;
// The span callbacks take no DC, so fillScanConvert and fillRect put theirs here before the first
// span.
HDC gFillDc;
POINT *gFillPoints;
int gFillCount;

bool fillIsFinished(BYTE t) { return (t & FILL_FINISHED) == FILL_FINISHED; }

// Empties the list from its head. The link has to be read while the block is locked and before it
// is freed, as it lives inside that block.
void fillFreePatterns()
{
    while (gUserPatterns) {
        HGLOBAL next;
        if (GlobalLockGuard lock(gUserPatterns); auto *p = lock.get<UserPattern>()) next = p->next;
        GlobalFree(gUserPatterns);
        gUserPatterns = next;
    }
}

// The edge of points a-b clipped to devRect's top and bottom; false when nothing is left.
struct FillEdge {
    // The meaning of end depends on the type: the last line (a y) for steep edges, the last x for
    // shallow and horizontal ones.
    int32_t decision, secondInc, firstInc, x, end, startLine;
    BYTE type;
};

// Sets up the Bresenham state of one edge, always walked downwards from its upper end. A steep
// edge (ax <= ay) moves one line per step and a shallow one steps along x, so decision and the two
// increments are built from swapped extents.
bool fillMakeEdge(POINT a, POINT b, FillEdge *e)
{
    POINT p = a, q = b;
    // Between devRect's top and bottom (both included) the y clip keeps the edge as it is.
    const int32_t T = gView.devRect.top, B = gView.devRect.bottom;
    const bool within = a.y >= T && a.y <= B && b.y >= T && b.y <= B;
    if (!within && !viewClipSegmentY(a, b, &p, &q)) return false;
    int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
    int64_t ax = dx < 0 ? -dx : dx;
    // The cap keeps the doubled extent within int32: 2 x 715827882 = 1431655764.
    if (ax > FILL_MAX_EDGE_EXTENT) ax = FILL_MAX_EDGE_EXTENT;
    int64_t ay = dy < 0 ? -dy : dy;
    POINT upper = p.y <= q.y ? p : q, lower = p.y <= q.y ? q : p;
    if (p.y == q.y) {  // both ends on one line: upper/lower by order only
        upper = p;
        lower = q;
    }
    e->startLine = (p.y < q.y ? p.y : q.y) + (ax <= ay ? 1 : 0);
    e->decision = e->secondInc = e->firstInc = 0;
    if (p.y == q.y) {
        e->type = FILL_HORIZONTAL;
        e->x = p.x < q.x ? p.x : q.x;
        e->end = p.x < q.x ? q.x : p.x;
    } else if (ay < ax) {
        e->x = upper.x;
        e->end = lower.x;
        e->type = lower.x < upper.x ? FILL_SHALLOW_LEFT : FILL_SHALLOW_RIGHT;
        e->firstInc = static_cast<int32_t>(2 * ay);
        e->decision = static_cast<int32_t>(2 * ay - ax);
        e->secondInc = static_cast<int32_t>(2 * ay - 2 * ax);
    } else {
        e->x = upper.x;
        e->end = lower.y;
        e->type = lower.x < upper.x ? FILL_STEEP_LEFT : FILL_STEEP_RIGHT;
        e->firstInc = static_cast<int32_t>(2 * ax);
        e->decision = static_cast<int32_t>(2 * ax - ay);
        e->secondInc = static_cast<int32_t>(2 * ax - 2 * ay);
        if (e->decision < 0) {
            e->decision += e->firstInc;
        } else {
            e->x += e->type == FILL_STEEP_LEFT ? -1 : 1;
            e->decision += e->secondInc;
        }
    }
    return true;
}

// Adds one crossing to the sorted list of the current line. Crossings outside devRect are reduced
// to what parity needs, so edges far off the view do not fill the list.
void fillInsertCrossing(int32_t x, int *n)
{
    int32_t *list = gWork.crossings;
    const int32_t L = gView.devRect.left, R = gView.devRect.right;
    int c = *n;
    if (c >= FILL_MAX_POINTS) return;  // more crossings than one line can hold: drop
    if (x > R) {
        // Nothing is drawn beyond the right side, so a single crossing there is enough to close a
        // span that is still open.
        if (c == 0 || list[c - 1] < R) list[(*n)++] = x;
        return;
    }
    if (x >= L) {
        // In order from the end: the lists of a row are a few crossings long, and most come
        // in rising order.
        int i = c;
        while (i > 0 && list[i - 1] >= x) {
            list[i] = list[i - 1];
            --i;
        }
        list[i] = x;
        ++*n;
        return;
    }
    // Left of the view only parity counts. With L = 0, crossings -5, -3, 10, 20 leave 10, 20,
    // while -5, 10 keeps -5, which fillEmitSpans later moves to 0.
    if (c == 0 || list[0] >= L) {
        std::memmove(list + 1, list, sizeof(int32_t) * c);
        list[0] = x;
        ++*n;
    } else {
        // Two crossings beyond the left cancel.
        std::memmove(list, list + 1, sizeof(int32_t) * (c - 1));
        --*n;
    }
}

}  // namespace

int gFillPattern = 1;
FillSpanFn gSpanCallback = fillSolidSpan;
int gFillCloseContours = 1;

bool fillIsAllocated() { return static_cast<bool>(gWorkBlock); }

// Starts the filler afresh: user patterns are dropped, an earlier block is released and pattern 1
// is selected. Returns 0, or 1 when the block cannot be had or locked, and then fillScanConvert
// refuses to draw.
int fillAlloc()
{
    fillFreePatterns();
    std::memset(gPatternZero, 0, sizeof gPatternZero);
    std::memset(gPatternSolid, 17, sizeof gPatternSolid);
    if (gWorkBlock) fillFree();
    gWorkBlock = GlobalAlloc(GMEM_MOVEABLE, FILL_WORK_BYTES);
    if (!gWorkBlock) return 1;
    auto *base = static_cast<BYTE *>(GlobalLock(gWorkBlock));
    if (!base) {
        GlobalFree(gWorkBlock);
        gWorkBlock = nullptr;
        return 1;
    }
    // The int32 arrays come first, which keeps them aligned; the byte arrays follow at offsets
    // 7,000,000 and 7,250,000.
    auto *ints = reinterpret_cast<int32_t *>(base);
    gWork.decision = ints;
    gWork.secondInc = ints + FILL_MAX_POINTS;
    gWork.firstInc = ints + 2 * FILL_MAX_POINTS;
    gWork.x = ints + 3 * FILL_MAX_POINTS;
    gWork.end = ints + 4 * FILL_MAX_POINTS;
    gWork.startLine = ints + 5 * FILL_MAX_POINTS;
    gWork.crossings = ints + 6 * FILL_MAX_POINTS;
    gWork.type = base + 7 * FILL_MAX_POINTS * sizeof(int32_t);
    gWork.pointFlags = gWork.type + FILL_MAX_POINTS;
    // A number that differs from 1, or fillSelectPattern(1) would take its early return and leave
    // the callback and bytes of the previous selection.
    gFillPattern = -1;
    fillSelectPattern(1);
    return 0;
}

// May be called with nothing allocated. The pointers are cleared with the block, since they lead
// into it.
void fillFree()
{
    fillFreePatterns();
    if (gWorkBlock) {
        GlobalUnlock(gWorkBlock);
        GlobalFree(gWorkBlock);
        gWorkBlock = nullptr;
    }
    gWork = FillWorkArea{};
}

// Sets number, span callback and bytes together, as they must agree. Numbers below 32 draw solid
// and double as the palette slot of the pen; higher ones are looked up in the user list, and one
// that is not found there falls back to solid pattern 1.
const BYTE *fillSelectPattern(int pattern)
{
    if (pattern == FILL_PATTERN_UNCHANGED || pattern == gFillPattern) return gPatternBytes;
    if (pattern < FILL_FIRST_USER_PATTERN) {
        gSpanCallback = fillSolidSpan;
        gFillPattern = pattern;
        gPatternBytes = pattern == 0 ? gPatternZero : gPatternSolid;
        return gPatternBytes;
    }
    for (HGLOBAL h = gUserPatterns; h;) {
        GlobalLockGuard lock(h);
        auto *p = lock.get<UserPattern>();
        if (!p) break;
        if (p->number == pattern) {
            std::memcpy(gPatternSelected, p->bytes, FILL_PATTERN_BYTES);
            gSpanCallback = fillPatternSpan;
            gFillPattern = pattern;
            gPatternBytes = gPatternSelected;
            return gPatternBytes;
        }
        h = p->next;
    }
    gSpanCallback = fillSolidSpan;
    gFillPattern = 1;
    gPatternBytes = gPatternSolid;
    return gPatternBytes;
}

// Stores a user pattern, replacing one of the same number. Returns 0 when done (pattern 0 is
// ignored) and 1 when a block cannot be locked or allocated.
int fillDefinePattern(int pattern, const BYTE *bytes)
{
    if (pattern == 0) return 0;
    HGLOBAL prev{}, h = gUserPatterns;
    while (h) {
        GlobalLockGuard lock(h);
        auto *p = lock.get<UserPattern>();
        if (!p) return 1;
        // The descending order ends the search at the first number not above the new one. With 40
        // and 35 in the list, 37 stops at 35, and the new block goes in between prev (40) and h
        // (35).
        if (p->number <= pattern) {
            if (p->number == pattern) {
                std::memcpy(p->bytes, bytes, FILL_PATTERN_BYTES);
                lock.unlock();
                // fillSelectPattern returns early for the number already selected, so the drawing
                // copy has to be refreshed here or the old bytes would stay in use.
                if (gFillPattern == pattern) std::memcpy(gPatternSelected, bytes, FILL_PATTERN_BYTES);
                return 0;
            }
            break;
        }
        prev = h;
        h = p->next;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(UserPattern));
    if (!block) return 1;
    {
        GlobalLockGuard lock(block);
        auto *np = lock.get<UserPattern>();
        if (!np) {
            lock.unlock();
            GlobalFree(block);
            return 1;
        }
        np->number = pattern;
        std::memcpy(np->bytes, bytes, FILL_PATTERN_BYTES);
        np->next = h;
    }
    if (prev) {
        GlobalLockGuard lock(prev);
        lock.get<UserPattern>()->next = block;
    } else {
        gUserPatterns = block;
    }
    return 0;
}

// Keeps the pointer, not a copy: the array must outlive the fill. fillScanConvert writes into it
// to close contours and may use points[count], hence the room for one point more.
void fillSetInput(POINT *points, int count)
{
    gFillPoints = points;
    gFillCount = count;
}

void fillSolidSpan(int x0, int x1, int y) { gdiSpan(gFillDc, x0, x1, y); }

void fillPatternSpan(int x0, int x1, int y)
{
    gdiPatternSpan(gFillDc, x0, x1, y, gPatternBytes + 32 * (y & 31));
}

// Puts the ends in order and holds them to devRect's left and right before handing the span to the
// selected callback.
void fillClampedSpan(int x0, int x1, int y)
{
    if (x1 < x0) std::swap(x0, x1);
    const int L = gView.devRect.left, R = gView.devRect.right;
    x0 = x0 < L ? L : (x0 > R ? R : x0);
    x1 = x1 < L ? L : (x1 > R ? R : x1);
    gSpanCallback(x0, x1, y);
}

// Fills an upright rectangle without the edge table, taking points 0 and 2 as opposite corners in
// whatever order. The spans cover the lines strictly between top and bottom, and the outline goes
// on last in the DC's pen.
int fillRect(HDC dc)
{
    if (!gFillPoints || gFillCount < 3) return 0;
    gFillDc = dc;
    POINT a = gFillPoints[0], b = gFillPoints[2];
    int left = a.x < b.x ? a.x : b.x, right = a.x < b.x ? b.x : a.x;
    int top = a.y < b.y ? a.y : b.y, bottom = a.y < b.y ? b.y : a.y;
    for (int y = top + 1; y < bottom; ++y) gSpanCallback(left + 1, right, y);
    MoveToEx(dc, left, top, nullptr);
    LineTo(dc, right, top);
    LineTo(dc, right, bottom);
    LineTo(dc, left, bottom);
    LineTo(dc, left, top);
    return 0;
}

// Walks down line by line from the first start line, collects the crossings of the live edges and
// draws between pairs of them. The table must be sorted by start line: the inner loop stops at the
// first edge that begins further down. The edge state is used up on the way, so the table serves
// for one pass.
void fillEmitSpans(int edges)
{
    if (edges <= 0) return;
    const int32_t L = gView.devRect.left, R = gView.devRect.right, B = gView.devRect.bottom;
    int32_t y = gWork.startLine[0];
    int first = 0;
    while (first < edges) {
        int n = 0;
        for (int k = first; k < edges && gWork.startLine[k] <= y; ++k) {
            BYTE t = gWork.type[k];
            if (fillIsFinished(t)) {
                // An edge that finished behind a live one stays in the table as marked; first
                // moves past it once it has become the front.
                if (k == first) ++first;
                continue;
            }
            bool finished = false;
            if (t == FILL_STEEP_LEFT || t == FILL_STEEP_RIGHT) {
                fillInsertCrossing(gWork.x[k], &n);
                if (gWork.end[k] <= y) {
                    finished = true;
                } else if (gWork.decision[k] < 0) {
                    gWork.decision[k] += gWork.firstInc[k];
                } else {
                    gWork.x[k] += t == FILL_STEEP_LEFT ? -1 : 1;
                    gWork.decision[k] += gWork.secondInc[k];
                }
            } else if (t == FILL_SHALLOW_LEFT || t == FILL_SHALLOW_RIGHT) {
                // No crossing on the start line, which belongs to the upper vertex; this matches
                // the one-line offset of steep edges.
                if (y != gWork.startLine[k]) fillInsertCrossing(gWork.x[k], &n);
                // The Bresenham walk along x to the next line, taken in one step: m moves
                // with a negative decision (each adding the first increment), then the
                // move whose decision is not negative. Far-reaching edges of a deep zoom
                // therefore cost one step per line, not one per unit of x.
                int64_t step = t == FILL_SHALLOW_LEFT ? -1 : 1;
                int64_t d = gWork.decision[k], inc = gWork.firstInc[k];
                int64_t left = static_cast<int64_t>(gWork.end[k]) - gWork.x[k];
                if (left < 0) left = -left;
                int64_t m = d < 0 ? (-d + inc - 1) / inc : 0;
                // The end comes before the next change of line, so the edge has no further
                // crossing.
                if (left <= m) {
                    gWork.x[k] = gWork.end[k];
                    gWork.decision[k] = static_cast<int32_t>(d + left * inc);
                    finished = true;
                } else {
                    gWork.x[k] = static_cast<int32_t>(gWork.x[k] + step * (m + 1));
                    gWork.decision[k] = static_cast<int32_t>(d + m * inc + gWork.secondInc[k]);
                    finished = false;
                }
            } else {
                // Both ends go in at once, which draws the edge's own line and leaves the parity
                // of the other crossings as it was.
                fillInsertCrossing(gWork.x[k], &n);
                fillInsertCrossing(gWork.end[k], &n);
                finished = true;
            }
            if (finished) {
                if (k == first) ++first;
                else gWork.type[k] = static_cast<BYTE>(t | FILL_FINISHED);
            }
        }
        int32_t *list = gWork.crossings;
        // Start lines reach to bottom + 1, so edges are still stepped there, but nothing is drawn
        // below the view.
        if (y <= B && n > 0) {
            if (list[0] < L) list[0] = L;
            if (list[n - 1] > R) {
                // With an odd count the crossing beyond the right opens a span outside the view
                // and is dropped; with an even count it closes one. For R = 100, 20, 130 draws 20
                // to 100, and 20, 50, 130 draws 20 to 50.
                if (n & 1) --n;
                else list[n - 1] = R;
            }
            if (gSpanCallback == fillSolidSpan) {
                gdiRowSpans(gFillDc, y, list, n);  // the same spans with one DC look-up
            } else {
                int i = 0;
                for (; i + 1 < n; i += 2) gSpanCallback(list[i], list[i + 1], y);
                // A crossing left without a partner is drawn as a single point.
                if (i < n) gSpanCallback(list[i], list[i], y);
            }
        }
        // Another increment would overflow a signed int.
        if (y == INT32_MAX) break;
        ++y;
    }
}

// Turns the input set by fillSetInput into a filled area and its outline: mark the contour ends,
// build the sorted edge table, emit the spans, then draw the first contour. Returns 1 without
// drawing when there is no work area, no input or no edge left after the clip.
int fillScanConvert(HDC dc)
{
    if (!gWorkBlock || !gFillPoints || gFillCount <= 0) return 1;
    gFillDc = dc;
    POINT *pts = gFillPoints;
    int count = gFillCount > FILL_MAX_POINTS ? FILL_MAX_POINTS : gFillCount;
    BYTE *flags = gWork.pointFlags;
    std::memset(flags, 0, count);

    // Contour ends: close open contours through the separator slot, or stop their last edge.
    int s = 0;
    for (int j = 0; j < count; ++j) {
        if (!fillIsSeparator(pts[j])) continue;
        flags[j] = FILL_NO_EDGE;
        if (j > s) {
            bool open = pts[s].x != pts[j - 1].x || pts[s].y != pts[j - 1].y;
            // The separator's slot takes a copy of the contour's first point. An open contour at 0
            // to 3 with its separator at 4 thus gets the edge 3-4 back to its start. Otherwise the
            // last point is marked, or an edge would run to the separator itself.
            if (gFillCloseContours && open) pts[j] = pts[s];
            else flags[j - 1] = FILL_NO_EDGE;
        }
        s = j + 1;
    }
    if (s < count) {
        bool open = pts[s].x != pts[count - 1].x || pts[s].y != pts[count - 1].y;
        if (gFillCloseContours && open && count < FILL_MAX_POINTS) {
            // The last contour has no separator to overwrite, so its closing point goes into the
            // extra slot behind the input.
            pts[count] = pts[s];
        } else {
            if (gFillCloseContours && open) pts[count - 1] = pts[s];
            flags[count - 1] = FILL_NO_EDGE;
        }
    }

    // Edge table, stable-sorted by start line. Start lines lie within devRect's top to
    // bottom + 1 after the y clip, so a counting sort keeps the input order per line.
    const int32_t top = gView.devRect.top;
    const int64_t lines = static_cast<int64_t>(gView.devRect.bottom) - top + 2;
    if (lines <= 0) return 1;
    // The edges are made once, and the counting runs over the lines they start on only: a
    // paint fills thousands of outlines a few lines high. Both lists are kept from fill to fill.
    static thread_local std::vector<FillEdge> made;
    static thread_local std::vector<int> slot;
    made.clear();
    int32_t first = INT32_MAX, last = INT32_MIN;
    FillEdge e;
    for (int k = 0; k < count; ++k) {
        if (flags[k] == FILL_NO_EDGE) continue;
        if (!fillMakeEdge(pts[k], pts[k + 1], &e)) continue;
        made.push_back(e);
        first = e.startLine < first ? e.startLine : first;
        last = e.startLine > last ? e.startLine : last;
    }
    const int edges = static_cast<int>(made.size());
    if (edges == 0) return 1;
    slot.assign(static_cast<size_t>(static_cast<int64_t>(last) - first) + 2, 0);
    for (const FillEdge &m : made) ++slot[m.startLine - first + 1];
    for (size_t i = 1; i < slot.size(); ++i) slot[i] += slot[i - 1];
    for (const FillEdge &m : made) {
        int i = slot[m.startLine - first]++;
        gWork.decision[i] = m.decision;
        gWork.secondInc[i] = m.secondInc;
        gWork.firstInc[i] = m.firstInc;
        gWork.x[i] = m.x;
        gWork.end[i] = m.end;
        gWork.startLine[i] = m.startLine;
        gWork.type[i] = m.type;
    }

    // For these patterns the number is also the palette slot of the pen. It is put back after the
    // spans, because the outline below is drawn in the current pen.
    if (gFillPattern < FILL_FIRST_USER_PATTERN) gdiSelectSlotPen(dc, gFillPattern);
    fillEmitSpans(edges);
    if (gFillPattern < FILL_FIRST_USER_PATTERN) gdiReselectPen(dc);

    // Outline of the first contour in the DC's current pen. Inside devRect (its right and
    // bottom included) the clip keeps every edge as it is, and the edges join into one strip.
    int edgeCount = 0;
    bool inside = true;
    const RECT &dev = gView.devRect;
    for (; edgeCount < count && flags[edgeCount] != FILL_NO_EDGE; ++edgeCount)
        inside = inside && viewInClipRect(dev, pts[edgeCount]);
    // The loop tested the starting points of the edges; the end point of the last edge remains.
    if (edgeCount > 0) inside = inside && viewInClipRect(dev, pts[edgeCount]);
    if (inside) {
        if (edgeCount > 0) gdiLineStrip(dc, pts, edgeCount + 1);
        return 0;
    }
    // Clipped edges need not meet end to end, so they are drawn one at a time instead of as a
    // strip.
    for (int k = 0; k < edgeCount; ++k) {
        POINT a, b;
        if (!viewClipSegment(pts[k], pts[k + 1], &a, &b)) continue;
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
    }
    return 0;
}

int gdiFillContours(HDC dc, POINT *points, int count, int pattern)
{
    if (pattern != gFillPattern) fillSelectPattern(pattern);
    fillSetInput(points, count);
    gFillCloseContours = gMode274 != 2;
    fillScanConvert(dc);
    // Back to closing, the default that direct callers of fillScanConvert find.
    gFillCloseContours = 1;
    return 0;
}
