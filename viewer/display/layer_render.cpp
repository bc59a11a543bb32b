// Layer renderer: owns the display work buffers, the draw chain and contour list, and the
// element walk over a library's structure (arrays cell by cell, contour groups, the abort
// poll). Elements are handed to element_draw.cpp, flash lists to flash_draw.cpp.
#include "viewer/display/layer_render.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "common/app_services.h"
#include "common/window_helpers.h"
#include "platform/sys/check.h"
#include "platform/sys/memory.h"
#include "platform/win/window.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/geo_outline.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/ldb_read.h"
#include "viewer/data/loader_seams.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render_internal.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_window.h"

LayoutLibrary *gCurrentLibrary;
int gCurrentLayer;
int gCurrentAperture;
int32_t gPickTolerance = 1500;
int gDrawOneFlash = 0;
POINT gOneFlashPoint = {0, 0};

DrawState gDraw;

namespace {

constexpr size_t DRAW_BUFFER_BYTES = 2000000;
static_assert(DRAW_MAX_POINTS * sizeof(POINT) <= DRAW_BUFFER_BYTES,
              "a full chain or contour list fits a buffer");

struct DrawBuffer {
    HGLOBAL handle;
    void *data;
};

DrawBuffer gBufWindow, gBufScratch, gBufChain, gBufContours, gBufPoints;
uint32_t gDrawCounter;

bool drawAllocOne(DrawBuffer *b, size_t bytes)
{
    // One spare point: the filler closes a contour one past its count.
    b->handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes + 2 * sizeof(POINT));
    if (!b->handle) return false;
    b->data = GlobalLock(b->handle);
    if (!b->data) {
        GlobalFree(b->handle);
        b->handle = nullptr;
        return false;
    }
    return true;
}

void drawFreeOne(DrawBuffer *b)
{
    if (b->handle) {
        GlobalUnlock(b->handle);
        GlobalFree(b->handle);
    }
    *b = DrawBuffer{};
}

}  // namespace

namespace {
// The display's own services for the layer loader, in place of its defaults.
void drawLoaderPickTolerance(int32_t divisor) { drawSetPickTolerance(divisor); }
const bool gLoaderSeamsSet = [] {
    gLdrWalkApertures = selWalkApertureUsage;
    gLdrDrawSetPickTolerance = drawLoaderPickTolerance;
    return true;
}();
}  // namespace

int drawAllocBuffers()
{
    drawFreeBuffers();
    bool ok = drawAllocOne(&gBufWindow, DRAW_BUFFER_BYTES) && drawAllocOne(&gBufScratch, DRAW_BUFFER_BYTES) &&
              drawAllocOne(&gBufChain, DRAW_BUFFER_BYTES) && drawAllocOne(&gBufContours, DRAW_BUFFER_BYTES) &&
              drawAllocOne(&gBufPoints, DRAW_BUFFER_BYTES);
    if (!ok) {
        // Without the buffers nothing can be drawn: say so once, and let every drawing
        // routine find them missing instead of writing through null.
        drawFreeBuffers();
        if (gDataLowMemoryWarning) gDataLowMemoryWarning(HWND{}, nullptr);
        return 1;
    }
    gDraw.window = static_cast<POINT *>(gBufWindow.data);
    gDraw.scratch = static_cast<int32_t *>(gBufScratch.data);
    gDraw.chain = static_cast<POINT *>(gBufChain.data);
    gDraw.contours = static_cast<POINT *>(gBufContours.data);
    gDraw.points = static_cast<POINT *>(gBufPoints.data);
    gDraw.chainCount = 0;
    gDraw.contourCount = 0;
    return 0;
}

void drawFreeBuffers()
{
    drawFreeOne(&gBufWindow);
    drawFreeOne(&gBufScratch);
    drawFreeOne(&gBufChain);
    drawFreeOne(&gBufContours);
    drawFreeOne(&gBufPoints);
    gDraw.window = gDraw.chain = gDraw.contours = gDraw.points = nullptr;
    gDraw.scratch = nullptr;
    drawFreeElementIterator();
}

bool drawBuffersReady() { return gDraw.window != nullptr; }

void drawSetPickTolerance(double gerberScale)
{
    gPickTolerance = static_cast<int32_t>(std::round(gerberScale * 0.015));
}

int32_t drawGetPickTolerance() { return gPickTolerance; }

// The chain and the contour list hold at most DRAW_MAX_POINTS points each: the filler
// closes a contour in the buffer's spare point after them.
static void drawCheckCounts()
{
    VELTO_CHECK(gDraw.chainCount >= 0 && gDraw.chainCount <= DRAW_MAX_POINTS);
    VELTO_CHECK(gDraw.contourCount >= 0 && gDraw.contourCount <= DRAW_MAX_POINTS);
}

int drawAppendChain(const POINT *points, int count)
{
    if (!gDraw.chain || count <= 0) return 0;
    int skip = gDraw.chainCount > 0 ? 1 : 0;
    if (gDraw.chainCount + count - skip > DRAW_MAX_POINTS) return 0;
    std::memcpy(gDraw.chain + gDraw.chainCount, points + skip, sizeof(POINT) * (count - skip));
    gDraw.chainCount += count - skip;
    drawCheckCounts();
    return 0;
}

void drawResetChain() { gDraw.chainCount = 0; }

int drawAppendContour(const POINT *points, int count)
{
    if (!gDraw.contours || count <= 0) return 0;
    if (gDraw.contourCount + count + 1 > DRAW_MAX_POINTS) return 0;
    std::memcpy(gDraw.contours + gDraw.contourCount, points, sizeof(POINT) * count);
    gDraw.contourCount += count;
    gDraw.contours[gDraw.contourCount++] = POINT{FILL_SEPARATOR_X_VALUE, FILL_SEPARATOR_Y_VALUE};
    drawCheckCounts();
    return 0;
}

void drawResetContours() { gDraw.contourCount = 0; }

const POINT *drawChainPoints(int *count)
{
    drawCheckCounts();
    *count = gDraw.chainCount;
    return gDraw.chain;
}

const POINT *drawContourPoints(int *count)
{
    drawCheckCounts();
    *count = gDraw.contourCount;
    return gDraw.contours;
}

int drawIsHighlightKind(int kind)
{
    return kind == LDB_HI_BOUNDARY || kind == LDB_HI_GROUP || kind == LDB_HI_APTPATH;
}

int drawContoursToWindow(const POINT *contours, POINT *out, int count)
{
    for (int i = 0; i < count; ++i) {
        if (fillIsSeparator(contours[i])) out[i] = contours[i];
        else viewWorldToWindow(contours + i, out + i, -1);
    }
    return count;
}

void drawFigurePart(HDC dc, const POINT *world, int count)
{
    drawAppendContour(world, count);
    if (gDraw.figure != 2) return;
    int32_t *first = gDraw.figureRecord;
    if (first && !drawHighlightMode()) {
        // The figure's first element carries the outline check's result for the figure.
        uint32_t &word0 = reinterpret_cast<uint32_t &>(first[0]);
        if (!(gPoexCheckBits & APP_POEX_SELF_INTERSECT)) {
            word0 &= ~(DRAW_POEX_FAILED_MASK | DRAW_POEX_PASSED_MASK);
        } else if (word0 & DRAW_POEX_FAILED_MASK) {
            drawErrorOutline(dc, gDraw.contours, gDraw.contourCount, first);
            return;
        } else if (gMode274 == 0 && !(word0 & DRAW_POEX_PASSED_MASK)) {
            // The check takes the outlines between separators, without the closing one.
            int count = gDraw.contourCount;
            if (count > 0 && fillIsSeparator(gDraw.contours[count - 1])) --count;
            int r = geoCheckOutlines(gDraw.contours, count, reinterpret_cast<uint8_t *>(gDraw.scratch),
                                     gPoexCheckBits & 3);
            if (r != 0) {
                word0 |= DRAW_POEX_FAILED_MASK;
                first[3] = r - 1;
                drawErrorOutline(dc, gDraw.contours, gDraw.contourCount, first);
                return;
            }
            word0 |= DRAW_POEX_PASSED_MASK;
        }
    }
    drawCheckCounts();
    int n = drawContoursToWindow(gDraw.contours, gDraw.window, gDraw.contourCount);
    if (n > 0) gdiFillContours(dc, gDraw.window, n, gPalette.currentSlot);
    drawResetContours();
    gDraw.figure = 0;
    gDraw.figureRecord = nullptr;
}

int drawRecordPointCount(int kind, const int32_t *record)
{
    switch (kind) {
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        return 1;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
    case LDB_AREF:
        return 3;
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_NODE:
    case LDB_BOX:
    case LDB_FLASHES:
    case LDB_HI_BOUNDARY:
        return static_cast<int>(static_cast<uint32_t>(record[1]) >> 16);
    default:
        return 0;
    }
}

const POINT *drawElementPoints(int kind, const int32_t *record, int *count)
{
    int n = drawRecordPointCount(kind, record);
    *count = n;
    const POINT *pts = reinterpret_cast<const POINT *>(record + (record[0] & 0xFFFF));
    if ((!gDraw.inCell && !gDraw.inCustom) || n == 0 || !gDraw.points) return pts;
    if (n > DRAW_MAX_POINTS) n = *count = DRAW_MAX_POINTS;
    for (int i = 0; i < n; ++i) {
        POINT p = pts[i];
        if (gDraw.inCustom) {
            p = drawOrient(p, gDraw.orientation);
            p = {p.x + gDraw.flashAt.x, p.y + gDraw.flashAt.y};
        }
        if (gDraw.inCell) p = {p.x + gDraw.cellX, p.y + gDraw.cellY};
        gDraw.points[i] = p;
    }
    return gDraw.points;
}

// Delivers the view's pending clicks and keys (their handlers raise gDrawAbort); the view's
// drawPoll hook, when one is installed, runs after each of the two deliveries.
static void drawPoll(HWND window)
{
    uint32_t before = gDrawCounter++;
    if (before % DRAW_POLL_INTERVAL != 0) return;
    if (window) uiPumpWindowRange(window, WM_LBUTTONUP, WM_LBUTTONUP);
    if (gViewHooks.drawPoll) gViewHooks.drawPoll();
    if (window) uiPumpWindowRange(window, WM_KEYDOWN, WM_KEYLAST);
    if (gViewHooks.drawPoll) gViewHooks.drawPoll();
}

static int drawFlagHalfOf(const int32_t *record)
{
    return record ? static_cast<int>((static_cast<uint32_t>(record[0]) >> 16) & 0xFFFF) : 0;
}

static void drawEndGroup()
{
    gDraw.collecting = false;
    gDraw.groupRecord = nullptr;
    gDraw.groupFlags = 0;
    gDraw.groupAnswer = -1;
}

static void drawEndFigure()
{
    gDraw.figure = 0;
    gDraw.figureRecord = nullptr;
    gDraw.figureFlags = 0;
    gDraw.figureAnswer = -1;
    drawResetContours();
}

// Calls visit(kind, record) for the entries after the one at (block, index), following the
// block chain, until visit returns false or the structure ends.
template <typename Visit>
static void drawScanFollowing(HGLOBAL block, int index, Visit visit)
{
    LdbCursor c;
    for (bool on = c.seekAfter(block, index); on; on = c.next())
        if (!visit(c.kind(), c.recordInts())) return;
}

// Whether the element (moved by the cell offset) meets extraction window w.
static bool drawHitsWindow(int kind, int32_t *record, int w)
{
    const XtrRect &r = gXtrWindows.rect[w];
    int32_t rect[4] = {r.x1, r.y1, r.x2, r.y2};
    return record && selElementHitsRect(kind, record, rect, 0, nullptr) != 0;
}

// The include flag of the last window met by any of a set of elements, 0 when none.
template <typename Members>
static int drawAnswerOfMembers(Members members)
{
    int answer = 0;
    int count = gXtrWindows.count < APP_XTR_WINDOWS_MAX ? gXtrWindows.count : APP_XTR_WINDOWS_MAX;
    selBeginOffset(POINT{gDraw.cellX, gDraw.cellY});
    for (int w = 0; w < count; ++w)
        if (members(w)) answer = gXtrWindows.include[w] ? 1 : 0;
    selEndOffset();
    return answer;
}

int drawSelectedInWindows(int kind, const int32_t *, int32_t *record)
{
    if (!gDraw.inCell) return 1;
    HGLOBAL block = gDraw.curBlock;
    int index = gDraw.curIndex;
    if (kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP) {
        // One answer for the group: it meets a window when one of its paths or arcs does.
        gDraw.groupAnswer = drawAnswerOfMembers([&](int w) {
            bool hit = false;
            drawScanFollowing(block, index, [&](int k, int32_t *r) {
                if (k == LDB_ENDGROUP) return false;
                if ((k == LDB_PATH || k == LDB_ARC) && drawHitsWindow(k, r, w)) hit = true;
                return !hit;
            });
            return hit;
        });
        return gDraw.groupAnswer;
    }
    if (gDraw.groupAnswer >= 0 && (kind == LDB_PATH || kind == LDB_ARC || kind == LDB_ENDGROUP))
        return gDraw.groupAnswer;
    if (gDraw.figure) {
        if (gDraw.figureAnswer < 0) {
            // At the figure's first element: it and the reverse elements after it share one
            // answer per window.
            gDraw.figureAnswer = drawAnswerOfMembers([&](int w) {
                if (drawHitsWindow(kind, record, w)) return true;
                bool hit = false;
                bool inGroup = false;
                drawScanFollowing(block, index, [&](int k, int32_t *r) {
                    if (k == LDB_HI_GROUP) {
                        inGroup = true;
                        return true;
                    }
                    if (inGroup) {
                        if (k == LDB_ENDGROUP) inGroup = false;
                        else if ((k == LDB_PATH || k == LDB_ARC) && drawHitsWindow(k, r, w)) hit = true;
                        return !hit;
                    }
                    if (k != LDB_HI_BOUNDARY && k != LDB_HI_APTPATH) return false;
                    if (drawHitsWindow(k, r, w)) hit = true;
                    return !hit;
                });
                return hit;
            });
        }
        return gDraw.figureAnswer;
    }
    return drawAnswerOfMembers([&](int w) { return drawHitsWindow(kind, record, w); });
}

// In a highlight draw: true when the element is passed over; otherwise the highlight colour
// (or, while erasing, the layer or background pen) is selected for it. Flash lists, arrays
// and the insides of custom flashes are decided further down.
static bool drawHighlightSkips(HDC dc, int kind, int32_t *record)
{
    if (!drawHighlightMode() || kind == LDB_FLASHES || kind == LDB_AREF || kind == LDB_SREF || gDraw.inCustom)
        return false;
    int flags = drawFlagHalfOf(record) | gDraw.groupFlags;
    if (gXtrHighlighting && gDraw.figure) flags |= gDraw.figureFlags;
    if (!(flags & ELEM_SELECTED)) return true;
    int32_t entry[LDB_ENTRY_INTS] = {kind, 0, 0, 0};
    if (!drawSelectedInWindows(kind, entry, record)) return true;
    if (!gHiliteErasing) gdiSelectColour(dc, gContrastColor);
    else if (flags & ELEM_BACKGROUND) drawSelectLayerPen(dc, -1);
    else drawSelectLayerPen(dc, gCurrentLayer - 1);
    return false;
}

// Selects the background pen for an element marked as background (outside highlight
// draws); 1 when the layer pen has to be selected again after it. In highlight draws the
// layer pen always comes back after an element.
static int drawBackgroundPen(HDC dc, int kind, int32_t *record)
{
    if (drawHighlightMode())
        return kind != LDB_FLASHES && kind != LDB_AREF && kind != LDB_SREF && !gDraw.inCustom ? 1 : 0;
    if (!((drawFlagHalfOf(record) | gDraw.groupFlags) & ELEM_BACKGROUND)) return 0;
    drawSelectLayerPen(dc, -1);
    return 1;
}

static void drawRestorePen(HDC dc, int background)
{
    if (background) drawSelectLayerPen(dc, gCurrentLayer - 1);
}

static void drawArray(HINSTANCE instance, HWND window, HDC dc, const int32_t *record)
{
    const LdbArrayGrid grid = ldbArrayGrid(*reinterpret_cast<const ElementRecord *>(record));
    for (int r = 0; r < grid.rows && !gDrawAbort; ++r) {
        for (int c = 0; c < grid.columns && !gDrawAbort; ++c) {
            gDraw.cellX = c * grid.stepX;
            gDraw.cellY = r * grid.stepY;
            gDraw.inCell = true;
            gDraw.groupAnswer = gDraw.figureAnswer = -1;
            drawStructure(instance, window, dc, grid.structure);
            gDraw.inCell = false;
        }
    }
    gDraw.cellX = gDraw.cellY = 0;
}

int drawLibrary(HINSTANCE instance, HWND window, HDC dc, LayoutLibrary *library, int layerIndex)
{
    gCurrentLibrary = library;
    gCurrentLayer = layerIndex + 1;
    gDraw.instance = instance;
    gDraw.viewWnd = window;
    if (!library) return 0;
    // Group and figure state never carries over from another library.
    gDraw.collecting = false;
    gDraw.groupRecord = nullptr;
    gDraw.groupFlags = 0;
    gDraw.figure = 0;
    gDraw.figureRecord = nullptr;
    gDraw.figureFlags = 0;
    gDraw.groupAnswer = gDraw.figureAnswer = -1;
    drawResetElementIterator();
    drawResetChain();
    drawResetContours();
    drawStructure(instance, window, dc, library->topStructure);
    return 0;
}

bool drawLayer(HWND view, HDC dc, int layer)
{
    const LayerEntry &l = gLayerTable[layer];
    GlobalLockGuard libLock(l.library);
    auto *lib = libLock.get<LayoutLibrary>();
    if (!lib) return false;
    drawSelectLayerPen(dc, layer);
    lib->topStructure = l.topStructure;
    drawLibrary(HINSTANCE{}, view, dc, lib, layer);
    return true;
}

int gDrawReferenceDepth = 0;
int gDrawWalking = -1;  // structure number of the walk in progress

// One entry of the walk, with its record (locked by the caller). nextKind is the kind of
// the entry the walk hands out next (-1 at the end of the block).
static void drawWalkEntry(HINSTANCE instance, HWND window, HDC dc, const ElementEntry &e, int32_t *record,
                          int nextKind)
{
    int kind = e.kindAperture & 0xFF;
    if (!record && kind != LDB_ENDGROUP) return;
    // Figures: a filled outline followed by reverse outlines that cut holes in it.
    if (gFillMode && !gHiliteDrawing) {
        bool nextReverse = drawIsHighlightKind(nextKind) != 0;
        bool groupEnd = kind == LDB_ENDGROUP && gDraw.collecting;
        bool opens = kind == LDB_BOUNDARY || kind == LDB_BOX || kind == LDB_APTPATH ||
                     (groupEnd && gDraw.groupKind == LDB_BEGINGROUP);
        bool reverse = kind == LDB_HI_BOUNDARY || kind == LDB_HI_APTPATH ||
                       (groupEnd && gDraw.groupKind == LDB_HI_GROUP);
        if (gDraw.figure == 0 && opens && nextReverse) {
            gDraw.figure = 1;
            gDraw.figureRecord = groupEnd ? gDraw.groupRecord : record;
            gDraw.figureFlags = drawFlagHalfOf(gDraw.figureRecord);
            gDraw.figureAnswer = -1;
            drawResetContours();
        } else if (gDraw.figure == 1 && reverse && !nextReverse) {
            gDraw.figure = 2;
        }
    }
    if (kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP) {
        // The header's marks hold for its members, filled together or not.
        gDraw.groupFlags = drawFlagHalfOf(record);
        gDraw.groupAnswer = -1;
    }
    if (drawHighlightSkips(dc, kind, record)) {
        if (kind == LDB_ENDGROUP) drawEndGroup();
        if (gDraw.figure == 2) drawEndFigure();
        return;
    }
    int background = drawBackgroundPen(dc, kind, record);
    switch (kind) {
    case LDB_AREF:
        drawArray(instance, window, dc, record);
        break;
    case LDB_SREF:
        // The data after a step-and-repeat block, drawn once in place.
        if (gDrawReferenceDepth < LDB_MAX_REFERENCE_DEPTH && record[2] != gDrawWalking) {
            ++gDrawReferenceDepth;
            int walking = gDrawWalking;
            drawStructure(instance, window, dc, record[2]);
            gDrawWalking = walking;
            --gDrawReferenceDepth;
        }
        break;
    case LDB_BEGINGROUP:
    case LDB_HI_GROUP:
        if (gFillMode && (static_cast<uint32_t>(record[1]) & DRAW_GROUP_FILL_BIT)) {
            gDraw.collecting = true;
            gDraw.groupRecord = record;
            gDraw.groupKind = kind;
            drawResetChain();
        }
        break;
    case LDB_ENDGROUP:
        if (gDraw.collecting) drawFillContours(dc);
        drawEndGroup();
        break;
    case LDB_FLASHES:
        // Inside a custom aperture the index stays: a custom flash there would
        // name the aperture being drawn, and draws nothing.
        if (!gDraw.inCustom) gCurrentAperture = static_cast<int>(e.kindAperture >> 18);
        drawFlash(dc, record);
        break;
    default:
        drawElement(dc, record, kind);
        break;
    }
    drawRestorePen(dc, background);
}

int drawStructure(HINSTANCE instance, HWND window, HDC dc, int number)
{
    LdbCursor c;
    {
        LdbStructureRef s = ldbFindStructureRef(gCurrentLibrary, number);
        if (!s) return 1;
        gDrawWalking = number;
        c.first(*s);
    }
    if (!drawBuffersReady()) return 0;
    if (!gDraw.inCell) gDrawAbort = 0;
    for (bool on = static_cast<bool>(c); on && !gDrawAbort;) {
        drawPoll(window);
        const ElementEntry *at = &c.entry();
        int used = c.blockUsed();
        const ElementEntry *element = drawNextElement(at, c.index(), &used);
        gDraw.curBlock = c.block();
        gDraw.curIndex = c.index();
        // A synthetic entry of the element iterator brings its own record.
        GlobalLockGuard synthetic;
        int32_t *record = element == at ? c.recordInts() : ldbLockRecord(*element, &synthetic);
        drawWalkEntry(instance, window, dc, *element, record,
                      drawNextKindAfter(element, c.blockInts(), used));
        const ElementEntry *resume = drawResumeElement(element);
        on = c.seekAfter(c.block(),
                         static_cast<int>(reinterpret_cast<const int32_t *>(resume) - c.blockInts()));
    }
    return 0;
}

namespace {

// Unites a structure's extents into rect: an array first gives its cell's box grown by the
// repeats, and plain references (the data after a step-and-repeat block) add the extents of
// the structures they name. 1 when the structure is missing or empty.
int drawUniteExtents(LayoutLibrary *library, int number, int32_t rect[4], int depth)
{
    LayoutStructure top;
    {
        LdbStructureRef s = ldbFindStructureRef(library, number);
        if (!s) return 1;
        top = *s;
    }
    if (top.countRefs + top.countSref + top.countAref + top.countText + top.countPoints + top.countPath +
            top.countPolygon + top.countArc + top.countAptPath ==
        0)
        return 1;
    int32_t box[4] = {top.bbox[0], top.bbox[1], top.bbox[2], top.bbox[3]};
    bool boxIsOwn = true;
    std::vector<int> refs;
    bool first = true;
    LdbCursor c;
    for (bool on = c.first(top); on; on = c.next()) {
        int kind = c.kind();
        const ElementRecord *r = (kind == LDB_AREF || kind == LDB_SREF) ? c.record() : nullptr;
        if (r && kind == LDB_AREF && first) {
            const LdbArrayGrid grid = ldbArrayGrid(*r);
            LdbStructureRef ref = ldbFindStructureRef(library, grid.structure);
            if (ref) {
                box[0] = ref->bbox[0];
                box[1] = ref->bbox[1];
                box[2] = ref->bbox[2] + (grid.columns - 1) * grid.stepX;
                box[3] = ref->bbox[3] + (grid.rows - 1) * grid.stepY;
                boxIsOwn = false;
            }
        } else if (r && kind == LDB_SREF && r->structure() != number) {
            refs.push_back(r->structure());
        }
        first = false;
    }
    // A structure of references only has no box of its own.
    bool ownData =
        top.countText + top.countPoints + top.countPath + top.countPolygon + top.countArc + top.countAptPath >
        0;
    if (!boxIsOwn || ownData) {
        if (box[0] < rect[0]) rect[0] = box[0];
        if (box[1] < rect[1]) rect[1] = box[1];
        if (box[2] > rect[2]) rect[2] = box[2];
        if (box[3] > rect[3]) rect[3] = box[3];
    }
    if (depth < LDB_MAX_REFERENCE_DEPTH)
        for (int ref : refs) drawUniteExtents(library, ref, rect, depth + 1);
    return 0;
}

}  // namespace

int drawStructureExtents(LayoutLibrary *library, int32_t rect[4])
{
    if (!library) return 1;
    return drawUniteExtents(library, library->topStructure, rect, 0);
}
