// The exporter's stand-ins through their programs: pindarve linking zero-width draws into
// closed boundaries (ends within the search radius, reversed pieces, the rest copied), and
// tarnquil (ulmeck's code) uniting the + layers into layer 1 with its safe layer and the open
// chains on an error layer, both named in its log; ulmeck's Link-mode options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/test_support.h"

namespace {

using ulmeck::FlatLibrary;
using ulmeck::Points;

class ExporterStandIns : public ::testing::Test {
protected:
    vtsupport::TempDir dir{"exporter-stand-ins-"};
    std::string p(const char *name) const { return dir.path() + "/" + name; }
    // Database units of 0.001 user units.
    void input(const char *name, const FlatLibrary &lib)
    {
        std::string error;
        ASSERT_TRUE(ulmeck::ulmWriteGds(p(name), "TOP", lib, error)) << error;
    }
    int run(const char *program, std::vector<std::string> args)
    {
        args.insert(args.begin(), std::string(VELTO_TEST_BIN_DIR) + "/" + program);
        return vtsupport::runTool(args, p("stdout.txt"));
    }
    FlatLibrary read(const char *name)
    {
        FlatLibrary lib;
        lib.keepChains = true;
        std::string error;
        EXPECT_TRUE(ulmeck::ulmReadGds(p(name), "TOP", lib, error)) << error;
        return lib;
    }
    // A library of zero-width draws: the sides of a square as separate pieces, one of them
    // drawn backwards and one end 3 units off; a closed path; three sides of a square (open); a
    // boundary copied as it is.
    FlatLibrary draws()
    {
        FlatLibrary lib;
        std::vector<Points> &c = lib.chainsOn(1);
        c.push_back({0, 0, 1000, 0});
        c.push_back({1000, 1000, 1000, 0});  // backwards
        c.push_back({1000, 1000, 0, 1000, 0, 3});
        lib.chainsOn(2).push_back({2000, 0, 3000, 0, 3000, 1000, 2000, 1000, 2000, 0});
        lib.chainsOn(2).push_back({4000, 0, 5000, 0, 5000, 1000, 4000, 1000});
        lib.on(3).push_back({0, 2000, 500, 2000, 500, 2500});
        return lib;
    }
};

TEST_F(ExporterStandIns, PindarveLinksDrawsWhoseEndsMeet)
{
    input("g.gds", draws());
    ASSERT_EQ(run("pindarve", {p("g.gds"), "-o:" + p("b.gbb"), "-minsearchrad:0.001", "-maxsearchrad:0.005"}),
              0);
    FlatLibrary b = read("b.gbb");
    // The square of three pieces is closed (its last end 0.003 from its start), the closed path
    // taken as it is; the open one stays a path; the boundary is copied.
    ASSERT_EQ(b.on(1).size(), 1u);
    EXPECT_EQ(b.on(1)[0], (Points{0, 0, 1000, 0, 1000, 1000, 0, 1000, 0, 3}));
    EXPECT_TRUE(b.chainsOn(1).empty());
    ASSERT_EQ(b.on(2).size(), 1u);
    EXPECT_EQ(b.on(2)[0], (Points{2000, 0, 3000, 0, 3000, 1000, 2000, 1000}));
    ASSERT_EQ(b.chainsOn(2).size(), 1u);
    EXPECT_EQ(b.chainsOn(2)[0], (Points{4000, 0, 5000, 0, 5000, 1000, 4000, 1000}));
    ASSERT_EQ(b.on(3).size(), 1u);
}

TEST_F(ExporterStandIns, PindarveRadiusDecides)
{
    input("g.gds", draws());
    // 0.002 is less than the 0.003 gap: the square of pieces stays open, in one chain.
    ASSERT_EQ(run("pindarve", {p("g.gds"), "-o:" + p("b.gbb"), "-minsearchrad:0.001", "-maxsearchrad:0.002"}),
              0);
    FlatLibrary b = read("b.gbb");
    EXPECT_TRUE(b.on(1).empty());
    ASSERT_EQ(b.chainsOn(1).size(), 1u);
    EXPECT_EQ(b.chainsOn(1)[0].size(), 10u);
    // A largest radius below the smallest, a missing input or output: nothing is written.
    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{p("g.gds"), "-o:" + p("c.gbb"), "-minsearchrad:0.01",
                                   "-maxsearchrad:0.001"},
          std::vector<std::string>{p("g.gds"), "-minsearchrad:0.001", "-maxsearchrad:0.01"},
          std::vector<std::string>{p("none.gds"), "-o:" + p("c.gbb"), "-minsearchrad:0.001",
                                   "-maxsearchrad:0.01"}}) {
        EXPECT_NE(run("pindarve", bad), 0);
        EXPECT_FALSE(vtsupport::exists(p("c.gbb")));
    }
}

TEST_F(ExporterStandIns, TarnquilUnitesWithSafeAndErrorLayers)
{
    FlatLibrary lib;
    lib.on(1).push_back({0, 0, 1000, 0, 1000, 1000, 0, 1000});
    lib.on(2).push_back({500, 0, 1500, 0, 1500, 1000, 500, 1000});
    lib.chainsOn(2).push_back({3000, 0, 4000, 0, 4000, 1000, 3000, 1000, 3000, 0});  // closed
    lib.chainsOn(2).push_back({5000, 0, 6000, 0, 6000, 1000});                       // open
    lib.chainsOn(7).push_back({8000, 0, 9000, 0});                                   // a layer not asked for
    input("b.gbb", lib);
    ASSERT_EQ(run("tarnquil", {p("b.gbb"), p("x.px"), "TOP", "1", "+1+2", "-errlayer", "-pentax:3", "-pzwpab",
                               "-emblevel"}),
              0);
    FlatLibrary x = read("x.px");
    // The two overlapping squares united, the closed path filled beside them.
    ASSERT_EQ(x.on(1).size(), 2u);
    EXPECT_EQ(x.on(3), x.on(1));
    // One entry (one nesting level) and the safe layer 3: the error layer is 4.
    ASSERT_EQ(x.chainsOn(4).size(), 1u);
    EXPECT_EQ(x.chainsOn(4)[0], (Points{5000, 0, 6000, 0, 6000, 1000}));
    const std::string log = vtsupport::readFile(p("x.log"));
    EXPECT_NE(log.find("Layer counts/per job:\n---------------------\n1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Pentax safe layer:\n------------------\n3\nError layer:\n------------\n4\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(vtsupport::exists(p("x.px.log")));

    // Without -errlayer and with -pentax:-1 neither layer is made.
    ASSERT_EQ(
        run("tarnquil", {p("b.gbb"), p("y.px"), "TOP", "1", "+1+2", "-pentax:-1", "-pzwpab", "-maxpts:199"}),
        0);
    FlatLibrary y = read("y.px");
    EXPECT_TRUE(y.chains.empty());
    EXPECT_NE(vtsupport::readFile(p("y.log"))
                  .find("Pentax safe layer:\n------------------\n-1\nError layer:\n"
                        "------------\n-1\n"),
              std::string::npos);
}

// The Link mode's ulmeck: every shown layer taken flat onto layer 1, which gathers them all;
// the error layer comes above the entries of the log.
TEST_F(ExporterStandIns, UlmeckLinkModeGathersLayersOnLayerOne)
{
    FlatLibrary lib;
    lib.on(1).push_back({0, 0, 1000, 0, 1000, 1000, 0, 1000});
    lib.on(2).push_back({2000, 0, 3000, 0, 3000, 1000, 2000, 1000});
    lib.chainsOn(4).push_back({5000, 0, 6000, 0});
    input("b.gbb", lib);
    ASSERT_EQ(run("ulmeck",
                  {p("b.gbb"), p("x.px"), "TOP", "1;1;1", "p1;p2;p4", "-errlayer", "+nclip:1,1", "-pzwpab"}),
              0);
    FlatLibrary x = read("x.px");
    EXPECT_EQ(x.on(1).size(), 2u);
    ASSERT_EQ(x.chainsOn(4).size(), 1u);
    const std::string log = vtsupport::readFile(p("x.log"));
    EXPECT_NE(log.find("Layer counts/per job:\n---------------------\n1 1 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Error layer:\n------------\n4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("option +nclip:1,1"), std::string::npos) << log;
}

}  // namespace
