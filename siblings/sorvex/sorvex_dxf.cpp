// sorvex's DXF back end. The KDV file is read by mirrolt's reader with circles kept; the
// aperture file's FLASH value says how flashes come out: "on" and "on2" blocked (the engine
// made flash cells, written as blocks and inserts), "off" and "tff" exploded (every reference
// flattened into the drawing); "on" and "off" solid (closed shapes filled), "on2" and "tff"
// outline. Coordinates are user units of the KDV library.
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <unistd.h>

#include "common/vantrix_api.h"
#include "common/window_helpers.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_options.h"
#include "siblings/dxfout/dxf_writer.h"
#include "siblings/mirrolt/mirrolt.h"
#include "siblings/sorvex/sorvex.h"

// Turns the KDV library, held in memory as structures of shapes and references, into one DXF text
// and writes it out in a single step at the end. sorvexWriteDxf reads the library, finds the top
// structure, and uses reach to collect the structures under it and boxOf to size the drawing.
// Everything then goes to the writer in section order: header, tables, blocks, entities. Blocked
// output uses emitBlockBody for each structure and for the top, exploded output uses emitFlat from
// the top down, and both draw through emitShape. An Out object carries the lookups, flags and
// warning count shared by these steps.
SorvexOptions gSorvexOptions;

// Matching is exact and arguments are taken in order, so with both -cir+ and -cir- given the last
// one wins. Anything else is passed over without a message.
void sorvexParseOptions(int argc, char **argv)
{
    for (int i = 1; i < argc && argv[i]; ++i) {
        if (std::strcmp(argv[i], "-cir+") == 0) gSorvexOptions.circles = true;
        else if (std::strcmp(argv[i], "-cir-") == 0) gSorvexOptions.circles = false;
        else if (std::strcmp(argv[i], "-r14") == 0) gSorvexOptions.r14 = true;
    }
}

namespace {

using mirrolt::Element;
using mirrolt::Library;
using mirrolt::Points;
using mirrolt::Shape;
using mirrolt::Xf;

constexpr int MAX_DEPTH = 64;

// Starts inside out, with the low corner at plus infinity and the high one at minus infinity, so
// the first add sets all four sides. Until then x1 > x2 holds, which is what empty tests.
struct Box {
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    bool empty() const { return x1 > x2; }
    void add(double x, double y)
    {
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
    }
};

// State of one run. It only refers to the library, which must outlive it. index maps a structure
// name to its position, and blockNames and boxes are looked up by that same position.
struct Out {
    explicit Out(const Library &l) : lib(l) {}
    const Library &lib;
    std::map<std::string, int> index;
    bool blocked = true, solid = false;
    double unit = 1.0;  // user units per database unit
    std::vector<std::string> blockNames;
    std::map<int, Box> boxes;
    int warnings = 0;
};

// The layer table and the entities both take their names from here, so they agree. Layer 12 gives
// L12, or L12_CLEAR for a clear shape.
std::string layerName(const Shape &s) { return "L" + std::to_string(s.layer) + (s.clear ? "_CLEAR" : ""); }

// The square root of the determinant's size is the length factor of a uniform scaling, whatever
// the rotation or mirroring. For a = 0, b = -2, c = 2, d = 0 the determinant is 4 and the factor
// 2.
double scaleOf(const Xf &xf) { return std::sqrt(std::fabs(xf.a * xf.d - xf.b * xf.c)); }

// Applies the placement in database units first and converts to user units last. With a unit of
// 0.001, a placed x of 2500 comes out as 2.5.
std::vector<dxf::Point> placed(const Out &o, const Xf &xf, const Points &p)
{
    std::vector<dxf::Point> out;
    out.reserve(p.size() / 2);
    for (size_t i = 0; i + 1 < p.size(); i += 2)
        out.push_back({(xf.a * p[i] + xf.b * p[i + 1] + xf.tx) * o.unit,
                       (xf.c * p[i] + xf.d * p[i + 1] + xf.ty) * o.unit});
    return out;
}

// A structure's own reference target, -1 when it names none or would close a cycle.
int target(const Out &o, const Element &e, const std::vector<int> &stack)
{
    auto it = o.index.find(e.ref.name);
    if (it == o.index.end()) return -1;
    if (std::find(stack.begin(), stack.end(), it->second) != stack.end()) return -1;
    return it->second;
}

void emitShape(Out &o, dxf::Writer &w, const Shape &s, const Xf &xf)
{
    const std::string layer = layerName(s);
    if (s.kind == mirrolt::SHAPE_CIRCLE) {
        const std::vector<dxf::Point> c = placed(o, xf, s.points);
        if (c.empty()) return;
        const double r = s.radius * scaleOf(xf) * o.unit;
        std::vector<dxf::Point> outline;
        if (!gSorvexOptions.circles || o.solid) {
            // The polygon is built around the origin in database units, then converted and moved
            // to the placed centre. It is needed for the polyline form and for the fill, so a
            // circle entity without fill skips it.
            const double rDb = s.radius * scaleOf(xf);
            Points poly = mirrolt::mrlCirclePolygon(0, 0, rDb, mirrolt::mrlCircleSegments(o.lib, rDb));
            for (size_t i = 0; i + 1 < poly.size(); i += 2)
                outline.push_back({c[0].x + poly[i] * o.unit, c[0].y + poly[i + 1] * o.unit});
        }
        if (gSorvexOptions.circles) w.circle(layer, c[0], r);
        else w.polyline(layer, outline, true, 0.0);
        if (o.solid) w.fillCircle(layer, c[0], r, outline);
        return;
    }
    const std::vector<dxf::Point> pts = placed(o, xf, s.points);
    if (s.kind == mirrolt::SHAPE_BOUNDARY) {
        w.polyline(layer, pts, true, 0.0);
        if (o.solid) w.fillPolygon(layer, pts);
        return;
    }
    if (!gUniOptions.we) {
        // Connectivity: the centre line with its width.
        w.polyline(layer, pts, false, s.width * scaleOf(xf) * o.unit);
        return;
    }
    // Graphics: the outline the stroke covers, like any other closed shape.
    const int width = (int)std::lround(s.width * scaleOf(xf));
    // The placement is applied to the points before the outline is made, so the width must be
    // scaled to match, rounded to whole database units. If the union fails, the pieces stay as
    // they are and each is drawn as its own outline.
    std::vector<Points> pieces = mirrolt::mrlPathPolygons(xf.apply(s.points), width, s.pathtype, o.lib),
                        joined;
    // One outline for the segments, joins and ends together.
    if (mirrolt::mrlBoolean(pieces, {}, VANTRIX_OP_UNION, joined)) pieces = std::move(joined);
    for (Points &poly : pieces) {
        // The polyline is written as closed, so a last point equal to the first would only add a
        // zero-length side.
        if (poly.size() >= 4 && poly[0] == poly[poly.size() - 2] && poly[1] == poly.back())
            poly.resize(poly.size() - 2);
        // The identity is passed because these points are already placed; using xf again would
        // move them twice.
        const std::vector<dxf::Point> outline = placed(o, Xf(), poly);
        w.polyline(layer, outline, true, 0.0);
        if (o.solid) w.fillPolygon(layer, outline);
    }
}

// Exploded: every shape under the structure, placed.
void emitFlat(Out &o, dxf::Writer &w, int s, const Xf &xf, std::vector<int> &stack)
{
    // The top enters with an empty stack, so 65 nested levels are drawn and deeper ones are left
    // out.
    if ((int)stack.size() > MAX_DEPTH) return;
    stack.push_back(s);
    for (const Element &e : o.lib.structures[(size_t)s].elements) {
        if (!e.isReference) {
            emitShape(o, w, e.shape, xf);
            continue;
        }
        const int t = target(o, e, stack);
        if (t < 0) {
            // Counted on each visit: a bad reference in a structure placed ten times adds ten
            // warnings here, while blocked output, which writes each structure's body once, adds
            // one.
            ++o.warnings;
            continue;
        }
        for (const Xf &p : mirrolt::mrlPlacements(e.ref)) emitFlat(o, w, t, xf.then(p), stack);
    }
    stack.pop_back();
}

// Blocked: the structure's own shapes, and an insert per placement of each reference.
void emitBlockBody(Out &o, dxf::Writer &w, int s, const std::vector<int> &stack)
{
    for (const Element &e : o.lib.structures[(size_t)s].elements) {
        if (!e.isReference) {
            emitShape(o, w, e.shape, Xf());
            continue;
        }
        const int t = target(o, e, stack);
        if (t < 0) {
            ++o.warnings;
            continue;
        }
        for (const Xf &p : mirrolt::mrlPlacements(e.ref)) {
            // Splits the matrix into the scales and angle an insert takes. The x scale is the
            // length of the transformed x axis, and the determinant divided by it gives the y
            // scale, negative for a mirrored placement. A quarter turn at double size (a = 0, b =
            // -2, c = 2, d = 0) gives 2, 2 and 90 degrees; a flip with d = -1 gives 1, -1 and 0. A
            // zero x scale would divide by zero, so y then falls back to 1.
            const double xs = std::hypot(p.a, p.c);
            const double det = p.a * p.d - p.b * p.c;
            const double angle = std::atan2(p.c, p.a) * 180.0 / M_PI;
            w.insert("0", o.blockNames[(size_t)t], {p.tx * o.unit, p.ty * o.unit}, xs,
                     xs > 0 ? det / xs : 1.0, angle);
        }
    }
}

// The structures reachable from the top, each once, referenced ones before their users.
void reach(const Out &o, int s, std::vector<int> &stack, std::set<int> &seen, std::vector<int> &order)
{
    // A structure joins the order only after its references have been followed, so the top comes
    // last.
    if (seen.count(s) || (int)stack.size() > MAX_DEPTH) return;
    stack.push_back(s);
    for (const Element &e : o.lib.structures[(size_t)s].elements) {
        if (!e.isReference) continue;
        const int t = target(o, e, stack);
        if (t >= 0) reach(o, t, stack, seen, order);
    }
    stack.pop_back();
    if (seen.insert(s).second) order.push_back(s);
}

// The box is in the structure's own database units, before any placement, so one remembered result
// serves every reference to it.
Box boxOf(Out &o, int s, std::vector<int> &stack)
{
    auto known = o.boxes.find(s);
    if (known != o.boxes.end()) return known->second;
    Box b;
    if ((int)stack.size() > MAX_DEPTH) return b;
    stack.push_back(s);
    for (const Element &e : o.lib.structures[(size_t)s].elements) {
        if (!e.isReference) {
            const Shape &sh = e.shape;
            // A circle reaches out by its radius, other shapes by half their width, so a stroke of
            // width 5 adds 2.5 on each side of its points.
            const double grow = sh.kind == mirrolt::SHAPE_CIRCLE ? sh.radius : sh.width / 2.0;
            for (size_t i = 0; i + 1 < sh.points.size(); i += 2) {
                b.add(sh.points[i] - grow, sh.points[i + 1] - grow);
                b.add(sh.points[i] + grow, sh.points[i + 1] + grow);
            }
            continue;
        }
        const int t = target(o, e, stack);
        if (t < 0) continue;
        const Box inner = boxOf(o, t, stack);
        // An empty box still holds infinities, which cannot be converted to the integers below.
        if (inner.empty()) continue;
        for (const Xf &p : mirrolt::mrlPlacements(e.ref)) {
            // Low sides round down and high sides up, so the integer corners never cut into the
            // box. All four are needed because a rotation changes which are extreme: a box from
            // 0,0 to 10,4 turned by 90 degrees spans -4,0 to 0,10.
            const Points corners = {(int32_t)std::floor(inner.x1), (int32_t)std::floor(inner.y1),
                                    (int32_t)std::ceil(inner.x2),  (int32_t)std::floor(inner.y1),
                                    (int32_t)std::ceil(inner.x2),  (int32_t)std::ceil(inner.y2),
                                    (int32_t)std::floor(inner.x1), (int32_t)std::ceil(inner.y2)};
            const Points moved = p.apply(corners);
            for (size_t i = 0; i + 1 < moved.size(); i += 2) b.add(moved[i], moved[i + 1]);
        }
    }
    stack.pop_back();
    o.boxes[s] = b;
    return b;
}

bool cancelled(HWND dialog, const int32_t *cancel)
{
    // Messages are handled before the flag is read, so a cancel set while pumping is seen in this
    // same check.
    if (dialog) uiPumpWindow(dialog);
    return cancel && *cancel;
}

}  // namespace

int32_t sorvexWriteDxf(HWND progressDlg, int32_t *cancel)
{
    mirrolt::Options options;
    options.kdvPath = gUniOptions.kdvPath;
    options.outPath = gUniOptions.outText;
    options.inclzwp = gUniOptions.inclzwp != 0;
    // Without this emitShape would have no centre and radius to write CIRCLE entities from.
    options.keepCircles = true;
    if (options.outPath.empty()) {
        std::fprintf(stderr, "sorvex: no output given (-out:)\n");
        return -1;
    }
    // An earlier file under the output name is gone before anything can fail.
    if (::unlink(options.outPath.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "sorvex: cannot remove the earlier %s: %s\n", options.outPath.c_str(),
                     std::strerror(errno));
        return -1;
    }
    Library lib;
    std::string error;
    if (!mirrolt::mrlReadKdv(options, lib, error)) {
        std::fprintf(stderr, "sorvex: %s\n", error.c_str());
        return -1;
    }
    if (cancelled(progressDlg, cancel)) return -1;

    Out o(lib);
    const char *flash = gUniFormat.value[UNI_KEY_FLASH];
    // Both tests look for the exceptions, in any letter case, so a value that is none of the four
    // comes out blocked and solid.
    o.blocked = strcasecmp(flash, "off") != 0 && strcasecmp(flash, "tff") != 0;
    o.solid = strcasecmp(flash, "on2") != 0 && strcasecmp(flash, "tff") != 0;
    o.unit = lib.units[0] > 0 ? lib.units[0] : 1.0;
    // emplace keeps the first entry, so when two structures share a name, references go to the
    // earlier one.
    for (size_t i = 0; i < lib.structures.size(); ++i) o.index.emplace(lib.structures[i].name, (int)i);
    const int top = mirrolt::mrlFindTop(lib);

    std::vector<int> order, stack;
    std::set<int> seen;
    if (top >= 0) reach(o, top, stack, seen, order);
    std::set<std::string> layers, taken;
    o.blockNames.resize(lib.structures.size());
    for (int s : order) {
        for (const Element &e : lib.structures[(size_t)s].elements)
            if (!e.isReference) layers.insert(layerName(e.shape));
        if (s == top) continue;
        std::string name = dxf::dxfName(lib.structures[(size_t)s].name);
        // Block names must differ even when two structures come to the same name. A second A
        // becomes A_1, and a third finds A_1 taken and becomes A_2.
        for (int k = 1; !taken.insert(name).second; ++k)
            name = dxf::dxfName(lib.structures[(size_t)s].name) + "_" + std::to_string(k);
        o.blockNames[(size_t)s] = name;
    }
    Box extents = top >= 0 ? boxOf(o, top, stack) : Box();
    // With nothing to draw, the header gets a zero-size extent instead of infinities.
    if (extents.empty()) extents = Box{0, 0, 0, 0};

    dxf::Writer w(gSorvexOptions.r14 ? dxf::Version::R14 : dxf::Version::R12);
    w.header({extents.x1 * o.unit, extents.y1 * o.unit}, {extents.x2 * o.unit, extents.y2 * o.unit});
    std::vector<std::string> blocks;
    if (o.blocked)
        for (int s : order)
            if (s != top) blocks.push_back(o.blockNames[(size_t)s]);
    w.tables(std::vector<std::string>(layers.begin(), layers.end()), blocks);
    w.beginBlocks();
    if (o.blocked) {
        for (int s : order) {
            if (s == top) continue;
            w.beginBlock(o.blockNames[(size_t)s]);
            std::vector<int> path{s};
            emitBlockBody(o, w, s, path);
            w.endBlock();
        }
    }
    w.beginEntities();
    if (top >= 0) {
        std::vector<int> path{top};
        if (o.blocked) emitBlockBody(o, w, top, path);
        else {
            // emitFlat pushes the structure it is given, whereas emitBlockBody expects it on the
            // path already.
            path.clear();
            emitFlat(o, w, top, Xf(), path);
        }
    }
    w.finish();
    // The drawing exists only in memory up to here, so cancelling leaves no output file.
    if (cancelled(progressDlg, cancel)) return -1;
    if (!mirrolt::mrlWriteFileExclusive(options.outPath, w.text().data(), w.text().size(), error)) {
        std::fprintf(stderr, "sorvex: %s\n", error.c_str());
        return -1;
    }
    return lib.warnings + o.warnings;
}
