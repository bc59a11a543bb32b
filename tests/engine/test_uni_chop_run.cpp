// Polygon chopping through the real dravik (-chop): a region of many vertices drawn in the
// layer, and the same region inside a nested layer file of a custom aperture with flash
// cells on and off. The boundaries of the KDV file are read back and summarised (points,
// twice the area, first vertex per piece) against golden summaries; the pieces must tile the
// region: closed, turning the region's way, no piece above the limit, vertices taken from the
// region only, and areas that add up exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/uni_translate.h"
#include "platform/sys/process.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"
#include "uni_test_util.h"

namespace {

const std::string GOLDEN = std::string(VELTO_TEST_FIXTURES) + "/engine/golden/";

std::string binDir()
{
    const char *bin = getenv("VELTO_BIN_DIR");
    std::error_code ec;
    if (bin && *bin) return bin;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
}

// A star of `vertices` corners about (cx, cy), radii 20000 and 16000 Gerber units taken in
// turn: not convex, so not every chord lies inside.
std::vector<std::pair<int, int>> star(int vertices, int cx, int cy)
{
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < vertices; i++) {
        double a = 2 * M_PI * i / vertices;
        double r = i % 2 ? 16000.0 : 20000.0;
        p.emplace_back(cx + (int)std::lround(r * std::cos(a)), cy + (int)std::lround(r * std::sin(a)));
    }
    return p;
}

// The closed contour of the corners, as draws.
std::string contourText(const std::vector<std::pair<int, int>> &p)
{
    std::string s;
    for (size_t i = 0; i <= p.size(); i++) {
        const auto &v = p[i % p.size()];
        s += "X" + std::to_string(v.first) + "Y" + std::to_string(v.second) + (i ? "D01*\n" : "D02*\n");
    }
    return s;
}

struct Piece {
    std::string structure;
    std::vector<int32_t> xy;
};

std::vector<Piece> boundaries(const std::string &kdv)
{
    std::vector<Piece> out;
    StreamParse parse = streamParse(streamReadFile(kdv));
    EXPECT_TRUE(parse.ok) << parse.error;
    std::string structure;
    bool inBoundary = false;
    for (const StreamRecord &r : parse.records) {
        if (r.type == 6) structure = streamText(r);
        else if (r.type == 8) {
            out.push_back({structure, {}});
            inBoundary = true;
        } else if (r.type == 17) inBoundary = false;
        else if (inBoundary && (r.type == 16 || r.type == 140 || r.type == 141)) {
            std::vector<int32_t> pts = streamPoints(r);
            out.back().xy.insert(out.back().xy.end(), pts.begin(), pts.end());
        }
    }
    return out;
}

int64_t twiceArea(const std::vector<int32_t> &xy)
{
    int64_t a = 0;
    for (size_t i = 0; i + 3 < xy.size(); i += 2)
        a += (int64_t)xy[i] * xy[i + 3] - (int64_t)xy[i + 2] * xy[i + 1];
    return a;
}

std::string summary(const std::vector<Piece> &pieces)
{
    std::string s;
    for (const Piece &p : pieces)
        s += p.structure + " points " + std::to_string(p.xy.size() / 2) + " area2 " +
             std::to_string(twiceArea(p.xy)) + " first " + std::to_string(p.xy[0]) + "," +
             std::to_string(p.xy[1]) + "\n";
    return s;
}

class ChopRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = binDir() + "/" + sysProgramFileName("dravik");
        ASSERT_TRUE(std::filesystem::exists(program)) << "no program at " << program;
        std::filesystem::create_directory(dir.file("cfg"));
    }
    int run(const std::string &apt, bool chop)
    {
        dir.write("x.apt", apt);
        std::vector<std::string> argv{"/usr/bin/env", "-C", dir.path(),        program,      "-silent",
                                      "-batch",       "-f", dir.file("x.job"), "-cfg:x.apt", "-out:u.gds"};
        if (chop) argv.push_back("-chop");
        return vtsupport::runTool(argv, dir.file("out.txt"),
                                  {"VELTO_CONFIG_DIR=" + dir.file("cfg"), "VELTO_DISPLAY=headless"});
    }
    // Every piece against the region it was cut from (database units: ten per Gerber unit).
    void checkTiling(const std::vector<Piece> &pieces, const std::vector<std::pair<int, int>> &region, int dx,
                     int dy, bool cut = true)
    {
        std::set<std::pair<int32_t, int32_t>> corners;
        std::vector<int32_t> whole;
        for (size_t i = 0; i <= region.size(); i++) {
            const auto &v = region[i % region.size()];
            corners.insert({(v.first + dx) * 10, (v.second + dy) * 10});
            whole.push_back((v.first + dx) * 10);
            whole.push_back((v.second + dy) * 10);
        }
        int64_t sum = 0;
        for (const Piece &p : pieces) {
            ASSERT_GE(p.xy.size(), 8u);
            if (cut) {
                EXPECT_LE(p.xy.size() / 2, (size_t)UNI_CHOP_LIMIT + 1);
            }
            EXPECT_EQ(p.xy[0], p.xy[p.xy.size() - 2]);
            EXPECT_EQ(p.xy[1], p.xy[p.xy.size() - 1]);
            EXPECT_GT(twiceArea(p.xy), 0) << "a piece turned inside out";
            for (size_t i = 0; i < p.xy.size(); i += 2)
                ASSERT_TRUE(corners.count({p.xy[i], p.xy[i + 1]}))
                    << "vertex " << p.xy[i] << "," << p.xy[i + 1] << " is not the region's";
            sum += twiceArea(p.xy);
        }
        EXPECT_EQ(sum, twiceArea(whole));
    }
    void expectGolden(const std::vector<Piece> &pieces, const std::string &name)
    {
        const std::string got = summary(pieces);
        const std::string want = uniReadFile(GOLDEN + name);
        if (got != want) std::ofstream("/tmp/" + name + ".actual") << got;
        EXPECT_EQ(got, want);
    }
    vtsupport::TempDir dir;
    std::string program;
};

// 4,500 corners: above the limit, so -chop cuts the region; without it the region is one
// boundary of all its points.
TEST_F(ChopRun, LayerRegionIsCutOnlyWithChop)
{
    const auto region = star(4500, 30000, 30000);
    dir.write("x.gbr", "G90*\nD10*\nG36*\n" + contourText(region) + "G37*\nM02*\n");
    dir.write("x.job", "[General]\nlayers=layer1\n\n[layer1]\nlayer=TOP,x.gbr\n");
    const std::string apt = "APTUNITS inch\nFORMAT 2.4\nTUNIT inch\nD10 0.01 d Round\n";

    ASSERT_EQ(run(apt, false), 0) << uniReadFile(dir.file("out.txt")) << uniReadFile(dir.file("u.log"));
    std::vector<Piece> plain = boundaries(dir.file("u.kdv"));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].xy.size() / 2, 4501u);
    checkTiling(plain, region, 0, 0, false);

    ASSERT_EQ(run(apt, true), 0) << uniReadFile(dir.file("out.txt")) << uniReadFile(dir.file("u.log"));
    std::vector<Piece> pieces = boundaries(dir.file("u.kdv"));
    ASSERT_GT(pieces.size(), 1u);
    checkTiling(pieces, region, 0, 0);
    expectGolden(pieces, "chop_layer.txt");
}

// The same region in the nested file of a custom aperture flashed at two places: with cells
// off the file is read at each flash and each copy is cut; with cells on it is read once
// into the aperture's cell and cut there, about the cell's origin.
TEST_F(ChopRun, CustomApertureRegionIsCutWithCellsOnAndOff)
{
    const auto region = star(4200, 0, 0);
    // Nested files draw regions with the contour aperture instead of G36 and G37.
    dir.write("nest.gbr", "G90*\nG01*\nD10002*\n" + contourText(region) + "M02*\n");
    dir.write("x.gbr", "G90*\nD20*\nX50000Y0D03*\nX0Y50000D03*\nM02*\n");
    dir.write("x.job", "[General]\nlayers=layer1\n\n[layer1]\nlayer=TOP,x.gbr\n");
    // As the scanner writes them: the contour aperture, the folder of the nested files and
    // the custom aperture with D-code base 0, so that the nested D10002 is the contour.
    const std::string nested =
        "D10002 0.0000000 d Poex\nCUSTOMDIR " + dir.path() + "\nD20 0.0000000 d Custom nest.gbr 0\n";

    ASSERT_EQ(run("APTUNITS inch\nFORMAT 2.4\nTUNIT inch\nFLASH off\n" + nested, true), 0)
        << uniReadFile(dir.file("out.txt")) << uniReadFile(dir.file("u.log"));
    std::vector<Piece> off = boundaries(dir.file("u.kdv"));
    ASSERT_GT(off.size(), 2u);
    // The newest flash is read first; its pieces come before the first flash's.
    std::vector<Piece> second, first;
    for (const Piece &p : off) (p.xy[0] < 250000 ? second : first).push_back(p);
    ASSERT_EQ(second.size(), first.size());
    checkTiling(second, region, 0, 50000);
    checkTiling(first, region, 50000, 0);
    expectGolden(off, "chop_custom_off.txt");

    ASSERT_EQ(run("APTUNITS inch\nFORMAT 2.4\nTUNIT inch\nFLASH on\n" + nested, true), 0)
        << uniReadFile(dir.file("out.txt")) << uniReadFile(dir.file("u.log"));
    std::vector<Piece> on = boundaries(dir.file("u.kdv"));
    ASSERT_GT(on.size(), 1u);
    checkTiling(on, region, 0, 0);
    EXPECT_EQ(on.size(), first.size());
    expectGolden(on, "chop_custom_cells.txt");
}

}  // namespace
