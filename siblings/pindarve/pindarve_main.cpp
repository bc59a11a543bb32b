// pindarve: "<in.gds> -o:<out> -minsearchrad:<r> -maxsearchrad:<R> [-dbg]". Joins the
// zero-width paths of each layer whose ends meet within R into chains; a chain that comes
// back to its start within R becomes a closed boundary. Everything else is copied to <out>.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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

// Grows each chain at both ends from the unused ones; closed ones become polygons.
void link(std::vector<Points> chains, double r, std::vector<Points> &closed, std::vector<Points> &open)
{
    std::vector<bool> used(chains.size(), false);
    for (size_t i = 0; i < chains.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        Points c = chains[i];
        for (bool grown = true; grown;) {
            grown = false;
            for (size_t j = 0; j < chains.size(); ++j) {
                if (used[j]) continue;
                const Points &q = chains[j];
                const size_t n = c.size(), m = q.size();
                Points joined;
                if (near(c[n - 2], c[n - 1], q[0], q[1], r)) {
                    joined = c, append(joined, q);
                } else if (near(c[n - 2], c[n - 1], q[m - 2], q[m - 1], r)) {
                    joined = c, append(joined, reversed(q));
                } else if (near(c[0], c[1], q[m - 2], q[m - 1], r)) {
                    joined = q, append(joined, c);
                } else if (near(c[0], c[1], q[0], q[1], r)) {
                    joined = reversed(q), append(joined, c);
                } else {
                    continue;
                }
                c = std::move(joined);
                used[j] = grown = true;
            }
        }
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
