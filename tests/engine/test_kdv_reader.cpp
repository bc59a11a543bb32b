// The engine's stream reader: hand-made records for its cut and skip rules, the real
// decoding, seeking, memory blocks, and round trips of what the KDV writer writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kdv_reader.h"
#include "engine/kdv_writer.h"
#include "platform/sys/memory.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends one record with a big-endian length, so 604 becomes 0x02 0x5C. The length is taken as
// given and not worked out from the payload, which lets tests build records whose length is wrong.
// A correct one counts the 4 header bytes too.
void rec(Bytes &b, int length, int type, int dataType, const Bytes &payload = {})
{
    b.push_back((uint8_t)(length >> 8));
    b.push_back((uint8_t)length);
    b.push_back((uint8_t)type);
    b.push_back((uint8_t)dataType);
    b.insert(b.end(), payload.begin(), payload.end());
}

// The reader is one global object, so the fixture sets it up before a test and frees it
// afterwards. Tests name record types by number, and gdsrReadRecord returns that number, or a
// negative value when there is no record to give.
class KdvReader : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"kdv-reader-"};
    std::string dir;
    // Opened by openBytes or by a test, and closed in TearDown once the reader has let go of it.
    FILE *file = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        ASSERT_EQ(kdv::gdsrInit(), 0);
    }
    void TearDown() override
    {
        kdv::gdsrFree();
        if (file) std::fclose(file);
        // Covers a round trip that stops on a failed check while its library is still open.
        kdv::gdsCloseAll();
    }
    // Writes the bytes out, closes the file so that they are on disk, and opens it again for the
    // reader. Call it once in a test: a second call would overwrite file and lose the first
    // stream.
    void openBytes(const Bytes &b)
    {
        std::string path = dir + "/in.kdv";
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        kdv::gdsrOpenFile(file);
    }
};

TEST_F(KdvReader, BareRecordThenEnd)
{
    Bytes b;
    rec(b, 4, 4, 0);
    openBytes(b);
    EXPECT_EQ(kdv::gdsrReadRecord(), 4);
    EXPECT_EQ(kdv::gdsrTell(), 4);
    // -1 reports data that ends cleanly between two records; the malformed cases below give -2
    // instead.
    EXPECT_EQ(kdv::gdsrReadRecord(), -1);
}

TEST_F(KdvReader, LengthBelowFourIsMalformed)
{
    Bytes b;
    // A length counts its own 4 header bytes, so 2 can't be right. Accepting it would set the next
    // record's start inside this header.
    rec(b, 2, 0, 2);
    openBytes(b);
    EXPECT_EQ(kdv::gdsrReadRecord(), -2);
}

TEST_F(KdvReader, DataEndingInsideARecordIsMalformed)
{
    Bytes b;
    // The length of 12 promises 8 bytes of payload, but 4 follow.
    rec(b, 12, 16, 3, {0, 0, 0, 1});
    openBytes(b);
    EXPECT_EQ(kdv::gdsrReadRecord(), -2);
}

TEST_F(KdvReader, LongTextIsCutAndTheNextRecordFollows)
{
    Bytes b;
    Bytes text(600);
    for (size_t i = 0; i < text.size(); i++) text[i] = (uint8_t)('a' + i % 26);
    rec(b, 604, 30, 6, text);
    rec(b, 6, 13, 2, {0x01, 0x02});
    openBytes(b);
    ASSERT_EQ(kdv::gdsrReadRecord(), 30);
    // Of the 600 characters 513 are kept and terminated. The remaining 87 must still be skipped,
    // or the next read would take text for a header.
    EXPECT_EQ(kdv::gGdsReader.count, 513);
    EXPECT_EQ(std::string(kdv::gGdsReader.text), std::string(text.begin(), text.begin() + 513));
    ASSERT_EQ(kdv::gdsrReadRecord(), 13);
    EXPECT_EQ(kdv::gGdsReader.count, 1);
    // File values are big-endian: the bytes 01 02 give 0x0102, which is 258.
    EXPECT_EQ(kdv::gGdsReader.int16s[0], 0x0102);
}

TEST_F(KdvReader, Int16RecordKeepsSixteenValues)
{
    Bytes b, values;
    for (int i = 0; i < 20; i++) {
        values.push_back(0xFF);
        // The low byte runs up from 0xF0, so value 0 is 0xFFF0 and value 15 is 0xFFFF; from value
        // 16 on it wraps round to 0x00.
        values.push_back((uint8_t)(0xF0 + i));
    }
    rec(b, 44, 29, 2, values);
    rec(b, 8, 15, 3, {0x00, 0x01, 0x00, 0x02});
    openBytes(b);
    ASSERT_EQ(kdv::gdsrReadRecord(), 29);
    EXPECT_EQ(kdv::gGdsReader.count, 16);
    EXPECT_EQ(kdv::gGdsReader.int16s[0], (int16_t)0xFFF0);
    EXPECT_EQ(kdv::gGdsReader.int16s[15], (int16_t)0xFFFF);
    // The four values beyond the sixteenth are 8 bytes that the reader has to pass over to find
    // this record.
    ASSERT_EQ(kdv::gdsrReadRecord(), 15);
    EXPECT_EQ(kdv::gGdsReader.int32s[0], 0x00010002);
}

TEST_F(KdvReader, RealsInExcess64Form)
{
    Bytes b;
    // The first byte holds the sign and a power of 16 with 64 added. 0x41 means 16 to the power 1
    // and 0x10 is the fraction 1/16, together 1.0; 0xC1 is the same with the sign bit set, and
    // eight zero bytes are 0.0.
    rec(b, 28, 27, 5, {0x41, 0x10, 0, 0, 0, 0, 0, 0, 0xC1, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Here 0x42 is 16 squared, or 256, and 0x19 is the fraction 25/256.
    rec(b, 8, 27, 4, {0x42, 0x19, 0, 0});  // 4-byte real 25.0
    openBytes(b);
    ASSERT_EQ(kdv::gdsrReadRecord(), 27);
    ASSERT_EQ(kdv::gGdsReader.count, 3);
    EXPECT_EQ(kdv::gGdsReader.reals[0], 1.0);
    EXPECT_EQ(kdv::gGdsReader.reals[1], -1.0);
    EXPECT_EQ(kdv::gGdsReader.reals[2], 0.0);
    ASSERT_EQ(kdv::gdsrReadRecord(), 27);
    EXPECT_EQ(kdv::gGdsReader.count, 1);
    EXPECT_EQ(kdv::gGdsReader.reals[0], 25.0);
}

TEST_F(KdvReader, MemoryOrderValuesReportAsInt16)
{
    Bytes b;
    // These values have their low byte first: 03 00 is 3 and FB FF is -5.
    rec(b, 8, 135, 252, {0x03, 0x00, 0xFB, 0xFF});
    rec(b, 4, 17, 0);
    openBytes(b);
    ASSERT_EQ(kdv::gdsrReadRecord(), 135);
    EXPECT_EQ(kdv::gGdsReader.dataType, 2);
    EXPECT_EQ(kdv::gGdsReader.count, 2);
    int16_t v[2];
    // The 16-bit values lie packed in the storage of int32s, so they are copied out as bytes and
    // not read by index.
    std::memcpy(v, kdv::gGdsReader.int32s.data(), 4);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[1], -5);
    // An unknown data type reads no data and keeps the previous count.
    ASSERT_EQ(kdv::gdsrReadRecord(), 17);
    EXPECT_EQ(kdv::gGdsReader.count, 2);
}

TEST_F(KdvReader, SeekBackAndForward)
{
    Bytes b;
    rec(b, 6, 13, 2, {0, 1});
    rec(b, 6, 14, 2, {0, 2});
    rec(b, 6, 33, 2, {0, 3});
    openBytes(b);
    ASSERT_EQ(kdv::gdsrReadRecord(), 13);
    ASSERT_EQ(kdv::gdsrReadRecord(), 14);
    // Seeking takes an absolute offset, which must be a record's start. The records are 6 bytes
    // long and begin at 0, 6 and 12.
    kdv::gdsrSeek(0);
    ASSERT_EQ(kdv::gdsrReadRecord(), 13);
    // The position is 6 after the re-read, so this jumps over the middle record.
    kdv::gdsrSeek(12);
    ASSERT_EQ(kdv::gdsrReadRecord(), 33);
    EXPECT_EQ(kdv::gGdsReader.int16s[0], 3);
    EXPECT_EQ(kdv::gdsrTell(), 18);
}

TEST_F(KdvReader, MemoryBlockIsReadToItsLibraryEnd)
{
    Bytes lib;
    rec(lib, 6, 0, 2, {0x02, 0x58});
    rec(lib, 4, 4, 0);
    const int size = 4096;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    ASSERT_TRUE(h);
    uint8_t *p = (uint8_t *)GlobalLock(h);
    std::memset(p, 0xAB, size - 256);  // whatever the caller left behind the library
    std::memcpy(p, lib.data(), lib.size());
    // A zero at the start of the tail names no spill file, so the data is in the block alone.
    p[size - 256] = 0;
    GlobalUnlock(h);
    ASSERT_EQ(kdv::gdsrOpenMemory(h, size), 0);
    ASSERT_EQ(kdv::gdsrReadRecord(), 0);
    EXPECT_EQ(kdv::gGdsReader.int16s[0], 600);
    ASSERT_EQ(kdv::gdsrReadRecord(), 4);
    EXPECT_EQ(kdv::gdsrMemoryValue(5), 5);
    // The reader lets go of the block before it is freed, and is set up again so that TearDown's
    // gdsrFree has a valid state to work on.
    kdv::gdsrFree();
    ASSERT_EQ(kdv::gdsrInit(), 0);
    GlobalFree(h);
}

// The spill file a block names is read after the block and closed by the reader.
TEST_F(KdvReader, SpillFileIsReadAfterTheBlockAndClosed)
{
    Bytes head, tail;
    rec(head, 6, 0, 2, {0x02, 0x58});
    rec(tail, 6, 14, 2, {0, 7});
    rec(tail, 4, 4, 0);
    std::string spill = dir + "/spill.kdv";
    FILE *f = std::fopen(spill.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
    // Counts this process's open descriptors. Listing the directory takes a descriptor itself, but
    // both counts include it, so it cancels out.
    auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    long before = openFiles();
    for (int round = 0; round < 3; round++) {
        // The block has no room beyond the 6 bytes of head and the 256-byte tail, so the second
        // record has to come from the spill file.
        const size_t size = head.size() + 256;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_TRUE(h);
        uint8_t *p = (uint8_t *)GlobalLock(h);
        std::memcpy(p, head.data(), head.size());
        std::snprintf((char *)p + head.size(), 256, "%s", spill.c_str());
        GlobalUnlock(h);
        ASSERT_EQ(kdv::gdsrOpenMemory(h, (long long)size), 0);
        EXPECT_EQ(kdv::gdsrReadRecord(), 0);
        EXPECT_EQ(kdv::gdsrReadRecord(), 14);
        EXPECT_EQ(kdv::gGdsReader.int16s[0], 7);
        EXPECT_EQ(kdv::gdsrReadRecord(), 4);
        kdv::gdsrFree();
        ASSERT_EQ(kdv::gdsrInit(), 0);
        GlobalFree(h);
    }
    // One stream left open in a round would raise the count by three over the loop.
    EXPECT_EQ(openFiles(), before) << "a spill file is left open";
}

// What the writer writes, the reader gives back.
TEST_F(KdvReader, RoundTripOfWriterRecords)
{
    std::string path = dir + "/round.kdv";
    ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, 0.001, "", 0), 0);
    char top[] = "TOP";
    ASSERT_EQ(kdv::gdsWriteProperty("$TOPSTR$", 0, top), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("CELL"), 0);
    std::vector<int32_t> pts;
    // 9000 points are 72000 bytes of coordinates, more than a record's 16-bit length can express,
    // so they come back in several XY records.
    for (int i = 0; i < 9000; i++) {
        pts.push_back(i * 3);
        pts.push_back(-i);
    }
    ASSERT_EQ(kdv::gdsWriteBoundary(pts.data(), 9000, 5, 0, 0x2000, 7, nullptr), 0);
    int32_t centre[2] = {100, -200};
    ASSERT_EQ(kdv::gdsWriteCircle(centre, 2.5, 0, 5, 0, 10), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);

    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    kdv::gdsrOpenFile(file);
    std::vector<int> types;
    std::vector<int32_t> xy;
    std::string propName, strName;
    double mag = 0;
    int propAttr = 0, t;
    while ((t = kdv::gdsrReadRecord()) >= 0) {
        types.push_back(t);
        kdv::GdsReader &r = kdv::gGdsReader;
        // Collects coordinates until the boundary's 9000 * 2 = 18000 values are in. The circle's
        // centre comes later in another XY record and is kept out by that limit.
        if (t == 16 && types.size() > 1 && !propName.empty() && xy.size() < 18000)
            xy.insert(xy.end(), r.int32s.begin(), r.int32s.begin() + r.count);
        // The text is copied because the next read reuses the reader's buffers.
        if (t == 25) propName = r.text;
        if (t == 6) strName = r.text;
        if (t == 43 && r.count && r.int16s[0] == 0x2000) propAttr = r.int16s[0];
        if (t == 27 && r.dataType == 5) mag = r.reals[0];
        if (t == 4) break;
    }
    EXPECT_EQ(t, 4);
    EXPECT_EQ(propName, "$TOPSTR$");
    EXPECT_EQ(strName, "CELL");
    EXPECT_EQ(propAttr, 0x2000);
    EXPECT_DOUBLE_EQ(mag, 2.5);
    ASSERT_EQ(xy.size(), 18000u);
    std::vector<int32_t> expected = pts;
    // The writer closes a boundary by putting the first point in place of the last, so (26997,
    // -8999) comes back as (0, 0).
    expected[17998] = pts[0];
    expected[17999] = pts[1];
    EXPECT_EQ(xy, expected);
    // After ENDLIB only the zero fill remains.
    EXPECT_EQ(kdv::gdsrTell() % 2 == 0, true);
    // Starts at a nonzero value so that a read which reports success without storing a byte fails
    // the check.
    uint8_t rest = 1;
    while (kdv::gdsrRead(&rest, 1) == 0) ASSERT_EQ(rest, 0);
}

}  // namespace
