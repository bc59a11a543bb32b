// View painting and refresh: every shown layer through the renderer (negative layers
// flooding the view first), the overlays in their fixed order, the grid, refitting the
// world extents to the layers' data, Regen and the fill toggle.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr UINT VIEW_CMD_REGEN = 8211;
constexpr int VIEW_REGEN_REFIT = 0x1;
constexpr int VIEW_REGEN_LAYERS_CHANGED = 0x2;
constexpr int VIEW_GRID_MIN_STEP = 8;  // window units between grid points

extern int gViewRegenFlags;
extern int32_t gDataExtents[4];
extern int32_t gDbPerUserUnit;
extern int32_t gGridSpacing;

int viewPaint(HWND view, HDC dc);
int viewHasJob();
void viewDrawGrid(HWND view, HDC dc);
// 1 when no layer has data (the world becomes 0..1000), else 0.
int viewFitExtents();
void viewRegenerate(HINSTANCE instance, HWND frame);
void viewToggleFill(HWND frame);
// A pending layers-changed bit becomes a plain refit request: 1 when it was set.
int viewTakeLayersChanged();
// The grid spacing in database units from the GridSnap text: at least 1 and within the int
// range (the text becomes "1.0" when it is not).
int32_t viewGridSpacingFromText(char *text, size_t textSize, int32_t dbPerUserUnit);
