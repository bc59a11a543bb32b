// Path helpers. The edge-case tables of the path rules are translated to POSIX once here:
// '/' joins, both '/' and '\' split, a drive prefix is an ordinary part of a name, and the
// letter-case rule of pathReplaceExt looks at the file name only. Each row says how it was
// translated from its Windows form.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"

namespace {

// Checks the path and file helpers twice over: tables of plain strings pin the text rules, then
// tests on real files in temporary directories pin what happens on disk. Each table row carries a
// note that is printed when the row fails. Two pieces of state outlive a single call: the
// temporary-name counter, which tests of this process share, and the one open file enumeration.
// Tests therefore work out expected counter names from a name they have just fetched, and the
// work-directory tests run in a fixture that redirects gWorkDir and puts it back.
struct SplitCase {
    const char *path, *dir, *name;
    const char *translatedFrom;
};

// The last separator of either kind decides: the text before it is the directory, the text after
// it the name. In "/x/y\z/n" that is the second '/', giving "/x/y\z" and "n". When the only
// separator is the leading one, as in "/a.gbr", the directory stays "/" so that it still names the
// root instead of turning into an empty, relative one.
TEST(HelpersPaths, SplitTable)
{
    const SplitCase cases[] = {
        {"/work/a.gbr", "/work", "a.gbr", "C:\\work\\a.gbr: drive dropped"},
        {"/a.gbr", "/", "a.gbr", "C:\\a.gbr and \\a.gbr: the root keeps its separator"},
        {"a.gbr", "", "a.gbr", "a.gbr: unchanged"},
        {"/work/", "/work", "", "C:\\work\\: drive dropped"},
        {"work\\a.gbr", "work", "a.gbr", "a backslash still separates"},
        {"C:\\work\\a.gbr", "C:\\work", "a.gbr", "the drive is an ordinary part now"},
        {"C:a.gbr", "", "C:a.gbr", "C:a.gbr: no drive, so no directory"},
        {"/x/y\\z/n", "/x/y\\z", "n", "mixed separators: the last one splits"},
        {"", "", "", "empty path"},
        {"/", "/", "", "the root alone"},
    };
    for (const SplitCase &c : cases) {
        // The junk makes an output that was left alone visible: for "a.gbr" the directory must be
        // written as an empty string, not skipped.
        char dir[PATH_BUFFER_SIZE] = "junk", name[PATH_BUFFER_SIZE] = "junk";
        pathSplit(c.path, dir, name);
        EXPECT_STREQ(dir, c.dir) << c.path << " (" << c.translatedFrom << ")";
        EXPECT_STREQ(name, c.name) << c.path << " (" << c.translatedFrom << ")";
        // Either output may be null.
        char only[PATH_BUFFER_SIZE];
        pathSplit(c.path, only, nullptr);
        EXPECT_STREQ(only, c.dir);
        pathSplit(c.path, nullptr, only);
        EXPECT_STREQ(only, c.name);
    }
    // The result buffer may be the source.
    char buf[PATH_BUFFER_SIZE] = "/work/a.gbr";
    char name[PATH_BUFFER_SIZE];
    // The directory overwrites the source during the call, yet the name must still come out whole.
    pathSplit(buf, buf, name);
    EXPECT_STREQ(buf, "/work");
    EXPECT_STREQ(name, "a.gbr");
}

// A '/' goes in only when the directory is not empty and does not already end in '/' or '\'. So
// "a\" gives "a\x", while "C:" gets a separator like any other name and gives "C:/x".
TEST(HelpersPaths, JoinAndAddSlashTable)
{
    struct Case {
        const char *dir, *name, *out, *translatedFrom;
    } cases[] = {
        {"", "x", "x", "empty directory: no separator"},
        {nullptr, "x", "x", "null directory counts as empty"},
        {"/", "x", "/x", "C:\\ and x: the root is not doubled"},
        {"a/", "x", "a/x", "a\\ and x: no doubled separator"},
        {"a\\", "x", "a\\x", "a directory ending in a backslash keeps it"},
        {"C:", "x", "C:/x", "C: and x gave C:.\\x; the drive has no meaning now"},
        {"/work/jobs", "b.gbr", "/work/jobs/b.gbr", "plain join with '/'"},
    };
    for (const auto &c : cases) {
        char out[PATH_BUFFER_SIZE];
        EXPECT_EQ(pathJoin(out, c.dir, c.name), out);
        EXPECT_STREQ(out, c.out) << c.translatedFrom;
    }
    char d[PATH_BUFFER_SIZE] = "";
    EXPECT_EQ(pathAddSlash(d), d);  // empty stays empty
    EXPECT_STREQ(d, "");
    strcpy(d, "abc");
    char *end = pathAddSlash(d);
    EXPECT_STREQ(d, "abc/");
    // The result points at the terminating NUL, ready for appending: "abc/" has 4 characters,
    // hence d + 4. The empty case above fits the same rule, as d itself is the terminator there.
    EXPECT_EQ(end, d + 4);
    EXPECT_EQ(pathAddSlash(d), d + 4);  // already ends in one
    // A full buffer is never overrun.
    char full[PATH_BUFFER_SIZE];
    // One character less than the buffer leaves room for the NUL and nothing else, so the slash
    // has to be dropped and the length stays the same.
    memset(full, 'a', sizeof full - 1);
    full[sizeof full - 1] = '\0';
    pathAddSlash(full);
    EXPECT_EQ(strlen(full), sizeof full - 1);
    char joined[PATH_BUFFER_SIZE];
    pathJoin(joined, full, "more");
    // A join that does not fit is cut to the buffer and still terminated; the return value gives
    // no sign of the cut, so the caller has to compare lengths if it matters.
    EXPECT_EQ(strlen(joined), sizeof joined - 1);
}

// The new extension, given with its dot, is raised to upper case only if the file name has letters
// and none of them is lower case. PANEL turns ".gbr" into ".GBR"; Board keeps it because of its
// small letters, and 123 keeps it because it has no letters to judge by.
TEST(HelpersPaths, ReplaceExtTable)
{
    struct Case {
        const char *path, *ext, *out, *translatedFrom;
    } cases[] = {
        {"/JOBS/PANEL", ".gbr", "/JOBS/PANEL.GBR", "D:\\JOBS\\PANEL: all upper case"},
        {"/Jobs/PANEL.X", ".gbr", "/Jobs/PANEL.GBR",
         "D:\\Jobs\\PANEL.X gave PANEL.gbr by the lower-case directory; the name alone decides now"},
        {"/work/BOARD.GBR", ".job", "/work/BOARD.JOB", "C:\\WORK\\BOARD.GBR: upper-case name"},
        {"/Work/BOARD", ".apt", "/Work/BOARD.APT",
         "C:\\Work\\BOARD gave BOARD.apt; the directory no longer counts"},
        {"/WORK/board.gbr", ".job", "/WORK/board.job", "a lower-case name keeps the extension as given"},
        {"/work/Board", ".apt", "/work/Board.apt", "mixed case keeps it too"},
        {"123", ".gbr", "123.gbr", "no letters: as given"},
        {"/JOBS/123", ".gbr", "/JOBS/123.gbr",
         "D:\\JOBS\\123 gave 123.GBR by the directory; a name without letters keeps it as given"},
        {"dir.old/name", ".apt", "dir.old/name.apt", "dir.old\\name: a dot in the directory is no extension"},
        {"dir.old\\name", ".apt", "dir.old\\name.apt", "the same with a backslash"},
        {"/work/a.gbr", "", "/work/a", "an empty extension removes the old one"},
        {"/work/a.b.c", ".d", "/work/a.b.d", "only the last dot counts"},
    };
    for (const auto &c : cases) {
        char out[PATH_BUFFER_SIZE];
        EXPECT_EQ(pathReplaceExt(out, c.path, c.ext), out);
        EXPECT_STREQ(out, c.out) << c.translatedFrom;
    }
    char out[PATH_BUFFER_SIZE];
    // PANEL would get ".GBR" from pathReplaceExt. Calling the as-is form first and the normal one
    // next shows that the exception lasts for one call only.
    pathReplaceExtAsIs(out, "/JOBS/PANEL", ".gbr");
    EXPECT_STREQ(out, "/JOBS/PANEL.gbr");
    pathReplaceExt(out, "/JOBS/PANEL", ".gbr");  // the flag is back to 0
    EXPECT_STREQ(out, "/JOBS/PANEL.GBR");
    char same[PATH_BUFFER_SIZE] = "/w/x.gbr";
    pathReplaceExt(same, same, ".apt");
    EXPECT_STREQ(same, "/w/x.apt");
}

// The extension keeps its dot, so stem and extension put together give the path back in each row:
// "x.tar" + ".gz". A dot counts only behind the last separator.
TEST(HelpersPaths, SplitExtTable)
{
    struct Case {
        const char *path, *stem, *ext, *translatedFrom;
    } cases[] = {
        {"a/b.c/d", "a/b.c/d", "", "a\\b.c\\d: no dot in the name"},
        {"a\\b.c\\d", "a\\b.c\\d", "", "the same with backslashes"},
        {"/w/board.gbr", "/w/board", ".gbr", "plain extension"},
        {"/w/.hidden", "/w/", ".hidden", "a name that begins with a dot has an empty stem part"},
        {"x.tar.gz", "x.tar", ".gz", "the last dot"},
        {"noext", "noext", "", "no dot"},
    };
    for (const auto &c : cases) {
        char stem[PATH_BUFFER_SIZE], ext[PATH_BUFFER_SIZE];
        pathSplitExt(c.path, stem, ext);
        EXPECT_STREQ(stem, c.stem) << c.translatedFrom;
        EXPECT_STREQ(ext, c.ext) << c.translatedFrom;
        pathSplitExt(c.path, nullptr, ext);
        EXPECT_STREQ(ext, c.ext);
    }
}

TEST(HelpersPaths, IsDirectoryTable)
{
    vtsupport::TempDir dir;
    // The file and the directory must exist before the table is checked, since its rows refer to
    // them by full path.
    dir.write("f.txt", "x");
    mkdir(dir.file("d").c_str(), 0700);
    struct Case {
        std::string path;
        bool isDir;
        const char *translatedFrom;
    } cases[] = {
        {"/", true, "C:\\: the root"},
        {".", true, "C: (tested as C:.): the current directory"},
        {dir.file("d"), true, "a directory"},
        {dir.file("d/"), true, "one trailing separator is dropped"},
        {dir.file("d\\"), true, "a trailing backslash too"},
        {dir.file("f.txt"), false, "a file"},
        {dir.file("none"), false, "missing"},
        {"", false, "an empty text"},
    };
    // The helper returns an int; comparing with 0 first accepts any nonzero value as true.
    for (const auto &c : cases) EXPECT_EQ(pathIsDirectory(c.path.c_str()) != 0, c.isDir) << c.translatedFrom;
}

// Gives each test a temporary directory of its own as gWorkDir, where the temporary-name helpers
// put their names. The old value returns in TearDown, which runs before mDir is destroyed, so
// gWorkDir does not go on naming this directory once its owner is gone.
class HelpersWorkDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        strcpy(mSaved, gWorkDir);
        snprintf(gWorkDir, sizeof gWorkDir, "%s", mDir.path().c_str());
    }
    void TearDown() override { strcpy(gWorkDir, mSaved); }
    vtsupport::TempDir mDir;
    char mSaved[APP_PATH_MAX];
};

TEST_F(HelpersWorkDir, TempNamesCountUpAndSkipExisting)
{
    // The counter belongs to the process; this test reads it from the first name.
    char first[PATH_BUFFER_SIZE], second[PATH_BUFFER_SIZE];
    pathMakeTempName(first);
    pathMakeTempName(second);
    char dir[PATH_BUFFER_SIZE], name[PATH_BUFFER_SIZE];
    pathSplit(first, dir, name);
    EXPECT_STREQ(dir, mDir.path().c_str());
    // '!' plus seven digits plus ".TMP" makes 12 characters, which puts the extension at offset 8.
    ASSERT_EQ(strlen(name), 12u);
    EXPECT_EQ(name[0], '!');
    EXPECT_STREQ(name + 8, ".TMP");
    // Base 10 is needed because of the leading zeros, which base 0 would take as octal; parsing
    // stops at the dot.
    long n = strtol(name + 1, nullptr, 10);
    char expect[PATH_BUFFER_SIZE], expectName[32];
    snprintf(expectName, sizeof expectName, "!%07ld.TMP", n + 1);
    pathJoin(expect, mDir.path().c_str(), expectName);
    EXPECT_STREQ(second, expect);
    // Neither was created.
    EXPECT_FALSE(vtsupport::exists(first));
    EXPECT_FALSE(vtsupport::exists(second));
    // An existing next name is skipped.
    snprintf(expectName, sizeof expectName, "!%07ld.TMP", n + 2);
    // If the first name held 4, the second held 5. Taking 6 here must make the next call return 7.
    mDir.write(expectName, "taken");
    char third[PATH_BUFFER_SIZE];
    pathMakeTempName(third);
    snprintf(expectName, sizeof expectName, "!%07ld.TMP", n + 3);
    pathJoin(expect, mDir.path().c_str(), expectName);
    EXPECT_STREQ(third, expect);
    // Without a buffer the module's own is used.
    char *own = pathMakeTempName(nullptr);
    ASSERT_NE(own, nullptr);
    // The call without a buffer advances the same counter, so its name differs from the third one.
    EXPECT_STRNE(own, third);
}

// Exits with 0 when the next two temporary names are !0000000.TMP and !0000001.TMP in dir.
void expectFirstTwoTempNames(const vtsupport::TempDir &dir)
{
    char a[PATH_BUFFER_SIZE];
    char b[PATH_BUFFER_SIZE];
    pathMakeTempName(a);
    pathMakeTempName(b);
    // Full paths are compared, so this also checks that the names lie in the work directory.
    bool ok = std::string(a) == dir.file("!0000000.TMP") && std::string(b) == dir.file("!0000001.TMP");
    if (!ok) fprintf(stderr, "got %s and %s\n", a, b);
    // EXPECT_EXIT needs its statement to end the process, and the exit status is the only result
    // that reaches the parent.
    exit(ok ? 0 : 1);
}

TEST_F(HelpersWorkDir, FirstTwoTempNamesOfAFreshRun)
{
    // The counter starts at 0 with the program: the check runs in a freshly started copy
    // of this test program, whatever other tests of this process did before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the program again and runs this test from its beginning, SetUp
    // included, so mDir here is the new process's own directory. A plain fork would inherit a
    // counter that earlier tests had already moved. The empty pattern accepts any stderr output,
    // which leaves the verdict to the exit code.
    EXPECT_EXIT(expectFirstTwoTempNames(mDir), ::testing::ExitedWithCode(0), "");
}

TEST_F(HelpersWorkDir, CreateTempFileNeverReusesAnExistingFile)
{
    char peek[PATH_BUFFER_SIZE];
    pathMakeTempName(peek);
    // Searching from the right finds the '!' of the file name even if a directory above it
    // contains one.
    long n = strtol(strrchr(peek, '!') + 1, nullptr, 10);
    // Occupy the next names; the created file must be a new one.
    std::set<std::string> before;
    // The counter would hand out n + 1 next, so three taken names in a row force the helper to go
    // on searching.
    for (long i = n + 1; i <= n + 3; i++) {
        char name[32];
        snprintf(name, sizeof name, "!%07ld.TMP", i);
        before.insert(mDir.write(name, "keep"));
    }
    char made[PATH_BUFFER_SIZE];
    ASSERT_EQ(pathCreateTempFile(made), made);
    EXPECT_EQ(before.count(made), 0u);
    EXPECT_TRUE(vtsupport::exists(made));
    EXPECT_EQ(vtsupport::readFile(made), "");
    // Unchanged contents prove that the taken files were not opened and truncated on the way to a
    // free name.
    for (const std::string &p : before) EXPECT_EQ(vtsupport::readFile(p), "keep");
    // With a handle, the file stays open for writing.
    HANDLE h;
    char kept[PATH_BUFFER_SIZE];
    // Passing a handle pointer makes the caller the owner of the open file, which it must close
    // itself, as done below.
    ASSERT_NE(pathCreateTempFile(kept, &h), nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STRNE(kept, made);
    DWORD w = 0;
    EXPECT_TRUE(WriteFile(h, "data", 4, &w, nullptr));
    CloseHandle(h);
    EXPECT_EQ(vtsupport::readFile(kept), "data");
}

TEST_F(HelpersWorkDir, CreateTempFileFailsWhereNothingCanBeCreated)
{
    // The directory is never created, so no name in it can work. The helper must give up and
    // return null instead of trying further numbers for ever.
    snprintf(gWorkDir, sizeof gWorkDir, "%s", mDir.file("missing").c_str());
    char out[PATH_BUFFER_SIZE];
    EXPECT_EQ(pathCreateTempFile(out), nullptr);
}

TEST(HelpersPaths, ExistsAndFindWithPatterns)
{
    vtsupport::TempDir dir;
    dir.write("a.gbr", "1");
    dir.write("b.gbr", "2");
    dir.write("c.txt", "3");
    EXPECT_EQ(pathExists(""), 0);
    EXPECT_EQ(pathExists(dir.file("*.gbr").c_str()), 1);
    EXPECT_EQ(pathExists(dir.file("*.apt").c_str()), 0);
    EXPECT_EQ(pathExists(dir.file("c.txt").c_str()), 1);
    // A directory counts as existing too, so a caller that needs a regular file has to check with
    // pathIsDirectory as well.
    EXPECT_EQ(pathExists(dir.path().c_str()), 1);
    // Backslash patterns are split like any other.
    std::string back = dir.path() + "\\?.txt";
    EXPECT_EQ(pathExists(back.c_str()), 1);

    std::set<std::string> found;
    char out[PATH_BUFFER_SIZE];
    // 0 means that out holds a match, -1 that there is none left. The matches are full paths, not
    // bare names, and go into a set because their order is not part of the contract.
    for (int rc = pathFindFirst(dir.file("*.gbr").c_str(), out); rc == 0; rc = pathFindNext(out))
        found.insert(out);
    EXPECT_EQ(found, (std::set<std::string>{dir.file("a.gbr"), dir.file("b.gbr")}));
    EXPECT_EQ(pathFindNext(out), -1);  // closed at the end
    EXPECT_EQ(pathFindFirst(dir.file("*.apt").c_str(), out), -1);
    // A search that found nothing leaves no enumeration behind to continue.
    EXPECT_EQ(pathFindNext(out), -1);

    // pathExists ends an open enumeration.
    ASSERT_EQ(pathFindFirst(dir.file("*").c_str(), out), 0);
    pathExists(dir.file("c.txt").c_str());
    EXPECT_EQ(pathFindNext(out), -1);
    // Closing when nothing is open is harmless and returns 0.
    EXPECT_EQ(pathFindClose(), 0);
}

TEST(HelpersPaths, SameFileSearchListAndBackslashes)
{
    vtsupport::TempDir dir;
    dir.write("Tool.cfg", "x");
    mkdir(dir.file("b").c_str(), 0700);
    dir.write("b/only.cfg", "y");
    // The second spelling differs in a "/./" step and in letter case, and must still count as the
    // same file.
    std::string a = dir.file("Tool.cfg"), b = dir.path() + "/./TOOL.CFG";
    EXPECT_EQ(pathIsSameFile(a.c_str(), b.c_str()), 1);
    EXPECT_EQ(pathIsSameFile(a.c_str(), dir.file("b/only.cfg").c_str()), 0);
    // 2 means that no comparison was possible. It is nonzero like the 1 for a match, so callers
    // have to test for 1 itself.
    EXPECT_EQ(pathIsSameFile("", a.c_str()), 2);

    // Blank entries at the start and in the middle and a missing directory come first. The search
    // has to step over them, and only.cfg is found in the last entry alone.
    std::string list = ";" + dir.file("nothere") + ";;" + dir.path() + ";" + dir.file("b");
    char out[PATH_BUFFER_SIZE];
    EXPECT_EQ(pathSearchList(list.c_str(), "only.cfg", out), out);
    EXPECT_STREQ(out, dir.file("b/only.cfg").c_str());
    EXPECT_EQ(pathSearchList(list.c_str(), "Tool.cfg", out), out);
    EXPECT_STREQ(out, a.c_str());
    EXPECT_EQ(pathSearchList(list.c_str(), "none.cfg", out), nullptr);
    EXPECT_EQ(pathSearchList(nullptr, "none.cfg", out), nullptr);

    char p[] = "a/b/c";
    // The result tells whether anything changed, not how much: two slashes are replaced here and
    // it is 1.
    EXPECT_EQ(pathToBackslashes(p), 1);
    EXPECT_STREQ(p, "a\\b\\c");
    EXPECT_EQ(pathToBackslashes(p), 0);
}

// An ".exe" or ".com" ending is dropped before joining, while the letter case of the name is kept
// and an empty directory adds no separator.
TEST(HelpersPaths, JoinExeHasNoSuffix)
{
    char out[PATH_BUFFER_SIZE];
    EXPECT_STREQ(pathJoinExe(out, "/opt/bin", "zentrap.exe"), "/opt/bin/zentrap");
    EXPECT_STREQ(pathJoinExe(out, "/opt/bin", "zentrap"), "/opt/bin/zentrap");
    EXPECT_STREQ(pathJoinExe(out, "/opt/bin", "MOLVEK"), "/opt/bin/MOLVEK");
    EXPECT_STREQ(pathJoinExe(out, "", "tool.com"), "tool");
}

TEST(HelpersFiles, SizeSeekAndMove)
{
    vtsupport::TempDir dir;
    std::string path = dir.write("s.bin", std::string(1000, 'z'));
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, HANDLE());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fileGetSize(h), 1000);
    EXPECT_EQ(fileGetSize64(h), 1000);
    // The last argument is the origin: 0 the start, 1 the current position, 2 the end. The three
    // calls give 10, then 10 + 5 = 15, then 1000 - 100 = 900.
    EXPECT_EQ(fileSeek(h, 10, 0), 10);
    EXPECT_EQ(fileSeek(h, 5, 1), 15);
    EXPECT_EQ(fileSeek(h, -100, 2), 900);
    // The cast comes before the shift because 6 << 30 does not fit a 32-bit int. The target lies
    // far beyond the 1000 bytes, which a seek allows.
    EXPECT_EQ(fileSeek64(h, (int64_t)6 << 30, 0), (int64_t)6 << 30);
    // Moving by 0 only asks for the position, but 6442450944 cannot be returned in 32 bits, so the
    // narrow form reports failure.
    EXPECT_EQ(fileSeek(h, 0, 1), -1);  // beyond 32 bits
    CloseHandle(h);
    EXPECT_EQ(fileGetSize(h), -1);

    std::string dst = dir.write("dst.bin", "old");
    // An existing destination is replaced, not treated as an error.
    EXPECT_EQ(fileMove(path.c_str(), dst.c_str()), 1);
    EXPECT_FALSE(vtsupport::exists(path));
    EXPECT_EQ(vtsupport::readFile(dst), std::string(1000, 'z'));
    EXPECT_EQ(fileMove(dir.file("missing").c_str(), dst.c_str()), 0);
    EXPECT_EQ(vtsupport::readFile(dst), std::string(1000, 'z'));
}

TEST(HelpersFiles, FailedMoveShowsTheSystemTextCaptionedWithTheDestination)
{
    vtsupport::TempDir dir;
    std::string src = dir.write("src.bin", "payload");
    // The parent directories are absent, which is why the expected text speaks of the path and not
    // of the file.
    std::string dst = dir.file("no/such/dir/dst.bin");
    std::vector<std::string> texts, captions;
    std::vector<UINT> types;
    SysMessageBoxHook previous =
        sysSetMessageBoxHook([&](HWND, const char *text, const char *caption, UINT type) {
            texts.push_back(text);
            captions.push_back(caption);
            types.push_back(type);
            return IDOK;
        });
    EXPECT_EQ(fileMove(src.c_str(), dst.c_str()), 0);
    // The hook refers to local vectors, so it is taken out before the ASSERT below, which may
    // leave the test early.
    sysSetMessageBoxHook(previous);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(captions[0], dst);
    EXPECT_EQ(texts[0], "The system cannot find the path specified.\r\n");
    // Only the icon bits are compared, leaving the other flags of the box free.
    EXPECT_EQ(types[0] & MB_ICONERROR, (UINT)MB_ICONERROR);
    EXPECT_EQ(vtsupport::readFile(src), "payload");
}

}  // namespace
