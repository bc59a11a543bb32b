// Composition of layer-group members: where a member drew, the result is the background
// ORed with the member's colour; elsewhere what was there before stays, also when the
// member drew nothing. Point tests against the shrunk client rectangle.
#include <gtest/gtest.h>

#include "common/app_services.h"
#include "display_test_util.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/view_marks.h"

namespace {

const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF BLACK = RGB(0, 0, 0);
const COLORREF GREEN = RGB(0, 255, 0);
const COLORREF RED = RGB(255, 0, 0);

void fill(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

class ViewMarks : public ::testing::Test {
protected:
    void SetUp() override
    {
        viewResetState();
        viewSetWorldExtents(0, 0, 1000, 1000, 1000);
        testSetClient(40, 40);
        saved_ = gBackgroundColor;
    }
    void TearDown() override { gBackgroundColor = saved_; }
    COLORREF saved_{};
};

TEST_F(ViewMarks, MemberPixelsAreMergedOverEarlierPicture)
{
    gBackgroundColor = BLACK;
    TestCanvas canvas(40, 40);
    fill(canvas.dc, {0, 0, 40, 40}, BLACK);
    fill(canvas.dc, {0, 0, 20, 40}, GREEN);  // the picture before the group
    viewBeginComposite(canvas.dc);
    viewClearRect(canvas.dc);
    EXPECT_EQ(canvas.at(5, 5), BLACK);       // cleared to the background
    fill(canvas.dc, {10, 10, 30, 30}, RED);  // the member
    viewMergeComposite(canvas.dc);
    viewClearRect(canvas.dc);
    // A second member that draws nothing changes nothing.
    viewMergeComposite(canvas.dc);
    viewEndComposite(canvas.dc);
    EXPECT_EQ(canvas.at(5, 5), GREEN);  // earlier picture kept
    EXPECT_EQ(canvas.at(15, 15), RED);  // the member over it (background black OR red)
    EXPECT_EQ(canvas.at(25, 25), RED);
    EXPECT_EQ(canvas.at(35, 35), BLACK);
}

TEST_F(ViewMarks, MemberColourIsOredWithTheBackground)
{
    gBackgroundColor = RGB(0, 0, 255);
    TestCanvas canvas(40, 40);
    fill(canvas.dc, {0, 0, 40, 40}, WHITE);
    viewBeginComposite(canvas.dc);
    viewClearRect(canvas.dc);
    fill(canvas.dc, {10, 10, 30, 30}, RED);
    viewMergeComposite(canvas.dc);
    viewEndComposite(canvas.dc);
    EXPECT_EQ(canvas.at(20, 20), RGB(255, 0, 255));
    EXPECT_EQ(canvas.at(5, 5), WHITE);
}

TEST_F(ViewMarks, ClientPointTests)
{
    struct Case {
        POINT p;
        int inside;
    };
    // Client 40 x 40: the shrunk rectangle is (2, 2)-(37, 37).
    const Case cases[] = {{{2, 2}, 1}, {{1, 20}, 0}, {{36, 36}, 1}, {{37, 20}, 0}, {{20, 37}, 0}};
    for (const auto &c : cases) {
        POINT p = c.p;
        EXPECT_EQ(viewDevicePointInClient(&p), c.inside) << c.p.x << "," << c.p.y;
    }
}

TEST_F(ViewMarks, QueryMarkerIsStored)
{
    viewSetQueryMarker(120, -40, 6);
    int32_t x = 0, y = 0, h = 0;
    viewGetQueryMarker(&x, &y, &h);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, -40);
    EXPECT_EQ(h, 6);
    viewGetQueryMarker(nullptr, nullptr, &h);  // out-parameters are optional
    EXPECT_EQ(h, 6);
}

}  // namespace
