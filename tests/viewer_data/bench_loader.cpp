// Load rate of the layer loader on a large generated RS-274D layer: MB/s of Gerber, and
// the peak memory growth per million draw and flash commands.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sys/memory.h"
#include "tests/support/test_support.h"
#include "tests/viewer_data/loader_test_util.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"

namespace {

// Generates one big layer file of aperture changes, moves, draws and flashes, then times how fast
// the loader reads it through the global layer table. The file is made once, on entry to the
// benchmark, and reused by the later iterations, so writing it is not timed. Each iteration
// empties the layout database and the tables with the clock stopped, then points the first table
// entry at the file. The byte and command totals gathered during generation turn the measurements
// into rates.
constexpr int64_t TARGET_BYTES = 52LL * 1024 * 1024;

struct Job {
    vtsupport::TempDir tmp{"bench-loader-"};  // removed when the process ends
    std::string dir, path;
    int64_t bytes = 0;
    int64_t commands = 0;
};

// Chains of draws with an aperture change every few thousand commands, and flash runs.
Job makeJob()
{
    Job job;
    job.dir = job.tmp.path();
    job.path = job.dir + "/big.gbr";
    std::ofstream out(job.path, std::ios::binary);
    std::string chunk;
    unsigned seed = 12345;
    int aperture = 10;
    char line[64];
    // The size is tested once per chunk, so the counted bytes end less than one chunk past the
    // target. The closing M02 line is not counted.
    while (job.bytes < TARGET_BYTES) {
        chunk.clear();
        std::snprintf(line, sizeof line, "D%d*\n", aperture);
        chunk += line;
        aperture = aperture == 40 ? 10 : aperture + 1;
        int x = int(seed % 200000), y = int((seed / 7) % 200000);
        std::snprintf(line, sizeof line, "X%dY%dD02*\n", x, y);
        chunk += line;
        for (int k = 0; k < 2000; ++k) {
            seed = seed * 1103515245u + 12345u;
            x += int(seed % 400) - 200;
            y += int((seed >> 9) % 400) - 200;
            // Of each 500 commands 400 draw and 100 flash: k = 399 writes D01, k = 400 writes D03,
            // k = 500 draws again.
            std::snprintf(line, sizeof line, "X%dY%d%s*\n", x, y, (k % 500) < 400 ? "D01" : "D03");
            chunk += line;
            ++job.commands;
        }
        out << chunk;
        job.bytes += int64_t(chunk.size());
    }
    out << "M02*\n";
    return job;
}

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void setHeader() { datatest::setPlainApertureFormat(); }

void BM_LoadLargeLayer(benchmark::State &state)
{
    static Job job = makeJob();
    setHeader();
    ldbInit();
    // The resident peak is a high-water mark that does not fall, so it is read after generation;
    // memory the generator used is then not taken for growth.
    const long before = peakRssKb();
    for (auto _ : state) {
        state.PauseTiming();
        ldbFreeAll();
        ldbInit();
        lyrClearTable();
        gCustomApertureCount = 0;
        std::snprintf(gLayerTable[0].path, LAYER_PATH_BYTES, "%s", job.path.c_str());
        gLayerTable[0].needsLoad = 1;
        state.ResumeTiming();
        const int rc = ldrLoadAllLayers(HINSTANCE(), HWND());
        if (rc != 0 || !gLayerTable[0].library) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(gLayerTable[0].library);
    }
    const long after = peakRssKb();
    state.SetBytesProcessed(state.iterations() * job.bytes);
    state.SetItemsProcessed(state.iterations() * job.commands);
    state.counters["gerber_MB"] = double(job.bytes) / 1e6;
    // Divided by the commands of one load, not of all iterations, since a peak does not add up:
    // 102400 kB over 2 million commands gives 50.
    state.counters["peak_MB_per_M_elements"] =
        (double(after - before) / 1024.0) / (double(job.commands) / 1e6);
    ldbFreeAll();
    lyrClearTable();
}
BENCHMARK(BM_LoadLargeLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
