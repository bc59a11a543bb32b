// KDV writer: output levels on plain descriptors, the library frame, element records and
// the extension records the translation writes. Encodings that do not depend on this
// writer's state (reals, date words, library name, angles, unit keywords) are the shared
// writer's.
#include "engine/kdv_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "common/helpers.h"
#include "platform/sys/memory.h"
#include "platform/sys/time.h"

namespace kdv {

GdsWriter gGdsWriter;

namespace {

int gModeSaved = 0;

// One assembled record: the largest is an XY record of 8191 points or a 65530-character
// name, both below 65536 bytes.
uint8_t gRecord[65536 + 8];
int32_t gScratch[2 * KDV_XY_POINTS];

bool libraryOpen() { return gGdsWriter.top >= 0; }

// Appends one whole record; the payload is made even with a zero byte.
int appendRecord(uint8_t type, uint8_t dataType, const uint8_t *payload, size_t n)
{
    size_t even = (n + 1) & ~(size_t)1;
    if (even + 4 > 65535) return 1;
    size_t length = even + 4;
    gRecord[0] = (uint8_t)(length >> 8);
    gRecord[1] = (uint8_t)(length & 0xFF);
    gRecord[2] = type;
    gRecord[3] = dataType;
    if (n) std::memmove(gRecord + 4, payload, n);
    if (even != n) gRecord[4 + n] = 0;
    return gdsAppendBytes(gRecord, (int)length);
}

int bareRecord(uint8_t type) { return appendRecord(type, GDS_DT_NONE, nullptr, 0); }

int int16Record(uint8_t type, int value, uint8_t dataType = GDS_DT_INT16)
{
    uint8_t p[2];
    gdsPutInt16(value, p);
    return appendRecord(type, dataType, p, 2);
}

int int16sRecord(uint8_t type, const int *values, int count)
{
    uint8_t p[32];
    for (int i = 0; i < count; i++) gdsPutInt16(values[i], p + 2 * i);
    return appendRecord(type, GDS_DT_INT16, p, 2 * (size_t)count);
}

int int32Record(uint8_t type, uint8_t dataType, const int32_t *values, int count)
{
    // Assembled in place behind the header so that long lists need no second buffer.
    size_t n = 4 * (size_t)count;
    if (n + 4 > 65535) return 1;
    for (int i = 0; i < count; i++) gdsPutInt32(values[i], gRecord + 4 + 4 * i);
    return appendRecord(type, dataType, gRecord + 4, n);
}

int realsRecord(uint8_t type, const double *values, int count)
{
    uint8_t p[32];
    for (int i = 0; i < count; i++) ::gdsPutReal8(values[i], p + 8 * i);
    return appendRecord(type, GDS_DT_REAL8, p, 8 * (size_t)count);
}

int textRecord(uint8_t type, const char *text, size_t maxChars)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > maxChars) n = maxChars;
    return appendRecord(type, GDS_DT_ASCII, (const uint8_t *)text, n);
}

int writeAll(int fd, const uint8_t *bytes, size_t n)
{
    while (n > 0) {
        ssize_t done = ::write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return 1;
        bytes += done;
        n -= (size_t)done;
    }
    return 0;
}

int openLevel(int fd, const char *path)
{
    GdsWriter &w = gGdsWriter;
    uint8_t *buffer = new (std::nothrow) uint8_t[KDV_BUFFER_SIZE];
    if (!buffer) {
        ::close(fd);
        return -1;
    }
    w.top++;
    GdsOutputLevel &l = w.levels[w.top];
    l.fd = fd;
    l.buffer.reset(buffer);
    l.data = buffer;
    l.path = path;
    l.used = 0;
    l.written = 0;
    l.flushMark = 0;
    return fd;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Value encodings

void gdsPutInt16(int value, uint8_t *destination)
{
    ::gdsEncodeInt16(value, destination, gGdsWriter.hostOrder);
}

void gdsPutInt32(int32_t value, uint8_t *destination)
{
    ::gdsEncodeInt32(value, destination, gGdsWriter.hostOrder);
}

void gdsPutDateTime(uint8_t *destination) { ::gdsEncodeDateTime(destination, gGdsWriter.hostOrder); }

// ---------------------------------------------------------------------------------------
// Output levels

int gdsPushOutput(const char *path)
{
    GdsWriter &w = gGdsWriter;
    if (!path || w.top + 1 >= KDV_MAX_LEVELS) return -1;
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    return openLevel(fd, path);
}

int gdsPushTempOutput()
{
    GdsWriter &w = gGdsWriter;
    // A memory output serves level 0 alone: its libraries are written in direct mode.
    if (w.top < 0 || w.top >= KDV_MAX_LEVELS - 1 || w.memory.active) return 1;
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kdv-XXXXXX";
    // mkstemp creates the file exclusively (O_EXCL) with mode 0600 and retries on a clash.
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return 1;
    if (openLevel(fd, name.c_str()) < 0) {
        ::unlink(name.c_str());
        return 1;
    }
    return 0;
}

int gdsPushMemoryOutput(HGLOBAL block, long long size)
{
    GdsWriter &w = gGdsWriter;
    // Only the library output (level 0) can be a memory block.
    if (!block || block.id == 0xFFFFFFFFu || w.top != -1) return -1;
    if (size - KDV_MEMORY_RESERVE < KDV_BUFFER_SIZE || (long long)GlobalSize(block) < size) return -1;
    w.memory.opened++;
    uint8_t *buffer = new (std::nothrow) uint8_t[KDV_BUFFER_SIZE];
    if (!buffer) return -1;
    uint8_t *data = (uint8_t *)GlobalLock(block);
    if (!data) {
        delete[] buffer;
        return -1;
    }
    GdsMemoryOutput &m = w.memory;
    m.block = block;
    m.size = size;
    m.data = data;
    m.highWater = 0;
    m.active = true;
    // No spill file yet: a name left from an earlier use must not be taken for ours.
    data[m.dataLength()] = 0;
    w.top = 0;
    GdsOutputLevel &l = w.levels[0];
    l.fd = -1;
    l.buffer.reset(buffer);
    l.data = data;
    l.path.clear();
    l.used = 0;
    l.written = 0;
    l.flushMark = 0;
    return (int)block.id;
}

int gdsSeekOutput(long long offset, int origin)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0 || origin < 0 || origin > 2) return 1;
    gdsMarkComplete();
    GdsOutputLevel &l = w.levels[0];
    // Everything buffered belongs before the new position.
    l.flushMark = l.used;
    if (gdsFlushLevel(0) || l.used != 0) return 1;
    if (!w.memory.active) {
        static const int WHENCE[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
        off_t position = ::lseek(l.fd, (off_t)offset, WHENCE[origin]);
        if (position < 0) return 1;
        l.written = position;
        return 0;
    }
    long long end = w.memory.highWater;
    if (l.fd >= 0) {
        struct stat st;
        if (::fstat(l.fd, &st) != 0) return 1;
        end = w.memory.dataLength() + st.st_size;
    }
    long long target = origin == 0 ? offset : origin == 1 ? l.written + offset : end - offset;
    if (target < 0 || target > end) return 1;
    return gdsSeekMemoryWindow(target);
}

int gdsSeekMemoryWindow(long long offset)
{
    GdsWriter &w = gGdsWriter;
    GdsMemoryOutput &m = w.memory;
    if (!m.active || w.top < 0 || offset < 0) return 1;
    GdsOutputLevel &l = w.levels[0];
    long long dataLength = m.dataLength();
    if (offset >= dataLength) {
        if (l.fd < 0 || ::lseek(l.fd, (off_t)(offset - dataLength), SEEK_SET) < 0) return 1;
    }
    l.used = 0;
    l.flushMark = 0;
    l.written = offset;
    l.data = offset <= dataLength - KDV_BUFFER_SIZE ? m.data + offset : l.buffer.get();
    return 0;
}

int gdsReserveRecord(int length)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0 || length < 0 || length > 65534) return 1;
    w.pendingLength = length;
    int even = (length + 1) & ~1;
    if (KDV_BUFFER_SIZE - w.levels[w.top].used < even) return gdsFlushLevel(w.top);
    return 0;
}

int gdsAppendPending(const uint8_t *bytes)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0 || (!bytes && w.pendingLength > 0)) return 1;
    GdsOutputLevel &l = w.levels[w.top];
    int r = 0;
    int length = w.pendingLength;
    static const uint8_t PAD = 0;
    // The caller's bytes, then one zero byte that makes an odd length even.
    for (int part = 0; part < 2; part++) {
        const uint8_t *p = part == 0 ? bytes : &PAD;
        int left = part == 0 ? length : (length & 1);
        while (left > 0) {
            if (l.used == KDV_BUFFER_SIZE) {
                l.flushMark = l.used;
                if (gdsFlushLevel(w.top) || l.used == KDV_BUFFER_SIZE) {
                    w.pendingLength = 0;
                    return 1;
                }
            }
            int n = std::min(left, KDV_BUFFER_SIZE - l.used);
            std::memcpy(l.data + l.used, p, (size_t)n);
            l.used += n;
            p += n;
            left -= n;
        }
    }
    w.pendingLength = 0;
    gdsMarkComplete();
    return r;
}

int gdsReleaseMemoryOutput(HGLOBAL block, long long size)
{
    GdsWriter &w = gGdsWriter;
    if (!block || block.id == 0xFFFFFFFFu) return 1;
    // A library still writing into this block is abandoned first, so that no level keeps
    // pointing into it.
    if (w.memory.active && w.memory.block == block) gdsCloseAll();
    if (size <= KDV_MEMORY_RESERVE || (long long)GlobalSize(block) < size) return 1;
    GlobalLockGuard lock(block);
    if (!lock) return 1;
    int r = 0;
    const char *tail = lock.get<const char>() + size - KDV_MEMORY_RESERVE;
    if (tail[0]) {
        std::string name(tail, strnlen(tail, KDV_MEMORY_RESERVE));
        if (pathExists(name.c_str()) && ::unlink(name.c_str()) != 0) r = 1;
    }
    return r;
}

int gdsPopOutput()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return -1;
    GdsOutputLevel &l = w.levels[w.top];
    if (l.fd >= 0) ::close(l.fd);
    if (w.top == 0 && w.memory.active) {
        GlobalUnlock(w.memory.block);
        w.memory.data = nullptr;
        w.memory.active = false;
    }
    if (w.top > 0 && !l.path.empty()) std::remove(l.path.c_str());
    l = GdsOutputLevel();
    w.top--;
    return w.top;
}

namespace {

// Creates the spill file exclusively and names it in the block's reserved tail.
int createSpillFile()
{
    GdsWriter &w = gGdsWriter;
    GdsOutputLevel &l = w.levels[0];
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[300];
        if (!pathMakeTempName(name)) return 1;
        size_t n = std::strlen(name);
        if (n == 0 || n >= (size_t)KDV_MEMORY_RESERVE) return 1;
        int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return 1;
        }
        l.fd = fd;
        l.path = name;
        std::memcpy(w.memory.data + w.memory.dataLength(), name, n + 1);
        return 0;
    }
    return 1;
}

// Level 0 of a memory output: a window into the block while a whole buffer fits in front
// of the reserved tail, then the heap buffer, copied into the rest of the block and beyond
// that into the spill file.
int flushMemoryLevel()
{
    GdsWriter &w = gGdsWriter;
    GdsMemoryOutput &m = w.memory;
    GdsOutputLevel &l = w.levels[0];
    long long dataLength = m.dataLength();
    long long limit = dataLength - KDV_BUFFER_SIZE;
    int n = l.used;
    l.flushMark = 0;
    if (l.data != l.buffer.get()) {
        l.written += n;
        l.used = 0;
        m.highWater = std::max(m.highWater, l.written);
        l.data = l.written > limit ? l.buffer.get() : m.data + l.written;
        if (m.highWater >= dataLength && l.fd < 0 && createSpillFile()) return 1;
        return 0;
    }
    int inBlock = 0;
    if (l.written < dataLength) {
        inBlock = (int)std::min<long long>(n, dataLength - l.written);
        std::memcpy(m.data + l.written, l.data, (size_t)inBlock);
        l.written += inBlock;
        m.highWater = std::max(m.highWater, l.written);
    }
    // What went into the block is out of the buffer, also when the rest fails below.
    std::memmove(l.data, l.data + inBlock, (size_t)(n - inBlock));
    l.used = n - inBlock;
    if (m.highWater >= dataLength && l.fd < 0 && createSpillFile()) {
        w.writeFailed = 1;
        return 1;
    }
    if (l.used > 0) {
        if (writeAll(l.fd, l.data, (size_t)l.used)) {
            w.writeFailed = 1;
            return 1;
        }
        l.written += l.used;
        l.used = 0;
    }
    return 0;
}

}  // namespace

int gdsFlushLevel(int level)
{
    GdsWriter &w = gGdsWriter;
    if (level < 0 || level > w.top) return 1;
    if (level == 0 && w.memory.active) return flushMemoryLevel();
    GdsOutputLevel &l = w.levels[level];
    int n = l.flushMark ? l.flushMark : l.used;
    if (n == 0) return 0;
    if (writeAll(l.fd, l.data, (size_t)n)) {
        w.writeFailed = 1;
        return 1;
    }
    std::memmove(l.data, l.data + n, (size_t)(l.used - n));
    l.used -= n;
    l.written += n;
    l.flushMark = 0;
    return 0;
}

int gdsAppendBytes(const uint8_t *bytes, int count)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0 || count < 0 || count > KDV_BUFFER_SIZE) return 1;
    GdsOutputLevel &l = w.levels[w.top];
    if (!l.data)  // a mode pointed the top at a level that is not open
        return 1;
    if (KDV_BUFFER_SIZE - l.used < count) {
        if (gdsFlushLevel(w.top)) return 1;
        if (KDV_BUFFER_SIZE - l.used < count) return 1;
    }
    std::memcpy(l.data + l.used, bytes, (size_t)count);
    l.used += count;
    return 0;
}

void gdsMarkComplete()
{
    GdsWriter &w = gGdsWriter;
    if (w.top >= 0) w.levels[w.top].flushMark = w.levels[w.top].used;
}

int gdsMergeLevel(int dst, int src)
{
    GdsWriter &w = gGdsWriter;
    if (src != w.top || dst < 0 || dst >= src) return 1;
    gdsMarkComplete();
    GdsOutputLevel &d = w.levels[dst];
    GdsOutputLevel &s = w.levels[src];
    if (gdsFlushLevel(dst)) return 1;
    if (::lseek(s.fd, 0, SEEK_SET) < 0) return 1;
    for (;;) {
        ssize_t got = ::read(s.fd, d.buffer.get(), KDV_BUFFER_SIZE);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            w.writeFailed = 1;
            return 1;
        }
        if (got == 0) break;
        if (writeAll(d.fd, d.buffer.get(), (size_t)got)) {
            w.writeFailed = 1;
            return 1;
        }
        d.written += got;
    }
    if (s.used > 0) {
        // The source's buffered tail becomes the destination's.
        std::swap(d.buffer, s.buffer);
        d.data = d.buffer.get();
        s.data = s.buffer.get();
        d.used = s.used;
        d.flushMark = d.used;
        s.used = 0;
    }
    gdsPopOutput();
    return 0;
}

int gdsMergeTopOutput()
{
    GdsWriter &w = gGdsWriter;
    int target = (w.mode & GDS_MODE_COLLECT) ? 1 : 0;
    if (w.top <= target) return 0;
    return gdsMergeLevel(target, w.top);
}

int gdsSetMode(int mode)
{
    GdsWriter &w = gGdsWriter;
    if (w.savedTop > 0) return 1;
    w.savedTop = w.top;
    w.savedMode = w.mode;
    gModeSaved = 1;
    if (mode == KDV_MODE_PARENT && w.top != 0) {
        w.top--;
    } else if (mode == KDV_MODE_COLLECTOR) {
        w.mode = GDS_MODE_COLLECT;
        w.top = 1;
    } else {
        w.mode = mode;
        if (mode == GDS_MODE_DIRECT) w.top = 0;
    }
    return 0;
}

void gdsRestoreMode()
{
    GdsWriter &w = gGdsWriter;
    if (!gModeSaved) return;
    w.mode = w.savedMode;
    w.top = w.savedTop;
    w.savedTop = -1;
    gModeSaved = 0;
}

long long gdsGetOutputSize()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 0;
    return w.levels[0].written + w.levels[0].used;
}

// ---------------------------------------------------------------------------------------
// Library

namespace {

void resetForLibrary(double dbuInUserUnits, int hostOrder)
{
    GdsWriter &w = gGdsWriter;
    gdsCloseAll();
    w.colour = 0;
    w.blockNesting = 0;
    w.hostOrder = hostOrder;
    w.dbuInUserUnits = dbuInUserUnits;
    w.writeFailed = 0;
    w.memory.opened = 0;
    w.top = -1;
}

int writeLibraryHeader(const char *path, double metresPerUserUnit, double dbuInUserUnits,
                       const char *fontText);

}  // namespace

int gdsOpenLibrary(const char *path, double metresPerUserUnit, double dbuInUserUnits, const char *fontText,
                   int hostOrder)
{
    resetForLibrary(dbuInUserUnits, hostOrder);
    if (gdsPushOutput(path) < 0) return 1;
    return writeLibraryHeader(path, metresPerUserUnit, dbuInUserUnits, fontText);
}

int gdsOpenLibraryMemory(HGLOBAL block, long long size, const char *libraryName, double metresPerUserUnit,
                         double dbuInUserUnits, const char *fontText, int hostOrder)
{
    resetForLibrary(dbuInUserUnits, hostOrder);
    if (gdsPushMemoryOutput(block, size) < 0) return 1;
    return writeLibraryHeader(libraryName ? libraryName : "", metresPerUserUnit, dbuInUserUnits, fontText);
}

namespace {

int writeLibraryHeader(const char *path, double metresPerUserUnit, double dbuInUserUnits,
                       const char *fontText)
{
    int r = int16Record(GDS_HEADER, 3);
    uint8_t dates[24];
    gdsPutDateTime(dates);
    r |= appendRecord(GDS_BGNLIB, GDS_DT_INT16, dates, 24);
    char name[GDS_MAX_LIBNAME + 1];
    ::gdsLibraryName(path, name, sizeof name);
    r |= textRecord(GDS_LIBNAME, name, GDS_MAX_LIBNAME);
    if (fontText && *fontText) {
        uint8_t fonts[GDS_FONTS_SIZE] = {};
        size_t n = std::strlen(fontText);
        std::memcpy(fonts, fontText, n < (size_t)GDS_MAX_FONT_TEXT ? n : GDS_MAX_FONT_TEXT);
        r |= appendRecord(GDS_FONTS, GDS_DT_ASCII, fonts, sizeof fonts);
    }
    double metres = dbuInUserUnits * metresPerUserUnit;
    double units[2] = {dbuInUserUnits, metres};
    r |= realsRecord(GDS_UNITS, units, 2);
    gdsMarkComplete();
    return (metres == 0.0 || r) ? 1 : 0;
}

}  // namespace

int gdsOpenLibraryByUnit(const char *path, const char *unitKeyword, double dbuInUserUnits,
                         const char *fontText, int hostOrder)
{
    return gdsOpenLibrary(path, ::gdsUnitKeywordMetres(unitKeyword), dbuInUserUnits, fontText, hostOrder);
}

int gdsCloseAll()
{
    GdsWriter &w = gGdsWriter;
    while (w.top >= 0) gdsPopOutput();
    w.savedTop = -1;
    gModeSaved = 0;
    return 0;
}

int gdsCloseLibrary()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 1;
    if ((w.mode & GDS_MODE_COLLECT) && w.top > 0) {
        if (gdsMergeLevel(0, 1)) {
            gdsCloseAll();
            return 1;
        }
    }
    // A structure still open is lost: the library is incomplete, and says so.
    int r = 0;
    while (w.top > 0) {
        gdsPopOutput();
        r = 1;
    }
    r |= bareRecord(GDS_ENDLIB);
    long long size = gdsGetOutputSize();
    int pad = KDV_PAD_UNIT - (int)(size % KDV_PAD_UNIT);
    static const uint8_t ZEROS[KDV_PAD_UNIT] = {};
    r |= gdsAppendBytes(ZEROS, pad);
    gdsMarkComplete();
    r |= gdsFlushLevel(0);
    // The descriptor's close is the last point where a write error can show.
    GdsOutputLevel &l = w.levels[0];
    if (l.fd >= 0) {
        if (::close(l.fd) != 0) r = 1;
        l.fd = -1;
    }
    r |= w.writeFailed;
    gdsCloseAll();
    return r ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Structures

int gdsBeginStructure(const char *name)
{
    GdsWriter &w = gGdsWriter;
    if (!libraryOpen()) return 1;
    if (!(w.mode & GDS_MODE_DIRECT) && gdsPushTempOutput()) return 1;
    uint8_t dates[24];
    gdsPutDateTime(dates);
    int r = appendRecord(GDS_BGNSTR, GDS_DT_INT16, dates, 24);
    r |= textRecord(GDS_STRNAME, name, KDV_MAX_NAME);
    gdsMarkComplete();
    return r;
}

int gdsEndStructure()
{
    GdsWriter &w = gGdsWriter;
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_ENDSTR);
    gdsMarkComplete();
    if (!(w.mode & GDS_MODE_DIRECT)) r |= gdsMergeTopOutput();
    return (r || w.writeFailed) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Elements

int gdsBeginElement(int recordType) { return bareRecord((uint8_t)recordType); }

int gdsEndElement()
{
    int r = bareRecord(GDS_ENDEL);
    gdsMarkComplete();
    return r;
}

int gdsWriteElementProperties(int attribute, int valueOrCount, const int32_t *values)
{
    if (attribute == 0) return 0;
    int r = int16Record(GDS_PROPATTR, attribute & 0xFFFF);
    if (values && valueOrCount > 0) r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, values, valueOrCount);
    else r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &valueOrCount, 1);
    return r;
}

int gdsWriteXY32(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (count <= 0) return 0;
    size_t n = 8 * (size_t)count;
    uint8_t *p = gRecord + 4;
    for (int i = 0; i < 2 * count - 2; i++) gdsPutInt32(points[i], p + 4 * i);
    gdsPutInt32(closingPoint[0], p + n - 8);
    gdsPutInt32(closingPoint[1], p + n - 4);
    return appendRecord(GDS_XY, GDS_DT_INT32, p, n);
}

int gdsWriteXYChunks(const int32_t *points, const int32_t *closingPoint, int count)
{
    int r = 0;
    while (count > KDV_XY_POINTS) {
        gdsMarkComplete();
        r |= gdsWriteXY32(points, points + 2 * (KDV_XY_POINTS - 1), KDV_XY_POINTS);
        points += 2 * KDV_XY_POINTS;
        count -= KDV_XY_POINTS;
    }
    r |= gdsWriteXY32(points, closingPoint, count);
    return r;
}

int32_t gdsToDbu(double value)
{
    double v = value / gGdsWriter.dbuInUserUnits;
    v += v >= 0 ? 0.5 : -0.5;
    if (!(v > -2147483648.0))  // also NaN
        return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return (int32_t)v;
}

int32_t gdsWidthToDbu(double width)
{
    double v = width / gGdsWriter.dbuInUserUnits + 0.5;
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return (int32_t)v;
}

int gdsWriteXYChunksD(const double *points, const double *closingPoint, int count)
{
    int r = 0;
    while (count > 0) {
        int n = count > KDV_XY_POINTS ? KDV_XY_POINTS : count;
        for (int i = 0; i < 2 * n; i++) gScratch[i] = gdsToDbu(points[i]);
        if (count == n) {
            int32_t closing[2] = {gdsToDbu(closingPoint[0]), gdsToDbu(closingPoint[1])};
            r |= gdsWriteXY32(gScratch, closing, n);
        } else {
            gdsMarkComplete();
            r |= gdsWriteXY32(gScratch, gScratch + 2 * (n - 1), n);
        }
        points += 2 * n;
        count -= n;
    }
    return r;
}

namespace {

int layerDatatype(int layer, int datatype)
{
    return int16Record(GDS_LAYER, layer) | int16Record(GDS_DATATYPE, datatype);
}

int pathHeader(int layer, int datatype, int pathtype, int width)
{
    int r = layerDatatype(layer, datatype);
    r |= int16Record(GDS_PATHTYPE, pathtype);
    r |= int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    return r;
}

}  // namespace

int gdsWriteBoundary(const int32_t *points, int count, int layer, int datatype, int flags, int valueOrCount,
                     const int32_t *values)
{
    if (count < 4) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_BOUNDARY) || layerDatatype(layer, datatype)) return 1;
    gdsWriteXYChunks(points, points, count);
    if (gdsWriteElementProperties(flags & ~0x20, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWriteBoundaryD(const double *points, int count, int layer, int datatype, int flags, int value)
{
    if (count < 4) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_BOUNDARY) || layerDatatype(layer, datatype)) return 1;
    gdsWriteXYChunksD(points, points, count);
    if (gdsWriteElementProperties(flags & ~0x20, value, nullptr)) return 1;
    return gdsEndElement();
}

int gdsWritePath(const int32_t *points, int count, int layer, int datatype, int width, int pathtype,
                 int propAttr, int valueOrCount, const int32_t *values)
{
    if (count < 2) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_PATH) || pathHeader(layer, datatype, pathtype, width)) return 1;
    gdsWriteXYChunks(points, points + 2 * (count - 1), count);
    if (gdsWriteElementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWritePathD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                  int propAttr, int propValue)
{
    if (count < 2) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_PATH) ||
        pathHeader(layer, datatype, pathtype, gdsWidthToDbu(width)))
        return 1;
    gdsWriteXYChunksD(points, points + 2 * (count - 1), count);
    if (gdsWriteElementProperties(propAttr, propValue, nullptr)) return 1;
    return gdsEndElement();
}

int gdsWriteCircle(const int32_t *centre, double radius, int datatype, int layer, int pathtype, int width)
{
    if (!libraryOpen() || gdsBeginElement(GDS_CIRCLE) || pathHeader(layer, datatype, pathtype, width))
        return 1;
    double r = std::fabs(radius);
    realsRecord(GDS_MAG, &r, 1);
    int32Record(GDS_XY, GDS_DT_INT32, centre, 2);
    gdsEndElement();
    return 0;
}

int gdsWriteCircleD(const double *centre, double radius, int datatype, int layer, int pathtype, double width)
{
    int32_t c[2] = {gdsToDbu(centre[0]), gdsToDbu(centre[1])};
    return gdsWriteCircle(c, radius, datatype, layer, pathtype, gdsWidthToDbu(width));
}

int gdsWriteArc(double startAngle, double endAngle, double third, const int32_t *ends, const int32_t *centre,
                double radius, int layer, int pathtype, int width, int propAttr, int valueOrCount,
                const int32_t *values)
{
    if (!libraryOpen() || gdsBeginElement(GDS_ARC)) return 1;
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_PATHTYPE, pathtype);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    double angles[3] = {::gdsArcAngle(startAngle), ::gdsArcAngle(endAngle), third};
    for (double a : angles) realsRecord(GDS_ANGLE, &a, 1);
    double r = std::fabs(radius);
    realsRecord(GDS_MAG, &r, 1);
    int32Record(GDS_XY, GDS_DT_INT32, ends, 4);
    int32Record(GDS_XY, GDS_DT_INT32, centre, 2);
    gdsWriteElementProperties(propAttr, valueOrCount, values);
    gdsEndElement();
    return 0;
}

int gdsWriteArcD(double startAngle, double endAngle, double third, const double *ends, const double *centre,
                 double radius, int layer, int pathtype, double width, int propAttr, int valueOrCount,
                 const int32_t *values)
{
    int32_t e[4] = {gdsToDbu(ends[0]), gdsToDbu(ends[1]), gdsToDbu(ends[2]), gdsToDbu(ends[3])};
    int32_t c[2] = {gdsToDbu(centre[0]), gdsToDbu(centre[1])};
    return gdsWriteArc(startAngle, endAngle, third, e, c, radius, layer, pathtype, gdsWidthToDbu(width),
                       propAttr, valueOrCount, values);
}

int gdsBeginPoint(int layer, int datatype, int pathtype, int width, const int32_t *point, int propAttr,
                  int propValue)
{
    if (!libraryOpen() || gdsBeginElement(GDS_POINT) || pathHeader(layer, datatype, pathtype, width))
        return 1;
    int32Record(GDS_XY, GDS_DT_INT32, point, 2);
    // Unlike the shared writer, the property pair is always there.
    int16Record(GDS_PROPATTR, propAttr & 0xFFFF);
    int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &propValue, 1);
    gdsMarkComplete();
    return 0;
}

int gdsBeginPointD(int layer, int datatype, int pathtype, double width, const double *point, int propAttr,
                   int propValue)
{
    int32_t p[2] = {gdsToDbu(point[0]), gdsToDbu(point[1])};
    return gdsBeginPoint(layer, datatype, pathtype, gdsWidthToDbu(width), p, propAttr, propValue);
}

int gdsEndPoint()
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_POINT);
    gdsMarkComplete();
    return r;
}

namespace {

// Cuts an over-long name in the caller's string; 2 when it was cut.
int cutName(char *name)
{
    if (name && std::strlen(name) > (size_t)KDV_MAX_NAME) {
        name[KDV_MAX_NAME] = 0;
        return 2;
    }
    return 0;
}

}  // namespace

int gdsWriteSRef(char *name, int32_t x, int32_t y, double magnification, double angle, int reflect,
                 int propAttr, int propValue)
{
    if (!libraryOpen() || gdsBeginElement(GDS_SREF)) return 1;
    int result = cutName(name);
    if (magnification < 1e-20) {
        magnification = 1.0;
        result = 2;
    }
    textRecord(GDS_SNAME, name, KDV_MAX_NAME);
    int16Record(GDS_STRANS, reflect ? 0x8000 : 0, GDS_DT_BITARRAY);
    if (std::fabs(magnification - 1.0) >= 0.001) realsRecord(GDS_MAG, &magnification, 1);
    if (std::fabs(angle) >= 0.01) {
        double a = ::gdsSrefAngle(angle);
        realsRecord(GDS_ANGLE, &a, 1);
    }
    int32_t point[2] = {x, y};
    int32Record(GDS_XY, GDS_DT_INT32, point, 2);
    gdsWriteElementProperties(propAttr, propValue, nullptr);
    gdsEndElement();
    return result;
}

int gdsWriteSRefD(char *name, double x, double y, double magnification, double angle, int reflect,
                  int propAttr, int propValue)
{
    return gdsWriteSRef(name, gdsToDbu(x), gdsToDbu(y), magnification, angle, reflect, propAttr, propValue);
}

namespace {

// AREF up to COLROW; the caller writes the XY record and the tail. theta is the angle
// written, in radians (0 when none is written); result becomes 2 when the name was cut.
int arefHead(char *name, int &columns, int &rows, double magnification, double angle, int reflect,
             double *theta, int *result)
{
    if (columns < 1) columns = 1;
    if (rows < 1) rows = 1;
    if (!libraryOpen() || gdsBeginElement(KDV_AREF)) return 1;
    *result = cutName(name);
    textRecord(GDS_SNAME, name, KDV_MAX_NAME);
    int16Record(GDS_STRANS, reflect ? 0x8000 : 0, GDS_DT_BITARRAY);
    magnification = std::fabs(magnification);
    if (std::fabs(magnification - 1.0) >= 0.001) realsRecord(GDS_MAG, &magnification, 1);
    *theta = 0.0;
    if (std::fabs(angle) >= 0.01) {
        double a = angle < 0 ? angle + 360.0 : angle;
        a = std::fmod(a, 360.0);
        realsRecord(GDS_ANGLE, &a, 1);
        *theta = a / 180.0 * M_PI;
    }
    int colrow[2] = {columns, rows};
    int16sRecord(KDV_COLROW, colrow, 2);
    return 0;
}

}  // namespace

int gdsWriteARef(char *name, double x, double y, double columnPitch, double rowPitch, int columns, int rows,
                 double magnification, double angle, int reflect, int propAttr, int propValue)
{
    double theta = 0.0;
    int result = 0;
    if (arefHead(name, columns, rows, magnification, angle, reflect, &theta, &result)) return 1;
    int32_t xy[6] = {
        gdsToDbu(x),
        gdsToDbu(y),
        gdsToDbu(x + columns * columnPitch * std::cos(theta)),
        gdsToDbu(y + columns * columnPitch * std::sin(theta)),
        gdsToDbu(x - rows * rowPitch * std::sin(theta)),
        gdsToDbu(y + rows * rowPitch * std::cos(theta)),
    };
    int32Record(GDS_XY, GDS_DT_INT32, xy, 6);
    gdsWriteElementProperties(propAttr, propValue, nullptr);
    gdsEndElement();
    return result;
}

// ---------------------------------------------------------------------------------------
// Extension records

int gdsWriteProperty(const char *name, int kind, void *value)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_PROPERTY);
    r |= int16Record(GDS_PROPATTR, kind);
    r |= textRecord(GDS_STRING, name, KDV_MAX_NAME);
    switch (kind) {
    case 0:
        r |= textRecord(GDS_USTRING, (const char *)value, KDV_MAX_NAME);
        break;
    case 1:
        r |= int16Record(GDS_UINTEGER, *(const int16_t *)value);
        break;
    case 2: {
        double *d = (double *)value;
        if (std::fabs(*d) < 1e-20) *d = 0.0;
        r |= realsRecord(GDS_MAG, d, 1);
        break;
    }
    default:
        r |= int32Record(GDS_INT32VALUES, GDS_DT_INT32, (const int32_t *)value, 1);
        break;
    }
    r |= bareRecord(GDS_PROPERTY);
    gdsMarkComplete();
    return r;
}

int gdsWriteAttributeEntry(int number, const char *text, int flags, int value16, double real1, double real2,
                           double real3, int datatype, double real4)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_ATTRENTRY);
    r |= int16Record(GDS_UINTEGER, number);
    r |= textRecord(GDS_USTRING, text, KDV_MAX_NAME);
    r |= int16Record(GDS_ELFLAGS, flags, GDS_DT_BITARRAY);
    r |= int16Record(GDS_PATHTYPE, value16);
    r |= int16Record(GDS_DATATYPE, datatype);
    double reals[4] = {real1, real2, real3, real4};
    r |= realsRecord(GDS_MAG, reals, 4);
    r |= gdsEndElement();
    return r;
}

int gdsWriteLayerInfo(int layer, int value16, int colour, const char *name)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_LAYERINFO);
    r |= int16Record(GDS_LAYER, layer);
    r |= int16Record(GDS_PATHTYPE, value16);
    r |= int16Record(GDS_UINTEGER, colour);
    r |= textRecord(GDS_USTRING, name, KDV_MAX_NAME);
    r |= gdsEndElement();
    return r;
}

int gdsWriteMergeGroup(int group, const int16_t *row, int count)
{
    if (!libraryOpen() || count < 0 || count > 32000) return 1;
    int r = bareRecord(KDV_MERGEGROUP);
    r |= int16Record(GDS_UINTEGER, group);
    uint8_t *p = gRecord + 4;
    for (int i = 0; i < count; i++) {
        uint16_t v = (uint16_t)row[i];
        p[2 * i] = (uint8_t)(v & 0xFF);
        p[2 * i + 1] = (uint8_t)(v >> 8);
    }
    r |= appendRecord(GDS_USTRING, GDS_DT_ASCII, p, 2 * (size_t)count);
    r |= gdsEndElement();
    return r;
}

int gdsSetColor(int colour)
{
    gGdsWriter.colour = colour;
    int16_t c = (int16_t)colour;
    return gdsWriteProperty("SETCOLOR", 1, &c);
}

// ---------------------------------------------------------------------------------------
// Further element writers. Nothing in the translation calls them; they complete the
// writer's record set for other users of the KDV format.

namespace {

uint8_t gDelta[32772];  // one record 141 of up to 8191 points

int elementProperties(int attribute, int valueOrCount, const int32_t *values)
{
    return gdsWriteElementProperties(attribute, valueOrCount, values);
}

bool deltasFit(const int32_t *points, const int32_t *closingPoint, int count)
{
    const int32_t *prev = points;
    for (int i = 1; i < count; i++) {
        const int32_t *pt = i == count - 1 ? closingPoint : points + 2 * i;
        long long dx = (long long)pt[0] - prev[0];
        long long dy = (long long)pt[1] - prev[1];
        if (dx < -32767 || dx > 32767 || dy < -32767 || dy > 32767) return false;
        prev = pt;
    }
    return true;
}

void putLe32(int32_t value, uint8_t *p)
{
    uint32_t v = (uint32_t)value;
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

void putLe16(int value, uint8_t *p)
{
    uint16_t v = (uint16_t)value;
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)(v >> 8);
}

// One chunk as record 141 (first point in memory order, then 16-bit steps), or as a
// standard XY record when a step does not fit.
int writeDeltaChunk(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (count <= 0) return 0;
    if (count == 1 || !deltasFit(points, closingPoint, count))
        return gdsWriteXY32(points, closingPoint, count);
    uint8_t *p = gDelta;
    putLe32(points[0], p);
    putLe32(points[1], p + 4);
    const int32_t *prev = points;
    for (int i = 1; i < count; i++) {
        const int32_t *pt = i == count - 1 ? closingPoint : points + 2 * i;
        putLe16((int)(pt[0] - prev[0]), p + 8 + 4 * (i - 1));
        putLe16((int)(pt[1] - prev[1]), p + 10 + 4 * (i - 1));
        prev = pt;
    }
    return appendRecord(GDS_XYDELTA16, GDS_DT_PACKED, p, 4 * (size_t)count + 4);
}

}  // namespace

int gdsWriteXYDeltaChunks(const int32_t *points, const int32_t *closingPoint, int count)
{
    int r = 0;
    while (count > KDV_XY_POINTS) {
        gdsMarkComplete();
        r |= writeDeltaChunk(points, points + 2 * (KDV_XY_POINTS - 1), KDV_XY_POINTS);
        points += 2 * KDV_XY_POINTS;
        count -= KDV_XY_POINTS;
    }
    r |= writeDeltaChunk(points, closingPoint, count);
    return r;
}

int gdsWriteXYDeltaChunksD(const double *points, const double *closingPoint, int count)
{
    int r = 0;
    while (count > 0) {
        int n = count > KDV_XY_POINTS ? KDV_XY_POINTS : count;
        for (int i = 0; i < 2 * n; i++) gScratch[i] = gdsToDbu(points[i]);
        if (count == n) {
            int32_t closing[2] = {gdsToDbu(closingPoint[0]), gdsToDbu(closingPoint[1])};
            r |= writeDeltaChunk(gScratch, closing, n);
        } else {
            gdsMarkComplete();
            r |= writeDeltaChunk(gScratch, gScratch + 2 * (n - 1), n);
        }
        points += 2 * n;
        count -= n;
    }
    return r;
}

int gdsWriteBoundaryListD(const double *points, int count, int layer, int datatype, int flags,
                          int valueOrCount, const int32_t *values)
{
    if (count < 4) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_BOUNDARY) || layerDatatype(layer, datatype)) return 1;
    gdsWriteXYChunksD(points, points, count);
    if (elementProperties(flags & ~0x20, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWriteBoundaryDeltaD(const double *points, int count, int layer, int datatype, int flags, int value)
{
    if (count < 4) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_BOUNDARY) || layerDatatype(layer, datatype)) return 1;
    gdsWriteXYDeltaChunksD(points, points, count);
    if (elementProperties(flags & ~0x20, value, nullptr)) return 1;
    return gdsEndElement();
}

int gdsWriteBoundaryDelta(const int32_t *points, int count, int layer, int datatype, int flags,
                          int valueOrCount, const int32_t *values)
{
    if (count < 4) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_BOUNDARY) || layerDatatype(layer, datatype)) return 1;
    gdsWriteXYDeltaChunks(points, points, count);
    if (elementProperties(flags & ~0x20, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWritePathListD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                      int propAttr, int valueOrCount, const int32_t *values)
{
    if (count < 2) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_PATH) ||
        pathHeader(layer, datatype, pathtype, gdsWidthToDbu(width)))
        return 1;
    gdsWriteXYChunksD(points, points + 2 * (count - 1), count);
    if (elementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWriteBox(const int32_t *points, int count, int layer, int boxtype, int flags, int valueOrCount,
                const int32_t *values)
{
    int attribute = flags & ~0x20;
    // Four corners, and a sixth point when bit 0x40 asks for it.
    if (!points || count < 4 || ((attribute & 0x40) && count < 6)) return 1;
    if (!libraryOpen() || gdsBeginElement(KDV_BOX) || int16Record(GDS_LAYER, layer) ||
        int16Record(KDV_BOXTYPE, boxtype))
        return 1;
    int32_t xy[10];
    std::memcpy(xy, points, 8 * sizeof(int32_t));
    xy[8] = points[0];
    xy[9] = points[1];
    int32Record(GDS_XY, GDS_DT_INT32, xy, 10);
    if (attribute) {
        int r = int16Record(GDS_PROPATTR, attribute & 0xFFFF);
        if (attribute & 0x40) {
            int32_t three[3] = {0, points[10], points[11]};
            r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, three, 3);
        } else if (values && valueOrCount > 0) {
            r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, values, valueOrCount);
        } else {
            r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &valueOrCount, 1);
        }
        if (r) return 1;
    }
    return gdsEndElement();
}

int gdsWriteBoxD(const double *points, int count, int layer, int boxtype, int flags, int value)
{
    if (!points || count < 4) return 1;
    int n = count < 6 ? count : 6;
    int32_t p[12] = {};
    for (int i = 0; i < 2 * n; i++) p[i] = gdsToDbu(points[i]);
    return gdsWriteBox(p, n, layer, boxtype, flags, value, nullptr);
}

namespace {

int circleElement(const int32_t *centre, double mag, int datatype, int layer, int pathtype, int width,
                  int propAttr, int valueOrCount, const int32_t *values)
{
    if (!libraryOpen() || gdsBeginElement(GDS_CIRCLE) || pathHeader(layer, datatype, pathtype, width))
        return 1;
    realsRecord(GDS_MAG, &mag, 1);
    int32Record(GDS_XY, GDS_DT_INT32, centre, 2);
    if (elementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

}  // namespace

int gdsWriteCircleListD(const double *centre, double radius, int datatype, int layer, int pathtype,
                        double width, int propAttr, int valueOrCount, const int32_t *values)
{
    int32_t c[2] = {gdsToDbu(centre[0]), gdsToDbu(centre[1])};
    return circleElement(c, std::fabs(radius), datatype, layer, pathtype, gdsWidthToDbu(width), propAttr,
                         valueOrCount, values);
}

int gdsWriteCircleDbu(const int32_t *centre, double radiusDbu, int datatype, int layer, int pathtype,
                      int width, int propAttr, int valueOrCount, const int32_t *values)
{
    return circleElement(centre, std::fabs(radiusDbu) * gGdsWriter.dbuInUserUnits, datatype, layer, pathtype,
                         width, propAttr, valueOrCount, values);
}

int gdsWriteArcByPoints(const int32_t *points, int count, int layer, int datatype, int pathtype, int width,
                        double angle, int propAttr, int valueOrCount, const int32_t *values)
{
    // The radius is taken from the first and the third point.
    if (!points || count < 3) return 1;
    if (!libraryOpen() || gdsBeginElement(KDV_ARCPOINTS) || pathHeader(layer, datatype, pathtype, width))
        return 1;
    double dx = (double)points[4] - points[0];
    double dy = (double)points[5] - points[1];
    double mag = std::sqrt(dx * dx + dy * dy) * gGdsWriter.dbuInUserUnits;
    realsRecord(GDS_MAG, &mag, 1);
    realsRecord(GDS_ANGLE, &angle, 1);
    gdsWriteXYChunks(points, points + 2 * (count - 1), count);
    if (elementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWriteArcByPointsD(const double *points, int count, int layer, int datatype, int pathtype, double width,
                         double angle, int propAttr, int valueOrCount, const int32_t *values)
{
    if (!points || count < 3) return 1;
    if (!libraryOpen() || gdsBeginElement(KDV_ARCPOINTS) ||
        pathHeader(layer, datatype, pathtype, gdsWidthToDbu(width)))
        return 1;
    double dx = (double)gdsToDbu(points[4]) - gdsToDbu(points[0]);
    double dy = (double)gdsToDbu(points[5]) - gdsToDbu(points[1]);
    double mag = std::sqrt(dx * dx + dy * dy) * gGdsWriter.dbuInUserUnits;
    realsRecord(GDS_MAG, &mag, 1);
    realsRecord(GDS_ANGLE, &angle, 1);
    gdsWriteXYChunksD(points, points + 2 * (count - 1), count);
    if (elementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

namespace {

int textElement(const char *text, const int32_t *position, int layer, int texttype, int font, int vertical,
                int horizontal, int pathtype, int width, int reflect, int absoluteMag, double magnification,
                double angle, int propAttr, int valueOrCount, const int32_t *values, bool fixMag)
{
    if (!libraryOpen() || gdsBeginElement(KDV_TEXT) || int16Record(GDS_LAYER, layer) ||
        int16Record(KDV_TEXTTYPE, texttype))
        return 1;
    int r = int16Record(KDV_PRESENTATION, (font * 16 + vertical * 4 + horizontal) & 0x3F, GDS_DT_BITARRAY);
    r |= int16Record(GDS_PATHTYPE, pathtype);
    r |= int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    r |= int16Record(GDS_STRANS, (reflect ? 0x8000 : 0) | (absoluteMag ? 0x4000 : 0), GDS_DT_BITARRAY);
    if (r) return 1;
    if (fixMag && magnification < 1e-20) magnification = 1.0;
    realsRecord(GDS_MAG, &magnification, 1);
    if (std::isfinite(angle)) {
        while (angle < 0) angle += 360.0;
        angle = std::fmod(angle, 360.0);
    }
    realsRecord(GDS_ANGLE, &angle, 1);
    int32Record(GDS_XY, GDS_DT_INT32, position, 2);
    textRecord(GDS_STRING, text, KDV_MAX_NAME);
    if (elementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

}  // namespace

int gdsWriteText(const char *text, const int32_t *position, int layer, int texttype, int font, int vertical,
                 int horizontal, int pathtype, int width, int reflect, int absoluteMag, double magnification,
                 double angle, int propAttr, int propValue)
{
    return textElement(text, position, layer, texttype, font, vertical, horizontal, pathtype, width, reflect,
                       absoluteMag, magnification, angle, propAttr, propValue, nullptr, false);
}

int gdsWriteTextList(const char *text, const int32_t *position, int layer, int texttype, int font,
                     int vertical, int horizontal, int pathtype, int width, int reflect, int absoluteMag,
                     double magnification, double angle, int propAttr, int valueOrCount,
                     const int32_t *values)
{
    return textElement(text, position, layer, texttype, font, vertical, horizontal, pathtype, width, reflect,
                       absoluteMag, magnification, angle, propAttr, valueOrCount, values, false);
}

int gdsWriteTextD(const char *text, const double *position, int layer, int texttype, int font, int vertical,
                  int horizontal, int pathtype, double width, int reflect, int absoluteMag,
                  double magnification, double angle, int propAttr, int propValue)
{
    int32_t p[2] = {gdsToDbu(position[0]), gdsToDbu(position[1])};
    return textElement(text, p, layer, texttype, font, vertical, horizontal, pathtype, gdsWidthToDbu(width),
                       reflect, absoluteMag, magnification, angle, propAttr, propValue, nullptr, true);
}

int gdsWriteTextParts(const char *text, double x, double y, int layer, int texttype, int font, int vertical,
                      int horizontal, int pathtype, double width, int reflect, int absoluteMag,
                      double magnification, double angle, int propAttr, int propValue)
{
    int32_t p[2] = {gdsToDbu(x), gdsToDbu(y)};
    return textElement(text, p, layer, texttype, font, vertical, horizontal, pathtype, gdsWidthToDbu(width),
                       reflect, absoluteMag, magnification, angle, propAttr, propValue, nullptr, true);
}

int gdsWriteNode(const int32_t *points, int count, int layer, int nodetype, int propAttr, int valueOrCount,
                 const int32_t *values)
{
    if (!points || count < 1) return 2;
    if (!libraryOpen() || gdsBeginElement(KDV_NODE) || int16Record(GDS_LAYER, layer) ||
        int16Record(KDV_NODETYPE, nodetype))
        return 1;
    int32Record(GDS_XY, GDS_DT_INT32, points, 2);
    if (elementProperties(propAttr, valueOrCount, values)) return 1;
    if (gdsEndElement()) return 1;
    return count > 50 ? 2 : 0;
}

int gdsWriteNodeD(const double *points, int count, int layer, int nodetype, int propAttr, int propValue)
{
    if (!points || count < 1) return 2;
    int32_t p[2] = {gdsToDbu(points[0]), gdsToDbu(points[1])};
    int r = gdsWriteNode(p, 1, layer, nodetype, propAttr, propValue, nullptr);
    return (r == 0 && count > 50) ? 2 : r;
}

int gdsWriteARefPoints(char *name, const int32_t *points, int columns, int rows, double magnification,
                       double angle, int reflect, int propAttr, int propValue)
{
    double theta = 0.0;
    int result = 0;
    if (arefHead(name, columns, rows, magnification, angle, reflect, &theta, &result)) return 1;
    int32Record(GDS_XY, GDS_DT_INT32, points, 6);
    gdsWriteElementProperties(propAttr, propValue, nullptr);
    gdsEndElement();
    return result;
}

int gdsWritePlacementTail(double angle, int width, const int32_t *point, int closeElement)
{
    if (!libraryOpen()) return 1;
    double a = ::gdsArcAngle(angle);
    int r = realsRecord(GDS_ANGLE, &a, 1);
    r |= int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    r |= int32Record(GDS_XY, GDS_DT_INT32, point, 2);
    if (closeElement) r |= bareRecord(GDS_ENDEL);
    gdsMarkComplete();
    return r;
}

// ---------------------------------------------------------------------------------------
// Extension records without a caller in the translation

int gdsBeginNumberedGroup(int number)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_GROUP);
    r |= int16Record(GDS_UINTEGER, number);
    gdsMarkComplete();
    return r;
}

namespace {

bool pointsFit(const int32_t *points, int count)
{
    return count >= 0 && count <= KDV_XY_POINTS && (points || count == 0);
}

int pointsRecordGroup(uint8_t type, uint8_t pointsType, uint8_t dataType, const int32_t *points, int count)
{
    if (!libraryOpen() || !pointsFit(points, count)) return 1;
    int r = bareRecord(type);
    r |= int32Record(pointsType, dataType, points, 2 * count);
    r |= gdsEndElement();
    return r;
}

// Records 149 and 156: the points are the record's own 32-bit data.
int ownPointsRecord(uint8_t type, const int32_t *points, int count)
{
    if (!libraryOpen() || !pointsFit(points, count)) return 1;
    int r = int32Record(type, GDS_DT_INT32, points, 2 * count);
    r |= gdsEndElement();
    return r;
}

int boxRecord(uint8_t type, const int32_t *a, const int32_t *b)
{
    if (!libraryOpen() || !a || !b) return 1;
    int32_t box[4] = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    int r = int32Record(type, GDS_DT_INT32, box, 4);
    r |= gdsEndElement();
    return r;
}

// Blocks of records 146 and 148 nest; closing the outermost restores the colour.
int endBlock(uint8_t type)
{
    GdsWriter &w = gGdsWriter;
    if (!libraryOpen()) return 1;
    int r = bareRecord(type);
    r |= gdsEndElement();
    if (w.blockNesting > 0) {
        w.blockNesting--;
        if (w.blockNesting == 0) r |= gdsSetColor(w.colour);
    }
    return r;
}

}  // namespace

int gdsWritePointList(const int32_t *points, int count)
{
    return pointsRecordGroup(KDV_POINTLIST, GDS_XY, GDS_DT_INT32, points, count);
}

int gdsWriteLayerName(int number, const char *name)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_LAYERNAME);
    r |= int16Record(GDS_UINTEGER, number);
    r |= textRecord(GDS_USTRING, name, KDV_MAX_NAME);
    r |= gdsEndElement();
    return r;
}

int gdsBeginIntList(const int32_t *values, int count)
{
    if (!libraryOpen() || count < 0 || count > KDV_MAX_NAME / 4 || (!values && count)) return 1;
    int r = bareRecord(GDS_BGNLIST);
    r |= int32Record(GDS_INT32VALUES, GDS_DT_INT32, values, count);
    gdsMarkComplete();
    return r;
}

int gdsEndIntList()
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(GDS_ENDLIST);
    gdsMarkComplete();
    return r;
}

int gdsBeginArrayBlock(const char *name, int32_t x, int32_t y, int columns, int rows, const int32_t *list)
{
    if (!libraryOpen() || !list) return 1;
    int r = bareRecord(KDV_ARRAYBLOCK);
    r |= textRecord(GDS_SNAME, name, KDV_MAX_NAME);
    int colrow[2] = {columns, rows};
    r |= int16sRecord(KDV_COLROW, colrow, 2);
    int32_t xy[10] = {x, y, list[0], list[1], list[2], list[3], list[4], list[5], list[6], list[7]};
    // The seventh and eighth values take the signs of x and y.
    if ((xy[8] < 0) != (x < 0)) xy[8] = (int32_t)(0u - (uint32_t)xy[8]);
    if ((xy[9] < 0) != (y < 0)) xy[9] = (int32_t)(0u - (uint32_t)xy[9]);
    r |= int32Record(GDS_XY, GDS_DT_INT32, xy, 10);
    r |= gdsEndElement();
    gGdsWriter.blockNesting++;
    return r;
}

int gdsEndArrayBlock() { return endBlock(KDV_ENDARRAYBLOCK); }

int gdsBeginPlacedBlock(const char *name, const int32_t *point, const int32_t *list)
{
    if (!libraryOpen() || !point || !list) return 1;
    int r = bareRecord(KDV_PLACEDBLOCK);
    r |= textRecord(GDS_SNAME, name, KDV_MAX_NAME);
    int32_t xy[10] = {point[0], point[1]};
    std::memcpy(xy + 2, list, 8 * sizeof(int32_t));
    r |= int32Record(GDS_XY, GDS_DT_INT32, xy, 10);
    r |= gdsEndElement();
    gGdsWriter.blockNesting++;
    return r;
}

int gdsWriteBlockPoints(const int32_t *points, int count)
{
    return ownPointsRecord(KDV_BLOCKPOINTS, points, count);
}

int gdsEndPlacedBlock() { return endBlock(KDV_ENDPLACEDBLOCK); }

int gdsPushWindow(const int32_t *corner1, const int32_t *corner2)
{
    return boxRecord(KDV_PUSHWINDOW, corner1, corner2);
}

int gdsPopWindow()
{
    GdsWriter &w = gGdsWriter;
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_POPWINDOW);
    r |= gdsEndElement();
    r |= gdsFlushLevel(w.top);
    return r;
}

int gdsWriteWindowBox(const int32_t *corner1, const int32_t *corner2)
{
    return boxRecord(KDV_WINDOWBOX, corner1, corner2);
}

int gdsWriteTypedLine(const int32_t *points, int count, int pathtype)
{
    if (!points || count < 2) return 0;
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_TYPEDLINE);
    r |= int16Record(GDS_PATHTYPE, pathtype);
    if (r) return 1;
    gdsWriteXYChunks(points, points + 2 * (count - 1), count);
    return gdsEndElement();
}

int gdsWriteTypedArea(const int32_t *points, int count, int datatype, int attribute, int valueOrCount,
                      const int32_t *values)
{
    if (!points || count < 4) return 0;
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_TYPEDAREA);
    r |= int16Record(GDS_DATATYPE, datatype);
    if (r) return 1;
    gdsWriteXYChunks(points, points, count);
    if (elementProperties(attribute, valueOrCount, values)) return 1;
    return gdsEndElement();
}

int gdsWriteAreaPoints(const int32_t *points, int count)
{
    return ownPointsRecord(KDV_AREAPOINTS, points, count);
}

int gdsWriteNumberedValueText(int number, int value, const char *text)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_NUMVALUETEXT);
    r |= int16Record(GDS_PATHTYPE, value);
    r |= int16Record(GDS_UINTEGER, number);
    r |= textRecord(GDS_USTRING, text, KDV_MAX_NAME);
    r |= gdsEndElement();
    return r;
}

int gdsWriteNumberedText(int number, const char *text)
{
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_NUMTEXT);
    r |= int16Record(GDS_UINTEGER, number);
    r |= textRecord(GDS_USTRING, text, KDV_MAX_NAME);
    r |= gdsEndElement();
    return r;
}

int gdsWriteMarkerPoints(const int32_t *points, int count)
{
    return pointsRecordGroup(KDV_MARKERPOINTS, GDS_XY, GDS_DT_INT32, points, count);
}

int gdsWriteOptionalPoints(const int32_t *points, int count)
{
    if (!libraryOpen() || (points && !pointsFit(points, count))) return 1;
    int r = bareRecord(KDV_OPTIONALPOINTS);
    if (points && count > 0) r |= int32Record(GDS_XY, GDS_DT_INT32, points, 2 * count);
    r |= gdsEndElement();
    return r;
}

int gdsWriteLabelBlock(const char *text, double scale, const int32_t *points, int entryCount,
                       const int32_t *first, const int32_t *second, const int32_t *third,
                       const char *const *names)
{
    constexpr int NAME_CHARS = 16;
    bool entries = entryCount > 0 && first && second && third && names;
    // Both the entry record and the names record must stay within one record's length.
    if (!libraryOpen() || (entries && entryCount > KDV_MAX_NAME / NAME_CHARS)) return 1;
    int flags = (text ? 0x10 : 0) | (entries ? 0x20 : 0) | (points ? 0x40 : 0);
    int r = bareRecord(KDV_LABELBLOCK);
    r |= int16Record(GDS_STRANS, flags, GDS_DT_BITARRAY);
    if (text) {
        r |= textRecord(GDS_STRING, text, KDV_MAX_NAME);
        if (std::fabs(scale) > 1e-20) r |= realsRecord(GDS_MAG, &scale, 1);
    }
    if (entries) {
        std::vector<uint8_t> packed(8 * (size_t)entryCount);
        std::string joined;
        for (int i = 0; i < entryCount; i++) {
            size_t len = names[i] ? std::strlen(names[i]) : 0;
            if (len > NAME_CHARS) len = NAME_CHARS;
            putLe16(first[i], &packed[8 * i]);
            putLe16(second[i], &packed[8 * i + 2]);
            putLe16(third[i], &packed[8 * i + 4]);
            putLe16((int)len, &packed[8 * i + 6]);
            joined.append(names[i] ? names[i] : "", len);
        }
        r |= appendRecord(GDS_INT32VALUES, KDV_DT_MEMORY16, packed.data(), packed.size());
        r |= appendRecord(GDS_USTRING, GDS_DT_ASCII, (const uint8_t *)joined.data(), joined.size());
    }
    if (points) r |= int32Record(GDS_XY, GDS_DT_INT32, points, 4);
    r |= gdsEndElement();
    return r;
}

}  // namespace kdv
