// Job file reader and writer on the profile functions, and the colour and offset lists of
// the command line. Values read from a job are cut to the fields that hold them.
#include "viewer/data/job_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <strings.h>

#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/ini_doc.h"
#include "platform/sys/profile.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"

// Moves a job between its INI file and gLayerTable: jobRead turns the sections named in the
// "layers" list into table entries and lays the command line's colours and offsets over them, and
// jobWrite puts the entries back through one in-memory document. Both work on gJobPath, and
// jobRead completes bare file names with gJobDir, so these globals must be set first. The option
// parsers just fill lists, which reach the layers when jobRead applies them. jobFindCycle follows
// nested jobs by path without filling the table, so a caller can refuse a job before reading it.
// jobMergeFilmJob stands apart and joins two job files into one.
char gJobPath[JOB_PATH_BYTES];
char gJobDir[JOB_PATH_BYTES];
char gPrevJobPath[JOB_PATH_BYTES];
int32_t gJobLoaded;
JobFileColors gJobFileColors;
JobOffset gJobFileOffsets[1024];
JobOffset gJobLayerOffsets[1024];
// Stays 0 until jobApplyFileOffsets has run once; until then jobGetLayerOffset reports no offset
// for any index.
int32_t gJobOffsetsMapped;
int32_t gJobRefused;

namespace {

const char *const JOB_GENERAL = "General";
// Set by the first valid offset option. That option clears the list, and later ones add to it, so
// several options with different offsets can be combined.
bool gJobOffsetOptionSeen = false;

// Cuts src to size - 1 characters and terminates it. The copy is a memcpy, so the two buffers must
// not overlap; with size 0 nothing is written.
void jobCopyCut(char *dst, size_t size, const char *src)
{
    if (!size) return;
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

// Value of the first run of digits, -1 when there is none; large numbers saturate.
long jobFirstNumber(const char *s)
{
    while (*s && !isdigit((unsigned char)*s)) ++s;
    // -1 tells "no digits" apart from a real 0, and jobRead skips such a section name. "layer12"
    // gives 12, "7b3" gives 7.
    if (!*s) return -1;
    long n = 0;
    for (; isdigit((unsigned char)*s); ++s) {
        n = n * 10 + (*s - '0');
        // Capping inside the loop keeps the next step in range: 100000000 * 10 + 9 is 1000000009,
        // which still fits a 32-bit long.
        if (n > 100000000L) n = 100000000L;
    }
    return n;
}

long jobDecimal(const char *s)
{
    long v = strtol(s, nullptr, 10);
    return v;
}

// Decides whether a layer path stands by itself or is a bare name that has to be looked for beside
// its job.
bool jobHasDirectory(const std::string &path)
{
    // A path longer than a path buffer is reported missing anyway; its head decides.
    char head[MAX_PATH], dir[MAX_PATH];
    jobCopyCut(head, sizeof head, path.c_str());
    pathSplit(head, dir, nullptr);
    return dir[0] != 0;
}

// Joins a name to a directory without a doubled separator (no length limit here; the
// callers check what they keep).
std::string jobJoin(const char *dir, const std::string &name)
{
    std::string d(dir ? dir : "");
    if (d.empty()) return name;
    // "/jobs" and "/jobs/" both give "/jobs/top.gbr" for the name "top.gbr". The test needs the
    // non-empty string assured by the line above.
    if (d.back() != '/') d += '/';
    return d + name;
}

bool jobFileExists(const char *path)
{
    // The empty path is ruled out before the system is asked. A directory passes as well, since
    // having attributes is all that is tested.
    return path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Defines which layers count as files when colours and offsets are handed out. Both apply
// functions use it, so the n-th file means the same layer to either option.
bool jobLayerHasFile(int i)
{
    const char *p = gLayerTable[i].path;
    return p[0] && !lyrIsMemberEntry(p) && !lyrIsGeneratedEntry(p) && jobFileExists(p);
}

std::string jobGetStringOf(const char *job, const char *section, const char *key, const char *def,
                           size_t size)
{
    std::string buf(size, '\0');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), (DWORD)size, job);
    // The profile call returns the length without the terminator, so the string shrinks from its
    // buffer size to the text. The other branch keeps the length inside the buffer if the result
    // is not below size.
    buf.resize(n < size ? n : size - 1);
    return buf;
}

std::string jobGetString(const char *section, const char *key, const char *def, size_t size)
{
    return jobGetStringOf(gJobPath, section, key, def, size);
}

std::string jobFullPath(const std::string &path)
{
    char full[JOB_PATH_BYTES * 4];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // A result of sizeof full or more is the size that would have been needed, not a length, so
    // the path is then returned unchanged.
    return n > 0 && n < sizeof full ? std::string(full) : path;
}

// The layer files of a job as the reader finds them (generated and member entries left out).
std::vector<std::string> jobLayerFiles(const std::string &job)
{
    std::vector<std::string> files;
    char dir[JOB_PATH_BYTES];
    // Bare names are completed with the directory of the job being examined, not with gJobDir,
    // because a nested job may lie elsewhere.
    pathSplit(job.c_str(), dir, nullptr);
    std::string list = jobGetStringOf(job.c_str(), JOB_GENERAL, "layers", "", JOB_LIST_BYTES);
    size_t start = 0;
    while (start < list.size() && files.size() < (size_t)MAX_LAYERS) {
        size_t comma = list.find(',', start);
        std::string section =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() : comma + 1;
        if (section.empty()) continue;
        std::string layer = jobGetStringOf(job.c_str(), section.c_str(), "layer", "", JOB_LAYER_KEY_BYTES);
        // The value is "tag,path", split at the first comma, so a path may contain commas itself.
        // Without a comma the whole value is the path.
        size_t c = layer.find(',');
        std::string path = c == std::string::npos ? layer : layer.substr(c + 1);
        if (path.empty() || lyrIsMemberEntry(path.c_str()) || lyrIsGeneratedEntry(path.c_str())) continue;
        if (!jobHasDirectory(path)) path = jobJoin(dir, path);
        std::string resolved;
        if (!sysResolveListedPath(path.c_str(), &resolved)) continue;
        // Full paths are needed because jobCycleFrom recognises a job by comparing strings. An
        // empty resolved name means that the path is usable as it stands.
        files.push_back(jobFullPath(resolved.empty() ? path : resolved));
    }
    return files;
}

bool jobIsJobFile(const std::string &path)
{
    char ext[JOB_PATH_BYTES];
    // The path is cut before splitting so that the extension cannot outgrow ext; the existence
    // tests below use the uncut path.
    pathSplitExt(path.substr(0, JOB_PATH_BYTES - 1).c_str(), nullptr, ext);
    return strcasecmp(ext, ".job") == 0 && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
           !(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

// Depth first through the jobs named as layers; every job is entered once.
std::string jobCycleFrom(const std::string &job, std::vector<std::string> *path,
                         std::vector<std::string> *seen)
{
    // path holds the jobs open from the root down to here, seen holds every job entered so far.
    // The job goes into both before its layers are looked at, so a job that names itself is found
    // at once.
    path->push_back(job);
    seen->push_back(job);
    for (const std::string &file : jobLayerFiles(job)) {
        // If a.job names b.job and b.job names a.job, the walk stands in b.job with a.job still
        // open and returns "b.job names a.job", with full paths.
        for (const std::string &open : *path)
            if (open == file) return path->back() + " names " + file;
        bool entered = false;
        for (const std::string &s : *seen) entered |= s == file;
        // Two jobs may share a third without forming a cycle. It was already searched on the first
        // visit, so it is skipped here, which also bounds the recursion by the number of distinct
        // jobs.
        if (entered || !jobIsJobFile(file)) continue;
        std::string found = jobCycleFrom(file, path, seen);
        if (!found.empty()) return found;
    }
    // Once its layers are done the job is no longer open, so a sibling that names it later is not
    // taken for a cycle.
    path->pop_back();
    return std::string();
}

// Returns the comma-separated field at a zero-based index: index 1 of "ON,Paint,255,0,0" is
// "Paint". Index 5 does not exist there and clears present, while an empty field between two
// commas counts as present.
std::string jobField(const std::string &s, size_t index, bool *present)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        size_t c = s.find(',', start);
        if (c == std::string::npos) {
            *present = false;
            return std::string();
        }
        start = c + 1;
    }
    size_t end = s.find(',', start);
    *present = true;
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string jobFindCycle(const char *jobPath)
{
    std::vector<std::string> path, seen;
    // The starting path has to be made full too, or it would not match the same job when a layer
    // names it.
    return jobCycleFrom(jobFullPath(jobPath), &path, &seen);
}

void jobMakeLayerTag(const char *path, char *out, size_t outSize)
{
    char name[MAX_PATH];
    pathSplit(path, nullptr, name);
    // "top.v2.gbr" becomes "TOP.V2_GBR": earlier dots stay.
    char *dot = strrchr(name, '.');
    if (dot) *dot = '_';
    for (char *p = name; *p; ++p) {
        if (*p == ',') *p = '_';
        *p = (char)toupper((unsigned char)*p);
    }
    jobCopyCut(out, outSize, name);
}

int jobRead()
{
    // The list of missing files belongs to one read, so it is emptied before this job adds its
    // own.
    lyrClearMissingFiles();
    jobCopyCut(gAptPath, sizeof gAptPath, jobGetString(JOB_GENERAL, "aptfile", "", sizeof gAptPath).c_str());
    std::string list = jobGetString(JOB_GENERAL, "layers", "", JOB_LIST_BYTES);
    int count = 0;
    size_t start = 0;
    // start runs one past the end to finish the loop. An empty list or a trailing comma therefore
    // yields one empty section name, which the number test drops.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string section =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        // The number in the section name picks the table entry, not the position in the list:
        // "layer7" fills gLayerTable[6] even when it is listed first.
        long n = jobFirstNumber(section.c_str());
        if (n < 0 || section.empty()) continue;

        std::string layer = jobGetString(section.c_str(), "layer", "", JOB_LAYER_KEY_BYTES);
        std::string options = jobGetString(section.c_str(), "veltolopt", "", JOB_OPTIONS_BYTES);
        size_t c = layer.find(',');
        std::string tag = c == std::string::npos ? std::string() : layer.substr(0, c);
        std::string path = c == std::string::npos ? layer : layer.substr(c + 1);

        // Generated entries do not come from a file and are not restored from the job.
        if (path.size() >= 2 && path[0] == '~' && path[1] == '<') continue;
        // Member entries skip the search on disk below, since their text is not a plain file path.
        bool member = path.size() >= 2 && path[0] == '@' && path[1] == '<';
        if (!member) {
            if (!jobHasDirectory(path)) path = jobJoin(gJobDir, path);
            std::string resolved;
            bool found = sysResolveListedPath(path.c_str(), &resolved);
            if (!resolved.empty()) path = resolved;
            // A path that does not fit the entry cannot name a file the loader could open.
            if (!found || path.size() >= (size_t)MAX_PATH) {
                // The file is recorded under its section number and the entry is left alone, so a
                // missing layer is not counted in the result.
                lyrAddMissingFile((int)n, path.c_str());
                continue;
            }
        }
        // Guards the index n - 1 used below.
        if (n < 1 || n > MAX_LAYERS) continue;

        bool have;
        std::string shown = jobField(options, 0, &have);
        std::string polarity = jobField(options, 1, &have);
        std::string red = "255", green = "255", blue = "255";
        // The default pattern cycles through 2 to 7 by layer number: layer 1 gets 2, layer 6 gets
        // 7, layer 7 gets 2 again. A sixth option field replaces it.
        long pattern = (n - 1) % 6 + 2;
        std::string f = jobField(options, 2, &have);
        // A default gives way to any field that is present, even an empty one, which then converts
        // to 0.
        if (have) red = f;
        f = jobField(options, 3, &have);
        if (have) green = f;
        f = jobField(options, 4, &have);
        if (have) blue = f;
        f = jobField(options, 5, &have);
        if (have) pattern = jobDecimal(f.c_str());

        LayerEntry &e = gLayerTable[n - 1];
        // Clearing the whole field removes a longer earlier path and supplies both terminators for
        // the copies below.
        memset(e.path, 0, sizeof e.path);
        // The path, its terminator and the tag, cut to the entry.
        size_t pathLen = path.size() < sizeof e.path - 2 ? path.size() : sizeof e.path - 2;
        memcpy(e.path, path.data(), pathLen);
        // The field holds path, NUL, tag, NUL. A path of 10 characters leaves its size minus 12
        // for the tag; a path cut to the limit leaves 0, and the last byte stays zero either way.
        size_t room = sizeof e.path - pathLen - 2;
        memcpy(e.path + pathLen + 1, tag.data(), tag.size() < room ? tag.size() : room);
        e.needsLoad = 1;
        // The second letter decides, because "ON" and "OFF" share the first. A missing or
        // one-letter field means shown.
        e.shown = (shown.size() >= 2 && toupper((unsigned char)shown[1]) == 'F') ? 0 : 1;
        char p = polarity.empty() ? 0 : (char)toupper((unsigned char)polarity[0]);
        e.polarity = p == 'S' ? POLARITY_SCRATCH : p == 'N' ? POLARITY_NEGATIVE : POLARITY_PAINT;
        // Masking keeps a component to one byte: 256 becomes 0 and -1 becomes 255.
        e.color = RGB(jobDecimal(red.c_str()) & 0xFF, jobDecimal(green.c_str()) & 0xFF,
                      jobDecimal(blue.c_str()) & 0xFF);
        e.fillPattern = (int32_t)pattern;
        // Counts list items taken, not distinct entries: a number listed twice overwrites its
        // entry and counts twice.
        ++count;
    }
    // Both calls look at the paths in the table, so they have to follow the loop. A colour given
    // on the command line overrides the one just read.
    jobApplyFileColors();
    jobApplyFileOffsets();
    return count;
}

int jobWrite()
{
    std::string list;
    try {
        list.reserve(JOB_LIST_BYTES);
    } catch (...) {
        return 0;
    }
    // Every key goes into one image of the file, saved once: a failed save leaves the job as
    // it was, never half written.
    std::string path = iniResolvePath(gJobPath);
    IniDoc doc;
    bool ok = !path.empty() && iniLoad(path, doc);
    // As the profile functions do, a value with a line break is not written.
    auto set = [&doc](const char *section, const char *key, const std::string &value) {
        if (value.find_first_of("\r\n") == std::string::npos) iniSetKey(doc, section, key, value);
    };
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &e = gLayerTable[i];
        // An entry marked for loading drops the library it still holds, so nothing of the earlier
        // file stays attached. This happens whether or not the save below succeeds.
        if (e.needsLoad) {
            if (e.library && e.topStructure == 1) ldbFreeLibrary(e.library);
            e.library = nullptr;
            e.topStructure = 0;
        }
        if (!e.path[0] || lyrIsGeneratedEntry(e.path)) continue;
        char section[16];
        // One-based, so that jobRead finds the same table entry again.
        snprintf(section, sizeof section, "layer%d", i + 1);
        list += section;
        list += ',';
        char options[JOB_OPTIONS_BYTES];
        const char *polarity = e.polarity == POLARITY_SCRATCH    ? "Scratch"
                               : e.polarity == POLARITY_NEGATIVE ? "Negative"
                                                                 : "Paint";
        snprintf(options, sizeof options, "%s,%s,%d,%d,%d", e.shown ? "ON" : "OFF", polarity,
                 GetRValue(e.color), GetGValue(e.color), GetBValue(e.color));
        size_t at = iniFindKey(doc, section, "layer");
        std::string existing = at == std::string::npos ? "" : iniUnquote(doc.lines[at].value);
        // Cut to the length jobRead would get, so the comparison sees the same path that a read
        // would.
        if (existing.size() > JOB_LAYER_KEY_BYTES - 1) existing.resize(JOB_LAYER_KEY_BYTES - 1);
        size_t c = existing.find(',');
        // The key is rewritten when it has no comma or names another path. If just the case
        // differs, the existing tag and spelling stay.
        if (c == std::string::npos || strcasecmp(existing.c_str() + c + 1, e.path) != 0) {
            char tag[MAX_PATH];
            jobMakeLayerTag(e.path, tag, sizeof tag);
            set(section, "layer", std::string(tag) + "," + e.path);
        }
        set(section, "veltolopt", options);
    }
    // Removes the comma after the last name; the test is needed because pop_back on an empty
    // string is undefined.
    if (!list.empty()) list.pop_back();
    set(JOB_GENERAL, "layers", list);
    set(JOB_GENERAL, "aptfile", gAptPath);
    // A job that could not be loaded into doc is not saved either, since the image would lack the
    // keys other programs keep there.
    if (ok && iniSave(path, doc)) return 0;
    std::string text = std::string(gJobPath) + "\r\ncould not be written; the job file is as it was.";
    MessageBoxA(HWND(), text.c_str(), "", MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

void jobParseFileColors(char *text)
{
    // Commas become blanks in the caller's buffer, so "R,G" and "R G" split alike and the text is
    // changed afterwards.
    for (char *p = text; *p; ++p)
        if (*p == ',') *p = ' ';
    char *words[JOB_MAX_FILE_COLORS + 1];
    int n = strSplitWords(text, words, JOB_MAX_FILE_COLORS + 1);
    for (int i = 0; i < n; ++i) {
        COLORREF &c = gJobFileColors.color[i];
        // The first letter alone is tested, in upper case: B is blue, and K stands for black.
        switch (words[i][0]) {
        case 'R':
            c = RGB(255, 0, 0);
            break;
        case 'G':
            c = RGB(0, 255, 0);
            break;
        case 'B':
            c = RGB(0, 0, 255);
            break;
        case 'C':
            c = RGB(0, 255, 255);
            break;
        case 'Y':
            c = RGB(255, 255, 0);
            break;
        case 'M':
            c = RGB(255, 0, 255);
            break;
        case 'K':
            c = RGB(0, 0, 0);
            break;
        // An unknown letter still takes its place in the list and leaves the colour stored there
        // as it was.
        default:
            break;
        }
    }
    gJobFileColors.count = n;
}

// Colour k covers the layers after the previous file up to and including the next one. With files
// in layers 1 and 3 and colours R and G, layer 1 turns red, layers 2 and 3 green, and later layers
// keep their colour. If no further file follows, the current colour runs to the end of the table.
void jobApplyFileColors()
{
    int i = 0;
    for (int k = 0; k < gJobFileColors.count && i < MAX_LAYERS; ++k) {
        while (i < MAX_LAYERS) {
            gLayerTable[i].color = gJobFileColors.color[k];
            bool ends = i < MAX_LAYERS - 1 && jobLayerHasFile(i);
            ++i;
            if (ends) break;
        }
    }
}

void jobParseFileOffsets(const char *text)
{
    std::string copy(text ? text : "");
    for (char &ch : copy)
        if (ch == ',') ch = ' ';
    char *words[64];
    int n = strSplitWords(copy.data(), words, 64);
    // The form is dx, dy and at least one file number; anything shorter is ignored and leaves
    // earlier offsets in force.
    if (n < 3) return;
    if (!gJobOffsetOptionSeen) {
        memset(gJobFileOffsets, 0, sizeof gJobFileOffsets);
        gJobOffsetOptionSeen = true;
    }
    double dx = strtod(words[0], nullptr), dy = strtod(words[1], nullptr);
    for (int i = 2; i < n; ++i) {
        long file = jobDecimal(words[i]);
        if (file < 1 || file > 1024) continue;
        // "0.5,-1,2,3" stores (0.5, -1) for files 2 and 3, at indexes 1 and 2. A later option for
        // the same file replaces the pair.
        gJobFileOffsets[file - 1] = JobOffset{dx, dy, 1};
    }
}

void jobApplyFileOffsets()
{
    memset(gJobLayerOffsets, 0, sizeof gJobLayerOffsets);
    // Counts existing files from 0; at -1 no file has come yet, so layers before the first one get
    // no offset.
    int c = -1;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        if (jobLayerHasFile(i)) ++c;
        // A layer without a file takes the offset of the file before it, unlike colours, which
        // reach it from the file after. The index stays in bounds as long as MAX_LAYERS is at most
        // 1024.
        if (c >= 0 && gJobFileOffsets[c].set) gJobLayerOffsets[i] = gJobFileOffsets[c];
    }
    gJobOffsetsMapped = 1;
}

int jobGetLayerOffset(double *dx, double *dy, int index)
{
    // On 0 the outputs are left untouched, so a caller can preset them; either pointer may be
    // null.
    if (!gJobOffsetsMapped || index < 0 || index >= MAX_LAYERS || !gJobLayerOffsets[index].set) return 0;
    if (dx) *dx = gJobLayerOffsets[index].dx;
    if (dy) *dy = gJobLayerOffsets[index].dy;
    return 1;
}

int jobMergeFilmJob(const char *viewerJob, const char *filmJob)
{
    if (!viewerJob || !filmJob || GetFileAttributesA(filmJob) == INVALID_FILE_ATTRIBUTES) return 0;
    auto get = [](const char *file, const char *section, const char *key) {
        std::string buf(JOB_LIST_BYTES * 4, '\0');
        DWORD n = GetPrivateProfileStringA(section, key, "", buf.data(), (DWORD)buf.size(), file);
        buf.resize(n);
        return buf;
    };
    auto items = [](const std::string &list) {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < list.size()) {
            size_t c = list.find(',', start);
            if (c == std::string::npos) c = list.size();
            // Empty names between commas are dropped, so no "[]" section is written.
            if (c > start) out.push_back(list.substr(start, c - start));
            start = c + 1;
        }
        return out;
    };
    // Layers and aperture file come from the viewer job, the film keys from the film job. The
    // result is built from nothing, so a key not named here does not survive the merge.
    std::string layers = get(viewerJob, JOB_GENERAL, "layers");
    std::string films = get(filmJob, JOB_GENERAL, "films");
    std::string text = "[General]\n";
    text += "layers=" + layers + "\n";
    text += "aptfile=" + get(viewerJob, JOB_GENERAL, "aptfile") + "\n";
    text += "films=" + films + "\n";
    text += "gbrformat=" + get(filmJob, JOB_GENERAL, "gbrformat") + "\n";
    text += "viewfilm=" + get(filmJob, JOB_GENERAL, "viewfilm") + "\n";
    text += "filmfmt=" + get(filmJob, JOB_GENERAL, "filmfmt") + "\n\n";
    for (const std::string &s : items(layers)) {
        text += "[" + s + "]\n";
        text += "layer=" + get(viewerJob, s.c_str(), "layer") + "\n";
        text += "veltolopt=" + get(viewerJob, s.c_str(), "veltolopt") + "\n\n";
    }
    for (const std::string &s : items(films)) {
        text += "[" + s + "]\n";
        text += "film=" + get(filmJob, s.c_str(), "film") + "\n";
        text += "gbrfiles=" + get(filmJob, s.c_str(), "gbrfiles") + "\n";
        text += "negative=" + get(filmJob, s.c_str(), "negative") + "\n\n";
    }
    // The temporary name is reserved before it is written.
    char temp[MAX_PATH];
    if (!pathCreateTempFile(temp)) return 0;
    FileStream *fs = fsOpen(temp, "wt");
    if (!fs) {
        DeleteFileA(temp);
        return 0;
    }
    bool written = fsWriteString(fs, text.c_str()) == (int)text.size();
    // Buffered text may fail to reach the disk as late as the close, so its result counts as part
    // of the write.
    if (fsClose(fs) != 0) written = false;
    if (!written) {
        DeleteFileA(temp);
        return 0;
    }
    if (layers.empty() || films.empty()) return 0;
    // One replacing move: the viewer job is never deleted before its successor stands.
    if (MoveFileExA(temp, viewerJob, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 1;
    DeleteFileA(temp);
    return 0;
}
