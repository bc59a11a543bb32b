// Buffered file stream: the stream record and its read buffer in one locked movable memory
// block, buffered and direct reads, the text readers and the position operations, on the
// platform's file handles.
#include "common/filestream.h"

#include <cstring>
#include <new>

#include "common/helpers.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"

namespace {

// Serves bytes, text characters, numbers and lines out of a read buffer, while writes go directly
// to the system handle. fsOpen builds the record and fsClose ends it, giving back handle and
// memory. The text readers draw on fsGetc, which calls fsFill once readPos reaches fillEnd. The
// system file pointer corresponds to fillEnd, not readPos; fsTell corrects for the difference, and
// a seek has to empty the buffer. Writes leave the buffer alone, so seek to an absolute position
// when changing between reading and writing.
bool fsIsGraphic(int c) { return c >= 0x21 && c <= 0x7E; }

// Compares with the standard handles as they are at the moment of the call, so fsClose leaves
// those open.
bool fsIsStdHandle(HANDLE h)
{
    return h == GetStdHandle(STD_INPUT_HANDLE) || h == GetStdHandle(STD_OUTPUT_HANDLE);
}

// Deletes what stands under the path before a write-only open: only a regular file (or a
// link, which is removed itself) of exactly that name. A directory, or a wildcard pattern
// that matches something, is never deleted: the open fails instead.
bool fsClearForWrite(const char *path)
{
    // The attributes belong to the literal name, so a pattern such as "*.txt" normally ends up in
    // the branch for missing names.
    DWORD attr = GetFileAttributesA(path);
    if (attr == INVALID_FILE_ATTRIBUTES) {
        // Nothing under the name itself, or a dangling link (which DeleteFileA removes).
        DeleteFileA(path);
        return !(strpbrk(path, "*?") && pathExists(path));
    }
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (attr & FILE_ATTRIBUTE_DEVICE) return true;  // devices and pipes are written as they are
    return DeleteFileA(path) != FALSE;
}

// Called only when the unread part is used up, because it overwrites the buffer. False means no
// byte arrived, be it end of file, a failed read or no file.
bool fsFill(FileStream *fs)
{
    // After a short fill the positions stay as they are, and no more is read until fsEmpty clears
    // the flag.
    if (!fs->file || fs->fillShort) return false;
    DWORD got = 0;
    if (!ReadFile(fs->file, fs->buffer + 1, (DWORD)fs->capacity, &got, nullptr)) got = 0;
    fs->readPos = 1;
    fs->fillEnd = 1 + (int32_t)got;
    // A 300-byte file opened for reading has capacity 300: its first fill is full, and only the
    // second, bringing 0 bytes, sets the flag.
    fs->fillShort = (int32_t)got < fs->capacity;
    return got > 0;
}

// Equal positions mean nothing is unread, so the next read fills. Placing both at the capacity
// rather than 0 leaves room for push-back when the capacity is not 0.
void fsEmpty(FileStream *fs)
{
    fs->readPos = fs->fillEnd = fs->capacity;
    fs->fillShort = 0;
}

}  // namespace

FileStream *fsOpen(const char *path, const char *mode)
{
    if (!mode) mode = "";
    char m0 = mode[0], m1 = m0 ? mode[1] : '\0';
    // Only the first two characters count for '+': "w+" reads and writes without truncating, while
    // "wb+" is write only.
    bool readWrite = m0 == '+' || m1 == '+' || m0 == 'a';
    bool writeOnly = !readWrite && (m0 == 'w' || m1 == 'w');
    HANDLE file;
    int32_t capacity;
    if (!path) {
        file = GetStdHandle((readWrite || writeOnly) ? STD_OUTPUT_HANDLE : STD_INPUT_HANDLE);
        // Later calls test for a missing file by a null handle, so the invalid value is turned
        // into null.
        if (file == INVALID_HANDLE_VALUE) file = HANDLE();
        capacity = (readWrite || writeOnly) ? 0 : FS_BUFFER_CAPACITY;
    } else {
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        if (writeOnly) {
            bool exclusive = std::strchr(mode, 'x') != nullptr;
            // Exclusive creation must skip the deletion, or CREATE_NEW would never meet the
            // existing file it is meant to refuse.
            if (!exclusive && !fsClearForWrite(path)) return nullptr;
            DWORD disposition = exclusive ? CREATE_NEW : m0 == 'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
            file = CreateFileA(path, GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                               HANDLE());
            capacity = 0;
        } else if (readWrite) {
            file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, HANDLE());
            capacity = FS_BUFFER_CAPACITY;
        } else {
            file = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               HANDLE());
            capacity = FS_BUFFER_CAPACITY;
        }
        if (file == INVALID_HANDLE_VALUE) return nullptr;
        if (!readWrite && !writeOnly) {
            LARGE_INTEGER size;
            // A small file gets a buffer of just its size; an empty one gets capacity 0.
            if (GetFileSizeEx(file, &size) && size.QuadPart < FS_BUFFER_CAPACITY)
                capacity = (int32_t)size.QuadPart;
        }
        if (m0 == 'a') {
            LARGE_INTEGER zero;
            zero.QuadPart = 0;
            SetFilePointerEx(file, zero, nullptr, FILE_END);
        }
    }
    // Zero filled, so that no byte a stream can deliver is ever undefined.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FileStream) + (size_t)capacity + 1);
    // The block stays locked until fsClose, since the record and its buffer pointer refer to
    // addresses inside it.
    void *mem = block ? GlobalLock(block) : nullptr;
    if (!mem) {
        if (block) GlobalFree(block);
        // Only a handle opened here is closed; a standard handle is left alone. The error code is
        // set last so that the cleanup calls cannot replace it.
        if (path && file) CloseHandle(file);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    FileStream *fs = new (mem) FileStream;
    fs->allocation = block;
    fs->capacity = capacity;
    fs->buffer = static_cast<uint8_t *>(mem) + sizeof(FileStream);
    fs->file = file;
    fsEmpty(fs);
    // A stream without a file holds nothing: its positions can never reach bytes no fill
    // brought in.
    if (!file) fs->readPos = fs->fillEnd = 0;
    return fs;
}

// The stream pointer is invalid afterwards, even when an error code is returned.
DWORD fsClose(FileStream *fs)
{
    if (!fs) return 0;
    DWORD result = 0;
    if (fs->file && !fsIsStdHandle(fs->file) && !CloseHandle(fs->file)) result = GetLastError();
    // The block handle is copied out first because the record holding it lies inside the block
    // being freed.
    HGLOBAL block = fs->allocation;
    fs->~FileStream();
    GlobalUnlock(block);
    GlobalFree(block);
    return result;
}

int fsRewind(FileStream *fs)
{
    if (!fs) return 0;
    if (fs->file) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        SetFilePointerEx(fs->file, zero, nullptr, FILE_BEGIN);
        fsEmpty(fs);
    } else {
        fs->readPos = 0;
    }
    return 0;
}

int fsSeek(FileStream *fs, LONG offset, int origin)
{
    if (!fs) return 0;
    if (fs->file) {
        SetFilePointer(fs->file, offset, nullptr, (DWORD)origin);
        fsEmpty(fs);
        return 0;
    }
    // Without a file the position moves within the buffer, held inside what it holds.
    int64_t pos = fs->readPos;
    // From the end, the offset counts backwards whatever its sign: 5 and -5 both give fillEnd - 5.
    // The 64-bit arithmetic keeps the sums from overflowing before the clamp.
    if (origin == FILE_BEGIN) pos = offset;
    else if (origin == FILE_CURRENT) pos += offset;
    else if (origin == FILE_END) pos = (int64_t)fs->fillEnd - (offset < 0 ? -(int64_t)offset : offset);
    if (pos < 0) pos = 0;
    if (pos > fs->fillEnd) pos = fs->fillEnd;
    fs->readPos = (int32_t)pos;
    return 0;
}

LONG fsSize(FileStream *fs)
{
    if (!fs) return 0;
    if (!fs->file) return fs->capacity;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(fs->file, &size)) return 0;
    return (LONG)size.QuadPart;
}

LONG fsTell(FileStream *fs)
{
    if (!fs) return 0;
    if (!fs->file) return fs->readPos;
    LARGE_INTEGER zero, pos;
    zero.QuadPart = 0;
    if (!SetFilePointerEx(fs->file, zero, &pos, FILE_CURRENT)) return 0;
    // Takes the unread bytes off the system position. After a first fill of 16384 bytes and 10
    // delivered, that is 16384 + 11 - 16385 = 10.
    return (LONG)(pos.QuadPart + fs->readPos - fs->fillEnd);
}

int fsWriteString(FileStream *fs, const char *text)
{
    if (!fs || !text) return -1;
    size_t len = strlen(text);
    DWORD written = 0;
    // A partial write counts as failure, though the bytes already written stay in the file.
    if (!fs->file || !WriteFile(fs->file, text, (DWORD)len, &written, nullptr) || written != len) return -1;
    return (int)len;
}

DWORD fsWrite(FileStream *fs, const void *data, DWORD count)
{
    if (!fs || !fs->file) return 0;
    DWORD written = 0;
    if (!WriteFile(fs->file, data, count, &written, nullptr)) return 0;
    return written;
}

// Drains the buffer first, then either refills it or reads directly. With 100 bytes unread and
// capacity 16384, a request for 5000 copies 100, fills and copies 4900; a request for 20000 copies
// 100 and reads 19900 directly.
DWORD fsRead(FileStream *fs, void *dst, DWORD count)
{
    if (!fs) return 0;
    uint8_t *out = static_cast<uint8_t *>(dst);
    DWORD total = 0;
    while (total < count) {
        int32_t avail = fs->fillEnd - fs->readPos;
        if (avail > 0) {
            DWORD k = count - total < (DWORD)avail ? count - total : (DWORD)avail;
            memcpy(out + total, fs->buffer + fs->readPos, k);
            fs->readPos += (int32_t)k;
            total += k;
            continue;
        }
        DWORD remaining = count - total;
        // With capacity 0 this branch is always taken, so fsFill is not needed for such streams.
        if (remaining >= (DWORD)fs->capacity) {
            // Large requests bypass the buffer with one direct read.
            DWORD got = 0;
            if (fs->file && !fs->fillShort && ReadFile(fs->file, out + total, remaining, &got, nullptr))
                total += got;
            break;
        }
        if (!fsFill(fs)) break;
    }
    return total;
}

int fsGetc(FileStream *fs)
{
    if (!fs) return -1;
    if (fs->readPos >= fs->fillEnd && !fsFill(fs)) return -1;
    return fs->buffer[fs->readPos++];
}

int fsGetTextChar(FileStream *fs)
{
    int c = fsGetc(fs);
    if (c != '\r' && c != '\n') return c;
    int next = fsGetc(fs);
    int partner = c == '\r' ? '\n' : '\r';
    // Only the opposite character completes a pair. Two LF in a row stay two line ends, because
    // the second is pushed back.
    if (next != partner && next != -1) fsUngetc(next, fs);
    return '\n';
}

// Writes the byte over the one before readPos, so it need not be the byte last read. Right after a
// fill readPos is 1, and the slot at 0 takes one byte. Byte 200 returns -56.
int fsUngetc(int byte, FileStream *fs)
{
    if (!fs || fs->readPos == 0) return -1;
    fs->readPos--;
    fs->buffer[fs->readPos] = (uint8_t)byte;
    return (int)(int8_t)(uint8_t)byte;
}

// Skips blanks, control characters and bytes above 0x7E first. The character ending the number is
// pushed back: "12,7" gives 12 and leaves the comma next. A caller must consume such a separator
// itself, since another call would stop at it and return 0.
LONG fsReadInt(FileStream *fs)
{
    int c;
    do {
        c = fsGetc(fs);
        if (c == -1) return 0;
    } while (!fsIsGraphic(c));
    int32_t sign = 1;
    if (c == '-' || c == '+') {
        sign = c == '-' ? -1 : 1;
        c = fsGetc(fs);
        if (c == -1) return 0;
    }
    // Unsigned accumulation wraps as a 32-bit integer without undefined overflow.
    uint32_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10u + (uint32_t)(c - '0');
        c = fsGetc(fs);
    }
    if (c != -1) fsUngetc(c, fs);
    // Negating in unsigned arithmetic keeps the wrap defined: for "-12", 0 - 12 becomes
    // 0xFFFFFFF4, which is -12 as a LONG.
    return (LONG)(sign < 0 ? 0u - value : value);
}

// Stores at most size - 1 characters. The returned end pointer gives the length as result minus
// buffer, and a last line without a line end is still delivered.
char *fsReadLine(FileStream *fs, char *buffer, int size)
{
    if (!fs || !buffer || size < 1) return nullptr;
    int n = 0, c = -1;
    bool full = false;
    for (;;) {
        if (n >= size - 1) {
            full = true;
            break;
        }
        c = fsGetTextChar(fs);
        if (c == -1 || c == '\n') break;
        buffer[n++] = (char)c;
    }
    buffer[n] = '\0';
    // A line of exactly size - 1 characters also comes here: its line end is still unread and must
    // be consumed, or the next call would return an empty line.
    if (full) {
        do c = fsGetTextChar(fs);
        while (c != -1 && c != '\n');
        return buffer + n;
    }
    if (c == -1 && n == 0) return nullptr;
    return buffer + n;
}

char *fsReadTrimmedLine(char *buffer, int size, FileStream *fs)
{
    if (!buffer || size < 1) return nullptr;
    buffer[0] = '\0';
    if (!fs) return nullptr;
    int c;
    do {
        c = fsGetTextChar(fs);
        if (c == -1) return nullptr;
        // A blank line ends the call with empty text, so the skipping never runs on into the next
        // line.
        if (c == '\n') return buffer;
    } while (!fsIsGraphic(c));
    int n = 0;
    for (;;) {
        // Here c is read but not stored; the rest of the line is dropped so that the next call
        // starts on a new one.
        if (n >= size - 1) {
            while (c != -1 && c != '\n') c = fsGetTextChar(fs);
            break;
        }
        buffer[n++] = (char)c;
        c = fsGetTextChar(fs);
        if (c == -1 || c == '\n') break;
    }
    while (n > 0 && !fsIsGraphic((unsigned char)buffer[n - 1])) n--;
    buffer[n] = '\0';
    return buffer;
}

// Copies until a block comes back short. A source of 8192 bytes gives two full blocks and then a
// count of 0, which ends the loop. Neither stream is closed or rewound.
int fsCopy(FileStream *dst, FileStream *src)
{
    uint8_t block[FS_COPY_BLOCK];
    for (;;) {
        DWORD n = fsRead(src, block, sizeof block);
        if (n == 0) break;
        if (fsWrite(dst, block, n) < n) return -1;
        if (n < sizeof block) break;
    }
    return 0;
}
