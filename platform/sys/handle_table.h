// A table of objects named by 32-bit handle ids with generation bits, shared by the kinds
// of handles of the system layer (memory blocks, files, find searches). The low bits of an
// id are the slot number plus one, the high bits the slot's generation, which changes each
// time the slot is freed, so that a stale id never names the slot's next object.
// Id 0 is never issued and neither is 0xFFFFFFFF (INVALID_HANDLE_VALUE).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/sys/check.h"

template <class T>
class SysHandleTable {
public:
    static constexpr unsigned INDEX_BITS = 22;
    static constexpr uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;
    static constexpr uint32_t MAX_SLOTS = INDEX_MASK - 1;  // keeps 0xFFFFFFFF unused

    // Stores the object and returns its id, or 0 when the table is full.
    uint32_t add(T value)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        uint32_t index;
        if (!mFree.empty()) {
            index = mFree.back();
            mFree.pop_back();
        } else {
            if (mSlots.size() >= MAX_SLOTS) return 0;
            index = (uint32_t)mSlots.size();
            mSlots.emplace_back();
        }
        Slot &s = mSlots[index];
        // The free list names only slots whose object was taken out.
        VELTO_CHECK(!s.used);
        s.used = true;
        s.value = std::move(value);
        return idOf(index);
    }

    // Runs f(T&) on the object of the id under the table's lock; false for an unknown or
    // stale id.
    template <class F>
    bool with(uint32_t id, F &&f)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Slot *s = find(id);
        if (!s) return false;
        f(s->value);
        return true;
    }

    // Takes the object out of the table (the id goes stale); false for an unknown id.
    bool remove(uint32_t id, T *out)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        Slot *s = find(id);
        if (!s) return false;
        if (out) *out = std::move(s->value);
        s->value = T();
        s->used = false;
        s->generation = (s->generation + 1) & GEN_MASK;
        // The id just freed must not name the slot any more.
        VELTO_CHECK(find(id) == nullptr);
        mFree.push_back((id & INDEX_MASK) - 1);
        return true;
    }

    // The id of the first object for which pred(const T&) holds, or 0.
    template <class P>
    uint32_t findId(P &&pred)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        for (size_t i = 0; i < mSlots.size(); i++)
            if (mSlots[i].used && pred(mSlots[i].value)) return idOf((uint32_t)i);
        return 0;
    }

private:
    static constexpr uint32_t GEN_MASK = (1u << (32 - INDEX_BITS)) - 1;
    struct Slot {
        T value{};
        uint32_t generation = 1;
        bool used = false;
    };

    // The id of a used slot: its generation above its number plus one, never 0 or
    // 0xFFFFFFFF.
    uint32_t idOf(uint32_t index) const
    {
        const Slot &s = mSlots[index];
        VELTO_CHECK(s.used && s.generation <= GEN_MASK);
        uint32_t id = (s.generation << INDEX_BITS) | (index + 1);
        VELTO_CHECK(id != 0 && id != 0xFFFFFFFFu);
        return id;
    }

    // The slot an id names: the slot must be in use and its generation the id's.
    Slot *find(uint32_t id)
    {
        uint32_t index = id & INDEX_MASK;
        if (index == 0 || index > mSlots.size()) return nullptr;
        Slot &s = mSlots[index - 1];
        if (!s.used || s.generation != (id >> INDEX_BITS)) return nullptr;
        return &s;
    }

    std::mutex mMutex;
    std::vector<Slot> mSlots;
    std::vector<uint32_t> mFree;
};
