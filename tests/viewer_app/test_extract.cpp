// The extraction's operations on their own: the window list and its limit, the argument text
// by settings, and the run's guards around sorvex (no window, a path holding a double quote,
// a program that ends with 0 but leaves no DXF file, a program that cannot be started), each
// leaving the status bar, the cursor's state and the work directory as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/extract.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"

namespace {

class ExtractTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        appCopy(savedWork_, sizeof savedWork_, gWorkDir);
        savedProgram_ = gProgramDir;
        work = dir.file("work");
        program = dir.file("prog");
        std::filesystem::create_directories(work);
        std::filesystem::create_directories(program);
        appCopy(gWorkDir, sizeof gWorkDir, work.c_str());
        gProgramDir = program.c_str();
        appCopy(gAptPath, sizeof gAptPath, dir.file("x.apt").c_str());
        appCopy(gJobPath, sizeof gJobPath, dir.file("x.job").c_str());
        gXtrWindows.count = 0;
        gDebugLevel = 0;
        gIsAcadCircOut = gIsAcadR14 = 0;
        gXtrDrawsControl[0] = '\0';
        savedServices_ = gAppServices;
        gAppServices.xtrAddWindow = xtrAddWindowImpl;
        gAppServices.xtrHighlightSelection = xtrHighlightSelectionImpl;
    }
    void TearDown() override
    {
        gAppServices = savedServices_;
        appCopy(gWorkDir, sizeof gWorkDir, savedWork_);
        gProgramDir = savedProgram_;
        gAptPath[0] = gJobPath[0] = '\0';
        gXtrWindows.count = 0;
        gIsAcadCircOut = gIsAcadR14 = 0;
        gXtrDrawsControl[0] = '\0';
        TdTest::TearDown();
    }
    // A program in sorvex's place that ends with 0 and writes nothing.
    void quietProgram()
    {
        std::filesystem::create_symlink(std::string(VELTO_TEST_BIN_DIR) + "/velto_test_child",
                                        program + "/sorvex");
    }
    // Save with the file dialog answered; the texts of the boxes shown are kept.
    std::vector<std::string> save(const std::string &dxf, int boxes)
    {
        std::vector<std::string> said;
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, dxf);
        for (int i = 0; i < boxes; ++i)
            tdAnswerNextMessageBoxWith([&said](const TdMessageBox &box) {
                said.push_back(box.text);
                return IDOK;
            });
        xtrRunDxfExtractionImpl();
        return said;
    }
    static void addWindow(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        EXPECT_EQ(xtrDefineWindowImpl(tool, x1, y1, x2, y2), 1);
    }
    std::vector<std::string> workFiles() const
    {
        std::vector<std::string> names;
        for (const auto &f : std::filesystem::directory_iterator(work)) names.push_back(f.path().filename());
        return names;
    }

    vtsupport::TempDir dir;
    std::string work, program;
    char savedWork_[APP_PATH_MAX] = "";
    const char *savedProgram_ = "";
    AppServices savedServices_ = gAppDefaultServices;
};

TEST_F(ExtractTest, WindowsAreOrderedAndTheListHoldsAtMost128)
{
    EXPECT_EQ(xtrDefineWindowImpl(APP_XTR_TOOL_SAVE, 0, 0, 1, 1), 1);
    EXPECT_EQ(xtrDefineWindowImpl(8214, 0, 0, 1, 1), 0);
    EXPECT_EQ(gXtrWindows.count, 0);
    addWindow(APP_XTR_TOOL_INCLUDE, 50, 30, -20, -5);
    addWindow(APP_XTR_TOOL_EXCLUDE, 1, 4, 3, 2);
    ASSERT_EQ(gXtrWindows.count, 2);
    EXPECT_EQ(gXtrWindows.rect[0].x1, -20);
    EXPECT_EQ(gXtrWindows.rect[0].y1, -5);
    EXPECT_EQ(gXtrWindows.rect[0].x2, 50);
    EXPECT_EQ(gXtrWindows.rect[0].y2, 30);
    EXPECT_EQ(gXtrWindows.include[0], 1);
    EXPECT_EQ(gXtrWindows.include[1], 0);
    for (int i = 2; i < APP_XTR_WINDOWS_MAX; ++i) addWindow(APP_XTR_TOOL_INCLUDE, i, i, i + 1, i + 1);
    ASSERT_EQ(gXtrWindows.count, APP_XTR_WINDOWS_MAX);
    // The 129th is refused with a box and not applied: the list keeps what the DXF will get.
    std::string said;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
        said = box.text;
        return IDOK;
    });
    addWindow(APP_XTR_TOOL_EXCLUDE, -100, -100, 100, 100);
    EXPECT_EQ(gXtrWindows.count, APP_XTR_WINDOWS_MAX);
    EXPECT_NE(said.find("128"), std::string::npos) << said;
    EXPECT_EQ(gXtrWindows.rect[APP_XTR_WINDOWS_MAX - 1].x1, APP_XTR_WINDOWS_MAX - 1);
    // Closing the panel still clears every mark, without a box.
    xtrDeselectAll();
    EXPECT_EQ(gXtrWindows.count, APP_XTR_WINDOWS_MAX);
    xtrClearWindowsImpl();
    EXPECT_EQ(gXtrWindows.count, 0);
}

TEST_F(ExtractTest, ArgumentsFollowTheSettings)
{
    struct Case {
        const char *draws;
        int circles, r14, debug;
        const char *tail;
    } cases[] = {
        {"", 0, 0, 0, " -cir-"},
        {"0", 1, 0, 0, " -cir+"},
        {"1", 0, 0, 0, " -we -cir-"},
        {"2", 1, 1, 0, " -we -cir+ -r14"},
        {"5", 0, 0, 1, " -we -cir- -dbgx"},
        {"6", 0, 1, 0, " -we -cir- -r14"},
        {"3", 0, 0, 0, " -cir-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.draws);
        appCopy(gXtrDrawsControl, sizeof gXtrDrawsControl, c.draws);
        gIsAcadCircOut = c.circles;
        gIsAcadR14 = c.r14;
        gDebugLevel = c.debug;
        char args[1024];
        xtrBuildArguments("/a/x.apt", "/o/out put.dxf", "/a/x.job", "/w/clip", args, sizeof args);
        EXPECT_EQ(std::string(args),
                  std::string("\"-cfg:/a/x.apt\" \"-out:/o/out put.dxf\" -f \"/a/x.job\" \"-clip:/w/clip\"") +
                      c.tail);
    }
    gDebugLevel = 0;
}

TEST_F(ExtractTest, SaveWithoutWindowsRunsNothing)
{
    quietProgram();
    const std::string dxf = dir.file("old.dxf");
    vtsupport::writeFile(dxf, "kept");
    EXPECT_EQ(save(dxf, 1), std::vector<std::string>{"Nothing has beeen selected."});
    EXPECT_EQ(vtsupport::readFile(dxf), "kept");
    EXPECT_TRUE(workFiles().empty());
}

TEST_F(ExtractTest, APathHoldingADoubleQuoteIsRefused)
{
    quietProgram();
    addWindow(APP_XTR_TOOL_INCLUDE, 0, 0, 10, 10);
    const std::string dxf = dir.file("a\"b.dxf");
    vtsupport::writeFile(dxf, "kept");
    const std::vector<std::string> said = save(dxf, 1);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("double quote"), std::string::npos) << said[0];
    EXPECT_EQ(vtsupport::readFile(dxf), "kept");
    EXPECT_TRUE(workFiles().empty());
}

// The file the dialog named goes before the run, so an exit code of 0 without a new file
// is a failure, not an old file taken for the result.
TEST_F(ExtractTest, ExitZeroWithoutADxfFileIsAFailure)
{
    quietProgram();
    addWindow(APP_XTR_TOOL_INCLUDE, 0, 0, 10, 10);
    const std::string dxf = dir.file("old.dxf");
    vtsupport::writeFile(dxf, "an earlier extraction");
    viewSetStatusText("before");
    const std::vector<std::string> said = save(dxf, 1);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(dxf), std::string::npos) << said[0];
    EXPECT_FALSE(vtsupport::exists(dxf));
    EXPECT_STREQ(gViewHint, "") << "the status bar is cleared";
    EXPECT_TRUE(workFiles().empty()) << "the clip file is removed";
}

TEST_F(ExtractTest, AProgramThatCannotStartIsSaid)
{
    addWindow(APP_XTR_TOOL_INCLUDE, 0, 0, 10, 10);
    const std::vector<std::string> said = save(dir.file("new.dxf"), 2);  // the launcher's, then ours
    ASSERT_EQ(said.size(), 2u);
    EXPECT_NE(said[1].find("Error occurred in executing module " + program + "/sorvex."), std::string::npos)
        << said[1];
    EXPECT_STREQ(gViewHint, "");
    EXPECT_TRUE(workFiles().empty());
}

// A job with Extended apertures is prepared in the work directory: the joined layers (which
// need no rewrite here, so zentrap scans them as they are) and zentrap's aperture file and
// job lie there, nothing beside the job.
TEST_F(ExtractTest, ExtendedPreparationStaysInTheWorkDirectory)
{
    for (const char *p : {"molvek.so", "zentrap"})
        if (!vtsupport::exists(std::string(VELTO_TEST_BIN_DIR) + "/" + p))
            GTEST_SKIP() << "the program directory has no " << p;
    gProgramDir = VELTO_TEST_BIN_DIR;
    const std::string jobDir = dir.file("job dir");
    std::filesystem::create_directories(jobDir);
    vtsupport::writeFile(jobDir + "/top.gbr", "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.010*%\n%ADD11R,0.05X0.03*%\n"
                                              "D10*\nX0Y0D02*\nX10000Y0D01*\nD11*\nX5000Y5000D03*\nM02*\n");
    const LayerEntry saved = gLayerTable[0];
    gLayerTable[0] = LayerEntry{};
    appCopy(gLayerTable[0].path, sizeof gLayerTable[0].path, (jobDir + "/top.gbr").c_str());
    gLayerTable[0].shown = 1;
    char apt[APP_PATH_MAX], job[APP_PATH_MAX];
    const int prepared =
        xtrPrepareExtendedApertures((jobDir + "/x.apt").c_str(), (jobDir + "/x.job").c_str(), apt, job);
    gLayerTable[0] = saved;
    ASSERT_EQ(prepared, 1);
    EXPECT_EQ(std::string(apt), work + "/x_split.apt");
    EXPECT_EQ(std::string(job), work + "/x_split.job");
    EXPECT_TRUE(vtsupport::exists(apt));
    EXPECT_TRUE(vtsupport::exists(job));
    EXPECT_TRUE(vtsupport::exists(work + "/x_cat.hvx"));
    std::vector<std::string> besideJob;
    for (const auto &f : std::filesystem::directory_iterator(jobDir))
        besideJob.push_back(f.path().filename());
    EXPECT_EQ(besideJob, std::vector<std::string>{"top.gbr"});
}

// The settings dialog starts from the FLASH value (without regard to case) and the two
// settings; Cancel changes nothing.
TEST_F(ExtractTest, SettingsDialogStartsFromTheFlashValue)
{
    winRegisterDialog(gAppInstance, xtrSetTemplate());
    char savedFlash[sizeof gAptFlash];
    appCopy(savedFlash, sizeof savedFlash, gAptFlash);
    struct Case {
        const char *flash;
        int fill, block;  // list indexes, -1 none
    } cases[] = {{"off", 0, 1}, {"TFF", 1, 1}, {"on", 0, 0}, {"On2", 1, 0}, {"dark", -1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flash);
        appCopy(gAptFlash, sizeof gAptFlash, c.flash);
        appCopy(gXtrDrawsControl, sizeof gXtrDrawsControl, "5");
        gIsAcadCircOut = 1;
        gIsAcadR14 = 1;
        int draws = -2, fill = -2, block = -2, circles = -2;
        UINT r14 = 0;
        tdAnswerNextDialog([&](HWND d) {
            draws = (int)SendDlgItemMessageA(d, XTR_ID_DRAWS, CB_GETCURSEL, 0, 0);
            fill = (int)SendDlgItemMessageA(d, XTR_ID_FILL, CB_GETCURSEL, 0, 0);
            block = (int)SendDlgItemMessageA(d, XTR_ID_BLOCK, CB_GETCURSEL, 0, 0);
            circles = (int)SendDlgItemMessageA(d, XTR_ID_CIRCLES, CB_GETCURSEL, 0, 0);
            r14 = IsDlgButtonChecked(d, XTR_ID_R14);
            SendDlgItemMessageA(d, XTR_ID_DRAWS, CB_SETCURSEL, 0, 0);
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
        });
        xtrShowXtractSetDlgBox(HWND());
        EXPECT_EQ(draws, 1) << "Graphics";
        EXPECT_EQ(fill, c.fill);
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(circles, 0) << "Output Circles";
        EXPECT_EQ(r14, (UINT)BST_CHECKED);
        EXPECT_STREQ(gAptFlash, c.flash);
        EXPECT_STREQ(gXtrDrawsControl, "5");
    }
    appCopy(gAptFlash, sizeof gAptFlash, savedFlash);
}

}  // namespace
