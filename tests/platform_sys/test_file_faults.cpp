// Fault injection of the file layer: the Nth write, flush, close or rename fails with the
// error asked for and does nothing, the calls before and after it go through, and the
// counts tell a test how far a writer got.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "tests/support/test_support.h"

namespace {

// Makes a chosen file operation fail on purpose and checks that the failure has no effect beyond
// the error it reports. A test names the operation, which of its calls is to fail and the code to
// report through sysSetFileFault, runs the calls, then looks at results, counts and the files on
// disk. Faults and counts outlive a test, so the fixture clears them before and after it. Test
// files are prepared and read back through vtsupport, which keeps that work out of the counts.
class FileFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(tmp.ok());
        sysClearFileFaults();
    }
    void TearDown() override { sysClearFileFaults(); }
    // Opens a new or emptied file for writing in the test's directory; the caller closes the
    // handle.
    HANDLE create(const std::string &name)
    {
        return CreateFileA((dir + "/" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, HANDLE());
    }
    vtsupport::TempDir tmp{"velto-faults-"};
    // Members are initialised in the order they are declared, so tmp must stay above dir.
    std::string dir = tmp.path();
};

TEST_F(FileFaults, TheNthWriteFailsAndWritesNothing)
{
    HANDLE h = create("a.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    sysSetFileFault(SYS_FILE_WRITE, 2, ERROR_DISK_FULL);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(h, "one ", 4, &n, nullptr));
    EXPECT_FALSE(WriteFile(h, "two ", 4, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    // The write before left 4 here, so the 0 shows that a failed write resets the count.
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(WriteFile(h, "three", 5, &n, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(vtsupport::readFile(dir + "/a.txt"), "one three");
    // The failed call counts as well: one write before it, the failure and one after make 3.
    EXPECT_EQ(sysFileOpCount(SYS_FILE_WRITE), 3);
    EXPECT_EQ(sysFileOpCount(SYS_FILE_CLOSE), 1);
}

TEST_F(FileFaults, AFailedCloseStillReleasesTheHandle)
{
    HANDLE h = create("b.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    sysSetFileFault(SYS_FILE_CLOSE, 1, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The second close reports an invalid handle, not the injected code: the first one gave the
    // handle up although it returned failure.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FileFaults, FlushAndRenameFailWithoutEffect)
{
    HANDLE h = create("c.txt");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    sysSetFileFault(SYS_FILE_FLUSH, 1, ERROR_DISK_FULL);
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_TRUE(CloseHandle(h));
    vtsupport::writeFile(dir + "/old.txt", "old");
    sysSetFileFault(SYS_FILE_RENAME, 1, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(
        MoveFileExA((dir + "/c.txt").c_str(), (dir + "/old.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(vtsupport::readFile(dir + "/old.txt"), "old");
    // The refused rename must leave both sides alone, the old target with its text and the source
    // under its own name.
    EXPECT_TRUE(vtsupport::exists(dir + "/c.txt"));
}

TEST_F(FileFaults, ReadingAndTheStandardHandlesAreNotCounted)
{
    vtsupport::writeFile(dir + "/r.txt", "data");
    HANDLE h = CreateFileA((dir + "/r.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, HANDLE());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[8];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_TRUE(WriteFile(GetStdHandle(STD_ERROR_HANDLE), "", 0, &n, nullptr));
    // Goes through the operations from 0 to SYS_FILE_OPS - 1; the read and its close leave the
    // counts at 0.
    for (int op = 0; op < SYS_FILE_OPS; op++) EXPECT_EQ(sysFileOpCount(SysFileOp(op)), 0) << op;
}

TEST_F(FileFaults, TheProfileFunctionsSaveThroughTheCountedCalls)
{
    std::string ini = dir + "/p.ini";
    vtsupport::writeFile(ini, "[S]\r\nk=old\r\n");
    for (int op = 0; op < SYS_FILE_OPS; op++) {
        // Starts the pass with clean counts, so that the 1 expected below belongs to this save.
        sysClearFileFaults();
        sysSetFileFault(SysFileOp(op), 1, ERROR_DISK_FULL);
        EXPECT_FALSE(WritePrivateProfileStringA("S", "k", "new", ini.c_str())) << op;
        EXPECT_EQ(sysFileOpCount(SysFileOp(op)), 1) << op;
        EXPECT_EQ(vtsupport::readFile(ini), "[S]\r\nk=old\r\n") << op;
        int entries = 0;
        // p.ini should be the one regular file here; a temporary file left by the failed save
        // would make it 2.
        for (const auto &e : std::filesystem::directory_iterator(dir)) entries += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entries, 1) << "a temporary file is left after op " << op;
    }
    sysClearFileFaults();
    EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "new", ini.c_str()));
    EXPECT_EQ(vtsupport::readFile(ini), "[S]\r\nk=new\r\n");
}

// Files directly in the scratch directory are the run's own copies: replaced whole as any
// other (a new file renamed over the old one), but not flushed, so a flush fault never hits
// them; a file anywhere else, a subdirectory of the scratch directory included, still is.
TEST_F(FileFaults, TheScratchDirectorySkipsOnlyTheFlush)
{
    vtsupport::TempDir scratch{"velto-scratch-"};
    std::filesystem::create_directories(scratch.file("sub"));
    // This setting belongs to the process and not to the test object, so it is taken back with
    // nullptr further down.
    sysSetScratchDirectory(scratch.path().c_str());
    // flushed tells whether the replace reaches the flush and so runs into the fault. The spelling
    // "/./sub/../run.apt" folds to a file directly in the scratch directory and counts as one.
    struct Case {
        std::string path;
        bool flushed;
    } cases[] = {
        {scratch.file("run.job"), false},
        {scratch.path() + "/./sub/../run.apt", false},
        {scratch.file("sub/kept.job"), true},
        {dir + "/user.ini", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        vtsupport::writeFile(c.path, "old content");
        struct stat before;
        // The inode number is kept because a rename brings in a new file, while writing in place
        // would keep the old number.
        ASSERT_EQ(stat(c.path.c_str(), &before), 0);
        sysClearFileFaults();
        sysSetFileFault(SYS_FILE_FLUSH, 1, ERROR_DISK_FULL);
        const int rc = sysReplaceFile(c.path.c_str(), "new");
        // For run.job the count is 0, the result 0 and the text "new"; for sub/kept.job they are
        // 1, 2 and "old content".
        EXPECT_EQ(sysFileOpCount(SYS_FILE_FLUSH), c.flushed ? 1 : 0);
        EXPECT_EQ(rc, c.flushed ? 2 : 0);
        EXPECT_EQ(vtsupport::readFile(c.path), c.flushed ? "old content" : "new");
        struct stat after;
        ASSERT_EQ(stat(c.path.c_str(), &after), 0);
        // The inode must change exactly when the replace went through.
        EXPECT_EQ(after.st_ino != before.st_ino, !c.flushed) << "not replaced by a rename";
        int entries = 0;
        std::string parent = std::filesystem::path(c.path).parent_path().string();
        for (const auto &e : std::filesystem::directory_iterator(parent))
            entries += e.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entries, 1) << "a temporary file is left";
        // run.job and run.apt share a directory, so the file has to go or the next pass would
        // count 2 entries.
        std::filesystem::remove(c.path);
    }
    // Without a scratch directory every replace is flushed again.
    sysSetScratchDirectory(nullptr);
    sysClearFileFaults();
    sysSetFileFault(SYS_FILE_FLUSH, 1, ERROR_DISK_FULL);
    EXPECT_EQ(sysReplaceFile(scratch.file("run.job").c_str(), "x"), 2);
    // The earlier pass removed run.job, so a failed replace must not leave a new one behind.
    EXPECT_FALSE(vtsupport::exists(scratch.file("run.job")));
}

}  // namespace
