// Polygon windows: closed outlines in database units that limit later processing. Owns the
// list gPolyWindows (shared with the selection windows of win_select.h), the modeless dialog
// IDD_POLYWINSEL through which windows are defined by right-clicks on the view or deleted,
// the check of a finished polygon, their drawing and the polygon-window file.
//
// The list has no size limit: the window under construction (always the last entry) points
// at a construction buffer that grows with it, and a window read from a file or returned by
// the polygon Boolean is kept whole.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr const char *POLYWIN_TEMPLATE = "IDD_POLYWINSEL";
constexpr int POLYWIN_ID_DEFINE = 917;
constexpr int POLYWIN_ID_DELETE = 918;
constexpr int POLYWIN_ID_WINDOW = 919;
constexpr int POLYWIN_ID_POLYGON = 920;
constexpr int POLYWIN_ID_COUNT = 921;
constexpr int POLYWIN_GROWTH = 65536;  // entries the list array grows by
constexpr int WIN_NEAR = 5;            // window units of the vertex pick and snap
constexpr LONG WIN_NO_ANCHOR = LONG(0x80000001);

struct PolyWindow {
    int count;
    POINT *points;  // database units; the construction buffer while under construction
};

struct PolyWindowList {
    int count;
    int capacity;
    PolyWindow *windows;
};

extern PolyWindowList gPolyWindows;
extern HWND gPolyWinSelWnd;

// ---- The list ----------------------------------------------------------------------------------
// Forgets the list without freeing (start-up).
void winReset();
int winCount();
// Frees every finished window's vertices and the array, then winReset.
void winFreeAll();
// Appends an empty entry; 0, or 1 after a failed allocation (a box names the count).
int winAddEntry();
// Appends points to the last entry through the construction buffer.
void winAppendVertices(const POINT *points, int n);
// The last entry's two corners become the closed rectangle (x1, y1), (x2, y1), (x2, y2),
// (x1, y2), (x1, y1).
void winMakeRectangle();
// Moves the last entry's vertices into a heap array of their own; the dialog shows the count.
void winFinishEntry();
// Vertex count of the last entry, 0 when there is none.
int winVertexCount();
// 1 when the index exists, with its vertices and count.
int winGetEntry(int index, POINT **points, int *count);
// Adds a finished window holding a copy of the points; 0, or 1 after a failed allocation.
int winAddPolygon(const POINT *points, int n);
// Whether the last entry is still being defined.
bool winIsUnderConstruction();

// ---- The dialog and the view's hooks -----------------------------------------------------------
// Creates and shows IDD_POLYWINSEL once; standAlone 1 for the viewer run as a window editor.
void polyWinSelCreate(int standAlone);
INT_PTR polyWinSelDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
int winOnButtonUp(HDC dc, LPARAM position);
int winOnMouseMove(HDC dc, LPARAM position);
int winOnKeyUp(WPARAM keyCode);
// Finishes the window under construction after its check; 1 when a window was kept.
int winCheckPolygon();
void winDrawAll();

// ---- The file ----------------------------------------------------------------------------------
// Reads the windows of a polygon-window file when the list is empty and the file exists.
// Windows with a coordinate that is no number or leaves 32 bits are dropped, with one warning.
void winReadFile(const char *path);
// Writes the windows; true when the whole file was written. A failure deletes the partial
// file and says so in a box.
bool winWriteFile(const char *path);
