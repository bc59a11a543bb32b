// GDI objects: the handle table with generation bits, stock objects, and the creation,
// description and deletion of pens, brushes, bitmaps, regions and fonts.
#include "platform/gdi/gdi_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// Handle ids: low 16 bits the slot number + 1, high 16 bits the slot's generation (never 0).
const uint32_t MAX_SLOTS = 0xFFFFu;
// Freed slots are reused only after this many others are waiting, so a stale id stays
// stale for a long time even before its generation wraps.
const size_t REUSE_AFTER = 4096;

// A slot outlives the objects put into it. gen tells its present holder from earlier ones, and a
// handle carries a copy of it. used is a separate flag because a freed slot already has the
// generation its next object will get.
struct Slot {
    uint16_t gen = 1;
    bool used = false;
    GdiObject obj;
};

// A bound for tests of the low-resource paths: -1 for none.
int gObjectLimit = -1;

// The slots vector grows and does not shrink; a released index waits in freeSlots, oldest first.
// live counts stock objects too. A pointer from gdiLookup points into slots, so it must not be
// kept across gdiAddObject, whose emplace_back may move the whole vector.
struct ObjectTable {
    std::vector<Slot> slots;
    std::deque<uint32_t> freeSlots;
    int live = 0;
    bool stockMade = false;
    uint32_t stock[DC_PEN + 1] = {};
};

ObjectTable &table()
{
    static ObjectTable *t = new ObjectTable;  // never destroyed: objects may outlive statics
    return *t;
}

// MAX_SLOTS keeps index at 0xFFFE or below, so index + 1 fits the low half and is not 0. Slot
// index 4 in generation 2 gives 0x00020005.
uint32_t makeId(uint32_t index, uint16_t gen) { return (uint32_t(gen) << 16) | (index + 1); }

// The caller must have checked that the slot is in use: releasing one twice would queue its index
// twice and hand one slot to two objects.
void releaseSlot(uint32_t index)
{
    ObjectTable &t = table();
    Slot &s = t.slots[index];
    s.used = false;
    // This drops the table's references only. A pen, brush or font that a DC still shares lives on
    // until the DC lets go of it.
    s.obj = GdiObject();
    // The generation moves at release, not at reuse, so old handles fail from this moment. After
    // 0xFFFF it wraps to 0 and is lifted to 1, which keeps the high half of an id non-zero.
    s.gen = uint16_t(s.gen + 1);
    if (s.gen == 0) s.gen = 1;
    t.freeSlots.push_back(index);
    --t.live;
}

void makeStock();

}  // namespace

// The pointer is good for immediate use: it is borrowed from the table and lasts until the object
// is deleted or another one is added.
GdiObject *gdiLookup(uint32_t id)
{
    if (id == 0) return nullptr;
    ObjectTable &t = table();
    uint32_t index = (id & 0xFFFFu) - 1;
    // An id such as 0x00030000 is not 0 but names no slot, since slot numbers in ids start at 1.
    if ((id & 0xFFFFu) == 0 || index >= t.slots.size()) return nullptr;
    Slot &s = t.slots[index];
    // If id 0x00020005 was released, slot index 4 is now in generation 3, so 3 != 2 and the old id
    // finds nothing even when a new object sits there.
    if (!s.used || s.gen != (id >> 16)) return nullptr;
    return &s.obj;
}

// Returns 0 when the limit is reached or all slots are taken. The Create functions wrap that 0 as
// a null handle, so failure needs no separate path in them.
uint32_t gdiAddObject(GdiObject &&obj)
{
    ObjectTable &t = table();
    // Stock objects are exempt from the limit and are not counted against it, so the stock set can
    // still be built under a limit of 0.
    if (gObjectLimit >= 0 && !obj.stock && gdiLiveObjectCount() >= gObjectLimit) return 0;
    uint32_t index;
    // With 4096 slots waiting, the table still grows; with 4097, the one freed longest ago is
    // taken. A table at its full size takes any waiting slot, however few there are.
    if (t.freeSlots.size() > REUSE_AFTER || (t.slots.size() >= MAX_SLOTS && !t.freeSlots.empty())) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else if (t.slots.size() < MAX_SLOTS) {
        index = uint32_t(t.slots.size());
        t.slots.emplace_back();
    } else {
        return 0;
    }
    Slot &s = t.slots[index];
    s.used = true;
    s.obj = std::move(obj);
    ++t.live;
    return makeId(index, s.gen);
}

// A limit below the present count removes nothing; it makes further creations fail until enough
// objects are deleted.
void gdiSetObjectLimit(int limit) { gObjectLimit = limit < 0 ? -1 : limit; }

// Stock entries are looked up rather than assumed, so those that are still 0 or could not be made
// are not subtracted.
int gdiLiveObjectCount()
{
    ObjectTable &t = table();
    int stock = 0;
    for (uint32_t id : t.stock)
        if (id && gdiLookup(id)) ++stock;
    return t.live - stock;
}

namespace {

// Negative widths become 0, and the colour is cut to its 24 colour bits so that flag bits in the
// top byte of a COLORREF are not stored.
uint32_t addPen(int style, int width, COLORREF colour, bool stock = false)
{
    GdiObject o;
    o.kind = GdiKind::Pen;
    o.stock = stock;
    o.pen = std::make_shared<GdiPen>();
    o.pen->style = style;
    o.pen->width = width < 0 ? 0 : width;
    o.pen->colour = colour & 0xFFFFFFu;
    return gdiAddObject(std::move(o));
}

uint32_t addBrush(std::shared_ptr<GdiBrush> b, bool stock = false)
{
    GdiObject o;
    o.kind = GdiKind::Brush;
    o.stock = stock;
    o.brush = std::move(b);
    return gdiAddObject(std::move(o));
}

std::shared_ptr<GdiBrush> solidBrush(COLORREF c)
{
    auto b = std::make_shared<GdiBrush>();
    b->style = BS_SOLID;
    b->colour = c & 0xFFFFFFu;
    return b;
}

// Stores the description alone. The face stays empty until faceFor in gdi_text.cpp first needs it
// at some scale.
uint32_t addFont(const LOGFONTA &lf, bool stock = false)
{
    GdiObject o;
    o.kind = GdiKind::Font;
    o.stock = stock;
    o.font = std::make_shared<GdiFont>();
    o.font->lf = lf;
    // A caller's name may fill the whole array without a terminator, and the text code reads it as
    // a C string.
    o.font->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return gdiAddObject(std::move(o));
}

// The stock fonts pass negative heights, which faceFor reads as em sizes: -12 asks for an em of 12
// units, not a cell of 12.
LOGFONTA stockFont(int height, int weight, const char *face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return lf;
}

uint32_t addBitmap(int w, int h, bool mono, bool stock = false)
{
    auto bm = std::make_shared<GdiBitmap>();
    // New bitmaps start black, as the system's do.
    bm->surface.reset(gdiSurfaceCreateFilled(w, h, 0u));
    // Refusing here means a bitmap object made by this function has a surface. CreatePatternBrush,
    // the bit copying functions and GetObjectA dereference it without a test.
    if (!bm->surface) return 0;
    bm->surface->mono = mono;
    GdiObject o;
    o.kind = GdiKind::Bitmap;
    o.stock = stock;
    o.bitmap = std::move(bm);
    return gdiAddObject(std::move(o));
}

void makeStock()
{
    ObjectTable &t = table();
    if (t.stockMade) return;
    // Set before the objects are made, so the set is built once. An entry that failed stays 0 and
    // is not tried again.
    t.stockMade = true;
    t.stock[WHITE_BRUSH] = addBrush(solidBrush(RGB(255, 255, 255)), true);
    t.stock[LTGRAY_BRUSH] = addBrush(solidBrush(RGB(192, 192, 192)), true);
    t.stock[GRAY_BRUSH] = addBrush(solidBrush(RGB(128, 128, 128)), true);
    t.stock[DKGRAY_BRUSH] = addBrush(solidBrush(RGB(64, 64, 64)), true);
    t.stock[BLACK_BRUSH] = addBrush(solidBrush(RGB(0, 0, 0)), true);
    auto nullBrush = std::make_shared<GdiBrush>();
    nullBrush->style = BS_NULL;
    t.stock[NULL_BRUSH] = addBrush(nullBrush, true);
    t.stock[WHITE_PEN] = addPen(PS_SOLID, 0, RGB(255, 255, 255), true);
    t.stock[BLACK_PEN] = addPen(PS_SOLID, 0, RGB(0, 0, 0), true);
    t.stock[NULL_PEN] = addPen(PS_NULL, 0, 0, true);
    t.stock[OEM_FIXED_FONT] = addFont(stockFont(-12, FW_NORMAL, "DejaVu Sans Mono"), true);
    t.stock[ANSI_FIXED_FONT] = addFont(stockFont(-12, FW_NORMAL, "DejaVu Sans Mono"), true);
    t.stock[ANSI_VAR_FONT] = addFont(stockFont(-11, FW_NORMAL, "DejaVu Sans"), true);
    t.stock[SYSTEM_FONT] = addFont(stockFont(-13, FW_BOLD, "DejaVu Sans"), true);
    t.stock[DEVICE_DEFAULT_FONT] = addFont(stockFont(-13, FW_NORMAL, "DejaVu Sans"), true);
    t.stock[SYSTEM_FIXED_FONT] = addFont(stockFont(-13, FW_NORMAL, "DejaVu Sans Mono"), true);
    t.stock[DEFAULT_GUI_FONT] = addFont(stockFont(-11, FW_NORMAL, "DejaVu Sans"), true);
    t.stock[DC_BRUSH] = addBrush(solidBrush(RGB(255, 255, 255)), true);
    t.stock[DC_PEN] = addPen(PS_SOLID, 0, RGB(0, 0, 0), true);
    // Slot 9 (unused by Win32's numbering) holds the 1x1 mask every new memory DC starts with.
    t.stock[9] = addBitmap(1, 1, true, true);
    // The palette is a kind without data: none of the shared pointers is set, and GetObjectA
    // answers 0 for it.
    GdiObject pal;
    pal.kind = GdiKind::Palette;
    pal.stock = true;
    t.stock[DEFAULT_PALETTE] = gdiAddObject(std::move(pal));
}

}  // namespace

HGDIOBJ gdiStock(int which)
{
    makeStock();
    // Numbers in range that have no object hold 0 in the table and so give a null handle as well.
    if (which < 0 || which > DC_PEN) return HGDIOBJ();
    return HGDIOBJ(table().stock[which]);
}

HGDIOBJ GetStockObject(int which)
{
    if (which == 9) return HGDIOBJ();  // internal default bitmap, not a Win32 stock object
    return gdiStock(which);
}

HPEN CreatePen(int style, int width, COLORREF colour)
{
    makeStock();
    // The mask removes the end cap, join and type bits, leaving the bare line style. Styles after
    // PS_INSIDEFRAME are refused.
    int s = style & PS_STYLE_MASK;
    if (s > PS_INSIDEFRAME) return HPEN();
    // Styled pens wider than one pixel draw solid, as the system's wide pens do.
    if (width > 1 && s >= PS_DASH && s <= PS_DASHDOTDOT) s = PS_SOLID;
    return HPEN(addPen(s, width, colour));
}

// The width is taken from lopnWidth.x; the y member is not used.
HPEN CreatePenIndirect(const LOGPEN *lp)
{
    if (!lp) return HPEN();
    return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    makeStock();
    return HBRUSH(addBrush(solidBrush(colour)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF colour)
{
    makeStock();
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return HBRUSH();
    auto b = std::make_shared<GdiBrush>();
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->colour = colour & 0xFFFFFFu;
    return HBRUSH(addBrush(b));
}

// The brush takes a copy of the pixels, so the bitmap may be changed or deleted afterwards without
// altering the brush.
HBRUSH CreatePatternBrush(HBITMAP bitmap)
{
    makeStock();
    GdiObject *o = gdiLookup(bitmap.id);
    if (!o || o->kind != GdiKind::Bitmap) return HBRUSH();
    const GdiSurface *s = o->bitmap->surface.get();
    auto b = std::make_shared<GdiBrush>();
    b->style = BS_PATTERN;
    b->patW = s->width;
    b->patH = s->height;
    b->patMono = s->mono;
    // The copy is packed with patW pixels per row, while the surface's rows are stride pixels
    // apart. That is why the rows are copied one by one.
    b->pattern.resize(size_t(s->width) * s->height);
    for (int y = 0; y < s->height; ++y)
        std::memcpy(&b->pattern[size_t(y) * s->width], &s->pixels[size_t(y) * s->stride],
                    size_t(s->width) * sizeof(uint32_t));
    return HBRUSH(addBrush(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH *lb)
{
    if (!lb) return HBRUSH();
    switch (lb->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(lb->lbColor);
    case BS_NULL:
        // This hands out the shared stock brush, not a new object. DeleteObject on it reports
        // success and leaves it in place.
        return HBRUSH(gdiStock(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
        // For a pattern brush the lbHatch member carries the bitmap's handle instead of a hatch
        // style.
        return CreatePatternBrush(HBITMAP(uint32_t(lb->lbHatch)));
    default:
        return HBRUSH();
    }
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits)
{
    makeStock();
    if (width < 0 || height < 0 || planes != 1) return HBITMAP();
    if (bitsPerPixel != 1 && bitsPerPixel != 32) return HBITMAP();
    bool mono = bitsPerPixel == 1;
    // An empty size gives a 1x1 mask whatever depth was asked for. The caller's bits are dropped
    // because they were laid out for a bitmap with no pixels.
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        mono = true;
        bits = nullptr;
    }
    uint32_t id = addBitmap(width, height, mono);
    if (!id) return HBITMAP();
    HBITMAP bm(id);
    if (bits) {
        // Mask rows are padded to 16 bits: a width of 17 needs 2 words, so 4 bytes per row and 12
        // for three rows. This must agree with the row size SetBitmapBits works out.
        LONG bytes = mono ? LONG(((width + 15) / 16) * 2) * height : LONG(width) * 4 * height;
        SetBitmapBits(bm, DWORD(bytes), bits);
    }
    return bm;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height)
{
    makeStock();
    if (width < 0 || height < 0) return HBITMAP();
    bool mono = false;
    // A null DC gives a 32-bit bitmap, but a handle that is not null and not found is an error.
    if (dc) {
        GdiDc *d = gdiDcLookup(dc);
        if (!d) return HBITMAP();
        // A memory DC makes bitmaps like the one selected in it: a fresh memory DC
        // therefore makes masks.
        mono = d->memory && d->surface && d->surface->mono;
    }
    if (width == 0 || height == 0) {
        width = 1;
        height = 1;
        mono = true;
    }
    return HBITMAP(addBitmap(width, height, mono));
}

// Copies whole rows and returns the bytes written. For a mask 10 wide and 3 high a row is 2 bytes,
// so a 5 byte buffer receives two rows and the result is 4; a buffer smaller than one row gives 0.
LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, LPVOID out)
{
    GdiObject *o = gdiLookup(bitmap.id);
    if (!o || o->kind != GdiKind::Bitmap || !out || bytes <= 0) return 0;
    const GdiSurface *s = o->bitmap->surface.get();
    auto *dst = static_cast<uint8_t *>(out);
    LONG done = 0;
    if (s->mono) {
        LONG rowBytes = LONG(((s->width + 15) / 16) * 2);
        for (int y = 0; y < s->height && done + rowBytes <= bytes; ++y) {
            // Bits are only ORed in below, so the row must start at zero; this also sets the
            // padding bits to 0.
            std::memset(dst + done, 0, size_t(rowBytes));
            // The leftmost pixel goes into the highest bit: x = 10 lands in byte 1 with mask 0x80
            // >> 2, that is 0x20.
            for (int x = 0; x < s->width; ++x)
                if (s->pixels[size_t(y) * s->stride + x]) dst[done + x / 8] |= uint8_t(0x80 >> (x % 8));
            done += rowBytes;
        }
    } else {
        LONG rowBytes = LONG(s->width) * 4;
        for (int y = 0; y < s->height && done + rowBytes <= bytes; ++y) {
            std::memcpy(dst + done, &s->pixels[size_t(y) * s->stride], size_t(rowBytes));
            done += rowBytes;
        }
    }
    return done;
}

// The mirror of GetBitmapBits, with the same row layout. Rows that the given bytes do not cover
// completely keep their old pixels.
LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void *bits)
{
    GdiObject *o = gdiLookup(bitmap.id);
    if (!o || o->kind != GdiKind::Bitmap || !bits) return 0;
    GdiSurface *s = o->bitmap->surface.get();
    const auto *src = static_cast<const uint8_t *>(bits);
    LONG done = 0;
    if (s->mono) {
        LONG rowBytes = LONG(((s->width + 15) / 16) * 2);
        for (int y = 0; y < s->height && DWORD(done + rowBytes) <= bytes; ++y) {
            // Each bit becomes full white or full black, the two values a mono surface may hold.
            for (int x = 0; x < s->width; ++x)
                s->pixels[size_t(y) * s->stride + x] =
                    (src[done + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFu : 0u;
            done += rowBytes;
        }
    } else {
        LONG rowBytes = LONG(s->width) * 4;
        for (int y = 0; y < s->height && DWORD(done + rowBytes) <= bytes; ++y) {
            uint32_t *row = &s->pixels[size_t(y) * s->stride];
            std::memcpy(row, src + done, size_t(rowBytes));
            // The fourth byte of a source pixel is cleared, because surface pixels are 0x00RRGGBB.
            for (int x = 0; x < s->width; ++x) row[x] &= 0xFFFFFFu;
            done += rowBytes;
        }
    }
    return done;
}

// The surface stays owned by the bitmap; the caller must not free it or use it after the bitmap is
// gone.
GdiSurface *gdiBitmapSurface(HBITMAP bitmap)
{
    GdiObject *o = gdiLookup(bitmap.id);
    if (!o || o->kind != GdiKind::Bitmap) return nullptr;
    return o->bitmap->surface.get();
}

// Edges may come in either order: 10, 5, 2, 9 becomes left 2, top 5, right 10, bottom 9. A stored
// box can therefore be empty but not inverted.
static RECT normalRect(int l, int t, int r, int b)
{
    RECT rc{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
    return rc;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    makeStock();
    GdiObject o;
    o.kind = GdiKind::Region;
    o.region = std::make_shared<GdiRegion>();
    o.region->box = normalRect(left, top, right, bottom);
    return HRGN(gdiAddObject(std::move(o)));
}

HRGN CreateRectRgnIndirect(const RECT *r)
{
    if (!r) return HRGN();
    return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

// Changes the region behind the handle in place, so the handle stays the same.
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom)
{
    GdiObject *o = gdiLookup(rgn.id);
    if (!o || o->kind != GdiKind::Region) return FALSE;
    o->region->box = normalRect(left, top, right, bottom);
    return TRUE;
}

int GetRgnBox(HRGN rgn, LPRECT out)
{
    GdiObject *o = gdiLookup(rgn.id);
    if (!o || o->kind != GdiKind::Region) return ERROR;
    const RECT &b = o->region->box;
    bool empty = b.left >= b.right || b.top >= b.bottom;
    // An empty region is reported as all zeros, even if its stored box is, say, 5, 5, 5, 9. On
    // ERROR the caller's rectangle is not touched.
    if (out) *out = empty ? RECT{0, 0, 0, 0} : b;
    return empty ? NULLREGION : SIMPLEREGION;
}

HFONT CreateFontIndirectA(const LOGFONTA *lf)
{
    makeStock();
    if (!lf) return HFONT();
    return HFONT(addFont(*lf));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    // The test against 0 comes before the narrowing: a plain cast would turn a true value such as
    // 0x100 into 0.
    lf.lfItalic = BYTE(italic != 0);
    lf.lfUnderline = BYTE(underline != 0);
    lf.lfStrikeOut = BYTE(strikeOut != 0);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // A name that is too long is cut to fit. Without a name the field stays empty, and the text
    // code then picks DejaVu Sans.
    if (face) std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", face);
    return CreateFontIndirectA(&lf);
}

BOOL DeleteObject(HGDIOBJ obj)
{
    GdiObject *o = gdiLookup(obj.id);
    if (!o) return FALSE;
    // Stock objects are shared by all callers, so the call succeeds without releasing anything.
    if (o->stock) return TRUE;
    // A bitmap selected into a DC stays until it is selected out; pens, brushes and fonts
    // may go at once, the DCs holding them keep their data alive until they select another.
    if (o->kind == GdiKind::Bitmap && o->bitmap->selectedIn != 0) return FALSE;
    releaseSlot((obj.id & 0xFFFFu) - 1);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj)
{
    GdiObject *o = gdiLookup(obj.id);
    if (!o) return 0;
    switch (o->kind) {
    case GdiKind::Pen:
        return OBJ_PEN;
    case GdiKind::Brush:
        return OBJ_BRUSH;
    case GdiKind::Bitmap:
        return OBJ_BITMAP;
    case GdiKind::Font:
        return OBJ_FONT;
    case GdiKind::Region:
        return OBJ_REGION;
    case GdiKind::Palette:
        return OBJ_PAL;
    default:
        return 0;
    }
}

int GetObjectA(HGDIOBJ obj, int size, LPVOID out)
{
    GdiObject *o = gdiLookup(obj.id);
    if (!o) return 0;
    // With no output buffer the answer is the size needed. A buffer that is too small gets nothing
    // and gives 0, so a structure is not copied in part.
    auto give = [&](const void *src, int n) {
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, src, size_t(n));
        return n;
    };
    switch (o->kind) {
    case GdiKind::Pen: {
        LOGPEN lp{};
        lp.lopnStyle = UINT(o->pen->style);
        lp.lopnWidth.x = o->pen->width;
        lp.lopnColor = o->pen->colour;
        return give(&lp, int(sizeof lp));
    }
    case GdiKind::Brush: {
        LOGBRUSH lb{};
        lb.lbStyle = UINT(o->brush->style);
        lb.lbColor = o->brush->colour;
        // For a pattern brush this is 0, as the brush keeps the pixels and not the bitmap's
        // handle.
        lb.lbHatch = ULONG_PTR(o->brush->hatch);
        return give(&lb, int(sizeof lb));
    }
    case GdiKind::Bitmap: {
        const GdiSurface *s = o->bitmap->surface.get();
        BITMAP bm{};
        bm.bmWidth = s->width;
        bm.bmHeight = s->height;
        // The same row sizes as GetBitmapBits writes, so bmWidthBytes times bmHeight is the buffer
        // that takes the whole bitmap.
        bm.bmWidthBytes = s->mono ? ((s->width + 15) / 16) * 2 : s->width * 4;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = WORD(s->mono ? 1 : 32);
        return give(&bm, int(sizeof bm));
    }
    case GdiKind::Font:
        return give(&o->font->lf, int(sizeof(LOGFONTA)));
    default:
        return 0;
    }
}
