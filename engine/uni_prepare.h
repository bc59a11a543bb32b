// RS-274X preparation of the translation engine: job layers whose format statement the
// engine cannot read are rewritten by trennox beside the job, and zentrap then scans every
// layer into a new job and aperture file that the run adopts; afterwards the generated files
// are deleted.
#pragma once

#include <cstdint>

#include "engine/uni_layers.h"
#include "engine/uni_options.h"

struct UniPreparedLayer {
    char jobPath[UNI_MAX_LAYERS][UNI_PATH_SIZE];  // empty: a free slot
    char rewrittenPath[UNI_MAX_LAYERS][UNI_PATH_SIZE];
    int32_t rewritten[UNI_MAX_LAYERS];
    int32_t rewrittenCount;
    int32_t adopted;  // the job and configuration paths name zentrap's files
};

extern UniPreparedLayer gUniPrepared;

// The unit keys of an aperture file for zentrap's command line.
struct UniAptUnitKeys {
    double arcRes;
    double arcSag;
    char unit[16];
};

extern UniAptUnitKeys gUniAptUnits;

// The engine's build of the viewer's format check: true when the file's format statement
// has decimal digits outside 1 to 6 or more than 8 digits in all.
int uniFormatNeedsRewrite(const char *path);
// The number of slots filled.
int uniCollectJobLayers();
void uniRunZentrapImport();
void uniReadAptUnitKeys(const char *path);
void uniDeletePreparedFiles();
// The name of a slot's rewritten copy in the job directory: the layer's file name with
// "_rstvl_rw.hvx" for its extension, with a counter after the stem when an earlier slot's
// copy has that name already.
void uniRewrittenPath(int slot, char *out);
