// crennik: the VAPE translation library the viewer loads for its "Model 714 VAPE" item.
// Ordinal 411 initialises it; ordinal 1 translates one layer.
#pragma once

#include <cstdint>

extern "C" {
// Fills the two words (the viewer reads neither); 0 when the library is ready.
int32_t crennik_ordinal_411(int32_t *first, int32_t *second);
// count 6 and {"-apt", aperture file, layer file, "-out", output file, "-x", null}: writes the
// output; 0 done, 99 the layer file was changed and wants loading again, other: failure.
int32_t crennik_ordinal_1(int32_t count, const char **argv);
}
