// Highlight draws of the renderer (aperture highlight, erasing, extraction windows in array
// cells, per-flash marks), background elements, the single-flash mode, square thermals,
// small-flash rectangles and the outline check of figures and contour groups.
#include "render_fixture.h"

namespace {

const COLORREF BLACK = RGB(0, 0, 0);
const COLORREF GREEN = RGB(0, 255, 0);
const COLORREF BLUE = RGB(0, 0, 255);

using HighlightRender = RenderFixture;

TEST_F(HighlightRender, ApertureHighlightDrawsOnlyMarkedElementsInContrast)
{
    begin();
    structure("0");
    flashes(APT_SQUARE, 100, 0, {200, 200, 200, 800}, ELEM_APT_DRAWN | ELEM_SELECTED, 5);
    flashes(APT_SQUARE, 100, 0, {800, 200, 800, 800}, ELEM_APT_DRAWN, 6);
    element(LDB_BOUNDARY, {400, 400, 600, 400, 600, 600, 400, 600, 400, 400}, ELEM_APT_DRAWN | ELEM_SELECTED);
    element(LDB_BOUNDARY, {400, 50, 600, 50, 600, 150, 400, 150, 400, 50});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    gContrastColor = BLACK;
    gHiliteDrawing = 1;
    draw(canvas, "hilite.png");
    gHiliteDrawing = 0;
    EXPECT_EQ(at(canvas, 200, 200), BLACK);
    EXPECT_EQ(at(canvas, 200, 800), BLACK);
    EXPECT_EQ(at(canvas, 500, 500), BLACK);
    EXPECT_EQ(at(canvas, 800, 200), FX_WHITE);  // the other D-code
    EXPECT_EQ(at(canvas, 800, 800), FX_WHITE);
    EXPECT_EQ(at(canvas, 500, 100), FX_WHITE);  // unmarked boundary
    // Erasing draws the marked elements in the layer pen.
    gLayerTable[0].color = GREEN;
    gHiliteDrawing = gHiliteErasing = 1;
    draw(canvas);
    gHiliteDrawing = gHiliteErasing = 0;
    EXPECT_EQ(at(canvas, 200, 200), GREEN);
    EXPECT_EQ(at(canvas, 500, 500), GREEN);
    EXPECT_EQ(at(canvas, 800, 200), FX_WHITE);
    // An ordinary draw shows everything in the layer colour again.
    TestCanvas plain(104, 104);
    draw(plain);
    EXPECT_EQ(at(plain, 800, 200), GREEN);
    EXPECT_EQ(at(plain, 500, 100), GREEN);
}

TEST_F(HighlightRender, HighlightedGroupIsFilledThroughItsHeaderMark)
{
    begin();
    structure("0");
    ldbBeginGroup();
    ldbSetSubtype(0x8007);
    std::vector<int32_t> first = {200, 200};
    ASSERT_EQ(ldbAddCoords(1, first.data(), 2), 0);
    ldbOrFlags(ELEM_APT_DRAWN | ELEM_SELECTED);
    ldbEndElement();
    element(LDB_PATH, {200, 200, 800, 200, 800, 800});
    element(LDB_PATH, {800, 800, 200, 800, 200, 200});
    ldbEndGroup();
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    gContrastColor = BLACK;
    gHiliteDrawing = 1;
    draw(canvas);
    gHiliteDrawing = 0;
    EXPECT_EQ(at(canvas, 500, 500), BLACK);
    EXPECT_EQ(at(canvas, 100, 100), FX_WHITE);
}

TEST_F(HighlightRender, PerFlashMarksInExtractionHighlight)
{
    begin();
    structure("0");
    flashes(APT_SQUARE, 100, 0, {200, 500, 500, 500, 800, 500});
    ASSERT_NE(finish(), nullptr);
    int32_t *r = record(0);
    ASSERT_NE(r, nullptr);
    r[7 + 1 / 2] |= ELEM_SELECTED;  // flash 1: low half of the first mark word
    unlockRecord();
    TestCanvas canvas(104, 104);
    gContrastColor = BLACK;
    gXtrHighlighting = 1;
    draw(canvas);
    gXtrHighlighting = 0;
    EXPECT_EQ(at(canvas, 200, 500), FX_WHITE);
    EXPECT_EQ(at(canvas, 500, 500), BLACK);
    EXPECT_EQ(at(canvas, 800, 500), FX_WHITE);
}

// Inside an array only the cells that the last window they meet includes are highlighted.
TEST_F(HighlightRender, ExtractionWindowsDecideInsideArrayCells)
{
    begin();
    structure("top");
    array(3, 1, 900, 100, "cell");
    ldbEndStructure();
    structure("cell");
    element(LDB_BOUNDARY, {50, 400, 250, 400, 250, 600, 50, 600, 50, 400}, ELEM_APT_DRAWN | ELEM_SELECTED);
    flashes(APT_SQUARE, 100, 0, {150, 800}, ELEM_APT_DRAWN);
    ASSERT_NE(finish(), nullptr);
    // Mark the flash of the cell (the cell structure is not the top one).
    LayoutStructure *s = ldbFindStructure(lib_, 2);
    ASSERT_NE(s, nullptr);
    auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
    const int32_t *entry = ints + s->elementIndex + 2 * LDB_ENTRY_INTS;
    HGLOBAL rb(static_cast<uint32_t>(entry[1]));
    auto *fr = static_cast<int32_t *>(GlobalLock(rb)) + entry[2];
    fr[7] |= ELEM_SELECTED << 16;
    GlobalUnlock(rb);
    GlobalUnlock(s->elementBlock);
    GlobalUnlock(s->block);
    // Cells at x offsets 0, 300, 600. Window 0 includes all; window 1 excludes the middle cell.
    gXtrWindows.count = 2;
    gXtrWindows.rect[0] = {0, 0, 1000, 1000};
    gXtrWindows.include[0] = 1;
    gXtrWindows.rect[1] = {300, 0, 600, 1000};
    gXtrWindows.include[1] = 0;
    TestCanvas canvas(104, 104);
    gContrastColor = BLACK;
    gXtrHighlighting = 1;
    draw(canvas, "xtr_array.png");
    gXtrHighlighting = 0;
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        COLORREF expected = c == 1 ? FX_WHITE : BLACK;
        EXPECT_EQ(at(canvas, 150 + 300 * c, 500), expected);
        EXPECT_EQ(at(canvas, 150 + 300 * c, 800), expected);
    }
}

TEST_F(HighlightRender, BackgroundElementsUseTheBackgroundPen)
{
    gdiSetSlotColour(PEN_SLOT_BACKGROUND, BLUE);
    begin();
    structure("0");
    element(LDB_BOUNDARY, {100, 100, 900, 100, 900, 900, 100, 900, 100, 100});
    element(LDB_BOUNDARY, {400, 400, 600, 400, 600, 600, 400, 600, 400, 400},
            ELEM_APT_DRAWN | ELEM_BACKGROUND);
    flashes(APT_SQUARE, 100, 0, {200, 800}, ELEM_APT_DRAWN | ELEM_BACKGROUND);
    element(LDB_BOUNDARY, {700, 150, 850, 150, 850, 300, 700, 300, 700, 150});
    ASSERT_NE(finish(), nullptr);
    gLayerTable[0].color = GREEN;
    TestCanvas canvas(104, 104);
    draw(canvas);
    EXPECT_EQ(at(canvas, 500, 500), BLUE);
    EXPECT_EQ(at(canvas, 200, 800), BLUE);
    EXPECT_EQ(at(canvas, 300, 300), GREEN);
    EXPECT_EQ(at(canvas, 780, 220), GREEN);  // the layer pen is back after them
}

TEST_F(HighlightRender, SingleFlashModeDrawsOneFlashAtThePoint)
{
    begin();
    structure("0");
    flashes(APT_SQUARE, 100, 0, {200, 200, 800, 800});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    gDrawOneFlash = 1;
    gOneFlashPoint = {500, 300};
    gDrawAbort = 1;  // the single flash starts unaborted
    draw(canvas);
    gDrawOneFlash = 0;
    EXPECT_EQ(at(canvas, 500, 300), FX_RED);
    EXPECT_EQ(at(canvas, 200, 200), FX_WHITE);
    EXPECT_EQ(at(canvas, 800, 800), FX_WHITE);
}

TEST_F(HighlightRender, SquareThermalIsFourBars)
{
    gPickTolerance = 60;
    begin();
    structure("0");
    flashes(APT_THMSQ, 400, 300, {500, 500});
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas, "thmsq.png");
    gPickTolerance = 1500;
    // Bars of 300 x 60 centred 200 away from the point, on each side.
    EXPECT_EQ(at(canvas, 500, 700), FX_RED);
    EXPECT_EQ(at(canvas, 500, 300), FX_RED);
    EXPECT_EQ(at(canvas, 700, 500), FX_RED);
    EXPECT_EQ(at(canvas, 300, 500), FX_RED);
    EXPECT_EQ(at(canvas, 620, 700), FX_RED);    // along the top bar
    EXPECT_EQ(at(canvas, 500, 500), FX_WHITE);  // the centre is open
    EXPECT_EQ(at(canvas, 700, 700), FX_WHITE);  // and the corners
    EXPECT_EQ(at(canvas, 500, 780), FX_WHITE);  // beyond the bar's width
}

TEST_F(HighlightRender, FlashRectsOnlyBelowTheLimits)
{
    TestCanvas canvas(104, 104);
    int32_t rec[8] = {7, 2 << 16, APT_RECT << 16, 40, 20, 0, 0, 0};  // 4 x 2 pixels
    POINT pts[2] = {{300, 300}, {700, 700}};
    gdiSelectSlot(canvas.dc, PEN_SLOT_RED);
    EXPECT_EQ(drawFlashRects(canvas.dc, pts, 2, rec, 5, 5), 0);
    EXPECT_EQ(at(canvas, 300, 300), FX_RED);
    EXPECT_EQ(at(canvas, 700, 700), FX_RED);
    EXPECT_EQ(at(canvas, 500, 500), FX_WHITE);
    TestCanvas other(104, 104);
    gdiSelectSlot(other.dc, PEN_SLOT_RED);
    EXPECT_EQ(drawFlashRects(other.dc, pts, 2, rec, 4, 5), 1);  // X reaches its limit
    EXPECT_EQ(at(other, 300, 300), FX_WHITE);
}

class OutlineCheck : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        savedBits_ = gPoexCheckBits;
        savedRadius_ = gErrorRadius;
        gPoexCheckBits = APP_POEX_SELF_AND_REENTRANT;
        gErrorRadius = 4;
        gdiSetSlotColour(PEN_SLOT_ERROR, BLUE);
        gErrorColor = BLUE;
    }
    void TearDown() override
    {
        gPoexCheckBits = savedBits_;
        gErrorRadius = savedRadius_;
        RenderFixture::TearDown();
    }
    int savedBits_ = 0, savedRadius_ = 0;
};

// A boundary whose reverse hole crosses its edge fails the check as a figure: drawn as
// outlines in the error colour, nothing filled; with the check off it is filled again.
TEST_F(OutlineCheck, FailingFigureIsDrawnAsErrorOutline)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {100, 100, 700, 100, 700, 700, 100, 700, 100, 100});
    element(LDB_BOUNDARY, {500, 300, 900, 300, 900, 500, 500, 500, 500, 300});
    ASSERT_NE(finish(), nullptr);
    int32_t *r = record(1);
    ASSERT_NE(r, nullptr);
    unlockRecord();
    // Make the second element a reverse outline, as the select engine does.
    LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
    auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
    int32_t &word = ints[s->elementIndex + 2 * LDB_ENTRY_INTS];
    word = (word & ~0xFF) | LDB_HI_BOUNDARY;
    GlobalUnlock(s->elementBlock);
    GlobalUnlock(s->block);
    TestCanvas canvas(104, 104);
    draw(canvas, "figure_error.png");
    EXPECT_EQ(at(canvas, 300, 400), FX_WHITE);  // not filled
    EXPECT_EQ(at(canvas, 100, 400), BLUE);      // the outer outline
    EXPECT_EQ(at(canvas, 900, 400), BLUE);      // the hole's outline
    int32_t *first = record(0);
    EXPECT_NE(static_cast<uint32_t>(first[0]) & 0x40000000u, 0u);
    unlockRecord();
    gPoexCheckBits = APP_POEX_OFF;
    TestCanvas again(104, 104);
    draw(again);
    EXPECT_EQ(at(again, 300, 400), FX_RED);
    EXPECT_EQ(at(again, 600, 400), FX_WHITE);  // inside both: even-odd
    EXPECT_EQ(at(again, 800, 400), FX_RED);
    first = record(0);
    EXPECT_EQ(static_cast<uint32_t>(first[0]) & 0x40000000u, 0u);  // the mark is cleared
    unlockRecord();
}

TEST_F(OutlineCheck, CleanFigureIsMarkedPassedAndFilled)
{
    begin();
    structure("0");
    element(LDB_BOUNDARY, {100, 100, 900, 100, 900, 900, 100, 900, 100, 100});
    element(LDB_BOUNDARY, {300, 300, 700, 300, 700, 700, 300, 700, 300, 300});
    ASSERT_NE(finish(), nullptr);
    LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
    auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
    int32_t &word = ints[s->elementIndex + 2 * LDB_ENTRY_INTS];
    word = (word & ~0xFF) | LDB_HI_BOUNDARY;
    GlobalUnlock(s->elementBlock);
    GlobalUnlock(s->block);
    TestCanvas canvas(104, 104);
    draw(canvas);
    EXPECT_EQ(at(canvas, 200, 500), FX_RED);
    EXPECT_EQ(at(canvas, 500, 500), FX_WHITE);
    int32_t *first = record(0);
    EXPECT_NE(static_cast<uint32_t>(first[0]) & 0x80000000u, 0u);
    unlockRecord();
}

TEST_F(OutlineCheck, FailingContourGroupIsOutlinedWithACircle)
{
    begin();
    structure("0");
    ldbBeginGroup();
    ldbSetSubtype(0x8007);
    std::vector<int32_t> first = {200, 200};
    ASSERT_EQ(ldbAddCoords(1, first.data(), 2), 0);
    ldbOrFlags(ELEM_APT_DRAWN);
    ldbEndElement();
    element(LDB_PATH, {200, 200, 800, 800, 800, 200});  // a bow tie
    element(LDB_PATH, {800, 200, 200, 800, 200, 200});
    ldbEndGroup();
    ASSERT_NE(finish(), nullptr);
    TestCanvas canvas(104, 104);
    draw(canvas, "group_error.png");
    EXPECT_EQ(at(canvas, 700, 500), FX_WHITE);  // not filled
    EXPECT_EQ(at(canvas, 800, 500), BLUE);      // outline in the error colour
    int circle = 0;
    for (int y = 0; y < 104; ++y)
        for (int x = 0; x < 104; ++x)
            if (canvas.at(x, y) == BLUE) ++circle;
    EXPECT_GT(circle, 100);  // four sides of 60 pixels at least, the circle on top
    int32_t *header = record(0);
    EXPECT_NE(static_cast<uint32_t>(header[0]) & 0x40000000u, 0u);
    unlockRecord();
}

// Rectangle hit tests: strict overlap, widening, one-point elements, other kinds.
TEST(SelectHits, ElementHitsRect)
{
    struct Case {
        int kind;
        std::vector<int32_t> words;  // the record
        int32_t rect[4];
        int expected;
    };
    // Path header: 5 ints (length, count | layer, datatype, width, height).
    const Case cases[] = {
        {LDB_PATH, {5, 2 << 16, 0, 0, 0, 0, 0, 100, 0}, {50, -10, 60, 10}, 1},
        {LDB_PATH, {5, 2 << 16, 0, 0, 0, 0, 0, 100, 0}, {100, 0, 200, 10}, 0},   // touches the end
        {LDB_PATH, {5, 2 << 16, 0, 20, 0, 0, 0, 100, 0}, {110, 0, 200, 10}, 1},  // widened by 20
        {LDB_PATH, {5, 2 << 16, 0, 0, 0, 0, 0, 100, 0}, {0, 1, 100, 10}, 0},     // flat box, touching
        {LDB_BOUNDARY, {5, 1 << 16, 0, 0, 0, 50, 50}, {0, 0, 100, 100}, 0},      // one point never hits
        {LDB_SREF, {7, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1}, 1},                      // no test of its own
    };
    for (const auto &c : cases) {
        std::vector<int32_t> rec = c.words;
        EXPECT_EQ(selElementHitsRect(c.kind, rec.data(), c.rect, 0, nullptr), c.expected)
            << c.kind << " " << c.rect[0] << "," << c.rect[1];
    }
}

TEST(SelectHits, OffsetModeShiftsPoints)
{
    int32_t rec[9] = {5, 2 << 16, 0, 0, 0, 0, 0, 100, 0};
    int32_t rect[4] = {1050, -10, 1060, 10};
    EXPECT_EQ(selElementHitsRect(LDB_PATH, rec, rect, 0, nullptr), 0);
    selBeginOffset(POINT{1000, 0});
    EXPECT_EQ(selElementHitsRect(LDB_PATH, rec, rect, 0, nullptr), 1);
    selEndOffset();
    EXPECT_EQ(selElementHitsRect(LDB_PATH, rec, rect, 0, nullptr), 0);
}

TEST(SelectHits, FlashMarksFollowTheFlagWord)
{
    // Three square flashes of 10 at x = 0, 100, 200; header 7 + 2 mark words.
    int32_t rec[15] = {9, 3 << 16, APT_SQUARE << 16, 10, 10, 0, 0, 0, 0, 0, 0, 100, 0, 200, 0};
    int32_t rect[4] = {90, -10, 210, 10};
    SelRequest req{};
    req.setBits = 0x04000000u;
    EXPECT_EQ(selElementHitsRect(LDB_FLASHES, rec, rect, SEL_OR_MARKS, &req), 1);
    EXPECT_EQ(static_cast<uint32_t>(rec[7]), 0x00000400u);  // flash 1 (low half) only
    EXPECT_EQ(static_cast<uint32_t>(rec[8]), 0x04000000u);  // flash 2 (high half)
    req.clearBits = 0x04000000u;
    int32_t all[4] = {-100, -100, 300, 100};
    EXPECT_EQ(selElementHitsRect(LDB_FLASHES, rec, all, SEL_CLEAR_MARKS, &req), 1);
    EXPECT_EQ(rec[7], 0);
    EXPECT_EQ(rec[8], 0);
    int32_t none[4] = {300, 300, 400, 400};
    EXPECT_EQ(selElementHitsRect(LDB_FLASHES, rec, none, SEL_OR_MARKS, &req), 0);
}

TEST(SelectHits, PointsHitRectExtentsByType)
{
    struct Case {
        int type;
        int32_t sizes[4];
        int32_t rectX1;  // rectangle from rectX1 to rectX1 + 10 across y = 0
        int expected;
    };
    const Case cases[] = {
        {APT_ROUND, {100, 0, 0, 0}, 49, 1},     {APT_ROUND, {100, 0, 0, 0}, 50, 0},
        {APT_RECT, {40, 200, 0, 0}, 19, 1},     {APT_RECT, {40, 200, 0, 0}, 20, 0},
        {APT_TARGET, {100, 100, 0, 0}, 99, 1},  {APT_DONUT, {20, 100, 0, 0}, 49, 1},
        {APT_CUSTOM, {20, 20, 500, 0}, 505, 1}, {APT_CUSTOM, {20, 20, 500, 0}, 5, 0},
        {APT_POEX, {100, 100, 0, 0}, 1, 0},     {APT_SQUARE, {100, 100, 0, 0}, 1, 1},
    };
    POINT p{0, 0};
    for (const auto &c : cases) {
        int32_t rect[4] = {c.rectX1, -5, c.rectX1 + 10, 5};
        EXPECT_EQ(selPointsHitRect(c.type, 1, c.sizes, &p, rect), c.expected) << c.type << " " << c.rectX1;
    }
}

}  // namespace
