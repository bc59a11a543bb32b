// The aperture files the scanner writes for the engine, read back with the engine's own
// aperture configuration reader: plain D-codes, per-layer alias entries, custom shape
// files and the macro shapes the export writes.
#include <gtest/gtest.h>

#include "engine/uni_aptconfig.h"
#include "zentrap_test_util.h"

namespace {

// Runs the scanner on fixture files with the engine's arguments and checks the aperture file by
// what the engine's reader makes of it, not by its text. scanAndRead leaves its result in global
// tables, which the tests then search by D-code, by alias key or by layer reference. The tables
// outlive a test, so they are reset both before and after each one.
class ZentrapEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(zttest::programPath().empty()) << "the zentrap program is not in the program directory";
        uniResetApertureTable();
    }
    void TearDown() override { uniResetApertureTable(); }
    // The engine's call: first file, list, -tunit; then its reader over the result.
    void scanAndRead(const std::vector<std::string> &names)
    {
        std::string list;
        // Files are numbered from 1 in the order given, so the second name gets a line ending in
        // ",2,0". Changing the order of the names changes these numbers.
        for (size_t k = 0; k < names.size(); ++k)
            list += zttest::fixture(names[k]) + "," + std::to_string(k + 1) + ",0\n";
        zttest::writeFile(dir.file("e.lst"), list);
        zttest::RunResult r =
            zttest::runZentrap(dir, {zttest::fixture(names[0]), "-apt", "e.apt", "-job", "e.job", "-lst",
                                     "e.lst", "-arcres", "9", "-arcsag", "0", "-tunit", "inch"});
        // The ASSERT macros return without a value, so this helper must stay void.
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(uniReadAptConfig(dir.file("e.apt").c_str(), dir.path().c_str()), 0);
    }
    // The table starts at D10, so D12 is entry 2; d must be at least 10.
    UniApertureEntry &dcode(int d) { return gUniApertures[d - 10]; }
    vtsupport::TempDir dir{"velto-zentrap-"};
};

TEST_F(ZentrapEngine, PlainAliasAndCustomLinesReadAsMeant)
{
    scanAndRead({"layer_a.gbr", "layer_b.gbr", "apertures.gbr"});
    EXPECT_EQ(dcode(10).type, UNI_TYPE_NO_SHAPE) << "per-layer D10 goes to the bank";
    struct Alias {
        int32_t key;
        int type;
        int32_t x;
    } aliases[] = {{-1000, UNI_SHAPE_ROUND, 100},
                   {-2000, UNI_SHAPE_ROUND, 300},
                   {-3000, UNI_SHAPE_ROUND, 100},
                   {-3001, UNI_SHAPE_DONUT, 500},
                   {-1001, UNI_SHAPE_RECT, 200}};
    // D10 has no shape of its own here, so the sizes that differ between files are found only
    // through these separate entries.
    for (const Alias &a : aliases) {
        UniApertureEntry *e = uniFindAliasAperture(a.key);
        ASSERT_NE(e, nullptr) << a.key;
        EXPECT_EQ(e->type, a.type) << a.key;
        EXPECT_EQ(e->xSize, a.x) << a.key;
    }
    EXPECT_EQ(dcode(12).type, UNI_SHAPE_RECT);
    EXPECT_EQ(dcode(12).xSize, 600);
    EXPECT_EQ(dcode(12).ySize, 300);
    EXPECT_EQ(dcode(15).type, UNI_SHAPE_OCTAGON);
    for (int d = 10; d <= 17; ++d) {
        EXPECT_NE(dcode(d).type, UNI_TYPE_UNDEFINED) << d;
        EXPECT_NE(dcode(d).type, UNI_TYPE_FREE) << d;
    }
    // The hexagon is a nested Gerber file beside the aperture file.
    ASSERT_EQ(dcode(16).type, UNI_SHAPE_CUSTOM);
    // For a custom shape xSize is no dimension but the key under which the nested file's reference
    // is found.
    UniLayerRef *ref = uniFindLayerRef(dcode(16).xSize);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(std::string(ref->path), dir.file("e_c1.gbr"));
    EXPECT_TRUE(zttest::exists(ref->path));
    // Positive keys are looked up by the same function as the negative ones above.
    UniApertureEntry *poex = uniFindAliasAperture(9992);
    ASSERT_NE(poex, nullptr);
    EXPECT_EQ(poex->type, UNI_SHAPE_POEX);
    UniApertureEntry *poin = uniFindAliasAperture(9993);
    ASSERT_NE(poin, nullptr);
    EXPECT_EQ(poin->type, UNI_SHAPE_POIN);
}

// A recognised macro must arrive as a built-in shape with its sizes in the entry itself, the
// thermal with a third size and an angle as well.
TEST_F(ZentrapEngine, ExportMacrosBecomeThermalAndTarget)
{
    scanAndRead({"macros.gbr"});
    EXPECT_EQ(dcode(22).type, UNI_SHAPE_THERMAL);
    EXPECT_EQ(dcode(22).xSize, 200000);
    EXPECT_EQ(dcode(22).ySize, 140000);
    EXPECT_EQ(dcode(22).thirdSize, 30000);
    EXPECT_EQ(dcode(22).angle, 450);
    EXPECT_EQ(dcode(23).type, UNI_SHAPE_TARGET);
    EXPECT_EQ(dcode(23).xSize, 200000);
    // The other macros must stay custom shapes, which guards against the recognition taking in too
    // much.
    for (int d : {20, 21, 24}) EXPECT_EQ(dcode(d).type, UNI_SHAPE_CUSTOM) << d;
}

}  // namespace
