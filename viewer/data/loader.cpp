// The Gerber layer loader: turns each layer's Gerber command stream into its layout
// library. Draw chains become paths, chains with arcs contour groups, flashes flash lists,
// regions closed contours, step-and-repeat blocks array references. Owns the coordinate
// buffer and the working state of one load; one load at a time, on the GUI thread.
#include "viewer/data/loader.h"
#include "viewer/data/loader_internal.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "viewer/data/geo_outline.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/ldb_read.h"
#include "viewer/data/loader_seams.h"

double gArcResolution = 0.9;
int32_t gLayerGroup[MAX_LAYERS + 1];
int32_t gLoadedPlainCount;
int32_t gLoadedMemberCount;
int32_t gLoadAptUsed[LDR_APT_SLOTS];
int32_t gLoadLayerIndex;
volatile int32_t gLdrStopFlag;

namespace {

constexpr int ELEMENT_FLAGS = 0x180;
constexpr int FLASH_LIST_INTS = 65534;
constexpr int ARC_INTS = 10;
constexpr int32_t NO_APERTURE = -1;
constexpr const char *NO_MEMORY_TEXT = "System is out of memory";

void defaultNoDivisor(int32_t) {}
void defaultNothing() {}
void defaultCommand(UINT) {}
const COLORREF DEFAULT_COLORS[8] = {RGB(255, 255, 255), RGB(0, 0, 0),     RGB(255, 0, 0),   RGB(0, 160, 0),
                                    RGB(0, 0, 255),     RGB(200, 160, 0), RGB(160, 0, 160), RGB(0, 160, 160)};

// Step-and-repeat bookkeeping. Each repeated block gets its own structure, referenced by an
// AREF from the structure of the plain run before it; the run after the block gets its own
// structure too, referenced by an SREF, so that data after a block is not repeated.
struct RepeatState {
    int open = 0;    // a repeated block's structure is being written
    int reopen = 0;  // a member begins inside a block: write it again first
    GerberStepRepeat saved{};
    int counter = 0;      // names blocks and runs apart
    int64_t copies = 0;   // copies of all blocks of the file so far
    std::string runName;  // the run that follows the open block
};

struct LoaderState {
    // The coordinate buffer: only its first count ints are ever read, so it is not cleared.
    std::unique_ptr<int32_t[]> buffer;
    // The D-code each aperture index resolves to for the layer being loaded (LDR_UNRESOLVED:
    // not asked yet): the aperture table does not change during a load.
    std::vector<int32_t> resolved;
    int count = 0;
    int arcPending = 0;
    int groupOpen = 0;
    int32_t groupFirstX = 0, groupFirstY = 0;  // first point of the open group
    int elementAperture = 0;
    int lastAperture = NO_APERTURE;
    int32_t lastEndX = 0, lastEndY = 0;
    int regionContours = 0;
    int lastD = 0;
    RepeatState repeat;
    int64_t openOffset = 0;
    HGLOBAL lastLibrary;
    int customSwitch = 0;
    int layerNumber = 0;
    std::string fileName;  // file name of the layer (no directory), for array names
    LayoutLibrary *lib = nullptr;
    int writerFailed = 0;
    std::string refusal;  // why the file is not loaded, when it is not the writer
    int32_t lastTop = 0;
};
LoaderState gL;

void ldrMessage(HWND owner, const std::string &text) { MessageBoxA(owner, text.c_str(), "", MB_ICONERROR); }

int32_t ldrScaledRadius(int64_t r)
{
    const int64_t m = gL.lib ? gL.lib->coordMultiplier : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(r * m, INT32_MIN, INT32_MAX));
}

// Adds points to the element being written; a writer failure is kept for the load's end.
void ldrAdd(int32_t *ints, int n)
{
    if (ldbAddCoords(1, ints, n) != 0) gL.writerFailed = 1;
}

void ldrEnd()
{
    ldbOrFlags(ELEMENT_FLAGS);
    if (ldbEndElement() < 0) gL.writerFailed = 1;
}

void ldrWriteArc()
{
    int32_t *a = gL.buffer.get();
    ldbBeginArc();
    ldbSetHalfSize(ldrScaledRadius(a[6]));
    ldbSetArcCode(a[7]);
    if (a[8]) ldbSetClockwise();
    int32_t pts[6] = {a[0], a[1], a[2], a[3], a[4], a[5]};
    ldrAdd(pts, 6);
    ldrEnd();
    gL.count = 0;
    gL.arcPending = 0;
}

// Writes the buffered chain as paths of at most the record's point limit; consecutive
// pieces share their joining point.
void ldrWritePaths(int32_t *pts, int ints)
{
    const int maxInts = 2 * LDB_MAX_RECORD_POINTS;
    int from = 0;
    while (true) {
        const int n = std::min(ints - from, maxInts);
        ldbBeginPath();
        ldrAdd(pts + from, n);
        ldrEnd();
        if (from + n >= ints) break;
        from += n - 2;
    }
}

void ldrFlushChain(int final)
{
    if (!final && !gL.groupOpen) {
        int32_t first[2];
        if (gL.arcPending) {
            first[0] = gL.buffer[2];
            first[1] = gL.buffer[3];
        } else if (gL.count > 0) {
            first[0] = gL.buffer[0];
            first[1] = gL.buffer[1];
        } else {
            first[0] = gGerberReader.prevX;
            first[1] = gGerberReader.prevY;
        }
        ldbBeginGroup();
        ldbSetSubtype(7);
        ldrAdd(first, 2);
        ldrEnd();
        gL.groupOpen = 1;
        gL.groupFirstX = first[0];
        gL.groupFirstY = first[1];
    }
    if (gL.arcPending) {
        ldrWriteArc();
    } else if (gL.count > 0) {
        // A chain too long for one record is a group of paths, so it stays one chain.
        if (gL.count > 2 * LDB_MAX_RECORD_POINTS && !gL.groupOpen) {
            int32_t first[2] = {gL.buffer[0], gL.buffer[1]};
            ldbBeginGroup();
            ldbSetSubtype(7);
            ldrAdd(first, 2);
            ldrEnd();
            gL.groupOpen = 1;
            gL.groupFirstX = first[0];
            gL.groupFirstY = first[1];
        }
        ldrWritePaths(gL.buffer.get(), gL.count);
    }
    if (final && gL.groupOpen) {
        if (ldbEndGroup() < 0) gL.writerFailed = 1;
        gL.groupOpen = 0;
    }
    gL.count = 0;
}

// Flash lists are written apart from chains (the count is odd).
void ldrFlushFlashes()
{
    // The writer scales the points it is given in place; the buffer is emptied after this,
    // and the pieces do not overlap, so it scales them where they are.
    int32_t *b = gL.buffer.get();
    const int points = gL.count - 1;
    for (int from = 0; from < points; from += FLASH_LIST_INTS) {
        const int n = std::min(points - from, FLASH_LIST_INTS);
        ldbBeginFlashes();
        ldbSetFlashSizes(0, 0);
        ldrAdd(b + 1 + from, n);
        ldrEnd();
    }
    gL.count = 0;
}

// Writes what the buffer holds and makes the element aperture the writer's aperture.
void ldrFlushAll()
{
    if (gL.count > 0 && (gL.count & 1) && !gL.arcPending) ldrFlushFlashes();
    else ldrFlushChain(1);
    ldbSetAperture(gL.elementAperture);
    gL.count = 0;
}

void ldrBufferFlash()
{
    const GerberReader &r = gGerberReader;
    if (gL.count > 0 && ((gL.count & 1) == 0 || gL.arcPending || gL.count + 2 >= LDR_BUFFER_INTS))
        ldrFlushAll();
    if (gL.count == 0) {
        if (gL.groupOpen) ldrFlushChain(1);
        gL.buffer[gL.count++] = gL.elementAperture;
    }
    gL.buffer[gL.count++] = r.x;
    gL.buffer[gL.count++] = r.y;
}

void ldrBufferDraw()
{
    const GerberReader &r = gGerberReader;
    if (gL.count >= LDR_BUFFER_INTS - 2 || gL.arcPending) ldrFlushChain(0);
    if (gL.count == 0) {
        gL.buffer[gL.count++] = r.prevX;
        gL.buffer[gL.count++] = r.prevY;
    }
    gL.buffer[gL.count++] = r.x;
    gL.buffer[gL.count++] = r.y;
}

void ldrCloseChain()
{
    if (gL.groupOpen) {
        // A contour with arcs is a group: a straight member back to its first point closes it.
        if (gL.count & 1) return;
        int32_t endX = gL.lastEndX, endY = gL.lastEndY;
        if (endX == gL.groupFirstX && endY == gL.groupFirstY) return;
        ldrFlushChain(0);
        int32_t closing[4] = {endX, endY, gL.groupFirstX, gL.groupFirstY};
        ldrWritePaths(closing, 4);
        gL.lastEndX = gL.groupFirstX;
        gL.lastEndY = gL.groupFirstY;
        return;
    }
    if (gL.count < 4 || (gL.count & 1) || gL.arcPending) return;
    if (gL.buffer[gL.count - 2] != gL.buffer[0] || gL.buffer[gL.count - 1] != gL.buffer[1]) {
        if (gL.count + 2 > LDR_BUFFER_INTS) return;
        gL.buffer[gL.count] = gL.buffer[0];
        gL.buffer[gL.count + 1] = gL.buffer[1];
        gL.count += 2;
    }
}

// A D02 inside a region ends its contour, even one without coordinates after which the next
// contour begins where this one ended: each contour becomes an element of its own, so that
// contours that touch are filled as areas of their own, not as one outline with a hole.
void ldrEndContour()
{
    ldrCloseChain();
    ldrFlushAll();
}

void ldrWriteBox()
{
    const GerberReader &r = gGerberReader;
    if (gL.count) ldrFlushAll();
    int32_t pts[10] = {r.boxX1, r.boxY1, r.boxX2, r.boxY1, r.boxX2,
                       r.boxY2, r.boxX1, r.boxY2, r.boxX1, r.boxY1};
    ldbBeginBox();
    ldrAdd(pts, 10);
    ldrEnd();
}

void ldrWriteOutline()
{
    const GerberReader &r = gGerberReader;
    if (gL.count) ldrFlushAll();
    const int32_t seg[4] = {r.prevX, r.prevY, r.x, r.y};
    POINT out[62];
    int count = 62;
    if (geoStrokeOutline(seg, r.boxX2, r.boxX2, STROKE_OCTAGON, out, &count) != 0) return;
    std::vector<int32_t> pts;
    for (int k = 0; k < count; ++k) {
        pts.push_back(out[k].x);
        pts.push_back(out[k].y);
    }
    ldbBeginBoundary();
    ldrAdd(pts.data(), int(pts.size()));
    ldrEnd();
}

int ldrQuadrantCode(double px, double py, double cx, double cy)
{
    int code = px > cx ? 9 : (px < cx ? 6 : 15);
    if (py != cy) code &= py > cy ? 3 : 12;
    return code;
}

int ldrCodeIndex(int code)
{
    switch (code) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 3;
    case 6:
        return 4;
    case 8:
        return 5;
    case 9:
        return 6;
    case 12:
        return 7;
    default:
        return 8;
    }
}

const int ARC_CODES[9][9] = {
    {0x1000, 0x210, 0x10, 0x412, 0x12, 0x816, 0x1E, 0x16, 0x11E},
    {0x12C, 0x2000, 0x2D, 0x420, 0x20, 0x824, 0x2C, 0x24, 0x22D},
    {0x10E, 0x200, 0xF, 0x402, 0x2, 0x806, 0xE, 0x6, 0xF},
    {0x148, 0x249, 0x49, 0x4000, 0x4B, 0x840, 0x48, 0x40, 0x44B},
    {0x10C, 0x20D, 0xD, 0x400, 0xF, 0x804, 0xC, 0x4, 0xF},
    {0x180, 0x281, 0x81, 0x483, 0x83, 0x8000, 0x80, 0x87, 0x887},
    {0x100, 0x201, 0x1, 0x403, 0x3, 0x807, 0xF, 0x7, 0xF},
    {0x108, 0x209, 0x9, 0x40B, 0xB, 0x800, 0x8, 0xF, 0xF},
    {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF},
};

int32_t ldrRound(double v) { return static_cast<int32_t>(std::clamp(v + 0.5, -2147483648.0, 2147483647.0)); }
int32_t ldrRoundAway(double v)
{
    return static_cast<int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

void ldrAddArc(int clockwise)
{
    GerberReader &r = gGerberReader;
    const int64_t px = r.prevX, py = r.prevY, qx = r.x, qy = r.y;
    if (!r.multiQuadrant && px == qx && py == qy && !r.maskFile) return;
    const bool pending = gL.count == 0;
    if (!pending) ldrFlushChain(0);
    double cx = double(px) + r.i, cy = double(py) + r.j;
    const int32_t rE = ldrRound(std::hypot(qx - cx, qy - cy));
    const double ijLen = std::hypot(double(r.i), double(r.j));
    const int32_t rS = ldrRound(ijLen);
    int32_t radius = rE;
    if (rS != 0 && std::llabs(int64_t(rS) - rE) > 1) {
        radius = ldrRound((double(rS) + rE) / 2.0);
        const double c1x = px + r.i * rS / ijLen, c1y = py + r.j * rS / ijLen;
        const double cq = std::hypot(cx - qx, cy - qy);
        const double c2x = qx + (cx - qx) * radius / cq, c2y = qy + (cy - qy) * radius / cq;
        cx = ldrRoundAway((c1x + c2x) / 2.0);
        cy = ldrRoundAway((c1y + c2y) / 2.0);
        r.i = static_cast<int32_t>(cx - px);
        r.j = static_cast<int32_t>(cy - py);
    }
    const int32_t icx = ldrRoundAway(cx), icy = ldrRoundAway(cy);
    int code;
    if (px == qx && py == qy) {
        code = ARC_CODES[8][8];
    } else {
        const int64_t ax = clockwise ? qx : px, ay = clockwise ? qy : py;
        const int64_t bx = clockwise ? px : qx, by = clockwise ? py : qy;
        int ca = ldrQuadrantCode(double(ax), double(ay), icx, icy);
        int cb = ldrQuadrantCode(double(bx), double(by), icx, icy);
        if (ca == cb) {
            const int64_t ddx = ax - bx, ddy = ay - by;
            bool longWay = false;
            switch (ca) {
            case 1:
                longWay = ddx <= 0 && ddy >= 0;
                break;
            case 2:
                longWay = ddx <= 0 && ddy <= 0;
                break;
            case 4:
                longWay = ddx >= 0 && ddy <= 0;
                break;
            case 8:
                longWay = ddx >= 0 && ddy >= 0;
                break;
            default:
                ca = cb = 15;
                break;
            }
            if (longWay) cb = 15;
        }
        code = ARC_CODES[ldrCodeIndex(ca)][ldrCodeIndex(cb)];
    }
    int32_t *a = gL.buffer.get();
    a[0] = icx;
    a[1] = icy;
    a[2] = r.prevX;
    a[3] = r.prevY;
    a[4] = r.x;
    a[5] = r.y;
    a[6] = radius;
    a[7] = code;
    a[8] = clockwise;
    a[9] = 0;
    gL.count = ARC_INTS;
    gL.arcPending = 1;
    if (!pending) ldrWriteArc();
}

void ldrWriteReference(int kind, const std::string &name, const GerberStepRepeat *sr)
{
    if (kind == LDB_AREF) ldbBeginAref();
    else ldbBeginSref();
    if (ldbBeginStructure(name.c_str()) < 0) gL.writerFailed = 1;
    if (sr) {
        const uint16_t colRow[2] = {uint16_t(sr->xRepeat), uint16_t(sr->yRepeat)};
        ldbSetColRow(colRow);
        int32_t pts[6] = {0, 0, static_cast<int32_t>(int64_t(sr->xRepeat) * sr->xStep),
                          0, 0, static_cast<int32_t>(int64_t(sr->yRepeat) * sr->yStep)};
        ldrAdd(pts, 6);
    } else {
        int32_t pts[2] = {0, 0};
        ldrAdd(pts, 2);
    }
    ldrEnd();
}

void ldrSwitchStructure(const std::string &name)
{
    if (ldbEndStructure() < 0) gL.writerFailed = 1;
    ldbArmStructure();
    if (ldbBeginStructure(name.c_str()) < 0) gL.writerFailed = 1;
}

// Ends the open repeated block: what follows goes into the run structure after it.
void ldrCloseRepeat()
{
    if (!gL.repeat.open) return;
    ldrFlushAll();
    ldrSwitchStructure(gL.repeat.runName);
    gL.repeat.open = 0;
}

// A block beyond the bounds is refused: its counts would be cut to fit the array record,
// or its copies would keep every paint busy for hours.
bool ldrRepeatFits(const GerberStepRepeat &sr)
{
    auto inRecord = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    const int64_t x = sr.xRepeat, y = sr.yRepeat;
    gL.repeat.copies += std::max<int64_t>(x, 1) * std::max<int64_t>(y, 1);
    if (x >= 0 && y >= 0 && x <= LDR_MAX_REPEAT_COUNT && y <= LDR_MAX_REPEAT_COUNT &&
        gL.repeat.copies <= LDR_MAX_REPEAT_COPIES && inRecord(x * sr.xStep) && inRecord(y * sr.yStep))
        return true;
    char text[256];
    std::snprintf(text, sizeof text,
                  " repeats its data %lld x %lld times: a layer repeats at most %lld times in all, %d times "
                  "along each axis, within the coordinate range. The layer is not loaded.",
                  static_cast<long long>(x), static_cast<long long>(y),
                  static_cast<long long>(LDR_MAX_REPEAT_COPIES), LDR_MAX_REPEAT_COUNT);
    gL.refusal = gL.fileName + text;
    return false;
}

void ldrOpenRepeat(const GerberStepRepeat &sr)
{
    if (!ldrRepeatFits(sr)) return;
    ldrCloseRepeat();
    ldrFlushAll();
    gL.repeat.saved = sr;
    const int n = ++gL.repeat.counter;
    char name[LDB_MAX_NAME + 1];
    std::snprintf(name, sizeof name, "%s_%d_%d_%d", gL.fileName.c_str(), int(int16_t(sr.xRepeat)),
                  int(int16_t(sr.yRepeat)), n);
    const std::string block = name;
    std::snprintf(name, sizeof name, "%s_run_%d", gL.fileName.c_str(), n);
    gL.repeat.runName = name;
    ldrWriteReference(LDB_AREF, block, &sr);
    ldrWriteReference(LDB_SREF, gL.repeat.runName, nullptr);
    ldrSwitchStructure(block);
    gL.repeat.open = 1;
    gL.lastAperture = NO_APERTURE;
}

constexpr int32_t LDR_UNRESOLVED = INT32_MIN;

int ldrResolvedDcode(int index)
{
    if (index < 0 || index >= LDR_APT_SLOTS || gL.resolved.empty())
        return ldrResolveDcode(index, gL.layerNumber);
    int32_t &known = gL.resolved[size_t(index)];
    if (known == LDR_UNRESOLVED) known = ldrResolveDcode(index, gL.layerNumber);
    return known;
}

// Handles one command of the reader.
void ldrHandleCommand()
{
    GerberReader &r = gGerberReader;
    if (r.stepRepeatRead) {
        r.stepRepeatRead = 0;
        gL.repeat.reopen = 0;
        const GerberStepRepeat sr = *r.stepRepeat;
        // The reader hands the SR over with the command that follows it; that command's
        // own data is handled below as well, inside the new block or after the old one.
        if (int16_t(sr.xRepeat) < 2 && int16_t(sr.yRepeat) < 2) ldrCloseRepeat();
        else ldrOpenRepeat(sr);
    } else if (gL.repeat.reopen) {
        // The command itself is handled too: dropping it would lose the member's first data.
        gL.repeat.reopen = 0;
        ldrOpenRepeat(gL.repeat.saved);
    }
    if (r.dFunction) gL.lastD = r.dFunction;
    int op = r.operation;
    if (gL.regionContours && gL.lastD != 1 && !(op & GBR_OP_NOTHING)) op = GBR_OP_MOVE;
    if (op & GBR_OP_NOTHING) {
        if (r.dFunction == 2 && gbrInRegion()) ldrEndContour();
        return;
    }
    if (op == GBR_OP_MOVE) {
        gL.lastAperture = NO_APERTURE;
        if (r.regionStarted) ldrFlushAll();
        if (gbrInRegion()) {
            if (r.dFunction == 2) ldrEndContour();
            if (r.hasCoordinates) gL.regionContours++;
        } else if (gL.regionContours) {
            ldrCloseChain();
            gL.regionContours = 0;
        }
        if (gL.regionContours == 1) r.operation = GBR_OP_DRAW;
        return;
    }
    if (r.apertureIndex != gL.lastAperture) {
        if (!gL.customSwitch) ldrMarkAptUsed(r.apertureIndex);
        gL.elementAperture = gL.layerNumber > 0 ? ldrResolvedDcode(r.apertureIndex) : r.apertureIndex;
        ldrFlushAll();
        gL.lastAperture = r.apertureIndex;
    }
    if (r.interpolation == GBR_BOX) {
        if (op == GBR_OP_FLASH) ldrWriteBox();
        else ldrWriteOutline();
        gL.lastAperture = NO_APERTURE;
        return;
    }
    if (op == GBR_OP_FLASH) {
        ldrBufferFlash();
        return;
    }
    if (r.prevX != gL.lastEndX || r.prevY != gL.lastEndY || (gL.count & 1)) ldrFlushAll();
    gL.lastEndX = r.x;
    gL.lastEndY = r.y;
    if (r.interpolation == GBR_LINEAR || (r.i == 0 && r.j == 0)) ldrBufferDraw();
    else ldrAddArc(r.interpolation == GBR_CLOCKWISE);
}

void ldrApplyHeader()
{
    const LdrHeader h = ldrAptHeader();
    gbrSetFormat(h.format);
    gLdrViewSetResolution(gGbrCoordDivisor);
    gLdrDrawSetPickTolerance(gGbrCoordDivisor);
    char *end = nullptr;
    const double arcRes = std::strtod(h.arcRes, &end);
    gArcResolution = (end == h.arcRes || !(arcRes >= 0.9)) ? 0.9 : arcRes;
    int zero = 0;
    if (h.suppressLeading[0] && h.suppressLeading[1] == 'n') zero = 1;
    else if (h.suppressTrailing[0] && h.suppressTrailing[1] == 'n') zero = 2;
    gbrSetZeroSuppression(zero);
    gbrSetQuadrantMode(h.cirAng);
    gbrSetAbsoluteMode(h.absolute);
    gbrSetUnits(h.units);
}

std::string ldrFileName(const char *path)
{
    std::string p = path;
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

}  // namespace

LdrWalkAperturesFn gLdrWalkApertures = ldrWalkLibraryApertures;
void (*gLdrViewSetResolution)(int32_t) = defaultNoDivisor;
void (*gLdrDrawSetPickTolerance)(int32_t) = defaultNoDivisor;
void (*gLdrXorMarker)() = defaultNothing;
void (*gLdrApertureCommand)(UINT) = defaultCommand;
const COLORREF *gLdrColorTable = DEFAULT_COLORS;

void ldrWalkLibraryApertures(HGLOBAL library, int, int32_t *used)
{
    GlobalLockGuard lib(library);
    LdbCursor c;
    for (bool on = c.firstOfLibrary(lib.get<const LayoutLibrary>()); on; on = c.next()) {
        switch (c.kind()) {
        case LDB_PATH:
        case LDB_ARC:
        case LDB_FLASHES:
        case LDB_BOX:
        case LDB_BOUNDARY:
        case LDB_APTPATH:
            if (c.aperture() < LDR_APT_SLOTS) used[c.aperture()] = 1;
            break;
        default:
            break;
        }
    }
}

HGLOBAL ldrLoadGerberFile(HINSTANCE, HWND owner, const char *path, int layerNumber, int memberIndex,
                          int *status)
{
    if (*status != LDR_STATUS_MASK_LAYER) {
        ldrApplyHeader();
        gL.elementAperture = gGerberReader.apertureIndex;
        gL.openOffset = 0;
        *status = 0;
    }
    gL.layerNumber = layerNumber;
    if (!gL.resolved.empty()) std::fill(gL.resolved.begin(), gL.resolved.end(), LDR_UNRESOLVED);
    int rc;
    std::string openPath = path;
    int64_t offset = gL.openOffset;
    const char *macFile = ldrAptHeader().macFile;
    if (path[0] == '@' && path[1] >= '0' && path[1] <= '9' && macFile[0]) {
        openPath = macFile;
        offset = std::strtoll(path + 1, nullptr, 10);
    }
    rc = gbrOpen(openPath.c_str(), offset);
    if (rc == GBR_OPEN_NO_MEMORY) {
        ldrMessage(owner, NO_MEMORY_TEXT);
        return HGLOBAL();
    }
    if (rc == GBR_OPEN_BAD_MASK) {
        ldrMessage(owner, std::string(path) + " is not a valid GBR file.");
        return HGLOBAL();
    }
    if (rc != GBR_OPEN_OK) {
        ldrMessage(owner, std::string(path) + " cannot be found.");
        return HGLOBAL();
    }
    const bool reopened = memberIndex != 0;
    gL.lib = reopened ? ldbReopenLibrary(gL.lastLibrary) : ldbBeginLibrary(path);
    if (!gL.lib) {
        gbrClose();
        ldrMessage(owner, NO_MEMORY_TEXT);
        return HGLOBAL();
    }
    gL.fileName = ldrFileName(path);
    const double unit = gGerberReader.metric ? 0.001 : 0.0254;
    ldbSetUnits(1.0 / gGbrCoordDivisor, unit / gGbrCoordDivisor);
    ldbArmStructure();
    const std::string memberName = std::to_string(memberIndex);
    gL.writerFailed = ldbBeginStructure(memberName.c_str()) < 0;
    gL.refusal.clear();
    const int32_t top = gL.lib->topStructure;

    gL.count = 0;
    gL.arcPending = 0;
    gL.groupOpen = 0;
    gL.regionContours = 0;
    gL.lastAperture = NO_APERTURE;
    gL.lastEndX = gL.lastEndY = 0;
    gL.repeat.reopen = reopened ? gL.repeat.open : 0;
    gL.repeat.open = 0;
    if (!reopened) gL.repeat.counter = 0;
    if (!reopened) gL.repeat.copies = 0;
    gbrScanPreamble();
    ldbSetAperture(gL.elementAperture);

    int result = 0;
    while (true) {
        if (gLdrStopFlag) {
            result = LDR_STATUS_STOPPED;
            break;
        }
        const int cmd = gbrNextCommand();
        if (cmd == GBR_END || cmd == GBR_NEW_LAYER) {
            ldrFlushAll();
            const bool inRepeat = gL.repeat.open;
            if (inRepeat) {
                // The run after the block must exist: it closes the member empty.
                ldrSwitchStructure(gL.repeat.runName);
            }
            gL.repeat.open = inRepeat;
            ldbEndStructure();
            if (cmd == GBR_NEW_LAYER) {
                int64_t consumed = 0, size = 0;
                gbrGetProgress(&consumed, &size);
                // The progress counts what the reader has buffered; the next layer starts
                // where parsing stopped, before the bytes still waiting in the buffer.
                const GerberReader &r = gGerberReader;
                if (r.pos && r.end && r.end >= r.pos && !r.replaying) consumed -= int64_t(r.end - r.pos);
                gL.openOffset = consumed;
                result = LDR_STATUS_MASK_LAYER;
                gL.repeat.open = 0;  // a mask layer is a library of its own
            }
            break;
        }
        if (cmd < 0) {
            result = cmd;
            break;
        }
        ldrHandleCommand();
        if (gL.writerFailed) {
            result = -3;
            break;
        }
        if (!gL.refusal.empty()) {
            result = LDR_STATUS_TOO_MANY_COPIES;
            break;
        }
    }
    gL.lib = nullptr;
    const HGLOBAL handle = ldbEndLibrary();
    // The writer makes structure 1 the top on closing; the entry needs this member's.
    gL.lastTop = top;
    gL.lastLibrary = handle;
    gbrClose();
    if (result < 0 && result != LDR_STATUS_MASK_LAYER) {
        if (!reopened) {
            ldbFreeLibrary(handle);
            gL.lastLibrary = HGLOBAL();
        }
        if (result == LDR_STATUS_TOO_MANY_COPIES) ldrMessage(owner, gL.refusal);
        else if (result != LDR_STATUS_STOPPED) ldrMessage(owner, NO_MEMORY_TEXT);
        *status = result;
        return HGLOBAL();
    }
    *status = result;
    return handle;
}

void ldrReaderSection(int64_t start, int64_t end)
{
    gbrSetSectionStart(start);
    gbrSetSectionEnd(end);
}
void ldrReaderOffset(double dx, double dy) { gbrSetOffset(dx, dy); }
void ldrReaderFormat(const char *format) { gbrSetFormat(format); }
const char *ldrMaskLayerName() { return gGbrMaskLayerName.c_str(); }
int32_t ldrLastTopStructure() { return gL.lastTop; }
void ldrSetCustomSwitch(int on) { gL.customSwitch = on; }
void ldrShowMessage(HWND owner, const char *text) { ldrMessage(owner, text); }

bool ldrBeginRun()
{
    gL.buffer.reset(new (std::nothrow) int32_t[LDR_BUFFER_INTS]);
    if (!gL.buffer) return false;
    try {
        gL.resolved.assign(LDR_APT_SLOTS, LDR_UNRESOLVED);
    } catch (const std::bad_alloc &) {
        gL.resolved.clear();  // each index is then resolved as it comes
    }
    gL.repeat = RepeatState{};
    return true;
}

void ldrEndRun()
{
    gL.buffer.reset();
    gL.resolved.clear();
    gL.resolved.shrink_to_fit();
}

void ldrResetReader() { gbrResetSettings(); }

int ldrScanFileApertures(HINSTANCE, HWND owner, const char *path)
{
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    if (dot && (!slash || dot > slash) && std::strcmp(dot, ".msk") == 0) return 0;
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    const int rc = gbrOpen(path, 0);
    if (rc != GBR_OPEN_OK) {
        ldrMessage(owner, rc == GBR_OPEN_NO_MEMORY ? NO_MEMORY_TEXT : "File not found");
        if (rc != GBR_OPEN_NO_MEMORY) gbrClose();
        return 0;
    }
    int index = -1;
    while (gbrScanNextDCode(index) == 0) {
        index = gGerberReader.apertureIndex;
        ldrMarkAptUsed(index);
    }
    gbrClose();
    return 1;
}
