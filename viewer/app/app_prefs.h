// The preference dialogs of File > Preferences and Plot (plot window corners, directories,
// pan smoothness, error marker size, report executable, snap settings), the two that nothing
// opens (the temporary directory and the settings box), and the folder picker the
// directories dialog uses.
#pragma once

#include "platform/sys/wintypes.h"
#include "platform/win/dialog.h"

constexpr const char *PREF_PLOTWINDOW_TEMPLATE = "IDD_PLOTWINDOW";
constexpr const char *PREF_DIRECTORIES_TEMPLATE = "IDD_DIRECTORIES";
constexpr const char *PREF_TMPDIR_TEMPLATE = "IDD_TMPDIR";
constexpr const char *PREF_PANSMOOTH_TEMPLATE = "IDD_PANSMOOTH";
constexpr const char *PREF_ERRMRKR_TEMPLATE = "IDD_ERRMRKRDLG";
constexpr const char *PREF_RPTEXEC_TEMPLATE = "IDD_RPTEXEC";
constexpr const char *PREF_SNAP_TEMPLATE = "IDD_SNAPSETTINGS";
constexpr const char *PREF_SETDLG_TEMPLATE = "SetDlgBox";

// Control ids.
constexpr int PREF_ID_PLOT_MIN = 807, PREF_ID_PLOT_MAX = 808, PREF_ID_PLOT_SEPARATELY = 831;
constexpr int PREF_ID_WORKDIR = 942, PREF_ID_OUTDIR = 943, PREF_ID_BROWSE_WORK = 944,
              PREF_ID_BROWSE_OUT = 945;
constexpr int PREF_ID_TMPDIR = 800;
constexpr int PREF_ID_PANSMOOTH = 804;
constexpr int PREF_ID_RPTEXEC = 805;
constexpr int PREF_ID_ERRMRKR = 814;
constexpr int PREF_ID_GRID = 823, PREF_ID_OBJ_SNAP = 824, PREF_ID_GRID_SNAP = 825, PREF_ID_GRID_ON = 826;
constexpr int PREF_ID_SET_GRID = 803, PREF_ID_SET_FILL_ON = 800, PREF_ID_SET_FILL_OFF = 801,
              PREF_ID_SET_SNAP = 802;

constexpr int PREF_PANSMOOTH_MIN = 2, PREF_PANSMOOTH_MAX = 100;
// A larger marker overflows the marker window's units.
constexpr int PREF_ERRMRKR_MIN = 4, PREF_ERRMRKR_MAX = 1000;

// The templates, registered by appRegisterResources.
void prefRegisterTemplates(HINSTANCE instance);

// Each runs its modal dialog over the owner (templates in the owner's instance).
// On OK the corners go to the plot window (and so to a plot, or to the data window waiting
// for them).
INT_PTR prefShowPlotWindow(HWND owner);
INT_PTR prefShowDirectories(HWND owner);
INT_PTR prefShowTmpDir(HWND owner);
INT_PTR prefShowPanSmooth(HWND owner);
INT_PTR prefShowErrMrkrDlg(HWND owner);
INT_PTR prefShowRptExec(HWND owner);
INT_PTR prefShowSnapSettings(HWND owner);
INT_PTR prefShowSetDlgBox(HWND owner);

// The folder picker: 1 with the chosen file-system folder in path (260 bytes), 0 when
// cancelled or when the folder's path does not fit (path is then untouched).
int appBrowseForFolder(char *path, const char *startFolder, const char *title, HWND owner);
// Selects the starting folder (data, a path) once the picker is up.
int appBrowseFolderCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
