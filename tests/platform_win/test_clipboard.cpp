// The clipboard in the process: a bitmap put there is read back with its pixels, as itself
// and as a packed DIB made from it (and the other way round); the clipboard owns and frees
// what it holds; calls on a closed clipboard fail. Also the popup grab and the cursor shape
// that the headless backend records for the menu loop and the drop-down list.
#include "platform/win/clipboard.h"

#include "platform/display/backend.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/memory.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/menu.h"

#include <cstring>
#include <vector>

namespace {

// A w x h bitmap whose pixel (x, y) is patternAt(x, y).
uint32_t patternAt(int x, int y)
{
    return (uint32_t)((x * 37) & 0xFF) << 16 | (uint32_t)((y * 53) & 0xFF) << 8 | (uint32_t)((x + y) & 0xFF);
}

HBITMAP patternBitmap(int w, int h)
{
    HBITMAP b = CreateBitmap(w, h, 1, 32, nullptr);
    GdiSurface *s = gdiBitmapSurface(b);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) gdiSurfacePixels(s)[y * gdiSurfaceStride(s) + x] = patternAt(x, y);
    return b;
}

void expectPattern(HBITMAP b, int w, int h)
{
    GdiSurface *s = gdiBitmapSurface(b);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(gdiSurfaceWidth(s), w);
    ASSERT_EQ(gdiSurfaceHeight(s), h);
    int bad = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (gdiSurfacePixels(s)[y * gdiSurfaceStride(s) + x] != patternAt(x, y)) bad++;
    EXPECT_EQ(bad, 0);
}

class ClipboardTest : public TdTest {
protected:
    void TearDown() override
    {
        // Leave the process clipboard empty and closed for the next test.
        CloseClipboard();
        if (OpenClipboard(HWND())) {
            EmptyClipboard();
            CloseClipboard();
        }
        TdTest::TearDown();
    }
};

TEST_F(ClipboardTest, BitmapGoesInAndComesBackAlsoAsDib)
{
    const int W = 13, H = 7;  // odd sizes: row padding and orientation show
    HBITMAP b = patternBitmap(W, H);
    ASSERT_TRUE(OpenClipboard(HWND()));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_BITMAP, b).id, b.id);
    ASSERT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(GetClipboardData(CF_BITMAP)) << "read without opening";

    ASSERT_TRUE(OpenClipboard(HWND()));
    HANDLE got = GetClipboardData(CF_BITMAP);
    EXPECT_EQ(got.id, b.id);
    expectPattern(HBITMAP(got.id), W, H);
    HGLOBAL dib(GetClipboardData(CF_DIB).id);
    ASSERT_TRUE(dib);
    const uint8_t *p = (const uint8_t *)GlobalLock(dib);
    ASSERT_NE(p, nullptr);
    BITMAPINFOHEADER bh;
    memcpy(&bh, p, sizeof bh);
    EXPECT_EQ(bh.biWidth, W);
    EXPECT_EQ(bh.biHeight, H);  // bottom-up
    EXPECT_EQ(bh.biBitCount, 32);
    ASSERT_GE(GlobalSize(dib), sizeof bh + (size_t)W * H * 4);
    int bad = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t *q = p + sizeof bh + ((size_t)(H - 1 - y) * W + x) * 4;
            uint32_t c = (uint32_t)q[2] << 16 | (uint32_t)q[1] << 8 | q[0];
            if (c != patternAt(x, y)) bad++;
        }
    EXPECT_EQ(bad, 0);
    GlobalUnlock(dib);
    CloseClipboard();
}

// A packed DIB in: 24 bits with padded rows, bottom-up or top-down.
TEST_F(ClipboardTest, DibGoesInAndComesBackAsBitmap)
{
    const int W = 5, H = 3;
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        int stride = (W * 3 + 3) & ~3;
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + (size_t)stride * H);
        uint8_t *p = (uint8_t *)GlobalLock(g);
        BITMAPINFOHEADER bh{};
        bh.biSize = sizeof bh;
        bh.biWidth = W;
        bh.biHeight = topDown ? -H : H;
        bh.biPlanes = 1;
        bh.biBitCount = 24;
        memcpy(p, &bh, sizeof bh);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint8_t *q = p + sizeof bh + (size_t)(topDown ? y : H - 1 - y) * stride + x * 3;
                uint32_t c = patternAt(x, y);
                q[0] = (uint8_t)c;
                q[1] = (uint8_t)(c >> 8);
                q[2] = (uint8_t)(c >> 16);
            }
        GlobalUnlock(g);
        ASSERT_TRUE(OpenClipboard(HWND()));
        EmptyClipboard();
        ASSERT_TRUE(SetClipboardData(CF_DIB, g));
        HANDLE b = GetClipboardData(CF_BITMAP);
        ASSERT_TRUE(b);
        expectPattern(HBITMAP(b.id), W, H);
        CloseClipboard();
    }
}

TEST_F(ClipboardTest, TheClipboardOwnsAndFreesWhatItHolds)
{
    int before = gdiLiveObjectCount();
    ASSERT_TRUE(OpenClipboard(HWND()));
    EmptyClipboard();
    HBITMAP first = patternBitmap(4, 4);
    HBITMAP second = patternBitmap(6, 2);
    SetClipboardData(CF_BITMAP, first);
    GetClipboardData(CF_DIB);             // a DIB made from the first
    SetClipboardData(CF_BITMAP, second);  // frees the first and the DIB made from it
    EXPECT_EQ(GetObjectType(first), 0u);
    HGLOBAL dib(GetClipboardData(CF_DIB).id);
    BITMAPINFOHEADER bh;
    memcpy(&bh, GlobalLock(dib), sizeof bh);
    GlobalUnlock(dib);
    EXPECT_EQ(bh.biWidth, 6) << "the DIB is of the new bitmap";
    EXPECT_EQ(gdiLiveObjectCount(), before + 1);  // the second bitmap only
    EmptyClipboard();
    EXPECT_EQ(GetObjectType(second), 0u);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_EQ(gdiLiveObjectCount(), before);
    CloseClipboard();
}

TEST_F(ClipboardTest, CallsOnAClosedOrBusyClipboardFail)
{
    HBITMAP b = patternBitmap(2, 2);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(SetClipboardData(CF_BITMAP, b));
    EXPECT_FALSE(CloseClipboard());
    ASSERT_TRUE(OpenClipboard(HWND()));
    EXPECT_FALSE(OpenClipboard(HWND())) << "opened twice";
    EXPECT_FALSE(SetClipboardData(CF_TEXT, HANDLE(b.id))) << "a format not kept";
    EXPECT_FALSE(SetClipboardData(CF_BITMAP, HANDLE())) << "delayed rendering";
    EXPECT_FALSE(SetClipboardData(CF_BITMAP, HANDLE(0x12345u))) << "no such bitmap";
    // A DIB too short for its header's rows is refused as a bitmap.
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(BITMAPINFOHEADER) + 8);
    BITMAPINFOHEADER bh{};
    bh.biSize = sizeof bh;
    bh.biWidth = 100;
    bh.biHeight = 100;
    bh.biPlanes = 1;
    bh.biBitCount = 32;
    memcpy(GlobalLock(g), &bh, sizeof bh);
    GlobalUnlock(g);
    EmptyClipboard();
    ASSERT_TRUE(SetClipboardData(CF_DIB, g));
    EXPECT_FALSE(GetClipboardData(CF_BITMAP));
    EXPECT_TRUE(CloseClipboard());
    DeleteObject(b);
}

// ---- The popup grab as the headless backend records it ----

HWND gDuringLoop;
char gGrabClass[64];
LRESULT grabProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

TEST_F(ClipboardTest, MenuLoopAndDropDownGrabWhileOpenAndLetGo)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = grabProc;
    wc.lpszClassName = "GrabTestWnd";
    RegisterClassA(&wc);
    HWND h = CreateWindowA("GrabTestWnd", "grab", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200, HWND(),
                           HMENU(), HINSTANCE(), nullptr);
    ASSERT_TRUE(h);
    HMENU p = CreatePopupMenu();
    AppendMenuA(p, MF_STRING, 41, "&First");
    // A press outside every window closes the popup, as on a real display.
    gDuringLoop = HWND();
    tdWhenIdle([h] {
        gDuringLoop = dispHeadlessGrabWindow();
        GetClassNameA(gDuringLoop, gGrabClass, sizeof gGrabClass);
        tdClick(h, 280, 180);
    });
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 20, 20, 0, h, nullptr), 0);
    EXPECT_TRUE(gDuringLoop) << "no grab while the popup was open";
    EXPECT_STREQ(gGrabClass, "#32768") << "the grab is not on the popup";
    EXPECT_FALSE(dispHeadlessGrabWindow()) << "the grab was left behind";
    DestroyMenu(p);

    HWND combo = CreateWindowA(WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 120, 100, h,
                               HMENU((uint32_t)7), HINSTANCE(), nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM) "one");
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    HWND grab = dispHeadlessGrabWindow();
    EXPECT_TRUE(grab);
    EXPECT_TRUE(grab && IsWindowVisible(grab));
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(dispHeadlessGrabWindow());
    DestroyWindow(h);
}

}  // namespace
