// The plot library's picture of a plot against the outside reference viewer's render of the
// same Gerber file: each file goes through the scanner into a job, the plot driver plots it
// true size on a paper that is the frame of its data, the reference viewer exports the same
// frame at the same DPI, and the two pictures must agree on at least 99% of the pixels away
// from edges.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/test_support.h"

namespace {

// One plot to compare. The name ends up in the test's own name, so it has to be unique and made of
// letters, digits and underscores; dpi goes to both renderers alike.
struct Case {
    const char *name;
    const char *path;  // "fixture:" under tests/fixtures, "corpus:" under the corpus
    int dpi;
};

const Case CASES[] = {
    {"apertures", "fixture:zentrap/apertures.gbr", 600},
    {"region_arcs", "fixture:zentrap/region_arcs.gbr", 600},
    {"polarity_sr", "fixture:zentrap/polarity_sr.gbr", 600},
    {"layer_a", "fixture:zentrap/layer_a.gbr", 600},
    {"macros", "fixture:render/macros_general.gbr", 600},
    {"arduino_top", "corpus:boards/tracespace/arduino-uno/arduino-uno.cmp", 300},
    {"arduino_silk", "corpus:boards/tracespace/arduino-uno/arduino-uno.plc", 300},
    {"clockblock_top", "corpus:boards/tracespace/clockblock/clockblock-F_Cu.gbr", 300},
};

using vtsupport::corpusDir;
using vtsupport::resolveInput;

class PlotVsReference : public ::testing::TestWithParam<Case> {
protected:
    // A skip returns from here at once, so on a machine without the tools dir stays empty and
    // nothing is created. The tools are looked for first for that reason.
    void SetUp() override
    {
        gerbv = vtsupport::findInPath("gerbv");
        if (gerbv.empty()) GTEST_SKIP() << "the reference viewer (gerbv) is not installed";
        if (!vtsupport::exists(PYTHON)) GTEST_SKIP() << "python3 with PIL is not installed";
        dir = vtsupport::makeTempDir("velto-plotref-");
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir + "/config");
        // The environment can point the test at another directory of binaries; otherwise the one
        // compiled in is used.
        const char *bin = std::getenv("VELTO_BIN_DIR");
        zentrap = std::string(bin ? bin : VELTO_TEST_BIN_DIR) + "/zentrap";
    }
    void TearDown() override
    {
        // The directory is empty after a skip, so it is tested before removal. The error code
        // overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        if (!dir.empty() && !std::getenv("VELTO_KEEP_RENDERS")) std::filesystem::remove_all(dir, ec);
    }
    // Runs one tool and hands back the text it left in out.txt. Every step shares that file, so
    // the returned copy is what the caller must parse or print before going on.
    std::string run(const std::vector<std::string> &argv, int *code, const std::vector<std::string> &env = {})
    {
        const std::string outText = dir + "/out.txt";
        *code = vtsupport::runTool(argv, outText, env);
        return vtsupport::readFile(outText);
    }
    static constexpr const char *PYTHON = "/usr/bin/python3";
    std::string gerbv, zentrap, dir;
};

TEST_P(PlotVsReference, AgreesAwayFromEdges)
{
    const Case &c = GetParam();
    const std::string source = resolveInput(c.path);
    // An empty path is taken to mean that the corpus is not there, which skips the case instead of
    // failing it.
    if (source.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    if (!vtsupport::exists(source)) GTEST_SKIP() << "input absent: " << source;
    int code = 0;
    std::string text = run({zentrap, source, "-job", dir + "/z.job", "-apt", dir + "/z.apt"}, &code);
    ASSERT_EQ(code, 0) << text;
    const std::string ours = dir + "/ours.png", theirs = dir + "/reference.png";
    // The driver prints the frame it plotted, which is parsed below and handed to the reference
    // viewer. Its settings come from the config directory made in SetUp, which starts empty.
    text = run({PLOT_JOB_PATH, dir + "/z.job", ours, std::to_string(c.dpi)}, &code,
               {"VELTO_CONFIG_DIR=" + dir + "/config"});
    ASSERT_EQ(code, 0) << text;
    double left = 0, bottom = 0, width = 0, height = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "left %lf bottom %lf width %lf height %lf", &left, &bottom, &width,
                          &height),
              4)
        << text;
    char origin[96], window[96], dpi[32];
    // The same frame in inches for the other renderer: left 0.5 and bottom 1 give
    // "--origin=0.500000x1.000000". A different origin or window would shift or scale one picture
    // against the other.
    std::snprintf(origin, sizeof origin, "--origin=%.6fx%.6f", left, bottom);
    std::snprintf(window, sizeof window, "--window_inch=%.6fx%.6f", width, height);
    std::snprintf(dpi, sizeof dpi, "--dpi=%d", c.dpi);
    text = run({gerbv, "-x", "png", "--border=0", origin, window, dpi, "-b", "#FFFFFF", "-f", "#000000FF",
                "-o", theirs, source},
               &code);
    // Success is judged by the picture being there; the exit code of this run is not looked at.
    ASSERT_TRUE(vtsupport::exists(theirs)) << text;
    text = run({PYTHON, PLOT_COMPARE_SCRIPT, ours, theirs, "--diff=" + dir + "/diff.png"}, &code);
    double agreement = 0;
    long pixels = 0, inkOurs = 0, inkTheirs = 0;
    ASSERT_EQ(code, 0) << text;
    ASSERT_EQ(std::sscanf(text.c_str(), "agreement %lf pixels %ld ink %ld %ld", &agreement, &pixels, &inkOurs,
                          &inkTheirs),
              4)
        << text;
    std::printf("%s: %d dpi, %ld pixels away from edges, agreement %.4f, ink %ld / %ld\n", c.name, c.dpi,
                pixels, agreement, inkOurs, inkTheirs);
    // Two blank pictures would agree perfectly, so each must hold some ink before the agreement
    // means anything.
    EXPECT_GT(inkOurs, 0);
    EXPECT_GT(inkTheirs, 0);
    // The agreement is a fraction, so 0.99 stands for 99%.
    EXPECT_GE(agreement, 0.99) << c.name << ": pictures in " << dir
                               << " (set VELTO_KEEP_RENDERS to keep them)";
}

INSTANTIATE_TEST_SUITE_P(Artwork, PlotVsReference, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
