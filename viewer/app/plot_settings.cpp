// The plot window, the plot settings and the preview. The settings live in the plot
// library's file and are read and written one at a time through the library; the plot keeps
// its own copy between plots (a setting that cannot be read keeps its value) and copies it
// into each plot stream as the settings block. A preview redirects the plot into a file that
// the previewer shows: the library's FileOutput and COMMAND_STRING are changed for that plot
// only and put back whatever happens, and the file the viewer names for it (created
// exclusively in the work directory) is deleted afterwards.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/file_dialogs.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/stream_writer.h"
#include "platform/sys/files.h"
#include "platform/sys/strings.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "siblings/brumlet/brumlet.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/plot.h"
#include "viewer/display/view_coords.h"

// Normalises a marked rectangle into the plot window, loads the settings from the cfg file into
// one global copy, writes that copy as properties at the head of a plot stream, and brackets a
// plot with a temporary redirection for previewing. The window must be final before
// plotWritePlotSettings runs, because that function stores it, picks the automatic rotation from
// it and writes it as the limits. The preview half works as a pair: plotPreparePreview saves and
// overrides two settings, plotRestoreAfterPreview shows the result and undoes them, and the
// preview record carries everything between the two calls.
PlotSettings gPlotSettings;

namespace {

constexpr const char *SECTION = BRUMLET_SECTION;
constexpr const char *TERMINATED = "Plotting Terminated";
// The position in this table is the unit code stored in paperUnit, so the order is fixed:
// readSettings sets 7 (MM) directly for the A sizes, and its lookup loop counts 11 entries.
constexpr const char *UNIT_NAMES[] = {"UINCH", "MIL", "INCH", "FOOT", "YARD", "MILE",
                                      "UM",    "MM",  "CM",   "M",    "KM"};

// Paper sizes by code in paper units (width, height).
struct PaperSize {
    // Small integers and digit characters are different codes. The setting "1" gives 1, which is
    // 8.5 by 11, while "A1" gives '1', which is 594 by 841.
    int code;
    double width, height;
};
constexpr PaperSize PAPERS[] = {{1, 8.5, 11},     {'A', 8.5, 11},  {2, 8.5, 14},    {3, 11, 17},
                                {'B', 11, 17},    {'C', 17, 22},   {'D', 34, 22},   {'E', 44, 34},
                                {'0', 841, 1189}, {'1', 594, 841}, {'2', 420, 594}, {'3', 297, 420},
                                {'4', 210, 297}};

// Filled by plotPreparePreview and used up by plotRestoreAfterPreview. While active is 0 the saved
// values must not be written back, since they may be stale or only partly filled.
struct Preview {
    int active = 0;
    std::string file, dir, option, print;
    bool viewerNamed = false;  // the file is the viewer's own, deleted afterwards
    std::string savedFileOutput, savedCommand;
    // Tells an absent COMMAND_STRING from an empty one, so that restoring removes the key instead
    // of leaving an empty value behind.
    bool commandExisted = false;
};
Preview gPreview;

// On failure the target string keeps its old content. Callers that reuse one string for several
// keys must therefore test the result before looking at it.
bool cfgRead(const char *cfg, const char *section, const char *key, std::string *value)
{
    char buffer[BRUMLET_VALUE_MAX];
    if (!brumlet_ordinal_4(section, key, cfg, buffer)) return false;
    *value = buffer;
    return true;
}

bool cfgWrite(const char *cfg, const char *key, const char *value)
{
    return brumlet_ordinal_5(SECTION, key, cfg, value) != 0;
}

void errorBox(const char *text, const char *caption = nullptr)
{
    MessageBoxA(gMainWnd, text, caption, MB_OK | MB_ICONERROR);
}

// Succeeds when at least one character converts, so trailing text is ignored. On failure the
// output is untouched, which lets the caller keep the earlier setting.
bool readNumber(const std::string &text, double *out)
{
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    *out = v;
    return true;
}

bool readInteger(const std::string &text, int *out)
{
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    *out = int(std::clamp<long>(v, -1000000, 1000000));
    // Values are limited to one million either way, so the narrowing to int cannot overflow:
    // "5000000" becomes 1000000.
    return true;
}

// The settings of the file into gPlotSettings; the text of the refusal, or empty.
std::string readSettings(const char *cfg, bool *autoRotate)
{
    PlotSettings &s = gPlotSettings;
    std::string v;
    *autoRotate = false;
    // The pen count is the number after the first blank in the part before the colon: "abc 8:x"
    // gives 8. Without a blank or a number it is 2, and without a colon the previous count stays.
    if (cfgRead(cfg, SECTION, "PLTYPE", &v)) {
        const size_t colon = v.find(':');
        if (colon != std::string::npos) {
            const std::string head = v.substr(0, colon);
            const size_t blank = head.find(' ');
            int pens = 2;
            if (blank != std::string::npos && !readInteger(head.substr(blank + 1), &pens)) pens = 2;
            s.maxPen = std::clamp(pens, 1, PLOT_PEN_MAX);
        }
    }
    if (cfgRead(cfg, SECTION, "PGSIZE", &v) && !v.empty()) {
        int code = static_cast<unsigned char>(v[0]);
        if (std::isdigit(code)) {
            // A leading digit becomes its numeric value, so "3" selects code 3, 11 by 17. "A4"
            // instead keeps the character '4' and switches the unit to millimetres, while a plain
            // "A" stays the letter code.
            code -= '0';
        } else if (v[0] == 'A' && v.size() > 1 && std::isdigit(static_cast<unsigned char>(v[1]))) {
            code = static_cast<unsigned char>(v[1]);
            s.paperUnit = 7;
        }
        if (code == 'Y' || code == 'Z') {
            double w = 0, h = 0;
            // Scanning starts after the code and one separator, so "Z 20,30" yields 20 and 30. The
            // negated comparisons also turn away NaN. Both sizes are checked before either is
            // stored, so a refusal leaves the earlier custom size whole.
            if (v.size() < 3 || std::sscanf(v.c_str() + 2, "%lf,%lf", &w, &h) != 2 || !(w > 0) || !(h > 0))
                return "The paper size \"" + v + "\" needs a width and a height, as in \"Z 20,30\".";
            s.customWidth = w;
            s.customHeight = h;
        }
        s.paperCode = code;
    }
    if (cfgRead(cfg, nullptr, "LNWEIGHT", &v)) {
        double a = 0, b = 0;
        const int n = std::sscanf(v.c_str(), "%lf %lf", &a, &b);
        // One number changes only the line weight; the fill weight needs the second.
        if (n >= 1) s.lineWeight = a;
        if (n >= 2) s.fillLineWeight = b;
    }
    int dpi = 0;
    if (cfgRead(cfg, nullptr, "DPI", &v) && readInteger(v, &dpi)) s.dpi = dpi;
    if (cfgRead(cfg, SECTION, "ROTATE", &v)) {
        // "auto1" asks for automatic rotation with 1 as the fallback, and plain "auto" falls back
        // to 0. The fallback counts when the scale is fixed or the paper code has no known size.
        if (v.compare(0, 4, "auto") == 0) {
            *autoRotate = true;
            s.rotation = std::atoi(v.c_str() + 4);
        } else {
            s.rotation = std::atoi(v.c_str());
        }
    }
    double scale = 0;
    if (cfgRead(cfg, SECTION, "PGSCALE", &v) && readNumber(v, &scale)) {
        s.scale = scale;
        // A scale below 1e-7, zero and negative values included, means no fixed scale. If PGSCALE
        // cannot be read, the flag from the previous plot still decides the branch below.
        s.fixedScale = scale >= 1e-7 ? 1 : 0;
    }
    if (s.fixedScale) {
        // Unlike the other settings the origin is cleared first, so a missing or malformed ORIGIN
        // means 0,0 and not the origin of an earlier plot.
        s.originX = s.originY = 0;
        double x = 0, y = 0;
        if (cfgRead(cfg, SECTION, "ORIGIN", &v) && std::sscanf(v.c_str(), "%lf,%lf", &x, &y) == 2) {
            s.originX = x;
            s.originY = y;
        }
    }
    // Read after PGSIZE on purpose of order: a recognised unit here replaces the millimetres that
    // an "A4" style size has just set. Names match exactly, case included, and an unknown one
    // changes nothing.
    if (cfgRead(cfg, SECTION, "PGUNIT", &v))
        for (int i = 0; i < 11; ++i)
            if (v == UNIT_NAMES[i]) s.paperUnit = i;
    // This order fixes the margin indices: 0 and 2 are taken off the width, 1 and 3 off the
    // height, and the settings block writes them in the same sequence.
    const char *margins[4] = {"LEFT", "BOTTOM", "RIGHT", "TOP"};
    for (int i = 0; i < 4; ++i) {
        double m = 0;
        if (cfgRead(cfg, SECTION, margins[i], &v) && readNumber(v, &m)) s.margin[i] = m;
    }
    char text[160];
    // The range is tested last and on the value in force, so a resolution kept from an earlier
    // plot is checked as well as one just read.
    if (s.dpi > PLOT_DPI_MAX) {
        char format[160] = "";
        if (!LoadStringA(gAppInstance, PLOT_IDS_DPI_LIMIT, format, sizeof format) ||
            !std::strstr(format, "%d"))
            std::snprintf(format, sizeof format, "%s", PLOT_DPI_LIMIT_TEXT);
        std::snprintf(text, sizeof text, format, s.dpi);
        return text;
    }
    if (s.dpi < 1) {
        std::snprintf(text, sizeof text, "The resolution must be at least 1 DPI.\r\nCannot plot with %d DPI.",
                      s.dpi);
        return text;
    }
    return "";
}

// The rotation flag for the paper and the window, when the paper's code has a size.
void rotateAutomatically()
{
    PlotSettings &s = gPlotSettings;
    double w = 0, h = 0;
    if (s.paperCode == 'Y' || s.paperCode == 'Z') {
        w = s.customWidth;
        h = s.customHeight;
    } else {
        for (const PaperSize &p : PAPERS)
            if (p.code == s.paperCode) w = p.width, h = p.height;
    }
    if (w == 0 && h == 0) return;  // no size of its own: the flag stays as read
    s.usableWidth = w - (s.margin[0] + s.margin[2]);
    s.usableHeight = h - (s.margin[1] + s.margin[3]);
    // Widened before subtracting, because the span between two 32-bit coordinates can exceed 32
    // bits.
    const int64_t ww = int64_t(gPlotWindow.x2) - gPlotWindow.x1,
                  wh = int64_t(gPlotWindow.y2) - gPlotWindow.y1;
    // Rotation is set when paper and window lie in different directions. With 8.5 by 11 paper and
    // no margins, a window of 2000 by 1000 gives 1 and one of 1000 by 2000 gives 0. A square
    // window counts as upright, so it is turned on wide paper only.
    if (s.usableWidth > s.usableHeight) s.rotation = ww <= wh ? 1 : 0;
    else s.rotation = ww > wh ? 1 : 0;
}

// Numbers the square and rectangular apertures from 0 in slot order and gives the other slots -1.
// Squares in slots 2 and 5 with a round one in 3 yield 0, 1 and -1. The stream writer adds 3 to
// this index to form a path type, so the numbering must match the order in which
// writeSettingsBlock lists the sizes.
int numberTools()
{
    int count = 0;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        const bool tool = aptGetRecord(slot, &r) && r.inUse && (r.type == APT_SQUARE || r.type == APT_RECT);
        gPlotToolIndex[slot] = tool ? count++ : -1;
    }
    return count;
}

// An aperture size in Gerber units: aperture units over (aperture units per Gerber unit).
int32_t gerberUnits(int32_t size)
{
    // Without two positive scales there is no ratio to apply, and the size passes unchanged; this
    // also avoids a division by zero. With an aperture scale of 10000 and a divisor of 1000, a
    // size of 500 becomes 50.
    if (gAptScale <= 0 || gGbrCoordDivisor <= 0) return size;
    const double v = std::round(double(size) * double(gGbrCoordDivisor) / double(gAptScale));
    // Limited before the cast, since converting an out-of-range double to an integer is undefined.
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The type number passed to the writer must agree with the value pointed to: 1 for 16-bit, 2 for
// double, 3 for 32-bit. Here only the low 16 bits of the value survive.
int put16(const char *name, int value)
{
    const int16_t v = int16_t(value);
    return gdsWriteProperty(name, 1, &v);
}
int putReal(const char *name, double value) { return gdsWriteProperty(name, 2, &value); }
int put32(const char *name, int32_t value) { return gdsWriteProperty(name, 3, &value); }

int writeSettingsBlock(int tools)
{
    const PlotSettings &s = gPlotSettings;
    // Results are combined with OR, so a failed write does not stop the block but still makes the
    // final result non-zero.
    int rc = 0;
    if (s.rotation) rc |= put16("ISROT", s.rotation);
    rc |= put16("PAPERSIZE", s.paperCode);
    const bool custom = s.paperCode == 'Y' || s.paperCode == 'Z';
    if (custom) {
        rc |= put16("PAPERUNIT", s.paperUnit);
        rc |= putReal("PAPERWIDTH", s.customWidth);
        rc |= putReal("PAPERHEIGHT", s.customHeight);
    }
    rc |= putReal("LINEWEIGHT", s.lineWeight);
    rc |= putReal("FLINEWEIGHT", s.fillLineWeight);
    rc |= put16("FILLON", gFillMode ? 1 : 0);
    rc |= put16("MAXPEN", s.maxPen);
    if (s.fixedScale) {
        rc |= putReal("PLTSCALE", s.scale);
        rc |= putReal("OFFX", s.originX);
        rc |= putReal("OFFY", s.originY);
    }
    rc |= put16("DPI", s.dpi);
    rc |= put32("$LIM_LT", gPlotWindow.x1);
    rc |= put32("$LIM_BT", gPlotWindow.y1);
    rc |= put32("$LIM_RG", gPlotWindow.x2);
    rc |= put32("$LIM_TP", gPlotWindow.y2);
    rc |= putReal("LTBTMGNX", s.margin[0]);
    rc |= putReal("LTBTMGNY", s.margin[1]);
    rc |= putReal("RTURMGNX", s.margin[2]);
    rc |= putReal("RTURMGNY", s.margin[3]);
    rc |= put16("MODE274", gMode274);
    if (tools) rc |= put16("TOOLCOUNT", tools);
    // Same slot order as numberTools, so the n-th width and height pair describes tool index n.
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        if (gPlotToolIndex[slot] < 0) continue;
        ApertureRecord r;
        aptGetRecord(slot, &r);
        rc |= put32("TOOLWIDTH", gerberUnits(r.sizeX));
        // A Y size of 0 stands for equal sides, so the X size is written for both.
        rc |= put32("TOOLHEIGHT", gerberUnits(r.sizeY == 0 ? r.sizeX : r.sizeY));
    }
    return rc;
}

bool snaverkPath(char *out)
{
    // The path is filled in even when the program is absent, and plotPreparePreview relies on that
    // to name it in its message.
    pathJoinExe(out, gProgramDir, "snaverk");
    return pathExists(out) != 0;
}

// Puts FileOutput and COMMAND_STRING back as they were kept; each is tried.
void restoreSettings(bool fileOutput, bool command)
{
    const char *cfg = gPlotCfgPath;
    if (fileOutput && !cfgWrite(cfg, "FileOutput", gPreview.savedFileOutput.c_str()))
        errorBox("Cfg write error -- Cannot restore FileOutput setting.");
    // False when overriding COMMAND_STRING itself failed, in which case only FileOutput needs
    // undoing.
    if (!command) return;
    // A setting that was not there is taken out again.
    const bool ok = brumlet_ordinal_5(SECTION, "COMMAND_STRING", cfg,
                                      gPreview.commandExisted ? gPreview.savedCommand.c_str() : nullptr) != 0;
    if (!ok) errorBox("Cfg write error -- Cannot override COMMAND_STRING setting.");
}

void dropViewerFile()
{
    // Only a file created by plotPreparePreview is deleted, never one the user chose. Clearing the
    // flag makes a repeated call harmless.
    if (gPreview.viewerNamed && !gPreview.file.empty()) DeleteFileA(gPreview.file.c_str());
    gPreview.viewerNamed = false;
}

}  // namespace

void plotSetPlotWindowImpl(HWND window, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // A rectangle without width or height is ignored: the old window stays and no command is sent.
    if (x1 == x2 || y1 == y2) return;
    gPlotWindow = XtrRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    auto corner = [](int32_t cx, int32_t cy, char(&out)[PLOT_WIN_TEXT_MAX]) {
        char x[VIEW_COORD_TEXT_MAX], y[VIEW_COORD_TEXT_MAX];
        viewFormatCoord(cx, x);
        viewFormatCoord(cy, y);
        appCopy(out, sizeof out, (std::string(x) + "," + y).c_str());
    };
    corner(gPlotWindow.x1, gPlotWindow.y1, gPlotWinMinText);
    corner(gPlotWindow.x2, gPlotWindow.y2, gPlotWinMaxText);
    if (gDataWinPending) {
        gDataWinPending = 0;
        SendMessageA(window, WM_COMMAND, PLOT_CMD_DATA_WINDOW, 0);
    } else {
        // Must be set before the message goes out, because SendMessageA returns only after the
        // command is handled. plotWriteIntermediateFile uses the flag up, and without it would
        // replace the marked window with the visible view.
        gPlotWindowSet = 1;
        SendMessageA(window, WM_COMMAND, PLOT_CMD_PLOT, 0);
    }
}

int plotWritePlotSettings(const char *cfgPath)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d,%d %d,%d", gPlotWindow.x1, gPlotWindow.y1, gPlotWindow.x2,
                  gPlotWindow.y2);
    // Failing to store the window or the transparency is reported but does not end the plot; a
    // refused setting or a failed stream write does, with result 1.
    if (!cfgWrite(cfgPath, "PLOTWINDOW", text))
        errorBox("Cfg write error -- Cannot output plot window coordinates.");
    if (!cfgWrite(cfgPath, "Transparency", "off")) errorBox("Cfg write error -- Cannot plot in opaque mode.");
    bool autoRotate = false;
    const std::string refused = readSettings(cfgPath, &autoRotate);
    if (!refused.empty()) {
        errorBox(refused.c_str(), TERMINATED);
        return 1;
    }
    if (!gPlotSettings.fixedScale && autoRotate) rotateAutomatically();
    const int tools = numberTools();
    if (writeSettingsBlock(tools) != 0) return 1;
    // From here structures collect in a temporary output. The extents are known only after the
    // walk, and plotWriteIntermediateFile writes them directly before merging what was collected.
    if (gdsSetMode(GDS_MODE_COLLECT) != 0 || gdsPushTempOutput() != 0) return 1;
    return 0;
}

void plotPreparePreview()
{
    // Cleared first, so that each early return below leaves plotRestoreAfterPreview with nothing
    // to do.
    gPreview.active = 0;
    gPreview.viewerNamed = false;
    const char *cfg = gPlotCfgPath;
    std::string v;
    if (!cfgRead(cfg, SECTION, "PREVIEW", &v) || v != "Yes") return;
    gPreview.commandExisted = cfgRead(cfg, SECTION, "COMMAND_STRING", &gPreview.savedCommand);
    if (!gPreview.commandExisted) gPreview.savedCommand.clear();
    std::string type, fileOutput;
    char text[APP_PATH_MAX + 64];
    if (!cfgRead(cfg, SECTION, "PLTYPE", &type)) {
        std::snprintf(text, sizeof text, "Cfg read error -- Cannot get %s setting", "PLTYPE");
        errorBox(text);
        return;
    }
    if (!cfgRead(cfg, SECTION, "FileOutput", &fileOutput)) {
        std::snprintf(text, sizeof text, "Cfg read error -- Cannot get %s setting", "FileOutput");
        errorBox(text);
        return;
    }
    char viewer[APP_PATH_MAX];
    if (!snaverkPath(viewer)) {
        std::snprintf(text, sizeof text, "Error: Cannot find %s", viewer);
        errorBox(text);
        return;
    }
    // The plotter type decides the viewer's format option. For other types the preview is dropped
    // without a message, before any file is made or setting changed.
    if (type.find("quorvel") != std::string::npos || type.find("plessin") != std::string::npos)
        gPreview.option = "-rtl";
    else if (type.find("tafrinn") != std::string::npos) gPreview.option = "-tiff";
    else return;
    char file[APP_PATH_MAX] = "";
    if (fileOutput != "Yes") {
        // The viewer's own file: made exclusively in the work directory, readable by the user only.
        if (!pathCreateTempFileIn(gWorkDir, file)) {
            errorBox("Cannot create the preview file.");
            return;
        }
        gPreview.viewerNamed = true;
    } else {
        const char *pattern = "*.pcl;*.rtl;*.tif;*.plt;*.bmp;*.out";
        char filter[160];
        const int n = std::snprintf(filter, sizeof filter, "Files (%s)|%s||", pattern, pattern);
        // The bars become terminators, giving a description, a pattern list and a double zero at
        // the end. Both bounds are needed because snprintf returns the untruncated length.
        for (int i = 0; i < n && i < int(sizeof filter); ++i)
            if (filter[i] == '|') filter[i] = '\0';
        // A cancelled choice means no preview.
        if (!dlgOpenFile(gAppInstance, gMainWnd, PLOT_IDS_SAVE_FILE_AS, file, "plt", filter, 6,
                         appGetTempDir()) ||
            !file[0])
            return;
    }
    gPreview.file = file;
    char dir[APP_PATH_MAX], name[APP_PATH_MAX];
    pathSplit(file, dir, name);
    gPreview.dir = dir;
    gPreview.print = fileOutput == "Yes" ? "" : "-printcmd";
    gPreview.savedFileOutput = fileOutput;
    // From this write on, a failure has to be undone: here only the viewer's file, below also the
    // FileOutput value just overridden.
    if (!cfgWrite(cfg, "FileOutput", "Yes")) {
        errorBox("Cfg write error -- Cannot override FileOutput setting.");
        dropViewerFile();
        return;
    }
    // The doubled percent sign leaves a literal %s in the setting, so a file p.plt gives "-asmcat
    // %s >> p.plt".
    std::snprintf(text, sizeof text, "-asmcat %%s >> %s", file);
    if (!cfgWrite(cfg, "COMMAND_STRING", text)) {
        errorBox("Cfg write error -- Cannot override COMMAND_STRING setting.");
        restoreSettings(true, false);
        dropViewerFile();
        return;
    }
    // Set only after both overrides succeed, so an active preview means there are two settings to
    // put back.
    gPreview.active = 1;
}

void plotRestoreAfterPreview()
{
    if (!gPreview.active) return;
    // The viewer has to run before its file is dropped. Its result is ignored, so the settings are
    // restored after a failed preview too.
    plotRunPreview(gPreview.option.c_str(), gPreview.file.c_str(), gPreview.print.c_str());
    dropViewerFile();
    restoreSettings(true, true);
    gPreview.active = 0;
}

int plotPreviewActive() { return gPreview.active; }

// The pointer refers to the preview record's own string and may become invalid when the next
// plotPreparePreview assigns a new name.
const char *plotPreviewFile() { return gPreview.file.c_str(); }

const char *plotPreviewDir() { return gPreview.dir.c_str(); }

int plotRunPreview(const char *option, const char *file, const char *extraOption)
{
    char text[APP_PATH_MAX + 64];
    char viewer[APP_PATH_MAX];
    LONG code = 0;
    bool ok = false;
    // A quote inside the name could not pass through the argument text.
    if (!std::strchr(file, '"') && snaverkPath(viewer)) {
        // The quotes keep a name with blanks as one argument: "-rtl" and "a b.plt" give -rtl "a
        // b.plt".
        const std::string args = std::string(option) + " \"" + file + "\" " + extraOption;
        // Success needs both a started program and an exit code of 0. Anything else, a missing
        // viewer or a quote in the name included, ends in the warning and -1.
        ok = runProgram(HWND(), viewer, ".", args.c_str(), &code, 1, nullptr) == RUN_STARTED && code == 0;
    }
    if (ok) return 0;
    std::snprintf(text, sizeof text, "Preview of plot file '%s' failed.", file);
    MessageBoxA(gMainWnd, text, nullptr, MB_OK | MB_ICONWARNING);
    return -1;
}
