// Services of the viewer application that the shared library and the viewer's data and
// display code use: its operations, the globals and settings it owns, and the hooks it
// installs into the view. Every replaceable operation is an entry of one record,
// gAppServices, which starts with the defaults of common/app_services_default.cpp: they do
// the least each operation promises (no user interface: a choice box takes its first
// choice, an editor returns at once, nothing is written), so that the library and the
// viewer's data and display code link and test on their own. The viewer application puts
// its own entries into the record in one place (appInstallServices, viewer/app/app_links.cpp).
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// ---- Limits ----------------------------------------------------------------------------
constexpr int APP_PATH_MAX = 260;          // paths kept by the application
constexpr int APP_GERBER_NAME_MAX = 324;   // one entry of gGerberFileList
constexpr int APP_GERBER_LIST_MAX = 1024;  // entries of gGerberFileList
constexpr int APP_NET_HOST_MAX = 64;       // gNetHost
constexpr int APP_XTR_WINDOWS_MAX = 128;   // extraction windows
constexpr int APP_HINT_MAX = 516;          // texts loaded for appWarnStringId
constexpr int APP_CAPTION_MAX = 128;       // shared caption of the choice box

// Dialect of the current Gerber file set (gCmdLineFormat).
constexpr int APP_FORMAT_UNSET = -1;
constexpr int APP_FORMAT_274D = 0;
constexpr int APP_FORMAT_274X = 1;
constexpr int APP_FORMAT_MDA = 2;

// Values of gPoexCheckBits.
constexpr int APP_POEX_OFF = 0;
constexpr int APP_POEX_SELF_INTERSECT = 128;
constexpr int APP_POEX_SELF_AND_REENTRANT = 129;

// Flags of appPoexOffForFile.
constexpr int APP_POEX_FLAG_MASKFILE = 1;  // layer loader: a mask file turns the check off
constexpr int APP_POEX_FLAG_CTLNAME = 2;   // film view: "rs274x.ctl" turns the check off

// Tools of xtrDefineWindow.
constexpr int APP_XTR_TOOL_SAVE = 8242;
constexpr int APP_XTR_TOOL_INCLUDE = 8243;
constexpr int APP_XTR_TOOL_EXCLUDE = 8244;

// A rectangle in database (world) units, lower corner first once normalised.
struct XtrRect {
    int32_t x1, y1, x2, y2;
};

// The extraction windows read by the renderer: rectangles with an include flag each.
struct XtrWindowList {
    XtrRect rect[APP_XTR_WINDOWS_MAX];
    int include[APP_XTR_WINDOWS_MAX];  // nonzero: include window
    int count;
};

// ---- Operations ------------------------------------------------------------------------
// Each calls its entry of gAppServices (below).
// Modal choice box with two or three options (third may be null); returns the 0-based
// index of the choice. Its caption is gAedErrorCaption, emptied afterwards.
int aedAskAptError(HWND owner, const char *message, const char *choice1, const char *choice2,
                   const char *choice3);
// Runs the aperture editor modally on gApertureTable; returns when it is closed.
void aedShowAptDlgBox(HWND owner, const char *settingsPath);
// Installs the drill columns of the aperture editor (its initialisation hook).
void aedInstallDrillHooks();
// Enables (1) or greys (0) the commands that need a loaded job.
void appEnableJobMenus(HWND mainWnd, int flag);
// Turns the Poex check off for "rs274x.ctl" (flag 2) or a mask file (flag 1).
void appPoexOffForFile(const char *fileName, int flags);
// Shows string-table text `stringId` of `instance` (kept in gAppWarnText) as a warning box
// with no owner and no caption; returns the box's result.
int appWarnStringId(HINSTANCE instance, UINT stringId);
// Draws the net labels over the view when their display is on.
void netDrawLabels(HWND viewWnd, HDC dc);
// Takes a world rectangle as the plot window (nothing when it has no width or height).
void plotSetPlotWindow(HWND frameWnd, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Appends the current extraction rectangle to gXtrWindows and applies its selection.
void xtrAddWindow();
// Empties gXtrWindows.
void xtrClearWindows();
// Takes a rectangle of an extract tool (8242..8244); 1 when the tool was one of them.
int xtrDefineWindow(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Redraws the selected elements in the contrast colour while the extract panel shows.
void xtrHighlightSelection();
// Writes the clip-window file and runs the DXF extraction on the job.
void xtrRunDxfExtraction();
// Clears every selection mark through one exclude window over the whole plane.
void xtrSelectAll();

// ---- Globals and settings --------------------------------------------------------------
extern char gWorkDir[APP_PATH_MAX];          // work directory (empty: current directory)
extern const char *gProgramDir;              // the program's own directory ("" until set)
extern char gSettingsIniPath[APP_PATH_MAX];  // settings file, "c:\velto.ini"
extern char gLastWorkDir[APP_PATH_MAX];      // initial directory of the file dialogs
extern HWND gMainWnd;                        // main window (same as gFrameWnd)
extern HWND gFrameWnd;
extern int gHelpContext;   // help topic of the current window
extern int gCmdLineFiles;  // Gerber files named on the command line
extern char gGerberFileList[APP_GERBER_LIST_MAX][APP_GERBER_NAME_MAX];
extern int gGerberFileCount;
extern int gCmdLineFormat;                  // APP_FORMAT_*, -1 unset
extern char gImportAptPath[APP_PATH_MAX];   // aperture path an import produced
extern int gOptPreserveApt;                 // -psrvapt
extern char gOptDrlInfoFile[APP_PATH_MAX];  // -drlinfo:
extern int gOptBoxOnly;                     // -boxonly
extern int gOptIncludeCount;                // -includecnt:
extern char gOptPolyWinFile[APP_PATH_MAX];  // -polywin:
extern char gOptSrWinFile[APP_PATH_MAX];    // -srwin:
extern char gNetHost[APP_NET_HOST_MAX];     // -client: host; nonempty makes dialogs idle
extern HWND gSizingDlgWnd;                  // the union dialog
extern int gGbrSelectMoves;                 // -atu; read by the Gerber reader
extern int gMode274;                        // 0 Normal, 1 Area Fill Dark, 2 Area Fill Reverse
extern int gFire9000;                       // 0 or 1
extern int gPoexCheckBits;                  // APP_POEX_*, 129 at start
extern int gErrorRadius;                    // error mark radius, at least 4
extern COLORREF gBackgroundColor;           // VUBKGND
extern COLORREF gErrorColor;                // VUERR
extern COLORREF gContrastColor;             // black, or white on a black background
extern int gXtrHighlighting;                // 1 while xtrHighlightSelection redraws
extern XtrWindowList gXtrWindows;
extern XtrRect gXtrRect;                        // the current extraction rectangle
extern int gXtrRectInclude;                     // its include flag
extern int gXtrPanelVisible;                    // the extract panel shows
extern int gGridOn;                             // GridOn
extern char gGridSnapText[64];                  // GridSnap, grid spacing in user units
extern int gGridWarned;                         // the one-time "grid too dense" warning shown
extern char gAedErrorCaption[APP_CAPTION_MAX];  // caption of aedAskAptError's box
extern char gAppWarnText[APP_HINT_MAX];         // text of the last appWarnStringId
extern XtrRect gPlotWindow;                     // last plot window, lower corner first
extern struct ProgressBox gProgressDlg;         // the viewer's progress box (common/dialogs.h)
extern int gPlotWindowSet;                      // a plot window was marked

// ---- The services record ---------------------------------------------------------------
// Hooks the application installs into the view's hook table (same parameters and results
// as the view's own slots; nonzero consumes the event).
typedef int (*AppFillToggleHook)(int fillMode);
typedef int (*AppPaintHook)(HWND wnd, HDC dc);
typedef int (*AppMouseHook)(HDC viewDc, LPARAM position);
typedef int (*AppKeyHook)(WPARAM keyCode);

struct AppServices {
    // The operations above, never null.
    int (*aedAskAptError)(HWND owner, const char *message, const char *choice1, const char *choice2,
                          const char *choice3);
    void (*aedShowAptDlgBox)(HWND owner, const char *settingsPath);
    void (*aedInstallDrillHooks)();
    void (*appEnableJobMenus)(HWND mainWnd, int flag);
    void (*appPoexOffForFile)(const char *fileName, int flags);
    int (*appWarnStringId)(HINSTANCE instance, UINT stringId);
    void (*netDrawLabels)(HWND viewWnd, HDC dc);
    void (*plotSetPlotWindow)(HWND frameWnd, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void (*xtrAddWindow)();
    void (*xtrClearWindows)();
    int (*xtrDefineWindow)(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void (*xtrHighlightSelection)();
    void (*xtrRunDxfExtraction)();
    void (*xtrSelectAll)();
    // Steps the default operations take in modules that may not be linked yet; null: skipped.
    void (*poexMarksOff)();                                                     // the three Poex marks Off
    void (*selectWindow)(const XtrRect &rect, int include, int clearInArrays);  // apply a window
    void (*repaintView)();                                                      // repaint the view window
    void (*enableCommand)(UINT command, int enable);                            // frame command (810)
    // The application's slots in the view's hook table, taken by the view when it is created
    // where its own table has none; null: no hook.
    AppFillToggleHook fillToggle;
    AppPaintHook beforePaint;
    AppPaintHook afterPaint;
    AppMouseHook rightUp;
    AppKeyHook keyUp;
};

// The services in force. A test replaces entries and puts the saved record back.
extern AppServices gAppServices;
// What gAppServices starts with.
extern const AppServices gAppDefaultServices;
