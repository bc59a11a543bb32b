// Text-mode stdio streams: LF stored as CR LF, CR LF read as LF, byte positions.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/textfile.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

namespace {

std::string readStream(FILE *f)
{
    std::string s;
    // An int, so that EOF stays distinct from a byte of value 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF) s += (char)c;
    return s;
}

TEST(TextFile, WritesCrLfAndReadsLf)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("t.txt");
    FILE *f = sysFopenText(path.c_str(), "w+t");
    ASSERT_NE(f, nullptr);
    fprintf(f, "one\ntwo\r\n%d\n", 3);
    fclose(f);
    // A text's own CR LF is stored as CR CR LF.
    EXPECT_EQ(vtsupport::readFile(path), "one\r\ntwo\r\r\n3\r\n");
    f = sysFopenText(path.c_str(), "rt");
    ASSERT_NE(f, nullptr);
    // Only the CR next to the LF is dropped, so CR CR LF comes back as the CR LF that was written.
    EXPECT_EQ(readStream(f), "one\ntwo\r\n3\n");
    fclose(f);
}

TEST(TextFile, ReadingFoldsOnlyCrLf)
{
    vtsupport::TempDir dir;
    struct Case {
        const char *file;
        const char *text;
    } cases[] = {
        {"a\r\nb", "a\nb"}, {"a\nb", "a\nb"},     {"a\rb", "a\rb"}, {"a\r", "a\r"},
        {"\r\r\n", "\r\n"}, {"a\n\rb", "a\n\rb"}, {"", ""},
    };
    // A CR can be judged only once the next byte is known: at the end of the file, as in "a\r", it
    // has to be delivered and not lost. In "\r\r\n" the first CR stays and the second folds with
    // the LF.
    for (const Case &c : cases) {
        std::string path = dir.write("r.txt", c.file);
        FILE *f = sysFopenText(path.c_str(), "rt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readStream(f), c.text) << c.file;
        fclose(f);
    }
}

TEST(TextFile, LinesReadWithFgets)
{
    vtsupport::TempDir dir;
    std::string path = dir.write("l.txt", "first line\r\nsecond\r\n");
    FILE *f = sysFopenText(path.c_str(), "rt");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "first line\n");
    // fgets delivered 11 characters, but the line takes 12 bytes in the file, since the CR counts.
    EXPECT_EQ(ftell(f), 12);  // byte position in the file
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(fgets(line, sizeof line, f), nullptr);
    fclose(f);
}

TEST(TextFile, AppendAndReadBackAfterRewind)
{
    vtsupport::TempDir dir;
    std::string path = dir.write("a.log", "old\r\n");
    FILE *f = sysFopenText(path.c_str(), "a+t");
    ASSERT_NE(f, nullptr);
    fputs("new\n", f);
    // The 5 bytes of "old\r\n" plus the 5 stored for "new\n", so the position includes the
    // existing content and the added CR.
    EXPECT_EQ(ftell(f), 10);
    // C requires a repositioning call between writing and reading on an update stream.
    rewind(f);
    EXPECT_EQ(readStream(f), "old\nnew\n");
    fclose(f);
    EXPECT_EQ(vtsupport::readFile(path), "old\r\nnew\r\n");
}

TEST(TextFile, WritePlusEmptiesAndReadsBack)
{
    vtsupport::TempDir dir;
    // Longer than the 6 bytes written later, so any content that was not emptied would show at the
    // end.
    std::string path = dir.write("w.txt", "previous content");
    FILE *f = sysFopenText(path.c_str(), "w+t");
    ASSERT_NE(f, nullptr);
    fputs("x\ny\n", f);
    fseek(f, 0, SEEK_SET);
    EXPECT_EQ(readStream(f), "x\ny\n");
    fclose(f);
    EXPECT_EQ(vtsupport::readFile(path), "x\r\ny\r\n");
}

TEST(TextFile, BinaryModesAreNotTranslated)
{
    vtsupport::TempDir dir;
    std::string path = dir.file("b.bin");
    FILE *f = sysFopenText(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("a\nb\r\n", f);
    fclose(f);
    EXPECT_EQ(vtsupport::readFile(path), "a\nb\r\n");
    // Without the "t" the mode is binary, so the CR LF stays as it is.
    f = sysFopenText(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(readStream(f), "a\nb\r\n");
    fclose(f);
    EXPECT_EQ(sysFopenText(dir.file("missing").c_str(), "rt"), nullptr);
}

// A write beyond what the file may take: the failure shows in the write and the stream's error
// flag, not only in the close of the file underneath (which the C library does not pass on).
TEST(TextFile, AWriteThatCannotReachTheFileFails)
{
    vtsupport::TempDir dir;
    const std::string path = dir.file("t.txt");
    FILE *f = sysFopenText(path.c_str(), "w+t");
    ASSERT_NE(f, nullptr);
    {
        // The first write stores "5\r\n", 3 bytes, leaving room for one more. Of "67\r\n" only the
        // "6" fits, hence the final content.
        vtsupport::FileSizeLimit limit(4);
        ASSERT_TRUE(limit.ok());
        EXPECT_GT(fprintf(f, "%d\n", 5), 0);
        // The call can report the failure only if the bytes go to the file during the write
        // instead of waiting in a buffer.
        EXPECT_LT(fprintf(f, "%d\n", 67), 0);
        EXPECT_NE(ferror(f), 0);
        // Closed while the limit is still in scope, so the close cannot complete the file after
        // all.
        fclose(f);
    }
    EXPECT_EQ(vtsupport::readFile(path), "5\r\n6");
}

}  // namespace
