// Aperture list format sniffer: the code of each kind of list, the marker lines, ties, and
// the 200-line limit.
#include <gtest/gtest.h>

#include <string>

#include "data_test_util.h"
#include "viewer/data/aperture_sniff.h"

using vtsupport::TempDir;

// Checks the sniffer that names the format of an aperture list from the text of the file. A table
// of fixture files, run as one parameterised test, pins the code expected for each sample list.
// The separate tests write small files into a temporary directory of their own to probe what the
// samples leave open: an absent file, where a marker may stand, how far the reading goes and what
// a tie leaves.
struct SniffCase {
    const char *file;
    int code;
};

class AptSniffFixture : public ::testing::TestWithParam<SniffCase> {};

TEST_P(AptSniffFixture, GivesTheCodeOfItsKind)
{
    std::string path = datatest::fixture(std::string("apt/sniff/") + GetParam().file);
    // A missing fixture stops the test here with its path, instead of showing up as a wrong format
    // code.
    ASSERT_TRUE(datatest::exists(path)) << path;
    EXPECT_EQ(aptSniffListFormat(path.c_str()), GetParam().code) << GetParam().file;
}

INSTANTIATE_TEST_SUITE_P(
    AptSniffLists, AptSniffFixture,
    ::testing::Values(SniffCase{"own.apt", APT_SNIFF_OWN}, SniffCase{"own_header.apt", APT_SNIFF_OWN},
                      SniffCase{"empty.txt", APT_SNIFF_UNKNOWN}, SniffCase{"bracket.txt", APT_SNIFF_BRACKET},
                      SniffCase{"bracket_letter.txt", APT_SNIFF_DCODE_SHAPE2},
                      SniffCase{"shape_words.txt", APT_SNIFF_SHAPE_WORDS},
                      SniffCase{"dcode_shape2.txt", APT_SNIFF_DCODE_SHAPE2},
                      SniffCase{"dcode_mode.txt", APT_SNIFF_DCODE_MODE},
                      SniffCase{"position_wh.txt", APT_SNIFF_POSITION_WH},
                      SniffCase{"position_shape.txt", APT_SNIFF_POSITION_SHAPE},
                      SniffCase{"dno.txt", APT_SNIFF_NUMBERED}, SniffCase{"numbered.txt", APT_SNIFF_NUMBERED},
                      SniffCase{"dcode_style2.txt", APT_SNIFF_DCODE_STYLE2},
                      SniffCase{"tie.txt", APT_SNIFF_UNKNOWN}, SniffCase{"../board.apt", APT_SNIFF_OWN}),
    [](const ::testing::TestParamInfo<SniffCase> &info) {
        // Test names may hold letters, digits and underscores, so each other character is
        // replaced: "../board.apt" becomes "___board_apt". File names that differ just in such
        // characters would collide, and the names in a suite must be unique.
        std::string n = info.param.file;
        for (char &c : n)
            if (!isalnum((unsigned char)c)) c = '_';
        return n;
    });

// The temporary directory is new, so the name cannot exist in it. The result must differ from that
// of an empty file, which is readable but unknown.
TEST(AptSniff, UnreadableFileGivesMinusOne)
{
    TempDir dir;
    EXPECT_EQ(aptSniffListFormat(dir.file("absent.apt").c_str()), APT_SNIFF_UNREADABLE);
}

TEST(AptSniff, BracketMarkerWinsOnlyOnTheFirstNonBlankLine)
{
    TempDir dir;
    // Later lines would give code 6; the first line decides.
    datatest::writeFile(dir.file("a.txt"), "[<2>]\nposition width(x) height(y)\n");
    EXPECT_EQ(aptSniffListFormat(dir.file("a.txt").c_str()), APT_SNIFF_BRACKET);
    // Not the first non-blank line: no code 5.
    datatest::writeFile(dir.file("b.txt"), "Apertures\n[<2>] x\n");
    // Rules out the bracket code without fixing which other code this text gets.
    EXPECT_NE(aptSniffListFormat(dir.file("b.txt").c_str()), APT_SNIFF_BRACKET);
    // CR LF line ends and upper case count the same.
    datatest::writeFile(dir.file("c.txt"), "\r\nAPTUNITS INCH\r\n");
    // The file opens with an empty CR LF line, which must not hide the keyword on the next one.
    EXPECT_EQ(aptSniffListFormat(dir.file("c.txt").c_str()), APT_SNIFF_OWN);
}

TEST(AptSniff, LinesAfterTheTwoHundredthAreNotRead)
{
    TempDir dir;
    // Puts n filler lines before one marker line, so the marker is line n + 1.
    auto lines = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "note " + std::to_string(i) + "\n";
        return s + "#DNO shape\n";
    };
    datatest::writeFile(dir.file("late.txt"), lines(200));
    EXPECT_EQ(aptSniffListFormat(dir.file("late.txt").c_str()), APT_SNIFF_UNKNOWN);
    datatest::writeFile(dir.file("early.txt"), lines(199));
    EXPECT_EQ(aptSniffListFormat(dir.file("early.txt").c_str()), APT_SNIFF_NUMBERED);
}

TEST(AptSniff, EqualShapeCountsLeaveTheKeywordResult)
{
    TempDir dir;
    // shape2 and type4 both 1: no counting rule applies, "aptunits" keeps code 2.
    datatest::writeFile(dir.file("t.txt"), "APTUNITS inch\nD10 round 0.01\nD11 0.01 d Round 0.01\n");
    EXPECT_EQ(aptSniffListFormat(dir.file("t.txt").c_str()), APT_SNIFF_OWN);
    // The same two aperture lines without the keyword line give no format, which proves that the
    // result above came from the keyword and not from the shapes.
    datatest::writeFile(dir.file("u.txt"), "D10 round 0.01\nD11 0.01 d Round 0.01\n");
    EXPECT_EQ(aptSniffListFormat(dir.file("u.txt").c_str()), APT_SNIFF_UNKNOWN);
}
