// The KDV writer's further element writers and its block, box and list records: their
// bytes as the record dumper sees them, and what the engine's reader gives back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kdv_reader.h"
#include "engine/kdv_writer.h"
#include "tests/common/stream_dump.h"
#include "tests/engine/kdv_library_test.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Ints = std::vector<int32_t>;

// Tests write into a library that is already open, then call close(), which returns the records
// between the library's opening records and its end. Index 0 is therefore the first record the
// test wrote.
class KdvRecords : public KdvLibraryTest {
protected:
    // Returns the first record of the type, or null if there is none. The pointer leads into the
    // vector passed in and is good as long as that vector lives unchanged.
    static const StreamRecord *first(const std::vector<StreamRecord> &rs, int type)
    {
        for (const StreamRecord &r : rs)
            if (r.type == type) return &r;
        return nullptr;
    }
};

TEST_F(KdvRecords, TypedLineAndAreaNeedTheirPoints)
{
    int32_t one[2] = {5, 5};
    int32_t three[6] = {0, 0, 10, 0, 10, 10};
    // Too few points is not an error here: a line of one point and an area of three return 0 and
    // write nothing, so the record list below starts with the second pair of calls.
    EXPECT_EQ(kdv::gdsWriteTypedLine(one, 1, 2), 0);
    EXPECT_EQ(kdv::gdsWriteTypedArea(three, 3, 4, 0, 0, nullptr), 0);
    int32_t line[4] = {1, 2, 3, 4};
    // The last point is replaced by the first to close the area, so 77,77 must not appear in the
    // output. That is why an area needs four points to describe a triangle.
    int32_t area[8] = {0, 0, 10, 0, 10, 10, 77, 77};
    EXPECT_EQ(kdv::gdsWriteTypedLine(line, 2, 2), 0);
    EXPECT_EQ(kdv::gdsWriteTypedArea(area, 4, 4, 9, 123, nullptr), 0);
    auto rs = close();
    EXPECT_EQ(types(rs),
              (std::vector<int>{kdv::KDV_TYPEDLINE, GDS_PATHTYPE, GDS_XY, GDS_ENDEL, kdv::KDV_TYPEDAREA,
                                GDS_DATATYPE, GDS_XY, GDS_PROPATTR, GDS_PROPVALUE, GDS_ENDEL}));
    // The size is asserted before records are indexed, since a shorter list would otherwise be
    // read past its end.
    ASSERT_EQ(rs.size(), 10u);
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{2});
    EXPECT_EQ(streamPoints(rs[2]), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(streamInt16s(rs[5]), std::vector<int>{4});
    EXPECT_EQ(streamPoints(rs[6]), (Ints{0, 0, 10, 0, 10, 10, 0, 0}));
    EXPECT_EQ(streamInt16s(rs[7]), std::vector<int>{9});
    EXPECT_EQ(streamInt32s(rs[8]), Ints{123});
}

TEST_F(KdvRecords, LabelBlockCutsNamesToSixteen)
{
    const char *names[2] = {"ABCDEFGHIJKLMNOPQRST", "xyz"};  // 20 and 3 characters
    // The values are stored as 16 bits and lose their upper half: 0x12345 becomes 0x2345, -2
    // becomes 0xFFFE and 0x7FFF0010 becomes 0x0010.
    int32_t a[2] = {0x12345, -2}, b[2] = {7, 8}, c[2] = {9, 0x7FFF0010};
    int32_t pts[4] = {-1, 2, 3, -4};
    ASSERT_EQ(kdv::gdsWriteLabelBlock("T", 2.5, pts, 2, a, b, c, names), 0);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_LABELBLOCK, GDS_STRANS, GDS_STRING, GDS_MAG,
                                           GDS_INT32VALUES, GDS_USTRING, GDS_XY, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 8u);
    // Title, names, points and magnification are all given here. ReaderRoundTrip passes neither
    // points nor a magnification and gets 0x30 instead.
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{0x70});
    EXPECT_EQ(streamReals(rs[3]), std::vector<double>{2.5});
    EXPECT_EQ(rs[4].dataType, kdv::KDV_DT_MEMORY16);
    // A label takes four 16-bit values, its a, b and c and its name's length, so two labels make
    // 16 bytes after the header.
    EXPECT_EQ(rs[4].length, 8 * 2 + 4);
    // Low halves in memory order, then the name lengths 16 and 3.
    EXPECT_EQ(rs[4].data, (Bytes{0x45, 0x23, 7, 0, 9, 0, 16, 0,  //
                                 0xFE, 0xFF, 8, 0, 0x10, 0, 3, 0}));
    // The names are joined without a separator; the stored lengths 16 and 3 are what tells them
    // apart.
    EXPECT_EQ(streamText(rs[5]), "ABCDEFGHIJKLMNOPxyz");
    EXPECT_EQ(streamPoints(rs[6]), (Ints{-1, 2, 3, -4}));
}

TEST_F(KdvRecords, LabelBlockFlagsFollowWhatIsGiven)
{
    // Null pointers are accepted when the count is 0, and the block is then written with its flags
    // alone.
    ASSERT_EQ(kdv::gdsWriteLabelBlock(nullptr, 0.0, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    // A magnification as small as 1e-30 counts as none, so no MAG record appears and the title's
    // 0x10 is the one flag set.
    ASSERT_EQ(kdv::gdsWriteLabelBlock("X", 1e-30, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_LABELBLOCK, GDS_STRANS, GDS_ENDEL, kdv::KDV_LABELBLOCK,
                                           GDS_STRANS, GDS_STRING, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 7u);
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{0});
    EXPECT_EQ(streamInt16s(rs[4]), std::vector<int>{0x10});
}

TEST_F(KdvRecords, OutermostBlockCloseWritesTheColourOnce)
{
    // Writes a property at once, and the colour is also remembered, since the close of the
    // outermost block writes it again.
    ASSERT_EQ(kdv::gdsSetColor(5), 0);
    int32_t pt[2] = {1, 2};
    int32_t list[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(kdv::gdsBeginPlacedBlock("OUTER", pt, list), 0);
    ASSERT_EQ(kdv::gdsBeginArrayBlock("IN", 10, 20, 3, 4, list), 0);
    // Both kinds of block share one nesting count. The colour is due when it returns to 0, so the
    // begin and end calls have to be paired.
    EXPECT_EQ(kdv::gGdsWriter.blockNesting, 2);
    ASSERT_EQ(kdv::gdsEndArrayBlock(), 0);
    ASSERT_EQ(kdv::gdsEndPlacedBlock(), 0);
    EXPECT_EQ(kdv::gGdsWriter.blockNesting, 0);
    auto rs = close();
    std::vector<int> t = types(rs);
    // The first property is the gdsSetColor call itself.
    EXPECT_EQ(std::count(t.begin(), t.end(), (int)GDS_PROPERTY), 4);
    auto end = std::find(t.begin(), t.end(), (int)kdv::KDV_ENDPLACEDBLOCK);
    ASSERT_NE(end, t.end());
    size_t i = end - t.begin();
    // The checks below reach index i + 5.
    ASSERT_GE(rs.size(), i + 7);
    EXPECT_EQ(t[i + 1], GDS_ENDEL);
    EXPECT_EQ(t[i + 2], GDS_PROPERTY);
    EXPECT_EQ(streamText(rs[i + 4]), "SETCOLOR");
    // The colour comes after the outer block's own ENDEL, as a property of its own and not as part
    // of the block.
    EXPECT_EQ(streamInt16s(rs[i + 5]), std::vector<int>{5});
    // Nothing between the inner block's end and the outer one's.
    auto inner = std::find(t.begin(), t.end(), (int)kdv::KDV_ENDARRAYBLOCK);
    // The inner end and its ENDEL are the two steps to the outer end, so a colour written by the
    // inner close would make this distance larger.
    EXPECT_EQ(end - inner, 2);
}

// x and y go into the array block, seventh and eighth are the last two list values as passed, and
// want7 and want8 are those values as they must be stored.
struct SignCase {
    int32_t x, y, seventh, eighth, want7, want8;
};

class KdvArrayBlockSigns : public KdvRecords, public ::testing::WithParamInterface<SignCase> {};

TEST_P(KdvArrayBlockSigns, LastTwoValuesTakeTheSignsOfXAndY)
{
    const SignCase &c = GetParam();
    // The first six values are fixed, since they must pass through unchanged.
    int32_t list[8] = {1, 2, 3, 4, 5, 6, c.seventh, c.eighth};
    ASSERT_EQ(kdv::gdsBeginArrayBlock("AB", c.x, c.y, 2, 3, list), 0);
    ASSERT_EQ(kdv::gdsEndArrayBlock(), 0);
    auto rs = close();
    ASSERT_GE(rs.size(), 5u);
    EXPECT_EQ(types(rs)[0], kdv::KDV_ARRAYBLOCK);
    EXPECT_EQ(streamText(rs[1]), "AB");
    EXPECT_EQ(streamInt16s(rs[2]), (std::vector<int>{2, 3}));
    // Ten 4-byte values, x and y followed by the list of eight, plus the 4-byte header.
    EXPECT_EQ(rs[3].length, 44);
    EXPECT_EQ(streamInt32s(rs[3]), (Ints{c.x, c.y, 1, 2, 3, 4, 5, 6, c.want7, c.want8}));
}

// Sizes are kept and signs replaced: with x = -10 and y = 20 the pair 7, -8 becomes -7, 8. Zero
// counts as positive, so x = y = 0 turns -7, -8 into 7, 8.
INSTANTIATE_TEST_SUITE_P(Signs, KdvArrayBlockSigns,
                         ::testing::Values(SignCase{10, 20, 7, 8, 7, 8}, SignCase{-10, 20, 7, -8, -7, 8},
                                           SignCase{10, -20, -7, 8, 7, -8}, SignCase{0, 0, -7, -8, 7, 8},
                                           SignCase{-1, -1, -7, -8, -7, -8}));

TEST_F(KdvRecords, WindowsAndPointRecords)
{
    // The corners are mixed on purpose: a has the larger x and b the larger y. Both window calls
    // must sort them to (-10,-5) and (50,40), whichever corner comes first.
    int32_t a[2] = {50, -5}, b[2] = {-10, 40};
    ASSERT_EQ(kdv::gdsPushWindow(a, b), 0);
    ASSERT_EQ(kdv::gdsWriteWindowBox(b, a), 0);
    int32_t pts[4] = {1, 2, 3, 4};
    ASSERT_EQ(kdv::gdsWriteBlockPoints(pts, 2), 0);
    ASSERT_EQ(kdv::gdsWriteAreaPoints(pts, 2), 0);
    ASSERT_EQ(kdv::gdsWritePointList(pts, 2), 0);
    ASSERT_EQ(kdv::gdsWriteMarkerPoints(pts, 1), 0);
    // With no points the element is still written, but without an XY record.
    ASSERT_EQ(kdv::gdsWriteOptionalPoints(pts, 0), 0);
    ASSERT_EQ(kdv::gdsWriteOptionalPoints(pts, 2), 0);
    // Taken before the pop, while written records may still sit in the buffer.
    long long before = (long long)std::filesystem::file_size(path);
    ASSERT_EQ(kdv::gdsPopWindow(), 0);
    // The pop flushes: its records are in the file already.
    EXPECT_EQ((long long)std::filesystem::file_size(path), kdv::gdsGetOutputSize());
    // The file has just been found to be as long as the output, so this shows that the pop made it
    // grow.
    EXPECT_GT(kdv::gdsGetOutputSize(), before);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_PUSHWINDOW,
                                           GDS_ENDEL,
                                           kdv::KDV_WINDOWBOX,
                                           GDS_ENDEL,
                                           kdv::KDV_BLOCKPOINTS,
                                           GDS_ENDEL,
                                           kdv::KDV_AREAPOINTS,
                                           GDS_ENDEL,
                                           kdv::KDV_POINTLIST,
                                           GDS_XY,
                                           GDS_ENDEL,
                                           kdv::KDV_MARKERPOINTS,
                                           GDS_XY,
                                           GDS_ENDEL,
                                           kdv::KDV_OPTIONALPOINTS,
                                           GDS_ENDEL,
                                           kdv::KDV_OPTIONALPOINTS,
                                           GDS_XY,
                                           GDS_ENDEL,
                                           kdv::KDV_POPWINDOW,
                                           GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 21u);
    EXPECT_EQ(rs[0].length, 20);
    EXPECT_EQ(streamInt32s(rs[0]), (Ints{-10, -5, 50, 40}));
    EXPECT_EQ(streamInt32s(rs[2]), (Ints{-10, -5, 50, 40}));
    // Windows, block points and area points hold their coordinates in the leading record itself,
    // while the point list, marker and optional forms put them in a separate XY record.
    EXPECT_EQ(streamInt32s(rs[4]), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(rs[4].dataType, GDS_DT_INT32);
    EXPECT_EQ(streamInt32s(rs[6]), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(streamPoints(rs[12]), (Ints{1, 2}));
    EXPECT_EQ(streamPoints(rs[17]), (Ints{1, 2, 3, 4}));
}

TEST_F(KdvRecords, PointListsBeyondOneRecordAreRefused)
{
    // One point more than fits, two values a point, so that the refused calls still have a full
    // array behind them.
    std::vector<int32_t> many(2 * (kdv::KDV_XY_POINTS + 1), 1);
    long long size = kdv::gdsGetOutputSize();
    EXPECT_EQ(kdv::gdsWriteBlockPoints(many.data(), kdv::KDV_XY_POINTS + 1), 1);
    EXPECT_EQ(kdv::gdsWritePointList(many.data(), kdv::KDV_XY_POINTS + 1), 1);
    // The count is checked before anything is written: a refusal leaves no half element in the
    // output.
    EXPECT_EQ(kdv::gdsGetOutputSize(), size);
    EXPECT_EQ(kdv::gdsWriteAreaPoints(many.data(), kdv::KDV_XY_POINTS), 0);
    auto rs = close();
    ASSERT_EQ(rs.size(), 2u);
    // The limit itself is allowed: 8 bytes a point plus the 4-byte header.
    EXPECT_EQ(rs[0].length, 8 * kdv::KDV_XY_POINTS + 4);
}

TEST_F(KdvRecords, NumberedTextsListsAndGroups)
{
    // The two numbers come out in reverse order: -2 is written first, in the PATHTYPE record, and
    // 3 follows in the UINTEGER record.
    ASSERT_EQ(kdv::gdsWriteNumberedValueText(3, -2, "odd"), 0);
    ASSERT_EQ(kdv::gdsWriteNumberedText(4, "even"), 0);
    ASSERT_EQ(kdv::gdsWriteLayerName(12, "TOP"), 0);
    // The group's opening has no ENDEL of its own; the list that follows comes right after its
    // number.
    ASSERT_EQ(kdv::gdsBeginNumberedGroup(9), 0);
    // 70000 doesn't fit in 16 bits, so the list has to keep full 32-bit values.
    int32_t values[3] = {1, -1, 70000};
    ASSERT_EQ(kdv::gdsBeginIntList(values, 3), 0);
    ASSERT_EQ(kdv::gdsEndIntList(), 0);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_NUMVALUETEXT, GDS_PATHTYPE, GDS_UINTEGER, GDS_USTRING,
                                           GDS_ENDEL, kdv::KDV_NUMTEXT, GDS_UINTEGER, GDS_USTRING, GDS_ENDEL,
                                           GDS_LAYERNAME, GDS_UINTEGER, GDS_USTRING, GDS_ENDEL, GDS_GROUP,
                                           GDS_UINTEGER, GDS_BGNLIST, GDS_INT32VALUES, GDS_ENDLIST}));
    ASSERT_EQ(rs.size(), 18u);
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{-2});
    EXPECT_EQ(streamInt16s(rs[2]), std::vector<int>{3});
    // A 4-byte header, three letters and the pad that keeps record lengths even.
    EXPECT_EQ(rs[3].length, 8);  // "odd" and its pad byte
    EXPECT_EQ(streamText(rs[3]), "odd");
    EXPECT_EQ(streamText(rs[7]), "even");
    EXPECT_EQ(streamInt16s(rs[10]), std::vector<int>{12});
    EXPECT_EQ(streamInt16s(rs[14]), std::vector<int>{9});
    EXPECT_EQ(rs[16].length, 16);
    EXPECT_EQ(streamInt32s(rs[16]), (Ints{1, -1, 70000}));
}

TEST_F(KdvRecords, DeltaBoundaryBytesAndFallback)
{
    // The first point is too large for 16 bits but the steps between points are small, which is
    // what the delta form needs.
    int32_t small[8] = {100000, -5, 100010, -5, 100010, 300, 99000, 300};
    // The step of 40000 exceeds 32767, the largest that 16 bits hold, so this boundary falls back
    // to a plain XY record.
    int32_t wide[8] = {0, 0, 40000, 0, 40000, 10, 0, 10};
    ASSERT_EQ(kdv::gdsWriteBoundaryDelta(small, 4, 2, 1, 0, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsWriteBoundaryDelta(wide, 4, 2, 1, 0, 0, nullptr), 0);
    auto rs = close();
    ASSERT_EQ(rs.size(), 10u);
    const StreamRecord &d = rs[3];
    ASSERT_EQ(d.type, GDS_XYDELTA16);
    EXPECT_EQ(d.dataType, 0xFF);
    // The first point takes 8 bytes and the three steps 4 bytes each; with the header that is 24.
    EXPECT_EQ(d.length, 4 * 4 + 8);
    // First point in memory order, then the steps 10,0  0,305  -10,-305 (to the first
    // point, which replaces the last).
    EXPECT_EQ(d.data, (Bytes{0xA0, 0x86, 0x01, 0x00, 0xFB, 0xFF, 0xFF, 0xFF,  //
                             0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31, 0x01,  //
                             0xF6, 0xFF, 0xCF, 0xFE}));
    // Adding up the steps must lead back to the start: 100010 - 10 is 100000 and 300 - 305 is -5.
    EXPECT_EQ(streamPoints(d), (Ints{100000, -5, 100010, -5, 100010, 300, 100000, -5}));
    EXPECT_EQ(rs[8].type, GDS_XY);
    EXPECT_EQ(streamPoints(rs[8]), (Ints{0, 0, 40000, 0, 40000, 10, 0, 0}));
}

TEST_F(KdvRecords, DeltaBoundaryOfManyPointsIsChunked)
{
    // Five points more than one record takes, so that a short second record is needed.
    const int n = kdv::KDV_XY_POINTS + 5;
    std::vector<double> pts;
    for (int i = 0; i < n; i++) {
        // Coordinates are given in user units of 0.001, so point i lands on x = i in the file and
        // y switches between 0 and 2.
        pts.push_back(i * 0.001);
        pts.push_back((i % 2) * 0.002);
    }
    ASSERT_EQ(kdv::gdsWriteBoundaryDeltaD(pts.data(), n, 1, 0, 0, 0), 0);
    auto rs = close();
    std::vector<const StreamRecord *> chunks;
    for (const StreamRecord &r : rs)
        if (r.type == GDS_XYDELTA16) chunks.push_back(&r);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0]->length, 4 * kdv::KDV_XY_POINTS + 8);
    // The second record starts with a full 8-byte point again and can be decoded without the
    // first. Its five points take 8 bytes and four steps of 4, plus the header.
    EXPECT_EQ(chunks[1]->length, 4 * 5 + 8);
    Ints last = streamPoints(*chunks[1]);
    ASSERT_EQ(last.size(), 10u);
    // No point is repeated between the records: the first ends at x = KDV_XY_POINTS - 1 and this
    // one goes on at the next.
    EXPECT_EQ(last[0], kdv::KDV_XY_POINTS);
    EXPECT_EQ(last[8], 0);  // closed on the first point
    EXPECT_EQ(last[9], 0);
}

TEST_F(KdvRecords, BoxClosesAndCarriesItsSixthPoint)
{
    // The fifth point, 99,99, is overwritten by the first to close the box. The sixth, -7,8, isn't
    // part of the outline.
    int32_t pts[12] = {0, 0, 10, 0, 10, 5, 0, 5, 99, 99, -7, 8};
    ASSERT_EQ(kdv::gdsWriteBox(pts, 6, 3, 4, 0x60, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsWriteBox(pts, 4, 3, 4, 0x21, 55, nullptr), 0);
    // 0x40 asks for the sixth point to be carried along, so four points are refused before a
    // record is written.
    EXPECT_EQ(kdv::gdsWriteBox(pts, 4, 3, 4, 0x40, 0, nullptr), 1);  // no sixth point
    auto rs = close();
    EXPECT_EQ(types(rs),
              (std::vector<int>{kdv::KDV_BOX, GDS_LAYER, kdv::KDV_BOXTYPE, GDS_XY, GDS_PROPATTR,
                                GDS_PROPVALUE, GDS_ENDEL, kdv::KDV_BOX, GDS_LAYER, kdv::KDV_BOXTYPE, GDS_XY,
                                GDS_PROPATTR, GDS_PROPVALUE, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 14u);
    EXPECT_EQ(streamInt16s(rs[2]), std::vector<int>{4});
    EXPECT_EQ(streamPoints(rs[3]), (Ints{0, 0, 10, 0, 10, 5, 0, 5, 0, 0}));
    EXPECT_EQ(streamInt16s(rs[4]), std::vector<int>{0x40});
    // The property's value comes first, here 0, and the sixth point follows it in the same record.
    EXPECT_EQ(streamInt32s(rs[5]), (Ints{0, -7, 8}));
    // The attribute 0x21 is stored as 1, and 0x60 above as 0x40: the 0x20 bit is dropped in both.
    EXPECT_EQ(streamInt16s(rs[11]), std::vector<int>{1});
    EXPECT_EQ(streamInt32s(rs[12]), Ints{55});
}

TEST_F(KdvRecords, CirclesAndArcsByPoints)
{
    int32_t c[2] = {100, 200};
    // The radius is in database units and its sign is ignored: -250 becomes 250 * 0.001 = 0.25 in
    // the MAG record. Of the arguments 1 and 2, the first is written as the data type and the
    // second as the layer.
    ASSERT_EQ(kdv::gdsWriteCircleDbu(c, -250.0, 1, 2, 0, 10, 7, 3, nullptr), 0);
    // The third point lies 1000 units from the first, by the root of 600 squared plus 800 squared,
    // which agrees with the magnitude of 1.0 checked below.
    int32_t arc[6] = {0, 0, 300, 400, 600, 800};
    ASSERT_EQ(kdv::gdsWriteArcByPoints(arc, 3, 5, 6, 1, 20, 123.5, 0, 0, nullptr), 0);
    int32_t two[4] = {0, 0, 1, 1};
    // An arc needs three points; with two the call returns 1 and adds nothing to the file.
    EXPECT_EQ(kdv::gdsWriteArcByPoints(two, 2, 5, 6, 1, 20, 0, 0, 0, nullptr), 1);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{GDS_CIRCLE, GDS_LAYER, GDS_DATATYPE, GDS_PATHTYPE, GDS_WIDTH,
                                           GDS_MAG, GDS_XY, GDS_PROPATTR, GDS_PROPVALUE, GDS_ENDEL,
                                           kdv::KDV_ARCPOINTS, GDS_LAYER, GDS_DATATYPE, GDS_PATHTYPE,
                                           GDS_WIDTH, GDS_MAG, GDS_ANGLE, GDS_XY, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 19u);
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{2});
    EXPECT_EQ(streamInt16s(rs[2]), std::vector<int>{1});
    EXPECT_NEAR(streamReals(rs[5])[0], 0.25, 1e-12);
    EXPECT_EQ(streamPoints(rs[6]), (Ints{100, 200}));
    EXPECT_NEAR(streamReals(rs[15])[0], 1.0, 1e-12);  // 1000 units of 0.001
    EXPECT_DOUBLE_EQ(streamReals(rs[16])[0], 123.5);
    EXPECT_EQ(streamPoints(rs[17]), (Ints{0, 0, 300, 400, 600, 800}));
}

TEST_F(KdvRecords, TextRecords)
{
    double pos[2] = {1.0, -2.0};
    // Position and width are in user units: 1.0 becomes 1000, and 0.0025 becomes 2.5 units. The
    // angle of -30 is brought into the full circle as 330.
    ASSERT_EQ(kdv::gdsWriteTextD("HELLO", pos, 4, 5, 3, 2, 1, 0, 0.0025, 1, 1, 0.0, -30.0, 0, 0), 0);
    int32_t p[2] = {7, 8};
    // Here position and width are already in database units. The angle of 725 loses two full turns
    // and becomes 5.
    ASSERT_EQ(kdv::gdsWriteText("AB", p, 4, 5, 7, 3, 3, 1, 9, 0, 0, 2.0, 725.0, 6, 66), 0);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_TEXT, GDS_LAYER, kdv::KDV_TEXTTYPE, kdv::KDV_PRESENTATION,
                                           GDS_PATHTYPE,  GDS_WIDTH, GDS_STRANS,        GDS_MAG,
                                           GDS_ANGLE,     GDS_XY,    GDS_STRING,        GDS_ENDEL,
                                           kdv::KDV_TEXT, GDS_LAYER, kdv::KDV_TEXTTYPE, kdv::KDV_PRESENTATION,
                                           GDS_PATHTYPE,  GDS_WIDTH, GDS_STRANS,        GDS_MAG,
                                           GDS_ANGLE,     GDS_XY,    GDS_STRING,        GDS_PROPATTR,
                                           GDS_PROPVALUE, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 26u);
    EXPECT_EQ(streamInt16s(rs[3]), std::vector<int>{3 * 16 + 2 * 4 + 1});
    EXPECT_EQ(streamInt32s(rs[5]), Ints{3});  // 2.5 units rounded up
    // Both flags set the top two bits. The value is read as a signed 16-bit number, so it is cast
    // before the comparison.
    EXPECT_EQ((uint16_t)streamInt16s(rs[6])[0], 0xC000);
    EXPECT_DOUBLE_EQ(streamReals(rs[7])[0], 1.0);  // a zero magnification is taken as 1
    EXPECT_DOUBLE_EQ(streamReals(rs[8])[0], 330.0);
    EXPECT_EQ(streamPoints(rs[9]), (Ints{1000, -2000}));
    // A header of 4, five letters and one pad byte.
    EXPECT_EQ(rs[10].length, 10);
    EXPECT_EQ(streamText(rs[10]), "HELLO");
    // 7 * 16 + 3 * 4 + 3 is 127, one bit more than the field holds, and the mask leaves 63.
    EXPECT_EQ(streamInt16s(rs[15]), std::vector<int>{(7 * 16 + 3 * 4 + 3) & 0x3F});
    EXPECT_EQ(streamInt16s(rs[18]), std::vector<int>{0});
    EXPECT_DOUBLE_EQ(streamReals(rs[19])[0], 2.0);
    EXPECT_DOUBLE_EQ(streamReals(rs[20])[0], 5.0);
    EXPECT_EQ(streamInt32s(rs[24]), Ints{66});
}

TEST_F(KdvRecords, NodesAndTheirCounts)
{
    // Holds 51 points so that the largest count below stays inside the array. The first point
    // differs from the rest, which shows that output starts at the beginning.
    std::vector<int32_t> pts(2 * 51, 3);
    pts[0] = 11;
    pts[1] = 12;
    // Counts of 0 and 51 return 2, unlike the 1 that other writers in these tests return for a
    // refusal.
    EXPECT_EQ(kdv::gdsWriteNode(pts.data(), 0, 1, 2, 0, 0, nullptr), 2);
    EXPECT_EQ(kdv::gdsWriteNode(pts.data(), 2, 1, 2, 0, 0, nullptr), 0);
    EXPECT_EQ(kdv::gdsWriteNode(pts.data(), 51, 1, 2, 0, 0, nullptr), 2);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_NODE, GDS_LAYER, kdv::KDV_NODETYPE, GDS_XY, GDS_ENDEL,
                                           kdv::KDV_NODE, GDS_LAYER, kdv::KDV_NODETYPE, GDS_XY, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 10u);
    EXPECT_EQ(streamInt16s(rs[2]), std::vector<int>{2});
    EXPECT_EQ(streamPoints(rs[3]), (Ints{11, 12}));
}

TEST_F(KdvRecords, ArrayByPointsAndPlacementTail)
{
    char name[] = "CELL";
    int32_t three[6] = {1, 2, 301, 2, 1, 502};
    // The column count of 0 is raised to 1, as the stored pair 1, 5 shows. A magnification of 1.0
    // gets no MAG record, and -90 degrees is written as 270.
    ASSERT_EQ(kdv::gdsWriteARefPoints(name, three, 0, 5, 1.0, -90.0, 1, 0, 0), 0);
    int32_t pt[2] = {-3, 4};
    // Writes the closing part of a placement, from the angle to ENDEL, without a record that opens
    // an element.
    ASSERT_EQ(kdv::gdsWritePlacementTail(-90.0, 17, pt, 1), 0);
    auto rs = close();
    EXPECT_EQ(types(rs), (std::vector<int>{kdv::KDV_AREF, GDS_SNAME, GDS_STRANS, GDS_ANGLE, kdv::KDV_COLROW,
                                           GDS_XY, GDS_ENDEL, GDS_ANGLE, GDS_WIDTH, GDS_XY, GDS_ENDEL}));
    ASSERT_EQ(rs.size(), 11u);
    // The single flag given sets the top bit alone.
    EXPECT_EQ((uint16_t)streamInt16s(rs[2])[0], 0x8000);
    EXPECT_DOUBLE_EQ(streamReals(rs[3])[0], 270.0);
    EXPECT_EQ(streamInt16s(rs[4]), (std::vector<int>{1, 5}));
    // The three points are stored just as passed, not scaled by the column and row counts.
    EXPECT_EQ(streamInt32s(rs[5]), (Ints{1, 2, 301, 2, 1, 502}));
    EXPECT_DOUBLE_EQ(streamReals(rs[7])[0], 270.0);
    EXPECT_EQ(streamInt32s(rs[8]), Ints{17});
    EXPECT_EQ(streamPoints(rs[9]), (Ints{-3, 4}));
}

TEST_F(KdvRecords, ListFormsCarryTheirValueLists)
{
    double pts[8] = {0, 0, 0.01, 0, 0.01, 0.01, 0, 0.01};
    int32_t list[3] = {4, 5, 6};
    // The attribute 0x23 is stored as 3, the same dropping of 0x20 as with the boxes.
    ASSERT_EQ(kdv::gdsWriteBoundaryListD(pts, 4, 1, 0, 0x23, 3, list), 0);
    // The count of 2 limits what is taken from the three-element list, so 4 and 5 are stored. The
    // width of 0.004 becomes 4 units.
    ASSERT_EQ(kdv::gdsWritePathListD(pts, 3, 1, 0, 0.004, 2, 8, 2, list), 0);
    double c[2] = {0.5, 0.5};
    ASSERT_EQ(kdv::gdsWriteCircleListD(c, 0.2, 0, 1, 0, 0.001, 9, 1, list), 0);
    auto rs = close();
    std::vector<std::pair<int, Ints>> props;
    // Pairs an attribute with the record right after it, which holds its values; the loop stops
    // one short so that this record exists.
    for (size_t i = 0; i + 1 < rs.size(); i++)
        if (rs[i].type == GDS_PROPATTR) props.push_back({streamInt16s(rs[i])[0], streamInt32s(rs[i + 1])});
    EXPECT_EQ(props, (std::vector<std::pair<int, Ints>>{{3, {4, 5, 6}}, {8, {4, 5}}, {9, {4}}}));
    // The path's width comes before the circle's in the file, so the first match is the path's.
    const StreamRecord *width = first(rs, GDS_WIDTH);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(streamInt32s(*width), Ints{4});
}

// The engine's reader decodes what these writers write.
TEST_F(KdvRecords, ReaderRoundTrip)
{
    const char *names[1] = {"NET"};
    int32_t a[1] = {1}, b[1] = {2}, c[1] = {3};
    ASSERT_EQ(kdv::gdsWriteLabelBlock("LBL", 0.0, nullptr, 1, a, b, c, names), 0);
    int32_t corner1[2] = {5, 6}, corner2[2] = {-5, -6};
    ASSERT_EQ(kdv::gdsPushWindow(corner1, corner2), 0);
    int32_t small[8] = {10, 10, 20, 10, 20, 20, 10, 20};
    ASSERT_EQ(kdv::gdsWriteBoundaryDelta(small, 4, 1, 0, 0, 0, nullptr), 0);
    // Closed directly and not through close(), because the reader is to work on the finished file.
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);

    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(kdv::gdsrInit(), 0);
    kdv::gdsrOpenFile(f);
    std::vector<int> seen;
    int type;
    // A negative type also ends the loop. The check after it tells a proper end from a read that
    // failed.
    while ((type = kdv::gdsrReadRecord()) >= 0 && type != GDS_ENDLIB) {
        seen.push_back(type);
        const kdv::GdsReader &r = kdv::gGdsReader;
        if (type == GDS_STRANS) {
            EXPECT_EQ(r.bits[0], 0x30);
        }
        if (type == GDS_INT32VALUES) {
            // Written in memory order, yet reported as plain 16-bit integers, so a caller has to
            // know that the values lie packed in int32s.
            EXPECT_EQ(r.dataType, GDS_DT_INT16);
            EXPECT_EQ(r.count, 4);
            int16_t v[4];
            std::memcpy(v, r.int32s.data(), sizeof v);
            EXPECT_EQ(v[0], 1);
            EXPECT_EQ(v[1], 2);
            EXPECT_EQ(v[2], 3);
            // The fourth value is the length of the name "NET".
            EXPECT_EQ(v[3], 3);
        }
        if (type == kdv::KDV_PUSHWINDOW) {
            ASSERT_EQ(r.count, 4);
            EXPECT_EQ(std::vector<int32_t>(r.int32s.begin(), r.int32s.begin() + 4), (Ints{-5, -6, 5, 6}));
        }
    }
    // The reader is released before the stream it reads from is closed.
    kdv::gdsrFree();
    std::fclose(f);
    EXPECT_EQ(type, GDS_ENDLIB);
    // The whole file is read here, so the library's four opening records, 0 to 3, come first,
    // unlike in the lists that close() returns.
    std::vector<int> want{0,
                          1,
                          2,
                          3,
                          kdv::KDV_LABELBLOCK,
                          GDS_STRANS,
                          GDS_STRING,
                          GDS_INT32VALUES,
                          GDS_USTRING,
                          GDS_ENDEL,
                          kdv::KDV_PUSHWINDOW,
                          GDS_ENDEL,
                          GDS_BOUNDARY,
                          GDS_LAYER,
                          GDS_DATATYPE,
                          GDS_XYDELTA16,
                          GDS_ENDEL};
    EXPECT_EQ(seen, want);
}

}  // namespace
