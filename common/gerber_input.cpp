// Gerber reader, input half: the persistent settings, opening, sections and closing, the read
// buffer and its refills, the block text, the binary leader, the parameter blocks the reader
// applies itself (AS, LP, MI, SR) and the preamble scan. Owns gGerberReader's buffers.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/gerber_internal.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"

// The one reader of the process. The setters, gbrOpen, gbrScanPreamble and gbrClose all work on
// it, so two files cannot be read at the same time, and a setting stays in force for later files
// until it is set again or reset.
GerberReader gGerberReader;
GerberStepRepeat gGbrStepRepeat;
// Ten to the power of the decimal digits, so the number of coordinate steps in one unit: with 4
// decimals a length of 0.5 becomes 5000. It must change together with settings.decimalDigits, and
// recomputeBoxMargin has to follow.
int32_t gGbrCoordDivisor = 10000;
std::string gGbrMaskLayerName;

namespace {

// Maps each byte to its class. The order of the assignments matters: everything starts as OTHER,
// control bytes and those from 0x7F up become IGNORE, and the meaningful characters are set last.
// The reader works on a copy in r.classes, because axis swapping and CR mode change entries for
// one file.
struct ClassTable {
    uint8_t c[256];
    constexpr ClassTable() : c()
    {
        for (int b = 0; b < 256; ++b) c[b] = GBR_CLASS_OTHER;
        for (int b = 0; b < 0x20; ++b) c[b] = GBR_CLASS_IGNORE;
        for (int b = 0x7F; b < 256; ++b) c[b] = GBR_CLASS_IGNORE;
        for (int d = 0; d < 10; ++d) c['0' + d] = (uint8_t)(GBR_CLASS_DIGIT0 + d);
        c['*'] = GBR_CLASS_END;
        c['%'] = GBR_CLASS_PERCENT;
        c['G'] = GBR_CLASS_G;
        c['D'] = GBR_CLASS_D;
        c['M'] = GBR_CLASS_M;
        c['X'] = GBR_CLASS_X;
        c['Y'] = GBR_CLASS_Y;
        c['Z'] = GBR_CLASS_Z;
        c['I'] = GBR_CLASS_I;
        c['J'] = GBR_CLASS_J;
        c['K'] = GBR_CLASS_K;
        c['U'] = GBR_CLASS_U;
        c['V'] = GBR_CLASS_V;
    }
};
constexpr ClassTable CLASSES;

// The settings table's values; the first gbrResetSettings of a process applies them again.
struct StartUp {
    // Sets the fields whose idle value is not zero: -1 stands for no deferred byte and for a
    // section that runs to the end of the file. The step-and-repeat pointer must be set before a
    // parameter block is applied, since applyStepRepeat writes through it.
    StartUp()
    {
        gGerberReader.regionSavedAperture = -1;
        gGerberReader.stepRepeat = &gGbrStepRepeat;
        gGerberReader.deferredByte = -1;
        gGerberReader.settings.sectionEnd = -1;
        gbrResetSettings();
    }
};

// Derived from the divisor and the margin factor, so it has to run after either changes. With 4
// decimals, 10000 * 0.002 gives 20 for inches and 10000 * 0.0508 gives 508 for millimetres.
void recomputeBoxMargin(GerberReader &r)
{
    r.settings.boxMargin = (int32_t)(gGbrCoordDivisor * r.settings.marginFactor + 0.5);
}

// Swaps the axes by exchanging the classes of the bytes 'X' and 'Y', so code that switches on the
// class needs no case of its own for it. The table must already be filled when this runs.
void setAxes(GerberReader &r, bool swapped)
{
    r.settings.axesSwapped = swapped ? 1 : 0;
    r.classes['X'] = swapped ? GBR_CLASS_Y : GBR_CLASS_X;
    r.classes['Y'] = swapped ? GBR_CLASS_X : GBR_CLASS_Y;
}

// A decimal number of a parameter command (sign, digits, point); 0 when there is none.
double parseDecimal(const char *s, const char *end)
{
    while (s < end && *s == ' ') ++s;
    // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
    if (s < end && *s == '+') ++s;
    double v = 0;
    // The fixed format reads no exponent and does not depend on the locale. Text after the number
    // is left alone, so "0.5J2" gives 0.5, and a number out of range gives 0 through the error
    // check.
    auto res = std::from_chars(s, end, v, std::chars_format::fixed);
    if (res.ec != std::errc()) return 0;
    return v;
}

int32_t parseInteger(const char *s, const char *end)
{
    bool negative = false;
    if (s < end && (*s == '+' || *s == '-')) negative = *s++ == '-';
    int64_t v = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        // Stops accumulating once the value has passed INT32_MAX, so a long run of digits cannot
        // overflow the 64-bit value. The remaining digits are still stepped over.
        if (v <= INT32_MAX) v = v * 10 + (*s - '0');
        ++s;
    }
    int32_t c = gbrClamp32(v);
    return negative ? -c : c;
}

// Records the aperture number at s as one bit: D21 sets bit 5 of byte 2 (21 >> 3 is 2, 21 & 7 is
// 5). Numbers below 10 or above GBR_MAX_DCODE are dropped, which also keeps the index within the
// bitmap.
void markApertureDefined(GerberReader &r, const char *s, const char *end)
{
    int64_t n = 0;
    bool any = false;
    while (s < end && *s >= '0' && *s <= '9') {
        if (n <= GBR_MAX_DCODE) n = n * 10 + (*s - '0');
        ++s;
        any = true;
    }
    if (!any || n < 10 || n > GBR_MAX_DCODE) return;
    r.apertureDefined[n >> 3] |= (uint8_t)(1u << (n & 7));
    r.apertureDefinedAny = 1;
}

void applyStepRepeat(GerberReader &r, const char *t, const char *end)
{
    GerberStepRepeat &sr = *r.stepRepeat;
    // Starts from the defaults, so a letter the command leaves out does not keep its value from
    // the previous command; a bare "SR*" therefore returns to the defaults entirely.
    sr = GerberStepRepeat{};
    // Looks only for the letters; the digits between them fall to the default case. With 4
    // decimals, "SRX2Y3I5.0J4.0*" gives 2 by 3 repeats with steps of 50000 and 40000. The steps
    // use the divisor in force now, so the format has to be set before the block is read.
    for (const char *p = t + 2; p < end; ++p) {
        switch (*p) {
        case 'X':
            sr.xRepeat = parseInteger(p + 1, end);
            break;
        case 'Y':
            sr.yRepeat = parseInteger(p + 1, end);
            break;
        case 'I':
            sr.xStep = gbrRoundSaturate(parseDecimal(p + 1, end) * gGbrCoordDivisor);
            break;
        case 'J':
            sr.yStep = gbrRoundSaturate(parseDecimal(p + 1, end) * gGbrCoordDivisor);
            break;
        default:
            break;
        }
    }
    r.stepRepeatRead = 1;
}

// Applies one command of a parameter block (its text with the terminator); true when the
// command gave a result that the preamble keeps for replay (SR).
bool applyParamCommand(GerberReader &r, const char *t, int len)
{
    if (len < 2) return false;
    const char *end = t + len;
    char a = t[0], b = t[1];
    auto at = [&](int k) { return k < len ? t[k] : '\0'; };
    if (a == 'A' && b == 'S') {
        // "ASAXBY*" keeps the axes and "ASAYBX*" swaps them: only the letter after 'A' is looked
        // at.
        if (at(2) == 'A' && at(4) == 'B') setAxes(r, at(3) == 'Y');
    } else if (a == 'L' && b == 'P') {
        r.polarity = at(2) == 'C' ? 0 : 1;
        r.polarityGiven = 1;
    } else if (a == 'M' && b == 'I') {
        if (at(2) == 'A' && at(4) == 'B') {
            // In "MIA1B0*" the digits stand at positions 3 and 5, which gives mirrorX -1 and
            // mirrorY 1. A command not of this shape leaves both factors unchanged.
            r.settings.mirrorX = at(3) == '1' ? -1 : 1;
            r.settings.mirrorY = at(5) == '1' ? -1 : 1;
        }
    } else if (a == 'S' && b == 'R') {
        applyStepRepeat(r, t, end);
        return true;
    } else if (a == 'A' && (b == 'D' || b == 'B')) {
        // Noted for the fault check only; aperture shapes reach callers through the
        // aperture file, not through this reader.
        if (at(2) == 'D') markApertureDefined(r, t + 3, end);
    } else if (a == 'I' && b == 'F') {
        r.includeSeen = 1;
    }
    return false;
}

// Allocates once and keeps the block locked until gbrReleaseBuffers, so paramBuffer stays valid
// between calls. If locking fails the handle is given back, so that handle and pointer are either
// both set or both empty.
bool allocateParamBuffer(GerberReader &r)
{
    if (!r.paramHandle) {
        r.paramHandle = GlobalAlloc(GHND, GBR_PARAM_BUFFER_SIZE);
        if (!r.paramHandle) return false;
        r.paramBuffer = (char *)GlobalLock(r.paramHandle);
        if (!r.paramBuffer) {
            GlobalFree(r.paramHandle);
            r.paramHandle = HGLOBAL();
            return false;
        }
    }
    r.paramLength = 0;
    return true;
}

// Also clears the read pointers, which would otherwise point into freed memory. The file handle is
// not touched; callers close it themselves.
void freeBuffers(GerberReader &r)
{
    gbrReleaseBuffers(r);
    r.pos = r.end = r.textFrom = nullptr;
    r.replaying = 0;
    r.deferredByte = -1;
}

// Marks the read buffer empty: the next read fills it.
void markBufferEmpty(GerberReader &r)
{
    gbrTextFlush(r);
    r.pos = r.end = r.readBuffer + GBR_READ_BUFFER_SIZE;
    r.textFrom = r.pos;
    r.lastFillShort = 0;
    r.dataEnded = 0;
    r.replaying = 0;
    r.deferredByte = -1;
    r.curPending = 0;
}

bool seekFile(GerberReader &r, int64_t offset)
{
    LARGE_INTEGER li;
    li.QuadPart = offset;
    return SetFilePointerEx(r.file, li, nullptr, FILE_BEGIN) != 0;
}

// Fills the read buffer from the file; false at the end of data.
void noteEndOfData(GerberReader &r)
{
    // The end of the file (not of an earlier section) without an end code.
    if (!r.endCodeSeen && !r.maskFile && r.consumed >= r.fileSize) gbrNoteError(r, GBR_ERROR_NO_END_CODE);
}

bool fillFromFile(GerberReader &r)
{
    if (!r.readBuffer || !r.file) return false;
    // A short fill was the last one, so the file is not read again. This flag is also how
    // gbrEndData stops the reading early.
    if (r.lastFillShort) {
        noteEndOfData(r);
        return false;
    }
    // Limits the read to the section: with readEnd 700 and 600 bytes consumed, at most 100 more
    // are fetched. When the data ended exactly with a full buffer, nothing is wanted here and the
    // empty result below reports the end.
    int64_t want = r.readEnd - r.consumed;
    if (want > GBR_READ_BUFFER_SIZE) want = GBR_READ_BUFFER_SIZE;
    DWORD got = 0;
    if (want > 0) {
        if (!ReadFile(r.file, r.readBuffer, (DWORD)want, &got, nullptr)) {
            gbrNoteError(r, GBR_ERROR_READ);
            // A failed read is noted and then handled as the end of the data, so callers get no
            // endless retry.
            got = 0;
        }
    }
    r.consumed += got;
    r.pos = r.readBuffer;
    r.end = r.readBuffer + got;
    r.textFrom = r.pos;
    if (got < (DWORD)GBR_READ_BUFFER_SIZE) r.lastFillShort = 1;
    if (got == 0) {
        noteEndOfData(r);
        return false;
    }
    return true;
}

// Gives a newly opened file its starting state, taking unit, quadrant mode and notation from the
// defaults the setters stored. It is not run for a later section, which continues with the
// position, aperture and modes the earlier one left.
void resetFileState(GerberReader &r)
{
    r.consumed = 0;
    r.settings.blockEnd = '*';
    r.fileKind = 0;
    r.boxU = r.boxV = 0;
    r.marginLeft = r.marginBottom = r.marginRight = r.marginTop = 0;
    r.i = r.j = 0;
    r.x = r.y = r.prevX = r.prevY = 0;
    r.apertureIndex = 0;
    r.operation = GBR_OP_MOVE;
    r.metric = r.settings.defaultMetric;
    r.interpolation = GBR_LINEAR;
    r.multiQuadrant = r.settings.defaultMultiQuadrant;
    r.linearScale = 100;
    r.incremental = r.settings.defaultIncremental;
    r.settings.crMode = 0;
    r.regionSavedAperture = -1;
    r.settings.mirrorX = r.settings.mirrorY = 1;
    r.polarity = 1;  // every file begins dark
    // Undoes the class changes of the previous file, namely swapped axes and '\r' as block end.
    // setAxes must come after the copy, as it writes into the table.
    std::memcpy(r.classes, CLASSES.c, sizeof r.classes);
    setAxes(r, false);
    r.boxX1 = r.boxY1 = r.boxX2 = r.boxY2 = 0;
    r.apertureSelected = r.regionStarted = r.hasCoordinates = r.dFunction = 0;
    r.dCodeRejected = r.rejectedDCode = 0;
    r.curPending = 0;
    r.curInFile = 0;
    r.endCodeSeen = 0;
    r.dataEnded = 0;
    r.apertureDefinedAny = 0;
    r.includeSeen = 0;
    std::memset(r.apertureDefined, 0, sizeof r.apertureDefined);
}

}  // namespace

// Each buffer goes back the way it was obtained: global memory unlocked and freed, the block text
// with free, the replay string with delete. It may be called with some or all of them empty. The
// pointers pos, end and textFrom are left as they are, so nothing may be read through them until
// they are set again.
void gbrReleaseBuffers(GerberReader &r)
{
    if (r.readHandle) {
        GlobalUnlock(r.readHandle);
        GlobalFree(r.readHandle);
    }
    r.readHandle = HGLOBAL();
    r.readBuffer = nullptr;
    if (r.paramHandle) {
        GlobalUnlock(r.paramHandle);
        GlobalFree(r.paramHandle);
    }
    r.paramHandle = HGLOBAL();
    r.paramBuffer = nullptr;
    std::free(r.blockText);
    r.blockText = nullptr;
    r.blockCapacity = 0;
    r.blockLength = 0;
    delete r.replay;
    r.replay = nullptr;
}

// Must stay below the globals it fills in: objects of one source file are constructed in the order
// of their definitions.
static StartUp gStartUp;

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN gives 0. The limit is
// applied while the value is still a double, because converting one out of range to int32_t is
// undefined; the result lies between -2147483647 and 2147483647, which makes negating it harmless.
int32_t gbrRoundSaturate(double v)
{
    if (!(v == v)) return 0;
    double a = std::floor(std::fabs(v) + 0.5);
    if (a > (double)INT32_MAX) a = (double)INT32_MAX;
    int32_t n = (int32_t)a;
    return v < 0 ? -n : n;
}

// ---- Settings -------------------------------------------------------------------------

void gbrResetSettings()
{
    GerberReader &r = gGerberReader;
    GerberSettings &s = r.settings;
    s.integerDigits = 3;
    s.decimalDigits = 4;
    s.integerPower = 1000;
    gGbrCoordDivisor = 10000;
    s.trailingZeros = 0;
    s.defaultMultiQuadrant = 1;
    s.defaultIncremental = 0;
    s.defaultMetric = 0;
    s.marginFactor = 0.002;
    recomputeBoxMargin(r);
    s.crMode = 0;
    s.mirrorX = s.mirrorY = 1;
    // While a file is open, its block end and byte classes belong to the reading in progress and
    // must not change under it.
    if (!r.file) {
        s.blockEnd = 0;
        std::memcpy(r.classes, CLASSES.c, sizeof r.classes);
        setAxes(r, false);
    }
    gbrClearState();
}

// Clears only the marks that a polarity or step-and-repeat command was read; the values themselves
// stay. gbrScanPreamble calls it first, so that afterwards the marks speak for the preamble alone.
void gbrClearState()
{
    gGerberReader.polarityGiven = 0;
    gGerberReader.stepRepeatRead = 0;
}

// Takes the digits at positions 0 and 2, whatever stands between: "2.4" gives integerPower 100 and
// divisor 10000. Text that is too short or out of range changes nothing.
void gbrSetFormat(const char *text)
{
    if (!text || !text[0] || !text[1] || !text[2]) return;
    int i = text[0] - '0', d = text[2] - '0';
    // At most 9 digits in total keep a full coordinate within 32 bits: 999999999 fits, while ten
    // digits could pass 2147483647.
    if (i < 0 || i > 6 || d < 0 || d > 7 || i + d > 9) return;
    GerberSettings &s = gGerberReader.settings;
    s.integerDigits = i;
    s.decimalDigits = d;
    s.integerPower = 1;
    for (int k = 0; k < i; ++k) s.integerPower *= 10;
    gGbrCoordDivisor = 1;
    for (int k = 0; k < d; ++k) gGbrCoordDivisor *= 10;
    recomputeBoxMargin(gGerberReader);
}

void gbrSetZeroSuppression(int mode)
{
    gGerberReader.settings.trailingZeros = (mode == 0 || mode == 1) ? 0 : 1;
}

// Text beginning with '9' turns multi-quadrant mode off; null, empty or other text turns it on.
void gbrSetQuadrantMode(const char *text)
{
    gGerberReader.settings.defaultMultiQuadrant = (text && text[0] == '9') ? 0 : 1;
}

// The second letter decides: "Off" gives incremental and "On" absolute. Testing the first
// character keeps the second from being read past the end of an empty text.
void gbrSetAbsoluteMode(const char *text)
{
    gGerberReader.settings.defaultIncremental = (text && text[0] && text[1] == 'f') ? 1 : 0;
}

void gbrSetUnits(const char *text)
{
    GerberReader &r = gGerberReader;
    bool mm = text && (text[0] == 'M' || text[0] == 'm');
    r.settings.defaultMetric = mm ? 1 : 0;
    // Takes effect at once, also for a file already open, while the stored default serves the
    // files opened later.
    r.metric = r.settings.defaultMetric;
    // The same distance in both units: 0.002 inch times 25.4 is 0.0508 mm.
    r.settings.marginFactor = mm ? 0.0508 : 0.002;
    recomputeBoxMargin(r);
}

void gbrSetSectionStart(int64_t offset) { gGerberReader.settings.sectionStart = offset; }

void gbrSetSectionEnd(int64_t offset) { gGerberReader.settings.sectionEnd = offset; }

// Stored in coordinate steps, so gbrSetFormat has to come first: with 4 decimals 0.5 is kept as
// 5000, and a later change of format does not rescale it.
void gbrSetOffset(double x, double y)
{
    gGerberReader.settings.offsetX = gbrRoundSaturate(gGbrCoordDivisor * x);
    gGerberReader.settings.offsetY = gbrRoundSaturate(gGbrCoordDivisor * y);
}

void gbrSetVariants(const GerberVariants &variants) { gGerberReader.variants = variants; }

// ---- Block text -----------------------------------------------------------------------

void gbrTextAppendSlow(GerberReader &r, const char *data, size_t n)
{
    if (n == 0) return;
    if (r.blockLength + n + 1 > r.blockCapacity) {
        size_t need = r.blockLength + n + 1;
        // Rounds up to a whole number of steps, counting one byte for the terminator, so that many
        // small appends cause few reallocations.
        size_t cap = (need + GBR_BLOCK_TEXT_STEP - 1) / GBR_BLOCK_TEXT_STEP * GBR_BLOCK_TEXT_STEP;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid and still owned.
        char *grown = (char *)std::realloc(r.blockText, cap);
        if (!grown) {
            // Keep reading; the text of this command is cut where memory ran out.
            gbrNoteError(r, GBR_ERROR_NO_MEMORY);
            if (r.blockCapacity == 0) return;
            // Fills what room is left, except the byte kept for the terminator.
            n = r.blockCapacity - 1 - r.blockLength;
        } else {
            r.blockText = grown;
            r.blockCapacity = cap;
        }
    }
    std::memcpy(r.blockText + r.blockLength, data, n);
    r.blockLength += n;
}

// ---- Reading --------------------------------------------------------------------------

bool gbrRefill(GerberReader &r)
{
    if (r.replaying) {
        r.replaying = 0;
        r.pos = r.savedPos;
        r.end = r.savedEnd;
        r.textFrom = r.pos;
        if (r.deferredByte >= 0) {
            r.cur = r.deferredByte;
            r.curClass = r.classes[r.cur];
            r.curInFile = 1;
            r.curPending = 1;
            r.deferredByte = -1;
            char c = (char)r.cur;
            // The deferred byte lies before the restored pos, outside the range that textFrom now
            // starts, so it has to be added to the block text by hand.
            gbrTextAppend(r, &c, 1);
        }
        return true;
    }
    gbrTextFlush(r);
    return fillFromFile(r);
}

// Ends the reading before the file does. A running replay is dropped first, so that pos = end uses
// up the file buffer and not the replay string; with lastFillShort set, the next fill then fails
// without touching the file.
void gbrEndData(GerberReader &r)
{
    if (r.replaying) {
        r.replaying = 0;
        r.pos = r.savedPos;
        r.end = r.savedEnd;
        r.textFrom = r.pos;
    }
    gbrTextFlush(r);
    r.deferredByte = -1;
    r.curPending = 0;
    r.lastFillShort = 1;
    r.dataEnded = 1;
    r.pos = r.end;
    r.textFrom = r.pos;
}

// Only the block end stops it, so a '%' within a comment opens no parameter block. Returns -1 when
// the data ends first.
int gbrSkipComment(GerberReader &r)
{
    const int endChar = r.settings.blockEnd;
    for (;;) {
        int c = gbrNextByte(r);
        if (c < 0) return -1;
        if (c == endChar) return 0;
    }
}

int gbrReadParamBlock(GerberReader &r, bool keepForReplay)
{
    char *buf = r.paramBuffer;
    const int cap = GBR_PARAM_BUFFER_SIZE - 1;
    const int endChar = r.settings.blockEnd;
    // The buffer holds the block's commands one at a time: a command is removed once applied
    // (the preamble copies the ones it keeps), so a block of any length is applied whole and
    // only a single command longer than the buffer is passed over.
    r.paramLength = 0;
    buf[r.paramLength++] = '%';
    const int cmdStart = r.paramLength;
    bool overflow = false;
    std::string kept;
    for (;;) {
        int c = gbrNextByte(r);
        if (c < 0) {
            gbrNoteError(r, GBR_ERROR_UNCLOSED_PARAMETER);
            r.paramLength = 0;
            return -1;
        }
        bool closing = c == '%';
        if (r.paramLength < cap) buf[r.paramLength++] = (char)c;
        else overflow = true;
        if (closing || c == endChar) {
            int len = r.paramLength - cmdStart;
            // A length of 1 is a terminator alone, such as the '%' after the last '*' of "%LPD*%".
            // A command that overflowed is passed over whole, since its stored text is cut.
            if (!overflow && len > 1) {
                if (applyParamCommand(r, buf + cmdStart, len) && keepForReplay) {
                    kept.append(buf + cmdStart, (size_t)len);
                    // A command closed directly by '%' is stored with the normal block end
                    // instead: "SRX2%" is kept as "SRX2*", so that further commands can follow it
                    // inside one replayed block.
                    if (closing) kept.pop_back();
                    if (kept.back() != endChar) kept.push_back((char)endChar);
                }
            }
            overflow = false;
            r.paramLength = cmdStart;
            if (closing) break;
        }
    }
    r.paramLength = 0;
    if (!kept.empty() && r.replay) {
        r.replay->push_back('%');
        r.replay->append(kept);
        r.replay->push_back('%');
    }
    return 0;
}

// ---- Files ----------------------------------------------------------------------------

int gbrOpen(const char *path, int64_t offset)
{
    GerberReader &r = gGerberReader;
    GerberSettings &s = r.settings;
    if (!allocateParamBuffer(r)) return GBR_OPEN_NO_MEMORY;
    r.error = GBR_ERROR_NONE;

    // The block text and the reader's modes carry over here; only the read range and the position
    // change.
    if (s.sectionStart > 0) {
        // Continue in the file that an earlier section left open, from this section's start.
        if (!r.file || !r.readBuffer) return GBR_OPEN_CANNOT_OPEN;
        r.readEnd = s.sectionEnd < 0 ? r.fileSize : s.sectionEnd;
        markBufferEmpty(r);
        if (!seekFile(r, s.sectionStart)) return GBR_OPEN_CANNOT_OPEN;
        r.consumed = s.sectionStart;
        r.settings.blockEnd = r.settings.blockEnd ? r.settings.blockEnd : '*';
        return GBR_OPEN_OK;
    }

    if (r.file) {  // a file kept open for sections that were never read
        CloseHandle(r.file);
        r.file = HANDLE();
    }
    if (!r.readHandle) {
        r.readHandle = GlobalAlloc(GMEM_MOVEABLE, GBR_READ_BUFFER_SIZE);
        if (!r.readHandle) return GBR_OPEN_NO_MEMORY;
        r.readBuffer = (uint8_t *)GlobalLock(r.readHandle);
        if (!r.readBuffer) {
            freeBuffers(r);
            return GBR_OPEN_NO_MEMORY;
        }
    }
    if (!r.blockText) {
        r.blockText = (char *)std::malloc(GBR_BLOCK_TEXT_STEP);
        if (!r.blockText) {
            freeBuffers(r);
            return GBR_OPEN_NO_MEMORY;
        }
        r.blockCapacity = GBR_BLOCK_TEXT_STEP;
    }
    r.blockLength = 0;
    r.blockText[0] = '\0';
    if (!r.replay) {
        r.replay = new (std::nothrow) std::string;
        if (!r.replay) {
            freeBuffers(r);
            return GBR_OPEN_NO_MEMORY;
        }
    }
    r.replay->clear();
    r.textFrom = nullptr;
    markBufferEmpty(r);

    HANDLE h = path ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, HANDLE())
                    : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE || !h) {
        freeBuffers(r);
        return GBR_OPEN_CANNOT_OPEN;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        CloseHandle(h);
        freeBuffers(r);
        return GBR_OPEN_CANNOT_OPEN;
    }
    r.file = h;
    r.fileSize = size.QuadPart;
    // The setting stays as the caller gave it: a negative end means the end of each file.
    r.readEnd = s.sectionEnd < 0 ? r.fileSize : s.sectionEnd;
    resetFileState(r);

    if (gbrCheckMaskFile(path) && gbrLoadMaskHeader() != 0) {
        CloseHandle(r.file);
        r.file = HANDLE();
        s.blockEnd = 0;
        freeBuffers(r);
        return GBR_OPEN_BAD_MASK;
    }
    // consumed must match the file position, because both the bytes still to read and the progress
    // are computed from it.
    if (offset != 0) {
        markBufferEmpty(r);
        r.consumed = offset;
        seekFile(r, offset);
    }
    return GBR_OPEN_OK;
}

// Closes the file only if the reading range reached to its end. With a size of 1000 and a readEnd
// of 400, file and buffers stay for the next section; a last section with a negative end has
// readEnd 1000 and closes them.
void gbrClose()
{
    GerberReader &r = gGerberReader;
    if (!r.file) {
        freeBuffers(r);
        r.settings.blockEnd = 0;
        return;
    }
    if (r.fileSize <= r.readEnd) {
        CloseHandle(r.file);
        r.file = HANDLE();
        r.settings.blockEnd = 0;
        freeBuffers(r);
    }
}

// consumed counts bytes fetched into the buffer, not bytes interpreted, so the percentage moves in
// steps of a buffer and can show 100 while blocks are still being read. An empty file gives 100,
// no open file 0.
int gbrGetProgress(int64_t *consumed, int64_t *size)
{
    const GerberReader &r = gGerberReader;
    if (!r.file) {
        if (consumed) *consumed = 0;
        if (size) *size = 0;
        return 0;
    }
    if (consumed) *consumed = r.consumed;
    if (size) *size = r.fileSize;
    if (r.fileSize <= 0) return 100;
    // 64-bit arithmetic: consumed * 100 passes 2^31 at 21 MB.
    return (int)(((double)r.consumed * 100.0) / (double)r.fileSize + 0.5);
}

int gbrDetectLeader()
{
    GerberReader &r = gGerberReader;
    if (r.maskFile || !r.file) return r.fileKind;
    if (r.pos == r.end && !fillFromFile(r)) return r.fileKind;
    const uint8_t *b = r.pos;
    int64_t n = r.end - r.pos;
    // The line end is looked for at index 256, so at least 257 bytes must be in the buffer.
    if (n < 257) return r.fileKind;
    int both = b[0] & b[1];
    bool mark = both == 0xFF || (both == 0x1A && !r.variants.leaderFfOnly);
    if (!mark) return r.fileKind;
    int skip = 0;
    // The leader is 256 bytes followed by LF or CR LF, hence 257 or 258 bytes to skip. Without
    // that line end nothing is skipped. textFrom moves along with pos to keep the leader out of
    // the block text.
    if (b[256] == '\n') skip = 257;
    else if (n >= 258 && b[256] == '\r' && b[257] == '\n') skip = 258;
    if (skip) {
        r.pos += skip;
        r.textFrom = r.pos;
        r.fileKind = GBR_KIND_LEADER;
    }
    return r.fileKind;
}

// Switches the open file to blocks ended by a carriage return and returns the byte that follows,
// or -1 if there is none. A '%' is consumed with the rest of its line; another byte is put back
// and will be read again.
int gbrUseCrBlockEnd()
{
    GerberReader &r = gGerberReader;
    if (!r.file) return -1;
    r.settings.blockEnd = '\r';
    r.settings.crMode = 1;
    // The table ignores '\r' by default, so changing blockEnd alone would not make it end a block
    // for code that goes by class. resetFileState restores the entry for the next file.
    r.classes['\r'] = GBR_CLASS_END;
    int c = gbrNextByte(r);
    if (c < 0) return -1;
    if (c == '%') {
        // The rest of that line: raw bytes up to the line end.
        for (;;) {
            int k = gbrNextByte(r);
            if (k < 0 || k == '\r') break;
        }
    } else {
        gbrUnread(r);
    }
    return c;
}

// Reads up to the first drawing data. Parameter blocks are applied, comments and end codes passed
// over; a G or other M code is applied and ends the scan, as does a coordinate or D byte, which is
// put back. The result is 0 in all cases, so problems show only in the reader's state.
int gbrScanPreamble()
{
    GerberReader &r = gGerberReader;
    if (r.maskFile || !r.file) return 0;
    // A leader can stand only at the start of the file, so it is looked for only when nothing has
    // been read and no later section is set.
    if (r.consumed == 0 && r.settings.sectionStart <= 0) gbrDetectLeader();
    r.paramLength = 0;
    if (r.replay) r.replay->clear();
    gbrClearState();
    bool done = false, atEnd = false;
    while (!done) {
        int c = gbrNextByte(r);
        if (c < 0) {
            atEnd = true;  // nothing follows that a replay could lead into
            break;
        }
        switch (r.curClass) {
        case GBR_CLASS_PERCENT:
            if (gbrReadParamBlock(r, true) < 0) done = true;
            break;
        case GBR_CLASS_G: {
            int32_t n = gbrReadUnsigned(r);
            if (n == 4 || n == 57) {
                if (gbrSkipComment(r) < 0) done = true;
            } else {
                gbrApplyGCode(n);
                done = true;
            }
            break;
        }
        case GBR_CLASS_M: {
            int32_t n = gbrReadUnsigned(r);
            if (n == 0 || n == 1 || n == 2) {
                r.endCodeSeen = 1;  // skipped here: an empty file may hold only M02
            } else {
                gbrApplyMCode(r, n);
                done = true;
            }
            break;
        }
        case GBR_CLASS_D:
        case GBR_CLASS_X:
        case GBR_CLASS_Y:
        case GBR_CLASS_Z:
        case GBR_CLASS_I:
        case GBR_CLASS_J:
        case GBR_CLASS_K:
        case GBR_CLASS_U:
        case GBR_CLASS_V:
            gbrUnread(r);
            done = true;
            break;
        default:
            break;
        }
    }
    if (r.replay && !r.replay->empty() && !r.dataEnded && !atEnd) {
        // The kept %SR text is read again, in front of the byte that ended the preamble.
        gbrTextFlush(r);
        // The byte put back by the scan must come after the replayed text. For "%SRX2*%X100", 'X'
        // is set aside, the replay delivers "%SRX2*%", and gbrRefill then makes 'X' current again
        // before "100" is read from the file buffer.
        if (r.curPending && r.curInFile) {
            r.deferredByte = r.cur;
            r.curPending = 0;
        }
        r.savedPos = r.pos;
        r.savedEnd = r.end;
        // pos now points into the replay string's own storage, so the string must not be changed
        // or cleared while the replay runs.
        r.pos = (const uint8_t *)r.replay->data();
        r.end = r.pos + r.replay->size();
        r.replaying = 1;
        r.replayIndex = 0;
    }
    gbrTextFinish(r);
    return 0;
}
