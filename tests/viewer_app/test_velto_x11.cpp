// The real viewer on a private X server: started on a multi-layer board of the outside
// corpus, its main window shows the menu and the drawn layers; a screenshot of the screen
// is taken through the outside imaging library and its colours are counted.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace {

using apptest::VeltoRun;
using vtsupport::TempDir;

constexpr const char *PYTHON = "/usr/bin/python3";

// Grabs the whole screen of the display into a PNG and prints the number of pixels in
// each of the layer colours the board is drawn in (red, green, yellow) and the size.
constexpr const char *GRAB_SCRIPT = R"(
import sys
from PIL import ImageGrab
im = ImageGrab.grab(xdisplay=sys.argv[1]).convert('RGB')
im.save(sys.argv[2])
px = im.getdata()
red = sum(1 for p in px if p == (255, 0, 0))
green = sum(1 for p in px if p == (0, 255, 0))
yellow = sum(1 for p in px if p == (255, 255, 0))
print(im.size[0], im.size[1], red, green, yellow)
)";

TEST(VeltoX11, BoardOfTheCorpusIsDrawnInTheMainWindow)
{
    if (vtsupport::corpusDir().empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    std::string board = vtsupport::corpusDir() + "/boards/tracespace/arduino-uno";
    if (!vtsupport::exists(board + "/arduino-uno.cmp"))
        GTEST_SKIP() << "the outside corpus is not at " << board;
    if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
    if (vtsupport::runTool({PYTHON, "-c", "import PIL.ImageGrab"}, "/dev/null") != 0)
        GTEST_SKIP() << "python3-pil is not installed";

    pid_t xpid = -1;
    std::string err;
    std::string display = vtsupport::xvfbStart(xpid, err);
    ASSERT_FALSE(display.empty()) << err;

    TempDir cfg, work;
    vtsupport::writeFile(cfg.file("velto.ini"),
                         "[velto]\nGeometry=0,0x800,600\nTmpDir=" + work.path() + "\n");
    std::string extents = work.file("extents.txt");
    std::string log = work.file("run.log");
    {
        VeltoRun run({board + "/arduino-uno.cmp", board + "/arduino-uno.sol", board + "/arduino-uno.gko",
                      "-gbrexts:" + extents},
                     work.path(), {"VELTO_DISPLAY=", "DISPLAY=" + display, "VELTO_CONFIG_DIR=" + cfg.path()},
                     log);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForFile(extents, 60)) << vtsupport::readFile(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the picture reaches the server
        // The backend's library is opened for the X display, and Xlib with it.
        const std::string maps = run.memoryMap();
        EXPECT_NE(maps.find("/libplatform_x11.so"), std::string::npos) << maps;
        EXPECT_NE(maps.find("/libX11.so"), std::string::npos) << maps;

        const char *keep = std::getenv("VELTO_TEST_ARTIFACT_DIR");
        std::string shot = keep ? std::string(keep) + "/velto-x11-board.png" : work.file("screen.png");
        std::string counts = work.file("counts.txt");
        ASSERT_EQ(vtsupport::runTool({PYTHON, "-c", GRAB_SCRIPT, display, shot}, counts), 0)
            << vtsupport::readFile(counts);
        int w = 0, h = 0, red = 0, green = 0, yellow = 0;
        ASSERT_EQ(
            std::sscanf(vtsupport::readFile(counts).c_str(), "%d %d %d %d %d", &w, &h, &red, &green, &yellow),
            5)
            << vtsupport::readFile(counts);
        EXPECT_EQ(w, 800);
        // The three layers: top copper, bottom copper and the outline, each in its own colour.
        EXPECT_GT(red, 1000);
        EXPECT_GT(green, 1000);
        EXPECT_GT(yellow, 100);
        EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    }
    vtsupport::xvfbStop(xpid);
    for (const auto &e : std::filesystem::directory_iterator(work.path()))
        EXPECT_NE(e.path().filename().string().rfind("velto_work$", 0), 0u) << "work directory left behind";
}

}  // namespace
