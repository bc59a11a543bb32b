// The clipboard seen by another program on a private Xvfb server: after a bitmap is put on the
// clipboard, a second X client asks for the CLIPBOARD selection, gets TARGETS with image/png,
// and the PNG it reads has the bitmap's pixels, small (one property) and large (INCR).
#include "platform/win/clipboard.h"

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/win/window.h"

#include <gtest/gtest.h>

#include "tests/support/xvfb.h"

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef VELTO_TEST_HAVE_PNG
#include <png.h>
#endif

namespace {

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed; the X11 clipboard is not tested";
#ifndef VELTO_TEST_HAVE_PNG
        GTEST_SKIP() << "built without libpng: the PNG read back cannot be decoded";
#endif
        std::string err;
        mDisplay = vtsupport::xvfbStart(mPid, err);
        ASSERT_FALSE(mDisplay.empty()) << err;
        ASSERT_TRUE(dispUseX11(mDisplay.c_str())) << "cannot open " << mDisplay;
    }
    void TearDown() override
    {
        if (OpenClipboard(HWND())) {
            EmptyClipboard();
            CloseClipboard();
        }
        winUseHeadlessDisplay();
        vtsupport::xvfbStop(mPid);
    }
    // The second client's request, answered while this process runs its message loop.
    int readSelection(const char *target, std::string &data)
    {
        if (!dispX11SelectionRequest(target)) return -1;
        auto start = std::chrono::steady_clock::now();
        MSG m;
        for (;;) {
            int r = dispX11SelectionResult(data);
            if (r != 0) return r;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) return 0;
            while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            usleep(1000);
        }
    }
    pid_t mPid = -1;
    std::string mDisplay;
};

// Pixel (x, y): a smooth pattern, or (noisy) one that PNG cannot compress.
uint32_t pixelAt(int x, int y, bool noisy)
{
    if (!noisy) return (uint32_t)((x * 9) & 0xFF) << 16 | (uint32_t)((y * 5) & 0xFF) << 8 | 0x40;
    uint32_t v = (uint32_t)(x * 73856093u) ^ (uint32_t)(y * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return v & 0xFFFFFF;
}

void putBitmap(int w, int h, bool noisy)
{
    HBITMAP b = CreateBitmap(w, h, 1, 32, nullptr);
    GdiSurface *s = gdiBitmapSurface(b);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) gdiSurfacePixels(s)[y * gdiSurfaceStride(s) + x] = pixelAt(x, y, noisy);
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(SetClipboardData(CF_BITMAP, b));
    ASSERT_TRUE(CloseClipboard());
}

#ifdef VELTO_TEST_HAVE_PNG
// Decodes the PNG and counts the pixels that differ from the pattern (-1: not a w x h PNG).
long mismatches(const std::string &png, int w, int h, bool noisy)
{
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, png.data(), png.size())) return -1;
    img.format = PNG_FORMAT_RGB;
    if ((int)img.width != w || (int)img.height != h) {
        png_image_free(&img);
        return -1;
    }
    std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) return -1;
    long bad = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const uint8_t *q = &px[((size_t)y * w + x) * 3];
            if (((uint32_t)q[0] << 16 | (uint32_t)q[1] << 8 | q[2]) != pixelAt(x, y, noisy)) bad++;
        }
    return bad;
}
#endif

TEST_F(X11ClipboardTest, AnotherClientReadsTheBitmapAsPng)
{
#ifdef VELTO_TEST_HAVE_PNG
    struct Case {
        int w, h;
        bool noisy;  // large and incompressible: more than one request, sent in pieces
    };
    for (const Case &c : {Case{37, 21, false}, Case{760, 560, true}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        putBitmap(c.w, c.h, c.noisy);
        std::string targets;
        ASSERT_EQ(readSelection("TARGETS", targets), 1) << "no answer to TARGETS";
        EXPECT_NE(targets.find("image/png\n"), std::string::npos) << targets;
        EXPECT_NE(targets.find("TARGETS\n"), std::string::npos) << targets;
        std::string png;
        ASSERT_EQ(readSelection("image/png", png), 1) << "no answer to image/png";
        if (c.noisy) {
            EXPECT_GT(png.size(), 1u << 20) << "the large case does not test pieces";
        }
        EXPECT_EQ(mismatches(png, c.w, c.h, c.noisy), 0);
    }
    // A target not offered is refused.
    std::string none;
    EXPECT_EQ(readSelection("UTF8_STRING", none), -1);
    // An emptied clipboard is given up: the request is refused.
    ASSERT_TRUE(OpenClipboard(HWND()));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(readSelection("image/png", none), -1);
#endif
}

}  // namespace
