// KDV writer: the extension records without a caller in the translation: numbered groups,
// point and value lists, array and placed blocks, windows, typed lines and areas, numbered
// texts and label blocks.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kdv_writer.h"
#include "engine/kdv_writer_internal.h"

namespace kdv {

// Writes extension records as short groups: an opening record, its data records and, for most, a
// closing gdsEndElement. Arguments are checked before the first record, so a refused call leaves
// nothing half written. Numbered groups and integer lists end with gdsMarkComplete instead,
// because more content may follow inside them. Array and placed blocks share the counter
// blockNesting, raised by their begin calls and lowered by endBlock, so begin and end calls must
// pair up. Helpers in the unnamed namespace hold the layouts that several record types have in
// common.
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
    // The upper limit keeps the points within one record: 8191 points are 65528 bytes plus the
    // 4-byte head. Null is accepted only with a count of 0, which later gives an empty points
    // record.
    return count >= 0 && count <= KDV_XY_POINTS && (points || count == 0);
}

int pointsRecordGroup(uint8_t type, uint8_t pointsType, uint8_t dataType, const int32_t *points, int count)
{
    if (!libraryOpen() || !pointsFit(points, count)) return 1;
    // The type record carries no data; the points follow in a record of their own, unlike in
    // ownPointsRecord.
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
    // Any two opposite corners will do, as they are sorted into lower and upper: (10, 5) and (2,
    // 8) are written as 2, 5, 10, 8.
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
    // An end without a begin still writes its records but leaves the counter at 0, so it cannot go
    // negative and upset the next block. Going from 2 to 1 sends no colour; going from 1 to 0
    // does.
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
    // 65530 / 4 allows 16382 values, 65528 bytes, which still fit one record.
    if (!libraryOpen() || count < 0 || count > KDV_MAX_NAME / 4 || (!values && count)) return 1;
    int r = bareRecord(GDS_BGNLIST);
    r |= int32Record(GDS_INT32VALUES, GDS_DT_INT32, values, count);
    // No end of element here: the list stays open for further records until gdsEndIntList writes
    // ENDLIST.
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
    // Both counts go out as 16-bit values, so they must fit that range.
    int colrow[2] = {columns, rows};
    r |= int16sRecord(KDV_COLROW, colrow, 2);
    int32_t xy[10] = {x, y, list[0], list[1], list[2], list[3], list[4], list[5], list[6], list[7]};
    // The seventh and eighth values take the signs of x and y.
    if ((xy[8] < 0) != (x < 0)) xy[8] = (int32_t)(0u - (uint32_t)xy[8]);
    // With y = -5 a value of 7 becomes -7. Negating in unsigned arithmetic avoids signed overflow
    // for the smallest 32-bit value.
    if ((xy[9] < 0) != (y < 0)) xy[9] = (int32_t)(0u - (uint32_t)xy[9]);
    r |= int32Record(GDS_XY, GDS_DT_INT32, xy, 10);
    r |= gdsEndElement();
    // Counted even when a record failed, so the matching end call still balances.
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
    // The list must hold eight values; they are copied as given, without the sign adjustment of
    // gdsBeginArrayBlock.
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
    // Flushes the top level at once instead of leaving the records in the buffer until it fills.
    r |= gdsFlushLevel(w.top);
    return r;
}

int gdsWriteWindowBox(const int32_t *corner1, const int32_t *corner2)
{
    return boxRecord(KDV_WINDOWBOX, corner1, corner2);
}

int gdsWriteTypedLine(const int32_t *points, int count, int pathtype)
{
    // Fewer than two points make no line: the result is 0 and nothing is written, even with no
    // library open.
    if (!points || count < 2) return 0;
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_TYPEDLINE);
    r |= int16Record(GDS_PATHTYPE, pathtype);
    if (r) return 1;
    // The closing point is the last point itself (for 3 points, the pair at points + 4), so the
    // line is not led back to its start.
    gdsWriteXYChunks(points, points + 2 * (count - 1), count);
    return gdsEndElement();
}

int gdsWriteTypedArea(const int32_t *points, int count, int datatype, int attribute, int valueOrCount,
                      const int32_t *values)
{
    // Fewer than four points are skipped with result 0, as for short typed lines.
    if (!points || count < 4) return 0;
    if (!libraryOpen()) return 1;
    int r = bareRecord(KDV_TYPEDAREA);
    r |= int16Record(GDS_DATATYPE, datatype);
    if (r) return 1;
    // Here the closing point is the first point, which closes the outline.
    gdsWriteXYChunks(points, points, count);
    if (gdsWriteElementProperties(attribute, valueOrCount, values)) return 1;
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
    // The value is written before the number, the reverse of the parameter order.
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
    // With null points the count is ignored and the record goes out without coordinates. A count
    // of 0 does the same, while a negative count with points is refused.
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
    // Characters kept of each name. This also bounds the entries: 65530 / 16 = 4095 entries need
    // at most 65520 bytes of names and 32760 bytes of values.
    constexpr int NAME_CHARS = 16;
    // Entries are written only when all four lists are given; if one is missing they are left out
    // without an error.
    bool entries = entryCount > 0 && first && second && third && names;
    // Both the entry record and the names record must stay within one record's length.
    if (!libraryOpen() || (entries && entryCount > KDV_MAX_NAME / NAME_CHARS)) return 1;
    // The bits tell a reader which parts follow, so they must match the conditions below. Text and
    // points without entries give 0x50.
    int flags = (text ? 0x10 : 0) | (entries ? 0x20 : 0) | (points ? 0x40 : 0);
    int r = bareRecord(KDV_LABELBLOCK);
    r |= int16Record(GDS_STRANS, flags, GDS_DT_BITARRAY);
    if (text) {
        r |= textRecord(GDS_STRING, text, KDV_MAX_NAME);
        // The scale belongs to the text: it is dropped when there is no text or when it is
        // practically zero.
        if (std::fabs(scale) > 1e-20) r |= realsRecord(GDS_MAG, &scale, 1);
    }
    if (entries) {
        // Eight bytes per entry: three 16-bit values and the length of its name. The names are
        // joined without separators, so only the lengths tell them apart: with lengths 3 and 5 the
        // second name covers bytes 3 to 7.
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
        // The values are already laid out low byte first, so they bypass int16sRecord, which would
        // apply the library's byte order and has room for 16 values only.
        r |= appendRecord(GDS_INT32VALUES, KDV_DT_MEMORY16, packed.data(), packed.size());
        r |= appendRecord(GDS_USTRING, GDS_DT_ASCII, (const uint8_t *)joined.data(), joined.size());
    }
    if (points) r |= int32Record(GDS_XY, GDS_DT_INT32, points, 4);
    r |= gdsEndElement();
    return r;
}

}  // namespace kdv
