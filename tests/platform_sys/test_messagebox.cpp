// Message boxes before the window system: the hook answers and sees what would be shown;
// without it the text goes to standard error and the box takes its "no" answer.
#include "platform/win/messagebox.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The strings are own copies of what the hook was passed, so they can be checked after MessageBoxA
// has returned.
struct Shown {
    HWND owner;
    std::string text, caption;
    UINT type;
};

TEST(MessageBox, HookAnswersAndSeesTheBox)
{
    // The hook keeps a reference to this vector, so it has to be taken out again before the test
    // ends.
    std::vector<Shown> shown;
    SysMessageBoxHook previous =
        sysSetMessageBoxHook([&](HWND owner, const char *text, const char *caption, UINT type) {
            shown.push_back({owner, text, caption, type});
            return IDYES;
        });
    EXPECT_EQ(MessageBoxA(HWND(77), "Save?", "Editor", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    // Null text reaches the hook as an empty string and a null caption as MB_DEFAULT_CAPTION, so a
    // hook can build strings from both. The hook's answer is passed on as it is: IDYES comes back
    // although an MB_OK box has no such button.
    EXPECT_EQ(MessageBoxA(HWND(), nullptr, nullptr, MB_OK | MB_ICONERROR), IDYES);
    sysSetMessageBoxHook(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].owner == HWND(77));
    EXPECT_EQ(shown[0].text, "Save?");
    EXPECT_EQ(shown[0].caption, "Editor");
    EXPECT_EQ(shown[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(shown[1].text, "");
    EXPECT_EQ(shown[1].caption, MB_DEFAULT_CAPTION);
}

// Setting a hook returns the one it replaces, so hooks nest when each caller puts back what it was
// given, in reverse order. Here the inner hook answers IDIGNORE until it is removed, then the
// outer one answers IDRETRY.
TEST(MessageBox, HooksNestAndARemovedHookFallsBack)
{
    SysMessageBoxHook outer = [](HWND, const char *, const char *, UINT) { return IDRETRY; };
    SysMessageBoxHook saved = sysSetMessageBoxHook(outer);
    SysMessageBoxHook inner = [](HWND, const char *, const char *, UINT) { return IDIGNORE; };
    SysMessageBoxHook back = sysSetMessageBoxHook(inner);
    EXPECT_EQ(MessageBoxA(HWND(), "x", "y", MB_ABORTRETRYIGNORE), IDIGNORE);
    sysSetMessageBoxHook(back);
    EXPECT_EQ(MessageBoxA(HWND(), "x", "y", MB_ABORTRETRYIGNORE), IDRETRY);
    // This puts back whatever was installed before the test, so later tests see no change.
    sysSetMessageBoxHook(saved);
}

TEST(MessageBox, WithoutHookTheTextGoesToStandardErrorAndNoIsTaken)
{
    // A null hook means none is installed, which selects the standard error path.
    SysMessageBoxHook saved = sysSetMessageBoxHook(nullptr);
    // The answer depends on the buttons offered: Cancel where there is one, No for a plain yes/no
    // box, Abort for abort/retry/ignore, and OK when nothing else is offered. MB_DEFBUTTON1 does
    // not change it: the yes/no/cancel box still gives IDCANCEL, not its first button.
    struct Case {
        UINT type;
        int result;
    } cases[] = {
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON1, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
    };
    for (const Case &c : cases) {
        ::testing::internal::CaptureStderr();
        // Both the text and the caption must appear in the output, whatever the box type.
        int r = MessageBoxA(HWND(), "Invalid file name.", "velto", c.type);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.result) << c.type;
        EXPECT_NE(err.find("Invalid file name."), std::string::npos) << err;
        EXPECT_NE(err.find("velto"), std::string::npos) << err;
    }
    sysSetMessageBoxHook(saved);
}

TEST(MessageBox, ConstantsHaveTheirSystemValues)
{
    // Button, icon and default-button values occupy separate digits, so they can be combined with
    // OR: MB_YESNO with MB_ICONQUESTION is 0x24. Some names share a value, such as MB_ICONERROR
    // and MB_ICONHAND.
    const std::pair<unsigned, unsigned> values[] = {
        {MB_OK, 0x0},
        {MB_OKCANCEL, 0x1},
        {MB_YESNOCANCEL, 0x3},
        {MB_YESNO, 0x4},
        {MB_ICONERROR, 0x10},
        {MB_ICONHAND, 0x10},
        {MB_ICONQUESTION, 0x20},
        {MB_ICONWARNING, 0x30},
        {MB_ICONEXCLAMATION, 0x30},
        {MB_ICONINFORMATION, 0x40},
        {MB_DEFBUTTON1, 0x0},
        {MB_DEFBUTTON2, 0x100},
        {MB_DEFBUTTON3, 0x200},
        {IDOK, 1},
        {IDCANCEL, 2},
        {IDABORT, 3},
        {IDRETRY, 4},
        {IDIGNORE, 5},
        {IDYES, 6},
        {IDNO, 7},
    };
    for (auto &v : values) EXPECT_EQ(v.first, v.second);
}

}  // namespace
