// Stream reader of the KDV writer's output: buffered reading of a file or a memory block,
// record headers, and the value decodings (big-endian integers, excess-64 reals, text).
#include "engine/kdv_reader.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "platform/sys/memory.h"

namespace kdv {

// Turns a byte stream of length-prefixed records into decoded values held in one global state, so
// a single source can be open at a time. gdsrInit has to allocate the buffers before gdsrRead will
// deliver anything, and an open call then chooses a file or a memory block. gdsrReadRecord takes
// header and data through gdsrRead, which empties the current buffer and refills it from the file.
// A memory block and its spill file form one continuous stream: offset counts through both, and
// file positions are offset less blockLength. Decoded values stay in the shared buffers until a
// later record overwrites them.
GdsReader gGdsReader;

namespace {

uint16_t be16(const uint8_t *p) { return (uint16_t)((p[0] << 8) | p[1]); }

uint32_t be32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Lets go of the memory block and of a spill file the reader opened itself.
void releaseBlock()
{
    GdsReader &r = gGdsReader;
    // The block is only unlocked, not freed, and a file passed to gdsrOpenFile is left open; both
    // remain the caller's.
    if (r.blockData && r.block) GlobalUnlock(r.block);
    r.blockData = nullptr;
    if (r.ownsFile && r.file) std::fclose(r.file);
    if (r.ownsFile) r.file = nullptr;
    r.ownsFile = false;
}

// Refills the read buffer from the file; false at its end or without a file.
bool fillBuffer()
{
    GdsReader &r = gGdsReader;
    // Clearing these first leaves an empty buffer, not stale bytes, when the read fails.
    r.position = 0;
    r.remaining = 0;
    if (!r.file) return false;
    size_t got = std::fread(r.buffer.data(), 1, GDSR_BUFFER_SIZE, r.file);
    r.remaining = (int)got;
    return got > 0;
}

const uint8_t *currentBuffer()
{
    GdsReader &r = gGdsReader;
    return r.readingBlock ? r.blockData : r.buffer.data();
}

}  // namespace

int gdsrInit()
{
    GdsReader &r = gGdsReader;
    if (r.ready) return 0;
    try {
        r.buffer.assign(GDSR_BUFFER_SIZE, 0);
        r.int32s.assign(GDSR_MAX_INT32, 0);
    } catch (...) {
        r.buffer.clear();
        r.int32s.clear();
        return 1;
    }
    r.ready = true;
    return 0;
}

void gdsrFree()
{
    GdsReader &r = gGdsReader;
    // This must precede the reset, which would otherwise drop the lock and the spill file's handle
    // without releasing them.
    releaseBlock();
    r = GdsReader();
}

int gdsrOpenFile(FILE *file)
{
    GdsReader &r = gGdsReader;
    releaseBlock();
    r.file = file;
    r.block = HGLOBAL();
    r.blockLength = 0;
    r.readingBlock = false;
    r.position = 0;
    r.remaining = 0;
    // Reading starts where the stream already stands, and offset starts there too, so gdsrTell and
    // gdsrSeek work in file positions. A stream that cannot tell its position counts from 0.
    long here = file ? std::ftell(file) : 0;
    r.offset = here < 0 ? 0 : here;
    struct stat st;
    r.total = (file && fstat(fileno(file), &st) == 0) ? (long long)st.st_size : 0;
    r.memoryValue = 0;
    return 0;
}

int gdsrOpenMemory(HGLOBAL block, long long size)
{
    GdsReader &r = gGdsReader;
    releaseBlock();
    r.offset = 0;
    r.total = 0;
    r.file = nullptr;
    r.readingBlock = false;
    r.position = 0;
    r.remaining = 0;
    r.block = block;
    r.blockLength = 0;
    // A block too small for the reserved tail is accepted as an empty source: the open succeeds
    // and the first read fails.
    if (!block || size < GDSR_MEMORY_RESERVE) return 0;
    r.blockData = (uint8_t *)GlobalLock(block);
    if (!r.blockData) return -1;
    r.blockLength = size - GDSR_MEMORY_RESERVE;
    r.readingBlock = true;
    r.remaining = (int)r.blockLength;
    r.total = r.blockLength;
    const char *spill = (const char *)r.blockData + r.blockLength;
    if (spill[0]) {
        // The name may fill the whole tail without a terminator, so it is copied into a buffer one
        // byte longer.
        char name[GDSR_MEMORY_RESERVE + 1];
        std::memcpy(name, spill, GDSR_MEMORY_RESERVE);
        name[GDSR_MEMORY_RESERVE] = 0;
        r.file = std::fopen(name, "rb");
        if (!r.file) return -1;
        r.ownsFile = true;
        struct stat st;
        if (fstat(fileno(r.file), &st) == 0) r.total += st.st_size;
    }
    return 0;
}

int gdsrRead(void *destination, long long n)
{
    GdsReader &r = gGdsReader;
    uint8_t *out = (uint8_t *)destination;
    if (!r.ready) return -1;
    // A request may span several buffers or run from the block into the spill file. With 10 bytes
    // left and 25 wanted, 10 are copied, the buffer is refilled and the other 15 follow. On
    // failure the bytes already copied stay consumed.
    while (r.remaining < n) {
        if (r.remaining > 0) {
            std::memcpy(out, currentBuffer() + r.position, (size_t)r.remaining);
            out += r.remaining;
            n -= r.remaining;
            r.offset += r.remaining;
        }
        r.readingBlock = false;
        if (!fillBuffer()) return -1;
    }
    if (n > 0) std::memcpy(out, currentBuffer() + r.position, (size_t)n);
    r.position += (int)n;
    r.remaining -= (int)n;
    r.offset += n;
    return 0;
}

int gdsrSkip(long long n)
{
    GdsReader &r = gGdsReader;
    if (n <= r.remaining) {
        r.position += (int)n;
        r.remaining -= (int)n;
        r.offset += n;
        return 0;
    }
    long long beyond = n - r.remaining;
    // While the block is being read, the spill file is still at its start, so the excess counts
    // from there. Otherwise the file already stands behind the buffered bytes: skipping 300 with
    // 100 buffered moves it on by 200.
    bool fromStart = r.readingBlock;
    r.readingBlock = false;
    r.position = 0;
    r.remaining = 0;
    if (!r.file) return -1;
    if (fromStart ? std::fseek(r.file, (long)beyond, SEEK_SET) : std::fseek(r.file, (long)beyond, SEEK_CUR))
        return -1;
    r.offset += n;
    // Positioning past the end succeeds on a file; the end shows at the next read.
    return 0;
}

int gdsrReadReals(int size, long long *remaining)
{
    GdsReader &r = gGdsReader;
    long long want = 4LL * size;
    // At most four values are taken, which fills both bytes and reals at size 8. A trailing part
    // is consumed but not decoded: 20 bytes at size 8 give 2 values.
    long long n = *remaining < want ? *remaining : want;
    uint8_t bytes[32];
    if (gdsrRead(bytes, n)) return -1;
    *remaining -= n;
    r.count = (int)(n / size);
    for (int i = 0; i < r.count; i++) {
        const uint8_t *p = bytes + size * i;
        // The first byte holds the sign and a power of 16 raised by 64, the others a fraction. For
        // 41 10 00 00 (hex) the exponent is 1 and the fraction 16/256, giving 0.0625 * 16 = 1.
        int exponent = (p[0] & 0x7F) - 64;
        double mantissa = 0.0, scale = 1.0 / 256.0;
        for (int k = 1; k < size; k++, scale /= 256.0) mantissa += p[k] * scale;
        double v = mantissa * std::pow(16.0, exponent);
        r.reals[i] = (p[0] & 0x80) ? -v : v;
    }
    return 0;
}

// Returns the record type, -1 when no full header can be read, or -2 when the record itself is
// unusable. The values are then in the buffer for r.dataType, with their number in r.count.
int gdsrReadRecord()
{
    GdsReader &r = gGdsReader;
    uint8_t header[4];
    if (gdsrRead(header, 4)) return -1;
    int length = be16(header);
    // The length includes the 4 header bytes, so a smaller one cannot be valid and would make the
    // data size negative.
    if (length < 4) return -2;
    long long remaining = length - 4;
    int type = header[2];
    int dataType = header[3];
    uint8_t scratch[GDSR_MAX_TEXT];
    switch (dataType) {
    case 1: {
        long long n = remaining < 8 ? remaining : 8;
        if (gdsrRead(scratch, n)) return -2;
        remaining -= n;
        r.count = (int)(n / 2);
        for (int i = 0; i < r.count; i++) r.bits[i] = be16(scratch + 2 * i);
        break;
    }
    case 2: {
        long long n = remaining < 32 ? remaining : 32;
        if (gdsrRead(scratch, n)) return -2;
        remaining -= n;
        r.count = (int)(n / 2);
        for (int i = 0; i < r.count; i++) r.int16s[i] = (int16_t)be16(scratch + 2 * i);
        break;
    }
    case 3: {
        long long n = remaining < 4LL * GDSR_MAX_INT32 ? remaining : 4LL * GDSR_MAX_INT32;
        uint8_t *dst = (uint8_t *)r.int32s.data();
        if (gdsrRead(dst, n)) return -2;
        remaining -= n;
        r.count = (int)(n / 4);
        // Decoding in place works because each value is fully read from its own four bytes before
        // it is written back to them.
        for (int i = 0; i < r.count; i++) r.int32s[i] = (int32_t)be32(dst + 4 * i);
        break;
    }
    case 4:
    case 5:
        if (gdsrReadReals(dataType == 4 ? 4 : 8, &remaining)) return -2;
        break;
    case 6: {
        long long n = remaining < GDSR_MAX_TEXT ? remaining : GDSR_MAX_TEXT;
        if (gdsrRead(r.text, n)) return -2;
        remaining -= n;
        r.text[n] = 0;
        r.count = (int)n;
        break;
    }
    // These bytes go into int32s with no byte swap, and count is in 16-bit units. The type is
    // reported as 2 although int16s is not filled.
    case 252: {
        long long n = remaining < 4LL * GDSR_MAX_INT32 ? remaining : 4LL * GDSR_MAX_INT32;
        if (gdsrRead(r.int32s.data(), n)) return -2;
        remaining -= n;
        r.count = (int)(n / 2);
        dataType = 2;
        break;
    }
    // Other data types decode nothing: count keeps its earlier value and the data is skipped
    // below.
    default:
        break;
    }
    // Data beyond what a case accepts is passed over, so the next call starts at a header.
    if (remaining > 0 && gdsrSkip(remaining)) return -2;
    r.dataType = dataType;
    return type;
}

void gdsrSeek(long long target)
{
    GdsReader &r = gGdsReader;
    if (target >= r.offset + r.remaining) {
        r.readingBlock = false;
        if (r.file) std::fseek(r.file, (long)(target - r.blockLength), SEEK_SET);
        r.position = 0;
        r.remaining = 0;
        r.offset = target;
    } else if (target >= r.offset - r.position) {
        long long back = r.offset - target;
        r.position -= (int)back;
        r.remaining += (int)back;
        r.offset = target;
    } else if (r.blockData && target < r.blockLength) {
        r.readingBlock = true;
        r.position = (int)target;
        r.remaining = (int)(r.blockLength - target);
        r.offset = target;
        // The spill file must be at its start again, since reading on past the block's end
        // continues with its first byte.
        if (r.file) std::rewind(r.file);
    } else {
        r.readingBlock = false;
        if (r.file) std::fseek(r.file, (long)(target - r.blockLength), SEEK_SET);
        r.position = 0;
        r.remaining = 0;
        r.offset = target;
    }
}

long long gdsrTell() { return gGdsReader.offset; }

int gdsrMemoryValue(int number)
{
    GdsReader &r = gGdsReader;
    if (!r.blockData) return 0;
    // Only a number above 1 is stored; any other just queries the value. gdsrOpenFile resets it,
    // while gdsrOpenMemory keeps it.
    if (number > 1) r.memoryValue = number;
    return r.memoryValue;
}

}  // namespace kdv
