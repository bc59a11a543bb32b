// Gerber reader, mask files (.msk): a line-oriented text of filled and empty outlines, open
// polylines, arcs, circles and holes in named layers, read into the same command stream as a
// Gerber file. Each Layer_Name line starts a new layer (gbrNextCommand returns -2).
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

#include <strings.h>

#include "common/gerber_internal.h"
#include "common/helpers.h"

namespace {

// The header must have all of these lines; a file that ends sooner is refused by
// gbrLoadMaskHeader.
constexpr int MASK_HEADER_LINES = 20;
constexpr int MASK_UNIT_LINE = 7;

// Item kinds of gbrNextMaskItem.
constexpr int KIND_MOVE = 2;
// The sign carries the arc direction. 0 is a valid kind here, yet it also means "nothing pending"
// in maskPendingKind; that works because only KIND_LINEAR and KIND_CCW are ever left pending.
constexpr int KIND_LINEAR = 1;
constexpr int KIND_CCW = -1;
constexpr int KIND_CW = -2;
constexpr int KIND_OPEN_MOVE = 0;

enum Keyword {
    KW_NONE,
    KW_FILLED,
    KW_EMPTY,
    KW_OPEN,
    KW_CONN,
    KW_END_CC,
    KW_END_OC,
    KW_ARC,
    KW_CENTER,
    KW_CIRCLE,
    KW_HOLE,
    KW_END_CIR,
    KW_LAYER
};

// Length and bytes must both match, so case counts and a longer word with a known beginning gives
// KW_NONE.
Keyword lookupKeyword(const char *s, size_t n)
{
    static const struct {
        const char *name;
        Keyword kw;
    } TABLE[] = {{"Filled", KW_FILLED}, {"Empty", KW_EMPTY},     {"Open", KW_OPEN},
                 {"Conn_Pnt", KW_CONN}, {"End_CC", KW_END_CC},   {"End_OC", KW_END_OC},
                 {"Arc", KW_ARC},       {"Center", KW_CENTER},   {"Circle", KW_CIRCLE},
                 {"Hole", KW_HOLE},     {"End_Cir", KW_END_CIR}, {"Layer_Name", KW_LAYER}};
    for (const auto &e : TABLE)
        if (std::strlen(e.name) == n && std::memcmp(e.name, s, n) == 0) return e.kw;
    return KW_NONE;
}

// Inch and millimetre factors of the header's unit codes 1 to 7.
double unitFactor(int code, bool metric, bool onlyToCentimetre)
{
    // Both tables are indexed by code - 1 and must stay in step: code 4 gives 1/25.4 for inch and
    // 1.0 for millimetre.
    static const double INCH[] = {0.001, 1.0, 1.0 / 25400.0, 1.0 / 25.4, 1.0 / 2.54, 1000.0 / 25.4, 12.0};
    static const double MM[] = {0.0254, 25.4, 0.001, 1.0, 10.0, 1000.0, 304.8};
    int last = onlyToCentimetre ? 5 : 7;
    // A code out of range, or 0 from a unit line without digits, leaves the numbers unscaled
    // instead of failing the file.
    if (code < 1 || code > last) return 1.0;
    return metric ? MM[code - 1] : INCH[code - 1];
}

// A number as the C library's atof reads it: blanks, sign, digits, point, exponent.
double parseNumber(const char *s)
{
    while (*s == ' ' || *s == '\t') ++s;
    bool negative = false;
    // The sign is taken by hand because std::from_chars accepts neither a leading '+' nor blanks.
    // Text after the number is ignored, and text that is no number gives 0.
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    double v = 0;
    auto res = std::from_chars(s, s + std::strlen(s), v);
    if (res.ec != std::errc()) return 0;
    return negative ? -v : v;
}

// Reads past the lexer's class table, since names and line ends matter here and no byte may be
// dropped as ignorable. Moving pos also keeps the bytes in the block text span.
int rawByte(GerberReader &r)
{
    for (;;) {
        if (r.pos < r.end) return *r.pos++;
        if (!gbrRefill(r)) return -1;
    }
}

inline int32_t scaled(const GerberReader &r, double v) { return gbrRoundSaturate(v * r.maskFactor); }

}  // namespace

// The answer stays in the reader for gbrIsMaskFile; a null path clears it.
int gbrCheckMaskFile(const char *path)
{
    GerberReader &r = gGerberReader;
    r.maskFile = 0;
    if (path) {
        char ext[PATH_BUFFER_SIZE];
        pathSplitExt(path, nullptr, ext);
        if (strcasecmp(ext, ".msk") == 0) r.maskFile = 1;
    }
    return r.maskFile;
}

int gbrIsMaskFile() { return gGerberReader.maskFile; }

// Returns the last byte taken, normally '\n', or -1 when only blanks were left before the end of
// the data. Callers test for a negative result, so an empty line is not taken for the end.
int gbrGetMaskLine(char *buffer, int size)
{
    GerberReader &r = gGerberReader;
    if (!buffer || size < 2) return -1;
    int c;
    // Leading blanks and control characters (not the line end itself, so that an empty line
    // still counts as a line).
    do {
        c = rawByte(r);
    } while (c >= 0 && c != '\n' && (c <= ' ' || c == 0x7F));
    int n = 0, last = -1;
    while (c >= 0) {
        last = c;
        if (c == '\n') break;
        if (c != '\r') buffer[n++] = (char)c;
        // Keeps one byte for the NUL. The rest of an overlong line stays unread and comes back as
        // the next line.
        if (n >= size - 1) break;
        c = rawByte(r);
    }
    buffer[n] = '\0';
    // A last line without a line end is a line all the same.
    return last;
}

// Returns 0, or 1 when the data ends within the header. The unit setting and gGbrCoordDivisor must
// be in force before the call, because the factor is fixed here: a divisor of 10000 with unit code
// 1 in inch gives 10000 x 0.001 = 10 Gerber units per file unit.
int gbrLoadMaskHeader()
{
    GerberReader &r = gGerberReader;
    char line[GBR_MASK_LINE_SIZE];
    int code = 0;
    for (int k = 1; k <= MASK_HEADER_LINES; ++k) {
        if (gbrGetMaskLine(line, sizeof line) < 0) return 1;
        if (k == MASK_UNIT_LINE) {
            code = 0;
            const char *p = line;
            bool negative = false;
            if (*p == '+' || *p == '-') negative = *p++ == '-';
            while (*p >= '0' && *p <= '9' && code < 100000) code = code * 10 + (*p++ - '0');
            if (negative) code = -code;
            r.maskFactor =
                gGbrCoordDivisor * unitFactor(code, r.metric != 0, r.variants.maskUnitsToCentimetre);
            r.maskLayerCount = 0;
            r.maskPendingKind = 0;
            r.maskCircle = 0;
        }
    }
    r.maskLastX = r.maskLastY = 0;
    r.maskStartX = r.maskStartY = 0;
    // An End_Cir before any Circle, or a Center before any Arc, must not take the previous
    // file's circle or arc.
    r.maskCentreX = r.maskCentreY = 0;
    r.maskCircleRadius = 0;
    r.maskArcRadius = r.maskArcSweep = 0;
    return 0;
}

// Gives one move, draw or arc per call in x, y, i and j, or a negative code. Lines that only set
// up a later item are consumed in the loop. An item that needs two commands leaves its second one
// pending.
int gbrNextMaskItem(int *kind)
{
    GerberReader &r = gGerberReader;
    int dummy;
    if (!kind) kind = &dummy;
    // The second half comes before any further line is read. It always ends at the start point,
    // either closing an outline or completing a circle.
    if (r.maskPendingKind) {
        r.x = r.maskStartX;
        r.y = r.maskStartY;
        r.i = r.maskPendingI;
        r.j = 0;
        *kind = r.maskPendingKind;
        r.maskPendingKind = 0;
        r.maskLastX = r.x;
        r.maskLastY = r.y;
        return 0;
    }
    char line[GBR_MASK_LINE_SIZE];
    for (;;) {
        if (gbrGetMaskLine(line, sizeof line) < 0) return GBR_END;
        size_t k = 0;
        while (line[k] && (unsigned char)line[k] > ' ' && line[k] != '=' && line[k] != 0x7F) ++k;
        Keyword kw = lookupKeyword(line, k);
        if (kw == KW_NONE) continue;
        if (kw == KW_LAYER) {
            const char *q1 = std::strchr(line + k, '"');
            const char *q2 = q1 ? std::strchr(q1 + 1, '"') : nullptr;
            // Without both quotes the line is skipped and starts no layer.
            if (!q2) continue;
            gGbrMaskLayerName.assign(q1 + 1, (size_t)(q2 - q1 - 1));
            ++r.maskLayerCount;
            return GBR_NEW_LAYER;
        }
        // The search below begins one past the keyword, which would be beyond the NUL if the line
        // ended here.
        if (!line[k]) continue;
        // The values are found by their '=' signs, not by their labels: "Conn_Pnt X=1.5 Y=2" gives
        // 1.5 and 2. An '=' directly after the keyword is passed over. Lines with fewer than two
        // values are skipped, whichever keyword they have.
        const char *e1 = std::strchr(line + k + 1, '=');
        const char *e2 = e1 ? std::strchr(e1 + 1, '=') : nullptr;
        if (!e2) continue;
        double v1 = parseNumber(e1 + 1), v2 = parseNumber(e2 + 1);
        int32_t sx = scaled(r, v1), sy = scaled(r, v2);
        switch (kw) {
        case KW_FILLED:
        case KW_EMPTY:
        case KW_OPEN:
            // Open leaves the index alone here; gbrNextMaskCommand sets it to 0 when it sees
            // KIND_OPEN_MOVE.
            r.apertureIndex = kw == KW_FILLED  ? GBR_REGION_APERTURE
                              : kw == KW_EMPTY ? GBR_CLEAR_APERTURE
                                               : r.apertureIndex;
            r.x = r.maskStartX = sx;
            r.y = r.maskStartY = sy;
            r.maskCircle = 0;
            *kind = kw == KW_OPEN ? KIND_OPEN_MOVE : KIND_MOVE;
            break;
        case KW_CONN:
            r.x = sx;
            r.y = sy;
            *kind = KIND_LINEAR;
            break;
        case KW_END_CC:
        case KW_END_OC:
            // End_Cir has already delivered the circle, so drawing to this line's point would add
            // a stray segment.
            if (r.maskCircle) {  // the closing line of a circle: the circle is complete
                r.maskCircle = 0;
                continue;
            }
            r.x = sx;
            r.y = sy;
            *kind = KIND_LINEAR;
            // Only End_CC closes the outline. With a start at (0,0) and a last point at (10,0),
            // this call draws to (10,0) and the next one back to (0,0). If the points agree,
            // nothing is left pending.
            if (kw == KW_END_CC && (sx != r.maskStartX || sy != r.maskStartY)) {
                r.maskPendingKind = KIND_LINEAR;
                r.maskPendingI = 0;
            }
            break;
        // Only remembers radius and sweep; the Center line that follows produces the arc, so the
        // order of the two lines matters.
        case KW_ARC: {
            double sweep = v2 * std::numbers::pi / 180.0;
            r.maskArcRadius = v1;
            r.maskArcSweep = mathFmod(sweep, 2.0 * std::numbers::pi);
            continue;
        }
        case KW_CENTER: {
            // From the last point around (v1, v2) in file units by the sweep of the Arc line.
            double cx = v1 * r.maskFactor, cy = v2 * r.maskFactor;
            double start = 0;
            // The start angle is that of the last point seen from the centre, but the end point
            // uses the radius of the Arc line. With factor 1, last point (10,0), centre (0,0),
            // radius 10 and sweep 90 degrees, the arc ends at (0,10) with i = -10 and j = 0.
            mathAtan2(r.maskLastY - cy, r.maskLastX - cx, &start);
            double a = start + r.maskArcSweep;
            r.x = scaled(r, v1 + r.maskArcRadius * std::cos(a));
            r.y = scaled(r, v2 + r.maskArcRadius * std::sin(a));
            r.i = gbrAddSaturate(sx, -r.maskLastX);
            r.j = gbrAddSaturate(sy, -r.maskLastY);
            *kind = r.maskArcSweep >= 0 ? KIND_CCW : KIND_CW;
            break;
        }
        case KW_CIRCLE:
        case KW_HOLE:
            r.apertureIndex = kw == KW_CIRCLE ? GBR_REGION_APERTURE : GBR_CLEAR_APERTURE;
            // The centre is stored already scaled, in Gerber units, so End_Cir uses it without
            // applying maskFactor again.
            r.maskCentreX = sx;
            r.maskCentreY = sy;
            r.maskCircle = 1;
            continue;
        case KW_END_CIR: {
            int32_t rad = scaled(r, v1);
            // A circle becomes a move to its leftmost point and a full counterclockwise arc back
            // to it. Centre (100,50) with radius 30 moves to (70,50); the pending arc then has i =
            // 30 and j = 0.
            r.x = r.maskStartX = gbrAddSaturate((int32_t)r.maskCentreX, -rad);
            r.y = r.maskStartY = (int32_t)r.maskCentreY;
            r.maskCircleRadius = rad;
            r.maskPendingKind = KIND_CCW;
            r.maskPendingI = rad;
            *kind = KIND_MOVE;
            break;
        }
        default:
            continue;
        }
        // Reached only by items that are returned. The next Center line measures its start angle
        // and offsets from this point.
        r.maskLastX = r.x;
        r.maskLastY = r.y;
        return 0;
    }
}

// Turns items into the reader's command fields. The per-command flags are cleared first, so a new
// layer or the end of data is returned with no coordinates flagged.
int gbrNextMaskCommand()
{
    GerberReader &r = gGerberReader;
    if (!r.file || !r.readBuffer) return GBR_END;
    for (;;) {
        // Must be saved before the item is read, which overwrites x and y.
        r.prevX = r.x;
        r.prevY = r.y;
        r.i = r.j = 0;
        r.apertureSelected = r.hasCoordinates = r.dFunction = r.regionStarted = 0;
        r.regionEnded = r.dCodeRejected = 0;
        gbrTextClear(r);
        int kind = 0;
        int res = gbrNextMaskItem(&kind);
        gbrTextFinish(r);
        if (res < 0) return res;
        r.hasCoordinates = 1;
        switch (kind) {
        case KIND_LINEAR:
            // Arcs are not tested this way: a full circle ends where it began and would be lost.
            if (r.x == r.prevX && r.y == r.prevY) continue;  // a draw of no length
            r.interpolation = GBR_LINEAR;
            r.operation = GBR_OP_DRAW;
            break;
        case KIND_CW:
            r.interpolation = GBR_CLOCKWISE;
            r.operation = GBR_OP_DRAW;
            break;
        case KIND_CCW:
            r.interpolation = GBR_COUNTER_CLOCKWISE;
            r.operation = GBR_OP_DRAW;
            break;
        case KIND_OPEN_MOVE:
            r.apertureIndex = 0;
            r.operation = GBR_OP_MOVE;
            break;
        // KIND_MOVE keeps the region or clear aperture that the item has just chosen.
        default:
            r.operation = GBR_OP_MOVE;
            break;
        }
        return GBR_COMMAND;
    }
}
