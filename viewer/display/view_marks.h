// Picture-level services of the view window: the saved picture, the composition of the
// members of a multi-file layer group, the cursor, query and pick crosses, and point tests
// against the client rectangle.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

struct ViewCursor {
    int on;
    POINT position;  // client pixels
};
struct ViewQueryMarker {
    int shown;
    int32_t x, y;  // window units
    int32_t half;
};

extern int32_t gBackingValid;
extern ViewCursor gViewCursor;
extern ViewQueryMarker gViewQueryMarker;

void viewSaveBacking();
void viewRestoreBacking(int flag);
void viewBeginComposite(HDC dc);
void viewMergeComposite(HDC dc);
void viewEndComposite(HDC dc);
void viewClearRect(HDC dc);
void viewXorQueryCross(int on, int32_t x, int32_t y);
void viewSetQueryMarker(int32_t x, int32_t y, int32_t half);
void viewGetQueryMarker(int32_t *x, int32_t *y, int32_t *half);
void viewXorPickMark(POINT point);
int viewWindowPointInClient(POINT *point);
int viewDevicePointInClient(POINT *point);
// A window point (window units) inside the update rectangle of the paint in progress.
int viewPointInUpdateRect(HWND window, int32_t x, int32_t y);
