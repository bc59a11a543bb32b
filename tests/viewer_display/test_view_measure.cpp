// Measuring in the view: two clicks without vertex snapping, and with it: a left click
// searches a vertex near the cursor, the right button or the A key takes it, two takes give
// the result; a click far from every vertex shows the invalid-point text and beeps.
#include "view_window_fixture.h"

#include <cstring>
#include <string>

#include "viewer/display/vertex_query.h"

using namespace viewtest;

namespace {

class ViewMeasure : public ViewWindowTest {
protected:
    // A few pixels off the vertex, inside the query box of 8 pixels.
    POINT near(int32_t x, int32_t y)
    {
        POINT p = pixelOf(x, y);
        return {p.x + 3, p.y - 2};
    }
    std::string infoLower()
    {
        char text[256] = "";
        GetDlgItemTextA(gViewInfoWnd, VIEW_INFO_LOWER, text, sizeof text);
        return text;
    }
};

int gRightHooks = 0;
int countRightUp(HDC, LPARAM) { return ++gRightHooks, 1; }

TEST_F(ViewMeasure, TwoClicksWithoutSnapping)
{
    showSquares();
    viewOnCommand(frame_, VIEW_CMD_MEASURE);
    EXPECT_STREQ(gViewHint, "Click mouse button at a measure WINDOW corner");
    const POINT a = pixelOf(200, 200), b = pixelOf(500, 600);
    click(a);
    tdMouseMove(view_, b.x, b.y);
    click(b);
    const POINT wa = worldOf(a), wb = worldOf(b);
    char dx[VIEW_COORD_TEXT_MAX], dy[VIEW_COORD_TEXT_MAX];
    viewFormatCoord(wb.x - wa.x, dx);
    viewFormatCoord(wb.y - wa.y, dy);
    const std::string hint = gViewHint;
    EXPECT_EQ(hint.rfind("Dist = ", 0), 0u) << hint;
    EXPECT_NE(hint.find(std::string("\r\ndX = ") + dx + "\r\n"), std::string::npos) << hint;
    EXPECT_NE(hint.find(std::string("\r\ndY = ") + dy + "\r\n"), std::string::npos) << hint;
    EXPECT_TRUE(IsWindowVisible(gViewInfoWnd));
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_MEASURE) << "measure stays selected";
}

TEST_F(ViewMeasure, SnapsToVerticesWithTheRightButtonAndTheAKey)
{
    showSquares();
    gSnapEndPoint = 1;
    viewOnCommand(frame_, VIEW_CMD_MEASURE);
    gViewHooks.rightUp = countRightUp;
    gRightHooks = 0;
    const POINT a = near(100, 100), b = near(300, 300);
    click(a);
    EXPECT_EQ(gViewLeftSeen, 1) << "a vertex was found near the click";
    EXPECT_EQ(viewMeasureSnapPending(), 1);
    // The right button takes it; the right-button hook would swallow the release, so the A
    // key (which goes around the hook) is the way here.
    tdKeyPress('A');
    tdRunUntilIdle();
    EXPECT_EQ(gRightHooks, 0) << "the A key goes around the right-button hook";
    ASSERT_EQ(gMeasure.count, 1);
    EXPECT_EQ(gMeasure.points[0].x, 100);
    EXPECT_EQ(gMeasure.points[0].y, 100);
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_BAND);
    tdMouseMove(view_, b.x, b.y);
    click(b);
    gViewHooks.rightUp = nullptr;
    tdMouseDown(view_, b.x, b.y, TD_RIGHT);
    tdMouseUp(view_, b.x, b.y, TD_RIGHT);
    tdRunUntilIdle();
    EXPECT_EQ(gMeasure.count, 0) << "two takes complete the measurement";
    EXPECT_STREQ(gViewHint, "First Point:\r\n   (0.100,0.100)\r\nSecond Point:\r\n   (0.300,0.300)\r\n"
                            "Dist = 0.283\r\ndX = 0.200\r\ndY = 0.200\r\n(dX * dY)=0.040000");
    EXPECT_STREQ(gViewInfoCaption, "VERTEX SEARCH");
    EXPECT_EQ(gViewTool, (int)VIEW_CMD_MEASURE);
}

TEST_F(ViewMeasure, ClickAwayFromVerticesShowsInvalidPointAndBeeps)
{
    showSquares();
    gSnapEndPoint = 1;
    viewOnCommand(frame_, VIEW_CMD_MEASURE);
    viewInfoSetText("CAP", "before");
    const int beeps = tdBeepCount();
    click(pixelOf(650, 450));
    EXPECT_EQ(tdBeepCount(), beeps + 1);
    EXPECT_EQ(gViewLeftSeen, 0);
    EXPECT_EQ(infoLower(), "before\r\nInvalid point.  Click on insertion\r\nor end point");
    DWORD start = 0, end = 0;
    SendDlgItemMessageA(gViewInfoWnd, VIEW_INFO_LOWER, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 56u);
    EXPECT_STREQ(gViewInfoCaption, "CAP") << "the stored caption is put back";
    EXPECT_STREQ(gViewInfoText, "before");
    // The right button then takes nothing.
    tdMouseDown(view_, 10, 10, TD_RIGHT);
    tdMouseUp(view_, 10, 10, TD_RIGHT);
    tdRunUntilIdle();
    EXPECT_EQ(gMeasure.count, 0);
}

TEST_F(ViewMeasure, ProgrammaticMeasureSnapsToTheGrid)
{
    showSquares();
    gGridSnapOn = 1;
    gGridSpacing = 100;
    const POINT a = pixelOf(190, 210), b = pixelOf(420, 680);
    RECT r{a.x, a.y, b.x, b.y};
    viewMeasureRect(&r);
    EXPECT_EQ(gViewPickRect.x1, 200);
    EXPECT_EQ(gViewPickRect.y1, 200);
    EXPECT_EQ(gViewPickRect.x2, 400);
    EXPECT_EQ(gViewPickRect.y2, 700);
    EXPECT_EQ(std::string(gViewHint).rfind("Dist = 0.539\r\ndX = 0.200\r\ndY = 0.500\r\n", 0), 0u)
        << gViewHint;
}

}  // namespace
