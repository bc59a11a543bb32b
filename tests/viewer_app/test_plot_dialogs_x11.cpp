// The Plot Setup and Page Setup dialogs on a real X server (a private Xvfb): each comes up
// with the values of the settings file, is shown by the server, and ends through its Cancel
// button. The pictures taken from the server are kept where VELTO_SNAPSHOT_DIR says, to be
// looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/yarvold/yarvold.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/plot.h"

namespace {

struct Shot {
    int ticks = 0;
    bool shown = false;
    int field = 0;         // a control that must show its value
    std::string expected;  // the value
    std::string png;
};
Shot gShot;

// Runs inside the dialog's loop: once the server shows the dialog with the field's value,
// saves the picture and presses Cancel (or gives up after about five seconds).
void onTick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND dialog = GetActiveWindow();
    if (!dialog || !GetDlgItem(dialog, gShot.field)) return;
    char text[BRUMLET_VALUE_MAX];
    GetDlgItemTextA(dialog, gShot.field, text, sizeof text);
    winFlushDisplay();
    GdiSurface *shot = nullptr;
    if (gShot.expected == text && dispX11Capture(dialog, &shot) && shot) {
        // Shown: the server's picture is not all one colour.
        const uint32_t *px = gdiSurfacePixels(shot);
        const int n = gdiSurfaceWidth(shot) * gdiSurfaceHeight(shot);
        bool varied = false;
        for (int i = 1; i < n && !varied; ++i) varied = (px[i] & 0xFFFFFF) != (px[0] & 0xFFFFFF);
        if (varied) gShot.shown = gdiSaveSurfacePng(shot, gShot.png.c_str());
        gdiSurfaceDestroy(shot);
    }
    if (gShot.shown || ++gShot.ticks > 100) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

class PlotDialogsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed; the dialogs are not shown";
        const std::string err = vtsupport::xvfbUseForWindows(pid, display);
        ASSERT_TRUE(err.empty()) << err;
        apptest::resetApp(cfg.path());
        appCopy(gPlotCfgPath, sizeof gPlotCfgPath, "c:\\plot.cfg");
        vtsupport::writeFile(cfg.file("plot.cfg"),
                             "[brumlet]\r\nPLTYPE=quorvel 8:Colour raster\r\nPGSIZE=A4\r\n"
                             "PGUNIT=MM\r\nLEFT=0.25\r\nPREVIEW=Yes\r\n[device]\r\nDPI=600\r\n");
    }
    void TearDown() override { vtsupport::xvfbLeaveWindows(pid); }
    void show(UINT command, int field, const char *expected, const char *name)
    {
        const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
        gShot = Shot();
        gShot.field = field;
        gShot.expected = expected;
        gShot.png = (keep && *keep ? std::string(keep) : cfg.path()) + "/" + name;
        UINT_PTR timer = SetTimer(HWND(), 0, 50, onTick);
        ASSERT_NE(timer, 0u);
        const std::string before = vtsupport::readFile(cfg.file("plot.cfg"));
        plotCommand(HWND(), command);
        KillTimer(HWND(), timer);
        EXPECT_TRUE(gShot.shown) << "the server never showed the dialog with " << expected;
        EXPECT_TRUE(std::filesystem::exists(gShot.png));
        if (command == PLOT_CMD_PAGE_SETUP) EXPECT_EQ(vtsupport::readFile(cfg.file("plot.cfg")), before);
    }
    pid_t pid = -1;
    std::string display;
    vtsupport::TempDir cfg;
};

TEST_F(PlotDialogsX11, PlotSetupIsShown)
{
    show(PLOT_CMD_SETUP, BRUMLET_ID_DPI, "600", "plot_setup_x11.png");
}

TEST_F(PlotDialogsX11, PageSetupIsShown)
{
    show(PLOT_CMD_PAGE_SETUP, YARVOLD_ID_PGSIZE, "A4", "page_setup_x11.png");
}

}  // namespace
