// The viewer's main window (class VELTO): its window procedure, creation and shutdown, the
// job and file commands (open, display, leave, recent jobs, layers, apertures, Gerber
// settings, imports, help, edit keys, window-definition modes), the menu state that follows
// the job, the recent-job ring, the caption and the colour chooser.
#pragma once

#include "common/app_services.h"
#include "platform/sys/wintypes.h"

// ---- Commands ----------------------------------------------------------------------------
constexpr UINT APP_CMD_SET_DOC = 110;
constexpr UINT APP_CMD_NEW_DOC = 111;
constexpr UINT APP_CMD_CHOOSE_DOC = 112;
constexpr UINT APP_CMD_LEAVE_JOB = 113;
constexpr UINT APP_CMD_EXIT = 118;
constexpr UINT APP_CMD_RECENT_FIRST = 120;
constexpr UINT APP_CMD_RECENT_LAST = 123;
constexpr UINT APP_CMD_GBR_SETTINGS_DIRECT = 130;
constexpr UINT APP_CMD_ABOUT = 151;
constexpr UINT APP_CMD_HELP_CONTENTS = 152;
constexpr UINT APP_CMD_HELP_SEARCH = 153;
constexpr UINT APP_CMD_HELP_HELP = 154;
constexpr UINT APP_CMD_OPEN = 155;
constexpr UINT APP_CMD_OPEN_APT = 156;
constexpr UINT APP_CMD_DISPLAY = 157;
constexpr UINT APP_CMD_RESIZE_CHECK = 160;
constexpr UINT APP_CMD_UNDO = 220;
constexpr UINT APP_CMD_CUT = 221;
constexpr UINT APP_CMD_COPY = 222;
constexpr UINT APP_CMD_PASTE = 223;
constexpr UINT APP_CMD_CLEAR = 224;
constexpr UINT APP_CMD_HISTORY = 260;
constexpr UINT APP_CMD_NOTHING = 262;
constexpr UINT APP_CMD_FILE_EXTENSIONS = 264;
constexpr UINT APP_CMD_WINDOW_MODES = 265;
constexpr UINT APP_CMD_NET_CONNECT = 266;
constexpr UINT APP_CMD_HELP_CONTEXT = 303;
constexpr UINT APP_CMD_APERTURE = 603;
constexpr UINT APP_CMD_LAYER = 604;
constexpr UINT APP_CMD_GBR_SETTINGS = 629;
constexpr UINT APP_CMD_GBR_SETTINGS_RUN = 630;
constexpr UINT APP_CMD_TOOL_BAR = 639;
constexpr UINT APP_CMD_STATUS_BAR = 640;
constexpr UINT APP_CMD_FILM_MERGE = 649;
constexpr UINT APP_CMD_APT_GENERATOR = 650;
constexpr UINT APP_CMD_PLOT_SEPARATELY = 652;
constexpr UINT APP_CMD_IMPORT_FIRST = 700;
constexpr UINT APP_CMD_IMPORT_LAST = 749;
constexpr UINT APP_CMD_XLT_FIRST = 750;
constexpr UINT APP_CMD_VAPE = 800;
constexpr UINT APP_CMD_IMPORT_SETTINGS = 871;
constexpr UINT APP_CMD_FILM_MERGE_274X = 886;
constexpr UINT APP_CMD_REDRAW = 8208;
constexpr UINT APP_CMD_REGEN = 8211;

constexpr int APP_HELP_MAIN = 119;
constexpr int APP_RECENT_COUNT = 4;

// ---- State -------------------------------------------------------------------------------
extern char *gPendingOpenPath;
extern char gPendingAptPath[APP_PATH_MAX];
extern char gRecentJobs[APP_RECENT_COUNT][APP_PATH_MAX];
extern int gRecentHead;
extern int gFileMenuBaseCount;
extern char gOpenDlgPath[APP_PATH_MAX];
extern int32_t gZoomRect[4];
extern char gCaptionText[APP_PATH_MAX];
extern char gWexholmPath[APP_PATH_MAX];
extern char gPellixPath[APP_PATH_MAX];
// What the layer dialog and the aperture editor ask of the main window when they close.
extern int gAppLayerDisplayPending;   // Display (157) after the layer dialog's OK
extern int gAppLayerSettingsPending;  // the layer dialog asked for the Gerber settings
extern int gAppLayerReloadAll;        // the layer dialog reloads every layer when it closes
extern int gAppAptEditSaved;          // the aperture editor saved a changed table

// ---- Operations --------------------------------------------------------------------------
LRESULT appMainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
void appEnableJobMenusImpl(HWND wnd, int loaded);
void appEnableToolMenus(HWND wnd, int loaded);
LRESULT appHelpHookProc(int code, WPARAM wParam, LPARAM lParam);
int appChooseColor(HWND owner, COLORREF *colour);
// Slots 8 (background), 9 (error colour) and 10 (the background's contrast colour) from the
// colour settings; false when a slot cannot be set.
bool appSetPaletteSlots();
void appSetCaption(HINSTANCE instance, HWND wnd, UINT stringId);
// Adds the path to the recent-job ring and rebuilds the items after the base count.
void appAddRecentFile(HMENU fileMenu, const char *path, int baseCount);
// The text of a recent-job item for its number (1-4) and path.
void appRecentItemText(int number, const char *path, char *out, size_t size);
// Empties the ring (WM_CREATE and tests).
void appResetRecentFiles();
// The Import<N> items of the File menu from the settings (ImportCnt entries "label,module[,more]"):
// command 700 + N with the label, placed before Import Settings; earlier import items go first.
void appBuildImportMenu(HMENU fileMenu);
// The ring slot that recent item `i` (0-3) shows.
const char *appRecentSlot(int i);
// The preference commands (tool and status bar, Poex modes, separate plot, display modes) and
// the drill and report tools:
// 1 handled, 2 handled and on to DefWindowProc, 0 not one of them.
int appPreferenceCommand(HWND wnd, UINT command);
// The tool commands (preference dialogs, colours, film merge, aperture generator, highlight
// window, plot-window hand-over): 1 handled, 0 not one of them.
int appToolCommand(HWND wnd, UINT command);
// Writes the -gbrexts: file from the data extents; false when it cannot be created.
bool appWriteExtentsFile(const char *path);
// Parses the -zoomwin: text into gZoomRect.
void appParseZoomWindow(const char *text);
