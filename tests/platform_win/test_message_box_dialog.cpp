// The message box as a dialog of the window model: its buttons per type, the default button,
// Esc and the close box per type, and the answers that end it; and the box without a window
// system or hook (standard error, the "no" answer).
#include "platform/win/messagebox.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

class MessageBoxDialogTest : public TdTest {};

struct TypeCase {
    UINT type;
    std::vector<int> buttons;
    int defaultId;
    int escAnswer;  // 0: Esc does not end the box
};

std::string dlgText(HWND dlg, int id)
{
    char buf[256];
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

TEST_F(MessageBoxDialogTest, ButtonsDefaultAndEscapePerType)
{
    const TypeCase cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, 0},
        {MB_RETRYCANCEL | MB_ICONERROR, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, {IDOK, IDCANCEL}, IDOK, IDCANCEL},  // no third button
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.type);
        // First Enter: the default button answers.
        std::vector<int> present;
        std::string text;
        int defId = -1;
        tdAnswerNextDialog([&](HWND dlg) {
            // The buttons present, left to right.
            std::vector<std::pair<LONG, int>> byX;
            for (int id = IDOK; id <= IDNO; id++)
                if (HWND b = GetDlgItem(dlg, id)) {
                    RECT r;
                    GetWindowRect(b, &r);
                    byX.push_back({r.left, id});
                }
            std::sort(byX.begin(), byX.end());
            for (auto &p : byX) present.push_back(p.second);
            text = dlgText(dlg, 0xFFFF);
            defId = LOWORD(SendMessageA(dlg, DM_GETDEFID, 0, 0));
            tdKeyPress(VK_RETURN);
        });
        EXPECT_EQ(winMessageBoxDialog(HWND(), "Line one\nline two", "Cap", c.type), c.defaultId);
        EXPECT_EQ(present, c.buttons);
        EXPECT_EQ(text, "Line one\nline two");
        EXPECT_EQ(defId, c.defaultId);
        // Then Esc: it ends the box only where the type allows; else the box stays and a
        // click on the last button ends it.
        int last = c.buttons.back();
        tdAnswerNextDialog([&](HWND dlg) {
            tdKeyPress(VK_ESCAPE);
            tdRunUntilIdle();
            if (IsWindow(dlg)) SendMessageA(GetDlgItem(dlg, last), BM_CLICK, 0, 0);
        });
        EXPECT_EQ(winMessageBoxDialog(HWND(), "x", nullptr, c.type), c.escAnswer ? c.escAnswer : last);
    }
}

TEST_F(MessageBoxDialogTest, CaptionDefaultsAndTextIsShownAsItStands)
{
    std::string caption, text;
    tdAnswerNextDialog([&](HWND dlg) {
        char buf[128];
        GetWindowTextA(dlg, buf, sizeof buf);
        caption = buf;
        text = dlgText(dlg, 0xFFFF);
        SendMessageA(GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(winMessageBoxDialog(HWND(), "50% & more", nullptr, MB_OK), IDOK);
    EXPECT_EQ(caption, MB_DEFAULT_CAPTION);
    EXPECT_EQ(text, "50% & more");
}

TEST_F(MessageBoxDialogTest, LayoutFitsTextsShortLongAndManyLines)
{
    const std::string texts[] = {
        "",
        "OK?",
        "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
        "A long sentence that goes on and on so that the box must wrap it over more than one line "
        "because it is far wider than any screen would like a message box to be, and then some more.",
        "one\ntwo\nthree\nfour\nfive\nsix",
    };
    for (const std::string &t : texts)
        for (UINT type : {MB_OK, MB_YESNOCANCEL | MB_ICONWARNING, MB_ABORTRETRYIGNORE}) {
            SCOPED_TRACE(t + " / " + std::to_string(type));
            DlgTemplate tmpl = winMessageBoxTemplate(t, "Caption", type);
            std::vector<std::string> problems = winCheckDialogTemplate(&tmpl);
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
}

TEST(MessageBoxUnattended, NoHookNoWindowSystemWritesAndAnswersNo)
{
    // The test environment runs headless; without the driver's hook the box must not wait.
    SysMessageBoxHook old = sysSetMessageBoxHook({});
    struct Case {
        UINT type;
        int answer;
    };
    for (Case c : {Case{MB_OK, IDOK}, Case{MB_YESNO, IDNO}, Case{MB_OKCANCEL, IDCANCEL},
                   Case{MB_ABORTRETRYIGNORE, IDABORT}, Case{MB_YESNOCANCEL, IDCANCEL}}) {
        testing::internal::CaptureStderr();
        int r = MessageBoxA(HWND(), "unseen text", "Cap", c.type);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r, c.answer);
        EXPECT_NE(err.find("Cap: unseen text"), std::string::npos) << err;
    }
    sysSetMessageBoxHook(old);
}

}  // namespace
