// The marks and the saved picture in a real view window with a job shown: the update-rectangle
// point test, XOR crosses that erase themselves, the plain pick cross covered again by the
// saved picture, the picture saved anew after a redraw, the renderer's poll hook and the
// keyboard focus after Regen.
#include "view_window_fixture.h"

#include <vector>

#include "viewer/display/vertex_query.h"

using namespace viewtest;

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);

class ViewMarksWindow : public ViewWindowTest {
protected:
    void TearDown() override
    {
        gDrawAbort = 0;
        ViewWindowTest::TearDown();
    }
    // Window units of a client pixel, through the view's own context.
    POINT windowOf(POINT pixel) const
    {
        HDC dc = viewGetDC(view_, HDC{}, nullptr);
        EXPECT_TRUE(dc);
        if (dc) {
            DPtoLP(dc, &pixel, 1);
            ReleaseDC(view_, dc);
        }
        return pixel;
    }
    static COLORREF inverted(COLORREF c)
    {
        return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
    }
    // The cursor off, so that the pictures compared below hold only what the test draws.
    void cursorOff()
    {
        viewXorCursor(0, nullptr);
        ASSERT_EQ(gViewCursor.on, 0);
    }
    void repaintFromBacking()
    {
        ASSERT_EQ(gBackingValid, 1);
        InvalidateRect(view_, nullptr, FALSE);
        tdRunUntilIdle();
    }
};

TEST_F(ViewMarksWindow, PointInUpdateRectTestsClientPixelsOfWindowPoints)
{
    showSquares();
    gViewUpdateRect = {10, 20, 60, 50};
    struct Case {
        POINT pixel;
        int inside;
    } cases[] = {
        {{10, 20}, 1}, {{59, 49}, 1}, {{35, 30}, 1},  // corners and middle
        {{60, 30}, 0}, {{35, 50}, 0},                 // right and bottom edges are outside
        {{9, 30}, 0},  {{35, 19}, 0}, {{200, 200}, 0},
    };
    for (const Case &c : cases) {
        const POINT w = windowOf(c.pixel);
        EXPECT_EQ(viewPointInUpdateRect(view_, w.x, w.y), c.inside) << c.pixel.x << "," << c.pixel.y;
    }
}

TEST_F(ViewMarksWindow, QueryMarkerIsDrawnAgainOnlyWhenItsPointIsUpdated)
{
    showSquares();
    cursorOff();
    const POINT q = pixelOf(500, 500);
    const POINT w = windowOf(q);
    const POINT arm{q.x + 4, q.y};
    const COLORREF plain = pixel(arm);
    viewXorQueryCross(1, w.x, w.y);
    ASSERT_EQ(pixel(arm), inverted(plain));
    // A copy-back paint of a corner away from the marker copies the whole saved picture (the
    // kept window context is not clipped to the update) but draws the marker only where the
    // paint updates: here it is not drawn again.
    RECT corner{0, 0, 20, 20};
    InvalidateRect(view_, &corner, FALSE);
    tdRunUntilIdle();
    EXPECT_EQ(gViewQueryMarker.shown, 1);
    EXPECT_EQ(pixel(arm), plain);
    // A paint over the marker copies the saved picture back and draws the marker again.
    repaintFromBacking();
    EXPECT_EQ(gViewQueryMarker.shown, 1);
    EXPECT_NE(pixel(arm), plain);
}

TEST_F(ViewMarksWindow, CursorCrossDrawnTwiceLeavesThePicture)
{
    showSquares();
    cursorOff();
    const Picture before = picture();
    const POINT p = pixelOf(500, 500);  // inside the red square
    const POINT onArm[] = {{p.x + 8, p.y}, {p.x - 8, p.y}, {p.x, p.y + 8}, {p.x, p.y - 8}};
    const POINT offArm{p.x + 8, p.y + 8};
    viewXorCursor(1, &p);
    EXPECT_EQ(gViewCursor.on, 1);
    EXPECT_EQ(gViewCursor.position.x, p.x);
    EXPECT_EQ(gViewCursor.position.y, p.y);
    for (POINT a : onArm) EXPECT_EQ(pixel(a), inverted(before.at(a))) << a.x << "," << a.y;
    EXPECT_EQ(pixel(offArm), before.at(offArm));
    // Drawing it on again does nothing; off erases it exactly.
    viewXorCursor(1, &p);
    for (POINT a : onArm) EXPECT_EQ(pixel(a), inverted(before.at(a)));
    viewXorCursor(0, nullptr);
    EXPECT_EQ(picture().pixels, before.pixels);
    viewXorCursor(0, nullptr);
    EXPECT_EQ(picture().pixels, before.pixels);
}

TEST_F(ViewMarksWindow, QueryCrossDrawnTwiceLeavesThePicture)
{
    showSquares();
    cursorOff();
    const Picture before = picture();
    const POINT q = pixelOf(300, 300);  // the corner of the blue square: two colours under it
    const POINT w = windowOf(q);
    viewXorQueryCross(1, w.x, w.y);
    EXPECT_EQ(gViewQueryMarker.shown, 1);
    EXPECT_EQ(gViewQueryMarker.x, w.x);
    EXPECT_EQ(gViewQueryMarker.y, w.y);
    const POINT arms[] = {{q.x + 4, q.y}, {q.x - 4, q.y}, {q.x, q.y + 4}, {q.x, q.y - 4}};
    for (POINT a : arms) EXPECT_EQ(pixel(a), inverted(before.at(a))) << a.x << "," << a.y;
    EXPECT_EQ(pixel({q.x + 4, q.y + 4}), before.at({q.x + 4, q.y + 4}));
    viewXorQueryCross(1, w.x, w.y);  // already shown: nothing
    viewXorQueryCross(0, 0, 0);      // erased at the stored point
    EXPECT_EQ(gViewQueryMarker.shown, 0);
    EXPECT_EQ(picture().pixels, before.pixels);
}

TEST_F(ViewMarksWindow, SavedPictureRestoresWhatThePickCrossCovered)
{
    showSquares();
    cursorOff();
    const Picture before = picture();
    const POINT p = pixelOf(1000, 500);  // on the red square's right edge
    const POINT arm{p.x, p.y + 4};
    ASSERT_EQ(before.at(arm), RED);
    // Restored directly, and by a paint served from the saved picture.
    for (int byPaint = 0; byPaint < 2; ++byPaint) {
        viewXorPickMark(p);
        EXPECT_EQ(pixel(arm), BLACK);  // drawn plainly, black on a white background
        EXPECT_EQ(pixel(p), BLACK);
        if (byPaint) repaintFromBacking();
        else viewRestoreBacking(1);
        cursorOff();  // a paint draws the cursor again
        EXPECT_EQ(pixel(arm), RED) << byPaint;
        EXPECT_EQ(picture().pixels, before.pixels) << byPaint;
    }
}

TEST_F(ViewMarksWindow, PickCrossIsWhiteOnABlackBackground)
{
    gBackgroundColor = BLACK;
    gdiSetSlotColour(PEN_SLOT_BACKGROUND, gBackgroundColor);
    showSquares();
    cursorOff();
    const POINT p = pixelOf(600, 600);  // inside the red outline: background
    ASSERT_EQ(pixel({p.x + 4, p.y}), BLACK);
    viewXorPickMark(p);
    EXPECT_EQ(pixel({p.x + 4, p.y}), WHITE);
    // The XOR crosses are white as well: they show white on black and go away again.
    const POINT w = windowOf(p);
    viewRestoreBacking(1);
    viewXorQueryCross(1, w.x, w.y);
    EXPECT_EQ(pixel({p.x + 4, p.y}), WHITE);
    viewXorQueryCross(0, 0, 0);
    EXPECT_EQ(pixel({p.x + 4, p.y}), BLACK);
}

TEST_F(ViewMarksWindow, PaintAfterRedrawSavesThePictureAgain)
{
    showSquares();
    cursorOff();
    const POINT p = pixelOf(1000, 500);  // on the red square's right edge
    const POINT arm{p.x, p.y + 4};
    ASSERT_EQ(pixel(arm), RED);
    gLayerTable[0].color = RGB(0, 160, 0);
    // While the saved picture is valid a paint copies it back: still red.
    repaintFromBacking();
    EXPECT_EQ(pixel(arm), RED);
    // Redraw drops it; the next paint draws the layers and saves the new picture.
    command(VIEW_CMD_REDRAW);
    EXPECT_EQ(gBackingValid, 1);
    cursorOff();
    EXPECT_EQ(pixel(arm), RGB(0, 160, 0));
    viewXorPickMark(p);
    ASSERT_EQ(pixel(arm), BLACK);
    viewRestoreBacking(1);
    EXPECT_EQ(pixel(arm), RGB(0, 160, 0));
}

// ---- The renderer's poll hook --------------------------------------------------------------

int gPollCalls = 0;
bool gPollAborts = false;
int pollHook()
{
    ++gPollCalls;
    if (gPollAborts) gDrawAbort = 1;
    return 0;
}

TEST_F(ViewMarksWindow, RendererPollCallsTheDrawPollHook)
{
    // 400 small red boxes, drawn in order: the last one is reached only by a walk that
    // went past its first poll.
    std::vector<std::vector<int32_t>> boxes;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 20; ++col)
            boxes.push_back(box(col * 50, row * 50, col * 50 + 40, row * 50 + 40));
    boundaryLayer(0, RED, boxes);
    showJob();
    cursorOff();
    const POINT last = pixelOf(990, 970);  // the last box's right edge
    ASSERT_EQ(pixel(last), RED);

    struct Case {
        bool abort;
        COLORREF lastBox;
    } cases[] = {{false, RED}, {true, WHITE}};
    for (const Case &c : cases) {
        gPollCalls = 0;
        gPollAborts = c.abort;
        gViewHooks.drawPoll = pollHook;
        command(VIEW_CMD_REDRAW);
        gViewHooks.drawPoll = nullptr;
        cursorOff();
        EXPECT_EQ(pixel(last), c.lastBox) << c.abort;
        EXPECT_EQ(gPollCalls % 2, 0) << "the hook runs twice at each poll";
        if (c.abort) EXPECT_EQ(gPollCalls, 2) << "the walk stops at the poll whose hook aborted it";
        else EXPECT_GE(gPollCalls, 4) << "400 elements pass at least two polls";
        gDrawAbort = 0;
    }
}

// ---- Focus after Regen ------------------------------------------------------------------------

TEST_F(ViewMarksWindow, ViewKeepsTheFocusAfterTheFillToggle)
{
    showSquares();
    enum Trigger { KEY_F, FILL_BUTTON };
    for (Trigger t : {KEY_F, FILL_BUTTON}) {
        SetFocus(view_);
        const int fill = gFillMode;
        if (t == KEY_F) {
            tdTypeText("f");
        } else {
            HWND button = GetDlgItem(gVuTBarWnd, VU_TBAR_FILL);
            ASSERT_TRUE(button);
            tdClick(button, 5, 5);
        }
        tdRunUntilIdle();
        EXPECT_NE(gFillMode, fill) << t;
        EXPECT_TRUE(IsWindowEnabled(frame_)) << t;
        EXPECT_EQ(GetFocus(), view_) << t;
        // The next key reaches the view: F toggles back.
        tdTypeText("f");
        tdRunUntilIdle();
        EXPECT_EQ(gFillMode, fill) << t;
        EXPECT_EQ(GetFocus(), view_) << t;
    }
}

}  // namespace
