// The Gerber layer loader: reads each layer's Gerber file (and each custom aperture's)
// through the Gerber reader and writes its layout library.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"
#include "viewer/data/layer_table.h"

constexpr int LDR_BUFFER_INTS = 500000;
constexpr int LDR_APT_SLOTS = 9990;  // aperture indexes whose use is recorded
constexpr int LDR_STATUS_MASK_LAYER = -2;
constexpr int LDR_STATUS_STOPPED = -99;
constexpr int LDR_STATUS_TOO_MANY_COPIES = -4;
// Every copy of a step-and-repeat is walked by each paint and each pick, so a layer may
// repeat its data at most this many times in all; a count must also fit the array record.
constexpr int64_t LDR_MAX_REPEAT_COPIES = 10000000;
constexpr int32_t LDR_MAX_REPEAT_COUNT = 65535;

extern double gArcResolution;
extern int32_t gLayerGroup[MAX_LAYERS + 1];  // by 1-based layer number
extern int32_t gLoadedPlainCount;
extern int32_t gLoadedMemberCount;
extern int32_t gLoadAptUsed[LDR_APT_SLOTS];
extern int32_t gLoadLayerIndex;
extern volatile int32_t gLdrStopFlag;  // set by the progress dialog: the load ends with -99

int ldrLoadAllLayers(HINSTANCE instance, HWND owner);
HGLOBAL ldrLoadGerberFile(HINSTANCE instance, HWND owner, const char *path, int layerNumber, int memberIndex,
                          int *status);
void ldrCollectMembers(int entryIndex);
// Aperture usage without loading: files of layers that need loading are scanned, loaded
// layers are walked.
void ldrRescanApertureUse(HINSTANCE instance, HWND window);
// Marks every aperture the file selects; 0 when it was skipped (".msk") or not opened.
int ldrScanFileApertures(HINSTANCE instance, HWND window, const char *path);
// Resets the Gerber reader's settings, as the viewer's main window does once at start; for
// callers that cannot include the reader next to the aperture table.
void ldrResetReader();
