// A frame window with the view and its panels under the test driver, and a job in the layer
// table: layers written with the layout database's writer (known world points), or the
// loader fixture job loaded as the viewer loads it. The frame hands its commands to the view
// first, as the viewer's frame does, and keeps the ones the view leaves.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/gdi/surface.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/process.h"
#include "platform/sys/settings_dir.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "tests/viewer_data/data_test_util.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"

namespace viewtest {

inline constexpr COLORREF WHITE = RGB(255, 255, 255);
inline constexpr COLORREF RED = RGB(255, 0, 0);
inline constexpr COLORREF BLUE = RGB(0, 0, 255);
inline constexpr const char *FRAME_CLASS = "ViewTestFrame";

// Commands the view left to the frame, in arrival order.
inline std::vector<int> &frameCommands()
{
    static std::vector<int> commands;
    return commands;
}

inline LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        if (viewOnCommand(hwnd, wParam) != 0) frameCommands().push_back(LOWORD(wParam));
        return 0;
    case WM_SIZE:
        viewLayout(lParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Loads the loader fixture job from a copy of its folder at work, as the viewer does: job
// file, aperture file, all layers. The caller shows it.
inline void loadBoardJobFiles(const std::string &work)
{
    std::filesystem::copy(datatest::fixture("loader"), work, std::filesystem::copy_options::recursive);
    SetCurrentDirectoryA(work.c_str());
    std::snprintf(gWorkDir, sizeof gWorkDir, "%s", work.c_str());
    const std::string settings = sysMapFixedPath("c:\\velto.ini");
    std::snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", settings.c_str());
    lyrClearTable();
    ldrResetReader();
    ASSERT_EQ(jobOpen(HINSTANCE{}, HWND{}, (work + "/board.job").c_str()), 1);
    ASSERT_EQ(aptOpenFile(HWND{}, settings.c_str(), gAptPath), 1);
    aptLoadTable(HWND{}, settings.c_str());
    ASSERT_EQ(ldrLoadAllLayers(HINSTANCE{}, HWND{}), 0);
}

class ViewWindowTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        setenv("VELTO_CONFIG_DIR", dir_.path().c_str(), 1);
        for (int i = 0; i < MAX_LAYERS; ++i) saved_.push_back(gLayerTable[i]);
        for (LayerEntry &e : gLayerTable) e = LayerEntry{};
        ldbInit();
        frameCommands().clear();
        gViewHooks = ViewHooks{};
        gSnapEndPoint = 0;
        gGridSnapOn = 0;
        gGridOn = 0;
        gFillMode = 1;
        gJobLoaded = 0;
        gViewRegenFlags = 0;
        gBackgroundColor = WHITE;
        static bool frameClass = false;
        if (!frameClass) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = frameProc;
            wc.lpszClassName = FRAME_CLASS;
            wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
            frameClass = RegisterClassA(&wc) != 0;
        }
        ASSERT_TRUE(frameClass);
        ASSERT_EQ(viewRegisterClass(HINSTANCE{}), 0);
        frame_ = CreateWindowA(FRAME_CLASS, "view test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, FRAME_W,
                               FRAME_H, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
        ASSERT_TRUE(frame_);
        gMainWnd = gFrameWnd = frame_;
        // The cross-hair starts in the corner, away from what the tests look at.
        gViewCursor.position = {0, 0};
        view_ = viewCreate(HINSTANCE{}, frame_);
        ASSERT_TRUE(view_);
        ASSERT_EQ(drawAllocBuffers(), 0);
        gdiSetSlotColour(PEN_SLOT_BACKGROUND, gBackgroundColor);
    }
    void TearDown() override
    {
        viewDestroy();
        if (frame_ && IsWindow(frame_)) DestroyWindow(frame_);
        viewUnregisterClass(HINSTANCE{});
        gViewHooks = ViewHooks{};
        gViewHooksFillToggle = nullptr;
        gSnapEndPoint = gGridSnapOn = 0;
        panSetLeftButton(0);
        ldbFreeAll();
        aptFreeTables();
        if (gAptDb >= 0) kdbClose(gAptDb);
        gAptDb = -1;
        drawFreeBuffers();
        for (int i = 0; i < MAX_LAYERS; ++i) gLayerTable[i] = saved_[i];
        gJobLoaded = 0;
        gMainWnd = gFrameWnd = HWND{};
        unsetenv("VELTO_CONFIG_DIR");
        TdTest::TearDown();
    }

    // A layer of closed outlines (world points x, y pairs each, first point repeated).
    void boundaryLayer(int index, COLORREF colour, const std::vector<std::vector<int32_t>> &outlines)
    {
        ASSERT_NE(ldbBeginLibrary("t.gbr"), nullptr);
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure("0"), 0);
        for (auto pts : outlines) {
            ldbBeginBoundary();
            ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
            ldbOrFlags(ELEM_APT_DRAWN);
            ldbEndElement();
        }
        ldbEndStructure();
        HGLOBAL h = ldbEndLibrary();
        ASSERT_TRUE(h);
        auto *lib = static_cast<LayoutLibrary *>(GlobalLock(h));
        LayerEntry &e = gLayerTable[index];
        std::snprintf(e.path, sizeof e.path, "layer%d.gbr", index);
        e.library = h;
        e.topStructure = lib->topStructure;
        e.shown = 1;
        e.polarity = 1;
        e.color = colour;
        GlobalUnlock(h);
    }
    static std::vector<int32_t> box(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        return {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    }
    // The job as the viewer shows it after loading: refit, layout, panels, a first paint.
    void showJob()
    {
        gJobLoaded = 1;
        gViewRegenFlags |= VIEW_REGEN_REFIT;
        viewRegenerate(HINSTANCE{}, frame_);
        viewOnCommand(frame_, VIEW_CMD_REDRAW);
        tdRunUntilIdle();
    }
    // The standard job: a red 1000 x 1000 square with a blue square in its lower left.
    void showSquares()
    {
        boundaryLayer(0, RED, {box(0, 0, 1000, 1000)});
        boundaryLayer(1, BLUE, {box(100, 100, 300, 300)});
        showJob();
    }
    // The loader fixture job, loaded from a copy of its folder.
    void loadBoardJob()
    {
        ASSERT_NO_FATAL_FAILURE(loadBoardJobFiles(dir_.file("job")));
        showJob();
    }

    ViewRect current() const { return gView.history[gView.current]; }
    RECT client() const
    {
        RECT r;
        GetClientRect(view_, &r);
        return r;
    }
    // Client pixel of a world point, and back.
    static POINT pixelOf(int32_t x, int32_t y)
    {
        POINT w{x, y}, p;
        viewWorldToWindow(&w, &p, -1);
        return p;
    }
    static POINT worldOf(POINT pixel)
    {
        POINT w;
        viewWindowToWorld(&pixel, &w, 1);
        return w;
    }
    void click(POINT p, TdButton button = TD_LEFT)
    {
        tdMouseMove(view_, p.x, p.y);
        tdMouseDown(view_, p.x, p.y, button);
        tdMouseUp(view_, p.x, p.y, button);
        tdRunUntilIdle();
    }
    void command(UINT id)
    {
        PostMessageA(frame_, WM_COMMAND, id, 0);
        tdRunUntilIdle();
    }
    COLORREF pixel(POINT p) const { return tdPixel(view_, p.x, p.y); }
    // The frame's picture taken once, for looking at many pixels (as tdPixel does for one).
    struct Picture {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        POINT offset{0, 0};  // of the view's client origin in the picture
        COLORREF at(POINT p) const
        {
            const int x = p.x + offset.x, y = p.y + offset.y;
            if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
            const uint32_t v = pixels[static_cast<size_t>(y) * width + x];
            return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        }
    };
    Picture picture() const
    {
        Picture pic;
        const GdiSurface *s = winWindowPicture(frame_);
        if (!s) return pic;
        pic.width = gdiSurfaceWidth(s);
        pic.height = gdiSurfaceHeight(s);
        const uint32_t *px = gdiSurfacePixels(s);
        for (int y = 0; y < pic.height; ++y)
            pic.pixels.insert(pic.pixels.end(), px + static_cast<size_t>(y) * gdiSurfaceStride(s),
                              px + static_cast<size_t>(y) * gdiSurfaceStride(s) + pic.width);
        POINT o{0, 0};
        ClientToScreen(view_, &o);
        RECT r;
        GetWindowRect(frame_, &r);
        pic.offset = {o.x - r.left, o.y - r.top};
        return pic;
    }
    // Saves the view's picture when VELTO_VIEW_PNG_DIR names a folder (for a look).
    void look(const char *name) const
    {
        if (const char *d = std::getenv("VELTO_VIEW_PNG_DIR"))
            tdSaveWindowPng(frame_, (std::string(d) + "/" + name).c_str());
    }

    static constexpr int FRAME_W = 420;
    static constexpr int FRAME_H = 360;
    vtsupport::TempDir dir_;
    std::vector<LayerEntry> saved_;
    HWND frame_{};
    HWND view_{};
};

}  // namespace viewtest
