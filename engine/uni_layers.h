// Layer list and clip windows of the translation engine: the job's layers in job order
// (names, pass switches and DXF colours by position, file nodes with byte offsets), and the
// two window tables of the clip-window file.
#pragma once

#include <cstdint>

#include "engine/uni_options.h"

constexpr int UNI_MAX_LAYERS = 1024;
constexpr int UNI_MAX_CLIP_WINDOWS = 9999;
constexpr int UNI_LAYER_NAME_SIZE = 256;
constexpr int UNI_TAG_SIZE = 32;

struct UniJobLayers {
    char name[UNI_MAX_LAYERS][UNI_LAYER_NAME_SIZE];
    int32_t passSwitch[UNI_MAX_LAYERS];
    int32_t dxfColour[UNI_MAX_LAYERS];
};

struct UniLayerNode {
    char path[UNI_PATH_SIZE];
    char tag[UNI_TAG_SIZE];
    int32_t offset;  // byte offset of the layer's data; 0: the whole file
    UniLayerNode *next;
};

struct ClipWindow {
    int32_t value;
    int32_t x1, y1, x2, y2;
};

extern UniJobLayers gUniJobLayers;
extern UniLayerNode *gUniLayerList;
extern char gUniLastPlainLayer[UNI_PATH_SIZE];
extern ClipWindow gUniClipWindows[UNI_MAX_CLIP_WINDOWS];
extern int32_t gUniClipCount;
extern ClipWindow gUniClipApertures[UNI_MAX_CLIP_WINDOWS];
extern int32_t gUniClipApertureCount;

// Reads the job's layers into gUniJobLayers and the list; 0, 11 when a node cannot be
// allocated, or UNI_LAYER_IS_JOB when a layer names a job (the job itself or another one,
// which would be read as Gerber data) instead of a Gerber file: its path is then in
// gUniLastPlainLayer.
constexpr int UNI_LAYER_IS_JOB = -2;
int uniReadJobLayers(const char *jobPath, const char *jobDir);
int uniAddLayerFile(const char *path);
int uniAppendLayer(const char *path);
int uniAddLayerAtOffset(const char *path, const char *tag, int32_t offset);
// 1 when no layer is left (message 18 reported), else 0.
int uniNumberLayers();
void uniFreeLayerList();
// 0 or the stream's close result; empties path when the file is missing.
int uniReadClipWindows(char *path);
