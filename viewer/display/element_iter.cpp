// Element iterator of the layer walk: hands each entry of an element block to the walker,
// and with the FIRE9000 setting on turns a run of chain-marked elements into a synthetic
// filled contour group (header, the run's outlines as paths and arcs, end entry), so the
// walker fills the run as one polygon. The display's walk and the plot output share it.
#include <cstring>
#include <vector>

#include "platform/sys/memory.h"
#include "viewer/data/ldb_read.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/layer_render_internal.h"

namespace {

constexpr int HEADER_RECORD_INTS = 16;
constexpr uint32_t CHAIN_GROUP_HIGH_HALF = 0x8007u;  // fill bit and group type 7

struct ChainList {
    std::vector<ElementEntry> entries;
    size_t next = 0;                       // next entry to hand out
    const ElementEntry *before = nullptr;  // the real entry before the run
    const ElementEntry *last = nullptr;    // the run's last real entry
    bool inCell = false;                   // walk level that built the list
    HGLOBAL header;                        // the synthetic group's record
};

ChainList gChain;

int entryKind(const ElementEntry &e) { return static_cast<int>(e.kindAperture & 0xFF); }

bool chainKind(int kind)
{
    return kind == LDB_BOUNDARY || kind == LDB_BOX || kind == LDB_APTPATH || kind == LDB_BEGINGROUP ||
           drawIsHighlightKind(kind);
}

int mappedKind(int kind)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
    case LDB_HI_BOUNDARY:
        return LDB_PATH;
    case LDB_APTPATH:
    case LDB_HI_APTPATH:
        return LDB_ARC;
    default:
        return kind;
    }
}

uint32_t recordWord0(const ElementEntry &e)
{
    GlobalLockGuard lock;
    const int32_t *record = ldbLockRecord(e, &lock);
    return record ? static_cast<uint32_t>(record[0]) : 0;
}

bool inList(const ElementEntry *element)
{
    return !gChain.entries.empty() && element >= gChain.entries.data() &&
           element < gChain.entries.data() + gChain.entries.size();
}

bool pendingHere() { return gChain.next < gChain.entries.size() && gChain.inCell == gDraw.inCell; }

// Builds the synthetic group for the run starting at entry; false when the header record
// cannot be had (the run is then walked element by element).
bool buildChain(const ElementEntry *entry, int index)
{
    if (!gChain.header)
        gChain.header = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, HEADER_RECORD_INTS * sizeof(int32_t));
    GlobalLockGuard headerLock(gChain.header);
    auto *header = headerLock.get<int32_t>();
    if (!header) return false;
    {
        GlobalLockGuard firstLock;
        const int32_t *first = ldbLockRecord(*entry, &firstLock);
        if (!first) return false;
        std::memset(header, 0, HEADER_RECORD_INTS * sizeof(int32_t));
        std::memcpy(header, first, 3 * sizeof(int32_t));
    }
    header[1] =
        static_cast<int32_t>((static_cast<uint32_t>(header[1]) & 0xFFFFu) | (CHAIN_GROUP_HIGH_HALF << 16));

    gChain.entries.clear();
    ElementEntry head{};
    head.kindAperture =
        static_cast<uint32_t>(drawIsHighlightKind(entryKind(*entry)) ? LDB_HI_GROUP : LDB_BEGINGROUP);
    head.coordBlock = gChain.header.id;
    gChain.entries.push_back(head);

    // The run stays within the entry's element block; the structure's end ends it too.
    const HGLOBAL block = GlobalHandle(reinterpret_cast<const int32_t *>(entry) - index);
    bool inGroup = false, endSeen = false;
    const ElementEntry *last = entry;
    LdbCursor c;
    for (bool on = c.seek(block, index); on && c.block() == block; on = c.next()) {
        const ElementEntry *e = &c.entry();
        const int kind = c.kind();
        last = e;
        if (kind == LDB_BEGINGROUP || kind == LDB_HI_GROUP) {
            inGroup = true;
            continue;
        }
        if (kind == LDB_ENDGROUP) {
            inGroup = false;
            if (endSeen) break;
            continue;
        }
        const int32_t *record = c.recordInts();
        const uint32_t w0 = record ? static_cast<uint32_t>(record[0]) : 0;
        ElementEntry copy = *e;
        copy.kindAperture = (e->kindAperture & ~0xFFu) | static_cast<uint32_t>(mappedKind(kind));
        gChain.entries.push_back(copy);
        if (w0 & ELEM_SELECTED_MASK)
            header[0] = static_cast<int32_t>(static_cast<uint32_t>(header[0]) | ELEM_SELECTED_MASK);
        if (w0 & ELEM_CHAIN_END_MASK) {
            if (!inGroup) break;
            endSeen = true;
        }
    }
    headerLock.unlock();
    ElementEntry end{};
    end.kindAperture = LDB_ENDGROUP;
    gChain.entries.push_back(end);
    gChain.next = 1;
    gChain.before = entry - 1;  // the block header or the previous entry: never read
    gChain.last = last;
    gChain.inCell = gDraw.inCell;
    return true;
}

}  // namespace

void drawResetElementIterator()
{
    gChain.entries.clear();
    gChain.next = 0;
    gChain.before = gChain.last = nullptr;
}

void drawFreeElementIterator()
{
    drawResetElementIterator();
    if (gChain.header) GlobalFree(gChain.header);
    gChain.header = HGLOBAL{};
}

const ElementEntry *drawNextElement(const ElementEntry *entry, int index, int *used)
{
    if (gDraw.inCustom) return entry;
    if (pendingHere()) return &gChain.entries[gChain.next++];
    if (!gFire9000 || !entry || !used) return entry;
    int kind = entryKind(*entry);
    if (kind == LDB_AREF || !chainKind(kind)) return entry;
    if (!(recordWord0(*entry) & ELEM_CHAIN_START_MASK)) return entry;
    if (!buildChain(entry, index)) return entry;
    return &gChain.entries[0];
}

const ElementEntry *drawResumeElement(const ElementEntry *element)
{
    if (!inList(element)) return element;
    if (gChain.next < gChain.entries.size()) return gChain.before;
    const ElementEntry *last = gChain.last;
    drawResetElementIterator();
    return last;
}

int drawNextKindAfter(const ElementEntry *element, const int32_t *blockInts, int used)
{
    if (inList(element) && gChain.next < gChain.entries.size()) return entryKind(gChain.entries[gChain.next]);
    const ElementEntry *real = (inList(element) ? gChain.last : element) + 1;
    auto offset = reinterpret_cast<const int32_t *>(real) - blockInts;
    if (offset + LDB_ENTRY_INTS > used) return -1;
    return entryKind(*real);
}
