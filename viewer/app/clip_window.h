// The clip-window file: rectangles the viewer hands to the translation engine ("-clip:") and
// to its DXF variant, each line five integers "id x1 y1 x2 y2". Window lines (id 0 or more)
// limit what is translated; aperture lines (id below 0) give the box of each custom aperture
// a loaded layer uses, so that the engine can test its flashes against the windows.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/app_services.h"
#include "platform/sys/wintypes.h"

struct ApertureRecord;

// A window line as written.
struct ClipWindowLine {
    int32_t id;
    int32_t x1, y1, x2, y2;
};

// For a DCPointer record of the union writer: the aliases it stands for, as pairs of (the
// slot the export gave the alias, the slot of the record it names). Null: none are written.
typedef int (*ClipAliasLister)(int slot, int (*pairs)[2], int max);

// How the aperture lines are taken.
struct ClipApertureRules {
    bool customOnly;              // only records of type Custom are taken (the extraction)
    ClipAliasLister listAliases;  // DCPointer records expanded through it (the union)
};

// Writes one custom aperture's line: the record of `slot` when `record` is null (nothing when
// it is absent or not in use). Only a Custom record with a string writes; the id is
// -(base + 1010) in pass 0 and the record's own id in pass 1.
void sizWriteClipApertures(FILE *stream, int base, int slot, const ApertureRecord *record, int pass);

// Creates the file ("clipws.tmp" in the work directory in debug mode, else a free temporary
// name there) and writes the window lines, then the aperture lines of both passes. 1 and the
// path in outPath (APP_PATH_MAX bytes); 0 when the file cannot be created or written, with
// the attempted path in failedPath when given (nothing is left behind).
int clipWriteFile(const ClipWindowLine *windows, int count, const ClipApertureRules &rules, char *outPath,
                  char *failedPath);

// The union run's file: one window line, id 1, and the aperture lines with DCPointer alias
// lists expanded through the lister. 1 and the path, or 0 after an error box owned by the
// main window that names the file.
int sizWriteClipFile(const XtrRect &unionWindow, ClipAliasLister aliases, char *outPath);
