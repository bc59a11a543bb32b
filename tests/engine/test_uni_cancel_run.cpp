// A whole engine run in this process, cancelled through the Cancel button of the real
// progress dialog while the first layer is translated: exit code 19190, the code in the
// operation log, the stop file made, and no GDSII written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/uni_driver.h"
#include "engine/uni_messages.h"
#include "engine/uni_options.h"
#include "platform/sys/process.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "uni_test_util.h"

namespace {

// What the hook saw; the button is pressed once, when the first layer's scan is shown.
struct CancelScript {
    int shown = 0;
    int pressedAt = -1;
    std::vector<std::string> texts;
};
CancelScript gScript;

void pressCancelWhenScanning(HWND dialog, const char *a, const char *b, const char *c)
{
    gScript.shown++;
    gScript.texts.push_back(std::string(a ? a : "-") + "|" + (b ? b : "-") + "|" + (c ? c : "-"));
    if (gScript.pressedAt < 0 && a && strcmp(a, "Scanning gerber file:") == 0) {
        gScript.pressedAt = gScript.shown;
        // A click as the user gives it: the button's own message, handled by the dialog
        // manager, which sends the dialog its WM_COMMAND.
        PostMessageA(GetDlgItem(dialog, UNI_IDC_CANCEL), BM_CLICK, 0, 0);
    }
}

class CancelRun : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        gScript = CancelScript();
        gUniProgressHook = pressCancelWhenScanning;
        uniInitOptions();
        gUniDriver = UniDriverState();
    }
    void TearDown() override
    {
        gUniProgressHook = nullptr;
        gUniDriver = UniDriverState();
        TdTest::TearDown();
    }
    vtsupport::TempDir dir;
};

TEST_F(CancelRun, CancelEndsTheRunWith19190AndTheStopFile)
{
    dir.write("a.gbr", "G90*\nD10*\nX0Y0D02*\nX10000Y0D01*\nX10000Y10000D01*\nM02*\n");
    dir.write("b.gbr", "G90*\nD10*\nX0Y0D02*\nX0Y20000D01*\nM02*\n");
    dir.write("x.job", "[General]\nlayers=layer1,layer2\n\n[layer1]\nlayer=TOP,a.gbr\n"
                       "[layer2]\nlayer=BOTTOM,b.gbr\n");
    dir.write("x.apt", "APTUNITS inch\nFORMAT 2.4\nTUNIT inch\nD10 0.01 d Round\n");
    // The command line as the program would get it; not silent, so the dialog is made.
    std::vector<std::string> args{"dravik",
                                  "-batch",
                                  "-f",
                                  dir.file("x.job"),
                                  "-cfg:" + dir.file("x.apt"),
                                  "-out:" + dir.file("u.gds"),
                                  "-stopfile:" + dir.file("stop.txt"),
                                  "-log:" + dir.file("op.log")};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    sysInitProcess((int)args.size(), argv.data());

    EXPECT_EQ(uniWinMain(), UNI_EXIT_CANCELLED);
    ASSERT_GT(gScript.pressedAt, 0) << "the scan was never shown";
    EXPECT_EQ(gUniDriver.cancel, 1);
    EXPECT_TRUE(std::filesystem::exists(dir.file("stop.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("u.gds")));
    // Nothing more was translated: the second layer was never scanned.
    for (size_t i = (size_t)gScript.pressedAt; i < gScript.texts.size(); i++)
        EXPECT_EQ(gScript.texts[i].find("b.gbr"), std::string::npos) << gScript.texts[i];

    // Written in text mode: CR LF line ends.
    std::string log;
    for (char ch : uniReadFile(dir.file("op.log")))
        if (ch != '\r') log += ch;
    EXPECT_NE(log.find("\nExit code: 19190\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Command line:"), std::string::npos) << log;
    EXPECT_NE(log.find(END_OF_OPERATION), std::string::npos) << log;
    // The run log went into the operation log and was deleted.
    EXPECT_FALSE(std::filesystem::exists(dir.file("u.log")));
}

}  // namespace
