// Drill output: the writer of Excellon files and X-Y tables, the walk that finds a layer's
// drill hits, the run over the shown layers with their reports and the drill sorter.
//
// Hits are written in 1/10000 inch or 1/1000 mm, after the aperture file's APTUNITS. Each
// layer's coordinates are converted from that layer library's own units by an exact ratio
// of integers, so that a layer read in the other unit, or with more decimals than four, is
// written where it is.
#include "viewer/app/drill.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/process.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/report.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/ldb_read.h"

// Turns flash elements of the shown layers into drill hits and passes them as text lines to one
// output file per layer. drlDrillCommand starts a run and then shows the result dialog;
// drlWriteDrillFiles allocates the tool tables, takes the layers in order, frees the tables and
// shows the collected problems. Within a layer the order is header, structure walk, end line,
// report, close, sorter. The writer functions share gDrlOut, the walk and its scaling share
// gDrlRun, and the per-layer arrays below outlive the run because the dialog reads them.
int gDrlKind = DRL_EXCELLON;
int32_t gDrlToolCount[MAX_LAYERS];
int gDrlZeroSuppress = 1;
// Both tables are indexed by tool number minus 1 and have DRL_TOOLS entries only between
// drlAllocToolTables and drlFreeToolTables. Outside a run they are empty, so the writer checks
// their size before it indexes.
std::vector<int32_t> gDrlToolSize;
std::vector<int32_t> gDrlHitCount;
std::string gDrlFileName[MAX_LAYERS];
std::string gDrlReportPath[MAX_LAYERS];
int gDrlReportWritten[MAX_LAYERS];

namespace {

constexpr int DRL_PROBLEMS_SHOWN = 20;  // lines of the run's warning; the rest are counted

// State of the file being written. drlWriteHeader resets it, so it must come before any tool, hit
// or end line; failed then stays set until the next header, which lets callers ignore the return
// codes of single lines.
struct DrlWriter {
    FileStream *file = nullptr;
    int kind = DRL_EXCELLON;
    int tool = 0;
    std::string line;  // every line goes through here
    int failed = 0;    // a line could not be written
};
DrlWriter gDrlOut;

// The run: the layer being written, its hit scale (num / den from database units to the
// output's), and what went wrong, each said once.
struct DrlRun {
    int layer = -1;
    int64_t num = 1, den = 1;
    std::vector<std::string> problems;
    std::set<std::pair<int, int>> told;  // (layer, D-code) already in the problems
};
DrlRun gDrlRun;

void drlProblem(const std::string &text) { gDrlRun.problems.push_back(text); }

std::string drlLayerText(int layer)
{
    char name[APP_PATH_MAX];
    pathSplit(lyrDisplayName(gLayerTable[layer].path), nullptr, name);
    return "Layer " + std::to_string(layer + 1) + " (" + name + ")";
}

// The first problem with a layer's D-code, once a run.
void drlApertureProblem(int dcode, const std::string &text)
{
    // insert reports whether the pair was new, so a D-code flashed from many lists of a layer
    // gives one message, while the same D-code on another layer gives its own.
    if (!gDrlRun.told.insert({gDrlRun.layer, dcode}).second) return;
    drlProblem(drlLayerText(gDrlRun.layer) + ": " + text);
}

// Database units of a library to the output's unit: 1/10000 inch or 1/1000 mm.
void drlSetScale(const LayoutLibrary *lib, bool inch)
{
    // These two defaults hold when there is no library or its userUnit is not positive: the
    // divisor of the Gerber reader is used and the file is taken to be in the output's own unit.
    int64_t perUnit = gGbrCoordDivisor > 0 ? gGbrCoordDivisor : 1;  // database units per file unit
    bool fileInch = inch;
    if (lib && lib->userUnit > 0) {
        perUnit = std::llround(lib->coordMultiplier / lib->userUnit);
        // meterUnit / userUnit is the length of one user unit in metres, for example 2.54e-6 /
        // 1e-4 = 0.0254 for an inch. The tolerance absorbs floating-point error; any other length
        // is treated as millimetres.
        fileInch = std::fabs(lib->meterUnit / lib->userUnit - 0.0254) < 1e-6;
    }
    // den is built from this and later divides, so it must not reach 0.
    if (perUnit < 1) perUnit = 1;
    gDrlRun.den = perUnit;
    if (fileInch == inch) {
        gDrlRun.num = inch ? 10000 : 1000;
    } else if (inch) {  // mm to 1/10000 inch
        gDrlRun.num = 100000;
        gDrlRun.den = 254 * perUnit;
    } else {  // inch to 1/1000 mm
        gDrlRun.num = 25400;
    }
}

// A coordinate in the output's unit, rounded half away from zero.
int64_t drlScaled(int64_t v)
{
    // The work is done on the absolute value because integer division truncates toward zero. With
    // num 10000 and den 100000, v = -15 gives twice = 300000, then 400000 / 200000 = 2, and the
    // sign makes it -2.
    const int64_t twice = 2 * (v < 0 ? -v : v) * gDrlRun.num;
    const int64_t q = (twice + gDrlRun.den) / (2 * gDrlRun.den);
    return v < 0 ? -q : q;
}

// The aperture record of a flash list's slot; false when it is missing or not in use.
bool drlApertureRecord(int slot, ApertureRecord *out)
{
    if (slot < APT_EXT_FIRST) return aptGetRecord(slot, out) && out->inUse;
    // Extended records sit behind a handle that must stay locked while it is read. The record is
    // copied out, so the caller holds no lock.
    GlobalLockGuard lock(aptFindExtended(slot, nullptr));
    const auto *rec = lock.get<const ApertureRecord>();
    if (!rec) return false;
    *out = *rec;
    return out->inUse != 0;
}

// Writes one tool selection and then a hit for each point of the list, shifted by dx and dy. The
// offsets are added before scaling, so rounding happens once per hit and does not build up along
// an array.
void drlFlashList(int slot, const ElementRecord &record, int64_t dx, int64_t dy)
{
    ApertureRecord r;
    if (!drlApertureRecord(slot, &r)) {
        drlApertureProblem(slot + 10,
                           "D" + std::to_string(slot + 10) + " is not defined; its flashes are not drilled.");
        return;
    }
    // An extended record's tool field is its id: it carries no drill data.
    if (slot >= APT_EXT_FIRST || r.tool < 1 || r.tool > DRL_TOOLS) return;
    // Brings the diameter to four decimals, whatever scale the aperture table uses: drillSize 35
    // at gAptScale 1000 becomes 350, written as .0350. The product is formed in 64 bits, and a
    // scale of 0 or less yields 0 and so ends in the message below.
    const int64_t size = gAptScale > 0 ? int64_t(r.drillSize) * 10000 / gAptScale : 0;
    if (size <= 0) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "tool T%02d of D%d has no drill diameter above 0; it is not drilled.", int(r.tool),
                      slot + 10);
        drlApertureProblem(slot + 10, text);
        return;
    }
    // The size must be stored before the selection is written, because drlWriteToolSelect reads it
    // from this table.
    gDrlToolSize[r.tool - 1] = size > INT32_MAX ? INT32_MAX : int32_t(size);
    drlWriteToolSelect(r.tool);
    const POINT *p = record.points();
    for (int i = 0, n = record.pointCount(); i < n; ++i)
        drlWriteHit(drlScaled(p[i].x + dx), drlScaled(p[i].y + dy));
}

// The hits of a structure at an offset, and of the structures it references in place.
int drlWalk(LayoutLibrary *lib, int number, int64_t dx, int64_t dy, int depth)
{
    LdbStructureRef s = ldbFindStructureRef(lib, number);
    if (!s) return 1;
    LdbCursor c;
    for (bool on = c.first(*s); on; on = c.next()) {
        const int kind = c.kind();
        if (kind != LDB_FLASHES && kind != LDB_AREF && kind != LDB_SREF) continue;
        const ElementRecord *r = c.record();
        if (!r) continue;
        if (kind == LDB_FLASHES) {
            drlFlashList(c.aperture(), *r, dx, dy);
        } else if (depth < LDB_MAX_REFERENCE_DEPTH) {
            if (kind == LDB_SREF) {
                drlWalk(lib, r->structure(), dx, dy, depth + 1);
                continue;
            }
            // Each cell of the array is walked separately with its own offset. With steps of 100
            // and 50, column 2 of row 1 adds 200 to dx and 50 to dy; the 64-bit casts keep large
            // grids from overflowing the products.
            const LdbArrayGrid g = ldbArrayGrid(*r);
            for (int row = 0; row < g.rows; ++row)
                for (int col = 0; col < g.columns; ++col)
                    drlWalk(lib, g.structure, dx + int64_t(col) * g.stepX, dy + int64_t(row) * g.stepY,
                            depth + 1);
        }
    }
    return 0;
}

// A path with a double quote cannot pass through the sorter's command text.
void drlStartSorter(const char *drillPath, int kind)
{
    char sorter[APP_PATH_MAX];
    pathJoinExe(sorter, gProgramDir, "kiltren");
    // The sorter is optional: without its executable the drill file stays as written and no
    // problem is recorded.
    if (GetFileAttributesA(sorter) == INVALID_FILE_ATTRIBUTES) return;
    if (std::strchr(sorter, '"') || std::strchr(drillPath, '"')) {
        drlProblem(std::string("kiltren was not started on ") + drillPath +
                   ": the path holds a double quote.");
        return;
    }
    std::string command = std::string("\"") + sorter + "\" \"" + drillPath + "\"";
    if (kind == DRL_TABLE) command += " -istbl";
    // WinExec does not wait for the sorter to finish, so the drill file must already be closed
    // when this is called.
    WinExec(command.c_str(), SW_SHOWNORMAL);
}

// The drill file's name of a layer: its display name's file name with the extension, and
// "_2", "_3", ... after the stem when an earlier layer of the run took that name.
std::string drlUniqueName(int layer, const char *ext, const char *outDir, std::set<std::string> *used)
{
    char fileName[APP_PATH_MAX], stem[APP_PATH_MAX], oldExt[APP_PATH_MAX], base[APP_PATH_MAX],
        drill[APP_PATH_MAX];
    pathSplit(lyrDisplayName(gLayerTable[layer].path), nullptr, fileName);
    pathSplitExt(fileName, stem, oldExt);
    std::string name = fileName;
    for (int k = 2;; ++k) {
        pathJoin(base, outDir, name.c_str());
        pathReplaceExt(drill, base, ext);
        // Uniqueness is tested on the final drill path, not on the layer's name, because the
        // extension is replaced: top.gbr and top.art would both give top.drl, so the second
        // becomes top_2. The bound on k guarantees that the loop ends.
        if (used->insert(drill).second || k > MAX_LAYERS + 1) break;
        name = std::string(stem) + "_" + std::to_string(k) + oldExt;
    }
    return name;
}

void drlShowProblems()
{
    if (gDrlRun.problems.empty()) return;
    std::string text = "The drill output did not go as asked:";
    const int n = int(gDrlRun.problems.size());
    for (int i = 0; i < n && i < DRL_PROBLEMS_SHOWN; ++i) text += "\n" + gDrlRun.problems[i];
    if (n > DRL_PROBLEMS_SHOWN) text += "\n... and " + std::to_string(n - DRL_PROBLEMS_SHOWN) + " more.";
    MessageBoxA(gMainWnd, text.c_str(), "Drill", MB_OK | MB_ICONWARNING);
}

// One layer: its drill file, report and sorter run; false when the file could not be made.
bool drlWriteLayer(int i, int kind, bool inch, const std::string &name)
{
    char base[APP_PATH_MAX], drill[APP_PATH_MAX], report[APP_PATH_MAX];
    pathJoin(base, appGetOutputDir(), name.c_str());
    pathReplaceExt(drill, base, kind == DRL_TABLE ? ".tbl" : ".drl");
    pathReplaceExt(report, base, ".rpt");
    pathSplit(drill, nullptr, base);
    gDrlFileName[i] = base;
    gDrlReportPath[i] = report;
    // Checked before anything is opened, since opening for writing would already destroy the
    // input. The cleared report path makes the dialog's Report button do nothing for this layer.
    if (lyrIsInputFile(drill) || lyrIsInputFile(report)) {
        drlProblem(drlLayerText(i) + ": " + drill +
                   " or its report would replace an input file; nothing is written.");
        gDrlReportPath[i].clear();
        return true;
    }
    FileStream *fs = fsOpen(drill, "w");
    if (!fs) {
        drlProblem(std::string("Cannot create the drill file ") + drill + ".");
        gDrlReportPath[i].clear();
        // Only this case returns false and so turns the run's result into DRL_CREATE_FAILED. The
        // other failures return true and are told in the warning alone.
        return false;
    }
    // Only the counts restart with each layer; the sizes are stored again as flash lists are met.
    drlClearHitCounts();
    drlWriteHeader(fs, kind, inch);
    {
        // The library stays locked just for the walk. If it cannot be locked, no hits are
        // collected and the file holds only its header and end line.
        GlobalLockGuard lib(gLayerTable[i].library);
        drlCollectLayerHits(lib.get<LayoutLibrary>(), gLayerTable[i].topStructure);
    }
    int tools = 0;
    // Counts the tools that made at least one hit, not the hits: counts of 12, 0 and 3 give 2.
    for (int32_t hits : gDrlHitCount) tools += hits != 0;
    gDrlToolCount[i] = tools;
    drlWriteEnd();
    gDrlReportWritten[i] = rptWriteDrillReport(report, drill, kind) == 0;
    // fsClose stands first so that the stream is closed even when a line has already failed; the
    // other way round, the short circuit would skip it.
    const bool failed = fsClose(fs) != 0 || gDrlOut.failed;
    gDrlOut.file = nullptr;
    if (failed) {
        // Half a drill file must not pass for a whole one.
        DeleteFileA(drill);
        drlProblem(std::string("The drill file ") + drill + " could not be written; it was removed.");
        return true;
    }
    drlStartSorter(drill, kind);
    return true;
}

}  // namespace

// ---- the writer -----------------------------------------------------------------------------

void drlAllocToolTables()
{
    gDrlToolSize.assign(DRL_TOOLS, 0);
    gDrlHitCount.assign(DRL_TOOLS, 0);
    gDrlZeroSuppress = 1;
}

void drlFreeToolTables()
{
    gDrlToolSize.clear();
    gDrlToolSize.shrink_to_fit();
    gDrlHitCount.clear();
    gDrlHitCount.shrink_to_fit();
}

void drlClearHitCounts() { gDrlHitCount.assign(DRL_TOOLS, 0); }

// Sends the pending text out with CR LF line ends. Existing CRs are dropped first, so text that
// already has CR LF is not doubled. The line is cleared even if the write fails, and a missing
// file counts as a failure.
int drlFlushLine()
{
    std::string out;
    for (char c : gDrlOut.line) {
        if (c == '\r') continue;
        if (c == '\n') out += '\r';
        out += c;
    }
    gDrlOut.line.clear();
    if (out.empty()) return 0;
    if (!gDrlOut.file || fsWrite(gDrlOut.file, out.data(), DWORD(out.size())) != out.size()) {
        gDrlOut.failed = 1;
        return 1;
    }
    return 0;
}

int drlWriteHeader(FileStream *file, int kind, int inch)
{
    gDrlOut.file = file;
    gDrlOut.kind = kind;
    gDrlOut.tool = 0;
    gDrlOut.failed = 0;
    gDrlOut.line.clear();
    // A table has no header, but the state above must still be reset for it.
    if (kind == DRL_TABLE) return 0;
    char text[64];
    // TZ declares that trailing zeros are present, which holds for both coordinate forms of
    // drlWriteHit, as they differ only in leading zeros. The percent sign ends the header, and M72
    // or M71 selects inch or metric.
    std::snprintf(text, sizeof text, "M48\n%s,TZ\nFMAT,%d\n%%\nM%d\nG05\n", inch ? "INCH" : "METRIC", 2,
                  inch ? 72 : 71);
    gDrlOut.line = text;
    return drlFlushLine();
}

// Formats a size with four decimals and no leading zeros. 350 is padded to 0000350, becomes
// 000.0350 and then .0350; 10000 gives 1.0000. The point guarantees that the search finds a
// character, so even 0 gives .0000.
std::string drlSizeText(int32_t size)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%07" PRId32, size);
    std::string t = digits;
    t.insert(t.size() - 4, ".");
    return t.substr(t.find_first_not_of('0'));
}

int drlWriteToolSelect(int tool)
{
    gDrlOut.tool = tool;
    if (gDrlOut.kind == DRL_TABLE) return 0;
    const int32_t size = tool >= 1 && size_t(tool) <= gDrlToolSize.size() ? gDrlToolSize[tool - 1] : 0;
    char text[64];
    std::snprintf(text, sizeof text, "T%02dC%s\n", tool, drlSizeText(size).c_str());
    gDrlOut.line = text;
    return drlFlushLine();
}

int drlWriteHit(int64_t x, int64_t y)
{
    char text[192];
    if (gDrlOut.kind == DRL_TABLE) {
        char xs[64], ys[64];
        // The formatter gets a 32-bit LONG, so values beyond that range are held at its ends
        // instead of wrapping round to a wrong place.
        auto clamp = [](int64_t v) {
            return LONG(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        };
        numFormatScaledTo(clamp(x), 10000, xs);
        numFormatScaledTo(clamp(y), 10000, ys);
        std::snprintf(text, sizeof text, "%2d %7s %7s\n", gDrlOut.tool, xs, ys);
    } else if (gDrlZeroSuppress) {
        std::snprintf(text, sizeof text, "X%" PRId64 "Y%" PRId64 "\n", x, y);
    } else {
        // The width of 6 includes a minus sign: 350 becomes 000350 and -350 becomes -00350. The
        // suppressed form above writes 350 and -350.
        std::snprintf(text, sizeof text, "X%06" PRId64 "Y%06" PRId64 "\n", x, y);
    }
    gDrlOut.line = text;
    int rc = drlFlushLine();
    // The hit is counted even if its line failed; the failed flag then has the whole file removed.
    if (gDrlOut.tool >= 1 && size_t(gDrlOut.tool) <= gDrlHitCount.size()) ++gDrlHitCount[gDrlOut.tool - 1];
    return rc;
}

int drlWriteEnd()
{
    if (gDrlOut.kind == DRL_TABLE) return 0;
    gDrlOut.line = "M30\n";
    return drlFlushLine();
}

// ---- the hits and the run -------------------------------------------------------------------

int drlCollectLayerHits(LayoutLibrary *library, int structureNumber)
{
    if (!library) return 1;
    drlSetScale(library, gAptUnits[0] == 'i' || gAptUnits[0] == 'I');
    return drlWalk(library, structureNumber, 0, 0, 0);
}

int drlWriteDrillFiles(int kind)
{
    drlAllocToolTables();
    if (kind == DRL_EXCELLON_NOZERO) {
        // Must follow drlAllocToolTables, which sets the flag back to 1. After this the kind is
        // plain Excellon, so the writer and the dialog have just two formats to tell apart.
        gDrlZeroSuppress = 0;
        kind = DRL_EXCELLON;
    }
    gDrlKind = kind;
    const bool inch = gAptUnits[0] == 'i' || gAptUnits[0] == 'I';
    // All layers are reset, not only the shown ones, so that the dialog cannot show names, counts
    // or reports of an earlier run.
    for (int i = 0; i < MAX_LAYERS; ++i) {
        gDrlToolCount[i] = 0;
        gDrlFileName[i].clear();
        gDrlReportPath[i].clear();
        gDrlReportWritten[i] = 0;
    }
    gDrlRun = DrlRun();
    rptResetWarnings();
    int result = 0;
    std::set<std::string> used;
    const char *ext = kind == DRL_TABLE ? ".tbl" : ".drl";
    for (int i = 0; i < MAX_LAYERS; ++i) {
        if (!gLayerTable[i].library || !gLayerTable[i].shown) continue;
        gDrlRun.layer = i;
        // A layer that fails does not stop the run; the following layers are still written.
        if (!drlWriteLayer(i, kind, inch, drlUniqueName(i, ext, appGetOutputDir(), &used)))
            result = DRL_CREATE_FAILED;
    }
    drlFreeToolTables();
    drlShowProblems();
    return result;
}

// ---- the dialog -----------------------------------------------------------------------------

namespace {

constexpr DWORD DRL_LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;

const DlgTemplate DRL_TEMPLATE = {
    DRL_DIALOG,
    0,
    "Tool Count",
    WS_POPUP | WS_CAPTION | DS_MODALFRAME,
    40,
    30,
    206,
    150,
    {
        {WC_STATIC, -1, "Layer #", 10, 8, 50, 9, DRL_LABEL},
        {WC_STATIC, -1, "Drill File Name", 67, 8, 60, 9, DRL_LABEL},
        {WC_STATIC, -1, "Tool Count", 129, 8, 60, 9, DRL_LABEL},
        {WC_LISTBOX, DRL_ID_LIST, nullptr, 8, 19, 190, 90,
         LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {WC_STATIC, -1, "Drill Format:", 10, 114, 50, 9, DRL_LABEL},
        {WC_STATIC, DRL_ID_FORMAT, nullptr, 67, 114, 80, 9, DRL_LABEL},
        {WC_BUTTON, IDOK, "OK", 38, 129, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {WC_BUTTON, DRL_ID_REPORT, "Report", 118, 129, 50, 14,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    }};

void drlInitDialog(HWND dialog)
{
    const int tabs[2] = {55, 20};
    SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(tabs));
    for (int i = 0; i < MAX_LAYERS; ++i) {
        // The same test as in drlWriteDrillFiles, so each layer of the run has a line, even one
        // whose file failed. The line must begin with the layer number, because
        // drlShowSelectedReport reads it back from the text.
        if (!gLayerTable[i].library || !gLayerTable[i].shown) continue;
        char line[APP_PATH_MAX + 64];
        std::snprintf(line, sizeof line, "%d \t %-13s\t %" PRId32, i + 1, gDrlFileName[i].c_str(),
                      gDrlToolCount[i]);
        SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_SETCURSEL, 0, 0);
    SetDlgItemTextA(dialog, DRL_ID_FORMAT, gDrlKind == DRL_TABLE ? "XY Table" : "Excellon");
}

// Report, or a double click: the report of the selected line's layer.
void drlShowSelectedReport(HWND dialog)
{
    const LRESULT sel = SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when nothing is selected, as in an empty list.
    if (sel < 0) return;
    const LRESULT len = SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_GETTEXTLEN, WPARAM(sel), 0);
    if (len < 0) return;
    // LB_GETTEXTLEN does not count the terminating null, but LB_GETTEXT writes it, hence the extra
    // byte.
    std::string text(size_t(len) + 1, '\0');
    SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_GETTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text.data()));
    const int n = rptParseInt(text.c_str());
    // The number comes from list text, so it is checked before it serves as an index, and the
    // layer may have been unloaded since the run.
    if (n < 1 || n > MAX_LAYERS || !gLayerTable[n - 1].library || gDrlReportPath[n - 1].empty()) return;
    if (!gDrlReportWritten[n - 1]) {
        std::string message = "The report " + gDrlReportPath[n - 1] + " was not written.";
        MessageBoxA(dialog, message.c_str(), "Report", MB_OK | MB_ICONWARNING);
        return;
    }
    rptStartViewer(gDrlReportPath[n - 1].c_str());
}

}  // namespace

const DlgTemplate *drlDrlOutTemplate() { return &DRL_TEMPLATE; }

INT_PTR drlDrlOutDlgBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        drlInitDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:  // Esc leaves the dialog open
            return TRUE;
        case DRL_ID_REPORT:
            drlShowSelectedReport(dialog);
            return TRUE;
        case DRL_ID_LIST:
            if (HIWORD(wParam) == LBN_DBLCLK) drlShowSelectedReport(dialog);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR drlShowDrlOutDlgBox(HWND owner)
{
    HINSTANCE instance = owner ? HINSTANCE(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : gAppInstance;
    const DlgTemplate *t = winFindDialog(instance, DRL_DIALOG);
    // A template registered for the instance takes precedence; the built-in one is the fallback.
    if (!t) t = &DRL_TEMPLATE;
    return DialogBoxIndirectParamA(instance, t, owner, drlDrlOutDlgBoxProc, 0);
}

// Returns false for a command that is not a drill command, so the caller can handle it elsewhere.
// The run's result is not used: problems have already been shown, and the dialog opens in either
// case.
bool drlDrillCommand(HWND wnd, UINT command)
{
    int kind;
    switch (command) {
    case DRL_CMD_EXCELLON:
        kind = DRL_EXCELLON;
        break;
    case DRL_CMD_EXCELLON_NOZERO:
        kind = DRL_EXCELLON_NOZERO;
        break;
    case DRL_CMD_TABLE:
        kind = DRL_TABLE;
        break;
    default:
        return false;
    }
    drlWriteDrillFiles(kind);
    drlShowDrlOutDlgBox(wnd);
    return true;
}
