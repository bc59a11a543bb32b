// Benchmark of the buffered file stream: byte reads, line reads and large direct reads of
// a 4 MiB text file in a temporary directory. Reports bytes per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/filestream.h"
#include "tests/support/test_support.h"

namespace {

// The least size, not the exact one: the writer stops after the line that reaches it. Lines are 20
// bytes, so 209,716 of them give 4,194,320 bytes.
const size_t FILE_BYTES = 4u << 20;

// One text file of Gerber-like lines, written once for all benchmarks.
const std::string &benchFile()
{
    static vtsupport::TempDir dir("bench_fs_");
    static std::string path;
    // An empty path doubles as the "not written yet" mark, so later calls skip the writing and
    // return the same file.
    if (path.empty()) {
        if (!dir.ok()) return path;
        path = dir.file("input.gbr");
        FILE *f = fopen(path.c_str(), "wb");
        size_t written = 0;
        for (int i = 0; written < FILE_BYTES; i++) {
            // The modulo keeps each coordinate at six digits, so every line has the same length; i
            // = 142,858 gives 1,000,006 and wraps to X000006.
            char line[64];
            int n = snprintf(line, sizeof line, "X%06dY%06dD%02d*\r\n", i * 7 % 1000000, i * 13 % 1000000,
                             1 + i % 3);
            fwrite(line, 1, (size_t)n, f);
            written += (size_t)n;
        }
        fclose(f);
    }
    return path;
}

void BM_FsGetc(benchmark::State &state)
{
    const std::string &path = benchFile();
    int64_t bytes = 0;
    // Opening and closing are inside the timed loop, so their cost counts in the rate.
    for (auto _ : state) {
        FileStream *fs = fsOpen(path.c_str(), "rb");
        int c;
        while ((c = fsGetc(fs)) != -1) bytes++;
        benchmark::DoNotOptimize(c);
        fsClose(fs);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FsGetc);

void BM_FsReadTrimmedLine(benchmark::State &state)
{
    const std::string &path = benchFile();
    int64_t bytes = 0;
    char line[256];
    for (auto _ : state) {
        FileStream *fs = fsOpen(path.c_str(), "r");
        while (fsReadTrimmedLine(line, sizeof line, fs)) benchmark::DoNotOptimize(line[0]);
        // The loop sees only trimmed text, so the bytes come from the stream's size, asked for
        // before the close.
        bytes += fsSize(fs);
        fsClose(fs);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FsReadTrimmedLine);

void BM_FsReadBlocks(benchmark::State &state)
{
    const std::string &path = benchFile();
    std::vector<char> block((size_t)state.range(0));
    int64_t bytes = 0;
    for (auto _ : state) {
        FileStream *fs = fsOpen(path.c_str(), "rb");
        // Only a count of 0 ends the loop; a short last block, 16 bytes at either block size, is
        // still added.
        DWORD n;
        while ((n = fsRead(fs, block.data(), (DWORD)block.size())) > 0) bytes += n;
        fsClose(fs);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FsReadBlocks)->Arg(512)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
