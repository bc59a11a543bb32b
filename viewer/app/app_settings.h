// The viewer's settings file "c:\velto.ini", section [velto]: the key table, the loader that
// runs once at start-up (defaults, every key, the option strings and the command-line
// words, the work, output and last-work directories) and the writer that runs at exit.
#pragma once

#include "common/app_services.h"
#include "platform/sys/wintypes.h"
#include "platform/win/window.h"

constexpr const char *APP_INI_SECTION = "velto";
constexpr const char *APP_INI_FILE = "c:\\velto.ini";
constexpr const char *APP_PLOT_CFG_PATH = "c:\\plot.cfg";
constexpr int APP_REPORT_EXEC_MAX = 780;
constexpr int APP_IMPORT_MAX = 50;
constexpr int APP_XTRANS_MAX = 50;

// Window position from the Geometry key.
struct AppPlacement {
    int showCmd;
    int x, y, cx, cy;  // CW_USEDEFAULT where not given
};

// The union tool's settings record (keys sizing_*).
struct SizingSettings {
    double arcres, arcsag;
    int duplayon, cutlines, flattenonly, outertemplatemesh;
    double holesize;
    char layerbasename[APP_PATH_MAX];
    double sizingvalue, smoothingvalue;
    int duplicatelay, targetlay;
    double outputgrid;
    int outputtype, maxpoints, memory, dcode, fillon;
    double diameter;
    int sliver;
    double slivervalue;
    int reversal;
    double xmargin, ymargin;
    int layeroutputmode, useinputunits, outputunits;
    double outputscale;
    int partition, joinpartition, autopartition, partitionNx, partitionNy;
    // Kept while the viewer runs, not saved.
    char outputname[APP_PATH_MAX];
    char windowtext[APP_PATH_MAX];  // "x1,y1,x2,y2" in user units
};

// ---- Settings globals ------------------------------------------------------------------
extern AppPlacement gPlacement;
extern char gCurrentDocName[APP_PATH_MAX];
extern char gPlotCfgPath[APP_PATH_MAX];
extern char gHelpPath[APP_PATH_MAX];
extern int gSbLineDiv;                         // SB_LINE_DIV, 2..100
extern char gReportExec[APP_REPORT_EXEC_MAX];  // RPTEXECSTR
extern int gImportCount;                       // ImportCnt, at most 50
extern int gXtransCount;                       // XtransCnt, at most 50
extern int gIsAcadR14, gIsAcadCircOut, gLyrPltOn;
// The plot window's corners as texts "x,y" (64 characters), and the data window's wait for
// one (the plot-window tool then hands it over instead of plotting).
extern char gPlotWinMinText[64], gPlotWinMaxText[64];
extern int gDataWinPending;
extern int gSnapEndPt, gSnapOn;  // SnapEndPt, SnapOn
extern int gDispWnSelInstr;      // DispWnSelInstr
extern int gExportOutputMode;
extern int gPentaxCutLines, gPentaxMaxPts, gPentaxErrApt, gPentaxPassData;
extern SizingSettings gSizing;
extern SizingSettings gSizingSnapshot;  // taken when the union dialog opens
extern int gJobLoadedAtStart;

// ---- Key access ------------------------------------------------------------------------
DWORD appGetSetting(const char *key, const char *def, char *buffer, DWORD size);
BOOL appPutSetting(const char *key, const char *value);
// Writes a colour as "%d,%d,%d".
void appPutColorSetting(const char *key, COLORREF colour);
// Reads "x,yxw,h[m...]" into the placement (its show command untouched).
void appReadGeometry(const char *key, AppPlacement *placement);
// Parses a Geometry text into the placement (x, y, cx, cy).
void appParseGeometry(const char *text, AppPlacement *placement);
void appWriteGeometry(const char *key, const AppPlacement *placement);

// ---- Load and save ---------------------------------------------------------------------
// The loader of start-up; reads every key, parses the option strings and the command-line
// words gArgv[1..gArgc-1] and chooses the directories. 0.
int appLoadSettings(AppPlacement *placement);
// The writer of WM_CLOSE; placement as GetWindowPlacement gives it. 0.
int appSaveSettings(const WINDOWPLACEMENT *placement);
// Reads MODE274 and FIRE9000 and checks the Display Mode item.
void appLoadDisplayModeMenu();
// The Preference text that appSaveSettings writes for the current flags.
void appFormatPreference(char *out, size_t size);

int appRgbToNibbles(COLORREF colour);
COLORREF appNibblesToRgb(int value);

// Sets every settings global to its default (start-up and tests).
void appResetSettings();
