// Reading and writing a polygon-window file of one million vertices: 1,000 windows of 1,000
// vertices, and one window of all of them (which no construction buffer limits).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/view_paint.h"

namespace {

constexpr int VERTICES = 1000000;

// The list of windows of n vertices each, a million in all, on circles of whole database units.
void fillList(int perWindow)
{
    winFreeAll();
    std::vector<POINT> ring(static_cast<size_t>(perWindow));
    for (int w = 0; w < VERTICES / perWindow; ++w) {
        for (int i = 0; i < perWindow; ++i) {
            const double a = 2 * M_PI * i / perWindow;
            ring[size_t(i)] = {LONG(std::lround(w * 30000 + 10000 * std::cos(a))),
                               LONG(std::lround(10000 * std::sin(a)))};
        }
        winAddPolygon(ring.data(), perWindow);
    }
}

void BM_WriteWindowFile(benchmark::State &state)
{
    gDbPerUserUnit = 10000;
    vtsupport::TempDir dir("bench-winfile-");
    const std::string path = dir.file("w.txt");
    fillList(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(winWriteFile(path.c_str()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(vtsupport::readFile(path).size()));
    state.counters["vertices"] = VERTICES;
    winFreeAll();
}

void BM_ReadWindowFile(benchmark::State &state)
{
    gDbPerUserUnit = 10000;
    vtsupport::TempDir dir("bench-winfile-");
    const std::string path = dir.file("w.txt");
    fillList(int(state.range(0)));
    winWriteFile(path.c_str());
    const int64_t bytes = int64_t(vtsupport::readFile(path).size());
    for (auto _ : state) {
        state.PauseTiming();
        winFreeAll();
        state.ResumeTiming();
        winReadFile(path.c_str());
    }
    if (winCount() != VERTICES / state.range(0)) state.SkipWithError("the file did not read back whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    winFreeAll();
}

BENCHMARK(BM_WriteWindowFile)->Arg(1000)->Arg(VERTICES)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWindowFile)->Arg(1000)->Arg(VERTICES)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
