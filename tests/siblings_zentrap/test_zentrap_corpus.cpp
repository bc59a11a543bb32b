// The scanner over the outside corpus's RS-274X files: each gives exit 0 and a job and an
// aperture file that the viewer's readers take without completing or rewriting them; the
// corpus's syntax-error case is reported on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/app_services.h"
#include "engine/uni_aptconfig.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "zentrap_test_util.h"
#include "tests/viewer_data/loader_test_util.h"

namespace {

// Scans each RS-274X file of a corpus folder in a separate process, then loads the results with
// the viewer's or the engine's own readers inside the test process. Those readers work on global
// paths and tables, so the fixture points them at temporary directories first and each loop clears
// the previous file's tables before the next load. The viewer test must load the aperture file,
// close it, and only then read the job, because it checks the aperture path that reading the job
// leaves behind. Message boxes are answered with IDOK through a hook, so that no test depends on a
// user.
int answerBox(HWND, const char *, const char *, UINT) { return IDOK; }

// RS-274X files of a corpus folder: those with a format statement.
std::vector<std::string> rs274xFiles(const std::string &root)
{
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms do not throw: a missing root gives an empty list, which the tests
    // reject with their own assertion. A failed is_regular_file only skips its entry, as increment
    // sets ec anew before the loop tests it.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string p = it->path().string();
        if (zttest::readFile(p).find("%FS") != std::string::npos) out.push_back(p);
    }
    // Directory iteration has no defined order; sorting makes runs and their failure output
    // comparable.
    std::sort(out.begin(), out.end());
    return out;
}

class ZentrapCorpus : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        // A missing program is a failure, while a missing corpus or folder only skips the test, so
        // this check has to come first.
        ASSERT_FALSE(zttest::programPath().empty()) << "the zentrap program is not in the program directory";
        if (vtsupport::corpusDir().empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
        root = vtsupport::corpusDir() + "/" + GetParam();
        if (!zttest::exists(root)) GTEST_SKIP() << "corpus folder absent: " << root;
        setenv("VELTO_CONFIG_DIR", cfg.path().c_str(), 1);
        settings = cfg.file("velto.ini");
        snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", settings.c_str());
        snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.path().c_str());
        previousHook = sysSetMessageBoxHook(answerBox);
    }
    void TearDown() override
    {
        closeApt();
        gWorkDir[0] = 0;
        gJobPath[0] = gJobDir[0] = 0;
        if (previousHook) sysSetMessageBoxHook(previousHook);
        unsetenv("VELTO_CONFIG_DIR");
    }
    // Also called between files, since both the loaded table and gAptPath would otherwise carry
    // over into the next check.
    void closeApt()
    {
        datatest::closeApertureTables();
        gAptPath[0] = 0;
    }
    vtsupport::TempDir dir{"velto-zentrap-"};  // the work directory
    vtsupport::TempDir cfg{"velto-zentrap-cfg-"};
    std::string root, settings;
    SysMessageBoxHook previousHook = nullptr;
};

// All files share one work directory and the same output names, so each scan replaces the job and
// aperture file of the one before.
TEST_P(ZentrapCorpus, EveryFileGivesOutputsTheViewerAccepts)
{
    std::vector<std::string> files = rs274xFiles(root);
    ASSERT_FALSE(files.empty()) << root;
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        zttest::RunResult r = zttest::runZentrap(
            dir, {f, "-job", "c.job", "-apt", "c.apt", "-arcres", "9.000000", "-arcsag", "0.000000"});
        ASSERT_EQ(r.code, 0) << r.err;
        if (f.find("syntax_error") != std::string::npos) {
            EXPECT_NE(r.err.find("zentrap: warning: a D-code is used that no aperture definition gives"),
                      std::string::npos)
                << r.err;
        }
        // The text is kept before the viewer opens the file, so a rewrite shows even if
        // gAptFileChanged stays 0.
        std::string apt = dir.file("c.apt"), before = zttest::readFile(apt);
        ASSERT_EQ(aptOpenFile(HWND(), settings.c_str(), apt.c_str()), 1);
        gAptExtendedPending = 1;
        aptLoadTable(HWND(), settings.c_str());
        EXPECT_EQ(gAptFileChanged, 0);
        EXPECT_EQ(zttest::readFile(apt), before) << "the viewer needed nothing completed";
        closeApt();
        lyrClearTable();
        snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("c.job").c_str());
        snprintf(gJobDir, sizeof gJobDir, "%s", dir.path().c_str());
        int layers = jobRead();
        EXPECT_GE(layers, 1);
        // The file itself, or the copy that a transform or include of its own is read through.
        const std::string copy = dir.file("c_f1.gbr");
        if (gLayerTable[0].path != copy) EXPECT_STREQ(gLayerTable[0].path, f.c_str());
        else EXPECT_FALSE(zttest::readFile(copy).empty());  // written by this run: stale copies go first
        // closeApt emptied gAptPath above, so a match shows that the path was set again after the
        // aperture file was closed.
        EXPECT_EQ(std::string(gAptPath), apt);
    }
}

TEST_P(ZentrapCorpus, TheEngineReadsItsFormWithEveryDcodeDefined)
{
    std::vector<std::string> files = rs274xFiles(root);
    ASSERT_FALSE(files.empty()) << root;
    for (const std::string &f : files) {
        SCOPED_TRACE(f);
        zttest::RunResult r = zttest::runZentrap(
            dir, {f, "-apt", "e.apt", "-job", "e.job", "-arcres", "9", "-arcsag", "0", "-tunit", "inch"});
        ASSERT_EQ(r.code, 0) << r.err;
        // Without this, D-codes defined by the previous file could satisfy the checks for this
        // one.
        uniResetApertureTable();
        ASSERT_EQ(uniReadAptConfig(dir.file("e.apt").c_str(), dir.path().c_str()), 0);
        std::string apt = zttest::readFile(dir.file("e.apt"));
        for (const std::string &l : zttest::lines(apt)) {
            EXPECT_LE(l.size(), 250u) << l;
            int d = 0;
            // Lines that do not begin with D and a number are passed over. The range keeps the
            // index valid at its low end, as the table starts at D10: D10 is entry 0 and D9999 is
            // entry 9989.
            if (sscanf(l.c_str(), "D%d ", &d) != 1 || d < 10 || d > 9999) continue;
            int type = gUniApertures[d - 10].type;
            EXPECT_NE(type, UNI_TYPE_UNDEFINED) << l;
            EXPECT_NE(type, UNI_TYPE_FREE) << l;
        }
    }
    uniResetApertureTable();
}

INSTANTIATE_TEST_SUITE_P(Folders, ZentrapCorpus,
                         ::testing::Values("features/gerbv-tests", "features/tracespace",
                                           "features/format-examples", "features/kicad-qa",
                                           "boards/tracespace"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             // Slashes and hyphens are not allowed in a test name, so
                             // "features/gerbv-tests" becomes "features_gerbv_tests". Folders
                             // added to the list must still differ after this replacement.
                             std::string n = i.param;
                             for (char &c : n)
                                 if (!isalnum((unsigned char)c)) c = '_';
                             return n;
                         });

}  // namespace
