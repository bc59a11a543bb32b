// Pen and brush kit: owns gPalette (colours, slot pens, current colour/pen/slot) and the
// small drawing primitives of the display. Pens are made once per slot and reused; the
// primitives' own pens and brushes live for one call.
#include "viewer/display/pen_kit.h"

#include <cstring>

#include "viewer/display/poly_fill.h"

// Shared state behind the whole kit. currentColour drives the temporary pens and brushes that the
// primitives make, while currentPen and currentSlot name the pen gdiReselectPen puts back.
// gdiCreate must run before drawing, since it makes the slot pens and fills gHatchStyles.
PenPalette gPalette;
int gHatchStyles[7];

static const COLORREF PEN_BASIC_COLOURS[8] = {RGB(255, 255, 255), RGB(0, 0, 0),     RGB(255, 0, 0),
                                              RGB(0, 255, 0),     RGB(255, 255, 0), RGB(0, 0, 255),
                                              RGB(255, 0, 255),   RGB(0, 255, 255)};

void gdiInitColours()
{
    for (int i = 0; i < PEN_SLOTS; ++i) gPalette.colours[i] = i < 8 ? PEN_BASIC_COLOURS[i] : RGB(0, 0, 0);
}

// Returns 0 on success and 1 on failure. Slots that already hold a pen are skipped. When CreatePen
// fails, gdiDestroy releases the pens made so far and the filler's buffers, so no half-built kit
// remains.
int gdiCreate()
{
    gdiInitColours();
    if (!fillIsAllocated() && fillAlloc() != 0) return 1;
    for (int i = 0; i < PEN_SLOTS_WITH_PEN; ++i) {
        if (gPalette.pens[i]) continue;
        gPalette.pens[i] = CreatePen(PS_SOLID, 0, gPalette.colours[i]);
        if (!gPalette.pens[i]) {
            gdiDestroy();
            return 1;
        }
    }
    gPalette.currentSlot = PEN_SLOT_BLACK;
    gPalette.currentPen = gPalette.pens[PEN_SLOT_BLACK];
    gPalette.currentColour = RGB(0, 0, 0);
    gHatchStyles[0] = 0;
    gHatchStyles[1] = HS_BDIAGONAL;
    gHatchStyles[2] = HS_CROSS;
    gHatchStyles[3] = HS_DIAGCROSS;
    gHatchStyles[4] = HS_FDIAGONAL;
    gHatchStyles[5] = HS_HORIZONTAL;
    gHatchStyles[6] = HS_VERTICAL;
    return 0;
}

// Take these pens out of every DC first, because GDI does not delete a pen that is still selected.
// Clearing each handle makes a second call harmless and lets gdiCreate make the pens again.
int gdiDestroy()
{
    for (int i = 0; i < PEN_SLOTS_WITH_PEN; ++i) {
        if (gPalette.pens[i]) DeleteObject(gPalette.pens[i]);
        gPalette.pens[i] = nullptr;
    }
    gPalette.currentPen = nullptr;
    fillFree();
    return 0;
}

static bool gdiSlotHasPen(int slot) { return slot >= 0 && slot < PEN_SLOTS_WITH_PEN && gPalette.pens[slot]; }

static void gdiMakeSlotPen(int slot)
{
    if (!gPalette.pens[slot]) gPalette.pens[slot] = CreatePen(PS_SOLID, 0, gPalette.colours[slot]);
}

// Makes the slot current and returns the pen dc held before, for the caller to restore. A slot
// without a pen gives null and leaves both palette and dc unchanged.
HPEN gdiSelectSlot(HDC dc, int slot)
{
    if (!gdiSlotHasPen(slot)) return nullptr;
    gPalette.currentColour = gPalette.colours[slot];
    gPalette.currentPen = gPalette.pens[slot];
    gPalette.currentSlot = slot;
    return static_cast<HPEN>(SelectObject(dc, gPalette.pens[slot]));
}

// Leaves the current colour, pen and slot alone, so that gdiPatternSpan can switch pens along a
// row and then return with gdiReselectPen.
HPEN gdiSelectSlotPen(HDC dc, int slot)
{
    if (!gdiSlotHasPen(slot)) return nullptr;
    return static_cast<HPEN>(SelectObject(dc, gPalette.pens[slot]));
}

void gdiReselectPen(HDC dc)
{
    if (gPalette.currentPen) SelectObject(dc, gPalette.currentPen);
}

HPEN gdiSelectColour(HDC dc, COLORREF colour)
{
    if (gPalette.currentSlot >= 0 && gPalette.currentSlot < PEN_SLOTS_WITH_PEN &&
        gPalette.colours[gPalette.currentSlot] == colour) {
        // The current pen may not be in this DC (a fresh one keeps its default pen): select
        // it all the same; the result stays the current pen.
        if (gPalette.currentPen) SelectObject(dc, gPalette.currentPen);
        return gPalette.currentPen;
    }
    gPalette.currentColour = colour;
    // The lowest matching slot wins: black finds slot 1 before the slots from 8 up, which
    // gdiInitColours also sets to black.
    for (int i = 0; i < PEN_SLOTS_WITH_PEN; ++i) {
        if (gPalette.colours[i] == colour) {
            gdiMakeSlotPen(i);
            return gdiSelectSlot(dc, i);
        }
    }
    // Colours found in no slot share this one slot, so each new one replaces the pen of the one
    // before.
    gdiSetSlotColour(PEN_OVERFLOW_SLOT, colour);
    return gdiSelectSlot(dc, PEN_OVERFLOW_SLOT);
}

HPEN gdiPenForColour(COLORREF colour)
{
    if (colour == gPalette.currentColour) return gPalette.currentPen;
    gPalette.currentColour = colour;
    for (int i = 0; i < PEN_SLOTS_WITH_PEN; ++i) {
        if (gPalette.colours[i] == colour) {
            gdiMakeSlotPen(i);
            gPalette.currentSlot = i;
            gPalette.currentPen = gPalette.pens[i];
            return gPalette.currentPen;
        }
    }
    return nullptr;
}

// Deletes the slot's old pen, so a handle fetched earlier for this slot is dead afterwards. Slots
// below PEN_FIRST_SETTABLE are refused with null, which keeps their colours fixed here.
HPEN gdiSetSlotColour(int slot, COLORREF colour)
{
    if (slot < PEN_FIRST_SETTABLE || slot >= PEN_SLOTS_WITH_PEN) return nullptr;
    if (gPalette.pens[slot]) DeleteObject(gPalette.pens[slot]);
    gPalette.colours[slot] = colour;
    gPalette.pens[slot] = CreatePen(PS_SOLID, 0, colour);
    // The current pen must never name the pen just deleted.
    if (gPalette.currentSlot == slot) gPalette.currentPen = gPalette.pens[slot];
    return gPalette.pens[slot];
}

// Takes the colour from the palette at the time of the call, so the current colour must be set
// first. GDI ignores the y width.
LOGPEN *gdiInitLogPen(LOGPEN *pen, UINT style, int widthX, int widthY)
{
    pen->lopnStyle = style;
    pen->lopnWidth = {widthX, widthY};
    pen->lopnColor = gPalette.currentColour;
    return pen;
}

int gdiPolyline(HDC dc, const POINT *points, int count, const LOGPEN *pen)
{
    LOGPEN lp = *pen;
    lp.lopnStyle = PS_SOLID;
    HPEN tmp = CreatePenIndirect(&lp);
    HGDIOBJ old = SelectObject(dc, tmp);
    Polyline(dc, points, count);
    SelectObject(dc, old);
    DeleteObject(tmp);
    return 0;
}

// The brush of a brush index, selected into dc; returns whether it must be deleted and
// the brush that was selected before (null when nothing was selected).
static HGDIOBJ gdiSelectIndexBrush(HDC dc, int index, HBRUSH *made)
{
    *made = nullptr;
    // Null tells gdiRestoreIndexBrush that nothing was selected and nothing needs restoring.
    if (index == PEN_BRUSH_KEEP) return nullptr;
    if (index <= PEN_BRUSH_HOLLOW) return SelectObject(dc, GetStockObject(NULL_BRUSH));
    // The index goes straight into gHatchStyles, so indexes between hollow and solid must stay
    // within its seven entries.
    if (index < PEN_BRUSH_SOLID) *made = CreateHatchBrush(gHatchStyles[index], gPalette.currentColour);
    else *made = CreateSolidBrush(gPalette.currentColour);
    return SelectObject(dc, *made);
}

static void gdiRestoreIndexBrush(HDC dc, HGDIOBJ old, HBRUSH made)
{
    if (old) SelectObject(dc, old);
    if (made) DeleteObject(made);
}

// The current slot's pen when it is a one-pixel solid pen of the current colour: the outline
// of each of a flash list's polygons needs no pen made and deleted for it.
static HPEN gdiCurrentSolidPen()
{
    const int slot = gPalette.currentSlot;
    if (!gdiSlotHasPen(slot)) return nullptr;
    LOGPEN lp{};
    if (GetObjectA(gPalette.pens[slot], sizeof lp, &lp) != int(sizeof lp)) return nullptr;
    // The slot's pen can differ from currentColour, for instance after gdiSetSlotColour recoloured
    // the current slot. Without the colour test, outlines would then take the slot's colour
    // instead of the current one.
    if (lp.lopnStyle != PS_SOLID || lp.lopnWidth.x != 0 || lp.lopnColor != gPalette.currentColour)
        return nullptr;
    return gPalette.pens[slot];
}

// Sets up dc once for many Polygon calls; each begin needs a gdiEndPolygonRun with the same run,
// which holds what must be restored. ALTERNATE fills by even-odd crossings, so an area enclosed
// twice by one outline stays empty.
void gdiBeginPolygonRun(HDC dc, int brushIndex, PenPolygonRun *run)
{
    run->dc = dc;
    run->oldMode = SetPolyFillMode(dc, ALTERNATE);
    HPEN kept = gdiCurrentSolidPen();
    run->made = kept ? HPEN{} : CreatePen(PS_SOLID, 0, gPalette.currentColour);
    run->oldPen = SelectObject(dc, kept ? kept : run->made);
    run->oldBrush = gdiSelectIndexBrush(dc, brushIndex, &run->brush);
}

void gdiEndPolygonRun(PenPolygonRun *run)
{
    HDC dc = run->dc;
    // The old brush and pen go back before the made ones are deleted, as GDI will not delete a
    // selected object. A slot pen that was borrowed leaves made null and so survives.
    gdiRestoreIndexBrush(dc, run->oldBrush, run->brush);
    SelectObject(dc, run->oldPen);
    if (run->made) DeleteObject(run->made);
    if (run->oldMode) SetPolyFillMode(dc, run->oldMode);
    *run = PenPolygonRun{};
}

int gdiPolygon(HDC dc, const POINT *points, int count, int brushIndex)
{
    PenPolygonRun run;
    gdiBeginPolygonRun(dc, brushIndex, &run);
    Polygon(dc, points, count);
    gdiEndPolygonRun(&run);
    return 0;
}

int gdiCircle(HDC dc, POINT centre, int radius, int brushIndex)
{
    HPEN pen = CreatePen(PS_SOLID, 0, gPalette.currentColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HBRUSH made;
    HGDIOBJ oldBrush = gdiSelectIndexBrush(dc, brushIndex, &made);
    // Ellipse leaves out the right and bottom edges of its box: centre 10 and radius 5 give a box
    // of 5 to 15 that covers pixels 5 to 14.
    Ellipse(dc, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius);
    gdiRestoreIndexBrush(dc, oldBrush, made);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return 0;
}

int gdiArc(HDC dc, POINT centre, POINT start, POINT end, int radius, const LOGPEN *pen)
{
    HPEN tmp = CreatePenIndirect(pen);
    HGDIOBJ old = SelectObject(dc, tmp);
    // start and end only give directions from the centre and need not lie on the circle. The arc
    // runs in dc's arc direction, counterclockwise by default, and equal points draw the full
    // circle.
    Arc(dc, centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius, start.x, start.y,
        end.x, end.y);
    SelectObject(dc, old);
    DeleteObject(tmp);
    return 0;
}

// LineTo stops short of its end point, so x0 = 3 and x1 = 7 colour pixels 3 to 6, and equal ends
// draw nothing.
int gdiSpan(HDC dc, int x0, int x1, int y)
{
    MoveToEx(dc, x0, y, nullptr);
    LineTo(dc, x1, y);
    return 0;
}

// row holds 32 slot numbers repeated along x, where 0 leaves the pixel untouched. Equal neighbours
// are joined into one line: for x from 30 to 34 the entries read are 30, 31, 0, 1 and 2, so a run
// may cross the wrap.
int gdiPatternSpan(HDC dc, int x0, int x1, int y, const BYTE *row)
{
    int x = x0;
    while (x < x1) {
        BYTE b = row[x & 31];
        int end = x + 1;
        while (end < x1 && row[end & 31] == b) ++end;
        if (b != 0) {
            gdiSelectSlotPen(dc, b);
            if (end - x == 1) {
                SetPixel(dc, x, y, gPalette.colours[b]);
            } else {
                MoveToEx(dc, x, y, nullptr);
                LineTo(dc, end, y);
            }
        }
        x = end;
    }
    // The loop may have left another slot's pen in dc, and later drawing expects the current one.
    gdiReselectPen(dc);
    return 0;
}

// An exact match with the palette's first eight slots wins. Otherwise the grey share, the smallest
// channel, is removed and the two remaining channels decide: a single primary if the weaker is
// under half the stronger, else their mix. RGB(200, 120, 50) leaves 150, 70, 0, and 140 < 150
// gives red; with green at 130 it leaves 150, 80, 0, and 160 is not below 150, so it gives yellow.
int gdiNearestBasicColour(COLORREF colour)
{
    for (int i = 0; i < 8; ++i)
        if (gPalette.colours[i] == colour) return i;
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    int m = r < g ? r : g;
    if (b < m) m = b;
    r -= m;
    g -= m;
    b -= m;
    if (r == 0 && g == 0 && b == 0) return m > 0 ? PEN_SLOT_BLACK : PEN_SLOT_WHITE;
    if (r == 0) {
        if (g < b) return 2 * g < b ? PEN_SLOT_BLUE : PEN_SLOT_CYAN;
        return 2 * b < g ? PEN_SLOT_GREEN : PEN_SLOT_CYAN;
    }
    if (g == 0) {
        if (r < b) return 2 * r < b ? PEN_SLOT_BLUE : PEN_SLOT_MAGENTA;
        return 2 * b < r ? PEN_SLOT_RED : PEN_SLOT_MAGENTA;
    }
    // Blue is the channel that was reduced to zero here, since the cases of zero red and zero
    // green have already returned.
    if (r < g) return 2 * r < g ? PEN_SLOT_GREEN : PEN_SLOT_YELLOW;
    return 2 * g < r ? PEN_SLOT_RED : PEN_SLOT_YELLOW;
}
