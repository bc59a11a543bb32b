// The engine's GDSII against KLayout's own Gerber import: RS-274X layers of the outside
// corpus and of the scanner's fixtures are scanned by zentrap into a job and an aperture
// file (as the callers of the engine do), translated by the real dravik, and the XOR area of
// the two drawings is measured relative to the reference's drawn area. The job's layers are
// composed by their polarities in job order (Paint added, Scratch taken away), as the job's
// users compose them.
//
// Runs use -we: without it strokes are written as flush-ended paths (path type 0), which
// the mask tools extend themselves, so every round cap would count as a difference.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
    double limit;      // XOR area / reference area: the measured ratio, rounded up
    const char *why;   // what the XOR that remains is made of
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
        // The job's layers composed by their polarities, as the job's users compose them.
        std::vector<std::string> compare{klayout, "-b",
                                         "-rd",   "gbr=" + layer,
                                         "-rd",   "gds=" + dir.file("u.gds"),
                                         "-rd",   "job=" + dir.file("x.job"),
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
        // A layer drawn with zero-width apertures only has no area on either side.
        if (f.ref == 0.0) {
            EXPECT_EQ(f.ours, 0.0) << c.why;
            EXPECT_EQ(c.limit, 0.0) << "the reference drew nothing";
            return;
        }
        ASSERT_GE(f.layers, 1) << uniReadFile(dir.file("r.txt"));
        const double ratio = f.xorArea / f.ref;
        RecordProperty("xor_ratio", std::to_string(ratio));
        std::printf("%s: reference %.0f um2, ours %.0f um2, XOR %.0f um2 = %.5f "
                    "(beyond 0.5 um: %.5f)\n",
                    c.file, f.ref, f.ours, f.xorArea, ratio, f.beyondTol / f.ref);
        EXPECT_LE(ratio, c.limit) << "reference " << f.ref << " ours " << f.ours << "; " << c.why;
    }

    vtsupport::TempDir dir;
    std::string klayout;
};

// What remains of the XOR. The limits are the measured ratios, rounded up by 2 % at two
// significant digits.
constexpr const char *R_PADS =
    "round pads and track ends as polygons: ours at ARCRES 9 degrees, inside the circle, "
    "KLayout's at 256 points; octagon pads drawn as nested layer files";
constexpr const char *R_STROKES =
    "text and drawings of many short strokes: their round ends, joins and arcs as "
    "polygons at ARCRES 9 degrees";
constexpr const char *R_OUTLINE = "a thin outline: its round ends and arcs as polygons at ARCRES 9 degrees";
constexpr const char *R_RECTANGLES = "rectangle pads only: the same polygons in both";
constexpr const char *R_ZERO_WIDTH = "drawn with a zero-width aperture: neither side draws any area";
constexpr const char *R_KLAYOUT_ARCS =
    "KLayout puts the four G75 arcs of the board's edge (each followed by G74) on "
    "other centres; gerbv draws them where we do";

// Every RS-274X layer of the corpus boards, from several CAD tools.
const ReferenceCase BOARD_LAYERS[] = {
    {"8bit-mixtape/mixtape.gbl", "inch", 0.00037, R_PADS},
    {"8bit-mixtape/mixtape.gbo", "inch", 0.00052, R_STROKES},
    {"8bit-mixtape/mixtape.gbp", "inch", 0.00028, R_PADS},
    {"8bit-mixtape/mixtape.gbs", "inch", 0.00076, R_PADS},
    {"8bit-mixtape/mixtape.gml", "inch", 0.00028, R_OUTLINE},
    {"8bit-mixtape/mixtape.gtl", "inch", 0.0011, R_PADS},
    {"8bit-mixtape/mixtape.gto", "inch", 0.00036, R_STROKES},
    {"8bit-mixtape/mixtape.gtp", "inch", 0.0014, R_PADS},
    {"8bit-mixtape/mixtape.gts", "inch", 0.0018, R_PADS},
    {"arduino-uno/arduino-uno.cmp", "inch", 0.0017, R_PADS},
    {"arduino-uno/arduino-uno.gko", "inch", 0.000093, R_OUTLINE},
    {"arduino-uno/arduino-uno.plc", "inch", 0.0026, R_STROKES},
    {"arduino-uno/arduino-uno.sol", "inch", 0.00061, R_PADS},
    {"arduino-uno/arduino-uno.stc", "inch", 0.0069, R_PADS},
    {"arduino-uno/arduino-uno.sts", "inch", 0.0021, R_PADS},
    {"bus-pirate/BusPirate-v3.6a-SSOP.cmp", "inch", 0.002, R_PADS},
    {"bus-pirate/BusPirate-v3.6a-SSOP.gko", "inch", 0.0, R_ZERO_WIDTH},
    {"bus-pirate/BusPirate-v3.6a-SSOP.plc", "inch", 0.0033, R_STROKES},
    {"bus-pirate/BusPirate-v3.6a-SSOP.pls", "inch", 0.0016, R_STROKES},
    {"bus-pirate/BusPirate-v3.6a-SSOP.sol", "inch", 0.00035, R_PADS},
    {"bus-pirate/BusPirate-v3.6a-SSOP.stc", "inch", 0.00065, R_PADS},
    {"bus-pirate/BusPirate-v3.6a-SSOP.sts", "inch", 0.0019, R_PADS},
    {"clockblock/clockblock-B_Cu.gbr", "inch", 0.00018, R_PADS},
    {"clockblock/clockblock-B_Mask.gbr", "inch", 0.0044, R_PADS},
    {"clockblock/clockblock-B_SilkS.gbr", "inch", 0.0022, R_STROKES},
    {"clockblock/clockblock-Edge_Cuts.gbr", "inch", 0.26, R_KLAYOUT_ARCS},
    {"clockblock/clockblock-F_Cu.gbr", "inch", 0.0006, R_PADS},
    {"clockblock/clockblock-F_Mask.gbr", "inch", 0.0021, R_PADS},
    {"clockblock/clockblock-F_Paste.gbr", "inch", 0.0012, R_PADS},
    {"clockblock/clockblock-F_SilkS.gbr", "inch", 0.0077, R_STROKES},
    {"core/core.GBL", "inch", 0.0017, R_PADS},
    {"core/core.GBO", "inch", 0.0032, R_STROKES},
    {"core/core.GBP", "inch", 0.0, R_RECTANGLES},
    {"core/core.GBS", "inch", 0.0014, R_PADS},
    {"core/core.GTL", "inch", 0.0013, R_PADS},
    {"core/core.GTO", "inch", 0.0031, R_STROKES},
    {"core/core.GTP", "inch", 0.0, R_RECTANGLES},
    {"core/core.GTS", "inch", 0.0013, R_PADS},
    {"core/core.MIL", "inch", 0.00028, R_OUTLINE},
    {"freeduino/freeduino.cmp", "inch", 0.00097, R_PADS},
    {"freeduino/freeduino.plc", "inch", 0.0025, R_STROKES},
    {"freeduino/freeduino.sol", "inch", 0.0011, R_PADS},
    {"freeduino/freeduino.stc", "inch", 0.0015, R_PADS},
    {"freeduino/freeduino.sts", "inch", 0.0018, R_PADS},
    {"mchck/mchck-B_Cu.pho", "inch", 0.0016, R_PADS},
    {"mchck/mchck-B_Mask.pho", "inch", 0.000078, R_PADS},
    {"mchck/mchck-B_SilkS.pho", "inch", 0.002, R_STROKES},
    {"mchck/mchck-Edge_Cuts.pho", "inch", 0.0017, R_OUTLINE},
    {"mchck/mchck-F_Cu.pho", "inch", 0.0018, R_PADS},
    {"mchck/mchck-F_Mask.pho", "inch", 0.000072, R_PADS},
    {"mchck/mchck-F_SilkS.pho", "inch", 0.0062, R_STROKES},
    {"usbvil/pic18f14k50.gbl", "inch", 0.00055, R_PADS},
    {"usbvil/pic18f14k50.gbo", "inch", 0.011, R_STROKES},
    {"usbvil/pic18f14k50.gbs", "inch", 0.0033, R_PADS},
    {"usbvil/pic18f14k50.gko", "inch", 0.00035, R_OUTLINE},
    {"usbvil/pic18f14k50.gtl", "inch", 0.0017, R_PADS},
    {"usbvil/pic18f14k50.gto", "inch", 0.0032, R_STROKES},
    {"usbvil/pic18f14k50.gts", "inch", 0.0022, R_PADS},
};

class CorpusReference : public Reference {};

TEST_P(CorpusReference, XorAreaIsSmall)
{
    const std::string corpus = vtsupport::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    const std::string boards = corpus + "/boards/tracespace";
    if (!std::filesystem::is_directory(boards)) GTEST_SKIP() << "no board folder in the corpus: " << boards;
    check(boards + "/" + GetParam().file, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Boards, CorpusReference, ::testing::ValuesIn(BOARD_LAYERS));

// The value of "key": "value" in a piece of JSON text; empty when it is not there.
std::string jsonText(const std::string &object, const std::string &key)
{
    size_t k = object.find("\"" + key + "\"");
    if (k == std::string::npos) return "";
    size_t open = object.find('"', object.find(':', k) + 1);
    size_t close = open == std::string::npos ? open : object.find('"', open + 1);
    return close == std::string::npos ? "" : object.substr(open + 1, close - open - 1);
}

// The table holds every layer that a board's manifest gives as a Gerber layer.
TEST(CorpusReferenceTable, HoldsEveryGerberLayerOfTheBoards)
{
    const std::string corpus = vtsupport::corpusDir();
    if (corpus.empty()) GTEST_SKIP() << vtsupport::corpusAbsent();
    const std::string boards = corpus + "/boards/tracespace";
    if (!std::filesystem::is_directory(boards)) GTEST_SKIP() << "no board folder in the corpus: " << boards;
    std::vector<std::string> listed;
    for (const ReferenceCase &c : BOARD_LAYERS) listed.push_back(c.file);
    int found = 0;
    for (const auto &board : std::filesystem::directory_iterator(boards)) {
        const std::string manifest = uniReadFile((board.path() / "manifest.json").string());
        // One object per layer: {"name": ..., "format": ..., ...}.
        for (size_t open = manifest.find('{', 1); open != std::string::npos;
             open = manifest.find('{', open + 1)) {
            const std::string object = manifest.substr(open, manifest.find('}', open) - open);
            if (jsonText(object, "format") != "gerber") continue;
            const std::string file = board.path().filename().string() + "/" + jsonText(object, "name");
            EXPECT_NE(std::find(listed.begin(), listed.end(), file), listed.end()) << file;
            found++;
        }
    }
    EXPECT_EQ(found, (int)listed.size());
}

// The scanner's fixtures, their clear parts composed by the job's polarities. Left out,
// since KLayout does not read them as the format says: clear_first.gbr (KLayout draws the
// first, clear object dark and drops the dark one) and negative_image.gbr (KLayout ignores
// %IPNEG). Also left out: layer_c.gbr and polarity_redefined.gbr, where a D-code is defined
// again inside the file; the engine draws every part of a file with the file's first
// definition (the scanner warns).
constexpr const char *R_ROUND = "round flashes and stroke ends as polygons at ARCRES 9 degrees";
const ReferenceCase FIXTURES[] = {
    {"apertures.gbr", "inch", 0.014, "KLayout drops the holes of R and P apertures, we draw them"},
    {"layer_a.gbr", "inch", 0.00079, R_ROUND},
    {"layer_b.gbr", "inch", 0.0028, R_ROUND},
    {"bool_overlap.gbr", "mm", 0.0036,
     "a custom aperture of overlapping primitives: its circles as polygons"},
    {"trailing_mm.gbr", "mm", 0.0000046, "millimetre rectangles with trailing zeros left out: rounding only"},
    {"macros.gbr", "mm", 0.41,
     "the scanner maps the moire macro TARGET onto the engine's Target symbol, two outline circles and a "
     "cross without area (0.16 of the reference); in EVERY, KLayout draws the thermal primitive without its gaps "
     "and turns it about its own centre, not about the macro's origin, and gives the moire more area than its "
     "rings and cross (0.24)"},
    {"polarity_sr.gbr", "inch", 0.0042, "clear pads in a step-and-repeat block: round pads as polygons"},
    {"repeat_then_polarity.gbr", "inch", 0.0051,
     "a block opened before a clear part: round pads as polygons"},
    {"region_arcs.gbr", "inch", 0.0011, "regions with arcs, and a clear one: the arcs as polygons"},
    {"with blank, comma.gbr", "inch", 0.0028, R_ROUND},
};

class FixtureReference : public Reference {};

TEST_P(FixtureReference, XorAreaIsSmall)
{
    check(std::string(VELTO_TEST_FIXTURES) + "/zentrap/" + GetParam().file, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Zentrap, FixtureReference, ::testing::ValuesIn(FIXTURES));

}  // namespace
