// The translation's memory bound: the run buffer and the queue of nested flashes take their
// bytes from sysMemoryLimit (VELTO_MEMORY_LIMIT, else half the physical memory), so that a
// layer whose data would grow without end (a region of endless points, a step-and-repeat of
// a nested file in millions of copies) ends the run with the low-memory message (11)
// instead of exhausting the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

constexpr int UNI_MSG_NO_MEMORY = 11;

// True when the bytes fit under the bound (and are counted), false past it.
bool uniTakeMemory(size_t bytes);
void uniGiveMemory(size_t bytes);
size_t uniMemoryInUse();

// An allocator that keeps to the bound: past it, allocate throws std::bad_alloc as the
// system would.
template <typename T>
struct UniBoundedAllocator {
    using value_type = T;
    UniBoundedAllocator() = default;
    template <typename U>
    UniBoundedAllocator(const UniBoundedAllocator<U> &)
    {
    }
    T *allocate(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T) || !uniTakeMemory(n * sizeof(T))) throw std::bad_alloc();
        try {
            return std::allocator<T>().allocate(n);
        } catch (...) {
            uniGiveMemory(n * sizeof(T));
            throw;
        }
    }
    void deallocate(T *p, size_t n)
    {
        std::allocator<T>().deallocate(p, n);
        uniGiveMemory(n * sizeof(T));
    }
    template <typename U>
    bool operator==(const UniBoundedAllocator<U> &) const
    {
        return true;
    }
    template <typename U>
    bool operator!=(const UniBoundedAllocator<U> &) const
    {
        return false;
    }
};

// The run's points and arc records.
using UniPointBuffer = std::vector<int32_t, UniBoundedAllocator<int32_t>>;
