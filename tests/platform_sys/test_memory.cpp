// Memory blocks behind handles: lock counts, zero fill, reallocation, stale handles and the
// memory-status query.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sys/check.h"
#include "platform/sys/error.h"
#include "platform/sys/memory.h"

namespace {

// GlobalUnlock returns FALSE both when the last lock goes and when there was none to drop, so the
// return value alone can't tell them apart. The last error does: NO_ERROR for the first,
// ERROR_NOT_LOCKED for the second. The count itself is read from the GMEM_LOCKCOUNT bits of
// GlobalFlags.
TEST(Memory, LockCountsNestAndUnlockReportsTheRest)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    void *a = GlobalLock(h);
    void *b = GlobalLock(h);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);  // nothing moves
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(a), h);
    EXPECT_TRUE(GlobalUnlock(h));  // still locked once
    // A nonzero error is planted first, so NO_ERROR below proves that the unlock itself reset it.
    SetLastError(12345);
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_EQ(GetLastError(), (DWORD)NO_ERROR);
    EXPECT_FALSE(GlobalUnlock(h));  // was not locked
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    // GlobalFree gives back a null handle on success and the handle itself on failure, so false
    // means the block is gone.
    EXPECT_FALSE(GlobalFree(h));
}

TEST(Memory, ZeroFillOnAllocAndOnGrowth)
{
    // GHND asks for a movable block and GPTR for a fixed one; both include zero fill, so the same
    // steps must hold for each.
    for (UINT flags : {(UINT)GHND, (UINT)GPTR}) {
        HGLOBAL h = GlobalAlloc(flags, 4096);
        ASSERT_TRUE(h);
        EXPECT_EQ(GlobalSize(h), 4096u);
        auto *p = static_cast<unsigned char *>(GlobalLock(h));
        std::vector<unsigned char> zeros(4096, 0);
        EXPECT_EQ(memcmp(p, zeros.data(), 4096), 0);
        // Dirtying the whole old range separates the two halves of the check: after growth bytes 0
        // to 4095 must still be 0xAB, and only bytes 4096 to 99999 may be zero.
        memset(p, 0xAB, 4096);
        GlobalUnlock(h);
        // The handle must stay the same when the block grows, but the address may not, so p is
        // fetched again with a new lock.
        ASSERT_EQ(GlobalReAlloc(h, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
        p = static_cast<unsigned char *>(GlobalLock(h));
        for (size_t i = 0; i < 4096; i++) ASSERT_EQ(p[i], 0xAB) << i;
        for (size_t i = 4096; i < 100000; i++) ASSERT_EQ(p[i], 0) << i;
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

TEST(Memory, ReallocKeepsContentWhenShrinkingAndGrowing)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_TRUE(h);
    auto *p = static_cast<unsigned char *>(GlobalLock(h));
    // Each byte gets its own value (63 * 3 = 189 still fits), so shifted or mixed-up content would
    // show.
    for (int i = 0; i < 64; i++) p[i] = (unsigned char)(i * 3);
    GlobalUnlock(h);
    // Shrinking to 16 gives up bytes 16 to 63. Only the first 16 are compared after the growth,
    // since without GMEM_ZEROINIT nothing is promised about the rest.
    ASSERT_EQ(GlobalReAlloc(h, 16, 0), h);
    EXPECT_EQ(GlobalSize(h), 16u);
    ASSERT_EQ(GlobalReAlloc(h, 1 << 20, 0), h);  // unlocked movable: may move
    EXPECT_EQ(GlobalSize(h), (SIZE_T)1 << 20);
    p = static_cast<unsigned char *>(GlobalLock(h));
    for (int i = 0; i < 16; i++) EXPECT_EQ(p[i], (unsigned char)(i * 3)) << i;
    EXPECT_EQ(GlobalHandle(p), h);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(Memory, LockedBlockDoesNotMoveUnlessAllowed)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
    ASSERT_TRUE(h);
    auto *p = static_cast<char *>(GlobalLock(h));
    // The text and its terminator take 7 bytes, so it survives the later cut to 8.
    strcpy(p, "pinned");
    // The block is locked and GMEM_MOVEABLE is not given, so growing from 32 bytes to 1 MiB has to
    // fail rather than move memory away from under p.
    EXPECT_FALSE(GlobalReAlloc(h, 1 << 20, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(GlobalSize(h), 32u);
    EXPECT_STREQ(p, "pinned");  // unchanged, still valid
    // Shrinking in place is fine while locked.
    EXPECT_EQ(GlobalReAlloc(h, 8, 0), h);
    // This takes the count to 2 just to read the address; the unlock after it goes back to 1, so
    // the first lock is still held for the next reallocation.
    EXPECT_EQ(GlobalLock(h), p);
    GlobalUnlock(h);
    // GMEM_MOVEABLE allows the move even with a lock held. From here p may be dangling, so the
    // content is read through q.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
    auto *q = static_cast<char *>(GlobalLock(h));
    EXPECT_STREQ(q, "pinned");
    // One unlock is for q and the other for the first lock, which lasts through the reallocation.
    GlobalUnlock(h);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(Memory, StaleHandleAfterFreeIsRefused)
{
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_TRUE(first);
    EXPECT_FALSE(GlobalFree(first));
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE, 16);  // likely the same slot
    ASSERT_TRUE(second);
    // The values must differ even if the slot is reused; otherwise the old handle would reach the
    // new block in the calls below.
    EXPECT_NE(first, second);
    EXPECT_EQ(GlobalLock(first), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(first), 0u);
    EXPECT_EQ(GlobalFlags(first), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_FALSE(GlobalReAlloc(first, 32, 0));
    EXPECT_EQ(GlobalFree(first), first);  // failure returns the handle
    // The live block is untouched by all that.
    EXPECT_EQ(GlobalSize(second), 16u);
    EXPECT_NE(GlobalLock(second), nullptr);
    GlobalUnlock(second);
    EXPECT_FALSE(GlobalFree(second));
    // A null handle and an address that belongs to no block are refused as well, not just freed
    // handles.
    EXPECT_EQ(GlobalLock(HGLOBAL()), nullptr);
    int local = 0;
    EXPECT_FALSE(GlobalHandle(&local));
}

TEST(Memory, ZeroSizedBlocksHaveAnAddress)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_TRUE(h);
    EXPECT_EQ(GlobalSize(h), 0u);
    // A null address is how GlobalLock reports failure, so an empty block needs a real address to
    // count as locked.
    EXPECT_NE(GlobalLock(h), nullptr);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST(Memory, AddressesMapBackWhileOtherThreadsMoveBlocks)
{
    // The workers only count mismatches here, and the main thread checks the total once all of
    // them have joined.
    std::atomic<int> wrong{0};
    auto work = [&] {
        for (int i = 0; i < 300; i++) {
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
            if (!h) continue;
            // Growing from 16 bytes to between 4096 and 4395 makes a new address likely, so the
            // address lookup runs while the other threads change their blocks.
            GlobalReAlloc(h, 4096 + (SIZE_T)i, 0);
            void *p = GlobalLock(h);
            // The lookup happens while the lock is held, so this block can't move between
            // GlobalLock and GlobalHandle.
            if (GlobalHandle(p) != h) wrong++;
            GlobalUnlock(h);
            GlobalFree(h);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) threads.emplace_back(work);
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(Memory, StatusIsPlausible)
{
    MEMORYSTATUS ms;
    // Filling with 0xFF makes an unwritten field visible: dwLength would not match the size, and a
    // load of all ones would be far above 100.
    memset(&ms, 0xFF, sizeof ms);
    GlobalMemoryStatus(&ms);
    EXPECT_EQ(ms.dwLength, sizeof ms);
    EXPECT_GT(ms.dwTotalPhys, (SIZE_T)(16u << 20));
    EXPECT_LE(ms.dwAvailPhys, ms.dwTotalPhys);
    EXPECT_LE(ms.dwMemoryLoad, 100u);
    EXPECT_GE(ms.dwTotalPageFile, ms.dwTotalPhys);
    EXPECT_LE(ms.dwAvailPageFile, ms.dwTotalPageFile);
}

TEST(Memory, LockGuardUnlocksAtScopeEndAndMovesItsLock)
{
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_TRUE(h);
    {
        GlobalLockGuard g(h);
        ASSERT_TRUE(g);
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
        g.get<unsigned char>()[0] = 7;
        // A move hands over the lock without taking another: the count stays 1 and the source
        // tests false, so its destructor has nothing to unlock.
        GlobalLockGuard moved(std::move(g));
        EXPECT_FALSE(g);
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
        GlobalLockGuard assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.get<unsigned char>()[0], 7);
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    }
    // Three guards ended in that scope but only one held the lock, so the count goes from 1 to 0
    // and no further.
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    {
        GlobalLockGuard g(h);
        // After release the guard no longer unlocks, so the count is still 1 past the scope and
        // the caller has to unlock by hand.
        void *p = g.release();
        EXPECT_EQ(GlobalHandle(p), h);
    }
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
    GlobalUnlock(h);
    GlobalFree(h);
    // A guard on a freed handle gets no lock and stays empty, with a null address.
    GlobalLockGuard stale(h);
    EXPECT_FALSE(stale);
    EXPECT_EQ(stale.get(), nullptr);
}

#if VELTO_CHECKS
TEST(CheckDeathTest, AFailedCheckAbortsNamingTheCondition)
{
    // The threadsafe style runs the test binary afresh for the dying statement instead of going on
    // in a forked copy, which matters once other tests have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int count = 2;
    EXPECT_DEATH(VELTO_CHECK(count == 3), "check failed: count == 3");
    // A condition that holds lets the program carry on.
    VELTO_CHECK(count == 2);
}
#endif

}  // namespace
