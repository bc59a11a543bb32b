// The viewer in the test's process on the generated large layer (2,000,000 flashes and
// 200,000 draws, tests/bench/big_layer.h), opened from the command line: while it paints, a
// left-button release or Esc reaches the renderer's poll, which looks at the view's input
// every 200 elements, and the paint stops there instead of drawing the rest.
#include <gtest/gtest.h>

#include "tests/bench/big_layer.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/view_window.h"

namespace {

using apptest::OpenInteractiveTest;

enum class Inject { NONE, ESC, LEFT_RELEASE };

struct PollLog {
    Inject inject = Inject::NONE;
    int polls = 0;         // calls of the hook (two per poll)
    int injectedAt = -1;   // the call that sent the input
    int abortSeenAt = -1;  // the first call that saw the paint aborted
};
PollLog gLog;

int onPoll()
{
    ++gLog.polls;
    if (gDrawAbort && gLog.abortSeenAt < 0) gLog.abortSeenAt = gLog.polls;
    if (gLog.inject == Inject::NONE || gLog.injectedAt >= 0) return 0;
    gLog.injectedAt = gLog.polls;
    if (gLog.inject == Inject::ESC) {
        tdKeyDown(VK_ESCAPE);
        tdKeyUp(VK_ESCAPE);
    } else {
        tdMouseUp(gViewHwnd, 50, 50);
    }
    return 0;
}

TEST_F(OpenInteractiveTest, InputStopsThePaintOfALargeLayerAtTheNextPoll)
{
    const std::string big = dir.file("big.gbr");
    ASSERT_TRUE(vtbench::writeBigLayer(big));
    gLog = PollLog();
    ViewHooks saved = gViewHooks;
    struct Result {
        int fullPolls = -1;
        PollLog esc, release;
    } result;
    Shown shown;
    // Once the layer shows: its whole paint's polls, then one paint per input.
    tdWhenIdle([&] {
        result.fullPolls = gLog.polls;
        for (Inject inject : {Inject::ESC, Inject::LEFT_RELEASE}) {
            gLog = PollLog();
            gLog.inject = inject;
            gViewHooks.drawPoll = onPoll;
            PostMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_REDRAW, 0);
            tdRunUntilIdle();
            (inject == Inject::ESC ? result.esc : result.release) = gLog;
        }
        gLog = PollLog();
        closeWhenDrawn(shown);
        PostMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_REDRAW, 0);
    });
    gViewHooks.drawPoll = onPoll;
    const int rc = runViewer("\"velto\" \"" + big + "\" -274x");
    gViewHooks = saved;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(shown.layers, 1);
    EXPECT_GT(shown.pixels, 50) << "the layer is drawn again after the aborted paints";
    // The layer's elements (100 flash lists of 20,000 and 20,000 chains of ten draws) are
    // polled every 200: about 100 polls, two hook calls each.
    EXPECT_GE(result.fullPolls, 2 * 100) << "the first paint drew the whole layer";
    struct Case {
        const char *what;
        const PollLog &log;
        int callsUntilSeen;  // Esc: the key part of the same poll; a release: the next poll
    } cases[] = {{"Esc", result.esc, 1}, {"left-button release", result.release, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GE(c.log.injectedAt, 1) << "the paint polled";
        ASSERT_GT(c.log.abortSeenAt, 0) << "the input reached the renderer";
        EXPECT_EQ(c.log.abortSeenAt - c.log.injectedAt, c.callsUntilSeen);
        EXPECT_LE(c.log.polls - c.log.abortSeenAt, 2) << "the paint stopped at the poll that saw the input";
        EXPECT_LT(c.log.polls, result.fullPolls / 10);
    }
}

}  // namespace
