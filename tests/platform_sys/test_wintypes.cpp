// Handles are 32-bit ids of distinct kinds; the data model stores them in 32-bit fields.
#include <gtest/gtest.h>
#include <type_traits>

#include "platform/sys/wintypes.h"

TEST(WinTypes, IntegerModel)
{
    static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(UINT) == 4 && sizeof(COLORREF) == 4);
    // These two are pointer-sized because messages carry pointers in them, whereas handles stay at
    // 4 bytes.
    static_assert(sizeof(WPARAM) == sizeof(void *) && sizeof(LPARAM) == sizeof(void *));
    static_assert(sizeof(HANDLE) == 4 && sizeof(HGLOBAL) == 4 && sizeof(HINSTANCE) == 4);
    static_assert(!std::is_convertible_v<HANDLE, HGLOBAL>);
    EXPECT_EQ(LOWORD(0x12345678), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678), 0x1234);
    // The low word comes first. The result has its top bit set, so it is negative as a LONG.
    EXPECT_EQ(MAKELONG(0xFFFF, 0x8000), (LONG)0x8000FFFF);
}

TEST(WinTypes, NullAndInvalidHandles)
{
    HANDLE h = NULL;
    EXPECT_FALSE(h);
    EXPECT_TRUE(h == nullptr);
    EXPECT_FALSE(h == INVALID_HANDLE_VALUE);
    HGLOBAL g(7u);
    EXPECT_TRUE(g);
    EXPECT_EQ(g.id, 7u);
}

TEST(WinTypes, GdiHandlesConvertToGenericOnly)
{
    HPEN pen(3u);
    HGDIOBJ obj = pen;
    EXPECT_EQ(obj.id, 3u);
    // Going back to the specific kind takes an explicit cast, which keeps the id.
    HPEN back = (HPEN)obj;
    EXPECT_EQ(back, pen);
    static_assert(!std::is_convertible_v<HGDIOBJ, HPEN>);
    static_assert(!std::is_convertible_v<HPEN, HBRUSH>);
    // Red sits in the lowest byte: 1 + (2 << 8) + (3 << 16) is 0x030201.
    EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
}
