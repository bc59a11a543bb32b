// The main window in the test's process: the menu state without a job, the job commands
// greyed until a job is loaded, the commands of tools not built yet, leaving without a job,
// the end of the session (which closes the viewer and lets the session end), and the
// preference commands of the menu on a job.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/menu.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_seams.h"
#include "viewer/app/app_settings.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/view_panels.h"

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
        // Corvane is built: its command is no longer one of the tools that say "not available".
        EXPECT_FALSE(appSeamToolMissing(653));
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

namespace {

// The value of a key in a settings text ("" when it is not there).
std::string iniValue(const std::string &ini, const std::string &key)
{
    size_t at = ini.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return ini.substr(at, ini.find_first_of("\r\n", at) - at);
}

// On a job, each preference command in turn: what it checks in the menu, what it writes at
// once, what it posts (Redraw after a display mode, Regen after a Poex check mode) and the
// Poex check it sets; a display mode chosen again changes nothing at all.
TEST_F(OpenInteractiveTest, PreferenceCommandsOnAJob)
{
    constexpr int KEEP = -1;  // not looked at
    struct Step {
        UINT command;
        std::vector<UINT> posted;
        const char *mode274, *fire9000;  // written values; null: the settings file is unchanged
        std::vector<UINT> checked, unchecked;
        int poexBits;
    } steps[] = {
        {819, {}, nullptr, nullptr, {819}, {820, 821, 822}, KEEP},
        {820, {8208}, "1", "0", {820}, {819, 821, 822}, APP_POEX_OFF},
        {822, {8208}, "0", "1", {822}, {819, 820, 821}, APP_POEX_SELF_AND_REENTRANT},
        {822, {}, nullptr, nullptr, {822}, {819, 820, 821}, APP_POEX_SELF_AND_REENTRANT},
        {821, {8208}, "2", "0", {821}, {819, 820, 822}, APP_POEX_OFF},
        {819, {8208}, "0", "0", {819}, {820, 821, 822}, APP_POEX_OFF},
        {644, {8211}, nullptr, nullptr, {644}, {645, 651}, APP_POEX_SELF_INTERSECT},
        {645, {8211}, nullptr, nullptr, {645}, {644, 651}, APP_POEX_SELF_AND_REENTRANT},
        {651, {8211}, nullptr, nullptr, {651}, {644, 645}, APP_POEX_OFF},
        {639, {}, nullptr, nullptr, {}, {639}, KEEP},
        {640, {}, nullptr, nullptr, {}, {640}, KEEP},
        {639, {}, nullptr, nullptr, {639}, {}, KEEP},
        {652, {}, nullptr, nullptr, {652}, {}, KEEP},
        {652, {}, nullptr, nullptr, {}, {652}, KEEP},
    };
    std::vector<std::string> failures;
    std::vector<int> toolBarShown, statusShown, separately;
    tdWhenIdle([&] {
        takePostedCommands();
        for (size_t i = 0; i < std::size(steps); ++i) {
            const Step &st = steps[i];
            const std::string before = vtsupport::readFile(cfg.file("velto.ini"));
            SendMessageA(gMainWnd, WM_COMMAND, st.command, 0);
            const std::string ini = vtsupport::readFile(cfg.file("velto.ini"));
            const std::vector<UINT> posted = takePostedCommands();
            std::string why;
            if (posted != st.posted) why += " posted";
            if (st.mode274
                    ? iniValue(ini, "MODE274") != st.mode274 || iniValue(ini, "FIRE9000") != st.fire9000
                    : ini != before)
                why += " settings";
            for (UINT c : st.checked)
                if (!checked(c)) why += " " + std::to_string(c) + " unchecked";
            for (UINT c : st.unchecked)
                if (checked(c)) why += " " + std::to_string(c) + " checked";
            if (st.poexBits != KEEP && gPoexCheckBits != st.poexBits) why += " poex";
            if (!why.empty()) failures.push_back("step " + std::to_string(i) + why);
            toolBarShown.push_back(gVuTBarWnd && IsWindowVisible(gVuTBarWnd));
            statusShown.push_back(gVuStatWnd && IsWindowVisible(gVuStatWnd));
            separately.push_back(gLyrPltOn);
        }
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    ASSERT_EQ(toolBarShown.size(), std::size(steps));
    // The tool bar off at step 9 and on again at 11; the status bar off from step 10.
    EXPECT_EQ(toolBarShown[8], 1);
    EXPECT_EQ(toolBarShown[9], 0);
    EXPECT_EQ(toolBarShown[11], 1);
    EXPECT_EQ(statusShown[9], 1);
    EXPECT_EQ(statusShown[10], 0);
    EXPECT_EQ(separately[12], 1);
    EXPECT_EQ(separately[13], 0);
    const std::string ini = vtsupport::readFile(cfg.file("velto.ini"));
    // At exit: the tool bar on, the status bar off, the Poex check off.
    EXPECT_NE(iniValue(ini, "Preference").find("+stb-ssb-pch-zch"), std::string::npos) << ini;
}

}  // namespace
