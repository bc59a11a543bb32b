// Gerber reader: settings, lexer, command stream, sections, faults and mask files, each
// checked on small texts written into a temporary directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "tests/common/gerber_dump.h"
#include "tests/support/test_support.h"

namespace {

// Copy of the reader's fields after one command. gGerberReader is a single global record that the
// next gbrNextCommand overwrites, so tests that look at several commands need such copies. readAll
// fills the members by position, so their order here and in its push_back must stay the same.
struct Cmd {
    int op, ap, x, y, px, py, i, j, interp, selected, started, hasXY, dfn;
};

// The reader keeps its settings, variants, section bounds and open file in globals, so nothing is
// isolated between tests unless this fixture puts it back. A test that opens more than one file
// also closes each one itself before the next open.
class GerberReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything a test may change is put back before the test, since an earlier one can leave
        // another format, variant or section behind. A new global setting of the reader needs its
        // line here too.
        gbrResetSettings();
        gbrSetOffset(0, 0);
        gbrSetVariants(GerberVariants{});
        gbrSetSectionStart(0);
        gbrSetSectionEnd(-1);
        gGbrSelectMoves = 0;
        // A fatal failure in SetUp keeps the test body from running, so no test writes its files
        // to an empty path.
        ASSERT_FALSE(dir.path().empty());
    }
    void TearDown() override
    {
        // The section end goes back to -1 before the close, because a close with a section that
        // ends before the file does keeps the file open for the next section. The file is then
        // released before dir, a member, is destroyed after TearDown.
        gbrSetSectionEnd(-1);
        gbrClose();
        gGbrSelectMoves = 0;
    }
    // Opens a text as a file (preamble scanned) and returns the open result.
    int open(const std::string &text, const char *name = "t.gbr")
    {
        // Tests that need a step between the open and the preamble scan, or that expect the open
        // to fail, call gbrOpen directly. This member also hides the system's open, which is why
        // the sparse file test writes ::open.
        std::string p = dir.write(name, text);
        int rc = gbrOpen(p.c_str(), 0);
        if (rc == 0) gbrScanPreamble();
        return rc;
    }
    // Every command up to the end; the last result in *last.
    std::vector<Cmd> readAll(int *last = nullptr)
    {
        std::vector<Cmd> out;
        int rc;
        // The limit ends the loop if the reader never reports an end. The command is read before
        // the size is checked, so at the limit one more command is read and dropped, and *last is
        // then 0 and not an end code. After the loop gGerberReader still holds what the last call
        // left, which several tests look at.
        while ((rc = gbrNextCommand()) == 0 && out.size() < 10000) {
            const GerberReader &r = gGerberReader;
            out.push_back({r.operation, r.apertureIndex, r.x, r.y, r.prevX, r.prevY, r.i, r.j,
                           r.interpolation, r.apertureSelected, r.regionStarted, r.hasCoordinates,
                           r.dFunction});
        }
        if (last) *last = rc;
        return out;
    }
    vtsupport::TempDir dir{"gbr_test_"};
};

// ---- Settings ---------------------------------------------------------------------------

TEST_F(GerberReaderTest, FormatAcceptsOnlyItsRange)
{
    // A format N.M gives 10^N and 10^M: 2.4 gives 100 and 10000. Nine digits in all are accepted
    // (4.5, 6.3), ten are not (5.5, 7.3), and a text without a point changes nothing.
    struct Case {
        const char *text;
        int32_t power, divisor;
    } cases[] = {
        {"2.4", 100, 10000},    {"3.5", 1000, 100000},  {"4.5", 10000, 100000},
        {"5.5", 10000, 100000},  // 10 digits: unchanged
        {"7.3", 10000, 100000}, {"3.8", 10000, 100000}, {"3", 10000, 100000},
        {"", 10000, 100000},    {"0.7", 1, 10000000},   {"6.3", 1000000, 1000},
    };
    // There is no reset between the cases: a refused format must leave the values of the last
    // accepted one, so the rows after 4.5 repeat its 10000 and 100000. The order of the rows is
    // therefore part of the test.
    for (const Case &c : cases) {
        gbrSetFormat(c.text);
        EXPECT_EQ(gGerberReader.settings.integerPower, c.power) << c.text;
        EXPECT_EQ(gGbrCoordDivisor, c.divisor) << c.text;
    }
}

TEST_F(GerberReaderTest, ResetSettingsGivesTheDefaults)
{
    // Each setter first moves its value away from the default, so that a reset which forgot one
    // would show. The defaults amount to format 3.4 in inches, absolute, with multi-quadrant arcs.
    gbrSetFormat("2.6");
    gbrSetUnits("mm");
    gbrSetQuadrantMode("90");
    gbrSetAbsoluteMode("off");
    gbrSetZeroSuppression(2);
    gbrResetSettings();
    const GerberSettings &s = gGerberReader.settings;
    EXPECT_EQ(s.integerPower, 1000);
    EXPECT_EQ(gGbrCoordDivisor, 10000);
    EXPECT_EQ(s.trailingZeros, 0);
    EXPECT_EQ(s.defaultMultiQuadrant, 1);
    EXPECT_EQ(s.defaultIncremental, 0);
    EXPECT_EQ(s.defaultMetric, 0);
    // The two margins belong together: 0.002 inch at 10000 counts per inch is the 20 of boxMargin.
    EXPECT_DOUBLE_EQ(s.marginFactor, 0.002);
    EXPECT_EQ(s.boxMargin, 20);
}

TEST_F(GerberReaderTest, ModeSettersReadTheirTexts)
{
    // The rows run without a reset. "9" is enough for single quadrant and "M" for metric, while
    // "OFF" in capitals does not select incremental mode. The metric margin is the inch one times
    // 25.4: 20 * 25.4 = 508.
    struct Case {
        const char *quadrant;
        int multi;
        const char *absolute;
        int incremental;
        const char *units;
        int metric;
        int margin;
    } cases[] = {
        {"90", 0, "off", 1, "mm", 1, 508},
        {"360", 1, "on", 0, "inch", 0, 20},
        {"9", 0, "OFF", 0, "M", 1, 508},
        {"", 1, "", 0, "", 0, 20},
    };
    for (const Case &c : cases) {
        gbrSetQuadrantMode(c.quadrant);
        gbrSetAbsoluteMode(c.absolute);
        gbrSetUnits(c.units);
        EXPECT_EQ(gGerberReader.settings.defaultMultiQuadrant, c.multi) << c.quadrant;
        EXPECT_EQ(gGerberReader.settings.defaultIncremental, c.incremental) << c.absolute;
        EXPECT_EQ(gGerberReader.settings.defaultMetric, c.metric) << c.units;
        EXPECT_EQ(gGerberReader.settings.boxMargin, c.margin) << c.units;
    }
    // Offsets are kept in counts of 1/10000: 0.00005 is 0.5 counts and becomes 1, and -1.23456 is
    // -12345.6 counts and becomes -12346.
    gbrSetOffset(0.00005, -1.23456);
    EXPECT_EQ(gGerberReader.settings.offsetX, 1);  // half away from zero
    EXPECT_EQ(gGerberReader.settings.offsetY, -12346);
}

// ---- Numbers ----------------------------------------------------------------------------

TEST_F(GerberReaderTest, CoordinateNumbers)
{
    // With zeros set to 2 a number is filled up on the right to the format's digits: in 2.4, which
    // has six, X15 becomes 150000, and seven digits give 0. Otherwise the digits are taken as they
    // stand, with the decimal point and line ends skipped, so -1.5 is -15. Too large a number
    // stops at INT32_MAX, or at -INT32_MAX when negative, not at INT32_MIN.
    struct Case {
        const char *format;
        int zeros;
        const char *block;
        int32_t x;
    } cases[] = {
        {"2.4", 2, "X15D02*", 150000},
        {"2.4", 2, "X1234567D02*", 0},
        {"2.4", 1, "X15D02*", 15},
        {"3.4", 0, "X-1.5D02*", -15},
        {"3.4", 0, "X+0042D02*", 42},
        {"3.4", 0, "XD02*", 0},
        {"3.4", 0, "X1\r\n2D02*", 12},
        {"3.4", 0, "X99999999999999D02*", INT32_MAX},
        {"3.4", 0, "X-99999999999999D02*", -INT32_MAX},
    };
    for (const Case &c : cases) {
        gbrResetSettings();
        gbrSetFormat(c.format);
        gbrSetZeroSuppression(c.zeros);
        // X is 7 before the block under test, so an expected 0 can only come from that block and
        // not from a position that was never set.
        ASSERT_EQ(open(std::string("X7D02*") + c.block + "M02*"), 0);
        auto cmds = readAll();
        ASSERT_EQ(cmds.size(), 2u) << c.block;
        EXPECT_EQ(cmds[1].x, c.x) << c.block;
        gbrClose();
    }
}

// The common blocks (coordinates and D01 to D03) and their near relations that must take the
// token loop's way: each in the middle of a file, so that the buffer holds what follows it.
TEST_F(GerberReaderTest, PlainBlocksAndTheirNeighbours)
{
    // In a block with two X words the later one counts. A block without D01 to D03 keeps the
    // operation in force and reports dFunction 0, as the rows with D4 and with no D-code show.
    // Modes set in the blocks before still apply: G91 adds 5 and -5 to 10 and 10, the axis select
    // swaps the two values, the mirror negates x, and G11 takes a tenth of 50 and 60.
    struct Case {
        const char *format;
        int zeros;
        const char *before;  // blocks read first, with their own commands
        const char *block;
        int32_t x, y;
        int op, dfn;
    } cases[] = {
        {"3.4", 0, "G01*", "X123456Y-654321D03*", 123456, -654321, GBR_OP_FLASH, 3},
        {"3.4", 0, "G01*", "X+12Y-0D01*", 12, 0, GBR_OP_DRAW, 1},
        {"3.4", 0, "", "Y7X8D02*", 8, 7, GBR_OP_MOVE, 2},
        {"3.4", 0, "G01*", "X1X2Y3D01*", 2, 3, GBR_OP_DRAW, 1},
        {"3.4", 0, "G01*", "X12345678Y1D01*", 12345678, 1, GBR_OP_DRAW, 1},
        {"3.4", 0, "G01*", "X123456789Y1D01*", 123456789, 1, GBR_OP_DRAW, 1},
        {"3.4", 0, "G01*", "X12\n34Y5D02*", 1234, 5, GBR_OP_MOVE, 2},
        {"3.4", 0, "G01*", "X1.5Y2D02*", 15, 2, GBR_OP_MOVE, 2},
        {"3.4", 0, "G01*", "X5Y6D003*", 5, 6, GBR_OP_FLASH, 3},
        {"3.4", 0, "G01*", "X5Y6D0\n3*", 5, 6, GBR_OP_FLASH, 3},
        {"3.4", 0, "X1Y1D02*", "X5Y6D4*", 5, 6, GBR_OP_MOVE, 0},
        {"3.4", 0, "X1Y1D02*", "X5Y6*", 5, 6, GBR_OP_MOVE, 0},
        {"3.4", 0, "G01*", "X-Y6D01*", 0, 6, GBR_OP_DRAW, 1},
        {"2.4", 2, "G01*", "X15Y-15D03*", 150000, -150000, GBR_OP_FLASH, 3},
        {"3.4", 0, "G91*X10Y10D02*", "X5Y-5D01*", 15, 5, GBR_OP_DRAW, 1},
        {"3.4", 0, "%ASAYBX*%", "X5Y6D02*", 6, 5, GBR_OP_MOVE, 2},
        {"3.4", 0, "%MIA1B0*%", "X5Y6D02*", -5, 6, GBR_OP_MOVE, 2},
        {"3.4", 0, "G11*", "X50Y60D01*", 5, 6, GBR_OP_DRAW, 1},
    };
    // The comment gives no command of its own, so it joins the text of the D10 selection after it.
    // That makes the next command's text predictable to the byte, which shows where the reader
    // went on.
    const std::string padding = "G04 what follows the block fills the buffer past its end*D10*\n";
    for (const Case &c : cases) {
        gbrResetSettings();
        gbrSetFormat(c.format);
        gbrSetZeroSuppression(c.zeros);
        ASSERT_EQ(open(std::string(c.before) + "\n" + c.block + "\n" + padding + "M02*"), 0);
        const GerberReader &r = gGerberReader;
        std::string text;
        int rc;
        // The blocks in front may give commands of their own, as X1Y1D02* does, and these are
        // passed over. Those that give none, such as G91*, become the start of the text of the
        // wanted command, so the block is searched for here and compared only at the end of the
        // text.
        while ((rc = gbrNextCommand()) == GBR_COMMAND) {
            text = r.blockText;
            if (text.find(c.block) != std::string::npos) break;
        }
        ASSERT_EQ(rc, GBR_COMMAND) << c.block;
        const std::string block = c.block;
        ASSERT_GE(text.size(), block.size());
        EXPECT_EQ(text.substr(text.size() - block.size()), block) << "the text ends with the block end";
        EXPECT_EQ(r.x, c.x) << c.block;
        EXPECT_EQ(r.y, c.y) << c.block;
        EXPECT_EQ(r.operation, c.op) << c.block;
        EXPECT_EQ(r.dFunction, c.dfn) << c.block;
        EXPECT_EQ(r.hasCoordinates, 1) << c.block;
        // The reader goes on from the byte after the block end.
        ASSERT_EQ(gbrNextCommand(), GBR_COMMAND) << c.block;
        // The text stops at the block end of D10, so the line end that closes the padding is left
        // for the next read. The line end at the front is the one written after the block under
        // test.
        EXPECT_EQ(std::string(r.blockText), "\n" + padding.substr(0, padding.size() - 1)) << c.block;
        EXPECT_EQ(gbrNextCommand(), GBR_END) << c.block;
        EXPECT_EQ(gbrGetError(), GBR_ERROR_NONE) << c.block;
        gbrClose();
    }
}

TEST_F(GerberReaderTest, HugeDCodesAreRejectedWithoutAliasing)
{
    // An aperture index is the D-code less 10, so D10000 and D10001 would land on 9990 and 9991 if
    // they were let through. D9999 is the last code below that gap, and D16394 is the first one
    // past the upper limit.
    ASSERT_EQ(open("D11*D10000*D10001*D99999999999*X1D01*D9999*D16394*M02*"), 0);
    // A 0 in rejected stands for a command without a rejection. The flag belongs to one command
    // only: X1D01 right after a refused code reports 0 again. The error note, in contrast, is
    // still there once the data has ended.
    std::vector<int> rejected, index;
    while (gbrNextCommand() == 0) {
        rejected.push_back(gGerberReader.dCodeRejected ? gGerberReader.rejectedDCode : 0);
        index.push_back(gGerberReader.apertureIndex);
    }
    EXPECT_EQ(rejected, (std::vector<int>{0, 10000, 10001, INT32_MAX, 0, 0, 16394}));
    // The index stays the last valid selection, never 9990 or 9991.
    EXPECT_EQ(index, (std::vector<int>{1, 1, 1, 1, 1, 9989, 9989}));
    EXPECT_EQ(gbrGetError(), GBR_ERROR_DCODE_RANGE);
}

// Custom-aperture sections draw their dark and clear outlines with D10002 and D10003: they
// select the extended indexes above the region ones, up to the element field's limit.
TEST_F(GerberReaderTest, ExtendedDCodesSelectIndexesAboveTheRegionOnes)
{
    // D10002 less 10 is 9992, and D16393 gives 16383, the highest index accepted. The D10
    // definition matters here: in a file that defines no aperture an undefined code is never
    // noted, so without it the error check at the end would prove nothing.
    ASSERT_EQ(open("%ADD10C,0.01*%D10002*X0Y0D02*X10D01*D10003*X20D01*D16393*X30D01*M02*"), 0);
    std::vector<int> index;
    while (gbrNextCommand() == 0) {
        EXPECT_EQ(gGerberReader.dCodeRejected, 0);
        index.push_back(gGerberReader.apertureIndex);
    }
    EXPECT_EQ(index, (std::vector<int>{9992, 9992, 9992, 9993, 9993, 16383, 16383}));
    // Extended codes are not checked against the file's definitions.
    EXPECT_EQ(gbrGetError(), GBR_ERROR_NONE);
}

// ---- Command stream -----------------------------------------------------------------------

TEST_F(GerberReaderTest, MoveThenDraw)
{
    // The previous position of a command is the end of the one before it, so a draw carries both
    // of its ends and a caller need not remember the last point.
    ASSERT_EQ(open("G01X100Y100D02*X200Y100D01*M02*"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].op, GBR_OP_MOVE);
    EXPECT_EQ(c[1].op, GBR_OP_DRAW);
    EXPECT_EQ(c[1].px, 100);
    EXPECT_EQ(c[1].x, 200);
    EXPECT_EQ(c[1].y, 100);
}

TEST_F(GerberReaderTest, SelectionAloneIsFlaggedNothing)
{
    ASSERT_EQ(open("D11*M02*"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].ap, 1);
    EXPECT_EQ(c[0].selected, 1);
    // The operation is tested as a bit here, not compared as a whole value, so further bits beside
    // GBR_OP_NOTHING do not fail the test.
    EXPECT_TRUE(c[0].op & GBR_OP_NOTHING);
}

TEST_F(GerberReaderTest, SelectMovesSwitch)
{
    // The second block selects an aperture and moves to X500 but has no D01, D02 or D03. With the
    // switch on it counts as a move, and with it off the D01 of the block before stays in force
    // and it draws.
    for (int moves : {1, 0}) {
        gGbrSelectMoves = moves;
        ASSERT_EQ(open("X0Y0D01*D11X500Y0*M02*"), 0);
        auto c = readAll();
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[1].op, moves ? GBR_OP_MOVE : GBR_OP_DRAW) << moves;
        EXPECT_EQ(c[1].x, 500);
        gbrClose();
    }
}

TEST_F(GerberReaderTest, RegionStartIgnoresDCodesAndEndRestores)
{
    // Each of the five blocks gives a command. Inside the region D12 still gives one, but with
    // selected 0 and the region index unchanged, so it is not remembered for later either: G37
    // brings back index 5 from D15, and as a move, although the last operation was a draw.
    ASSERT_EQ(open("D15*G36*D12*X1Y1D01*G37*M02*"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[1].ap, GBR_REGION_APERTURE);
    EXPECT_EQ(c[1].started, 1);
    EXPECT_EQ(c[2].ap, GBR_REGION_APERTURE);
    EXPECT_EQ(c[2].selected, 0);
    EXPECT_EQ(c[4].ap, 5);
    EXPECT_EQ(c[4].op, GBR_OP_MOVE);
    EXPECT_EQ(gbrInRegion(), 0);
}

TEST_F(GerberReaderTest, ArcOffsetsByQuadrantMode)
{
    struct Case {
        const char *text;
        int i, j, interp;
    } cases[] = {
        {"X1000Y0D02*G75G03X0Y1000I-1000J0D01*M02*", -1000, 0, GBR_COUNTER_CLOCKWISE},
        {"X1000Y0D02*G74G03X0Y1000I1000J0D01*M02*", -1000, 0, GBR_COUNTER_CLOCKWISE},
        {"X1000Y0D02*G74G02X0Y-1000I1000J0D01*M02*", -1000, 0, GBR_CLOCKWISE},
        {"X0Y1000D02*G74G02X1000Y0I0J1000D01*M02*", 0, -1000, GBR_CLOCKWISE},
        // Single-quadrant arcs that pass from one quadrant into the next: the signs whose
        // centre is as far from the end as from the start, on at most a quarter turn.
        {"X4000Y-2500D02*G74G03X4000Y2500I5000J2500D01*M02*", -5000, 2500, GBR_COUNTER_CLOCKWISE},
        {"X-4000Y3000D02*G74G03X-4000Y-3000I4000J3000D01*M02*", 4000, -3000, GBR_COUNTER_CLOCKWISE},
        {"X0Y2500D02*G74G02X0Y-2500I5000J2500D01*M02*", -5000, -2500, GBR_CLOCKWISE},
        {"%MIA1B0*%X1000Y0D02*G02X0Y1000I10J0D01*M02*", -10, 0, GBR_COUNTER_CLOCKWISE},
        {"%MIA1B1*%X1000Y0D02*G02X0Y1000I10J0D01*M02*", -10, 0, GBR_CLOCKWISE},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(open(c.text), 0);
        auto cmds = readAll();
        ASSERT_EQ(cmds.size(), 2u) << c.text;
        EXPECT_EQ(cmds[1].i, c.i) << c.text;
        EXPECT_EQ(cmds[1].j, c.j) << c.text;
        EXPECT_EQ(cmds[1].interp, c.interp) << c.text;
        gbrClose();
    }
}

TEST_F(GerberReaderTest, EndCodeEndsDataAndDropsItsBlock)
{
    // M02 stands in the same block as a draw. That draw gives no command and its operation is
    // taken back to the move before it, and the block after M02 is never read.
    ASSERT_EQ(open("X1Y1D02*X100Y100D01M02*X5Y5D01*"), 0);
    int last = 0;
    auto c = readAll(&last);
    EXPECT_EQ(last, GBR_END);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(gGerberReader.operation, GBR_OP_MOVE);
    EXPECT_EQ(gbrNextCommand(), GBR_END);  // and it stays ended
    EXPECT_EQ(gbrGetError(), GBR_ERROR_NONE);
}

TEST_F(GerberReaderTest, LinearScaleAndIncrementalMode)
{
    // G11 scales by a tenth, so X1000 gives 100.
    ASSERT_EQ(open("G11X1000*M02*"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].x, 100);
    gbrClose();
    // This second file also shows that an open starts afresh: with the 100 left over from the
    // first file the first step would end at 200, and with its G11 still in force each step would
    // be 10.
    ASSERT_EQ(open("G91*X100*X100*M02*"), 0);
    c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].x, 100);
    EXPECT_EQ(c[1].x, 200);
}

TEST_F(GerberReaderTest, BlockTextHoldsEverythingConsumed)
{
    // Parameter blocks, comments and line ends give no command, so they are gathered into the text
    // of the next one. The length adds up as 2 for the line end, 6 for %LPC*%, 9 for the comment
    // and 6 for X2D01*, in all 23.
    ASSERT_EQ(open("X1D02*\r\n%LPC*%G04 note*X2D01*\nM02*"), 0);
    ASSERT_EQ(gbrNextCommand(), 0);
    EXPECT_STREQ(gGerberReader.blockText, "X1D02*");
    ASSERT_EQ(gbrNextCommand(), 0);
    EXPECT_STREQ(gGerberReader.blockText, "\r\n%LPC*%G04 note*X2D01*");
    EXPECT_EQ(gGerberReader.blockLength, 23u);
    EXPECT_EQ(gGerberReader.polarity, 0);
    EXPECT_EQ(gGerberReader.polarityGiven, 1);
}

TEST_F(GerberReaderTest, TruncatedBlockEndsWithErrorAndClosedText)
{
    // The last block has no end mark. It gives no command, yet it moves the position, and its text
    // is closed with an added '*'. The note names the cut block and not the missing end code,
    // though both apply.
    ASSERT_EQ(open("X1D02*X2Y3"), 0);
    int last = 0;
    auto c = readAll(&last);
    EXPECT_EQ(last, GBR_END);
    EXPECT_EQ(c.size(), 1u);
    EXPECT_EQ(gGerberReader.x, 2);  // its tokens were applied
    EXPECT_STREQ(gGerberReader.blockText, "X2Y3*");
    EXPECT_EQ(gbrGetError(), GBR_ERROR_TRUNCATED_BLOCK);
}

TEST_F(GerberReaderTest, FaultNotes)
{
    // An undefined aperture is noted only when the file defines apertures itself and includes no
    // other file, since otherwise the definitions may come from elsewhere. Where a parameter block
    // is left open and the end code is missing too, the open block is the one reported.
    struct Case {
        const char *text;
        int error;
    } cases[] = {
        {"%ADD10C,1*%D10*X1D03*M02*", GBR_ERROR_NONE},
        {"%ADD10C,1*%D99*X1D03*M02*", GBR_ERROR_UNDEFINED_APERTURE},
        {"%ADD10C,1*%%IFother.gbr*%D99*X1D03*M02*", GBR_ERROR_NONE},
        {"D99*X1D03*M02*", GBR_ERROR_NONE},  // no definitions: an aperture file gives them
        {"X1D03*", GBR_ERROR_NO_END_CODE},
        {"%FSLAX24Y24*%%AMMACRO*1,1", GBR_ERROR_UNCLOSED_PARAMETER},
        {"X1D03*%LPC*", GBR_ERROR_UNCLOSED_PARAMETER},
        {"M02*", GBR_ERROR_NONE},
        {"%SRX2Y2I1J1*%M02*", GBR_ERROR_NONE},
        {"", GBR_ERROR_NO_END_CODE},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(open(c.text), 0);
        // The commands are of no interest here, but the file has to be read to its end: the
        // missing end code, for one, cannot be known before that.
        readAll();
        EXPECT_EQ(gbrGetError(), c.error) << c.text;
        gbrClose();
    }
}

TEST_F(GerberReaderTest, LongParameterBlockIsConsumedWhole)
{
    // A macro longer than the parameter buffer, then an LP in the same block: the tail of the
    // long command is never read as data, and the block's later commands still apply.
    std::string big = "%AMBIG*";
    while (big.size() < 3 * GBR_PARAM_BUFFER_SIZE) big += "1,1,0.5,X100Y100D01,0*";
    // These last characters close the macro's block. The filler contains X100Y100D01, so if its
    // tail were read as data extra draws would appear and the count of 2 would fail. The X1Y1D02*
    // put in front ends the preamble, so that the long block is met by gbrNextCommand itself.
    big += "LPC*%X7Y7D03*M02*";
    ASSERT_EQ(open("X1Y1D02*" + big), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].op, GBR_OP_FLASH);
    EXPECT_EQ(c[1].x, 7);
    EXPECT_EQ(gGerberReader.polarity, 0);
    EXPECT_EQ(gbrGetError(), GBR_ERROR_NONE);
}

TEST_F(GerberReaderTest, PreambleReplaysOnlyStepRepeat)
{
    // Format, aperture and macro blocks are dealt with by the preamble scan and leave nothing to
    // replay. A step and repeat block is given once more with the first command, so that a caller
    // reading commands sees it too.
    ASSERT_EQ(open("%FSLAX24Y24*%%ADD10C,1*%%AMM*1,1*%X1D03*M02*"), 0);
    EXPECT_EQ(gGerberReader.replaying, 0);
    gbrClose();
    ASSERT_EQ(open("%SRX3Y2I0.5J1.0*%X10D03*M02*"), 0);
    EXPECT_EQ(gGerberReader.stepRepeatRead, 1);
    // The preamble scan has already set the flag. It is cleared by hand here, so the 1 after the
    // next command can only come from the replay. The steps are in counts: 0.5 becomes 5000.
    gGerberReader.stepRepeatRead = 0;
    ASSERT_EQ(gbrNextCommand(), 0);
    EXPECT_EQ(gGerberReader.stepRepeatRead, 1);
    EXPECT_EQ(gGbrStepRepeat.xRepeat, 3);
    EXPECT_EQ(gGbrStepRepeat.yRepeat, 2);
    EXPECT_EQ(gGbrStepRepeat.xStep, 5000);
    EXPECT_EQ(gGbrStepRepeat.yStep, 10000);
    EXPECT_EQ(gGerberReader.x, 10);  // the letter that ended the preamble kept its number
    EXPECT_STREQ(gGerberReader.blockText, "X10D03*");
}

TEST_F(GerberReaderTest, ScanNextDCode)
{
    // The argument is the index to pass over, and the scan goes on from where the last call
    // stopped. Passing over 0 skips both D10 codes, D01 is an operation and no selection, and the
    // D12 inside the parameter block does not count, which leaves D13, index 3. The code found
    // need only differ, not be higher: after 3 comes D11, index 1.
    ASSERT_EQ(open("D10*X1D01*D10*%ADD12C*%G04 D13*D11*"), 0);
    EXPECT_EQ(gbrScanNextDCode(0), 0);
    EXPECT_EQ(gGerberReader.apertureIndex, 3);  // a D-code inside a comment counts
    EXPECT_EQ(gbrScanNextDCode(3), 0);
    EXPECT_EQ(gGerberReader.apertureIndex, 1);
    EXPECT_EQ(gbrScanNextDCode(1), -1);
}

// Attribute comments and notes may hold '%': in the preamble, in the data and in the aperture
// scan it is text of the comment, never the start of a parameter block.
TEST_F(GerberReaderTest, PercentInsideACommentIsText)
{
    // The first two comments hold a single '%' each, one before the format block and one after it,
    // and the third holds a pair amid the data. If a lone '%' opened a parameter block, the data
    // behind it would be swallowed up to the next '%'.
    const std::string text = "G04 #@! %TF.FileFunction,Copper,L1,Top*\n%FSLAX24Y24*%\nG04 50% larger*\n"
                             "D10*X0Y0D02*X100D01*\nG04 %LPC% is a note*\nX200D01*M02*";
    ASSERT_EQ(open(text), 0);
    int last = 0;
    std::vector<Cmd> cmds = readAll(&last);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(gbrGetError(), 0);
    ASSERT_EQ(cmds.size(), 4u);
    EXPECT_EQ(cmds[2].op, 1);
    EXPECT_EQ(cmds[2].x, 100);
    EXPECT_EQ(cmds[3].op, 1);
    EXPECT_EQ(cmds[3].px, 100);
    EXPECT_EQ(cmds[3].x, 200);
    EXPECT_EQ(gGerberReader.polarityGiven, 0) << "the LPC of the comment is not applied";
    gbrClose();

    // The aperture scan has to tell the same cases apart. D12 is in a true parameter block and is
    // skipped, while D11 and D13 follow comments that hold a '%' and are found. An argument of -1
    // matches no index, so the first selection is returned.
    ASSERT_EQ(open("G04 50% larger*D11*%ADD12C,0.1*%G04 note %*D13*"), 0);
    EXPECT_EQ(gbrScanNextDCode(-1), 0);
    EXPECT_EQ(gGerberReader.apertureIndex, 1);
    EXPECT_EQ(gbrScanNextDCode(1), 0);
    EXPECT_EQ(gGerberReader.apertureIndex, 3);
    EXPECT_EQ(gbrScanNextDCode(3), -1);
}

TEST_F(GerberReaderTest, ScanNextDCodeFromTheStart)
{
    // The D10 at the very start is passed over like the later one, because the argument already
    // names index 0.
    ASSERT_EQ(open("D10*X1D01*D10*D11*"), 0);
    EXPECT_EQ(gbrScanNextDCode(0), 0);
    EXPECT_EQ(gGerberReader.apertureIndex, 1);
}

TEST_F(GerberReaderTest, BoxDialectNeedsTheLeader)
{
    // The leader is 256 bytes with two equal marks in front, and the line end must follow it at
    // once. Those bytes are what switches the meaning of D51, not anything in the blocks after
    // them.
    std::string leader(256, 'A');
    leader[0] = leader[1] = (char)0xFF;
    std::string body = "G70*G54D51*X1000Y2000U300V400M60M61D03*M02*";
    ASSERT_EQ(open(leader + "\n" + body), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 2u);
    // The block's X and Y give the low corner, less the margin of 20: 1000 - 20 = 980 and 2000 -
    // 20 = 1980. U and V are sizes added to the unreduced corner: 1000 + 300 = 1300 and 2000 + 400
    // = 2400.
    EXPECT_EQ(gGerberReader.boxX1, 980);
    EXPECT_EQ(gGerberReader.boxY1, 1980);
    EXPECT_EQ(gGerberReader.boxX2, 1300);
    EXPECT_EQ(gGerberReader.boxY2, 2400);
    EXPECT_EQ(c[1].ap, GBR_REGION_APERTURE);
    gbrClose();
    ASSERT_EQ(open(body), 0);  // without a leader D51 is an aperture
    c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].ap, 41);
    EXPECT_EQ(c[1].interp, GBR_LINEAR);
}

// ---- Leader and variants --------------------------------------------------------------------

TEST_F(GerberReaderTest, BinaryLeader)
{
    // A leader needs both first bytes to be FF, or both 1A unless the variant allows FF only, and
    // a line end right after byte 256. FF followed by 7F does not count, nor does an X where the
    // line end belongs.
    struct Case {
        unsigned char b0, b1;
        const char *end;
        size_t size;  // leader bytes before the end mark
        bool ffOnly;
        bool data;  // data blocks follow
        int kind;
    } cases[] = {
        {0xFF, 0xFF, "\n", 256, false, true, 8},  {0xFF, 0xFF, "\r\n", 256, false, true, 8},
        {0x1A, 0x1A, "\n", 256, false, true, 8},  {0x1A, 0x1A, "\n", 256, true, true, 0},
        {0xFF, 0x7F, "\n", 256, false, true, 0},  {0xFF, 0xFF, "X", 256, false, true, 0},
        {0xFF, 0xFF, "\n", 255, false, false, 0},  // a file of 256 bytes never has one
    };
    for (const Case &c : cases) {
        GerberVariants v;
        v.leaderFfOnly = c.ffOnly;
        gbrSetVariants(v);
        std::string leader(c.size, 'Q');
        leader[0] = (char)c.b0;
        leader[1] = (char)c.b1;
        std::string text = leader + c.end + (c.data ? "X5D03*M02*" : "");
        ASSERT_EQ(open(text), 0);
        EXPECT_EQ(gGerberReader.fileKind, c.kind) << int(c.b0) << " " << c.size;
        if (c.kind == 8) {
            // Reading X5 as the first and only command shows that the data starts after the
            // leader: its filler of Q bytes is not taken for blocks.
            auto cmds = readAll();
            ASSERT_EQ(cmds.size(), 1u);
            EXPECT_EQ(cmds[0].x, 5);
        }
        gbrClose();
    }
}

TEST_F(GerberReaderTest, OffsetVariant)
{
    // An offset of 0.01 is 100 counts, so X5 becomes 105, and 0.02 turns Y6 into 206. With the
    // variant the offset is still set, but it is not added to the coordinates.
    for (bool noOffset : {false, true}) {
        gbrResetSettings();
        GerberVariants v;
        v.noCoordinateOffset = noOffset;
        gbrSetVariants(v);
        gbrSetOffset(0.01, 0.02);
        ASSERT_EQ(open("X5Y6D03*M02*"), 0);
        auto c = readAll();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].x, noOffset ? 5 : 105);
        EXPECT_EQ(c[0].y, noOffset ? 6 : 206);
        gbrClose();
    }
}

TEST_F(GerberReaderTest, ArcSenseVariant)
{
    // One mirrored axis would normally turn G02 into a counter-clockwise arc, as the table in
    // ArcOffsetsByQuadrantMode expects. With this variant both codes keep the sense they were
    // written with.
    GerberVariants v;
    v.arcSenseIgnoresMirror = true;
    gbrSetVariants(v);
    ASSERT_EQ(open("%MIA1B0*%G02X1Y1D01*G03X2Y2D01*M02*"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].interp, GBR_CLOCKWISE);
    EXPECT_EQ(c[1].interp, GBR_COUNTER_CLOCKWISE);
}

TEST_F(GerberReaderTest, AxisSelect)
{
    // The value written after X ends up in y and the one after Y in x. Using two different numbers
    // is what makes the swap visible.
    ASSERT_EQ(open("%ASAYBX*%X100Y200D03*M02*"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].x, 200);
    EXPECT_EQ(c[0].y, 100);
}

TEST_F(GerberReaderTest, CrBlockEnd)
{
    // The open helper does not fit here: the switch to CR block ends has to come after the open
    // and before the preamble scan, or the scan would still look for '*'. The header line starts
    // with '%' but must not open a parameter block, since no second '%' follows to close it.
    std::string p = dir.write("cr.gbr", "%header line\r\nD11\r\nX5Y5D3\r\nM2\r\n");
    ASSERT_EQ(gbrOpen(p.c_str(), 0), 0);
    EXPECT_EQ(gbrUseCrBlockEnd(), '%');
    gbrScanPreamble();
    auto c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].selected, 0);  // every D number is a D function
    EXPECT_EQ(c[1].op, GBR_OP_FLASH);
    EXPECT_EQ(c[1].x, 5);
}

// ---- Files, sections and progress -------------------------------------------------------------

TEST_F(GerberReaderTest, OpenResults)
{
    // A failed open leaves the reader in a state that may still be asked for commands and
    // progress: it reports the end at once. The two 7s show that the progress call writes its
    // results even without a file.
    EXPECT_EQ(gbrOpen((dir.path() + "/missing.gbr").c_str(), 0), GBR_OPEN_CANNOT_OPEN);
    EXPECT_EQ(gbrNextCommand(), GBR_END);
    int64_t consumed = 7, size = 7;
    EXPECT_EQ(gbrGetProgress(&consumed, &size), 0);
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(size, 0);
}

TEST_F(GerberReaderTest, SectionEndIsNeverPassed)
{
    // Blocks of 6 bytes fill 996 bytes, and 4 empty block ends bring the body to exactly 1000.
    // X999999 then begins on the first byte after the section, so reading even one block too far
    // would show in maxX.
    std::string body = "X1D03*";
    while (body.size() + 6 <= 1000) body += "X2D03*";
    body.resize(1000, '*');
    body += "X999999D03*M02*";
    std::string p = dir.write("s.gbr", body);
    // The section bounds are set before the open, here and for the second section below.
    gbrSetSectionEnd(1000);
    ASSERT_EQ(gbrOpen(p.c_str(), 0), 0);
    gbrScanPreamble();
    int maxX = 0, rc;
    while ((rc = gbrNextCommand()) == 0) maxX = std::max(maxX, gGerberReader.x);
    EXPECT_EQ(maxX, 2);
    EXPECT_EQ(gGerberReader.consumed, 1000);
    gbrClose();  // the file is longer: kept open for the next section
    EXPECT_TRUE(bool(gGerberReader.file));
    // The next section starts where the last one ended. It is in the middle of the data, so no
    // preamble scan is made, and this time the end is the end of the file, so the close does
    // release it.
    gbrSetSectionStart(1000);
    gbrSetSectionEnd(-1);
    ASSERT_EQ(gbrOpen(p.c_str(), 0), 0);
    ASSERT_EQ(gbrNextCommand(), 0);
    EXPECT_EQ(gGerberReader.x, 999999);
    gbrClose();
    EXPECT_FALSE(bool(gGerberReader.file));
}

TEST_F(GerberReaderTest, ProgressFigures)
{
    // The second argument of gbrOpen is the count of bytes already consumed. 101 of 200 is 50.5
    // percent and is rounded to 51. An empty file counts as 100 percent, which spares callers a
    // division by zero.
    std::string p = dir.write("p.gbr", std::string(200, '*'));
    ASSERT_EQ(gbrOpen(p.c_str(), 101), 0);
    int64_t consumed = 0, size = 0;
    EXPECT_EQ(gbrGetProgress(&consumed, &size), 51);
    EXPECT_EQ(consumed, 101);
    EXPECT_EQ(size, 200);
    gbrClose();
    p = dir.write("e.gbr", "");
    ASSERT_EQ(gbrOpen(p.c_str(), 0), 0);
    EXPECT_EQ(gbrGetProgress(&consumed, &size), 100);
}

TEST_F(GerberReaderTest, ProgressOfLargeFilesIn64Bits)
{
    // A sparse 3 GB file: the figure at 2.5 GB must not wrap.
    std::string p = dir.write("big.gbr", "");
    int fd = ::open(p.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so the file takes hardly any space. Where
    // the file system refuses, the test is skipped and not failed, as this says nothing about the
    // reader.
    if (ftruncate(fd, 3000000000LL) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a sparse file here";
    }
    ::close(fd);
    ASSERT_EQ(gbrOpen(p.c_str(), 2500000000LL), 0);
    int64_t consumed = 0, size = 0;
    // 2.5 of 3 thousand million bytes is 83.3 percent. Both figures are above INT32_MAX, so a 32
    // bit step anywhere in the calculation would give another result.
    EXPECT_EQ(gbrGetProgress(&consumed, &size), 83);
    EXPECT_EQ(size, 3000000000LL);
    gbrClose();
    truncate(p.c_str(), 0);
}

// ---- Mask files -------------------------------------------------------------------------------

std::string maskText(int unitCode, const std::vector<std::string> &items, bool lastLf = true)
{
    // A mask file opens with twenty header lines, of which the seventh holds the unit code, and
    // the items follow. With lastLf false the last item is left without a line end, for the tests
    // of a file that stops there.
    std::string t;
    for (int k = 1; k <= 20; ++k) t += (k == 7 ? std::to_string(unitCode) : "h") + "\n";
    for (size_t k = 0; k < items.size(); ++k) t += items[k] + ((k + 1 < items.size() || lastLf) ? "\n" : "");
    return t;
}

TEST_F(GerberReaderTest, MaskExtensionCheck)
{
    // Only the end of the whole path counts, in either case and with its point: "msk" alone fails,
    // and so does a directory with that ending. The check also stores its result, which
    // gbrIsMaskFile then returns, so both calls are compared.
    struct Case {
        const char *path;
        int mask;
    } cases[] = {{"a.msk", 1}, {"dir/A.MSK", 1},  {"a.msk.gbr", 0}, {"a.mskx", 0},
                 {"msk", 0},   {"d.msk/file", 0}, {"", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(gbrCheckMaskFile(c.path), c.mask) << c.path;
        EXPECT_EQ(gbrIsMaskFile(), c.mask) << c.path;
    }
}

TEST_F(GerberReaderTest, MaskUnitsAndItems)
{
    // Results are in counts of 1/10000 inch whatever the code. With code 4, 25.4 is one inch and
    // gives 10000, with code 3 it takes 25400, and with code 7 the value 1 is twelve inches,
    // 120000. An unknown code such as 9 is read as inches. The item's word chooses the aperture:
    // Filled the region one, Empty the clear one.
    struct Case {
        int unit;
        std::string item;
        int x, y, ap;
    } cases[] = {
        {1, "Filled x=100 y=200", 1000, 2000, GBR_REGION_APERTURE},
        {2, "Empty x=0.5 y=-0.25", 5000, -2500, GBR_CLEAR_APERTURE},
        {3, "Filled x=25400 y=254", 10000, 100, GBR_REGION_APERTURE},
        {4, "Filled x=25.4 y=0", 10000, 0, GBR_REGION_APERTURE},
        {5, "Filled x=2.54 y=0", 10000, 0, GBR_REGION_APERTURE},
        {6, "Filled x=0.0254 y=0", 10000, 0, GBR_REGION_APERTURE},
        {7, "Filled x=1 y=0", 120000, 0, GBR_REGION_APERTURE},
        {9, "Filled x=3 y=4", 30000, 40000, GBR_REGION_APERTURE},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(open(maskText(c.unit, {c.item}), "m.msk"), 0);
        ASSERT_EQ(gbrNextCommand(), 0) << c.item;
        EXPECT_EQ(gGerberReader.x, c.x) << c.unit;
        EXPECT_EQ(gGerberReader.y, c.y) << c.unit;
        EXPECT_EQ(gGerberReader.apertureIndex, c.ap) << c.unit;
        EXPECT_EQ(gGerberReader.operation, GBR_OP_MOVE);
        EXPECT_EQ(gbrNextCommand(), GBR_END);
        gbrClose();
    }
}

TEST_F(GerberReaderTest, MaskUnitVariantStopsAtCentimetre)
{
    GerberVariants v;
    v.maskUnitsToCentimetre = true;
    gbrSetVariants(v);
    for (int unit : {5, 6, 7}) {
        ASSERT_EQ(open(maskText(unit, {"Filled x=1 y=0"}), "m.msk"), 0);
        ASSERT_EQ(gbrNextCommand(), 0);
        // 1 cm is 10000 / 2.54 = 3937 counts. Codes 6 and 7 are unknown to this variant and fall
        // back to inches, so 1 gives 10000.
        EXPECT_EQ(gGerberReader.x, unit == 5 ? 3937 : 10000) << unit;
        gbrClose();
    }
}

TEST_F(GerberReaderTest, MaskOutlineClosing)
{
    for (bool closed : {true, false}) {
        // An outline must end where it began. If the End_CC point is the start, the three items
        // give three commands; if it is elsewhere, the reader adds a fourth, a draw back to 0,0.
        // Both cases therefore end on the same point.
        ASSERT_EQ(open(maskText(2, {"Filled x=0 y=0", "Conn_Pnt x=1 y=0",
                                    closed ? "End_CC x=0 y=0" : "End_CC x=1 y=1"}),
                       "m.msk"),
                  0);
        auto c = readAll();
        ASSERT_EQ(c.size(), closed ? 3u : 4u);
        EXPECT_EQ(c.back().x, 0);
        EXPECT_EQ(c.back().y, 0);
        EXPECT_EQ(c.back().op, GBR_OP_DRAW);
        gbrClose();
    }
}

TEST_F(GerberReaderTest, MaskCircle)
{
    // A circle becomes one move and one full arc. With centre 0,0 and radius 5 the start is the
    // leftmost point, -50000,0, and the arc returns to it with the centre at an offset of 50000,0.
    // The End_CC after it closes nothing and gives no command.
    ASSERT_EQ(open(maskText(2, {"Circle x=0 y=0", "End_Cir r=5 v=0", "End_CC x=9 y=9"}), "m.msk"), 0);
    auto c = readAll();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].op, GBR_OP_MOVE);
    EXPECT_EQ(c[0].x, -50000);
    EXPECT_EQ(c[0].y, 0);
    EXPECT_EQ(c[1].interp, GBR_COUNTER_CLOCKWISE);
    EXPECT_EQ(c[1].x, -50000);
    EXPECT_EQ(c[1].i, 50000);
    EXPECT_EQ(c[1].j, 0);
    EXPECT_EQ(c[0].ap, GBR_REGION_APERTURE);
}

TEST_F(GerberReaderTest, MaskLayersAndLastLine)
{
    // A layer line counts only with the exact spelling and a closing quote, so the second and
    // third lines are passed over without a result. A new layer is reported by a result of its
    // own, before the first item of that layer.
    ASSERT_EQ(open(maskText(2,
                            {"Layer_Name = \"TOP\"", "Layer_Name = \"BROKEN", "layer_name = \"lower\"",
                             "Open x=1 y=2", "Layer_Name = \"B\"", "Open x=3 y=4"},
                            false),
                   "m.msk"),
              0);
    EXPECT_EQ(gbrNextCommand(), GBR_NEW_LAYER);
    EXPECT_EQ(gGbrMaskLayerName, "TOP");
    ASSERT_EQ(gbrNextCommand(), 0);
    EXPECT_EQ(gGerberReader.x, 10000);
    EXPECT_EQ(gbrNextCommand(), GBR_NEW_LAYER);
    EXPECT_EQ(gGbrMaskLayerName, "B");
    ASSERT_EQ(gbrNextCommand(), 0);  // the last line has no line end
    EXPECT_EQ(gGerberReader.x, 30000);
    EXPECT_EQ(gGerberReader.y, 40000);
    EXPECT_EQ(gbrNextCommand(), GBR_END);
}

// Nineteen lines are one short of the header, and the failed open must not leave the file held
// open.
TEST_F(GerberReaderTest, MaskHeaderTooShort)
{
    std::string t;
    for (int k = 0; k < 19; ++k) t += "h\n";
    std::string p = dir.write("short.msk", t);
    EXPECT_EQ(gbrOpen(p.c_str(), 0), GBR_OPEN_BAD_MASK);
    EXPECT_FALSE(bool(gGerberReader.file));
    p = dir.write("twenty.msk", t + "h");  // the twentieth line without a line end counts
    EXPECT_EQ(gbrOpen(p.c_str(), 0), GBR_OPEN_OK);
}

TEST_F(GerberReaderTest, MaskLinesAreCutIntoPieces)
{
    std::string p = dir.write("long.msk", std::string(3000, 'a') + "\r\nb\n");
    gbrSetSectionEnd(-1);
    // Long lines count as several lines. The 3000 characters make three pieces, and with the line
    // "b" that is 4, far below the 20 that the header needs.
    ASSERT_EQ(gbrOpen(p.c_str(), 0), GBR_OPEN_BAD_MASK);  // 3 pieces + 1 line: too short
    std::string t = std::string(2100, 'a') + "\r\n";      // three pieces: header lines 1 to 3
    // The 3 pieces and these 17 lines make exactly 20, so the Open item is the first line after
    // the header. If the long line were cut into any other number of pieces, the header would end
    // at another line.
    for (int k = 0; k < 17; ++k) t += "h\n";
    p = dir.write("long2.msk", t + "Open x=1 y=1\n");
    ASSERT_EQ(gbrOpen(p.c_str(), 0), GBR_OPEN_OK);
    ASSERT_EQ(gbrNextCommand(), 0);
    EXPECT_EQ(gGerberReader.x, 10000);  // line 7 is "h": unit code 0, the file's own units
    EXPECT_EQ(gbrNextCommand(), GBR_END);
}

}  // namespace
