// Benchmark of the layout stream writer: a library of boundaries in each point-list form
// and long paths written into a temporary directory. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/app_services.h"
#include "common/stream_writer.h"
#include "tests/support/test_support.h"

namespace {

// A scratch directory, also the writer's work directory.
std::string benchDir(const vtsupport::TempDir &tmp)
{
    // The bounded print ends the copy with a zero byte and cuts an overlong path short instead of
    // writing past the global array.
    std::snprintf(gWorkDir, sizeof gWorkDir, "%s", tmp.path().c_str());
    return tmp.path();
}

// state.range(0): the step between points, which picks the point-list form.
void BM_WriteBoundaries(benchmark::State &state)
{
    vtsupport::TempDir tmp("bench_gds_");
    std::string path = benchDir(tmp) + "/bench.gds";
    const int32_t step = (int32_t)state.range(0);
    const int points = 200;
    std::vector<int32_t> pts(2 * points);
    for (int i = 0; i < points; i++) {
        // The points zigzag: x alternates between 0 and step while y rises by step, so both
        // coordinates change by step each time. Step 100 gives (0,0), (100,100), (0,200): such
        // deltas fit a signed byte, those of 10000 need 16 bits and those of 100000 need 32.
        pts[2 * i] = (i % 2) * step;
        pts[2 * i + 1] = i * step;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        // Opening and closing are inside the timed loop, and each iteration writes the same path
        // again. SkipWithError does not leave the loop by itself, so the break is needed.
        if (gdsOpenLibrary(path.c_str(), 1e-6, 1e-3, "", 0) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        gdsBeginStructure("TOP");
        for (int e = 0; e < 2000; e++) gdsWriteBoundary(pts.data(), points, e % 8, 0, 0, 0, nullptr);
        gdsEndStructure();
        // The size is taken while the library is still open and summed over the iterations, as
        // SetBytesProcessed wants the total.
        bytes += gdsGetOutputSize();
        gdsCloseLibrary();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteBoundaries)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WritePathsInUserUnits(benchmark::State &state)
{
    vtsupport::TempDir tmp("bench_gds_");
    std::string path = benchDir(tmp) + "/bench.gds";
    const int points = GDS_MAX_POINTS;
    std::vector<double> pts(2 * points);
    for (int i = 0; i < points; i++) {
        // x grows by 0.05 per point and y cycles through 0, 0.05 and 0.10, so neighbouring points
        // never coincide.
        pts[2 * i] = i * 0.05;
        pts[2 * i + 1] = (i % 3) * 0.05;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        if (gdsOpenLibrary(path.c_str(), 1e-6, 1e-3, "", 0) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        gdsBeginStructure("TOP");
        for (int e = 0; e < 200; e++) gdsWritePathD(pts.data(), points, 1, 0, 0.01, 0, 0, 0);
        gdsEndStructure();
        bytes += gdsGetOutputSize();
        gdsCloseLibrary();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WritePathsInUserUnits)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
