// Raster surfaces: allocation, resizing, composition of child windows and PNG export.
#include "platform/gdi/gdi_internal.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <new>

#include <sys/mman.h>

#if __has_include(<png.h>)
#include <png.h>
#include <zlib.h>
// The encoder below takes only checksums from zlib and builds the PNG structure itself. Without
// this define it is left out and gdiSaveSurfacePng returns false.
#define GDI_HAVE_PNG 1
#endif

static const uint32_t WHITE_PIXEL = 0xFFFFFFu;

// Keeps a w x h surface within what a 32-bit index can address.
static const int64_t MAX_SURFACE_PIXELS = int64_t(1) << 28;

// Stores from this size on are mapped on their own; an address-checked build keeps them on the
// heap, where reads and writes past their end are caught.
#if defined(__SANITIZE_ADDRESS__)
#define GDI_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GDI_ADDRESS_CHECKED 1
#endif
#endif
#ifdef GDI_ADDRESS_CHECKED
// The largest whole number of pixels takes SIZE_MAX - 3 bytes, so the size test in allocation and
// release picks the heap for every store.
static const size_t MAPPED_STORE = SIZE_MAX;
#else
// 512 x 512 pixels are exactly 1 MiB and get a mapping; 512 x 511 stay on the heap.
static const size_t MAPPED_STORE = size_t(1) << 20;
#endif

namespace {

// zeroed: the store comes as zeros (fresh pages) rather than as whatever the heap held.
void *pixelStoreAllocate(size_t bytes, bool *zeroed)
{
    *zeroed = false;
    if (bytes < MAPPED_STORE) return ::operator new(bytes);
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    *zeroed = true;
    return p;
}

// bytes must be the size the store was allocated with, because it alone tells a heap block from a
// mapping.
void pixelStoreFree(void *p, size_t bytes)
{
    if (!p) return;
    if (bytes < MAPPED_STORE) ::operator delete(p);
    else munmap(p, bytes);
}

}  // namespace

GdiPixels::GdiPixels(size_t count, uint32_t fill)
{
    if (count == 0) return;
    // Without this test the byte count could wrap round and yield a store far smaller than mSize
    // claims.
    if (count > SIZE_MAX / sizeof(uint32_t)) throw std::bad_alloc();
    bool zeroed = false;
    mData = static_cast<uint32_t *>(pixelStoreAllocate(count * sizeof(uint32_t), &zeroed));
    mSize = count;
    // Writing zeros over a fresh mapping would only cost time. A heap block is filled even for 0,
    // since its content is undefined.
    if (!(zeroed && fill == 0)) std::fill(mData, mData + count, fill);
}

GdiPixels::GdiPixels(const GdiPixels &other)
{
    if (other.mSize == 0) return;
    bool zeroed = false;
    mData = static_cast<uint32_t *>(pixelStoreAllocate(other.mSize * sizeof(uint32_t), &zeroed));
    mSize = other.mSize;
    std::memcpy(mData, other.mData, mSize * sizeof(uint32_t));
}

// The copy is made before anything is given up, so a failed allocation leaves this object as it
// was. The old store ends up in the local copy and is freed with it.
GdiPixels &GdiPixels::operator=(const GdiPixels &other)
{
    if (this != &other) {
        GdiPixels copy(other);
        swap(copy);
    }
    return *this;
}

GdiPixels::~GdiPixels() { pixelStoreFree(mData, mSize * sizeof(uint32_t)); }

// Gives s a new filled store with no gap between rows. s changes only on success, so callers can
// return a failure without undoing anything.
static bool surfaceAlloc(GdiSurface *s, int w, int h, uint32_t fill = WHITE_PIXEL)
{
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // The product is taken in 64 bits because two int sizes can overflow 32. 16384 x 16384 is
    // exactly 2^28 and passes; one more column is refused.
    if (int64_t(w) * h > MAX_SURFACE_PIXELS) return false;
    try {
        GdiPixels px(size_t(w) * size_t(h), fill);
        s->pixels.swap(px);
    } catch (const std::bad_alloc &) {
        return false;
    }
    s->width = w;
    s->height = h;
    s->stride = w;
    return true;
}

GdiSurface *gdiSurfaceCreateFilled(int w, int h, uint32_t fill)
{
    auto *s = new (std::nothrow) GdiSurface;
    if (!s) return nullptr;
    if (!surfaceAlloc(s, w, h, fill)) {
        delete s;
        return nullptr;
    }
    return s;
}

GdiSurface *gdiSurfaceCreate(int w, int h) { return gdiSurfaceCreateFilled(w, h, WHITE_PIXEL); }

void gdiSurfaceDestroy(GdiSurface *s) { delete s; }

// Builds the new store in a local surface and swaps it in at the end; the old pixels are freed
// with the local. After a real change of size, pointers obtained earlier from gdiSurfacePixels are
// stale.
bool gdiSurfaceResize(GdiSurface *s, int w, int h)
{
    if (!s) return false;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    // Compared after the clamping, so asking for 0 x 0 on a 1 x 1 surface changes nothing.
    if (w == s->width && h == s->height) return true;
    GdiSurface n;
    n.mono = s->mono;
    if (!surfaceAlloc(&n, w, h)) return false;
    int cw = std::min(w, s->width), ch = std::min(h, s->height);
    // Rows are copied one by one because the strides differ. Going from 100 x 50 to 80 x 60 copies
    // 80 pixels of 50 rows and leaves the last 10 rows white.
    for (int y = 0; y < ch; ++y)
        std::memcpy(&n.pixels[size_t(y) * n.stride], &s->pixels[size_t(y) * s->stride],
                    size_t(cw) * sizeof(uint32_t));
    s->pixels.swap(n.pixels);
    s->width = n.width;
    s->height = n.height;
    s->stride = n.stride;
    return true;
}

uint32_t *gdiSurfacePixels(GdiSurface *s) { return s ? s->pixels.data() : nullptr; }
const uint32_t *gdiSurfacePixels(const GdiSurface *s) { return s ? s->pixels.data() : nullptr; }
int gdiSurfaceWidth(const GdiSurface *s) { return s ? s->width : 0; }
int gdiSurfaceHeight(const GdiSurface *s) { return s ? s->height : 0; }
int gdiSurfaceStride(const GdiSurface *s) { return s ? s->stride : 0; }

void gdiBlitSurface(GdiSurface *dst, int dx, int dy, const GdiSurface *src, int sx, int sy, int w, int h)
{
    if (!dst || !src || w <= 0 || h <= 0) return;
    // Clip against the source, then the destination, moving both corners together.
    int64_t x0 = dx, y0 = dy, s0 = sx, t0 = sy, ww = w, hh = h;
    // A negative start on either side moves the other side by the same amount and shortens the
    // run. With d = -5, s = 0, len = 20, a source of 10 and a destination of 100: s becomes 5, d
    // 0, len 15, then 5, the pixels left in the source. len may come out negative, so it is tested
    // afterwards.
    auto clipAxis = [](int64_t &d, int64_t &s, int64_t &len, int64_t dLim, int64_t sLim) {
        if (s < 0) {
            d -= s;
            len += s;
            s = 0;
        }
        if (d < 0) {
            s -= d;
            len += d;
            d = 0;
        }
        len = std::min(len, sLim - s);
        len = std::min(len, dLim - d);
    };
    clipAxis(x0, s0, ww, dst->width, src->width);
    clipAxis(y0, t0, hh, dst->height, src->height);
    if (ww <= 0 || hh <= 0) return;
    const size_t rowBytes = size_t(ww) * sizeof(uint32_t);
    // memmove, since within one surface the two spans can overlap in the same row; the row order
    // below handles overlap between rows.
    auto row = [&](int64_t i) {
        std::memmove(&dst->pixels[size_t(y0 + i) * dst->stride + size_t(x0)],
                     &src->pixels[size_t(t0 + i) * src->stride + size_t(s0)], rowBytes);
    };
    // Same surface moved down: copy bottom-up so no source row is overwritten first.
    if (dst == src && y0 > t0)
        for (int64_t i = hh - 1; i >= 0; --i) row(i);
    else
        for (int64_t i = 0; i < hh; ++i) row(i);
}

#ifdef GDI_HAVE_PNG
namespace {

// A deflate stream in fixed Huffman codes, bits packed from the low end.
class FixedDeflate {
public:
    explicit FixedDeflate(std::vector<uint8_t> &out) : mOut(out)
    {
        // Built by the first encoder and shared by later ones.
        static const Tables tables;
        mT = &tables;
        put(3, 3);  // last block, fixed codes
    }
    void literal(uint8_t b) { put(mT->lit[b].bits, mT->lit[b].count); }
    // Repeats len (>= 3) bytes from dist bytes back; dist is one of the two set up by distance().
    void match(uint32_t len, const uint32_t distCode[2])
    {
        while (len > 0) {
            uint32_t c = std::min<uint32_t>(len, 258);
            // A match cannot be shorter than 3, so the cut avoids leaving 1 or 2 bytes: 260 is
            // split into 257 and 3, not 258 and 2.
            if (len - c > 0 && len - c < 3) c = len - 3;
            const Code &l = mT->len[c];
            put(l.bits, l.count);
            put(distCode[0], int(distCode[1]));
            len -= c;
        }
    }
    // The code and extra bits of a distance, packed as match() takes them.
    static void distance(uint32_t dist, uint32_t out[2])
    {
        static const uint16_t base[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        // Finds the last base not above dist, which must lie in 1 to 32768. For 301 that is code
        // 16 with base 257, leaving 44 to be sent in 7 extra bits.
        int code = 29;
        while (base[code] > dist) --code;
        const int extra = code < 4 ? 0 : code / 2 - 1;
        // Huffman codes go out from their top bit, extra bits from their lowest, so only the code
        // is reversed.
        out[0] = reverse(uint32_t(code), 5) | ((dist - base[code]) << 5);
        out[1] = uint32_t(5 + extra);
    }
    // Must be the last call: it writes the bits still held, padding the final byte with zeros, so
    // anything put later would no longer join on.
    void finish()
    {
        put(0, 7);  // end of block
        while (mCount > 0) {
            mOut.push_back(uint8_t(mAcc));
            mAcc >>= 8;
            mCount = mCount > 8 ? mCount - 8 : 0;
        }
    }

private:
    struct Code {
        uint32_t bits = 0;
        int count = 0;
    };
    struct Tables {
        Code lit[256];
        Code len[259];
        Tables()
        {
            for (int v = 0; v < 256; ++v)
                lit[v] = v < 144 ? Code{reverse(uint32_t(0x30 + v), 8), 8}
                                 : Code{reverse(uint32_t(0x190 + v - 144), 9), 9};
            static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
            // Length 20 falls to base 19, symbol 269, a 7-bit code with 2 extra bits holding 1, so
            // 9 bits in all. Length 258 has its own symbol without extra bits. Entries 0 to 2 stay
            // empty, as deflate has no such lengths.
            for (int n = 3; n <= 258; ++n) {
                int i = 28;
                while (base[i] > n) --i;
                const int extra = (i < 8 || i == 28) ? 0 : (i - 4) / 4;
                const int sym = 257 + i;
                Code c = sym < 280 ? Code{reverse(uint32_t(sym - 256), 7), 7}
                                   : Code{reverse(uint32_t(0xC0 + sym - 280), 8), 8};
                c.bits |= uint32_t(n - base[i]) << c.count;
                c.count += extra;
                len[n] = c;
            }
        }
    };
    static uint32_t reverse(uint32_t v, int n)
    {
        uint32_t r = 0;
        for (int i = 0; i < n; ++i) r |= ((v >> i) & 1u) << (n - 1 - i);
        return r;
    }
    // Fewer than 32 bits are pending between calls, and a call adds at most 18, so the 64-bit
    // accumulator cannot overflow. bits must have nothing set above count, or it would spoil the
    // code that follows.
    void put(uint32_t bits, int count)
    {
        mAcc |= uint64_t(bits) << mCount;
        mCount += count;
        if (mCount >= 32) {
            const uint32_t w = uint32_t(mAcc);
            const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
            mOut.insert(mOut.end(), b, b + 4);
            mAcc >>= 32;
            mCount -= 32;
        }
    }

    std::vector<uint8_t> &mOut;
    const Tables *mT = nullptr;
    uint64_t mAcc = 0;
    int mCount = 0;
};

// The top byte is ignored because it never reaches the file.
inline bool samePixel(uint32_t a, uint32_t b) { return ((a ^ b) & 0xFFFFFFu) == 0; }

void putBE32(std::vector<uint8_t> &out, uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// The length field counts only the data, while the CRC covers type and data; hence the start is
// noted after the length is written.
void putChunk(std::vector<uint8_t> &file, const char type[4], const uint8_t *data, size_t n)
{
    putBE32(file, uint32_t(n));
    const size_t at = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data, data + n);
    putBE32(file, uint32_t(crc32(0, &file[at], uInt(n + 4))));
}

// The zlib stream of the picture's rows, each unfiltered (filter byte 0) RGB. Pictures are
// mostly flat colour: a run of pixels repeating the one to the left, or the row above, is one
// back-reference, so a window-sized picture takes about a millisecond.
std::vector<uint8_t> pngImageData(const GdiSurface *s)
{
    const uint32_t w = uint32_t(s->width), rowBytes = 3 * w + 1;
    // Holds up to a width of 10922, whose rows take 32767 bytes. Wider pictures use only literals
    // and runs to the left.
    const bool upRefs = rowBytes <= 32768;  // deflate reaches 32 KB back
    uint32_t left[2], up[2] = {0, 0};
    FixedDeflate::distance(3, left);
    if (upRefs) FixedDeflate::distance(rowBytes, up);
    std::vector<uint8_t> z;
    z.reserve(size_t(rowBytes) * 2 + 1024);
    z.push_back(0x78);
    z.push_back(0x01);
    FixedDeflate d(z);
    std::vector<uint8_t> row(rowBytes + 1, 0);  // one spare byte: pixels are stored four bytes at a time
    uLong adler = adler32(0, nullptr, 0), rowAdler = 0;
    for (int y = 0; y < s->height; ++y) {
        const uint32_t *p = &s->pixels[size_t(y) * s->stride];
        const uint32_t *above = y > 0 ? p - s->stride : nullptr;
        // The match covers the filter byte too. Equal pixels give equal bytes, so rowAdler from
        // the last encoded row still fits and only needs combining.
        if (above && upRefs && std::memcmp(p, above, w * sizeof(uint32_t)) == 0) {
            d.match(rowBytes, up);
            adler = adler32_combine(adler, rowAdler, z_off_t(rowBytes));
            continue;
        }
        d.literal(0);
        for (uint32_t x = 0; x < w; ++x) {
            // 0x00RRGGBB to the bytes R, G, B (and one the next pixel overwrites).
            const uint32_t rgb =
                __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? __builtin_bswap32(p[x] << 8) : p[x] << 8;
            // Pixels must be stored from left to right, since each spills one byte into the next.
            // row[0] is never written and stays the filter byte 0.
            std::memcpy(&row[1 + 3 * x], &rgb, 4);
        }
        for (uint32_t x = 0; x < w;) {
            uint32_t runLeft = 0, runUp = 0;
            // The first pixel has only the filter byte before it, so it cannot repeat to the left.
            if (x > 0)
                while (x + runLeft < w && samePixel(p[x + runLeft], p[x - 1])) ++runLeft;
            if (above && upRefs)
                while (x + runUp < w && samePixel(p[x + runUp], above[x + runUp])) ++runUp;
            if (runLeft == 0 && runUp == 0) {
                d.literal(row[1 + 3 * x]);
                d.literal(row[2 + 3 * x]);
                d.literal(row[3 + 3 * x]);
                ++x;
            } else if (runLeft >= runUp) {
                // A run may be longer than its distance: 100 equal pixels are 300 bytes from 3
                // back, each copied pixel serving as source for the next. Ties come here because
                // this distance needs no extra bits.
                d.match(3 * runLeft, left);
                x += runLeft;
            } else {
                // Every row takes rowBytes bytes, so going back that far lands on the same column
                // of the row above.
                d.match(3 * runUp, up);
                x += runUp;
            }
        }
        rowAdler = adler32(adler32(0, nullptr, 0), row.data(), uInt(rowBytes));
        adler = adler32_combine(adler, rowAdler, z_off_t(rowBytes));
    }
    d.finish();
    // The checksum of the uncompressed rows follows the padded deflate data, so finish() has to
    // come first.
    putBE32(z, uint32_t(adler));
    return z;
}

}  // namespace
#endif

// The file is opened before encoding, so a bad path fails early, but an existing file is emptied
// at that point. The whole PNG is then built in memory and written in one call.
bool gdiSaveSurfacePng(const GdiSurface *s, const char *path)
{
#ifdef GDI_HAVE_PNG
    if (!s || !path) return false;
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    std::vector<uint8_t> file;
    try {
        const std::vector<uint8_t> idat = pngImageData(s);
        static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The signature, the header chunk and the framing of the other two chunks take 57 bytes,
        // so the vector need not grow.
        file.reserve(idat.size() + 64);
        file.insert(file.end(), signature, signature + 8);
        std::vector<uint8_t> header;
        putBE32(header, uint32_t(s->width));
        putBE32(header, uint32_t(s->height));
        const uint8_t rest[5] = {8, 2, 0, 0, 0};  // 8-bit RGB, deflate, no filter choice, no interlace
        header.insert(header.end(), rest, rest + 5);
        putChunk(file, "IHDR", header.data(), header.size());
        putChunk(file, "IDAT", idat.data(), idat.size());
        putChunk(file, "IEND", nullptr, 0);
    } catch (const std::bad_alloc &) {
        std::fclose(f);
        DeleteFileA(path);  // a device or pipe under the name stays
        return false;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    ok = std::fflush(f) == 0 && ok;
    // Buffered data may fail to reach the disk only at the flush or close, so both results count.
    // fclose stands before the && so that it runs even after an earlier failure.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) DeleteFileA(path);  // a device or pipe under the name stays
    return ok;
#else
    (void)s;
    (void)path;
    return false;
#endif
}
