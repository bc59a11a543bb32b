// Pen and brush kit: the viewer's one palette of colours with a pen for each of its first
// 32 slots, the current colour/pen/slot, and the drawing primitives (polygon, circle,
// polyline, arc, spans) that every display routine uses.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/sys/wintypes.h"

constexpr int PEN_SLOTS = 256;
constexpr int PEN_SLOTS_WITH_PEN = 32;
constexpr int PEN_FIRST_SETTABLE = 8;
constexpr int PEN_OVERFLOW_SLOT = 31;

// Slots with a fixed meaning.
constexpr int PEN_SLOT_WHITE = 0;
constexpr int PEN_SLOT_BLACK = 1;
constexpr int PEN_SLOT_RED = 2;
constexpr int PEN_SLOT_GREEN = 3;
constexpr int PEN_SLOT_YELLOW = 4;
constexpr int PEN_SLOT_BLUE = 5;
constexpr int PEN_SLOT_MAGENTA = 6;
constexpr int PEN_SLOT_CYAN = 7;
constexpr int PEN_SLOT_BACKGROUND = 8;
constexpr int PEN_SLOT_ERROR = 9;
constexpr int PEN_SLOT_CONTRAST = 10;

// Brush indexes of gdiPolygon and gdiCircle.
constexpr int PEN_BRUSH_HOLLOW = 0;
constexpr int PEN_BRUSH_KEEP = 1;
constexpr int PEN_BRUSH_SOLID = 7;

struct PenPalette {
    COLORREF colours[PEN_SLOTS];
    HPEN pens[PEN_SLOTS_WITH_PEN];
    COLORREF currentColour;
    HPEN currentPen;
    int currentSlot;
};

extern PenPalette gPalette;
extern int gHatchStyles[7];  // brush index 1..6 -> HS_*

void gdiInitColours();
int gdiCreate();
int gdiDestroy();
HPEN gdiSelectColour(HDC dc, COLORREF colour);
HPEN gdiSelectSlot(HDC dc, int slot);
HPEN gdiSelectSlotPen(HDC dc, int slot);
void gdiReselectPen(HDC dc);
HPEN gdiPenForColour(COLORREF colour);
HPEN gdiSetSlotColour(int slot, COLORREF colour);
LOGPEN *gdiInitLogPen(LOGPEN *pen, UINT style, int widthX, int widthY);
int gdiPolyline(HDC dc, const POINT *points, int count, const LOGPEN *pen);
int gdiPolygon(HDC dc, const POINT *points, int count, int brushIndex);
// The DC state of gdiPolygon set once for a run of polygons of one colour and brush index:
// between begin and end, Polygon(dc, ...) draws what gdiPolygon would.
struct PenPolygonRun {
    HDC dc{};
    int oldMode = 0;
    HPEN made{};
    HGDIOBJ oldPen{}, oldBrush{};
    HBRUSH brush{};
};
void gdiBeginPolygonRun(HDC dc, int brushIndex, PenPolygonRun *run);
void gdiEndPolygonRun(PenPolygonRun *run);
int gdiCircle(HDC dc, POINT centre, int radius, int brushIndex);
int gdiArc(HDC dc, POINT centre, POINT start, POINT end, int radius, const LOGPEN *pen);
int gdiSpan(HDC dc, int x0, int x1, int y);
int gdiPatternSpan(HDC dc, int x0, int x1, int y, const BYTE *row);
int gdiNearestBasicColour(COLORREF colour);
// Fills the contours of points (window coordinates, separated by FILL_SEPARATOR points) in
// the pattern; the array is modified and must have room for count + 1 points. Returns 0.
int gdiFillContours(HDC dc, POINT *points, int count, int pattern);
