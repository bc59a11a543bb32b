// The RS-274X scanner on the generated large layer (2,000,000 flashes, 200,000 draws, about
// 45 MB): its scan of the bytes in memory, and the whole program as the viewer's Open runs it
// (read, scan, the shared reader's check, outputs). Bytes per second of Gerber, one core.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "siblings/zentrap/zentrap.h"
#include "tests/bench/big_layer.h"
#include "tests/support/test_support.h"

namespace {

struct Layer {
    vtsupport::TempDir dir{"bench-zentrap-"};
    std::string path;
    std::string bytes;
    Layer()
    {
        path = dir.file("big.gbr");
        if (vtbench::writeBigLayer(path)) bytes = vtsupport::readFile(path);
    }
};

Layer &layer()
{
    static Layer l;
    return l;
}

void BM_ScanData(benchmark::State &state)
{
    const std::string &data = layer().bytes;
    if (data.empty()) return state.SkipWithError("cannot write the generated layer");
    size_t apertures = 0;
    for (auto _ : state) {
        ZtFileScan scan;
        std::string error;
        if (!ztScanData(data, &scan, &error)) return state.SkipWithError(error.c_str());
        apertures = scan.apertures.size();
        benchmark::DoNotOptimize(scan.parts.data());
    }
    state.counters["apertures"] = double(apertures);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_ScanData)->Unit(benchmark::kMillisecond);

void BM_Program(benchmark::State &state)
{
    Layer &l = layer();
    if (l.bytes.empty()) return state.SkipWithError("cannot write the generated layer");
    const std::string program = std::string(VELTO_BENCH_BIN_DIR) + "/zentrap";
    if (!vtsupport::exists(program)) return state.SkipWithError("zentrap is not built");
    for (auto _ : state) {
        int rc = vtsupport::runTool({program, l.path, "-job", l.dir.file("big.job"), "-apt",
                                     l.dir.file("big.apt"), "-arcres", "9.000000", "-arcsag", "0.000000"},
                                    l.dir.file("zentrap.log"));
        if (rc != 0) return state.SkipWithError("zentrap failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(l.bytes.size()));
}
BENCHMARK(BM_Program)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
