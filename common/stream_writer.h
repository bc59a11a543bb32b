// GDSOUT: the layout stream writer shared by the plot tool, the converter's job stream
// and (through its own build) the engine's KDV writer.
//
// One library is open at a time. Records go to the top of a stack of up to 16 buffered
// outputs: level 0 is the library file, the others are temporary files that are spliced
// down when the caller is done with them, so that data written early can land late in
// the file. Records follow the published stream format (big-endian headers, excess-64
// reals) plus the extension records 128 to 144.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr int GDS_MAX_LEVELS = 16;
constexpr int GDS_BUFFER_SIZE = 8192;
constexpr int GDS_MAX_POINTS = 5000;
constexpr int GDS_POINT_INTS = 20000;  // size of the writer's scratch array, in ints
constexpr int GDS_MAX_LIBNAME = 127;
constexpr int GDS_MAX_STRNAME = 32;
constexpr int GDS_FONTS_SIZE = 176;
constexpr int GDS_MAX_FONT_TEXT = 44;
constexpr int GDS_PAD_UNIT = 2048;

// Mode bits of the writer.
constexpr int GDS_MODE_DIRECT = 1;   // structures get no temporary level of their own
constexpr int GDS_MODE_COLLECT = 2;  // structures gather in level 1 until the close

// Results beyond 0 (success), 1 (failure) and 2 (input corrected, SREF).
constexpr int GDS_ERR_TOO_MANY_POINTS = 3;  // more points than one element may hold: split
constexpr int GDS_ERR_RECORD_TOO_LONG = 4;  // record larger than the buffer or 16-bit length

// Record types.
constexpr uint8_t GDS_HEADER = 0;
constexpr uint8_t GDS_BGNLIB = 1;
constexpr uint8_t GDS_LIBNAME = 2;
constexpr uint8_t GDS_UNITS = 3;
constexpr uint8_t GDS_ENDLIB = 4;
constexpr uint8_t GDS_BGNSTR = 5;
constexpr uint8_t GDS_STRNAME = 6;
constexpr uint8_t GDS_ENDSTR = 7;
constexpr uint8_t GDS_BOUNDARY = 8;
constexpr uint8_t GDS_PATH = 9;
constexpr uint8_t GDS_SREF = 10;
constexpr uint8_t GDS_LAYER = 13;
constexpr uint8_t GDS_DATATYPE = 14;
constexpr uint8_t GDS_WIDTH = 15;
constexpr uint8_t GDS_XY = 16;
constexpr uint8_t GDS_ENDEL = 17;
constexpr uint8_t GDS_SNAME = 18;
constexpr uint8_t GDS_STRING = 25;
constexpr uint8_t GDS_STRANS = 26;
constexpr uint8_t GDS_MAG = 27;
constexpr uint8_t GDS_ANGLE = 28;
constexpr uint8_t GDS_UINTEGER = 29;
constexpr uint8_t GDS_USTRING = 30;
constexpr uint8_t GDS_FONTS = 32;
constexpr uint8_t GDS_PATHTYPE = 33;
constexpr uint8_t GDS_ELFLAGS = 38;
constexpr uint8_t GDS_PROPATTR = 43;
constexpr uint8_t GDS_PROPVALUE = 44;
// The extension records (names prefixed: POINT and ARC would clash with platform names).
constexpr uint8_t GDS_CIRCLE = 128;
constexpr uint8_t GDS_ARC = 129;
constexpr uint8_t GDS_PROPERTY = 132;
constexpr uint8_t GDS_POINT = 133;
constexpr uint8_t GDS_GROUP = 134;
constexpr uint8_t GDS_INT32VALUES = 135;
constexpr uint8_t GDS_ATTRENTRY = 138;
constexpr uint8_t GDS_LAYERNAME = 139;
constexpr uint8_t GDS_XYDELTA8 = 140;
constexpr uint8_t GDS_XYDELTA16 = 141;
constexpr uint8_t GDS_BGNLIST = 142;
constexpr uint8_t GDS_ENDLIST = 143;
constexpr uint8_t GDS_LAYERINFO = 144;

// Data types of the record header.
constexpr uint8_t GDS_DT_NONE = 0;
constexpr uint8_t GDS_DT_BITARRAY = 1;
constexpr uint8_t GDS_DT_INT16 = 2;
constexpr uint8_t GDS_DT_INT32 = 3;
constexpr uint8_t GDS_DT_REAL8 = 5;
constexpr uint8_t GDS_DT_ASCII = 6;
constexpr uint8_t GDS_DT_PACKED = 0xFF;

// The separator point between contours of one BOUNDARY.
constexpr int32_t GDS_SEPARATOR_X = 0x7FFFFFFF;
constexpr int32_t GDS_SEPARATOR_Y = (int32_t)0x80000001u;

struct GdsOutputLevel {
    HANDLE file;
    HGLOBAL bufferHandle;
    uint8_t *buffer;  // GDS_BUFFER_SIZE bytes, locked while the level exists
    int used;         // bytes pending in buffer
    int written;      // bytes written to file so far
    char path[MAX_PATH];
};

struct GdsWriter {
    GdsOutputLevel levels[GDS_MAX_LEVELS];
    int top = -1;
    int savedTop = -1;
    int mode = 0;
    int savedMode = 0;
    int recordLength = 0;
    uint8_t recordType = 0;
    uint8_t dataType = 0;
    int hostOrder = 0;
    double dbuInUserUnits = 0.0;
    HGLOBAL pointsHandle;
    int32_t *points = nullptr;  // GDS_POINT_INTS ints while a library is open
    // Sticky: a write fell short since the library was opened. The file is then
    // incomplete and closing the library reports it.
    int writeFailed = 0;
};

extern GdsWriter gGdsWriter;

// The low-memory warning is shown through this seam (dlgLowMemoryWarning by default; tests
// replace it). gdsDefaultLowMemoryWarning only writes the text to standard error.
typedef int (*GdsLowMemoryWarningFn)(HWND owner, const char *text);
extern GdsLowMemoryWarningFn gGdsLowMemoryWarning;
int gdsDefaultLowMemoryWarning(HWND owner, const char *text);

// Library.
int gdsOpenLibrary(const char *path, double metresPerUserUnit, double dbuInUserUnits, const char *fontText,
                   int hostOrder);
int gdsOpenLibraryByUnit(const char *path, const char *unitKeyword, double dbuInUserUnits,
                         const char *fontText, int hostOrder);
double gdsUnitKeywordMetres(const char *unitKeyword);
int gdsCloseLibrary();
int gdsCloseAll();
int gdsGetOutputSize();
int gdsSeekOutput(LONG distance, int method);

// Output levels.
int gdsPushOutput(const char *path);  // the new level's index, or -1 on failure
int gdsPushTempOutput();
void gdsPopOutput();
int gdsMergeLevel(int dst, int src);
int gdsMergeTopOutput();
int gdsFlushLevel(int level);
int gdsSetMode(int newMode);
void gdsRestoreMode();

// Record primitives. Each Put stores at destination; the caller advances the top level's
// used count by the payload size after storing it.
int gdsBeginRecord();
// Begins a whole record of payload bytes (made even) in the top level and returns where its
// zero-filled payload goes; null when no library is open or the record would not fit one
// buffer. The top level's used count already includes the payload.
uint8_t *gdsStartRecord(uint8_t type, uint8_t dataType, int payload);
// In the writer's byte order (gGdsWriter.hostOrder).
void gdsPutInt16(int value, uint8_t *destination);
void gdsPutInt32(int32_t value, uint8_t *destination);
void gdsPutReal8(double value, uint8_t *destination);
void gdsPutDateTime(uint8_t *destination);
// The same encodings in a byte order given by the caller (hostOrder: least significant byte
// first), for a writer that keeps its own state.
void gdsEncodeInt16(int value, uint8_t *destination, int hostOrder);
void gdsEncodeInt32(int32_t value, uint8_t *destination, int hostOrder);
void gdsEncodeDateTime(uint8_t *destination, int hostOrder);
// The 12 date words for a given local time (modification and access alike).
void gdsDateWords(const SYSTEMTIME &now, int16_t words[12]);
// The library name written for a path: behind its last '\', '/' or ':', upper-cased.
void gdsLibraryName(const char *path, char *name, size_t size);

// Structures.
int gdsBeginStructure(const char *name);
int gdsEndStructure();

// Elements in database units.
int gdsWriteBoundary(const int32_t *points, int count, int layer, int datatype, int flags, int valueCount,
                     const int32_t *values);
int gdsWritePath(const int32_t *points, int count, int layer, int datatype, int width, int pathtype,
                 int propAttr, int valueCount, const int32_t *values);
int gdsWriteSRef(const char *name, int32_t x, int32_t y, double magnification, double angle, int reflect,
                 int propAttr, int propValue);
int gdsWriteMirroredSRef(const char *name, int32_t x, int32_t y, double magnificationA, double magnificationB,
                         double angle, int mirrorFirst, int mirrorSecond, int propAttr, int propValue);
int gdsWriteCircle(const int32_t *centre, double radius, int datatype, int layer, int pathtype, int width);
int gdsWriteArc(double startAngle, double endAngle, double sweep, const int32_t *ends, const int32_t *centre,
                double radius, int layer, int pathtype, int width);
int gdsBeginPoint(int layer, int datatype, int pathtype, int width, const int32_t *point, int propAttr,
                  int propValue);
int gdsEndPoint();
int gdsBeginNumberedGroup(int number);
int gdsWritePlacementTail(double angle, int width, const int32_t *point, int closeElement);
int gdsBeginIntList(const int32_t *values, int count);
int gdsEndIntList();
int gdsWriteXY(const int32_t *points, const int32_t *closingPoint, int count);
int gdsWriteXY32(const int32_t *points, const int32_t *closingPoint, int count);
int gdsWriteXY16(const int32_t *points, const int32_t *closingPoint, int count);
int gdsWriteXY8(const int32_t *points, const int32_t *closingPoint, int count);

// Elements in user units.
int32_t gdsToDbu(double value);
int32_t gdsWidthToDbu(double width);
int gdsWriteBoundaryD(const double *points, int count, int layer, int datatype, int flags, int valueCount);
int gdsWritePathD(const double *points, int count, int layer, int datatype, double width, int pathtype,
                  int propAttr, int valueCount);
int gdsWriteCircleD(const double *centre, double radius, int datatype, int layer, int pathtype, double width);
int gdsWriteArcD(double startAngle, double endAngle, double sweep, const double *ends, const double *centre,
                 double radius, int layer, int pathtype, double width);
int gdsBeginPointD(int layer, int datatype, int pathtype, double width, const double *point, int propAttr,
                   int propValue);
int gdsWriteSRefD(const char *name, double x, double y, double magnification, double angle, int reflect,
                  int propAttr, int propValue);
int gdsWriteMirroredSRefD(const char *name, double x, double y, double magnificationA, double magnificationB,
                          double angle, int mirrorFirst, int mirrorSecond, int propAttr, int propValue);

// Named entries.
int gdsWriteProperty(const char *name, int kind, const void *value);
int gdsWriteAttributeEntry(int number, const char *text, int flags, int kindWord, double real1, double real2,
                           double real3, int datatype, double real4);
int gdsWriteLayerName(int number, const char *name);
int gdsWriteLayerInfo(int layer, int kindWord, int colour, const char *name);

// Angle normalisation of ARC and the placement tail, and of SREF.
double gdsArcAngle(double angle);
double gdsSrefAngle(double angle);
