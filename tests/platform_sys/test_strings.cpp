// String tables per module instance and LoadStringA's truncation.
#include "platform/sys/strings.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"

namespace {

TEST(StringTable, LoadCopiesAndTruncatesLikeWin32)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    const StringTableEntry table[] = {{1, "VELTO"}, {4167, "File not found"}, {7, ""}};
    sysRegisterStringTable(self, table, 3);
    // bufferMax counts the terminator: the 14 characters of "File not found" just fit in 15, a
    // size of 5 leaves "File" with result 4, and a size of 1 leaves only the terminator. Id 7,
    // stored empty, and id 999, not in the table, both give 0.
    struct Case {
        UINT id;
        int bufferMax;
        const char *text;
        int result;
    } cases[] = {
        {1, 64, "VELTO", 5},
        {4167, 64, "File not found", 14},
        {4167, 15, "File not found", 14},
        {4167, 5, "File", 4},
        {4167, 1, "", 0},
        {7, 64, "", 0},
        {999, 64, "", 0},
    };
    for (const Case &c : cases) {
        char buf[80];
        // The fill makes a stray write visible. buf is larger than the biggest bufferMax, 64, so
        // the byte just past the limit can be inspected.
        memset(buf, 'x', sizeof buf);
        EXPECT_EQ(LoadStringA(self, c.id, buf, c.bufferMax), c.result) << c.id << "/" << c.bufferMax;
        EXPECT_STREQ(buf, c.text) << c.id << "/" << c.bufferMax;
        EXPECT_EQ(buf[c.bufferMax], 'x') << "wrote beyond the buffer";
    }
    char buf[8];
    // Cleared first, so the code checked below can only come from the failed lookup.
    SetLastError(0);
    EXPECT_EQ(LoadStringA(self, 999, buf, sizeof buf), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
    // A null instance is the program's own.
    EXPECT_EQ(LoadStringA(HINSTANCE(), 1, buf, sizeof buf), 5);
    EXPECT_EQ(LoadStringA(self, 1, buf, 0), 0);
}

TEST(StringTable, TablesBelongToTheirInstanceAndLaterEntriesReplace)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    HINSTANCE lib = LoadLibraryA("velto_testlib");
    ASSERT_TRUE(lib) << sysDynlibErrorText();
    const StringTableEntry mine[] = {{300, "program text"}};
    // Id 300 is in both tables, and both texts are 12 characters long, so the string comparisons,
    // not the lengths, tell the instances apart.
    const StringTableEntry theirs[] = {{300, "library text"}, {301, "only here"}};
    sysRegisterStringTable(self, mine, 1);
    sysRegisterStringTable(lib, theirs, 2);
    char buf[64];
    EXPECT_EQ(LoadStringA(self, 300, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "program text");
    EXPECT_EQ(LoadStringA(lib, 300, buf, sizeof buf), 12);
    EXPECT_STREQ(buf, "library text");
    // Id 301 was registered for the library alone, and a lookup through the program does not fall
    // back to it.
    EXPECT_EQ(LoadStringA(self, 301, buf, sizeof buf), 0);
    const StringTableEntry again[] = {{300, "replaced"}};
    sysRegisterStringTable(self, again, 1);
    EXPECT_EQ(LoadStringA(self, 300, buf, sizeof buf), 8);
    EXPECT_STREQ(buf, "replaced");
    FreeLibrary(lib);
}

}  // namespace
