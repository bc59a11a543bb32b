// The union run's texts: the Boolean program's layer lists and options for paint, scratch,
// paint layers, the other children's argument texts, the output names, the engine's aperture
// file and the DXF writer's configuration.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/union_args.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"

namespace {

// Every test starts with three shown layers, paint, scratch, paint, at table positions 1 to 3. The
// argument builders read gSizing and gWorkDir, so both are saved and put back for the tests that
// follow in the same process.
class UnionArgs : public TdTest {
protected:
    vtsupport::TempDir dir{"unionargs-"};
    // Copied when the fixture is constructed, which is before SetUp overwrites the settings.
    SizingSettings saved_ = gSizing;
    char savedWork_[APP_PATH_MAX] = {};
    void SetUp() override
    {
        TdTest::SetUp();
        lyrClearTable();
        const char *paths[] = {"/j/top.gbr", "/j/cut.gbr", "/j/pad.gbr"};
        const LayerPolarity pol[] = {POLARITY_PAINT, POLARITY_SCRATCH, POLARITY_PAINT};
        for (int i = 0; i < 3; ++i) {
            strcpy(gLayerTable[i].path, paths[i]);
            gLayerTable[i].shown = 1;
            gLayerTable[i].polarity = pol[i];
        }
        strcpy(gAptUnits, "inch");
        SizingSettings &s = gSizing;
        // Fields not named below start at zero or their defaults, so a test has to set only what
        // it is about.
        s = SizingSettings{};
        s.cutlines = 1, s.layeroutputmode = 1, s.maxpoints = 0, s.outputtype = 0;
        strcpy(s.windowtext, "0,0,1,1");
        strcpy(s.layerbasename, "L_");
        strcpy(savedWork_, gWorkDir);
        // A plain copy: the temporary path must be shorter than APP_PATH_MAX.
        strcpy(gWorkDir, dir.path().c_str());
    }
    void TearDown() override
    {
        gSizing = saved_;
        strcpy(gWorkDir, savedWork_);
        lyrClearTable();
        TdTest::TearDown();
    }
    std::string p(const char *name) const { return dir.path() + "/" + name; }
};

// The part of the text after G, O and "TOP".
std::string lists(const std::string &args)
{
    // An ASSERT cannot stand in a function that returns a value, so a wrong head is only recorded
    // and the cut goes on. The text must contain " -window:", which holds while windowtext is used
    // and no polygon file is passed.
    const std::string head = "\"g\" \"o\" TOP ";
    EXPECT_EQ(args.substr(0, head.size()), head);
    return args.substr(head.size(), args.find(" -window:") - head.size());
}

TEST_F(UnionArgs, LayerListsAndExpressions)
{
    // First the output layers, then one expression for each. In multi mode the scratch layer 2
    // keeps its place with an empty expression, "+1;;+3", so that the positions still match. In
    // single mode everything falls into output 1, and with flatten the scratch layer is gone from
    // both lists.
    struct Case {
        int flatten, cutlines, mode, reversal;
        const char *want;
    } cases[] = {
        {0, 1, 1, 0, "1;2;3 +1;;+3"},
        {0, 1, 0, 0, "1 +1+3"},
        {1, 0, 0, 0, "1;3 p1;p3"},
        {0, 1, 1, 1, "1;2;3 -1;;-3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        gSizing.flattenonly = c.flatten, gSizing.cutlines = c.cutlines;
        gSizing.layeroutputmode = c.mode, gSizing.reversal = c.reversal;
        EXPECT_EQ(lists(sizUlmeckArgs("g", "o", nullptr, 4)), c.want);
    }
}

TEST_F(UnionArgs, UlmeckOptions)
{
    SizingSettings &s = gSizing;
    s.layeroutputmode = 0;
    // Zeros are treated differently: smoothing 0 is still written out, a grid of 0 gives no -grid,
    // maxpoints 0 becomes the upper bound, and with sliver off a fixed 0.00001 is passed.
    s.sizingvalue = 0.1, s.smoothingvalue = 0.0, s.partition = 1, s.autopartition = 0;
    s.partitionNx = 2, s.partitionNy = 3, s.joinpartition = 1;
    EXPECT_EQ(sizUlmeckArgs("g", "o", nullptr, 4),
              "\"g\" \"o\" TOP 1 +1+3 -window:0,0,1,1 -incrsizing:0.100000 -smoothing:0.000000 -maxpts:32767"
              " -sliver:0.00001 -leonov -nclip:2,3 -union -thrnum:4");
    // The partition fields keep their values from above, yet this set gives no -nclip, -union or
    // -maxpts, and the thread number is 1 although 4 is passed. The margins appear now that
    // reversal is on.
    s.cutlines = 0, s.outertemplatemesh = 1, s.holesize = 0.5, s.outputgrid = 0.001, s.sliver = 1;
    s.slivervalue = 0.002, s.reversal = 1, s.xmargin = 1, s.ymargin = 2;
    strcpy(gAptUnits, "mm");
    EXPECT_EQ(
        sizUlmeckArgs("g", "o", "/w/p.txt", 4),
        "\"g\" \"o\" TOP 1 -1-3 -clip:/w/p.txt -ignoreholes:0.500000 -incrsizing:0.100000"
        " -smoothing:0.000000 -grid:0.001000 -sliver:0.002000 -margin:1.000000,2.000000 -emblevel -thrnum:1");
    // Polygonal windows chosen but none defined: no window option at all.
    EXPECT_EQ(sizUlmeckArgs("g", "o", "", 4).find("-clip"), std::string::npos);
}

TEST_F(UnionArgs, MaxPointsByOutputType)
{
    // The option is one below the limit: a setting of 500 gives 499. A setting of 0 stands for the
    // largest value of the output type, 3999 for types 3 and 4 and 32767 for type 0.
    struct Case {
        int type, maxpoints;
        const char *want;
    } cases[] = {
        {4, 0, "-maxpts:3999"}, {3, 0, "-maxpts:3999"}, {0, 0, "-maxpts:32767"}, {4, 500, "-maxpts:499"}};
    for (const Case &c : cases) {
        gSizing.outputtype = c.type, gSizing.maxpoints = c.maxpoints;
        // The spaces on both sides make the match exact, so 499 is not found inside a longer
        // number.
        EXPECT_NE(sizUlmeckArgs("g", "o", nullptr, 1).find(std::string(" ") + c.want + " "),
                  std::string::npos)
            << c.want;
    }
}

TEST_F(UnionArgs, OtherChildren)
{
    EXPECT_EQ(sizDravikArgs("a", "g", "j", "c"),
              "\"-cfg:a\" \"-out:g\" -f \"j\" \"-clip:c\" -s:1.000 -we -mrgballs");
    EXPECT_EQ(sizSkervidArgs("o", "s", 2.5, "MM"), "\"o\" \"s\" -outscale:2.500000 -outunit:MM -silent");
    EXPECT_EQ(sizHaskirtArgs("o", "x.dxf", "k", "n"), "\"o\" \"x.dxf\" TOP \"-cfg:k\" \"-scan:n\"");
    std::string a;
    // The paths are put between single quotes, so a path that holds one itself would end the
    // quoting early. Either argument with such a character is refused.
    ASSERT_TRUE(sizPewlishArgs("/w/o", "/w/n", &a));
    EXPECT_EQ(a, "'/w/o' -sea -sh -max:8192 '-o:/w/n'");
    EXPECT_FALSE(sizPewlishArgs("/w/it's", "/w/n", &a));
    EXPECT_FALSE(sizPewlishArgs("/w/o", "/w/n'", &a));
}

TEST_F(UnionArgs, OutputNames)
{
    // The numbers are table positions, counted from 1, not a running count of the shown layers.
    EXPECT_EQ(sizLayerSuffix(), "_1_2_3");
    gLayerTable[0].shown = 0;
    gLayerTable[2].shown = 0;
    EXPECT_EQ(sizLayerSuffix(), "_2");
    // Slots 0, 2, 3, 6 and 8 are layers 1, 3, 4, 7 and 9. Five numbers are too many to list, so
    // only the first and the last stay, with two underscores between them.
    for (int i : {0, 2, 3, 6, 8}) strcpy(gLayerTable[i].path, "/j/x.gbr"), gLayerTable[i].shown = 1;
    gLayerTable[1].shown = 0;
    EXPECT_EQ(sizLayerSuffix(), "_1__9");
    lyrClearTable();
    EXPECT_EQ(sizLayerSuffix(), "");
    // Without the flag the name passes unchanged. With it the index, counted from 0, goes in front
    // of the extension as index + 1, and a name without an extension gets .hvx.
    EXPECT_EQ(sizGerberOutputName("/o/u.hvx", 0, false), "/o/u.hvx");
    EXPECT_EQ(sizGerberOutputName("/o/u.hvx", 1, true), "/o/u_2.hvx");
    EXPECT_EQ(sizGerberOutputName("/o/u", 0, true), "/o/u_1.hvx");
}

TEST_F(UnionArgs, UnionAptFileDropsAndAppendsKeys)
{
    // TUNIT, ARCRES and ARCSAG are taken out wherever they stand and appended with the new values;
    // "flash on" is dropped and not replaced. The other lines keep their order.
    vtsupport::writeFile(p("job.apt"),
                         "FORMAT 2.4\r\nTUNIT mm\r\nD10 R 0.01\r\nflash on\r\nARCRES 3\r\nARCSAG 1\r\n");
    gSizing.arcres = 9.0, gSizing.arcsag = 0.5;
    // Success is 1 here and failure 0, the reverse of sizWriteDxfConfig.
    ASSERT_EQ(sizWriteUnionAptFile(p("job.apt").c_str(), p("job_corvn.apt").c_str(), "inch"), 1);
    EXPECT_EQ(vtsupport::readFile(p("job_corvn.apt")),
              "FORMAT 2.4\r\nD10 R 0.01\r\nARCRES 9.000000\r\nARCSAG 0.500000\r\nTUNIT inch\r\n");
    // A second run replaces it; only the two files stand in the directory.
    ASSERT_EQ(sizWriteUnionAptFile(p("job.apt").c_str(), p("job_corvn.apt").c_str(), "mm"), 1);
    EXPECT_NE(vtsupport::readFile(p("job_corvn.apt")).find("TUNIT mm"), std::string::npos);
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
    std::string box;
    // The answer has to be set up before the call, because the box is shown from inside it.
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &m) {
        box = m.text;
        return IDOK;
    });
    EXPECT_EQ(sizWriteUnionAptFile(p("none.apt").c_str(), p("x.apt").c_str(), "mm"), 0);
    EXPECT_EQ(box, "Cannot open " + p("none.apt"));
    EXPECT_FALSE(vtsupport::exists(p("x.apt")));
}

TEST_F(UnionArgs, DxfConfiguration)
{
    // The grid gives the units: 1 / 0.001 = 1000 per inch in both unit blocks.
    gSizing.outputgrid = 0.001, gSizing.useinputunits = 1;
    gSizing.cutlines = 1, gSizing.layeroutputmode = 0;
    ASSERT_EQ(sizWriteDxfConfig(p("k.cfg").c_str()), 0);
    EXPECT_EQ(vtsupport::readFile(p("k.cfg")),
              "ACADUNIT\r\n1000\r\nINCH\r\n\r\nGDSUNIT\r\n1000\r\nINCH\r\n\r\nMAX_LAYERS\r\n1024\r\n\r\n\r\n"
              "LAYER\r\nL__1 1 1\r\nL__2 2 2\r\nL__3 3 3\r\n\r\n");
    // Multi with mixed extensions names each layer after file and extension; unlike the
    // others, neither Flatten nor Cutlines adds lines for the unused entries.
    strcpy(gLayerTable[1].path, "/j/cut.gtl");
    // A file without an extension gets "lyr" in its layer name.
    strcpy(gLayerTable[2].path, "/j/pad");
    gSizing.layeroutputmode = 1;
    ASSERT_EQ(sizWriteDxfConfig(p("k.cfg").c_str()), 0);
    std::string text = vtsupport::readFile(p("k.cfg"));
    EXPECT_NE(text.find("LAYER\r\ntop_gbr 1 1\r\ncut_gtl 2 2\r\npad_lyr 3 3\r\n\r\n"), std::string::npos)
        << text;
    gSizing.cutlines = 0, gSizing.flattenonly = 0, gSizing.layeroutputmode = 0;
    // With layer 2 hidden the two numbers of a line part: the first is the table position, the
    // second a running count, so layer 3 becomes "3 2". The unused entries go on counting from 3
    // and end in a semicolon.
    gLayerTable[1].shown = 0;
    ASSERT_EQ(sizWriteDxfConfig(p("k.cfg").c_str()), 0);
    text = vtsupport::readFile(p("k.cfg"));
    EXPECT_NE(text.find("LAYER\r\nL__1 1 1\r\nL__3 3 2\r\nL__2 2 3;\r\nL__4 4 4;\r\n"), std::string::npos);
    size_t extra = 0;
    for (size_t at = text.find(";\r\n"); at != std::string::npos; at = text.find(";\r\n", at + 1)) extra++;
    EXPECT_EQ(extra, 32u);  // 16 times the two lines
    // No grid: refused rather than divided by.
    gSizing.outputgrid = 0.0;
    EXPECT_EQ(sizWriteDxfConfig(p("z.cfg").c_str()), -2);
    EXPECT_FALSE(vtsupport::exists(p("z.cfg")));
    // A valid grid is needed again, otherwise the call would stop with -2 before it tries to open
    // the file.
    gSizing.outputgrid = 0.001;
    EXPECT_EQ(sizWriteDxfConfig(p("no/dir/k.cfg").c_str()), -1);
}

}  // namespace
