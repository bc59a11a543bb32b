// Writing an aperture configuration back: the format keys (with a merged file's foreign
// lines) and aperture lines read back by the engine's own reader unchanged, and the unit
// conversion of the table's shape sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/gerber_reader.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_options.h"
#include "uni_test_util.h"

namespace {

// Checks that what the engine writes of an aperture configuration, its own reader takes back with
// the same values. The format, the aperture table and the Gerber settings are globals, so the
// fixture resets them before each test, and the table again afterwards. The write tests fill the
// globals from a small file or a parsed line, print to a second file, reset the table and read
// that file in. The last test converts the loaded table in place between mm and inch.
class AptWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        uniInitOptions();
        gbrResetSettings();
        uniResetApertureTable();
    }
    void TearDown() override { uniResetApertureTable(); }
    int read(const std::string &path) { return uniReadAptConfig(path.c_str(), dir.path().c_str()); }
    vtsupport::TempDir dir;
};

TEST_F(AptWrite, FormatKeysReadBackUnchanged)
{
    ASSERT_EQ(read(dir.write("in.apt", "APTUNITS mm\nFORMAT 2.5\nSUPPRESS TRAILING\nSUPPRESS CR\n"
                                       "OFFSET0 1.5 -2.5\nA:board title\nARCRES 4.5\n"
                                       "MACFILE shapes.mac\nFLASH off\nTUNIT inch\n")),
              0);
    // Taken before the reset and second read, as the values to compare with.
    UniFormatKeys before = gUniFormat;
    // Holds lines of both sorts: FORMAT, SUPPRESS and A: clash with keys the writer prints itself
    // and must be dropped, while the vendor key and the D10 line must survive.
    const std::string merge = dir.write("merge.apt", "VENDOR_KEY some value\nFORMAT 9.9\n"
                                                     "SUPPRESS LEADING\nA:old title\n"
                                                     "D10 0.010 d Round\n");
    const std::string outPath = dir.file("out.apt");
    FILE *out = fopen(outPath.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(uniWriteFormatKeys(out, merge.c_str()), 0);
    // Closing flushes the buffered text; read earlier, the file could look empty or cut short.
    fclose(out);
    const std::string text = uniReadFile(outPath);
    // rfind from position 0 matches only at the start, so the kept lines must come first, in their
    // old order.
    EXPECT_EQ(text.rfind("VENDOR_KEY some value\nD10 0.010 d Round\n", 0), 0u) << text;
    EXPECT_EQ(text.find("9.9"), std::string::npos) << text;
    EXPECT_EQ(text.find("old title"), std::string::npos) << text;
    EXPECT_EQ(text.find("LEADING"), std::string::npos) << text;

    uniResetApertureTable();
    ASSERT_EQ(read(outPath), 0);
    for (int k : {UNI_KEY_APTUNITS, UNI_KEY_ARCRES, UNI_KEY_FORMAT, UNI_KEY_FLASH, UNI_KEY_TUNIT,
                  UNI_KEY_MACFILE, UNI_KEY_SUPPRESS, UNI_KEY_SUPPRESS_CR, UNI_KEY_OFFSET0}) {
        SCOPED_TRACE(UNI_FORMAT_KEY_NAMES[k]);
        EXPECT_STREQ(gUniFormat.value[k], before.value[k]);
    }
    // OFFSET0 carries two numbers and the second sits in its own field, which the loop over the
    // keys doesn't reach; the title is also separate.
    EXPECT_STREQ(gUniFormat.offsetY, "-2.5");
    EXPECT_STREQ(gUniFormat.aptTitle, "board title");
    EXPECT_EQ(gUniApertures[0].type, UNI_SHAPE_ROUND) << "the merged aperture line";
    // Sizes are held as integers scaled by the format's decimals: 0.010 with FORMAT 2.5 gives
    // 0.010 * 100000 = 1000.
    EXPECT_EQ(gUniApertures[0].xSize, 1000);
}

TEST_F(AptWrite, UnreadableMergeFileFails)
{
    // The output is valid here, so the failure can come only from the merge path, where no file
    // was written.
    FILE *out = fopen(dir.file("out.apt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(uniWriteFormatKeys(out, dir.file("none.apt").c_str()), 1);
    fclose(out);
    EXPECT_EQ(uniWriteFormatKeys(nullptr, nullptr), 1);
}

// Each printed line parses back to the entry it came from.
TEST_F(AptWrite, ApertureLinesReadBack)
{
    struct Case {
        int32_t dcode;
        char kind;
        const char *text, *shape;
        // Slot in gUniApertures, the D-code less 10, or -1 for an alias, which is looked up by
        // function instead.
        int index;
        // Expected sizes in 2.4 units: 0.05 inch becomes 500.
        int32_t x, y;
        int tool;
    };
    const Case cases[] = {
        {11, 'f', "pad", "Rect 0.05 0.02 ( T3 0.1", 1, 500, 200, 3},
        {12, 'd', "0.01", "Round", 2, 100, 100, 0},
        {13, 'c', "a_very_long_aperture_name_of_32ch", "Oblong 0.1 0.04", 3, 1000, 400, 0},
        {-2010, 'f', "alias", "Donut 0.06 0.03 ( T12", -1, 600, 300, 12},
    };
    gbrSetFormat("2.4");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        uniResetFormatKeys();  // the inch defaults the parser checks sizes against
        UniParsedAptLine line;
        ASSERT_EQ(uniParseToolLine(c.kind, c.text, c.shape, &line), 0);
        const std::string path = dir.file("line.apt");
        FILE *out = fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr);
        fputs("APTUNITS inch\nFORMAT 2.4\n", out);
        EXPECT_EQ(uniPrintApertureTable(out, c.dcode, &line), 0);
        fclose(out);
        std::string text = uniReadFile(path);
        // "FORMAT 2.4" is 10 characters long, so the match must be the newline ending that line,
        // with the aperture line directly after it. A negative D-code prints as A and its positive
        // number.
        EXPECT_EQ(text.find(c.dcode < 0 ? "\nA2010 " : "\nD"), text.find("FORMAT 2.4") + 10) << text;
        uniResetApertureTable();
        ASSERT_EQ(read(path), 0);
        // The alias key is also offset by 10 and stays negative: A2010 is found under -2000.
        const UniApertureEntry *e =
            c.index >= 0 ? &gUniApertures[c.index] : uniFindAliasAperture(-(2010 - 10));
        ASSERT_NE(e, nullptr) << text;
        EXPECT_EQ(e->xSize, c.x) << text;
        EXPECT_EQ(e->ySize, c.y) << text;
        EXPECT_EQ(e->configuredTool, c.tool) << text;
    }
    EXPECT_EQ(uniPrintApertureTable(stdout, 10, nullptr), 3);
}

TEST_F(AptWrite, UnitConversionScalesShapesOnly)
{
    ASSERT_EQ(read(dir.write("mm.apt", "APTUNITS mm\nFORMAT 3.3\nD10 r f Round 2.54\n"
                                       "D11 t f Thermal 2.54 1.27,0.254,45\n"
                                       "D12 c f Custom nest.gbr 7 ( T2\n")),
              0);
    ASSERT_EQ(gUniFormat.inch, 0);
    // A copy by value, so the conversion can't change what the custom entry is compared with.
    const UniApertureEntry custom = gUniApertures[2];
    uniConvertApertureUnits(1);
    EXPECT_EQ(gUniFormat.inch, 1);
    EXPECT_EQ(gUniApertures[0].xSize, 100);  // 2540 / 25.4
    EXPECT_EQ(gUniApertures[1].xSize, 100);
    EXPECT_EQ(gUniApertures[1].ySize, 50);
    EXPECT_EQ(gUniApertures[1].thirdSize, 10);
    // The angle is in tenths of a degree, 45 being 450, and must not be scaled as a length.
    EXPECT_EQ(gUniApertures[1].angle, 450);
    EXPECT_EQ(gUniApertures[2].xSize, custom.xSize);
    EXPECT_EQ(gUniApertures[2].ySize, custom.ySize);
    // Asking for the current unit must change nothing; a second division would turn 100 into about
    // 4.
    uniConvertApertureUnits(1);  // already inch
    EXPECT_EQ(gUniApertures[0].xSize, 100);
    uniConvertApertureUnits(0);
    EXPECT_EQ(gUniApertures[0].xSize, 2540);
    EXPECT_EQ(gUniFormat.inch, 0);
}

}  // namespace
