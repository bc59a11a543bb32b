// The Gerber end of the union: the viewer's .hdx job read by trolvane, which writes one
// RS-274D file per layer name (regions with fill on, outlines with the line D-code else), and
// setmorn assembling them with the .atp into one RS-274X file, dark and clear by paint flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/test_support.h"
#include "viewer/app/trolvane_job.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"

namespace {

class TrolvaneSetmorn : public ::testing::Test {
protected:
    vtsupport::TempDir dir{"trolvane-"};
    std::string p(const char *name) const { return dir.path() + "/" + name; }
    void SetUp() override
    {
        lyrClearTable();
        const LayerPolarity pol[] = {POLARITY_PAINT, POLARITY_SCRATCH};
        for (int i = 0; i < 2; ++i) {
            snprintf(gLayerTable[i].path, LAYER_PATH_BYTES, "/j/l%d.gbr", i + 1);
            gLayerTable[i].shown = 1;
            gLayerTable[i].polarity = pol[i];
        }
        strcpy(gAptFormat, "2.6");
        strcpy(gAptSuppressLeading, "on");
        strcpy(gAptSuppressTrailing, "off");
        strcpy(gAptSuppressCr, "off");
        strcpy(gAptAbsolute, "on");
        hdxSetUnitText("inch");
        hdxSetSingleOutput(-1);
        // The union output: a unit square on layer 1, a smaller one on layer 2 (1/1000 inch).
        ulmeck::FlatLibrary lib;
        lib.units[0] = 0.001, lib.units[1] = 0.001 * 0.0254;
        lib.on(1).push_back({0, 0, 1000, 0, 1000, 1000, 0, 1000});
        lib.on(2).push_back({250, 250, 750, 250, 750, 750, 250, 750});
        std::string error;
        ASSERT_TRUE(ulmeck::ulmWriteGds(p("o.gbs"), "TOP", lib, error)) << error;
    }
    void TearDown() override { lyrClearTable(); }
    int trolvane()
    {
        return vtsupport::runTool({std::string(VELTO_TEST_BIN_DIR) + "/trolvane", p("o.hdx")}, p("out.txt"));
    }
};

TEST_F(TrolvaneSetmorn, RegionsPerLayerAssembledDarkAndClear)
{
    // The union log's two nesting levels of one job: outlines dark, holes clear.
    vtsupport::writeFile(p("corvane.log"), "Layer counts/per job:\n---\n2\n");
    ASSERT_EQ(
        hdxWriteJob(p("o.gbs").c_str(), p("u.hvx").c_str(), 1, 10, 0.0, 0, 0, 0, 0, p("corvane.log").c_str()),
        0);
    ASSERT_EQ(trolvane(), 0);
    EXPECT_EQ(
        vtsupport::readFile(p("u_1.gbr")),
        "G04 trolvane layer 1*\nG70*\nG36*\nX0Y0D02*\nX1000000Y0D01*\nX1000000Y1000000D01*\nX0Y1000000D01*\n"
        "X0Y0D01*\nG37*\nM02*\n");
    ASSERT_TRUE(vtsupport::exists(p("u_2.gbr")));
    ASSERT_EQ(hdxWriteAptList(p("j.atp").c_str(), 0, 0), 0);
    ASSERT_EQ(hdxSendLayersToSetmorn(dir.path().c_str(), p("j.atp").c_str()), 0);
    std::string x = vtsupport::readFile(p("u.hvx"));
    EXPECT_EQ(x.rfind("%FSLAX26Y26*%\n%MOIN*%\n%LPD*%\n", 0), 0u) << x;
    size_t dark = x.find("%LPD*%\nG36*\nX0Y0D02*"), clear = x.find("%LPC*%\nG36*\nX250000Y250000D02*");
    EXPECT_NE(dark, std::string::npos) << x;
    EXPECT_NE(clear, std::string::npos) << x;
    EXPECT_LT(dark, clear);
    EXPECT_EQ(x.substr(x.size() - 5), "M02*\n");
}

TEST_F(TrolvaneSetmorn, OutlinesWithTheLineDcodeInMillimetres)
{
    hdxSetUnitText("mm");
    strcpy(gAptSuppressLeading, "off");
    ASSERT_EQ(hdxWriteJob(p("o.gbs").c_str(), p("u.hvx").c_str(), 0, 12, 0.01, 1, 0, 0, 0, ""), 0);
    ASSERT_EQ(trolvane(), 0);
    // Single output: layer 1 only; 1000 database units are 25.4 mm, format 3.5 with leading zeros.
    EXPECT_EQ(vtsupport::readFile(p("u.gbr")),
              "G04 trolvane layer 1*\nG71*\nD12*\nX00000000Y00000000D02*\nX02540000Y00000000D01*\n"
              "X02540000Y02540000D01*\nX00000000Y02540000D01*\nX00000000Y00000000D01*\nM02*\n");
    ASSERT_EQ(hdxWriteAptList(p("j.atp").c_str(), 0, 0), 0);
    ASSERT_EQ(hdxSendLayersToSetmorn(dir.path().c_str(), p("j.atp").c_str()), 0);
    std::string x = vtsupport::readFile(p("u.hvx"));
    EXPECT_EQ(x.rfind("%FSLAX35Y35*%\n%MOMM*%\n%ADD12C,0.010000*%\n%LPD*%\n", 0), 0u) << x;
}

TEST_F(TrolvaneSetmorn, UnreadableJobOrDataFails)
{
    EXPECT_NE(trolvane(), 0);  // no job yet
    ASSERT_EQ(hdxWriteJob(p("none.gbs").c_str(), p("u.hvx").c_str(), 1, 10, 0.0, 1, 0, 0, 0, ""), 0);
    std::rename(p("none.hdx").c_str(), p("o.hdx").c_str());
    EXPECT_NE(trolvane(), 0);
    EXPECT_FALSE(vtsupport::exists(p("u.gbr")));
    EXPECT_NE(hdxSendLayersToSetmorn(dir.path().c_str(), p("none.atp").c_str()), 0);
    EXPECT_FALSE(vtsupport::exists(p("u.hvx")));
}
}  // namespace
