// Stand-ins for the translation step until it is built: no RS-274X preparation (as when
// zentrap is absent), run lists that are just the reset aperture table, and layer passes
// that write nothing.
#include "engine/uni_aptconfig.h"
#include "engine/uni_translate.h"

UniTranslationState gUniTranslation;

void uniPrepareRs274xLayers() {}

void uniCleanupPreparation() {}

void uniInitRunLists()
{
    uniResetApertureTable();
}

void uniFreeRunLists()
{
    uniResetApertureTable();
}

int uniTranslateLayer(const char *, const char *, const char *, char *nameBuffer)
{
    if (nameBuffer) nameBuffer[0] = '\0';
    return 0;
}
