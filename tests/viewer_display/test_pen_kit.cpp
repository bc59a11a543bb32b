// Pen and brush kit: palette slots, colour selection, primitives and nearest basic colours.
#include <gtest/gtest.h>

#include <cstring>

#include "display_test_util.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/poly_fill.h"

namespace {

// Checks the palette of pen slots: which slot a colour resolves to, which slots may be changed,
// and what the drawing primitives paint with the current pen. The tests call the kit, then compare
// both the shared gPalette state and the pixels or the pen held by a device context, since the two
// can differ. gdiCreate() has to run before pens are used; the colour matching test at the end
// needs just the colour table.
const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF BLACK = RGB(0, 0, 0);

class PenKit : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gdiCreate(), 0); }
    void TearDown() override
    {
        gdiDestroy();
        // The kit also owns the fill buffers: they exist after gdiCreate() and must be gone after
        // gdiDestroy().
        EXPECT_FALSE(fillIsAllocated());
    }
};

TEST_F(PenKit, CreateSetsBasicSlotsAndBlackCurrentPen)
{
    const COLORREF basic[8] = {WHITE,
                               BLACK,
                               RGB(255, 0, 0),
                               RGB(0, 255, 0),
                               RGB(255, 255, 0),
                               RGB(0, 0, 255),
                               RGB(255, 0, 255),
                               RGB(0, 255, 255)};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gPalette.colours[i], basic[i]) << i;
    // The other slots start out black as well, so black has many matches and a lookup has to
    // settle on slot 1.
    for (int i = 8; i < PEN_SLOTS; ++i) EXPECT_EQ(gPalette.colours[i], BLACK) << i;
    for (int i = 0; i < PEN_SLOTS_WITH_PEN; ++i) EXPECT_TRUE(static_cast<bool>(gPalette.pens[i])) << i;
    EXPECT_EQ(gPalette.currentSlot, 1);
    EXPECT_EQ(gPalette.currentPen, gPalette.pens[1]);
    EXPECT_EQ(gHatchStyles[1], HS_BDIAGONAL);
    EXPECT_EQ(gHatchStyles[6], HS_VERTICAL);
    EXPECT_TRUE(fillIsAllocated());
}

TEST_F(PenKit, UnknownColoursShareTheOverflowSlot)
{
    TestCanvas canvas(8, 8);
    const COLORREF first = RGB(10, 20, 30), second = RGB(40, 50, 60);
    gdiSelectColour(canvas.dc, first);
    EXPECT_EQ(gPalette.colours[31], first);
    EXPECT_EQ(gPalette.currentSlot, 31);
    EXPECT_EQ(static_cast<HPEN>(GetCurrentObject(canvas.dc, OBJ_PEN)), gPalette.pens[31]);
    // A second unknown colour replaces the first in slot 31 instead of taking a new slot, so 8 to
    // 30 stay as they were.
    gdiSelectColour(canvas.dc, second);
    EXPECT_EQ(gPalette.colours[31], second);
    for (int i = 8; i < 31; ++i) EXPECT_EQ(gPalette.colours[i], BLACK) << i;
    // The new pen draws in the new colour.
    gdiSpan(canvas.dc, 0, 4, 2);
    EXPECT_EQ(canvas.at(0, 2), second);
    EXPECT_EQ(canvas.at(3, 2), second);
    EXPECT_EQ(canvas.at(4, 2), WHITE);  // span end excluded
}

TEST_F(PenKit, BlackIsFoundInItsFixedSlot)
{
    TestCanvas canvas(4, 4);
    gdiSelectSlot(canvas.dc, PEN_SLOT_RED);
    gdiSelectColour(canvas.dc, BLACK);
    EXPECT_EQ(gPalette.currentSlot, PEN_SLOT_BLACK);
    EXPECT_EQ(gPalette.colours[31], BLACK);
}

// The current slot's colour asked again in another DC still selects its pen there.
TEST_F(PenKit, SameColourSelectsTheCurrentPenInAnotherDc)
{
    TestCanvas a(4, 4), b(4, 4);
    gdiSelectColour(a.dc, RGB(255, 0, 0));
    // Asking for the current colour must not be cut short, since the current pen is a global while
    // each DC holds its own selection.
    EXPECT_EQ(gdiSelectColour(b.dc, RGB(255, 0, 0)), gPalette.pens[PEN_SLOT_RED]);
    EXPECT_EQ(GetCurrentObject(b.dc, OBJ_PEN), gPalette.pens[PEN_SLOT_RED]);
}

TEST_F(PenKit, OnlySettableSlotsChange)
{
    // 5 and 7 are basic colours and stay fixed, 32 is one past the last slot, and 8 is the first
    // that may be set.
    EXPECT_FALSE(static_cast<bool>(gdiSetSlotColour(5, RGB(1, 2, 3))));
    EXPECT_EQ(gPalette.colours[5], RGB(0, 0, 255));
    EXPECT_FALSE(static_cast<bool>(gdiSetSlotColour(32, RGB(1, 2, 3))));
    EXPECT_FALSE(static_cast<bool>(gdiSetSlotColour(7, RGB(1, 2, 3))));
    HPEN old = gPalette.pens[8];
    HPEN pen = gdiSetSlotColour(8, RGB(1, 2, 3));
    ASSERT_TRUE(static_cast<bool>(pen));
    EXPECT_NE(pen, old);
    EXPECT_EQ(gPalette.colours[8], RGB(1, 2, 3));
    // GetObjectType returns 0 for a handle that is no longer valid.
    EXPECT_EQ(GetObjectType(old), 0u);  // the old pen is gone
}

TEST_F(PenKit, ResettingTheCurrentSlotKeepsALivePen)
{
    TestCanvas canvas(8, 8);
    gdiSelectColour(canvas.dc, RGB(9, 9, 9));
    ASSERT_EQ(gPalette.currentSlot, 31);
    // Setting a slot replaces its pen. As 31 is the current slot, currentPen has to follow, or it
    // would name the deleted one; the DC gets the new pen with gdiReselectPen().
    gdiSetSlotColour(31, RGB(200, 100, 0));
    EXPECT_EQ(gPalette.currentPen, gPalette.pens[31]);
    gdiReselectPen(canvas.dc);
    gdiSpan(canvas.dc, 1, 3, 1);
    EXPECT_EQ(canvas.at(1, 1), RGB(200, 100, 0));
}

TEST_F(PenKit, BadSlotsAreIgnored)
{
    TestCanvas canvas(4, 4);
    // -1 and 32 lie just outside the slots 0 to 31. A refused call returns null and leaves the
    // current slot alone.
    EXPECT_FALSE(static_cast<bool>(gdiSelectSlot(canvas.dc, -1)));
    EXPECT_FALSE(static_cast<bool>(gdiSelectSlot(canvas.dc, 32)));
    EXPECT_FALSE(static_cast<bool>(gdiSelectSlotPen(canvas.dc, 40)));
    EXPECT_EQ(gPalette.currentSlot, 1);
}

TEST_F(PenKit, PenForColourWithoutDc)
{
    EXPECT_EQ(gdiPenForColour(RGB(0, 255, 0)), gPalette.pens[PEN_SLOT_GREEN]);
    EXPECT_EQ(gPalette.currentSlot, PEN_SLOT_GREEN);
    // Without a DC an unknown colour gets no pen and the slot stays green, yet currentColour takes
    // the new value. After such a call the current colour and slot no longer match.
    EXPECT_FALSE(static_cast<bool>(gdiPenForColour(RGB(1, 1, 1))));
    EXPECT_EQ(gPalette.currentSlot, PEN_SLOT_GREEN);
    EXPECT_EQ(gPalette.currentColour, RGB(1, 1, 1));
}

TEST_F(PenKit, LogPenTakesCurrentColourAndPolylineForcesSolid)
{
    TestCanvas canvas(20, 8);
    gdiSelectSlot(canvas.dc, PEN_SLOT_BLUE);
    LOGPEN lp;
    gdiInitLogPen(&lp, PS_DASH, 0, 0);
    EXPECT_EQ(lp.lopnColor, RGB(0, 0, 255));
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    POINT line[2] = {{0, 3}, {19, 3}};
    // The line is drawn solid although the LOGPEN says dashed, and the caller's structure still
    // says dashed afterwards.
    gdiPolyline(canvas.dc, line, 2, &lp);
    EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
    // GDI leaves out the last point of a line, so the check stops before x 19.
    for (int x = 0; x < 19; ++x) EXPECT_EQ(canvas.at(x, 3), RGB(0, 0, 255)) << x;
    // The pen made for the polyline must not stay in the DC.
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), static_cast<HGDIOBJ>(gPalette.pens[PEN_SLOT_BLUE]));
}

TEST_F(PenKit, CircleBrushIndexes)
{
    TestCanvas canvas(40, 40);
    gdiSelectSlot(canvas.dc, PEN_SLOT_RED);
    gdiCircle(canvas.dc, {20, 20}, 10, PEN_BRUSH_HOLLOW);
    EXPECT_EQ(canvas.at(20, 20), WHITE);
    // Centre 20 minus radius 10 puts the left edge at x 10.
    EXPECT_EQ(canvas.at(10, 20), RGB(255, 0, 0));
    gdiCircle(canvas.dc, {20, 20}, 10, PEN_BRUSH_SOLID);
    EXPECT_EQ(canvas.at(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(15, 20), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(2, 2), WHITE);
}

TEST_F(PenKit, PolygonFilledAndHollow)
{
    TestCanvas canvas(30, 30);
    gdiSelectSlot(canvas.dc, PEN_SLOT_GREEN);
    POINT square[4] = {{5, 5}, {25, 5}, {25, 25}, {5, 25}};
    gdiPolygon(canvas.dc, square, 4, PEN_BRUSH_HOLLOW);
    EXPECT_EQ(canvas.at(15, 15), WHITE);
    EXPECT_EQ(canvas.at(5, 15), RGB(0, 255, 0));
    gdiPolygon(canvas.dc, square, 4, PEN_BRUSH_SOLID);
    EXPECT_EQ(canvas.at(15, 15), RGB(0, 255, 0));
}

TEST_F(PenKit, PatternSpans)
{
    TestCanvas canvas(70, 4);
    BYTE zeros[32] = {};
    // 64 pixels are two full turns of the 32-entry pattern.
    gdiPatternSpan(canvas.dc, 0, 64, 1, zeros);
    for (int x = 0; x < 70; ++x) ASSERT_EQ(canvas.at(x, 1), WHITE) << x;
    BYTE alternate[32];
    for (int i = 0; i < 32; ++i) alternate[i] = i & 1 ? PEN_SLOT_RED : PEN_SLOT_BLUE;
    // The entry is chosen by x and not by the distance from the start: x 3 takes entry 3, red,
    // where counting from the start would take entry 0, blue. The end, 40, is excluded.
    gdiPatternSpan(canvas.dc, 3, 40, 2, alternate);
    EXPECT_EQ(canvas.at(2, 2), WHITE);
    for (int x = 3; x < 40; ++x) EXPECT_EQ(canvas.at(x, 2), x & 1 ? RGB(255, 0, 0) : RGB(0, 0, 255)) << x;
    EXPECT_EQ(canvas.at(40, 2), WHITE);
    // Runs: slot 2 on the first half of the row, nothing on the second; phase from x & 31.
    BYTE halves[32];
    for (int i = 0; i < 32; ++i) halves[i] = i < 16 ? PEN_SLOT_RED : 0;
    // From x 10, entries 10 to 15 are red and 16 to 31 empty; x 32 wraps to entry 0, so red
    // returns until 47.
    gdiPatternSpan(canvas.dc, 10, 50, 3, halves);
    EXPECT_EQ(canvas.at(10, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(15, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(16, 3), WHITE);
    EXPECT_EQ(canvas.at(31, 3), WHITE);
    EXPECT_EQ(canvas.at(32, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(47, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.at(48, 3), WHITE);
    // Pattern spans use several slots, so the current pen must be back in the DC afterwards.
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), static_cast<HGDIOBJ>(gPalette.currentPen));
}

TEST(PenKitColours, NearestBasicColour)
{
    gdiInitColours();
    // Pairs on both sides of a limit: (200, 120, 0) is yellow and (200, 90, 0) red. 120 is nearer
    // to 0 than to 255, so rounding each channel by itself would wrongly give red, and would make
    // the grey 128 white instead of black.
    const struct {
        COLORREF c;
        int slot;
    } cases[] = {
        {RGB(128, 128, 128), 1}, {RGB(192, 0, 0), 2},     {RGB(192, 192, 0), 4}, {RGB(100, 0, 255), 5},
        {RGB(150, 0, 255), 6},   {RGB(255, 255, 255), 0}, {RGB(0, 0, 0), 1},     {RGB(0, 255, 255), 7},
        {RGB(0, 100, 255), 5},   {RGB(0, 200, 255), 7},   {RGB(0, 255, 100), 3}, {RGB(10, 200, 10), 3},
        {RGB(200, 120, 0), 4},   {RGB(200, 90, 0), 2},    {RGB(255, 0, 100), 2}, {RGB(90, 200, 0), 3},
    };
    // In hex a COLORREF reads blue, green, red, with red in the lowest byte.
    for (const auto &c : cases) EXPECT_EQ(gdiNearestBasicColour(c.c), c.slot) << std::hex << c.c;
}

}  // namespace
