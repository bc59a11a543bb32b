// PNG export of surfaces: a saved picture reads back with the same pixels, and a path that
// cannot be written is reported as a failure.
#include "platform/gdi/surface.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool readPng(const std::string &path, int *w, int *h, std::vector<uint32_t> *out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    *w = int(png_get_image_width(png, info));
    *h = int(png_get_image_height(png, info));
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    std::vector<png_byte> row(size_t(*w) * 3);
    out->clear();
    for (int y = 0; y < *h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < *w; ++x)
            out->push_back((uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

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
    int w = 0, h = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(readPng(path, &w, &h, &back));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(back[size_t(y) * 37 + x], p[y * st + x]) << x << "," << y;
    EXPECT_FALSE(gdiSaveSurfacePng(s, (dir + "/missing/dir/picture.png").c_str()));
    EXPECT_FALSE(gdiSaveSurfacePng(nullptr, path.c_str()));
    gdiSurfaceDestroy(s);
}

}  // namespace
