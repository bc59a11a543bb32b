// The X11 backend's popups, cursors and placement on a private Xvfb server, driven by real X
// events (XTest): a menu opened from the bar and a drop-down list hold pointer and keyboard
// while open, so that another client cannot grab them; a click outside closes each and leaves
// no grab behind. The cursor shape the backend set follows the class cursor and SetCursor.
// A window moved, read back, destroyed and created again at the rectangle read stays at the
// same place on the server, round after round.
#include "platform/display/backend.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Runs the X11 backend against an Xvfb server of its own and checks what the server shows, not
// just what the window model says. SetUp starts the server and points the backend at it. The tests
// then send pointer events and pump messages until the expected state is reached or a time limit
// passes. Menus run their own loop, so those tests look and click from loopTimer, which reports
// through gIn. SetUp must succeed before a test body runs, and TearDown leaves the X display
// before it stops the server.
class X11PopupTest : public ::testing::Test {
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
        // Kept when VELTO_KEEP_SHOTS is set, to look at the screenshots.
        if (getenv("VELTO_KEEP_SHOTS")) mDir.keep();
    }
    // Drains the message queue between checks of cond and returns false once ms have passed. A
    // condition that already holds returns at once, with nothing pumped. The limit is looked at
    // between passes only: a dispatched message that enters a menu loop keeps control until that
    // menu closes, however small ms is.
    template <class F>
    bool pumpUntil(F cond, int ms = 5000)
    {
        // A steady clock, so a change of the system time can neither shorten nor stretch the wait.
        auto start = std::chrono::steady_clock::now();
        MSG m;
        while (!cond()) {
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(ms)) return false;
            dispX11FakeWmPump();  // nothing unless a test started it
            while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            // A short sleep keeps the wait from spinning and leaves the X server time to deliver
            // what the loop waits for.
            usleep(2000);
        }
        return true;
    }
    // The condition never holds, so this runs to its limit and the false result is dropped. Unlike
    // a plain sleep, it keeps handling messages meanwhile.
    void pumpFor(int ms)
    {
        pumpUntil([] { return false; }, ms);
    }
    // Presses and releases button 1 at a screen position. The last argument is 1 for the press and
    // -1 for the release; the cursor test passes 0, 0 to move the pointer only.
    static void click(int x, int y)
    {
        ASSERT_TRUE(dispX11SendMouse(x, y, 1, 1));
        ASSERT_TRUE(dispX11SendMouse(x, y, 1, -1));
    }
    // Still -1 when SetUp skips before starting a server. googletest runs TearDown after a skip
    // too, so xvfbStop is then called with -1.
    pid_t mPid = -1;
    std::string mDisplay;
    vtsupport::TempDir mDir{"x11popups-"};
};

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Each test registers a class name of its own, so the cursor given here cannot be mixed up with
// that of another test's class.
void registerPlain(const char *name, HCURSOR cursor)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = name;
    wc.hCursor = cursor;
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    RegisterClassA(&wc);
}

// What the timer saw inside the menu loop.
struct InLoop {
    // Counts timer ticks; loopTimer acts on ticks 3 and 4, and the tests read it to know how far
    // the loop got.
    int step = 0;
    HWND grab;
    char grabClass[64] = "";
    // Starts at the failing value, as shot does: if tick 3 never comes, the expectations fail
    // instead of passing on untouched defaults.
    bool otherCouldGrab = true;
    bool shot = false;
    std::string shotPath;
    POINT outside{};
};
// Global because a timer callback has no parameter for the test's own data. A test resets it
// before SetTimer, since the callback writes to it from the first tick.
InLoop gIn;

// Called by whichever loop dispatches the timer, the menu's own included, which is how a test gets
// to act while a menu is open. With a 100 ms timer the first two ticks leave the menu time to open
// and draw, tick 3 records the grab and a screenshot, and tick 4 clicks outside. Looking must come
// before clicking, as the click ends the grab.
void loopTimer(HWND, UINT, UINT_PTR, DWORD)
{
    gIn.step++;
    if (gIn.step == 3) {
        gIn.grab = dispX11GrabWindow();
        GetClassNameA(gIn.grab, gIn.grabClass, sizeof gIn.grabClass);
        gIn.otherCouldGrab = dispX11OtherClientCanGrab();
        // Pending drawing has to reach the server first, or the screenshot could miss the menu.
        winFlushDisplay();
        GdiSurface *s = nullptr;
        if (dispX11CaptureScreen(&s)) {
            gIn.shot = gdiSaveSurfacePng(s, gIn.shotPath.c_str());
            gdiSurfaceDestroy(s);
        }
    } else if (gIn.step == 4) {
        // Outside every window of the program: only a grab brings this press to us.
        dispX11SendMouse(gIn.outside.x, gIn.outside.y, 1, 1);
        // The release has to follow: X itself can hold the pointer for a client from a button
        // press until the release, which would look like a grab left behind.
        dispX11SendMouse(gIn.outside.x, gIn.outside.y, 1, -1);
    }
}

TEST_F(X11PopupTest, MenuFromTheBarGrabsUntilAClickOutside)
{
    registerPlain("X11MenuWnd", LoadCursorA(HINSTANCE(), IDC_ARROW));
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 101, "&Open...\tCtrl+O");
    AppendMenuA(file, MF_STRING | MF_GRAYED, 102, "&Save");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING | MF_CHECKED, 103, "&Grid");
    AppendMenuA(file, MF_STRING, 104, "E&xit");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)file.id, "&File");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)CreatePopupMenu().id, "&View");
    HWND w = CreateWindowA("X11MenuWnd", "menu test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 320, 220,
                           HWND(), bar, HINSTANCE(), nullptr);
    ASSERT_TRUE(w);
    pumpFor(300);
    // The baseline for the checks further down: a grab held before the menu opens would make them
    // meaningless.
    ASSERT_TRUE(dispX11OtherClientCanGrab()) << "something grabs before the menu opened";

    gIn = InLoop{};
    gIn.shotPath = mDir.file("popup-menu.png");
    gIn.outside = POINT{740, 560};
    SetTimer(w, 1, 100, loopTimer);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The "File" title is at the left of the bar, just above the client area.
    click(origin.x + 14, origin.y - GetSystemMetrics(SM_CYMENU) / 2);
    // The click is dispatched in here and leads into the menu loop. The outside click is sent on
    // tick 4, so waiting for tick 5 gives it one more timer period to take effect.
    ASSERT_TRUE(pumpUntil([] { return gIn.step >= 5; }, 8000)) << "the menu loop did not run its timer";
    KillTimer(w, 1);
    pumpFor(100);
    // "#32768" is the window class of popup menus, so finding no such window means no menu is left
    // open.
    EXPECT_EQ(FindWindowA("#32768", nullptr), HWND()) << "the click outside did not close the menu";
    EXPECT_STREQ(gIn.grabClass, "X11MenuWnd") << "the grab during a bar menu is on the window with the bar";
    EXPECT_FALSE(gIn.otherCouldGrab) << "another client could grab while the menu was open";
    EXPECT_TRUE(gIn.shot);
    EXPECT_FALSE(dispX11GrabWindow());
    EXPECT_TRUE(dispX11OtherClientCanGrab()) << "the menu left a grab behind";
    DestroyWindow(w);
}

TEST_F(X11PopupTest, TrackedPopupGrabsOnItselfAndLetsGo)
{
    registerPlain("X11TrackWnd", LoadCursorA(HINSTANCE(), IDC_ARROW));
    HWND w = CreateWindowA("X11TrackWnd", "popup test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 320, 220,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(w);
    pumpFor(300);
    HMENU p = CreatePopupMenu();
    AppendMenuA(p, MF_STRING, 41, "&First");
    AppendMenuA(p, MF_STRING, 42, "&Second");
    gIn = InLoop{};
    gIn.shotPath = mDir.file("tracked-popup.png");
    gIn.outside = POINT{20, 580};
    SetTimer(w, 1, 100, loopTimer);
    // Blocks until the popup closes, so the timer must already be running: its click on tick 4 is
    // what ends the call. With TPM_RETURNCMD the result is the chosen item's id, 41 or 42 here, or
    // 0 for none.
    UINT cmd = (UINT)TrackPopupMenu(p, TPM_RETURNCMD, 200, 120, 0, w, nullptr);
    KillTimer(w, 1);
    EXPECT_EQ(cmd, 0u) << "a click outside chooses nothing";
    // Not 5 as in the bar test: the timer is killed as soon as the call returns, which can be
    // right after tick 4.
    EXPECT_GE(gIn.step, 4);
    EXPECT_STREQ(gIn.grabClass, "#32768");
    EXPECT_FALSE(gIn.otherCouldGrab);
    EXPECT_TRUE(dispX11OtherClientCanGrab()) << "the popup left a grab behind";
    // The popup belongs to no window, so destroying w would not free it.
    DestroyMenu(p);
    DestroyWindow(w);
}

TEST_F(X11PopupTest, DropDownListGrabsUntilAClickOutside)
{
    registerPlain("X11ComboWnd", LoadCursorA(HINSTANCE(), IDC_ARROW));
    HWND w = CreateWindowA("X11ComboWnd", "combo test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 320, 220,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
    HWND combo = CreateWindowA(WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 20, 20, 150, 120, w,
                               HMENU((uint32_t)5), HINSTANCE(), nullptr);
    ASSERT_TRUE(combo);
    for (const char *s : {"alpha", "beta", "gamma"}) SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)s);
    pumpFor(300);
    RECT cr;
    GetWindowRect(combo, &cr);
    // Screen coordinates: 8 pixels in from the right edge, at half the height.
    click(cr.right - 8, (cr.top + cr.bottom) / 2);  // the arrow button
    // The open list leaves control with the test's own pump, so the grab can be checked right
    // here, without a timer callback.
    ASSERT_TRUE(pumpUntil([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }))
        << "no drop-down";
    pumpFor(100);
    EXPECT_TRUE(dispX11GrabWindow());
    EXPECT_FALSE(dispX11OtherClientCanGrab()) << "another client could grab while the list was open";
    GdiSurface *s = nullptr;
    winFlushDisplay();
    if (dispX11CaptureScreen(&s)) {
        EXPECT_TRUE(gdiSaveSurfacePng(s, mDir.file("drop-down.png").c_str()));
        gdiSurfaceDestroy(s);
    }
    click(760, 570);
    EXPECT_TRUE(pumpUntil([&] { return SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; }))
        << "the click outside did not close the list";
    pumpFor(100);
    EXPECT_FALSE(dispX11GrabWindow());
    EXPECT_TRUE(dispX11OtherClientCanGrab()) << "the list left a grab behind";
    DestroyWindow(w);
}

TEST_F(X11PopupTest, CursorShapeFollowsClassCursorAndSetCursor)
{
    registerPlain("X11CursorWnd", LoadCursorA(HINSTANCE(), IDC_CROSS));
    // The four literals join into one string of 16 characters, four to a row, for the 4 x 4
    // cursor.
    static const char PIXELS[] = "XXXX"
                                 "X..X"
                                 "X..X"
                                 "XXXX";
    winRegisterCursor(HINSTANCE(), "Box", 4, 4, PIXELS, 1, 1);
    HWND w = CreateWindowA("X11CursorWnd", "cursor test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 50, 300, 200,
                           HWND(), HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(w);
    pumpFor(200);
    POINT o{0, 0};
    ClientToScreen(w, &o);
    ASSERT_TRUE(dispX11SendMouse(o.x + 100, o.y + 80, 0, 0));
    // Starts at a shape other than the one awaited, so only a real reading of CROSS can end the
    // wait.
    DisplayCursorShape shape = DisplayCursorShape::ARROW;
    EXPECT_TRUE(pumpUntil([&] {
        return dispX11CursorShape(w, &shape) && shape == DisplayCursorShape::CROSS;
    })) << "the class cursor was not set on the X window";
    struct Case {
        HCURSOR cursor;
        DisplayCursorShape want;
    };
    const Case cases[] = {
        {LoadCursorA(HINSTANCE(), IDC_WAIT), DisplayCursorShape::WAIT},
        {LoadCursorA(HINSTANCE(), IDC_IBEAM), DisplayCursorShape::IBEAM},
        {LoadCursorA(HINSTANCE(), "Box"), DisplayCursorShape::BITMAP},
        {LoadCursorA(HINSTANCE(), IDC_ARROW), DisplayCursorShape::ARROW},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.cursor);
        // The shape is read back without pumping in between, as a mouse message handled there
        // could bring the class cursor back.
        SetCursor(c.cursor);
        ASSERT_TRUE(dispX11CursorShape(w, &shape));
        EXPECT_EQ((int)shape, (int)c.want);
    }
    DestroyWindow(w);
}

TEST_F(X11PopupTest, SavedGeometryDoesNotDrift)
{
    registerPlain("X11PlaceWnd", LoadCursorA(HINSTANCE(), IDC_ARROW));
    RECT saved{90, 70, 90 + 280, 70 + 180};
    // Each round starts from the rectangle the last one read back and moves it by 20 + 5 * round
    // across and 11 down: left goes 90, 110, 135, 165 and top 70, 81, 92, 103. An error of one
    // pixel per round would therefore add up and show at the end.
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        HWND w = CreateWindowA("X11PlaceWnd", "placement", WS_OVERLAPPEDWINDOW | WS_VISIBLE, saved.left,
                               saved.top, saved.right - saved.left, saved.bottom - saved.top, HWND(), HMENU(),
                               HINSTANCE(), nullptr);
        ASSERT_TRUE(w);
        POINT on{};
        ASSERT_TRUE(pumpUntil([&] {
            return dispX11WindowOrigin(w, &on) && on.x == saved.left && on.y == saved.top;
        })) << "created at "
            << saved.left << "," << saved.top << ", shown at " << on.x << "," << on.y;
        // The program moves it, then the user (the window manager) moves it again.
        MoveWindow(w, saved.left + 13, saved.top + 9, saved.right - saved.left, saved.bottom - saved.top,
                   TRUE);
        // The target differs from the MoveWindow position on both axes (+20 or more against +13,
        // +11 against +9), so the program's own move cannot pass for this one.
        ASSERT_TRUE(dispX11ExternalMove(w, saved.left + 20 + round * 5, saved.top + 11));
        RECT r{};
        EXPECT_TRUE(pumpUntil([&] {
            GetWindowRect(w, &r);
            return r.left == saved.left + 20 + round * 5 && r.top == saved.top + 11;
        })) << "the model did not follow the move: "
            << r.left << "," << r.top;
        // The model has followed by now; this compares it with where the server really has the
        // window.
        ASSERT_TRUE(dispX11WindowOrigin(w, &on));
        EXPECT_EQ(on.x, r.left);
        EXPECT_EQ(on.y, r.top);
        EXPECT_EQ(r.right - r.left, saved.right - saved.left);
        DestroyWindow(w);
        saved = r;
    }
    // Each round ends exactly where it was moved: nothing added by frames or rounding.
    EXPECT_EQ(saved.left, 90 + 20 + 25 + 30);
    EXPECT_EQ(saved.top, 70 + 11 * 3);
}

// As above, with a window manager that frames each window (4, 22, 4, 4) and puts the frame,
// not the content, at a position asked: the backend reads _NET_FRAME_EXTENTS and corrects.
TEST_F(X11PopupTest, SavedGeometryDoesNotDriftUnderAFramingWindowManager)
{
    const int L = 4, T = 22;
    // Started before the window exists, so that the window is framed from its creation. From here
    // on the dispX11FakeWmPump call in pumpUntil does the manager's work, so waits must go through
    // the pump.
    ASSERT_TRUE(dispX11FakeWmStart(L, T, 4, 4));
    registerPlain("X11FramedWnd", LoadCursorA(HINSTANCE(), IDC_ARROW));
    RECT saved{90, 70, 90 + 280, 70 + 180};
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        HWND w = CreateWindowA("X11FramedWnd", "framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, saved.left,
                               saved.top, saved.right - saved.left, saved.bottom - saved.top, HWND(), HMENU(),
                               HINSTANCE(), nullptr);
        ASSERT_TRUE(w);
        POINT on{};
        RECT r{};
        // Holds only when the server's position and the model's both equal the one asked. It fills
        // on and r by reference, so the failure messages show the last values seen.
        auto settledAt = [&](int x, int y) {
            pumpFor(250);  // let the window manager do its part first: no early match
            return pumpUntil([&] {
                GetWindowRect(w, &r);
                return dispX11WindowOrigin(w, &on) && on.x == x && on.y == y && r.left == x && r.top == y;
            });
        };
        EXPECT_TRUE(settledAt(saved.left, saved.top))
            << "created at " << saved.left << "," << saved.top << ": shown at " << on.x << "," << on.y
            << ", model " << r.left << "," << r.top;
        // The program moves it: the content goes where asked, not the frame.
        MoveWindow(w, saved.left + 7, saved.top + 3, saved.right - saved.left, saved.bottom - saved.top,
                   TRUE);
        EXPECT_TRUE(settledAt(saved.left + 7, saved.top + 3)) << "moved: shown at " << on.x << "," << on.y;
        // The user drags the frame; the model follows the content.
        int cx = saved.left + 20 + round * 5, cy = saved.top + 11;
        // Takes the frame's corner, which lies L left of and T above the content. In round 0 the
        // content is to land at 110, 81, so the frame goes to 106, 59.
        ASSERT_TRUE(dispX11FakeWmMoveFrame(w, cx - L, cy - T));
        EXPECT_TRUE(settledAt(cx, cy)) << "dragged: model at " << r.left << "," << r.top;
        EXPECT_EQ(r.right - r.left, saved.right - saved.left);
        DestroyWindow(w);
        saved = r;
    }
    // The same sums as without frames, 165 and 103. A frame offset of 4 and 22 slipping in each
    // round would have grown to 12 and 66 by now.
    EXPECT_EQ(saved.left, 90 + 20 + 25 + 30);
    EXPECT_EQ(saved.top, 70 + 11 * 3);
}

}  // namespace
