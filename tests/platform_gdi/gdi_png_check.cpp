// PNG export of surfaces: a saved picture reads back with the same pixels, and a path that
// cannot be written is reported as a failure.
#include "platform/gdi/surface.h"
#include "tests/support/test_support.h"

#include "tests/support/png_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(GdiPng, SavedSurfaceReadsBackExactly)
{
    vtsupport::TempDir tmp("gdi_png_");
    ASSERT_TRUE(tmp.ok());
    const std::string &dir = tmp.path();
    GdiSurface *s = gdiSurfaceCreate(37, 21);
    uint32_t *p = gdiSurfacePixels(s);
    int st = gdiSurfaceStride(s);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            p[y * st + x] = uint32_t((x * 7) << 16 | (y * 11) << 8 | ((x * y) & 0xFF));
    std::string path = dir + "/picture.png";
    ASSERT_TRUE(gdiSaveSurfacePng(s, path.c_str()));
    vtsupport::PngPicture back;
    ASSERT_TRUE(vtsupport::readPng(path, &back));
    EXPECT_EQ(back.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(back.bitDepth, 8);
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 21);
    ASSERT_EQ(back.rgb.size(), size_t(37 * 21));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(back.rgb[size_t(y) * 37 + x], p[y * st + x]) << x << "," << y;
    EXPECT_FALSE(gdiSaveSurfacePng(s, (dir + "/missing/dir/picture.png").c_str()));
    EXPECT_FALSE(gdiSaveSurfacePng(nullptr, path.c_str()));
    gdiSurfaceDestroy(s);
}

}  // namespace
