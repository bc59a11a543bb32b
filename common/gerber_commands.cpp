// Gerber reader, command stream: gbrNextCommand assembles one data block (with the parameter
// blocks and comments met before its block end) into the command fields of gGerberReader, and
// applies the G, D and M codes; plus the queries and the fast aperture scan.
#include <cmath>
#include <cstdlib>

#include "common/app_services.h"
#include "common/gerber_internal.h"

namespace {

// Scales a value read in linear mode by the linear-scale code (x 100, truncating).
inline int32_t scaleLinear(const GerberReader &r, int32_t v)
{
    if (r.linearScale == 100 || r.interpolation != GBR_LINEAR) return v;
    return gbrClamp32((int64_t)v * r.linearScale / 100);
}

inline bool oneAxisMirrored(const GerberReader &r)
{
    return !r.variants.arcSenseIgnoresMirror && (r.settings.mirrorX * r.settings.mirrorY) < 0;
}

void setLinear(GerberReader &r, int32_t scale)
{
    r.interpolation = GBR_LINEAR;
    r.linearScale = scale;
}

void setUnitsOfFile(GerberReader &r, bool metric)
{
    r.metric = metric ? 1 : 0;
    r.settings.marginFactor = metric ? 0.0508 : 0.002;
    r.settings.boxMargin = (int32_t)(gGbrCoordDivisor * r.settings.marginFactor + 0.5);
}

// Applies a D function (D01, D02, D03, D09, D23); returns the recognised code or 0. Inlined:
// the plain block calls it once per command.
[[gnu::always_inline]] inline int applyDFunction(GerberReader &r, int32_t n)
{
    switch (n) {
    case 1:
        r.operation = GBR_OP_DRAW;
        if (r.interpolation == GBR_BOX) r.apertureIndex = GBR_REGION_APERTURE;
        return 1;
    case 2:
        r.operation = GBR_OP_MOVE;
        return 2;
    case 3:
        r.operation = GBR_OP_FLASH;
        return 3;
    case 9:
        if (r.interpolation != GBR_BOX) return 0;
        r.operation = GBR_OP_FLASH;
        r.apertureIndex = GBR_REGION_APERTURE;
        return 9;
    case 23:
        r.operation = GBR_OP_MOVE;
        return 23;
    default:
        return 0;
    }
}

inline bool apertureDefined(const GerberReader &r, int32_t n)
{
    return n <= GBR_MAX_DCODE && ((r.apertureDefined[n >> 3] >> (n & 7)) & 1);
}

// A D-code that selects an aperture: D10 to D9999 and the extended ones.
inline bool selectableDCode(int32_t n)
{
    return n <= GBR_MAX_DCODE || (n >= GBR_FIRST_EXTENDED_DCODE && n <= GBR_MAX_EXTENDED_DCODE);
}

// Single-quadrant arcs: the file gives magnitudes; sign them so that (i, j) points from the
// start to the centre.
void signQuadrantOffsets(GerberReader &r)
{
    int32_t ai = std::abs(r.i), aj = std::abs(r.j);
    bool iNeg, jNeg;
    if (r.interpolation == GBR_COUNTER_CLOCKWISE) {
        iNeg = r.y > r.prevY || (r.y == r.prevY && r.x > r.prevX);
        jNeg = r.x < r.prevX || (r.x == r.prevX && r.y > r.prevY);
    } else {
        iNeg = r.y < r.prevY || (r.y == r.prevY && r.x < r.prevX);
        jNeg = r.x > r.prevX || (r.x == r.prevX && r.y < r.prevY);
    }
    r.i = iNeg ? -ai : ai;
    r.j = jNeg ? -aj : aj;
    // The rule holds for an arc inside one quadrant. One that passes from a quadrant into the
    // next (at most a quarter turn still) may need other signs: when the rule's centre is not
    // as far from the end as from the start, the signs whose centre is, on an arc of at most a
    // quarter turn, are taken instead.
    const double px = r.prevX, py = r.prevY, qx = r.x, qy = r.y;
    auto radiusError = [&](double i, double j) {
        return std::abs(std::hypot(i, j) - std::hypot(qx - (px + i), qy - (py + j)));
    };
    double best = radiusError(r.i, r.j);
    if (best <= 1.0 || (px == qx && py == qy)) return;
    const double quarter = std::acos(0.0) * 1.0001;
    int32_t bestI = r.i, bestJ = r.j;
    for (int32_t si : {1, -1})
        for (int32_t sj : {1, -1}) {
            const double i = double(si) * ai, j = double(sj) * aj;
            const double cx = px + i, cy = py + j;
            double sweep = std::atan2(qy - cy, qx - cx) - std::atan2(py - cy, px - cx);
            if (r.interpolation != GBR_COUNTER_CLOCKWISE) sweep = -sweep;
            if (sweep < 0) sweep += 4 * std::acos(0.0);
            const double e = radiusError(i, j);
            if (sweep <= quarter && e < best) {
                best = e;
                bestI = si * ai;
                bestJ = sj * aj;
            }
        }
    r.i = bestI;
    r.j = bestJ;
}

// The common data block, read straight from the buffer: coordinates (X and Y, each a sign and
// one to eight digits) and a D01, D02 or D03, then the block end, in linear interpolation. The
// current byte is the block's first letter (X or Y). Applies what the token loop of
// gbrNextCommand would apply and leaves the reader where it would; false, with nothing
// changed, for any other block or when the block runs past the buffer, which the token loop
// then reads.
bool readPlainBlock(GerberReader &r, int32_t offX, int32_t offY)
{
    if (r.replaying || r.curPending || r.interpolation != GBR_LINEAR) return false;
    const uint8_t *p = r.pos;
    const uint8_t *const e = r.end;
    const uint8_t *cls = r.classes;
    int32_t x = r.x, y = r.y;
    int k = r.curClass;
    for (;;) {
        if (k == GBR_CLASS_D) break;
        if ((k != GBR_CLASS_X && k != GBR_CLASS_Y) || e - p < 9) return false;
        bool negative = false;
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        int digits = 0;
        int64_t v = gbrParseDigitRun(p, &digits);
        if (digits == 0 || digits == 8) return false;  // no digits, or maybe more than eight
        p += digits;
        const int32_t c = scaleLinear(r, gbrCoordinateValue(r, v, digits, negative));
        if (k == GBR_CLASS_X) {
            const int32_t m = c * r.settings.mirrorX;
            x = gbrAddSaturate(r.incremental ? gbrAddSaturate(x, m) : m, offX);
        } else {
            const int32_t m = c * r.settings.mirrorY;
            y = gbrAddSaturate(r.incremental ? gbrAddSaturate(y, m) : m, offY);
        }
        if (p == e) return false;
        k = cls[*p++];
    }
    // The D function: a few digits, then the block end. Most files write D01, D02 or D03.
    int32_t n = 0;
    int digits = 0;
    if (e - p >= 3 && cls[p[0]] == GBR_CLASS_DIGIT0 && (unsigned)cls[p[1]] - GBR_CLASS_DIGIT0 - 1 <= 2 &&
        cls[p[2]] == GBR_CLASS_END) {
        n = int32_t(cls[p[1]] - GBR_CLASS_DIGIT0);
        p += 2;
        digits = 2;
    } else {
        while (p < e && digits < 3 && (unsigned)cls[*p] - GBR_CLASS_DIGIT0 <= 9) {
            n = n * 10 + int32_t(cls[*p] - GBR_CLASS_DIGIT0);
            ++p;
            ++digits;
        }
    }
    if (digits == 0 || p == e || n < 1 || n > 3 || cls[*p] != GBR_CLASS_END) return false;
    r.cur = *p++;
    r.curClass = GBR_CLASS_END;
    r.curInFile = 1;
    r.pos = p;
    r.x = x;
    r.y = y;
    r.hasCoordinates = 1;
    r.dFunction = applyDFunction(r, n);
    return true;
}

}  // namespace

void gbrApplyGCode(int code)
{
    GerberReader &r = gGerberReader;
    switch (code) {
    case 1:
        setLinear(r, 100);
        break;
    case 2:
    case 20:
    case 21:
        r.interpolation = oneAxisMirrored(r) ? GBR_COUNTER_CLOCKWISE : GBR_CLOCKWISE;
        break;
    case 3:
    case 30:
    case 31:
        r.interpolation = oneAxisMirrored(r) ? GBR_CLOCKWISE : GBR_COUNTER_CLOCKWISE;
        break;
    case 10:
        setLinear(r, 1000);
        break;
    case 11:
        setLinear(r, 10);
        break;
    case 12:
        setLinear(r, 1);
        break;
    case 36:
        if (r.regionSavedAperture < 0) {
            r.regionSavedAperture = r.apertureIndex;
            r.apertureIndex = GBR_REGION_APERTURE;
            r.operation = GBR_OP_MOVE;
            r.regionStarted = 1;
        }
        break;
    case 37:
        if (r.regionSavedAperture >= 0) {
            r.apertureIndex = r.regionSavedAperture;
            r.operation = GBR_OP_MOVE;
            r.regionSavedAperture = -1;
            r.regionEnded = 1;
        }
        break;
    case 60:
        setLinear(r, 10000);
        break;
    case 70:
        setUnitsOfFile(r, false);
        break;
    case 71:
        setUnitsOfFile(r, true);
        break;
    case 74:
        r.multiQuadrant = 0;
        setLinear(r, 100);
        break;
    case 75:
        r.multiQuadrant = 1;
        break;
    case 90:
        r.incremental = 0;
        break;
    case 91:
        r.incremental = 1;
        break;
    default:  // G04 and G57 (comments) and G54 are the caller's; the rest are ignored
        break;
    }
}

void gbrApplyMCode(GerberReader &r, int32_t code)
{
    switch (code) {
    case 0:
    case 1:
    case 2:
    case 30:
        r.operation = GBR_OP_MOVE;
        r.endCodeSeen = 1;
        gbrEndData(r);
        break;
    case 60:
    case 61:
    case 62:
    case 63:
        if (r.interpolation == GBR_BOX) {
            int32_t *m[] = {&r.marginLeft, &r.marginBottom, &r.marginRight, &r.marginTop};
            *m[code - 60] = r.settings.boxMargin;
        }
        break;
    default:
        break;
    }
}

int gbrNextCommand()
{
    GerberReader &r = gGerberReader;
    if (r.maskFile) return gbrNextMaskCommand();
    if (!r.file || !r.readBuffer) return GBR_END;

    r.prevX = r.x;
    r.prevY = r.y;
    r.i = r.j = 0;
    r.apertureSelected = r.hasCoordinates = r.dFunction = r.regionStarted = 0;
    r.regionEnded = 0;
    r.dCodeRejected = 0;
    gbrTextClear(r);

    // The first token of the block.
    int c;
    for (;;) {
        c = gbrNextByte(r);
        if (c < 0) {
            gbrTextFinish(r);
            return GBR_END;
        }
        if (r.curClass != GBR_CLASS_END && r.curClass != GBR_CLASS_OTHER) break;
    }

    const int32_t offX = r.variants.noCoordinateOffset ? 0 : r.settings.offsetX;
    const int32_t offY = r.variants.noCoordinateOffset ? 0 : r.settings.offsetY;
    bool g54 = false;  // G54 met with no D function after it (box dialect start)
    bool hasIJ = false;
    bool flashCode = false;  // D03 or D09 in this block
    bool ended = false;      // the data ended inside the block

    if ((r.curClass == GBR_CLASS_X || r.curClass == GBR_CLASS_Y) && readPlainBlock(r, offX, offY)) {
        gbrTextFinish(r);
        r.operation &= ~GBR_OP_NOTHING;
        return GBR_COMMAND;
    }

    for (;;) {
        switch (r.curClass) {
        case GBR_CLASS_PERCENT:
            if (gbrReadParamBlock(r, false) < 0) ended = true;
            break;
        case GBR_CLASS_G: {
            int32_t n = gbrReadUnsigned(r);
            if (n == 4 || n == 57) {
                if (gbrSkipComment(r) < 0) ended = true;
            } else if (n == 54) {
                g54 = true;
            } else {
                gbrApplyGCode(n);
            }
            break;
        }
        case GBR_CLASS_D: {
            int32_t n = gbrReadUnsigned(r);
            if (n < 10 || r.settings.crMode) {
                int f = applyDFunction(r, n);
                if (f) r.dFunction = f;
                if (f == 3 || f == 9) flashCode = true;
                g54 = false;
            } else if (r.fileKind == GBR_KIND_LEADER && g54 && n == 51) {
                r.interpolation = GBR_BOX;
                r.regionSavedAperture = r.apertureIndex;
                r.apertureIndex = GBR_REGION_APERTURE;
                r.operation = GBR_OP_MOVE;
            } else if (r.regionSavedAperture < 0) {
                if (!selectableDCode(n)) {
                    // No index past the element field and none that aliases the region indexes.
                    r.dCodeRejected = 1;
                    r.rejectedDCode = n;
                    gbrNoteError(r, GBR_ERROR_DCODE_RANGE);
                } else {
                    if (r.apertureDefinedAny && !r.includeSeen && n <= GBR_MAX_DCODE &&
                        !apertureDefined(r, n))
                        gbrNoteError(r, GBR_ERROR_UNDEFINED_APERTURE);
                    r.apertureIndex = n - 10;
                    r.apertureSelected = 1;
                    if (gGbrSelectMoves) r.operation = GBR_OP_MOVE;
                }
            }
            break;
        }
        case GBR_CLASS_M: {
            int32_t n = gbrReadUnsigned(r);
            gbrApplyMCode(r, n);
            if (r.dataEnded) {
                // The block that holds the end code is not returned.
                gbrTextFinish(r);
                return GBR_END;
            }
            break;
        }
        case GBR_CLASS_X: {
            int32_t v = scaleLinear(r, gbrReadCoordinate(r)) * r.settings.mirrorX;
            r.x = gbrAddSaturate(r.incremental ? gbrAddSaturate(r.x, v) : v, offX);
            r.hasCoordinates = 1;
            break;
        }
        case GBR_CLASS_Y: {
            int32_t v = scaleLinear(r, gbrReadCoordinate(r)) * r.settings.mirrorY;
            r.y = gbrAddSaturate(r.incremental ? gbrAddSaturate(r.y, v) : v, offY);
            r.hasCoordinates = 1;
            break;
        }
        case GBR_CLASS_I:
            r.i = scaleLinear(r, gbrReadCoordinate(r)) * r.settings.mirrorX;
            hasIJ = true;
            break;
        case GBR_CLASS_J:
            r.j = scaleLinear(r, gbrReadCoordinate(r)) * r.settings.mirrorY;
            hasIJ = true;
            break;
        case GBR_CLASS_U:
            r.boxU = scaleLinear(r, gbrReadCoordinate(r));
            break;
        case GBR_CLASS_V:
            r.boxV = scaleLinear(r, gbrReadCoordinate(r));
            break;
        case GBR_CLASS_Z:
        case GBR_CLASS_K:
            gbrReadCoordinate(r);
            break;
        default:  // a digit without a letter: passed over
            break;
        }
        if (ended) break;
        c = gbrNextByte(r);
        if (c < 0) {
            ended = true;
            break;
        }
        if (r.curClass == GBR_CLASS_END || r.curClass == GBR_CLASS_OTHER) break;
    }

    if (ended) {
        gbrNoteError(r, GBR_ERROR_TRUNCATED_BLOCK);
        gbrTextFinish(r);
        bool hasEnd = false;
        for (size_t k = 0; k < r.blockLength; ++k)
            if (r.blockText[k] == '*') hasEnd = true;
        if (!hasEnd) {
            gbrTextAppend(r, "*", 1);
            r.blockText[r.blockLength] = '\0';
        }
        return GBR_END;
    }
    gbrTextFinish(r);
    r.operation &= ~GBR_OP_NOTHING;  // the flag belongs to one command only

    if (!r.hasCoordinates && !hasIJ && !r.regionStarted && !r.regionEnded && !flashCode) {
        r.operation |= GBR_OP_NOTHING;
        return GBR_COMMAND;
    }
    if (r.interpolation == GBR_BOX) {
        if (r.operation == GBR_OP_FLASH) {
            if (flashCode) {
                r.boxX1 = gbrAddSaturate(r.x, -r.marginLeft);
                r.boxY1 = gbrAddSaturate(r.y, -r.marginBottom);
                r.boxX2 = gbrAddSaturate(gbrAddSaturate(r.x, r.boxU), r.marginRight);
                r.boxY2 = gbrAddSaturate(gbrAddSaturate(r.y, r.boxV), r.marginTop);
                r.marginLeft = r.marginBottom = r.marginRight = r.marginTop = 0;
            } else {
                r.operation |= GBR_OP_NOTHING;
            }
        } else if (r.operation == GBR_OP_DRAW) {
            r.boxX1 = r.marginLeft;
            r.boxY1 = r.marginBottom;
            r.boxX2 = gbrAddSaturate(r.boxU, r.marginRight);
            r.boxY2 = gbrAddSaturate(r.boxV, r.marginTop);
            r.marginLeft = r.marginBottom = r.marginRight = r.marginTop = 0;
        }
    } else if ((r.interpolation == GBR_CLOCKWISE || r.interpolation == GBR_COUNTER_CLOCKWISE) &&
               !r.multiQuadrant) {
        signQuadrantOffsets(r);
    }
    return GBR_COMMAND;
}

int gbrRegionStarted() { return gGerberReader.regionStarted ? 1 : 0; }

int gbrInRegion() { return gGerberReader.regionSavedAperture >= 0 ? 1 : 0; }

int gbrHasCoordinates() { return gGerberReader.hasCoordinates ? 1 : 0; }

int gbrGetDFunction() { return gGerberReader.dFunction; }

int gbrGetError() { return gGerberReader.error; }

int gbrScanNextDCode(int index)
{
    GerberReader &r = gGerberReader;
    if (r.maskFile || !r.file || !r.readBuffer) return GBR_END;
    // The text of a scan means nothing; restart it so that it never grows with the file.
    gbrTextClear(r);
    bool comment = false;  // in a G04 or G57 block: a '%' there is text
    for (;;) {
        int c = gbrNextByte(r);
        if (c < 0) break;
        if (r.curClass == GBR_CLASS_END) {
            comment = false;
        } else if (r.curClass == GBR_CLASS_G) {
            int32_t n = gbrReadUnsigned(r);
            if (n == 4 || n == 57) comment = true;
        } else if (c == '%' && !comment) {
            do {
                c = gbrNextByte(r);
            } while (c >= 0 && c != '%');
            if (c < 0) break;
        } else if (r.curClass == GBR_CLASS_D) {
            int32_t n = gbrReadUnsigned(r);
            if (n < 10 || r.settings.crMode) continue;
            if (!selectableDCode(n)) {
                r.dCodeRejected = 1;
                r.rejectedDCode = n;
                gbrNoteError(r, GBR_ERROR_DCODE_RANGE);
                continue;
            }
            r.apertureIndex = n - 10;
            if (r.apertureIndex != index) {
                gbrTextFinish(r);
                return 0;
            }
        }
    }
    gbrTextFinish(r);
    return GBR_END;
}
