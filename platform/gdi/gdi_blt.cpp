// Block transfers: BitBlt, StretchBlt and PatBlt with ternary raster operations, and GDI's
// conversions between colour and mask bitmaps through the DCs' background and text colours.
#include "platform/gdi/gdi_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// The 24 colour bits of a pixel. Inverting operations are masked with it, so the top byte of a
// result stays zero.
const uint32_t M = 0xFFFFFFu;

// The operation index (bits 16-23 of a raster-operation code) is the truth table over
// pattern (bit 2), source (bit 1) and destination (bit 0).
inline uint32_t rop3(uint32_t op, uint32_t p, uint32_t s, uint32_t d)
{
    // The common operations are answered directly; any other code goes through the truth table
    // below, which would give the same result for these.
    switch (op) {
    case 0xCC:
        return s;
    case 0x88:
        return s & d;
    case 0xEE:
        return s | d;
    case 0x66:
        return s ^ d;
    case 0x33:
        return ~s & M;
    case 0x55:
        return ~d & M;
    case 0xF0:
        return p;
    case 0x5A:
        return p ^ d;
    case 0x00:
        return 0;
    case 0xFF:
        return M;
    default:
        break;
    }
    uint32_t r = 0;
    // Each set bit i of op adds the pixel bits whose pattern, source and destination values spell
    // i. For MERGEPAINT, op 0xBB has bits 0, 1, 3, 4, 5 and 7 set, which together make ~s | d.
    for (int i = 0; i < 8; ++i) {
        if (!(op & (1u << i))) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & M;
}

// Table entries that differ only in the source bit lie two apart, so the operation depends on the
// source when any such pair differs. 0xCC gives 0x33 (yes), 0xF0 gives 0 (no).
inline bool usesSource(uint32_t op) { return ((op >> 2) ^ op) & 0x33; }
// The same test for the pattern bit, whose paired entries lie four apart: 0xF0 gives 0x0F (yes),
// 0xCC gives 0 (no).
inline bool usesPattern(uint32_t op) { return ((op >> 4) ^ op) & 0x0F; }

// The pattern pixel of the destination DC's brush at surface pixel (x, y).
struct PatternSource {
    const GdiDc *d;
    const GdiBrush *b;
    uint32_t solid = 0, fg = 0, bg = 0;
    // Resolves the brush and DC colours once per transfer, in the destination's pixel form. It
    // reads the DC's surface, so that must be non-null.
    PatternSource(const GdiDc *dc) : d(dc), b(dc->st.brush.get())
    {
        bool mono = d->surface->mono;
        auto conv = [&](COLORREF c) {
            uint32_t p = gdiColourToPixel(c);
            return mono ? gdiMonoPixel(p) : p;
        };
        if (b) solid = conv(b->colour);
        // A pattern brush takes its two colours from the DC, while a hatch draws its lines in the
        // brush's own colour over the background colour.
        if (b && b->style == BS_PATTERN) {
            fg = conv(d->st.textColour);
            bg = conv(d->st.bkColour);
        } else {
            fg = solid;
            bg = conv(d->st.bkColour);
        }
    }
    uint32_t at(int x, int y) const
    {
        if (!b || b->style == BS_SOLID || b->style == BS_NULL) return solid;
        // The pattern is anchored to the DC and brush origins, not to the filled rectangle, so
        // neighbouring fills join without a seam.
        int ox = d->origin.x + d->st.brushOrg.x, oy = d->origin.y + d->st.brushOrg.y;
        if (b->style == BS_HATCHED) {
            // The second modulo keeps the index in 0..7 left of or above the origin: an offset of
            // -3 gives -3 + 8 = 5.
            int px = ((x - ox) % 8 + 8) % 8, py = ((y - oy) % 8 + 8) % 8;
            bool on;
            switch (b->hatch) {
            case HS_HORIZONTAL:
                on = py == 0;
                break;
            case HS_VERTICAL:
                on = px == 0;
                break;
            case HS_FDIAGONAL:
                on = px == py;
                break;
            case HS_BDIAGONAL:
                on = px + py == 7;
                break;
            case HS_CROSS:
                on = px == 0 || py == 0;
                break;
            default:
                on = px == py || px + py == 7;
                break;
            }
            return on ? fg : bg;
        }
        if (b->patW <= 0 || b->patH <= 0) return solid;
        int px = ((x - ox) % b->patW + b->patW) % b->patW, py = ((y - oy) % b->patH + b->patH) % b->patH;
        uint32_t v = b->pattern[size_t(py) * b->patW + px];
        // In a monochrome pattern zero pixels take the text colour and the others the background
        // colour, as convert does for monochrome sources.
        if (b->patMono) return v ? bg : fg;
        return d->surface->mono ? gdiMonoPixel(v) : v;
    }
};

// Device rectangle of a logical rectangle given by origin and extent; extents may be negative.
void logicalToSurface(const GdiDc *d, int x, int y, int w, int h, int64_t *x0, int64_t *y0, int64_t *x1,
                      int64_t *y1)
{
    // Both corners are mapped, rather than the extent scaled, so a reversed axis shows up as an
    // end below its start.
    int a, b, c, e;
    gdiLpToSurface(d, x, y, &a, &b);
    gdiLpToSurface(d, x + w, y + h, &c, &e);
    *x0 = a;
    *y0 = b;
    *x1 = c;
    *y1 = e;
}

// Returns FALSE only for an unknown destination DC or a needed source that is missing; a transfer
// that has nothing to draw succeeds. hsrc is ignored when the operation does not use a source.
BOOL transfer(HDC hdst, int x, int y, int w, int h, HDC hsrc, int sx, int sy, int sw, int sh, DWORD rop)
{
    GdiDc *d = gdiDcLookup(hdst);
    if (!d) return FALSE;
    const uint32_t op = (rop >> 16) & 0xFF;
    const bool needS = usesSource(op), needP = usesPattern(op);
    GdiDc *s = nullptr;
    if (needS) {
        s = gdiDcLookup(hsrc);
        if (!s || !s->surface) return FALSE;
    }
    if (!d->surface) return TRUE;
    if (needP && (!d->st.brush || d->st.brush->style == BS_NULL)) return TRUE;
    int64_t dx0, dy0, dx1, dy1;
    logicalToSurface(d, x, y, w, h, &dx0, &dy0, &dx1, &dy1);
    int64_t sx0 = 0, sy0 = 0, sx1 = 0, sy1 = 0;
    if (s) logicalToSurface(s, sx, sy, sw, sh, &sx0, &sy0, &sx1, &sy1);
    // Mirroring: a destination or source extent of opposite sign flips that axis.
    bool flipX = false, flipY = false;
    // The flips are toggled, not set, so an axis reversed in both destination and source is copied
    // unmirrored.
    if (dx1 < dx0) {
        std::swap(dx0, dx1);
        flipX = !flipX;
    }
    if (dy1 < dy0) {
        std::swap(dy0, dy1);
        flipY = !flipY;
    }
    if (s) {
        if (sx1 < sx0) {
            std::swap(sx0, sx1);
            flipX = !flipX;
        }
        if (sy1 < sy0) {
            std::swap(sy0, sy1);
            flipY = !flipY;
        }
    }
    const int64_t dw = dx1 - dx0, dh = dy1 - dy0, swd = sx1 - sx0, shd = sy1 - sy0;
    // Also keeps the divisions by dw and dh below from dividing by zero.
    if (dw <= 0 || dh <= 0) return TRUE;
    if (s && (swd <= 0 || shd <= 0)) return TRUE;
    // The loops write without further bounds checks, so clipS must lie within the destination
    // surface.
    const RECT &c = d->clipS;
    int64_t cx0 = std::max<int64_t>(dx0, c.left), cx1 = std::min<int64_t>(dx1, c.right);
    int64_t cy0 = std::max<int64_t>(dy0, c.top), cy1 = std::min<int64_t>(dy1, c.bottom);
    if (cx0 >= cx1 || cy0 >= cy1) return TRUE;

    GdiSurface *ds = d->surface;
    const bool dMono = ds->mono;
    PatternSource pat(d);

    // Source pixels, as the destination sees them, per destination column/row.
    const GdiSurface *ss = s ? s->surface : nullptr;
    GdiPixels copy;
    const uint32_t *sp = nullptr;
    int64_t sStride = 0;
    if (ss) {
        sp = ss->pixels.data();
        sStride = ss->stride;
        if (ss == ds) {  // same surface: read from a copy so overlapping moves come out right
            copy = ss->pixels;
            sp = copy.data();
        }
    }
    const bool sMono = ss && ss->mono;
    uint32_t monoToFg = gdiColourToPixel(d->st.textColour), monoToBg = gdiColourToPixel(d->st.bkColour);
    uint32_t srcBk = s ? gdiColourToPixel(s->st.bkColour) : 0;
    auto convert = [&](uint32_t v) -> uint32_t {
        if (sMono && !dMono) return v ? monoToBg : monoToFg;
        // Colour to monochrome: pixels equal to the source DC's background colour become white,
        // the rest black.
        if (!sMono && dMono) return v == srcBk ? M : 0u;
        return v;
    };

    // Source coordinate of each destination column (nearest sample); -1 when outside.
    std::vector<int64_t> colSrc;
    if (ss) {
        colSrc.resize(size_t(cx1 - cx0));
        for (int64_t X = cx0; X < cx1; ++X) {
            int64_t i = X - dx0;
            // Mirrored over the whole unclipped width, so clipping does not shift the image.
            if (flipX) i = dw - 1 - i;
            // Samples at the middle of each destination pixel: stretching 2 columns to 4 reads 0,
            // 0, 1, 1, and shrinking 4 to 2 reads 1 and 3.
            int64_t v = sx0 + (i * swd + swd / 2) / dw;
            if (swd == dw) v = sx0 + i;
            colSrc[size_t(X - cx0)] = (v >= 0 && v < ss->width) ? v : -1;
        }
    }
    // Vertical flipping or stretching may still use this path, since each row's source is chosen
    // separately.
    const bool plainCopy = op == 0xCC && ss && !flipX && swd == dw && sMono == dMono;
    for (int64_t Y = cy0; Y < cy1; ++Y) {
        uint32_t *drow = &ds->pixels[size_t(Y) * ds->stride];
        const uint32_t *srow = nullptr;
        if (ss) {
            int64_t j = Y - dy0;
            if (flipY) j = dh - 1 - j;
            int64_t v = sy0 + (j * shd + shd / 2) / dh;
            if (shd == dh) v = sy0 + j;
            // Rows outside the source leave the destination untouched, as do columns marked -1.
            if (v < 0 || v >= ss->height) continue;
            srow = sp + v * sStride;
        }
        if (plainCopy) {
            // Straight copy: the contiguous run whose source columns exist.
            int64_t a = cx0, b = cx1;
            while (a < b && colSrc[size_t(a - cx0)] < 0) ++a;
            while (b > a && colSrc[size_t(b - 1 - cx0)] < 0) --b;
            // Unscaled source columns rise by one each step, so the -1 entries can lie only at the
            // ends and one block covers the rest.
            if (a < b)
                std::memcpy(drow + a, srow + colSrc[size_t(a - cx0)], size_t(b - a) * sizeof(uint32_t));
            continue;
        }
        for (int64_t X = cx0; X < cx1; ++X) {
            uint32_t sv = 0;
            if (ss) {
                int64_t col = colSrc[size_t(X - cx0)];
                if (col < 0) continue;
                sv = convert(srow[col]);
            }
            uint32_t pv = needP ? pat.at(int(X), int(Y)) : 0;
            drow[X] = rop3(op, pv, sv, drow[X]);
        }
    }
    return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop)
{
    // Both rectangles get the same logical extent, but DCs with different mappings can still make
    // this a stretch.
    return transfer(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop)
{
    return transfer(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
}

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop)
{
    uint32_t op = (rop >> 16) & 0xFF;
    // There is no source DC here, so operations such as SRCCOPY are refused before any drawing.
    if (usesSource(op)) return FALSE;
    return transfer(dc, x, y, w, h, HDC(), 0, 0, 0, 0, rop);
}
