// Layers whose data would grow without end, through the real dravik under a small memory
// bound the test sets (VELTO_MEMORY_LIMIT): a step-and-repeat of 10^6 x 10^6 copies, a
// nested file in each of those copies, a region of more points than the bound holds, and a
// nested file that flashes itself. Each run ends in bounded time and memory, either with the
// low-memory message and a failing exit code and no GDSII file, or (where the engine keeps
// the data compact: one array reference, one level of nesting) with a normal translation.
// The table of what was run goes to the test's output.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/stream_dump.h"
#include "tests/engine/dravik_run_util.h"
#include "tests/support/test_support.h"

namespace {

const char *const JOB = "[General]\nlayers=l1\n\n[l1]\nlayer=1,layer.gbr\n";
const char *const APT_HEAD = "APTUNITS inch\nFORMAT 2.4\nD10 0.01 d Round\n";

// A region of n points on a zigzag (so that no two neighbours are in line).
std::string region(int n)
{
    std::string text = "G90*\nD10*\nG36*\nX0Y0D02*\n";
    for (int i = 1; i < n; i++)
        text += "X" + std::to_string(i % 1000 * 10) + "Y" + std::to_string(i / 1000 * 10 + i % 2) + "D01*\n";
    return text + "X0Y0D01*\nG37*\nM02*\n";
}

const std::string STEP_10E6 = "%SRX1000000Y1000000I0.01J0.01*%\n";

struct Case {
    const char *name;
    std::string apt;    // the aperture configuration
    std::string layer;  // layer.gbr
    std::string nest;   // nest.gbr, when not empty
    const char *bound;  // VELTO_MEMORY_LIMIT
    bool refused;       // the low-memory message, else a normal run
    int paths, arefs;   // for a normal run: the PATH and AREF elements of the stream (-1: not counted)
};

struct Outcome {
    int code = -1;  // 8-bit exit status, -1 when killed
    bool inTime = false;
    long maxRssKb = 0;
};

Outcome run(const std::vector<std::string> &argv, const std::string &dir, const std::vector<std::string> &env,
            const std::string &out, int seconds)
{
    Outcome o;
    pid_t pid = vtsupport::spawnTool(argv, dir, out, env);
    if (pid < 0) return o;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    struct rusage ru {};
    while (std::chrono::steady_clock::now() < end) {
        if (wait4(pid, &status, WNOHANG, &ru) == pid) {
            o.inTime = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!o.inTime) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &ru);
    }
    o.code = o.inTime && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.maxRssKb = ru.ru_maxrss;
    return o;
}

int countRecords(const std::string &streamPath, int type)
{
    StreamParse parse = streamParse(streamReadFile(streamPath));
    if (!parse.ok) return -1;
    int n = 0;
    for (const StreamRecord &r : parse.records) n += r.type == type;
    return n;
}

TEST(DravikBounds, GrowingLayersMeetTheBoundOrStayCompact)
{
    const std::string dravik = dravikrun::program("dravik");
    ASSERT_EQ(access(dravik.c_str(), X_OK), 0) << dravik;
    // A nested file's D-codes are those of its bank (10000 up): its D20 is D10020, here the
    // custom aperture of the nested file itself.
    const std::string custom = "D20 cu f Custom nest.gbr 10000\nD10010 0.01 d Round\n"
                               "D10020 cv f Custom nest.gbr 10000\n";
    const std::string customOff = std::string(APT_HEAD) + "FLASH off\n" + custom;
    const std::string customOn = std::string(APT_HEAD) + "FLASH on\n" + custom;
    const std::string selfNest = "G90*\nD10*\nX0Y0D02*\nX1000Y0D01*\nD20*\nX5000Y5000D03*\nM02*\n";
    const std::string flashInSteps = "G90*\n" + STEP_10E6 + "D20*\nX2000Y2000D03*\n%SRX1Y1I0J0*%\nM02*\n";
    const std::vector<Case> cases = {
        {"step-and-repeat 10^6 x 10^6 of a draw", APT_HEAD,
         "G90*\n" + STEP_10E6 + "D10*\nX0Y0D02*\nX5000Y0D01*\n%SRX1Y1I0J0*%\nM02*\n", "", "4M", false, 1, 1},
        {"step-and-repeat 10^6 x 10^6 of a nested file, cells off", customOff, flashInSteps,
         "G90*\nD10*\nX0Y0D02*\nX1000Y0D01*\nM02*\n", "4M", true, 0, 0},
        {"step-and-repeat 10^6 x 10^6 of a nested file, cells on", customOn, flashInSteps,
         "G90*\nD10*\nX0Y0D02*\nX1000Y0D01*\nM02*\n", "4M", false, 1, 1},
        {"region of 300,000 points, 3 MB bound", APT_HEAD, region(300000), "", "3M", true, 0, 0},
        {"region of 300,000 points, 64 MB bound", APT_HEAD, region(300000), "", "64M", false, -1, 0},
        // Nesting is one level deep: the flash inside the nested file draws nothing.
        {"nested file that flashes itself, cells off", customOff, "G90*\nD20*\nX0Y0D03*\nM02*\n", selfNest,
         "4M", false, 1, 0},
        // With cells on, each of the two custom apertures has its cell: the file once in each.
        {"nested file that flashes itself, cells on", customOn, "G90*\nD20*\nX0Y0D03*\nM02*\n", selfNest,
         "4M", false, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vtsupport::TempDir dir("velto-dravik-bounds-");
        ASSERT_TRUE(dir.ok());
        vtsupport::writeFile(dir.file("u.job"), JOB);
        vtsupport::writeFile(dir.file("u.apt"), c.apt);
        vtsupport::writeFile(dir.file("layer.gbr"), c.layer);
        if (!c.nest.empty()) vtsupport::writeFile(dir.file("nest.gbr"), c.nest);
        const std::string out = dir.file("out.txt"), log = dir.file("op.log");
        Outcome o =
            run({dravik, "-silent", "-batch", "-f", "u.job", "-cfg:u.apt", "-out:u.gds", "-log:op.log"},
                dir.path(), {"VELTO_MEMORY_LIMIT=" + std::string(c.bound)}, out, 120);
        const std::string text = vtsupport::readFile(log);
        EXPECT_TRUE(o.inTime) << "did not end in time";
        EXPECT_LT(o.maxRssKb, 512L * 1024) << "took " << o.maxRssKb << " KB";
        const bool lowMemory = text.find("System memory is low, layer.gbr.") != std::string::npos;
        std::string shown;
        if (c.refused) {
            EXPECT_EQ(o.code, 255) << text;  // -1
            EXPECT_TRUE(lowMemory) << text;
            EXPECT_FALSE(vtsupport::exists(dir.file("u.gds"))) << "a GDSII file was written";
            shown = lowMemory ? "\"System memory is low, layer.gbr.\"" : "NO MESSAGE";
        } else {
            EXPECT_EQ(o.code, 0) << text << vtsupport::readFile(out);
            EXPECT_FALSE(lowMemory) << text;
            EXPECT_TRUE(vtsupport::exists(dir.file("u.gds")));
            const int paths = countRecords(dir.file("u.kdv"), 9), arefs = countRecords(dir.file("u.kdv"), 11);
            if (c.paths >= 0) {
                EXPECT_EQ(paths, c.paths) << "PATH elements";
            }
            EXPECT_EQ(arefs, c.arefs) << "AREF elements";
            shown = "translated, " + std::to_string(paths) + " paths, " + std::to_string(arefs) +
                    " array references";
        }
        std::cout << c.name << " | bound " << c.bound << " | exit code " << o.code << ", " << shown << ", "
                  << o.maxRssKb / 1024 << " MB\n";
    }
}

}  // namespace
