// Draws and flashes with a D-code the aperture file does not define: the real engine says so
// in its run log (with -scan as message 25), counts each in its exit code beside the GDSII
// writer's warnings, and writes nothing for them, so that the GDSII is the one of the job
// without those commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dravik_run_util.h"
#include "uni_test_util.h"

namespace {

using dravikrun::program;
using dravikrun::runIn;

// D10 is defined; D15 and D16 are not. The layer names hold '-', which the GDSII writer
// renames (one warning each).
const char *APT = "APTUNITS inch\nFORMAT 2.4\nFLASH off\nD10 0.01 d Round\nD11 pad f Round 0.05\n";
const char *LAYER_1 = "G90*\nD10*\nX0Y0D02*\nX10000Y0D01*\nD15*\nX0Y5000D02*\nX10000Y5000D01*\n"
                      "D11*\nX20000Y0D03*\nM02*\n";
const char *LAYER_2 = "G90*\nD16*\nX30000Y0D03*\nX30000Y5000D02*\nX40000Y5000D01*\nD10*\n"
                      "X30000Y10000D02*\nX40000Y10000D01*\nM02*\n";
const char *LAYER_3 = "G90*\nD11*\nX0Y20000D03*\nM02*\n";
// The same layers without the undefined D-codes' commands.
const char *CLEAN_1 = "G90*\nD10*\nX0Y0D02*\nX10000Y0D01*\nD11*\nX20000Y0D03*\nM02*\n";
const char *CLEAN_2 = "G90*\nD10*\nX30000Y10000D02*\nX40000Y10000D01*\nM02*\n";

class UndefinedDcode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(program("dravik")));
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        dir.write("u.apt", APT);
        dir.write("u.job",
                  "[General]\nlayers=l1,l2,l3\n\n[l1]\nlayer=a-1,l-1.gbr\n\n[l2]\nlayer=a-2,l-2.gbr\n\n"
                  "[l3]\nlayer=a-3,l-3.gbr\n");
        dir.write("l-3.gbr", LAYER_3);
    }
    LONG run(const char *one, const char *two, std::vector<std::string> extra = {})
    {
        dir.write("l-1.gbr", one);
        dir.write("l-2.gbr", two);
        std::vector<std::string> argv{program("dravik"), "-silent",    "-f",
                                      dir.file("u.job"), "-cfg:u.apt", "-out:u.gds"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runIn(dir.path(), argv);
    }
    std::string runLog() const { return uniReadFile(dir.file("u.log")); }

    vtsupport::TempDir dir;
};

TEST_F(UndefinedDcode, RunLogNamesEachAndTheExitCodeCountsThem)
{
    // Three renamed structures from the writer and two undefined D-codes.
    EXPECT_EQ(run(LAYER_1, LAYER_2), 5) << runLog();
    const std::string log = runLog();
    size_t d15 = log.find("\r\nWarning: Undefined dcode: 15.\r\n");
    size_t d16 = log.find("\r\nWarning: Undefined dcode: 16.\r\n");
    EXPECT_NE(d15, std::string::npos) << log;
    EXPECT_NE(d16, std::string::npos) << log;
    EXPECT_LT(d15, d16) << log;  // layer by layer
    EXPECT_EQ(log.find("dcode: 10"), std::string::npos) << log;
    EXPECT_EQ(log.find("dcode: 11"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nExit code: 5\r\n"), std::string::npos) << log;
    // The writer's share alone, for the sum above.
    EXPECT_EQ(run(CLEAN_1, CLEAN_2), 3) << runLog();
    EXPECT_EQ(runLog().find("Undefined"), std::string::npos);
}

TEST_F(UndefinedDcode, ScanReportsMessage25)
{
    EXPECT_EQ(run(LAYER_1, LAYER_2, {"-scan"}), 0) << runLog();
    const std::string log = runLog();
    EXPECT_NE(log.find("\r\n\r\nerror: Undefined dcode, 15.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n\r\nerror: Undefined dcode, 16.\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Warning:"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.file("u.gds")));
}

TEST_F(UndefinedDcode, GdsiiIsThatOfTheJobWithoutThem)
{
    for (const char *zeroWidth : {"", "-inclzwp"}) {
        SCOPED_TRACE(zeroWidth);
        std::vector<std::string> extra;
        if (*zeroWidth) extra.push_back(zeroWidth);
        ASSERT_EQ(run(CLEAN_1, CLEAN_2, extra), 3) << runLog();
        dravikrun::GdsContent clean = dravikrun::readGds(dir.file("u.gds"));
        ASSERT_EQ(run(LAYER_1, LAYER_2, extra), 5) << runLog();
        dravikrun::GdsContent used = dravikrun::readGds(dir.file("u.gds"));
        ASSERT_TRUE(clean.ok);
        ASSERT_TRUE(used.ok);
        EXPECT_EQ(used.records, clean.records);
        // The defined draws are there: one path per layer 1 and 2 and the pads.
        EXPECT_EQ(used.paths[1].size(), 1u);
        EXPECT_EQ(used.paths[2].size(), 1u);
        EXPECT_GE(used.boundaries[1].size() + used.boundaries[3].size(), 2u);
    }
}

}  // namespace
