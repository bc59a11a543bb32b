// ulmeck through the program: union, difference, sizing with round joins, windows, pieces,
// hole-free output, nesting levels, reversal, and its log's four sections.
#include <gtest/gtest.h>
#include <clipper.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/test_support.h"

namespace {

using ulmeck::FlatLibrary;
using ulmeck::Points;

// Squares in database units of 0.001 user units.
Points square(int x1, int y1, int x2, int y2) { return {x1, y1, x2, y1, x2, y2, x1, y2}; }

// Merges the polygons with a nonzero union before measuring, so pieces that overlap or share an
// edge count once. Clipper gives outer contours a positive and holes a negative area, so the plain
// sum is the net area, whatever way the input was wound.
double area(const std::vector<Points> &polygons)
{
    ClipperLib::Paths paths;
    for (const Points &p : polygons) {
        ClipperLib::Path q;
        // Testing i + 1 keeps the pair read in range; an empty polygon gives an empty path.
        for (size_t i = 0; i + 1 < p.size(); i += 2) q.push_back(ClipperLib::IntPoint(p[i], p[i + 1]));
        paths.push_back(q);
    }
    ClipperLib::Paths merged;
    ClipperLib::Clipper c;
    c.AddPaths(paths, ClipperLib::ptSubject, true);
    c.Execute(ClipperLib::ctUnion, merged, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double a = 0;
    for (const ClipperLib::Path &p : merged) a += ClipperLib::Area(p);
    // One database unit is 0.001 user units, so a 1000 x 1000 square gives 1e6 * 1e-6 = 1.0.
    return a * 1e-6;  // square user units
}

// A test goes through input(), which writes g.gds, run(), which turns it into o.gbs and o.log, and
// output(), which reads o.gbs back. The names are fixed, so a second run in one test reuses the
// same output paths.
class Ulmeck : public ::testing::Test {
protected:
    vtsupport::TempDir dir{"ulmeck-"};
    std::string p(const char *name) const { return dir.path() + "/" + name; }
    void input(const std::vector<std::pair<int, Points>> &shapes)
    {
        FlatLibrary lib;
        for (const auto &s : shapes) lib.on(s.first).push_back(s.second);
        std::string error;
        ASSERT_TRUE(ulmeck::ulmWriteGds(p("g.gds"), "TOP", lib, error)) << error;
    }
    // Input, output and structure name come first; the caller adds the layer list, the expression
    // and the options, in that order.
    int run(std::vector<std::string> args)
    {
        std::vector<std::string> argv = {std::string(VELTO_TEST_BIN_DIR) + "/ulmeck", p("g.gds"), p("o.gbs"),
                                         "TOP"};
        argv.insert(argv.end(), args.begin(), args.end());
        return vtsupport::runTool(argv, p("stdout.txt"));
    }
    // EXPECT is used here because gtest's ASSERT macros need a function returning void.
    FlatLibrary output()
    {
        FlatLibrary lib;
        std::string error;
        EXPECT_TRUE(ulmeck::ulmReadGds(p("o.gbs"), "TOP", lib, error)) << error;
        return lib;
    }
};

TEST_F(Ulmeck, GrowingAUnitSquareRoundsItsCorners)
{
    input({{1, square(0, 0, 1000, 1000)}});
    ASSERT_EQ(
        run({"1", "+1", "-incrsizing:0.1", "-smoothing:0.0", "-sliver:0.00001", "-emblevel", "-thrnum:1"}),
        0);
    FlatLibrary out = output();
    // Growing by 0.1 on each side gives 1.2 * 1.2 = 1.44. A round join loses 0.01 * (1 - pi/4) of
    // each 0.1 x 0.1 corner, (4 - pi) * 0.01 = 0.0086 for the four, leaving about 1.4314. The 0.1
    // % tolerance below leaves room for arcs made of chords.
    double want = 1.44 - (4 - M_PI) * 0.01;
    EXPECT_NEAR(area(out.on(1)), want, want * 0.001);
    std::string log = vtsupport::readFile(p("o.log"));
    EXPECT_NE(log.find("Layer counts/per job:\n---------------------\n1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Pentax safe layer:\n------------------\n-1\nError layer:\n------------\n-1\n"),
              std::string::npos);
    EXPECT_NE(log.find("option -sliver:0.00001"), std::string::npos);
}

TEST_F(Ulmeck, ExpressionsFillTheirLayers)
{
    // Layers 1 and 3 paint, layer 2 a scratch square inside layer 1.
    input({{1, square(0, 0, 1000, 1000)}, {2, square(250, 250, 750, 750)}, {3, square(2000, 0, 3000, 500)}});
    // Expressions pair with the layer list by position, so the empty one in the middle leaves
    // layer 2 with area 0. The difference gives 1 - 0.25 = 0.75 plus 0.5 from layer 3. The window
    // keeps x from 0.5 to 2.5: half of the first square and 0.5 x 0.5 of the third. The margin
    // case expects the 3 x 3 surroundings less the square, 9 - 1.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<int, double>> areas;
    } cases[] = {
        {{"1;2;3", "+1;;+3", "-leonov"}, {{1, 1.0}, {2, 0.0}, {3, 0.5}}},
        {{"1", "+1-2+3", "-leonov"}, {{1, 0.75 + 0.5}}},
        {{"1;3", "p1;p3"}, {{1, 1.0}, {3, 0.5}}},
        {{"1", "+1+3", "-window:0.5,0,2.5,1"}, {{1, 0.5 + 0.25}}},
        {{"1", "+1", "-margin:1,1"}, {{1, 9.0 - 1.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[1]);
        ASSERT_EQ(run(c.args), 0);
        FlatLibrary out = output();
        for (const auto &[layer, a] : c.areas) EXPECT_NEAR(area(out.on(layer)), a, 1e-9) << layer;
    }
}

TEST_F(Ulmeck, PiecesAreHoleFreeAndBounded)
{
    input({{1, square(0, 0, 1000, 1000)}, {2, square(250, 250, 750, 750)}});
    ASSERT_EQ(run({"1", "+1-2", "-maxpts:5", "-leonov"}), 0);
    FlatLibrary out = output();
    std::vector<Points> &pieces = out.on(1);
    // The frame has eight corners and a hole, so one piece of at most five points cannot hold it.
    ASSERT_GT(pieces.size(), 1u);
    for (const Points &piece : pieces) EXPECT_LE(piece.size() / 2, 5u);
    EXPECT_NEAR(area(pieces), 0.75, 1e-9);
}

TEST_F(Ulmeck, NestingLevelsBecomeLayers)
{
    input({{1, square(0, 0, 1000, 1000)}, {2, square(250, 250, 750, 750)}});
    ASSERT_EQ(run({"1", "+1-2", "-emblevel"}), 0);
    FlatLibrary out = output();
    // Both outlines are expected as filled shapes: the outer one with its full 1.0 and the hole as
    // 0.25 on the next layer, not the 0.75 of the difference.
    EXPECT_NEAR(area(out.on(1)), 1.0, 1e-9);
    EXPECT_NEAR(area(out.on(2)), 0.25, 1e-9);
    EXPECT_NE(vtsupport::readFile(p("o.log")).find("Layer counts/per job:\n---------------------\n2\n"),
              std::string::npos);
}

TEST_F(Ulmeck, PolygonWindowsClip)
{
    input({{1, square(0, 0, 1000, 1000)}});
    // The three points, in user units, are a triangle covering half of the unit square.
    vtsupport::writeFile(p("w.txt"), "1\n3\n0 0\n1 0\n0 1\n");
    ASSERT_EQ(run({"1", "+1", "-clip:" + p("w.txt")}), 0);
    EXPECT_NEAR(area(output().on(1)), 0.5, 1e-9);
}

TEST_F(Ulmeck, FailuresLeaveNoOutput)
{
    EXPECT_NE(run({"1", "+1"}), 0);  // no input written
    EXPECT_FALSE(vtsupport::exists(p("o.gbs")));
    // Written only now, so that the first run fails for want of input and the later ones for their
    // arguments.
    input({{1, square(0, 0, 1000, 1000)}});
    EXPECT_NE(run({}), 0);
    EXPECT_NE(run({"1", "+1", "-clip:" + p("none.txt")}), 0);
    EXPECT_FALSE(vtsupport::exists(p("o.gbs")));
    EXPECT_FALSE(vtsupport::exists(p("o.log")));
}
}  // namespace
