// The main window in the test's process: the menu state without a job, the job commands
// greyed until a job is loaded, the commands of tools not built yet, leaving without a job,
// and the end of the session (which closes the viewer and lets the session end).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/menu.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/display/apt_windows.h"

namespace {

using apptest::OpenInteractiveTest;

bool greyed(UINT command) { return (GetMenuState(gMainMenu, command, MF_BYCOMMAND) & MF_GRAYED) != 0; }
bool checked(UINT command) { return (GetMenuState(gMainMenu, command, MF_BYCOMMAND) & MF_CHECKED) != 0; }

TEST_F(OpenInteractiveTest, MenuStateWithoutAJob)
{
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");  // Open cancelled
    std::vector<std::string> greyedJob, enabledAlways;
    bool sessionEnded = false;
    tdWhenIdle([&] {
        for (UINT c : {628u, 629u, 603u, 604u, 8203u, 8208u, 8211u, 611u, 8264u, 809u, 656u, 653u, 8247u})
            if (!greyed(c)) greyedJob.push_back(std::to_string(c));
        for (UINT c : {155u, 118u, 260u, 639u, 640u, 871u, 264u})
            if (greyed(c)) enabledAlways.push_back(std::to_string(c));
        EXPECT_TRUE(checked(260u));  // Save File History from the settings
        EXPECT_TRUE(checked(639u));
        EXPECT_TRUE(checked(819u));  // the display mode Normal
        bool generator = vtsupport::exists(std::string(VELTO_TEST_BIN_DIR) + "/wexholm");
        EXPECT_EQ(greyed(650u), !generator) << "greyed exactly when the aperture generator is missing";
        // Leaving without a job only resets the caption.
        SetWindowTextA(gMainWnd, "other");
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_LEAVE_JOB, 0);
        char caption[64];
        GetWindowTextA(gMainWnd, caption, sizeof caption);
        EXPECT_STREQ(caption, "VELTO");
        // A tool of a later step says that it is not available.
        tdAnswerNextMessageBoxWith([](const TdMessageBox &box) {
            EXPECT_NE(box.text.find("not available"), std::string::npos) << box.text;
            return IDOK;
        });
        SendMessageA(gMainWnd, WM_COMMAND, 656, 0);
        // The display mode: Fire 9000, then back to Normal.
        SendMessageA(gMainWnd, WM_COMMAND, 822, 0);
        EXPECT_TRUE(checked(822u));
        EXPECT_FALSE(checked(819u));
        EXPECT_EQ(gPoexCheckBits, 129);
        SendMessageA(gMainWnd, WM_COMMAND, 819, 0);
        EXPECT_TRUE(checked(819u));
        EXPECT_FALSE(checked(822u));
        EXPECT_EQ(gPoexCheckBits, 0);
        EXPECT_TRUE(checked(651u));
        // The session ends: the viewer closes and agrees.
        sessionEnded = winEndSession() != 0;
    });
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_TRUE(greyedJob.empty()) << "enabled without a job: " << ::testing::PrintToString(greyedJob);
    EXPECT_TRUE(enabledAlways.empty()) << "greyed: " << ::testing::PrintToString(enabledAlways);
    EXPECT_TRUE(sessionEnded);
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("MODE274=0"), std::string::npos);
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("FIRE9000=0"), std::string::npos);
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("Geometry="), std::string::npos)
        << "settings written on the way out";
    EXPECT_TRUE(appCreatedWorkDirs().empty());
}

}  // namespace

namespace {

// The accelerator table VELTO reaches the main window through the loop.
TEST_F(OpenInteractiveTest, AcceleratorsGiveTheirCommands)
{
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    char caption[64] = "";
    bool hiliteShown = false, extractGreyed = false, hiliteFocused = false;
    tdWhenIdle([&] {
        SetWindowTextA(gMainWnd, "other");
        SetFocus(gMainWnd);
        tdKeyPress(VK_F4, {VK_CONTROL});  // 113: leave the job
        tdKeyPress(VK_F2);                // 810: the highlight window
    });
    tdWhenIdle([&] {
        GetWindowTextA(gMainWnd, caption, sizeof caption);
        hiliteShown = gHiliteAptWnd && IsWindowVisible(gHiliteAptWnd);
        hiliteFocused = gHiliteAptWnd && GetFocus() &&
                        (GetFocus() == gHiliteAptWnd || IsChild(gHiliteAptWnd, GetFocus()));
        extractGreyed = greyed(8247u);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_STREQ(caption, "VELTO");
    EXPECT_TRUE(hiliteShown);
    EXPECT_TRUE(hiliteFocused);
    EXPECT_TRUE(extractGreyed);
}

}  // namespace
