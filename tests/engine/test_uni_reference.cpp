// The engine's GDSII against KLayout's own Gerber import: RS-274X layers of the outside
// corpus and of the scanner's fixtures are scanned by zentrap into a job and an aperture
// file (as the callers of the engine do), translated by the real dravik, and the XOR area of
// the two drawings is measured relative to the reference's drawn area.
//
// Runs use -we: without it strokes are written as flush-ended paths (path type 0), which
// the mask tools extend themselves, so every round cap would count as a difference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

struct XorFigures {
    int layers = 0;
    double ref = 0, ours = 0, xorArea = 0, beyondTol = 0;
};

struct ReferenceCase {
    const char *file;  // below the corpus or the fixtures folder
    const char *unit;  // TUNIT: the library unit is the file's own unit
    double limit;      // XOR area / reference area
};

class Reference : public ::testing::TestWithParam<ReferenceCase> {
protected:
    void SetUp() override
    {
        klayout = vtsupport::findInPath("klayout");
        if (klayout.empty()) GTEST_SKIP() << "klayout is not installed";
        for (const char *p : {"dravik", "zentrap", "mirrolt"})
            if (!std::filesystem::exists(binDir() + "/" + sysProgramFileName(p)) &&
                !std::filesystem::exists(binDir() + "/" + std::string(p) + ".so"))
                FAIL() << p << " is not built in " << binDir();
        std::filesystem::create_directory(dir.file("cfg"));
    }

    // zentrap, dravik and the KLayout comparison on one layer file.
    XorFigures measure(const std::string &source, const char *unit)
    {
        XorFigures f;
        const std::string name = std::filesystem::path(source).filename().string();
        const std::string layer = dir.file(name);
        std::filesystem::create_symlink(source, layer);
        dir.write("x.lst", layer + ",1,0\n");
        dir.write("cfg.apt", std::string("TUNIT ") + unit + "\n");
        std::vector<std::string> scan{binDir() + "/" + sysProgramFileName("zentrap"),
                                      layer,
                                      "-apt",
                                      dir.file("x.apt"),
                                      "-job",
                                      dir.file("x.job"),
                                      "-lst",
                                      dir.file("x.lst"),
                                      "-arcres",
                                      "9.0",
                                      "-arcsag",
                                      "0.0",
                                      "-tunit",
                                      unit};
        if (vtsupport::runTool(scan, dir.file("zentrap.txt")) != 0) {
            ADD_FAILURE() << "zentrap: " << uniReadFile(dir.file("zentrap.txt"));
            return f;
        }
        std::vector<std::string> run{
            "/usr/bin/env", "-C",         dir.path(), binDir() + "/" + sysProgramFileName("dravik"),
            "-silent",      "-batch",     "-f",       dir.file("x.job"),
            "-cfg:x.apt",   "-out:u.gds", "-we"};
        const std::vector<std::string> env{"VELTO_CONFIG_DIR=" + dir.file("cfg"), "VELTO_DISPLAY=headless"};
        if (vtsupport::runTool(run, dir.file("dravik.txt"), env) != 0) {
            ADD_FAILURE() << "dravik: " << uniReadFile(dir.file("dravik.txt"))
                          << uniReadFile(dir.file("u.log"));
            return f;
        }
        const std::string script = std::string(VELTO_TEST_FIXTURES) + "/../engine/uni_gerber_xor.py";
        std::vector<std::string> compare{klayout, "-b",
                                         "-rd",   "gbr=" + layer,
                                         "-rd",   "gds=" + dir.file("u.gds"),
                                         "-rd",   "out=" + dir.file("r.txt"),
                                         "-rd",   "tol=500",
                                         "-r",    script};
        if (vtsupport::runTool(compare, dir.file("klayout.txt")) != 0) {
            ADD_FAILURE() << "klayout: " << uniReadFile(dir.file("klayout.txt"));
            return f;
        }
        std::istringstream in(uniReadFile(dir.file("r.txt")));
        std::string key;
        while (in >> key) {
            if (key == "layers") in >> f.layers;
            else if (key == "ref") in >> f.ref;
            else if (key == "ours") in >> f.ours;
            else if (key == "xor") in >> f.xorArea;
            else if (key == "xor_beyond_tol") in >> f.beyondTol;
            else in.ignore(1000, '\n');
        }
        return f;
    }

    void check(const std::string &source, const ReferenceCase &c)
    {
        XorFigures f = measure(source, c.unit);
        if (HasFailure()) return;
        ASSERT_EQ(f.layers, 1) << uniReadFile(dir.file("r.txt"));
        ASSERT_GT(f.ref, 0.0) << "the reference drew nothing";
        const double ratio = f.xorArea / f.ref;
        RecordProperty("xor_ratio", std::to_string(ratio));
        std::printf("%s: reference %.0f um2, ours %.0f um2, XOR %.0f um2 = %.5f "
                    "(beyond 0.5 um: %.5f)\n",
                    c.file, f.ref, f.ours, f.xorArea, ratio, f.beyondTol / f.ref);
        EXPECT_LE(ratio, c.limit) << "reference " << f.ref << " ours " << f.ours;
    }

    vtsupport::TempDir dir;
    std::string klayout;
};

// Board layers: copper, solder mask and silk screen of several CAD tools. The limits are
// the measured ratios (0.00008 to 0.0068) with half as much again: what remains is the
// polygonal approximation of round pads and arcs (ours by ARCRES, KLayout's by 256 points
// per circle) and octagon pads drawn as nested layer files.
class CorpusReference : public Reference {};

TEST_P(CorpusReference, XorAreaIsSmall)
{
    const std::string corpus = vtsupport::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    const std::string boards = corpus + "/boards/tracespace";
    if (!std::filesystem::is_directory(boards)) GTEST_SKIP() << "no board folder in the corpus: " << boards;
    check(boards + "/" + GetParam().file, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Boards, CorpusReference,
                         ::testing::Values(ReferenceCase{"core/core.GTL", "inch", 0.002},
                                           ReferenceCase{"core/core.GTS", "inch", 0.002},
                                           ReferenceCase{"core/core.GTO", "inch", 0.005},
                                           ReferenceCase{"mchck/mchck-F_Cu.pho", "inch", 0.0025},
                                           ReferenceCase{"mchck/mchck-B_Mask.pho", "inch", 0.0005},
                                           ReferenceCase{"mchck/mchck-F_SilkS.pho", "inch", 0.009},
                                           ReferenceCase{"arduino-uno/arduino-uno.stc", "inch", 0.01},
                                           ReferenceCase{"clockblock/clockblock-F_Mask.gbr", "inch", 0.003},
                                           ReferenceCase{"usbvil/pic18f14k50.gtl", "inch", 0.0025},
                                           ReferenceCase{"bus-pirate/BusPirate-v3.6a-SSOP.stc", "inch",
                                                         0.001}));

// The scanner's own fixtures without clear polarity (the comparison unites every layer of
// the GDSII, so clear layers are left to the polarity tests).
class FixtureReference : public Reference {};

TEST_P(FixtureReference, XorAreaIsSmall)
{
    check(std::string(VELTO_TEST_FIXTURES) + "/zentrap/" + GetParam().file, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Zentrap, FixtureReference,
    ::testing::Values(
        // Measured 0.0135: KLayout drops the holes of R and P apertures, we draw them.
        ReferenceCase{"apertures.gbr", "inch", 0.02}, ReferenceCase{"layer_a.gbr", "inch", 0.0015},
        ReferenceCase{"layer_b.gbr", "inch", 0.004},
        // Millimetre layers; a custom aperture of overlapping primitives (measured 0.0035).
        ReferenceCase{"bool_overlap.gbr", "mm", 0.005}, ReferenceCase{"trailing_mm.gbr", "mm", 0.0005},
        // Measured 0.40, known differences: the scanner maps the moire macro TARGET onto
        // the engine's Target symbol (two circles and a cross, not the rings), and the
        // thermal primitive of EVERY, rotated by 45 degrees, is turned about the macro's
        // origin here and about its own centre by KLayout.
        ReferenceCase{"macros.gbr", "mm", 0.5}));

}  // namespace
