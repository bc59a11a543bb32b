// The window editors of the real viewer on a private X server: the polygon-window dialog over
// the demo job with its labelled include windows, and the step-and-repeat dialog with its
// labelled include window. The screen is grabbed through the outside imaging library; the
// pictures are kept (VELTO_TEST_ARTIFACT_DIR, else the work directory) to be looked at.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace {

using apptest::VeltoRun;
using vtsupport::TempDir;

constexpr const char *PYTHON = "/usr/bin/python3";

// Grabs the screen into a PNG and prints: pure black pixels (outlines and labels over the grey
// view) in the left half, black and the dark grey of 3-D control shadows in the upper right
// quarter, where the dialog stands (the main window's status bar and most of its scroll bar
// are outside it).
constexpr const char *GRAB_SCRIPT = R"(
import sys
from PIL import ImageGrab
im = ImageGrab.grab(xdisplay=sys.argv[1]).convert('RGB')
im.save(sys.argv[2])
w, h = im.size
px = im.load()
def count(colour, x0, x1, y1):
    return sum(1 for y in range(y1) for x in range(x0, x1) if px[x, y] == colour)
print(count((0, 0, 0), 0, w // 2, h), count((0, 0, 0), w // 2, w, h // 2),
      count((128, 128, 128), w // 2, w, h // 2))
)";

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s ? s : VELTO_TEST_SOURCE_DIR;
}

class WindowModesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
        if (vtsupport::runTool({PYTHON, "-c", "import PIL.ImageGrab"}, "/dev/null") != 0)
            GTEST_SKIP() << "python3-pil is not installed";
        for (const char *f : {"demo.job", "demo.apt", "demo.gbr"})
            vtsupport::writeFile(work.file(f), vtsupport::readFile(sourceDir() + "/examples/" + f));
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nGeometry=0,0x800,600\nTmpDir=" + work.path() + "\n");
        std::string err;
        display = vtsupport::xvfbStart(xpid, err);
        ASSERT_FALSE(display.empty()) << err;
    }
    void TearDown() override { vtsupport::xvfbStop(xpid); }

    struct Counts {
        int blackLeft = 0, blackRight = 0, shadowRight = 0;
    };
    // Grabs the screen until the dialog's shadows and the outlines show (or the time is up); the
    // main window alone has some 150 shadow pixels in that quarter.
    Counts grabWhenShown(const std::string &name, int wantBlackLeft)
    {
        const char *keep = std::getenv("VELTO_TEST_ARTIFACT_DIR");
        const std::string shot = keep ? std::string(keep) + "/" + name : work.file(name);
        const std::string out = work.file("counts.txt");
        Counts c;
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            if (vtsupport::runTool({PYTHON, "-c", GRAB_SCRIPT, display, shot}, out) != 0) continue;
            if (std::sscanf(vtsupport::readFile(out).c_str(), "%d %d %d", &c.blackLeft, &c.blackRight,
                            &c.shadowRight) != 3)
                continue;
            if (c.shadowRight > 500 && c.blackLeft > wantBlackLeft) break;
        }
        std::printf("screenshot: %s (black left %d, right %d, shadow right %d)\n", shot.c_str(), c.blackLeft,
                    c.blackRight, c.shadowRight);
        return c;
    }

    TempDir cfg, work;
    pid_t xpid = -1;
    std::string display;
};

TEST_F(WindowModesX11Test, PolygonWindowDialogWithLabelledIncludeWindows)
{
    vtsupport::writeFile(work.file("w.txt"), "2\n5\n0.1 0.1\n0.3 0.1\n0.3 0.3\n0.1 0.3\n0.1 0.1\n"
                                             "4\n0.15 0.35\n0.35 0.35\n0.25 0.45\n0.15 0.35\n");
    const std::string log = work.file("run.log");
    VeltoRun run({"demo.job", "-polywin:w.txt", "-boxonly", "-includecnt:2"}, work.path(),
                 {"VELTO_DISPLAY=", "DISPLAY=" + display, "VELTO_CONFIG_DIR=" + cfg.path()}, log);
    ASSERT_TRUE(run.started());
    // Two outlines and the labels "Include #1" and "Include #2" in black over the grey view.
    const Counts c = grabWhenShown("velto-x11-polywin.png", 800);
    EXPECT_GT(c.shadowRight, 500) << "the dialog's 3-D controls" << vtsupport::readFile(log);
    EXPECT_GT(c.blackLeft, 800) << "outlines and labels";
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_TRUE(vtsupport::exists(work.file("w.txt"))) << "neither OK nor Cancel: the file stays";
}

TEST_F(WindowModesX11Test, StepAndRepeatDialogWithItsLabel)
{
    vtsupport::writeFile(work.file("s.txt"), "2\n2 3 0.1 0.1 0.35 0.3\n0 0 0.15 0.35 0.4 0.45\n");
    const std::string log = work.file("run.log");
    VeltoRun run({"demo.job", "-srwin:s.txt"}, work.path(),
                 {"VELTO_DISPLAY=", "DISPLAY=" + display, "VELTO_CONFIG_DIR=" + cfg.path()}, log);
    ASSERT_TRUE(run.started());
    const Counts c = grabWhenShown("velto-x11-srwin.png", 800);
    EXPECT_GT(c.shadowRight, 500) << "the dialog's 3-D controls" << vtsupport::readFile(log);
    EXPECT_GT(c.blackLeft, 800) << "outlines and the include label";
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
}

}  // namespace
