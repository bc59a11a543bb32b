// Headless loader driver: opens the job named on the command line, opens and loads its
// aperture file, loads all layers and prints every library the load wrote.
//   loader_dump <job> [--members=<entry>:<offset>,<offset>...] [--raw]
// --raw adds, per library, a digest of every block's bytes as the writer left them (element
// blocks up to their used ints, coordinate blocks up to their used ints, structure blocks whole,
// library blocks but their names), so that two builds of the writer can be compared byte for byte.
// The job's directory becomes the current and the work directory; it is shown as "<dir>".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "common/app_services.h"
#include "job_open_util.h"
#include "layout_dump.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/process.h"
#include "platform/sys/settings_dir.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"

namespace {

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    if (from.empty()) return s;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Member entries "@<n>:offset" right after entry n (1-based), which must be the last one used.
bool addMembers(const char *memberList)
{
    int entry = 0;
    const char *p = memberList;
    if (std::sscanf(p, "%d:", &entry) != 1 || entry < 1 || entry >= MAX_LAYERS) return false;
    p = std::strchr(p, ':') + 1;
    int slot = entry;
    while (*p && slot < MAX_LAYERS) {
        long long offset = std::strtoll(p, nullptr, 10);
        std::snprintf(gLayerTable[slot].path, LAYER_PATH_BYTES, "@<%d>:%lld", entry, offset);
        gLayerTable[slot].needsLoad = 1;
        gLayerTable[slot].shown = 1;
        ++slot;
        const char *comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return true;
}

uint64_t fnv(uint64_t h, const void *data, size_t bytes)
{
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// One line per block: chain, handle, bytes digested, digest.
std::string rawBlocks(HGLOBAL library)
{
    std::string out;
    char buf[160];
    auto line = [&](const char *chain, HGLOBAL h, const void *p, size_t bytes) {
        std::snprintf(buf, sizeof buf, "raw %s %08x %zu %016llx\n", chain, h.id, bytes,
                      (unsigned long long)fnv(14695981039346656037ull, p, bytes));
        out += buf;
    };
    GlobalLockGuard libLock(library);
    const auto *lib = libLock.get<const LayoutLibrary>();
    if (!lib) return "raw no library\n";
    // The library's names hold the layer's path, which the check's directory is part of.
    const size_t named = offsetof(LayoutLibrary, generation);
    line("library", library, reinterpret_cast<const char *>(lib) + named, GlobalSize(library) - named);
    for (HGLOBAL h = lib->elementChain; h;) {
        GlobalLockGuard lock(h);
        const auto *b = lock.get<const int32_t>();
        if (!b) break;
        line("elements", h, b, size_t(b[LDB_EB_USED]) * sizeof(int32_t));
        h = HGLOBAL(uint32_t(b[LDB_EB_NEXT]));
    }
    for (HGLOBAL h = lib->coordChain; h;) {
        GlobalLockGuard lock(h);
        const auto *b = lock.get<const int32_t>();
        if (!b) break;
        const size_t used = LDB_BLOCK_HEADER_INTS + size_t(b[LDB_CB_CAPACITY] - b[LDB_CB_FREE]);
        line("coords", h, b, used * sizeof(int32_t));
        h = HGLOBAL(uint32_t(b[LDB_CB_NEXT]));
    }
    for (HGLOBAL h = lib->structureChain; h;) {
        GlobalLockGuard lock(h);
        const auto *b = lock.get<const LdbStructureBlock>();
        if (!b) break;
        line("structures", h, b, GlobalSize(h));
        h = b->next;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: loader_dump <job> [--members=<entry>:<offset>,...]\n");
        return 2;
    }
    std::string dir;
    if (int rc = vtOpenJobForDriver(argv[1], &dir)) return rc;
    bool raw = false;
    for (int k = 2; k < argc; ++k) {
        if (std::strcmp(argv[k], "--raw") == 0) raw = true;
        else if (std::strncmp(argv[k], "--members=", 10) == 0 && !addMembers(argv[k] + 10)) return 2;
    }

    const int rc = ldrLoadAllLayers(HINSTANCE(), HWND());
    std::string out;
    char buf[512];
    std::snprintf(buf, sizeof buf, "load %d arcres %g plain %d members %d\n", rc, gArcResolution,
                  gLoadedPlainCount, gLoadedMemberCount);
    out += buf;
    out += "apertures used:";
    for (int k = 0; k < APT_SLOTS; ++k)
        if (gAptUsed[k]) out += " D" + std::to_string(k + 10);
    out += "\n";
    std::set<uint32_t> dumped;
    auto dumpOnce = [&](HGLOBAL lib) {
        if (!lib || !dumped.insert(lib.id).second) return;
        out += dumpLibrary(lib);
        if (raw) out += rawBlocks(lib);
    };
    for (int k = 0; k < MAX_LAYERS; ++k) {
        const LayerEntry &e = gLayerTable[k];
        if (!e.path[0]) continue;
        std::snprintf(buf, sizeof buf, "entry %d \"%.324s\" needsLoad=%d top=%d group=%d%s\n", k + 1, e.path,
                      e.needsLoad, e.topStructure, gLayerGroup[k + 1], e.library ? "" : " no library");
        out += buf;
        dumpOnce(e.library);
    }
    for (int c = 0; c < gCustomApertureCount; ++c) {
        const CustomApertureEntry &e = gCustomApertureTable[c];
        std::snprintf(buf, sizeof buf, "custom %d \"%.340s\" needsLoad=%d top=%d\n", c, e.path, e.needsLoad,
                      e.topStructure);
        out += buf;
        dumpOnce(e.library);
    }
    std::fputs(replaceAll(out, dir, "<dir>").c_str(), stdout);
    ldbFreeAll();
    aptFreeTables();
    if (gAptDb >= 0) kdbClose(gAptDb);
    gAptDb = -1;
    return 0;
}
