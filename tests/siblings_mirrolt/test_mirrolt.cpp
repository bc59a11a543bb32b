// mirrolt: KDV files written with the engine's writer go through ordinal 1 into GDSII that
// KLayout (batch mode) and gdspy load with the expected cells, layers, shape counts and
// areas; names, warnings, the frame and failure handling are checked on the bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/kdv_writer.h"
#include "platform/sys/dynlib.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"

namespace {

// Converts KDV files through a library loaded at run time and checks the GDSII it produces. A test
// writes its input with the engine's writer, passes the paths and options through call(), then
// reads the result. Either an outside reader prints a text summary that parseSummary turns into
// numbers, or streamParse yields the raw records. The writer is global state, so the library has
// to be closed before call() opens the file, and SetUp resets the writer for the next test. call()
// reads kdvPath and gdsPath when it runs, so a test can redirect the output by changing the
// member.
typedef int32_t (*MirroltEntry)(int, char **, int32_t, int32_t *);

// Per cell and layer: polygons, paths and the polygons' summed area (KLayout: in database
// units², gdspy: in user units²).
const char *KLAYOUT_SCRIPT = R"PY(
import pya
ly = pya.Layout()
ly.read(gds)
for c in ly.each_cell():
    print("cell %s insts %d" % (c.name, c.child_instances()))
    for li in ly.layer_indexes():
        info = ly.get_info(li)
        polys = paths = 0
        area = 0.0
        for s in c.shapes(li).each():
            if s.is_path():
                paths += 1
            elif s.is_polygon() or s.is_box() or s.is_simple_polygon():
                polys += 1
                area += s.polygon.area()
        if polys or paths:
            print("shapes %s %d/%d polys %d paths %d area %.4f" % (c.name, info.layer, info.datatype, polys, paths, area))
)PY";

// Prints the same two line forms as the KLayout script, so one parser serves both. Turning
// warnings into errors makes a reader warning end the script with a non-zero code, which the
// test's check of the return code catches.
const char *GDSPY_SCRIPT = R"PY(
import sys, warnings
import gdspy
warnings.simplefilter("error")
lib = gdspy.GdsLibrary(infile=sys.argv[1])
def shoelace(p):
    a = 0.0
    for i in range(len(p)):
        x0, y0 = p[i]
        x1, y1 = p[(i + 1) % len(p)]
        a += x0 * y1 - x1 * y0
    return abs(a) / 2
for name in sorted(lib.cell_dict):
    cell = lib.cell_dict[name]
    print("cell %s insts %d" % (name, len(cell.references)))
    stats = {}
    for ps in cell.polygons:
        for poly, layer, dt in zip(ps.polygons, ps.layers, ps.datatypes):
            s = stats.setdefault((layer, dt), [0, 0, 0.0])
            s[0] += 1
            s[2] += shoelace(poly)
    for p in cell.paths:
        for layer, dt in zip(p.layers, p.datatypes):
            stats.setdefault((layer, dt), [0, 0, 0.0])[1] += 1
    for (layer, dt) in sorted(stats):
        n, q, a = stats[(layer, dt)]
        print("shapes %s %d/%d polys %d paths %d area %.4f" % (name, layer, dt, n, q, a))
)PY";

// parseSummary fills this by position as {n, q, area}, so the order of the fields matters.
struct LayerStats {
    int polys = 0, paths = 0;
    double area = 0.0;
};

// The keys are the texts the scripts print, such as "L1" in insts and "L1 1/0" in shapes. A
// missing key means that the reader found no such cell, or no shapes on that layer of it.
struct Summary {
    std::map<std::string, int> insts;          // cell -> instances
    std::map<std::string, LayerStats> shapes;  // "cell layer/datatype"
    std::vector<std::string> complaints;       // warnings and errors of the reader
};

// areaScale converts the printed areas to user units².
Summary parseSummary(const std::string &text, double areaScale)
{
    Summary s;
    std::stringstream ss(text);
    std::string line;
    // A line of neither form is dropped unless it looks like a complaint. The search leaves out
    // the first letter, so that "Warning" and "warning", or "Error" and "error", both match.
    while (std::getline(ss, line)) {
        // The widths 255 and 63 in the formats leave one byte in each buffer for the terminating
        // zero; change them together.
        char a[256], b[64];
        int n = 0, q = 0;
        double area = 0;
        // Requiring the full number of conversions keeps half-matching lines out. "cell TOP insts
        // 2" gives insts["TOP"] = 2. %s stops at white space, so this works for cell names without
        // blanks, as in the fixture.
        if (std::sscanf(line.c_str(), "cell %255s insts %d", a, &n) == 2) s.insts[a] = n;
        else if (std::sscanf(line.c_str(), "shapes %255s %63s polys %d paths %d area %lf", a, b, &n, &q,
                             &area) == 5)
            s.shapes[std::string(a) + " " + b] = {n, q, area * areaScale};
        else if (line.find("arning") != std::string::npos || line.find("rror") != std::string::npos)
            s.complaints.push_back(line);
    }
    return s;
}

using vtsupport::findInPath;
using vtsupport::readFile;
using vtsupport::runTool;

// Polygon areas of the fixture in user units² (unit 0.001 per database unit).
// Database unit 0.001 user units: KLayout's areas in database units² to user units².
const double KLAYOUT_AREA = 1e-6;

// Sums n triangles of area r² sin(2π/n) / 2. Circles come out as polygons, so the expected areas
// have to be polygon areas too: for n = 40 and r = 2 this gives 12.515, while the true circle has
// 12.566, which is outside the 0.01 tolerance used below.
double ngonArea(int n, double r) { return 0.5 * n * r * r * std::sin(2 * M_PI / n); }

// Loads the converter afresh for each test and gives it a job.kdv and job.gds in a temporary
// directory. A failed ASSERT in SetUp skips the test body, but TearDown still runs.
class Mirrolt : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"mirrolt-test-"};
    std::string dir, kdvPath, gdsPath;
    HMODULE module;
    MirroltEntry entry = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        kdvPath = dir + "/job.kdv";
        gdsPath = dir + "/job.gds";
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "VELTO_BIN_DIR is not set";
        std::string lib = std::string(bin) + "/mirrolt.so";
        module = LoadLibraryA(lib.c_str());
        ASSERT_TRUE(module) << "cannot load " << lib;
        // The entry point is looked up by number: MAKEINTRESOURCEA packs the ordinal 1 into the
        // name argument.
        entry = (MirroltEntry)GetProcAddress(module, MAKEINTRESOURCEA(1));
        ASSERT_NE(entry, nullptr);
        // A test that stopped at a failed ASSERT may have left a library open or the mode changed
        // in the global writer; both are put back before the next input is written.
        kdv::gdsCloseAll();
        kdv::gGdsWriter.mode = 0;
    }
    // Runs after failed tests as well, so it closes whatever the writer still has open. entry
    // points into the module and must not be called once that is freed.
    void TearDown() override
    {
        kdv::gdsCloseAll();
        if (module) FreeLibrary(module);
    }

    // Builds a command line as main() would get it and returns the converter's result: 0 for
    // success, a positive number of warnings, or a negative value on failure. The third argument
    // is the dialog, here 0 for none. Without a cancel flag from the test, a local one holding 0
    // is passed.
    int call(std::vector<std::string> options, int32_t *cancel = nullptr)
    {
        std::vector<std::string> args = {"mirrolt.so", kdvPath, "-o:" + gdsPath};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char *> argv;
        // The pointers are taken only once args is complete, because a later insertion could move
        // the strings. args must outlive the call. The closing null pointer is not counted in
        // argc.
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int32_t localCancel = 0;
        return entry((int)args.size(), argv.data(), 0, cancel ? cancel : &localCancel);
    }

    // Every element kind the engine writes.
    void writeFixture()
    {
        // The ASSERT macros need a function returning void, and on failure they leave only this
        // function. The input is complete only after gdsCloseLibrary at the end.
        ASSERT_EQ(kdv::gdsOpenLibraryByUnit(kdvPath.c_str(), "MM", 0.001, "", 0), 0);
        // 9 degrees a segment makes 40 segments of a full circle, which is where the 40 in L1_AREA
        // and CONTOUR_AREA comes from.
        double arcres = 9.0, arcsag = 0.0;
        char top[] = "TOP";
        int16_t toolCount = 1;
        int32_t toolW = 2000, toolH = 1000;
        // The second argument has to fit the type pointed to: 0 goes with text, 1 with int16_t, 2
        // with double and 3 with int32_t.
        ASSERT_EQ(kdv::gdsWriteProperty("ARCRES", 2, &arcres), 0);
        ASSERT_EQ(kdv::gdsWriteProperty("ARCSAG", 2, &arcsag), 0);
        ASSERT_EQ(kdv::gdsWriteProperty("$TOPSTR$", 0, top), 0);
        ASSERT_EQ(kdv::gdsWriteProperty("TOOLCOUNT", 1, &toolCount), 0);
        ASSERT_EQ(kdv::gdsWriteProperty("TOOLWIDTH", 3, &toolW), 0);
        ASSERT_EQ(kdv::gdsWriteProperty("TOOLHEIGHT", 3, &toolH), 0);
        ASSERT_EQ(kdv::gdsWriteLayerInfo(1, 0, 3, "copper"), 0);
        ASSERT_EQ(kdv::gdsWriteLayerInfo(2, 0, 5, "mask"), 0);
        int16_t row[256] = {1, -2};
        row[255] = 2;
        ASSERT_EQ(kdv::gdsWriteMergeGroup(0, row, 256), 0);
        // Structures are nested here: L1 and L2 are begun while TOP is still open, and SR_0 while
        // L1 is. Each needs its own gdsEndStructure, innermost first. A reference goes into the
        // open parent just before the child it names is begun.
        ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);

        char l1[] = "L1";
        ASSERT_EQ(kdv::gdsWriteSRefD(l1, 0, 0, 1.0, 0.0, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsBeginStructure("L1"), 0);
        int16_t colour = 1;
        ASSERT_EQ(kdv::gdsWriteProperty("SETCOLOR", 1, &colour), 0);
        ASSERT_EQ(kdv::gdsWriteAttributeEntry(10, "0.50000", 1, 0, 0.5, 0.5, 0, 0, 0), 0);
        // The functions ending in D take user units and the others database units, 1000 to one
        // here. This square therefore adds 100 to the layer's area.
        double square[10] = {0, 0, 10, 0, 10, 10, 0, 10, 0, 0};
        ASSERT_EQ(kdv::gdsWriteBoundaryD(square, 5, 1, 0, 0, 0), 0);
        double centre[2] = {20, 0};
        ASSERT_EQ(kdv::gdsWriteCircleD(centre, 2.0, 0, 1, 0, 0), 0);
        // Stays a path in the output, so it raises the path count and adds nothing to the polygon
        // area.
        double line[4] = {30, 0, 40, 0};
        ASSERT_EQ(kdv::gdsWritePathD(line, 2, 1, 0, 1.0, 0, 0, 0), 0);
        // Drawn with tool 3, which is 2 by 1 units, over a length of 10. It comes out as a polygon
        // of (10 + 2) × 1 = 12, the 12 in L1_AREA, and not as a path.
        int32_t toolPath[4] = {50000, 0, 60000, 0};
        ASSERT_EQ(kdv::gdsWritePath(toolPath, 2, 1, 0, 0, 3, 0, 0, nullptr), 0);
        // A polygon of radius 5 around (80, 0) with more points than the 8191 that one XY record
        // can hold, so the converter has to cut it up.
        std::vector<int32_t> big;
        for (int i = 0; i < 10000; i++) {
            double a = 2 * M_PI * i / 10000;
            big.push_back((int32_t)std::lround(80000 + 5000 * std::cos(a)));
            big.push_back((int32_t)std::lround(5000 * std::sin(a)));
        }
        ASSERT_EQ(kdv::gdsWriteBoundary(big.data(), 10000, 1, 0, 0, 0, nullptr), 0);
        // A quarter circle from (105, 0) to (100, 5) with width 0.5. It becomes the second path on
        // layer 1.
        double arcEnds[4] = {105, 0, 100, 5};
        double arcCentre[2] = {100, 0};
        ASSERT_EQ(kdv::gdsWriteArcD(0, 90, 90, arcEnds, arcCentre, 5.0, 1, 1, 0.5, 0, 0, nullptr), 0);
        char sr[] = "SR_0";
        // A 3 by 2 array is one reference element and counts as one instance of SR_0, not six.
        ASSERT_EQ(kdv::gdsWriteARef(sr, 0, 0, 20, 20, 3, 2, 1.0, 0.0, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsBeginStructure("SR_0"), 0);
        double unit[10] = {0, -50, 1, -50, 1, -49, 0, -49, 0, -50};
        ASSERT_EQ(kdv::gdsWriteBoundaryD(unit, 5, 1, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsEndStructure(), 0);
        ASSERT_EQ(kdv::gdsEndStructure(), 0);

        char l2[] = "L2";
        ASSERT_EQ(kdv::gdsWriteSRefD(l2, 0, 0, 1.0, 0.0, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsBeginStructure("L2"), 0);
        // Layer 2 is built so that drawing order matters: a dark square of 100, then clear areas
        // of 4 and 4, then a dark island of 1.
        double dark[10] = {0, 100, 10, 100, 10, 110, 0, 110, 0, 100};
        ASSERT_EQ(kdv::gdsWriteBoundaryD(dark, 5, 2, 0, 0, 0), 0);
        // The value 0x2000 marks the shape as clear. With -boolout it is cut out of what was drawn
        // before it; without, it goes to datatype 1.
        double clear[10] = {2, 102, 4, 102, 4, 104, 2, 104, 2, 102};
        ASSERT_EQ(kdv::gdsWriteBoundaryD(clear, 5, 2, 0, 0x2000, 0), 0);
        // A clear contour, then a dark island drawn inside it.
        double start[2] = {6, 106};
        // The pieces written up to gdsEndPoint form a single contour. The argument after the start
        // point is 0 for this clear contour and 1 for the dark one on layer 3.
        ASSERT_EQ(kdv::gdsBeginPointD(2, 0, 0, 0, start, 0, 0), 0);
        double ring[10] = {6, 106, 8, 106, 8, 108, 6, 108, 6, 106};
        ASSERT_EQ(kdv::gdsWritePathD(ring, 5, 2, 0, 0, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsEndPoint(), 0);
        // Written after the clear contour, so it adds 1 to the area again. Written before, it
        // would be cut away and the total would be 92 instead of 93.
        double island[10] = {6.5, 106.5, 7.5, 106.5, 7.5, 107.5, 6.5, 107.5, 6.5, 106.5};
        ASSERT_EQ(kdv::gdsWriteBoundaryD(island, 5, 2, 0, 0, 0), 0);
        // A dark contour of lines and a half circle on a layer without clear shapes.
        double cstart[2] = {20, 100};
        ASSERT_EQ(kdv::gdsBeginPointD(3, 0, 0, 0, cstart, 1, 0), 0);
        // The contour runs along two sides, over the half circle from (30, 105) to (20, 105) and
        // back down to its start. Each piece begins where the one before ended.
        double side[6] = {20, 100, 30, 100, 30, 105};
        ASSERT_EQ(kdv::gdsWritePathD(side, 3, 3, 0, 0, 0, 0, 0), 0);
        double halfEnds[4] = {30, 105, 20, 105};
        double halfCentre[2] = {25, 105};
        ASSERT_EQ(kdv::gdsWriteArcD(0, 180, 180, halfEnds, halfCentre, 5.0, 3, 0, 0, 0, 0, nullptr), 0);
        double back[4] = {20, 105, 20, 100};
        ASSERT_EQ(kdv::gdsWritePathD(back, 2, 3, 0, 0, 0, 0, 0), 0);
        ASSERT_EQ(kdv::gdsEndPoint(), 0);
        ASSERT_EQ(kdv::gdsEndStructure(), 0);

        ASSERT_EQ(kdv::gdsEndStructure(), 0);
        ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    }

    // Square, 40-sided circle, tool path and 10000-point polygon: 100 + 12.51 + 12 + 78.54, about
    // 203.05. The two paths add nothing.
    const double L1_AREA = 100 + ngonArea(40, 2) + 12 + ngonArea(10000, 5);
    // A 10 by 5 rectangle under half of a 40-sided circle of radius 5: 50 + 39.11, about 89.11.
    const double CONTOUR_AREA = 50 + ngonArea(40, 5) / 2;

    // Holds the expectations shared by both readers, so the areas in s must already be in user
    // units². text is the reader's raw output, shown when a check fails.
    void checkBooloutSummary(const Summary &s, const std::string &text)
    {
        // Records of 8191 points exceed 32767 bytes; KLayout notes that and reads them.
        for (const std::string &c : s.complaints)
            EXPECT_NE(c.find("Record length larger than 0x8000"), std::string::npos) << c;
        EXPECT_EQ(s.insts, (std::map<std::string, int>{{"TOP", 2}, {"L1", 1}, {"L2", 0}, {"SR_0", 0}}))
            << text;
        // The key is asserted first because at() throws on a missing one, which would hide the
        // reader's output.
        ASSERT_EQ(s.shapes.count("L1 1/0"), 1u) << text;
        const LayerStats &l1 = s.shapes.at("L1 1/0");
        // Square, circle and tool path make three, and the large polygon adds at least two pieces.
        // How it is cut is left open; the total area is not.
        EXPECT_GE(l1.polys, 5) << text;  // the 10000-point polygon comes in pieces
        EXPECT_EQ(l1.paths, 2) << text;
        EXPECT_NEAR(l1.area, L1_AREA, 0.01) << text;
        ASSERT_EQ(s.shapes.count("SR_0 1/0"), 1u) << text;
        EXPECT_EQ(s.shapes.at("SR_0 1/0").polys, 1);
        EXPECT_NEAR(s.shapes.at("SR_0 1/0").area, 1.0, 1e-6);
        ASSERT_EQ(s.shapes.count("L2 3/0"), 1u) << text;
        EXPECT_EQ(s.shapes.at("L2 3/0").polys, 1);
        EXPECT_NEAR(s.shapes.at("L2 3/0").area, CONTOUR_AREA, 0.01) << text;
        // Layer 2 has clear shapes: flattened into TOP, clear parts subtracted in order.
        EXPECT_EQ(s.shapes.count("L2 2/0"), 0u) << text;
        ASSERT_EQ(s.shapes.count("TOP 2/0"), 1u) << text;
        // A GDSII boundary has no separate holes, so the square with its cut-outs is expected in
        // several pieces. Only their summed area, 93, is fixed.
        EXPECT_GE(s.shapes.at("TOP 2/0").polys, 3) << text;
        EXPECT_EQ(s.shapes.at("TOP 2/0").paths, 0) << text;
        EXPECT_NEAR(s.shapes.at("TOP 2/0").area, 100 - 4 - 4 + 1, 1e-6) << text;
        // With the four keys checked above, this rules out shapes on any further layer or cell.
        EXPECT_EQ(s.shapes.size(), 4u) << text;
    }
};

TEST_F(Mirrolt, WritesStandardFrameAndRecordsOnly)
{
    writeFixture();
    ASSERT_EQ(call({"-conn", "-boolout", "-inclzwp"}), 0);
    StreamParse p = streamParse(streamReadFile(gdsPath));
    ASSERT_TRUE(p.ok) << p.error;
    // The first record is HEADER with the stream version; the second, BGNLIB, holds two dates of
    // six numbers each, which makes the 12 checked below.
    EXPECT_EQ(streamInt16s(p.records[0]), std::vector<int>{600});
    std::vector<int> date = streamInt16s(p.records[1]);
    ASSERT_EQ(date.size(), 12u);
    EXPECT_GE(date[0], 2000);
    std::set<std::string> names;
    for (const StreamRecord &r : p.records) {
        // Record types of the GDSII standard end at 59, so a higher number would be one that
        // standard readers don't know.
        EXPECT_LT(r.type, 60) << streamDumpRecord(r);
        // A record's length is a 16-bit number: 4 header bytes and 8191 points of 8 bytes make
        // 65532, and one more point would pass 65535.
        if (r.type == GDS_XY) {
            EXPECT_LE(r.length, 4 + 8 * 8191);
        }
        if (r.type == GDS_STRNAME) names.insert(streamText(r));
    }
    EXPECT_EQ(names, (std::set<std::string>{"TOP", "L1", "L2", "SR_0"}));
    // GDSII files are traditionally padded with zeros to whole 2048-byte blocks.
    EXPECT_EQ(streamReadFile(gdsPath).size() % 2048, 0u);
    EXPECT_TRUE(p.trailingZero);
    // UNITS copied unchanged.
    for (const StreamRecord &r : p.records)
        if (r.type == GDS_UNITS) {
            // The first number is the database unit in user units, the second the same in metres:
            // 0.001 mm is 1e-6 m.
            EXPECT_DOUBLE_EQ(streamReals(r)[0], 0.001);
            EXPECT_NEAR(streamReals(r)[1], 1e-6, 1e-18);
        }
}

TEST_F(Mirrolt, KLayoutLoadsCellsLayersCountsAndAreas)
{
    std::string klayout = findInPath("klayout");
    if (klayout.empty()) GTEST_SKIP() << "klayout is not installed";
    writeFixture();
    ASSERT_EQ(call({"-boolout"}), 0);
    std::string script = dir + "/summary.py";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // script before KLayout reads it.
    std::ofstream(script) << KLAYOUT_SCRIPT;
    std::string out = dir + "/klayout.txt";
    // -rd defines the variable gds that the script reads. Both home directories point into the
    // temporary directory, so a user's own KLayout settings don't affect the result.
    int rc = runTool({klayout, "-b", "-rd", "gds=" + gdsPath, "-r", script}, out,
                     {"HOME=" + dir, "KLAYOUT_HOME=" + dir + "/.klayout"});
    // Read before the return code is checked, so that a failure shows what the reader printed.
    std::string text = readFile(out);
    ASSERT_EQ(rc, 0) << text;
    checkBooloutSummary(parseSummary(text, KLAYOUT_AREA), text);
}

TEST_F(Mirrolt, GdspyLoadsCellsLayersCountsAndAreas)
{
    const char *python = "/usr/bin/python3";
    std::string probe = dir + "/probe.txt";
    // The import is tried only if the interpreter can be executed. A missing interpreter and a
    // missing module both skip the test.
    if (access(python, X_OK) != 0 || runTool({python, "-c", "import gdspy"}, probe, {}) != 0)
        GTEST_SKIP() << "python3-gdspy is not installed";
    writeFixture();
    ASSERT_EQ(call({"-boolout"}), 0);
    std::string script = dir + "/summary_gdspy.py";
    std::ofstream(script) << GDSPY_SCRIPT;
    std::string out = dir + "/gdspy.txt";
    int rc = runTool({python, script, gdsPath}, out, {"HOME=" + dir});
    std::string text = readFile(out);
    ASSERT_EQ(rc, 0) << text;
    // gdspy's areas are in user units² already, hence the scale of 1.
    checkBooloutSummary(parseSummary(text, 1.0), text);
}

TEST_F(Mirrolt, WithoutBooloutClearShapesGoOnDatatypeOne)
{
    std::string klayout = findInPath("klayout");
    if (klayout.empty()) GTEST_SKIP() << "klayout is not installed";
    writeFixture();
    ASSERT_EQ(call({}), 0);
    std::string script = dir + "/summary.py";
    std::ofstream(script) << KLAYOUT_SCRIPT;
    std::string out = dir + "/klayout.txt";
    int rc = runTool({klayout, "-b", "-rd", "gds=" + gdsPath, "-r", script}, out,
                     {"HOME=" + dir, "KLAYOUT_HOME=" + dir + "/.klayout"});
    std::string text = readFile(out);
    ASSERT_EQ(rc, 0) << text;
    Summary s = parseSummary(text, KLAYOUT_AREA);
    ASSERT_EQ(s.shapes.count("L2 2/0"), 1u) << text;
    // The square and the island, 100 + 1 = 101. Nothing is subtracted without -boolout, so the
    // clear shapes don't lower this sum.
    EXPECT_EQ(s.shapes.at("L2 2/0").polys, 2);
    EXPECT_NEAR(s.shapes.at("L2 2/0").area, 101, 1e-6);
    ASSERT_EQ(s.shapes.count("L2 2/1"), 1u) << text;
    // The clear square and the clear contour, 4 + 4 = 8, kept in their own cell.
    EXPECT_EQ(s.shapes.at("L2 2/1").polys, 2);
    EXPECT_NEAR(s.shapes.at("L2 2/1").area, 8, 1e-6);
    EXPECT_EQ(s.shapes.count("TOP 2/0"), 0u) << text;
}

TEST_F(Mirrolt, NamesAreMadeValidUniqueAndUndefinedReferencesDropped)
{
    // Written in database units, with structures that follow one another instead of nesting. TOP
    // comes last, so the child it names exists by then.
    ASSERT_EQ(kdv::gdsOpenLibrary(kdvPath.c_str(), 1e-3, 0.001, "", 0), 0);
    kdv::gGdsWriter.mode = GDS_MODE_DIRECT;
    std::string longName(40, 'Q');
    // Replacing the blank and the exclamation mark in the first name would give the second one,
    // which is taken, so a valid name is not enough: it must be unique too. The other cases are an
    // empty name and one of 40 characters, over the limit of 32.
    for (const char *name : {"bad name!", "bad_name_", "", longName.c_str(), "TOP"}) {
        ASSERT_EQ(kdv::gdsBeginStructure(name), 0);
        int32_t box[8] = {0, 0, 10, 0, 10, 10, 0, 10};
        ASSERT_EQ(kdv::gdsWriteBoundary(box, 4, 1, 0, 0, 0, nullptr), 0);
        if (std::string(name) == "TOP") {
            // Two references, one to a structure that is defined nowhere and one to a structure
            // that gets renamed. Only the second may survive, under the new name.
            char missing[] = "MISSING";
            ASSERT_EQ(kdv::gdsWriteSRef(missing, 0, 0, 1.0, 0.0, 0, 0, 0), 0);
            char child[] = "bad name!";
            ASSERT_EQ(kdv::gdsWriteSRef(child, 0, 0, 1.0, 0.0, 0, 0, 0), 0);
        }
        ASSERT_EQ(kdv::gdsEndStructure(), 0);
    }
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    // The mode belongs to the global writer and would otherwise stay in force for later files.
    kdv::gGdsWriter.mode = 0;

    // Renamed: "bad name!", "" and the 40-character name; one undefined reference.
    EXPECT_EQ(call({"-boolout"}), 4);
    StreamParse p = streamParse(streamReadFile(gdsPath));
    ASSERT_TRUE(p.ok) << p.error;
    std::vector<std::string> names, refs;
    for (const StreamRecord &r : p.records) {
        if (r.type == GDS_STRNAME) names.push_back(streamText(r));
        if (r.type == GDS_SNAME) refs.push_back(streamText(r));
    }
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), names.size());
    EXPECT_EQ(unique.count("TOP"), 1u);
    for (const std::string &n : names) {
        EXPECT_FALSE(n.empty());
        EXPECT_LE(n.size(), 32u);
        // The characters GDSII allows in structure names. The cast is needed because isalnum is
        // undefined for negative char values.
        for (char c : n) EXPECT_TRUE(std::isalnum((unsigned char)c) || c == '_' || c == '?' || c == '$') << n;
    }
    // The kept reference names the renamed structure, which exists.
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(std::count(names.begin(), names.end(), refs[0]), 1);
    // That name belongs to the second structure, which was valid from the start. A reference using
    // it would place the wrong cell.
    EXPECT_NE(refs[0], "bad_name_");
}

TEST_F(Mirrolt, FailuresLeaveNoOutput)
{
    // One good input serves the first three failures, so each of them comes from the output path
    // or the cancel flag. The input itself is damaged last.
    writeFixture();
    // Output directory missing.
    std::string saved = gdsPath;
    // call() builds its -o: option from this member, so changing it redirects the run; saved
    // brings the usual path back.
    gdsPath = dir + "/no/such/dir/out.gds";
    EXPECT_LT(call({"-boolout"}), 0);
    gdsPath = saved;
    // Cancelled before writing.
    int32_t cancel = 1;
    // The flag is set before the call, so the run has to notice it by itself. No earlier call has
    // written to this path, so a file found here would come from this one.
    EXPECT_LT(call({"-boolout"}, &cancel), 0);
    EXPECT_FALSE(std::filesystem::exists(gdsPath));
    // A pipe under the output name is refused, and stays a pipe.
    gdsPath = dir + "/pipe.gds";
    // A converter that replaced the output by renaming a file over it would turn the pipe into a
    // regular file; is_fifo below would show that.
    ASSERT_EQ(mkfifo(gdsPath.c_str(), 0600), 0);
    EXPECT_LT(call({"-boolout"}), 0);
    EXPECT_TRUE(std::filesystem::is_fifo(gdsPath));
    std::filesystem::remove(gdsPath);
    gdsPath = saved;
    // A KDV file cut short.
    std::vector<uint8_t> bytes = streamReadFile(kdvPath);
    // Makes sure that keeping 600 bytes really shortens the file.
    ASSERT_GT(bytes.size(), 600u);
    {
        // The inner block closes the stream, so the shortened file is on disk before the converter
        // opens it.
        std::ofstream cut(kdvPath, std::ios::binary | std::ios::trunc);
        cut.write((const char *)bytes.data(), 600);
    }
    EXPECT_LT(call({"-boolout"}), 0);
    EXPECT_FALSE(std::filesystem::exists(gdsPath));
    // No temporary files left beside the output.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find("job.gds"), std::string::npos) << e.path();
}

TEST_F(Mirrolt, DebugKeepsALogBesideTheOutput)
{
    writeFixture();
    // The result is the number of warnings and has to agree with the count in the log. Layer 2 is
    // the fixture's only layer with clear shapes, hence the only one expected to be flattened.
    int warnings = call({"-boolout", "-debug"});
    std::string log = readFile(gdsPath + ".log");
    EXPECT_EQ(warnings, 0) << log;
    EXPECT_NE(log.find("layer 2 flattened"), std::string::npos) << log;
    EXPECT_NE(log.find("warnings 0"), std::string::npos) << log;
}

TEST_F(Mirrolt, ZeroWidthPathsOnlyWhenAskedFor)
{
    ASSERT_EQ(kdv::gdsOpenLibrary(kdvPath.c_str(), 1e-3, 0.001, "", 0), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    int32_t line[4] = {0, 0, 1000, 0};
    // Two paths over the same line, the first of width 0 and the second of width -50, which comes
    // out as a positive 50.
    ASSERT_EQ(kdv::gdsWritePath(line, 2, 1, 0, 0, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsWritePath(line, 2, 1, 0, -50, 1, 0, 0, nullptr), 0);  // nested aperture
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    // Converts the same input twice into the same output file. The path of width 50 appears both
    // times, the one of width 0 only with the option, and leaving it out is no warning.
    for (bool include : {false, true}) {
        ASSERT_EQ(call(include ? std::vector<std::string>{"-inclzwp"} : std::vector<std::string>{}), 0);
        StreamParse p = streamParse(streamReadFile(gdsPath));
        ASSERT_TRUE(p.ok) << p.error;
        std::vector<int32_t> widths;
        for (const StreamRecord &r : p.records)
            if (r.type == GDS_WIDTH) widths.push_back(streamInt32s(r)[0]);
        EXPECT_EQ(widths, include ? (std::vector<int32_t>{0, 50}) : std::vector<int32_t>{50});
    }
}

}  // namespace

namespace {

// Area of a polygon given as a flat x, y list. The modulo joins the last point to the first, so a
// repeated closing point adds nothing, and the absolute value makes the direction irrelevant. The
// corners of a 10 by 10 square sum to 200, which gives 100.
double shoelace(const std::vector<int32_t> &p)
{
    double a = 0;
    size_t n = p.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        // Converted to double before multiplying: coordinates of 200000 already give 4e10, beyond
        // the range of int32_t.
        a += (double)p[2 * i] * p[2 * j + 1] - (double)p[2 * j] * p[2 * i + 1];
    }
    return std::fabs(a) / 2;
}

// Arcs keep their exact ends, a full ring with width becomes an annulus, and a target
// ring a closed outline; the segment counts follow ARCRES.
TEST_F(Mirrolt, ArcsRingsAndTargetsAtTheArcResolution)
{
    ASSERT_EQ(kdv::gdsOpenLibrary(kdvPath.c_str(), 1e-3, 0.001, "", 0), 0);
    // 10 degrees a segment: 36 for a full ring and 9 for a quarter.
    double arcres = 10.0;
    ASSERT_EQ(kdv::gdsWriteProperty("ARCRES", 2, &arcres), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    int32_t ends[4] = {1000, 0, 0, 1000};
    int32_t centre[2] = {0, 0};
    ASSERT_EQ(kdv::gdsWriteArc(0, 90, 90, ends, centre, 1.0, 1, 2, 100, 0, 0, nullptr), 0);
    // Equal ends with a sweep of -360 describe a full turn, of radius 1000 around (9000, 0).
    int32_t ringEnds[4] = {10000, 0, 10000, 0};
    int32_t ringCentre[2] = {9000, 0};
    ASSERT_EQ(kdv::gdsWriteArc(0, 0, -360, ringEnds, ringCentre, 1.0, 2, 0, 200, 0, 0, nullptr), 0);
    int32_t target[2] = {-5000, 0};
    ASSERT_EQ(kdv::gdsWriteCircle(target, 0.5, 1, 3, 0, 0), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    ASSERT_EQ(call({"-boolout"}), 0);

    StreamParse p = streamParse(streamReadFile(gdsPath));
    ASSERT_TRUE(p.ok) << p.error;
    // An element's kind, layer and path type come in records before its XY, so the loop remembers
    // the latest of each and stores them when the points arrive. -1 shows that no path type was
    // seen.
    int element = 0, layer = 0, pathtype = -1;
    std::map<int, std::pair<int, std::vector<int32_t>>> byLayer;  // layer -> (element, xy)
    for (const StreamRecord &r : p.records) {
        if (r.type == GDS_BOUNDARY || r.type == GDS_PATH) element = r.type;
        if (r.type == GDS_LAYER) layer = streamInt16s(r)[0];
        if (r.type == GDS_PATHTYPE && layer == 1) pathtype = streamInt16s(r)[0];
        // Keeps one element per layer; a second one on the same layer would replace the first.
        // That suits this input, which has one element on each of three layers.
        if (r.type == GDS_XY && element) byLayer[layer] = {element, streamPoints(r)};
    }
    ASSERT_EQ(byLayer.size(), 3u);
    // 90 degrees at 10 degrees a segment: 9 segments from the exact start to the exact end.
    const auto &arc = byLayer[1];
    EXPECT_EQ(arc.first, GDS_PATH);
    EXPECT_EQ(pathtype, 2);
    // 9 segments have 10 points, so 20 numbers.
    ASSERT_EQ(arc.second.size(), 20u);
    EXPECT_EQ(std::vector<int32_t>(arc.second.begin(), arc.second.begin() + 2),
              (std::vector<int32_t>{1000, 0}));
    EXPECT_EQ(std::vector<int32_t>(arc.second.end() - 2, arc.second.end()), (std::vector<int32_t>{0, 1000}));
    for (size_t i = 0; i < arc.second.size(); i += 2)
        EXPECT_NEAR(std::hypot(arc.second[i], arc.second[i + 1]), 1000.0, 1.0);
    // The ring of radius 1000 and width 200: the area between radii 1100 and 900, up to
    // the rounding of its vertices to database units.
    const auto &ring = byLayer[2];
    EXPECT_EQ(ring.first, GDS_BOUNDARY);
    // About 1250267, with a tolerance of about 6283: half a database unit along both
    // circumferences, the most that shifting the edges by that much can change the area.
    EXPECT_NEAR(shoelace(ring.second), ngonArea(36, 1100) - ngonArea(36, 900), 0.5 * 2 * M_PI * (1100 + 900));
    // The target ring: a closed outline of 36 segments.
    const auto &outline = byLayer[3];
    EXPECT_EQ(outline.first, GDS_PATH);
    // 36 segments need 37 points when the first is repeated at the end, which then sits at indices
    // 72 and 73.
    ASSERT_EQ(outline.second.size(), 2u * 37);
    EXPECT_EQ(outline.second[0], outline.second[72]);
    EXPECT_EQ(outline.second[1], outline.second[73]);
}

}  // namespace

namespace {

// Boundaries and paths per layer of one structure of a GDSII file.
struct CellShapes {
    // Keyed by layer alone, so shapes of different datatypes share a list. Each shape is a flat x,
    // y list.
    std::map<int, std::vector<std::vector<int32_t>>> boundaries, paths;
};

// Walks the records in file order and carries the current structure, element kind and layer along,
// because an XY record names none of them.
CellShapes cellShapes(const StreamParse &p, const std::string &cell)
{
    CellShapes out;
    std::string current;
    int element = 0, layer = 0;
    for (const StreamRecord &r : p.records) {
        if (r.type == GDS_STRNAME) current = streamText(r);
        // References (SREF, and AREF with type 11) are tracked though nothing is stored for them:
        // they have XY records too, which would otherwise be taken for points of the boundary or
        // path before them.
        if (r.type == GDS_BOUNDARY || r.type == GDS_PATH || r.type == GDS_SREF || r.type == 11)
            element = r.type;
        if (r.type == GDS_LAYER) layer = streamInt16s(r)[0];
        if (r.type == GDS_XY && current == cell) {
            if (element == GDS_BOUNDARY) out.boundaries[layer].push_back(streamPoints(r));
            else if (element == GDS_PATH) out.paths[layer].push_back(streamPoints(r));
        }
    }
    return out;
}

// A clear layer inside arrayed, rotated and magnified references is flattened with their
// placements.
TEST_F(Mirrolt, FlatteningFollowsArrayAndReferencePlacements)
{
    ASSERT_EQ(kdv::gdsOpenLibrary(kdvPath.c_str(), 1e-3, 0.001, "", 0), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    char cell[] = "C";
    // Two copies side by side, 2.0 user units or 2000 database units apart, so they cover x
    // 0..1000 and 2000..3000.
    ASSERT_EQ(kdv::gdsWriteARef(cell, 0, 0, 2.0, 3.0, 2, 1, 1.0, 0.0, 0, 0, 0), 0);
    // Magnified by 2 and turned by 90 degrees, a point (x, y) lands at (10000 - 2y, 2x).
    ASSERT_EQ(kdv::gdsWriteSRef(cell, 10000, 0, 2.0, 90.0, 0, 0, 0), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("C"), 0);
    int32_t box[10] = {0, 0, 1000, 0, 1000, 1000, 0, 1000, 0, 0};
    ASSERT_EQ(kdv::gdsWriteBoundary(box, 5, 5, 0, 0, 0, nullptr), 0);
    // The clear square of 500 by 500 leaves 0.75e6 of the box's 1e6 in each unmagnified copy.
    int32_t hole[10] = {250, 250, 750, 250, 750, 750, 250, 750, 250, 250};
    ASSERT_EQ(kdv::gdsWriteBoundary(hole, 5, 5, 0, 0x2000, 0, nullptr), 0);
    int32_t keep[10] = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0};
    ASSERT_EQ(kdv::gdsWriteBoundary(keep, 5, 6, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    ASSERT_EQ(call({"-boolout"}), 0);

    StreamParse p = streamParse(streamReadFile(gdsPath));
    ASSERT_TRUE(p.ok) << p.error;
    CellShapes top = cellShapes(p, "TOP");
    CellShapes c = cellShapes(p, "C");
    double area = 0;
    // Start values beyond any coordinate, so that the first point replaces them.
    int32_t minX = INT32_MAX, maxY = INT32_MIN;
    for (const std::vector<int32_t> &poly : top.boundaries[5]) {
        area += shoelace(poly);
        for (size_t i = 0; i < poly.size(); i += 2) {
            minX = std::min(minX, poly[i]);
            maxY = std::max(maxY, poly[i + 1]);
        }
    }
    // Two array copies of 0.75e6 and one copy magnified twice (3e6).
    EXPECT_NEAR(area, 4.5e6, 1.0);
    // The rotated copy spans x 8000..10000 and y 0..2000.
    EXPECT_EQ(minX, 0);
    // Only the magnified copy reaches this height; the array copies end at y 1000.
    EXPECT_EQ(maxY, 2000);
    // The clear layer left the cell; the other layer kept its hierarchy.
    EXPECT_TRUE(c.boundaries[5].empty());
    // Layer 6 has no clear shape, so its box stays in C and is not copied into TOP.
    EXPECT_EQ(c.boundaries[6].size(), 1u);
    EXPECT_TRUE(top.boundaries[6].empty());
}

TEST_F(Mirrolt, LongPathsSplitAtASharedVertex)
{
    ASSERT_EQ(kdv::gdsOpenLibrary(kdvPath.c_str(), 1e-3, 0.001, "", 0), 0);
    ASSERT_EQ(kdv::gdsBeginStructure("TOP"), 0);
    std::vector<int32_t> pts;
    // A zigzag, so no vertex lies on the line between its neighbours, and losing one would show in
    // the comparison at the end.
    for (int i = 0; i < 20000; i++) {
        pts.push_back(i * 10);
        pts.push_back((i % 2) * 10);
    }
    ASSERT_EQ(kdv::gdsWritePath(pts.data(), 20000, 1, 0, 4, 0, 0, 0, nullptr), 0);
    ASSERT_EQ(kdv::gdsEndStructure(), 0);
    ASSERT_EQ(kdv::gdsCloseLibrary(), 0);
    ASSERT_EQ(call({}), 0);
    StreamParse p = streamParse(streamReadFile(gdsPath));
    ASSERT_TRUE(p.ok) << p.error;
    CellShapes top = cellShapes(p, "TOP");
    const auto &paths = top.paths[1];
    // With a shared vertex at each cut, 8191 points and then 8190 new ones reach 16381, so 20000
    // points need a third piece.
    ASSERT_EQ(paths.size(), 3u);
    std::vector<int32_t> joined;
    for (const std::vector<int32_t> &q : paths) {
        EXPECT_LE(q.size(), 2u * 8191);
        // The first piece is taken whole. Later ones leave out their first point, which is already
        // the last of joined.
        if (!joined.empty()) {
            // Each piece starts where the last one ended.
            ASSERT_EQ(q[0], joined[joined.size() - 2]);
            ASSERT_EQ(q[1], joined.back());
            joined.insert(joined.end(), q.begin() + 2, q.end());
        } else {
            joined = q;
        }
    }
    EXPECT_EQ(joined, pts);
}

}  // namespace
