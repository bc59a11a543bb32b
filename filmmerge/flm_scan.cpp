// Input scan and import: classification by the first bytes, the clear-polarity scan with the
// shared reader in this tool's variant form, the flat-mode signature check, and the jobs made
// for chosen files (written here for RS-274D and MDA, through the scanner for RS-274X).
#include "filmmerge/flm_scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/filestream.h"
#include "common/flat_signature.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "filmmerge/flm_job.h"
#include "filmmerge/flm_paths.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"

// Checks whether a set of Gerber files can be merged, records it in gFilmInputs, and makes jobs
// for new files. flmScanInputFiles and flmLoadJobInputs turn a selection text or a job file into a
// list of paths, and both end in flmScanInputPaths, which tests the files and fills gFilmInputs
// after the last test has passed. flmImportRs274x works from gFilmInputs, so a scan must come
// first; flmWriteNewJob needs just the selection text. Return values differ: the scan and import
// functions give 0 for success, flmWriteNewJob gives 1.
FilmInputs gFilmInputs;
// When nonzero, flmScanInputPaths accepts only files with the flat signature.
int gFlatMode = 0;
std::string gFlmProgramDir;

namespace {

// Any value other than the RS274X and MDA formats reads as RS274D.
const char *formatName(int format)
{
    return format == FLM_FORMAT_RS274X ? "RS274X" : format == FLM_FORMAT_MDA ? "MDA" : "RS274D";
}

void showBox(const std::string &text, UINT icon = MB_OK)
{
    MessageBoxA(HWND(), text.c_str(), "", MB_OK | icon);
}

// The first snprintf measures and the second writes, so a long path is not cut. The format must
// hold exactly one %s. The size plus 1 lets the end mark fall on the string's own terminator.
std::string format1(const char *fmt, const std::string &a)
{
    int n = std::snprintf(nullptr, 0, fmt, a.c_str());
    std::string out(n > 0 ? n : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, a.c_str());
    return out;
}

// Items of a NUL list up to its empty item.
std::vector<std::string> splitSelection(const std::string &selection)
{
    std::vector<std::string> items;
    size_t start = 0;
    // Stops at an empty item, at the end of the text or at 1023 items. A last item without its NUL
    // is still taken, up to the end of the text.
    while (start < selection.size() && selection[start] && items.size() < 1023) {
        size_t end = selection.find('\0', start);
        if (end == std::string::npos) end = selection.size();
        items.push_back(selection.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// One item is a full path by itself. With more, the first is the directory of the rest: "C:\in",
// "a.gbr", "b.gbr" give the two paths C:\in\a.gbr and C:\in\b.gbr.
std::vector<std::string> selectionPaths(const std::string &selection)
{
    std::vector<std::string> items = splitSelection(selection);
    if (items.size() <= 1) return items;
    std::vector<std::string> paths;
    for (size_t k = 1; k < items.size(); k++) paths.push_back(flmJoinPath(items[0], items[k]));
    return paths;
}

}  // namespace

// An empty gFlmProgramDir means that no directory was set, and the system's answer is used.
std::string flmProgramDir() { return gFlmProgramDir.empty() ? sysProgramDirectory() : gFlmProgramDir; }

// The variants are a setting of the shared reader, so flmScanGerberFile sets them again before
// each open, whatever another user of the reader chose.
void flmSetReaderVariants()
{
    GerberVariants v;
    v.leaderFfOnly = true;
    v.arcSenseIgnoresMirror = true;
    v.maskUnitsToCentimetre = true;
    v.noCoordinateOffset = true;
    gbrSetVariants(v);
}

// Judges by the first 8191 bytes and returns a class, or -1 when the file cannot be opened. A mark
// further into the file is not seen.
int flmClassifyGerberFile(const char *path)
{
    FILE *f = std::fopen(path, "rb");
    if (!f) return -1;
    char buffer[8191];
    size_t got = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    std::string text;
    for (size_t k = 0; k < got; k++) {
        unsigned char c = static_cast<unsigned char>(buffer[k]);
        // Blanks, line ends and bytes above 127 are dropped and letters raised, so "G04 %form ="
        // is found as "G04%FORM=" even when broken over lines.
        if (c < 128 && std::isgraph(c)) text += static_cast<char>(std::toupper(c));
    }
    // Tested first, so a file that has both an MDA mark and an FS command counts as MDA.
    if (text.find("G04%FORM=") != std::string::npos || text.find("G04%UNIT=") != std::string::npos)
        return FLM_CLASS_MDA;
    if (text.find("%FS") != std::string::npos || text.find("*FS") != std::string::npos)
        return FLM_CLASS_RS274X;
    // RS-274D has no mark of its own here; it is what remains, and an empty file lands here too.
    return FLM_CLASS_RS274D;
}

// Returns 0 after a scan and 1 after showing an error box. *hasClear is set to 1 on a find but not
// cleared otherwise, so the caller must start it at 0.
int flmScanGerberFile(const char *path, int *hasClear)
{
    flmSetReaderVariants();
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    int rc = gbrOpen(path, 0);
    if (rc != GBR_OPEN_OK) {
        // The reader is closed on every way out, a failed open included.
        gbrClose();
        showBox(format1(rc == GBR_OPEN_NO_MEMORY     ? "Memory error:Cannot scan\r\n\r\n%s."
                        : rc == GBR_OPEN_CANNOT_OPEN ? "File IO error:Cannot open\r\n\r\n%s."
                                                     : "Unknown error:Cannot scan\r\n\r\n%s.",
                        path));
        return 1;
    }
    rc = gbrScanPreamble();
    if (rc != 0) {
        gbrClose();
        showBox(format1(rc == -1 ? "EOF found in GBR header of file.\r\n\r\n%s."
                                 : "Unknown error:Cannot scan\r\n\r\n%s.",
                        path));
        return 1;
    }
    for (;;) {
        int cmd = gbrNextCommand();
        // polarityGiven is reset once seen, so it signals the next polarity command afresh. It is
        // tested before the end of the loop, so a polarity read by the last call still counts.
        if (gGerberReader.polarityGiven) {
            gGerberReader.polarityGiven = 0;
            // Polarity 0 is clear. One find settles the question, so the rest of the file is not
            // read.
            if (gGerberReader.polarity == 0) {
                if (hasClear) *hasClear = 1;
                break;
            }
        }
        if (cmd != GBR_COMMAND) break;
    }
    gbrClose();
    return 0;
}

// Returns 1 or 0 for found or not, and -1 when the file cannot be opened; callers must test for
// the negative value before treating it as true.
int flmHasFlatSignature(const char *path)
{
    FileStream *fs = fsOpen(path, "rb");
    if (!fs) return -1;
    std::string head(FLAT_SIGNATURE_SEARCH_BYTES, '\0');
    DWORD got = fsRead(fs, head.data(), FLAT_SIGNATURE_SEARCH_BYTES);
    fsClose(fs);
    // Cuts the buffer to the bytes read, so a file shorter than the search range is not searched
    // past its end.
    head.resize(got);
    return head.find(FLAT_SIGNATURE_LINE) != std::string::npos ||
           head.find(FLAT_SIGNATURE_LINE_BARE) != std::string::npos;
}

// Returns 0 on success, 1 for a rejected set and 2 for a flat-mode refusal. A box has been shown
// in both failing cases, and gFilmInputs is then unchanged.
int flmScanInputPaths(const std::vector<std::string> &paths)
{
    if (paths.empty() || paths.size() > static_cast<size_t>(FLM_MAX_INPUTS)) {
        showBox("Failed to scan Gerber files.");
        return 1;
    }
    if (gFlatMode) {
        for (const std::string &p : paths) {
            int has = flmHasFlatSignature(p.c_str());
            if (has < 0) {
                // An input that cannot be read cannot be shown to be union output either.
                showBox(format1("Failed to open:\r\n\r\n%s", p));
                return 2;
            }
            if (!has) {
                showBox(format1("The file:\r\n\r\n%s\r\n\r\nwas not created by \"Corvane\".\r\n\r\n"
                                "Pellix can only run files generated by \"Corvane\".\r\n"
                                "Pellix will now exit.",
                                p));
                return 2;
            }
        }
    }
    // Indexed by the class from flmClassifyGerberFile, so its order must follow the FLM_CLASS_
    // values.
    static const int FORMAT_OF_CLASS[3] = {FLM_FORMAT_RS274D, FLM_FORMAT_RS274X, FLM_FORMAT_MDA};
    int first = 0;
    for (size_t k = 0; k < paths.size(); k++) {
        int cls = flmClassifyGerberFile(paths[k].c_str());
        if (cls < 0) {
            showBox(format1("File IO error:Cannot open\r\n\r\n%s.", paths[k]));
            return 1;
        }
        // The first file sets the format and the others must match it: an RS274X file followed by
        // an MDA file ends with a warning that names both.
        int format = FORMAT_OF_CLASS[cls];
        if (k == 0) {
            first = format;
        } else if (format != first) {
            char text[4 * FLM_PATH_MAX + 200];
            std::snprintf(text, sizeof text,
                          "%s is a %s file.\r\n%s is a %s file.\r\nOnly files with the same "
                          "format are allowed.",
                          paths[k].c_str(), formatName(format), paths[0].c_str(), formatName(first));
            showBox(text, MB_ICONWARNING);
            return 1;
        }
    }
    gFilmInputs.paths = paths;
    // Sized for the maximum rather than for the paths given, so places without a file read as 0.
    gFilmInputs.noClear.assign(FLM_MAX_INPUTS, 0);
    for (size_t k = 0; k < paths.size(); k++) {
        // Declared inside the loop because the scan only ever raises it; a value carried over
        // would mark the following files as well.
        int hasClear = 0;
        // A failed scan counts as clear polarity: the writers then never assume no-clear.
        if (flmScanGerberFile(paths[k].c_str(), &hasClear) == 0 && !hasClear) gFilmInputs.noClear[k] = 1;
    }
    gFilmInputs.format = first;
    // The first file's directory stands for the whole set; flmRunModule uses it as the working
    // directory.
    gFilmInputs.inputDir = flmDirOf(paths[0]);
    return 0;
}

int flmScanInputFiles(const std::string &selection) { return flmScanInputPaths(selectionPaths(selection)); }

int flmLoadJobInputs(const char *jobPath)
{
    FileStream *fs = fsOpen(jobPath, "rb");
    if (!fs) return 1;
    std::vector<char> line(32768);
    std::vector<std::string> paths;
    while (fsReadTrimmedLine(line.data(), static_cast<int>(line.size()), fs)) {
        // The six characters include the equals sign, so the "layers=" line of the general section
        // does not match.
        if (std::strncmp(line.data(), "layer=", 6) != 0) continue;
        // In "layer=1,C:\in\a.gbr" the path begins after the first comma, so later commas stay
        // part of it. A path that cannot be resolved or does not exist is skipped without a
        // message.
        const char *comma = std::strchr(line.data(), ',');
        if (!comma) continue;
        // Each layer file is taken by its own full path, wherever it lies.
        std::string path;
        if (sysResolveListedPath(comma + 1, &path) && pathExists(path.c_str())) paths.push_back(path);
    }
    fsClose(fs);
    if (paths.empty()) {
        showBox(format1("There are no files found in\r\n\r\n %s", jobPath));
        return 1;
    }
    int rc = flmScanInputPaths(paths);
    // Code 2 has already told the user why and gets no second box. It is passed on unchanged so
    // that the caller can tell it from 1.
    if (rc != 0 && rc != 2) showBox("Failed to scan Gerber files.");
    return rc;
}

// Joins the arguments into one command line, each quoted by sysQuoteWindowsArgument, and returns 0
// when the program was run or 1 after showing a box.
int flmRunModule(const char *program, const std::vector<std::string> &args)
{
    std::string text;
    for (const std::string &a : args) {
        if (a.find('"') != std::string::npos) {
            // such a path cannot pass through the command-line text intact
            char box[FLM_PATH_MAX + 80];
            std::snprintf(box, sizeof box, "(%ld)Error occurred in executing module %s.",
                          static_cast<long>(ERROR_INVALID_NAME), program);
            showBox(box);
            return 1;
        }
        if (!text.empty()) text += ' ';
        text += sysQuoteWindowsArgument(a);
    }
    LONG exitCode = 0;
    // The module starts in the inputs' directory; without one, a null pointer is passed.
    int rc =
        runProgram(HWND(), program, gFilmInputs.inputDir.empty() ? nullptr : gFilmInputs.inputDir.c_str(),
                   text.c_str(), &exitCode, 1, nullptr);
    if (rc == RUN_STARTED) return 0;
    char box[FLM_PATH_MAX + 80];
    // The error code is put into the text before the box opens, since showing a box can change it.
    std::snprintf(box, sizeof box, "(%ld)Error occurred in executing module %s.",
                  static_cast<long>(GetLastError()), program);
    showBox(box);
    return 1;
}

// Writes the input paths to a list file, has the import program make the job from it, and removes
// the list. gFilmJob.jobPath is set on the way, before the program runs.
int flmImportRs274x()
{
    if (gFilmInputs.paths.empty()) return 1;
    const std::string &first = gFilmInputs.paths[0];
    // The list and the aperture file lie beside the first input and share its name: a.gbr gives
    // a.lst and a.apt.
    std::string listPath = flmReplaceExt(first, ".lst");
    FileStream *list = fsOpen(listPath.c_str(), "w");
    if (!list) {
        showBox("Cannot create list file for importing");
        return 1;
    }
    bool ok = true;
    for (const std::string &p : gFilmInputs.paths)
        ok = ok && fsWriteString(list, (p + ",0\r\n").c_str()) >= 0;
    // fsClose stands first so that the file is closed even after a failed write; a failed close
    // also counts, because buffered text may be lost then. A partial list is deleted.
    if (fsClose(list) != 0 || !ok) {
        DeleteFileA(listPath.c_str());
        showBox("Cannot create list file for importing");
        return 1;
    }
    // A job path already set is kept apart from its extension; otherwise the first input gives the
    // name.
    gFilmJob.jobPath = flmReplaceExt(gFilmJob.jobPath.empty() ? first : gFilmJob.jobPath, ".job");
    std::string aptPath = flmReplaceExt(first, ".apt");
    // The 16 extra bytes take the separator, the program name and what pathJoinExe adds; the
    // resize below cuts the string at the written end.
    std::string program(flmProgramDir().size() + 16, '\0');
    pathJoinExe(program.data(), flmProgramDir().c_str(), "zentrap");
    program.resize(std::strlen(program.c_str()));
    if (flmRunModule(program.c_str(), {"-lst", listPath, "-apt", aptPath, "-job", gFilmJob.jobPath}))
        return 1;
    DeleteFileA(listPath.c_str());
    return 0;
}

// Returns 1 when the job was written in full, and 0 for an empty selection or a file error.
int flmWriteNewJob(const char *jobPath, const char *aptPath, const std::string &selection)
{
    std::vector<std::string> items = splitSelection(selection);
    if (items.empty()) return 0;
    const bool single = items.size() == 1;
    // With several items the first is the directory and not a layer, so three items make two
    // layers.
    const size_t n = single ? 1 : items.size() - 1;
    FileStream *fs = fsOpen(jobPath, "w");
    if (!fs) return 0;
    // Two files give "layers=layer1,layer2" and then one section per layer with a line such as
    // "layer=1," and the full path, the form that flmLoadJobInputs reads back.
    std::string text = "[General]\r\nlayers=";
    for (size_t k = 1; k <= n; k++) text += (k > 1 ? ",layer" : "layer") + std::to_string(k);
    text += std::string("\r\naptfile=") + aptPath + "\r\n\r\n";
    if (single) {
        text += "[layer1]\r\nlayer=1," + items[0] + "\r\n";
    } else {
        for (size_t k = 1; k <= n; k++)
            text += "[layer" + std::to_string(k) + "]\r\nlayer=" + std::to_string(k) + "," +
                    flmJoinPath(items[0], items[k]) + "\r\n";
    }
    bool ok = fsWrite(fs, text.data(), static_cast<DWORD>(text.size())) == text.size();
    // The close comes before the test of ok, so the file is closed even when the write fell short.
    ok = fsClose(fs) == 0 && ok;
    return ok ? 1 : 0;
}
