// The plot: the intermediate plot stream that the plot library renders (one structure "TOP"
// of every shown layer's elements that meet the plot window, expanded into boundaries, paths,
// circles and arcs, with the settings block, colours, negative layers and extents), the plot
// window and the plot settings read through the plot library, the preview through the
// previewer, and the plot commands of the main window.
#pragma once

#include <cstdint>

#include "common/app_services.h"
#include "platform/sys/wintypes.h"
#include "viewer/data/aperture_table.h"

struct LayoutLibrary;

// ---- Limits and numbers -----------------------------------------------------------------
constexpr int PLOT_MAX_POINTS = 250000;  // outline, transformed and chain buffers, in points
constexpr int PLOT_MAX_NESTING = 64;     // arrays and custom flashes inside each other
constexpr int PLOT_WIN_TEXT_MAX = 64;    // gPlotWinMinText, gPlotWinMaxText
constexpr int PLOT_DPI_MAX = 720;
constexpr int PLOT_PEN_MAX = 16;
constexpr UINT PLOT_CMD_SETUP = 627;
constexpr UINT PLOT_CMD_PLOT = 628;
constexpr UINT PLOT_CMD_PAGE_SETUP = 641;
constexpr UINT PLOT_CMD_DATA_WINDOW = 866;  // the data window waits for the plot window
constexpr int PLOT_HELP_PAGE_SETUP = 147;
constexpr int PLOT_HELP_SETUP = 148;
constexpr UINT PLOT_IDS_SAVE_FILE_AS = 8;
constexpr UINT PLOT_IDS_DPI_LIMIT = 72;
constexpr const char *PLOT_DPI_LIMIT_TEXT =
    "This program only supports up to 720 DPI.\r\nCannot plot with %d DPI.";

// ---- State ------------------------------------------------------------------------------
// A box of written data: bounds in database units and whether each direction is set.
struct PlotBox {
    int32_t left, bottom, right, top;
    int horizontalSet, verticalSet;
};

extern PlotBox gPlotExtents;           // everything the last run wrote
extern double gPlotUserPerDbu;         // user units per database unit of the stream
extern int gPlotColour;                // colour number last written
extern int gPlotLayerNumber;           // table position + 1 of the layer being plotted
extern int gPlotAptSlot;               // aperture slot of the flash list being expanded
extern int gPlotToolIndex[APT_SLOTS];  // tool number of each Square or Rect slot, else -1

// The settings the plot keeps between plots (a setting that cannot be read keeps its value).
struct PlotSettings {
    int paperCode = 'A';
    int paperUnit = 2;  // INCH
    double customWidth = 0, customHeight = 0;
    int maxPen = 2;
    int dpi = 300;
    double lineWeight = 0.006, fillLineWeight = 0.003;
    double scale = 1.0;
    int fixedScale = 0;
    double originX = 0, originY = 0;
    double margin[4] = {0.5, 0.5, 0.5, 0.5};  // left, bottom, right, top
    int rotation = 0;
    double usableWidth = 0, usableHeight = 0;  // of the last automatic rotation
};
extern PlotSettings gPlotSettings;

// ---- The plot stream --------------------------------------------------------------------
// Writes the whole stream for the shown layers; cfgPath (the plot settings file) or null.
// 0, or 1 when the file cannot be created or written, or the settings refuse the plot.
int plotWriteIntermediateFile(const char *cfgPath, const char *outPath);
// Writes one structure of a locked library (arrays, plain references and custom flashes
// within it too); 1 when it does not exist.
int plotWriteLayer(LayoutLibrary *library, int structureNumber);
void plotResetExtents();
void plotGrowExtents(int32_t left, int32_t bottom, int32_t right, int32_t top, PlotBox *box);

// ---- Flash expansion --------------------------------------------------------------------
// Writes every point of a flash list (the shape of its aperture per point); 1 for a null record.
int plotExpandFlash(int32_t *record);

// ---- Plot window, settings and preview --------------------------------------------------
// Takes the plot window (two corners in database units) and starts its plot, or hands it to
// the data window when that waits for one. Installed as the services' plotSetPlotWindow.
void plotSetPlotWindowImpl(HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Writes the plot window and the settings block; 0, or 1 when the settings refuse the plot.
int plotWritePlotSettings(const char *cfgPath);
// Redirects the plot to the previewer when the settings ask for a preview.
void plotPreparePreview();
// Runs the previewer and puts the settings back.
void plotRestoreAfterPreview();
int plotPreviewActive();
const char *plotPreviewFile();
const char *plotPreviewDir();
// Runs the previewer on the file; 0, or -1 after the failure box.
int plotRunPreview(const char *option, const char *file, const char *extraOption);

// ---- Commands ---------------------------------------------------------------------------
// Plot Setup (627), Plot Screen (628) and Page Setup (641); 1 when the command was one of them.
int plotCommand(HWND wnd, UINT command);
