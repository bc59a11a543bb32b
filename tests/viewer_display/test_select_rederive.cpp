// Re-derive and display conversion of the select engine: element kinds and sizes follow the
// aperture table, the structure box grows by the flashes, area-fill display modes convert
// kinds and Normal mode turns them back, and custom-aperture boxes follow the orientation.
#include "render_fixture.h"

#include "common/gerber_reader.h"
#include "viewer/data/aperture_table.h"
#include "viewer/display/display_api.h"

namespace {

// Fixes the scale so that a size of 0.02 becomes 200 database units (0.02 * 10000000 / 1000) and
// starts each test with empty aperture tables. A drawing test fills the aperture table, builds
// elements between begin() and finish(), calls asLayer(), runs the select engine and reads the
// element words back.
class SelectRederive : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        savedScale_ = gAptScale;
        savedDivisor_ = gGbrCoordDivisor;
        gAptScale = 10000000;
        gGbrCoordDivisor = 10000;  // aperture sizes / 1000 = database units
        aptFreeTables();
        aptClearTables();
    }
    // The tables, the mode and the scales are globals, so they are put back here even after a
    // failed assertion. Layer 0 lets go of the library handle before the base class cleans up, so
    // it does not refer to the library during that step.
    void TearDown() override
    {
        aptFreeTables();
        aptClearTables();
        gLayerTable[0].library = HGLOBAL{};
        gMode274 = 0;
        gAptScale = savedScale_;
        gGbrCoordDivisor = savedDivisor_;
        // Set only once customAperture has saved slot 0. Without the check, a test that never
        // called it would overwrite the entry with zeros.
        if (restoreEntry_) {
            gCustomApertureTable[0] = savedEntry_;
            gCustomApertureCount = savedCount_;
        }
        RenderFixture::TearDown();
    }
    // Needs finish() first, since lib_ is dereferenced and handle_ goes into layer 0.
    void asLayer()
    {
        gLayerTable[0].library = handle_;
        gLayerTable[0].topStructure = lib_->topStructure;
        gLayerTable[0].shown = 1;
    }
    // The kind is the low 8 bits of the element's table entry. Entry 0 is stepped over, so element
    // n sits at entry n + 1. Gives -1 if the structure is not found. ldbFindStructure returns with
    // the structure's block locked, hence the second unlock.
    int kindOf(int n)
    {
        LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
        if (!s) return -1;
        auto *ints = static_cast<int32_t *>(GlobalLock(s->elementBlock));
        int kind = ints[s->elementIndex + LDB_ENTRY_INTS * (n + 1)] & 0xFF;
        GlobalUnlock(s->elementBlock);
        GlobalUnlock(s->block);
        return kind;
    }
    // A missing record reads as 0. The tests find the flags in word 0, the datatype or flash shape
    // in the high half of word 2, and the sizes in words 3 and 4.
    int32_t word(int n, int w)
    {
        int32_t *r = record(n);
        int32_t v = r ? r[w] : 0;
        unlockRecord();
        return v;
    }
    // pts holds x, y pairs, and the count passed on is of numbers, not points: three corners give
    // 6. A fatal failure in here returns only from this helper, and the calling test goes on.
    void shape(int kind, std::vector<int32_t> pts, int aperture)
    {
        switch (kind) {
        case LDB_BOUNDARY:
            ldbBeginBoundary();
            break;
        case LDB_PATH:
            ldbBeginPath();
            break;
        default:
            FAIL() << kind;
        }
        ldbSetAperture(aperture);
        ASSERT_EQ(ldbAddCoords(1, pts.data(), static_cast<int>(pts.size())), 0);
        ldbOrFlags(ELEM_APT_DRAWN);
        ldbEndElement();
    }
    // Aperture slot `slot` becomes a custom aperture whose library holds one box from
    // (10, 20) to (110, 60); the custom entry is given back at the end of the test.
    void customAperture(int slot)
    {
        ASSERT_NE(ldbBeginLibrary("c.gbr"), nullptr);
        structure("C");
        shape(LDB_BOUNDARY, {10, 20, 110, 20, 110, 60, 10, 60, 10, 20}, 0);
        ldbEndStructure();
        HGLOBAL custom = ldbEndLibrary();
        ASSERT_TRUE(custom);
        auto *clib = static_cast<LayoutLibrary *>(GlobalLock(custom));
        ASSERT_NE(clib, nullptr);
        // Copied while clib is still locked, because the custom entry needs it after the unlock.
        int top = clib->topStructure;
        LayoutStructure *cs = ldbFindStructure(clib, top);
        ASSERT_NE(cs, nullptr);
        // Min x, min y, max x, max y, set by hand. They give a width of 100, a height of 40 and
        // the centre (60, 40) that the tests below count on.
        cs->bbox[0] = 10;
        cs->bbox[1] = 20;
        cs->bbox[2] = 110;
        cs->bbox[3] = 60;
        GlobalUnlock(cs->block);
        GlobalUnlock(custom);
        savedEntry_ = gCustomApertureTable[0];
        savedCount_ = gCustomApertureCount;
        restoreEntry_ = true;
        gCustomApertureTable[0].library = custom;
        gCustomApertureTable[0].topStructure = top;
        gCustomApertureTable[0].orientation = 0;
        // Both sizes are 0, so a size that a test reads back later has to come from the library's
        // box.
        aptSetRecord(HWND{}, slot, "Custom", 0.0, 0.0, nullptr);
        auto *r = static_cast<ApertureRecord *>(GlobalLock(gApertureTable[slot]));
        ASSERT_NE(r, nullptr);
        r->sizeY = 0;        // the custom entry
        r->stringIndex = 0;  // a name of its own
        GlobalUnlock(gApertureTable[slot]);
    }
    int32_t savedScale_ = 0, savedDivisor_ = 0;
    CustomApertureEntry savedEntry_{};
    int32_t savedCount_ = 0;
    bool restoreEntry_ = false;
};

TEST_F(SelectRederive, FlashListsTakeTheirApertureSizesAndGrowTheBox)
{
    aptSetRecord(HWND{}, 0, "Rect", 0.02, 0.01, nullptr);
    aptSetRecord(HWND{}, 1, "Round", 0.05, 0.0, nullptr);
    begin();
    structure("0");
    // Written as round with size 0, so the table has to supply everything: aperture 0 turns this
    // list into a rect of 200 by 100, and aperture 1 gives the next one a diameter of 500.
    flashes(APT_ROUND, 0, 0, {500, 500, 900, 900}, ELEM_APT_DRAWN, 0);
    flashes(APT_ROUND, 0, 0, {100, 100}, ELEM_APT_DRAWN, 1);
    flashes(APT_ROUND, 7, 7, {300, 300}, ELEM_APT_DRAWN, 5);  // D15: no record
    ASSERT_NE(finish(), nullptr);
    asLayer();
    selApply(SEL_REDERIVE, nullptr, nullptr);
    EXPECT_EQ((static_cast<uint32_t>(word(0, 2)) >> 16), static_cast<uint32_t>(APT_RECT));
    EXPECT_EQ(word(0, 3), 200);
    EXPECT_EQ(word(0, 4), 100);
    EXPECT_EQ(static_cast<uint32_t>(word(0, 0)) & 0xFFFF0000u, 0x00010000u);
    EXPECT_EQ((static_cast<uint32_t>(word(1, 2)) >> 16), static_cast<uint32_t>(APT_ROUND));
    EXPECT_EQ(word(1, 3), 500);
    // The 7 by 7 written into the list does not survive when its aperture has no record.
    EXPECT_EQ(word(2, 3), 0);
    EXPECT_EQ(word(2, 4), 0);
    LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
    ASSERT_NE(s, nullptr);
    // The round flash at (100, 100) reaches 250 to the left, to -150. The rect at (900, 900)
    // reaches 1000 in x and 950 in y.
    EXPECT_LE(s->bbox[0], 100 - 250);  // the round flash's half size
    EXPECT_GE(s->bbox[2], 900 + 100);  // the rect's half width
    EXPECT_GE(s->bbox[3], 900 + 50);
    GlobalUnlock(s->block);
}

TEST_F(SelectRederive, RederivedFlashesDrawAtTheirApertureSize)
{
    aptSetRecord(HWND{}, 0, "Rect", 0.02, 0.01, nullptr);  // 200 x 100
    begin();
    structure("0");
    flashes(APT_ROUND, 0, 0, {500, 500}, 0, 0);  // as the loader leaves it: no sizes yet
    ASSERT_NE(finish(), nullptr);
    asLayer();
    // No selApply here: the refresh has to fill in the sizes before the drawing needs them.
    selRefreshMarks();
    TestCanvas canvas(104, 104);
    draw(canvas, "rederive_rect.png");
    EXPECT_EQ(at(canvas, 500, 500), FX_RED);
    // The flash covers 400 to 600 in x and 450 to 550 in y. With width and height swapped, this
    // check and the next would both fail.
    EXPECT_EQ(at(canvas, 580, 500), FX_RED);    // inside the half width
    EXPECT_EQ(at(canvas, 500, 580), FX_WHITE);  // beyond the half height
    EXPECT_EQ(at(canvas, 640, 500), FX_WHITE);
}

// Four of the five elements start as a kind their aperture does not allow and must be converted.
// The last is a path already and only gains its datatype and sizes.
TEST_F(SelectRederive, ApertureTypeDecidesKindsAndWidths)
{
    aptSetRecord(HWND{}, 0, "Poex", 0.0, 0.0, nullptr);
    aptSetRecord(HWND{}, 1, "Round", 0.03, 0.0, nullptr);
    aptSetRecord(HWND{}, 2, "Poin", 0.0, 0.0, nullptr);
    aptSetRecord(HWND{}, 3, "Rect", 0.04, 0.02, nullptr);
    begin();
    structure("0");
    shape(LDB_PATH, {0, 0, 100, 0, 100, 100}, 0);            // Poex path: dark polygon
    shape(LDB_BOUNDARY, {200, 200, 300, 200, 300, 300}, 1);  // stroked aperture: path
    shape(LDB_PATH, {400, 400, 500, 400, 500, 500}, 2);      // Poin path: reverse polygon
    shape(LDB_BOUNDARY, {600, 600, 700, 600}, 8);            // undefined: plain path
    shape(LDB_PATH, {800, 800, 900, 800}, 3);
    ASSERT_NE(finish(), nullptr);
    asLayer();
    selApply(SEL_REDERIVE, nullptr, nullptr);
    struct Case {
        int n, kind;
        // High half of word 2: 7 for the filled polygons, 1 for paths stroked with a known
        // aperture, 0 for the path whose aperture has no record.
        uint32_t datatype;
    } cases[] = {
        {0, LDB_BOUNDARY, 7}, {1, LDB_PATH, 1}, {2, LDB_HI_BOUNDARY, 7}, {3, LDB_PATH, 0}, {4, LDB_PATH, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(kindOf(c.n), c.kind);
        EXPECT_EQ(static_cast<uint32_t>(word(c.n, 2)) >> 16, c.datatype);
    }
    EXPECT_EQ(word(1, 3), 300);
    EXPECT_EQ(word(1, 4), 0);  // a round aperture's second word is its Y
    EXPECT_EQ(word(4, 3), 400);
    EXPECT_EQ(word(4, 4), 200);
    // Of the three paths, only the one with the Rect aperture carries the rectangle mark.
    EXPECT_NE(static_cast<uint32_t>(word(4, 0)) & ELEM_RECT_APT_MASK, 0u);
    EXPECT_EQ(static_cast<uint32_t>(word(1, 0)) & ELEM_RECT_APT_MASK, 0u);
    EXPECT_EQ(static_cast<uint32_t>(word(3, 0)) & ELEM_RECT_APT_MASK, 0u);
}

// The modes run one after another on the same elements, so each conversion starts from what the
// last one left: paths, dark boundaries, one of them reversed, paths again. Normal mode therefore
// has to undo a chain of conversions, not just one.
TEST_F(SelectRederive, AreaFillModesConvertAndNormalRestores)
{
    aptSetRecord(HWND{}, 0, "Round", 0.01, 0.0, nullptr);
    begin();
    structure("0");
    shape(LDB_PATH, {0, 0, 100, 0, 100, 100, 0, 0}, 0);
    shape(LDB_PATH, {200, 200, 300, 200, 300, 300, 200, 200}, 0);
    ASSERT_NE(finish(), nullptr);
    asLayer();
    selRefreshMarks();
    EXPECT_EQ(kindOf(0), LDB_PATH);
    EXPECT_EQ(kindOf(1), LDB_PATH);

    gMode274 = 1;
    selApplyDisplayMode();
    EXPECT_EQ(kindOf(0), LDB_BOUNDARY);
    EXPECT_EQ(kindOf(1), LDB_BOUNDARY);
    EXPECT_EQ(static_cast<uint32_t>(word(1, 2)) >> 16, 7u);

    gMode274 = 2;  // only the first drawable element is dark
    selApplyDisplayMode();
    EXPECT_EQ(kindOf(0), LDB_BOUNDARY);
    EXPECT_EQ(kindOf(1), LDB_HI_BOUNDARY);
    EXPECT_NE(static_cast<uint32_t>(word(0, 0)) & ELEM_FILL_DARK_MASK, 0u);
    EXPECT_NE(static_cast<uint32_t>(word(1, 0)) & ELEM_FILL_REVERSE_MASK, 0u);

    gMode274 = 0;
    selApplyDisplayMode();
    // Element 0 was the dark one and element 1 the reverse one; each must end with neither mark.
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kindOf(n), LDB_PATH);
        EXPECT_EQ(static_cast<uint32_t>(word(n, 0)) & (ELEM_FILL_DARK_MASK | ELEM_FILL_REVERSE_MASK), 0u);
        EXPECT_EQ(word(n, 3), 100);  // re-derived again as a stroked path
    }
}

// Orientations 0 to 3 are counter-clockwise quarter turns. For 1, (x, y) becomes (-y, x), so the
// corners (10, 20) and (110, 60) land on (-20, 10) and (-60, 110). They must be put in order
// before the width comes out as -20 - (-60) = 40. Orientation 4 mirrors x: the sizes stay and the
// centre moves to (-60, 40).
TEST_F(SelectRederive, CustomApertureBoxFollowsOrientationAndIsOrdered)
{
    // A fatal failure inside the helper would not stop the test by itself; this macro makes it do
    // so.
    ASSERT_NO_FATAL_FAILURE(customAperture(4));
    struct Case {
        int orientation;
        int32_t w, h, cx, cy;
    } cases[] = {
        {0, 100, 40, 60, 40},  {1, 40, 100, -40, 60}, {2, 100, 40, -60, -40},
        {3, 40, 100, 40, -60}, {4, 100, 40, -60, 40},
    };
    gSelLayerNo = 1;
    gSelAptIndex = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orientation);
        gCustomApertureTable[0].orientation = c.orientation;
        // No case expects -1, so a number left unwritten shows up.
        int32_t sizes[4] = {-1, -1, -1, -1};
        selCustomAptBox(sizes);
        EXPECT_EQ(sizes[0], c.w);
        EXPECT_EQ(sizes[1], c.h);
        EXPECT_EQ(sizes[2], c.cx);
        EXPECT_EQ(sizes[3], c.cy);
    }
    gSelAptIndex = 5;  // no record: sizes 0, centre kept
    int32_t none[4] = {9, 9, 3, 4};
    selCustomAptBox(none);
    EXPECT_EQ(none[0], 0);
    EXPECT_EQ(none[1], 0);
    EXPECT_EQ(none[2], 3);
    EXPECT_EQ(none[3], 4);
}

// A custom aperture has no sizes: a draw with one (a rectangle with a hole, say) sweeps the
// rectangle of the aperture's box, so it is drawn as wide as that box and the structure's box
// grows by its half sizes.
TEST_F(SelectRederive, DrawWithACustomApertureSweepsItsBox)
{
    // The custom library is completed in here before begin() starts the drawing's own.
    ASSERT_NO_FATAL_FAILURE(customAperture(4));
    begin();
    structure("0");
    shape(LDB_PATH, {200, 500, 800, 500}, 4);
    ASSERT_NE(finish(), nullptr);
    asLayer();
    selRefreshMarks();
    EXPECT_EQ(word(0, 3), 100);
    EXPECT_EQ(word(0, 4), 40);
    EXPECT_NE(static_cast<uint32_t>(word(0, 0)) & ELEM_RECT_APT_MASK, 0u);
    LayoutStructure *s = ldbFindStructure(lib_, lib_->topStructure);
    ASSERT_NE(s, nullptr);
    // The path runs from (200, 500) to (800, 500). Half of 100 widens x to 150 and 850, and half
    // of 40 widens y to 480 and 520. The custom box's own centre (60, 40) does not shift the
    // result.
    EXPECT_EQ(s->bbox[0], 150);
    EXPECT_EQ(s->bbox[1], 480);
    EXPECT_EQ(s->bbox[2], 850);
    EXPECT_EQ(s->bbox[3], 520);
    GlobalUnlock(s->block);
    TestCanvas canvas(104, 104);
    draw(canvas, "custom_draw.png");
    // y 510 is within the half height of 20, and x 170 lies before the first point at 200 but
    // inside the swept end at 150. y 560 is past the edge at 520.
    EXPECT_EQ(at(canvas, 500, 510), FX_RED);
    EXPECT_EQ(at(canvas, 170, 500), FX_RED) << "the flat end of the rectangle";
    EXPECT_EQ(at(canvas, 500, 560), FX_WHITE);
}

}  // namespace
