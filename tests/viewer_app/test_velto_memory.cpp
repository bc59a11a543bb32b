// The layout database's memory bound met through the real viewer, headless: a layer whose
// data outgrows the bound the test sets (VELTO_MEMORY_LIMIT) ends in the low-memory message,
// and the viewer stays usable and ends the session normally; without the bound the same
// layer loads. A custom aperture whose file flashes that same aperture is drawn one level
// deep, so the layer loads and the session ends as for any other.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace {

using apptest::VeltoRun;
using vtsupport::TempDir;

const char *const HEAD = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.01*%\nD10*\n";

// 200,000 flashes on a grid of 1000 x 200, 0.01 inch apart.
std::string manyFlashes()
{
    std::string text = HEAD;
    for (int i = 0; i < 200000; i++)
        text += "X" + std::to_string(i % 1000 * 100) + "Y" + std::to_string(i / 1000 * 100) + "D03*\n";
    return text + "M02*\n";
}

// One round region of 100,000 vertices, 2 inches across.
std::string largeRegion()
{
    const int n = 100000;
    auto vertex = [n](int i) {
        double a = 2 * 3.14159265358979 * i / n;
        return "X" + std::to_string(std::lround(10000 + 10000 * std::cos(a))) + "Y" +
               std::to_string(std::lround(10000 + 10000 * std::sin(a)));
    };
    std::string text = std::string(HEAD) + "G36*\n" + vertex(0) + "D02*\n";
    for (int i = 1; i <= n; i++) text += vertex(i % n) + "D01*\n";
    return text + "G37*\nM02*\n";
}

struct Layer {
    const char *name;
    std::string (*make)();
    double farX, farY;  // the layer's far corner (inch): the extents reach it when it loads whole
};

TEST(VeltoMemory, ALayerPastTheBoundGivesTheLowMemoryMessage)
{
    if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
    for (const Layer &layer :
         {Layer{"flashes.gbr", manyFlashes, 9.99, 1.99}, Layer{"region.gbr", largeRegion, 2.0, 2.0}}) {
        SCOPED_TRACE(layer.name);
        TempDir cfg, job;
        vtsupport::writeFile(job.file(layer.name), layer.make());
        std::vector<std::string> env = {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(),
                                        "TMPDIR=" + job.path()};
        std::string log = job.file("bounded.log");
        {
            std::vector<std::string> bounded = env;
            bounded.push_back("VELTO_MEMORY_LIMIT=256K");
            VeltoRun run({layer.name, "-gbrexts:bounded.txt"}, job.path(), bounded, log);
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(run.waitForFile(job.file("bounded.txt"), 60)) << vtsupport::readFile(log);
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (vtsupport::readFile(log).find("System is out of memory") == std::string::npos &&
                   std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_NE(vtsupport::readFile(log).find("System is out of memory"), std::string::npos)
                << vtsupport::readFile(log);
            EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
        }
        std::string whole = job.file("whole.log");
        VeltoRun run({layer.name, "-gbrexts:whole.txt"}, job.path(), env, whole);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForFile(job.file("whole.txt"), 120)) << vtsupport::readFile(whole);
        EXPECT_EQ(run.endSession(), 0);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::string extents = vtsupport::readFile(job.file("whole.txt"));
        ASSERT_EQ(std::sscanf(extents.c_str(), "%lf,%lf,%lf,%lf", &x1, &y1, &x2, &y2), 4) << extents;
        EXPECT_GE(x2, layer.farX - 1e-4) << extents;
        EXPECT_GE(y2, layer.farY - 1e-4) << extents;
        EXPECT_EQ(vtsupport::readFile(whole).find("out of memory"), std::string::npos)
            << vtsupport::readFile(whole);
    }
}

TEST(VeltoMemory, ACustomApertureThatFlashesItselfIsReadOnce)
{
    if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
    TempDir cfg, job;
    vtsupport::writeFile(job.file("u.job"),
                         "[General]\nlayers=l1\naptfile=u.apt\n\n[l1]\nlayer=1,layer.gbr\n");
    vtsupport::writeFile(job.file("u.apt"), "APTUNITS inch\nFORMAT 2.4\nD10 0.01 d Round\nD20 cu f Custom " +
                                                job.file("nest.gbr") + "\n");
    vtsupport::writeFile(job.file("layer.gbr"), "G90*\nD20*\nX0Y0D03*\nX20000Y0D03*\nM02*\n");
    // The nested file draws a line and flashes D20, itself, half an inch up and right.
    vtsupport::writeFile(job.file("nest.gbr"),
                         "G90*\nD10*\nX0Y0D02*\nX1000Y0D01*\nD20*\nX5000Y5000D03*\nM02*\n");
    const std::string log = job.file("velto.log");
    VeltoRun run({"u.job", "-gbrexts:exts.txt"}, job.path(),
                 {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(), "TMPDIR=" + job.path(),
                  "VELTO_MEMORY_LIMIT=64M"},
                 log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForFile(job.file("exts.txt"), 60)) << vtsupport::readFile(log);
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string extents = vtsupport::readFile(job.file("exts.txt"));
    ASSERT_EQ(std::sscanf(extents.c_str(), "%lf,%lf,%lf,%lf", &x1, &y1, &x2, &y2), 4) << extents;
    // The layer loaded: its extents reach the nested file's box at the second flash.
    EXPECT_NEAR(x2, 2.5, 1e-4) << extents;
    EXPECT_NEAR(y2, 0.5, 1e-4) << extents;
    EXPECT_EQ(vtsupport::readFile(log).find("out of memory"), std::string::npos) << vtsupport::readFile(log);
}

}  // namespace

namespace {

// A step-and-repeat is drawn copy by copy at every paint: one beyond the copies a layer may
// hold is refused when it is loaded, in a moment and without memory, and the session goes on;
// one within the bound loads whole.
TEST(VeltoMemory, AStepAndRepeatPastTheBoundIsRefused)
{
    if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
    struct Case {
        const char *name;
        const char *repeats;  // the SR blocks, each before one flash
        bool refused;
        double farX, farY;  // far corner of a layer that loads
    } cases[] = {
        {"a million by a million", "X1000000Y1000000I0.1J0.1", true, 0, 0},
        {"more copies than a layer holds", "X4000Y4000I0.01J0.01", true, 0, 0},
        {"a count past the record", "X70000Y1I0.001J0", true, 0, 0},
        {"a span past the coordinates", "X60000Y2I10J1", true, 0, 0},
        {"two blocks past the bound together", "X3000Y3000I0.01J0.01|X1000Y1001I0.01J0.01", true, 0, 0},
        {"an ordinary panel", "X3Y2I1.0J0.5", false, 2.005, 0.505},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir cfg, job;
        std::string text = HEAD;
        std::string blocks = c.repeats;
        for (size_t at = 0; at != std::string::npos;) {
            size_t bar = blocks.find('|', at);
            text += "%SR" + blocks.substr(at, bar == std::string::npos ? bar : bar - at) + "*%\nX0Y0D03*\n";
            at = bar == std::string::npos ? bar : bar + 1;
        }
        vtsupport::writeFile(job.file("sr.gbr"), text + "%SR*%\nM02*\n");
        const std::string log = job.file("velto.log");
        VeltoRun run({"sr.gbr", "-gbrexts:exts.txt"}, job.path(),
                     {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(), "TMPDIR=" + job.path()},
                     log);
        ASSERT_TRUE(run.started());
        auto said = [&] {
            return vtsupport::readFile(log).find("The layer is not loaded.") != std::string::npos;
        };
        if (c.refused) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!said() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            ASSERT_TRUE(run.waitForFile(job.file("exts.txt"), 60)) << vtsupport::readFile(log);
        }
        EXPECT_EQ(said(), c.refused) << vtsupport::readFile(log);
        EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
        if (c.refused) continue;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        std::string extents = vtsupport::readFile(job.file("exts.txt"));
        ASSERT_EQ(std::sscanf(extents.c_str(), "%lf,%lf,%lf,%lf", &x1, &y1, &x2, &y2), 4) << extents;
        EXPECT_NEAR(x2, c.farX, 1e-4) << extents;
        EXPECT_NEAR(y2, c.farY, 1e-4) << extents;
    }
}

}  // namespace
