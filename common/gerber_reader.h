// The Gerber reader: one global instance that turns one Gerber file (RS-274X, RS-274D or a
// .msk mask text) into a stream of commands that the caller polls one at a time.
//
// Call order: gbrResetSettings once; per file the setters, gbrSetSectionStart/End, optionally
// gbrSetOffset; gbrOpen; optionally gbrUseCrBlockEnd; gbrScanPreamble; gbrNextCommand until it
// returns a negative code; gbrClose. One file at a time per process, one thread.
//
// All fields are plain data so that a caller may save and restore the reader around a nested
// file (the buffers are then handed over by their pointers, see gbrOpen).
#pragma once

#include <cstdint>
#include <string>

#include "platform/sys/wintypes.h"

// Aperture indexes the reader itself gives: D-code - 10 for D10 to D9999 (0 to 9989).
constexpr int GBR_MAX_DCODE = 9999;
// D-codes above D9999 select extended apertures (custom-aperture sections draw with D10002
// and D10003); D10000 and D10001 would alias the region indexes and stay rejected, as does
// anything past what an element's 14-bit aperture field holds.
constexpr int GBR_FIRST_EXTENDED_DCODE = 10002;
constexpr int GBR_MAX_EXTENDED_DCODE = 0x3FFF + 10;
constexpr int GBR_REGION_APERTURE = 9990;
constexpr int GBR_CLEAR_APERTURE = 9991;

// operation codes; GBR_OP_NOTHING is added when the command has nothing to draw or move.
constexpr int GBR_OP_DRAW = 1;
constexpr int GBR_OP_MOVE = 2;
constexpr int GBR_OP_FLASH = 3;
constexpr int GBR_OP_NOTHING = 0x80;

// interpolation codes
constexpr int GBR_LINEAR = 0;
constexpr int GBR_CLOCKWISE = 1;
constexpr int GBR_COUNTER_CLOCKWISE = 2;
constexpr int GBR_BOX = 4;

// gbrOpen results
constexpr int GBR_OPEN_OK = 0;
constexpr int GBR_OPEN_NO_MEMORY = 1;
constexpr int GBR_OPEN_CANNOT_OPEN = 2;
constexpr int GBR_OPEN_BAD_MASK = 3;

// gbrNextCommand results
constexpr int GBR_COMMAND = 0;
constexpr int GBR_END = -1;
constexpr int GBR_NEW_LAYER = -2;

// File kind of a file that starts with a 256-byte binary leader.
constexpr int GBR_KIND_LEADER = 8;

// Buffers. The read buffer is large so that the lexer runs from memory; the parameter buffer
// holds one %...% block (a longer block is consumed without storing its tail).
constexpr int GBR_READ_BUFFER_SIZE = 1 << 19;
constexpr int GBR_PARAM_BUFFER_SIZE = 65536;
constexpr size_t GBR_BLOCK_TEXT_STEP = 1 << 20;
constexpr int GBR_MASK_LINE_SIZE = 1024;

// Character classes of the lexer.
constexpr uint8_t GBR_CLASS_OTHER = 0;
constexpr uint8_t GBR_CLASS_DIGIT0 = 1;  // '0' .. '9' are 1 .. 10
constexpr uint8_t GBR_CLASS_END = 11;    // '*' (and CR in CR mode)
constexpr uint8_t GBR_CLASS_PERCENT = 12;
constexpr uint8_t GBR_CLASS_G = 13;
constexpr uint8_t GBR_CLASS_D = 14;
constexpr uint8_t GBR_CLASS_M = 15;
constexpr uint8_t GBR_CLASS_X = 16;
constexpr uint8_t GBR_CLASS_Y = 17;
constexpr uint8_t GBR_CLASS_Z = 18;
constexpr uint8_t GBR_CLASS_I = 19;
constexpr uint8_t GBR_CLASS_J = 20;
constexpr uint8_t GBR_CLASS_K = 21;
constexpr uint8_t GBR_CLASS_U = 22;
constexpr uint8_t GBR_CLASS_V = 23;
constexpr uint8_t GBR_CLASS_IGNORE = 64;

// Faults the reader notes while it reads (gbrGetError). They never change the command stream;
// they let a caller tell a damaged or truncated file from a good one. The first one met stays.
constexpr int GBR_ERROR_NONE = 0;
constexpr int GBR_ERROR_TRUNCATED_BLOCK = 1;     // the data ended inside a block
constexpr int GBR_ERROR_UNCLOSED_PARAMETER = 2;  // the data ended inside a %...% block
constexpr int GBR_ERROR_DCODE_RANGE = 3;         // D10000, D10001 or a D-code past the extended range
constexpr int GBR_ERROR_UNDEFINED_APERTURE = 4;  // a D-code that no %AD or %AB of the file defines
constexpr int GBR_ERROR_NO_END_CODE = 5;         // the file ended without M00, M01, M02 or M30
constexpr int GBR_ERROR_READ = 6;                // the file could not be read
constexpr int GBR_ERROR_NO_MEMORY = 7;           // the block text could not grow

// The step-and-repeat of the last %SR: a count below 2 means no repetition on that axis.
struct GerberStepRepeat {
    int32_t xRepeat;
    int32_t yRepeat;
    int32_t xStep;  // Gerber units
    int32_t yStep;
};

// Variants of four reader routines for the film merge tool's build; all off in the shared form.
struct GerberVariants {
    bool leaderFfOnly = false;           // binary leader only when bytes 0 & 1 give 0xFF
    bool arcSenseIgnoresMirror = false;  // G02/G03 never swap under a one-axis mirror
    bool maskUnitsToCentimetre = false;  // mask unit codes 6 and 7 take the factor 1
    bool noCoordinateOffset = false;     // X and Y get no coordinate offset
};

// Persistent settings, set by the caller before gbrOpen.
struct GerberSettings {
    int32_t integerPower;  // 10 ^ integer digits
    int integerDigits;
    int decimalDigits;
    int trailingZeros;         // 1: numbers padded on the right to the format's digit count
    int defaultMultiQuadrant;  // 1: 360-degree arcs
    int defaultIncremental;    // 1: incremental coordinates
    int defaultMetric;         // 1: millimetre
    double marginFactor;       // 0.002 inch, 0.0508 millimetre
    int32_t boxMargin;         // marginFactor in Gerber units
    int64_t sectionStart;      // 0 or negative: open the file; positive: continue it
    int64_t sectionEnd;        // negative: to the end of the file
    int32_t offsetX, offsetY;  // Gerber units added to X and Y
    int blockEnd;              // '*' while a file is open, '\r' in CR mode, 0 with no file
    int crMode;                // every D number is a D function
    int axesSwapped;           // %ASAYBX: the letter X fills y, Y fills x
    int mirrorX, mirrorY;      // +1 or -1 (%MI)
};

struct GerberReader {
    GerberSettings settings;
    GerberVariants variants;

    // Command fields (Gerber units).
    int32_t operation;
    int32_t apertureIndex;
    int32_t x, y;
    int32_t prevX, prevY;
    int32_t i, j;
    int32_t interpolation;
    int32_t multiQuadrant;
    int32_t incremental;
    int32_t metric;
    int32_t linearScale;          // x 100
    int32_t regionSavedAperture;  // -1 outside a region
    int32_t polarity;             // 1 dark, 0 clear
    int32_t polarityGiven;
    GerberStepRepeat *stepRepeat;
    int32_t stepRepeatRead;
    int32_t boxX1, boxY1, boxX2, boxY2;
    int32_t boxU, boxV;
    int32_t marginLeft, marginBottom, marginRight, marginTop;
    int32_t apertureSelected;
    int32_t regionStarted;
    int32_t regionEnded;  // this command ended a region (G37)
    int32_t hasCoordinates;
    int32_t dFunction;
    int32_t dCodeRejected;  // this command named a D-code above D9999 (apertureIndex unchanged)
    int32_t rejectedDCode;  // that D number, saturated
    char *blockText;        // NUL-terminated text of the command
    size_t blockLength;
    size_t blockCapacity;

    // Input.
    HANDLE file;
    int64_t fileSize;
    int64_t consumed;  // bytes read from the file, section start included
    int64_t readEnd;   // where this section's reading stops (the section end in effect)
    HGLOBAL readHandle;
    uint8_t *readBuffer;
    const uint8_t *pos;  // next byte of the current source
    const uint8_t *end;
    const uint8_t *textFrom;  // bytes from here to pos are block text not yet copied
    int lastFillShort;
    int dataEnded;  // an end code emptied the buffer
    HGLOBAL paramHandle;
    char *paramBuffer;
    int paramLength;
    std::string *replay;  // kept %SR text to be read again after the preamble
    size_t replayIndex;
    int replaying;
    const uint8_t *savedPos;  // file position while replaying
    const uint8_t *savedEnd;
    int deferredByte;  // an unread file byte to deliver after the replay, or -1
    int cur;           // current byte
    int curClass;
    int curPending;  // the current byte has not been taken yet
    int curInFile;   // the current byte came from the file (not from the replay)
    int fileKind;
    int maskFile;
    uint8_t classes[256];

    // Mask files.
    double maskFactor;  // Gerber units per file unit
    int maskLayerCount;
    int32_t maskStartX, maskStartY;
    int32_t maskLastX, maskLastY;
    int maskPendingKind;  // 0: none
    int32_t maskPendingI;
    int maskCircle;
    double maskCentreX, maskCentreY;  // file units
    int32_t maskCircleRadius;
    double maskArcRadius;  // file units
    double maskArcSweep;   // radians

    // Faults (see GBR_ERROR_*).
    int error;
    int endCodeSeen;
    int apertureDefinedAny;
    int includeSeen;
    uint8_t apertureDefined[(GBR_MAX_DCODE + 1 + 7) / 8];
};

extern GerberReader gGerberReader;
extern GerberStepRepeat gGbrStepRepeat;
extern int32_t gGbrCoordDivisor;
extern std::string gGbrMaskLayerName;

// Settings.
void gbrResetSettings();
void gbrClearState();
void gbrSetFormat(const char *text);
void gbrSetZeroSuppression(int mode);
void gbrSetQuadrantMode(const char *text);
void gbrSetAbsoluteMode(const char *text);
void gbrSetUnits(const char *text);
void gbrSetSectionStart(int64_t offset);
void gbrSetSectionEnd(int64_t offset);
void gbrSetOffset(double x, double y);
void gbrSetVariants(const GerberVariants &variants);

// Files.
int gbrOpen(const char *path, int64_t offset);
int gbrUseCrBlockEnd();
int gbrScanPreamble();
void gbrClose();
int gbrGetProgress(int64_t *consumed, int64_t *size);
int gbrDetectLeader();

// Reader state around a nested file (gerber_state.cpp). gbrSaveReaderState takes the open
// file, its buffers and its per-file reading state out of the reader, so that gbrOpen starts
// the nested file afresh; gbrRestoreReaderState releases what the nested file left and puts
// the outer file back to read on from where it stopped. The polarity, the step-and-repeat
// record, the mirror factors, the format settings and the coordinate offset are not saved:
// what the nested file sets of them stays in force. One level deep: 0, or 1 when a state is
// already saved (save) or none is (restore).
int gbrSaveReaderState();
int gbrRestoreReaderState();

// Commands.
int gbrNextCommand();
int gbrRegionStarted();
int gbrInRegion();
int gbrHasCoordinates();
int gbrGetDFunction();
int gbrScanNextDCode(int index);
void gbrApplyGCode(int code);
int gbrGetError();

// Mask files.
int gbrCheckMaskFile(const char *path);
int gbrIsMaskFile();
int gbrLoadMaskHeader();
int gbrNextMaskItem(int *kind);
int gbrGetMaskLine(char *buffer, int size);
