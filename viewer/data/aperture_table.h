// Aperture table: one record per D-code D10..D9999, the two fixed region records, up to
// 10000 extended records, the custom apertures, the strings and fill names the records
// refer to, and the twelve header settings of the aperture file. Filled from the aperture
// file through the keyword database and written back into it before the file is saved.
#pragma once

#include <cstdint>

#include "common/gerber_reader.h"
#include "platform/sys/wintypes.h"
#include "viewer/data/keyword_db.h"

typedef int32_t ApertureType;
constexpr ApertureType APT_ROUND = 0;
constexpr ApertureType APT_SQUARE = 1;
constexpr ApertureType APT_RECT = 2;
constexpr ApertureType APT_DONUT = 3;
constexpr ApertureType APT_POEX = 4;
constexpr ApertureType APT_TARGET = 5;
constexpr ApertureType APT_THERMAL = 6;
constexpr ApertureType APT_THMSQ = 7;
constexpr ApertureType APT_OCTAGON = 8;
constexpr ApertureType APT_OBLONG = 9;
constexpr ApertureType APT_CUSTOM = 10;
constexpr ApertureType APT_POIN = 11;
constexpr ApertureType APT_DCPOINTER = 13;
constexpr int APT_TYPE_NAME_COUNT = 15;
// Indexed by type; entry 12 is never matched, entry 14 is how a "DCPointer" is shown.
extern const char *const gAptTypeNames[APT_TYPE_NAME_COUNT];

struct ApertureRecord {
    int32_t inUse;
    int32_t type;
    int32_t sizeX;
    int32_t sizeY;  // a registered custom aperture: index of its CustomApertureEntry
    int32_t param2;
    double param3;
    int32_t stringIndex;
    int32_t fillIndex;
    int32_t tool;       // extended records: the record's id
    int32_t drillSize;  // extended records: their tool number
};

constexpr int APT_SLOTS = 9990;
// The two fixed region records are the reader's region and clear aperture indexes
// (GBR_REGION_APERTURE 9990, GBR_CLEAR_APERTURE 9991, common/gerber_reader.h).
static_assert(GBR_REGION_APERTURE == APT_SLOTS && GBR_CLEAR_APERTURE == APT_SLOTS + 1);
constexpr int APT_EXT_FIRST = 9992;
constexpr int APT_TABLE_SIZE = 19992;
constexpr int APT_EXT_LAST = APT_TABLE_SIZE - 1;
constexpr int APT_STRING_MAX = 19992;
constexpr int APT_CUSTOM_MAX = 10000;
constexpr int APT_CUSTOM_PATH_BYTES = 340;
constexpr int APT_STRING_SMALL_BYTES = 264;
constexpr int32_t APT_SCALE = 10000000;
constexpr int APT_HEADER_COUNT = 12;
constexpr int APT_LINE_KEY_BYTES = 260;
constexpr int APT_LINE_VALUE_BYTES = 388;

// gApertureTable: handles of record blocks; null means no record.
extern HGLOBAL gApertureTable[APT_TABLE_SIZE];
extern int32_t gExtApertureEnd;

struct AptStringTable {
    HGLOBAL entry[APT_STRING_MAX];
    int32_t count;
};
extern AptStringTable gAptStrings;
extern AptStringTable gAptFillNames;
extern HGLOBAL gAptRecordFreeList[APT_SLOTS];

struct CustomApertureEntry {
    char path[APT_CUSTOM_PATH_BYTES];
    int32_t needsLoad;
    HGLOBAL library;
    int32_t topStructure;
    int32_t orientation;
    int32_t dcodeBase;
};
// Kept in a mapping of its own, whose pages clearing gives back (aptClearTables): the 3.6 MB cost
// nothing until entries are used.
extern CustomApertureEntry (&gCustomApertureTable)[APT_CUSTOM_MAX];
extern int32_t gCustomApertureCount;
extern int32_t gAptUsed[APT_SLOTS];

// Header settings and the two line items that follow them.
extern KeywordItem gAptHeader[APT_HEADER_COUNT + 2];
extern char gAptUnits[16], gAptFormat[16], gAptSuppressLeading[16], gAptSuppressTrailing[16],
    gAptSuppressCr[16], gAptArcRes[16], gAptArcSag[16], gAptCirAng[16], gAptAbsolute[16], gAptFlash[16],
    gAptMacFile[260], gAptTUnit[16];
extern char gAptLineKey[APT_LINE_KEY_BYTES];
extern char gAptLineValue[APT_LINE_VALUE_BYTES];
constexpr int APT_ITEM_DCODE_LINE = APT_HEADER_COUNT;
constexpr int APT_ITEM_KEYWORD_LINE = APT_HEADER_COUNT + 1;
constexpr int APT_HEADER_MACFILE = 10;

extern int32_t gAptScale;
extern int32_t gAptUnitsInch;

extern char gAptPath[260];
extern int32_t gAptFileState;  // 0 none, 1 existing, 2 created empty
extern int32_t gAptDb;
extern int32_t gAptFileChanged;
extern int32_t gAptExtendedPending;
extern int32_t gAptOpenRefused;
extern int32_t gAptOpenFromLayerDialog;

// Opening and loading.
int aptOpenFile(HWND owner, const char *settingsPath, const char *aptPath);
void aptWriteIniDefaults(const char *settingsPath);
int aptLoadHeader(HWND owner, const char *settingsPath);
void aptLoadTable(HWND owner, const char *settingsPath);
void aptStoreTable(HWND owner);

// Records.
void aptSetRecord(HWND owner, int slot, const char *typeName, double x, double y, const char *thermal);
void aptClearRecord(int slot);
void aptClearAll();
int aptCheckRecord(HWND owner, int slot);
void aptCheckAll(HWND owner, int *codeOut, int *slotOut);
int aptCheckExtendedList(HWND owner, int *positionOut, HGLOBAL listString);
int aptHasExtended();
HGLOBAL aptFindExtended(int apertureIndex, int *slotOut);
int aptResolveLayerDcode(int apertureIndex, int layer);
void aptReadDrillData();
void aptWriteDrillData();
HGLOBAL aptAllocRecord(size_t blockSize);
void aptReleaseRecord(HGLOBAL record);
void aptFreeHandleArray(HGLOBAL *handles, int count);
void aptClearTables();
void aptFreeTables();
void aptRemoveBlanks(char *text);
int aptAddString(HWND owner, const char *text, AptStringTable *table);

// Steps of the loader.
void aptParseLine(HWND owner);
void aptParseExtendedLines(HWND owner);
void aptMakeFixedRecords(HWND owner);
int aptAddCustomLibrary(int stringIndex, int dcodeBase);

int aptFirstFreeSlot(int start);
void aptAddFilled(HWND owner, const char *typeName, double x, double y, const char *fillName);
int aptDescribeRecord(int slot, char *typeNameOut, char *xOut, char *yOut);

// Length in aperture units to database units, half away from zero (clamped to 32 bits).
int32_t aptScaled(double v);
// Copies a record (false when the index holds none); the loader and tests read through it.
bool aptGetRecord(int index, ApertureRecord *out);
// Text of a string table entry (empty when none).
const char *aptStringText(const AptStringTable *table, int index, char *out, size_t outSize);
