// Speed of the drawing layer on a 1920 x 1080 surface: the one-pixel spans the polygon
// filler draws (one MoveToEx/LineTo pair each), solid rectangles, thin lines in any
// direction and a full-surface BitBlt, with a plain memset of the same bytes for scale.
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Times GDI-style drawing calls on an off-screen bitmap and sets plain memory writes and copies of
// the same pixels beside them. A drawing benchmark builds its own Board and its pen or brush
// before the state loop, so creation and cleanup stay out of the measured time. Inside the loop
// the position moves with each call or group of calls, unless the whole surface is covered, and
// wraps before it would leave the surface. After the loop the iteration count becomes items, bytes
// or pixels per second. The BENCHMARK lines register the functions during static initialization,
// before the main function on the last line runs them.
const int W = 1920, H = 1080;

// A memory DC with a 32-bit bitmap of W x H selected into it. The destructor undoes the steps in
// reverse: the bitmap has to leave the DC first, because a selected bitmap cannot be deleted.
struct Board {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    Board()
    {
        dc = CreateCompatibleDC(HDC());
        bm = CreateBitmap(W, H, 1, 32, nullptr);
        old = SelectObject(dc, bm);
    }
    ~Board()
    {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

// Draws horizontal spans of len pixels with the pen. The gap of 3 keeps neighbouring spans apart:
// with len 50 the step is 53, so 36 spans start at 0 to 1855 before the row is full.
void BM_SpanLineTo(benchmark::State &state)
{
    Board b;
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(b.dc, pen);
    const int len = int(state.range(0));
    // As the filler walks: spans left to right along a row, then the next row down.
    int y = 0, x = 0;
    for (auto _ : state) {
        MoveToEx(b.dc, x, y, nullptr);
        // LineTo leaves out its end point, so x + len draws exactly len pixels, x to x + len - 1.
        LineTo(b.dc, x + len, y);
        x += len + 3;
        // Tested after the step, so the next span fits its row completely and no clipping enters
        // the measurement.
        if (x + len > W) {
            x = 0;
            if (++y == H) y = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // kIsRate divides the total by the elapsed time; the product is formed in double so that long
    // runs cannot overflow it.
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * len, benchmark::Counter::kIsRate);
    // The pen leaves the DC before it is deleted; the Board itself goes later, at the end of the
    // scope.
    SelectObject(b.dc, old);
    DeleteObject(pen);
}
BENCHMARK(BM_SpanLineTo)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(50);

// The same spans written with memset straight into the pixels: the floor that the per-call
// cost of MoveToEx/LineTo is measured against.
void BM_SpanMemset(benchmark::State &state)
{
    Board b;
    uint32_t *px = gdiSurfacePixels(gdiBitmapSurface(b.bm));
    const int len = int(state.range(0));
    int y = 0, x = 0;
    for (auto _ : state) {
        // Four bytes per pixel, and rows taken to be W pixels apart, so the span at x = 53, y = 2
        // starts at pixel 3893.
        std::memset(px + size_t(y) * W + x, 0x7F, size_t(len) * 4);
        // Makes the compiler treat the written memory as observed, so it cannot drop or merge the
        // memsets.
        benchmark::ClobberMemory();
        x += len + 3;
        if (x + len > W) {
            x = 0;
            if (++y == H) y = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * len, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpanMemset)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(50);

// Fills squares at scattered places. The modulo keeps x below W - side, so for side 512 the right
// edge is at most 1407 + 512 = 1919; side must stay smaller than both W and H.
void BM_FillRectSolid(benchmark::State &state)
{
    Board b;
    HBRUSH br = CreateSolidBrush(RGB(0, 128, 255));
    const int side = int(state.range(0));
    int x = 0, y = 0;
    for (auto _ : state) {
        RECT r{x, y, x + side, y + side};
        FillRect(b.dc, &r, br);
        x = (x + 53) % (W - side);
        y = (y + 31) % (H - side);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * side * side, benchmark::Counter::kIsRate);
    DeleteObject(br);
}
BENCHMARK(BM_FillRectSolid)->Arg(8)->Arg(64)->Arg(512);

// The same walk as for FillRect, but Rectangle also draws a border with the DC's default pen.
// Border and interior together cover side x side pixels, which is what the rate counts.
void BM_RectangleOutlined(benchmark::State &state)
{
    Board b;
    HBRUSH br = CreateSolidBrush(RGB(0, 128, 255));
    HGDIOBJ old = SelectObject(b.dc, br);
    const int side = int(state.range(0));
    int x = 0, y = 0;
    for (auto _ : state) {
        Rectangle(b.dc, x, y, x + side, y + side);
        x = (x + 53) % (W - side);
        y = (y + 31) % (H - side);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * side * side, benchmark::Counter::kIsRate);
    SelectObject(b.dc, old);
    DeleteObject(br);
}
BENCHMARK(BM_RectangleOutlined)->Arg(8)->Arg(64);

// Thin lines of about 50 pixels in all directions.
void BM_LineAnyDirection(benchmark::State &state)
{
    Board b;
    std::vector<POINT> ends;
    for (int i = 0; i < 64; ++i) {
        double a = i * 3.14159265358979 / 32;
        // The conversion cuts towards zero: at i = 8, an eighth of a turn, 35.36 becomes 35 in
        // both directions.
        ends.push_back(POINT{LONG(50 * std::cos(a)), LONG(50 * std::sin(a))});
    }
    size_t i = 0;
    int cx = 100, cy = 100;
    for (auto _ : state) {
        MoveToEx(b.dc, cx, cy, nullptr);
        LineTo(b.dc, cx + ends[i].x, cy + ends[i].y);
        // Once all 64 directions are drawn the centre moves, first from (100, 100) to (257, 221).
        // It stays within 60 to 1859 and 60 to 1019, so lines reaching 50 pixels out never touch
        // the surface edge.
        if (++i == ends.size()) {
            i = 0;
            cx = 60 + (cx + 97) % (W - 120);
            cy = 60 + (cy + 61) % (H - 120);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineAnyDirection);

// XOR needs the old pixel value, so every point is a read and a write instead of a plain store.
void BM_LineXor(benchmark::State &state)
{
    Board b;
    SetROP2(b.dc, R2_XORPEN);
    int y = 0;
    for (auto _ : state) {
        MoveToEx(b.dc, 10, y, nullptr);
        LineTo(b.dc, 60, y + 20);
        // The last start row is 1059, whose line ends on row 1079, the bottom row of the surface.
        if (++y == H - 20) y = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineXor);

// Copies between two separate boards, so no overlap handling is involved. One pass moves 1920 *
// 1080 * 4 = 8294400 bytes.
void BM_BitBltFullSurface(benchmark::State &state)
{
    Board a, b;
    for (auto _ : state) {
        BitBlt(a.dc, 0, 0, W, H, b.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4);
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * W * H, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BitBltFullSurface);

void BM_MemcpyFullSurface(benchmark::State &state)
{
    // The constructors write both buffers, so their pages are touched before the timing starts.
    std::vector<uint32_t> a(size_t(W) * H, 1), b(size_t(W) * H, 2);
    for (auto _ : state) {
        std::memcpy(a.data(), b.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4);
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * W * H, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyFullSurface);

// The full-surface fill, to be read against the memset benchmark below, which writes the same
// number of bytes.
void BM_FillRectFullSurface(benchmark::State &state)
{
    Board b;
    HBRUSH br = CreateSolidBrush(RGB(1, 2, 3));
    RECT r{0, 0, W, H};
    for (auto _ : state) {
        FillRect(b.dc, &r, br);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4);
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * W * H, benchmark::Counter::kIsRate);
    DeleteObject(br);
}
BENCHMARK(BM_FillRectFullSurface);

void BM_MemsetFullSurface(benchmark::State &state)
{
    std::vector<uint32_t> a(size_t(W) * H, 1);
    for (auto _ : state) {
        std::memset(a.data(), 0x5A, a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(W) * H * 4);
    state.counters["pixels/s"] =
        benchmark::Counter(double(state.iterations()) * W * H, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemsetFullSurface);

}  // namespace

BENCHMARK_MAIN();
