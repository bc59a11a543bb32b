// Select and highlight engine: the mark bits of an element record's word 0, the highlight
// switches the renderer draws by, and the rectangle hit tests shared by the renderer, the
// selection walk and the plot tools.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// Mark bits as masks on word 0, and the same bits as values of the flag half.
constexpr uint32_t ELEM_CHAIN_START_MASK = 0x00020000u;
constexpr uint32_t ELEM_CHAIN_END_MASK = 0x00040000u;
constexpr uint32_t ELEM_APT_DRAWN_MASK = 0x00800000u;
constexpr uint32_t ELEM_RECT_APT_MASK = 0x01000000u;
constexpr uint32_t ELEM_SELECTED_MASK = 0x04000000u;
constexpr uint32_t ELEM_BACKGROUND_MASK = 0x08000000u;
constexpr uint32_t ELEM_FILL_DARK_MASK = 0x10000000u;
constexpr uint32_t ELEM_FILL_REVERSE_MASK = 0x20000000u;
constexpr int ELEM_SELECTED = 0x0400;
constexpr int ELEM_BACKGROUND = 0x0800;

// Flag words of selApply.
constexpr int SEL_SET_WIDTH = 0x0001;
constexpr int SEL_SET_PATH_DATATYPE = 0x0002;
constexpr int SEL_REPLACE_MARKS = 0x0004;
constexpr int SEL_REDERIVE = 0x0010;
constexpr int SEL_SET_DATATYPE = 0x0020;
constexpr int SEL_OR_MARKS = 0x0040;
constexpr int SEL_CLEAR_MARKS = 0x0080;
constexpr int SEL_IN_WINDOW = 0x0100;
constexpr int SEL_COUNT_APERTURES = 0x0200;
constexpr int SEL_ONE_DCODE = 0x0400;
constexpr int SEL_DRAWABLE = 0x0800;
constexpr int SEL_FIRST_DRAWABLE = 0x1000;
constexpr int SEL_MARK_CHAINS = 0x2000;

struct SelRequest {
    uint32_t setBits;  // high half ORed into word 0
    int pathDatatype;
    int width;
    int datatype;
    uint32_t clearBits;  // ANDed out of word 0
    int apertureIndex;   // D-code minus 10
};

extern int gHiliteDrawing;  // 1 while aperture highlights are applied or drawn
extern int gHiliteErasing;  // 1 while highlights are being erased
extern int gHiliteShown;    // 1 after a highlight was applied, 0 after it was erased

// 1 when the element (kind, locked record) overlaps rect {x1, y1, x2, y2}; with a request,
// the marks of each hit flash of a flash list are changed by the flag word.
int selElementHitsRect(int kind, int32_t *record, const int32_t *rect, int flags, SelRequest *request);
// 1 when the aperture box of one of the points overlaps rect. sizes: {X, Y, centre x, centre y}.
int selPointsHitRect(int type, int count, const int32_t *sizes, const POINT *points, const int32_t *rect);
// Aperture half extents (hx, hy) by which a flash of sizes X, Y grows a structure's box.
void selGrowExtents(int type, int32_t X, int32_t Y, int64_t *hx, int64_t *hy);
// Size and centre {X, Y, centre x, centre y} of the custom aperture of gSelAptIndex on layer
// gSelLayerNo: its library's box turned by the orientation code. Unknown: X and Y become 0.
void selCustomAptBox(int32_t *sizes);
// Offset mode: element points are tested shifted by the offset.
void selBeginOffset(POINT offset);
void selEndOffset();
// Points of an element, shifted in offset mode; count gets their number.
const POINT *selElementPoints(int kind, const int32_t *record, int *count);

// The kinds that draw an outline or a stroke (boundaries, boxes, paths, arcs, aperture arcs,
// contour groups and their end, and the reverse kinds).
bool selDrawableKind(int kind);
// Selection rectangle {x1, y1, x2, y2} of SEL_IN_WINDOW, set by the caller.
extern const int32_t *gSelRect;
extern int gSelClearInArrays;  // an exclude window also clears marks inside arrays
extern int gSelCustomPass;     // 1 while the custom-aperture libraries are walked
extern int gSelCustomBase;     // D-code base of the custom aperture being walked
extern int gSelLayerNo;        // 1-based number of the layer being walked
extern int gSelAptIndex;       // raw aperture index of the element being re-derived

struct LayoutLibrary;
// Walks one structure of a locked library by the flag word; 1 when it does not exist.
int selWalkStructure(LayoutLibrary *library, int number, int flags, SelRequest *request, int *usage);
// The layer loader's aperture-usage walk (marks used[] per aperture slot).
void selWalkApertureUsage(HGLOBAL library, int topStructure, int32_t *used);
// Aperture highlight: marks (on 1) or unmarks every element of the slot's D-code (each
// D-code of a DCPointer list), redraws marked elements, erases them.
void selHighlightAperture(int slot, int on);
void selRedrawHighlights();
void selUnhighlightAperture(int slot);
// Re-derives the marks from the aperture table and applies the display mode.
void selRefreshMarks();
// The same by every walk: re-derive, display mode, re-derive (selRefreshMarks takes it
// where the display mode has work to do).
void selRefreshMarksInFull();
