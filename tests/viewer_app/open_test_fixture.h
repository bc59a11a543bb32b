// The viewer run in the test's process under the test driver: the fixture files, the
// program's start with a command line of the test, and what the main window shows.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_dialogs.h"
#include "platform/gdi/surface.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/gerber_settings.h"
#include "viewer/data/layer_dialog.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/open_gerber.h"
#include "platform/gdi/gdi.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_window.h"

namespace apptest {

class OpenInteractiveTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        apptest::resetApp(cfg.path());
        program = std::string(VELTO_TEST_BIN_DIR) + "/velto";
        if (!vtsupport::exists(program)) GTEST_SKIP() << "the program directory has no velto: " << program;
        for (const char *f : {"small.job", "small.apt", "top.gbr", "pads.gbr", "x_top.gbr", "x_bot.gbr"})
            vtsupport::writeFile(dir.file(f), vtsupport::readFile(apptest::fixture(f)));
        vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nTmpDir=" + dir.path() + "\n");
    }
    void TearDown() override
    {
        gAppStartOverrides = {nullptr, nullptr};
        appForgetCreatedWorkDirs();
        TdTest::TearDown();
    }

    // The demo job of the examples folder beside the fixture files.
    void copyDemoJob()
    {
        for (const char *f : {"demo.job", "demo.apt", "demo.gbr"})
            vtsupport::writeFile(dir.file(f),
                                 vtsupport::readFile(std::string(VELTO_TEST_SOURCE_DIR) + "/examples/" + f));
    }

    int runViewer(const std::string &commandLine)
    {
        line = commandLine;
        gAppStartOverrides = {line.c_str(), program.c_str()};
        return appWinMain(HINSTANCE(), HINSTANCE(), line.c_str(), 1);
    }

    // Pixels of the main window's picture (the view composed in) in the colour of layer i.
    static int layerPixels(int i)
    {
        const GdiSurface *pic = gMainWnd ? winWindowPicture(gMainWnd) : nullptr;
        if (!pic) return 0;
        COLORREF c = gLayerTable[i].color;
        uint32_t want = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        const uint32_t *px = gdiSurfacePixels(pic);
        int n = 0;
        for (int k = 0; k < gdiSurfaceWidth(pic) * gdiSurfaceHeight(pic); ++k)
            if ((px[k] & 0xFFFFFF) == want) ++n;
        return n;
    }
    // The fewest pixels any loaded layer shows (every layer is drawn when it is above 0).
    static int drawnPixels()
    {
        int fewest = -1;
        for (int i = 0; i < MAX_LAYERS; ++i)
            if (gLayerTable[i].library) {
                int n = layerPixels(i);
                if (fewest < 0 || n < fewest) fewest = n;
            }
        return fewest;
    }

    // The WM_COMMAND messages waiting for the main window, taken out and handled.
    static std::vector<UINT> takePostedCommands()
    {
        std::vector<UINT> commands;
        MSG m;
        while (PeekMessageA(&m, gMainWnd, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            commands.push_back(LOWORD(m.wParam));
            DispatchMessageA(&m);
        }
        return commands;
    }
    // The view's client pixel of a point of the drawing, and the point a click there picks.
    static POINT pixelOf(POINT world)
    {
        POINT w;
        viewWorldToWindow(&world, &w, -1);
        HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
        LPtoDP(dc, &w, 1);
        ReleaseDC(gViewHwnd, dc);
        return w;
    }
    static POINT pickedAt(POINT pixel)
    {
        HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
        DPtoLP(dc, &pixel, 1);
        ReleaseDC(gViewHwnd, dc);
        POINT world;
        viewWindowToWorld(&pixel, &world, 1);
        return world;
    }

    static int loadedLayers()
    {
        int n = 0;
        for (const LayerEntry &l : gLayerTable)
            if (l.library) ++n;
        return n;
    }

    // At the loop's next waits: once the layers are drawn (or after a few waits), runs then().
    void whenDrawn(std::function<void()> then, int waits = 8)
    {
        tdWhenIdle([this, then, waits] {
            if (drawnPixels() <= 50 && waits > 1) {
                whenDrawn(then, waits - 1);
                return;
            }
            then();
        });
    }

    // What the viewer showed when the layers were drawn (or at the last of the waits).
    struct Shown {
        int loaded = -1, layers = -1, pixels = -1, rounds = 0;
        std::string caption;
    };
    // At each wait of the loop: once every loaded layer shows, records and closes the
    // viewer; a few waits are allowed for the modal loops and the posted Display to end.
    void closeWhenDrawn(Shown &shown, int waits = 8)
    {
        tdWhenIdle([this, &shown, waits] {
            ++shown.rounds;
            shown.loaded = gJobLoaded;
            shown.layers = loadedLayers();
            shown.pixels = drawnPixels();
            if (shown.pixels <= 50 && shown.rounds < waits) {
                closeWhenDrawn(shown, waits);
                return;
            }
            char caption[256] = "";
            GetWindowTextA(gMainWnd, caption, sizeof caption);
            shown.caption = caption;
            tdSaveWindowPng(gMainWnd, dir.file("shown.png").c_str());
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
    }

    vtsupport::TempDir cfg, dir;
    std::string program, line;
};

}  // namespace apptest
