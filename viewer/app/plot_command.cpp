// The plot commands of the main window: Plot Setup and Page Setup through the plot and page
// set-up libraries, and Plot Screen, which writes the plot stream of the shown layers into
// the work directory and has the plot library render it into the output directory (or into
// the preview). With Plot Layers Seperately each plain layer and each multi-file group is
// plotted on its own; the shown flags of every layer are put back afterwards as they were.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/yarvold/yarvold.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/plot.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/loader.h"

namespace {

int32_t windowId(HWND wnd) { return int32_t(wnd.id); }

// One plot of the layers shown now; 1 when the plot stream could not be written.
int plotOnce(HWND wnd)
{
    char stream[APP_PATH_MAX];
    if (!pathCreateTempFileIn(gWorkDir, stream)) {
        MessageBoxA(gMainWnd, "Cannot create intermediate file", nullptr, MB_OK | MB_ICONERROR);
        return 1;
    }
    if (plotWriteIntermediateFile(gPlotCfgPath, stream) != 0) {
        DeleteFileA(stream);
        return 1;
    }
    // The output is named in the output directory; the library runs there.
    const char *outDir = appGetOutputDir();
    char output[APP_PATH_MAX];
    pathMakeTempNameIn(outDir, output);
    char savedDir[APP_PATH_MAX] = "";
    const DWORD n = GetCurrentDirectoryA(sizeof savedDir, savedDir);
    if (n == 0 || n >= sizeof savedDir) savedDir[0] = '\0';
    if (outDir[0]) SetCurrentDirectoryA(outDir);
    brumlet_ordinal_10();
    plotPreparePreview();
    std::string target = plotPreviewActive() ? std::string(">>") + plotPreviewFile() : std::string(output);
    brumlet_ordinal_3(windowId(wnd), gPlotCfgPath, stream, target.c_str());
    plotRestoreAfterPreview();
    if (savedDir[0]) SetCurrentDirectoryA(savedDir);
    DeleteFileA(stream);
    return 0;
}

void plotLayersApart(HWND wnd)
{
    // The real flags come back at the end; the plottable ones (shown with a library) decide.
    static int32_t shown[MAX_LAYERS], plottable[MAX_LAYERS];
    // A marked plot window holds for every one of the plots.
    const int windowSet = gPlotWindowSet;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        shown[i] = gLayerTable[i].shown;
        plottable[i] = gLayerTable[i].shown && gLayerTable[i].library ? 1 : 0;
        gLayerTable[i].shown = 0;
    }
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const int32_t group = gLayerGroup[i + 1];
        if (!plottable[i] || group > 0) continue;  // not shown, or a member of a group
        const int last = std::min(MAX_LAYERS - 1, i + std::max(1, -group) - 1);
        for (int k = i; k <= last; ++k) gLayerTable[k].shown = plottable[k];
        gPlotWindowSet = windowSet;
        const int rc = plotOnce(wnd);
        for (int k = i; k <= last; ++k) gLayerTable[k].shown = 0;
        if (rc) break;
    }
    for (int i = 0; i < MAX_LAYERS; ++i) gLayerTable[i].shown = shown[i];
    gPlotWindowSet = 0;
}

}  // namespace

int plotCommand(HWND wnd, UINT command)
{
    const int savedHelp = gHelpContext;
    switch (command) {
    case PLOT_CMD_SETUP:
        gHelpContext = PLOT_HELP_SETUP;
        brumlet_ordinal_10();
        brumlet_ordinal_1(windowId(wnd), gPlotCfgPath);
        gHelpContext = savedHelp;
        return 1;
    case PLOT_CMD_PAGE_SETUP:
        gHelpContext = PLOT_HELP_PAGE_SETUP;
        yarvold_ordinal_1(windowId(wnd), gPlotCfgPath);
        gHelpContext = savedHelp;
        return 1;
    case PLOT_CMD_PLOT:
        if (gLyrPltOn) plotLayersApart(wnd);
        else plotOnce(wnd);
        return 1;
    default:
        return 0;
    }
}
