// An interactive Open of a job (the file dialog, the Gerber settings dialog in its continue
// mode and the layer dialog) ending with the layers drawn, in the test's process.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/gerber_settings.h"

namespace {

using apptest::OpenInteractiveTest;

TEST_F(OpenInteractiveTest, JobThroughSettingsAndLayerDialogsIsDrawn)
{
    dlgSetFilterIndex(OPN_FILTER_JOB);  // the user picks the job files' filter
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, dir.file("small.job"));
    std::vector<std::string> dialogs;
    tdAnswerNextDialog([&](HWND d) {  // the Gerber settings, continue mode
        char text[64];
        GetDlgItemTextA(d, IDOK, text, sizeof text);
        dialogs.push_back(std::string("settings ") + text + (gGbrSettingsContinue ? " continue" : ""));
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    tdAnswerNextDialog([&](HWND d) {  // the layer dialog
        dialogs.push_back("layers");
        SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    Shown shown;
    closeWhenDrawn(shown);
    EXPECT_EQ(runViewer("\"velto\""), 0);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"settings &Continue continue", "layers"}));
    EXPECT_EQ(shown.layers, 2);
    EXPECT_GT(shown.pixels, 50);
    EXPECT_NE(shown.caption.find("small.job, small.apt"), std::string::npos) << shown.caption;
}

}  // namespace
