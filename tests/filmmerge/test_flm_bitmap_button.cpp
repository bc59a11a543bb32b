// The stretching bitmap button: the bitmap chosen by the button's state, stretched over a
// button twice its size, and the up bitmap standing in for one that was not loaded.
#include "filmmerge/flm_bitmap_button.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"

#include <string>

namespace {

constexpr UINT DLG_ID = 3200;
constexpr int BUTTON_ID = 1009;
constexpr COLORREF UP = RGB(255, 0, 0), DOWN = RGB(0, 0, 255), FOCUS = RGB(0, 160, 0),
                   DISABLED = RGB(128, 128, 128), OTHER = RGB(255, 255, 0);

const DlgTemplate BUTTON_DLG{nullptr,
                             (int)DLG_ID,
                             "Buttons",
                             WS_POPUP | WS_CAPTION,
                             0,
                             0,
                             120,
                             60,
                             {
                                 {WC_BUTTON, BUTTON_ID, nullptr, 10, 10, 40, 24, BS_OWNERDRAW},
                                 {WC_BUTTON, IDOK, "OK", 60, 10, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
                             }};

// Registers an 8 x 8 bitmap: the left half in the colour, the right half yellow.
void registerHalves(UINT id, COLORREF colour)
{
    std::string pixels;
    for (int y = 0; y < 8; y++)
        pixels += "cccc"
                  "oooo";
    afxRegisterBitmap(AfxGetResourceHandle(), id, 8, 8, pixels.c_str(), {{'c', colour}, {'o', OTHER}});
}

class ButtonDlg : public CDialog {
public:
    CStretchBitmapButton button;
    UINT down = 0, focus = 0, disabled = 0;
    ButtonDlg() : CDialog(DLG_ID) {}
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        button.SubclassDlgItem(BUTTON_ID, this);
        button.LoadBitmaps(130, down, focus, disabled);
        return TRUE;
    }
};

class FlmBitmapButtonTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        winRegisterDialog(AfxGetResourceHandle(), &BUTTON_DLG);
        registerHalves(130, UP);
        registerHalves(131, DOWN);
        registerHalves(132, FOCUS);
        registerHalves(133, DISABLED);
    }
};

// The colour at the left and right quarter of the button, in its own coordinates.
std::pair<COLORREF, COLORREF> halves(HWND button)
{
    RECT r;
    GetClientRect(button, &r);
    return {tdPixel(button, r.right / 4, r.bottom / 2), tdPixel(button, r.right * 3 / 4, r.bottom / 2)};
}

TEST_F(FlmBitmapButtonTest, StretchedOverTheWholeButton)
{
    ButtonDlg dlg;
    ASSERT_TRUE(dlg.Create(DLG_ID));
    dlg.ShowWindow(SW_SHOW);
    tdRunUntilIdle();
    HWND b = dlg.GetDlgItemHandle(BUTTON_ID);
    RECT r;
    GetClientRect(b, &r);
    ASSERT_GE(r.right, 16);  // at least twice the bitmap
    ASSERT_GE(r.bottom, 16);
    // Every column left of the middle shows the colour, every one right of it the other.
    for (int x = 0; x < r.right; x++) {
        COLORREF c = tdPixel(b, x, r.bottom / 2);
        if (x < r.right / 2 - 1) {
            EXPECT_EQ(c, UP) << x;
        } else if (x > r.right / 2) {
            EXPECT_EQ(c, OTHER) << x;
        }
    }
    EXPECT_EQ(tdPixel(b, 0, 0), UP);
    EXPECT_EQ(tdPixel(b, r.right - 1, r.bottom - 1), OTHER);
    dlg.DestroyWindow();
}

TEST_F(FlmBitmapButtonTest, StateChoosesTheBitmap)
{
    struct Case {
        UINT down, focus, disabled;
        const char *state;
        COLORREF expected;
    };
    const Case cases[] = {
        {131, 132, 133, "up", UP},     {131, 132, 133, "pushed", DOWN}, {131, 132, 133, "disabled", DISABLED},
        {131, 132, 0, "disabled", UP},  // no disabled bitmap: the up one
        {0, 132, 133, "pushed", UP},   {131, 132, 133, "focus", FOCUS}, {131, 0, 133, "focus", UP},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.down) + "/" + std::to_string(c.focus) +
                     "/" + std::to_string(c.disabled));
        ButtonDlg dlg;
        dlg.down = c.down;
        dlg.focus = c.focus;
        dlg.disabled = c.disabled;
        ASSERT_TRUE(dlg.Create(DLG_ID));
        dlg.ShowWindow(SW_SHOW);
        HWND b = dlg.GetDlgItemHandle(BUTTON_ID);
        std::string state = c.state;
        if (state == "pushed") SendMessageA(b, BM_SETSTATE, TRUE, 0);
        if (state == "disabled") EnableWindow(b, FALSE);
        if (state == "focus") SetFocus(b);
        else SetFocus(dlg.GetDlgItemHandle(IDOK));
        InvalidateRect(b, nullptr, TRUE);
        tdRunUntilIdle();
        EXPECT_EQ(halves(b).first, c.expected);
        EXPECT_EQ(halves(b).second, OTHER);
        dlg.DestroyWindow();
    }
}

TEST(FlmBitmapButtonLoad, FirstIdZeroLoadsNothing)
{
    CStretchBitmapButton none;
    EXPECT_FALSE(none.m_bitmap.m_hObject);
    DRAWITEMSTRUCT dis{};
    none.DrawItem(&dis);  // nothing to draw, nothing drawn
}

}  // namespace
