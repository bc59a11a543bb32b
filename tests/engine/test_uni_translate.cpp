// Translation of jobs into KDV libraries: real runs of the engine on small RS-274D fixtures
// (record dumps against golden dumps, the GDSII read back by KLayout), the run of a job
// whose Gerber file is missing, and the translation's own helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/gerber_reader.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_driver.h"
#include "engine/uni_options.h"
#include "engine/uni_translate.h"
#include "platform/sys/process.h"
#include "tests/common/stream_dump.h"
#include "uni_test_util.h"

namespace {

const std::string FIXTURES = std::string(VELTO_TEST_FIXTURES) + "/engine";

std::string binDir()
{
    const char *bin = getenv("VELTO_BIN_DIR");
    std::error_code ec;
    if (bin && *bin) return bin;
    return (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin").string();
}

// Runs a program from an argument vector in a directory; the exit code, or 12345.
LONG runIn(const std::string &dir, const std::vector<std::string> &argv)
{
    DWORD pid = 0;
    if (!sysSpawnProcess(argv[0].c_str(), argv, dir.c_str(), &pid)) return 12345;
    LONG code = 12345;
    if (sysWaitProcess(pid, &code) != 1) return 12345;
    return code;
}

bool onPath(const char *tool)
{
    const char *path = getenv("PATH");
    std::stringstream in(path ? path : "");
    std::string d;
    while (std::getline(in, d, ':'))
        if (!d.empty() && std::filesystem::exists(d + "/" + tool)) return true;
    return false;
}

std::string which(const char *tool)
{
    const char *path = getenv("PATH");
    std::stringstream in(path ? path : "");
    std::string d;
    while (std::getline(in, d, ':'))
        if (!d.empty() && std::filesystem::exists(d + "/" + tool)) return d + "/" + tool;
    return tool;
}

// The dump of a KDV file without its time stamps. Attribute entries above `lastDcode`
// are counted, not listed, so the dump stays readable.
std::string kdvDump(const std::string &path, int lastDcode)
{
    StreamParse parse = streamParse(streamReadFile(path));
    if (!parse.ok) return "unreadable: " + parse.error;
    std::string out;
    int skipped = 0;
    const auto &recs = parse.records;
    for (size_t i = 0; i < recs.size(); i++) {
        const StreamRecord &r = recs[i];
        if (r.type == 138 && i + 1 < recs.size()) {
            std::vector<int> n = streamInt16s(recs[i + 1]);
            if (!n.empty() && n[0] > lastDcode) {
                while (i < recs.size() && recs[i].type != 17) i++;  // to its ENDEL
                skipped++;
                continue;
            }
        }
        if (r.type == 1 || r.type == 5) out += streamRecordName(r.type);  // dates vary
        else out += streamDumpRecord(r);
        out += "\n";
    }
    out += "attribute entries not listed: " + std::to_string(skipped) + "\n";
    if (!parse.trailingZero) out += "trailing bytes not zero\n";
    if ((parse.endOffset + parse.trailing) % 2048 != 0) out += "size not a multiple of 2048\n";
    return out;
}

class Translate : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = binDir() + "/" + sysProgramFileName("dravik");
        ASSERT_TRUE(std::filesystem::exists(program)) << "no program at " << program;
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
    }

    // A job of the given fixtures copied into the run directory; dravik's exit code.
    LONG translate(const std::string &job, const std::string &apt, std::vector<std::string> extra = {})
    {
        for (const std::string &name : {job, apt})
            std::filesystem::copy_file(FIXTURES + "/" + name, dir.file(name),
                                       std::filesystem::copy_options::overwrite_existing);
        std::ifstream list(FIXTURES + "/" + job);
        std::string line;
        while (std::getline(list, line)) {
            size_t comma = line.find(',');
            if (line.rfind("layer=", 0) != 0 || comma == std::string::npos) continue;
            std::string file = line.substr(comma + 1);
            std::error_code ec;
            std::filesystem::copy_file(FIXTURES + "/" + file, dir.file(file),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        std::vector<std::string> argv{program,       "-silent",     "-batch",    "-f",
                                      dir.file(job), "-cfg:" + apt, "-out:u.gds"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return runIn(dir.path(), argv);
    }

    vtsupport::TempDir dir;
    std::string program;
};

struct GoldenCase {
    const char *job;
    const char *apt;
    const char *golden;
    int lastDcode;
    const char *option = nullptr;
    const char *support = nullptr;  // a further file the job needs (a nested layer file)
};

TEST_F(Translate, KdvDumpsMatchTheGoldenDumps)
{
    const GoldenCase cases[] = {
        {"first.job", "first.apt", "first.kdv.txt", 12},
        {"first.job", "first_off.apt", "first_off.kdv.txt", 12},
        {"arcs.job", "arcs.apt", "arcs.kdv.txt", 10},
        {"sr.job", "sr.apt", "sr.kdv.txt", 11},
        // Every aperture shape, flashed once; thermals are the ring less its gaps, four
        // outlines of arcs and gap edges, and D19's gaps are so wide that nothing is left.
        {"shapes.job", "shapes.apt", "shapes.kdv.txt", 20},
        {"shapes.job", "shapes_cells.apt", "shapes_cells.kdv.txt", 20},
        {"rot.job", "rot.apt", "rot.kdv.txt", 12, "-r:90"},
        // Custom apertures: D20 flashed twice and D21 once name the same nested file, D22
        // places it turned by a half turn; cells off (each flash reads the file, the
        // newest first) and on (one cell per aperture), each also turned by -r:90.
        {"custom.job", "custom.apt", "custom.kdv.txt", 22, nullptr, "nest.gbr"},
        {"custom.job", "custom_cells.apt", "custom_cells.kdv.txt", 22, nullptr, "nest.gbr"},
        {"custom.job", "custom.apt", "custom_rot.kdv.txt", 22, "-r:90", "nest.gbr"},
        {"custom.job", "custom_cells.apt", "custom_cells_rot.kdv.txt", 22, "-r:90", "nest.gbr"},
        // Flashes, traces and arcs against three clip windows (values 2, 3 and a later 0
        // inside the second): each element by its own extent, edges that only touch out.
        {"clip.job", "clip.apt", "clip.kdv.txt", 11, "-clip:clip.clp", "clip.clp"},
    };
    for (const GoldenCase &c : cases) {
        SCOPED_TRACE(c.job);
        std::vector<std::string> extra;
        if (c.option) extra.push_back(c.option);
        if (c.support)
            std::filesystem::copy_file(FIXTURES + "/" + c.support, dir.file(c.support),
                                       std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(translate(c.job, c.apt, extra), 0) << uniReadFile(dir.file("u.log"));
        std::string dump = kdvDump(dir.file("u.kdv"), c.lastDcode);
        std::string golden = uniReadFile(FIXTURES + "/golden/" + c.golden);
        if (dump != golden) {
            std::ofstream(dir.file("actual.txt")) << dump;
            std::error_code ec;
            std::filesystem::copy_file(dir.file("actual.txt"), std::string("/tmp/") + c.golden + ".actual",
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        EXPECT_EQ(dump, golden);
    }
}

TEST_F(Translate, MissingGerberFileFailsTheRun)
{
    std::filesystem::copy_file(FIXTURES + "/first.apt", dir.file("first.apt"));
    dir.write("missing.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,nothere.gbr\n");
    LONG code = runIn(dir.path(), {program, "-silent", "-f", dir.file("missing.job"), "-cfg:first.apt",
                                   "-out:u.gds", "-stderr", "err.txt", "-log:op.log"});
    EXPECT_EQ(code, UNI_EXIT_FAILED);
    std::string log = uniReadFile(dir.file("op.log"));
    // The warning box goes to the run log (no display), then the exit code.
    size_t box = log.find("Error occurred in opening gerber file '" + dir.file("nothere.gbr") + "'.\r\n");
    size_t exit = log.find("\r\nExit code: -1\r\n");
    EXPECT_NE(box, std::string::npos) << log;
    EXPECT_NE(exit, std::string::npos) << log;
    EXPECT_LT(box, exit) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.file("u.gds")));
}

// Layer structures never share a name with each other (without regard to case) or with
// "TOP", and long names are cut to the same length as renamed ones.
TEST_F(Translate, StructureNamesAreUnique)
{
    for (const char *f : {"second.gbr", "third.gbr", "first.gbr", "arcs.gbr"})
        std::filesystem::copy_file(FIXTURES + "/" + f, dir.file(f));
    ASSERT_EQ(translate("names.job", "first.apt"), 0) << uniReadFile(dir.file("u.log"));
    StreamParse parse = streamParse(streamReadFile(dir.file("u.kdv")));
    ASSERT_TRUE(parse.ok) << parse.error;
    std::vector<std::string> names, topRefs;
    bool inTop = false;
    for (size_t i = 0; i < parse.records.size(); i++) {
        const StreamRecord &r = parse.records[i];
        if (r.type == 6) {  // STRNAME
            names.push_back(streamText(r));
            inTop = names.back() == "TOP";
        } else if (r.type == 18 && inTop) {  // SNAME inside "TOP"
            topRefs.push_back(streamText(r));
        }
    }
    const std::vector<std::string> layers{"top_1", "same", "Same_1", "a_very_long_layer_name_of_mo_1"};
    EXPECT_EQ(topRefs, layers);
    std::vector<std::string> upper;
    for (std::string n : names) {
        for (char &c : n) c = (char)toupper((unsigned char)c);
        EXPECT_EQ(std::count(upper.begin(), upper.end(), n), 0) << n;
        upper.push_back(n);
        EXPECT_LE(n.size(), 32u) << n;
    }
}

// The translated layout read back by KLayout: its cells, the path's points and width, and
// the flash placements in database units (1e-5 inch for FORMAT 2.4).
TEST_F(Translate, GdsiiOfTheFirstFixtureReadsBackInKlayout)
{
    if (!onPath("klayout")) GTEST_SKIP() << "klayout is not installed";
    ASSERT_EQ(translate("first.job", "first.apt"), 0) << uniReadFile(dir.file("u.log"));
    ASSERT_TRUE(std::filesystem::exists(dir.file("u.gds")));
    std::string script = dir.write("read.py", R"(
import pya
ly = pya.Layout()
ly.read(infile)
out = open(outfile, "w")
for c in ly.each_cell():
    out.write("cell %s\n" % c.name)
    for inst in c.each_inst():
        t = inst.cplx_trans.disp
        out.write("  inst %s %d %d\n" % (inst.cell.name, t.x, t.y))
    for li in ly.layer_indexes():
        for s in c.shapes(li).each():
            if s.is_path():
                out.write("  path %s w=%d\n" % (" ".join("%d,%d" % (p.x, p.y) for p in s.path.each_point()), s.path.width))
            elif s.is_box():
                out.write("  box %s\n" % s.box)
            else:
                out.write("  shape area=%d bbox=%s\n" % (s.polygon.area(), s.bbox()))
out.close()
)");
    LONG code = runIn(dir.path(), {which("klayout"), "-b", "-rd", "infile=" + dir.file("u.gds"), "-rd",
                                   "outfile=" + dir.file("cells.txt"), "-r", script});
    ASSERT_EQ(code, 0);
    std::string cells = uniReadFile(dir.file("cells.txt"));
    EXPECT_NE(cells.find("cell TOP\n  inst 1 0 0\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("  path 0,0 100000,0 100000,100000 w=1000\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("  inst pad_01 200000 200000\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("  inst pad_01 300000 200000\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("  inst r_01 0 300000\n"), std::string::npos) << cells;
    EXPECT_NE(cells.find("cell r_01\n  box (-2000,-1000;2000,1000)\n"), std::string::npos) << cells;
    // The round pad: a polygon close to a circle of radius 2500 database units.
    size_t pad = cells.find("cell pad_01\n  shape area=");
    ASSERT_NE(pad, std::string::npos) << cells;
    double area = std::atof(cells.c_str() + pad + std::string("cell pad_01\n  shape area=").size());
    EXPECT_NEAR(area, 3.141592653589793 * 2500.0 * 2500.0, 0.01 * 3.14159 * 2500.0 * 2500.0);
}

// The nested-layer apertures of a MACFILE: a section in the middle of the file is read
// from its offset to the end, and with cells off a flash inside a step-and-repeat block
// places the nested drawing at every copy of the block.
TEST_F(Translate, MacfileSectionIsDrawnAtEveryStepAndRepeatCopy)
{
    const std::string head = "G04 macro file*\r\nM02*\r\n";
    const std::string section = "G04 D30 MACRO1*\r\nG90*\r\nG01*\r\nD10002*\r\nX-500Y-250D02*\r\n"
                                "X500Y-250D01*\r\nX500Y250D01*\r\nX-500Y250D01*\r\nX-500Y-250D01*\r\n"
                                "M02*\r\n";
    dir.write("shapes.mac", head + section);
    for (const char *flash : {"off", "on"}) {
        SCOPED_TRACE(flash);
        dir.write("m.apt", std::string("APTUNITS inch\nFORMAT 2.4\nFLASH ") + flash +
                               "\nMACFILE shapes.mac\nD30 mac f Custom @" + std::to_string(head.size()) +
                               "\nD10002 0.0000000 d Poex\nD10003 0.0000000 d Poin\n");
        dir.write("m.gbr", "%SRX2Y1I0.5J0*%\nG90*\nD30*\nX10000Y10000D03*\nM02*\n");
        dir.write("m.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,m.gbr\n");
        ASSERT_EQ(runIn(dir.path(),
                        {program, "-silent", "-batch", "-f", dir.file("m.job"), "-cfg:m.apt", "-out:u.gds"}),
                  0)
            << uniReadFile(dir.file("u.log"));
        std::string dump = kdvDump(dir.file("u.kdv"), 30);
        const std::string at = "XY (95000,97500) (105000,97500) (105000,102500) (95000,102500) "
                               "(95000,97500)\n";
        const std::string cell = "XY (-5000,-2500) (5000,-2500) (5000,2500) (-5000,2500) "
                                 "(-5000,-2500)\n";
        const std::string second = "XY (145000,97500) (155000,97500) (155000,102500) "
                                   "(145000,102500) (145000,97500)\n";
        if (std::string(flash) == "off") {
            EXPECT_NE(dump.find(at), std::string::npos) << dump;
            EXPECT_NE(dump.find(second), std::string::npos) << dump;
        } else {
            // One cell, referenced inside the block that the array repeats.
            EXPECT_NE(dump.find(cell), std::string::npos) << dump;
            EXPECT_NE(dump.find("AREF\nSNAME \"SR_0\"\n"), std::string::npos) << dump;
            EXPECT_NE(dump.find("SREF\nSNAME \"mac_01\"\nSTRANS 0x0000\nXY (100000,100000)\n"),
                      std::string::npos)
                << dump;
        }
        EXPECT_EQ(dump.find("G04"), std::string::npos);
    }
}

// A mirroring placement of a nested file turns its arcs the other way: a counter-clockwise
// quarter placed with orientation 4 (x mirrored) runs clockwise from 180 to 90 degrees.
TEST_F(Translate, MirroredNestedPlacementReversesArcs)
{
    dir.write("arcnest.gbr", "G90*\nG75*\nD10*\nX1000Y0D02*\nG03X0Y1000I-1000J0D01*\nM02*\n");
    dir.write("a.gbr", "G90*\nD20*\nX0Y0D03*\nM02*\n");
    dir.write("a.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,a.gbr\n");
    struct Case {
        const char *tool;
        const char *angles;
    };
    const Case cases[] = {
        {"", "ANGLE 0\nANGLE 90\nANGLE 90\n"},
        {" ( T4", "ANGLE 180\nANGLE 90\nANGLE -90\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        dir.write("a.apt", std::string("APTUNITS inch\nFORMAT 2.4\nFLASH off\n"
                                       "D20 cu f Custom arcnest.gbr 10000") +
                               c.tool + "\nD10010 0.01 d Round\n");
        ASSERT_EQ(runIn(dir.path(),
                        {program, "-silent", "-batch", "-f", dir.file("a.job"), "-cfg:a.apt", "-out:u.gds"}),
                  0)
            << uniReadFile(dir.file("u.log"));
        std::string dump = kdvDump(dir.file("u.kdv"), 20);
        size_t arc = dump.find("ARC\n");
        ASSERT_NE(arc, std::string::npos) << dump;
        EXPECT_NE(dump.find(c.angles, arc), std::string::npos) << dump.substr(arc, 200);
    }
}

// An extended D-code of a layer is found in the bank by its key, whatever other entries
// the bank holds before it.
TEST_F(Translate, ExtendedDcodeOfALayerIsABankKey)
{
    dir.write("e.apt", "APTUNITS inch\nFORMAT 2.4\nFLASH off\nA2010 big f Round 0.1\n"
                       "D10002 sq f Square 0.04\n");
    dir.write("e.gbr", "G90*\nD10002*\nX10000Y0D03*\nM02*\n");
    dir.write("e.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,e.gbr\n");
    ASSERT_EQ(runIn(dir.path(),
                    {program, "-silent", "-batch", "-f", dir.file("e.job"), "-cfg:e.apt", "-out:u.gds"}),
              0)
        << uniReadFile(dir.file("u.log"));
    std::string dump = kdvDump(dir.file("u.kdv"), 10);
    EXPECT_NE(dump.find("XY (102000,2000) (98000,2000) (98000,-2000) (102000,-2000) (102000,2000)\n"),
              std::string::npos)
        << dump;
    EXPECT_EQ(dump.find("CIRCLE"), std::string::npos) << dump;
}

// Nesting is one level deep: a nested file that flashes a custom aperture (here one naming
// the same file) writes nothing for it, so no cell ends up referencing itself.
TEST_F(Translate, CustomFlashInsideANestedFileWritesNothing)
{
    dir.write("self.gbr", "G90*\nD20*\nX0Y0D03*\nD11*\nX100Y0D03*\nM02*\n");
    dir.write("s.apt", "APTUNITS inch\nFORMAT 2.4\nFLASH on\nD20 cu f Custom self.gbr 10000\n"
                       "D10020 inner f Custom self.gbr 0\nD10011 sq f Square 0.04\n");
    dir.write("s.gbr", "G90*\nD20*\nX10000Y0D03*\nM02*\n");
    dir.write("s.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,s.gbr\n");
    ASSERT_EQ(runIn(dir.path(),
                    {program, "-silent", "-batch", "-f", dir.file("s.job"), "-cfg:s.apt", "-out:u.gds"}),
              0)
        << uniReadFile(dir.file("u.log"));
    std::string dump = kdvDump(dir.file("u.kdv"), 20);
    EXPECT_NE(dump.find("SNAME \"sq_01\"\nSTRANS 0x0000\nXY (1000,0)\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("SNAME \"cu_01\""), std::string::npos) << dump;
    EXPECT_EQ(dump.find("SNAME \"inner_01\""), std::string::npos) << dump;
}

// A nested file that cannot be opened is named in a warning; the layer's other elements
// are still written.
TEST_F(Translate, MissingNestedFileIsReported)
{
    dir.write("n.apt", "APTUNITS inch\nFORMAT 2.4\nFLASH off\nD10 0.01 d Round\n"
                       "D20 cu f Custom missing.gbr 0\n");
    dir.write("n.gbr", "G90*\nD20*\nX0Y0D03*\nD10*\nX0Y0D02*\nX1000Y0D01*\nM02*\n");
    dir.write("n.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,n.gbr\n");
    LONG code = runIn(dir.path(), {program, "-silent", "-batch", "-f", dir.file("n.job"), "-cfg:n.apt",
                                   "-out:u.gds", "-stderr", "err.txt"});
    EXPECT_EQ(code, 0);
    std::string err = uniReadFile(dir.file("err.txt"));
    EXPECT_NE(err.find("Error occurred in opening gerber file './missing.gbr'."), std::string::npos) << err;
    std::string dump = kdvDump(dir.file("u.kdv"), 20);
    EXPECT_NE(dump.find("XY (0,0) (10000,0)\n"), std::string::npos) << dump;
}

// ---- Helpers ----------------------------------------------------------------------------

TEST(TranslateHelpers, PlacePointTakesTheEightOrientations)
{
    const int32_t p[2] = {3, 4}, o[2] = {10, 20};
    const int32_t expected[9][2] = {{13, 24}, {6, 23},  {7, 16}, {14, 17}, {7, 24},
                                    {14, 23}, {13, 16}, {6, 17}, {13, 24}};
    for (int k = 0; k < 9; k++) {
        SCOPED_TRACE(k);
        int32_t r[2];
        uniPlacePoint(r, p, o, k);
        EXPECT_EQ(r[0], expected[k][0]);
        EXPECT_EQ(r[1], expected[k][1]);
    }
}

TEST(TranslateHelpers, CellNamesCutTheBaseAndCarryTheLayer)
{
    struct Case {
        int32_t key;
        const char *name;
        int layer;
        const char *expected;
    };
    const Case cases[] = {
        {0, nullptr, 1, "F_010_01"},
        {12, nullptr, 14, "F_022_14"},
        {-1001, nullptr, 2, "F_A1011_02"},
        {3, "pad", 3, "pad_03"},
        {3, "abcdefghijklmnopqrstuvwxyz0123456789", 123, "abcdefghijklmnopqrstuvwxyz01_123"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        gUniRun.layerNumber = c.layer;
        char buffer[64];
        uniMakeCellName(buffer, c.key, c.name);
        EXPECT_STREQ(buffer, c.expected);
    }
}

// A run keeps every point, also beyond the area reserved up front.
TEST(TranslateHelpers, ThermalChordGivesTheGapsBetweenTheSpokes)
{
    struct Case {
        double radius, halfSpoke, angle;
        int result;
        double sweepDegrees;
    };
    const Case cases[] = {
        {0.04, 0.0, 0.0, 0, 90.0},
        {0.04, 0.01, 0.0, 0, 90.0 - 2 * std::atan2(0.01, std::sqrt(0.0015)) * 180 / M_PI},
        {0.04, 0.01, 30.0, 0, 90.0 - 2 * std::atan2(0.01, std::sqrt(0.0015)) * 180 / M_PI},
        {0.04, 0.04, 0.0, 1, 0.0},    // spoke as wide as the ring
        {0.04, 0.05, 0.0, 1, 0.0},    // wider
        {0.04, 0.0283, 0.0, 1, 0.0},  // gaps of more than a quarter circle
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.halfSpoke);
        double points[32] = {};
        double sweep = -1;
        const double a = c.angle * M_PI / 180;
        ASSERT_EQ(uniThermalChord(c.radius, c.halfSpoke, points, 4, std::sin(a), std::cos(a), &sweep),
                  c.result);
        if (c.result != 0) continue;
        EXPECT_NEAR(sweep * 180 / M_PI, c.sweepDegrees, 1e-9);
        for (int k = 0; k < 4; k++) {
            const double *start = points + 8 * k, *end = start + 2;
            EXPECT_NEAR(std::hypot(start[0], start[1]), c.radius, 1e-12);
            EXPECT_NEAR(std::hypot(end[0], end[1]), c.radius, 1e-12);
            // Each quarter starts half a spoke past the spoke at angle + 90k.
            double spoke = a + k * M_PI / 2;
            double along = start[0] * std::cos(spoke) + start[1] * std::sin(spoke);
            double across = -start[0] * std::sin(spoke) + start[1] * std::cos(spoke);
            EXPECT_NEAR(across, c.halfSpoke, 1e-12);
            EXPECT_GT(along, 0);
            double between =
                std::atan2(start[0] * end[1] - start[1] * end[0], start[0] * end[0] + start[1] * end[1]);
            EXPECT_NEAR(between, sweep, 1e-9);
        }
    }
}

TEST(TranslateHelpers, RotatePointsTurnsThenMoves)
{
    gUniRun.sine = 1.0;
    gUniRun.cosine = 0.0;
    double p[4] = {2.0, 1.0, -1.0, 0.0};
    uniRotatePoints(p, 2, 10.0, 20.0);
    EXPECT_DOUBLE_EQ(p[0], 9.0);
    EXPECT_DOUBLE_EQ(p[1], 22.0);
    EXPECT_DOUBLE_EQ(p[2], 10.0);
    EXPECT_DOUBLE_EQ(p[3], 19.0);
    gUniRun.sine = 0.0;
    gUniRun.cosine = 1.0;
}

TEST(TranslateHelpers, StoredPointsAreNeverDropped)
{
    gUniFormat.gbrToDb = 2.0;
    gUniRun.points.clear();
    gUniRun.runState = -1;
    const int count = UNI_POINT_AREA / 2 + 10;
    for (int i = 0; i < count; i++) {
        int32_t p[2] = {i, -i};
        uniStorePoint(p);
    }
    EXPECT_EQ(gUniRun.runState, 0);
    ASSERT_EQ(gUniRun.points.size(), (size_t)count * 2);
    EXPECT_EQ(gUniRun.points[2 * (count - 1)], 2 * (count - 1));
    EXPECT_EQ(gUniRun.points[2 * (count - 1) + 1], -2 * (count - 1));
    gUniRun.points.clear();
}

}  // namespace

namespace {

// Twice the signed area of a closed point list (last point = first), exactly.
int64_t twiceArea(const std::vector<int32_t> &p)
{
    int64_t a = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 2) a += (int64_t)p[i] * p[i + 3] - (int64_t)p[i + 2] * p[i + 1];
    return a;
}

// A closed star of n - 1 distinct vertices (n points with the closing one).
std::vector<int32_t> star(int n)
{
    std::vector<int32_t> p;
    for (int i = 0; i < n - 1; i++) {
        double a = 2 * 3.141592653589793 * i / (n - 1);
        double r = i % 2 ? 600000.0 : 1000000.0;
        p.push_back((int32_t)std::lround(r * std::cos(a)));
        p.push_back((int32_t)std::lround(r * std::sin(a)));
    }
    p.push_back(p[0]);
    p.push_back(p[1]);
    return p;
}

TEST(Chop, PolygonAboveTheLimitIsCutIntoPiecesOfTheSameArea)
{
    // 3991 vertices: 3992 points with the closing one.
    std::vector<int32_t> p = star(3992);
    uniChopPolygon(p.data(), 3992, UNI_CHOP_LIMIT);
    ASSERT_GT(gUniPieces.pieces.size(), 1u);
    int64_t sum = 0;
    for (const std::vector<int32_t> &piece : gUniPieces.pieces) {
        ASSERT_GE(piece.size(), 8u);
        EXPECT_LE(piece.size() / 2, (size_t)UNI_CHOP_LIMIT + 1);
        EXPECT_EQ(piece[0], piece[piece.size() - 2]);
        EXPECT_EQ(piece[1], piece[piece.size() - 1]);
        int64_t a = twiceArea(piece);
        EXPECT_GT(a, 0) << "a piece turned inside out";
        sum += a;
    }
    EXPECT_EQ(sum, twiceArea(p));
    uniFreePieces();
}

// A polygon that crosses itself everywhere offers no chord: the cutting still ends and
// keeps every point.
TEST(Chop, PolygonWithoutChordsEndsAsOnePiece)
{
    std::vector<int32_t> p;
    for (int i = 0; i < 2000; i++) {
        p.push_back(i % 2 ? 1000 : -1000);
        p.push_back(i % 4 < 2 ? 1000 : -1000);
    }
    p.push_back(p[0]);
    p.push_back(p[1]);
    uniChopPolygon(p.data(), (int)p.size() / 2, 100);
    size_t total = 0;
    for (const std::vector<int32_t> &piece : gUniPieces.pieces) total += piece.size() / 2;
    EXPECT_GE(total, p.size() / 2);
    EXPECT_LE(gUniPieces.pieces.size(), (size_t)UNI_MAX_PIECES);
    uniFreePieces();
}

TEST(Chop, SegmentTests)
{
    struct Case {
        int32_t a[2], b[2], c[2], d[2];
        int disjoint;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {10, 0}, {20, 0}, 0},   // collinear, touching
        {{0, 0}, {10, 0}, {11, 0}, {20, 0}, 1},   // collinear, apart
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 0},  // crossing
        {{0, 0}, {10, 0}, {0, 1}, {10, 2}, 1},    // one side
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, 0},     // touching in the middle
    };
    for (const Case &c : cases) EXPECT_EQ(uniSegmentsDisjoint(c.a, c.b, c.c, c.d), c.disjoint);
}

}  // namespace
