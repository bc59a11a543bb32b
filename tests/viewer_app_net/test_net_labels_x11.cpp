// The real viewer on a private X server, driven by an outside net-label server (python3 on
// 127.0.0.1): the labels reach the screen as diamonds with their stroke texts; a right click
// through the X server on a label in LABEL mode highlights it and reports the pick; the
// screenshots go where VELTO_TEST_ARTIFACT_DIR says, to be looked at; the link's log in the
// test's own program directory holds both directions.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/display.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"
#include "tests/viewer_app_net/label_marks.h"
#include "tests/viewer_app_net/net_viewer_fixture.h"
#include "tests/viewer_app_net/python_peer.h"

namespace {

using apptest::VeltoRun;
using nettest::PythonPeer;
using nettest::step;
using vtsupport::TempDir;

// The whole screen of the display into a PNG.
constexpr const char *GRAB_SCRIPT = R"(
import sys
from PIL import ImageGrab
ImageGrab.grab(xdisplay=sys.argv[1]).convert('RGB').save(sys.argv[2])
)";

class NetLabelsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
        if (!nettest::imagingInstalled())
            GTEST_SKIP() << "no " << nettest::PYTHON << " with its imaging library";
        if (vtsupport::runTool({nettest::PYTHON, "-c", "import PIL.ImageGrab"}, "/dev/null") != 0)
            GTEST_SKIP() << "python3-pil has no screen grab";
        std::string err;
        display = vtsupport::xvfbStart(xpid, err);
        ASSERT_FALSE(display.empty()) << err;
        // This process sends the pointer input through the server.
        ASSERT_TRUE(dispUseX11(display.c_str())) << "cannot open " << display;
        for (const char *f : {"board.job", "board.apt", "outline.gbr"})
            vtsupport::writeFile(work.file(f),
                                 vtsupport::readFile(std::string(VELTO_TEST_FIXTURES) + "/net/" + f));
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nGeometry=0,0x800,600\nVUBKGND=192,192,192\nTmpDir=" + work.path() +
                                 "\n");
    }
    void TearDown() override
    {
        winUseHeadlessDisplay();
        vtsupport::xvfbStop(xpid);
    }
    // A new screenshot, and the labels in it.
    nettest::LabelMarks grab(const std::vector<std::string> &points, const std::string &png)
    {
        if (vtsupport::runTool({nettest::PYTHON, "-c", GRAB_SCRIPT, display, png}, work.file("grab.txt")) !=
            0)
            return {};
        return nettest::labelMarks(png, points, work.file("marks.txt"));
    }
    static void keep(const std::string &png, const char *name)
    {
        if (const char *dir = std::getenv("VELTO_TEST_ARTIFACT_DIR"))
            std::filesystem::copy_file(png, std::string(dir) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }

    pid_t xpid = -1;
    std::string display;
    TempDir cfg, work;
};

TEST_F(NetLabelsX11, LabelsOnTheScreenAndAPickThroughTheServer)
{
    PythonPeer peer(work.path(),
                    {
                        step("send", "LABELS\nNET,A,1,0.75,0.75,NODE,B,2,2.0,2.25,NET,CLK,3,0.75,2.25\n"),
                        step("send", "SELECTION_MODE\nLABEL\n"),
                        step("wait", "SELECT_LABELS\n"),
                        step("waitfile", work.file("go")),
                        step("send", "EXIT_VELTO\n"),
                        step("close", ""),
                    });
    const int port = peer.port();
    ASSERT_GT(port, 0) << peer.errors();
    const std::string bin = nettest::privateProgramDir(work.file("bin"), "velto");
    const std::string log = work.file("run.log");
    const std::vector<std::string> points = {"0.75,0.75", "2.0,2.25", "0.75,2.25"};
    {
        auto run = nettest::veltoFrom(
            bin, {"-dbg", work.file("board.job"), "-client:127.0.0.1," + std::to_string(port)}, work.path(),
            {"VELTO_DISPLAY=", "DISPLAY=" + display, "VELTO_CONFIG_DIR=" + cfg.path()}, log);
        ASSERT_TRUE(run->started());

        // The three labels on the screen.
        nettest::LabelMarks before;
        auto shown = [&before] {
            if (!before.read) return false;
            for (int n : before.black)
                if (n < 40) return false;
            return true;
        };
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!shown() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            before = grab(points, work.file("labels.png"));
        }
        ASSERT_TRUE(shown()) << ::testing::PrintToString(before.black) << vtsupport::readFile(log);
        keep(work.file("labels.png"), "velto-net-labels-x11.png");

        // A right click on B's diamond, through the server: B is picked and highlighted.
        const auto [bx, by] = before.at[1];
        ASSERT_TRUE(dispX11SendMouse(bx, by, 3, 1));
        ASSERT_TRUE(dispX11SendMouse(bx, by, 3, -1));
        end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (peer.received().empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(peer.received(), "SELECT_LABELS\n0,NODE\n");
        // The box around B's text adds its outline; the other labels stay as they were.
        nettest::LabelMarks after;
        end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            after = grab(points, work.file("highlight.png"));
        } while ((!after.read || after.black[1] < before.black[1] + 30) &&
                 std::chrono::steady_clock::now() < end);
        ASSERT_TRUE(after.read);
        EXPECT_GE(after.black[1], before.black[1] + 30) << "the highlight box";
        EXPECT_EQ(after.black[0], before.black[0]);
        EXPECT_EQ(after.black[2], before.black[2]);
        keep(work.file("highlight.png"), "velto-net-labels-x11-highlight.png");

        vtsupport::writeFile(work.file("go"), "");
        EXPECT_EQ(run->wait(60), 0) << vtsupport::readFile(log);
    }
    EXPECT_EQ(peer.finish(), 0) << peer.errors();
    const std::string text = vtsupport::readFile(bin + "/veltonet.log");
    EXPECT_NE(text.find("TAV <-- LABELS\nNET,A,1,0.75,0.75"), std::string::npos) << text;
    EXPECT_NE(text.find("TAV --> SELECT_LABELS\n0,NODE\n"), std::string::npos) << text;
}

}  // namespace
