// The About box (template, texts, opened from the Help menu) and the Import<N> items of the
// File menu built from the settings, which reach the import library through its gateway.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_about.h"
#include "viewer/app/app_main_wnd.h"

namespace {

using apptest::OpenInteractiveTest;

// Compares the whole text and gives the first match; items without a text are skipped. It returns
// null when nothing matches, so a caller has to assert the result before reading its position.
const DlgItem *findItem(const DlgTemplate *t, const char *text)
{
    for (const DlgItem &item : t->items)
        if (item.text && std::strcmp(item.text, text) == 0) return &item;
    return nullptr;
}

// The template check gives one string per problem, and each becomes a failure of its own, so a
// single run lists them all.
TEST(AboutTemplate, LaysOutCleanlyWithItsTexts)
{
    const DlgTemplate *t = appAboutTemplate();
    for (const std::string &p : winCheckDialogTemplate(t)) ADD_FAILURE() << p;
    EXPECT_STREQ(t->name, "AboutDlg");
    EXPECT_STREQ(t->caption, "About...");
    const DlgItem *system = findItem(t, "System Memory Available:");
    const DlgItem *stack = findItem(t, "Stack Memory Available:");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(stack, nullptr);
    // Each figure sits on the line of its label.
    bool systemFigure = false, stackFigure = false, ok = false;
    // The flags are gathered with or-assignments over all items, so the order of the items in the
    // template does not matter. The ids are matched together with the position: same y as the
    // label, and an x to its right.
    for (const DlgItem &item : t->items) {
        systemFigure |= item.id == DLG_ID_TEXT2 && item.y == system->y && item.x > system->x;
        stackFigure |= item.id == DLG_ID_TEXT3 && item.y == stack->y && item.x > stack->x;
        ok |= item.id == IDOK;
    }
    EXPECT_TRUE(systemFigure);
    EXPECT_TRUE(stackFigure);
    EXPECT_TRUE(ok);
}

// The position of a command in a menu, or -1.
int positionOf(HMENU menu, UINT command)
{
    // The result is a position among all entries of the menu, so it can be compared with another
    // position from the same menu to check the order of items.
    for (int i = 0; i < GetMenuItemCount(menu); ++i)
        if (GetMenuItemID(menu, i) == command) return i;
    return -1;
}

TEST_F(OpenInteractiveTest, AboutOpensFromTheHelpMenu)
{
    // The command line below names no job, so the file dialog gets its outcome in advance: no file
    // chosen.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    std::string system, stack;
    bool inHelpMenu = false, answered = false;
    tdWhenIdle([&] {
        // The Help menu is taken by place, as the last entry of the menu bar, not by its title.
        HMENU help = GetSubMenu(gMainMenu, GetMenuItemCount(gMainMenu) - 1);
        inHelpMenu = help && positionOf(help, APP_CMD_ABOUT) >= 0;
        // The answer has to be queued before the command is sent: the send returns after the box
        // has closed, which is too late to script it.
        tdAnswerNextDialog([&](HWND dialog) {
            answered = true;
            char text[64];
            GetWindowTextA(dialog, text, sizeof text);
            EXPECT_STREQ(text, "About...");
            GetDlgItemTextA(dialog, DLG_ID_TEXT2, text, sizeof text);
            system = text;
            GetDlgItemTextA(dialog, DLG_ID_TEXT3, text, sizeof text);
            stack = text;
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_ABOUT, 0);
        // Posted rather than sent, so that the window closes after this callback has returned and
        // runViewer can come back with its exit code.
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_TRUE(inHelpMenu);
    ASSERT_TRUE(answered) << "the About box did not come up";
    EXPECT_EQ(system, "1048576");
    char *end = nullptr;
    long figure = std::strtol(stack.c_str(), &end, 10);
    // An empty text would also leave the end pointer at a terminator, hence the separate test for
    // it; any other text passes if strtol used it up to its last character.
    EXPECT_TRUE(!stack.empty() && *end == '\0') << "not a decimal figure: " << stack;
    EXPECT_GT(figure, 0);
    for (const TdMessageBox &box : tdMessageBoxes())
        EXPECT_EQ(box.text.find("not available"), std::string::npos) << box.text;
}

// The index in labels is the number added to APP_CMD_IMPORT_FIRST. The length of the list sets how
// many commands are looked up, so a trailing empty label checks that no further item was made.
struct ImportMenuCase {
    const char *settings;             // the import keys of [velto]
    std::vector<std::string> labels;  // expected item texts of 700, 701, ... ("" for none)
};

class ImportMenuTest : public OpenInteractiveTest, public ::testing::WithParamInterface<ImportMenuCase> {};

TEST_P(ImportMenuTest, ItemsFollowTheSettings)
{
    const ImportMenuCase &c = GetParam();
    // Written before the viewer starts, since the File menu is built from these settings during
    // the run.
    vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nTmpDir=" + dir.path() + "\n" + c.settings);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    std::vector<std::string> shown;
    std::vector<int> positions;
    int settingsPosition = -1;
    tdWhenIdle([&] {
        HMENU file = GetSubMenu(gMainMenu, 0);
        for (size_t n = 0; n < c.labels.size(); ++n) {
            // The buffer starts empty so that a command without an item is recorded as an empty
            // label.
            char text[128] = "";
            GetMenuStringA(file, APP_CMD_IMPORT_FIRST + UINT(n), text, sizeof text, MF_BYCOMMAND);
            shown.push_back(text);
            positions.push_back(positionOf(file, APP_CMD_IMPORT_FIRST + UINT(n)));
        }
        settingsPosition = positionOf(file, APP_CMD_IMPORT_SETTINGS);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_EQ(shown, c.labels);
    // Starts at -1, below any real position. With the labels "" and "Second", entry 0 is skipped
    // because its own position is -1, and entry 1 is then compared with -1.
    int previous = -1;
    for (size_t n = 0; n < c.labels.size(); ++n) {
        if (c.labels[n].empty()) continue;
        EXPECT_LT(positions[n], settingsPosition) << "item " << n << " before Import Settings";
        EXPECT_GT(positions[n], previous) << "item " << n << " in entry order";
        previous = positions[n];
    }
}

// In the third case ImportCnt=3 admits entries 0 to 2, of which 1 has no module and 2 no label,
// while Import3 lies past the count; only "First" remains.
INSTANTIATE_TEST_SUITE_P(
    Entries, ImportMenuTest,
    ::testing::Values(
        ImportMenuCase{"", {"", ""}},
        ImportMenuCase{"ImportCnt=2\nImport0=&Mentor Apertures,mentor.dll\nImport1=Gap Job,gap.dll,job\n",
                       {"&Mentor Apertures", "Gap Job", ""}},
        // Entries past ImportCnt, without a module or without a label are not shown.
        ImportMenuCase{
            "ImportCnt=3\nImport0=First,a.dll\nImport1=no module\nImport2=,b.dll\nImport3=Late,c.dll\n",
            {"First", "", "", ""}},
        // A gap leaves the later entry on its own number.
        ImportMenuCase{"ImportCnt=2\nImport1=Second,b.dll\n", {"", "Second"}}));

TEST_F(OpenInteractiveTest, ImportItemCallsTheImportLibrary)
{
    // The library may carry either file name; without one there is nothing that could put up the
    // box this test waits for, so the test is skipped.
    if (!vtsupport::exists(std::string(VELTO_TEST_BIN_DIR) + "/plovenk.so") &&
        !vtsupport::exists(std::string(VELTO_TEST_BIN_DIR) + "/libplovenk.so"))
        GTEST_SKIP() << "the program directory has no import library";
    vtsupport::writeFile(cfg.file("velto.ini"),
                         "[velto]\nTmpDir=" + dir.path() +
                             "\nImportCnt=1\nImport0=Mentor,mentor.dll\nHelpImport0=321\n");
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, false, "");
    std::vector<TdMessageBox> boxes;
    int helpDuring = 0, helpAfter = 0;
    tdWhenIdle([&] {
        // The help context is read while the box is still up, since the value set by HelpImport0
        // holds only during the import call.
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
            boxes.push_back(box);
            helpDuring = gHelpContext;
            return IDOK;
        });
        // Sent, not posted: the import has finished when this returns, so the next line reads the
        // context left behind.
        SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_IMPORT_FIRST, 0);
        helpAfter = gHelpContext;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\""), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("not available"), std::string::npos) << boxes[0].text;
    // The box names the module from the settings entry, which shows that the part after the comma
    // was passed on to the library.
    EXPECT_NE(boxes[0].text.find("mentor.dll"), std::string::npos)
        << "the module handed over: " << boxes[0].text;
    EXPECT_EQ(helpDuring, 321);
    EXPECT_EQ(helpAfter, APP_HELP_MAIN);
    EXPECT_EQ(gJobLoaded, 0);
}

}  // namespace
