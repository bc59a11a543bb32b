// The listing behind the suite's check of the source tree: what a run adds is named (a new
// folder once, with nothing below it), what was there before is not, and build trees and the
// version control's folder are never looked at. The check program itself is run on a tree
// made for the test, before and after an entry is added.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/source_tree/tree_listing.h"
#include "tests/support/test_support.h"

namespace {

using Entries = std::vector<std::string>;

TEST(TreeListing, ListsFilesAndFoldersButNoBuildTreeOrVersionControl)
{
    vtsupport::TempDir root("velto-tree-");
    ASSERT_TRUE(root.ok());
    root.write("examples/demo.job", "x");
    root.subdir("examples/empty");
    root.write("build/CMakeCache.txt", "");
    root.write("build/tests/out.txt", "");
    root.write(".git/index", "");
    root.write(".gitignore", "");
    ASSERT_EQ(symlink("examples", root.file("link").c_str()), 0);
    EXPECT_EQ(srctree::listTree(root.path()),
              (Entries{".gitignore", "examples/", "examples/demo.job", "examples/empty/", "link"}));
}

TEST(TreeListing, NewEntriesNameWhatTheRunAddedOnly)
{
    struct Case {
        Entries before, after, added;
    } cases[] = {
        {{"a/", "a/x"}, {"a/", "a/x"}, {}},
        // A developer's own untracked files were there before: not reported.
        {{"a/", "notes.txt"}, {"a/", "notes.txt"}, {}},
        {{"examples/", "examples/demo.job"},
         {"examples/", "examples/demo.job", "examples/velto_work$0/"},
         {"examples/velto_work$0/"}},
        {{"a/"}, {"a/", "a/new/", "a/new/f", "a/new/g/", "b"}, {"a/new/", "b"}},
        // Something removed is not something added.
        {{"a/", "a/x"}, {"a/"}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(srctree::newEntries(c.before, c.after), c.added);
}

TEST(TreeListing, ListingsRoundTripThroughAFile)
{
    vtsupport::TempDir dir;
    ASSERT_TRUE(dir.ok());
    Entries entries{"a/", "a/b c", "velto_work$1/"}, back;
    ASSERT_TRUE(srctree::writeListing(dir.file("l.txt"), entries));
    ASSERT_TRUE(srctree::readListing(dir.file("l.txt"), &back));
    EXPECT_EQ(back, entries);
    EXPECT_FALSE(srctree::readListing(dir.file("none.txt"), &back));
}

// The check program as ctest runs it: passes on an unchanged tree, fails naming the entry a
// run added, and skips (77) without a listing taken before.
TEST(TreeListing, TheCheckProgramFailsNamingANewEntry)
{
    const std::string program = SOURCE_TREE_CHECK;
    if (!vtsupport::exists(program)) GTEST_SKIP() << "the check program is not built: " << program;
    vtsupport::TempDir root("velto-tree-"), side("velto-tree-side-");
    ASSERT_TRUE(root.ok() && side.ok());
    root.write("examples/demo.job", "x");
    root.write("mine.txt", "a developer's own file");
    const std::string listing = side.file("before.txt"), out = side.file("out.txt");
    ASSERT_EQ(vtsupport::runTool({program, "before", root.path(), listing}, out), 0)
        << vtsupport::readFile(out);
    EXPECT_EQ(vtsupport::runTool({program, "after", root.path(), listing}, out), 0)
        << vtsupport::readFile(out);

    ASSERT_EQ(vtsupport::runTool({program, "before", root.path(), listing}, out), 0)
        << vtsupport::readFile(out);
    root.subdir("examples/velto_work$0");
    EXPECT_EQ(vtsupport::runTool({program, "after", root.path(), listing}, out), 1);
    EXPECT_NE(vtsupport::readFile(out).find("examples/velto_work$0/"), std::string::npos)
        << vtsupport::readFile(out);
    EXPECT_EQ(vtsupport::readFile(out).find("mine.txt"), std::string::npos) << vtsupport::readFile(out);

    EXPECT_EQ(vtsupport::runTool({program, "after", root.path(), listing}, out), 77)
        << vtsupport::readFile(out);
}

}  // namespace
