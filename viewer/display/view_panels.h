// The panels round the view window: status bar, tool bar, info window, tear-off view bar and
// extract panel (modeless dialogs of the frame), the view module's settings names and help
// context, and the extract transformation settings (Xtract* keys).
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// ---- Template names -------------------------------------------------------------------------
constexpr const char *VU_STAT_TEMPLATE = "VuStatDlgBox";
constexpr const char *VU_TBAR_TEMPLATE = "VuTBarDlgBox";
constexpr const char *VIEW_INFO_TEMPLATE = "IDD_VIEWINFO";
constexpr const char *VIEW_TEAR_TEMPLATE = "IDD_VIEWTEARDLGBOX";
constexpr const char *XTRACT_TEMPLATE = "IDD_XTRACTDLGBOX";

// ---- Status bar -----------------------------------------------------------------------------
constexpr UINT VU_STAT_CMD_HINT = 8192;  // commands: show gViewHint in field 8195, 8196, 8197
constexpr UINT VU_STAT_CMD_X = 8193;
constexpr UINT VU_STAT_CMD_Y = 8194;
constexpr int VU_STAT_HINT = 8195;
constexpr int VU_STAT_X = 8196;
constexpr int VU_STAT_Y = 8197;
constexpr int VU_STAT_HEIGHT = 27;  // pixels, as the view's layout places it

// ---- Tool bar -------------------------------------------------------------------------------
constexpr int VU_TBAR_FILL = 8227;
constexpr int VU_TBAR_LAYER = 8236;
constexpr int VU_TBAR_APERTURE = 8237;
constexpr int VU_TBAR_PLOT_SCREEN = 8238;
constexpr int VU_TBAR_PLOT_WINDOW = 8266;
constexpr int VU_TBAR_HIGHLIGHT = 8267;

// ---- Info window ----------------------------------------------------------------------------
constexpr UINT VIEW_INFO_CMD_REFRESH = 8214;  // sent to the info window: refresh its fields
constexpr int VIEW_INFO_UPPER = 8219;         // gViewHint
constexpr int VIEW_INFO_LOWER = 8240;         // gViewInfoText
constexpr int VIEW_INFO_CAPTION = 8241;       // gViewInfoCaption

// ---- Tear-off bar (check boxes; the tool boxes stay marked while their tool is on) ---------
constexpr int VIEW_TEAR_ALL = 8229;
constexpr int VIEW_TEAR_WINDOW = 8230;
constexpr int VIEW_TEAR_IN = 8231;
constexpr int VIEW_TEAR_OUT = 8232;
constexpr int VIEW_TEAR_LAST = 8233;
constexpr int VIEW_TEAR_REDRAW = 8234;
constexpr int VIEW_TEAR_REGEN = 8235;
constexpr int VIEW_TEAR_PAN = 8271;  // the pan tool's own box

// ---- Extract panel --------------------------------------------------------------------------
constexpr int XTRACT_INCLUDE = 8248;
constexpr int XTRACT_EXCLUDE = 8249;
constexpr int XTRACT_SAVE = 8250;

constexpr int VIEW_INI_TEXT_MAX = 260;  // section and file names, terminator included

// ---- Window handles (null while the panel does not exist) ------------------------------------
extern HWND gVuStatWnd;
extern HWND gVuTBarWnd;
extern HWND gViewInfoWnd;
extern HWND gViewTearWnd;
extern HWND gExtractDlgWnd;

// ---- Settings -------------------------------------------------------------------------------
struct XtractSettings {
    int32_t deg;
    POINT rotCenter;  // Gerber coordinate units
    int32_t rotAC;
    int32_t mirType;
    POINT mirCenter;
    int32_t mirAC;
    int32_t dxfPathType;
};
extern XtractSettings gXtract;
extern int32_t gXtractResolution;  // Gerber coordinate units per user unit

extern char gViewIniSection[VIEW_INI_TEXT_MAX];
extern char gViewIniFile[VIEW_INI_TEXT_MAX];

// The help file and help-context variable are the view window's (viewSetHelp, viewHelpContext
// in view_window.h); the extract panel puts back the context saved when it was opened.
void viewSetIniNames(const char *section, const char *file);
void viewSetResolution(int32_t units);
void viewReadExtractSettings();
void viewWriteExtractSettings();

// ---- Dialog procedures ----------------------------------------------------------------------
INT_PTR vuStatDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR vuTBarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR viewInfoDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR viewTearDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR xtractDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Operations -----------------------------------------------------------------------------
// Copies text into gViewHint and has the status bar show it.
void viewSetStatusText(const char *text);
// Button 8227 reads "Fill" or "Outline"; the focus goes back to the view.
void vuTBarShowFill(int fill);
// Tear-off box of a tool (8204, 8206, 8207, 8270), -1 for other tools.
int viewCommandButton(int tool);
// Moves a dialog so that its lower right corner meets its owner's, kept on the screen.
void viewPlaceInCorner(HWND dialog);

// Registers the panels' templates under the instance (once per instance; the create
// functions do it themselves).
void viewRegisterPanelTemplates(HINSTANCE instance);
// Panel creation, each a modeless dialog of the frame: 0 on success, 1 on failure. The
// destroy functions destroy one panel when it exists.
int vuStatCreate(HINSTANCE instance, HWND frame);
int vuTBarCreate(HINSTANCE instance, HWND frame);
int viewInfoCreate(HINSTANCE instance, HWND frame);
int viewTearCreate(HINSTANCE instance, HWND frame);  // the tearCreate hook when installed
int xtractCreate(HINSTANCE instance, HWND frame);
void vuStatDestroy();
void vuTBarDestroy();
void viewInfoDestroy();
void viewTearDestroy();
void xtractDestroy();
