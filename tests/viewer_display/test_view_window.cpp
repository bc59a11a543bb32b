// The view window with scripted mouse and keys: zoom window (and its 1% floor), zoom in and
// out with their limits, Last and Next over ten views, arrow-key scrolling, the saved picture
// copied back on the second paint, Esc during a paint, the rubber band when another tool is
// selected, copy, layout and the command table.
#include "view_window_fixture.h"

#include <cmath>
#include <cstring>

using namespace viewtest;

namespace {

// Adds nothing to ViewWindowTest except a suite name of its own; the windows, the job helpers and
// the mouse and key helpers used below come from the fixture header.
class ViewWindow : public ViewWindowTest {};

// The paint hooks are plain functions without a user pointer, so they count in globals. A test
// that installs one sets the counters it reads to zero itself, because an earlier test may have
// left them at any value.
int gBeforePaints = 0;
int gRestores = 0;
// The comma expression counts the call and then yields 0 as the hook's result, whatever the
// counter holds.
int countBeforePaint(HWND, HDC) { return ++gBeforePaints, 0; }
int countRestore(HDC, LPARAM) { return ++gRestores, 0; }

// A null handle or one GetObjectA cannot describe gives {-1, -1}, which equals no client or band
// size, so an empty clipboard fails the comparison instead of comparing unset fields.
SIZE bitmapSize(HBITMAP b)
{
    BITMAP bm{};
    if (!b || GetObjectA(b, sizeof bm, &bm) == 0) return {-1, -1};
    return {bm.bmWidth, bm.bmHeight};
}

TEST_F(ViewWindow, JobIsShownAndPainted)
{
    showSquares();
    look("shown.png");
    EXPECT_TRUE(IsWindowVisible(view_));
    EXPECT_EQ(gBackingValid, 1);
    EXPECT_EQ(pixel(pixelOf(1000, 500)), RED);
    // This point is the middle of the blue square's right edge: the square spans 100 to 300 both
    // ways.
    EXPECT_EQ(pixel(pixelOf(300, 200)), BLUE);
    EXPECT_EQ(GetFocus(), view_);
}

TEST_F(ViewWindow, LayoutPutsToolBarViewAndStatusBarInTheFrame)
{
    showSquares();
    RECT fc;
    GetClientRect(frame_, &fc);
    // GetWindowRect answers in screen coordinates. Both corners are moved into the frame's client
    // coordinates, so the edges of the three windows can be compared with each other and with fc,
    // whose upper left corner is 0,0.
    auto inFrame = [&](HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(frame_, &a);
        ScreenToClient(frame_, &b);
        return RECT{a.x, a.y, b.x, b.y};
    };
    const RECT bar = inFrame(gVuTBarWnd), view = inFrame(view_), status = inFrame(gVuStatWnd);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.right - bar.left, fc.right);
    EXPECT_EQ(view.top, bar.bottom);
    EXPECT_EQ(view.right - view.left, fc.right);
    EXPECT_EQ(status.top, view.bottom);
    EXPECT_EQ(status.bottom - status.top, VIEW_STATUS_HEIGHT);
    EXPECT_EQ(status.bottom, fc.bottom);

    // Without the status bar the view reaches the bottom.
    gViewStatusShown = 0;
    // The new size is packed as in a WM_SIZE message, width in the low word and height in the high
    // word.
    viewLayout(MAKELPARAM(fc.right, fc.bottom));
    EXPECT_EQ(inFrame(view_).bottom, fc.bottom);
    viewHidePanels();
    EXPECT_FALSE(IsWindowVisible(view_));
    EXPECT_FALSE(IsWindowVisible(gVuTBarWnd));
}

TEST_F(ViewWindow, ZoomWindowFitsTheBandIntoTheView)
{
    showSquares();
    // Counts are compared with this starting value, so the test sees exactly what its own band
    // adds to the history.
    const int pushes = gView.count;
    const double zoom0 = gView.zoom;
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_WINDOW);
    EXPECT_STREQ(gViewHint, "Click mouse button at a zoom WINDOW corner");
    const POINT a = pixelOf(100, 300), b = pixelOf(300, 100);  // the blue square
    // The first click only sets a corner: the current tool turns into the band, while
    // gViewActiveTool remembers which tool the band belongs to. The second click uses that to come
    // back to the zoom window tool.
    click(a);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_BAND);
    EXPECT_EQ(gViewActiveTool, (int)VIEW_CMD_WINDOW);
    tdMouseMove(view_, b.x, b.y);
    click(b);
    look("zoom_window.png");
    EXPECT_EQ(gView.count, pushes + 1);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_WINDOW) << "the tool stays selected";
    // The band's upper left corner is the drawing rectangle's (the clicks were whole pixels
    // of the earlier, smaller scale: a few world units off).
    const POINT corner = worldOf({VIEW_MARGIN, VIEW_MARGIN});
    EXPECT_NEAR(corner.x, 100, 4);
    EXPECT_NEAR(corner.y, 300, 4);
    // A square band in a wide view: its height fills the drawing rectangle.
    const POINT tl = pixelOf(100, 300), br = pixelOf(300, 100);
    EXPECT_NEAR(br.y - tl.y, gView.viewHeight, 6);
    // The band is 200 world units high out of 1000, and 1000 / 200 gives the factor 5. The
    // tolerance covers corners that were clicked on whole pixels.
    EXPECT_NEAR(gView.zoom / zoom0, 5.0, 0.3) << "a fifth of the height now fills the view";
    EXPECT_EQ(pixel(pixelOf(300, 200)), BLUE);
    EXPECT_EQ(pixel({br.x + 5, (tl.y + br.y) / 2}), WHITE) << "nothing right of the blue square";
}

TEST_F(ViewWindow, TinyZoomWindowIsIgnoredAndTheToolStays)
{
    showSquares();
    const ViewRect before = current();
    const int pushes = gView.count;
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    const int w = client().right;
    // 0.5% of the client width, well over 1% of its height.
    const POINT a{100, 60}, b{100 + w / 200, 160};
    ASSERT_LT(b.x - a.x, 0.01 * w);
    click(a);
    click(b);
    EXPECT_EQ(gView.count, pushes);
    EXPECT_EQ(current().x, before.x);
    EXPECT_EQ(current().width, before.width);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_WINDOW);
    // Parity 0 means that no corner is pending: the refused band is finished, and the next click
    // starts a new one.
    EXPECT_EQ(gViewClickParity, 0);
}

TEST_F(ViewWindow, ZoomInCentresTheClickAndZoomOutHalves)
{
    showSquares();
    const double zoom = gView.zoom;
    const ViewRect before = current();
    viewOnCommand(frame_, VIEW_CMD_IN);
    // The pixel has to be worked out before the click, since the zoom changes the mapping.
    // Afterwards the same world point is looked up again and must lie in the middle of the drawing
    // rectangle.
    const POINT p = pixelOf(300, 300);
    click(p);
    EXPECT_DOUBLE_EQ(gView.zoom, 2 * zoom);
    EXPECT_NEAR(current().width, before.width / 2, 1);
    const POINT centre = pixelOf(300, 300);
    EXPECT_NEAR(centre.x, VIEW_MARGIN + gView.viewWidth / 2, 2);
    EXPECT_NEAR(centre.y, VIEW_MARGIN + gView.viewHeight / 2, 2);

    viewOnCommand(frame_, VIEW_CMD_OUT);
    EXPECT_STREQ(gViewHint, "Click mouse cursor at zoom OUT center");
    // Clicking the point that is already in the centre makes zoom out the exact reverse of the
    // zoom in: the scale returns to its old value and the point keeps its pixel.
    click(centre);
    EXPECT_DOUBLE_EQ(gView.zoom, zoom);
    EXPECT_NEAR(current().width, before.width, 2);
    const POINT again = pixelOf(300, 300);
    EXPECT_NEAR(again.x, centre.x, 2);
    EXPECT_NEAR(again.y, centre.y, 2);
}

// The zoom limits: in is refused when the view would be under 1% of the client, out when it
// would reach 32500 zoom-1 units.
TEST_F(ViewWindow, ZoomLimits)
{
    showSquares();
    const double cw = client().right, ch = client().bottom;
    const double z = gView.zoom;
    // Width times zoom gives pixels, so 1% of the client divided by the zoom is the smallest width
    // allowed. With cw 800 and z 0.5 that is ceil(8 / 0.5) = 16: the cases then try 14, which is
    // refused, and 18, which passes. Staying two units off the limit keeps rounding out of the
    // result.
    const int32_t inFloor = static_cast<int32_t>(std::ceil(0.01 * cw / z));
    struct Case {
        UINT tool;
        int32_t width, height;
        bool refused;
    };
    // Zooming out doubles the view: 2 * 16250 = 32500 reaches the limit and is refused, 2 * 16249
    // = 32498 is still allowed. In each refused case just one of the two sizes breaks its limit,
    // which shows that width and height are tested separately.
    const Case cases[] = {
        {VIEW_CMD_OUT, 16250, 100, true},
        {VIEW_CMD_OUT, 16249, 100, false},
        {VIEW_CMD_OUT, 100, 16250, true},
        {VIEW_CMD_IN, inFloor - 2, static_cast<int32_t>(ch / z), true},
        {VIEW_CMD_IN, inFloor + 2, static_cast<int32_t>(std::ceil(0.01 * ch / z)) + 2, false},
    };
    for (const Case &c : cases) {
        // Fitting everything first keeps a case from building on the view the previous one left.
        // The zoom and the size of the current view are then written by hand, which puts them
        // exactly at the limit.
        viewOnCommand(frame_, VIEW_CMD_ALL);
        tdRunUntilIdle();
        gView.zoom = z;
        gView.history[gView.current].width = c.width;
        gView.history[gView.current].height = c.height;
        viewOnCommand(frame_, c.tool);
        // The zoom tools act when the button is released, so this single message is enough for a
        // click.
        PostMessageA(view_, WM_LBUTTONUP, 0, MAKELPARAM(150, 120));
        tdRunUntilIdle();
        // A refused click leaves the zoom as it was; an accepted one doubles or halves it.
        const double expected = c.refused ? z : c.tool == VIEW_CMD_IN ? 2 * z : z / 2;
        EXPECT_DOUBLE_EQ(gView.zoom, expected) << c.tool << " " << c.width << " x " << c.height;
    }
}

TEST_F(ViewWindow, LastAndNextCycleThroughTenViews)
{
    showSquares();
    // Holds the first view and the ten that follow, eleven in all, which is one more than the
    // history keeps. states[0] is therefore overwritten by the last zoom.
    std::vector<ViewRect> states{current()};
    for (int k = 0; k < 10; ++k) {
        // Every third step zooms out, so the scale stays within the limits over ten steps, and the
        // click point moves each time so that the views can be told apart.
        viewOnCommand(frame_, k % 3 == 2 ? VIEW_CMD_OUT : VIEW_CMD_IN);
        click({120 + 9 * k, 100 + 7 * k});
        states.push_back(current());
        // The count grows by one with each new view and stops at VIEW_HISTORY_MAX; older views are
        // overwritten from then on.
        ASSERT_EQ(gView.count, std::min(k + 1, VIEW_HISTORY_MAX));
    }
    // Positions must come back exactly, while a width or height may differ by one unit.
    auto same = [](const ViewRect &a, const ViewRect &b) {
        return a.x == b.x && a.y == b.y && std::abs(a.width - b.width) <= 1 &&
               std::abs(a.height - b.height) <= 1;
    };
    // One back and forward again: the view left.
    command(VIEW_CMD_LAST);
    EXPECT_TRUE(same(current(), states[9]));
    command(VIEW_CMD_NEXT);
    EXPECT_TRUE(same(current(), states[10]));
    // Ten steps back (End key and command alike) visit views 9 ... 1 and then the newest.
    for (int k = 0; k < 10; ++k) {
        if (k % 2) tdKeyPress(VK_END);
        else PostMessageA(frame_, WM_COMMAND, VIEW_CMD_LAST, 0);
        tdRunUntilIdle();
        // Step k = 0 expects states[9] and k = 8 expects states[1], the oldest view left. At k = 9
        // the walk wraps round to states[10], where it began.
        const ViewRect &want = k < 9 ? states[9 - k] : states[10];
        EXPECT_TRUE(same(current(), want)) << "step " << k << ": x " << current().x << " want " << want.x;
    }
    // N is the next view.
    tdKeyPress('N');
    tdRunUntilIdle();
    EXPECT_TRUE(same(current(), states[1]));
}

TEST_F(ViewWindow, LastWithoutHistoryDoesNothing)
{
    showSquares();
    const ViewRect before = current();
    // Only with an empty history does this test say anything, as Last would otherwise have a view
    // to go to.
    ASSERT_EQ(gView.count, 0);
    command(VIEW_CMD_LAST);
    EXPECT_EQ(current().x, before.x);
    EXPECT_EQ(current().width, before.width);
}

TEST_F(ViewWindow, ArrowKeyScrollsTwoLinesAndRedraws)
{
    showSquares();
    // Zoomed in, the view is smaller than the picture, which leaves room for both line steps
    // without running into the end of the scroll range.
    command(VIEW_CMD_IN);
    click(pixelOf(500, 500));
    const ViewRect before = current();
    const int pushes = gView.count;
    gViewHooks.beforePaint = countBeforePaint;
    gBeforePaints = 0;
    tdKeyPress(VK_RIGHT);
    tdRunUntilIdle();
    // One key press makes two line steps, each of a tenth of the width in whole units. The
    // division comes before the doubling: a width of 505 moves by 2 * 50 = 100, not 101.
    EXPECT_EQ(current().x, before.x + 2 * (before.width / 10));
    EXPECT_EQ(current().y, before.y);
    // Each of the two line steps enters a view of its own in the history.
    EXPECT_EQ(gView.count, std::min(pushes + 2, VIEW_HISTORY_MAX));
    EXPECT_EQ(gBeforePaints, 1) << "the end of the scroll redraws";
    // A divisor from the settings applies to the first line step only.
    gViewLineDivisor = 4;
    const ViewRect mid = current();
    tdKeyPress(VK_UP);
    tdRunUntilIdle();
    // With a height of 400 the first step is 400 / 4 = 100 and the second 400 / 10 = 40, together
    // 140. Scrolling leaves the height alone, so mid.height serves for both steps.
    EXPECT_EQ(current().y, mid.y - mid.height / 4 - mid.height / 10);
    EXPECT_EQ(gViewLineDivisor, VIEW_LINE_DIVISOR_DEFAULT);
}

TEST_F(ViewWindow, SecondPaintCopiesTheSavedPictureBack)
{
    showSquares();
    // The two hooks tell the ways of painting apart: beforePaint runs when the layers are drawn,
    // afterRestore when the saved picture is copied back.
    gViewHooks.beforePaint = countBeforePaint;
    gViewHooks.afterRestore = countRestore;
    gBeforePaints = gRestores = 0;
    const POINT edge = pixelOf(1000, 500);
    ASSERT_EQ(pixel(edge), RED);
    // Something else draws over the picture; the next paint puts the saved one back.
    HDC dc = GetDC(view_);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    RECT r{edge.x - 10, edge.y - 10, edge.x + 10, edge.y + 10};
    FillRect(dc, &r, green);
    DeleteObject(green);
    ReleaseDC(view_, dc);
    ASSERT_EQ(pixel(edge), RGB(0, 255, 0));
    // FALSE asks for no background erase, so the green can only disappear through the copy of the
    // saved picture.
    InvalidateRect(view_, nullptr, FALSE);
    tdRunUntilIdle();
    EXPECT_EQ(gRestores, 1);
    EXPECT_EQ(gBeforePaints, 0) << "no layer was drawn";
    EXPECT_EQ(pixel(edge), RED);
    // After Redraw the layers are drawn and saved again.
    command(VIEW_CMD_REDRAW);
    // Redraw takes the other way: one more drawing of the layers, and the number of restores stays
    // at 1.
    EXPECT_EQ(gBeforePaints, 1);
    EXPECT_EQ(gRestores, 1);
    // A paint message with nothing to update begins no paint at all.
    ValidateRect(view_, nullptr);
    SendMessageA(view_, WM_PAINT, 0, 0);
    EXPECT_EQ(gBeforePaints, 1);
    EXPECT_EQ(gRestores, 1);
}

// Esc typed while the layers are drawn: the renderer looks at the view's keys every 200
// elements and stops at that poll.
int gInjectEsc = 0;
// Runs before the first element is drawn, so the key is already waiting when the renderer polls
// for the first time.
int injectEsc(HWND, HDC)
{
    if (gInjectEsc) {
        tdKeyDown(VK_ESCAPE);
        tdKeyUp(VK_ESCAPE);
    }
    return 0;
}

TEST_F(ViewWindow, EscDuringAPaintStopsItAtTheNextPoll)
{
    std::vector<std::vector<int32_t>> boxes;
    // Makes 25 * 40 = 1000 separate boxes, each 10 wide and 20 high on a grid of 25 by 40 units.
    // That is five poll intervals of 200 elements, enough for an early stop to show.
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 40; ++col)
            boxes.push_back(box(col * 25, row * 40, col * 25 + 10, row * 40 + 20));
    boundaryLayer(0, RED, boxes);
    showJob();
    // Counts the boxes whose left edge is red at half height, for example at (25, 50) for row 1
    // and column 1. All samples come from one picture taken at the start.
    auto drawn = [&] {
        const Picture pic = picture();
        int n = 0;
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 40; ++col)
                if (pic.at(pixelOf(col * 25, row * 40 + 10)) == RED) ++n;
        return n;
    };
    ASSERT_EQ(drawn(), 1000) << "a paint without Esc draws everything";
    gViewHooks.beforePaint = injectEsc;
    gInjectEsc = 1;
    command(VIEW_CMD_REDRAW);
    // Switched off before the picture is examined, so that a further paint would not receive Esc
    // as well.
    gInjectEsc = 0;
    EXPECT_GT(gDrawAbort, 0);
    const int partly = drawn();
    // At most one interval of boxes may be visible, since the key was there before the first poll.
    EXPECT_LE(partly, DRAW_POLL_INTERVAL) << "drawing went on past the poll that saw Esc";
    look("esc_paint.png");
}

// Selecting a tool while a band shows erases the band and forgets its corner, so the next
// click starts a new band instead of completing the old one.
TEST_F(ViewWindow, SelectingAToolErasesTheBand)
{
    showSquares();
    const int pushes = gView.count;
    const POINT a = pixelOf(400, 800), b = pixelOf(800, 400);
    std::vector<COLORREF> row;
    // Records the pixels along the line where the band's upper edge will lie. World y grows
    // upwards, so a at y 800 is the upper left corner and b the lower right one.
    for (int x = a.x; x <= b.x; ++x) row.push_back(pixel({x, a.y}));
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    click(a);
    tdMouseMove(view_, b.x, b.y);
    tdRunUntilIdle();
    int changed = 0;
    for (int x = a.x; x <= b.x; ++x) changed += pixel({x, a.y}) != row[x - a.x];
    ASSERT_GT(changed, 0) << "the band shows";

    // Choosing even the same tool again has to drop the pending corner, not just a change to
    // another tool.
    viewOnCommand(frame_, VIEW_CMD_WINDOW);  // chosen again from the menu
    tdRunUntilIdle();
    changed = 0;
    for (int x = a.x; x <= b.x; ++x) changed += pixel({x, a.y}) != row[x - a.x];
    EXPECT_EQ(changed, 0) << "the band was left on the picture";
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_WINDOW);
    EXPECT_EQ(gViewClickParity, 0);
    // Had the old corner survived, this click would finish the band, zoom, and add a view to the
    // history.
    click(b);
    EXPECT_EQ(gView.count, pushes) << "a stale band was completed";
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_BAND) << "the click starts a new band";
}

TEST_F(ViewWindow, SelectingTwiceKeepsTheToolAndSwitchOffRemovesTheMark)
{
    showSquares();
    ASSERT_TRUE(gViewTearWnd);
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_WINDOW);
    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, VIEW_TEAR_WINDOW), (UINT)BST_CHECKED);
    // The flag turns the next choice of the tool into switching it off. The command clears the
    // flag again, so it works once.
    gViewToolOff = 1;
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    EXPECT_EQ(gViewTool, 0);
    EXPECT_EQ(gViewToolOff, 0);
    EXPECT_EQ(gViewHint[0], '\0');
    EXPECT_EQ(IsDlgButtonChecked(gViewTearWnd, VIEW_TEAR_WINDOW), (UINT)BST_UNCHECKED);
}

TEST_F(ViewWindow, MeasureAndQueryToolsSetAndPutBackTheHelpContext)
{
    showSquares();
    // viewSetHelp is given the address of this variable, and the tools write their help context
    // straight into it.
    int context = 7;
    viewSetHelp("velto.hlp", &context);
    viewOnCommand(frame_, VIEW_CMD_MEASURE);
    EXPECT_EQ(context, VIEW_HELP_MEASURE);
    viewOnCommand(frame_, VIEW_CMD_VERTEX_QUERY);
    EXPECT_EQ(context, VIEW_HELP_QUERY);
    EXPECT_EQ(gViewResumeTool, (int)VIEW_CMD_VERTEX_QUERY);
    // The value put back is 7, the one from before the first of the two tools. Changing from
    // measure to query must not save VIEW_HELP_MEASURE as the value to return to.
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    EXPECT_EQ(context, 7);
    // The variable is local, so its address is withdrawn before the test returns; a later change
    // of tool would otherwise write through a dangling pointer.
    viewSetHelp(nullptr, nullptr);
}

TEST_F(ViewWindow, CopyAllTakesTheWholeClientArea)
{
    showSquares();
    // Needs no corner clicks: the command alone fills the clipboard.
    command(VIEW_CMD_COPY_ALL);
    const SIZE s = bitmapSize(viewClipboardBitmap());
    EXPECT_EQ(s.cx, client().right);
    EXPECT_EQ(s.cy, client().bottom);
}

TEST_F(ViewWindow, CopyWindowTakesTheBandAndSwitchesItselfOff)
{
    showSquares();
    viewOnCommand(frame_, VIEW_CMD_COPY);
    const POINT a{40, 30}, b{140, 90};
    click(a);
    tdMouseMove(view_, b.x, b.y);
    click(b);
    const SIZE s = bitmapSize(viewClipboardBitmap());
    // The size is the plain difference of the corners, 140 - 40 = 100 by 90 - 30 = 60, without an
    // extra pixel for the far edges.
    EXPECT_EQ(s.cx, b.x - a.x);
    EXPECT_EQ(s.cy, b.y - a.y);
    EXPECT_EQ(gViewTool, 0) << "the copy tool ends itself";
    EXPECT_EQ(gViewToolOff, 0);
}

TEST_F(ViewWindow, CommandsOutsideTheTableGoToTheFrame)
{
    // The result -1 marks a command that the view does not handle and leaves to the frame.
    for (WPARAM id : {8202u, 8205u, 8281u, 8219u, 600u}) EXPECT_EQ(viewOnCommand(frame_, id), -1) << id;
    EXPECT_EQ(viewOnCommand(frame_, MAKEWPARAM(VIEW_CMD_REDRAW, 1)), 0) << "the low word is the command";
}

TEST_F(ViewWindow, AllFitsTheWholeExtentAfterAZoom)
{
    showSquares();
    const ViewRect home = current();
    command(VIEW_CMD_IN);
    click(pixelOf(200, 200));
    // Makes sure that the zoom took place, since Home would otherwise have nothing to undo.
    ASSERT_NE(current().width, home.width);
    tdKeyPress(VK_HOME);
    tdRunUntilIdle();
    EXPECT_EQ(current().x, home.x);
    EXPECT_EQ(current().y, home.y);
    EXPECT_NEAR(current().width, home.width, 1);
}

TEST_F(ViewWindow, MouseMoveShowsWorldCoordinatesInTheStatusBar)
{
    showSquares();
    const POINT p = pixelOf(250, 750);
    tdMouseMove(view_, p.x, p.y);
    tdRunUntilIdle();
    const POINT w = worldOf(p);
    // The second corner of the pick rectangle follows the mouse, in world units.
    EXPECT_EQ(gViewPickRect.x2, w.x);
    EXPECT_EQ(gViewPickRect.y2, w.y);
    char x[VIEW_COORD_TEXT_MAX], y[VIEW_COORD_TEXT_MAX], shown[64];
    // The expected text comes from the formatter itself, so the test is about the right value
    // reaching the right field and not about the number format.
    viewFormatCoord(w.x, x);
    viewFormatCoord(w.y, y);
    GetDlgItemTextA(gVuStatWnd, VU_STAT_X, shown, sizeof shown);
    EXPECT_STREQ(shown, x);
    GetDlgItemTextA(gVuStatWnd, VU_STAT_Y, shown, sizeof shown);
    EXPECT_STREQ(shown, y);
    EXPECT_NEAR(w.x, 250, 5);
    EXPECT_NEAR(w.y, 750, 5);
}

TEST_F(ViewWindow, GridSnapMovesPositionsToTheNearestGridPoint)
{
    showSquares();
    gGridSnapOn = 1;
    gGridSpacing = 100;
    struct Case {
        int32_t x, y, gx, gy;
    };
    // Each coordinate snaps on its own: 140 goes down to 100 while 260 goes up to 300. The closest
    // values to a midpoint are 10 units away from it, so the whole-pixel mouse position cannot tip
    // them to the other side.
    const Case cases[] = {{140, 260, 100, 300}, {160, 240, 200, 200}, {930, 20, 900, 0}, {20, 980, 0, 1000}};
    for (const Case &c : cases) {
        const POINT p = pixelOf(c.x, c.y);
        tdMouseMove(view_, p.x, p.y);
        tdRunUntilIdle();
        EXPECT_EQ(gViewSnapPoint.x, c.gx) << c.x;
        EXPECT_EQ(gViewSnapPoint.y, c.gy) << c.y;
        EXPECT_EQ(gViewPickRect.x2, c.gx) << "the coordinates show the grid point";
        const POINT g = pixelOf(c.gx, c.gy);
        // The snapped position is kept in window pixels too, so it must agree with the grid point
        // mapped to the window.
        EXPECT_EQ(gViewPoints[2].x, g.x);
        EXPECT_EQ(gViewPoints[2].y, g.y);
    }
}

TEST_F(ViewWindow, PanToolMovesThePictureWithTheMouse)
{
    showSquares();
    command(VIEW_CMD_IN);
    click(pixelOf(500, 500));
    viewOnCommand(frame_, VIEW_CMD_PAN);
    EXPECT_STREQ(gViewHint, "Click mouse button at a pan point");
    const POINT from{150, 120}, to{210, 160};
    // The world point under the first click is taken before the pan. Afterwards it must lie under
    // the second one, 60 pixels to the right and 40 down.
    const POINT world = worldOf(from);
    click(from);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_PAN_BAND);
    tdMouseMove(view_, to.x, to.y);
    click(to);
    const POINT now = pixelOf(world.x, world.y);
    EXPECT_NEAR(now.x, to.x, 2);
    EXPECT_NEAR(now.y, to.y, 2);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_PAN);
}

}  // namespace

namespace {

// The loader fixture job: zoom in on its first trace with a window, then pan by dragging.
TEST_F(ViewWindow, FixtureJobZoomAndPan)
{
    loadBoardJob();
    look("board.png");
    ASSERT_EQ(gBackingValid, 1);
    const RECT c = client();
    // Counts the pixels that are not background, looking at every second one in both directions of
    // a single picture.
    auto inked = [&](RECT r) {
        const Picture pic = picture();
        int n = 0;
        for (int y = r.top; y < r.bottom; y += 2)
            for (int x = r.left; x < r.right; x += 2) n += pic.at({x, y}) != gBackgroundColor;
        return n;
    };
    const int before = inked({VIEW_MARGIN, VIEW_MARGIN, c.right - VIEW_MARGIN, c.bottom - VIEW_MARGIN});
    ASSERT_GT(before, 0) << "the job shows";
    viewOnCommand(frame_, VIEW_CMD_WINDOW);
    const POINT a{c.right / 4, c.bottom / 4}, b{c.right / 2, c.bottom / 2};
    // The corners are converted before the zoom, as the same pixels stand for other world points
    // afterwards.
    const POINT wa = worldOf(a), wb = worldOf(b);
    click(a);
    tdMouseMove(view_, b.x, b.y);
    click(b);
    look("board_zoom.png");
    EXPECT_EQ(gView.count, 1);
    // The band's world corners are now at the drawing rectangle's upper left and at its
    // height (the band is as wide as it is high, relative to the client).
    const POINT ta = pixelOf(wa.x, wa.y), tb = pixelOf(wb.x, wb.y);
    EXPECT_NEAR(ta.x, VIEW_MARGIN, 4);
    EXPECT_NEAR(ta.y, VIEW_MARGIN, 4);
    // The scale follows the tighter direction, so only one of the far edges is sure to be filled,
    // and either will do.
    EXPECT_TRUE(std::abs(tb.x - (c.right - VIEW_MARGIN)) <= 4 ||
                std::abs(tb.y - (c.bottom - VIEW_MARGIN)) <= 4);
    // Middle-button dragging has to be installed before the first press; it works without a view
    // tool being selected.
    panInstall();
    const POINT from{c.right / 2, c.bottom / 2}, to{c.right / 2 + 40, c.bottom / 2 + 30};
    const POINT w = worldOf(from);
    tdMouseDown(view_, from.x, from.y, TD_MIDDLE);
    tdMouseMove(view_, to.x, to.y);
    tdMouseUp(view_, to.x, to.y, TD_MIDDLE);
    tdRunUntilIdle();
    look("board_zoom_pan.png");
    const POINT moved = pixelOf(w.x, w.y);
    EXPECT_NEAR(moved.x, to.x, 2);
    EXPECT_NEAR(moved.y, to.y, 2);
    // The pan adds a view to the history after the one from the zoom window.
    EXPECT_EQ(gView.count, 2);
}

}  // namespace

namespace {

// The scroll codes on the current view's position (horizontal: x, width and the horizontal
// range; vertical likewise), with the line divisor 10.
TEST_F(ViewWindow, ScrollCodesMoveAndClampThePosition)
{
    showSquares();
    command(VIEW_CMD_IN);
    click(pixelOf(500, 500));
    const ViewRect start = current();
    // The scroll range is stored relative to the base view, so the base position is added to get
    // limits that compare with a view's x.
    const int32_t lo = gView.base.x + gView.hScroll.min, hi = gView.base.x + gView.hScroll.max;
    struct Case {
        int code;
        int thumb;
        int32_t want;
    };
    // Line and page steps stop at the ends of the range, and a page is one full view width.
    // SB_THUMBPOSITION is clamped, whereas SB_THUMBTRACK takes the thumb as it is. The thumb
    // travels in a 16-bit word, so 30000 fits and -30000 must be read back as a signed value.
    const Case cases[] = {
        {SB_LINELEFT, 0, std::max(lo, start.x - start.width / 10)},
        {SB_LINERIGHT, 0, std::min(hi, start.x + start.width / 10)},
        {SB_PAGELEFT, 0, std::max(lo, start.x - start.width)},
        {SB_PAGERIGHT, 0, std::min(hi, start.x + start.width)},
        {SB_THUMBPOSITION, 100, std::clamp(gView.base.x + 100, lo, hi)},
        {SB_THUMBPOSITION, 30000, hi},
        {SB_THUMBPOSITION, -30000, lo},
        {SB_THUMBTRACK, 30000, gView.base.x + 30000},
        {SB_LEFT, 0, gView.extent.left},
        {SB_RIGHT, 0, gView.extent.left},
    };
    for (const Case &c : cases) {
        // Every code moves the view from where it is, so the start position is restored for each
        // case.
        gView.history[gView.current].x = start.x;
        SendMessageA(view_, WM_HSCROLL, MAKEWPARAM(c.code, c.thumb), 0);
        EXPECT_EQ(current().x, c.want) << "code " << c.code << " thumb " << c.thumb;
    }
    // The end of a scroll moves the thumb and redraws.
    gView.history[gView.current].x = start.x;
    gViewHooks.beforePaint = countBeforePaint;
    gBeforePaints = 0;
    SendMessageA(view_, WM_HSCROLL, SB_ENDSCROLL, 0);
    tdRunUntilIdle();
    // The scroll bar counts from the base view, the reverse of the sum used for lo and hi.
    EXPECT_EQ(GetScrollPos(view_, SB_HORZ), start.x - gView.base.x);
    EXPECT_EQ(gBeforePaints, 1);
}

TEST_F(ViewWindow, ZoomToWorldRectangleAndItsDegenerateCase)
{
    showSquares();
    const int pushes = gView.count;
    const ViewRect before = current();
    // Equal corners span no rectangle to derive a scale from, so the call must leave both the view
    // and the history alone.
    const POINT same[2] = {{400, 400}, {400, 400}};
    viewZoomToRect(same);
    EXPECT_EQ(gView.count, pushes) << "one window point is no rectangle";
    EXPECT_EQ(current().x, before.x);
    EXPECT_EQ(current().width, before.width);
    // The rectangle is square and the view is wide, so the height decides the scale: y 400 comes
    // to the top margin and the 200 units fill the height.
    const POINT corners[2] = {{200, 200}, {400, 400}};
    viewZoomToRect(corners);
    viewOnCommand(frame_, VIEW_CMD_REDRAW);
    tdRunUntilIdle();
    EXPECT_EQ(gView.count, pushes + 1);
    const POINT ll = pixelOf(200, 200), ur = pixelOf(400, 400);
    EXPECT_NEAR(ur.y, VIEW_MARGIN, 2);
    EXPECT_NEAR(ll.y - ur.y, gView.viewHeight, 3);
}

TEST_F(ViewWindow, ProgrammaticPanHasAOnePercentFloor)
{
    showSquares();
    command(VIEW_CMD_IN);
    click(pixelOf(500, 500));
    const ViewRect before = current();
    const int pushes = gView.count;
    // The rectangle is read as a drag from its left, top corner to its right, bottom corner, here
    // one pixel each way.
    RECT tiny{100, 100, 101, 101};
    viewPanBy(&tiny);
    EXPECT_EQ(gView.count, pushes);
    EXPECT_EQ(current().x, before.x);
    // The world point at the start of the drag must end at 150,130, where the drag ends.
    const POINT world = worldOf({100, 100});
    RECT drag{100, 100, 150, 130};
    viewPanBy(&drag);
    viewOnCommand(frame_, VIEW_CMD_REDRAW);
    const POINT now = pixelOf(world.x, world.y);
    EXPECT_NEAR(now.x, 150, 2);
    EXPECT_NEAR(now.y, 130, 2);
}

TEST_F(ViewWindow, EscEndsTheToolAndTheMeasurement)
{
    showSquares();
    viewOnCommand(frame_, VIEW_CMD_MEASURE);
    // Stands for a measurement that is under way, without making the clicks for it.
    gMeasure.count = 1;
    gViewLeftSeen = 1;
    tdKeyPress(VK_ESCAPE);
    tdRunUntilIdle();
    EXPECT_EQ(gMeasure.count, 0);
    EXPECT_EQ(gViewLeftSeen, 0);
    EXPECT_EQ(gViewTool, 0) << "Esc switches the tool off";
}

}  // namespace
