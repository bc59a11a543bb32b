// Layout stream writer: value encodings, the library frame and its padding, output levels
// and splicing, element records and point-list forms, and the refusals that protect the
// file (second open, zero units, too many points, over-long records, short writes).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/stream_writer.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Drives the layout stream writer through its calls and checks both the bytes in the file and the
// counters in gGdsWriter. The usual path is to open a library, write records, then close and parse
// it; the frame is cut off so that tests can index the element records directly. The writer is one
// global object that holds a single open library, so a test must close one before opening the
// next. The fixture closes leftover levels and resets the mode around each test, because both
// would otherwise carry over.
class StreamWriter : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"velto-gds-"};
    std::string dir;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        std::snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.c_str());
        gdsCloseAll();
        gGdsWriter.mode = 0;
    }
    void TearDown() override
    {
        gdsCloseAll();
        gGdsWriter.mode = 0;
        gWorkDir[0] = 0;
    }

    std::string path(const char *name) const { return dir + "/" + name; }

    // Opens a library in 1e-3 user units per database unit, user unit in micrometres.
    void open(const std::string &p, int hostOrder = 0, const char *font = "")
    {
        // A fatal assertion in a helper ends only the helper, so after a failed open the calling
        // test still runs on.
        ASSERT_EQ(gdsOpenLibrary(p.c_str(), 1e-6, 1e-3, font, hostOrder), 0);
    }

    // Call it once per opened library, since closing with nothing open returns 1 and fails the
    // first check. The checks here are non-fatal, so the caller gets a parse result even from a
    // damaged file.
    StreamParse closeAndParse(const std::string &p)
    {
        EXPECT_EQ(gdsCloseLibrary(), 0);
        Bytes bytes = streamReadFile(p);
        EXPECT_EQ(bytes.size() % GDS_PAD_UNIT, 0u);
        StreamParse parse = streamParse(bytes);
        EXPECT_TRUE(parse.ok) << parse.error;
        EXPECT_TRUE(parse.trailingZero);
        return parse;
    }

    // The records between UNITS and ENDLIB.
    static std::vector<StreamRecord> body(const StreamParse &parse)
    {
        std::vector<StreamRecord> out;
        bool in = false;
        for (const StreamRecord &r : parse.records) {
            if (r.type == GDS_ENDLIB) break;
            if (in) out.push_back(r);
            // The flag is set after the push above, which keeps UNITS itself out of the result;
            // ENDLIB is tested before the push for the same reason.
            if (r.type == GDS_UNITS) in = true;
        }
        return out;
    }

    static std::vector<int> types(const std::vector<StreamRecord> &records)
    {
        std::vector<int> t;
        for (const StreamRecord &r : records) t.push_back(r.type);
        return t;
    }

    // Rebuilds the four header bytes, with the high byte of the length first, so that a whole
    // record can be compared with golden bytes. The length includes the header: 20 means 16 bytes
    // of payload.
    static Bytes raw(const StreamRecord &r)
    {
        Bytes b = {(uint8_t)(r.length >> 8), (uint8_t)r.length, (uint8_t)r.type, (uint8_t)r.dataType};
        b.insert(b.end(), r.data.begin(), r.data.end());
        return b;
    }

    // nth counts from 0 and goes down only on a matching type, because the && skips the decrement
    // otherwise. The result points into the given vector and is valid only as long as that vector
    // is unchanged; null means there are too few matches.
    static const StreamRecord *find(const std::vector<StreamRecord> &records, int type, int nth = 0)
    {
        for (const StreamRecord &r : records)
            if (r.type == type && nth-- == 0) return &r;
        return nullptr;
    }
};

// The first byte holds the sign bit and a power of 16 offset by 64, the other seven a fraction.
// 360 is hexadecimal 168, or 0.168 times 16 to the power 3, which gives 0x43, 0x16, 0x80. For
// 0.001 the power is -2, hence 0x3E.
TEST(StreamWriterValues, EightByteRealsInExcess64Form)
{
    struct Case {
        double value;
        Bytes bytes;
    } cases[] = {
        {1.0, {0x41, 0x10, 0, 0, 0, 0, 0, 0}},
        {0.5, {0x40, 0x80, 0, 0, 0, 0, 0, 0}},
        {-1.0, {0xC1, 0x10, 0, 0, 0, 0, 0, 0}},
        {360.0, {0x43, 0x16, 0x80, 0, 0, 0, 0, 0}},
        {0.001, {0x3E, 0x41, 0x89, 0x37, 0x4B, 0xC6, 0xA7, 0xF0}},
        {1e-21, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-1e-21, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        uint8_t out[8];
        // The 0xAA fill exposes a byte that the encoder leaves unwritten, which matters most for
        // the values that must come out as eight zeros.
        std::memset(out, 0xAA, sizeof out);
        gdsPutReal8(c.value, out);
        EXPECT_EQ(Bytes(out, out + 8), c.bytes) << c.value;
    }
}

TEST(StreamWriterValues, RealsDecodeBackToTheirValue)
{
    // 3e-19 must still survive the round trip, while 1e-21 in the test above becomes zero, so the
    // cut-off for tiny values lies between them.
    for (double v : {1e-9, 2.54e-8, 0.0254, 1.0 / 3.0, 123456.789, -7.25e5, 1e30, 3e-19}) {
        uint8_t out[8];
        gdsPutReal8(v, out);
        double back = streamReal8(out);
        // 56 mantissa bits with up to 3 leading zero bits keep at least 53 bits.
        EXPECT_NEAR(back, v, std::abs(v) * 1e-15) << v;
        EXPECT_GE(out[1], 0x01) << "normalised: first hex digit of the mantissa not 0";
    }
}

// The year word is the year modulo 100, so 2000 gives 0 and 2105 gives 5. The same six words are
// then repeated for the access time.
TEST(StreamWriterValues, DateWordsCarryTwoDigitYearTwice)
{
    struct Case {
        int year;
        int word;
    } cases[] = {{2024, 24}, {2000, 0}, {1999, 99}, {2105, 5}};
    for (const Case &c : cases) {
        SYSTEMTIME t{};
        t.wYear = (WORD)c.year;
        t.wMonth = 7;
        t.wDay = 14;
        t.wHour = 23;
        t.wMinute = 5;
        t.wSecond = 59;
        int16_t w[12];
        gdsDateWords(t, w);
        int16_t expect[6] = {(int16_t)c.word, 7, 14, 23, 5, 59};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(w[i], expect[i]) << c.year << " word " << i;
            EXPECT_EQ(w[6 + i], expect[i]) << c.year << " access word " << i;
        }
    }
}

// The name starts behind the last slash, backslash or drive colon and keeps its extension:
// "d:top.hdx" becomes "TOP.HDX".
TEST(StreamWriterValues, LibraryNameIsTheUpperCasedFileName)
{
    struct Case {
        const char *path, *name;
    } cases[] = {
        {"/tmp/work/plot.gds", "PLOT.GDS"},
        {"c:\\jobs\\a.gds", "A.GDS"},
        {"d:top.hdx", "TOP.HDX"},
        {"Mixed-Case_1.gds", "MIXED-CASE_1.GDS"},
    };
    for (const Case &c : cases) {
        char name[GDS_MAX_LIBNAME + 1];
        gdsLibraryName(c.path, name, sizeof name);
        EXPECT_STREQ(name, c.name);
    }
}

// Keywords are case-sensitive: "MM" is a millimetre, but "mm" gets the same fallback as "junk",
// 2.54e-5 metres, which is one mil. Numeric text such as "0.5" is taken as metres.
TEST(StreamWriterValues, UnitKeywords)
{
    struct Case {
        const char *keyword;
        double metres;
    } cases[] = {
        {"UINCH", 2.54e-8}, {"MIL", 2.54e-5}, {"INCH", 0.0254}, {"FEET", 0.3048},  {"MILES", 1609.344},
        {"KM", 1000},       {"M", 1},         {"CM", 0.01},     {"MM", 0.001},     {"UM", 1e-6},
        {"YARD", 0.9144},   {"mm", 2.54e-5},  {"0.5", 0.5},     {"junk", 2.54e-5},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(gdsUnitKeywordMetres(c.keyword), c.metres) << c.keyword;
}

// The five records take 6 + 28 + 12 + 20 + 4 = 70 bytes, which leaves 1978 zero bytes up to 2048.
// An empty font text adds no FONTS record, so UNITS directly follows the library name.
TEST_F(StreamWriter, EmptyLibraryIsExactly2048Bytes)
{
    std::string p = path("plot.gds");
    ASSERT_EQ(gdsOpenLibrary(p.c_str(), 0.0254, 1e-4, "", 0), 0);
    StreamParse parse = closeAndParse(p);
    ASSERT_EQ(parse.records.size(), 5u);
    struct Expect {
        int type, dataType, length;
    } expect[] = {{0, 2, 6}, {1, 2, 28}, {2, 6, 12}, {3, 5, 20}, {4, 0, 4}};
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(parse.records[i].type, expect[i].type);
        EXPECT_EQ(parse.records[i].dataType, expect[i].dataType);
        EXPECT_EQ(parse.records[i].length, expect[i].length);
    }
    EXPECT_EQ(streamInt16s(parse.records[0]), std::vector<int>{3});
    EXPECT_EQ(streamText(parse.records[2]), "PLOT.GDS");
    std::vector<double> units = streamReals(parse.records[3]);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_NEAR(units[0], 1e-4, 1e-19);
    // The second unit is the product of both arguments, the size of a database unit in metres:
    // 0.0254 * 1e-4 = 2.54e-6.
    EXPECT_NEAR(units[1], 2.54e-6, 1e-21);
    EXPECT_EQ(parse.trailing, 1978u);
    EXPECT_EQ(streamReadFile(p).size(), 2048u);
}

TEST_F(StreamWriter, PaddingAddsUpToTheNextMultipleOf2048AndAFullBlockWhenEven)
{
    // Frame of A.GDS (64 bytes) + one list of count values (12 + 4 count) + ENDLIB (4).
    struct Case {
        // With 1004 values the size is 64 + 12 + 4016 + 4 = 4096, already a multiple of 2048, and
        // a full extra block still follows so that the file ends in zeros. With 1003 values it is
        // 4092, and 4 bytes of padding are enough.
        int count;
        size_t sizeBeforePad, fileSize;
    } cases[] = {{1004, 4096, 6144}, {1003, 4092, 4096}, {494, 2056, 4096}, {0, 80, 2048}};
    for (const Case &c : cases) {
        std::string p = path("a.gds");
        open(p);
        std::vector<int32_t> values((size_t)c.count, 7);
        ASSERT_EQ(gdsBeginIntList(values.data(), c.count), 0);
        ASSERT_EQ(gdsEndIntList(), 0);
        // The 4 stands for ENDLIB, which is written only at the close and is not yet in the output
        // size.
        EXPECT_EQ((size_t)gdsGetOutputSize() + 4, c.sizeBeforePad) << c.count;
        StreamParse parse = closeAndParse(p);
        EXPECT_EQ(parse.endOffset, c.sizeBeforePad) << c.count;
        EXPECT_EQ(streamReadFile(p).size(), c.fileSize) << c.count;
    }
}

TEST_F(StreamWriter, OddLibraryNameIsPaddedAndFontTextCutTo44)
{
    std::string p = path("a.gds");
    std::string font(50, 'F');
    // A different first letter lets the comparison below notice text that has been shifted or has
    // lost its start.
    font[0] = 'X';
    open(p, 0, font.c_str());
    StreamParse parse = closeAndParse(p);
    const StreamRecord &name = parse.records[2];
    EXPECT_EQ(name.length, 10);
    EXPECT_EQ(raw(name), (Bytes{0, 10, 2, 6, 'A', '.', 'G', 'D', 'S', 0}));
    const StreamRecord &fonts = parse.records[3];
    ASSERT_EQ(fonts.type, GDS_FONTS);
    // The payload is 176 bytes, four times 44. The text fills the first 44 bytes, its last six
    // characters are dropped, and the remaining 132 bytes must be zero.
    EXPECT_EQ(fonts.length, 180);
    EXPECT_EQ(std::string(fonts.data.begin(), fonts.data.begin() + 44), font.substr(0, 44));
    for (size_t i = 44; i < fonts.data.size(); i++) ASSERT_EQ(fonts.data[i], 0) << i;
    EXPECT_EQ(parse.records[4].type, GDS_UNITS);
}

TEST_F(StreamWriter, HostOrderSwapsPayloadIntegersButNotHeaders)
{
    std::string p = path("h.gds");
    open(p, 1);
    int32_t pts[4] = {0, 0, 100000, 0};
    gdsWritePath(pts, 2, 1, 0, 5, 0, 0, 0, nullptr);
    StreamParse parse = closeAndParse(p);
    // The length 0x0006 keeps its high byte first, while the payload value 3 is stored as 03 00.
    EXPECT_EQ(raw(parse.records[0]), (Bytes{0x00, 0x06, 0x00, 0x02, 0x03, 0x00}));
    const StreamRecord *xy = find(parse.records, GDS_XY);
    ASSERT_NE(xy, nullptr);
    EXPECT_EQ(streamPoints(*xy, true), (std::vector<int32_t>{0, 0, 100000, 0}));
    // Offset 8 is the first byte of the third integer, the x of the second point; the leading
    // zeros of the first point would not show the byte order.
    EXPECT_EQ(xy->data[8], 0xA0) << "100000 = 0x000186A0 stored low byte first";
}

TEST_F(StreamWriter, OpeningEmptiesALongerExistingFile)
{
    std::string p = path("old.gds");
    {
        FILE *f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // 10000 is more than 2048 and not a multiple of it, so leftover bytes would fail both the
        // padding check and the final size check.
        std::vector<char> junk(10000, 'J');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    open(p);
    closeAndParse(p);
    EXPECT_EQ(streamReadFile(p).size(), 2048u);
}

TEST_F(StreamWriter, SecondOpenIsRefusedAndTheFirstLibraryStaysIntact)
{
    std::string first = path("first.gds"), second = path("second.gds");
    open(first);
    EXPECT_EQ(gdsOpenLibrary(second.c_str(), 1e-6, 1e-3, "", 0), 1);
    // The refusal has to come before the second file is created, and level 0 must still belong to
    // the first library.
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(gGdsWriter.top, 0);
    ASSERT_EQ(gdsBeginStructure("S"), 0);
    gdsEndStructure();
    StreamParse parse = closeAndParse(first);
    EXPECT_EQ(streamText(parse.records[2]), "FIRST.GDS");
    EXPECT_NE(find(parse.records, GDS_BGNSTR), nullptr);
}

TEST_F(StreamWriter, ZeroUnitProductOpensNothing)
{
    std::string p = path("zero.gds");
    EXPECT_EQ(gdsOpenLibrary(p.c_str(), 0.0, 1e-3, "", 0), 1);
    // A top of -1 means that no level is open. The null point buffer shows that the refused call
    // kept no memory.
    EXPECT_EQ(gGdsWriter.top, -1);
    EXPECT_EQ(gGdsWriter.points, nullptr);
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_EQ(gdsBeginStructure("S"), 1) << "nothing open to write into";
    // The writer is usable afterwards.
    open(p);
    closeAndParse(p);
}

TEST_F(StreamWriter, OpenByUnitWritesTheKeywordsMetres)
{
    std::string p = path("unit.gds");
    ASSERT_EQ(gdsOpenLibraryByUnit(p.c_str(), "MM", 0.001, "", 0), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<double> units = streamReals(parse.records[3]);
    ASSERT_EQ(units.size(), 2u);
    // MM gives 0.001 metres per user unit, times 0.001 user units per database unit is 1e-6.
    EXPECT_NEAR(units[1], 1e-6, 1e-20);
}

TEST_F(StreamWriter, TemporaryLevelsStopAtSixteen)
{
    open(path("deep.gds"));
    // Level 0 is the library file, so fifteen temporary levels fit above it and the last one is
    // number 15.
    for (int level = 1; level < GDS_MAX_LEVELS; level++) ASSERT_EQ(gdsPushTempOutput(), 0) << level;
    EXPECT_EQ(gGdsWriter.top, 15);
    EXPECT_EQ(gdsPushTempOutput(), 1);
    // This call reports failure as -1, unlike the push above, which returns 1, so callers cannot
    // share one test for both.
    EXPECT_EQ(gdsPushOutput(path("x.gds").c_str()), -1);
    // Outside direct mode a structure needs a temporary level of its own, so it is refused as well
    // when the stack is full.
    EXPECT_EQ(gdsBeginStructure("S"), 1);
    EXPECT_EQ(gGdsWriter.top, 15);
    EXPECT_FALSE(std::filesystem::exists(path("x.gds")));
    gdsCloseAll();
    // Only the library file remains: every temporary level was deleted.
    int files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(StreamWriter, PoppingATemporaryLevelDeletesItAndDiscardsPendingBytes)
{
    std::string p = path("pop.gds");
    open(p);
    ASSERT_EQ(gdsPushTempOutput(), 0);
    // The path is copied because the pop below gives up the level, and the test still has to look
    // for the file afterwards.
    std::string temp = gGdsWriter.levels[1].path;
    EXPECT_TRUE(std::filesystem::exists(temp));
    EXPECT_NE(temp.find("/!"), std::string::npos) << temp;
    gdsWriteLayerName(1, "DISCARDED");
    // The record is still in the buffer of the level, so the pop has to drop pending bytes as well
    // as the file.
    EXPECT_GT(gGdsWriter.levels[1].used, 0);
    gdsPopOutput();
    EXPECT_FALSE(std::filesystem::exists(temp));
    StreamParse parse = closeAndParse(p);
    EXPECT_EQ(find(parse.records, GDS_LAYERNAME), nullptr);
}

TEST_F(StreamWriter, SpliceCopiesTheFileAndHandsOverThePendingTail)
{
    std::string p = path("splice.gds");
    open(p);
    // Flushing first moves the library frame from the buffer to the file, so the written count is
    // a firm base for the sum checked after the merge.
    ASSERT_EQ(gdsFlushLevel(0), 0);
    int base = gGdsWriter.levels[0].written;
    ASSERT_EQ(gdsPushTempOutput(), 0);
    std::vector<int32_t> values(999);  // records of 4000 bytes
    for (int i = 0; i < 5; i++) {
        // Filling each list with its own number lets the parsed file prove that the five blocks
        // arrive complete and in order.
        for (int32_t &v : values) v = i;
        ASSERT_EQ(gdsBeginIntList(values.data(), 998), 0);  // 4 + 3996
    }
    ASSERT_EQ(gdsFlushLevel(1), 0);
    // 5 × (4 + 3996) bytes of lists went into the file.
    ASSERT_EQ(gGdsWriter.levels[1].written, 20000);
    ASSERT_EQ(gGdsWriter.levels[1].used, 0);
    int32_t tail[24] = {};
    ASSERT_EQ(gdsBeginIntList(tail, 23), 0);  // 4 + 96 bytes
    ASSERT_EQ(gGdsWriter.levels[1].used, 100);
    std::string temp = gGdsWriter.levels[1].path;

    // The first argument is the target level, the second the source. The 20000 bytes in the source
    // file are copied to the library file, while the 100 pending bytes become pending bytes of
    // level 0.
    ASSERT_EQ(gdsMergeLevel(0, 1), 0);
    EXPECT_EQ(gGdsWriter.top, 0);
    EXPECT_EQ(gGdsWriter.levels[0].written, base + 20000);
    EXPECT_EQ(gGdsWriter.levels[0].used, 100);
    EXPECT_STREQ(gGdsWriter.levels[0].path, p.c_str()) << "paths stay with their levels";
    EXPECT_FALSE(std::filesystem::exists(temp));

    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    // Five lists and the tail give two records each, BGNLIST and the values. No end record is
    // written here, so the values sit at the odd indices.
    ASSERT_EQ(b.size(), 12u);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(b[2 * i].type, GDS_BGNLIST);
        EXPECT_EQ(streamInt32s(b[2 * i + 1])[997], i);
    }
    EXPECT_EQ(b[11].length, 96);
}

// The direct property goes straight to the library file. In collect mode the finished structure is
// still waiting in temporary level 1 and follows at the merge, so $EXT_LT comes first. In mode 0
// the structure has already reached the library when the property is written.
TEST_F(StreamWriter, PlotFrameOrderDependsOnCollectMode)
{
    struct Case {
        int mode;
        std::vector<std::string> order;
    } cases[] = {
        {GDS_MODE_COLLECT, {"SETTING", "$EXT_LT", "STRUCTURE"}},
        {0, {"SETTING", "STRUCTURE", "$EXT_LT"}},
    };
    for (const Case &c : cases) {
        std::string p = path("plot.gds");
        open(p);
        int32_t setting = 7;
        gdsWriteProperty("SETTING", 3, &setting);
        gGdsWriter.mode = c.mode;
        ASSERT_EQ(gdsPushTempOutput(), 0);
        ASSERT_EQ(gdsBeginStructure("STRUCTURE"), 0);
        // The three levels are now the library, the pushed temporary one and the structure's own;
        // ending the structure takes the last one away.
        EXPECT_EQ(gGdsWriter.top, 2);
        int32_t sq[10] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
        gdsWriteBoundary(sq, 5, 1, 0, 0, 0, nullptr);
        gdsEndStructure();
        EXPECT_EQ(gGdsWriter.top, 1);
        // Direct mode lowers top to the library but leaves level 1 open. gdsRestoreMode has to
        // bring top back before the merge, or the merge would not find the collected level on top.
        ASSERT_EQ(gdsSetMode(GDS_MODE_DIRECT), 0);
        EXPECT_EQ(gGdsWriter.top, 0);
        int32_t ext = -5;
        gdsWriteProperty("$EXT_LT", 3, &ext);
        gdsRestoreMode();
        EXPECT_EQ(gGdsWriter.top, 1);
        EXPECT_EQ(gGdsWriter.mode, c.mode);
        gdsMergeTopOutput();
        StreamParse parse = closeAndParse(p);

        std::vector<std::string> order;
        for (const StreamRecord &r : parse.records)
            if (r.type == GDS_STRING || r.type == GDS_STRNAME) order.push_back(streamText(r));
        EXPECT_EQ(order, c.order) << streamDumpText(parse);
        std::vector<int> t = streamTypes(parse);
        EXPECT_EQ(t.back(), GDS_ENDLIB);
        // The mode outlives the close, so without this reset the next case would open its library
        // in the mode of this one.
        gGdsWriter.mode = 0;
    }
}

TEST_F(StreamWriter, SetModeRefusesWhileASavedTopIsPending)
{
    open(path("m.gds"));
    ASSERT_EQ(gdsPushTempOutput(), 0);
    ASSERT_EQ(gdsSetMode(GDS_MODE_DIRECT), 0);
    // There is one slot for the saved top, and -1 marks it empty.
    EXPECT_EQ(gGdsWriter.savedTop, 1);
    // A second change before the restore must alter nothing. Otherwise the saved 1 would be
    // replaced by the current top 0, and level 1 could no longer be reached.
    EXPECT_EQ(gdsSetMode(0), 1);
    EXPECT_EQ(gGdsWriter.mode, GDS_MODE_DIRECT);
    EXPECT_EQ(gGdsWriter.top, 0);
    gdsRestoreMode();
    EXPECT_EQ(gGdsWriter.top, 1);
    EXPECT_EQ(gGdsWriter.savedTop, -1);
    EXPECT_EQ(gdsSetMode(0), 0);
    gdsRestoreMode();
    gdsRestoreMode();  // nothing saved: no change
    EXPECT_EQ(gGdsWriter.top, 1);
}

// The fifth point is replaced by the first, so the placeholder must not show up in the bytes. All
// steps are 10 units long, which selects the one-byte form.
TEST_F(StreamWriter, SquareBoundaryIsTheGoldenDelta8List)
{
    std::string p = path("sq.gds");
    open(p);
    int32_t sq[10] = {0, 0, 10, 0, 10, 10, 0, 10, 12345, 6789};  // fifth: placeholder
    ASSERT_EQ(gdsWriteBoundary(sq, 5, 3, 4, 0, 0, nullptr), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    EXPECT_EQ(types(b), (std::vector<int>{GDS_BOUNDARY, GDS_LAYER, GDS_DATATYPE, GDS_XYDELTA8, GDS_ENDEL}));
    EXPECT_EQ(streamInt16s(b[1]), std::vector<int>{3});
    EXPECT_EQ(streamInt16s(b[2]), std::vector<int>{4});
    // After the 4-byte header come 8 bytes for the start point (0, 0), then one signed byte per
    // coordinate step: (10, 0), (0, 10), (-10, 0), (0, -10), where 0xF6 is -10. That makes 4 + 8 +
    // 8 = 20, or 0x14.
    EXPECT_EQ(raw(b[3]), (Bytes{0x00, 0x14, 0x8C, 0xFF, 0,    0,    0,    0,    0,    0,
                                0,    0,    0x0A, 0x00, 0x00, 0x0A, 0xF6, 0x00, 0x00, 0xF6}));
}

// The limits are symmetric: -128 already moves to the 16-bit form and -32768 to full coordinates,
// although both would fit the smaller signed type.
TEST_F(StreamWriter, StepSizesChooseThePointListForm)
{
    struct Case {
        int32_t step;
        int type;
    } cases[] = {
        {127, GDS_XYDELTA8},   {-127, GDS_XYDELTA8},   {128, GDS_XYDELTA16},
        {-128, GDS_XYDELTA16}, {32767, GDS_XYDELTA16}, {-32767, GDS_XYDELTA16},
        {32768, GDS_XY},       {-32768, GDS_XY},       {2000000000, GDS_XY},
    };
    for (const Case &c : cases) {
        std::string p = path("steps.gds");
        open(p);
        // The path goes out and back, so each case holds the step with both signs. Even 2000000000
        // + 1000 stays within 32 bits.
        int32_t pts[6] = {1000, 1000, 1000 + c.step, 1000, 1000, 1000};
        ASSERT_EQ(gdsWritePath(pts, 3, 0, 0, 0, 0, 0, 0, nullptr), 0);
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        ASSERT_GE(b.size(), 6u);
        // A path writes PATH, LAYER, DATATYPE, PATHTYPE and WIDTH first, so its point list is at
        // index 5; for a boundary it is at index 3.
        EXPECT_EQ(b[5].type, c.type) << "step " << c.step;
        EXPECT_EQ(streamPoints(b[5]), (std::vector<int32_t>(pts, pts + 6))) << "step " << c.step;
        int n = 3;
        // The delta forms store the first point in 8 bytes and then n - 1 steps. For three points
        // that is 4 + 8 + 2 * 4 = 20 bytes with 16-bit steps and 4 + 8 + 2 * 2 = 16 with 8-bit
        // steps, against 28 for full coordinates.
        int length = c.type == GDS_XY ? 8 * n + 4 : c.type == GDS_XYDELTA16 ? 4 * n + 8 : 2 * n + 10;
        EXPECT_EQ(b[5].length, length);
        EXPECT_EQ(b[5].dataType, c.type == GDS_XY ? GDS_DT_INT32 : GDS_DT_PACKED);
    }
}

// A step of 100000 is beyond 16 bits, so full coordinates are written, high byte first: 100000 is
// 00 01 86 A0. Two points take 16 bytes and the header 4, hence the length 0x14.
TEST_F(StreamWriter, PathOfTwoFarPointsIsAGoldenXYRecord)
{
    std::string p = path("path.gds");
    open(p);
    int32_t pts[4] = {0, 0, 100000, 0};
    ASSERT_EQ(gdsWritePath(pts, 2, 2, 1, 50, 0, 0, 0, nullptr), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    EXPECT_EQ(types(b), (std::vector<int>{GDS_PATH, GDS_LAYER, GDS_DATATYPE, GDS_PATHTYPE, GDS_WIDTH, GDS_XY,
                                          GDS_ENDEL}));
    EXPECT_EQ(raw(b[5]),
              (Bytes{0x00, 0x14, 0x10, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x86, 0xA0, 0, 0, 0, 0}));
    EXPECT_EQ(streamInt32s(b[4]), std::vector<int32_t>{50});
}

// Without flag 0x20 the last point passed in is a placeholder and is overwritten with the start of
// its contour. In a list with separators that is the point right behind the last separator, so (5,
// 5) becomes (1000, 1000) and not (0, 0).
TEST_F(StreamWriter, BoundaryClosingRules)
{
    // A separator is an ordinary point with reserved coordinates, so it takes part in the point
    // count and is written like the others.
    const int32_t S[2] = {GDS_SEPARATOR_X, GDS_SEPARATOR_Y};
    struct Case {
        const char *what;
        std::vector<int32_t> pts;
        int flags;
        std::vector<int32_t> written;
        bool property;
    } cases[] = {
        {"closes at the first point",
         {0, 0, 500, 0, 500, 500, 0, 500, 9, 9},
         0,
         {0, 0, 500, 0, 500, 500, 0, 500, 0, 0},
         false},
        {"flag 0x20 keeps the caller's last point",
         {0, 0, 500, 0, 500, 500, 7, 7},
         0x20,
         {0, 0, 500, 0, 500, 500, 7, 7},
         false},
        {"flags 0x28 add attribute 8",
         {0, 0, 500, 0, 500, 500, 7, 7},
         0x28,
         {0, 0, 500, 0, 500, 500, 7, 7},
         true},
        {"closes behind the last separator",
         {0, 0, 300, 0, 300, 300, 0, 0, S[0], S[1], 1000, 1000, 1300, 1000, 1300, 1300, 1000, 1000, 5, 5},
         0,
         {0,    0,    300,  0,    300,  300,  0,    0,    S[0], S[1],
          1000, 1000, 1300, 1000, 1300, 1300, 1000, 1000, 1000, 1000},
         false},
    };
    for (const Case &c : cases) {
        std::string p = path("close.gds");
        open(p);
        int n = (int)c.pts.size() / 2;
        ASSERT_EQ(gdsWriteBoundary(c.pts.data(), n, 0, 0, c.flags, 0, nullptr), 0) << c.what;
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        ASSERT_GE(b.size(), 5u) << c.what;
        EXPECT_EQ(streamPoints(b[3]), c.written) << c.what;
        const StreamRecord *attr = find(b, GDS_PROPATTR);
        EXPECT_EQ(attr != nullptr, c.property) << c.what;
        if (attr) {
            EXPECT_EQ(streamInt16s(*attr), std::vector<int>{8});
            const StreamRecord *value = find(b, GDS_PROPVALUE);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->length, 8);
            // Flag 0x08 asks for the property. With a value count of 0 and a null pointer, a
            // single 0 is written, which gives the length 4 + 4 = 8.
            EXPECT_EQ(streamInt32s(*value), std::vector<int32_t>{0});
        }
        EXPECT_EQ(b.back().type, GDS_ENDEL);
    }
}

// Too few points are not an error: a boundary of 3 or a path of 1 returns 0 and writes no record
// at all. 5000 points still pass. A caller therefore cannot tell from a result of 0 that an
// element was written.
TEST_F(StreamWriter, PointLimitsWriteNothingOrReportTheExcess)
{
    struct Case {
        const char *what;
        int count;
        bool boundary;
        int result;
        bool written;
    } cases[] = {
        {"boundary of 3", 3, true, 0, false},
        {"boundary of 5000", 5000, true, 0, true},
        {"boundary of 6000", 6000, true, GDS_ERR_TOO_MANY_POINTS, false},
        {"path of 1", 1, false, 0, false},
        {"path of 5000", 5000, false, 0, true},
        {"path of 5001", 5001, false, GDS_ERR_TOO_MANY_POINTS, false},
    };
    for (const Case &c : cases) {
        std::string p = path("limit.gds");
        open(p);
        std::vector<int32_t> pts(2 * (size_t)c.count);
        for (int i = 0; i < c.count; i++) {
            pts[2 * i] = i * 40000;  // steps beyond 16 bits: XY form, 40004 bytes
            pts[2 * i + 1] = (i % 2) * 40000;
        }
        int result = c.boundary ? gdsWriteBoundary(pts.data(), c.count, 0, 0, 0, 0, nullptr)
                                : gdsWritePath(pts.data(), c.count, 0, 0, 0, 0, 0, 0, nullptr);
        EXPECT_EQ(result, c.result) << c.what;
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        EXPECT_EQ(!b.empty(), c.written) << c.what;
        if (c.written) {
            const StreamRecord *xy = find(b, GDS_XY);
            ASSERT_NE(xy, nullptr);
            // 5000 points make a record of 40004 bytes, so a point list may be longer than the
            // buffer-sized limit that refuses an integer list of 3000 values, 12004 bytes.
            EXPECT_EQ(xy->length, 8 * c.count + 4);
            std::vector<int32_t> got = streamPoints(*xy);
            // The input becomes the expectation: a boundary closes at its first point, whatever
            // the last point held, while a path is kept as given.
            if (c.boundary) {
                pts[2 * (c.count - 1)] = pts[0];
                pts[2 * (c.count - 1) + 1] = pts[1];
            }
            EXPECT_EQ(got, pts) << c.what;
        }
    }
}

TEST_F(StreamWriter, BoundaryDInUserUnitsConvertsAndRefusesTooManyPoints)
{
    std::string p = path("d.gds");
    // Half a user unit per database unit keeps the quotients exact.
    ASSERT_EQ(gdsOpenLibrary(p.c_str(), 1e-6, 0.5, "", 0), 0);
    double pts[10] = {0.0, 0.0, 1.25, 0.0, 1.25, -1.25, 0.0, -1.25, 0.0, 0.0};
    ASSERT_EQ(gdsWriteBoundaryD(pts, 5, 1, 0, 0, 0), 0);
    std::vector<double> many(2 * 5001, 0.0);
    // The refusals must leave no partial element behind, which the count of five records below
    // confirms: they all belong to the first boundary.
    EXPECT_EQ(gdsWriteBoundaryD(many.data(), 5001, 1, 0, 0, 0), GDS_ERR_TOO_MANY_POINTS);
    EXPECT_EQ(gdsWritePathD(many.data(), 5001, 1, 0, 1.0, 0, 0, 0), GDS_ERR_TOO_MANY_POINTS);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    ASSERT_EQ(b.size(), 5u) << streamDumpText(parse);
    // 2.5 and -2.5 database units round away from zero.
    EXPECT_EQ(streamPoints(b[3]), (std::vector<int32_t>{0, 0, 3, 0, 3, -3, 0, -3, 0, 0}));
}

// Coordinates and widths round negative values differently. With 0.5 user units per database unit,
// -1.25 is -2.5 units, which gives -3 as a coordinate and -2 as a width; -0.7 is -1.4 units and
// gives -1 and 0. The conversion uses the units of the open library, so one has to be opened
// first.
TEST_F(StreamWriter, UserUnitConversionRoundsHalvesAwayFromZero)
{
    ASSERT_EQ(gdsOpenLibrary(path("conv.gds").c_str(), 1e-6, 0.5, "", 0), 0);
    struct Case {
        double value;
        int32_t coord, width;
    } cases[] = {{1.25, 3, 3}, {-1.25, -3, -2}, {1.2, 2, 2}, {-0.7, -1, 0}, {0.0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(gdsToDbu(c.value), c.coord) << c.value;
        EXPECT_EQ(gdsWidthToDbu(c.value), c.width) << c.value;
    }
}

TEST_F(StreamWriter, PropertyRecordsByKind)
{
    std::string p = path("prop.gds");
    open(p);
    // The kind decides how the value pointer is read, so the type behind it must match: 2 takes a
    // double, 3 a 32-bit integer, 1 a 16-bit integer and 0 a C string.
    double one = 1.0;
    int32_t i32 = -70000;
    int16_t i16 = 1234;
    ASSERT_EQ(gdsWriteProperty("REAL", 2, &one), 0);
    ASSERT_EQ(gdsWriteProperty("LONG", 3, &i32), 0);
    ASSERT_EQ(gdsWriteProperty("SHORT", 1, &i16), 0);
    ASSERT_EQ(gdsWriteProperty("TEXT", 0, "abc"), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    ASSERT_EQ(b.size(), 20u) << streamDumpText(parse);
    struct Expect {
        int kind;
        const char *name;
        int valueType;
        int valueLength;
    } expect[] = {{2, "REAL", GDS_MAG, 12},
                  {3, "LONG", GDS_INT32VALUES, 8},
                  {1, "SHORT", GDS_UINTEGER, 6},
                  {0, "TEXT", GDS_USTRING, 8}};
    for (int i = 0; i < 4; i++) {
        // Each property is a group of five records: an opening PROPERTY, the kind, the name, the
        // value and a closing PROPERTY. The value of property i is therefore at index 5 * i + 3,
        // which gives 3, 8, 13 and 18.
        const StreamRecord *r = &b[5 * i];
        EXPECT_EQ(r[0].type, GDS_PROPERTY);
        EXPECT_EQ(r[0].length, 4);
        EXPECT_EQ(r[1].type, GDS_PROPATTR);
        EXPECT_EQ(streamInt16s(r[1]), std::vector<int>{expect[i].kind});
        EXPECT_EQ(r[2].type, GDS_STRING);
        EXPECT_EQ(streamText(r[2]), expect[i].name);
        EXPECT_EQ(r[3].type, expect[i].valueType);
        EXPECT_EQ(r[3].length, expect[i].valueLength);
        EXPECT_EQ(r[4].type, GDS_PROPERTY);
    }
    EXPECT_EQ(raw(b[3]), (Bytes{0, 12, 27, 5, 0x41, 0x10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(streamInt32s(b[8]), std::vector<int32_t>{-70000});
    EXPECT_EQ(streamInt16s(b[13]), std::vector<int>{1234});
    EXPECT_EQ(streamText(b[18]), "abc");
    EXPECT_EQ(b[18].data.back(), 0) << "odd text padded";
}

// Length checks have to run before the first record of a group is written. An element refused
// halfway would leave its opening record in the file, and the unchanged output size rules that
// out.
TEST_F(StreamWriter, OverlongTextsAndListsAreRefusedWithoutWriting)
{
    std::string p = path("long.gds");
    open(p);
    std::string longText(8200, 't');
    std::vector<int32_t> values(3000, 1);
    int32_t sq[10] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    int before = gdsGetOutputSize();
    EXPECT_EQ(gdsWriteProperty("P", 0, longText.c_str()), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsWriteProperty(longText.c_str(), 3, &values[0]), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsWriteLayerName(1, longText.c_str()), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsWriteLayerInfo(1, 0, 2, longText.c_str()), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsWriteAttributeEntry(1, longText.c_str(), 0, 0, 1, 2, 3, 0, 4), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsBeginIntList(values.data(), 3000), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsWriteBoundary(sq, 5, 0, 0, 8, 3000, values.data()), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsWritePath(sq, 2, 0, 0, 0, 0, 8, 3000, values.data()), GDS_ERR_RECORD_TOO_LONG);
    EXPECT_EQ(gdsGetOutputSize(), before);
    // The largest list that fits one buffer is written whole.
    EXPECT_EQ(gdsBeginIntList(values.data(), (GDS_BUFFER_SIZE - 4) / 4), 0);
    // One value more exceeds the buffer by 4 bytes. The search for a second list further down
    // proves that nothing of it was written.
    EXPECT_EQ(gdsBeginIntList(values.data(), (GDS_BUFFER_SIZE - 4) / 4 + 1), GDS_ERR_RECORD_TOO_LONG);
    StreamParse parse = closeAndParse(p);
    const StreamRecord *list = find(parse.records, GDS_INT32VALUES);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->length, GDS_BUFFER_SIZE);
    EXPECT_EQ(find(parse.records, GDS_INT32VALUES, 1), nullptr);
}

TEST_F(StreamWriter, StructureAndReferenceNamesAreCutTo32)
{
    std::string p = path("names.gds");
    open(p);
    std::string name40(40, 'N');
    // The mark sits on the last character that is kept, so a cut at 31 or a shifted copy would
    // show.
    name40[31] = 'E';
    ASSERT_EQ(gdsBeginStructure(name40.c_str()), 0);
    // A result of 2 is a notice and not a refusal: the reference is written with the shortened
    // name. Structure and reference are cut to the same 32 characters, so they still match each
    // other.
    EXPECT_EQ(gdsWriteSRef(name40.c_str(), 1, 2, 1.0, 0.0, 0, 0, 0), 2);
    EXPECT_EQ(gdsWriteSRef("SHORT", 1, 2, 1.0, 0.0, 0, 0, 0), 0);
    gdsEndStructure();
    StreamParse parse = closeAndParse(p);
    const StreamRecord *strname = find(parse.records, GDS_STRNAME);
    ASSERT_NE(strname, nullptr);
    EXPECT_EQ(streamText(*strname), name40.substr(0, 32));
    const StreamRecord *sname = find(parse.records, GDS_SNAME);
    ASSERT_NE(sname, nullptr);
    EXPECT_EQ(streamText(*sname), name40.substr(0, 32));
    const StreamRecord *bgnstr = find(parse.records, GDS_BGNSTR);
    ASSERT_NE(bgnstr, nullptr);
    std::vector<int> words = streamInt16s(*bgnstr);
    ASSERT_EQ(words.size(), 12u);
    // The first six words are the modification time and the last six the access time; both must
    // hold the same moment.
    EXPECT_EQ(std::vector<int>(words.begin(), words.begin() + 6),
              std::vector<int>(words.begin() + 6, words.end()));
    EXPECT_LT(words[0], 100);
}

// A magnification near 1 is left out: 1.0005 is dropped and 1.002 is written. A magnification of 0
// is left out too and gives the result 2. The angle is judged before it is reduced, so 0.005 is
// dropped while 360 is written as 0. Reduction brings -90 to 270 and 450 to 90.
TEST_F(StreamWriter, ReferenceMagnificationAndAngle)
{
    struct Case {
        double mag, angle;
        int reflect;
        int result;
        bool magWritten;
        double magValue;
        bool angleWritten;
        double angleValue;
    } cases[] = {
        {0.0, 0.0, 0, 2, false, 0, false, 0},      {1.0005, 0.0, 0, 0, false, 0, false, 0},
        {1.002, 0.0, 0, 0, true, 1.002, false, 0}, {1.0, -90.0, 0, 0, false, 0, true, 270},
        {1.0, 0.005, 0, 0, false, 0, false, 0},    {1.0, 360.0, 1, 0, false, 0, true, 0},
        {2.0, 450.0, 1, 0, true, 2.0, true, 90},
    };
    for (const Case &c : cases) {
        std::string p = path("sref.gds");
        open(p);
        EXPECT_EQ(gdsWriteSRef("CELL", 10, 20, c.mag, c.angle, c.reflect, 0, 0), c.result);
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        SCOPED_TRACE(streamDumpText(parse));
        const StreamRecord *strans = find(b, GDS_STRANS);
        ASSERT_NE(strans, nullptr);
        EXPECT_EQ(strans->dataType, GDS_DT_BITARRAY);
        // Reflection is the top bit of the 16-bit word, and the mask makes the comparison
        // independent of how the parser extends the sign.
        EXPECT_EQ(streamInt16s(*strans)[0] & 0xFFFF, c.reflect ? 0x8000 : 0);
        const StreamRecord *mag = find(b, GDS_MAG);
        EXPECT_EQ(mag != nullptr, c.magWritten);
        if (mag) {
            EXPECT_NEAR(streamReals(*mag)[0], c.magValue, 1e-12);
        }
        const StreamRecord *angle = find(b, GDS_ANGLE);
        EXPECT_EQ(angle != nullptr, c.angleWritten);
        if (angle) {
            EXPECT_NEAR(streamReals(*angle)[0], c.angleValue, 1e-12);
        }
        const StreamRecord *xy = find(b, GDS_XY);
        ASSERT_NE(xy, nullptr);
        EXPECT_EQ(xy->length, 12);
        EXPECT_EQ(streamPoints(*xy), (std::vector<int32_t>{10, 20}));
    }
}

// Reflection is set when exactly one of the two flags is set, and the second flag also adds 180
// degrees. With a base angle of 90, flags 0 and 1 give a reflection at 270; with both flags the
// reflections cancel and only the turn to 270 remains.
TEST_F(StreamWriter, MirroredReferenceTurnsFlagsIntoReflectionAndRotation)
{
    struct Case {
        int first, second;
        int reflect;
        double angle;
    } cases[] = {{0, 0, 0, 90}, {1, 0, 1, 90}, {0, 1, 1, 270}, {1, 1, 0, 270}};
    for (const Case &c : cases) {
        std::string p = path("mirror.gds");
        open(p);
        ASSERT_EQ(gdsWriteMirroredSRef("C", 0, 0, 1.5, 2.5, 90.0, c.first, c.second, 3, 77), 0);
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        EXPECT_EQ(streamInt16s(*find(b, GDS_STRANS))[0] & 0xFFFF, c.reflect ? 0x8000 : 0);
        EXPECT_NEAR(streamReals(*find(b, GDS_ANGLE))[0], c.angle, 1e-12);
        // Of the two factors 1.5 and 2.5, the second is the one that reaches the magnification
        // record.
        EXPECT_NEAR(streamReals(*find(b, GDS_MAG))[0], 2.5, 1e-12);
        EXPECT_EQ(streamInt32s(*find(b, GDS_PROPVALUE)), std::vector<int32_t>{77});
    }
}

// Start and end angles are reduced, but 360 stays 360 here, unlike in a reference, where it
// becomes 0. The sweep is written as given and the sign of the radius is dropped. The two XY
// records hold the end points, 4 + 16 bytes, and then the centre, 4 + 8 bytes.
TEST_F(StreamWriter, ArcAnglesAndRecordSequence)
{
    std::string p = path("arc.gds");
    open(p);
    int32_t ends[4] = {0, -100, 100, 0};
    int32_t centre[2] = {0, 0};
    ASSERT_EQ(gdsWriteArc(-90.0, 360.0, 450.0, ends, centre, -100.0, 4, 9, 12), 0);
    ASSERT_EQ(gdsWriteArc(450.0, -90.0, -1.0, ends, centre, 1.0, 4, 9, 12), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    std::vector<int> seq = {GDS_ARC,   GDS_LAYER, GDS_PATHTYPE, GDS_WIDTH, GDS_ANGLE, GDS_ANGLE,
                            GDS_ANGLE, GDS_MAG,   GDS_XY,       GDS_XY,    GDS_ENDEL};
    std::vector<int> both = seq;
    both.insert(both.end(), seq.begin(), seq.end());
    ASSERT_EQ(types(b), both);
    EXPECT_NEAR(streamReals(b[4])[0], 270.0, 1e-12);
    EXPECT_NEAR(streamReals(b[5])[0], 360.0, 1e-12);
    EXPECT_NEAR(streamReals(b[6])[0], 450.0, 1e-12) << "sweep as given";
    EXPECT_NEAR(streamReals(b[7])[0], 100.0, 1e-12) << "absolute radius";
    EXPECT_EQ(b[8].length, 20);
    EXPECT_EQ(b[9].length, 12);
    EXPECT_EQ(streamPoints(b[8]), (std::vector<int32_t>{0, -100, 100, 0}));
    // One arc takes 11 records, so the second starts at index 11. Its angles 450 and -90 become 90
    // and 270.
    EXPECT_NEAR(streamReals(b[11 + 4])[0], 90.0, 1e-12);
    EXPECT_NEAR(streamReals(b[11 + 5])[0], 270.0, 1e-12);
}

// The radius stays a real number in user units, so it is the same 0.5 at both resolutions. Centre
// and width are turned into whole database units: at 1e-3 the centre is (500, -250) and the width
// 10, at 1e-4 they are ten times larger.
TEST_F(StreamWriter, CircleDKeepsTheRadiusAndConvertsCentreAndWidth)
{
    for (double dbu : {1e-3, 1e-4}) {
        std::string p = path("circle.gds");
        ASSERT_EQ(gdsOpenLibrary(p.c_str(), 1e-6, dbu, "", 0), 0);
        double centre[2] = {0.5, -0.25};
        ASSERT_EQ(gdsWriteCircleD(centre, 0.5, 6, 5, 2, 0.01), 0);
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        EXPECT_EQ(types(b), (std::vector<int>{GDS_CIRCLE, GDS_LAYER, GDS_DATATYPE, GDS_PATHTYPE, GDS_WIDTH,
                                              GDS_MAG, GDS_XY, GDS_ENDEL}));
        // The call passes 6 before 5, yet 5 ends up as the layer: here the datatype argument comes
        // before the layer.
        EXPECT_EQ(streamInt16s(b[1]), std::vector<int>{5});
        EXPECT_EQ(streamInt16s(b[2]), std::vector<int>{6});
        EXPECT_NEAR(streamReals(b[5])[0], 0.5, 1e-15);
        // Adding 0.5 guards against a quotient that falls just below 1000 or 10000 and would be
        // cut to one less.
        int32_t scale = (int32_t)(1.0 / dbu + 0.5);
        EXPECT_EQ(streamInt32s(b[4]), std::vector<int32_t>{scale / 100});
        EXPECT_EQ(streamPoints(b[6]), (std::vector<int32_t>{scale / 2, -scale / 4}));
    }
}

TEST_F(StreamWriter, PointGroupListAndPlacementTail)
{
    std::string p = path("misc.gds");
    open(p);
    int32_t pt[2] = {5, 6};
    ASSERT_EQ(gdsBeginPoint(1, 2, 3, 4, pt, 9, 99), 0);
    // The last argument decides whether the tail also writes ENDEL. With 0 the element stays open,
    // because a point group is closed by a second POINT record from gdsEndPoint.
    ASSERT_EQ(gdsWritePlacementTail(-90.0, 8, pt, 0), 0);
    ASSERT_EQ(gdsEndPoint(), 0);
    ASSERT_EQ(gdsBeginNumberedGroup(42), 0);
    int32_t values[3] = {1, -2, 3};
    ASSERT_EQ(gdsBeginIntList(values, 3), 0);
    ASSERT_EQ(gdsEndIntList(), 0);
    // With 1 the tail closes the numbered group itself. The angle 720 is two full turns and is
    // reduced to 0.
    ASSERT_EQ(gdsWritePlacementTail(720.0, 1, pt, 1), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    EXPECT_EQ(
        types(b),
        (std::vector<int>{GDS_POINT,    GDS_LAYER,     GDS_DATATYPE, GDS_PATHTYPE,    GDS_WIDTH,   GDS_XY,
                          GDS_PROPATTR, GDS_PROPVALUE, GDS_ANGLE,    GDS_WIDTH,       GDS_XY,      GDS_POINT,
                          GDS_GROUP,    GDS_UINTEGER,  GDS_BGNLIST,  GDS_INT32VALUES, GDS_ENDLIST, GDS_ANGLE,
                          GDS_WIDTH,    GDS_XY,        GDS_ENDEL}))
        << streamDumpText(parse);
    EXPECT_EQ(b[7].length, 8);
    EXPECT_NEAR(streamReals(b[8])[0], 270.0, 1e-12);
    EXPECT_EQ(b[11].length, 4);
    EXPECT_EQ(streamInt16s(b[13]), std::vector<int>{42});
    EXPECT_EQ(b[15].length, 16);
    EXPECT_EQ(streamInt32s(b[15]), (std::vector<int32_t>{1, -2, 3}));
    EXPECT_NEAR(streamReals(b[17])[0], 0.0, 1e-12);
}

// The three elements share one body: the attribute entry takes indices 0 to 7, the layer name 8 to
// 11 and the layer information 12 to 17.
TEST_F(StreamWriter, AttributeLayerNameAndLayerInfoRecords)
{
    std::string p = path("hdx.gds");
    open(p);
    ASSERT_EQ(gdsWriteAttributeEntry(12, "D12", 0x0003, 4, 1.0, 2.0, 3.0, 5, 4.0), 0);
    ASSERT_EQ(gdsWriteLayerName(3, "TOP"), 0);
    ASSERT_EQ(gdsWriteLayerInfo(2, 1, 7, "SILK"), 0);
    StreamParse parse = closeAndParse(p);
    std::vector<StreamRecord> b = body(parse);
    EXPECT_EQ(types(b), (std::vector<int>{GDS_ATTRENTRY, GDS_UINTEGER, GDS_USTRING, GDS_ELFLAGS, GDS_PATHTYPE,
                                          GDS_DATATYPE, GDS_MAG, GDS_ENDEL, GDS_LAYERNAME, GDS_UINTEGER,
                                          GDS_USTRING, GDS_ENDEL, GDS_LAYERINFO, GDS_LAYER, GDS_PATHTYPE,
                                          GDS_UINTEGER, GDS_USTRING, GDS_ENDEL}));
    // One MAG record carries four reals, 4 + 4 * 8 = 36 bytes. The integer 5 passed between the
    // third and fourth real goes into DATATYPE instead.
    EXPECT_EQ(b[6].length, 36);
    EXPECT_EQ(streamReals(b[6]), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(streamInt16s(b[5]), std::vector<int>{5});
    EXPECT_EQ(streamInt16s(b[3]), std::vector<int>{3});
    EXPECT_EQ(streamText(b[10]), "TOP");
    EXPECT_EQ(streamInt16s(b[13]), std::vector<int>{2});
    EXPECT_EQ(streamInt16s(b[15]), std::vector<int>{7});
    EXPECT_EQ(streamText(b[16]), "SILK");
}

TEST_F(StreamWriter, ShortWritesAreReportedAtClose)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full to make writes fail";
    // /dev/full accepts the open but fails writes with a "no space" error, so the failure appears
    // only when a buffer is flushed.
    if (gdsOpenLibrary("/dev/full", 1e-6, 1e-3, "", 0) != 0)
        GTEST_SKIP() << "/dev/full cannot be opened for writing here";
    std::vector<int32_t> values(2000, 3);
    // The results of these calls are ignored on purpose: a failed write has to stay recorded in
    // writeFailed until the close reports it.
    for (int i = 0; i < 10; i++) gdsBeginIntList(values.data(), 2000);  // forces flushes to the full device
    EXPECT_EQ(gGdsWriter.writeFailed, 1);
    EXPECT_NE(gdsCloseLibrary(), 0);
    // Even a failed close must release all levels, or the next open would be refused.
    EXPECT_EQ(gGdsWriter.top, -1);
}

TEST_F(StreamWriter, UnendedStructureMakesTheCloseFail)
{
    std::string p = path("open.gds");
    open(p);
    ASSERT_EQ(gdsBeginStructure("LEFT_OPEN"), 0);
    // The structure still occupies its own level above the library. The close has to report this
    // and yet leave the writer closed and ready for another library.
    EXPECT_NE(gdsCloseLibrary(), 0);
    EXPECT_EQ(gGdsWriter.top, -1);
}

// With nothing open, each of these calls returns 1 and top stays at -1. The fixture's own
// gdsCloseAll guarantees this starting state.
TEST_F(StreamWriter, RecordsWithoutALibraryAreRefused)
{
    int32_t sq[10] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
    EXPECT_EQ(gdsWriteBoundary(sq, 5, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(gdsWriteProperty("X", 0, "y"), 1);
    EXPECT_EQ(gdsWriteSRef("C", 0, 0, 1, 0, 0, 0, 0), 1);
    EXPECT_EQ(gdsCloseLibrary(), 1);
    EXPECT_EQ(gdsPushTempOutput(), 1);
    EXPECT_EQ(gGdsWriter.top, -1);
}

TEST_F(StreamWriter, ModeSurvivesIntoTheNextLibrary)
{
    gGdsWriter.mode = GDS_MODE_DIRECT;
    std::string p = path("direct.gds");
    open(p);
    ASSERT_EQ(gdsBeginStructure("S"), 0);
    // In direct mode the structure is written into the library level itself, so ending it has no
    // level to merge.
    EXPECT_EQ(gGdsWriter.top, 0) << "no temporary level in direct mode";
    gdsEndStructure();
    closeAndParse(p);
    // Neither closing nor opening resets the mode. A caller that wants another mode has to set it,
    // as the fixture does around each test.
    EXPECT_EQ(gGdsWriter.mode, GDS_MODE_DIRECT);
    open(p);
    ASSERT_EQ(gdsBeginStructure("T"), 0);
    EXPECT_EQ(gGdsWriter.top, 0);
    gdsEndStructure();
    closeAndParse(p);
}

TEST_F(StreamWriter, SeekMovesTheLibraryFileAndItsWrittenCount)
{
    std::string p = path("seek.gds");
    open(p);
    int size = gdsGetOutputSize();
    // The arguments are an offset and an origin, where 0 means the start of the file and 2 its
    // end. Pending bytes have to reach the file before the move, so the buffer is empty afterwards
    // and the written count follows the new position.
    ASSERT_EQ(gdsSeekOutput(0, 0), 0);
    EXPECT_EQ(gGdsWriter.levels[0].written, 0);
    EXPECT_EQ(gGdsWriter.levels[0].used, 0);
    // Rewrite the header word in place, then go back to the end.
    uint8_t *payload = gdsStartRecord(GDS_HEADER, GDS_DT_INT16, 2);
    ASSERT_NE(payload, nullptr);
    // gdsStartRecord returns the place of the payload in the buffer, so it must be filled before
    // the next call that flushes. The new record has the same 6 bytes as the old one, which leaves
    // the following BGNLIB intact.
    gdsPutInt16(600, payload);
    ASSERT_EQ(gdsSeekOutput(0, 2), 0);
    // Going to the end flushes the rewritten record first, and the count then equals the old size
    // because nothing was added.
    EXPECT_EQ(gGdsWriter.levels[0].written, size);
    StreamParse parse = closeAndParse(p);
    EXPECT_EQ(streamInt16s(parse.records[0]), std::vector<int>{600});
    EXPECT_EQ(parse.records[1].type, GDS_BGNLIB);
}

// The step of 128 is just too large for one byte and forces the 16-bit form. The start (-2, 70000)
// is stored as FE FF FF FF and 70 11 01 00, the steps as 80 00, 00 00, 00 00 and D4 FE, where D4
// FE is -300. Full coordinate lists differ here, since they follow the host order setting.
TEST_F(StreamWriter, Delta16ListIsLittleEndianWhateverTheHostOrderSetting)
{
    for (int hostOrder : {0, 1}) {
        std::string p = path("d16.gds");
        open(p, hostOrder);
        int32_t pts[6] = {-2, 70000, 126, 70000, 126, 69700};
        ASSERT_EQ(gdsWritePath(pts, 3, 0, 0, 0, 0, 0, 0, nullptr), 0);
        StreamParse parse = closeAndParse(p);
        std::vector<StreamRecord> b = body(parse);
        const StreamRecord *xy = find(b, GDS_XYDELTA16);
        ASSERT_NE(xy, nullptr) << streamDumpText(parse, hostOrder);
        EXPECT_EQ(raw(*xy), (Bytes{0x00, 0x14, 0x8D, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x70, 0x11,
                                   0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD4, 0xFE}))
            << "host order " << hostOrder;
    }
}

}  // namespace
