// mirrolt's KDV input: walks the records with the engine's stream reader, takes the
// meaning of the library properties, drops the maker's groups, and turns every element
// into standard boundaries, paths and references of the in-memory library.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/stream_writer.h"
#include "engine/kdv_reader.h"
#include "siblings/mirrolt/mirrolt.h"

namespace mirrolt {

namespace {

// Reads one KDV stream from start to end and fills the library as it goes. The main loop in
// mrlReadKdv picks a handler by record type; an element's records are first collected raw and then
// emitted as shapes or references of the current structure. The readers share the engine's single
// global reader, whose buffers hold the latest record, so values must be taken out before the next
// read. Units, arc settings and tool sizes are used the moment an element is emitted, so they act
// only on elements that follow them. Read failures stop the loop, while unusable references and
// unsupported elements are dropped with a warning.
constexpr int CLEAR_BIT = 0x2000;

// One element's records as read.
struct RawElement {
    // The defaults stand for records that never came: a missing COLROW gives a 1 by 1 array, and a
    // missing PROPATTR gives 0. A magnification needs its own flag, because its default of 0.0
    // could not be told from a stored zero.
    int type = 0;
    int layer = 0, datatype = 0, pathtype = 0, width = 0;
    bool hasWidth = false;
    // The records stay apart because arcs give them different roles: the first holds start and
    // end, the second the centre. Boundaries and paths simply join them.
    std::vector<Points> xys;  // one entry per XY record
    std::vector<double> angles;
    double mag = 0.0;
    bool hasMag = false;
    std::string sname;
    int strans = 0;
    int columns = 1, rows = 1;
    int propAttr = 0;
    bool hasPropAttr = false;
    std::vector<RawElement> nested;  // contour parts
};

// Holds references to the caller's objects, so it must not outlive the mrlReadKdv call that builds
// it.
struct Reader {
    const Options &options;
    Library &lib;
    std::string &error;
    int record = 0;
};

kdv::GdsReader &R() { return kdv::gGdsReader; }

// Sets the error text for both failure codes itself, so callers only test for a negative result
// and return false.
int next(Reader &rd)
{
    rd.record = kdv::gdsrReadRecord();
    if (rd.record == -1) rd.error = "unexpected end of the KDV file";
    else if (rd.record == -2) rd.error = "malformed record in the KDV file";
    return rd.record;
}

// A text record without the zero byte that pads odd lengths.
std::string text()
{
    size_t n = (size_t)R().count;
    while (n > 0 && R().text[n - 1] == 0) n--;
    return std::string(R().text, n);
}

// Assembles four bytes with the high byte first: 00 00 01 02 gives 258. The unsigned bytes prevent
// sign extension, and a record shorter than four bytes gives 0.
int32_t textInt32()
{
    const uint8_t *p = (const uint8_t *)R().text;
    if (R().count < 4) return 0;
    return (int32_t)(((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3]);
}

// Property group: bare 132, then PROPATTR, STRING, a value record, bare 132.
bool readProperty(Reader &rd, bool library)
{
    std::string name;
    double number = 0.0;
    std::string value;
    for (;;) {
        int t = next(rd);
        if (t < 0) return false;
        if (t == GDS_PROPERTY) break;
        switch (t) {
        case GDS_STRING:
            name = text();
            break;
        case GDS_USTRING:
            value = text();
            break;
        case GDS_UINTEGER:
            number = R().count ? R().int16s[0] : 0;
            break;
        case GDS_MAG:
            number = R().count ? R().reals[0] : 0.0;
            break;
        case GDS_INT32VALUES:
            number = R().count ? R().int32s[0] : 0;
            break;
        default:
            break;
        }
    }
    if (!library) return true;
    // A resolution must be above zero, while a sag of zero is accepted; rejected values leave the
    // library's setting as it was.
    if (name == "ARCRES" && number > 0) rd.lib.arcRes = number;
    else if (name == "ARCSAG" && number >= 0) rd.lib.arcSag = number;
    else if (name == "$TOPSTR$" && !value.empty()) rd.lib.topName = value;
    else if (name == "TOOLWIDTH") rd.lib.toolWidths.push_back((int32_t)number);
    else if (name == "TOOLHEIGHT") rd.lib.toolHeights.push_back((int32_t)number);
    return true;
}

// Skips a group of the maker's records up to its ENDEL (or its closing record).
bool skipTo(Reader &rd, int closing)
{
    for (;;) {
        int t = next(rd);
        if (t < 0) return false;
        if (t == closing) return true;
    }
}

bool readElement(Reader &rd, int type, RawElement &e);

// Records of an element up to ENDEL; a contour (133) up to its bare closing 133.
bool readElement(Reader &rd, int type, RawElement &e)
{
    e.type = type;
    int closing = type == GDS_POINT ? GDS_POINT : GDS_ENDEL;
    for (;;) {
        int t = next(rd);
        if (t < 0) return false;
        if (t == closing) return true;
        kdv::GdsReader &r = R();
        switch (t) {
        case GDS_LAYER:
            // Read as unsigned, so a stored -1 becomes layer 65535 and not a negative number.
            e.layer = r.count ? (uint16_t)r.int16s[0] : 0;
            break;
        case GDS_DATATYPE:
            e.datatype = r.count ? r.int16s[0] : 0;
            break;
        case GDS_PATHTYPE:
            e.pathtype = r.count ? r.int16s[0] : 0;
            break;
        case GDS_WIDTH:
            e.width = r.count ? r.int32s[0] : 0;
            e.hasWidth = true;
            break;
        case GDS_XY:
            // Clearing the lowest bit of the count drops a lone trailing coordinate: 5 values give
            // 4, so each list holds whole x, y pairs.
            e.xys.emplace_back(r.int32s.begin(), r.int32s.begin() + (r.count & ~1));
            break;
        case GDS_ANGLE:
            if (r.count) e.angles.push_back(r.reals[0]);
            break;
        case GDS_MAG:
            if (r.count) {
                e.mag = r.reals[0];
                e.hasMag = true;
            }
            break;
        case GDS_SNAME:
            e.sname = text();
            break;
        case GDS_STRANS:
            e.strans = r.count ? r.bits[0] : 0;
            break;
        case 19:  // COLROW
            if (r.count >= 2) {
                e.columns = r.int16s[0];
                e.rows = r.int16s[1];
            }
            break;
        case GDS_PROPATTR:
            e.propAttr = r.count ? (uint16_t)r.int16s[0] : 0;
            e.hasPropAttr = true;
            break;
        case GDS_PROPVALUE:
            (void)textInt32();
            break;
        case GDS_PATH:
        case GDS_ARC:
            if (type == GDS_POINT) {
                RawElement part;
                if (!readElement(rd, t, part)) return false;
                e.nested.push_back(std::move(part));
            }
            break;
        default:
            break;
        }
    }
}

Points joined(const RawElement &e)
{
    Points all;
    for (const Points &p : e.xys) all.insert(all.end(), p.begin(), p.end());
    return all;
}

void warn(Library &lib, const std::string &what)
{
    lib.warnings++;
    lib.log.push_back("warning: " + what);
}

void addShape(Structure &s, Shape shape)
{
    Element el;
    el.shape = std::move(shape);
    s.elements.push_back(std::move(el));
}

// Shared exit for all polygons. Repeated closing points are stripped first and the size is tested
// afterwards, so a square given as 5 points is stored as 4, and an outline with fewer than 3
// points left vanishes silently.
void addBoundary(Structure &s, int layer, bool clear, Points pts)
{
    // The closing point is implied in the model.
    while (pts.size() >= 4 && pts[0] == pts[pts.size() - 2] && pts[1] == pts.back())
        pts.resize(pts.size() - 2);
    if (pts.size() < 6) return;
    Shape sh;
    sh.kind = SHAPE_BOUNDARY;
    sh.layer = layer;
    sh.clear = clear;
    sh.points = std::move(pts);
    addShape(s, std::move(sh));
}

// A path of the KDV file: tool paths become boundaries, zero-width ones are kept only
// when asked for.
void addPath(Reader &rd, Structure &s, int layer, bool clear, int width, int pathtype, Points pts)
{
    if (pts.size() < 4) return;
    width = width < 0 ? -width : width;
    if (pathtype >= 3) {
        // Path types from 3 up index the tool table: with widths 100 and 250, type 4 means tool 1,
        // width 250. A missing or zero height falls back to the width.
        size_t tool = (size_t)(pathtype - 3);
        if (tool < rd.lib.toolWidths.size()) {
            int32_t tw = rd.lib.toolWidths[tool];
            int32_t th = tool < rd.lib.toolHeights.size() ? rd.lib.toolHeights[tool] : 0;
            if (th == 0) th = tw;
            for (Points &poly : mrlToolPathPolygons(pts, tw, th))
                addBoundary(s, layer, clear, std::move(poly));
            return;
        }
        warn(rd.lib, "tool " + std::to_string(pathtype) + " not in the tool table");
        // An unknown tool is not fatal: the path goes on as an ordinary one with its own width,
        // and so may still be dropped below if that width is zero.
        pathtype = 0;
    }
    if (width == 0 && !rd.options.inclzwp) return;
    Shape sh;
    sh.kind = SHAPE_PATH;
    sh.layer = layer;
    sh.clear = clear;
    sh.width = width;
    sh.pathtype = pathtype;
    sh.points = std::move(pts);
    addShape(s, std::move(sh));
}

// Divides by the size of a database unit in user units: 2.5 with a unit of 0.001 gives 2500.
// Without valid units the result is 0, which also avoids dividing by zero.
double radiusDbu(const Library &lib, double mag)
{
    return lib.units[0] > 0 ? std::fabs(mag) / lib.units[0] : 0.0;
}

// The third angle is the sweep. Incomplete coordinates give an empty list, which addPath discards
// and appendPoints adds as nothing.
Points arcPoints(const Library &lib, const RawElement &e)
{
    if (e.xys.size() < 2 || e.xys[0].size() < 4 || e.xys[1].size() < 2) return {};
    double sweep = e.angles.size() >= 3 ? e.angles[2] : 0.0;
    double centre[2] = {(double)e.xys[1][0], (double)e.xys[1][1]};
    return mrlArcPolyline(lib, &e.xys[0][0], &e.xys[0][2], centre, radiusDbu(lib, e.mag), sweep);
}

void addArc(Reader &rd, Structure &s, const RawElement &e)
{
    Library &lib = rd.lib;
    bool clear = (e.propAttr & CLEAR_BIT) != 0;
    double sweep = e.angles.size() >= 3 ? e.angles[2] : 0.0;
    int width = e.width < 0 ? -e.width : e.width;
    // The small tolerance lets a sweep stored as a real, and so possibly just under 360, still
    // count as a full turn.
    if (std::fabs(sweep) >= 360.0 - 1e-9 && width > 0 && e.xys.size() >= 2 && e.xys[1].size() >= 2) {
        // A full ring with width: an annulus, outer ring and inner ring joined by a cut.
        double cx = e.xys[1][0], cy = e.xys[1][1], r = radiusDbu(lib, e.mag);
        double ro = r + width / 2.0, ri = r - width / 2.0;
        int n = mrlCircleSegments(lib, ro);
        // A width of at least twice the radius leaves no hole: radius 100 with width 200 gives an
        // inner radius of 0, so a solid disc of radius 200 is emitted.
        if (ri <= 0) {
            addBoundary(s, e.layer, clear, mrlCirclePolygon(cx, cy, ro, n));
            return;
        }
        Points pts;
        // Runs to n inclusive, so the outer ring returns to its start at angle 0 before the
        // outline crosses to the inner ring.
        for (int k = 0; k <= n; k++) {
            double a = 2 * M_PI * k / n;
            pts.push_back((int32_t)std::lround(cx + ro * std::cos(a)));
            pts.push_back((int32_t)std::lround(cy + ro * std::sin(a)));
        }
        // Walks backwards so that the hole is wound against the outer ring. It ends at angle 0,
        // and the implied closing edge runs back along the cut.
        for (int k = n; k >= 0; k--) {
            double a = 2 * M_PI * k / n;
            pts.push_back((int32_t)std::lround(cx + ri * std::cos(a)));
            pts.push_back((int32_t)std::lround(cy + ri * std::sin(a)));
        }
        addBoundary(s, e.layer, clear, std::move(pts));
        return;
    }
    addPath(rd, s, e.layer, clear, width, e.pathtype, arcPoints(lib, e));
}

// Skips the first point of the new piece when it equals the last one held, so consecutive parts
// share their joint: (0,0) followed by (0,0),(10,0) gives two points, not three.
void appendPoints(Points &to, const Points &from)
{
    size_t i = 0;
    if (to.size() >= 2 && from.size() >= 2 && to[to.size() - 2] == from[0] && to.back() == from[1]) i = 2;
    to.insert(to.end(), from.begin() + (long)i, from.end());
}

// Returns true in every case: an element that cannot be used is skipped or logged, and reading
// goes on.
bool emitElement(Reader &rd, Structure &s, const RawElement &e)
{
    Library &lib = rd.lib;
    // The flag is one bit of the PROPATTR value, so other bits may be set beside it: 0x2001 is
    // clear, 0x0001 is not.
    bool clear = (e.propAttr & CLEAR_BIT) != 0;
    switch (e.type) {
    case GDS_BOUNDARY:
        addBoundary(s, e.layer, clear, joined(e));
        return true;
    case GDS_PATH:
        addPath(rd, s, e.layer, clear, e.width, e.pathtype, joined(e));
        return true;
    case GDS_CIRCLE: {
        if (e.xys.empty() || e.xys[0].size() < 2) return true;
        double r = radiusDbu(lib, e.mag);
        // Datatype 1 is excluded because such a circle is an outline with a width, which a plain
        // centre and radius would not carry.
        if (rd.options.keepCircles && e.datatype != 1) {
            Shape sh;
            sh.kind = SHAPE_CIRCLE;
            sh.layer = e.layer;
            sh.radius = r;
            sh.points = {e.xys[0][0], e.xys[0][1]};
            addShape(s, std::move(sh));
            return true;
        }
        Points poly = mrlCirclePolygon(e.xys[0][0], e.xys[0][1], r, mrlCircleSegments(lib, r));
        if (e.datatype == 1) {
            // Target ring: a closed outline.
            poly.push_back(poly[0]);
            poly.push_back(poly[1]);
            Shape sh;
            sh.kind = SHAPE_PATH;
            sh.layer = e.layer;
            sh.width = e.width < 0 ? -e.width : e.width;
            sh.points = std::move(poly);
            addShape(s, std::move(sh));
        } else {
            addBoundary(s, e.layer, false, std::move(poly));
        }
        return true;
    }
    case GDS_ARC:
        addArc(rd, s, e);
        return true;
    case GDS_POINT: {
        // Contour: the start point, then its paths and arcs, as one closed outline.
        Points outline;
        if (!e.xys.empty()) appendPoints(outline, e.xys[0]);
        for (const RawElement &part : e.nested)
            appendPoints(outline, part.type == GDS_ARC ? arcPoints(lib, part) : joined(part));
        // Contours take the polarity from the whole attribute and not from the single bit: 0, or
        // no attribute, makes the outline clear, and any other value does not.
        addBoundary(s, e.layer, e.propAttr == 0, std::move(outline));
        return true;
    }
    case GDS_SREF:
    case 11: {
        // An array needs three points, thus 6 values, and a single reference needs one. With fewer
        // there is nothing to place.
        if (e.xys.empty() || e.xys[0].size() < (e.type == 11 ? 6u : 2u)) {
            warn(lib, "reference to " + e.sname + " without a position dropped");
            return true;
        }
        Element el;
        el.isReference = true;
        Reference &ref = el.ref;
        ref.name = e.sname;
        ref.array = e.type == 11;
        ref.reflect = (e.strans & 0x8000) != 0;
        ref.magnification = e.hasMag ? std::fabs(e.mag) : 1.0;
        ref.angle = e.angles.empty() ? 0.0 : e.angles[0];
        ref.columns = e.columns < 1 ? 1 : e.columns;
        ref.rows = e.rows < 1 ? 1 : e.rows;
        // Bounded both by the six slots filled here and by the data, so a single reference with
        // one point sets only the first two.
        for (size_t i = 0; i < 6 && i < e.xys[0].size(); i++) ref.xy[i] = e.xys[0][i];
        s.elements.push_back(std::move(el));
        return true;
    }
    default:
        warn(lib, "element of record type " + std::to_string(e.type) + " dropped");
        return true;
    }
}

}  // namespace

bool mrlReadKdv(const Options &options, Library &lib, std::string &error)
{
    FILE *file = std::fopen(options.kdvPath.c_str(), "rb");
    if (!file) {
        error = "cannot open " + options.kdvPath;
        return false;
    }
    // From here on the reader holds resources, so later failures leave through the end of the
    // function, where the reader is freed before the file is closed.
    if (kdv::gdsrInit()) {
        std::fclose(file);
        error = "out of memory";
        return false;
    }
    kdv::gdsrOpenFile(file);
    Reader rd{options, lib, error};
    Structure *current = nullptr;
    bool done = false, ok = true, haveUnits = false;
    while (!done && ok) {
        int t = next(rd);
        if (t < 0) {
            ok = false;
            break;
        }
        switch (t) {
        case GDS_LIBNAME:
            lib.libName = text();
            break;
        case GDS_UNITS:
            if (R().count >= 2) {
                lib.units[0] = R().reals[0];
                lib.units[1] = R().reals[1];
                haveUnits = lib.units[0] > 0 && lib.units[1] > 0;
            }
            break;
        case GDS_PROPERTY:
            // Outside a structure the group belongs to the library. As ENDSTR resets the pointer,
            // this also covers properties between and after structures.
            ok = readProperty(rd, current == nullptr);
            break;
        case GDS_ATTRENTRY:
        case GDS_LAYERINFO:
        case GDS_LAYERNAME:
        case 137:
        case 146:
        case 147:
        case 148:
        case 149:
        case 150:
        case 151:
        case 152:
        case 153:
        case 154:
        case 155:
        case 156:
        case 162:
        case 168:
        case 169:
        case 170:
        case 171:
        case 172:
            ok = skipTo(rd, GDS_ENDEL);
            break;
        case GDS_BGNLIST:
            ok = skipTo(rd, GDS_ENDLIST);
            break;
        case GDS_BGNSTR:
            lib.structures.emplace_back();
            // Taken again after each append, since growing the container may move the structures.
            current = &lib.structures.back();
            break;
        case GDS_STRNAME:
            if (current) current->name = text();
            break;
        case GDS_ENDSTR:
            current = nullptr;
            break;
        case GDS_ENDLIB:
            done = true;
            break;
        case GDS_BOUNDARY:
        case GDS_PATH:
        case GDS_SREF:
        case 11:
        case 12:
        case 21:
        case 45:
        case GDS_CIRCLE:
        case GDS_ARC:
        case GDS_POINT:
        case 160: {
            RawElement e;
            // Types that emitElement does not support are still read up to their ENDEL, so that
            // their inner records do not reach this loop.
            ok = readElement(rd, t, e);
            if (ok && current) ok = emitElement(rd, *current, e);
            else if (ok) warn(lib, "element outside a structure dropped");
            break;
        }
        default:
            break;
        }
    }
    kdv::gdsrFree();
    std::fclose(file);
    // Checked only after a good read, so an earlier error text is not overwritten. The library may
    // be partly filled when this function returns false.
    if (ok && !haveUnits) {
        error = "the KDV file has no units";
        ok = false;
    }
    return ok;
}

}  // namespace mirrolt
