// An import library with its initialisation and its import export but without the film view
// and the Gerber import, for the gateway's missing-export messages.
#include <cstdint>

extern "C" int32_t plovenk_ordinal_3(const char *, const char *) { return 0; }
extern "C" int32_t plovenk_ordinal_1(int32_t, char *, char *, char *, char *output)
{
    // Hands back a path, as an import does into place 4's buffer.
    if (output) {
        const char text[] = "partial.apt";
        for (unsigned k = 0; k < sizeof text; k++) output[k] = text[k];
    }
    return -3;
}
