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
#include "platform/sys/wintypes.h"

namespace kdv {

constexpr int KDV_MAX_LEVELS = 16;
constexpr int KDV_BUFFER_SIZE = 131072;
constexpr int KDV_MAX_NAME = 65530;
constexpr int KDV_XY_POINTS = 8191;  // points per XY record
constexpr int KDV_PAD_UNIT = 2048;
constexpr int KDV_MEMORY_RESERVE = 256;  // a memory block's tail: the spill file's name

// Modes of gdsSetMode beyond the mode bits GDS_MODE_DIRECT and GDS_MODE_COLLECT.
constexpr int KDV_MODE_PARENT = -4;     // records go to the level below the top
constexpr int KDV_MODE_COLLECTOR = -2;  // records go to level 1 (the collecting level)

// Records only this writer has.
constexpr uint8_t KDV_AREF = 11;
constexpr uint8_t KDV_COLROW = 19;
constexpr uint8_t KDV_MERGEGROUP = 168;
constexpr uint8_t KDV_TEXT = 12;
constexpr uint8_t KDV_NODE = 21;
constexpr uint8_t KDV_TEXTTYPE = 22;
constexpr uint8_t KDV_PRESENTATION = 23;
constexpr uint8_t KDV_NODETYPE = 42;
constexpr uint8_t KDV_BOX = 45;
constexpr uint8_t KDV_BOXTYPE = 46;
constexpr uint8_t KDV_POINTLIST = 137;
constexpr uint8_t KDV_ARRAYBLOCK = 146;
constexpr uint8_t KDV_ENDARRAYBLOCK = 147;
constexpr uint8_t KDV_PLACEDBLOCK = 148;
constexpr uint8_t KDV_BLOCKPOINTS = 149;
constexpr uint8_t KDV_ENDPLACEDBLOCK = 150;
constexpr uint8_t KDV_PUSHWINDOW = 151;
constexpr uint8_t KDV_POPWINDOW = 152;
constexpr uint8_t KDV_WINDOWBOX = 153;
constexpr uint8_t KDV_TYPEDLINE = 154;
constexpr uint8_t KDV_TYPEDAREA = 155;
constexpr uint8_t KDV_AREAPOINTS = 156;
constexpr uint8_t KDV_ARCPOINTS = 160;
constexpr uint8_t KDV_NUMVALUETEXT = 162;
constexpr uint8_t KDV_NUMTEXT = 169;
constexpr uint8_t KDV_MARKERPOINTS = 170;
constexpr uint8_t KDV_OPTIONALPOINTS = 171;
constexpr uint8_t KDV_LABELBLOCK = 172;
// Data type of 16-bit values stored in memory order (least significant byte first).
constexpr uint8_t KDV_DT_MEMORY16 = 252;

struct GdsOutputLevel {
    int fd = -1;
    std::unique_ptr<uint8_t[]> buffer;  // KDV_BUFFER_SIZE bytes
    uint8_t *data = nullptr;            // the buffer written into: buffer, or a block window
    std::string path;
    int used = 0;
    long long written = 0;
    int flushMark = 0;  // leading bytes of completed writes; 0 = all
};

// A caller's movable block receiving the library: its first size - 256 bytes hold the
// library's first bytes, the rest goes to a spill file named in the block's last 256 bytes.
struct GdsMemoryOutput {
    bool active = false;  // level 0 writes into the block
    HGLOBAL block;
    long long size = 0;
    uint8_t *data = nullptr;  // the locked block
    long long highWater = 0;  // highest offset written in the block
    int opened = 0;           // memory outputs since the library was opened
    long long dataLength() const { return size - KDV_MEMORY_RESERVE; }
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
    int writeFailed = 0;  // sticky since the library was opened
    GdsMemoryOutput memory;
    int pendingLength = 0;  // of gdsReserveRecord, before it is made even
};

extern GdsWriter gGdsWriter;

// Value encodings in the writer's byte order.
void gdsPutInt16(int value, uint8_t *destination);
void gdsPutInt32(int32_t value, uint8_t *destination);
void gdsPutDateTime(uint8_t *destination);

// Library and output levels. A name such as "@p12,300000" is an ordinary file name here:
// the memory output of the original design is not reachable from a name.
int gdsOpenLibrary(const char *path, double metresPerUserUnit, double dbuInUserUnits, const char *fontText,
                   int hostOrder);
int gdsOpenLibraryByUnit(const char *path, const char *unitKeyword, double dbuInUserUnits,
                         const char *fontText, int hostOrder);
// The in-process memory output: the library goes into the caller's block (a movable global
// block of at least size bytes, size - 256 of them at least KDV_BUFFER_SIZE). Only level 0
// can be one, and structures must be written in direct mode (gdsPushTempOutput refuses).
int gdsOpenLibraryMemory(HGLOBAL block, long long size, const char *libraryName, double metresPerUserUnit,
                         double dbuInUserUnits, const char *fontText, int hostOrder);
int gdsPushMemoryOutput(HGLOBAL block, long long size);  // the handle's id, or -1
// Deletes the spill file the block names; abandons a library still writing into it.
int gdsReleaseMemoryOutput(HGLOBAL block, long long size);
// origin 0 from the start, 1 from the current length, 2 (memory output) back from the end.
int gdsSeekOutput(long long offset, int origin);
int gdsSeekMemoryWindow(long long offset);
// A record assembled by the caller: reserve its length, then append its bytes (an odd
// length gets one zero byte).
int gdsReserveRecord(int length);
int gdsAppendPending(const uint8_t *bytes);
int gdsCloseLibrary();
int gdsCloseAll();
long long gdsGetOutputSize();
int gdsPushOutput(const char *path);  // the descriptor, or -1
int gdsPushTempOutput();              // 0, or 1 when refused or not created
int gdsPopOutput();                   // the new top index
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
int gdsWriteBoundary(const int32_t *points, int count, int layer, int datatype, int flags, int valueOrCount,
                     const int32_t *values);
int gdsWriteBoundaryD(const double *points, int count, int layer, int datatype, int flags, int value);
int gdsWritePath(const int32_t *points, int count, int layer, int datatype, int width, int pathtype,
                 int propAttr, int valueOrCount, const int32_t *values);
int gdsWritePathD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                  int propAttr, int propValue);
int gdsWriteCircle(const int32_t *centre, double radius, int datatype, int layer, int pathtype, int width);
int gdsWriteCircleD(const double *centre, double radius, int datatype, int layer, int pathtype, double width);
int gdsWriteArc(double startAngle, double endAngle, double third, const int32_t *ends, const int32_t *centre,
                double radius, int layer, int pathtype, int width, int propAttr, int valueOrCount,
                const int32_t *values);
int gdsWriteArcD(double startAngle, double endAngle, double third, const double *ends, const double *centre,
                 double radius, int layer, int pathtype, double width, int propAttr, int valueOrCount,
                 const int32_t *values);
int gdsBeginPoint(int layer, int datatype, int pathtype, int width, const int32_t *point, int propAttr,
                  int propValue);
int gdsBeginPointD(int layer, int datatype, int pathtype, double width, const double *point, int propAttr,
                   int propValue);
int gdsEndPoint();
// The name may be cut to KDV_MAX_NAME characters in place (result 2).
int gdsWriteSRef(char *name, int32_t x, int32_t y, double magnification, double angle, int reflect,
                 int propAttr, int propValue);
int gdsWriteSRefD(char *name, double x, double y, double magnification, double angle, int reflect,
                  int propAttr, int propValue);
int gdsWriteARef(char *name, double x, double y, double columnPitch, double rowPitch, int columns, int rows,
                 double magnification, double angle, int reflect, int propAttr, int propValue);

// Extension records. kind: 0 text, 1 16-bit, 2 real (a magnitude below 1e-20 is written
// and left in the caller's variable as 0), 3 32-bit.
int gdsWriteProperty(const char *name, int kind, void *value);
int gdsWriteAttributeEntry(int number, const char *text, int flags, int value16, double real1, double real2,
                           double real3, int datatype, double real4);
int gdsWriteLayerInfo(int layer, int value16, int colour, const char *name);
// The entries go out byte for byte as they lie in memory (least significant byte first).
int gdsWriteMergeGroup(int group, const int16_t *row, int count);
int gdsSetColor(int colour);

// Further element writers (no caller in the translation). Point lists are (x, y) pairs;
// the D forms take user units. Record 141 chunks fall back to standard XY records when a
// step exceeds 16 bits.
int gdsWriteXYDeltaChunks(const int32_t *points, const int32_t *closingPoint, int count);
int gdsWriteXYDeltaChunksD(const double *points, const double *closingPoint, int count);
int gdsWriteBoundaryListD(const double *points, int count, int layer, int datatype, int flags,
                          int valueOrCount, const int32_t *values);
int gdsWriteBoundaryDeltaD(const double *points, int count, int layer, int datatype, int flags, int value);
int gdsWriteBoundaryDelta(const int32_t *points, int count, int layer, int datatype, int flags,
                          int valueOrCount, const int32_t *values);
int gdsWritePathListD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                      int propAttr, int valueOrCount, const int32_t *values);
// At least four points (six with flag 0x40, whose sixth point goes into the property).
int gdsWriteBox(const int32_t *points, int count, int layer, int boxtype, int flags, int valueOrCount,
                const int32_t *values);
int gdsWriteBoxD(const double *points, int count, int layer, int boxtype, int flags, int value);
int gdsWriteCircleListD(const double *centre, double radius, int datatype, int layer, int pathtype,
                        double width, int propAttr, int valueOrCount, const int32_t *values);
int gdsWriteCircleDbu(const int32_t *centre, double radiusDbu, int datatype, int layer, int pathtype,
                      int width, int propAttr, int valueOrCount, const int32_t *values);
// At least three points (1 otherwise): the radius is the first-to-third distance.
int gdsWriteArcByPoints(const int32_t *points, int count, int layer, int datatype, int pathtype, int width,
                        double angle, int propAttr, int valueOrCount, const int32_t *values);
int gdsWriteArcByPointsD(const double *points, int count, int layer, int datatype, int pathtype, double width,
                         double angle, int propAttr, int valueOrCount, const int32_t *values);
int gdsWriteText(const char *text, const int32_t *position, int layer, int texttype, int font, int vertical,
                 int horizontal, int pathtype, int width, int reflect, int absoluteMag, double magnification,
                 double angle, int propAttr, int propValue);
int gdsWriteTextList(const char *text, const int32_t *position, int layer, int texttype, int font,
                     int vertical, int horizontal, int pathtype, int width, int reflect, int absoluteMag,
                     double magnification, double angle, int propAttr, int valueOrCount,
                     const int32_t *values);
int gdsWriteTextD(const char *text, const double *position, int layer, int texttype, int font, int vertical,
                  int horizontal, int pathtype, double width, int reflect, int absoluteMag,
                  double magnification, double angle, int propAttr, int propValue);
int gdsWriteTextParts(const char *text, double x, double y, int layer, int texttype, int font, int vertical,
                      int horizontal, int pathtype, double width, int reflect, int absoluteMag,
                      double magnification, double angle, int propAttr, int propValue);
// 2 for no points (nothing written) or more than 50 (written).
int gdsWriteNode(const int32_t *points, int count, int layer, int nodetype, int propAttr, int valueOrCount,
                 const int32_t *values);
int gdsWriteNodeD(const double *points, int count, int layer, int nodetype, int propAttr, int propValue);
// The three points (origin, column end, row end) in database units.
int gdsWriteARefPoints(char *name, const int32_t *points, int columns, int rows, double magnification,
                       double angle, int reflect, int propAttr, int propValue);
int gdsWritePlacementTail(double angle, int width, const int32_t *point, int closeElement);

// Extension records without a caller in the translation. Lists of points hold at most
// KDV_XY_POINTS points (1 otherwise, nothing written).
int gdsBeginNumberedGroup(int number);
int gdsWritePointList(const int32_t *points, int count);
int gdsWriteLayerName(int number, const char *name);
int gdsBeginIntList(const int32_t *values, int count);
int gdsEndIntList();
int gdsBeginArrayBlock(const char *name, int32_t x, int32_t y, int columns, int rows,
                       const int32_t *list);  // list of eight values
int gdsEndArrayBlock();
int gdsBeginPlacedBlock(const char *name, const int32_t *point, const int32_t *list);
int gdsWriteBlockPoints(const int32_t *points, int count);
int gdsEndPlacedBlock();
int gdsPushWindow(const int32_t *corner1, const int32_t *corner2);
int gdsPopWindow();
int gdsWriteWindowBox(const int32_t *corner1, const int32_t *corner2);
int gdsWriteTypedLine(const int32_t *points, int count, int pathtype);
int gdsWriteTypedArea(const int32_t *points, int count, int datatype, int attribute, int valueOrCount,
                      const int32_t *values);
int gdsWriteAreaPoints(const int32_t *points, int count);
int gdsWriteNumberedValueText(int number, int value, const char *text);
int gdsWriteNumberedText(int number, const char *text);
int gdsWriteMarkerPoints(const int32_t *points, int count);
int gdsWriteOptionalPoints(const int32_t *points, int count);
// points: two points (four values) or null; entries: entryCount values in each of the
// three lists and as many names (each cut to 16 characters).
int gdsWriteLabelBlock(const char *text, double scale, const int32_t *points, int entryCount,
                       const int32_t *first, const int32_t *second, const int32_t *third,
                       const char *const *names);

}  // namespace kdv
