// The library's file dialogs: the record a setup fills, the name pattern from an extension,
// the shared filter index across dialogs, multiple selection, a save dialog asked for several
// files, the error box and the quiet modes, the file-exists prompt per mode, and the wildcard
// expansion over a temporary directory.
#include "common/file_dialogs.h"

#include "common/helpers.h"
#include "platform/sys/strings.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

#include <gtest/gtest.h>

#include "tests/support/dialog_input.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A made-up handle; SetUp registers the title text under this value, so a dialog asked for with
// INST and TITLE_ID finds "Open GBR File".
const HINSTANCE INST = HINSTANCE(0x7a20u);
constexpr UINT TITLE_ID = 212;

// Control ids of the real file dialog, used when winUseRealCommonDialogs(true) is set: the file
// list, the type combo box, the name field and the current directory text.
constexpr int ID_FILES = 0x460;
constexpr int ID_TYPES = 0x470;
constexpr int ID_NAME = 0x480;
constexpr int ID_CURDIR = 0x440;

// Pairs of label and pattern, each string ended by its own NUL. The last explicit \0 and the
// literal's own NUL together form the empty string that ends the list. Filter indexes count pairs
// from 1: 1 is *.gbr, 2 is *.txt, 3 is *.*.
const char FILTER[] = "Gerber Files (*.gbr)\0*.gbr\0Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

// Gives each test a fresh directory with a few files, a registered title string and default values
// for the settings that outlive a dialog. TearDown undoes what a test may have left behind: an
// open expansion, the real dialogs, a changed current directory.
class FileDialogsTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        // A fatal failure here leaves SetUp, and the test body is then not run, so no test works
        // with an unusable directory.
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        // Created out of order and with one name in capitals, so that a listing of a.gbr, b.gbr,
        // C.GBR shows both sorting and matching without regard to case. The file in sub stays out
        // of the listings of dir itself.
        for (const char *f : {"b.gbr", "a.gbr", "C.GBR", "x.txt", "sub/in.gbr"}) touch(f);
        fs::create_directory(dir + "/d.gbr");  // a directory the listing leaves out
        std::error_code ec;
        // Taken before a test can move the process into the temporary directory; TearDown needs it
        // to move back out.
        savedCwd = fs::current_path(ec).string();
        const StringTableEntry strings[] = {{TITLE_ID, "Open GBR File"}};
        sysRegisterStringTable(INST, strings, 1);
        // The filter index and the selection limit are shared by all dialogs of the process, so a
        // value left by an earlier test would change what this one sees. An index of 0 shows up in
        // the record as 1.
        dlgSetFilterIndex(0);
        dlgSetMultiSelectMax(DLG_MULTI_SELECT_MAX_DEFAULT);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave the hidden list open; it is closed before
        // the base class cleans up.
        pathExpandClose();
        winUseRealCommonDialogs(false);
        std::error_code ec;
        // The current directory is restored while tmp still exists, since members are destroyed
        // only after TearDown. The error_code overload reports a failure there instead of
        // throwing.
        fs::current_path(savedCwd, ec);
        TdTest::TearDown();
    }
    // Creates the parent directories first, so "sub/in.gbr" also makes sub.
    void touch(const std::string &rel)
    {
        std::string p = dir + "/" + rel;
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << "x";
    }
    vtsupport::TempDir tmp{"velto-fdlg-"};
    std::string dir;
    std::string savedCwd;
};

using vtsupport::itemText;
using vtsupport::listItems;

void press(HWND dlg, int id) { vtsupport::pressButton(dlg, id); }

// The index is the combo box's, counted from 0, and so one less than the filter index: choosing 1
// here gives filter index 2.
void chooseType(HWND dlg, int index) { vtsupport::chooseFileType(dlg, ID_TYPES, index); }

TEST_F(FileDialogsTest, SetupFillsTheRecordFromThePath)
{
    // One row is the input to a setup and the record expected from it. flagsOut differs from flags
    // where the setup adds or removes some, and slots is the number of file names the result
    // buffer has room for.
    struct Case {
        const char *path;
        DWORD flags;
        int mode;
        const char *initialDir;  // nullptr: none
        const char *name;
        DWORD flagsOut;
        int slots;
    };
    // A limit of 3, unlike the default, shows that the slot count follows the setting.
    dlgSetMultiSelectMax(3);
    // An extension without a name becomes a pattern: ".gbr" gives "*.gbr", and "/jobs/x/.apt"
    // gives the directory "/jobs/x" and "*.apt". Multiple selection adds OFN_EXPLORER and three
    // slots when opening; in save mode the flag is dropped and one slot remains.
    const Case cases[] = {
        {".gbr", 0, DLG_FILE_MODE_BY_FLAGS, nullptr, "*.gbr", 0, 1},
        {"", OFN_HIDEREADONLY, DLG_FILE_MODE_BY_FLAGS, nullptr, "", OFN_HIDEREADONLY, 1},
        {nullptr, 0, DLG_FILE_MODE_SAVE, nullptr, "", 0, 1},
        {"/jobs/x/top.gbr", OFN_ALLOWMULTISELECT, DLG_FILE_MODE_BY_FLAGS, "/jobs/x", "top.gbr",
         OFN_ALLOWMULTISELECT | OFN_EXPLORER, 3},
        {"/jobs/x/.apt", OFN_ALLOWMULTISELECT | OFN_OVERWRITEPROMPT, DLG_FILE_MODE_SAVE, "/jobs/x", "*.apt",
         OFN_OVERWRITEPROMPT, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        FileDialogRecord rec;
        ASSERT_EQ(dlgFileSetup(&rec, INST, HWND(), TITLE_ID, c.path, "gbr", FILTER, c.flags, c.mode, nullptr,
                               nullptr),
                  1);
        EXPECT_EQ(rec.ofn.lStructSize, sizeof(OPENFILENAMEA));
        EXPECT_STREQ(rec.ofn.lpstrTitle, "Open GBR File");
        EXPECT_STREQ(rec.ofn.lpstrDefExt, "gbr");
        // Compares addresses, not text: the record points at the caller's filter, which therefore
        // has to live until the dialog has run.
        EXPECT_EQ(rec.ofn.lpstrFilter, FILTER);
        EXPECT_EQ(rec.ofn.nFilterIndex, 1u);
        EXPECT_EQ(rec.ofn.Flags, c.flagsOut);
        EXPECT_EQ(rec.slots, c.slots);
        // 260 bytes for each slot and 4 spare: 264 for one slot, 784 for three.
        EXPECT_EQ(rec.ofn.nMaxFile, (DWORD)(c.slots * 260 + 4));
        // Also an address comparison: the dialog writes its answer straight into the record's own
        // buffer.
        EXPECT_EQ(rec.ofn.lpstrFile, rec.result);
        EXPECT_STREQ(rec.result, c.name);
        EXPECT_STREQ(rec.nameCopy, c.name);
        if (c.initialDir) {
            EXPECT_STREQ(rec.ofn.lpstrInitialDir, c.initialDir);
            EXPECT_STREQ(rec.dirCopy, c.initialDir);
        } else {
            EXPECT_EQ(rec.ofn.lpstrInitialDir, nullptr);
        }
        // Frees the block: a cancel through the driver.
        tdSetNextCommonDialogResult(c.flagsOut & OFN_OVERWRITEPROMPT || c.mode == DLG_FILE_MODE_SAVE
                                        ? TdCommonDialog::SAVE_FILE
                                        : TdCommonDialog::OPEN_FILE,
                                    false, "");
        // A cancel has to leave the caller's path as it was, and the run releases the record's
        // block on this way out too.
        char path[2000] = "keep";
        EXPECT_EQ(dlgFileRun(&rec, path), 0);
        EXPECT_STREQ(path, "keep");
        EXPECT_FALSE(rec.block);
    }
}

TEST_F(FileDialogsTest, HookAndTemplateSetTheirFlags)
{
    // A lambda without captures converts to the plain function pointer that the hook field takes.
    auto hook = [](HWND, UINT, WPARAM, LPARAM) -> UINT_PTR { return 0; };
    FileDialogRecord rec;
    ASSERT_EQ(dlgFileSetup(&rec, INST, HWND(), TITLE_ID, "a.gbr", nullptr, FILTER, OFN_FILEMUSTEXIST,
                           DLG_FILE_MODE_OPEN_QUIET, hook, "MYTEMPLATE"),
              1);
    // Only OFN_FILEMUSTEXIST was passed in; the other two flags come from the hook and the
    // template name not being null.
    EXPECT_EQ(rec.ofn.Flags, (DWORD)(OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_FILEMUSTEXIST));
    EXPECT_EQ(rec.ofn.lpfnHook, hook);
    EXPECT_STREQ(rec.ofn.lpTemplateName, "MYTEMPLATE");
    EXPECT_EQ(rec.ofn.hInstance, INST);
    // Running the record to a cancel releases the block that the setup allocated.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    char path[300];
    EXPECT_EQ(dlgFileRun(&rec, path), 0);
}

TEST_F(FileDialogsTest, ExtensionAloneOpensInTheCurrentDirectoryWithItsPattern)
{
    // The path ".gbr" names no directory, so the dialog falls back to the current one, which is
    // made the test directory first.
    fs::current_path(dir);
    winUseRealCommonDialogs(true);
    std::string name, curdir, caption;
    std::vector<std::string> files;
    // The answer is queued before the call because dlgOpenFile returns only once the dialog has
    // ended. Texts are copied out inside it, as the controls are gone afterwards.
    tdAnswerNextDialog([&](HWND dlg) {
        name = itemText(dlg, ID_NAME);
        curdir = itemText(dlg, ID_CURDIR);
        files = listItems(GetDlgItem(dlg, ID_FILES));
        char cap[100];
        GetWindowTextA(dlg, cap, sizeof cap);
        caption = cap;
        press(dlg, IDCANCEL);
    });
    char path[300] = ".gbr";
    EXPECT_EQ(dlgOpenFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, OFN_NOCHANGEDIR, nullptr), 0);
    EXPECT_EQ(name, "*.gbr");
    // Compared with what the system reports rather than with dir, since the two can be spelled
    // differently when the temporary path runs through a symbolic link.
    EXPECT_EQ(curdir, fs::current_path().string());
    EXPECT_EQ(files, (std::vector<std::string>{"a.gbr", "b.gbr", "C.GBR"}));
    EXPECT_EQ(caption, "Open GBR File");
    EXPECT_TRUE(tdMessageBoxes().empty());  // a cancel shows no error
}

TEST_F(FileDialogsTest, InitialDirectoryArgumentWins)
{
    winUseRealCommonDialogs(true);
    std::string curdir;
    tdAnswerNextDialog([&](HWND dlg) {
        curdir = itemText(dlg, ID_CURDIR);
        press(dlg, IDCANCEL);
    });
    char path[300];
    // The path points into dir and the argument to sub, so the directory shown tells which of the
    // two was used.
    std::snprintf(path, sizeof path, "%s/a.gbr", dir.c_str());
    std::string sub = dir + "/sub";
    EXPECT_EQ(dlgOpenFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, OFN_NOCHANGEDIR, sub.c_str()), 0);
    EXPECT_EQ(curdir, sub);
}

TEST_F(FileDialogsTest, TheSecondDialogOpensWithTheFilterTheFirstEndedWith)
{
    winUseRealCommonDialogs(true);
    int shownIndex = -1;
    std::vector<std::string> shownFiles;
    tdAnswerNextDialog([&](HWND dlg) {
        chooseType(dlg, 1);
        press(dlg, IDCANCEL);
    });
    char path[300];
    // The trailing slash makes this a directory without a file name.
    std::snprintf(path, sizeof path, "%s/", dir.c_str());
    EXPECT_EQ(dlgOpenFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, OFN_NOCHANGEDIR, nullptr), 0);
    EXPECT_EQ(dlgGetFilterIndex(), 2);  // kept after Cancel too

    tdAnswerNextDialog([&](HWND dlg) {
        // CB_GETCURSEL counts from 0, so the expected 1 is filter index 2, the text files left by
        // the first dialog.
        shownIndex = (int)SendDlgItemMessageA(dlg, ID_TYPES, CB_GETCURSEL, 0, 0);
        shownFiles = listItems(GetDlgItem(dlg, ID_FILES));
        // Moves on to the third filter before confirming, so that the index read after OK differs
        // from the one the dialog opened with.
        chooseType(dlg, 2);
        SetDlgItemTextA(dlg, ID_NAME, "x.txt");
        press(dlg, IDOK);
    });
    std::snprintf(path, sizeof path, "%s/", dir.c_str());
    EXPECT_EQ(dlgSaveFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, OFN_NOCHANGEDIR), 1);
    EXPECT_EQ(shownIndex, 1);
    EXPECT_EQ(shownFiles, (std::vector<std::string>{"x.txt"}));
    EXPECT_EQ(dlgGetFilterIndex(), 3);
    EXPECT_EQ(std::string(path), dir + "/x.txt");
}

TEST_F(FileDialogsTest, SharedFilterIndexIsWhatTheNextDialogOpensWith)
{
    // Static, because the hook must be a plain function pointer and so cannot capture a local
    // variable.
    static DWORD gSeenIndex;
    // The static outlives the test; without this a repeated run could pass on the value of the
    // previous one.
    gSeenIndex = 0;
    auto hook = [](HWND, UINT msg, WPARAM, LPARAM l) -> UINT_PTR {
        // With WM_INITDIALOG, lParam points to the OPENFILENAMEA the dialog was opened with, so
        // the index is read before a control can change it.
        if (msg == WM_INITDIALOG) gSeenIndex = ((OPENFILENAMEA *)l)->nFilterIndex;
        return 0;
    };
    winUseRealCommonDialogs(true);
    dlgSetFilterIndex(3);
    tdAnswerNextDialog([&](HWND dlg) { press(dlg, IDCANCEL); });
    char path[300] = "";
    EXPECT_EQ(dlgOpenFileHooked(INST, HWND(), TITLE_ID, path, "gbr", FILTER, OFN_NOCHANGEDIR, hook, nullptr),
              0);
    EXPECT_EQ(gSeenIndex, 3u);
    EXPECT_EQ(dlgGetFilterIndex(), 3);
}

TEST_F(FileDialogsTest, MultipleSelectionOfThreeFilesReturnsTheFolderTheNamesAndAnEmptyString)
{
    dlgSetMultiSelectMax(4);
    // Filled with 'z' so that a byte written past the expected result shows. The first byte is
    // then cleared to make the incoming path empty.
    std::vector<char> path(dlgMultiSelectBufferSize(4), 'z');
    path[0] = '\0';
    // The driver takes several chosen files as full paths separated by newlines; the library is
    // expected to return the folder once, followed by the bare names.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true,
                                dir + "/a.gbr\n" + dir + "/b.gbr\n" + dir + "/C.GBR");
    ASSERT_EQ(dlgOpenFile(INST, HWND(), TITLE_ID, path.data(), "gbr", FILTER,
                          OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, nullptr),
              1);
    // The length is given because the text holds NULs, at which the string would otherwise end:
    // one NUL, three names of 5 characters with a NUL between them, and three NULs at the end make
    // 21.
    std::string expect = dir + std::string("\0a.gbr\0b.gbr\0C.GBR\0\0\0", 21);
    EXPECT_EQ(std::string(path.data(), expect.size()), expect);
    EXPECT_EQ(path[expect.size()], 'z');  // nothing beyond the second terminating NUL

    // One file: its full path and a second NUL.
    std::fill(path.begin(), path.end(), 'z');
    path[0] = '\0';
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir + "/a.gbr");
    ASSERT_EQ(dlgOpenFile(INST, HWND(), TITLE_ID, path.data(), "gbr", FILTER, OFN_ALLOWMULTISELECT, nullptr),
              1);
    // "/a.gbr" is 6 characters and two NULs follow, hence 8.
    expect = dir + std::string("/a.gbr\0\0", 8);
    EXPECT_EQ(std::string(path.data(), expect.size()), expect);
}

TEST_F(FileDialogsTest, SaveAskedWithMultipleSelectionIsASingleSelectionSaveDialog)
{
    winUseRealCommonDialogs(true);
    std::string caption;
    tdAnswerNextDialog([&](HWND dlg) {
        char cap[100];
        GetWindowTextA(dlg, cap, sizeof cap);
        caption = cap;
        SetDlgItemTextA(dlg, ID_NAME, "\"new1.gbr\" \"new2.gbr\"");
        press(dlg, IDOK);  // several names are no valid name for a save: refused
        // The second try waits until the dialog is idle again, because the refusal first puts up a
        // message box, which the answer queued below dismisses.
        tdWhenIdle([dlg] {
            SetDlgItemTextA(dlg, ID_NAME, "new1");
            press(dlg, IDOK);
        });
    });
    tdAnswerNextMessageBox(IDOK);
    // Sized for multiple selection because the call passes that flag, even though the save dialog
    // returns a single name.
    std::vector<char> path(dlgMultiSelectBufferSize(DLG_MULTI_SELECT_MAX_DEFAULT), 'z');
    std::snprintf(path.data(), path.size(), "%s/", dir.c_str());
    ASSERT_EQ(dlgSaveFile(INST, HWND(), TITLE_ID, path.data(), "gbr", FILTER,
                          OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR),
              1);
    EXPECT_EQ(caption, "Open GBR File");
    // "new1" was typed without an extension and comes back with the default one. "/new1.gbr" is 9
    // characters, and the two NULs make 11; a second NUL is written for a single name too.
    std::string expect = dir + std::string("/new1.gbr\0\0", 11);
    EXPECT_EQ(std::string(path.data(), expect.size()), expect);
    EXPECT_EQ(path[expect.size()], 'z');
}

TEST_F(FileDialogsTest, FailureShowsTheErrorBoxExceptInTheQuietModes)
{
    std::string tooLong = dir + "/" + std::string(300, 'n') + ".gbr";
    // Open, save (quiet and not), and a path within the dialog's buffer but beyond the
    // caller's 261 bytes.
    struct Case {
        int which;  // 0 dlgOpenFile, 1 dlgOpenFileHooked, 2 dlgSaveFile, 3 dlgSaveFileHooked
        std::string answer;
        bool box;
    };
    // The slash, the filler and ".g" add up to 262 whatever the length of dir: dir.size() + 1 +
    // (259 - dir.size()) + 2. That fits the 264 bytes of a one-slot record but not the caller's
    // buffer. The subtraction needs dir to be shorter than 260 characters.
    std::string justOver = dir + "/" + std::string(259 - dir.size(), 'm') + ".g";  // 262 characters
    // The same overlong answer goes through all four entry points; the plain open and save report
    // it in a box, the hooked ones only through their return value.
    const Case cases[] = {
        {0, tooLong, true}, {1, tooLong, false}, {2, tooLong, true}, {3, tooLong, false}, {0, justOver, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.which);
        tdClearShownLog();
        // The boxes are counted as a difference, so the check does not depend on whether clearing
        // the log also empties this list.
        size_t boxesBefore = tdMessageBoxes().size();
        bool save = c.which >= 2;
        tdSetNextCommonDialogResult(save ? TdCommonDialog::SAVE_FILE : TdCommonDialog::OPEN_FILE, true,
                                    c.answer);
        if (c.box) tdAnswerNextMessageBox(IDOK);
        // The last byte lies just beyond the 261 the library may fill and serves as a marker for
        // an overrun.
        char path[262] = "start";
        path[261] = 'z';
        int r = 0;
        switch (c.which) {
        case 0:
            r = dlgOpenFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, 0, nullptr);
            break;
        case 1:
            r = dlgOpenFileHooked(INST, HWND(), TITLE_ID, path, "gbr", FILTER, 0, nullptr, nullptr);
            break;
        case 2:
            r = dlgSaveFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, 0);
            break;
        case 3:
            r = dlgSaveFileHooked(INST, HWND(), TITLE_ID, path, "gbr", FILTER, 0, nullptr, nullptr);
            break;
        }
        // A failure looks like a cancel to the caller: 0, with the path unchanged. Only the box
        // tells them apart.
        EXPECT_EQ(r, 0);
        EXPECT_STREQ(path, "start");
        EXPECT_EQ(path[261], 'z');
        ASSERT_EQ(tdMessageBoxes().size(), boxesBefore + (c.box ? 1 : 0));
        if (c.box) {
            const TdMessageBox &b = tdMessageBoxes().back();
            EXPECT_EQ(b.text, "E12291:OpenFile Error");
            EXPECT_EQ(b.type & MB_ICONMASK, (UINT)MB_ICONERROR);
        }
    }
    // A path of 259 characters fits.
    std::string fits = dir + "/" + std::string(256 - dir.size(), 'k') + ".g";
    // Guards the arithmetic above: dir.size() + 1 + (256 - dir.size()) + 2 is 259, the longest
    // path that leaves room for both NULs in 261 bytes.
    ASSERT_EQ(fits.size(), 259u);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, fits);
    char path[262];
    path[261] = 'z';
    ASSERT_EQ(dlgOpenFile(INST, HWND(), TITLE_ID, path, "gbr", FILTER, 0, nullptr), 1);
    EXPECT_EQ(std::string(path), fits);
    // The path takes bytes 0 to 258 and its NUL is byte 259, so byte 260 is the second NUL and 261
    // must still hold the marker.
    EXPECT_EQ(path[260], '\0');
    EXPECT_EQ(path[261], 'z');
}

TEST_F(FileDialogsTest, FileDialogPicksSaveByTheOverwriteFlag)
{
    for (DWORD flags : {0u, (DWORD)OFN_OVERWRITEPROMPT}) {
        SCOPED_TRACE(flags);
        // An answer is prepared for one kind of dialog, so the call returns the file only if the
        // flag led to the expected kind.
        TdCommonDialog kind = flags ? TdCommonDialog::SAVE_FILE : TdCommonDialog::OPEN_FILE;
        tdSetNextCommonDialogResult(kind, true, dir + "/a.gbr");
        char path[300] = "";
        ASSERT_EQ(dlgFileDialog(INST, HWND(), TITLE_ID, path, "gbr", FILTER, flags), 1);
        EXPECT_EQ(std::string(path), dir + "/a.gbr");
    }
}

// ---- The file-exists prompt ---------------------------------------------------------------------

TEST_F(FileDialogsTest, ExistsPromptPerMode)
{
    // One row is a mode, a way to end the prompt and what should follow. key takes precedence;
    // button is pressed only when key is 0.
    struct Case {
        int mode;
        const char *tmpl;
        int key;  // VK_ESCAPE, or 0 to press a button
        int button;
        int result;
        std::vector<int> buttons;
        bool editable;
    };
    // Escape counts as a refusal and returns 0, except in the information mode, where there is
    // only one button and nothing to refuse, so it returns 1. Only the mode above 0 has the middle
    // button and a name that can be edited.
    const Case cases[] = {
        {DLG_EXISTS_OVERWRITE, "FileDlgBox2", 0, DLG_EXISTS_OK_ID, 1, {5030, 5032}, false},
        {DLG_EXISTS_OVERWRITE, "FileDlgBox2", VK_ESCAPE, 0, 0, {5030, 5032}, false},
        {DLG_EXISTS_OVERWRITE, "FileDlgBox2", 0, DLG_EXISTS_CANCEL_ID, 0, {5030, 5032}, false},
        {DLG_EXISTS_INFO, "FileDlgBox1", VK_ESCAPE, 0, 1, {5030}, false},
        {1, "FileDlgBox3", VK_ESCAPE, 0, 0, {5030, 5031, 5032}, true},
    };
    for (const Case &c : cases) {
        // Mode and key are combined to tell the rows apart, since several share a mode.
        SCOPED_TRACE(c.mode * 10 + c.key);
        // Clears the template names logged by earlier rows, which would otherwise satisfy the
        // search at the end of the loop.
        tdClearShownLog();
        std::string line2, okText, title;
        std::vector<int> present;
        bool readOnly = true;
        tdAnswerNextDialog([&](HWND dlg) {
            line2 = itemText(dlg, 5022);
            okText = itemText(dlg, DLG_EXISTS_OK_ID);
            char cap[100];
            GetWindowTextA(dlg, cap, sizeof cap);
            title = cap;
            // Looks for each of the three button ids, since the templates differ in which of them
            // they contain.
            for (int id = 5030; id <= 5032; id++)
                if (GetDlgItem(dlg, id)) present.push_back(id);
            readOnly = (GetWindowLongA(GetDlgItem(dlg, DLG_EXISTS_EDIT_ID), GWL_STYLE) & ES_READONLY) != 0;
            if (c.key) tdKeyPress(c.key);
            else press(dlg, c.button);
        });
        char path[260];
        std::snprintf(path, sizeof path, "%s/a.gbr", dir.c_str());
        EXPECT_EQ(dlgFileExistsPrompt(INST, HWND(), TITLE_ID, path, "gbr", FILTER, c.mode), c.result);
        EXPECT_EQ(std::string(path), dir + "/a.gbr");
        EXPECT_EQ(line2, "File already exist");
        // SetUp registers no string for this button, so these are the library's built-in texts;
        // the mode below 0 only informs and says "OK".
        EXPECT_EQ(okText, c.mode < 0 ? "OK" : "Overwrite");
        EXPECT_EQ(title, "Open GBR File");
        EXPECT_EQ(present, c.buttons);
        EXPECT_EQ(readOnly, !c.editable);
        bool shown = false;
        for (const std::string &l : tdShownLog()) shown |= l == std::string("dialog ") + c.tmpl;
        EXPECT_TRUE(shown) << c.tmpl;
    }
}

TEST_F(FileDialogsTest, ExistsPromptTakesAnEditedNameOrBrowses)
{
    // Mode above 0: the name can be edited and comes back.
    tdAnswerNextDialog([&](HWND dlg) {
        HWND edit = GetDlgItem(dlg, DLG_EXISTS_EDIT_ID);
        // Typed text goes to the control with the focus, and selecting everything makes it replace
        // the old path instead of being added to it.
        SetFocus(edit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        tdTypeText("/tmp/other.gbr");
        // Lets the typed characters reach the field before the button reads it.
        tdRunUntilIdle();
        press(dlg, DLG_EXISTS_OK_ID);
    });
    char path[260];
    std::snprintf(path, sizeof path, "%s/a.gbr", dir.c_str());
    EXPECT_EQ(dlgFileExistsPrompt(INST, HWND(), 0, path, "gbr", FILTER, 1), 1);
    EXPECT_STREQ(path, "/tmp/other.gbr");

    // Browse: the save dialog on the path; its choice comes back, its cancel is a cancel.
    for (bool chosen : {true, false}) {
        SCOPED_TRACE(chosen);
        tdAnswerNextDialog([&](HWND dlg) { press(dlg, DLG_EXISTS_BROWSE_ID); });
        // The browse button opens a second dialog inside the first, so its answer must be ready
        // before the prompt is started.
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, chosen, dir + "/new.gbr");
        std::snprintf(path, sizeof path, "%s/a.gbr", dir.c_str());
        EXPECT_EQ(dlgFileExistsPrompt(INST, HWND(), 0, path, "gbr", FILTER, 2), chosen ? 1 : 0);
        if (chosen) {
            EXPECT_EQ(std::string(path), dir + "/new.gbr");
        }
    }

    // Without a path there is nothing to ask.
    EXPECT_EQ(dlgFileExistsPrompt(INST, HWND(), 0, nullptr, "gbr", FILTER, 0), 1);
    // An empty path is treated like a null one: the result is 1 at once, and no dialog answer is
    // queued here.
    char empty[260] = "";
    EXPECT_EQ(dlgFileExistsPrompt(INST, HWND(), 0, empty, "gbr", FILTER, 0), 1);
}

TEST_F(FileDialogsTest, ExistsPromptUsesTheProgramsTexts)
{
    // These ids stand for the second line, the OK button and the Cancel button of the prompt, in
    // that order.
    const StringTableEntry strings[] = {
        {4168, "That file is there already"}, {4194, "Replace"}, {4192, "Stop"}};
    // A separate instance keeps these texts away from INST, under which the other tests expect the
    // built-in ones.
    const HINSTANCE inst = HINSTANCE(0x7a21u);
    sysRegisterStringTable(inst, strings, 3);
    std::string line2, ok, cancel;
    tdAnswerNextDialog([&](HWND dlg) {
        line2 = itemText(dlg, 5022);
        ok = itemText(dlg, DLG_EXISTS_OK_ID);
        cancel = itemText(dlg, DLG_EXISTS_CANCEL_ID);
        press(dlg, DLG_EXISTS_CANCEL_ID);
    });
    char path[260] = "/tmp/x.gbr";
    EXPECT_EQ(dlgFileExistsPrompt(inst, HWND(), 0, path, "gbr", FILTER, 0), 0);
    EXPECT_EQ(line2, "That file is there already");
    EXPECT_EQ(ok, "Replace");
    EXPECT_EQ(cancel, "Stop");
}

TEST_F(FileDialogsTest, LibraryTemplatesPassTheLayoutCheck)
{
    // The templates are registered with the instance on first use.
    for (int mode : {-1, 0, 1}) {
        tdAnswerNextDialog([](HWND) { tdKeyPress(VK_ESCAPE); });
        char path[260] = "/tmp/x.gbr";
        dlgFileExistsPrompt(INST, HWND(), 0, path, "gbr", FILTER, mode);
    }
    char out[260];
    std::string pattern = dir + "/*.gbr";
    // Registers the list template, which belongs to the null instance. The expansion stays open
    // after this call, and TearDown closes it.
    pathExpandFirst(HINSTANCE(), HWND(), pattern.c_str(), out);
    for (const char *name : {"FileDlgBox1", "FileDlgBox2", "FileDlgBox3", "IDD_LBDLGBOX"}) {
        // The list template is the only name starting with 'I', so the first letter decides which
        // instance to search.
        const DlgTemplate *t = winFindDialog(name[0] == 'I' ? HINSTANCE() : INST, name);
        ASSERT_NE(t, nullptr) << name;
        std::vector<std::string> problems = winCheckDialogTemplate(t);
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
    }
}

// ---- Wildcard expansion ---------------------------------------------------------------------------

TEST_F(FileDialogsTest, ExpansionListsMatchingFilesInOrderThenEnds)
{
    char out[260];
    std::string pattern = dir + "/*.gbr";
    std::vector<std::string> got;
    bool hiddenWhileOpen = false;
    // The calling pattern: First opens the list and gives the first match, Next gives the rest,
    // and 0 means out holds a path. The loop ends on -1.
    for (int r = pathExpandFirst(HINSTANCE(), HWND(), pattern.c_str(), out); r == 0;
         r = pathExpandNext(out)) {
        // The matches are held in a hidden dialog window between calls; finding it by its class
        // shows that it exists and is not visible.
        HWND list = FindWindowA(WC_DIALOG_NAME, nullptr);
        hiddenWhileOpen = list && !IsWindowVisible(list);
        got.push_back(out);
    }
    EXPECT_TRUE(hiddenWhileOpen);
    EXPECT_FALSE(FindWindowA(WC_DIALOG_NAME, nullptr));
    EXPECT_EQ(got, (std::vector<std::string>{dir + "/a.gbr", dir + "/b.gbr", dir + "/C.GBR"}));
    // Asking again after the end is allowed and gives -1 once more.
    EXPECT_EQ(pathExpandNext(out), -1);  // the list was closed at the end

    // The question mark stands for a single character, and the pattern's capitals still match
    // x.txt, which comes back spelled as on disk.
    pattern = dir + "/?.TXT";
    ASSERT_EQ(pathExpandFirst(HINSTANCE(), HWND(), pattern.c_str(), out), 0);
    EXPECT_EQ(std::string(out), dir + "/x.txt");
    EXPECT_EQ(pathExpandNext(out), -1);
}

TEST_F(FileDialogsTest, ExpansionWithoutMatchOrWithoutWildcards)
{
    // Known contents, to show that a search without a match writes nothing to the caller's buffer.
    char out[260] = "untouched";
    std::string none = dir + "/*.xyz";
    EXPECT_EQ(pathExpandFirst(HINSTANCE(), HWND(), none.c_str(), out), -1);
    EXPECT_FALSE(FindWindowA(WC_DIALOG_NAME, nullptr));  // no hidden list left open
    EXPECT_EQ(pathExpandNext(out), -1);
    EXPECT_STREQ(out, "untouched");

    // A path without wildcards acts as a list of one if the file exists, and as no match if it
    // does not.
    std::string plain = dir + "/sub/in.gbr";
    ASSERT_EQ(pathExpandFirst(HINSTANCE(), HWND(), plain.c_str(), out), 0);
    EXPECT_EQ(std::string(out), plain);
    EXPECT_EQ(pathExpandNext(out), -1);
    std::string missing = dir + "/sub/out.gbr";
    EXPECT_EQ(pathExpandFirst(HINSTANCE(), HWND(), missing.c_str(), out), -1);
}

TEST_F(FileDialogsTest, ANewExpansionClosesThePreviousOne)
{
    char out[260];
    std::string first = dir + "/*.gbr", second = dir + "/sub/*.gbr";
    ASSERT_EQ(pathExpandFirst(HINSTANCE(), HWND(), first.c_str(), out), 0);
    // There is one list at a time, so this call replaces the first while it still has b.gbr and
    // C.GBR to give. The Next below would return one of those if the old list had survived.
    ASSERT_EQ(pathExpandFirst(HINSTANCE(), HWND(), second.c_str(), out), 0);
    EXPECT_EQ(std::string(out), dir + "/sub/in.gbr");
    EXPECT_EQ(pathExpandNext(out), -1);
    ASSERT_EQ(pathExpandFirst(HINSTANCE(), HWND(), first.c_str(), out), 0);
    // Closing early drops the remaining matches, so Next reports the end although two files were
    // left.
    pathExpandClose();
    EXPECT_EQ(pathExpandNext(out), -1);
}

}  // namespace
