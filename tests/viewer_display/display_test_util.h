// Small helpers of the display tests: a memory DC over a white surface, and pixel-mode view
// set-up without a window.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "viewer/display/view_coords.h"

struct TestCanvas {
    GdiSurface *surface = nullptr;
    HDC dc;
    TestCanvas(int w, int h)
    {
        surface = gdiSurfaceCreate(w, h);
        dc = gdiCreateSurfaceDC(surface, POINT{0, 0}, nullptr);
        RECT r{0, 0, w, h};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &r, white);
        DeleteObject(white);
    }
    ~TestCanvas()
    {
        gdiDeleteSurfaceDC(dc);
        gdiSurfaceDestroy(surface);
    }
    TestCanvas(const TestCanvas &) = delete;
    TestCanvas &operator=(const TestCanvas &) = delete;
    // The surface pixel as a COLORREF, whatever the DC's clip region.
    COLORREF at(int x, int y) const
    {
        uint32_t v = gdiSurfacePixels(surface)[y * gdiSurfaceStride(surface) + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
};

// What viewOnSize does for a client area of w x h pixels.
inline void testSetClient(int w, int h)
{
    gView.devRect = {VIEW_MARGIN, VIEW_MARGIN, w - VIEW_MARGIN, h - VIEW_MARGIN};
    gView.viewWidth = w - 2 * VIEW_MARGIN;
    gView.viewHeight = h - 2 * VIEW_MARGIN;
    viewUpdateTransform(VIEW_XF_FIT_CURRENT);
}
