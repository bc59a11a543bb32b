// The viewer's option parser: settings strings and command-line words to option globals,
// the Gerber file queue, the job and aperture paths; also the Poex check mode, the Gerber
// list file and the colour text parser.
#include "viewer/app/app_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"

double gOptArcRes = -1.0;
char gOptDataWinFile[APP_PATH_MAX] = "";
char gOptGbrExtsFile[APP_PATH_MAX] = "";
char gOptCwd[APP_PATH_MAX] = "";
char gOptZoomWindow[APP_PATH_MAX] = "";
int gOptQuitMessage = 0;
int gNetPort = 0;
int gOptJvkShell = 0;
int gOptMenuStrip = 0;
int gOptWinMode = 0;
int gOptHideWinModeCtrls = 0;
int gOptTmpDirGiven = 0;
int gOptJobGiven = 0;
int gOptFileRefused = 0;
int gOptVuBkgndGiven = 0;
int gHistoryOn = 1;
int gToolBarOn = 1;
int gStatusBarOn = 1;
int gPositionalIndex = 0;

namespace {

constexpr int GBR_LIST_LINE_MAX = 267280;
constexpr int GBR_LIST_WORDS = 1024;

bool gOptInCommandLine = false;  // parsing a command-line word (not a settings string)
// -274x, -rs274x or -mda was given: the dialect of the named files, wherever it stood.
bool gOptFormatGiven = false;

// Copies a value into a fixed buffer; a value that does not fit is refused rather than cut,
// since a cut path names another file.
bool optCopy(char *out, size_t size, const char *begin, const char *end)
{
    size_t n = size_t(end - begin);
    if (n >= size) return false;
    std::memcpy(out, begin, n);
    out[n] = '\0';
    return true;
}

bool optHasExt(const char *path, const char *ext)
{
    char e[APP_PATH_MAX];
    pathSplitExt(path, nullptr, e);
    return strcasecmp(e, ext) == 0;
}

// The end of an option's word: the end of the text for a command-line word, the next blank
// in the settings strings.
const char *optWordEnd(const char *p)
{
    if (gOptInCommandLine) return p + std::strlen(p);
    while (*p && *p != ' ' && *p != '\t') ++p;
    return p;
}

bool optStarts(const char *p, const char *name) { return std::strncmp(p, name, std::strlen(name)) == 0; }

// "exactly": the name is followed by the end of its word or by the next option's sign.
bool optExactly(const char *p, const char *name)
{
    size_t n = std::strlen(name);
    if (std::strncmp(p, name, n) != 0) return false;
    char c = p[n];
    return c == '\0' || c == ' ' || c == '\t' || c == '+' || c == '-';
}

void optSetJobWorkDir()
{
    char dir[APP_PATH_MAX];
    pathSplit(gJobPath, dir, nullptr);
    if (!dir[0]) {
        // A job named without a directory lies in the current directory.
        if (GetCurrentDirectoryA(sizeof dir, dir) == 0) return;
    }
    if (!pathIsDirectory(dir)) return;
    appCopy(gWorkDir, sizeof gWorkDir, dir);
    appCreateWorkDir(gWorkDir);
}

void optPositional(const char *word)
{
    // A name cut to fit would be another file; passed over in silence, the open would show
    // an empty view as if the file had been read. The session starts as after a file that
    // cannot be found: empty, with nothing written.
    if (std::strlen(word) >= APP_GERBER_NAME_MAX) {
        std::string msg = "The file name is too long to be opened (" +
                          std::to_string(APP_GERBER_NAME_MAX - 1) + " characters at most):\n" +
                          std::string(word).substr(0, 200) + "...";
        MessageBoxA(HWND(), msg.c_str(), nullptr, MB_OK | MB_ICONSTOP);
        gOptFileRefused = 1;
        return;
    }
    if (gPositionalIndex == 1) appCopy(gJobPath, sizeof gJobPath, word);
    else if (gPositionalIndex == 2) appCopy(gAptPath, sizeof gAptPath, word);
    if (!appQueueGerberFile(word)) return;
    if (gGerberFileCount == 1) {
        if (!optHasExt(word, ".job")) {
            gCmdLineFiles = 1;
            // Without a dialect option Open sniffs each file, as its dialog's auto filter does:
            // an RS-274X file read as RS-274D draws only its regions.
            if (!gOptFormatGiven) gCmdLineFormat = APP_FORMAT_UNSET;
            gJobPath[0] = '\0';
        } else {
            gOptJobGiven = 1;
            if (!gOptTmpDirGiven) optSetJobWorkDir();
        }
    } else if (gGerberFileCount == 2 && !optHasExt(word, ".apt")) {
        gAptPath[0] = '\0';
    }
}

// Parses the '+' option at p.
void optPlus(const char *p)
{
    if (optStarts(p, "+hist")) gHistoryOn = 1;
    else if (optStarts(p, "+pch")) gPoexCheckBits |= 128;
    else if (optStarts(p, "+psrvapt")) gOptPreserveApt = 0;
    else if (optStarts(p, "+stb")) gToolBarOn = 1;
    else if (optStarts(p, "+ssb")) gStatusBarOn = 1;
    else if (optStarts(p, "+zch")) gPoexCheckBits |= 1;
    // +svt and anything else: ignored
}

// Parses a value option "<name><value>" when p starts with name; the value runs to the end
// of the word. Returns the end of the word when it matched, else null.
const char *optValue(const char *p, const char *name, const char **value)
{
    if (!optStarts(p, name)) return nullptr;
    *value = p + std::strlen(name);
    return optWordEnd(*value);
}

// Parses the '-' option at p; returns where the scan goes on.
const char *optMinus(const char *p)
{
    const char *v = nullptr;
    const char *end = nullptr;
    char buf[APP_PATH_MAX];

    if (optStarts(p, "-274x") || optStarts(p, "-rs274x")) {
        gCmdLineFiles = 1;
        gCmdLineFormat = APP_FORMAT_274X;
        gOptFormatGiven = true;
        if (optHasExt(gJobPath, ".job")) {
            appPoexOffForFile("rs274x.ctl", APP_POEX_FLAG_CTLNAME);
            gCmdLineFiles = 0;
        } else {
            gJobPath[0] = '\0';
        }
    } else if (optStarts(p, "-mda")) {
        gCmdLineFiles = 1;
        gCmdLineFormat = APP_FORMAT_MDA;
        gOptFormatGiven = true;
        gJobPath[0] = '\0';
    } else if (optStarts(p, "-atu")) {
        gGbrSelectMoves = 1;
    } else if ((end = optValue(p, "-apt:", &v))) {
        optCopy(gAptPath, sizeof gAptPath, v, end);
    } else if (optStarts(p, "-jvkshell")) {
        gOptJvkShell = 1;
    } else if ((end = optValue(p, "-arcres:", &v))) {
        if (optCopy(buf, sizeof buf, v, end)) gOptArcRes = std::strtod(buf, nullptr);
    } else if (optExactly(p, "-boxonly")) {
        gOptBoxOnly = 1;
    } else if ((end = optValue(p, "-cwd:", &v))) {
        if (optCopy(buf, sizeof buf, v, end) && pathIsDirectory(buf)) appCopy(gOptCwd, sizeof gOptCwd, buf);
    } else if ((end = optValue(p, "-client:", &v))) {
        if (optCopy(buf, sizeof buf, v, end)) {
            char *comma = std::strchr(buf, ',');
            if (comma) *comma = '\0';
            if (std::strlen(buf) < sizeof gNetHost) appCopy(gNetHost, sizeof gNetHost, buf);
            if (comma) gNetPort = std::atoi(comma + 1);
        }
    } else if ((end = optValue(p, "-filecolor:", &v))) {
        std::string copy(v, end);
        jobParseFileColors(copy.data());
    } else if ((end = optValue(p, "-fileoffset:", &v))) {
        std::string copy(v, end);
        jobParseFileOffsets(copy.c_str());
    } else if ((end = optValue(p, "-gbrexts:", &v))) {
        optCopy(gOptGbrExtsFile, sizeof gOptGbrExtsFile, v, end);
    } else if ((end = optValue(p, "-gbrlist:", &v))) {
        if (optCopy(buf, sizeof buf, v, end)) appReadGbrList(buf);
    } else if (optStarts(p, "-hist")) {
        gHistoryOn = 0;
    } else if (optExactly(p, "-hidewinmdctrls")) {
        gOptHideWinModeCtrls = 1;
    } else if ((end = optValue(p, "-includecnt:", &v))) {
        std::string copy(v, end);
        gOptIncludeCount = std::atoi(copy.c_str());
    } else if (optStarts(p, "-mnustrip")) {
        gOptMenuStrip = 1;
    } else if (optStarts(p, "-pch")) {
        gPoexCheckBits &= 127;
    } else if ((end = optValue(p, "-polywin:", &v))) {
        optCopy(gOptPolyWinFile, sizeof gOptPolyWinFile, v, end);
    } else if (optStarts(p, "-psrvapt")) {
        gOptPreserveApt = 1;
    } else if ((end = optValue(p, "-qmsg", &v))) {
        std::string copy(v, end);
        long n = std::strtol(copy.c_str(), nullptr, 10);
        if (n == 0) gOptQuitMessage = -1;
        else if (appQuitMessageAllowed(int(n))) gOptQuitMessage = int(n);
    } else if (optStarts(p, "-stb")) {
        gToolBarOn = 0;
    } else if (optStarts(p, "-ssb")) {
        gStatusBarOn = 0;
    } else if ((end = optValue(p, "-srwin:", &v))) {
        optCopy(gOptSrWinFile, sizeof gOptSrWinFile, v, end);
    } else if (optStarts(p, "-svt")) {
        // ignored
    } else if ((end = optValue(p, "-tmpdir:", &v))) {
        if (optCopy(buf, sizeof buf, v, end)) {
            gOptTmpDirGiven = 1;
            appCopy(gWorkDir, sizeof gWorkDir, buf);
            appCreateWorkDir(gWorkDir);
        }
    } else if ((end = optValue(p, "-vubkgnd:", &v))) {
        if (optCopy(buf, sizeof buf, v, end)) {
            gOptVuBkgndGiven = 1;
            gBackgroundColor = appParseRgb(buf);
            appPutColorSetting("VUBKGND", gBackgroundColor);
        }
    } else if ((end = optValue(p, "-datawin:", &v))) {
        optCopy(gOptDataWinFile, sizeof gOptDataWinFile, v, end);
    } else if ((end = optValue(p, "-drlinfo:", &v))) {
        optCopy(gOptDrlInfoFile, sizeof gOptDrlInfoFile, v, end);
    } else if (optExactly(p, "-winmode")) {
        gOptWinMode = 1;
    } else if (optStarts(p, "-zch")) {
        gPoexCheckBits &= ~1;
    } else if ((end = optValue(p, "-zoomwin:", &v))) {
        optCopy(gOptZoomWindow, sizeof gOptZoomWindow, v, end);
    }
    // -dbg[N] was taken before parsing; anything else is ignored.
    return end ? end : p + 1;
}

}  // namespace

void appResetOptions()
{
    gOptArcRes = -1.0;
    gOptDataWinFile[0] = gOptGbrExtsFile[0] = gOptCwd[0] = gOptZoomWindow[0] = '\0';
    gOptQuitMessage = 0;
    gNetPort = 0;
    gNetHost[0] = '\0';
    gOptJvkShell = gOptMenuStrip = gOptWinMode = gOptHideWinModeCtrls = 0;
    gOptTmpDirGiven = gOptJobGiven = gOptVuBkgndGiven = gOptFileRefused = 0;
    gHistoryOn = gToolBarOn = gStatusBarOn = 1;
    gPositionalIndex = 0;
    gOptPreserveApt = gOptBoxOnly = gOptIncludeCount = 0;
    gOptDrlInfoFile[0] = gOptPolyWinFile[0] = gOptSrWinFile[0] = '\0';
    gGbrSelectMoves = 0;
    gCmdLineFiles = 0;
    gCmdLineFormat = APP_FORMAT_UNSET;
    gOptFormatGiven = false;
    gGerberFileCount = 0;
    gJobPath[0] = '\0';
    gAptPath[0] = '\0';
}

int appParseOptions(const char *text)
{
    if (!text || !*text) return 0;
    if (*text != '-' && *text != '+') {
        optPositional(text);
        return 0;
    }
    const char *p = text;
    for (;;) {
        p = std::strpbrk(p, "+-");
        if (!p) break;
        if (*p == '+') {
            optPlus(p);
            ++p;
        } else {
            p = optMinus(p);
        }
    }
    if (gPoexCheckBits == 1) gPoexCheckBits = 0;
    return 0;
}

void appParseCommandWords(int argc, char *const *argv)
{
    // Only positional words advance the index, so "-dbg x.job" still opens x.job.
    int positional = 0;
    gOptInCommandLine = true;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char *w = argv[i];
        if (*w && *w != '-' && *w != '+') gPositionalIndex = ++positional;
        appParseOptions(w);
    }
    gOptInCommandLine = false;
}

void appSetPoexCheckMode(int mode)
{
    static const UINT ITEMS[3] = {APP_CMD_POEX_OFF, APP_CMD_POEX_SELF, APP_CMD_POEX_SELF_REENTRANT};
    static const int BITS[3] = {APP_POEX_OFF, APP_POEX_SELF_INTERSECT, APP_POEX_SELF_AND_REENTRANT};
    if (mode < 0 || mode > 2) mode = 0;
    if (gMainMenu) {
        for (int i = 0; i < 3; ++i)
            CheckMenuItem(gMainMenu, ITEMS[i], MF_BYCOMMAND | (i == mode ? MF_CHECKED : MF_UNCHECKED));
    }
    gPoexCheckBits = BITS[mode];
}

bool appQueueGerberFile(const char *word)
{
    if (gGerberFileCount >= APP_GERBER_LIST_MAX) return false;
    if (std::strlen(word) >= APP_GERBER_NAME_MAX) return false;
    appCopy(gGerberFileList[gGerberFileCount], APP_GERBER_NAME_MAX, word);
    ++gGerberFileCount;
    return true;
}

int appReadGbrList(const char *path)
{
    FileStream *fs = fsOpen(path, "rb");
    if (!fs) return 0;
    std::vector<char> line, work;
    try {
        line.resize(GBR_LIST_LINE_MAX);
        work.resize(GBR_LIST_LINE_MAX);
    } catch (const std::bad_alloc &) {
        char msg[APP_PATH_MAX + 64];
        std::snprintf(msg, sizeof msg, "Cannot allocate memory to read %s", path);
        MessageBoxA(HWND(), msg, nullptr, MB_OK);
        fsClose(fs);
        return 1;
    }
    std::vector<char *> words(GBR_LIST_WORDS + 1);
    while (fsReadTrimmedLine(line.data(), GBR_LIST_LINE_MAX, fs)) {
        std::memcpy(work.data(), line.data(), GBR_LIST_LINE_MAX);
        int n = strSplitCommandLine(work.data(), words.data(), GBR_LIST_WORDS + 1);
        for (int i = 0; i < n; ++i) appQueueGerberFile(words[i]);
    }
    fsClose(fs);
    if (gGerberFileCount > 0) {
        gCmdLineFiles = 1;
        if (!gOptFormatGiven) gCmdLineFormat = APP_FORMAT_UNSET;  // sniffed by Open
    }
    if (!gDebugLevel) DeleteFileA(path);
    return 0;
}

COLORREF appParseRgb(char *text)
{
    int part[3] = {0, 0, 0};
    char *p = text;
    for (int i = 0; i < 3 && p; ++i) {
        char *comma = std::strchr(p, ',');
        if (comma) *comma = '\0';
        part[i] = std::atoi(p) & 0xFF;
        p = comma ? comma + 1 : nullptr;
    }
    return COLORREF(part[0] | (part[1] << 8) | (part[2] << 16));
}

bool appQuitMessageAllowed(int message)
{
    return (message >= 0x8000 && message <= 0xBFFF) || (message >= 0xC000 && message <= 0xFFFF);
}
