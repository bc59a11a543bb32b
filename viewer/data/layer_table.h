// Layer table: the viewer's 1024 layers, each a Gerber file (or a member or generated
// entry of a multi-file layer) with how it is drawn, and the list of files a job named
// that do not exist.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

typedef int32_t LayerPolarity;
constexpr LayerPolarity POLARITY_PAINT = 1;
constexpr LayerPolarity POLARITY_SCRATCH = 0;
constexpr LayerPolarity POLARITY_NEGATIVE = -1;

constexpr int MAX_LAYERS = 1024;
constexpr int LAYER_PATH_BYTES = 324;
constexpr int LAYER_MISSING_PATH_BYTES = 260;

struct LayerEntry {
    char path[LAYER_PATH_BYTES];  // the file path, a NUL, then its label; empty: unused
    int32_t shown;
    int32_t polarity;
    COLORREF color;
    int32_t fillPattern;
    int32_t needsLoad;
    HGLOBAL library;
    int32_t topStructure;
    HGLOBAL picture;
};

extern LayerEntry gLayerTable[MAX_LAYERS];

struct LayerMissingFile {
    int32_t layer;
    char path[LAYER_MISSING_PATH_BYTES];
};
struct LayerMissingList {
    LayerMissingFile entry[MAX_LAYERS];
    int32_t count;
};
extern LayerMissingList gLayerMissingFiles;

constexpr int LAYER_CAPTION_BYTES = 2 * 260 + 4;
extern char gJobAptCaption[LAYER_CAPTION_BYTES];

void lyrClearTable();
void lyrClearEntry(int index);
void lyrSetCaption(HINSTANCE instance, HWND window, UINT captionId);
const char *lyrDisplayName(const char *entryText);
void lyrFindMissingFile(int *missingOut, int *layerOut);

// Entry text helpers: whether the text carries the member ("@<") or generated ("~<") prefix.
bool lyrIsMemberEntry(const char *entryText);
bool lyrIsGeneratedEntry(const char *entryText);
// Whether the path names the file of a layer (members and generated entries not counted), so
// that an output written there would replace a layer's input.
bool lyrIsInputFile(const char *path);
// Adds a file to the missing-file list (ignored when the list is full); the path is cut to 259.
void lyrAddMissingFile(int layer, const char *path);
void lyrClearMissingFiles();
