// View painting: negative layers flood the view and draw their data in the background,
// scratch layers erase, the grid and its spacing guard and one-time warning, the fallback
// extents of a job without data, the fill toggle.
#include "render_fixture.h"

#include <cstring>

#include "platform/win/messagebox.h"
#include "viewer/data/job_file.h"
#include "viewer/display/view_paint.h"

namespace {

const COLORREF BLUE = RGB(0, 0, 255);
const COLORREF GREEN = RGB(0, 255, 0);

// Saves the first three layer table entries and the job flag before each test and puts them back
// afterwards. Both are globals, so without this a layer filled here would still be painted by a
// later test.
class ViewPaint : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        for (int i = 0; i < 3; ++i) saved_[i] = gLayerTable[i];
        savedJob_ = gJobLoaded;
        gJobLoaded = 1;
        gGridOn = 0;
        gdiSetSlotColour(PEN_SLOT_BACKGROUND, FX_WHITE);
    }
    void TearDown() override
    {
        // The table entries go back before the libraries are freed, so the table does not keep a
        // handle to a library that is gone.
        for (int i = 0; i < 3; ++i) gLayerTable[i] = saved_[i];
        gJobLoaded = savedJob_;
        gGridOn = 0;
        for (HGLOBAL h : libs_) ldbFreeLibrary(h);
        lib_ = nullptr;
        RenderFixture::TearDown();
    }
    // A library of one boundary as layer i.
    void layer(int i, int polarity, COLORREF colour, std::vector<int32_t> pts)
    {
        // An ASSERT in this void helper leaves only the helper. The calling test carries on, with
        // the layer entry unfilled.
        ASSERT_NE(ldbBeginLibrary("l.gbr"), nullptr);
        structure("0");
        element(LDB_BOUNDARY, pts);
        ldbEndStructure();
        HGLOBAL h = ldbEndLibrary();
        ASSERT_TRUE(h);
        libs_.push_back(h);
        auto *lib = static_cast<LayoutLibrary *>(GlobalLock(h));
        LayerEntry &e = gLayerTable[i];
        std::snprintf(e.path, sizeof e.path, "layer%d.gbr", i);
        e.library = h;
        // The top structure is read from the locked block, so it has to be copied into the entry
        // before GlobalUnlock.
        e.topStructure = lib->topStructure;
        e.shown = 1;
        e.polarity = polarity;
        e.color = colour;
        GlobalUnlock(h);
    }
    LayerEntry saved_[3];
    int savedJob_ = 0;
    std::vector<HGLOBAL> libs_;
};

TEST_F(ViewPaint, NegativeLayerFloodsThenPaintAndScratchLayers)
{
    // Polarity -1 floods the drawing rectangle blue and paints the square 100..500 in the white
    // background. Layer 1 then covers 400..900 in red, so (450, 450), which lies in both squares,
    // ends up red. Layer 2 has polarity 0, so its green never shows: 700..800 turns white inside
    // the red.
    layer(0, -1, BLUE, {100, 100, 500, 100, 500, 500, 100, 500, 100, 100});
    layer(1, 1, FX_RED, {400, 400, 900, 400, 900, 900, 400, 900, 400, 400});
    layer(2, 0, GREEN, {700, 700, 800, 700, 800, 800, 700, 800, 700, 700});
    TestCanvas canvas(104, 104);
    EXPECT_EQ(viewPaint(HWND{}, canvas.dc), 0);
    if (const char *dir = std::getenv("VELTO_RENDER_PNG_DIR"))  // optional, for a look
        gdiSaveSurfacePng(canvas.surface, (std::string(dir) + "/paint_negative.png").c_str());
    EXPECT_EQ(at(canvas, 50, 950), BLUE);  // the flood
    EXPECT_EQ(canvas.at(2, 2), BLUE);      // over the whole drawing rectangle
    EXPECT_EQ(canvas.at(101, 101), BLUE);
    EXPECT_EQ(canvas.at(0, 0), FX_WHITE);       // the margin is clipped
    EXPECT_EQ(at(canvas, 200, 200), FX_WHITE);  // negative data in the background
    EXPECT_EQ(at(canvas, 450, 450), FX_RED);    // the later layer on top
    EXPECT_EQ(at(canvas, 600, 600), FX_RED);
    EXPECT_EQ(at(canvas, 750, 750), FX_WHITE);  // the scratch layer erases
}

TEST_F(ViewPaint, NothingWithoutAJob)
{
    layer(0, 1, FX_RED, {100, 100, 500, 100, 500, 500, 100, 500, 100, 100});
    // The layer is filled in before the flag is cleared, so a white pixel inside its square shows
    // that the flag alone stops the painting.
    gJobLoaded = 0;
    TestCanvas canvas(104, 104);
    viewPaint(HWND{}, canvas.dc);
    EXPECT_EQ(at(canvas, 300, 300), FX_WHITE);
    EXPECT_EQ(viewHasJob(), 0);
}

TEST(ViewGridSpacing, GuardedSpacing)
{
    // The spacing is the number in the text times perUnit. With reset set, the text itself must
    // also have been rewritten to "1.0".
    struct Case {
        const char *text;
        int32_t perUnit;
        int32_t spacing;
        bool reset;
    };
    // 2.5 * 1000 gives 2500. 0.001 * 100 is 0.1, below one database unit, so the spacing becomes 1
    // and the text is reset. Zero, a negative number, a value beyond int32_t and text that is no
    // number end the same way.
    const Case cases[] = {
        {"2.5", 1000, 2500, false}, {"1.0", 1000, 1000, false}, {"0.001", 100, 1, true}, {"0", 1000, 1, true},
        {"-3", 1000, 1, true},      {"1e30", 1000, 1, true},    {"abc", 1000, 1, true},
    };
    for (const auto &c : cases) {
        // The function may rewrite its text, so it gets a writable copy and not the literal.
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        EXPECT_EQ(viewGridSpacingFromText(text, sizeof text, c.perUnit), c.spacing) << c.text;
        // The text must read "1.0" exactly when it was reset or read so from the start. This also
        // catches a reset of the valid "2.5".
        EXPECT_EQ(std::strcmp(text, "1.0") == 0, c.reset || std::strcmp(c.text, "1.0") == 0) << c.text;
    }
}

TEST_F(ViewPaint, DenseGridWarnsOnceAndDrawsNothing)
{
    int boxes = 0;
    // The hook answers in place of a real box and counts the calls. It captures a local by
    // reference, so it must be taken out again before the test returns.
    auto old = sysSetMessageBoxHook([&](HWND, const char *text, const char *caption, UINT) {
        EXPECT_STREQ(text, "Grid spacing too small.  No grid drawn.");
        EXPECT_STREQ(caption, "WARNING");
        ++boxes;
        return IDOK;
    });
    gGridOn = 1;
    // The warning is given once for as long as this flag stays set. It starts cleared here, so the
    // first draw warns and the second is silent.
    gGridWarned = 0;
    gGridSpacing = 50;  // 5 window units
    TestCanvas canvas(104, 104);
    viewDrawGrid(HWND{}, canvas.dc);
    viewDrawGrid(HWND{}, canvas.dc);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(at(canvas, 500, 500), FX_WHITE);
    // One window unit is 10 world units here, so a spacing of 100 gives 10. 500 is a multiple of
    // 100 and lies on a line, while 550 is halfway between two.
    gGridSpacing = 100;  // 10 window units: drawn
    viewDrawGrid(HWND{}, canvas.dc);
    EXPECT_EQ(at(canvas, 500, 500), RGB(0, 0, 0));
    EXPECT_EQ(at(canvas, 550, 500), FX_WHITE);
    gGridSpacing = 0;  // guarded: treated as 1, too dense, no endless loop
    viewDrawGrid(HWND{}, canvas.dc);
    EXPECT_EQ(boxes, 1);
    sysSetMessageBoxHook(old);
    gGridWarned = 0;
}

TEST_F(ViewPaint, EmptyJobFitsTheFallbackWorld)
{
    // The structure holds no element, so the layer is present but has no extents of its own to
    // contribute.
    ASSERT_NE(ldbBeginLibrary("e.gbr"), nullptr);
    structure("0");
    ldbEndStructure();
    HGLOBAL h = ldbEndLibrary();
    libs_.push_back(h);
    auto *lib = static_cast<LayoutLibrary *>(GlobalLock(h));
    std::snprintf(gLayerTable[0].path, sizeof gLayerTable[0].path, "empty.gbr");
    gLayerTable[0].library = h;
    gLayerTable[0].topStructure = lib->topStructure;
    GlobalUnlock(h);
    gViewRegenFlags = VIEW_REGEN_REFIT;
    EXPECT_EQ(viewFitExtents(), 1);
    EXPECT_EQ(gDataExtents[0], 0);
    EXPECT_EQ(gDataExtents[2], 1000);
    EXPECT_EQ(gDataExtents[3], 1000);
    gViewRegenFlags = 0;
}

TEST_F(ViewPaint, FitUnitesLayerExtents)
{
    layer(0, 1, FX_RED, {100, 200, 500, 200, 500, 500, 100, 500, 100, 200});
    layer(1, 1, FX_RED, {300, 100, 900, 100, 900, 400, 300, 400, 300, 100});
    // Cleared first, so the refit bit checked below can only have been set by viewFitExtents.
    gViewRegenFlags = 0;
    EXPECT_EQ(viewFitExtents(), 0);
    EXPECT_NE(gViewRegenFlags & VIEW_REGEN_REFIT, 0);  // new extents ask for a refit
    // Each side comes from whichever layer reaches further: x from min(100, 300) to max(500, 900),
    // y from min(200, 100) to max(500, 400). Neither layer alone has these extents.
    EXPECT_EQ(gDataExtents[0], 100);
    EXPECT_EQ(gDataExtents[1], 100);
    EXPECT_EQ(gDataExtents[2], 900);
    EXPECT_EQ(gDataExtents[3], 500);
    gViewRegenFlags = 0;
}

TEST_F(ViewPaint, FillToggleTwiceReturns)
{
    int calls = 0, last = -1;
    gViewHooksFillToggle = nullptr;
    auto *oldShow = gVuTBarShowFill;
    // The tool bar callback is a plain function pointer, so the lambda cannot capture. It reaches
    // the test's locals through these static pointers.
    static int *sCalls;
    static int *sLast;
    sCalls = &calls;
    sLast = &last;
    gVuTBarShowFill = [](int fill) {
        ++*sCalls;
        *sLast = fill;
    };
    // Measured against the mode found at the start, so the test holds whether filling is on or
    // off.
    int first = gFillMode;
    viewToggleFill(HWND{});
    EXPECT_EQ(gFillMode, !first);
    EXPECT_EQ(last, gFillMode);
    viewToggleFill(HWND{});
    EXPECT_EQ(gFillMode, first);
    EXPECT_EQ(calls, 2);
    gVuTBarShowFill = oldShow;
}

}  // namespace
