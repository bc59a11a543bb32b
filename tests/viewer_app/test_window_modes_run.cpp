// The real viewer as a window editor, out of process and headless, ended by the log-off request
// (a termination signal) once its loop runs: in the window mode the tool bar writes the
// polygon windows read at start-up back as it closes; the polygon-window dialog alone neither
// writes nor deletes the file (only its OK and Cancel do).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace {

using apptest::VeltoRun;
using vtsupport::TempDir;

// A window in whole database units of the demo (10,000 an inch), as the writer formats it.
constexpr const char *WINDOWS = "1\n5\n0.100000 0.100000\n0.300000 0.100000\n0.300000 0.300000\n"
                                "0.100000 0.300000\n0.100000 0.100000\n";

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s ? s : VELTO_TEST_SOURCE_DIR;
}

class WindowModesRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(apptest::veltoPath())) GTEST_SKIP() << "velto is not built";
        for (const char *f : {"demo.job", "demo.apt", "demo.gbr"})
            vtsupport::writeFile(work.file(f), vtsupport::readFile(sourceDir() + "/examples/" + f));
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nDispWnSelInstr=0\nTmpDir=" + work.path() + "\n");
        vtsupport::writeFile(work.file("w.txt"), WINDOWS);
    }
    std::vector<std::string> env() const
    {
        return {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(),
                "VELTO_SNAPSHOT_DIR=" + shots.path()};
    }
    // The loop has painted the view once a picture of the main window is written.
    bool waitForPicture(int seconds = 60) const
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (const auto &e : std::filesystem::directory_iterator(shots.path()))
                if (e.path().filename().string().rfind("VELTO-", 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    TempDir cfg, work, shots;
};

TEST_F(WindowModesRunTest, WindowModeEndedByTheSignalWritesTheWindowsItRead)
{
#if !__has_include("viewer/app/tbar_window_mode.h")
    GTEST_SKIP() << "the window-mode tool bar, which writes the file as it closes, is not built";
#endif
    const std::string log = work.file("run.log");
    VeltoRun run({"demo.job", "-winmode", "-polywin:w.txt"}, work.path(), env(), log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waitForPicture()) << vtsupport::readFile(log);
    std::filesystem::remove(work.file("w.txt"));  // what stands there at the end is the viewer's
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(work.file("w.txt")), WINDOWS);
}

TEST_F(WindowModesRunTest, DialogEndedByTheSignalLeavesTheFileAsItWas)
{
    const std::string log = work.file("run.log");
    VeltoRun run({"demo.job", "-polywin:w.txt"}, work.path(), env(), log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waitForPicture()) << vtsupport::readFile(log);
    // The dialog shows the window it read: its picture is written too.
    bool dialog = false;
    for (int i = 0; i < 100 && !dialog; ++i) {
        for (const auto &e : std::filesystem::directory_iterator(shots.path()))
            if (e.path().filename().string().rfind("#32770-", 0) == 0) dialog = true;
        if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(dialog);
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(work.file("w.txt")), WINDOWS);
}

}  // namespace
