// The in-memory layout database: one LayoutLibrary per loaded layer or custom aperture,
// holding named structures whose elements are streams of 4-int entries pointing at
// coordinate records. Everything lives in movable memory blocks that refer to each other
// by their 32-bit handles, so the record words below are the same on every machine. Readers
// (renderer, select engine, queries, tools) walk the element stream with the cursor of
// ldb_read.h.
//
// Element stream of a library: per structure its LDB_BGNSTR entry and then its elements,
// at the very end one LDB_ENDLIB entry. Entries of kind LDB_LINK are passed over.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// Block geometry.
constexpr int LDB_ELEMENT_BLOCK_INTS = 32768;   // 131,072 bytes
constexpr int LDB_ELEMENT_BLOCK_LIMIT = 32767;  // a block takes entries while used <= this
constexpr int LDB_ENTRY_INTS = 4;
constexpr int LDB_BLOCK_HEADER_INTS = 4;
constexpr int LDB_COORD_BLOCK_INTS = 65536;  // 262,144 bytes
constexpr int LDB_COORD_CAPACITY = 65532;
constexpr int LDB_STRUCTS_PER_BLOCK = 512;
constexpr int LDB_MAX_NAME = 256;
constexpr int LDB_MAX_LAYERS = 1024;
constexpr int LDB_MAX_RECORD_POINTS = 65535;  // the 16-bit point count of a record

// Element block header ints.
constexpr int LDB_EB_NEXT = 0;
constexpr int LDB_EB_USED = 1;
constexpr int LDB_EB_PREV = 2;
// Coordinate block header ints.
constexpr int LDB_CB_NEXT = 0;
constexpr int LDB_CB_FREE = 1;
constexpr int LDB_CB_CAPACITY = 2;

// Flag half of a record's int 0 (as 16-bit values, and as masks of int 0).
constexpr int ELEM_CLOCKWISE = 0x0040;
constexpr int ELEM_APT_DRAWN = 0x0080;
constexpr int ELEM_RECT_APT = 0x0100;
constexpr uint32_t ELEM_CLOCKWISE_MASK = 0x00400000u;

// Result of ldbAddCoords for an area record whose point count cannot be stated in 16 bits.
constexpr int LDB_ERR_TOO_MANY_POINTS = -2;

enum ElementKind : int {
    LDB_ENDLIB = 4,
    LDB_BGNSTR = 5,
    LDB_BOUNDARY = 8,
    LDB_PATH = 9,
    LDB_SREF = 10,
    LDB_AREF = 11,
    LDB_TEXT = 12,
    LDB_ENDGROUP = 17,
    LDB_NODE = 21,
    LDB_BOX = 45,
    LDB_LINK = 127,
    LDB_APTPATH = 128,
    LDB_ARC = 129,
    LDB_BEGINGROUP = 133,
    LDB_STRING = 137,
    LDB_FLASHES = 145,
    LDB_HI_BOUNDARY = 157,
    LDB_HI_GROUP = 158,
    LDB_HI_APTPATH = 159,
};

// Writer states besides the element kinds.
constexpr int LDB_STATE_IDLE = -1;
constexpr int LDB_STATE_ARMED = 5;

// One entry of an element block (4 ints).
struct ElementEntry {
    uint32_t kindAperture;  // bits 0-7 kind, bits 18-31 aperture index
    uint32_t coordBlock;    // handle id of the record's coordinate block (0: no record)
    int32_t offset;         // int offset of the record in that block
    int32_t reserved;
};

// The coordinate record of an element is a run of ints in a coordinate block; this view
// names its first words (the rest depends on the kind).
struct ElementRecord {
    int32_t header;      // low half: ints before the points; high half: flags and marks
    int32_t countLayer;  // point count << 16 | layer (kind-dependent)
    int32_t typeBits;    // datatype or subtype << 16 | low bits; references: the structure
    int32_t words[1];    // kind-specific words, then points

    int headerInts() const { return header & 0xFFFF; }
    uint32_t flagHalf() const { return static_cast<uint32_t>(header) >> 16; }
    // The point count of the kinds that state one (boundary, path, node, box, flash list).
    int pointCount() const { return static_cast<int>(static_cast<uint32_t>(countLayer) >> 16); }
    // References (SREF, AREF): the number of the structure they name.
    int32_t structure() const { return typeBits; }
    const POINT *points() const
    {
        return reinterpret_cast<const POINT *>(reinterpret_cast<const int32_t *>(this) + headerInts());
    }
};

struct LayoutStructure {
    HGLOBAL block;         // the structure block holding this record
    HGLOBAL elementBlock;  // element block of the BGNSTR entry
    int32_t elementIndex;  // int offset of that entry
    int32_t countRefs;
    int32_t countSref;
    int32_t countAref;
    int32_t countText;
    int32_t countPoints;
    int32_t countPath;
    int32_t countPolygon;
    int32_t countArc;
    int32_t countAptPath;
    int32_t number;  // from 1, in order of creation
    char name[LDB_MAX_NAME + 1];
    uint8_t undefined;  // 1 while only referenced
    int32_t hash;
    int32_t bbox[4];  // x1, y1, x2, y2
};

struct LdbStructureBlock {
    HGLOBAL next;
    HGLOBAL self;
    LayoutStructure records[LDB_STRUCTS_PER_BLOCK];
};

struct LayoutLibrary {
    char name[MAX_PATH];
    char secondName[MAX_PATH];
    int32_t generation;
    int32_t dates[12];
    double userUnit;
    double meterUnit;
    int32_t coordMultiplier;
    HGLOBAL elementChain;
    HGLOBAL coordChain;
    HGLOBAL structureChain;
    int32_t structureCount;
    int32_t topStructure;
    uint8_t layerMapA[LDB_MAX_LAYERS / 8];
    uint8_t layerMapB[LDB_MAX_LAYERS / 8];
    uint8_t layerFillPattern[LDB_MAX_LAYERS];
    int32_t layerColourSlot[LDB_MAX_LAYERS];
    HGLOBAL next;
    // Write cursor, used only by the element writer.
    int32_t *cursorCoords;
    HGLOBAL cursorElementBlock;
    HGLOBAL cursorCoordBlock;
};

struct LdbBox {
    int32_t x1, y1, x2, y2;
};
constexpr LdbBox LDB_EMPTY_BOX = {2147483647, 2147483647, -2147483647, -2147483647};

extern HGLOBAL gLibraryList;

// Libraries and structures.
int ldbInit();
int ldbFreeAll();
LayoutLibrary *ldbBeginLibrary(const char *name);
LayoutLibrary *ldbReopenLibrary(HGLOBAL library);
HGLOBAL ldbEndLibrary();
int ldbSetUnits(double userUnit, double metreUnit);
LayoutStructure *ldbLookupStructure(LayoutLibrary *lib, const char *name, int create);
LayoutStructure *ldbFindStructure(LayoutLibrary *lib, int number);
int ldbCompareHash(const void *a, const void *b);
int ldbFreeLibrary(HGLOBAL library);
// The bound on the bytes the database's blocks may hold together (0: none); unless set here it
// is sysMemoryLimit (VELTO_MEMORY_LIMIT, else half the physical memory). Past it a block is refused
// as the system would refuse it, and the loader says that memory is low.
void ldbSetMemoryLimit(size_t bytes);
// The bytes the database's blocks hold now.
size_t ldbMemoryInUse();
int ldbGetState();
int32_t ldbNameHash(const char *name);

// Element writer.
int ldbArmStructure();
int ldbBeginStructure(const char *name);
int ldbEndStructure();
int ldbEndGroup();
int ldbBeginBoundary();
int ldbBeginPath();
int ldbBeginBox();
int ldbBeginAptPath();
int ldbBeginArc();
int ldbBeginSref();
int ldbBeginAref();
int ldbBeginNode();
int ldbBeginFlashes();
int ldbBeginGroup();
void ldbSetAperture(int index);
void ldbSetLayer(int layer);
void ldbSetWidth(int width);
void ldbSetHalfSize(int halfSize);
void ldbSetArcCode(int code);
void ldbSetClockwise();
void ldbSetDatatype(int datatype);
void ldbSetSubtype(int subtype);
void ldbSetFlashSizes(int a, int b);
void ldbSetColRow(const uint16_t *pair);
void ldbOrFlags(int bits);
void ldbMapElementFlags(int bits);
void ldbSetLowBits(int bits);
void ldbSetAngle(double angle);
void ldbSetMagnification(double magnification);
int ldbAddCoords(int one, int32_t *ints, int n);
int ldbEndElement();
int ldbHeaderLength(int kind);
int ldbRecordLength(int kind, int n);
LdbBox ldbArcBox(const int32_t *a, const int32_t *b, const int32_t *centre, int32_t r, int code);
void ldbGrowBox(LdbBox *box, int32_t x, int32_t y);
