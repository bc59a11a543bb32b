// SHX shape font reader: owns the open font file during a load, the direction table and the
// code capacity. Every character definition is read within its own length into a buffer and
// translated from there, so a definition that is cut short or claims operands it does not
// hold ends on its own and the next one is read from its real start.
#include "viewer/display/shx_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

double gShxDirections[16];
int32_t gShxCodeCapacity = SHX_CODE_CAPACITY_START;
double gShxBigHeightDivisor = 1.0;

namespace {

enum class ShxKind { Normal, Unifont, Big };

FILE *gShxFile;
bool gShxDirectionsBuilt;
long gShxFailPos = -1;  // where a buffered definition failed; -1: the file position tells

constexpr double SHX_OCTANT = 0.7853981633974483;  // 45 degrees
constexpr double SHX_TWO_PI = 6.283185307179586;
constexpr double SHX_DEGREES_PER_RADIAN = 57.29577951308232;

int readByte(uint8_t *out)
{
    const int c = std::fgetc(gShxFile);
    if (c == EOF) return 1;
    *out = static_cast<uint8_t>(c);
    return 0;
}

// Moves on by n bytes without reading them; the next read finds the end of the file if the
// skip went past it.
void skipBytes(long n)
{
    if (n > 0) std::fseek(gShxFile, n, SEEK_CUR);
}

// Nearest integer, halves away from zero, when it fits a code word.
bool roundToWord(double v, int16_t *out)
{
    if (!std::isfinite(v)) return false;
    const double r = std::round(v);
    if (r < INT16_MIN || r > INT16_MAX) return false;
    *out = static_cast<int16_t>(r);
    return true;
}

// The code array being filled.
struct CodeOut {
    ShxFont *font;
    int32_t pos = 0;
    bool lastWasEnd = false;  // the last word stored is an end instruction (not an operand)

    bool put(int16_t word)
    {
        if (pos >= gShxCodeCapacity) return false;
        font->code[pos++] = word;
        lastWasEnd = false;
        return true;
    }
};

// One definition's bytes as far as the file holds them, read against its declared length.
struct DefBytes {
    std::vector<uint8_t> bytes;
    size_t length = 0;
    size_t pos = 0;
    long start = 0;
};

enum class Step { Next, EndDef, Stop, Fail };

// Whether n more bytes belong to the definition: Next, EndDef when they would run past its
// length, Fail when the file ends inside it.
Step need(const DefBytes &d, size_t n)
{
    if (d.pos + n > d.length) return Step::EndDef;
    if (d.pos + n > d.bytes.size()) return Step::Fail;
    return Step::Next;
}

uint8_t take(DefBytes &d) { return d.bytes[d.pos++]; }
int8_t takeSigned(DefBytes &d) { return static_cast<int8_t>(take(d)); }

// Stores one bulge arc piece of a circle of radius r from angle a to a + piece.
Step putArcPiece(CodeOut &out, bool store, double r, double a, double a2, int16_t bulge)
{
    int16_t dx, dy;
    // An arc too large for a code word cannot be stored: the definition ends before it.
    if (!roundToWord(r * (std::cos(a2) - std::cos(a)), &dx) ||
        !roundToWord(r * (std::sin(a2) - std::sin(a)), &dy))
        return Step::EndDef;
    if (!store) return Step::Next;
    if (!out.put(SHX_CODE_BULGE) || !out.put(dx) || !out.put(dy) || !out.put(bulge)) return Step::Fail;
    return Step::Next;
}

Step putArcPieces(CodeOut &out, bool store, double r, double start, double piece, int pieces, int16_t bulge)
{
    double a = start;
    for (int i = 0; i < pieces; ++i) {
        const double a2 = a + piece;
        const Step s = putArcPiece(out, store, r, a, a2, bulge);
        if (s != Step::Next) return s;
        a = a2;
    }
    return Step::Next;
}

int16_t bulgeOf(double dir, double piece)
{
    int16_t b = 0;
    roundToWord(dir * 127.0 * std::tan(piece / 4.0), &b);
    return b;
}

// Octant arc: radius, octant byte (bit 7 clockwise, bits 4-6 start octant, bits 0-2 count).
Step octantArc(CodeOut &out, bool store, uint8_t radius, uint8_t octant)
{
    const double dir = (octant & 0x80) ? -1.0 : 1.0;
    const int start = (octant >> 4) & 7;
    int n = octant & 7;
    if (n == 0) n = 8;
    const int pieces = n < 5 ? 1 : 2;
    const double piece = n * SHX_OCTANT / pieces;
    return putArcPieces(out, store, radius, start * SHX_OCTANT, dir * piece, pieces, bulgeOf(dir, piece));
}

// Fractional arc: start and end offsets in 256ths of an octant, 16-bit radius, octant byte.
Step fractionalArc(CodeOut &out, bool store, uint8_t so, uint8_t eo, int radius, uint8_t octant)
{
    const double dir = (octant & 0x80) ? -1.0 : 1.0;
    const int start = (octant >> 4) & 7;
    int n = octant & 7;
    if (n == 0) n = 8;
    if (eo != 0) n -= 1;
    if (dir < 0) n = -n;
    const int end = ((start + n + 8) % 8 + 8) % 8;
    const double a0 = start * SHX_OCTANT + dir * so * 45.0 / 256.0 / SHX_DEGREES_PER_RADIAN;
    double a1 = end * SHX_OCTANT + dir * eo * 45.0 / 256.0 / SHX_DEGREES_PER_RADIAN;
    if (dir < 0 && a1 > a0) a1 -= SHX_TWO_PI;
    if (dir > 0 && a1 < a0) a1 += SHX_TWO_PI;
    const double sweep = a1 - a0;
    const int pieces = std::fabs(sweep) > SHX_TWO_PI / 2 ? 2 : 1;
    const double piece = sweep / pieces;
    return putArcPieces(out, store, radius, a0, piece, pieces, bulgeOf(dir, std::fabs(piece)));
}

// A list of 9 (pairs) or 13 (triples) up to its (0, 0); the count goes before the items.
Step translateList(DefBytes &d, CodeOut &out, bool store, int16_t word, bool triples)
{
    int32_t countAt = -1;
    if (store) {
        if (!out.put(word)) return Step::Fail;
        countAt = out.pos;
        if (!out.put(0)) return Step::Fail;
    }
    int16_t count = 0;
    Step result = Step::Next;
    for (;;) {
        Step s = need(d, 2);
        if (s != Step::Next) {
            result = s;
            break;
        }
        const int8_t dx = takeSigned(d), dy = takeSigned(d);
        if (dx == 0 && dy == 0) break;
        int8_t bulge = 0;
        if (triples) {
            s = need(d, 1);
            if (s != Step::Next) {
                result = s;
                break;
            }
            bulge = takeSigned(d);
        }
        if (store) {
            if (!out.put(dx) || !out.put(dy) || (triples && !out.put(bulge))) return Step::Fail;
            out.font->code[countAt] = ++count;
        }
    }
    return result;
}

// Reads one instruction and stores its words (nothing when store is false: the instruction
// after a vertical-only prefix). Step::Stop after a big font's end code.
Step translateInstruction(DefBytes &d, CodeOut &out, ShxKind kind, bool store, bool afterPrefix)
{
    const uint8_t b = take(d);
    Step s = Step::Next;
    switch (b) {
    case 0:
        if (!store) return Step::Next;
        if (!out.put(SHX_CODE_END)) return Step::Fail;
        out.lastWasEnd = true;
        return kind == ShxKind::Big ? Step::Stop : Step::Next;
    case 1:
    case 2:
    case 5:
        if (store && !out.put(static_cast<int16_t>(-b))) return Step::Fail;
        return Step::Next;
    case 3:
    case 4: {
        if ((s = need(d, 1)) != Step::Next) return s;
        const uint8_t factor = take(d);
        if (store && factor != 0 && (!out.put(static_cast<int16_t>(-b)) || !out.put(factor)))
            return Step::Fail;
        return Step::Next;
    }
    case 6:
        if (!store) return Step::Next;
        if (kind != ShxKind::Unifont && !out.put(SHX_CODE_PEN_UP)) return Step::Fail;
        if (!out.put(SHX_CODE_POP)) return Step::Fail;
        return Step::Next;
    case 7: {
        if ((s = need(d, 1)) != Step::Next) return s;
        const uint8_t n = take(d);
        if (n == 0 && (s = need(d, SHX_SUBSHAPE_WIDE_WORDS)) != Step::Next) return s;
        if (store && (!out.put(SHX_CODE_SUBSHAPE) || !out.put(n))) return Step::Fail;
        if (n == 0)
            for (int i = 0; i < SHX_SUBSHAPE_WIDE_WORDS; ++i) {
                const uint8_t w = take(d);
                if (store && !out.put(w)) return Step::Fail;
            }
        return Step::Next;
    }
    case 8: {
        if ((s = need(d, 2)) != Step::Next) return s;
        const int8_t dx = takeSigned(d), dy = takeSigned(d);
        if (store && (!out.put(SHX_CODE_DISPLACE) || !out.put(dx) || !out.put(dy))) return Step::Fail;
        return Step::Next;
    }
    case 9:
        return translateList(d, out, store, SHX_CODE_DISPLACE_LIST, false);
    case 10: {
        if ((s = need(d, 2)) != Step::Next) return s;
        const uint8_t r = take(d), o = take(d);
        return octantArc(out, store, r, o);
    }
    case 11: {
        if ((s = need(d, 5)) != Step::Next) return s;
        const uint8_t so = take(d), eo = take(d), rh = take(d), rl = take(d), o = take(d);
        return fractionalArc(out, store, so, eo, rh << 8 | rl, o);
    }
    case 12: {
        if ((s = need(d, 2)) != Step::Next) return s;
        const int8_t dx = takeSigned(d), dy = takeSigned(d);
        if (dx == 0 && dy == 0) return Step::Next;
        if ((s = need(d, 1)) != Step::Next) return s;
        const int8_t bulge = takeSigned(d);
        if (store && (!out.put(SHX_CODE_BULGE) || !out.put(dx) || !out.put(dy) || !out.put(bulge)))
            return Step::Fail;
        return Step::Next;
    }
    case 13:
        return translateList(d, out, store, SHX_CODE_BULGE_LIST, true);
    case 14:
        if (d.pos >= d.length) return Step::Next;
        if ((s = need(d, 1)) != Step::Next) return s;
        return translateInstruction(d, out, kind, false, true);
    case 15:
        return afterPrefix ? Step::Next : Step::Fail;
    default:
        if (store && !out.put(b)) return Step::Fail;
        return Step::Next;
    }
}

// Reads and translates one definition of the given length at the file position; the
// character's index slot gets its code position unless the definition is empty. The file is
// left at the definition's end.
int translateDefinition(CodeOut &out, ShxKind kind, uint16_t length, int32_t *indexSlot)
{
    DefBytes d;
    d.start = std::ftell(gShxFile);
    d.length = length;
    d.bytes.resize(length);
    d.bytes.resize(std::fread(d.bytes.data(), 1, length, gShxFile));
    auto fail = [&]() {
        gShxFailPos = d.start + static_cast<long>(d.pos);
        return SHX_LOAD_FORMAT;
    };
    while (d.pos < d.length) {
        if (d.pos >= d.bytes.size()) return fail();
        if (d.bytes[d.pos] != 0) break;
        d.pos++;
    }
    if (d.pos >= d.length) return SHX_LOAD_OK;  // all zero: the character stays undefined
    if (kind == ShxKind::Unifont && d.length - d.pos > 2 && d.pos + 1 < d.bytes.size() &&
        d.bytes[d.pos + 1] == 0)
        d.pos += 2;  // a one-character name
    if (out.pos >= gShxCodeCapacity) {
        std::fputs("\n\nStroke Table Size Exceeded\n\n", stdout);
        return fail();
    }
    *indexSlot = out.pos;
    out.lastWasEnd = false;
    while (d.pos < d.length) {
        if (need(d, 1) != Step::Next) return fail();
        const Step s = translateInstruction(d, out, kind, true, false);
        if (s == Step::Fail) return fail();
        if (s != Step::Next) break;
    }
    if (!out.lastWasEnd) {
        if (!out.put(SHX_CODE_END)) return fail();
        out.lastWasEnd = true;
    }
    std::fseek(gShxFile, d.start + static_cast<long>(d.length), SEEK_SET);
    return SHX_LOAD_OK;
}

bool isSkippedChar(int c) { return c == 0 || c == 10 || c == 13; }

// The font information of a normal font or unifont: a name, then above and below and
// tailBytes - 2 more bytes. 1 when it cannot hold them or the file ends inside it.
int readFontInformation(ShxFont *font, uint16_t length, int tailBytes)
{
    if (length < tailBytes) return 1;
    const long start = std::ftell(gShxFile);
    skipBytes(length - tailBytes);
    uint8_t above, below;
    if (readByte(&above) || readByte(&below)) return 1;
    font->above = static_cast<int16_t>(above * 100);
    font->below = static_cast<int16_t>(below * 100);
    std::fseek(gShxFile, start + length, SEEK_SET);
    return 0;
}

int parseNormal(ShxFont *font, CodeOut &out)
{
    uint16_t first, last, count, infoNumber, infoLength;
    if (shxReadU16(&first) || shxReadU16(&last) || shxReadU16(&count)) return SHX_LOAD_FORMAT;
    font->firstShape = static_cast<int16_t>(first);
    font->highestChar = last;
    font->headerCount = static_cast<int16_t>(count - 1);
    if (shxReadU16(&infoNumber) || shxReadU16(&infoLength)) return SHX_LOAD_FORMAT;
    struct Entry {
        uint16_t number, length;
    };
    std::vector<Entry> entries;
    const int listed = count > 0 ? count - 1 : 0;
    const int kept = std::min(listed, SHX_CHAR_INDEX_SIZE);
    int largest = 0;
    for (int i = 0; i < kept; ++i) {
        Entry e;
        if (shxReadU16(&e.number) || shxReadU16(&e.length)) return SHX_LOAD_FORMAT;
        if (e.number > 255) e.number = static_cast<uint16_t>(e.number % 128 + 127);
        largest = std::max<int>(largest, e.number);
        entries.push_back(e);
    }
    skipBytes(4L * (listed - kept));
    if (largest < font->highestChar) font->highestChar = static_cast<uint16_t>(largest);
    if (font->highestChar > 255) font->highestChar = 255;

    // The font information: name, above, below, modes, 0.
    if (readFontInformation(font, infoLength, 4) || font->firstShape != 0) return SHX_LOAD_FORMAT;

    for (const Entry &e : entries) {
        const long start = std::ftell(gShxFile);
        if (font->index[e.number] == -1 && !isSkippedChar(e.number)) {
            const int r = translateDefinition(out, ShxKind::Normal, e.length, &font->index[e.number]);
            if (r != SHX_LOAD_OK) return r;
        }
        std::fseek(gShxFile, start + e.length, SEEK_SET);
    }
    return SHX_LOAD_OK;
}

int parseUnifont(ShxFont *font, CodeOut &out)
{
    uint32_t count;
    uint16_t infoLength;
    if (shxReadU32(&count) || shxReadU16(&infoLength)) return SHX_LOAD_FORMAT;
    font->firstShape = static_cast<int16_t>(count >> 16);
    font->headerCount = static_cast<int16_t>(infoLength);
    // The font information: name, above, below, modes, encoding, type, 0.
    if (readFontInformation(font, infoLength, 6) || font->firstShape != 0) return SHX_LOAD_FORMAT;

    const uint32_t entries = std::min<uint32_t>(count, SHX_CHAR_INDEX_SIZE);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t low;
        if (readByte(&low)) break;  // a clean end of the file before the count is reached
        uint8_t high;
        uint16_t length;
        if (readByte(&high) || shxReadU16(&length)) return SHX_LOAD_FORMAT;
        const int c = low | high << 8;
        const long start = std::ftell(gShxFile);
        if (c <= 255 && font->index[c] == -1 && c >= 32) {
            const int r = translateDefinition(out, ShxKind::Unifont, length, &font->index[c]);
            if (r != SHX_LOAD_OK) return r;
        }
        std::fseek(gShxFile, start + length, SEEK_SET);
    }
    // Degree, plus-minus and diameter where normal fonts keep them.
    const int moved[3][2] = {{176, 127}, {177, 128}, {248, 129}};
    for (const auto &m : moved)
        if (font->index[m[0]] != -1) font->index[m[1]] = font->index[m[0]];
    font->highestChar = 0;
    for (int c = 0; c < SHX_CHAR_INDEX_SIZE; ++c)
        if (font->index[c] != -1) font->highestChar = static_cast<uint16_t>(c);
    return SHX_LOAD_OK;
}

int parseBig(ShxFont *font, CodeOut &out)
{
    uint16_t unused, entryCount, rangeCount;
    if (shxReadU16(&unused) || shxReadU16(&entryCount) || shxReadU16(&rangeCount)) return SHX_LOAD_FORMAT;
    if (rangeCount > 0) {
        font->ranges = static_cast<uint16_t *>(std::malloc(rangeCount * 4u));
        if (!font->ranges) return SHX_LOAD_MEMORY;
        font->rangesSize = rangeCount * 4;
        font->rangeCount = rangeCount;
        for (int i = 0; i < 2 * rangeCount; ++i)
            if (shxReadU16(&font->ranges[i])) return SHX_LOAD_FORMAT;
    }
    std::vector<ShxBigEntry> entries(entryCount);
    for (ShxBigEntry &e : entries)
        if (shxReadU16(&e.code) || shxReadU16(&e.length) || shxReadU32(&e.offset)) return SHX_LOAD_FORMAT;
    if (entries.empty() || entries[0].code != 0) return SHX_LOAD_FORMAT;
    const ShxBigEntry info = entries[0];
    std::vector<ShxBigEntry> kept;
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].code != 0) kept.push_back(entries[i]);
    if (!kept.empty()) std::qsort(kept.data(), kept.size(), sizeof(ShxBigEntry), shxCompareCodes);

    font->highestChar = kept.empty() ? 0 : kept.back().code;
    std::free(font->index);
    font->index = nullptr;
    font->indexSize = 0;
    if (!kept.empty()) {
        font->index = static_cast<int32_t *>(std::malloc(kept.size() * sizeof(int32_t)));
        font->bigCodes = static_cast<uint16_t *>(std::malloc(kept.size() * sizeof(uint16_t)));
        if (!font->index || !font->bigCodes) return SHX_LOAD_MEMORY;
        font->indexSize = static_cast<int32_t>(kept.size() * sizeof(int32_t));
        font->codesSize = static_cast<int32_t>(kept.size() * sizeof(uint16_t));
        for (size_t i = 0; i < kept.size(); ++i) {
            font->index[i] = -1;
            font->bigCodes[i] = kept[i].code;
        }
    }
    font->bigCount = static_cast<int32_t>(kept.size());

    // The font information: a name, then up to 16 parameter bytes.
    if (std::fseek(gShxFile, static_cast<long>(info.offset), SEEK_SET) != 0) return SHX_LOAD_FORMAT;
    uint8_t params[SHX_BIG_PARAMS_MAX];
    int paramCount = 0;
    bool inName = true;
    for (int i = 0; i < info.length; ++i) {
        uint8_t b;
        if (readByte(&b)) return SHX_LOAD_FORMAT;
        if (inName) inName = b != 0;
        else if (paramCount < SHX_BIG_PARAMS_MAX) params[paramCount++] = b;
    }
    if (paramCount > 4) {
        font->bigHeight = static_cast<int16_t>(params[0] | params[1] << 8);
        font->bigWidth = static_cast<int16_t>(params[3] | params[4] << 8);
    } else if (paramCount == 4) {
        font->bigHeight = params[0];
    }

    for (size_t i = 0; i < kept.size(); ++i) {
        if (std::fseek(gShxFile, static_cast<long>(kept[i].offset), SEEK_SET) != 0) return SHX_LOAD_FORMAT;
        const int r = translateDefinition(out, ShxKind::Big, kept[i].length, &font->index[i]);
        if (r != SHX_LOAD_OK) return r;
    }
    return SHX_LOAD_OK;
}

bool contains(const char *text, size_t n, const char *word)
{
    const size_t w = std::strlen(word);
    for (size_t i = 0; i + w <= n; ++i)
        if (std::memcmp(text + i, word, w) == 0) return true;
    return false;
}

}  // namespace

int shxReadU32(uint32_t *out)
{
    uint8_t b[4];
    for (uint8_t &x : b)
        if (readByte(&x)) return 1;
    *out = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    return 0;
}

int shxReadU16(uint16_t *out)
{
    uint8_t lo, hi;
    if (readByte(&lo) || readByte(&hi)) return 1;
    *out = static_cast<uint16_t>(lo | hi << 8);
    return 0;
}

int shxReadS8(int8_t *out)
{
    uint8_t b;
    if (readByte(&b)) return 1;
    *out = static_cast<int8_t>(b);
    return 0;
}

void shxInitDirections()
{
    static const int steps[16][2] = {{2, 0},  {2, 1},  {2, 2},  {1, 2},   {0, 2},   {-1, 2},
                                     {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2},
                                     {0, -2}, {1, -2}, {2, -2}, {2, -1}};
    for (int k = 0; k < 16; ++k) gShxDirections[k] = std::atan2(steps[k][1], steps[k][0]);
    gShxBigHeightDivisor = 1.0;
    gShxDirectionsBuilt = true;
}

int shxCompareCodes(const void *a, const void *b)
{
    const uint16_t ca = static_cast<const ShxBigEntry *>(a)->code,
                   cb = static_cast<const ShxBigEntry *>(b)->code;
    return ca > cb ? 1 : ca < cb ? -1 : 0;
}

void shxFreeFont(ShxFont *font)
{
    auto wipe = [](void *p, int32_t bytes) {
        if (!p) return;
        if (bytes > 0) std::memset(p, 0xFF, static_cast<size_t>(bytes));
        std::free(p);
    };
    wipe(font->code, font->codeSize);
    wipe(font->index, font->indexSize);
    wipe(font->bigCodes, font->codesSize);
    wipe(font->ranges, font->rangesSize);
    *font = ShxFont{};
}

int shxParseFont(ShxFont *font)
{
    font->index = static_cast<int32_t *>(std::malloc(SHX_CHAR_INDEX_SIZE * sizeof(int32_t)));
    if (!font->index) return SHX_LOAD_MEMORY;
    font->indexSize = SHX_CHAR_INDEX_SIZE * sizeof(int32_t);
    for (;;) {
        font->code = static_cast<int16_t *>(std::malloc(static_cast<size_t>(gShxCodeCapacity) * 2 + 4));
        if (font->code) break;
        gShxCodeCapacity /= 2;
        if (gShxCodeCapacity <= SHX_CODE_CAPACITY_FLOOR) return SHX_LOAD_MEMORY;
    }
    font->codeSize = gShxCodeCapacity * 2 + 4;
    for (int i = 0; i < SHX_CHAR_INDEX_SIZE; ++i) font->index[i] = -1;
    font->bigCount = font->rangeCount = 0;
    font->bigHeight = font->bigWidth = 0;

    // The header text: up to and including a Ctrl-Z; its first 255 characters decide the kind.
    char header[SHX_HEADER_TEXT_MAX];
    size_t kept = 0;
    for (;;) {
        uint8_t b;
        if (readByte(&b) || b == 0x1A) break;
        if (kept < sizeof header) header[kept++] = static_cast<char>(b);
    }
    ShxKind kind = ShxKind::Normal;
    if (contains(header, kept, "BIGFONT") || contains(header, kept, "bigfont")) kind = ShxKind::Big;
    else if (contains(header, kept, "UNIFONT") || contains(header, kept, "unifont")) kind = ShxKind::Unifont;

    CodeOut out{font};
    const int r = kind == ShxKind::Normal    ? parseNormal(font, out)
                  : kind == ShxKind::Unifont ? parseUnifont(font, out)
                                             : parseBig(font, out);
    if (r != SHX_LOAD_OK) return r;

    const size_t bytes = static_cast<size_t>(out.pos) * 2 + 64;
    if (void *shrunk = std::realloc(font->code, bytes)) {
        font->code = static_cast<int16_t *>(shrunk);
        font->codeSize = static_cast<int32_t>(bytes);
    }
    return SHX_LOAD_OK;
}

int shxLoadFont(const char *path, ShxFont *font, long *errorPos)
{
    gShxCodeCapacity = SHX_CODE_CAPACITY_START;
    if (!gShxDirectionsBuilt) shxInitDirections();
    if (errorPos) *errorPos = -1;
    gShxFile = std::fopen(path, "rb");
    if (!gShxFile) return SHX_LOAD_NO_FILE;
    *font = ShxFont{};
    gShxFailPos = -1;
    const int r = shxParseFont(font);
    if (r != SHX_LOAD_OK) {
        if (errorPos) *errorPos = gShxFailPos >= 0 ? gShxFailPos : std::ftell(gShxFile);
        shxFreeFont(font);
    }
    std::fclose(gShxFile);
    gShxFile = nullptr;
    return r;
}

bool shxIsCharIndexed(const ShxFont *font)
{
    return font->code && font->index && font->indexSize == SHX_CHAR_INDEX_SIZE * sizeof(int32_t) &&
           !font->bigCodes && font->bigCount == 0 && font->rangeCount == 0;
}
