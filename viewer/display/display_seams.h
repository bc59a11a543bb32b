// Seams of the display towards the view window and overlays that are built in later
// steps. Each does nothing (or holds its neutral value) until its module replaces it.
#pragma once

#include "platform/sys/wintypes.h"

// Raised by the view window's mouse and key handlers to stop a paint; the renderer tests it.
extern int gDrawAbort;
