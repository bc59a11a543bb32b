// Throughput of the DXF extraction: every copper and silk layer of a corpus board, scanned by
// zentrap into a job, extracted whole by the real sorvex (one include window over the plane,
// Graphics, circles, R12 and R14). Reports the DXF bytes written per second.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "tests/support/test_support.h"

namespace {

// Measures sorvex as a whole process, start-up included, on one board prepared beforehand. The
// first benchmark to call board has zentrap turn the corpus layers into a job and an aperture
// file; later calls reuse them. Each iteration then launches sorvex on that job and adds up the
// size of the drawing it leaves. Both programs are expected beside the benchmark's own executable.
std::string programDir()
{
    // The error_code overload does not throw; a failed read gives an empty path and so an empty
    // directory.
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Both strings empty means not yet prepared. A non-empty error means unusable, whatever dir holds,
// so callers test error first.
struct BenchBoard {
    vtsupport::TempDir tmp{"bench_sorvex_"};
    std::string dir, error;
};

BenchBoard &board()
{
    static BenchBoard b;
    // A failure is remembered as well, so zentrap is not tried again for the second benchmark.
    if (!b.dir.empty() || !b.error.empty()) return b;
    const std::string corpus = vtsupport::corpusDir();
    if (corpus.empty()) {
        b.error = vtsupport::corpusAbsent();
        return b;
    }
    b.dir = b.tmp.path();
    std::vector<std::string> argv = {programDir() + "/" + sysProgramFileName("zentrap")};
    for (const char *layer : {"cmp", "sol", "plc", "stc"})
        argv.push_back(corpus + "/boards/tracespace/arduino-uno/arduino-uno." + layer);
    argv.insert(argv.end(), {"-job", b.dir + "/board.job", "-apt", b.dir + "/board.apt"});
    // A zero exit code is not enough; the job file must exist too.
    if (vtsupport::runTool(argv, b.dir + "/zentrap.txt") != 0 || !vtsupport::exists(b.dir + "/board.job")) {
        b.error = "zentrap failed: " + vtsupport::readFile(b.dir + "/zentrap.txt");
        return b;
    }
    // The window's corners stay within a signed 32-bit integer, whose limit is 2147483647.
    vtsupport::writeFile(b.dir + "/whole.clp", "1 -2000000000 -2000000000 2000000000 2000000000\n");
    std::filesystem::create_directories(b.dir + "/cfg");
    return b;
}

void BM_SorvexExtractBoard(benchmark::State &state)
{
    BenchBoard &b = board();
    if (!b.error.empty()) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const bool r14 = state.range(0) != 0;
    const std::string dxf = b.dir + "/board.dxf";
    int64_t bytes = 0;
    for (auto _ : state) {
        std::vector<std::string> argv{"/usr/bin/env",
                                      "-C",
                                      b.dir,
                                      programDir() + "/" + sysProgramFileName("sorvex"),
                                      "-silent",
                                      "-cfg:" + b.dir + "/board.apt",
                                      "-out:" + dxf,
                                      "-f",
                                      b.dir + "/board.job",
                                      "-clip:" + b.dir + "/whole.clp",
                                      "-we",
                                      "-cir+"};
        if (r14) argv.push_back("-r14");
        const int code =
            vtsupport::runToolIn(b.dir, argv, b.dir + "/out.txt",
                                 {"VELTO_CONFIG_DIR=" + b.dir + "/cfg", "VELTO_DISPLAY=headless"});
        struct stat st;
        // A positive exit code is accepted as long as the drawing can be measured.
        if (code < 0 || stat(dxf.c_str(), &st) != 0) {
            state.SkipWithError(("sorvex failed: " + vtsupport::readFile(b.dir + "/out.txt")).c_str());
            break;
        }
        bytes += st.st_size;
        // Overwritten on each pass, so it reports the size of one drawing, while bytes holds the
        // sum for the throughput.
        state.counters["dxf_MB"] = (double)st.st_size / 1e6;
    }
    state.SetBytesProcessed(bytes);
}
// Arg 0 gives R12 and 1 gives R14. Real time is used because the work happens in a child process,
// whose processor time is not counted for this one.
BENCHMARK(BM_SorvexExtractBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
