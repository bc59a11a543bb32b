// KDV writer: further element writers. Nothing in the translation calls them; they complete
// the writer's record set for other users of the KDV format: delta-coded XY lists, the list
// and delta forms of boundaries and paths, boxes, circles and arcs by points, texts, nodes,
// arrays by points and the placement tail.
#include <cmath>
#include <cstring>

#include "engine/kdv_writer.h"
#include "engine/kdv_writer_internal.h"

namespace kdv {

namespace {

// Most functions here open an element, write its header, let a lambda or a direct call supply the
// coordinates, then add properties and ENDEL. Variants of one shape share a private helper or
// template and differ in their units, in taking one property value or an array, and in the chunk
// writer used. The delta chunk writer stores 16-bit steps and falls back to full coordinates where
// a step is too large. This buffer is shared by all delta chunks, so only one can be built at a
// time. gdsWritePlacementTail is the exception: it writes just the last records of an element that
// the caller has begun.
uint8_t gDelta[32772];  // one record 141 of up to 8191 points

// Tests the steps between neighbours, including the one to closingPoint, which stands in for the
// list's last point. The accepted range is symmetric, so a step of -32768 is refused too.
bool deltasFit(const int32_t *points, const int32_t *closingPoint, int count)
{
    const int32_t *prev = points;
    for (int i = 1; i < count; i++) {
        const int32_t *pt = i == count - 1 ? closingPoint : points + 2 * i;
        // The difference of two int32 values can overflow 32 bits: 2000000000 minus -2000000000 is
        // 4000000000.
        long long dx = (long long)pt[0] - prev[0];
        long long dy = (long long)pt[1] - prev[1];
        if (dx < -32767 || dx > 32767 || dy < -32767 || dy > 32767) return false;
        prev = pt;
    }
    return true;
}

// One chunk as record 141 (first point in memory order, then 16-bit steps), or as a
// standard XY record when a step does not fit.
int writeDeltaChunk(const int32_t *points, const int32_t *closingPoint, int count)
{
    if (count <= 0) return 0;
    // A single point has no steps, so it goes out as a standard record. One step that does not fit
    // sends the whole chunk that way.
    if (count == 1 || !deltasFit(points, closingPoint, count))
        return gdsWriteXY32(points, closingPoint, count);
    uint8_t *p = gDelta;
    // The first point takes 8 bytes and each step 4, so three points need 8 + 2 * 4 = 16 bytes,
    // which is 4 * count + 4. Going from (100, 200) to (103, 198) is stored as 3 and -2.
    putLe32(points[0], p);
    putLe32(points[1], p + 4);
    const int32_t *prev = points;
    for (int i = 1; i < count; i++) {
        const int32_t *pt = i == count - 1 ? closingPoint : points + 2 * i;
        // The 32-bit subtraction cannot overflow here, because deltasFit has already accepted this
        // same step.
        putLe16((int)(pt[0] - prev[0]), p + 8 + 4 * (i - 1));
        putLe16((int)(pt[1] - prev[1]), p + 10 + 4 * (i - 1));
        prev = pt;
    }
    return appendRecord(GDS_XYDELTA16, GDS_DT_PACKED, p, 4 * (size_t)count + 4);
}

}  // namespace

// Each chunk starts with an absolute point and chooses its own form, so one long list may mix
// delta and standard records.
int gdsWriteXYDeltaChunks(const int32_t *points, const int32_t *closingPoint, int count)
{
    return writeXYChunks(writeDeltaChunk, points, closingPoint, count);
}

// Points are rounded to database units before the steps are taken, so the steps add up exactly to
// the rounded points and no error builds up along the list.
int gdsWriteXYDeltaChunksD(const double *points, const double *closingPoint, int count)
{
    return writeXYChunksD(writeDeltaChunk, points, closingPoint, count);
}

// Differs from gdsWriteBoundaryD only in accepting an array of property values.
int gdsWriteBoundaryListD(const double *points, int count, int layer, int datatype, int flags,
                          int valueOrCount, const int32_t *values)
{
    return boundaryElement(count, layer, datatype, flags, valueOrCount, values,
                           [&] { gdsWriteXYChunksD(points, points, count); });
}

// The property is always a single value here, since no array is passed on.
int gdsWriteBoundaryDeltaD(const double *points, int count, int layer, int datatype, int flags, int value)
{
    return boundaryElement(count, layer, datatype, flags, value, nullptr,
                           [&] { gdsWriteXYDeltaChunksD(points, points, count); });
}

int gdsWriteBoundaryDelta(const int32_t *points, int count, int layer, int datatype, int flags,
                          int valueOrCount, const int32_t *values)
{
    return boundaryElement(count, layer, datatype, flags, valueOrCount, values,
                           [&] { gdsWriteXYDeltaChunks(points, points, count); });
}

// The width is rounded by gdsWidthToDbu and the points by gdsToDbu, so negative values follow
// different rounding rules.
int gdsWritePathListD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                      int propAttr, int valueOrCount, const int32_t *values)
{
    return pathElement(count, layer, datatype, pathtype, gdsWidthToDbu(width), propAttr, valueOrCount, values,
                       [&] { gdsWriteXYChunksD(points, points + 2 * (count - 1), count); });
}

// Writes five points: the four corners and the first again. A fifth point in the caller's list is
// ignored. Bad input is refused before the begin record, so it leaves nothing in the output.
int gdsWriteBox(const int32_t *points, int count, int layer, int boxtype, int flags, int valueOrCount,
                const int32_t *values)
{
    // Bit 0x20 never reaches the file: flags of 0x20 alone give attribute 0 and no properties, and
    // 0x60 is written as 0x40.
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
            // The sixth point sits at indexes 10 and 11. With bit 0x40 set it replaces the
            // caller's property values, which are then ignored.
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
    // gdsWriteBox looks at no more than six points, so the rest are not converted. Passing n keeps
    // its count checks valid: with four points and bit 0x40 it still refuses, and the zeros in p
    // are not taken for a sixth point.
    int n = count < 6 ? count : 6;
    int32_t p[12] = {};
    for (int i = 0; i < 2 * n; i++) p[i] = gdsToDbu(points[i]);
    return gdsWriteBox(p, n, layer, boxtype, flags, value, nullptr);
}

namespace {

// mag must already be positive and in user units; both callers see to that. A failure in the
// properties is reported here, which gdsWriteCircle does not do.
int circleElement(const int32_t *centre, double mag, int datatype, int layer, int pathtype, int width,
                  int propAttr, int valueOrCount, const int32_t *values)
{
    if (!libraryOpen() || gdsBeginElement(GDS_CIRCLE) || pathHeader(layer, datatype, pathtype, width))
        return 1;
    realsRecord(GDS_MAG, &mag, 1);
    int32Record(GDS_XY, GDS_DT_INT32, centre, 2);
    if (gdsWriteElementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

}  // namespace

// Only the centre and the width are converted; the radius is already in the units MAG is written
// in.
int gdsWriteCircleListD(const double *centre, double radius, int datatype, int layer, int pathtype,
                        double width, int propAttr, int valueOrCount, const int32_t *values)
{
    int32_t c[2] = {gdsToDbu(centre[0]), gdsToDbu(centre[1])};
    return circleElement(c, std::fabs(radius), datatype, layer, pathtype, gdsWidthToDbu(width), propAttr,
                         valueOrCount, values);
}

// The radius comes in database units and is scaled back for MAG: 5000 with a unit of 0.001 gives
// 5.
int gdsWriteCircleDbu(const int32_t *centre, double radiusDbu, int datatype, int layer, int pathtype,
                      int width, int propAttr, int valueOrCount, const int32_t *values)
{
    return circleElement(centre, std::fabs(radiusDbu) * gGdsWriter.dbuInUserUnits, datatype, layer, pathtype,
                         width, propAttr, valueOrCount, values);
}

namespace {

// KDV_ARCPOINTS: the path header, the radius (dx, dy: first to third point in database units)
// as MAG, the angle, the XY list that xy() writes, the properties and ENDEL.
template <class XY>
int arcPointsElement(int layer, int datatype, int pathtype, int width, double dx, double dy, double angle,
                     int propAttr, int valueOrCount, const int32_t *values, XY xy)
{
    if (!libraryOpen() || gdsBeginElement(KDV_ARCPOINTS) || pathHeader(layer, datatype, pathtype, width))
        return 1;
    // dx and dy are in database units, so the length is scaled to user units: 3000 and 4000 with a
    // unit of 0.001 give 5000 and then 5.
    double mag = std::sqrt(dx * dx + dy * dy) * gGdsWriter.dbuInUserUnits;
    realsRecord(GDS_MAG, &mag, 1);
    realsRecord(GDS_ANGLE, &angle, 1);
    xy();
    if (gdsWriteElementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

}  // namespace

int gdsWriteArcByPoints(const int32_t *points, int count, int layer, int datatype, int pathtype, int width,
                        double angle, int propAttr, int valueOrCount, const int32_t *values)
{
    // The radius is taken from the first and the third point.
    if (!points || count < 3) return 1;
    // Indexes 4 and 5 are the third point. Casting before the subtraction makes it a double
    // operation that cannot overflow int32.
    return arcPointsElement(layer, datatype, pathtype, width, (double)points[4] - points[0],
                            (double)points[5] - points[1], angle, propAttr, valueOrCount, values,
                            [&] { gdsWriteXYChunks(points, points + 2 * (count - 1), count); });
}

// Takes the radius from rounded points, so that MAG agrees with the coordinates written and not
// with the raw input. With a unit of 0.001, x values of 0.0004 and 0.0106 round to 0 and 11,
// giving 0.011 and not 0.0102.
int gdsWriteArcByPointsD(const double *points, int count, int layer, int datatype, int pathtype, double width,
                         double angle, int propAttr, int valueOrCount, const int32_t *values)
{
    if (!points || count < 3) return 1;
    return arcPointsElement(layer, datatype, pathtype, gdsWidthToDbu(width),
                            (double)gdsToDbu(points[4]) - gdsToDbu(points[0]),
                            (double)gdsToDbu(points[5]) - gdsToDbu(points[1]), angle, propAttr, valueOrCount,
                            values, [&] { gdsWriteXYChunksD(points, points + 2 * (count - 1), count); });
}

namespace {

// Common body of the four text functions. fixMag is set by the forms that take user units; the
// integer forms leave it off, and their magnification is written as given, even zero or negative.
int textElement(const char *text, const int32_t *position, int layer, int texttype, int font, int vertical,
                int horizontal, int pathtype, int width, int reflect, int absoluteMag, double magnification,
                double angle, int propAttr, int valueOrCount, const int32_t *values, bool fixMag)
{
    if (!libraryOpen() || gdsBeginElement(KDV_TEXT) || int16Record(GDS_LAYER, layer) ||
        int16Record(KDV_TEXTTYPE, texttype))
        return 1;
    // Packs three fields into six bits: horizontal in bits 0-1, vertical in bits 2-3, font in bits
    // 4-5. Font 1, vertical 2 and horizontal 1 give 16 + 8 + 1 = 25. The fields are not masked
    // singly, so a vertical of 4 would change the font.
    int r = int16Record(KDV_PRESENTATION, (font * 16 + vertical * 4 + horizontal) & 0x3F, GDS_DT_BITARRAY);
    r |= int16Record(GDS_PATHTYPE, pathtype);
    r |= int32Record(GDS_WIDTH, GDS_DT_INT32, &width, 1);
    // Two independent bits: reflection and absolute magnification together give 0xC000.
    r |= int16Record(GDS_STRANS, (reflect ? 0x8000 : 0) | (absoluteMag ? 0x4000 : 0), GDS_DT_BITARRAY);
    if (r) return 1;
    if (fixMag && magnification < 1e-20) magnification = 1.0;
    realsRecord(GDS_MAG, &magnification, 1);
    // Infinity and NaN skip the normalization, since adding 360 to minus infinity would never end
    // the loop; they are written as they are. For ordinary angles -90 becomes 270 and 725 becomes
    // 5.
    if (std::isfinite(angle)) {
        while (angle < 0) angle += 360.0;
        angle = std::fmod(angle, 360.0);
    }
    // MAG and ANGLE are written even at their default values, unlike in the structure and array
    // references.
    realsRecord(GDS_ANGLE, &angle, 1);
    int32Record(GDS_XY, GDS_DT_INT32, position, 2);
    textRecord(GDS_STRING, text, KDV_MAX_NAME);
    if (gdsWriteElementProperties(propAttr, valueOrCount, values)) return 1;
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

// Besides converting position and width, this form replaces a magnification below 1e-20 by 1.
int gdsWriteTextD(const char *text, const double *position, int layer, int texttype, int font, int vertical,
                  int horizontal, int pathtype, double width, int reflect, int absoluteMag,
                  double magnification, double angle, int propAttr, int propValue)
{
    int32_t p[2] = {gdsToDbu(position[0]), gdsToDbu(position[1])};
    return textElement(text, p, layer, texttype, font, vertical, horizontal, pathtype, gdsWidthToDbu(width),
                       reflect, absoluteMag, magnification, angle, propAttr, propValue, nullptr, true);
}

// The same as gdsWriteTextD, with the position given as two separate numbers.
int gdsWriteTextParts(const char *text, double x, double y, int layer, int texttype, int font, int vertical,
                      int horizontal, int pathtype, double width, int reflect, int absoluteMag,
                      double magnification, double angle, int propAttr, int propValue)
{
    int32_t p[2] = {gdsToDbu(x), gdsToDbu(y)};
    return textElement(text, p, layer, texttype, font, vertical, horizontal, pathtype, gdsWidthToDbu(width),
                       reflect, absoluteMag, magnification, angle, propAttr, propValue, nullptr, true);
}

// Only the first point is written, whatever the count. A result of 2 has two meanings: no points
// were given and nothing was written, or the element is complete but the count was above 50.
int gdsWriteNode(const int32_t *points, int count, int layer, int nodetype, int propAttr, int valueOrCount,
                 const int32_t *values)
{
    if (!points || count < 1) return 2;
    if (!libraryOpen() || gdsBeginElement(KDV_NODE) || int16Record(GDS_LAYER, layer) ||
        int16Record(KDV_NODETYPE, nodetype))
        return 1;
    int32Record(GDS_XY, GDS_DT_INT32, points, 2);
    if (gdsWriteElementProperties(propAttr, valueOrCount, values)) return 1;
    if (gdsEndElement()) return 1;
    return count > 50 ? 2 : 0;
}

// Passes a count of 1 on, so the check for more than 50 points has to be made again here with the
// real count. A failure of the inner call takes precedence.
int gdsWriteNodeD(const double *points, int count, int layer, int nodetype, int propAttr, int propValue)
{
    if (!points || count < 1) return 2;
    int32_t p[2] = {gdsToDbu(points[0]), gdsToDbu(points[1])};
    int r = gdsWriteNode(p, 1, layer, nodetype, propAttr, propValue, nullptr);
    return (r == 0 && count > 50) ? 2 : r;
}

// points holds three ready points in database units, already turned to suit the angle, because
// theta is not applied to them here. Raising columns or rows to 1 affects COLROW but not these
// points.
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

// The caller must have begun the element and written its earlier records. With closeElement zero
// the caller must also end it, though the records written here are already marked and may be
// flushed before that.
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

}  // namespace kdv
