// GDSOUT element records: structures, BOUNDARY, PATH, SREF, the extension elements
// (circle, arc, point, group, integer list) and the named entries (property, attribute
// entry, layer name, layer information), with the three point-list forms.
//
// An element whose variable part could not be stored whole (a text or value list beyond
// one buffer) is refused before its first record is written, so no half element is left.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/stream_writer.h"

namespace {

// The four bytes taken off are the record header, so a payload of this size and its header
// together fill one level buffer.
const int MAX_PAYLOAD = GDS_BUFFER_SIZE - 4;

// Gives the payload length of a text, with null counted as empty. A longer text yields MAX_PAYLOAD
// + 1 whatever its length, so the size_t never has to fit an int and callers need just one
// comparison with MAX_PAYLOAD.
int textPayload(const char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    return n > (size_t)MAX_PAYLOAD ? MAX_PAYLOAD + 1 : (int)n;
}

// top is the index of the output level being written, and a negative index means there is none.
// Writers test this first because streamBytes indexes levels with top unchecked.
bool libraryOpen() { return gGdsWriter.top >= 0; }

void bareRecord(uint8_t type) { gdsStartRecord(type, GDS_DT_NONE, 0); }

void int16Record(uint8_t type, int value)
{
    uint8_t *p = gdsStartRecord(type, GDS_DT_INT16, 2);
    if (p) gdsPutInt16(value, p);
}

// Stores its value as int16Record does but tags the record as a bit array, which is the data type
// STRANS and the element flags carry.
void bitsRecord(uint8_t type, int value)
{
    uint8_t *p = gdsStartRecord(type, GDS_DT_BITARRAY, 2);
    if (p) gdsPutInt16(value, p);
}

// The data type is a parameter because property values hold 32-bit integers in a record tagged
// ASCII. A count of 0 starts a record without payload and writes no values.
void int32Record(uint8_t type, uint8_t dataType, const int32_t *values, int count)
{
    uint8_t *p = gdsStartRecord(type, dataType, 4 * count);
    if (p)
        for (int i = 0; i < count; i++) gdsPutInt32(values[i], p + 4 * i);
}

void realRecord(uint8_t type, const double *values, int count)
{
    uint8_t *p = gdsStartRecord(type, GDS_DT_REAL8, 8 * count);
    if (p)
        for (int i = 0; i < count; i++) gdsPutReal8(values[i], p + 8 * i);
}

// Cuts the text at maxChars and reports nothing, so a caller that must not lose characters checks
// the length first with textPayload. A null text gives an empty payload, and the copy is skipped
// then.
void textRecord(uint8_t type, const char *text, size_t maxChars)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > maxChars) n = maxChars;
    uint8_t *p = gdsStartRecord(type, GDS_DT_ASCII, (int)n);
    if (p && n) std::memcpy(p, text, n);
}

// count must be 1 or 2: the array holds two x, y pairs, while the record length is worked out from
// count.
void pointRecord(const int32_t *points, int count)
{
    int32_t values[4];
    for (int i = 0; i < 2 * count && i < 4; i++) values[i] = points[i];
    int32Record(GDS_XY, GDS_DT_INT32, values, 2 * count);
}

// Payload of an element's property value: the list, or one integer holding the count.
int propValuePayload(int valueCount, const int32_t *values)
{
    return (values && valueCount > 0) ? 4 * valueCount : 4;
}

// Without a list the count itself is the property value. The user-unit writers use this by passing
// a null list, so their valueCount 7 is stored as the single integer 7, and zero or a negative
// number is stored as well.
void propertyPair(int attribute, int valueCount, const int32_t *values)
{
    int16Record(GDS_PROPATTR, attribute);
    if (values && valueCount > 0) int32Record(GDS_PROPVALUE, GDS_DT_ASCII, values, valueCount);
    else int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &valueCount, 1);
}

// Streams bytes into the top level, flushing whenever its buffer is full.
void streamBytes(const uint8_t *bytes, int n)
{
    GdsWriter &w = gGdsWriter;
    GdsOutputLevel &l = w.levels[w.top];
    while (n > 0) {
        // The flush comes before the copy and not after it, so a full buffer may be left behind
        // for the next call. A point can be divided by it: with 3 bytes free, 8 bytes go out as 3,
        // a flush, then 5. The loop relies on the flush making room, since a room of 0 would leave
        // n unchanged.
        if (l.used == GDS_BUFFER_SIZE) gdsFlushLevel(w.top);
        int room = GDS_BUFFER_SIZE - l.used;
        int chunk = n < room ? n : room;
        std::memcpy(l.buffer + l.used, bytes, (size_t)chunk);
        l.used += chunk;
        bytes += chunk;
        n -= chunk;
    }
}

// Stores the low byte first, so 0x12345678 becomes 78 56 34 12. Shifting the unsigned copy keeps
// negative coordinates well defined. The packed point forms use it for their absolute first point.
void putLe32(int32_t value, uint8_t *p)
{
    uint32_t v = (uint32_t)value;
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// The i-th written point of a list: the first count - 1 points, then the closing point.
const int32_t *writtenPoint(const int32_t *points, const int32_t *closing, int count, int i)
{
    // The list's own last point is passed over unless closing points at it. With a count of 1 the
    // closing point is the only one written.
    return i < count - 1 ? points + 2 * i : closing;
}

// Writes just the header, and the caller then streams exactly length - 4 bytes, which may run over
// several buffers. The length field has 16 bits, so a larger record is refused before any writer
// state changes. The length comes in as long long so that a large count cannot wrap before this
// test. In the 32-bit form 8191 points still fit, with 65532 bytes.
int beginXYRecord(uint8_t type, uint8_t dataType, long long length)
{
    if (length > 0xFFFF) return GDS_ERR_RECORD_TOO_LONG;
    GdsWriter &w = gGdsWriter;
    w.recordType = type;
    w.dataType = dataType;
    w.recordLength = (int)length;
    gdsBeginRecord();
    return 0;
}

// Converting a double outside the int range is undefined in C++, so the limits are tested before
// the cast. NaN, which is unequal to itself, becomes 0, and other values are cut towards zero,
// which is why callers add their rounding first.
int32_t clampToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)v;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Point lists

int gdsWriteXY32(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (!libraryOpen() || count < 1) return 1;
    int r = beginXYRecord(GDS_XY, GDS_DT_INT32, 8LL * count + 4);
    if (r) return r;
    for (int i = 0; i < count; i++) {
        const int32_t *pt = writtenPoint(points, closingPoint, count, i);
        uint8_t bytes[8];
        gdsPutInt32(pt[0], bytes);
        gdsPutInt32(pt[1], bytes + 4);
        streamBytes(bytes, 8);
    }
    return 0;
}

// Writes the first point as two absolute 32-bit values and each later one as a 16-bit step from
// the point before. Steps are cut to 16 bits without a check, so a caller must know they fit, as
// gdsWriteXY does.
int gdsWriteXY16(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (!libraryOpen() || count < 1) return 1;
    // Header 4, first point 8 and 4 for each further point add up to 4 * count + 8, so 5 points
    // take 28 bytes.
    int r = beginXYRecord(GDS_XYDELTA16, GDS_DT_PACKED, 4LL * count + 8);
    if (r) return r;
    uint8_t first[8];
    const int32_t *prev = writtenPoint(points, closingPoint, count, 0);
    putLe32(prev[0], first);
    putLe32(prev[1], first + 4);
    streamBytes(first, 8);
    for (int i = 1; i < count; i++) {
        const int32_t *pt = writtenPoint(points, closingPoint, count, i);
        // Unsigned subtraction wraps where a signed one could overflow, and the low 16 bits are
        // the step in two's complement: -2 becomes 0xFFFE, stored as FE FF.
        uint16_t dx = (uint16_t)(uint32_t)((uint32_t)pt[0] - (uint32_t)prev[0]);
        uint16_t dy = (uint16_t)(uint32_t)((uint32_t)pt[1] - (uint32_t)prev[1]);
        uint8_t bytes[4] = {(uint8_t)(dx & 0xFF), (uint8_t)(dx >> 8), (uint8_t)(dy & 0xFF),
                            (uint8_t)(dy >> 8)};
        streamBytes(bytes, 4);
        prev = pt;
    }
    return 0;
}

// The same layout as the 16-bit form with one byte for each step, so the steps must lie within a
// signed byte. The length is 4 + 8 + 2 * (count - 1), which is 20 bytes for 5 points.
int gdsWriteXY8(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (!libraryOpen() || count < 1) return 1;
    int r = beginXYRecord(GDS_XYDELTA8, GDS_DT_PACKED, 2LL * count + 10);
    if (r) return r;
    uint8_t first[8];
    const int32_t *prev = writtenPoint(points, closingPoint, count, 0);
    putLe32(prev[0], first);
    putLe32(prev[1], first + 4);
    streamBytes(first, 8);
    for (int i = 1; i < count; i++) {
        const int32_t *pt = writtenPoint(points, closingPoint, count, i);
        uint8_t bytes[2] = {(uint8_t)((uint32_t)pt[0] - (uint32_t)prev[0]),
                            (uint8_t)((uint32_t)pt[1] - (uint32_t)prev[1])};
        streamBytes(bytes, 2);
        prev = pt;
    }
    return 0;
}

// Picks the shortest form that holds the largest step in x or y, the step to the closing point
// included. The absolute first point has no influence on the choice. A largest step of 127 takes
// the 8-bit form, 200 the 16-bit form and 40000 the 32-bit form.
int gdsWriteXY(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (!libraryOpen() || count < 1) return 1;
    long long maxStep = 0;
    const int32_t *prev = writtenPoint(points, closingPoint, count, 0);
    for (int i = 1; i < count; i++) {
        const int32_t *pt = writtenPoint(points, closingPoint, count, i);
        // The difference of two 32-bit coordinates can need 33 bits, so it is taken in 64.
        // Magnitudes are compared, so a step of -128 goes to the 16-bit form although a signed
        // byte could hold it.
        long long dx = std::llabs((long long)pt[0] - prev[0]);
        long long dy = std::llabs((long long)pt[1] - prev[1]);
        if (dx > maxStep) maxStep = dx;
        if (dy > maxStep) maxStep = dy;
        prev = pt;
    }
    if (maxStep <= 127) return gdsWriteXY8(points, closingPoint, count);
    if (maxStep <= 32767) return gdsWriteXY16(points, closingPoint, count);
    return gdsWriteXY32(points, closingPoint, count);
}

// ---------------------------------------------------------------------------------------
// Structures

int gdsBeginStructure(const char *name)
{
    GdsWriter &w = gGdsWriter;
    if (!libraryOpen()) return 1;
    // Outside direct mode the structure is collected in an output level of its own, which must be
    // pushed before the first record. gdsEndStructure merges that level, so the mode must not
    // change between the two calls.
    if (!(w.mode & GDS_MODE_DIRECT) && gdsPushTempOutput() != 0) return 1;
    uint8_t *p = gdsStartRecord(GDS_BGNSTR, GDS_DT_INT16, 24);
    gdsPutDateTime(p);
    textRecord(GDS_STRNAME, name, GDS_MAX_STRNAME);
    return 0;
}

// ENDSTR has to be written before the merge, while the structure's own level is still on top.
// Outside direct mode the result is that of the merge.
int gdsEndStructure()
{
    GdsWriter &w = gGdsWriter;
    if (!libraryOpen()) return 1;
    bareRecord(GDS_ENDSTR);
    if (!(w.mode & GDS_MODE_DIRECT)) return gdsMergeTopOutput();
    return 0;
}

// ---------------------------------------------------------------------------------------
// Elements in database units

int gdsWriteBoundary(const int32_t *points, int count, int layer, int datatype, int flags, int valueCount,
                     const int32_t *values)
{
    if (!libraryOpen()) return 1;
    // Three corners and the closing point are the least a boundary can have. A shorter list is
    // dropped and reported as success.
    if (count < 4) return 0;
    if (count > GDS_MAX_POINTS) return GDS_ERR_TOO_MANY_POINTS;
    // Bit 0x20 says how the contour closes, and the remaining bits are the property attribute.
    // Flags of 0x21 thus keep the list's last point and write attribute 1, while flags of 0 or
    // 0x20 write no property.
    int attribute = flags & ~0x20;
    if (attribute && propValuePayload(valueCount, values) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;

    const int32_t *closing = points;
    if (flags & 0x20) {
        closing = points + 2 * (count - 1);
    } else {
        // A list may hold several contours divided by separator points. The search runs backwards
        // for the last separator, and the point after it, where the last contour begins, becomes
        // the closing point. With a separator at index 4 that is point 5. Starting at count - 2
        // makes sure such a point exists, and without a separator the first point closes the
        // boundary.
        for (int i = count - 2; i >= 0; i--) {
            if (points[2 * i] == GDS_SEPARATOR_X && points[2 * i + 1] == GDS_SEPARATOR_Y) {
                closing = points + 2 * (i + 1);
                break;
            }
        }
    }
    bareRecord(GDS_BOUNDARY);
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_DATATYPE, datatype);
    gdsWriteXY(points, closing, count);
    if (attribute) propertyPair(attribute, valueCount, values);
    bareRecord(GDS_ENDEL);
    return 0;
}

// A path stays open, so its own last point is handed over as the closing point and the list is
// written unchanged. Fewer than two points give no element and return 0.
int gdsWritePath(const int32_t *points, int count, int layer, int datatype, int width, int pathtype,
                 int propAttr, int valueCount, const int32_t *values)
{
    if (!libraryOpen()) return 1;
    if (count < 2) return 0;
    if (count > GDS_MAX_POINTS) return GDS_ERR_TOO_MANY_POINTS;
    if (propAttr && propValuePayload(valueCount, values) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;
    bareRecord(GDS_PATH);
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_DATATYPE, datatype);
    int16Record(GDS_PATHTYPE, pathtype);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    gdsWriteXY(points, points + 2 * (count - 1), count);
    if (propAttr) propertyPair(propAttr, valueCount, values);
    bareRecord(GDS_ENDEL);
    return 0;
}

// Brings angles from -360 up into the range from 0 to below 360: -90 becomes 270 and 360 becomes
// 0.
double gdsSrefAngle(double angle)
{
    if (angle < 0) angle += 360.0;
    return std::fmod(angle, 360.0);
}

// Differs from gdsSrefAngle in keeping exactly 360, so that an arc from 0 to 360 does not shrink
// to one from 0 to 0. An angle of 450 still becomes 90.
double gdsArcAngle(double angle)
{
    if (angle < 0) angle += 360.0;
    if (angle != 360.0) angle = std::fmod(angle, 360.0);
    return angle;
}

// A result of 2 means the element was written with a change: the name was cut to GDS_MAX_STRNAME,
// or a magnification below 1e-20, negative ones included, was replaced by 1.
int gdsWriteSRef(const char *name, int32_t x, int32_t y, double magnification, double angle, int reflect,
                 int propAttr, int propValue)
{
    if (!libraryOpen()) return 1;
    int result = 0;
    if (name && std::strlen(name) > (size_t)GDS_MAX_STRNAME) result = 2;
    if (magnification < 1e-20) {
        magnification = 1.0;
        result = 2;
    }
    bareRecord(GDS_SREF);
    textRecord(GDS_SNAME, name, GDS_MAX_STRNAME);
    bitsRecord(GDS_STRANS, reflect ? 0x8000 : 0);
    // MAG and ANGLE are optional in GDSII and default to 1 and 0, so values close to these are
    // left out. A magnification of 1.0005 writes no record.
    if (std::fabs(magnification - 1.0) >= 0.001) realRecord(GDS_MAG, &magnification, 1);
    if (std::fabs(angle) >= 0.01) {
        double a = gdsSrefAngle(angle);
        realRecord(GDS_ANGLE, &a, 1);
    }
    int32_t point[2] = {x, y};
    pointRecord(point, 1);
    if (propAttr) {
        int16Record(GDS_PROPATTR, propAttr);
        int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &propValue, 1);
    }
    bareRecord(GDS_ENDEL);
    return result;
}

// An SREF has one magnification, so the larger is used. GDSII reflects about the x axis before it
// rotates. Mirroring in the other axis is therefore a reflection plus 180 degrees, and mirroring
// in both is a half turn without reflection: the second mirror alone at 90 degrees gives reflect 1
// and 270.
int gdsWriteMirroredSRef(const char *name, int32_t x, int32_t y, double magnificationA, double magnificationB,
                         double angle, int mirrorFirst, int mirrorSecond, int propAttr, int propValue)
{
    double magnification = magnificationA > magnificationB ? magnificationA : magnificationB;
    int reflect = 0;
    if (mirrorFirst && !mirrorSecond) {
        reflect = 1;
    } else if (mirrorSecond && !mirrorFirst) {
        reflect = 1;
        angle += 180.0;
    } else if (mirrorFirst && mirrorSecond) {
        angle += 180.0;
    }
    return gdsWriteSRef(name, x, y, magnification, angle, reflect, propAttr, propValue);
}

int gdsWriteCircle(const int32_t *centre, double radius, int datatype, int layer, int pathtype, int width)
{
    if (!libraryOpen()) return 1;
    bareRecord(GDS_CIRCLE);
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_DATATYPE, datatype);
    int16Record(GDS_PATHTYPE, pathtype);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    double r = std::fabs(radius);
    realRecord(GDS_MAG, &r, 1);
    pointRecord(centre, 1);
    bareRecord(GDS_ENDEL);
    return 0;
}

// A reader can tell the three ANGLE records apart by their order alone: start, end, sweep. The
// sweep is written as given, so its sign survives. The two end points share one XY record and the
// centre follows in a second.
int gdsWriteArc(double startAngle, double endAngle, double sweep, const int32_t *ends, const int32_t *centre,
                double radius, int layer, int pathtype, int width)
{
    if (!libraryOpen()) return 1;
    bareRecord(GDS_ARC);
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_PATHTYPE, pathtype);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    double angles[3] = {gdsArcAngle(startAngle), gdsArcAngle(endAngle), sweep};
    for (double a : angles) realRecord(GDS_ANGLE, &a, 1);
    double r = std::fabs(radius);
    realRecord(GDS_MAG, &r, 1);
    pointRecord(ends, 2);
    pointRecord(centre, 1);
    bareRecord(GDS_ENDEL);
    return 0;
}

// Leaves the element open. gdsEndPoint closes it with a second POINT record in place of ENDEL, so
// the two calls belong together.
int gdsBeginPoint(int layer, int datatype, int pathtype, int width, const int32_t *point, int propAttr,
                  int propValue)
{
    if (!libraryOpen()) return 1;
    bareRecord(GDS_POINT);
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_DATATYPE, datatype);
    int16Record(GDS_PATHTYPE, pathtype);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    pointRecord(point, 1);
    if (propAttr) {
        int16Record(GDS_PROPATTR, propAttr);
        int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &propValue, 1);
    }
    return 0;
}

int gdsEndPoint()
{
    if (!libraryOpen()) return 1;
    bareRecord(GDS_POINT);
    return 0;
}

int gdsBeginNumberedGroup(int number)
{
    if (!libraryOpen()) return 1;
    bareRecord(GDS_GROUP);
    int16Record(GDS_UINTEGER, number);
    return 0;
}

// Writes the last records of an element that earlier calls began. With closeElement 0 the caller
// still has to end that element.
int gdsWritePlacementTail(double angle, int width, const int32_t *point, int closeElement)
{
    if (!libraryOpen()) return 1;
    double a = gdsArcAngle(angle);
    realRecord(GDS_ANGLE, &a, 1);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    pointRecord(point, 1);
    if (closeElement) bareRecord(GDS_ENDEL);
    return 0;
}

// The list must fit one record, and dividing the limit by 4 avoids an overflow that multiplying
// count could cause. An empty list is allowed. gdsEndIntList writes the matching end record.
int gdsBeginIntList(const int32_t *values, int count)
{
    if (!libraryOpen()) return 1;
    if (count < 0 || count > MAX_PAYLOAD / 4) return GDS_ERR_RECORD_TOO_LONG;
    bareRecord(GDS_BGNLIST);
    int32Record(GDS_INT32VALUES, GDS_DT_INT32, values, count);
    return 0;
}

int gdsEndIntList()
{
    if (!libraryOpen()) return 1;
    bareRecord(GDS_ENDLIST);
    return 0;
}

// ---------------------------------------------------------------------------------------
// Elements in user units

int32_t gdsToDbu(double value)
{
    double q = value / gGdsWriter.dbuInUserUnits;
    // Adding half a unit with the sign of the quotient makes the cut in clampToInt32 round half
    // away from zero: 2.5 gives 3 and -2.5 gives -3.
    return clampToInt32(q >= 0 ? q + 0.5 : q - 0.5);
}

int32_t gdsWidthToDbu(double width) { return clampToInt32(width / gGdsWriter.dbuInUserUnits + 0.5); }

// Fills the writer's shared point buffer, which the next conversion overwrites. There is no bounds
// check here, so callers compare count with GDS_MAX_POINTS beforehand.
static int convertPoints(const double *points, int count)
{
    int32_t *out = gGdsWriter.points;
    for (int i = 0; i < 2 * count; i++) out[i] = gdsToDbu(points[i]);
    return 0;
}

// Repeats the checks of gdsWriteBoundary because the conversion fills the shared buffer before
// that function runs. The null list makes valueCount the property value itself.
int gdsWriteBoundaryD(const double *points, int count, int layer, int datatype, int flags, int valueCount)
{
    if (!libraryOpen() || !gGdsWriter.points) return 1;
    if (count < 4) return 0;
    if (count > GDS_MAX_POINTS) return GDS_ERR_TOO_MANY_POINTS;
    convertPoints(points, count);
    return gdsWriteBoundary(gGdsWriter.points, count, layer, datatype, flags, valueCount, nullptr);
}

int gdsWritePathD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                  int propAttr, int valueCount)
{
    if (!libraryOpen() || !gGdsWriter.points) return 1;
    if (count < 2) return 0;
    if (count > GDS_MAX_POINTS) return GDS_ERR_TOO_MANY_POINTS;
    convertPoints(points, count);
    return gdsWritePath(gGdsWriter.points, count, layer, datatype, gdsWidthToDbu(width), pathtype, propAttr,
                        valueCount, nullptr);
}

// Centre and width are converted to database units, while the radius is passed on as given. The
// centre is read before the library check, so it must be valid in any case.
int gdsWriteCircleD(const double *centre, double radius, int datatype, int layer, int pathtype, double width)
{
    int32_t c[2] = {gdsToDbu(centre[0]), gdsToDbu(centre[1])};
    return gdsWriteCircle(c, radius, datatype, layer, pathtype, gdsWidthToDbu(width));
}

int gdsWriteArcD(double startAngle, double endAngle, double sweep, const double *ends, const double *centre,
                 double radius, int layer, int pathtype, double width)
{
    int32_t e[4] = {gdsToDbu(ends[0]), gdsToDbu(ends[1]), gdsToDbu(ends[2]), gdsToDbu(ends[3])};
    int32_t c[2] = {gdsToDbu(centre[0]), gdsToDbu(centre[1])};
    return gdsWriteArc(startAngle, endAngle, sweep, e, c, radius, layer, pathtype, gdsWidthToDbu(width));
}

int gdsBeginPointD(int layer, int datatype, int pathtype, double width, const double *point, int propAttr,
                   int propValue)
{
    int32_t p[2] = {gdsToDbu(point[0]), gdsToDbu(point[1])};
    return gdsBeginPoint(layer, datatype, pathtype, gdsWidthToDbu(width), p, propAttr, propValue);
}

int gdsWriteSRefD(const char *name, double x, double y, double magnification, double angle, int reflect,
                  int propAttr, int propValue)
{
    return gdsWriteSRef(name, gdsToDbu(x), gdsToDbu(y), magnification, angle, reflect, propAttr, propValue);
}

int gdsWriteMirroredSRefD(const char *name, double x, double y, double magnificationA, double magnificationB,
                          double angle, int mirrorFirst, int mirrorSecond, int propAttr, int propValue)
{
    return gdsWriteMirroredSRef(name, gdsToDbu(x), gdsToDbu(y), magnificationA, magnificationB, angle,
                                mirrorFirst, mirrorSecond, propAttr, propValue);
}

// ---------------------------------------------------------------------------------------
// Named entries

int gdsWriteProperty(const char *name, int kind, const void *value)
{
    if (!libraryOpen()) return 1;
    if (textPayload(name) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;
    if (kind == 0 && textPayload((const char *)value) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;
    bareRecord(GDS_PROPERTY);
    int16Record(GDS_PROPATTR, kind);
    textRecord(GDS_STRING, name, MAX_PAYLOAD);
    // kind also says what value points to: text for 0, a 16-bit integer for 1, a 32-bit integer
    // for 3 and a double for the rest. Apart from text, where null gives an empty record, value is
    // dereferenced and must not be null.
    switch (kind) {
    case 0:
        textRecord(GDS_USTRING, (const char *)value, MAX_PAYLOAD);
        break;
    case 1:
        int16Record(GDS_UINTEGER, *(const int16_t *)value);
        break;
    case 3:
        int32Record(GDS_INT32VALUES, GDS_DT_INT32, (const int32_t *)value, 1);
        break;
    default:
        realRecord(GDS_MAG, (const double *)value, 1);
        break;
    }
    bareRecord(GDS_PROPERTY);
    return 0;
}

// The four reals share one 32-byte record in the order real1 to real4, and datatype is written
// ahead of them although it stands between them in the parameter list.
int gdsWriteAttributeEntry(int number, const char *text, int flags, int kindWord, double real1, double real2,
                           double real3, int datatype, double real4)
{
    if (!libraryOpen()) return 1;
    if (textPayload(text) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;
    bareRecord(GDS_ATTRENTRY);
    int16Record(GDS_UINTEGER, number);
    textRecord(GDS_USTRING, text, MAX_PAYLOAD);
    bitsRecord(GDS_ELFLAGS, flags);
    int16Record(GDS_PATHTYPE, kindWord);
    int16Record(GDS_DATATYPE, datatype);
    double reals[4] = {real1, real2, real3, real4};
    realRecord(GDS_MAG, reals, 4);
    bareRecord(GDS_ENDEL);
    return 0;
}

int gdsWriteLayerName(int number, const char *name)
{
    if (!libraryOpen()) return 1;
    if (textPayload(name) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;
    bareRecord(GDS_LAYERNAME);
    int16Record(GDS_UINTEGER, number);
    textRecord(GDS_USTRING, name, MAX_PAYLOAD);
    bareRecord(GDS_ENDEL);
    return 0;
}

int gdsWriteLayerInfo(int layer, int kindWord, int colour, const char *name)
{
    if (!libraryOpen()) return 1;
    if (textPayload(name) > MAX_PAYLOAD) return GDS_ERR_RECORD_TOO_LONG;
    bareRecord(GDS_LAYERINFO);
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_PATHTYPE, kindWord);
    int16Record(GDS_UINTEGER, colour);
    textRecord(GDS_USTRING, name, MAX_PAYLOAD);
    bareRecord(GDS_ENDEL);
    return 0;
}
