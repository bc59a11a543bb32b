// Services of the display that the layer loader calls, as replaceable hooks: the display
// installs its own; the defaults let the loader run without one (no-op display hooks, and
// an aperture-usage walk over the layout database).
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

// Marks in used[] (APT_SLOTS ints) every aperture a library's elements select.
typedef void (*LdrWalkAperturesFn)(HGLOBAL library, int topStructure, int32_t *used);
extern LdrWalkAperturesFn gLdrWalkApertures;
// Display resolution and pick tolerance from the coordinate divisor.
extern void (*gLdrViewSetResolution)(int32_t divisor);
extern void (*gLdrDrawSetPickTolerance)(int32_t divisor);
// Erases the query marker.
extern void (*gLdrXorMarker)();
// Sends a command to the aperture windows (816 after each layer, 812 at the end).
extern void (*gLdrApertureCommand)(UINT command);
// Layer colours for generated mask-layer entries (8 slots).
extern const COLORREF *gLdrColorTable;

constexpr UINT LDR_CMD_UNDEFINED_APERTURES = 816;
constexpr UINT LDR_CMD_HIGHLIGHT_APERTURES = 812;

// The default walk: every element of the library that carries an aperture.
void ldrWalkLibraryApertures(HGLOBAL library, int topStructure, int32_t *used);
