// Record assembly shared by the files of the KDV writer: the one record buffer, the scratch
// points of the user-unit forms, the small record builders and the chunked XY lists. Only
// the writer's own files include this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/stream_writer.h"
#include "engine/kdv_writer.h"

namespace kdv {

// One assembled record: the largest is an XY record of 8191 points or a 65530-character
// name, both below 65536 bytes.
extern uint8_t gRecord[65536 + 8];
// The database-unit points of one XY chunk of a user-unit writer.
extern int32_t gScratch[2 * KDV_XY_POINTS];

inline bool libraryOpen() { return gGdsWriter.top >= 0; }

// Appends one whole record; the payload is made even with a zero byte.
int appendRecord(uint8_t type, uint8_t dataType, const uint8_t *payload, size_t n);
int bareRecord(uint8_t type);
int int16Record(uint8_t type, int value, uint8_t dataType = GDS_DT_INT16);
int int16sRecord(uint8_t type, const int *values, int count);
// Assembled in gRecord behind the header, so that long lists need no second buffer.
int int32Record(uint8_t type, uint8_t dataType, const int32_t *values, int count);
int realsRecord(uint8_t type, const double *values, int count);
int textRecord(uint8_t type, const char *text, size_t maxChars);

// LAYER and DATATYPE; a path header adds PATHTYPE and WIDTH.
int layerDatatype(int layer, int datatype);
int pathHeader(int layer, int datatype, int pathtype, int width);

// A boundary: LAYER and DATATYPE, the XY list that xy() writes, the properties (bit 0x20
// of the flags is not written) and ENDEL; nothing below four points.
template <class XY>
int boundaryElement(int count, int layer, int datatype, int flags, int valueOrCount, const int32_t *values,
                    XY xy)
{
    if (count < 4) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_BOUNDARY) || layerDatatype(layer, datatype)) return 1;
    xy();
    if (gdsWriteElementProperties(flags & ~0x20, valueOrCount, values)) return 1;
    return gdsEndElement();
}

// A path: its header, the XY list that xy() writes, the properties and ENDEL; nothing below
// two points.
template <class XY>
int pathElement(int count, int layer, int datatype, int pathtype, int width, int propAttr, int valueOrCount,
                const int32_t *values, XY xy)
{
    if (count < 2) return 0;
    if (!libraryOpen() || gdsBeginElement(GDS_PATH) || pathHeader(layer, datatype, pathtype, width)) return 1;
    xy();
    if (gdsWriteElementProperties(propAttr, valueOrCount, values)) return 1;
    return gdsEndElement();
}

// A point list cut into chunks of at most KDV_XY_POINTS points, each written by chunk (its
// points, its closing point, its count) and marked complete before the next one; the D form
// converts each chunk from user units into gScratch first.
typedef int (*XYChunkWriter)(const int32_t *points, const int32_t *closingPoint, int count);
int writeXYChunks(XYChunkWriter chunk, const int32_t *points, const int32_t *closingPoint, int count);
int writeXYChunksD(XYChunkWriter chunk, const double *points, const double *closingPoint, int count);

// AREF up to COLROW; the caller writes the XY record and the tail. theta is the angle
// written, in radians (0 when none is written); result becomes 2 when the name was cut.
int arefHead(char *name, int &columns, int &rows, double magnification, double angle, int reflect,
             double *theta, int *result);

// 16-bit values in memory order (least significant byte first), whatever the library's order.
inline void putLe16(int value, uint8_t *p) { ::gdsEncodeInt16(value, p, 1); }
inline void putLe32(int32_t value, uint8_t *p) { ::gdsEncodeInt32(value, p, 1); }

}  // namespace kdv
