// vantrix: polygon Boolean and window break library. The Boolean is Clipper's; the break
// cuts an outline along inner diagonals between its own vertices, so the pieces tile it
// exactly, and falls back to clipping by half planes where no diagonal is found.
#include "common/vantrix_api.h"

#include <clipper.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

using Cl = ClipperLib::IntPoint;
using Path = ClipperLib::Path;
using Paths = ClipperLib::Paths;

int gOpenCount = 0;  // callers holding a handle (there is one context, handle 0)

// Diagonals tried on one outline (balanced ones, then ears) before it is cut by half
// planes instead.
constexpr int MAX_DIAGONAL_TRIES = 256;
constexpr int MAX_EAR_TRIES = 256 + 1024;
constexpr size_t DIAGONAL_STARTS = 32;
// Half-plane cuts nested deeper than this mean an outline we cannot cut.
constexpr int MAX_CUT_DEPTH = 256;

int64_t cross(const Cl &o, const Cl &a, const Cl &b)
{
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
}

int sign(int64_t v) { return (v > 0) - (v < 0); }

// Twice the signed area (positive counter-clockwise).
int64_t area2(const Path &p)
{
    int64_t s = 0;
    for (size_t i = 0, n = p.size(); i < n; i++) {
        const Cl &a = p[i], &b = p[(i + 1) % n];
        s += a.X * b.Y - b.X * a.Y;
    }
    return s;
}

bool onSegment(const Cl &a, const Cl &b, const Cl &q)
{
    return cross(a, b, q) == 0 && std::min(a.X, b.X) <= q.X && q.X <= std::max(a.X, b.X) &&
           std::min(a.Y, b.Y) <= q.Y && q.Y <= std::max(a.Y, b.Y);
}

// Whether the direction a->b leaves vertex i into the inside of the counter-clockwise
// outline p.
bool inCone(const Path &p, size_t i, const Cl &b)
{
    size_t n = p.size();
    const Cl &a = p[i], &next = p[(i + 1) % n], &prev = p[(i + n - 1) % n];
    if (cross(a, next, prev) >= 0)  // convex corner (or straight)
        return cross(a, b, prev) > 0 && cross(b, a, next) > 0;
    return !(cross(a, b, next) >= 0 && cross(b, a, prev) >= 0);
}

// Whether vertices i and j of the counter-clockwise outline p see each other inside it.
bool isDiagonal(const Path &p, size_t i, size_t j)
{
    size_t n = p.size();
    const Cl &a = p[i], &b = p[j];
    if (a == b || !inCone(p, i, b) || !inCone(p, j, a)) return false;
    for (size_t k = 0; k < n; k++) {
        if (k != i && k != j && onSegment(a, b, p[k])) return false;
    }
    for (size_t k = 0; k < n; k++) {
        size_t k1 = (k + 1) % n;
        if (k == i || k == j || k1 == i || k1 == j) continue;
        const Cl &c = p[k], &d = p[k1];
        if (onSegment(c, d, a) || onSegment(c, d, b)) return false;
        int s1 = sign(cross(a, b, c)), s2 = sign(cross(a, b, d));
        int s3 = sign(cross(c, d, a)), s4 = sign(cross(c, d, b));
        if (s1 * s2 < 0 && s3 * s4 < 0) return false;
    }
    return true;
}

// Drops repeated neighbours (the closing vertex too) and orients counter-clockwise.
Path normalise(const int *xy, int count)
{
    Path p;
    p.reserve(count);
    for (int i = 0; i < count; i++) {
        Cl v(xy[2 * i], xy[2 * i + 1]);
        if (p.empty() || !(p.back() == v)) p.push_back(v);
    }
    while (p.size() > 1 && p.front() == p.back()) p.pop_back();
    if (area2(p) < 0) std::reverse(p.begin(), p.end());
    return p;
}

void splitAt(const Path &p, size_t i, size_t j, Path *first, Path *second)
{
    size_t n = p.size();
    first->clear();
    second->clear();
    for (size_t k = i;; k = (k + 1) % n) {
        first->push_back(p[k]);
        if (k == j) break;
    }
    for (size_t k = j;; k = (k + 1) % n) {
        second->push_back(p[k]);
        if (k == i) break;
    }
}

// One cut along a diagonal, the most balanced found; false when none was found. Tries
// balanced spans from many starts first, then ears anywhere.
bool cutByDiagonal(const Path &p, Path *first, Path *second)
{
    size_t n = p.size();
    int64_t whole = area2(p);
    auto tryCut = [&](size_t i, size_t span) {
        if (span < 2 || span > n - 2) return false;
        size_t j = (i + span) % n;
        if (!isDiagonal(p, i, j)) return false;
        splitAt(p, i, j, first, second);
        int64_t a1 = area2(*first), a2 = area2(*second);
        // Both halves inside and together the whole: rejects cuts of crossed outlines.
        return a1 > 0 && a2 > 0 && a1 + a2 == whole;
    };
    size_t starts = std::min<size_t>(n, DIAGONAL_STARTS);
    int tries = 0;
    for (size_t d = 0; d < n / 4 && tries < MAX_DIAGONAL_TRIES; d++) {
        for (size_t s = 0; s < starts && tries < MAX_DIAGONAL_TRIES; s++) {
            size_t i = s * n / starts;
            tries += d == 0 ? 1 : 2;
            if (tryCut(i, n / 2 + d) || (d > 0 && tryCut(i, n / 2 - d))) return true;
        }
    }
    for (size_t i = 0; i < n && tries < MAX_EAR_TRIES; i++, tries++) {
        if (tryCut(i, 2)) return true;
    }
    return false;
}

// Cuts a set of even-odd rings by the line x = c (vertical) or y = c into the rings of
// its pieces; each piece is an outer ring followed by its holes.
bool cutByLine(const Paths &rings, bool vertical, ClipperLib::cInt c, std::vector<Paths> *pieces)
{
    ClipperLib::cInt lo = INT32_MIN, hi = INT32_MAX;
    lo *= 4;
    hi *= 4;
    for (int half = 0; half < 2; half++) {
        ClipperLib::cInt a = half == 0 ? lo : c, b = half == 0 ? c : hi;
        Path box = vertical ? Path{Cl(a, lo), Cl(b, lo), Cl(b, hi), Cl(a, hi)}
                            : Path{Cl(lo, a), Cl(hi, a), Cl(hi, b), Cl(lo, b)};
        ClipperLib::Clipper clip;
        clip.AddPaths(rings, ClipperLib::ptSubject, true);
        clip.AddPath(box, ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        if (!clip.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero))
            return false;
        // Outer rings with their holes; islands inside holes are pieces of their own.
        std::vector<const ClipperLib::PolyNode *> outers(tree.Childs.begin(), tree.Childs.end());
        while (!outers.empty()) {
            const ClipperLib::PolyNode *node = outers.back();
            outers.pop_back();
            Paths piece{node->Contour};
            for (const ClipperLib::PolyNode *hole : node->Childs) {
                piece.push_back(hole->Contour);
                outers.insert(outers.end(), hole->Childs.begin(), hole->Childs.end());
            }
            if (!ClipperLib::Orientation(piece[0])) ClipperLib::ReversePath(piece[0]);
            pieces->push_back(std::move(piece));
        }
    }
    return true;
}

struct Work {
    Paths rings;  // outer ring first (counter-clockwise), then holes
    int depth;
};

bool breakOutline(Path outline, size_t maxVertices, std::vector<Path> *out)
{
    std::vector<Work> stack;
    stack.push_back({Paths{std::move(outline)}, 0});
    Path first, second;
    while (!stack.empty()) {
        Work w = std::move(stack.back());
        stack.pop_back();
        if (w.rings.empty() || w.rings[0].size() < 3) continue;  // nothing left to cover
        if (w.rings.size() == 1) {
            Path &p = w.rings[0];
            if (p.size() <= maxVertices) {
                out->push_back(std::move(p));
                continue;
            }
            if (cutByDiagonal(p, &first, &second)) {
                stack.push_back({Paths{first}, w.depth});
                stack.push_back({Paths{second}, w.depth});
                continue;
            }
        }
        if (w.depth >= MAX_CUT_DEPTH) return false;
        // Holes, or no diagonal: cut through the middle of the first hole, else of the
        // longer side of the bounding box.
        const Path &ref = w.rings.size() > 1 ? w.rings[1] : w.rings[0];
        ClipperLib::IntRect r = ClipperLib::IntRect{ref[0].X, ref[0].Y, ref[0].X, ref[0].Y};
        for (const Cl &v : ref) {
            r.left = std::min(r.left, v.X);
            r.right = std::max(r.right, v.X);
            r.top = std::min(r.top, v.Y);
            r.bottom = std::max(r.bottom, v.Y);
        }
        bool vertical = r.right - r.left >= r.bottom - r.top;
        ClipperLib::cInt c = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
        std::vector<Paths> pieces;
        if (!cutByLine(w.rings, vertical, c, &pieces)) return false;
        for (Paths &piece : pieces) stack.push_back({std::move(piece), w.depth + 1});
    }
    return true;
}

// Copies contours into library-owned arrays for the caller.
bool exportPaths(const std::vector<Path> &paths, bool close, int ***outPolygons, int **outCounts)
{
    size_t n = paths.size();
    int **polys = static_cast<int **>(std::calloc(n + 1, sizeof(int *)));
    int *counts = static_cast<int *>(std::calloc(n + 1, sizeof(int)));
    if (!polys || !counts) {
        std::free(polys);
        std::free(counts);
        return false;
    }
    for (size_t k = 0; k < n; k++) {
        const Path &p = paths[k];
        size_t m = p.size() + (close ? 1 : 0);
        polys[k] = static_cast<int *>(std::malloc(2 * m * sizeof(int)));
        if (!polys[k]) {
            BoolRelease_memory(polys, counts, static_cast<int>(n));
            return false;
        }
        for (size_t v = 0; v < m; v++) {
            const Cl &q = p[v % p.size()];
            polys[k][2 * v] = static_cast<int>(q.X);
            polys[k][2 * v + 1] = static_cast<int>(q.Y);
        }
        counts[k] = static_cast<int>(m);
    }
    *outPolygons = polys;
    *outCounts = counts;
    return true;
}

bool validSet(int **polys, const int *counts, int number)
{
    if (number < 0) return false;
    if (number > 0 && (!polys || !counts)) return false;
    for (int k = 0; k < number; k++) {
        if (counts[k] < 0 || (counts[k] > 0 && !polys[k])) return false;
    }
    return true;
}

// Each polygon of a set read even-odd on its own, as oriented rings for a non-zero fill.
bool addSet(int **polys, const int *counts, int number, Paths *rings)
{
    for (int k = 0; k < number; k++) {
        Path p;
        for (int v = 0; v < counts[k]; v++) p.emplace_back(polys[k][2 * v], polys[k][2 * v + 1]);
        if (p.size() < 3) continue;
        Paths simple;
        ClipperLib::SimplifyPolygon(p, simple, ClipperLib::pftEvenOdd);
        rings->insert(rings->end(), simple.begin(), simple.end());
    }
    return true;
}

void flatten(const ClipperLib::PolyNode *node, std::vector<Path> *out)
{
    for (const ClipperLib::PolyNode *outer : node->Childs) {
        Path p = outer->Contour;
        if (!ClipperLib::Orientation(p)) ClipperLib::ReversePath(p);
        out->push_back(std::move(p));
        for (const ClipperLib::PolyNode *hole : outer->Childs) {
            Path h = hole->Contour;
            if (ClipperLib::Orientation(h)) ClipperLib::ReversePath(h);
            out->push_back(std::move(h));
        }
        for (const ClipperLib::PolyNode *hole : outer->Childs) flatten(hole, out);
    }
}

}  // namespace

extern "C" {

int vantrixInit_MT()
{
    gOpenCount++;
    return 0;
}

int vantrixClose_MT(int handle)
{
    if (handle != 0 || gOpenCount <= 0) return -1;
    gOpenCount--;
    return 0;
}

int WindowBreak(int **polygons, int *vertexCounts, int polygonCount, int limit, int ***piecePolygons,
                int **pieceCounts, int closePieces, int handle)
{
    if (piecePolygons) *piecePolygons = nullptr;
    if (pieceCounts) *pieceCounts = nullptr;
    if (!piecePolygons || !pieceCounts || handle != 0 || gOpenCount <= 0 || limit < 4 || polygonCount < 1 ||
        !validSet(polygons, vertexCounts, polygonCount))
        return -1;
    try {
        size_t maxVertices = static_cast<size_t>(limit) - (closePieces ? 1 : 0);
        std::vector<Path> pieces;
        for (int k = 0; k < polygonCount; k++) {
            if (!breakOutline(normalise(polygons[k], vertexCounts[k]), maxVertices, &pieces)) return -1;
        }
        if (!exportPaths(pieces, closePieces != 0, piecePolygons, pieceCounts)) return -1;
        return static_cast<int>(pieces.size());
    } catch (...) {  // allocation failure or Clipper's range error
        return -1;
    }
}

int Boolean_MT(int **subjects, int *subjectCounts, int subjectNumber, int **clips, int *clipCounts,
               int clipNumber, int operation, int ***resultPolygons, int **resultCounts, int *resultNumber,
               int flags)
{
    if (resultPolygons) *resultPolygons = nullptr;
    if (resultCounts) *resultCounts = nullptr;
    if (resultNumber) *resultNumber = 0;
    if (!resultPolygons || !resultCounts || !resultNumber || flags != 0 ||
        (operation != VANTRIX_OP_UNION && operation != VANTRIX_OP_DIFFERENCE) ||
        !validSet(subjects, subjectCounts, subjectNumber) || !validSet(clips, clipCounts, clipNumber))
        return -1;
    try {
        Paths subjectRings, clipRings;
        addSet(subjects, subjectCounts, subjectNumber, &subjectRings);
        addSet(clips, clipCounts, clipNumber, &clipRings);
        ClipperLib::Clipper clip;
        clip.AddPaths(subjectRings, ClipperLib::ptSubject, true);
        clip.AddPaths(clipRings, ClipperLib::ptClip, true);
        ClipperLib::PolyTree tree;
        ClipperLib::ClipType type =
            operation == VANTRIX_OP_UNION ? ClipperLib::ctUnion : ClipperLib::ctDifference;
        if (!clip.Execute(type, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) return -1;
        std::vector<Path> out;
        flatten(&tree, &out);
        if (out.empty()) return 0;
        if (!exportPaths(out, true, resultPolygons, resultCounts)) return -1;
        *resultNumber = static_cast<int>(out.size());
        return 0;
    } catch (...) {
        return -1;
    }
}

void BoolRelease_memory(int **polygons, int *counts, int number)
{
    if (polygons) {
        for (int k = 0; k < number; k++) std::free(polygons[k]);
    }
    std::free(polygons);
    std::free(counts);
}

}  // extern "C"
