// The per-run work directory: created private, the next number on any clash, and at exit
// every directory this run created is emptied of its files and removed, through no link;
// debugging keeps it.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "tests/viewer_app/app_test_util.h"

namespace {

using vtsupport::TempDir;

// Every test starts from application state reset onto the private settings directory cfg, and most
// use root as the parent in which numbered directories are made. The state under test is global,
// so it outlives the fixture object and has to be put back by hand.
class WorkDirTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::resetApp(cfg.path()); }
    void TearDown() override
    {
        // One test raises the debug level, and a level left above zero would make later deletions
        // keep their directories.
        gDebugLevel = 0;
        appForgetCreatedWorkDirs();
    }

    // appCreateWorkDir on a copy of the parent's path; the created path, or "".
    std::string create(const std::string &parent)
    {
        // The call needs a writable buffer: on success it replaces the parent's path in it with
        // the path of the new directory.
        char buf[APP_PATH_MAX];
        apptest::resetCopy(buf, parent);
        return appCreateWorkDir(buf) ? std::string(buf) : std::string();
    }

    TempDir cfg, root;
};

TEST_F(WorkDirTest, CreatedPrivateAndRecorded)
{
    std::string made = create(root.path());
    ASSERT_EQ(made, root.file("velto_work$0"));
    struct stat st;
    // lstat does not follow a link, so the next check passes only for a real directory.
    ASSERT_EQ(lstat(made.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_STREQ(gWorkDirCreated, made.c_str());
    EXPECT_STREQ(gTempDir, root.path().c_str());
}

TEST_F(WorkDirTest, NextNumberOnAnyClash)
{
    struct Case {
        const char *name;
        // Lambdas without captures convert to this plain function pointer, which lets the table
        // hold them.
        void (*make)(const std::string &path);
    } cases[] = {
        {"directory", [](const std::string &p) { mkdir(p.c_str(), 0755); }},
        {"file", [](const std::string &p) { vtsupport::writeFile(p, "x"); }},
        {"dangling link",
         [](const std::string &p) { (void)symlink("/nonexistent/velto-target", p.c_str()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        // Names 0 to 3 are occupied, so the first free number is 4. A dangling link counts as
        // occupied too, although a check that follows links would report nothing there.
        for (int i = 0; i < 4; ++i) c.make(parent.file("velto_work$" + std::to_string(i)));
        EXPECT_EQ(create(parent.path()), parent.file("velto_work$4"));
        // The parent is local to this pass, so its record is dropped before the next pass starts
        // with another one.
        appForgetCreatedWorkDirs();
    }
}

TEST_F(WorkDirTest, AllNamesTakenCreatesNothing)
{
    for (int i = 0; i < APP_WORKDIR_NAMES; ++i)
        mkdir(root.file("velto_work$" + std::to_string(i)).c_str(), 0700);
    char buf[APP_PATH_MAX];
    apptest::resetCopy(buf, root.path());
    EXPECT_FALSE(appCreateWorkDir(buf));
    EXPECT_STREQ(buf, root.path().c_str());  // the parent stays the directory in use
    // This holds only while APP_WORKDIR_NAMES is at most 99, because the loop above makes every
    // number below that count.
    EXPECT_FALSE(vtsupport::exists(root.file("velto_work$99")));
    EXPECT_TRUE(appCreatedWorkDirs().empty());
    // Deletion goes by the record of created directories, not by name, and that record is empty
    // here.
    appDeleteWorkDir();
    EXPECT_TRUE(apptest::isDir(root.file("velto_work$0")));  // none of them is removed
}

TEST_F(WorkDirTest, MissingParentCreatesNothing)
{
    EXPECT_EQ(create(root.file("no/such/dir")), "");
    EXPECT_TRUE(appCreatedWorkDirs().empty());
}

TEST_F(WorkDirTest, DeleteRemovesFilesAndEveryCreatedDirectory)
{
    std::string a = create(root.path());
    // The second call finds number 0 taken by the first, and deletion must then reach both
    // directories.
    std::string b = create(root.path());
    ASSERT_EQ(b, root.file("velto_work$1"));
    vtsupport::writeFile(a + "/one.tmp", "1");
    vtsupport::writeFile(b + "/two.tmp", "2");
    // If emptying skipped names with a leading dot, this file would remain and the directory could
    // not be removed.
    vtsupport::writeFile(b + "/.hidden", "3");
    appDeleteWorkDir();
    EXPECT_FALSE(vtsupport::exists(a));
    EXPECT_FALSE(vtsupport::exists(b));
    EXPECT_STREQ(gWorkDirCreated, "");
    EXPECT_TRUE(apptest::isDir(root.path()));
}

TEST_F(WorkDirTest, DeleteLeavesSubdirectoriesAndWhatLinksPointTo)
{
    TempDir outside;
    vtsupport::writeFile(outside.file("keep.txt"), "keep");
    std::string w = create(root.path());
    mkdir((w + "/sub").c_str(), 0700);
    vtsupport::writeFile(w + "/sub/inner.txt", "inner");
    ASSERT_EQ(symlink(outside.file("keep.txt").c_str(), (w + "/file-link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), (w + "/dir-link").c_str()), 0);
    vtsupport::writeFile(w + "/plain.tmp", "x");
    appDeleteWorkDir();
    // The links themselves are gone, not what they name.
    EXPECT_FALSE(vtsupport::exists(w + "/file-link"));
    // The target still exists, so a link left behind would be noticed whether or not the check
    // follows links.
    EXPECT_FALSE(vtsupport::exists(w + "/dir-link"));
    EXPECT_FALSE(vtsupport::exists(w + "/plain.tmp"));
    EXPECT_EQ(vtsupport::readFile(outside.file("keep.txt")), "keep");
    // The subdirectory keeps the work directory.
    EXPECT_EQ(vtsupport::readFile(w + "/sub/inner.txt"), "inner");
    // A directory that is not empty cannot be removed by rmdir.
    EXPECT_TRUE(apptest::isDir(w));
}

TEST_F(WorkDirTest, DirectoryReplacedByLinkIsNotFollowed)
{
    TempDir outside;
    vtsupport::writeFile(outside.file("victim.txt"), "v");
    std::string w = create(root.path());
    ASSERT_EQ(rmdir(w.c_str()), 0);
    // The recorded path now names a link to a foreign directory; emptying through it would delete
    // victim.txt.
    ASSERT_EQ(symlink(outside.path().c_str(), w.c_str()), 0);
    appDeleteWorkDir();
    EXPECT_EQ(vtsupport::readFile(outside.file("victim.txt")), "v");
}

TEST_F(WorkDirTest, DebugKeepsEverything)
{
    std::string w = create(root.path());
    vtsupport::writeFile(w + "/kept.tmp", "k");
    // Raised only after creation, so it is the deletion that has to heed it.
    gDebugLevel = 1;
    appDeleteWorkDir();
    EXPECT_EQ(vtsupport::readFile(w + "/kept.tmp"), "k");
}

// The directory the run made holds its own copies: a job rewritten there is not flushed to
// disk, one in the parent still is, and once the directory is removed nothing is exempt.
TEST_F(WorkDirTest, ItsFilesAreReplacedWithoutAFlush)
{
    std::string w = create(root.path());
    ASSERT_FALSE(w.empty());
    auto flushes = [](const std::string &file) {
        sysClearFileFaults();
        EXPECT_EQ(sysReplaceFile(file.c_str(), "[General]\r\n"), 0);
        EXPECT_EQ(vtsupport::readFile(file), "[General]\r\n");
        // Read before the second clearing. The expected 1 after an earlier 1 shows that clearing
        // also zeroes the count.
        int n = sysFileOpCount(SYS_FILE_FLUSH);
        sysClearFileFaults();
        return n;
    };
    EXPECT_EQ(flushes(w + "/run.job"), 0);
    EXPECT_EQ(flushes(root.file("user.job")), 1);
    appDeleteWorkDir();
    // mkdir succeeds only if the deletion really removed the directory. The same path then counts
    // one flush where it counted none before, so the exemption follows the record, not the name.
    ASSERT_TRUE(mkdir(w.c_str(), 0700) == 0);
    EXPECT_EQ(flushes(w + "/run.job"), 1);
}

TEST_F(WorkDirTest, TempAndOutputDirectories)
{
    appCopy(gWorkDir, sizeof gWorkDir, root.path().c_str());
    EXPECT_STREQ(appGetTempDir(), root.path().c_str());  // nothing created yet
    // The new path is ignored on purpose: the temporary directory remains the parent, not the
    // numbered directory inside it.
    create(root.path());
    EXPECT_STREQ(appGetTempDir(), root.path().c_str());
    appCopy(gOutDir, sizeof gOutDir, "/out");
    EXPECT_STREQ(appGetOutputDir(), "/out");
    gOptTmpDirGiven = 1;
    EXPECT_STREQ(appGetOutputDir(), root.path().c_str());
    appCopy(gOptCwd, sizeof gOptCwd, "/cwd");
    // Each setting is added while the earlier ones stay, which fixes the precedence: gOptCwd over
    // the given temporary directory, and that over gOutDir.
    EXPECT_STREQ(appGetOutputDir(), "/cwd");
}

}  // namespace
