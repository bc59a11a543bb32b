// SHX shape fonts in memory: reading a compiled shape font file (normal font, unifont or big
// font) into an ShxFont whose characters are translated into ShxCode, the small word code
// that the stroke interpreter (shx_strokes.h) runs. Octant and fractional arcs become bulge
// arcs here, vertical-only instructions are dropped and every operand is a whole word.
//
// Invariant of a loaded font: every character's code ends with SHX_CODE_END before the next
// character begins, and every operand an instruction word announces is stored after it, so
// an interpreter that follows the words never leaves the code array.
#pragma once

#include <cstdint>
#include <cstdio>

// Words of ShxCode. 16 to 255 are vectors (length << 4 | direction); operands follow their
// instruction word.
constexpr int16_t SHX_CODE_END = 0;
constexpr int16_t SHX_CODE_PEN_DOWN = -1;
constexpr int16_t SHX_CODE_PEN_UP = -2;
constexpr int16_t SHX_CODE_DIVIDE = -3;    // n
constexpr int16_t SHX_CODE_MULTIPLY = -4;  // n
constexpr int16_t SHX_CODE_PUSH = -5;
constexpr int16_t SHX_CODE_POP = -6;
constexpr int16_t SHX_CODE_SUBSHAPE = -7;       // n; or 0 and six byte words (big-font form)
constexpr int16_t SHX_CODE_DISPLACE = -8;       // dx, dy
constexpr int16_t SHX_CODE_DISPLACE_LIST = -9;  // count, count pairs
constexpr int16_t SHX_CODE_BULGE = -12;         // dx, dy, bulge
constexpr int16_t SHX_CODE_BULGE_LIST = -13;    // count, count triples
constexpr int SHX_SUBSHAPE_WIDE_WORDS = 6;      // words after the 0 of the big-font subshape form

constexpr int SHX_CHAR_INDEX_SIZE = 256;
constexpr int32_t SHX_CODE_CAPACITY_START = 0x100000;  // words
constexpr int32_t SHX_CODE_CAPACITY_FLOOR = 16384;     // halving stops above this
constexpr int SHX_HEADER_TEXT_MAX = 255;
constexpr int SHX_BIG_PARAMS_MAX = 16;

// Results of shxLoadFont and shxParseFont.
constexpr int SHX_LOAD_OK = 0;
constexpr int SHX_LOAD_FORMAT = 1;  // format error, end of file, code array full
constexpr int SHX_LOAD_MEMORY = 2;
constexpr int SHX_LOAD_NO_FILE = 3;

struct ShxFont {
    int16_t firstShape;    // must be 0 (unifont: high half of the shape count)
    uint16_t highestChar;  // normal font, unifont: largest character; big font: largest code
    int16_t headerCount;   // normal font: shape count less one; unifont: font-information length
    int16_t above;         // height above the baseline, in stroke units (byte x 100)
    int16_t below;
    int16_t *code;       // the ShxCode of all characters
    int32_t *index;      // 256 entries by character (-1 undefined); big font: one per kept entry
    int32_t bigCount;    // kept big-font entries (0 for other fonts)
    uint16_t *bigCodes;  // code of each kept entry, ascending
    int32_t rangeCount;
    uint16_t *ranges;  // first and last lead byte of each escape range
    int16_t bigHeight;
    int16_t bigWidth;
    int32_t codeSize, indexSize, codesSize, rangesSize;  // allocated bytes of the four arrays
};

// One big-font index entry as the file holds it.
struct ShxBigEntry {
    uint16_t code;
    uint16_t length;
    uint32_t offset;
};

extern double gShxDirections[16];  // angle in radians of each vector direction
extern int32_t gShxCodeCapacity;   // words; halved when the code array cannot be had
extern double gShxBigHeightDivisor;

// 0 loaded, 1 format error (end of file, bad header, instruction 15, code array full), 2 no
// memory, 3 file not opened. The error position gets the file offset reached when a parse
// fails, else -1. A failed load leaves the font freed (all zero); 3 leaves it untouched.
int shxLoadFont(const char *path, ShxFont *font, long *errorPos);
// Parses the file shxLoadFont opened; 0, 1 or 2.
int shxParseFont(ShxFont *font);
// Wipes and frees the arrays and zeroes the font; safe on a free font.
void shxFreeFont(ShxFont *font);
void shxInitDirections();
// qsort order of two ShxBigEntry by their unsigned code.
int shxCompareCodes(const void *a, const void *b);
// Readers of the open font file: 0, or 1 at the end of the file.
int shxReadU32(uint32_t *out);
int shxReadU16(uint16_t *out);
int shxReadS8(int8_t *out);

// True when the font's index has one entry per character (a normal font or unifont): the
// text operations that index by character need that.
bool shxIsCharIndexed(const ShxFont *font);
