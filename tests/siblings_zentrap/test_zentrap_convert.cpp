// Listed files in another coordinate format or unit than the first: the scanner converts
// each into the header's format and unit, beside the aperture file, lists the copy in the
// job and takes its apertures from it; the engine then draws every layer at its true size.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/engine/dravik_run_util.h"
#include "zentrap_test_util.h"

namespace {

using namespace zttest;

// Inch, format 2.4: a 0.01 inch pad at (0.5, 0.5).
const char *INCH = "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.0100*%\r\nD10*\r\nX5000Y5000D03*\r\nM02*\r\n";
// Millimetre, format 3.3 with trailing zeros left out: the same pad as D10, a 0.508 mm pad
// (0.02 inch) at 25.4 mm, and a clear part after it.
const char *MM =
    "%FSTAX33Y33*%\r\n%MOMM*%\r\n%ADD10C,0.254*%\r\n%ADD11C,0.508*%\r\n"
    "D10*\r\nX0127Y0127D03*\r\nD11*\r\nX0254Y0254D03*\r\n%LPC*%\r\nD10*\r\nX0254Y0254D03*\r\nM02*\r\n";

class Convert : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(programPath().empty()) << "zentrap is not built";
        writeFile(dir.file("a.gbr"), INCH);
        writeFile(dir.file("b.gbr"), MM);
        writeFile(dir.file("x.lst"), "a.gbr,1,0\r\nb.gbr,2,0\r\n");
    }
    vtsupport::TempDir dir;
};

TEST_F(Convert, OtherFormatIsConvertedAndTheCopyListed)
{
    // What an earlier run left under the copies' and shapes' names goes.
    writeFile(dir.file("x_f9.gbr"), "old");
    writeFile(dir.file("x_c3.gbr"), "old");
    RunResult r = runZentrap(dir, {"-lst", "x.lst", "-apt", "x.apt", "-job", "x.job"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("converted into " + dir.file("x_f2.gbr")), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir.file("x_f9.gbr")));
    EXPECT_FALSE(exists(dir.file("x_c3.gbr")));
    EXPECT_EQ(readFile(dir.file("b.gbr")), MM);  // the input stays as it was

    const std::string copy = readFile(dir.file("x_f2.gbr"));
    EXPECT_EQ(copy.rfind("%FSLAX24Y24*%\r\n%MOIN*%\r\n", 0), 0u) << copy;
    EXPECT_NE(copy.find("%ADD10C,0.01*%\r\n"), std::string::npos) << copy;
    EXPECT_NE(copy.find("X5000Y5000D03*\r\n"), std::string::npos) << copy;
    EXPECT_NE(copy.find("X10000Y10000D03*\r\n"), std::string::npos) << copy;

    const std::string job = readFile(dir.file("x.job"));
    EXPECT_TRUE(hasLine(job, "layer=A_GBR," + dir.file("a.gbr"))) << job;
    EXPECT_TRUE(hasLine(job, "layer=B_GBR," + dir.file("x_f2.gbr"))) << job;  // the tag of the input
    // The clear member starts at its %LP block in the copy.
    std::string member;
    for (const std::string &l : lines(job))
        if (l.rfind("layer=B_GBR_3,@<2>:", 0) == 0) member = l;
    ASSERT_FALSE(member.empty()) << job;
    size_t offset = std::stoul(member.substr(member.find(':') + 1));
    EXPECT_EQ(copy.compare(offset, 6, "%LPC*%"), 0) << copy.substr(offset, 20);

    // One aperture file in inch for both: D10 alike in both files, D11 in inch sizes.
    const std::string apt = readFile(dir.file("x.apt"));
    EXPECT_TRUE(hasLine(apt, "APTUNITS inch")) << apt;
    EXPECT_TRUE(hasLine(apt, "FORMAT 2.4")) << apt;
    EXPECT_EQ(value(apt, "D10"), "0.0100000 d Round 0.0100000 0.0100000") << apt;
    EXPECT_EQ(value(apt, "D11"), "0.0200000 d Round 0.0200000 0.0200000") << apt;
}

TEST_F(Convert, SameFormatNeedsNoCopy)
{
    writeFile(dir.file("b.gbr"), std::string(INCH));
    RunResult r = runZentrap(dir, {"-lst", "x.lst", "-apt", "x.apt", "-job", "x.job"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("converted"), std::string::npos) << r.err;
    EXPECT_FALSE(exists(dir.file("x_f2.gbr")));
    EXPECT_TRUE(hasLine(readFile(dir.file("x.job")), "layer=B_GBR," + dir.file("b.gbr")));
}

// The engine's road: the scan in engine mode, then the translation; the millimetre file's
// 0.508 mm pad is 0.02 inch across in the GDSII, as the inch file's 0.01 inch pad is 0.01.
TEST_F(Convert, EngineDrawsTheConvertedLayerAtItsSize)
{
    const std::string dravik = dravikrun::program("dravik");
    ASSERT_TRUE(exists(dravik));
    RunResult r = runZentrap(dir, {"-lst", "x.lst", "-apt", "x.apt", "-job", "x.job", "-tunit", "inch"});
    ASSERT_EQ(r.code, 0) << r.err;
    setenv("VELTO_CONFIG_DIR", dir.subdir("cfg").c_str(), 1);
    ASSERT_EQ(dravikrun::runIn(dir.path(),
                               {dravik, "-silent", "-f", dir.file("x.job"), "-cfg:x.apt", "-out:x.gds"}),
              0)
        << readFile(dir.file("x.log"));
    dravikrun::GdsContent gds = dravikrun::readGds(dir.file("x.gds"));
    ASSERT_TRUE(gds.ok);
    EXPECT_NEAR(gds.units[1] / gds.units[0], 0.0254, 1e-12);
    std::vector<double> widths;  // of every pad outline, in inch
    for (const auto &[layer, polygons] : gds.boundaries) {
        for (const std::vector<int32_t> &p : polygons) {
            int32_t lo = INT32_MAX, hi = INT32_MIN;
            for (size_t k = 0; k < p.size(); k += 2) lo = std::min(lo, p[k]), hi = std::max(hi, p[k]);
            widths.push_back((hi - lo) * gds.units[0]);
        }
    }
    std::sort(widths.begin(), widths.end());
    ASSERT_FALSE(widths.empty());
    EXPECT_NEAR(widths.front(), 0.01, 0.0001);
    EXPECT_NEAR(widths.back(), 0.02, 0.0002);
}

// A single file that states its unit or format again with other values, or scales, offsets
// or turns its image a quarter turn, is read through a copy in its first format with the
// transform applied; one that keeps its statements or is turned by a whole turn needs none.
TEST_F(Convert, ChangingUnitsAndQuarterTurnsAreReadThroughACopy)
{
    struct Case {
        const char *why;
        const char *text;
        const char *inCopy;  // empty: no copy
        const char *d11;
    } cases[] = {
        {"a unit change", "%FSLAX24Y24*MOIN*%%ADD10C,0.01*%%MOMM*%%ADD11C,0.508*%D11*X254000Y0D03*M02*",
         "X10000Y0D03*", "0.0200000 d Round 0.0200000 0.0200000"},
        {"a format change", "%FSLAX24Y24*MOIN*%%ADD11C,0.02*%%FSLAX23Y23*%D11*X1000Y0D03*M02*",
         "X10000Y0D03*", "0.0200000 d Round 0.0200000 0.0200000"},
        {"a unit code in the data", "%FSLAX24Y24*%%ADD11C,0.02*%D11*X0Y0D03*G71*X254000Y0D03*M02*",
         "X10000Y0D03*", "0.0200000 d Round 0.0200000 0.0200000"},
        {"a quarter turn", "%FSLAX24Y24*MOIN*%%IR90*%%ADD11R,0.02X0.01*%D11*X1000Y0D03*M02*", "X0Y1000D03*",
         "0.0100000 d Rect 0.0100000 0.0200000"},
        {"a scale", "%FSLAX24Y24*MOIN*%%ADD11C,0.02*%%SFA2B1*%D11*X1000Y1000D03*M02*", "X2000Y1000D03*",
         "0.0200000 d Round 0.0200000 0.0200000"},
        {"an offset", "%FSLAX24Y24*MOIN*%%OFA0.5B0*%%ADD11C,0.02*%D11*X1000Y1000D03*M02*", "X6000Y1000D03*",
         "0.0200000 d Round 0.0200000 0.0200000"},
        {"the same statements again", "%FSLAX24Y24*MOIN*%%ADD11C,0.02*%%MOIN*%%FSLAX24Y24*%D11*X0Y0D03*M02*",
         "", "0.0200000 d Round 0.0200000 0.0200000"},
        {"a whole turn", "%FSLAX24Y24*MOIN*%%IR360*%%ADD11R,0.02X0.01*%D11*X1000Y0D03*M02*", "",
         "0.0200000 d Rect 0.0200000 0.0100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        writeFile(dir.file("c.gbr"), c.text);
        RunResult r = runZentrap(dir, {dir.file("c.gbr"), "-apt", "c.apt", "-job", "c.job"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string job = readFile(dir.file("c.job"));
        if (c.inCopy[0]) {
            EXPECT_NE(readFile(dir.file("c_f1.gbr")).find(c.inCopy), std::string::npos)
                << readFile(dir.file("c_f1.gbr"));
            EXPECT_TRUE(hasLine(job, "layer=C_GBR," + dir.file("c_f1.gbr"))) << job;
        } else {
            EXPECT_FALSE(exists(dir.file("c_f1.gbr")));
            EXPECT_TRUE(hasLine(job, "layer=C_GBR," + dir.file("c.gbr"))) << job;
        }
        EXPECT_EQ(value(readFile(dir.file("c.apt")), "D11"), c.d11);
    }
}

// A file that takes part of its data from another (%IF) is read through a copy that holds the
// other file's text in its place, nested includes too; one that cannot be read is named.
TEST_F(Convert, IncludedFilesAreReadInTheirPlace)
{
    writeFile(dir.file("main.gbr"), "%FSLAX24Y24*MOIN*%%ADD10C,0.01*%D10*X0Y0D03*\r\n%IFparts/one.inc*%\r\n"
                                    "X3000Y0D03*M02*\r\n");
    std::filesystem::create_directories(dir.file("parts"));
    writeFile(dir.file("parts/one.inc"), "G04 first part*\r\nX1000Y0D03*\r\n%IFtwo.inc*%\r\n");
    writeFile(dir.file("parts/two.inc"), "%ADD11C,0.02*%D11*X2000Y0D03*D10*\r\n");
    RunResult r = runZentrap(dir, {dir.file("main.gbr"), "-apt", "m.apt", "-job", "m.job"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string copy = readFile(dir.file("m_f1.gbr"));
    const size_t a = copy.find("X0Y0D03*"), b = copy.find("X1000Y0D03*"), c = copy.find("X2000Y0D03*"),
                 d = copy.find("X3000Y0D03*");
    ASSERT_NE(d, std::string::npos) << copy;
    EXPECT_TRUE(a < b && b < c && c < d) << copy;
    EXPECT_EQ(copy.find("%IF"), std::string::npos) << copy;
    EXPECT_TRUE(hasLine(readFile(dir.file("m.job")), "layer=MAIN_GBR," + dir.file("m_f1.gbr")));
    EXPECT_EQ(value(readFile(dir.file("m.apt")), "D11"), "0.0200000 d Round 0.0200000 0.0200000");

    std::filesystem::remove(dir.file("parts/two.inc"));
    r = runZentrap(dir, {dir.file("main.gbr"), "-apt", "m.apt", "-job", "m.job"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the included file two.inc cannot be read"), std::string::npos) << r.err;
    EXPECT_NE(readFile(dir.file("m_f1.gbr")).find("X3000Y0D03*"), std::string::npos);

    // A file that includes itself ten times over stops at the limits instead of growing.
    std::string self = "%FSLAX24Y24*MOIN*%%ADD10C,0.01*%D10*X0Y0D03*";
    for (int k = 0; k < 10; ++k) self += "%IFself.gbr*%";
    writeFile(dir.file("self.gbr"), self + "M02*");
    r = runZentrap(dir, {dir.file("self.gbr"), "-apt", "s.apt", "-job", "s.job"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("the included file self.gbr cannot be read, or is nested or repeated too often"),
              std::string::npos);
    EXPECT_LT(readFile(dir.file("s_f1.gbr")).size(), 100000u);
}

}  // namespace
