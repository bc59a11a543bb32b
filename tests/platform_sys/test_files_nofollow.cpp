// Creating a file for writing without following a link at its name: a new file, a file
// cut back to nothing, and a link that is refused with its target left as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "tests/support/test_support.h"

namespace {

TEST(FilesNoFollow, CreatesAndTruncatesButRefusesALink)
{
    vtsupport::TempDir dir;
    std::string fresh = dir.file("new.log");
    std::string old = dir.write("old.log", "earlier content");
    for (const std::string &path : {fresh, old}) {
        FILE *f = sysCreateNoFollow(path.c_str(), "w");
        ASSERT_NE(f, nullptr) << path;
        std::fputs("line\n", f);
        std::fclose(f);
        EXPECT_EQ(vtsupport::readFile(path), "line\n") << path;
    }

    std::string target = dir.write("target.txt", "keep me");
    std::string link = dir.file("link.log");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(sysCreateNoFollow(link.c_str(), "w"), nullptr);
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(vtsupport::readFile(target), "keep me");

    EXPECT_EQ(sysCreateNoFollow(fresh.c_str(), "r"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
