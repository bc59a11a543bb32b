// The Corvane dialog on a real X server (a private Xvfb): the viewer run in the test's process
// on the X11 backend with a job of two layers, command 653, and the server's picture of the
// dialog with its controls drawn. The picture of the screen is kept where VELTO_SNAPSHOT_DIR
// says, to be looked at.
#include <cstdlib>

#include "platform/display/display.h"
#include "platform/sys/time.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/union_dialog.h"

namespace {

using apptest::OpenInteractiveTest;

class UnionDialogX11 : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
        vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nTmpDir=" + dir.path() +
                                                        "\nOutDir=" + dir.path() +
                                                        "\nsizing_reversal=1\nsizing_fillon=0\n");
        const std::string why = x11.open();
        ASSERT_TRUE(why.empty()) << why;
    }
    void TearDown() override
    {
        x11.close();
        OpenInteractiveTest::TearDown();
    }
    vtsupport::XvfbSession x11;
};

// Light grey of the dialog face, the dark text and the white of the edits: a drawn dialog has
// all three in its picture.
struct Colours {
    int face = 0, white = 0, dark = 0;
};

Colours countColours(GdiSurface *shot)
{
    Colours c;
    for (int y = 0; y < gdiSurfaceHeight(shot); ++y)
        for (int x = 0; x < gdiSurfaceWidth(shot); ++x) {
            const uint32_t v = gdiSurfacePixels(shot)[y * gdiSurfaceStride(shot) + x] & 0xFFFFFF;
            if (v == 0xC0C0C0 || v == 0xD4D0C8 || v == 0xF0F0F0) ++c.face;
            else if (v == 0xFFFFFF) ++c.white;
            else if (((v >> 16) & 0xFF) < 64 && ((v >> 8) & 0xFF) < 64 && (v & 0xFF) < 64) ++c.dark;
        }
    return c;
}

TEST_F(UnionDialogX11, TheServerShowsTheDialog)
{
    Colours seen;
    int width = 0, height = 0, tries = 0;
    RECT box{};
    std::string png;
    std::function<void()> look = [&] {
        GdiSurface *shot = nullptr;
        if (gSizingDlgWnd && vtsupport::recaptureWindow(gSizingDlgWnd, shot) && shot) {
            seen = countColours(shot);
            width = gdiSurfaceWidth(shot);
            height = gdiSurfaceHeight(shot);
            gdiSurfaceDestroy(shot);
        }
        if ((seen.dark < 500 || seen.white < 2000) && ++tries <= 40) {
            Sleep(50);
            tdWhenIdle(look);
            return;
        }
        GetWindowRect(gSizingDlgWnd, &box);
        const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
        png = (keep && *keep ? std::string(keep) : dir.path()) + "/corvane_dialog_x11.png";
        GdiSurface *screen = nullptr;
        if (dispX11CaptureScreen(&screen) && screen) {
            gdiSaveSurfacePng(screen, png.c_str());
            gdiSurfaceDestroy(screen);
        }
        SendMessageA(gSizingDlgWnd, WM_COMMAND, IDCANCEL, 0);
        tdWhenIdle([] { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); });
    };
    whenDrawn([&] {
        SendMessageA(gMainWnd, WM_COMMAND, 653, 0);
        ASSERT_TRUE(gSizingDlgWnd);
        tdWhenIdle(look);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("small.job")), 0);
    // The whole dialog lies on the 800 x 600 screen, drawn with its edits and texts.
    EXPECT_GE(box.left, 0);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.right, 800);
    EXPECT_LE(box.bottom, 600);
    EXPECT_GT(width, 500);
    EXPECT_GT(height, 400);
    EXPECT_GT(seen.face, width * height / 3);
    EXPECT_GT(seen.white, 2000) << "the edit fields";
    EXPECT_GT(seen.dark, 500) << "the texts";
    EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
