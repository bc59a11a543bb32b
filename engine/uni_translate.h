// The translation step as the driver sees it: the RS-274X preparation, the run lists and
// one call per layer pass. Pass indexes 0 and up translate the layer at that list
// position; -2 writes the limits, -3 one record per layer tag, -4 closes the library.
#pragma once

#include <cstdint>

struct UniTranslationState {
    int32_t passIndex;
    int32_t aliasKeyBase;
    int32_t sectionStart;   // byte offset of the layer's data in its file
    int32_t sectionEnd;     // offset of the next node (0: to the end of the file)
};

extern UniTranslationState gUniTranslation;

void uniPrepareRs274xLayers();
void uniCleanupPreparation();
void uniInitRunLists();
void uniFreeRunLists();
// 0, -1 after a cancel, or a message number; on failure the name buffer (260 characters)
// holds the file name the message goes with.
int uniTranslateLayer(const char *kdvPath, const char *layerPath, const char *tag,
                      char *nameBuffer);
