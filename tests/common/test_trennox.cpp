// trennox rewrite and split: renumbering, macro names, format conversion and its retry,
// region breaking, the split files, the log texts, results and the refusals.
#include "tests/common/trennox_test_util.h"

#include <sys/stat.h>

#include <cmath>

using namespace trxtest;

namespace {

// Matches whole lines only, so a record that differs in one digit, sign or leading zero counts as
// absent. It says nothing about position; tests that care about order use findLine.
bool hasLine(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines) {
        if (l == line) return true;
    }
    return false;
}

// Index of the first line equal to text at or after from, or -1.
int findLine(const std::vector<std::string> &lines, const std::string &text, int from = 0)
{
    for (int i = from; i < int(lines.size()); i++) {
        if (lines[i] == text) return i;
    }
    return -1;
}

// With no -fmt option the redefinition alone makes the file worth rewriting. The second group's
// D10 and D11 are already taken by the first, so they move to the next free numbers, 12 and 13,
// and the selections after them have to follow.
TEST(Trennox, RedefinedDCodesTakeTheLowestFreeNumbers)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("out.gbr"), log = dir.file("run.log");
    EXPECT_EQ(runTrx({"velto", fixture("two_groups.gbr"), "-rewrite:" + out, "-log:" + log}), 0);
    std::string text = readFile(out);
    std::vector<std::string> lines = crlfLines(text);
    ASSERT_FALSE(lines.empty());
    // First group keeps its numbers, the second gets D12 and D13.
    int first10 = findLine(lines, "%ADD10C,0.010*%");
    int first11 = findLine(lines, "%ADD11R,0.020X0.030*%");
    int second12 = findLine(lines, "%ADD12C,0.050*%");
    int second13 = findLine(lines, "%ADD13O,0.040X0.020*%");
    // findLine gives -1 for a missing line, so this first check anchors the chain: each later
    // index must be greater than one already known to be valid, which proves that all four
    // definitions exist as well as their order.
    ASSERT_GE(first10, 0);
    ASSERT_GT(first11, first10);
    ASSERT_GT(second12, first11);
    ASSERT_GT(second13, second12);
    EXPECT_EQ(findLine(lines, "G54D10*"), findLine(lines, "G54D10*", 0));
    EXPECT_LT(findLine(lines, "G54D10*"), second12);
    // A missing selection would be -1 and fail here, because second13 is known to be positive.
    EXPECT_GT(findLine(lines, "G54D12*"), second13);
    EXPECT_GT(findLine(lines, "D13*"), second13);
    // Searching only from the second group's first definition shows that no selection there still
    // uses the old number, while the first group may keep its own G54D10*.
    EXPECT_EQ(findLine(lines, "G54D10*", second12), -1);
    // Whitespace goes, every line ends with CR LF.
    EXPECT_EQ(lines.front(), "G04Twoaperturegroups,thesecondredefiningD10andD11*");
    // Six characters are the four of M02* plus CR LF, so nothing may follow the end record.
    EXPECT_EQ(text.substr(text.size() - 6), "M02*\r\n");

    std::string l = readFile(log);
    EXPECT_NE(l.find("Decode Groups/Translations:\r\n"), std::string::npos);
    size_t g1 = l.find("\r\nGroup: 1\r\n\r\n    from        to\r\n\r\n");
    size_t g2 = l.find("\r\nGroup: 2\r\n\r\n    from        to\r\n\r\n");
    ASSERT_NE(g1, std::string::npos);
    ASSERT_NE(g2, std::string::npos);
    // The search starts at the group's own heading. Without that start, a table printed under an
    // earlier heading could satisfy the check for group 2.
    EXPECT_NE(l.find("      10        10\r\n      11        11\r\n", g1), std::string::npos);
    EXPECT_NE(l.find("      10        12\r\n      11        13\r\n", g2), std::string::npos);
}

// Macro names are replaced by MACRO and a running number from 1, both in the %AM statement and in
// the apertures that use it. The two must agree, or an aperture would pick another shape.
TEST(Trennox, MacrosAreRenamedInOrderOfDefinition)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("out.gbr");
    EXPECT_EQ(runTrx({"velto", fixture("macros.gbr"), "-rewrite:" + out}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    int m1 = findLine(lines, "%AMMACRO1*");
    ASSERT_GE(m1, 0);
    // Guards the fixed offsets below: lines[m1 + 3] is read without a further check, so the file
    // must reach that far.
    ASSERT_LT(m1 + 3, int(lines.size()));
    EXPECT_EQ(lines[m1 + 1], "21,1,$1,$2,0,0,0*");
    EXPECT_EQ(lines[m1 + 2], "%");
    EXPECT_EQ(lines[m1 + 3], "");
    int m2 = findLine(lines, "%AMMACRO2*");
    ASSERT_GE(m2, 0);
    ASSERT_LT(m2 + 4, int(lines.size()));
    EXPECT_EQ(lines[m2 + 1], "1,1,$1,0,0*");
    EXPECT_EQ(lines[m2 + 2], "1,0,$2,0,0*");
    EXPECT_EQ(lines[m2 + 3], "%");
    EXPECT_TRUE(hasLine(lines, "%ADD15MACRO1,0.05X0.02*%"));
    EXPECT_TRUE(hasLine(lines, "%ADD16MACRO2,0.08X0.04*%"));
    // Number 0 is never given to a defined macro, as counting starts at 1, so it marks an aperture
    // whose macro name was not found.
    EXPECT_TRUE(hasLine(lines, "%ADD17MACRO0*%"));  // no such macro
    EXPECT_FALSE(hasLine(lines, "%AMRECT1*"));
}

// With -fmt:auto the seven-decimal input becomes 2.6. Plain coordinates are padded to the full 2 +
// 6 = 8 digits with the minus sign in front and not counted, as in -00012346.
TEST(Trennox, SevenDecimalsAreConvertedToSix)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("out.gbr");
    EXPECT_EQ(runTrx({"velto", fixture("format37.gbr"), "-fmt:auto", "-rewrite:" + out}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    EXPECT_TRUE(hasLine(lines, "%FSLAX26Y26*%"));
    // Divided by ten, halves away from zero, eight digits.
    EXPECT_TRUE(hasLine(lines, "X00012346Y-00012346D02*"));
    EXPECT_TRUE(hasLine(lines, "X00500000Y00500000D01*"));
    int g36 = findLine(lines, "G36*");
    ASSERT_GE(g36, 0);
    ASSERT_LT(g36 + 5, int(lines.size()));
    std::vector<std::string> region(lines.begin() + g36, lines.begin() + g36 + 6);
    // Region output is written differently from plain coordinates: no leading zeros, and whatever
    // is unchanged is left out. Y1000000* keeps both the X and the D01 of the record before it.
    EXPECT_EQ(region, (std::vector<std::string>{"G36*", "G01*X0Y0D02*", "X1000000D01*", "Y1000000*", "X0Y0*",
                                                "G37*"}));
}

// Attribute comments and notes with '%' in their text are data records of their own: they
// are copied, and the records after them are rewritten as usual.
TEST(Trennox, PercentSignsInCommentsStayComments)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.ok());
    std::string out = dir.file("out.gbr");
    std::string cad = std::string(VELTO_TEST_FIXTURES) + "/cad/comment_percent.gbr";
    EXPECT_EQ(runTrx({"velto", cad, "-fmt:36", "-rewrite:" + out}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    EXPECT_TRUE(hasLine(lines, "G04#@!%TF.FileFunction,Copper,L1,Top*"));
    EXPECT_TRUE(hasLine(lines, "G04Pads50%larger%than%before*"));
    EXPECT_TRUE(hasLine(lines, "%FSLAX36Y36*%"));
    EXPECT_TRUE(hasLine(lines, "%ADD11R,2.00000X1.20000*%"));
    // The text between the percent signs looks like a polarity statement. If it were taken as one,
    // the comment would be split and the records behind it would be read out of step.
    EXPECT_TRUE(hasLine(lines, "G04pads%LPC%areonlytexthere*"));
    // Format 3.6 pads to nine digits, so 8 units become 008000000. This record comes out converted
    // only if reading stayed in step through the comments.
    EXPECT_TRUE(hasLine(lines, "X008000000Y004000000D03*"));
    EXPECT_EQ(lines.back(), "M02*");
}

// A named target is applied even though the file holds one group and needs no renumbering.
// Example: 10000 in 2.4 is 1 inch, becomes 100000 in 2.5 and is padded to 2 + 5 = 7 digits,
// 0100000.
TEST(Trennox, FixedTargetFormatRewritesTheStatement)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("out.gbr");
    // 2.4 to 2.5: every value times ten.
    EXPECT_EQ(runTrx({"velto", fixture("one_group.gbr"), "-fmt:25", "-rewrite:" + out}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    EXPECT_TRUE(hasLine(lines, "%FSLAX25Y25*%"));
    EXPECT_TRUE(hasLine(lines, "X0100000Y0000000D01*"));
    EXPECT_TRUE(hasLine(lines, "X0000000Y0050000D02*"));
}

// One input whose coordinates do not fit the first automatic format, with what the retry must
// leave in the output. The name only labels the generated test.
struct OverflowCase {
    const char *name;
    const char *file;
    const char *statement;  // expected format statement of the output
    const char *line;       // a line the output must hold
};

class TrennoxOverflow : public ::testing::TestWithParam<OverflowCase> {};

// The automatic format starts at 2.6 and gives one decimal to the integer part on overflow. The
// output must come wholly from the second attempt: 1000 units are 100000000 at five decimals,
// where six would need 1000000000.
TEST_P(TrennoxOverflow, RetriesWithOneDecimalLess)
{
    const OverflowCase &c = GetParam();
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("out.gbr"), log = dir.file("run.log");
    EXPECT_EQ(runTrx({"velto", fixture(c.file), "-fmt:auto", "-rewrite:" + out, "-log:" + log}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    EXPECT_TRUE(hasLine(lines, c.statement));
    EXPECT_TRUE(hasLine(lines, c.line));
    // The warning is matched with its blank lines and indentation, so a change to the layout of
    // the text fails here too.
    EXPECT_NE(readFile(log).find("\r\n\r\nwarning: Auto target format 2.6 generated overflow.\r\n"
                                 "         Will retry with 3.5 format\r\n\r\n"),
              std::string::npos);
}

// Overflow has to be noticed on two paths, a region's vertices and an ordinary draw, since the two
// kinds of record are written in different ways.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrennoxOverflow,
    ::testing::Values(OverflowCase{"region", "format70.gbr", "%FSLAX35Y35*%", "X100000000D01*"},
                      OverflowCase{"draw", "format70_draw.gbr", "%FSLAX35Y35*%", "X100000000Y100000000D01*"}),
    [](const auto &info) { return std::string(info.param.name); });

// The retries walk 2.6, 3.5, 4.4, 5.3, 6.2 and 7.1, keeping eight digits in total. The next step
// would have no decimals left, so the run ends there. The result is still 0, so a caller learns of
// the missing output only from the log or the file system.
TEST(Trennox, OverflowAtOneDecimalGivesUpWithoutOutput)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("out.gbr"), log = dir.file("run.log");
    EXPECT_EQ(runTrx({"velto", fixture("format70_huge.gbr"), "-fmt:auto", "-rewrite:" + out, "-log:" + log}),
              0);
    EXPECT_FALSE(exists(out));
    std::string l = readFile(log);
    // These five steps share the first line of their message. The sixth, 7.1, ends with another
    // text and is checked apart below.
    for (const char *step : {"2.6", "3.5", "4.4", "5.3", "6.2"}) {
        EXPECT_NE(l.find(std::string("Auto target format ") + step + " generated overflow."),
                  std::string::npos)
            << step;
    }
    EXPECT_NE(l.find("\r\n\r\nwarning: Auto target format 7.1 generated overflow.\r\n"
                     "           Cannot retry with 8.0 format.\r\n"
                     "           Input file will not be rewriten.\r\n\r\n"),
              std::string::npos);
}

// A circle region of n vertices (closing vertex included) in format 2.4.
std::string circleRegionFile(int n, double radius)
{
    std::string t = "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.010*%\r\nD10*\r\nG36*\r\n";
    // Runs to n inclusive, and i % n sends the last step back to angle 0, so the closing vertex
    // has exactly the integers of the first. With n = 10000 that makes one D02 and 10000 D01
    // records.
    for (int i = 0; i <= n; i++) {
        double a = 2 * M_PI * (i % n) / n;
        long x = std::lround(radius * std::cos(a)), y = std::lround(radius * std::sin(a));
        t += "X" + std::to_string(x) + "Y" + std::to_string(y) + (i == 0 ? "D02*\r\n" : "D01*\r\n");
    }
    return t + "G37*\r\nM02*\r\n";
}

// An option set for the large region and whether it must come out in pieces. Options are added
// behind the input and -rewrite arguments.
struct BreakCase {
    const char *name;
    std::vector<std::string> options;
    bool broken;
};

class TrennoxBreak : public ::testing::TestWithParam<BreakCase> {};

// The region is about 10000 vertices against a limit of 4096 per piece. Input and output go
// through the same parser, so the comparison is of geometry and not of how the records are
// written.
TEST_P(TrennoxBreak, LargeRegionIsBrokenIntoPiecesCoveringIt)
{
    const BreakCase &c = GetParam();
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("big.gbr"), out = dir.file("out.gbr");
    // A radius of 400000 puts neighbouring vertices about 2 * pi * 400000 / 10000 = 251 units
    // apart, so rounding to integers does not make them coincide.
    writeFile(in, circleRegionFile(10000, 400000));
    std::vector<std::string> args{"velto", in, "-rewrite:" + out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(runTrx(args), 0);
    std::vector<Region> original = parseRegions(readFile(in));
    ASSERT_EQ(original.size(), 1u);
    std::vector<Region> pieces = parseRegions(readFile(out));
    ASSERT_FALSE(pieces.empty());
    // Target 2.4 equals the input format, so the numbers do not change and every vertex can be
    // compared exactly.
    if (!c.broken) {
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(pieces[0].xy, original[0].xy);
        return;
    }
    // Two pieces of 4096 vertices hold only 8192, too few for this contour, so three is the least
    // possible.
    EXPECT_GE(pieces.size(), 3u);
    double sum = 0;
    for (const Region &r : pieces) {
        // The vector holds x and y in turn, so half its size is the number of vertices.
        EXPECT_LE(r.xy.size() / 2, 4096u);
        sum += std::fabs(signedArea(r.xy));
    }
    // Absolute areas are added because a piece may run in either direction. A gap would make the
    // sum smaller and an overlap larger than the original area.
    EXPECT_DOUBLE_EQ(sum, std::fabs(signedArea(original[0].xy)));
}

// A negative limit falls back to the default, but text that is no number acts like 0 and turns
// breaking off.
INSTANTIATE_TEST_SUITE_P(Limits, TrennoxBreak,
                         ::testing::Values(BreakCase{"byDefault", {}, true},
                                           BreakCase{"negativeLimitIsDefault", {"-maxpts:-5"}, true},
                                           // Without breaking only a conversion makes it worth rewriting.
                                           BreakCase{"lettersMeanNever", {"-maxpts:abc", "-fmt:24"}, false},
                                           BreakCase{"zeroNever", {"-maxpts:0", "-fmt:24"}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The cut falls right behind the last flash of the first group, so the definitions that open the
// second group go into the second file. Each file gets its own M02* to be complete.
TEST(Trennox, SplitCutsWhereTheSecondGroupBegins)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string log = dir.file("run.log");
    EXPECT_EQ(runTrx({"velto", fixture("two_groups.gbr"), "-split:" + dir.file("b"), "-log:" + log}), 0);
    std::string input = readFile(fixture("two_groups.gbr"));
    // find gives the start of the record; adding its length moves the offset behind the closing
    // asterisk. The line break after it therefore belongs to the second range.
    size_t cut = input.find("X5000Y5000D03*") + strlen("X5000Y5000D03*");
    size_t last = input.find("X15000Y5000D03*") + strlen("X15000Y5000D03*");
    // The last record of a range loses its whitespace.
    size_t tail = input.find("\r\nD11*") + strlen("\r\nD11*");
    EXPECT_EQ(readFile(dir.file("b_1.hvx")), input.substr(0, tail) + "X5000Y5000D03*" + "\r\nM02*\r\n");
    // The range ends with M02*: cut there and ended with '*'.
    EXPECT_EQ(readFile(dir.file("b_2.hvx")), input.substr(cut, last - cut) + "*\r\nM02*\r\n");
    EXPECT_FALSE(exists(dir.file("b_3.hvx")));
    // The logged offsets are positions in the input, not sizes of the output files. The end is
    // exclusive: the second range starts at the number where the first one stopped.
    std::string expected = "\r\n\r\nOutput file(s):\r\n\r\n" + dir.file("b") +
                           "_1.hvx from: 0 to: " + std::to_string(cut) + "\r\n" + dir.file("b") +
                           "_2.hvx from: " + std::to_string(cut) + " to: " + std::to_string(input.size()) +
                           "\r\n\r\n";
    EXPECT_NE(readFile(log).find(expected), std::string::npos) << readFile(log);
}

TEST(Trennox, SplitBaseDefaultsToTheInputWithoutExtension)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("job.v2.gbr");
    writeFile(in, readFile(fixture("two_groups.gbr")));
    EXPECT_EQ(runTrx({"velto", in}), 0);
    EXPECT_TRUE(exists(dir.file("job.v2_1.hvx")));
    EXPECT_TRUE(exists(dir.file("job.v2_2.hvx")));
}

// -silent moves the log from trennox.log to plot.log, which is appended to. One group that needs
// no new numbers or format leaves nothing to rewrite, so no output appears and the result is 0.
TEST(Trennox, SilentRunWithoutChangesLogsToPlotLog)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    writeFile(dir.file("plot.log"), "earlier\r\n");
    std::string in = fixture("one_group.gbr");
    EXPECT_EQ(runTrx({"velto", in, "-silent", "-fmt:auto", "-rewrite:out.gbr"}), 0);
    EXPECT_FALSE(exists(dir.file("out.gbr")));
    EXPECT_FALSE(exists(dir.file("trennox.log")));
    std::string l = readFile(dir.file("plot.log"));
    const std::string parts[] = {
        "earlier\r\n",
        "\r\ntrennox: a 274X conversion utility, v2.14 (rcs 2.14)\r\n",
        "\r\n\r\nRun date: ",
        "Command line:\r\n\r\n  velto " + in + " -silent -fmt:auto -rewrite:out.gbr\r\n\r\n",
        "Decode Groups/Translations:\r\n\r\nGroup: 1\r\n\r\n    from        to\r\n\r\n"
        "      10        10\r\n      11        11\r\n",
        "\r\n\r\n  input file does not require to be rewritten.\r\n\r\n",
        "\r\n\r\ndone...\r\n\r\n"};
    // The position moves behind each part found, so the parts must come in this order and cannot
    // overlap. Text that varies, such as the date, may stand between them.
    size_t at = 0;
    for (const std::string &p : parts) {
        size_t found = l.find(p, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << p << "\nlog:\n" << l;
        at = found + p.size();
    }
    // The last part must end the log; anything written after it would leave at short of the size.
    EXPECT_EQ(at, l.size());
    EXPECT_EQ(l.compare(0, 9, "earlier\r\n"), 0);
}

struct RefusalCase {
    const char *name;
    std::vector<std::string> args;  // after the program name; "@" stands for the work dir
    int result;
    const char *message;
};

class TrennoxRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Every refusal, and the help request too, prints the full usage text. The result tells them
// apart: 0 for help, -1 for an error.
TEST_P(TrennoxRefusal, MessagesAndResult)
{
    const RefusalCase &c = GetParam();
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::vector<std::string> args{"velto"};
    // Each argument is copied, so putting the work directory in place of the first "@" leaves the
    // shared parameter as it was. The directory is not known when the cases are built.
    for (std::string a : c.args) {
        size_t at = a.find('@');
        if (at != std::string::npos) a.replace(at, 1, dir.path());
        args.push_back(a);
    }
    // Added last, yet it still sends the messages of the earlier arguments to plot.log, where the
    // test reads them.
    args.push_back("-silent");
    EXPECT_EQ(runTrx(args), c.result);
    std::string l = readFile(dir.file("plot.log"));
    EXPECT_NE(l.find(c.message), std::string::npos) << l;
    bool usage = l.find("\r\n\r\nusage is\r\n\r\nvelto input_file [options]") != std::string::npos;
    EXPECT_TRUE(usage);
    EXPECT_NE(l.find("\r\n-debug:poly        run in window break debug mode\r\n\r\n"), std::string::npos);
}

// -h asks for help only as the first argument; behind an input file it is an unknown option.
// Options are compared whole, so -debug:polyx is not taken for -debug:poly.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrennoxRefusal,
    ::testing::Values(RefusalCase{"help", {"-h"}, 0, "\r\n\r\noptions\r\n"},
                      RefusalCase{"helpLater",
                                  {fixture("one_group.gbr"), "-h"},
                                  -1,
                                  "\r\n\r\nerror: unrecognized command line argument: -h\r\n\r\n"},
                      RefusalCase{"prefixIsNotOption",
                                  {fixture("one_group.gbr"), "-debug:polyx"},
                                  -1,
                                  "unrecognized command line argument: -debug:polyx"},
                      RefusalCase{
                          "noInput", {"-fmt:auto"}, -1, "\r\n\r\nvelto: error: no input file specified.\r\n"},
                      RefusalCase{"missing", {"@/none.gbr"}, -1, "velto: error: could not stat "},
                      RefusalCase{"directory", {"@"}, -1, " is not a regular file\r\n"}),
    [](const auto &info) { return std::string(info.param.name); });

// Draws with a macro aperture are an error by default, shown in the result and in the log. The
// same input gives 0 once -macro_draws_ok is passed.
TEST(Trennox, MacroDrawsMakeTheResultNegative)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string log = dir.file("run.log");
    EXPECT_EQ(runTrx({"velto", fixture("macro_draws.gbr"), "-rewrite:" + dir.file("o.gbr"), "-log:" + log}),
              -2);
    std::string l = readFile(log);
    std::string msg = "\r\n\r\nerror: dcode D10 is a MACRO: draw command not supported.\r\n";
    size_t first = l.find(msg);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(l.find(msg, first + 1), std::string::npos);  // reported once
    EXPECT_EQ(
        runTrx({"velto", fixture("macro_draws.gbr"), "-rewrite:" + dir.file("o.gbr"), "-macro_draws_ok"}), 0);
}

TEST(Trennox, ZeroAreaFlashesAreCountedAndReportedOnce)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string log = dir.file("run.log");
    EXPECT_EQ(runTrx({"velto", fixture("zero_area.gbr"), "-rewrite:" + dir.file("o.gbr"), "-log:" + log}),
              -3);
    std::string l = readFile(log);
    std::string msg = "\r\n\r\nwarning: flash with zero area dcode D12 encountered\r\n";
    size_t first = l.find(msg);
    ASSERT_NE(first, std::string::npos);
    // The search resumes one character behind the first match, so a second copy of the warning
    // anywhere in the log would be found.
    EXPECT_EQ(l.find(msg, first + 1), std::string::npos);
}

TEST(Trennox, ArcInRegionContinuesTheSameContour)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string out = dir.file("o.gbr");
    EXPECT_EQ(runTrx({"velto", fixture("region_arc.gbr"), "-rewrite:" + out}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    int g36 = findLine(lines, "G36*");
    ASSERT_GE(g36, 0);
    ASSERT_LT(g36 + 9, int(lines.size()));
    std::vector<std::string> region(lines.begin() + g36, lines.begin() + g36 + 10);
    // The arc stands between straight edges of one contour: from 20000,10000 with I-10000 its
    // centre is 10000,10000 and its radius 10000. G01* must follow it, or the next edges would be
    // read as arcs, and D01 is then stated again.
    EXPECT_EQ(region, (std::vector<std::string>{"G36*", "G01*X0Y0D02*", "X20000D01*", "Y10000*",
                                                "G03X10000Y20000I-10000J0D01*", "G01*", "X0Y10000D01*", "Y0*",
                                                "G37*", "%ADD11C,0.020*%"}));
    EXPECT_EQ(findLine(lines, "G36*", g36 + 1), -1);
}

// Coordinates are read by letter and not by position, and written X first. From 2.3 to 3.6 the
// factor is 1000: Y12000 becomes 12000000, padded to nine digits as 012000000.
TEST(Trennox, ConversionKeepsAYWrittenBeforeX)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("in.gbr"), out = dir.file("out.gbr");
    writeFile(in, "%FSLAX23Y23*%\r\n%MOMM*%\r\n%ADD10C,0.1*%\r\nD10*\r\nY12000X12700D03*\r\n"
                  "M02*\r\n");
    EXPECT_EQ(runTrx({"velto", in, "-fmt:36", "-rewrite:" + out}), 0);
    EXPECT_TRUE(hasLine(crlfLines(readFile(out)), "X012700000Y012000000D03*"));
}

TEST(Trennox, ModeRecordInsideRegionIsKeptBeforeTheArc)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("in.gbr"), out = dir.file("out.gbr");
    writeFile(in, "%FSLAX23Y23*%\r\n%MOIN*%\r\n%ADD10C,0.05*%\r\nD10*\r\nG36*\r\n"
                  "G01X0Y0D02*\r\nX200Y0D01*\r\nG75*\r\nG03X200Y200I0J100D01*\r\n"
                  "X0Y200D01*\r\nG37*\r\nM02*\r\n");
    EXPECT_EQ(runTrx({"velto", in, "-fmt:25", "-rewrite:" + out}), 0);
    std::vector<std::string> lines = crlfLines(readFile(out));
    int g75 = findLine(lines, "G75*");
    int arc = findLine(lines, "G03X0020000Y0020000I0000000J0010000D01*");
    // Both must be found first, as a missing G75 would be -1 and count as standing before the arc.
    ASSERT_GE(g75, 0);
    ASSERT_GE(arc, 0);
    EXPECT_LT(g75, arc);
}

// The input's arc relies on an earlier G03. Build 0 keeps it as an arc and writes the G03 out;
// build 1 joins its end points with a straight edge, so X20000Y0 goes directly to Y10000.
TEST(Trennox, ModalArcInRegionDependsOnTheBuild)
{
    struct Case {
        int engine;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"G36*", "G01*X0Y0D02*", "X20000D01*", "G03X20000Y10000I0J5000D01*", "G01*", "X0Y0D01*", "G37*"}},
        {1, {"G36*", "G01*X0Y0D02*", "X20000D01*", "Y10000*", "X0Y0*", "G37*"}},
    };
    for (const Case &c : cases) {
        vtsupport::TempDir dir("trx-test-");
        ASSERT_TRUE(dir.enter());
        std::string out = dir.file("o.gbr");
        gTrxEngineBuild = c.engine;
        int rc = runTrx({"velto", fixture("region_modal_arc.gbr"), "-rewrite:" + out});
        // The engine build is a global shared by all tests in the program, so it is put back
        // before any check that could leave the test early.
        gTrxEngineBuild = 0;
        EXPECT_EQ(rc, 0);
        std::vector<std::string> lines = crlfLines(readFile(out));
        int g36 = findLine(lines, "G36*");
        ASSERT_GE(g36, 0);
        ASSERT_LE(g36 + int(c.expected.size()), int(lines.size()));
        std::vector<std::string> region(lines.begin() + g36, lines.begin() + g36 + int(c.expected.size()));
        EXPECT_EQ(region, c.expected) << "engine build " << c.engine;
    }
}

// Inputs beyond what trennox tracks: refused with -1 and no output.
struct BoundCase {
    const char *name;
    std::string text;
    bool split;
    const char *message;
    const char *option = nullptr;
};

class TrennoxBound : public ::testing::TestWithParam<BoundCase> {};

// One output kind is requested per case, but the files of both are checked, so a refusal that
// comes after writing has begun is caught as well.
TEST_P(TrennoxBound, RefusedWithoutOutput)
{
    const BoundCase &c = GetParam();
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("in.gbr"), out = dir.file("out.gbr"), log = dir.file("run.log");
    writeFile(in, c.text);
    std::vector<std::string> args{"velto", in, "-log:" + log};
    args.push_back(c.split ? "-split:" + dir.file("s") : "-rewrite:" + out);
    if (c.option) args.push_back(c.option);
    EXPECT_EQ(runTrx(args), -1);
    EXPECT_FALSE(exists(out));
    EXPECT_FALSE(exists(dir.file("s_1.hvx")));
    EXPECT_FALSE(exists(dir.file("s_2.hvx")));
    EXPECT_NE(readFile(log).find(c.message), std::string::npos) << readFile(log);
}

// Shared start of the cases: a valid 2.4 inch file that has already used D10. Each case appends
// the part that is out of bounds.
const std::string HEAD = "%FSLAX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.01*%\r\nD10*\r\nX0Y0D03*\r\n";

// The values sit just past their limits: D-code 10240 against 10239, a name of 128 characters
// against 127. Selecting a number is checked apart from defining one. The incremental case needs
// its own header, since HEAD declares absolute coordinates.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrennoxBound,
    ::testing::Values(BoundCase{"definitionDCode", HEAD + "%ADD10240C,0.02*%\r\nD10*\r\nM02*\r\n", false,
                                "error: dcode in %ADD10240C,0.02*% exceeds 10239"},
                      BoundCase{"selectDCode", HEAD + "%ADD11C,0.02*%\r\nD10240*\r\nM02*\r\n", false,
                                "error: dcode in D10240* exceeds 10239"},
                      BoundCase{"macroName",
                                HEAD + "%AM" + std::string(128, 'M') +
                                    "*1,1,$1,0,0*%\r\n%ADD11C,0.02*%\r\n"
                                    "D11*\r\nM02*\r\n",
                                false, "exceeds 127 characters"},
                      BoundCase{"incrementalRegion",
                                "%FSLIX24Y24*%\r\n%MOIN*%\r\n%ADD10C,0.01*%\r\nD10*\r\nX100Y100D02*\r\n"
                                "G36*\r\nX0Y0D02*\r\nX1000Y0D01*\r\nX0Y1000D01*\r\nG37*\r\n"
                                "%ADD10C,0.02*%\r\nD10*\r\nX0Y0D03*\r\nM02*\r\n",
                                false, "error: region in incremental coordinates is not supported"},
                      // 2.4 to 4.6 multiplies by 100: 9000 inch is past 32 bits.
                      BoundCase{"fixedFormatOverflow", HEAD + "X90000000Y0D02*\r\nX0Y0D01*\r\nM02*\r\n",
                                false, "error: converted coordinate 9000000000 out of range", "-fmt:46"},
                      BoundCase{"splitTail",
                                HEAD + "G04" + std::string(1100, 'c') +
                                    "*\r\n%ADD11C,0.02*%\r\nD11*\r\nM02*\r\n",
                                true, "exceeds 1023 characters"}),
    [](const auto &info) { return std::string(info.param.name); });

// The accepted side of the limit that the macroName case exceeds by one character. The name
// follows the D-code without a separator, so it has to be read in full to be replaced by MACRO1.
TEST(Trennox, MacroNameJustUnderTheLimitIsKept)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("in.gbr"), out = dir.file("out.gbr");
    std::string name(127, 'M');
    writeFile(in, HEAD + "%AM" + name + "*1,1,$1,0,0*%\r\n%ADD11" + name +
                      ",0.5*%\r\nD11*\r\n"
                      "X0Y0D03*\r\nM02*\r\n");
    EXPECT_EQ(runTrx({"velto", in, "-rewrite:" + out}), 0);
    EXPECT_TRUE(hasLine(crlfLines(readFile(out)), "%ADD11MACRO1,0.5*%"));
}

// Redefining D10 makes a rewrite necessary. The over-long record is met during the run, which
// gives 1 and not the -1 of the refusals, and the partly written file must not remain.
TEST(Trennox, OutputWithOverLongRecordIsDeleted)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("in.gbr"), out = dir.file("out.gbr"), log = dir.file("run.log");
    writeFile(in, HEAD + "%ADD10C,0.02*%\r\nD10*\r\nX1Y1D03*\r\nG04" + std::string(TRX_MAX_RECORD, 'x') +
                      "*\r\nM02*\r\n");
    EXPECT_EQ(runTrx({"velto", in, "-rewrite:" + out, "-log:" + log}), 1);
    EXPECT_FALSE(exists(out));
    EXPECT_NE(readFile(log).find("\r\n\r\nerror: GERBER record size exceeds 4194304\r\n\r\n"),
              std::string::npos);
}

TEST(Trennox, OutputWithoutFreeDCodeIsDeleted)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    std::string in = dir.file("in.gbr"), out = dir.file("out.gbr");
    std::string t = "%FSLAX24Y24*%\r\n%MOIN*%\r\n";
    // 10230 numbers from D10 to D10239; one more definition finds none.
    for (int i = 0; i <= TRX_MAX_DCODES - 10; i++) t += "%ADD10C,0.01*%\r\nD10*\r\n";
    writeFile(in, t + "M02*\r\n");
    EXPECT_GT(runTrx({"velto", in, "-rewrite:" + out}), 0);
    EXPECT_FALSE(exists(out));
}

// A link under either log name must not lead the log into its target. The run itself still
// succeeds with 0.
TEST(Trennox, LogsAreNotWrittenThroughSymbolicLinks)
{
    vtsupport::TempDir dir("trx-test-");
    ASSERT_TRUE(dir.enter());
    for (const char *link : {"trennox.log", "plot.log"}) {
        std::string victim = dir.file("victim.txt");
        writeFile(victim, "keep");
        ASSERT_EQ(symlink(victim.c_str(), dir.file(link).c_str()), 0);
        EXPECT_EQ(runTrx({"velto", fixture("one_group.gbr"), "-silent", "-rewrite:o.gbr"}), 0);
        EXPECT_EQ(readFile(victim), "keep") << link;
        // unlink removes the link and not its target. All three names are cleared because symlink
        // fails on an existing name, which would stop the second pass at its assertion.
        unlink(dir.file(link).c_str());
        unlink(dir.file("plot.log").c_str());
        unlink(victim.c_str());
    }
}

}  // namespace
