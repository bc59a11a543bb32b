// Layer renderer: layout libraries written with the layout database's writer, drawn into a
// memory DC, checked on the pixels that matter (and saved as PNG for a look).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "display_test_util.h"
#include "platform/sys/memory.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"

// Draws small layout libraries built in memory and compares single pixels of a 104 x 104 canvas
// with the expected colour. A test begins a library, adds a structure and its elements through the
// ldb writer, finishes it and draws it, in that order, because draw() reads the pointer that
// finish() stores. Switches such as gFillMode, gFire9000 and gPoexCheckBits are globals read at
// draw time, so one finished library can be drawn several times under different settings. The last
// tests call the arc, colour and geometry helpers directly, without the fixture or a library.
extern double gArcResolution;  // the layer loader's arc resolution in degrees
extern LOGPEN gLinePen;        // the renderer's pen for outlines

namespace {

const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF RED = RGB(255, 0, 0);

// World 0..1000 in both axes onto a 100 x 100 drawing rectangle: window = 2 + X / 10,
// 102 - Y / 10.
class LayerRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        ldbInit();
        viewResetState();
        ASSERT_EQ(gdiCreate(), 0);
        ASSERT_EQ(drawAllocBuffers(), 0);
        gFillMode = 1;
        gMode274 = 0;
        gDrawAbort = 0;
        // The extents and the client size together fix the scale that win() repeats by hand: 1000
        // world units over 100 pixels with a margin of 2 on each side. Changing either one moves
        // the probed pixels.
        viewSetWorldExtents(0, 0, 1000, 1000, 1000);
        testSetClient(104, 104);
    }
    void TearDown() override
    {
        // Pairs the GlobalLock in finish(). A test that stopped before finish() has lib_ null and
        // holds no lock.
        if (lib_) GlobalUnlock(handle_);
        ldbFreeAll();
        drawFreeBuffers();
        gdiDestroy();
        // Tests may leave outline mode on, and the flag outlives the fixture.
        gFillMode = 1;
    }
    // Y is flipped because window rows grow downwards, and the division truncates: (500, 500)
    // gives pixel (52, 52), and (200, 500) gives (22, 52).
    static POINT win(int x, int y) { return {2 + x / 10, 102 - y / 10}; }

    // An ASSERT in a helper returns from that helper alone. The test is marked as failed, but its
    // body runs on, which is why finish() is checked again in the tests.
    void begin() { ASSERT_NE(ldbBeginLibrary("t.gbr"), nullptr); }
    void structure(const char *name)
    {
        ldbArmStructure();
        ASSERT_EQ(ldbBeginStructure(name), 0);
    }
    // The coordinates are a flat x, y list and the count handed on is that of integers, not
    // points: a closed square is five points, so 10. A boundary repeats its first point at the
    // end.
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
        case LDB_FLASHES:
            ldbBeginFlashes();
            break;
        case LDB_BEGINGROUP:
            ldbBeginGroup();
            break;
        default:
            FAIL() << kind;
        }
        ASSERT_EQ(ldbAddCoords(1, ints.data(), static_cast<int>(ints.size())), 0);
        ldbOrFlags(flags);
        ldbEndElement();
    }
    // The header of a contour group beginning at (x, y); subtype 0x8007 has the fill bit.
    void group(int subtype, int32_t x, int32_t y, int flags = ELEM_APT_DRAWN)
    {
        // Ending the header element does not end the group. The caller adds the contour pieces
        // next and must then call ldbEndGroup().
        ldbBeginGroup();
        ldbSetSubtype(subtype);
        int32_t first[2] = {x, y};
        ASSERT_EQ(ldbAddCoords(1, first, 2), 0);
        ldbOrFlags(flags);
        ldbEndElement();
    }
    void flashes(int type, int32_t x, int32_t y, std::vector<int32_t> pts)
    {
        // One x, y pair is one flash, so four integers flash twice. What the two sizes mean
        // depends on the type: a round one takes its diameter from x and passes 0 for y. For a
        // custom flash, ldbSetAperture() has to come before this call.
        ldbBeginFlashes();
        ldbSetSubtype(type);
        ldbSetFlashSizes(x, y);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    LayoutLibrary *finish()
    {
        ldbEndStructure();
        // The lock taken here is held while the test draws; TearDown or the test itself releases
        // it through the handle.
        handle_ = ldbEndLibrary();
        lib_ = static_cast<LayoutLibrary *>(GlobalLock(handle_));
        return lib_;
    }
    void draw(TestCanvas &canvas, const char *png = nullptr)
    {
        // The slot selected before the draw gives the layer colour, so RED in the checks means
        // "drawn by the renderer".
        gdiSelectSlot(canvas.dc, PEN_SLOT_RED);
        drawLibrary(HINSTANCE{}, HWND{}, canvas.dc, lib_, 0);
        const char *dir = std::getenv("VELTO_RENDER_PNG_DIR");  // optional, for a look
        if (png && dir) gdiSaveSurfacePng(canvas.surface, (std::string(dir) + "/" + png).c_str());
    }
    HGLOBAL handle_{};
    // Non-null only while handle_ is locked. Tests that build several libraries set it to null
    // after unlocking, so that the same lock is not released twice.
    LayoutLibrary *lib_ = nullptr;
};

TEST_F(LayerRender, FilledBoundaryAndOutlineMode)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {200, 200, 800, 200, 800, 800, 200, 800, 200, 200});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas, "boundary.png");
    // The square 200..800 covers pixels 22 to 82 in both directions: 52 is its middle, 22 its left
    // edge, and 10 and 95 lie outside.
    EXPECT_EQ(canvas.at(52, 52), RED);
    EXPECT_EQ(canvas.at(win(200, 500).x, 52), RED);
    EXPECT_EQ(canvas.at(10, 10), WHITE);
    EXPECT_EQ(canvas.at(95, 52), WHITE);
    gFillMode = 0;
    TestCanvas outline(104, 104);
    draw(outline);
    EXPECT_EQ(outline.at(52, 52), WHITE);
    EXPECT_EQ(outline.at(win(200, 500).x, 52), RED);
}

TEST_F(LayerRender, ArrayOfTwoByThreeDrawsSixCells)
{
    // The top structure is written first (as the loader does), its cell after it.
    begin();
    structure("top");
    ldbBeginAref();
    // Two columns and three rows. The points added below are the origin and the far ends of the
    // whole array, not the pitch: 800 / 2 columns gives 400, 900 / 3 rows gives 300.
    const uint16_t colRow[2] = {2, 3};
    ldbSetColRow(colRow);
    ASSERT_EQ(ldbBeginStructure("cell"), 0);
    std::vector<int32_t> pts = {0, 0, 800, 0, 0, 900};
    ASSERT_EQ(ldbAddCoords(1, pts.data(), 6), 0);
    ldbEndElement();
    ldbEndStructure();
    structure("cell");
    element(LDB_BOUNDARY, {0, 0, 100, 0, 100, 100, 0, 100, 0, 0});
    ASSERT_NE(finish(), nullptr);
    ASSERT_EQ(lib_->topStructure, 1);
    TestCanvas canvas(104, 104);
    draw(canvas, "array.png");
    int cells = 0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            // Probes cell centres, with one row and one column beyond the array. Column 2 of row 0
            // falls on pixel x 87 and row 3 of column 0 on (7, 7); both must stay white, which
            // catches a repeat count that is one too high.
            POINT p = win(50 + c * 400, 50 + r * 300);
            bool inArray = r < 3 && c < 2;
            if (p.x >= 103 || p.y < 0) continue;
            EXPECT_EQ(canvas.at(p.x, p.y), inArray ? RED : WHITE) << r << " " << c;
            cells += canvas.at(p.x, p.y) == RED;
        }
    EXPECT_EQ(cells, 6);
    EXPECT_EQ(canvas.at(win(250, 50).x, win(250, 50).y), WHITE);  // between the columns
    // The box starts inside out, so the first point met replaces all four limits. The last cell
    // begins at (400, 600) and is 100 wide, hence 500 and 700 rather than the array's far ends 800
    // and 900.
    int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    ASSERT_EQ(drawStructureExtents(lib_, box), 0);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[2], 500);
    EXPECT_EQ(box[3], 700);
}

TEST_F(LayerRender, TopLevelDrawStartsUnaborted)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {200, 200, 800, 200, 800, 800, 200, 800, 200, 200});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    // SetUp has cleared the flag, so it is raised here, right before the draw. If the old value
    // were honoured, the centre would stay white.
    gDrawAbort = 1;  // a top-level draw starts unaborted
    draw(canvas);
    EXPECT_EQ(canvas.at(52, 52), RED);
}

TEST_F(LayerRender, FilledContourGroupIsOnePolygon)
{
    begin();
    structure("0");
    group(0x8007, 200, 200);
    // The three pieces are the bottom, the right, and the top with the left side. None of them is
    // closed; joined end to end from the group's first point (200, 200) they enclose the centre.
    element(LDB_PATH, {200, 200, 800, 200});
    element(LDB_PATH, {800, 200, 800, 800});
    element(LDB_PATH, {800, 800, 200, 800, 200, 200});
    ldbEndGroup();
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas, "group.png");
    EXPECT_EQ(canvas.at(52, 52), RED);
    EXPECT_EQ(canvas.at(10, 10), WHITE);
}

// A region (a filled group) sets the line pen for its outline and sets it back after: the
// draws and flashes after it are still drawn in the layer's colour, whatever colour the line
// pen had before.
TEST_F(LayerRender, ElementsAfterAFilledGroupKeepTheLayerColour)
{
    begin();
    structure("0");
    group(0x8007, 200, 200);
    element(LDB_PATH, {200, 200, 800, 200, 800, 600, 200, 600, 200, 200});
    ldbEndGroup();
    ldbBeginPath();
    ldbSetWidth(60);  // a wide draw is filled through the scan-line filler in the current slot
    std::vector<int32_t> line = {100, 900, 900, 900};
    ASSERT_EQ(ldbAddCoords(1, line.data(), 4), 0);
    ldbOrFlags(ELEM_APT_DRAWN);
    ldbEndElement();
    ASSERT_NE(finish(), nullptr);
    // Black differs from the layer's red, so a wide draw that took its colour from the restored
    // line pen would show at (500, 900). With a width of 60 that draw is about 6 pixels high round
    // row 12.
    gLinePen = {PS_SOLID, {0, 0}, RGB(0, 0, 0)};
    TestCanvas canvas(104, 104);
    draw(canvas, "after_group.png");
    EXPECT_EQ(canvas.at(win(500, 400).x, win(500, 400).y), RED);
    EXPECT_EQ(canvas.at(win(500, 900).x, win(500, 900).y), RED) << "the draw after the region";
}

TEST_F(LayerRender, GroupWithoutFillBitIsStrokes)
{
    begin();
    structure("0");
    // 7 is 0x8007 without the bit 0x8000. The contour is closed just like a filled one, so a white
    // centre shows that the bit decides and not the shape.
    group(7, 200, 200, 0);
    element(LDB_PATH, {200, 200, 800, 200, 800, 800, 200, 800, 200, 200});
    ldbEndGroup();
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas);
    EXPECT_EQ(canvas.at(52, 52), WHITE);
    EXPECT_EQ(canvas.at(win(200, 500).x, 52), RED);
}

// Sets the kind byte of the n-th element (from 0) of the top structure, as the select
// engine turns outlines into reverse ones in place.
static void setElementKind(LayoutLibrary *lib, int n, int kind)
{
    LayoutStructure *s = ldbFindStructure(lib, lib->topStructure);
    ASSERT_NE(s, nullptr);
    auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
    // Entry 0 of the index is skipped, so element n sits at entry n + 1. The low byte holds the
    // kind and the other 24 bits are kept; a kind above 0xFF would spill into them.
    int32_t &word = ints[s->elementIndex + LDB_ENTRY_INTS * (n + 1)];
    word = (word & ~0xFF) | kind;
    // The element block is released first because its handle is read through s, which lives in
    // s->block.
    GlobalUnlock(s->elementBlock);
    GlobalUnlock(s->block);
}

TEST_F(LayerRender, BoundaryWithTwoReverseHoles)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {100, 100, 900, 100, 900, 900, 100, 900, 100, 100});
    element(LDB_BOUNDARY, {200, 200, 400, 200, 400, 400, 200, 400, 200, 200});
    element(LDB_BOUNDARY, {600, 600, 800, 600, 800, 800, 600, 800, 600, 600});
    element(LDB_BOUNDARY, {450, 450, 550, 450, 550, 550, 450, 550, 450, 450});  // after the figure
    ASSERT_NE(finish(), nullptr);
    // Elements 1 and 2 become reverse outlines, while 0 and 3 keep their kind. The figure is
    // therefore the outer square with two holes, and it ends where the plain boundary begins.
    setElementKind(lib_, 1, LDB_HI_BOUNDARY);
    setElementKind(lib_, 2, LDB_HI_BOUNDARY);
    TestCanvas canvas(104, 104);
    draw(canvas, "holes.png");
    auto at = [&](int x, int y) {
        POINT p = win(x, y);
        return canvas.at(p.x, p.y);
    };
    EXPECT_EQ(at(150, 150), RED);
    EXPECT_EQ(at(300, 300), WHITE);  // first hole
    EXPECT_EQ(at(700, 700), WHITE);  // second hole
    // (300, 700) is inside the outer square but level with no single hole in both axes, so a hole
    // drawn too large, such as one box round both, would show here.
    EXPECT_EQ(at(300, 700), RED);
    EXPECT_EQ(at(500, 500), RED);  // the plain boundary after the figure is drawn on its own
    EXPECT_EQ(at(950, 500), WHITE);
}

TEST_F(LayerRender, PoexFailureDrawsErrorOutlineAndCircle)
{
    const COLORREF errorColour = RGB(0, 0, 255);
    gdiSetSlotColour(PEN_SLOT_ERROR, errorColour);
    // SetUp does not reset these two, so the test puts the old values back at its end.
    int savedBits = gPoexCheckBits, savedRadius = gErrorRadius;
    gPoexCheckBits = APP_POEX_SELF_AND_REENTRANT;
    gErrorRadius = 4;
    begin();
    structure("0");
    // A bow tie: its edges cross at (500, 500).
    element(LDB_BOUNDARY, {200, 200, 800, 800, 800, 200, 200, 800, 200, 200});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas, "poex.png");
    auto at = [&](int x, int y) {
        POINT p = win(x, y);
        return canvas.at(p.x, p.y);
    };
    // (700, 500) lies in the right-hand triangle of the bow tie, which any fill would paint. (800,
    // 500) is on its vertical right edge.
    EXPECT_EQ(at(700, 500), WHITE);        // not filled
    EXPECT_EQ(at(800, 500), errorColour);  // the outline in the error colour
    int marked = 0;                        // the circle of radius 4 round the failing vertex
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 104; ++x) {
            if (canvas.at(x, y) != errorColour) continue;
            // The test does not fix which vertex is reported, so pixels about 4 away from any of
            // the four are counted. Pixels with equal dx and dy are left out because the diagonals
            // of the bow tie run through the vertices at 45 degrees.
            for (POINT v : {win(200, 200), win(800, 800), win(800, 200), win(200, 800)}) {
                int dx = x - v.x, dy = y - v.y, d2 = dx * dx + dy * dy;
                if (d2 >= 9 && d2 <= 25 && std::abs(dx) != std::abs(dy) &&
                    (std::abs(dx) == 4 || std::abs(dy) == 4))
                    ++marked;
            }
        }
    // A one pixel outline without a circle already gives 4: the vertical edges pass one counted
    // pixel per vertex, such as (82, 26) below (82, 22). Only a number above 4 proves the circle.
    EXPECT_GT(marked, 4);
    // Switched off, the outline is filled again.
    gPoexCheckBits = APP_POEX_OFF;
    TestCanvas again(104, 104);
    draw(again);
    EXPECT_EQ(again.at(win(700, 500).x, win(700, 500).y), RED);
    gPoexCheckBits = savedBits;
    gErrorRadius = savedRadius;
}

TEST_F(LayerRender, ChainOfFourDrawsFilledAsOnePolygon)
{
    // Only the first and last elements of a run carry a flag; the two between them are marked by
    // their position alone.
    const int CHAIN_START = 0x0002, CHAIN_END = 0x0004;
    begin();
    structure("0");
    // Draws of the box dialect are two-point outlines; the run is filled as one contour.
    element(LDB_BOUNDARY, {200, 200, 800, 200}, ELEM_APT_DRAWN | CHAIN_START);
    element(LDB_BOUNDARY, {800, 200, 800, 800});
    element(LDB_BOUNDARY, {800, 800, 200, 800});
    element(LDB_BOUNDARY, {200, 800, 200, 200}, ELEM_APT_DRAWN | CHAIN_END);
    element(LDB_PATH, {100, 950, 900, 950});  // after the run: a plain stroke
    ASSERT_NE(finish(), nullptr);
    int saved = gFire9000, savedBits = gPoexCheckBits;
    gPoexCheckBits = APP_POEX_OFF;  // two-point outlines are open: keep them out of the check
    gFire9000 = 1;
    TestCanvas canvas(104, 104);
    draw(canvas, "chain.png");
    EXPECT_EQ(canvas.at(52, 52), RED);
    EXPECT_EQ(canvas.at(win(500, 950).x, win(500, 950).y), RED);
    // Row 12 lies between the stroke on row 7 and the top of the run on row 22. White here shows
    // that the stroke was not joined to the filled contour.
    EXPECT_EQ(canvas.at(win(500, 900).x, win(500, 900).y), WHITE);
    // The same library with the switch off: the four edges are stroked one by one and the centre
    // stays empty, although gFillMode is still 1.
    gFire9000 = 0;
    TestCanvas strokes(104, 104);
    draw(strokes);
    EXPECT_EQ(strokes.at(52, 52), WHITE);
    EXPECT_EQ(strokes.at(win(200, 500).x, 52), RED);
    gFire9000 = saved;
    gPoexCheckBits = savedBits;
}

TEST_F(LayerRender, ThinVerticalPathIsTwoPixelsInFillMode)
{
    begin();
    structure("0");
    element(LDB_PATH, {500, 100, 500, 900});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas);
    EXPECT_EQ(canvas.at(52, 50), RED);
    // World x 500 is column 52. Fill mode adds column 53 and stops before 54, while outline mode
    // below keeps to the single column.
    EXPECT_EQ(canvas.at(53, 50), RED);
    EXPECT_EQ(canvas.at(54, 50), WHITE);
    gFillMode = 0;
    TestCanvas outline(104, 104);
    draw(outline);
    EXPECT_EQ(outline.at(52, 50), RED);
    EXPECT_EQ(outline.at(53, 50), WHITE);
}

struct FlashCase {
    int type;
    int32_t x, y;
    POINT inside;   // world offsets from the flash point that must be dark
    POINT outside;  // and one that must stay clear
};

TEST_F(LayerRender, EachApertureShapeFlashed)
{
    // Each outside point is chosen to tell the shape from a similar one. With size 200, (90, 90)
    // is inside the square but 127 from the centre, so outside the circle, and beyond the
    // octagon's cut corner. In the oblong, (140, 45) is about 60 from the end's centre at (100,
    // 0), more than its radius of 50.
    const FlashCase cases[] = {
        {APT_ROUND, 200, 0, {90, 0}, {90, 90}},      {APT_SQUARE, 200, 0, {90, 90}, {120, 0}},
        {APT_RECT, 300, 100, {140, 40}, {0, 70}},    {APT_OCTAGON, 200, 0, {0, 90}, {90, 90}},
        {APT_OBLONG, 300, 100, {140, 0}, {140, 45}}, {APT_DONUT, 300, 100, {0, 120}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ldbFreeAll();
        if (lib_) GlobalUnlock(handle_);
        lib_ = nullptr;
        ldbInit();
        begin();
        structure("0");
        // Two flash points in one element, so stepping from one point to the next is tested as
        // well.
        flashes(c.type, c.x, c.y, {300, 300, 700, 700});
        ASSERT_NE(finish(), nullptr);
        TestCanvas canvas(104, 104);
        draw(canvas, (std::string("flash_") + std::to_string(c.type) + ".png").c_str());
        for (POINT at : {POINT{300, 300}, POINT{700, 700}}) {
            POINT in = win(at.x + c.inside.x, at.y + c.inside.y);
            POINT out = win(at.x + c.outside.x, at.y + c.outside.y);
            EXPECT_EQ(canvas.at(in.x, in.y), RED) << at.x;
            EXPECT_EQ(canvas.at(out.x, out.y), WHITE) << at.x;
        }
    }
}

TEST_F(LayerRender, ThermalPiecesAndGaps)
{
    struct Case {
        int32_t gap;
        bool pieces;
    };
    for (Case c : {Case{60, true}, Case{250, false}}) {  // the second gap is wider than the hole
        SCOPED_TRACE(c.gap);
        ldbFreeAll();
        if (lib_) GlobalUnlock(handle_);
        lib_ = nullptr;
        ldbInit();
        begin();
        structure("0");
        flashes(APT_THERMAL, 400, 200, {500, 500});
        ASSERT_NE(finish(), nullptr);
        LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
        auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
        ElementEntry e;
        // The first element's entry is copied out, so the element block can be unlocked before the
        // coordinate block is opened.
        std::memcpy(&e, ints + s->elementIndex + LDB_ENTRY_INTS, sizeof e);
        GlobalUnlock(s->elementBlock);
        GlobalUnlock(s->block);
        auto *record = static_cast<int32_t *>(GlobalLock(HGLOBAL(e.coordBlock))) + e.offset;
        // flashes() sets only the type and two sizes, so the gap is written straight into the
        // stored record.
        record[5] = c.gap;
        GlobalUnlock(HGLOBAL(e.coordBlock));
        TestCanvas canvas(104, 104);
        draw(canvas, c.pieces ? "thermal.png" : nullptr);
        auto at = [&](int x, int y) {
            POINT p = win(x, y);
            return canvas.at(p.x, p.y);
        };
        if (c.pieces) {
            // An offset of 106 on both axes is about 150 from the centre, midway between the
            // hole's radius of 100 and the outer radius of 200. The points checked for gaps are at
            // the same distance but on the axes.
            EXPECT_EQ(at(500 + 106, 500 + 106), RED);  // ring at 45 degrees
            EXPECT_EQ(at(500 - 106, 500 - 106), RED);
            EXPECT_EQ(at(650, 500), WHITE);  // the gap on the +x spoke
            EXPECT_EQ(at(500, 350), WHITE);  // the gap on the -y spoke
            EXPECT_EQ(at(500, 500), WHITE);  // the hole
        } else {
            EXPECT_EQ(at(500, 500), RED);  // one pixel
            EXPECT_EQ(at(606, 606), WHITE);
        }
    }
}

// A custom aperture whose body (a box from (100, 0) to (300, 100)) lies beside its origin,
// flashed through D10 in each orientation code.
TEST_F(LayerRender, CustomFlashInEachOrientation)
{
    ASSERT_NE(ldbBeginLibrary("cust.gbr"), nullptr);
    structure("c");
    element(LDB_BOUNDARY, {100, 0, 300, 0, 300, 100, 100, 100, 100, 0});
    ldbEndStructure();
    // Closed by hand and not with finish(), so handle_ and lib_ stay free for the library that
    // flashes this one.
    HGLOBAL custom = ldbEndLibrary();
    ASSERT_TRUE(static_cast<bool>(custom));
    HGLOBAL rec = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ApertureRecord));
    auto *r = static_cast<ApertureRecord *>(GlobalLock(rec));
    *r = ApertureRecord{};
    r->inUse = 1;
    r->type = APT_CUSTOM;
    r->sizeY = 0;
    r->stringIndex = 0;
    GlobalUnlock(rec);
    HGLOBAL savedSlot = gApertureTable[0];
    CustomApertureEntry savedEntry = gCustomApertureTable[0];
    gApertureTable[0] = rec;
    gCustomApertureTable[0].library = custom;
    gCustomApertureTable[0].topStructure = 1;
    // The centre of the body relative to the flash point: midway from (100, 0) to (300, 100).
    const POINT body{200, 50};
    for (int o = 0; o < 8; ++o) {
        SCOPED_TRACE(o);
        gCustomApertureTable[0].orientation = o;
        if (lib_) GlobalUnlock(handle_);
        lib_ = nullptr;
        // There is no ldbFreeAll() between turns, unlike in the other loops, as the custom library
        // from the same writer is used again in each turn.
        begin();
        structure("0");
        ldbSetAperture(0);
        flashes(APT_CUSTOM, 0, 0, {500, 500});
        ASSERT_NE(finish(), nullptr);
        TestCanvas canvas(104, 104);
        draw(canvas, o == 5 ? "custom5.png" : nullptr);
        POINT t = body;
        // The low two bits are quarter turns counterclockwise, and codes above 3 then mirror x.
        // Code 5 takes (200, 50) to (-50, 200) and then to (50, 200), which is pixel (57, 32); the
        // opposite point, pixel (47, 72), must stay white.
        switch (o & 3) {
        case 1:
            t = {-body.y, body.x};
            break;
        case 2:
            t = {-body.x, -body.y};
            break;
        case 3:
            t = {body.y, -body.x};
            break;
        default:
            break;
        }
        if (o > 3) t.x = -t.x;
        POINT in = win(500 + t.x, 500 + t.y), out = win(500 - t.x, 500 - t.y);
        EXPECT_EQ(canvas.at(in.x, in.y), RED);
        EXPECT_EQ(canvas.at(out.x, out.y), WHITE);
        EXPECT_EQ(canvas.at(52, 52), WHITE);  // the origin is not part of the body
    }
    // Turned by code 2, a flash right of the view still reaches into it.
    gCustomApertureTable[0].orientation = 2;
    GlobalUnlock(handle_);
    lib_ = nullptr;
    begin();
    structure("0");
    ldbSetAperture(0);
    // The turned body covers x 850..1050 and y 400..500, so part of it is in view although the
    // flash point is not. Unturned it would begin at 1250. Culling by the flash point would lose
    // it.
    flashes(APT_CUSTOM, 0, 0, {1150, 500});
    ASSERT_NE(finish(), nullptr);
    TestCanvas edge(104, 104);
    draw(edge);
    POINT in = win(950, 450);
    EXPECT_EQ(edge.at(in.x, in.y), RED);
    POINT pt{1150, 500};
    // Orientation 2 is still set, so the body begins at x 850: a rectangle ending at 800 misses it
    // and one ending at 900 meets it. The same call with a round type returns 0.
    int32_t outside[4] = {0, 0, 800, 1000};
    EXPECT_EQ(drawCustomFlash(APT_CUSTOM, outside, pt, 1, 0), 0);
    int32_t reaching[4] = {0, 0, 900, 1000};
    EXPECT_EQ(drawCustomFlash(APT_CUSTOM, reaching, pt, 1, 0), 1);
    EXPECT_EQ(drawCustomFlash(APT_ROUND, reaching, pt, 1, 0), 0);
    // The old entries go back before the record is freed, so the table never holds a freed handle.
    gApertureTable[0] = savedSlot;
    gCustomApertureTable[0] = savedEntry;
    GlobalFree(rec);
}

TEST_F(LayerRender, TinyRoundFlashesArePixels)
{
    begin();
    structure("0");
    flashes(APT_ROUND, 20, 0, {500, 500});  // 2 pixels
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas);
    EXPECT_EQ(canvas.at(52, 52), RED);
    EXPECT_EQ(canvas.at(53, 52), WHITE);
    EXPECT_EQ(canvas.at(51, 52), WHITE);
}

TEST_F(LayerRender, PoexAndPoinFlashesDrawNothing)
{
    for (int type : {APT_POEX, APT_POIN}) {
        ldbFreeAll();
        if (lib_) GlobalUnlock(handle_);
        lib_ = nullptr;
        ldbInit();
        begin();
        structure("0");
        flashes(type, 300, 300, {500, 500});
        ASSERT_NE(finish(), nullptr);
        TestCanvas canvas(104, 104);
        draw(canvas);
        // A shape of size 300 would be about 30 pixels wide, so steps of 3 cannot step over it.
        // ASSERT stops at the first wrong pixel instead of reporting hundreds.
        for (int y = 0; y < 104; y += 3)
            for (int x = 0; x < 104; x += 3)
                ASSERT_EQ(canvas.at(x, y), WHITE) << type << " " << x << "," << y;
    }
}

TEST(LayerRenderArcs, WorldPolylineCountsAndEnds)
{
    double saved = gArcResolution;
    gArcResolution = 0.9;
    std::vector<POINT> out(512);
    // Equal start and end points mean a full circle. At 0.9 degrees it would need 400 segments;
    // the cap leaves 200, hence 201 points with number 100 half way round.
    int n = drawArcToPolyline(out.data(), {0, 0}, {1000, 0}, {1000, 0}, 1000, 0);
    EXPECT_EQ(n, 201);  // the 200-segment cap
    EXPECT_EQ(out[200].x, 1000);
    EXPECT_EQ(out[100].x, -1000);
    gArcResolution = 9.0;
    // 90 degrees in steps of 9 makes 10 segments and 11 points. Point 5 is at 45 degrees, where
    // 1000 * cos 45 is 707.
    n = drawArcToPolyline(out.data(), {0, 0}, {1000, 0}, {0, 1000}, 1000, 0);
    EXPECT_EQ(n, 11);
    EXPECT_EQ(out[5].x, 707);
    EXPECT_EQ(out[5].y, 707);
    EXPECT_EQ(out[10].y, 1000);
    // Clockwise from the top to the right is again 90 degrees; taken counterclockwise it would be
    // 270 degrees and 31 points.
    n = drawArcToPolyline(out.data(), {0, 0}, {0, 1000}, {1000, 0}, 1000, 1);  // clockwise
    EXPECT_EQ(n, 11);
    EXPECT_EQ(out[5].x, 707);
    gArcResolution = saved;
}

TEST(LayerRenderColours, DecodedColours)
{
    EXPECT_EQ(drawDecodeColour(0x0000), RGB(255, 255, 255));
    EXPECT_EQ(drawDecodeColour(0xFFF0), RGB(0, 0, 0));
    EXPECT_EQ(drawDecodeColour(0x00F0), RGB(0, 255, 255));
    // The nibble F at bits 8 to 11 takes green down, as the one at bits 4 to 7 takes red down
    // above. The low nibble 1 leaves green at 17, which is 255 / 15, instead of 0.
    EXPECT_EQ(drawDecodeColour(0x0F01), RGB(255, 17 * 1, 255));
}

TEST(LayerRenderGeometry, OriginInside)
{
    POINT around[5] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}, {-10, -10}};
    EXPECT_EQ(drawOriginInside(around, 5), 1);
    POINT beside[5] = {{5, -10}, {20, -10}, {20, 10}, {5, 10}, {5, -10}};
    EXPECT_EQ(drawOriginInside(beside, 5), 0);
}

}  // namespace
