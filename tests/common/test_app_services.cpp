// Default viewer application services: start values of the globals and the flag and data
// logic the defaults carry (Poex switch, extraction windows, plot window, warning box).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/sys/strings.h"
#include "platform/win/messagebox.h"

namespace {

// Checks the application services through their globals and through gAppServices, a record of
// replaceable functions. Tests swap in recording functions, call an operation, compare the globals
// and the recorded calls, then put the saved record back. The record and the globals are shared by
// the whole process, so a test that left them changed would affect later ones. The window tests do
// this saving and restoring in a fixture, the others by hand.
TEST(AppServicesDefaults, StartValues)
{
    EXPECT_EQ(gPoexCheckBits, 129);
    EXPECT_EQ(gErrorRadius, 4);
    EXPECT_EQ(gCmdLineFormat, -1);
    EXPECT_EQ(gMode274, 0);
    EXPECT_EQ(gFire9000, 0);
    EXPECT_EQ(gGbrSelectMoves, 0);
    EXPECT_EQ(gBackgroundColor, RGB(192, 192, 192));
    EXPECT_EQ(gErrorColor, RGB(255, 0, 0));
    EXPECT_EQ(gContrastColor, RGB(0, 0, 0));
    EXPECT_STREQ(gGridSnapText, "1.0");
    EXPECT_STREQ(gWorkDir, "");
    EXPECT_STREQ(gSettingsIniPath, "c:\\velto.ini");
    EXPECT_EQ(gXtrWindows.count, 0);
}

// The replacement function reports through this file-level counter, which is set to zero before
// each case.
int gMarksOffCalls = 0;
void countMarksOff() { ++gMarksOffCalls; }

TEST(AppServicesDefaults, PoexOffForFile)
{
    const struct {
        const char *name;
        int flags;
        int start;
        int expected;
    } cases[] = {
        {"rs274x.ctl", 2, 129, 0},
        {"rs274x.ctl", 1, 129, 129},  // the control-file name counts only with flag 2
        {"other.ctl", 2, 128, 128},
        {"layer.msk", 1, 129, 0},
        {"LAYER.MSK", 1, 128, 0},  // extension compared without case
        {"layer.gbr", 1, 129, 129},
        {"layer.msk", 0, 129, 129},
        {"layer.gbr", 1, 0, 0},  // off stays off
    };
    // The whole record is copied, so one assignment at the end undoes every replacement. The
    // checks in between are EXPECT, which does not return early, so that assignment is reached.
    const AppServices saved = gAppServices;
    gAppServices.poexMarksOff = countMarksOff;
    for (const auto &c : cases) {
        gPoexCheckBits = c.start;
        gMarksOffCalls = 0;
        appPoexOffForFile(c.name, c.flags);
        EXPECT_EQ(gPoexCheckBits, c.expected) << c.name << " flags " << c.flags;
        // The hook is expected once whenever the value ends at 0. That includes the last row,
        // which starts at 0, so an already switched-off state still triggers the call.
        EXPECT_EQ(gMarksOffCalls, c.expected == 0 ? 1 : 0) << c.name << " flags " << c.flags;
    }
    gAppServices = saved;
    // Puts back the start value, which StartValues expects if it runs later in the same process.
    gPoexCheckBits = 129;
}

// Keeps the arguments of one selectWindow call, so a test can check afterwards what was passed on.
struct SelectCall {
    XtrRect rect;
    int include;
    int clearInArrays;
};
std::vector<SelectCall> gSelectCalls;
std::vector<std::pair<UINT, int>> gEnableCalls;
void recordSelect(const XtrRect &r, int include, int clear) { gSelectCalls.push_back({r, include, clear}); }
void recordEnable(UINT cmd, int enable) { gEnableCalls.emplace_back(cmd, enable); }

// Gives each window test an empty window list and empty call lists, with the two hooks replaced by
// recorders.
class XtrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gSelectCalls.clear();
        gEnableCalls.clear();
        // The copy must be taken before the hooks are replaced, or TearDown would restore the
        // recorders.
        saved = gAppServices;
        gAppServices.selectWindow = recordSelect;
        gAppServices.enableCommand = recordEnable;
        gXtrWindows.count = 0;
    }
    void TearDown() override
    {
        gAppServices = saved;
        gXtrWindows.count = 0;
    }
    AppServices saved{};
};

TEST_F(XtrTest, DefineWindowByTool)
{
    // Neither tool adds a window, but the results differ: 8242 returns 1 and 8214 returns 0, so
    // the result alone does not tell whether a window was added.
    EXPECT_EQ(xtrDefineWindow(8242, 0, 0, 10, 10), 1);
    EXPECT_EQ(gXtrWindows.count, 0);
    EXPECT_EQ(xtrDefineWindow(8214, 0, 0, 10, 10), 0);
    EXPECT_EQ(gXtrWindows.count, 0);

    ASSERT_EQ(xtrDefineWindow(8243, 50, -5, -20, 30), 1);  // include, corners swapped
    ASSERT_EQ(xtrDefineWindow(8244, 1, 2, 3, 4), 1);       // exclude
    ASSERT_EQ(gXtrWindows.count, 2);
    const XtrRect &a = gXtrWindows.rect[0];
    // The corners are sorted per axis: x 50 and -20 become -20 to 50, while y -5 and 30 were
    // already in order.
    EXPECT_EQ(a.x1, -20);
    EXPECT_EQ(a.y1, -5);
    EXPECT_EQ(a.x2, 50);
    EXPECT_EQ(a.y2, 30);
    // The stored flag need only be nonzero for an include window, whereas the hook has to receive
    // exactly 1.
    EXPECT_NE(gXtrWindows.include[0], 0);
    EXPECT_EQ(gXtrWindows.include[1], 0);
    ASSERT_EQ(gSelectCalls.size(), 2u);
    EXPECT_EQ(gSelectCalls[0].include, 1);
    EXPECT_EQ(gSelectCalls[1].include, 0);
    EXPECT_EQ(gSelectCalls[1].rect.x2, 3);

    xtrClearWindows();
    EXPECT_EQ(gXtrWindows.count, 0);
    ASSERT_FALSE(gEnableCalls.empty());
    // Only the last call is compared, since defining the windows may have recorded calls as well.
    // Clearing has to end with command 810 switched off.
    EXPECT_EQ(gEnableCalls.back(), (std::pair<UINT, int>(810, 0)));
}

TEST_F(XtrTest, SelectAllClearsThroughOneWholePlaneExcludeWindow)
{
    xtrSelectAll();
    ASSERT_EQ(gXtrWindows.count, 1);
    // The window spans the full 32-bit range, so no coordinate can lie outside it.
    EXPECT_EQ(gXtrWindows.rect[0].x1, INT32_MIN);
    EXPECT_EQ(gXtrWindows.rect[0].y1, INT32_MIN);
    EXPECT_EQ(gXtrWindows.rect[0].x2, INT32_MAX);
    EXPECT_EQ(gXtrWindows.rect[0].y2, INT32_MAX);
    EXPECT_EQ(gXtrWindows.include[0], 0);
    ASSERT_EQ(gSelectCalls.size(), 1u);
    // This flag goes to the selection hook along with the exclude window.
    EXPECT_EQ(gSelectCalls[0].clearInArrays, 1);
    EXPECT_EQ(gEnableCalls.back(), (std::pair<UINT, int>(810, 1)));
}

TEST_F(XtrTest, WindowListNeverOverruns)
{
    // Five more windows are offered than the list holds. Window i starts at x = i, so the last
    // slot must still hold the last window that fitted, which shows that the surplus is dropped
    // and overwrites nothing.
    for (int i = 0; i < APP_XTR_WINDOWS_MAX + 5; ++i) xtrDefineWindow(8243, i, i, i + 1, i + 1);
    EXPECT_EQ(gXtrWindows.count, APP_XTR_WINDOWS_MAX);
    EXPECT_EQ(gXtrWindows.rect[APP_XTR_WINDOWS_MAX - 1].x1, APP_XTR_WINDOWS_MAX - 1);
}

TEST(AppServicesDefaults, PlotWindowNeedsWidthAndHeight)
{
    gPlotWindowSet = 0;
    // The first call has no width (x is 5 twice) and the second no height (y is 7 twice); neither
    // may set the window.
    plotSetPlotWindow(HWND(), 5, 0, 5, 10);
    plotSetPlotWindow(HWND(), 0, 7, 10, 7);
    EXPECT_EQ(gPlotWindowSet, 0);
    // The corners come in reverse order and must be stored sorted, as x -10 to 10 and y 5 to 20.
    plotSetPlotWindow(HWND(), 10, 20, -10, 5);
    EXPECT_EQ(gPlotWindowSet, 1);
    EXPECT_EQ(gPlotWindow.x1, -10);
    EXPECT_EQ(gPlotWindow.y1, 5);
    EXPECT_EQ(gPlotWindow.x2, 10);
    EXPECT_EQ(gPlotWindow.y2, 20);
}

TEST(AppServicesDefaults, WarnStringIdShowsTheTableText)
{
    const StringTableEntry table[] = {{4097, "Window creation failed!"}};
    sysRegisterStringTable(HINSTANCE(), table, 1);
    std::string text, caption;
    UINT type = 0;
    // The hook stands in for the box and keeps what it was given. It refers to local variables, so
    // it must be taken out before the test returns.
    SysMessageBoxHook old = sysSetMessageBoxHook([&](HWND owner, const char *t, const char *c, UINT ty) {
        EXPECT_FALSE(owner);
        text = t;
        caption = c;
        type = ty;
        return IDOK;
    });
    EXPECT_EQ(appWarnStringId(HINSTANCE(), 4097), IDOK);
    sysSetMessageBoxHook(old);
    EXPECT_EQ(text, "Window creation failed!");
    EXPECT_STREQ(gAppWarnText, "Window creation failed!");
    EXPECT_EQ(caption, MB_DEFAULT_CAPTION);
    // The type is masked because it may carry other bits besides the icon.
    EXPECT_EQ(type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
}

// What the entries a test puts into the record were called with.
std::vector<std::string> gServiceCalls;

TEST(AppServicesRecord, OperationsCallTheEntriesOfTheRecord)
{
    const AppServices saved = gAppServices;
    gServiceCalls.clear();
    gAppServices.plotSetPlotWindow = [](HWND, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        gServiceCalls.push_back("plot " + std::to_string(x1) + "," + std::to_string(y1) + "," +
                                std::to_string(x2) + "," + std::to_string(y2));
    };
    gAppServices.netDrawLabels = [](HWND, HDC) { gServiceCalls.push_back("labels"); };
    gAppServices.aedShowAptDlgBox = [](HWND, const char *settings) {
        gServiceCalls.push_back(std::string("editor ") + settings);
    };
    gAppServices.xtrRunDxfExtraction = [] { gServiceCalls.push_back("dxf"); };
    // Returning 2 sets this apart from the default, which answers 0, so the result shows which
    // function ran.
    gAppServices.aedAskAptError = [](HWND, const char *message, const char *, const char *, const char *) {
        gServiceCalls.push_back(std::string("ask ") + message);
        return 2;
    };
    gPlotWindowSet = 0;
    plotSetPlotWindow(HWND(), 1, 2, 3, 4);
    netDrawLabels(HWND(), HDC());
    aedShowAptDlgBox(HWND(), "velto.ini");
    xtrRunDxfExtraction();
    EXPECT_EQ(aedAskAptError(HWND(), "which?", "a", "b", "c"), 2);
    EXPECT_EQ(gServiceCalls,
              (std::vector<std::string>{"plot 1,2,3,4", "labels", "editor velto.ini", "dxf", "ask which?"}));
    // The replacement only records its arguments. Had the default run too, the valid window
    // 1,2,3,4 would have set this to 1.
    EXPECT_EQ(gPlotWindowSet, 0) << "the default did not run";

    gAppServices = saved;
    // The same call now reaches the default again: it sets the window, and the list stays at five
    // entries.
    plotSetPlotWindow(HWND(), 1, 2, 3, 4);
    EXPECT_EQ(gPlotWindowSet, 1) << "the saved record brought the default back";
    EXPECT_EQ(gServiceCalls.size(), 5u);
}

TEST(AppServicesRecord, EveryOperationHasADefault)
{
    // The default record is checked rather than the live one, so replacements made by other tests
    // play no part.
    const AppServices &d = gAppDefaultServices;
    const void *ops[] = {
        (void *)d.aedAskAptError,      (void *)d.aedShowAptDlgBox,  (void *)d.aedInstallDrillHooks,
        (void *)d.appEnableJobMenus,   (void *)d.appPoexOffForFile, (void *)d.appWarnStringId,
        (void *)d.netDrawLabels,       (void *)d.plotSetPlotWindow, (void *)d.xtrAddWindow,
        (void *)d.xtrClearWindows,     (void *)d.xtrDefineWindow,   (void *)d.xtrHighlightSelection,
        (void *)d.xtrRunDxfExtraction, (void *)d.xtrSelectAll};
    for (size_t i = 0; i < sizeof ops / sizeof ops[0]; ++i) EXPECT_NE(ops[i], nullptr) << "operation " << i;
}

TEST(AppServicesDefaults, AskAptErrorTakesFirstChoiceAndEmptiesCaption)
{
    // The caption is filled first, as otherwise an empty one afterwards would prove nothing.
    std::strcpy(gAedErrorCaption, "Layer Error");
    EXPECT_EQ(aedAskAptError(HWND(), "message", "one", "two", nullptr), 0);
    EXPECT_STREQ(gAedErrorCaption, "");
}

}  // namespace
