// setmorn: the assembly library that builds one RS-274X file from the converter's layer files
// (linked at build time). Ordinal 1 begins (work directory, mode), ordinal 2 assembles,
// ordinal 3 ends.
#pragma once

#include <cstdint>

constexpr int SETMORN_PATH_BYTES = 324;

// One layer file of the converter, drawn dark (paint 1) or clear (paint 0).
struct OutputLayerEntry {
    char path[SETMORN_PATH_BYTES];  // empty: unused
    int32_t paint;
};

extern "C" {
int32_t setmorn_ordinal_1(const char *workDir, int32_t mode);
// The layers in order, each after %LPD or %LPC by its paint flag, with the apertures of the
// aperture list (the converter's ".atp"), into output. 0, or 1 when a file cannot be read
// or the output cannot be written (nothing is left under its name then).
int32_t setmorn_ordinal_2(const OutputLayerEntry *entries, const char *aptList, const char *output,
                          int32_t reserved1, int32_t reserved2, int32_t count);
int32_t setmorn_ordinal_3();
}
