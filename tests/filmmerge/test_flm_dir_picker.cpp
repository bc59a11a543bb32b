// The directory picker, scripted: moving up through the parent entry, choosing a typed
// directory, a typed directory that does not exist, and the current directory put back
// after OK and Cancel.
#include "filmmerge/flm_dir_picker.h"

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "tests/filmmerge/film_test_util.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Runs the directory picker over a small real tree: start, its child sub and its sibling other.
// Every picker test makes start the current directory, queues a script for the dialog and then
// calls DoModal, which runs the script while the dialog is open. The helpers work the controls by
// messages, as a user would through mouse and keyboard. Afterwards the tests compare the result,
// the picker's fields and the process's current directory, which must be start again however the
// dialog was left.
std::string cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? buf : "";
}

std::string itemText(HWND dlg, int id)
{
    char buf[1024] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// The start index -1 searches the list from its top, and the whole text must match. The result is
// negative when there is no such entry; directories are listed in brackets, such as "[sub]".
int findItem(HWND dlg, int listId, const char *text)
{
    return (int)SendDlgItemMessageA(dlg, listId, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
}

// A list box sends no notification for LB_SETCURSEL, so the double click is reported to the dialog
// by hand, with the control's id in the low word and the notification code in the high word.
void doubleClick(HWND dlg, int listId, int index)
{
    SendDlgItemMessageA(dlg, listId, LB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(listId, LBN_DBLCLK), (LPARAM)GetDlgItem(dlg, listId).id);
}

// The edit gets the focus first, since it can lose only a focus it has, and that loss is what
// makes the dialog take the text.
void typeDirectory(HWND dlg, const std::string &path)
{
    SetFocus(GetDlgItem(dlg, FLM_IDC_NEW_DIR));
    SetDlgItemTextA(dlg, FLM_IDC_NEW_DIR, path.c_str());
    SetFocus(GetDlgItem(dlg, IDOK));  // the edit loses the focus: the text is listed
}

void press(HWND dlg, int id) { SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0); }

class FlmDirPickerTest : public TdTest {
protected:
    vtsupport::TempDir dir;
    std::string start, before;
    void SetUp() override
    {
        TdTest::SetUp();
        flmRegisterDirPickerTemplate(AfxGetResourceHandle());
        before = cwd();
        // getcwd returns a path without symbolic links, so the expected path is resolved as well;
        // otherwise the comparisons would fail where the temporary directory is reached through a
        // link.
        start = std::filesystem::canonical(dir.path()).string() + "/start";
        std::filesystem::create_directories(start + "/sub");
        std::filesystem::create_directories(std::filesystem::path(start).parent_path() / "other");
        ASSERT_EQ(chdir(start.c_str()), 0);
    }
    void TearDown() override
    {
        // The fixture's TempDir is destroyed only after TearDown, so the process has left the tree
        // by the time it is removed.
        if (chdir(before.c_str()) != 0) ADD_FAILURE() << "cannot return to " << before;
        TdTest::TearDown();
    }
};

TEST(FlmDirPickerTemplate, PassesTheLayoutCheck)
{
    std::vector<std::string> problems = winCheckDialogTemplate(flmDirPickerTemplate());
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_STREQ(flmDirPickerTemplate()->caption, "Directory");
    EXPECT_EQ(flmDirPickerTemplate()->id, 101);
}

TEST_F(FlmDirPickerTest, ParentEntryMovesUpAndOkGivesItsFullPath)
{
    CDirPickerDlg picker;
    picker.m_oldDir = "/films/old";
    std::string oldShown, newShown, afterUp;
    bool hasSub = false;
    // Queued before DoModal, which does not return until the dialog closes. The script fills the
    // locals captured by reference, and they are compared afterwards.
    tdAnswerNextDialog([&](HWND dlg) {
        oldShown = itemText(dlg, FLM_IDC_OLD_DIR);
        newShown = itemText(dlg, FLM_IDC_NEW_DIR);
        hasSub = findItem(dlg, FLM_IDC_DIR_LIST, "[sub]") >= 0;
        int up = findItem(dlg, FLM_IDC_DIR_LIST, "[..]");
        ASSERT_GE(up, 0);
        doubleClick(dlg, FLM_IDC_DIR_LIST, up);
        afterUp = itemText(dlg, FLM_IDC_NEW_DIR);
        // "[other]" lies beside start, so finding it shows that the list was refilled from the
        // parent, not just that the edit's text changed.
        EXPECT_GE(findItem(dlg, FLM_IDC_DIR_LIST, "[other]"), 0);
        press(dlg, IDOK);
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(oldShown, "/films/old");
    EXPECT_EQ(newShown, start);
    EXPECT_TRUE(hasSub);
    std::string parent = std::filesystem::path(start).parent_path().string();
    EXPECT_EQ(afterUp, parent);
    EXPECT_EQ(std::string(picker.m_newDir), parent);
    EXPECT_EQ(cwd(), start);
}

TEST_F(FlmDirPickerTest, TypedDirectoryIsTakenAndTheStartComesBack)
{
    CDirPickerDlg picker;
    tdAnswerNextDialog([&](HWND dlg) {
        typeDirectory(dlg, start + "/sub");
        EXPECT_EQ(itemText(dlg, FLM_IDC_NEW_DIR), start + "/sub");
        press(dlg, IDOK);
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(std::string(picker.m_newDir), start + "/sub");
    EXPECT_EQ(cwd(), start);
    EXPECT_EQ(picker.m_listFailed, 0);
}

TEST_F(FlmDirPickerTest, EnterInTheEditTakesTheTypedDirectory)
{
    CDirPickerDlg picker;
    tdAnswerNextDialog([&](HWND dlg) {
        // Unlike typeDirectory, this leaves the focus in the edit, so the text has not been listed
        // yet when Enter arrives.
        SetFocus(GetDlgItem(dlg, FLM_IDC_NEW_DIR));
        SetDlgItemTextA(dlg, FLM_IDC_NEW_DIR, (start + "/sub").c_str());
        tdKeyPress(VK_RETURN);
    });
    EXPECT_EQ(picker.DoModal(), IDOK);
    EXPECT_EQ(std::string(picker.m_newDir), start + "/sub");
    EXPECT_EQ(cwd(), start);  // also after the edit lost the focus to the closing dialog
}

TEST_F(FlmDirPickerTest, MissingDirectoryShowsTheMessageAndStaysOpen)
{
    CDirPickerDlg picker;
    const std::string missing = start + "/nowhere";
    bool openAfterOk = false;
    // The answer is queued ahead because the message box comes up inside the script, while OK is
    // being handled.
    tdAnswerNextMessageBox(IDOK);
    tdAnswerNextDialog([&](HWND dlg) {
        typeDirectory(dlg, missing);
        press(dlg, IDOK);
        // Pending messages are handled first, so a close still on its way would be noticed by the
        // next check.
        tdRunUntilIdle();
        openAfterOk = IsWindow(dlg) && IsWindowVisible(dlg);
        // A double click on a real entry clears the failure; then Cancel.
        doubleClick(dlg, FLM_IDC_DIR_LIST, findItem(dlg, FLM_IDC_DIR_LIST, "[sub]"));
        EXPECT_EQ(picker.m_listFailed, 0);
        press(dlg, IDCANCEL);
    });
    EXPECT_EQ(picker.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterOk);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_EQ(tdMessageBoxes()[0].text, missing + ".  The directory does not exist.");
    EXPECT_EQ(cwd(), start);
}

}  // namespace
