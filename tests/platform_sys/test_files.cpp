// Files of the platform layer: dispositions and their last-error codes, access, stale
// handles, 64-bit positions, directory searches, move/copy/delete, directories, full paths
// and the lookup of names read from list files.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "tests/support/test_support.h"

namespace {

// Runs the Win32-style file calls on real files in temporary directories and compares results,
// last-error codes and the state of the disk with what a Windows caller expects. Handles come from
// openRw or CreateFileA, while contents are mostly prepared and checked through vtsupport, so that
// the calls under test do not vouch for themselves. Tables drive the tests with many similar
// cases. The last error and the current directory are shared state: a code is read right after its
// call, and a test that changes directory goes back before it ends.
std::string readAll(HANDLE h)
{
    std::string out;
    char buf[256];
    // The loop in readAll ends on a failed read or on a successful one of 0 bytes, which marks the
    // end of the file. Appending by got instead of by terminator keeps zero bytes in the data.
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    return out;
}

// Opens for reading and writing with no sharing asked for. The result may be INVALID_HANDLE_VALUE,
// and a valid handle is the caller's to close.
HANDLE openRw(const std::string &path, DWORD disposition)
{
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, HANDLE());
}

// One row of the disposition table: the state before the open and what must hold after it.
// lastError is checked on success too, because CREATE_ALWAYS and OPEN_ALWAYS report
// ERROR_ALREADY_EXISTS when they open a file that was there.
struct DispositionCase {
    const char *name;
    DWORD disposition;
    bool existsBefore;
    bool opens;
    DWORD lastError;
    const char *contentAfter;  // null: no file afterwards
};

// googletest finds this by argument lookup and prints the row's name in place of its raw bytes.
void PrintTo(const DispositionCase &c, std::ostream *os) { *os << c.name; }

class Disposition : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(Disposition, OpensAndReportsAsWin32)
{
    const DispositionCase &c = GetParam();
    vtsupport::TempDir dir;
    std::string path = dir.file("f.bin");
    if (c.existsBefore) dir.write("f.bin", "old content");
    // No row expects this code, so an open that must set ERROR_SUCCESS can be told from one that
    // leaves the last error alone.
    SetLastError(12345);
    HANDLE h = openRw(path, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.lastError);
    if (h != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(CloseHandle(h));
    }
    // An empty string and null differ here: "" wants an empty file, null wants no file.
    if (c.contentAfter) {
        ASSERT_TRUE(vtsupport::exists(path));
        EXPECT_EQ(vtsupport::readFile(path), c.contentAfter);
    } else {
        EXPECT_FALSE(vtsupport::exists(path));
    }
}

// Two rows for each of the five dispositions, with the file missing and present. "AlwaysExisting"
// starts with "old content", opens, reports ERROR_ALREADY_EXISTS and ends empty;
// "OpenAlwaysExisting" differs in keeping the text. The lambda turns the row names into test
// names, so they must stay unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, Disposition,
    ::testing::Values(
        DispositionCase{"NewMissing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"NewExisting", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old content"},
        DispositionCase{"AlwaysMissing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"AlwaysExisting", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        DispositionCase{"ExistingMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"ExistingExisting", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old content"},
        DispositionCase{"OpenAlwaysMissing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"OpenAlwaysExisting", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old content"},
        DispositionCase{"TruncateMissing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"TruncateExisting", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""}),
    [](const ::testing::TestParamInfo<DispositionCase> &i) { return std::string(i.param.name); });

TEST(Files, OpenFailuresGiveTheirCodes)
{
    vtsupport::TempDir dir;
    SetLastError(0);
    // CREATE_ALWAYS may create the file but not its directory. A missing directory gives the path
    // code, whereas a missing file in an existing directory gives ERROR_FILE_NOT_FOUND in the
    // table above.
    EXPECT_EQ(openRw(dir.file("nodir/f"), CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(openRw(dir.file("nodir/f"), OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    // A directory is not a file.
    EXPECT_EQ(openRw(dir.path(), OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // Tried read-only as well, since a POSIX open for reading accepts a directory and the layer
    // has to refuse it itself.
    EXPECT_EQ(
        CreateFileA(dir.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, HANDLE()),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_EQ(openRw("", OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

TEST(Files, ShareModesAreAdvisory)
{
    vtsupport::TempDir dir;
    std::string path = dir.write("s.txt", "shared");
    const DWORD modes[] = {0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // Runs the 4 * 4 = 16 pairs of modes. The first handle is still open when the second is made,
    // which Windows would refuse for a first mode of 0; here both opens must succeed.
    for (DWORD first : modes)
        for (DWORD second : modes) {
            HANDLE a = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, first, nullptr, OPEN_EXISTING,
                                   0, HANDLE());
            HANDLE b = CreateFileA(path.c_str(), GENERIC_READ, second, nullptr, OPEN_EXISTING, 0, HANDLE());
            ASSERT_NE(a, INVALID_HANDLE_VALUE);
            ASSERT_NE(b, INVALID_HANDLE_VALUE);
            EXPECT_NE(a, b);
            EXPECT_EQ(readAll(b), "shared");
            CloseHandle(a);
            CloseHandle(b);
        }
}

TEST(Files, ReadWriteAndAccessChecks)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("rw.bin");
    HANDLE w = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, HANDLE());
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    EXPECT_TRUE(WriteFile(w, "hello world", 11, &n, nullptr));
    EXPECT_EQ(n, 11u);
    char buf[4];
    EXPECT_FALSE(ReadFile(w, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // n still held 11 from the write, so the 0 shows that a refused read resets it.
    EXPECT_EQ(n, 0u);
    CloseHandle(w);

    HANDLE r = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, HANDLE());
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    char big[64];
    EXPECT_TRUE(ReadFile(r, big, sizeof big, &n, nullptr));
    // The buffer is larger than the file, so n and not the buffer size gives the length; the read
    // has put no terminator there.
    EXPECT_EQ(std::string(big, n), "hello world");
    // At the end of the file a read succeeds with nothing.
    EXPECT_TRUE(ReadFile(r, big, sizeof big, &n, nullptr));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(GetFileSize(r, nullptr), 11u);
    CloseHandle(r);
}

TEST(Files, ClosedHandleStaysStaleWhenItsSlotIsReused)
{
    vtsupport::TempDir dir;
    std::string a = dir.write("a.txt", "AAAA");
    std::string b = dir.write("b.txt", "BBBB");
    HANDLE first = openRw(a, OPEN_EXISTING);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(CloseHandle(first));
    // Opened after the first handle was closed, so its slot is free to be taken again; the value
    // must differ all the same.
    HANDLE second = openRw(b, OPEN_EXISTING);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_NE(first, second);
    char buf[4];
    DWORD n = 0;
    EXPECT_FALSE(ReadFile(first, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WriteFile(first, "x", 1, &n, nullptr));
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    // The new file is untouched by the stale handle.
    EXPECT_EQ(readAll(second), "BBBB");
    CloseHandle(second);
    // Neither the failure value nor a null handle may be accepted by a close.
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(HANDLE()));
}

TEST(Files, SeeksPastFourGigabytesOnASparseFile)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("sparse.bin");
    HANDLE h = openRw(path, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // 5 GiB is 5368709120, above the 4294967296 that 32 bits can count. Writing 3 bytes out there
    // leaves a hole in front, so a file system with sparse files stores little.
    const LONGLONG FIVE_GIB = 5LL << 30;
    LARGE_INTEGER to, pos;
    to.QuadPart = FIVE_GIB + 3;
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_BEGIN));
    EXPECT_EQ(pos.QuadPart, FIVE_GIB + 3);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "XYZ", 3, &n, nullptr));

    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    // Started at + 3 and wrote 3 bytes, so the size ends in + 6.
    EXPECT_EQ(size.QuadPart, FIVE_GIB + 6);
    DWORD high = 0;
    DWORD low = GetFileSize(h, &high);
    // The size 5368709126 splits into a high part of 1 and a low part of 1073741830.
    EXPECT_EQ(((ULONGLONG)high << 32) | low, (ULONGLONG)(FIVE_GIB + 6));

    // The 32-bit form with a high part: back to 5 GiB + 4.
    LONG hi = (LONG)((FIVE_GIB + 4) >> 32);
    // hi goes in as 1 and comes back as the high half of the new position. The cast to DWORD keeps
    // the low 32 bits, 1073741828.
    DWORD lo = SetFilePointer(h, (LONG)(DWORD)(FIVE_GIB + 4), &hi, FILE_BEGIN);
    // The returned low half could equal INVALID_SET_FILE_POINTER for a valid position, so the last
    // error decides whether the move worked.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(((ULONGLONG)(DWORD)hi << 32) | lo, (ULONGLONG)(FIVE_GIB + 4));
    char c[2];
    ASSERT_TRUE(ReadFile(h, c, 2, &n, nullptr));
    // X, Y and Z lie at + 3, + 4 and + 5, so reading from + 4 gives the last two.
    EXPECT_EQ(std::string(c, n), "YZ");

    // Relative to the end, with a negative 64-bit distance.
    to.QuadPart = -3;
    // The size 5 GiB + 6 less 3 is 5 GiB + 3.
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_END));
    EXPECT_EQ(pos.QuadPart, FIVE_GIB + 3);

    // Without a high part the new position must fit in 32 bits; the position is unchanged.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    to.QuadPart = 0;
    // A move by 0 from the current position reads the position without changing it.
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_CURRENT));
    EXPECT_EQ(pos.QuadPart, FIVE_GIB + 3);

    // Before the start: refused, position kept.
    to.QuadPart = -(FIVE_GIB + 4);
    // From 5 GiB + 3 this distance leads to -1.
    EXPECT_FALSE(SetFilePointerEx(h, to, &pos, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NEGATIVE_SEEK);
    to.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_CURRENT));
    EXPECT_EQ(pos.QuadPart, FIVE_GIB + 3);

    // Cut the file back at 10 bytes.
    EXPECT_EQ(SetFilePointer(h, 10, nullptr, FILE_BEGIN), 10u);
    // The file is cut at the current position, so the pointer has to be set to 10 first.
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 10u);
    CloseHandle(h);
}

// Collects the names a pattern finds and gives back the code that ended the search. A set is used
// because the order of directory entries is not fixed. When the first call fails, the set is empty
// and its code is returned.
std::set<std::string> findAll(const std::string &pattern, DWORD *error)
{
    std::set<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    *error = GetLastError();
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileA has already filled in the first entry, so it is stored before the next one is
    // asked for; a plain while loop would lose it.
    do names.insert(fd.cFileName);
    while (FindNextFileA(h, &fd));
    *error = GetLastError();
    // The code was read before this call, which may set a last error of its own.
    EXPECT_TRUE(FindClose(h));
    return names;
}

// A pattern with the names and final code expected. A search that found something ends with
// ERROR_NO_MORE_FILES because FindNextFileA ran out of entries, so that code means success here.
struct FindCase {
    const char *pattern;
    std::set<std::string> names;
    DWORD error;  // after the search: ERROR_NO_MORE_FILES when it found anything
};

TEST(Files, FindWithWildcards)
{
    vtsupport::TempDir dir;
    dir.write("a.gbr", "1");
    dir.write("b.GBR", "22");
    dir.write("c.txt", "333");
    dir.write("Makefile", "");
    mkdir(dir.file("sub").c_str(), 0700);
    // Letter case is ignored, so "*.gbr" finds b.GBR too. As on Windows, "*.*" also matches names
    // without a dot, such as Makefile and sub. The last two codes tell a missing name from a
    // missing directory.
    const std::vector<FindCase> cases = {
        {"*.gbr", {"a.gbr", "b.GBR"}, ERROR_NO_MORE_FILES},
        {"?.txt", {"c.txt"}, ERROR_NO_MORE_FILES},
        {"?.gb?", {"a.gbr", "b.GBR"}, ERROR_NO_MORE_FILES},
        {"*", {".", "..", "a.gbr", "b.GBR", "c.txt", "Makefile", "sub"}, ERROR_NO_MORE_FILES},
        {"*.*", {".", "..", "a.gbr", "b.GBR", "c.txt", "Makefile", "sub"}, ERROR_NO_MORE_FILES},
        {"*e*", {"Makefile"}, ERROR_NO_MORE_FILES},
        {"c.txt", {"c.txt"}, ERROR_NO_MORE_FILES},
        {"s?b", {"sub"}, ERROR_NO_MORE_FILES},
        {"x*", {}, ERROR_FILE_NOT_FOUND},
        {"missing.txt", {}, ERROR_FILE_NOT_FOUND},
        {"nodir/*", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const FindCase &c : cases) {
        // findAll writes the code through the pointer, so it is checked in a statement of its own
        // after the call.
        DWORD err = 0;
        EXPECT_EQ(findAll(dir.file(c.pattern), &err), c.names) << c.pattern;
        EXPECT_EQ(err, c.error) << c.pattern;
    }
}

TEST(Files, FindReportsSizeAndKind)
{
    vtsupport::TempDir dir;
    dir.write("c.txt", "333");
    mkdir(dir.file("sub").c_str(), 0700);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(dir.file("c.txt").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 3u);
    EXPECT_FALSE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFileA(dir.file("su*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The kind is tested as a bit, since other attributes may be set beside it.
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    // A search handle is no file handle, and is gone after FindClose.
    EXPECT_FALSE(CloseHandle(h));
    // Still succeeds, so the refused CloseHandle before it did not harm the search.
    EXPECT_TRUE(FindClose(h));
    EXPECT_FALSE(FindClose(h));
    EXPECT_FALSE(FindNextFileA(h, &fd));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(Files, MoveAndCopyWithAndWithoutReplace)
{
    vtsupport::TempDir dir;
    std::string src = dir.write("src", "source");
    std::string dst = dir.write("dst", "destination");

    // Without the replace flag an existing target blocks the move, and both files keep their text.
    EXPECT_FALSE(MoveFileA(src.c_str(), dst.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    EXPECT_EQ(vtsupport::readFile(src), "source");
    EXPECT_EQ(vtsupport::readFile(dst), "destination");

    // TRUE means fail if the target exists. The code is ERROR_FILE_EXISTS, while the move above
    // reports ERROR_ALREADY_EXISTS for the same situation.
    EXPECT_FALSE(CopyFileA(src.c_str(), dst.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_EXISTS);
    EXPECT_EQ(vtsupport::readFile(dst), "destination");

    // TRUE does no harm while the target is missing; the next copy passes FALSE and overwrites the
    // file made here.
    EXPECT_TRUE(CopyFileA(dst.c_str(), dir.file("copy").c_str(), TRUE));
    EXPECT_EQ(vtsupport::readFile(dir.file("copy")), "destination");
    EXPECT_TRUE(CopyFileA(src.c_str(), dir.file("copy").c_str(), FALSE));
    EXPECT_EQ(vtsupport::readFile(dir.file("copy")), "source");

    // A copy onto itself would empty the file: refused, content kept.
    EXPECT_FALSE(CopyFileA(src.c_str(), src.c_str(), FALSE));
    EXPECT_EQ(vtsupport::readFile(src), "source");

    EXPECT_TRUE(MoveFileExA(src.c_str(), dst.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(vtsupport::exists(src));
    EXPECT_EQ(vtsupport::readFile(dst), "source");

    EXPECT_TRUE(MoveFileA(dst.c_str(), dir.file("moved").c_str()));
    EXPECT_EQ(vtsupport::readFile(dir.file("moved")), "source");

    EXPECT_FALSE(MoveFileA(dir.file("gone").c_str(), dir.file("x").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(CopyFileA(dir.file("gone").c_str(), dir.file("x").c_str(), FALSE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // The failed move and copy must not leave an empty target behind.
    EXPECT_FALSE(vtsupport::exists(dir.file("x")));

    // A file does not replace a directory.
    mkdir(dir.file("d").c_str(), 0700);
    EXPECT_FALSE(MoveFileExA(dir.file("moved").c_str(), dir.file("d").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(vtsupport::readFile(dir.file("moved")), "source");
}

TEST(Files, DeleteNeverRemovesDirectoriesOrLinkTargets)
{
    vtsupport::TempDir dir;
    std::string target = dir.write("target", "keep me");
    ASSERT_EQ(symlink(target.c_str(), dir.file("link").c_str()), 0);
    // The delete acts on the link itself; following it would remove the target instead.
    EXPECT_TRUE(DeleteFileA(dir.file("link").c_str()));
    EXPECT_FALSE(vtsupport::exists(dir.file("link")));
    EXPECT_EQ(vtsupport::readFile(target), "keep me");

    mkdir(dir.file("d").c_str(), 0700);
    EXPECT_FALSE(DeleteFileA(dir.file("d").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    EXPECT_TRUE(vtsupport::exists(dir.file("d")));

    EXPECT_FALSE(DeleteFileA(dir.file("none").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // "none" lacks just the file, "no/none" lacks the directory as well, and the codes keep the
    // two apart.
    EXPECT_FALSE(DeleteFileA(dir.file("no/none").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    EXPECT_TRUE(DeleteFileA(target.c_str()));
    EXPECT_FALSE(vtsupport::exists(target));
}

// A device or pipe named where a writer cleans up or renames its result stays what it is (as
// superuser, /dev/full or /dev/null would otherwise be replaced by a plain file).
TEST(Files, DevicesAndPipesAreNeitherDeletedNorReplaced)
{
    vtsupport::TempDir dir;
    std::string pipe = dir.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(DeleteFileA(pipe.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    std::string result = dir.write("result", "data");
    EXPECT_FALSE(MoveFileExA(result.c_str(), pipe.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    struct stat st;
    // lstat looks at the entry without opening it; opening a pipe for reading would wait for a
    // writer.
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(vtsupport::readFile(result), "data");
    // Replacing goes through a rename, so this call needs the same refusal as MoveFileExA; nonzero
    // is failure.
    EXPECT_NE(sysReplaceFile(pipe.c_str(), "text"), 0);
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Files, DeleteOnCloseRemovesTheFile)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("temp");
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, HANDLE());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The file has a visible name while the handle is open and goes with the close.
    EXPECT_TRUE(vtsupport::exists(path));
    CloseHandle(h);
    EXPECT_FALSE(vtsupport::exists(path));

    // Opened by a relative name, removed where it was even after a change of directory.
    char saved[4096];
    ASSERT_GT(GetCurrentDirectoryA(sizeof saved, saved), 0u);
    mkdir(dir.file("elsewhere").c_str(), 0700);
    // A decoy: were the name "rel" looked up again at the close, this file would be deleted and
    // the real one left.
    dir.write("elsewhere/rel", "other file of the same name");
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    h = CreateFileA("rel", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, HANDLE());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.file("elsewhere").c_str()));
    CloseHandle(h);
    // Back to the saved directory, as the current one is about to be removed with dir.
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
    EXPECT_FALSE(vtsupport::exists(dir.file("rel")));
    EXPECT_EQ(vtsupport::readFile(dir.file("elsewhere/rel")), "other file of the same name");
}

TEST(Files, DirectoriesAndAttributes)
{
    vtsupport::TempDir dir;
    std::string d = dir.file("d");
    EXPECT_TRUE(CreateDirectoryA(d.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryA(d.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    // One level is created at a time, so the missing parent x makes this fail.
    EXPECT_FALSE(CreateDirectoryA(dir.file("x/y").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);

    EXPECT_EQ(GetFileAttributesA(d.c_str()) & FILE_ATTRIBUTE_DIRECTORY, (DWORD)FILE_ATTRIBUTE_DIRECTORY);
    std::string f = dir.write("d/f", "x");
    // The whole value is compared: a plain file reports NORMAL alone, and the READONLY below
    // replaces it.
    EXPECT_EQ(GetFileAttributesA(f.c_str()), (DWORD)FILE_ATTRIBUTE_NORMAL);
    // Takes the write permission away from the owner, which must show up as the read-only
    // attribute.
    chmod(f.c_str(), 0400);
    EXPECT_EQ(GetFileAttributesA(f.c_str()), (DWORD)FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA(dir.file("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

    EXPECT_FALSE(RemoveDirectoryA(d.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_DIR_NOT_EMPTY);
    // Restores write permission so that the delete does not meet a read-only file, then empties
    // the directory so that it can be removed.
    chmod(f.c_str(), 0600);
    EXPECT_TRUE(DeleteFileA(f.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(d.c_str()));
    EXPECT_FALSE(vtsupport::exists(d));
}

TEST(Files, CurrentDirectoryAndBufferSizes)
{
    vtsupport::TempDir dir;
    char saved[4096];
    DWORD n = GetCurrentDirectoryA(sizeof saved, saved);
    ASSERT_GT(n, 0u);
    // A result at or above the buffer size would be the size needed and not a length, leaving no
    // directory to return to.
    ASSERT_LT(n, sizeof saved);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    char buf[4096];
    n = GetCurrentDirectoryA(sizeof buf, buf);
    char real[4096];
    // The temporary directory may be reached through a symbolic link, while the current directory
    // is reported with links resolved; realpath brings both to one form.
    ASSERT_TRUE(realpath(dir.path().c_str(), real));
    EXPECT_EQ(std::string(buf, n), real);
    // Too small: the size needed, terminator included.
    char tiny[2];
    // n is the length without the terminator, so n + 1 is the number of bytes needed.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), n + 1);
    EXPECT_FALSE(SetCurrentDirectoryA(dir.file("none").c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(SetCurrentDirectoryA(saved));
}

TEST(Files, FullPathFoldsDotsBySpelling)
{
    struct Case {
        const char *in;
        const char *out;
        const char *filePart;  // null: none
    };
    // The folding works on the text, so the paths need not exist. In "/a/b/../c" the ".." takes b
    // away and leaves /a/c, while "/.." stays at the root. "/a/b/.." keeps a slash at its end, and
    // a result that ends in a slash has no file part.
    const Case cases[] = {
        {"/a/b/../c", "/a/c", "c"}, {"/a/./b//c", "/a/b/c", "c"}, {"/x//y/", "/x/y/", nullptr},
        {"/..", "/", nullptr},      {"/a/b/..", "/a/", nullptr},  {"/", "/", nullptr},
    };
    for (const Case &c : cases) {
        char buf[MAX_PATH];
        LPSTR part = nullptr;
        DWORD n = GetFullPathNameA(c.in, sizeof buf, buf, &part);
        EXPECT_EQ(std::string(buf, n), c.out) << c.in;
        if (c.filePart) {
            // An ASSERT because the string comparison below needs a pointer; part must point at
            // the last component, such as "c" in /a/c.
            ASSERT_NE(part, nullptr) << c.in;
            EXPECT_STREQ(part, c.filePart);
        } else {
            EXPECT_EQ(part, nullptr) << c.in;
        }
    }
    char cwd[4096];
    ASSERT_GT(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    char buf[4096];
    DWORD n = GetFullPathNameA("x/./y/../z", sizeof buf, buf, nullptr);
    // A relative name is put behind the current directory, then ".." removes y.
    EXPECT_EQ(std::string(buf, n), std::string(cwd) + "/x/z");
    char tiny[3];
    // "/abc/def" has 8 characters, and the terminator makes 9.
    EXPECT_EQ(GetFullPathNameA("/abc/def", sizeof tiny, tiny, nullptr), 9u);
}

TEST(Files, StandardHandlesSurviveClose)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(out);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(out, GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_NE(out, GetStdHandle(STD_ERROR_HANDLE));
    EXPECT_EQ(sysFileDescriptor(out), 1);
    EXPECT_TRUE(CloseHandle(out));
    // F_GETFD returns -1 on a closed descriptor, so this shows that standard output is still open;
    // the tests that follow print to it.
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    DWORD n = 0;
    // Writing 0 bytes tests the handle without adding to the output.
    EXPECT_TRUE(WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "", 0, &n, nullptr));
    EXPECT_EQ(GetStdHandle(12345), INVALID_HANDLE_VALUE);
}

TEST(Files, ListedPathsTurnBackslashesAndMatchCase)
{
    vtsupport::TempDir dir;
    mkdir(dir.file("Jobs").c_str(), 0700);
    dir.write("Jobs/Board.GBR", "x");
    struct Case {
        std::string in;
        bool found;
        std::string out;
    };
    const std::vector<Case> cases = {
        // As written, with '\' turned into '/'.
        {dir.path() + "\\Jobs\\Board.GBR", true, dir.file("Jobs/Board.GBR")},
        // The name in another case.
        {dir.path() + "\\Jobs\\board.gbr", true, dir.file("Jobs/Board.GBR")},
        // Directory and name in another case.
        {dir.path() + "/JOBS/BOARD.gbr", true, dir.file("Jobs/Board.GBR")},
        // No such file: the translated text comes back.
        {dir.path() + "\\Jobs\\other.gbr", false, dir.file("Jobs/other.gbr")},
    };
    // Both forms of the call, into a string and into a character array, must agree. The output is
    // checked when the result is false too, since a caller then gets the translated name, for
    // example for its error message.
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(sysResolveListedPath(c.in.c_str(), &out), c.found) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
        char buf[MAX_PATH];
        EXPECT_EQ(sysResolveListedPath(c.in.c_str(), buf), c.found) << c.in;
        EXPECT_STREQ(buf, c.out.c_str());
    }
    char small[8];
    // cases[0] names a file that exists, so the failure comes from the 8-byte buffer; the result
    // must be empty and not a cut-off path.
    EXPECT_FALSE(sysResolveListedPath(cases[0].in.c_str(), small, sizeof small));
    EXPECT_STREQ(small, "");
}

}  // namespace
