// The drawing pen of a layer: paint layers draw in their colour, scratch and negative
// layers (and the background pen, layer -1) in the view background's palette slot.
#include "viewer/data/layer_table.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"

void drawSelectLayerPen(HDC dc, int layer)
{
    if (layer < 0) {
        gdiSelectSlot(dc, PEN_SLOT_BACKGROUND);
        return;
    }
    if (layer >= MAX_LAYERS) return;
    const LayerEntry &e = gLayerTable[layer];
    if (e.polarity == 1) gdiSelectColour(dc, e.color);
    else if (e.polarity == 0 || e.polarity == -1) gdiSelectSlot(dc, PEN_SLOT_BACKGROUND);
}
