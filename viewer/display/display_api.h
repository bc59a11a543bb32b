// Operations of the display that the application calls and that later steps build; only
// declared here, so that callers are written against one signature each. The renderer's
// drawLibrary is in layer_render.h.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

struct SelRequest;  // the select engine's request (bits to set or clear, width, datatype)

// Sets or clears marks on the elements of every loaded library by the flag word; request
// may be null, usage null means the aperture table's own usage array. Returns 0.
int selApply(int flags, SelRequest *request, int *usage);
// Applies gMode274 and gFire9000 to the loaded elements.
void selApplyDisplayMode();
// The layer number shown for a layer index: the number after a leading '@' or '~' of its
// name, else index + 1.
int selLayerNumber(int layerIndex);
// Shows (1) or hides (0) the cross-hair cursor, only when the state changes; a position
// becomes the cursor's position, null keeps the stored one. Calls are balanced.
void viewXorCursor(int on, const POINT *position);
