// The rest of the tool engine: plot and extract windows take the world rectangle of the two
// clicks, queries start from a click and come back after a zoom, hooks consume what they
// take, and a view whose panels cannot be made leaves nothing behind.
#include "view_window_fixture.h"

#include "viewer/display/vertex_query.h"

using namespace viewtest;

namespace {

class ViewTools : public ViewWindowTest {
protected:
    // The move between the clicks brings the pointer to the second corner before it is pressed, as
    // a real mouse would.
    void twoClicks(POINT a, POINT b)
    {
        click(a);
        tdMouseMove(view_, b.x, b.y);
        click(b);
    }
};

// Shared by several hooks and not reset between tests, so a test sets it to 0 before it counts.
int gHookCalls = 0;
int consumeMouse(HDC dc, LPARAM)
{
    ++gHookCalls;
    // Without a device context the event is not consumed, so a view that passed none would fail
    // the tests that expect it to be.
    return dc ? 1 : 0;  // a hook gets a device context of the view
}
int consumeKey(WPARAM, LPARAM) { return ++gHookCalls, 1; }
// A result other than 0 reports that the bar could not be made.
int failTear(HINSTANCE, HWND) { return 1; }

TEST_F(ViewTools, PlotWindowTakesTheRectangleAndSwitchesItselfOff)
{
    showSquares();
    gPlotWindowSet = 0;
    viewOnCommand(frame_, VIEW_CMD_PLOT_WINDOW);
    const POINT a = pixelOf(200, 700), b = pixelOf(600, 300);
    // The expected corners go through the same pixels as the clicks, so they can be compared
    // exactly. The clicks run from upper left to lower right. World y grows upwards, so the low y
    // comes from the second click and the high y from the first.
    const POINT wa = worldOf(a), wb = worldOf(b);
    twoClicks(a, b);
    ASSERT_EQ(gPlotWindowSet, 1);
    EXPECT_EQ(gPlotWindow.x1, wa.x);
    EXPECT_EQ(gPlotWindow.y1, wb.y);
    EXPECT_EQ(gPlotWindow.x2, wb.x);
    EXPECT_EQ(gPlotWindow.y2, wa.y);
    // The plot window tool serves for one rectangle and must then be off, unlike the extract tools
    // below.
    EXPECT_EQ(gViewTool, 0);
    gPlotWindowSet = 0;
}

TEST_F(ViewTools, ExtractWindowsAreDefinedAndTheToolStays)
{
    showSquares();
    gXtrWindows.count = 0;
    struct Case {
        UINT tool;
        int include;
    };
    for (const Case &c : {Case{VIEW_CMD_XTR_INCLUDE, 1}, Case{VIEW_CMD_XTR_EXCLUDE, 0}}) {
        const int before = gXtrWindows.count;
        viewOnCommand(frame_, c.tool);
        twoClicks(pixelOf(100, 900), pixelOf(400, 600));
        ASSERT_EQ(gXtrWindows.count, before + 1) << c.tool;
        EXPECT_EQ(gXtrWindows.include[before] != 0, c.include != 0) << c.tool;
        // The clicks land on whole pixels, so the world values may be a few units off 100 and 900.
        EXPECT_NEAR(gXtrWindows.rect[before].x1, 100, 5);
        EXPECT_NEAR(gXtrWindows.rect[before].y2, 900, 5);
        EXPECT_EQ(gViewTool, (int)c.tool);
    }
    gXtrWindows.count = 0;
}

TEST_F(ViewTools, VertexQueryStartsAtTheClickAndResumesAfterAZoom)
{
    showSquares();
    viewOnCommand(frame_, VIEW_CMD_VERTEX_QUERY);
    EXPECT_STREQ(gViewHint, "Click mouse button at vertex for query");
    const POINT p = pixelOf(300, 100);
    // The click misses the vertex by 2 pixels across and 1 down. The result must still be exactly
    // (300, 100), the vertex and not the click.
    click({p.x + 2, p.y + 1});
    EXPECT_EQ(gVertexQuery.found, 1);
    EXPECT_EQ(gVertexQuery.foundX, 300);
    EXPECT_EQ(gVertexQuery.foundY, 100);
    EXPECT_STREQ(gViewInfoCaption, "VERTEX SEARCH");
    EXPECT_TRUE(IsWindowVisible(gViewInfoWnd));
    // Zoom in from the menu: afterwards the query tool is selected again.
    viewOnCommand(frame_, VIEW_CMD_IN);
    // The zoom takes over as the current tool. Once this click has completed it, the query must
    // come back by itself.
    click(pixelOf(500, 500));
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_VERTEX_QUERY);
    EXPECT_EQ(gViewResumeTool, (int)VIEW_CMD_VERTEX_QUERY);
    EXPECT_EQ(gViewToolOff, 0) << "the resume used up its request";
    // Chosen again from the menu, the query stays selected.
    viewOnCommand(frame_, VIEW_CMD_VERTEX_QUERY);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_VERTEX_QUERY);
}

TEST_F(ViewTools, WindowQueryFindsTheFirstVertexInTheBand)
{
    showSquares();
    viewOnCommand(frame_, VIEW_CMD_WINDOW_QUERY);
    twoClicks(pixelOf(50, 350), pixelOf(350, 50));
    EXPECT_EQ(gVertexQuery.found, 1);
    // Which vertex comes first is left open. The test only asks that it lies on the square inside
    // the band.
    EXPECT_GE(gVertexQuery.foundX, 100);
    EXPECT_LE(gVertexQuery.foundX, 300);
    EXPECT_GE(gVertexQuery.foundY, 100);
    EXPECT_LE(gVertexQuery.foundY, 300);
}

TEST_F(ViewTools, HooksConsumeTheirEvents)
{
    showSquares();
    viewOnCommand(frame_, VIEW_CMD_IN);
    const ViewRect before = current();
    // Only the release is hooked. The zoom acts on the release, so consuming that is enough to
    // keep the view's width unchanged.
    gViewHooks.leftUp = consumeMouse;
    gHookCalls = 0;
    click(pixelOf(500, 500));
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(current().width, before.width) << "the tool engine never saw the release";
    gViewHooks.leftUp = nullptr;
    gViewHooks.keyDown = consumeKey;
    // A key press sends a down and an up message. The hook takes the down, and the release still
    // scrolls by a tenth of the width, for example 100 at a width of 1000.
    tdKeyPress(VK_RIGHT);
    tdRunUntilIdle();
    EXPECT_EQ(gHookCalls, 2);
    EXPECT_EQ(current().x, before.x + before.width / 10) << "the key scrolled only once, on its release";
    gViewHooks.keyDown = nullptr;
    gViewHooks.character = consumeKey;
    tdTypeText("w");
    tdRunUntilIdle();
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_IN) << "the character went to the hook, not to the keys";
    gViewHooks.character = nullptr;
    // The same key with the hook removed selects the window tool, which proves that the hook was
    // what held it back before.
    tdTypeText("w");
    tdRunUntilIdle();
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_WINDOW);
}

TEST_F(ViewTools, MouseMoveHookReplacesTheCursorAndCoordinates)
{
    showSquares();
    gViewHooks.mouseMove = consumeMouse;
    gHookCalls = 0;
    // The tracked mouse point must not change: a hook that consumes the move replaces the view's
    // own tracking as well.
    const POINT before = gViewPoints[2];
    tdMouseMove(view_, 123, 77);
    tdRunUntilIdle();
    EXPECT_EQ(gHookCalls, 1);
    EXPECT_EQ(gViewPoints[2].x, before.x);
    EXPECT_EQ(gViewPoints[2].y, before.y);
}

TEST_F(ViewTools, CreationThatFailsLeavesNothingBehind)
{
    viewDestroy();
    ASSERT_FALSE(gViewInfoWnd);
    // The tear-off bar is made to fail partway, after the info window exists, so the creation has
    // something to undo.
    gViewHooks.tearCreate = failTear;
    EXPECT_FALSE(viewCreate(HINSTANCE{}, frame_));
    EXPECT_FALSE(gViewHwnd);
    EXPECT_FALSE(gViewInfoWnd) << "the info window made before the failure is destroyed";
    EXPECT_FALSE(gVuStatWnd);
    EXPECT_FALSE(gVuTBarWnd);
    gViewHooks.tearCreate = nullptr;
    // The fixture still holds the handle of the destroyed window. It gets a new view and new
    // buffers so that its teardown finds what it expects.
    view_ = viewCreate(HINSTANCE{}, frame_);
    EXPECT_TRUE(view_);
    ASSERT_EQ(drawAllocBuffers(), 0);
}

// Starts at -1, which is neither fill mode, so a hook that is not called cannot pass for one that
// received 0.
int gAppFills = -1;
int appFillHook(int fill) { return gAppFills = fill, 1; }
int appPaintHook(HWND, HDC) { return ++gHookCalls, 0; }

TEST_F(ViewTools, TheApplicationsHooksTakeTheirSlotsAtCreation)
{
    viewDestroy();
    // Emptied first, so whatever the slots hold after creation was copied there from gAppServices.
    gViewHooks = ViewHooks{};
    const AppServices saved = gAppServices;
    gAppServices.beforePaint = appPaintHook;
    gAppServices.fillToggle = appFillHook;
    view_ = viewCreate(HINSTANCE{}, frame_);
    // Cleared as soon as the view exists. The first paint still calls the hook, so the view must
    // use its own copy in gViewHooks.
    gAppServices.beforePaint = nullptr;
    ASSERT_TRUE(view_);
    ASSERT_EQ(drawAllocBuffers(), 0);
    EXPECT_EQ(gViewHooks.beforePaint, appPaintHook);
    gHookCalls = 0;
    showSquares();
    EXPECT_EQ(gHookCalls, 1) << "the first paint called the application's hook";
    viewToggleFill(HWND{});
    EXPECT_EQ(gAppFills, 0) << "the fill toggle reached the application's hook";
    // The second toggle puts the global fill mode back to where the test found it.
    viewToggleFill(HWND{});
    gAppServices = saved;
}

TEST_F(ViewTools, SecondClassRegistrationFails)
{
    // The fixture has registered the class already, and Windows refuses a second registration
    // under the same name.
    EXPECT_EQ(viewRegisterClass(HINSTANCE{}), -1) << "the class is registered already";
}

}  // namespace
