// Memory blocks behind 32-bit handles, as GlobalAlloc gives them. The blocks are plain heap
// memory: lock and unlock keep a lock count for the callers, but a locked block never moves
// and an unlocked one moves only when GlobalReAlloc must grow it.
#pragma once

#include <cstddef>

#include "platform/sys/wintypes.h"

typedef size_t SIZE_T;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new block of dwBytes (zero filled with GMEM_ZEROINIT); null with ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// Changes the size (content kept, growth zero filled with GMEM_ZEROINIT) or, with
// GMEM_MODIFY, only the flags. A locked or fixed block that would have to move to grow is
// refused unless uFlags has GMEM_MOVEABLE. Returns the same handle, or null on failure
// (the block is then unchanged).
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// The block's address; counts one lock (at most 255 are counted).
LPVOID GlobalLock(HGLOBAL hMem);
// Counts one lock off. TRUE while still locked; FALSE with last error NO_ERROR when the
// count reaches zero, FALSE with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL hMem);
// Frees the block (locked or not). Null on success, the handle itself on failure.
HGLOBAL GlobalFree(HGLOBAL hMem);
// The size asked for; 0 with ERROR_INVALID_HANDLE for a stale or unknown handle.
SIZE_T GlobalSize(HGLOBAL hMem);
// The lock count in the low byte (GMEM_LOCKCOUNT); GMEM_INVALID_HANDLE for a bad handle.
UINT GlobalFlags(HGLOBAL hMem);
// The handle of a block from the address GlobalLock gave; null when it is none.
HGLOBAL GlobalHandle(LPCVOID pMem);

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;  // percent of physical memory in use
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

// Physical memory and swap from /proc/meminfo (sysinfo when it cannot be read).
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

// The bound the programs' own data stores keep to (the viewer's layout database, the
// engine's run buffers and queues), so that a file whose data would grow without end meets
// the low-memory path instead of the machine's limit: VELTO_MEMORY_LIMIT ("64M", "512K",
// "1G" or bytes), else half the physical memory. Read once.
SIZE_T sysMemoryLimit();

// Maps in one go the pages of a range that is about to be written in full, instead of one
// fault per page at the first write; does nothing where the system cannot.
void sysPrefaultRange(void *p, SIZE_T bytes);

// A lock held for one scope: locks the block on construction, unlocks it when it goes out of
// scope. Move-only; a guard over a null or stale handle holds no address (get() is null) and
// unlocks nothing. release() hands the lock to the caller, who then unlocks it.
class GlobalLockGuard {
public:
    GlobalLockGuard() = default;
    explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    GlobalLockGuard(GlobalLockGuard &&other) noexcept : block_(other.block_), data_(other.data_)
    {
        other.block_ = HGLOBAL();
        other.data_ = nullptr;
    }
    GlobalLockGuard &operator=(GlobalLockGuard &&other) noexcept
    {
        if (this != &other) {
            unlock();
            block_ = other.block_;
            data_ = other.data_;
            other.block_ = HGLOBAL();
            other.data_ = nullptr;
        }
        return *this;
    }
    GlobalLockGuard(const GlobalLockGuard &) = delete;
    GlobalLockGuard &operator=(const GlobalLockGuard &) = delete;
    ~GlobalLockGuard() { unlock(); }

    // The block's address, typed as the caller reads it.
    template <typename T = void>
    T *get() const
    {
        return static_cast<T *>(data_);
    }
    explicit operator bool() const { return data_ != nullptr; }
    HGLOBAL handle() const { return block_; }
    // Unlocks now (once).
    void unlock()
    {
        if (data_) GlobalUnlock(block_);
        data_ = nullptr;
        block_ = HGLOBAL();
    }
    // Gives up the guard without unlocking: the caller owns one lock on the block.
    void *release()
    {
        void *p = data_;
        data_ = nullptr;
        block_ = HGLOBAL();
        return p;
    }

private:
    HGLOBAL block_{};
    void *data_ = nullptr;
};
