// skervid: "<in> <out> -outscale:<factor> -outunit:<INCH|MIL|CM|MM|UM> [-silent]". Scales the
// GDSII union output's coordinates by the factor and gives it the named user unit, keeping
// the size of the database unit in metres. The output goes through a temporary name.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"

namespace {

double unitMetres(const char *unit)
{
    static const struct {
        const char *name;
        double metres;
    } units[] = {{"INCH", 0.0254}, {"MIL", 2.54e-5}, {"CM", 0.01}, {"MM", 0.001}, {"UM", 1e-6}};
    for (const auto &u : units)
        if (strcasecmp(unit, u.name) == 0) return u.metres;
    return 0;
}

int run(const std::vector<std::string> &args)
{
    std::string in, out;
    double scale = 1.0, metres = 0;
    for (const std::string &a : args) {
        if (a.rfind("-outscale:", 0) == 0) scale = atof(a.c_str() + 10);
        else if (a.rfind("-outunit:", 0) == 0) metres = unitMetres(a.c_str() + 9);
        else if (a[0] != '-') (in.empty() ? in : out) = a;
    }
    if (in.empty() || out.empty() || !(scale > 0) || metres == 0) {
        fprintf(stderr, "usage: skervid <in> <out> -outscale:<factor> -outunit:<unit>\n");
        return 1;
    }
    ulmeck::FlatLibrary lib;
    std::string error;
    if (!ulmeck::ulmReadGds(in, "TOP", lib, error)) {
        fprintf(stderr, "skervid: %s\n", error.c_str());
        return 2;
    }
    for (ulmeck::LayerShapes &l : lib.layers)
        for (ulmeck::Points &p : l.polygons)
            for (int32_t &v : p) v = (int32_t)std::llround(v * scale);
    lib.units[0] = lib.units[1] / metres;
    if (!ulmeck::ulmWriteGds(out, "TOP", lib, error)) {
        fprintf(stderr, "skervid: %s\n", error.c_str());
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) { ulmeck::ulmRunProgram(argc, argv, run); }
