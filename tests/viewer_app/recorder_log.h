// Reads what the recorder stand-ins (siblings/recorder) wrote: one run a block, "run <n>",
// "cwd <directory>", then each argument as "<length>:<bytes>" on a line of its own.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace apptest {

struct RecordedRun {
    std::string cwd;
    std::vector<std::string> args;
};

inline std::vector<RecordedRun> parseRecord(const std::string &text)
{
    std::vector<RecordedRun> runs;
    size_t p = 0;
    auto line = [&](std::string *out) {
        size_t nl = text.find('\n', p);
        if (nl == std::string::npos) return false;
        *out = text.substr(p, nl - p);
        p = nl + 1;
        return true;
    };
    std::string l;
    while (line(&l)) {
        if (l.rfind("run ", 0) != 0) break;
        int n = std::atoi(l.c_str() + 4);
        RecordedRun run;
        if (!line(&l) || l.rfind("cwd ", 0) != 0) break;
        run.cwd = l.substr(4);
        for (int i = 0; i < n; ++i) {
            size_t colon = text.find(':', p);
            if (colon == std::string::npos) return runs;
            size_t len = std::strtoul(text.c_str() + p, nullptr, 10);
            run.args.push_back(text.substr(colon + 1, len));
            p = colon + 1 + len + 1;
        }
        runs.push_back(run);
    }
    return runs;
}

// The runs recorded in the file, waiting up to five seconds for the first to appear.
inline std::vector<RecordedRun> readRecord(const std::string &path, int wantRuns = 1)
{
    std::vector<RecordedRun> runs;
    for (int i = 0; i < 500; ++i) {
        if (vtsupport::exists(path)) runs = parseRecord(vtsupport::readFile(path));
        if (int(runs.size()) >= wantRuns) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return runs;
}

}  // namespace apptest
