// The job files of the layout-to-Gerber converter trolvane: the ".hdx" layout stream whose
// properties carry the Gerber format, whose layer-name records name the files to make and
// whose "$JUMP$" names the data file; the ".atp" aperture list beside it; and the output
// layer list that links the converter to the assembly library setmorn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "siblings/setmorn/setmorn.h"

constexpr int HDX_MAX_LAYERS = 1024;
constexpr int HDX_PATH_BYTES = 324;
constexpr int HDX_MAX_COUNT_WORDS = 1023;

static_assert(SETMORN_PATH_BYTES == HDX_PATH_BYTES);

struct HdxOutputLayers {
    OutputLayerEntry entry[HDX_MAX_LAYERS];
    int count;
    int safeLayer, safeIndex;
    int errorLayer, errorIndex;
    char dir[HDX_PATH_BYTES];
    char stem[HDX_PATH_BYTES];
    char ext[HDX_PATH_BYTES];
};

extern HdxOutputLayers gHdxOutputLayers;

// hdxWriteJob's results besides 0.
constexpr int HDX_ERR_LIBRARY = 1;    // the .hdx could not be written
constexpr int HDX_ERR_TOO_MANY = 2;   // the union log names more layers than the list holds
constexpr int HDX_ERR_LONG_NAME = 3;  // an output layer name does not fit an entry
constexpr int HDX_ERR_INDEX = 4;      // the single output index names no output layer

void hdxSetUnitText(const char *text);
const char *hdxUnitText();
void hdxSetSingleOutput(int index);

// Writes dataFile with ".hdx" and builds the output layer list. 0, or one of HDX_ERR_*.
int hdxWriteJob(const char *dataFile, const char *outputFile, int fillOn, int lineDcode, double lineDiameter,
                int cutlines, int multi, int flatten, int errorDcode, const char *boolLog);
// The layer files the last hdxWriteJob named in its layer-name records, which the converter
// is to write.
const std::vector<std::string> &hdxNamedLayers();
// 0, or 1 when the file cannot be created.
int hdxWriteAptList(const char *path, int noLineAperture, int formatFromAptFile);

// Walk the entries at positions 0 to count - 1; found is 0 after the last.
// Hands the output layers (entry s alone with a single output index s) to setmorn, which
// writes the stem with the output extension in the output directory. setmorn's result.
int hdxSendLayersToSetmorn(const char *workDir, const char *aptList);

void hdxFirstOutputLayer(char *path, int *paint, int *found);
void hdxNextOutputLayer(char *path, int *paint, int *found);

// The union log's sections (also used by hdxWriteJob); 0, or HDX_ERR_TOO_MANY/LONG_NAME.
int hdxReadLayerCounts(const char *log);
int hdxReadSafeAndErrorLayers(const char *log);
