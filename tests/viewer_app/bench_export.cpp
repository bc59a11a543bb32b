// The Standard export's rewrite of one generated RS-274X layer of about 50 MB (draws and
// flashes over a handful of apertures) into its aperture sample: source bytes per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/app_services.h"
#include "tests/support/test_support.h"
#include "tests/viewer_data/loader_test_util.h"
#include "viewer/app/export.h"
#include "viewer/data/aperture_table.h"

namespace {

// Generates a layer of just over 50 MiB in a temporary directory, then times expRewriteSample on
// it, calling expBeginRun before each rewrite inside the timed loop. Building the text and
// removing the directory stay outside the timing, and a failed rewrite ends the run with its error
// text.
void BM_ExportRewriteLargeLayer(benchmark::State &state)
{
    const std::string dir = vtsupport::makeTempDir("velto-bench-export-");
    const std::string source = dir + "/big.gbr", sample = dir + "/big_0.smp";
    {
        std::string text = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n%ADD11R,0.0500X0.0500*%\n";
        text.reserve(size_t(52) << 20);
        char line[96];
        // Every fourth step flashes D11 and selects D10 again, so the draws that follow use the
        // round aperture. x wraps after 90000 steps and y then rises by 50: k = 90001 draws from
        // (1, 50) to (301, 70).
        for (long k = 0; text.size() < (size_t(50) << 20); ++k) {
            const long x = k % 90000, y = (k / 90000) * 50;
            if (k % 4 == 0) {
                std::snprintf(line, sizeof line, "D11*\nX%ldY%ldD03*\nD10*\n", x, y);
            } else {
                std::snprintf(line, sizeof line, "X%ldY%ldD02*\nX%ldY%ldD01*\n", x, y, x + 300, y + 20);
            }
            text += line;
        }
        text += "M02*\n";
        vtsupport::writeFile(source, text);
    }
    datatest::setPlainApertureFormat();
    gAptScale = APT_SCALE;
    const int64_t size = int64_t(std::filesystem::file_size(source));
    for (auto _ : state) {
        expBeginRun();
        std::string error;
        if (expRewriteSample(source.c_str(), sample.c_str(), 0, 0, &error) != 0) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    // Counts source bytes, not the sample's size.
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportRewriteLargeLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
