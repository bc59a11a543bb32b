// brisnet: MDA film writer. A film is a chain of part files starting at the film file; each
// part names the next one, "-" ending the chain.
#pragma once

#include <cstdint>

extern "C" {
int32_t brisnet_ordinal_1(int32_t window, const char *programDir, const char *outputDir, const char *job,
                          const char *apertureFile, const char *settings, int32_t reserved);
// (output, input, next part name or "-", 'S' or 'P', 1, negative, error text of 260 bytes,
// 1000, addressability, status out) -> 0 written.
int32_t brisnet_ordinal_2(const char *outputPath, const char *inputPath, const char *nextPart, int32_t kind,
                          int32_t one, int32_t negative, char *errorText, int32_t limit,
                          int32_t addressability, int32_t *status);
int32_t brisnet_ordinal_3();
}
