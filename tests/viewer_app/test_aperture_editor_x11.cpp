// The aperture editor on a real X server (a private Xvfb), over the demo job: the viewer run in
// the test's process opens File > Aperture, the server shows the editor (an unused D-code
// highlighted, a Thermal row, drill columns filled), then the Extended table of a DCPointer
// D-code. The screens taken from the server are kept where VELTO_SNAPSHOT_DIR says.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/aperture_editor.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_shell.h"

namespace {

// Runs the viewer in the test process against a private X server and drives it from a 50 ms timer,
// since appWinMain does not return until the viewer closes. Each tick looks at the active window
// and, once the expected dialog is there, photographs the server's screen and posts the next
// command. The global script record carries the current step, the counters and the results from
// the ticks to the test, which reads them after appWinMain has returned. It must be filled in
// before the timer starts.
std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s ? s : VELTO_TEST_SOURCE_DIR;
}

// The demo's apertures and, for the pictures, a Thermal, a drilled D-code, a DCPointer and the
// extended records it names.
constexpr const char *EXTRA_APERTURES = "D13 0.0600000 d Thermal 0.0600000 0.0390000,0.0150000,0\n"
                                        "D14 0.0000000 d DCPointer 1,10005;2,10007;\n"
                                        "D15 0.0300000 d Round 0.0300000 0.0300000 ( T2 0.0250000 )\n"
                                        "D10005 0.0200000 d Square 0.0200000 0.0200000\n"
                                        "D10007 0.0400000 d Donut 0.0400000 0.0200000\n";

// The steps the timer takes, inside whichever loop runs.
struct Script {
    // The step says which window the script is waiting for, and ticks bounds the whole run. The
    // waited counter is shared by the start and both screenshots, so whoever finishes with it sets
    // it back to 0.
    int step = 0, ticks = 0, waited = 0;
    std::string editorShot, extShot;
    bool editorShown = false, extShown = false;
    // What the server showed of two buttons: D13 (unused, highlighted) and D10 (used).
    COLORREF unusedFace = 0, usedFace = 0;
};
Script gScript;

// Looking for the prefix at position 0 makes this a test of how the title begins. The result is an
// empty handle if no window is active or the title begins otherwise.
HWND activeDialogTitled(const char *prefix)
{
    HWND a = GetActiveWindow();
    if (!a) return HWND();
    char title[128] = "";
    GetWindowTextA(a, title, sizeof title);
    return std::string(title).rfind(prefix, 0) == 0 ? a : HWND();
}

// The result for a point off the screen, 0xFFFFFFFF, cannot be mistaken for a colour, because RGB
// never sets the top byte.
COLORREF screenPixel(GdiSurface *screen, HWND control, int dx, int dy)
{
    RECT r;
    GetWindowRect(control, &r);
    int x = r.left + dx, y = r.top + dy;
    if (x < 0 || y < 0 || x >= gdiSurfaceWidth(screen) || y >= gdiSurfaceHeight(screen)) return 0xFFFFFFFFu;
    uint32_t v = gdiSurfacePixels(screen)[y * gdiSurfaceStride(screen) + x];
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Saves the screen once the server has had a few ticks to show the dialog.
bool shootScreen(const std::string &path, HWND dialog, bool editor)
{
    // Seven ticks are let pass and the eighth takes the picture, about 400 ms after the dialog was
    // first seen. The counter is cleared before the capture, so a failed one is tried again after
    // another eight ticks.
    if (++gScript.waited < 8) return false;
    gScript.waited = 0;
    winFlushDisplay();
    GdiSurface *screen = nullptr;
    if (!dispX11CaptureScreen(&screen) || !screen) return false;
    bool saved = gdiSaveSurfacePng(screen, path.c_str());
    if (editor) {
        // Rows count from D10, so row 3 is D13 and row 0 is D10. Both buttons are read at the same
        // offset from their corner, which leaves their state as the difference.
        gScript.unusedFace = screenPixel(screen, GetDlgItem(dialog, aedControlId(3, AED_COL_BUTTON)), 3, 3);
        gScript.usedFace = screenPixel(screen, GetDlgItem(dialog, aedControlId(0, AED_COL_BUTTON)), 3, 3);
    }
    gdiSurfaceDestroy(screen);
    return saved;
}

void onTick(HWND, UINT, UINT_PTR, DWORD)
{
    // 600 ticks of 50 ms are about 30 seconds. After that the script goes no further and each tick
    // asks the viewer to close; flags not yet set stay false and fail the test.
    if (++gScript.ticks > 600) {
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        return;
    }
    switch (gScript.step) {
    case 0:
        // The counter stands last in the condition, so it starts to count once the job is loaded.
        // The eleventh such tick goes on.
        if (gMainWnd && gJobLoaded && ++gScript.waited > 10) {
            gScript.waited = 0;
            // A sent command would run the editor's modal loop inside this tick, and step would
            // stay 0 until the editor closed. Posted, it lets the tick finish, and the dialog's
            // own loop then delivers the later ones.
            PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_APERTURE, 0);
            gScript.step = 1;
        }
        break;
    case 1:
        if (HWND editor = activeDialogTitled("Aperture")) {
            // Leaving without a new step makes the next tick come back here until the picture is
            // saved.
            if (!shootScreen(gScript.editorShot, editor, true)) break;
            gScript.editorShown = true;
            // Row 4 is D14, the DCPointer added to the demo's apertures; its button opens the
            // Extended table.
            PostMessageA(GetDlgItem(editor, aedControlId(4, AED_COL_BUTTON)), BM_CLICK, 0, 0);
            gScript.step = 2;
        }
        break;
    case 2:
        if (HWND ext = activeDialogTitled("D-code 14")) {
            if (!shootScreen(gScript.extShot, ext, false)) break;
            gScript.extShown = true;
            PostMessageA(ext, WM_COMMAND, IDCANCEL, 0);
            gScript.step = 3;
        }
        break;
    case 3:
        // The editor becomes the active window again once the table over it has closed, so its
        // title shows that it can be cancelled.
        if (HWND editor = activeDialogTitled("Aperture")) {
            PostMessageA(editor, WM_COMMAND, IDCANCEL, 0);
            gScript.step = 4;
        }
        break;
    case 4:
        if (gMainWnd && !activeDialogTitled("Aperture")) {
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
            // No case handles step 5, so later ticks do not post a second close.
            gScript.step = 5;
        }
        break;
    default:
        break;
    }
}

}  // namespace

TEST(ApertureEditorX11, TheServerShowsTheEditorAndTheExtendedTableOverTheDemoJob)
{
    if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
    if (!vtsupport::exists(sourceDir() + "/examples/demo.job")) GTEST_SKIP() << "no demo job";
    std::string work = vtsupport::makeTempDir("velto-aedx-"), cfg = vtsupport::makeTempDir("velto-aedxc-");
    ASSERT_FALSE(work.empty() || cfg.empty());
    for (const char *f : {"demo.job", "demo.gbr", "demo.apt"})
        vtsupport::writeFile(work + "/" + f, vtsupport::readFile(sourceDir() + "/examples/" + f));
    // Appended to the copy in the work directory; the example in the source tree keeps its
    // contents.
    vtsupport::writeFile(work + "/demo.apt", vtsupport::readFile(work + "/demo.apt") + EXTRA_APERTURES);
    apptest::resetApp(cfg);
    vtsupport::writeFile(cfg + "/velto.ini", "[velto]\nGeometry=0,0x800,600\nTmpDir=" + work + "\n");

    pid_t xpid = -1;
    std::string err;
    std::string display = vtsupport::xvfbStart(xpid, err);
    ASSERT_FALSE(display.empty()) << err;
    winResetModel();
    ASSERT_TRUE(dispUseX11(display.c_str())) << "cannot open " << display;

    // An unset or empty variable sends the pictures to the work directory, which is deleted at the
    // end of the test.
    const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
    std::string shots = keep && *keep ? keep : work;
    gScript = Script{};
    gScript.editorShot = shots + "/aperture_editor_x11.png";
    gScript.extShot = shots + "/aperture_editor_ext_x11.png";
    std::string program = std::string(VELTO_TEST_BIN_DIR) + "/velto";
    std::string line = "\"velto\" " + work + "/demo.job";
    // The overrides hold bare pointers into line and program, so both strings must outlive
    // appWinMain. The pointers are set back to null afterwards, before the strings go.
    gAppStartOverrides = {line.c_str(), program.c_str()};
    gJobPath[0] = gPrevJobPath[0] = gAptPath[0] = '\0';
    std::error_code ec;
    std::filesystem::path home = std::filesystem::current_path(ec);
    std::filesystem::current_path(work, ec);
    // Started before appWinMain, which blocks. With no window to belong to, the timer is known by
    // the returned id, and KillTimer needs that one.
    UINT_PTR timer = SetTimer(HWND(), 0, 50, onTick);
    ASSERT_NE(timer, 0u);
    int code = appWinMain(HINSTANCE(), HINSTANCE(), line.c_str(), 1);
    KillTimer(HWND(), timer);
    std::filesystem::current_path(home, ec);
    gAppStartOverrides = {nullptr, nullptr};
    appForgetCreatedWorkDirs();
    winResetModel();
    // The platform goes back to the headless display before the server it was drawing on is
    // stopped.
    winUseHeadlessDisplay();
    vtsupport::xvfbStop(xpid);

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(gScript.editorShown) << "the server never showed the editor";
    EXPECT_TRUE(gScript.extShown) << "the server never showed the Extended table";
    EXPECT_TRUE(std::filesystem::exists(gScript.editorShot));
    EXPECT_TRUE(std::filesystem::exists(gScript.extShot));
    EXPECT_NE(gScript.unusedFace, gScript.usedFace) << "the unused D13 is drawn pushed, the used D10 not";
    // Comes after the checks that the pictures exist, since they may lie in this directory.
    std::filesystem::remove_all(work, ec);
    std::filesystem::remove_all(cfg, ec);
}
