// Raster surfaces: the pixel stores behind every window and memory bitmap, and the calls the
// window layer uses to draw into a window's surface and to compose children over parents.
#pragma once

#include "platform/sys/wintypes.h"

#include <cstdint>

// A 32-bit RGB surface. Pixels are uint32_t 0x00RRGGBB, row-major, top row first;
// gdiSurfaceStride gives the distance between rows in pixels (not bytes).
struct GdiSurface;

// Creates a surface of w x h pixels filled with white. Sizes below 1 are taken as 1.
// Returns nullptr only when the memory cannot be had.
GdiSurface *gdiSurfaceCreate(int w, int h);
// The same with every pixel set to fill (0x00RRGGBB): bitmaps start black, windows white. A
// large store asked for black is not written at all, its fresh pages being zero.
GdiSurface *gdiSurfaceCreateFilled(int w, int h, uint32_t fill);
void gdiSurfaceDestroy(GdiSurface *s);
// Changes the size, keeping the top-left content; new area is white. Returns false (and
// leaves the surface as it was) when the memory cannot be had.
bool gdiSurfaceResize(GdiSurface *s, int w, int h);

uint32_t *gdiSurfacePixels(GdiSurface *s);
const uint32_t *gdiSurfacePixels(const GdiSurface *s);
int gdiSurfaceWidth(const GdiSurface *s);
int gdiSurfaceHeight(const GdiSurface *s);
int gdiSurfaceStride(const GdiSurface *s);

// A DC that draws into surface s, for window DCs: device (0,0) of the DC is pixel
// deviceOrigin of the surface, and drawing is limited to clipOrNull (in surface pixels)
// when given, else to the whole surface. The DC starts with the default state (black pen,
// white brush, system font, MM_TEXT). The surface must outlive the DC.
HDC gdiCreateSurfaceDC(GdiSurface *s, POINT deviceOrigin, const RECT *clipOrNull);
// Frees a DC made by gdiCreateSurfaceDC; objects selected into it stay alive.
void gdiDeleteSurfaceDC(HDC dc);

// Copies w x h pixels from (sx, sy) of src to (dx, dy) of dst, clipped to both surfaces.
// dst and src may be the same surface (overlap handled).
void gdiBlitSurface(GdiSurface *dst, int dx, int dy, const GdiSurface *src, int sx, int sy, int w, int h);

// Writes the surface as an 8-bit RGB PNG. Returns false when the file cannot be written.
bool gdiSaveSurfacePng(const GdiSurface *s, const char *path);
