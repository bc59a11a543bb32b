// The film merge and aperture generator commands through the viewer run in the test's
// process: what the started program receives, that nothing is reloaded afterwards, that a
// child started without waiting is reaped, and what a start failure shows.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/menu.h"
#include "tests/support/dialog_input.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/data_window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

namespace {

using apptest::OpenInteractiveTest;

// The children of this process that have ended and not been reaped.
int zombieChildren()
{
    int n = 0;
    DIR *d = opendir("/proc");
    if (!d) return -1;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(in, line);
        size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 > line.size()) continue;
        char state = line[close + 2];
        long ppid = std::strtol(line.c_str() + close + 4, nullptr, 10);
        if (ppid == getpid() && state == 'Z') ++n;
    }
    closedir(d);
    return n;
}

class ToolLaunchTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        record = dir.file("record.txt");
        setenv("WEXHOLM_RECORD", record.c_str(), 1);
        recorder = std::string(VELTO_TEST_BIN_DIR) + "/wexholm";
        if (!vtsupport::exists(recorder)) GTEST_SKIP() << "no recorder in the program directory";
    }
    void TearDown() override
    {
        unsetenv("WEXHOLM_RECORD");
        OpenInteractiveTest::TearDown();
    }
    std::string takeRecord()
    {
        for (int i = 0; i < 500 && !vtsupport::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = vtsupport::readFile(record);
        unlink(record.c_str());
        return text;
    }
    // The library handles of the loaded layers (a reload would replace them).
    static std::vector<HGLOBAL> libraries()
    {
        std::vector<HGLOBAL> v;
        for (const LayerEntry &l : gLayerTable)
            if (l.library) v.push_back(l.library);
        return v;
    }
    std::string record, recorder;
};

TEST_F(ToolLaunchTest, FilmMergeGivesTheJobAndFlatToItsProgram)
{
    std::string job = dir.file("small.job");
    std::string merge, mergeFlat, programDir;
    std::vector<HGLOBAL> before, after;
    size_t boxes = 0;
    tdWhenIdle([&] {
        before = libraries();
        programDir = gProgramDir;
        appCopy(gPellixPath, sizeof gPellixPath, recorder.c_str());
        boxes = tdMessageBoxes().size();
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_FILM_MERGE, 0);
        merge = takeRecord();
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_FILM_MERGE_274X, 0);
        mergeFlat = takeRecord();
        boxes = tdMessageBoxes().size() - boxes;
        after = libraries();
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + job), 0);
    EXPECT_EQ(merge, "cwd=" + programDir + "\narg=" + job + "\n");
    EXPECT_EQ(mergeFlat, "cwd=" + programDir + "\narg=" + job + "\narg=-flat\n");
    EXPECT_EQ(boxes, 0u);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "nothing is reloaded";
}

TEST_F(ToolLaunchTest, AJobPathWithAQuoteIsNotPassedOn)
{
    std::vector<std::string> texts;
    tdWhenIdle([&] {
        appCopy(gPellixPath, sizeof gPellixPath, recorder.c_str());
        appCopy(gJobPath, sizeof gJobPath, (dir.path() + "/a\" -x \"b.job").c_str());
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
            texts.push_back(box.text);
            return IDOK;
        });
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_FILM_MERGE, 0);
        gJobPath[0] = '\0';
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("double quote"), std::string::npos) << texts[0];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(vtsupport::exists(record));
}

// The real film merge tool on the demo job, headless: for 649 its Film Merge dialog takes
// Cancel, for 886 it says that the layer has not the union tool's signature and ends; its
// exit code (1) is not read: the viewer shows nothing and reloads nothing.
TEST_F(ToolLaunchTest, TheRealFilmMergeToolRunsAndNothingIsReloaded)
{
    std::string pellix = std::string(VELTO_TEST_BIN_DIR) + "/pellix";
    if (!vtsupport::exists(pellix)) GTEST_SKIP() << "no pellix in the program directory";
    // The demo job with its layer named by its full path: the tool runs in the program
    // directory, where a relative name would not be found.
    const std::string examples = std::string(VELTO_TEST_SOURCE_DIR) + "/examples/";
    for (const char *f : {"demo.apt", "demo.gbr"})
        vtsupport::writeFile(dir.file(f), vtsupport::readFile(examples + f));
    std::string job = vtsupport::readFile(examples + "demo.job");
    const size_t at = job.find("DEMO_GBR,demo.gbr");
    ASSERT_NE(at, std::string::npos);
    job.replace(at, 17, "DEMO_GBR," + dir.file("demo.gbr"));
    vtsupport::writeFile(dir.file("demo.job"), job);
    std::vector<HGLOBAL> before, after;
    size_t boxes = 0;
    std::string path;
    tdWhenIdle([&] {
        path = gPellixPath;
        before = libraries();
        boxes = tdMessageBoxes().size();
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_FILM_MERGE, 0);
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_FILM_MERGE_274X, 0);
        boxes = tdMessageBoxes().size() - boxes;
        after = libraries();
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job")), 0);
    EXPECT_EQ(path, pellix);
    EXPECT_EQ(boxes, 0u);
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after);
}

// On a job the film merge items are there when the program directory has pellix and greyed
// when it has none: a program directory of links to the built one, pellix left out.
TEST_F(ToolLaunchTest, WithoutPellixBothFilmMergeItemsAreGreyed)
{
    auto greyed = [](UINT c) { return (GetMenuState(gMainMenu, c, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    struct Seen {
        bool merge = false, flat = false;
    } withPellix, without;
    tdWhenIdle([&] {
        withPellix = {greyed(APP_CMD_FILM_MERGE), greyed(APP_CMD_FILM_MERGE_274X)};
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);

    const std::string programDir = dir.subdir("installed");
    for (const auto &e : std::filesystem::directory_iterator(VELTO_TEST_BIN_DIR))
        if (e.path().filename() != "pellix")
            std::filesystem::create_symlink(e.path(), programDir + "/" + e.path().filename().string());
    program = programDir + "/velto";
    std::string pellixPath;
    tdWhenIdle([&] {
        without = {greyed(APP_CMD_FILM_MERGE), greyed(APP_CMD_FILM_MERGE_274X)};
        pellixPath = gPellixPath;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
    EXPECT_FALSE(withPellix.merge);
    EXPECT_FALSE(withPellix.flat);
    EXPECT_EQ(pellixPath, programDir + "/pellix");
    EXPECT_TRUE(without.merge);
    EXPECT_TRUE(without.flat);
}

TEST_F(ToolLaunchTest, ApertureGeneratorRunsInTheCurrentDirectoryAndIsReaped)
{
    std::string got, cwd;
    int zombies = -1;
    tdWhenIdle([&] {
        appCopy(gWexholmPath, sizeof gWexholmPath, recorder.c_str());
        char buf[4096];
        cwd = getcwd(buf, sizeof buf) ? buf : "";
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_APT_GENERATOR, 0);
        got = takeRecord();
        for (int i = 0; i < 200 && (zombies = zombieChildren()) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_EQ(got, "cwd=" + cwd + "\n");
    EXPECT_EQ(zombies, 0);
}

TEST_F(ToolLaunchTest, AnApertureGeneratorThatCannotRunSaysSoAndRestoresTheWindow)
{
    std::string notExecutable = dir.write("wexholm", "not a program");
    chmod(notExecutable.c_str(), 0644);
    std::vector<std::string> texts;
    bool iconicBefore = false, iconicAfter = true;
    tdWhenIdle([&] {
        appCopy(gWexholmPath, sizeof gWexholmPath, notExecutable.c_str());
        ShowWindow(gMainWnd, SW_MINIMIZE);
        iconicBefore = IsIconic(gMainWnd);
        for (int i = 0; i < 2; ++i)
            tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
                texts.push_back(box.text);
                return IDOK;
            });
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_APT_GENERATOR, 0);
        iconicAfter = IsIconic(gMainWnd);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_TRUE(iconicBefore);
    EXPECT_FALSE(iconicAfter);
    ASSERT_EQ(texts.size(), 2u) << "the system's message, then the command's";
    EXPECT_EQ(texts[1], "(5)Error occurred in executing module " + notExecutable + ".");
}

}  // namespace

namespace {

UINT gSeenCommand = 0;

INT_PTR recordCommandProc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_COMMAND) gSeenCommand = LOWORD(wParam);
    return msg == WM_INITDIALOG;
}

// The plot-window tool's 866 becomes 867 for the union dialog without -datawin:; with it the
// command is the data window's alone (and without one, nobody's), never the union dialog's.
class PlotWindowDone : public OpenInteractiveTest {
protected:
    // 866 sent to the main window with a union dialog up: the command that dialog saw.
    static UINT send866()
    {
        static const DlgTemplate probe = {nullptr, 0, "probe", WS_POPUP, 0, 0, 40, 20, {}};
        HWND union_ = CreateDialogIndirectParamA(HINSTANCE(), &probe, gMainWnd, recordCommandProc, 0);
        gSizingDlgWnd = union_;
        gSeenCommand = 0;
        SendMessageA(gMainWnd, WM_COMMAND, 866, 0);
        gSizingDlgWnd = HWND();
        DestroyWindow(union_);
        return gSeenCommand;
    }
    // The command the union dialog saw after 866, the viewer started without a job and with
    // these options.
    UINT unionDialogSees(const std::string &options)
    {
        UINT seen = 1;
        tdWhenIdle([&seen] {
            seen = send866();
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
        EXPECT_EQ(runViewer("\"velto\"" + options), 0);
        return seen;
    }
};

TEST_F(PlotWindowDone, GoesToTheUnionDialog) { EXPECT_EQ(unionDialogSees(""), 867u); }

TEST_F(PlotWindowDone, WithDataWinItIsNotTheUnionDialogs)
{
    EXPECT_EQ(unionDialogSees(" -datawin:" + dir.file("window.txt")), 0u);
}

// On the demo job the data window is up, and 866 reaches it as 867: its edit takes the plot
// window's corners.
TEST_F(PlotWindowDone, WithDataWinOnAJobItReachesTheDataWindow)
{
    copyDemoJob();
    UINT seen = 1;
    bool window = false;
    std::string text;
    whenDrawn([&] {
        window = gDataWindowWnd != HWND();
        std::snprintf(gPlotWinMinText, sizeof gPlotWinMinText, "%s", "0.100000,0.200000");
        std::snprintf(gPlotWinMaxText, sizeof gPlotWinMaxText, "%s", "0.300000,0.400000");
        seen = send866();
        if (window) text = vtsupport::itemText(gDataWindowWnd, DWIN_TEXT);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job") + " -datawin:" + dir.file("window.txt")), 0);
    EXPECT_TRUE(window) << "command 265 opened the data window";
    EXPECT_EQ(text, "0.100000,0.200000,0.300000,0.400000");
    EXPECT_EQ(seen, 0u) << "not the union dialog";
}

}  // namespace
