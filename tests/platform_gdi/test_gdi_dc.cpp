// Device contexts and objects: handle generations, ownership rules of selection and
// deletion, saved states, mapping modes, window-surface DCs and PNG export.
#include "gdi_canvas.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Exercises handles, DC state and coordinate mapping through return values, queries and pixels
// read straight from the surface. The object tests follow a handle from creation through selection
// to deletion and check which calls are refused on the way. The mapping tests compare converted
// points with values worked out by hand and then draw to confirm them. The surface tests use DCs
// on a GdiSurface that the test itself owns, so the DC is deleted before the surface. Live counts
// and the object limit belong to the whole process, so tests that use them compare with a starting
// count or lift the limit again.
TEST(GdiObjects, StaleHandlesAreRefused)
{
    Canvas c(10, 10);
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    ASSERT_TRUE(pen);
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
    ASSERT_TRUE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(SelectObject(c.dc, pen));
    // Many objects later, the old id still names nothing.
    for (int i = 0; i < 2000; ++i) {
        // Each brush is deleted at once, so its place can be used again and again; the id must
        // still differ from that of the dead pen.
        HBRUSH b = CreateSolidBrush(RGB(i & 0xFF, 0, 0));
        ASSERT_NE(b.id, pen.id);
        DeleteObject(b);
    }
    EXPECT_EQ(GetObjectType(pen), 0u);
    // DCs too.
    HDC m = CreateCompatibleDC(HDC());
    ASSERT_TRUE(DeleteDC(m));
    EXPECT_FALSE(DeleteDC(m));
    // Calls on a deleted DC report failure through their usual return values, 0 here and false for
    // LineTo.
    EXPECT_EQ(SetROP2(m, R2_XORPEN), 0);
    EXPECT_FALSE(LineTo(m, 1, 1));
    // A handle of the wrong kind is refused where a kind is required.
    RECT r{0, 0, 2, 2};
    // The detour through HGDIOBJ gets a pen past the compiler as a brush, so the kind has to be
    // checked when FillRect runs.
    HBRUSH wrong(HGDIOBJ(GetStockObject(BLACK_PEN)));
    EXPECT_EQ(FillRect(c.dc, &r, wrong), 0);
}

TEST(GdiObjects, SelectReturnsThePreviousObjectAndDefaultsAreStock)
{
    Canvas c(4, 4);
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, red);
    // A new DC starts with the stock black pen, and further down with the stock white brush.
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), HGDIOBJ(red));
    // Selecting the pen already in the DC gives it back and changes nothing.
    EXPECT_EQ(SelectObject(c.dc, old), HGDIOBJ(red));
    EXPECT_EQ(SelectObject(c.dc, old), old);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), old);
    SelectObject(c.dc, red);
    // Selecting red twice returns red itself, and the line below shows that it still draws
    // afterwards.
    EXPECT_EQ(SelectObject(c.dc, red), HGDIOBJ(red));
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 3, 1);
    EXPECT_EQ(c.at(1, 1), RGB(255, 0, 0));
    // Takes red out of the DC before its deletion below.
    EXPECT_EQ(SelectObject(c.dc, old), HGDIOBJ(red));
    HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    SelectObject(c.dc, oldBrush);
    EXPECT_TRUE(DeleteObject(red));
    // Stock objects survive deletion.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), DWORD(OBJ_BRUSH));
}

TEST(GdiObjects, BitmapOwnershipRules)
{
    HBITMAP bm = CreateBitmap(8, 8, 1, 32, nullptr);
    HDC a = CreateCompatibleDC(HDC()), b = CreateCompatibleDC(HDC());
    HGDIOBJ oldA = SelectObject(a, bm);
    ASSERT_TRUE(oldA);
    // The refusal leaves the bitmap intact; it can be selected and deleted later in the test.
    EXPECT_FALSE(DeleteObject(bm));     // selected: refused
    EXPECT_FALSE(SelectObject(b, bm));  // one DC at a time
    SelectObject(a, oldA);
    // Works now because DC a got its first bitmap back in the line above.
    EXPECT_TRUE(SelectObject(b, bm));
    EXPECT_TRUE(DeleteDC(b));  // deleting the DC frees the bitmap
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(a));
    // Window DCs take no bitmaps.
    GdiSurface *s = gdiSurfaceCreate(4, 4);
    // Such a DC draws on the surface it was made for, so there is no bitmap to exchange and
    // SelectObject returns null.
    HDC w = gdiCreateSurfaceDC(s, POINT{0, 0}, nullptr);
    HBITMAP other = CreateBitmap(2, 2, 1, 32, nullptr);
    EXPECT_FALSE(SelectObject(w, other));
    DeleteObject(other);
    gdiDeleteSurfaceDC(w);
    gdiSurfaceDestroy(s);
}

// Pens follow another rule than bitmaps: deleting a selected one succeeds, and the DC goes on
// drawing in its colour until another pen is selected.
TEST(GdiObjects, PenDeletedWhileSelectedKeepsDrawingSafely)
{
    Canvas c(20, 4);
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, red);
    EXPECT_TRUE(DeleteObject(red));
    MoveToEx(c.dc, 0, 1, nullptr);
    LineTo(c.dc, 10, 1);
    EXPECT_EQ(c.at(5, 1), RGB(255, 0, 0));
    SelectObject(c.dc, old);
}

TEST(GdiObjects, DescriptionsRoundTrip)
{
    HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
    LOGPEN lp{};
    // GetObjectA returns the number of bytes it filled in, so a full description answers with the
    // size of the structure.
    EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    HPEN wide = CreatePen(PS_DASH, 5, RGB(1, 2, 3));
    GetObjectA(wide, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnStyle, UINT(PS_SOLID));  // wide styled pens draw solid
    EXPECT_EQ(lp.lopnWidth.x, 5);
    // The width of a LOGPEN is a POINT of which only x counts.
    LOGPEN indirect{PS_SOLID, {3, 0}, RGB(9, 8, 7)};
    HPEN p2 = CreatePenIndirect(&indirect);
    GetObjectA(p2, sizeof lp, &lp);
    EXPECT_EQ(lp.lopnWidth.x, 3);
    HBRUSH hb = CreateHatchBrush(HS_DIAGCROSS, RGB(4, 5, 6));
    LOGBRUSH lb{};
    GetObjectA(hb, sizeof lb, &lb);
    EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
    EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_DIAGCROSS));
    // 9 is not one of the hatch styles, so no brush is made.
    EXPECT_FALSE(CreateHatchBrush(9, 0));
    LOGBRUSH nb{BS_NULL, 0, 0};
    // A null brush description yields the stock object and not a new one, which is why it is
    // missing from the deletions at the end.
    EXPECT_EQ(HGDIOBJ(CreateBrushIndirect(&nb)), GetStockObject(NULL_BRUSH));
    HFONT f = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
    LOGFONTA lf{};
    EXPECT_EQ(GetObjectA(f, sizeof lf, &lf), int(sizeof lf));
    // The sign has to survive: a negative height asks for a character height, a positive one for a
    // cell height.
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(GetObjectA(f, 4, &lf), 0);  // too small
    for (HGDIOBJ o : {HGDIOBJ(pen), HGDIOBJ(wide), HGDIOBJ(p2), HGDIOBJ(hb), HGDIOBJ(f)}) DeleteObject(o);
}

TEST(GdiObjects, MaskBitsRoundTripWithWordAlignedRows)
{
    // Rows are padded to 16 bits, so 12 pixels take 2 bytes and the three rows 6. The highest bit
    // of a byte is its leftmost pixel.
    const uint8_t bits[] = {0xF0, 0x0F, 0x81, 0x00, 0xAA, 0x55};  // 3 rows of 12 pixels
    HBITMAP bm = CreateBitmap(12, 3, 1, 1, bits);
    uint8_t back[6] = {};
    EXPECT_EQ(GetBitmapBits(bm, sizeof back, back), 6);
    // Bits beyond the width are not kept.
    EXPECT_EQ(back[0], 0xF0);
    EXPECT_EQ(back[1], 0x00);
    EXPECT_EQ(back[2], 0x81);
    EXPECT_EQ(back[4], 0xAA);
    EXPECT_EQ(back[5], 0x50);
    HDC m = CreateCompatibleDC(HDC());
    HGDIOBJ old = SelectObject(m, bm);
    // A set bit reads as white. F0 makes pixels 0 to 3 of the first row white and pixel 4 black;
    // 81 sets pixels 0 and 7 of the second row.
    EXPECT_EQ(GetPixel(m, 0, 0), WHITE);
    EXPECT_EQ(GetPixel(m, 4, 0), BLACK);
    EXPECT_EQ(GetPixel(m, 7, 1), WHITE);
    SelectObject(m, old);
    DeleteDC(m);
    DeleteObject(bm);
}

TEST(GdiObjects, CreatingAndDeletingLeavesNoObjects)
{
    // Taken as a starting point, since objects from elsewhere in the process may be alive already.
    int objects = gdiLiveObjectCount(), dcs = gdiLiveDcCount();
    for (int i = 0; i < 100000; ++i) {
        HPEN p = CreatePen(PS_SOLID, 0, RGB(i & 0xFF, 1, 2));
        ASSERT_TRUE(p);
        ASSERT_TRUE(DeleteObject(p));
    }
    {
        // The inner scope ends the canvas before the counts are compared, so its DC, its bitmap
        // and the clip set on it must all be gone by then.
        Canvas c(5, 5);
        HRGN r = CreateRectRgn(0, 0, 3, 3);
        SelectClipRgn(c.dc, r);
        // The DC took a copy of the region, so the original can be deleted while the clip is in
        // force.
        DeleteObject(r);
    }
    EXPECT_EQ(gdiLiveObjectCount(), objects);
    EXPECT_EQ(gdiLiveDcCount(), dcs);
}

// Under a bound every kind of new object is refused as a full table would refuse it; stock
// objects stay available and lifting the bound gives objects again.
TEST(GdiObjects, ABoundOnLiveObjectsRefusesNewOnes)
{
    HPEN kept = CreatePen(PS_SOLID, 0, RGB(1, 2, 3));
    ASSERT_TRUE(kept);
    // The limit equals the current count, so there is no room for even one more object.
    gdiSetObjectLimit(gdiLiveObjectCount());
    EXPECT_FALSE(CreatePen(PS_SOLID, 0, RGB(4, 5, 6)));
    EXPECT_FALSE(CreateSolidBrush(RGB(4, 5, 6)));
    EXPECT_FALSE(CreateRectRgn(0, 0, 2, 2));
    EXPECT_FALSE(CreateCompatibleBitmap(HDC(), 4, 4));
    EXPECT_TRUE(GetStockObject(BLACK_PEN));
    // Deleting one makes room for one.
    ASSERT_TRUE(DeleteObject(kept));
    // Deleting the kept pen brought the count one below the limit. This pen fills that place and
    // the next one is refused again.
    HPEN again = CreatePen(PS_SOLID, 0, RGB(4, 5, 6));
    EXPECT_TRUE(again);
    EXPECT_FALSE(CreatePen(PS_SOLID, 0, RGB(7, 8, 9)));
    // A negative limit removes the bound. Without this the tests that run later in the process
    // could not create objects.
    gdiSetObjectLimit(-1);
    HPEN free = CreatePen(PS_SOLID, 0, RGB(7, 8, 9));
    EXPECT_TRUE(free);
    DeleteObject(free);
    DeleteObject(again);
}

TEST(GdiDcState, SaveAndRestore)
{
    Canvas c(10, 10);
    HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    // Returns the depth of the stack of saved states, 1 for the first save.
    int level = SaveDC(c.dc);
    EXPECT_EQ(level, 1);
    SelectObject(c.dc, red);
    SetROP2(c.dc, R2_XORPEN);
    SetBkColor(c.dc, RGB(1, 1, 1));
    SetMapMode(c.dc, MM_ISOTROPIC);
    SetWindowOrgEx(c.dc, 5, 5, nullptr);
    // -1 means the state saved last. Restoring it also takes it off the stack, so the second call
    // further down finds nothing and fails.
    EXPECT_TRUE(RestoreDC(c.dc, -1));
    EXPECT_EQ(GetROP2(c.dc), R2_COPYPEN);
    EXPECT_EQ(GetBkColor(c.dc), WHITE);
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    POINT org{};
    GetWindowOrgEx(c.dc, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_FALSE(RestoreDC(c.dc, -1));
    // The restore put the stock pen back, so red is no longer selected here.
    DeleteObject(red);
}

TEST(GdiMapping, TextModeIgnoresExtentsAndAppliesOrigins)
{
    Canvas c(20, 20);
    // In MM_TEXT the call reports success but the extent stays at 1, one unit per pixel.
    EXPECT_TRUE(SetWindowExtEx(c.dc, 100, 100, nullptr));
    SIZE ext{};
    GetWindowExtEx(c.dc, &ext);
    EXPECT_EQ(ext.cx, 1);
    SetViewportOrgEx(c.dc, 5, 6, nullptr);
    SetWindowOrgEx(c.dc, 2, 1, nullptr);
    // Device is logical minus window origin plus viewport origin: 10 - 2 + 5 = 13 and 10 - 1 + 6 =
    // 15.
    POINT p{10, 10};
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, 13);
    EXPECT_EQ(p.y, 15);
    SetPixel(c.dc, 0, 0, BLACK);
    EXPECT_EQ(c.at(3, 5), BLACK);
    MoveToEx(c.dc, 0, 2, nullptr);
    LineTo(c.dc, 4, 2);  // fast path with origins
    // The line runs from device (3, 7) to (7, 7), and its end point is not drawn.
    EXPECT_EQ(c.at(3, 7), BLACK);
    EXPECT_EQ(c.at(6, 7), BLACK);
    EXPECT_EQ(c.at(7, 7), WHITE);
}

TEST(GdiMapping, IsotropicKeepsOneScaleOnBothAxes)
{
    Canvas c(300, 300);
    EXPECT_EQ(SetMapMode(c.dc, MM_ISOTROPIC), MM_TEXT);
    // The window extent comes first because the viewport extent is fitted to it. The axes ask for
    // scales of 200/1000 and 200/500, and the smaller one, 1/5, is used for both.
    SetWindowExtEx(c.dc, 1000, 500, nullptr);
    SetViewportExtEx(c.dc, 200, 200, nullptr);
    SIZE vp{};
    GetViewportExtEx(c.dc, &vp);
    EXPECT_EQ(vp.cx, 200);
    EXPECT_EQ(vp.cy, 100);  // cut down to the x scale of 1/5
    SetWindowOrgEx(c.dc, 100, 50, nullptr);
    SetViewportOrgEx(c.dc, 10, 20, nullptr);
    // With 1/5 the second point gives (600 - 100) / 5 + 10 = 110 and (300 - 50) / 5 + 20 = 70. The
    // last point lies before the window origin and gives a negative x: -100 / 5 + 10 = -10.
    POINT pts[] = {{100, 50}, {600, 300}, {1100, 550}, {0, 0}};
    LPtoDP(c.dc, pts, 4);
    EXPECT_EQ(pts[0].x, 10);
    EXPECT_EQ(pts[0].y, 20);
    EXPECT_EQ(pts[1].x, 110);
    EXPECT_EQ(pts[1].y, 70);
    EXPECT_EQ(pts[2].x, 210);
    EXPECT_EQ(pts[3].x, -10);
    EXPECT_EQ(pts[3].y, 10);
    // The other way round: a tall window cuts down the viewport width.
    SetWindowExtEx(c.dc, 100, 400, nullptr);
    // Set again because the earlier fit had cut the viewport to 200 x 100. Now x asks for 2 and y
    // for 1/2, so the width shrinks to 100 / 2 = 50.
    SetViewportExtEx(c.dc, 200, 200, nullptr);
    GetViewportExtEx(c.dc, &vp);
    EXPECT_EQ(vp.cx, 50);
    EXPECT_EQ(vp.cy, 200);
    // Drawing goes through the mapping.
    SetWindowExtEx(c.dc, 1000, 1000, nullptr);
    SetViewportExtEx(c.dc, 100, 100, nullptr);
    SetWindowOrgEx(c.dc, 0, 0, nullptr);
    SetViewportOrgEx(c.dc, 0, 0, nullptr);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    Rectangle(c.dc, 100, 200, 500, 600);  // device 10,20 - 50,60
    EXPECT_EQ(c.at(10, 20), BLACK);
    EXPECT_EQ(c.at(49, 59), BLACK);
    EXPECT_EQ(c.at(50, 30), WHITE);
    EXPECT_EQ(c.at(9, 30), WHITE);
    MoveToEx(c.dc, 0, 1000, nullptr);
    LineTo(c.dc, 1000, 1000);  // device row 100, columns 0..99
    EXPECT_EQ(c.at(0, 100), BLACK);
    EXPECT_EQ(c.at(99, 100), BLACK);
    EXPECT_EQ(c.at(100, 100), WHITE);
}

TEST(GdiMapping, DeviceLogicalRoundTrips)
{
    Canvas c(10, 10);
    SetMapMode(c.dc, MM_ISOTROPIC);
    struct Case {
        SIZE win, vp;
        POINT wo, vo;
        bool zoomIn;
    };
    // The second case is the tight one: half a logical unit is about 0.41 of a pixel, still below
    // the half pixel at which rounding would land on a neighbour.
    const Case cases[] = {
        {{8000, 6000}, {640, 480}, {-3000, 1500}, {2, 2}, false},
        {{1234, 1234}, {1000, 1000}, {77, -9}, {2, 2}, false},
        {{100, 100}, {700, 700}, {-50, 20}, {2, 2}, true},
        {{3, 3}, {300, 300}, {0, 0}, {-7, 11}, true},
    };
    for (const Case &k : cases) {
        SetWindowExtEx(c.dc, k.win.cx, k.win.cy, nullptr);
        SetViewportExtEx(c.dc, k.vp.cx, k.vp.cy, nullptr);
        SetWindowOrgEx(c.dc, k.wo.x, k.wo.y, nullptr);
        SetViewportOrgEx(c.dc, k.vo.x, k.vo.y, nullptr);
        for (int i = -20; i <= 20; ++i) {
            // Runs from -735 to 745 in x and from -1059 to 1061 in y, so rounding is tried on both
            // sides of zero.
            POINT p{i * 37 + 5, i * -53 + 1}, q = p;
            if (k.zoomIn) {  // each logical unit is several pixels: LP -> DP -> LP is exact
                LPtoDP(c.dc, &q, 1);
                DPtoLP(c.dc, &q, 1);
            } else {  // each pixel is several logical units: DP -> LP -> DP is exact
                DPtoLP(c.dc, &q, 1);
                LPtoDP(c.dc, &q, 1);
            }
            EXPECT_EQ(q.x, p.x);
            EXPECT_EQ(q.y, p.y);
        }
    }
}

TEST(GdiSurfaceDc, OriginAndBoundsLimitAWindowDc)
{
    GdiSurface *s = gdiSurfaceCreate(50, 40);
    ASSERT_TRUE(s);
    // Given in surface coordinates, right and bottom excluded, while the origin makes surface
    // pixel (10, 10) the DC's (0, 0).
    RECT bounds{10, 10, 30, 25};
    HDC dc = gdiCreateSurfaceDC(s, POINT{10, 10}, &bounds);
    ASSERT_TRUE(dc);
    EXPECT_EQ(gdiDcSurface(dc), s);
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
    const uint32_t *px = gdiSurfacePixels(s);
    int stride = gdiSurfaceStride(s);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            bool in = x >= 10 && x < 30 && y >= 10 && y < 25;
            ASSERT_EQ(px[y * stride + x], in ? 0u : 0xFFFFFFu) << x << "," << y;
        }
    SetPixel(dc, 0, 0, RGB(255, 0, 0));
    // The surface keeps red in the high colour byte, so pure red is FF0000 here although a
    // COLORREF holds it in the low byte.
    EXPECT_EQ(px[10 * stride + 10], 0xFF0000u);
    RECT box{};
    // The clip box comes back in the DC's own coordinates: 30 - 10 = 20 and 25 - 10 = 15.
    GetClipBox(dc, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 20);
    EXPECT_EQ(box.bottom, 15);
    // Resizing under the DC keeps its drawing inside the new surface.
    ASSERT_TRUE(gdiSurfaceResize(s, 15, 12));
    EXPECT_EQ(gdiSurfaceWidth(s), 15);
    // The bounds still reach to (30, 25) but the surface ends at (15, 12), so the fill has to stop
    // at the new edge.
    FillRect(dc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    // Fetched again, because a resize may move the pixels and change the stride.
    px = gdiSurfacePixels(s);
    EXPECT_EQ(px[11 * gdiSurfaceStride(s) + 14], 0xFFFFFFu);
    gdiDeleteSurfaceDC(dc);
    EXPECT_FALSE(SetROP2(dc, R2_XORPEN));
    gdiSurfaceDestroy(s);
}

// The batch of pixels sets what SetPixel sets point by point, through every mapping, the clip
// and the colour conversion of a mask, with far coordinates among the points.
TEST(GdiPixels, BatchSetsWhatSetPixelSets)
{
    // Points just outside each edge, one point given twice, and values such as INT32_MAX that
    // would overflow 32 bits once an origin is added.
    const POINT points[] = {{0, 0},   {5, 3},       {-1, 2},         {2, -1},        {29, 19},
                            {30, 5},  {5, 20},      {12, 7},         {INT32_MAX, 4}, {4, INT32_MIN},
                            {-3, -4}, {1 << 29, 1}, {-(1 << 30), 2}, {17, 11},       {5, 3}};
    const int count = int(sizeof points / sizeof points[0]);
    struct Case {
        const char *name;
        bool mono;
        void (*setUp)(HDC);
    } cases[] = {
        {"plain", false, [](HDC) {}},
        {"origins", false,
         [](HDC dc) {
             SetViewportOrgEx(dc, 5, 6, nullptr);
             SetWindowOrgEx(dc, 2, 1, nullptr);
         }},
        {"clip", false,
         [](HDC dc) {
             HRGN r = CreateRectRgn(3, 2, 14, 9);
             SelectClipRgn(dc, r);
             DeleteObject(r);
         }},
        {"isotropic", false,
         [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExtEx(dc, 60, 40, nullptr);
             SetViewportExtEx(dc, 30, 20, nullptr);
             SetViewportOrgEx(dc, 1, 2, nullptr);
         }},
        {"mask", true, [](HDC) {}},
    };
    const COLORREF colour = RGB(200, 180, 40);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Canvas one(30, 20, k.mono), batch(30, 20, k.mono);
        one.clear(BLACK);
        batch.clear(BLACK);
        k.setUp(one.dc);
        k.setUp(batch.dc);
        int inside = 0;
        // SetPixel answers CLR_INVALID for a point outside the surface or clip, so this counts the
        // points really set. The repeated point counts twice, and the batch must return the same
        // number.
        for (const POINT &p : points)
            if (SetPixel(one.dc, p.x, p.y, colour) != CLR_INVALID) ++inside;
        EXPECT_EQ(gdiSetPixels(batch.dc, points, count, colour), inside);
        // Guards against a case whose setup moves every point away, where two untouched pictures
        // would compare equal.
        EXPECT_GT(inside, 0);
        EXPECT_EQ(batch.snapshot(), one.snapshot());
    }
    // A window DC: its origin and bounds on the shared surface.
    GdiSurface *a = gdiSurfaceCreate(40, 30), *b = gdiSurfaceCreate(40, 30);
    RECT bounds{10, 10, 30, 25};
    HDC da = gdiCreateSurfaceDC(a, POINT{10, 10}, &bounds),
        db = gdiCreateSurfaceDC(b, POINT{10, 10}, &bounds);
    for (const POINT &p : points) SetPixel(da, p.x, p.y, colour);
    gdiSetPixels(db, points, count, colour);
    // Compares the complete stores, so a pixel written outside the bounds on one side only would
    // show as well.
    EXPECT_TRUE(
        std::equal(gdiSurfacePixels(a), gdiSurfacePixels(a) + 30 * gdiSurfaceStride(a), gdiSurfacePixels(b)));
    // A null DC sets nothing and returns 0.
    EXPECT_EQ(gdiSetPixels(HDC(), points, count, colour), 0);
    gdiDeleteSurfaceDC(da);
    gdiDeleteSurfaceDC(db);
    gdiSurfaceDestroy(a);
    gdiSurfaceDestroy(b);
}

TEST(GdiSurfaceApi, ResizeKeepsTopLeftContentAndWhitensNewArea)
{
    GdiSurface *s = gdiSurfaceCreate(4, 3);
    uint32_t *p = gdiSurfacePixels(s);
    // Numbers the pixels so that column x of row y holds y * 4 + x.
    for (int i = 0; i < 12; ++i) p[i] = uint32_t(i);
    ASSERT_TRUE(gdiSurfaceResize(s, 6, 5));
    p = gdiSurfacePixels(s);
    int st = gdiSurfaceStride(s);
    EXPECT_EQ(p[0], 0u);
    // Row 1, column 3 was 4 + 3 = 7 and must keep its place although the rows are longer now;
    // column 4 and row 4 are new and white.
    EXPECT_EQ(p[1 * st + 3], 7u);
    EXPECT_EQ(p[2 * st + 3], 11u);
    EXPECT_EQ(p[1 * st + 4], 0xFFFFFFu);
    EXPECT_EQ(p[4 * st + 0], 0xFFFFFFu);
    ASSERT_TRUE(gdiSurfaceResize(s, 2, 2));
    p = gdiSurfacePixels(s);
    // 5 is the original row 1, column 1, so it has survived both the growth and the cut to 2 x 2.
    EXPECT_EQ(p[gdiSurfaceStride(s) + 1], 5u);
    // The size is 2^40 pixels, a product that would wrap to 0 in 32 bits, so the check has to work
    // with wider numbers.
    EXPECT_FALSE(gdiSurfaceResize(s, 1 << 20, 1 << 20));  // too large: refused, unchanged
    EXPECT_EQ(gdiSurfaceWidth(s), 2);
    gdiSurfaceDestroy(s);
}

}  // namespace
