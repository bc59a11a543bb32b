// SHX stroke interpreter: one run over a text keeps the current point, the scale, the pen,
// the subshape and location stacks and the list being filled; nothing outlives the call but
// the quiet switch and the space factor. Every value that goes into the list or the extent
// is checked to be a point of the list's range first, so a font whose scale words blow the
// coordinates up ends the call instead of converting an out-of-range double.
#include "viewer/display/shx_strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Turns the shape code of a text into polylines. A text function builds one ShxRun and passes it
// the start of each defined character; character() then interprets words on a stack of frames, and
// its motions go through moveTo and emit, which append points and widen the extent. Point, list
// position and extent carry on between characters, while scale, pen and stacks start afresh. The
// first nonzero result travels back through the callers and ends the text. The extent tables run
// the same interpreter without a list, and the width and height functions then look up those
// tables instead of running code.
double gShxUnitScale = 100.0;
int gShxQuiet;
int gShxSpaceFactorOn;
double gShxSpaceFactor = 1.0;

namespace {

constexpr double SHX_RADIANS_PER_DEGREE = 0.0174532925199;
constexpr double SHX_DEGREES_PER_RADIAN = 57.2957795132;

// Where the glyphs of a character come from: a font indexed by character, or a big font.
struct ShxGlyphs {
    const int16_t *code = nullptr;
    const int32_t *index = nullptr;  // by character, when big is null
    const ShxFont *big = nullptr;

    // Gives a shape's start, or -1. With big set the number is searched for as a code; otherwise
    // it indexes the table directly, so the range test must come before the read. Words are
    // signed, so a subshape number can arrive negative and then finds nothing.
    int32_t find(int32_t n) const
    {
        if (big) return n >= 0 && n <= 0xFFFF ? shxFindBigChar(big, static_cast<uint16_t>(n)) : -1;
        if (!index || n < 0 || n >= SHX_CHAR_INDEX_SIZE) return -1;
        return index[n];
    }
};

// One level of execution: the character is the bottom frame and a subshape call adds one. The
// glyph source is kept per frame because a shape may call into the big font, and plain subshape
// numbers are looked up in the font of the shape that contains them.
struct ShxFrame {
    ShxGlyphs glyphs;
    int32_t pos;    // next word
    int32_t start;  // the shape's first word
    // Counts instructions: the run loop adds one before it reads a code, and operands taken by
    // word() are not counted.
    int words;      // words run at this level
    double sx, sy;  // axis scales, restored when the level ends
};

// Saved after scaling, in stroke units, so a pop returns to the same place even when the scale has
// changed since the push.
struct ShxLocation {
    double x, y;
    int32_t pushedAt;  // word position of the push within its shape
};

struct ShxRun {
    int32_t *list;
    // The last position where a point may begin, not the list's size. A point at p = capacity
    // leaves p = capacity + 2, which is still room for the end marker in a list of capacity + 3
    // ints.
    int capacity;
    int p = 0;
    double x = 0, y = 0;
    int32_t maxX = 0, maxY = 0;
    int extended = 0;
    const ShxFont *bigFont = nullptr;

    // Per character.
    double d = 0;
    bool penDown = false;
    int strokePoints = 0;
    int strokeStart = 0;
    int32_t firstX = 0, firstY = 0, lastX = 0, lastY = 0;  // of the current stroke
    // The character's own frame plus SHX_STACK_MAX nested subshapes.
    ShxFrame frames[SHX_STACK_MAX + 1];
    int depth = 0;  // frames in use; frames[depth - 1] runs
    ShxLocation locations[SHX_STACK_MAX];
    int locationCount = 0;

    ShxRun(int32_t *strokes, int cap) : list(strokes), capacity(cap) {}

    // Rounds to the nearest integer, halves away from zero. The comparisons are negated so that
    // NaN fails too, and they stand before the casts because converting an out-of-range double is
    // undefined. A rounded x equal to a marker is refused; y may have such a value, as it is read
    // right after its x.
    static bool toPoint(double vx, double vy, int32_t *ix, int32_t *iy)
    {
        if (!(std::fabs(vx) <= SHX_COORD_MAX) || !(std::fabs(vy) <= SHX_COORD_MAX)) return false;
        const double rx = std::round(vx), ry = std::round(vy);
        if (!shxIsStrokePoint(static_cast<int64_t>(rx), static_cast<int64_t>(ry))) return false;
        *ix = static_cast<int32_t>(rx);
        *iy = static_cast<int32_t>(ry);
        return true;
    }

    // Takes in the current point whether the pen is down or up, so a pen-up advance widens the
    // extent as well.
    int growExtent()
    {
        int32_t ix, iy;
        if (!toPoint(x, y, &ix, &iy)) return SHX_STROKES_BAD;
        maxX = std::max(maxX, ix);
        maxY = std::max(maxY, iy);
        return SHX_STROKES_OK;
    }

    // Fullness is tested before anything is written or counted. Without a list the point is still
    // counted and measured, but p stays 0.
    int emit()
    {
        int32_t ix, iy;
        if (!toPoint(x, y, &ix, &iy)) return SHX_STROKES_BAD;
        if (list) {
            if (p > capacity) return SHX_STROKES_FULL;
            list[p++] = ix;
            list[p++] = iy;
        }
        maxX = std::max(maxX, ix);
        maxY = std::max(maxY, iy);
        if (strokePoints == 0) {
            firstX = ix;
            firstY = iy;
        }
        lastX = ix;
        lastY = iy;
        strokePoints++;
        return SHX_STROKES_OK;
    }

    int emitIfDown() { return penDown ? emit() : SHX_STROKES_OK; }

    int mark(int32_t marker)
    {
        if (!list) return SHX_STROKES_OK;
        if (p > capacity) return SHX_STROKES_FULL;
        list[p++] = marker;
        return SHX_STROKES_OK;
    }

    void newStroke()
    {
        strokePoints = 0;
        strokeStart = p;
    }

    // Pen up (and the end word): the stroke ends; one point, or two equal ones, are taken back.
    int penUp()
    {
        int r = emitIfDown();
        if (r) return r;
        // A stroke that covers one place is wound back: with strokeStart 10, two points (5, 5)
        // bring p to 14 and it returns to 10, without a break. The extent keeps what it gained.
        // Three or more points stay, even equal ones.
        if (strokePoints == 1 || (strokePoints == 2 && firstX == lastX && firstY == lastY)) {
            p = strokeStart;
        } else if (strokePoints >= 2) {
            if ((r = mark(SHX_STROKE_BREAK))) return r;
        }
        penDown = false;
        newStroke();
        return SHX_STROKES_OK;
    }

    // penUp has already put a break after a kept stroke, so a drawn character ends in two: two
    // points from p = 0 give 4, then 5, then 6. While p is still 0 an empty character adds
    // nothing.
    int endCharacter()
    {
        int r = penUp();
        if (r) return r;
        if (list && p > 1 && (r = mark(SHX_STROKE_BREAK))) return r;
        newStroke();
        return SHX_STROKES_OK;
    }

    // The motion of an instruction to (nx, ny): the start is emitted when the pen is down.
    int moveTo(double nx, double ny)
    {
        // Emits the point being left, not the one reached; the last point of a polyline comes from
        // the penUp that closes it. Moving from A over B to C emits A and B, and penUp adds C.
        const int r = emitIfDown();
        if (r) return r;
        x = nx;
        y = ny;
        return SHX_STROKES_OK;
    }

    // Codes and operands share this one cursor, so an instruction has to take all its operands in
    // order, used or not; otherwise the next code would be read from an operand.
    int16_t word(ShxFrame &f) { return f.glyphs.code[f.pos++]; }

    // A bulge arc or straight piece from the current point towards (nx, ny): the arc's inner
    // points are emitted as it goes. With notLast (a piece of a -13 list before its last) the
    // arc also takes its final computed step and a straight piece moves to its end; otherwise
    // the caller makes the motion that ends exactly at (nx, ny).
    int bulge(double nx, double ny, int b, bool list13, bool notLast)
    {
        // k is the tangent of a quarter of the arc's angle, so b = 127 is a half circle and b =
        // -127 the same turned clockwise. Larger magnitudes are cut to that.
        double k = b / 127.0;
        if (std::fabs(k) > 0.99999) k = k > 0 ? 1.0 : -1.0;
        const double t = std::tan(2.0 * std::atan(k));
        const double limit = list13 ? 0.001 : 0.0001;
        // The smallest nonzero b gives k = 0.0079 and t = 0.016, above both limits, so it is b = 0
        // that takes the straight branch. That branch also keeps t = 0 out of the divisions below.
        if (std::fabs(t) < limit) k = 0;
        const bool arc = list13 ? std::fabs(k) >= limit : std::fabs(k) > limit;
        if (!arc) {
            if (notLast) return moveTo(nx, ny);
            return SHX_STROKES_OK;
        }
        const double px = x, py = y;
        const double cx = nx - px, cy = ny - py;
        // The centre lies off the chord's midpoint, at right angles, by half the chord divided by
        // t. For (0, 0) to (100, 0) with b = 127, t is huge, so the centre is practically (50, 0)
        // and the radius 50.
        const double ox = (px + nx) / 2 - cy / 2 / t, oy = (py + ny) / 2 + cx / 2 / t;
        const double radius = std::hypot(px - ox, py - oy);
        double a0 = std::atan2(py - oy, px - ox) * SHX_DEGREES_PER_RADIAN;
        const double a1 = std::atan2(ny - oy, nx - ox) * SHX_DEGREES_PER_RADIAN;
        // Makes the sweep negative for a clockwise arc and, below, positive for the other kind.
        // From -170 to 170 degrees with k < 0, a0 becomes 190 and the sweep -20; with k > 0 it
        // stays 340.
        if (k < 0) {
            a0 += 360;
            if (std::fabs(a0 - a1) > 360) a0 -= 360;
        }
        if (a0 > a1 && k > 0) a0 -= 360;
        const double sweep = a1 - a0;
        // Steps come out below 4 degrees: a sweep of 180 gives n = 46, about 3.9 each. The
        // caller's exact final motion replaces step 46, so the loop stops at 45 unless notLast is
        // set.
        const int n = static_cast<int>(std::fabs(sweep) / 4 + 1);
        const int last = notLast ? n : n - 1;
        for (int i = 1; i <= last; ++i) {
            const double a = (a0 + i * sweep / n) * SHX_RADIANS_PER_DEGREE;
            const int r = moveTo(ox + radius * std::cos(a), oy + radius * std::sin(a));
            if (r) return r;
        }
        return SHX_STROKES_OK;
    }

    int error(const char *format, int w, int32_t at)
    {
        std::printf(format, w, at);
        return SHX_STROKES_BAD;
    }

    // Enters a shape of the glyph source at its start; the pen goes down.
    int enter(const ShxGlyphs &glyphs, int32_t start, double sx, double sy)
    {
        // The caller must have checked the depth. With the pen already down the stroke runs on
        // into the subshape; otherwise a new one starts here.
        frames[depth++] = ShxFrame{glyphs, start, start, 0, sx, sy};
        if (!penDown) {
            penDown = true;
            newStroke();
        }
        return SHX_STROKES_OK;
    }

    // Runs one character from its shape start.
    int character(const ShxGlyphs &glyphs, int32_t start, double scale)
    {
        d = scale;
        penDown = true;
        newStroke();
        depth = 0;
        locationCount = 0;
        frames[depth++] = ShxFrame{glyphs, start, start, 0, 1.0, 1.0};
        for (;;) {
            ShxFrame &f = frames[depth - 1];
            // Past the limit the whole character ends, even from inside a subshape, and the result
            // is that of endCharacter, so the text goes on with its next character.
            if (++f.words > SHX_WORDS_PER_LEVEL) return endCharacter();
            const int32_t at = f.pos;
            const int16_t w = word(f);
            // Taken before the instruction runs, so a divide or multiply affects the instructions
            // after it.
            const double sx = d * f.sx, sy = d * f.sy;
            int r = SHX_STROKES_OK;
            if (w >= 16 && w <= 255) {
                const double a = gShxDirections[w & 15];
                // The high four bits are a length along the longer axis, hence the division. At 45
                // degrees a length of 2 gives a step of 2.83, which moves both axes by 2 units, or
                // 200 at a scale of 100.
                const double step = (w >> 4) / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
                r = moveTo(x + std::cos(a) * step * sx, y + std::sin(a) * step * sy);
            } else {
                switch (w) {
                case SHX_CODE_END:
                case SHX_CODE_PEN_UP:
                    if (w == SHX_CODE_PEN_UP) {
                        r = penUp();
                        break;
                    }
                    if (depth == 1) {
                        r = endCharacter();
                        return r ? r : growExtent();
                    }
                    // Back in the calling shape, pen up; the scale stays for the rest of the character.
                    r = penUp();
                    depth--;
                    break;
                case SHX_CODE_PEN_DOWN:
                    // A pen-down while already down does not start a stroke; it leaves the point
                    // and a mark inside the current one.
                    if (penDown) {
                        if (!(r = emit())) r = mark(SHX_PEN_MARK);
                    } else {
                        penDown = true;
                        newStroke();
                    }
                    break;
                case SHX_CODE_DIVIDE: {
                    const int n = word(f);
                    if (n == 0) return error("\n\n Bad Code encountered in FONT table %d  @ %d\n\n", w, at);
                    // Works on the character's scale, which is shared by all levels: 100 divided
                    // by 4 is 25, and a later multiply by 2 makes it 50, also after a return from
                    // a subshape.
                    d /= n;
                    r = emitIfDown();
                    break;
                }
                case SHX_CODE_MULTIPLY:
                    d *= word(f);
                    r = emitIfDown();
                    break;
                case SHX_CODE_PUSH:
                    if (locationCount >= SHX_STACK_MAX)
                        return error("\n\n Text LOC SHX nesting too deep %d  @ %d\n\n", w, at);
                    // The location stack belongs to the character, not to a frame, so a location
                    // pushed at one level can be popped at another.
                    locations[locationCount++] = ShxLocation{x, y, at - f.start};
                    r = emitIfDown();
                    break;
                case SHX_CODE_POP: {
                    if (locationCount == 0) {
                        if (!gShxQuiet) std::printf("\n\n Text LOC SHX Underflow %d  @ %d\n\n", w, at);
                        return SHX_STROKES_BAD;
                    }
                    const ShxLocation l = locations[--locationCount];
                    // A push that was the first word of its shape lifts the pen at its pop.
                    if (l.pushedAt == 0 && (r = penUp())) break;
                    r = moveTo(l.x, l.y);
                    break;
                }
                case SHX_CODE_SUBSHAPE:
                    r = subshape(f, w, at);
                    break;
                case SHX_CODE_DISPLACE: {
                    const int dx = word(f), dy = word(f);
                    r = moveTo(x + dx * sx, y + dy * sy);
                    break;
                }
                case SHX_CODE_DISPLACE_LIST: {
                    const int count = word(f);
                    double nx = x, ny = y;
                    // Motions lag one pair behind: a target is kept in nx, ny and made when the
                    // next pair has been read, or after the loop. A count of 0 comes down to
                    // emitting the current point if the pen is down.
                    for (int i = 0; i < count && !r; ++i) {
                        const int dx = word(f), dy = word(f);
                        if (i > 0) r = moveTo(nx, ny);
                        nx = x + dx * sx;
                        ny = y + dy * sy;
                    }
                    if (!r) r = moveTo(nx, ny);
                    break;
                }
                case SHX_CODE_BULGE: {
                    const int dx = word(f), dy = word(f), b = word(f);
                    const double nx = x + dx * sx, ny = y + dy * sy;
                    if (!(r = bulge(nx, ny, b, false, false))) r = moveTo(nx, ny);
                    break;
                }
                case SHX_CODE_BULGE_LIST: {
                    const int count = word(f);
                    double nx = x, ny = y;
                    for (int i = 0; i < count && !r; ++i) {
                        const int dx = word(f), dy = word(f), b = word(f);
                        nx = x + dx * sx;
                        ny = y + dy * sy;
                        // Pieces before the last move the current point to their own end, from
                        // which the next target is measured.
                        r = bulge(nx, ny, b, true, i < count - 1);
                    }
                    if (!r) r = moveTo(nx, ny);
                    break;
                }
                default:
                    return error("\n\n Bad Code encountered in FONT table %d  @ %d\n\n", w, at);
                }
            }
            if (r) return r;
            if ((r = growExtent())) return r;
        }
    }

    int subshape(ShxFrame &f, int16_t w, int32_t at)
    {
        const int n = word(f);
        if (n == 0) {
            // The big-font form: a 16-bit code, origin, width and height, one byte a word.
            int16_t b[SHX_SUBSHAPE_WIDE_WORDS];
            // Read before the test below, so that the six words are passed over when the form is
            // not drawn.
            for (int16_t &v : b) v = word(f);
            if (!extended || !bigFont) return emitIfDown();
            const uint16_t code = static_cast<uint16_t>((b[0] & 0xFF) << 8 | (b[1] & 0xFF));
            if (depth > SHX_STACK_MAX) return error("\n\n Text SHX nesting too deep %d  @ %d\n\n", w, at);
            const int32_t start = shxFindBigChar(bigFont, code);
            if (start < 0) {
                std::printf("\n\n Text CALL to undefined big font character! %d\n\n", code);
                return emitIfDown();
            }
            // The origin is a signed byte, so 0xF8 is -8. Sizes are fractions of the font's own: a
            // width of 8 in a font 16 wide gives 0.5, multiplied onto the calling frame's scale,
            // and goes away with the new frame.
            const double ox = static_cast<int8_t>(b[2]), oy = static_cast<int8_t>(b[3]);
            const double fx = bigFont->bigWidth ? static_cast<double>(b[4] & 0xFF) / bigFont->bigWidth : 1.0;
            const double fy =
                bigFont->bigHeight ? static_cast<double>(b[5] & 0xFF) / bigFont->bigHeight : 1.0;
            x += ox * d * f.sx;
            y += oy * d * f.sy;
            const ShxGlyphs big{bigFont->code, bigFont->index, bigFont};
            return enter(big, start, f.sx * fx, f.sy * fy);
        }
        // At depth 21 the array is full; this test has to come before enter, which writes without
        // looking.
        if (depth > SHX_STACK_MAX) return error("\n\n Text SHX nesting too deep %d  @ %d\n\n", w, at);
        const int32_t start = f.glyphs.find(n);
        if (start < 0) {
            if (f.glyphs.big) std::printf("\n\n Text CALL to undefined big font character! %d\n\n", n);
            return emitIfDown();
        }
        return enter(f.glyphs, start, f.sx, f.sy);
    }

    int finish()
    {
        if (list) {
            if (p > capacity) return SHX_STROKES_FULL;
            list[p] = SHX_STROKES_END;
        }
        return SHX_STROKES_OK;
    }

    // Ends the list where the call stopped, so that a reader of a failed list stops there.
    int fail(int r)
    {
        // p is at most capacity + 2 here, even after a full list, so the marker fits.
        if (list) list[p] = SHX_STROKES_END;
        return r;
    }
};

double characterScale(int c)
{
    return c == ' ' && gShxSpaceFactorOn ? gShxUnitScale * gShxSpaceFactor : gShxUnitScale;
}

}  // namespace

bool shxIsStrokePoint(int64_t x, int64_t y)
{
    if (x < -SHX_COORD_MAX || x > SHX_COORD_MAX || y < -SHX_COORD_MAX || y > SHX_COORD_MAX) return false;
    return x != SHX_STROKE_BREAK && x != SHX_PEN_MARK && x != SHX_STROKES_END;
}

int shxTextToStrokes(const char *text, const int16_t *code, const int32_t *index, int32_t *strokes,
                     int capacity, int32_t *maxX, int32_t *maxY)
{
    ShxRun run(strokes, capacity);
    const ShxGlyphs glyphs{code, index, nullptr};
    int r = SHX_STROKES_OK;
    for (const unsigned char *t = reinterpret_cast<const unsigned char *>(text); *t && !r; ++t) {
        const int32_t start = index[*t];
        if (start == -1) continue;
        r = run.character(glyphs, start, characterScale(*t));
    }
    if (!r) r = run.finish();
    // Written on failure too, with the extent reached up to there.
    if (maxX) *maxX = run.maxX;
    if (maxY) *maxY = run.maxY;
    return r ? run.fail(r) : r;
}

int shxBigTextToStrokes(const uint16_t *text, const ShxFont *big, const ShxFont *normal, int32_t *strokes,
                        int capacity, int32_t *maxX, int32_t *maxY, int extended)
{
    ShxRun run(strokes, capacity);
    run.extended = extended;
    run.bigFont = big;
    const ShxGlyphs bigGlyphs{big ? big->code : nullptr, big ? big->index : nullptr, big};
    const bool haveNormal = normal && shxIsCharIndexed(normal);
    const ShxGlyphs normalGlyphs{haveNormal ? normal->code : nullptr, haveNormal ? normal->index : nullptr,
                                 nullptr};
    int r = SHX_STROKES_OK;
    for (const uint16_t *t = text; *t && !r; ++t) {
        // The big font has priority; a code found in neither font is passed over without moving
        // the point. The space factor applies to the normal font's space, not to the big font's.
        const int32_t inBig = big ? shxFindBigChar(big, *t) : -1;
        if (inBig >= 0) {
            r = run.character(bigGlyphs, inBig, gShxUnitScale / gShxBigHeightDivisor);
        } else if (haveNormal && *t < SHX_CHAR_INDEX_SIZE && normal->index[*t] != -1) {
            r = run.character(normalGlyphs, normal->index[*t], characterScale(*t));
        }
    }
    if (!r) r = run.finish();
    if (maxX) *maxX = run.maxX;
    if (maxY) *maxY = run.maxY;
    return r ? run.fail(r) : r;
}

void shxCharExtents(const int16_t *code, const int32_t *index, int highest, int count, ShxExtent *table)
{
    const int quiet = gShxQuiet;
    gShxQuiet = 1;
    // Keeps c within one byte; starting at 1 keeps the terminator out of the text.
    count = std::min(count, SHX_CHAR_INDEX_SIZE - 1);
    table[0] = ShxExtent{highest, count};
    for (int c = 1; c <= count; ++c) {
        const char text[2] = {static_cast<char>(c), 0};
        ShxExtent e{-1, -1};
        // A failed call has already stored a partial extent in e, so it is set back to undefined.
        if (index[c] != -1 && shxTextToStrokes(text, code, index, nullptr, 0, &e.x, &e.y) != SHX_STROKES_OK)
            e = ShxExtent{-1, -1};
        table[c] = e;
    }
    gShxQuiet = quiet;
}

void shxBigCharExtents(const ShxFont *big, ShxExtent *table)
{
    const int quiet = gShxQuiet;
    gShxQuiet = 1;
    table[0] = ShxExtent{big->highestChar, big->bigCount};
    for (int i = 0; i < big->bigCount; ++i) {
        const uint16_t text[2] = {big->bigCodes[i], 0};
        ShxExtent e{-1, -1};
        if (big->index[i] != -1 &&
            shxBigTextToStrokes(text, big, nullptr, nullptr, 0, &e.x, &e.y, 0) != SHX_STROKES_OK)
            e = ShxExtent{-1, -1};
        table[i + 1] = e;
    }
    gShxQuiet = quiet;
}

namespace {

// The table entry of a character, or null when the table does not hold it.
const ShxExtent *extentOf(const ShxExtent *table, int c)
{
    // The bounds come first, since table[c] may be read just for entries up to the count in
    // table[0].y.
    if (c < 1 || c > table[0].y || table[c].x == -1) return nullptr;
    return &table[c];
}

int32_t spaceWidth(const ShxExtent *table)
{
    const ShxExtent *s = extentOf(table, ' ');
    return s && s->x > 0 ? s->x : 0;
}

int32_t widthOf(const ShxExtent *table, int c, int limit)
{
    // A defined character of width 0 counts as 0; the space stands in for undefined ones.
    const ShxExtent *e = c <= limit ? extentOf(table, c) : nullptr;
    return e ? e->x : spaceWidth(table);
}

}  // namespace

int64_t shxTextWidth(const char *text, const ShxExtent *table)
{
    int64_t w = 0;
    for (const unsigned char *t = reinterpret_cast<const unsigned char *>(text); *t; ++t)
        w += widthOf(table, *t, SHX_CHAR_INDEX_SIZE - 1);
    return w;
}

int64_t shxText16WidthUpTo(const uint16_t *text, const ShxExtent *table, int limit)
{
    limit = std::min(limit, SHX_CHAR_INDEX_SIZE - 1);
    int64_t w = 0;
    for (const uint16_t *t = text; *t; ++t) w += widthOf(table, *t, limit);
    return w;
}

int64_t shxText16Width(const uint16_t *text, const ShxExtent *table)
{
    return shxText16WidthUpTo(text, table, SHX_CHAR_INDEX_SIZE - 1);
}

int32_t shxTextHeight(const char *text, const ShxExtent *table)
{
    int32_t h = 0;
    for (const unsigned char *t = reinterpret_cast<const unsigned char *>(text); *t; ++t)
        if (const ShxExtent *e = extentOf(table, *t)) h = std::max(h, e->y);
    return h;
}

int32_t shxText16Height(const uint16_t *text, const ShxExtent *table)
{
    int32_t h = 0;
    for (const uint16_t *t = text; *t; ++t)
        if (*t < SHX_CHAR_INDEX_SIZE)
            if (const ShxExtent *e = extentOf(table, *t)) h = std::max(h, e->y);
    return h;
}

int shxIsLeadByte(const ShxFont *big, uint8_t byte)
{
    if (!big || !big->ranges) return 0;
    for (int i = 0; i < big->rangeCount; ++i)
        if (byte >= big->ranges[2 * i] && byte <= big->ranges[2 * i + 1]) return 1;
    return 0;
}

int shxIsBigChar(const ShxFont *big, const uint8_t *bytes)
{
    if (!big) return 0;
    // With a lead byte and a nonzero second byte the pair decides alone; the first byte is not
    // tried as a code of its own when the pair is absent.
    if (shxIsLeadByte(big, bytes[0]) && bytes[1] != 0)
        return shxFindBigChar(big, static_cast<uint16_t>(bytes[0] << 8 | bytes[1])) >= 0 ? 1 : 0;
    if (bytes[0] < 33) return 0;
    return shxFindBigChar(big, bytes[0]) >= 0 ? 1 : 0;
}

size_t shxBytesToText16(const char *bytes, const ShxFont *big, uint16_t *out, size_t capacity)
{
    if (capacity == 0) return 0;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(bytes);
    size_t n = 0;
    auto hex = [](unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    while (*b && n + 1 < capacity) {
        // The tests run left to right and stop at the terminator, so a short tail is not read
        // past. "\M+18140" gives 0x8140 and uses 8 bytes; with fewer than four digits the
        // backslash is copied as it stands.
        if (b[0] == '\\' && (b[1] == 'M' || b[1] == 'm') && b[2] == '+' && b[3] == '1') {
            int v = 0, i = 0;
            for (; i < 4 && hex(b[4 + i]) >= 0; ++i) v = v << 4 | hex(b[4 + i]);
            if (i == 4) {
                out[n++] = static_cast<uint16_t>(v);
                b += 8;
                continue;
            }
        }
        // Both bytes go in one step, so a second byte that equals a backslash is not mistaken for
        // the start of an escape.
        if (b[1] != 0 && shxIsLeadByte(big, b[0])) {
            out[n++] = static_cast<uint16_t>(b[0] << 8 | b[1]);
            b += 2;
            continue;
        }
        out[n++] = *b++;
    }
    out[n] = 0;
    return n;
}

size_t shx16Len(const uint16_t *text)
{
    size_t n = 0;
    while (text[n]) n++;
    return n;
}

uint16_t *shx16Copy(uint16_t *dst, size_t capacity, const uint16_t *src)
{
    if (capacity == 0) return dst;
    size_t n = 0;
    for (; src[n] && n + 1 < capacity; ++n) dst[n] = src[n];
    dst[n] = 0;
    return dst;
}

uint16_t *shx16Append(uint16_t *dst, size_t capacity, const uint16_t *src)
{
    // With capacity 8, 5 codes in dst and 4 in src, the copy gets 3 places: two codes and the 0. A
    // dst already at the limit is cut to capacity - 1 codes.
    const size_t used = std::min(shx16Len(dst), capacity ? capacity - 1 : 0);
    if (capacity > used) shx16Copy(dst + used, capacity - used, src);
    return dst;
}

const uint16_t *shx16Find(const uint16_t *text, uint16_t code)
{
    for (;; ++text) {
        if (*text == code) return text;
        if (!*text) return nullptr;
    }
}

uint16_t *shx16Dup(const uint16_t *text)
{
    const size_t n = shx16Len(text) + 1;
    auto *copy = static_cast<uint16_t *>(std::malloc(n * sizeof(uint16_t)));
    if (copy) std::memcpy(copy, text, n * sizeof(uint16_t));
    return copy;
}

uint16_t *shx16Tok(uint16_t *text, const uint16_t *delimiters)
{
    // One place shared by all callers: a new text started before the old one is finished replaces
    // it. The text itself is changed, as delimiters after tokens become 0.
    static uint16_t *next;
    if (text) next = text;
    if (!next) return nullptr;
    // Code 0 is excluded because shx16Find would find the delimiters' own terminator, and the
    // skipping loop would then run past the end of the text.
    auto isDelimiter = [&](uint16_t c) { return c != 0 && shx16Find(delimiters, c) != nullptr; };
    while (isDelimiter(*next)) next++;
    if (!*next) {
        next = nullptr;
        return nullptr;
    }
    uint16_t *token = next;
    while (*next && !isDelimiter(*next)) next++;
    if (*next) *next++ = 0;
    else next = nullptr;
    return token;
}

int32_t shxFindBigChar(const ShxFont *big, uint16_t code)
{
    if (!big || !big->bigCodes || !big->index) return -1;
    // Needs bigCodes in ascending order, with index running parallel to it. An empty font makes hi
    // = -1 and skips the loop.
    int lo = 0, hi = big->bigCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (big->bigCodes[mid] == code) return big->index[mid];
        if (big->bigCodes[mid] < code) lo = mid + 1;
        else hi = mid - 1;
    }
    return -1;
}

void shxEnableSpaceFactor(int on)
{
    gShxSpaceFactorOn = on ? 1 : 0;
    // Switching off forgets the factor, so it must be set again after the next switching on.
    if (!on) gShxSpaceFactor = 1.0;
}

void shxSetSpaceFactor(double factor) { gShxSpaceFactor = factor; }
