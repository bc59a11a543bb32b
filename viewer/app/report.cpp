// Report templates and their two writers, and the report viewer (see report.h).
#include "viewer/app/report.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/time.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/drill.h"
#include "viewer/app/report_format.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

// Fills two report templates, one for layers and one for drill data, and starts an external viewer
// on the layer report. rptRun drives both writers: rptNextField copies plain template lines
// straight to the report and stops at each "#number:" line, whose remainder is a format.
// rptExpandCommonField gets that format first, then the writer's own lambda. Both open files, the
// continuation format and the warning flag sit in the single gRpt, so only one report can be in
// progress at a time. All output ends in rptWriteLineToFile, and a failed write ends the run.
void (*gRptLocalTime)(SYSTEMTIME *time) = GetLocalTime;

namespace {

// The state of the run in progress. rptOpenTemplate fills the two streams and rptCloseTemplate
// releases them; there is no destructor, so every path after an open has to reach that close. tmpl
// may be null during a run, which reads as an empty template.
struct RptState {
    FileStream *tmpl = nullptr;
    FileStream *report = nullptr;
    std::string continuation;  // format of field 8's continuation lines
    // Outlives a run: the writers do not clear it, so a caller that wants warnings again calls
    // rptResetWarnings first.
    bool warned = false;
};
RptState gRpt;

using Values = std::vector<RptValue>;

void rptWarnFormat(int field, const char *format)
{
    // One box for all bad formats until the next reset; otherwise a template with several bad
    // fields would stop the user at each one.
    if (gRpt.warned) return;
    gRpt.warned = true;
    char text[512];
    // A long format is cut to the buffer here, while the report still gets the whole text.
    std::snprintf(text, sizeof text,
                  "The format of field %d of a report template does not fit the field's data; "
                  "it was written as text:\n%s",
                  field, format);
    MessageBoxA(gMainWnd, text, "Report", MB_OK | MB_ICONWARNING);
}

// The field's text: the format with the values, or the format itself (with the warning)
// when it does not fit them.
std::string rptExpand(int field, const char *format, const Values &values)
{
    std::string out;
    if (rptFormatValues(format, values, &out)) return out;
    rptWarnFormat(field, format);
    return format;
}

// A multi-line field: false (the format written as text, with the warning) when the
// format does not fit values of these kinds; *rc takes the write result.
bool rptFits(int field, const char *format, const Values &sample, int *rc)
{
    // Only the kinds of the sample values count, so callers pass empty strings and zeros. Checking
    // once before the loop keeps a bad format from being written again for every row.
    if (rptFormatFits(format, rptValueKinds(sample))) return true;
    rptWarnFormat(field, format);
    *rc = rptWriteLine(format);
    return false;
}

const char *rptPolarityText(int polarity)
{
    if (polarity == POLARITY_SCRATCH) return "SCRATCH";
    if (polarity == POLARITY_NEGATIVE) return "NEGATIVE";
    // Any value other than the two above, including an unknown one, reads as PAINT.
    return "PAINT";
}

// Field 6 of the layer report: one line per layer with a path.
int rptLayerLines(const char *format)
{
    int rc = 0;
    if (!rptFits(6, format, {RptValue::str(""), RptValue::str(""), RptValue::str("")}, &rc)) return rc;
    for (const LayerEntry &l : gLayerTable) {
        if (!l.path[0]) continue;
        char name[APP_PATH_MAX];
        pathSplit(l.path, nullptr, name);
        // Only the file name is shown, and a long one keeps its end. With a limit of 20, a
        // 30-character name becomes "..." plus its last 17 characters, 20 in all.
        std::string shown = name;
        if (shown.size() > size_t(RPT_NAME_MAX))
            shown = "..." + shown.substr(shown.size() - (RPT_NAME_MAX - 3));
        std::string line = rptExpand(6, format,
                                     {RptValue::str(shown.c_str()), RptValue::str(l.shown ? "ON" : "OFF"),
                                      RptValue::str(rptPolarityText(l.polarity))});
        if ((rc = rptWriteLine(line.c_str())) != 0) return rc;
    }
    return 0;
}

// Types not listed leave the X column blank in the aperture lines.
bool rptHasXSize(int type)
{
    switch (type) {
    case APT_ROUND:
    case APT_SQUARE:
    case APT_RECT:
    case APT_DONUT:
    case APT_TARGET:
    case APT_THERMAL:
    case APT_THMSQ:
    case APT_OCTAGON:
    case APT_OBLONG:
        return true;
    default:
        return false;
    }
}

bool rptHasYSize(int type)
{
    return type == APT_RECT || type == APT_DONUT || type == APT_THMSQ || type == APT_OBLONG;
}

// Field 7 of the layer report: one line per aperture slot a loaded layer uses.
int rptApertureLines(const char *format)
{
    int rc = 0;
    const RptValue s = RptValue::str("");
    // The kinds here must stay in step with the values passed to rptExpand in the loop below: one
    // number, then five strings.
    if (!rptFits(7, format, {RptValue::num(0), s, s, s, s, s}, &rc)) return rc;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        if (!gAptUsed[slot]) continue;
        ApertureRecord r;
        // A layer can use a slot that has no definition. Its line is still written, as "Undefined"
        // with the other columns blank, and r is not read.
        const bool defined = aptGetRecord(slot, &r) && r.inUse;
        std::string type = "Undefined", x, y, tool, drill;
        if (defined) {
            // The pointer type gets its own text, and the range check keeps an unexpected type
            // number from indexing outside gAptTypeNames.
            if (r.type == APT_DCPOINTER) type = "Multiple Definitions";
            else type = r.type >= 0 && r.type < APT_TYPE_NAME_COUNT ? gAptTypeNames[r.type] : "";
            if (rptHasXSize(r.type)) x = numFormatScaled(r.sizeX, gAptScale);
            if (rptHasYSize(r.type)) y = numFormatScaled(r.sizeY, gAptScale);
            // Tool 0 or less means no tool, so both the tool and drill columns stay blank. Tool 5
            // shows as "T05".
            if (r.tool > 0) {
                char t[16];
                std::snprintf(t, sizeof t, "T%02d", int(r.tool));
                tool = t;
                drill = numFormatScaled(r.drillSize, gAptScale);
            }
        }
        std::string line =
            rptExpand(7, format,
                      {RptValue::num(slot + 10), RptValue::str(type.c_str()), RptValue::str(x.c_str()),
                       RptValue::str(y.c_str()), RptValue::str(tool.c_str()), RptValue::str(drill.c_str())});
        if ((rc = rptWriteLine(line.c_str())) != 0) return rc;
    }
    return 0;
}

// Field 8 of the drill report: per tool with hits its line, then the continuation lines.
int rptToolLines(const char *format)
{
    int rc = 0;
    const RptValue s = RptValue::str("");
    if (!rptFits(8, format, {RptValue::num(0), s, RptValue::num(0), s}, &rc)) return rc;
    // Tools count from 1 and the arrays from 0. The second test stops at the end of gDrlHitCount
    // when it holds fewer than DRL_TOOLS entries.
    for (int t = 1; t <= DRL_TOOLS && size_t(t) <= gDrlHitCount.size(); ++t) {
        if (gDrlHitCount[t - 1] == 0) continue;
        int total = 0;
        std::string list;
        // Passing &total makes the call count every D-code of the tool, not only those on this
        // first line; the loop below needs that total.
        rptFormatDcodeList(t, &total, RPT_DCODES_PER_LINE, 0, &list);
        // The size table may be shorter than the hit table; a tool beyond its end gets size 0.
        const int32_t size = size_t(t) <= gDrlToolSize.size() ? gDrlToolSize[t - 1] : 0;
        std::string line = rptExpand(8, format,
                                     {RptValue::num(t), RptValue::str(drlSizeText(size).c_str()),
                                      RptValue::num(gDrlHitCount[t - 1]), RptValue::str(list.c_str())});
        if ((rc = rptWriteLine(line.c_str())) != 0) return rc;
        // With 8 codes per line and 20 in total, the first line holds 8, then skip 8 gives 8 more
        // and skip 16 the last 4. A total of 8 or less gives no continuation line.
        for (int skip = RPT_DCODES_PER_LINE; skip < total; skip += RPT_DCODES_PER_LINE) {
            rptFormatDcodeList(t, nullptr, RPT_DCODES_PER_LINE, skip, &list);
            line = rptExpand(9, gRpt.continuation.c_str(), {RptValue::str(list.c_str())});
            if ((rc = rptWriteLine(line.c_str())) != 0) return rc;
        }
    }
    return 0;
}

// Field 9 gives its format to the continuation lines; one that does not fit is written as
// text once, and the lines take the empty format.
int rptTakeContinuation(const char *format)
{
    if (rptFormatFits(format, {true})) {
        gRpt.continuation = format;
        return 0;
    }
    gRpt.continuation.clear();
    rptWarnFormat(9, format);
    return rptWriteLine(format);
}

// The run of a writer over its template: fields by the expander, the report deleted after
// a write failure.
template <class Expand>
int rptRun(const char *templateName, const char *reportPath, Expand expand)
{
    char templatePath[APP_PATH_MAX];
    pathJoin(templatePath, gProgramDir, templateName);
    if (rptOpenTemplate(templatePath, reportPath) != 0) return 1;
    // Keeps a drill report from inheriting the continuation format of an earlier run.
    gRpt.continuation.clear();
    char format[RPT_LINE_MAX + 1];
    int n, rc = 0;
    // Relies on the end and failure codes being negative, since every field number, 0 included, is
    // a valid result.
    while ((n = rptNextField(format, sizeof format)) >= 0) {
        std::string text;
        // A return of 0 means the field was a common one and text holds its line. Field 0 is
        // written as plain text, and the rest go to the writer, where an unknown number writes
        // nothing.
        if (rptExpandCommonField(n, format, &text) == 0) rc = rptWriteLine(text.c_str());
        else if (n == 0) rc = rptWriteLine(format);
        else rc = expand(n, format);
        if (rc != 0) break;
    }
    // Closing comes before the delete because Windows normally refuses to delete a file that is
    // still open. n and rc are kept, so the outcome can still be judged afterwards.
    rptCloseTemplate();
    if (n == RPT_WRITE_FAILED || rc != 0) {
        DeleteFileA(reportPath);
        return 1;
    }
    return 0;
}

}  // namespace

// ---- lower level ----------------------------------------------------------------------------

int rptReadByte() { return gRpt.tmpl ? fsGetc(gRpt.tmpl) : -1; }

// Reads through the newline, which is kept if there is room. Characters beyond the buffer are read
// and dropped, so the next call starts on a new line. Returns the stored length, or -1 only when
// the input ends with nothing stored; a last line without a newline is still returned.
int rptReadLine(char *buffer, int size)
{
    int n = 0, c;
    while ((c = rptReadByte()) >= 0) {
        if (n < size - 1) buffer[n++] = char(c);
        if (c == '\n') break;
    }
    if (size > 0) buffer[n < size ? n : size - 1] = '\0';
    return (c < 0 && n == 0) ? -1 : n;
}

// Stops at the first non-digit, so "12:" gives 12 and text without a leading digit gives 0. The
// early return caps large numbers before value can overflow.
int rptParseInt(const char *text)
{
    long value = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value >= RPT_FIELD_MAX) return RPT_FIELD_MAX;
    }
    return int(value);
}

int rptWriteLineToFile(const char *text)
{
    if (!gRpt.report) return RPT_WRITE_FAILED;
    // Trailing line ends are stripped before one CR LF is added, so template lines that still
    // carry their newline and expanded text without one come out alike.
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    std::string line(text, n);
    line += "\r\n";
    return fsWrite(gRpt.report, line.data(), DWORD(line.size())) == line.size() ? 0 : RPT_WRITE_FAILED;
}

// ---- the template ---------------------------------------------------------------------------

int rptOpenTemplate(const char *templatePath, const char *reportPath)
{
    // Drops whatever an earlier run left open. Returns 1 when the template cannot be used and 2
    // when the report cannot be opened; in both cases no stream stays open.
    rptCloseTemplate();
    if (!templatePath || !*templatePath) return 1;
    // A missing template makes an empty report; nothing is created beside the program.
    if (GetFileAttributesA(templatePath) != INVALID_FILE_ATTRIBUTES) {
        gRpt.tmpl = fsOpen(templatePath, "rb");
        if (!gRpt.tmpl) return 1;
    }
    if (reportPath && *reportPath) gRpt.report = fsOpen(reportPath, "w");
    if (!gRpt.report) {
        rptCloseTemplate();
        return 2;
    }
    return 0;
}

int rptNextField(char *buffer, int size)
{
    char line[RPT_LINE_MAX + 1];
    for (;;) {
        if (rptReadLine(line, sizeof line) < 0) return RPT_END;
        const char *colon = std::strchr(line, ':');
        // A field line needs '#', a digit and a colon somewhere after it: "#12:Size %s" returns 12
        // with "Size %s" in the buffer. Text between the digits and the colon is ignored, and any
        // other line is copied to the report.
        if (line[0] == '#' && std::isdigit(static_cast<unsigned char>(line[1])) && colon) {
            appCopy(buffer, size_t(size), colon + 1);
            size_t n = std::strlen(buffer);
            while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n')) buffer[--n] = '\0';
            return rptParseInt(line + 1);
        }
        if (rptWriteLine(line) != 0) return RPT_WRITE_FAILED;
    }
}

int rptWriteLine(const char *text) { return rptWriteLineToFile(text); }

void rptCloseTemplate()
{
    // Clearing each pointer after its close makes repeated calls harmless, and rptOpenTemplate
    // depends on that.
    if (gRpt.tmpl) fsClose(gRpt.tmpl);
    gRpt.tmpl = nullptr;
    if (gRpt.report) fsClose(gRpt.report);
    gRpt.report = nullptr;
}

// ---- fields ---------------------------------------------------------------------------------

int rptExpandCommonField(int field, const char *format, std::string *out)
{
    switch (field) {
    case 1: {
        SYSTEMTIME t = {};
        gRptLocalTime(&t);
        // 12-hour clock: 12 stays 12 where the remainder would give 0, 15 becomes 3, and the hour
        // after midnight shows as 0.
        int hour = t.wHour == 12 ? 12 : t.wHour % 12;
        *out = rptExpand(1, format,
                         {RptValue::num(t.wMonth), RptValue::num(t.wDay), RptValue::num(t.wYear),
                          RptValue::num(hour), RptValue::num(t.wMinute), RptValue::num(t.wSecond),
                          RptValue::str(t.wHour >= 12 ? "pm" : "am")});
        return 0;
    }
    case 2:
        *out = rptExpand(2, format, {RptValue::str(gJobPath)});
        return 0;
    case 3:
        *out = rptExpand(3, format, {RptValue::str(gAptPath)});
        return 0;
    case 5:
        *out = rptExpand(5, format, {RptValue::str(gAptUnits)});
        return 0;
    default:
        // Tells rptRun that the field belongs to the particular report; out is left untouched.
        return 1;
    }
}

// Lists the D-codes assigned to a tool, in slot order, leaving out the first skip matches and
// adding at most perLine. If slots 0, 3, 5 and 7 match, perLine 2 and skip 2 give "D15,D17".
void rptFormatDcodeList(int tool, int *countOut, int perLine, int skip, std::string *out)
{
    out->clear();
    int seen = 0;
    for (int slot = 0; slot < APT_SLOTS; ++slot) {
        ApertureRecord r;
        if (!aptGetRecord(slot, &r) || !r.inUse || r.tool != tool) continue;
        if (seen >= skip && seen < skip + perLine) {
            char d[16];
            std::snprintf(d, sizeof d, "D%d,", slot + 10);
            *out += d;
        }
        ++seen;
        // A caller that wants the count needs the full scan; without countOut the work ends once
        // the line is full.
        if (!countOut && seen >= skip + perLine) break;
    }
    // Removes the comma after the last entry; the test matters because pop_back on an empty string
    // is undefined.
    if (!out->empty()) out->pop_back();
    if (countOut) *countOut = seen;
}

void rptResetWarnings() { gRpt.warned = false; }

// ---- the writers ----------------------------------------------------------------------------

int rptWriteLayerReport(const char *reportPath)
{
    return rptRun(RPT_LAYER_TEMPLATE, reportPath, [](int n, const char *format) {
        switch (n) {
        case 4: {
            auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : 0; };
            // Takes the digits on either side of a one-character separator: "2.4" gives 2 and 4.
            // The third character is read only when the first two exist, so a shorter string gives
            // 0 for the second number instead of a read past its end.
            const int a = digit(gAptFormat[0]), b = gAptFormat[0] && gAptFormat[1] ? digit(gAptFormat[2]) : 0;
            return rptWriteLine(rptExpand(4, format, {RptValue::num(a), RptValue::num(b)}).c_str());
        }
        case 6:
            return rptLayerLines(format);
        case 7:
            return rptApertureLines(format);
        default:
            return 0;
        }
    });
}

int rptWriteDrillReport(const char *reportPath, const char *drillPath, int kind)
{
    return rptRun(RPT_DRILL_TEMPLATE, reportPath, [&](int n, const char *format) {
        switch (n) {
        case 4: {
            // Only the first letter of the units decides; anything but i or I, an empty string
            // included, selects "3.3".
            const bool inch = gAptUnits[0] == 'i' || gAptUnits[0] == 'I';
            const char *zeros = gDrlZeroSuppress ? "Leading Zeros Suppressed" : "No Zero Suppressed";
            return rptWriteLine(
                rptExpand(4, format, {RptValue::str(inch ? "2.4" : "3.3"), RptValue::str(zeros)}).c_str());
        }
        case 6:
            return rptWriteLine(rptExpand(6, format, {RptValue::str(drillPath)}).c_str());
        case 7: {
            const char *text = kind == DRL_TABLE ? "Table" : "Excellon Format Two";
            return rptWriteLine(rptExpand(7, format, {RptValue::str(text)}).c_str());
        }
        case 8:
            return rptToolLines(format);
        case 9:
            return rptTakeContinuation(format);
        default:
            return 0;
        }
    });
}

// ---- the report viewer and Tools > Report -----------------------------------------------------

UINT rptStartViewer(const char *reportPath)
{
    // The command is split before the path goes in, so a path with spaces stays within one
    // argument.
    std::vector<std::string> argv = sysSplitWindowsCommandLine(gReportExec);
    const std::string path = reportPath ? reportPath : "";
    for (std::string &item : argv) {
        // The search resumes after the inserted path, so a "$R" inside the path itself is not
        // replaced again, which would never end.
        for (size_t at = item.find("$R"); at != std::string::npos; at = item.find("$R", at + path.size()))
            item.replace(at, 2, path);
    }
    return sysWinExecArgv(argv);
}

void rptReportCommand(HWND wnd)
{
    char path[APP_PATH_MAX];
    pathJoin(path, appGetOutputDir(), RPT_LAYER_REPORT);
    // Each use of the command may warn once again.
    rptResetWarnings();
    if (rptWriteLayerReport(path) != 0) {
        // The path can fill APP_PATH_MAX, and the extra 64 bytes leave room for the words around
        // it.
        char text[APP_PATH_MAX + 64];
        std::snprintf(text, sizeof text, "The report %s could not be written.", path);
        MessageBoxA(wnd, text, "Report", MB_OK | MB_ICONWARNING);
        return;
    }
    rptStartViewer(path);
}
