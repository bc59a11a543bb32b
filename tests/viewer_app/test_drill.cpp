// Drill output over layers loaded by the real loader: the Excellon and X-Y table lines, units
// and scales, step-and-repeat blocks, the names of the files, what goes wrong (each said in
// the run's one warning), and the drill sorter started on each file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/dialog.h"
#include "tests/viewer_app/drill_test_util.h"
#include "viewer/app/app_settings.h"

namespace {

using apptest::DrillReportTest;

// Loads small Gerber layers, writes their drill files and compares these byte for byte, along with
// the tool counts, the reports and the text of the message boxes. A test first defines apertures
// with a tool number and a drill diameter, then adds layers, then calls run(), which loads them
// before writing. Results are read from the output directory and from globals indexed by layer.
// Two further fixtures build on this one: one drives the dialog's Report button with a child
// program standing in for the viewer, the other starts the sorter and reads back the arguments it
// recorded.
const std::string HEADER_INCH = "M48\r\nINCH,TZ\r\nFMAT,2\r\n%\r\nM72\r\nG05\r\n";
const std::string HEADER_METRIC = "M48\r\nMETRIC,TZ\r\nFMAT,2\r\n%\r\nM71\r\nG05\r\n";

// After run() has loaded the layers, a test may call drlWriteDrillFiles() directly to write them
// again in another kind; nothing is loaded anew, and the new file replaces one of the same name.
class DrillTest : public DrillReportTest {
protected:
    // Runs the drill output after loading; the message boxes of the load are not the run's.
    int run(int kind)
    {
        load();
        boxes.clear();
        return drlWriteDrillFiles(kind);
    }
};

TEST_F(DrillTest, InchJobExcellonWithAndWithoutZeroSuppression)
{
    // The last two arguments are the tool number and the drill diameter. The diameter, 0.0125, is
    // what reaches the file as T01C.0125; the aperture's size of 0.01 does not appear there.
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    setAperture(11, "Round", 0.04, 0.04, 2, 0.04);
    // The closing D02 is a move without a flash, so it must leave no hit at 0,0.
    addLayer(0, "board/top.gbr", "D10*\nX1000Y2000D03*\nD11*\nX-500Y30000D03*\nX0Y0D02*\nM02*\n");
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    EXPECT_EQ(vtsupport::readFile(out("top.drl")),
              HEADER_INCH + "T01C.0125\r\nX1000Y2000\r\nT02C.0400\r\nX-500Y30000\r\nM30\r\n");
    EXPECT_EQ(gDrlToolCount[0], 2);
    EXPECT_EQ(gDrlKind, DRL_EXCELLON);
    EXPECT_EQ(gDrlFileName[0], "top.drl");
    EXPECT_TRUE(gDrlReportWritten[0]);
    EXPECT_TRUE(vtsupport::exists(out("top.rpt")));  // from an empty report: no template here
    EXPECT_TRUE(boxes.empty());

    // Without zero suppression a coordinate fills six places and a minus sign takes one of them:
    // 1000 becomes 001000, and -500 becomes -00500.
    EXPECT_EQ(drlWriteDrillFiles(DRL_EXCELLON_NOZERO), 0);
    EXPECT_EQ(vtsupport::readFile(out("top.drl")),
              HEADER_INCH + "T01C.0125\r\nX001000Y002000\r\nT02C.0400\r\nX-00500Y030000\r\nM30\r\n");
    // The variant without suppression is not remembered as a kind of its own: gDrlKind stays
    // DRL_EXCELLON and gDrlZeroSuppress carries the difference.
    EXPECT_EQ(gDrlKind, DRL_EXCELLON);
    EXPECT_EQ(gDrlZeroSuppress, 0);
}

TEST_F(DrillTest, LayerWithoutToolsGetsHeaderAndEndOnly)
{
    // Tool number 0 means that the aperture has no drill tool, so its two flashes give neither a
    // tool line nor hits, yet the file is still made.
    setAperture(10, "Round", 0.01, 0.01, 0, 0);
    addLayer(3, "pads.gbr", "D10*\nX1000Y1000D03*\nX2000Y1000D03*\nM02*\n");
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    EXPECT_EQ(vtsupport::readFile(out("pads.drl")), HEADER_INCH + "M30\r\n");
    EXPECT_EQ(gDrlToolCount[3], 0);
}

TEST_F(DrillTest, XyTableLines)
{
    setAperture(12, "Round", 0.01, 0.01, 3, 0.05);
    setAperture(13, "Round", 0.01, 0.01, 11, 0.1);
    addLayer(0, "top.gbr", "D12*\nX12345Y500D03*\nD13*\nX-20000Y123456D03*\nM02*\n");
    EXPECT_EQ(run(DRL_TABLE), 0);
    // The tool is padded to two places and the coordinates to seven with four decimals. X12345 in
    // a format with four decimals is 1.2345; the minus sign of -2.0000 uses up the padding.
    EXPECT_EQ(vtsupport::readFile(out("top.tbl")), " 3  1.2345  0.0500\r\n11 -2.0000 12.3456\r\n");
    EXPECT_EQ(gDrlFileName[0], "top.tbl");
    EXPECT_EQ(gDrlToolCount[0], 2);
    EXPECT_TRUE(boxes.empty()) << "no drill sorter installed: nothing is said";
}

TEST_F(DrillTest, MetricJob)
{
    setAperture(10, "Round", 1.0, 1.0, 1, 0.8);  // (a record made without a database resets the format)
    // Units and format have to be set after setAperture(), which would put them back, and before
    // the load, which reads the coordinates by them.
    std::snprintf(gAptUnits, sizeof gAptUnits, "mm");
    std::snprintf(gAptFormat, sizeof gAptFormat, "3.3");
    addLayer(0, "m.gbr", "D10*\nX12345Y2000D03*\nM02*\n");
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    // With three decimals X12345 is 12.345 mm, and the metric output also counts in thousandths,
    // so the digits pass unchanged. The tool's 0.8 mm is still written with four decimals.
    EXPECT_EQ(vtsupport::readFile(out("m.drl")), HEADER_METRIC + "T01C.8000\r\nX12345Y2000\r\nM30\r\n");
    EXPECT_EQ(drlWriteDrillFiles(DRL_EXCELLON_NOZERO), 0);
    EXPECT_EQ(vtsupport::readFile(out("m.drl")), HEADER_METRIC + "T01C.8000\r\nX012345Y002000\r\nM30\r\n");
}

// Each layer is scaled from its own library's units into the header's unit.
TEST_F(DrillTest, HitsScaledFromEachLibrarysUnits)
{
    // Inch output counts in 1/10000 inch and metric output in 1/1000 mm. X12345 in 2.5 is 0.12345
    // inch, or 1234.5 steps, rounded to 1235. X25400 in 3.3 is 25.4 mm, which is 1 inch or 10000
    // steps. Y1 in 3.2 is 0.01 mm, or 10 steps.
    struct Case {
        const char *loadUnits, *format, *headerUnits;
        std::string flash, hit;
    } cases[] = {
        // More decimals than the output has: rounded half away from zero, not all 0.
        {"inch", "2.5", "inch", "X12345Y-12345D03*", "X1235Y-1235"},
        {"inch", "2.6", "inch", "X1000000Y49D03*", "X10000Y0"},
        // Data in millimetres under an inch header, and the other way round.
        {"mm", "3.3", "inch", "X25400Y12700D03*", "X10000Y5000"},
        {"inch", "2.4", "mm", "X10000Y-5000D03*", "X25400Y-12700"},
        {"mm", "3.2", "mm", "X2540Y1D03*", "X25400Y10"},
    };
    for (const Case &c : cases) {
        // Each case needs an empty database and layer table, or the library loaded for the case
        // before, with its units, would still be there.
        ldbFreeAll();
        ldbInit();
        clearLayers();
        setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
        std::snprintf(gAptUnits, sizeof gAptUnits, "%s", c.loadUnits);
        std::snprintf(gAptFormat, sizeof gAptFormat, "%s", c.format);
        addLayer(0, "s.gbr", std::string("D10*\n") + c.flash + "\nM02*\n");
        load();
        // Changed after the load, so the library keeps the units it was read in while the header
        // takes the new ones; the hits then have to be converted between the two.
        std::snprintf(gAptUnits, sizeof gAptUnits, "%s", c.headerUnits);
        EXPECT_EQ(drlWriteDrillFiles(DRL_EXCELLON), 0);
        const std::string file = vtsupport::readFile(out("s.drl"));
        // The line ends on both sides make this match a whole line, so X1235Y-1235 cannot be found
        // inside a longer number.
        EXPECT_NE(file.find("\r\n" + c.hit + "\r\n"), std::string::npos)
            << c.loadUnits << " " << c.format << ": " << file;
    }
}

TEST_F(DrillTest, StepAndRepeatBlocksAreDrilledInEveryRepeat)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    setAperture(11, "Round", 0.02, 0.02, 2, 0.02);
    // The block is repeated 2 by 2 with steps of 0.5 and 0.25, so the one flash of D11 gives four
    // hits, with x stepping fastest. Hits keep the order of the data: tool 1 comes back after the
    // block instead of being gathered with its first hit.
    addLayer(0, "sr.gbr",
             "D10*\nX1000Y1000D03*\n%SRX2Y2I0.5J0.25*%\nD11*\nX0Y0D03*\n%SR*%\nD10*\nX9000Y9000D03*\nM02*\n");
    EXPECT_EQ(run(DRL_TABLE), 0);
    EXPECT_EQ(vtsupport::readFile(out("sr.tbl")), " 1  0.1000  0.1000\r\n"
                                                  " 2  0.0000  0.0000\r\n"
                                                  " 2  0.5000  0.0000\r\n"
                                                  " 2  0.0000  0.2500\r\n"
                                                  " 2  0.5000  0.2500\r\n"
                                                  " 1  0.9000  0.9000\r\n");
}

TEST_F(DrillTest, UndefinedApertureSkipsOnlyItsFlashesWithOneWarning)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    setAperture(11, "Round", 0.01, 0.01, 2, 0.02);
    // D12 has no aperture and is flashed twice in this layer, with defined flashes before, between
    // and after, which shows that skipping it does not upset the selection of the others.
    addLayer(0, "a.gbr",
             "D10*\nX100Y100D03*\nD12*\nX200Y200D03*\nD10*\nX300Y300D03*\nD12*\nX400Y400D03*\n"
             "D11*\nX500Y500D03*\nM02*\n");
    addLayer(1, "b.gbr", "D12*\nX1Y1D03*\nD11*\nX600Y600D03*\nM02*\n");
    EXPECT_EQ(run(DRL_TABLE), 0);
    EXPECT_EQ(vtsupport::readFile(out("a.tbl")),
              " 1  0.0100  0.0100\r\n 1  0.0300  0.0300\r\n 2  0.0500  0.0500\r\n");
    EXPECT_EQ(vtsupport::readFile(out("b.tbl")), " 2  0.0600  0.0600\r\n");
    // One box serves the whole run, with one line per layer and D-code however many flashes were
    // skipped. The layer numbers in it count from 1, while the table's indices count from 0.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The drill output did not go as asked:\n"
                        "Layer 1 (a.gbr): D12 is not defined; its flashes are not drilled.\n"
                        "Layer 2 (b.gbr): D12 is not defined; its flashes are not drilled.");
}

TEST_F(DrillTest, ToolWithoutAPositiveDiameterIsNotWritten)
{
    // Zero and a negative diameter are both refused. Unlike tool number 0, a tool number with no
    // usable diameter is reported.
    setAperture(10, "Round", 0.01, 0.01, 1, 0);
    setAperture(11, "Round", 0.01, 0.01, 2, -0.0125);
    setAperture(12, "Round", 0.01, 0.01, 3, 0.03);
    addLayer(0, "a.gbr",
             "D10*\nX100Y100D03*\nD11*\nX200Y200D03*\nD12*\nX300Y300D03*\nD11*\nX1Y1D03*\nM02*\n");
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    // The remaining tool keeps its own number, T03; tools are not renumbered when others drop out.
    // D11 is selected twice but reported once.
    EXPECT_EQ(vtsupport::readFile(out("a.drl")), HEADER_INCH + "T03C.0300\r\nX300Y300\r\nM30\r\n");
    EXPECT_EQ(gDrlToolCount[0], 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The drill output did not go as asked:\n"
                        "Layer 1 (a.gbr): tool T01 of D10 has no drill diameter above 0; it is not drilled.\n"
                        "Layer 1 (a.gbr): tool T02 of D11 has no drill diameter above 0; it is not drilled.");
}

TEST_F(DrillTest, LayersOfTheSameNameGetNamesOfTheirOwn)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    addLayer(0, "a/top.gbr", "D10*\nX100Y100D03*\nM02*\n");
    addLayer(1, "b/top.gbr", "D10*\nX200Y200D03*\nM02*\n");
    // The extension is dropped before names are compared, so top.art collides with the two top.gbr
    // layers and becomes top_3.
    addLayer(2, "c/top.art", "D10*\nX300Y300D03*\nM02*\n");
    // Its own name, top_2, was already given to layer 1, so a suffix is added to the full stem:
    // top_2_2.
    addLayer(4, "d/top_2.gbr", "D10*\nX400Y400D03*\nM02*\n");
    addLayer(5, "e/hidden.gbr", "D10*\nX1Y1D03*\nM02*\n");
    // A hidden layer takes no part in the run and gets no file name, as checked at the end.
    gLayerTable[5].shown = 0;
    EXPECT_EQ(run(DRL_TABLE), 0);
    const char *expected[][2] = {{"top.tbl", " 1  0.0100  0.0100\r\n"},
                                 {"top_2.tbl", " 1  0.0200  0.0200\r\n"},
                                 {"top_3.tbl", " 1  0.0300  0.0300\r\n"},
                                 {"top_2_2.tbl", " 1  0.0400  0.0400\r\n"}};
    // Layer 3 is empty, so the position in the expected list is not the layer's index.
    const int layers[] = {0, 1, 2, 4};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(gDrlFileName[layers[k]], expected[k][0]);
        EXPECT_EQ(vtsupport::readFile(out(expected[k][0])), expected[k][1]) << expected[k][0];
        // Cuts the four characters of ".tbl": drill file and report share the stem, so a suffix
        // such as _2 must show up in both names.
        std::string report =
            std::string(expected[k][0]).substr(0, std::string(expected[k][0]).size() - 4) + ".rpt";
        EXPECT_EQ(gDrlReportPath[layers[k]], out(report));
        EXPECT_TRUE(vtsupport::exists(out(report))) << report;
    }
    EXPECT_EQ(gDrlFileName[5], "");
    EXPECT_FALSE(vtsupport::exists(out("hidden.tbl")));
}

TEST_F(DrillTest, DrillOrReportPathOfAnInputFileIsRefused)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    const std::string layer = "D10*\nX100Y100D03*\nM02*\n";
    // The layer itself lies in the output directory under the name its drill file would get, so
    // writing would destroy the input.
    addLayer(0, "out/x.drl", layer);
    // Here the clash is with the report: y.drl would be free, but its report y.rpt is the layer.
    // Both are held back, so no drill file is left without its report.
    addLayer(1, "out/y.rpt", layer);
    addLayer(2, "z.gbr", layer);
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    EXPECT_EQ(vtsupport::readFile(out("x.drl")), layer);
    EXPECT_EQ(vtsupport::readFile(out("y.rpt")), layer);
    EXPECT_FALSE(vtsupport::exists(out("y.drl")));
    EXPECT_TRUE(vtsupport::exists(out("z.drl")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(
        boxes[0].find("Layer 1 (x.drl): " + out("x.drl") + " or its report would replace an input file"),
        std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("Layer 2 (y.rpt): " + out("y.drl")), std::string::npos) << boxes[0];
    EXPECT_TRUE(gDrlReportPath[0].empty());
}

TEST_F(DrillTest, FileThatCannotBeCreatedIsReportedAndTheOthersAreWritten)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    addLayer(0, "a.gbr", "D10*\nX100Y100D03*\nM02*\n");
    addLayer(1, "b.gbr", "D10*\nX200Y200D03*\nM02*\n");
    std::filesystem::create_directories(out("a.drl"));  // a directory stands under the name
    // The failure code is returned although layer 1 was written; it says that some file could not
    // be created, not that the run stopped.
    EXPECT_EQ(run(DRL_EXCELLON), DRL_CREATE_FAILED);
    EXPECT_EQ(vtsupport::readFile(out("b.drl")), HEADER_INCH + "T01C.0125\r\nX200Y200\r\nM30\r\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "The drill output did not go as asked:\nCannot create the drill file " + out("a.drl") + ".");
    // The path of the report stays empty for the failed layer, while its file name is kept.
    EXPECT_TRUE(gDrlReportPath[0].empty());
    EXPECT_EQ(gDrlFileName[0], "a.drl");

    // An output directory that does not exist: every layer is named.
    apptest::resetCopy(gOutDir, dir.file("no-such-dir"));
    // Drops the first run's warning, so the count below is that of the second run alone.
    boxes.clear();
    EXPECT_EQ(drlWriteDrillFiles(DRL_TABLE), DRL_CREATE_FAILED);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The drill output did not go as asked:\nCannot create the drill file " +
                            dir.file("no-such-dir/a.tbl") + ".\nCannot create the drill file " +
                            dir.file("no-such-dir/b.tbl") + ".");
}

TEST_F(DrillTest, WriteFailureRemovesTheDrillFile)
{
    // The device is particular to the platform, so the test is skipped where it is absent or not
    // writable.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    addLayer(0, "a.gbr", "D10*\nX100Y100D03*\nM02*\n");
    addLayer(1, "b.gbr", "D10*\nX200Y200D03*\nM02*\n");
    // Opening through the link succeeds and the failure comes only with the writing, which takes
    // another path than a file that cannot be created: the run returns 0 here.
    ASSERT_EQ(symlink("/dev/full", out("a.drl").c_str()), 0);  // every write fails there
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    // The device at the end of the link exists, so a negative answer means that the link itself
    // was removed.
    EXPECT_FALSE(vtsupport::exists(out("a.drl")));
    EXPECT_EQ(vtsupport::readFile(out("b.drl")), HEADER_INCH + "T01C.0125\r\nX200Y200\r\nM30\r\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The drill output did not go as asked:\nThe drill file " + out("a.drl") +
                            " could not be written; it was removed.");
}

// ---- the dialog's Report -----------------------------------------------------------------------

class DrillDialogTest : public DrillTest {
protected:
    void SetUp() override
    {
        DrillTest::SetUp();
        record = dir.file("viewer.rec");
        // The child program writes its record file when it is started, so the existence of that
        // file tells that the viewer command ran. The program's path is quoted because it may hold
        // spaces.
        std::snprintf(gReportExec, sizeof gReportExec, "\"%s/velto_test_child\" --out \"%s\" $R",
                      VELTO_TEST_BIN_DIR, record.c_str());
        setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
        addLayer(0, "a.gbr", "D10*\nX100Y100D03*\nM02*\n");
        addLayer(1, "b.gbr", "D10*\nX200Y200D03*\nM02*\n");
    }
    void TearDown() override
    {
        // The window is destroyed while the fixture's state still stands, before the base class
        // takes it down. A test that opened no dialog leaves the handle null.
        if (dialog) DestroyWindow(dialog);
        DrillTest::TearDown();
    }
    // The dialog as the run leaves it, shown without its own loop.
    HWND open()
    {
        // Created modeless, so the call returns at once and the test can send messages itself
        // instead of being held in the dialog's loop.
        dialog = CreateDialogIndirectParamA(HINSTANCE(), drlDrlOutTemplate(), HWND(), drlDrlOutDlgBoxProc, 0);
        return dialog;
    }
    void select(int line) { SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_SETCURSEL, WPARAM(line), 0); }
    void pressReport() { SendMessageA(dialog, WM_COMMAND, DRL_ID_REPORT, 0); }
    // Whether the report viewer was started within a short while.
    bool viewerStarted()
    {
        // Waits at most 15 times 20 ms, about 0.3 s, so a negative answer costs the full wait. The
        // record is not deleted between calls: once the viewer has started, each later call
        // returns true.
        for (int i = 0; i < 15; ++i) {
            if (vtsupport::exists(record)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    std::string record;
    HWND dialog = HWND();
};

TEST_F(DrillDialogTest, ReportWithoutASelectionOrAUsableLayerDoesNothing)
{
    ASSERT_EQ(run(DRL_EXCELLON), 0);
    ASSERT_TRUE(open());
    // An index of -1 clears the selection of a list box.
    select(-1);
    pressReport();
    EXPECT_FALSE(viewerStarted()) << "no line is selected";
    // A list line begins with its layer number, which Report reads back. The lines try a number
    // beyond the table, zero, text that is no number, and one too large for an int.
    const char *lines[] = {"2000 \t far.drl \t 1", "0 \t zero.drl \t 1", "x \t none.drl \t 1",
                           "99999999999 \t big \t 1"};
    for (const char *line : lines) {
        LRESULT at = SendDlgItemMessageA(dialog, DRL_ID_LIST, LB_ADDSTRING, 0, LPARAM(line));
        // Selects by the index the list box returned, so the test need not know where the line was
        // put.
        select(int(at));
        pressReport();
        EXPECT_FALSE(viewerStarted()) << line;
    }
    // The line for layer 2 is still in the list, so Report has to look at the layer table again
    // when it is pressed.
    gLayerTable[1].library = HGLOBAL();  // layer 2 is no longer loaded
    select(1);
    pressReport();
    EXPECT_FALSE(viewerStarted()) << "layer 2 is not loaded";
    EXPECT_TRUE(boxes.empty());
    // The working case has to come last, because its record file would make the negative checks
    // above fail. It also proves that the viewer command works, so those checks did not pass for
    // want of a program.
    select(0);
    pressReport();
    EXPECT_TRUE(viewerStarted()) << "layer 1's report";
}

TEST_F(DrillDialogTest, ReportThatWasNotWrittenIsSaidAndNotShown)
{
    // A directory under the report's name blocks the report but not the drill file, so the run
    // still returns 0.
    std::filesystem::create_directories(out("b.rpt"));  // the report cannot be made
    ASSERT_EQ(run(DRL_EXCELLON), 0);
    EXPECT_TRUE(gDrlReportWritten[0]);
    EXPECT_FALSE(gDrlReportWritten[1]);
    ASSERT_TRUE(open());
    // Boxes shown by the run are dropped, so what is compared below comes from the button alone.
    boxes.clear();
    select(1);
    pressReport();
    EXPECT_FALSE(viewerStarted());
    EXPECT_EQ(boxes, (std::vector<std::string>{"The report " + out("b.rpt") + " was not written."}));
    // A double click on the line does the same.
    boxes.clear();
    // Sent as the list box would notify its parent: control id in the low word, notification code
    // in the high word, and the control's handle in the last parameter.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(DRL_ID_LIST, LBN_DBLCLK),
                 LPARAM(GetDlgItem(dialog, DRL_ID_LIST).id));
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(viewerStarted());
}

// ---- the drill sorter --------------------------------------------------------------------------

struct SorterRun {
    // The arguments of one start of the sorter, without the program's own name.
    std::vector<std::string> args;
};

// Parses one block per start: "run N" on a line, then N arguments, each written as its length, a
// colon, the bytes and a line end. For "run 1" followed by "5:a.drl" the result is one run with
// the argument a.drl. The lengths let an argument hold spaces, colons or line ends.
std::vector<SorterRun> readSorterRecord(const std::string &path)
{
    std::vector<SorterRun> runs;
    std::string all = vtsupport::readFile(path);
    size_t pos = 0;
    while (pos < all.size()) {
        size_t eol = all.find('\n', pos);
        // Also ends the parse on a header whose line end has not been written yet, since the
        // sorter may still be writing while the file is read.
        if (all.compare(pos, 4, "run ") != 0 || eol == std::string::npos) break;
        int n = std::atoi(all.c_str() + pos + 4);
        pos = eol + 1;
        SorterRun r;
        for (int i = 0; i < n; ++i) {
            size_t colon = all.find(':', pos);
            // A run that breaks off before an argument's length is complete is dropped; the runs
            // before it are returned.
            if (colon == std::string::npos) return runs;
            size_t len = std::stoul(all.substr(pos, colon - pos));
            r.args.push_back(all.substr(colon + 1, len));
            // Steps over the colon, the bytes and the line end that follows them, to the next
            // length or the next "run".
            pos = colon + 1 + len + 1;
        }
        runs.push_back(r);
    }
    return runs;
}

// The drill output does not wait for the sorter, so the record is read again every 20 ms, up to
// 500 times, or about 10 s. When time runs out the runs found so far are returned, so callers must
// check the count themselves.
std::vector<SorterRun> waitForSorterRuns(const std::string &path, size_t count)
{
    for (int i = 0; i < 500 && readSorterRecord(path).size() < count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return readSorterRecord(path);
}

class DrillSorterTest : public DrillTest {
protected:
    void SetUp() override
    {
        DrillTest::SetUp();
        bin = VELTO_TEST_BIN_DIR;
        if (!vtsupport::exists(bin + "/kiltren")) GTEST_SKIP() << "kiltren is not built";
        // The global points into the string `bin`, so `bin` must not be changed while the pointer
        // is in use.
        gProgramDir = bin.c_str();  // the program directory with the sorter and the templates
        // The space in the directory name checks that a path reaches the sorter as one argument.
        outDir = dir.file("out put");
        std::filesystem::create_directories(outDir);
        apptest::resetCopy(gOutDir, outDir);
        record = dir.file("kiltren.rec");
        // The sorter is a child process and inherits these variables, so they have to be set
        // before the run and removed in TearDown(), or later tests would pass them on.
        setenv("KILTREN_RECORD_FILE", record.c_str(), 1);
        // Makes the sorter end with a code other than 0; the test below expects no message about
        // that.
        setenv("KILTREN_EXIT_CODE", "7", 1);
    }
    void TearDown() override
    {
        unsetenv("KILTREN_RECORD_FILE");
        unsetenv("KILTREN_EXIT_CODE");
        DrillTest::TearDown();
    }
    std::string bin, record;
};

TEST_F(DrillSorterTest, SorterGetsEachFileAndTheTableFlag)
{
    setAperture(10, "Round", 0.01, 0.01, 1, 0.0125);
    addLayer(0, "top.gbr", "D10*\nX100Y100D03*\nM02*\n");
    // A double quote is allowed in a file name but would end the quoting of the path in a command
    // line.
    addLayer(1, "q\"uote.gbr", "D10*\nX200Y200D03*\nM02*\n");
    EXPECT_EQ(run(DRL_EXCELLON), 0);
    auto runs = waitForSorterRuns(record, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{out("top.drl")}));
    // The quoted name is written, but cannot pass through the sorter's command text.
    EXPECT_TRUE(vtsupport::exists(out("q\"uote.drl")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The drill output did not go as asked:\nkiltren was not started on " +
                            out("q\"uote.drl") + ": the path holds a double quote.");
    // The shipped drill template wrote the report.
    EXPECT_NE(vtsupport::readFile(out("top.rpt")).find("Excellon Format Two"), std::string::npos);

    // Hides the layer with the quote, so the second run starts the sorter for top.tbl alone.
    gLayerTable[1].shown = 0;
    EXPECT_EQ(drlWriteDrillFiles(DRL_TABLE), 0);
    // The record grows with each start, so the second run's entry is awaited as number two and
    // read at index 1.
    runs = waitForSorterRuns(record, 2);
    ASSERT_EQ(runs.size(), 2u);
    // For a table the sorter gets -istbl after the path; the Excellon run above passed the path
    // alone.
    EXPECT_EQ(runs[1].args, (std::vector<std::string>{out("top.tbl"), "-istbl"}));
}

}  // namespace
