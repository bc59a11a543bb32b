// Plot Setup (627) and Page Setup (641): the plot and page set-up libraries' dialogs under
// their help contexts, opened with the settings of the file, a value they cannot use kept
// back with a box, OK writing the settings and Cancel writing nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/settings_dir.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/yarvold/yarvold.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/app/plot.h"

namespace {

// Drives both set-up dialogs through plotCommand against a temporary plot.cfg. Each test writes
// the file, queues a callback with tdAnswerNextDialog, and only then issues the command, because
// the callback has to be waiting when the dialog opens. Inside it the test reads controls, types
// values and sends OK or Cancel; results go out through captured locals and are checked once
// plotCommand returns.
class PlotDialogs : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        apptest::resetApp(cfg.path());
        // The c: path and cfg.file("plot.cfg") reach the same file, which lets the tests prepare
        // and read back what the dialogs use.
        appCopy(gPlotCfgPath, sizeof gPlotCfgPath, "c:\\plot.cfg");
        // Differs from both dialogs' contexts, so a context left unrestored after closing shows
        // up.
        gHelpContext = 119;
    }
    std::string cfgText() const { return vtsupport::readFile(cfg.file("plot.cfg")); }
    static std::string text(HWND d, int id)
    {
        char t[BRUMLET_VALUE_MAX];
        GetDlgItemTextA(d, id, t, sizeof t);
        return t;
    }
    vtsupport::TempDir cfg;
};

TEST_F(PlotDialogs, PlotSetupShowsAndWritesTheSettings)
{
    // LNWEIGHT and FileOutput are left out on purpose: the dialog must show defaults for them.
    vtsupport::writeFile(cfg.file("plot.cfg"), "[brumlet]\r\nPLTYPE=plessin 2:Pen plotter\r\nPREVIEW=Yes\r\n"
                                               "[device]\r\nDPI=150\r\n");
    int help = 0, boxes = 0;
    std::string shown;
    tdAnswerNextDialog([&](HWND d) {
        // Read while the dialog is open, since the old context is back by the time plotCommand
        // returns.
        help = gHelpContext;
        shown = text(d, BRUMLET_ID_PLTYPE) + "|" + text(d, BRUMLET_ID_DPI) + "|" +
                text(d, BRUMLET_ID_LNWEIGHT) + "|" +
                std::to_string(IsDlgButtonChecked(d, BRUMLET_ID_PREVIEW)) +
                std::to_string(IsDlgButtonChecked(d, BRUMLET_ID_FILEOUTPUT));
        // Queued before the OK that raises the box. It answers one box, for 721, just above the
        // limit of 720; the later OK with 600 must raise none, hence the count of 1.
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            ++boxes;
            EXPECT_NE(b.text.find("1 to 720"), std::string::npos) << b.text;
            return IDOK;
        });
        SetDlgItemTextA(d, BRUMLET_ID_DPI, "721");
        SendMessageA(d, WM_COMMAND, IDOK, 0);  // kept open
        SetDlgItemTextA(d, BRUMLET_ID_DPI, "600");
        CheckDlgButton(d, BRUMLET_ID_FILEOUTPUT, BST_CHECKED);
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(plotCommand(HWND(), PLOT_CMD_SETUP), 1);
    EXPECT_EQ(help, PLOT_HELP_SETUP);
    EXPECT_EQ(gHelpContext, 119);
    EXPECT_EQ(boxes, 1);
    // Opened with the file's settings, and the defaults ordinal 10 wrote for the others.
    EXPECT_EQ(shown, "plessin 2:Pen plotter|150|0.006 0.003|10");
    const std::string after = cfgText();
    EXPECT_NE(after.find("DPI=600"), std::string::npos) << after;
    EXPECT_NE(after.find("FileOutput=Yes"), std::string::npos) << after;
    EXPECT_NE(after.find("PLTYPE=plessin 2:Pen plotter"), std::string::npos) << after;
}

TEST_F(PlotDialogs, PageSetupShowsAndWritesTheSettings)
{
    // TOP is missing, so 0.5 is shown for it, yet Cancel must not add that default to the file.
    const std::string original = "[brumlet]\r\nPGSIZE=A4\r\nPGUNIT=MM\r\nLEFT=1\r\nROTATE=auto\r\n";
    vtsupport::writeFile(cfg.file("plot.cfg"), original);
    int help = 0;
    std::string shown;
    tdAnswerNextDialog([&](HWND d) {
        help = gHelpContext;
        shown = text(d, YARVOLD_ID_PGSIZE) + "|" + text(d, YARVOLD_ID_PGUNIT) + "|" +
                text(d, YARVOLD_ID_LEFT) + "|" + text(d, YARVOLD_ID_TOP) + "|" + text(d, YARVOLD_ID_ROTATE);
        SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(plotCommand(HWND(), PLOT_CMD_PAGE_SETUP), 1);
    EXPECT_EQ(help, PLOT_HELP_PAGE_SETUP);
    EXPECT_EQ(gHelpContext, 119);
    EXPECT_EQ(shown, "A4|MM|1|0.5|auto");
    EXPECT_EQ(cfgText(), original);  // Cancel writes nothing

    // Stays empty if no box appears, which fails the "width" check below.
    std::string problem;
    tdAnswerNextDialog([&](HWND d) {
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            problem = b.text;
            return IDOK;
        });
        SetDlgItemTextA(d, YARVOLD_ID_PGSIZE, "Z");
        SendMessageA(d, WM_COMMAND, IDOK, 0);  // a custom paper without its sizes
        // The same dialog is still open after the refused "Z"; with both sizes given, OK goes
        // through.
        SetDlgItemTextA(d, YARVOLD_ID_PGSIZE, "Z 20,30");
        SetDlgItemTextA(d, YARVOLD_ID_TOP, "0.25");
        SetDlgItemTextA(d, YARVOLD_ID_ROTATE, "1");
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    plotCommand(HWND(), PLOT_CMD_PAGE_SETUP);
    EXPECT_NE(problem.find("width"), std::string::npos) << problem;
    const std::string after = cfgText();
    // PGUNIT and LEFT were not touched in the dialog and must survive the write beside the three
    // edited keys.
    for (const char *line : {"PGSIZE=Z 20,30", "PGUNIT=MM", "TOP=0.25", "ROTATE=1", "LEFT=1"})
        EXPECT_NE(after.find(line), std::string::npos) << line << "\n" << after;
}

// Both templates are laid out without clipped texts or overlapping controls.
TEST(PlotDialogTemplates, PassTheLayoutCheck)
{
    // An empty list means no findings; comparing whole lists prints the findings on failure.
    EXPECT_EQ(winCheckDialogTemplate(&gBrumletSetupDialog), std::vector<std::string>{});
    EXPECT_EQ(winCheckDialogTemplate(&gYarvoldPageDialog), std::vector<std::string>{});
}

}  // namespace
