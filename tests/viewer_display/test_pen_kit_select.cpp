// Selecting the current colour into a device context that does not hold the current pen yet.
#include <gtest/gtest.h>

#include "display_test_util.h"
#include "viewer/display/pen_kit.h"

namespace {

// Makes a colour current through one device context, then asks for it again in another that still
// holds its default pen. The second call must select the palette's pen there too, which is checked
// by handle and by drawing a line.
const COLORREF WHITE = RGB(255, 255, 255);

class PenKitSelect : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(gdiCreate(), 0); }
    void TearDown() override { gdiDestroy(); }
};

TEST_F(PenKitSelect, CurrentColourIsSelectedIntoAFreshDc)
{
    // A basic colour, black, and an unknown colour for the overflow slot.
    struct Case {
        COLORREF colour;
        int slot;
    } cases[] = {
        {RGB(255, 0, 0), PEN_SLOT_RED}, {RGB(0, 0, 0), PEN_SLOT_BLACK}, {RGB(12, 34, 56), PEN_OVERFLOW_SLOT}};
    for (const Case &c : cases) {
        TestCanvas first(4, 4);
        gdiSelectColour(first.dc, c.colour);  // now the current colour
        ASSERT_EQ(gPalette.currentSlot, c.slot);
        TestCanvas fresh(8, 3);
        const HGDIOBJ defaultPen = GetCurrentObject(fresh.dc, OBJ_PEN);
        EXPECT_EQ(gdiSelectColour(fresh.dc, c.colour), gPalette.currentPen);
        EXPECT_EQ(GetCurrentObject(fresh.dc, OBJ_PEN), gPalette.pens[c.slot]);
        // A new DC draws in black by default, so for the black case the handle and not the line's
        // colour proves the selection.
        EXPECT_NE(GetCurrentObject(fresh.dc, OBJ_PEN), defaultPen);
        // A line in the DC's pen shows the colour.
        MoveToEx(fresh.dc, 0, 1, nullptr);
        LineTo(fresh.dc, 8, 1);
        EXPECT_EQ(fresh.at(3, 1), c.colour);
        EXPECT_EQ(fresh.at(3, 0), WHITE);
    }
}

TEST_F(PenKitSelect, CurrentColourIsSelectedIntoAMemoryDc)
{
    TestCanvas canvas(4, 4);
    gdiSelectColour(canvas.dc, RGB(0, 0, 255));
    HDC memory = CreateCompatibleDC(canvas.dc);
    ASSERT_TRUE(memory);
    // Made from the canvas DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that could not show blue.
    HBITMAP bitmap = CreateCompatibleBitmap(canvas.dc, 6, 6);
    ASSERT_TRUE(bitmap);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    const HGDIOBJ defaultPen = GetCurrentObject(memory, OBJ_PEN);
    gdiSelectColour(memory, RGB(0, 0, 255));
    EXPECT_EQ(GetCurrentObject(memory, OBJ_PEN), gPalette.pens[PEN_SLOT_BLUE]);
    RECT all{0, 0, 6, 6};
    HBRUSH white = CreateSolidBrush(WHITE);
    FillRect(memory, &all, white);
    DeleteObject(white);
    MoveToEx(memory, 0, 2, nullptr);
    LineTo(memory, 6, 2);
    EXPECT_EQ(GetPixel(memory, 2, 2), RGB(0, 0, 255));
    // The palette pen and the bitmap leave the DC first, as GDI objects should not be deleted
    // while selected.
    SelectObject(memory, defaultPen);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

}  // namespace
