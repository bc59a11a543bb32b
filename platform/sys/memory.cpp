// Memory blocks of the platform layer: heap memory behind 32-bit handles with generation
// bits, a lock count per block, and the memory-status query.
#include "platform/sys/memory.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/sys/error.h"
#include "platform/sys/handle_table.h"

namespace {

// Keeps each block as a record in gBlocks, reached by handle id, and indexes its data address in
// gByAddress so that GlobalHandle can get from a pointer back to the handle. GlobalAlloc fills
// both, GlobalReAlloc swaps the index entry when the data moves, and GlobalFree clears both before
// the memory goes back to the heap. Lock, unlock, size and flag calls work on the record through
// gBlocks.with, whose failure becomes ERROR_INVALID_HANDLE. Apart from the blocks,
// GlobalMemoryStatus reads the system's memory figures, and sysMemoryLimit takes its default from
// them.
struct MemBlock {
    unsigned char *data = nullptr;
    size_t size = 0;      // as asked for
    size_t capacity = 0;  // allocated (at least 1, so that every block has an address)
    UINT flags = 0;
    unsigned locks = 0;
};

SysHandleTable<MemBlock> gBlocks;
// Guards gByAddress. GlobalReAlloc takes it inside a gBlocks callback, and no holder here calls
// into gBlocks; keep that nesting order.
std::mutex gAddrMutex;
// Holds start addresses only, so a pointer into the middle of a block is not found.
std::unordered_map<const void *, uint32_t> gByAddress;

void memIndexAddress(const void *p, uint32_t id)
{
    std::lock_guard<std::mutex> lock(gAddrMutex);
    gByAddress[p] = id;
}

void memDropAddress(const void *p)
{
    std::lock_guard<std::mutex> lock(gAddrMutex);
    gByAddress.erase(p);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    MemBlock b;
    b.capacity = dwBytes ? dwBytes : 1;
    b.data =
        static_cast<unsigned char *>((uFlags & GMEM_ZEROINIT) ? calloc(1, b.capacity) : malloc(b.capacity));
    if (!b.data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HGLOBAL();
    }
    b.size = dwBytes;
    // GMEM_ZEROINIT is not kept: it acts on this one allocation, and a later growth must ask for
    // it again.
    b.flags = uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_SHARE);
    unsigned char *p = b.data;
    uint32_t id = gBlocks.add(b);
    // Id 0 means the table took no entry, so the memory has no other owner and is freed here.
    if (!id) {
        free(p);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HGLOBAL();
    }
    memIndexAddress(p, id);
    return HGLOBAL(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    DWORD err = ERROR_SUCCESS;
    bool known = gBlocks.with(hMem.id, [&](MemBlock &b) {
        // With GMEM_MODIFY dwBytes is ignored and the GMEM_SHARE bit stays as it was.
        if (uFlags & GMEM_MODIFY) {
            b.flags = (b.flags & ~(UINT)(GMEM_MOVEABLE | GMEM_DISCARDABLE)) |
                      (uFlags & (GMEM_MOVEABLE | GMEM_DISCARDABLE));
            return;
        }
        // Shrinking keeps the capacity, so a block cut from 100 to 40 bytes can grow back to 80 in
        // place, even when locked or fixed; GMEM_ZEROINIT then clears bytes 40 to 79, which still
        // hold old content.
        if (dwBytes <= b.capacity) {
            if (dwBytes > b.size && (uFlags & GMEM_ZEROINIT)) memset(b.data + b.size, 0, dwBytes - b.size);
            b.size = dwBytes;
            return;
        }
        // Growth past the capacity changes the address. GMEM_MOVEABLE in uFlags permits that even
        // for a locked block, and pointers from earlier GlobalLock calls are then no longer valid.
        bool pinned = b.locks > 0 || !(b.flags & GMEM_MOVEABLE);
        if (pinned && !(uFlags & GMEM_MOVEABLE)) {
            err = ERROR_NOT_ENOUGH_MEMORY;
            return;
        }
        // A new block and a copy rather than realloc: the old address leaves the index
        // before it is freed, so that no other block given that address loses its entry.
        auto *p = static_cast<unsigned char *>(malloc(dwBytes));
        // Nothing in the record has changed yet, so a failure here leaves the block usable.
        if (!p) {
            err = ERROR_NOT_ENOUGH_MEMORY;
            return;
        }
        memcpy(p, b.data, b.size);
        if (uFlags & GMEM_ZEROINIT) memset(p + b.size, 0, dwBytes - b.size);
        memDropAddress(b.data);
        memIndexAddress(p, hMem.id);
        free(b.data);
        b.data = p;
        b.size = dwBytes;
        b.capacity = dwBytes;
    });
    if (!known) err = ERROR_INVALID_HANDLE;
    if (err != ERROR_SUCCESS) {
        SetLastError(err);
        return HGLOBAL();
    }
    return hMem;
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    void *p = nullptr;
    if (!gBlocks.with(hMem.id, [&](MemBlock &b) {
            // The count stops at 255 to fit the low byte that GlobalFlags returns; after 300
            // locks, 255 unlocks bring it to zero.
            if (b.locks < GMEM_LOCKCOUNT) b.locks++;
            p = b.data;
        })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    BOOL stillLocked = FALSE;
    DWORD err = ERROR_SUCCESS;
    if (!gBlocks.with(hMem.id, [&](MemBlock &b) {
            if (b.locks == 0) {
                err = ERROR_NOT_LOCKED;
                return;
            }
            b.locks--;
            stillLocked = b.locks > 0;
        }))
        err = ERROR_INVALID_HANDLE;
    // Set on success too, because a FALSE result alone does not tell the last unlock from an
    // error.
    SetLastError(err);
    return stillLocked;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    MemBlock b;
    if (!gBlocks.remove(hMem.id, &b)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    // The index entry goes before the memory: once freed, the address may be given to a new block
    // on another thread, whose entry this would erase.
    memDropAddress(b.data);
    free(b.data);
    return HGLOBAL();
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    SIZE_T size = 0;
    if (!gBlocks.with(hMem.id, [&](MemBlock &b) { size = b.size; })) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return size;
}

UINT GlobalFlags(HGLOBAL hMem)
{
    UINT flags = GMEM_INVALID_HANDLE;
    if (!gBlocks.with(
            hMem.id, [&](MemBlock &b) { flags = (b.flags & GMEM_DISCARDABLE) | (b.locks & GMEM_LOCKCOUNT); }))
        SetLastError(ERROR_INVALID_HANDLE);
    return flags;
}

HGLOBAL GlobalHandle(LPCVOID pMem)
{
    std::lock_guard<std::mutex> lock(gAddrMutex);
    auto it = gByAddress.find(pMem);
    if (it == gByAddress.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return HGLOBAL();
    }
    return HGLOBAL(it->second);
}

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    if (!lpBuffer) return;
    memset(lpBuffer, 0, sizeof *lpBuffer);
    lpBuffer->dwLength = sizeof *lpBuffer;
    unsigned long long total = 0, avail = 0, freeMem = 0, swapTotal = 0, swapFree = 0;
    bool haveAvail = false;
    if (FILE *f = fopen("/proc/meminfo", "r")) {
        char key[64];
        unsigned long long kb;
        // Lines without a unit still count as two items, and the unmatched text stays for the next
        // round. The key keeps its colon, since %s reads up to a blank.
        while (fscanf(f, "%63s %llu kB", key, &kb) == 2) {
            if (!strcmp(key, "MemTotal:")) total = kb * 1024;
            else if (!strcmp(key, "MemAvailable:")) {
                avail = kb * 1024;
                haveAvail = true;
            } else if (!strcmp(key, "MemFree:")) freeMem = kb * 1024;
            else if (!strcmp(key, "SwapTotal:")) swapTotal = kb * 1024;
            else if (!strcmp(key, "SwapFree:")) swapFree = kb * 1024;
        }
        fclose(f);
    }
    if (!total) {
        struct sysinfo si;
        if (sysinfo(&si) == 0) {
            total = (unsigned long long)si.totalram * si.mem_unit;
            freeMem = (unsigned long long)si.freeram * si.mem_unit;
            swapTotal = (unsigned long long)si.totalswap * si.mem_unit;
            swapFree = (unsigned long long)si.freeswap * si.mem_unit;
        }
    }
    // A flag rather than a zero test, because zero is a possible reading of MemAvailable.
    if (!haveAvail) avail = freeMem;
    // Keeps the unsigned total - avail below from wrapping. With 8 GB in total and 2 GB available
    // the load is 6 * 100 / 8 = 75.
    if (avail > total) avail = total;
    lpBuffer->dwTotalPhys = (SIZE_T)total;
    lpBuffer->dwAvailPhys = (SIZE_T)avail;
    lpBuffer->dwTotalPageFile = (SIZE_T)(total + swapTotal);
    lpBuffer->dwAvailPageFile = (SIZE_T)(avail + swapFree);
    lpBuffer->dwMemoryLoad = total ? (DWORD)((total - avail) * 100 / total) : 0;
    // The address space a 64-bit process may use is far larger than memory; report memory.
    lpBuffer->dwTotalVirtual = lpBuffer->dwTotalPageFile;
    lpBuffer->dwAvailVirtual = lpBuffer->dwAvailPageFile;
}

void sysPrefaultRange(void *p, SIZE_T bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
    // Start rounds up and end rounds down: with 4096-byte pages, 10000 bytes at address 1000 give
    // 4096 to 8192, one page.
    const uintptr_t start = ((uintptr_t)p + page - 1) & ~(page - 1);
    const uintptr_t end = ((uintptr_t)p + bytes) & ~(page - 1);
    // Only whole pages inside the range: the ones at its ends may hold other data.
    if (end > start) {
        // The call is only a speed-up, so its failure is ignored and must not show in the caller's
        // errno.
        const int saved = errno;
        (void)madvise((void *)start, end - start, MADV_POPULATE_WRITE);
        errno = saved;
    }
#else
    (void)p;
    (void)bytes;
#endif
}

SIZE_T sysMemoryLimit()
{
    // Worked out at the first call; later changes to the environment have no effect.
    static const SIZE_T limit = [] {
        const char *text = getenv("VELTO_MEMORY_LIMIT");
        if (text && *text) {
            char *end = nullptr;
            unsigned long long n = strtoull(text, &end, 10);
            // "64M" stops at the M and gives 64 << 20 = 67108864; whatever follows the suffix
            // letter is ignored.
            if (*end == 'k' || *end == 'K') n <<= 10;
            else if (*end == 'm' || *end == 'M') n <<= 20;
            else if (*end == 'g' || *end == 'G') n <<= 30;
            // Zero, or text that does not start with a number, falls through to half the physical
            // memory.
            if (n) return (SIZE_T)n;
        }
        MEMORYSTATUS status;
        GlobalMemoryStatus(&status);
        return status.dwTotalPhys / 2;
    }();
    return limit;
}
