// Opening Gerber files: the Open command's choice of files, the dialect sniffer and the
// three roads that turn a set into a job and an aperture file in the work directory
// (RS-274D: the layer table and jobWrite; RS-274X: trennox rewrites, then zentrap over the
// set; MDA: the import library). Owns the shared file-list buffer, the extension lists and
// the import settings, with the small dialogs that edit them.
#include "viewer/data/open_gerber.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "common/app_services.h"
#include "common/color_table.h"
#include "common/file_dialogs.h"
#include "common/filestream.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/trennox.h"
#include "common/window_helpers.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

char gOpenFileList[OPN_FILE_LIST_BYTES];
char gFirstGerberFile[OPN_FIRST_FILE_BYTES];
int32_t gOpenFilterIndex = 0;
int32_t gOpenFileCount = 0;
char gExtGbr[OPN_EXT_BYTES] = "*.gbr;*.hvx;*.mda;*.pho";
char gExt274D[OPN_EXT_BYTES] = "*.gbr";
char gExt274X[OPN_EXT_BYTES] = "*.gbr;*.hvx;*.pho";
char gExtMda[OPN_EXT_BYTES] = "*.gbr;*.mda;*.pho";
double gImportArcRes = 9.0;
double gImportArcSag = 0.0;
int32_t gImportBoolCustApts = 0;

namespace {

constexpr const char *OPN_NO_MATCH_TEXT =
    "%s is a %s file.\n%s is a %s file.\nOnly files with the same format is allowed.";
constexpr const char *OPN_EXEC_TEXT = "(%ld)Error occurred in executing %s.";
constexpr const char *OPN_MULTI_CAPTION = "MultiAptDefIn1Lyr";

// The set being opened came from the command line.
bool gOpnFromCmdLine = false;
// Every file of the current set is sniffed (an auto-detect filter, or command-line files
// without a dialect option); fixed when the set starts, since the first file sets the dialect.
bool gOpnSniffSet = false;
// Rewritten copies made for the current set, so that two files never share a copy.
std::vector<std::string> gOpnRewrittenNames;

void opnCopy(char *out, size_t size, const char *text) { std::snprintf(out, size, "%s", text ? text : ""); }

void opnWarning(const char *text, const char *caption = nullptr)
{
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONEXCLAMATION);
}

template <typename... Args>
std::string opnFormat(const char *format, Args... args)
{
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

const char *opnDialectName(int dialect)
{
    switch (dialect) {
    case OPN_DIALECT_274D:
        return "RS274D";
    case OPN_DIALECT_274X:
        return "RS274X";
    case OPN_DIALECT_MDA:
        return "MDA";
    default:
        return "unknown";
    }
}

bool opnIsAutoFilter(int filter) { return filter == OPN_FILTER_AUTO || filter == OPN_FILTER_ALL; }

int opnFilterDialect(int filter)
{
    switch (filter) {
    case OPN_FILTER_274D:
    case OPN_FILTER_MASK:
        return OPN_DIALECT_274D;
    case OPN_FILTER_274X:
        return OPN_DIALECT_274X;
    case OPN_FILTER_MDA:
        return OPN_DIALECT_MDA;
    default:
        return APP_FORMAT_UNSET;
    }
}

bool opnHasDirectory(const char *path) { return std::strchr(path, '/') || std::strchr(path, '\\'); }

std::string opnCurrentDirectory()
{
    char dir[APP_PATH_MAX] = "";
    DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
    return n > 0 && n < sizeof dir ? std::string(dir) : std::string();
}

// What the Open road needs of a file's bytes, from one read of it. The dialect and format
// rules look at the file's graphic characters (0x21-0x7E) in upper case, everything else
// left out, so a marker may be cut by blanks or line ends and still count.
struct OpnFileFacts {
    bool binary = false;    // a NUL before the last byte that is neither NUL nor 0x1A (padding)
    bool graphic = false;   // it holds a graphic character
    bool mda = false;       // G04%FORM= or G04%UNIT= anywhere
    bool rs274x = false;    // %FS or *FS anywhere
    bool format = false;    // a format statement: the first %FS, else the first *FS
    std::string statement;  // its graphic characters in upper case up to the next '*'
    // Some D-code follows "AD" and one more character twice (blanks between them as the
    // scanner drops them): only then can the scanner find a D-code defined twice.
    bool apertureTwice = false;
};

// The cached facts of one file, valid while the file is the same (device, inode, size, times).
struct OpnFactsEntry {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    struct timespec mtime, ctime;
    OpnFileFacts facts;
};
std::deque<OpnFactsEntry> gOpnFacts;  // references stay valid as entries are added

bool opnIsGraphic(unsigned char c) { return c >= 0x21 && c <= 0x7e; }
bool opnIsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Eight bytes at a time: true when one of them may be NUL, '%', 'A', 'F' or 'f' (the bytes
// the markers and aperture definitions are found by); the rest of a layer's data is passed
// over at memory speed.
bool opnMayHoldMarker(uint64_t v)
{
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
    auto zero = [](uint64_t x) { return (x - ONES) & ~x & HIGHS; };
    return (zero(v) | zero(v ^ (ONES * '%')) | zero(v ^ (ONES * 'A')) |
            zero((v | (ONES * 0x20)) ^ (ONES * 'f'))) != 0;
}

// The same test over 32 bytes at once: false when none of them could start a look.
bool opnMayHoldMarker32(const unsigned char *p)
{
    typedef unsigned char Bytes __attribute__((vector_size(16)));
    Bytes a, c;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&c, p + sizeof a, sizeof c);
    auto hits = [](Bytes x) { return (x == 0) | (x == '%') | (x == 'A') | ((x | 0x20) == 'f'); };
    auto m = hits(a) | hits(c);
    uint64_t w[2];
    std::memcpy(w, &m, sizeof w);
    return (w[0] | w[1]) != 0;
}

// The examination of a file's bytes, window by window. A window holds the bytes [base,
// base + n) of the file; the marker and definition looks around a byte may reach into the
// window's margins, and one that would reach past a margin into bytes not at hand leaves the
// answer open (the file is then examined whole).
struct OpnExaminer {
    const unsigned char *b = nullptr;
    ptrdiff_t n = 0;
    int64_t base = 0;
    bool startOpen = false, endOpen = false;  // bytes before, after the window not at hand
    bool unresolved = false;
    int64_t firstNul = -1, lastText = -1;  // file offsets; lastText: last byte not NUL or 0x1A
    bool graphic = false, mda = false, percentFs = false, starFs = false;
    std::string percentStatement, starStatement;
    std::vector<uint8_t> defined;  // per D-code 10-9999: seen after "AD"
    bool apertureTwice = false;

    // The next graphic byte at or after at (n when none); the previous one before at (-1).
    ptrdiff_t nextGraphic(ptrdiff_t at)
    {
        while (at < n && !opnIsGraphic(b[at])) at++;
        if (at >= n && endOpen) unresolved = true;
        return at;
    }
    ptrdiff_t prevGraphic(ptrdiff_t at)
    {
        for (at--; at >= 0 && !opnIsGraphic(b[at]); at--) {}
        if (at < 0 && startOpen) unresolved = true;
        return at;
    }
    // True when the graphic characters from at on begin with word (upper case).
    bool wordAt(ptrdiff_t at, const char *word)
    {
        for (; *word; word++) {
            at = nextGraphic(at);
            if (at >= n || std::toupper(b[at]) != (unsigned char)*word) return false;
            at++;
        }
        return true;
    }
    // True when the graphic characters before at end with word (upper case).
    bool wordBefore(ptrdiff_t at, const char *word)
    {
        for (const char *w = word + std::strlen(word); w > word; w--) {
            at = prevGraphic(at);
            if (at < 0 || std::toupper(b[at]) != (unsigned char)w[-1]) return false;
        }
        return true;
    }
    // The graphic characters in upper case after the S at s up to the next '*'.
    std::string statementAfter(ptrdiff_t s)
    {
        std::string out;
        for (ptrdiff_t at = nextGraphic(s + 1); at < n && b[at] != '*'; at = nextGraphic(at + 1))
            out.push_back((char)std::toupper(b[at]));
        return out;
    }

    void look(ptrdiff_t i)
    {
        switch (b[i]) {
        case 0:
            if (firstNul < 0) firstNul = base + i;
            break;
        case '%':
            if (!mda && wordBefore(i, "G04") && (wordAt(i + 1, "FORM=") || wordAt(i + 1, "UNIT=")))
                mda = true;
            break;
        case 'F':
        case 'f': {
            ptrdiff_t before = prevGraphic(i);
            if (before < 0 || (b[before] != '%' && b[before] != '*')) break;
            ptrdiff_t s = nextGraphic(i + 1);
            if (s >= n || std::toupper(b[s]) != 'S') break;
            bool percent = b[before] == '%';
            bool &found = percent ? percentFs : starFs;
            if (!found) (percent ? percentStatement : starStatement) = statementAfter(s);
            found = true;
            break;
        }
        case 'A': {
            // "AD", one character, digits: the scanner's aperture definition, blanks dropped.
            ptrdiff_t k = i + 1;
            auto next = [&] {
                while (k < n && opnIsBlank(b[k])) k++;
                if (k >= n && endOpen) unresolved = true;
                return k < n ? int(b[k++]) : -1;
            };
            if (next() != 'D' || next() < 0) break;
            long code = 0;
            int digits = 0;
            for (int c = next(); c >= '0' && c <= '9'; c = next()) {
                if (code <= 9999) code = code * 10 + (c - '0');
                digits++;
            }
            if (!digits || code < 10 || code > 9999) break;
            if (defined.empty()) defined.assign(10000, 0);
            if (defined[size_t(code)]++) apertureTwice = true;
            break;
        }
        default:
            break;
        }
    }

    // Looks at the bytes [from, to) of the window.
    void run(ptrdiff_t from, ptrdiff_t to)
    {
        ptrdiff_t i = from;
        for (; i + 8 <= to; i += 8) {
            if (i + 32 <= to && !opnMayHoldMarker32(b + i)) {
                i += 24;
                continue;
            }
            uint64_t v;
            std::memcpy(&v, b + i, sizeof v);
            if (!opnMayHoldMarker(v)) continue;
            for (ptrdiff_t k = i; k < i + 8; k++) look(k);
        }
        for (; i < to; i++) look(i);
        for (ptrdiff_t k = from; !graphic && k < to; k++) graphic = opnIsGraphic(b[k]);
        for (ptrdiff_t k = to - 1; k >= from; k--)
            if (b[k] != 0 && b[k] != 0x1a) {
                lastText = std::max(lastText, base + k);
                break;
            }
    }

    void facts(OpnFileFacts *f) const
    {
        f->binary = firstNul >= 0 && firstNul < lastText;
        f->graphic = graphic;
        f->mda = mda;
        f->rs274x = percentFs || starFs;
        f->format = f->rs274x;
        f->statement = percentFs ? percentStatement : starStatement;
        f->apertureTwice = apertureTwice;
    }
};

constexpr size_t OPN_WINDOW_BYTES = size_t(1) << 20;
constexpr size_t OPN_MARGIN_BYTES = 4096;

// Examines an open file of about size bytes from its start in windows of a megabyte with
// margins on both sides (a smaller file is read whole, into a buffer of its size); false when
// a look left its answer open or the file could not be read (*readFailed).
bool opnExamineByWindows(FILE *file, int64_t size, OpnFileFacts *out, bool *readFailed)
{
    // One byte more than the file, so that the first read already meets its end; never less
    // than the margins need, in case the file grew.
    constexpr size_t FULL = OPN_MARGIN_BYTES + OPN_WINDOW_BYTES + OPN_MARGIN_BYTES;
    const size_t bytes = std::clamp<int64_t>(size + 1, 3 * OPN_MARGIN_BYTES, FULL);
    // Not cleared: only the bytes read are looked at.
    std::unique_ptr<unsigned char[]> storage(new unsigned char[bytes]);
    unsigned char *buffer = storage.get();
    OpnExaminer x;
    size_t have = 0;   // bytes in the buffer
    size_t done = 0;   // of them, looked at
    int64_t base = 0;  // file offset of buffer[0]
    bool atEnd = false;
    while (!atEnd || done < have) {
        if (!atEnd) {
            size_t got = std::fread(buffer + have, 1, bytes - have, file);
            have += got;
            atEnd = have < bytes;
            if (std::ferror(file)) {
                *readFailed = true;
                return false;
            }
        }
        size_t to = atEnd ? have : have - OPN_MARGIN_BYTES;
        x.b = buffer;
        x.n = ptrdiff_t(have);
        x.base = base;
        x.startOpen = base > 0;
        x.endOpen = !atEnd;
        x.run(ptrdiff_t(done), ptrdiff_t(to));
        if (x.unresolved) return false;
        done = to;
        if (atEnd) break;
        // Keep the margin before the next bytes to look at, and what follows them.
        size_t keep = done - OPN_MARGIN_BYTES;
        std::memmove(buffer, buffer + keep, have - keep);
        base += int64_t(keep);
        have -= keep;
        done -= keep;
    }
    x.facts(out);
    return true;
}

// The facts of a file; false when it cannot be read (errno says why). One read of the file
// serves the check of a named file, the sniffer, the format test and the duplicate test.
bool opnFileFacts(const char *path, const OpnFileFacts **out)
{
    struct stat st;
    if (!path || stat(path, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    auto same = [&](const OpnFactsEntry &e) {
        return e.path == path && e.dev == st.st_dev && e.ino == st.st_ino && e.size == st.st_size &&
               e.mtime.tv_sec == st.st_mtim.tv_sec && e.mtime.tv_nsec == st.st_mtim.tv_nsec &&
               e.ctime.tv_sec == st.st_ctim.tv_sec && e.ctime.tv_nsec == st.st_ctim.tv_nsec;
    };
    for (const OpnFactsEntry &e : gOpnFacts)
        if (same(e)) {
            *out = &e.facts;
            return true;
        }
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    OpnFactsEntry e{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, {}};
    bool readFailed = false;
    bool examined = opnExamineByWindows(f, st.st_size, &e.facts, &readFailed);
    if (!examined && !readFailed) {
        // A marker's look reached past a window's margin (a long run of blanks inside it):
        // the file is examined whole.
        std::string bytes;
        std::rewind(f);
        char block[65536];
        for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, got);
        readFailed = std::ferror(f) != 0;
        OpnExaminer x;
        x.b = reinterpret_cast<const unsigned char *>(bytes.data());
        x.n = ptrdiff_t(bytes.size());
        x.run(0, x.n);
        e.facts = OpnFileFacts();
        x.facts(&e.facts);
    }
    std::fclose(f);
    if (readFailed) {
        errno = EIO;
        return false;
    }
    gOpnFacts.push_back(std::move(e));
    *out = &gOpnFacts.back().facts;
    return true;
}

// The quoted form of a path on a command line; false for a path that holds a double quote.
bool opnQuote(const char *path, std::string *out)
{
    if (std::strchr(path, '"')) return false;
    *out += '"';
    *out += path;
    *out += '"';
    return true;
}

std::string opnScannerPath()
{
    char scanner[APP_PATH_MAX];
    std::string dir = gProgramDir && *gProgramDir ? std::string(gProgramDir) : sysProgramDirectory();
    pathJoinExe(scanner, dir.c_str(), "zentrap.exe");
    return scanner;
}

// The path of name (its file part) in the work directory with the extension replaced.
std::string opnWorkFile(const char *path, const char *ext)
{
    char name[APP_PATH_MAX];
    char replaced[APP_PATH_MAX];
    pathSplit(path, nullptr, name);
    pathReplaceExt(replaced, name, ext);
    char out[APP_PATH_MAX];
    pathJoin(out, gWorkDir, replaced);
    return out;
}

// dir and name with one separator between them (none after an empty directory).
std::string opnJoin(const char *dir, const char *name)
{
    std::string out = dir;
    if (!out.empty() && out.back() != '/') out += '/';
    return out + name;
}

const char *opnWorkDirOrNull() { return gWorkDir[0] ? gWorkDir : nullptr; }

// File k (0-based) of a set as the split list holds it: one path, or a directory and names;
// a command-line name with a directory of its own keeps it.
std::string opnSetFile(const char *directory, char **strings, int count, int k)
{
    if (count <= 1) return strings[0];
    const char *name = strings[k + 1];
    return gOpnFromCmdLine && opnHasDirectory(name) ? std::string(name) : opnJoin(directory, name);
}

// A file named on the command line had no file dialog to check it: a missing, unreadable or
// non-Gerber file is told by its name and why, before a scanner could fail on it.
bool opnCheckNamedFile(const char *path)
{
    struct stat st;
    bool found = stat(path, &st) == 0;
    if (!found && (errno == ENOENT || errno == ENOTDIR)) {
        opnWarning(opnFormat("%s\nFile not found.\nCheck the file name and try again.", path).c_str());
        return false;
    }
    const OpnFileFacts *facts = nullptr;
    const char *notGerber = nullptr;
    if (found && S_ISDIR(st.st_mode)) {
        notGerber = "it is a directory";
    } else if (!opnFileFacts(path, &facts)) {
        int why = errno;
        opnWarning(
            opnFormat("Error occurred when opening file\n'%s'.\n%s.", path, std::strerror(why)).c_str());
        return false;
    } else if (facts->binary) {
        notGerber = "it holds binary data";  // Gerber is text; the scanner judges a NUL byte so too
    } else if (!facts->graphic) {
        notGerber = "it is empty";
    }
    if (notGerber) {
        opnWarning(opnFormat("%s\nis not a Gerber file: %s.", path, notGerber).c_str());
        return false;
    }
    return true;
}

}  // namespace

// ---- Dialect -----------------------------------------------------------------------------
int opnSniffDialect(const char *path)
{
    const OpnFileFacts *facts = nullptr;
    if (!opnFileFacts(path, &facts)) return OPN_DIALECT_UNREADABLE;
    if (facts->mda) return OPN_DIALECT_MDA;
    if (facts->rs274x) return OPN_DIALECT_274X;
    return OPN_DIALECT_274D;
}

// ---- Steps -------------------------------------------------------------------------------
void opnResetJob(const char *jobPath)
{
    gOpnSniffSet = gOpnFromCmdLine ? gCmdLineFormat == APP_FORMAT_UNSET : opnIsAutoFilter(gOpenFilterIndex);
    gOpenFileCount = 0;
    gFirstGerberFile[0] = 0;
    gOpnRewrittenNames.clear();
    gOpnFacts.clear();
    lyrClearTable();
    opnCopy(gJobPath, sizeof gJobPath, jobPath);
}

int opnAddGerberFile(const char *path, int k)
{
    bool sniff = gOpnSniffSet;
    int dialect = APP_FORMAT_UNSET;
    if (sniff) {
        dialect = opnSniffDialect(path);
        if (dialect == OPN_DIALECT_UNREADABLE) {
            opnWarning(opnFormat("Error occurred when opening file\n'%s'.", path).c_str());
            return 0;
        }
        if (gOpenFileCount > 0 && dialect != gCmdLineFormat) {
            opnWarning(opnFormat(OPN_NO_MATCH_TEXT, path, opnDialectName(dialect), gFirstGerberFile,
                                 opnDialectName(gCmdLineFormat))
                           .c_str());
            return 0;
        }
    }
    if (gOpenFileCount == 0) {
        opnCopy(gFirstGerberFile, sizeof gFirstGerberFile, path);
        if (sniff) gCmdLineFormat = dialect;
        else if (!gOpnFromCmdLine) gCmdLineFormat = opnFilterDialect(gOpenFilterIndex);
    }
    if (gCmdLineFormat == APP_FORMAT_274D) {
        if (k < 0 || k >= MAX_LAYERS || std::strlen(path) >= size_t(LAYER_PATH_BYTES)) return 0;
        lyrClearEntry(k);
        LayerEntry &e = gLayerTable[k];
        std::memset(e.path, 0, sizeof e.path);
        opnCopy(e.path, sizeof e.path, path);
        e.shown = 1;
        e.polarity = POLARITY_PAINT;
        e.color = gColorTable[2 + k % 6];
        e.fillPattern = 2 + k % 6;
        e.needsLoad = 1;
    }
    gOpenFileCount++;
    return 1;
}

void opnNameJobFiles()
{
    std::string apt = opnWorkFile(gFirstGerberFile, ".apt");
    opnCopy(gAptPath, sizeof gAptPath, apt.c_str());
    pathReplaceExt(gJobPath, apt.c_str(), ".job");
    if (gCmdLineFormat == APP_FORMAT_274D) {
        DeleteFileA(gJobPath);
        jobWrite();
    }
}

int opnFormatNeedsRewrite(const char *path)
{
    const OpnFileFacts *facts = nullptr;
    if (!opnFileFacts(path, &facts) || !facts->format) return 0;
    const std::string &statement = facts->statement;
    // Integer and decimal digits as the readers take them: 1-6 decimals, 8 digits at most.
    auto needs = [&](char axis) {
        size_t p = statement.find(axis);
        if (p == std::string::npos || p + 2 >= statement.size() ||
            !std::isdigit((unsigned char)statement[p + 1]) || !std::isdigit((unsigned char)statement[p + 2]))
            return -1;
        int i = statement[p + 1] - '0';
        int d = statement[p + 2] - '0';
        int d2 = d >= 1 && d <= 6 ? d : 6;
        int i2 = i + d2 <= 8 ? i : 8 - d2;
        return i2 != i || d2 != d ? 1 : 0;
    };
    int x = needs('X');
    if (x == 1) return 1;
    return needs('Y') == 1 ? 1 : 0;
}

int opnCheckMultiAptDefIn1Lyr(const char *path)
{
    // A file that defines no D-code twice gives the scanner nothing to report: its scan of
    // the file would be a second full one for a known answer.
    const OpnFileFacts *facts = nullptr;
    if (opnFileFacts(path, &facts) && !facts->apertureTwice) return 0;
    std::string scanner = opnScannerPath();
    char name[APP_PATH_MAX], stem[APP_PATH_MAX], ext[APP_PATH_MAX];
    pathSplit(path, nullptr, name);
    pathSplitExt(name, stem, ext);
    char aptName[APP_PATH_MAX], jobName[APP_PATH_MAX];
    std::string base = std::string(stem) + "_scn";
    pathJoin(aptName, gWorkDir, (base + ".apt").c_str());
    pathJoin(jobName, gWorkDir, (base + ".job").c_str());
    std::string args = " ";
    bool quoted = opnQuote(path, &args);
    args += " -job ";
    quoted = quoted && opnQuote(jobName, &args);
    args += " -apt ";
    quoted = quoted && opnQuote(aptName, &args);
    if (!quoted) return 0;
    LONG code = 0;
    int run = runProgram(nullptr, scanner.c_str(), opnWorkDirOrNull(), args.c_str(), &code, 1, nullptr);
    if (run != RUN_STARTED) {
        opnWarning(opnFormat(OPN_EXEC_TEXT, (long)run, scanner.c_str()).c_str(), OPN_MULTI_CAPTION);
        return 0;
    }
    FileStream *fs = fsOpen(aptName, "r");
    if (!fs) {
        opnWarning(opnFormat("Error occurred in opening %s.", aptName).c_str(), OPN_MULTI_CAPTION);
        return 0;
    }
    std::vector<char> line(OPN_APT_LINE_BYTES);
    int answer = 0;
    while (!answer && fsReadTrimmedLine(line.data(), OPN_APT_LINE_BYTES, fs)) {
        char *words[32];
        int n = strSplitWords(line.data(), words, 32);
        if (n < 5 || std::strcmp(words[3], "DCPointer") != 0) continue;
        bool havePrevious = false;
        long previous = 0;
        char *rest = words[4];
        while (rest && *rest) {
            char *semi = std::strchr(rest, ';');
            if (semi) *semi = 0;
            char *comma = std::strchr(rest, ',');
            if (comma) *comma = 0;
            long value = std::strtol(rest, nullptr, 10);
            if (havePrevious && value == previous) {
                answer = 1;
                break;
            }
            previous = value;
            havePrevious = true;
            rest = semi ? semi + 1 : nullptr;
        }
    }
    fsClose(fs);
    return answer;
}

int opnRewriteName(const char *path, const char *suffix, char *out, size_t outSize)
{
    char name[APP_PATH_MAX], stem[APP_PATH_MAX], ext[APP_PATH_MAX];
    pathSplit(path, nullptr, name);
    pathSplitExt(name, stem, ext);
    // The source extension stays in the name: top.gbr and top.pho make different copies.
    std::string tail = ext[0] ? std::string("_") + (ext + 1) + suffix : std::string(suffix);
    for (int n = 1; n < 10000; n++) {
        std::string t = tail;
        if (n > 1) {
            size_t dot = t.rfind('.');
            t.insert(dot == std::string::npos ? t.size() : dot, "_" + std::to_string(n));
        }
        char replaced[APP_PATH_MAX];
        pathReplaceExt(replaced, name, t.c_str());
        std::string candidate = gWorkDir[0] ? std::string(gWorkDir) + "/" + replaced : std::string(replaced);
        if (candidate.size() >= outSize || candidate.size() >= size_t(APP_PATH_MAX)) return 0;
        bool taken = false;
        for (const std::string &used : gOpnRewrittenNames)
            if (strcasecmp(used.c_str(), candidate.c_str()) == 0) taken = true;
        if (taken) continue;
        std::snprintf(out, outSize, "%s", candidate.c_str());
        return 1;
    }
    return 0;
}

void opnRewriteFormats(const char *directory, char *path, size_t pathSize)
{
    char full[APP_PATH_MAX];
    if (!opnHasDirectory(path) && directory && *directory) pathJoin(full, directory, path);
    else opnCopy(full, sizeof full, path);
    const char *suffix = nullptr;
    if (opnFormatNeedsRewrite(full)) suffix = "_fmtmod.hvx";
    else if (opnCheckMultiAptDefIn1Lyr(full)) suffix = "_multiaptmod.hvx";
    if (!suffix) {
        opnCopy(path, pathSize, full);
        return;
    }
    char output[APP_PATH_MAX];
    if (!opnRewriteName(full, suffix, output, sizeof output)) {
        opnCopy(path, pathSize, full);
        return;
    }
    DeleteFileA(output);
    std::string rewrite = std::string("-rewrite:") + output;
    std::vector<std::string> args = {"velto", full, "-silent", "-fmt:auto", rewrite};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string previous = opnCurrentDirectory();
    if (gWorkDir[0]) SetCurrentDirectoryA(gWorkDir);
    trxMain(int(args.size()), argv.data());
    if (!previous.empty()) SetCurrentDirectoryA(previous.c_str());
    if (GetFileAttributesA(output) != INVALID_FILE_ATTRIBUTES && std::strlen(output) < pathSize) {
        gOpnRewrittenNames.push_back(output);
        opnCopy(path, pathSize, output);
    } else {
        opnCopy(path, pathSize, full);
    }
}

int opnWriteListFile(const char *listPath, const char *directory, char **strings, int count)
{
    FileStream *fs = fsOpen(listPath, "w+t");
    int files = count > 1 ? count - 1 : count;
    for (int k = 0; k < files; k++) {
        char path[OPN_FIRST_FILE_BYTES];
        opnCopy(path, sizeof path, opnSetFile(directory, strings, count, k).c_str());
        opnRewriteFormats(directory, path, sizeof path);
        if (k == 0) opnCopy(gFirstGerberFile, sizeof gFirstGerberFile, path);
        if (fs) fsWriteString(fs, opnFormat("%s,%d,0\n", path, k + 1).c_str());
    }
    if (!fs) return 0;
    fsClose(fs);
    return 1;
}

// ---- The roads ---------------------------------------------------------------------------
namespace {

int opnScannerRoad(HINSTANCE instance, char *jobPath, const char *directory, char **strings, int count)
{
    uiPumpWindow(gMainWnd);
    HCURSOR wait = LoadCursorA(instance, MAKEINTRESOURCEA(OPN_CURSOR_WAIT));
    if (!wait) wait = LoadCursorA(nullptr, IDC_WAIT);
    HCURSOR previous = SetCursor(wait);
    std::string scanner = opnScannerPath();
    std::string apt = opnWorkFile(gFirstGerberFile, ".apt");
    char job[APP_PATH_MAX], list[APP_PATH_MAX];
    pathReplaceExt(job, apt.c_str(), ".job");
    pathReplaceExt(list, apt.c_str(), ".lst");
    opnCopy(jobPath, JOB_PATH_BYTES, job);
    opnWriteListFile(list, directory, strings, count);
    int files = count > 1 ? count - 1 : count;
    std::string args;
    bool quoted = opnQuote(gFirstGerberFile, &args);
    args += " -job ";
    quoted = quoted && opnQuote(job, &args);
    args += " -apt ";
    quoted = quoted && opnQuote(apt.c_str(), &args);
    args += opnFormat(" -arcres %lf", gImportArcRes);
    args += opnFormat(" -arcsag %lf", gImportArcSag);
    if (gImportBoolCustApts) args += " -bool";
    if (files > 1) {
        args += " -lst ";
        quoted = quoted && opnQuote(list, &args);
    }
    if (!quoted) {
        DeleteFileA(list);
        SetCursor(previous);
        opnWarning(
            opnFormat("A path of the set holds a double quote and cannot be handed to %s.", scanner.c_str())
                .c_str());
        return 0;
    }
    // Stale outputs of an earlier open must not pass for this run's.
    DeleteFileA(job);
    DeleteFileA(apt.c_str());
    LONG code = 0;
    int run = runProgram(gMainWnd, scanner.c_str(), opnWorkDirOrNull(), args.c_str(), &code, 1, nullptr);
    DeleteFileA(list);
    if (run != RUN_STARTED) {
        SetCursor(previous);
        opnWarning(opnFormat(OPN_EXEC_TEXT, (long)run, scanner.c_str()).c_str());
        return 0;
    }
    uiPumpWindow(gMainWnd);
    SetCursor(previous);
    // The scanner's exit code says little; what the viewer needs is its two outputs. The
    // message names the user's files first: those are what the user can act on.
    for (const char *out : {(const char *)job, apt.c_str()}) {
        if (GetFileAttributesA(out) == INVALID_FILE_ATTRIBUTES) {
            std::string first = opnSetFile(directory, strings, count, 0);
            std::string set =
                files > 1 ? opnFormat("%s (and %d more files)", first.c_str(), files - 1) : first;
            opnWarning(
                opnFormat("%s could not be read as RS-274X.\n%s was not written by %s (exit code %ld).",
                          set.c_str(), out, scanner.c_str(), (long)code)
                    .c_str());
            return 0;
        }
    }
    return 1;
}

int opnImportRoad(HWND owner)
{
    char control[APP_PATH_MAX];
    impProgramFilePath("brisnet.ctl", control, sizeof control);
    std::string apt = opnWorkFile(gFirstGerberFile, ".apt");
    std::vector<char> aptText(apt.begin(), apt.end());
    aptText.push_back(0);
    std::string programDir = gProgramDir && *gProgramDir ? std::string(gProgramDir) : sysProgramDirectory();
    std::vector<char> dirText(programDir.begin(), programDir.end());
    dirText.push_back(0);
    gImportDllArgs.text[0] = control;
    gImportDllArgs.text[1] = dirText.data();
    gImportDllArgs.text[2] = gWorkDir;
    gImportDllArgs.text[3] = aptText.data();
    gImportDllArgs.text[4] = gOpenFileList;
    int32_t result = impCallImportDll(owner, &gImportDllArgs, IMP_EXPORT_GERBER);
    if (result > 0) {
        opnWarning("Error occurred when importing gerber files.");
        return 0;
    }
    return 1;
}

// Fills gOpenFileList from the files named on the command line.
void opnListCommandLineFiles()
{
    std::string base = gLastWorkDir[0] ? std::string(gLastWorkDir) : opnCurrentDirectory();
    int count = gGerberFileCount;
    if (count <= 0) return;
    const char *first = gGerberFileList[0];
    if (opnHasDirectory(first)) {
        char dir[APP_PATH_MAX];
        pathSplit(first, dir, nullptr);
        base = dir;
        SetCurrentDirectoryA(dir);
    }
    if (count == 1) {
        std::string path = opnHasDirectory(first) || base.empty() ? std::string(first) : base + "/" + first;
        // A cut path would name another file.
        if (path.size() >= size_t(APP_PATH_MAX)) {
            opnWarning(opnFormat("Error occurred when opening file\n'%s'.", path.c_str()).c_str());
            return;
        }
        opnCopy(gOpenFileList, sizeof gOpenFileList, path.c_str());
        gOpenFileList[path.size() + 1] = 0;
        return;
    }
    // The directory, then each file as named: a name with a directory of its own keeps it.
    size_t at = 0;
    auto put = [&](const char *text) {
        size_t n = std::strlen(text) + 1;
        if (at + n + 1 > sizeof gOpenFileList) return false;
        std::memcpy(gOpenFileList + at, text, n);
        at += n;
        gOpenFileList[at] = 0;
        return true;
    };
    put(base.c_str());
    size_t total = 0;
    for (int k = 0; k < count && k < APP_GERBER_LIST_MAX; k++) {
        const char *name = gGerberFileList[k];
        size_t full = opnHasDirectory(name) ? std::strlen(name) : base.size() + 1 + std::strlen(name);
        if (total + full + 1 >= size_t(OPN_CMDLINE_LIST_LIMIT)) break;
        if (!put(name)) break;
        total += full + 1;
    }
}

}  // namespace

int opnOpenGerberFiles(HINSTANCE instance, HWND owner, char *jobPath)
{
    std::memset(gOpenFileList, 0, 2);
    opnCopy(gLastWorkDir, sizeof gLastWorkDir, opnCurrentDirectory().c_str());
    gOpnFromCmdLine = gCmdLineFiles != 0;
    if (gOpnFromCmdLine) {
        opnListCommandLineFiles();
        if (!gOpenFileList[0]) return 0;
    } else {
        std::string filter = opnFormat(
            "%s (%s)|%s|%s (%s)|%s|%s (%s)|%s|%s (%s)|%s|Mask Files (*.msk)|*.msk|Job Files (*.job)|*.job|"
            "All Files - Auto Detect (*.*)|*.*||",
            "Gerber Files - Auto Detect", gExtGbr, gExtGbr, "RS274D", gExt274D, gExt274D, "RS274X", gExt274X,
            gExt274X, "MDA", gExtMda, gExtMda);
        for (char &c : filter)
            if (c == '|') c = 0;
        DWORD flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
        if (!dlgOpenFile(instance, owner, OPN_STR_OPEN_TITLE, gOpenFileList, "gbr", filter.c_str(), flags,
                         gLastWorkDir))
            return 0;
    }
    std::vector<char *> strings(OPN_MAX_STRINGS + 1);
    int count = strSplitNulList(gOpenFileList, strings.data(), OPN_MAX_STRINGS + 1);
    if (count <= 0) return 0;
    if (!gOpnFromCmdLine) gOpenFilterIndex = dlgGetFilterIndex();
    if (!gOpnFromCmdLine && gOpenFilterIndex == OPN_FILTER_JOB) {
        char path[APP_PATH_MAX];
        if (count == 1) {
            opnCopy(path, sizeof path, strings[0]);
        } else {
            pathJoin(path, strings[0], strings[1]);
            MessageBoxA(
                nullptr,
                opnFormat("Only one job file can be selected at a time.\r\n%s has been selected.", path)
                    .c_str(),
                "Warning", MB_OK | MB_ICONEXCLAMATION);
        }
        opnCopy(gJobPath, sizeof gJobPath, path);
        return 1;
    }
    std::string cwd = opnCurrentDirectory();
    WritePrivateProfileStringA("velto", "LastWorkDir", cwd.c_str(), gSettingsIniPath);
    opnCopy(gLastWorkDir, sizeof gLastWorkDir, cwd.c_str());
    opnResetJob(jobPath);
    const char *directory = count > 1 ? strings[0] : "";
    if (count == 1) {
        if (gOpnFromCmdLine && !opnCheckNamedFile(strings[0])) return 0;
        if (!opnAddGerberFile(strings[0], 0)) return 0;
    } else {
        for (int k = 1; k < count; k++) {
            std::string path = opnSetFile(directory, strings.data(), count, k - 1);
            if (path.size() >= size_t(APP_PATH_MAX)) {  // a cut path would name another file
                opnWarning(opnFormat("Error occurred when opening file\n'%s'.", path.c_str()).c_str());
                return 0;
            }
            if (gOpnFromCmdLine && !opnCheckNamedFile(path.c_str())) return 0;
            if (!opnAddGerberFile(path.c_str(), k - 1)) return 0;
        }
    }
    opnNameJobFiles();
    if (gCmdLineFormat == APP_FORMAT_274X)
        return opnScannerRoad(instance, jobPath, directory, strings.data(), count);
    if (gCmdLineFormat == APP_FORMAT_MDA) return opnImportRoad(owner);
    return 1;
}

// ---- Dialogs -----------------------------------------------------------------------------
namespace {

constexpr DWORD OPN_DLG_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD OPN_EDIT = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD OPN_BUTTON = BS_PUSHBUTTON | WS_TABSTOP;

const DlgTemplate OPN_EXT_DLG = {
    OPN_EXT_TEMPLATE,
    0,
    "File Extensions",
    OPN_DLG_STYLE,
    0,
    0,
    236,
    104,
    {
        {WC_STATIC, -1, "Gerber Files Extensions", 8, 10, 92, 9, SS_LEFT},
        {WC_EDIT, OPN_EXT_GBR_ID, "", 104, 8, 124, 13, OPN_EDIT},
        {WC_STATIC, -1, "RS274D Files Extensions", 8, 28, 92, 9, SS_LEFT},
        {WC_EDIT, OPN_EXT_274D_ID, "", 104, 26, 124, 13, OPN_EDIT},
        {WC_STATIC, -1, "RS274X Files Extension", 8, 46, 92, 9, SS_LEFT},
        {WC_EDIT, OPN_EXT_274X_ID, "", 104, 44, 124, 13, OPN_EDIT},
        {WC_STATIC, -1, "MDA Files Extension", 8, 64, 92, 9, SS_LEFT},
        {WC_EDIT, OPN_EXT_MDA_ID, "", 104, 62, 124, 13, OPN_EDIT},
        {WC_BUTTON, IDOK, "OK", 120, 84, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 178, 84, 50, 14, OPN_BUTTON},
    },
};

const DlgTemplate OPN_IMPORT_DLG = {
    OPN_IMPORT_TEMPLATE,
    0,
    "RS274X Import Settings",
    OPN_DLG_STYLE,
    0,
    0,
    200,
    90,
    {
        {WC_STATIC, -1, "Arc Resolution", 8, 10, 70, 9, SS_LEFT},
        {WC_EDIT, OPN_IMPORT_ARCRES_ID, "", 84, 8, 108, 13, OPN_EDIT},
        {WC_STATIC, -1, "Chord Error", 8, 28, 70, 9, SS_LEFT},
        {WC_EDIT, OPN_IMPORT_ARCSAG_ID, "", 84, 26, 108, 13, OPN_EDIT},
        {WC_BUTTON, OPN_IMPORT_BOOL_ID, "Booleanize Custom Apertures", 8, 46, 184, 12,
         BS_AUTOCHECKBOX | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 30, 70, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 86, 70, 50, 14, OPN_BUTTON},
        {WC_BUTTON, OPN_IMPORT_HELP_ID, "Help", 142, 70, 50, 14, OPN_BUTTON},
    },
};

const DlgTemplate OPN_FORMAT_DLG = {
    OPN_FORMAT_TEMPLATE,
    0,
    "Gerber File Format",
    OPN_DLG_STYLE,
    0,
    0,
    190,
    82,
    {
        {WC_BUTTON, OPN_FORMAT_274D_ID, "RS274D FORMAT (Standard GERBER)", 10, 8, 170, 12,
         BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, OPN_FORMAT_274X_ID, "RS274X FORMAT", 10, 24, 170, 12, BS_AUTORADIOBUTTON},
        {WC_BUTTON, OPN_FORMAT_MDA_ID, "MDA FORMAT", 10, 40, 170, 12, BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDOK, "OK", 74, 62, 50, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 132, 62, 50, 14, OPN_BUTTON},
    },
};

HINSTANCE opnInstanceOf(HWND owner)
{
    if (owner) {
        HINSTANCE instance((uint32_t)GetWindowLongPtrA(owner, GWLP_HINSTANCE));
        if (instance) return instance;
    }
    return GetModuleHandleA(nullptr);
}

struct OpnExtField {
    int id;
    char *value;
    const char *whenEmpty;
};
const OpnExtField OPN_EXT_FIELDS[] = {
    {OPN_EXT_GBR_ID, gExtGbr, OPN_EMPTY_EXT_GBR},
    {OPN_EXT_274D_ID, gExt274D, OPN_EMPTY_EXT_274D},
    {OPN_EXT_274X_ID, gExt274X, OPN_EMPTY_EXT_274X},
    {OPN_EXT_MDA_ID, gExtMda, OPN_EMPTY_EXT_MDA},
};

}  // namespace

void opnRegisterTemplates(HINSTANCE instance)
{
    for (const DlgTemplate *t : {&OPN_EXT_DLG, &OPN_IMPORT_DLG, &OPN_FORMAT_DLG})
        if (!winFindDialog(instance, t->name)) winRegisterDialog(instance, t);
}

// Cancel ends a dialog of this module with IDCANCEL; true when the command was Cancel.
static bool opnEndOnCancel(HWND dialog, WPARAM wParam)
{
    if (LOWORD(wParam) != IDCANCEL) return false;
    EndDialog(dialog, IDCANCEL);
    return true;
}

// Runs one of this module's dialog templates modally over the owner.
static void opnRunTemplateDialog(HWND owner, LPCSTR name, DLGPROC proc)
{
    HINSTANCE instance = opnInstanceOf(owner);
    opnRegisterTemplates(instance);
    DialogBoxParamA(instance, name, owner, proc, 0);
}

INT_PTR opnExtDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        for (const OpnExtField &f : OPN_EXT_FIELDS) SetDlgItemTextA(dialog, f.id, f.value);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            for (const OpnExtField &f : OPN_EXT_FIELDS) {
                char text[OPN_EXT_BYTES] = "";
                GetDlgItemTextA(dialog, f.id, text, sizeof text);
                opnCopy(f.value, OPN_EXT_BYTES, text[0] ? text : f.whenEmpty);
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (opnEndOnCancel(dialog, wParam)) return TRUE;
        break;
    }
    return FALSE;
}

void opnShowExtDlg(HWND owner) { opnRunTemplateDialog(owner, OPN_EXT_TEMPLATE, opnExtDlgProc); }

INT_PTR opnImportSettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetDlgItemTextA(dialog, OPN_IMPORT_ARCRES_ID, opnFormat("%lf", gImportArcRes).c_str());
        SetDlgItemTextA(dialog, OPN_IMPORT_ARCSAG_ID, opnFormat("%lf", gImportArcSag).c_str());
        CheckDlgButton(dialog, OPN_IMPORT_BOOL_ID, gImportBoolCustApts ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            char text[256] = "";
            GetDlgItemTextA(dialog, OPN_IMPORT_ARCRES_ID, text, sizeof text);
            double value = std::atof(text);
            if (value >= 0.5) gImportArcRes = value;
            GetDlgItemTextA(dialog, OPN_IMPORT_ARCSAG_ID, text, sizeof text);
            value = std::atof(text);
            if (value >= 0.0) gImportArcSag = value;
            gImportBoolCustApts = IsDlgButtonChecked(dialog, OPN_IMPORT_BOOL_ID) == BST_CHECKED ? 1 : 0;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case OPN_IMPORT_HELP_ID:
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR opnGbrFileFormatProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        gCmdLineFormat = APP_FORMAT_UNSET;
        CheckRadioButton(dialog, OPN_FORMAT_274D_ID, OPN_FORMAT_MDA_ID, OPN_FORMAT_274D_ID);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            if (IsDlgButtonChecked(dialog, OPN_FORMAT_274D_ID) == BST_CHECKED)
                gCmdLineFormat = APP_FORMAT_274D;
            else if (IsDlgButtonChecked(dialog, OPN_FORMAT_274X_ID) == BST_CHECKED)
                gCmdLineFormat = APP_FORMAT_274X;
            else if (IsDlgButtonChecked(dialog, OPN_FORMAT_MDA_ID) == BST_CHECKED)
                gCmdLineFormat = APP_FORMAT_MDA;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (opnEndOnCancel(dialog, wParam)) return TRUE;
        break;
    }
    return FALSE;
}

void opnShowGbrFileFormat(HWND owner)
{
    opnRunTemplateDialog(owner, OPN_FORMAT_TEMPLATE, opnGbrFileFormatProc);
}
