// Path, string and number helpers of the shared library: guarded floating-point functions,
// path splitting, joining and extensions, file tests, temporary names, one directory search
// at a time, file size, seek and move, in-place word splitting, number texts.
//
// Paths are NUL-terminated texts of at most 259 characters (260-byte buffers). Both '/' and
// '\' separate components; joins add '/'; a drive prefix has no meaning. Every function
// that produces a path builds it in a scratch buffer first, so a result buffer may be the
// same as a source argument; results longer than 259 characters are cut there.
// The module keeps a little file-static state (temporary-name counter, the one search,
// gNumText) and is not reentrant: it runs on the calling (GUI) thread.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

#define PATH_BUFFER_SIZE 260

// Result of numFormatScaled (and a scratch of numFormatThousands).
extern char gNumText[64];

// ---- math (angles in radians) ----
// a - b*q with q = floor(a/b) for a >= 0, ceil(a/b) for a < 0.
double mathFmod(double a, double b);
// 0 and *out = tan(angle mod 2pi); 1 and *out = +-DBL_MAX when the quotient is not finite.
int mathTan(double angle, double *out);
// Always 0; *out = angle of (x, y) in (-pi, pi] with exact axis values.
int mathAtan2(double y, double x, double *out);
// 0 and *out = log10(x) for x > 0; else 1 and *out untouched.
int mathLog10(double x, double *out);
// 0 and *out = sqrt(x) for x >= 0; else 1 and *out untouched.
int mathSqrt(double x, double *out);
// Rotates (x, y) about the origin by angle, then offsets it by (dx, dy).
void mathRotatePoint(double *x, double *y, double dx, double dy, double angle);
// 0 when the angles agree within 0.001745 after each is brought near [0, 2pi]; else -1 or 1.
int mathCompareAngles(double a, double b);

// ---- paths and files ----
// Directory (without its last separator; a root keeps its '/') and name; either out may be
// null.
void pathSplit(const char *path, char *dir, char *name);
// Appends '/' unless the text is empty or already ends in a separator; returns the new end.
char *pathAddSlash(char *dir);
// out = dir, separator, name (no separator after an empty directory, none doubled).
char *pathJoin(char *out, const char *dir, const char *name);
// pathJoin, then the program-file name of it (no suffix on this system).
char *pathJoinExe(char *out, const char *dir, const char *program);
// Replaces the extension of the name (a '.' in the directory does not count). When the
// name (not the directory) has an upper-case letter and no lower-case one, the new
// extension is written in upper case. An empty extension removes the old one.
char *pathReplaceExt(char *out, const char *path, const char *ext);
// The same with the new extension's letter case unchanged.
char *pathReplaceExtAsIs(char *out, const char *path, const char *ext);
// stem = path up to the last '.' of its name; ext = that '.' and the rest, or empty.
void pathSplitExt(const char *path, char *stem, char *ext);
// 1 when a file or directory matches (wildcards '*' and '?' allowed); 0 for an empty path
// or no match. Ends any search of pathFindFirst.
int pathExists(const char *path);
// Nonzero when the path names an existing directory (one trailing separator ignored).
int pathIsDirectory(const char *path);
// 1 when the full paths are equal without regard to case, 0 when not, 2 when either cannot
// be made a full path.
int pathIsSameFile(const char *a, const char *b);
// A name "!NNNNNNN.TMP" in the work directory (gWorkDir, else the current directory) that
// does not exist yet, in out (or in a buffer of the module when out is null). The file is
// not created.
char *pathMakeTempName(char *out);
// Like pathMakeTempName, but creates the file (exclusively, so the name is reserved even
// against another process; readable by its owner only), taking the next name on a clash. Returns out (or the module's
// buffer), or null when no file could be created. With handle non-null the file stays
// open for reading and writing and its handle is stored there; else it is closed.
char *pathCreateTempFile(char *out, HANDLE *handle = nullptr);
// The same two in a directory of the caller's (null or empty: the work directory as above).
char *pathMakeTempNameIn(const char *directory, char *out);
char *pathCreateTempFileIn(const char *directory, char *out, HANDLE *handle = nullptr);
// One search at a time: 0 and out = pathJoin(directory of the pattern, name) for each
// match, -1 when there is none (or no more: the search is then closed).
int pathFindFirst(const char *pattern, char *out);
int pathFindNext(char *out);
int pathFindClose();
// Full path of the first existing file: the name in the current directory, then in each
// directory of the ';'-separated list. Null when none exists.
char *pathSearchList(const char *list, const char *name, char *out);
// Every '/' becomes '\'; 1 when any was changed.
int pathToBackslashes(char *path);

// Size and seek of an open file handle: 32-bit forms, and the 64-bit forms of the
// translation engine. Method 0 from the start, 1 from the current position, 2 from the end.
// The 32-bit forms give -1 when the size or position does not fit, the 64-bit ones on failure.
LONG fileGetSize(HANDLE file);
int64_t fileGetSize64(HANDLE file);
LONG fileSeek(HANDLE file, LONG distance, int method);
int64_t fileSeek64(HANDLE file, int64_t distance, int method);
// 1 when the file now stands under the destination name (moved, or copied and the source
// deleted); 0 otherwise, after an error box captioned with the destination.
int fileMove(const char *src, const char *dst);

// ---- texts ----
// The splitters store at most n - 1 pointers into the text (which they modify) and a null
// pointer behind them, and return the number stored.
// Words are runs of graphic 7-bit characters; the last allowed word runs to the end.
int strSplitWords(char *text, char **words, int n);
// Blank-separated items with "double" and 'single' quoted items.
int strSplitQuoted(char *text, char **items, int n);
// A program's own command line: a first item in doubled quotes, then strSplitQuoted.
int strSplitCommandLine(char *text, char **items, int n);
// NUL-separated strings ending with an empty one (a multi-select dialog result).
int strSplitNulList(char *list, char **items, int n);
// The first character of text that occurs in set, or null.
const char *strFindAny(const char *text, const char *set);
char *strFindAny(char *text, const char *set);
// Value of the leading decimal digits (0 when none), wrapped to 32 bits.
LONG strParseDigits(const char *text);

// ---- number texts ----
// value as decimal text with as many decimals as the resolution needs, trailing zeros
// dropped, in out of width bytes (terminator included).
char *numFormatReal(double value, double resolution, char *out, int width);
// value / scale with as many decimals as the smallest power of ten >= scale has zeros,
// into gNumText (empty for scale 0).
char *numFormatScaled(LONG value, LONG scale);
// numFormatScaled copied into out (64 bytes suffice); gNumText itself when out is null.
char *numFormatScaledTo(LONG value, LONG scale, char *out);
