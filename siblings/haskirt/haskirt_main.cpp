// haskirt: "<union output> <dxf file> <top> -cfg:<configuration> -scan:<scan file>". Each line
// after the configuration's "LAYER" line ("<name> <layer number> <colour>", a ';' at its end
// allowed) names a DXF layer for that layer number of the GDSII union output; the layer's
// polygons become closed polylines there, in user units. The file goes through a temporary
// name.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "siblings/dxfout/dxf_writer.h"
#include "siblings/ulmeck/ulmeck.h"

namespace {

// Layer number -> DXF layer name, in the configuration's order.
bool readConfig(const std::string &path, std::vector<std::pair<int, std::string>> &layers)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char line[1024];
    bool inLayers = false;
    while (fgets(line, sizeof line, f)) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r' || l.back() == ';')) l.pop_back();
        if (!inLayers) {
            inLayers = l == "LAYER";
            continue;
        }
        char name[512];
        int number = 0, colour = 0;
        if (sscanf(l.c_str(), "%511s %d %d", name, &number, &colour) == 3) layers.push_back({number, name});
    }
    fclose(f);
    return true;
}

int run(const std::vector<std::string> &args)
{
    std::string in, out, cfg;
    std::vector<std::string> plain;
    for (const std::string &a : args) {
        if (a.rfind("-cfg:", 0) == 0) cfg = a.substr(5);
        else if (a[0] != '-') plain.push_back(a);
    }
    if (plain.size() < 3 || cfg.empty()) {
        fprintf(stderr, "usage: haskirt <in> <out.dxf> <top> -cfg:<file> -scan:<file>\n");
        return 1;
    }
    in = plain[0], out = plain[1];
    std::vector<std::pair<int, std::string>> layers;
    if (!readConfig(cfg, layers)) {
        fprintf(stderr, "haskirt: cannot read %s\n", cfg.c_str());
        return 2;
    }
    ulmeck::FlatLibrary lib;
    std::string error;
    if (!ulmeck::ulmReadGds(in, plain[2], lib, error)) {
        fprintf(stderr, "haskirt: %s\n", error.c_str());
        return 2;
    }
    const double unit = lib.units[0];
    dxf::Point lo{0, 0}, hi{0, 0};
    bool any = false;
    for (const ulmeck::LayerShapes &l : lib.layers)
        for (const ulmeck::Points &p : l.polygons)
            for (size_t i = 0; i + 1 < p.size(); i += 2) {
                double x = p[i] * unit, y = p[i + 1] * unit;
                if (!any) lo = hi = {x, y}, any = true;
                lo = {std::min(lo.x, x), std::min(lo.y, y)};
                hi = {std::max(hi.x, x), std::max(hi.y, y)};
            }
    std::vector<std::string> names;
    for (const auto &l : layers) names.push_back(dxf::dxfName(l.second));
    dxf::Writer w(dxf::Version::R12);
    w.header(lo, hi);
    w.tables(names, {});
    w.beginBlocks();
    w.beginEntities();
    for (size_t k = 0; k < layers.size(); ++k)
        for (const ulmeck::Points &p : lib.on(layers[k].first)) {
            std::vector<dxf::Point> points;
            for (size_t i = 0; i + 1 < p.size(); i += 2) points.push_back({p[i] * unit, p[i + 1] * unit});
            w.polyline(names[k], points, true, 0.0);
        }
    w.finish();
    if (!mirrolt::mrlWriteFileExclusive(out, w.text().data(), w.text().size(), error)) {
        fprintf(stderr, "haskirt: %s\n", error.c_str());
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) { ulmeck::ulmRunProgram(argc, argv, run); }
