// The union tool's other stand-ins through their programs and library: skervid's scaling,
// pewlish's scan file after its quotes, hobrent's summary name, trevask's ordinal 1.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/test_support.h"

namespace {

// Finds the built programs and the shared library by bin() and keeps each test's files in a
// temporary directory of its own.
class UnionStandIns : public ::testing::Test {
protected:
    vtsupport::TempDir dir{"unionsib-"};
    std::string p(const char *name) const { return dir.path() + "/" + name; }
    std::string bin(const char *name) const { return std::string(VELTO_TEST_BIN_DIR) + "/" + name; }
};

TEST_F(UnionStandIns, SkervidScalesCoordinatesAndUnits)
{
    ulmeck::FlatLibrary lib;
    lib.units[0] = 0.001, lib.units[1] = 0.001 * 0.0254;  // inch, 1/1000 inch database unit
    lib.on(2).push_back({0, 0, 1000, 0, 1000, 500});
    std::string error;
    ASSERT_TRUE(ulmeck::ulmWriteGds(p("o.gbs"), "TOP", lib, error));
    ASSERT_EQ(vtsupport::runTool(
                  {bin("skervid"), p("o.gbs"), p("s.gbs"), "-outscale:2.000000", "-outunit:MM", "-silent"},
                  p("out.txt")),
              0);
    ulmeck::FlatLibrary scaled;
    ASSERT_TRUE(ulmeck::ulmReadGds(p("s.gbs"), "TOP", scaled, error)) << error;
    // Coordinates double, while the metres per database unit in units[1] stay as they were.
    // units[0] is restated for the new user unit: 0.001 * 0.0254 m is 0.0254 mm.
    EXPECT_EQ(scaled.on(2).at(0), (ulmeck::Points{0, 0, 2000, 0, 2000, 1000}));
    EXPECT_NEAR(scaled.units[1], 0.001 * 0.0254, 1e-15);
    EXPECT_NEAR(scaled.units[0], 0.0254, 1e-9);  // millimetres per database unit
    // A missing input and an unknown unit name the same output, so one check at the end covers
    // both failures.
    EXPECT_NE(vtsupport::runTool({bin("skervid"), p("none.gbs"), p("t.gbs"), "-outscale:1", "-outunit:MM"},
                                 p("out.txt")),
              0);
    EXPECT_NE(vtsupport::runTool({bin("skervid"), p("o.gbs"), p("t.gbs"), "-outscale:1", "-outunit:FT"},
                                 p("out.txt")),
              0);
    EXPECT_FALSE(vtsupport::exists(p("t.gbs")));
}

TEST_F(UnionStandIns, PewlishAndHobrentWriteWhatTheRunLooksFor)
{
    // The quotes are part of the argument strings, yet the scan file must appear under the bare
    // path and list the bare input. No o.gbs exists here: pewlish only has to name it.
    ASSERT_EQ(vtsupport::runTool({bin("pewlish"), "'" + p("o.gbs") + "'", "-sea", "-sh", "-max:8192",
                                  "'-o:" + p("j.scn") + "'"},
                                 p("out.txt")),
              0);
    EXPECT_EQ(vtsupport::readFile(p("j.scn")), "SCAN\n" + p("o.gbs") + "\n");
    // Exit code and summary file are steered apart by the environment: first a failing code with
    // the summary written, then success without one.
    ASSERT_EQ(
        vtsupport::runTool({bin("hobrent"), p("corvane.log"), "-shortlog"}, p("out.txt"), {"HOBRENT_EXIT=3"}),
        3);
    EXPECT_TRUE(vtsupport::exists(p("corvane_cat.log")));
    ASSERT_EQ(
        vtsupport::runTool({bin("hobrent"), p("x.log"), "-shortlog"}, p("out.txt"), {"HOBRENT_NO_OUTPUT=1"}),
        0);
    EXPECT_FALSE(vtsupport::exists(p("x_cat.log")));
}

TEST_F(UnionStandIns, TrevaskOrdinalOneCopiesTheUnionOutput)
{
    void *lib = dlopen(bin("trevask.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // dlsym gives an untyped address, so this signature must match the library's function; the
    // compiler cannot check it.
    auto ordinal1 =
        reinterpret_cast<int32_t (*)(int, char **, int32_t, int32_t *)>(dlsym(lib, "trevask_ordinal_1"));
    ASSERT_NE(ordinal1, nullptr);
    // The length of 9 carries the string past its zero byte, so a copy that stopped there would be
    // noticed.
    vtsupport::writeFile(p("o.gbs"), std::string("GDS\0bytes", 9));
    // Named strings keep the writable pointers in argv valid during the call. As in a main(),
    // argv[0] is the program's place, here the library path, and counts towards the 3.
    std::string libPath = bin("trevask.so"), in = p("o.gbs"), out = p("u_a");
    char *argv[] = {libPath.data(), in.data(), out.data()};
    int32_t flags = 0;
    EXPECT_EQ(ordinal1(3, argv, 0, &flags), 0);
    EXPECT_EQ(vtsupport::readFile(out), std::string("GDS\0bytes", 9));
    std::string missing = p("none.gbs"), out2 = p("v_a");
    char *argv2[] = {libPath.data(), missing.data(), out2.data()};
    EXPECT_EQ(ordinal1(3, argv2, 0, &flags), 1);
    EXPECT_FALSE(vtsupport::exists(out2));
    // Comes after the last call, since ordinal1 points into the library.
    dlclose(lib);
}
}  // namespace
