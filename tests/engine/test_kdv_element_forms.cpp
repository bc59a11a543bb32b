// The KDV writer's user-unit and value-list forms of its arc-by-points, box, node and text
// writers: the records each writes, read back with the test-side record dumper, and the same
// element bytes as the database-unit form given the converted values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/kdv_writer.h"
#include "tests/common/stream_dump.h"
#include "tests/engine/kdv_library_test.h"

namespace {

using Ints = std::vector<int32_t>;
using Types = std::vector<int>;

using KdvElementForms = KdvLibraryTest;

// The refused calls run before the stream is closed, so the exact record list taken afterwards
// also proves that they left nothing behind.
TEST_F(KdvElementForms, ArcByPointsInUserUnits)
{
    // A 3-4-5 triangle: the first-to-third distance is 1000 database units, one user unit.
    const double pts[6] = {0.0, 0.0, 0.3, 0.4, 0.6, 0.8};
    // A list of two values goes out as one property value record under the attribute passed just
    // before it, here 7.
    const int32_t values[2] = {11, -12};
    ASSERT_EQ(kdv::gdsWriteArcByPointsD(pts, 3, 5, 6, 1, 0.0025, 45.5, 7, 2, values), 0);
    // Fewer than three points: refused, nothing written.
    EXPECT_EQ(kdv::gdsWriteArcByPointsD(pts, 2, 5, 6, 1, 0.0025, 0.0, 0, 0, nullptr), 1);
    EXPECT_EQ(kdv::gdsWriteArcByPointsD(nullptr, 3, 5, 6, 1, 0.0025, 0.0, 0, 0, nullptr), 1);
    // Closing ends the stream and hands back its records, so every write of the test has to come
    // before it.
    auto rs = close();
    ASSERT_EQ(types(rs), (Types{kdv::KDV_ARCPOINTS, GDS_LAYER, GDS_DATATYPE, GDS_PATHTYPE, GDS_WIDTH, GDS_MAG,
                                GDS_ANGLE, GDS_XY, GDS_PROPATTR, GDS_PROPVALUE, GDS_ENDEL}));
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{5});
    EXPECT_EQ(streamInt16s(rs[2]), std::vector<int>{6});
    EXPECT_EQ(streamInt16s(rs[3]), std::vector<int>{1});
    EXPECT_EQ(streamInt32s(rs[4]), Ints{3});  // 2.5 units rounded up
    // The magnification record of this element carries the first-to-third distance in user units:
    // 0.6 and 0.8 give 1.0. It is a computed value, hence the tolerance.
    EXPECT_NEAR(streamReals(rs[5])[0], 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(streamReals(rs[6])[0], 45.5);
    // One user unit is 1000 database units, so 0.3 is stored as 300.
    EXPECT_EQ(streamPoints(rs[7]), (Ints{0, 0, 300, 400, 600, 800}));
    EXPECT_EQ(streamInt16s(rs[8]), std::vector<int>{7});
    EXPECT_EQ(streamInt32s(rs[9]), (Ints{11, -12}));
}

TEST_F(KdvElementForms, BoxInUserUnitsClosesItsCornersAndKeepsTheSixthPoint)
{
    // Four corners of a 10 by 5 box in database units, left open: the writer has to add the
    // closing point.
    const double corners[8] = {0.0, 0.0, 0.01, 0.0, 0.01, 0.005, 0.0, 0.005};
    ASSERT_EQ(kdv::gdsWriteBoxD(corners, 4, 3, 4, 0x21, 55), 0);
    // With bit 0x40 the sixth point goes into the property; points past the sixth are not read.
    const double six[14] = {0.0, 0.0, 0.01, 0.0, 0.01, 0.005, 0.0, 0.005, 0.0, 0.0, -0.007, 0.008, 9.0, 9.0};
    ASSERT_EQ(kdv::gdsWriteBoxD(six, 7, 3, 4, 0x60, 0), 0);
    // Three corners are too few and a null array is refused; both return 1, and the count of two
    // elements below shows that neither wrote a box.
    EXPECT_EQ(kdv::gdsWriteBoxD(corners, 3, 3, 4, 0, 0), 1);
    EXPECT_EQ(kdv::gdsWriteBoxD(nullptr, 4, 3, 4, 0, 0), 1);
    auto els = elements(close());
    ASSERT_EQ(els.size(), 2u);
    const Types boxTypes = {kdv::KDV_BOX, GDS_LAYER,     kdv::KDV_BOXTYPE, GDS_XY,
                            GDS_PROPATTR, GDS_PROPVALUE, GDS_ENDEL};
    // One box was given as four open corners and the other as seven points, yet both must store
    // the same five-point closed outline.
    for (const auto &el : els) {
        ASSERT_EQ(types(el), boxTypes);
        EXPECT_EQ(streamInt16s(el[1]), std::vector<int>{3});
        EXPECT_EQ(streamInt16s(el[2]), std::vector<int>{4});
        EXPECT_EQ(streamPoints(el[3]), (Ints{0, 0, 10, 0, 10, 5, 0, 5, 0, 0}));
    }
    // The flags 0x21 come back as attribute 1, and 0x60 as 0x40 below: bit 0x20 is not stored in
    // the attribute.
    EXPECT_EQ(streamInt16s(els[0][4]), std::vector<int>{1});
    EXPECT_EQ(streamInt32s(els[0][5]), Ints{55});
    EXPECT_EQ(streamInt16s(els[1][4]), std::vector<int>{0x40});
    // The value argument, 0, comes first, followed by the sixth point converted to database units:
    // -0.007 and 0.008 become -7 and 8.
    EXPECT_EQ(streamInt32s(els[1][5]), (Ints{0, -7, 8}));
}

TEST_F(KdvElementForms, NodeInUserUnitsWritesItsFirstPoint)
{
    std::vector<double> pts(2 * 51);
    // The coordinates run 0.011, 0.012, 0.013 and so on, all different, so the stored 11, 12 can
    // only be the first point.
    for (size_t i = 0; i < pts.size(); i++) pts[i] = 0.001 * (double)(i + 11);
    ASSERT_EQ(kdv::gdsWriteNodeD(pts.data(), 2, 1, 2, 9, 99), 0);
    // More than 50 points: written, and said with 2; no point: 2 and nothing written.
    EXPECT_EQ(kdv::gdsWriteNodeD(pts.data(), 51, 1, 2, 0, 0), 2);
    EXPECT_EQ(kdv::gdsWriteNodeD(pts.data(), 0, 1, 2, 0, 0), 2);
    EXPECT_EQ(kdv::gdsWriteNodeD(nullptr, 1, 1, 2, 0, 0), 2);
    auto els = elements(close());
    // Four calls but two elements: the return value 2 alone does not tell a node that was written
    // from one that was not.
    ASSERT_EQ(els.size(), 2u);
    ASSERT_EQ(types(els[0]), (Types{kdv::KDV_NODE, GDS_LAYER, kdv::KDV_NODETYPE, GDS_XY, GDS_PROPATTR,
                                    GDS_PROPVALUE, GDS_ENDEL}));
    EXPECT_EQ(streamInt16s(els[0][1]), std::vector<int>{1});
    EXPECT_EQ(streamInt16s(els[0][2]), std::vector<int>{2});
    EXPECT_EQ(streamPoints(els[0][3]), (Ints{11, 12}));
    EXPECT_EQ(streamInt16s(els[0][4]), std::vector<int>{9});
    EXPECT_EQ(streamInt32s(els[0][5]), Ints{99});
    // With attribute 0 the property pair is left out altogether.
    ASSERT_EQ(types(els[1]), (Types{kdv::KDV_NODE, GDS_LAYER, kdv::KDV_NODETYPE, GDS_XY, GDS_ENDEL}));
    EXPECT_EQ(streamPoints(els[1][3]), (Ints{11, 12}));
}

TEST_F(KdvElementForms, TextWithAValueList)
{
    // The list form takes its position in database units, so these numbers reach the coordinate
    // record unchanged.
    const int32_t p[2] = {-7, 8};
    const int32_t values[3] = {1, 2, 3};
    // The list form keeps a zero magnification as given (the user-unit forms make it 1).
    ASSERT_EQ(kdv::gdsWriteTextList("LIST", p, 4, 5, 2, 1, 2, 1, 9, 1, 0, 0.0, -90.0, 6, 3, values), 0);
    auto rs = close();
    ASSERT_EQ(types(rs), (Types{kdv::KDV_TEXT, GDS_LAYER, kdv::KDV_TEXTTYPE, kdv::KDV_PRESENTATION,
                                GDS_PATHTYPE, GDS_WIDTH, GDS_STRANS, GDS_MAG, GDS_ANGLE, GDS_XY, GDS_STRING,
                                GDS_PROPATTR, GDS_PROPVALUE, GDS_ENDEL}));
    EXPECT_EQ(streamInt16s(rs[1]), std::vector<int>{4});
    EXPECT_EQ(streamInt16s(rs[2]), std::vector<int>{5});
    // The three presentation arguments 2, 1, 2 are packed into one word: 32 + 4 + 2 = 38.
    EXPECT_EQ(streamInt16s(rs[3]), std::vector<int>{2 * 16 + 1 * 4 + 2});
    EXPECT_EQ(streamInt16s(rs[4]), std::vector<int>{1});
    EXPECT_EQ(streamInt32s(rs[5]), Ints{9});
    // The flag pair 1, 0 sets the top bit. The cast keeps the comparison right when the 16-bit
    // value is read as negative.
    EXPECT_EQ((uint16_t)streamInt16s(rs[6])[0], 0x8000);
    EXPECT_DOUBLE_EQ(streamReals(rs[7])[0], 0.0);
    // The angle is brought into the range of one turn: -90 is stored as 270.
    EXPECT_DOUBLE_EQ(streamReals(rs[8])[0], 270.0);
    EXPECT_EQ(streamPoints(rs[9]), (Ints{-7, 8}));
    EXPECT_EQ(streamText(rs[10]), "LIST");
    EXPECT_EQ(streamInt16s(rs[11]), std::vector<int>{6});
    EXPECT_EQ(streamInt32s(rs[12]), (Ints{1, 2, 3}));
}

TEST_F(KdvElementForms, TextFromItsCoordinates)
{
    ASSERT_EQ(kdv::gdsWriteTextParts("PARTS", 1.0, -2.0, 4, 5, 3, 2, 1, 0, 0.0025, 0, 1, 0.0, 400.0, 0, 0),
              0);
    auto rs = close();
    ASSERT_EQ(types(rs),
              (Types{kdv::KDV_TEXT, GDS_LAYER, kdv::KDV_TEXTTYPE, kdv::KDV_PRESENTATION, GDS_PATHTYPE,
                     GDS_WIDTH, GDS_STRANS, GDS_MAG, GDS_ANGLE, GDS_XY, GDS_STRING, GDS_ENDEL}));
    // Here the arguments 3, 2, 1 pack to 48 + 8 + 1 = 57.
    EXPECT_EQ(streamInt16s(rs[3]), std::vector<int>{3 * 16 + 2 * 4 + 1});
    EXPECT_EQ(streamInt32s(rs[5]), Ints{3});  // 2.5 units rounded up
    // The flag pair 0, 1 sets the second-highest bit, where 1, 0 sets the highest.
    EXPECT_EQ((uint16_t)streamInt16s(rs[6])[0], 0x4000);
    EXPECT_DOUBLE_EQ(streamReals(rs[7])[0], 1.0);  // a zero magnification is taken as 1
    // 400 degrees is more than one turn and is stored as 400 - 360 = 40.
    EXPECT_DOUBLE_EQ(streamReals(rs[8])[0], 40.0);
    EXPECT_EQ(streamPoints(rs[9]), (Ints{1000, -2000}));
    EXPECT_EQ(streamText(rs[10]), "PARTS");
}

// Each form against the database-unit writer it stands for, given the converted values: the
// two elements must be the same bytes.
struct FormCase {
    // Shown in the failure messages, to tell which case broke.
    const char *name;
    // Both callables return the writer's status, 0 when the element was written.
    std::function<int()> form;
    std::function<int()> base;
};

// Each case writes its element twice in a row, first through the form and then through the base
// writer, into the same stream.
TEST_F(KdvElementForms, EachFormWritesTheBytesOfItsDatabaseUnitWriter)
{
    // The arrays are static so that the lambdas can use them without capturing anything.
    static const double arcD[6] = {0.011, -0.002, 0.3, 0.4, -0.6, 0.8};
    static const int32_t arcI[6] = {11, -2, 300, 400, -600, 800};
    static const double boxD[12] = {0, 0, 0.02, 0, 0.02, 0.01, 0, 0.01, 0, 0, 0.001, -0.002};
    static const int32_t boxI[12] = {0, 0, 20, 0, 20, 10, 0, 10, 0, 0, 1, -2};
    // The form is given two points, but the base writer gets just the first, since a node stores
    // no more than that.
    static const double nodeD[4] = {-0.013, 0.5, 1.0, 1.0};
    static const int32_t nodeI[2] = {-13, 500};
    static const int32_t textAt[2] = {1500, -250};
    // A list of one value must give the same record as the plain value 42 passed to the base
    // writer.
    static const int32_t one[1] = {42};
    const std::vector<FormCase> cases = {
        {"arc by points",
         [] { return kdv::gdsWriteArcByPointsD(arcD, 3, 1, 2, 0, 0.004, 10.0, 3, 0, nullptr); },
         [] { return kdv::gdsWriteArcByPoints(arcI, 3, 1, 2, 0, 4, 10.0, 3, 0, nullptr); }},
        {"box", [] { return kdv::gdsWriteBoxD(boxD, 6, 2, 3, 0x40, 0); },
         [] { return kdv::gdsWriteBox(boxI, 6, 2, 3, 0x40, 0, nullptr); }},
        {"node", [] { return kdv::gdsWriteNodeD(nodeD, 2, 6, 7, 5, 77); },
         [] { return kdv::gdsWriteNode(nodeI, 1, 6, 7, 5, 77, nullptr); }},
        {"text list of one value",
         [] { return kdv::gdsWriteTextList("T", textAt, 1, 2, 0, 0, 0, 0, 5, 0, 0, 2.0, 30.0, 4, 1, one); },
         [] { return kdv::gdsWriteText("T", textAt, 1, 2, 0, 0, 0, 0, 5, 0, 0, 2.0, 30.0, 4, 42); }},
        {"text parts",
         [] {
             return kdv::gdsWriteTextParts("P", 1.5, -0.25, 1, 2, 0, 0, 0, 0, 0.005, 0, 0, 0.0, 30.0, 0, 0);
         },
         [] {
             // This base writer also takes user units; the two calls differ only in passing the
             // position as an array or as two numbers.
             const double at[2] = {1.5, -0.25};
             return kdv::gdsWriteTextD("P", at, 1, 2, 0, 0, 0, 0, 0.005, 0, 0, 0.0, 30.0, 0, 0);
         }},
    };
    // The order of form before base fixes the pairing by index below, and a failed write stops the
    // test before the pairs could shift.
    for (const FormCase &c : cases) {
        ASSERT_EQ(c.form(), 0) << c.name;
        ASSERT_EQ(c.base(), 0) << c.name;
    }
    auto els = elements(close());
    ASSERT_EQ(els.size(), 2 * cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        // Elements 2i and 2i + 1 belong to case i: case 3, for example, owns elements 6 and 7.
        const auto &form = els[2 * i], &base = els[2 * i + 1];
        // Equal type lists also mean equal lengths, so the loop can index both elements with the
        // same k.
        ASSERT_EQ(types(form), types(base)) << cases[i].name;
        for (size_t k = 0; k < form.size(); k++) {
            EXPECT_EQ(form[k].dataType, base[k].dataType) << cases[i].name << ", record " << k;
            EXPECT_EQ(form[k].data, base[k].data) << cases[i].name << ", record " << k;
        }
    }
}

}  // namespace
