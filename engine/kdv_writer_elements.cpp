// KDV writer: the element building blocks, XY lists in chunks, the conversions from user
// units, and the elements the translation writes (boundaries, paths, circles, arcs, points,
// structure and array references).
#include <cmath>
#include <cstring>

#include "engine/kdv_writer.h"
#include "engine/kdv_writer_internal.h"

namespace kdv {

// Writes one KDV element at a time as a run of records: a begin record, header records,
// coordinates, optional properties and, except for points, ENDEL. Integer forms take database
// units; the forms ending in D convert user units first and then share the same path. Boundary and
// path lists go through the chunk functions, which cut long lists into several XY records and
// reuse the shared buffers gRecord and gScratch, so only one element can be built at a time. A
// library must already be open, or the element functions return 1.
int gdsBeginElement(int recordType) { return bareRecord((uint8_t)recordType); }

// Marking after ENDEL lets the next flush write the whole element out; bytes behind the mark would
// stay in the buffer.
int gdsEndElement()
{
    int r = bareRecord(GDS_ENDEL);
    gdsMarkComplete();
    return r;
}

// valueOrCount has two roles: with a values array and a positive count it is the array's length,
// otherwise it is itself the single value written. Attribute 0 means no properties, which counts
// as success.
int gdsWriteElementProperties(int attribute, int valueOrCount, const int32_t *values)
{
    if (attribute == 0) return 0;
    int r = int16Record(GDS_PROPATTR, attribute & 0xFFFF);
    if (values && valueOrCount > 0) r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, values, valueOrCount);
    else r |= int32Record(GDS_PROPVALUE, GDS_DT_ASCII, &valueOrCount, 1);
    return r;
}

// The last point is taken from closingPoint and not from the list, so one function serves closed
// rings and open paths. The count includes that point: for 5 points, 8 coordinates come from the
// list and the closing pair lands at payload offsets 32 and 36. The payload is built in gRecord
// behind the four header bytes, so count must not exceed KDV_XY_POINTS.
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

// Only the final chunk gets the caller's closing point; an earlier one closes on its own last
// point and so loses nothing. With a limit of 8191, 10000 points become chunks of 8191 and 1809.
int writeXYChunks(XYChunkWriter chunk, const int32_t *points, const int32_t *closingPoint, int count)
{
    int r = 0;
    while (count > KDV_XY_POINTS) {
        // Everything buffered so far may now be flushed, which makes room while a long element is
        // still being written.
        gdsMarkComplete();
        r |= chunk(points, points + 2 * (KDV_XY_POINTS - 1), KDV_XY_POINTS);
        points += 2 * KDV_XY_POINTS;
        count -= KDV_XY_POINTS;
    }
    r |= chunk(points, closingPoint, count);
    return r;
}

// Converts one chunk at a time, because gScratch holds just KDV_XY_POINTS points. The next round
// overwrites it, so the chunk writer must be done with the points when it returns. An empty list
// writes nothing.
int writeXYChunksD(XYChunkWriter chunk, const double *points, const double *closingPoint, int count)
{
    int r = 0;
    while (count > 0) {
        int n = count > KDV_XY_POINTS ? KDV_XY_POINTS : count;
        for (int i = 0; i < 2 * n; i++) gScratch[i] = gdsToDbu(points[i]);
        // True only for the last chunk, also when the count is exactly the limit; the closing
        // point is then converted separately because it may lie outside this chunk.
        if (count == n) {
            int32_t closing[2] = {gdsToDbu(closingPoint[0]), gdsToDbu(closingPoint[1])};
            r |= chunk(gScratch, closing, n);
        } else {
            gdsMarkComplete();
            r |= chunk(gScratch, gScratch + 2 * (n - 1), n);
        }
        points += 2 * n;
        count -= n;
    }
    return r;
}

int gdsWriteXYChunks(const int32_t *points, const int32_t *closingPoint, int count)
{
    return writeXYChunks(gdsWriteXY32, points, closingPoint, count);
}

int32_t gdsToDbu(double value)
{
    double v = value / gGdsWriter.dbuInUserUnits;
    v += v >= 0 ? 0.5 : -0.5;
    // Casting a double that is out of range to an integer is undefined in C++, so both bounds are
    // tested before the cast.
    if (!(v > -2147483648.0))  // also NaN
        return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return (int32_t)v;
}

// Adds 0.5 whatever the sign, so negative widths come out differently from gdsToDbu: -2.7 units
// become -2.2 and then -2, where gdsToDbu gives -3. Positive values agree.
int32_t gdsWidthToDbu(double width)
{
    double v = width / gGdsWriter.dbuInUserUnits + 0.5;
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (v >= 2147483648.0) return INT32_MAX;
    return (int32_t)v;
}

int gdsWriteXYChunksD(const double *points, const double *closingPoint, int count)
{
    return writeXYChunksD(gdsWriteXY32, points, closingPoint, count);
}

int layerDatatype(int layer, int datatype)
{
    return int16Record(GDS_LAYER, layer) | int16Record(GDS_DATATYPE, datatype);
}

// The results are joined by OR, so a failed record does not stop the later ones but still makes
// the result nonzero. The width must already be in database units.
int pathHeader(int layer, int datatype, int pathtype, int width)
{
    int r = layerDatatype(layer, datatype);
    r |= int16Record(GDS_PATHTYPE, pathtype);
    r |= int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    return r;
}

// The first point also serves as the closing point, so the list must have a slot for it: a
// triangle has count 4, and its fourth listed point is replaced by the first.
int gdsWriteBoundary(const int32_t *points, int count, int layer, int datatype, int flags, int valueOrCount,
                     const int32_t *values)
{
    return boundaryElement(count, layer, datatype, flags, valueOrCount, values,
                           [&] { gdsWriteXYChunks(points, points, count); });
}

int gdsWriteBoundaryD(const double *points, int count, int layer, int datatype, int flags, int value)
{
    return boundaryElement(count, layer, datatype, flags, value, nullptr,
                           [&] { gdsWriteXYChunksD(points, points, count); });
}

// The path's own last point closes the list, so the points go out as given. That address is
// computed inside the lambda, which runs only after pathElement has turned away counts below two.
int gdsWritePath(const int32_t *points, int count, int layer, int datatype, int width, int pathtype,
                 int propAttr, int valueOrCount, const int32_t *values)
{
    return pathElement(count, layer, datatype, pathtype, width, propAttr, valueOrCount, values,
                       [&] { gdsWriteXYChunks(points, points + 2 * (count - 1), count); });
}

int gdsWritePathD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                  int propAttr, int propValue)
{
    return pathElement(count, layer, datatype, pathtype, gdsWidthToDbu(width), propAttr, propValue, nullptr,
                       [&] { gdsWriteXYChunksD(points, points + 2 * (count - 1), count); });
}

// Here datatype comes before layer, unlike in the boundary and path functions. The radius goes
// into MAG without conversion, also from gdsWriteCircleD, so both forms expect it in user units.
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

// Writes LAYER but no DATATYPE. The three ANGLE records and the two XY records share their types,
// so only their order tells them apart: start, end, third, then the two end points, then the
// centre.
int gdsWriteArc(double startAngle, double endAngle, double third, const int32_t *ends, const int32_t *centre,
                double radius, int layer, int pathtype, int width, int propAttr, int valueOrCount,
                const int32_t *values)
{
    if (!libraryOpen() || gdsBeginElement(GDS_ARC)) return 1;
    int16Record(GDS_LAYER, layer);
    int16Record(GDS_PATHTYPE, pathtype);
    int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    // Start and end pass through gdsArcAngle; the third value is written exactly as given.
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

// Leaves the element open without ENDEL; gdsEndPoint must follow and closes it with a second POINT
// record.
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

// Returns 1 on failure and 2 when the element was written with a changed name or magnification.
// The name is cut in the caller's own buffer, which must therefore be writable.
int gdsWriteSRef(char *name, int32_t x, int32_t y, double magnification, double angle, int reflect,
                 int propAttr, int propValue)
{
    if (!libraryOpen() || gdsBeginElement(GDS_SREF)) return 1;
    int result = cutName(name);
    // Negative values are caught here as well as zero: -2 becomes 1, whereas arefHead would turn
    // it into 2.
    if (magnification < 1e-20) {
        magnification = 1.0;
        result = 2;
    }
    textRecord(GDS_SNAME, name, KDV_MAX_NAME);
    int16Record(GDS_STRANS, reflect ? 0x8000 : 0, GDS_DT_BITARRAY);
    // Near-default values are left out: 1.0005 writes no MAG and 1.002 does. The angle follows the
    // same idea with a threshold of 0.01.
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

// columns and rows are references because the raised minimum of 1 must also reach the caller,
// which multiplies the pitches by them.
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
        // Brings the angle into one turn: -90 becomes 270 and 450 becomes 90. theta is taken from
        // this value, so corner points computed from it match the ANGLE record.
        double a = angle < 0 ? angle + 360.0 : angle;
        a = std::fmod(a, 360.0);
        realsRecord(GDS_ANGLE, &a, 1);
        *theta = a / 180.0 * M_PI;
    }
    int colrow[2] = {columns, rows};
    int16sRecord(KDV_COLROW, colrow, 2);
    return 0;
}

int gdsWriteARef(char *name, double x, double y, double columnPitch, double rowPitch, int columns, int rows,
                 double magnification, double angle, int reflect, int propAttr, int propValue)
{
    double theta = 0.0;
    int result = 0;
    if (arefHead(name, columns, rows, magnification, angle, reflect, &theta, &result)) return 1;
    // The origin, then the points a full columns and rows of pitches away along the turned axes.
    // At the origin with 3 columns of 10, 2 rows of 5 and 90 degrees they are (0, 30) and (-10,
    // 0). Each sum is made in user units and rounded once, so rounding does not grow with the
    // number of columns.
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

}  // namespace kdv
