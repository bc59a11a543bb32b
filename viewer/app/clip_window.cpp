// The clip-window file's writer, shared by the union run and the DXF extraction: the file's
// name and creation, the window lines, and one pass over the aperture table per kind of
// record for the boxes of the custom apertures that loaded layers use.
#include "viewer/app/clip_window.h"

#include <cstring>

#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/textfile.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/ldb_read.h"
#include "viewer/display/layer_render.h"

namespace {

constexpr int CLIP_ALIAS_MAX = 1024;

// The box of the custom aperture's top structure, corner by corner turned by its orientation
// and left in that order (x1 may exceed x2); false when the aperture has no library.
bool clipCustomBox(const ApertureRecord &r, int32_t box[4])
{
    if (r.sizeY < 0 || r.sizeY >= APT_CUSTOM_MAX) return false;
    const CustomApertureEntry &c = gCustomApertureTable[r.sizeY];
    GlobalLockGuard lock(c.library);
    auto *lib = lock.get<LayoutLibrary>();
    if (!lib) return false;
    LdbStructureRef st = ldbFindStructureRef(lib, c.topStructure);
    if (!st) return false;
    POINT a = drawOrient(POINT{st->bbox[0], st->bbox[1]}, c.orientation);
    POINT b = drawOrient(POINT{st->bbox[2], st->bbox[3]}, c.orientation);
    box[0] = a.x;
    box[1] = a.y;
    box[2] = b.x;
    box[3] = b.y;
    return true;
}

// A slot of the pass that the file takes: used by a loaded layer (the D-code slots; the
// extended records exist only for loaded layers), in use, and with a string in pass 0 or a
// negative id in pass 1.
bool clipSlotTaken(int slot, int pass, bool customOnly, ApertureRecord *r)
{
    if (pass == 0 && !gAptUsed[slot]) return false;
    if (!aptGetRecord(slot, r) || !r->inUse) return false;
    if (customOnly && r->type != APT_CUSTOM) return false;
    return pass == 0 ? r->stringIndex >= 0 : r->tool < 0;
}

bool clipWriteApertureLines(FILE *f, const ClipApertureRules &rules)
{
    ApertureRecord r;
    for (int pass = 0; pass < 2; ++pass) {
        const int first = pass == 0 ? 0 : APT_EXT_FIRST;
        const int end =
            pass == 0 ? APT_SLOTS : (gExtApertureEnd < APT_TABLE_SIZE ? gExtApertureEnd : APT_TABLE_SIZE);
        for (int slot = first; slot < end; ++slot) {
            if (!clipSlotTaken(slot, pass, rules.customOnly, &r)) continue;
            if (r.type == APT_DCPOINTER) {
                if (!rules.listAliases) continue;
                static int pairs[CLIP_ALIAS_MAX][2];
                const int n = rules.listAliases(slot, pairs, CLIP_ALIAS_MAX);
                for (int k = 0; k < n && k < CLIP_ALIAS_MAX; ++k)
                    sizWriteClipApertures(f, pairs[k][0], pairs[k][1], nullptr, pass);
                continue;
            }
            sizWriteClipApertures(f, slot, slot, &r, pass);
        }
    }
    return !std::ferror(f);
}

}  // namespace

void sizWriteClipApertures(FILE *stream, int base, int slot, const ApertureRecord *record, int pass)
{
    ApertureRecord own;
    if (!record) {
        if (!aptGetRecord(slot, &own) || !own.inUse) return;
        record = &own;
    }
    if (record->type != APT_CUSTOM || record->stringIndex < 0) return;
    int32_t box[4];
    if (!clipCustomBox(*record, box)) return;
    const int32_t id = pass == 0 ? -(base + 1010) : record->tool;
    std::fprintf(stream, "%d %ld %ld %ld %ld\n", (int)id, (long)box[0], (long)box[1], (long)box[2],
                 (long)box[3]);
}

int clipWriteFile(const ClipWindowLine *windows, int count, const ClipApertureRules &rules, char *outPath,
                  char *failedPath)
{
    char path[APP_PATH_MAX] = "";
    FILE *f = nullptr;
    if (gDebugLevel) {
        pathJoin(path, gWorkDir, "clipws.tmp");
        f = sysFopenText(path, "w+t");
    } else if (pathCreateTempFileIn(gWorkDir, path)) {
        // The name is reserved by its exclusive creation; the text layer writes it again.
        f = sysFopenText(path, "w+t");
    }
    if (!f) {
        // No free name could be made: the directory it was to go to is what can be named.
        if (failedPath) appCopy(failedPath, APP_PATH_MAX, path[0] ? path : gWorkDir);
        if (!gDebugLevel && path[0]) DeleteFileA(path);
        return 0;
    }
    for (int i = 0; i < count; ++i)
        std::fprintf(f, "%d %ld %ld %ld %ld\n", (int)windows[i].id, (long)windows[i].x1, (long)windows[i].y1,
                     (long)windows[i].x2, (long)windows[i].y2);
    const bool ok = clipWriteApertureLines(f, rules);
    if (std::fclose(f) != 0 || !ok) {
        if (failedPath) appCopy(failedPath, APP_PATH_MAX, path);
        DeleteFileA(path);
        return 0;
    }
    appCopy(outPath, APP_PATH_MAX, path);
    return 1;
}

int sizWriteClipFile(const XtrRect &unionWindow, ClipAliasLister aliases, char *outPath)
{
    const ClipWindowLine line = {1, unionWindow.x1, unionWindow.y1, unionWindow.x2, unionWindow.y2};
    char failed[APP_PATH_MAX] = "";
    if (clipWriteFile(&line, 1, ClipApertureRules{false, aliases}, outPath, failed)) return 1;
    char text[APP_PATH_MAX + 64];
    std::snprintf(text, sizeof text, "Unable to create the clip windows file %s.", failed);
    MessageBoxA(gMainWnd, text, nullptr, MB_OK | MB_ICONSTOP);
    return 0;
}
