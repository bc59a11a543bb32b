// Layer numbers as the user sees them: a layer file named "@<n>..." or "~<n>..." carries
// its number n; any other layer is numbered by its position.
#include <cstdlib>
#include <cstring>

#include "viewer/data/layer_table.h"
#include "viewer/display/display_api.h"

int selLayerNumber(int layerIndex)
{
    if (layerIndex < 0 || layerIndex >= MAX_LAYERS) return layerIndex + 1;
    const char *path = gLayerTable[layerIndex].path;
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    if ((name[0] == '@' || name[0] == '~') && name[1] == '<') {
        const char *close = std::strchr(name + 2, '>');
        if (close) {
            int value = 0;
            for (const char *p = name + 2; p < close && *p >= '0' && *p <= '9'; ++p)
                value = value * 10 + (*p - '0');
            return value;
        }
    }
    return layerIndex + 1;
}
