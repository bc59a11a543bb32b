// GDSOUT output machinery: the stack of buffered outputs, their splicing, the encoding of
// record headers and values, and the library frame (header records, units, end, padding).
// Element and named-entry records are in stream_writer_elements.cpp.
#include "common/stream_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/dialogs.h"
#include "common/helpers.h"
#include "platform/sys/check.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/time.h"

// Writes a layout library as a stream of records through a stack of buffered files, all kept in
// this one global state without locking. gdsOpenLibrary pushes level 0 and writes the leading
// records; gdsStartRecord and gdsBeginRecord then append to the buffer of whichever level is on
// top, and gdsFlushLevel empties a buffer into its file. Temporary levels pushed above are spliced
// into a lower one by gdsMergeLevel, so their bytes land behind what that level already holds.
// gdsCloseLibrary must come last: it merges, ends, pads and releases, while gdsCloseAll only
// releases.
GdsWriter gGdsWriter;
GdsLowMemoryWarningFn gGdsLowMemoryWarning = dlgLowMemoryWarning;

// Whether gdsSetMode saved a state that gdsRestoreMode may bring back.
static int gModeSaved = 0;

int gdsDefaultLowMemoryWarning(HWND, const char *text)
{
    std::fprintf(stderr, "WARNING: System is low in memory.\n%s\n",
                 text ? text : "Selected operation cannot be completed.");
    return 0;
}

// ---------------------------------------------------------------------------------------
// Value encodings

void gdsEncodeInt16(int value, uint8_t *destination, int hostOrder)
{
    // Keeps the low 16 bits, so -1 becomes FF FF and a value outside the 16-bit range wraps.
    uint16_t v = (uint16_t)value;
    if (hostOrder) {
        destination[0] = (uint8_t)(v & 0xFF);
        destination[1] = (uint8_t)(v >> 8);
    } else {
        destination[0] = (uint8_t)(v >> 8);
        destination[1] = (uint8_t)(v & 0xFF);
    }
}

void gdsEncodeInt32(int32_t value, uint8_t *destination, int hostOrder)
{
    uint32_t v = (uint32_t)value;
    if (hostOrder) {
        for (int i = 0; i < 4; i++) destination[i] = (uint8_t)(v >> (8 * i));
    } else {
        for (int i = 0; i < 4; i++) destination[i] = (uint8_t)(v >> (24 - 8 * i));
    }
}

void gdsPutInt16(int value, uint8_t *destination)
{
    gdsEncodeInt16(value, destination, gGdsWriter.hostOrder);
}

void gdsPutInt32(int32_t value, uint8_t *destination)
{
    gdsEncodeInt32(value, destination, gGdsWriter.hostOrder);
}

// Encodes sign, excess-64 exponent of 16 and a 56-bit fraction, most significant byte first
// whatever hostOrder says. 1.0 is scaled to 1/16 with exponent 1, which gives 41 10 and six zero
// bytes; 0.001 becomes 0.256 with exponent -2 and starts 3E 41.
void gdsPutReal8(double value, uint8_t *destination)
{
    std::memset(destination, 0, 8);
    double m = std::fabs(value);
    // The eight bytes are already zero, which is the form's zero. Cutting off tiny values here
    // also keeps the exponent near -16 at the lowest, so exponent + 64 cannot go negative.
    if (!(m >= 2e-20))  // also NaN
        return;
    int exponent = 0;
    if (std::isinf(m)) {
        // Not representable: the largest magnitude the form holds.
        destination[0] = (uint8_t)(0x7F | (value < 0 ? 0x80 : 0));
        std::memset(destination + 1, 0xFF, 7);
        return;
    }
    // Both loops bring m into 1/16 <= m < 1, so the first hex digit of the fraction is not zero
    // and the fraction stays below 2^56. Infinity has to be handled before this, since dividing it
    // would never end the loop.
    while (m >= 1.0) {
        m /= 16.0;
        exponent++;
    }
    while (m < 1.0 / 16.0) {
        m *= 16.0;
        exponent--;
    }
    // The exponent has seven bits: 63 + 64 = 127 is the largest that leaves the sign bit alone.
    // Larger values are clamped to the greatest magnitude, sign kept.
    if (exponent > 63) {
        destination[0] = (uint8_t)(0x7F | (value < 0 ? 0x80 : 0));
        std::memset(destination + 1, 0xFF, 7);
        return;
    }
    // Scaling by powers of two is exact, so the cut keeps the first 56 bits.
    uint64_t mantissa = (uint64_t)std::ldexp(m, 56);
    // The sign is only the top bit; the fraction of a negative value is stored as its magnitude,
    // not as a complement.
    destination[0] = (uint8_t)((exponent + 64) | (value < 0 ? 0x80 : 0));
    for (int i = 0; i < 7; i++) destination[1 + i] = (uint8_t)(mantissa >> (48 - 8 * i));
}

void gdsDateWords(const SYSTEMTIME &now, int16_t words[12])
{
    // The year is stored as two digits, so 2024 becomes 24.
    int16_t six[6] = {(int16_t)(now.wYear % 100), (int16_t)now.wMonth,  (int16_t)now.wDay,
                      (int16_t)now.wHour,         (int16_t)now.wMinute, (int16_t)now.wSecond};
    for (int i = 0; i < 6; i++) {
        words[i] = six[i];
        words[6 + i] = six[i];
    }
}

void gdsEncodeDateTime(uint8_t *destination, int hostOrder)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    int16_t words[12];
    gdsDateWords(now, words);
    for (int i = 0; i < 12; i++) gdsEncodeInt16(words[i], destination + 2 * i, hostOrder);
}

void gdsPutDateTime(uint8_t *destination) { gdsEncodeDateTime(destination, gGdsWriter.hostOrder); }

// The extension stays: "C:\jobs\plate1.gds" gives "PLATE1.GDS". The name is cut to GDS_MAX_LIBNAME
// characters or to size - 1, whichever is less, and only a to z are upper-cased. A path ending in
// a separator gives an empty name.
void gdsLibraryName(const char *path, char *name, size_t size)
{
    if (size == 0) return;
    const char *start = path;
    for (const char *p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
    size_t n = 0;
    for (; start[n] && n < (size_t)GDS_MAX_LIBNAME && n + 1 < size; n++) {
        char c = start[n];
        name[n] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
    }
    name[n] = 0;
}

// ---------------------------------------------------------------------------------------
// Output levels

int gdsFlushLevel(int level)
{
    // An index outside the open levels counts as a failure, an empty buffer as a success without a
    // write.
    GdsWriter &w = gGdsWriter;
    if (level < 0 || level > w.top) return 1;
    GdsOutputLevel &l = w.levels[level];
    if (l.used == 0) return 0;
    DWORD done = 0;
    BOOL ok = WriteFile(l.file, l.buffer, (DWORD)l.used, &done, nullptr);
    int pending = l.used;
    // The count is cleared before the result is checked, so the buffer has room again even after a
    // failed write. The lost bytes are remembered only through writeFailed, and written does not
    // advance.
    l.used = 0;
    if (!ok || (int)done != pending) {
        w.writeFailed = 1;
        return 1;
    }
    l.written += pending;
    return 0;
}

// Pushes an opened file as the new top level; closes it and returns -1 when the buffer
// cannot be had.
static int gdsPushFile(HANDLE file, const char *path)
{
    GdsWriter &w = gGdsWriter;
    // The callers refuse a push beyond the fixed stack.
    VELTO_CHECK(w.top + 1 < GDS_MAX_LEVELS);
    w.top++;
    GdsOutputLevel &l = w.levels[w.top];
    l.bufferHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, GDS_BUFFER_SIZE);
    l.buffer = l.bufferHandle ? (uint8_t *)GlobalLock(l.bufferHandle) : nullptr;
    if (!l.buffer) {
        if (l.bufferHandle) GlobalFree(l.bufferHandle);
        l.bufferHandle = HGLOBAL();
        gGdsLowMemoryWarning(HWND(), "GDSOUT: out of memory");
        // The file belongs to this function from the call on, so the failure path closes it; the
        // caller only has to remove the name if it wants to.
        CloseHandle(file);
        w.top--;
        return -1;
    }
    l.file = file;
    l.used = 0;
    l.written = 0;
    std::snprintf(l.path, sizeof l.path, "%s", path);
    return w.top;
}

int gdsPushOutput(const char *path)
{
    GdsWriter &w = gGdsWriter;
    // The stack is a fixed array: a push beyond it is refused before anything is created.
    if (w.top + 1 >= GDS_MAX_LEVELS || !path || std::strlen(path) >= MAX_PATH) return -1;
    // An existing file is emptied and nobody else can open it meanwhile. Read access is needed
    // because gdsMergeLevel reads a source level back through this same handle.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    return gdsPushFile(file, path);
}

int gdsPushTempOutput()
{
    GdsWriter &w = gGdsWriter;
    // A temporary level sits on a library; level 0 is never a temporary file.
    if (w.top >= GDS_MAX_LEVELS - 1 || w.top < 0) return 1;
    // The name is reserved by creating the file exclusively; the level writes through
    // that same handle.
    char name[MAX_PATH];
    HANDLE file;
    if (!pathCreateTempFile(name, &file)) return 1;
    // gdsPushFile has already closed the handle at this point, so the file can be deleted.
    if (gdsPushFile(file, name) < 0) {
        DeleteFileA(name);
        return 1;
    }
    return 0;
}

// Drops the top level without flushing: bytes still in its buffer are lost, so whoever wants them
// must flush or merge first. The library file at level 0 stays on disk; a higher level's file is
// deleted, after its handle is closed because an open file may refuse deletion.
void gdsPopOutput()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return;
    GdsOutputLevel &l = w.levels[w.top];
    CloseHandle(l.file);
    if (w.top > 0) DeleteFileA(l.path);
    if (l.bufferHandle) {
        GlobalUnlock(l.bufferHandle);
        GlobalFree(l.bufferHandle);
    }
    l = GdsOutputLevel();
    w.top--;
}

// Appends the top level src to dst and removes it. If src has 8192 bytes in its file and 100
// pending, the 8192 are copied and the 100 become dst's pending bytes. On failure src is not
// popped and stays on top.
int gdsMergeLevel(int dst, int src)
{
    GdsWriter &w = gGdsWriter;
    if (src != w.top || dst < 0 || dst >= src) return 1;
    GdsOutputLevel &d = w.levels[dst];
    GdsOutputLevel &s = w.levels[src];
    // Flushing first keeps dst's own bytes ahead of the spliced ones, and leaves its buffer empty
    // to serve as the copy buffer below.
    if (gdsFlushLevel(dst)) return 1;
    SetFilePointer(s.file, 0, nullptr, FILE_BEGIN);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(s.file, d.buffer, GDS_BUFFER_SIZE, &got, nullptr)) {
            w.writeFailed = 1;
            return 1;
        }
        if (got == 0) break;
        DWORD put = 0;
        BOOL ok = WriteFile(d.file, d.buffer, got, &put, nullptr);
        if (!ok || put != got) {
            w.writeFailed = 1;
            return 1;
        }
        d.written += (int)put;
    }
    // These bytes never reached the source file, so the copy loop did not see them. After the
    // exchange the source owns dst's old buffer, which gdsPopOutput then frees; handle and pointer
    // must be swapped together.
    if (s.used > 0) {
        // The source's pending tail becomes the destination's, by exchanging buffers.
        std::swap(d.buffer, s.buffer);
        std::swap(d.bufferHandle, s.bufferHandle);
        d.used = s.used;
        s.used = 0;
    }
    gdsPopOutput();
    return 0;
}

int gdsMergeTopOutput()
{
    GdsWriter &w = gGdsWriter;
    // In collect mode level 1 gathers the structures until the close, so merging stops there
    // instead of at the library file.
    int target = (w.mode & GDS_MODE_COLLECT) ? 1 : 0;
    if (w.top <= target) return 0;
    return gdsMergeLevel(target, w.top);
}

int gdsSetMode(int newMode)
{
    GdsWriter &w = gGdsWriter;
    if (w.savedTop > 0) return 1;
    w.savedTop = w.top;
    w.savedMode = w.mode;
    gModeSaved = 1;
    w.mode = newMode;
    // Levels above 0 keep their files and buffers but are hidden, so records go straight to the
    // library file until gdsRestoreMode brings the old top back.
    if (newMode == GDS_MODE_DIRECT && w.top >= 0) w.top = 0;
    return 0;
}

void gdsRestoreMode()
{
    GdsWriter &w = gGdsWriter;
    // A separate flag is needed because a savedTop of -1 may also be a real saved state, that of
    // no open library.
    if (!gModeSaved) return;
    w.mode = w.savedMode;
    w.top = w.savedTop;
    w.savedTop = -1;
    gModeSaved = 0;
}

// ---------------------------------------------------------------------------------------
// Records

int gdsBeginRecord()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 1;
    // Record lengths are even: 9 becomes 10, 10 stays 10. The result is stored back so that
    // gdsStartRecord can derive the padded payload size from it.
    int length = (w.recordLength + 1) & ~1;
    w.recordLength = length;
    // Records go to a level that exists: one inside the stack, with its buffer locked.
    VELTO_CHECK(w.top < GDS_MAX_LEVELS);
    GdsOutputLevel &l = w.levels[w.top];
    VELTO_CHECK(l.buffer != nullptr && l.used >= 0 && l.used <= GDS_BUFFER_SIZE);
    int result = 0;
    // Makes room for the whole record, so that the payload can follow the header in the same
    // buffer; the second test guards the four header bytes when recordLength is smaller than that.
    // A failed flush still empties the buffer, so the header is written either way and the failure
    // is returned.
    if (GDS_BUFFER_SIZE - l.used < length || GDS_BUFFER_SIZE - l.used < 4) result = gdsFlushLevel(w.top);
    uint8_t *p = l.buffer + l.used;
    // The header is big-endian even when hostOrder is set; that flag affects only integer values
    // in the payload.
    p[0] = (uint8_t)((length >> 8) & 0xFF);
    p[1] = (uint8_t)(length & 0xFF);
    p[2] = w.recordType;
    p[3] = w.dataType;
    l.used += 4;
    return result;
}

int gdsGetOutputSize()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 0;
    // Counts level 0 alone; data waiting in temporary levels is not included until it is merged
    // down.
    return w.levels[0].written + w.levels[0].used;
}

int gdsSeekOutput(LONG distance, int method)
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 1;
    // Pending bytes belong at the old position, so they must be written before the pointer moves.
    int result = gdsFlushLevel(0);
    DWORD pos = SetFilePointer(w.levels[0].file, distance, nullptr, (DWORD)method);
    if (pos == INVALID_SET_FILE_POINTER) return 1;
    // From here written is the absolute file position, so gdsGetOutputSize reports the position
    // after a seek back, not the length of the file.
    w.levels[0].written = (int)pos;
    return result;
}

uint8_t *gdsStartRecord(uint8_t type, uint8_t dataType, int payload)
{
    GdsWriter &w = gGdsWriter;
    // The largest payload is 8188 bytes, the buffer less the header. A caller with a variable size
    // must check for null.
    if (w.top < 0 || payload < 0 || payload + 4 > GDS_BUFFER_SIZE) return nullptr;
    w.recordType = type;
    w.dataType = dataType;
    w.recordLength = payload + 4;
    gdsBeginRecord();
    GdsOutputLevel &l = w.levels[w.top];
    // A payload of 5 gives a record length of 10 and thus 6 payload bytes. The buffer may hold old
    // data from before a flush, so clearing it makes the padding byte zero. The returned pointer
    // is good only until the next record is begun.
    int even = w.recordLength - 4;
    uint8_t *p = l.buffer + l.used;
    std::memset(p, 0, (size_t)even);
    l.used += even;
    VELTO_CHECK(l.used <= GDS_BUFFER_SIZE);
    return p;
}

// ---------------------------------------------------------------------------------------
// Library

double gdsUnitKeywordMetres(const char *unitKeyword)
{
    static const struct {
        const char *keyword;
        double metres;
    } UNIT_TABLE[] = {
        {"UINCH", 2.54e-8},  {"MIL", 2.54e-5}, {"INCH", 0.0254}, {"FEET", 0.3048},
        {"MILES", 1609.344}, {"KM", 1000.0},   {"M", 1.0},       {"CM", 0.01},
        {"MM", 0.001},       {"UM", 1e-6},     {"YARD", 0.9144},
    };
    // Keywords match exactly, in upper case. Other text is read as a number of metres, and when
    // that yields 0, as "mm" does, the result is 2.54e-5, the same as MIL.
    const char *text = unitKeyword ? unitKeyword : "";
    for (const auto &u : UNIT_TABLE)
        if (std::strcmp(text, u.keyword) == 0) return u.metres;
    double metres = std::atof(text);
    return metres == 0.0 ? 2.54e-5 : metres;
}

int gdsOpenLibrary(const char *path, double metresPerUserUnit, double dbuInUserUnits, const char *fontText,
                   int hostOrder)
{
    GdsWriter &w = gGdsWriter;
    // One library at a time: a second open is refused and the first stays intact.
    if (w.top >= 0) return 1;
    // A unit product of 0 makes a file nobody can read: refuse before creating it.
    double metresPerDbu = metresPerUserUnit * dbuInUserUnits;
    if (metresPerDbu == 0.0 || dbuInUserUnits == 0.0) return 1;
    // State left from an earlier library is reset before the first push. The mode is not touched,
    // so one set before the open applies to this library, but a state saved by gdsSetMode is
    // forgotten.
    w.hostOrder = hostOrder;
    w.dbuInUserUnits = dbuInUserUnits;
    w.top = -1;
    w.savedTop = -1;
    gModeSaved = 0;
    w.points = nullptr;
    w.writeFailed = 0;
    if (gdsPushOutput(path) < 0) return 1;
    w.pointsHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, GDS_POINT_INTS * sizeof(int32_t));
    w.points = w.pointsHandle ? (int32_t *)GlobalLock(w.pointsHandle) : nullptr;
    if (!w.points) {
        if (w.pointsHandle) GlobalFree(w.pointsHandle);
        w.pointsHandle = HGLOBAL();
        // The pop closes the new file but leaves it on disk, since it is level 0.
        gdsPopOutput();
        return 1;
    }

    // The payloads from here on are far below the buffer size and level 0 is open, so
    // gdsStartRecord cannot return null.
    uint8_t *p = gdsStartRecord(GDS_HEADER, GDS_DT_INT16, 2);
    gdsPutInt16(3, p);
    p = gdsStartRecord(GDS_BGNLIB, GDS_DT_INT16, 24);
    gdsPutDateTime(p);
    char name[GDS_MAX_LIBNAME + 1];
    gdsLibraryName(path, name, sizeof name);
    int n = (int)std::strlen(name);
    p = gdsStartRecord(GDS_LIBNAME, GDS_DT_ASCII, n);
    std::memcpy(p, name, (size_t)n);
    if (fontText && *fontText) {
        p = gdsStartRecord(GDS_FONTS, GDS_DT_ASCII, GDS_FONTS_SIZE);
        size_t len = std::strlen(fontText);
        // Text beyond 44 characters is cut and the rest of the 176 bytes stays zero.
        std::memcpy(p, fontText, len < GDS_MAX_FONT_TEXT ? len : GDS_MAX_FONT_TEXT);
    }
    p = gdsStartRecord(GDS_UNITS, GDS_DT_REAL8, 16);
    // With 1e-6 metres per user unit and 0.001 user units per database unit, the two reals are
    // 0.001 and 1e-9.
    gdsPutReal8(dbuInUserUnits, p);
    gdsPutReal8(metresPerDbu, p + 8);
    return 0;
}

int gdsOpenLibraryByUnit(const char *path, const char *unitKeyword, double dbuInUserUnits,
                         const char *fontText, int hostOrder)
{
    return gdsOpenLibrary(path, gdsUnitKeywordMetres(unitKeyword), dbuInUserUnits, fontText, hostOrder);
}

// Discards whatever is still buffered and writes no end record, so this is also the way to abandon
// a library. Calling it with nothing open is harmless.
int gdsCloseAll()
{
    GdsWriter &w = gGdsWriter;
    while (w.top >= 0) gdsPopOutput();
    if (w.pointsHandle) {
        GlobalUnlock(w.pointsHandle);
        GlobalFree(w.pointsHandle);
    }
    w.pointsHandle = HGLOBAL();
    w.points = nullptr;
    w.savedTop = -1;
    gModeSaved = 0;
    return 0;
}

int gdsCloseLibrary()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 1;
    int failed = 0;
    // The gathered structures must reach level 0 before the end record is written. More than one
    // level still open means something was not finished, and the close reports failure.
    if ((w.mode & GDS_MODE_COLLECT) && w.top > 0) {
        if (w.top != 1 || gdsMergeLevel(0, 1) != 0) failed = 1;
    }
    gdsStartRecord(GDS_ENDLIB, GDS_DT_NONE, 0);
    // A structure left open keeps the end record in a temporary level that is discarded.
    if (w.top != 0) failed = 1;

    GdsOutputLevel &l = w.levels[0];
    int size = l.written + l.used;
    // Pads to a multiple of 2048: a size of 5000 takes 1144 zero bytes and ends at 6144. A size
    // that is already a multiple gets a full 2048 more. The pad never exceeds the buffer, so one
    // flush always makes room for it.
    int pad = GDS_PAD_UNIT - size % GDS_PAD_UNIT;
    if (GDS_BUFFER_SIZE - l.used < pad) gdsFlushLevel(0);
    std::memset(l.buffer + l.used, 0, (size_t)pad);
    l.used += pad;
    gdsFlushLevel(0);
    // Checked after the last flush so that a failure there counts too. The levels are released on
    // failure as well, and the incomplete file stays on disk.
    if (w.writeFailed) failed = 1;
    gdsCloseAll();
    return failed;
}
