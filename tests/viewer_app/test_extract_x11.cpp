// The Extract panel's highlight on a real X server (a private Xvfb): the viewer run in the
// test's process on the X11 backend, two include windows and one exclude window drawn by
// injected bands; the server's picture of the main window shows the selected elements in the
// contrast colour. The picture is kept where VELTO_SNAPSHOT_DIR says, to be looked at.
#include "platform/display/display.h"
#include "platform/sys/time.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/extract_fixture.h"

namespace {

using namespace xtrtest;

class ExtractX11 : public ExtractRunTest {
protected:
    void SetUp() override
    {
        ExtractRunTest::SetUp();
        if (IsSkipped()) return;
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        const std::string why = x11.open();
        ASSERT_TRUE(why.empty()) << why;
    }
    void TearDown() override
    {
        x11.close();
        ExtractRunTest::TearDown();
    }
    // The colour of the server's picture of the main window at a world point (inches).
    static COLORREF at(GdiSurface *shot, double x, double y)
    {
        RECT wr;
        GetWindowRect(gMainWnd, &wr);
        POINT p = pixelOf(x, y);
        ClientToScreen(gViewHwnd, &p);
        p.x -= wr.left;
        p.y -= wr.top;
        if (p.x < 0 || p.y < 0 || p.x >= gdiSurfaceWidth(shot) || p.y >= gdiSurfaceHeight(shot))
            return COLORREF(0xFFFFFFFF);
        const uint32_t v = gdiSurfacePixels(shot)[p.y * gdiSurfaceStride(shot) + p.x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // Pixels of the view's part of the server's picture in the colour.
    static int viewPixels(GdiSurface *shot, COLORREF colour)
    {
        RECT wr, vr;
        GetWindowRect(gMainWnd, &wr);
        GetWindowRect(gViewHwnd, &vr);
        const uint32_t want =
            (uint32_t(GetRValue(colour)) << 16) | (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour);
        int n = 0;
        for (int y = vr.top - wr.top; y < vr.bottom - wr.top && y < gdiSurfaceHeight(shot); ++y)
            for (int x = vr.left - wr.left; x < vr.right - wr.left && x < gdiSurfaceWidth(shot); ++x)
                if ((gdiSurfacePixels(shot)[y * gdiSurfaceStride(shot) + x] & 0xFFFFFF) == want) ++n;
        return n;
    }

    vtsupport::XvfbSession x11;
};

TEST_F(ExtractX11, TheServerShowsTheHighlightedSelection)
{
    int before = -1, after = -1, tries = 0;
    COLORREF kept = COLORREF(0xFFFFFFFF), excluded = COLORREF(0xFFFFFFFF), square = COLORREF(0xFFFFFFFF);
    std::string png;
    std::function<void()> look = [&] {
        winFlushDisplay();
        GdiSurface *shot = nullptr;
        if (dispX11Capture(gMainWnd, &shot) && shot) {
            after = viewPixels(shot, gContrastColor);
            kept = at(shot, 0.5, 0.5);
            square = at(shot, 0.5, 2.5);
            excluded = at(shot, 2.5, 0.5);
            if (kept == gContrastColor || tries > 40) {
                // The screen as the user sees it, the panel included.
                const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
                png = (keep && *keep ? std::string(keep) : dir.path()) + "/extract_selection_x11.png";
                GdiSurface *screen = nullptr;
                if (dispX11CaptureScreen(&screen) && screen) {
                    gdiSaveSurfacePng(screen, png.c_str());
                    gdiSurfaceDestroy(screen);
                }
            }
            gdiSurfaceDestroy(shot);
        }
        if (png.empty() && ++tries <= 40) {
            Sleep(50);
            tdWhenIdle(look);
            return;
        }
        PostMessageA(gExtractDlgWnd, WM_CLOSE, 0, 0);
        tdWhenIdle([] { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); });
    };
    whenDrawn([&] {
        winFlushDisplay();
        GdiSurface *shot = nullptr;
        if (dispX11Capture(gMainWnd, &shot) && shot) {
            before = viewPixels(shot, gContrastColor);
            gdiSurfaceDestroy(shot);
        }
        pickWindows(look);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job")), 0);
    EXPECT_EQ(windows, 3);
    // The included round flash and square are drawn in the contrast colour, the excluded round
    // flash keeps its layer's red; the view gained pixels of the contrast colour.
    EXPECT_EQ(kept, gContrastColor);
    EXPECT_EQ(square, gContrastColor);
    EXPECT_EQ(excluded, RGB(255, 0, 0));
    EXPECT_GT(after, before + 40);
    EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
