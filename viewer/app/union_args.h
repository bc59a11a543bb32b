// The union run's texts: the argument texts of its children (what goes into the run log and
// is split for the child), the aperture file for the translation engine, the DXF writer's
// configuration, and the names of its outputs.
#pragma once

#include <string>

constexpr const char *SIZ_UNIT_NAMES[5] = {"INCH", "MIL", "CM", "MM", "UM"};

// The union's output types (gSizing.outputtype).
enum SizingOutputType {
    SIZ_OUT_RS274X = 0,
    SIZ_OUT_RS274D = 1,
    SIZ_OUT_DXF = 2,
    SIZ_OUT_GDS = 3,
    SIZ_OUT_EGS = 4
};

// Flatten Only, or Cutlines with multi-layer output.
bool sizIsMulti();
bool sizAptUnitsInch();
// "INCH"/"MM" by the aperture units with use-input-units on, else the chosen unit's name.
const char *sizOutputUnitText();

std::string sizDravikArgs(const char *apt, const char *gds, const char *job, const char *clip);
// polyWindows: null with Use Window (the window text goes in), else the polygon-window file
// ("" when no windows exist).
std::string sizUlmeckArgs(const char *gds, const char *out, const char *polyWindows, int processors);
std::string sizSkervidArgs(const char *in, const char *scaled, double scale, const char *unit);
// False when a path holds a single quote (the text quotes with them).
bool sizPewlishArgs(const char *in, const char *scan, std::string *args);
std::string sizHaskirtArgs(const char *in, const char *out, const char *cfg, const char *scan);

// The layer suffix of the output name: "_2_5" for shown layers 2 and 5, "_1__9" for five or
// more from 1 to 9, empty for none.
std::string sizLayerSuffix();
// Output file k (from 0) of a run: the name itself, or with multi-file output "_<k+1>" before
// its extension (".hvx" when it has none).
std::string sizGerberOutputName(const char *outputName, int k, bool multiFile);

// The aperture file for the engine: path's lines without TUNIT, FLASH, ARCRES, ARCSAG, then
// those of the settings, written to an exclusive temporary name in the work directory and
// moved to path. 1, or 0 after "Cannot open %s".
int sizWriteUnionAptFile(const char *aptPath, const char *path, const char *units);
// The DXF writer's configuration. 0, or -1 when the file cannot be created.
int sizWriteDxfConfig(const char *path);
// Whether an in-use DCPointer record stands in the D-code slots.
bool sizHasExtendedApertures();
// The engine's keys in the job's [General] section: gbrformat by the dialect, gdsfile, gdsunit
// by the aperture units, scale 1.000.
void sizWriteJobKeys(const char *job, const char *gds);
