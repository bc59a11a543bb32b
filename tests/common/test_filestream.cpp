// Buffered file stream: capacities, buffer arithmetic of buffered and direct reads, line-end
// folding, the text readers, positions, open modes and closing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "common/filestream.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "tests/support/test_support.h"

namespace {

// A file of n bytes whose byte i is a function of i, so that misplaced data shows.
std::string patterned(size_t n)
{
    std::string s(n, '\0');
    // The i / 251 term shifts the pattern by one every 251 bytes, so that it does not simply
    // repeat every 256: byte 0 is 0, byte 256 is 1, and byte 16384, the first one past a full
    // buffer, is 65.
    for (size_t i = 0; i < n; i++) s[i] = (char)((i * 7 + i / 251) & 0xFF);
    return s;
}

// The expected capacity is the smaller of the file size and 16384. The sizes 16384 and 16385 sit
// on either side of that limit, and 0 covers the empty file.
struct CapacityCase {
    size_t size;
    int32_t capacity;
};

TEST(FileStream, ReadOnlyCapacityFollowsTheFileSize)
{
    vtsupport::TempDir dir;
    const CapacityCase cases[] = {{0, 0}, {1, 1}, {100, 100}, {16384, 16384}, {16385, 16384}, {40000, 16384}};
    for (const CapacityCase &c : cases) {
        std::string content = patterned(c.size);
        std::string path = dir.write("c.bin", content);
        FileStream *fs = fsOpen(path.c_str(), "rb");
        ASSERT_NE(fs, nullptr);
        EXPECT_EQ(fs->capacity, c.capacity) << c.size;
        // The record lives in its own locked movable block, buffer directly behind it.
        EXPECT_EQ(GlobalFlags(fs->allocation) & GMEM_LOCKCOUNT, 1u);
        // Fills start at buffer index 1, so a full one ends at 1 + capacity. The extra byte in the
        // block is what makes room for that.
        EXPECT_EQ(GlobalSize(fs->allocation), sizeof(FileStream) + (size_t)c.capacity + 1);
        EXPECT_EQ(fs->buffer, reinterpret_cast<uint8_t *>(fs) + sizeof(FileStream));
        std::string back;
        // Bytes must come back as 0 to 255. The pattern holds 0xFF at index 73 (73 * 7 = 511), and
        // a sign-extended result there would look like -1 and end the loop early.
        for (int ch; (ch = fsGetc(fs)) != -1;) back += (char)ch;
        EXPECT_EQ(back, content) << c.size;
        EXPECT_EQ(fsGetc(fs), -1);
        EXPECT_EQ(fsClose(fs), 0u);
    }
}

TEST(FileStream, ExactSizeFileIsReadInOneFillAndLargerInTwo)
{
    vtsupport::TempDir dir;
    std::string path = dir.write("f.bin", patterned(16385));
    FileStream *fs = fsOpen(path.c_str(), "r");
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fsGetc(fs), (uint8_t)patterned(16385)[0]);
    // The fill stores its first byte at index 1 and fsGetc steps past it, hence 2. fillEnd is the
    // index just behind the last valid byte.
    EXPECT_EQ(fs->readPos, 2);
    EXPECT_EQ(fs->fillEnd, 1 + 16384);
    // These 16383 calls use up the rest of the first fill, so that the next one has to go back to
    // the file.
    for (int i = 1; i < 16384; i++) fsGetc(fs);
    EXPECT_EQ(fsGetc(fs), (uint8_t)patterned(16385)[16384]);  // second fill
    // Only one byte was left in the file. It lands at index 1 again, so this short fill ends at 2
    // whatever the capacity.
    EXPECT_EQ(fs->fillEnd, 1 + 1);
    EXPECT_EQ(fsGetc(fs), -1);
    fsClose(fs);
}

TEST(FileStream, LargeReadAfterSingleBytesTakesBufferedThenDirectBytes)
{
    vtsupport::TempDir dir;
    const std::string content = patterned(40000);
    std::string path = dir.write("big.bin", content);
    FileStream *fs = fsOpen(path.c_str(), "rb");
    ASSERT_NE(fs, nullptr);
    // The first fill holds bytes 0 to 16383, and taking 16300 of them leaves 84.
    for (int i = 0; i < 16300; i++) ASSERT_EQ(fsGetc(fs), (uint8_t)content[i]) << i;
    EXPECT_EQ(fs->fillEnd - fs->readPos, 84);  // still buffered
    std::vector<char> dst(20000, 0);
    // The buffer gives its 84 bytes first and the file the other 20000 - 84 = 19916. Both parts
    // are compared separately below, so a gap or an overlap at the seam shows.
    EXPECT_EQ(fsRead(fs, dst.data(), 20000), 20000u);
    EXPECT_EQ(std::string(dst.data(), 84), content.substr(16300, 84));
    EXPECT_EQ(std::string(dst.data() + 84, 19916), content.substr(16384, 19916));
    // The direct read left the buffer exhausted and the file at the end of the data.
    EXPECT_EQ(fs->readPos, fs->fillEnd);
    // The position is what the caller has consumed, 16300 + 20000, and so has to include the bytes
    // that bypassed the buffer.
    EXPECT_EQ(fsTell(fs), 36300);
    EXPECT_EQ(fsGetc(fs), (uint8_t)content[36300]);
    std::vector<char> rest(10000);
    // Asking for more than remains gives a short count, here 3699, and the call after it gives 0.
    EXPECT_EQ(fsRead(fs, rest.data(), 10000), 40000u - 36301u);
    EXPECT_EQ(std::string(rest.data(), 40000 - 36301), content.substr(36301));
    EXPECT_EQ(fsRead(fs, rest.data(), 10), 0u);
    fsClose(fs);
}

TEST(FileStream, SmallReadsGoThroughTheBuffer)
{
    vtsupport::TempDir dir;
    const std::string content = patterned(20000);
    std::string path = dir.write("s.bin", content);
    FileStream *fs = fsOpen(path.c_str(), "r");
    ASSERT_NE(fs, nullptr);
    std::string back;
    // 20000 is a multiple of 1000 but 16384 is not: the seventeenth chunk covers bytes 16000 to
    // 16999 and so needs data from both sides of the first fill's end.
    char chunk[1000];
    DWORD n;
    while ((n = fsRead(fs, chunk, sizeof chunk)) > 0) back.append(chunk, n);
    EXPECT_EQ(back, content);
    fsClose(fs);
}

// A CR and an LF side by side, in either order, make one line end, returned as 10, while two equal
// ones stay two. A lone CR counts too, even as the last byte, where no partner can follow.
TEST(FileStream, LineEndsFold)
{
    vtsupport::TempDir dir;
    struct Case {
        const char *bytes;
        std::vector<int> chars;
    } cases[] = {
        {"a\r\n\r", {'a', 10, 10}},  // CR LF CR: two line ends
        {"a\n\rb", {'a', 10, 'b'}},  // LF CR: one
        {"\r\r", {10, 10}},          // CR CR: two
        {"\n\n", {10, 10}},          // LF LF: two
        {"x\ry", {'x', 10, 'y'}},    // lone CR
        {"\r", {10}},
    };
    for (const Case &c : cases) {
        std::string path = dir.write("l.txt", c.bytes);
        FileStream *fs = fsOpen(path.c_str(), "rt");
        ASSERT_NE(fs, nullptr);
        std::vector<int> got;
        for (int ch; (ch = fsGetTextChar(fs)) != -1;) got.push_back(ch);
        EXPECT_EQ(got, c.chars) << c.bytes;
        fsClose(fs);
    }
}

// Reuses one file name, so a caller has to close its stream before opening the next text. The path
// string is a temporary that lives until fsOpen has returned.
FileStream *openText(vtsupport::TempDir &dir, const std::string &text)
{
    return fsOpen(dir.write("t.txt", text).c_str(), "r");
}

// Blanks are cut at both ends of a line, but a control character inside it stays. The return value
// tells an empty line (the buffer) from the end of the file (null); the text is empty in both
// cases.
TEST(FileStream, ReadTrimmedLine)
{
    vtsupport::TempDir dir;
    FileStream *fs = openText(dir, "   abc  \t\r\n\r\nlast \x01 line");
    ASSERT_NE(fs, nullptr);
    char buf[64];
    EXPECT_EQ(fsReadTrimmedLine(buf, sizeof buf, fs), buf);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(fsReadTrimmedLine(buf, sizeof buf, fs), buf);  // empty line: empty text
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fsReadTrimmedLine(buf, sizeof buf, fs), buf);  // no line end at the end
    EXPECT_STREQ(buf, "last \x01 line");
    EXPECT_EQ(fsReadTrimmedLine(buf, sizeof buf, fs), nullptr);
    EXPECT_STREQ(buf, "");
    fsClose(fs);

    fs = openText(dir, "abcdef\nnext\n");
    // Room for three characters and the terminator. The rest of a longer line is dropped, so the
    // second call starts at "next" and not at "def".
    char small[4];
    EXPECT_EQ(fsReadTrimmedLine(small, sizeof small, fs), small);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(fsReadTrimmedLine(small, sizeof small, fs), small);
    EXPECT_STREQ(small, "nex");
    // The line end after "next" closes that line and does not open another, empty one.
    EXPECT_EQ(fsReadTrimmedLine(small, sizeof small, fs), nullptr);
    fsClose(fs);
}

TEST(FileStream, ReadLine)
{
    vtsupport::TempDir dir;
    FileStream *fs = openText(dir, "first\r\nsecond line is long\nx");
    ASSERT_NE(fs, nullptr);
    char buf[8];
    char *end = fsReadLine(fs, buf, sizeof buf);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(buf, "first");
    // The result points at the terminator, so end - buf is the length of the text.
    EXPECT_EQ(end, buf + 5);
    end = fsReadLine(fs, buf, sizeof buf);  // cut, the rest dropped
    // Seven characters and the terminator fill the buffer. The blank at the end stays, as this
    // reader does not trim.
    EXPECT_STREQ(buf, "second ");
    EXPECT_EQ(end, buf + 7);
    end = fsReadLine(fs, buf, sizeof buf);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(fsReadLine(fs, buf, sizeof buf), nullptr);
    EXPECT_EQ(fsReadLine(nullptr, buf, sizeof buf), nullptr);
    fsClose(fs);
}

// Leading white space, line ends included, is skipped, then one sign and the digits are taken. The
// byte that stops the number remains unread. A sign without digits is used up all the same: "-x"
// gives 0 and leaves 'x'.
TEST(FileStream, ReadInt)
{
    vtsupport::TempDir dir;
    struct Case {
        const char *text;
        LONG value;
        int next;  // the byte fsGetc gives afterwards
    } cases[] = {
        {"  -42x", -42, 'x'},
        {"abc", 0, 'a'},
        {"+17 ", 17, ' '},
        {"\n\t 99", 99, -1},
        {"-", 0, -1},
        {"", 0, -1},
        {"-x", 0, 'x'},
        // Wraps as a 32-bit integer.
        {"4294967297;", 1, ';'},
        {"-2147483648", INT32_MIN, -1},
        {"2147483648", INT32_MIN, -1},
    };
    for (const Case &c : cases) {
        FileStream *fs = openText(dir, c.text);
        ASSERT_NE(fs, nullptr);
        EXPECT_EQ(fsReadInt(fs), c.value) << c.text;
        EXPECT_EQ(fsGetc(fs), c.next) << c.text;
        fsClose(fs);
    }
}

TEST(FileStream, UngetcAndTell)
{
    vtsupport::TempDir dir;
    FileStream *fs = openText(dir, "0123456789abcdef");
    ASSERT_NE(fs, nullptr);
    char buf[10];
    EXPECT_EQ(fsRead(fs, buf, 10), 10u);
    EXPECT_EQ(fsTell(fs), 10);
    // The pushed byte takes the place of the '9' just read and moves the position back by one, so
    // 'a' still follows it.
    EXPECT_EQ(fsUngetc('Z', fs), 'Z');
    EXPECT_EQ(fsTell(fs), 9);
    EXPECT_EQ(fsGetc(fs), 'Z');
    EXPECT_EQ(fsGetc(fs), 'a');
    // The result is -16 here although the next fsGetc gives 240, so the two must not be compared
    // directly.
    EXPECT_EQ(fsUngetc(0xF0, fs), (int)(int8_t)0xF0);  // widened as a signed byte
    EXPECT_EQ(fsGetc(fs), 0xF0);
    fsRewind(fs);
    EXPECT_EQ(fsTell(fs), 0);
    EXPECT_EQ(fsGetc(fs), '0');
    // Origin 2 counts from the end: 16 - 3 = 13, the index of 'd'. Origin 0 below counts from the
    // start.
    fsSeek(fs, -3, 2);
    EXPECT_EQ(fsGetc(fs), 'd');
    fsSeek(fs, 4, 0);
    EXPECT_EQ(fsTell(fs), 4);
    EXPECT_EQ(fsGetc(fs), '4');
    EXPECT_EQ(fsSize(fs), 16);
    fsClose(fs);
    EXPECT_EQ(fsTell(nullptr), 0);
    EXPECT_EQ(fsSize(nullptr), 0);
    EXPECT_EQ(fsClose(nullptr), 0u);
}

TEST(FileStream, WriteModeReplacesAnExistingFile)
{
    vtsupport::TempDir dir;
    // The old text is longer than the new one, so anything left of it would show behind "new".
    std::string path = dir.write("w.txt", "old content that is long");
    FileStream *fs = fsOpen(path.c_str(), "w");
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->capacity, 0);
    EXPECT_EQ(fsWriteString(fs, "new"), 3);
    EXPECT_EQ(fsWrite(fs, "\r\n", 2), 2u);
    EXPECT_EQ(fsGetc(fs), -1);  // no read access, no buffer
    EXPECT_EQ(fsClose(fs), 0u);
    EXPECT_EQ(vtsupport::readFile(path), "new\r\n");
}

TEST(FileStream, WriteModeNeverDeletesDirectoriesOrWildcardMatches)
{
    vtsupport::TempDir dir;
    std::string sub = dir.file("sub");
    mkdir(sub.c_str(), 0700);
    dir.write("sub/inside.txt", "x");
    EXPECT_EQ(fsOpen(sub.c_str(), "w"), nullptr);
    EXPECT_EQ(fsOpen(sub.c_str(), "wb"), nullptr);
    EXPECT_EQ(vtsupport::readFile(dir.file("sub/inside.txt")), "x");

    dir.write("a.gbr", "keep a");
    dir.write("b.gbr", "keep b");
    // The name is a pattern that matches both files. Opening has to fail before either of them is
    // removed.
    EXPECT_EQ(fsOpen(dir.file("*.gbr").c_str(), "w"), nullptr);
    EXPECT_EQ(vtsupport::readFile(dir.file("a.gbr")), "keep a");
    EXPECT_EQ(vtsupport::readFile(dir.file("b.gbr")), "keep b");

    // A link is replaced by a new file; what it pointed to is kept.
    std::string target = dir.write("target.txt", "target");
    ASSERT_EQ(symlink(target.c_str(), dir.file("link.txt").c_str()), 0);
    FileStream *fs = fsOpen(dir.file("link.txt").c_str(), "w");
    ASSERT_NE(fs, nullptr);
    fsWriteString(fs, "fresh");
    fsClose(fs);
    EXPECT_EQ(vtsupport::readFile(target), "target");
    EXPECT_EQ(vtsupport::readFile(dir.file("link.txt")), "fresh");
}

TEST(FileStream, ReadWriteAndAppendModes)
{
    vtsupport::TempDir dir;
    std::string created = dir.file("new.txt");
    FileStream *fs = fsOpen(created.c_str(), "r+");  // created when missing
    ASSERT_NE(fs, nullptr);
    // The buffer has its full size although the file is empty: only read-only streams are sized by
    // the file, and this one can grow.
    EXPECT_EQ(fs->capacity, 16384);
    EXPECT_EQ(fsWriteString(fs, "hello"), 5);
    // Writing moved the position to 5, so without the rewind the read would start at the end of
    // the data.
    fsRewind(fs);
    char buf[16];
    EXPECT_EQ(fsRead(fs, buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");
    fsClose(fs);

    // "w+t" opens without truncating.
    fs = fsOpen(created.c_str(), "w+t");
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fsSize(fs), 5);
    fsClose(fs);

    std::string log = dir.write("a.log", "line1\n");
    fs = fsOpen(log.c_str(), "a");
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fsWriteString(fs, "line2\n"), 6);
    fsClose(fs);
    EXPECT_EQ(vtsupport::readFile(log), "line1\nline2\n");

    EXPECT_EQ(fsOpen(dir.file("missing.txt").c_str(), "r"), nullptr);
    // A failed read-only open must not leave an empty file behind, unlike "r+" above.
    EXPECT_FALSE(vtsupport::exists(dir.file("missing.txt")));
}

TEST(FileStream, CopyFromThePositionToTheEnd)
{
    vtsupport::TempDir dir;
    const std::string content = patterned(10000);
    std::string src = dir.write("src.bin", content);
    FileStream *in = fsOpen(src.c_str(), "rb");
    FileStream *out = fsOpen(dir.file("dst.bin").c_str(), "wb");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // The first fsGetc already loads the whole 10000-byte file into the buffer. The copy therefore
    // has to begin with the buffered rest, as the file's own position is at the end by now.
    for (int i = 0; i < 123; i++) fsGetc(in);
    EXPECT_EQ(fsCopy(out, in), 0);
    fsClose(in);
    fsClose(out);
    EXPECT_EQ(vtsupport::readFile(dir.file("dst.bin")), content.substr(123));
}

TEST(FileStream, StandardOutputStreamLeavesStdoutOpen)
{
    // A null path selects a standard stream by mode, output for "w" and input for "r". Closing the
    // stream frees the record but must leave the process's descriptor open, which fcntl shows by
    // not returning -1.
    FileStream *fs = fsOpen(nullptr, "w");
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(fs->capacity, 0);
    EXPECT_EQ(fs->file, GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_EQ(fsClose(fs), 0u);
    EXPECT_NE(fcntl(1, F_GETFD), -1);
    FileStream *in = fsOpen(nullptr, "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->capacity, 16384);
    EXPECT_EQ(in->file, GetStdHandle(STD_INPUT_HANDLE));
    fsClose(in);
    EXPECT_NE(fcntl(0, F_GETFD), -1);
}

TEST(FileStream, StreamWithoutAFileMovesWithinItsBuffer)
{
    // Standard input closed: the stream has no file and reads nothing.
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    // Descriptor 0 is closed only around fsOpen and restored before the next assertion, so a
    // failure there cannot leave later tests without standard input.
    close(0);
    FileStream *fs = fsOpen(nullptr, "r");
    dup2(saved, 0);
    close(saved);
    ASSERT_NE(fs, nullptr);
    EXPECT_FALSE(fs->file);
    EXPECT_EQ(fsGetc(fs), -1);
    EXPECT_EQ(fsSize(fs), fs->capacity);
    // The two writers report failure differently: fsWriteString with -1, fsWrite with a count of
    // 0.
    EXPECT_EQ(fsWriteString(fs, "x"), -1);
    EXPECT_EQ(fsWrite(fs, "x", 1), 0u);
    // Positions stay inside what the buffer holds, whatever the offset.
    fsSeek(fs, 1000000, 0);
    EXPECT_LE(fs->readPos, fs->fillEnd);
    fsSeek(fs, -5000000, 1);
    EXPECT_GE(fs->readPos, 0);
    fsSeek(fs, 7, 2);
    EXPECT_GE(fs->readPos, 0);
    EXPECT_EQ(fsGetc(fs), -1);
    fsRewind(fs);
    EXPECT_EQ(fsTell(fs), 0);
    fsClose(fs);
}

}  // namespace
