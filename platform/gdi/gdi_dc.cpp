// Device contexts: the DC handle table, memory and surface DCs, object selection, drawing
// attributes, clipping and the logical-to-device mapping (MM_TEXT and MM_ISOTROPIC).
#include "platform/gdi/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// Hands out HDC handles for device contexts and keeps the state each one draws with. A handle is
// looked up to a GdiDc; a setter changes its st and calls gdiDcUpdate where the change touches the
// surface, clip, pen, raster operation or mapping, so that derived fields such as clipS, fastLine,
// penPixel and offX match before the next drawing call. Points go from logical to device through
// the window and viewport values, and from device to surface by the DC's origin. SaveDC and
// RestoreDC copy st as a whole, while the bitmap and surface pointers stay outside it.
const uint32_t MAX_DC_SLOTS = 0xFFFFu;
const size_t DC_REUSE_AFTER = 1024;
const int LOGICAL_DPI = 96;

// gen is the high half of the slot's current handle and changes on each deletion, so an old handle
// to a reused slot differs from the new one until the 16-bit counter has gone round.
struct DcSlot {
    uint16_t gen = 1;
    bool used = false;
    std::unique_ptr<GdiDc> dc;
};

struct DcTable {
    std::vector<DcSlot> slots;
    std::vector<GdiDcEntry> entries;  // parallel to slots, for gdiDcLookup
    std::deque<uint32_t> freeSlots;
    int live = 0;
};

DcTable &dcTable()
{
    static DcTable *t = new DcTable;
    return *t;
}

HDC addDc(std::unique_ptr<GdiDc> d)
{
    DcTable &t = dcTable();
    uint32_t index;
    // The oldest freed slot is reused only when the queue is long or no new slot can be made.
    // Otherwise the table grows, up to 65535 slots, so that index + 1 still fits in 16 bits.
    if (t.freeSlots.size() > DC_REUSE_AFTER || (t.slots.size() >= MAX_DC_SLOTS && !t.freeSlots.empty())) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else if (t.slots.size() < MAX_DC_SLOTS) {
        index = uint32_t(t.slots.size());
        t.slots.emplace_back();
        t.entries.emplace_back();
        // Growing the vector can move its storage, so the published pointer and count have to be
        // refreshed here or lookups would read the old block. The GdiDc objects sit behind
        // unique_ptr and do not move.
        gGdiDcEntries = t.entries.data();
        gGdiDcEntryCount = uint32_t(t.entries.size());
    } else {
        return HDC();
    }
    DcSlot &s = t.slots[index];
    s.used = true;
    s.dc = std::move(d);
    ++t.live;
    // The slot number is stored one-based so that no id has a zero low half: generation 1 in slot
    // 0 gives 0x00010001, and the same slot after one deletion gives 0x00020001.
    uint32_t id = (uint32_t(s.gen) << 16) | (index + 1);
    t.entries[index] = GdiDcEntry{id, s.dc.get()};
    return HDC(id);
}

// Puts the default objects into a fresh DC state.
void defaultObjects(GdiDcState &st)
{
    HGDIOBJ pen = gdiStock(BLACK_PEN), brush = gdiStock(WHITE_BRUSH), font = gdiStock(SYSTEM_FONT);
    st.penId = pen.id;
    st.pen = gdiLookup(pen.id)->pen;
    st.brushId = brush.id;
    st.brush = gdiLookup(brush.id)->brush;
    st.fontId = font.id;
    st.font = gdiLookup(font.id)->font;
}

// Divides to the nearest integer with halves away from zero, after moving a negative divisor's
// sign to n: 5 / 2 gives 3, -5 / 2 gives -3 and 7 / -2 gives -4. d must not be zero.
int64_t roundDiv(int64_t n, int64_t d)
{
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return n >= 0 ? (2 * n + d) / (2 * d) : -((-2 * n + d) / (2 * d));
}

LONG clampLong(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Isotropic mapping keeps one scale on both axes: the axis with the larger scale is cut down.
void fixIsotropic(GdiDcState &st)
{
    if (st.mapMode != MM_ISOTROPIC) return;
    int64_t wx = std::llabs(st.winExt.cx), wy = std::llabs(st.winExt.cy);
    int64_t vx = std::llabs(st.vpExt.cx), vy = std::llabs(st.vpExt.cy);
    if (!wx || !wy || !vx || !vy) return;
    // Cross products compare vx / wx with vy / wy without dividing. Window 100 x 100 with viewport
    // 200 x 100 gives 20000 against 10000, so the viewport width is cut to 100. The sign survives,
    // which keeps a flipped axis flipped, and the minimum of 1 keeps later divisions by the extent
    // valid.
    if (vx * wy < vy * wx) {
        int64_t nvy = std::max<int64_t>(1, roundDiv(vx * wy, wx));
        st.vpExt.cy = clampLong(st.vpExt.cy < 0 ? -nvy : nvy);
    } else if (vx * wy > vy * wx) {
        int64_t nvx = std::max<int64_t>(1, roundDiv(vy * wx, wy));
        st.vpExt.cx = clampLong(st.vpExt.cx < 0 ? -nvx : nvx);
    }
}

RECT intersect(const RECT &a, const RECT &b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

}  // namespace

GdiDcEntry *gGdiDcEntries = nullptr;
uint32_t gGdiDcEntryCount = 0;

int gdiLiveDcCount() { return dcTable().live; }

double gdiScaleX(const GdiDcState &st)
{
    if (st.mapMode == MM_TEXT || st.winExt.cx == 0) return 1.0;
    return double(st.vpExt.cx) / double(st.winExt.cx);
}
double gdiScaleY(const GdiDcState &st)
{
    if (st.mapMode == MM_TEXT || st.winExt.cy == 0) return 1.0;
    return double(st.vpExt.cy) / double(st.winExt.cy);
}

// Subtracts the window origin, scales by viewport over window extent and adds the viewport origin,
// in 64 bits until the final clamp. With window extent 2, viewport extent 3, viewport origin 10
// and window origin 0, x = 3 becomes 10 plus 9 / 2 rounded, which is 15. The scaled modes rely on
// nonzero extents, and the extent setters refuse zero there.
void gdiLpToDp(const GdiDcState &st, LONG x, LONG y, LONG *dx, LONG *dy)
{
    if (st.mapMode == MM_TEXT) {
        *dx = clampLong(int64_t(x) - st.winOrg.x + st.vpOrg.x);
        *dy = clampLong(int64_t(y) - st.winOrg.y + st.vpOrg.y);
        return;
    }
    *dx = clampLong(st.vpOrg.x + roundDiv((int64_t(x) - st.winOrg.x) * st.vpExt.cx, st.winExt.cx));
    *dy = clampLong(st.vpOrg.y + roundDiv((int64_t(y) - st.winOrg.y) * st.vpExt.cy, st.winExt.cy));
}

// The inverse swaps the roles of the extents and origins, but rounding makes it inexact: with
// window 100 and viewport 50, logical 3 maps to device 2, which maps back to 4.
void gdiDpToLp(const GdiDcState &st, LONG x, LONG y, LONG *lx, LONG *ly)
{
    if (st.mapMode == MM_TEXT) {
        *lx = clampLong(int64_t(x) - st.vpOrg.x + st.winOrg.x);
        *ly = clampLong(int64_t(y) - st.vpOrg.y + st.winOrg.y);
        return;
    }
    *lx = clampLong(st.winOrg.x + roundDiv((int64_t(x) - st.vpOrg.x) * st.winExt.cx, st.vpExt.cx));
    *ly = clampLong(st.winOrg.y + roundDiv((int64_t(y) - st.vpOrg.y) * st.winExt.cy, st.vpExt.cy));
}

void gdiLpToSurfaceMapped(const GdiDc *d, LONG x, LONG y, int *sx, int *sy)
{
    LONG dx, dy;
    gdiLpToDp(d->st, x, y, &dx, &dy);
    const int64_t LIM = GDI_SURFACE_COORD_LIMIT;
    *sx = int(std::clamp<int64_t>(int64_t(dx) + d->origin.x, -LIM, LIM));
    *sy = int(std::clamp<int64_t>(int64_t(dy) + d->origin.y, -LIM, LIM));
}

// Recomputes what drawing reads in place of the raw state. It has to run after a change of
// surface, clip, pen, raster operation, mapping mode or origin; a missed call would leave the fast
// line path using the old pen pixel or offsets.
void gdiDcUpdate(GdiDc *d)
{
    RECT c{0, 0, 0, 0};
    if (d->surface) {
        c = RECT{0, 0, d->surface->width, d->surface->height};
        if (d->hasBounds) c = intersect(c, d->bounds);
        if (d->st.hasClip) {
            // The DC's clip is in device coordinates and is moved by the origin here, while bounds
            // is already in surface pixels and is used as it is.
            RECT k{d->st.clip.left + d->origin.x, d->st.clip.top + d->origin.y,
                   d->st.clip.right + d->origin.x, d->st.clip.bottom + d->origin.y};
            c = intersect(c, k);
        }
    }
    d->clipS = c;
    d->surfW = d->surface ? d->surface->width : 0;
    d->surfH = d->surface ? d->surface->height : 0;
    const GdiPen *p = d->st.pen.get();
    int style = p ? p->style : PS_NULL;
    bool thin = p && (p->width <= 1 ||
                      (d->st.mapMode != MM_TEXT && std::lround(p->width * std::fabs(gdiScaleX(d->st))) <= 1));
    // The fast line paths skip the mapping, the dash pattern and the raster operation, so they are
    // allowed only when all three are trivial.
    d->fastLine = d->surface && thin && (style == PS_SOLID || style == PS_INSIDEFRAME) &&
                  d->st.rop2 == R2_COPYPEN && d->st.mapMode == MM_TEXT;
    uint32_t px = p ? gdiColourToPixel(p->colour) : 0;
    d->penPixel = (d->surface && d->surface->mono) ? gdiMonoPixel(px) : px;
    // In MM_TEXT these two offsets replace the whole mapping: origin 5, viewport origin 10 and
    // window origin 3 give 12, so logical x = 0 lands on surface column 12. They do not hold in
    // the scaled modes.
    d->offX = d->origin.x + d->st.vpOrg.x - d->st.winOrg.x;
    d->offY = d->origin.y + d->st.vpOrg.y - d->st.winOrg.y;
}

// ---- Creation and deletion -------------------------------------------------------------------

HDC CreateCompatibleDC(HDC dc)
{
    if (dc && !gdiDcLookup(dc)) return HDC();
    auto d = std::make_unique<GdiDc>();
    d->memory = true;
    defaultObjects(d->st);
    HGDIOBJ bm = gdiStock(9);
    GdiObject *o = gdiLookup(bm.id);
    // The stock bitmap gives a new memory DC a surface at once. Its selectedIn is not set, so
    // several DCs can hold it at the same time.
    d->st.bitmapId = bm.id;
    d->bitmap = o->bitmap;
    d->surface = o->bitmap->surface.get();
    gdiDcUpdate(d.get());
    return addDc(std::move(d));
}

// The DC borrows s and does not own it, so the surface must outlive the DC. deviceOrigin is where
// device (0, 0) falls on the surface.
HDC gdiCreateSurfaceDC(GdiSurface *s, POINT deviceOrigin, const RECT *clipOrNull)
{
    if (!s) return HDC();
    auto d = std::make_unique<GdiDc>();
    d->memory = false;
    d->surface = s;
    d->origin = deviceOrigin;
    if (clipOrNull) {
        d->hasBounds = true;
        d->bounds = *clipOrNull;
    }
    defaultObjects(d->st);
    gdiDcUpdate(d.get());
    return addDc(std::move(d));
}

static BOOL deleteDc(HDC dc, bool wantMemory)
{
    DcTable &t = dcTable();
    GdiDc *d = gdiDcLookup(dc);
    if (!d || d->memory != wantMemory) return FALSE;
    // The bitmap has to be released, or its selectedIn would go on naming a dead DC and
    // SelectObject would refuse it everywhere else.
    if (d->bitmap && d->bitmap->selectedIn == dc.id) d->bitmap->selectedIn = 0;
    uint32_t index = (dc.id & 0xFFFFu) - 1;
    DcSlot &s = t.slots[index];
    t.entries[index] = GdiDcEntry{};
    s.dc.reset();
    s.used = false;
    s.gen = uint16_t(s.gen + 1);
    // The generation skips 0 when it wraps from 65535, so the high half of an id stays nonzero.
    if (s.gen == 0) s.gen = 1;
    t.freeSlots.push_back(index);
    --t.live;
    return TRUE;
}

BOOL DeleteDC(HDC dc) { return deleteDc(dc, true); }
void gdiDeleteSurfaceDC(HDC dc) { deleteDc(dc, false); }

GdiSurface *gdiDcSurface(HDC dc)
{
    GdiDc *d = gdiDcLookup(dc);
    return d ? d->surface : nullptr;
}

int SaveDC(HDC dc)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return 0;
    d->saved.push_back(d->st);
    return int(d->saved.size());
}

BOOL RestoreDC(HDC dc, int saved)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return FALSE;
    int n = int(d->saved.size());
    // A negative value counts back from the newest level: with three saved, -1 gives 3. The levels
    // above the restored one are dropped with it, so restoring level 1 empties the stack. 0 is
    // refused.
    int level = saved < 0 ? n + 1 + saved : saved;
    if (level < 1 || level > n) return FALSE;
    GdiDcState st = d->saved[size_t(level - 1)];
    d->saved.resize(size_t(level - 1));
    // The bitmap is not part of the saved state we restore: a bitmap is owned by one DC.
    st.bitmapId = d->st.bitmapId;
    d->st = st;
    gdiDcUpdate(d);
    return TRUE;
}

int GetDeviceCaps(HDC dc, int index)
{
    GdiDc *d = gdiDcLookup(dc);
    int w = d && d->surface ? d->surface->width : 0;
    int h = d && d->surface ? d->surface->height : 0;
    switch (index) {
    case HORZRES:
        return w;
    case VERTRES:
        return h;
    case HORZSIZE:
        return int(std::lround(w * 25.4 / LOGICAL_DPI));
    case VERTSIZE:
        return int(std::lround(h * 25.4 / LOGICAL_DPI));
    case BITSPIXEL:
        return d && d->surface && d->surface->mono ? 1 : 32;
    case PLANES:
        return 1;
    case NUMCOLORS:
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return LOGICAL_DPI;
    case SIZEPALETTE:
        return 0;
    default:
        return 0;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d) return HGDIOBJ();
    switch (type) {
    case OBJ_PEN:
        return HGDIOBJ(d->st.penId);
    case OBJ_BRUSH:
        return HGDIOBJ(d->st.brushId);
    case OBJ_FONT:
        return HGDIOBJ(d->st.fontId);
    case OBJ_BITMAP:
        return HGDIOBJ(d->st.bitmapId);
    default:
        return HGDIOBJ();
    }
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj)
{
    GdiDc *d = gdiDcLookup(dc);
    GdiObject *o = gdiLookup(obj.id);
    if (!d || !o) return HGDIOBJ();
    HGDIOBJ old;
    switch (o->kind) {
    case GdiKind::Pen:
        // The pen already in the DC: nothing changes (pens never change after creation).
        // The renderer selects its pen again after every element.
        if (d->st.penId == obj.id && d->st.pen == o->pen) return obj;
        old = HGDIOBJ(d->st.penId);
        d->st.penId = obj.id;
        d->st.pen = o->pen;
        break;
    case GdiKind::Brush:
        old = HGDIOBJ(d->st.brushId);
        d->st.brushId = obj.id;
        d->st.brush = o->brush;
        break;
    case GdiKind::Font:
        old = HGDIOBJ(d->st.fontId);
        d->st.fontId = obj.id;
        d->st.font = o->font;
        break;
    case GdiKind::Bitmap: {
        // Only memory DCs take bitmaps, and a bitmap lives in one DC at a time.
        if (!d->memory) return HGDIOBJ();
        GdiBitmap *bm = o->bitmap.get();
        if (!o->stock && bm->selectedIn != 0 && bm->selectedIn != dc.id) return HGDIOBJ();
        old = HGDIOBJ(d->st.bitmapId);
        // Releasing the old bitmap comes before claiming the new one: when both are the same
        // bitmap, the other order would leave it marked as free.
        if (d->bitmap && d->bitmap->selectedIn == dc.id) d->bitmap->selectedIn = 0;
        if (!o->stock) bm->selectedIn = dc.id;
        d->st.bitmapId = obj.id;
        d->bitmap = o->bitmap;
        d->surface = bm->surface.get();
        break;
    }
    case GdiKind::Region: {
        // Selecting a region returns the clip result code in a handle, not an old object, and
        // SelectClipRgn has already refreshed the derived state.
        int r = SelectClipRgn(dc, HRGN(obj));
        return HGDIOBJ(uint32_t(r));
    }
    default:
        return HGDIOBJ();
    }
    gdiDcUpdate(d);
    return old;
}

// ---- Attributes ------------------------------------------------------------------------------

#define DC_OR(ret)                                                                                           \
    GdiDc *d = gdiDcLookup(dc);                                                                              \
    if (!d) return ret

int SetROP2(HDC dc, int mode)
{
    // DC_OR declares d and leaves the function with the given value when the handle is not live,
    // so the code after it needs no null test.
    DC_OR(0);
    if (mode < R2_BLACK || mode > R2_WHITE) return 0;
    int old = d->st.rop2;
    d->st.rop2 = mode;
    gdiDcUpdate(d);
    return old;
}
int GetROP2(HDC dc)
{
    DC_OR(0);
    return d->st.rop2;
}

int SetPolyFillMode(HDC dc, int mode)
{
    DC_OR(0);
    if (mode != ALTERNATE && mode != WINDING) return 0;
    int old = d->st.fillMode;
    // Nothing in the derived state reads the fill mode, so gdiDcUpdate is not needed. The same
    // holds for the background, text, stretch, arc and brush-origin setters.
    d->st.fillMode = mode;
    return old;
}
int GetPolyFillMode(HDC dc)
{
    DC_OR(0);
    return d->st.fillMode;
}

int SetBkMode(HDC dc, int mode)
{
    DC_OR(0);
    if (mode != OPAQUE && mode != TRANSPARENT) return 0;
    int old = d->st.bkMode;
    d->st.bkMode = mode;
    return old;
}
int GetBkMode(HDC dc)
{
    DC_OR(0);
    return d->st.bkMode;
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    DC_OR(CLR_INVALID);
    COLORREF old = d->st.bkColour;
    d->st.bkColour = colour & 0xFFFFFFu;
    return old;
}
COLORREF GetBkColor(HDC dc)
{
    DC_OR(CLR_INVALID);
    return d->st.bkColour;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    DC_OR(CLR_INVALID);
    COLORREF old = d->st.textColour;
    d->st.textColour = colour & 0xFFFFFFu;
    return old;
}
COLORREF GetTextColor(HDC dc)
{
    DC_OR(CLR_INVALID);
    return d->st.textColour;
}

UINT SetTextAlign(HDC dc, UINT align)
{
    DC_OR(GDI_ERROR);
    UINT old = d->st.textAlign;
    d->st.textAlign = align;
    return old;
}
UINT GetTextAlign(HDC dc)
{
    DC_OR(GDI_ERROR);
    return d->st.textAlign;
}

int SetStretchBltMode(HDC dc, int mode)
{
    DC_OR(0);
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = d->st.stretchMode;
    d->st.stretchMode = mode;
    return old;
}
int GetStretchBltMode(HDC dc)
{
    DC_OR(0);
    return d->st.stretchMode;
}

int SetArcDirection(HDC dc, int dir)
{
    DC_OR(0);
    if (dir != AD_COUNTERCLOCKWISE && dir != AD_CLOCKWISE) return 0;
    int old = d->st.arcDirection;
    d->st.arcDirection = dir;
    return old;
}
int GetArcDirection(HDC dc)
{
    DC_OR(0);
    return d->st.arcDirection;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.brushOrg;
    d->st.brushOrg = POINT{x, y};
    return TRUE;
}
BOOL GetBrushOrgEx(HDC dc, LPPOINT out)
{
    DC_OR(FALSE);
    if (out) *out = d->st.brushOrg;
    return TRUE;
}

// ---- Mapping ---------------------------------------------------------------------------------

int SetMapMode(HDC dc, int mode)
{
    DC_OR(0);
    if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) return 0;
    int old = d->st.mapMode;
    if (mode == MM_TEXT) {
        // Going back to MM_TEXT resets both extents, so a later scaled mode starts at 1:1 and not
        // with the last scale.
        d->st.winExt = SIZE{1, 1};
        d->st.vpExt = SIZE{1, 1};
    }
    d->st.mapMode = mode;
    fixIsotropic(d->st);
    gdiDcUpdate(d);
    return old;
}
int GetMapMode(HDC dc)
{
    DC_OR(0);
    return d->st.mapMode;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.winOrg;
    d->st.winOrg = POINT{x, y};
    gdiDcUpdate(d);
    return TRUE;
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT out)
{
    DC_OR(FALSE);
    if (out) *out = d->st.winOrg;
    return TRUE;
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.winOrg;
    d->st.winOrg.x = clampLong(int64_t(d->st.winOrg.x) + dx);
    d->st.winOrg.y = clampLong(int64_t(d->st.winOrg.y) + dy);
    gdiDcUpdate(d);
    return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.vpOrg;
    d->st.vpOrg = POINT{x, y};
    gdiDcUpdate(d);
    return TRUE;
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT out)
{
    DC_OR(FALSE);
    if (out) *out = d->st.vpOrg;
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.vpOrg;
    d->st.vpOrg.x = clampLong(int64_t(d->st.vpOrg.x) + dx);
    d->st.vpOrg.y = clampLong(int64_t(d->st.vpOrg.y) + dy);
    gdiDcUpdate(d);
    return TRUE;
}

BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.winExt;
    if (d->st.mapMode == MM_TEXT) return TRUE;  // fixed 1:1
    if (x == 0 || y == 0) return FALSE;
    d->st.winExt = SIZE{x, y};
    // Trimming changes the viewport and not the window, and it does not undo itself, so the order
    // of the two setters matters. Starting from 1 x 1, window 200 x 100 and then viewport 200 x
    // 100 keeps 200 x 100; in the other order the viewport is cut to 100 x 100 and then to 100 x
    // 50.
    fixIsotropic(d->st);
    gdiDcUpdate(d);
    return TRUE;
}
BOOL GetWindowExtEx(HDC dc, LPSIZE out)
{
    DC_OR(FALSE);
    if (out) *out = d->st.winExt;
    return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old)
{
    DC_OR(FALSE);
    if (old) *old = d->st.vpExt;
    if (d->st.mapMode == MM_TEXT) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    d->st.vpExt = SIZE{x, y};
    fixIsotropic(d->st);
    gdiDcUpdate(d);
    return TRUE;
}
BOOL GetViewportExtEx(HDC dc, LPSIZE out)
{
    DC_OR(FALSE);
    if (out) *out = d->st.vpExt;
    return TRUE;
}

BOOL DPtoLP(HDC dc, LPPOINT points, int count)
{
    DC_OR(FALSE);
    if (!points && count > 0) return FALSE;
    for (int i = 0; i < count; ++i) gdiDpToLp(d->st, points[i].x, points[i].y, &points[i].x, &points[i].y);
    return TRUE;
}

BOOL LPtoDP(HDC dc, LPPOINT points, int count)
{
    DC_OR(FALSE);
    if (!points && count > 0) return FALSE;
    for (int i = 0; i < count; ++i) gdiLpToDp(d->st, points[i].x, points[i].y, &points[i].x, &points[i].y);
    return TRUE;
}

// ---- Clipping --------------------------------------------------------------------------------

int SelectClipRgn(HDC dc, HRGN rgn)
{
    DC_OR(ERROR);
    if (!rgn) {
        d->st.hasClip = false;
        gdiDcUpdate(d);
        return SIMPLEREGION;
    }
    GdiObject *o = gdiLookup(rgn.id);
    if (!o || o->kind != GdiKind::Region) return ERROR;
    d->st.hasClip = true;
    d->st.clip = o->region->box;  // a copy: the caller may delete the region at once
    gdiDcUpdate(d);
    // The answer describes the clip that is left on the surface, so a region lying wholly outside
    // it yields NULLREGION.
    return d->clipS.left < d->clipS.right && d->clipS.top < d->clipS.bottom ? SIMPLEREGION : NULLREGION;
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
    DC_OR(ERROR);
    LONG l, t, r, b;
    gdiLpToDp(d->st, left, top, &l, &t);
    gdiLpToDp(d->st, right, bottom, &r, &b);
    // A negative extent swaps the mapped corners, so they are put in order. The clip is stored in
    // device coordinates and does not move when the mapping changes later.
    RECT k{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    if (d->st.hasClip) k = intersect(k, d->st.clip);
    d->st.hasClip = true;
    d->st.clip = k;
    gdiDcUpdate(d);
    return d->clipS.left < d->clipS.right && d->clipS.top < d->clipS.bottom ? SIMPLEREGION : NULLREGION;
}

int GetClipBox(HDC dc, LPRECT out)
{
    DC_OR(ERROR);
    const RECT &c = d->clipS;
    bool empty = c.left >= c.right || c.top >= c.bottom;
    if (out) {
        LONG l, t, r, b;
        gdiDpToLp(d->st, c.left - d->origin.x, c.top - d->origin.y, &l, &t);
        gdiDpToLp(d->st, c.right - d->origin.x, c.bottom - d->origin.y, &r, &b);
        *out = RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
        if (empty) *out = RECT{0, 0, 0, 0};
    }
    return empty ? NULLREGION : SIMPLEREGION;
}
