// The Directories dialog with its folder picker over it, and Snap Settings, on a real X server
// (a private Xvfb): each is shown by the server with its values and ends through its Cancel
// button. The pictures of the screen are kept where VELTO_SNAPSHOT_DIR says, to be looked at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "tests/support/xvfb.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/app_prefs.h"
#include "viewer/app/app_shell.h"
#include "viewer/display/view_window.h"

namespace {

constexpr int PICKER_PATH = 0x3744;  // the folder picker's line with the folder it lists

std::string itemText(HWND d, int id)
{
    char text[APP_PATH_MAX] = "";
    GetDlgItemTextA(d, id, text, sizeof text);
    return text;
}

// A window the server shows: its picture there is not all one colour.
bool shownByServer(HWND w)
{
    GdiSurface *shot = nullptr;
    if (!vtsupport::recaptureWindow(w, shot) || !shot) return false;
    const uint32_t *px = gdiSurfacePixels(shot);
    const int n = gdiSurfaceWidth(shot) * gdiSurfaceHeight(shot);
    bool varied = false;
    for (int i = 1; i < n && !varied; ++i) varied = (px[i] & 0xFFFFFF) != (px[0] & 0xFFFFFF);
    gdiSurfaceDestroy(shot);
    return varied;
}

bool saveScreen(const std::string &png)
{
    GdiSurface *screen = nullptr;
    if (!dispX11CaptureScreen(&screen) || !screen) return false;
    const bool saved = gdiSaveSurfacePng(screen, png.c_str());
    gdiSurfaceDestroy(screen);
    return saved;
}

// The steps a test takes inside the dialogs' loops, tried at each timer tick with the active
// window (null while none is): each returns true when it is done, and the next one then
// runs. After about ten seconds the active window is cancelled at each tick.
struct Script {
    std::vector<std::function<bool(HWND active)>> steps;
    size_t next = 0;
    int ticks = 0;
};
Script gScript;

void onTick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND active = GetActiveWindow();
    if (gScript.next < gScript.steps.size() && gScript.steps[gScript.next](active)) ++gScript.next;
    if (gScript.next < gScript.steps.size() && ++gScript.ticks > 200 && active)
        PostMessageA(active, WM_COMMAND, IDCANCEL, 0);
}

class PrefsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed; the dialogs are not shown";
        const std::string err = vtsupport::xvfbUseForWindows(pid, display);
        ASSERT_TRUE(err.empty()) << err;
        apptest::resetApp(cfg.path());
        prefRegisterTemplates(gAppInstance);
        const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
        shots = keep && *keep ? std::string(keep) : cfg.path();
    }
    void TearDown() override
    {
        gScript = Script();
        vtsupport::xvfbLeaveWindows(pid);
    }
    // Runs show() with the script's steps served by a timer; true when every step was done.
    bool run(const std::function<void()> &show)
    {
        UINT_PTR timer = SetTimer(HWND(), 0, 50, onTick);
        if (!timer) return false;
        show();
        KillTimer(HWND(), timer);
        return gScript.next == gScript.steps.size();
    }
    pid_t pid = -1;
    std::string display, shots;
    vtsupport::TempDir cfg, work;
};

// Browse... opens the picker at the dialog's copy of the working directory, listing its
// folders; Cancel there leaves the edit as it was.
TEST_F(PrefsX11, DirectoriesWithItsFolderPicker)
{
    work.subdir("jobs");
    const std::string out = work.subdir("output");
    appCopy(gTempDir, sizeof gTempDir, work.path().c_str());
    appCopy(gOutDir, sizeof gOutDir, out.c_str());
    const std::string dialogPng = shots + "/directories_x11.png";
    const std::string pickerPng = shots + "/directories_folder_picker_x11.png";
    HWND directories = HWND(), picker = HWND();
    std::string pickerTitle, pickerFolder, afterCancel;
    gScript.steps = {
        [&](HWND active) {
            if (!active || itemText(active, PREF_ID_WORKDIR) != work.path() || !shownByServer(active))
                return false;
            directories = active;
            EXPECT_TRUE(saveScreen(dialogPng));
            PostMessageA(active, WM_COMMAND, PREF_ID_BROWSE_WORK, 0);
            return true;
        },
        [&](HWND active) {
            if (active == directories || itemText(active, PICKER_PATH) != work.path() ||
                !shownByServer(active))
                return false;
            pickerTitle = itemText(active, 0x3742);
            pickerFolder = itemText(active, PICKER_PATH);
            EXPECT_TRUE(saveScreen(pickerPng));
            PostMessageA(active, WM_COMMAND, IDCANCEL, 0);
            return true;
        },
        [&](HWND) {
            if (IsWindow(picker) && IsWindowVisible(picker)) return false;
            afterCancel = itemText(directories, PREF_ID_WORKDIR);
            PostMessageA(directories, WM_COMMAND, IDCANCEL, 0);
            return true;
        },
    };
    EXPECT_TRUE(run([] { prefShowDirectories(HWND()); })) << "stopped at step " << gScript.next;
    EXPECT_EQ(pickerTitle, "Select Working Directory");
    EXPECT_EQ(pickerFolder, work.path());
    EXPECT_EQ(afterCancel, work.path());
    EXPECT_STREQ(gOutDir, out.c_str());
    EXPECT_TRUE(std::filesystem::exists(dialogPng));
    EXPECT_TRUE(std::filesystem::exists(pickerPng));
}

TEST_F(PrefsX11, SnapSettings)
{
    appCopy(gGridSnapText, sizeof gGridSnapText, "0.025000");
    gGridSnapOn = 1;
    gGridOn = 0;
    gSnapEndPoint = 1;
    const std::string png = shots + "/snap_settings_x11.png";
    bool gridOnShown = true, snapShown = false;
    gScript.steps = {
        [&](HWND active) {
            if (!active || itemText(active, PREF_ID_GRID) != "0.025000" || !shownByServer(active))
                return false;
            snapShown = IsDlgButtonChecked(active, PREF_ID_GRID_SNAP) == BST_CHECKED &&
                        IsDlgButtonChecked(active, PREF_ID_OBJ_SNAP) == BST_CHECKED;
            gridOnShown = IsDlgButtonChecked(active, PREF_ID_GRID_ON) == BST_CHECKED;
            EXPECT_TRUE(saveScreen(png));
            PostMessageA(active, WM_COMMAND, IDCANCEL, 0);
            return true;
        },
    };
    EXPECT_TRUE(run([] { prefShowSnapSettings(HWND()); })) << "the server never showed the dialog";
    EXPECT_TRUE(snapShown);
    EXPECT_FALSE(gridOnShown);
    EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
