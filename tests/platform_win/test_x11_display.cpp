// The X11 backend on a private Xvfb server: a real window gets a click sent through the X
// server at the right client point, a long loop that looks at its key messages every 200
// iterations sees an Esc typed through the server and stops, the window's picture as the
// server shows it is saved as a PNG, and the backend's wait wakes on the descriptor it is given.
#include "common/window_helpers.h"
#include "platform/display/backend.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Click {
    UINT msg;
    int x, y;
    WPARAM keys;
};
std::vector<Click> gClicks;
int gEscSeen = 0;
long gLoopStoppedAt = -1;
long gLoopPolls = 0;
bool gPainted = false;
LPARAM gLastSize = 0;
int gClosed = 0;

LRESULT x11Proc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        gClicks.push_back(Click{m, GET_X_LPARAM(l), GET_Y_LPARAM(l), w});
        return 0;
    case WM_KEYUP:
        if (w == VK_ESCAPE) gEscSeen++;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        RECT c;
        GetClientRect(h, &c);
        HBRUSH red = CreateSolidBrush(RGB(220, 20, 20));
        HBRUSH blue = CreateSolidBrush(RGB(20, 20, 220));
        FillRect(dc, &c, blue);
        RECT box{40, 30, 140, 90};
        FillRect(dc, &box, red);
        DeleteObject(red);
        DeleteObject(blue);
        EndPaint(h, &ps);
        gPainted = true;
        return 0;
    }
    case WM_SIZE:
        gLastSize = l;
        return 0;
    case WM_CLOSE:
        gClosed++;
        return DefWindowProcA(h, m, w, l);
    case WM_USER + 1: {
        // A long loop in the way of the renderer: every 200 iterations it delivers the
        // window's key messages and stops when Esc came.
        auto start = std::chrono::steady_clock::now();
        for (long i = 1;; i++) {
            if (i % 200 == 0) {
                gLoopPolls++;
                uiPumpWindowRange(h, WM_KEYFIRST, WM_KEYLAST);
                if (gEscSeen) {
                    gLoopStoppedAt = i;
                    break;
                }
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
            }
            volatile double x = 0;
            for (int k = 0; k < 200; k++) x = x + k;
        }
        return 0;
    }
    default:
        return DefWindowProcA(h, m, w, l);
    }
}

class X11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed; the X11 backend is not tested";
        std::string err;
        mDisplay = vtsupport::xvfbStart(mPid, err);
        ASSERT_FALSE(mDisplay.empty()) << err;
        ASSERT_TRUE(dispUseX11(mDisplay.c_str())) << "cannot open " << mDisplay;
    }
    void TearDown() override
    {
        winUseHeadlessDisplay();
        vtsupport::xvfbStop(mPid);
    }
    // Runs the loop until cond holds or the time is up (real time: the server is real).
    template <class F>
    bool pumpUntil(F cond, int ms = 5000)
    {
        return vtsupport::pumpRealUntil(cond, ms);
    }
    pid_t mPid = -1;
    std::string mDisplay;
    vtsupport::TempDir mDir{"x11test-"};
};

TEST_F(X11Test, RealWindowOnAPrivateServer)
{
    EXPECT_STREQ(winDisplayName(), "x11");
    WNDCLASSA wc{};
    wc.lpfnWndProc = x11Proc;
    wc.lpszClassName = "X11TestWnd";
    wc.hCursor = LoadCursorA(HINSTANCE(), IDC_CROSS);
    RegisterClassA(&wc);
    HWND w = CreateWindowA("X11TestWnd", "x11 test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 60, 300, 200,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(w);
    ASSERT_TRUE(pumpUntil([] { return gPainted; })) << "the window never painted";
    winFlushDisplay();

    // A click through the server at screen (50 + 120, 60 + 70) is client point (120, 70).
    RECT wr;
    GetWindowRect(w, &wr);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    ASSERT_TRUE(dispX11SendMouse(origin.x + 120, origin.y + 70, 1, 1));
    ASSERT_TRUE(dispX11SendMouse(origin.x + 120, origin.y + 70, 1, -1));
    ASSERT_TRUE(pumpUntil([] { return gClicks.size() >= 2; })) << "the click did not arrive";
    EXPECT_EQ(gClicks[0].msg, (UINT)WM_LBUTTONDOWN);
    EXPECT_EQ(gClicks[0].x, 120);
    EXPECT_EQ(gClicks[0].y, 70);
    EXPECT_TRUE(gClicks[0].keys & MK_LBUTTON);
    EXPECT_EQ(gClicks[1].msg, (UINT)WM_LBUTTONUP);
    EXPECT_EQ(gClicks[1].x, 120);
    EXPECT_EQ(gClicks[1].y, 70);

    // Esc typed through the server while a long loop runs.
    SetFocus(w);
    pumpUntil([] { return false; }, 100);
    ASSERT_TRUE(dispX11SendKey(VK_ESCAPE, true));
    ASSERT_TRUE(dispX11SendKey(VK_ESCAPE, false));
    SendMessageA(w, WM_USER + 1, 0, 0);
    EXPECT_EQ(gEscSeen, 1);
    ASSERT_GT(gLoopStoppedAt, 0) << "the loop ran out its time without seeing Esc";
    EXPECT_EQ(gLoopStoppedAt % 200, 0);

    // The picture on the server.
    winFlushDisplay();
    GdiSurface *shot = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        if (!vtsupport::recaptureWindow(w, shot)) return false;
        uint32_t c = gdiSurfacePixels(
            shot)[(origin.y - wr.top + 60) * gdiSurfaceStride(shot) + (origin.x - wr.left + 90)];
        return c == 0xDC1414u;
    })) << "the server does not show the painted picture";
    uint32_t outside = gdiSurfacePixels(
        shot)[(origin.y - wr.top + 150) * gdiSurfaceStride(shot) + (origin.x - wr.left + 10)];
    EXPECT_EQ(outside, 0x1414DCu);
    std::string png = mDir.file("x11-window.png");
    EXPECT_TRUE(gdiSaveSurfacePng(shot, png.c_str()));
    EXPECT_GT(std::filesystem::file_size(png), 100u);
    gdiSurfaceDestroy(shot);

    // A long paint shows its progress when it looks at the queue, before its DC is released.
    HDC dc = GetDC(w);
    HBRUSH green = CreateSolidBrush(RGB(20, 200, 20));
    RECT all{0, 0, 300, 200};
    FillRect(dc, &all, green);
    DeleteObject(green);
    bool shown = false;
    for (int i = 0; i < 100 && !shown; i++) {
        usleep(40000);
        MSG m;
        PeekMessageA(&m, w, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
        GdiSurface *mid = nullptr;
        if (dispX11Capture(w, &mid)) {
            shown = gdiSurfacePixels(
                        mid)[(origin.y - wr.top + 5) * gdiSurfaceStride(mid) + (origin.x - wr.left + 5)] ==
                    0x14C814u;
            gdiSurfaceDestroy(mid);
        }
    }
    ReleaseDC(w, dc);
    EXPECT_TRUE(shown) << "the picture was not presented while the DC was out";

    // The window manager resizes the window and asks to close it.
    ASSERT_TRUE(dispX11ExternalResize(w, 260, 150));
    EXPECT_TRUE(pumpUntil([] { return gLastSize == MAKELPARAM(260, 150); })) << "no WM_SIZE for the resize";
    RECT cr;
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 260);
    EXPECT_EQ(cr.bottom, 150);
    ASSERT_TRUE(dispX11ExternalClose(w));
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(w); })) << "the close request did not destroy the window";
    EXPECT_EQ(gClosed, 1);
}

// The wait watches the descriptor beside the server's connection (the termination signals'
// pipe): a byte there ends a wait whose time would not run out within the test's limit.
TEST_F(X11Test, TheWaitWakesOnTheDescriptor)
{
    DisplayBackend *b = dispCreateX11(mDisplay.c_str());
    ASSERT_NE(b, nullptr);
    std::vector<DisplayEvent> evs;
    b->pollEvents(evs);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(b->waitEvents(50, fds[0])) << "a window-less connection has nothing to say";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_TRUE(b->waitEvents(3600 * 1000, fds[0]));
    close(fds[0]);
    close(fds[1]);
    delete b;
}

}  // namespace
