// KDV writer: the stack of output levels on plain descriptors, the in-process memory output
// with its spill file, flushing of completed writes, splicing of levels and the modes that
// pick the level records go to.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "common/helpers.h"
#include "engine/kdv_writer.h"
#include "engine/kdv_writer_internal.h"
#include "platform/sys/memory.h"

namespace kdv {

namespace {

// Collects record bytes in the buffer of the top output level and moves them to a file or a memory
// block when flushed. Level 0 holds the library; levels above it are files that are merged down
// and deleted when popped. A flush mark separates finished records from one still being built, so
// that file levels can hold the unfinished part back. Modes redirect records by moving the top
// index without closing anything, and this flag tells whether there is a saved state to return to.
// All state is global and unlocked, so calls must come from one thread at a time.
int gModeSaved = 0;

// write may accept only part of the bytes, hence the loop. An interrupted call is repeated, and a
// result of zero counts as failure because the loop would otherwise make no progress. After a
// failure some bytes may already be in the file.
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

// Takes over fd: it is closed here when the buffer cannot be allocated, so callers must not close
// it again. The stack index moves only after that point, and callers must have checked that a
// level is free.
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
// Output levels

int gdsPushOutput(const char *path)
{
    GdsWriter &w = gGdsWriter;
    if (!path || w.top + 1 >= KDV_MAX_LEVELS) return -1;
    // Opened for reading as well, because gdsMergeLevel reads a level's file back.
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    return openLevel(fd, path);
}

int gdsPushTempOutput()
{
    GdsWriter &w = gGdsWriter;
    // A memory output serves level 0 alone: its libraries are written in direct mode.
    if (w.top < 0 || w.top >= KDV_MAX_LEVELS - 1 || w.memory.active) return 1;
    // An empty TMPDIR is treated like an unset one.
    const char *dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kdv-XXXXXX";
    // mkstemp creates the file exclusively (O_EXCL) with mode 0600 and retries on a clash.
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return 1;
    // openLevel has already closed the descriptor when it fails, so only the file itself is left
    // to remove.
    if (openLevel(fd, name.c_str()) < 0) {
        ::unlink(name.c_str());
        return 1;
    }
    return 0;
}

// Returns the block's id, or -1. The block stays locked until gdsPopOutput, because level 0 writes
// straight into it.
int gdsPushMemoryOutput(HGLOBAL block, long long size)
{
    GdsWriter &w = gGdsWriter;
    // Only the library output (level 0) can be a memory block.
    if (!block || block.id == 0xFFFFFFFFu || w.top != -1) return -1;
    // Without the reserved tail the block must still hold one whole buffer, as the first window
    // starts at its beginning.
    if (size - KDV_MEMORY_RESERVE < KDV_BUFFER_SIZE || (long long)GlobalSize(block) < size) return -1;
    w.memory.opened++;
    // Allocated before the lock is taken, so a failure here leaves nothing to unlock.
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
    // The window lies in the block itself; the heap buffer waits until too little room is left at
    // the block's end.
    l.data = data;
    l.path.clear();
    l.used = 0;
    l.written = 0;
    l.flushMark = 0;
    return (int)block.id;
}

// Moves level 0 only, whichever level is on top. Whatever cannot be flushed makes the seek fail,
// since it would otherwise land at the new position.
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
    // Without a spill file the data ends at the highest byte written. With one the block is full,
    // so the end is the block's data length plus the file's size.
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

// Drops whatever is buffered, so the caller must flush first, as gdsSeekOutput does.
int gdsSeekMemoryWindow(long long offset)
{
    GdsWriter &w = gGdsWriter;
    GdsMemoryOutput &m = w.memory;
    if (!m.active || w.top < 0 || offset < 0) return 1;
    GdsOutputLevel &l = w.levels[0];
    long long dataLength = m.dataLength();
    if (offset >= dataLength) {
        // Offsets past the block count from the start of the spill file: with 1000 data bytes in
        // the block, offset 1100 is byte 100 of the file.
        if (l.fd < 0 || ::lseek(l.fd, (off_t)(offset - dataLength), SEEK_SET) < 0) return 1;
    }
    l.used = 0;
    l.flushMark = 0;
    l.written = offset;
    // Writing goes directly into the block only where a full buffer fits; nearer the end the heap
    // buffer takes over.
    l.data = offset <= dataLength - KDV_BUFFER_SIZE ? m.data + offset : l.buffer.get();
    return 0;
}

// First half of a pair: it stores the length that gdsAppendPending will use and makes room if
// needed.
int gdsReserveRecord(int length)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0 || length < 0 || length > 65534) return 1;
    w.pendingLength = length;
    // Rounds up to an even length: 7 becomes 8, and 8 stays 8.
    int even = (length + 1) & ~1;
    if (KDV_BUFFER_SIZE - w.levels[w.top].used < even) return gdsFlushLevel(w.top);
    return 0;
}

// Takes its length from the preceding gdsReserveRecord and resets it afterwards, so a second call
// without a new reservation adds no bytes.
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
                // The buffer is full in the middle of a record, so the mark is moved to its end to
                // let the flush empty it completely.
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

// Deletes the spill file whose name is stored in the block's tail. size must equal the one given
// to gdsPushMemoryOutput, since the tail is located from the end.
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
    // A zero first byte means that no spill file was made; gdsPushMemoryOutput puts it there.
    if (tail[0]) {
        // strnlen keeps the read inside the tail even if no terminator is found.
        std::string name(tail, strnlen(tail, KDV_MEMORY_RESERVE));
        if (pathExists(name.c_str()) && ::unlink(name.c_str()) != 0) r = 1;
    }
    return r;
}

// Does not flush: bytes still buffered are lost unless the caller has written or merged them.
// Returns the new top index, so -1 means that no level is left.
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
    // Files above level 0 are temporary and go away here. The library file stays, and so does a
    // spill file, which gdsReleaseMemoryOutput removes.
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
            // Only a name that is already taken is worth another try; other errors would repeat.
            if (errno == EEXIST) continue;
            return 1;
        }
        l.fd = fd;
        l.path = name;
        // n + 1 copies the terminator too, which fits because n was checked to be smaller than the
        // reserve.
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
    // In window mode the bytes are already in the block, so flushing only advances the window.
    // With 1000 data bytes and a buffer of 100 the limit is 900; going from 850 to 930 passes it
    // and switches to the heap buffer.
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
        // Splits the buffer at the block's end: with 1000 data bytes, 930 written and 100
        // buffered, 70 go into the block and 30 into the spill file.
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
    // Without a mark the whole buffer goes out; with one, only the finished part. For 100 bytes
    // with the mark at 80, 80 are written and the other 20 move to the front. The mark is cleared
    // afterwards, so a further flush without a new mark writes those too.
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

// Adds all the bytes or none. They are never split across a flush, so count may not exceed the
// buffer size.
int gdsAppendBytes(const uint8_t *bytes, int count)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0 || count < 0 || count > KDV_BUFFER_SIZE) return 1;
    GdsOutputLevel &l = w.levels[w.top];
    if (!l.data)  // a mode pointed the top at a level that is not open
        return 1;
    if (KDV_BUFFER_SIZE - l.used < count) {
        if (gdsFlushLevel(w.top)) return 1;
        // The flush may have held back an unfinished record, so the room has to be checked again.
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

// Appends the top level's content to a lower one and then pops it, which also deletes its file.
// The destination is flushed first, because its bytes must come before the source's and its buffer
// then serves for the copying.
int gdsMergeLevel(int dst, int src)
{
    GdsWriter &w = gGdsWriter;
    if (src != w.top || dst < 0 || dst >= src) return 1;
    gdsMarkComplete();
    GdsOutputLevel &d = w.levels[dst];
    GdsOutputLevel &s = w.levels[src];
    if (gdsFlushLevel(dst)) return 1;
    // The descriptor stands behind the last byte written, so it is rewound before reading.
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
        // The data pointers do not follow the swap by themselves and must be set to the new
        // buffers.
        d.data = d.buffer.get();
        s.data = s.buffer.get();
        d.used = s.used;
        d.flushMark = d.used;
        s.used = 0;
    }
    gdsPopOutput();
    return 0;
}

// While collecting, level 1 gathers the records, otherwise level 0 does. If the top is already
// there, nothing happens and this counts as success.
int gdsMergeTopOutput()
{
    GdsWriter &w = gGdsWriter;
    int target = (w.mode & GDS_MODE_COLLECT) ? 1 : 0;
    if (w.top <= target) return 0;
    return gdsMergeLevel(target, w.top);
}

// Redirects records by changing the top index only; the levels above stay open with their buffers
// intact. From top 2, the parent mode writes to level 1 until gdsRestoreMode returns to 2. Since
// the index is restored as a number, levels should not be pushed or popped in between.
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

// Does nothing without a saved state, so an extra call cannot move the top to a stale level.
void gdsRestoreMode()
{
    GdsWriter &w = gGdsWriter;
    if (!gModeSaved) return;
    w.mode = w.savedMode;
    w.top = w.savedTop;
    w.savedTop = -1;
    gModeSaved = 0;
}

// Counts level 0 alone, including its unflushed bytes; content waiting in higher levels shows up
// only after a merge.
long long gdsGetOutputSize()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 0;
    return w.levels[0].written + w.levels[0].used;
}

// Buffered bytes are dropped, so anything to be kept must be flushed before. The saved mode is
// forgotten too, or a later gdsRestoreMode would point the top at a closed level.
int gdsCloseAll()
{
    GdsWriter &w = gGdsWriter;
    while (w.top >= 0) gdsPopOutput();
    w.savedTop = -1;
    gModeSaved = 0;
    return 0;
}

}  // namespace kdv
