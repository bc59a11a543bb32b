// An interactive Open of loose RS-274X files (the file dialog, then Display) ending with the
// layers drawn, and the quit message broadcast at exit, in the test's process.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/gerber_settings.h"

namespace {

using apptest::OpenInteractiveTest;

TEST_F(OpenInteractiveTest, LooseRs274xFilesAreDrawn)
{
    dlgSetFilterIndex(OPN_FILTER_AUTO);  // the user keeps the filter that tells the dialect
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true,
                                dir.file("x_top.gbr") + "\n" + dir.file("x_bot.gbr"));
    Shown shown;
    closeWhenDrawn(shown);
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_NE(shown.loaded, 0);
    EXPECT_EQ(shown.layers, 2);
    EXPECT_GT(shown.pixels, 50);
    EXPECT_TRUE(apptest::isDir(dir.path()));
    EXPECT_TRUE(appCreatedWorkDirs().empty()) << "removed at exit";
}

// A top-level window that records the messages broadcast to it.
UINT gHeard = 0;
LRESULT listenerProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m >= 0x8000) gHeard = m;
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(OpenInteractiveTest, QuitMessageIsBroadcastAtExit)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = listenerProc;
    wc.lpszClassName = "VeltoQuitListener";
    RegisterClassA(&wc);
    struct Case {
        const char *option;
        UINT expected;  // 0: the registered "Kill_VELTO"
    } cases[] = {{"-qmsg32800", 32800}, {"-qmsg", 0}, {"-qmsg1234", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option);
        apptest::resetApp(cfg.path());
        HWND listener = CreateWindowExA(0, "VeltoQuitListener", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(),
                                        HMENU(), HINSTANCE(), nullptr);
        gHeard = 0;
        tdWhenIdle([] { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); });
        std::string cmd = "\"velto\" " + dir.file("small.job") + " " + c.option;
        EXPECT_EQ(runViewer(cmd), 0);
        // The broadcast waits in the listener's queue after the viewer's loop ended.
        tdRunUntilIdle();
        UINT want = c.expected == 0 ? RegisterWindowMessageA("Kill_VELTO") : c.expected;
        if (c.expected == 1) EXPECT_EQ(gHeard, 0u) << "an ordinary number is not broadcast";
        else EXPECT_EQ(gHeard, want);
        DestroyWindow(listener);
        appForgetCreatedWorkDirs();
    }
}

}  // namespace
