// Raster surfaces: allocation, resizing, composition of child windows and PNG export.
#include "platform/gdi/gdi_internal.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#if __has_include(<png.h>)
#include <png.h>
#include <zlib.h>
#define GDI_HAVE_PNG 1
#endif

static const uint32_t WHITE_PIXEL = 0xFFFFFFu;

// Keeps a w x h surface within what a 32-bit index can address.
static const int64_t MAX_SURFACE_PIXELS = int64_t(1) << 28;

static bool surfaceAlloc(GdiSurface *s, int w, int h)
{
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (int64_t(w) * h > MAX_SURFACE_PIXELS) return false;
    try {
        std::vector<uint32_t> px(size_t(w) * size_t(h), WHITE_PIXEL);
        s->pixels.swap(px);
    } catch (const std::bad_alloc &) {
        return false;
    }
    s->width = w;
    s->height = h;
    s->stride = w;
    return true;
}

GdiSurface *gdiSurfaceCreate(int w, int h)
{
    auto *s = new (std::nothrow) GdiSurface;
    if (!s) return nullptr;
    if (!surfaceAlloc(s, w, h)) {
        delete s;
        return nullptr;
    }
    return s;
}

void gdiSurfaceDestroy(GdiSurface *s) { delete s; }

bool gdiSurfaceResize(GdiSurface *s, int w, int h)
{
    if (!s) return false;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (w == s->width && h == s->height) return true;
    GdiSurface n;
    n.mono = s->mono;
    if (!surfaceAlloc(&n, w, h)) return false;
    int cw = std::min(w, s->width), ch = std::min(h, s->height);
    for (int y = 0; y < ch; ++y)
        std::memcpy(&n.pixels[size_t(y) * n.stride], &s->pixels[size_t(y) * s->stride],
                    size_t(cw) * sizeof(uint32_t));
    s->pixels.swap(n.pixels);
    s->width = n.width;
    s->height = n.height;
    s->stride = n.stride;
    return true;
}

uint32_t *gdiSurfacePixels(GdiSurface *s) { return s ? s->pixels.data() : nullptr; }
const uint32_t *gdiSurfacePixels(const GdiSurface *s) { return s ? s->pixels.data() : nullptr; }
int gdiSurfaceWidth(const GdiSurface *s) { return s ? s->width : 0; }
int gdiSurfaceHeight(const GdiSurface *s) { return s ? s->height : 0; }
int gdiSurfaceStride(const GdiSurface *s) { return s ? s->stride : 0; }

void gdiBlitSurface(GdiSurface *dst, int dx, int dy, const GdiSurface *src, int sx, int sy, int w, int h)
{
    if (!dst || !src || w <= 0 || h <= 0) return;
    // Clip against the source, then the destination, moving both corners together.
    int64_t x0 = dx, y0 = dy, s0 = sx, t0 = sy, ww = w, hh = h;
    auto clipAxis = [](int64_t &d, int64_t &s, int64_t &len, int64_t dLim, int64_t sLim) {
        if (s < 0) {
            d -= s;
            len += s;
            s = 0;
        }
        if (d < 0) {
            s -= d;
            len += d;
            d = 0;
        }
        len = std::min(len, sLim - s);
        len = std::min(len, dLim - d);
    };
    clipAxis(x0, s0, ww, dst->width, src->width);
    clipAxis(y0, t0, hh, dst->height, src->height);
    if (ww <= 0 || hh <= 0) return;
    const size_t rowBytes = size_t(ww) * sizeof(uint32_t);
    auto row = [&](int64_t i) {
        std::memmove(&dst->pixels[size_t(y0 + i) * dst->stride + size_t(x0)],
                     &src->pixels[size_t(t0 + i) * src->stride + size_t(s0)], rowBytes);
    };
    // Same surface moved down: copy bottom-up so no source row is overwritten first.
    if (dst == src && y0 > t0)
        for (int64_t i = hh - 1; i >= 0; --i) row(i);
    else
        for (int64_t i = 0; i < hh; ++i) row(i);
}

bool gdiSaveSurfacePng(const GdiSurface *s, const char *path)
{
#ifdef GDI_HAVE_PNG
    if (!s || !path) return false;
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    std::vector<png_byte> row(size_t(s->width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        DeleteFileA(path);  // a device or pipe under the name stays
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(s->width), png_uint_32(s->height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Pictures are mostly flat colour: one cheap filter and fast deflate keep the file small
    // while a window-sized picture takes a few milliseconds instead of tens.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < s->height; ++y) {
        const uint32_t *p = &s->pixels[size_t(y) * s->stride];
        for (int x = 0; x < s->width; ++x) {
            row[size_t(x) * 3 + 0] = png_byte(p[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(f) == 0;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) DeleteFileA(path);  // a device or pipe under the name stays
    return ok;
#else
    (void)s;
    (void)path;
    return false;
#endif
}
