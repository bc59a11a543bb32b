// pindarve: "<in.gds> -o:<out> -minsearchrad:<r> -maxsearchrad:<R> [-dbg]". Joins the
// zero-width paths of each layer whose ends meet within R into chains; a chain that comes
// back to its start within R becomes a closed boundary. Everything else is copied to <out>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"

namespace {

using ulmeck::FlatLibrary;
using ulmeck::Points;

constexpr int EXIT_DONE = 0, EXIT_USAGE = 1, EXIT_READ = 2, EXIT_WRITE = 3;

struct Options {
    std::string in, out;
    double minRadius = -1, maxRadius = -1;
    bool debug = false;
};

bool parse(const std::vector<std::string> &args, Options &o)
{
    for (const std::string &a : args) {
        auto value = [&](const char *key) -> const char * {
            size_t n = strlen(key);
            return a.compare(0, n, key) == 0 ? a.c_str() + n : nullptr;
        };
        if (const char *v = value("-o:")) o.out = v;
        else if (const char *v = value("-minsearchrad:")) o.minRadius = atof(v);
        else if (const char *v = value("-maxsearchrad:")) o.maxRadius = atof(v);
        else if (a == "-dbg") o.debug = true;
        else if (o.in.empty() && a[0] != '-') o.in = a;
        else return false;
    }
    return !o.in.empty() && !o.out.empty() && o.minRadius > 0 && o.maxRadius >= o.minRadius;
}

bool near(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double r)
{
    return std::hypot(double(x1) - x2, double(y1) - y2) <= r;
}

// p followed by q, the shared end given once when both hold it.
void append(Points &p, const Points &q)
{
    size_t from = p[p.size() - 2] == q[0] && p.back() == q[1] ? 2 : 0;
    p.insert(p.end(), q.begin() + from, q.end());
}

Points reversed(const Points &p)
{
    Points r;
    for (size_t i = p.size(); i >= 2; i -= 2) r.push_back(p[i - 2]), r.push_back(p[i - 1]);
    return r;
}

// The ends of the chains in cells of the search radius, so that a search looks at the nine
// cells around a point only.
class EndIndex {
public:
    EndIndex(const std::vector<Points> &chains, double r) : chains_(chains), r_(r), cell_(std::max(r, 1.0))
    {
        for (size_t i = 0; i < chains.size(); ++i) {
            const Points &c = chains[i];
            cells_[key(cellOf(c[0]), cellOf(c[1]))].push_back(i);
            cells_[key(cellOf(c[c.size() - 2]), cellOf(c.back()))].push_back(i);
        }
    }
    // An unused chain with an end within r of (x, y), and whether that end is its last; false
    // when there is none.
    bool find(int32_t x, int32_t y, const std::vector<bool> &used, size_t *chain, bool *atLast) const
    {
        const int64_t cx = cellOf(x), cy = cellOf(y);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy) {
                auto it = cells_.find(key(cx + dx, cy + dy));
                if (it == cells_.end()) continue;
                for (size_t j : it->second) {
                    if (used[j]) continue;
                    const Points &q = chains_[j];
                    if (near(x, y, q[0], q[1], r_)) return *chain = j, *atLast = false, true;
                    if (near(x, y, q[q.size() - 2], q.back(), r_)) return *chain = j, *atLast = true, true;
                }
            }
        return false;
    }

private:
    int64_t cellOf(int32_t v) const { return int64_t(std::floor(v / cell_)); }
    static uint64_t key(int64_t x, int64_t y) { return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y); }
    const std::vector<Points> &chains_;
    double r_, cell_;
    std::unordered_map<uint64_t, std::vector<size_t>> cells_;
};

// Grows c at its last end from the unused chains.
void grow(Points &c, const std::vector<Points> &chains, const EndIndex &index, std::vector<bool> &used)
{
    size_t j = 0;
    bool atLast = false;
    while (index.find(c[c.size() - 2], c.back(), used, &j, &atLast)) {
        used[j] = true;
        append(c, atLast ? reversed(chains[j]) : chains[j]);
    }
}

// Grows each chain at both ends from the unused ones; closed ones become polygons.
void link(const std::vector<Points> &chains, double r, std::vector<Points> &closed, std::vector<Points> &open)
{
    const EndIndex index(chains, r);
    std::vector<bool> used(chains.size(), false);
    for (size_t i = 0; i < chains.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        Points c = chains[i];
        // At the last end, then at the first (turned to the end and back).
        grow(c, chains, index, used);
        c = reversed(c);
        grow(c, chains, index, used);
        c = reversed(c);
        const size_t n = c.size();
        if (n >= 8 && near(c[0], c[1], c[n - 2], c[n - 1], r)) {
            if (c[0] == c[n - 2] && c[1] == c[n - 1]) c.resize(n - 2);
            if (c.size() >= 6) {
                closed.push_back(c);
                continue;
            }
        }
        open.push_back(c);
    }
}

int run(const std::vector<std::string> &args)
{
    Options o;
    if (!parse(args, o)) {
        fprintf(stderr, "usage: pindarve <in> -o:<out> -minsearchrad:<r> -maxsearchrad:<R> [-dbg]\n");
        return EXIT_USAGE;
    }
    FlatLibrary in;
    in.keepChains = true;
    std::string error;
    if (!ulmeck::ulmReadGds(o.in, "TOP", in, error)) {
        fprintf(stderr, "pindarve: %s\n", error.c_str());
        return EXIT_READ;
    }
    FlatLibrary out;
    out.units[0] = in.units[0], out.units[1] = in.units[1];
    out.layers = in.layers;
    const double radius = o.maxRadius / in.units[0];
    size_t linked = 0, left = 0;
    for (const ulmeck::LayerShapes &l : in.chains) {
        std::vector<Points> closed, open;
        link(l.polygons, radius, closed, open);
        std::vector<Points> &to = out.on(l.layer);
        to.insert(to.end(), closed.begin(), closed.end());
        if (!open.empty()) out.chainsOn(l.layer) = open;
        linked += closed.size(), left += open.size();
    }
    if (o.debug) fprintf(stderr, "pindarve: %zu closed, %zu open\n", linked, left);
    if (!ulmeck::ulmWriteGds(o.out, "TOP", out, error)) {
        fprintf(stderr, "pindarve: %s\n", error.c_str());
        return EXIT_WRITE;
    }
    return EXIT_DONE;
}

}  // namespace

int main(int argc, char **argv) { ulmeck::ulmRunProgram(argc, argv, run); }
