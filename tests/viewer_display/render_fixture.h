// A layout library written with the layout database's writer and drawn into a memory DC:
// world 0..1000 in both axes onto a 100 x 100 drawing rectangle (window = 2 + X / 10,
// 102 - Y / 10).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "display_test_util.h"
#include "platform/sys/memory.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/select_engine.h"

inline constexpr COLORREF FX_WHITE = RGB(255, 255, 255);
inline constexpr COLORREF FX_RED = RGB(255, 0, 0);

// A test calls begin, structure, the element builders and finish, in that order, then draws into a
// TestCanvas and checks pixels by world position.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ldbInit();
        viewResetState();
        ASSERT_EQ(gdiCreate(), 0);
        ASSERT_EQ(drawAllocBuffers(), 0);
        gFillMode = 1;
        gMode274 = 0;
        gFire9000 = 0;
        gDrawAbort = 0;
        gHiliteDrawing = gHiliteErasing = 0;
        gXtrHighlighting = 0;
        gXtrWindows.count = 0;
        gDrawOneFlash = 0;
        // The layer table outlives the test, so entry 0 is copied here and put back in TearDown.
        savedLayer_ = gLayerTable[0];
        gLayerTable[0].polarity = 1;
        gLayerTable[0].color = FX_RED;
        viewSetWorldExtents(0, 0, 1000, 1000, 1000);
        // Must follow the extents, since it recomputes the transform from them. The 104 pixels are
        // the 100 of the drawing rectangle and a margin of 2 on each side.
        testSetClient(104, 104);
    }
    void TearDown() override
    {
        // finish leaves the library locked; the lock is released before ldbFreeAll, and only if
        // finish got a pointer.
        if (lib_) GlobalUnlock(handle_);
        ldbFreeAll();
        drawFreeBuffers();
        gdiDestroy();
        gFillMode = 1;
        gHiliteDrawing = gHiliteErasing = 0;
        gXtrHighlighting = 0;
        gXtrWindows.count = 0;
        gDrawOneFlash = 0;
        gLayerTable[0] = savedLayer_;
    }
    // World (500, 250) gives pixel (52, 77). The division drops the remainder, so x from 500 to
    // 509 all give 52; y is turned over because window rows grow downwards.
    static POINT win(int x, int y) { return {2 + x / 10, 102 - y / 10}; }

    void begin() { ASSERT_NE(ldbBeginLibrary("t.gbr"), nullptr); }
    void structure(const char *name)
    {
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure(name), 0);
    }
    // For LDB_BEGINGROUP only the header is written; the test adds the pieces and ends the group
    // itself. An unlisted kind fails the test and returns before any coordinates are added.
    void element(int kind, std::vector<int32_t> ints, int flags = ELEM_APT_DRAWN)
    {
        switch (kind) {
        case LDB_BOUNDARY:
            ldbBeginBoundary();
            break;
        case LDB_PATH:
            ldbBeginPath();
            break;
        case LDB_BOX:
            ldbBeginBox();
            break;
        case LDB_BEGINGROUP:
            ldbBeginGroup();
            break;
        default:
            FAIL() << kind;
        }
        ASSERT_EQ(ldbAddCoords(1, ints.data(), static_cast<int>(ints.size())), 0);
        // Flags are set while the element is still open, before ldbEndElement.
        ldbOrFlags(flags);
        ldbEndElement();
    }
    // Here x and y are the flash's sizes along the axes; the positions are in pts.
    void flashes(int type, int32_t x, int32_t y, std::vector<int32_t> pts, int flags = ELEM_APT_DRAWN,
                 int aperture = 0)
    {
        ldbBeginFlashes();
        ldbSetAperture(aperture);
        ldbSetSubtype(type);
        ldbSetFlashSizes(x, y);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbOrFlags(flags);
        ldbEndElement();
    }
    // Width and height span the whole array, not one step: 4 columns over a width of 400 stand 100
    // apart.
    void array(int cols, int rows, int32_t width, int32_t height, const char *cell)
    {
        ldbBeginAref();
        const uint16_t colRow[2] = {static_cast<uint16_t>(cols), static_cast<uint16_t>(rows)};
        ldbSetColRow(colRow);
        ASSERT_EQ(ldbBeginStructure(cell), 0);
        std::vector<int32_t> pts = {0, 0, width, 0, 0, height};
        ASSERT_EQ(ldbAddCoords(1, pts.data(), 6), 0);
        ldbEndElement();
    }
    LayoutLibrary *finish()
    {
        ldbEndStructure();
        handle_ = ldbEndLibrary();
        // The lock is held until TearDown, which keeps lib_ valid for draw and record.
        lib_ = static_cast<LayoutLibrary *>(GlobalLock(handle_));
        return lib_;
    }
    // The record of the n-th element (from 0) of the top structure; call unlockRecord after.
    int32_t *record(int n)
    {
        // The structure comes back locked, hence the unlock of s->block below. No range check is
        // made on n, so it must be an existing element.
        LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
        if (!s) return nullptr;
        auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
        // Element n is at entry n + 1, as the first entry is skipped. Entry integer 1 is the
        // handle of the record's block and integer 2 the offset in it, counted in integers.
        const int32_t *entry = ints + s->elementIndex + LDB_ENTRY_INTS * (n + 1);
        // One handle is remembered, so call unlockRecord before asking for another record. Both
        // values are read before the index block is unlocked.
        recordBlock_ = HGLOBAL(static_cast<uint32_t>(entry[1]));
        int32_t offset = entry[2];
        GlobalUnlock(s->elementBlock);
        GlobalUnlock(s->block);
        auto *block = static_cast<int32_t *>(GlobalLock(recordBlock_));
        return block ? block + offset : nullptr;
    }
    void unlockRecord() { GlobalUnlock(recordBlock_); }
    // Nothing is erased first, so a second call paints over the first. The image is saved only if
    // a name is given and the variable is set.
    void draw(TestCanvas &canvas, const char *png = nullptr)
    {
        drawSelectLayerPen(canvas.dc, 0);
        drawLibrary(HINSTANCE{}, HWND{}, canvas.dc, lib_, 0);
        const char *dir = std::getenv("VELTO_RENDER_PNG_DIR");  // optional, for a look
        if (png && dir) gdiSaveSurfacePng(canvas.surface, (std::string(dir) + "/" + png).c_str());
    }
    COLORREF at(const TestCanvas &canvas, int x, int y) const
    {
        POINT p = win(x, y);
        return canvas.at(p.x, p.y);
    }
    HGLOBAL handle_{};
    HGLOBAL recordBlock_{};
    LayoutLibrary *lib_ = nullptr;
    LayerEntry savedLayer_{};
};
