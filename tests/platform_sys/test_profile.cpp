// Profile functions against the Windows behaviours the programs rely on: reading rules,
// list results and their truncation, writes that keep the rest of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "settings_test_dir.h"

namespace {

const char SAMPLE[] = "; leading comment\n"
                      "[General]\n"
                      "  Name  =  value with blanks  \n"
                      "Quoted=\"  spaced  \"\n"
                      "Single='single'\n"
                      "Inner=\"a \"b\" c\"\n"
                      "Unbalanced=\"abc\n"
                      "Mismatch=\"abc'\n"
                      "Lone=\"\n"
                      "Empty=\n"
                      "dup=first\n"
                      "DUP=second\n"
                      "NoEquals line\n"
                      ";semi=colon\n"
                      "=nameless\n"
                      "\n"
                      "[ Other ]\r\n"
                      "key=other\r\n"
                      "[general]\n"
                      "merged=yes\n"
                      "dup=third\n";

std::string readString(const char *section, const char *key, const char *def, const std::string &file,
                       DWORD size = 256, DWORD *ret = nullptr)
{
    std::vector<char> buf(size + 1, '#');
    DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    if (ret) *ret = n;
    EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
    return std::string(buf.data(), n);
}

// A double-NUL list as its items.
std::vector<std::string> splitList(const char *buf)
{
    std::vector<std::string> out;
    for (const char *p = buf; *p; p += out.back().size() + 1) out.emplace_back(p);
    return out;
}

class ProfileTest : public SettingsDirTest {};

struct ReadCase {
    const char *section;
    const char *key;
    const char *def;
    const char *expected;
};

TEST_F(ProfileTest, ReadsValuesByWindowsRules)
{
    writeFile("sample.ini", SAMPLE);
    const std::string file = path("sample.ini");
    const ReadCase cases[] = {
        {"General", "Name", "d", "value with blanks"},   // blanks trimmed both sides
        {"general", "NAME", "d", "value with blanks"},   // section and key without case
        {"General", "Quoted", "d", "  spaced  "},        // quotes keep inner blanks
        {"General", "Single", "d", "single"},            // single quotes too
        {"General", "Inner", "d", "a \"b\" c"},          // only the outer pair
        {"General", "Unbalanced", "d", "\"abc"},         // unbalanced kept
        {"General", "Mismatch", "d", "\"abc'"},          // different quote kinds kept
        {"General", "Lone", "d", "\""},                  // one quote is no pair
        {"General", "Empty", "d", ""},                   // empty value, not the default
        {"General", "dup", "d", "first"},                // first duplicate wins
        {"General", "NoEquals line", "d", "d"},          // no '=': no key
        {"General", ";semi", "d", "colon"},              // ';' lines are ordinary lines
        {"Other", "key", "d", "other"},                  // blanks in [ Other ], CR LF
        {"General", "merged", "d", "yes"},               // duplicate sections read as one
        {"General", "missing", "fallback", "fallback"},  // missing key
        {"Nowhere", "Name", "fallback", "fallback"},     // missing section
        {"General", "missing", "trail   ", "trail"},     // default's trailing blanks cut
        {"General", "missing", nullptr, ""},             // null default
    };
    for (const ReadCase &c : cases) {
        DWORD n = 0;
        std::string got = readString(c.section, c.key, c.def, file, 256, &n);
        EXPECT_EQ(got, c.expected) << "[" << c.section << "] " << c.key;
        EXPECT_EQ(n, std::string(c.expected).size()) << c.key;
    }
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndEmptyLists)
{
    const std::string file = path("absent.ini");
    EXPECT_EQ(readString("s", "k", "def", file), "def");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "def", buf, sizeof buf, file.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 77, file.c_str()), 77u);
    EXPECT_FALSE(std::filesystem::exists(file)) << "reading must not create the file";
}

TEST_F(ProfileTest, AFileBeyondTheBoundReadsAsEmptyAndIsNeverWritten)
{
    const std::string file = path("huge.ini");
    std::string text = "[s]\nk=v\n";
    while (text.size() <= (16u << 20)) text += "; a comment line repeated to make the file huge\n";
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    EXPECT_EQ(readString("s", "k", "def", file), "def");
    EXPECT_EQ(GetPrivateProfileIntA("s", "k", 5, file.c_str()), 5u);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", file.c_str()));
    EXPECT_EQ(std::filesystem::file_size(file), text.size());
    // One line less than the bound is read as usual.
    text.resize(16u << 20);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    EXPECT_EQ(readString("s", "k", "def", file), "v");
}

TEST_F(ProfileTest, ValueTruncationKeepsSizeMinusOne)
{
    writeFile("sample.ini", SAMPLE);
    const std::string file = path("sample.ini");
    for (DWORD size : {1u, 2u, 6u, 17u, 18u, 40u}) {
        DWORD n = 0;
        std::string got = readString("General", "Name", "", file, size, &n);
        std::string full = "value with blanks";
        std::string expect = full.substr(0, std::min<size_t>(full.size(), size - 1));
        EXPECT_EQ(got, expect) << "size " << size;
        EXPECT_EQ(n, expect.size()) << "size " << size;
    }
}

TEST_F(ProfileTest, EnumeratesKeysAndSections)
{
    writeFile("sample.ini", SAMPLE);
    const std::string file = path("sample.ini");
    char buf[512];
    DWORD n = GetPrivateProfileStringA("GENERAL", nullptr, "", buf, sizeof buf, file.c_str());
    const std::vector<std::string> keys = {"Name", "Quoted", "Single", "Inner", "Unbalanced", "Mismatch",
                                           "Lone", "Empty",  "dup",    ";semi", "merged"};
    EXPECT_EQ(splitList(buf), keys);
    size_t total = 0;
    for (const auto &k : keys) total += k.size() + 1;
    EXPECT_EQ(n, total);

    n = GetPrivateProfileStringA(nullptr, "ignored", "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(splitList(buf), (std::vector<std::string>{"General", "Other"}));
    EXPECT_EQ(n, std::string("General").size() + 1 + std::string("Other").size() + 1);

    n = GetPrivateProfileSectionNamesA(buf, sizeof buf, file.c_str());
    EXPECT_EQ(splitList(buf), (std::vector<std::string>{"General", "Other"}));

    n = GetPrivateProfileSectionA("general", buf, sizeof buf, file.c_str());
    std::vector<std::string> entries = splitList(buf);
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[0], "Name=value with blanks");
    EXPECT_EQ(entries[1], "Quoted=\"  spaced  \"");  // the section form keeps stored text
    EXPECT_EQ(entries.back(), "dup=third");          // every stored entry, in order
}

TEST_F(ProfileTest, ListTruncationEndsInTwoNulsAndReturnsSizeMinusTwo)
{
    writeFile("list.ini", "[alpha]\na=1\n[beta]\nb=2\n[gamma]\nc=3\n");
    const std::string file = path("list.ini");
    const std::string full("alpha\0beta\0gamma\0", 17);
    for (DWORD size = 2; size <= 20; ++size) {
        std::vector<char> buf(size + 1, '#');
        DWORD n = GetPrivateProfileSectionNamesA(buf.data(), size, file.c_str());
        ASSERT_EQ(buf[size], '#') << "size " << size;
        if (size >= full.size() + 1) {
            EXPECT_EQ(n, full.size()) << "size " << size;
            EXPECT_EQ(std::string(buf.data(), n), full);
            EXPECT_EQ(buf[n], '\0');
        } else {
            EXPECT_EQ(n, size - 2) << "size " << size;
            EXPECT_EQ(std::string(buf.data(), size - 2), full.substr(0, size - 2));
            EXPECT_EQ(buf[size - 2], '\0');
            EXPECT_EQ(buf[size - 1], '\0');
        }
    }
}

TEST_F(ProfileTest, ReadsIntegers)
{
    writeFile("n.ini", "[n]\nplain=42\nblank=  17  \nsuffix=12ab\nletters=ab\nneg=-5\nempty=\n"
                       "quoted=\"9\"\nplus=+8\n");
    const std::string file = path("n.ini");
    const struct {
        const char *key;
        UINT expected;
    } cases[] = {
        {"plain", 42u}, {"blank", 17u}, {"suffix", 12u}, {"letters", 0u},  {"neg", static_cast<UINT>(-5)},
        {"empty", 99u}, {"quoted", 9u}, {"plus", 8u},    {"missing", 99u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetPrivateProfileIntA("N", c.key, 99, file.c_str()), c.expected) << c.key;
}

TEST_F(ProfileTest, WriteCreatesFileAndSectionInSettingsDir)
{
    ASSERT_TRUE(WritePrivateProfileStringA("sec", "key", "val", "fresh.ini"));
    EXPECT_EQ(readFile("fresh.ini"), "[sec]\r\nkey=val\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Second", "k2", "v2", "fresh.ini"));
    EXPECT_EQ(readFile("fresh.ini"), "[sec]\r\nkey=val\r\n\r\n[Second]\r\nk2=v2\r\n");
    EXPECT_EQ(readString("SEC", "KEY", "", "fresh.ini"), "val");
}

TEST_F(ProfileTest, FixedWindowsLocationMapsIntoSettingsDir)
{
    ASSERT_TRUE(WritePrivateProfileStringA("velto", "GridOn", "1", "c:\\velto.ini"));
    EXPECT_TRUE(std::filesystem::exists(path("velto.ini")));
    EXPECT_EQ(readString("velto", "GridOn", "", "C:\\VELTO.INI"), "1");
    EXPECT_EQ(GetPrivateProfileIntA("velto", "GridOn", 0, path("velto.ini").c_str()), 1u);
}

TEST_F(ProfileTest, RewriteKeepsUnknownContentAndOrder)
{
    writeFile("keep.ini", "; header comment\n"
                          "stray before sections\n"
                          "[A]\n"
                          "x = 1\n"
                          "# hash comment\n"
                          "y=2\n"
                          "\n"
                          "; trailing comment of A\n"
                          "[B]\n"
                          "z=3\n");
    ASSERT_TRUE(WritePrivateProfileStringA("a", "X", "one", "keep.ini"));  // replace in place
    ASSERT_TRUE(WritePrivateProfileStringA("A", "new", "n", "keep.ini"));  // after last key
    ASSERT_TRUE(WritePrivateProfileStringA("B", "w", "4", "keep.ini"));
    EXPECT_EQ(readFile("keep.ini"), "; header comment\r\n"
                                    "stray before sections\r\n"
                                    "[A]\r\n"
                                    "x=one\r\n"
                                    "# hash comment\r\n"
                                    "y=2\r\n"
                                    "new=n\r\n"
                                    "\r\n"
                                    "; trailing comment of A\r\n"
                                    "[B]\r\n"
                                    "z=3\r\n"
                                    "w=4\r\n");
}

TEST_F(ProfileTest, DeletesKeysAndSections)
{
    writeFile("del.ini", "[A]\nk=1\nk=dup\nother=2\n[B]\nb=1\n; in B\n[a]\nk=3\n[C]\nc=1\n");
    const std::string file = path("del.ini");
    // A null value removes the key everywhere it would be read from.
    ASSERT_TRUE(WritePrivateProfileStringA("A", "K", nullptr, file.c_str()));
    EXPECT_EQ(readString("A", "k", "gone", file), "gone");
    EXPECT_EQ(readString("A", "other", "", file), "2");
    // A null key removes the section with its lines.
    ASSERT_TRUE(WritePrivateProfileStringA("b", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(readString("B", "b", "gone", file), "gone");
    EXPECT_EQ(readFile("del.ini"), "[A]\r\nother=2\r\n[a]\r\n[C]\r\nc=1\r\n");
    // Deleting what is not there succeeds and changes nothing.
    EXPECT_TRUE(WritePrivateProfileStringA("Z", nullptr, nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("C", "none", nullptr, file.c_str()));
    EXPECT_EQ(readFile("del.ini"), "[A]\r\nother=2\r\n[a]\r\n[C]\r\nc=1\r\n");
}

TEST_F(ProfileTest, RefusesLineBreaksThatWouldForgeEntries)
{
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "lb.ini"));
    const std::string before = readFile("lb.ini");
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v\r\n[evil]\r\nx=1", "lb.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k\nx", "v", "lb.ini"));
    EXPECT_FALSE(WritePrivateProfileStringA("s\n", "k", "v", "lb.ini"));
    EXPECT_EQ(readFile("lb.ini"), before);
}

TEST_F(ProfileTest, WriteLeavesNoTemporaryFiles)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WritePrivateProfileStringA("s", ("k" + std::to_string(i)).c_str(), "v", "only.ini"));
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"only.ini"});
}

TEST_F(ProfileTest, WriteIntoMissingDirectoryFails)
{
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", path("no/such/dir.ini").c_str()));
}

TEST_F(ProfileTest, SeesChangesMadeByOthersBetweenCalls)
{
    writeFile("live.ini", "[s]\nk=old\n");
    EXPECT_EQ(readString("s", "k", "", "live.ini"), "old");
    writeFile("live.ini", "[s]\nk=new\n");
    EXPECT_EQ(readString("s", "k", "", "live.ini"), "new");
}

// A file read long after its last change is parsed once and kept; a change after that,
// even one keeping the size, is seen at the next call, as is the file's removal.
TEST_F(ProfileTest, SeesChangesToASettledFile)
{
    auto settle = [&](int secondsAgo) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        timespec times[2] = {{now.tv_sec - secondsAgo, 0}, {now.tv_sec - secondsAgo, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path("settled.ini").c_str(), times, 0), 0);
    };
    writeFile("settled.ini", "[s]\nk=old\n");
    settle(20);
    EXPECT_EQ(readString("s", "k", "", "settled.ini"), "old");
    EXPECT_EQ(readString("s", "k", "", "settled.ini"), "old");
    writeFile("settled.ini", "[s]\nk=new\n");
    settle(10);
    EXPECT_EQ(readString("s", "k", "", "settled.ini"), "new");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "set", "settled.ini"));
    EXPECT_EQ(readString("s", "k", "", "settled.ini"), "set");
    settle(5);
    EXPECT_EQ(readString("s", "k", "", "settled.ini"), "set");
    std::filesystem::remove(path("settled.ini"));
    EXPECT_EQ(readString("s", "k", "gone", "settled.ini"), "gone");
}

// A write that leaves the bytes as they are does not touch the file (same inode, nothing
// written or flushed); one whose value is the same but whose file has other line ends still
// rewrites it, as before.
TEST_F(ProfileTest, AWriteThatChangesNoByteLeavesTheFile)
{
    struct Case {
        const char *before, *after;
        bool replaced;
    } cases[] = {
        {"[s]\r\nk=v\r\n; note\r\n", "[s]\r\nk=v\r\n; note\r\n", false},
        {"[s]\nk=v\n", "[s]\r\nk=v\r\n", true},
        {"[s]\r\nk=w\r\n", "[s]\r\nk=v\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        writeFile("same.ini", c.before);
        struct stat before;
        ASSERT_EQ(stat(path("same.ini").c_str(), &before), 0);
        sysClearFileFaults();
        ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "v", "same.ini"));
        EXPECT_EQ(sysFileOpCount(SYS_FILE_WRITE), c.replaced ? 1 : 0);
        EXPECT_EQ(readFile("same.ini"), c.after);
        struct stat after;
        ASSERT_EQ(stat(path("same.ini").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
    }
}

// After its own write the parse of what it wrote is kept, yet another program's rewrite in
// place of the same size right after it is seen, and so is one after a read that reused it.
TEST_F(ProfileTest, SeesOthersRewriteRightAfterItsOwnWrite)
{
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "aaa", "own.ini"));
    EXPECT_EQ(readString("s", "k", "", "own.ini"), "aaa");
    writeFile("own.ini", "[s]\r\nk=bbb\r\n");
    EXPECT_EQ(readString("s", "k", "", "own.ini"), "bbb");
    EXPECT_EQ(readString("s", "k", "", "own.ini"), "bbb");
    writeFile("own.ini", "[s]\r\nk=ccc\r\n");
    EXPECT_EQ(readString("s", "k", "", "own.ini"), "ccc");
    ASSERT_TRUE(WritePrivateProfileStringA("s", "j", "1", "own.ini"));
    EXPECT_EQ(readFile("own.ini"), "[s]\r\nk=ccc\r\nj=1\r\n");
}

TEST_F(ProfileTest, RewriteKeepsModeAndSymbolicLink)
{
    writeFile("real.ini", "[s]\nk=1\n");
    ASSERT_EQ(chmod(path("real.ini").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.ini", path("link.ini").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "2", path("link.ini").c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(path("link.ini")));
    EXPECT_EQ(readFile("real.ini"), "[s]\r\nk=2\r\n");
    struct stat st;
    ASSERT_EQ(stat(path("real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A batch of writes leaves the bytes that the same writes one by one leave, reads inside it
// see its writes, and the file is replaced once, at its end.
TEST_F(ProfileTest, BatchLeavesWhatOneWriteAfterTheOtherLeaves)
{
    struct Write {
        const char *section;
        const char *key;
        const char *value;
    };
    const Write writes[] = {
        {"General", "name", "replaced"},   // in place, first of its duplicates
        {"general", "Added", " padded "},  // after the last key of the merged sections
        {"General", "dup", nullptr},       // every occurrence removed
        {" Other ", "key", "again"},       // a section named with blanks
        {"Fresh", "k1", "\"quoted\""},     // a new section at the end
        {"Fresh", "k1", "changed"},       {"Fresh", "k2", ""},
        {"Other", nullptr, nullptr},   // the section removed with its lines
        {"Nowhere", "none", nullptr},  // nothing to remove
    };
    writeFile("one.ini", SAMPLE);
    writeFile("batch.ini", SAMPLE);
    for (const Write &w : writes)
        ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, "one.ini"));

    struct stat before {};
    ASSERT_EQ(stat(path("batch.ini").c_str(), &before), 0);
    ASSERT_TRUE(profBeginBatch("batch.ini"));
    EXPECT_FALSE(profBeginBatch("one.ini")) << "one batch at a time";
    for (const Write &w : writes)
        ASSERT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, "batch.ini"));
    EXPECT_EQ(readString("General", "name", "", "batch.ini"), "replaced");
    EXPECT_EQ(readString("Fresh", "k1", "", "batch.ini"), "changed");
    EXPECT_EQ(readString("Other", "key", "gone", "batch.ini"), "gone");
    EXPECT_EQ(readFile("batch.ini"), SAMPLE) << "the file is written at the end only";
    struct stat during {};
    ASSERT_EQ(stat(path("batch.ini").c_str(), &during), 0);
    EXPECT_EQ(during.st_ino, before.st_ino);
    ASSERT_TRUE(profEndBatch());
    EXPECT_FALSE(profEndBatch()) << "no batch open";
    EXPECT_EQ(readFile("batch.ini"), readFile("one.ini"));

    // A batch that changed nothing leaves the file alone; after a batch, writes go to the file.
    ASSERT_TRUE(profBeginBatch("batch.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("Nowhere", nullptr, nullptr, "batch.ini"));
    ASSERT_TRUE(profEndBatch());
    struct stat after {};
    ASSERT_EQ(stat(path("batch.ini").c_str(), &after), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "k3", "3", "batch.ini"));
    EXPECT_EQ(readFile("batch.ini"), readFile("one.ini").append("k3=3\r\n"));
    struct stat rewritten {};
    ASSERT_EQ(stat(path("batch.ini").c_str(), &rewritten), 0);
    EXPECT_NE(rewritten.st_ino, after.st_ino);
}

// The batch's one replace is a whole-file replace: when it fails, the file stays as it was.
TEST_F(ProfileTest, FailedBatchWriteLeavesTheFileAsItWas)
{
    writeFile("safe.ini", "[s]\nk=old\n");
    ASSERT_TRUE(profBeginBatch("safe.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k", "new", "safe.ini"));
    ASSERT_TRUE(WritePrivateProfileStringA("s", "k2", "more", "safe.ini"));
    sysClearFileFaults();
    sysSetFileFault(SYS_FILE_RENAME, 1, ERROR_DISK_FULL);
    EXPECT_FALSE(profEndBatch());
    sysClearFileFaults();
    EXPECT_EQ(readFile("safe.ini"), "[s]\nk=old\n");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"safe.ini"});
}

}  // namespace
