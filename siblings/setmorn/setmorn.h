// setmorn: the assembly library that builds one RS-274X file from RS-274D layer files and the
// aperture file they are drawn with (linked at build time). Ordinal 1 begins (work directory,
// mode), ordinal 2 assembles, ordinal 3 ends.
#pragma once

#include <cstdint>

constexpr int SETMORN_PATH_BYTES = 324;

// One layer file, drawn dark (paint 1) or clear (paint 0).
struct OutputLayerEntry {
    char path[SETMORN_PATH_BYTES];  // empty: unused
    int32_t paint;
};

// Results of ordinal 2.
constexpr int32_t SETMORN_DONE = 0;
constexpr int32_t SETMORN_NO_OUTPUT = 1;     // the output cannot be written
constexpr int32_t SETMORN_NO_APERTURES = 2;  // the aperture file cannot be read
constexpr int32_t SETMORN_BAD_LAYER = 3;     // + i: entry i cannot be read with the aperture file

extern "C" {
int32_t setmorn_ordinal_1(const char *workDir, int32_t mode);
// The layers in order, each after %LPD or %LPC by its paint flag, read with the aperture file
// aptList (the job's, or the converter's ".atp"): its format, units and apertures head the
// output. A SETMORN_* result; nothing is left under the output's name unless it is done.
int32_t setmorn_ordinal_2(const OutputLayerEntry *entries, const char *aptList, const char *output,
                          int32_t reserved1, int32_t reserved2, int32_t count);
int32_t setmorn_ordinal_3();
// Why the last ordinal 2 failed: for a layer, what in it (its entry is in the result); ""
// after one that was done.
const char *setmorn_last_error();
}
