// Aperture configuration reader: format keys, aperture lines, the sorted bank and the
// nested-layer references.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/gerber_reader.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_options.h"
#include "uni_test_util.h"

namespace {

// Feeds small configuration texts to the aperture reader and checks the global tables it fills. A
// test writes its text to a file, runs uniReadAptConfig and looks at gUniApertures, gUniFormat and
// the list of layer references. Ordinary D codes land at a fixed index, while large D codes and A
// codes go to a bank kept sorted by key. Custom apertures hold the number of a layer reference
// instead of a size. Since the tables are global, options, reader settings and apertures are reset
// before a test, and the apertures again after it.
class AptConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        uniInitOptions();
        gbrResetSettings();
        uniResetApertureTable();
    }
    void TearDown() override { uniResetApertureTable(); }

    // Each call overwrites the same file, so one test can read several configurations in turn. The
    // second argument is the directory in which the reader looks for the macro file.
    int read(const std::string &text)
    {
        std::string path = dir.write("config.apt", text);
        return uniReadAptConfig(path.c_str(), dir.path().c_str());
    }

    vtsupport::TempDir dir;
};

// With four decimals, sizes are stored in units of 0.0001 inch, so 0.010 becomes 100.
constexpr const char *HEADER = "APTUNITS inch\nFORMAT 2.4\n";

// One aperture line and the entry expected from it. The index is the D code minus 10, and the
// angle is in tenths of a degree, so 45 becomes 450.
struct LineCase {
    const char *line;
    int index;
    int type;
    int32_t x, y, third, angle;
    const char *name;  // null: no name text
};

TEST_F(AptConfig, ApertureLineTable)
{
    // With kind d the second word is the size and no name is kept; otherwise it is the name and
    // the sizes follow the shape. Two-size round shapes store the larger first, so Donut 0.020
    // 0.050 gives 500 and 200. A missing Oblong size and a negative Rect size both become 10, and
    // an unknown shape word such as Zebra becomes Round.
    const LineCase cases[] = {
        {"D10 0.010 d Round", 0, UNI_SHAPE_ROUND, 100, 100, 0, 0, nullptr},
        {"D11 pad f Thermal 0.060 0.040", 1, UNI_SHAPE_THERMAL, 600, 390, 150, 0, "pad"},
        {"D11 pad f Thermal 0.060 0.040,0.010,45", 1, UNI_SHAPE_THERMAL, 600, 400, 100, 450, "pad"},
        {"D12 x f Donut 0.020 0.050", 2, UNI_SHAPE_DONUT, 500, 200, 0, 0, "x"},
        {"D13 s F Square 0.030 0.070", 3, UNI_SHAPE_SQUARE, 300, 300, 0, 0, "s"},
        {"D14 r c Rect 0.010 0.020 ( T3 0.012 )", 4, UNI_SHAPE_RECT, 100, 200, 0, 0, "r"},
        {"D15 p f Poex 0.5 0.5", 5, UNI_SHAPE_POEX, 0, 0, 0, 0, "p"},
        {"D16 o f Oblong", 6, UNI_SHAPE_OBLONG, 10, 10, 0, 0, "o"},
        {"D18 z f Zebra 0.02", 8, UNI_SHAPE_ROUND, 200, 200, 0, 0, "z"},
        {"D19 x f Rect -0.01 0.02", 9, UNI_SHAPE_RECT, 10, 200, 0, 0, "x"},
        {"D20 t f Thermal 0.020 0.050,0.030,30", 10, UNI_SHAPE_THERMAL, 500, 200, 300, 300, "t"},
        // A gap wider than the ring stays the gap.
        {"D21 t f Thermal 0.020 0.030,0.040", 11, UNI_SHAPE_THERMAL, 300, 200, 400, 0, "t"},
        {"D22 q f Oct 0.01 0.09", 12, UNI_SHAPE_OCTAGON, 100, 100, 0, 0, "q"},
        {"D23 0.02 d ThSq 0.01", 13, UNI_SHAPE_THMSQ, 200, 100, 0, 0, nullptr},
        {"d24 0.02 d Target ( T1 )", 14, UNI_SHAPE_TARGET, 200, 200, 0, 0, nullptr},
        {"D25 0.03 d Pin", 15, UNI_SHAPE_POIN, 0, 0, 0, 0, nullptr},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.line);
        // Several cases share D11, so without the reset a line that was ignored could pass on the
        // entry of the one before.
        uniResetApertureTable();
        ASSERT_EQ(read(std::string(HEADER) + c.line + "\n"), 0);
        const UniApertureEntry &e = gUniApertures[c.index];
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.xSize, c.x);
        EXPECT_EQ(e.ySize, c.y);
        EXPECT_EQ(e.thirdSize, c.third);
        EXPECT_EQ(e.angle, c.angle);
        // A tool given in parentheses does not set this field; it goes to configuredTool, as the
        // tools test shows.
        EXPECT_EQ(e.toolNumber, -1);
        if (c.name) {
            EXPECT_STREQ(e.name, c.name);
        } else {
            EXPECT_EQ(e.name, nullptr);
        }
    }
}

TEST_F(AptConfig, InvalidLinesAreSkipped)
{
    // A rejected line is not an error for the file: the read still returns 0 and the tables stay
    // free.
    const char *lines[] = {
        "D10 150 d Round",    // kind "d" text at the integer bound 100 of FORMAT 2.x
        "D10 pad d Round",    // kind "d" text is no number
        "D10 x f DCPointer",  // pointer without target
        "D5 x f Round 0.01",  // index below 0
    };
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        uniResetApertureTable();
        ASSERT_EQ(read(std::string(HEADER) + line + "\n"), 0);
        for (int i = 0; i < UNI_APT_REGION; i++) ASSERT_EQ(gUniApertures[i].type, UNI_TYPE_FREE);
        // The bank fills from its first entry, so a free first entry shows that the line did not
        // end up there either.
        EXPECT_EQ(gUniApertures[UNI_APT_BANK_FIRST].type, UNI_TYPE_FREE);
    }
    // The same text is valid once the bound is 1000.
    ASSERT_EQ(read("APTUNITS inch\nFORMAT 3.4\nD10 150 d Round\n"), 0);
    EXPECT_EQ(gUniApertures[0].type, UNI_SHAPE_ROUND);
    // 150 * 10000 = 1500000, well inside a 32-bit integer.
    EXPECT_EQ(gUniApertures[0].xSize, 1500000);
}

TEST_F(AptConfig, ToolsAndScale)
{
    // Set after SetUp has initialised the options and before the read, which applies the scale to
    // tool sizes.
    gUniOptions.scale = 2.0;
    ASSERT_EQ(read(std::string(HEADER) + "D10 a f Round 0.01 ( T1003 0.5 )\n"
                                         "D11 0.02 d Round 0.01 ( T4 )\n"
                                         "D12 a f Round 0.01 ( X T0 0.5 )\n"
                                         "D10012 b f Round 0.01 ( T5 )\n"),
              0);
    EXPECT_EQ(gUniApertures[0].configuredTool, 3);  // modulo 1000
    // The tool text 0.5 times the scale 2.0.
    EXPECT_DOUBLE_EQ(gUniApertures[0].toolSize, 1.0);
    EXPECT_EQ(gUniApertures[1].configuredTool, 4);
    // The tool has no size of its own, so the aperture text 0.02 is taken and scaled to 0.04.
    EXPECT_DOUBLE_EQ(gUniApertures[1].toolSize, 0.04);  // the aperture text by default
    EXPECT_EQ(gUniApertures[2].configuredTool, 0);
    // Tool 0 stands for no tool, so the 0.5 that follows it is not used.
    EXPECT_DOUBLE_EQ(gUniApertures[2].toolSize, 0.0);
    EXPECT_EQ(gUniApertures[0].toolSwitch, 0);  // only bank entries
    // The bank key of a large D code is the code minus 10: 10012 gives 10002.
    const UniApertureEntry *b = uniFindAliasAperture(10002);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->toolSwitch, 1);
    // Both region entries are filled by the read itself, as no line in the text names them.
    EXPECT_EQ(gUniApertures[UNI_APT_REGION].type, UNI_SHAPE_POEX);
    EXPECT_EQ(gUniApertures[UNI_APT_CLEAR_REGION].type, UNI_SHAPE_POIN);
}

TEST_F(AptConfig, BankLinesAreKeyedAndSorted)
{
    ASSERT_EQ(read(std::string(HEADER) + "D10010 b f Round 0.01\n"
                                         "A2010 a f Round 0.02\n"
                                         "a1010 c f Square 0.03\n"),
              0);
    // A codes get the negated number after taking off 10, so A2010 becomes -2000 and a1010 becomes
    // -1000. They cannot collide with the positive keys of D codes, and the letter's case does not
    // matter.
    const UniApertureEntry *big = uniFindAliasAperture(10000);
    const UniApertureEntry *alias = uniFindAliasAperture(-2000);
    const UniApertureEntry *alias2 = uniFindAliasAperture(-1000);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(alias, nullptr);
    ASSERT_NE(alias2, nullptr);
    EXPECT_EQ(big->xSize, 100);
    EXPECT_EQ(alias->xSize, 200);
    EXPECT_EQ(alias2->type, UNI_SHAPE_SQUARE);
    // The lines were read in the order 10000, -2000, -1000; the positions show that the bank is
    // ordered by key and not by arrival.
    EXPECT_EQ(gUniApertures[UNI_APT_BANK_FIRST].key, -2000);
    EXPECT_EQ(gUniApertures[UNI_APT_BANK_FIRST + 1].key, -1000);
    EXPECT_EQ(gUniApertures[UNI_APT_BANK_FIRST + 2].key, 10000);
}

TEST_F(AptConfig, RedirectedBankEntriesDoNotHideLaterOnes)
{
    // A2012 points into the macro file, so its own entry -2002 is only a placeholder and the real
    // aperture gets a second key 1000 lower, -3002. That key belongs at the front of the bank,
    // which moves the entries behind it, including the one just being read.
    ASSERT_EQ(read("APTUNITS inch\nFORMAT 2.4\nMACFILE macros.gbr\n"
                   "A2010 x f Custom -\n"
                   "A2012 m f Custom @0\n"
                   "D10010 b f Round 0.01\n"
                   "A1011 r f Round 0.02\n"),
              0);
    // Every used bank entry is in ascending key order, and each can be found.
    int used = 0;
    // The used entries are contiguous, and the first free one ends the scan.
    for (int i = UNI_APT_BANK_FIRST; gUniApertures[i].type != UNI_TYPE_FREE; i++, used++) {
        if (i > UNI_APT_BANK_FIRST) {
            // Strictly less, so a key stored twice fails as well.
            EXPECT_LT(gUniApertures[i - 1].key, gUniApertures[i].key);
        }
    }
    // Four lines give five entries because the redirected one takes two.
    EXPECT_EQ(used, 5);
    for (int32_t key : {-3002, -2002, -2000, -1001, 10000}) {
        const UniApertureEntry *e = uniFindAliasAperture(key);
        ASSERT_NE(e, nullptr) << key;
        EXPECT_EQ(e->key, key);
    }
    EXPECT_EQ(uniFindAliasAperture(-2000)->type, UNI_TYPE_NO_SHAPE);
    EXPECT_EQ(uniFindAliasAperture(-3002)->type, UNI_SHAPE_CUSTOM);
}

TEST_F(AptConfig, CustomApertures)
{
    ASSERT_EQ(read("APTUNITS inch\nFORMAT 2.4\nMACFILE macros.gbr\n"
                   "D21 c f Custom -\n"
                   "D22 m f Custom @2048 0.050 ( T3 )\n"
                   "D23 c f Custom pad.gbr 5 ( T2 )\n"
                   "D24 c f Custom /abs/other.gbr\n"),
              0);
    // A dash as the target means that the aperture is known but draws nothing, with no nested
    // entry behind it.
    EXPECT_EQ(gUniApertures[11].type, UNI_TYPE_NO_SHAPE);
    EXPECT_EQ(gUniApertures[11].key, -1);

    EXPECT_EQ(gUniApertures[12].type, UNI_TYPE_NO_SHAPE);
    // The nested entry's key is -1000 minus the index: D22 has index 12, hence -1012.
    const UniApertureEntry *nested = uniFindAliasAperture(-1012);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->type, UNI_SHAPE_CUSTOM);
    EXPECT_EQ(nested->ySize, 500);
    EXPECT_EQ(nested->toolNumber, -1);
    EXPECT_STREQ(nested->name, "m");
    // For a custom shape xSize is the number of a layer reference and not a length; reading it as
    // a size would be meaningless.
    const UniLayerRef *ref = uniFindLayerRef(nested->xSize);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(std::string(ref->path), dir.path() + "/macros.gbr");
    // The tool number in parentheses serves as the orientation here, and @2048 as the offset of
    // the section in the macro file.
    EXPECT_EQ(ref->orientation, 3);
    EXPECT_EQ(ref->sectionOffset, 2048);
    EXPECT_EQ(ref->bankOffset, 0);

    const UniApertureEntry &file = gUniApertures[13];
    EXPECT_EQ(file.type, UNI_SHAPE_CUSTOM);
    EXPECT_EQ(file.ySize, 2);
    EXPECT_EQ(file.configuredTool, 2);
    const UniLayerRef *fileRef = uniFindLayerRef(file.xSize);
    ASSERT_NE(fileRef, nullptr);
    // A relative name is put behind the CUSTOMDIR value, which is "." by default; the macro file
    // above is placed in the directory passed to the reader instead.
    EXPECT_STREQ(fileRef->path, "./pad.gbr");
    EXPECT_EQ(fileRef->bankOffset, 5);
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_CUSTOMDIR], ".");

    const UniLayerRef *absRef = uniFindLayerRef(gUniApertures[14].xSize);
    ASSERT_NE(absRef, nullptr);
    // An absolute path gets no directory in front.
    EXPECT_STREQ(absRef->path, "/abs/other.gbr");
    EXPECT_EQ(absRef->orientation, 0);
}

// A nested file named by two apertures (in any case) is one reference, read under the bank
// offset given; another placement of it is a reference of its own.
TEST_F(AptConfig, NestedFileNamedTwiceIsOneReference)
{
    // The second line gives no bank offset and must not wipe the 10000 of the first. The third
    // lacks its closing parenthesis, yet T2 is still read.
    ASSERT_EQ(read("APTUNITS inch\nFORMAT 2.4\n"
                   "D20 cu f Custom nest.gbr 10000\n"
                   "D21 cv f Custom NEST.GBR\n"
                   "D22 cw f Custom nest.gbr 10000 ( T2\n"),
              0);
    // Equal xSize values mean that the two apertures share one reference.
    EXPECT_EQ(gUniApertures[10].xSize, gUniApertures[11].xSize);
    EXPECT_NE(gUniApertures[10].xSize, gUniApertures[12].xSize);
    const UniLayerRef *shared = uniFindLayerRef(gUniApertures[11].xSize);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->bankOffset, 10000);
    EXPECT_EQ(shared->orientation, 0);
    const UniLayerRef *turned = uniFindLayerRef(gUniApertures[12].xSize);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->orientation, 2);
    int count = 0;
    // Walks the list itself, so an unused extra reference would also be noticed.
    for (const UniLayerRef *r = gUniLayerRefs; r; r = r->next) count++;
    EXPECT_EQ(count, 2);
}

TEST_F(AptConfig, FormatKeysAndTheirChecks)
{
    // Mixes values that are accepted, corrected and ignored. FORMAT 3.9 falls to 3.4 and GBR_END
    // M99 to M02, while the unknown VENDOR_KEY is skipped without failing the read.
    ASSERT_EQ(read("FORMAT 3.9\nGBR_END M99\nSUPPRESS LEADING\nSUPPRESS TRAILING\n"
                   "APTUNITS MM\nOFFSET0 1.5 -2.5\nA:board title that is long\n"
                   "ARCRES 4.5\nVENDOR_KEY anything\narcsag 7\n"),
              0);
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_FORMAT], "3.4");
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_GBR_END], "M02");
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_SUPPRESS], "tff");
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_APTUNITS], "mm");
    // One mil in millimetres, matching the unit just selected.
    EXPECT_STREQ(gUniFormat.milText, ".0254");
    EXPECT_EQ(gUniFormat.inch, 0);
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_OFFSET0], "1.5");
    // The two numbers of an offset line are kept apart, the second in a field of its own.
    EXPECT_STREQ(gUniFormat.offsetY, "-2.5");
    EXPECT_STREQ(gUniFormat.aptTitle, "board title that is ");  // 20 characters
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_ARCRES], "4.5");
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_ARCSAG], "0.0");  // keys are case-sensitive
    // The corrected number of decimals is handed on to the Gerber reader, not the 9 from the text.
    EXPECT_EQ(gGerberReader.settings.decimalDigits, 4);
}

TEST_F(AptConfig, ValuesAreCutToTheirLength)
{
    // Overlong values are shortened without an error: four characters for the units and three for
    // CIRANG.
    ASSERT_EQ(read("APTUNITS inches\nCIRANG 90xx\nTUNIT micron\n"), 0);
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_APTUNITS], "inch");
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_CIRANG], "90x");
    EXPECT_STREQ(gUniFormat.value[UNI_KEY_TUNIT], "micr");
}

TEST_F(AptConfig, FormatDecidesDivisorAndDatabaseUnit)
{
    // The factor is the scale times one format step over the database unit. For 2.4 at scale 250
    // that is 250 * 1e-4 / 1e-3 = 25, and for 2.3 at 0.5 it is 0.5 * 1e-3 / 1e-4 = 5.
    struct Case {
        const char *format;
        double scale;
        double dbUnit;
        double factor;
    };
    const Case cases[] = {
        {"2.4", 1.0, 1e-5, 10.0},
        {"2.4", 250.0, 1e-3, 25.0},
        {"3.5", 10.0, 1e-5, 10.0},
        {"2.3", 0.5, 1e-4, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        // The scale must be in place before the read, since the database unit and the factor are
        // worked out there.
        gUniOptions.scale = c.scale;
        ASSERT_EQ(read(std::string("FORMAT ") + c.format + "\n"), 0);
        // The tolerance is relative, because a fixed one would be too coarse for 1e-5 or too
        // strict for 1e-3.
        EXPECT_NEAR(gUniFormat.dbUnit, c.dbUnit, c.dbUnit * 1e-9);
        EXPECT_DOUBLE_EQ(gUniFormat.gbrToDb, c.factor);
        EXPECT_DOUBLE_EQ(gUniFormat.lineWidth10, 0.015 * c.scale);
    }
}

TEST_F(AptConfig, FlashModes)
{
    struct Case {
        const char *line;
        int cells;
        int fill;
    };
    // The empty text gives the default pair 1 and 2, and so does the unknown word xyz. As xyz is
    // read right after tff, this also shows that a read starts from the defaults and not from the
    // previous file.
    const Case cases[] = {
        {"", 1, 2},
        {"FLASH on\n", 1, 1},
        {"FLASH off\n", 0, 1},
        {"FLASH on2\n", 1, 0},
        {"FLASH tff\n", 0, 0},
        {"FLASH xyz\n", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(read(c.line), 0);
        EXPECT_EQ(gUniFormat.flashCells, c.cells);
        EXPECT_EQ(gUniFormat.fillMode, c.fill);
    }
}

TEST_F(AptConfig, MissingFileIsReported)
{
    EXPECT_EQ(uniReadAptConfig(dir.file("none.apt").c_str(), dir.path().c_str()), 1);
    // An empty name is reported like a missing file, and the directory may be null in that case.
    EXPECT_EQ(uniReadAptConfig("", nullptr), 1);
}

TEST_F(AptConfig, BankInsertKeepsOrderAndRefusesWhenFull)
{
    for (int32_t key : {30, 10, 20, -5}) {
        // The entry returned carries the key, and the caller fills in the rest. A later insertion
        // in front of it moves it, so the pointer must not be kept across insertions.
        UniApertureEntry *e = uniInsertAliasAperture(key);
        ASSERT_NE(e, nullptr);
        e->type = UNI_SHAPE_ROUND;
        e->xSize = key;
    }
    const int32_t sorted[] = {-5, 10, 20, 30};
    for (int i = 0; i < 4; i++) EXPECT_EQ(gUniApertures[UNI_APT_BANK_FIRST + i].key, sorted[i]);
    // Inserting a key that is present returns its entry with the content untouched, which the size
    // check confirms.
    EXPECT_EQ(uniInsertAliasAperture(20), uniFindAliasAperture(20));
    EXPECT_EQ(uniFindAliasAperture(20)->xSize, 20);
    // 15 falls between two keys and 99 lies behind the last one; both searches must end without a
    // match.
    EXPECT_EQ(uniFindAliasAperture(15), nullptr);
    EXPECT_EQ(uniFindAliasAperture(99), nullptr);

    uniResetApertureTable();
    for (int32_t k = 0; k < UNI_APT_ENTRIES - UNI_APT_BANK_FIRST; k++) {
        // Even keys only, so that odd ones remain absent when the bank is full.
        UniApertureEntry *e = uniInsertAliasAperture(2 * k + 2);
        ASSERT_NE(e, nullptr);
        e->type = UNI_SHAPE_ROUND;
    }
    // One new key belongs at the front and one is far above the first keys; both are refused, so a
    // full bank does not push an entry out.
    EXPECT_EQ(uniInsertAliasAperture(1), nullptr);
    EXPECT_EQ(uniInsertAliasAperture(100000), nullptr);
    EXPECT_NE(uniInsertAliasAperture(4), nullptr);  // existing keys are still found
}

TEST_F(AptConfig, LayerReferences)
{
    // The arguments are path, bank offset, orientation and section offset. Numbers start at 1,
    // which leaves 0 free to mean no reference.
    int32_t a = uniRegisterLayerRef("/d/Pad.gbr", 0, 1, 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(uniRegisterLayerRef("/D/PAD.GBR", 7, 1, 0), a);  // same path in any case
    EXPECT_EQ(uniFindLayerRef(a)->bankOffset, 7);
    EXPECT_EQ(uniRegisterLayerRef("/d/pad.gbr", 0, 1, 0), a);
    EXPECT_EQ(uniFindLayerRef(a)->bankOffset, 7);            // 0 does not replace it
    int32_t b = uniRegisterLayerRef("/d/pad.gbr", 0, 2, 0);  // other orientation
    EXPECT_EQ(b, 2);
    int32_t c = uniRegisterLayerRef("/d/pad.gbr", -1, 1, 64);  // always new
    EXPECT_EQ(c, 3);
    // The -1 is a request for a separate reference and is not stored as an offset.
    EXPECT_EQ(uniFindLayerRef(c)->bankOffset, 0);
    EXPECT_EQ(uniFindLayerRef(c)->sectionOffset, 64);
    EXPECT_EQ(uniFindLayerRef(4), nullptr);
    EXPECT_EQ(uniFindLayerRef(0), nullptr);
}

// Needs no fixture, since the two name functions are checked here without reading a configuration.
TEST(AptShapes, FirstLetterRule)
{
    struct Case {
        const char *word;
        int shape;
    };
    // Where the first letter is shared, later ones decide: "ro" is Round but a lone "R" is Rect,
    // "THE" is Thermal but "Th" is ThSq, and "Pxe" counts as Poex through its third letter. A word
    // starting with no known letter is Round.
    const Case cases[] = {
        {"Round", UNI_SHAPE_ROUND},   {"ro", UNI_SHAPE_ROUND},    {"R", UNI_SHAPE_RECT},
        {"Rect", UNI_SHAPE_RECT},     {"donut", UNI_SHAPE_DONUT}, {"DCP", UNI_SHAPE_DCPOINTER},
        {"D", UNI_SHAPE_DCPOINTER},   {"sq", UNI_SHAPE_SQUARE},   {"THE", UNI_SHAPE_THERMAL},
        {"Th", UNI_SHAPE_THMSQ},      {"T", UNI_SHAPE_TARGET},    {"Tx", UNI_SHAPE_TARGET},
        {"Oc", UNI_SHAPE_OCTAGON},    {"Ob", UNI_SHAPE_OBLONG},   {"Poex", UNI_SHAPE_POEX},
        {"Pxe", UNI_SHAPE_POEX},      {"Poin", UNI_SHAPE_POIN},   {"P", UNI_SHAPE_POIN},
        {"custom", UNI_SHAPE_CUSTOM}, {"9x", UNI_SHAPE_ROUND},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(uniApertureTypeFromName(c.word), c.shape) << c.word;
        // The name table is indexed by the shape constant, so its order must follow the constants.
        EXPECT_EQ(uniLookupApertureType(UNI_SHAPE_NAMES[c.shape]), c.shape);
    }
    EXPECT_EQ(uniLookupApertureType("THERMAL"), UNI_SHAPE_THERMAL);
    // This lookup wants the whole name, in any case, and returns -1 otherwise, unlike the letter
    // rule, which gives a shape for the unknown word too.
    EXPECT_EQ(uniLookupApertureType("Therm"), -1);
}

}  // namespace
