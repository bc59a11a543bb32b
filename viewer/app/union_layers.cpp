/*
 * Reads gLayerTable for the union: counts the layers that take part and writes their tokens as
 * text. A member entry is not counted or listed by itself; its tokens come out with the layer it
 * follows in the table.
 */
#include "viewer/app/union_layers.h"

#include <cstdio>
#include <cstring>

#include "viewer/app/app_settings.h"
#include "viewer/data/layer_table.h"

namespace {

bool shownWithPath(const LayerEntry &l) { return l.path[0] != '\0' && l.shown; }

// "+n" for paint and negative layers, "-n" for scratch; Reversal swaps them.
void appendToken(char *buffer, size_t size, int mode, LayerPolarity polarity, int number)
{
    // Each call appends at the terminator; a token that does not fit is cut short, not written
    // past the end.
    size_t used = strlen(buffer);
    if (used >= size) return;
    if (mode == 1) {
        snprintf(buffer + used, size - used, "p%d;", number);
        return;
    }
    bool plus = polarity != POLARITY_SCRATCH;
    if (gSizing.reversal) plus = !plus;
    snprintf(buffer + used, size - used, "%c%d", plus ? '+' : '-', number);
}

}  // namespace

int sizCountVisibleLayers()
{
    int n = 0;
    for (const LayerEntry &l : gLayerTable)
        if (shownWithPath(l) && !lyrIsMemberEntry(l.path)) n++;
    return n;
}

int sizCountOutputLayers() { return sizCountVisibleLayers(); }

int sizBuildBoolLayerList(int layer, char *buffer, size_t size, int mode)
{
    const LayerEntry &l = gLayerTable[layer];
    bool member = lyrIsMemberEntry(l.path);
    if (!buffer) {
        if (member) return 1;
        return mode == -1 && l.polarity == POLARITY_SCRATCH ? 1 : 0;
    }
    if (member) return 1;
    if (size == 0) return 0;
    buffer[0] = '\0';
    // In mode 0, paint layer 0 followed by a shown paint member and a shown scratch member gives
    // "+1+2-3", and "-1-2+3" with Reversal on.
    if (l.polarity != POLARITY_SCRATCH) appendToken(buffer, size, mode, l.polarity, layer + 1);
    int counter = layer + 2;
    for (int m = layer + 1; m < MAX_LAYERS && lyrIsMemberEntry(gLayerTable[m].path); ++m) {
        if (!gLayerTable[m].shown) continue;
        appendToken(buffer, size, mode, gLayerTable[m].polarity, counter++);
    }
    return 0;
}
