// Step-and-repeat windows: the viewer run with -srwin: edits them for a caller. Each window is
// a rectangle set by two right-clicks on the view, an include window with the rows and
// columns of the pattern it holds or an exclude window without them. Owns the table
// gSrWindows (at most 128 windows), the dialog IDD_SRWINDEF and the step-and-repeat file
// (written in text mode, CR LF).
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr const char *SRWIN_TEMPLATE = "IDD_SRWINDEF";
constexpr int SRWIN_MAX = 128;
constexpr int SRWIN_ID_COUNT = 928;
constexpr int SRWIN_ID_INCLUDE = 929;
constexpr int SRWIN_ID_EXCLUDE = 930;
constexpr int SRWIN_ID_ROW = 931;
constexpr int SRWIN_ID_COL = 932;
constexpr int SRWIN_ID_DEFINE = 933;
constexpr int SRWIN_ID_DELETE = 934;
constexpr int SRWIN_ID_ROW_LABEL = 935;
constexpr int SRWIN_ID_COL_LABEL = 936;

struct SrWindow {
    int32_t rows, columns;
    int32_t count;           // corners set: 0, 1, or 2 when complete
    int32_t x1, y1, x2, y2;  // database units; completed: x1 <= x2, y1 <= y2
};

struct SrWindowTable {
    SrWindow windows[SRWIN_MAX];
    int32_t count;
};

extern SrWindowTable gSrWindows;
extern HWND gSrWinDefWnd;

// Creates and shows IDD_SRWINDEF once (the viewer passes 1).
void srWinDefCreate(int standAlone);
INT_PTR srWinDefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Reads the windows when none exist and the file does; a window line with a coordinate that
// is no number or leaves 32 bits is dropped, with one warning.
void srwReadFile(const char *path);
// Writes the table; true when the whole file was written. A failure deletes the partial file
// and says so in a box.
bool srwWriteFile(const char *path);
int srwOnButtonUp(HDC dc, LPARAM position);
int srwOnMouseMove(HDC dc, LPARAM position);
void srwDrawAll();
