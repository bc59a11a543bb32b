// Scan-line polygon filler: fills contours in window coordinates with even-odd parity,
// clipped to the view's drawing rectangle, on integers only (Bresenham edges). Spans go to
// a callback that draws them solid in a palette pen or through a 32 x 32 slot pattern.
#pragma once

#include "platform/sys/wintypes.h"

constexpr int FILL_MAX_POINTS = 250000;
constexpr LONG FILL_SEPARATOR_X = 0x7FFFFFFF;
constexpr LONG FILL_SEPARATOR_Y = static_cast<LONG>(0x80000001u);
constexpr int FILL_PATTERN_BYTES = 2048;  // a pattern as stored; its first 1024 are drawn
constexpr int FILL_FIRST_USER_PATTERN = 32;
constexpr int FILL_PATTERN_UNCHANGED = 0xFFFF;
constexpr int FILL_MAX_EDGE_EXTENT = 715827882;

typedef void (*FillSpanFn)(int x0, int x1, int y);

extern int gFillPattern;
extern FillSpanFn gSpanCallback;
extern int gFillCloseContours;

inline bool fillIsSeparator(POINT p) { return p.x == FILL_SEPARATOR_X && p.y == FILL_SEPARATOR_Y; }

int fillAlloc();
void fillFree();
bool fillIsAllocated();
const BYTE *fillSelectPattern(int pattern);
// Points and count for the next fillScanConvert / fillRect (the kit's gdiFillContours sets them).
void fillSetInput(POINT *points, int count);
int fillScanConvert(HDC dc);
void fillEmitSpans(int edges);
void fillSolidSpan(int x0, int x1, int y);
void fillPatternSpan(int x0, int x1, int y);
void fillClampedSpan(int x0, int x1, int y);
int fillRect(HDC dc);
int fillDefinePattern(int pattern, const BYTE *bytes);
