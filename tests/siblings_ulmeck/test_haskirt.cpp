// haskirt through the program: a DXF layer per configuration line holding that layer's
// polygons as closed polylines, read back by ezdxf (layer names, closed, areas).
#include <gtest/gtest.h>

#include <string>

#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/test_support.h"

namespace {

// Writes a small GDS library and a layer configuration, runs haskirt on them and examines the
// drawing twice: first as plain text, then through a Python script when ezdxf can be imported.
// SetUp makes both inputs afresh for each test, so a test may delete one of them.
const char *PYTHON = "/usr/bin/python3";

class Haskirt : public ::testing::Test {
protected:
    vtsupport::TempDir dir{"haskirt-"};
    std::string p(const char *name) const { return dir.path() + "/" + name; }
    void SetUp() override
    {
        ulmeck::FlatLibrary lib;
        // One database unit is 0.001 user units and 1e-9 metres, so a side of 1000 measures 1 in
        // user units.
        lib.units[0] = 0.001, lib.units[1] = 1e-9;
        lib.on(1).push_back({0, 0, 1000, 0, 1000, 1000, 0, 1000});
        lib.on(3).push_back({2000, 0, 3000, 0, 3000, 500, 2000, 500});
        lib.on(3).push_back({4000, 0, 4500, 0, 4500, 500});
        std::string error;
        ASSERT_TRUE(ulmeck::ulmWriteGds(p("o.gbs"), "TOP", lib, error)) << error;
        // The first number after a name is the layer to take: pad draws from layer 3. Layer 4
        // holds no polygons, yet L__4 must still appear in the drawing.
        vtsupport::writeFile(p("k.cfg"),
                             "ACADUNIT\r\n1000\r\nMM\r\n\r\nGDSUNIT\r\n1000\r\nMM\r\n\r\nMAX_LAYERS\r\n1024"
                             "\r\n\r\n\r\nLAYER\r\ntop 1 1\r\npad 3 2\r\nL__4 4 3;\r\n\r\n");
    }
    int run(const char *cfg)
    {
        return vtsupport::runTool({std::string(VELTO_TEST_BIN_DIR) + "/haskirt", p("o.gbs"), p("u.dxf"),
                                   "TOP", std::string("-cfg:") + p(cfg), "-scan:" + p("j.scn")},
                                  p("out.txt"));
    }
};

TEST_F(Haskirt, LayersOfTheConfigurationHoldClosedPolylines)
{
    ASSERT_EQ(run("k.cfg"), 0);
    std::string dxf = vtsupport::readFile(p("u.dxf"));
    // The line feeds on both sides make the name match as a whole line, not as part of another
    // word.
    for (const char *layer : {"\ntop\n", "\npad\n", "\nL__4\n"})
        EXPECT_NE(dxf.find(layer), std::string::npos) << layer;
    size_t polylines = 0;
    for (size_t at = dxf.find("\nPOLYLINE\n"); at != std::string::npos; at = dxf.find("\nPOLYLINE\n", at + 1))
        polylines++;
    // One polygon on layer 1 and two on layer 3.
    EXPECT_EQ(polylines, 3u);
    // The skips come after the text checks, so those count even where Python is absent.
    if (!vtsupport::exists(PYTHON)) GTEST_SKIP() << "Debian's python3 (with ezdxf) is not installed";
    if (vtsupport::runTool({PYTHON, "-c", "import ezdxf"}, p("py.txt")) != 0)
        GTEST_SKIP() << "python3-ezdxf is not installed";
    ASSERT_EQ(vtsupport::runTool(
                  {PYTHON, std::string(VELTO_TEST_SOURCE_DIR) + "/tests/siblings_ulmeck/haskirt_dxf_check.py",
                   p("u.dxf")},
                  p("ezdxf.txt")),
              0);
    // The areas are in user units: 1 x 1, 1 x 0.5, and the triangle's 0.5 x 0.5 / 2 = 0.125.
    EXPECT_EQ(vtsupport::readFile(p("ezdxf.txt")),
              "top closed 1.000000\npad closed 0.500000\npad closed 0.125000\n");
}

TEST_F(Haskirt, UnreadableInputsLeaveNoDrawing)
{
    EXPECT_NE(run("none.cfg"), 0);
    EXPECT_FALSE(vtsupport::exists(p("u.dxf")));
    // The input is removed only after the first run, so each run lacks just one file: first the
    // configuration, then the library.
    std::remove(p("o.gbs").c_str());
    EXPECT_NE(run("k.cfg"), 0);
    EXPECT_FALSE(vtsupport::exists(p("u.dxf")));
}
}  // namespace
