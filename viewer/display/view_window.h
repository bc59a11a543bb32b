// The view window: its class and window procedure, the interactive tool engine (zoom
// window, zoom in and out, pan, measure, copy, plot window, queries and extract windows),
// the hook table through which other modules take over mouse, key and paint events, the
// view commands of the frame, programmatic zoom and pan, the drag pan and the XOR overlay
// kit with its saved copies of the view.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"
#include "viewer/display/display_api.h"  // viewXorCursor
#include "viewer/display/view_coords.h"  // gView, viewGetDC
#include "viewer/display/view_paint.h"

// ---- Command numbers of the view ------------------------------------------------------------
constexpr UINT VIEW_CMD_ALL = 8203;
constexpr UINT VIEW_CMD_WINDOW = 8204;
constexpr UINT VIEW_CMD_IN = 8206;
constexpr UINT VIEW_CMD_OUT = 8207;
constexpr UINT VIEW_CMD_REDRAW = 8208;
constexpr UINT VIEW_CMD_COORDS = 8209;     // internal: coordinate display, lParam = selector
constexpr UINT VIEW_CMD_RECT_BAND = 8210;  // internal: draw (or erase) the rectangle band
constexpr UINT VIEW_CMD_MEASURE = 8212;
constexpr UINT VIEW_CMD_BAND = 8213;  // tool state while a rectangle band is dragged
constexpr UINT VIEW_CMD_VERTEX_QUERY = 8214;
constexpr UINT VIEW_CMD_WINDOW_QUERY = 8215;
constexpr UINT VIEW_CMD_COPY = 8216;
constexpr UINT VIEW_CMD_COPY_ALL = 8217;
constexpr UINT VIEW_CMD_COPY_BAND = 8218;  // internal: band rectangle to the clipboard
constexpr UINT VIEW_CMD_TEAR = 8228;
constexpr UINT VIEW_CMD_LAST = 8239;
constexpr UINT VIEW_CMD_XTR_RUN = 8242;
constexpr UINT VIEW_CMD_XTR_INCLUDE = 8243;
constexpr UINT VIEW_CMD_XTR_EXCLUDE = 8244;
constexpr UINT VIEW_CMD_XTRACT = 8247;
constexpr UINT VIEW_CMD_PLOT_WINDOW = 8264;
constexpr UINT VIEW_CMD_PAN_LINE = 8268;  // internal: draw (or erase) the pan line
constexpr UINT VIEW_CMD_PAN_BAND = 8269;  // tool state while a pan line is dragged
constexpr UINT VIEW_CMD_PAN = 8270;
constexpr UINT VIEW_CMD_POINT_FILTER = 8278;
constexpr UINT VIEW_CMD_WINDOW_FILTER = 8279;
constexpr UINT VIEW_CMD_NEXT = 8280;

// Selectors of VIEW_CMD_COORDS: which of gViewPoints is shown.
constexpr int VIEW_SEL_ANCHOR = 0;
constexpr int VIEW_SEL_BAND_END = 2;
constexpr int VIEW_SEL_MOUSE = 4;

// Hint strings of the tools (the view's string table, registered by viewRegisterClass).
constexpr UINT VIEW_HINT_WINDOW = 8220;
constexpr UINT VIEW_HINT_IN = 8221;
constexpr UINT VIEW_HINT_OUT = 8222;
constexpr UINT VIEW_HINT_MEASURE = 8223;
constexpr UINT VIEW_HINT_VERTEX_QUERY = 8224;
constexpr UINT VIEW_HINT_WINDOW_QUERY = 8225;
constexpr UINT VIEW_HINT_COPY = 8226;
constexpr UINT VIEW_HINT_INCLUDE = 8245;
constexpr UINT VIEW_HINT_EXCLUDE = 8246;
constexpr UINT VIEW_HINT_PLOT_WINDOW = 8265;
constexpr UINT VIEW_HINT_PAN = 8274;

// Help contexts set while a tool is selected.
constexpr int VIEW_HELP_MEASURE = 123;
constexpr int VIEW_HELP_QUERY = 124;
constexpr int VIEW_HELP_XTRACT = 125;

constexpr int VIEW_HINT_TEXT_MAX = 516;
constexpr int VIEW_INFO_TEXT_MAX = 128;
constexpr int VIEW_LINE_DIVISOR_DEFAULT = 10;
constexpr int VIEW_STATUS_HEIGHT = 27;
constexpr int32_t VIEW_ZOOM_OUT_LIMIT = 32500;  // zoom-1 units a zoom out may not reach
constexpr int OVERLAY_SLOT_COUNT = 32;

constexpr const char *VIEW_CLASS_NAME = "HVNVUClass";

// ---- Hook table ---------------------------------------------------------------------------
// A hook that returns nonzero consumes the event. Mouse hooks get a device context of the
// view (from viewGetDC, released by the view after the call) and the position word (client
// pixels, x low 16 bits, y high 16 bits, already snapped to the grid when snapping is on).
// The fill-toggle slot is gViewHooksFillToggle of display_seams.h, which view painting reads.
typedef int (*ViewMouseHook)(HDC viewDc, LPARAM position);
typedef int (*ViewPaintHook)(HWND wnd, HDC dc);
typedef int (*ViewKeyHook)(WPARAM keyCode, LPARAM keyData);
typedef int (*ViewKeyUpHook)(WPARAM keyCode);
typedef int (*ViewTearCreateHook)(HINSTANCE instance, HWND parent);
typedef int (*ViewVoidHook)();

struct ViewHooks {
    ViewTearCreateHook tearCreate;
    ViewMouseHook leftUp;
    ViewMouseHook leftDown;
    ViewMouseHook rightUp;
    ViewMouseHook rightDoubleClick;
    ViewMouseHook middleDown;
    ViewMouseHook middleUp;
    ViewMouseHook mouseMove;
    ViewMouseHook afterRestore;  // called with (0, 0); result ignored
    ViewPaintHook beforePaint;   // result ignored
    ViewPaintHook afterPaint;    // result ignored
    ViewVoidHook tearCommand;    // result ignored
    ViewKeyHook keyDown;
    ViewKeyUpHook keyUp;
    ViewKeyHook character;
    ViewVoidHook drawPoll;
};
extern ViewHooks gViewHooks;

// ---- Interaction state ----------------------------------------------------------------------
struct ViewPickRect {
    int32_t x1, y1;  // world point of the first click of a two-click tool
    int32_t x2, y2;  // world point of the latest coordinate display
};
struct ViewMeasure {
    int count;        // 0 .. 2
    POINT points[2];  // world
};

extern POINT gViewPoints[3];  // [0] band anchor, [1] band end, [2] mouse; client pixels
extern ViewPickRect gViewPickRect;
extern POINT gViewSnapPoint;  // world point of the last grid snap
extern int32_t gViewClickParity;
extern int32_t gViewLeftSeen;
extern ViewMeasure gMeasure;
extern int32_t gSnapEndPoint;  // setting SnapEndPt
extern int32_t gGridSnapOn;    // setting SnapOn (spacing gGridSpacing)
extern int32_t gViewSkipRightHook;
extern int32_t gViewHistoryOnScroll;
extern int32_t gViewPainting;
extern RECT gViewUpdateRect;
extern char gViewHint[VIEW_HINT_TEXT_MAX];
extern char gViewInfoCaption[VIEW_INFO_TEXT_MAX];
extern char gViewInfoText[VIEW_INFO_TEXT_MAX];
extern int32_t gViewLineDivisor;  // SB_LINE_DIV (2 .. 100); every line step sets it back to 10

// Tool state.
extern int32_t gViewTool;        // current tool (its command), 8213/8269 during a band
extern int32_t gViewPrevTool;    // the tool to return to after the band
extern int32_t gViewActiveTool;  // gViewTool with a band state replaced by gViewPrevTool
extern int32_t gViewResumeTool;  // query tool to re-select after a view change
// Set before the recorded tool is sent again on request (a tool bar's resume button): that
// selection takes the tool up even when a switch-off was asked for; used up by it.
extern int32_t gViewResumePending;
extern int32_t gViewToolOff;  // set by whoever posts a tool's command to switch it off

// Creation and panels.
extern HWND gViewHwnd;
extern int32_t gViewStatusShown;
extern int32_t gViewToolBarShown;
extern UINT gViewHintId;
extern int gViewSavedHelpContext;  // help context before a measure, query or extract tool

// ---- Window, creation and layout -----------------------------------------------------------
LRESULT viewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int viewRegisterClass(HINSTANCE instance);        // 0 or -1
int viewUnregisterClass(HINSTANCE instance);      // 0
HWND viewCreate(HINSTANCE instance, HWND frame);  // the view window or null
void viewDestroy();
void viewLayout(LPARAM size);  // frame client width low 16 bits, height high 16 bits
void viewShowPanels(int setScroll);
void viewHidePanels();
// The help file and the frame's help-context variable (null: a private int is used).
void viewSetHelp(const char *helpFile, int *contextVariable);
int *viewHelpContext();
const char *viewHelpFile();

// ---- Commands ---------------------------------------------------------------------------------
// 0 when the command (low 16 bits of the word) was the view's, -1 when the frame handles it.
int viewOnCommand(HWND frame, WPARAM command);
HMENU viewCommandMenu(HWND frame, int tool);  // submenu holding the tool's item, or null

// ---- Tool engine services -------------------------------------------------------------------
void viewPushHistory(int code);
// With grid snapping on, moves the position word to the nearest grid point.
void viewSnapToGrid(UINT message, LPARAM *position);
void viewInfoSetText(const char *caption, const char *text);
void viewInfoSelectText(int reserved, int start, int end);
void viewInfoHide();
HWND viewInfoWindow();
void viewMeasureOutput();
bool viewToolIsTwoClick(int tool);
void viewResetMeasure();
void viewShowCoordsAt(POINT point);
void viewWorldToDevicePoint(POINT world, RECT *out);
int viewPickEndPoint(POINT point);
int viewTakePickedVertex(RECT *out);
void viewSetMeasurePoint(POINT point, int slot, int increment, int clear);
int viewMeasurePointCount();
int viewGetSnapEndPoint();
int viewGetGridSnap();
int viewMeasureSnapPending();

// ---- Programmatic zoom and pan ----------------------------------------------------------------
// corners: lower-left and upper-right world points. The caller redraws.
void viewZoomToRect(const POINT corners[2]);
void viewSyncScrollBars();
// drag: press point (left, top) and release point (right, bottom), client pixels.
void viewPanBy(const RECT *drag);

// What viewDeviceRectToWindow gives back.
struct ViewDeviceRect {
    POINT first, second;  // window units; normalised: lower corner and size
    RECT client;
    int32_t dx, dy;  // first - second, window units
};
// mode 0: plain conversion; -1: refused (0) when both sides are under 1% of the client;
// 1: refused when either is. 1 when accepted.
int viewDeviceRectToWindow(const RECT *rect, int mode, ViewDeviceRect *out);
void viewZoomCentered(int in);
void viewZoomToDeviceRect(const RECT *rect);
void viewZoomInAt(const RECT *rect);
void viewZoomOutAt(const RECT *rect);
void viewVertexQueryAt(const RECT *rect);
void viewWindowQueryAt(const RECT *rect);
void viewMeasureRect(const RECT *rect);

// Copies go through this seam, which by default puts the bitmap on the system clipboard
// (the clipboard owns it then). viewClipboardBitmap gives the clipboard's bitmap for a look.
extern void (*gViewPutClipboardBitmap)(HBITMAP bitmap);
HBITMAP viewClipboardBitmap();

// ---- Drag pan -----------------------------------------------------------------------------------
extern int32_t gPanLeftButton;
int panInstall();
void panSetLeftButton(int on);
int panGetLeftButton();
int panOnButtonDown(HDC dc, LPARAM position);
int panOnMouseMove(HDC dc, LPARAM position);
int panOnButtonUp(HDC dc, LPARAM position);
int panDragging();  // 1 between a press and its release

// ---- XOR overlays and saved copies of the view ------------------------------------------------
struct OverlaySlot {
    int32_t width, height;
    HDC memDC;
    HDC windowDC;  // null: the slot holds nothing
    HBITMAP bitmap;
};
extern OverlaySlot gOverlaySlots[OVERLAY_SLOT_COUNT];
extern int32_t gOverlayUseBackground;

void ovlUseBackground(int flag);
// The colour of overlay lines: the background while ovlUseBackground is on; else white on a
// black background, black for plain lines and the background for XOR lines.
COLORREF ovlLineColour(int xorMode);
void ovlXorLine(const POINT points[2], int xorMode);
void ovlXorRect(const RECT *rect, int xorMode);
// The segments of a point list (window units), each clipped to the view, in one device
// context; closed adds the segment from the last point back to the first.
void ovlXorSegments(const POINT *points, int count, int xorMode, int closed);
void ovlSaveSlot(int n);
void ovlRestoreSlot(int n);
void ovlClearSlots();
void ovlShowCursor(int on, const POINT *position);
void ovlRecaptureBacking();
void ovlRestoreBacking(int flag);
