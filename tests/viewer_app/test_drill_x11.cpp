// The Tool Count dialog on a real X server (a private Xvfb), after a drill run over loaded
// layers: the server shows it with its lines, and it ends through OK. The picture taken from
// the server is kept where VELTO_SNAPSHOT_DIR says, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/drill_test_util.h"

namespace {

struct Shot {
    int ticks = 0;
    bool shown = false;
    std::string png;
    int dark = 0;  // dark pixels inside the list: its text
};
Shot gShot;

// Inside the dialog's loop: once the server shows the list's text, keeps the picture and
// presses OK (or gives up after about five seconds).
void onTick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = GetActiveWindow();
    HWND list = dialog ? GetDlgItem(dialog, DRL_ID_LIST) : HWND();
    if (!list) return;
    winFlushDisplay();
    GdiSurface *shot = nullptr;
    if (dispX11Capture(dialog, &shot) && shot) {
        RECT wr, lr;
        GetWindowRect(dialog, &wr);
        GetWindowRect(list, &lr);
        int dark = 0;
        for (int y = lr.top - wr.top; y < lr.bottom - wr.top && y < gdiSurfaceHeight(shot); ++y)
            for (int x = lr.left - wr.left; x < lr.right - wr.left && x < gdiSurfaceWidth(shot); ++x) {
                uint32_t px = gdiSurfacePixels(shot)[y * gdiSurfaceStride(shot) + x];
                if (((px >> 16) & 0xFF) < 64 && ((px >> 8) & 0xFF) < 64 && (px & 0xFF) < 64) ++dark;
            }
        if (dark > 200) {
            gShot.dark = dark;
            gShot.shown = gdiSaveSurfacePng(shot, gShot.png.c_str());
        }
        gdiSurfaceDestroy(shot);
    }
    if (gShot.shown || ++gShot.ticks > 100) PostMessageA(dialog, WM_COMMAND, IDOK, 0);
}

class DrillDialogX11 : public apptest::DrillReportTest {
protected:
    void SetUp() override
    {
        DrillReportTest::SetUp();
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed; the dialog is not shown";
        const std::string why = x11.open();
        ASSERT_TRUE(why.empty()) << why;
    }
    void TearDown() override
    {
        x11.close();
        DrillReportTest::TearDown();
    }
    vtsupport::XvfbSession x11;
};

TEST_F(DrillDialogX11, ToolCountShownByTheServerAndClosedByOk)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    setAperture(11, "Round", 0.02, 0.02, 2, 0.04);
    addLayer(0, "top.gbr", "D10*\nX100Y100D03*\nM02*\n");
    addLayer(1, "bottom_side_long_name.gbr", "D10*\nX100Y100D03*\nD11*\nX200Y200D03*\nM02*\n");
    addLayer(2, "outline.gbr", "D10*\nX0Y0D02*\nX100Y0D01*\nM02*\n");
    load();
    ASSERT_EQ(drlWriteDrillFiles(DRL_EXCELLON), 0);
    const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
    gShot = Shot();
    gShot.png = (keep && *keep ? std::string(keep) : dir.path()) + "/tool_count_x11.png";
    UINT_PTR timer = SetTimer(HWND(), 0, 50, onTick);
    ASSERT_NE(timer, 0u);
    INT_PTR result = drlShowDrlOutDlgBox(HWND());
    KillTimer(HWND(), timer);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(gShot.shown) << "the server never showed the list's lines";
    EXPECT_TRUE(std::filesystem::exists(gShot.png));
}

}  // namespace
