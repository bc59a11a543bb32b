// Helpers of the tests that run the real engine program and read its GDSII back: the
// program directory, a run in a directory with the full exit code, and the shapes of a
// GDSII file by layer (read with the test-side record reader, independent of the writers).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "tests/common/stream_dump.h"

namespace dravikrun {

// $VELTO_BIN_DIR, else bin/ beside the tests' own directory.
inline std::string binDir()
{
    const char *bin = std::getenv("VELTO_BIN_DIR");
    std::error_code ec;
    if (bin && *bin) return bin;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
}

inline std::string program(const char *name) { return binDir() + "/" + sysProgramFileName(name); }

// Runs argv in the directory; the program's full exit code, or 12345 when it did not run.
inline LONG runIn(const std::string &dir, const std::vector<std::string> &argv)
{
    DWORD pid = 0;
    if (!sysSpawnProcess(argv[0].c_str(), argv, dir.c_str(), &pid)) return 12345;
    LONG code = 12345;
    if (sysWaitProcess(pid, &code) != 1) return 12345;
    return code;
}

// What a GDSII file holds, in database units: boundaries (closing point dropped) and paths
// by layer, the UNITS record, and every record but the dates for comparing two files.
struct GdsContent {
    bool ok = false;
    double units[2] = {0, 0};
    std::map<int, std::vector<std::vector<int32_t>>> boundaries, paths;
    std::vector<std::string> records;
};

inline GdsContent readGds(const std::string &path)
{
    GdsContent g;
    StreamParse parse = streamParse(streamReadFile(path));
    if (!parse.ok) return g;
    g.ok = true;
    int element = 0, layer = 0;
    for (const StreamRecord &r : parse.records) {
        if (r.type == 1 || r.type == 5) {  // BGNLIB, BGNSTR: their dates differ from run to run
            g.records.push_back(streamRecordName(r.type));
            continue;
        }
        g.records.push_back(streamDumpRecord(r));
        if (r.type == 3) {  // UNITS
            std::vector<double> u = streamReals(r);
            for (size_t k = 0; k < 2 && k < u.size(); k++) g.units[k] = u[k];
        } else if (r.type == 8 || r.type == 9) {  // BOUNDARY, PATH
            element = r.type;
        } else if (r.type == 13) {  // LAYER
            std::vector<int> v = streamInt16s(r);
            layer = v.empty() ? 0 : v[0];
        } else if (r.type == 16 && element) {  // XY
            std::vector<int32_t> p = streamPoints(r);
            if (element == 8 && p.size() >= 2) p.resize(p.size() - 2);
            (element == 8 ? g.boundaries : g.paths)[layer].push_back(p);
        } else if (r.type == 17) {  // ENDEL
            element = 0;
        }
    }
    return g;
}

// Area of a polygon given without its closing point (positive when counter-clockwise).
inline double polygonArea(const std::vector<int32_t> &p)
{
    double twice = 0;
    const size_t n = p.size() / 2;
    for (size_t k = 0; k < n; k++) {
        size_t j = (k + 1) % n;
        twice += (double)p[2 * k] * p[2 * j + 1] - (double)p[2 * j] * p[2 * k + 1];
    }
    return twice / 2;
}

}  // namespace dravikrun
