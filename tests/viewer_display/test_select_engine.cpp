// Select engine: aperture highlight marks only its D-code (and draws only it), group members
// mark their header, chains of connected outlines, window selection with strict overlap,
// exclude windows inside arrays, the first-drawable filter, and the loader's services.
#include "render_fixture.h"

#include <cmath>

#include "viewer/data/loader_seams.h"
#include "viewer/display/display_api.h"

namespace {

// Checks the select engine by the flag bits it leaves in element records. Each test builds a small
// library through the ldb writer calls, finishes it, and in most cases registers it as layer 0
// with asLayer, since the engine finds its libraries through the layer table. A selApply or
// selHighlightAperture call then walks the layer, and word0 reads the first word of an element's
// record to see which marks were set or cleared. The window comes in through the global gSelRect,
// not through the request.
const COLORREF BLACK = RGB(0, 0, 0);

class SelectEngine : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        gSelRect = nullptr;
        gSelClearInArrays = 0;
    }
    void TearDown() override
    {
        gLayerTable[0].library = HGLOBAL{};
        // The tests point gSelRect at arrays on their own stack, so it must not outlive them.
        gSelRect = nullptr;
        RenderFixture::TearDown();
    }
    // Registers the finished library as layer 0.
    void asLayer()
    {
        gLayerTable[0].library = handle_;
        gLayerTable[0].topStructure = lib_->topStructure;
        gLayerTable[0].shown = 1;
    }
    // Elements count from 0 in the order they were written, a group's header included. A record
    // that can't be found reads as 0, the same as one without marks.
    uint32_t word0(int n)
    {
        int32_t *r = record(n);
        uint32_t w = r ? static_cast<uint32_t>(r[0]) : 0;
        unlockRecord();
        return w;
    }
    // Points are x, y pairs in one flat list, and the count passed on is of ints, not of pairs. A
    // failed ASSERT leaves just this helper, with the element still open, and the test body runs
    // on.
    void path(std::vector<int32_t> pts, int aperture)
    {
        ldbBeginPath();
        ldbSetAperture(aperture);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    // Adds no closing point: a test that wants a closed outline repeats the first point itself,
    // and the chain test leaves it out.
    void boundary(std::vector<int32_t> pts, int aperture)
    {
        ldbBeginBoundary();
        ldbSetAperture(aperture);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
};

TEST_F(SelectEngine, ApertureHighlightMarksAndDrawsOnlyItsDcode)
{
    begin();
    structure("0");
    flashes(APT_SQUARE, 100, 0, {200, 200, 200, 800}, ELEM_APT_DRAWN, 0);  // D10
    flashes(APT_SQUARE, 100, 0, {800, 200, 800, 800}, ELEM_APT_DRAWN, 1);  // D11
    path({300, 500, 700, 500}, 0);                                         // D10
    ASSERT_NE(finish(), nullptr);
    asLayer();
    selHighlightAperture(0, 1);
    EXPECT_NE(word0(0) & ELEM_SELECTED_MASK, 0u);
    EXPECT_EQ(word0(1) & ELEM_SELECTED_MASK, 0u);
    EXPECT_NE(word0(2) & ELEM_SELECTED_MASK, 0u);
    // Marking and drawing are separate steps: the call leaves gHiliteDrawing at 0, and the test
    // raises it just around draw so that the marked elements alone are painted.
    EXPECT_EQ(gHiliteShown, 1);
    EXPECT_EQ(gHiliteDrawing, 0);
    TestCanvas canvas(104, 104);
    gContrastColor = BLACK;
    gHiliteDrawing = 1;
    draw(canvas, "hilite_dcode.png");
    gHiliteDrawing = 0;
    EXPECT_EQ(at(canvas, 200, 200), BLACK);
    EXPECT_EQ(at(canvas, 200, 800), BLACK);
    EXPECT_EQ(at(canvas, 500, 500), BLACK);
    EXPECT_EQ(at(canvas, 800, 200), FX_WHITE);
    EXPECT_EQ(at(canvas, 800, 800), FX_WHITE);
    selHighlightAperture(0, 0);
    EXPECT_EQ(word0(0) & ELEM_SELECTED_MASK, 0u);
    EXPECT_EQ(word0(2) & ELEM_SELECTED_MASK, 0u);
    gHiliteShown = 0;
}

TEST_F(SelectEngine, GroupMembersMarkTheirHeader)
{
    begin();
    structure("0");
    ldbBeginGroup();
    ldbSetAperture(3);
    ldbSetSubtype(0x8007);
    std::vector<int32_t> first = {200, 200};
    ASSERT_EQ(ldbAddCoords(1, first.data(), 2), 0);
    ldbEndElement();
    path({200, 200, 800, 200, 800, 800}, 3);
    path({800, 800, 200, 800, 200, 200}, 3);
    ldbEndGroup();
    ASSERT_NE(finish(), nullptr);
    asLayer();
    SelRequest req{};
    req.setBits = ELEM_SELECTED_MASK;
    // The header and both paths carry aperture 3, yet the mark lands on the header alone, so a
    // group is selected as one.
    req.apertureIndex = 3;
    selApply(SEL_OR_MARKS | SEL_ONE_DCODE, &req, nullptr);
    EXPECT_NE(word0(0) & ELEM_SELECTED_MASK, 0u);  // the header
    EXPECT_EQ(word0(1) & ELEM_SELECTED_MASK, 0u);  // not the members themselves
    EXPECT_EQ(word0(2) & ELEM_SELECTED_MASK, 0u);
}

TEST_F(SelectEngine, ChainsOfConnectedOutlines)
{
    begin();
    structure("0");
    // Outlines join where one ends and the next starts: the first ends at 100,100 and the second
    // begins there, the second and third meet at 200,200. The start mark goes on the first, the
    // end mark on the third, and the middle one gets neither.
    boundary({0, 0, 100, 0, 100, 100}, 2);
    boundary({100, 100, 200, 100, 200, 200}, 2);
    boundary({200, 200, 300, 300}, 2);
    boundary({300, 300, 400, 400}, 5);  // another aperture: not part of the chain
    boundary({600, 600, 700, 700}, 5);  // not connected
    ASSERT_NE(finish(), nullptr);
    asLayer();
    selApply(SEL_MARK_CHAINS, nullptr, nullptr);
    const uint32_t both = ELEM_CHAIN_START_MASK | ELEM_CHAIN_END_MASK;
    EXPECT_EQ(word0(0) & both, ELEM_CHAIN_START_MASK);
    EXPECT_EQ(word0(1) & both, 0u);
    EXPECT_EQ(word0(2) & both, ELEM_CHAIN_END_MASK);
    EXPECT_EQ(word0(3) & both, 0u);
    EXPECT_EQ(word0(4) & both, 0u);
    EXPECT_EQ(word0(0) & 0x01800000u, 0x01800000u);
}

TEST_F(SelectEngine, WindowSelectionIsStrict)
{
    begin();
    structure("0");
    path({100, 100, 300, 100}, 0);
    path({500, 500}, 0);  // one point never hits
    boundary({600, 600, 700, 600, 700, 700, 600, 700, 600, 600}, 0);
    ASSERT_NE(finish(), nullptr);
    asLayer();
    SelRequest req{};
    req.setBits = ELEM_SELECTED_MASK;
    const int32_t touching[4] = {300, 0, 400, 1000};  // touches the path's end only
    gSelRect = touching;
    selApply(SEL_OR_MARKS | SEL_IN_WINDOW, &req, nullptr);
    EXPECT_EQ(word0(0) & ELEM_SELECTED_MASK, 0u);
    // Partial overlap is enough: the boundary runs from 600 to 700 and the window stops at 650.
    // The single point at 500,500 lies well inside and still isn't hit.
    const int32_t wide[4] = {0, 0, 650, 650};
    gSelRect = wide;
    selApply(SEL_OR_MARKS | SEL_IN_WINDOW, &req, nullptr);
    EXPECT_NE(word0(0) & ELEM_SELECTED_MASK, 0u);
    EXPECT_EQ(word0(1) & ELEM_SELECTED_MASK, 0u);
    EXPECT_NE(word0(2) & ELEM_SELECTED_MASK, 0u);
}

TEST_F(SelectEngine, ExcludeWindowInArrayKeepsMarksUnlessAsked)
{
    begin();
    structure("top");
    // The 1000 is the extent over both columns, so the second repeat sits 500 further on: the
    // cell's 100 to 200 becomes 600 to 700, inside the window from 550 to 800.
    array(2, 1, 1000, 100, "cell");
    ldbEndStructure();
    structure("cell");
    boundary({100, 100, 200, 100, 200, 200, 100, 200, 100, 100}, 0);
    ASSERT_NE(finish(), nullptr);
    asLayer();
    // The cell's boundary: the first element of structure 2.
    LayoutStructure *s = ldbFindStructure(lib_, 2);
    ASSERT_NE(s, nullptr);
    auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
    // Skips the structure's own head entry to reach its first element, whose entry holds the
    // record's block handle and its offset in ints. Both are copied before the unlocks, and
    // elementBlock is released first because s is itself read from the other block.
    const int32_t *entry = ints + s->elementIndex + LDB_ENTRY_INTS;
    HGLOBAL rb(static_cast<uint32_t>(entry[1]));
    int32_t offset = entry[2];
    GlobalUnlock(s->elementBlock);
    GlobalUnlock(s->block);
    auto mark = [&]() {
        auto *r = static_cast<int32_t *>(GlobalLock(rb)) + offset;
        uint32_t w = static_cast<uint32_t>(r[0]);
        GlobalUnlock(rb);
        return w & ELEM_SELECTED_MASK;
    };
    SelRequest req{};
    req.setBits = ELEM_SELECTED_MASK;
    req.clearBits = ELEM_SELECTED_MASK;
    const int32_t second[4] = {550, 0, 800, 1000};  // meets only the second repeat
    gSelRect = second;
    selApply(SEL_OR_MARKS | SEL_IN_WINDOW, &req, nullptr);
    EXPECT_NE(mark(), 0u);
    selApply(SEL_CLEAR_MARKS | SEL_IN_WINDOW, &req, nullptr);
    EXPECT_NE(mark(), 0u);                         // an exclude window leaves it
    EXPECT_EQ(req.clearBits, ELEM_SELECTED_MASK);  // the request is given back unchanged
    // Both repeats share the cell's one record, so clearing it through the second repeat also
    // unmarks the first, which lies outside the window. Hence the switch.
    gSelClearInArrays = 1;
    selApply(SEL_CLEAR_MARKS | SEL_IN_WINDOW, &req, nullptr);
    EXPECT_EQ(mark(), 0u);
    const int32_t nowhere[4] = {0, 0, 50, 50};
    gSelRect = nowhere;
    gSelClearInArrays = 0;
    selApply(SEL_OR_MARKS | SEL_IN_WINDOW, &req, nullptr);
    EXPECT_EQ(mark(), 0u);
}

TEST_F(SelectEngine, FirstDrawableStopsTheWalk)
{
    begin();
    structure("0");
    flashes(APT_ROUND, 100, 0, {100, 100});
    boundary({200, 200, 300, 200, 300, 300, 200, 200}, 0);
    boundary({400, 400, 500, 400, 500, 500, 400, 400}, 0);
    ASSERT_NE(finish(), nullptr);
    asLayer();
    SelRequest req{};
    req.setBits = ELEM_FILL_DARK_MASK;
    selApply(SEL_OR_MARKS | SEL_FIRST_DRAWABLE, &req, nullptr);
    EXPECT_EQ(word0(0) & ELEM_FILL_DARK_MASK, 0u);  // a flash list is not drawable
    EXPECT_NE(word0(1) & ELEM_FILL_DARK_MASK, 0u);
    EXPECT_EQ(word0(2) & ELEM_FILL_DARK_MASK, 0u);
}

TEST_F(SelectEngine, LoaderServicesAreTheDisplays)
{
    EXPECT_EQ(gLdrWalkApertures, &selWalkApertureUsage);
    // Both values fit a factor of 0.015: 10000 gives 150 and 2540 gives 38.1.
    gLdrDrawSetPickTolerance(10000);
    EXPECT_EQ(drawGetPickTolerance(), 150);
    gLdrDrawSetPickTolerance(2540);  // 38.1 rounds to 38
    EXPECT_EQ(drawGetPickTolerance(), 38);
    gPickTolerance = 1500;
    begin();
    structure("0");
    flashes(APT_ROUND, 100, 0, {100, 100}, ELEM_APT_DRAWN, 7);
    path({0, 0, 10, 10}, 12);
    ldbBeginNode();
    ldbSetAperture(40);
    std::vector<int32_t> tp = {0, 0};
    ASSERT_EQ(ldbAddCoords(1, tp.data(), 2), 0);
    ldbEndElement();
    ASSERT_NE(finish(), nullptr);
    // The walk writes by aperture index, so the array needs a slot for each possible index and
    // must start at zero.
    std::vector<int32_t> used(APT_SLOTS, 0);
    gLdrWalkApertures(handle_, lib_->topStructure, used.data());
    EXPECT_EQ(used[7], 1);
    EXPECT_EQ(used[12], 1);
    EXPECT_EQ(used[40], 0);  // a node counts no aperture
    EXPECT_EQ(used[0], 0);
}

}  // namespace
