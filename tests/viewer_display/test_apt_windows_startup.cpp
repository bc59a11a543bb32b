// The undefined-D-code window right after start-up: its reset happens when it is created, so
// D-codes appended before the message loop first runs stay listed.
#include "panel_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/data/loader.h"

namespace {

using panelfx::PanelTest;

std::vector<std::string> undefinedLines()
{
    std::vector<std::string> out;
    const int n = static_cast<int>(SendDlgItemMessageA(gUndefAptWnd, UNDEF_APT_LIST, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char line[256] = {};
        SendDlgItemMessageA(gUndefAptWnd, UNDEF_APT_LIST, LB_GETTEXT, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(line));
        out.push_back(line);
    }
    return out;
}

class AptWindowsStartup : public PanelTest {};

TEST_F(AptWindowsStartup, CreationResetsTheUndefinedListAtOnce)
{
    // Left over from an earlier load.
    gLoadAptUsed[5] = 1;
    gLoadLayerIndex = 3;
    gUndefPending = 1;
    ASSERT_EQ(aptWinCreateAll(panelfx::INST, frame_), 0);
    EXPECT_EQ(gLoadAptUsed[5], 0);
    EXPECT_EQ(gLoadLayerIndex, -1);
    EXPECT_EQ(gUndefPending, 0);
    EXPECT_TRUE(undefinedLines().empty());
}

TEST_F(AptWindowsStartup, JobLoadedBeforeTheLoopRunsKeepsItsUndefinedList)
{
    aptSetRecord(HWND(), 0, "Round", 0.01, 0.01, nullptr);  // D10 defined, D12 and D15 not
    ASSERT_EQ(aptWinCreateAll(panelfx::INST, frame_), 0);
    // What the loader sends after its first layer, before any message is delivered.
    gLoadLayerIndex = 0;
    gLoadAptUsed[0] = gLoadAptUsed[2] = gLoadAptUsed[5] = 1;
    SendMessageA(gUndefAptWnd, WM_COMMAND, UNDEF_APT_CMD_APPEND, 0);
    SendMessageA(gUndefAptWnd, WM_COMMAND, UNDEF_APT_CMD_SHOW, 0);
    const std::vector<std::string> expected = {"Layer 1 :", "          D12", "          D15"};
    EXPECT_EQ(undefinedLines(), expected);
    tdRunUntilIdle();  // the loop's first turn
    EXPECT_EQ(undefinedLines(), expected);
    EXPECT_TRUE(IsWindowVisible(gUndefAptWnd));
}

}  // namespace
