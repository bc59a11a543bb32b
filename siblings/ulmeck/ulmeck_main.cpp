// ulmeck's program: "<in> <out> <top> <layer list> [<expressions>] <options>". The i-th
// expression (separated by ';') fills the i-th number of the layer list: "+n" layers united,
// less the "-n" layers, "pn" layer n taken flat. Options that change the result: -incrsizing:
// (round joins), -window:x1,y1,x2,y2 and -clip:<polygon-window file> (intersection), -maxpts:
// (pieces of at most that many points), -leonov (hole-free), -emblevel (one output layer per
// nesting level), -margin:x,y (reversal inside the enlarged extents), -grid: (snap), -pzwpab
// (closed zero-width paths taken as the boundaries they enclose), -errlayer (the open ones put
// on an error layer above the others), -pentax:N (a safe layer N, a copy of layer 1). Others
// are logged. Writes <out> (GDSII) and <out> with the extension ".log".
#include <clipper.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "common/vantrix_api.h"
#include "siblings/ulmeck/ulmeck.h"

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using ulmeck::FlatLibrary;
using ulmeck::Points;

// EXIT_READ also stands for an unreadable window file, and EXIT_WRITE for a region that could not
// be broken up.
constexpr int EXIT_DONE = 0, EXIT_USAGE = 1, EXIT_READ = 2, EXIT_WRITE = 3;
// With the closing point the writer adds, 8190 points become 8191, whose 65528 bytes plus the 4 of
// the header still fit a record's 16-bit length.
constexpr int GDS_MAX_POINTS = 8190;

// The command line as parsed. Lengths (sizing, grid, window, margins) are in user units until run
// scales them. outputs and expressions belong together by index, and pentax is -1 when no safe
// layer is asked for.
struct Options {
    std::string in, out, top;
    std::vector<int> outputs;
    std::vector<std::string> expressions;
    double sizing = 0, grid = 0, arcTolerance = 0;
    bool hasWindow = false;
    double window[4] = {};
    std::string clipFile;
    int maxpts = 0;
    bool leonov = false, emblevel = false, margin = false;
    bool pzwpab = false, errlayer = false;
    int pentax = -1;
    double margins[2] = {};
    std::vector<std::string> logged;
};

// Tells the optional expression argument from the first option: a sign must have a digit behind
// it, so "+1+2;-3" passes and "-window:..." does not.
bool isExpression(const std::string &s)
{
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == ';' || isdigit((unsigned char)c)) continue;
        if ((c == '+' || c == '-' || c == 'p') && i + 1 < s.size() && isdigit((unsigned char)s[i + 1]))
            continue;
        return false;
    }
    return true;
}

// Empty fields are kept, so "+1;;+3" gives three entries and the third expression still meets the
// third output layer.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = s.find(sep, start)) != std::string::npos; start = at + 1)
        out.push_back(s.substr(start, at - start));
    out.push_back(s.substr(start));
    return out;
}

// Fails on fewer than four arguments or on a layer entry that does not start with a digit, which
// includes the empty entry after a trailing ';'. Options never make it fail.
bool parse(const std::vector<std::string> &args, Options &o)
{
    if (args.size() < 4) return false;
    o.in = args[0], o.out = args[1], o.top = args[2];
    for (const std::string &n : split(args[3], ';')) {
        if (n.empty() || !isdigit((unsigned char)n[0])) return false;
        o.outputs.push_back(atoi(n.c_str()));
    }
    size_t next = 4;
    if (next < args.size() && isExpression(args[next])) o.expressions = split(args[next++], ';');
    for (; next < args.size(); ++next) {
        const std::string &a = args[next];
        // Returns the text behind key when the argument starts with it, else null, so each test
        // below also delivers the option's value.
        auto value = [&](const char *key) -> const char * {
            size_t n = strlen(key);
            return a.compare(0, n, key) == 0 ? a.c_str() + n : nullptr;
        };
        if (const char *v = value("-incrsizing:")) {
            o.sizing = atof(v);
        } else if (const char *v = value("-grid:")) {
            o.grid = atof(v);
        } else if (const char *v = value("-window:")) {
            // The window takes effect only if all four numbers are read.
            o.hasWindow =
                sscanf(v, "%lf,%lf,%lf,%lf", &o.window[0], &o.window[1], &o.window[2], &o.window[3]) == 4;
        } else if (const char *v = value("-clip:")) {
            o.clipFile = v;
        } else if (const char *v = value("-maxpts:")) {
            o.maxpts = atoi(v);
        } else if (const char *v = value("-margin:")) {
            o.margin = sscanf(v, "%lf,%lf", &o.margins[0], &o.margins[1]) == 2;
        } else if (a == "-leonov") {
            o.leonov = true;
        } else if (a == "-emblevel") {
            o.emblevel = true;
        } else if (a == "-pzwpab") {
            o.pzwpab = true;
        } else if (a == "-errlayer") {
            o.errlayer = true;
        } else if (const char *v = value("-pentax:")) {
            o.pentax = atoi(v);
        } else {
            // Unknown options do not stop the job; run lists them in the log.
            o.logged.push_back(a);
        }
    }
    return true;
}

Paths toPaths(const std::vector<Points> &polygons)
{
    Paths out;
    for (const Points &p : polygons) {
        Path path;
        for (size_t i = 0; i + 1 < p.size(); i += 2) path.push_back(IntPoint(p[i], p[i + 1]));
        out.push_back(path);
    }
    return out;
}

// Clipper's 64-bit coordinates are cut to 32 bits here, so they must lie within the GDSII
// coordinate range.
Points toPoints(const Path &path)
{
    Points p;
    for (const IntPoint &q : path) p.push_back((int32_t)q.X), p.push_back((int32_t)q.Y);
    return p;
}

// Under the non-zero rule an area is filled where the windings do not add up to 0. Clipper returns
// outer contours and holes with opposite orientation, so a result can be passed in again and keeps
// its holes.
Paths boolean(const Paths &subject, const Paths &clip, ClipperLib::ClipType type)
{
    ClipperLib::Clipper c;
    c.AddPaths(subject, ClipperLib::ptSubject, true);
    c.AddPaths(clip, ClipperLib::ptClip, true);
    Paths out;
    c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return out;
}

Paths unite(const Paths &p) { return boolean(p, {}, ClipperLib::ctUnion); }

// Each polygon's own winding does not matter: every input polygon is taken as filled.
Paths filled(const std::vector<Points> &polygons)
{
    Paths all;
    for (Path p : toPaths(polygons)) {
        // Two overlapping polygons wound in opposite directions would add up to 0 and leave a gap
        // where they overlap. With one direction for all, the overlap counts 2 and is filled.
        if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
        all.push_back(p);
    }
    return unite(all);
}

// The corners run counter-clockwise when x1 < x2 and y1 < y2, which matches the windows that
// readWindows turns the same way. Each is rounded to a whole database unit.
Paths rectangle(double x1, double y1, double x2, double y2)
{
    return {{IntPoint(std::llround(x1), std::llround(y1)), IntPoint(std::llround(x2), std::llround(y1)),
             IntPoint(std::llround(x2), std::llround(y2)), IntPoint(std::llround(x1), std::llround(y2))}};
}

// Polygon windows: a count, then per window its point count and "x y" lines in user units.
bool readWindows(const std::string &path, double dbPerUser, Paths &out)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f) return false;
    int count = 0;
    bool ok = fscanf(f, "%d", &count) == 1 && count >= 0;
    for (int w = 0; ok && w < count; ++w) {
        int n = 0;
        ok = fscanf(f, "%d", &n) == 1 && n >= 3;
        Path p;
        for (int i = 0; ok && i < n; ++i) {
            double x, y;
            ok = fscanf(f, "%lf %lf", &x, &y) == 2;
            p.push_back(IntPoint(std::llround(x * dbPerUser), std::llround(y * dbPerUser)));
        }
        if (ok) {
            // One direction for all windows makes overlapping ones add up instead of cancelling.
            // They are appended to out, so a -window rectangle already there stays and the job
            // keeps what lies in either.
            if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
            out.push_back(p);
        }
    }
    fclose(f);
    return ok;
}

void bounds(const Paths &p, double box[4])
{
    // An empty region leaves this inverted box, so callers have to test for emptiness before they
    // use the result.
    box[0] = box[1] = 1e300, box[2] = box[3] = -1e300;
    for (const Path &q : p)
        for (const IntPoint &v : q) {
            box[0] = std::min(box[0], (double)v.X), box[1] = std::min(box[1], (double)v.Y);
            box[2] = std::max(box[2], (double)v.X), box[3] = std::max(box[3], (double)v.Y);
        }
}

// Outer contours of a region, with its holes cut open: a vertical line through the middle of
// every hole splits the region into slabs, in which each hole is a notch.
std::vector<Path> holeFree(const Paths &region)
{
    // The tree tells holes from outer contours; a flat list of paths would show it only through
    // their orientation.
    ClipperLib::PolyTree tree;
    ClipperLib::Clipper c;
    c.AddPaths(region, ClipperLib::ptSubject, true);
    c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    std::vector<Path> outers;
    std::vector<ClipperLib::cInt> cuts;
    for (ClipperLib::PolyNode *n = tree.GetFirst(); n; n = n->GetNext()) {
        if (!n->IsHole()) {
            outers.push_back(n->Contour);
            continue;
        }
        ClipperLib::cInt lo = n->Contour[0].X, hi = lo;
        for (const IntPoint &v : n->Contour) lo = std::min(lo, v.X), hi = std::max(hi, v.X);
        // A hole from x = 40 to 60 gives a cut at 50. In a region from 0 to 100 the slabs then run
        // from -1 to 50 and from 50 to 101, and each has a notch 10 wide.
        cuts.push_back((lo + hi) / 2);
    }
    if (cuts.empty()) return outers;
    double b[4];
    bounds(region, b);
    std::sort(cuts.begin(), cuts.end());
    // Holes with the same middle share one cut; a repeated one would make a slab of no width.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    // The outer edges lie one unit beyond the region, so the slabs cover it completely.
    std::vector<double> edges = {b[0] - 1};
    for (ClipperLib::cInt x : cuts) edges.push_back((double)x);
    edges.push_back(b[2] + 1);
    std::vector<Path> pieces;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        Paths slab = boolean(region, rectangle(edges[i], b[1] - 1, edges[i + 1], b[3] + 1),
                             ClipperLib::ctIntersection);
        // Only outer contours are kept; Clipper gives holes the other orientation.
        for (Path &q : slab)
            if (ClipperLib::Orientation(q)) pieces.push_back(q);
    }
    return pieces;
}

// Hole-free pieces of at most limit points (the window break of vantrix for long ones).
bool breakUp(const Paths &region, int limit, std::vector<Points> &out)
{
    for (const Path &piece : holeFree(region)) {
        Points p = toPoints(piece);
        if ((int)piece.size() <= limit) {
            out.push_back(p);
            continue;
        }
        int *polys[1] = {p.data()};
        int counts[1] = {(int)piece.size()};
        int handle = vantrixInit_MT();
        int **pieces = nullptr;
        int *pieceCounts = nullptr;
        // WindowBreak refuses limits below 4, so smaller ones are raised. The 0 asks for pieces
        // without a repeated first point, which leaves the whole limit to real vertices.
        int n = WindowBreak(polys, counts, 1, std::max(limit, 4), &pieces, &pieceCounts, 0, handle);
        vantrixClose_MT(handle);
        // On failure WindowBreak hands out no arrays, so there is nothing to release.
        if (n < 0) return false;
        // The pieces are copied before BoolRelease_memory frees the library's arrays.
        for (int i = 0; i < n; ++i) out.push_back(Points(pieces[i], pieces[i] + 2 * pieceCounts[i]));
        BoolRelease_memory(pieces, pieceCounts, n);
    }
    return true;
}

// The expression's region: its + layers united less its - layers ("p" layers added flat).
Paths evaluate(const std::string &expression, FlatLibrary &in)
{
    Paths plus, minus;
    for (size_t i = 0; i < expression.size();) {
        // Each term is one character followed by a layer number: "+1+2-3" puts layers 1 and 2 into
        // plus and 3 into minus. A 'p' term goes to plus as well.
        char sign = expression[i++];
        size_t start = i;
        while (i < expression.size() && isdigit((unsigned char)expression[i])) i++;
        int layer = atoi(expression.substr(start, i - start).c_str());
        // on adds a layer the input lacks as an empty one, so naming it contributes nothing and is
        // no error.
        Paths shapes = filled(in.on(layer));
        Paths &to = sign == '-' ? minus : plus;
        to.insert(to.end(), shapes.begin(), shapes.end());
    }
    // The subtraction comes after all terms are collected, so "-3+1" means the same as "+1-3". An
    // empty expression gives an empty region.
    return boolean(unite(plus), unite(minus), ClipperLib::ctDifference);
}

// Reads the input, then takes each output layer through a fixed chain: expression, sizing, window,
// margin reversal, grid, partition. The order shapes the result: sizing comes before the window so
// that grown edges are still cut at it, and the grid comes last so that it also catches the edges
// the earlier steps made. Nothing is written until all layers are done, and the log follows the
// GDSII file.
int run(const std::vector<std::string> &args)
{
    Options o;
    if (!parse(args, o)) {
        fprintf(stderr, "usage: ulmeck <in> <out> <top> <layers> [<expressions>] [options]\n");
        return EXIT_USAGE;
    }
    char logPath[PATH_BUFFER_SIZE];
    // ".log" and the terminator take 5 characters, so the name fits the buffer even when it has no
    // extension to replace.
    if (o.out.size() + 5 >= sizeof logPath) {
        fprintf(stderr, "ulmeck: the output name %s is too long\n", o.out.c_str());
        return EXIT_USAGE;
    }
    pathReplaceExt(logPath, o.out.c_str(), ".log");
    FlatLibrary in;
    // Has to be set before the read, which otherwise drops zero-width paths.
    in.keepChains = true;
    std::string error;
    if (!ulmeck::ulmReadGds(o.in, o.top, in, error)) {
        fprintf(stderr, "ulmeck: %s\n", error.c_str());
        return EXIT_READ;
    }
    // Open zero-width chains of the layers the expressions name, for the error layer.
    std::vector<int> named;
    // atoi stops at the next sign, so "+1-12" yields 1 at the first character and 12 at the third.
    for (const std::string &e : o.expressions)
        for (size_t at = 0; at + 1 < e.size(); ++at)
            if ((e[at] == '+' || e[at] == '-' || e[at] == 'p') && isdigit((unsigned char)e[at + 1]))
                named.push_back(atoi(e.c_str() + at + 1));
    std::vector<Points> open;
    for (ulmeck::LayerShapes &l : in.chains) {
        const bool isNamed = std::find(named.begin(), named.end(), l.layer) != named.end();
        for (Points &p : l.polygons) {
            // Eight values are a triangle with its first point repeated, the least that can
            // enclose an area. Shorter chains count as open.
            const bool closed = p.size() >= 8 && p[0] == p[p.size() - 2] && p[1] == p.back();
            // Closed chains join the input layer without their repeated point, before any
            // expression is evaluated, so they act like drawn boundaries.
            if (closed && o.pzwpab) in.on(l.layer).push_back(Points(p.begin(), p.end() - 2));
            else if (!closed && isNamed) open.push_back(p);
        }
    }
    // With 0.001 user units per database unit this is 1000, the factor for every length from the
    // options.
    const double dbPerUser = 1.0 / in.units[0];
    Paths windows;
    if (o.hasWindow) {
        double *w = o.window;
        // Sorting the coordinates lets the option name any two opposite corners.
        windows = rectangle(std::min(w[0], w[2]) * dbPerUser, std::min(w[1], w[3]) * dbPerUser,
                            std::max(w[0], w[2]) * dbPerUser, std::max(w[1], w[3]) * dbPerUser);
    }
    if (!o.clipFile.empty() && !readWindows(o.clipFile, dbPerUser, windows)) {
        fprintf(stderr, "ulmeck: cannot read the windows of %s\n", o.clipFile.c_str());
        return EXIT_READ;
    }
    FlatLibrary out;
    out.units[0] = in.units[0], out.units[1] = in.units[1];
    std::vector<int> counts;
    int sequential = 1;
    for (size_t i = 0; i < o.outputs.size(); ++i) {
        std::string expression = i < o.expressions.size() ? o.expressions[i] : "";
        Paths region = evaluate(expression, in);
        if (o.sizing != 0 && !region.empty()) {
            // The arc tolerance is 0.001 user units but at least 0.25 database units, so 1 at 1000
            // units per user unit. The first argument, a miter limit, has no effect on round
            // joins.
            ClipperLib::ClipperOffset offset(2.0, std::max(0.25, 0.001 * dbPerUser));
            offset.AddPaths(region, ClipperLib::jtRound, ClipperLib::etClosedPolygon);
            offset.Execute(region, o.sizing * dbPerUser);
        }
        if (!windows.empty()) region = boolean(region, windows, ClipperLib::ctIntersection);
        if (o.margin) {
            double b[4];
            bounds(region, b);
            // bounds gives no usable box for an empty region, so that stays empty instead of being
            // reversed.
            if (!region.empty())
                region = boolean(rectangle(b[0] - o.margins[0] * dbPerUser, b[1] - o.margins[1] * dbPerUser,
                                           b[2] + o.margins[0] * dbPerUser, b[3] + o.margins[1] * dbPerUser),
                                 region, ClipperLib::ctDifference);
        }
        if (o.grid > 0) {
            // A grid of 0.005 at 1000 units per user unit gives g = 5, so 12 goes to 10 and 13 to
            // 15. Snapped vertices can meet and edges can cross, which the union afterwards
            // resolves.
            double g = o.grid * dbPerUser;
            for (Path &p : region)
                for (IntPoint &v : p)
                    v.X = std::llround(std::round(v.X / g) * g), v.Y = std::llround(std::round(v.Y / g) * g);
            region = unite(region);
        }
        if (o.emblevel) {
            // One layer per nesting level: outer outlines, their holes, islands in them, ...
            ClipperLib::PolyTree tree;
            ClipperLib::Clipper c;
            c.AddPaths(region, ClipperLib::ptSubject, true);
            c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
            std::vector<std::vector<Points>> levels;
            // Each node waits with its depth: a ring with an island in its hole has the outer
            // contour at 0, the hole at 1 and the island at 2, so it fills three layers.
            std::vector<std::pair<ClipperLib::PolyNode *, size_t>> stack;
            for (ClipperLib::PolyNode *n : tree.Childs) stack.push_back({n, 0});
            while (!stack.empty()) {
                auto [n, depth] = stack.back();
                stack.pop_back();
                if (levels.size() <= depth) levels.resize(depth + 1);
                levels[depth].push_back(toPoints(n->Contour));
                for (ClipperLib::PolyNode *k : n->Childs) stack.push_back({k, depth + 1});
            }
            // An empty region still takes one layer number and one entry in the counts.
            if (levels.empty()) levels.resize(1);
            for (std::vector<Points> &level : levels) {
                std::vector<Points> pieces;
                // A level holds contours without their children. Those of holes run clockwise, but
                // the non-zero union in breakUp fills them like the others.
                if (!breakUp(toPaths(level), o.maxpts > 0 ? o.maxpts : GDS_MAX_POINTS, pieces))
                    return EXIT_WRITE;
                // Layers are numbered from 1 on across all outputs; the numbers of the layer list
                // are not used in this mode.
                out.on(sequential++) = pieces;
            }
            counts.push_back((int)levels.size());
        } else {
            // -maxpts can lower the limit but not raise it above what a record holds.
            int limit = o.maxpts > 0 ? std::min(o.maxpts, GDS_MAX_POINTS) : GDS_MAX_POINTS;
            std::vector<Points> pieces;
            if (o.leonov || o.maxpts > 0) {
                if (!breakUp(region, limit, pieces)) return EXIT_WRITE;
            } else {
                // Without -leonov or -maxpts the contours go out as they are, holes as outlines of
                // their own.
                for (const Path &p : region) pieces.push_back(toPoints(p));
            }
            // Expressions for the same layer number add up on it.
            std::vector<Points> &to = out.on(o.outputs[i]);
            to.insert(to.end(), pieces.begin(), pieces.end());
            counts.push_back(1);
        }
    }
    // The safe layer and the error layer come above every layer made so far.
    int highest = 0, entries = 0;
    for (const ulmeck::LayerShapes &l : out.layers) highest = std::max(highest, l.layer);
    for (int c : counts) entries += c;
    if (o.pentax >= 0) {
        // A copy is needed because on may move the layer list when it adds the safe layer, which
        // would leave a reference to layer 1 dangling.
        std::vector<Points> copy = out.on(1);
        out.on(o.pentax) = copy;
        highest = std::max(highest, o.pentax);
    }
    int errorLayer = -1;
    if (o.errlayer) {
        // Three outputs that all name layer 1 give highest 1 and 3 entries, so the error layer is
        // 4. Outputs 1 and 5 with a safe layer 9 give 10.
        errorLayer = std::max(highest, entries) + 1;
        out.chainsOn(errorLayer) = open;
    }
    if (!ulmeck::ulmWriteGds(o.out, o.top, out, error)) {
        fprintf(stderr, "ulmeck: %s\n", error.c_str());
        return EXIT_WRITE;
    }
    std::string log =
        "ulmeck v" + std::to_string(ULMECK_VERSION_MAJOR) + "." + std::to_string(ULMECK_VERSION_MINOR) + "\n";
    for (const std::string &a : o.logged) log += "option " + a + "\n";
    log += "Initial layers:\n---------------\n";
    for (size_t i = 0; i < o.outputs.size(); ++i) log += (i ? " " : "") + std::to_string(o.outputs[i]);
    log += "\nLayer counts/per job:\n---------------------\n";
    // One number per output: how many layers it filled, which is 1 unless -emblevel spread it over
    // its nesting levels.
    for (size_t i = 0; i < counts.size(); ++i) log += (i ? " " : "") + std::to_string(counts[i]);
    // Both numbers are -1 when the option was not given.
    log += "\nPentax safe layer:\n------------------\n" + std::to_string(o.pentax) +
           "\nError layer:\n------------\n" + std::to_string(errorLayer) + "\n";
    if (!mirrolt::mrlWriteFileExclusive(logPath, log.data(), log.size(), error)) {
        fprintf(stderr, "ulmeck: %s\n", error.c_str());
        return EXIT_WRITE;
    }
    return EXIT_DONE;
}

}  // namespace

// ulmRunProgram does not return; the value of run reaches the system as the exit code through it.
int main(int argc, char **argv) { ulmeck::ulmRunProgram(argc, argv, run); }
