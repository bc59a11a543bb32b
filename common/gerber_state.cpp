// Gerber reader state around a nested file: the outer file's handle, buffers and reading
// state are taken out of the reader before a nested file is opened and put back after it
// is closed, so that the outer file continues exactly where it stopped. The buffers change
// hands by their pointers; nothing is copied or moved.
#include <cstdlib>

#include "common/gerber_internal.h"
#include "common/gerber_reader.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"

namespace {

GerberReader gSavedReader;
bool gStateSaved = false;

// Releases what the reader holds now (the nested file's leftovers, normally nothing once
// gbrClose has run).
void releaseReader(GerberReader &r)
{
    if (r.file) CloseHandle(r.file);
    r.file = HANDLE();
    gbrReleaseBuffers(r);
}

}  // namespace

int gbrSaveReaderState()
{
    if (gStateSaved) return 1;
    GerberReader &r = gGerberReader;
    gSavedReader = r;
    gStateSaved = true;
    // The reader no longer owns them: gbrOpen allocates fresh ones for the nested file and
    // gbrClose releases those, never the outer file's.
    r.file = HANDLE();
    r.readHandle = HGLOBAL();
    r.readBuffer = nullptr;
    r.paramHandle = HGLOBAL();
    r.paramBuffer = nullptr;
    r.paramLength = 0;
    r.blockText = nullptr;
    r.blockCapacity = r.blockLength = 0;
    r.replay = nullptr;
    r.replaying = 0;
    r.pos = r.end = r.textFrom = nullptr;
    r.savedPos = r.savedEnd = nullptr;
    r.deferredByte = -1;
    r.curPending = 0;
    r.settings.blockEnd = 0;
    // Cleared so that afterwards it tells whether the nested file gave a polarity.
    r.polarityGiven = 0;
    return 0;
}

int gbrRestoreReaderState()
{
    if (!gStateSaved) return 1;
    GerberReader &r = gGerberReader;
    releaseReader(r);
    // What the nested file set of these stays in force. Every file starts dark and
    // unmirrored, so only a polarity or mirror the nested file gave replaces the outer one.
    const bool nestedPolarity = r.polarityGiven != 0;
    const int32_t polarity = nestedPolarity ? r.polarity : gSavedReader.polarity;
    const int32_t polarityGiven = nestedPolarity ? 1 : gSavedReader.polarityGiven;
    const bool nestedMirror = r.settings.mirrorX != 1 || r.settings.mirrorY != 1;
    const int mirrorX = nestedMirror ? r.settings.mirrorX : gSavedReader.settings.mirrorX;
    const int mirrorY = nestedMirror ? r.settings.mirrorY : gSavedReader.settings.mirrorY;
    const int32_t integerPower = r.settings.integerPower;
    const int integerDigits = r.settings.integerDigits, decimalDigits = r.settings.decimalDigits;
    const int trailingZeros = r.settings.trailingZeros;
    const int32_t offsetX = r.settings.offsetX, offsetY = r.settings.offsetY;
    GerberStepRepeat *const stepRepeat = r.stepRepeat;
    r = gSavedReader;
    r.polarity = polarity;
    r.polarityGiven = polarityGiven;
    r.settings.mirrorX = mirrorX;
    r.settings.mirrorY = mirrorY;
    r.settings.integerPower = integerPower;
    r.settings.integerDigits = integerDigits;
    r.settings.decimalDigits = decimalDigits;
    r.settings.trailingZeros = trailingZeros;
    r.settings.offsetX = offsetX;
    r.settings.offsetY = offsetY;
    r.stepRepeat = stepRepeat;
    gSavedReader = GerberReader();
    gStateSaved = false;
    return 0;
}
