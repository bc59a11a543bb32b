// Block transfers: raster operations, colour/mask conversions through the DCs' colours, the
// saved-picture composition of layer groups, stretching, overlap and source clipping.
#include "gdi_canvas.h"

#include <tuple>

namespace {

// Checks pixel copies by drawing into Canvas bitmaps and reading the surfaces back without going
// through the DC. Expected values are computed beside the calls, from bit formulas, a snapshot
// taken earlier or the source canvas. Monochrome canvases serve as masks, where the text and
// background colours of the DCs decide how black and white translate. The last test skips DCs and
// calls the surface copy directly. M keeps the 24 colour bits, which matters after a bitwise NOT.
const uint32_t M = 0xFFFFFFu;

uint32_t bits(COLORREF c) { return c & M; }

// Paints a pattern that differs between neighbouring pixels, so a copy that is off by a row or
// column shows. The same seed gives the same picture on canvases of the same size, which the
// overlap test relies on.
void gradient(Canvas &c, int seed)
{
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            SetPixel(c.dc, x, y,
                     RGB((x * 13 + seed) & 0xFF, (y * 29 + seed * 3) & 0xFF, ((x ^ y) * 7) & 0xFF));
}

TEST(GdiBlt, RasterOperationsCombineSourceDestinationAndPattern)
{
    const COLORREF S = RGB(0xC3, 0x5A, 0x0F), D = RGB(0x3C, 0xF0, 0x55), P = RGB(0x81, 0x18, 0xE7);
    const uint32_t s = bits(S), d = bits(D), p = bits(P);
    // The expected values are plain bit formulas on whole colours. For the red byte, S = C3 and D
    // = 3C, so SRCAND gives 00, SRCINVERT gives FF and SRCERASE gives C3 & C3 = C3. Formulas with
    // NOT are cut with M because the inversion also sets the unused top byte.
    const std::tuple<DWORD, uint32_t, const char *> cases[] = {
        {SRCCOPY, s, "SRCCOPY"},
        {SRCAND, s & d, "SRCAND"},
        {SRCPAINT, s | d, "SRCPAINT"},
        {SRCINVERT, s ^ d, "SRCINVERT"},
        {NOTSRCCOPY, ~s & M, "NOTSRCCOPY"},
        {DSTINVERT, ~d & M, "DSTINVERT"},
        {PATCOPY, p, "PATCOPY"},
        {PATINVERT, p ^ d, "PATINVERT"},
        {BLACKNESS, 0, "BLACKNESS"},
        {WHITENESS, M, "WHITENESS"},
        {MERGECOPY, p & s, "MERGECOPY"},
        {SRCERASE, s & ~d & M, "SRCERASE"},
        {MERGEPAINT, (~s & M) | d, "MERGEPAINT"},
    };
    for (auto [rop, expect, name] : cases) {
        // Fresh canvases for each operation, since the result depends on what the destination held
        // before.
        Canvas src(8, 8), dst(8, 8);
        src.clear(S);
        dst.clear(D);
        HBRUSH br = CreateSolidBrush(P);
        // Declared after dst, so it is destroyed first: the brush leaves the DC and is deleted
        // while the DC still exists.
        Selected<HBRUSH> sel(dst.dc, br);
        // The target covers columns and rows 2 to 5, which makes x = 1 and x = 6 the nearest
        // columns that must stay untouched.
        ASSERT_TRUE(BitBlt(dst.dc, 2, 2, 4, 4, src.dc, 0, 0, rop)) << name;
        EXPECT_EQ(bits(dst.at(3, 3)), expect) << name;
        EXPECT_EQ(bits(dst.at(1, 3)), d) << name;  // outside the target rectangle
        EXPECT_EQ(bits(dst.at(6, 3)), d) << name;
    }
}

TEST(GdiBlt, ColourToMaskMarksTheSourceBackgroundColour)
{
    Canvas colour(10, 4);
    Canvas mask(10, 4, true);
    const COLORREF bg = RGB(10, 20, 30);
    colour.clear(bg);
    // Differs from the background by a single step of blue, so the match against the background
    // colour has to be exact.
    SetPixel(colour.dc, 3, 1, RGB(10, 20, 31));
    SetPixel(colour.dc, 7, 2, WHITE);
    // The colour that turns white is taken from the source DC, so it is set on colour.dc and not
    // on the mask.
    SetBkColor(colour.dc, bg);
    ASSERT_TRUE(BitBlt(mask.dc, 0, 0, 10, 4, colour.dc, 0, 0, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) {
            bool other = (x == 3 && y == 1) || (x == 7 && y == 2);
            EXPECT_EQ(mask.at(x, y), other ? BLACK : WHITE) << x << "," << y;
        }
}

TEST(GdiBlt, MaskToColourUsesTextAndBackgroundColours)
{
    Canvas mask(6, 2, true);
    mask.clear(BLACK);
    SetPixel(mask.dc, 1, 0, WHITE);
    SetPixel(mask.dc, 4, 1, RGB(250, 250, 250));  // light colours become white in a mask
    EXPECT_EQ(mask.at(4, 1), WHITE);
    Canvas dst(6, 2);
    // Going from mask to colour, the destination DC decides: black mask pixels take its text
    // colour and white ones its background colour.
    SetTextColor(dst.dc, RGB(200, 0, 0));
    SetBkColor(dst.dc, RGB(0, 0, 200));
    BitBlt(dst.dc, 0, 0, 6, 2, mask.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.at(1, 0), RGB(0, 0, 200));
    EXPECT_EQ(dst.at(4, 1), RGB(0, 0, 200));
    EXPECT_EQ(dst.at(0, 0), RGB(200, 0, 0));
    EXPECT_EQ(dst.at(5, 1), RGB(200, 0, 0));
}

TEST(GdiBlt, CompatibleBitmapOfAFreshMemoryDcIsAMask)
{
    HDC m = CreateCompatibleDC(HDC());
    // A new memory DC starts out with a monochrome bitmap, and a compatible bitmap follows the one
    // selected; hence 1 bit here and 32 bits for the colour canvas below.
    HBITMAP b = CreateCompatibleBitmap(m, 5, 5);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(b, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    DeleteObject(b);
    Canvas colour(4, 4);
    HBITMAP c = CreateCompatibleBitmap(colour.dc, 5, 5);
    GetObjectA(c, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);
    EXPECT_EQ(info.bmWidth, 5);
    DeleteObject(c);
    DeleteDC(m);
}

// New bitmaps are black and new surfaces white in every pixel, small ones (on the heap) and
// window-sized ones (mapped, whose fresh pages are not written again for black), also where
// the memory of a painted one that went before comes back.
TEST(GdiBlt, NewStoresHoldTheirFillInEveryPixel)
{
    // Compares the full 32-bit values over stride times height, so a stray top byte or padding at
    // the end of a row would fail too.
    auto all = [](const GdiSurface *s, uint32_t v) {
        const uint32_t *p = gdiSurfacePixels(s);
        const size_t n = size_t(gdiSurfaceStride(s)) * size_t(gdiSurfaceHeight(s));
        return std::all_of(p, p + n, [v](uint32_t x) { return x == v; });
    };
    // The two sides need 6400 and 5760000 bytes.
    for (int side : {40, 1200}) {
        SCOPED_TRACE(side);
        // The second round can receive the memory painted and released in the first, which is
        // where a skipped fill would show.
        for (int round = 0; round < 2; ++round) {
            Canvas view(8, 8);
            HBITMAP bm = CreateCompatibleBitmap(view.dc, side, side);
            ASSERT_TRUE(bm);
            EXPECT_TRUE(all(gdiBitmapSurface(bm), 0u));
            GdiSurface *white = gdiSurfaceCreate(side, side);
            ASSERT_NE(white, nullptr);
            EXPECT_TRUE(all(white, 0xFFFFFFu));
            // Painted over before they go, so that memory given back and taken again shows.
            std::fill_n(gdiSurfacePixels(gdiBitmapSurface(bm)), size_t(side) * size_t(side), 0x123456u);
            std::fill_n(gdiSurfacePixels(white), size_t(side) * size_t(side), 0x123456u);
            gdiSurfaceDestroy(white);
            DeleteObject(bm);
        }
    }
}

// The composition of a multi-file layer group: where the member drew, the composite ends
// as background OR member colour; elsewhere it keeps what was there before.
TEST(GdiBlt, LayerGroupCompositionWithAMask)
{
    const int W = 40, H = 30;
    // G and X have no bits in common, so G | X differs from both and shows that the two were
    // really combined.
    const COLORREF G = RGB(0x00, 0x00, 0x40), X = RGB(0xC0, 0x10, 0x00);
    Canvas view(W, H);
    gradient(view, 5);
    std::vector<uint32_t> earlier = view.snapshot();

    // Puts a bitmap into a new DC and returns the bitmap that was there, which must go back before
    // the DC is deleted.
    auto memWith = [&](HBITMAP bm, HDC *dc) {
        *dc = CreateCompatibleDC(view.dc);
        return SelectObject(*dc, bm);
    };
    HBITMAP maskBm = CreateBitmap(W, H, 1, 1, nullptr);
    HBITMAP compBm = CreateCompatibleBitmap(view.dc, W, H);
    HBITMAP groupBm = CreateCompatibleBitmap(view.dc, W, H);
    HDC maskDc, compDc, groupDc;
    HGDIOBJ o1 = memWith(maskBm, &maskDc), o2 = memWith(compBm, &compDc), o3 = memWith(groupBm, &groupDc);
    // Saves the earlier picture before the window is cleared; it is the only copy the final
    // composite can take it from.
    BitBlt(compDc, 0, 0, W, H, view.dc, 0, 0, SRCCOPY);

    // Clear the window and let the member draw.
    HBRUSH bg = CreateSolidBrush(G);
    RECT all{0, 0, W, H};
    FillRect(view.dc, &all, bg);
    HBRUSH member = CreateSolidBrush(X);
    RECT drawn{5, 4, 22, 19};
    FillRect(view.dc, &drawn, member);

    // Merge.
    BitBlt(groupDc, 0, 0, W, H, view.dc, 0, 0, SRCCOPY);
    // The mask becomes white where the view still shows G and black where the member drew. A
    // member pixel painted in exactly G would count as background.
    SetBkColor(view.dc, G);
    BitBlt(maskDc, 0, 0, W, H, view.dc, 0, 0, SRCCOPY);
    // With white as background and black as text colour the mask expands to all ones or all zeros,
    // so SRCAND keeps the earlier picture outside the drawn area and clears the inside to black.
    SetBkColor(compDc, WHITE);
    SetTextColor(compDc, BLACK);
    BitBlt(compDc, 0, 0, W, H, maskDc, 0, 0, SRCAND);
    // Inverts the mask in place; from here on white means drawn by the member.
    BitBlt(maskDc, 0, 0, W, H, maskDc, 0, 0, NOTSRCCOPY);
    // Only the background colour changes and the text colour stays black, so SRCPAINT puts G into
    // the cleared area and ORs zero into the rest.
    SetBkColor(compDc, G);
    BitBlt(compDc, 0, 0, W, H, maskDc, 0, 0, SRCPAINT);
    // The inverted mask keeps the member's pixels in the group bitmap and blackens everything
    // around them.
    SetBkColor(groupDc, WHITE);
    SetTextColor(groupDc, BLACK);
    BitBlt(groupDc, 0, 0, W, H, maskDc, 0, 0, SRCAND);
    // Inside this gives G | X; outside the group is black, so the earlier picture passes through
    // unchanged.
    BitBlt(compDc, 0, 0, W, H, groupDc, 0, 0, SRCPAINT);
    BitBlt(view.dc, 0, 0, W, H, compDc, 0, 0, SRCCOPY);

    std::vector<uint32_t> after = view.snapshot();
    const uint32_t both = 0xC01040u;  // 0x00RRGGBB of G | X
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool in = x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom;
            ASSERT_EQ(after[size_t(y) * W + x], in ? both : earlier[size_t(y) * W + x]) << x << "," << y;
        }
    // The bitmaps have to be out of their DCs before the deletions below, which check that every
    // object can go.
    SelectObject(maskDc, o1);
    SelectObject(compDc, o2);
    SelectObject(groupDc, o3);
    DeleteDC(maskDc);
    DeleteDC(compDc);
    DeleteDC(groupDc);
    for (HGDIOBJ o : {HGDIOBJ(maskBm), HGDIOBJ(compBm), HGDIOBJ(groupBm), HGDIOBJ(bg), HGDIOBJ(member)})
        EXPECT_TRUE(DeleteObject(o));
}

TEST(GdiBlt, OverlappingMoveOnOneSurface)
{
    Canvas c(30, 20);
    gradient(c, 1);
    std::vector<uint32_t> before = c.snapshot();
    // The offsets cover moves down, up, left and right. Moving down by 2, a copy from the top row
    // on would write source row 5 over row 7 before row 7 had been read; the result must look as
    // if the whole block was read first.
    for (auto [dx, dy] : {std::pair{3, 2}, std::pair{-4, -1}, std::pair{0, 5}, std::pair{2, -3}}) {
        Canvas t(30, 20);
        gradient(t, 1);
        ASSERT_TRUE(BitBlt(t.dc, 5 + dx, 5 + dy, 15, 10, t.dc, 5, 5, SRCCOPY));
        std::vector<uint32_t> after = t.snapshot();
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 15; ++x)
                ASSERT_EQ(after[size_t(5 + dy + y) * 30 + 5 + dx + x], before[size_t(5 + y) * 30 + 5 + x])
                    << dx << "," << dy;
    }
}

TEST(GdiBlt, SourceOutsideItsBitmapLeavesTheDestination)
{
    Canvas src(10, 10), dst(30, 30);
    src.clear(BLACK);
    // Destination (x, y) reads source (x - 5, y - 5), which exists only for 5 to 14. The rest of
    // the 30 x 30 target has no source and keeps its white.
    BitBlt(dst.dc, 0, 0, 30, 30, src.dc, -5, -5, SRCCOPY);
    EXPECT_EQ(dst.at(4, 4), WHITE);
    EXPECT_EQ(dst.at(5, 5), BLACK);
    EXPECT_EQ(dst.at(14, 14), BLACK);
    EXPECT_EQ(dst.at(15, 15), WHITE);
}

TEST(GdiBlt, StretchReplicatesAndMirrors)
{
    Canvas src(2, 2), dst(8, 8);
    SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(src.dc, 1, 0, RGB(0, 255, 0));
    SetPixel(src.dc, 0, 1, RGB(0, 0, 255));
    SetPixel(src.dc, 1, 1, BLACK);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.at(x, y), src.at(x / 2, y / 2)) << x << "," << y;
    // A negative destination width mirrors left and right.
    StretchBlt(dst.dc, 8, 4, -4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
    // Starting at x = 8 with width -4 covers columns 4 to 7, so the red left column of the source
    // lands at 7 and the green one ends at 4.
    EXPECT_EQ(dst.at(7, 4), RGB(255, 0, 0));
    EXPECT_EQ(dst.at(4, 4), RGB(0, 255, 0));
    // Shrinking samples.
    Canvas big(8, 8), small(4, 4);
    gradient(big, 9);
    StretchBlt(small.dc, 0, 0, 4, 4, big.dc, 0, 0, 8, 8, SRCCOPY);
    // Halving picks one source pixel per target pixel, the second of each pair: target (0, 0)
    // takes (1, 1) and target (3, 3) takes (7, 7). Nothing is averaged.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(small.at(x, y), big.at(2 * x + 1, 2 * y + 1));
}

TEST(GdiBlt, PatBltWithAHatchBrushAndNullBrush)
{
    Canvas c(16, 16);
    HBRUSH h = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
    Selected<HBRUSH> sel(c.dc, h);
    SetBkColor(c.dc, RGB(0, 255, 0));
    ASSERT_TRUE(PatBlt(c.dc, 0, 0, 16, 16, PATCOPY));
    int red = 0, green = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            red += c.at(x, y) == RGB(255, 0, 0);
            green += c.at(x, y) == RGB(0, 255, 0);
        }
    // The hatch repeats every 8 pixels, so the canvas holds four tiles. In each, one row and one
    // column cross in a shared pixel, giving 8 + 8 - 1 = 15 red pixels; the gaps take the
    // background colour.
    EXPECT_EQ(red, 4 * 15);
    EXPECT_EQ(green, 256 - 60);
    EXPECT_FALSE(PatBlt(c.dc, 0, 0, 4, 4, SRCCOPY));  // needs a source
    // With the null brush selected PATCOPY must leave the pixels as they are. The guard still puts
    // the original brush back at the end and deletes the hatch brush.
    SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    std::vector<uint32_t> before = c.snapshot();
    PatBlt(c.dc, 0, 0, 16, 16, PATCOPY);
    EXPECT_EQ(c.snapshot(), before);
}

TEST(GdiSurfaceApi, BlitSurfaceClipsAndHandlesOverlap)
{
    GdiSurface *a = gdiSurfaceCreate(20, 10);
    GdiSurface *b = gdiSurfaceCreate(5, 5);
    ASSERT_TRUE(a && b);
    uint32_t *pb = gdiSurfacePixels(b);
    // Numbers the pixels row by row, so column x of row y holds y * 5 + x + 1.
    for (int i = 0; i < 25; ++i) pb[i] = uint32_t(i + 1);
    gdiBlitSurface(a, 17, 8, b, 0, 0, 5, 5);  // partly outside
    const uint32_t *pa = gdiSurfacePixels(a);
    int stride = gdiSurfaceStride(a);
    EXPECT_EQ(pa[8 * stride + 17], 1u);
    // Only 3 columns and 2 rows fit at (17, 8). The far corner takes column 2 of row 1, which is 5
    // + 2 + 1 = 8.
    EXPECT_EQ(pa[9 * stride + 19], 8u);
    EXPECT_EQ(pa[7 * stride + 17], 0xFFFFFFu);
    gdiBlitSurface(a, -2, -1, b, 0, 0, 5, 5);  // negative destination
    // The two columns and one row that fall outside are skipped in the source as well, so the
    // corner shows column 2 of row 1, again 8.
    EXPECT_EQ(pa[0], 8u);
    // Overlap on one surface, moving down and right.
    uint32_t *w = gdiSurfacePixels(a);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) w[y * stride + x] = uint32_t(y * 100 + x);
    // The target overlaps the source on rows 3 and 4. The expected values come from the numbering
    // formula, because the source rows themselves are partly overwritten.
    gdiBlitSurface(a, 2, 3, a, 0, 0, 10, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(w[(y + 3) * stride + x + 2], uint32_t(y * 100 + x));
    gdiSurfaceDestroy(a);
    gdiSurfaceDestroy(b);
}

}  // namespace
