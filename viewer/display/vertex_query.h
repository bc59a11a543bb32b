// The view's keys and tool-bar buttons, and the vertex query: the first vertex of any shown
// layer inside a query box, described in the info window and marked in the view; TAB steps
// to the next vertex in the box (wrapping to the first hit), T walks along the figure. The
// measure tool snaps to vertices through the same search.
//
// Boxes and records are ViewPickRect (x1, y1, x2, y2) in database units: a normalised box has
// x1 <= x2 and y1 <= y2; a point record carries its point in (x2, y2), as the view's pick
// rectangle does.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"
#include "viewer/display/view_window.h"

struct ApertureRecord;
struct LayoutLibrary;

constexpr int QRY_POINT_BOX_PIXELS = 8;     // half size of a point query's box
constexpr int QRY_SCRATCH_BYTES = 2000000;  // shifted copies of an array copy's points
constexpr int QRY_PICK_MAX = 8;
constexpr int QRY_VERTEX_BEFORE_FIRST = -2;
constexpr UINT QRY_CMD_VERTEX = 8214;
constexpr UINT QRY_CMD_WINDOW = 8215;
constexpr UINT QRY_CMD_AREA_POINT = 8278;
constexpr UINT QRY_CMD_AREA_WINDOW = 8279;
constexpr const char *QRY_INFO_CAPTION = "VERTEX SEARCH";
constexpr const char *QRY_INFO_LOWER = "TAB: Next Close Vertex\r\n<T>: Trace Figure";

// Position of a vertex in a layer's layout database.
struct VertexCursor {
    HGLOBAL block;   // element block holding the entry; null: no position
    int32_t entry;   // offset of the ElementEntry in ints within the block
    int32_t vertex;  // index of the vertex's x in the element's points (2 ints a vertex)
    int32_t array;   // 1 when the structure begins with an AREF whose copies are walked
    int32_t column, row;
    int32_t columns, rows;
    int32_t stepX, stepY;
};

struct VertexGroupState {
    int32_t inGroup;
    VertexCursor first;   // the group's first entry
    VertexCursor member;  // the member being visited
    int32_t vertex;       // vertex index within the group
    int32_t total;        // vertices of the group
};

struct VertexQuery {
    ViewPickRect box;
    int32_t areaMode;
    int32_t firstLayer;  // -1 before the first hit of this query
    int32_t searchLayer;
    int32_t hitLayer;
    VertexCursor cursor;
    VertexCursor firstHit;
    VertexGroupState group;
    VertexGroupState firstGroup;  // group state of the first hit
    int32_t elementVertexCount;
    int32_t found;
    int32_t foundX, foundY;  // database units
    int32_t trace;
    int32_t keep;
    // Marker.
    int32_t markerX, markerY;  // window units
    int32_t markerHalf;
    int32_t markerKind;
    int32_t markerAptDefined;
    int32_t markerFlash;  // flash-marker mode
    int32_t markerShown;  // the cross or flash of markerX, markerY is on the screen
    int32_t markerFlashDrawn;
    int32_t markerSlot;
    int32_t markerLayer;
    HGLOBAL markerBlock;  // element block and entry of the flash being marked
    int32_t markerEntry;
    POINT markerWorld;  // the marked vertex, database units
};
extern VertexQuery gVertexQuery;

// Set when the info window was shown by a query (the view's info text setter sets it).
extern int gQryInfoShownByQuery;

// Keys and tool bar: 0 when handled, 1 (keys) or -1 (tool bar) otherwise.
int qryOnChar(HWND view, WPARAM character, int repeat);
int qryOnKeyUp(HWND view, WPARAM virtualKey);
int viewToolbarCommand(HWND toolbar, int id);

// Starts (start 1) or stops (start 0) a query; 1 when a query was started.
int qryStart(int command, const ViewPickRect *record, int start);
int qrySnapVertex(const ViewPickRect *point);
int qryTakeSnap(ViewPickRect *out);
void qryNextVertex(const ViewPickRect *box);
int qrySearchLayer(LayoutLibrary *library, int topStructure, const ViewPickRect *box);
void qryTraceNext();
void qryFormatInfo();
void qryXorMarker(int on, int32_t x, int32_t y, int32_t half);
void qryMarkerHalfWidth(const ApertureRecord *aperture, int32_t *half);
// Erases the marker when it shows (the layer loader's marker seam).
void qryEraseMarker();
// Connects the loader's marker seam; called when the info window is created.
void qryInstall();

// Picked vertices and small services offered to tools.
int qryStorePick(int index);  // -1 stores at the next free place; the index or -1
int qryGetPick(int index, POINT *out);
int qryPickCount();
void qryResetPicks();
int qrySnapAtDevicePoint(HWND view, POINT device);
int qryTraceIfActive();
int qryNextIfActive();
int qryFoundVertex(POINT *out);
int qryInfoShownByQuery();

// Bounding box and areas of points in user units (the area-mode figures).
struct QryAreas {
    double width, height;
    double boxArea, polyArea;
};
void qryAreas(const POINT *points, int count, QryAreas *out);
