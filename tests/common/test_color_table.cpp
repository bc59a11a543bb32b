// The colour table, the nearest-colour rule, and the colour and grey pickers driven through
// the dialog: clicks, a double click, SET and RESET, Esc, the drawing of the buttons, and the
// picker without anyone to answer it.
#include "common/color_table.h"

#include "platform/gdi/gdi.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const HINSTANCE INST = HINSTANCE(0x7a10u);

TEST(ColorTable, InitFillsTheEightColoursAndTheBackground)
{
    const COLORREF expect[CLR_TABLE_SIZE] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                             0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    for (COLORREF &c : gColorTable) c = 0x123456;
    clrInitTable();
    for (int i = 0; i < CLR_TABLE_SIZE; i++) EXPECT_EQ(gColorTable[i], expect[i]) << i;
    // RS-274D layers cycle through red ... cyan: entries 2-7 are the six pure and mixed colours.
    for (int i = 2; i < 8; i++) EXPECT_NE(gColorTable[i], gColorTable[(i - 1) % 6 + 2]);
}

TEST(ColorTable, NearestIndex)
{
    clrInitTable();
    struct Case {
        COLORREF c;
        int index;
    };
    const Case cases[] = {
        {0x0000FF, 2},                 // exact red
        {0xFFFFFF, 0},                 // exact white
        {0x000000, 1},                 // exact black
        {0x808080, 1},                 // a grey other than black
        {0x010101, 1}, {0x0080FF, 4},  // r 255, g 128: mixed yellow
        {0x0040FF, 2},                 // r 255, g 64: red
        {0xFF8000, 7},                 // g 128, b 255: cyan
        {0xFF4000, 5},                 // g 64, b 255: blue
        {0x40FF00, 3},                 // g 255, b 64: green
        {0xC0FF00, 7},                 // g 255, b 192: cyan
        {0xFF00C0, 6},                 // r 192, b 255: magenta
        {0xFF0040, 5},                 // r 64, b 255: blue
        {0x4000FF, 2},                 // r 255, b 64: red
        {0xC000FF, 6},                 // r 255, b 192: magenta
        {0x00FF40, 3},                 // r 64, g 255: green
        {0x00FFC0, 4},                 // r 192, g 255: yellow
        {0x400000, 5},                 // only blue above the minimum
        {0x204060, 4},                 // r 96, g 64, b 32: dr 64, dg 32; 2 * 32 is not below 64: yellow
        {0x203080, 2},                 // r 128, g 48, b 32: dr 96, dg 16: red
        {0x7F7FFF, 2},                 // r 255, g 127, b 127: dr 128, db 0 ... red
    };
    for (const Case &c : cases) EXPECT_EQ(clrNearestIndex(c.c), c.index) << std::hex << c.c;
}

class ColorPickerTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        clrInitTable();
    }
    void TearDown() override
    {
        clrInitTable();
        TdTest::TearDown();
    }
};

void clickButton(HWND dlg, int id, bool twice = false)
{
    HWND b = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(b, &r);
    tdAdvanceClock(1000);
    tdClick(b, r.right / 2, r.bottom / 2);
    if (twice) tdClick(b, r.right / 2, r.bottom / 2);
}

// The fill of an owner-drawn button, read just inside its outline.
COLORREF fillOf(HWND dlg, int id)
{
    HWND b = GetDlgItem(dlg, id);
    return tdPixel(b, 3, 3);
}

// Pixels of a colour inside the outline of a button.
int countInside(HWND dlg, int id, COLORREF c)
{
    HWND b = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(b, &r);
    int n = 0;
    for (int y = 1; y < r.bottom - 1; y++)
        for (int x = 1; x < r.right - 1; x++) n += tdPixel(b, x, y) == c;
    return n;
}

TEST_F(ColorPickerTest, InitialIndexOutsideTheRangeOpensWithBlackAndResetReturnsIt)
{
    COLORREF setFill = 0, resetFill = 0;
    tdAnswerNextDialog([&](HWND dlg) {
        tdRunUntilIdle();
        setFill = fillOf(dlg, CLR_PICK_SET_ID);
        resetFill = fillOf(dlg, CLR_PICK_RESET_ID);
        clickButton(dlg, CLR_PICK_FIRST_ID + 3);
        clickButton(dlg, CLR_PICK_RESET_ID);
    });
    EXPECT_EQ(dlgPickColor(INST, HWND(), 9), 1);
    EXPECT_EQ(setFill, gColorTable[1]);
    EXPECT_EQ(resetFill, gColorTable[1]);
}

TEST_F(ColorPickerTest, DoubleClickChoosesAtOnce)
{
    tdAnswerNextDialog([&](HWND dlg) { clickButton(dlg, CLR_PICK_FIRST_ID + 4, true); });
    EXPECT_EQ(dlgPickColor(INST, HWND(), 2), 4);
}

TEST_F(ColorPickerTest, ClickThenSetRedrawsSetAndReturnsTheClickedIndex)
{
    COLORREF before = 0, after = 0;
    tdAnswerNextDialog([&](HWND dlg) {
        tdRunUntilIdle();
        before = fillOf(dlg, CLR_PICK_SET_ID);
        clickButton(dlg, CLR_PICK_FIRST_ID + 6);
        tdRunUntilIdle();
        after = fillOf(dlg, CLR_PICK_SET_ID);
        clickButton(dlg, CLR_PICK_SET_ID);
    });
    EXPECT_EQ(dlgPickColor(INST, HWND(), 2), 6);
    EXPECT_EQ(before, gColorTable[2]);
    EXPECT_EQ(after, gColorTable[6]);
}

TEST_F(ColorPickerTest, EscapeAndCloseReturnTheInitialIndex)
{
    tdAnswerNextDialog([&](HWND dlg) {
        clickButton(dlg, CLR_PICK_FIRST_ID + 7);
        tdKeyPress(VK_ESCAPE);
    });
    EXPECT_EQ(dlgPickColor(INST, HWND(), 5), 5);
    tdAnswerNextDialog([&](HWND dlg) {
        clickButton(dlg, CLR_PICK_FIRST_ID + 7);
        PostMessageA(dlg, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(dlgPickColor(INST, HWND(), 0), 0);
}

TEST_F(ColorPickerTest, ButtonFillsFollowTheBackgroundAndCaptionsContrast)
{
    struct Case {
        COLORREF background;
        int current;
        COLORREF first, second;  // fills of buttons 1000 and 1001
        COLORREF caption;        // SET's caption colour
    };
    const Case cases[] = {
        {0xFFFFFF, 5, 0xFFFFFF, 0x000000, 0xFFFFFF},  // blue SET: white caption
        {0x000000, 4, 0x000000, 0xFFFFFF, 0x000000},  // black background: index 1 drawn white
        {0x808080, 1, 0x808080, 0x000000, 0xFFFFFF},  // black SET: white caption
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        gColorTable[CLR_BACKGROUND_INDEX] = c.background;
        COLORREF first = 0, second = 0, setFill = 0;
        int captionPixels = 0, otherPixels = 0;
        tdAnswerNextDialog([&](HWND dlg) {
            tdRunUntilIdle();
            first = fillOf(dlg, CLR_PICK_FIRST_ID);
            second = fillOf(dlg, CLR_PICK_FIRST_ID + 1);
            setFill = fillOf(dlg, CLR_PICK_SET_ID);
            captionPixels = countInside(dlg, CLR_PICK_SET_ID, c.caption);
            otherPixels = countInside(dlg, CLR_PICK_SET_ID, c.caption ^ 0xFFFFFF);
            clickButton(dlg, CLR_PICK_SET_ID);
        });
        EXPECT_EQ(dlgPickColor(INST, HWND(), c.current), c.current);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        COLORREF expectSet =
            c.current == 1 ? (c.background == 0 ? 0xFFFFFF : gColorTable[1]) : gColorTable[c.current];
        EXPECT_EQ(setFill, expectSet);
        EXPECT_GT(captionPixels, 5);  // the caption is drawn in the contrast colour
        if (setFill != (c.caption ^ 0xFFFFFF)) {
            EXPECT_EQ(otherPixels, 0);
        }
    }
}

TEST_F(ColorPickerTest, GreyPickerOpensAtTheNearestGreyAndReturnsGreyValues)
{
    struct Case {
        int grey;
        int clicked;  // -1: RESET
        int result;
    };
    const Case cases[] = {
        {100, -1, 128},  // q = 3: index 4
        {250, -1, 255},  // q = 8 exceeds 7: index 0
        {0, -1, 32},     // q = 0: index 7
        {100, 6, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grey);
        COLORREF fill2 = 0;
        int blackCaption = 0;
        tdAnswerNextDialog([&](HWND dlg) {
            tdRunUntilIdle();
            fill2 = fillOf(dlg, CLR_PICK_FIRST_ID + 2);
            blackCaption = countInside(dlg, CLR_PICK_RESET_ID, 0x000000);
            if (c.clicked >= 0) {
                clickButton(dlg, CLR_PICK_FIRST_ID + c.clicked);
                clickButton(dlg, CLR_PICK_SET_ID);
            } else {
                clickButton(dlg, CLR_PICK_RESET_ID);
            }
        });
        EXPECT_EQ(dlgPickGrey(INST, HWND(), c.grey), c.result);
        EXPECT_EQ(fill2, (COLORREF)192 * 0x010101u);
        EXPECT_GT(blackCaption, 5);
    }
}

TEST_F(ColorPickerTest, TemplatePassesTheLayoutCheckAndPicture)
{
    const char *shots = std::getenv("VELTO_SNAPSHOT_DIR");
    vtsupport::TempDir tmp("velto-pick-");
    std::string dir = shots && *shots ? shots : tmp.path();
    std::string png = dir + "/pick-color.png";
    bool saved = false;
    tdAnswerNextDialog([&](HWND dlg) {
        tdRunUntilIdle();
        saved = tdSaveWindowPng(dlg, png.c_str());
        clickButton(dlg, CLR_PICK_RESET_ID);
    });
    EXPECT_EQ(dlgPickColor(INST, HWND(), 3), 3);
    EXPECT_TRUE(saved);
    std::ifstream in(png, std::ios::binary);
    char sig[4] = {};
    in.read(sig, 4);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    const DlgTemplate *t = winFindDialog(INST, CLR_PICK_TEMPLATE);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->caption, "Pick Color");
    EXPECT_EQ(t->cx, 108);
    EXPECT_EQ(t->cy, 64);
    std::vector<std::string> problems = winCheckDialogTemplate(t);
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(ColorPickerUnattended, ReturnsTheInitialIndexWithoutADisplay)
{
    clrInitTable();
    winUseHeadlessDisplay();
    testing::internal::CaptureStderr();
    int a = dlgPickColor(INST, HWND(), 9);
    int b = dlgPickColor(INST, HWND(), 6);
    int g = dlgPickGrey(INST, HWND(), 100);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 6);  // not the Cancel id the dialog manager ends it with
    EXPECT_EQ(g, 128);
    EXPECT_NE(err.find("Pick Color"), std::string::npos) << err;
}

}  // namespace
