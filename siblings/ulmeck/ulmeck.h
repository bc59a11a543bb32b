// ulmeck: the Boolean and sizing program of the union tool. Reads a GDSII file's top
// structure, builds each output layer from its layer expression (united, less, or taken flat),
// sizes, windows and partitions it with Clipper, and writes GDSII and a log beside it.
#pragma once

#include <string>
#include <vector>

#include "siblings/mirrolt/mirrolt.h"

// The version the viewer prints in the header of a union Gerber output (major, minor, then
// the date as month, day, year).
constexpr int ULMECK_VERSION_MAJOR = 3;
constexpr int ULMECK_VERSION_MINOR = 2;
constexpr int ULMECK_VERSION_MONTH = 12;
constexpr int ULMECK_VERSION_DAY = 1;
constexpr int ULMECK_VERSION_YEAR = 2026;

namespace ulmeck {

using mirrolt::Points;

// Polygons of one layer number.
struct LayerShapes {
    int layer;
    std::vector<Points> polygons;
};

// A flat GDSII library: the top structure's polygons by layer, in database units.
struct FlatLibrary {
    double units[2] = {0.001, 1e-9};  // user units per database unit, metres per database unit
    std::vector<LayerShapes> layers;
    std::vector<Points> &on(int layer);
    // Zero-width paths as drawn (x, y, x, y, ...), by layer: read only when keepChains is set
    // (a path of no width has no outline), written as paths of width 0.
    bool keepChains = false;
    std::vector<LayerShapes> chains;
    std::vector<Points> &chainsOn(int layer);
};

bool ulmReadGds(const std::string &path, const std::string &top, FlatLibrary &lib, std::string &error);
// Writes the layers as boundaries of structure top (exclusive temporary name, renamed).
bool ulmWriteGds(const std::string &path, const std::string &top, const FlatLibrary &lib, std::string &error);

// The main of the programs on this library: the platform's process start, then run on the
// arguments after the program name, its result the exit code.
[[noreturn]] void ulmRunProgram(int argc, char **argv, int (*run)(const std::vector<std::string> &args));

}  // namespace ulmeck
