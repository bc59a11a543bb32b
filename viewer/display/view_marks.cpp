// The saved picture of the view, the composition of layer-group members (so that a
// member's background does not hide what earlier members drew), the XOR cursor and query
// crosses and the pick cross.
#include "viewer/display/view_marks.h"

#include "common/app_services.h"
#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"
#include "viewer/display/display_api.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_window.h"

// Keeps a memory copy of the view window, merges the members of layer groups, and draws small
// crosses and point tests for the view. The saved picture is taken by viewSaveBacking, copied back
// by viewRestoreBacking with a nonzero flag and freed with zero. A composition runs
// viewBeginComposite, then viewMergeComposite and viewClearRect after a group's drawing, then
// viewEndComposite; the merge and the clear do nothing unless the begin succeeded. The XOR crosses
// vanish when drawn a second time, so their state and place are kept in gViewCursor and
// gViewQueryMarker.
int32_t gBackingValid = 0;
ViewCursor gViewCursor = {0, {0, 0}};
ViewQueryMarker gViewQueryMarker = {0, 0, 0, 0};

namespace {

// windowDc stays checked out from viewSaveBacking until viewRestoreBacking(0). The view handle is
// kept so that ReleaseDC gets the window the DC came from, even if the selected view has changed
// since.
struct Backing {
    HWND view{};
    HDC windowDc{};
    HDC memDc{};
    HBITMAP bitmap{};
    HGDIOBJ oldBitmap{};
    int width = 0, height = 0;
};
Backing gBacking;

struct MemSurface {
    HDC dc{};
    HBITMAP bitmap{};
    HGDIOBJ old{};
};
struct Composite {
    bool on = false;
    RECT rect{0, 0, 0, 0};
    MemSurface mask, composite, group;
};
Composite gComposite;

// On failure both handles in out are null, so viewFreeSurface may still be called on it.
bool viewMakeSurface(HDC dc, int w, int h, bool mono, MemSurface *out)
{
    out->dc = CreateCompatibleDC(dc);
    if (!out->dc) return false;
    // The colour bitmap is made from dc and not from the new memory DC, which still holds its
    // default monochrome bitmap and would yield a monochrome one.
    out->bitmap = mono ? CreateBitmap(w, h, 1, 1, nullptr) : CreateCompatibleBitmap(dc, w, h);
    if (!out->bitmap) {
        DeleteDC(out->dc);
        out->dc = HDC{};
        return false;
    }
    out->old = SelectObject(out->dc, out->bitmap);
    return true;
}

void viewFreeSurface(MemSurface *s)
{
    if (s->dc) {
        // GDI does not delete a bitmap that is selected into a DC, so the old one goes back in
        // first.
        if (s->old) SelectObject(s->dc, s->old);
        DeleteDC(s->dc);
    }
    if (s->bitmap) DeleteObject(s->bitmap);
    *s = MemSurface{};
}

RECT viewClientRect(HWND view)
{
    RECT r{0, 0, 0, 0};
    if (view) GetClientRect(view, &r);
    else r = {0, 0, gView.devRect.right + VIEW_MARGIN, gView.devRect.bottom + VIEW_MARGIN};
    return r;
}

// A cross of half size h (window units) at a window point in the view's DC; XOR or plain.
void viewDrawCross(POINT at, int32_t h, bool xorMode, COLORREF colour)
{
    HWND view = gSelViewWindow();
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    if (!dc) return;
    // Width 0 gives a pen one pixel wide whatever the mapping of the DC.
    HPEN pen = CreatePen(PS_SOLID, 0, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // With R2_XORPEN the same cross drawn twice restores the pixels beneath it.
    int oldRop = xorMode ? SetROP2(dc, R2_XORPEN) : 0;
    MoveToEx(dc, at.x - h, at.y, nullptr);
    LineTo(dc, at.x + h, at.y);
    MoveToEx(dc, at.x, at.y - h, nullptr);
    LineTo(dc, at.x, at.y + h);
    if (xorMode) SetROP2(dc, oldRop);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(view, dc);
}

// XOR crosses: the background colour, or white on a black background.
COLORREF viewXorColour()
{
    // XOR with black changes nothing, so a black background needs white. Otherwise the background
    // colour XORed with itself gives 0, a black cross on empty areas.
    return gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK] ? gPalette.colours[PEN_SLOT_WHITE]
                                                                : gBackgroundColor;
}

}  // namespace

void viewSaveBacking()
{
    // Frees the earlier copy first, or its DC and bitmap would be lost when gBacking is filled
    // again.
    viewRestoreBacking(0);
    HWND view = gSelViewWindow();
    if (!view) return;
    RECT r = viewClientRect(view);
    gBacking.view = view;
    gBacking.width = r.right - r.left;
    gBacking.height = r.bottom - r.top;
    gBacking.windowDc = GetDC(view);
    if (!gBacking.windowDc) return;
    gBacking.memDc = CreateCompatibleDC(gBacking.windowDc);
    gBacking.bitmap = CreateCompatibleBitmap(gBacking.windowDc, gBacking.width, gBacking.height);
    if (!gBacking.memDc || !gBacking.bitmap) {
        viewRestoreBacking(0);
        return;
    }
    gBacking.oldBitmap = SelectObject(gBacking.memDc, gBacking.bitmap);
    BitBlt(gBacking.memDc, 0, 0, gBacking.width, gBacking.height, gBacking.windowDc, 0, 0, SRCCOPY);
}

// A nonzero flag copies the picture back and keeps it, so this can be repeated; without a complete
// copy it does nothing. Zero gives up the copy and the window DC.
void viewRestoreBacking(int flag)
{
    if (flag) {
        if (gBacking.memDc && gBacking.windowDc)
            BitBlt(gBacking.windowDc, 0, 0, gBacking.width, gBacking.height, gBacking.memDc, 0, 0, SRCCOPY);
        return;
    }
    if (gBacking.memDc) {
        if (gBacking.oldBitmap) SelectObject(gBacking.memDc, gBacking.oldBitmap);
        DeleteDC(gBacking.memDc);
    }
    if (gBacking.bitmap) DeleteObject(gBacking.bitmap);
    if (gBacking.windowDc) ReleaseDC(gBacking.view, gBacking.windowDc);
    gBacking = Backing{};
}

void viewBeginComposite(HDC dc)
{
    // The null DC drops a composition left over from before without copying it anywhere.
    viewEndComposite(HDC{});
    RECT r = viewClientRect(gSelViewWindow());
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    gComposite.rect = r;
    // The first failure skips the remaining calls. Their surfaces are still empty, which
    // viewFreeSurface accepts, and with on left false the layers simply draw straight to dc.
    if (!viewMakeSurface(dc, w, h, true, &gComposite.mask) ||
        !viewMakeSurface(dc, w, h, false, &gComposite.composite) ||
        !viewMakeSurface(dc, w, h, false, &gComposite.group)) {
        viewFreeSurface(&gComposite.mask);
        viewFreeSurface(&gComposite.composite);
        viewFreeSurface(&gComposite.group);
        return;
    }
    gComposite.on = true;
    // The composite starts from what dc shows now, so pixels that no member draws keep that
    // content.
    BitBlt(gComposite.composite.dc, 0, 0, w, h, dc, 0, 0, SRCCOPY);
}

// Puts the background colour back so that the next member is drawn alone. viewMergeComposite
// relies on this, because it takes every pixel not in that colour as drawn.
void viewClearRect(HDC dc)
{
    if (!gComposite.on) return;
    HBRUSH brush = CreateSolidBrush(gBackgroundColor);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    const RECT &r = gComposite.rect;
    // A null pen leaves the right and bottom edges: one more on each.
    Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

void viewMergeComposite(HDC dc)
{
    if (!gComposite.on) return;
    int w = gComposite.rect.right - gComposite.rect.left, h = gComposite.rect.bottom - gComposite.rect.top;
    HDC mask = gComposite.mask.dc, comp = gComposite.composite.dc, group = gComposite.group.dc;
    BitBlt(group, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    // Mask bits 1 where the window shows the background.
    COLORREF oldBk = SetBkColor(dc, gBackgroundColor);
    // A colour to monochrome blit sets a bit to 1 where the source pixel equals the source DC's
    // background colour, hence the SetBkColor before it. A pixel the member draws in the
    // background colour therefore counts as not drawn.
    BitBlt(mask, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    SetBkColor(dc, oldBk);
    // Keep the composite where the member drew nothing, black where it drew.
    COLORREF cBk = SetBkColor(comp, RGB(255, 255, 255));
    COLORREF cText = SetTextColor(comp, RGB(0, 0, 0));
    // In a monochrome to colour blit, 0 bits take the target's text colour and 1 bits its
    // background colour. Black and white make the AND clear or keep a pixel.
    BitBlt(comp, 0, 0, w, h, mask, 0, 0, SRCAND);
    // Inverted in place, the mask now has 1 where the member drew. The AND above needs the first
    // form and the AND on group the second, so the order matters.
    BitBlt(mask, 0, 0, w, h, mask, 0, 0, NOTSRCCOPY);
    SetBkColor(comp, gBackgroundColor);
    BitBlt(comp, 0, 0, w, h, mask, 0, 0, SRCPAINT);
    SetBkColor(comp, cBk);
    SetTextColor(comp, cText);
    // The member's own pixels only, then onto the composite.
    COLORREF gBk = SetBkColor(group, RGB(255, 255, 255));
    COLORREF gText = SetTextColor(group, RGB(0, 0, 0));
    BitBlt(group, 0, 0, w, h, mask, 0, 0, SRCAND);
    SetBkColor(group, gBk);
    SetTextColor(group, gText);
    BitBlt(comp, 0, 0, w, h, group, 0, 0, SRCPAINT);
}

// A null dc frees the surfaces without showing the composite.
void viewEndComposite(HDC dc)
{
    if (gComposite.on && dc) {
        int w = gComposite.rect.right - gComposite.rect.left,
            h = gComposite.rect.bottom - gComposite.rect.top;
        BitBlt(dc, 0, 0, w, h, gComposite.composite.dc, 0, 0, SRCCOPY);
    }
    viewFreeSurface(&gComposite.mask);
    viewFreeSurface(&gComposite.composite);
    viewFreeSurface(&gComposite.group);
    gComposite.on = false;
}

void viewXorCursor(int on, const POINT *position)
{
    on = on ? 1 : 0;
    // A repeated request must not draw, since a second XOR would flip the cross the wrong way. To
    // move the cursor, switch it off and then on at the new point.
    if (on == gViewCursor.on) return;
    HWND view = gSelViewWindow();
    // Hiding ignores the argument and uses the stored point, because the cross must be erased
    // where it was drawn. Showing without a position reuses the last one.
    POINT client = position && on ? *position : gViewCursor.position;
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    POINT at = client;
    if (dc) {
        DPtoLP(dc, &at, 1);
        ReleaseDC(view, dc);
    }
    viewDrawCross(at, viewPixelsToWindow(view, 16), true, viewXorColour());
    gViewCursor.on = on;
    if (on && position) gViewCursor.position = *position;
}

void viewXorQueryCross(int on, int32_t x, int32_t y)
{
    on = on ? 1 : 0;
    if (on == gViewQueryMarker.shown) return;
    int32_t h = viewPixelsToWindow(gSelViewWindow(), 8);
    // As with the cursor, hiding goes by the stored point and not by x and y. These are already
    // window units, so no conversion is needed.
    POINT at = on ? POINT{x, y} : POINT{gViewQueryMarker.x, gViewQueryMarker.y};
    viewDrawCross(at, h, true, viewXorColour());
    gViewQueryMarker.shown = on;
    if (on) {
        gViewQueryMarker.x = x;
        gViewQueryMarker.y = y;
        gViewQueryMarker.half = h;
    }
}

// Only records the values; nothing is drawn and the shown state stays as it is.
void viewSetQueryMarker(int32_t x, int32_t y, int32_t half)
{
    gViewQueryMarker.x = x;
    gViewQueryMarker.y = y;
    gViewQueryMarker.half = half;
}

void viewGetQueryMarker(int32_t *x, int32_t *y, int32_t *half)
{
    if (x) *x = gViewQueryMarker.x;
    if (y) *y = gViewQueryMarker.y;
    if (half) *half = gViewQueryMarker.half;
}

// Drawn plainly and not by XOR, so a second call does not remove the mark; it stays until the view
// is painted over.
void viewXorPickMark(POINT point)
{
    HWND view = gSelViewWindow();
    COLORREF colour = gBackgroundColor == gPalette.colours[PEN_SLOT_BLACK] ? gPalette.colours[PEN_SLOT_WHITE]
                                                                           : gPalette.colours[PEN_SLOT_BLACK];
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    POINT at = point;
    if (dc) {
        DPtoLP(dc, &at, 1);
        ReleaseDC(view, dc);
    }
    viewDrawCross(at, viewPixelsToWindow(view, 8), false, colour);
}

static bool viewInShrunkClient(POINT p)
{
    RECT r = viewClientRect(gSelViewWindow());
    // For a client area of 100 by 80 this accepts x from 2 to 96 and y from 2 to 76.
    return p.x >= 2 && p.y >= 2 && p.x < r.right - 3 && p.y < r.bottom - 3;  // as PtInRect
}

// Converts the caller's point in place from window units to client pixels, then tests it.
int viewWindowPointInClient(POINT *point)
{
    HWND view = gSelViewWindow();
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    if (dc) {
        LPtoDP(dc, point, 1);
        ReleaseDC(view, dc);
    }
    return viewInShrunkClient(*point) ? 1 : 0;
}

int viewDevicePointInClient(POINT *point)
{
    // The test comes before the conversion because it needs client pixels; the caller gets the
    // point back in window units.
    int inside = viewInShrunkClient(*point) ? 1 : 0;
    HWND view = gSelViewWindow();
    HDC dc = viewGetDC(view, HDC{}, nullptr);
    if (dc) {
        DPtoLP(dc, point, 1);
        ReleaseDC(view, dc);
    }
    return inside;
}

int viewPointInUpdateRect(HWND window, int32_t x, int32_t y)
{
    POINT p{x, y};
    HDC dc = viewGetDC(window, HDC{}, nullptr);
    if (dc) {
        LPtoDP(dc, &p, 1);
        ReleaseDC(window, dc);
    }
    // PtInRect leaves out the right and bottom edges.
    return PtInRect(&gViewUpdateRect, p) ? 1 : 0;
}
