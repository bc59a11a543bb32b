// The links the viewer installs at start-up, reached through its own start (appWinMain, so
// appInstallServices) and, where no dialog must be answered, through the real program: the
// undefined-D-code window listing what each load found, the refit after the layer dialog's
// "Job File...", the aperture message window for a refused aperture list, and the word on help.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/viewer_app/open_test_fixture.h"
#include "tests/viewer_app/velto_run.h"
#include "viewer/data/aperture_table.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"

namespace {

using apptest::OpenInteractiveTest;

class AppLinksTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        for (const char *f :
             {"undef1.job", "undef2.job", "d12.gbr", "d13.gbr", "far.job", "far.gbr", "foreign.txt"})
            vtsupport::writeFile(dir.file(f), vtsupport::readFile(apptest::fixture(f)));
        // The job of an earlier run in this process is not this run's.
        gJobPath[0] = gPrevJobPath[0] = gAptPath[0] = '\0';
        // A job names its aperture file without a directory; the real file dialog leaves the
        // chosen job's directory current, which the scripted answers do not.
        std::error_code ec;
        home = std::filesystem::current_path(ec);
        std::filesystem::current_path(dir.path(), ec);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!home.empty()) std::filesystem::current_path(home, ec);
        OpenInteractiveTest::TearDown();
    }
    std::filesystem::path home;

    // At the loop's next waits: once ready() holds (or after a few waits), runs then().
    void whenReady(std::function<bool()> ready, std::function<void()> then, int waits = 8)
    {
        tdWhenIdle([this, ready, then, waits] {
            if (!ready() && waits > 1) {
                whenReady(ready, then, waits - 1);
                return;
            }
            then();
        });
    }
    void whenDrawn(std::function<void()> then)
    {
        whenReady([] { return drawnPixels() > 50; }, then);
    }
    static void closeViewer() { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); }

    static std::vector<std::string> lines(HWND wnd, int listId)
    {
        std::vector<std::string> out;
        LRESULT n = SendDlgItemMessageA(wnd, listId, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[128] = "";
            SendDlgItemMessageA(wnd, listId, LB_GETTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    }

    // The layer dialog (command 604) answered by pressing the given buttons in turn.
    static void layerDialogPressing(std::vector<int> buttons)
    {
        tdAnswerNextDialog([buttons](HWND d) {
            for (int id : buttons) SendDlgItemMessageA(d, id, BM_CLICK, 0, 0);
        });
        PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_LAYER, 0);
    }

    static std::string extentsText()
    {
        std::string out;
        for (int k = 0; k < 4; ++k) {
            char v[VIEW_COORD_TEXT_MAX];
            viewFormatCoord(gDataExtents[k], v);
            out += (k ? "," : "") + std::string(v);
        }
        return out;
    }
};

const std::vector<std::string> LISTS_D12 = {"Layer 1 :", "          D12"};
const std::vector<std::string> LISTS_D13 = {"Layer 1 :", "          D13"};

TEST_F(AppLinksTest, EachLoadListsOnlyItsOwnUndefinedDcodes)
{
    struct Seen {
        bool shown = false;
        std::vector<std::string> list;
    } first, second;
    whenDrawn([&] {
        first = {IsWindowVisible(gUndefAptWnd) != 0, lines(gUndefAptWnd, UNDEF_APT_LIST)};
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("undef2.job"));
        layerDialogPressing({LYR_JOB_BUTTON_ID, IDOK});
        whenReady(
            [] {
                return IsWindowVisible(gUndefAptWnd) != 0 &&
                       std::string(gJobPath).find("undef2") != std::string::npos;
            },
            [&] {
                second = {IsWindowVisible(gUndefAptWnd) != 0, lines(gUndefAptWnd, UNDEF_APT_LIST)};
                closeViewer();
            });
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("undef1.job")), 0);
    EXPECT_TRUE(first.shown) << "the load of the job on the command line shows the window";
    EXPECT_EQ(first.list, LISTS_D12);
    EXPECT_TRUE(second.shown) << "the layer dialog's load shows it again";
    EXPECT_EQ(second.list, LISTS_D13) << "the list was emptied before the second load";
}

// The real program, headless, shows the window with the job's undefined D-code: its picture
// is the one of the window whose list the run in this process read.
TEST_F(AppLinksTest, TheRealProgramShowsTheUndefinedDcodesOfItsJob)
{
    std::string expected = dir.file("undef-inprocess.png");
    std::vector<std::string> list;
    whenDrawn([&] {
        list = lines(gUndefAptWnd, UNDEF_APT_LIST);
        tdSaveWindowPng(gUndefAptWnd, expected.c_str());
        closeViewer();
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("undef1.job")), 0);
    ASSERT_EQ(list, LISTS_D12);

    vtsupport::TempDir snaps, cfgRun;
    std::string log = dir.file("run.log");
    apptest::VeltoRun run({"undef1.job", "-gbrexts:e.txt"}, dir.path(),
                          {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + cfgRun.path(),
                           "VELTO_SNAPSHOT_DIR=" + snaps.path(), "TMPDIR=" + dir.path()},
                          log);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitForFile(dir.file("e.txt"))) << vtsupport::readFile(log);
    // Dialog windows are named by their class; only the undefined-D-code window shows.
    auto dialogShots = [&] {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(snaps.path()))
            if (e.path().filename().string().rfind("#32770-", 0) == 0) out.push_back(e.path().string());
        return out;
    };
    for (int i = 0; i < 100 && dialogShots().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(run.endSession(), 0) << vtsupport::readFile(log);
    std::vector<std::string> shots = dialogShots();
    ASSERT_EQ(shots.size(), 1u) << vtsupport::readFile(log);
    EXPECT_EQ(vtsupport::readFile(shots[0]), vtsupport::readFile(expected))
        << "the real program's window differs from " << expected << ": " << shots[0];
    EXPECT_EQ(vtsupport::readFile(log), "") << "nothing for standard error";
}

TEST_F(AppLinksTest, JobFileInTheLayerDialogRefitsTheView)
{
    std::string before, after;
    int farPixels = -1;
    whenDrawn([&] {
        before = extentsText();
        tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("far.job"));
        layerDialogPressing({LYR_JOB_BUTTON_ID, IDOK});
        whenReady([] { return layerPixels(0) > 50; },
                  [&] {
                      farPixels = layerPixels(0);
                      after = extentsText();
                      tdSaveWindowPng(gMainWnd, dir.file("refit.png").c_str());
                      closeViewer();
                  });
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
    EXPECT_EQ(before, "-0.0050,-0.0050,1.0050,0.5050");
    // far.gbr: a 0.01 inch draw from (20, 20) to (21, 20) and up to (21, 20.5), a pad inside.
    EXPECT_EQ(after, "19.9950,19.9950,21.0050,20.5050");
    EXPECT_GT(farPixels, 50) << "the new job's layer is in sight";
}

TEST_F(AppLinksTest, ARefusedApertureListShowsTheMessageWindow)
{
    struct Case {
        const char *road;
        std::function<void()> start;
        const char *step;  // the line that tells the roads' hints apart
    } cases[] = {
        {"Open Aperture (156)", [] { PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_OPEN_APT, 0); },
         "3. Return to \"File/Open...\" and select the gerber file(s) again."},
        {"Apt File... of the layer dialog",
         [] {
             layerDialogPressing({LYR_APT_BUTTON_ID, IDCANCEL});
         },
         "4. Go to \"File/Layer...\" and hit \"Apt File..\" button again."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        apptest::resetApp(cfg.path());
        std::string text, aptAfter;
        bool shown = false;
        int refused = -1;
        whenDrawn([&] {
            tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("foreign.txt"));
            c.start();
            whenReady([] { return IsWindowVisible(gAptMsgWnd) != 0; },
                      [&] {
                          shown = IsWindowVisible(gAptMsgWnd) != 0;
                          char buf[APT_MSG_TEXT_MAX] = "";
                          GetDlgItemTextA(gAptMsgWnd, APT_MSG_TEXT, buf, sizeof buf);
                          text = buf;
                          refused = gAptOpenRefused;
                          aptAfter = gAptPath;
                          closeViewer();
                      });
        });
        EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(text.rfind(dir.file("foreign.txt") + "\r\nis not an Halvorin aperture file.\r\n", 0), 0u)
            << text;
        EXPECT_NE(text.find("Browse for foreign.txt, convert it"), std::string::npos) << text;
        EXPECT_NE(text.find(c.step), std::string::npos) << text;
        EXPECT_EQ(refused, 1);
        EXPECT_EQ(aptAfter, dir.file("small.apt")) << "the previous aperture file stays current";
        appForgetCreatedWorkDirs();
    }
}

TEST_F(AppLinksTest, HelpSaysOnceARunThatThereIsNone)
{
    struct Case {
        const char *road;
        std::function<void()> ask;  // asks for help more than once
    } cases[] = {
        {"the Help menu and the help context",
         [] {
             for (UINT command :
                  {APP_CMD_HELP_CONTENTS, APP_CMD_HELP_SEARCH, APP_CMD_HELP_HELP, APP_CMD_HELP_CONTEXT})
                 PostMessageA(gMainWnd, WM_COMMAND, command, 0);
         }},
        {"F1 in the layer dialog",
         [] {
             static HWND layerDialog;
             tdAnswerNextDialog([](HWND d) {
                 layerDialog = d;
                 tdKeyPress(VK_F1);
                 tdKeyPress(VK_F1);
             });
             // The keys reach the dialog's loop; once it waits, Cancel ends it.
             tdWhenIdle([] { SendDlgItemMessageA(layerDialog, IDCANCEL, BM_CLICK, 0, 0); });
             PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_LAYER, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.road);
        apptest::resetApp(cfg.path());
        size_t boxesBefore = tdMessageBoxes().size();
        whenDrawn([&] {
            // One answer only: a second box would be unanswered and fail the test.
            tdAnswerNextMessageBox(IDOK);
            c.ask();
            whenReady([] { return false; }, closeViewer, 3);
        });
        EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
        ASSERT_EQ(tdMessageBoxes().size(), boxesBefore + 1) << "one box in each run";
        const TdMessageBox &box = tdMessageBoxes().back();
        EXPECT_EQ(box.text, "Help is not available in this version of Velto.");
        EXPECT_EQ(box.caption, "Velto");
        appForgetCreatedWorkDirs();
    }
}

}  // namespace
