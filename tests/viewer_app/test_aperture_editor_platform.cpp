// What the aperture editor takes from the platform in Win32's way: an edit's SetWindowText
// notifies EN_UPDATE and then EN_CHANGE at once; a click gives a button the focus before
// BN_CLICKED; BM_SETSTATE gives the pushed look, which stays when the focus leaves; and a
// read-only file is not replaced by a rename over it.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "tests/support/test_support.h"

namespace {

// Opens a small template dialog with a scripted answer and checks what its procedure was told and
// how its button was painted. The procedure and the script append to the same shared log, so one
// vector shows the order of notifications and calls. The look of the button is compared through
// pixel samples turned into text. The last test opens no window and checks a rename over a file
// with and without write permission.
struct Seen {
    std::vector<std::string> events;
    HWND button;
};
Seen gSeen;

INT_PTR recordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    UINT code = HIWORD(wParam);
    char text[64] = "";
    // Read while the notification is being handled, so "update th" in the log proves that the edit
    // already holds its new text at EN_UPDATE.
    GetDlgItemTextA(dialog, LOWORD(wParam), text, sizeof text);
    if (LOWORD(wParam) == 100 && code == EN_UPDATE) gSeen.events.push_back(std::string("update ") + text);
    if (LOWORD(wParam) == 100 && code == EN_CHANGE) gSeen.events.push_back(std::string("change ") + text);
    if (LOWORD(wParam) == 101 && code == BN_CLICKED)
        gSeen.events.push_back(GetFocus() == GetDlgItem(dialog, 101) ? "clicked with focus" : "clicked");
    return TRUE;
}

const DlgTemplate PROBE = {
    "AedPlatformProbe",
    0,
    "Probe",
    WS_POPUP | WS_CAPTION | DS_MODALFRAME,
    0,
    0,
    120,
    60,
    {
        {WC_EDIT, 100, "", 8, 8, 60, 12, WS_BORDER | WS_TABSTOP},
        {WC_BUTTON, 101, "10", 8, 26, 28, 12, BS_PUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, 102, "11", 40, 26, 28, 12, BS_PUSHBUTTON | WS_TABSTOP},
    },
};

class AedPlatform : public TdTest {};

// The colours of the button's picture, as a text to compare.
std::string picture(HWND dialog, int id)
{
    HWND b = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(b, &r);
    std::string out;
    // Samples every second column of every second row; the comma after each value keeps
    // neighbouring numbers from running together.
    for (int y = 0; y < r.bottom; y += 2)
        for (int x = 0; x < r.right; x += 2) out += std::to_string(tdPixel(b, x, y)) + ",";
    return out;
}

}  // namespace

TEST_F(AedPlatform, EditNotifiesUpdateThenChangeAndAClickFocusesFirst)
{
    gSeen = Seen{};
    tdAnswerNextDialog([](HWND d) {
        SetDlgItemTextA(d, 100, "th");
        // The marker goes in after SetDlgItemTextA has returned. Had the edit posted its
        // notifications instead of sending them, "set" would come before "update th" and the
        // comparison would fail.
        gSeen.events.push_back("set");
        SendDlgItemMessageA(d, 101, BM_CLICK, 0, 0);
        EndDialog(d, IDOK);
    });
    DialogBoxIndirectParamA(HINSTANCE(), &PROBE, HWND(), recordingProc, 0);
    EXPECT_EQ(gSeen.events,
              (std::vector<std::string>{"update th", "change th", "set", "clicked with focus"}));
}

TEST_F(AedPlatform, SetStateGivesThePushedLookThatOutlastsTheFocus)
{
    std::string normal, highlighted, afterFocusLeft, afterClick;
    bool stateAfterFocus = false;
    tdAnswerNextDialog([&](HWND d) {
        tdRunUntilIdle();
        normal = picture(d, 101);
        SendDlgItemMessageA(d, 101, BM_SETSTATE, TRUE, 0);
        tdRunUntilIdle();
        highlighted = picture(d, 101);
        // The highlighted button needs the focus before it can lose it, so 101 takes it first and
        // 102 then takes it away.
        SetFocus(GetDlgItem(d, 101));
        SetFocus(GetDlgItem(d, 102));
        tdRunUntilIdle();
        afterFocusLeft = picture(d, 101);
        stateAfterFocus = (SendDlgItemMessageA(d, 101, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        SendDlgItemMessageA(d, 101, BM_CLICK, 0, 0);  // the click's release ends the look
        tdRunUntilIdle();
        afterClick = picture(d, 101);
        EndDialog(d, IDOK);
    });
    DialogBoxIndirectParamA(HINSTANCE(), &PROBE, HWND(), recordingProc, 0);
    EXPECT_NE(highlighted, normal);
    EXPECT_TRUE(stateAfterFocus);
    EXPECT_EQ(afterFocusLeft, highlighted);
    // Compared with the highlighted picture and not with the normal one, because the click also
    // leaves the focus on the button.
    EXPECT_NE(afterClick, highlighted);
}

TEST(AedPlatformFiles, ARenameDoesNotReplaceAReadOnlyFile)
{
    std::string dir = vtsupport::makeTempDir("velto-aedp-");
    ASSERT_FALSE(dir.empty());
    std::string from = dir + "/new.1", to = dir + "/old.apt", writable = dir + "/other.apt";
    vtsupport::writeFile(from, "new");
    vtsupport::writeFile(to, "old");
    vtsupport::writeFile(writable, "other");
    // A POSIX rename asks for write permission on the directory, not on the target, so it would
    // replace this file. The refusal has to come from MoveFileExA looking at the target itself.
    chmod(to.c_str(), 0444);
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(vtsupport::readFile(to), "old");
    EXPECT_EQ(vtsupport::readFile(from), "new") << "the source stays";
    // The source kept by the refusal is moved over a writable file, which shows that the mode of
    // the target decided and not its mere existence.
    EXPECT_TRUE(MoveFileExA(from.c_str(), writable.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(vtsupport::readFile(writable), "new");
    chmod(to.c_str(), 0600);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
