// Gateways to the two sibling libraries the viewer reaches: plovenk, the import library
// (aperture and job imports, the film view, MDA Gerber import), and molvek, the Gerber
// concatenation library. Each call loads its library by absolute path from the program
// directory, calls it through ordinal exports and unloads it again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/wintypes.h"

// Texts handed to plovenk; what each place means depends on the export (see the callers).
struct ImportDllArgs {
    char *text[5];
};
// The one block all callers fill just before a call.
extern ImportDllArgs gImportDllArgs;

// Exports of plovenk.
constexpr int IMP_EXPORT_INIT = 3;
constexpr int IMP_EXPORT_IMPORT = 1;
constexpr int IMP_EXPORT_FILMS = 2;
constexpr int IMP_EXPORT_GERBER = 6;

// What impCallImportDll gives when the library or an export is missing: above 0, so that
// callers taking a value not above 0 as success see the failure.
constexpr int32_t IMP_RESULT_UNAVAILABLE = 0x7fff0001;

constexpr const char *IMP_LIBRARY_NAME = "plovenk.dll";
constexpr const char *CAT_LIBRARY_NAME = "molvek.dll";
constexpr int CAT_LINE_MAX = 261;  // characters of a list line
constexpr int IMP_VIEWFILM_MAX = 515;
constexpr int IMP_FILMFMT_MAX = 519;
constexpr int IMP_GBRFORMAT_MAX = 515;

// Runs plovenk's initialisation and then export 1, 2 or 6 (any other value: only the
// initialisation). The library's result, or IMP_RESULT_UNAVAILABLE after its message when
// the library or an export is missing.
int32_t impCallImportDll(HWND window, ImportDllArgs *args, int which);
// The film view of gJobPath: 1 when it was run (whatever the library returned), 0 when the
// library or the export is missing, the job asks for no film view, or its control file is
// not a bare name.
int impViewJobFilms();

// True for a name that may be joined to the program directory as a library, module or
// control file: not empty, no directory separator, not "." or "..".
bool impIsBareName(const char *name);
// pathJoin(gProgramDir, name) into out (260 bytes) when the name is bare; 0 otherwise.
int impProgramFilePath(const char *name, char *out, size_t outSize);

// Concatenation of the shown layers.
int catOpenList(const char *output);
int catAddLine(const char *path);
int catRun();
// The export's own list.
int catExpOpenList(const char *output);
int catExpAddLine(const char *path);
int catExpRun();
// The shown layers with a plain path (no "@<" member nor "~<" generated entry) joined into
// output: 1 when molvek reported success.
int catVisibleLayers(const char *output);
