// Lexer primitives of the Gerber reader shared by its source files: the byte reader over the
// read buffer (with the block text kept as a span of that buffer until it must be copied),
// the number readers and the fault notes. Not for callers of the reader.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "common/gerber_reader.h"

// Refills the read buffer or ends the replay; false at the end of data.
bool gbrRefill(GerberReader &r);
// Appends bytes to the block text, growing it in steps.
void gbrTextAppendSlow(GerberReader &r, const char *data, size_t n);
// Ends the data at once (M02 and friends): every further read reports the end.
void gbrEndData(GerberReader &r);
// Reads a %...% block (the '%' taken); keepForReplay keeps its SR commands. -1 at end of data.
int gbrReadParamBlock(GerberReader &r, bool keepForReplay);
// Skips a comment through the block end character; -1 at end of data.
int gbrSkipComment(GerberReader &r);
// Applies an M code; ends the data for M00, M01, M02 and M30.
void gbrApplyMCode(GerberReader &r, int32_t code);
// Mask files: the command stream of one item.
int gbrNextMaskCommand();
// Rounds half away from zero into the 32-bit range.
int32_t gbrRoundSaturate(double v);
// Frees the read and parameter buffers, the block text and the replay list, leaving the
// reader's buffer fields empty; the reading position is left as it is.
void gbrReleaseBuffers(GerberReader &r);

inline void gbrNoteError(GerberReader &r, int code)
{
    // The end of the data is met before the reader knows it was inside a block, so the
    // truncation notes take the place of the plainer one.
    bool truncation = code == GBR_ERROR_TRUNCATED_BLOCK || code == GBR_ERROR_UNCLOSED_PARAMETER;
    if (r.error == GBR_ERROR_NONE || (r.error == GBR_ERROR_NO_END_CODE && truncation)) r.error = code;
}

inline void gbrTextAppend(GerberReader &r, const char *data, size_t n)
{
    if (r.blockLength + n + 1 <= r.blockCapacity) {
        std::memcpy(r.blockText + r.blockLength, data, n);
        r.blockLength += n;
    } else {
        gbrTextAppendSlow(r, data, n);
    }
}

// Copies the bytes from textFrom to pos into the block text.
inline void gbrTextFlush(GerberReader &r)
{
    if (r.replaying || !r.textFrom) return;
    if (r.pos > r.textFrom) gbrTextAppend(r, (const char *)r.textFrom, (size_t)(r.pos - r.textFrom));
    r.textFrom = r.pos;
}

// Flushes and NUL-terminates the block text for the caller.
inline void gbrTextFinish(GerberReader &r)
{
    gbrTextFlush(r);
    if (r.blockText && r.blockLength < r.blockCapacity) r.blockText[r.blockLength] = '\0';
}

// Starts the text of a new command (an unread current byte stays its first byte).
inline void gbrTextClear(GerberReader &r)
{
    r.blockLength = 0;
    if (!r.replaying) r.textFrom = r.pos;
    if (r.curPending && r.curInFile) {
        char c = (char)r.cur;
        gbrTextAppend(r, &c, 1);
    }
    if (r.blockText) r.blockText[r.blockLength] = '\0';
}

inline int32_t gbrClamp32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < -INT32_MAX) return -INT32_MAX;  // never INT32_MIN, so that negation stays defined
    return (int32_t)v;
}

// The next byte that is not of the ignore class, or -1 at the end of data. Every byte taken
// from the file stays in the block text (the span from textFrom).
inline int gbrNextByte(GerberReader &r)
{
    if (r.curPending) {
        r.curPending = 0;
        return r.cur;
    }
    for (;;) {
        const uint8_t *p = r.pos;
        const uint8_t *e = r.end;
        const uint8_t *cls = r.classes;
        while (p < e) {
            uint8_t c = *p++;
            uint8_t k = cls[c];
            if (k != GBR_CLASS_IGNORE) {
                r.pos = p;
                r.cur = c;
                r.curClass = k;
                r.curInFile = !r.replaying;
                return c;
            }
        }
        r.pos = p;
        if (!gbrRefill(r)) return -1;
        if (r.curPending) {  // the file byte held back over the replay
            r.curPending = 0;
            return r.cur;
        }
    }
}

// Leaves the current byte unread for the next reader.
inline void gbrUnread(GerberReader &r) { r.curPending = 1; }

// The value of the run of ASCII digits (at most eight) that starts at p, eight bytes of which
// are readable; *count gets the run's length.
inline int64_t gbrParseDigitRun(const uint8_t *p, int *count)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native != std::endian::little) w = __builtin_bswap64(w);
    // A byte is a digit when its high nibble is 3 and its low nibble below 10.
    const uint64_t ones = 0x0101010101010101ull;
    uint64_t other =
        ((w & (0xF0 * ones)) ^ (0x30 * ones)) | (((w & (0x0F * ones)) + 6 * ones) & (0x10 * ones));
    other = (other | ((other & (0x7F * ones)) + 0x7F * ones)) & (0x80 * ones);
    const int run = other ? __builtin_ctzll(other) >> 3 : 8;
    *count = run;
    if (run == 0) return 0;
    // The run's digits in the high bytes, zeros before them, as one eight-digit number.
    uint64_t d = (w - 0x30 * ones) << (8 * (8 - run));
    d = d * 10 + (d >> 8);
    d = (((d & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
         (((d >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
        32;
    return int64_t(d);
}

// Scans digits straight from the buffer (the common case: nothing pending, no refill needed).
// Accumulates into v and digits; skips ignored bytes and, with allowPoint, '.'. Returns true
// when it met the terminator, which it leaves as the unread current byte; false when the
// buffer ran out first (the caller goes on byte by byte).
inline bool gbrScanDigits(GerberReader &r, int64_t &v, int &digits, bool allowPoint)
{
    if (r.curPending) return false;
    const uint8_t *p = r.pos;
    const uint8_t *e = r.end;
    const uint8_t *cls = r.classes;
    int64_t acc = v;
    int n = digits;
    if (n == 0 && e - p >= 8) {
        // The leading run of up to eight ASCII digits at once (the digits' classes never
        // change); fewer than nine digits cannot reach the saturation below, and the loop goes
        // on from the first other byte as it would have.
        int run = 0;
        acc = gbrParseDigitRun(p, &run);
        p += run;
        n = run;
    }
    while (p < e) {
        uint8_t c = *p;
        uint8_t k = cls[c];
        unsigned d = (unsigned)k - GBR_CLASS_DIGIT0;
        if (d <= 9) {
            if (acc <= INT32_MAX) acc = acc * 10 + d;
            ++n;
        } else if (k != GBR_CLASS_IGNORE && !(allowPoint && c == '.')) {
            r.pos = p + 1;
            r.cur = c;
            r.curClass = k;
            r.curInFile = !r.replaying;
            r.curPending = 1;
            v = acc;
            digits = n;
            return true;
        }
        ++p;
    }
    r.pos = p;
    v = acc;
    digits = n;
    return false;
}

// An unsigned decimal number after G, D or M (saturating); the first other byte stays unread.
inline int32_t gbrReadUnsigned(GerberReader &r)
{
    int64_t v = 0;
    int digits = 0;
    if (!gbrScanDigits(r, v, digits, false)) {
        for (;;) {
            int c = gbrNextByte(r);
            if (c < 0) break;
            unsigned d = (unsigned)r.curClass - GBR_CLASS_DIGIT0;
            if (d > 9) {
                gbrUnread(r);
                break;
            }
            if (v <= INT32_MAX) v = v * 10 + d;
        }
    }
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// A coordinate's value from its digits: trailing-zero padding when that suppression is on,
// the sign, saturation.
inline int32_t gbrCoordinateValue(const GerberReader &r, int64_t v, int digits, bool negative)
{
    static const int64_t POW10[10] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
    if (r.settings.trailingZeros) {
        int total = r.settings.integerDigits + r.settings.decimalDigits;
        v = digits > total ? 0 : v * POW10[total - digits];
    }
    int32_t s = gbrClamp32(v);
    return negative ? -s : s;
}

// A coordinate value after X, Y, Z, I, J, K, U or V: sign, digits (a '.' is skipped, the digits
// on both sides join), trailing-zero padding when that suppression is on; saturating.
inline int32_t gbrReadCoordinate(GerberReader &r)
{
    int64_t v = 0;
    int digits = 0;
    bool negative = false;
    bool scanned = false;  // the terminator has been met
    bool fast = false;
    if (!r.curPending && r.pos < r.end) {
        // The usual case: a sign or a digit right after the letter, in the buffer.
        uint8_t c0 = *r.pos;
        if ((unsigned)r.classes[c0] - GBR_CLASS_DIGIT0 <= 9) {
            fast = true;
        } else if (c0 == '-' || c0 == '+') {
            negative = c0 == '-';
            ++r.pos;
            fast = true;
        }
        if (fast) scanned = gbrScanDigits(r, v, digits, true);
    }
    if (!fast) {
        int c = gbrNextByte(r);
        if (c < 0) return 0;
        if (r.curClass == GBR_CLASS_OTHER) {
            if (c != '+' && c != '-') {
                gbrUnread(r);  // the letter stands alone
                return 0;
            }
            negative = c == '-';
        } else {
            gbrUnread(r);
        }
    }
    if (!scanned) {
        for (;;) {
            int c = gbrNextByte(r);
            if (c < 0) break;
            unsigned d = (unsigned)r.curClass - GBR_CLASS_DIGIT0;
            if (d <= 9) {
                ++digits;
                if (v <= INT32_MAX) v = v * 10 + d;
            } else if (c != '.') {
                gbrUnread(r);
                break;
            }
        }
    }
    return gbrCoordinateValue(r, v, digits, negative);
}

inline int32_t gbrAddSaturate(int32_t a, int32_t b) { return gbrClamp32((int64_t)a + b); }
