// Layout database: block storage, the library list, structure tables with their name hash,
// and the element writer through which the loader appends structures and elements.
//
// Invariants: the library being written keeps itself, its current element block and its
// current coordinate block locked until ldbEndLibrary; every other block is locked only
// around an access. Structure blocks hold 512 records; every full block is sorted by hash.
#include "viewer/data/layout_db.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/sys/check.h"
#include "platform/sys/error.h"
#include "platform/sys/memory.h"
#include "viewer/data/ldb_read.h"

HGLOBAL gLibraryList;

namespace {

// The bound on the bytes the database's blocks hold together (sysMemoryLimit, unless
// ldbSetMemoryLimit set it; 0 is none), and what they hold now. A layer whose data would
// grow past it meets the low-memory path as if the system had refused the block, so a test
// can reach that path without exhausting the machine.
std::mutex gLdbMemoryMutex;
bool gLdbLimitRead = false;
size_t gLdbLimit = 0;
size_t gLdbInUse = 0;

// A movable block within the bound, zero-filled when asked (element and coordinate blocks are
// written before they are read, up to their used ints); null with ERROR_NOT_ENOUGH_MEMORY
// past the bound.
HGLOBAL ldbAllocBlock(SIZE_T bytes, bool zeroed = true)
{
    {
        std::lock_guard<std::mutex> lock(gLdbMemoryMutex);
        if (!gLdbLimitRead) {
            gLdbLimit = sysMemoryLimit();
            gLdbLimitRead = true;
        }
        if (gLdbLimit && bytes > gLdbLimit - std::min(gLdbInUse, gLdbLimit)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return HGLOBAL();
        }
        gLdbInUse += bytes;
    }
    HGLOBAL h = GlobalAlloc(zeroed ? GHND : GMEM_MOVEABLE, bytes);
    if (!h) {
        std::lock_guard<std::mutex> lock(gLdbMemoryMutex);
        gLdbInUse -= bytes;
    }
    return h;
}

void ldbFreeBlock(HGLOBAL h)
{
    SIZE_T bytes = GlobalSize(h);
    if (GlobalFree(h)) return;  // not a block
    std::lock_guard<std::mutex> lock(gLdbMemoryMutex);
    gLdbInUse -= std::min(gLdbInUse, (size_t)bytes);
}

struct RecordPlace {
    HGLOBAL block;
    int32_t offset;
    bool own = false;  // the record has a block of its own, locked once for it
};

enum CountSlot {
    C_SREF,
    C_AREF,
    C_TEXT,
    C_NODE,
    C_FLASHES,
    C_PATH,
    C_BOUNDARY,
    C_BOX,
    C_ARC,
    C_APTPATH,
    C_SLOTS
};

// All state of the element writer; one library is written at a time.
struct LdbWriter {
    HGLOBAL libHandle;
    LayoutLibrary *lib = nullptr;
    HGLOBAL elemBlock;
    int32_t *elem = nullptr;
    HGLOBAL coordBlock;
    int32_t *coords = nullptr;

    int flags = 0;
    int lowBits = 0;
    int aperture = 0;
    int layer = 0;
    int datatype = 0;
    int subtype = 0;
    int32_t width = 0;
    int32_t halfSize = 0;
    int arcCode = 0;
    int32_t flashA = 0, flashB = 0;
    int columns = 0, rows = 0;
    float angle = 0.0f;
    float magnification = 1.0f;

    LdbBox box = LDB_EMPTY_BOX;
    int counts[C_SLOTS] = {};
    HGLOBAL structBlock;  // block of the current structure's record
    int structNumber = 0;

    std::vector<RecordPlace> records;  // records of the element being written
};

LdbWriter gW;
int gLdbState = LDB_STATE_IDLE;

HGLOBAL handleOf(int32_t word) { return HGLOBAL((uint32_t)word); }

int32_t wordOf(HGLOBAL h) { return (int32_t)h.id; }

int32_t wrapMul(int32_t v, int32_t m) { return (int32_t)((uint32_t)v * (uint32_t)m); }

int32_t clampInt(long long v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return (int32_t)v;
}

// ldbGrowBox's body, for the writer's own calls: the exported function is not inlined
// into them (another module could take its place), and the writer grows a box per point.
inline void growBox(LdbBox *box, int32_t x, int32_t y)
{
    if (x < box->x1) box->x1 = x;
    if (x > box->x2) box->x2 = x;
    if (y < box->y1) box->y1 = y;
    if (y > box->y2) box->y2 = y;
}

void growBoxBy(LdbBox *box, int32_t x, int32_t y, long long d)
{
    growBox(box, clampInt((long long)x - d), clampInt((long long)y - d));
    growBox(box, clampInt((long long)x + d), clampInt((long long)y + d));
}

void resetElementValues()
{
    gW.width = 0;
    gW.datatype = 0;
    gW.halfSize = 0;
    gW.arcCode = 0;
    gW.flashA = gW.flashB = 0;
}

void resetWriter()
{
    gW.flags = 0;
    gW.lowBits = 0;
    gW.subtype = 0;
    gW.aperture = 0;
    gW.layer = 0;
    resetElementValues();
    gW.columns = gW.rows = 0;
    gW.angle = 0.0f;
    gW.magnification = 1.0f;
    gW.box = LDB_EMPTY_BOX;
    for (int &c : gW.counts) c = 0;
    gW.structBlock = HGLOBAL();
    gW.structNumber = 0;
    gW.records.clear();
    gLdbState = LDB_STATE_IDLE;
}

bool isLocked(HGLOBAL h)
{
    const UINT flags = GlobalFlags(h);
    return flags != GMEM_INVALID_HANDLE && (flags & GMEM_LOCKCOUNT) != 0;
}

// The writer's part of the lock invariants: what it keeps locked is still locked.
void checkWriterLocks()
{
    VELTO_CHECK(!gW.lib || isLocked(gW.libHandle));
    VELTO_CHECK(!gW.elem || isLocked(gW.elemBlock));
    VELTO_CHECK(!gW.coords || isLocked(gW.coordBlock));
}

// Releases the locks the writer holds and forgets its library.
void detachWriter()
{
    if (gW.elem) GlobalUnlock(gW.elemBlock);
    if (gW.coords) GlobalUnlock(gW.coordBlock);
    if (gW.lib) GlobalUnlock(gW.libHandle);
    gW.elem = nullptr;
    gW.coords = nullptr;
    gW.lib = nullptr;
    gW.elemBlock = gW.coordBlock = gW.libHandle = HGLOBAL();
    resetWriter();
}

// A record of many pages is written in full at once (flash lists, long chains): its pages
// are mapped in one go rather than a fault at a time.
void prefaultRecord(int32_t *record, int len)
{
    constexpr int MANY_PAGES_INTS = 4096;
    if (len >= MANY_PAGES_INTS) sysPrefaultRange(record, (SIZE_T)len * sizeof(int32_t));
}

// Reserves len ints for a record; fills place and returns its address (block locked as
// the writer keeps it: the current block stays locked, an own block is locked once).
int32_t *allocCoords(int len, RecordPlace *place)
{
    LayoutLibrary *lib = gW.lib;
    if (len >= LDB_COORD_CAPACITY + 1) {
        HGLOBAL h = ldbAllocBlock((SIZE_T)(len + LDB_BLOCK_HEADER_INTS) * sizeof(int32_t), false);
        int32_t *p = h ? (int32_t *)GlobalLock(h) : nullptr;
        if (!p) {
            if (h) ldbFreeBlock(h);
            return nullptr;
        }
        p[LDB_CB_NEXT] = wordOf(lib->coordChain);
        p[LDB_CB_FREE] = 0;
        p[LDB_CB_CAPACITY] = len;
        p[3] = 0;
        lib->coordChain = h;
        place->block = h;
        place->offset = LDB_BLOCK_HEADER_INTS;
        place->own = true;
        prefaultRecord(p + LDB_BLOCK_HEADER_INTS, len);
        return p;
    }
    if (!gW.coords || gW.coords[LDB_CB_FREE] < len) {
        HGLOBAL h = ldbAllocBlock(LDB_COORD_BLOCK_INTS * sizeof(int32_t), false);
        int32_t *p = h ? (int32_t *)GlobalLock(h) : nullptr;
        if (!p) {
            if (h) ldbFreeBlock(h);
            return nullptr;
        }
        p[LDB_CB_NEXT] = wordOf(lib->coordChain);
        p[LDB_CB_FREE] = LDB_COORD_CAPACITY;
        p[LDB_CB_CAPACITY] = LDB_COORD_CAPACITY;
        p[3] = 0;
        lib->coordChain = h;
        if (gW.coords) GlobalUnlock(gW.coordBlock);
        gW.coordBlock = h;
        gW.coords = p;
        lib->cursorCoordBlock = h;
        lib->cursorCoords = p;
    }
    int offset = LDB_BLOCK_HEADER_INTS + gW.coords[LDB_CB_CAPACITY] - gW.coords[LDB_CB_FREE];
    gW.coords[LDB_CB_FREE] -= len;
    VELTO_CHECK(gW.coords[LDB_CB_FREE] >= 0);
    // The current block stays locked by the writer while it is current: no lock of its own.
    place->block = gW.coordBlock;
    place->offset = offset;
    place->own = false;
    prefaultRecord(gW.coords + offset, len);
    return gW.coords;
}

void releaseRecord(const RecordPlace &place)
{
    if (place.own) GlobalUnlock(place.block);
}

// Makes room for one more entry in the current element block; false when out of memory.
bool ensureEntryRoom()
{
    LayoutLibrary *lib = gW.lib;
    if (gW.elem && gW.elem[LDB_EB_USED] <= LDB_ELEMENT_BLOCK_LIMIT) return true;
    HGLOBAL h = ldbAllocBlock(LDB_ELEMENT_BLOCK_INTS * sizeof(int32_t), false);
    int32_t *p = h ? (int32_t *)GlobalLock(h) : nullptr;
    if (!p) {
        if (h) ldbFreeBlock(h);
        return false;
    }
    p[LDB_EB_NEXT] = 0;
    p[LDB_EB_USED] = LDB_BLOCK_HEADER_INTS;
    p[LDB_EB_PREV] = 0;
    p[3] = 0;
    if (gW.elem) {
        p[LDB_EB_PREV] = wordOf(gW.elemBlock);
        gW.elem[LDB_EB_NEXT] = wordOf(h);
        GlobalUnlock(gW.elemBlock);
    } else {
        lib->elementChain = h;
    }
    gW.elemBlock = h;
    gW.elem = p;
    lib->cursorElementBlock = h;
    return true;
}

// Where fillRecord puts a record's n coordinate ints; the record's length for the kinds
// whose record it leaves to others.
int pointsAt(int kind, int n, int len)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_BOX:
    case LDB_BEGINGROUP:
        return 5;
    case LDB_NODE:
        return 4 + (n + 2) / 4;
    case LDB_FLASHES:
        return 7 + (n + 2) / 4;
    case LDB_APTPATH:
    case LDB_ARC:
        return 6;
    default:
        return len;
    }
}

// Appends an entry of kind with a record for n coordinate ints. On success returns the
// record's address (or the block's, see place) and the entry's index; null record when the
// kind has none. Returns false when an allocation failed (nothing appended).
bool appendEntry(int kind, int n, RecordPlace *place, int32_t **record, int *entryIndex)
{
    checkWriterLocks();
    if (!ensureEntryRoom()) return false;
    int len = ldbRecordLength(kind, n);
    *record = nullptr;
    *place = RecordPlace{HGLOBAL(), 0};
    if (len > 0) {
        int32_t *base = allocCoords(len, place);
        if (!base) return false;
        int32_t *r = base + place->offset;
        // Blocks come uncleared: every word of the record but its points, which fillRecord
        // copies, starts at zero.
        const int at = pointsAt(kind, n, len);
        std::memset(r, 0, (size_t)at * sizeof(int32_t));
        if (at + n < len) std::memset(r + at + n, 0, (size_t)(len - at - n) * sizeof(int32_t));
        *record = r;
    }
    int idx = gW.elem[LDB_EB_USED];
    gW.elem[idx] = (int32_t)((uint32_t)(kind & 0xFF) | ((uint32_t)gW.aperture << 18));
    gW.elem[idx + 1] = wordOf(place->block);
    gW.elem[idx + 2] = place->offset;
    gW.elem[idx + 3] = 0;
    gW.elem[LDB_EB_USED] = idx + LDB_ENTRY_INTS;
    *entryIndex = idx;
    return true;
}

int countLayer(int count) { return (int32_t)(((uint32_t)count << 16) | ((uint32_t)gW.layer & 0xFFFF)); }

int highHalf(int v) { return (int32_t)((uint32_t)v << 16); }

// Writes the header and the points of one record of the current kind.
void fillRecord(int kind, int32_t *p, const int32_t *ints, int n)
{
    int count = n / 2;
    int m = (n + 2) / 4;
    int first = 0;
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_BOX:
        p[0] = 5;
        p[1] = countLayer(count);
        first = 5;
        break;
    case LDB_PATH:
        p[0] = 5;
        p[1] = countLayer(count);
        p[2] = highHalf(gW.datatype);
        p[3] = gW.width;
        first = 5;
        break;
    case LDB_NODE:
        p[0] = 4 + m;
        p[1] = countLayer(count);
        p[2] = highHalf(gW.subtype);
        first = 4 + m;
        break;
    case LDB_FLASHES:
        p[0] = 7 + m;
        p[1] = countLayer(count);
        p[2] = highHalf(gW.subtype);
        p[3] = gW.flashA;
        p[4] = gW.flashB;
        first = 7 + m;
        break;
    case LDB_APTPATH:
        p[0] = 6 | (gW.subtype == 0 ? 0x10000 : 0);
        p[1] = gW.layer & 0xFFFF;
        p[2] = highHalf(gW.datatype);
        p[3] = gW.halfSize;
        p[4] = gW.width;
        first = 6;
        break;
    case LDB_ARC:
        p[0] = 6;
        p[1] = (int32_t)(((uint32_t)gW.arcCode << 16) | ((uint32_t)gW.layer & 0xFFFF));
        p[2] = highHalf(gW.datatype);
        p[3] = gW.halfSize;
        p[4] = gW.width;
        first = 6;
        break;
    case LDB_BEGINGROUP:
        p[0] = 5;
        p[1] = (int32_t)(((uint32_t)gW.subtype << 16) | ((uint32_t)gW.layer & 0xFFFF));
        p[2] = highHalf(gW.datatype);
        p[3] = gW.width;
        first = 5;
        break;
    default:
        return;
    }
    if (n > 0) std::memcpy(p + first, ints, (size_t)n * sizeof(int32_t));
}

void fillReference(int32_t *p, const int32_t *ints, int n)
{
    p[0] = 7;
    p[1] = gW.layer & 0xFFFF;
    p[3] = (int32_t)(((uint32_t)gW.columns << 16) | ((uint32_t)gW.rows & 0xFFFF));
    std::memcpy(&p[4], &gW.angle, sizeof(float));
    std::memcpy(&p[5], &gW.magnification, sizeof(float));
    std::memcpy(&p[6], &gW.magnification, sizeof(float));
    if (n > 6) n = 6;
    if (n > 0) std::memcpy(p + 7, ints, (size_t)n * sizeof(int32_t));
}

bool beginElement(int kind)
{
    if (gLdbState != LDB_STATE_IDLE || !gW.lib) return false;
    gLdbState = kind;
    resetElementValues();
    gW.records.clear();
    return true;
}

// The current structure's record; empty when there is none.
LdbStructureRef currentStructure()
{
    if (!gW.structBlock) return {};
    GlobalLockGuard lock(gW.structBlock);
    auto *b = lock.get<LdbStructureBlock>();
    if (!b) return {};
    for (int i = 0; i < LDB_STRUCTS_PER_BLOCK && b->records[i].name[0]; i++)
        if (b->records[i].number == gW.structNumber) return LdbStructureRef(std::move(lock), &b->records[i]);
    return {};
}

void freeChain(HGLOBAL h, int nextWord)
{
    while (h) {
        HGLOBAL next;
        if (GlobalLockGuard lock(h); auto *p = lock.get<int32_t>()) next = handleOf(p[nextWord]);
        ldbFreeBlock(h);
        h = next;
    }
}

// Names are compared and hashed as stored (cut to 256), so a long name is found again.
void cutName(const char *name, char *out)
{
    size_t n = std::strlen(name);
    if (n > (size_t)LDB_MAX_NAME) n = LDB_MAX_NAME;
    std::memcpy(out, name, n);
    out[n] = 0;
}

// The structure of the name, created (undefined, numbered in order) when asked to.
LdbStructureRef lookupStructure(LayoutLibrary *lib, const char *name, int create)
{
    if (!lib || !name || !name[0]) return {};
    char key[LDB_MAX_NAME + 1];
    cutName(name, key);
    int32_t hash = ldbNameHash(key);

    int blocksBefore = 0;
    HGLOBAL h = lib->structureChain;
    HGLOBAL last;
    while (h) {
        GlobalLockGuard lock(h);
        auto *b = lock.get<LdbStructureBlock>();
        if (!b) return {};
        if (b->next) {
            for (int i = 0; i < LDB_STRUCTS_PER_BLOCK; i++) {
                LayoutStructure &r = b->records[i];
                if (!r.name[0] || r.hash > hash) break;
                VELTO_CHECK(i == 0 || b->records[i - 1].hash <= r.hash);
                if (r.hash == hash && std::strcmp(r.name, key) == 0)
                    return LdbStructureRef(std::move(lock), &r);
            }
            h = b->next;
            blocksBefore++;
            continue;
        }
        int used = 0;
        for (; used < LDB_STRUCTS_PER_BLOCK && b->records[used].name[0]; used++) {
            LayoutStructure &r = b->records[used];
            if (r.hash == hash && std::strcmp(r.name, key) == 0) return LdbStructureRef(std::move(lock), &r);
        }
        if (!create) return {};
        if (used < LDB_STRUCTS_PER_BLOCK) {
            LayoutStructure &r = b->records[used];
            std::strcpy(r.name, key);
            r.undefined = 1;
            r.number = 1 + LDB_STRUCTS_PER_BLOCK * blocksBefore + used;
            r.block = h;
            r.hash = hash;
            lib->structureCount++;
            if (lib->structureCount % LDB_STRUCTS_PER_BLOCK == 0) {
                int number = r.number;
                std::qsort(b->records, LDB_STRUCTS_PER_BLOCK, sizeof(LayoutStructure), ldbCompareHash);
                for (int i = 0; i < LDB_STRUCTS_PER_BLOCK; i++)
                    if (b->records[i].number == number)
                        return LdbStructureRef(std::move(lock), &b->records[i]);
            }
            return LdbStructureRef(std::move(lock), &r);
        }
        last = h;
        blocksBefore++;
        break;
    }
    if (!create) return {};

    // No block yet, or the last one is full: a new block takes the record.
    HGLOBAL nh = ldbAllocBlock(sizeof(LdbStructureBlock));
    GlobalLockGuard lock(nh);
    auto *nb = lock.get<LdbStructureBlock>();
    if (!nb) {
        lock.unlock();
        if (nh) ldbFreeBlock(nh);
        return {};
    }
    nb->self = nh;
    if (last) {
        GlobalLockGuard lastLock(last);
        auto *lb = lastLock.get<LdbStructureBlock>();
        if (!lb) {
            lock.unlock();
            ldbFreeBlock(nh);
            return {};
        }
        lb->next = nh;
    } else {
        lib->structureChain = nh;
    }
    LayoutStructure &r = nb->records[0];
    std::strcpy(r.name, key);
    r.undefined = 1;
    r.number = 1 + LDB_STRUCTS_PER_BLOCK * blocksBefore;
    r.block = nh;
    r.hash = hash;
    lib->structureCount++;
    return LdbStructureRef(std::move(lock), &r);
}

}  // namespace

void ldbSetMemoryLimit(size_t bytes)
{
    std::lock_guard<std::mutex> lock(gLdbMemoryMutex);
    gLdbLimit = bytes;
    gLdbLimitRead = true;
}

size_t ldbMemoryInUse()
{
    std::lock_guard<std::mutex> lock(gLdbMemoryMutex);
    return gLdbInUse;
}

// ---------------------------------------------------------------------------------------
// Libraries and structures

int32_t ldbNameHash(const char *s)
{
    size_t len = std::strlen(s);
    if (len == 0) return 0;
    auto c = [&](size_t i) { return (int32_t)(signed char)s[i]; };
    if (len < 4) return (int32_t)len * 1024 + c(0) + (len > 1 ? c(1) : 0) + c(len - 1);
    // Lengths beyond the stored name cannot occur here; keep the sum in 32 bits anyway.
    uint32_t h = (uint32_t)len * 16384u;
    h += (uint32_t)(c(0) + c(1) + c(2) + c(3) + c(len - 1) + c(len - 2) + c(len - 3) + c(len - 4));
    return (int32_t)h;
}

int ldbInit()
{
    detachWriter();
    gLibraryList = HGLOBAL();
    return 0;
}

int ldbCompareHash(const void *a, const void *b)
{
    int32_t ha = ((const LayoutStructure *)a)->hash;
    int32_t hb = ((const LayoutStructure *)b)->hash;
    return (ha > hb) - (ha < hb);
}

LayoutStructure *ldbLookupStructure(LayoutLibrary *lib, const char *name, int create)
{
    return lookupStructure(lib, name, create).release();
}

LayoutStructure *ldbFindStructure(LayoutLibrary *lib, int number)
{
    return ldbFindStructureRef(lib, number).release();
}

int ldbFreeLibrary(HGLOBAL library)
{
    if (!library) return 1;
    // Unlink: first entry or through the predecessor's next.
    HGLOBAL prev;
    HGLOBAL h = gLibraryList;
    while (h && !(h == library)) {
        GlobalLockGuard lock(h);
        auto *l = lock.get<LayoutLibrary>();
        if (!l) return 1;
        prev = h;
        h = l->next;
    }
    if (!h) return 1;
    if (gW.lib && gW.libHandle == library) detachWriter();
    HGLOBAL structures, coords, elements;
    {
        GlobalLockGuard lock(library);
        auto *lib = lock.get<LayoutLibrary>();
        if (!lib) return 1;
        if (prev) {
            GlobalLockGuard prevLock(prev);
            if (auto *p = prevLock.get<LayoutLibrary>()) p->next = lib->next;
        } else {
            gLibraryList = lib->next;
        }
        structures = lib->structureChain;
        coords = lib->coordChain;
        elements = lib->elementChain;
    }
    ldbFreeBlock(library);
    // The structure block's first word is its next handle, like the other chains.
    freeChain(structures, 0);
    freeChain(coords, LDB_CB_NEXT);
    freeChain(elements, LDB_EB_NEXT);
    return 0;
}

int ldbFreeAll()
{
    while (gLibraryList)
        if (ldbFreeLibrary(gLibraryList) != 0) break;
    return 0;
}

int ldbGetState() { return gLdbState; }

LayoutLibrary *ldbBeginLibrary(const char *name)
{
    // A library still being written is ended first, so its stream keeps its end entry.
    if (gW.lib) ldbEndLibrary();
    HGLOBAL h = ldbAllocBlock(sizeof(LayoutLibrary));
    LayoutLibrary *lib = h ? (LayoutLibrary *)GlobalLock(h) : nullptr;
    if (!lib) {
        if (h) ldbFreeBlock(h);
        return nullptr;
    }
    std::snprintf(lib->name, sizeof lib->name, "%s", name ? name : "");
    // Until ldbSetUnits says otherwise, coordinates are stored as given.
    lib->coordMultiplier = 1;
    lib->next = gLibraryList;
    gLibraryList = h;
    resetWriter();
    gW.libHandle = h;
    gW.lib = lib;
    return lib;
}

LayoutLibrary *ldbReopenLibrary(HGLOBAL library)
{
    if (gW.lib) {
        if (gW.libHandle == library) return gW.lib;
        ldbEndLibrary();
    }
    LayoutLibrary *lib = library ? (LayoutLibrary *)GlobalLock(library) : nullptr;
    if (!lib) return nullptr;
    resetWriter();
    gW.libHandle = library;
    gW.lib = lib;
    if (lib->cursorElementBlock) {
        int32_t *e = (int32_t *)GlobalLock(lib->cursorElementBlock);
        if (e) {
            gW.elemBlock = lib->cursorElementBlock;
            gW.elem = e;
            int last = e[LDB_EB_USED] - LDB_ENTRY_INTS;
            if (last >= LDB_BLOCK_HEADER_INTS && (e[last] & 0xFF) == LDB_ENDLIB) {
                HGLOBAL cb = handleOf(e[last + 1]);
                e[LDB_EB_USED] = last;
                std::memset(e + last, 0, LDB_ENTRY_INTS * sizeof(int32_t));
                int32_t *c = cb ? (int32_t *)GlobalLock(cb) : nullptr;
                if (c) {
                    gW.coordBlock = cb;
                    gW.coords = c;
                    lib->cursorCoordBlock = cb;
                    lib->cursorCoords = c;
                }
            }
        }
    }
    return lib;
}

HGLOBAL ldbEndLibrary()
{
    if (!gW.lib) return HGLOBAL();
    checkWriterLocks();
    LayoutLibrary *lib = gW.lib;
    if (ensureEntryRoom()) {
        int idx = gW.elem[LDB_EB_USED];
        gW.elem[idx] = (int32_t)((uint32_t)LDB_ENDLIB | ((uint32_t)gW.aperture << 18));
        gW.elem[idx + 1] = wordOf(gW.coordBlock);
        gW.elem[idx + 2] = 0;
        gW.elem[idx + 3] = 0;
        gW.elem[LDB_EB_USED] = idx + LDB_ENTRY_INTS;
    }
    lib->cursorElementBlock = gW.elemBlock;
    lib->cursorCoordBlock = gW.coordBlock;
    lib->cursorCoords = nullptr;
    if (lib->structureCount > 0) lib->topStructure = 1;
    HGLOBAL h = gW.libHandle;
    detachWriter();
    return h;
}

int ldbSetUnits(double userUnit, double metreUnit)
{
    if (!gW.lib || !(userUnit >= 1e-7 || userUnit <= -1e-7)) return 1;
    gW.lib->userUnit = userUnit;
    gW.lib->meterUnit = metreUnit;
    int multiplier = 1;
    while (userUnit > 0.33 && multiplier < 1000000000) {
        multiplier *= 10;
        userUnit /= 10.0;
    }
    gW.lib->coordMultiplier = multiplier;
    return 0;
}

// ---------------------------------------------------------------------------------------
// Element writer

int ldbHeaderLength(int kind)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_BOX:
    case LDB_BEGINGROUP:
    case LDB_HI_BOUNDARY:
    case LDB_HI_GROUP:
        return 5;
    case LDB_SREF:
    case LDB_AREF:
    case LDB_FLASHES:
        return 7;
    case LDB_TEXT:
        return 11;
    case LDB_NODE:
        return 4;
    case LDB_APTPATH:
    case LDB_ARC:
    case LDB_HI_APTPATH:
        return 6;
    default:
        return 0;
    }
}

int ldbRecordLength(int kind, int n)
{
    switch (kind) {
    case LDB_BOUNDARY:
    case LDB_PATH:
    case LDB_BOX:
    case LDB_BEGINGROUP:
        return 5 + n;
    case LDB_SREF:
    case LDB_AREF:
        return 13 + n;
    case LDB_TEXT:
        return 11 + n;
    case LDB_ENDGROUP:
    case LDB_LINK:
        return 4 + n;
    case LDB_NODE:
        return 4 + (n + 2) / 4 + n;
    case LDB_APTPATH:
    case LDB_ARC:
        return 12 + n;
    case LDB_FLASHES:
        return 7 + (n + 2) / 4 + n;
    default:
        return 0;
    }
}

void ldbGrowBox(LdbBox *box, int32_t x, int32_t y) { growBox(box, x, y); }

LdbBox ldbArcBox(const int32_t *a, const int32_t *b, const int32_t *c, int32_t r, int code)
{
    auto has = [code](int bits) { return (code & bits) != 0; };
    auto both = [code](int start, int end) { return (code & start) && (code & end); };
    LdbBox box;
    box.x1 =
        (has(0x2 | 0x4) || both(0x20, 0x400)) ? clampInt((long long)c[0] - r) : (a[0] < b[0] ? a[0] : b[0]);
    box.y1 =
        (has(0x4 | 0x8) || both(0x40, 0x800)) ? clampInt((long long)c[1] - r) : (a[1] < b[1] ? a[1] : b[1]);
    box.x2 =
        (has(0x8 | 0x1) || both(0x80, 0x100)) ? clampInt((long long)c[0] + r) : (a[0] > b[0] ? a[0] : b[0]);
    box.y2 =
        (has(0x1 | 0x2) || both(0x10, 0x200)) ? clampInt((long long)c[1] + r) : (a[1] > b[1] ? a[1] : b[1]);
    return box;
}

int ldbArmStructure()
{
    if (gLdbState == LDB_STATE_IDLE && gW.lib) gLdbState = LDB_STATE_ARMED;
    return 0;
}

int ldbBeginStructure(const char *name)
{
    if (!gW.lib || !name || !name[0]) return 0;
    if (gLdbState == LDB_STATE_ARMED) {
        LdbStructureRef s = lookupStructure(gW.lib, name, 1);
        if (!s) return -1;
        RecordPlace place;
        int32_t *record;
        int index;
        if (!appendEntry(LDB_BGNSTR, 0, &place, &record, &index)) return -1;
        s->undefined = 0;
        s->elementBlock = gW.elemBlock;
        s->elementIndex = index;
        gW.structBlock = s->block;
        gW.structNumber = s->number;
        gW.lib->topStructure = s->number;
        gW.box = LDB_EMPTY_BOX;
        for (int &c : gW.counts) c = 0;
        gLdbState = LDB_STATE_IDLE;
        return 0;
    }
    if (gLdbState == LDB_SREF || gLdbState == LDB_AREF) {
        int number;
        {
            LdbStructureRef s = lookupStructure(gW.lib, name, 1);
            if (!s) return -1;
            number = s->number;
        }
        RecordPlace place;
        int32_t *record;
        int index;
        if (!appendEntry(gLdbState, 0, &place, &record, &index)) return -1;
        record[2] = number;
        releaseRecord(place);
        gW.records.clear();
        gW.records.push_back(place);
        return 0;
    }
    return 0;
}

int ldbEndStructure()
{
    gLdbState = LDB_STATE_IDLE;
    gW.records.clear();
    LdbStructureRef s = currentStructure();
    if (!s) return 0;
    const int *c = gW.counts;
    s->countRefs = c[C_SREF] + c[C_AREF];
    s->countSref = c[C_SREF];
    s->countAref = c[C_AREF];
    s->countText = c[C_TEXT];
    s->countPoints = c[C_NODE] + c[C_FLASHES];
    s->countPath = c[C_PATH];
    s->countPolygon = c[C_BOUNDARY] + c[C_BOX];
    s->countArc = c[C_ARC];
    s->countAptPath = c[C_APTPATH];
    if (gW.box.x1 <= gW.box.x2 && gW.box.y1 <= gW.box.y2) {
        s->bbox[0] = gW.box.x1;
        s->bbox[1] = gW.box.y1;
        s->bbox[2] = gW.box.x2;
        s->bbox[3] = gW.box.y2;
    }
    return 0;
}

int ldbEndGroup()
{
    gLdbState = LDB_STATE_IDLE;
    gW.records.clear();
    if (!gW.lib) return 0;
    RecordPlace place;
    int32_t *record;
    int index;
    if (!appendEntry(LDB_ENDGROUP, 0, &place, &record, &index)) return -1;
    releaseRecord(place);
    return 0;
}

int ldbBeginBoundary()
{
    if (beginElement(LDB_BOUNDARY)) gW.counts[C_BOUNDARY]++;
    return 0;
}

int ldbBeginPath()
{
    if (beginElement(LDB_PATH)) gW.counts[C_PATH]++;
    return 0;
}

int ldbBeginBox()
{
    if (beginElement(LDB_BOX)) gW.counts[C_BOX]++;
    return 0;
}

int ldbBeginAptPath()
{
    if (beginElement(LDB_APTPATH)) gW.counts[C_APTPATH]++;
    return 0;
}

int ldbBeginArc()
{
    if (beginElement(LDB_ARC)) gW.counts[C_ARC]++;
    return 0;
}

static void resetReference()
{
    gW.layer = 0;
    gW.columns = gW.rows = 0;
    gW.angle = 0.0f;
    gW.magnification = 1.0f;
}

int ldbBeginSref()
{
    if (beginElement(LDB_SREF)) {
        resetReference();
        gW.counts[C_SREF]++;
    }
    return 0;
}

int ldbBeginAref()
{
    if (beginElement(LDB_AREF)) {
        resetReference();
        gW.counts[C_AREF]++;
    }
    return 0;
}

int ldbBeginNode()
{
    if (beginElement(LDB_NODE)) gW.counts[C_NODE]++;
    return 0;
}

int ldbBeginFlashes()
{
    if (beginElement(LDB_FLASHES)) {
        gW.subtype = 0;
        gW.counts[C_FLASHES]++;
    }
    return 0;
}

int ldbBeginGroup()
{
    if (beginElement(LDB_BEGINGROUP)) gW.subtype = 0;
    return 0;
}

void ldbSetAperture(int index) { gW.aperture = index & 0xFFFF; }

void ldbSetLayer(int layer)
{
    if (layer < 0 || layer >= LDB_MAX_LAYERS) return;
    gW.layer = layer;
    if (!gW.lib) return;
    uint8_t bit = (uint8_t)(0x80 >> (layer % 8));
    gW.lib->layerMapA[layer / 8] |= bit;
    gW.lib->layerMapB[layer / 8] |= bit;
    gW.lib->layerColourSlot[layer] = layer % 7 + 1;
    gW.lib->layerFillPattern[layer] = (uint8_t)(layer % 14 + 3);
}

void ldbSetWidth(int width) { gW.width = wrapMul(width, gW.lib ? gW.lib->coordMultiplier : 1); }

void ldbSetHalfSize(int halfSize) { gW.halfSize = halfSize; }

void ldbSetArcCode(int code) { gW.arcCode = code & 0xFFFF; }

void ldbSetClockwise() { gW.flags |= ELEM_CLOCKWISE; }

void ldbSetDatatype(int datatype) { gW.datatype = datatype; }

void ldbSetSubtype(int subtype) { gW.subtype = subtype; }

void ldbSetFlashSizes(int a, int b)
{
    gW.flashA = a;
    gW.flashB = b;
}

void ldbSetColRow(const uint16_t *pair)
{
    gW.columns = pair[0];
    gW.rows = pair[1];
}

void ldbOrFlags(int bits) { gW.flags |= bits & 0xFFFF; }

void ldbMapElementFlags(int bits)
{
    if (bits & 0x8000) gW.flags |= ELEM_CLOCKWISE;
    if (bits & 4) gW.flags |= ELEM_APT_DRAWN;
    if (bits & 2) gW.flags |= ELEM_RECT_APT;
}

void ldbSetLowBits(int bits) { gW.lowBits |= bits & 0xFFFF; }

void ldbSetAngle(double angle) { gW.angle = (float)angle; }

void ldbSetMagnification(double magnification) { gW.magnification = (float)magnification; }

int ldbAddCoords(int, int32_t *ints, int n)
{
    int kind = gLdbState;
    if (!gW.lib || kind == LDB_STATE_IDLE || kind == LDB_STATE_ARMED || n < 0) return 0;
    n &= ~1;
    int points = n / 2;
    bool counted = kind == LDB_BOUNDARY || kind == LDB_BOX || kind == LDB_PATH || kind == LDB_NODE ||
                   kind == LDB_FLASHES;
    // An area cannot be cut into pieces without changing it: it is refused whole.
    if ((kind == LDB_BOUNDARY || kind == LDB_BOX) && points > LDB_MAX_RECORD_POINTS) {
        gW.counts[kind == LDB_BOX ? C_BOX : C_BOUNDARY]--;  // counted by its Begin
        return LDB_ERR_TOO_MANY_POINTS;
    }

    int32_t mult = gW.lib->coordMultiplier;
    if (mult != 1)
        for (int i = 0; i < n; i++) ints[i] = wrapMul(ints[i], mult);

    if (kind == LDB_SREF || kind == LDB_AREF) {
        if (gW.records.empty()) return 0;
        RecordPlace place = gW.records.front();
        GlobalLockGuard lock(place.block);
        auto *base = lock.get<int32_t>();
        if (!base) return -1;
        fillReference(base + place.offset, ints, n);
        return 0;
    }

    // The box grows by each point (an arc's centre aside); the clamped margins keep the order
    // of the coordinates, so growing by the least and the greatest x and y gives the same box.
    const int firstPoint = kind == LDB_ARC ? 1 : 0;
    if (points > firstPoint) {
        int32_t x1 = ints[2 * firstPoint], y1 = ints[2 * firstPoint + 1], x2 = x1, y2 = y1;
        for (int i = firstPoint + 1; i < points; i++) {
            const int32_t x = ints[2 * i], y = ints[2 * i + 1];
            x1 = std::min(x1, x);
            x2 = std::max(x2, x);
            y1 = std::min(y1, y);
            y2 = std::max(y2, y);
        }
        if (kind == LDB_PATH || kind == LDB_ARC || kind == LDB_APTPATH) {
            const long long d = kind == LDB_APTPATH ? (long long)gW.halfSize + gW.width : gW.width;
            growBoxBy(&gW.box, x1, y1, d);
            growBoxBy(&gW.box, x2, y2, d);
        } else {
            growBox(&gW.box, x1, y1);
            growBox(&gW.box, x2, y2);
        }
    }

    // Chains longer than a record's 16-bit count go out as several records of the kind:
    // a path's pieces share their joint point, flash and node lists are simply cut.
    int start = 0;
    bool first = true;
    do {
        int take = points - start;
        if (counted && take > LDB_MAX_RECORD_POINTS) take = LDB_MAX_RECORD_POINTS;
        RecordPlace place;
        int32_t *record;
        int index;
        if (!appendEntry(kind, 2 * take, &place, &record, &index)) return -1;
        if (record) {
            fillRecord(kind, record, ints + 2 * start, 2 * take);
            releaseRecord(place);
        }
        gW.records.push_back(place);
        if (!first) {
            if (kind == LDB_PATH) gW.counts[C_PATH]++;
            else if (kind == LDB_NODE) gW.counts[C_NODE]++;
            else if (kind == LDB_FLASHES) gW.counts[C_FLASHES]++;
        }
        first = false;
        int next = start + take;
        if (kind == LDB_PATH && next < points) next--;
        start = next;
    } while (start < points);

    if (kind == LDB_ARC && points >= 3) {
        const int32_t *c = ints, *a = ints + 2, *b = ints + 4;
        LdbBox arc = ldbArcBox(a, b, c, gW.halfSize, gW.arcCode);
        growBoxBy(&gW.box, arc.x1, arc.y1, gW.width);
        growBoxBy(&gW.box, arc.x2, arc.y2, gW.width);
    }
    return 0;
}

int ldbEndElement()
{
    int kind = gLdbState;
    if (kind == LDB_STATE_IDLE || kind == LDB_STATE_ARMED) return 0;
    for (const RecordPlace &place : gW.records) {
        // A record in the writer's current block is reached through the writer's own lock.
        const bool current = gW.coords && place.block == gW.coordBlock;
        GlobalLockGuard lock(current ? HGLOBAL() : place.block);
        int32_t *base = current ? gW.coords : lock.get<int32_t>();
        if (!base) continue;
        int32_t *r = base + place.offset;
        r[0] = (int32_t)((uint32_t)r[0] | ((uint32_t)gW.flags << 16));
        if (kind != LDB_SREF && kind != LDB_AREF)
            r[2] = (int32_t)((uint32_t)r[2] | ((uint32_t)gW.lowBits & 0xFFFF));
    }
    gW.records.clear();
    gW.flags = 0;
    gW.lowBits = 0;
    gW.subtype = 0;
    gLdbState = LDB_STATE_IDLE;
    return 0;
}
