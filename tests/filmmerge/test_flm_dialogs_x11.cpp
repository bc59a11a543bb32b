// The start dialog and the film merge dialog with a loaded job on a real X server (a private
// Xvfb): the pictures the server shows are taken and kept as PNG files (in VELTO_SNAPSHOT_DIR
// too when it is set, so that they can be looked at).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "film_test_util.h"
#include "filmmerge/flm_app.h"
#include "filmmerge/flm_merge_dlg.h"
#include "filmmerge/flm_scan.h"
#include "filmmerge/flm_start_dlg.h"
#include "platform/display/display.h"
#include "platform/gdi/surface.h"
#include "tests/support/xvfb.h"

namespace {

// Draws two dialogs through the X11 display and checks the server's picture by sampling two pixels
// of it. SetUp starts the server, moves the window model onto it and fills the application globals
// before a dialog is made; TearDown goes back to the headless display. Each test creates a
// modeless dialog, shows it, takes two points near its controls with clientPointOf and gives them
// to shoot. Since no modal loop runs here, posted messages are handled in pump, which shoot calls
// before each picture it takes.
class FlmDialogsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed; the dialog pictures are not taken";
        std::string err;
        display = vtsupport::xvfbStart(pid, err);
        ASSERT_FALSE(display.empty()) << err;
        winResetModel();
        ASSERT_TRUE(dispUseX11(display.c_str())) << "cannot open " << display;
        std::filesystem::create_directory(dir.file("cfg"));
        setenv("VELTO_CONFIG_DIR", dir.file("cfg").c_str(), 1);
        gFlmProgramDir = std::getenv("VELTO_BIN_DIR") ? std::getenv("VELTO_BIN_DIR") : "";
        flmRegisterResources(AfxGetResourceHandle());
        theApp.m_jobFromCommandLine = 1;
        theApp.m_keepInputsDefault = 1;
        theApp.m_flatMode = 0;
        gFlatMode = 0;
    }
    void TearDown() override
    {
        winResetModel();
        winUseHeadlessDisplay();
        // The model is reset and the display left before the server behind it stops. googletest
        // runs TearDown after a skipped or failed SetUp too; pid is still -1 when the server was
        // never started, and then there is nothing to stop.
        if (pid > 0) vtsupport::xvfbStop(pid);
        gFilmJob.Free();
        gFlmProgramDir.clear();
    }
    // Handles messages for about ms milliseconds. PeekMessageA returns at once on an empty queue,
    // where GetMessageA would block and the time limit would not hold; the short sleep keeps the
    // wait from spinning.
    void pump(int ms)
    {
        auto start = std::chrono::steady_clock::now();
        MSG m;
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(ms)) {
            while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            usleep(2000);
        }
    }
    // The server's picture of the window once its face is grey at the given client point and
    // something else shows at the other; saved under name.
    void shoot(HWND w, POINT facePoint, POINT otherPoint, const char *name)
    {
        RECT wr;
        GetWindowRect(w, &wr);
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        // The picture's origin is the corner of the whole window, frame included, so a client
        // point is moved by the distance from that corner to the client area. With the window at
        // (100,100) and the client origin at (104,123), client point (10,5) is pixel (14,28).
        int fx = origin.x - wr.left + facePoint.x, fy = origin.y - wr.top + facePoint.y;
        int ox = origin.x - wr.left + otherPoint.x, oy = origin.y - wr.top + otherPoint.y;
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        // A COLORREF has red in its low byte, the surface's pixels have blue there, so the two are
        // swapped and green stays: 0x112233 becomes 0x332211.
        uint32_t facePx = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
        GdiSurface *shot = nullptr;
        bool shown = false;
        auto start = std::chrono::steady_clock::now();
        while (!shown && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
            pump(20);
            winFlushDisplay();
            // The picture of the failed try is released before the next one is taken. The last
            // picture outlives the loop, so that it can be saved even when the dialog was never
            // seen.
            if (shot) gdiSurfaceDestroy(shot);
            shot = nullptr;
            if (!dispX11Capture(w, &shot)) continue;
            const uint32_t *px = gdiSurfacePixels(shot);
            int stride = gdiSurfaceStride(shot);
            // Both conditions are needed: a window filled with nothing but the face colour would
            // meet the first alone. The stride counts pixels here, as it indexes 32-bit values.
            shown = px[fy * stride + fx] == facePx && px[oy * stride + ox] != facePx;
        }
        ASSERT_TRUE(shot);
        EXPECT_TRUE(shown) << name << ": the server does not show the dialog";
        EXPECT_TRUE(gdiSaveSurfacePng(shot, dir.file(name).c_str()));
        if (const char *keep = std::getenv("VELTO_SNAPSHOT_DIR"))
            gdiSaveSurfacePng(shot, (std::filesystem::path(keep) / name).string().c_str());
        gdiSurfaceDestroy(shot);
    }
    // Finds a point by its offset from a control's top left corner, so the tests need no fixed
    // dialog coordinates. The offset may be negative, for a point left of or above the control.
    POINT clientPointOf(HWND dialog, int id, int dx, int dy)
    {
        RECT r;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        POINT p{r.left + dx, r.top + dy};
        ScreenToClient(dialog, &p);
        return p;
    }

    pid_t pid = -1;
    std::string display;
    vtsupport::TempDir dir;
};

TEST_F(FlmDialogsX11, StartDialog)
{
    CStartDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_FLM_START));
    ShowWindow(dlg.m_hWnd, SW_SHOW);
    // The grey face left of the Open button, and the Open button's dark frame.
    shoot(dlg.m_hWnd, clientPointOf(dlg.m_hWnd, IDOK, -6, 4), clientPointOf(dlg.m_hWnd, IDOK, 0, 0),
          "pellix-start-dialog.png");
    dlg.DestroyWindow();
}

TEST_F(FlmDialogsX11, FilmMergeDialogWithALoadedJob)
{
    const char *names[3] = {"top.gbr", "inner.gbr", "bottom.gbr"};
    std::string layers, sections;
    for (int k = 0; k < 3; k++) {
        vtsupport::writeFile(dir.file(names[k]), "G54D10*\r\nX0Y0D03*\r\nM02*\r\n");
        // Gives "layer1,layer2,layer3": each name but the first brings its comma. The section
        // names must match these.
        layers += (k ? ",layer" : "layer") + std::to_string(k + 1);
        sections += "[layer" + std::to_string(k + 1) + "]\r\nlayer=" + std::to_string(k + 1) + "," +
                    dir.file(names[k]) + "\r\n";
    }
    vtsupport::writeFile(dir.file("board.apt"), "D10,C,0.010\r\n");
    std::string job = "[General]\r\nlayers=" + layers + "\r\naptfile=" + dir.file("board.apt") +
                      "\r\nfilms=film0,film1\r\ngbrformat=MDA\r\nMDAaddr=8\r\n\r\n" + sections +
                      "[film0]\r\nfilm=" + dir.file("copper.pho") + "\r\ngbrfiles=P" + dir.file("top.gbr") +
                      ",S" + dir.file("inner.gbr") +
                      "\r\nnegative=ON\r\n\r\n[film1]\r\nfilm=" + dir.file("solder.pho") + "\r\ngbrfiles=P" +
                      dir.file("bottom.gbr") + "\r\nnegative=OFF\r\n";
    vtsupport::writeFile(dir.file("board.job"), job);
    // The job is scanned and read before the window is created, so the films list can be checked
    // right after Create: film0 and film1 give its two lines.
    ASSERT_EQ(flmLoadJobInputs(dir.file("board.job").c_str()), 0);
    CFilmMergeDlg dlg;
    ASSERT_EQ(dlg.ReadJobLayers(dir.file("board.job").c_str()), 1);
    ASSERT_TRUE(dlg.Create(IDD_FLM_FILM_MERGE));
    ShowWindow(dlg.m_hWnd, SW_SHOW);
    EXPECT_EQ(SendDlgItemMessageA(dlg.m_hWnd, IDC_FLM_OUTPUT_LIST, LB_GETCOUNT, 0, 0), 2);
    // The face right of the Remove All button, and the white interior of the films list
    // below its two lines.
    shoot(dlg.m_hWnd, clientPointOf(dlg.m_hWnd, IDC_FLM_REMOVE_ALL, 80, 4),
          clientPointOf(dlg.m_hWnd, IDC_FLM_OUTPUT_LIST, 20, 60), "pellix-film-merge-dialog.png");
    dlg.DestroyWindow();
}

}  // namespace
