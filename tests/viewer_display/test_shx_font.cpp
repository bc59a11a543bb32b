// Reading shape font files: the three kinds by their header text, the translation of every
// instruction byte into code words (arcs, vertical-only and zero-factor instructions
// included), index folding, definitions that claim more than they hold, truncated and
// malformed files with their error positions, and the big-font tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shx_fixture.h"
#include "viewer/display/shx_font.h"

using namespace shxtest;

namespace {

// One shape definition and the words the loader must make of it. Instruction codes come out
// negated, so -8 starts a displacement, while vector bytes keep their value: 0x10 gives 16.
struct InstructionCase {
    const char *what;
    std::string definition;  // as the file holds it
    std::vector<int> code;   // words of the character, its end word included
};

class ShxInstructions : public ::testing::TestWithParam<InstructionCase> {};

// Each case becomes a normal font whose only shape is character 65, so it passes through the whole
// loader and not just the translation step.
TEST_P(ShxInstructions, TranslateIntoCodeWords)
{
    const InstructionCase &c = GetParam();
    FontFiles files;
    LoadedFont f;
    NormalFont font;
    font.shapes = {{65, c.definition}};
    ASSERT_EQ(files.load(font.file(), &f.font), SHX_LOAD_OK) << c.what;
    EXPECT_EQ(codeOf(f.font, 65), c.code) << c.what;
}

// Arcs by octant become bulge arcs: -12, dx, dy, then 127 * tan(sweep / 4). 0x14 starts at 45
// degrees and sweeps four octants; with radius 10, dx and dy are both -14.14, stored as -14, and
// the bulge is 127. The fractional arc 0x12 with offsets of 128 / 256 octant runs from 67.5 to
// 112.5 degrees: dx is -7.65, stored as -8, and the bulge 127 * tan(11.25) gives 25. Lists store
// their number of pairs or triples in front instead of the closing zeros.
INSTANTIATE_TEST_SUITE_P(
    NormalFont, ShxInstructions,
    ::testing::Values(
        InstructionCase{"vector and end", def({0x10, 0}), {16, 0}},
        InstructionCase{"pen down, pen up, push", def({1, 2, 5, 0}), {-1, -2, -5, 0}},
        InstructionCase{"a pop gets a pen-up before it", def({5, 6, 0}), {-5, -2, -6, 0}},
        InstructionCase{"divide and multiply", def({3, 2, 4, 3, 0}), {-3, 2, -4, 3, 0}},
        InstructionCase{"factor 0 leaves nothing", def({3, 0, 4, 0, 0x10, 0}), {16, 0}},
        InstructionCase{"subshape", def({7, 66, 0}), {-7, 66, 0}},
        InstructionCase{
            "big-font subshape form", def({7, 0, 1, 2, 3, 4, 5, 6, 0}), {-7, 0, 1, 2, 3, 4, 5, 6, 0}},
        InstructionCase{"displacement", def({8, -3, 4, 0}), {-8, -3, 4, 0}},
        InstructionCase{"displacement list", def({9, 1, 2, -3, 4, 0, 0, 0}), {-9, 2, 1, 2, -3, 4, 0}},
        InstructionCase{"octant arc 0x14: one half circle", def({10, 10, 0x14, 0}), {-12, -14, -14, 127, 0}},
        InstructionCase{"octant arc 0x18: two half circles",
                        def({10, 10, 0x18, 0}),
                        {-12, -14, -14, 127, -12, 14, 14, 127, 0}},
        InstructionCase{
            "fractional arc counter-clockwise", def({11, 128, 128, 0, 10, 0x12, 0}), {-12, -8, 0, 25, 0}},
        InstructionCase{
            "fractional arc clockwise", def({11, 128, 128, 0, 10, 0x92, 0}), {-12, 0, -8, -25, 0}},
        InstructionCase{"bulge arc", def({12, 2, 0, 127, 0}), {-12, 2, 0, 127, 0}},
        InstructionCase{
            "bulge arc of (0, 0): the next byte is an instruction", def({12, 0, 0, 0x10, 0}), {16, 0}},
        InstructionCase{
            "bulge list", def({13, 2, 0, 127, 0, 2, -50, 0, 0, 0}), {-13, 2, 2, 0, 127, 0, 2, -50, 0}},
        InstructionCase{"14 then 8 stores nothing for the four bytes", def({14, 8, 5, 6, 0x10, 0}), {16, 0}},
        InstructionCase{"14 then a list drops the whole list", def({14, 9, 1, 1, 0, 0, 0x10, 0}), {16, 0}},
        InstructionCase{"15 right after 14 is dropped", def({14, 15, 0x10, 0}), {16, 0}},
        InstructionCase{"a name that is not empty is read as instructions", bytes({0x14, 0}), {20, 0}},
        InstructionCase{"a definition without its end word gets one", def({0x10, 0x12}), {16, 18, 0}}));

// Each definition is read within its own length: an instruction that would run past it ends
// the definition, and the next one is read from its own start.
TEST(ShxFont, EveryDefinitionIsReadWithinItsLength)
{
    FontFiles files;
    LoadedFont f;
    NormalFont font;
    // Intact definitions follow broken ones (66 after 65, 71 after 70), so reading past an end
    // would show as damage in the next character.
    font.shapes = {{65, def({8, 5})},        // the displacement lacks dy
                   {66, def({0x10, 0})},     // read from its start all the same
                   {67, def({9, 1, 2, 3})},  // the list runs past: its whole pairs stay
                   {68, def({13, 1, 2, 3, 4})},
                   {69, def({7, 0, 1, 2})},  // the big-font form lacks four bytes
                   {70, def({3})},
                   {71, def({0x12, 0})}};
    ASSERT_EQ(files.load(font.file(), &f.font), SHX_LOAD_OK);
    // An instruction with a fixed number of operands is dropped whole if one is lacking, and only
    // the end word remains.
    EXPECT_EQ(codeOf(f.font, 65), (std::vector<int>{0}));
    EXPECT_EQ(codeOf(f.font, 66), (std::vector<int>{16, 0}));
    // 1, 2, 3 holds one whole pair, so the count is 1 and the lone 3 is dropped. In the check
    // after this one, a single triple stays and the 4 goes.
    EXPECT_EQ(codeOf(f.font, 67), (std::vector<int>{-9, 1, 1, 2, 0}));
    EXPECT_EQ(codeOf(f.font, 68), (std::vector<int>{-13, 1, 1, 2, 3, 0}));
    // A 0 after the 7 selects the form with six more bytes. Only two are there, so not even the -7
    // is stored.
    EXPECT_EQ(codeOf(f.font, 69), (std::vector<int>{0}));
    EXPECT_EQ(codeOf(f.font, 70), (std::vector<int>{0}));
    EXPECT_EQ(codeOf(f.font, 71), (std::vector<int>{18, 0}));
}

TEST(ShxFont, NormalFontHeaderAndIndex)
{
    struct Case {
        const char *what;
        std::vector<Shape> shapes;
        // Last shape number for the header. One case claims 300; the others pass -1.
        int last;
        // An empty code list means the character must be undefined.
        std::vector<std::pair<int, std::vector<int>>> expected;  // character, code
        // Counted after folding: 256 gives 127 and 258 gives 129.
        int highest;
    };
    const Case cases[] = {
        {"256 lands on 127",
         {{65, def({0x10, 0})}, {256, def({0x11, 0})}},
         -1,
         {{65, {16, 0}}, {127, {17, 0}}},
         127},
        {"a real 127 earlier in the index wins",
         {{127, def({0x12, 0})}, {256, def({0x11, 0})}},
         -1,
         {{127, {18, 0}}},
         127},
        {"257 and 258 fold to 128 and 129",
         {{257, def({0x13, 0})}, {258, def({0x14, 0})}},
         -1,
         {{128, {19, 0}}, {129, {20, 0}}},
         129},
        {"the first definition of a character wins",
         {{66, def({0x10, 0})}, {66, def({0x12, 0})}},
         -1,
         {{66, {16, 0}}},
         66},
        {"characters 0, 10 and 13 stay undefined",
         {{10, def({0x10, 0})}, {13, def({0x10, 0})}, {65, def({0x10, 0})}},
         -1,
         {{10, {}}, {13, {}}, {65, {16, 0}}},
         65},
        {"the header's last number lowered to the largest read",
         {{65, def({0x10, 0})}},
         300,
         {{65, {16, 0}}},
         65},
        {"a definition of zero bytes leaves the character undefined",
         {{65, bytes({0, 0, 0})}, {66, def({0x10, 0})}},
         -1,
         {{65, {}}, {66, {16, 0}}},
         66},
    };
    for (const Case &c : cases) {
        FontFiles files;
        LoadedFont f;
        NormalFont font;
        font.shapes = c.shapes;
        font.last = c.last;
        ASSERT_EQ(files.load(font.file(), &f.font), SHX_LOAD_OK) << c.what;
        for (const auto &[ch, code] : c.expected) EXPECT_EQ(codeOf(f.font, ch), code) << c.what << ": " << ch;
        EXPECT_EQ(f.font.highestChar, c.highest) << c.what;
        // Folded and dropped entries still count: two definitions of 66 give 2.
        EXPECT_EQ(f.font.headerCount, static_cast<int>(c.shapes.size())) << c.what;
        EXPECT_EQ(f.font.above, 2100);
        EXPECT_EQ(f.font.below, 700);
        EXPECT_EQ(f.font.firstShape, 0);
        EXPECT_TRUE(shxIsCharIndexed(&f.font));
    }
}

// The header text decides the kind; only its first 255 characters count, and it is read to
// its Ctrl-Z however long it is.
TEST(ShxFont, HeaderTextDecidesTheKind)
{
    FontFiles files;
    {
        BigFont big;
        // Both words are present, which fixes the precedence: BIGFONT wins.
        big.header = "shapes UNIFONT and BIGFONT\r\n\x1a";
        big.shapes = {{0x41, def({0x10, 0})}};
        LoadedFont f;
        ASSERT_EQ(files.load(big.file(), &f.font), SHX_LOAD_OK);
        EXPECT_EQ(f.font.bigCount, 1) << "read as a big font";
        // Big-font shapes are kept by entry number in the order of bigCodes, so a character number
        // is no index into them.
        EXPECT_FALSE(shxIsCharIndexed(&f.font));
    }
    {
        Unifont uni;
        // The word has to be recognised in lower case as well.
        uni.header = "lower-case unifont\r\n\x1a";
        uni.shapes = {{65, def({0x10, 0})}};
        LoadedFont f;
        ASSERT_EQ(files.load(uni.file(), &f.font), SHX_LOAD_OK);
        // In a unifont this field does not hold the number of shapes, which is 1 here.
        EXPECT_EQ(f.font.headerCount, 10) << "the unifont's font-information length";
        EXPECT_EQ(f.font.above, 1000);
    }
    {
        NormalFont font;
        // The word starts at offset 300, so it does not make this a unifont. All of the text must
        // still be consumed, or the binary part would be read from the middle of the header.
        font.header = std::string(300, 'x') + "UNIFONT\r\n\x1a";  // beyond the 255 kept
        font.shapes = {{65, def({0x10, 0})}};
        LoadedFont f;
        ASSERT_EQ(files.load(font.file(), &f.font), SHX_LOAD_OK);
        EXPECT_EQ(codeOf(f.font, 65), (std::vector<int>{16, 0}))
            << "a normal font, read after its long header";
    }
}

TEST(ShxFont, MissingFileGivesThreeAndLeavesTheFont)
{
    // The values 123 and 99 show what the call touches: the position becomes -1 and the font stays
    // as it was. A malformed file, by contrast, leaves the font cleared.
    ShxFont font{};
    font.above = 123;
    long pos = 99;
    EXPECT_EQ(shxLoadFont("/nonexistent/dir/txt.shx", &font, &pos), SHX_LOAD_NO_FILE);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(font.above, 123);
    EXPECT_EQ(font.code, nullptr);
}

TEST(ShxFont, MalformedFilesFailWithOneAtTheirPosition)
{
    NormalFont good;
    good.shapes = {{65, def({0x10, 0})}};
    const std::string file = good.file();
    const size_t headerEnd = good.header.size();
    NormalFont nonzeroFirst = good;
    nonzeroFirst.first = 1;
    NormalFont bad15 = good;
    // The 15 follows a vector on purpose: right after a 14 it would be dropped and the file would
    // load.
    bad15.shapes = {{65, def({0x10, 15, 0})}};
    Unifont highCount;
    // The low 16 bits are 1, the real number of shapes, so looking at them alone would let the
    // file through.
    highCount.count = 0x10001;
    highCount.shapes = {{65, def({0x10, 0})}};
    NormalFont cut = good;
    cut.shapes = {{65, def({8, 1, 2, 0})}};
    // Cuts off the end byte and dy, so the file stops after dx. This differs from a definition
    // whose own length is too short: that one is shortened and the font loads, whereas a file that
    // ends too early is refused.
    const std::string cutFile = cut.file().substr(0, cut.file().size() - 2);  // inside the 8
    BigFont bigNonzero;
    bigNonzero.infoCode = 5;
    struct Case {
        const char *what;
        std::string contents;
        // The offset reached when the loader gave up. For a cut file that is its length, as with
        // the 18 characters of the last case; for instruction 15 it is the byte after it.
        long position;  // -1: not looked at
    };
    const Case cases[] = {
        {"end of the file in the header words", file.substr(0, headerEnd + 3),
         static_cast<long>(headerEnd + 3)},
        {"end of the file in the index", file.substr(0, headerEnd + 10), static_cast<long>(headerEnd + 10)},
        {"a nonzero first shape number", nonzeroFirst.file(), -1},
        {"instruction 15", bad15.file(), static_cast<long>(bad15.file().size() - 1)},
        {"end of the file inside an instruction", cutFile, -1},
        {"a unifont whose count has a high half", highCount.file(), -1},
        {"a big font whose first entry is not the font information", bigNonzero.file(), -1},
        {"no Ctrl-Z and nothing after", "only a header text", 18},
    };
    for (const Case &c : cases) {
        FontFiles files;
        ShxFont font{};
        // Starts at -2 so that a result of 0 or more also proves the loader wrote it.
        long pos = -2;
        EXPECT_EQ(files.load(c.contents, &font, &pos), SHX_LOAD_FORMAT) << c.what;
        if (c.position >= 0) EXPECT_EQ(pos, c.position) << c.what;
        else EXPECT_GE(pos, 0) << c.what;
        // After a failure the caller finds null arrays and has nothing left to free.
        EXPECT_EQ(font.code, nullptr) << c.what << ": the font is freed";
        EXPECT_EQ(font.index, nullptr) << c.what;
        EXPECT_EQ(font.above, 0) << c.what;
    }
}

TEST(ShxFont, UnifontCharactersAndTheirPlaces)
{
    FontFiles files;
    Unifont uni;
    // Entries follow one another directly, so a skipped one must be passed by its exact length.
    // Character 300 is longer than its neighbours, and a wrong skip would spoil 65.
    uni.shapes = {{20, def({0x10, 0})},               // below 32: skipped
                  {300, def({0x11, 0x11, 0x11, 0})},  // above 255: skipped by its length
                  {65, bytes({0, 'A', 0, 0x12, 0})},  // a one-character name
                  {66, def({0x13, 0})},               // two bytes left: no name
                  {67, def({5, 6, 0})},               // no pen-up before a pop
                  {176, def({0x14, 0})},
                  {177, def({0x15, 0})},
                  {248, def({0x16, 0})}};
    LoadedFont f;
    ASSERT_EQ(files.load(uni.file(), &f.font), SHX_LOAD_OK);
    EXPECT_EQ(codeOf(f.font, 20), std::vector<int>{});
    EXPECT_EQ(codeOf(f.font, 65), (std::vector<int>{18, 0}));
    EXPECT_EQ(codeOf(f.font, 66), (std::vector<int>{19, 0}));
    // The same bytes in a normal or big font give -5, -2, -6, 0.
    EXPECT_EQ(codeOf(f.font, 67), (std::vector<int>{-5, -6, 0}));
    // Codes 176, 177 and 248 are stored at 127, 128 and 129, the places to which a normal font
    // folds 256, 257 and 258.
    EXPECT_EQ(codeOf(f.font, 127), (std::vector<int>{20, 0})) << "degree";
    EXPECT_EQ(codeOf(f.font, 128), (std::vector<int>{21, 0})) << "plus-minus";
    EXPECT_EQ(codeOf(f.font, 129), (std::vector<int>{22, 0})) << "diameter";
    // This is the number from the file, not the slot 129 where that shape is stored.
    EXPECT_EQ(f.font.highestChar, 248);
    EXPECT_EQ(f.font.above, 1000);
    EXPECT_EQ(f.font.below, 200);
}

// The entry loop stops after the header's shape count, or at a clean end of the file.
TEST(ShxFont, UnifontEntriesEndAtTheirCountOrTheFileEnd)
{
    FontFiles files;
    Unifont uni;
    uni.shapes = {{65, def({0x10, 0})}, {66, def({0x12, 0})}};
    {
        // Fewer than the two entries present: the second is ignored and the load still succeeds.
        uni.count = 1;
        LoadedFont f;
        ASSERT_EQ(files.load(uni.file(), &f.font), SHX_LOAD_OK);
        EXPECT_EQ(codeOf(f.font, 65), (std::vector<int>{16, 0}));
        EXPECT_EQ(codeOf(f.font, 66), std::vector<int>{}) << "beyond the count";
    }
    {
        // More than the entries present: a file that ends exactly between two entries is accepted.
        uni.count = 5;
        LoadedFont f;
        ASSERT_EQ(files.load(uni.file(), &f.font), SHX_LOAD_OK);
        EXPECT_EQ(codeOf(f.font, 66), (std::vector<int>{18, 0}));
    }
    {
        // The count is still 5, so the loader goes on to a third entry and finds a single byte of
        // it.
        LoadedFont f;
        EXPECT_EQ(files.load(uni.file() + bytes({67}), &f.font), SHX_LOAD_FORMAT)
            << "a file cut inside an entry";
    }
}

TEST(ShxFont, BigFontTables)
{
    FontFiles files;
    BigFont big;
    big.ranges = {{0x81, 0x9F}, {0xE0, 0xEF}};
    // After the name and its zero byte come six bytes. The first two are the height, low byte
    // first (0x34, 0x12 gives 0x1234), and the fourth and fifth are the width in the same order.
    big.info = std::string("big") + '\0' + bytes({0x34, 0x12, 9, 0x78, 0x56, 1});
    // The codes are out of order here, and the loaded table must come out sorted. The first
    // definition has a 0 in its middle, and the 0x12 behind it is not translated.
    big.shapes = {{0x8141, def({0x10, 0, 0x12, 0})},
                  {0x41, def({5, 6, 0})},
                  {0, def({0x13, 0})},
                  {0x20, def({0x14, 0})}};
    LoadedFont f;
    ASSERT_EQ(files.load(big.file(), &f.font), SHX_LOAD_OK);
    ASSERT_EQ(f.font.bigCount, 3) << "the entry with code 0 is not kept";
    EXPECT_EQ(f.font.bigCodes[0], 0x20);
    EXPECT_EQ(f.font.bigCodes[1], 0x41);
    EXPECT_EQ(f.font.bigCodes[2], 0x8141);
    EXPECT_EQ(f.font.highestChar, 0x8141);
    ASSERT_EQ(f.font.rangeCount, 2);
    // Ranges are stored flat, low and high end in turn, so ranges[3] is the high end of the
    // second.
    EXPECT_EQ(f.font.ranges[0], 0x81);
    EXPECT_EQ(f.font.ranges[3], 0xEF);
    EXPECT_EQ(f.font.bigHeight, 0x1234);
    EXPECT_EQ(f.font.bigWidth, 0x5678);
    // Four for each of the three entries kept; the font information and code 0 take no room.
    EXPECT_EQ(f.font.indexSize, 12);
    // Code by entry number; a big font stops at its end code, and a pop gets its pen-up.
    EXPECT_EQ(f.font.code[f.font.index[0]], 20);
    EXPECT_EQ(std::vector<int>(f.font.code + f.font.index[1], f.font.code + f.font.index[1] + 4),
              (std::vector<int>{-5, -2, -6, 0}));
    // Entry 2 is 0x8141, the highest code, although it came first in the file.
    EXPECT_EQ(std::vector<int>(f.font.code + f.font.index[2], f.font.code + f.font.index[2] + 2),
              (std::vector<int>{16, 0}));
    EXPECT_FALSE(shxIsCharIndexed(&f.font));

    BigFont four;
    // With only four bytes after the name, the height is the first byte alone and there is no
    // width.
    four.info = std::string("b") + '\0' + bytes({8, 1, 2, 3});
    four.shapes = {{0x41, def({0x10, 0})}};
    LoadedFont g;
    ASSERT_EQ(files.load(four.file(), &g.font), SHX_LOAD_OK);
    EXPECT_EQ(g.font.bigHeight, 8);
    EXPECT_EQ(g.font.bigWidth, 0);
}

// A big font that keeps no entry but its font information loads empty.
TEST(ShxFont, BigFontWithOnlyItsInformationLoadsEmpty)
{
    FontFiles files;
    BigFont big;
    LoadedFont f;
    ASSERT_EQ(files.load(big.file(), &f.font), SHX_LOAD_OK);
    EXPECT_EQ(f.font.highestChar, 0);
    EXPECT_EQ(f.font.bigCount, 0);
    // No array is left for an empty font, so bigCount has to be checked before index is used.
    EXPECT_EQ(f.font.index, nullptr);
    EXPECT_FALSE(shxIsCharIndexed(&f.font));
}

// A font whose code fills the array exactly fails at the start of the next character.
TEST(ShxFont, FullCodeArrayFailsWithItsMessage)
{
    // Each character: 2 octant arcs (4 words from 3 bytes) and vectors, 65,536 words.
    std::string definition = bytes({0, 10, 1, 0x11, 10, 1, 0x11});
    // 7 + 65527 + 1 bytes make 65535, the most a 16-bit length can hold. In words that is 2 * 4 +
    // 65527 + 1 = 65536.
    definition += std::string(65527, '\x10');
    definition += '\0';
    ASSERT_EQ(definition.size(), 65535u);
    NormalFont font;
    // Sixteen of these come to 16 * 65536 = 1048576 words, and a seventeenth follows them. Codes
    // 33 to 49 stay clear of 0, 10 and 13, which would be left undefined.
    for (int c = 33; c < 33 + 17; ++c) font.shapes.push_back({c, definition});
    FontFiles files;
    ShxFont f{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(files.load(font.file(), &f), SHX_LOAD_FORMAT);
    // The return value is the same as for a malformed file, so only the message tells this failure
    // apart.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\nStroke Table Size Exceeded\n\n");
    EXPECT_EQ(f.code, nullptr);
    // The capacity is a global; a failed load must not change where the next one starts.
    EXPECT_EQ(gShxCodeCapacity, SHX_CODE_CAPACITY_START);
}

TEST(ShxFont, FreeIsSafeTwiceAndCodesCompareUnsigned)
{
    FontFiles files;
    NormalFont font;
    font.shapes = {{65, def({0x10, 0})}};
    ShxFont f{};
    ASSERT_EQ(files.load(font.file(), &f), SHX_LOAD_OK);
    EXPECT_GT(f.codeSize, 0);
    EXPECT_LT(f.codeSize, 1024) << "the code array is shrunk to fit";
    shxFreeFont(&f);
    EXPECT_EQ(f.code, nullptr);
    EXPECT_EQ(f.codeSize, 0);
    // The first call cleared the pointers, so the second finds nothing to release.
    shxFreeFont(&f);

    struct Case {
        uint16_t a, b;
        int order;
    };
    // 0xFFFF against 1 is the telling case: as a signed 16-bit number it would be -1 and sort
    // first.
    for (const Case &c : {Case{1, 2, -1}, Case{2, 1, 1}, Case{5, 5, 0}, Case{0xFFFF, 1, 1}}) {
        const ShxBigEntry a{c.a, 0, 0}, b{c.b, 0, 0};
        EXPECT_EQ(shxCompareCodes(&a, &b), c.order) << c.a << " " << c.b;
    }
}

TEST(ShxFont, DirectionsLandOnTheStepGrid)
{
    shxInitDirections();
    // The angles are those of grid steps, not multiples of 22.5 degrees: direction 1 is (2, 1),
    // about 26.57 degrees. atan2 gives pi for direction 8 and negative angles from 9 on, so the
    // table does not rise steadily from 0 to 2 pi.
    const int steps[16][2] = {{2, 0},  {2, 1},   {2, 2},   {1, 2},   {0, 2},  {-1, 2}, {-2, 2}, {-2, 1},
                              {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1}};
    for (int k = 0; k < 16; ++k)
        EXPECT_DOUBLE_EQ(gShxDirections[k], std::atan2(steps[k][1], steps[k][0])) << k;
    EXPECT_DOUBLE_EQ(gShxBigHeightDivisor, 1.0);
}

}  // namespace
