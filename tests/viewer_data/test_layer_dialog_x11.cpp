// The layer dialog on a real X server (a private Xvfb): the modal dialog comes up, is shown by
// the server with its rows and colours, and ends through its Cancel button. The picture taken
// from the server is kept where VELTO_SNAPSHOT_DIR says, to be looked at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/app_services.h"
#include "common/color_table.h"
#include "data_test_util.h"
#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/strings.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_dialog.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"

namespace {

// What the timer inside the dialog's own loop found.
struct Shot {
    // Counts ticks that found the dialog but ended without a saved picture; the 101st posts
    // Cancel.
    int ticks = 0;
    bool shown = false;
    std::string png;
    COLORREF expected = 0;
};
// A timer callback takes no argument of its own, so the test and onTick share this global. The
// test must fill it before it starts the timer.
Shot gShot;

COLORREF pixelAt(GdiSurface *s, int x, int y)
{
    // The stride counts whole pixels, not bytes. Red sits in bits 16 to 23 of a pixel but in the
    // low byte of a COLORREF, so 0x112233 comes back as 0x332211.
    uint32_t px = gdiSurfacePixels(s)[y * gdiSurfaceStride(s) + x];
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

// Runs inside the modal loop: waits until the server shows the second row's colour, saves the
// picture and presses Cancel (or gives up after about five seconds).
void onTick(HWND, UINT, UINT_PTR, DWORD)
{
    // The timer belongs to no window, so the dialog is found as the active one. Ticks before it is
    // up return here uncounted.
    HWND dialog = GetActiveWindow();
    if (!dialog || !GetDlgItem(dialog, LYR_ROW_COLOR_ID + 5)) return;
    winFlushDisplay();
    GdiSurface *shot = nullptr;
    if (dispX11Capture(dialog, &shot) && shot) {
        RECT wr, br;
        // Both rectangles are in screen coordinates, while the picture starts at the dialog's
        // corner. With the dialog at 100 and the control from 140 to 160, x is 150 - 100 = 50.
        GetWindowRect(dialog, &wr);
        GetWindowRect(GetDlgItem(dialog, LYR_ROW_COLOR_ID + 5), &br);
        int x = (br.left + br.right) / 2 - wr.left, y = (br.top + br.bottom) / 2 - wr.top;
        // The range tests come first so that pixelAt never indexes outside the picture.
        if (x >= 0 && y >= 0 && x < gdiSurfaceWidth(shot) && y < gdiSurfaceHeight(shot) &&
            pixelAt(shot, x, y) == gShot.expected) {
            // A failed save leaves shown false, so a later tick tries again.
            gShot.shown = gdiSaveSurfacePng(shot, gShot.png.c_str());
        }
        gdiSurfaceDestroy(shot);
    }
    // The message is posted, so the modal loop handles it after this callback has returned.
    if (gShot.shown || ++gShot.ticks > 100) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

class LayerDialogX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip or a failed ASSERT leaves SetUp at once, but TearDown still runs, so it must cope
        // with a half-finished setup.
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed; the dialog is not shown";
        std::string err;
        display = vtsupport::xvfbStart(pid, err);
        ASSERT_FALSE(display.empty()) << err;
        winResetModel();
        ASSERT_TRUE(dispUseX11(display.c_str())) << "cannot open " << display;
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        std::snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", dir.file("velto.ini").c_str());
        std::snprintf(gJobDir, sizeof gJobDir, "%s", dir.path().c_str());
        std::snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("t.job").c_str());
        std::snprintf(gAptPath, sizeof gAptPath, "%s", dir.file("t.apt").c_str());
        static const StringTableEntry STRINGS[] = {
            {3, "VELTO"}, {212, "Open GBR File"}, {213, "Layer Table"}};
        sysRegisterStringTable(GetModuleHandleA(nullptr), STRINGS, 3);
        clrInitTable();
        lyrClearTable();
    }
    void TearDown() override
    {
        ldbFreeAll();
        // ldbFreeAll has just freed the libraries, so these handles are stale and are dropped
        // before the table is cleared.
        for (LayerEntry &e : gLayerTable) e.library = HGLOBAL();
        lyrClearTable();
        aptFreeTables();
        aptClearTables();
        if (gAptDb >= 0) kdbClose(gAptDb);
        gAptDb = -1;
        gAptFileState = 0;
        // The windows go while the server still runs; only then does the display change and the
        // server stop.
        winResetModel();
        winUseHeadlessDisplay();
        // The pid stays -1 when the test was skipped before a server was started.
        if (pid > 0) vtsupport::xvfbStop(pid);
        unsetenv("VELTO_CONFIG_DIR");
    }
    void setEntry(int k, const std::string &path, COLORREF colour, int shown)
    {
        std::snprintf(gLayerTable[k].path, sizeof gLayerTable[k].path, "%s", path.c_str());
        gLayerTable[k].shown = shown;
        gLayerTable[k].polarity = POLARITY_PAINT;
        gLayerTable[k].color = colour;
        gLayerTable[k].needsLoad = 1;
    }

    pid_t pid = -1;
    std::string display;
    vtsupport::TempDir dir;
};

}  // namespace

TEST_F(LayerDialogX11, ShownByTheServerAndClosedByCancel)
{
    for (const char *n : {"top.gbr", "bottom.gbr"})
        datatest::writeFile(dir.file(n), datatest::readFile(datatest::fixture("open/d_top.gbr")));
    setEntry(0, dir.file("top.gbr"), gColorTable[2], 1);
    // The second layer is hidden, yet its row must still show its colour, which is the one onTick
    // waits for.
    setEntry(1, dir.file("bottom.gbr"), gColorTable[3], 0);
    const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
    gShot = Shot();
    // An unset or empty variable puts the picture into the test's own folder.
    gShot.png = (keep && *keep ? std::string(keep) : dir.path()) + "/layer_dialog_x11.png";
    gShot.expected = gColorTable[3];
    // The timer must exist before the dialog opens, because the next call returns only when the
    // dialog has ended.
    UINT_PTR timer = SetTimer(HWND(), 0, 50, onTick);
    ASSERT_NE(timer, 0u);
    INT_PTR result = lyrShowGbrOpnDlgBox(HWND());
    KillTimer(HWND(), timer);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(gShot.shown) << "the server never showed the layer colours";
    EXPECT_TRUE(std::filesystem::exists(gShot.png));
    EXPECT_EQ(std::string(gLayerTable[1].path), dir.file("bottom.gbr")) << "Cancel keeps the table";
}
