// Text through the font engine: extents and metrics, the pixels TextOut and DrawText touch,
// alignment, mnemonic prefixes, clipping and sizes in points and pixels.
#include "gdi_canvas.h"

#include <cstring>

namespace {

// Selects a new font into a DC for one scope and puts the old one back at the end. Members
// initialise in declaration order, so font has to stay declared before old, whose initialiser
// selects it. Declare a FontIn after the Canvas whose DC it borrows, so that it is destroyed
// first.
struct FontIn {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    // height follows the GDI convention: a negative value asks for the character height, a
    // positive one for the whole cell including internal leading. It is in logical units, so the
    // DC's mapping mode scales it.
    FontIn(HDC d, int height, int weight = FW_NORMAL)
        : dc(d), font(CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans")),
          old(SelectObject(d, font))
    {
    }
    ~FontIn()
    {
        // The old object goes back first, because a font must not be deleted while it is still
        // selected into a DC.
        SelectObject(dc, old);
        DeleteObject(font);
    }
};

TEST(GdiText, ExtentGrowsWithTheTextAndMatchesMetrics)
{
    Canvas c(10, 10);
    FontIn f(c.dc, -16);
    SIZE w1{}, w2{}, e{}, abc{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "W", 1, &w1));
    GetTextExtentPoint32A(c.dc, "WW", 2, &w2);
    GetTextExtentPoint32A(c.dc, "", 0, &e);
    GetTextExtentPoint32A(c.dc, "abc", 3, &abc);
    EXPECT_GT(w1.cx, 5);
    // Advances add up exactly: a second W costs the same width as the first, with no rounding or
    // overhang per string.
    EXPECT_EQ(w2.cx, 2 * w1.cx);
    // An empty string has no width, but it still reports a full line height, as the check on e.cy
    // below requires.
    EXPECT_EQ(e.cx, 0);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_EQ(w1.cy, tm.tmHeight);
    EXPECT_EQ(e.cy, tm.tmHeight);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);  // character height as asked
    EXPECT_GT(tm.tmAveCharWidth, 3);
    EXPECT_GE(tm.tmMaxCharWidth, w1.cx);
    // Holds only for a proportional face; a fixed-pitch substitute would make both sides equal.
    EXPECT_LT(abc.cx, 3 * w1.cx);
}

TEST(GdiText, PointSizesAndCellHeights)
{
    Canvas c(10, 10);
    ASSERT_EQ(GetDeviceCaps(c.dc, LOGPIXELSY), 96);
    // Points to pixels in integer arithmetic, where 36 is half the divisor and rounds to nearest.
    // For 12 points at 96 dpi: 12 * 96 = 1152, plus 36 is 1188, divided by 72 and truncated gives
    // 16, negated because a character height is wanted.
    int twelvePoint = -(12 * GetDeviceCaps(c.dc, LOGPIXELSY) + 36) / 72;
    EXPECT_EQ(twelvePoint, -16);
    TEXTMETRICA small{}, big{}, cell{};
    {
        // Each font lives in its own block, so it is deselected before the next is created; the
        // metrics survive as plain copies.
        FontIn f(c.dc, -10);
        GetTextMetricsA(c.dc, &small);
    }
    {
        FontIn f(c.dc, twelvePoint * 2);
        GetTextMetricsA(c.dc, &big);
    }
    {
        FontIn f(c.dc, 30);  // positive: the cell height
        GetTextMetricsA(c.dc, &cell);
    }
    EXPECT_EQ(small.tmHeight - small.tmInternalLeading, 10);
    EXPECT_EQ(big.tmHeight - big.tmInternalLeading, 32);
    // Fitting a face into a cell leaves some rounding, so one pixel either way is accepted.
    EXPECT_NEAR(cell.tmHeight, 30, 1);
    EXPECT_GT(big.tmAveCharWidth, small.tmAveCharWidth);
}

// Text changes pixels inside, and only inside, the box its extent reports.
TEST(GdiText, TextOutStaysInsideItsExtent)
{
    // The samples cover descenders and brackets, wide slanted capitals, a single thin letter and
    // bytes above 0x7F, which strlen counts one by one.
    const char *samples[] = {"Hello, World", "jgpq|[]", "WAVE 0123456789", "i", "\xE9\xE8\xFC \x80"};
    for (const char *text : samples) {
        for (int mode : {TRANSPARENT, OPAQUE}) {
            SCOPED_TRACE(testing::Message() << text << " mode " << mode);
            // A fresh canvas for each text and mode keeps earlier output out of the measured box.
            Canvas c(300, 60);
            FontIn f(c.dc, -20);
            SetBkMode(c.dc, mode);
            SetBkColor(c.dc, RGB(200, 220, 255));
            SetTextColor(c.dc, RGB(0, 0, 128));
            int len = int(std::strlen(text));
            SIZE ext{};
            GetTextExtentPoint32A(c.dc, text, len, &ext);
            ASSERT_TRUE(TextOutA(c.dc, 17, 9, text, len));
            // The box is half-open: right and bottom lie one past the last changed pixel, so they
            // can be compared directly with origin plus extent.
            RECT box = changedBox(c, WHITE);
            // An empty box has a right edge of -1 and would slip through the upper bounds below,
            // so it has to be ruled out first.
            ASSERT_LT(box.left, box.right) << "nothing drawn";
            EXPECT_GE(box.left, 17);
            EXPECT_GE(box.top, 9);
            EXPECT_LE(box.right, 17 + ext.cx);
            EXPECT_LE(box.bottom, 9 + ext.cy);
            if (mode == OPAQUE) {  // the whole cell box takes the background
                EXPECT_EQ(box.left, 17);
                EXPECT_EQ(box.top, 9);
                EXPECT_EQ(box.right, 17 + ext.cx);
                EXPECT_EQ(box.bottom, 9 + ext.cy);
            }
        }
    }
}

TEST(GdiText, SizesFollowTheIsotropicMapping)
{
    Canvas c(200, 60);
    SetMapMode(c.dc, MM_ISOTROPIC);
    // 1000 logical units map to 100 pixels, so one pixel is ten units. Isotropic mode adjusts the
    // viewport extent against the window extent, which is why the window extent is set first.
    SetWindowExtEx(c.dc, 1000, 1000, nullptr);
    SetViewportExtEx(c.dc, 100, 100, nullptr);
    FontIn f(c.dc, -160);  // 16 pixels at a tenth
    TEXTMETRICA tm{};
    GetTextMetricsA(c.dc, &tm);
    Canvas plain(10, 10);
    FontIn g(plain.dc, -16);
    TEXTMETRICA pm{};
    GetTextMetricsA(plain.dc, &pm);
    // The allowance of 10 logical units is one device pixel.
    EXPECT_NEAR(tm.tmHeight, pm.tmHeight * 10, 10);
    SIZE logical{}, pixels{};
    GetTextExtentPoint32A(c.dc, "Scale", 5, &logical);
    GetTextExtentPoint32A(plain.dc, "Scale", 5, &pixels);
    EXPECT_NEAR(logical.cx, pixels.cx * 10, 10);
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, BLACK);
    TextOutA(c.dc, 100, 100, "Scale", 5);  // device 10, 10
    RECT box = changedBox(c, WHITE);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right - box.left, pixels.cx);
}

TEST(GdiText, ManySizesInTurnMeasureConsistently)
{
    Canvas c(10, 10);
    SIZE first{};
    {
        FontIn f(c.dc, -15);
        GetTextExtentPoint32A(c.dc, "Consistent", 10, &first);
    }
    int last = 0;
    // Heights 5, 7 and so on up to 199 make 98 fonts, and the width may never shrink as the height
    // grows.
    for (int h = 5; h < 200; h += 2) {  // more sizes than are kept realised
        FontIn f(c.dc, -h);
        SIZE e{};
        GetTextExtentPoint32A(c.dc, "Consistent", 10, &e);
        EXPECT_GE(e.cx, last) << h;
        last = e.cx;
    }
    // Asks for the first size again after all the others; a font realised anew must measure
    // exactly as before.
    FontIn f(c.dc, -15);
    SIZE again{};
    GetTextExtentPoint32A(c.dc, "Consistent", 10, &again);
    EXPECT_EQ(again.cx, first.cx);
    EXPECT_EQ(again.cy, first.cy);
}

TEST(GdiText, GlyphsUseTheTextColour)
{
    Canvas c(200, 60);
    FontIn f(c.dc, -40, FW_BOLD);
    SetBkMode(c.dc, TRANSPARENT);
    SetTextColor(c.dc, RGB(255, 0, 0));
    TextOutA(c.dc, 5, 5, "IH", 2);
    int solid = 0, other = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            COLORREF v = c.at(x, y);
            // Blending red with white keeps red at 255 and green equal to blue: 255,128,128 is a
            // valid edge, while 255,128,90 counts as other, as colour-fringed smoothing would
            // produce.
            if (v == RGB(255, 0, 0)) ++solid;
            else if (v != WHITE && (GetRValue(v) != 255 || GetGValue(v) != GetBValue(v))) ++other;
        }
    EXPECT_GT(solid, 100);  // the stems are fully covered
    EXPECT_EQ(other, 0);    // edges blend between red and white only
}

TEST(GdiText, AlignmentMovesTheReferencePoint)
{
    Canvas a(200, 80), b(200, 80), base(200, 80);
    // Opaque black fills the whole text cell, so the changed box equals the extent rather than the
    // ink of the letters.
    for (Canvas *c : {&a, &b, &base}) SetBkMode(c->dc, OPAQUE), SetBkColor(c->dc, BLACK);
    FontIn fa(a.dc, -16), fb(b.dc, -16), fc(base.dc, -16);
    SIZE ext{};
    GetTextExtentPoint32A(a.dc, "Mid", 3, &ext);
    TEXTMETRICA tm{};
    GetTextMetricsA(a.dc, &tm);
    // The point 100,40 is now the middle of the baseline: the cell starts half a width to its left
    // and one ascent above it.
    SetTextAlign(a.dc, TA_CENTER | TA_BASELINE);
    TextOutA(a.dc, 100, 40, "Mid", 3);
    RECT ra = changedBox(a, WHITE);
    EXPECT_EQ(ra.left, 100 - ext.cx / 2);
    EXPECT_EQ(ra.top, 40 - tm.tmAscent);
    SetTextAlign(b.dc, TA_RIGHT | TA_BOTTOM);
    TextOutA(b.dc, 150, 70, "Mid", 3);
    RECT rb = changedBox(b, WHITE);
    EXPECT_EQ(rb.right, 150);
    EXPECT_EQ(rb.bottom, 70);
    // Updating the current position: two calls in a row continue each other.
    SetTextAlign(base.dc, TA_UPDATECP);
    MoveToEx(base.dc, 10, 10, nullptr);
    // With TA_UPDATECP the 0, 0 passed here is ignored; the text starts at the current position,
    // 10, 10, and moves it right by the text's width.
    TextOutA(base.dc, 0, 0, "Mid", 3);
    POINT cp{};
    GetCurrentPositionEx(base.dc, &cp);
    EXPECT_EQ(cp.x, 10 + ext.cx);
}

TEST(GdiDrawText, SingleLineCentredRightAndCalcRect)
{
    Canvas c(240, 60);
    FontIn f(c.dc, -14);
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, BLACK);  // the drawn box is the extent, visible in black
    SIZE ext{};
    GetTextExtentPoint32A(c.dc, "Centre", 6, &ext);
    RECT r{20, 10, 220, 50};
    int h = DrawTextA(c.dc, "Centre", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RECT box = changedBox(c, WHITE);
    EXPECT_EQ(box.right - box.left, ext.cx);
    EXPECT_EQ(box.bottom - box.top, ext.cy);
    // The rectangle runs from 20 to 220 and from 10 to 50, so its centre is 120, 30; a pixel is
    // allowed for odd sizes.
    EXPECT_NEAR((box.left + box.right) / 2.0, 120, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, 30, 1);
    // With DT_VCENTER the return value is the distance from the rectangle's top to the bottom of
    // the text, not the text height.
    EXPECT_EQ(h, box.bottom - r.top);
    c.clear(WHITE);
    DrawTextA(c.dc, "Centre", 6, &r, DT_RIGHT | DT_SINGLELINE | DT_BOTTOM);
    box = changedBox(c, WHITE);
    EXPECT_EQ(box.right, 220);
    EXPECT_EQ(box.bottom, 50);
    c.clear(WHITE);
    // Starts as a 1 by 1 box on purpose: DT_CALCRECT keeps left and top and moves right and bottom
    // to fit.
    RECT calc{5, 7, 6, 8};
    int ch = DrawTextA(c.dc, "Centre", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.left, 5);
    EXPECT_EQ(calc.right, 5 + ext.cx);
    EXPECT_EQ(calc.bottom, 7 + ext.cy);
    EXPECT_EQ(ch, ext.cy);
    EXPECT_EQ(changedBox(c, WHITE).right, -1);  // measuring draws nothing
}

TEST(GdiDrawText, ClipsToTheRectangleUnlessAskedNotTo)
{
    Canvas c(200, 40);
    FontIn f(c.dc, -18);
    RECT r{10, 5, 40, 30};
    DrawTextA(c.dc, "A long line of text", -1, &r, DT_LEFT | DT_SINGLELINE);
    RECT box = changedBox(c, WHITE);
    EXPECT_GE(box.left, 10);
    EXPECT_LE(box.right, 40);
    EXPECT_LE(box.bottom, 30);
    c.clear(WHITE);
    DrawTextA(c.dc, "A long line of text", -1, &r, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(changedBox(c, WHITE).right, 40);
}

TEST(GdiDrawText, PrefixUnderlinesAndIsNotShown)
{
    Canvas c(200, 40);
    FontIn f(c.dc, -14);
    RECT calcA{0, 0, 1, 1}, calcB{0, 0, 1, 1}, calcC{0, 0, 1, 1};
    DrawTextA(c.dc, "&Open", -1, &calcA, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(c.dc, "Open", -1, &calcB, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(c.dc, "&Open", -1, &calcC, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    // The ampersand takes no width as a prefix, but counts as an ordinary character under
    // DT_NOPREFIX.
    EXPECT_EQ(calcA.right, calcB.right);
    EXPECT_GT(calcC.right, calcB.right);
    Canvas plain(200, 40), under(200, 40);
    FontIn f1(plain.dc, -14), f2(under.dc, -14);
    RECT r{0, 0, 200, 40};
    DrawTextA(plain.dc, "Open", -1, &r, DT_SINGLELINE);
    DrawTextA(under.dc, "&Open", -1, &r, DT_SINGLELINE);
    // Both canvases show the same letters, so the underline is the only thing that can make them
    // differ.
    EXPECT_NE(plain.snapshot(), under.snapshot());
    RECT pb = changedBox(plain, WHITE), ub = changedBox(under, WHITE);
    EXPECT_GE(ub.bottom, pb.bottom);  // the underline sits below the letters
}

TEST(GdiDrawText, MultipleLinesAndWordBreak)
{
    Canvas c(200, 200);
    FontIn f(c.dc, -14);
    TEXTMETRICA tm{};
    GetTextMetricsA(c.dc, &tm);
    RECT r{0, 0, 200, 200};
    // A lone newline and a CR LF pair each count as one break, which gives three lines.
    int h = DrawTextA(c.dc, "one\ntwo\r\nthree", -1, &r, DT_LEFT | DT_CALCRECT);
    EXPECT_EQ(h, 3 * tm.tmHeight);
    RECT narrow{0, 0, 60, 200};
    int hw = DrawTextA(c.dc, "several short words to wrap here", -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(hw, 3 * tm.tmHeight);
    EXPECT_LE(narrow.right, 60);
}

}  // namespace
