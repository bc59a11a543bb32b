// trennox: RS-274X rewrite and split. One pass reads the input record by record and either
// writes a rewritten file (unique D-codes, MACROn names, converted coordinate format,
// regions written anew and broken by vantrix) or cuts the input into blocks for a split
// at each later group of aperture definitions. Owns the run's options, logs, tables and
// buffers; all of it is reset at the start of every run.
#include "common/trennox.h"

#include "common/filestream.h"
#include "common/vantrix_api.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

int gTrxEngineBuild = 0;

namespace {

constexpr int TRX_BUFFER_SIZE = 32768;
constexpr int TRX_FIRST_BLOCKS = 64;
// Largest magnitude a coordinate may have under -fmt:auto before the pass is given up for a retry
// with fewer decimals. A fixed format is tested against the 32-bit range instead.
constexpr int64_t TRX_OVERFLOW_LIMIT = 214748363;
constexpr const char *TRX_REVISION = "2.14";
constexpr const char *TRX_SILENT_LOG = "trennox.log";
constexpr const char *TRX_PLOT_LOG = "plot.log";

// A log or message stream; text streams store LF as CR LF.
struct TrxStream {
    FILE *fp = nullptr;
    bool text = false;
};

// A run of input records of one sort. trxSplit cuts the file at block ends, so the offsets must be
// true file positions.
struct TrxBlock {
    // Input offset just after the block's last record. trxConvert moves it forward before each
    // read, so it is final once a record opens the next block.
    long endOffset = 0;
    int definesApertures = 0;
    int dcodeCount = 0;
    std::vector<int> dcodes;
    bool parameter = false;  // a run of parameter records (else data records)
};

enum TrxZeroMode { TRX_ZERO_NONE, TRX_ZERO_L, TRX_ZERO_T, TRX_ZERO_D };

// intDigits and decDigits change to the output format in trxSetupConversion, while total keeps the
// input width that trxReadValue still needs.
struct TrxAxis {
    int intDigits = 2;
    int decDigits = 3;
    int total = 5;        // digits as the format statement gave them
    int64_t factor = 1;   // multiply by this, or
    int64_t divisor = 0;  // divide by this (0: not dividing)
};

// Options.
bool gRewrite;
std::string gOutPath, gSplitBase, gLogPath, gInputPath;
// The format N.M held as 10 * N + M, so 24 means 2.4. A value below 1 means no fixed format.
int gTargetFormat;
bool gAutoFormat;
// Contours with more vertices than this are cut up by vantrix; 0 turns the cutting off.
int gMaxVertices;
bool gDebug, gDebugPoly, gMacroDrawsOk, gSilent, gAppendLog;

// Streams.
TrxStream gMsg, gLog, gSilentLog, gLogFile;
FILE *gIn;
// The rewrite goes to a temporary file beside the output (gOutTemp), in blocks of gOutText,
// and takes the output's name by one rename when the pass ends well.
FileStream *gOut;
std::string gOutTemp, gOutText;
bool gOutFailed, gOutRenamed;

// Input.
std::vector<char> gBuffer;
int gBufLen, gBufPos;
// Counts bytes handed out by trxNextChar, not bytes read into the buffer, so it is the file
// position after the current record.
long gByteCount;
bool gInputEnded;
std::string gRecord;
int gParamRecords, gDataRecords;

// Tables.
std::vector<int> gDcodeState, gDcodeTranslation;
// A macro's place in this list plus one is the number in its new name, so entries must stay in
// order of definition.
std::vector<std::string> gMacroNames;
// Output D-codes defined through a macro. trxSelectAperture looks them up to tell macro apertures
// from the others.
std::vector<int> gMacroApertures;
std::vector<TrxBlock> gBlocks;
int gFinalBlockCount;

// Counters and pass state.
int gErrors, gMacroDraws, gZeroAreaUses, gChanges, gRenumbered;
bool gOverflow;
// gOverflowCount grows by one for each pass that overflowed and is kept between passes, since
// trxAutoChoose takes that many decimals off its proposal.
int gOverflowCount, gLastAutoTarget, gPassTarget;
int gLastMacroReported, gLastZeroReported;
int gGroup, gLastLoggedGroup;
int gArcMode;
bool gSelectedMacro, gSelectedZero;
// Holds the output number, not the number in the input.
int gSelectedDcode;
bool gBoundError;  // an input beyond the tracked limits: no output, result -1
int gVantrixHandle;

// Format state.
TrxZeroMode gZeroMode;
bool gIncremental, gConversion;
TrxAxis gAxisX, gAxisY;

// Region state: outside, or inside with gOutline holding x, y pairs.
bool gInRegion, gRegionWritten;
// Vertices stay in input units here, and trxWritePiece converts them when it writes.
std::vector<int> gOutline;
int64_t gPosX, gPosY;

// Formats twice: the first call only measures, the second writes into a string of the right size
// plus the terminator. A va_list is used up by one pass, hence the copy. A stream without a file
// swallows the message.
void trxVPrint(const TrxStream &s, const char *fmt, va_list ap)
{
    if (!s.fp) return;
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return;
    std::string text(size_t(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, ap);
    text.resize(size_t(n));
    if (s.text) {
        std::string crlf;
        crlf.reserve(text.size() + 16);
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        text.swap(crlf);
    }
    fwrite(text.data(), 1, text.size(), s.fp);
}

__attribute__((format(printf, 2, 3))) void trxPrint(const TrxStream &s, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    trxVPrint(s, fmt, ap);
    va_end(ap);
}

__attribute__((format(printf, 1, 2))) void trxLog(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    trxVPrint(gLog, fmt, ap);
    va_end(ap);
}

__attribute__((format(printf, 1, 2))) void trxMsg(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    trxVPrint(gMsg, fmt, ap);
    va_end(ap);
}

// Opens a file for appending without following a symbolic link at its name.
FILE *trxOpenAppendNoFollow(const char *path)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, "ab");
    // After a successful fdopen the FILE owns the descriptor; it needs closing here only when that
    // call failed.
    if (!fp) close(fd);
    return fp;
}

// Streams are copied freely, so gLog and gMsg may hold the same FILE as gSilentLog. Just the
// owning stream is to be closed, and the copies must not be used afterwards. stderr is left open.
void trxCloseStream(TrxStream *s)
{
    if (s->fp && s->fp != stderr) fclose(s->fp);
    s->fp = nullptr;
}

// Sets the input-bound failure once, with its message in the log.
__attribute__((format(printf, 1, 2))) void trxBoundError(const char *fmt, ...)
{
    if (!gBoundError) {
        va_list ap;
        va_start(ap, fmt);
        trxVPrint(gLog, fmt, ap);
        va_end(ap);
    }
    gBoundError = true;
}

// A short write is only noted in gOutFailed and the text is dropped, so the pass runs on.
// trxFinishOutput then refuses the result.
void trxFlushOutput()
{
    if (!gOut || gOutText.empty()) return;
    if (fsWrite(gOut, gOutText.data(), DWORD(gOutText.size())) != gOutText.size()) gOutFailed = true;
    gOutText.clear();
}

// Does nothing without an output file, which lets the record handlers call it in split mode as
// well.
void trxWriteLine(const std::string &line)
{
    if (!gOut) return;
    gOutText += line;
    gOutText += "\r\n";
    if (gOutText.size() >= 65536) trxFlushOutput();
}

// Creates the temporary file of the rewrite exclusively (another name on a clash).
bool trxCreateOutput()
{
    gOutFailed = false;
    gOutText.clear();
    // The names tried are the output path with .trx~, then .trx~1 up to .trx~99. Mode x fails on
    // an existing file, so another file is never overwritten. An error other than a name clash
    // ends the search at once.
    for (int n = 0; n < 100; n++) {
        gOutTemp = gOutPath + ".trx~" + (n ? std::to_string(n) : "");
        gOut = fsOpen(gOutTemp.c_str(), "wbx");
        if (gOut) return true;
        if (GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    return false;
}

// Ends the pass's output: renamed to the output when keep is set, else removed. False when
// it could not be written or renamed (the temporary file is gone then too, and a file that
// had the output's name is left as it was).
bool trxFinishOutput(bool keep)
{
    // The flush must come first because it can still set gOutFailed, and the file is closed before
    // the rename so that a late write error is seen too. When the caller does not keep the output,
    // removing it counts as success if writing went well.
    trxFlushOutput();
    bool ok = !gOutFailed;
    if (fsClose(gOut) != 0) ok = false;
    gOut = nullptr;
    if (keep && ok && MoveFileExA(gOutTemp.c_str(), gOutPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        gOutRenamed = true;
        return true;
    }
    DeleteFileA(gOutTemp.c_str());
    return ok && !keep;
}

// ---- Format, coordinates and regions ----------------------------------------------------

int64_t trxPow10(int n)
{
    int64_t v = 1;
    // Stops before the product could leave 64 bits, so an n above 18 gives 10^18.
    for (int i = 0; i < n && v < INT64_MAX / 10; i++) v *= 10;
    return v;
}

// a × b held to 64 bits: a value that large is refused as out of range later, never wrapped.
int64_t trxMulSaturate(int64_t a, int64_t b)
{
    int64_t r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

// Reads a digit run (optional sign) at text[*pos]; trailing-zero mode scales it to the
// axis's full digits.
int64_t trxReadValue(const std::string &text, size_t *pos, const TrxAxis &axis)
{
    size_t p = *pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    int64_t v = 0;
    int digits = 0;
    while (p < text.size() && isdigit(static_cast<unsigned char>(text[p]))) {
        // Digits beyond about 9.2e16 are no longer added, which keeps v from overflowing, but they
        // are still counted and stepped over.
        if (v < INT64_MAX / 100) v = v * 10 + (text[p] - '0');
        digits++;
        p++;
    }
    *pos = p;
    // With trailing zeros left out, the digits are the leading ones of the full width. For a 2.3
    // axis (total 5) the text 12 means 12000. Seven digits such as 1234567 are too many and are
    // rounded to 12346. The sign is applied afterwards, so the rounding is alike for both signs.
    if (gZeroMode == TRX_ZERO_T && digits > 0) {
        // v * 10^t / 10^k, rounded half away from zero.
        if (axis.total >= digits) {
            v = trxMulSaturate(v, trxPow10(axis.total - digits));
        } else {
            int64_t d = trxPow10(digits - axis.total);
            v = (v + d / 2) / d;
        }
    }
    return negative ? -v : v;
}

// Rounds half away from zero when dividing: with divisor 10, 125 gives 13 and -125 gives -13. Zero
// takes the second branch and stays 0, because (0 - 5) / 10 is cut to 0.
int64_t trxConvertValue(int64_t v, const TrxAxis &axis)
{
    if (!gConversion) return v;
    if (axis.divisor > 0) {
        int64_t d = axis.divisor;
        return v >= 1 ? (v + d / 2) / d : (v - d / 2) / d;
    }
    return trxMulSaturate(v, axis.factor);
}

// A converted value too large for the automatic choice: ends the pass for a retry.
bool trxCheckOverflow(int64_t v)
{
    // A fixed target that takes a value past 32 bits would write what no reader takes: the
    // run fails instead, without output.
    if (!gAutoFormat && (v > INT32_MAX || v < INT32_MIN)) {
        trxBoundError("\n\nerror: converted coordinate %" PRId64 " out of range\n\n", v);
        return true;
    }
    if (!gAutoFormat || (v <= TRX_OVERFLOW_LIMIT && v >= -TRX_OVERFLOW_LIMIT)) return false;
    // Counted once for a pass, since gOverflow stays set until trxMain clears it before the retry.
    if (!gOverflow) gOverflowCount++;
    gOverflow = true;
    return true;
}

int trxAxisDigits(const TrxAxis &a) { return a.intDigits + a.decDigits; }

// Gives the magnitude only, and callers put the sign in front so that it takes no digit place. A
// number longer than n is not cut.
std::string trxPadded(int64_t v, int n)
{
    char buf[40];
    snprintf(buf, sizeof buf, "%0*" PRId64, n, v < 0 ? -v : v);
    return buf;
}

// Keeps at least one character, so 00000 becomes 0 and not an empty text.
std::string trxStripTrailing(std::string s)
{
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    return s;
}

// Number text of a converted record (after its axis letter).
std::string trxRecordNumber(int64_t v, const TrxAxis &a)
{
    // On a 2.3 axis 12000 is written as 12 with trailing zeros left out and as 12000 otherwise,
    // and -1200 becomes -012 or -01200.
    std::string s = trxPadded(v, trxAxisDigits(a));
    if (gZeroMode == TRX_ZERO_T) s = trxStripTrailing(s);
    return v < 0 ? "-" + s : s;
}

// Number text of a region vertex.
std::string trxRegionNumber(int64_t v, const TrxAxis &a)
{
    std::string s;
    if (gZeroMode == TRX_ZERO_L) {
        s = std::to_string(v < 0 ? -v : v);
    } else {
        s = trxPadded(v, trxAxisDigits(a));
        if (gZeroMode != TRX_ZERO_D) s = trxStripTrailing(s);
    }
    return v < 0 ? "-" + s : s;
}

// Turns gPassTarget into a factor or divisor for each axis and replaces the digits by those of the
// output. Going from 2.6 to 2.4 gives divisor 100, and going from 2.3 to 2.4 gives factor 10. It
// starts from no conversion, so a further format record does not add to an earlier one.
void trxSetupConversion()
{
    gConversion = false;
    gAxisX.factor = gAxisY.factor = 1;
    gAxisX.divisor = gAxisY.divisor = 0;
    if (gPassTarget < 1) return;
    int n = gPassTarget / 10, m = gPassTarget % 10;
    // Both shifts are taken before the digits are changed below.
    int shiftX = gAxisX.decDigits - m, shiftY = gAxisY.decDigits - m;
    // A target without integer digits, such as -fmt:4, only lowers the number of decimals. If
    // neither axis has more than m, the target is dropped. Otherwise both axes keep the larger of
    // their integer parts.
    if (n == 0) {
        if (shiftX <= 0 && shiftY <= 0) {
            gPassTarget = -1;
            return;
        }
        int common = gAxisX.intDigits > gAxisY.intDigits ? gAxisX.intDigits : gAxisY.intDigits;
        gAxisX.intDigits = gAxisY.intDigits = common;
    } else {
        gAxisX.intDigits = gAxisY.intDigits = n;
    }
    gConversion = true;
    // A conversion counts as a reason to rewrite; trxConvert wants two such counts, or a
    // renumbered aperture in a rewrite.
    gChanges++;
    for (TrxAxis *a : {&gAxisX, &gAxisY}) {
        int shift = a == &gAxisX ? shiftX : shiftY;
        if (shift > 0) a->divisor = trxPow10(shift);
        else a->factor = trxPow10(-shift);
        a->decDigits = m;
    }
}

// Decimals outside 1 to 6 become 6, and integer digits are cut so that the sum is at most 8. A
// format of 4.6 gives the proposal 26, while 2.3 obeys both rules and gives 0, no change.
void trxAutoChoose()
{
    int proposal[2], dec[2];
    const TrxAxis *axes[2] = {&gAxisX, &gAxisY};
    for (int i = 0; i < 2; i++) {
        int in = axes[i]->intDigits, de = axes[i]->decDigits;
        if (de < 1 || de > 6) de = 6;
        if (in + de > 8) in = 8 - de;
        dec[i] = de;
        proposal[i] = (in != axes[i]->intDigits || de != axes[i]->decDigits) ? 10 * in + de : 0;
    }
    // The axis with more decimals decides, and Y does so on a tie.
    int target = dec[0] > dec[1] ? proposal[0] : proposal[1];
    if (target == 0) return;
    // Each overflowed pass moves one digit from the decimals to the integer part, the sum staying
    // 8. A proposal of 26 becomes 35 on the first retry and 44 on the second.
    if (gOverflowCount > 0) {
        int d = target % 10 - gOverflowCount;
        target = 10 * (8 - d) + d;
    }
    gPassTarget = target;
    gLastAutoTarget = target;
}

void trxSetFormat(std::string record)
{
    size_t p = 3;  // after "%FS"
    char c = p < record.size() ? record[p] : '\0';
    if (c == 'L') gZeroMode = TRX_ZERO_L;
    else if (c == 'T') gZeroMode = TRX_ZERO_T;
    else if (c == 'D') gZeroMode = TRX_ZERO_D;
    else {
        gZeroMode = TRX_ZERO_NONE;
        if (gRewrite && p < record.size()) record[p] = 'T';
    }
    p++;
    size_t xPos = record.find('X', p);
    for (size_t i = p; i < record.size() && i < xPos; i++) {
        if (record[i] == 'I') {
            // Incremental files are not converted, and dropping the target here reaches
            // trxSetupConversion further down.
            gIncremental = true;
            gPassTarget = -1;
        } else if (record[i] == 'A') {
            gIncremental = false;
        }
    }
    // A digit that is missing falls back to the format 2.3.
    auto digitsAfter = [&](size_t at, TrxAxis *a) {
        int tens = at + 1 < record.size() && isdigit(static_cast<unsigned char>(record[at + 1]))
                       ? record[at + 1] - '0'
                       : 2;
        int units = at + 2 < record.size() && isdigit(static_cast<unsigned char>(record[at + 2]))
                        ? record[at + 2] - '0'
                        : 3;
        a->intDigits = tens;
        a->decDigits = units;
    };
    gAxisX = TrxAxis{};
    gAxisY = TrxAxis{};
    if (xPos != std::string::npos) {
        digitsAfter(xPos, &gAxisX);
        size_t yPos = record.find('Y', xPos);
        if (yPos != std::string::npos) digitsAfter(yPos, &gAxisY);
        else gAxisY = gAxisX;
    }
    // Must come before trxSetupConversion, which replaces the digits by those of the output while
    // the input is still read at its own width.
    gAxisX.total = trxAxisDigits(gAxisX);
    gAxisY.total = trxAxisDigits(gAxisY);

    // The automatic choice is made only while no target is set, and it must precede the setup that
    // carries it out.
    if (gAutoFormat && gPassTarget < 0 && !gIncremental) trxAutoChoose();
    trxSetupConversion();

    // Puts the new digits into the format record so that it agrees with the coordinates written
    // after it.
    if (gConversion) {
        size_t x = record.find('X', p);
        if (x != std::string::npos && x + 2 < record.size()) {
            record[x + 1] = char('0' + gAxisX.intDigits);
            record[x + 2] = char('0' + gAxisX.decDigits);
        }
        size_t y = x == std::string::npos ? std::string::npos : record.find('Y', x);
        if (y != std::string::npos && y + 2 < record.size()) {
            record[y + 1] = char('0' + gAxisY.intDigits);
            record[y + 2] = char('0' + gAxisY.decDigits);
        }
    }
    trxWriteLine(record);
}

// Appends the current position to the outline; false past the 32-bit outline range.
bool trxAppendVertex()
{
    if (gPosX > INT32_MAX || gPosX < INT32_MIN || gPosY > INT32_MAX || gPosY < INT32_MIN) {
        trxBoundError("\n\nerror: region vertex (%" PRId64 ", %" PRId64 ") out of range\n\n", gPosX, gPosY);
        return false;
    }
    gOutline.push_back(int(gPosX));
    gOutline.push_back(int(gPosY));
    return true;
}

// Reads X and Y of the current record into the position; appends it to the outline when
// asked and a value was read.
void trxReadXY(bool toOutline)
{
    // An axis that is missing keeps its last position, as coordinates are modal in Gerber. The
    // position is in input units and is tracked in split mode too. A record without X and Y adds
    // no vertex.
    const std::string &r = gRecord;
    bool any = false;
    size_t x = r.find('X');
    if (x != std::string::npos) {
        size_t p = x + 1;
        int64_t v = trxReadValue(r, &p, gAxisX);
        gPosX = gIncremental ? gPosX + v : v;
        any = true;
    }
    // Y may stand before X too (Y12000X12700D03*).
    size_t y = r.find('Y');
    if (y != std::string::npos) {
        size_t p = y + 1;
        int64_t v = trxReadValue(r, &p, gAxisY);
        gPosY = gIncremental ? gPosY + v : v;
        any = true;
    }
    if (toOutline && any) trxAppendVertex();
}

bool trxHasCoordinates(const std::string &r) { return r.find_first_of("XYIJ") != std::string::npos; }

// The current record with converted X, Y, I and J; false on an overflow.
bool trxRewriteCoordinates(std::string *out)
{
    const std::string &r = gRecord;
    size_t first = r.find_first_of("XYIJ");
    if (first == std::string::npos) {
        *out = r;
        return true;
    }
    // Values are written in the order X, Y, I, J whatever their order in the input, so that
    // none is lost; the rest of the record follows the last value read.
    std::string text = r.substr(0, first);
    size_t pos = first;
    const char letters[] = {'X', 'Y', 'I', 'J'};
    for (char letter : letters) {
        size_t at = r.find(letter, first);
        if (at == std::string::npos) continue;
        const TrxAxis &axis = (letter == 'X' || letter == 'I') ? gAxisX : gAxisY;
        size_t p = at + 1;
        int64_t v = trxConvertValue(trxReadValue(r, &p, axis), axis);
        if (trxCheckOverflow(v)) return false;
        text += letter;
        text += trxRecordNumber(v, axis);
        pos = std::max(pos, p);
    }
    text += r.substr(pos);
    *out = text;
    return true;
}

// Writes the record as read, or converted; false on an overflow.
bool trxCopyRecord()
{
    if (!gOut) return true;
    if (gConversion && trxHasCoordinates(gRecord)) {
        std::string text;
        if (!trxRewriteCoordinates(&text)) return false;
        trxWriteLine(text);
    } else {
        trxWriteLine(gRecord);
    }
    return true;
}

// Writes one contour as region records; false on an overflow. A continuing contour goes
// on from the end of an arc already written: no new region, its first vertex drawn to.
bool trxWritePiece(const int *xy, int count, bool close, bool continuing)
{
    // Lines are gathered first and written at the end, so an overflow in the middle of a contour
    // leaves nothing of it in the output.
    std::vector<std::string> lines{continuing ? "G01*" : "G36*"};
    int64_t lastX = 0, lastY = 0;
    for (int i = 0; i < count; i++) {
        int64_t x = trxConvertValue(xy[2 * i], gAxisX), y = trxConvertValue(xy[2 * i + 1], gAxisY);
        if (trxCheckOverflow(x) || trxCheckOverflow(y)) return false;
        std::string sx = trxRegionNumber(x, gAxisX), sy = trxRegionNumber(y, gAxisY);
        if (i == 0 && continuing) {
            lines.push_back("X" + sx + "Y" + sy + "D01*");
        } else if (i == 0) {
            lines.push_back("G01*X" + sx + "Y" + sy + "D02*");
        } else {
            // A coordinate equal to the last one is left out: from (0, 0) to (0, 500) only Y is
            // written. Comparing the converted values matters, since two input values may round to
            // the same output.
            std::string t = x == lastX ? "Y" + sy : y == lastY ? "X" + sx : "X" + sx + "Y" + sy;
            // D01 is needed once, on the first drawn vertex, and holds for the rest. In a
            // continued contour vertex 0 has already carried it.
            lines.push_back(t + (i == 1 && !continuing ? "D01*" : "*"));
        }
        lastX = x;
        lastY = y;
    }
    if (close) lines.push_back("G37*");
    for (const std::string &l : lines) trxWriteLine(l);
    return true;
}

// Writes the outline collected so far; close ends it with G37 and allows breaking.
void trxWriteRegion(bool close)
{
    int count = int(gOutline.size() / 2);
    if (!gOut) {  // split mode: nothing is written
        gOutline.clear();
        return;
    }
    // With no vertices this only opens the region for an arc that is about to follow, or closes
    // it.
    if (count == 0) {
        if (!gRegionWritten) trxWriteLine("G36*");
        gRegionWritten = !close;
        if (close) trxWriteLine("G37*");
        return;
    }
    // After an arc the region is open in the output and this outline is only its rest.
    bool continuing = gRegionWritten;
    int **pieces = nullptr;
    int *pieceCounts = nullptr;
    int pieceNumber = 0;
    // Just complete contours without arcs are cut. Once part of a region is in the output, its
    // remaining vertices are no polygon of their own.
    if (close && !continuing && gMaxVertices > 0 && count > gMaxVertices) {
        // vantrix is started by the first contour that needs it, and the handle is kept for the
        // run until trxCleanup closes it.
        if (gVantrixHandle < 0) gVantrixHandle = vantrixInit_MT();
        if (gVantrixHandle >= 0) {
            int limit = gMaxVertices;
            int *polys[2] = {gOutline.data(), nullptr};
            int counts[2] = {count, 0};
            for (;;) {
                pieceNumber = WindowBreak(polys, counts, 1, limit, &pieces, &pieceCounts, 1, gVantrixHandle);
                if (pieceNumber <= 0) break;
                bool tooLarge = false;
                for (int k = 0; k < pieceNumber; k++) tooLarge |= pieceCounts[k] > gMaxVertices;
                // If a piece still has more than gMaxVertices, the cut is repeated with half the
                // limit, as long as the half is at least 256. A maximum of 2000 is tried with
                // 2000, 1000 and 500, and then the pieces are taken as they are.
                if (!tooLarge || limit / 2 < 256) break;
                BoolRelease_memory(pieces, pieceCounts, pieceNumber);
                pieces = nullptr;
                pieceCounts = nullptr;
                limit /= 2;
            }
            if (pieceNumber <= 0) {                          // the library could not cut it: written whole
                BoolRelease_memory(pieces, pieceCounts, 0);  // no pieces, but maybe their arrays
                pieces = nullptr;
                pieceCounts = nullptr;
                pieceNumber = 0;
            }
        }
    }
    if (pieceNumber > 1) gChanges++;
    if (pieceNumber > 0) {
        for (int k = 0; k < pieceNumber; k++) {
            if (k > 0 && gDebugPoly) {
                trxWriteLine("G04 XY BREAK XY *");
                trxWriteLine("G04 XY CONTINUE XY *");
            }
            if (!trxWritePiece(pieces[k], pieceCounts[k], close, false)) break;
        }
        BoolRelease_memory(pieces, pieceCounts, pieceNumber);
    } else {
        trxWritePiece(gOutline.data(), count, close, continuing);
    }
    // An outline written open leaves the region open in the output, and the next call goes on from
    // there.
    gRegionWritten = !close;
    gOutline.clear();
}

// ---- Records, tables and the pass -------------------------------------------------------

bool trxFillBuffer()
{
    // Returns false at the end of the file, on a read error and without an open input, so
    // trxNextChar reports each of them as EOF.
    gBufPos = 0;
    gBufLen = gIn ? int(fread(gBuffer.data(), 1, gBuffer.size(), gIn)) : 0;
    return gBufLen > 0;
}

int trxNextChar()
{
    if (gBufPos >= gBufLen && !trxFillBuffer()) return EOF;
    gByteCount++;
    // The cast keeps a byte of 0xFF apart from EOF.
    return static_cast<unsigned char>(gBuffer[gBufPos++]);
}

bool trxIsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Puts the next record into gRecord with its whitespace removed. A record that starts with % runs
// to the next %, any other to the next *. Returns -1 at the end of the input.
int trxReadRecord()
{
    if (gInputEnded) return -1;
    gRecord.clear();
    int c;
    do c = trxNextChar();
    while (c != EOF && trxIsSpace(c));
    if (c == EOF) {
        gInputEnded = true;
        return -1;
    }
    char end = c == '%' ? '%' : '*';
    gRecord += char(c);
    // A lone * is a complete record, and without this the next record would be joined to it.
    bool done = c == '*' && end == '*';
    while (!done) {
        // A record that is too long ends the input. The error count then keeps the rewrite from
        // being accepted.
        if (gRecord.size() >= size_t(TRX_MAX_RECORD)) {
            trxLog("\n\nerror: GERBER record size exceeds %d\n\n", TRX_MAX_RECORD);
            gErrors++;
            gInputEnded = true;
            return -1;
        }
        c = trxNextChar();
        if (c == EOF) break;  // an unterminated last record is taken as it is
        if (trxIsSpace(c)) continue;
        gRecord += char(c);
        done = c == end;
    }
    bool parameter = gRecord[0] == '%';
    int n = parameter ? ++gParamRecords : ++gDataRecords;
    if (gDebug) trxLog(parameter ? "parameter: %d: %s\n" : "data: %d: %s\n", n, gRecord.c_str());
    return 0;
}

// Gives a D-code its own number if that is free, else the lowest free one from 10 up. If D12 is
// defined a second time and 10 is free, translation[12] becomes 10 and later selections of D12 use
// it. Should the file define D10 afterwards, that definition is moved in the same way. Numbers are
// not released within a pass, and -1 means none is left.
int trxAllocDCode(int dcode)
{
    if (gDcodeState[dcode] == 0) {
        gDcodeState[dcode] = dcode;
        gDcodeTranslation[dcode] = dcode;
        return dcode;
    }
    for (int n = 10; n < TRX_MAX_DCODES; n++) {
        if (gDcodeState[n] == 0) {
            gDcodeState[n] = n;
            gDcodeTranslation[dcode] = n;
            return n;
        }
    }
    return -1;
}

// Reads a D-code number at text[*pos]; -1 when there are no digits or it is too large.
int trxReadDCode(const std::string &text, size_t *pos)
{
    size_t p = *pos;
    long v = 0;
    bool any = false;
    while (p < text.size() && isdigit(static_cast<unsigned char>(text[p]))) {
        // Digits stop being added once the limit is reached, so a long digit run cannot overflow
        // and still fails the test below.
        if (v < TRX_MAX_DCODES) v = v * 10 + (text[p] - '0');
        any = true;
        p++;
    }
    *pos = p;
    if (!any) return -1;
    // Both failures return -1, and callers tell them apart by gBoundError, which is set just for
    // the number that is too large.
    if (v >= TRX_MAX_DCODES) {
        trxBoundError("\n\nerror: dcode in %s exceeds %d\n\n", text.c_str(), TRX_MAX_DCODES - 1);
        return -1;
    }
    return int(v);
}

// The reference holds only until the next block is added, since growing the vector may move its
// elements.
TrxBlock &trxBeginBlock(bool parameter)
{
    TrxBlock b;
    b.endOffset = gByteCount;
    b.parameter = parameter;
    gBlocks.push_back(std::move(b));
    return gBlocks.back();
}

double trxModifier(const std::string &r, size_t at)
{
    return at < r.size() ? strtod(r.c_str() + at, nullptr) : 0.0;
}

void trxApertureDefinition()
{
    const std::string &r = gRecord;
    size_t p = 4;  // after "%ADD"
    int dcode = trxReadDCode(r, &p);
    // A number that is too large has already been reported by trxReadDCode, so the message here
    // covers the missing one.
    if (dcode < 0) {
        if (!gBoundError) trxBoundError("\n\nerror: bad aperture definition %s\n\n", r.c_str());
        return;
    }
    if (gRewrite && gGroup != gLastLoggedGroup) {
        trxLog("\nGroup: %d\n\n    from        to\n\n", gGroup);
        gLastLoggedGroup = gGroup;
    }
    int number = trxAllocDCode(dcode);
    if (number < 0) {
        trxLog("\n\nerror: no free dcode number for D%d\n\n", dcode);
        gErrors++;
    } else if (number != dcode) {
        gRenumbered++;
    }
    int blockIndex = int(gBlocks.size()) - 1;
    if (gDebug) trxLog("block:%d dcode:%d -> %d\n", blockIndex, dcode, number);
    if (gRewrite) trxLog("%8d  %8d\n", dcode, number);
    TrxBlock &b = gBlocks.back();
    // Counted once for each block that defines apertures. A second count therefore means a later
    // group, which is what makes a file worth splitting.
    if (!b.definesApertures) gChanges++;
    b.definesApertures = 1;
    b.dcodes.push_back(dcode);
    b.dcodeCount++;

    std::string head = "%ADD" + std::to_string(number);
    char t = p < r.size() ? r[p] : '\0';
    // The four standard shapes are recognised by a letter with a comma right after it. A macro
    // whose name merely begins with C, R, O or P goes on to the macro part below.
    if ((t == 'C' || t == 'R' || t == 'O' || t == 'P') && p + 1 < r.size() && r[p + 1] == ',') {
        trxWriteLine(head + r.substr(p));
        bool zero = false;
        if (t == 'C') {
            zero = trxModifier(r, p + 2) < 1e-6;
        } else if (t == 'R' || t == 'O') {
            size_t xAt = r.find('X', p + 2);
            zero =
                trxModifier(r, p + 2) < 1e-6 || (xAt != std::string::npos && trxModifier(r, xAt + 1) < 1e-6);
        }
        // The mark -1 differs from 0, so the number still counts as taken in trxAllocDCode while
        // trxSelectAperture can see that the aperture has no area.
        if (zero && number >= 0) gDcodeState[number] = -1;
        return;
    }
    size_t nameEnd = r.find_first_of(",*", p);
    if (nameEnd == std::string::npos) nameEnd = r.size();
    std::string name = r.substr(p, nameEnd - p);
    if (name.size() >= size_t(TRX_MAX_MACRO_NAME)) {
        trxBoundError("\n\nerror: macro name in %.40s... exceeds %d characters\n\n", r.c_str(),
                      TRX_MAX_MACRO_NAME - 1);
        return;
    }
    int index = 0;
    // Searching from the end lets the latest definition of a name win. A name that was never
    // defined keeps index 0.
    for (int i = int(gMacroNames.size()); i >= 1; i--) {
        if (gMacroNames[i - 1] == name) {
            index = i;
            break;
        }
    }
    gMacroApertures.push_back(number);
    std::string line = head + "MACRO" + std::to_string(index);
    // Modifiers are copied up to the closing %, their * included. As D10 with macro number 1,
    // %ADD10BOX,0.5X0.2*% becomes %ADD10MACRO1,0.5X0.2*%.
    if (nameEnd < r.size() && r[nameEnd] == ',') {
        size_t close = r.rfind('%');
        if (close == std::string::npos || close <= nameEnd) close = r.size();
        line += r.substr(nameEnd, close - nameEnd);
    } else {
        line += '*';
    }
    trxWriteLine(line + "%");
}

// Each definition gets a new number, even under a name already used, so both versions stay
// distinct in the output. The body is written with one line for each *: %AMBOX*21,1,$1*% gives
// %AMMACRO1*, then 21,1,$1*, then %.
void trxMacroDefinition()
{
    const std::string &r = gRecord;
    size_t star = r.find('*', 3);
    if (star == std::string::npos) star = r.size();
    std::string name = r.substr(3, star - 3);
    if (name.size() >= size_t(TRX_MAX_MACRO_NAME)) {
        trxBoundError("\n\nerror: macro name in %.40s... exceeds %d characters\n\n", r.c_str(),
                      TRX_MAX_MACRO_NAME - 1);
        return;
    }
    if (gMacroNames.size() >= size_t(TRX_MAX_DCODES)) {
        trxBoundError("\n\nerror: more than %d macros\n\n", TRX_MAX_DCODES);
        return;
    }
    gMacroNames.push_back(name);
    trxWriteLine("%AMMACRO" + std::to_string(gMacroNames.size()) + "*");
    size_t p = star + 1;
    while (p < r.size()) {
        size_t next = r.find('*', p);
        std::string piece = r.substr(p, next == std::string::npos ? std::string::npos : next - p);
        if (piece == "%") {
            trxWriteLine("%");
        } else if (!piece.empty()) {
            // The last piece may end in % without a * before it. The % is then taken off and
            // written on a line of its own.
            if (next == std::string::npos && piece.back() == '%') {
                trxWriteLine(piece.substr(0, piece.size() - 1) + "*");
                trxWriteLine("%");
            } else {
                trxWriteLine(piece + "*");
            }
        }
        if (next == std::string::npos) break;
        p = next + 1;
    }
    trxWriteLine("");
}

// The number after the record's first 'D', or -1 when it has none.
int trxRecordDCode(const std::string &r, size_t *dAt)
{
    size_t d = r.find('D');
    *dAt = d;
    if (d == std::string::npos) return -1;
    size_t p = d + 1;
    int v = trxReadDCode(r, &p);
    // A D without a usable number gives 0, so that -1 is left to mean that the record has no D.
    return v < 0 ? 0 : v;
}

bool trxHasNoXY() { return gRecord.find_first_of("XY") == std::string::npos; }

// Opens a data block when the first such record follows parameters, and a block with apertures
// ends its group there. G04 and G01 records return before they get here, so they do not divide a
// block.
void trxDataBlock()
{
    TrxBlock &cur = gBlocks.back();
    if (!cur.parameter) return;
    if (cur.definesApertures) gGroup++;
    trxBeginBlock(false);
}

// Each draw or flash is counted, but a message appears only when the aperture differs from the
// last one reported. trxMain turns the two counts into negative results.
void trxApertureChecks(int d)
{
    if (gSelectedMacro && d == 1) {
        if (gSelectedDcode != gLastMacroReported) {
            trxLog("\n\nerror: dcode D%d is a MACRO: draw command not supported.\n", gSelectedDcode);
            gLastMacroReported = gSelectedDcode;
        }
        gMacroDraws++;
    } else if (gSelectedZero && (d == 1 || d == 3)) {
        if (gSelectedDcode != gLastZeroReported) {
            trxLog(d == 1 ? "\n\nwarning: draw with zero area dcode D%d encountered\n"
                          : "\n\nwarning: flash with zero area dcode D%d encountered\n",
                   gSelectedDcode);
            gLastZeroReported = gSelectedDcode;
        }
        gZeroAreaUses++;
    }
}

void trxSelectAperture(int d, size_t dAt)
{
    int t = gDcodeTranslation[d];
    // What stands before the number is kept, so G54D12* becomes G54D10* when D12 was moved to 10.
    trxWriteLine(gRecord.substr(0, dAt + 1) + std::to_string(t) + "*");
    gSelectedDcode = t;
    gSelectedMacro = false;
    for (int m : gMacroApertures) gSelectedMacro |= m == t;
    gSelectedZero = gMacroApertures.empty() && t >= 0 && gDcodeState[t] == -1;
}

void trxHandleByDCode()
{
    trxDataBlock();
    size_t dAt;
    int d = trxRecordDCode(gRecord, &dAt);
    if (gBoundError) return;
    if (d >= 10) {
        trxSelectAperture(d, dAt);
        return;
    }
    if (gInRegion) {
        // A record without coordinates (G74, G75, ...) would be lost in the outline: it is
        // written at once, ahead of the outline it stood in.
        if (d < 0 && trxHasNoXY()) {
            trxWriteLine(gRecord);
            return;
        }
        // D02 inside a region starts a new contour, so the outline collected so far is written as
        // a region of its own. The point of this record then becomes the first vertex of the next
        // outline.
        if (d == 2 && !gOutline.empty()) {
            if (gDebugPoly && gOut) trxWriteLine("G04 XY INTR XY *");
            trxWriteRegion(true);
            if (gOverflow) return;
            if (gDebugPoly && gOut) trxWriteLine("G04 XY BEGIN XY *");
        }
        trxReadXY(true);
        return;
    }
    if (d >= 0) trxApertureChecks(d);
    trxReadXY(false);
    trxCopyRecord();
}

// An arc inside a region: the straight part so far is written open, then the arc.
void trxRegionArc(bool hasG)
{
    if (gDebugPoly && gOut) trxWriteLine("G04 XY CIRCULAR - END COLLECTION XY *");
    // Opens the region in the output even when no vertex came before the arc; a second arc in a
    // row finds it open and writes nothing here.
    if (!gOutline.empty() || !gRegionWritten) trxWriteRegion(false);
    if (gOverflow) return;
    // The arc's end becomes the position but not a vertex, since the arc record itself takes the
    // output there.
    trxReadXY(false);
    if (!gOut) return;
    // The straight part ahead was written with G01, so an arc that relied on the earlier G02 or
    // G03 must now name it. gRecord is changed for the copy alone, as trxCopyRecord works on it,
    // and is then restored.
    if (!hasG) {
        std::string saved = gRecord;
        gRecord = (gArcMode == 2 ? "G02" : "G03") + saved;
        trxCopyRecord();
        gRecord = saved;
    } else {
        trxCopyRecord();
    }
}

// The G number at the start of a data record, or -1.
int trxGCode(const std::string &r)
{
    // Reads G1 and G01 alike as 1. Digits stop being taken once the number reaches 1000, so it
    // cannot overflow.
    if (r.empty() || (r[0] != 'G' && r[0] != 'g')) return -1;
    size_t p = 1;
    int v = 0;
    bool any = false;
    while (p < r.size() && isdigit(static_cast<unsigned char>(r[p])) && v < 1000) {
        v = v * 10 + (r[p++] - '0');
        any = true;
    }
    return any ? v : -1;
}

void trxDataRecord()
{
    const std::string &r = gRecord;
    int g = trxGCode(r);
    // Comments are passed on before anything else is parsed, so letters such as X or D in their
    // text are not taken for coordinates or D-codes.
    if (g == 4) {
        trxWriteLine(r);
        return;
    }
    if (g == 1) {
        if (gInRegion) {
            trxReadXY(true);
            return;
        }
        trxReadXY(false);
        trxCopyRecord();
        size_t dAt;
        int d = trxRecordDCode(r, &dAt);
        if (d >= 0 && d < 10) trxApertureChecks(d);
        return;
    }
    if (g == 36 && !gInRegion) {
        // Outlines are collected as absolute positions; written into an incremental file they
        // would move the region, so such a file is left as it is.
        if (gIncremental && gOut) {
            trxBoundError("\n\nerror: region in incremental coordinates is not supported\n\n");
            return;
        }
        // G36 is not written yet. It goes out together with the outline, because the number of
        // regions is known only after D02 records, arcs and the vertex limit have been dealt with.
        gInRegion = true;
        gRegionWritten = false;
        gOutline.clear();
        if (gDebugPoly && gOut) trxWriteLine("G04 XY BEGIN XY *");
        return;
    }
    if (g == 37 && gInRegion) {
        if (!gOutline.empty()) trxWriteRegion(true);
        else if (gRegionWritten) trxWriteLine("G37*");  // a region that ended on an arc
        if (gDebugPoly && gOut) trxWriteLine("G04 XY END XY *");
        gInRegion = false;
        gRegionWritten = false;
        return;
    }
    if ((g == 2 || g == 3) && !gInRegion) {
        // Remembered for later arc records in a region that carry no G number.
        gArcMode = g;
        trxHandleByDCode();
        return;
    }
    if (gInRegion) {
        if (g == 2 || g == 3) {
            gArcMode = g;
            trxRegionArc(true);
            return;
        }
        if (g < 0 && r.find_first_of("IJ") != std::string::npos) {
            if (gTrxEngineBuild) trxReadXY(true);  // a modal arc taken as its end point
            else trxRegionArc(false);
            return;
        }
    }
    trxHandleByDCode();
}

void trxParameterRecord()
{
    // Parameter records in a row share one block, which is how a group of aperture definitions
    // stays together.
    if (!gBlocks.back().parameter) trxBeginBlock(true);
    const std::string &r = gRecord;
    if (r.compare(0, 4, "%ADD") == 0) trxApertureDefinition();
    else if (r.compare(0, 3, "%AM") == 0) trxMacroDefinition();
    else if (r.compare(0, 3, "%FS") == 0) trxSetFormat(r);
    else trxWriteLine(r);
}

void trxLogBlocks()
{
    for (size_t i = 0; i < gBlocks.size(); i++) {
        const TrxBlock &b = gBlocks[i];
        if (b.definesApertures) {
            trxLog("\n%d: %ld Y\n\n", int(i), b.endOffset);
            for (size_t k = 0; k < b.dcodes.size(); k++) trxLog("\n    %d: %d", int(k), b.dcodes[k]);
        } else {
            trxLog("\n%d: %ld N\n\n", int(i), b.endOffset);
        }
    }
}

// Clears what one pass builds up. gOverflow, gOverflowCount and gPassTarget are left out on
// purpose of the retry: they carry the outcome of one pass into the next.
void trxResetPass()
{
    gDcodeState.assign(TRX_MAX_DCODES, 0);
    gDcodeTranslation.resize(TRX_MAX_DCODES);
    for (int i = 0; i < TRX_MAX_DCODES; i++) gDcodeTranslation[i] = i;
    gMacroNames.clear();
    gMacroApertures.clear();
    gErrors = gMacroDraws = gZeroAreaUses = gChanges = gRenumbered = 0;
    gLastMacroReported = gLastZeroReported = -1;
    gGroup = 1;
    // Differs from the first group number, so the first aperture definition prints its heading.
    gLastLoggedGroup = 0;
    gArcMode = 3;
    gSelectedMacro = gSelectedZero = false;
    gSelectedDcode = -1;
    gZeroMode = TRX_ZERO_NONE;
    gIncremental = gConversion = false;
    gAxisX = TrxAxis{};
    gAxisY = TrxAxis{};
    gInRegion = gRegionWritten = false;
    gOutline.clear();
    gPosX = gPosY = 0;
    gParamRecords = gDataRecords = 0;
    gInputEnded = false;
    gBlocks.clear();
}

// Runs one pass. It returns -1 when a complete pass found nothing worth doing and 0 otherwise,
// failures included, so the caller must look at gBoundError and gOverflow as well.
int trxConvert()
{
    trxResetPass();
    gBlocks.reserve(TRX_FIRST_BLOCKS);
    // The handlers use gBlocks.back() without a check, so one block has to exist before the first
    // record.
    trxBeginBlock(false);
    if (gRewrite) {
        if (!trxCreateOutput()) {
            trxBoundError("\n\nerror: could not create %s\n\n", gOutPath.c_str());
            return 0;
        }
        trxLog("Decode Groups/Translations:\n");
    }
    for (;;) {
        // Must precede the read: if the next record opens a new block, this one has to end before
        // that record.
        gBlocks.back().endOffset = gByteCount;
        if (trxReadRecord() != 0) break;
        if (gRecord[0] == '%') trxParameterRecord();
        else trxDataRecord();
        if (gOverflow || gBoundError) break;
    }
    // Adds a last block at the end of the input, whose offset trxSplit uses as the end of the
    // final range.
    trxBeginBlock(gBlocks.back().parameter);
    gBlocks.back().endOffset = gByteCount;
    gFinalBlockCount = int(gBlocks.size());
    bool complete = !gOverflow && !gBoundError;
    // A file with one group of apertures, no conversion and no renumbering has gChanges 1 and
    // gives -1. A second group, a conversion or a broken region brings it to 2.
    int result = complete && gChanges < 2 && (!gRewrite || gRenumbered == 0) ? -1 : 0;
    // An output written with errors is not left for the caller to use.
    if (gOut && !trxFinishOutput(complete && result == 0 && gErrors == 0))
        trxBoundError("\n\nerror: could not write %s\n\n", gOutPath.c_str());
    if (gOverflow || gBoundError) return 0;
    if (gDebug) trxLogBlocks();
    return result;
}

void trxRewind()
{
    // Dropping the target makes trxAutoChoose run again, now with the higher gOverflowCount.
    if (gAutoFormat && !gIncremental) gPassTarget = -1;
    if (gIn) rewind(gIn);
    gByteCount = 0;
    // The buffer still holds data from the old position, so it is emptied along with the rewind.
    gBufLen = gBufPos = 0;
    gBlocks.clear();
}

// Copies bytes [from, to) of the input to out in buffer-sized pieces.
bool trxCopyRange(FILE *out, long from, long to)
{
    // Uses gBuffer and moves the file position, so it may run only after the pass has finished
    // reading.
    if (fseek(gIn, from, SEEK_SET) != 0) return false;
    long left = to - from;
    while (left > 0) {
        size_t want = left < TRX_BUFFER_SIZE ? size_t(left) : size_t(TRX_BUFFER_SIZE);
        size_t got = fread(gBuffer.data(), 1, want, gIn);
        if (got == 0) return false;
        if (fwrite(gBuffer.data(), 1, got, out) != got) return false;
        left -= long(got);
    }
    return true;
}

// One output file of a split. The bytes from from to tailAt are copied as they are, and the tail
// is written separately so that an end mark in it can be removed.
struct TrxSplitFile {
    long from, to, tailAt;  // tailAt: where the range's last record begins
    std::string tail;       // that record, whitespace removed
};

// Finds the last record of [from, to): the text after the second-to-last '*'.
bool trxFindTail(TrxSplitFile *f)
{
    long stars[2] = {-1, -1};
    if (fseek(gIn, f->from, SEEK_SET) != 0) return false;
    for (long pos = f->from; pos < f->to;) {
        size_t want = f->to - pos < TRX_BUFFER_SIZE ? size_t(f->to - pos) : size_t(TRX_BUFFER_SIZE);
        size_t got = fread(gBuffer.data(), 1, want, gIn);
        if (got == 0) return false;
        for (size_t i = 0; i < got; i++) {
            if (gBuffer[i] == '*') {
                // Keeps the positions of the last two stars seen. For text ending in D01*M02* the
                // tail begins after the first of them and is M02*. With fewer than two stars the
                // whole range is the tail.
                stars[0] = stars[1];
                stars[1] = pos + long(i);
            }
        }
        pos += long(got);
    }
    f->tailAt = stars[0] >= 0 ? stars[0] + 1 : f->from;
    f->tail.clear();
    if (fseek(gIn, f->tailAt, SEEK_SET) != 0) return false;
    for (long pos = f->tailAt; pos < f->to; pos++) {
        int c = fgetc(gIn);
        if (c == EOF) return false;
        if (trxIsSpace(c)) continue;
        if (f->tail.size() + 1 >= size_t(TRX_MAX_SPLIT_TAIL)) {
            trxBoundError("\n\nerror: last record before offset %ld exceeds %d characters\n\n", f->to,
                          TRX_MAX_SPLIT_TAIL - 1);
            return false;
        }
        f->tail += char(c);
    }
    return true;
}

int trxSplit()
{
    std::vector<long> positions{0};
    bool first = true;
    for (int i = 0; i < gFinalBlockCount; i++) {
        if (!gBlocks[i].definesApertures) continue;
        // The first group stays with whatever precedes it, so the first file starts at 0. Each
        // later group starts a file at the end of the block before it. Groups in blocks 1 and 3 of
        // five give cuts at 0, at the end of block 2 and at the end of the input, which makes two
        // files.
        if (!first && i > 0) positions.push_back(gBlocks[i - 1].endOffset);
        first = false;
    }
    positions.push_back(gBlocks[gFinalBlockCount - 1].endOffset);

    std::vector<TrxSplitFile> files;
    for (size_t k = 0; k + 1 < positions.size(); k++) {
        TrxSplitFile f{positions[k], positions[k + 1], 0, {}};
        // The tails are found for the whole set first, so a range that cannot be read fails before
        // any file is created.
        if (!trxFindTail(&f)) {
            if (!gBoundError) trxBoundError("\n\nerror: could not read %s\n\n", gInputPath.c_str());
            return -1;
        }
        files.push_back(std::move(f));
    }
    trxLog("\n\n");
    if (gDebug) {
        trxLogBlocks();
        trxLog("\n\n Offsets");
        for (long p : positions) trxLog("\n%ld", p);
    }
    trxLog("\n\nOutput file(s):\n");
    std::vector<std::string> names;
    for (size_t k = 0; k < files.size(); k++) {
        names.push_back(gSplitBase + "_" + std::to_string(k + 1) + ".hvx");
        trxLog("\n%s from: %ld to: %ld", names[k].c_str(), files[k].from, files[k].to);
    }
    trxLog("\n\n");
    for (size_t k = 0; k < files.size(); k++) {
        TrxSplitFile &f = files[k];
        // An end mark in the tail is cut off because each file gets its own below. X1Y1D02M02*
        // becomes X1Y1D02*, and a tail of just M02* becomes a lone *.
        for (const char *m2 : {"m02", "M02", "m2", "M2"}) {
            size_t at = f.tail.find(m2);
            if (at != std::string::npos) {
                f.tail = f.tail.substr(0, at) + "*";
                break;
            }
        }
        FILE *out = fopen(names[k].c_str(), "wb");
        bool ok = out && trxCopyRange(out, f.from, f.tailAt);
        if (ok) {
            std::string end = f.tail + "\r\nM02*\r\n";
            ok = fwrite(end.data(), 1, end.size(), out) == end.size();
        }
        // fclose can report a write that failed late, so its result counts too.
        if (out && fclose(out) != 0) ok = false;
        if (!ok) {
            trxBoundError("\n\nerror: could not write %s\n\n", names[k].c_str());
            // Removes the files of this split written so far, the incomplete one included, so that
            // no partial set remains.
            for (size_t j = 0; j <= k; j++) unlink(names[j].c_str());
            return -1;
        }
    }
    return 0;
}

// ---- Driver -----------------------------------------------------------------------------

void trxPrintBanner(const TrxStream &s)
{
    trxPrint(s, "\ntrennox: a 274X conversion utility, v%c.%s (rcs %s)\n", TRX_REVISION[0], TRX_REVISION + 2,
             TRX_REVISION);
    // The date goes to the log stream only. In silent mode log and messages share one file, so the
    // comparison of the file pointers holds there as well.
    if (s.fp && s.fp == gLog.fp) {
        time_t now = time(nullptr);
        char when[64];
        struct tm local;
        localtime_r(&now, &local);
        strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y\n", &local);
        trxPrint(s, "\n\nRun date: %s\n\n", when);
    }
}

void trxPrintUsage(char **argv)
{
    trxMsg("\n\nusage is\n\n%s input_file [options]", argv[0] ? argv[0] : "trennox");
    const char *lines[] = {"\n\noptions\n",
                           "\n-rewrite:filename  rewrite input_file to filename remapping",
                           "\n                   decodes to a list of unique ones",
                           "\n-split:basename    split input_file into several files",
                           "\n                   using basename as the root file name",
                           "\n-log:filename      write log to filename",
                           "\n-fmt:NM            set format to be N.M",
                           "\n-fmt:auto          check input format N.M against rules:",
                           "\n                   (1) (N < 1) or (N > 6) implies (N = 6)",
                           "\n                   (2) ((M + N) > 8) implies M = (8 - N)",
                           "\n-debug             run in debug mode",
                           "\n-debug:poly        run in window break debug mode\n\n"};
    for (const char *l : lines) trxMsg("%s", l);
}

bool trxTakeName(const char *text, std::string *out, const char *program)
{
    if (strlen(text) > size_t(TRX_MAX_NAME)) {
        trxMsg("\n\n%s: error: file name too long: %.60s...\n", program, text);
        return false;
    }
    *out = text;
    return true;
}

// Reads the options, opens the input and chooses the log. A return of -1 means the run cannot
// start, and trxMain then prints the usage.
int trxParseOptions(int argc, char **argv)
{
    const char *program = argv[0] ? argv[0] : "trennox";
    try {
        gDcodeState.assign(TRX_MAX_DCODES, 0);
        gDcodeTranslation.resize(TRX_MAX_DCODES);
        for (int i = 0; i < TRX_MAX_DCODES; i++) gDcodeTranslation[i] = i;
        gBuffer.assign(TRX_BUFFER_SIZE, 0);
        gBlocks.reserve(TRX_FIRST_BLOCKS);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    bool haveSplit = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!a) continue;
        if (a[0] != '-') {
            // The first argument without a dash is the input, and further ones are ignored.
            if (gInputPath.empty() && !trxTakeName(a, &gInputPath, program)) return -1;
            continue;
        }
        // If both -rewrite and -split are given, the later one decides. Without either, gRewrite
        // stays false and the file is split.
        if (strncmp(a, "-rewrite:", 9) == 0) {
            if (!trxTakeName(a + 9, &gOutPath, program)) return -1;
            gRewrite = true;
        } else if (strncmp(a, "-split:", 7) == 0) {
            if (!trxTakeName(a + 7, &gSplitBase, program)) return -1;
            gRewrite = false;
            haveSplit = true;
        } else if (strcmp(a, "-fmt:auto") == 0) {
            gAutoFormat = true;
        } else if (strncmp(a, "-fmt:", 5) == 0) {
            // atoi gives 0 for text that is no number, which trxSetupConversion takes as no
            // target.
            gTargetFormat = atoi(a + 5);
        } else if (strncmp(a, "-log:", 5) == 0) {
            if (!trxTakeName(a + 5, &gLogPath, program)) return -1;
        } else if (strncmp(a, "-maxpts:", 8) == 0) {
            gMaxVertices = atoi(a + 8);
            if (gMaxVertices < 0) gMaxVertices = TRX_DEFAULT_MAX_VERTICES;
        } else if (strcmp(a, "-debug") == 0 || strcmp(a, "-dbg") == 0) {
            gDebug = true;
        } else if (strcmp(a, "-debug:poly") == 0) {
            gDebugPoly = true;
        } else if (strcmp(a, "-macro_draws_ok") == 0) {
            gMacroDrawsOk = true;
        } else if (strcmp(a, "-silent") == 0) {
            gSilent = true;
        } else {
            trxMsg("\n\nerror: unrecognized command line argument: %s\n\n", a);
            return -1;
        }
    }
    if (gInputPath.empty()) {
        trxMsg("\n\n%s: error: no input file specified.\n", program);
        return -1;
    }
    struct stat st;
    if (stat(gInputPath.c_str(), &st) != 0) {
        trxMsg("\n\n%s: error: could not stat %s\n", program, gInputPath.c_str());
        return -1;
    }
    // Retries rewind the input and the split seeks in it, which a pipe or device might not allow.
    if (!S_ISREG(st.st_mode)) {
        trxMsg("\n\n%s: error: %s is not a regular file\n", program, gInputPath.c_str());
        return -1;
    }
    gIn = fopen(gInputPath.c_str(), "rb");
    if (!gIn) {
        trxMsg("\n\n%s: error: could not open %s\n", program, gInputPath.c_str());
        return -1;
    }
    trxFillBuffer();
    if (!haveSplit) {
        // The base is the input path without its last extension (of the file name only).
        size_t dot = gInputPath.rfind('.');
        // A dot in a directory name is no extension: dir.v1/board stays whole, while dir/board.gbr
        // becomes dir/board.
        size_t slash = gInputPath.rfind('/');
        gSplitBase = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? gInputPath.substr(0, dot)
                         : gInputPath;
    }
    if (!gLogPath.empty()) {
        gLogFile.fp = fopen(gLogPath.c_str(), "ab");
        gLogFile.text = true;
    }
    // If the log file was not asked for or could not be opened, the log goes wherever the messages
    // go.
    if (gLogFile.fp) {
        gLog = gLogFile;
        trxPrintBanner(gLog);
        trxLog("Command line:\n\n ");
        for (int i = 1; i < argc; i++) trxLog(" %s", argv[i]);
        trxLog("\n\n");
    } else {
        if (gSilentLog.fp) {
            trxPrint(gSilentLog, "Command line:\n\n ");
            for (int i = 0; i < argc; i++) trxPrint(gSilentLog, " %s", argv[i]);
            trxPrint(gSilentLog, "\n\n");
        }
        gLog = gMsg;
    }
    return 0;
}

// Makes several runs in one process independent of each other. It only overwrites the handles, so
// the run before must have closed them, as trxMain does at its end.
void trxResetRun()
{
    gRewrite = false;
    gOutPath.clear();
    gSplitBase.clear();
    gLogPath.clear();
    gInputPath.clear();
    gTargetFormat = -1;
    gAutoFormat = false;
    gMaxVertices = TRX_DEFAULT_MAX_VERTICES;
    gDebug = gDebugPoly = gMacroDrawsOk = gSilent = gAppendLog = false;
    gMsg = TrxStream{stderr, false};
    gLog = gMsg;
    gSilentLog = TrxStream{};
    gLogFile = TrxStream{};
    gIn = nullptr;
    gOut = nullptr;
    gOutTemp.clear();
    gOutText.clear();
    gOutFailed = gOutRenamed = false;
    gBufLen = gBufPos = 0;
    gByteCount = 0;
    gOverflow = false;
    gOverflowCount = 0;
    gLastAutoTarget = -1;
    gBoundError = false;
    gVantrixHandle = -1;
    gFinalBlockCount = 0;
    trxResetPass();
}

void trxCleanup()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<char>().swap(gBuffer);
    std::vector<TrxBlock>().swap(gBlocks);
    std::vector<int>().swap(gDcodeState);
    std::vector<int>().swap(gDcodeTranslation);
    std::vector<int>().swap(gOutline);
    std::string().swap(gRecord);
    gMacroNames.clear();
    gMacroApertures.clear();
    if (gVantrixHandle >= 0) vantrixClose_MT(gVantrixHandle);
    gVantrixHandle = -1;
}

// Appends the silent log to the work directory's plot.log (neither link followed).
void trxAppendToPlotLog()
{
    int in = open(TRX_SILENT_LOG, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return;
    FILE *out = trxOpenAppendNoFollow(TRX_PLOT_LOG);
    if (out) {
        char buf[TRX_BUFFER_SIZE];
        ssize_t n;
        while ((n = read(in, buf, sizeof buf)) > 0) fwrite(buf, 1, size_t(n), out);
        fclose(out);
    }
    close(in);
}

// Removes the output only when this run wrote it: a file that had its name before stays.
void trxDeleteOutput()
{
    if (gRewrite && gOutRenamed && !gOutPath.empty()) unlink(gOutPath.c_str());
    gOutRenamed = false;
}

}  // namespace

// Returns -1 for a run that failed, otherwise the number of errors, then the negated count of
// macro draws unless these are allowed, then the negated count of zero-area uses. Anything but 0
// hides the results after it.
int trxMain(int argc, char **argv)
{
    if (argc < 1 || !argv) return -1;
    trxResetRun();
    // -silent is looked for ahead of the real parsing so that messages about bad options already
    // reach the silent log.
    for (int i = 1; i < argc; i++) {
        if (argv[i] && strcmp(argv[i], "-silent") == 0) gSilent = true;
    }
    if (gSilent) {
        gSilentLog.fp = trxOpenAppendNoFollow(TRX_SILENT_LOG);
        gSilentLog.text = true;
        if (gSilentLog.fp) gLog = gMsg = gSilentLog;
        gAppendLog = true;
        trxPrintBanner(gMsg);
    }
    int result = 0;
    bool usable = true;
    if (argc > 1 && argv[1] && strcmp(argv[1], "-h") == 0) {
        trxPrintUsage(argv);
    } else if (trxParseOptions(argc, argv) != 0) {
        result = -1;
        usable = false;
    } else {
        // Repeats only after an overflow under -fmt:auto. Each retry has one decimal fewer, and
        // the loop stops when fewer than one would remain.
        for (int pass = 0;; pass++) {
            if (pass > 0) trxRewind();
            gPassTarget = pass == 0 ? gTargetFormat : gPassTarget;
            if (trxConvert() != 0) {
                gAppendLog = true;
                trxDeleteOutput();
                trxLog("\n\n  input file does not require to be rewritten.\n\n");
                break;
            }
            // trxConvert returns 0 for a failed pass too, so this test must stand before the
            // split, which needs a complete block list.
            if (gBoundError) {
                trxDeleteOutput();
                result = -1;
                break;
            }
            if (!(gOverflow && gAutoFormat)) {
                if (!gRewrite) result = trxSplit();
                break;
            }
            gOverflow = false;
            // gPassTarget still holds the format that overflowed: 26 leaves 5 decimals and
            // announces 3.5, the same result trxAutoChoose reaches in the next pass.
            int e = gPassTarget, d = e % 10 - 1;
            if (d < 1) {
                trxLog("\n\nwarning: Auto target format %d.%d generated overflow.\n"
                       "           Cannot retry with %d.%d format.\n"
                       "           Input file will not be rewriten.\n\n",
                       e / 10, e % 10, 8 - d, d);
                trxDeleteOutput();
                break;
            }
            trxLog("\n\nwarning: Auto target format %d.%d generated overflow.\n"
                   "         Will retry with %d.%d format\n\n",
                   e / 10, e % 10, 8 - d, d);
        }
        // An output written with errors is not left for the caller to use.
        if (gErrors > 0) trxDeleteOutput();
    }
    if (gIn) fclose(gIn);
    gIn = nullptr;
    if (!usable) trxPrintUsage(argv);
    trxMsg("\n\ndone...\n\n");
    // The streams are closed after the last message and before the silent log is copied, so that
    // buffered text is in the file by then.
    trxCloseStream(&gLogFile);
    trxCloseStream(&gSilentLog);
    // Both may still point at a file just closed, so they are set back to stderr.
    gMsg = gLog = TrxStream{stderr, false};
    struct stat st;
    // lstat looks at the name itself, so a symbolic link under that name is neither copied nor
    // removed.
    bool silentLogThere = lstat(TRX_SILENT_LOG, &st) == 0 && S_ISREG(st.st_mode);
    if (gAppendLog && silentLogThere) trxAppendToPlotLog();
    if (silentLogThere && (gSilent || gAppendLog)) unlink(TRX_SILENT_LOG);
    if (result == 0) result = gErrors;
    if (result == 0 && !gMacroDrawsOk) result = -gMacroDraws;
    if (result == 0) result = -gZeroAreaUses;
    trxCleanup();
    return result;
}
