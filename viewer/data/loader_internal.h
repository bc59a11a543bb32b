// Seam between the loader's two halves: the reader side (commands to elements) and the run
// over the tables. The Gerber reader's and the aperture table's headers do not go together
// in one file, so each half reaches the other's only through these calls.
#pragma once

#include <cstdint>

#include "platform/sys/wintypes.h"

struct LdrHeader {
    const char *format, *suppressLeading, *suppressTrailing, *arcRes, *cirAng, *absolute, *units, *macFile;
};

// Table side.
LdrHeader ldrAptHeader();
void ldrMarkAptUsed(int index);
int ldrResolveDcode(int index, int layer);

// Reader side.
void ldrReaderSection(int64_t start, int64_t end);
void ldrReaderOffset(double dx, double dy);
void ldrReaderFormat(const char *format);
const char *ldrMaskLayerName();
void ldrSetCustomSwitch(int on);
// Top structure of the library written last (the structure that the load began).
int32_t ldrLastTopStructure();
void ldrShowMessage(HWND owner, const char *text);
bool ldrBeginRun();
void ldrEndRun();
