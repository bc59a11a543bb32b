// Benchmark of the Gerber reader: a generated RS-274X file of more than 100 MB of draws,
// flashes, arcs and regions, and the large layer of the opening benchmarks, each written once
// into a temporary directory, read command by command. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/gerber_reader.h"
#include "tests/bench/big_layer.h"
#include "tests/support/test_support.h"

namespace {

constexpr int64_t TARGET_BYTES = 110LL * 1000 * 1000;

struct GeneratedFile {
    vtsupport::TempDir dir{"bench_gerber_"};
    std::string path;
    int64_t size = 0;

    GeneratedFile()
    {
        if (!dir.ok()) return;
        path = dir.file("large.gbr");
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fputs("G04 generated*\n%FSLAX36Y36*%\n%MOMM*%\n%ADD10C,0.100*%\n"
                   "%ADD11R,0.200X0.300*%\nG01*\nG75*\n",
                   f);
        unsigned seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (int)((seed >> 8) % 20000000);
        };
        char line[256];
        while (size < TARGET_BYTES) {
            int x = next(), y = next();
            int n = std::snprintf(line, sizeof line,
                                  "D10*\nX%dY%dD02*\nX%dY%dD01*\nX%dD01*\nY%dD01*\n"
                                  "D11*\nX%dY%dD03*\nG03X%dY%dI%dJ%dD01*\nG01*\n"
                                  "G36*\nX%dY%dD02*\nX%dD01*\nY%dD01*\nX%dD01*\nY%dD01*\nG37*\n",
                                  x, y, x + 50000, y + 1000, x + 90000, y + 70000, x, y, x + 2000, y + 2000,
                                  -1000, 1000, x, y, x + 40000, y + 40000, x, y);
            std::fwrite(line, 1, (size_t)n, f);
            size += n;
        }
        std::fputs("M02*\n", f);
        size += 5;
        std::fclose(f);
    }
};

GeneratedFile &generated()
{
    static GeneratedFile file;
    return file;
}

// Reads the file command by command as the loaders do, once per iteration.
void readCommands(benchmark::State &state, const std::string &path, int64_t size, const char *format,
                  const char *units)
{
    int64_t commands = 0;
    for (auto _ : state) {
        gbrResetSettings();
        gbrSetFormat(format);
        gbrSetUnits(units);
        gbrSetSectionStart(0);
        gbrSetSectionEnd(-1);
        if (gbrOpen(path.c_str(), 0) != 0) {
            state.SkipWithError("cannot open the generated file");
            return;
        }
        gbrScanPreamble();
        int64_t sum = 0;
        while (gbrNextCommand() == 0) {
            sum += gGerberReader.x ^ gGerberReader.operation;
            ++commands;
        }
        benchmark::DoNotOptimize(sum);
        gbrClose();
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["commands"] = benchmark::Counter((double)commands, benchmark::Counter::kIsRate);
}

void BM_ReadCommands(benchmark::State &state)
{
    GeneratedFile &file = generated();
    if (file.size == 0) {
        state.SkipWithError("cannot write the generated file");
        return;
    }
    readCommands(state, file.path, file.size, "3.6", "mm");
}
BENCHMARK(BM_ReadCommands)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The large layer of the opening benchmarks (flashes and short draws, one per line), which
// the scanner's reader pass and the viewer's loader read.
void BM_ReadBigLayer(benchmark::State &state)
{
    static vtsupport::TempDir dir{"bench_gerber_big_"};
    static vtbench::BigLayer layer;
    static const bool written = dir.ok() && vtbench::writeBigLayer(dir.file("big.gbr"), &layer);
    if (!written) {
        state.SkipWithError("cannot write the large layer");
        return;
    }
    readCommands(state, dir.file("big.gbr"), layer.bytes, "2.4", "in");
}
BENCHMARK(BM_ReadBigLayer)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
