// Test fixture of the drawing layer: a memory DC with a colour bitmap of its own, and pixel
// helpers that read the bitmap's surface directly.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF BLACK = RGB(0, 0, 0);

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    int w, h;

    Canvas(int width, int height, bool mono = false) : w(width), h(height)
    {
        dc = CreateCompatibleDC(HDC());
        bitmap = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
        oldBitmap = SelectObject(dc, bitmap);
        clear(RGB(255, 255, 255));
    }
    ~Canvas()
    {
        SelectObject(dc, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    GdiSurface *surface() const { return gdiBitmapSurface(bitmap); }
    // Pixel as COLORREF, read from the surface (not through the DC's mapping or clip).
    COLORREF at(int x, int y) const
    {
        uint32_t p = gdiSurfacePixels(surface())[size_t(y) * gdiSurfaceStride(surface()) + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    void clear(COLORREF c)
    {
        uint32_t p = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        uint32_t *px = gdiSurfacePixels(surface());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y) * gdiSurfaceStride(surface()) + x] = p;
    }
    std::vector<uint32_t> snapshot() const
    {
        const uint32_t *px = gdiSurfacePixels(surface());
        std::vector<uint32_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(px[size_t(y) * gdiSurfaceStride(surface()) + x]);
        return out;
    }
    // The pixels (x, y) that differ from colour c, as a set of marks per pixel.
    std::vector<bool> mask(COLORREF background) const
    {
        std::vector<bool> m(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) m[size_t(y) * w + x] = at(x, y) != background;
        return m;
    }
};

// Selects a new object for the scope and deletes it afterwards.
template <class H>
struct Selected {
    HDC dc;
    H obj;
    HGDIOBJ old;
    Selected(HDC d, H o) : dc(d), obj(o), old(SelectObject(d, o)) {}
    ~Selected()
    {
        SelectObject(dc, old);
        DeleteObject(obj);
    }
};

// Bounding box of the pixels that differ from the background.
inline RECT changedBox(const Canvas &c, COLORREF bg)
{
    RECT r{c.w, c.h, -1, -1};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.at(x, y) != bg) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r;
}
