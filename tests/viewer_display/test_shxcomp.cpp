// The font compiler and the program's font: shape source compiles to the file layout byte
// for byte, bad sources are refused with their place, txt.shx is the same on every build,
// and an outside reading of the Hershey glyph file (Debian's python3) gives the same points
// as the stroke interpreter over the built txt.shx, glyph by glyph.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shx_fixture.h"
#include "tests/support/test_support.h"
#include "viewer/display/shx_strokes.h"

using namespace shxtest;

namespace {

// The font the build has made, as opposed to the ones the tests compile into their own directory.
std::string txtFontPath() { return std::string(std::getenv("VELTO_BIN_DIR")) + "/txt.shx"; }

class ShxComp : public ::testing::Test {
protected:
    // Runs shxcomp; its exit status, its messages in *output.
    int run(const std::vector<std::string> &args, std::string *output = nullptr)
    {
        // The tool runs as a separate process, so the tests see what a build would see: an exit
        // status, the messages and the files written. The messages go through a log file that is
        // read back after the run.
        std::vector<std::string> argv{SHXCOMP_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = files_.dir() + "/shxcomp.log";
        const int status = vtsupport::runTool(argv, log);
        if (output) *output = vtsupport::readFile(log);
        return status;
    }
    FontFiles files_;
};

TEST_F(ShxComp, SourceWithEveryInstructionCompilesToTheFileLayout)
{
    // A leading 0 makes a number hexadecimal, also after a minus sign: 010 is 0x10 and -034 is
    // -0x34. Parentheses just group, text after a semicolon is skipped, and the last shape has CR
    // LF line ends to show that they are accepted.
    const std::string source = "; every instruction once\n"
                               "*0,4,test font\n"
                               "10,3,0,0\n"
                               "*65,58,uca\n"
                               "2,8,(-2,3),1,010,3,2,4,3,5,6,\n"
                               "7,66,7,0,(0,041),(1,2),(3,4),   ; the big-font subshape form\n"
                               "9,(1,2),(0,-1),(0,0),\n"
                               "10,(5,-034),11,(10,20,0,5,0A2),\n"
                               "12,(2,0,127),13,(1,1,-50),(2,0,0),(0,0),\n"
                               "14,8,(1,1),14,015,0\n"
                               "*66,2\r\n"
                               "0C0,0\r\n";
    const std::string shapeA =
        bytes({2, 8,   -2, 3, 1, 0x10, 3,  2, 4, 3,  5, 6,     7,  66, 7,  0,  0,    0x41, 1,  2,
               3, 4,   9,  1, 2, 0,    -1, 0, 0, 10, 5, -0x34, 11, 10, 20, 0,  5,    0xA2, 12, 2,
               0, 127, 13, 1, 1, -50,  2,  0, 0, 0,  0, 14,    8,  1,  1,  14, 0x15, 0});
    // Keeps the expected bytes in step with the 58 that the source states for shape 65.
    ASSERT_EQ(shapeA.size(), 58u);
    const std::string header = "velto stroke font 1.0\r\n\x1a";
    // After the signature come the lowest and highest shape number, the shape count and one pair
    // of number and length per shape. A length includes the name and its zero byte: "test font"
    // gives 9 + 1 + 4 = 14, and shape 65 gives 1 + 58 = 59, because its name "uca" is not kept.
    // The zero bytes are built with std::string(1, '\0') since a plain literal would end at them.
    const std::string expected = header + u16(0) + u16(66) + u16(3) + u16(0) + u16(14) + u16(65) + u16(59) +
                                 u16(66) + u16(3) + "test font" + std::string(1, '\0') +
                                 bytes({10, 3, 0, 0}) + std::string(1, '\0') + shapeA + std::string(1, '\0') +
                                 bytes({0xC0, 0});
    const std::string src = files_.write("every.shp", source);
    const std::string out = files_.dir() + "/every.shx";
    std::string messages;
    ASSERT_EQ(run({src, out}, &messages), 0) << messages;
    EXPECT_EQ(vtsupport::readFile(out), expected);

    // The reader takes it for what it is.
    LoadedFont f;
    long pos = 0;
    ASSERT_EQ(shxLoadFont(out.c_str(), &f.font, &pos), SHX_LOAD_OK);
    // The information bytes 10 and 3 come back in the hundredths that stroke lists use.
    EXPECT_EQ(f.font.above, 1000);
    EXPECT_EQ(f.font.below, 300);
    // 0xC0 must be read as the vector word 192 and not as a negative number.
    EXPECT_EQ(codeOf(f.font, 66), (std::vector<int>{0xC0, 0}));
}

TEST_F(ShxComp, BadSourcesAreRefusedWithTheirPlace)
{
    struct Case {
        const char *what;
        std::string source;
        std::string message;
    };
    const std::string info = "*0,4,f\n10,3,0,0\n";
    const Case cases[] = {
        {"fewer bytes than the length", info + "*65,3\n16,0\n*66,2\n16,0\n", ":3: shape has fewer bytes"},
        {"more bytes than the length", info + "*65,2\n16,16,0\n", ":4: more bytes than the shape's length"},
        {"a byte out of range", info + "*65,2\n256,0\n", ":4: bad byte \"256\""},
        {"not a number", info + "*65,2\nx1,0\n", ":4: bad byte \"x1\""},
        {"no end byte", info + "*65,2\n16,16\n", "shape 65 does not end with 0"},
        {"a shape twice", info + "*65,2\n16,0\n*65,2\n16,0\n", ":5: shape number defined twice"},
        {"no font information", "*65,2\n16,0\n", "the font information (shape 0) is missing"},
        {"bytes before any shape", "16,0\n", ":1: bytes before the first shape line"},
    };
    for (const Case &c : cases) {
        const std::string src = files_.write("bad.shp", c.source);
        const std::string out = files_.dir() + "/bad.shx";
        // The cases share one output name, so an old file has to go first for the check that
        // nothing was written to mean anything.
        std::remove(out.c_str());
        std::string messages;
        EXPECT_EQ(run({src, out}, &messages), 1) << c.what;
        EXPECT_NE(messages.find(c.message), std::string::npos) << c.what << ": " << messages;
        EXPECT_FALSE(vtsupport::exists(out)) << c.what << ": nothing written";
    }
    // Status 2 is for a wrong command line, as distinct from 1 for a source that was refused.
    EXPECT_EQ(run({}), 2) << "usage";
}

TEST_F(ShxComp, HersheyGlyphsWrappedOverLinesCompileAlike)
{
    // 33 glyphs of margins only (characters 32 to 64), then an 'A' of two strokes, on one line
    // and wrapped over three.
    std::string lead;
    for (int i = 0; i < 33; ++i) lead += "    1  1JZ\n";
    const std::string one = "   65  6H\\RFKS RMPUP\n";
    const std::string wrapped = "   65  6H\\RF\nKS R\nMPUP\n";
    std::string messages;
    ASSERT_EQ(run({"-hershey", files_.write("one.jhf", lead + one), files_.dir() + "/one.shp"}, &messages), 0)
        << messages;
    ASSERT_EQ(
        run({"-hershey", files_.write("two.jhf", lead + wrapped), files_.dir() + "/two.shp"}, &messages), 0)
        << messages;
    auto shapes = [&](const char *name) {
        const std::string s = vtsupport::readFile(files_.dir() + "/" + name);
        return s.substr(s.find("*0,"));
    };
    // Compared from shape 32 on, because the information shape before it carries a name, "Hershey
    // one" in the first file.
    EXPECT_EQ(shapes("one.shp").substr(shapes("one.shp").find("*32,")),
              shapes("two.shp").substr(shapes("two.shp").find("*32,")));
    // Margins -10 and 10, the baseline at the capital's foot (y 1), 13 above it: each stroke is
    // reached by a pen-up move from where the last ended, and the pen ends at the advance, 20.
    EXPECT_NE(shapes("one.shp").find("*0,4,Hershey one\n13,0,0,0\n"), std::string::npos) << shapes("one.shp");
    // x counts from the left margin and y up from the baseline at 1. RF is (0, -12) and becomes (0
    // + 10, 1 + 12) = (10, 13); KS is (-7, 1) and becomes (3, 0), a step of (-7, -13). The last
    // move goes from (13, 3) to the advance (20, 0).
    EXPECT_NE(
        shapes("one.shp").find("*65,21,h65\n2,8,(10,13),1,8,(-7,-13),2,8,(2,3),1,8,(8,0),2,8,(7,-3),0\n"),
        std::string::npos)
        << shapes("one.shp");
    // The character comes from the glyph's place in the file, the first being 32, while the glyph
    // number 1 just serves as the name h1. The margins J and Z are -8 and 8, hence the advance of
    // 16.
    EXPECT_NE(shapes("one.shp").find("*32,5,h1\n2,8,(16,0),0\n"), std::string::npos)
        << "a glyph of margins only";

    EXPECT_EQ(
        run({"-hershey", files_.write("none.jhf", "    1  1JZ\n"), files_.dir() + "/none.shp"}, &messages),
        1);
    EXPECT_NE(messages.find("no capitals to find the baseline by"), std::string::npos) << messages;
    // The count says 6 pairs but the line holds three.
    EXPECT_EQ(
        run({"-hershey", files_.write("short.jhf", "   65  6H\\RFKS\n"), files_.dir() + "/s.shp"}, &messages),
        1);
    EXPECT_NE(messages.find("glyph data does not match its vertex count"), std::string::npos) << messages;
}

TEST_F(ShxComp, TxtFontIsTheSameOnEveryBuild)
{
    const std::string built = vtsupport::readFile(txtFontPath());
    ASSERT_FALSE(built.empty()) << "the build makes " << txtFontPath();
    // Both runs go through source and font under different file names, so a name or other trace of
    // the run that got into the font would show up as a difference from the built one.
    for (const char *name : {"a", "b"}) {
        const std::string shp = files_.dir() + "/" + name + ".shp", shx = files_.dir() + "/" + name + ".shx";
        ASSERT_EQ(run({"-hershey", HERSHEY_ROMAN_SIMPLEX, shp}), 0);
        ASSERT_EQ(run({shp, shx}), 0);
        EXPECT_EQ(vtsupport::readFile(shx), built) << name;
    }
    EXPECT_TRUE(vtsupport::exists(txtFontPath() + ".NOTICE")) << "the acknowledgements ship with the font";
    EXPECT_NE(vtsupport::readFile(txtFontPath() + ".NOTICE").find("Dr. A. V. Hershey"), std::string::npos);
}

// Debian's python3 reads the glyph file itself; every glyph's polylines must be the points the
// interpreter draws from txt.shx.
TEST(TxtFont, MatchesAnOutsideReadingOfTheHersheyGlyphs)
{
    const std::string python = "/usr/bin/python3";
    if (!vtsupport::exists(python)) GTEST_SKIP() << "Debian's python3 is not installed";
    FontFiles files;
    const std::string outPath = files.dir() + "/glyphs.txt";
    ASSERT_EQ(vtsupport::runTool({python, HERSHEY_GLYPHS_SCRIPT, HERSHEY_ROMAN_SIMPLEX}, outPath), 0)
        << vtsupport::readFile(outPath);
    std::istringstream in(vtsupport::readFile(outPath));

    LoadedFont f;
    long pos = 0;
    ASSERT_EQ(shxLoadFont(txtFontPath().c_str(), &f.font, &pos), SHX_LOAD_OK);
    std::string word;
    int above = 0, below = 0;
    in >> word >> above >> below;
    ASSERT_EQ(word, "extents");
    EXPECT_EQ(f.font.above, above);
    EXPECT_EQ(f.font.below, below);

    int glyphs = 0;
    int code, advance, count;
    // The script's output is one line of "char", code, advance and polyline count, then one line
    // of x,y points for each polyline. Its coordinates are already in the units of the stroke
    // list.
    while (in >> word >> code >> advance >> count) {
        ASSERT_EQ(word, "char");
        std::string rest;
        // Takes the rest of the header line; otherwise the first getline below would return that
        // remainder in place of the first polyline.
        std::getline(in, rest);
        std::vector<std::vector<int32_t>> expected;
        // Starts from the advance, since the pen ends there, and grows if a point of the glyph
        // lies further right.
        int32_t expectedMaxX = advance;
        for (int i = 0; i < count; ++i) {
            std::string line;
            std::getline(in, line);
            std::istringstream pts(line);
            std::vector<int32_t> poly;
            std::string pt;
            while (pts >> pt) {
                const size_t comma = pt.find(',');
                poly.push_back(std::stoi(pt.substr(0, comma)));
                poly.push_back(std::stoi(pt.substr(comma + 1)));
                expectedMaxX = std::max(expectedMaxX, poly[poly.size() - 2]);
            }
            expected.push_back(poly);
        }
        // Our polylines: the list cut at its breaks.
        std::vector<int32_t> list(4000);
        const char text[2] = {static_cast<char>(code), 0};
        int32_t maxX = 0, maxY = 0;
        ASSERT_EQ(shxTextToStrokes(text, f.font.code, f.font.index, list.data(), 3990, &maxX, &maxY), 0)
            << code;
        std::vector<std::vector<int32_t>> ours(1);
        for (size_t i = 0; list[i] != SHX_STROKES_END; ++i) {
            if (list[i] == SHX_STROKE_BREAK) {
                // The two breaks after a character must not open an empty polyline between them.
                // The one still open at the end is dropped below, so a glyph without strokes
                // compares equal to a count of 0.
                if (!ours.back().empty()) ours.emplace_back();
                continue;
            }
            // A pen mark stands alone and would shift the x, y pairs after it if it were taken for
            // a coordinate.
            ASSERT_NE(list[i], SHX_PEN_MARK);
            ours.back().push_back(list[i]);
        }
        if (ours.back().empty()) ours.pop_back();
        EXPECT_EQ(ours, expected) << "character " << code;
        EXPECT_EQ(maxX, expectedMaxX) << "character " << code << ": the pen ends at the advance";
        glyphs++;
    }
    // The reading loop ends quietly at the first line it cannot parse, so the count is what proves
    // that it got through the output: 127 - 32 + 1 = 96.
    EXPECT_EQ(glyphs, 96) << "every glyph of the file, characters 32 to 127";
    EXPECT_EQ(f.font.highestChar, 127);
}

}  // namespace
