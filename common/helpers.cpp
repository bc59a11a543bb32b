// Path, string and number helpers: small free functions over NUL-terminated buffers and
// the module's file-static state (temporary-name counter, the one open directory search,
// the number text). File access goes through the platform layer.
#include "common/helpers.h"

#include <cctype>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/app_services.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"

// numFormatScaled, numFormatScaledTo and numFormatThousands share this buffer, so a caller that
// needs two of their texts at once must copy the first before asking for the second.
char gNumText[64];

namespace {

const double TWO_PI = 6.283185307179586;
const int32_t TEMP_NAME_RANGE = 268435455;
const int MAX_EXT = 255;

// Next number to try. It outlives the call, so a name already handed out is not offered again
// before the counter wraps, even if its file was never created.
int32_t gTempNameCounter = 0;
char gTempNameBuffer[PATH_BUFFER_SIZE];
HANDLE gFindHandle = INVALID_HANDLE_VALUE;
char gFindDir[PATH_BUFFER_SIZE];
int gReplaceExtAsIs = 0;

bool pathIsSep(char c) { return c == '/' || c == '\\'; }

// Copies at most PATH_BUFFER_SIZE - 1 characters and a terminator.
void pathCopy(char *dst, const char *src) { snprintf(dst, PATH_BUFFER_SIZE, "%s", src ? src : ""); }

// Appends src behind the text in dst (a path buffer), cut at the buffer's end.
void pathAppend(char *dst, const char *src)
{
    size_t len = strlen(dst);
    if (len < PATH_BUFFER_SIZE - 1) snprintf(dst + len, PATH_BUFFER_SIZE - len, "%s", src);
}

// Index of the start of the name part: behind the last separator.
size_t pathNameStart(const char *p)
{
    // For "a/b.c/d" the result is 6. A path ending in a separator yields the index of its
    // terminator, which gives an empty name.
    size_t start = 0;
    for (size_t i = 0; p[i]; i++)
        if (pathIsSep(p[i])) start = i + 1;
    return start;
}

bool strIsGraphic(int c) { return c >= 0x21 && c <= 0x7E; }

// Brings an angle near [-0.002, 2pi + 0.002] by whole turns.
double mathNormaliseAngle(double a)
{
    // Taking 2pi from infinity leaves infinity, so the loops below would never end.
    if (!std::isfinite(a)) return a;
    // Far-out values would take forever by single turns (or never move at all).
    if (std::fabs(a) > 1e6) a = std::fmod(a, TWO_PI);
    while (a < -0.002) a += TWO_PI;
    while (a > 6.285185307179586) a -= TWO_PI;
    return a;
}

}  // namespace

// ---- math ----

double mathFmod(double a, double b)
{
    // For a positive b the quotient is cut towards zero and the result keeps the sign of a:
    // mathFmod(-7, 3) takes ceil(-2.33) = -2 and gives -1, not 2.
    double q = a >= 0 ? std::floor(a / b) : std::ceil(a / b);
    return a - b * q;
}

int mathTan(double angle, double *out)
{
    double r = mathFmod(angle, TWO_PI);
    double c = std::cos(r), s = std::sin(r);
    // Asks whether |s / c| fits a double without dividing first. At M_PI / 2 the computed cosine
    // is about 6e-17 rather than 0, so the result there is a finite value near 1.6e16 with return
    // 0.
    if (std::fabs(c) * DBL_MAX >= std::fabs(s)) {
        *out = s / c;
        return 0;
    }
    *out = s * c >= 0 ? DBL_MAX : -DBL_MAX;
    return 1;
}

int mathAtan2(double y, double x, double *out)
{
    // The axes are decided before std::atan2 is asked. A y of -0.0 compares equal to 0, so with a
    // negative x it gives +pi where std::atan2 would give -pi; the origin gives 0.
    if (y == 0) *out = x >= 0 ? 0.0 : M_PI;
    else if (x == 0) *out = y > 0 ? M_PI / 2 : -M_PI / 2;
    else *out = std::atan2(y, x);
    return 0;
}

int mathLog10(double x, double *out)
{
    if (!(x > 0)) return 1;
    *out = std::log10(x);
    return 0;
}

int mathSqrt(double x, double *out)
{
    if (!(x >= 0)) return 1;
    *out = std::sqrt(x);
    return 0;
}

void mathRotatePoint(double *x, double *y, double dx, double dy, double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    double nx = *x * c - *y * s + dx;
    double ny = *x * s + *y * c + dy;
    *x = nx;
    *y = ny;
}

int mathCompareAngles(double a, double b)
{
    double d = mathNormaliseAngle(a) - mathNormaliseAngle(b);
    // Equality here does not chain: 0 and 0.001 agree, 0.001 and 0.002 agree, yet 0 against 0.002
    // gives -1. A sort that needs a strict order cannot rely on it.
    if (std::fabs(d) < 0.001745) return 0;
    return d < 0 ? -1 : 1;
}

// ---- paths ----

void pathSplit(const char *path, char *dir, char *name)
{
    char buf[PATH_BUFFER_SIZE];
    pathCopy(buf, path);
    // A leading separator is left out of the search so that the root survives as a directory: "/a"
    // gives "/" and "a", "/a/b" gives "/a" and "b", and a plain "a" gives an empty directory.
    size_t start = pathIsSep(buf[0]) ? 1 : 0;
    size_t last = 0;
    bool found = false;
    for (size_t i = start; buf[i]; i++)
        if (pathIsSep(buf[i])) {
            last = i;
            found = true;
        }
    char d[PATH_BUFFER_SIZE], n[PATH_BUFFER_SIZE];
    size_t dirLen = found ? last : start;
    memcpy(d, buf, dirLen);
    d[dirLen] = '\0';
    pathCopy(n, buf + (found ? last + 1 : start));
    if (dir) memcpy(dir, d, dirLen + 1);
    if (name) pathCopy(name, n);
}

char *pathAddSlash(char *dir)
{
    size_t len = strlen(dir);
    if (len == 0 || pathIsSep(dir[len - 1])) return dir + len;
    if (len >= PATH_BUFFER_SIZE - 1) return dir + len;  // no room left in a path buffer
    dir[len] = '/';
    dir[len + 1] = '\0';
    return dir + len + 1;
}

char *pathJoin(char *out, const char *dir, const char *name)
{
    char buf[PATH_BUFFER_SIZE];
    pathCopy(buf, dir);
    pathAddSlash(buf);
    pathAppend(buf, name ? name : "");
    pathCopy(out, buf);
    return out;
}

char *pathJoinExe(char *out, const char *dir, const char *program)
{
    char buf[PATH_BUFFER_SIZE];
    pathJoin(buf, dir, program);
    pathReplaceExt(buf, buf, ".exe");
    pathCopy(out, sysProgramFileName(buf).c_str());
    return out;
}

char *pathReplaceExt(char *out, const char *path, const char *ext)
{
    char buf[PATH_BUFFER_SIZE];
    pathCopy(buf, path);
    size_t nameStart = pathNameStart(buf);
    if (char *dot = strrchr(buf + nameStart, '.')) *dot = '\0';
    // Case is judged after the old extension has been cut, so just the stem counts: with ".tmp",
    // "PLOT.gbr" becomes "PLOT.TMP", "Plot.GBR" becomes "Plot.tmp", and "123.GBR" has no letters
    // left and becomes "123.tmp".
    bool upper = false, lower = false;
    for (const char *p = buf + nameStart; *p && !lower; p++) {
        if (islower((unsigned char)*p)) lower = true;
        else if (isupper((unsigned char)*p)) upper = true;
    }
    char e[MAX_EXT + 1];
    snprintf(e, sizeof e, "%s", ext ? ext : "");
    if (upper && !lower && !gReplaceExtAsIs)
        for (char *p = e; *p; p++) *p = (char)toupper((unsigned char)*p);
    // No '.' is supplied here: ext has to bring its own, or "a.x" with "y" turns into "ay".
    pathAppend(buf, e);
    pathCopy(out, buf);
    return out;
}

char *pathReplaceExtAsIs(char *out, const char *path, const char *ext)
{
    gReplaceExtAsIs = 1;
    pathReplaceExt(out, path, ext);
    gReplaceExtAsIs = 0;
    return out;
}

void pathSplitExt(const char *path, char *stem, char *ext)
{
    char buf[PATH_BUFFER_SIZE];
    pathCopy(buf, path);
    char e[PATH_BUFFER_SIZE] = "";
    if (char *dot = strrchr(buf + pathNameStart(buf), '.')) {
        pathCopy(e, dot);
        *dot = '\0';
    }
    if (stem) pathCopy(stem, buf);
    if (ext) pathCopy(ext, e);
}

int pathExists(const char *path)
{
    if (!path || !*path) return 0;
    char found[PATH_BUFFER_SIZE];
    // This takes over the module's one search. pathMakeTempNameIn, pathCreateTempFileIn,
    // pathSearchList and fileMove come through here too, so calling one of them inside a
    // pathFindFirst/pathFindNext loop makes the next pathFindNext return -1 as if there were no
    // more matches.
    int rc = pathFindFirst(path, found);
    pathFindClose();
    return rc == 0 ? 1 : 0;
}

int pathIsDirectory(const char *path)
{
    if (!path || !*path) return 0;
    char buf[PATH_BUFFER_SIZE];
    pathCopy(buf, path);
    size_t len = strlen(buf);
    // One trailing separator is dropped; the root keeps its own.
    if (len > 1 && pathIsSep(buf[len - 1])) buf[len - 1] = '\0';
    DWORD attr = GetFileAttributesA(buf);
    if (attr == INVALID_FILE_ATTRIBUTES) return 0;
    return (attr & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int pathIsSameFile(const char *a, const char *b)
{
    char fa[PATH_BUFFER_SIZE], fb[PATH_BUFFER_SIZE];
    DWORD na = GetFullPathNameA(a, sizeof fa, fa, nullptr);
    DWORD nb = GetFullPathNameA(b, sizeof fb, fb, nullptr);
    // GetFullPathNameA returns 0 on failure and the needed size when the buffer is too small.
    // Result 2 is nonzero as well, so callers have to compare with 1. The path texts are compared,
    // not the files.
    if (na == 0 || na >= sizeof fa || nb == 0 || nb >= sizeof fb) return 2;
    return strcasecmp(fa, fb) == 0 ? 1 : 0;
}

char *pathMakeTempName(char *out) { return pathMakeTempNameIn(nullptr, out); }

char *pathMakeTempNameIn(const char *directory, char *out)
{
    char *result = out ? out : gTempNameBuffer;
    char dir[PATH_BUFFER_SIZE];
    if (directory && directory[0]) {
        pathCopy(dir, directory);
    } else if (gWorkDir[0]) {
        pathCopy(dir, gWorkDir);
    } else {
        DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
        if (n == 0 || n >= sizeof dir) dir[0] = '\0';
    }
    int32_t start = gTempNameCounter, n = start;
    char name[32];
    char buf[PATH_BUFFER_SIZE];
    do {
        snprintf(name, sizeof name, "!%07" PRId32 ".TMP", n);
        pathJoin(buf, dir, name);
        // Advancing before the test leaves the counter one past the name in use. With 5 in the
        // counter and the files for 5 and 6 present, the loop settles on "!0000007.TMP" and stores
        // 8. Coming back to start ends it after one full turn.
        n = (n + 1) % TEMP_NAME_RANGE;
    } while (pathExists(buf) && n != start);
    gTempNameCounter = n;
    pathCopy(result, buf);
    return result;
}

char *pathCreateTempFile(char *out, HANDLE *handle) { return pathCreateTempFileIn(nullptr, out, handle); }

char *pathCreateTempFileIn(const char *directory, char *out, HANDLE *handle)
{
    char *result = out ? out : gTempNameBuffer;
    if (handle) *handle = INVALID_HANDLE_VALUE;
    // Names skipped by pathMakeTempName exist already; a clash here means another
    // process took the name in between, so the next one is tried.
    for (int attempt = 0; attempt < 1000; attempt++) {
        char buf[PATH_BUFFER_SIZE];
        pathMakeTempNameIn(directory, buf);
        HANDLE h = CreateFileA(buf, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, HANDLE());
        if (h == INVALID_HANDLE_VALUE) {
            // A name clash is worth another try. Other failures, such as a missing directory,
            // would repeat with the next name, so they end the attempts at once.
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return nullptr;
        }
        if (handle) *handle = h;
        else CloseHandle(h);
        pathCopy(result, buf);
        return result;
    }
    return nullptr;
}

int pathFindClose()
{
    if (gFindHandle != INVALID_HANDLE_VALUE) {
        FindClose(gFindHandle);
        gFindHandle = INVALID_HANDLE_VALUE;
    }
    return 0;
}

int pathFindFirst(const char *pattern, char *out)
{
    char name[PATH_BUFFER_SIZE];
    pathSplit(pattern, gFindDir, name);
    pathFindClose();
    // The system search takes '/' only; the pattern is rebuilt from its two parts.
    char search[PATH_BUFFER_SIZE];
    pathJoin(search, gFindDir, name);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(search, &fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    gFindHandle = h;
    pathJoin(out, gFindDir, fd.cFileName);
    return 0;
}

int pathFindNext(char *out)
{
    if (gFindHandle == INVALID_HANDLE_VALUE) return -1;
    WIN32_FIND_DATAA fd;
    if (!FindNextFileA(gFindHandle, &fd)) {
        // A loop that runs to the end needs no pathFindClose. One that leaves early keeps the
        // handle open until pathFindClose or the next pathFindFirst or pathExists.
        pathFindClose();
        return -1;
    }
    pathJoin(out, gFindDir, fd.cFileName);
    return 0;
}

char *pathSearchList(const char *list, const char *name, char *out)
{
    char candidate[PATH_BUFFER_SIZE];
    char full[PATH_BUFFER_SIZE];
    // The current directory goes first, as ".": with the list "a;;b" and the name "x" the order is
    // "./x", "a/x", "b/x".
    pathJoin(candidate, ".", name);
    const char *p = list ? list : "";
    for (;;) {
        DWORD n = GetFullPathNameA(candidate, sizeof full, full, nullptr);
        if (n > 0 && n < sizeof full && pathExists(full)) {
            pathCopy(out, full);
            return out;
        }
        // Next non-empty entry of the list.
        while (*p == ';') p++;
        if (!*p) return nullptr;
        const char *end = strchr(p, ';');
        size_t len = end ? (size_t)(end - p) : strlen(p);
        char entry[PATH_BUFFER_SIZE];
        if (len >= sizeof entry) len = sizeof entry - 1;
        memcpy(entry, p, len);
        entry[len] = '\0';
        p += end ? (size_t)(end - p) : strlen(p);
        pathJoin(candidate, entry, name);
    }
}

int pathToBackslashes(char *path)
{
    int changed = 0;
    for (char *p = path; *p; p++)
        if (*p == '/') {
            *p = '\\';
            changed = 1;
        }
    return changed;
}

// ---- files ----

int64_t fileGetSize64(HANDLE file)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return -1;
    return size.QuadPart;
}

LONG fileGetSize(HANDLE file)
{
    int64_t size = fileGetSize64(file);
    // A failed query is already -1 in 64 bits and passes through the cast unchanged.
    return size > INT32_MAX ? -1 : (LONG)size;
}

int64_t fileSeek64(HANDLE file, int64_t distance, int method)
{
    LARGE_INTEGER d, pos;
    d.QuadPart = distance;
    if (!SetFilePointerEx(file, d, &pos, (DWORD)method)) return -1;
    return pos.QuadPart;
}

LONG fileSeek(HANDLE file, LONG distance, int method)
{
    int64_t pos = fileSeek64(file, distance, method);
    // The seek has already happened when the position is checked, so -1 for a position above
    // INT32_MAX comes with a moved file pointer.
    return pos > INT32_MAX ? -1 : (LONG)pos;
}

int fileMove(const char *src, const char *dst)
{
    // A missing source returns 0 straight away, without the error box.
    if (!pathExists(src)) return 0;
    if (MoveFileExA(src, dst, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 1;
    if (MoveFileA(src, dst)) return 1;
    if (CopyFileA(src, dst, FALSE)) {
        DeleteFileA(src);
        return 1;
    }
    // Kept at once, because rename and the calls after it may change the last error; the box then
    // explains the failed copy.
    DWORD code = GetLastError();
    if (rename(src, dst) == 0) return 1;
    char text[256];
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, text, sizeof text, nullptr))
        text[0] = '\0';
    MessageBoxA(HWND(), text, dst, MB_OK | MB_ICONERROR);
    return 0;
}

// ---- texts ----

int strSplitWords(char *text, char **words, int n)
{
    int count = 0;
    if (n <= 0) return 0;
    char *p = text;
    for (;;) {
        while (*p && !strIsGraphic((unsigned char)*p)) p++;
        if (!*p || count == n - 1) break;
        // True when this word takes the last free slot. It is then left uncut and keeps the rest
        // of the text: with n = 3, "a b c" gives "a" and "b c", and the third slot holds the null
        // pointer.
        bool lastAllowed = count >= n - 2;
        words[count++] = p;
        while (strIsGraphic((unsigned char)*p)) p++;
        if (lastAllowed || !*p) break;
        *p++ = '\0';
    }
    words[count] = nullptr;
    return count;
}

int strSplitQuoted(char *text, char **items, int n)
{
    int count = 0;
    if (n <= 0) return 0;
    char *p = text;
    for (;;) {
        while (*p == ' ') p++;
        if (!*p || count == n - 1) break;
        bool lastAllowed = count >= n - 2;
        char *start = p, *end = nullptr;
        if (*p == '"') {
            start = p + 1;
            end = strchr(start, '"');
            // The closing quote becomes a blank so that the shared ending below cuts there as at a
            // plain blank. The last allowed item is not cut: with n = 3, the text a "b c" d gives
            // "a" and "b c  d".
            if (end) *end = ' ';
            else end = start + strlen(start);
        } else if (*p == '\'') {
            // A single quote closes the item only in front of a blank or the end, so 'it's here'
            // yields "it's here". Without such a quote the opening mark is ordinary text: 'tis so
            // gives "'tis" and "so".
            for (char *q = p + 1; *q; q++)
                if (*q == '\'' && (q[1] == ' ' || q[1] == '\0')) {
                    end = q;
                    break;
                }
            if (end) {
                start = p + 1;
                *end = ' ';
            }
        }
        if (!end) {
            end = strchr(start, ' ');
            if (!end) end = start + strlen(start);
        }
        items[count++] = start;
        if (!*end || lastAllowed) break;
        *end = '\0';
        p = end + 1;
    }
    items[count] = nullptr;
    return count;
}

int strSplitCommandLine(char *text, char **items, int n)
{
    if (n <= 0) return 0;
    if (!(text[0] == '"' && text[1] == '"')) return strSplitQuoted(text, items, n);
    if (n == 1) {
        items[0] = nullptr;
        return 0;
    }
    char *start = text + 2;
    char *q = strchr(start, '"');
    items[0] = start;
    if (!q) {
        items[1] = nullptr;
        return 1;
    }
    char *rest;
    if (q[1] == '"') {
        *q = '\0';
        rest = q + 2;
    } else {
        *q = '\0';
        rest = q + 1;
        // Here the whole line sits in an outer pair of quotes, whose closing one is blanked out:
        // ""C:/a b/p.exe" x "y z"" gives "C:/a b/p.exe", "x" and "y z".
        if (char *lastQuote = strrchr(rest, '"')) *lastQuote = ' ';
    }
    return 1 + strSplitQuoted(rest, items + 1, n - 1);
}

int strSplitNulList(char *list, char **items, int n)
{
    int count = 0;
    if (n <= 0) return 0;
    char *p = list;
    if (*p == '\0') {
        // p[1] is read even for an empty list, so list must hold at least two bytes.
        if (p[1] == '\0' || n == 1) {
            items[0] = nullptr;
            return 0;
        }
        items[count++] = p;  // an empty directory in front of the names
        p++;
    }
    while (*p && count < n - 1) {
        items[count++] = p;
        p += strlen(p) + 1;
    }
    items[count] = nullptr;
    return count;
}

const char *strFindAny(const char *text, const char *set) { return strpbrk(text, set); }

char *strFindAny(char *text, const char *set) { return strpbrk(text, set); }

LONG strParseDigits(const char *text)
{
    // Unsigned accumulation: the value wraps as a 32-bit integer without undefined overflow.
    uint32_t v = 0;
    // No sign or leading blank is accepted: "-5" gives 0, "12ab" gives 12, and "4294967297" wraps
    // to 1.
    for (const char *p = text; *p >= '0' && *p <= '9'; p++) v = v * 10u + (uint32_t)(*p - '0');
    return (LONG)v;
}

// ---- number texts ----

char *numFormatReal(double value, double resolution, char *out, int width)
{
    static const double STEPS[16] = {1,    1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                     1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
    if (!out || width <= 0) return out;
    bool negative = value < 0;
    if (negative) value = -value;
    int room = width - (negative ? 2 : 1);
    // 16 decimals remain when the resolution is below 1e-15. Otherwise the first step not above it
    // decides: 0.01 gives two decimals, so 3.14159 becomes "3.14", and 2.999 becomes "3.00" and
    // then "3".
    int d = 16;
    for (int i = 0; i < 16; i++)
        if (resolution >= STEPS[i]) {
            d = i;
            break;
        }
    char digits[64];
    if (d == 0) {
        // Truncation to 32 bits; values outside are beyond the function's range and are
        // held at its ends rather than converted with undefined behaviour.
        double r = value + 0.5;
        int32_t iv = !(r == r) ? 0 : r >= 2147483647.0 ? INT32_MAX : (int32_t)r;
        snprintf(digits, sizeof digits, "%" PRId32, iv);
    } else {
        snprintf(digits, sizeof digits, "%.*f", d, value);  // cut at 63 characters
        if (strchr(digits, '.')) {
            size_t len = strlen(digits);
            while (len > 0 && digits[len - 1] == '0') digits[--len] = '\0';
            if (len > 0 && digits[len - 1] == '.') digits[--len] = '\0';
        }
    }
    // A value that rounds to nothing loses its sign: -0.001 at resolution 0.01 prints as "0", not
    // "-0".
    if (strcmp(digits, "0") == 0) {
        snprintf(out, (size_t)width, "0");
        return out;
    }
    if (room < 0) {
        out[0] = '\0';
        return out;
    }
    if ((int)strlen(digits) > room) digits[room] = '\0';
    snprintf(out, (size_t)width, "%s%s", negative ? "-" : "", digits);
    return out;
}

char *numFormatScaled(LONG value, LONG scale)
{
    if (scale == 0) {
        gNumText[0] = '\0';
        return gNumText;
    }
    // 64-bit arithmetic: the magnitude of the most negative value stays representable.
    int64_t v = value, s = scale;
    // The sign is kept apart because the whole part alone can lose it: -5 at scale 1000 has a
    // whole part of 0 and must print as "-0.005".
    const char *sign = "";
    if (v < 0) {
        sign = "-";
        v = -v;
    }
    int64_t c = 1;
    while (c < s) c *= 10;
    int64_t ip = v / s, rem = v % s;
    double fraction = (double)rem * ((double)c / (double)s);
    int64_t f = (int64_t)std::floor(fraction + 0.5);
    char frac[32];
    // Adding c keeps the leading zeros, and its own leading 1 is then overwritten by the point.
    // For 1005 at scale 1000, f is 5, "1005" becomes ".005" and the result is "1.005". For 5 at
    // scale 8, c is 10, f is 6 and the result is "0.6".
    snprintf(frac, sizeof frac, "%" PRId64, c + f % c);
    frac[0] = '.';
    snprintf(gNumText, sizeof gNumText, "%s%" PRId64 "%s", sign, ip, frac);
    return gNumText;
}

char *numFormatScaledTo(LONG value, LONG scale, char *out)
{
    numFormatScaled(value, scale);
    if (!out) return gNumText;
    memcpy(out, gNumText, strlen(gNumText) + 1);
    return out;
}
