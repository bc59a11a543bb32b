// The menu helpers of the window-helper module (enable, grey or disable an item of a window's
// menu bar; flip a check mark) and the edit control kept in step with a scroll bar.
#include "common/window_helpers.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"

#include <string>

namespace {

const HINSTANCE INST = HINSTANCE(0x7310u);

LRESULT plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Gives each test a fresh window whose menu bar holds one popup with two items, 8247 unchecked and
// 656 checked. The helpers are given the window and a command id, and the tests read the result
// back from the menu.
class MenuHelperTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        // The class is never unregistered, so it survives from test to test. The static flag
        // prevents a second registration under the same name, which would fail the assertion.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = plainProc;
            wc.lpszClassName = "MenuHelperWnd";
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        menu = CreateMenu();
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 8247, "E&Xtract");
        AppendMenuA(file, MF_STRING | MF_CHECKED, 656, "&Export...");
        AppendMenuA(menu, MF_POPUP, (UINT_PTR)file.id, "&File");
        window = CreateWindowExA(0, "MenuHelperWnd", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, HWND(), menu,
                                 INST, nullptr);
    }
    void TearDown() override
    {
        // Destroying the window also destroys the menu attached to it, so the menu needs no
        // cleanup of its own.
        DestroyWindow(window);
        TdTest::TearDown();
    }
    // Keeps only the two bits the enable helper changes, so the check mark on 656 does not disturb
    // the comparison. Lookup by command also finds items inside the popup.
    UINT greyBits(UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED); }
    HMENU menu;
    HWND window;
};

TEST_F(MenuHelperTest, EnableMenuItemStates)
{
    struct Case {
        int state;
        UINT bits;
    };
    // Positive greys, zero enables, negative disables; the size of the number does not matter. The
    // rows run on the same item one after the other, so going from -1 to 7 also shows that the old
    // disabled bit is cleared.
    for (Case c : {Case{1, MF_GRAYED}, Case{0, 0}, Case{-1, MF_DISABLED}, Case{7, MF_GRAYED}, Case{0, 0},
                   Case{-20, MF_DISABLED}}) {
        SCOPED_TRACE(c.state);
        uiEnableMenuItem(window, 8247, c.state);
        EXPECT_EQ(greyBits(8247), c.bits);
        EXPECT_EQ(greyBits(656), 0u);  // the other item stays
    }
}

TEST_F(MenuHelperTest, MissingItemOrMenuChangesNothing)
{
    uiEnableMenuItem(window, 9999, 1);
    EXPECT_EQ(greyBits(8247), 0u);
    EXPECT_EQ(greyBits(656), 0u);
    // -1 marks a missing item or menu and so stays distinct from 0, the answer for an item that
    // was unchecked.
    EXPECT_EQ(uiToggleMenuCheck(window, 9999), -1);
    HWND bare = CreateWindowExA(0, "MenuHelperWnd", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, HWND(), HMENU(),
                                INST, nullptr);
    uiEnableMenuItem(bare, 8247, 1);
    EXPECT_EQ(uiToggleMenuCheck(bare, 656), -1);
    EXPECT_EQ(greyBits(8247), 0u);
    DestroyWindow(bare);
}

TEST_F(MenuHelperTest, ToggleCheckReturnsThePreviousState)
{
    EXPECT_EQ(uiToggleMenuCheck(window, 656), (int)MF_CHECKED);
    EXPECT_EQ(GetMenuState(menu, 656, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(uiToggleMenuCheck(window, 656), 0);
    EXPECT_EQ(GetMenuState(menu, 656, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
    // This item was never checked, so the answer is 0; the line after it makes sure that 656 kept
    // its mark.
    EXPECT_EQ(uiToggleMenuCheck(window, 8247), 0);
    EXPECT_EQ(GetMenuState(menu, 656, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
}

// ---- Edit and scroll bar ---------------------------------------------------------------------

enum { IDC_VALUE = 10, IDC_BAR = 11 };

const DlgTemplate PAIR_DLG{"PairDlg",
                           0,
                           "Pair",
                           WS_POPUP | WS_CAPTION,
                           0,
                           0,
                           160,
                           40,
                           {
                               {WC_EDIT, IDC_VALUE, "", 7, 7, 60, 12, WS_BORDER | ES_AUTOHSCROLL},
                               {WC_SCROLLBAR, IDC_BAR, nullptr, 7, 24, 140, 10, SBS_HORZ},
                           }};

// Claims only WM_INITDIALOG, leaving the initial focus and all other messages to the dialog
// manager.
INT_PTR pairProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

// One run of the helper. The position is round(value * scale) + offset, limited to minimum and
// maximum, and the value written back is (position - offset) / scale. For 999 with scale 10 and
// offset 5, 9995 is limited to 200 and the edit shows (200 - 5) / 10 = 19.5.
struct PairCase {
    const char *text;
    int minimum, maximum;
    double scale;
    int offset;
    int position;
    double shown;  // the value written back
};

TEST_F(MenuHelperTest, EditScrollPairClampsAndWritesTheValueBack)
{
    HWND dlg = CreateDialogIndirectParamA(INST, &PAIR_DLG, HWND(), pairProc, 0);
    ASSERT_TRUE(dlg);
    HWND bar = GetDlgItem(dlg, IDC_BAR);
    // Wider than the limits of every row, so a clamped position comes from the limits passed to
    // the helper and not from the bar's own range.
    SetScrollRange(bar, SB_CTL, -1000, 1000, FALSE);
    const PairCase cases[] = {
        {"12.34", 0, 200, 10, 5, 128, 12.3},              // round(123.4) + 5
        {"12.35", 0, 200, 10, 5, 129, 12.4},              // round(123.5) goes up
        {"-2.5", -100, 100, 2, 0, -5, -2.5},              // negative, exact
        {"-2.25", -100, 100, 2, 0, -5, -2.5},             // round(-4.5) away from zero
        {"999", 0, 200, 10, 5, 200, 19.5},                // clamped to the maximum
        {"-999", 3, 200, 1, 0, 3, 3},                     // clamped to the minimum
        {"abc", -50, 50, 4, 7, 7, 0},                     // no number reads as 0
        {"0.1", 0, 1000, 3, 0, 0, 0},                     // round(0.3)
        {"1234567890123456789", 0, 100, 1, 0, 100, 100},  // only 15 characters read, then clamped
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.text);
        SetDlgItemTextA(dlg, IDC_VALUE, c.text);
        uiEditScrollPair(dlg, IDC_VALUE, IDC_BAR, c.minimum, c.maximum, c.scale, c.offset);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.position);
        char text[64];
        GetDlgItemTextA(dlg, IDC_VALUE, text, sizeof text);
        // Compared as a number, so the test does not fix how many digits the helper writes.
        EXPECT_NEAR(atof(text), c.shown, 1e-9) << text;
    }
    DestroyWindow(dlg);
}

TEST_F(MenuHelperTest, EditScrollPairWithScaleZeroKeepsTheText)
{
    HWND dlg = CreateDialogIndirectParamA(INST, &PAIR_DLG, HWND(), pairProc, 0);
    ASSERT_TRUE(dlg);
    HWND bar = GetDlgItem(dlg, IDC_BAR);
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    SetDlgItemTextA(dlg, IDC_VALUE, "42");
    // With scale 0 only the offset 9 is left as the position. Converting it back would divide by
    // zero, so the text must stay as typed.
    uiEditScrollPair(dlg, IDC_VALUE, IDC_BAR, 0, 100, 0, 9);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 9);
    char text[16];
    GetDlgItemTextA(dlg, IDC_VALUE, text, sizeof text);
    EXPECT_STREQ(text, "42");
    DestroyWindow(dlg);
}

}  // namespace
