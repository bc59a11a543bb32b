// The film merge tool's string path helpers: the shared path routines' results, held as
// strings sized from the input.
#include <gtest/gtest.h>

#include <string>

#include "common/helpers.h"
#include "filmmerge/flm_paths.h"

namespace {

struct PathCase {
    const char *path, *dir, *name;
};

TEST(FlmPaths, DirectoryAndNameAsTheSharedSplitGivesThem)
{
    const PathCase cases[] = {
        {"/films/top.gbr", "/films", "top.gbr"}, {"top.gbr", "", "top.gbr"}, {"/top.gbr", "/", "top.gbr"},
        {"jobs\\top.gbr", "jobs", "top.gbr"},    {"/films/", "/films", ""},  {"", "", ""},
    };
    for (const PathCase &c : cases) {
        EXPECT_EQ(flmDirOf(c.path), c.dir) << c.path;
        EXPECT_EQ(flmNameOf(c.path), c.name) << c.path;
    }
}

TEST(FlmPaths, JoinAndReplaceExtension)
{
    EXPECT_EQ(flmJoinPath("/films", "top.gbr"), "/films/top.gbr");
    EXPECT_EQ(flmJoinPath("/films/", "top.gbr"), "/films/top.gbr");
    EXPECT_EQ(flmJoinPath("", "top.gbr"), "top.gbr");
    EXPECT_EQ(flmReplaceExt("/films/top.gbr", ".lst"), "/films/top.lst");
    // The letter case rule of the shared routine: an upper-case name gets an upper-case one.
    EXPECT_EQ(flmReplaceExt("/films/TOP.GBR", ".job"), "/films/TOP.JOB");
    EXPECT_EQ(flmReplaceExt("/Films.d/top", ".apt"), "/Films.d/top.apt");
}

TEST(FlmPaths, LongPathsGiveWhatTheBufferRoutinesGive)
{
    // Longer than a path buffer: the helpers neither overrun nor differ from the routines.
    std::string dir = "/" + std::string(300, 'd');
    std::string path = dir + "/name.gbr";
    char expected[PATH_BUFFER_SIZE];
    pathSplit(path.c_str(), expected, nullptr);
    EXPECT_EQ(flmDirOf(path), expected);
    pathSplit(path.c_str(), nullptr, expected);
    EXPECT_EQ(flmNameOf(path), expected);
    pathJoin(expected, dir.c_str(), "name.gbr");
    EXPECT_EQ(flmJoinPath(dir, "name.gbr"), expected);
    pathReplaceExt(expected, path.c_str(), ".lst");
    EXPECT_EQ(flmReplaceExt(path, ".lst"), expected);
}

}  // namespace
