// RS-274X preparation: the format check, the collection of the job's layers, the names of
// the rewritten copies, the unit keys for zentrap, and real runs of the engine that rewrite
// layers, have zentrap scan them, translate the result into GDSII (read back by gdspy) and
// delete what they generated.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/uni_options.h"
#include "engine/uni_prepare.h"
#include "platform/sys/process.h"
#include "tests/support/test_support.h"
#include "uni_test_util.h"

namespace {

std::string binDir()
{
    const char *bin = getenv("VELTO_BIN_DIR");
    std::error_code ec;
    if (bin && *bin) return bin;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
}

TEST(Prepare, FormatStatementsThatNeedARewrite)
{
    vtsupport::TempDir dir;
    struct Case {
        const char *text;
        int expected;
    };
    const Case cases[] = {
        {"%FSLAX24Y24*%\nG01*\nM02*\n", 0},
        {"%FSLAX60Y60*%\n", 1},  // no decimals
        {"%FSLAX37Y37*%\n", 1},  // seven decimals
        {"%FSLAX36Y36*%\n", 1},  // nine digits
        {"%FSLAX26Y26*%\n", 0},
        {"%FSLAX24Y37*%\n", 1},    // only Y is wrong
        {"%fslax 3 7y37*%\n", 1},  // blanks dropped, any case
        {"G04 no statement*\nM02*\n", 0},
        {"G04*FSLAX37Y37*\n%FSLAX24Y24*%\n", 0},  // "%FS" goes before "*FS"
        {"G04*FSLAX37Y37*\nM02*\n", 1},           // "*FS" when there is no "%FS"
        {"%FSLAX*%\n", 0},                        // no digits
        {"G04*FSX24Y24%FSLAX37Y37*%\n", 1},       // a "%FS" inside the "*FS" text wins
        {"%FSLAX24Y37", 1},                       // cut off: the statement runs to the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(uniFormatNeedsRewrite(dir.write("f.gbr", c.text).c_str()), c.expected);
    }
    EXPECT_EQ(uniFormatNeedsRewrite(dir.file("none.gbr").c_str()), 0);
}

// A statement far into a large file is found too.
TEST(Prepare, FormatStatementAfterALongPreamble)
{
    vtsupport::TempDir dir;
    std::string text(300000, ' ');
    text += "G04 late*\n%FSLAX37Y37*%\nM02*\n";
    EXPECT_EQ(uniFormatNeedsRewrite(dir.write("late.gbr", text).c_str()), 1);
}

class PrepareJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        uniInitOptions();
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
    }
    void setJob(const std::string &text)
    {
        snprintf(gUniOptions.jobPath, sizeof gUniOptions.jobPath, "%s", dir.write("j.job", text).c_str());
    }
    vtsupport::TempDir dir;
};

TEST_F(PrepareJob, LayersFillTheSlotsOfTheirNumbers)
{
    dir.write("a.gbr", "G04*\n");
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/b.gbr", "G04*\n");
    setJob("[General]\nlayers=L3,layer10,sect,L4,L5,L2000\n\n"
           "[L3]\nlayer=TOP,a.gbr\n[layer10]\nlayer=B," +
           dir.file("sub/b.gbr") +
           "\n"
           "[sect]\nlayer=S,a.gbr\n[L4]\nlayer=M,@<1>:20\n[L5]\nlayer=X,missing.gbr\n"
           "[L2000]\nlayer=Y,a.gbr\n");
    EXPECT_EQ(uniCollectJobLayers(), 2);
    EXPECT_EQ(std::string(gUniPrepared.jobPath[2]), dir.file("a.gbr"));
    EXPECT_EQ(std::string(gUniPrepared.jobPath[9]), dir.file("sub/b.gbr"));
    for (int slot : {0, 1, 3, 4, 8, 10}) EXPECT_EQ(gUniPrepared.jobPath[slot][0], '\0') << slot;
}

// Copies go to the job directory; two layers of one file name from different directories
// get different copies.
TEST_F(PrepareJob, RewrittenCopiesHaveUniqueNames)
{
    setJob("[General]\nlayers=\n");
    snprintf(gUniPrepared.jobPath[0], UNI_PATH_SIZE, "/data/TOP.GBR");
    snprintf(gUniPrepared.jobPath[1], UNI_PATH_SIZE, "/other/top.gbr");
    snprintf(gUniPrepared.jobPath[2], UNI_PATH_SIZE, "/third/top.gbr");
    snprintf(gUniPrepared.jobPath[3], UNI_PATH_SIZE, "/data/inner.gbr");
    const std::string expected[] = {dir.file("TOP_RSTVL_RW.HVX"), dir.file("top_2_rstvl_rw.hvx"),
                                    dir.file("top_3_rstvl_rw.hvx"), dir.file("inner_rstvl_rw.hvx")};
    for (int slot = 0; slot < 4; slot++) {
        uniRewrittenPath(slot, gUniPrepared.rewrittenPath[slot]);
        gUniPrepared.rewritten[slot] = 1;
        EXPECT_EQ(std::string(gUniPrepared.rewrittenPath[slot]), expected[slot]);
    }
    // A layer whose copy was never made leaves its name free.
    gUniPrepared.rewritten[1] = 0;
    char again[UNI_PATH_SIZE];
    uniRewrittenPath(2, again);
    EXPECT_EQ(std::string(again), dir.file("top_2_rstvl_rw.hvx"));
}

TEST_F(PrepareJob, UnitKeysForZentrap)
{
    struct Case {
        const char *text;
        double arcRes, arcSag;
        const char *unit;
    };
    const Case cases[] = {
        {"APTUNITS mm\nTUNIT inch\nARCRES 4.5\nARCSAG 0.25\n", 4.5, 0.25, "inch"},
        {"TUNIT inch\nAPTUNITS mm\n", 9.0, 0.0, "inch"},
        {"APTUNITS mm\nAPTUNITS inch\n", 9.0, 0.0, "mm"},
        {"FORMAT 2.4\narcres 3\n", 9.0, 0.0, ""},
        {"TUNIT\nARCRES\n", 9.0, 0.0, ""},
        {"TUNIT  mm  \r\nARCSAG 0.5 extra\r\n", 9.0, 0.5, "mm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        uniReadAptUnitKeys(dir.write("k.apt", c.text).c_str());
        EXPECT_DOUBLE_EQ(gUniAptUnits.arcRes, c.arcRes);
        EXPECT_DOUBLE_EQ(gUniAptUnits.arcSag, c.arcSag);
        EXPECT_STREQ(gUniAptUnits.unit, c.unit);
    }
    uniReadAptUnitKeys(dir.file("none.apt").c_str());
    EXPECT_STREQ(gUniAptUnits.unit, "inch");
    EXPECT_DOUBLE_EQ(gUniAptUnits.arcRes, 9.0);
}

// ---- Real runs --------------------------------------------------------------------------

// Seven decimals: the engine cannot read the format and has the layer rewritten.
const char *const LAYER_A =
    "%FSLAX37Y37*%\n%MOIN*%\n%ADD10C,0.01*%\n%ADD11R,0.05X0.02*%\nG01*\nD10*\n"
    "X0Y0D02*\nX10000000Y0D01*\nX10000000Y10000000D01*\nD11*\nX20000000Y20000000D03*\nM02*\n";
// The same file name in another directory, with other geometry.
const char *const LAYER_B = "%FSLAX37Y37*%\n%MOIN*%\n%ADD12R,0.1X0.1*%\nD12*\nX30000000Y0D03*\nM02*\n";

class PrepareRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = binDir() + "/" + sysProgramFileName("dravik");
        ASSERT_TRUE(std::filesystem::exists(program)) << "no program at " << program;
        for (const char *sibling : {"zentrap", "mirrolt"})
            ASSERT_TRUE(std::filesystem::exists(binDir() + "/" + sysProgramFileName(sibling)) ||
                        std::filesystem::exists(binDir() + "/" + std::string(sibling) + ".so"))
                << sibling;
        std::filesystem::create_directory(dir.file("cfg"));
        std::filesystem::create_directory(dir.file("a"));
        std::filesystem::create_directory(dir.file("b"));
        dir.write("a/x.gbr", LAYER_A);
        dir.write("b/x.gbr", LAYER_B);
        dir.write("x.job", "[General]\nlayers=layer1,layer2\n\n[layer1]\nlayer=TOP,a/x.gbr\n"
                           "[layer2]\nlayer=BOTTOM,b/x.gbr\n");
        dir.write("cfg.apt", "APTUNITS inch\nFORMAT 2.4\nTUNIT inch\n");
    }
    // dravik in the run directory; its exit code.
    int run(std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv{"/usr/bin/env", "-C", dir.path(),        program,        "-silent",
                                      "-batch",       "-f", dir.file("x.job"), "-cfg:cfg.apt", "-out:u.gds"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return vtsupport::runTool(argv, dir.file("out.txt"),
                                  {"VELTO_CONFIG_DIR=" + dir.file("cfg"), "VELTO_DISPLAY=headless"});
    }
    std::vector<std::string> generated()
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
            std::string n = e.path().filename().string();
            if (n.find("_rstvl_rw") != std::string::npos || n.find(".lst") != std::string::npos)
                names.push_back(n);
        }
        return names;
    }
    vtsupport::TempDir dir;
    std::string program;
};

TEST_F(PrepareRun, DebugRunKeepsTheRewrittenLayersAndZentrapsFiles)
{
    ASSERT_EQ(run({"-dbg"}), 0) << uniReadFile(dir.file("out.txt"));
    const std::string a = uniReadFile(dir.file("x_rstvl_rw.hvx"));
    const std::string b = uniReadFile(dir.file("x_2_rstvl_rw.hvx"));
    EXPECT_NE(a.find("%FSLAX26Y26*%"), std::string::npos) << a;
    EXPECT_NE(a.find("X01000000Y01000000D01*"), std::string::npos) << a;
    EXPECT_NE(b.find("X03000000Y00000000D03*"), std::string::npos) << b;
    EXPECT_EQ(uniReadFile(dir.file("x_rstvl_rw.lst")),
              dir.file("x_rstvl_rw.hvx") + ",1,0\r\n" + dir.file("x_2_rstvl_rw.hvx") + ",2,0\r\n");
    const std::string job = uniReadFile(dir.file("x_rstvl_rw.job"));
    EXPECT_NE(job.find(dir.file("x_rstvl_rw.hvx")), std::string::npos) << job;
    EXPECT_NE(job.find(dir.file("x_2_rstvl_rw.hvx")), std::string::npos) << job;
    EXPECT_TRUE(std::filesystem::exists(dir.file("x_rstvl_rw.apt")));
}

// The engine's build of trennox: inside a region an arc block without a G code continues
// the contour as a plain vertex at its end point.
TEST_F(PrepareRun, RegionArcWithoutGCodeIsRewrittenAsAVertex)
{
    dir.write("a/x.gbr", "%FSLAX37Y37*%\n%MOIN*%\n%ADD10C,0.01*%\nG01*\nD10*\nG36*\nX0Y0D02*\n"
                         "X10000000Y0D01*\nG03X10000000Y10000000I0J5000000D01*\n"
                         "X0Y10000000I-5000000J0D01*\nG01X0Y0D01*\nG37*\nM02*\n");
    ASSERT_EQ(run({"-dbg"}), 0) << uniReadFile(dir.file("out.txt"));
    const std::string a = uniReadFile(dir.file("x_rstvl_rw.hvx"));
    EXPECT_NE(a.find("G03X01000000Y01000000I00000000J00500000D01*"), std::string::npos) << a;
    EXPECT_NE(a.find("\nX0Y1000000D01*"), std::string::npos) << a;
    EXPECT_EQ(a.find("I-"), std::string::npos) << a;
}

// End to end: both layers (one file name, two directories) in the GDSII, read back by
// gdspy, and nothing of the preparation left behind.
TEST_F(PrepareRun, Rs274xJobBecomesGdsiiAndThePreparedFilesGo)
{
    ASSERT_EQ(run(), 0) << uniReadFile(dir.file("out.txt"));
    EXPECT_TRUE(generated().empty()) << generated().front();
    ASSERT_TRUE(std::filesystem::exists(dir.file("u.gds"))) << uniReadFile(dir.file("out.txt"));
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    std::string script = dir.write("read.py", R"(
import sys
try:
    import gdspy
except ImportError:
    print("no gdspy"); sys.exit(3)
lib = gdspy.GdsLibrary(infile=sys.argv[1])
top = lib.top_level()[0]
out = open(sys.argv[2], "w")
out.write("top %s\n" % top.name)
for k, ps in sorted(top.get_polygons(by_spec=True).items()):
    r = gdspy.boolean(ps, None, "or", max_points=0)
    box = r.get_bounding_box()
    out.write("layer %d area %.6f box %.4f %.4f %.4f %.4f\n" % (k[0], r.area(), box[0][0], box[0][1], box[1][0], box[1][1]))
out.close()
)");
    int code = vtsupport::runTool({"/usr/bin/python3", script, dir.file("u.gds"), dir.file("geo.txt")},
                                  dir.file("py.txt"));
    if (code == 3) GTEST_SKIP() << "python3-gdspy is not installed";
    ASSERT_EQ(code, 0) << uniReadFile(dir.file("py.txt"));
    std::ifstream in(dir.file("geo.txt"));
    std::string word, top;
    in >> word >> top;
    EXPECT_EQ(top, "TOP");
    struct Layer {
        int number;
        double area, x1, y1, x2, y2;
    };
    std::vector<Layer> layers;
    Layer l;
    while (in >> word >> l.number >> word >> l.area >> word >> l.x1 >> l.y1 >> l.x2 >> l.y2)
        layers.push_back(l);
    ASSERT_EQ(layers.size(), 2u) << uniReadFile(dir.file("geo.txt"));
    // Layer 1: two strokes of 1 inch and 0.01 wide with a mitred corner, and a 0.05 x 0.02
    // flash at (2, 2); layer 2: a 0.1 square at (3, 0). Inch user units.
    EXPECT_EQ(layers[0].number, 1);
    EXPECT_NEAR(layers[0].area, 0.02 + 0.001, 2e-5);
    EXPECT_NEAR(layers[0].x1, 0.0, 1e-4);
    EXPECT_NEAR(layers[0].y1, -0.005, 1e-4);
    EXPECT_NEAR(layers[0].x2, 2.025, 1e-4);
    EXPECT_NEAR(layers[0].y2, 2.01, 1e-4);
    EXPECT_EQ(layers[1].number, 2);
    EXPECT_NEAR(layers[1].area, 0.01, 1e-6);
    EXPECT_NEAR(layers[1].x1, 2.95, 1e-4);
    EXPECT_NEAR(layers[1].y2, 0.05, 1e-4);
}

// zentrap runs only when a layer was rewritten: a readable RS-274X job goes as it is.
TEST_F(PrepareRun, NoRewriteMeansNoPreparation)
{
    dir.write("a/x.gbr", "%FSLAX24Y24*%\n%MOIN*%\nG04 readable*\nM02*\n");
    dir.write("b/x.gbr", "%FSLAX24Y24*%\n%MOIN*%\nG04 readable*\nM02*\n");
    ASSERT_EQ(run({"-dbg"}), 0) << uniReadFile(dir.file("out.txt"));
    EXPECT_TRUE(generated().empty()) << generated().front();
}

}  // namespace
