// State shared by the renderer's files (walk, element drawing, flash drawing).
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"
#include "viewer/data/layout_db.h"
#include "common/app_services.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/poly_fill.h"
#include "viewer/display/select_engine.h"

constexpr LONG FILL_SEPARATOR_X_VALUE = FILL_SEPARATOR_X;
constexpr LONG FILL_SEPARATOR_Y_VALUE = FILL_SEPARATOR_Y;
// Outline check marks of a record: failed (word 3 the failing vertex) and passed.
constexpr int DRAW_POEX_FAILED = 0x4000;
constexpr uint32_t DRAW_POEX_FAILED_MASK = 0x40000000u;
constexpr uint32_t DRAW_POEX_PASSED_MASK = 0x80000000u;

struct DrawState {
    POINT *window;     // window points of the element being drawn (fill input)
    int32_t *scratch;  // records the renderer builds
    POINT *chain;      // draw chain, world units
    int chainCount;
    POINT *contours;  // contour list, world units
    int contourCount;
    POINT *points;  // moved element points
    bool inCell;
    int32_t cellX, cellY;
    bool collecting;  // inside a filled contour group
    int groupFlags;
    int32_t *groupRecord;
    int groupKind;          // 133 or 158 of the group being walked
    int figure;             // 0 none, 1 open, 2 completed by the element being drawn
    int32_t *figureRecord;  // the figure's first element
    int figureFlags;        // its flag half
    bool inCustom;          // walking a custom aperture's library at a flash
    int orientation;        // of that custom aperture, 0 to 7
    POINT flashAt;          // the flash position it is drawn at
    HINSTANCE instance;
    HWND viewWnd;  // of the top-level drawLibrary call
    // Highlight answers inside an array cell, shared by a group's or a figure's elements
    // (-1: not decided).
    int groupAnswer;
    int figureAnswer;
    HGLOBAL curBlock;  // element block and int index of the entry being walked
    int curIndex;
};

extern DrawState gDraw;

// Frees the iterator's synthetic group record (with the other work buffers).
void drawFreeElementIterator();
const POINT *drawElementPoints(int kind, const int32_t *record, int *count);
int drawContoursToWindow(const POINT *contours, POINT *out, int count);
// Adds world points to the open figure; fills the whole figure when it is complete.
void drawFigurePart(HDC dc, const POINT *world, int count);
int drawCustomFlashStructure(HINSTANCE instance, HDC dc, int32_t *record, POINT at);

inline bool drawHighlightMode() { return gXtrHighlighting || gHiliteDrawing; }
