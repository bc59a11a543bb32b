// A stream file of standard records only, written by the layout stream writer, read back by
// two independent readers (KLayout in batch mode and gdspy) with the structures, layers and
// shape counts it was written with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/stream_writer.h"
#include "tests/common/stream_dump.h"
#include "tests/support/test_support.h"

namespace {

// Writes a small library of two structures, lets KLayout and gdspy read it, and compares their
// summaries with one shared set of expected lines. Both scripts print the same "cell" and "shapes"
// formats, so a change to one format must be made in the other script and in the expectations too.
// The fixture writes the file anew for each test and closes the global writer before and after. A
// reader that is not installed skips its test instead of failing it.
const char *KLAYOUT_SCRIPT = R"PY(
import pya
ly = pya.Layout()
ly.read(gds)
print("dbu %.6g" % ly.dbu)
for c in ly.each_cell():
    print("cell %s insts %d" % (c.name, c.child_instances()))
    for li in ly.layer_indexes():
        info = ly.get_info(li)
        shapes = c.shapes(li)
        n = shapes.size()
        if n == 0:
            continue
        paths = 0
        areas = 0
        for s in shapes.each():
            if s.is_path():
                paths += 1
            elif s.is_polygon() or s.is_box():
                areas += 1
        print("shapes %s %d/%d areas %d paths %d" % (c.name, info.layer, info.datatype, areas, paths))
)PY";

// Each counts entry is a pair, polygons first and paths second, to match the "areas" and "paths"
// columns of the KLayout script. A polygon set contributes one count per polygon, because the loop
// walks its layer and datatype lists.
const char *GDSPY_SCRIPT = R"PY(
import sys, gdspy
lib = gdspy.GdsLibrary(infile=sys.argv[1])
print("unit %.6g precision %.6g" % (lib.unit, lib.precision))
for name in sorted(lib.cell_dict):
    cell = lib.cell_dict[name]
    print("cell %s insts %d" % (name, len(cell.references)))
    counts = {}
    for p in cell.polygons:
        for layer, datatype in zip(p.layers, p.datatypes):
            key = (layer, datatype)
            counts.setdefault(key, [0, 0])[0] += 1
    for p in cell.paths:
        for layer, datatype in zip(p.layers, p.datatypes):
            key = (layer, datatype)
            counts.setdefault(key, [0, 0])[1] += 1
    for (layer, datatype) in sorted(counts):
        a, q = counts[(layer, datatype)]
        print("shapes %s %d/%d areas %d paths %d" % (name, layer, datatype, a, q))
)PY";

using vtsupport::findInPath;
using vtsupport::readFile;
using vtsupport::runTool;

// A set makes the comparison independent of the order in which a reader lists its cells, and the
// prefix filter drops warnings or other output.
std::set<std::string> linesStartingWith(const std::string &text, const char *prefix)
{
    std::set<std::string> out;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line))
        if (line.rfind(prefix, 0) == 0) out.insert(line);
    return out;
}

class StreamInterop : public ::testing::Test {
protected:
    vtsupport::TempDir tmp{"velto-interop-"};
    std::string dir, gds;

    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        dir = tmp.path();
        std::snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.c_str());
        gdsCloseAll();
        gGdsWriter.mode = 0;
        gds = dir + "/interop.gds";
        // Comes last because it needs the path and a closed writer. A fatal failure in this helper
        // still keeps gtest from running the test body.
        writeLibrary();
    }
    void TearDown() override
    {
        gdsCloseAll();
        gWorkDir[0] = 0;
    }

    // Steps of at least 32768 database units keep every point list in the standard form.
    void writeLibrary()
    {
        ASSERT_EQ(gdsOpenLibrary(gds.c_str(), 1e-6, 1e-3, "", 0), 0);
        ASSERT_EQ(gdsBeginStructure("CHILD"), 0);
        int32_t child[10] = {0, 0, 100000, 0, 100000, 100000, 0, 100000, 0, 0};
        ASSERT_EQ(gdsWriteBoundary(child, 5, 1, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(gdsEndStructure(), 0);

        ASSERT_EQ(gdsBeginStructure("TOP"), 0);
        int32_t a[10] = {0, 0, 200000, 0, 200000, 200000, 0, 200000, 0, 0};
        // Only four points are passed for this array, so the last pair is unused. Flag 0x20 keeps
        // the caller's own closing point (300000, 0).
        int32_t b[10] = {300000, 0, 400000, 0, 350000, 150000, 300000, 0, 0, 0};  // triangle
        int32_t c[10] = {-500000, -500000, -100000, -500000, -100000, -100000, -500000, -100000, 0, 0};
        ASSERT_EQ(gdsWriteBoundary(a, 5, 1, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(gdsWriteBoundary(b, 4, 1, 0, 0x20, 0, nullptr), 0);
        ASSERT_EQ(gdsWriteBoundary(c, 5, 2, 0, 0, 0, nullptr), 0);
        int32_t path[6] = {0, 500000, 400000, 500000, 400000, 900000};
        ASSERT_EQ(gdsWritePath(path, 3, 3, 0, 20000, 0, 0, 0, nullptr), 0);
        ASSERT_EQ(gdsWriteSRef("CHILD", 1000000, 0, 1.0, 0.0, 0, 0, 0), 0);
        // The second placement adds magnification, rotation and reflection; both placements count
        // towards the "insts 2" of TOP.
        ASSERT_EQ(gdsWriteSRef("CHILD", 1000000, 400000, 2.0, 90.0, 1, 0, 0), 0);
        ASSERT_EQ(gdsEndStructure(), 0);
        ASSERT_EQ(gdsCloseLibrary(), 0);
    }

    // Shapes are counted per structure, not through references: the square and the triangle give
    // TOP its 2 areas on 1/0, and the two placed copies of CHILD add nothing.
    const std::set<std::string> EXPECTED = {
        "shapes CHILD 1/0 areas 1 paths 0",
        "shapes TOP 1/0 areas 2 paths 0",
        "shapes TOP 2/0 areas 1 paths 0",
        "shapes TOP 3/0 areas 0 paths 1",
    };
};

TEST_F(StreamInterop, FileHoldsOnlyStandardRecords)
{
    StreamParse parse = streamParse(streamReadFile(gds));
    ASSERT_TRUE(parse.ok) << parse.error;
    // The compact point lists have types 0x8C (140) and 0x8D (141), so a list that slipped into
    // that form would fail here.
    for (const StreamRecord &r : parse.records) EXPECT_LT(r.type, 60) << streamDumpRecord(r);
    EXPECT_TRUE(parse.trailingZero);
}

TEST_F(StreamInterop, KLayoutReadsStructuresLayersAndShapes)
{
    std::string klayout = findInPath("klayout");
    if (klayout.empty()) GTEST_SKIP() << "klayout is not installed";
    std::string script = dir + "/summary.py";
    std::ofstream(script) << KLAYOUT_SCRIPT;
    std::string out = dir + "/klayout.txt";
    // The -rd option defines the variable gds that the script reads. Both home settings point into
    // the temporary directory, which keeps a user's own configuration out of the result.
    int rc = runTool({klayout, "-b", "-rd", "gds=" + gds, "-r", script}, out,
                     {"HOME=" + dir, "KLAYOUT_HOME=" + dir + "/.klayout"});
    std::string text = readFile(out);
    ASSERT_EQ(rc, 0) << text;
    EXPECT_EQ(linesStartingWith(text, "shapes "), EXPECTED) << text;
    EXPECT_EQ(linesStartingWith(text, "cell "),
              (std::set<std::string>{"cell CHILD insts 0", "cell TOP insts 2"}))
        << text;
    EXPECT_NE(text.find("dbu 0.001"), std::string::npos) << text;
}

TEST_F(StreamInterop, GdspyReadsStructuresLayersAndShapes)
{
    const char *python = "/usr/bin/python3";
    std::string probe = dir + "/probe.txt";
    // The access check comes first, so the import probe is not started when the interpreter is
    // missing.
    if (access(python, X_OK) != 0 || runTool({python, "-c", "import gdspy"}, probe, {}) != 0)
        GTEST_SKIP() << "python3-gdspy is not installed";
    std::string script = dir + "/summary_gdspy.py";
    std::ofstream(script) << GDSPY_SCRIPT;
    std::string out = dir + "/gdspy.txt";
    int rc = runTool({python, script, gds}, out, {"HOME=" + dir});
    std::string text = readFile(out);
    ASSERT_EQ(rc, 0) << text;
    EXPECT_EQ(linesStartingWith(text, "shapes "), EXPECTED) << text;
    EXPECT_EQ(linesStartingWith(text, "cell "),
              (std::set<std::string>{"cell CHILD insts 0", "cell TOP insts 2"}))
        << text;
    // User unit 1e-6 m, database unit 1e-9 m.
    EXPECT_NE(text.find("unit 1e-06 precision 1e-09"), std::string::npos) << text;
}

}  // namespace
