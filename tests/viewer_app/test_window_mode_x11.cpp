// The window-mode tool bar on a real X server (a private Xvfb), over the demo job: the viewer
// run in the test's process with -winmode; the server's screen is taken with the bar in three
// states, so that each value button is seen up and down and the fill button with both of its
// pictures, and OK ends the run. The screens are kept where VELTO_SNAPSHOT_DIR says.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_shell.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/win_select.h"

namespace {

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s ? s : VELTO_TEST_SOURCE_DIR;
}

constexpr int VALUE_BUTTONS[] = {946, 947, 948, 949, 950};

// One state of the bar: the buttons clicked to reach it, and which value buttons are then down.
struct State {
    const char *shot;
    std::vector<int> clicks;
    std::vector<int> down;
};
const State STATES[] = {
    {"window_mode_tbar_x11_start.png", {}, {948}},
    {"window_mode_tbar_x11_rectangle_positive.png", {946, 949}, {946, 949}},
    {"window_mode_tbar_x11_polygon_negative_outline.png", {947, 950, 954}, {947, 950}},
};
constexpr int STATE_COUNT = sizeof STATES / sizeof STATES[0];

struct Script {
    int state = 0, ticks = 0, waited = 0;
    bool clicked = false, ended = false;
    std::string dir;
    // Per state: the colour the server shows at the top left corner of each value button.
    std::vector<std::vector<COLORREF>> corners;
};
Script gScript;

COLORREF screenPixel(GdiSurface *screen, HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    if (r.left < 0 || r.top < 0 || r.left >= gdiSurfaceWidth(screen) || r.top >= gdiSurfaceHeight(screen))
        return 0xFFFFFFFFu;
    uint32_t v = gdiSurfacePixels(screen)[r.top * gdiSurfaceStride(screen) + r.left];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

bool shoot(const State &s)
{
    winFlushDisplay();
    GdiSurface *screen = nullptr;
    if (!dispX11CaptureScreen(&screen) || !screen) return false;
    bool saved = gdiSaveSurfacePng(screen, (gScript.dir + "/" + s.shot).c_str());
    std::vector<COLORREF> c;
    for (int id : VALUE_BUTTONS) c.push_back(screenPixel(screen, GetDlgItem(gVuTBarWnd, id)));
    gScript.corners.push_back(c);
    gdiSurfaceDestroy(screen);
    return saved;
}

void onTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (++gScript.ticks > 600) {
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        return;
    }
    if (gScript.ended || !gMainWnd || !gJobLoaded || !gVuTBarWnd) return;
    winSelSetHideHint(0);
    if (gScript.state == STATE_COUNT) {
        PostMessageA(GetDlgItem(gVuTBarWnd, IDOK), BM_CLICK, 0, 0);
        gScript.ended = true;
        return;
    }
    const State &s = STATES[gScript.state];
    if (!gScript.clicked) {
        for (int id : s.clicks) PostMessageA(GetDlgItem(gVuTBarWnd, id), BM_CLICK, 0, 0);
        gScript.clicked = true;
        gScript.waited = 0;
        return;
    }
    // A few ticks for the load, the clicks and the server to show them.
    if (++gScript.waited < 10) return;
    if (!shoot(s)) return;
    ++gScript.state;
    gScript.clicked = false;
}

}  // namespace

TEST(WindowModeX11, TheServerShowsTheToolBarButtonsUpAndDown)
{
    if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (!vtsupport::exists(sourceDir() + "/examples/demo.job")) GTEST_SKIP() << "no demo job";
    std::string work = vtsupport::makeTempDir("velto-wmx-"), cfg = vtsupport::makeTempDir("velto-wmxc-");
    ASSERT_FALSE(work.empty() || cfg.empty());
    for (const char *f : {"demo.job", "demo.gbr", "demo.apt"})
        vtsupport::writeFile(work + "/" + f, vtsupport::readFile(sourceDir() + "/examples/" + f));
    apptest::resetApp(cfg);
    vtsupport::writeFile(cfg + "/velto.ini",
                         "[velto]\nGeometry=0,0x800,600\nDispWnSelInstr=0\nTmpDir=" + work + "\n");

    pid_t xpid = -1;
    std::string err;
    std::string display = vtsupport::xvfbStart(xpid, err);
    ASSERT_FALSE(display.empty()) << err;
    winResetModel();
    ASSERT_TRUE(dispUseX11(display.c_str())) << "cannot open " << display;

    const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
    gScript = Script{};
    gScript.dir = keep && *keep ? keep : work;
    std::string program = std::string(VELTO_TEST_BIN_DIR) + "/velto";
    std::string polyFile = work + "/w.txt";
    std::string line = "\"velto\" " + work + "/demo.job -winmode -polywin:" + polyFile;
    gAppStartOverrides = {line.c_str(), program.c_str()};
    gJobPath[0] = gPrevJobPath[0] = gAptPath[0] = '\0';
    std::error_code ec;
    std::filesystem::path home = std::filesystem::current_path(ec);
    std::filesystem::current_path(work, ec);
    UINT_PTR timer = SetTimer(HWND(), 0, 50, onTick);
    ASSERT_NE(timer, 0u);
    int code = appWinMain(HINSTANCE(), HINSTANCE(), line.c_str(), 1);
    KillTimer(HWND(), timer);
    std::filesystem::current_path(home, ec);
    gAppStartOverrides = {nullptr, nullptr};
    appForgetCreatedWorkDirs();
    winResetModel();
    winUseHeadlessDisplay();
    vtsupport::xvfbStop(xpid);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(gScript.ended) << "the run did not reach its OK";
    ASSERT_EQ(gScript.corners.size(), size_t(STATE_COUNT));
    for (int k = 0; k < STATE_COUNT; ++k) {
        SCOPED_TRACE(STATES[k].shot);
        EXPECT_TRUE(std::filesystem::exists(gScript.dir + "/" + STATES[k].shot));
        for (size_t i = 0; i < std::size(VALUE_BUTTONS); ++i) {
            const int id = VALUE_BUTTONS[i];
            bool down = false;
            for (int d : STATES[k].down) down = down || d == id;
            // The down background starts with black, the up one with white.
            EXPECT_EQ(gScript.corners[k][i], down ? RGB(0, 0, 0) : RGB(255, 255, 255)) << id;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(polyFile)) << "OK writes the polygon-window file";
    std::filesystem::remove_all(work, ec);
    std::filesystem::remove_all(cfg, ec);
}
