// The engine's KDV writer: its own build of the layout stream writer. It keeps the shared
// writer's record format and operation names (namespace kdv keeps the two apart at link
// time) but buffers 131072 bytes per level on plain descriptors, flushes only completed
// writes, allows names of up to 65530 characters, and cuts point lists into XY records of
// at most 8191 points. Write failures are sticky and reported by the operations that end
// a structure or the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/stream_writer.h"

namespace kdv {

constexpr int KDV_MAX_LEVELS = 16;
constexpr int KDV_BUFFER_SIZE = 131072;
constexpr int KDV_MAX_NAME = 65530;
constexpr int KDV_XY_POINTS = 8191;        // points per XY record
constexpr int KDV_PAD_UNIT = 2048;

// Modes of gdsSetMode beyond the mode bits GDS_MODE_DIRECT and GDS_MODE_COLLECT.
constexpr int KDV_MODE_PARENT = -4;        // records go to the level below the top
constexpr int KDV_MODE_COLLECTOR = -2;     // records go to level 1 (the collecting level)

// Records only this writer has.
constexpr uint8_t KDV_AREF = 11;
constexpr uint8_t KDV_COLROW = 19;
constexpr uint8_t KDV_MERGEGROUP = 168;

struct GdsOutputLevel {
    int fd = -1;
    std::unique_ptr<uint8_t[]> buffer;   // KDV_BUFFER_SIZE bytes
    std::string path;
    int used = 0;
    long long written = 0;
    int flushMark = 0;                   // leading bytes of completed writes; 0 = all
};

struct GdsWriter {
    GdsOutputLevel levels[KDV_MAX_LEVELS];
    int top = -1;
    int savedTop = -1;
    int mode = 0;
    int savedMode = 0;
    int hostOrder = 0;
    double dbuInUserUnits = 0.0;
    int colour = 0;
    int blockNesting = 0;
    int writeFailed = 0;                 // sticky since the library was opened
};

extern GdsWriter gGdsWriter;

// Value encodings in the writer's byte order.
void gdsPutInt16(int value, uint8_t *destination);
void gdsPutInt32(int32_t value, uint8_t *destination);
void gdsPutDateTime(uint8_t *destination);

// Library and output levels. A name such as "@p12,300000" is an ordinary file name here:
// the memory output of the original design is not reachable from a name.
int gdsOpenLibrary(const char *path, double metresPerUserUnit, double dbuInUserUnits,
                   const char *fontText, int hostOrder);
int gdsOpenLibraryByUnit(const char *path, const char *unitKeyword, double dbuInUserUnits,
                         const char *fontText, int hostOrder);
int gdsCloseLibrary();
int gdsCloseAll();
long long gdsGetOutputSize();
int gdsPushOutput(const char *path);       // the descriptor, or -1
int gdsPushTempOutput();                   // 0, or 1 when refused or not created
int gdsPopOutput();                        // the new top index
int gdsFlushLevel(int level);
int gdsAppendBytes(const uint8_t *bytes, int count);
void gdsMarkComplete();
int gdsMergeLevel(int dst, int src);
int gdsMergeTopOutput();
int gdsSetMode(int mode);
void gdsRestoreMode();

// Structures.
int gdsBeginStructure(const char *name);
int gdsEndStructure();

// Element building blocks.
int gdsBeginElement(int recordType);
int gdsEndElement();
int gdsWriteElementProperties(int attribute, int valueOrCount, const int32_t *values);
int gdsWriteXY32(const int32_t *points, const int32_t *closingPoint, int count);
int gdsWriteXYChunks(const int32_t *points, const int32_t *closingPoint, int count);
int gdsWriteXYChunksD(const double *points, const double *closingPoint, int count);
int32_t gdsToDbu(double value);
int32_t gdsWidthToDbu(double width);

// Elements.
int gdsWriteBoundary(const int32_t *points, int count, int layer, int datatype, int flags,
                     int valueOrCount, const int32_t *values);
int gdsWriteBoundaryD(const double *points, int count, int layer, int datatype, int flags,
                      int value);
int gdsWritePath(const int32_t *points, int count, int layer, int datatype, int width,
                 int pathtype, int propAttr, int valueOrCount, const int32_t *values);
int gdsWritePathD(const double *points, int count, int layer, int datatype, double width,
                  int pathtype, int propAttr, int propValue);
int gdsWriteCircle(const int32_t *centre, double radius, int datatype, int layer,
                   int pathtype, int width);
int gdsWriteCircleD(const double *centre, double radius, int datatype, int layer,
                    int pathtype, double width);
int gdsWriteArc(double startAngle, double endAngle, double third, const int32_t *ends,
                const int32_t *centre, double radius, int layer, int pathtype, int width,
                int propAttr, int valueOrCount, const int32_t *values);
int gdsWriteArcD(double startAngle, double endAngle, double third, const double *ends,
                 const double *centre, double radius, int layer, int pathtype, double width,
                 int propAttr, int valueOrCount, const int32_t *values);
int gdsBeginPoint(int layer, int datatype, int pathtype, int width, const int32_t *point,
                  int propAttr, int propValue);
int gdsBeginPointD(int layer, int datatype, int pathtype, double width, const double *point,
                   int propAttr, int propValue);
int gdsEndPoint();
// The name may be cut to KDV_MAX_NAME characters in place (result 2).
int gdsWriteSRef(char *name, int32_t x, int32_t y, double magnification, double angle,
                 int reflect, int propAttr, int propValue);
int gdsWriteSRefD(char *name, double x, double y, double magnification, double angle,
                  int reflect, int propAttr, int propValue);
int gdsWriteARef(char *name, double x, double y, double columnPitch, double rowPitch,
                 int columns, int rows, double magnification, double angle, int reflect,
                 int propAttr, int propValue);

// Extension records. kind: 0 text, 1 16-bit, 2 real (a magnitude below 1e-20 is written
// and left in the caller's variable as 0), 3 32-bit.
int gdsWriteProperty(const char *name, int kind, void *value);
int gdsWriteAttributeEntry(int number, const char *text, int flags, int value16,
                           double real1, double real2, double real3, int datatype,
                           double real4);
int gdsWriteLayerInfo(int layer, int value16, int colour, const char *name);
// The entries go out byte for byte as they lie in memory (least significant byte first).
int gdsWriteMergeGroup(int group, const int16_t *row, int count);
int gdsSetColor(int colour);

}  // namespace kdv
