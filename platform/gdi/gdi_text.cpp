// Text: fonts realised through fontconfig and FreeType (DejaVu Sans unless a face is named),
// glyph caches per size, text metrics and extents, TextOut and DrawText. Byte strings are
// Windows-1252, as the system's ANSI functions take them.
#include "platform/gdi/gdi_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#if __has_include(<ft2build.h>) && __has_include(<fontconfig/fontconfig.h>)
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
// Without this macro no font file is opened: glyphs are blank, but they still have advances, so
// layout goes on working.
#define GDI_HAVE_FREETYPE 1
#endif

// fontconfig keeps (and under the leak checker reports) memory from parsing its
// configuration; that is not ours to free, so the checker is told to look away.
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define GDI_LSAN_IGNORE_BEGIN() __lsan_disable()
#define GDI_LSAN_IGNORE_END() __lsan_enable()
#else
#define GDI_LSAN_IGNORE_BEGIN() ((void)0)
#define GDI_LSAN_IGNORE_END() ((void)0)
#endif

namespace {

const int DEFAULT_EM = 13;
const int MAX_EM = 1000;
// Realised sizes kept; zooming walks through many sizes, so unused ones are dropped.
const size_t MAX_CACHED_FACES = 48;

// Windows-1252 code points for bytes 0x80-0x9F (0 = unassigned).
const uint16_t CP1252_HIGH[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside 0x80-0x9F the byte is its own Unicode code point. Byte 0x80 maps to 0x20AC, while an
// unassigned byte such as 0x81 is passed on unchanged.
uint32_t codePoint(unsigned char c)
{
    if (c >= 0x80 && c < 0xA0) return CP1252_HIGH[c - 0x80] ? CP1252_HIGH[c - 0x80] : c;
    return c;
}

}  // namespace

// cover holds one coverage byte per pixel, w to a row without padding. A blank such as the space
// has no cover at all, but its advance still moves the pen. top counts upwards from the baseline,
// so the first row is at baseline - top.
struct GdiGlyph {
    int advance = 0;
    int left = 0, top = 0;  // bitmap offset from pen position / baseline
    int w = 0, h = 0;
    std::vector<uint8_t> cover;
};

// All measures are whole surface pixels; descent and underlinePos count downwards from the
// baseline as positive numbers. The destructor frees the FreeType face, so an object that has one
// must be shared by pointer and not copied.
struct GdiFontFace {
#ifdef GDI_HAVE_FREETYPE
    FT_Face face = nullptr;
#endif
    int em = DEFAULT_EM;
    int ascent = 0, descent = 0;
    int maxAdvance = 0;
    int underlinePos = 0, underlineThick = 1;
    // True when bold was asked for but the file found is not bold, so glyphFor has to thicken the
    // shapes itself.
    bool bold = false;
    std::map<uint32_t, GdiGlyph> glyphs;
    ~GdiFontFace()
    {
#ifdef GDI_HAVE_FREETYPE
        if (face) FT_Done_Face(face);
#endif
    }
};

namespace {

#ifdef GDI_HAVE_FREETYPE
// One library serves the process. A failed start is remembered and not repeated, and the null
// result sends faceFor to its estimated metrics. Nothing here closes the library, so cached faces
// released at exit can still use it.
FT_Library ftLibrary()
{
    static FT_Library lib = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    }
    return lib;
}

// Font file for a face name, weight and slant, as fontconfig matches it.
std::pair<std::string, int> findFontFile(const char *family, bool bold, bool italic)
{
    // Failed searches are cached too, as an empty file name, so a missing font costs one search
    // and not one per realised size.
    static std::map<std::tuple<std::string, bool, bool>, std::pair<std::string, int>> cache;
    std::string fam = (family && *family) ? family : "DejaVu Sans";
    auto key = std::make_tuple(fam, bold, italic);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::pair<std::string, int> result{"", 0};
    GDI_LSAN_IGNORE_BEGIN();
    if (FcInit()) {
        FcPattern *pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(fam.c_str()));
        // Unknown names fall back to our default family rather than an arbitrary font.
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>("DejaVu Sans"));
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        // The configuration's rules and then the defaults have to be filled in before FcFontMatch,
        // which expects a completed pattern.
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult res;
        FcPattern *match = FcFontMatch(nullptr, pat, &res);
        if (match) {
            FcChar8 *file = nullptr;
            int index = 0;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                // The file string belongs to the match, so it is copied into result before the
                // pattern is destroyed. The index picks the face within a font collection.
                result = {reinterpret_cast<const char *>(file), index};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pat);
    }
    GDI_LSAN_IGNORE_END();
    cache[key] = result;
    return result;
}
#endif

// Converts FreeType's 26.6 fixed point (64 units per pixel) to pixels, rounding up: 640 gives 10
// and 641 gives 11.
int roundUp26(long v) { return int((v + 63) >> 6); }

// The realised face of a font at the DC's scale.
GdiFontFace *faceFor(GdiDc *d)
{
    // Fonts that ask for the same family, weight class, slant and size share one face and its
    // glyph cache. Each GdiFont also holds a reference to the face it used last, which spares it
    // the map lookup and protects that face from the clean-up below.
    static std::map<std::tuple<std::string, bool, bool, int>, std::shared_ptr<GdiFontFace>> faces;
    static GdiFontFace fallback;
    GdiFont *f = d->st.font.get();
    // With no font in the DC the result has zero ascent and descent and blank glyphs, so callers
    // need no null test.
    if (!f) return &fallback;
    // The sign is dropped because the mapping may run upwards, while a font size has no direction.
    double scale = std::fabs(gdiScaleY(d->st));
    LONG h = f->lf.lfHeight;
    bool bold = f->lf.lfWeight >= FW_SEMIBOLD;
    bool italic = f->lf.lfItalic != 0;
    std::string family = f->lf.lfFaceName;
#ifdef GDI_HAVE_FREETYPE
    // A positive height is the cell height (ascent + descent), a negative one the em size.
    int em = DEFAULT_EM;
    bool cell = h > 0;
    // The height is scaled to pixels: -12 at a scale of 1.5 gives 18. A height of 0 keeps the
    // default size, unscaled.
    if (h != 0) em = int(std::lround(std::abs(double(h)) * scale));
    em = std::clamp(em, 1, MAX_EM);
    // Cell heights are keyed as negative numbers, so a request for a cell of 16 and one for an em
    // of 16 do not share a face.
    auto key = std::make_tuple(family, bold, italic, cell ? -em : em);
    // Family, weight and slant belong to the font itself, so the signed size alone tells whether
    // its last face still fits.
    if (f->face && f->faceEm == (cell ? -em : em)) return f->face.get();
    auto it = faces.find(key);
    if (it != faces.end()) {
        f->face = it->second;
        f->faceEm = cell ? -em : em;
        return f->face.get();
    }
    if (faces.size() >= MAX_CACHED_FACES) {
        for (auto i = faces.begin(); i != faces.end();) {
            // A count of 1 means that the map is the only owner. Faces held by a font stay, so the
            // map can exceed the limit while they are all in use.
            if (i->second.use_count() == 1) i = faces.erase(i);
            else ++i;
        }
    }
    auto ff = std::make_shared<GdiFontFace>();
    FT_Library lib = ftLibrary();
    auto file = findFontFile(family.c_str(), bold, italic);
    if (lib && !file.first.empty() && FT_New_Face(lib, file.first.c_str(), file.second, &ff->face) == 0) {
        int pixelEm = em;
        if (cell) {
            // The descender is negative in font units, so the difference is the full cell. With
            // 1000 units per em, ascender 900 and descender -250, a cell of 23 gives 23 * 1000 /
            // 1150 = 20 as the em; ascent and descent then come out as 18 and 5, which is 23
            // again.
            double units = double(ff->face->ascender - ff->face->descender);
            if (units > 0) pixelEm = std::max(1, int(std::lround(em * ff->face->units_per_EM / units)));
        }
        FT_Set_Pixel_Sizes(ff->face, 0, FT_UInt(pixelEm));
        ff->em = pixelEm;
        const FT_Size_Metrics &m = ff->face->size->metrics;
        double ppu = double(pixelEm) / ff->face->units_per_EM;
        // Ascent and descent from the font's design units, rounded: a cell height asked
        // for comes out as asked.
        ff->ascent = int(std::lround(ff->face->ascender * ppu));
        ff->descent = int(std::lround(-ff->face->descender * ppu));
        ff->maxAdvance = roundUp26(m.max_advance);
        // Font files give the underline as a negative height below the baseline. It is turned into
        // a distance downwards, at least 1, so that at small sizes the line does not sit on the
        // baseline row; the thickness is kept at 1 or more so it does not vanish.
        ff->underlinePos = std::max(1, int(std::lround(-ff->face->underline_position * ppu)));
        ff->underlineThick = std::max(1, int(std::lround(ff->face->underline_thickness * ppu)));
        ff->bold = bold && !(ff->face->style_flags & FT_STYLE_FLAG_BOLD);
    } else {
        // No usable font file: the metrics are estimated from the em. The ascent is four fifths of
        // it, rounded up, and the height is em + 1: an em of 13 gives 11 and 3. The null face
        // makes glyphFor return blanks.
        ff->face = nullptr;
        ff->em = em;
        ff->ascent = (em * 4 + 4) / 5;
        ff->descent = em - ff->ascent + 1;
        ff->maxAdvance = em;
    }
    // Estimated faces are cached as well, so a font that could not be opened is not tried again on
    // each call.
    faces[key] = ff;
    f->face = ff;
    f->faceEm = cell ? -em : em;
    return ff.get();
#else
    (void)h;
    (void)bold;
    (void)italic;
    fallback.em = DEFAULT_EM;
    fallback.ascent = 11;
    fallback.descent = 3;
    fallback.maxAdvance = DEFAULT_EM;
    return &fallback;
#endif
}

// Glyphs are rendered on first use and kept with the face. The reference stays valid while more
// glyphs are added, since a std::map does not move its elements; it ends with the face.
const GdiGlyph &glyphFor(GdiFontFace *ff, unsigned char c)
{
    uint32_t cp = codePoint(c);
    auto it = ff->glyphs.find(cp);
    if (it != ff->glyphs.end()) return it->second;
    GdiGlyph g;
#ifdef GDI_HAVE_FREETYPE
    if (ff->face && FT_Load_Char(ff->face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0) {
        FT_GlyphSlot slot = ff->face->glyph;
        // Rounds the 26.6 advance to the nearest pixel: 480 units, or 7.5 pixels, give 8.
        g.advance = int((slot->advance.x + 32) >> 6);
        const FT_Bitmap &bm = slot->bitmap;
        // The slot's bitmap is overwritten by the next load, so it is copied. FreeType's rows are
        // pitch bytes apart, while cover is packed. Glyphs without pixels skip this and keep w and
        // h at 0.
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
            g.w = int(bm.width);
            g.h = int(bm.rows);
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.cover.resize(size_t(g.w) * g.h);
            for (int y = 0; y < g.h; ++y)
                std::memcpy(&g.cover[size_t(y) * g.w], bm.buffer + long(y) * bm.pitch, size_t(g.w));
        }
        if (ff->bold && g.w > 0) {
            // Synthetic bold: widen each row by one pixel.
            std::vector<uint8_t> wide(size_t(g.w + 1) * g.h, 0);
            // Each output pixel is the greater of the pixel itself and its left neighbour: a row
            // of 10, 200 becomes 10, 200, 200. The advance grows with the width so that
            // neighbouring letters keep their gap.
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x <= g.w; ++x) {
                    int a = x < g.w ? g.cover[size_t(y) * g.w + x] : 0;
                    int b = x > 0 ? g.cover[size_t(y) * g.w + x - 1] : 0;
                    wide[size_t(y) * (g.w + 1) + x] = uint8_t(std::max(a, b));
                }
            g.cover.swap(wide);
            ++g.w;
            ++g.advance;
        }
    } else
#endif
    {
        // A character that cannot be loaded leaves a blank of half an em, rounded up: 7 pixels for
        // an em of 13.
        g.advance = (ff->em + 1) / 2;
    }
    return ff->glyphs.emplace(cp, std::move(g)).first->second;
}

// Mixes each 8-bit channel separately; adding 127 rounds the division. Coverage 0 returns dst and
// 255 returns fg exactly, while white over black at 128 gives 128.
inline uint32_t blend(uint32_t dst, uint32_t fg, unsigned a)
{
    auto ch = [&](int shift) {
        unsigned dv = (dst >> shift) & 0xFF, fv = (fg >> shift) & 0xFF;
        return ((dv * (255 - a) + fv * a + 127) / 255) << shift;
    };
    return ch(16) | ch(8) | ch(0);
}

// Converts a length, not a position: origins play no part and the sign of the scale is ignored. At
// 2 pixels per unit, 15 pixels become 8 units.
int toLogicalX(const GdiDc *d, int v)
{
    double s = std::fabs(gdiScaleX(d->st));
    return s == 1.0 ? v : int(std::lround(v / s));
}
int toLogicalY(const GdiDc *d, int v)
{
    double s = std::fabs(gdiScaleY(d->st));
    return s == 1.0 ? v : int(std::lround(v / s));
}

}  // namespace

// Results are in surface pixels; callers convert them to logical units. There is one advance per
// byte and no kerning, so a line's width is the plain sum. An empty text still gives the line
// height, which DrawTextA uses. The glyphs measured here are cached for the drawing that follows.
bool gdiTextMeasure(GdiDc *d, const char *text, int len, GdiTextLayout *out)
{
    GdiFontFace *ff = faceFor(d);
    out->ascent = ff->ascent;
    out->descent = ff->descent;
    out->height = ff->ascent + ff->descent;
    out->advances.resize(size_t(std::max(len, 0)));
    for (int i = 0; i < len; ++i)
        out->advances[size_t(i)] = glyphFor(ff, static_cast<unsigned char>(text[i])).advance;
    return true;
}

void gdiTextMetrics(GdiDc *d, TEXTMETRICA *tm)
{
    GdiFontFace *ff = faceFor(d);
    std::memset(tm, 0, sizeof *tm);
    const GdiFont *f = d->st.font.get();
    tm->tmAscent = toLogicalY(d, ff->ascent);
    tm->tmDescent = toLogicalY(d, ff->descent);
    // Added up from the two rounded parts instead of being converted separately, so that height
    // equals ascent plus descent for the caller at any scale.
    tm->tmHeight = tm->tmAscent + tm->tmDescent;
    // The part of the cell that goes beyond the em size; the lower bound keeps it from turning
    // negative.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - toLogicalY(d, ff->em));
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = toLogicalX(d, glyphFor(ff, 'x').advance);
    tm->tmMaxCharWidth = toLogicalX(d, ff->maxAdvance);
    tm->tmWeight = f && f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f ? f->lf.lfItalic : 0;
    tm->tmUnderlined = f ? f->lf.lfUnderline : 0;
    tm->tmStruckOut = f ? f->lf.lfStrikeOut : 0;
    // Low bit set means variable pitch; 0x06 a scalable outline font.
    bool fixed = f && std::strstr(f->lf.lfFaceName, "Mono") != nullptr;
    tm->tmPitchAndFamily = BYTE((fixed ? 0 : 1) | 0x06 | (fixed ? FF_MODERN : FF_SWISS));
    tm->tmCharSet = ANSI_CHARSET;
}

// The DC must have a surface; TextOutA and DrawTextA return before drawing if it has none. Widths
// come from the same cached advances as gdiTextMeasure, so the glyphs match the box the caller
// worked out.
void gdiTextDraw(GdiDc *d, int sx, int sy, const char *text, int len, const RECT &box, int underlineIndex)
{
    GdiFontFace *ff = faceFor(d);
    GdiSurface *s = d->surface;
    // The glyph loops write straight into the pixel store, limited by this rectangle alone. It
    // must stay within clipS, which is kept in surface pixels.
    RECT c{std::max(box.left, d->clipS.left), std::max(box.top, d->clipS.top),
           std::min(box.right, d->clipS.right), std::min(box.bottom, d->clipS.bottom)};
    if (c.left >= c.right || c.top >= c.bottom) return;
    uint32_t fg = gdiColourToPixel(d->st.textColour);
    if (s->mono) fg = gdiMonoPixel(fg);
    const int baseline = sy + ff->ascent;
    int penX = sx;
    const GdiFont *f = d->st.font.get();
    for (int i = 0; i < len; ++i) {
        const GdiGlyph &g = glyphFor(ff, static_cast<unsigned char>(text[i]));
        int gx = penX + g.left, gy = baseline - g.top;
        // Starting and ending inside the clip leaves no test per pixel, and a glyph wholly outside
        // runs no pass at all. The cover row is found from y - gy, so a glyph cut at the top still
        // uses the right rows.
        for (int y = std::max<int>(gy, c.top); y < std::min<int>(gy + g.h, c.bottom); ++y) {
            uint32_t *row = &s->pixels[size_t(y) * s->stride];
            const uint8_t *cov = &g.cover[size_t(y - gy) * g.w];
            for (int x = std::max<int>(gx, c.left); x < std::min<int>(gx + g.w, c.right); ++x) {
                unsigned a = cov[x - gx];
                if (!a) continue;
                if (s->mono) {
                    // A mask cannot hold grey, so coverage of half or more sets the pixel and less
                    // leaves it alone.
                    if (a >= 128) row[x] = fg;
                } else {
                    row[x] = a == 255 ? fg : blend(row[x], fg, a);
                }
            }
        }
        bool under = (f && f->lf.lfUnderline) || i == underlineIndex;
        if (under) {
            int uy = baseline + ff->underlinePos;
            // Drawn over each glyph's advance, so neighbouring pieces join into one line. Rows
            // that would fall below the box are moved up to its last row, which keeps the
            // underline visible in a tight cell.
            for (int t = 0; t < ff->underlineThick; ++t)
                gdiSpanRop(d, std::min<int>(uy + t, box.bottom - 1), std::max<int>(penX, c.left),
                           std::min<int>(penX + g.advance, c.right), fg, R2_COPYPEN);
        }
        if (f && f->lf.lfStrikeOut) {
            // The line runs three tenths of the ascent above the baseline: 3 rows for an ascent of
            // 11.
            int y = baseline - (ff->ascent * 3) / 10;
            gdiSpanRop(d, y, std::max<int>(penX, c.left), std::min<int>(penX + g.advance, c.right), fg,
                       R2_COPYPEN);
        }
        penX += g.advance;
    }
}

// ---- Public text functions -------------------------------------------------------------------

static int textLength(LPCSTR text, int length)
{
    // The null test comes first because a negative length makes strlen read the text.
    if (!text) return 0;
    return length < 0 ? int(std::strlen(text)) : length;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE out)
{
    GdiDc *d = gdiDcLookup(dc);
    // A null text is accepted when the length is 0; the result is then a width of 0 with the
    // normal line height.
    if (!d || !out || (!text && length > 0) || length < 0) return FALSE;
    GdiTextLayout lay;
    gdiTextMeasure(d, text, length, &lay);
    int w = 0;
    for (int a : lay.advances) w += a;
    // The pixel widths are summed first and converted once, so rounding errors do not add up over
    // the characters.
    out->cx = toLogicalX(d, w);
    out->cy = toLogicalY(d, lay.height);
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA out)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !out) return FALSE;
    gdiTextMetrics(d, out);
    return TRUE;
}

int GetTextFaceA(HDC dc, int size, LPSTR out)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !d->st.font) return 0;
    // This is the name the font was created with, not the family that fontconfig matched for it.
    const char *name = d->st.font->lf.lfFaceName[0] ? d->st.font->lf.lfFaceName : "DejaVu Sans";
    int n = int(std::strlen(name));
    // Without a buffer the result includes the terminator, with one it does not: for "DejaVu Sans"
    // they are 12 and 11. A buffer of 5 receives "Deja" and gives 4.
    if (!out) return n + 1;
    if (size <= 0) return 0;
    std::snprintf(out, size_t(size), "%s", name);
    return std::min(n, size - 1);
}

// Draws one line with its cell's top-left at surface (x, y): the background box in OPAQUE
// mode, then the glyphs; both limited to clipBox (surface pixels) when given.
static int drawLine(GdiDc *d, int x, int y, const char *text, int len, const RECT *clipBox,
                    int underlineIndex)
{
    GdiTextLayout lay;
    gdiTextMeasure(d, text, len, &lay);
    int w = 0;
    for (int a : lay.advances) w += a;
    RECT box{x, y, x + w, y + lay.height};
    if (clipBox) {
        box.left = std::max(box.left, clipBox->left);
        box.top = std::max(box.top, clipBox->top);
        box.right = std::min(box.right, clipBox->right);
        box.bottom = std::min(box.bottom, clipBox->bottom);
    }
    if (d->st.bkMode == OPAQUE) {
        // The fill has to come before the glyphs, whose soft edges are blended with whatever is
        // already in the surface. On a mask the colour is first reduced to black or white.
        uint32_t bg = gdiColourToPixel(d->st.bkColour);
        if (d->surface->mono) bg = gdiMonoPixel(bg);
        for (int yy = box.top; yy < box.bottom; ++yy) gdiSpanRop(d, yy, box.left, box.right, bg, R2_COPYPEN);
    }
    gdiTextDraw(d, x, y, text, len, box, underlineIndex);
    return w;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || (!text && length > 0) || length < 0) return FALSE;
    if (!d->surface || length == 0) return TRUE;
    UINT align = d->st.textAlign;
    POINT ref{x, y};
    // In this mode the x and y arguments are ignored and the text starts at the current position.
    if (align & TA_UPDATECP) ref = d->st.curPos;
    int sx, sy;
    gdiLpToSurface(d, ref.x, ref.y, &sx, &sy);
    GdiTextLayout lay;
    gdiTextMeasure(d, text, length, &lay);
    int w = 0;
    for (int a : lay.advances) w += a;
    // TA_CENTER contains the bit of TA_RIGHT, so the masked value is compared as a whole: a test
    // for the right bit alone would also catch centred text. TA_BASELINE and TA_BOTTOM overlap in
    // the same way below. The shifts are in surface pixels, after the mapping.
    UINT h = align & TA_CENTER;
    if (h == TA_CENTER) sx -= w / 2;
    else if (h == TA_RIGHT) sx -= w;
    UINT v = align & TA_BASELINE;
    if (v == TA_BASELINE) sy -= lay.ascent;
    else if (v == TA_BOTTOM) sy -= lay.height;
    drawLine(d, sx, sy, text, length, nullptr, -1);
    if (align & TA_UPDATECP) {
        // The current position is logical, so the width is converted back. Text aligned left moves
        // it right, text aligned right moves it left, and centred text leaves it where it was.
        if (h == TA_LEFT) d->st.curPos.x += toLogicalX(d, w);
        else if (h == TA_RIGHT) d->st.curPos.x -= toLogicalX(d, w);
    }
    return TRUE;
}

namespace {

// Removes mnemonic prefixes: "&x" shows x underlined, "&&" shows one '&'.
std::string stripPrefix(const std::string &in, int *underline)
{
    // The underline index counts characters of the output: "E&xit" gives "Exit" and 1, "A && B"
    // gives "A & B" and -1.
    std::string out;
    *underline = -1;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size()) {
            ++i;
            // The first mnemonic wins; later prefixes are removed without being underlined.
            if (in[i] != '&' && *underline < 0) *underline = int(out.size());
        } else if (in[i] == '&') {
            // A lone '&' at the very end has nothing to mark and is dropped.
            continue;
        }
        out += in[i];
    }
    return out;
}

std::string expandTabs(const std::string &in)
{
    std::string out;
    for (char c : in) {
        if (c == '\t') {
            // Tab stops are 8 characters apart, not a pixel distance. After "ab" a tab adds 6
            // spaces; at a stop it adds a full 8.
            size_t n = 8 - out.size() % 8;
            out.append(n, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

int widthOf(GdiDc *d, const std::string &s)
{
    GdiTextLayout lay;
    gdiTextMeasure(d, s.data(), int(s.size()), &lay);
    int w = 0;
    for (int a : lay.advances) w += a;
    return w;
}

// Breaks text into lines at line ends and, with word breaking, between words so that each
// line fits maxWidth (a single word wider than that keeps its own line).
std::vector<std::string> breakLines(GdiDc *d, const std::string &text, bool wordBreak, int maxWidth)
{
    // With 10 pixels per character and a limit of 55, "aaa bb cc" first tries "aaa bb" at 60,
    // stores "aaa", then fits "bb cc" at 50.
    std::vector<std::string> lines;
    std::string cur;
    auto flushPara = [&](const std::string &para) {
        if (!wordBreak) {
            lines.push_back(para);
            return;
        }
        std::string line;
        size_t i = 0;
        // The end position is included on purpose: an empty paragraph makes one pass with an empty
        // word, and a trailing space survives as one more empty word.
        while (i <= para.size()) {
            size_t j = para.find(' ', i);
            if (j == std::string::npos) j = para.size();
            std::string word = para.substr(i, j - i);
            std::string trial = line.empty() ? word : line + " " + word;
            // The test for an empty line lets an overlong first word through without storing a
            // blank line before it.
            if (!line.empty() && widthOf(d, trial) > maxWidth) {
                lines.push_back(line);
                line = word;
            } else {
                line = trial;
            }
            i = j + 1;
        }
        lines.push_back(line);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // A carriage return followed by a line feed counts as one break; either of them alone
            // is a break too.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            flushPara(cur);
            cur.clear();
        } else if (c == '\n') {
            flushPara(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last paragraph is stored even when empty, so there is at least one line, and "a\n" gives
    // two.
    flushPara(cur);
    return lines;
}

}  // namespace

int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rc, UINT format)
{
    GdiDc *d = gdiDcLookup(dc);
    if (!d || !rc || (!text && length != 0)) return 0;
    // A copy is needed because prefixes and tabs are rewritten below. A negative length means that
    // the text ends at its terminator.
    std::string s(text ? text : "", size_t(textLength(text, length)));
    int underline = -1;
    if (!(format & DT_NOPREFIX)) s = stripPrefix(s, &underline);
    if (format & DT_EXPANDTABS) s = expandTabs(s);
    GdiTextLayout lay;
    gdiTextMeasure(d, "", 0, &lay);
    const int lineH = lay.height;

    // The rectangle in surface pixels.
    int l, t, r, b;
    // From here on, wrapping, alignment and clipping are done in surface pixels; only the results
    // are turned back into logical units.
    gdiLpToSurface(d, rc->left, rc->top, &l, &t);
    gdiLpToSurface(d, rc->right, rc->bottom, &r, &b);

    std::vector<std::string> lines;
    if (format & DT_SINGLELINE) lines.push_back(s);
    else lines = breakLines(d, s, (format & DT_WORDBREAK) != 0, r - l);
    if (lines.size() > 1) underline = -1;  // mnemonics belong to single-line captions

    int maxW = 0;
    for (const auto &ln : lines) maxW = std::max(maxW, widthOf(d, ln));
    const int totalH = lineH * int(lines.size());

    // Measures without drawing: the left and top edges stay, and the others are moved to fit the
    // widest line and all the lines. It comes before the surface test, so a DC without a surface
    // can measure too.
    if (format & DT_CALCRECT) {
        rc->right = rc->left + toLogicalX(d, maxW);
        rc->bottom = rc->top + toLogicalY(d, totalH);
        return toLogicalY(d, totalH);
    }
    if (!d->surface) return toLogicalY(d, totalH);

    int y = t;
    // Vertical alignment applies to single lines alone. In a rectangle 20 high, a line of 14
    // starts 3 below the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) y = t + (b - t - lineH) / 2;
        else if (format & DT_BOTTOM) y = b - lineH;
    }
    RECT clip{l, t, r, b};
    // DT_NOCLIP lifts the limit of the rectangle, but the DC's own clip still holds in
    // gdiTextDraw.
    const RECT *clipBox = (format & DT_NOCLIP) ? nullptr : &clip;
    for (const auto &ln : lines) {
        int w = widthOf(d, ln);
        int x = l;
        // A line wider than the rectangle gets a negative offset here and sticks out on both
        // sides, where the clip box cuts it.
        if (format & DT_CENTER) x = l + (r - l - w) / 2;
        else if (format & DT_RIGHT) x = r - w;
        drawLine(d, x, y, ln.data(), int(ln.size()), clipBox, underline);
        y += lineH;
    }
    // The loop has moved y past the line, so y - t is the offset plus the line height: 3 + 14 = 17
    // in the case above. The result is the distance from the rectangle's top to the bottom of the
    // text.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return toLogicalY(d, y - t);
    return toLogicalY(d, totalH);
}
