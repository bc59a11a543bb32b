// Opening RS-274X files as a user does: the real viewer started headless from the command line
// (`velto <files> -274x`) until its first completed paint of the loaded job, against the
// reference viewer's PNG export of the same files at the same window size (`gerbv -x png -w
// 1400x1000`), timed in the same run. Reports both times, their ratio (gerbv / velto, the
// number of times velto is faster) and both peak memories; also the time from exec to the
// first paint of an empty main window.
//
// The first completed paint is the opening of the first picture the headless backend writes
// after the extents file (-gbrexts, written once the job is loaded, before its paint): the
// backend opens a picture when the message loop goes idle after painting, then encodes it. A
// user's run writes no picture, so the encoding is not counted; the time until the picture is
// written (closed) is reported beside it (velto_png_s). Both are watched with inotify.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/big_layer.h"
#include "tests/support/termination.h"
#include "tests/support/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string binDir()
{
    const char *bin = std::getenv("VELTO_BIN_DIR");
    return bin && *bin ? bin : VELTO_BENCH_BIN_DIR;
}

struct Inputs {
    vtsupport::TempDir dir{"bench-open-"};
    std::vector<std::string> bigLayer;
    std::vector<std::pair<std::string, std::vector<std::string>>> boards;
};

// The RS-274X files of one board folder of the corpus, biggest first.
std::vector<std::string> boardFiles(const std::string &folder)
{
    std::vector<std::pair<uintmax_t, std::string>> found;
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        std::string p = e.path().string();
        if (vtsupport::readFile(p).find("%FS") != std::string::npos) found.push_back({e.file_size(ec), p});
    }
    std::sort(found.rbegin(), found.rend());
    std::vector<std::string> out;
    for (auto &f : found) out.push_back(f.second);
    return out;
}

Inputs &inputs()
{
    static Inputs in = [] {
        Inputs i;
        std::string big = i.dir.file("big.gbr");
        if (vtbench::writeBigLayer(big)) i.bigLayer = {big};
        std::string corpus = vtsupport::corpusDir();
        for (const char *board : {"arduino-uno", "8bit-mixtape"}) {
            std::vector<std::string> files = corpus.empty()
                                                 ? std::vector<std::string>()
                                                 : boardFiles(corpus + "/boards/tracespace/" + board);
            if (!files.empty()) i.boards.push_back({board, files});
        }
        return i;
    }();
    return in;
}

struct Run {
    double seconds = -1;     // to the event, or the process's whole run
    double pngSeconds = -1;  // to the first picture written after the event
    long peakKb = 0;
};

// Waits for the process to end; its peak memory, or -1 when it did not end in time.
long reap(pid_t pid, int seconds)
{
    auto end = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        rusage use{};
        pid_t got = wait4(pid, &status, WNOHANG, &use);
        if (got == pid) return use.ru_maxrss;
        if (Clock::now() > end) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &use);
            return -1;
        }
        usleep(2000);
    }
}

// The viewer on the files until its first completed paint (without files: of the empty main
// window), then ended as a log-off ends it.
Run runVelto(const std::vector<std::string> &files)
{
    Run run;
    vtsupport::TempDir d("bench-open-velto-");
    std::string snap = d.file("snap"), cfg = d.file("cfg");
    std::filesystem::create_directories(snap);
    std::filesystem::create_directories(cfg);
    vtsupport::writeFile(cfg + "/velto.ini",
                         "[velto]\nGeometry=0,0x1400,1000\nVUBKGND=0,0,0\nTmpDir=" + d.path() + "\n");
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, snap.c_str(), IN_OPEN | IN_CLOSE_WRITE) < 0) return run;
    std::vector<std::string> argv = {binDir() + "/velto"};
    argv.insert(argv.end(), files.begin(), files.end());
    if (!files.empty()) {
        argv.push_back("-274x");
        argv.push_back("-gbrexts:" + snap + "/extents.txt");
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    vtsupport::defaultTerminationSignals(&attr);
    const Clock::time_point start = Clock::now();
    pid_t pid = vtsupport::spawnTool(argv, d.path(), d.file("velto.log"),
                                     {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg,
                                      "VELTO_SNAPSHOT_DIR=" + snap, "TMPDIR=" + d.path()},
                                     &attr);
    posix_spawnattr_destroy(&attr);
    if (pid < 0) {
        close(watch);
        return run;
    }
    bool loaded = files.empty();
    double seconds = -1, pngSeconds = -1;
    while (pngSeconds < 0 && Clock::now() - start < std::chrono::seconds(120)) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // ended without a paint
            continue;
        }
        alignas(inotify_event) char buffer[4096];
        ssize_t n = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < n;) {
            auto *e = reinterpret_cast<inotify_event *>(buffer + at);
            std::string name = e->len ? e->name : "";
            const bool picture = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
            const double now = std::chrono::duration<double>(Clock::now() - start).count();
            if (name == "extents.txt" && (e->mask & IN_CLOSE_WRITE)) loaded = true;
            else if (loaded && picture && (e->mask & IN_OPEN) && seconds < 0) seconds = now;
            else if (loaded && picture && (e->mask & IN_CLOSE_WRITE) && seconds >= 0 && pngSeconds < 0)
                pngSeconds = now;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    close(watch);
    kill(pid, SIGTERM);
    run.peakKb = reap(pid, 30);
    run.seconds = seconds;
    run.pngSeconds = pngSeconds;
    return run;
}

Run runGerbv(const std::vector<std::string> &files)
{
    Run run;
    vtsupport::TempDir d("bench-open-gerbv-");
    std::vector<std::string> argv = {
        vtsupport::findInPath("gerbv"), "-x", "png", "-w", "1400x1000", "-o", d.file("out.png")};
    argv.insert(argv.end(), files.begin(), files.end());
    const Clock::time_point start = Clock::now();
    pid_t pid = vtsupport::spawnTool(argv, d.path(), d.file("gerbv.log"));
    if (pid < 0) return run;
    run.peakKb = reap(pid, 300);
    if (run.peakKb >= 0 && vtsupport::exists(d.file("out.png")))
        run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

void BM_Open(benchmark::State &state, std::string label, const std::vector<std::string> *files, int64_t bytes)
{
    if (!vtsupport::exists(binDir() + "/velto")) return state.SkipWithError("velto is not built");
    if (vtsupport::findInPath("gerbv").empty()) return state.SkipWithError("gerbv is not installed");
    if (files->empty()) return state.SkipWithError("no input (corpus absent?)");
    double veltoSum = 0, veltoPngSum = 0, gerbvSum = 0;
    long veltoPeak = 0, gerbvPeak = 0;
    for (auto _ : state) {
        Run v = runVelto(*files);
        Run g = runGerbv(*files);
        if (v.seconds < 0) return state.SkipWithError("velto painted nothing");
        if (g.seconds < 0) return state.SkipWithError("gerbv wrote no picture");
        state.SetIterationTime(v.seconds);
        veltoSum += v.seconds;
        veltoPngSum += v.pngSeconds;
        gerbvSum += g.seconds;
        veltoPeak = std::max(veltoPeak, v.peakKb);
        gerbvPeak = std::max(gerbvPeak, g.peakKb);
    }
    const double n = double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["velto_s"] = veltoSum / n;
    state.counters["velto_png_s"] = veltoPngSum / n;
    state.counters["gerbv_s"] = gerbvSum / n;
    state.counters["gerbv_ratio"] = gerbvSum / veltoSum;
    state.counters["velto_peak_MB"] = double(veltoPeak) / 1024.0;
    state.counters["gerbv_peak_MB"] = double(gerbvPeak) / 1024.0;
    std::printf(
        "%s: velto %.3f s (%.3f s with its picture written), gerbv %.3f s: velto is %.2f times faster "
        "(%.2f counting the picture); peak memory %.0f MB against %.0f MB\n",
        label.c_str(), veltoSum / n, veltoPngSum / n, gerbvSum / n, gerbvSum / veltoSum,
        gerbvSum / veltoPngSum, veltoPeak / 1024.0, gerbvPeak / 1024.0);
}

void BM_StartUpEmptyWindow(benchmark::State &state)
{
    if (!vtsupport::exists(binDir() + "/velto")) return state.SkipWithError("velto is not built");
    double sum = 0;
    for (auto _ : state) {
        Run v = runVelto({});
        if (v.seconds < 0) return state.SkipWithError("velto painted nothing");
        state.SetIterationTime(v.seconds);
        sum += v.seconds;
    }
    state.counters["first_paint_ms"] = 1000.0 * sum / double(state.iterations());
}

int64_t totalBytes(const std::vector<std::string> &files)
{
    int64_t sum = 0;
    std::error_code ec;
    for (const std::string &f : files) sum += int64_t(std::filesystem::file_size(f, ec));
    return sum;
}

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!std::getenv("VELTO_CORPUS_DIR")) setenv("VELTO_CORPUS_DIR", VELTO_BENCH_CORPUS_DIR, 1);
    Inputs &in = inputs();
    benchmark::RegisterBenchmark("BM_StartUpEmptyWindow", BM_StartUpEmptyWindow)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_Open/generated_layer", BM_Open, "generated layer", &in.bigLayer,
                                 totalBytes(in.bigLayer))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    for (auto &[name, files] : in.boards)
        benchmark::RegisterBenchmark(("BM_Open/board_" + name).c_str(), BM_Open, "board " + name, &files,
                                     totalBytes(files))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
