// A headless frame with the real view and its panels (through viewCreate), the aperture
// windows, and small layout-database builders for one-layer jobs, for the panel, aperture
// window and vertex query tests. The frame hands commands to viewOnCommand first and records
// every command it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/helpers.h"
#include "platform/sys/memory.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "tests/support/test_support.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/vertex_query.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"

namespace panelfx {

inline const HINSTANCE INST = HINSTANCE(0x7A20u);
inline constexpr const char *FRAME_CLASS = "PanelTestFrame";
inline constexpr int FRAME_W = 640;
inline constexpr int FRAME_H = 480;

// The list is a static local of an inline function, so every source file that includes this header
// shares one vector. SetUp empties it before each test.
inline std::vector<UINT> &commands()
{
    static std::vector<UINT> c;
    return c;
}

// The low word of wParam is the command id; the high word is dropped. The id is stored before
// viewOnCommand runs, so a command sent while another is being handled lands after the one that
// caused it.
inline LRESULT frameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND:
        commands().push_back(LOWORD(wParam));
        viewOnCommand(hwnd, wParam);
        return 0;
    case WM_SIZE:
        viewLayout(lParam);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

inline bool contains(const std::vector<UINT> &v, UINT c)
{
    for (UINT x : v)
        if (x == c) return true;
    return false;
}

// gSelViewWindow is a plain function pointer and cannot carry the test object, so the view's
// handle reaches it through this global.
inline HWND gFixtureView{};
inline HWND fixtureViewWindow() { return gFixtureView; }

// Loaded-job state of one test: layer 0 holds a library written with the database's writer.
class PanelTest : public TdTest {
protected:
    // Google Test skips the test body when an ASSERT here fails but still runs TearDown, which
    // must therefore cope with a half-built frame.
    void SetUp() override
    {
        TdTest::SetUp();
        ASSERT_TRUE(tmp_.ok());
        dir_ = tmp_.path();
        // Set before the viewer calls below, so that whatever reads the variable during the test
        // finds the temporary folder.
        setenv("VELTO_CONFIG_DIR", dir_.c_str(), 1);
        ldbInit();
        clearLayers();
        aptFreeTables();
        std::fill(std::begin(gAptUsed), std::end(gAptUsed), 0);
        gAptScale = APT_SCALE;
        gFillMode = 1;
        gBackgroundColor = RGB(255, 255, 255);
        gVertexQuery = VertexQuery{};
        gQryInfoShownByQuery = 0;
        commands().clear();

        WNDCLASSA wc{};
        wc.lpfnWndProc = frameProc;
        wc.hInstance = INST;
        wc.lpszClassName = FRAME_CLASS;
        RegisterClassA(&wc);
        viewRegisterClass(INST);
        frame_ = CreateWindowExA(0, FRAME_CLASS, "Frame", WS_OVERLAPPEDWINDOW, 0, 0, FRAME_W, FRAME_H, HWND(),
                                 HMENU(), INST, nullptr);
        ASSERT_TRUE(frame_);
        view_ = viewCreate(INST, frame_);
        ASSERT_TRUE(view_);
        ASSERT_EQ(drawAllocBuffers(), 0);
        gdiSetSlotColour(PEN_SLOT_BACKGROUND, gBackgroundColor);  // as the settings do
        gFixtureView = view_;
        gSelViewWindow = fixtureViewWindow;
        ShowWindow(frame_, SW_SHOW);
        RECT client;
        GetClientRect(frame_, &client);
        // The client area is smaller than FRAME_W x FRAME_H because of the frame's borders and
        // caption. Width and height are packed as WM_SIZE packs them, the form viewLayout gets
        // from frameProc.
        viewLayout(MAKELPARAM(client.right, client.bottom));
        viewSetWorldExtents(0, 0, 1000, 1000, 1000);
        viewShowPanels(1);
        tdRunUntilIdle();
        // Showing the frame and panels may itself send commands. Clearing after the queue has run
        // dry leaves a test with only the commands it causes.
        commands().clear();
    }
    void TearDown() override
    {
        // The hook goes back first, so nobody can ask it for the view once that window is
        // destroyed.
        gSelViewWindow = savedViewWindow_;
        gFixtureView = HWND();
        aptWinDestroyAll();
        viewDestroy();
        drawFreeBuffers();
        // A test may have closed the frame itself, and a failed SetUp may never have made one.
        if (frame_ && IsWindow(frame_)) DestroyWindow(frame_);
        gJobLoaded = 0;
        // The table forgets its library handles before ldbFreeAll, so no entry is left naming a
        // freed block.
        clearLayers();
        ldbFreeAll();
        aptFreeTables();
        std::fill(std::begin(gAptUsed), std::end(gAptUsed), 0);
        TdTest::TearDown();
        unsetenv("VELTO_CONFIG_DIR");
    }

    static void clearLayers()
    {
        lyrClearTable();
        for (LayerEntry &e : gLayerTable) {
            e.library = HGLOBAL();
            e.needsLoad = 0;
            e.topStructure = 0;
            e.shown = 0;
        }
    }

    // ---- layout builders ----
    void begin(const char *name = "layer.gbr")
    {
        // Builders must run in the order begin, elements, then optionally cellBegin with a cell's
        // elements, and finish. Their ASSERTs return from the builder alone; the test body carries
        // on after a failure.
        LayoutLibrary *lib = ldbBeginLibrary(name);
        ASSERT_NE(lib, nullptr);
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure("top"), 0);
        // Kept for finish, which stores it in the layer entry; a later begin overwrites it.
        top_ = lib->topStructure;
    }
    // Points are flat x, y pairs and the count passed on is of integers: {0, 0, 100, 0} is one
    // segment and passes 4.
    void path(std::vector<int32_t> pts, int aperture = 0)
    {
        ldbBeginPath();
        ldbSetAperture(aperture);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbEndElement();
    }
    // The points go to the writer as given; no closing point is added here.
    void boundary(std::vector<int32_t> pts, int aperture = 0)
    {
        ldbBeginBoundary();
        ldbSetAperture(aperture);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbEndElement();
    }
    // All points share one aperture, type and size, and make a single element: {100, 100, 200,
    // 100} is one list of two flashes. The size serves for both axes.
    void flashes(std::vector<int32_t> pts, int aperture, int type = APT_ROUND, int32_t size = 20)
    {
        ldbBeginFlashes();
        ldbSetAperture(aperture);
        ldbSetSubtype(type);
        ldbSetFlashSizes(size, size);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbEndElement();
    }
    // The vector holds centre, start and end as x, y pairs. The count is fixed at 6, so it must
    // have at least six values.
    void arc(std::vector<int32_t> centreStartEnd, int32_t radius, bool clockwise, int aperture = 0)
    {
        ldbBeginArc();
        ldbSetAperture(aperture);
        ldbSetHalfSize(radius);
        if (clockwise) ldbSetClockwise();
        ASSERT_EQ(ldbAddCoords(1, centreStartEnd.data(), 6), 0);
        ldbEndElement();
    }
    // A contour group: its header at the first point, then each piece as a path.
    void group(std::vector<int32_t> start, std::vector<std::vector<int32_t>> pieces)
    {
        ldbBeginGroup();
        ASSERT_EQ(ldbAddCoords(1, start.data(), 2), 0);
        ldbEndElement();
        // The pieces are ordinary path elements with aperture 0; they belong to the group by
        // standing between its header and ldbEndGroup.
        for (auto &p : pieces) path(p);
        ldbEndGroup();
    }
    // An array of the structure `cell` at the top: columns x rows copies, steps dx, dy. The
    // cell's own elements follow with cellBegin.
    void array(int columns, int rows, int32_t dx, int32_t dy, const char *cell)
    {
        ldbBeginAref();
        const uint16_t colRow[2] = {static_cast<uint16_t>(columns), static_cast<uint16_t>(rows)};
        ldbSetColRow(colRow);
        // Not armed first, unlike in begin and cellBegin: the name here is the cell that the open
        // array element refers to.
        ASSERT_EQ(ldbBeginStructure(cell), 0);
        // The second and third points lie a full count of steps away, not at the last copy: 3
        // columns of 100 and 2 rows of 50 give (300, 0) and (0, 100).
        std::vector<int32_t> pts = {0, 0, columns * dx, 0, 0, rows * dy};
        ASSERT_EQ(ldbAddCoords(1, pts.data(), 6), 0);
        ldbEndElement();
    }
    // Closes the structure being written, so the top's elements must all be added before the first
    // cell.
    void cellBegin(const char *cell)
    {
        ldbEndStructure();
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure(cell), 0);
    }
    // Ends the library and makes it layer `index`, shown, with the file path given.
    void finish(int index = 0, const char *path = "/jobs/board/top.gbr")
    {
        // The last structure must be closed before the library. Calling begin and finish again
        // with another index fills a further layer; index must lie within gLayerTable.
        ldbEndStructure();
        HGLOBAL h = ldbEndLibrary();
        ASSERT_TRUE(h);
        auto *lib = static_cast<LayoutLibrary *>(GlobalLock(h));
        ASSERT_NE(lib, nullptr);
        gLayerTable[index].library = h;
        gLayerTable[index].topStructure = top_;
        gLayerTable[index].shown = 1;
        gLayerTable[index].polarity = POLARITY_PAINT;
        gLayerTable[index].color = RGB(255, 0, 0);
        GlobalUnlock(h);
        gJobLoaded = 1;
        // A path that is too long is cut to LAYER_PATH_BYTES - 1 characters and still ends in a
        // zero.
        std::snprintf(gLayerTable[index].path, LAYER_PATH_BYTES, "%s", path);
    }

    HWND frame_{};
    HWND view_{};
    int top_ = 0;
    vtsupport::TempDir tmp_{"velto-panels-"};
    std::string dir_;
    // Initialised when the test object is built, before SetUp replaces the hook, so it holds the
    // earlier function.
    HWND (*savedViewWindow_)() = gSelViewWindow;
};

}  // namespace panelfx
