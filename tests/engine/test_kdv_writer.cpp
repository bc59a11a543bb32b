// The engine's KDV writer: record bytes of its edge cases, structure order through the
// temporary levels, and write failures that must not pass for success.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kdv_writer.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"

namespace {

// Drives the global KDV writer through library files in a temporary directory and checks what it
// returns, what it leaves on disk and which records it wrote. A typical test opens a library,
// begins and ends a structure around the calls under test, closes, and parses the finished file
// back into records. The element and ofType helpers then narrow those records down to the ones of
// interest. Because the writer keeps its level stack and mode in the global gGdsWriter, the
// fixture resets both around a test. Structures pass through temporary levels, so TMPDIR points
// into a private folder whose emptiness can be checked.
class KdvWriter : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"kdv-writer-"};
    std::string dir, path, tmpDir, savedTmp;

    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so nothing is written to a
        // half-built path.
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        path = dir + "/out.kdv";
        tmpDir = dir + "/tmp";
        std::filesystem::create_directory(tmpDir);
        const char *t = std::getenv("TMPDIR");
        // The text is copied because setenv may invalidate the pointer that getenv returned.
        savedTmp = t ? t : "";
        setenv("TMPDIR", tmpDir.c_str(), 1);
        // Closing before resetting the mode drops levels that an earlier test may have left open
        // in the global writer.
        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = 0;
    }
    void TearDown() override
    {
        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = 0;
        // An unset variable and an empty one are both saved as "", and both end up unset here.
        if (savedTmp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", savedTmp.c_str(), 1);
    }

    // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
    // the calling test. The third argument is the database unit in user units, 0.001 unless a test
    // picks another.
    void open(double dbu = 0.001) { ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, dbu, "", 0), 0); }
    // Reads the file back only after the library is closed, since buffered records and the final
    // padding may not be on disk before that. Tests that expect the close to fail call
    // gdsCloseLibrary themselves instead.
    StreamParse close()
    {
        EXPECT_EQ(kdv::gdsCloseLibrary(), 0);
        return streamParse(streamReadFile(path));
    }
    // Records of the first element of the given type, up to and including its ENDEL.
    static std::vector<StreamRecord> element(const StreamParse &p, int type)
    {
        std::vector<StreamRecord> out;
        bool in = false;
        for (const StreamRecord &r : p.records) {
            // An element opens with a bare header record, four bytes long with no data, so a
            // record of the same type that carries data does not start the match. If no such
            // record exists the result is empty.
            if (!in && r.type == type && r.length == 4) in = true;
            if (in) {
                out.push_back(r);
                if (r.type == GDS_ENDEL) break;
            }
        }
        return out;
    }
    // The pointers refer into the vector passed in, so callers keep that vector in a named local
    // for as long as they use the result; passing a temporary would leave them dangling.
    static std::vector<const StreamRecord *> ofType(const std::vector<StreamRecord> &rs, int t)
    {
        std::vector<const StreamRecord *> out;
        for (const StreamRecord &r : rs)
            if (r.type == t) out.push_back(&r);
        return out;
    }
};

// Builds the points (0,1), (1,3), (2,5) and so on. No two are equal, so a lost, repeated or
// swapped point shows in a comparison, and the last point differs from the first unless the writer
// closes the list.
std::vector<int32_t> ramp(int points)
{
    std::vector<int32_t> v;
    for (int i = 0; i < points; i++) {
        v.push_back(i);
        v.push_back(2 * i + 1);
    }
    return v;
}

TEST_F(KdvWriter, BoundaryClosesOnFirstPointAndNeedsFourPoints)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    // Three points are accepted with result 0 yet leave no element behind, which is why the count
    // of boundaries below is 1 and not 2.
    int32_t three[6] = {0, 0, 10, 0, 10, 10};
    EXPECT_EQ(kdv::gdsWriteBoundary(three, 3, 1, 0, 0, 0, nullptr), 0);
    // The last point (99,99) is a marker: the writer replaces it with the first point, so it must
    // not appear in the file.
    int32_t four[8] = {0, 0, 10, 0, 10, 10, 99, 99};
    EXPECT_EQ(kdv::gdsWriteBoundary(four, 4, 1, 0, 0x20, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    auto types = streamTypes(p);
    EXPECT_EQ(std::count(types.begin(), types.end(), (int)GDS_BOUNDARY), 1);
    auto e = element(p, GDS_BOUNDARY);
    auto xy = ofType(e, GDS_XY);
    ASSERT_EQ(xy.size(), 1u);
    EXPECT_EQ(streamPoints(*xy[0]), (std::vector<int32_t>{0, 0, 10, 0, 10, 10, 0, 0}));
    // Flags 0x20 alone leave no attribute: no property pair.
    EXPECT_TRUE(ofType(e, GDS_PROPATTR).empty());
}

// One point list and the number of points expected in each XY record; closed selects a boundary,
// otherwise a path is written.
struct ChunkCase {
    bool closed;
    int points;
    std::vector<int> chunkSizes;
};

class KdvChunks : public KdvWriter, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(KdvChunks, PointListsGoInto8191PointRecords)
{
    const ChunkCase &c = GetParam();
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    std::vector<int32_t> pts = ramp(c.points);
    if (c.closed) ASSERT_EQ(kdv::gdsWriteBoundary(pts.data(), c.points, 1, 0, 0, 0, nullptr), 0);
    else ASSERT_EQ(kdv::gdsWritePath(pts.data(), c.points, 1, 0, 5, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    auto e = element(p, c.closed ? GDS_BOUNDARY : GDS_PATH);
    auto xy = ofType(e, GDS_XY);
    ASSERT_EQ(xy.size(), c.chunkSizes.size());
    std::vector<int32_t> all;
    for (size_t i = 0; i < xy.size(); i++) {
        std::vector<int32_t> v = streamPoints(*xy[i]);
        EXPECT_EQ((int)v.size(), 2 * c.chunkSizes[i]);
        // A point takes two 4-byte integers and the record header 4 bytes. 8191 points give 65532,
        // which still fits the 16-bit record length, while 8192 would give 65540 and overflow it.
        EXPECT_EQ(xy[i]->length, 8 * c.chunkSizes[i] + 4);
        all.insert(all.end(), v.begin(), v.end());
    }
    // Every point as given, except that a closed list ends on its first point.
    std::vector<int32_t> expected = pts;
    // The closing rule acts on the whole list and not on single records: with 8192 points, the
    // lone point of the second record is the one that becomes (0,1).
    if (c.closed) {
        expected[expected.size() - 2] = pts[0];
        expected.back() = pts[1];
    }
    EXPECT_EQ(all, expected);
}

// Covers one point over the limit, exactly the limit, several full records with a remainder (2 *
// 8191 + 3618 = 20000) and the two-point path.
INSTANTIATE_TEST_SUITE_P(Edges, KdvChunks,
                         ::testing::Values(ChunkCase{true, 8192, {8191, 1}}, ChunkCase{true, 8191, {8191}},
                                           ChunkCase{false, 20000, {8191, 8191, 3618}},
                                           ChunkCase{false, 2, {2}}));

TEST_F(KdvWriter, UserUnitsRoundHalfAwayFromZero)
{
    // A database unit of 0.5 turns 1.25 into 2.5, and both numbers are exact in binary, so these
    // are true ties and not the product of rounding noise.
    open(0.5);
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    double pts[4] = {-1.25, 1.25, 0.74, -0.74};  // -2.5, 2.5, 1.48, -1.48 units
    ASSERT_EQ(kdv::gdsWritePathD(pts, 2, 1, 0, 1.25, 0, 0, 0), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    auto e = element(p, GDS_PATH);
    auto w = ofType(e, GDS_WIDTH);
    ASSERT_EQ(w.size(), 1u);
    // The width 1.25 is 2.5 units and becomes 3; rounding half to even would give 2.
    EXPECT_EQ(streamInt32s(*w[0]), std::vector<int32_t>{3});
    auto xy = ofType(e, GDS_XY);
    ASSERT_EQ(xy.size(), 1u);
    // -2.5 must become -3, which tells this rule apart from floor(x + 0.5), whose result would be
    // -2.
    EXPECT_EQ(streamPoints(*xy[0]), (std::vector<int32_t>{-3, 3, 1, -1}));
}

TEST_F(KdvWriter, StructureNamesArePaddedAndCut)
{
    open();
    // Three characters more than the writer keeps, so the cut to 65530 is visible.
    std::string longName(65533, 'N');
    for (const std::string &name : {std::string("ABC"), std::string("ABCD"), longName}) {
        ASSERT_EQ(kdv::gdsBeginStructure(name.c_str()), 0);
        ASSERT_EQ(kdv::gdsEndStructure(), 0);
    }
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<const StreamRecord *> names;
    for (const StreamRecord &r : p.records)
        if (r.type == GDS_STRNAME) names.push_back(&r);
    ASSERT_EQ(names.size(), 3u);
    // "ABC" gets one zero byte to reach an even length: 3 + 1 + 4 header bytes = 8. "ABCD" is
    // already even and needs no padding, so it has the same record length.
    EXPECT_EQ(names[0]->length, 8);
    EXPECT_EQ(names[0]->data, (std::vector<uint8_t>{'A', 'B', 'C', 0}));
    EXPECT_EQ(names[1]->length, 8);
    EXPECT_EQ(names[2]->length, 65530 + 4);
    EXPECT_EQ(streamText(*names[2]), std::string(65530, 'N'));
}

TEST_F(KdvWriter, MergeRowBytesStayInMemoryOrder)
{
    open();
    int16_t row[256] = {};
    row[0] = 3;
    row[1] = -5;
    row[255] = 2;
    // Merge groups are written here with no structure open, so they go straight into the library.
    ASSERT_EQ(kdv::gdsWriteMergeGroup(7, row, 256), 0);
    StreamParse p = close();
    auto e = element(p, kdv::KDV_MERGEGROUP);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[1].type, GDS_UINTEGER);
    EXPECT_EQ(streamInt16s(e[1]), std::vector<int>{7});
    ASSERT_EQ(e[2].type, GDS_USTRING);
    EXPECT_EQ(e[2].dataType, GDS_DT_ASCII);
    // 256 values of two bytes plus the 4-byte header make 516.
    EXPECT_EQ(e[2].length, 516);
    std::vector<uint8_t> expected(512, 0);
    expected[0] = 0x03;
    // -5 is 0xFFFB, stored low byte first as FB FF at bytes 2 and 3; row[255] begins at byte 510.
    // The expected bytes are those of a little-endian host.
    expected[2] = 0xFB;
    expected[3] = 0xFF;
    expected[510] = 0x02;
    EXPECT_EQ(e[2].data, expected);
    EXPECT_EQ(e[3].type, GDS_ENDEL);
}

// The angle passed in, and the value expected for the start and end angles after normalisation.
struct AngleCase {
    double in, written;
};

class KdvArcAngles : public KdvWriter, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(KdvArcAngles, StartAndEndAreNormalisedThirdIsNot)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    int32_t ends[4] = {10, 0, 0, 10};
    int32_t centre[2] = {0, 0};
    // The same value goes into the three angle arguments, so one call shows both the normalised
    // pair and the untouched third.
    ASSERT_EQ(kdv::gdsWriteArc(GetParam().in, GetParam().in, GetParam().in, ends, centre, 10.0, 1, 0, 2, 0, 0,
                               nullptr),
              0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    auto e = element(p, GDS_ARC);
    auto angles = ofType(e, GDS_ANGLE);
    // The ANGLE records come in argument order, so the index tells which argument a record came
    // from.
    ASSERT_EQ(angles.size(), 3u);
    EXPECT_DOUBLE_EQ(streamReals(*angles[0])[0], GetParam().written);
    EXPECT_DOUBLE_EQ(streamReals(*angles[1])[0], GetParam().written);
    EXPECT_DOUBLE_EQ(streamReals(*angles[2])[0], GetParam().in);
    EXPECT_TRUE(ofType(e, GDS_PROPATTR).empty());
}

// -90 gains a turn to 270 and 725 loses two to 5. 360 stays 360 and does not fold to 0, so a full
// circle remains distinct from an empty sweep.
INSTANTIATE_TEST_SUITE_P(Rules, KdvArcAngles,
                         ::testing::Values(AngleCase{-90, 270}, AngleCase{360, 360}, AngleCase{725, 5},
                                           AngleCase{0, 0}));

TEST_F(KdvWriter, ArcCarriesItsPropertyBeforeEndel)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    int32_t ends[4] = {10, 0, 0, 10};
    int32_t centre[2] = {0, 0};
    ASSERT_EQ(kdv::gdsWriteArc(0, 90, 90, ends, centre, 10.0, 1, 0, 2, 0x2000, 42, nullptr), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    auto e = element(p, GDS_ARC);
    // The indexes below count back from the end with unsigned arithmetic; fewer than three records
    // would wrap them around.
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[e.size() - 3].type, GDS_PROPATTR);
    EXPECT_EQ(streamInt16s(e[e.size() - 3])[0], 0x2000);
    EXPECT_EQ(e[e.size() - 2].type, GDS_PROPVALUE);
    EXPECT_EQ(streamInt32(e[e.size() - 2].data.data()), 42);
}

TEST_F(KdvWriter, ArrayReferenceCorrectsCountsAndIgnoresTinyAngles)
{
    open(0.001);
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    char name[] = "SR_0";
    // The column count 0 is written as 1. The column end is then 1.0 + 1 * 0.5 = 1.5, or 1500
    // units, and the row end 2.0 + 3 * 0.25 = 2.75, or 2750.
    ASSERT_EQ(kdv::gdsWriteARef(name, 1.0, 2.0, 0.5, 0.25, 0, 3, 1.0, 0.005, 0, 0, 0), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    auto e = element(p, kdv::KDV_AREF);
    // An angle of 0.005 and a magnification of 1.0 have no visible effect, so neither leaves a
    // record.
    EXPECT_TRUE(ofType(e, GDS_ANGLE).empty());
    EXPECT_TRUE(ofType(e, GDS_MAG).empty());
    auto colrow = ofType(e, kdv::KDV_COLROW);
    ASSERT_EQ(colrow.size(), 1u);
    EXPECT_EQ(streamInt16s(*colrow[0]), (std::vector<int>{1, 3}));
    auto xy = ofType(e, GDS_XY);
    ASSERT_EQ(xy.size(), 1u);
    // Three points, namely the origin, the column end and the row end: 3 * 8 + 4 = 28.
    EXPECT_EQ(xy[0]->length, 28);
    EXPECT_EQ(streamPoints(*xy[0]), (std::vector<int32_t>{1000, 2000, 1500, 2000, 1000, 2750}));
}

TEST_F(KdvWriter, ArrayReferenceRotatesItsEnds)
{
    open(0.001);
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    char name[] = "SR_1";
    // -270 is written as 90. Two columns of pitch 1.0 and three rows of pitch 2.0 reach 2.0 and
    // 6.0 from the origin. The magnification 2.0 does not stretch these distances, and the
    // reflection does not turn the row direction round.
    ASSERT_EQ(kdv::gdsWriteARef(name, 0.0, 0.0, 1.0, 2.0, 2, 3, 2.0, -270.0, 1, 0, 0), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    auto e = element(p, kdv::KDV_AREF);
    auto angle = ofType(e, GDS_ANGLE);
    ASSERT_EQ(angle.size(), 1u);
    EXPECT_DOUBLE_EQ(streamReals(*angle[0])[0], 90.0);
    auto strans = ofType(e, GDS_STRANS);
    ASSERT_EQ(strans.size(), 1u);
    // The mask is needed because the 16-bit value is read as signed, so 0x8000 arrives as -32768.
    EXPECT_EQ(streamInt16s(*strans[0])[0] & 0xFFFF, 0x8000);
    auto xy = ofType(e, GDS_XY);
    ASSERT_EQ(xy.size(), 1u);
    // 90 degrees: columns run along +y, rows along -x.
    EXPECT_EQ(streamPoints(*xy[0]), (std::vector<int32_t>{0, 0, 0, 2000, -6000, 0}));
}

TEST_F(KdvWriter, PointElementAlwaysCarriesItsProperty)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    int32_t pt[2] = {5, 6};
    // Flags and value are both 0, which for boundaries and arcs means no property pair; the point
    // element writes the pair regardless.
    ASSERT_EQ(kdv::gdsBeginPoint(3, 0, 0, 0, pt, 0, 0), 0);
    ASSERT_EQ(kdv::gdsEndPoint(), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    std::vector<int> types;
    bool in = false;
    for (const StreamRecord &r : p.records) {
        // A point element opens and closes with the same record type and has no ENDEL, so
        // element() cannot find its end. The flag flips on both frame records, and both are kept
        // in the list.
        if (r.type == GDS_POINT) in = !in, types.push_back(r.type);
        else if (in) types.push_back(r.type);
    }
    EXPECT_EQ(types, (std::vector<int>{GDS_POINT, GDS_LAYER, GDS_DATATYPE, GDS_PATHTYPE, GDS_WIDTH, GDS_XY,
                                       GDS_PROPATTR, GDS_PROPVALUE, GDS_POINT}));
}

TEST_F(KdvWriter, ReferenceNameIsCutInTheCallersString)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    std::string longName(65540, 'R');
    // Result 2 tells the caller that the name was shortened, and the shortening is done by writing
    // a terminator into the caller's buffer. The buffer must therefore be writable.
    EXPECT_EQ(kdv::gdsWriteSRef(longName.data(), 0, 0, 1.0, 0.0, 0, 0, 0), 2);
    // The std::string still has size 65540, so only strlen shows where the new terminator stands.
    EXPECT_EQ(std::strlen(longName.c_str()), 65530u);
    char tiny[] = "T";
    EXPECT_EQ(kdv::gdsWriteSRef(tiny, 0, 0, 0.0, 0.0, 0, 0, 0), 2);  // magnification 0
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
}

// The documented order: a layer structure lands before TOP, each preceded by the
// property written straight into the library file while it was open.
TEST_F(KdvWriter, TemporaryLevelsGiveTheStructureOrder)
{
    open();
    int16_t one = 1;
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    for (const char *layer : {"L1", "L2"}) {
        // The reference call may cut the name in place, so it gets a writable copy and not the
        // string literal.
        char name[8];
        std::snprintf(name, sizeof name, "%s", layer);
        ASSERT_EQ(kdv::gdsWriteSRef(name, 0, 0, 1.0, 0.0, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsBeginStructure(layer), 0);
        int32_t box[8] = {0, 0, 10, 0, 10, 10, 0, 10};
        ASSERT_EQ(kdv::gdsWriteBoundary(box, 4, 1, 0, 0, 0, nullptr), 0);
        // Direct mode sends the property into the library file while the layer's own records still
        // wait on their temporary level. The layer is added at its gdsEndStructure, so the
        // property comes first.
        ASSERT_EQ(kdv::gdsSetMode(GDS_MODE_DIRECT), 0);
        ASSERT_EQ(kdv::gdsWriteProperty("$INSERT$TOP$", 1, &one), 0);
        // The mode must be restored before the structure ends; until then the writer's current
        // level is the library and not the open layer.
        kdv::gdsRestoreMode();
        ASSERT_EQ(kdv::gdsEndStructure(), 0);
    }
    // TOP is still open on its temporary level here, so this property follows both layers but
    // precedes TOP itself.
    ASSERT_EQ(kdv::gdsSetMode(GDS_MODE_DIRECT), 0);
    ASSERT_EQ(kdv::gdsWriteProperty("$TOP$TOP$", 1, &one), 0);
    kdv::gdsRestoreMode();
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<std::string> order;
    // Structure names and property names are gathered in file order, giving one list that shows
    // how the two interleave.
    for (const StreamRecord &r : p.records)
        if (r.type == GDS_STRNAME || r.type == GDS_STRING) order.push_back(streamText(r));
    EXPECT_EQ(order,
              (std::vector<std::string>{"$INSERT$TOP$", "L1", "$INSERT$TOP$", "L2", "$TOP$TOP$", "TOP"}));
    // Temporary files are gone.
    EXPECT_TRUE(std::filesystem::is_empty(tmpDir));
}

TEST_F(KdvWriter, SecondModeBeforeRestoreIsRefusedInsideAStructure)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    ASSERT_EQ(kdv::gdsSetMode(GDS_MODE_DIRECT), 0);
    // Level 0 is the library and level 1 the open structure; direct mode moves the current level
    // down to 0, and restoring brings it back to 1.
    EXPECT_EQ(kdv::gGdsWriter.top, 0);
    // A second switch is refused with 1 while the first is still active, so the two calls must
    // come in pairs.
    EXPECT_EQ(kdv::gdsSetMode(GDS_MODE_DIRECT), 1);
    kdv::gdsRestoreMode();
    EXPECT_EQ(kdv::gGdsWriter.top, 1);
    // The parent of a first-level structure is the library, so parent mode reaches level 0 here
    // just as direct mode does.
    ASSERT_EQ(kdv::gdsSetMode(kdv::KDV_MODE_PARENT), 0);
    EXPECT_EQ(kdv::gGdsWriter.top, 0);
    kdv::gdsRestoreMode();
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    close();
}

TEST_F(KdvWriter, SixteenLevelsAtMost)
{
    open();
    // Counting starts at 1 because the library itself occupies level 0, which leaves 15 of the 16
    // levels for nested structures.
    for (int i = 1; i < kdv::KDV_MAX_LEVELS; i++)
        ASSERT_EQ(kdv::gdsBeginStructure(("S" + std::to_string(i)).c_str()), 0) << i;
    EXPECT_EQ(kdv::gdsBeginStructure("ONE_TOO_MANY"), 1);
    // The refused structure takes no level: exactly 15 ends match the 15 successful begins.
    for (int i = 1; i < kdv::KDV_MAX_LEVELS; i++) ASSERT_EQ(kdv::gdsEndStructure(), 0);
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    auto types = streamTypes(p);
    EXPECT_EQ(std::count(types.begin(), types.end(), (int)GDS_BGNSTR), 15);
}

TEST_F(KdvWriter, LibraryFrameAndPadding)
{
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        // The old content is longer than whole 2048-byte blocks (5000 = 2 * 2048 + 904), so a file
        // that was not truncated on opening would show up in the size and padding checks.
        std::string junk(5000, 'x');
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    ASSERT_EQ(kdv::gdsOpenLibrary(path.c_str(), 1e-3, 0.001, "FONTS", 0), 0);
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(streamTypes(p),
              (std::vector<int>{GDS_HEADER, GDS_BGNLIB, GDS_LIBNAME, GDS_FONTS, GDS_UNITS, GDS_ENDLIB}));
    EXPECT_EQ(streamInt16s(p.records[0]), std::vector<int>{3});
    EXPECT_EQ(p.records[3].length, 180);
    // The library name comes from the last part of the path, in upper case.
    EXPECT_EQ(streamText(p.records[2]), "OUT.KDV");
    std::vector<double> units = streamReals(p.records[4]);
    EXPECT_DOUBLE_EQ(units[0], 0.001);
    // The second unit is the database unit in metres: 0.001 user units of 1e-3 m each give 1e-6.
    EXPECT_NEAR(units[1], 1e-6, 1e-18);
    // Year modulo 100.
    std::vector<int> date = streamInt16s(p.records[1]);
    // Two timestamps of six fields each.
    ASSERT_EQ(date.size(), 12u);
    EXPECT_LT(date[0], 100);
    std::vector<uint8_t> bytes = streamReadFile(path);
    // The file is filled up with zero bytes to a multiple of 2048, with at least one byte after
    // ENDLIB in this case.
    EXPECT_EQ(bytes.size() % 2048, 0u);
    EXPECT_GT(bytes.size() - p.endOffset, 0u);
    EXPECT_TRUE(p.trailingZero);
}

TEST_F(KdvWriter, MemoryOutputNameIsAnOrdinaryFile)
{
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // The file is looked up afterwards under this exact name, so the @ and the comma must reach
    // the file system unchanged.
    std::string literal = dir + "/@p12,300000";
    ASSERT_EQ(kdv::gdsOpenLibrary(literal.c_str(), 1e-3, 0.001, "", 0), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    StreamParse p = streamParse(streamReadFile(literal));
    EXPECT_TRUE(p.ok) << p.error;
}

TEST_F(KdvWriter, UnitOfZeroMetresFails)
{
    EXPECT_EQ(kdv::gdsOpenLibrary(path.c_str(), 0.0, 0.001, "", 0), 1);
    // The failed open may leave state in the global writer, which is dropped here.
    kdv::gdsCloseAll();
}

TEST_F(KdvWriter, FullDiskIsReportedAtStructureEndAndClose)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    // /dev/full can be opened but refuses written data with "no space left", so opening succeeds
    // while the header is still buffered.
    ASSERT_EQ(kdv::gdsOpenLibrary("/dev/full", 1e-3, 0.001, "", 0), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    int32_t box[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    ASSERT_EQ(kdv::gdsWriteBoundary(box, 4, 1, 0, 0, 0, nullptr), 0);
    // The end of a structure moves its temporary level into the library, and that is where the
    // failure surfaces; the close must report it again.
    EXPECT_EQ(kdv::gdsEndStructure(), 1);
    EXPECT_EQ(kdv::gdsCloseLibrary(), 1);

    // Nothing but the final flush fails: the close reports it.
    ASSERT_EQ(kdv::gdsOpenLibrary("/dev/full", 1e-3, 0.001, "", 0), 0);
    // With direct mode set before the structure begins, its few records stay in the library's
    // buffer, so the end succeeds and only the close meets the device.
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    ASSERT_EQ(kdv::gdsBeginStructure("S"), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    EXPECT_EQ(kdv::gdsCloseLibrary(), 1);
    kdv::gGdsWriter.mode = 0;
}

TEST_F(KdvWriter, FullDiskIsReportedByExtensionRecords)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not available";
    ASSERT_EQ(kdv::gdsOpenLibrary("/dev/full", 1e-3, 0.001, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    // Fill the buffer until a record needs a flush, which cannot succeed.
    int16_t row[256] = {1};
    int failed = 0;
    // A group takes 4 + 6 + 516 + 4 = 530 bytes, so 400 of them make about 212000, enough to force
    // a flush. The loop stops at the first failure.
    for (int i = 0; i < 400 && !failed; i++) failed = kdv::gdsWriteMergeGroup(i, row, 256);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(kdv::gdsCloseLibrary(), 1);
    kdv::gGdsWriter.mode = 0;
}

TEST_F(KdvWriter, PropertiesOfEachKind)
{
    open();
    char text[] = "TOP";
    int16_t i16 = -7;
    double tiny = 1e-30, real = 9.0;
    int32_t i32 = 123456;
    // The second argument tells how the untyped value pointer is read: 0 text, 1 a 16-bit integer,
    // 2 a double, 3 a 32-bit integer. A pointer to another type would be misread.
    ASSERT_EQ(kdv::gdsWriteProperty("$TOPSTR$", 0, text), 0);
    ASSERT_EQ(kdv::gdsWriteProperty("FILLON", 1, &i16), 0);
    ASSERT_EQ(kdv::gdsWriteProperty("ARCRES", 2, &real), 0);
    ASSERT_EQ(kdv::gdsWriteProperty("ARCSAG", 2, &tiny), 0);
    // A real too small to matter is set to zero in the caller's own variable, so the value must
    // not be const.
    EXPECT_EQ(tiny, 0.0);
    ASSERT_EQ(kdv::gdsWriteProperty("TOOLWIDTH", 3, &i32), 0);
    StreamParse p = close();
    std::string dump;
    for (const StreamRecord &r : p.records)
        if (r.type >= GDS_STRING) dump += streamDumpRecord(r) + "\n";
    std::vector<int> kinds;
    std::vector<int> values;
    // A property spans five records: PROPERTY, PROPATTR, one more, the value, PROPERTY. Writing
    // the bound as i + 4 < size keeps the lookahead in range and cannot wrap for a short file.
    for (size_t i = 0; i + 4 < p.records.size(); i++) {
        const StreamRecord &r = p.records[i];
        // The closing PROPERTY is not followed by PROPATTR, so it is not taken for the start of
        // another property.
        if (r.type == GDS_PROPERTY && p.records[i + 1].type == GDS_PROPATTR) {
            kinds.push_back(streamInt16s(p.records[i + 1])[0]);
            values.push_back(p.records[i + 3].type);
            EXPECT_EQ(p.records[i + 4].type, GDS_PROPERTY) << dump;
        }
    }
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2, 2, 3})) << dump;
    EXPECT_EQ(values, (std::vector<int>{GDS_USTRING, GDS_UINTEGER, GDS_MAG, GDS_MAG, GDS_INT32VALUES}))
        << dump;
}

}  // namespace

namespace {

TEST_F(KdvWriter, StructureLeftOpenMakesTheCloseFail)
{
    open();
    ASSERT_EQ(kdv::gdsBeginStructure("UNFINISHED"), 0);
    EXPECT_EQ(kdv::gdsCloseLibrary(), 1);
    // -1 means that not even the library level is left, so the failed close still unwinds the
    // stack and removes its temporary file.
    EXPECT_EQ(kdv::gGdsWriter.top, -1);
    EXPECT_TRUE(std::filesystem::is_empty(tmpDir));
}

TEST_F(KdvWriter, CollectingLevelIsMergedAtTheClose)
{
    open();
    // The mode is set before the push, so that the level pushed next gathers finished structures
    // instead of belonging to one.
    kdv::gGdsWriter.mode = GDS_MODE_COLLECT;
    ASSERT_EQ(kdv::gdsPushTempOutput(), 0);  // level 1 gathers the structures
    ASSERT_EQ(kdv::gdsBeginStructure("A"), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    // Ending A leaves the collecting level in place; its content reaches the library only at the
    // close.
    EXPECT_EQ(kdv::gGdsWriter.top, 1);
    int16_t one = 1;
    ASSERT_EQ(kdv::gdsSetMode(GDS_MODE_DIRECT), 0);
    ASSERT_EQ(kdv::gdsWriteProperty("FIRST", 1, &one), 0);
    kdv::gdsRestoreMode();
    StreamParse p = close();
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<std::string> order;
    for (const StreamRecord &r : p.records)
        if (r.type == GDS_STRNAME || r.type == GDS_STRING) order.push_back(streamText(r));
    // FIRST was written after A yet stands before it, because it went directly into the library
    // while A was still waiting on level 1.
    EXPECT_EQ(order, (std::vector<std::string>{"FIRST", "A"}));
}

}  // namespace
