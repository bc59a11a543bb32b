// Bitmap resources: character pictures registered per module instance and loaded by id, at
// their own size (LoadBitmapA) or scaled to the size the caller asks (LoadImageA).
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"

// LoadImageA's flags that the programs pass; the image always comes from the module's table.
#define LR_DEFAULTCOLOR 0x0000
#define LR_DEFAULTSIZE 0x0040

// One colour of a picture: every pixel written as key gets color.
struct WinBitmapColor {
    char key;
    COLORREF color;
};

// A bitmap resource: width x height, one character per pixel row by row, each character's
// colour from the palette (characters not listed are black). A second registration of the
// same id replaces the first.
void winRegisterBitmap(HINSTANCE instance, UINT id, int width, int height, const char *pixels,
                       const std::vector<WinBitmapColor> &palette);
// A new bitmap of the registered resource at its own size (the caller deletes it); null when
// there is none.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
#define LoadBitmap LoadBitmapA
// IMAGE_BITMAP only: the resource scaled to cx x cy pixels (nearest pixel); a size of 0 keeps
// the resource's own in that direction. The image is a GDI object, so that the caller's
// (HBITMAP)LoadImageA(...) holds; null for another type or an unknown resource.
HGDIOBJ LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
#define LoadImage LoadImageA
