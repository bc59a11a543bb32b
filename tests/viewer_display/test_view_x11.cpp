// The view window on a private X server: the loader fixture job in a real frame window, a
// zoom window driven by pointer events sent through the server, a middle-button drag pan,
// and the frame's picture as the server shows it saved as a PNG.
#include "view_window_fixture.h"

#include <chrono>
#include <unistd.h>

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "tests/support/xvfb.h"

using namespace viewtest;

namespace {

// Gives the test an X server of its own with a real frame and view on it. SetUp starts the server,
// points the display layer at it and only then creates windows; TearDown goes the opposite way and
// returns the program to the headless display.
class ViewX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TearDown runs after a skip as well. pid_ is then still -1, which tells it that there are
        // no windows to remove.
        if (!vtsupport::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed; the view is not tried on X11";
        std::string err;
        display_ = vtsupport::xvfbStart(pid_, err);
        ASSERT_FALSE(display_.empty()) << err;
        // Comes before any window is created, so that the windows are made on this server.
        ASSERT_TRUE(dispUseX11(display_.c_str())) << "cannot open " << display_;
        setenv("VELTO_CONFIG_DIR", dir_.path().c_str(), 1);
        // The layer table, the hooks and the drawing settings are globals shared by the whole
        // program, so whatever an earlier test left there is cleared.
        for (LayerEntry &e : gLayerTable) e = LayerEntry{};
        ldbInit();
        gViewHooks = ViewHooks{};
        gBackgroundColor = WHITE;
        gFillMode = 1;
        WNDCLASSA wc{};
        wc.lpfnWndProc = frameProc;
        wc.lpszClassName = FRAME_CLASS;
        RegisterClassA(&wc);  // may be there from an earlier test of this program
        ASSERT_EQ(viewRegisterClass(HINSTANCE{}), 0);
        frame_ = CreateWindowA(FRAME_CLASS, "view on X11", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 480, 400,
                               HWND{}, HMENU{}, HINSTANCE{}, nullptr);
        ASSERT_TRUE(frame_);
        gMainWnd = gFrameWnd = frame_;
        view_ = viewCreate(HINSTANCE{}, frame_);
        ASSERT_TRUE(view_);
        ASSERT_EQ(drawAllocBuffers(), 0);
        gdiSetSlotColour(PEN_SLOT_BACKGROUND, gBackgroundColor);
    }
    void TearDown() override
    {
        if (pid_ > 0) {
            // The view goes before its frame, and both before the window class is unregistered,
            // which Windows refuses while windows of that class exist.
            viewDestroy();
            if (frame_ && IsWindow(frame_)) DestroyWindow(frame_);
            viewUnregisterClass(HINSTANCE{});
            ldbFreeAll();
            aptFreeTables();
            if (gAptDb >= 0) kdbClose(gAptDb);
            gAptDb = -1;
            drawFreeBuffers();
            for (LayerEntry &e : gLayerTable) e = LayerEntry{};
            gJobLoaded = 0;
            gMainWnd = gFrameWnd = HWND{};
            // Must happen before the server is stopped, so that nothing afterwards talks to a
            // display that is gone.
            winUseHeadlessDisplay();
        }
        vtsupport::xvfbStop(pid_);
        unsetenv("VELTO_CONFIG_DIR");
    }
    // Runs the loop until cond holds or the time is up (real time: the server is real).
    template <class F>
    bool pumpUntil(F cond, int ms = 8000)
    {
        return vtsupport::pumpRealUntil(cond, ms);
    }
    void settle()
    {
        // The condition is never true, so messages are handled for the full 150 ms; the result
        // says nothing and is dropped.
        pumpUntil([] { return false; }, 150);
    }
    POINT screen(POINT client) const
    {
        ClientToScreen(view_, &client);
        return client;
    }
    // A button pressed at one client point, moved in steps and released at another.
    bool sendDrag(POINT from, POINT to, int button)
    {
        const POINT a = screen(from), b = screen(to);
        if (!dispX11SendMouse(a.x, a.y, 0, 0)) return false;
        settle();
        if (!dispX11SendMouse(a.x, a.y, button, 1)) return false;
        settle();
        for (int k = 1; k <= 4; ++k) {
            // Multiplying before dividing makes the last step land exactly on the target: a
            // distance of 50 gives 12, 25, 37 and 50.
            dispX11SendMouse(a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4, 0, 0);
            settle();
        }
        return dispX11SendMouse(b.x, b.y, button, -1);
    }
    bool sendClick(POINT at)
    {
        const POINT s = screen(at);
        if (!dispX11SendMouse(s.x, s.y, 0, 0)) return false;
        settle();
        if (!dispX11SendMouse(s.x, s.y, 1, 1)) return false;
        settle();
        return dispX11SendMouse(s.x, s.y, 1, -1);
    }

    pid_t pid_ = -1;
    std::string display_;
    vtsupport::TempDir dir_;
    HWND frame_{};
    HWND view_{};
};

TEST_F(ViewX11, ZoomWindowAndPanWithRealEvents)
{
    // A failed ASSERT inside the helper returns only from the helper; this macro ends the test
    // too.
    ASSERT_NO_FATAL_FAILURE(loadBoardJobFiles(dir_.file("job")));
    gJobLoaded = 1;
    gViewRegenFlags |= VIEW_REGEN_REFIT;
    viewRegenerate(HINSTANCE{}, frame_);
    viewOnCommand(frame_, VIEW_CMD_REDRAW);
    ASSERT_TRUE(pumpUntil([] { return gBackingValid == 1; })) << "the view never painted";
    settle();
    EXPECT_STREQ(winDisplayName(), "x11");

    RECT c;
    GetClientRect(view_, &c);
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    const POINT a{c.right / 4, c.bottom / 4}, b{c.right / 2, c.bottom / 2};
    // The world positions are taken now, because after the zoom the same pixels map elsewhere.
    POINT wa, wb;
    viewWindowToWorld(&a, &wa, 1);
    viewWindowToWorld(&b, &wb, 1);
    ASSERT_TRUE(sendClick(a));
    // The second click may only be sent once the first has started the band, or it could not
    // complete it.
    ASSERT_TRUE(pumpUntil([] { return gViewTool == (int)VIEW_CMD_BAND; }))
        << "the first corner did not arrive";
    ASSERT_TRUE(sendClick(b));
    ASSERT_TRUE(pumpUntil([] { return gView.count == 1 && gBackingValid == 1; }))
        << "the zoom window did not complete";
    settle();
    POINT ta;
    viewWorldToWindow(&wa, &ta, -1);
    EXPECT_NEAR(ta.x, VIEW_MARGIN, 4);
    EXPECT_NEAR(ta.y, VIEW_MARGIN, 4);

    panInstall();
    const POINT from{c.right / 2, c.bottom / 2}, to{c.right / 2 + 50, c.bottom / 2 + 30};
    POINT w;
    viewWindowToWorld(&from, &w, 1);
    ASSERT_TRUE(sendDrag(from, to, 2));
    // All three are needed: the new view is in the history, its picture is painted, and the
    // release has ended the drag.
    ASSERT_TRUE(pumpUntil([] { return gView.count == 2 && gBackingValid == 1 && !panDragging(); }))
        << "the drag pan did not complete";
    settle();
    POINT moved;
    viewWorldToWindow(&w, &moved, -1);
    EXPECT_NEAR(moved.x, to.x, 2);
    EXPECT_NEAR(moved.y, to.y, 2);

    // What the server shows: the view's own pixels as our model has them.
    winFlushDisplay();
    GdiSurface *shot = nullptr;
    POINT origin{0, 0};
    ClientToScreen(view_, &origin);
    RECT fr;
    GetWindowRect(frame_, &fr);
    int same = 0, looked = 0;
    // The server may lag behind, so the window is captured again until all samples agree. The
    // counters restart with each capture and the message shows the last one.
    ASSERT_TRUE(pumpUntil([&] {
        if (!vtsupport::recaptureWindow(frame_, shot)) return false;
        same = looked = 0;
        for (int y = 10; y < c.bottom - 10; y += 17)
            for (int x = 10; x < c.right - 10; x += 13) {
                // The capture holds the whole frame window, so the view's offset within the frame
                // is added to each sample position.
                const uint32_t v = gdiSurfacePixels(
                    shot)[(origin.y - fr.top + y) * gdiSurfaceStride(shot) + (origin.x - fr.left + x)];
                // CLR_INVALID lies outside the range of RGB, so a view without a picture never
                // counts as equal.
                const COLORREF ours = winWindowPicture(view_) ? tdPixel(view_, x, y) : CLR_INVALID;
                ++looked;
                // The surface has red in bits 16 to 23 and a COLORREF has it in the lowest byte,
                // hence the unpacking.
                same += RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF) == ours;
            }
        return same == looked;
    })) << same
        << " of " << looked << " sampled pixels as the model has them";
    const std::string png = dir_.file("view-x11.png");
    EXPECT_TRUE(gdiSaveSurfacePng(shot, png.c_str()));
    if (const char *d = std::getenv("VELTO_VIEW_PNG_DIR"))
        gdiSaveSurfacePng(shot, (std::string(d) + "/view-x11.png").c_str());
    gdiSurfaceDestroy(shot);
}

}  // namespace
