// The view's panels in a headless frame with the real view: tool-bar buttons and the fill
// toggle, the status bar's fields and layout, the tear-off bar's commands and marks, the info
// window's refresh and placement, the extract panel, the Xtract settings, the templates, and
// pictures of the tool bar and the info window for a look (VELTO_PANEL_PNG_DIR).
#include "panel_fixture.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/profile.h"

namespace {

using panelfx::PanelTest;

// Reads an item's text through a buffer of VIEW_HINT_TEXT_MAX characters, so a longer text would
// come back cut off.
std::string itemText(HWND dialog, int id)
{
    char t[VIEW_HINT_TEXT_MAX];
    GetDlgItemTextA(dialog, id, t, sizeof t);
    return t;
}

// Clicks the middle of an item with real mouse messages and runs the loop until the click has been
// handled. A client rectangle starts at 0, 0, so half of right and bottom is its centre. A missing
// item fails the test but only leaves this helper, not the caller.
void clickItem(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    ASSERT_TRUE(item) << id;
    RECT r{};
    GetClientRect(item, &r);
    tdClick(item, r.right / 2, r.bottom / 2);
    tdRunUntilIdle();
}

// Gives an item's rectangle in its parent's client coordinates. GetWindowRect answers in screen
// coordinates, so both corners are converted.
RECT rectIn(HWND parent, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(parent, id), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

class ViewPanels : public PanelTest {};

TEST_F(ViewPanels, ToolBarButtonsSendTheirCommands)
{
    struct Case {
        int button;
        UINT command;
    };
    // The commands are written as numbers, so a change to a command's number fails here even if
    // button and handler still agree.
    const Case cases[] = {{VU_TBAR_LAYER, 604},
                          {VU_TBAR_APERTURE, 603},
                          {VU_TBAR_PLOT_SCREEN, 628},
                          {VU_TBAR_PLOT_WINDOW, 8264},
                          {VU_TBAR_HIGHLIGHT, 810}};
    ASSERT_TRUE(IsWindowVisible(gVuTBarWnd));
    for (const Case &c : cases) {
        // The log is emptied for each button, or a command from an earlier click could satisfy the
        // check.
        panelfx::commands().clear();
        clickItem(gVuTBarWnd, c.button);
        EXPECT_TRUE(panelfx::contains(panelfx::commands(), c.command)) << c.button;
    }
    // Plot Window hands the focus to the view.
    SetFocus(GetDlgItem(gVuTBarWnd, VU_TBAR_PLOT_WINDOW));
    // SendMessage returns only after the button has been handled, so the focus can be checked at
    // once, before any posted message runs.
    SendMessageA(gVuTBarWnd, WM_COMMAND, MAKEWPARAM(VU_TBAR_PLOT_WINDOW, BN_CLICKED), 0);
    EXPECT_EQ(GetFocus(), view_);
    // Neither number belongs to a button in the table above, and -1 reports that the command was
    // not handled.
    EXPECT_EQ(viewToolbarCommand(gVuTBarWnd, 8227), -1);
    EXPECT_EQ(viewToolbarCommand(gVuTBarWnd, 1234), -1);
}

TEST_F(ViewPanels, FillButtonTogglesTheFillModeAndItsLabel)
{
    // The test counts toggles from this starting mode: the click gives 0, the message sent to the
    // button 1, and the F key 0 again.
    ASSERT_EQ(gFillMode, 1);
    EXPECT_EQ(itemText(gVuTBarWnd, VU_TBAR_FILL), "Fill");  // set at init from the fill mode
    clickItem(gVuTBarWnd, VU_TBAR_FILL);
    EXPECT_EQ(gFillMode, 0);
    EXPECT_EQ(itemText(gVuTBarWnd, VU_TBAR_FILL), "Outline");
    // The focus goes back to the view (checked before the Regen the toggle posts runs).
    SetFocus(GetDlgItem(gVuTBarWnd, VU_TBAR_FILL));
    SendMessageA(gVuTBarWnd, WM_COMMAND, MAKEWPARAM(VU_TBAR_FILL, BN_CLICKED), 0);
    EXPECT_EQ(GetFocus(), view_);
    EXPECT_EQ(gFillMode, 1);
    tdRunUntilIdle();
    // The view's F key goes the same way.
    qryOnChar(view_, 'F', 1);
    // The label has to follow the key as well as the button, so both must go through the same
    // toggle.
    EXPECT_EQ(gFillMode, 0);
    EXPECT_EQ(itemText(gVuTBarWnd, VU_TBAR_FILL), "Outline");
}

TEST_F(ViewPanels, StatusBarShowsHintsAndCoordinates)
{
    viewSetStatusText("Pick a corner");
    EXPECT_EQ(itemText(gVuStatWnd, VU_STAT_HINT), "Pick a corner");
    // The text is kept in gViewHint as well as in the field. The info window takes its upper text
    // from there.
    EXPECT_STREQ(gViewHint, "Pick a corner");
    // A string number in the parameter is loaded first (the view's hint strings).
    SendMessageA(gVuStatWnd, WM_COMMAND, VU_STAT_CMD_HINT, VIEW_HINT_WINDOW);
    EXPECT_EQ(itemText(gVuStatWnd, VU_STAT_HINT), "Click mouse button at a zoom WINDOW corner");
    // Selecting a tool shows its hint.
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_IN, 0);
    EXPECT_EQ(itemText(gVuStatWnd, VU_STAT_HINT), "Click mouse cursor at zoom IN center");
    // Moving the mouse over the view shows the world coordinates.
    tdMouseMove(view_, 120, 90);
    tdRunUntilIdle();
    // The expected texts are made with the view's own formatter from the current pick corner. This
    // checks that the right value reaches the right field, not how a number is written.
    char x[VIEW_COORD_TEXT_MAX], y[VIEW_COORD_TEXT_MAX];
    viewFormatCoord(gViewPickRect.x2, x);
    viewFormatCoord(gViewPickRect.y2, y);
    EXPECT_EQ(itemText(gVuStatWnd, VU_STAT_X), x);
    EXPECT_EQ(itemText(gVuStatWnd, VU_STAT_Y), y);
    // With equal texts the two checks above would pass even if the X and Y fields were swapped, so
    // the mouse position must give different ones.
    EXPECT_NE(std::string(x), std::string(y));
}

TEST_F(ViewPanels, StatusFieldsAreLaidOutFromTheRightEdge)
{
    // Each resize must lay the fields out again. They are placed from the right: with a client
    // width of 640, Y ends at 634, X ends 6 before Y begins, and the hint fills what is left from
    // 6 up to 12 before X. The narrow width checks that this also holds with little room.
    for (int width : {640, 900, 300}) {
        SetWindowPos(gVuStatWnd, HWND(), 0, 0, width, VU_STAT_HEIGHT, SWP_NOMOVE | SWP_NOZORDER);
        RECT client{};
        GetClientRect(gVuStatWnd, &client);
        const RECT h = rectIn(gVuStatWnd, VU_STAT_HINT), fx = rectIn(gVuStatWnd, VU_STAT_X),
                   fy = rectIn(gVuStatWnd, VU_STAT_Y);
        for (const RECT &r : {h, fx, fy}) {
            EXPECT_EQ(r.top, 7) << width;
            EXPECT_EQ(r.bottom - r.top, 15) << width;
        }
        EXPECT_EQ(fy.right, client.right - 6) << width;
        EXPECT_EQ(fx.right, fy.left - 6) << width;
        EXPECT_EQ(h.left, 6) << width;
        EXPECT_EQ(h.right, fx.left - 12) << width;
    }
}

TEST_F(ViewPanels, TearOffBoxesSendTheCommandsTheirLabelsName)
{
    // staysMarked separates the tools that wait for a click in the view, whose box stays checked,
    // from the commands that are done at once, whose box must be clear again after the click.
    struct Case {
        int box;
        const char *label;
        UINT command;
        bool staysMarked;
    };
    const Case cases[] = {{VIEW_TEAR_ALL, "All", 8203, false},       {VIEW_TEAR_WINDOW, "Window", 8204, true},
                          {VIEW_TEAR_IN, "In", 8206, true},          {VIEW_TEAR_OUT, "Out", 8207, true},
                          {VIEW_TEAR_PAN, "Pan", 8270, true},        {VIEW_TEAR_LAST, "Last", 8239, false},
                          {VIEW_TEAR_REDRAW, "Redraw", 8208, false}, {VIEW_TEAR_REGEN, "Regen", 8211, false}};
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_TEAR, 0);
    tdRunUntilIdle();
    ASSERT_TRUE(IsWindowVisible(gViewTearWnd));
    for (const Case &c : cases) {
        EXPECT_EQ(itemText(gViewTearWnd, c.box), c.label);
        panelfx::commands().clear();
        clickItem(gViewTearWnd, c.box);
        ASSERT_FALSE(panelfx::commands().empty()) << c.label;
        // The box's own command has to be the first one logged. Others may follow while the
        // messages run.
        EXPECT_EQ(panelfx::commands().front(), c.command) << c.label;
        EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, c.box) == BST_CHECKED, c.staysMarked) << c.label;
        // A marked tool must be the only marked box, so choosing one has to clear the box of the
        // tool before it.
        if (c.staysMarked) {
            for (const Case &other : cases) {
                if (other.box != c.box) {
                    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, other.box), BST_UNCHECKED) << other.label;
                }
            }
        }
    }
}

TEST_F(ViewPanels, PanToolMarksThePanBox)
{
    // Maps a command to the box that stands for it, and gives -1 for a command without a marked
    // box.
    EXPECT_EQ(viewCommandButton(8270), VIEW_TEAR_PAN);
    EXPECT_EQ(viewCommandButton(8204), VIEW_TEAR_WINDOW);
    EXPECT_EQ(viewCommandButton(8206), VIEW_TEAR_IN);
    EXPECT_EQ(viewCommandButton(8207), VIEW_TEAR_OUT);
    EXPECT_EQ(viewCommandButton(8212), -1);
    // The command goes to the frame and not to the bar, so the mark has to follow the selected
    // tool and not a click on the box. Choosing Window afterwards must move it.
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_PAN, 0);
    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, VIEW_TEAR_PAN), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, VIEW_TEAR_REGEN), BST_UNCHECKED);
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_WINDOW, 0);
    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, VIEW_TEAR_PAN), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, VIEW_TEAR_WINDOW), BST_CHECKED);
}

TEST_F(ViewPanels, InfoWindowRefreshesFromTheViewTexts)
{
    viewInfoSetText("Caption", "Lower text");
    // Written straight into the global. The window does not notice until the refresh command
    // copies the texts into its fields.
    std::snprintf(gViewHint, sizeof gViewHint, "%s", "upper\r\ntext");
    SendMessageA(gViewInfoWnd, WM_COMMAND, VIEW_INFO_CMD_REFRESH, 0);
    EXPECT_TRUE(IsWindowVisible(gViewInfoWnd));
    EXPECT_EQ(itemText(gViewInfoWnd, VIEW_INFO_UPPER), "upper\r\ntext");
    EXPECT_EQ(itemText(gViewInfoWnd, VIEW_INFO_LOWER), "Lower text");
    EXPECT_EQ(itemText(gViewInfoWnd, VIEW_INFO_CAPTION), "Caption");
    // Closing must only hide the window, because gViewInfoWnd is used again for the next query.
    SendMessageA(gViewInfoWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(gViewInfoWnd));
    EXPECT_TRUE(IsWindow(gViewInfoWnd));  // hidden, not destroyed
}

TEST_F(ViewPanels, PanelsMeetTheFramesLowerRightCornerAndStayOnTheScreen)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int x, y;
    };
    // Inside the screen, past its right edge, past its bottom edge, past both.
    const Case frames[] = {{20, 30}, {sw - 200, 30}, {20, sh - 100}, {sw - 100, sh - 50}};
    // The panels are destroyed and made again for every frame position, because the test checks
    // the place they are given at creation, not whether they follow a frame that moves.
    for (const Case &c : frames) {
        MoveWindow(frame_, c.x, c.y, panelfx::FRAME_W, panelfx::FRAME_H, TRUE);
        viewInfoDestroy();
        viewTearDestroy();
        xtractDestroy();
        ASSERT_EQ(viewInfoCreate(panelfx::INST, frame_), 0);
        ASSERT_EQ(viewTearCreate(panelfx::INST, frame_), 0);
        ASSERT_EQ(xtractCreate(panelfx::INST, frame_), 0);
        RECT f{};
        GetWindowRect(frame_, &f);
        for (HWND w : {gViewInfoWnd, gViewTearWnd, gExtractDlgWnd}) {
            RECT d{};
            GetWindowRect(w, &d);
            // The panel's corner is the frame's corner, cut off at the screen edge. For a frame at
            // sw - 200 and wider than 200, the panel's right edge is sw itself.
            EXPECT_EQ(d.right, std::min<LONG>(f.right, sw)) << c.x << "," << c.y;
            EXPECT_EQ(d.bottom, std::min<LONG>(f.bottom, sh)) << c.x << "," << c.y;
            // Pulling a panel back from the right or bottom edge must not push its other side off
            // the screen.
            EXPECT_GE(d.left, 0);
            EXPECT_GE(d.top, 0);
        }
    }
}

TEST_F(ViewPanels, TearCreateHookReplacesTheBar)
{
    // The bar made by the fixture goes first, so the empty handle at the end shows that the hook
    // ran in place of the normal creation.
    viewTearDestroy();
    // Static because a lambda used as a plain function pointer cannot capture. It is set to 0
    // separately so that a repeated run starts from zero too.
    static int calls = 0;
    calls = 0;
    gViewHooks.tearCreate = [](HINSTANCE, HWND) {
        ++calls;
        return 1;
    };
    EXPECT_EQ(viewTearCreate(panelfx::INST, frame_), 1);  // the hook's failure is the result
    // The hook table is global, and a hook left in it would take over the next creation of the
    // bar.
    gViewHooks.tearCreate = nullptr;
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(gViewTearWnd);
}

TEST_F(ViewPanels, ExtractPanelSendsItsCommands)
{
    // The view writes the current help context through this pointer: 40 becomes VIEW_HELP_XTRACT
    // while the panel is open and 40 again once it closes. The variable is local, so the pointer
    // must be withdrawn before the test ends.
    int context = 40;
    viewSetHelp("velto.hlp", &context);
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_XTRACT, 0);
    tdRunUntilIdle();
    ASSERT_TRUE(IsWindowVisible(gExtractDlgWnd));
    EXPECT_EQ(gXtrPanelVisible, 1);
    EXPECT_EQ(context, VIEW_HELP_XTRACT);
    // Opening the panel also selects the include tool, so the user can draw windows without
    // pressing a button first.
    EXPECT_EQ(gViewTool, static_cast<int32_t>(VIEW_CMD_XTR_INCLUDE));
    panelfx::commands().clear();
    clickItem(gExtractDlgWnd, XTRACT_EXCLUDE);
    EXPECT_TRUE(panelfx::contains(panelfx::commands(), VIEW_CMD_XTR_EXCLUDE));
    EXPECT_EQ(gViewTool, static_cast<int32_t>(VIEW_CMD_XTR_EXCLUDE));
    clickItem(gExtractDlgWnd, XTRACT_INCLUDE);
    EXPECT_TRUE(panelfx::contains(panelfx::commands(), VIEW_CMD_XTR_INCLUDE));
    // Save runs the extraction and closes the panel, switching the tool off.
    panelfx::commands().clear();
    // Save adds one window of its own. The count is taken first so that the entry can be told from
    // any that were there before.
    const int windowsBefore = gXtrWindows.count;
    clickItem(gExtractDlgWnd, XTRACT_SAVE);
    ASSERT_FALSE(panelfx::commands().empty());
    EXPECT_EQ(panelfx::commands().front(), VIEW_CMD_XTR_RUN);
    EXPECT_FALSE(IsWindowVisible(gExtractDlgWnd));
    EXPECT_EQ(gXtrPanelVisible, 0);
    EXPECT_EQ(gViewTool, 0);
    EXPECT_EQ(context, 40);  // the help context from before the panel
    // Every mark cleared through one window over the whole plane.
    ASSERT_EQ(gXtrWindows.count, windowsBefore + 1);
    const XtrRect &all = gXtrWindows.rect[gXtrWindows.count - 1];
    EXPECT_EQ(all.x1, INT32_MIN);
    EXPECT_EQ(all.x2, INT32_MAX);
    viewSetHelp(nullptr, nullptr);
}

TEST_F(ViewPanels, ClosingTheExtractPanelWithoutAnExtractToolKeepsTheTool)
{
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_XTRACT, 0);
    // Closing the panel switches the tool off only if it is an extract tool. Measure has replaced
    // it here and must survive.
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_MEASURE, 0);  // another tool took over
    ASSERT_EQ(gViewTool, static_cast<int32_t>(VIEW_CMD_MEASURE));
    SendMessageA(gExtractDlgWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(gExtractDlgWnd));
    EXPECT_EQ(gViewTool, static_cast<int32_t>(VIEW_CMD_MEASURE));
}

TEST_F(ViewPanels, ExtractSettingsReadTheirKeysWithDefaults)
{
    const std::string ini = dir_ + "/velto.ini";
    {
        std::ofstream f(ini);
        // XtractRotAC and XtractMirCtrY are left out on purpose, to show their defaults beside
        // values that are read.
        f << "[Xtract]\nXtractDeg=90\nXtractRotCtrX=1.25\nXtractRotCtrY=-0.00005\nXtractMirType=2\n"
             "XtractMirCtrX=-2.5\nXtractMirAC=0\n";
    }
    viewSetIniNames("Xtract", ini.c_str());
    // Centres are written in user units and stored in database units: 1.25 * 10000 is 12500 and
    // -2.5 * 10000 is -25000. The resolution must therefore be set before the settings are read.
    viewSetResolution(10000);
    viewReadExtractSettings();
    EXPECT_EQ(gXtract.deg, 90);
    EXPECT_EQ(gXtract.rotCenter.x, 12500);
    EXPECT_EQ(gXtract.rotCenter.y, -1);  // -0.5 rounds away from zero
    EXPECT_EQ(gXtract.rotAC, 1);         // missing: default 1
    EXPECT_EQ(gXtract.mirType, 2);
    EXPECT_EQ(gXtract.mirCenter.x, -25000);
    EXPECT_EQ(gXtract.mirCenter.y, 0);
    EXPECT_EQ(gXtract.mirAC, 0);
    EXPECT_EQ(gXtract.dxfPathType, 0);
    // Written back and read again, the values stay.
    gXtract.dxfPathType = 3;
    viewWriteExtractSettings();
    // Cleared between writing and reading, so the values checked below must have come from the
    // file and not from memory.
    gXtract = XtractSettings{};
    viewReadExtractSettings();
    EXPECT_EQ(gXtract.rotCenter.x, 12500);
    EXPECT_EQ(gXtract.mirCenter.x, -25000);
    EXPECT_EQ(gXtract.dxfPathType, 3);
    EXPECT_EQ(gXtract.deg, 90);
    // A file without the section gives every default.
    viewSetIniNames("Other", ini.c_str());
    viewReadExtractSettings();
    EXPECT_EQ(gXtract.deg, 0);
    EXPECT_EQ(gXtract.rotCenter.x, 0);
    EXPECT_EQ(gXtract.rotCenter.y, 0);
    // These centres held other values a moment ago, so a missing key has to store its default and
    // not just leave the field alone.
    EXPECT_EQ(gXtract.mirCenter.x, 0);
    EXPECT_EQ(gXtract.rotAC, 1);
    EXPECT_EQ(gXtract.mirAC, 1);
    viewSetIniNames("", "");
}

TEST_F(ViewPanels, TemplatesPassTheLayoutCheck)
{
    for (const char *name :
         {VU_STAT_TEMPLATE, VU_TBAR_TEMPLATE, VIEW_INFO_TEMPLATE, VIEW_TEAR_TEMPLATE, XTRACT_TEMPLATE}) {
        const DlgTemplate *t = winFindDialog(panelfx::INST, name);
        ASSERT_NE(t, nullptr) << name;
        // The checker returns a list of problems and an empty one means the layout passed. Only
        // the first is printed on failure.
        const std::vector<std::string> problems = winCheckDialogTemplate(t);
        EXPECT_TRUE(problems.empty()) << name << ": " << (problems.empty() ? "" : problems[0]);
    }
}

TEST_F(ViewPanels, PicturesOfTheToolBarAndTheInfoWindow)
{
    aptSetRecord(HWND(), 0, "Round", 0.05, 0.05, nullptr);
    begin();
    boundary({100, 100, 300, 100, 300, 300, 100, 100});
    flashes({600, 600}, 0, APT_ROUND, 60);
    finish();
    SendMessageA(frame_, WM_COMMAND, VIEW_CMD_REDRAW, 0);
    tdRunUntilIdle();
    viewSetStatusText("Click mouse button at vertex for query");
    // The box from 50 to 150 takes in the corner (100, 100) of the boundary above, so the query
    // has a vertex to report in the info window.
    ViewPickRect box{50, 50, 150, 150};
    qryStart(QRY_CMD_WINDOW, &box, 1);
    tdRunUntilIdle();
    // The tool bar is light grey with a white line along its top edge.
    EXPECT_EQ(tdPixel(gVuTBarWnd, 2, 0), RGB(255, 255, 255));
    EXPECT_EQ(tdPixel(gVuTBarWnd, 2, 3), RGB(192, 192, 192));
    const char *dir = std::getenv("VELTO_PANEL_PNG_DIR");
    // The pictures are written only when a directory is given. The pixel checks above run either
    // way.
    if (dir) {
        EXPECT_TRUE(tdSaveWindowPng(frame_, (std::string(dir) + "/frame.png").c_str()));
        EXPECT_TRUE(tdSaveWindowPng(gViewInfoWnd, (std::string(dir) + "/info.png").c_str()));
        SendMessageA(frame_, WM_COMMAND, VIEW_CMD_TEAR, 0);
        tdRunUntilIdle();
        EXPECT_TRUE(tdSaveWindowPng(gViewTearWnd, (std::string(dir) + "/tear.png").c_str()));
    }
}

}  // namespace
