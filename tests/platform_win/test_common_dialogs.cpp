// The common dialogs driven as a user would: the open dialog's lists under a filter,
// navigation, typed patterns, multiple selection, a buffer too small, the save dialog's
// overwrite prompt and default extension, the colour chooser with custom colours, the folder
// browser with its callback; the test driver's short-cut; the unattended cancel; and under a
// private Xvfb server the open dialog used through real X events.
#include "platform/win/commdlg.h"

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/files.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

#include <gtest/gtest.h>

#include "tests/support/dialog_input.h"
#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Control ids of the file dialog.
constexpr int ID_FILES = 0x460;
constexpr int ID_DIRS = 0x461;
constexpr int ID_TYPES = 0x470;
constexpr int ID_NAME = 0x480;
constexpr int ID_CURDIR = 0x440;
// Of the colour chooser.
constexpr int ID_BASIC = 800;
// First id of a run with one button per custom colour: ID_CUSTOM + 3 is the slot whose colour
// comes back in custom[3]. ID_BASIC starts a run in the same way.
constexpr int ID_CUSTOM = 860;
constexpr int ID_RED = 706;
constexpr int ID_GREEN = 707;
constexpr int ID_BLUE = 708;
constexpr int ID_CURRENT = 709;
constexpr int ID_ADD = 712;
constexpr int ID_MIX = 719;
// Of the folder browser.
constexpr int ID_FOLDERS = 0x3741;

// Pairs of label and pattern, each string ended by a NUL. The literal's own terminator after the
// last \0 makes the double NUL that ends the list. nFilterIndex counts these pairs from 1, while
// chooseType counts from 0, so chooseType(dlg, 1) picks *.txt and comes back as nFilterIndex 2.
const char FILTER[] = "Gerber Files (*.gbr)\0*.gbr\0Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

// Fixture with a small file tree in a temporary directory and the real dialogs switched on. A test
// arms a step with tdAnswerNextDialog before the modal call, the step works the dialog from inside
// that call, and the test checks the collected results after it returns.
class CommonDialogsTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        // The names are chosen for the listings: b.GBR needs a match that ignores case,
        // .hidden.gbr must stay out of the lists, notes.txt shows up under the second filter, and
        // the two files in sub tell the patterns apart there.
        for (const char *f :
             {"a.gbr", "b.GBR", "c.gbr", "notes.txt", ".hidden.gbr", "sub/d.gbr", "sub/e.txt"})
            touch(dir + "/" + f);
        fs::create_directory(dir + "/empty");
        std::error_code ec;
        // The working directory belongs to the whole process, so it is noted here and put back in
        // TearDown; a dialog opened without OFN_NOCHANGEDIR moves it.
        savedCwd = fs::current_path(ec).string();
        winUseRealCommonDialogs(true);
    }
    // Runs even when an ASSERT in SetUp failed, hence the error_code overload, which does not
    // throw on a bad path. The directory is restored here, before tmp is destroyed with the
    // fixture, so the process is no longer standing inside it.
    void TearDown() override
    {
        winUseRealCommonDialogs(false);
        std::error_code ec;
        fs::current_path(savedCwd, ec);
        TdTest::TearDown();
    }
    static void touch(const std::string &path)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }
    // The structure keeps bare pointers to buf and to dir's characters, so both must outlive the
    // dialog call. size is what the dialog is told, not necessarily the real length: several tests
    // pass less than they own and look at the bytes beyond.
    OPENFILENAMEA ofnFor(char *buf, DWORD size, DWORD flags)
    {
        OPENFILENAMEA o{};
        o.lStructSize = sizeof o;
        o.lpstrFilter = FILTER;
        o.nFilterIndex = 1;
        o.lpstrFile = buf;
        o.nMaxFile = size;
        o.lpstrInitialDir = dir.c_str();
        o.Flags = flags;
        return o;
    }
    vtsupport::TempDir tmp{"velto-cdlg-"};
    std::string dir;
    std::string savedCwd;
};

using vtsupport::itemText;
using vtsupport::listItems;

// A click (or double click) in the middle of a list item. The input is run at once, or left
// queued for the dialog's own loop (needed when it ends the dialog from a step run while the
// loop waits).
void clickItem(HWND list, const std::string &text, bool twice, bool run = true)
{
    int i = (int)SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text.c_str());
    // ASSERT needs a void function and returns from clickItem alone; the step that called it
    // carries on.
    ASSERT_GE(i, 0) << text;
    // Scrolls the item into view first, because the rectangle asked for next is in client
    // coordinates and depends on the scroll position.
    SendMessageA(list, LB_SETTOPINDEX, (WPARAM)i, 0);
    RECT r;
    SendMessageA(list, LB_GETITEMRECT, (WPARAM)i, (LPARAM)&r);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    tdAdvanceClock(1000);  // apart from any click before
    tdClick(list, x, y);
    // The clock is not moved between the two clicks, so they count as one double click.
    if (twice) tdClick(list, x, y);
    if (run) tdRunUntilIdle();
}

// Replaces the whole text of an edit field. Focus comes first because typed keys go to the focused
// window, and selecting everything makes the first character overwrite the old text. The queue is
// drained before returning, so a key pressed afterwards, such as Enter, meets the finished text.
void typeInto(HWND dlg, int id, const char *text)
{
    HWND edit = GetDlgItem(dlg, id);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    tdTypeText(text);
    tdRunUntilIdle();
}

// index counts from 0, unlike nFilterIndex.
void chooseType(HWND dlg, int index) { vtsupport::chooseFileType(dlg, ID_TYPES, index); }

void clickButton(HWND dlg, int id)
{
    vtsupport::pressButton(dlg, id);
    tdRunUntilIdle();
}

TEST_F(CommonDialogsTest, TemplatesPassTheLayoutCheck)
{
    std::vector<std::string> problems = winCheckCommonDialogTemplates();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(CommonDialogsTest, OpenListsByFilterNavigatesAndTakesTypedPatterns)
{
    char buf[300] = "";
    OPENFILENAMEA o = ofnFor(buf, sizeof buf, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    o.lpstrTitle = "Open GBR File";
    std::string caption;
    std::vector<std::string> gbr, txt, dirs, subAfterPattern;
    std::string curdir, typedBack;
    // Armed before the call, since GetOpenFileNameA does not return until the dialog closes. The
    // locals captured by reference stay alive for that whole time.
    tdAnswerNextDialog([&](HWND dlg) {
        char cap[100];
        GetWindowTextA(dlg, cap, sizeof cap);
        caption = cap;
        gbr = listItems(GetDlgItem(dlg, ID_FILES));
        dirs = listItems(GetDlgItem(dlg, ID_DIRS));
        chooseType(dlg, 1);
        txt = listItems(GetDlgItem(dlg, ID_FILES));
        // Entering a folder does not end the dialog, so this double click can run at once and the
        // folder line can be read straight after it.
        clickItem(GetDlgItem(dlg, ID_DIRS), "[sub]", true);
        curdir = itemText(dlg, ID_CURDIR);
        // The upper-case pattern must still find d.gbr. It also has to replace the *.txt filter
        // chosen above, or e.txt would be listed instead.
        typeInto(dlg, ID_NAME, "*.GBR");
        tdKeyPress(VK_RETURN);  // taken by the dialog's own loop, which then runs the next step
        tdWhenIdle([&, dlg] {
            subAfterPattern = listItems(GetDlgItem(dlg, ID_FILES));
            typedBack = itemText(dlg, ID_NAME);
            clickItem(GetDlgItem(dlg, ID_FILES), "d.gbr", true, false);
        });
    });
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_EQ(caption, "Open GBR File");
    // .hidden.gbr matches the pattern too, but is expected to be left out.
    EXPECT_EQ(gbr, (std::vector<std::string>{"a.gbr", "b.GBR", "c.gbr"}));
    EXPECT_EQ(dirs, (std::vector<std::string>{"[..]", "[empty]", "[sub]"}));
    EXPECT_EQ(txt, (std::vector<std::string>{"notes.txt"}));
    EXPECT_EQ(curdir, dir + "/sub");
    EXPECT_EQ(subAfterPattern, (std::vector<std::string>{"d.gbr"}));
    EXPECT_EQ(typedBack, "*.GBR");
    std::string chosen = dir + "/sub/d.gbr";
    EXPECT_STREQ(buf, chosen.c_str());
    // Offsets count from the start of the full path: "d.gbr" is its last 5 characters and "gbr"
    // its last 3.
    EXPECT_EQ(o.nFileOffset, chosen.size() - 5);
    EXPECT_EQ(o.nFileExtension, chosen.size() - 3);
    EXPECT_EQ(o.nFilterIndex, 2u);  // the filter chosen last
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(fs::current_path().string(), savedCwd);  // OFN_NOCHANGEDIR
}

TEST_F(CommonDialogsTest, InitialNameWithDirectoryAndPatternStartsThere)
{
    // A path in the name wins over the initial directory; a pattern there is the listing.
    char buf[300];
    // Both defaults of ofnFor have to give way: the listing comes from sub rather than dir, and
    // shows e.txt although filter 1 is *.gbr.
    std::snprintf(buf, sizeof buf, "%s/sub/*.txt", dir.c_str());
    OPENFILENAMEA o = ofnFor(buf, sizeof buf, OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    std::vector<std::string> files;
    std::string curdir;
    tdAnswerNextDialog([&](HWND dlg) {
        files = listItems(GetDlgItem(dlg, ID_FILES));
        curdir = itemText(dlg, ID_CURDIR);
        clickButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);  // a cancel is no error
    EXPECT_EQ(curdir, dir + "/sub");
    EXPECT_EQ(files, (std::vector<std::string>{"e.txt"}));
}

TEST_F(CommonDialogsTest, ChangesTheCurrentDirectoryUnlessAskedNotTo)
{
    for (DWORD flag : {0u, (DWORD)OFN_NOCHANGEDIR}) {
        SCOPED_TRACE(flag);
        // The pass without the flag leaves the process in sub, so each pass starts again from the
        // saved directory.
        fs::current_path(savedCwd);
        char buf[300] = "";
        OPENFILENAMEA o = ofnFor(buf, sizeof buf, flag);
        tdAnswerNextDialog([&](HWND dlg) {
            // A relative name is resolved against the folder the dialog shows, which is dir, not
            // against the process's working directory.
            typeInto(dlg, ID_NAME, "sub/d.gbr");
            tdKeyPress(VK_RETURN);
        });
        ASSERT_TRUE(GetOpenFileNameA(&o));
        EXPECT_EQ(std::string(buf), dir + "/sub/d.gbr");
        // current_path reports the resolved path, so the expected one is made canonical in case
        // the temporary directory is reached through a symbolic link.
        EXPECT_EQ(fs::current_path().string(), flag ? savedCwd : fs::canonical(dir + "/sub").string());
    }
}

TEST_F(CommonDialogsTest, MultipleSelectionOfThreeFilesGivesTheNulList)
{
    // Filled with 'z' so that the NULs found later must have been written by the dialog. The
    // dialog is told one byte less than the vector holds, and buf[0] is cleared to mean no initial
    // name.
    std::vector<char> buf(4 * 260 + 5, 'z');
    buf[0] = '\0';
    OPENFILENAMEA o = ofnFor(buf.data(), (DWORD)buf.size() - 1,
                             OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    std::string typed;
    tdAnswerNextDialog([&](HWND dlg) {
        HWND files = GetDlgItem(dlg, ID_FILES);
        // A plain click starts the selection; with Control held, the next two clicks add to it
        // instead of replacing it. Control is released before OK so that it does not alter that
        // click.
        clickItem(files, "a.gbr", false);
        tdKeyDown(VK_CONTROL);
        clickItem(files, "b.GBR", false);
        clickItem(files, "c.gbr", false);
        tdKeyUp(VK_CONTROL);
        typed = itemText(dlg, ID_NAME);
        clickButton(dlg, IDOK);
    });
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_EQ(typed, "\"a.gbr\" \"b.GBR\" \"c.gbr\"");
    // The length is given because the const char* constructor would stop at the first NUL. It
    // counts 1 for the NUL after the directory, three names of 5 characters with a NUL each (18),
    // and 1 for the NUL that ends the list: 20.
    std::string expect = dir + std::string("\0a.gbr\0b.GBR\0c.gbr\0\0", 20);
    EXPECT_EQ(std::string(buf.data(), expect.size()), expect);
    // The first name starts just past the NUL that closes the directory string.
    EXPECT_EQ(o.nFileOffset, dir.size() + 1);
}

TEST_F(CommonDialogsTest, MultipleSelectionRefusesAMissingNameAndOneNameGivesItsPath)
{
    std::vector<char> buf(2 * 260 + 5, 'z');
    buf[0] = '\0';
    OPENFILENAMEA o = ofnFor(buf.data(), (DWORD)buf.size() - 1,
                             OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR);
    // Queued in advance, because the message about the missing file opens inside the modal call,
    // where the test body cannot answer it.
    tdAnswerNextMessageBox(IDOK);
    bool stayed = false;
    tdAnswerNextDialog([&](HWND dlg) {
        typeInto(dlg, ID_NAME, "\"a.gbr\" \"gone.gbr\"");
        tdKeyPress(VK_RETURN);
        // Enter is only queued by the line above. This step waits until the dialog has handled it
        // and refused the name, so the visibility read here is the state after the refusal.
        tdWhenIdle([&, dlg] {
            stayed = IsWindowVisible(dlg) != FALSE;
            typeInto(dlg, ID_NAME, "\"c.gbr\"");
            tdKeyPress(VK_RETURN);
        });
    });
    ASSERT_TRUE(GetOpenFileNameA(&o));
    EXPECT_TRUE(stayed);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_NE(tdMessageBoxes()[0].text.find("gone.gbr"), std::string::npos);
    // A single name gives one full path, not a directory and a name apart, yet still ends in two
    // NULs because multiple selection was asked for: 6 characters and 2 NULs make 8.
    std::string expect = dir + std::string("/c.gbr\0\0", 8);
    EXPECT_EQ(std::string(buf.data(), expect.size()), expect);
}

TEST_F(CommonDialogsTest, BufferTooSmallIsAnErrorWithTheSizeNeeded)
{
    std::string chosen = dir + "/a.gbr";
    // The real dialog and the driver's prepared answer must report the failure in the same way, so
    // the same checks run on both.
    for (bool real : {true, false}) {
        SCOPED_TRACE(real);
        winUseRealCommonDialogs(real);
        // The array has 16 bytes but the dialog is told 10, so bytes 10 to 15 stay zero unless
        // something writes too far.
        char buf[16] = "";
        OPENFILENAMEA o = ofnFor(buf, 10, OFN_NOCHANGEDIR);
        if (real) tdAnswerNextDialog([&](HWND dlg) { clickItem(GetDlgItem(dlg, ID_FILES), "a.gbr", true); });
        else tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, chosen);
        EXPECT_FALSE(GetOpenFileNameA(&o));
        EXPECT_EQ(CommDlgExtendedError(), (DWORD)FNERR_BUFFERTOOSMALL);
        // On this error the first two bytes of the buffer hold the size required, with the
        // terminating NUL counted. They are copied out with memcpy because a char array need not
        // be aligned for a WORD.
        WORD need;
        std::memcpy(&need, buf, sizeof need);
        EXPECT_EQ(need, chosen.size() + 1);
        EXPECT_EQ(buf[12], '\0');  // nothing written past the buffer's size
    }
}

TEST_F(CommonDialogsTest, FileMustExistKeepsTheDialogOpen)
{
    char buf[300] = "";
    OPENFILENAMEA o = ofnFor(buf, sizeof buf, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR);
    o.lpstrDefExt = "gbr";
    // Two answers for two refusals, used in order: first the missing file, then the missing
    // directory.
    tdAnswerNextMessageBox(IDOK);
    tdAnswerNextMessageBox(IDOK);
    tdAnswerNextDialog([&](HWND dlg) {
        typeInto(dlg, ID_NAME, "missing.gbr");
        tdKeyPress(VK_RETURN);
        // This step and the one below are both queued now and run in the order given, each after
        // the dialog has dealt with the Enter before it. The final name "c" exists as c.gbr, which
        // closes the dialog with success.
        tdWhenIdle([dlg] {
            typeInto(dlg, ID_NAME, "nodir/a.gbr");
            tdKeyPress(VK_RETURN);
        });
        tdWhenIdle([dlg] {
            typeInto(dlg, ID_NAME, "c");  // the default extension makes it c.gbr
            tdKeyPress(VK_RETURN);
        });
    });
    ASSERT_TRUE(GetOpenFileNameA(&o));
    ASSERT_EQ(tdMessageBoxes().size(), 2u);
    EXPECT_NE(tdMessageBoxes()[0].text.find("missing.gbr"), std::string::npos);
    EXPECT_NE(tdMessageBoxes()[0].text.find("File not found"), std::string::npos);
    EXPECT_NE(tdMessageBoxes()[1].text.find("path does not exist"), std::string::npos);
    EXPECT_EQ(std::string(buf), dir + "/c.gbr");
}

TEST_F(CommonDialogsTest, SaveAsksBeforeOverwritingNoThenYes)
{
    char buf[300] = "";
    OPENFILENAMEA o = ofnFor(buf, sizeof buf, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR);
    o.lpstrDefExt = "gbr";
    o.lpstrTitle = "Save APT File";
    tdAnswerNextMessageBox(IDNO);
    tdAnswerNextMessageBox(IDYES);
    bool stayedAfterNo = false;
    tdAnswerNextDialog([&](HWND dlg) {
        // The default extension turns "a" into a.gbr, which SetUp created, so the prompt has to
        // appear.
        typeInto(dlg, ID_NAME, "a");
        tdKeyPress(VK_RETURN);
        tdWhenIdle([&, dlg] {
            stayedAfterNo = IsWindowVisible(dlg) != FALSE;
            // After No the name is still in the field, so Enter alone submits it again and brings
            // up the second prompt, answered with Yes.
            tdKeyPress(VK_RETURN);
        });
    });
    ASSERT_TRUE(GetSaveFileNameA(&o));
    EXPECT_TRUE(stayedAfterNo);
    ASSERT_EQ(tdMessageBoxes().size(), 2u);
    const TdMessageBox &box = tdMessageBoxes()[0];
    EXPECT_EQ(box.caption, "Save APT File");
    EXPECT_NE(box.text.find(dir + "/a.gbr"), std::string::npos);
    // The mask drops the icon and default-button bits and leaves the set of buttons to compare.
    EXPECT_EQ(box.type & MB_TYPEMASK, (UINT)MB_YESNO);
    EXPECT_EQ(std::string(buf), dir + "/a.gbr");
}

TEST_F(CommonDialogsTest, SaveAddsTheDefaultExtensionToANewNameWithoutAsking)
{
    struct Case {
        const char *defExt;
        const char *typed;
        const char *result;
    };
    const Case cases[] = {
        {"gbr", "new", "new.gbr"},
        {".hvx", "new", "new.hvx"},  // a leading dot is not doubled
        {"gbr", "new.txt", "new.txt"},
        {nullptr, "new", "new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        char buf[300] = "";
        OPENFILENAMEA o =
            ofnFor(buf, sizeof buf, OFN_OVERWRITEPROMPT | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR);
        o.lpstrDefExt = c.defExt;
        // Starts at buf + 1 to keep the empty initial name. The filler shows where writing
        // stopped: a list would end in a second NUL at expect.size() + 1, where a single name
        // leaves 'z'.
        std::memset(buf + 1, 'z', sizeof buf - 1);
        tdAnswerNextDialog([&](HWND dlg) {
            typeInto(dlg, ID_NAME, c.typed);
            tdKeyPress(VK_RETURN);
        });
        ASSERT_TRUE(GetSaveFileNameA(&o));
        std::string expect = dir + "/" + c.result;
        EXPECT_STREQ(buf, expect.c_str());
        EXPECT_EQ(buf[expect.size() + 1], 'z');  // a save dialog gives one name, not a list
    }
    // No case's result exists on disk and the dialog itself creates no file, so the overwrite flag
    // finds nothing to ask about.
    EXPECT_TRUE(tdMessageBoxes().empty());
}

TEST_F(CommonDialogsTest, HookSeesTheStructureAndMayTakeMessages)
{
    // The hook must convert to a plain function pointer, so the lambda cannot capture, and its
    // results go through statics. They are set again below because statics keep their values if
    // the test is repeated in one process.
    static LPARAM gInitParam;
    static int gCancelsTaken;
    gInitParam = 0;
    gCancelsTaken = 0;
    auto hook = [](HWND, UINT msg, WPARAM w, LPARAM l) -> UINT_PTR {
        if (msg == WM_INITDIALOG) gInitParam = l;
        if (msg == WM_COMMAND && LOWORD(w) == IDCANCEL && gCancelsTaken == 0) {
            gCancelsTaken++;
            return 1;  // the first Cancel is taken by the hook
        }
        return 0;
    };
    char buf[300] = "";
    OPENFILENAMEA o = ofnFor(buf, sizeof buf, OFN_ENABLEHOOK | OFN_NOCHANGEDIR);
    o.lpfnHook = hook;
    bool openAfterFirst = false;
    tdAnswerNextDialog([&](HWND dlg) {
        // clickButton drains the queue, so the hook has already seen this Cancel when visibility
        // is read. The second Cancel passes through the hook and closes the dialog.
        clickButton(dlg, IDCANCEL);
        openAfterFirst = IsWindowVisible(dlg) != FALSE;
        clickButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(GetOpenFileNameA(&o));
    // WM_INITDIALOG carries the address of the caller's own structure, not of a copy.
    EXPECT_EQ(gInitParam, (LPARAM)&o);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(gCancelsTaken, 1);

    // Refused before any dialog: a hook flag without a hook, a wrong structure size.
    o.lpfnHook = nullptr;
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_NOHOOK);
    // The flag is cleared so that the missing hook no longer counts and the structure size is the
    // one thing left to refuse.
    o.Flags = 0;
    o.lStructSize = 76;
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), (DWORD)CDERR_STRUCTSIZE);
}

TEST_F(CommonDialogsTest, ColourChooserWithCustomColours)
{
    COLORREF custom[16];
    // Sixteen different greys, so a change to a wrong slot, or a swap of two, would show in the
    // final loop.
    for (int i = 0; i < 16; i++) custom[i] = RGB(i, i, i);
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(10, 20, 30);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    std::string r0, g0, b0;
    COLORREF previewAfterBasic = 0, basic = 0;
    tdAnswerNextDialog([&](HWND dlg) {
        r0 = itemText(dlg, ID_RED);
        g0 = itemText(dlg, ID_GREEN);
        b0 = itemText(dlg, ID_BLUE);
        // The value of this basic colour is not written into the test. It is read back from the
        // three number fields and compared with the middle pixel of the preview, so the two must
        // agree whatever the palette holds.
        clickButton(dlg, ID_BASIC + 9);
        basic = RGB(std::atoi(itemText(dlg, ID_RED).c_str()), std::atoi(itemText(dlg, ID_GREEN).c_str()),
                    std::atoi(itemText(dlg, ID_BLUE).c_str()));
        HWND preview = GetDlgItem(dlg, ID_CURRENT);
        RECT pr;
        GetClientRect(preview, &pr);
        previewAfterBasic = tdPixel(preview, pr.right / 2, pr.bottom / 2);
        // Selects the slot that the Add button will fill. The three numbers are typed after this,
        // and Add then stores their mix in slot 3 while it also stays the current colour that OK
        // returns.
        clickButton(dlg, ID_CUSTOM + 3);
        typeInto(dlg, ID_RED, "200");
        typeInto(dlg, ID_GREEN, "20");
        typeInto(dlg, ID_BLUE, "30");
        clickButton(dlg, ID_ADD);
        clickButton(dlg, IDOK);
    });
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(r0, "10");
    EXPECT_EQ(g0, "20");
    EXPECT_EQ(b0, "30");
    EXPECT_EQ(previewAfterBasic, basic);
    EXPECT_EQ(cc.rgbResult, RGB(200, 20, 30));
    for (int i = 0; i < 16; i++) EXPECT_EQ(custom[i], i == 3 ? RGB(200, 20, 30) : RGB(i, i, i)) << i;
}

TEST_F(CommonDialogsTest, ColourChooserOpensSmallUntilDefineAndCancelKeepsTheColour)
{
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.rgbResult = RGB(1, 2, 3);
    cc.lpCustColors = custom;
    // Without CC_FULLOPEN the number fields start hidden, and pressing ID_MIX must reveal them.
    cc.Flags = CC_RGBINIT;
    bool shownBefore = true, shownAfter = false;
    tdAnswerNextDialog([&](HWND dlg) {
        shownBefore = IsWindowVisible(GetDlgItem(dlg, ID_RED)) != FALSE;
        clickButton(dlg, ID_MIX);
        shownAfter = IsWindowVisible(GetDlgItem(dlg, ID_RED)) != FALSE;
        // Picks another colour first, so that Escape has a changed choice to throw away and
        // rgbResult shows whether it leaked out.
        clickButton(dlg, ID_BASIC);
        tdKeyPress(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_FALSE(shownBefore);
    EXPECT_TRUE(shownAfter);
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
}

TEST_F(CommonDialogsTest, FolderBrowserStartsWhereTheCallbackSaysAndEntersFolders)
{
    static std::string gStart;
    // Static because the callback is a lambda without captures. The start folder needs no such
    // route: it arrives as data, from bi.lParam.
    static int gInitCalls;
    gStart = dir;
    gInitCalls = 0;
    auto callback = [](HWND hwnd, UINT msg, LPARAM, LPARAM data) -> int {
        if (msg == BFFM_INITIALIZED) {
            gInitCalls++;
            // TRUE says that data is a path string rather than an item list. It points into
            // gStart, which has to stay unchanged while a browse runs.
            SendMessageA(hwnd, BFFM_SETSELECTION, TRUE, data);
        }
        return 0;
    };
    char display[MAX_PATH] = "";
    BROWSEINFOA bi{};
    bi.lpszTitle = "Choose the output directory";
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    bi.lpfn = callback;
    bi.lParam = (LPARAM)gStart.c_str();
    bi.pszDisplayName = display;
    std::vector<std::string> atStart;
    tdAnswerNextDialog([&](HWND dlg) {
        atStart = listItems(GetDlgItem(dlg, ID_FOLDERS));
        // The double click enters sub, and OK with nothing picked inside it returns the entered
        // folder itself.
        clickItem(GetDlgItem(dlg, ID_FOLDERS), "[sub]", true);
        clickButton(dlg, IDOK);
    });
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    ASSERT_NE(pidl, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
    // The caller owns the returned list. It is freed once the path has been copied out, and pidl
    // is then reused for the next browse.
    CoTaskMemFree(pidl);
    // Checked before the later browses, which use the same callback and would raise the count.
    EXPECT_EQ(gInitCalls, 1);
    EXPECT_EQ(atStart, (std::vector<std::string>{"[..]", "[empty]", "[sub]"}));
    EXPECT_EQ(std::string(path), dir + "/sub");
    EXPECT_STREQ(display, "sub");

    // A single click picks a subfolder without entering it; Cancel gives nothing.
    tdAnswerNextDialog([&](HWND dlg) {
        clickItem(GetDlgItem(dlg, ID_FOLDERS), "[empty]", false);
        clickButton(dlg, IDOK);
    });
    pidl = SHBrowseForFolderA(&bi);
    ASSERT_NE(pidl, nullptr);
    ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
    CoTaskMemFree(pidl);
    EXPECT_EQ(std::string(path), dir + "/empty");
    tdAnswerNextDialog([&](HWND dlg) { clickButton(dlg, IDCANCEL); });
    EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
    // path still holds the result of the earlier browse, so the empty string below shows that the
    // failed call cleared it.
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_STREQ(path, "");
}

TEST_F(CommonDialogsTest, OpenDialogPicture)
{
    const char *shots = std::getenv("VELTO_SNAPSHOT_DIR");
    // The picture goes to the directory named by the variable when that is set and not empty,
    // otherwise into the test's own temporary directory.
    std::string png = std::string(shots && *shots ? shots : dir.c_str()) + "/common-open-dialog.png";
    char buf[300] = "";
    OPENFILENAMEA o = ofnFor(buf, sizeof buf, OFN_NOCHANGEDIR);
    o.lpstrTitle = "Open GBR File";
    bool saved = false;
    COLORREF editBack = 0, face = 0;
    tdAnswerNextDialog([&](HWND dlg) {
        tdRunUntilIdle();
        saved = tdSaveWindowPng(dlg, png.c_str());
        HWND edit = GetDlgItem(dlg, ID_NAME);
        RECT r;
        GetClientRect(edit, &r);
        // Sampled 3 pixels from the right edge at mid-height: the field is empty, so this is bare
        // background. The next sample is taken near the dialog's corner, clear of its controls.
        editBack = tdPixel(edit, r.right - 3, r.bottom / 2);
        face = tdPixel(dlg, 2, 2);
        clickButton(dlg, IDCANCEL);
    });
    EXPECT_FALSE(GetOpenFileNameA(&o));
    ASSERT_TRUE(saved);
    std::ifstream in(png, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    // A PNG file starts with a byte outside ASCII, followed by the letters PNG, hence the offset
    // of 1.
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    EXPECT_EQ(editBack, RGB(255, 255, 255));
    EXPECT_EQ(face, (COLORREF)GetSysColor(COLOR_BTNFACE));
}

// ---- The driver's short-cut -----------------------------------------------------------------------

class CommonDialogsDriverTest : public CommonDialogsTest {
protected:
    void SetUp() override
    {
        CommonDialogsTest::SetUp();
        // Has to follow the base SetUp, which switches the real dialogs on. From here on, calls
        // are answered by tdSetNextCommonDialogResult.
        winUseRealCommonDialogs(false);
    }
};

TEST_F(CommonDialogsDriverTest, ValuesAnswerEachKind)
{
    std::vector<char> buf(3 * 260 + 5, 'z');
    OPENFILENAMEA o = ofnFor(buf.data(), (DWORD)buf.size() - 1, OFN_ALLOWMULTISELECT | OFN_EXPLORER);
    // Several files are handed over with newlines between full paths, and must come out in the
    // same NUL-separated form as from the real dialog.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir + "/a.gbr\n" + dir + "/c.gbr");
    ASSERT_TRUE(GetOpenFileNameA(&o));
    std::string expect = dir + std::string("\0a.gbr\0c.gbr\0\0", 14);
    EXPECT_EQ(std::string(buf.data(), expect.size()), expect);
    // OFN_NOCHANGEDIR was not given, yet a prepared answer leaves the working directory alone.
    EXPECT_EQ(fs::current_path().string(), savedCwd);

    // false stands for a cancel: the call fails, but the extended error stays 0.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    EXPECT_FALSE(GetOpenFileNameA(&o));
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    char one[300] = "";
    OPENFILENAMEA s = ofnFor(one, sizeof one, OFN_OVERWRITEPROMPT);
    tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, dir + "/a.gbr");
    ASSERT_TRUE(GetSaveFileNameA(&s));
    EXPECT_EQ(std::string(one), dir + "/a.gbr");
    EXPECT_EQ(s.nFileOffset, dir.size() + 1);

    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = custom;
    // Two notations are accepted: "#RRGGBB", where FF, 80, 00 give 255, 128, 0, and a decimal
    // COLORREF, whose lowest byte is red. So 255 is pure red, and 16711680, which is 0xFF0000, is
    // pure blue.
    const std::pair<const char *, COLORREF> colours[] = {
        {"#FF8000", RGB(255, 128, 0)}, {"255", RGB(255, 0, 0)}, {"16711680", RGB(0, 0, 255)}};
    for (const auto &c : colours) {
        tdSetNextCommonDialogResult(TdCommonDialog::COLOR, true, c.first);
        ASSERT_TRUE(ChooseColorA(&cc)) << c.first;
        EXPECT_EQ(cc.rgbResult, c.second) << c.first;
    }

    BROWSEINFOA bi{};
    tdSetNextCommonDialogResult(TdCommonDialog::FOLDER, true, dir + "/sub");
    LPITEMIDLIST pidl = SHBrowseForFolderA(&bi);
    ASSERT_NE(pidl, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
    CoTaskMemFree(pidl);
    EXPECT_EQ(std::string(path), dir + "/sub");
}

// ---- Unattended ---------------------------------------------------------------------------------

TEST(CommonDialogsUnattended, CancelAndWriteTheTitleToStandardError)
{
    winUseHeadlessDisplay();
    char buf[300] = "";
    OPENFILENAMEA o{};
    o.lStructSize = sizeof o;
    o.lpstrFile = buf;
    o.nMaxFile = sizeof buf;
    o.lpstrTitle = "Open APT File";
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = custom;
    // An arbitrary mark: a cancelled chooser must leave it untouched.
    cc.rgbResult = 77;
    BROWSEINFOA bi{};
    bi.lpszTitle = "Pick the work directory";

    // Capture covers all four calls and ends before the checks. The extended error is read
    // straight after the first call, before another dialog can replace it.
    testing::internal::CaptureStderr();
    BOOL opened = GetOpenFileNameA(&o);
    DWORD err = CommDlgExtendedError();
    BOOL saved = GetSaveFileNameA(&o);
    BOOL coloured = ChooseColorA(&cc);
    LPITEMIDLIST folder = SHBrowseForFolderA(&bi);
    std::string err2 = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(opened);
    EXPECT_EQ(err, 0u);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(coloured);
    EXPECT_EQ(cc.rgbResult, 77u);
    EXPECT_EQ(folder, nullptr);
    EXPECT_NE(err2.find("Open APT File"), std::string::npos) << err2;
    // CHOOSECOLORA has no title field, so the chooser is recognised by a word of its own.
    EXPECT_NE(err2.find("Color"), std::string::npos) << err2;
    EXPECT_NE(err2.find("Pick the work directory"), std::string::npos) << err2;
    EXPECT_STREQ(buf, "");
}

// ---- Under an X server ---------------------------------------------------------------------------

// Steps run from a timer while the dialog's own loop waits for X events; each returns true
// when done (false: try again at the next tick).
struct X11Script {
    std::vector<std::function<bool()>> steps;
    // Index of the step to run; it moves on when that step returns true. Equal to steps.size() it
    // means finished, and later ticks do nothing.
    size_t next = 0;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
    // A timeout sets next to the end of the list, so the index of the stuck step is kept here for
    // the failure message.
    size_t stoppedAt = 0;
};
// A timer callback receives no user pointer, so the running script is reached through this global.
// It points to a local of the test and must be null once that local is gone.
X11Script *gX11Script = nullptr;

void x11ScriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    X11Script *s = gX11Script;
    if (!s || s->next >= s->steps.size()) return;
    if (std::chrono::steady_clock::now() > s->deadline) {
        s->timedOut = true;
        s->stoppedAt = s->next;
        s->next = s->steps.size();
        // Without a cancel the modal call would wait forever and hang the test run. The message is
        // posted, so the dialog's own loop handles it after this callback has returned.
        if (HWND d = FindWindowA(WC_DIALOG_NAME, nullptr)) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // At most one step per tick, which lets the dialog's loop take in the X events of one step
    // before the next looks at their effect.
    if (s->steps[s->next]()) s->next++;
}

class CommonDialogsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed; the dialog is not used on a server";
        std::string err;
        mDisplay = vtsupport::xvfbStart(mPid, err);
        ASSERT_FALSE(mDisplay.empty()) << err;
        winResetModel();
        ASSERT_TRUE(dispUseX11(mDisplay.c_str())) << "cannot open " << mDisplay;
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        for (const char *f : {"a.gbr", "b.gbr", "sub/d.gbr"}) {
            fs::create_directories(fs::path(dir + "/" + f).parent_path());
            std::ofstream(dir + "/" + f) << "x";
        }
    }
    void TearDown() override
    {
        // A failed ASSERT can leave the test body before it clears the pointer, so it is cleared
        // here as well.
        gX11Script = nullptr;
        winResetModel();
        // The display is switched away before the server is stopped, so nothing draws to a server
        // that has gone.
        winUseHeadlessDisplay();
        vtsupport::xvfbStop(mPid);
    }
    // TearDown also runs after a skip, when no server was started and this is still -1.
    pid_t mPid = -1;
    std::string mDisplay;
    vtsupport::TempDir tmp{"velto-cdlgx-"};
    std::string dir;
};

// The screen point of a list item's middle.
POINT itemPoint(HWND list, const char *text)
{
    int i = (int)SendMessageA(list, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text);
    RECT r{};
    SendMessageA(list, LB_GETITEMRECT, (WPARAM)(i < 0 ? 0 : i), (LPARAM)&r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(list, &p);
    return p;
}

TEST_F(CommonDialogsX11, OpenDialogThroughRealEvents)
{
    char buf[300] = "";
    OPENFILENAMEA o{};
    o.lStructSize = sizeof o;
    o.lpstrFilter = FILTER;
    o.nFilterIndex = 1;
    o.lpstrFile = buf;
    o.nMaxFile = sizeof buf;
    o.lpstrInitialDir = dir.c_str();
    o.lpstrTitle = "Open GBR File";
    o.lpstrDefExt = "gbr";
    o.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;

    // Set by the first step and shared by reference. Later steps can rely on it because they do
    // not run until the first has found the window and returned true.
    HWND dlg;
    bool pictureTaken = false, pictureRight = false;
    const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
    std::string png = dir + "/open-dialog-x11.png";
    X11Script script;
    // One limit for the whole script, not for each step.
    script.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Steps that send input alternate with steps that wait for its effect, since events travel
    // through the server and arrive later. A waiting step returns false until the state is right
    // and is tried again at the next tick.
    script.steps = {
        [&] {  // the dialog is up and the server shows it
            dlg = FindWindowA(WC_DIALOG_NAME, "Open GBR File");
            if (!dlg || !IsWindowVisible(dlg)) return false;
            // Pushes pending drawing to the server before the window is read back from it; a
            // picture that is still incomplete is dropped and taken again at the next tick.
            winFlushDisplay();
            GdiSurface *shot = nullptr;
            if (!dispX11Capture(dlg, &shot)) return false;
            RECT wr, er;
            GetWindowRect(dlg, &wr);
            GetWindowRect(GetDlgItem(dlg, ID_NAME), &er);
            const uint32_t *px = gdiSurfacePixels(shot);
            int stride = gdiSurfaceStride(shot);
            COLORREF face = GetSysColor(COLOR_BTNFACE);
            // COLORREF keeps red in the lowest byte and the surface keeps blue there, so red and
            // blue change places: RGB(255, 128, 0) is 0x0080FF as a COLORREF and becomes 0xFF8000.
            uint32_t facePx = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
            // Both rectangles are in screen coordinates, so the dialog's origin is subtracted to
            // index into the picture. The point lies 4 pixels inside the right edge of the empty
            // name field, where its white background shows.
            int ex = er.right - wr.left - 4, ey = (er.top + er.bottom) / 2 - wr.top;
            bool shown = px[3 * stride + 3] == facePx && (px[ey * stride + ex] & 0xFFFFFF) == 0xFFFFFF;
            if (shown) {
                pictureTaken = gdiSaveSurfacePng(shot, png.c_str());
                if (keep && *keep)
                    gdiSaveSurfacePng(shot, (std::string(keep) + "/open-dialog-x11.png").c_str());
                pictureRight = true;
            }
            // Reached whether or not the picture was right, so retries do not pile up surfaces.
            gdiSurfaceDestroy(shot);
            return shown;
        },
        [&] {  // a double click on the folder "sub"
            POINT p = itemPoint(GetDlgItem(dlg, ID_DIRS), "[sub]");
            // The last argument is 0 for a move, 1 for a press and -1 for a release. The pointer
            // is put in place first, then two press and release pairs make the double click.
            dispX11SendMouse(p.x, p.y, 1, 0);
            for (int i = 0; i < 2; i++) {
                dispX11SendMouse(p.x, p.y, 1, 1);
                dispX11SendMouse(p.x, p.y, 1, -1);
            }
            return true;
        },
        [&] { return itemText(dlg, ID_CURDIR) == dir + "/sub"; },
        [&] {  // a click into the name field, "d" and Enter: the default extension makes d.gbr
            RECT r;
            GetWindowRect(GetDlgItem(dlg, ID_NAME), &r);
            dispX11SendMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1, 1);
            dispX11SendMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1, -1);
            return true;
        },
        [&] { return GetFocus() == GetDlgItem(dlg, ID_NAME); },
        [&] {
            // Sent without Shift, so the key named 'D' types the lower-case "d" that the next step
            // waits for.
            dispX11SendKey('D', true);
            dispX11SendKey('D', false);
            return true;
        },
        [&] { return itemText(dlg, ID_NAME) == "d"; },
        [&] {
            dispX11SendKey(VK_RETURN, true);
            dispX11SendKey(VK_RETURN, false);
            return true;
        },
    };
    gX11Script = &script;
    // Without a window the system chooses the timer id, and the returned value is what KillTimer
    // needs. It has to be started before the modal call, whose own loop then delivers the ticks.
    UINT_PTR timer = SetTimer(HWND(), 0, 20, x11ScriptTick);
    ASSERT_NE(timer, 0u);
    BOOL ok = GetOpenFileNameA(&o);
    KillTimer(HWND(), timer);
    gX11Script = nullptr;
    // Checked before the ASSERT on ok, so that a timeout names the step it stuck at instead of
    // showing just a cancelled dialog.
    EXPECT_FALSE(script.timedOut) << "stopped at step " << script.stoppedAt;
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(buf), dir + "/sub/d.gbr");
    EXPECT_TRUE(pictureTaken);
    EXPECT_TRUE(pictureRight);
}

}  // namespace
