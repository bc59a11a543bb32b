// The demo job of examples/: the real viewer opens it from the repository root as the README
// says (bare file names beside the job), headless with its extents, and under a private X
// server with its layers drawn in the main window. The runs use a copy of examples/ in a
// temporary root, because the viewer makes its work directory beside the job it opens.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace {

using apptest::VeltoRun;
using vtsupport::TempDir;

// demo.gbr: the 0.06 x 0.04 inch pad at (0.1, 0.1) reaches left to 0.07; the plane
// (0.6, 0) to (0.9, 0.3) gives the bottom and the right; the quarter arc of radius 0.2 around
// (0.3, 0.3), drawn 0.01 wide, reaches up to 0.5 + 0.005.
constexpr const char *DEMO_EXTENTS = "0.0700,0.0000,0.9000,0.5050";

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s ? s : VELTO_TEST_SOURCE_DIR;
}

class DemoJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(apptest::veltoPath()))
            GTEST_SKIP() << "velto is not built in " << apptest::veltoPath();
        if (!vtsupport::exists(sourceDir() + "/examples/demo.job"))
            GTEST_SKIP() << "no examples/demo.job under " << sourceDir();
        ASSERT_TRUE(root.ok());
        std::error_code ec;
        std::filesystem::copy(sourceDir() + "/examples", root.subdir("examples"),
                              std::filesystem::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nGeometry=0,0x800,600\nTmpDir=" + work.path() + "\n");
    }
    void TearDown() override
    {
        if (work.path().empty()) return;
        for (const auto &e : std::filesystem::directory_iterator(work.path()))
            EXPECT_NE(e.path().filename().string().rfind("velto_work$", 0), 0u)
                << "work directory left behind";
    }
    TempDir cfg, work, root;
};

TEST_F(DemoJobTest, OpensFromTheRepositoryRootWithItsExtents)
{
    std::string extents = work.file("e.txt");
    std::string log = work.file("run.log");
    VeltoRun run({"examples/demo.job", "-gbrexts:" + extents}, root.path(),
                 {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path()}, log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForFile(extents)) << vtsupport::readFile(log);
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(extents), DEMO_EXTENTS) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(log).find("not found"), std::string::npos) << vtsupport::readFile(log);
}

constexpr const char *PYTHON = "/usr/bin/python3";

// The whole screen into a PNG; prints its size and the pixels in the demo's layer colour.
constexpr const char *GRAB_SCRIPT = R"(
import sys
from PIL import ImageGrab
im = ImageGrab.grab(xdisplay=sys.argv[1]).convert('RGB')
im.save(sys.argv[2])
red = sum(1 for p in im.getdata() if p == (255, 0, 0))
print(im.size[0], im.size[1], red)
)";

TEST_F(DemoJobTest, IsDrawnInTheMainWindowUnderX)
{
    if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (vtsupport::runTool({PYTHON, "-c", "import PIL.ImageGrab"}, "/dev/null") != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    pid_t xpid = -1;
    std::string err;
    std::string display = vtsupport::xvfbStart(xpid, err);
    ASSERT_FALSE(display.empty()) << err;
    std::string extents = work.file("e.txt");
    std::string log = work.file("run.log");
    {
        VeltoRun run({"examples/demo.job", "-gbrexts:" + extents}, root.path(),
                     {"VELTO_DISPLAY=", "DISPLAY=" + display, "VELTO_CONFIG_DIR=" + cfg.path()}, log);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForFile(extents, 60)) << vtsupport::readFile(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the picture reaches the server
        const char *keep = std::getenv("VELTO_TEST_ARTIFACT_DIR");
        std::string shot = keep ? std::string(keep) + "/velto-x11-demo.png" : work.file("screen.png");
        std::string counts = work.file("counts.txt");
        ASSERT_EQ(vtsupport::runTool({PYTHON, "-c", GRAB_SCRIPT, display, shot}, counts), 0)
            << vtsupport::readFile(counts);
        int w = 0, h = 0, red = 0;
        ASSERT_EQ(std::sscanf(vtsupport::readFile(counts).c_str(), "%d %d %d", &w, &h, &red), 3)
            << vtsupport::readFile(counts);
        EXPECT_EQ(w, 800);
        // Pads, trace, arc and the plane in the layer's red; the plane alone fills a large patch.
        EXPECT_GT(red, 5000);
        EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    }
    vtsupport::xvfbStop(xpid);
    EXPECT_EQ(vtsupport::readFile(extents), DEMO_EXTENTS);
}

}  // namespace
