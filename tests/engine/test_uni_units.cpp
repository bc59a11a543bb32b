// A millimetre layer scanned by zentrap in engine mode and translated by the real engine
// with TUNIT inch and with TUNIT mm: the same geometry in both GDSII files, in the library
// unit asked for, and at its true size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dravik_run_util.h"
#include "tests/support/test_support.h"
#include "uni_test_util.h"

namespace {

using dravikrun::program;
using dravikrun::runIn;

// A 2 mm round pad, a stroke with an arc, a region with a hole cut by clear polarity, a
// thermal and a step-and-repeat block of rectangles.
const char *LAYER = "%FSLAX33Y33*%\n%MOMM*%\n"
                    "%AMTH*7,0,0,$1,$2,$3,$4*%\n"
                    "%ADD10C,2.000*%\n%ADD11C,0.250*%\n%ADD12R,1.500X0.500*%\n%ADD13TH,3.0X2.0X0.5X0*%\n"
                    "D10*\nX5000Y5000D03*\n"
                    "D11*\nX0Y0D02*\nG01X10000Y0D01*\nG75*\nG03X10000Y10000I0J5000D01*\n"
                    "G36*\nX20000Y0D02*\nG01X30000Y0D01*\nX30000Y10000D01*\nX20000Y10000D01*\nX20000Y0D01*\n"
                    "G37*\n%LPC*%\nG36*\nX24000Y4000D02*\nX26000Y4000D01*\nX26000Y6000D01*\nX24000Y6000D01*\n"
                    "X24000Y4000D01*\nG37*\n%LPD*%\n"
                    "D13*\nX40000Y5000D03*\n"
                    "%SRX3Y2I4.0J3.0*%\nD12*\nX50000Y0D03*\n%SR*%\n"
                    "M02*\n";

class LibraryUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {"dravik", "zentrap"}) ASSERT_TRUE(std::filesystem::exists(program(p))) << p;
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        dir.write("mm.gbr", LAYER);
    }
    // zentrap with -tunit, then the engine; the GDSII read back.
    dravikrun::GdsContent translate(const std::string &unit)
    {
        const std::string stem = "u_" + unit;
        dir.write(stem + ".lst", dir.file("mm.gbr") + ",1,0\n");
        EXPECT_EQ(runIn(dir.path(),
                        {program("zentrap"), dir.file("mm.gbr"), "-apt", dir.file(stem + ".apt"), "-job",
                         dir.file(stem + ".job"), "-lst", dir.file(stem + ".lst"), "-tunit", unit}),
                  0);
        EXPECT_NE(uniReadFile(dir.file(stem + ".apt")).find("TUNIT " + unit + "\r\n"), std::string::npos);
        EXPECT_EQ(runIn(dir.path(), {program("dravik"), "-silent", "-f", dir.file(stem + ".job"),
                                     "-cfg:" + stem + ".apt", "-out:" + stem + ".gds"}),
                  0)
            << uniReadFile(dir.file(stem + ".log"));
        return dravikrun::readGds(dir.file(stem + ".gds"));
    }

    vtsupport::TempDir dir;
};

TEST_F(LibraryUnit, InchAndMillimetreLibrariesHoldTheSameGeometry)
{
    dravikrun::GdsContent inch = translate("inch"), mm = translate("mm");
    ASSERT_TRUE(inch.ok);
    ASSERT_TRUE(mm.ok);
    // The database unit is 10^-4 mm in both; the user unit is the one asked for.
    EXPECT_DOUBLE_EQ(inch.units[1], 1e-7);
    EXPECT_DOUBLE_EQ(mm.units[1], 1e-7);
    EXPECT_NEAR(inch.units[1] / inch.units[0], 0.0254, 1e-15);
    EXPECT_NEAR(mm.units[1] / mm.units[0], 0.001, 1e-15);
    // Record for record the same but for UNITS (and the library names, from the file names):
    // the same shapes at the same coordinates.
    ASSERT_EQ(inch.records.size(), mm.records.size());
    int differ = 0;
    for (size_t k = 0; k < inch.records.size(); k++) {
        if (inch.records[k] == mm.records[k] || inch.records[k].rfind("LIBNAME", 0) == 0) continue;
        differ++;
        EXPECT_EQ(inch.records[k].rfind("UNITS", 0), 0u) << inch.records[k] << " / " << mm.records[k];
    }
    EXPECT_EQ(differ, 1);
    // The 2 mm pad is 2 mm across in metres, whatever the user unit.
    ASSERT_FALSE(mm.boundaries.empty());
    bool pad = false;
    for (const auto &[layer, polygons] : inch.boundaries) {
        for (const std::vector<int32_t> &p : polygons) {
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (size_t k = 0; k < p.size(); k += 2) lo = std::min(lo, p[k]), hi = std::max(hi, p[k]);
            double across = (hi - lo) * inch.units[1];
            if (std::fabs(across - 0.002) < 0.002 * 0.001) pad = true;
        }
    }
    EXPECT_TRUE(pad) << "no boundary of the 2 mm pad's size";
}

// KLayout reads both files to the same shapes: the XOR of every layer is empty.
TEST_F(LibraryUnit, KlayoutSeesNoDifference)
{
    const std::string klayout = vtsupport::findInPath("klayout");
    if (klayout.empty()) GTEST_SKIP() << "klayout is not installed";
    ASSERT_TRUE(translate("inch").ok);
    ASSERT_TRUE(translate("mm").ok);
    const std::string script = dir.write("xor.py", R"(
import pya
def load(fn):
    ly = pya.Layout(); ly.read(fn); return ly
a, b = load(fa), load(fb)
dbu = min(a.dbu, b.dbu)
def region(ly):
    r = pya.Region()
    for li in ly.layer_indexes():
        for c in ly.top_cells():
            r += pya.Region(c.begin_shapes_rec(li))
    if ly.dbu != dbu: r.transform(pya.ICplxTrans(ly.dbu / dbu))
    return r.merged()
ra, rb = region(a), region(b)
open(out, "w").write("%d %d %d\n" % (ra.area(), rb.area(), (ra ^ rb).area()))
)");
    ASSERT_EQ(
        vtsupport::runTool({klayout, "-b", "-rd", "fa=" + dir.file("u_inch.gds"), "-rd",
                            "fb=" + dir.file("u_mm.gds"), "-rd", "out=" + dir.file("xor.txt"), "-r", script},
                           dir.file("klayout.txt")),
        0)
        << uniReadFile(dir.file("klayout.txt"));
    long long areaA = -1, areaB = -1, areaXor = -1;
    ASSERT_EQ(sscanf(uniReadFile(dir.file("xor.txt")).c_str(), "%lld %lld %lld", &areaA, &areaB, &areaXor),
              3);
    EXPECT_GT(areaA, 0);
    EXPECT_EQ(areaA, areaB);
    EXPECT_EQ(areaXor, 0);
}

}  // namespace
