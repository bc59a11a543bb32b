// The preference dialogs through the viewer run in the test's process on the demo job: each command
// dialog, refused entries keep it open and leave the settings alone, and what OK takes is in
// the settings file after exit.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/win/commdlg.h"
#include "platform/win/menu.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_prefs.h"
#include "viewer/app/app_settings.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_window.h"

namespace {

using apptest::OpenInteractiveTest;

// Reads a control's text through a 512 byte buffer, so at most 511 characters come back. The
// buffer starts as an empty string, which is the result if nothing is written to it.
std::string itemText(HWND d, int id)
{
    char buf[512] = "";
    GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
}

// Message boxes shown while the callback runs, each answered with the given button.
struct Boxes {
    // The texts in the order the boxes were shown, so tests can check both wording and sequence.
    std::vector<std::string> texts;
    // Queues the answers ahead of time, so it must be called before the action that raises the
    // box. Each queued answer keeps a pointer to this object, which therefore has to outlive the
    // boxes it answers.
    void answer(int button, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            tdAnswerNextMessageBoxWith([this, button](const TdMessageBox &box) {
                texts.push_back(box.text);
                return button;
            });
    }
};

// Ended: gone, or hidden by EndDialog until its loop lets it go.
bool ended(HWND d) { return !IsWindow(d) || !IsWindowVisible(d); }

// Puts the text into the field and presses OK; true when the dialog ended.
bool okWith(HWND d, int id, const std::string &text)
{
    // SendMessage returns only after the dialog has handled OK, including any message box it
    // raises. Answers for those boxes must already be queued, and the result can be read straight
    // afterwards.
    SetDlgItemTextA(d, id, text.c_str());
    SendMessageA(d, WM_COMMAND, IDOK, 0);
    return ended(d);
}

TEST(PrefTemplates, LayOutCleanly)
{
    // The templates have to be registered before winFindDialog can look them up by name.
    prefRegisterTemplates(HINSTANCE());
    for (const char *name :
         {PREF_PLOTWINDOW_TEMPLATE, PREF_DIRECTORIES_TEMPLATE, PREF_TMPDIR_TEMPLATE, PREF_PANSMOOTH_TEMPLATE,
          PREF_ERRMRKR_TEMPLATE, PREF_RPTEXEC_TEMPLATE, PREF_SNAP_TEMPLATE, PREF_SETDLG_TEMPLATE}) {
        const DlgTemplate *t = winFindDialog(HINSTANCE(), name);
        ASSERT_NE(t, nullptr) << name;
        // Each problem is added as a failure of its own without stopping, so one run lists the
        // faults of all the templates.
        for (const std::string &p : winCheckDialogTemplate(t)) ADD_FAILURE() << name << ": " << p;
    }
}

// The viewer on the demo job.
class PrefsTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked about
        // here before more work is done.
        if (IsSkipped()) return;
        // The job, its aperture list and its artwork are copied next to each other into the test's
        // directory, so the viewer never opens the originals in the examples.
        for (const char *f : {"demo.job", "demo.apt", "demo.gbr"})
            vtsupport::writeFile(dir.file(f),
                                 vtsupport::readFile(std::string(VELTO_TEST_SOURCE_DIR) + "/examples/" + f));
    }
    // Blocks until the viewer exits and returns its exit code. A test registers its idle callback
    // first; that callback drives the dialogs and posts WM_CLOSE, without which this call would
    // not come back.
    int runOnDemo() { return runViewer("\"velto\" " + dir.file("demo.job")); }
};

TEST_F(PrefsTest, PanSmoothnessTakesTwoToHundred)
{
    struct Case {
        const char *text;
        bool taken;
        // The exact text of the refusal, or null when the entry is taken and no box is expected.
        const char *message;
    } cases[] = {
        {"1", false, "1 is not in range."},
        {"101", false, "101 is not in range."},
        {"x", false, "\"x\" is not a number."},
        {"99999999999999999999", false, "\"99999999999999999999\" is not a number."},
        {"2", true, nullptr},
        {"100", true, nullptr},
    };
    std::vector<std::string> failures;
    // Runs inside the viewer's own loop once the demo job is up. Locals are captured by reference,
    // which holds because runOnDemo below returns before they go out of scope.
    tdWhenIdle([&] {
        for (const Case &c : cases) {
            // The value left by the case before. The dialog must open showing it, and a refused
            // entry must leave it as it was.
            int before = gSbLineDiv;
            Boxes boxes;
            bool done = false;
            // The handler is queued before the command is sent, because the command is not
            // expected to return until the dialog has closed.
            tdAnswerNextDialog([&](HWND d) {
                EXPECT_EQ(itemText(d, PREF_ID_PANSMOOTH), std::to_string(before));
                if (!c.taken) boxes.answer(IDOK);
                done = okWith(d, PREF_ID_PANSMOOTH, c.text);
                // A refused entry leaves the dialog open, so it is cancelled here; otherwise the
                // command that opened it would not return and the next case could not start.
                if (!done) SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
            SendMessageA(gMainWnd, WM_COMMAND, 638, 0);
            // A taken entry must reach both the setting and the divisor the view works with. A
            // refused one must change nothing and raise exactly one box with the expected text.
            bool right =
                done == c.taken &&
                (c.taken ? gSbLineDiv == std::stoi(c.text) && gViewLineDivisor == gSbLineDiv
                         : gSbLineDiv == before && boxes.texts.size() == 1 && boxes.texts[0] == c.message);
            if (!right) failures.push_back(c.text);
        }
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    // 100 is the last entry taken, so it is the value that must be in the file after exit.
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("SB_LINE_DIV=100"), std::string::npos);
}

TEST_F(PrefsTest, ErrorMarkerSizeIsBounded)
{
    std::vector<std::string> messages;
    tdWhenIdle([&] {
        // A known start value, so that the field must read "6" each time and any change by a
        // refused entry shows.
        gErrorRadius = 6;
        for (const char *refused : {"3", "1001", "-5"}) {
            Boxes boxes;
            tdAnswerNextDialog([&](HWND d) {
                EXPECT_EQ(itemText(d, PREF_ID_ERRMRKR), "6");
                boxes.answer(IDOK);
                EXPECT_FALSE(okWith(d, PREF_ID_ERRMRKR, refused));
                SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
            SendMessageA(gMainWnd, WM_COMMAND, 813, 0);
            messages.insert(messages.end(), boxes.texts.begin(), boxes.texts.end());
        }
        EXPECT_EQ(gErrorRadius, 6);
        // 1000 is taken while 1001 was refused above, which pins the upper bound as inclusive.
        tdAnswerNextDialog([&](HWND d) { EXPECT_TRUE(okWith(d, PREF_ID_ERRMRKR, "1000")); });
        SendMessageA(gMainWnd, WM_COMMAND, 813, 0);
        EXPECT_EQ(gErrorRadius, 1000);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    // One message for each refused entry, in the order tried. The accepted 1000 adds none to this
    // list.
    EXPECT_EQ(messages, (std::vector<std::string>{"3 is not in range.", "1001 is not in range.",
                                                  "-5 is not in range."}));
}

TEST_F(PrefsTest, ReportExecutableIsSavedOnOkWhenNotEmpty)
{
    tdWhenIdle([&] {
        // Three openings in a row: a command is stored, then an empty entry closes the dialog but
        // is not stored, then another text is cancelled. The first value must survive both.
        tdAnswerNextDialog([&](HWND d) { EXPECT_TRUE(okWith(d, PREF_ID_RPTEXEC, "viewer $R")); });
        SendMessageA(gMainWnd, WM_COMMAND, 642, 0);
        tdAnswerNextDialog([&](HWND d) {
            EXPECT_EQ(itemText(d, PREF_ID_RPTEXEC), "viewer $R");
            EXPECT_TRUE(okWith(d, PREF_ID_RPTEXEC, ""));
        });
        SendMessageA(gMainWnd, WM_COMMAND, 642, 0);
        tdAnswerNextDialog([&](HWND d) {
            SetDlgItemTextA(d, PREF_ID_RPTEXEC, "other");
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessageA(gMainWnd, WM_COMMAND, 642, 0);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    // Still the first entry, in memory and in the file: neither the empty text nor the cancelled
    // "other" has replaced it.
    EXPECT_STREQ(gReportExec, "viewer $R");
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("RPTEXECSTR=viewer $R"), std::string::npos);
}

TEST_F(PrefsTest, SnapSettingsSpacingAndChecks)
{
    struct Case {
        const char *text;
        bool taken;
        // Expected grid spacing in database units; 0 in a taken case means that it is worked out
        // from the job's units when the case runs.
        int32_t spacing;
        // The text kept beside the spacing. It is rewritten from the entry: "2.5" is kept as
        // "2.500000", and the entry that truncates to 0 units is kept as "1.0" with a spacing of
        // 1.
        const char *stored;
    } cases[] = {
        // The demo's database unit is 0.0001 inch: 0.00001 truncates to 0 units.
        {"0.00001", true, 1, "1.0"},  {"0.0001", true, 1, "0.000100"},
        {"2.5", true, 0, "2.500000"},  // spacing: 2.5 × the database units, filled below
        {"abc", false, 0, nullptr},   {"-1", false, 0, nullptr},
        {"1e300", false, 0, nullptr},
    };
    std::vector<std::string> failures;
    int32_t dbPerUnit = 0;
    tdWhenIdle([&] {
        // Read while the job is loaded, since the expected spacing depends on it, and checked
        // against 10000 after the viewer has ended.
        dbPerUnit = gDbPerUserUnit;
        for (const Case &c : cases) {
            std::string before = gGridSnapText;
            int32_t beforeSpacing = gGridSpacing;
            Boxes boxes;
            bool done = false;
            tdAnswerNextDialog([&](HWND d) {
                EXPECT_EQ(itemText(d, PREF_ID_GRID), before);
                // All three boxes are ticked in every case, but their settings are checked only
                // where the entry is taken.
                CheckDlgButton(d, PREF_ID_GRID_ON, BST_CHECKED);
                CheckDlgButton(d, PREF_ID_GRID_SNAP, BST_CHECKED);
                CheckDlgButton(d, PREF_ID_OBJ_SNAP, BST_CHECKED);
                if (!c.taken) boxes.answer(IDOK);
                done = okWith(d, PREF_ID_GRID, c.text);
                if (!done) SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
            SendMessageA(gMainWnd, WM_COMMAND, 827, 0);
            // With 10000 units to the inch, 2.5 gives 25000; the other taken cases carry their
            // spacing of 1 in the table.
            int32_t want = c.spacing ? c.spacing : int32_t(2.5 * dbPerUnit);
            // For a refused entry both the spacing and its text must be as before, with one box
            // shown. Its wording is not checked here, only that there was one.
            bool right =
                done == c.taken &&
                (c.taken
                     ? gGridSpacing == want && before != "x" && std::string(gGridSnapText) == c.stored &&
                           gGridOn && gGridSnapOn && gSnapEndPoint
                     : gGridSpacing == beforeSpacing && before == gGridSnapText && boxes.texts.size() == 1);
            if (!right) failures.push_back(std::string(c.text) + " -> " + gGridSnapText);
        }
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    EXPECT_EQ(dbPerUnit, 10000);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    std::string ini = vtsupport::readFile(cfg.file("velto.ini"));
    // 2.5 is the last entry taken; the three refused after it must not have reached the file.
    EXPECT_NE(ini.find("GridSnap=2.500000"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SnapOn=1"), std::string::npos) << ini;
}

TEST_F(PrefsTest, DirectoriesAskCreateAndMakeAFurtherWorkDirectory)
{
    std::string fresh = dir.file("new parent");
    std::string out = dir.file("out");
    std::vector<std::string> questions;
    std::string workBefore, workAfter, browsed;
    bool stayedOnNo = false;
    tdWhenIdle([&] {
        workBefore = gWorkDir;
        Boxes boxes;
        tdAnswerNextDialog([&](HWND d) {
            // The field shows the parent directory chosen by the user, not the work directory that
            // the viewer made inside it.
            EXPECT_EQ(itemText(d, PREF_ID_WORKDIR), dir.path());
            // The folder picker fills the edit; cancelling it changes nothing.
            tdSetNextCommonDialogResult(TdCommonDialog::FOLDER, true, out);
            // Made on disk before OK is pressed, so the output directory named in the dialog
            // exists by then.
            mkdir(out.c_str(), 0700);
            SendMessageA(d, WM_COMMAND, PREF_ID_BROWSE_OUT, 0);
            browsed = itemText(d, PREF_ID_OUTDIR);
            tdSetNextCommonDialogResult(TdCommonDialog::FOLDER, false, "");
            SendMessageA(d, WM_COMMAND, PREF_ID_BROWSE_OUT, 0);
            EXPECT_EQ(itemText(d, PREF_ID_OUTDIR), out);
            // The same missing directory is offered twice in one dialog. No keeps the dialog open,
            // and Yes creates the directory and lets OK finish, which makes two questions in all.
            boxes.answer(IDNO);
            stayedOnNo = !okWith(d, PREF_ID_WORKDIR, fresh);
            boxes.answer(IDYES);
            EXPECT_TRUE(okWith(d, PREF_ID_WORKDIR, fresh));
        });
        SendMessageA(gMainWnd, WM_COMMAND, 632, 0);
        workAfter = gWorkDir;
        questions = boxes.texts;
        // An empty working directory keeps the current one.
        tdAnswerNextDialog([&](HWND d) { EXPECT_TRUE(okWith(d, PREF_ID_WORKDIR, "")); });
        SendMessageA(gMainWnd, WM_COMMAND, 632, 0);
        // OK with an empty field ends the dialog, and the work directory is the very one made by
        // the first round.
        EXPECT_EQ(workAfter, gWorkDir);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    EXPECT_EQ(browsed, out);
    EXPECT_TRUE(stayedOnNo);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "The directory,\r\n\r\n" + fresh +
                                "\r\n\r\ndoes not exist.\r\n\r\n\r\nDo you wish to create it?");
    EXPECT_TRUE(apptest::isDir(fresh));
    // rfind with position 0 tests for a prefix: the new work directory must lie directly in the
    // fresh directory, with a name starting with velto_work. What follows that is left open.
    EXPECT_EQ(workAfter.rfind(fresh + "/velto_work", 0), 0u) << workAfter;
    EXPECT_NE(workAfter, workBefore);
    EXPECT_STREQ(gOutDir, out.c_str());
}

// A directory that cannot be made says so and keeps the dialog; one in which no work
// directory can be made leaves the work directory where it was.
TEST_F(PrefsTest, DirectoriesThatCannotBeUsedLeaveTheWorkDirectory)
{
    // A plain file cannot have anything below it, so a directory under this path cannot be created
    // whatever the user's rights are.
    std::string blocker = dir.write("plain file", "x");
    std::string full = dir.subdir("full");
    // Takes every name the viewer may try for a work directory, from velto_work$0 up to
    // APP_WORKDIR_NAMES - 1, with a plain file, so that no free one is left.
    for (int i = 0; i < APP_WORKDIR_NAMES; ++i)
        vtsupport::writeFile(full + "/velto_work$" + std::to_string(i), "");
    std::string workBefore, workAfter;
    std::vector<std::string> texts;
    bool stayed = false;
    tdWhenIdle([&] {
        workBefore = gWorkDir;
        Boxes boxes;
        tdAnswerNextDialog([&](HWND d) {
            // Two boxes come from a single OK: first the question whether to create the directory,
            // answered Yes, then the notice that it cannot be created.
            boxes.answer(IDYES);
            boxes.answer(IDOK);
            stayed = !okWith(d, PREF_ID_WORKDIR, blocker + "/sub");
            // This directory exists, so the dialog accepts it and closes, although no work
            // directory can be made in it. The old work directory then stays in use, as checked at
            // the end.
            EXPECT_TRUE(okWith(d, PREF_ID_WORKDIR, full));
        });
        SendMessageA(gMainWnd, WM_COMMAND, 632, 0);
        workAfter = gWorkDir;
        texts = boxes.texts;
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "The directory,\r\n\r\n" + blocker + "/sub\r\n\r\ncannot be created.");
    EXPECT_FALSE(workBefore.empty());
    EXPECT_EQ(workAfter, workBefore);
}

// Neither of these has a caller in the program: run directly.
TEST_F(PrefsTest, TmpDirAndSettingsBox)
{
    tdWhenIdle([&] {
        std::string before = gWorkDir;
        tdAnswerNextDialog([&](HWND d) {
            EXPECT_EQ(itemText(d, PREF_ID_TMPDIR), dir.path());
            tdAnswerNextMessageBox(IDOK);
            // A missing directory is refused with a box, and the work directory must not have
            // moved by then. The existing one given next is accepted in the same dialog.
            EXPECT_FALSE(okWith(d, PREF_ID_TMPDIR, dir.file("missing")));
            EXPECT_EQ(std::string(gWorkDir), before);
            EXPECT_TRUE(okWith(d, PREF_ID_TMPDIR, dir.path()));
        });
        prefShowTmpDir(gMainWnd);
        // The parent is the one already shown, yet accepting it still makes a new work directory
        // inside it, so the path differs from the one before.
        EXPECT_NE(std::string(gWorkDir), before);
        EXPECT_EQ(std::string(gWorkDir).rfind(dir.path() + "/velto_work", 0), 0u) << gWorkDir;
        bool open = false;
        tdAnswerNextDialog([&](HWND d) {
            char caption[32] = "";
            GetWindowTextA(d, caption, sizeof caption);
            EXPECT_STREQ(caption, "Settings");
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);  // posts WM_CLOSE, which ends it
            open = !ended(d);
        });
        EXPECT_EQ(prefShowSetDlgBox(gMainWnd), 0);
        EXPECT_TRUE(open) << "Cancel itself does not end the box";
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    // The last box recorded must be the one for the missing directory. The test for an empty list
    // keeps back() from being called on nothing.
    EXPECT_EQ(tdMessageBoxes().empty() ? std::string() : tdMessageBoxes().back().text, "Path not found");
}

// On a job: the background is written at once as "r,g,b", slot 10 takes the contrasting
// white on black, and Redraw is posted after OK and after Cancel alike.
TEST_F(PrefsTest, BackgroundColourIsWrittenAtOnceWithItsContrast)
{
    std::string iniDuring;
    COLORREF slot8 = 0, slot10 = 0;
    std::vector<UINT> afterOk, afterCancel;
    tdWhenIdle([&] {
        // Drops the commands posted before this point, so that the lists taken later hold only
        // what each colour dialog posted.
        takePostedCommands();
        tdSetNextCommonDialogResult(TdCommonDialog::COLOR, true, "#000000");
        SendMessageA(gMainWnd, WM_COMMAND, 637, 0);
        // Read while the viewer is still running, which shows that the colour was not left to be
        // saved at exit.
        iniDuring = vtsupport::readFile(cfg.file("velto.ini"));
        slot8 = gPalette.colours[8];
        slot10 = gPalette.colours[10];
        afterOk = takePostedCommands();
        tdSetNextCommonDialogResult(TdCommonDialog::COLOR, false, "");
        // The cancelled round goes through the other command, 643, and must post the same single
        // command as the accepted one. The colour checks after exit also show that it left black
        // in place.
        SendMessageA(gMainWnd, WM_COMMAND, 643, 0);
        afterCancel = takePostedCommands();
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    EXPECT_NE(iniDuring.find("VUBKGND=0,0,0"), std::string::npos) << iniDuring;
    EXPECT_NE(vtsupport::readFile(cfg.file("velto.ini")).find("VUBKGND=0,0,0"), std::string::npos);
    EXPECT_EQ(gBackgroundColor, RGB(0, 0, 0));
    EXPECT_EQ(slot8, RGB(0, 0, 0));
    EXPECT_EQ(slot10, RGB(255, 255, 255));
    EXPECT_EQ(afterOk, std::vector<UINT>{8208u});
    EXPECT_EQ(afterCancel, std::vector<UINT>{8208u});
}

// A palette slot that cannot be set after a colour change: the low-memory box, then the
// viewer ends as at any exit, its settings saved and its work directory removed.
TEST_F(PrefsTest, APaletteSlotThatCannotBeSetEndsTheViewerAsAtAnyExit)
{
    std::vector<TdMessageBox> boxes;
    std::string iniDuring, workDir;
    bool stillRunning = false;
    tdWhenIdle([&] {
        workDir = gWorkDir;
        // Hexadecimal 10, 20 and 30 are 16, 32 and 48, which is how the colour is written in the
        // settings file: "16,32,48".
        tdSetNextCommonDialogResult(TdCommonDialog::COLOR, true, "#102030");
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
            boxes.push_back(box);
            // The limit is lifted while the box is being answered, so the way out that follows can
            // make drawing objects again.
            gdiSetObjectLimit(-1);
            return IDOK;
        });
        gdiSetObjectLimit(0);  // no pen can be made
        SendMessageA(gMainWnd, WM_COMMAND, 637, 0);
        // Lifted once more in case no box came up; the limit would otherwise stay in force for the
        // rest of the run.
        gdiSetObjectLimit(-1);
        iniDuring = vtsupport::readFile(cfg.file("velto.ini"));
        // Reached only when the viewer did not end by itself.
        tdWhenIdle([&] {
            stillRunning = true;
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
    });
    EXPECT_EQ(runOnDemo(), 0);
    // The idle callback above would have set this. It must stay false, which shows that the failed
    // colour change ended the viewer and not the test's own WM_CLOSE.
    EXPECT_FALSE(stillRunning);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, DLG_LOW_MEMORY_CAPTION);
    EXPECT_NE(iniDuring.find("VUBKGND=16,32,48"), std::string::npos) << iniDuring;
    EXPECT_EQ(iniDuring.find("Geometry="), std::string::npos) << "written at exit only";
    const std::string ini = vtsupport::readFile(cfg.file("velto.ini"));
    EXPECT_NE(ini.find("Geometry="), std::string::npos) << "settings written on the way out: " << ini;
    EXPECT_NE(ini.find("VUBKGND=16,32,48"), std::string::npos);
    EXPECT_FALSE(workDir.empty());
    EXPECT_FALSE(apptest::isDir(workDir)) << "the work directory is removed as at any exit";
}

}  // namespace

namespace {

// The picker itself: it opens at the starting folder the callback selects, and a folder
// whose path does not fit 260 characters is never handed back cut.
TEST_F(PrefsTest, FolderPickerStartsAtTheCopyAndRefusesLongPaths)
{
    std::string start = dir.subdir("start here");
    // The 270 characters of the last part alone exceed the limit of 260, however short the test's
    // directory is.
    std::string longPath = dir.path() + "/" + std::string(270, 'd');
    std::string shownInPicker, afterPick, afterLong;
    int longResult = -1;
    // Filled beforehand, so that a refused path can be shown to leave the caller's buffer alone.
    char untouched[APP_PATH_MAX] = "unchanged";
    tdWhenIdle([&] {
        // Set before the dialog opens, because this is the folder from which the picker has to
        // start.
        appCopy(gOutDir, sizeof gOutDir, start.c_str());
        tdAnswerNextDialog([&](HWND d) {
            // Scripted results would bypass the picker, so the real one is switched on for this
            // browse and its dialog is answered by the nested handler. It is switched off again
            // before the long path is scripted.
            winUseRealCommonDialogs(true);
            tdAnswerNextDialog([&](HWND picker) {
                shownInPicker = itemText(picker, 0x3744);
                SendMessageA(picker, WM_COMMAND, IDOK, 0);
            });
            // The field is emptied first, so that the start folder found in it afterwards can only
            // have come from the picker. The picker must also open there although the field is
            // blank.
            SetDlgItemTextA(d, PREF_ID_OUTDIR, "");
            SendMessageA(d, WM_COMMAND, PREF_ID_BROWSE_OUT, 0);
            winUseRealCommonDialogs(false);
            afterPick = itemText(d, PREF_ID_OUTDIR);
            tdSetNextCommonDialogResult(TdCommonDialog::FOLDER, true, longPath);
            SendMessageA(d, WM_COMMAND, PREF_ID_BROWSE_OUT, 0);
            // The picker reports success with a path that is too long. The field must keep the
            // earlier folder and not take a shortened path that names some other place.
            afterLong = itemText(d, PREF_ID_OUTDIR);
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        SendMessageA(gMainWnd, WM_COMMAND, 632, 0);
        tdSetNextCommonDialogResult(TdCommonDialog::FOLDER, true, longPath);
        // The same refusal seen from the function itself: it returns 0 and does not write to the
        // buffer.
        longResult = appBrowseForFolder(untouched, start.c_str(), "Select Output Directory", gMainWnd);
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runOnDemo(), 0);
    EXPECT_EQ(shownInPicker, start);
    EXPECT_EQ(afterPick, start);
    EXPECT_EQ(afterLong, start);
    EXPECT_EQ(longResult, 0);
    EXPECT_STREQ(untouched, "unchanged");
    EXPECT_STREQ(gOutDir, start.c_str()) << "Cancel changes nothing";
}

}  // namespace
