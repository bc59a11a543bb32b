// The film merge program itself, run headless from the program directory: the unattended runs
// (a dialog nobody can answer takes Cancel there), their exit codes and what they report; and
// on a private X server, where its dialog waits for the user until a termination signal ends
// the session.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "common/flat_signature.h"
#include "film_test_util.h"
#include "platform/sys/process.h"
#include "tests/support/xvfb.h"

namespace {

class PellixProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        program = std::string(bin) + "/pellix";
        if (!vtsupport::exists(program)) GTEST_SKIP() << "pellix is not built in " << bin;
        ASSERT_FALSE(dir.path().empty());
        std::filesystem::create_directory(dir.file("cfg"));
    }
    // Layer files a.gbr and b.gbr (with the union tool's signature when signed_) and a job.
    std::string writeJob(bool rs274x, bool signed_)
    {
        std::string head = signed_ ? std::string(FLAT_SIGNATURE_LINE) + "\r\n" : "";
        std::string body = rs274x
                               ? "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\nD10*\r\nX0Y0D03*\r\nM02*\r\n"
                               : "G54D10*\r\nX0Y0D03*\r\nM02*\r\n";
        for (const char *n : {"a.gbr", "b.gbr"}) vtsupport::writeFile(dir.file(n), head + body);
        vtsupport::writeFile(dir.file("board.apt"), "D10,C,0.010\r\n");
        std::string job = "[General]\r\nlayers=layer1,layer2\r\naptfile=" + dir.file("board.apt") +
                          "\r\n\r\n[layer1]\r\nlayer=1," + dir.file("a.gbr") + "\r\n[layer2]\r\nlayer=2," +
                          dir.file("b.gbr") + "\r\n";
        vtsupport::writeFile(dir.file("board.job"), job);
        return dir.file("board.job");
    }
    int run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        int rc = vtsupport::runTool(argv, dir.file("out.txt"),
                                    {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + dir.file("cfg")});
        output = vtsupport::readFile(dir.file("out.txt"));
        return rc;
    }
    bool said(const std::string &text) const { return output.find(text) != std::string::npos; }

    std::string program, output;
    vtsupport::TempDir dir;
};

TEST_F(PellixProgram, ClosedFilmDialogGivesExitCodeOneAndLeavesTheJob)
{
    std::string job = writeJob(false, false);
    std::string before = vtsupport::readFile(job);
    EXPECT_EQ(run({job}), 1) << output;
    EXPECT_TRUE(said("\"Film Merge\"")) << output;
    EXPECT_EQ(vtsupport::readFile(job), before);
    EXPECT_TRUE(vtsupport::exists(dir.file("a.gbr")));
    EXPECT_TRUE(vtsupport::exists(dir.file("b.gbr")));
}

TEST_F(PellixProgram, FlatModeWithTheSignatureOpensTheRs274xDialog)
{
    std::string job = writeJob(true, true);
    EXPECT_EQ(run({job, "-flat"}), 1) << output;
    EXPECT_TRUE(said("\"Merge RS274X Files\"")) << output;
    EXPECT_FALSE(said("Corvane")) << output;
}

TEST_F(PellixProgram, FlatModeWithoutTheSignatureEndsBeforeAnyDialog)
{
    std::string job = writeJob(true, false);
    EXPECT_EQ(run({"-flat", job}), 1) << output;
    EXPECT_TRUE(said("was not created by \"Corvane\"")) << output;
    EXPECT_TRUE(said(dir.file("a.gbr"))) << output;
    EXPECT_FALSE(said("\"Merge RS274X Files\"")) << output;
    EXPECT_FALSE(said("\"Film Merge\"")) << output;
}

TEST_F(PellixProgram, WithoutAJobTheStartDialogComesAndItsCancelEndsTheRun)
{
    EXPECT_EQ(run({}), 1) << output;
    EXPECT_TRUE(said("\"Welcome to Pellix\"")) << output;
}

TEST_F(PellixProgram, AJobThatCannotBeProcessedIsReportedThenTheStartDialogComes)
{
    std::string missing = dir.file("missing.job");
    EXPECT_EQ(run({missing}), 1) << output;
    EXPECT_TRUE(said("Warning:Cannot process job file:")) << output;
    EXPECT_TRUE(said(missing)) << output;
    EXPECT_TRUE(said("\"Welcome to Pellix\"")) << output;
}

TEST_F(PellixProgram, AJobWithoutLayerFilesIsNotValid)
{
    std::string job = writeJob(false, false);
    // The layer files exist for the scan, then the job names none the dialog can use.
    vtsupport::writeFile(job, "[General]\r\nlayers=layer1\r\naptfile=\r\n\r\n[layer1]\r\nlayer=1," +
                                  dir.file("a.gbr") + "\r\n");
    EXPECT_EQ(run({job}), 1) << output;
    EXPECT_TRUE(said("This is not a valid job description file.")) << output;
}

TEST_F(PellixProgram, AJobPathWithBlanksArrivesAsOneArgument)
{
    std::string job = writeJob(false, false);
    std::string spaced = dir.file("my board.job");
    std::filesystem::rename(job, spaced);
    EXPECT_EQ(run({"-delinput", spaced}), 1) << output;
    EXPECT_TRUE(said("\"Film Merge\"")) << output;
    EXPECT_FALSE(said("Cannot process job file")) << output;
}

TEST_F(PellixProgram, NoDisplayIsReported)
{
    std::vector<std::string> argv{program, writeJob(false, false)};
    // Neither a display nor the headless one: the program says so instead of running unseen.
    std::string saved = std::getenv("VELTO_DISPLAY") ? std::getenv("VELTO_DISPLAY") : "";
    std::string savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("VELTO_DISPLAY");
    unsetenv("DISPLAY");
    int rc = vtsupport::runTool(argv, dir.file("out.txt"), {"VELTO_CONFIG_DIR=" + dir.file("cfg")});
    if (!saved.empty()) setenv("VELTO_DISPLAY", saved.c_str(), 1);
    if (!savedDisplay.empty()) setenv("DISPLAY", savedDisplay.c_str(), 1);
    EXPECT_EQ(rc, 1);
    EXPECT_NE(vtsupport::readFile(dir.file("out.txt")).find("no display"), std::string::npos);
}

constexpr const char *PYTHON = "/usr/bin/python3";

// Prints how many pixels of the display's screen have the colour given as red, green, blue.
constexpr const char *COUNT_COLOUR_SCRIPT = R"(
import sys
from PIL import ImageGrab
im = ImageGrab.grab(xdisplay=sys.argv[1]).convert('RGB')
want = tuple(int(v) for v in sys.argv[2:5])
print(sum(n for n, c in im.getcolors(1 << 24) if c == want))
)";

// The film merge dialog is up on the server, waiting in its modal loop; SIGTERM ends the
// session there, and the program exits normally with 0 (its Cancel would give 1, the
// signal's default end no exit code at all), the job and its inputs untouched.
TEST_F(PellixProgram, ATerminationSignalEndsTheSessionOfTheWaitingDialog)
{
    if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (vtsupport::runTool({PYTHON, "-c", "import PIL.ImageGrab"}, dir.file("pil.txt")) != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    std::string job = writeJob(false, false);
    std::string before = vtsupport::readFile(job);
    pid_t xpid = -1;
    std::string err;
    std::string display = vtsupport::xvfbStart(xpid, err);
    ASSERT_FALSE(display.empty()) << err;

    // The child takes the caller's environment: a display, not the headless one.
    std::string savedDisplay = std::getenv("VELTO_DISPLAY") ? std::getenv("VELTO_DISPLAY") : "";
    unsetenv("VELTO_DISPLAY");
    setenv("DISPLAY", display.c_str(), 1);
    setenv("VELTO_CONFIG_DIR", dir.file("cfg").c_str(), 1);
    DWORD pid = 0;
    bool spawned = sysSpawnProcess(program.c_str(), {program, job}, dir.path().c_str(), &pid);
    unsetenv("DISPLAY");
    if (!savedDisplay.empty()) setenv("VELTO_DISPLAY", savedDisplay.c_str(), 1);
    ASSERT_TRUE(spawned);

    // Up once the dialog's grey face shows on the screen.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::vector<std::string> count{PYTHON,
                                   "-c",
                                   COUNT_COLOUR_SCRIPT,
                                   display,
                                   std::to_string(GetRValue(face)),
                                   std::to_string(GetGValue(face)),
                                   std::to_string(GetBValue(face))};
    LONG code = -5;
    bool up = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!up && std::chrono::steady_clock::now() < end && sysPollProcess(pid, &code) == 0) {
        if (vtsupport::runTool(count, dir.file("count.txt")) == 0)
            up = std::atoi(vtsupport::readFile(dir.file("count.txt")).c_str()) > 5000;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(up) << "the dialog never showed";
    if (up) EXPECT_EQ(kill(pid_t(pid), SIGTERM), 0);
    else kill(pid_t(pid), SIGKILL);
    EXPECT_EQ(sysWaitProcess(pid, &code), 1);
    sysReleaseProcess(pid);
    vtsupport::xvfbStop(xpid);
    EXPECT_EQ(code, 0) << "ended by the session, not by its Cancel (1) nor by the signal";
    EXPECT_EQ(vtsupport::readFile(job), before);
    EXPECT_TRUE(vtsupport::exists(dir.file("a.gbr")));
    EXPECT_TRUE(vtsupport::exists(dir.file("b.gbr")));
}

}  // namespace
