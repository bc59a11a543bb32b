// Aperture configuration of the translation engine: the format keys of the aperture file,
// the aperture table (D-code entries, the two region entries and the sorted bank of alias
// and large D-code entries), the nested-layer reference list, and the reader that fills
// them and applies the Gerber format settings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int UNI_FORMAT_KEY_COUNT = 29;
constexpr int UNI_APT_ENTRIES = 19992;
constexpr int UNI_APT_REGION = 9990;
constexpr int UNI_APT_CLEAR_REGION = 9991;
constexpr int UNI_APT_BANK_FIRST = 9992;
constexpr int UNI_TYPE_FREE = -1;
constexpr int UNI_TYPE_NO_SHAPE = -2;
constexpr int UNI_TYPE_UNDEFINED = -3;

enum UniShape {
    UNI_SHAPE_ROUND = 0,
    UNI_SHAPE_DONUT,
    UNI_SHAPE_SQUARE,
    UNI_SHAPE_RECT,
    UNI_SHAPE_THERMAL,
    UNI_SHAPE_TARGET,
    UNI_SHAPE_OCTAGON,
    UNI_SHAPE_OBLONG,
    UNI_SHAPE_POEX,
    UNI_SHAPE_POIN,
    UNI_SHAPE_THMSQ,
    UNI_SHAPE_CUSTOM,
    UNI_SHAPE_DCPOINTER
};

// Key numbers used by the engine.
enum UniFormatKey {
    UNI_KEY_APTUNITS = 0,
    UNI_KEY_ARCRES = 1,
    UNI_KEY_ARCSAG = 3,
    UNI_KEY_FORMAT = 7,
    UNI_KEY_GBR_END = 14,
    UNI_KEY_ABSOLUTE = 15,
    UNI_KEY_CIRANG = 16,
    UNI_KEY_FLASH = 18,
    UNI_KEY_CUSTOMDIR = 21,
    UNI_KEY_TUNIT = 22,
    UNI_KEY_MACFILE = 24,
    UNI_KEY_SUPPRESS_CR = 26,
    UNI_KEY_SUPPRESS = 27,
    UNI_KEY_OFFSET0 = 28
};

struct UniFormatKeys {
    char value[UNI_FORMAT_KEY_COUNT][260];
    char offsetY[16];   // OFFSET0's second value (the first is value[28])
    char aptTitle[21];  // the "A:" line
    char milText[8];    // one mil in APTUNITS
    int32_t intBound;   // 10 ^ FORMAT's integer digits, taken with APTUNITS
    int32_t inch;
    double unitFactor = 1.0;  // one APTUNITS unit in library (TUNIT) units
    double dbUnit;            // database unit in user units
    double gbrToDb;           // Gerber-to-database factor
    double lineWidth10;       // line width of type-10 apertures
    int32_t flashCells;
    int32_t fillMode;
};

struct UniApertureEntry {
    int32_t type;
    char *name;
    int32_t key;
    int32_t toolSwitch;
    int32_t used;
    int32_t xSize;
    int32_t ySize;
    int32_t thirdSize;
    int32_t angle;
    int32_t toolNumber;
    int32_t configuredTool;
    double toolSize;
    int32_t flags;
};

struct UniLayerRef {
    char *path;
    int32_t number;
    int32_t bankOffset;
    int32_t orientation;
    int32_t sectionOffset;
    UniLayerRef *next;
};

struct UniParsedAptLine {
    const char *kind;
    const char *text;
    const char *shape;
    std::string size1, size2, tool, toolSize;
    bool hasSize1 = false, hasSize2 = false, hasTool = false, hasToolSize = false;
};

extern UniFormatKeys gUniFormat;
extern UniApertureEntry gUniApertures[UNI_APT_ENTRIES];
extern UniLayerRef *gUniLayerRefs;

extern const char *const UNI_FORMAT_KEY_NAMES[UNI_FORMAT_KEY_COUNT];
extern const char *const UNI_SHAPE_NAMES[13];

// Every entry reset (type free, tool number -1), the reference list emptied; owned texts
// are freed.
void uniResetApertureTable();

int uniReadAptConfig(const char *path, const char *jobDir);
void uniResetFormatKeys();
void uniSetFormatKeyDefault(int key);
void uniDeriveUnitFactors();
int uniApertureTypeFromName(const char *word);
int uniLookupApertureType(const char *name);
// Parses the shape part of an aperture line of the given kind letter and aperture text;
// 0, or 1 when the line is invalid.
int uniParseToolLine(char kindLetter, const char *text, const char *shapePart, UniParsedAptLine *line);
UniApertureEntry *uniInsertAliasAperture(int32_t key);
UniApertureEntry *uniFindAliasAperture(int32_t key);
int32_t uniRegisterLayerRef(const char *path, int32_t bankOffset, int32_t orientation, int32_t sectionOffset);
UniLayerRef *uniFindLayerRef(int32_t number);
// The library unit in metres: TUNIT's keyword in upper case, as the library is opened with.
double uniLibraryUnitMetres();
// User (library) units per Gerber unit: the format's divisor, the -s: scale and the
// conversion from APTUNITS into TUNIT.
double uniUserPerGerber();

// round(text × gGbrCoordDivisor), halves away from zero.
int32_t uniConvertSize(const char *text);

// Writing a configuration back (uni_aptwrite.cpp). The lines of mergePath whose key is not
// a format key, then the format keys as the reader takes them: 0, or 1 when mergePath cannot
// be read or a write fails.
int uniWriteFormatKeys(FILE *out, const char *mergePath);
// One aperture line ("D" or, for a negative number, "A"), its tool part when it has a tool:
// 0, or 3 when the line lacks its texts or a write fails.
int uniPrintApertureTable(FILE *out, int32_t dcode, const UniParsedAptLine *line);
// The sizes of the shape entries into inch (toInch) or millimetre, when the table is in the
// other unit.
void uniConvertApertureUnits(int toInch);
