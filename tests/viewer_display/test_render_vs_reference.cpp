// Our renders of RS-274X artwork against the outside reference viewer's: each file goes
// through the scanner into a job, the render driver paints it headless and prints its
// window, the reference viewer exports the same window, and the two pictures are compared
// ink against background with a one-pixel edge tolerance.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/corpus_sets.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
    const char *name;
    const char *path;  // "fixture:" under tests/fixtures, "corpus:" under the corpus
    double maxRatio;   // mismatch pixels over the ink of both pictures
};

// Each limit sits a little above what the case gave when it was set (in the comment). Our
// pens are one pixel wider than the reference's, and thin strokes are at least two pixels,
// so every picture carries some edge ink.
const Case CASES[] = {
    {"apertures", "fixture:zentrap/apertures.gbr", 0.02},                                      // 0.0084
    {"macros", "fixture:render/macros_general.gbr", 0.02},                                     // 0.0133
    {"region_arcs", "fixture:zentrap/region_arcs.gbr", 0.01},                                  // 0.0001
    {"polarity_sr", "fixture:zentrap/polarity_sr.gbr", 0.01},                                  // 0.0024
    {"layer_a", "fixture:zentrap/layer_a.gbr", 0.01},                                          // 0.0000
    {"circle_full", "corpus:features/gerbv-tests/test-aperture-circle-full.gbx", 0.01},        // 0.0040
    {"obround_flash", "corpus:features/gerbv-tests/test-aperture-obround-flash-1.gbx", 0.02},  // 0.0105
    // The legacy square hole of a ten-sided polygon: the reference turns it with the
    // polygon, ours stays upright.
    {"polygon_flash", "corpus:features/gerbv-tests/test-aperture-polygon-flash-1.gbx", 0.10},  // 0.0841
    // Two single-quadrant arcs whose start and end radii differ: the layer loader averages
    // the radii and moves the centre, the reference keeps the given centre.
    {"circular_interp", "corpus:features/gerbv-tests/test-circular-interpolation-1.gbx", 0.12},  // 0.1074
    {"polygon_fill", "corpus:features/gerbv-tests/test-polygon-fill-1.gbx", 0.01},               // 0.0003
    {"step_repeat", "corpus:features/gerbv-tests/test-layer-step-and_repeat-1.gbx", 0.01},       // 0.0000
    // The copper pour is hatched with strokes; the reference leaves hairline gaps between
    // them, ours fills it solid.
    {"arduino_top", "corpus:boards/tracespace/arduino-uno/arduino-uno.cmp", 0.05},   // 0.0326
    {"arduino_silk", "corpus:boards/tracespace/arduino-uno/arduino-uno.plc", 0.01},  // 0.0029
};

using vtsupport::agreedSet;
using vtsupport::corpusDir;
using vtsupport::findInCorpus;
using vtsupport::resolveInput;

struct CompareOptions {
    bool outlineCheck = true;  // the viewer's default: outlines that touch themselves show as errors
    int tolerance = 1;         // pixels of edge left out of the comparison
};

class RenderVsReference : public ::testing::Test {
protected:
    void SetUp() override
    {
        gerbv_ = vtsupport::findInPath("gerbv");
        if (gerbv_.empty()) GTEST_SKIP() << "the reference viewer (gerbv) is not installed";
        python_ = "/usr/bin/python3";
        if (!vtsupport::exists(python_)) GTEST_SKIP() << "python3 with PIL is not installed";
        ASSERT_TRUE(tmp_.ok());
        dir_ = tmp_.path();
        const char *bin = std::getenv("VELTO_BIN_DIR");
        zentrap_ = std::string(bin ? bin : VELTO_TEST_BIN_DIR) + "/zentrap";
    }
    void TearDown() override
    {
        if (std::getenv("VELTO_KEEP_RENDERS")) tmp_.keep();
    }
    vtsupport::TempDir tmp_{"velto-render-"};
    std::string run(const std::vector<std::string> &argv, int *code)
    {
        std::string out = dir_ + "/out.txt";
        *code = vtsupport::runTool(argv, out);
        return vtsupport::readFile(out);
    }
    double compare(const std::string &job, const std::string &referenceInput, const char *name,
                   const CompareOptions &options = CompareOptions());
    std::string gerbv_, python_, zentrap_, dir_;
};

// Renders our job and the reference's file into the same window and compares them; the
// mismatch ratio, or a negative value after a failed step (with a failure recorded).
double RenderVsReference::compare(const std::string &job, const std::string &referenceInput, const char *name,
                                  const CompareOptions &options)
{
    const int W = 800, H = 600;
    int code = 0;
    std::string ours = dir_ + "/ours.png";
    std::vector<std::string> render{RENDER_JOB_PATH, job, ours, std::to_string(W), std::to_string(H)};
    if (!options.outlineCheck) render.push_back("--no-outline-check");
    std::string text = run(render, &code);
    EXPECT_EQ(code, 0) << text;
    double dpi = 0, left = 0, bottom = 0;
    if (code != 0 || std::sscanf(text.c_str(), "dpi %lf left %lf bottom %lf", &dpi, &left, &bottom) != 3) {
        ADD_FAILURE() << "no window from the render driver: " << text;
        return -1;
    }
    char origin[96], dpiText[32], size[32];
    std::snprintf(origin, sizeof origin, "--origin=%.6f;%.6f", left, bottom);
    std::snprintf(dpiText, sizeof dpiText, "--dpi=%.6f", dpi);
    std::snprintf(size, sizeof size, "--window=%dx%d", W, H);
    std::string theirs = dir_ + "/reference.png";
    text = run({gerbv_, "--export=png", "--output=" + theirs, size, dpiText, origin, "--border=0",
                "--background=#FFFFFF", "--foreground=#000000FF", referenceInput},
               &code);
    if (!vtsupport::exists(theirs)) {
        ADD_FAILURE() << "the reference viewer wrote nothing: " << text;
        return -1;
    }
    text = run({python_, RENDER_COMPARE_SCRIPT, ours, theirs, "--diff=" + dir_ + "/diff.png",
                "--tolerance=" + std::to_string(options.tolerance)},
               &code);
    long inkOurs = 0, inkTheirs = 0, mismatch = 0;
    double ratio = 1;
    if (code != 0 || std::sscanf(text.c_str(), "ink %ld %ld mismatch %ld ratio %lf", &inkOurs, &inkTheirs,
                                 &mismatch, &ratio) != 4) {
        ADD_FAILURE() << "the comparison failed: " << text;
        return -1;
    }
    std::printf("%s: dpi %.1f ink %ld/%ld mismatch %ld ratio %.4f\n", name, dpi, inkOurs, inkTheirs, mismatch,
                ratio);
    EXPECT_GT(inkTheirs, 0) << "the reference picture is empty";
    EXPECT_GT(inkOurs, 0) << "our picture is empty";
    return ratio;
}

class RenderCases : public RenderVsReference, public ::testing::WithParamInterface<Case> {};

TEST_P(RenderCases, MatchesTheReferenceViewer)
{
    const Case &c = GetParam();
    std::string source = resolveInput(c.path);
    if (source.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    if (!vtsupport::exists(source)) GTEST_SKIP() << "input absent: " << source;
    int code = 0;
    std::string text = run({zentrap_, source, "-job", dir_ + "/z.job", "-apt", dir_ + "/z.apt"}, &code);
    ASSERT_EQ(code, 0) << text;
    double ratio = compare(dir_ + "/z.job", source, c.name);
    ASSERT_GE(ratio, 0);
    EXPECT_LT(ratio, c.maxRatio) << c.name << ": pictures in " << dir_
                                 << " (set VELTO_KEEP_RENDERS to keep them)";
}

// The RS-274D road: a real layer without aperture definitions and an aperture file written
// from the definitions of its RS-274X twin, which the reference viewer draws.
TEST_F(RenderVsReference, Rs274dLayerWithSeparateApertureFile)
{
    if (corpusDir().empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    const std::string dir = corpusDir() + "/rs274d/ekf";
    const std::string layer = dir + "/l1.off", twin = dir + "/l1_with_ekf2_header.DERIVED.gbr";
    if (!vtsupport::exists(layer) || !vtsupport::exists(twin)) GTEST_SKIP() << "input absent: " << dir;
    std::istringstream header(vtsupport::readFile(twin));
    std::map<int, std::string> lines;
    std::string line;
    while (std::getline(header, line)) {
        int d = 0;
        char shape = 0;
        double a = 0, b = 0, h = 0;
        int n = std::sscanf(line.c_str(), "%%ADD%d%c,%lfX%lfX%lf", &d, &shape, &a, &b, &h);
        if (n < 3 || lines.count(d)) continue;
        char text[160];
        if (shape == 'C' && n >= 4) std::snprintf(text, sizeof text, "%.7f d Donut %.7f %.7f", a, a, b);
        else if (shape == 'C') std::snprintf(text, sizeof text, "%.7f d Round %.7f %.7f", a, a, a);
        else if (shape == 'R' && n >= 4 && a != b)
            std::snprintf(text, sizeof text, "%.7f d Rect %.7f %.7f", a, a, b);
        else if (shape == 'R') std::snprintf(text, sizeof text, "%.7f d Square %.7f %.7f", a, a, a);
        else continue;
        lines[d] = text;
    }
    ASSERT_GT(lines.size(), 100u);
    std::string apt =
        "APTUNITS inch\r\nFORMAT 1.3\r\nSUPPRESS LEADING\r\nARCRES 9.000000\r\nARCSAG 0.000000\r\n"
        "CIRANG 360\r\nABSOLUTE on\r\nFLASH on\r\n";
    for (auto &[d, text] : lines) apt += "D" + std::to_string(d) + " " + text + "\r\n";
    vtsupport::writeFile(dir_ + "/ekf.apt", apt);
    vtsupport::writeFile(dir_ + "/ekf.job", "[General]\r\nlayers=layer1\r\naptfile=" + dir_ +
                                                "/ekf.apt\r\ngbrformat=RS274D\r\n\r\n[layer1]\r\nlayer=L1," +
                                                layer + "\r\nveltolopt=ON,Paint,255,0,0\r\n");
    double ratio = compare(dir_ + "/ekf.job", twin, "ekf_rs274d");
    ASSERT_GE(ratio, 0);
    // 0.0637 when set: at this scale most lines are below two pixels, which our pens draw
    // at two, so the fine-pitch areas carry more ink.
    EXPECT_LT(ratio, 0.08) << "pictures in " << dir_ << " (set VELTO_KEEP_RENDERS to keep them)";
}

INSTANTIATE_TEST_SUITE_P(Artwork, RenderCases, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.name);
                         });

// The corpus files on which the reference viewer and a second outside reader agree with each
// other (the tools' agreed set): with the scanner's exact custom shapes (-bool) and the
// outline check off (cut-in regions are valid artwork), at least 99% of the pixels away
// from edges (two pixels) must agree, except where the viewer's own rules differ, each
// given with its limit and reason.
struct Known {
    const char *file;
    double maxRatio;
    const char *reason;
};
const Known KNOWN[] = {
    // Not comparable: the artwork lies elsewhere (a limit below 0 skips the file).
    {"test-aperture-circle-1.gbx", 0.10,
     "arcs whose radii differ at start and end: the loader averages them"},
    {"region-with-arcs.gbr", 0.04, "format 1.1: arcs become chords on a 0.1-inch grid"},
    {"circle-tool-single-segment.gbr", 0.02, "round strokes end in the inscribed octagon"},
};

class AgreedSet : public RenderVsReference, public ::testing::WithParamInterface<std::string> {};

TEST_P(AgreedSet, AgreesWithTheReferenceAwayFromEdges)
{
    const std::string &name = GetParam();
    if (name.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    std::string source = findInCorpus(name);
    if (source.empty()) GTEST_SKIP() << "not in the corpus: " << name;
    double limit = 0.01;
    for (const Known &k : KNOWN)
        if (name == k.file) {
            limit = k.maxRatio;
            std::printf("%s: known difference: %s\n", name.c_str(), k.reason);
            if (limit < 0) GTEST_SKIP() << k.reason;
        }
    int code = 0;
    std::string text =
        run({zentrap_, source, "-job", dir_ + "/z.job", "-apt", dir_ + "/z.apt", "-bool"}, &code);
    ASSERT_EQ(code, 0) << text;
    CompareOptions options;
    options.outlineCheck = false;
    options.tolerance = 2;
    double ratio = compare(dir_ + "/z.job", source, name.c_str(), options);
    ASSERT_GE(ratio, 0);
    EXPECT_LT(ratio, limit) << name << ": pictures in " << dir_ << " (set VELTO_KEEP_RENDERS to keep them)";
}

INSTANTIATE_TEST_SUITE_P(Corpus, AgreedSet, ::testing::ValuesIn(agreedSet()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return vtsupport::paramName(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AgreedSet);

}  // namespace
