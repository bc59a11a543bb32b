// Bitmap resources of a module instance: loaded at their own size by LoadBitmapA, scaled to
// the size asked by LoadImageA (nearest pixel), each load a bitmap of its own.
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/bitmaps.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"

namespace {

std::vector<uint32_t> pixels(HBITMAP b, int *w, int *h)
{
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    *w = bm.bmWidth;
    *h = bm.bmHeight;
    std::vector<uint32_t> px((size_t)bm.bmWidth * bm.bmHeight);
    GetBitmapBits(b, LONG(px.size() * 4), px.data());
    for (uint32_t &p : px) p &= 0xFFFFFF;
    return px;
}

constexpr uint32_t R = 0xFF0000, G = 0x00FF00, K = 0;

TEST(Bitmaps, LoadedAtTheirSizeOrScaledToTheOneAsked)
{
    HINSTANCE module(6101), other(6102);
    // 2 x 2: red, green / unlisted (black), red.
    winRegisterBitmap(module, 300, 2, 2, "rgxr", {{'r', RGB(255, 0, 0)}, {'g', RGB(0, 255, 0)}});
    struct Case {
        int cx, cy;
        int w, h;
        std::vector<uint32_t> px;
    } cases[] = {
        {0, 0, 2, 2, {R, G, K, R}},
        {4, 2, 4, 2, {R, R, G, G, K, K, R, R}},
        {2, 4, 2, 4, {R, G, R, G, K, R, K, R}},
        {1, 1, 1, 1, {R}},
        {3, 0, 3, 2, {R, R, G, K, K, R}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << " x " << c.cy);
        HBITMAP b(
            (HBITMAP)LoadImageA(module, MAKEINTRESOURCEA(300), IMAGE_BITMAP, c.cx, c.cy, LR_DEFAULTCOLOR));
        ASSERT_TRUE(b);
        int w = 0, h = 0;
        EXPECT_EQ(pixels(b, &w, &h), c.px);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        DeleteObject(b);
    }
    HBITMAP a = LoadBitmapA(module, MAKEINTRESOURCEA(300)), b = LoadBitmapA(module, MAKEINTRESOURCEA(300));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b) << "each load is the caller's own";
    int w = 0, h = 0;
    EXPECT_EQ(pixels(a, &w, &h), (std::vector<uint32_t>{R, G, K, R}));
    DeleteObject(a);
    DeleteObject(b);
    // What is not there: another module, another id, a name, another kind of image, a negative size.
    EXPECT_FALSE(LoadBitmapA(other, MAKEINTRESOURCEA(300)));
    EXPECT_FALSE(LoadBitmapA(module, MAKEINTRESOURCEA(301)));
    EXPECT_FALSE(LoadBitmapA(module, "BITMAP300"));
    EXPECT_FALSE(LoadImageA(module, MAKEINTRESOURCEA(300), IMAGE_ICON, 0, 0, 0));
    EXPECT_FALSE(LoadImageA(module, MAKEINTRESOURCEA(300), IMAGE_BITMAP, -2, 2, 0));
    // A second registration replaces the first.
    winRegisterBitmap(module, 300, 1, 1, "g", {{'g', RGB(0, 255, 0)}});
    HBITMAP c = LoadBitmapA(module, MAKEINTRESOURCEA(300));
    EXPECT_EQ(pixels(c, &w, &h), (std::vector<uint32_t>{G}));
    DeleteObject(c);
}

}  // namespace
