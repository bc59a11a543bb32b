// Selection windows of the viewer's window mode: rectangles (two corners) or polygons (vertex
// by vertex) drawn on the view with the left button while Ctrl is held, kept in the
// polygon-window list (poly_windows.h). Each finished window is merged with the others
// (Positive) or cut out of them (Negative) by vantrix's polygon Boolean, whose results replace
// the list in its order and orientation: outer outlines counter-clockwise, each followed by
// its holes, clockwise. A modal hint asks the user to hold Ctrl; a setting suppresses it.
#pragma once

#include "platform/sys/wintypes.h"
#include "viewer/display/poly_windows.h"  // the windows' list and file (winWriteFile)

constexpr const char *MSGINSTR_TEMPLATE = "IDD_MSGINSTRBOX";
constexpr int MSGINSTR_ID_NO_MORE = 972;
constexpr int WIN_SEL_OFF = 0;
constexpr int WIN_SEL_RECTANGLE = 1;
constexpr int WIN_SEL_POLYGON = 2;
constexpr int WIN_SEL_BOOL_SELECT = 0;
constexpr int WIN_SEL_BOOL_POSITIVE = 1;
constexpr int WIN_SEL_BOOL_NEGATIVE = 2;  // and any other nonzero mode
constexpr UINT WIN_SEL_VK_CONTROL = 17;
constexpr const char *WIN_SEL_HINT = "Hold Ctrl key down while defining selection windows.";
constexpr const char *WIN_SEL_BOOLEAN_FAILED = "Windows not combined: the polygon Boolean failed.";

extern int gWinSelMode;      // WIN_SEL_OFF, _RECTANGLE, _POLYGON
extern int gWinSelBoolMode;  // WIN_SEL_BOOL_*
extern int gWinSelShowHint;  // 1 shows the hint when a mode is switched on (DispWnSelInstr)

// The polygon Boolean the combination calls (vantrix's Boolean_MT); tests may replace it.
extern int (*gWinSelBoolean)(int **subjects, int *subjectCounts, int subjectNumber, int **clips,
                             int *clipCounts, int clipNumber, int operation, int ***resultPolygons,
                             int **resultCounts, int *resultNumber, int flags);

// Mode 0 off, 1 rectangle, 2 polygon; a change first closes the window being defined.
void winSelSetMode(int mode);
// WIN_SEL_BOOL_SELECT, _POSITIVE, _NEGATIVE (the tool bar's fourth mode, 3, acts as Negative).
void winSelSetBooleanMode(int mode);
// Empties the windows and restores the view's picture.
void winSelClearAll();
void winSelSetHideHint(int show);
int winSelGetHideHint();
void winSelDrawAll();
int winSelOnButtonUp(HDC dc, LPARAM position);
int winSelOnMouseMove(HDC dc, LPARAM position);
int winSelOnKeyDown(WPARAM keyCode, LPARAM keyData);
int winSelOnKeyUp(WPARAM keyCode);
// Finishes the window being defined (addPoint: the mouse position first becomes a vertex);
// 1 when a window was finished.
int winSelCloseWindow(int addPoint);
// Combines the windows by the Boolean mode. A window of fewer than 3 vertices is never sent
// and stays as it is; a failed Boolean leaves every window as it was and says so in the status
// bar.
void winSelCombine();
void msgInstrBoxShow();
INT_PTR msgInstrBoxDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
