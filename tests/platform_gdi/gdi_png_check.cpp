// PNG export of surfaces: a saved picture reads back with the same pixels, and a path that
// cannot be written is reported as a failure.
#include "platform/gdi/surface.h"
#include "tests/support/png_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string tempDir()
{
    std::string tmpl = std::string(::testing::TempDir()) + "gdi_png_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    const char *d = mkdtemp(buf.data());
    return d ? std::string(d) : std::string();
}

TEST(GdiPng, SavedSurfaceReadsBackExactly)
{
    std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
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
    ASSERT_TRUE(vtsupport::readPng(path, &w, &h, &back));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) ASSERT_EQ(back[size_t(y) * 37 + x], p[y * st + x]) << x << "," << y;
    EXPECT_FALSE(gdiSaveSurfacePng(s, (dir + "/missing/dir/picture.png").c_str()));
    EXPECT_FALSE(gdiSaveSurfacePng(nullptr, path.c_str()));
    std::remove(path.c_str());
    rmdir(dir.c_str());
    gdiSurfaceDestroy(s);
}

}  // namespace
