// The drag pan through the view's hooks (middle button, and the left button on request) and
// the overlay kit: XOR and plain lines in the pick colour, the saved copies of the view.
#include "view_window_fixture.h"

using namespace viewtest;

namespace {

class ViewPan : public ViewWindowTest {
protected:
    // Plays a whole drag: a move to the start, the press, a move to the halfway point, a move to
    // the end and the release. Messages are run only at the end, so a test that looks at the
    // picture during a drag has to send the steps itself.
    void drag(POINT from, POINT to, TdButton button)
    {
        tdMouseMove(view_, from.x, from.y);
        tdMouseDown(view_, from.x, from.y, button);
        tdMouseMove(view_, (from.x + to.x) / 2, (from.y + to.y) / 2);
        tdMouseMove(view_, to.x, to.y);
        tdMouseUp(view_, to.x, to.y, button);
        tdRunUntilIdle();
    }
};

int gSelectionHook = 0;
// Only its address matters here: the test puts it in the left-button slots to see whether they are
// emptied.
int selectionHook(HDC, LPARAM) { return ++gSelectionHook, 1; }

TEST_F(ViewPan, MiddleDragMovesThePictureWithTheMouse)
{
    showSquares();
    ASSERT_EQ(panInstall(), 0);
    command(VIEW_CMD_IN);
    click(pixelOf(500, 500));
    // Counted after the zoom, so that the comparison below sees only what the pan pushes.
    const int pushes = gView.count;
    const POINT from{220, 150}, to{160, 110};
    // The world point under the press is taken before the drag. After it, that same point must lie
    // under the release pixel, with 2 pixels allowed for rounding between world and window.
    const POINT world = worldOf(from);
    drag(from, to, TD_MIDDLE);
    look("pan_drag.png");
    const POINT now = pixelOf(world.x, world.y);
    EXPECT_NEAR(now.x, to.x, 2);
    EXPECT_NEAR(now.y, to.y, 2);
    // A full history does not grow, so the expected count is capped at VIEW_HISTORY_MAX.
    EXPECT_EQ(gView.count, std::min(pushes + 1, VIEW_HISTORY_MAX));
    EXPECT_EQ(panDragging(), 0);
    EXPECT_EQ(gViewHooks.mouseMove, nullptr) << "the move hook lives only during a drag";
    EXPECT_EQ(gBackingValid, 1) << "the pan redrew the view";
}

TEST_F(ViewPan, PressAndReleaseWithoutMovingPansByNothing)
{
    showSquares();
    panInstall();
    const ViewRect before = current();
    // A press and release on the same pixel must not add a history entry, or the user would later
    // step back to an identical view.
    const int pushes = gView.count;
    tdMouseDown(view_, 200, 150, TD_MIDDLE);
    tdMouseUp(view_, 200, 150, TD_MIDDLE);
    tdRunUntilIdle();
    EXPECT_EQ(current().x, before.x);
    EXPECT_EQ(current().y, before.y);
    EXPECT_EQ(gView.count, pushes);
}

TEST_F(ViewPan, ReleaseWithoutPressIsNotConsumed)
{
    showSquares();
    panInstall();
    // With no drag running both handlers return 0, which leaves the event to the view's own tools.
    EXPECT_EQ(panOnButtonUp(HDC{}, MAKELPARAM(10, 10)), 0);
    EXPECT_EQ(panOnMouseMove(HDC{}, MAKELPARAM(10, 10)), 0);
}

TEST_F(ViewPan, LeftButtonPanOnAndOff)
{
    showSquares();
    command(VIEW_CMD_IN);
    click(pixelOf(500, 500));
    panSetLeftButton(1);
    EXPECT_EQ(panGetLeftButton(), 1);
    const POINT from{200, 160}, to{260, 190};
    const POINT world = worldOf(from);
    drag(from, to, TD_LEFT);
    const POINT now = pixelOf(world.x, world.y);
    EXPECT_NEAR(now.x, to.x, 2);
    EXPECT_NEAR(now.y, to.y, 2);
    // Off empties both left-button hooks, whoever had installed them.
    gViewHooks.leftDown = selectionHook;
    gViewHooks.leftUp = selectionHook;
    panSetLeftButton(0);
    EXPECT_EQ(gViewHooks.leftDown, nullptr);
    EXPECT_EQ(gViewHooks.leftUp, nullptr);
    EXPECT_EQ(panGetLeftButton(), 0);
}

TEST_F(ViewPan, XorLineDrawnTwiceErasesAndPlainLineStays)
{
    showSquares();
    // A horizontal line from x 30 to 130. The tests sample it at x 80, well away from both ends.
    const POINT line[2] = {{30, 40}, {130, 40}};
    ASSERT_EQ(pixel({80, 40}), WHITE);
    ovlXorLine(line, 1);
    // XOR with the (white) background turns white into black.
    EXPECT_EQ(pixel({80, 40}), RGB(0, 0, 0));
    EXPECT_EQ(pixel({130, 40}), WHITE) << "the last pixel is not drawn";
    ovlXorLine(line, 1);
    EXPECT_EQ(pixel({80, 40}), WHITE);
    ovlXorLine(line, 0);
    EXPECT_EQ(pixel({80, 40}), RGB(0, 0, 0)) << "a plain line is black on a light background";
    const RECT r{50, 60, 90, 100};
    // The four points are the middles of the sides. The right side lies on x 90 and the bottom on
    // y 100, the rectangle's own edges and not one pixel inside them as with GDI's Rectangle.
    ovlXorRect(&r, 0);
    for (POINT p : {POINT{70, 60}, POINT{90, 80}, POINT{70, 100}, POINT{50, 80}})
        EXPECT_EQ(pixel(p), RGB(0, 0, 0));
}

TEST_F(ViewPan, OnABlackBackgroundOverlayAndDragLinesAreWhite)
{
    gBackgroundColor = RGB(0, 0, 0);
    showSquares();
    const POINT line[2] = {{30, 40}, {130, 40}};
    ASSERT_EQ(pixel({80, 40}), RGB(0, 0, 0));
    ovlXorLine(line, 0);
    EXPECT_EQ(pixel({80, 40}), WHITE);
    // XOR over the white line just drawn: white with white gives black, so the line vanishes into
    // the background.
    ovlXorLine(line, 1);
    EXPECT_EQ(pixel({80, 40}), RGB(0, 0, 0));
    // The drag line while the middle button is held.
    panInstall();
    // The steps are sent one by one because the line has to be sampled while the button is still
    // down. It runs from x 40 to 140, so x 90 is its middle.
    tdMouseDown(view_, 40, 200, TD_MIDDLE);
    tdMouseMove(view_, 40, 200);
    tdMouseMove(view_, 140, 200);
    tdRunUntilIdle();
    EXPECT_EQ(pixel({90, 200}), WHITE);
    tdMouseUp(view_, 140, 200, TD_MIDDLE);
    tdRunUntilIdle();
}

TEST_F(ViewPan, UseBackgroundTakesTheBackgroundForEveryLine)
{
    gBackgroundColor = RGB(0, 0, 0);
    showSquares();
    ovlUseBackground(1);
    const POINT line[2] = {{30, 40}, {130, 40}};
    ovlXorLine(line, 0);
    EXPECT_EQ(pixel({80, 40}), RGB(0, 0, 0)) << "drawn in the background colour";
    // The setting outlasts the call, so it is switched off again for whatever draws next.
    ovlUseBackground(0);
}

TEST_F(ViewPan, OneSlotHoldsACopyAndRestoresIt)
{
    showSquares();
    const POINT edge = pixelOf(1000, 500);
    ASSERT_EQ(pixel(edge), RED);
    ovlSaveSlot(3);
    ovlSaveSlot(5);
    EXPECT_FALSE(gOverlaySlots[3].windowDC) << "saving one slot lets the others go";
    ASSERT_TRUE(gOverlaySlots[5].windowDC);
    EXPECT_EQ(gOverlaySlots[5].width, client().right);
    EXPECT_EQ(gOverlaySlots[5].height, client().bottom);
    // A vertical line through the sampled pixel, 20 pixels to each side, changes it from red and
    // gives the restore something to undo.
    const POINT line[2] = {{edge.x, edge.y - 20}, {edge.x, edge.y + 20}};
    ovlXorLine(line, 1);
    ASSERT_NE(pixel(edge), RED);
    // The pixel must still be changed after this, so the red that comes back below can only come
    // from slot 5.
    ovlRestoreSlot(3);  // holds nothing: draws nothing
    EXPECT_NE(pixel(edge), RED);
    ovlRestoreSlot(5);
    EXPECT_EQ(pixel(edge), RED);
    ovlClearSlots();
    for (const OverlaySlot &s : gOverlaySlots) EXPECT_FALSE(s.windowDC);
    ovlRestoreSlot(40);  // out of range: nothing
}

TEST_F(ViewPan, RecapturedBackingIsWhatTheNextPaintCopiesBack)
{
    showSquares();
    const POINT line[2] = {{30, 40}, {130, 40}};
    ovlXorLine(line, 0);
    // The line was drawn on the window alone. Without the recapture, the next paint would copy the
    // older picture back over it.
    ovlRecaptureBacking();
    InvalidateRect(view_, nullptr, FALSE);
    tdRunUntilIdle();
    EXPECT_EQ(pixel({80, 40}), RGB(0, 0, 0)) << "the line is part of the saved picture now";
}

}  // namespace
