// End-to-end runs of the real viewer program, headless: the extents of a job written with
// -gbrexts:, the work directory created and removed (kept while debugging), the settings of a
// fixture INI written back after exit, and each termination signal ending the run as a
// log-off does.
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/viewer_app/app_test_util.h"
#include "tests/viewer_app/velto_run.h"

namespace {

using apptest::VeltoRun;
using vtsupport::TempDir;

// The extents of the small job: a 0.01 inch round draw from (0, 0) to (1, 0) and up to
// (1, 0.5), widened by its half width, with the pads inside; four decimals of format 2.4.
constexpr const char *SMALL_EXTENTS = "-0.0050,-0.0050,1.0050,0.5050";

class VeltoRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::exists(apptest::veltoPath()))
            GTEST_SKIP() << "velto is not built in " << apptest::veltoPath();
        for (const char *f : {"small.job", "small.apt", "top.gbr", "pads.gbr"})
            vtsupport::writeFile(job.file(f), vtsupport::readFile(apptest::fixture(f)));
    }

    std::vector<std::string> env() const
    {
        return {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfg.path(), "TMPDIR=" + job.path()};
    }

    std::string ini(const char *key) const
    {
        std::string text = vtsupport::readFile(cfg.file("velto.ini"));
        std::string k = std::string("\n") + key + "=";
        size_t at = ("\n" + text).find(k);
        if (at == std::string::npos) return "<missing>";
        size_t start = at + k.size() - 1;
        size_t end = text.find_first_of("\r\n", start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }

    std::vector<std::string> workDirs(const std::string &dir) const
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind("velto_work$", 0) == 0)
                out.push_back(e.path().filename().string());
        return out;
    }

    TempDir cfg, job;
};

TEST_F(VeltoRunTest, WritesExtentsAndExitsCleanly)
{
    std::string log = job.file("run.log");
    VeltoRun run({"small.job", "-gbrexts:e.txt"}, job.path(), env(), log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForFile(job.file("e.txt"))) << vtsupport::readFile(log);
    EXPECT_EQ(workDirs(job.path()).size(), 1u);  // beside the job while it runs
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(job.file("e.txt")), SMALL_EXTENTS);
    EXPECT_TRUE(workDirs(job.path()).empty()) << "the work directory is removed at exit";
    EXPECT_EQ(ini("LastJob"), job.file("small.job"));
    EXPECT_EQ(ini("TmpDir"), job.path());
}

// RS-274X files named on the command line: their extents cover what the strokes cover, the
// half width of the aperture (0.075) beyond the arcs' outer sides and around their ends.
TEST_F(VeltoRunTest, ExtentsOfRs274xArcsCoverTheirStrokes)
{
    struct Case {
        const char *fixture, *extents;
    } cases[] = {
        // Half a circle around (-0.5, 0) of radius 0.3536, through its top and its left.
        {"arc_stroke.gbr", "-0.9286,-0.3250,-0.1750,0.4286"},
        // Single-quadrant arcs around (-0.4, 0) and (0.1, 0) of radius 0.5, from x 0 to 0.1 and
        // from x 0.5 to 0.6.
        {"arc_quadrants.gbr", "-0.0750,-0.3750,0.6750,0.3750"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        vtsupport::writeFile(job.file(c.fixture), vtsupport::readFile(apptest::fixture(c.fixture)));
        std::string log = job.file("run.log"), ext = job.file(std::string(c.fixture) + ".txt");
        VeltoRun run({job.file(c.fixture), "-274x", "-gbrexts:" + ext}, job.path(), env(), log);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.waitForFile(ext)) << vtsupport::readFile(log);
        EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
        EXPECT_EQ(vtsupport::readFile(ext), c.extents);
    }
}

// In window mode the log-off is an answer as well: the polygon windows are written as the
// viewer closes (none are drawn here: the empty list).
TEST_F(VeltoRunTest, WindowModeEndedByTheSignalWritesThePolygonWindows)
{
    std::string log = job.file("run.log"), windows = job.file("w.txt");
    vtsupport::TempDir shots;
    std::vector<std::string> environment = env();
    environment.push_back("VELTO_SNAPSHOT_DIR=" + shots.path());
    VeltoRun run({"small.job", "-winmode", "-polywin:w.txt"}, job.path(), environment, log);
    ASSERT_TRUE(run.started());
    // The first picture comes once the tool bar is up: a log-off before that leaves the file
    // as it was.
    bool painted = false;
    for (int i = 0; i < 1200 && !painted; ++i) {
        for (const auto &e : std::filesystem::directory_iterator(shots.path()))
            painted |= e.path().filename().string().rfind("VELTO-", 0) == 0;
        if (!painted) usleep(50000);
    }
    ASSERT_TRUE(painted) << vtsupport::readFile(log);
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(windows), "0\n");
}

TEST_F(VeltoRunTest, DebugKeepsTheWorkDirectoryAndStillOpensTheJob)
{
    std::string log = job.file("run.log");
    VeltoRun run({"-dbg", "small.job", "-gbrexts:e.txt"}, job.path(), env(), log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForFile(job.file("e.txt"))) << vtsupport::readFile(log);
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(job.file("e.txt")), SMALL_EXTENTS);
    EXPECT_EQ(workDirs(job.path()), std::vector<std::string>{"velto_work$0"});
}

TEST_F(VeltoRunTest, NextWorkDirectoryNumberOnAClash)
{
    std::filesystem::create_directory(job.file("velto_work$0"));
    vtsupport::writeFile(job.file("velto_work$1"), "a file in the way");
    std::string log = job.file("run.log");
    VeltoRun run({"small.job", "-gbrexts:e.txt"}, job.path(), env(), log);
    ASSERT_TRUE(run.waitForFile(job.file("e.txt"))) << vtsupport::readFile(log);
    EXPECT_TRUE(apptest::isDir(job.file("velto_work$2")));
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_FALSE(vtsupport::exists(job.file("velto_work$2")));
    EXPECT_TRUE(apptest::isDir(job.file("velto_work$0")));  // not this run's
    EXPECT_EQ(vtsupport::readFile(job.file("velto_work$1")), "a file in the way");
}

TEST_F(VeltoRunTest, SettingsFromFixtureIniAreWrittenBackAfterExit)
{
    TempDir tmp, out;
    std::string text = vtsupport::readFile(apptest::fixture("settings.ini"));
    ASSERT_FALSE(text.empty());
    text += "TmpDir=" + tmp.path() + "\nOutDir=" + out.path() + "\n";
    vtsupport::writeFile(cfg.file("velto.ini"), text);
    std::string log = job.file("run.log");
    VeltoRun run({"-tmpdir:" + tmp.path(), "small.job", "-gbrexts:e.txt", "-ssb"}, job.path(), env(), log);
    ASSERT_TRUE(run.waitForFile(job.file("e.txt"))) << vtsupport::readFile(log);
    EXPECT_TRUE(apptest::isDir(tmp.file("velto_work$0")));
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    EXPECT_FALSE(vtsupport::exists(tmp.file("velto_work$0")));
    const std::map<std::string, std::string> expected = {
        {"Geometry", "100,50x800,600"},
        {"Preference", "+hist-stb-ssb+pch-zch"},  // -ssb from the command line
        {"TmpDir", tmp.path()},
        {"OutDir", out.path()},
        {"SB_LINE_DIV", "10"},
        {"Error_Rad", "4"},
        {"RPTEXECSTR", "viewer --file $R"},
        {"VUBKGND", "0,0,0"},
        {"VUERR", "10,20,30"},
        {"ExtGbr", "*.g1;*.g2"},
        {"IsAcadCircOut", "0"},
        {"LyrPltOn", "1"},
        {"GridSnap", "2.5"},
        {"DispWnSelInstr", "0"},
        {"PentaxMaxPts", "1000"},
        {"importdlgvals_arcres", "4.500000"},
        {"sizing_layerbasename", "LX_"},
        {"sizing_memory", "256"},
        {"sizing_partition_ny", "4"},
        {"Option", "-psrvapt -atu"},
        {"ImportCnt", "60"},
        {"MODE274", "2"},
        {"LastJob", job.file("small.job")},
    };
    for (const auto &[key, value] : expected) EXPECT_EQ(ini(key.c_str()), value) << key;
}

// SIGTERM, SIGINT and SIGHUP close the viewer as the end of the session does: a normal exit,
// the settings written, the work directory removed (a signal's default end left it behind).
TEST_F(VeltoRunTest, EachTerminationSignalEndsTheRunAsALogOffDoes)
{
    for (int sig : vtsupport::TERMINATION_SIGNALS) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove(cfg.file("velto.ini"));
        std::filesystem::remove(job.file("e.txt"));
        std::string log = job.file("run.log");
        VeltoRun run({"small.job", "-gbrexts:e.txt"}, job.path(), env(), log);
        ASSERT_TRUE(run.started());
        // The job is loaded and drawn once the extents are there; the loop then waits.
        ASSERT_TRUE(run.waitForFile(job.file("e.txt"))) << vtsupport::readFile(log);
        ASSERT_EQ(workDirs(job.path()).size(), 1u);
        EXPECT_EQ(run.endSession(30, sig), 0) << vtsupport::readFile(log);
        EXPECT_TRUE(workDirs(job.path()).empty()) << "the work directory is removed";
        EXPECT_EQ(ini("LastJob"), job.file("small.job"));
        EXPECT_EQ(ini("TmpDir"), job.path());
        EXPECT_NE(ini("Geometry"), "<missing>");
    }
}

// A headless run never maps the X11 backend's library, nor Xlib and its dependencies, which
// are opened only when an X display is asked for (the X11 run maps them: test_velto_x11).
TEST_F(VeltoRunTest, HeadlessRunMapsNoX11Library)
{
    std::string log = job.file("run.log");
    VeltoRun run({"small.job", "-gbrexts:e.txt"}, job.path(), env(), log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForFile(job.file("e.txt"))) << vtsupport::readFile(log);
    const std::string maps = run.memoryMap();
    EXPECT_NE(maps.find("/libplatform.so"), std::string::npos) << maps;
    for (const char *lib : {"/libplatform_x11.so", "/libX11.so", "/libXtst.so", "/libxcb.so"})
        EXPECT_EQ(maps.find(lib), std::string::npos) << lib << " is mapped:\n" << maps;
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
}

TEST_F(VeltoRunTest, WithoutADisplayItSaysSoAndEnds)
{
    std::string log = job.file("run.log");
    VeltoRun run({"small.job"}, job.path(), {"VELTO_DISPLAY=", "DISPLAY=", "VELTO_CONFIG_DIR=" + cfg.path()},
                 log);
    ASSERT_TRUE(run.started());
    EXPECT_NE(run.wait(), 0);
    EXPECT_NE(vtsupport::readFile(log).find("no display"), std::string::npos) << vtsupport::readFile(log);
    EXPECT_TRUE(workDirs(job.path()).empty());
}

}  // namespace
