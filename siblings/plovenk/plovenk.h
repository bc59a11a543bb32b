// plovenk: the import library. Ordinal 3 initialises it; ordinals 1 (aperture and job
// imports), 2 (film view) and 6 (MDA Gerber import) have no import behind them yet and
// report that to the user, returning a failure result.
#pragma once

#include <cstdint>

// Results.
constexpr int32_t PLOVENK_OK = 0;
constexpr int32_t PLOVENK_NOT_AVAILABLE = 1;  // the import or view is not provided
constexpr int32_t PLOVENK_BAD_ARGUMENTS = 2;  // a required text is missing

// Texts of the boxes the exports show (no caption beyond "plovenk", warning icon).
constexpr const char *PLOVENK_IMPORT_TEXT = "Import with module '%s' is not available.";
constexpr const char *PLOVENK_FILMS_TEXT = "The film view of job '%s' is not available.";
constexpr const char *PLOVENK_MDA_TEXT =
    "MDA Gerber files cannot be imported: the MDA format is not supported.";
constexpr const char *PLOVENK_CAPTION = "plovenk";

extern "C" {
// (program stem, settings file): 0 when both are given.
int32_t plovenk_ordinal_3(const char *programStem, const char *settingsPath);
// (owner window, import module, program directory, work directory, output).
int32_t plovenk_ordinal_1(int32_t window, char *module, char *programDir, char *workDir, char *output);
// (owner window, film control file, program directory, work directory, result path, job).
int32_t plovenk_ordinal_2(int32_t window, char *control, char *programDir, char *workDir, char *result,
                          char *job);
// (owner window, control file, program directory, work directory, aperture file, files).
int32_t plovenk_ordinal_6(int32_t window, char *control, char *programDir, char *workDir, char *aptFile,
                          char *files);
}
