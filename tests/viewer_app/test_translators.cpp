// The Translators submenu through the viewer run in the test's process: the items the
// settings give, the entries' parsing, a recording translator's exact argument vector and
// what follows its exit, the VAPE library's walk over the layers, and dalvrin on the job.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/launcher.h"
#include "platform/win/menu.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "tests/viewer_app/recorder_log.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/translators.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

namespace {

// The calls crennik's record holds: each is its count, its items one a line, and an empty line.
int crennikCalls(const std::string &record)
{
    // A call counts once its closing empty line is there, so "1\na\n\n1\nb\n\n" gives 2 and a last
    // block without that line is left out. The count rests on no item being empty, since an empty
    // item would look like the end of a call.
    int calls = 0;
    for (size_t at = 0; at < record.size();) {
        size_t end = record.find("\n\n", at);
        if (end == std::string::npos) break;
        ++calls;
        // Steps over both newlines, so the next search starts at the following call's count line.
        at = end + 2;
    }
    return calls;
}

using apptest::OpenInteractiveTest;
using apptest::readRecord;
using apptest::RecordedRun;

// Finds the popup by a command it holds, not by its title: GetMenuState gives UINT(-1) when
// neither the popup nor its submenus have the film merge item. The Translators submenu is then
// that popup's third entry, counted from 0. Without a main menu or a match the result is a null
// handle, which menuItems turns into an empty list.
HMENU translatorsMenu()
{
    for (int i = 0; gMainMenu && i < GetMenuItemCount(gMainMenu); ++i) {
        HMENU sub = GetSubMenu(gMainMenu, i);
        if (sub && GetMenuState(sub, APP_CMD_FILM_MERGE, MF_BYCOMMAND) != UINT(-1)) return GetSubMenu(sub, 2);
    }
    return HMENU();
}

// One menu entry as the tests compare it: the command id, the text and the greyed state must all
// match. The stream operator lets a failed comparison print entries in readable form.
struct Item {
    UINT id;
    std::string text;
    bool grayed;
    bool operator==(const Item &o) const { return id == o.id && text == o.text && grayed == o.grayed; }
};
std::ostream &operator<<(std::ostream &os, const Item &i)
{
    return os << i.id << " " << i.text << (i.grayed ? " (grayed)" : "");
}

// Reads by position, so the result keeps the menu's order and a comparison also checks where each
// item stands. A text longer than 127 characters would be cut.
std::vector<Item> menuItems(HMENU menu)
{
    std::vector<Item> items;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        UINT state = GetMenuState(menu, UINT(i), MF_BYPOSITION);
        items.push_back({GetMenuItemID(menu, i), text, (state & MF_GRAYED) != 0});
    }
    return items;
}

// Fixture for runs of the whole viewer. A test writes its settings first, queues a callback with
// tdWhenIdle and then calls run(); the callback acts on the live window and posts WM_CLOSE, which
// lets run() return. What it saw is checked afterwards through captured locals.
class TranslatorTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        // A skip in the base SetUp leaves just that function, so this one has to stop by itself.
        if (IsSkipped()) return;
        jobDir = dir.path();
        job = jobDir + "/small.job";
        apt = jobDir + "/small.apt";
        // A copy of the job in a directory whose name holds a blank.
        for (const char *f : {"small.job", "small.apt", "top.gbr", "pads.gbr"})
            dir.write(std::string("my jobs/") + f, vtsupport::readFile(apptest::fixture(f)));
        // The same job under a path with a blank: a path that was split at the blank would reach
        // the program as two arguments.
        blankJob = dir.file("my jobs/small.job");
        blankApt = dir.file("my jobs/small.apt");
        outDir = dir.subdir("out");
        record = dir.file("record.txt");
        // The recorders find their files through the environment, which started programs inherit.
        // jvktool and dalvrin share one record, while crennik gets a separate one because its
        // format differs.
        setenv("JVKTOOL_RECORD", record.c_str(), 1);
        setenv("DALVRIN_RECORD", record.c_str(), 1);
        setenv("CRENNIK_RECORD", dir.file("crennik.txt").c_str(), 1);
    }
    void TearDown() override
    {
        // Covers the variables that single tests set as well; one left behind would change how the
        // recorders act in later tests of this process.
        for (const char *v : {"JVKTOOL_RECORD", "JVKTOOL_EXIT", "DALVRIN_RECORD", "DALVRIN_DELAY_MS",
                              "CRENNIK_RECORD", "CRENNIK_RESULT", "CRENNIK_INIT_RESULT"})
            unsetenv(v);
        OpenInteractiveTest::TearDown();
    }
    // The entries are numbered from 0: {"A", "B"} gives XtransCnt=2, Xtrans0=A and Xtrans1=B, and
    // an empty list gives a count of 0. TmpDir is the test's own directory and OutDir is where the
    // .pho files are expected.
    void writeSettings(const std::vector<std::string> &entries)
    {
        std::string ini = "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + outDir +
                          "\nXtransCnt=" + std::to_string(entries.size()) + "\n";
        for (size_t i = 0; i < entries.size(); ++i)
            ini += "Xtrans" + std::to_string(i) + "=" + entries[i] + "\n";
        vtsupport::writeFile(cfg.file("velto.ini"), ini);
    }
    // The handles in table order. Tests take this list before and after a command: equal lists
    // mean that the layers stayed loaded, different ones that they were loaded again.
    static std::vector<HGLOBAL> libraries()
    {
        std::vector<HGLOBAL> v;
        for (const LayerEntry &l : gLayerTable)
            if (l.library) v.push_back(l.library);
        return v;
    }
    // The job path goes in unquoted, so the viewer starts on the copy in jobDir. Tests that need
    // the path with a blank put it into gJobPath once the viewer is up.
    int run() { return runViewer("\"velto\" " + job); }

    std::string jobDir, job, apt, blankJob, blankApt, outDir, record;
};

TEST_F(TranslatorTest, TheSettingsGiveAnItemForEachEntryWhoseProgramIsThereAndTheVapeItem)
{
    // An id is 750 plus the entry's index, also when an entry gets no item: Missing is entry 1, so
    // 751 stays unused and Plain is still 752. The VAPE item follows the four entries as 754.
    // Plain names no program and gets an item all the same.
    writeSettings({"Convert,jvktool.exe,[-i $JOB -a $APT],3", "Missing,nosuch.exe,[x],2", "Plain",
                   "Dxf,dalvrin,anything,5"});
    // With initialisation result 0 the library stays loaded and its item is enabled; with 3 the
    // item is there but greyed and the module handle is null.
    for (const char *init : {"0", "3"}) {
        SCOPED_TRACE(std::string("crennik initialisation result ") + init);
        setenv("CRENNIK_INIT_RESULT", init, 1);
        std::vector<Item> items;
        // Both start at the value that fails or is least expected, so a callback that did not run
        // cannot pass for a good result.
        bool loaded = false, noteLeft = true;
        tdWhenIdle([&] {
            items = menuItems(translatorsMenu());
            loaded = bool(gVapeModule);
            noteLeft = bool(FindWindowA(nullptr, "Vape Translator"));
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(run(), 0);
        const bool ready = std::string(init) == "0";
        std::vector<Item> want = {{750, "Convert", false},
                                  {752, "Plain", false},
                                  {753, "Dxf", false},
                                  {754, XLT_VAPE_TEXT, !ready}};
        EXPECT_EQ(items, want);
        EXPECT_EQ(loaded, ready);
        EXPECT_FALSE(noteLeft) << "the loading note closes on every path";
        EXPECT_FALSE(gVapeModule) << "freed at the viewer's exit";
    }
}

TEST_F(TranslatorTest, WithoutTheLibraryTheVapeItemStaysGreyedAndDoesNothing)
{
    writeSettings({});
    std::vector<Item> items;
    size_t boxes = 0;
    tdWhenIdle([&] {
        // As if crennik had not been found: the item is built greyed.
        HMENU sub = translatorsMenu();
        // The viewer has already loaded crennik by now, so the state is made by hand: the module
        // is freed and its item greyed. With no entries in the settings that item has id 750.
        xltFreeVapeTranslator();
        EnableMenuItem(sub, 750, MF_BYCOMMAND | MF_GRAYED);
        items = menuItems(sub);
        // The message box log may already hold entries, so the difference across the commands is
        // what counts.
        boxes = tdMessageBoxes().size();
        // A command sent straight to the window gets past the greyed item, so this shows that the
        // handler itself does nothing. It goes out under both the menu id and the command's own
        // id.
        SendMessageA(gMainWnd, WM_COMMAND, 750, 0);
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_VAPE, 0);
        boxes = tdMessageBoxes().size() - boxes;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(items, (std::vector<Item>{{750, XLT_VAPE_TEXT, true}}));
    EXPECT_EQ(boxes, 0u);
    EXPECT_FALSE(vtsupport::exists(dir.file("crennik.txt")));
}

// A waited translator with reload: the exact vector (the job path with its blank one item),
// then Display, which loads the job again; with exit code 1 nothing follows.
TEST_F(TranslatorTest, ARecordingTranslatorGetsItsItemsAndTheJobIsReloadedOnlyAfterExitZero)
{
    // The quoted item checks that the quotes group words and are then dropped: the program must
    // receive two words as one argument.
    writeSettings({"Convert,jvktool.exe,[-i $JOB -a $APT \"two words\"],3"});
    for (const char *exit : {"0", "1"}) {
        SCOPED_TRACE(std::string("exit code ") + exit);
        setenv("JVKTOOL_EXIT", exit, 1);
        // Clears the record of the previous round, so that exactly one run is expected in each.
        unlink(record.c_str());
        std::vector<HGLOBAL> before, after;
        int loadedAfterRun = -1, loadedLater = -1;
        std::string cwd, commandLine;
        size_t boxes = 0;
        tdWhenIdle([&] {
            // $JOB and $APT are filled from these globals when the command runs, so replacing them
            // after the start is enough to try the path with a blank.
            appCopy(gJobPath, sizeof gJobPath, blankJob.c_str());
            appCopy(gAptPath, sizeof gAptPath, blankApt.c_str());
            before = libraries();
            char buf[4096];
            cwd = getcwd(buf, sizeof buf) ? buf : "";
            boxes = tdMessageBoxes().size();
            SendMessageA(gMainWnd, WM_COMMAND, 750, 0);
            boxes = tdMessageBoxes().size() - boxes;
            // Read before control returns to the message loop. After exit code 0 the job is marked
            // not loaded and the posted Display has not run yet, so this is 0; after exit code 1
            // it stays 1.
            loadedAfterRun = gJobLoaded;
            commandLine = gCommandLine;
            // The nested callback runs once the viewer is idle again, which is after the posted
            // Display. Closing the window in the outer callback would end the run before the
            // reload could be seen.
            tdWhenIdle([&] {
                loadedLater = gJobLoaded;
                after = libraries();
                PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
            });
        });
        EXPECT_EQ(run(), 0);
        std::vector<RecordedRun> runs = readRecord(record);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].cwd, cwd);
        EXPECT_EQ(runs[0].args, (std::vector<std::string>{"-i", blankJob, "-a", blankApt, "two words"}));
        // The displayed command line has the program without .exe and puts quotes around just the
        // items that hold a blank: -i stays bare, the two paths and "two words" are quoted.
        EXPECT_EQ(commandLine, std::string(VELTO_TEST_BIN_DIR) + "/jvktool -i \"" + blankJob + "\" -a \"" +
                                   blankApt + "\" \"two words\"");
        EXPECT_EQ(boxes, 0u);
        // Two empty lists would compare equal and prove nothing about a reload.
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(loadedLater, 1);
        if (std::string(exit) == "0") {
            EXPECT_EQ(loadedAfterRun, 0) << "marked not loaded, Display posted";
            EXPECT_NE(before, after) << "the job was loaded again";
        } else {
            EXPECT_EQ(loadedAfterRun, 1);
            EXPECT_EQ(before, after) << "nothing reloaded";
        }
    }
}

// Entries parsed against a program directory of the test's own.
struct ParseCase {
    // One entry and what the parser must make of it. When result is not 0 the args and flags are
    // not compared.
    const char *entry;
    int result;
    std::vector<std::string> args;  // "JOB" and "APT" stand for the files
    long flags;
    // When false, gAptPath names a file that does not exist, which decides whether $APT yields an
    // item.
    bool aptExists = true;
};

// Calls the parser directly, without running the viewer, so the fixture has to supply the globals
// the parser works from: the program directory, the job path and the aperture path.
class TranslatorParseTest : public ::testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override
    {
        savedProgramDir = gProgramDir;
        programDir = dir.path();
        // gProgramDir only points into programDir, so that string must stay unchanged until
        // TearDown puts the saved pointer back; the member is destroyed after that.
        gProgramDir = programDir.c_str();
        vtsupport::writeFile(dir.file("conv"), "#!/bin/true\n");
        // The directory and the job's name hold blanks, so a substituted path has to come out as a
        // single item.
        dir.write("a b/job one.job", "[General]\n");
        dir.write("a b/small.apt", "APTUNITS inch\n");
        job = dir.file("a b/job one.job");
        apt = dir.file("a b/small.apt");
        appCopyJob(job);
    }
    void TearDown() override
    {
        gProgramDir = savedProgramDir;
        // Clears the paths, so that later tests in the process do not start with files of this
        // removed directory.
        gJobPath[0] = gAptPath[0] = '\0';
    }
    static void appCopyJob(const std::string &path)
    {
        std::snprintf(gJobPath, sizeof gJobPath, "%s", path.c_str());
    }
    vtsupport::TempDir dir;
    std::string programDir, job, apt;
    const char *savedProgramDir = nullptr;
};

TEST_P(TranslatorParseTest, Entry)
{
    const ParseCase &c = GetParam();
    std::snprintf(gAptPath, sizeof gAptPath, "%s", c.aptExists ? apt.c_str() : dir.file("none.apt").c_str());
    std::string program;
    std::vector<std::string> args;
    // No case expects -7, so flags that the parser left unset fail the comparison.
    long flags = -7;
    ASSERT_EQ(xltParseTranslatorEntry(c.entry, &program, &args, &flags, false), c.result);
    // With null outputs and the last argument true the parser must reach the same result; this
    // call also shows that it accepts having nowhere to store what it finds.
    EXPECT_EQ(xltParseTranslatorEntry(c.entry, nullptr, nullptr, nullptr, true), c.result);
    if (c.result != 0) return;
    EXPECT_EQ(program, dir.file("conv"));
    std::vector<std::string> want;
    for (const std::string &a : c.args) want.push_back(a == "JOB" ? job : a == "APT" ? apt : a);
    EXPECT_EQ(args, want);
    EXPECT_EQ(flags, c.flags);
}

std::vector<std::string> manyItems(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back("a" + std::to_string(i));
    return v;
}
// Builds the text form of what manyItems builds as a list: for 3 it gives "a0 a1 a2".
std::string manyField(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " a" : "a") + std::to_string(i);
    return s;
}
// One item more than the 32 the case expects back: a32 is dropped, while the result is still 0 and
// the flags after the bracket are still read. The case keeps a pointer into this string, hence its
// place at namespace scope.
const std::string MANY = "conv.exe,[" + manyField(33) + "],2";

// Cases worth knowing: without an aperture file $APT gives no item but the -a before it stays; a
// field that is not bracketed gives the job alone and flags 0, even with a 5 behind it; an empty
// field gives no items and flags 0, while [] keeps the flags; an unclosed bracket gives no items;
// \" inside an item is a plain quote. A program that is missing or unnamed gives -1.
INSTANTIATE_TEST_SUITE_P(
    Entries, TranslatorParseTest,
    ::testing::Values(ParseCase{"conv.exe,[-i $JOB -a $APT],3", 0, {"-i", "JOB", "-a", "APT"}, 3},
                      ParseCase{"conv.exe,[-i $JOB -a $APT],3", 0, {"-i", "JOB", "-a"}, 3, false},
                      ParseCase{"conv,anything,5", 0, {"JOB"}, 0}, ParseCase{"conv.exe,,3", 0, {}, 0},
                      ParseCase{"conv.exe,[],3", 0, {}, 3}, ParseCase{"conv.exe", 0, {}, 0},
                      ParseCase{"conv.exe,[\"x y\" z\\\"q],8", 0, {"x y", "z\"q"}, 8},
                      ParseCase{"conv.exe,[-x \"a b\",3", 0, {}, 3}, ParseCase{"conv.exe,[-x $JOB", 0, {}, 0},
                      ParseCase{"nosuch.exe,[-x],1", -1, {}, 0}, ParseCase{",[-x],1", -1, {}, 0},
                      ParseCase{MANY.c_str(), 0, manyItems(32), 2}));

// VAPE: one .pho a shown layer, result 99 reloads that layer, another result ends the walk.
TEST_F(TranslatorTest, VapeTranslatesEachShownLayerAndReloadsWhatAsksForIt)
{
    writeSettings({});
    struct Case {
        const char *results;
        bool hideSecond;
        std::vector<std::string> phoFiles;
        int calls;
        bool firstReloaded, terminated;
    };
    // top.gbr is the first layer and pads.gbr the second, while phoFiles is in sorted order. With
    // "99,0" the first call returns 99 and just that layer is reloaded. With "7" the walk ends
    // after the first call: top.pho is there, pads.pho is not.
    const Case cases[] = {
        {"0", false, {"pads.pho", "top.pho"}, 2, false, false},
        {"0", true, {"top.pho"}, 1, false, false},
        {"99,0", false, {"pads.pho", "top.pho"}, 2, true, false},
        {"7", false, {"top.pho"}, 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("results ") + c.results + (c.hideSecond ? ", second layer hidden" : ""));
        setenv("CRENNIK_RESULT", c.results, 1);
        // Removes the previous case's output and record, so that the directory listing and the
        // call count belong to this case.
        for (const char *f : {"top.pho", "pads.pho"}) unlink((outDir + "/" + f).c_str());
        unlink(dir.file("crennik.txt").c_str());
        std::vector<HGLOBAL> before, after;
        std::vector<TdMessageBox> boxes;
        tdWhenIdle([&] {
            // Hides the layer in the table after loading, so its library is still there to compare
            // but the walk must pass it by.
            if (c.hideSecond) gLayerTable[1].shown = 0;
            before = {gLayerTable[0].library, gLayerTable[1].library};
            size_t n = tdMessageBoxes().size();
            // An answer is queued just for the case that expects a message.
            if (c.terminated) tdAnswerNextMessageBox(IDOK);
            SendMessageA(gMainWnd, WM_COMMAND, 750, 0);
            // Copies the boxes that this command added, skipping those logged before it.
            boxes.assign(tdMessageBoxes().begin() + long(n), tdMessageBoxes().end());
            after = {gLayerTable[0].library, gLayerTable[1].library};
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(run(), 0);
        std::vector<std::string> pho;
        if (DIR *d = opendir(outDir.c_str())) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.') pho.push_back(e->d_name);
            closedir(d);
        }
        // readdir gives names in no set order.
        std::sort(pho.begin(), pho.end());
        EXPECT_EQ(pho, c.phoFiles);
        if (!pho.empty() && pho.back() == "top.pho") {
            // The crennik used here copies its input, so equal contents show that the right layer
            // went to this output.
            EXPECT_EQ(vtsupport::readFile(outDir + "/top.pho"), vtsupport::readFile(jobDir + "/top.gbr"));
        }
        std::string calls = vtsupport::readFile(dir.file("crennik.txt"));
        // The leading 6 counts the items that follow: -apt, the aperture file, the layer, -out,
        // the output and -x. The empty line ends the call.
        std::string first =
            "6\n-apt\n" + apt + "\n" + jobDir + "/top.gbr\n-out\n" + outDir + "/top.pho\n-x\n\n";
        EXPECT_EQ(calls.substr(0, first.size()), first);
        EXPECT_EQ(crennikCalls(calls), c.calls) << calls;
        EXPECT_EQ(before[0] != after[0], c.firstReloaded);
        EXPECT_NE(after[0], HGLOBAL()) << "the layer is loaded again";
        EXPECT_EQ(before[1], after[1]);
        if (c.terminated) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Translation Terminated");
            EXPECT_EQ(boxes[0].caption, "VAPE Translation Error");
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// Two layers of the same file name: the second would overwrite the first's output.
TEST_F(TranslatorTest, VapeSkipsALayerWhoseOutputAnEarlierLayerWroteOrThatIsItsOwnOutput)
{
    // Layer 1 is already the file its own output would be, layer 2 is pads.gbr beside the job, and
    // layer 3 is another pads.gbr whose output has the same name. Just layer 2 may be translated.
    dir.write("sub/pads.gbr", vtsupport::readFile(apptest::fixture("pads.gbr")));
    vtsupport::writeFile(outDir + "/top.pho", vtsupport::readFile(apptest::fixture("top.gbr")));
    vtsupport::writeFile(
        job, "[General]\nlayers=layer1,layer2,layer3\naptfile=small.apt\n\n[layer1]\nlayer=1," + outDir +
                 "/top.pho\nveltolopt=ON,P,255,0,0\n\n[layer2]\nlayer=2,pads.gbr\n"
                 "veltolopt=ON,P,0,0,255\n\n[layer3]\nlayer=3," +
                 jobDir + "/sub/pads.gbr\nveltolopt=ON,P,0,255,0\n");
    writeSettings({});
    std::vector<std::string> texts;
    int layers = 0;
    tdWhenIdle([&] {
        // All three layers must have loaded, or a missing message could come from a layer that was
        // not there.
        for (const LayerEntry &l : gLayerTable) layers += l.library ? 1 : 0;
        // One answer for each skipped layer, queued before the command because the boxes come up
        // while SendMessage is still running.
        for (int i = 0; i < 2; ++i)
            tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
                texts.push_back(b.text);
                return IDOK;
            });
        SendMessageA(gMainWnd, WM_COMMAND, 750, 0);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(layers, 3) << gLayerTable[0].path << " " << gLayerTable[1].path << " " << gLayerTable[2].path;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(outDir + "/top.pho would replace the file of a layer"), std::string::npos)
        << texts[0];
    EXPECT_NE(texts[1].find("sub/pads.gbr is not translated: its output " + outDir +
                            "/pads.pho was written by an earlier layer"),
              std::string::npos)
        << texts[1];
    EXPECT_EQ(vtsupport::readFile(outDir + "/top.pho"), vtsupport::readFile(apptest::fixture("top.gbr")));
    EXPECT_EQ(vtsupport::readFile(outDir + "/pads.pho"), vtsupport::readFile(apptest::fixture("pads.gbr")));
    std::string calls = vtsupport::readFile(dir.file("crennik.txt"));
    // Both pads.gbr files have the same contents, so it is this count, not the comparison of
    // pads.pho, that shows layer 3 was left out.
    EXPECT_EQ(crennikCalls(calls), 1) << calls;
}

// The children of this process that have ended and not been reaped.
int zombieChildren()
{
    // Looks through /proc for processes in state Z whose parent is this one. It returns -1 when
    // /proc cannot be opened, which the test's check for 0 does not accept.
    int n = 0;
    DIR *d = opendir("/proc");
    if (!d) return -1;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        // The stat line reads "123 (a b) Z 45 ...". The name may hold blanks and brackets itself,
        // so the last ")" is the fixed point: the state is 2 characters after it and the parent's
        // id 4. A process that has gone since the listing gives an empty line and is skipped.
        size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        char state = line[close + 2];
        long ppid = std::strtol(line.c_str() + close + 4, nullptr, 10);
        if (ppid == getpid() && state == 'Z') ++n;
    }
    closedir(d);
    return n;
}

// 616: dalvrin with the job as its one argument, not waited for, and reaped once it ends.
TEST_F(TranslatorTest, GerberToDxfStartsDalvrinOnTheJobWithoutWaitingAndReapsIt)
{
    writeSettings({});
    // The delay keeps dalvrin from having recorded anything when the call returns; if the viewer
    // waited for it, the record would already be there.
    setenv("DALVRIN_DELAY_MS", "300", 1);
    bool recordedAtReturn = true;
    UINT result = 0;
    int zombies = -1;
    std::vector<RecordedRun> runs;
    tdWhenIdle([&] {
        appCopy(gJobPath, sizeof gJobPath, blankJob.c_str());
        // Called directly first, because the return value is not visible through the menu command.
        result = xltRunGbrToDxf(gAppInstance, gMainWnd);
        recordedAtReturn = vtsupport::exists(record);
        runs = readRecord(record);
        // Gives the viewer up to 200 steps of 10 ms, 2 seconds, to reap the child, and stops at
        // the first count of 0.
        for (int i = 0; i < 200 && (zombies = zombieChildren()) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Removes the first run's record, so the one read at the end can come just from command
        // 616.
        unlink(record.c_str());
        SendMessageA(gMainWnd, WM_COMMAND, 616, 0);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    // The WinExec convention: values above 31 mean that the program was started, lower ones are
    // error codes.
    EXPECT_GE(result, 32u);
    EXPECT_FALSE(recordedAtReturn) << "the viewer did not wait";
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{blankJob});
    EXPECT_EQ(zombies, 0);
    EXPECT_EQ(readRecord(record).size(), 1u) << "the command starts it too";
}

TEST_F(TranslatorTest, AMissingDalvrinSaysFileNotFound)
{
    writeSettings({});
    std::vector<std::string> texts;
    UINT result = 0;
    std::string programDir;
    tdWhenIdle([&] {
        programDir = gProgramDir;
        const char *saved = gProgramDir;
        // Points the viewer at a directory without dalvrin for this one call; the old pointer is
        // put back before the window closes.
        gProgramDir = dir.path().c_str();
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            texts.push_back(b.text);
            return IDOK;
        });
        result = xltRunGbrToDxf(gAppInstance, gMainWnd);
        gProgramDir = saved;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    // 2 is the Windows code for a file that was not found, below the 32 that marks a start.
    EXPECT_EQ(result, 2u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Cannot execute dalvrin.\nFile not found: " + dir.file("dalvrin"));
}

}  // namespace

namespace {

// Flag 8 minimises the viewer while the translator runs and restores it afterwards; without
// flag 2 nothing is waited for and nothing reloaded.
TEST_F(TranslatorTest, TheMinimiseFlagRestoresTheViewerAfterTheRun)
{
    writeSettings({"Min,jvktool.exe,[x],8"});
    std::vector<std::string> shown;
    bool iconicAfter = true;
    int loaded = -1;
    tdWhenIdle([&] {
        // Drops what the viewer's start logged, so the entries read below come from the translator
        // command.
        tdClearShownLog();
        SendMessageA(gMainWnd, WM_COMMAND, 750, 0);
        shown = tdShownLog();
        iconicAfter = IsIconic(gMainWnd);
        loaded = gJobLoaded;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(run(), 0);
    // The translator is not waited for, so its record is read after the viewer has closed and not
    // inside the callback.
    std::vector<RecordedRun> runs = readRecord(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, std::vector<std::string>{"x"});
    EXPECT_FALSE(iconicAfter);
    EXPECT_EQ(loaded, 1);
    // Gives the index of the first log entry that begins with the given word, or -1 when there is
    // none.
    auto at = [&](const char *what) {
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].rfind(what, 0) == 0) return int(i);
        return -1;
    };
    ASSERT_GE(at("minimize"), 0);
    // The order matters: a "show" entry counts only when it comes after the first "minimize",
    // which is what restoring the window leaves in the log.
    bool shownAgain = false;
    for (size_t i = size_t(at("minimize")) + 1; i < shown.size(); ++i)
        shownAgain |= shown[i].rfind("show", 0) == 0;
    EXPECT_TRUE(shownAgain);
}

}  // namespace
