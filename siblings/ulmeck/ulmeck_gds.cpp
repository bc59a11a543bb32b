// Standard GDSII in and out for ulmeck: the reader keeps boundaries, paths and references of
// every structure and flattens the top one; the writer writes boundaries and zero-width paths.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/sys/process.h"
#include "siblings/ulmeck/ulmeck.h"

namespace ulmeck {

namespace {

using mirrolt::Element;
using mirrolt::Reference;
using mirrolt::Xf;

// Record types, the third byte of each record's header. ulmReadGds skips records it has no case
// for; R_DATATYPE is one of them, so shapes of one layer with different datatypes end up together.
enum : uint8_t {
    R_HEADER = 0x00,
    R_BGNLIB = 0x01,
    R_LIBNAME = 0x02,
    R_UNITS = 0x03,
    R_ENDLIB = 0x04,
    R_BGNSTR = 0x05,
    R_STRNAME = 0x06,
    R_ENDSTR = 0x07,
    R_BOUNDARY = 0x08,
    R_PATH = 0x09,
    R_SREF = 0x0A,
    R_AREF = 0x0B,
    R_LAYER = 0x0D,
    R_DATATYPE = 0x0E,
    R_WIDTH = 0x0F,
    R_XY = 0x10,
    R_ENDEL = 0x11,
    R_SNAME = 0x12,
    R_COLROW = 0x13,
    R_STRANS = 0x1A,
    R_MAG = 0x1B,
    R_ANGLE = 0x1C,
    R_PATHTYPE = 0x21,
};

// Big-endian and signed. Record lengths are unsigned, so ulmReadGds casts the result back to
// uint16_t.
int16_t be16(const uint8_t *p) { return (int16_t)((p[0] << 8) | p[1]); }
int32_t be32(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | p[2] << 8 | p[3]);
}

double real8(const uint8_t *p)
{
    // GDSII reals have a sign bit, a power of 16 stored plus 64, and a 56-bit fraction. Bytes 41
    // 10 00 ... give exponent 1 and fraction 2^52 / 2^56 = 1/16, so 1.0.
    int exponent = (p[0] & 0x7F) - 64;
    uint64_t mantissa = 0;
    for (int i = 1; i < 8; i++) mantissa = mantissa << 8 | p[i];
    double v = (double)mantissa / std::pow(2.0, 56) * std::pow(16.0, exponent);
    return p[0] & 0x80 ? -v : v;
}

void putReal8(std::vector<uint8_t> &out, double v)
{
    uint8_t b[8] = {};
    // Zero stays eight zero bytes; the second scaling loop would never end on it. Other values are
    // brought into [1/16, 1): 0.001 is multiplied by 16 twice to 0.256, so e is -2 and the first
    // byte 62.
    if (v != 0) {
        bool neg = v < 0;
        v = std::fabs(v);
        int e = 0;
        while (v >= 1) v /= 16, e++;
        while (v < 1.0 / 16) v *= 16, e--;
        uint64_t m = (uint64_t)std::llround(v * std::pow(2.0, 56));
        b[0] = (uint8_t)((neg ? 0x80 : 0) | (e + 64));
        for (int i = 7; i >= 1; i--) b[i] = (uint8_t)(m & 0xFF), m >>= 8;
    }
    out.insert(out.end(), b, b + 8);
}

// One element as read. Values whose record is absent keep these defaults, so a path without a
// WIDTH record counts as zero-width. Boundaries and paths use xy, references use ref.
struct Raw {
    int layer = 0, width = 0, pathtype = 0;
    int type = 0;
    Points xy;
    Reference ref;
};

struct Struct {
    std::vector<Raw> elements;
};

// Adds the shapes of structure name to lib, recursing into references; xf carries this structure's
// coordinates into those of the top one.
void flatten(const std::map<std::string, Struct> &all, const std::string &name, const Xf &xf, int depth,
             FlatLibrary &lib, const mirrolt::Library &arcs)
{
    auto it = all.find(name);
    // A reference to an unknown structure adds nothing. The depth limit ends the recursion when
    // structures refer to each other in a circle.
    if (it == all.end() || depth > 64) return;
    for (const Raw &e : it->second.elements) {
        if (e.type == R_BOUNDARY) {
            Points p = xf.apply(e.xy);
            // Polygons are held without the repeated first point: a square read as five points
            // keeps four. ulmWriteGds adds the point again.
            if (p.size() >= 4 && p[0] == p[p.size() - 2] && p[1] == p.back()) p.resize(p.size() - 2);
            if (p.size() >= 6) lib.on(e.layer).push_back(p);
        } else if (e.type == R_PATH && e.width == 0) {
            // A chain keeps its repeated end point, because run compares both ends to tell closed
            // chains from open ones.
            if (lib.keepChains && e.xy.size() >= 4) lib.chainsOn(e.layer).push_back(xf.apply(e.xy));
        } else if (e.type == R_PATH) {
            // The root of the determinant is the length scale: magnification 2 gives determinant 4
            // and scale 2, so width 100 becomes 200. A reflection makes the determinant negative,
            // hence fabs.
            double scale = std::sqrt(std::fabs(xf.a * xf.d - xf.b * xf.c));
            for (Points &p : mirrolt::mrlPathPolygons(xf.apply(e.xy), (int)std::lround(e.width * scale),
                                                      e.pathtype, arcs))
                lib.on(e.layer).push_back(p);
        } else {
            for (const Xf &place : mirrolt::mrlPlacements(e.ref))
                flatten(all, e.ref.name, xf.then(place), depth + 1, lib, arcs);
        }
    }
}

void record(std::vector<uint8_t> &out, uint8_t type, uint8_t dataType, const void *payload, size_t size)
{
    // The length counts the header and the pad byte that keeps records even: 5 payload bytes give
    // 10. It has to fit 16 bits, so a payload may have at most 65530 bytes.
    size_t n = 4 + size + (size & 1);
    out.push_back((uint8_t)(n >> 8)), out.push_back((uint8_t)n), out.push_back(type), out.push_back(dataType);
    const uint8_t *p = static_cast<const uint8_t *>(payload);
    out.insert(out.end(), p, p + size);
    if (size & 1) out.push_back(0);
}

void int16Record(std::vector<uint8_t> &out, uint8_t type, std::vector<int> values)
{
    std::vector<uint8_t> b;
    for (int v : values) b.push_back((uint8_t)(v >> 8)), b.push_back((uint8_t)v);
    record(out, type, 2, b.data(), b.size());
}

// A boundary, or a path of width 0, on layer with datatype 0.
void element(std::vector<uint8_t> &out, uint8_t type, int layer, const Points &xy)
{
    // GDSII fixes this order: element start, layer, datatype, width for paths, coordinates, end of
    // element.
    record(out, type, 0, nullptr, 0);
    int16Record(out, R_LAYER, {layer});
    int16Record(out, R_DATATYPE, {0});
    if (type == R_PATH) {
        const uint8_t width[4] = {0, 0, 0, 0};
        record(out, R_WIDTH, 3, width, sizeof width);
    }
    std::vector<uint8_t> bytes;
    for (int32_t v : xy)
        for (int s = 24; s >= 0; s -= 8) bytes.push_back((uint8_t)((uint32_t)v >> s));
    record(out, R_XY, 3, bytes.data(), bytes.size());
    record(out, R_ENDEL, 0, nullptr, 0);
}

// A name of odd length gets a zero pad byte from record, which strnlen in the reader drops again.
void textRecord(std::vector<uint8_t> &out, uint8_t type, const std::string &text)
{
    record(out, type, 6, text.data(), text.size());
}

}  // namespace

// Finds the layer or adds it empty. A later call that adds a layer may move the list, so a
// returned reference must not be kept across one.
std::vector<Points> &FlatLibrary::on(int layer)
{
    for (LayerShapes &l : layers)
        if (l.layer == layer) return l.polygons;
    layers.push_back({layer, {}});
    return layers.back().polygons;
}

std::vector<Points> &FlatLibrary::chainsOn(int layer)
{
    for (LayerShapes &l : chains)
        if (l.layer == layer) return l.polygons;
    chains.push_back({layer, {}});
    return chains.back().polygons;
}

// Collects every structure before flattening, since a reference may name a structure that comes
// later in the file.
bool ulmReadGds(const std::string &path, const std::string &top, FlatLibrary &lib, std::string &error)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) data.insert(data.end(), chunk, chunk + n);
    fclose(f);
    std::map<std::string, Struct> all;
    std::string current, last;
    Raw element;
    bool inElement = false, ended = false;
    for (size_t at = 0; at + 4 <= data.size();) {
        int length = (uint16_t)be16(&data[at]);
        // A length below 4 cannot cover its own header, and zero would stop the loop from
        // advancing. Leaving here keeps ended false, so the file is reported as incomplete.
        if (length < 4 || at + length > data.size()) break;
        uint8_t type = data[at + 2];
        const uint8_t *p = &data[at + 4];
        int size = length - 4;
        at += length;
        switch (type) {
        case R_UNITS:
            if (size >= 16) lib.units[0] = real8(p), lib.units[1] = real8(p + 8);
            break;
        case R_STRNAME:
            // A name that fills its record has no terminator, so the record size bounds the search
            // for one.
            current.assign((const char *)p, strnlen((const char *)p, size));
            all[current];
            last = current;
            break;
        case R_BOUNDARY:
        case R_PATH:
        case R_SREF:
        case R_AREF:
            // Starts from defaults so that no layer, width or reference setting carries over from
            // the previous element.
            element = Raw{};
            element.type = type;
            element.ref.array = type == R_AREF;
            inElement = true;
            break;
        case R_LAYER:
            if (size >= 2) element.layer = be16(p);
            break;
        case R_WIDTH:
            // GDSII uses the sign as a flag for absolute width; only the size is kept.
            if (size >= 4) element.width = std::abs(be32(p));
            break;
        case R_PATHTYPE:
            if (size >= 2) element.pathtype = be16(p);
            break;
        case R_SNAME:
            element.ref.name.assign((const char *)p, strnlen((const char *)p, size));
            break;
        case R_COLROW:
            if (size >= 4) element.ref.columns = be16(p), element.ref.rows = be16(p + 2);
            break;
        case R_STRANS:
            if (size >= 2) element.ref.reflect = (p[0] & 0x80) != 0;
            break;
        case R_MAG:
            if (size >= 8) element.ref.magnification = real8(p);
            break;
        case R_ANGLE:
            if (size >= 8) element.ref.angle = real8(p);
            break;
        case R_XY:
            // Values are x and y in turn. A single reference has one point and an array three,
            // which is why at most six values go to ref.xy.
            for (int i = 0; i + 4 <= size; i += 4) element.xy.push_back(be32(p + i));
            if (element.type == R_SREF || element.type == R_AREF)
                for (size_t i = 0; i < 6 && i < element.xy.size(); i++) element.ref.xy[i] = element.xy[i];
            break;
        case R_ENDEL:
            // Other kinds of element, such as texts, leave inElement false and are not stored,
            // although their layer and coordinates passed through element.
            if (inElement && !current.empty()) all[current].elements.push_back(element);
            inElement = false;
            break;
        case R_ENDLIB:
            // A break inside the switch leaves only the switch, so the flag ends the loop. Padding
            // after ENDLIB is not read.
            ended = true;
            break;
        default:
            break;
        }
        if (ended) break;
    }
    if (!ended) {
        error = path + " is no complete GDSII file";
        return false;
    }
    // When the file has no structure top, the last one named in it is flattened.
    std::string name = all.count(top) ? top : last;
    mirrolt::Library arcs;
    arcs.units[0] = lib.units[0], arcs.units[1] = lib.units[1];
    flatten(all, name, Xf{}, 0, lib, arcs);
    return true;
}

bool ulmWriteGds(const std::string &path, const std::string &top, const FlatLibrary &lib, std::string &error)
{
    std::vector<uint8_t> out;
    int16Record(out, R_HEADER, {600});
    // The twelve values are two times of six fields each; with zeros, equal input gives equal
    // bytes.
    int16Record(out, R_BGNLIB, std::vector<int>(12, 0));
    textRecord(out, R_LIBNAME, "ULMECK.DB");
    std::vector<uint8_t> units;
    putReal8(units, lib.units[0]), putReal8(units, lib.units[1]);
    record(out, R_UNITS, 5, units.data(), units.size());
    int16Record(out, R_BGNSTR, std::vector<int>(12, 0));
    textRecord(out, R_STRNAME, top);
    for (const LayerShapes &l : lib.layers)
        for (const Points &p : l.polygons) {
            if (p.size() < 6) continue;
            // GDSII boundaries repeat their first point at the end, so a triangle goes out as four
            // points.
            Points closed = p;
            closed.push_back(p[0]), closed.push_back(p[1]);
            element(out, R_BOUNDARY, l.layer, closed);
        }
    for (const LayerShapes &l : lib.chains)
        for (const Points &p : l.polygons)
            if (p.size() >= 4) element(out, R_PATH, l.layer, p);
    record(out, R_ENDSTR, 0, nullptr, 0);
    record(out, R_ENDLIB, 0, nullptr, 0);
    return mirrolt::mrlWriteFileExclusive(path, out.data(), out.size(), error);
}

void ulmRunProgram(int argc, char **argv, int (*run)(const std::vector<std::string> &args))
{
    sysInitProcess(argc, argv);
    // Building the list from argv + 1 needs an argc of at least 1.
    sysExitProcess(run(std::vector<std::string>(argv + 1, argv + argc)));
}

}  // namespace ulmeck
