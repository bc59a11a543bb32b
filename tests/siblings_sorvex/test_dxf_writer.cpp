// The DXF writer's own pieces: triangles covering convex and concave outlines exactly, the
// names it makes valid, and the entities of a fill in each version.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "siblings/dxfout/dxf_writer.h"

namespace {

// Checks the triangulation by count and area, the name clean-up by examples, and the writer by
// counting entity names in the text it produces. dxfArea2 gives twice the area with a sign that
// depends on direction, hence the fabs and the halving here and in the tests.
double trianglesArea(const std::vector<std::array<dxf::Point, 3>> &t)
{
    double a = 0;
    for (const auto &tri : t) a += std::fabs(dxf::dxfArea2({tri[0], tri[1], tri[2]})) / 2;
    return a;
}

size_t count(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

TEST(DxfWriter, TrianglesCoverTheOutline)
{
    // A simple outline of n corners makes n - 2 triangles: 12 corners of the comb give 10. The
    // flat corner at (1, 0) counts like the others, so five corners give 3.
    struct Case {
        const char *name;
        std::vector<dxf::Point> outline;
        size_t triangles;
    } cases[] = {
        {"square", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 2},
        {"L clockwise", {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}}, 4},
        {"comb",
         {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         10},
        {"with a flat corner", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = dxf::dxfTriangulate(c.outline);
        EXPECT_EQ(t.size(), c.triangles);
        // The clockwise L has an area of 5, so dxfArea2 has magnitude 10. Overlapping triangles
        // would raise the sum above that of the outline.
        EXPECT_NEAR(trianglesArea(t), std::fabs(dxf::dxfArea2(c.outline)) / 2, 1e-12);
    }
}

TEST(DxfWriter, NamesAreMadeValid)
{
    EXPECT_EQ(dxf::dxfName("F_011_01"), "F_011_01");
    EXPECT_EQ(dxf::dxfName("a b/c.d"), "a_b_c_d");
    EXPECT_EQ(dxf::dxfName(""), "_");
}

TEST(DxfWriter, FillsByVersion)
{
    const std::vector<dxf::Point> l = {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}};
    for (dxf::Version v : {dxf::Version::R12, dxf::Version::R14}) {
        dxf::Writer w(v);
        w.header({0, 0}, {3, 3});
        w.tables({"L1"}, {});
        w.beginBlocks();
        w.beginEntities();
        w.fillPolygon("L1", l);
        w.polyline("L1", l, true, 0.0);
        w.finish();
        const std::string &t = w.text();
        if (v == dxf::Version::R12) {
            EXPECT_NE(t.find("AC1009"), std::string::npos);
            // R12 gets the fill as the L's four triangles, and the closed polyline as six vertices
            // without repeating the first.
            EXPECT_EQ(count(t, "\nSOLID\n"), 4u);
            EXPECT_EQ(count(t, "\nVERTEX\n"), 6u);
            EXPECT_EQ(count(t, "\nHATCH\n"), 0u);
        } else {
            EXPECT_NE(t.find("AC1014"), std::string::npos);
            EXPECT_EQ(count(t, "\nHATCH\n"), 1u);
            EXPECT_EQ(count(t, "\nLWPOLYLINE\n"), 1u);
            EXPECT_EQ(count(t, "\nSOLID\n"), 1u) << "only the hatch's pattern name";
        }
        // The end marker is exactly eight characters, line feeds included.
        EXPECT_EQ(t.substr(t.size() - 8), "  0\nEOF\n");
    }
}

}  // namespace
