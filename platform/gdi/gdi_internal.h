// Internal state of the drawing layer shared by its source files: surfaces, the object and
// DC handle tables, the DC record and the rasteriser's entry points. Not for use outside
// platform/gdi.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A surface's pixels. Large stores (window-sized surfaces) are mapped on their own with their
// pages in place: every pixel is written at once anyway, and one call is cheaper than a page
// fault per 4 KB. Such fresh pages are zero already, so a store asked for black (bitmaps) is
// not written again.
class GdiPixels {
public:
    GdiPixels() = default;
    // count pixels of the value fill; std::bad_alloc when there is no memory.
    GdiPixels(size_t count, uint32_t fill);
    GdiPixels(const GdiPixels &other);
    GdiPixels &operator=(const GdiPixels &other);
    GdiPixels(GdiPixels &&other) noexcept { swap(other); }
    GdiPixels &operator=(GdiPixels &&other) noexcept
    {
        GdiPixels gone(std::move(*this));
        swap(other);
        return *this;
    }
    ~GdiPixels();
    void swap(GdiPixels &other) noexcept
    {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
    }
    uint32_t *data() { return mData; }
    const uint32_t *data() const { return mData; }
    size_t size() const { return mSize; }
    uint32_t &operator[](size_t i) { return mData[i]; }
    const uint32_t &operator[](size_t i) const { return mData[i]; }

private:
    uint32_t *mData = nullptr;
    size_t mSize = 0;
};

struct GdiSurface {
    int width = 1;
    int height = 1;
    int stride = 1;
    bool mono = false;  // a 1-bit mask: every pixel is 0x000000 or 0xFFFFFF
    GdiPixels pixels;
};

// COLORREF (0x00BBGGRR) to surface pixel (0x00RRGGBB) and back.
inline uint32_t gdiColourToPixel(COLORREF c)
{
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF gdiPixelToColour(uint32_t p)
{
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}
// A colour as a mask surface stores it: white for light colours, black for dark ones.
inline uint32_t gdiMonoPixel(uint32_t p)
{
    unsigned sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum >= 384 ? 0xFFFFFFu : 0u;
}

enum class GdiKind : uint8_t { None, Pen, Brush, Bitmap, Font, Region, Palette };

struct GdiPen {
    int style = PS_SOLID;
    int width = 0;
    COLORREF colour = 0;
};

struct GdiBrush {
    int style = BS_SOLID;
    int hatch = 0;
    COLORREF colour = 0;
    // BS_PATTERN: a private copy of the pattern bitmap's pixels
    int patW = 0;
    int patH = 0;
    bool patMono = false;
    std::vector<uint32_t> pattern;
};

struct GdiFontFace;  // FreeType face at one pixel size (gdi_text.cpp)
struct GdiFont {
    LOGFONTA lf{};
    std::shared_ptr<GdiFontFace> face;  // realised lazily per pixel size
    int faceEm = 0;
};

struct GdiBitmap {
    std::unique_ptr<GdiSurface> surface;
    uint32_t selectedIn = 0;  // DC id holding it, 0 when free
};

struct GdiRegion {
    RECT box{0, 0, 0, 0};  // empty when left >= right or top >= bottom
};

struct GdiObject {
    GdiKind kind = GdiKind::None;
    bool stock = false;
    std::shared_ptr<GdiPen> pen;
    std::shared_ptr<GdiBrush> brush;
    std::shared_ptr<GdiFont> font;
    std::shared_ptr<GdiBitmap> bitmap;
    std::shared_ptr<GdiRegion> region;
};

// Object table lookups. A stale or foreign id yields nullptr.
GdiObject *gdiLookup(uint32_t id);
uint32_t gdiAddObject(GdiObject &&obj);
HGDIOBJ gdiStock(int which);

// Drawing attributes that SaveDC/RestoreDC keep.
struct GdiDcState {
    uint32_t penId = 0, brushId = 0, fontId = 0, bitmapId = 0;
    std::shared_ptr<GdiPen> pen;
    std::shared_ptr<GdiBrush> brush;
    std::shared_ptr<GdiFont> font;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int bkMode = OPAQUE;
    COLORREF bkColour = 0xFFFFFF;
    COLORREF textColour = 0;
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    int mapMode = MM_TEXT;
    POINT winOrg{0, 0}, vpOrg{0, 0};
    SIZE winExt{1, 1}, vpExt{1, 1};
    POINT curPos{0, 0};
    POINT brushOrg{0, 0};
    bool hasClip = false;
    RECT clip{0, 0, 0, 0};  // device coordinates
};

struct GdiDc {
    bool memory = false;
    GdiSurface *surface = nullptr;      // the target; for memory DCs the selected bitmap's
    std::shared_ptr<GdiBitmap> bitmap;  // memory DCs: the selected bitmap (keeps it alive)
    POINT origin{0, 0};                 // device (0,0) in surface pixels
    bool hasBounds = false;
    RECT bounds{0, 0, 0, 0};  // surface pixels the DC may touch (window DCs)
    GdiDcState st;
    std::vector<GdiDcState> saved;
    // Derived on every change of the above (gdiDcUpdate):
    RECT clipS{0, 0, 0, 0};    // effective clip in surface pixels, half-open
    bool fastLine = false;     // cosmetic solid pen, R2_COPYPEN, MM_TEXT: LineTo's fast path
    uint32_t penPixel = 0;     // the pen colour as stored in the surface
    int offX = 0, offY = 0;    // MM_TEXT: surface = logical + off
    int surfW = 0, surfH = 0;  // surface size clipS was derived for
};

void gdiDcUpdate(GdiDc *d);

// The DC table's lookup array (gdi_dc.cpp): entry i holds the full id of the DC in slot i,
// 0 when the slot is free. Inline lookups keep the per-call cost of the span path low.
struct GdiDcEntry {
    uint32_t id = 0;
    GdiDc *dc = nullptr;
};
extern __attribute__((visibility("hidden"))) GdiDcEntry *gGdiDcEntries;
extern __attribute__((visibility("hidden"))) uint32_t gGdiDcEntryCount;

// The DC of a handle, or nullptr for a stale or unknown one.
inline GdiDc *gdiDcLookup(HDC dc)
{
    uint32_t i = (dc.id & 0xFFFFu) - 1u;  // id 0 wraps to a huge index
    if (i >= gGdiDcEntryCount) return nullptr;
    const GdiDcEntry &e = gGdiDcEntries[i];
    if (e.id != dc.id) return nullptr;
    GdiDc *d = e.dc;
    // The window layer may resize a surface under a live DC: refresh the derived clip.
    if (d->surface && (d->surfW != d->surface->width || d->surfH != d->surface->height)) gdiDcUpdate(d);
    return d;
}

// Mapping helpers: logical point to surface pixel, and lengths.
void gdiLpToSurfaceMapped(const GdiDc *d, LONG x, LONG y, int *sx, int *sy);
// Surface coordinates stay within +-GDI_SURFACE_COORD_LIMIT so that span arithmetic cannot
// overflow.
constexpr int64_t GDI_SURFACE_COORD_LIMIT = int64_t(1) << 29;
// MM_TEXT, every drawing call's case, inline: a move by the origins, saturated as the
// mapped path saturates it.
inline void gdiLpToSurface(const GdiDc *d, LONG x, LONG y, int *sx, int *sy)
{
    if (d->st.mapMode != MM_TEXT) return gdiLpToSurfaceMapped(d, x, y, sx, sy);
    auto move = [](LONG v, LONG winOrg, LONG vpOrg, LONG origin) {
        const int64_t dv = std::clamp<int64_t>(int64_t(v) - winOrg + vpOrg, INT32_MIN, INT32_MAX);
        return int(std::clamp<int64_t>(dv + origin, -GDI_SURFACE_COORD_LIMIT, GDI_SURFACE_COORD_LIMIT));
    };
    *sx = move(x, d->st.winOrg.x, d->st.vpOrg.x, d->origin.x);
    *sy = move(y, d->st.winOrg.y, d->st.vpOrg.y, d->origin.y);
}
void gdiLpToDp(const GdiDcState &st, LONG x, LONG y, LONG *dx, LONG *dy);
void gdiDpToLp(const GdiDcState &st, LONG x, LONG y, LONG *lx, LONG *ly);
double gdiScaleX(const GdiDcState &st);  // device units per logical unit (x)
double gdiScaleY(const GdiDcState &st);

// Pixel writing through the DC's ROP2 within the clip.
uint32_t gdiRop2(int rop, uint32_t pen, uint32_t dst);
void gdiSpanRop(GdiDc *d, int y, int x0, int x1, uint32_t pixel, int rop);
// Fills a span (surface coordinates, half-open, clipped by the caller or here) with a brush.
void gdiSpanBrush(GdiDc *d, int y, int x0, int x1, const GdiBrush *b, int rop);

// Text (gdi_text.cpp)
struct GdiTextLayout {
    int ascent = 0, descent = 0, height = 0, extLeading = 0;
    std::vector<int> advances;  // per byte
};
bool gdiTextMeasure(GdiDc *d, const char *text, int len, GdiTextLayout *out);
void gdiTextMetrics(GdiDc *d, TEXTMETRICA *tm);
// Draws text with its cell's top-left at surface (sx, sy), clipped to clipS and to box.
void gdiTextDraw(GdiDc *d, int sx, int sy, const char *text, int len, const RECT &box, int underlineIndex);
