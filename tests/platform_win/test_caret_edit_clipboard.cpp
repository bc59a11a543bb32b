// The caret (one for the thread, counted shows and hides, owned by one window) and the edit
// control's use of it, and cut, copy and paste of CF_TEXT between edit controls.
#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"

#include <cstring>
#include <string>

namespace {

class CaretTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        top = CreateWindowA(WC_STATIC, "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, HWND(),
                            HMENU(), HINSTANCE(), nullptr);
        edit = CreateWindowA(WC_EDIT, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 10, 10, 200, 100,
                             top, HMENU(uint32_t(5)), HINSTANCE(), nullptr);
        other = CreateWindowA(WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 120, 200, 20, top,
                              HMENU(uint32_t(6)), HINSTANCE(), nullptr);
    }
    void TearDown() override
    {
        if (OpenClipboard(top)) {
            EmptyClipboard();
            CloseClipboard();
        }
        DestroyCaret();
        DestroyWindow(top);
        TdTest::TearDown();
    }
    static std::string text(HWND h)
    {
        char buf[256] = "";
        GetWindowTextA(h, buf, sizeof buf);
        return buf;
    }
    static std::string clipboardText()
    {
        std::string t;
        if (!OpenClipboard(HWND())) return "<closed>";
        HANDLE h = GetClipboardData(CF_TEXT);
        if (h) {
            GlobalLockGuard lock{HGLOBAL(h.id)};
            t = lock.get<char>();
        } else {
            t = "<none>";
        }
        CloseClipboard();
        return t;
    }
    HWND top, edit, other;
};

TEST_F(CaretTest, ShowsAndHidesCountAndOnlyTheOwnerMayMoveThem)
{
    POINT p{};
    EXPECT_FALSE(GetCaretPos(&p)) << "no caret yet";
    ASSERT_TRUE(CreateCaret(top, HBITMAP(), 2, 12));
    EXPECT_TRUE(SetCaretPos(7, 9));
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    EXPECT_FALSE(ShowCaret(edit)) << "not the owner";
    EXPECT_FALSE(HideCaret(edit));
    EXPECT_TRUE(ShowCaret(top));
    EXPECT_FALSE(ShowCaret(top)) << "already shown";
    EXPECT_TRUE(HideCaret(top));
    EXPECT_TRUE(HideCaret(top));
    EXPECT_TRUE(ShowCaret(top));
    EXPECT_TRUE(ShowCaret(top));
    EXPECT_FALSE(ShowCaret(top)) << "two hides want two shows";
    // A new caret replaces the old one, and a destroyed owner takes its caret along.
    HWND child =
        CreateWindowA(WC_STATIC, "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(CreateCaret(child, HBITMAP(), 0, 0));
    EXPECT_FALSE(HideCaret(top));
    ASSERT_TRUE(GetCaretPos(&p));
    EXPECT_EQ(p.x, 0);
    DestroyWindow(child);
    EXPECT_FALSE(GetCaretPos(&p));
    EXPECT_FALSE(DestroyCaret());
}

// The edit control owns the caret while it has the focus and keeps it at the insertion
// point, where it is drawn; hidden, it is not drawn.
TEST_F(CaretTest, TheEditControlsCaretFollowsTheInsertionPointAndIsDrawnWhileShown)
{
    SetFocus(edit);
    tdRunUntilIdle();
    POINT start{}, typed{}, second{};
    ASSERT_TRUE(GetCaretPos(&start));
    tdTypeText("abc");
    tdRunUntilIdle();
    ASSERT_TRUE(GetCaretPos(&typed));
    EXPECT_GT(typed.x, start.x);
    EXPECT_EQ(typed.y, start.y);
    tdKeyPress(VK_RETURN);
    tdTypeText("d");
    tdRunUntilIdle();
    ASSERT_TRUE(GetCaretPos(&second));
    EXPECT_GT(second.y, typed.y);
    EXPECT_LT(second.x, typed.x);

    // The caret's column, in the top window's client coordinates (the edit sits at 10, 10).
    auto caretColumn = [&] {
        POINT p{};
        GetCaretPos(&p);
        return tdPixel(top, 10 + 1 + p.x, 10 + 1 + p.y + 3);  // inside the border
    };
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_EQ(caretColumn(), ink);
    HideCaret(edit);
    tdRunUntilIdle();
    EXPECT_NE(caretColumn(), ink);
    ShowCaret(edit);
    tdRunUntilIdle();
    EXPECT_EQ(caretColumn(), ink);

    SetFocus(other);
    tdRunUntilIdle();
    POINT p{};
    ASSERT_TRUE(GetCaretPos(&p)) << "the other edit has it now";
    EXPECT_EQ(p.x, start.x) << "at the start of its empty text";
    HideCaret(other);
    EXPECT_FALSE(HideCaret(edit)) << "the first edit's caret went with its focus";
}

TEST_F(CaretTest, CutCopyAndPasteMoveTextThroughTheClipboard)
{
    SetWindowTextA(edit, "alpha beta\r\ngamma");
    SendMessageA(edit, EM_SETSEL, 6, 10);
    SendMessageA(edit, WM_COPY, 0, 0);
    EXPECT_EQ(clipboardText(), "beta");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(text(edit), "alpha beta\r\ngamma");

    SendMessageA(edit, EM_SETSEL, 5, 17);
    SendMessageA(edit, WM_CUT, 0, 0);
    EXPECT_EQ(text(edit), "alpha");
    EXPECT_EQ(clipboardText(), " beta\r\ngamma");

    // A single-line edit keeps the first line of what is pasted, at its selection.
    SetWindowTextA(other, "[]");
    SendMessageA(other, EM_SETSEL, 1, 1);
    SendMessageA(other, WM_PASTE, 0, 0);
    EXPECT_EQ(text(other), "[ beta]");
    SendMessageA(edit, EM_SETSEL, 5, 5);
    SendMessageA(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(text(edit), "alpha beta\r\ngamma");

    // Nothing selected copies nothing; a password is never copied.
    SendMessageA(edit, EM_SETSEL, 2, 2);
    SendMessageA(edit, WM_COPY, 0, 0);
    EXPECT_EQ(clipboardText(), " beta\r\ngamma");
    HWND secret = CreateWindowA(WC_EDIT, "hidden", WS_CHILD | ES_PASSWORD, 0, 0, 50, 20, top,
                                HMENU(uint32_t(7)), HINSTANCE(), nullptr);
    SendMessageA(secret, EM_SETSEL, 0, -1);
    SendMessageA(secret, WM_CUT, 0, 0);
    EXPECT_EQ(text(secret), "hidden");
    EXPECT_EQ(clipboardText(), " beta\r\ngamma");

    // A picture put there later stands beside the text.
    ASSERT_TRUE(OpenClipboard(top));
    HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
    EXPECT_TRUE(SetClipboardData(CF_BITMAP, b));
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(clipboardText(), " beta\r\ngamma");
}

}  // namespace
