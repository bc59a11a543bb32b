// A large generated layout library for the benchmarks: flash lists of round and rectangle
// apertures in turn at pseudo-random points, then two-point draws, in one structure over a
// square board. The same numbers give the same library on every run.
#pragma once

#include <cstdint>
#include <vector>

#include "viewer/data/aperture_table.h"
#include "viewer/data/layout_db.h"

struct LargeLayout {
    int lists = 100;
    int flashesPerList = 20000;
    int draws = 200000;
    int32_t board = 10000000;  // database units
};

// Starts the layout database afresh and writes the library; its handle.
inline HGLOBAL vtBuildLargeLayout(const LargeLayout &shape)
{
    ldbInit();
    ldbBeginLibrary("bench.gbr");
    ldbArmStructure();
    ldbBeginStructure("0");
    std::vector<int32_t> pts(2 * size_t(shape.flashesPerList));
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % uint32_t(shape.board));
    };
    for (int l = 0; l < shape.lists; ++l) {
        for (int i = 0; i < shape.flashesPerList; ++i) {
            pts[2 * i] = next();
            pts[2 * i + 1] = next();
        }
        ldbBeginFlashes();
        ldbSetAperture(l % 4);
        ldbSetSubtype(l % 2 ? APT_ROUND : APT_RECT);
        ldbSetFlashSizes(20000, 12000);
        ldbAddCoords(1, pts.data(), static_cast<int>(pts.size()));
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    for (int d = 0; d < shape.draws; ++d) {
        int32_t x = next(), y = next();
        int32_t seg[4] = {x, y, x + 40000, y + (d % 3) * 20000};
        ldbBeginPath();
        ldbSetAperture(5);
        ldbSetWidth(8000);
        ldbAddCoords(1, seg, 4);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    ldbEndStructure();
    return ldbEndLibrary();
}
