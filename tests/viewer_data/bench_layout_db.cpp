// Benchmark of the layout database's element writer: flash lists, paths and structures as
// the layer loader appends them. Reports items (elements or structures) per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "viewer/data/layout_db.h"

namespace {

// Times whole database lifetimes: every pass starts with ldbInit and ends with ldbFreeAll, so
// setup and teardown count in the rate and no paths pile up between passes.
void BM_AppendPaths(benchmark::State &state)
{
    const int points = (int)state.range(0);
    std::vector<int32_t> pts(2 * points);
    int64_t items = 0;
    for (auto _ : state) {
        ldbInit();
        ldbBeginLibrary("bench.gbr");
        ldbArmStructure();
        ldbBeginStructure("0");
        for (int e = 0; e < 20000; e++) {
            // Shifts a diagonal by the element number, so neighbouring paths differ: with 2
            // points, element 3 is 3,0 to 4,1. This refill is timed too.
            for (int i = 0; i < points; i++) {
                pts[2 * i] = e + i;
                pts[2 * i + 1] = i;
            }
            ldbBeginPath();
            ldbSetWidth(10);
            // The last argument counts integers, not points: a 50-point path passes 100.
            ldbAddCoords(1, pts.data(), 2 * points);
            ldbOrFlags(0x180);
            ldbEndElement();
        }
        ldbEndStructure();
        ldbEndLibrary();
        ldbFreeAll();
        items += 20000;
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_AppendPaths)->Arg(2)->Arg(50)->Unit(benchmark::kMillisecond);

// Structures stay empty, so the rate reflects opening, naming and closing them.
void BM_CreateStructures(benchmark::State &state)
{
    const int count = (int)state.range(0);
    char name[32];
    int64_t items = 0;
    for (auto _ : state) {
        ldbInit();
        ldbBeginLibrary("bench.gbr");
        for (int s = 0; s < count; s++) {
            // The trailing s keeps names unique although s % 97 repeats: 1 and 98 give layer_1_1
            // and layer_1_98.
            std::snprintf(name, sizeof name, "layer_%d_%d", s % 97, s);
            ldbArmStructure();
            ldbBeginStructure(name);
            ldbEndStructure();
        }
        ldbEndLibrary();
        ldbFreeAll();
        items += count;
    }
    state.SetItemsProcessed(items);
}
BENCHMARK(BM_CreateStructures)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
