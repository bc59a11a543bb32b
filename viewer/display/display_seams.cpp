// Neutral definitions of the display's seams (see display_seams.h).
#include "viewer/display/display_seams.h"

int gDrawAbort = 0;
