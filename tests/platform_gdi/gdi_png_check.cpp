// PNG export of surfaces: a saved picture reads back with the same pixels (flat runs, rows
// repeating the one above, widths past deflate's reach), and a path that cannot be written is
// reported as a failure.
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

// Writes surfaces to PNG files in a temporary directory, reads them back with the test reader and
// compares every pixel. The first test uses a small picture in which colour changes from pixel to
// pixel, and also checks the file format and the refusals. The second runs a table of pixel
// functions whose runs and repeated rows exercise a compressing writer. The surface stays alive
// until the comparison is over, because its own pixels are the expected values.
TEST(GdiPng, SavedSurfaceReadsBackExactly)
{
    vtsupport::TempDir tmp("gdi_png_");
    ASSERT_TRUE(tmp.ok());
    const std::string &dir = tmp.path();
    GdiSurface *s = gdiSurfaceCreate(37, 21);
    uint32_t *p = gdiSurfacePixels(s);
    int st = gdiSurfaceStride(s);
    // Red reaches 36 * 7 = 252 and green 20 * 11 = 220, so both fit a byte. Blue reaches 720 and
    // is cut to 8 bits, which keeps it from spilling into green.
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
    // Compared without a mask, because the pattern leaves the top byte of each pixel at zero.
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(back.rgb[size_t(y) * 37 + x], p[y * st + x]) << x << "," << y;
    EXPECT_FALSE(gdiSaveSurfacePng(s, (dir + "/missing/dir/picture.png").c_str()));
    // A null surface is refused with false, the same answer as for a directory that does not
    // exist.
    EXPECT_FALSE(gdiSaveSurfacePng(nullptr, path.c_str()));
    gdiSurfaceDestroy(s);
}

// Pictures shaped as windows are: flat areas, repeated rows, rows repeating only in part.
TEST(GdiPng, RunsAndRepeatedRowsReadBackExactly)
{
    vtsupport::TempDir tmp("gdi_png_runs_");
    ASSERT_TRUE(tmp.ok());
    // The pixel functions are lambdas without captures, which is what lets them convert to a plain
    // function pointer.
    struct Case {
        const char *name;
        int w, h;
        uint32_t (*pixel)(int x, int y);
    };
    // Sizes are chosen for the edges: a single column makes rows of one pixel, and 11000 pixels of
    // 3 bytes make rows of 33000 bytes, more than the 32768 bytes deflate can look back, so a
    // repeat of the row above is out of its reach.
    const Case cases[] = {
        {"flat", 1400, 30, [](int, int) { return 0x000000u; }},
        {"one column", 1, 40, [](int, int y) { return uint32_t(y / 7) * 0x102030u; }},
        {"long runs then noise", 700, 12,
         [](int x, int y) { return x < 300 ? 0xFFFFFFu : uint32_t((x * 2654435761u) ^ y) & 0xFFFFFFu; }},
        {"rows repeating in part", 513, 20,
         [](int x, int y) { return x > 100 && x < 400 ? 0x00FF00u : uint32_t(y * 3 + (x & 1)) << 8; }},
        {"bands and stripes", 260, 50,
         [](int x, int y) { return (y / 5) % 2 ? 0x123456u : uint32_t(x / 3) * 0x10101u; }},
        {"wider than deflate reaches", 11000, 4,
         [](int x, int y) { return y < 2 ? 0xABCDEFu : uint32_t(x & 0xFF); }},
        {"bits above the colour", 90, 6,
         [](int x, int y) { return (x % 3 ? 0xFF000000u : 0u) | uint32_t(y); }},
    };
    for (const Case &c : cases) {
        GdiSurface *s = gdiSurfaceCreate(c.w, c.h);
        ASSERT_NE(s, nullptr) << c.name;
        uint32_t *p = gdiSurfacePixels(s);
        const int st = gdiSurfaceStride(s);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) p[y * st + x] = c.pixel(x, y);
        // The cases share one path, so each save also has to replace the longer or shorter file of
        // the case before.
        const std::string path = tmp.path() + "/runs.png";
        ASSERT_TRUE(gdiSaveSurfacePng(s, path.c_str())) << c.name;
        vtsupport::PngPicture back;
        ASSERT_TRUE(vtsupport::readPng(path, &back)) << c.name;
        ASSERT_EQ(back.width, c.w) << c.name;
        ASSERT_EQ(back.height, c.h) << c.name;
        ASSERT_EQ(back.rgb.size(), size_t(c.w) * size_t(c.h)) << c.name;
        // The mask drops the top byte, which one case sets on purpose in two of three columns; the
        // file carries colour only.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(back.rgb[size_t(y) * c.w + x], p[y * st + x] & 0xFFFFFFu)
                    << c.name << " " << x << "," << y;
        gdiSurfaceDestroy(s);
    }
}

}  // namespace
