// SHX text to strokes: runs the ShxCode of a loaded font (shx_font.h) over a text and writes
// its polylines into an int list in stroke units (a hundredth of the font's vector unit),
// with the extent reached. Also the big-font, 16-bit text and extent-table operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "viewer/display/shx_font.h"

// Markers of a stroke list; any other value at a reading position is a point's x, its y next.
constexpr int32_t SHX_STROKE_BREAK = static_cast<int32_t>(0xF8000001u);  // -134217727
constexpr int32_t SHX_PEN_MARK = 0x7FFFFFF;
constexpr int32_t SHX_STROKES_END = 0x7FFFFFE;

// Coordinates of a point stay within this magnitude (and an x never reads as a marker).
constexpr int32_t SHX_COORD_MAX = 1 << 30;
constexpr int SHX_STACK_MAX = 20;          // subshape levels, and pushed locations
constexpr int SHX_WORDS_PER_LEVEL = 2050;  // words run at one shape level before the rest is cut

// Results of the text operations.
constexpr int SHX_STROKES_OK = 0;
constexpr int SHX_STROKES_BAD = 1;   // bad word, nesting, pop of nothing, point out of range
constexpr int SHX_STROKES_FULL = 2;  // list full

extern double gShxUnitScale;   // stroke units per vector unit at the start of each character
extern int gShxQuiet;          // set by the extent tables: no underflow message
extern int gShxSpaceFactorOn;  // while set a space starts with the scale gShxUnitScale x factor
extern double gShxSpaceFactor;

// True when a point may go into a stroke list as (x, y).
bool shxIsStrokePoint(int64_t x, int64_t y);

// text: bytes ending in 0; code and index: a normal font's or unifont's (indexed by
// character). strokes: the list, or null to measure only; capacity: the largest position a
// point or marker may start at (the list holds capacity + 3 ints). The list always ends with
// SHX_STROKES_END where the call stopped, also when it fails (1 or 2).
int shxTextToStrokes(const char *text, const int16_t *code, const int32_t *index, int32_t *strokes,
                     int capacity, int32_t *maxX, int32_t *maxY);

// The same over a text of 16-bit codes: a code of the big font is drawn from it (scale
// gShxUnitScale / gShxBigHeightDivisor), else a code below 256 from the normal font (may be
// null). With extended set, the big-font subshape form (0, code, origin, width and height)
// draws that code scaled to the size; otherwise its six words are passed over.
int shxBigTextToStrokes(const uint16_t *text, const ShxFont *big, const ShxFont *normal, int32_t *strokes,
                        int capacity, int32_t *maxX, int32_t *maxY, int extended);

// Extent tables: entry 0 holds (highest, count); entry c, 1 to count, the extent of the
// one-character text c, or (-1, -1) when c is not defined (or cannot be measured).
struct ShxExtent {
    int32_t x, y;
};
// table: count + 1 entries; count at most 255.
void shxCharExtents(const int16_t *code, const int32_t *index, int highest, int count, ShxExtent *table);
// table: big->bigCount + 1 entries; entry i + 1 for the big font's i-th code.
void shxBigCharExtents(const ShxFont *big, ShxExtent *table);
// Sums of widths over a text; an undefined character or one beyond the table counts as the
// space (entry 32), a space narrower than 0 as 0. The 16-bit forms take codes above 255 (or
// above limit, at most 255) as the space.
int64_t shxTextWidth(const char *text, const ShxExtent *table);
int64_t shxText16Width(const uint16_t *text, const ShxExtent *table);
int64_t shxText16WidthUpTo(const uint16_t *text, const ShxExtent *table, int limit);
// Largest height over a text (16-bit form: codes below 256).
int32_t shxTextHeight(const char *text, const ShxExtent *table);
int32_t shxText16Height(const uint16_t *text, const ShxExtent *table);

int shxIsLeadByte(const ShxFont *big, uint8_t byte);
// 1 when the byte (inside an escape range: the byte and the next as one code) is a code of
// the big font; bytes below 33 outside the ranges count as absent.
int shxIsBigChar(const ShxFont *big, const uint8_t *bytes);
// Bytes to 16-bit codes: "\M+1" or "\m+1" and four hex digits give that code, a lead byte of
// an escape range takes the next byte as its low half, other bytes stand for themselves.
// Writes at most capacity - 1 codes and a 0; returns the codes written. big may be null.
size_t shxBytesToText16(const char *bytes, const ShxFont *big, uint16_t *out, size_t capacity);
size_t shx16Len(const uint16_t *text);
// Copy and append within capacity codes (the 0 included); the result is cut to fit.
uint16_t *shx16Copy(uint16_t *dst, size_t capacity, const uint16_t *src);
uint16_t *shx16Append(uint16_t *dst, size_t capacity, const uint16_t *src);
// First place of the code in the text (code 0: the terminator), or null.
const uint16_t *shx16Find(const uint16_t *text, uint16_t code);
// A copy in new memory (std::free it), or null.
uint16_t *shx16Dup(const uint16_t *text);
// Splits at any of the delimiter codes as strtok does, keeping its place between calls.
uint16_t *shx16Tok(uint16_t *text, const uint16_t *delimiters);
// The index entry (code position) of a big-font code, or -1.
int32_t shxFindBigChar(const ShxFont *big, uint16_t code);
void shxEnableSpaceFactor(int on);
void shxSetSpaceFactor(double factor);
