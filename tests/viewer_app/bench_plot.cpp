// The plot stream of a large generated job (2,000,000 flashes in lists of 20,000 and
// 1,000,000 draws) written for the whole board: bytes of the stream per second and the
// job's elements (flashes and draws) per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/color_table.h"
#include "platform/sys/memory.h"
#include "tests/support/test_support.h"
#include "tests/viewer_data/large_layout.h"
#include "viewer/app/plot.h"
#include "viewer/data/layer_table.h"
#include "viewer/display/view_coords.h"

namespace {

// Builds one large job in memory, puts it in layer 0 as the shown, painted layer and times
// plotWriteIntermediateFile writing its stream to a temporary file. Layout building and table
// setup come before the timed loop. Layer 0's earlier entry is put back afterwards, while the
// units, format and fill mode keep the values set here.
constexpr LargeLayout JOB = {100, 20000, 1000000, 10000000};

void BM_PlotStreamLargeJob(benchmark::State &state)
{
    const std::string dir = vtsupport::makeTempDir("velto-bench-plot-");
    const std::string stream = dir + "/plot.gds";
    HGLOBAL job = vtBuildLargeLayout(JOB);  // outside the timed loop
    clrInitTable();
    LayerEntry saved = gLayerTable[0];
    gLayerTable[0] = LayerEntry{};
    gLayerTable[0].library = job;
    gLayerTable[0].topStructure = 1;
    gLayerTable[0].shown = 1;
    gLayerTable[0].polarity = POLARITY_PAINT;
    gLayerTable[0].color = RGB(255, 0, 0);
    std::snprintf(gAptUnits, sizeof gAptUnits, "%s", "inch");
    std::snprintf(gAptFormat, sizeof gAptFormat, "%s", "2.6");
    gFillMode = 1;
    int64_t bytes = 0;
    for (auto _ : state) {
        // Set anew in each pass, so every write starts from the same window over the whole board.
        gPlotWindow = XtrRect{0, 0, JOB.board, JOB.board};
        gPlotWindowSet = 1;
        if (plotWriteIntermediateFile(nullptr, stream.c_str()) != 0) {
            state.SkipWithError("the plot stream was not written");
            break;
        }
        bytes += int64_t(std::filesystem::file_size(stream));
    }
    // 100 * 20000 + 1000000 = 3000000 elements a pass; the cast makes the product 64-bit.
    const int64_t elements = int64_t(JOB.lists) * JOB.flashesPerList + JOB.draws;
    state.SetBytesProcessed(bytes);
    state.counters["elements/s"] =
        benchmark::Counter(double(elements) * double(state.iterations()), benchmark::Counter::kIsRate);
    // The mean size of one pass's stream in units of 1e6 bytes; the inner test avoids dividing by
    // zero iterations.
    state.counters["stream MB"] = double(bytes) / double(state.iterations() ? state.iterations() : 1) / 1e6;
    gLayerTable[0] = saved;
    ldbFreeAll();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_PlotStreamLargeJob)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
