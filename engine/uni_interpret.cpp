// Interpretation of one Gerber file into the open KDV structure: aperture selection, the
// point store and runs, paths and region polygons, circular draws, flashes and the
// step-and-repeat blocks of the file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "engine/kdv_writer.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_driver.h"
#include "engine/uni_layers.h"
#include "engine/uni_messages.h"
#include "engine/uni_options.h"
#include "engine/uni_translate.h"

namespace {

// Maps a layer number from 0 up to a colour from 1 to 7, so colour 0 is not used: layer 15 gives
// 1, and layers 0, 7 and 14 give 7.
int uniColour(int layer)
{
    int c = layer % 7;
    return c == 0 ? 7 : c;
}

// Scales a length only. Rotation and placement are applied separately, so the result suits sizes
// and steps, not final positions.
double uniToUser(double gerber) { return gerber * uniUserPerGerber(); }

// Width and height of an aperture's extent in user units.
void uniApertureBox(const UniApertureEntry *e, double *w, double *h)
{
    *w = *h = 0.0;
    // Without an aperture the box stays zero by zero, and a flash then extends the extents by its
    // bare position.
    if (!e) return;
    double x = uniToUser(e->xSize), y = uniToUser(e->ySize);
    switch (e->type) {
    case UNI_SHAPE_ROUND:
    case UNI_SHAPE_DONUT:
    case UNI_SHAPE_SQUARE:
    case UNI_SHAPE_THERMAL:
    case UNI_SHAPE_OCTAGON:
        *w = *h = std::max(x, y);
        break;
    // The cross of a target runs a full xSize to each side of the centre, while its outer circle
    // has that size as diameter. The box is therefore twice as wide as the circle.
    case UNI_SHAPE_TARGET:
        *w = *h = 2 * x;
        break;
    case UNI_SHAPE_THMSQ:
        *w = *h = x + 0.0075 * gUniOptions.scale * gUniFormat.unitFactor;
        break;
    case UNI_SHAPE_RECT:
    case UNI_SHAPE_OBLONG:
        *w = x;
        *h = y;
        break;
    case UNI_SHAPE_CUSTOM: {
        // The nested layer's box from the clip file, if it has one.
        int64_t bw = 0, bh = 0;
        uniApertureExtent(e, &bw, &bh, nullptr);
        *w = uniToUser((double)bw);
        *h = uniToUser((double)bh);
        break;
    }
    default:
        break;
    }
}

// Opens the structure that takes the content of a step-and-repeat block. The reference is written
// first, so it lands in the structure open until then; everything drawn afterwards goes into SR_n,
// until the caller ends it. The counter is taken once per block, which keeps the names apart
// within the run.
int uniBeginStepRepeatBlock(int columns, int rows)
{
    char name[32];
    snprintf(name, sizeof name, "SR_%d", (int)gUniRun.srCounter++);
    int r;
    // A block of one copy needs no array, so a plain reference at the origin takes its place.
    if (columns == 1 && rows == 1) {
        r = kdv::gdsWriteSRefD(name, 0.0, 0.0, 1.0, 0.0, 0, 0, 0);
    } else {
        r = kdv::gdsWriteARef(name, 0.0, 0.0, uniToUser(gUniRun.srStepX), uniToUser(gUniRun.srStepY), columns,
                              rows, 1.0, 0.0, 0, 0, 0);
    }
    // The structure is begun only after its reference was written. Either failure comes back as
    // the one write error message.
    if (r == 0) r = kdv::gdsBeginStructure(name);
    return r ? UNI_MSG_WRITE_ERROR : 0;
}

// Without the we option each path has type 0. With it the tool number is the type from 3 upwards,
// and lower tools or a missing aperture give 1: tool 2 gives 1, tool 5 gives 5.
int uniPathType(const UniApertureEntry *e)
{
    if (!gUniOptions.we) return 0;
    return e && e->toolNumber >= 3 ? e->toolNumber : 1;
}

}  // namespace

// ---- Points and apertures -------------------------------------------------------------

void uniPlacePoint(int32_t *out, const int32_t *p, const int32_t *o, int orientation)
{
    // Orientations 1 to 3 are counter-clockwise quarter turns about o, and 4 to 7 are the mirrored
    // ones, which is why uniDrawArc swaps the arc sense for them. With p (3, 1) and o (10, 10),
    // orientation 1 gives (9, 13) and orientation 4 gives (7, 11). The out array must not be p,
    // because out[0] is written before p is read for the last time.
    switch (orientation) {
    case 1:
        out[0] = o[0] - p[1];
        out[1] = o[1] + p[0];
        break;
    case 2:
        out[0] = o[0] - p[0];
        out[1] = o[1] - p[1];
        break;
    case 3:
        out[0] = o[0] + p[1];
        out[1] = o[1] - p[0];
        break;
    case 4:
        out[0] = o[0] - p[0];
        out[1] = o[1] + p[1];
        break;
    case 5:
        out[0] = o[0] + p[1];
        out[1] = o[1] + p[0];
        break;
    case 6:
        out[0] = o[0] + p[0];
        out[1] = o[1] - p[1];
        break;
    case 7:
        out[0] = o[0] - p[1];
        out[1] = o[1] - p[0];
        break;
    default:
        out[0] = o[0] + p[0];
        out[1] = o[1] + p[1];
        break;
    }
}

// Takes a placed point in Gerber units and appends it in database units. State -1 means that the
// buffer holds a bare start point; the first stored point turns it to 0, which makes uniStartRun
// write the run. State 1, an open region outline, is kept.
int uniStorePoint(const int32_t *point)
{
    if (gUniRun.runState == -1) gUniRun.runState = 0;
    gUniRun.points.push_back(uniRoundToInt32(point[0] * gUniFormat.gbrToDb));
    gUniRun.points.push_back(uniRoundToInt32(point[1] * gUniFormat.gbrToDb));
    return 0;
}

// Runs at the start of each outer file, so the drawn, flashed, undefined and warned marks of these
// entries speak for one layer. Entries from UNI_APT_REGION on keep their flags.
void uniClearFlashFlags()
{
    for (int i = 0; i < UNI_APT_REGION; i++) gUniApertures[i].flags = 0;
}

// Finds the table entry for a D-code index and hands back the key it was found under. The key can
// differ from the index for nested files and for apertures without a shape, and cell names are
// made from it. A null result means that no entry could be found or inserted; the caller then
// skips the command.
UniApertureEntry *uniSelectAperture(int32_t index, int32_t *keyOut)
{
    int32_t key;
    UniApertureEntry *e;
    if (!gUniRun.nested) {
        key = index;
        // D-codes of the extended range are bank keys: the bank's slots hold its entries in
        // key order, not by index.
        if (index >= UNI_APT_BANK_FIRST) e = uniFindAliasAperture(key);
        else e = index >= 0 ? &gUniApertures[index] : nullptr;
        // A D-code the configuration does not define draws nothing and is reported after
        // the layer; a zero-width path in its place would vanish from the GDSII unseen.
        if (e && e->type == UNI_TYPE_FREE && index < UNI_APT_REGION) e->type = UNI_TYPE_UNDEFINED;
    } else {
        // The D-codes of a nested file are shifted into a bank of their own, so its D10 does not
        // meet the D10 of the outer file.
        key = index + gUniRun.nestedBankOffset;
        e = uniFindAliasAperture(key);
    }
    // An entry without a shape stands for one kept under a negative key. With an existing macro
    // file the base is 1000, so index 5 becomes key -1005; otherwise the base comes from the
    // translation state.
    if (e && e->type == UNI_TYPE_NO_SHAPE) {
        const char *mac = gUniFormat.value[UNI_KEY_MACFILE];
        int32_t base = mac[0] && pathExists(mac) ? 1000 : gUniTranslation.aliasKeyBase;
        key = -(index + base);
        e = uniFindAliasAperture(key);
    }
    if (e) {
        // Stored one higher than the key, so that key 0 still leaves a nonzero mark.
        e->used = key + 1;
    } else {
        // An unknown key gets an entry of undefined type. Later lookups then find it, and
        // uniInterpretGerber draws nothing with it.
        e = uniInsertAliasAperture(key);
        if (e) {
            e->used = key + 1;
            e->type = UNI_TYPE_UNDEFINED;
        }
    }
    if (keyOut) *keyOut = key;
    return e;
}

// Reports each D-code that was used without a definition, once per layer however often it was
// drawn, since the loop in uniInterpretGerber merely sets a flag. Index 2 is reported as D-code
// 12. In a scan the report is a message; otherwise it goes to the run log and raises the warning
// count, which can become the exit code.
void uniWarnUndefinedDcode()
{
    for (int i = 0; i < UNI_APT_REGION; i++) {
        if (!(gUniApertures[i].flags & UNI_FLAG_UNDEFINED)) continue;
        if (gUniOptions.scan) {
            uniReportMessage(25, 2, nullptr, i + 10, 0.0);
            continue;
        }
        char line[64];
        snprintf(line, sizeof line, "\nWarning: Undefined dcode: %d.\n", i + 10);
        uniAppendRunLog(line);
        gUniDriver.warnings++;
    }
}

// ---- Extents and paths ----------------------------------------------------------------

void uniExtendExtents(double x, double y, double w, double h)
{
    // A nested file adds nothing here, because the flash that places it has already taken the box
    // of its aperture.
    if (gUniRun.nested) return;
    UniRunState &s = gUniRun;
    // Two sets of limits grow together, the plain ones and the scan ones.
    auto take = [&](double lx, double ly, double hx, double hy) {
        s.minX = std::min(s.minX, lx);
        s.scanMinX = std::min(s.scanMinX, lx);
        s.minY = std::min(s.minY, ly);
        s.scanMinY = std::min(s.scanMinY, ly);
        s.maxX = std::max(s.maxX, hx);
        s.scanMaxX = std::max(s.scanMaxX, hx);
        s.maxY = std::max(s.maxY, hy);
        s.scanMaxY = std::max(s.scanMaxY, hy);
    };
    take(x - w / 2, y - h / 2, x + w / 2, y + h / 2);
    // The first copy is covered by now, so only the far end of the block is added. Four columns
    // with a step of 0.5 user units reach 1.5 further right; a negative step extends the minimum
    // instead. The block counts are used because the live counts are 1 when an array reference
    // does the repeating.
    if (s.srActive) {
        double spanX = (s.srBlockX - 1) * s.srStepX * s.userPerGerber;
        double spanY = (s.srBlockY - 1) * s.srStepY * s.userPerGerber;
        if (spanX > 0) {
            double v = x + w / 2 + spanX;
            s.maxX = std::max(s.maxX, v);
            s.scanMaxX = std::max(s.scanMaxX, v);
        } else {
            double v = x + spanX - w / 2;
            s.minX = std::min(s.minX, v);
            s.scanMinX = std::min(s.scanMinX, v);
        }
        if (spanY > 0) {
            double v = y + h / 2 + spanY;
            s.maxY = std::max(s.maxY, v);
            s.scanMaxY = std::max(s.scanMaxY, v);
        } else {
            double v = y + spanY - h / 2;
            s.minY = std::min(s.minY, v);
            s.scanMinY = std::min(s.scanMinY, v);
        }
    }
}

// Turns the points by the run's rotation in place and takes each into the extents, with size as
// the pen width around it. The points are in database units, the extents in user units. As the
// buffer is overwritten, a second call on the same points would rotate them twice.
void uniTransformPoints(int32_t *points, int n, double size)
{
    const double dbu = gUniFormat.dbUnit;
    for (int i = 0; i < n; i++) {
        double x = points[2 * i], y = points[2 * i + 1];
        double xr = x * gUniRun.cosine - y * gUniRun.sine;
        double yr = x * gUniRun.sine + y * gUniRun.cosine;
        uniExtendExtents(xr * dbu, yr * dbu, size, size);
        points[2 * i] = uniRoundToInt32(xr);
        points[2 * i + 1] = uniRoundToInt32(yr);
    }
}

// Here count is the number of coordinates, not of points, and the buffer is left rotated. Callers
// that need the original points must read or copy them before.
int uniWritePath(int32_t *points, int count, UniApertureEntry *aperture)
{
    // Fewer than two points make no path. This is a normal case, such as the single point left
    // after an arc, and counts as success.
    if (count < 4) return 0;
    int pathType = uniPathType(aperture);
    double width;
    // A custom aperture gives its ySize as the pen width, the other types their xSize. The sign is
    // turned after the extents were taken, since a negative width would shrink the box. In GDSII a
    // negative width is absolute and is not scaled by a reference.
    if (aperture && aperture->type == UNI_SHAPE_CUSTOM) {
        width = uniToUser(aperture->ySize);
        uniTransformPoints(points, count / 2, width);
        if (gUniOptions.we) width = -width;
    } else {
        width = aperture ? uniToUser(aperture->xSize) : 0.0;
        uniTransformPoints(points, count / 2, width);
    }
    int w = uniRoundToInt32(width / gUniFormat.dbUnit);
    return kdv::gdsWritePath(points, count / 2, gUniRun.layerNumber, 0, w, pathType, gUniRun.elementFlag, 0,
                             nullptr)
               ? UNI_MSG_WRITE_ERROR
               : 0;
}

// Writes a filled outline from a copy, so unlike uniWritePath it leaves the caller's points as
// they are. With fewer than three points there is no area, and the points go out as a path.
int uniWritePolygon(int32_t *points, int count, UniApertureEntry *aperture)
{
    if (count < 6) return uniWritePath(points, count, aperture);
    std::vector<int32_t> closed(points, points + count);
    // A GDSII boundary repeats its first point at the end. Four open corners, 8 values, become 10
    // values and five points; an outline that is closed already is left alone.
    if (closed[count - 2] != closed[0] || closed[count - 1] != closed[1]) {
        closed.push_back(closed[0]);
        closed.push_back(closed[1]);
    }
    int n = (int)closed.size() / 2;
    // The size is zero because a filled region has no pen width to add to the extents.
    uniTransformPoints(closed.data(), n, 0.0);
    int flags = gUniRun.elementFlag | 1;
    if (aperture && aperture->type == UNI_SHAPE_POIN) flags |= 0x2000;
    // The limit is compared with the point count including the closing point.
    if (gUniDriver.chop && n > UNI_CHOP_LIMIT) {
        fputs("Cutting Polygons...", stdout);
        fflush(stdout);
        uniChopPolygon(closed.data(), n, UNI_CHOP_LIMIT);
        // Steps back over the progress text, blanks it and steps back again, so that later console
        // output starts where the text began.
        fputs("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b"
              "                   "
              "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b",
              stdout);
        fflush(stdout);
        int r = 0;
        for (std::vector<int32_t> &piece : gUniPieces.pieces) {
            if (kdv::gdsWriteBoundary(piece.data(), (int)piece.size() / 2, gUniRun.layerNumber, 0, flags, 0,
                                      nullptr) != 0) {
                r = UNI_MSG_WRITE_ERROR;
                // Leaves the loop instead of returning, so that the pieces are freed after a
                // failure too.
                break;
            }
        }
        uniFreePieces();
        return r;
    }
    return kdv::gdsWriteBoundary(closed.data(), n, gUniRun.layerNumber, 0, flags, 0, nullptr)
               ? UNI_MSG_WRITE_ERROR
               : 0;
}

// ---- Runs -----------------------------------------------------------------------------

int uniFlushRun(UniApertureEntry *aperture)
{
    // Writes the buffered run. The buffer mixes plain points in database units, two values each,
    // with arc records of UNI_ARC_RECORD values whose coordinates are in Gerber units. Here s
    // marks where the straight part not yet written begins.
    UniPointBuffer &p = gUniRun.points;
    size_t s = 0;
    // Arc records exist only under a step-and-repeat block or clip windows. Otherwise uniDrawArc
    // writes each arc at once, and the buffer holds plain points.
    if (gUniRun.srActive || gUniRun.clipFlag) {
        for (size_t i = 0; i < p.size();) {
            if (p[i] != UNI_ARC_MARKER || i + UNI_ARC_RECORD > p.size()) {
                i += 2;
                continue;
            }
            int32_t arc[6] = {p[i + 4], p[i + 5], p[i + 6], p[i + 7], p[i + 8], p[i + 9]};
            // Hands over the straight points before the arc together with the arc, so both come
            // out in drawing order.
            if (uniWriteArc(p.data() + s, (int)(i - s), arc, aperture, p[i + 1], p[i + 3]) != 0)
                return UNI_MSG_WRITE_ERROR;
            // The record's last two values, the centre, were copied to arc and can be overwritten.
            // The end point put there lies directly before the next plain points and joins them
            // without moving anything: with a record at index 2, the next part starts at index 10
            // and its following points at 12.
            if (i + UNI_ARC_RECORD < p.size()) {
                // The straight part after the arc starts at its end point.
                p[i + 8] = (int32_t)(arc[2] * gUniFormat.gbrToDb);
                p[i + 9] = (int32_t)(arc[3] * gUniFormat.gbrToDb);
                s = i + 8;
            } else {
                s = i + UNI_ARC_RECORD;
            }
            i += UNI_ARC_RECORD;
        }
    }
    int r = 0;
    int count = s < p.size() ? (int)(p.size() - s) : 0;
    bool region = aperture && (aperture->type == UNI_SHAPE_POEX || aperture->type == UNI_SHAPE_POIN);
    // State 0 is a run without an open outline: a region becomes a polygon, anything else a path.
    // State 1 means that uniWriteArc has opened a region outline, so the remaining straight part
    // is added and the outline ended. In state -1 there is nothing to write.
    if (gUniRun.runState == 0) {
        r = region ? uniWritePolygon(p.data() + s, count, aperture)
                   : uniWritePath(p.data() + s, count, aperture);
    } else if (gUniRun.runState == 1) {
        if (count > 2) r = uniWritePath(p.data() + s, count, aperture);
        if (!r && kdv::gdsEndPoint() != 0) r = UNI_MSG_WRITE_ERROR;
    }
    return r;
}

// Writes the run collected so far with the aperture it was drawn with, then begins a new one at
// (x, y) in database units. Callers that only want the old run written pass (0, 0), because a
// start point alone is not written later.
int uniStartRun(UniApertureEntry *aperture, int32_t x, int32_t y)
{
    UniRunState &s = gUniRun;
    if (s.runState != -1) {
        if (!s.srActive) {
            // A zero from uniFindClipWindow drops the run. Content of nested files is not tested.
            if (s.nested || uniFindClipWindow(aperture, nullptr) != 0) {
                int r = uniFlushRun(aperture);
                if (r) return r;
            }
        } else {
            // Flushing rotates points in place and overwrites parts of arc records, so each copy
            // has to start from the untouched buffer.
            UniPointBuffer copy = s.points;
            int32_t state = s.runState;
            // When the block is a structure of its own, both live counts are 1 and this is a
            // single pass without offset. Under clip windows they hold the real counts, and each
            // copy is shifted, tested and written by itself.
            for (int i = 0; i < s.srLiveY; i++) {
                for (int j = 0; j < s.srLiveX; j++) {
                    int32_t dxG = j * s.srStepX, dyG = i * s.srStepY;
                    // Both units are needed: plain points are shifted in database units, the three
                    // points of an arc record in Gerber units.
                    int32_t dxD = uniRoundToInt32(dxG * gUniFormat.gbrToDb);
                    int32_t dyD = uniRoundToInt32(dyG * gUniFormat.gbrToDb);
                    s.points = copy;
                    for (size_t k = 0; k < s.points.size();) {
                        if (s.points[k] == UNI_ARC_MARKER && k + UNI_ARC_RECORD <= s.points.size()) {
                            for (int q = 4; q < 10; q += 2) {
                                s.points[k + q] += dxG;
                                s.points[k + q + 1] += dyG;
                            }
                            k += UNI_ARC_RECORD;
                        } else {
                            s.points[k] += dxD;
                            if (k + 1 < s.points.size()) s.points[k + 1] += dyD;
                            k += 2;
                        }
                    }
                    // The previous copy may have left the state at 1 by opening a region outline,
                    // and this copy needs to open its own.
                    s.runState = state;
                    if (s.nested || uniFindClipWindow(aperture, nullptr) != 0) {
                        int r = uniFlushRun(aperture);
                        if (r) return r;
                    }
                }
            }
        }
    }
    s.points.clear();
    s.points.push_back(x);
    s.points.push_back(y);
    s.runState = -1;
    return 0;
}

// ---- Arcs -----------------------------------------------------------------------------

int uniWriteArc(int32_t *run, int count, const int32_t *points, UniApertureEntry *aperture, int direction,
                int32_t radius)
{
    // The points are start, end and centre in Gerber units, while run holds the straight points
    // before the arc in database units. The rotation is applied here to the arc; uniWritePath
    // applies it to the run.
    UniRunState &st = gUniRun;
    const int pathType = uniPathType(aperture);
    double u[3][2];
    for (int k = 0; k < 3; k++) {
        double x = points[2 * k] * st.userPerGerber, y = points[2 * k + 1] * st.userPerGerber;
        u[k][0] = x * st.cosine - y * st.sine;
        u[k][1] = y * st.cosine + x * st.sine;
    }
    double a0 = 0, a1 = 0;
    mathAtan2(u[0][1] - u[2][1], u[0][0] - u[2][0], &a0);
    mathAtan2(u[1][1] - u[2][1], u[1][0] - u[2][0], &a1);
    double start = a0 * 180.0 / 3.141592653589793, end = a1 * 180.0 / 3.141592653589793;
    const double width = aperture ? uniToUser(aperture->xSize) : 0.0;
    const double r = radius * st.userPerGerber;
    // Direction 0 is clockwise and needs an end not above the start; direction 1 is the reverse.
    // From 10 to 350 degrees, direction 0 makes the end -10 and the sweep -20. From 170 to -170
    // degrees, direction 1 makes the end 190 and the sweep 20.
    if (direction == 0) {
        if (start < end) end -= 360.0;
    } else if (end < start) {
        end += 360.0;
    }
    double sweep = end - start;
    // Equal angles mean a full circle. Arcs without length have been dropped by uniDrawArc, unless
    // multi-quadrant mode makes them circles.
    if (std::fabs(sweep) <= 1e-7) sweep = 360.0;
    // Two opposite corners of the whole circle's box are taken, so a short arc can make the
    // extents larger than what is drawn.
    uniExtendExtents(u[2][0] - r, u[2][1] - r, width, width);
    uniExtendExtents(u[2][0] + r, u[2][1] + r, width, width);
    const bool region = aperture && (aperture->type == UNI_SHAPE_POEX || aperture->type == UNI_SHAPE_POIN);
    // The first arc of a region opens an outline made of lines and arcs. Later arcs find state 1
    // and add to it, and uniFlushRun ends it.
    if (region && st.runState != 1) {
        // The outline's start is read and rotated before uniWritePath below turns the same buffer
        // in place.
        double x = run[0] * gUniFormat.dbUnit, y = run[1] * gUniFormat.dbUnit;
        double first[2] = {x * st.cosine - y * st.sine, y * st.cosine + x * st.sine};
        if (kdv::gdsBeginPointD(st.layerNumber, 0, pathType, width, first,
                                aperture->type == UNI_SHAPE_POEX ? 1 : 0, 0) != 0)
            return UNI_MSG_WRITE_ERROR;
        st.runState = 1;
    }
    // The straight part has to precede the arc, or the outline would be out of order. A lone point
    // is just the arc's start and is skipped.
    if (count >= 3 && uniWritePath(run, count, aperture) != 0) return UNI_MSG_WRITE_ERROR;
    if (kdv::gdsWriteArcD(start, end, sweep, u[0], u[2], r, st.layerNumber, pathType, width, 0, 0, nullptr) !=
        0)
        return UNI_MSG_WRITE_ERROR;
    return 0;
}

// Turns the current arc command of the reader into an arc about a placed centre. It is written at
// once together with the run before it, or recorded in the buffer when copies or clip windows have
// to be handled first.
int uniDrawArc(const int32_t *origin, int orientation, UniApertureEntry *aperture, int direction)
{
    GerberReader &g = gGerberReader;
    UniRunState &st = gUniRun;
    const double px = g.prevX, py = g.prevY, ex = g.x, ey = g.y;
    double cx = px + g.i, cy = py + g.j;
    int32_t endRadius = (int32_t)(std::hypot(ex - cx, ey - cy) + 0.5);
    int32_t startRadius = (int32_t)(std::hypot((double)g.i, (double)g.j) + 0.5);
    int32_t radius = endRadius;
    // When the rounded distances from the centre to the start and the end differ, the mean becomes
    // the radius and the centre moves between both. Start (0, 0), centre (100, 0) and end (204, 0)
    // have radii 100 and 104, which gives radius 102 and centre (101, 0). A zero start radius is
    // left out because it would divide by zero.
    if (startRadius != endRadius && startRadius != 0) {
        radius = (int32_t)((startRadius + endRadius) / 2 + 0.5);
        double dp = std::hypot(cx - px, cy - py), de = std::hypot(cx - ex, cy - ey);
        double ax = px + (cx - px) / dp * startRadius, ay = py + (cy - py) / dp * startRadius;
        double bx = de > 0 ? ex + (cx - ex) / de * radius : ex;
        double by = de > 0 ? ey + (cy - ey) / de * radius : ey;
        cx = uniRoundToInt32((ax + bx) / 2);
        cy = uniRoundToInt32((ay + by) / 2);
        g.i = (int32_t)(cx - px);
        g.j = (int32_t)(cy - py);
    }
    // Equal start and end are a full circle in multi-quadrant mode and nothing in single-quadrant
    // mode.
    if (ex == px && ey == py && !g.multiQuadrant) return 0;
    // A mirroring placement of a nested file (orientations 4 to 7) reverses the sense.
    if (orientation >= 4 && orientation <= 7) direction = 1 - direction;
    const int32_t p[2] = {g.prevX, g.prevY}, e[2] = {g.x, g.y};
    const int32_t c[2] = {(int32_t)cx, (int32_t)cy};
    int32_t placed[6];
    uniPlacePoint(placed, p, origin, orientation);
    uniPlacePoint(placed + 2, e, origin, orientation);
    uniPlacePoint(placed + 4, c, origin, orientation);
    // Without copies and clip windows the buffer is not needed for the arc. uniWriteArc also
    // writes the collected straight points, hence the clearing afterwards.
    if (!st.srActive && !st.clipFlag) {
        int r = uniWriteArc(st.points.data(), (int)st.points.size(), placed, aperture, direction, radius);
        if (r) return r;
        // The run goes on from the arc's end.
        int32_t state = st.runState;
        st.points.clear();
        uniStorePoint(placed + 2);
        if (state == 1) st.runState = 1;
        return 0;
    }
    // A run that consists of one arc must also leave state -1, or uniStartRun would drop it.
    if (st.runState == -1) st.runState = 0;
    // The order is a contract with uniFlushRun and uniStartRun: direction at offset 1, radius at
    // 3, and start, end and centre in Gerber units from offset 4.
    const int32_t record[UNI_ARC_RECORD] = {UNI_ARC_MARKER, direction, startRadius, radius,    placed[0],
                                            placed[1],      placed[2], placed[3],   placed[4], placed[5]};
    st.points.insert(st.points.end(), record, record + UNI_ARC_RECORD);
    return 0;
}

// ---- Flashes --------------------------------------------------------------------------

void uniRotatePoints(double *points, int count, double x, double y)
{
    // Turns the shape about its own origin by the run's rotation and then moves it, so (x, y) must
    // be a position that is already rotated.
    const double c = gUniRun.cosine, s = gUniRun.sine;
    for (int i = 0; i < count; i++) {
        double px = points[2 * i], py = points[2 * i + 1];
        points[2 * i] = px * c - py * s + x;
        points[2 * i + 1] = px * s + py * c + y;
    }
}

// Finds where the edges of two crossed bars cut a circle and stores start and end of the arc left
// in each quarter, stride points apart. Radius 5 with half width 3 leaves the arc from (4, 3) to
// (3, 4), about 16.3 degrees. A nonzero result means that no arc is left, and the outputs must not
// be used then.
int uniThermalChord(double radius, double halfSpoke, double *points, int stride, double sine, double cosine,
                    double *sweep)
{
    double d = radius * radius - halfSpoke * halfSpoke;
    if (d <= 0) return 1;
    double x = std::sqrt(d);
    double delta = 0;
    mathAtan2(halfSpoke, x, &delta);
    // From 45 degrees on, the edges of neighbouring bars meet on or outside the circle. Radius 5
    // with half width 4 is such a case.
    if (delta >= 3.141592653589793 / 4) return 1;
    *sweep = 3.141592653589793 / 2 - 2 * delta;
    const double s0[2] = {x * cosine - halfSpoke * sine, x * sine + halfSpoke * cosine};
    const double e0[2] = {halfSpoke * cosine - x * sine, halfSpoke * sine + x * cosine};
    for (int k = 0; k < 4; k++) {
        double *q = points + 2 * stride * k;
        const double *src[2] = {s0, e0};
        for (int j = 0; j < 2; j++) {
            double px = src[j][0], py = src[j][1];
            for (int t = 0; t < k; t++) {  // a quarter turn each
                double nx = -py;
                py = px;
                px = nx;
            }
            q[2 * j] = px;
            q[2 * j + 1] = py;
        }
    }
    return 0;
}

namespace {

// One arc of a thermal piece's outline from s to e about c, counter-clockwise for a positive
// sweep (radians).
int uniThermalArc(const double *s, const double *e, const double *c, double radius, double sweep, int layer)
{
    double start = 0;
    mathAtan2(s[1] - c[1], s[0] - c[0], &start);
    start *= 180.0 / 3.141592653589793;
    const double degrees = sweep * 180.0 / 3.141592653589793;
    // The end points are passed on as they were computed, so arcs and lines of a piece meet in
    // identical corners.
    const double ends[4] = {s[0], s[1], e[0], e[1]};
    return kdv::gdsWriteArcD(start, start + degrees, degrees, ends, c, radius, layer, 0, 0.0, 0, 0, nullptr);
}

// A side of the outline that is open in uniWriteThermalCell, written as a path of zero width.
int uniThermalLine(const double *a, const double *b, int layer)
{
    const double pts[4] = {a[0], a[1], b[0], b[1]};
    return kdv::gdsWritePathD(pts, 2, layer, 0, 0.0, 0, 0, 0);
}

}  // namespace

int uniWriteThermalCell(const double *values, double x, double y, int layer)
{
    // The ring between the two diameters less two crossed bars as wide as the gap: four
    // pieces, each bounded by the outer circle, the gap edges and, where the gaps leave some
    // of it, the inner circle. Gaps as wide as the ring leave nothing.
    const double outer = values[0] / 2, inner = values[1] / 2, half = values[2] / 2;
    // The values are the outer diameter, the inner diameter, the gap and the angle in tenths of a
    // degree, so 450 turns the gaps by 45 degrees.
    const double rad = values[3] / 10.0 * 3.141592653589793 / 180.0;
    const double sine = std::sin(rad), cosine = std::cos(rad);
    double o[32] = {}, in[32] = {};
    double outerSweep = 0, innerSweep = 0;
    // Nothing left of the ring is a success with no output, not a write error.
    if (uniThermalChord(outer, half, o, 4, sine, cosine, &outerSweep) != 0) return 0;
    // Without an inner hole, or when the gaps cover the whole inner circle, a piece runs to the
    // corner where the gap edges cross.
    const bool innerArc = inner > 0 && uniThermalChord(inner, half, in, 4, sine, cosine, &innerSweep) == 0;
    double corner[8];
    for (int k = 0; k < 4; k++) {
        // (h, h) turned by the thermal's angle and k quarter turns.
        const double a = rad + k * 3.141592653589793 / 2;
        corner[2 * k] = half * (std::cos(a) - std::sin(a));
        corner[2 * k + 1] = half * (std::sin(a) + std::cos(a));
    }
    // The thermal's own angle is in the points by now; this adds the run's rotation and the
    // position. uniThermalArc takes its start angle from the turned points, so the arcs follow.
    uniRotatePoints(o, 16, x, y);
    uniRotatePoints(in, 16, x, y);
    uniRotatePoints(corner, 4, x, y);
    const double centre[2] = {x, y};
    for (int k = 0; k < 4; k++) {
        const double *os = o + 8 * k, *oe = os + 2, *is = in + 8 * k, *ie = is + 2;
        int r = kdv::gdsBeginPointD(layer, 0, 0, 0.0, os, 1, 0);
        r |= uniThermalArc(os, oe, centre, outer, outerSweep, layer);
        // The outline goes counter-clockwise along the outer circle, across to the inner one, back
        // along it with a negative sweep and across to the start. Another order would not close
        // the piece.
        if (innerArc) {
            r |= uniThermalLine(oe, ie, layer);
            r |= uniThermalArc(ie, is, centre, inner, -innerSweep, layer);
            r |= uniThermalLine(is, os, layer);
        } else {
            const double *c = corner + 2 * k;
            const double back[6] = {oe[0], oe[1], c[0], c[1], os[0], os[1]};
            r |= kdv::gdsWritePathD(back, 3, layer, 0, 0.0, 0, 0, 0);
        }
        r |= kdv::gdsEndPoint();
        if (r) return 1;
    }
    return 0;
}

namespace {

// A bar with round ends of the size X × Y centred on (cx, cy) before the rotation;
// a circle when both are alike.
int uniWriteOblong(double w, double h, double x, double y, double cx, double cy, int layer)
{
    if (std::fabs(w - h) <= 1e-7) {
        double c[2] = {cx, cy};
        uniRotatePoints(c, 1, x, y);
        return kdv::gdsWriteCircleD(c, w / 2, 0, layer, 0, 0.0) ? UNI_MSG_WRITE_ERROR : 0;
    }
    double pts[4];
    double width;
    // Path type 1 has round ends that add half the width at each end, so the centre line is
    // shorter by one width. A bar of 10 by 4 runs from 3 to -3 with width 4 and reaches 5 on both
    // sides.
    if (w > h) {
        pts[0] = cx + (w - h) / 2, pts[1] = cy, pts[2] = cx - (w - h) / 2, pts[3] = cy;
        width = h;
    } else {
        pts[0] = cx, pts[1] = cy + (h - w) / 2, pts[2] = cx, pts[3] = cy - (h - w) / 2;
        width = w;
    }
    uniRotatePoints(pts, 2, x, y);
    return kdv::gdsWritePathD(pts, 2, layer, 0, width, 1, 0, 0) ? UNI_MSG_WRITE_ERROR : 0;
}

// Gaps wider than the ring leave less of it than a thermal keeps, or nothing; the run log
// says so once per aperture and layer.
void uniWarnWideThermal(UniApertureEntry *aperture, int32_t key, const double *values)
{
    if (aperture->flags & UNI_FLAG_THERMAL_WARNED) return;
    // The test circle lies midway in the ring. Diameters 10 and 6 give radius 4, and the warning
    // comes once half the gap reaches about 2.83.
    const double ring = (values[0] + values[1]) / 4, half = values[2] / 2;
    double points[32], sweep;
    if (uniThermalChord(ring, half, points, 4, 0.0, 1.0, &sweep) == 0) return;
    aperture->flags |= UNI_FLAG_THERMAL_WARNED;
    // Repeats the outer circle test that decides in uniWriteThermalCell whether a piece is drawn,
    // so the text matches the output.
    const bool nothing = uniThermalChord(values[0] / 2, half, points, 4, 0.0, 1.0, &sweep) != 0;
    char name[64];
    if (aperture->name && *aperture->name) snprintf(name, sizeof name, "'%.40s'", aperture->name);
    else if (key >= 0) snprintf(name, sizeof name, "D%d", (int)key + 10);
    else snprintf(name, sizeof name, "of key %d", (int)key);
    char line[256];
    snprintf(line, sizeof line,
             "\nWarning: Thermal aperture %s of layer %d: its gaps of %g are wider than its ring; %s.\n",
             name, (int)gUniRun.layerNumber, values[2],
             nothing ? "nothing of it is drawn" : "only what the gaps leave of the ring is drawn");
    uniAppendRunLog(line);
}

}  // namespace

// Draws the shape itself at (x, y), a rotated position in user units, and gives 0 also when there
// is nothing to draw. uniFlashAperture calls it when flashes are not made as cell references.
int uniWriteApertureCell(UniApertureEntry *aperture, int32_t key, double x, double y)
{
    (void)key;
    if (!aperture) return 0;
    const double dx = uniToUser(aperture->xSize), dy = uniToUser(aperture->ySize);
    const int layer = gUniRun.layerNumber;
    const double c[2] = {x, y};
    switch (aperture->type) {
    case UNI_SHAPE_ROUND:
        return kdv::gdsWriteCircleD(c, dx / 2, 0, layer, 0, 0.0) ? UNI_MSG_WRITE_ERROR : 0;
    // A ring is a full circle drawn along its middle with the ring's thickness as pen width.
    // Diameters 10 and 6 give radius 4 and width 2, covering radii 3 to 5; the order of the two
    // sizes does not matter.
    case UNI_SHAPE_DONUT: {
        const double r = (dx + dy) / 4;
        const double ends[4] = {x + r, y, x + r, y};
        return kdv::gdsWriteArcD(0.0, 360.0, 360.0, ends, c, r, layer, 1, std::fabs(dx - dy) / 2, 0, 0,
                                 nullptr)
                   ? UNI_MSG_WRITE_ERROR
                   : 0;
    }
    case UNI_SHAPE_SQUARE:
    case UNI_SHAPE_RECT: {
        // A square takes its height from xSize too; its ySize is not read.
        double w = dx / 2, h = (aperture->type == UNI_SHAPE_SQUARE ? dx : dy) / 2;
        double pts[10] = {w, h, -w, h, -w, -h, w, -h, w, h};
        uniRotatePoints(pts, 5, x, y);
        return kdv::gdsWriteBoundaryD(pts, 5, layer, 0, gUniRun.elementFlag, 0) ? UNI_MSG_WRITE_ERROR : 0;
    }
    case UNI_SHAPE_THERMAL: {
        const double values[4] = {dx, dy, uniToUser(aperture->thirdSize), (double)aperture->angle};
        uniWarnWideThermal(aperture, key, values);
        return uniWriteThermalCell(values, x, y, layer) ? UNI_MSG_WRITE_ERROR : 0;
    }
    case UNI_SHAPE_TARGET: {
        if (kdv::gdsWriteCircleD(c, dx / 2, 1, layer, 0, 0.0) ||
            kdv::gdsWriteCircleD(c, 0.65 * dx / 2, 1, layer, 0, 0.0))
            return UNI_MSG_WRITE_ERROR;
        double v[4] = {0, dx, 0, -dx}, h[4] = {dx, 0, -dx, 0};
        uniRotatePoints(v, 2, x, y);
        uniRotatePoints(h, 2, x, y);
        if (kdv::gdsWritePathD(v, 2, layer, 0, 0.0, 0, 0, 0) ||
            kdv::gdsWritePathD(h, 2, layer, 0, 0.0, 0, 0, 0))
            return UNI_MSG_WRITE_ERROR;
        return 0;
    }
    case UNI_SHAPE_OCTAGON: {
        // The factors are half the cosine and half the sine of 22.5 degrees. With both sizes 10
        // the corners are at (4.62, 1.91) and the like, 5 from the centre, so the size is measured
        // across corners, not flats.
        const double a = 0.46193976625564337 * dx, b = 0.1913417161825449 * dy;
        double p[18] = {a, b, b, a, -b, a, -a, b, -a, -b, -b, -a, b, -a, a, -b, a, b};
        uniRotatePoints(p, 9, x, y);
        if (gUniFormat.fillMode == 0)
            return kdv::gdsWriteBoundaryD(p, 9, layer, 0, gUniRun.elementFlag, 0) ? UNI_MSG_WRITE_ERROR : 0;
        // In the other fill modes the octagon is split into a top trapezoid, a middle rectangle
        // and a bottom trapezoid, which share the edges 0-3 and 4-7.
        static const int PARTS[3][5] = {{0, 1, 2, 3, 0}, {0, 3, 4, 7, 0}, {7, 4, 5, 6, 7}};
        for (const auto &part : PARTS) {
            double q[10];
            for (int i = 0; i < 5; i++) {
                q[2 * i] = p[2 * part[i]];
                q[2 * i + 1] = p[2 * part[i] + 1];
            }
            if (kdv::gdsWriteBoundaryD(q, 5, layer, 0, gUniRun.elementFlag, 0)) return UNI_MSG_WRITE_ERROR;
        }
        return 0;
    }
    case UNI_SHAPE_OBLONG:
        return uniWriteOblong(dx, dy, x, y, 0.0, 0.0, layer);
    case UNI_SHAPE_THMSQ: {
        const double bar = 0.015 * gUniOptions.scale * gUniFormat.unitFactor;
        const double centres[4][2] = {{0, dx / 2}, {0, -dx / 2}, {dx / 2, 0}, {-dx / 2, 0}};
        // The first two bars lie above and below the centre, the other two left and right. Each is
        // ySize long, so a ySize below xSize leaves the corners of the square open.
        for (int k = 0; k < 4; k++) {
            double w = k < 2 ? dy : bar, h = k < 2 ? bar : dy;
            if (uniWriteOblong(w, h, x, y, centres[k][0], centres[k][1], layer)) return UNI_MSG_WRITE_ERROR;
        }
        return 0;
    }
    case UNI_SHAPE_CUSTOM: {
        // One level deep: a custom aperture inside a nested file writes nothing.
        if (gUniRun.nested) return 0;
        const double position[2] = {x, y};
        // Without flash cells the nested file is only noted here, because the outer file is still
        // being read through the shared reader. uniInterpretGerber works through the queue after
        // closing it.
        if (!gUniFormat.flashCells) return uniQueueNestedFlash(aperture, position);
        int32_t origin[2];
        uniNestedOrigin(x, y, origin);
        // The nested file is read with its own zero suppression setting. The run's setting is put
        // back whatever the read returned.
        gbrSetZeroSuppression(1);
        int r = uniReadNestedLayer(aperture, origin);
        gbrSetZeroSuppression(gUniRun.zeroSuppression);
        return r;
    }
    default:
        // Regions, pointers and undefined types have no shape of their own.
        return 0;
    }
}

// Places the reader's current point, rotates it and writes the aperture there, as a cell reference
// or as the shape itself. The position comes from gGerberReader, so a caller that wants another
// spot must change g.x and g.y around the call.
int uniFlashAperture(const int32_t *origin, int orientation, UniApertureEntry *aperture, int32_t key)
{
    // Nesting is one level deep: a custom aperture flashed inside a nested file writes
    // nothing, not even a reference to a cell that may be the one being written.
    if (gUniRun.nested && aperture && aperture->type == UNI_SHAPE_CUSTOM) return 0;
    const GerberReader &g = gGerberReader;
    int32_t c[2] = {g.x, g.y}, q[2];
    uniPlacePoint(q, c, origin, orientation);
    const UniRunState &s = gUniRun;
    double ux = q[0] * s.userPerGerber, uy = q[1] * s.userPerGerber;
    double px = ux * s.cosine - uy * s.sine, py = uy * s.cosine + ux * s.sine;
    double w = 0, h = 0;
    uniApertureBox(aperture, &w, &h);
    uniExtendExtents(px, py, w, h);
    // Copies are written one by one only under clip windows, where each has to be tested by
    // itself. Otherwise the array reference of the block repeats the single flash.
    bool copies = s.srActive && gUniClipCount > 0;
    int ny = copies ? s.srLiveY : 1, nx = copies ? s.srLiveX : 1;
    int elementFlag = aperture && aperture->configuredTool == 1 ? 1024 : 0;
    for (int i = 0; i < ny; i++) {
        for (int j = 0; j < nx; j++) {
            int32_t cq[2] = {q[0] + j * s.srStepX, q[1] + i * s.srStepY};
            double cx = px + j * s.srStepX * s.userPerGerber;
            double cy = py + i * s.srStepY * s.userPerGerber;
            // The clip test takes the copy's placed position in Gerber units, before the rotation.
            if (!s.nested && uniFindClipWindow(aperture, cq) == 0) continue;
            if (copies) uniExtendExtents(cx, cy, w, h);
            int r;
            // With flash cells the shape is not drawn here. The name is built from key and
            // aperture name, so flashes of one aperture refer to one cell.
            if (gUniFormat.flashCells) {
                char name[64];
                uniMakeCellName(name, key, aperture ? aperture->name : nullptr);
                r = kdv::gdsWriteSRefD(name, cx, cy, 1.0, 0.0, 0, elementFlag ? 1 : 0, elementFlag);
            } else {
                r = uniWriteApertureCell(aperture, key, cx, cy);
            }
            if (r == UNI_MSG_NO_MEMORY) return r;  // the queue of nested flashes met the bound
            if (r) return UNI_MSG_WRITE_ERROR;
        }
    }
    return 0;
}

// ---- The loop -------------------------------------------------------------------------

int uniInterpretGerber(int32_t originX, int32_t originY, int orientation, const char *tag)
{
    UniRunState &s = gUniRun;
    const int32_t origin[2] = {originX, originY};
    int percent = gbrGetProgress(nullptr, nullptr);
    if (percent > 0) {
        char text[16];
        snprintf(text, sizeof text, "%d%%", s.nested ? 100 - percent : percent);
        // A nonzero result is a cancel. The file is closed here because the common exit below is
        // not reached, and -1 is not reported as a failure.
        if (uniShowProgress(nullptr, nullptr, text)) {
            gbrClose();
            return -1;
        }
    }
    if (!s.nested) {
        // The layer number wraps at 1024, so 1030 becomes 6. A nested file keeps the number of the
        // layer that flashes it.
        int n = atoi(tag);
        s.layerNumber = n % 1024;
    }
    int16_t colour = (int16_t)uniColour(s.layerNumber);
    if (kdv::gdsWriteProperty("SETCOLOR", 1, &colour) != 0) {
        gbrClose();
        return UNI_MSG_WRITE_ERROR;
    }
    if (!s.nested) uniClearFlashFlags();
    s.runState = -1;
    s.points.clear();
    s.clipFlag = gUniClipCount > 0;
    // The aperture of the buffered run is current, that of the command at hand is selected. A run
    // is flushed with current, so the two must not be mixed. A lastIndex of -1 forces the next
    // draw to look up its aperture and start a new run.
    UniApertureEntry *current = nullptr;
    UniApertureEntry *selected = nullptr;
    int32_t selectedKey = 0;
    int32_t lastIndex = -1;
    int32_t lastEnd[2] = {INT32_MIN, INT32_MIN};
    bool srTaken = false;
    int status = 0;
    GerberReader &g = gGerberReader;

    while (status == 0) {
        int st = gbrNextCommand();
        if (st != 0) {
            // Both values are the normal end of the input, and the last run still has to be
            // written. Any other status is an error and is passed on as it is.
            if (st == -1 || st == -2) status = uniStartRun(current, 0, 0);
            else status = st;
            // The block's structure is ended after a failure too. The pending mark makes a later
            // outer file that finds the block still active open a new one of the same size.
            if (s.srActive) {
                if (!s.clipFlag && kdv::gdsEndStructure() != 0 && status == 0) status = UNI_MSG_WRITE_ERROR;
                if (!s.nested) s.srPending = 1;
            }
            break;
        }
        if (g.stepRepeatRead) {
            if (!srTaken) {
                const GerberStepRepeat &sr = g.stepRepeat ? *g.stepRepeat : gGbrStepRepeat;
                s.srActive = 1;
                s.srLiveX = sr.xRepeat;
                s.srLiveY = sr.yRepeat;
                s.srStepX = sr.xStep;
                s.srStepY = sr.yStep;
                // A repeat of 0 by 0 switches the block off, while a single zero counts as one: 0
                // by 3 becomes 1 by 3.
                if (s.srLiveX == 0 && s.srLiveY == 0) {
                    s.srActive = s.srPending = 0;
                } else {
                    if (s.srLiveX == 0) s.srLiveX = 1;
                    if (s.srLiveY == 0) s.srLiveY = 1;
                    srTaken = true;
                }
                g.stepRepeatRead = 0;
                if (s.srActive) {
                    s.srPending = 0;
                    s.srBlockX = s.srLiveX;
                    s.srBlockY = s.srLiveY;
                    // Without clip windows the array reference repeats the structure, so the live
                    // counts drop to 1 and the content is drawn once. With windows no structure is
                    // opened, and the live counts stay for the copying in uniStartRun and
                    // uniFlashAperture.
                    if (!s.clipFlag) {
                        if (uniBeginStepRepeatBlock(s.srBlockX, s.srBlockY) != 0)
                            status = UNI_MSG_WRITE_ERROR;
                        s.srLiveX = s.srLiveY = 1;
                    }
                }
            } else {
                g.stepRepeatRead = 0;
                const GerberStepRepeat &sr = g.stepRepeat ? *g.stepRepeat : gGbrStepRepeat;
                if (s.srActive && sr.xRepeat <= 1 && sr.yRepeat <= 1) {
                    // A closing %SR ends the block: what follows is drawn once.
                    status = uniStartRun(current, 0, 0);
                    lastIndex = -1;
                    // Comes after the flush, so the last run still lands inside the block. Under
                    // clip windows no structure was opened.
                    if (status == 0 && !s.clipFlag && kdv::gdsEndStructure() != 0)
                        status = UNI_MSG_WRITE_ERROR;
                    s.srActive = s.srPending = 0;
                    s.srLiveX = s.srLiveY = s.srBlockX = s.srBlockY = 1;
                    srTaken = false;
                    if (status != 0) break;
                }
            }
        }
        if (g.operation & GBR_OP_NOTHING) continue;
        // A move draws nothing, but it ends the run: the next draw starts a new one at the
        // position the move reached.
        if (g.operation == GBR_OP_MOVE) {
            lastIndex = -1;
            continue;
        }
        // The block carried over from an earlier file is opened at the first drawing command, so a
        // file that draws nothing makes none.
        if (!s.nested && s.srActive && s.srPending) {
            s.srPending = 0;
            if (!s.clipFlag && uniBeginStepRepeatBlock(s.srBlockX, s.srBlockY) != 0) {
                status = UNI_MSG_WRITE_ERROR;
                break;
            }
        }
        if (g.apertureIndex != lastIndex) {
            selected = uniSelectAperture(g.apertureIndex, &selectedKey);
            if (!selected) {
                lastIndex = -1;
                continue;
            }
            // The mark is kept per D-code for uniWarnUndefinedDcode. Nested files and indices
            // outside the fixed table are skipped without one.
            if (selected->type == UNI_TYPE_UNDEFINED) {
                if (!s.nested && g.apertureIndex >= 0 && g.apertureIndex < UNI_APT_REGION)
                    gUniApertures[g.apertureIndex].flags |= UNI_FLAG_UNDEFINED;
                continue;
            }
        }
        if (!selected) continue;
        const bool flash = g.operation == GBR_OP_FLASH;
        // Under the we option these apertures are also flashed at the start of a run and at each
        // line end, in addition to the path.
        const bool weTool =
            gUniOptions.we && (selected->type == UNI_TYPE_NO_SHAPE || selected->type == UNI_SHAPE_CUSTOM);
        // A draw continues the run only with the same aperture and from the point where the last
        // one ended. Lines (0, 0) to (5, 0) and (5, 0) to (5, 5) make one path of three points; a
        // next line from (9, 9) starts another.
        if (flash || g.apertureIndex != lastIndex || g.prevX != lastEnd[0] || g.prevY != lastEnd[1]) {
            int32_t prev[2] = {g.prevX, g.prevY}, placed[2];
            uniPlacePoint(placed, prev, origin, orientation);
            int32_t x = uniRoundToInt32(placed[0] * gUniFormat.gbrToDb);
            int32_t y = uniRoundToInt32(placed[1] * gUniFormat.gbrToDb);
            status = uniStartRun(current, x, y);
            if (status != 0) break;
            if (!flash && g.interpolation == 0 && weTool) {
                selected->flags |= UNI_FLAG_FLASHED;
                int32_t cx = g.x, cy = g.y;
                // uniFlashAperture reads its position from the reader, so the start point is put
                // there for one call. The real end point is restored before the status is looked
                // at.
                g.x = g.prevX;
                g.y = g.prevY;
                status = uniFlashAperture(origin, orientation, selected, selectedKey);
                g.x = cx;
                g.y = cy;
                if (status != 0) break;
            }
        }
        if (flash) {
            selected->flags |= UNI_FLAG_FLASHED;
            status = uniFlashAperture(origin, orientation, selected, selectedKey);
            lastIndex = -1;
            // Drops the start point stored by uniStartRun, as a flash has no run.
            s.runState = -1;
            continue;
        }
        // Set after uniStartRun has written the previous run, which still needed its own flag.
        s.elementFlag = selected->configuredTool == 1 ? 1024 : 0;
        selected->flags |= UNI_FLAG_DRAWN;
        lastEnd[0] = g.x;
        lastEnd[1] = g.y;
        lastIndex = g.apertureIndex;
        current = selected;
        // Interpolation 0 is a straight line, 1 a clockwise arc and anything else a
        // counter-clockwise arc.
        if (g.interpolation == 0) {
            int32_t c[2] = {g.x, g.y}, placed[2];
            uniPlacePoint(placed, c, origin, orientation);
            uniStorePoint(placed);
            if (weTool) {
                selected->flags |= UNI_FLAG_FLASHED;
                status = uniFlashAperture(origin, orientation, selected, selectedKey);
            }
        } else if (g.interpolation == 1) {
            status = uniDrawArc(origin, orientation, selected, 0);
        } else {
            status = uniDrawArc(origin, orientation, selected, 1);
        }
    }
    gbrClose();
    if (status != 0) {
        if (!s.nested) uniFreeNestedQueue();
        return status;
    }
    // The flashes of custom apertures, newest first; their reads do not change the result.
    if (!s.nested && !gUniFormat.flashCells) uniReadQueuedNestedRefs();
    if (!s.nested) uniFreeNestedQueue();
    // Comes after the queued flashes, so that what they added is complete before the limits and
    // cells are written.
    if (!s.nested && uniWriteLimitsAndCells() != 0) return UNI_MSG_WRITE_ERROR;
    if (!s.nested) uniWarnUndefinedDcode();
    return 0;
}
