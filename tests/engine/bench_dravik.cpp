// Throughput of the translation engine: a generated RS-274D job of about 50 MB (strokes of
// two round apertures, rectangle and round flashes, a region now and then) translated by the
// real dravik program and its GDSII writer. Reports the Gerber bytes per second.
// BENCH_DRAVIK_MB sets another size.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "tests/support/test_support.h"

namespace {

// Measures the engine as a whole process. A seeded generator writes one Gerber layer with its
// aperture and job files into a temporary directory, and the benchmark then starts dravik on them
// once per iteration. The job is built on first entry, before the timed loop, and later entries
// share it. A byte count of zero tells the benchmark that the job could not be built.
std::string programDir()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// The job's directory, made once per process and removed when it ends.
struct BenchJob {
    vtsupport::TempDir tmp{"bench_dravik_"};
    std::string dir;
    int64_t bytes = 0;
};

BenchJob makeJob()
{
    BenchJob job;
    if (!job.tmp.ok()) return job;
    job.dir = job.tmp.path();
    const char *mb = getenv("BENCH_DRAVIK_MB");
    // An unset, non-numeric or non-positive setting falls back to 50; a megabyte here is 1,000,000
    // bytes.
    const int64_t target = (mb && atoi(mb) > 0 ? atoi(mb) : 50) * int64_t(1000000);

    FILE *g = fopen((job.dir + "/big.gbr").c_str(), "wb");
    if (!g) return job;
    std::string block;
    // The region block is the longest text: two 5-byte codes and five 17-byte points make 95
    // characters, which with the terminator fills the buffer exactly. Wider coordinates or another
    // point would be cut off.
    char line[96];
    int64_t written = 0;
    // The fixed seed makes each run translate identical data, so timings can be compared.
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Gives 0 to 89999, which is below 9 inches in the 2.4 format.
        return (int)((seed >> 8) % 90000);
    };
    fputs("G90*\nG01*\n", g);
    for (int64_t n = 0; written < target; n++) {
        block.clear();
        const int x = next(), y = next();
        // Of every eight blocks, three are single D11 flashes and each other kind comes once.
        switch (n % 8) {
        case 0:
            snprintf(line, sizeof line, "D10*\nX%dY%dD02*\n", x, y);
            block += line;
            for (int k = 1; k <= 6; k++) {
                snprintf(line, sizeof line, "X%dY%dD01*\n", x + 250 * k, y + (k % 2) * 300);
                block += line;
            }
            break;
        case 1:
        case 2:
        case 3:
            snprintf(line, sizeof line, "D11*\nX%dY%dD03*\n", x, y);
            block += line;
            break;
        case 4:
            snprintf(line, sizeof line, "D12*\nX%dY%dD03*\nX%dY%dD03*\n", x, y, x + 500, y);
            block += line;
            break;
        case 5:
            snprintf(line, sizeof line, "D13*\nX%dY%dD02*\nX%dY%dD01*\nX%dY%dD01*\n", x, y, x + 2000, y,
                     x + 2000, y + 2000);
            block += line;
            break;
        case 6:
            snprintf(line, sizeof line,
                     "G36*\nX%dY%dD02*\nX%dY%dD01*\nX%dY%dD01*\nX%dY%dD01*\n"
                     "X%dY%dD01*\nG37*\n",
                     x, y, x + 800, y, x + 800, y + 600, x, y + 600, x, y);
            block += line;
            break;
        default:
            snprintf(line, sizeof line, "D10*\nX%dY%dD02*\nX%dY%dD01*\n", x, y, x, y + 4000);
            block += line;
            break;
        }
        fputs(block.c_str(), g);
        written += (int64_t)block.size();
    }
    fputs("M02*\n", g);
    fclose(g);
    // Ten bytes of G90 and G01 lines plus five of M02.
    job.bytes = written + 15;  // with the opening and closing blocks

    // The D-codes must match those the blocks above select.
    vtsupport::writeFile(job.dir + "/big.apt",
                         "APTUNITS inch\nFORMAT 2.4\nTUNIT inch\nD10 0.008 d Round\n"
                         "D11 pad f Round 0.05\nD12 r f Rect 0.04 0.02\nD13 0.012 d Round\n");
    vtsupport::writeFile(job.dir + "/big.job", "[General]\nlayers=layer1\n\n[layer1]\nlayer=TOP,big.gbr\n");
    mkdir((job.dir + "/cfg").c_str(), 0700);
    return job;
}

void BM_DravikTranslateToGdsii(benchmark::State &state)
{
    static BenchJob job = makeJob();
    if (job.bytes == 0) {
        state.SkipWithError("cannot write the job");
        return;
    }
    const std::string program = programDir() + "/" + sysProgramFileName("dravik");
    for (auto _ : state) {
        // env -C enters the job directory first, so the relative aperture and output names resolve
        // there.
        std::vector<std::string> argv{"/usr/bin/env", "-C",          job.dir, program,
                                      "-silent",      "-batch",      "-f",    job.dir + "/big.job",
                                      "-cfg:big.apt", "-out:big.gds"};
        int code = vtsupport::runTool(argv, job.dir + "/out.txt",
                                      {"VELTO_CONFIG_DIR=" + job.dir + "/cfg", "VELTO_DISPLAY=headless"});
        if (code != 0) {
            state.SkipWithError(("dravik failed: " + vtsupport::readFile(job.dir + "/out.txt") +
                                 vtsupport::readFile(job.dir + "/big.log"))
                                    .c_str());
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    struct stat st;
    if (stat((job.dir + "/big.gds").c_str(), &st) == 0) state.counters["gds_MB"] = (double)st.st_size / 1e6;
    state.counters["gerber_MB"] = (double)job.bytes / 1e6;
    // Counts Gerber input, not GDSII output: two iterations of 50 MB give 100 MB.
    state.SetBytesProcessed(state.iterations() * job.bytes);
}
// The work happens in a child process, so the rate has to come from wall time, not this process's
// CPU time.
BENCHMARK(BM_DravikTranslateToGdsii)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
