// The clipboard module: one clipboard per process, opened by one window at a time, holding a
// bitmap (CF_BITMAP) and/or a packed DIB (CF_DIB), each made from the other on request, and
// a text (CF_TEXT: a memory block holding the characters and a NUL).
// The clipboard owns the handles it was given and frees them when emptied. When it closes
// after a change, the image goes to the display backend, which offers it to other programs.
#include "platform/win/clipboard.h"

#include "platform/display/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/error.h"
#include "platform/sys/memory.h"
#include "platform/win/win_internal.h"

#include <cstring>
#include <map>

namespace {

struct ClipState {
    bool open = false;
    HWND openedBy;
    HWND owner;
    bool changed = false;
    std::map<UINT, uint32_t> data;  // format -> handle id (HBITMAP or HGLOBAL)
};
ClipState gClip;

void freeData(UINT format, uint32_t id)
{
    if (format == CF_BITMAP) DeleteObject(HGDIOBJ(id));
    else if (format == CF_DIB || format == CF_TEXT) GlobalFree(HGLOBAL(id));
}

void freeAll()
{
    for (auto &d : gClip.data) freeData(d.first, d.second);
    gClip.data.clear();
}

bool kept(UINT format) { return format == CF_BITMAP || format == CF_DIB || format == CF_TEXT; }
bool isImage(UINT format) { return format == CF_BITMAP || format == CF_DIB; }

// A surface from a packed DIB (24 or 32 bits, BI_RGB), or nullptr for anything else.
GdiSurface *surfaceFromDib(HGLOBAL g)
{
    SIZE_T size = GlobalSize(g);
    const uint8_t *p = (const uint8_t *)GlobalLock(g);
    if (!p) return nullptr;
    GdiSurface *s = nullptr;
    BITMAPINFOHEADER bh;
    if (size >= sizeof bh) {
        memcpy(&bh, p, sizeof bh);
        int64_t w = bh.biWidth, h = bh.biHeight < 0 ? -(int64_t)bh.biHeight : bh.biHeight;
        int bpp = bh.biBitCount;
        if (bh.biSize >= sizeof bh && bh.biSize <= size && bh.biCompression == BI_RGB &&
            (bpp == 24 || bpp == 32) && w > 0 && h > 0 && w <= 32768 && h <= 32768) {
            uint64_t stride = ((uint64_t)w * (uint64_t)bpp / 8 + 3) & ~3ull;
            uint64_t need = bh.biSize + stride * (uint64_t)h;
            if (need <= size && (s = gdiSurfaceCreate((int)w, (int)h)) != nullptr) {
                uint32_t *px = gdiSurfacePixels(s);
                int st = gdiSurfaceStride(s);
                for (int64_t y = 0; y < h; y++) {
                    int64_t srcRow = bh.biHeight > 0 ? h - 1 - y : y;
                    const uint8_t *row = p + bh.biSize + stride * (uint64_t)srcRow;
                    for (int64_t x = 0; x < w; x++) {
                        const uint8_t *q = row + x * (bpp / 8);
                        px[y * st + x] = ((uint32_t)q[2] << 16) | ((uint32_t)q[1] << 8) | q[0];
                    }
                }
            }
        }
    }
    GlobalUnlock(g);
    return s;
}

// A packed 32-bit bottom-up DIB of a surface.
HGLOBAL dibFromSurface(const GdiSurface *s)
{
    int w = gdiSurfaceWidth(s), h = gdiSurfaceHeight(s), st = gdiSurfaceStride(s);
    size_t bytes = sizeof(BITMAPINFOHEADER) + (size_t)w * h * 4;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes);
    uint8_t *p = g ? (uint8_t *)GlobalLock(g) : nullptr;
    if (!p) {
        if (g) GlobalFree(g);
        return HGLOBAL();
    }
    BITMAPINFOHEADER bh{};
    bh.biSize = sizeof bh;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = 32;
    bh.biCompression = BI_RGB;
    bh.biSizeImage = (DWORD)((size_t)w * h * 4);
    memcpy(p, &bh, sizeof bh);
    const uint32_t *px = gdiSurfacePixels(s);
    uint8_t *out = p + sizeof bh;
    for (int y = 0; y < h; y++) {
        const uint32_t *row = px + (size_t)(h - 1 - y) * st;
        for (int x = 0; x < w; x++) {
            uint32_t c = row[x];
            *out++ = (uint8_t)c;
            *out++ = (uint8_t)(c >> 8);
            *out++ = (uint8_t)(c >> 16);
            *out++ = 0;
        }
    }
    GlobalUnlock(g);
    return g;
}

HBITMAP bitmapFromSurface(const GdiSurface *s)
{
    int w = gdiSurfaceWidth(s), h = gdiSurfaceHeight(s);
    HBITMAP b = CreateBitmap(w, h, 1, 32, nullptr);
    GdiSurface *bs = b ? gdiBitmapSurface(b) : nullptr;
    if (!bs) {
        if (b) DeleteObject(b);
        return HBITMAP();
    }
    gdiBlitSurface(bs, 0, 0, s, 0, 0, w, h);
    return b;
}

// The image in the clipboard as a new surface (the caller destroys it), or nullptr.
GdiSurface *currentImage()
{
    auto b = gClip.data.find(CF_BITMAP);
    if (b != gClip.data.end()) {
        if (GdiSurface *bs = gdiBitmapSurface(HBITMAP(b->second))) {
            int w = gdiSurfaceWidth(bs), h = gdiSurfaceHeight(bs);
            GdiSurface *s = gdiSurfaceCreate(w, h);
            if (s) gdiBlitSurface(s, 0, 0, bs, 0, 0, w, h);
            return s;
        }
    }
    auto d = gClip.data.find(CF_DIB);
    if (d != gClip.data.end()) return surfaceFromDib(HGLOBAL(d->second));
    return nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND owner)
{
    if (gClip.open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    gClip.open = true;
    gClip.openedBy = owner;
    gClip.changed = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    if (!gClip.open) return FALSE;
    gClip.open = false;
    if (gClip.changed) {
        GdiSurface *img = currentImage();
        winBackend()->clipboardOffer(img);
        if (img) gdiSurfaceDestroy(img);
        gClip.changed = false;
    }
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!gClip.open) return FALSE;
    freeAll();
    gClip.owner = gClip.openedBy;
    gClip.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    if (!gClip.open || !kept(format) || !data) return HANDLE();
    // The handle must be what the format says: a live bitmap or memory block.
    if (format == CF_BITMAP && !gdiBitmapSurface(HBITMAP(data.id))) return HANDLE();
    if ((format == CF_DIB || format == CF_TEXT) && !GlobalSize(HGLOBAL(data.id))) return HANDLE();
    auto it = gClip.data.find(format);
    if (it != gClip.data.end() && it->second != data.id) freeData(format, it->second);
    if (!isImage(format)) {
        gClip.data[format] = data.id;
        gClip.changed = true;
        return data;
    }
    // A new picture replaces the one made from the old data in the other format.
    UINT other = format == CF_BITMAP ? CF_DIB : CF_BITMAP;
    auto o = gClip.data.find(other);
    if (o != gClip.data.end()) {
        freeData(other, o->second);
        gClip.data.erase(o);
    }
    gClip.data[format] = data.id;
    gClip.changed = true;
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (!gClip.open || !kept(format)) return HANDLE();
    auto it = gClip.data.find(format);
    if (it != gClip.data.end()) return HANDLE(it->second);
    if (!isImage(format)) return HANDLE();
    GdiSurface *img = currentImage();
    if (!img) return HANDLE();
    uint32_t made = format == CF_BITMAP ? bitmapFromSurface(img).id : dibFromSurface(img).id;
    gdiSurfaceDestroy(img);
    if (!made) return HANDLE();
    gClip.data[format] = made;  // the clipboard's, freed with the rest
    return HANDLE(made);
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    if (!kept(format)) return FALSE;
    if (!isImage(format)) return gClip.data.count(format) ? TRUE : FALSE;
    return gClip.data.count(CF_BITMAP) || gClip.data.count(CF_DIB) ? TRUE : FALSE;
}

HWND GetClipboardOwner() { return gClip.owner; }
