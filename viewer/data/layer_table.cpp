// Layer table of the viewer and the missing-file list that reading a job fills.
#include "viewer/data/layer_table.h"

#include <cstring>

#include "common/helpers.h"
#include "platform/sys/files.h"

// Value-initialised, so the table is zeroed storage with no start-up initialiser.
LayerEntry gLayerTable[MAX_LAYERS]{};
LayerMissingList gLayerMissingFiles;
char gJobAptCaption[LAYER_CAPTION_BYTES];

// Resets only the path and colour; the other fields, including the library and picture handles,
// keep their values. An index outside the table is ignored.
void lyrClearEntry(int index)
{
    if (index < 0 || index >= MAX_LAYERS) return;
    LayerEntry &e = gLayerTable[index];
    // Clearing the whole buffer also wipes the label stored behind the path's NUL.
    memset(e.path, 0, sizeof e.path);
    e.color = RGB(255, 255, 255);
}

// Leaves library, topStructure and picture as they are, so no handle is released here.
void lyrClearTable()
{
    for (LayerEntry &e : gLayerTable) {
        memset(e.path, 0, sizeof e.path);
        e.shown = 0;
        e.polarity = POLARITY_PAINT;
        e.color = RGB(255, 255, 255);
        e.fillPattern = 0;
        e.needsLoad = 1;
    }
}

bool lyrIsMemberEntry(const char *t) { return t[0] == '@' && t[1] == '<'; }
bool lyrIsGeneratedEntry(const char *t) { return t[0] == '~' && t[1] == '<'; }

bool lyrIsInputFile(const char *path)
{
    for (const LayerEntry &l : gLayerTable)
        if (l.path[0] && !lyrIsMemberEntry(l.path) && !lyrIsGeneratedEntry(l.path) &&
            pathIsSameFile(path, l.path) == 1)
            return true;
    return false;
}

const char *lyrDisplayName(const char *entryText)
{
    if (!lyrIsMemberEntry(entryText) && !lyrIsGeneratedEntry(entryText)) return entryText;
    // The label follows the path's terminator inside the same 324-byte entry.
    size_t len = strnlen(entryText, LAYER_PATH_BYTES - 1);
    // For "@<a", NUL, "Top", len is 3 and the label starts at offset 4. A prefixed text must
    // therefore come with its whole entry buffer, not as a copy of the path alone.
    const char *label = entryText + len + 1;
    return label[0] ? label : entryText;
}

// Stops at the lowest layer whose file is missing. When none is, *layerOut stays unwritten, so
// test *missingOut first.
void lyrFindMissingFile(int *missingOut, int *layerOut)
{
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const char *p = gLayerTable[i].path;
        if (!p[0] || lyrIsMemberEntry(p) || lyrIsGeneratedEntry(p)) continue;
        // Any failed query counts as missing, while an existing directory passes.
        if (GetFileAttributesA(p) == INVALID_FILE_ATTRIBUTES) {
            if (missingOut) *missingOut = 1;
            if (layerOut) *layerOut = i;
            return;
        }
    }
    if (missingOut) *missingOut = 0;
}

void lyrAddMissingFile(int layer, const char *path)
{
    if (gLayerMissingFiles.count >= MAX_LAYERS) return;
    LayerMissingFile &m = gLayerMissingFiles.entry[gLayerMissingFiles.count++];
    m.layer = layer;
    size_t n = strnlen(path, sizeof m.path - 1);
    memcpy(m.path, path, n);
    m.path[n] = 0;
}

// Old entries stay in memory; count alone decides which are valid.
void lyrClearMissingFiles() { gLayerMissingFiles.count = 0; }
