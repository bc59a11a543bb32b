// mirrolt's entry point and GDSII output: option parsing, structure names, clear polarity
// (flattening a layer and subtracting its clear shapes in drawing order through vantrix,
// or datatype 1), splitting of long point lists, and the file frame. The output is
// written to an exclusively created temporary name and renamed only on success.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>

#include "common/stream_writer.h"
#include "common/vantrix_api.h"
#include "common/window_helpers.h"
#include "platform/sys/files.h"
#include "siblings/mirrolt/mirrolt.h"

namespace mirrolt {

namespace {

// Longest structure name assignNames gives out, its numbering suffix included.
constexpr int MAX_NAME = 32;
// Both point limits come from the 16-bit record length: 8191 points of 8 bytes and the 4 header
// bytes make 65532, and one point more would pass 65535.
constexpr int MAX_BOUNDARY_POINTS = 8190;  // plus the closing point
constexpr int MAX_PATH_POINTS = 8191;
// Bounds two recursions, the nesting of structures in flatten and the repeated cuts in
// removeHoles. Passing it is a failure, not a shortened result.
constexpr int MAX_DEPTH = 64;

// ---------------------------------------------------------------------------------------
// Output bytes

struct Out {
    std::vector<uint8_t> bytes;

    // Starts a record. The length is big-endian and counts these four bytes as well, so the caller
    // must append exactly payload bytes and payload may not exceed 65531.
    void header(int type, int dataType, size_t payload)
    {
        size_t length = payload + 4;
        bytes.push_back((uint8_t)(length >> 8));
        bytes.push_back((uint8_t)length);
        bytes.push_back((uint8_t)type);
        bytes.push_back((uint8_t)dataType);
    }
    // Keeps the low 16 bits, high byte first, so negative values go out in two's complement and a
    // flag word such as 0x8000 passes unchanged.
    void put16(int v)
    {
        bytes.push_back((uint8_t)((uint16_t)v >> 8));
        bytes.push_back((uint8_t)v);
    }
    void put32(int32_t v)
    {
        uint32_t u = (uint32_t)v;
        for (int s = 24; s >= 0; s -= 8) bytes.push_back((uint8_t)(u >> s));
    }
    void bare(int type) { header(type, 0, 0); }
    void int16(int type, int v)
    {
        header(type, 2, 2);
        put16(v);
    }
    void int16s(int type, const int *v, int n)
    {
        header(type, 2, 2 * (size_t)n);
        for (int i = 0; i < n; i++) put16(v[i]);
    }
    void bits(int type, int v)
    {
        header(type, 1, 2);
        put16(v);
    }
    void int32(int type, int32_t v)
    {
        header(type, 3, 4);
        put32(v);
    }
    void reals(int type, const double *v, int n)
    {
        header(type, 5, 8 * (size_t)n);
        for (int i = 0; i < n; i++) {
            uint8_t b[8];
            ::gdsPutReal8(v[i], b);
            bytes.insert(bytes.end(), b, b + 8);
        }
    }
    // Records have an even length, so an odd text gets a zero byte that the length includes: "TOP"
    // takes 4 payload bytes and its record 8.
    void text(int type, const std::string &s)
    {
        size_t n = s.size() + (s.size() & 1);
        header(type, 6, n);
        bytes.insert(bytes.end(), s.begin(), s.end());
        if (s.size() & 1) bytes.push_back(0);
    }
    // count is in points, not integers; pts must hold twice as many values.
    void xy(const int32_t *pts, size_t count)
    {
        header(GDS_XY, 3, 8 * count);
        for (size_t i = 0; i < 2 * count; i++) put32(pts[i]);
    }
    // Appends only the payload, 12 words or 24 bytes; the caller writes the record header for it
    // first. The two timestamps of six words are the same moment in local time.
    void dates()
    {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        int w[12] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
        for (int i = 0; i < 6; i++) w[6 + i] = w[i];
        for (int v : w) put16(v);
    }
};

// ---------------------------------------------------------------------------------------
// Names

bool validChar(char c)
{
    // Spelled out as ranges so that the result doesn't depend on the locale, as isalnum would.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '?' || c == '$';
}

// Fills outName only. References are looked up by the name as read, so name must stay as it is.
void assignNames(Library &lib, int top)
{
    std::set<std::string> used;
    // The top claims its name before the others are looked at. Another structure read as "TOP"
    // therefore finds it taken and becomes "TOP_1".
    if (top >= 0) {
        lib.structures[(size_t)top].outName = "TOP";
        used.insert("TOP");
        if (lib.structures[(size_t)top].name != "TOP")
            lib.log.push_back("top structure " + lib.structures[(size_t)top].name + " written as TOP");
    }
    // Names that are valid already keep them; the others are fitted around them.
    std::vector<size_t> renamed;
    for (size_t i = 0; i < lib.structures.size(); i++) {
        if ((int)i == top) continue;
        Structure &s = lib.structures[i];
        bool valid = !s.name.empty() && s.name.size() <= (size_t)MAX_NAME;
        for (char c : s.name) valid = valid && validChar(c);
        // insert fails for a name already taken, so the second of two structures with the same
        // valid name joins the ones to be renamed.
        if (valid && used.insert(s.name).second) s.outName = s.name;
        else renamed.push_back(i);
    }
    for (size_t i : renamed) {
        Structure &s = lib.structures[i];
        std::string name;
        for (char c : s.name) name.push_back(validChar(c) ? c : '_');
        if (name.size() > (size_t)MAX_NAME) name.resize(MAX_NAME);
        if (name.empty()) name = "S";
        std::string base = name;
        // The base is shortened to make room for the suffix, so the result stays within 32
        // characters: a full-length name keeps 30 of them before "_1" and 29 before "_10".
        for (int k = 1; used.count(name); k++) {
            std::string suffix = "_" + std::to_string(k);
            name = base.substr(0, MAX_NAME - suffix.size()) + suffix;
        }
        // Each rename counts as a warning, and the count is what run returns.
        lib.warnings++;
        lib.log.push_back("warning: structure \"" + s.name.substr(0, 64) + "\" renamed " + name);
        used.insert(name);
        s.outName = name;
    }
}

// ---------------------------------------------------------------------------------------
// Boolean through vantrix

struct PolySet {
    std::vector<Points> polys;
};

// Twice the signed area by the shoelace sum, positive for counter-clockwise. The index wraps
// round, so no closing point is needed.
long long area2(const Points &p)
{
    long long a = 0;
    size_t n = p.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        a += (long long)p[2 * i] * p[2 * j + 1] - (long long)p[2 * j] * p[2 * i + 1];
    }
    return a;
}

// Boolean results as groups of an outer contour followed by its holes.
std::vector<std::vector<Points>> groups(const std::vector<Points> &contours)
{
    std::vector<std::vector<Points>> out;
    for (const Points &c : contours) {
        // A positive area opens a new group and other contours join the latest one. This relies on
        // vantrix handing back outer contours counter-clockwise with their holes directly behind
        // them.
        if (area2(c) > 0 || out.empty()) out.push_back({c});
        else out.back().push_back(c);
    }
    return out;
}

// Cuts an outer contour with holes into hole-free pieces: the part left and the part
// right of a line through the first hole each lose that hole.
bool removeHoles(const std::vector<Points> &group, std::vector<Points> &out, int depth)
{
    // The recursion ends here: a group without holes is a finished piece.
    if (group.size() == 1) {
        out.push_back(group[0]);
        return true;
    }
    if (depth > MAX_DEPTH) return false;
    // The bounding box of the outer contour, from which the two clip rectangles are built.
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (size_t i = 0; i + 1 < group[0].size(); i += 2) {
        minX = std::min(minX, group[0][i]);
        maxX = std::max(maxX, group[0][i]);
        minY = std::min(minY, group[0][i + 1]);
        maxY = std::max(maxY, group[0][i + 1]);
    }
    int32_t hMin = INT32_MAX, hMax = INT32_MIN;
    for (size_t i = 0; i < group[1].size(); i += 2) {
        hMin = std::min(hMin, group[1][i]);
        hMax = std::max(hMax, group[1][i]);
    }
    // Through the middle of the first hole, so that the hole crosses the line and becomes a notch
    // in the edge of both parts. The sum is taken in 64 bits because two large coordinates would
    // overflow.
    int32_t cut = (int32_t)(((int64_t)hMin + hMax) / 2);
    // One unit of margin puts the rectangles' outer edges beyond the contour; at the ends of the
    // int32_t range the margin is left out, since adding it would wrap.
    minX = minX > INT32_MIN ? minX - 1 : minX;
    maxX = maxX < INT32_MAX ? maxX + 1 : maxX;
    minY = minY > INT32_MIN ? minY - 1 : minY;
    maxY = maxY < INT32_MAX ? maxY + 1 : maxY;
    Points left{minX, minY, cut, minY, cut, maxY, minX, maxY};
    Points right{cut, minY, maxX, minY, maxX, maxY, cut, maxY};
    std::vector<Points> holes(group.begin() + 1, group.end());
    // Subtracting the right rectangle leaves the left part and the other way round. All holes are
    // subtracted in both passes because group[0] alone is the filled outline. For an outline from
    // x 0 to 100 with a hole from 20 to 40 the cut is 30: the first pass leaves 0 to 30 with a
    // notch from 20, the second 30 to 100 with a notch up to 40.
    for (const Points *side : {&right, &left}) {
        std::vector<Points> clips = holes;
        clips.push_back(*side);
        std::vector<Points> part;
        if (!mrlBoolean({group[0]}, clips, VANTRIX_OP_DIFFERENCE, part)) return false;
        // A part may still contain the other holes, or fall into several contours, so it is
        // grouped and cut again.
        for (const std::vector<Points> &g : groups(part))
            if (!removeHoles(g, out, depth + 1)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

struct Writer {
    // References to run's own objects, which must outlive the writer. Warnings met while writing
    // are added to this library.
    Library &lib;
    const Options &options;
    Out out;
    std::map<std::string, int> index;  // structure name as read -> first structure
    int vantrix = -1;                  // handle of the window break

    // Writes one closed boundary, or several when the point list is too long for a record. pts is
    // taken by value because it is trimmed and closed here.
    void boundary(int layer, int datatype, Points pts)
    {
        // Closed rings from the Boolean repeat their first point.
        while (pts.size() >= 4 && pts[0] == pts[pts.size() - 2] && pts[1] == pts.back())
            pts.resize(pts.size() - 2);
        // Fewer than three points are left out without a warning.
        if (pts.size() < 6) return;
        if (pts.size() / 2 > (size_t)MAX_BOUNDARY_POINTS) {
            int *poly = pts.data();
            int count = (int)(pts.size() / 2);
            int **pp = nullptr, *pc = nullptr;
            // The limit is one above MAX_BOUNDARY_POINTS to leave room for a closing point.
            int n = WindowBreak(&poly, &count, 1, MAX_BOUNDARY_POINTS + 1, &pp, &pc, VANTRIX_CLOSE_PIECES,
                                vantrix);
            // A polygon that can't be split costs only itself: the output goes on and the warning
            // count shows the loss.
            if (n < 0) {
                lib.warnings++;
                lib.log.push_back("warning: a polygon of " + std::to_string(count) +
                                  " points could not be split and was dropped");
                return;
            }
            // Each piece is copied and goes through this method again, which strips a repeated
            // first point and closes it anew. The arrays are released only after the last copy.
            for (int i = 0; i < n; i++) boundary(layer, datatype, Points(pp[i], pp[i] + 2 * pc[i]));
            BoolRelease_memory(pp, pc, n);
            return;
        }
        // The closing point is added after the size check, so the XY record holds at most 8191
        // points.
        pts.push_back(pts[0]);
        pts.push_back(pts[1]);
        out.bare(GDS_BOUNDARY);
        out.int16(GDS_LAYER, layer);
        out.int16(GDS_DATATYPE, datatype);
        out.xy(pts.data(), pts.size() / 2);
        out.bare(GDS_ENDEL);
    }

    void path(const Shape &s, int datatype)
    {
        size_t n = s.points.size() / 2;
        // Split at a shared vertex so that the pieces join.
        for (size_t first = 0; first + 1 < n; first += MAX_PATH_POINTS - 1) {
            // The step is one less than the piece size, which makes the shared vertex. Of 10000
            // points the first piece takes 0 to 8190 and the second starts at 8190 with 1810
            // points. The loop stops before a piece of one point could arise.
            size_t count = std::min(n - first, (size_t)MAX_PATH_POINTS);
            out.bare(GDS_PATH);
            out.int16(GDS_LAYER, s.layer);
            out.int16(GDS_DATATYPE, datatype);
            out.int16(GDS_PATHTYPE, s.pathtype);
            out.int32(GDS_WIDTH, s.width);
            out.xy(s.points.data() + 2 * first, count);
            out.bare(GDS_ENDEL);
        }
    }

    // The name must be in index, as the lookup isn't checked here; run drops references to
    // undefined structures before calling.
    void reference(const Reference &r)
    {
        auto it = index.find(r.name);
        out.bare(r.array ? 11 : GDS_SREF);
        out.text(GDS_SNAME, lib.structures[(size_t)it->second].outName);
        bool mag = std::fabs(r.magnification - 1.0) >= 1e-9;
        bool ang = std::fabs(r.angle) >= 1e-9;
        // The transform records are written only when something differs from the default. The flag
        // word must come before magnification and angle, so it is written as 0 when just one of
        // these is set.
        if (r.reflect || mag || ang) {
            out.bits(GDS_STRANS, r.reflect ? 0x8000 : 0);
            if (mag) out.reals(GDS_MAG, &r.magnification, 1);
            if (ang) out.reals(GDS_ANGLE, &r.angle, 1);
        }
        // An array carries its column and row counts and three points: origin, column end and row
        // end. A single placement has just its origin.
        if (r.array) {
            int cr[2] = {r.columns, r.rows};
            out.int16s(19, cr, 2);
            out.xy(r.xy, 3);
        } else {
            out.xy(r.xy, 1);
        }
        out.bare(GDS_ENDEL);
    }
};

// Shapes of one layer under structure s, in drawing order, placed by xf.
bool flatten(Writer &w, int s, const Xf &xf, int layer, std::vector<int> &stack,
             std::vector<std::pair<bool, std::vector<Points>>> &shapes)
{
    // stack holds the structures on the way from the top to this one, so its size is the nesting
    // depth and a structure found in it means a cycle.
    if ((int)stack.size() > MAX_DEPTH) return false;
    stack.push_back(s);
    for (const Element &e : w.lib.structures[(size_t)s].elements) {
        if (e.isReference) {
            auto it = w.index.find(e.ref.name);
            // Skipped in silence, because run warns about undefined names when it writes the
            // structures.
            if (it == w.index.end()) continue;
            if (std::find(stack.begin(), stack.end(), it->second) != stack.end())
                continue;  // a cycle; reported when the hierarchy is written
            // then applies the placement first and the outer transform after it, which takes the
            // child's coordinates straight to those of the top.
            for (const Xf &p : mrlPlacements(e.ref))
                if (!flatten(w, it->second, xf.then(p), layer, stack, shapes)) return false;
            continue;
        }
        const Shape &sh = e.shape;
        if (sh.layer != layer) continue;
        std::vector<Points> polys;
        if (sh.kind == SHAPE_BOUNDARY) {
            polys.push_back(xf.apply(sh.points));
        } else {
            // The square root of the determinant is the total magnification, whatever the
            // rotation; fabs handles mirrored placements. At a magnification of 2 the determinant
            // is 4, so a width of 10 becomes 20. The points need no such step, as xf scales them.
            double scale = std::sqrt(std::fabs(xf.a * xf.d - xf.b * xf.c));
            Points placed = xf.apply(sh.points);
            polys = mrlPathPolygons(placed, (int)std::lround(sh.width * scale), sh.pathtype, w.lib);
        }
        // All pieces of one path share one entry, so they keep a single place in the drawing
        // order.
        if (!polys.empty()) shapes.push_back({sh.clear, std::move(polys)});
    }
    stack.pop_back();
    return true;
}

// A flattened layer: dark shapes added and clear shapes subtracted in drawing order.
bool subtractLayer(Writer &w, int top, int layer, std::vector<Points> &pieces)
{
    std::vector<std::pair<bool, std::vector<Points>>> shapes;
    std::vector<int> stack;
    if (!flatten(w, top, Xf(), layer, stack, shapes)) return false;
    // The running result is kept as hole-free pieces: vantrix reads every input polygon on
    // its own, so a hole handed back as a polygon of its own would be filled again.
    std::vector<Points> result, darks, clears;
    // Brings result up to date: the old result and the waiting dark polygons, minus the waiting
    // clear ones, in one Boolean. Both waiting lists are empty afterwards.
    auto settle = [&](int op) {
        std::vector<Points> subjects = result;
        subjects.insert(subjects.end(), darks.begin(), darks.end());
        darks.clear();
        // Clear shapes drawn before anything dark have nothing to cut and must not linger, or they
        // would cut dark shapes drawn later.
        if (subjects.empty()) {
            clears.clear();
            return true;
        }
        std::vector<Points> contours;
        bool ok = mrlBoolean(subjects, clears, op, contours);
        clears.clear();
        result.clear();
        // The contours are cut free of holes before they go into result, since result is fed back
        // as subjects in the next round. After a failure the remaining groups are skipped.
        for (const std::vector<Points> &g : groups(contours)) ok = ok && removeHoles(g, result, 0);
        return ok;
    };
    for (auto &[clear, polys] : shapes) {
        // Neighbouring shapes of one polarity are collected; a dark shape after clear ones forces
        // the subtraction first, so that earlier clears can't cut it. Dark A, clear B, dark C
        // gives (A - B) joined with C.
        if (!clear && !clears.empty() && !settle(VANTRIX_OP_DIFFERENCE)) return false;
        std::vector<Points> &to = clear ? clears : darks;
        to.insert(to.end(), polys.begin(), polys.end());
    }
    // Handles what is still waiting at the end. With only dark shapes the union still merges their
    // overlaps.
    if (!settle(clears.empty() ? VANTRIX_OP_UNION : VANTRIX_OP_DIFFERENCE)) return false;
    pieces = std::move(result);
    return true;
}

// Whether two names reach the same file (a KDV file named as the output is read, not removed).
bool sameFile(const std::string &a, const std::string &b)
{
    // Compares device and inode, so different spellings and links to one file count as the same.
    // If either name can't be examined, the answer is no.
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// argv[1] is the KDV file and the options follow in any order; the last "-o:" wins. Unknown
// arguments are passed over, and a null pointer ends the list early.
bool parseOptions(int argc, char **argv, Options &o, std::string &error)
{
    if (argc < 2 || !argv || !argv[1]) {
        error = "no KDV file given";
        return false;
    }
    o.kdvPath = argv[1];
    for (int i = 2; i < argc && argv[i]; i++) {
        std::string a = argv[i];
        if (a.rfind("-o:", 0) == 0) o.outPath = a.substr(3);
        else if (a == "-boolout") o.boolout = true;
        else if (a == "-inclzwp") o.inclzwp = true;
        else if (a == "-debug" || a == "-debugx") o.debug = true;
        // -conn, -mrgballs and -pentax:N are accepted and change nothing here.
    }
    if (o.outPath.empty()) {
        error = "no output given (-o:)";
        return false;
    }
    return true;
}

// The engine's progress dialog only sees its messages while we pump them (its Cancel
// button sets the flag); a silent run passes no dialog.
bool cancelled(HWND dialog, const int32_t *cancel)
{
    // Pumped before the flag is read, so that a click still waiting in the queue counts in this
    // very check. cancel may be null.
    if (dialog) uiPumpWindow(dialog);
    return cancel && *cancel;
}

// Returns -1 for a failure or a cancel, otherwise the number of warnings. The whole file is built
// in memory and reaches the disk in one step at the end, so a cancel before that leaves no partial
// output.
int run(int argc, char **argv, HWND dialog, int32_t *cancel)
{
    Options options;
    Library lib;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "mirrolt: %s\n", error.c_str());
        return -1;
    }
    // What an earlier run left under the output name goes first: whatever stops this run
    // (a failure, a cancel, the process killed while writing), the caller finds no file
    // there that it could take for this run's result.
    // A device or pipe under the output name is no earlier output: it is neither removed nor
    // replaced.
    struct stat outStat;
    // lstat looks at the name itself, so a symbolic link is judged as a link and not by what it
    // points to. The unlink below then removes the link and leaves its target alone.
    if (lstat(options.outPath.c_str(), &outStat) == 0 && !S_ISREG(outStat.st_mode) &&
        !S_ISLNK(outStat.st_mode)) {
        std::fprintf(stderr, "mirrolt: %s is not a file that can be written\n", options.outPath.c_str());
        return -1;
    }
    // When input and output are the same file it is kept for reading, and the final rename
    // replaces it. An output that doesn't exist yet is no error.
    if (!sameFile(options.outPath, options.kdvPath) && ::unlink(options.outPath.c_str()) != 0 &&
        errno != ENOENT) {
        std::fprintf(stderr, "mirrolt: cannot remove the earlier %s: %s\n", options.outPath.c_str(),
                     std::strerror(errno));
        return -1;
    }
    if (!mrlReadKdv(options, lib, error)) {
        std::fprintf(stderr, "mirrolt: %s\n", error.c_str());
        return -1;
    }
    if (cancelled(dialog, cancel)) return -1;
    Writer w{lib, options, {}, {}, vantrixInit_MT()};
    // Closes the vantrix handle on each way out of run, the early returns and exceptions included.
    // A negative handle was never opened.
    struct CloseVantrix {
        int handle;
        ~CloseVantrix()
        {
            if (handle >= 0) vantrixClose_MT(handle);
        }
    } closeVantrix{w.vantrix};
    // emplace keeps the first entry, so when a name occurs twice references go to the structure
    // read first.
    for (size_t i = 0; i < lib.structures.size(); i++) w.index.emplace(lib.structures[i].name, (int)i);
    int top = mrlFindTop(lib);
    assignNames(lib, top);

    // Layers with clear shapes, and (with -boolout) their flattened dark geometry.
    std::set<int> clearLayers;
    for (const Structure &s : lib.structures)
        for (const Element &e : s.elements)
            if (!e.isReference && e.shape.clear) clearLayers.insert(e.shape.layer);
    std::map<int, std::vector<Points>> flat;
    // Flattening needs a top structure to start from. Without -boolout the map stays empty, and
    // the clear shapes go out with their own datatype further down.
    if (options.boolout && top >= 0) {
        for (int layer : clearLayers) {
            if (cancelled(dialog, cancel)) return -1;
            // The Booleans run before any output is built, and a layer that fails ends the run:
            // writing it without its clear shapes would turn openings into solid areas.
            if (!subtractLayer(w, top, layer, flat[layer])) {
                std::fprintf(stderr,
                             "mirrolt: the clear shapes of layer %d cannot be "
                             "subtracted\n",
                             layer);
                return -1;
            }
            lib.log.push_back("layer " + std::to_string(layer) +
                              " flattened: " + std::to_string(flat[layer].size()) + " polygons");
        }
    }

    Out &o = w.out;
    // The stream has a fixed order: header, library with dates, name and units, the structures,
    // then the end record. The 24 in the header calls is the size of what dates appends.
    o.int16(GDS_HEADER, 600);
    o.header(GDS_BGNLIB, 2, 24);
    o.dates();
    o.text(GDS_LIBNAME, lib.libName.empty() ? std::string("MIRROLT") : lib.libName);
    o.reals(GDS_UNITS, lib.units, 2);
    for (size_t i = 0; i < lib.structures.size(); i++) {
        if (cancelled(dialog, cancel)) return -1;
        Structure &s = lib.structures[i];
        o.header(GDS_BGNSTR, 2, 24);
        o.dates();
        o.text(GDS_STRNAME, s.outName);
        for (const Element &e : s.elements) {
            if (e.isReference) {
                auto it = w.index.find(e.ref.name);
                if (it == w.index.end()) {
                    lib.warnings++;
                    lib.log.push_back("warning: reference to undefined structure \"" +
                                      e.ref.name.substr(0, 64) + "\" dropped");
                    continue;
                }
                // Compares positions, not names: a second structure of the same name that refers
                // to that name means the first one, and this is no self-reference.
                if (it->second == (int)i) {
                    lib.warnings++;
                    lib.log.push_back("warning: structure " + s.outName +
                                      " refers to itself; reference dropped");
                    continue;
                }
                w.reference(e.ref);
                continue;
            }
            const Shape &sh = e.shape;
            // Skipped in whichever structure it occurs, because the flattened pieces already
            // contain its placed copies; writing it too would cover the cleared areas again.
            if (options.boolout && clearLayers.count(sh.layer))
                continue;  // written flattened into the top structure
            // Without flattening, the datatype is the only thing that tells a reader clear shapes
            // from dark ones.
            int datatype = sh.clear ? 1 : 0;
            if (sh.kind == SHAPE_BOUNDARY) w.boundary(sh.layer, datatype, sh.points);
            else w.path(sh, datatype);
        }
        // The pieces are in the top's coordinates, so they belong in that structure alone. They
        // can be moved out because flat isn't used again.
        if ((int)i == top)
            for (auto &[layer, pieces] : flat)
                for (Points &p : pieces) w.boundary(layer, 0, std::move(p));
        o.bare(GDS_ENDSTR);
    }
    o.bare(GDS_ENDLIB);
    // Fills the last 2048-byte block with zeros: 5000 bytes leave a rest of 904 and grow to 6144.
    // A length that already fits gets nothing added.
    size_t rest = o.bytes.size() % 2048;
    if (rest) o.bytes.resize(o.bytes.size() + 2048 - rest, 0);

    // Last chance to cancel; from here on the output is written and kept.
    if (cancelled(dialog, cancel)) return -1;
    if (!mrlWriteFileExclusive(options.outPath, o.bytes.data(), o.bytes.size(), error)) {
        std::fprintf(stderr, "mirrolt: %s\n", error.c_str());
        return -1;
    }
    // The log is an extra: if it can't be opened, the run still succeeds.
    if (options.debug) {
        FILE *log = std::fopen((options.outPath + ".log").c_str(), "w");
        if (log) {
            std::fprintf(log, "mirrolt %s -> %s\n", options.kdvPath.c_str(), options.outPath.c_str());
            for (const std::string &line : lib.log) std::fprintf(log, "%s\n", line.c_str());
            std::fprintf(log, "warnings %d\n", lib.warnings);
            std::fclose(log);
        }
    }
    return lib.warnings;
}

}  // namespace

}  // namespace mirrolt

// Exported with C linkage. Exceptions derived from std::exception, such as running out of memory,
// are turned into the failure code here, because a C caller couldn't handle them. The dialog comes
// in as a plain integer and is made unsigned first so that its bits aren't sign-extended.
extern "C" __attribute__((visibility("default"))) int32_t mirrolt_ordinal_1(int argc, char **argv,
                                                                            int32_t dialog, int32_t *cancel)
{
    try {
        return mirrolt::run(argc, argv, HWND((uint32_t)dialog), cancel);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mirrolt: %s\n", e.what());
        return -1;
    }
}
