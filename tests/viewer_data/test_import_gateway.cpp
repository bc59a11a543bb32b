// The gateways to the import and concatenation libraries, run against the real stand-ins in
// the program directory: the calls, their results after a missing library or export, the
// film view's job keys, names that must stay inside the program directory, and the
// concatenation lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/app_services.h"
#include "data_test_util.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "siblings/plovenk/plovenk.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

using vtsupport::TempDir;

namespace {

// Fixture that points the gateway's global paths at a fresh temporary directory and the real
// program directory, and collects the text and caption of message boxes. A test arranges
// gProgramDir, gJobPath or gLayerTable, calls expectBox() ahead of a call that shows a box, then
// checks the result, the texts and the files left in dir. Setting gProgramDir to a directory
// without libraries is how the tests reach the loading failures.
class Gateway : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        const char *bin = std::getenv("VELTO_BIN_DIR");
        // A fatal failure here ends SetUp() and keeps the test body from running, so no test goes
        // on without a program directory.
        ASSERT_NE(bin, nullptr);
        binDir = bin;
        // gProgramDir keeps a pointer into binDir, so binDir is a member and must not be changed
        // while a test runs.
        gProgramDir = binDir.c_str();
        std::snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.path().c_str());
        std::snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", dir.file("velto.ini").c_str());
        gImportAptPath[0] = 0;
        gJobPath[0] = 0;
        lyrClearTable();
    }
    void TearDown() override
    {
        lyrClearTable();
        // Lets go of the pointer into binDir before the fixture and its string are destroyed.
        gProgramDir = "";
        gWorkDir[0] = 0;
        gJobPath[0] = 0;
        unsetenv("VELTO_CONFIG_DIR");
        TdTest::TearDown();
    }
    // Answers the next box and keeps its text and caption.
    void expectBox()
    {
        // Each call answers a single box, so a test that expects several boxes calls expectBox()
        // once for each. The lambda writes into the fixture's vectors, which outlive the calls
        // made in the test body.
        tdAnswerNextMessageBoxWith([this](const TdMessageBox &box) {
            boxTexts.push_back(box.text);
            boxCaptions.push_back(box.caption);
            return IDOK;
        });
    }
    // Counts the names in dir that begin with "!"; rfind with position 0 is a prefix test. dir is
    // also gWorkDir, and the concatenation tests use the count as the number of list files that
    // still exist.
    int tempFilesLeft() const
    {
        int n = 0;
        for (auto &e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("!", 0) == 0) n++;
        return n;
    }
    void setLayer(int k, const std::string &path, int shown)
    {
        // Clears the whole field first, because a layer's tag can follow the path's terminating
        // zero and a shorter new path would leave old bytes there.
        std::memset(gLayerTable[k].path, 0, sizeof gLayerTable[k].path);
        std::snprintf(gLayerTable[k].path, sizeof gLayerTable[k].path, "%s", path.c_str());
        gLayerTable[k].shown = shown;
    }

    TempDir dir;
    std::string binDir;
    std::vector<std::string> boxTexts, boxCaptions;
};

// Gives the writable pointer that ImportDllArgs entries are filled with. It points into s, so the
// string must outlive the library call and keep its size meanwhile.
char *text(std::string &s) { return s.data(); }

}  // namespace

TEST(ImportNames, OnlyBareNamesJoinTheProgramDirectory)
{
    // "." and ".." are refused only as whole names: "..ctl" is an ordinary file name and passes.
    // Both kinds of slash are refused, whether they lead up, down or to the root.
    struct Case {
        const char *name;
        bool bare;
    } cases[] = {
        {"brisnet.ctl", true},  {"rs274x.ctl", true}, {"", false},        {"../x.ctl", false},
        {"..", false},          {".", false},         {"a/b.ctl", false}, {"a\\b.ctl", false},
        {"/etc/passwd", false}, {"..ctl", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(impIsBareName(c.name), c.bare) << c.name;
        char out[260] = "unchanged";
        EXPECT_EQ(impProgramFilePath(c.name, out, sizeof out), c.bare ? 1 : 0) << c.name;
        if (c.bare) {
            std::string path = out;
            EXPECT_EQ(path.front(), '/') << "opened by absolute path: " << path;
            EXPECT_EQ(path.substr(path.size() - std::strlen(c.name)), c.name);
        }
    }
}

// The apt path lies in the temporary directory and is never created by the test, so its absence
// afterwards shows that the refused import wrote nothing there.
TEST_F(Gateway, MdaImportSaysTheFormatIsNotSupportedAndFails)
{
    std::string control = "brisnet.ctl", apt = dir.file("a.apt"), files = dir.file("a.gbr");
    ImportDllArgs args = {{text(control), gWorkDir, gWorkDir, text(apt), text(files)}};
    expectBox();
    int32_t result = impCallImportDll(HWND(), &args, IMP_EXPORT_GERBER);
    EXPECT_GT(result, 0) << "the Open command takes a result above 0 as a failure";
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_NE(boxTexts[0].find("MDA format is not supported"), std::string::npos) << boxTexts[0];
    EXPECT_FALSE(datatest::exists(apt)) << "no output is made";
}

TEST_F(Gateway, ImportAndFilmViewReportFailure)
{
    std::string module = "import.dll", out;
    // Makes out.data() a writable buffer of 260 bytes for the returned path; an empty string would
    // offer no such room.
    out.resize(260);
    ImportDllArgs args = {{text(module), gWorkDir, gWorkDir, out.data(), nullptr}};
    expectBox();
    EXPECT_GT(impCallImportDll(HWND(), &args, IMP_EXPORT_IMPORT), 0);
    std::string job = dir.file("j.job");
    // For the film export the fifth entry is the job's path, and the message has to name it; the
    // import call above leaves that entry null.
    ImportDllArgs films = {{text(module), gWorkDir, gWorkDir, out.data(), text(job)}};
    expectBox();
    EXPECT_GT(impCallImportDll(HWND(), &films, IMP_EXPORT_FILMS), 0);
    ASSERT_EQ(boxTexts.size(), 2u);
    EXPECT_NE(boxTexts[0].find("import.dll"), std::string::npos) << boxTexts[0];
    EXPECT_NE(boxTexts[1].find(job), std::string::npos) << boxTexts[1];
}

TEST_F(Gateway, InitialisationAloneShowsNothing)
{
    ImportDllArgs args = {};
    // Selector 0 calls no export, so it gets by with null entries in args.
    EXPECT_EQ(impCallImportDll(HWND(), &args, 0), 0);
    EXPECT_TRUE(tdMessageBoxes().empty());
}

TEST_F(Gateway, MissingLibraryGivesItsMessageAndAFailureResult)
{
    gProgramDir = gWorkDir;  // no plovenk here
    ImportDllArgs args = {};
    // Selector 0 is in the list because a missing library must be reported even when nothing but
    // initialisation is asked for. One box is queued in each pass, which gives the four texts
    // checked below.
    for (int which : {0, IMP_EXPORT_IMPORT, IMP_EXPORT_FILMS, IMP_EXPORT_GERBER}) {
        expectBox();
        EXPECT_GT(impCallImportDll(HWND(), &args, which), 0) << which;
    }
    ASSERT_EQ(boxTexts.size(), 4u);
    std::string expected = "Error occurred in loading library '" + dir.file("plovenk.so") + "'.";
    for (const std::string &t : boxTexts) EXPECT_EQ(t, expected);
}

#ifdef PLOVENK_PARTIAL_DIR
// Built only when PLOVENK_PARTIAL_DIR is defined. The plovenk.so in that directory has the import
// export but lacks the Gerber one, so loading succeeds and the lookup of the function fails.
TEST_F(Gateway, MissingExportGivesTheFunctionMessage)
{
    gProgramDir = PLOVENK_PARTIAL_DIR;
    std::string module = "m", out(260, '\0');
    ImportDllArgs args = {{text(module), gWorkDir, gWorkDir, out.data(), text(module)}};
    expectBox();
    EXPECT_GT(impCallImportDll(HWND(), &args, IMP_EXPORT_GERBER), 0);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_EQ(boxTexts[0], std::string("Error occurred in loading function in library '") +
                               PLOVENK_PARTIAL_DIR + "/plovenk.so'.");
    // The export that is there runs and its own result comes back.
    EXPECT_EQ(impCallImportDll(HWND(), &args, IMP_EXPORT_IMPORT), -3);
    EXPECT_STREQ(out.c_str(), "partial.apt");
}
#endif

TEST_F(Gateway, FilmViewFollowsTheJobKeys)
{
    struct Case {
        const char *viewfilm;
        const char *filmfmt;
        int result;
        bool libraryCalled;
    } cases[] = {
        {"on", "quandrel.ctl", 0, false},  // lower case: no films
        {"", "quandrel.ctl", 0, false},       {"ON", "quandrel.ctl", 1, true},
        {"ON", "../quandrel.ctl", 0, false},  // control file outside the program directory
        {"ON", "sub/quandrel.ctl", 0, false},
    };
    for (const Case &c : cases) {
        std::string job = dir.file("films.job");
        datatest::writeFile(job, std::string("[General]\nviewfilm=") + c.viewfilm + "\nfilmfmt=" + c.filmfmt +
                                     "\ngbrformat=RS274D\n");
        std::snprintf(gJobPath, sizeof gJobPath, "%s", job.c_str());
        boxTexts.clear();
        tdClearShownLog();
        // Boxes from this index on belong to the current case, so a library box of an earlier case
        // cannot count for this one.
        size_t before = tdMessageBoxes().size();
        // A box is queued for result 1 and also for control names with a slash, where the result
        // is 0. The caption check below tells the library's own box from the other one.
        if (c.result || std::strchr(c.filmfmt, '/')) expectBox();
        EXPECT_EQ(impViewJobFilms(), c.result) << c.viewfilm << " " << c.filmfmt;
        EXPECT_STREQ(gJobPath, job.c_str()) << "an RS274D job is kept";
        bool called = false;
        for (size_t k = before; k < tdMessageBoxes().size(); k++)
            called = called || tdMessageBoxes()[k].caption == PLOVENK_CAPTION;
        EXPECT_EQ(called, c.libraryCalled) << c.viewfilm << " " << c.filmfmt;
    }
}

TEST_F(Gateway, FilmViewWithoutLibrarySaysSo)
{
    // gJobPath is still empty from SetUp(), so the message appears without a job that asks for
    // films.
    gProgramDir = gWorkDir;
    expectBox();
    EXPECT_EQ(impViewJobFilms(), 0);
    ASSERT_EQ(boxTexts.size(), 1u);
    EXPECT_NE(boxTexts[0].find("Error occurred in loading library"), std::string::npos);
}

TEST_F(Gateway, ShownPlainLayersAreConcatenated)
{
    datatest::writeFile(dir.file("a.gbr"), "G04 a*\nX0Y0D02*\nM02*\n");
    datatest::writeFile(dir.file("b.gbr"), "G04 b*\nX1Y1D02*\nM02*\n");
    datatest::writeFile(dir.file("c.gbr"), "G04 c*\nM02*\n");
    setLayer(0, dir.file("a.gbr"), 1);
    setLayer(1, "@<1>:12", 1);          // a member of layer 1
    setLayer(2, "~<1>generated", 1);    // a generated entry of layer 1
    setLayer(3, dir.file("c.gbr"), 0);  // hidden
    // Slot 4 stays empty: a gap in the table must not end the collection of layers.
    setLayer(5, dir.file("b.gbr"), 1);
    std::string out = dir.file("joined.gbr");
    ASSERT_EQ(catVisibleLayers(out.c_str()), 1);
    std::string joined = datatest::readFile(out);
    EXPECT_LT(joined.find("G04 a*"), joined.find("G04 b*"));
    EXPECT_EQ(joined.find("G04 c*"), std::string::npos);
    // Both inputs end in M02*, so plain appending would leave two of them and the first and last
    // positions would differ.
    EXPECT_EQ(joined.find("M02*"), joined.rfind("M02*")) << "one end code: " << joined;
    EXPECT_EQ(tempFilesLeft(), 0) << "the list is deleted";
}

TEST_F(Gateway, NoShownLayerStillCallsTheLibraryAndFails)
{
    std::string out = dir.file("joined.gbr");
    EXPECT_EQ(catVisibleLayers(out.c_str()), 0);
    EXPECT_FALSE(datatest::exists(out));
    EXPECT_EQ(tempFilesLeft(), 0);
}

// The viewer's list and the export's list are open at the same time, and the count of temporary
// files follows them: 2 after both are opened, 1 after catRun(), 0 after catExpRun().
TEST_F(Gateway, ListLinesAndTheirLifetime)
{
    std::string out = dir.file("x.gbr");
    EXPECT_EQ(catAddLine("a.gbr"), 0) << "no list open";
    EXPECT_EQ(catRun(), 0);
    ASSERT_EQ(catOpenList(out.c_str()), 1);
    ASSERT_EQ(catExpOpenList(dir.file("y.gbr").c_str()), 1);
    EXPECT_EQ(tempFilesLeft(), 2) << "the two lists are separate files";
    std::string tooLong(262, 'a');
    // The refused line does not spoil the list: the next catAddLine() succeeds and the run joins
    // that file alone.
    EXPECT_EQ(catAddLine(tooLong.c_str()), 0) << "a cut path would name another file";
    datatest::writeFile(dir.file("one.gbr"), "G04 one*\nM02*\n");
    EXPECT_EQ(catAddLine(dir.file("one.gbr").c_str()), 1);
    EXPECT_EQ(catRun(), 1);
    EXPECT_NE(datatest::readFile(out).find("G04 one*"), std::string::npos);
    EXPECT_EQ(catAddLine("a.gbr"), 0) << "the run closed the list";
    EXPECT_EQ(tempFilesLeft(), 1) << "the export's list is still open";
    EXPECT_EQ(catExpRun(), 0) << "an export list without inputs";
    EXPECT_EQ(tempFilesLeft(), 0);
}

TEST_F(Gateway, MissingConcatenationLibraryShowsTheSystemText)
{
    gProgramDir = gWorkDir;
    // Opening the list needs no library; the load is attempted in catRun(), which must delete the
    // list even when it fails.
    ASSERT_EQ(catOpenList(dir.file("x.gbr").c_str()), 1);
    expectBox();
    EXPECT_EQ(catRun(), 0);
    ASSERT_EQ(boxCaptions.size(), 1u);
    EXPECT_EQ(boxCaptions[0], dir.file("molvek.so"));
    // Only checked for being non-empty, since the wording comes from the system.
    EXPECT_FALSE(boxTexts[0].empty());
    EXPECT_EQ(tempFilesLeft(), 0) << "the list is deleted";
}
