// Layer renderer and element and flash drawing: walks a layer's layout library in window
// coordinates and draws boundaries, boxes, paths, arcs, contour groups, arrays and flash
// lists through the pen kit and the polygon filler. Owns the display work buffers, the draw
// chain and the contour list.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"
#include "viewer/data/layout_db.h"

constexpr int DRAW_MAX_POINTS = 250000;
constexpr int DRAW_POLL_INTERVAL = 200;
constexpr uint32_t DRAW_GROUP_FILL_BIT = 0x80000000u;  // in a group header's int 1
constexpr int ELEM_COLOUR_CODED = 0x0002;

// A point of a custom aperture turned by its orientation code (mirrored for 4 to 7).
inline POINT drawOrient(POINT p, int orientation)
{
    switch (orientation & 3) {
    case 1:
        p = {-p.y, p.x};
        break;
    case 2:
        p = {-p.x, -p.y};
        break;
    case 3:
        p = {p.y, -p.x};
        break;
    default:
        break;
    }
    if (orientation > 3) p.x = -p.x;
    return p;
}

extern LayoutLibrary *gCurrentLibrary;
extern int gCurrentLayer;     // layer index + 1
extern int gCurrentAperture;  // aperture index of the flash list being drawn
extern int32_t gPickTolerance;
// Single-flash mode of the query marker: a flash list is drawn as one flash at the point.
extern int gDrawOneFlash;
extern POINT gOneFlashPoint;

// 0 when every buffer was had; 1 after the low-memory box was shown (nothing is drawn then).
int drawAllocBuffers();
void drawFreeBuffers();
bool drawBuffersReady();
int drawLibrary(HINSTANCE instance, HWND window, HDC dc, LayoutLibrary *library, int layerIndex);
// Draws the library of layer table entry layer (locked for the draw) in the layer's pen;
// false when the library cannot be had.
bool drawLayer(HWND view, HDC dc, int layer);
int drawStructure(HINSTANCE instance, HWND window, HDC dc, int number);
void drawSetPickTolerance(double gerberScale);
int32_t drawGetPickTolerance();
int drawStructureExtents(LayoutLibrary *library, int32_t rect[4]);
int drawAppendChain(const POINT *points, int count);
void drawResetChain();
int drawAppendContour(const POINT *points, int count);
void drawResetContours();
int drawIsHighlightKind(int kind);
// The element iterator of the walk. drawNextElement gives the entry to process in place of
// the one at (entry, int index in its block, the block's used length): the entry itself, or
// with FIRE9000 on, for a run of chain-marked elements, a synthetic filled contour group
// (header, the run as paths and arcs, end entry) handed out one entry per call.
// drawResumeElement gives the entry after which the walk goes on. drawNextKindAfter is the
// kind the walk meets next (-1 at the end of the block).
const ElementEntry *drawNextElement(const ElementEntry *entry, int index, int *used);
const ElementEntry *drawResumeElement(const ElementEntry *element);
int drawNextKindAfter(const ElementEntry *element, const int32_t *blockInts, int used);
void drawResetElementIterator();
// The chain and contour list as the plot output reads them.
const POINT *drawChainPoints(int *count);
const POINT *drawContourPoints(int *count);

int drawElement(HDC dc, int32_t *record, int kind);
int drawPolygon(HDC dc, int32_t *record);
int drawPath(HDC dc, int32_t *record);
int drawArc(HDC dc, int32_t *record);
int drawArcRegion(HDC dc, int32_t *record);
int drawFillContours(HDC dc);
int drawOriginInside(const POINT *points, int count);
COLORREF drawDecodeColour(int code);

int drawFlash(HDC dc, int32_t *record);
// Selects the drawing pen of a layer index (-1: the view background, slot 8).
void drawSelectLayerPen(HDC dc, int layer);
// In highlight draws inside an array cell: the include flag of the last extraction window
// that the element (or the one flash at a point) meets; 1 outside array cells.
int drawSelectedInWindows(int kind, const int32_t *entry, int32_t *record);
int drawFlashSelected(int type, const int32_t *record, int markHalf, POINT at);
// Filled rectangles of the record's sizes at each point when both sizes are below the pixel
// limits (each at least 2): 0; else 1 and nothing drawn.
int drawFlashRects(HDC dc, const POINT *points, int count, const int32_t *record, int limitX, int limitY);
// Draws a figure's contour list that failed the outline check, and ends the figure.
void drawErrorOutline(HDC dc, const POINT *contours, int count, int32_t *firstRecord);
struct CustomApertureEntry;
// The custom library entry of an aperture index on a layer (index + 1), or null: the slot's
// own record, else the layer's record (id -(layer number x 10000 + D-code)); extended slots
// by id index + 10.
const CustomApertureEntry *drawCustomEntry(int apertureIndex, int layerPlusOne);
// 1 when a Custom flash at the point, its aperture's box turned by the orientation code,
// overlaps rect (x1, y1, x2, y2; null: the visible world rectangle).
int drawCustomFlash(int type, const int32_t *rect, POINT at, int layerPlusOne, int apertureIndex);
// Corners beside a thermal's gaps on a circle of the radius, per quadrant; 1 when the gap
// does not fit.
int drawFlashOutline(int32_t radius, int32_t halfGap, POINT *corners, int xIndex, int yIndex, int stride,
                     double sine, double cosine);
int drawArcToPolyline(POINT *out, POINT centre, POINT start, POINT end, int32_t radius, int clockwise);
void drawArcWindowPolyline(POINT centre, POINT start, POINT end, int32_t radius, POINT *out, int *count);
