// The layer loader's run over the layer table and the custom apertures: which entries
// load, in which parts, and what is recorded for the other modules after each load.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/sys/memory.h"
#include "platform/win/window.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/data/loader_internal.h"
#include "viewer/data/loader_seams.h"

// Walks the layer table from the first entry, loads the files marked for loading in byte sections,
// and then loads the marked custom apertures. ldrCollectMembers fills the shared gMembers list,
// which cuts one file into parts. Each part goes through the reader's section and offset settings
// into ldrLoadGerberFile, and the resulting library and top structure are stored in the table.
// Aperture use is gathered on the way in gAptUsed for the run and in gLoadAptUsed for the layer
// just loaded. Loading takes place between ldrBeginRun and ldrEndRun.
static_assert(LDR_APT_SLOTS == APT_SLOTS, "aperture usage arrays differ in size");

// Hands out pointers to the aperture table's own settings without copying the text, so a setting
// changed for one load is seen through them and has to stay in place while the header is in use.
LdrHeader ldrAptHeader()
{
    return LdrHeader{gAptFormat,   gAptSuppressLeading, gAptSuppressTrailing, gAptArcRes, gAptCirAng,
                     gAptAbsolute, gAptUnits,           gAptMacFile};
}

void ldrMarkAptUsed(int index)
{
    // Indexes outside 0 to APT_SLOTS - 1 are dropped silently, so callers need no range check of
    // their own.
    if (index >= 0 && index < APT_SLOTS) gAptUsed[index] = 1;
}

int ldrResolveDcode(int index, int layer) { return aptResolveLayerDcode(index, layer); }

namespace {
// Member list of the entry being loaded: entry indexes and byte offsets.
struct Member {
    int entry;
    int64_t offset;
};
// Holds the members of one file at a time, in table order; the next ldrCollectMembers call
// replaces them.
std::vector<Member> gMembers;

}  // namespace

// Finds the entries that continue the file of entryIndex, by a path prefix that carries its
// 1-based number. For entryIndex 2 the prefix is "@<3>:", and a path "@<3>:1500" gives a member
// starting at byte 1500.
void ldrCollectMembers(int entryIndex)
{
    gMembers.clear();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "@<%d>:", entryIndex + 1);
    const size_t plen = std::strlen(prefix);
    for (int k = entryIndex + 1; k < MAX_LAYERS; ++k) {
        const char *text = gLayerTable[k].path;
        const char *colon = std::strchr(text, ':');
        // The first path without a colon, an empty one included, ends the search; members behind
        // such an entry are not found.
        if (!colon) break;
        if (std::strncmp(text, prefix, plen) != 0) continue;
        gMembers.push_back(Member{k, std::strtoll(text + plen, nullptr, 10)});
    }
}

namespace {

// The owner stays disabled with the wait cursor for the whole run, on every way out.
struct LdrBusy {
    HWND owner;
    HCURSOR old;
    explicit LdrBusy(HWND w) : owner(w), old()
    {
        if (owner) EnableWindow(owner, FALSE);
        old = SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
    }
    ~LdrBusy()
    {
        SetCursor(old);
        if (owner) EnableWindow(owner, TRUE);
    }
};

}  // namespace

// Returns 0 when at least one library is present, be it newly loaded or kept from before, even if
// other loads failed. Returns 1 when memory ran out or nothing could be loaded, and -1 when there
// was nothing to do.
int ldrLoadAllLayers(HINSTANCE instance, HWND owner)
{
    LdrBusy busy(owner);
    bool any = false, attempted = false, failedAll = true;
    if (!ldrBeginRun()) {
        // Nothing was loaded: the caller must see a failure, not success.
        ldrShowMessage(owner, "System is out of memory");
        return 1;
    }
    std::fill(std::begin(gAptUsed), std::end(gAptUsed), 0);
    bool firstLoad = true;
    for (int e = 0; e < MAX_LAYERS; ++e) {
        LayerEntry &entry = gLayerTable[e];
        if (!entry.path[0] || lyrIsGeneratedEntry(entry.path)) continue;
        if (!entry.needsLoad) {
            // gAptUsed was cleared above, so layers that stay loaded have to be walked again.
            // Members loaded earlier in this run with their file also arrive here, since their
            // needsLoad is 0 by then.
            if (entry.library) {
                gLdrWalkApertures(entry.library, entry.topStructure, gAptUsed);
                any = true;
            }
            continue;
        }
        if (lyrIsMemberEntry(entry.path)) continue;  // loaded with its file's entry
        if (firstLoad) {
            // Reset only at the first layer that loads, so a run that reloads no layer keeps the
            // earlier counts.
            gLoadedPlainCount = gLoadedMemberCount = 0;
            firstLoad = false;
        }
        attempted = true;
        // A reload replaces the generated mask-layer entries of this file.
        char genPrefix[32];
        std::snprintf(genPrefix, sizeof genPrefix, "~<%d>:", e + 1);
        for (int g = 0; g < MAX_LAYERS; ++g)
            if (std::strncmp(gLayerTable[g].path, genPrefix, std::strlen(genPrefix)) == 0) {
                // The library is freed while the entry still holds its handle; the fields are
                // cleared afterwards so that nothing refers to freed memory.
                if (gLayerTable[g].library) ldbFreeLibrary(gLayerTable[g].library);
                lyrClearEntry(g);
                gLayerTable[g].library = HGLOBAL();
                gLayerTable[g].topStructure = 0;
                gLayerTable[g].needsLoad = 0;
            }
        ldrCollectMembers(e);
        const std::string path = entry.path;
        const size_t parts = gMembers.size() + 1;
        bool fileOpen = true;
        for (size_t k = 0; k < parts && fileOpen; ++k) {
            const int partEntry = k == 0 ? e : gMembers[k - 1].entry;
            int target = partEntry;
            int status = 0;
            const int64_t start = k == 0 ? 0 : gMembers[k - 1].offset;
            // A part ends where the next member starts, and -1 leaves the last one open. Members
            // at 1500 and 4000 give 0 to 1500, 1500 to 4000 and 4000 to -1, so offsets must rise
            // in table order.
            const int64_t end = k < gMembers.size() ? gMembers[k].offset : -1;
            while (true) {
                // A further pass for a mask layer goes on in the same section; setting it again is
                // left out on purpose.
                if (status != LDR_STATUS_MASK_LAYER) {
                    ldrReaderSection(start, end);
                }
                double dx = 0, dy = 0;
                // The offset is looked up by the file's entry e, so its members and mask layers
                // all shift alike.
                if (jobGetLayerOffset(&dx, &dy, e)) {
                    ldrReaderFormat(gAptFormat);
                    ldrReaderOffset(dx, dy);
                }
                const HGLOBAL lib = ldrLoadGerberFile(instance, owner, path.c_str(), e + 1, int(k), &status);
                // Cleared after each load, whether it succeeded or not, so the offset cannot carry
                // over to a file that has none.
                ldrReaderOffset(0, 0);
                if (!lib) {
                    // Later members are appended to part 0's library; without it they cannot load.
                    if (k == 0) fileOpen = false;
                    break;
                }
                gLayerTable[target].library = lib;
                gLayerTable[target].topStructure = ldrLastTopStructure();
                any = true;
                failedAll = false;
                const char *text = gLayerTable[partEntry].path;
                const char *at = std::strstr(text, "@<");
                int group = 0;
                if (at && std::sscanf(at, "@<%d>", &group) == 1 && group > 0 && group <= MAX_LAYERS) {
                    gLayerGroup[target + 1] = group;
                    // A file's own entry starts at -1 and drops by one for each layer loaded under
                    // it: with two members it ends at -3. Positive values in the members point
                    // back to it.
                    gLayerGroup[group]--;
                    gLoadedMemberCount++;
                } else {
                    gLayerGroup[target + 1] = -1;
                    gLoadedPlainCount++;
                }
                std::fill(std::begin(gLoadAptUsed), std::end(gLoadAptUsed), 0);
                gLdrWalkApertures(lib, gLayerTable[target].topStructure, gLoadAptUsed);
                // The usage array and this index must describe the new layer before the command
                // below is sent.
                gLoadLayerIndex = target;
                gLdrApertureCommand(LDR_CMD_UNDEFINED_APERTURES);
                gLayerTable[target].needsLoad = 0;
                appPoexOffForFile(path.c_str(), 1);
                if (status != LDR_STATUS_MASK_LAYER) break;
                // A mask layer takes the first empty entry behind the current one. With none left,
                // the load of this part ends here.
                int next = -1;
                for (int g = target + 1; g < MAX_LAYERS; ++g)
                    if (!gLayerTable[g].path[0]) {
                        next = g;
                        break;
                    }
                if (next < 0) break;
                LayerEntry &gen = gLayerTable[next];
                std::snprintf(gen.path, sizeof gen.path, "~<%d>:%s", e + 1, ldrMaskLayerName());
                gen.shown = 1;
                gen.polarity = POLARITY_PAINT;
                // Cycles through slots 2 to 7: entry 13 gets 2 + 13 % 6 = 3.
                gen.color = gLdrColorTable[2 + next % 6];
                target = next;
            }
        }
    }
    // Custom apertures share one library per run.
    for (int c = 0; c < gCustomApertureCount; ++c) {
        CustomApertureEntry &ca = gCustomApertureTable[c];
        if (!ca.needsLoad) continue;
        attempted = true;
        ldrReaderSection(0, -1);
        // Custom apertures are read with leading suppression "on". The user's setting is saved
        // here and put back before the result is tested, so a failed load restores it too.
        char saved[sizeof gAptSuppressLeading];
        std::memcpy(saved, gAptSuppressLeading, sizeof saved);
        std::snprintf(gAptSuppressLeading, sizeof gAptSuppressLeading, "on");
        ldrSetCustomSwitch(1);
        int status = 0;
        // Layer number 0 stands for no layer, and the custom aperture's index takes the place of
        // the member index.
        const HGLOBAL lib = ldrLoadGerberFile(instance, owner, ca.path, 0, c, &status);
        ldrSetCustomSwitch(0);
        std::memcpy(gAptSuppressLeading, saved, sizeof saved);
        if (!lib) continue;
        ca.library = lib;
        ca.topStructure = ldrLastTopStructure();
        ca.needsLoad = 0;
        any = true;
        failedAll = false;
    }
    gLdrApertureCommand(LDR_CMD_HIGHLIGHT_APERTURES);
    ldrEndRun();
    if (any) gLdrXorMarker();
    if (!attempted && !any) return -1;
    if (any) return 0;
    return failedAll ? 1 : 0;
}

// Rebuilds gAptUsed from nothing. Member entries are passed over because a scan is given the whole
// file's path, without section offsets.
void ldrRescanApertureUse(HINSTANCE instance, HWND window)
{
    std::fill(std::begin(gAptUsed), std::end(gAptUsed), 0);
    for (int e = 0; e < MAX_LAYERS; ++e) {
        const LayerEntry &entry = gLayerTable[e];
        if (!entry.path[0] || lyrIsGeneratedEntry(entry.path) || lyrIsMemberEntry(entry.path)) continue;
        if (entry.needsLoad) ldrScanFileApertures(instance, window, entry.path);
        else if (entry.library) gLdrWalkApertures(entry.library, entry.topStructure, gAptUsed);
    }
}
