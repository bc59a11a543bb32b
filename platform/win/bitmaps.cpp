// The bitmap resources of the module instances: character pictures kept as registered and
// turned into a new bitmap at each load, so that every caller owns (and deletes) its own.
#include "platform/win/bitmaps.h"

#include <cstring>
#include <map>
#include <string>

#include "platform/win/controls.h"  // IMAGE_BITMAP
#include "platform/win/window.h"    // IS_INTRESOURCE

namespace {

struct BitmapResource {
    int width = 0, height = 0;
    std::string pixels;
    std::vector<WinBitmapColor> palette;
};
std::map<std::pair<uint32_t, UINT>, BitmapResource> gBitmaps;

const BitmapResource *findBitmap(HINSTANCE instance, LPCSTR name)
{
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    auto it = gBitmaps.find({instance.id, (UINT)(uintptr_t)name});
    return it == gBitmaps.end() ? nullptr : &it->second;
}

// Surfaces hold 0x00RRGGBB.
uint32_t surfaceColour(const BitmapResource &r, char key)
{
    COLORREF c = 0;
    for (const WinBitmapColor &p : r.palette)
        if (p.key == key) c = p.color;
    return ((uint32_t)GetRValue(c) << 16) | ((uint32_t)GetGValue(c) << 8) | GetBValue(c);
}

// The picture at width x height: each target pixel takes the source pixel it falls on.
HBITMAP makeBitmap(const BitmapResource &r, int width, int height)
{
    std::vector<uint32_t> bits((size_t)width * (size_t)height, 0);
    for (int y = 0; y < height; y++) {
        const size_t sy = (size_t)y * (size_t)r.height / (size_t)height;
        for (int x = 0; x < width; x++) {
            const size_t sx = (size_t)x * (size_t)r.width / (size_t)width;
            const size_t i = sy * (size_t)r.width + sx;
            bits[(size_t)y * (size_t)width + (size_t)x] =
                i < r.pixels.size() ? surfaceColour(r, r.pixels[i]) : 0;
        }
    }
    return CreateBitmap(width, height, 1, 32, bits.data());
}

}  // namespace

void winRegisterBitmap(HINSTANCE instance, UINT id, int width, int height, const char *pixels,
                       const std::vector<WinBitmapColor> &palette)
{
    if (width <= 0 || height <= 0 || !pixels) return;
    BitmapResource r;
    r.width = width;
    r.height = height;
    r.pixels.assign(pixels, strnlen(pixels, (size_t)width * (size_t)height));
    r.palette = palette;
    gBitmaps[{instance.id, id}] = std::move(r);
}

HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    const BitmapResource *r = findBitmap(instance, name);
    return r ? makeBitmap(*r, r->width, r->height) : HBITMAP();
}

HGDIOBJ LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT)
{
    const BitmapResource *r = findBitmap(instance, name);
    if (type != IMAGE_BITMAP || !r || cx < 0 || cy < 0) return HGDIOBJ();
    return makeBitmap(*r, cx ? cx : r->width, cy ? cy : r->height);
}
