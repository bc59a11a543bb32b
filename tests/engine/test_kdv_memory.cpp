// The KDV writer's in-process memory output: the caller's block takes the library's first
// bytes, a spill file named in the block's tail the rest; the reader reads both back.
// Also the pending-record appends and seeking of the output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "engine/kdv_reader.h"
#include "engine/kdv_writer.h"
#include "platform/sys/memory.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One whole buffer plus the reserved tail is the least that gdsOpenLibraryMemory accepts;
// KdvMemorySize tries this size, one byte less and 4096 bytes more.
constexpr long long SMALLEST = kdv::KDV_BUFFER_SIZE + kdv::KDV_MEMORY_RESERVE;

// The writer and gWorkDir are globals shared by the whole test process, so the fixture puts both
// into a known state before a test and again after it.
class KdvMemory : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"kdv-memory-"};
    std::string dir;
    std::string savedWorkDir;
    // Handles given out by block(). TearDown frees them, so a test must not free one itself.
    std::vector<HGLOBAL> blocks;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        // The spill file is a temporary name in the work directory.
        savedWorkDir = gWorkDir;
        std::snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.c_str());
        // Drops a library that an earlier test may have left open in the global writer.
        kdv::gdsCloseAll();
        // Tests that write structures into a memory output switch to GDS_MODE_DIRECT themselves
        // after opening.
        kdv::gGdsWriter.mode = 0;
    }
    void TearDown() override
    {
        // Closing comes before the blocks are freed, because a test may end with a library still
        // open on its block, as StructuresNeedDirectModeInAMemoryOutput does.
        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = 0;
        for (HGLOBAL h : blocks) GlobalFree(h);
        std::snprintf(gWorkDir, sizeof gWorkDir, "%s", savedWorkDir.c_str());
    }
    // A block filled with 0xAB as a caller might leave it, with the zero byte at its tail.
    HGLOBAL block(long long size)
    {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)size);
        EXPECT_TRUE(h);
        uint8_t *p = (uint8_t *)GlobalLock(h);
        std::memset(p, 0xAB, (size_t)size);
        // The tail holds the spill file's name, so a zero in its first byte means an empty name.
        // The size must be at least KDV_MEMORY_RESERVE, or this index falls before the block.
        p[size - kdv::KDV_MEMORY_RESERVE] = 0;
        GlobalUnlock(h);
        blocks.push_back(h);
        return h;
    }
    // Copies the whole block, tail included, so a test can look at it after the lock is gone.
    // spillName counts back from the end of this copy and so relies on GlobalSize giving the size
    // that was asked for.
    static Bytes contents(HGLOBAL h)
    {
        SIZE_T n = GlobalSize(h);
        const uint8_t *p = (const uint8_t *)GlobalLock(h);
        Bytes b(p, p + n);
        GlobalUnlock(h);
        return b;
    }
    // Reads the name from the start of the tail. strnlen keeps the read inside the tail even if no
    // terminator is there; an empty result means that no spill file was named.
    static std::string spillName(const Bytes &b)
    {
        const char *tail = (const char *)b.data() + b.size() - kdv::KDV_MEMORY_RESERVE;
        return std::string(tail, strnlen(tail, kdv::KDV_MEMORY_RESERVE));
    }
};

// n boundaries of four points in one structure, the points depending on i.
void writeShapes(int n)
{
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // statement.
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    for (int i = 0; i < n; i++) {
        // The first x equals i, which lets a reader check that no shape is lost or doubled. For i
        // = 3 the corners are (3,0), (13,0), (13,21), (3,21); i = 0 gives a shape of no height.
        int32_t pts[8] = {i, 0, i + 10, 0, i + 10, 7 * i, i, 7 * i};
        ASSERT_EQ(kdv::gdsWriteBoundary(pts, 4, 1 + i % 3, 0, 0, 0, nullptr), 0);
    }
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
}

// Record dumps without the date words, which depend on the time of writing.
std::vector<std::string> dumpWithoutDates(const StreamParse &p)
{
    // Both record types are dropped whole, so the comparison covers the other records and their
    // order.
    std::vector<std::string> out;
    for (const StreamRecord &r : p.records)
        if (r.type != GDS_BGNLIB && r.type != GDS_BGNSTR) out.push_back(streamDumpRecord(r));
    return out;
}

struct SizeCase {
    long long size;
    // Return value expected from gdsOpenLibraryMemory: 0 for an open library, 1 for a refusal.
    int result;
};

class KdvMemorySize : public KdvMemory, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(KdvMemorySize, BlockMustHoldAWholeBufferBeforeItsTail)
{
    HGLOBAL h = block(GetParam().size);
    EXPECT_EQ(kdv::gdsOpenLibraryMemory(h, GetParam().size, "LIB", 1e-3, 1e-3, "", 0), GetParam().result);
    // top is -1 while no library is open and 0 once one is, so a refused open must leave the
    // writer closed.
    EXPECT_EQ(kdv::gGdsWriter.top, GetParam().result ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KdvMemorySize,
                         ::testing::Values(SizeCase{SMALLEST - 1, 1}, SizeCase{SMALLEST, 0},
                                           SizeCase{SMALLEST + 4096, 0}));

TEST_F(KdvMemory, SizeLargerThanTheBlockIsRefused)
{
    HGLOBAL h = block(SMALLEST);
    // The block is 1024 bytes shorter than claimed. Accepting the claim would put the tail, and
    // writes near it, beyond the allocation.
    EXPECT_EQ(kdv::gdsOpenLibraryMemory(h, SMALLEST + 1024, "LIB", 1e-3, 1e-3, "", 0), 1);
    EXPECT_EQ(kdv::gdsOpenLibraryMemory(HGLOBAL(), SMALLEST, "LIB", 1e-3, 1e-3, "", 0), 1);
}

TEST_F(KdvMemory, ShortLibraryStaysInTheBlockWithoutSpillFile)
{
    const long long size = SMALLEST + 8192;
    HGLOBAL h = block(size);
    // The path gives just the library name here: its last part is stored in upper case, as the
    // check of record 2 shows.
    ASSERT_EQ(kdv::gdsOpenLibraryMemory(h, size, "/x/mem.kdv", 1e-3, 1e-3, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    writeShapes(10);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);

    Bytes b = contents(h);
    EXPECT_EQ(b[size - kdv::KDV_MEMORY_RESERVE], 0);
    StreamParse p = streamParse(b);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.records.back().type, GDS_ENDLIB);
    EXPECT_EQ(streamText(p.records[2]), "MEM.KDV");
    // The zero fill ends on a multiple of 2048; the caller's bytes follow untouched.
    size_t padded = (p.endOffset / 2048 + 1) * 2048;
    // An end offset of 700 gives a padded end of 2048, while an end at exactly 2048 gives 4096.
    for (size_t i = p.endOffset; i < padded; i++) ASSERT_EQ(b[i], 0) << i;
    for (size_t i = padded; i < (size_t)size - kdv::KDV_MEMORY_RESERVE; i++) ASSERT_EQ(b[i], 0xAB) << i;
    // SetUp pointed gWorkDir at this directory, so a spill file would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(KdvMemory, StructuresNeedDirectModeInAMemoryOutput)
{
    HGLOBAL h = block(SMALLEST);
    ASSERT_EQ(kdv::gdsOpenLibraryMemory(h, SMALLEST, "LIB", 1e-3, 1e-3, "", 0), 0);
    // The mode is still 0 from SetUp. The refusal returns 1 and leaves the library itself open at
    // level 0.
    EXPECT_EQ(kdv::gdsBeginStructure("S"), 1);
    EXPECT_EQ(kdv::gGdsWriter.top, 0);
}

TEST_F(KdvMemory, LibraryFillingTheBlockGetsAnEmptySpillFile)
{
    HGLOBAL h = block(SMALLEST);
    ASSERT_EQ(kdv::gdsOpenLibraryMemory(h, SMALLEST, "LIB", 1e-3, 1e-3, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    // ENDSTR and ENDLIB follow; the zero fill then ends exactly at 131072.
    int i = 0;
    // The limit is 131072 - 2048 = 129024, which is 63 * 2048. A shape takes 56 bytes, so the loop
    // stops with the size above 129016 and at most 129072. With the 8 closing bytes the library
    // ends just past 129024, and the next multiple of 2048 is 131072.
    while (kdv::gdsGetOutputSize() + 8 <= kdv::KDV_BUFFER_SIZE - 2048) {
        int32_t pts[8] = {i, 0, i + 1, 0, i + 1, 1, i, 1};
        ASSERT_EQ(kdv::gdsWriteBoundary(pts, 4, 1, 0, 0, 0, nullptr), 0);
        i++;
    }
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);

    Bytes b = contents(h);
    std::string spill = spillName(b);
    // Filling the block to its last usable byte is enough to get a spill file named, even though
    // no byte is left to go into it.
    ASSERT_FALSE(spill.empty());
    EXPECT_EQ(std::filesystem::path(spill).parent_path(), std::filesystem::path(dir));
    ASSERT_TRUE(std::filesystem::exists(spill));
    EXPECT_EQ(std::filesystem::file_size(spill), 0u);
    // The tail now holds a file name, which would spoil the check that zeros follow the library,
    // so it is cut off before parsing.
    StreamParse p = streamParse(Bytes(b.begin(), b.end() - kdv::KDV_MEMORY_RESERVE));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.records.back().type, GDS_ENDLIB);
    // The zero fill reaches exactly to the reserved tail: nothing of the caller's is left.
    EXPECT_TRUE(p.trailingZero);
    EXPECT_EQ(p.endOffset + p.trailing, (size_t)kdv::KDV_BUFFER_SIZE);
    EXPECT_GT(p.trailing, 0u);

    // Releasing deletes the spill file but leaves the block to its owner; TearDown still frees it.
    EXPECT_EQ(kdv::gdsReleaseMemoryOutput(h, SMALLEST), 0);
    EXPECT_FALSE(std::filesystem::exists(spill));
}

TEST_F(KdvMemory, LongLibrarySpillsAndReadsBackAsTheFileWould)
{
    const std::string path = dir + "/ref.kdv";
    const int SHAPES = 12000;  // about 670 kB: three buffers of block, the rest spilled
    ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, 1e-3, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    writeShapes(SHAPES);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    kdv::gGdsWriter.mode = 0;
    StreamParse ref = streamParse(streamReadFile(path));
    ASSERT_TRUE(ref.ok) << ref.error;

    // Three buffers are 393216 bytes and the shapes alone about 672000, so a large part must
    // spill. The extra 1000 bytes make the usable part end inside a buffer, which then has to be
    // split between block and spill file.
    const long long size = 3 * kdv::KDV_BUFFER_SIZE + 1000 + kdv::KDV_MEMORY_RESERVE;
    HGLOBAL h = block(size);
    // The same path gives both libraries the same stored name; another one would make the dumps
    // differ.
    ASSERT_EQ(kdv::gdsOpenLibraryMemory(h, size, path.c_str(), 1e-3, 1e-3, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    writeShapes(SHAPES);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);

    Bytes b = contents(h);
    std::string spill = spillName(b);
    ASSERT_FALSE(spill.empty());
    Bytes whole(b.begin(), b.end() - kdv::KDV_MEMORY_RESERVE);
    Bytes rest = streamReadFile(spill);
    ASSERT_FALSE(rest.empty());
    whole.insert(whole.end(), rest.begin(), rest.end());
    // The sizes agree down to the zero fill, so the block's last 1000 usable bytes are filled as
    // well.
    EXPECT_EQ(whole.size(), std::filesystem::file_size(path));
    StreamParse got = streamParse(whole);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(dumpWithoutDates(got), dumpWithoutDates(ref));

    // The reader takes the block and then the spill file as one stream.
    ASSERT_EQ(kdv::gdsrInit(), 0);
    ASSERT_EQ(kdv::gdsrOpenMemory(h, size), 0);
    // The total counts the block without its tail plus the whole spill file.
    EXPECT_EQ(kdv::gGdsReader.total, (long long)whole.size());
    int boundaries = 0, type = 0, lastX = -1;
    bool inOrder = true;
    while ((type = kdv::gdsrReadRecord()) >= 0 && type != GDS_ENDLIB) {
        if (type == GDS_BOUNDARY) boundaries++;
        if (type == GDS_XY) {
            // lastX starts at -1, so the first x values must run 0, 1, 2 and so on. A shape lost
            // or repeated where the block passes into the spill file clears inOrder for good.
            inOrder &= kdv::gGdsReader.int32s[0] == lastX + 1;
            lastX = kdv::gGdsReader.int32s[0];
        }
    }
    EXPECT_EQ(type, GDS_ENDLIB);
    EXPECT_EQ(boundaries, SHAPES);
    EXPECT_TRUE(inOrder);
    if (kdv::gGdsReader.file) std::fclose(kdv::gGdsReader.file);
    // The pointer is cleared after the close so that nothing later closes the same stream again.
    kdv::gGdsReader.file = nullptr;
    kdv::gdsrFree();

    EXPECT_EQ(kdv::gdsReleaseMemoryOutput(h, size), 0);
    EXPECT_FALSE(std::filesystem::exists(spill));
}

TEST_F(KdvMemory, ReleaseAbandonsAnOpenLibraryAndItsSpillFile)
{
    HGLOBAL h = block(SMALLEST);
    ASSERT_EQ(kdv::gdsOpenLibraryMemory(h, SMALLEST, "LIB", 1e-3, 1e-3, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    writeShapes(6000);  // two buffers beyond the block: the spill file exists by now
    // The library is still open here, so the name must reach the tail when the spill file is made
    // and not first at closing.
    std::string spill = spillName(contents(h));
    ASSERT_FALSE(spill.empty());
    EXPECT_EQ(kdv::gdsReleaseMemoryOutput(h, SMALLEST), 0);
    EXPECT_EQ(kdv::gGdsWriter.top, -1);
    EXPECT_FALSE(kdv::gGdsWriter.memory.active);
    EXPECT_FALSE(std::filesystem::exists(spill));
}

// A record assembled by the caller: odd lengths get their pad byte.
TEST_F(KdvMemory, PendingRecordIsAppendedAndMadeEven)
{
    const std::string path = dir + "/pending.kdv";
    ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, 1e-3, "", 0), 0);
    // The header already says 10, the length with the pad byte, while the array holds 9 bytes.
    const uint8_t rec[9] = {0, 10, GDS_STRING, GDS_DT_ASCII, 'A', 'B', 'C', 'D', 'E'};
    // gdsAppendPending is given no length, so the matching reserve call comes first.
    ASSERT_EQ(kdv::gdsReserveRecord(9), 0);
    ASSERT_EQ(kdv::gdsAppendPending(rec), 0);
    // One record longer than the space left: appended in pieces across a flush.
    std::vector<uint8_t> big(65532);
    // 0xFFFC is 65532, the record's full length with its 4 header bytes.
    big[0] = 0xFF;
    big[1] = 0xFC;
    big[2] = GDS_USTRING;
    big[3] = GDS_DT_ASCII;
    for (size_t i = 4; i < big.size(); i++) big[i] = (uint8_t)('a' + i % 26);
    // Three of these make 196596 bytes, more than one buffer of 131072, so at least one record has
    // to cross a buffer's end.
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(kdv::gdsReserveRecord((int)big.size()), 0);
        ASSERT_EQ(kdv::gdsAppendPending(big.data()), 0);
    }
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    StreamParse p = streamParse(streamReadFile(path));
    ASSERT_TRUE(p.ok) << p.error;
    auto types = streamTypes(p);
    ASSERT_GE(types.size(), 9u);
    // Records 0 to 3 are the library's opening records, so the first appended one has index 4.
    EXPECT_EQ(p.records[4].type, GDS_STRING);
    EXPECT_EQ(p.records[4].length, 10);
    EXPECT_EQ(streamText(p.records[4]), "ABCDE");
    for (int k = 0; k < 3; k++) {
        const StreamRecord &r = p.records[5 + k];
        ASSERT_EQ(r.type, GDS_USTRING);
        EXPECT_EQ(Bytes(r.data.begin(), r.data.end()), Bytes(big.begin() + 4, big.end()));
    }
    EXPECT_EQ(p.records[8].type, GDS_ENDLIB);
}

class KdvSeek : public KdvMemory, public ::testing::WithParamInterface<bool> {};

// Seeking back to where a record started and writing another over it.
TEST_P(KdvSeek, RecordWrittenAfterASeekBackReplacesTheOldOne)
{
    const bool memory = GetParam();
    const std::string path = dir + "/seek.kdv";
    HGLOBAL h = block(SMALLEST);
    if (memory) ASSERT_EQ(kdv::gdsOpenLibraryMemory(h, SMALLEST, "LIB", 1e-3, 1e-3, "", 0), 0);
    else ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, 1e-3, "", 0), 0);
    // The output size is also the offset at which the next record will start.
    long long start = kdv::gdsGetOutputSize();
    int16_t a = 111, b = 222;
    ASSERT_EQ(kdv::gdsWriteProperty("P", 1, &a), 0);
    ASSERT_EQ(kdv::gdsSeekOutput(start, 0), 0);
    EXPECT_EQ(kdv::gdsGetOutputSize(), start);
    // Both properties have the same name and kind and so the same length; the second covers the
    // first completely.
    ASSERT_EQ(kdv::gdsWriteProperty("P", 1, &b), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    StreamParse p = streamParse(memory ? contents(h) : streamReadFile(path));
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<int> values;
    for (const StreamRecord &r : p.records)
        if (r.type == GDS_UINTEGER) values.push_back(streamInt16s(r)[0]);
    EXPECT_EQ(values, std::vector<int>{222});
}

// false runs the case on a file, true on a memory block.
INSTANTIATE_TEST_SUITE_P(Outputs, KdvSeek, ::testing::Bool());

}  // namespace
