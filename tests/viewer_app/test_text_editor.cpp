// The text editor component under the test driver: loading (line ends, sizes, failures),
// saving over a longer file, the caret line reported to the owner and Ctrl+Y by injected keys.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"
#include "tests/support/test_support.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/text_editor.h"

namespace {

// Drives a real edit control inside an owner window and checks its text, the files it loads and
// saves, and the caret line it reports. Each test gets a new owner with a menu, and an editor as
// its child. Reports travel as WM_COMMAND messages to ownerProc, which collects them here; since
// they go through the message queue, a test must call tdRunUntilIdle before it looks at them.
// SetUp empties this list and zeroes gEdtCaretLine, as both outlive a test.
std::vector<LPARAM> gCaretReports;

// Records the whole lParam of a caret report, whose high word is the line number. Each message,
// reports included, then gets the default handling.
LRESULT ownerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && LOWORD(wParam) == EDT_CMD_CARET_LINE) gCaretReports.push_back(lParam);
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

class TextEditorTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        instance = HINSTANCE();
        appRegisterResources(instance);
        WNDCLASSA wc{};
        wc.lpfnWndProc = ownerProc;
        wc.hInstance = instance;
        wc.lpszClassName = "EdtOwner";
        RegisterClassA(&wc);
        HMENU menu = CreateMenu();
        HMENU file = CreatePopupMenu();
        // The three items that edtResetEditor greys or enables; the reset test looks them up by
        // these ids in the owner's menu.
        for (UINT id : {113u, 114u, 115u}) AppendMenuA(file, MF_STRING, id, "item");
        AppendMenuA(menu, MF_POPUP, UINT_PTR(file.id), "File");
        owner = CreateWindowA("EdtOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, HWND(),
                              menu, instance, nullptr);
        ASSERT_TRUE(edtCreateEditor(owner, &editor));
        // Done after the editor exists, so that a report received while it was being created is
        // not counted.
        gCaretReports.clear();
        gEdtCaretLine = 0;
    }
    void TearDown() override
    {
        // The clipboard is the process's: what a cut put there goes with the test.
        if (OpenClipboard(owner)) {
            EmptyClipboard();
            CloseClipboard();
        }
        // The child goes first: destroying the owner would destroy its children too and leave the
        // editor handle stale.
        edtDestroyEditor(editor);
        DestroyWindow(owner);
        TdTest::TearDown();
    }
    std::string text() const
    {
        // The reported length excludes the terminating NUL, so one more byte is reserved for it;
        // the resize to the number of characters copied then drops it.
        std::string t(size_t(GetWindowTextLengthA(editor)) + 1, '\0');
        t.resize(size_t(GetWindowTextA(editor, t.data(), int(t.size()))));
        return t;
    }
    HINSTANCE instance;
    HWND owner, editor;
    vtsupport::TempDir dir;
};

TEST_F(TextEditorTest, TheEditorIsAMultilineEditChildWithId400AndNoLimit)
{
    char cls[32] = "";
    GetClassNameA(editor, cls, sizeof cls);
    EXPECT_STREQ(cls, "Edit");
    EXPECT_EQ(GetParent(editor), owner);
    EXPECT_EQ(GetDlgCtrlID(editor), EDT_CONTROL_ID);
    DWORD style = DWORD(GetWindowLongA(editor, GWL_STYLE));
    for (DWORD bit : {DWORD(WS_CHILD), DWORD(ES_NOHIDESEL), DWORD(ES_MULTILINE), DWORD(ES_AUTOHSCROLL),
                      DWORD(ES_AUTOVSCROLL)})
        EXPECT_EQ(style & bit, bit) << std::hex << bit;
    // The window's scroll bars show once the text needs them.
    MoveWindow(editor, 0, 0, 200, 100, TRUE);
    // 40 lines of 80 characters overflow a window of 200 by 100 in both directions, so both scroll
    // bars must appear.
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += std::string(80, 'w') + "\r\n";
    SetWindowTextA(editor, lines.c_str());
    style = DWORD(GetWindowLongA(editor, GWL_STYLE));
    EXPECT_EQ(style & (WS_VSCROLL | WS_HSCROLL), DWORD(WS_VSCROLL | WS_HSCROLL));
    // The control itself must accept far more than the 30000 bytes at which edtLoadFile stops.
    EXPECT_GT(SendMessageA(editor, EM_GETLIMITTEXT, 0, 0), 1000000);
}

// For a load that fails, text stays empty and is not compared; the test expects the editor's
// earlier text instead.
struct LoadCase {
    std::string name, content;
    int result;
    std::string text;  // on success
    std::string message;
};

TEST_F(TextEditorTest, LoadingMakesEveryLineEndCrLfAndRefusesWhatIsTooLarge)
{
    const std::string tooLarge =
        "File is too large for the editor.\nFile size=%ld bytes  Max size=30000 bytes.\n"
        "You may perform data translation only.";
    auto large = [&](long n) {
        std::string m = tooLarge;
        m.replace(m.find("%ld"), 3, std::to_string(n));
        return m;
    };
    // Puts the CR at offset 8191 and the LF at 8192, on either side of an 8192-byte boundary. The
    // pair must still count as one line end.
    const std::string edge(8191, 'x');
    // In "mixed", a lone CR, a CR LF pair, a LF and another lone CR each become one CR LF. "grows
    // beyond" is a file of only 20000 bytes, but its line ends would double to 40000, so it is
    // refused, with 32768 as the reported size.
    const LoadCase cases[] = {
        {"lf", "one\ntwo\n", EDT_OK, "one\r\ntwo\r\n", ""},
        {"crlf", "one\r\ntwo", EDT_OK, "one\r\ntwo", ""},
        {"lone cr", "one\rtwo\r", EDT_OK, "one\r\ntwo\r\n", ""},
        {"mixed", "a\r\r\nb\n\rc", EDT_OK, "a\r\n\r\nb\r\n\r\nc", ""},
        {"pair across pieces", edge + "\r\ny", EDT_OK, edge + "\r\ny", ""},
        {"largest", std::string(30000, 'x'), EDT_OK, std::string(30000, 'x'), ""},
        {"one byte more", std::string(30001, 'x'), EDT_TOO_LARGE, "", large(30001)},
        {"grows beyond", std::string(20000, '\n'), EDT_TOO_LARGE, "", large(32768)},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Known text that a refused load must leave in place.
        SetWindowTextA(editor, "before");
        std::string path = dir.write(c.name + ".txt", c.content);
        EXPECT_EQ(edtLoadFile(instance, editor, path.c_str()), c.result);
        EXPECT_EQ(gEdtMessage, c.message);
        EXPECT_EQ(text(), c.result == EDT_OK ? c.text : "before");
    }
    // An empty path is no error: it empties the editor, which still held "before" from the last
    // refused case.
    EXPECT_EQ(edtLoadFile(instance, editor, ""), EDT_OK);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(edtLoadFile(instance, editor, dir.file("none.txt").c_str()), EDT_FILE_ERROR);
    EXPECT_STREQ(gEdtMessage, "Cannot open file");
}

TEST_F(TextEditorTest, SavingOverALongerFileLeavesExactlyTheNewText)
{
    // Longer than the text saved over it, so a save that did not shorten the file would leave the
    // old tail behind.
    const std::string path =
        dir.write("notes.txt", "a much longer text than the new one\r\nwith a second line\r\n");
    SetWindowTextA(editor, "short\r\n");
    EXPECT_EQ(edtSaveFile(editor, path.c_str()), EDT_OK);
    EXPECT_EQ(vtsupport::readFile(path), "short\r\n");
    std::vector<std::string> names;
    // Lists what the save left in the directory; names that begin with a dot are skipped, which
    // covers "." and "..".
    DIR *d = opendir(dir.path().c_str());
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"notes.txt"}) << "no temporary file is left";

    // A lone CR loaded and saved: the lines stay apart.
    const std::string joined = dir.write("joined.txt", "first\rsecond");
    ASSERT_EQ(edtLoadFile(instance, editor, joined.c_str()), EDT_OK);
    EXPECT_EQ(edtSaveFile(editor, joined.c_str()), EDT_OK);
    EXPECT_EQ(vtsupport::readFile(joined), "first\r\nsecond");

    // The file keeps its mode; a write that fails leaves it as it was.
    chmod(path.c_str(), 0640);
    SetWindowTextA(editor, "again");
    EXPECT_EQ(edtSaveFile(editor, path.c_str()), EDT_OK);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    sysClearFileFaults();
    // Makes the first write of the next save fail. The file must then still hold "again", so the
    // old content may not be given up before the new text is completely written.
    sysSetFileFault(SYS_FILE_WRITE, 1, ERROR_DISK_FULL);
    SetWindowTextA(editor, "lost");
    EXPECT_EQ(edtSaveFile(editor, path.c_str()), EDT_FILE_ERROR);
    sysClearFileFaults();
    EXPECT_EQ(vtsupport::readFile(path), "again");

    // Unlike a load, a save needs a path. A path in a directory that does not exist has its own
    // result code.
    EXPECT_EQ(edtSaveFile(editor, ""), EDT_FILE_ERROR);
    EXPECT_EQ(edtSaveFile(editor, dir.file("no/such/dir.txt").c_str()), EDT_CANNOT_CREATE);
}

TEST_F(TextEditorTest, ResetGreysTheItemsEmptiesTheTextAndPostsTheCaretLine)
{
    SetWindowTextA(editor, "text");
    // Nonzero, so that the reset to 0 can be seen.
    gEdtCaretLine = 4;
    edtResetEditor(owner, editor, 1);
    tdRunUntilIdle();
    for (UINT id : {113u, 114u, 115u})
        EXPECT_TRUE(GetMenuState(GetMenu(owner), id, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(gEdtCaretLine, 0);
    EXPECT_EQ(gCaretReports, std::vector<LPARAM>{0});
    // A last argument of 0 enables the items again, where 1 greyed them.
    edtResetEditor(owner, editor, 0);
    EXPECT_FALSE(GetMenuState(GetMenu(owner), 114, MF_BYCOMMAND) & MF_GRAYED);
}

// Keys as the user types them: the caret's line is reported at each key's release; Ctrl+Y
// cuts that line with its line end (to the clipboard).
TEST_F(TextEditorTest, CtrlYByInjectedKeysRemovesTheCaretLine)
{
    MoveWindow(editor, 0, 0, 300, 200, TRUE);
    ShowWindow(editor, SW_SHOW);
    SetWindowTextA(editor, "one\r\ntwo\r\nthree");
    // Injected keys go to the window with the focus.
    SetFocus(editor);
    tdRunUntilIdle();
    // gEdtCaretLine is still 0 when this key goes down, so there is no line to cut.
    tdKeyPress('Y', {VK_CONTROL});
    tdRunUntilIdle();
    EXPECT_EQ(text(), "one\r\ntwo\r\nthree") << "nothing before a caret line was reported";

    tdKeyPress(VK_DOWN);
    tdRunUntilIdle();
    // Lines count from 1, so one step down from the first line gives 2; the same number arrives in
    // the high word of the report.
    EXPECT_EQ(gEdtCaretLine, 2);
    ASSERT_FALSE(gCaretReports.empty());
    EXPECT_EQ(HIWORD(gCaretReports.back()), 2);
    tdKeyPress('Y', {VK_CONTROL});
    tdRunUntilIdle();
    EXPECT_EQ(text(), "one\r\nthree");
    ASSERT_TRUE(OpenClipboard(editor));
    HANDLE data = GetClipboardData(CF_TEXT);
    std::string cut;
    if (data) {
        // The text is copied while the block is locked, and the guard's scope ends before the
        // clipboard is closed. Without data, cut stays empty and the comparison below fails.
        GlobalLockGuard lock{HGLOBAL(data.id)};
        cut = lock.get<char>();
    }
    CloseClipboard();
    EXPECT_EQ(cut, "two\r\n");

    // The last line, to its end.
    tdKeyPress('Y', {VK_CONTROL});
    tdRunUntilIdle();
    EXPECT_EQ(text(), "one\r\n");
    // The CR LF after "one" still opens an empty second line, so the control counts two.
    EXPECT_EQ(SendMessageA(editor, EM_GETLINECOUNT, 0, 0), 2);
}

}  // namespace
