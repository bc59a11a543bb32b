// Thermal pads through the real engine and its GDSII writer: the ring between the two
// diameters less two crossed bars as wide as the gap, whatever the gap. Each pad's GDSII
// area is held against the area of that shape worked out here, and gaps that take the
// whole ring leave nothing and a warning in the run log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dravik_run_util.h"
#include "uni_test_util.h"

namespace {

// Area of the part of the disc of radius r with x > h and y > h.
double cornerArea(double r, double h)
{
    if (h * std::sqrt(2.0) >= r) return 0.0;
    auto below = [r](double x) { return (x * std::sqrt(r * r - x * x) + r * r * std::asin(x / r)) / 2; };
    const double top = std::sqrt(r * r - h * h);
    return below(top) - below(h) - h * (top - h);
}

// The thermal's area: four corners of the outer disc less those of the inner one.
double thermalArea(double outer, double inner, double gap)
{
    return 4 * (cornerArea(outer / 2, gap / 2) - cornerArea(inner / 2, gap / 2));
}

struct ThermalCase {
    double gap;   // with outer diameter 1 and inner diameter 0.6 (inch)
    int pieces;   // outlines in the GDSII
    bool warned;  // the run log says the gaps are wider than the ring
    const char *why;
};

TEST(ThermalArea, RingLessItsGapsAgainstTheWorkedOutArea)
{
    vtsupport::TempDir dir;
    setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
    const ThermalCase cases[] = {
        {0.0, 4, false, "no gap: the whole ring in four quarters"},
        {0.3, 4, false, "half the inner diameter: pieces with an inner arc"},
        {0.5, 4, false, "the gap edges meet inside the ring: pieces without an inner arc"},
        {0.6, 4, true, "wider than the ring is at its middle circle: corners of the outer ring"},
        {1.0, 0, true, "equal to the outer diameter: nothing"},
        {1.5, 0, true, "1.5 times the outer diameter: nothing"},
    };
    // One layer per case, each one flash turned by 30 degrees; fine chords so that the
    // polygons are within 0.01% of the circles.
    std::string apt = "APTUNITS inch\nFORMAT 2.4\nFLASH off\nARCRES 0.5\n";
    std::string job = "[General]\nlayers=";
    const size_t count = sizeof cases / sizeof cases[0];
    for (size_t k = 0; k < count; k++) {
        char line[96];
        snprintf(line, sizeof line, "D%zu t%zu f Thermal 1.0 0.6,%.4f,30\n", 20 + k, k + 1, cases[k].gap);
        apt += line;
        job += (k ? ",l" : "l") + std::to_string(k + 1);
        char layer[96];
        snprintf(layer, sizeof layer, "G90*\nD%zu*\nX%zu0000Y0D03*\nM02*\n", 20 + k, 2 * k);
        dir.write("t" + std::to_string(k + 1) + ".gbr", layer);
    }
    job += "\n";
    for (size_t k = 0; k < count; k++)
        job += "\n[l" + std::to_string(k + 1) + "]\nlayer=" + std::to_string(k + 1) + ",t" +
               std::to_string(k + 1) + ".gbr\n";
    dir.write("t.apt", apt);
    dir.write("t.job", job);
    ASSERT_EQ(dravikrun::runIn(dir.path(), {dravikrun::program("dravik"), "-silent", "-f", dir.file("t.job"),
                                            "-cfg:t.apt", "-out:t.gds"}),
              0)
        << uniReadFile(dir.file("t.log"));
    dravikrun::GdsContent gds = dravikrun::readGds(dir.file("t.gds"));
    ASSERT_TRUE(gds.ok);
    const std::string log = uniReadFile(dir.file("t.log"));
    const double dbuPerInch = 1e5;  // FORMAT 2.4: 10^-5 inch
    for (size_t k = 0; k < count; k++) {
        const ThermalCase &c = cases[k];
        SCOPED_TRACE(c.why);
        const int layer = (int)k + 1;
        double area = 0;
        for (const std::vector<int32_t> &p : gds.boundaries[layer]) {
            double a = dravikrun::polygonArea(p);
            EXPECT_GT(a, 0) << "an outline turns clockwise";
            area += a;
        }
        EXPECT_EQ(gds.boundaries[layer].size(), (size_t)c.pieces);
        EXPECT_TRUE(gds.paths[layer].empty());
        const double reference = thermalArea(1.0, 0.6, c.gap) * dbuPerInch * dbuPerInch;
        if (c.pieces == 0) EXPECT_EQ(area, 0.0);
        else EXPECT_NEAR(area, reference, 0.001 * reference);
        char name[16];
        snprintf(name, sizeof name, "'t%zu'", k + 1);
        EXPECT_EQ(log.find(std::string("Warning: Thermal aperture ") + name) != std::string::npos, c.warned)
            << log;
    }
    EXPECT_NE(log.find("Warning: Thermal aperture 't5' of layer 5: its gaps of 1 are wider than its ring; "
                       "nothing of it is drawn."),
              std::string::npos)
        << log;
}

}  // namespace
