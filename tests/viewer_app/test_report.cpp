// Report templates: plain and field lines, every field of both reports, formats checked
// against the fields' data (hostile ones written as text, with one warning), the failures
// of the report file, and the report viewer started with the report as one argument.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform_sys/proc_report.h"
#include "tests/viewer_app/drill_test_util.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/report_format.h"

namespace {

using apptest::DrillReportTest;

// setClockTime copies its time from here, so a test picks the hour of a report by filling gClock
// before the report is written.
SYSTEMTIME gClock;
void setClockTime(SYSTEMTIME *t) { *t = gClock; }

// The helpers put a template on disk, write the report through the real functions and hand back
// the file's bytes, so the tests compare whole reports with their line ends. The message boxes
// collected in boxes are not cleared here; a test that counts them clears them first.
class ReportTest : public DrillReportTest {
protected:
    // The layer report from a template of this text.
    std::string layerReport(const std::string &templ, int *rc = nullptr)
    {
        writeTemplate(RPT_LAYER_TEMPLATE, templ);
        // A report warns about unfit formats once. The reset arms that warning again, which lets a
        // test call this in a loop and expect one box for each refused format.
        rptResetWarnings();
        int r = rptWriteLayerReport(out("veltotxt.rpt").c_str());
        if (rc) *rc = r;
        return vtsupport::readFile(out("veltotxt.rpt"));
    }
    std::string drillReport(const std::string &templ, int kind = DRL_EXCELLON)
    {
        writeTemplate(RPT_DRILL_TEMPLATE, templ);
        rptResetWarnings();
        // EXPECT is used because gtest's ASSERT macros need a function returning void. After a
        // failed write the file is still read, and the caller's comparison fails as well.
        EXPECT_EQ(rptWriteDrillReport(out("top.rpt").c_str(), out("top.drl").c_str(), kind), 0);
        return vtsupport::readFile(out("top.rpt"));
    }
};

TEST_F(ReportTest, PlainLinesAreCopiedAndFieldLinesReplaced)
{
    // The 200 characters come back as the first 127. The rest is dropped, not carried into a line
    // of its own, and the line after it is read normally.
    const std::string longLine(200, 'x');
    std::string report = layerReport("plain line\n"
                                     "# a comment without a digit\n"
                                     "#7 has no colon\n"
                                     "#x:not a field either\n"
                                     "#0:%d %s %n written as it stands\r\n"
                                     "#12:%s an unknown field\n"
                                     "#99999999999999999999:%s a field number far too large\n"
                                     "#0099999999999999999999999999:%s\n" +
                                     longLine + "\n" + "last line without its LF");
    // Only '#', digits and a colon make a field line. Field 0 writes its text without formatting,
    // so its percent signs survive; field 12 and the two oversized numbers leave no line at all.
    // Every written line ends in CR LF, whether the template had LF, CR LF or nothing.
    EXPECT_EQ(report, "plain line\r\n"
                      "# a comment without a digit\r\n"
                      "#7 has no colon\r\n"
                      "#x:not a field either\r\n"
                      "%d %s %n written as it stands\r\n" +
                          std::string(127, 'x') + "\r\nlast line without its LF\r\n");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(ReportTest, TimeOfFieldOneOnTheTwelveHourClock)
{
    gRptLocalTime = setClockTime;
    // Hour 0 stays 0 with "am" and is not turned into 12, while 12 is already "pm". From 13 on, 12
    // is taken off, so 23 gives 11 pm.
    struct Case {
        WORD hour;
        const char *text;
    } cases[] = {{0, "03/04/2021 0:05:09 am"},
                 {12, "03/04/2021 12:05:09 pm"},
                 {13, "03/04/2021 1:05:09 pm"},
                 {23, "03/04/2021 11:05:09 pm"},
                 {11, "03/04/2021 11:05:09 am"}};
    for (const Case &c : cases) {
        gClock = SYSTEMTIME{};
        gClock.wYear = 2021;
        gClock.wMonth = 3;
        gClock.wDay = 4;
        gClock.wHour = c.hour;
        gClock.wMinute = 5;
        gClock.wSecond = 9;
        // Field 1 supplies seven values in this order: month, day, year, hour, minute, second and
        // the am/pm text. Month 3 and day 4 differ so that a swap would show.
        EXPECT_EQ(layerReport("#1:%02d/%02d/%04d %d:%02d:%02d %s\n"), std::string(c.text) + "\r\n") << c.hour;
    }
}

TEST_F(ReportTest, JobApertureFileUnitsAndFormat)
{
    std::snprintf(gAptFormat, sizeof gAptFormat, "3.5");
    std::snprintf(gAptUnits, sizeof gAptUnits, "mm");
    // Field 5 stands before field 4 to show that the output follows the template's order, not the
    // field numbers. Field 4 splits "3.5" into the two numbers 3 and 5.
    EXPECT_EQ(layerReport("#2:job %s\n#3:apt %s\n#5:units %s\n#4:format %d.%d\n"),
              "job " + dir.file("board.job") + "\r\napt " + dir.file("board.apt") +
                  "\r\nunits mm\r\nformat 3.5\r\n");
}

TEST_F(ReportTest, LayerLinesWithLongNamesShownFlagsAndPolarities)
{
    // 56 letters and ".gbr" make 60 characters, too long to be shown whole. The slots filled below
    // leave gaps at 1, 3 and 4, which must give no lines.
    const std::string name60 = std::string(56, 'n') + ".gbr";
    struct Layer {
        int index;
        std::string path;
        int shown, polarity;
    } layers[] = {{0, "/data/" + name60, 1, POLARITY_PAINT},
                  {2, "/data/short.gbr", 0, POLARITY_SCRATCH},
                  {5, "rel/neg.gbr", 1, POLARITY_NEGATIVE}};
    for (const Layer &l : layers) {
        std::snprintf(gLayerTable[l.index].path, LAYER_PATH_BYTES, "%s", l.path.c_str());
        gLayerTable[l.index].shown = l.shown;
        gLayerTable[l.index].polarity = l.polarity;
    }
    // Directories are dropped from the names. The long name keeps its last 55 characters behind
    // three dots, 58 in all, so its extension stays readable.
    EXPECT_EQ(layerReport("#6:[%s] %s %s\n"),
              "[..." + name60.substr(5) +
                  "] ON PAINT\r\n[short.gbr] OFF SCRATCH\r\n[neg.gbr] ON NEGATIVE\r\n");
    EXPECT_EQ(name60.substr(5).size(), 55u);
}

TEST_F(ReportTest, ApertureLinesOfTheUsedSlots)
{
    // The arguments after the shape are the two sizes, the tool number and the drill size. Tool 0
    // means no tool, so D11 ends with two empty texts.
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    setAperture(11, "Rect", 0.02, 0.03, 0, 0);
    setAperture(12, "Custom", 0.5, 0, 0, 0);
    setAperture(13, "Oblong", 0.04, 0.02, 12, 0.5);
    setAperture(14, "Round", 0.1, 0.1, 2, 0.1);  // not used by a layer: no line
    // Records and gAptUsed are indexed by the D-code less 10, so D16 is slot 6. D15 gets no record
    // but is marked as used below, which gives the "Undefined" line.
    aptSetRecord(HWND(), 16 - 10, "Extended", 0, 0, nullptr);
    for (int d : {10, 11, 12, 13, 15, 16}) gAptUsed[d - 10] = 1;
    // The shape decides which sizes are printed: one for Round, two for Rect and Oblong, none for
    // Custom even though its width is 0.5. Missing values are passed as empty texts, so one format
    // serves all the shapes.
    EXPECT_EQ(layerReport("#7:D%d|%s|%s|%s|%s|%s\n"), "D10|Round|0.0100000||T01|0.0125000\r\n"
                                                      "D11|Rect|0.0200000|0.0300000||\r\n"
                                                      "D12|Custom||||\r\n"
                                                      "D13|Oblong|0.0400000|0.0200000|T12|0.5000000\r\n"
                                                      "D15|Undefined||||\r\n"
                                                      "D16|Multiple Definitions||||\r\n");
}

// Formats from the user's file are checked against the field's data before they are used.
TEST_F(ReportTest, FormatsThatDoNotFitAreWrittenAsTextWithOneWarning)
{
    // A refused format appears exactly as typed, with its percent signs. Too many conversions, a
    // wrong type, a '*' or a width or precision of 1000 are each enough to refuse it. Using fewer
    // values than the field has is accepted: "%d" alone prints just the 2 of field 4.
    struct Case {
        const char *line;  // field 2 takes one text, field 4 two numbers
        std::string written;
        bool refused;
    } cases[] = {
        {"#2:%n", "%n", true},
        {"#4:%s", "%s", true},
        {"#4:%*d", "%*d", true},
        {"#4:%.*d", "%.*d", true},
        {"#4:%99999d", "%99999d", true},
        {"#4:%1000d", "%1000d", true},
        {"#4:%.1000d", "%.1000d", true},
        {"#4:%d %d %d", "%d %d %d", true},
        {"#2:%1$s", "%1$s", true},
        {"#2:%ls", "%ls", true},
        {"#2:100%", "100%", true},
        {"#4:%f", "%f", true},
        {"#4:%c", "%c", true},
        {"#4:%lld%", "%lld%", true},
        {"#2:%d", "%d", true},
        {"#4:%#d", "%#d", true},
        {"#2:%05s", "%05s", true},
        {"#4:%-3d|%+05d|%%", "2  |+0004|%", false},
        {"#4:%x %o", "2 4", false},
        {"#4:%#X %#o", "0X2 04", false},
        {"#4:%u %i", "2 4", false},
        {"#4:%ld %hhd", "2 4", false},
        {"#4:%lld %hu", "2 4", false},
        {"#4:%d", "2", false},
        {"#4:", "", false},
        {"#2:%.3s|", "/tm|", false},
        {"#2:%-6.2s|", "/t    |", false},
    };
    // Field 4 now supplies 2 and 4, so "%-3d|%+05d|%%" gives "2  |+0004|%": the 2 padded on the
    // right, the 4 with its sign and zeros up to five characters.
    std::snprintf(gAptFormat, sizeof gAptFormat, "2.4");
    for (const Case &c : cases) {
        // The boxes are emptied for each case, because the count below must be this case's own:
        // one if refused, none otherwise.
        boxes.clear();
        EXPECT_EQ(layerReport(std::string(c.line) + "\n"), c.written + "\r\n") << c.line;
        EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u) << c.line;
    }
    // The widest accepted conversion is written whole; many bad fields warn once.
    EXPECT_EQ(layerReport("#4:%999d\n"), std::string(998, ' ') + "2\r\n");
    boxes.clear();
    // Three different fields are refused within one report, yet only one box appears, since the
    // warning is armed once for a whole report.
    EXPECT_EQ(layerReport("#2:%n\n#4:%s %s\n#6:%d\n"), "%n\r\n%s %s\r\n%d\r\n");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(ReportTest, FormatCheckTable)
{
    // In kinds, true stands for a text and false for a number, in the order the conversions take
    // them. Texts accept '-', a width and a precision but no other flag tried here and no length
    // modifier. Numbers accept '#' with x but not with d.
    struct Case {
        const char *format;
        std::vector<bool> kinds;
        bool fits;
    } cases[] = {
        {"%d", {false}, true},
        {"%d", {true}, false},
        {"%s", {false}, false},
        {"%s%d", {true, false}, true},
        {"%d%s", {true, false}, false},
        {"", {}, true},
        {"%%", {}, true},
        {"%d", {}, false},
        {"a%-+ 0999.999lld", {false}, true},
        {"%#x", {false}, true},
        {"%#d", {false}, false},
        {"%-5s", {true}, true},
        {"%+s", {true}, false},
        {"% s", {true}, false},
        {"%#s", {true}, false},
        {"%hhs", {true}, false},
        {"%lls", {true}, false},
        {"%Lf", {false}, false},
        {"%zd", {false}, false},
        {"%jd", {false}, false},
        {"%p", {false}, false},
        {"%n", {false}, false},
        {"%hn", {false}, false},
        {"%0*d", {false, false}, false},
        {"%", {}, false},
        {"%5", {false}, false},
        {"%lll", {false}, false},
    };
    for (const Case &c : cases) EXPECT_EQ(rptFormatFits(c.format, c.kinds), c.fits) << c.format;
    std::string out;
    // The precision cuts before the width pads: "xyz" becomes "x", then four spaces are put in
    // front to reach five characters.
    EXPECT_TRUE(rptFormatValues("%s=%5.1s", {RptValue::str("ab"), RptValue::str("xyz")}, &out));
    EXPECT_EQ(out, "ab=    x");
    // Five empty texts padded to 999 ask for 4995 characters. The output ends at
    // RPT_FORMAT_OUTPUT_MAX, and reaching that limit still returns true.
    EXPECT_TRUE(
        rptFormatValues("%999s%999s%999s%999s%999s", std::vector<RptValue>(5, RptValue::str("")), &out));
    EXPECT_EQ(out.size(), RPT_FORMAT_OUTPUT_MAX);
    // A number offered to %s is refused, and out is emptied as well, so the long text of the
    // previous call cannot be taken for a result.
    EXPECT_FALSE(rptFormatValues("%s", {RptValue::num(3)}, &out));
    EXPECT_TRUE(out.empty());
}

TEST_F(ReportTest, DrillReportFields)
{
    // The tool tables must exist before the sizes and hit counts are stored in them; the test
    // frees them at its end.
    drlAllocToolTables();
    gDrlZeroSuppress = 0;
    // Slot 0 is tool T01, and sizes count in ten-thousandths: 125 is printed as .0125 and 10000 as
    // 1.0000.
    gDrlToolSize[0] = 125;
    gDrlHitCount[0] = 3;
    gDrlToolSize[2] = 10000;
    gDrlHitCount[2] = 1;
    gDrlToolSize[1] = 400;                                                         // no hits: no line
    for (int d = 10; d < 17; ++d) setAperture(d, "Round", 0.01, 0.01, 1, 0.0125);  // 7 D-codes
    for (int d = 20; d < 32; ++d) setAperture(d, "Round", 0.01, 0.01, 3, 1.0);     // 12 D-codes
    setAperture(40, "Round", 0.01, 0.01, 2, 0.04);
    // Field 9 prints nothing where it stands; it sets the format of the continuation lines. It
    // therefore has to come before field 8, which writes the tools.
    const std::string templ = "#0:DRILL\n#9:  +%s\n#8:T%02d %s %d %s\n#4:%s / %s\n#6:file %s\n#7:kind %s\n";
    // A line holds six D-codes. The seven of T01 leave D16 for one continuation, while the twelve
    // of T03 fill two lines exactly and no empty third one follows. T02 has D40 but no hits, so it
    // is absent.
    EXPECT_EQ(drillReport(templ), "DRILL\r\n"
                                  "T01 .0125 3 D10,D11,D12,D13,D14,D15\r\n"
                                  "  +D16\r\n"
                                  "T03 1.0000 1 D20,D21,D22,D23,D24,D25\r\n"
                                  "  +D26,D27,D28,D29,D30,D31\r\n"
                                  "2.4 / No Zero Suppressed\r\n"
                                  "file " +
                                      out("top.drl") + "\r\nkind Excellon Format Two\r\n");
    // With the units set to MM the format reads 3.3 instead of 2.4, and the zero suppression text
    // changes with its flag.
    gDrlZeroSuppress = 1;
    std::snprintf(gAptUnits, sizeof gAptUnits, "MM");
    EXPECT_EQ(drillReport("#4:%s / %s\n#7:%s\n", DRL_TABLE), "3.3 / Leading Zeros Suppressed\r\nTable\r\n");
    // Without a field 9 before it, field 8's continuation lines take the empty format.
    EXPECT_EQ(drillReport("#8:T%02d %s\n#9:late %s\n"), "T01 .0125\r\n\r\nT03 1.0000\r\n\r\n");
    // A field 9 that does not fit is written as text; the continuations stay empty.
    boxes.clear();
    EXPECT_EQ(drillReport("#9:%d\n#8:T%02d\n"), "%d\r\nT01\r\n\r\nT03\r\n\r\n");
    EXPECT_EQ(boxes.size(), 1u);
    drlFreeToolTables();
}

TEST_F(ReportTest, DcodeListsOfATool)
{
    // Eight D-codes belong to tool 4. D11 lies between them but belongs to tool 5, so the list has
    // to pass over it.
    for (int d : {10, 12, 15, 17, 18, 19, 30, 31}) setAperture(d, "Round", 0.01, 0.01, 4, 0.02);
    setAperture(11, "Round", 0.01, 0.01, 5, 0.02);
    int total = -1;
    std::string list;
    // The last two numbers are how many D-codes to list and how many to skip. The total counts all
    // eight of the tool, not the six listed.
    rptFormatDcodeList(4, &total, 6, 0, &list);
    EXPECT_EQ(list, "D10,D12,D15,D17,D18,D19");
    EXPECT_EQ(total, 8);
    // Skipping six leaves D30 and D31. The total may be null, and skipping twelve, past the end,
    // gives an empty list.
    rptFormatDcodeList(4, nullptr, 6, 6, &list);
    EXPECT_EQ(list, "D30,D31");
    rptFormatDcodeList(4, nullptr, 6, 12, &list);
    EXPECT_EQ(list, "");
    // A tool without D-codes still sets the total, so the 8 left from the first call becomes 0.
    rptFormatDcodeList(6, &total, 6, 0, &list);
    EXPECT_EQ(list, "");
    EXPECT_EQ(total, 0);
}

TEST_F(ReportTest, MissingTemplateGivesAnEmptyReportAndCreatesNothing)
{
    int rc = -1;
    // This first report leaves "x" in the file. The run without a template must then empty that
    // file, not leave the old text in it.
    EXPECT_EQ(layerReport("x\n"), "x\r\n");
    std::filesystem::remove(programDir + "/" + RPT_LAYER_TEMPLATE);
    rptResetWarnings();
    // The report function is called directly, since layerReport() would write the template again.
    // A missing template is no failure: the result is 0.
    rc = rptWriteLayerReport(out("veltotxt.rpt").c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(vtsupport::exists(out("veltotxt.rpt")));
    EXPECT_EQ(vtsupport::readFile(out("veltotxt.rpt")), "");
    EXPECT_TRUE(std::filesystem::is_empty(programDir)) << "a template was created beside the program";
    EXPECT_EQ(rptOpenTemplate("", out("x.rpt").c_str()), 1);
}

TEST_F(ReportTest, ReportThatCannotBeWrittenIsNotLeft)
{
    writeTemplate(RPT_LAYER_TEMPLATE, "one\ntwo\n");
    EXPECT_EQ(rptWriteLayerReport(dir.file("no-such-dir/veltotxt.rpt").c_str()), 1);
    // The template opens here but the report path is a directory, which gives 2; a template that
    // cannot be opened gives 1.
    EXPECT_EQ(rptOpenTemplate((programDir + "/" + RPT_LAYER_TEMPLATE).c_str(), outDir.c_str()), 2);
    // Every write fails on a full device: the report (here the link to it) is removed.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // Opening /dev/full succeeds and only the writing fails, so this reaches the failure after the
    // report is open. The link lets the removal take away a name in the output directory and not
    // the device.
    ASSERT_EQ(symlink("/dev/full", out("full.rpt").c_str()), 0);
    EXPECT_EQ(rptWriteLayerReport(out("full.rpt").c_str()), 1);
    EXPECT_FALSE(vtsupport::exists(out("full.rpt")));
}

// ---- the report viewer -------------------------------------------------------------------------

std::string childProgram() { return std::string(VELTO_TEST_BIN_DIR) + "/velto_test_child"; }

// The viewer runs on its own, so its record is polled every 20 ms. On a timeout the result has ok
// false, which callers must check before using argv.
ChildReport waitForReport(const std::string &path, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        ChildReport r = childReadReport(path);
        if (r.ok) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return childReadReport(path);
}

TEST_F(ReportTest, ViewerGetsThePathAsOneArgumentWhateverItHolds)
{
    ASSERT_TRUE(vtsupport::exists(childProgram()));
    // Spaces, quotes and a literal $R in the directory name show that the path is neither split
    // nor searched for $R again once it has been put into the command.
    const std::string odd = dir.file("out \"quoted\" $R dir");
    std::filesystem::create_directories(odd);
    const std::string record = dir.file("viewer.rec");
    // $R stands once inside a word and once alone. Both places must receive the whole path, and
    // "pre" and "post" must stay joined to it.
    std::snprintf(gReportExec, sizeof gReportExec, "\"%s\" --out \"%s\" pre$Rpost $R", childProgram().c_str(),
                  record.c_str());
    const std::string report = odd + "/a b.rpt";
    EXPECT_EQ(rptStartViewer(report.c_str()), 33u);
    ChildReport r = waitForReport(record);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.argv,
              (std::vector<std::string>{childProgram(), "--out", record, "pre" + report + "post", report}));
}

TEST_F(ReportTest, ToolsReportShowsTheReportOrSaysItWasNotWritten)
{
    const std::string record = dir.file("viewer.rec");
    std::snprintf(gReportExec, sizeof gReportExec, "\"%s\" --out \"%s\" $R", childProgram().c_str(),
                  record.c_str());
    writeTemplate(RPT_LAYER_TEMPLATE, "#0:REPORT\n");
    // An output directory that does not exist: said, and no viewer on an old file.
    apptest::resetCopy(gOutDir, dir.file("missing-out"));
    rptReportCommand(HWND());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The report " + dir.file("missing-out/veltotxt.rpt") + " could not be written.");
    // The viewer would start without being waited for, so its record could be missing just because
    // it is late. The pause gives a wrongly started viewer time to write one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(vtsupport::exists(record));
    apptest::resetCopy(gOutDir, outDir);
    rptReportCommand(HWND());
    EXPECT_EQ(vtsupport::readFile(out("veltotxt.rpt")), "REPORT\r\n");
    ChildReport r = waitForReport(record);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.argv.back(), out("veltotxt.rpt"));
    // The count is still the one box of the failed report, so the successful one showed no
    // message.
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
