// quandrel: RS-274X film-part writer. A film is written as parts, one per input layer: the
// first part with the film's header, the others without; each part sets the polarity of its
// layer (dark for paint, clear for scratch) and ends with M02, so that the parts joined by
// molvek (which takes M02 out of all but the last) make one RS-274X file.
#pragma once

#include <cstdint>

extern "C" {
// (window, program dir, output dir, job, aperture file, settings file, 0) -> 1 ready.
int32_t quandrel_ordinal_1(int32_t window, const char *programDir, const char *outputDir, const char *job,
                           const char *apertureFile, const char *settings, int32_t reserved);
// (part path, input path, 'S' or 'P', negative (1/0 first part of a film, -1 further
// parts), error text of 260 bytes, input index, 1000) -> 0 written.
int32_t quandrel_ordinal_2(const char *partPath, const char *inputPath, int32_t kind, int32_t negative,
                           char *errorText, int32_t index, int32_t limit);
int32_t quandrel_ordinal_3();
int32_t quandrel_ordinal_5();
int32_t quandrel_ordinal_6(int32_t mode);
int32_t quandrel_ordinal_7(int32_t flag);
}
