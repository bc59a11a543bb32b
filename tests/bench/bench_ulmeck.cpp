// The union program on a generated layer of 200,000 shapes: 160,000 square flashes on a grid
// and 40,000 traces crossing them, united and grown with round joins. Input polygons per
// second, the whole program (read, Boolean, sizing, write).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/test_support.h"

namespace {

constexpr int FLASHES = 160000, TRACES = 40000;

struct Layer {
    vtsupport::TempDir dir{"bench-ulmeck-"};
    std::string path;
    bool ok = false;
    Layer()
    {
        path = dir.file("g.gds");
        ulmeck::FlatLibrary lib;
        std::vector<ulmeck::Points> &shapes = lib.on(1);
        for (int i = 0; i < FLASHES; ++i) {
            int x = (i % 400) * 100, y = (i / 400) * 100;
            shapes.push_back({x, y, x + 40, y, x + 40, y + 40, x, y + 40});
        }
        for (int i = 0; i < TRACES; ++i) {
            int x = (i % 400) * 100 + 20, y = (i / 400) * 400 + 20;
            shapes.push_back({x, y, x + 10, y, x + 10, y + 300, x, y + 300});
        }
        std::string error;
        ok = ulmeck::ulmWriteGds(path, "TOP", lib, error);
    }
};

void BM_UnionWithSizing(benchmark::State &state)
{
    static Layer layer;
    if (!layer.ok) {
        state.SkipWithError("cannot write the layer");
        return;
    }
    std::string out = layer.dir.file("o.gbs");
    for (auto _ : state) {
        int rc = vtsupport::runTool({std::string(VELTO_BENCH_BIN_DIR) + "/ulmeck", layer.path, out, "TOP",
                                     "1", "+1", "-incrsizing:0.005", "-emblevel"},
                                    layer.dir.file("stdout.txt"));
        if (rc != 0) {
            state.SkipWithError("ulmeck failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * (FLASHES + TRACES));
}
BENCHMARK(BM_UnionWithSizing)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
