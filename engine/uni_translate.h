// The translation step as the driver sees it: the RS-274X preparation, the run lists and
// one call per layer pass. Pass indexes 0 and up translate the layer at that list
// position; -2 writes the limits, -3 one record per layer tag, -4 closes the library.
// Below that, the interpretation loop, the run writer and the flash writer share the
// run state of one translation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/uni_memory.h"

struct UniTranslationState {
    int32_t passIndex;
    int32_t aliasKeyBase;
    int32_t sectionStart;  // byte offset of the layer's data in its file
    int32_t sectionEnd;    // offset of the next node (0: to the end of the file)
};

extern UniTranslationState gUniTranslation;

constexpr int UNI_POINT_AREA = 500000;  // values reserved for a run up front

// Flags word of an aperture entry during one layer pass.
constexpr int UNI_FLAG_FLASHED = 1;
constexpr int UNI_FLAG_DRAWN = 2;
constexpr int UNI_FLAG_UNDEFINED = 4;       // the layer selected it and found no definition
constexpr int UNI_FLAG_THERMAL_WARNED = 8;  // its too wide gaps are in the run log
constexpr int32_t UNI_ARC_MARKER = (int32_t)0x80000001u;
constexpr int UNI_ARC_RECORD = 10;

struct UniApertureEntry;

// v rounded half away from zero, held to the 32-bit range (NaN gives INT32_MIN): the one
// conversion of the translation from computed coordinates to stored values.
int32_t uniRoundToInt32(double v);

// The warning box for a Gerber file that gbrOpen refused, naming the path: status 1 memory,
// 3 invalid data, any other the open failure. Returns the status shown (1, 2 or 3).
int uniWarnOpenFailure(int status, const char *path);

// State of one translation run beyond what the driver sets.
struct UniRunState {
    int32_t layerNumber = 0;
    int32_t nested = 0;
    int32_t nestedBankOffset = 0;
    // The current run: points (2 values, database units) and arc records. It grows as
    // needed, so no point of a long run is lost, up to the memory bound.
    UniPointBuffer points;
    int32_t runState = -1;  // -1 nothing or only the start point, 0 stored, 1 contour open
    int32_t elementFlag = 0;
    int32_t srActive = 0, srPending = 0;
    int32_t srLiveX = 1, srLiveY = 1, srBlockX = 1, srBlockY = 1;
    int32_t srStepX = 0, srStepY = 0;
    int32_t srCounter = 0;
    int32_t clipFlag = 0;
    int32_t zeroSuppression = 0;
    int32_t rotationClass = 1;
    double sine = 0.0, cosine = 1.0;
    double userPerGerber = 1.0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // run extents, user units
    double scanMinX = 0, scanMinY = 0, scanMaxX = 0, scanMaxY = 0;
    int32_t libraryOpen = 0;
};

extern UniRunState gUniRun;

void uniPrepareRs274xLayers();
void uniCleanupPreparation();
void uniInitRunLists();
void uniFreeRunLists();
// 0, -1 after a cancel, or a message number; on failure the name buffer (260 characters)
// holds the file name the message goes with.
int uniTranslateLayer(const char *kdvPath, const char *layerPath, const char *tag, char *nameBuffer);

// Library content around the layers.
int uniWriteLimitsAndCells();
void uniMakeCellName(char *buffer, int32_t key, const char *name);  // buffer of 64
int uniWritePlotProperties(const char *kdvPath);
int uniWriteToolProperties();
int uniInterpretLayerFile(const char *tag);

// Interpretation of the open Gerber file into the open structure.
int uniInterpretGerber(int32_t originX, int32_t originY, int orientation, const char *tag);
UniApertureEntry *uniSelectAperture(int32_t index, int32_t *key);
void uniPlacePoint(int32_t *out, const int32_t *point, const int32_t *origin, int orientation);
int uniStorePoint(const int32_t *point);
void uniClearFlashFlags();
// After a layer: each D-code of D10-D9999 that the layer selected without finding its
// definition is reported (-scan: message 25) or written to the run log as a warning and
// counted in the exit code.
void uniWarnUndefinedDcode();

// Runs and geometry.
int uniStartRun(UniApertureEntry *aperture, int32_t x, int32_t y);
int uniFlushRun(UniApertureEntry *aperture);
int uniWritePolygon(int32_t *points, int count, UniApertureEntry *aperture);
int uniWritePath(int32_t *points, int count, UniApertureEntry *aperture);
void uniTransformPoints(int32_t *points, int n, double size);
void uniExtendExtents(double x, double y, double w, double h);
int uniDrawArc(const int32_t *origin, int orientation, UniApertureEntry *aperture, int direction);
int uniWriteArc(int32_t *run, int count, const int32_t *points, UniApertureEntry *aperture, int direction,
                int32_t radius);
int uniFlashAperture(const int32_t *origin, int orientation, UniApertureEntry *aperture, int32_t key);
int uniWriteApertureCell(UniApertureEntry *aperture, int32_t key, double x, double y);
// values: outer and inner diameter, gap width (user units) and angle in tenths of a degree.
// The ring less its gaps as four outlines (none when the gaps take the whole ring): 0, or
// 1 when a write fails.
int uniWriteThermalCell(const double *values, double x, double y, int layer);
// Start and end points of the four ring quarters between the spokes (stride points apart);
// 0, or 1 when no gap between the spokes fits.
int uniThermalChord(double radius, double halfSpoke, double *points, int stride, double sine, double cosine,
                    double *sweep);
// Turns the points by the run's rotation and moves them to the position.
void uniRotatePoints(double *points, int count, double x, double y);

// Nested layer files of custom apertures (type 11). A flash is queued with its position in
// user units; the queue, newest first, is read after the layer when flash cells are off.
struct UniNestedRef {
    UniApertureEntry *aperture;
    int32_t originX, originY;  // Gerber units
    UniNestedRef *next;
};
// The Gerber-unit origin of a nested placement at a flash position in user units.
void uniNestedOrigin(double x, double y, int32_t *origin);
// 0, or UNI_MSG_NO_MEMORY when the queue meets the memory bound.
int uniQueueNestedRef(UniApertureEntry *aperture, const double *position);
// uniQueueNestedRef for each copy of the open step-and-repeat block.
int uniQueueNestedFlash(UniApertureEntry *aperture, const double *position);
int32_t uniNestedQueueLength();
void uniFreeNestedQueue();
// Reads the queue from its head while the reads succeed; every node is freed. The status of
// the first failing read, or 0.
int uniReadQueuedNestedRefs();
// 0 when no reference has the aperture's number or on a cancel; the gbrOpen status (1, 2,
// 3); else the status of the nested interpretation.
int uniReadNestedLayer(UniApertureEntry *aperture, const int32_t *origin);

// Clip-window tests (Gerber units). An element is written when uniFindClipWindow gives a
// value other than 0: the value of the last window it touches, 1 with no windows.
struct ClipWindow;
struct UniBox {
    int64_t x1, y1, x2, y2;
};
int uniFindClipWindow(const UniApertureEntry *aperture, const int32_t *point);
int uniFlashInWindow(const UniApertureEntry *aperture, const int32_t *point, const ClipWindow &window);
int uniPolygonInWindow(const UniApertureEntry *aperture, const ClipWindow &window);
// points: start, end, centre.
int uniArcInWindow(const int32_t *points, const UniApertureEntry *aperture, int direction, int32_t radius,
                   const ClipWindow &window);
int uniTraceInWindow(const int32_t *points, int n, const UniApertureEntry *aperture,
                     const ClipWindow &window);
// Width and height that the tests grow an element by; for a custom aperture the size of its
// box in the clip file's aperture table and that box's index (-1 without one).
void uniApertureExtent(const UniApertureEntry *aperture, int64_t *width, int64_t *height, int *boxIndex);
// The box of the counter-clockwise arc from s to e about c.
void uniArcBox(const int32_t *c, const int32_t *s, const int32_t *e, int32_t r, UniBox *box);
void uniArcQuadrantCode(const int32_t *c, const int32_t *s, const int32_t *e, int *code);
// Strict: boxes that only touch do not overlap.
int uniBoxOverlapsWindow(const UniBox &box, const ClipWindow &window);

// Polygon chopping: pieces are closed point lists (32-bit pairs, database units).
constexpr int UNI_CHOP_LIMIT = 3990;
constexpr int UNI_MAX_PIECES = 256;

struct UniPieceList {
    std::vector<std::vector<int32_t>> pieces;
};

extern UniPieceList gUniPieces;

void uniChopPolygon(const int32_t *points, int n, int limit);
void uniFreePieces();
int uniEstimateChopSize(const int32_t *points, int n, int limit);
int uniCanCutChord(const int32_t *work, int k, int m, int j, int orientation);
int uniChordSideTest(const int32_t *p, const int32_t *q, const int32_t *r, const int32_t *s, int orientation);
int uniSegmentsDisjoint(const int32_t *a, const int32_t *b, const int32_t *c, const int32_t *d);
