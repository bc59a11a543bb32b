// KDV writer: record assembly, the value encodings in the library's byte order, the library
// frame and structures. The output levels are in kdv_writer_output.cpp, the records by
// family in kdv_writer_elements.cpp (elements the translation writes), kdv_writer_forms.cpp
// (further element writers), kdv_writer_properties.cpp (the extension records of the
// translation) and kdv_writer_blocks.cpp (extension records without a caller there).
// Encodings that do not depend on this writer's state (reals, date words, library name,
// angles, unit keywords) are the shared writer's.
#include "engine/kdv_writer.h"

#include <cstring>

#include "engine/kdv_writer_internal.h"

namespace kdv {

// Builds length-prefixed binary records in the shared buffer gRecord and passes them to the output
// through gdsAppendBytes. The typed helpers encode their values and end in appendRecord. A library
// goes through one open call, then pairs of gdsBeginStructure and gdsEndStructure, then
// gdsCloseLibrary, while gGdsWriter carries byte order, mode, level stack and the sticky write
// failure. Results are mostly ORed together, so later records are still attempted after one fails.
// As the buffer and the state are single shared objects, only one library can be written at a
// time, from one thread.
GdsWriter gGdsWriter;
uint8_t gRecord[65536 + 8];
// Holds 8191 x,y pairs, the most one XY record takes: 8 * 8191 + 4 = 65532 bytes.
int32_t gScratch[2 * KDV_XY_POINTS];

// ---------------------------------------------------------------------------------------
// Record assembly

int appendRecord(uint8_t type, uint8_t dataType, const uint8_t *payload, size_t n)
{
    // Payloads are padded to an even length: 5 bytes become 6, while 6 stay 6.
    size_t even = (n + 1) & ~(size_t)1;
    // The length field has 16 bits and counts its own 4-byte head, so the largest payload is 65530
    // bytes. A longer one is refused before gRecord is touched.
    if (even + 4 > 65535) return 1;
    size_t length = even + 4;
    // The length goes out high byte first whatever hostOrder says: 24 date bytes make 28, stored
    // as 0x00 0x1C.
    gRecord[0] = (uint8_t)(length >> 8);
    gRecord[1] = (uint8_t)(length & 0xFF);
    gRecord[2] = type;
    gRecord[3] = dataType;
    // int32Record passes gRecord + 4 itself as the payload, so source and destination may overlap
    // and memcpy would not do. The test keeps the null payload of bareRecord out of the call.
    if (n) std::memmove(gRecord + 4, payload, n);
    if (even != n) gRecord[4 + n] = 0;
    return gdsAppendBytes(gRecord, (int)length);
}

int bareRecord(uint8_t type) { return appendRecord(type, GDS_DT_NONE, nullptr, 0); }

int int16Record(uint8_t type, int value, uint8_t dataType)
{
    uint8_t p[2];
    gdsPutInt16(value, p);
    return appendRecord(type, dataType, p, 2);
}

int int16sRecord(uint8_t type, const int *values, int count)
{
    // Room for 16 values; the count is not checked, so callers must stay within it.
    uint8_t p[32];
    for (int i = 0; i < count; i++) gdsPutInt16(values[i], p + 2 * i);
    return appendRecord(type, GDS_DT_INT16, p, 2 * (size_t)count);
}

int int32Record(uint8_t type, uint8_t dataType, const int32_t *values, int count)
{
    size_t n = 4 * (size_t)count;
    // Checked here as well as in appendRecord, because the loop encodes straight into gRecord and
    // would run past its end first.
    if (n + 4 > 65535) return 1;
    for (int i = 0; i < count; i++) gdsPutInt32(values[i], gRecord + 4 + 4 * i);
    return appendRecord(type, dataType, gRecord + 4, n);
}

int realsRecord(uint8_t type, const double *values, int count)
{
    // Room for four reals; the count is not checked here.
    uint8_t p[32];
    for (int i = 0; i < count; i++) ::gdsPutReal8(values[i], p + 8 * i);
    return appendRecord(type, GDS_DT_REAL8, p, 8 * (size_t)count);
}

int textRecord(uint8_t type, const char *text, size_t maxChars)
{
    // A null text gives an empty record, and a text beyond maxChars is cut without an error.
    size_t n = text ? std::strlen(text) : 0;
    if (n > maxChars) n = maxChars;
    return appendRecord(type, GDS_DT_ASCII, (const uint8_t *)text, n);
}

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
// Library

namespace {

void resetForLibrary(double dbuInUserUnits, int hostOrder)
{
    GdsWriter &w = gGdsWriter;
    // The previous library's levels are closed before the state is cleared, so a write failure
    // noted while closing cannot carry over into the new library.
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
        // The record has a fixed size: a short font text is followed by zeros, a long one is cut.
        uint8_t fonts[GDS_FONTS_SIZE] = {};
        size_t n = std::strlen(fontText);
        std::memcpy(fonts, fontText, n < (size_t)GDS_MAX_FONT_TEXT ? n : GDS_MAX_FONT_TEXT);
        r |= appendRecord(GDS_FONTS, GDS_DT_ASCII, fonts, sizeof fonts);
    }
    // Size of a database unit in metres: 0.001 user units of 1e-6 m give 1e-9.
    double metres = dbuInUserUnits * metresPerUserUnit;
    double units[2] = {dbuInUserUnits, metres};
    r |= realsRecord(GDS_UNITS, units, 2);
    gdsMarkComplete();
    // A zero unit size counts as failure, but only after the records were appended, and the output
    // is not closed here.
    return (metres == 0.0 || r) ? 1 : 0;
}

}  // namespace

int gdsOpenLibraryByUnit(const char *path, const char *unitKeyword, double dbuInUserUnits,
                         const char *fontText, int hostOrder)
{
    // A keyword that yields 0 metres ends as result 1, through the zero test in
    // writeLibraryHeader.
    return gdsOpenLibrary(path, ::gdsUnitKeywordMetres(unitKeyword), dbuInUserUnits, fontText, hostOrder);
}

int gdsCloseLibrary()
{
    GdsWriter &w = gGdsWriter;
    if (w.top < 0) return 1;
    // In collect mode level 1 is merged into the library before the loop below drops what is still
    // stacked.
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
    // The size must be taken after ENDLIB. With 5000 bytes, 5000 % 2048 = 904 and 1144 zeros bring
    // the file to 6144. An exact multiple gets a full 2048 more, so the pad is never 0 and never
    // exceeds ZEROS.
    int pad = KDV_PAD_UNIT - (int)(size % KDV_PAD_UNIT);
    static const uint8_t ZEROS[KDV_PAD_UNIT] = {};
    r |= gdsAppendBytes(ZEROS, pad);
    gdsMarkComplete();
    r |= gdsFlushLevel(0);
    // The descriptor's close is the last point where a write error can show.
    GdsOutputLevel &l = w.levels[0];
    if (l.fd >= 0) {
        if (::close(l.fd) != 0) r = 1;
        // Cleared so that gdsCloseAll does not close the same descriptor again.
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
    // Outside direct mode the structure is gathered in a temporary level of its own, which
    // gdsEndStructure merges. The direct bit must therefore be the same at both calls, or pushes
    // and merges no longer pair up.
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
    // ENDSTR has to be appended and marked complete before the merge, so that it travels with its
    // structure.
    gdsMarkComplete();
    if (!(w.mode & GDS_MODE_DIRECT)) r |= gdsMergeTopOutput();
    return (r || w.writeFailed) ? 1 : 0;
}

}  // namespace kdv
