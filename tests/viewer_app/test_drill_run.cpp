// The viewer run in the test's process on a job with -drlinfo:, under the test driver: the
// Drill commands write the files and reports into the output directory and show the Tool
// Count dialog, whose Report button and double click start the report viewer (a recorder)
// on the report; the drill sorter's recorder gets each file; Tools > Report writes the layer
// report from the shipped template and shows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform_sys/proc_report.h"
#include "tests/support/dialog_input.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/drill.h"
#include "viewer/app/report.h"

namespace {

using apptest::OpenInteractiveTest;

// The fixed time that setClockTime hands out once SetUp has pointed gRptLocalTime at it. A report
// that prints the time can then be compared with a golden file.
SYSTEMTIME gClock;
void setClockTime(SYSTEMTIME *t) { *t = gClock; }

std::string childProgram() { return std::string(VELTO_TEST_BIN_DIR) + "/velto_test_child"; }

// The argument vector the recorder was started with, once it has written it (empty after
// ten seconds); the record is removed for the next start.
std::vector<std::string> takeRecord(const std::string &path)
{
    // Polls, because the recorder is a separate process that may still be starting: 10000 / 20
    // gives 500 looks with a 20 ms sleep after each failed one.
    for (int waited = 0; waited < 10000; waited += 20) {
        ChildReport r = childReadReport(path);
        if (r.ok) {
            // Without the removal the next call would find this record at once and return the
            // previous start's arguments.
            std::filesystem::remove(path);
            return r.argv;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

class DrillRunTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so the flag has to be tested
        // here before the job is set up.
        if (IsSkipped()) return;
        // The blank in the name is deliberate: it shows that a report path with a blank still
        // reaches the report viewer as one argument.
        outDir = dir.file("out put");
        std::filesystem::create_directories(outDir);
        record = dir.file("viewer.rec");
        sorterRecord = dir.file("kiltren.rec");
        vtsupport::writeFile(dir.file("drill.job"),
                             "[General]\nlayers=layer1,layer2,layer3\naptfile=small.apt\n\n"
                             "[layer1]\nlayer=1,top.gbr\nveltolopt=ON,P,255,0,0\n\n"
                             "[layer2]\nlayer=2,pads.gbr\nveltolopt=ON,P,0,0,255\n\n"
                             "[layer3]\nlayer=3,vias.gbr\nveltolopt=ON,P,0,255,0\n");
        // Two D10 flashes and one D11 flash, so the two tools differ in hit count as well as in
        // size. X1000 is 0.1 inch, as the expected table output shows.
        vtsupport::writeFile(dir.file("vias.gbr"), "G90*\nG70*\nD10*\nX1000Y1000D03*\nX3000Y1000D03*\n"
                                                   "D11*\nX5000Y4000D03*\nM02*\n");
        // D11 is tool 1 (0.0125 inch), D10 tool 2 (0.02 inch).
        vtsupport::writeFile(dir.file("drill.txt"), "11 1 0.0125\n10 2 0.02\n");
        writeSettings(outDir);
        // Set in this process's environment so that the programs the viewer starts inherit it.
        setenv("KILTREN_RECORD_FILE", sorterRecord.c_str(), 1);
        savedClock = gRptLocalTime;
        gClock = SYSTEMTIME{};
        gClock.wYear = 2024;
        gClock.wMonth = 5;
        gClock.wDay = 6;
        gClock.wHour = 13;
        gClock.wMinute = 5;
        gClock.wSecond = 7;
        gRptLocalTime = setClockTime;
        gJobPath[0] = gAptPath[0] = '\0';
        std::error_code ec;
        // Saved so that TearDown can go back; the error_code overloads report a failure without
        // throwing, and an empty home means there is nothing to restore.
        home = std::filesystem::current_path(ec);
        std::filesystem::current_path(dir.path(), ec);
    }
    void TearDown() override
    {
        unsetenv("KILTREN_RECORD_FILE");
        gRptLocalTime = savedClock;
        std::error_code ec;
        if (!home.empty()) std::filesystem::current_path(home, ec);
        OpenInteractiveTest::TearDown();
    }
    // Writes the settings file anew, so a test may call it again with another output directory,
    // provided it does so before runJob. $R is where the viewer puts the report's path; the
    // recorder's own arguments come before it.
    void writeSettings(const std::string &output)
    {
        vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + output +
                                                        "\nRPTEXECSTR=\"" + childProgram() + "\" --out \"" +
                                                        record + "\" $R\n");
    }
    int runJob()
    {
        return runViewer("\"velto\" " + dir.file("drill.job") + " -drlinfo:" + dir.file("drill.txt"));
    }

    static std::vector<std::string> listLines(HWND dialog)
    {
        return vtsupport::listItems(GetDlgItem(dialog, DRL_ID_LIST));
    }

    std::string outDir, record, sorterRecord;
    std::filesystem::path home;
    void (*savedClock)(SYSTEMTIME *) = nullptr;
};

// The steps form a chain driven from the viewer's message loop: Excellon, Excellon without zero
// suppression, table, layer report, close. Each lambda names the one that follows it, so they are
// defined in reverse order. The test body itself waits in runJob and checks the collected results
// afterwards.
TEST_F(DrillRunTest, DrillCommandsWriteFilesAndTheDialogShowsReports)
{
    struct Seen {
        std::vector<std::string> lines;
        std::string format;
        bool openAfterEsc = false;
        std::vector<std::string> byButton, byDoubleClick;
        std::string picture;
    } excellon, table;
    std::string drlText, nozeroText, tblText;
    // The table run last: then the report, then the end.
    auto reportAndClose = [&] {
        PostMessageA(gMainWnd, WM_COMMAND, 611, 0);
        // The close waits for an idle loop so that the report command posted before it has been
        // handled first.
        tdWhenIdle([&] { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); });
    };
    auto tableRun = [&] {
        // Both Excellon runs write vias.drl, so the text read here is the second run's, taken
        // before the table run starts.
        nozeroText = vtsupport::readFile(outDir + "/vias.drl");
        // The answer is registered before the command is posted, so it is already in place when
        // the dialog opens.
        tdAnswerNextDialog([&](HWND d) {
            table.lines = listLines(d);
            table.format = vtsupport::itemText(d, DRL_ID_FORMAT);
            tblText = vtsupport::readFile(outDir + "/vias.tbl");
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            // The next command is posted from an idle callback, after this dialog's handler has
            // returned, rather than from inside it.
            tdWhenIdle(reportAndClose);
        });
        PostMessageA(gMainWnd, WM_COMMAND, DRL_CMD_TABLE, 0);
    };
    auto noZeroRun = [&] {
        tdAnswerNextDialog([&](HWND d) {
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            tdWhenIdle(tableRun);
        });
        PostMessageA(gMainWnd, WM_COMMAND, DRL_CMD_EXCELLON_NOZERO, 0);
    };
    whenDrawn([&] {
        tdAnswerNextDialog([&](HWND d) {
            excellon.lines = listLines(d);
            excellon.format = vtsupport::itemText(d, DRL_ID_FORMAT);
            // Has to be read now, since the next run writes the same file name again.
            drlText = vtsupport::readFile(outDir + "/vias.drl");
            SendMessageA(d, WM_COMMAND, IDCANCEL, 0);  // Esc leaves it open
            excellon.openAfterEsc = IsWindowVisible(d) != 0;
            // Report clicked on the first line (selected), then a double click on the third.
            vtsupport::pressButton(d, DRL_ID_REPORT);
            // The handle is captured by value because the parameter d is gone when the callback
            // runs. The references stay valid, as they name locals of the test, which is still
            // inside runJob.
            tdWhenIdle([&, d] {
                // Taking the record here also deletes it, so the one read after the double click
                // can't be this one.
                excellon.byButton = takeRecord(record);
                HWND list = GetDlgItem(d, DRL_ID_LIST);
                RECT r{};
                // Item indexes start at 0, so 2 is the third line, vias. Two clicks at the middle
                // of its rectangle make the double click.
                SendMessageA(list, LB_GETITEMRECT, 2, LPARAM(&r));
                tdClick(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                tdClick(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
                tdWhenIdle([&, d] {
                    const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
                    excellon.picture = (keep && *keep ? std::string(keep) : dir.path()) + "/tool_count.png";
                    tdSaveWindowPng(d, excellon.picture.c_str());
                    excellon.byDoubleClick = takeRecord(record);
                    SendMessageA(d, WM_COMMAND, IDOK, 0);
                    tdWhenIdle(noZeroRun);
                });
            });
        });
        PostMessageA(gMainWnd, WM_COMMAND, DRL_CMD_EXCELLON, 0);
    });
    // Returns after the posted WM_CLOSE has ended the viewer, so the results below are complete.
    EXPECT_EQ(runJob(), 0);

    // The last column is the number of tools, not of hits: vias has three hits but two tools, and
    // shows 2.
    const std::vector<std::string> lines = {"1 \t top.drl      \t 0", "2 \t pads.drl     \t 1",
                                            "3 \t vias.drl     \t 2"};
    EXPECT_EQ(excellon.lines, lines);
    EXPECT_EQ(excellon.format, "Excellon");
    EXPECT_TRUE(excellon.openAfterEsc);
    EXPECT_TRUE(vtsupport::exists(excellon.picture));
    const std::string head = "M48\r\nINCH,TZ\r\nFMAT,2\r\n%\r\nM72\r\nG05\r\n";
    // T02 comes before T01 because the tools follow the layer's order, where D10 is flashed before
    // D11.
    EXPECT_EQ(drlText, head + "T02C.0200\r\nX1000Y1000\r\nX3000Y1000\r\nT01C.0125\r\nX5000Y4000\r\nM30\r\n");
    // The same hits with each coordinate filled to six digits: 1000 becomes 001000.
    EXPECT_EQ(nozeroText,
              head +
                  "T02C.0200\r\nX001000Y001000\r\nX003000Y001000\r\nT01C.0125\r\nX005000Y004000\r\nM30\r\n");
    // Tool, x and y in inches, one line for each hit: X5000Y4000 under tool 1 becomes 0.5000
    // 0.4000.
    EXPECT_EQ(tblText, " 2  0.1000  0.1000\r\n 2  0.3000  0.1000\r\n 1  0.5000  0.4000\r\n");
    EXPECT_EQ(table.format, "XY Table");
    EXPECT_EQ(table.lines, (std::vector<std::string>{"1 \t top.tbl      \t 0", "2 \t pads.tbl     \t 1",
                                                     "3 \t vias.tbl     \t 2"}));
    // The report viewer got the report's path, blank and all, as one argument.
    EXPECT_EQ(excellon.byButton,
              (std::vector<std::string>{childProgram(), "--out", record, outDir + "/top.rpt"}));
    EXPECT_EQ(excellon.byDoubleClick,
              (std::vector<std::string>{childProgram(), "--out", record, outDir + "/vias.rpt"}));
    std::vector<std::string> layerReport = takeRecord(record);
    EXPECT_EQ(layerReport,
              (std::vector<std::string>{childProgram(), "--out", record, outDir + "/veltotxt.rpt"}));

    // The drill reports come from the shipped template.
    std::string viasReport = vtsupport::readFile(outDir + "/vias.rpt");
    // The report names the .tbl file because the table run came last and wrote vias.rpt over the
    // Excellon runs' report.
    EXPECT_NE(viasReport.find("Drill file:      " + outDir + "/vias.tbl\r\n"), std::string::npos)
        << viasReport;
    EXPECT_NE(viasReport.find("T01   .0125            1  D11\r\n"), std::string::npos) << viasReport;
    EXPECT_NE(viasReport.find("T02   .0200            2  D10\r\n"), std::string::npos) << viasReport;

    // The layer report, against its golden file (the run's directory written as <DIR>).
    std::string report = vtsupport::readFile(outDir + "/veltotxt.rpt");
    // Replaces one occurrence a turn and ends when none is left.
    for (size_t at; (at = report.find(dir.path())) != std::string::npos;)
        report.replace(at, dir.path().size(), "<DIR>");
    EXPECT_EQ(report, vtsupport::readFile(apptest::fixture("veltotxt.golden")));

    // The sorter's recorder got every file of the three runs, the table's with -istbl.
    std::string sorter;
    // The sorter's recorder is polled too, for up to ten seconds. Three runs of three files make
    // the nine entries waited for.
    for (int i = 0; i < 500; ++i) {
        sorter = vtsupport::readFile(sorterRecord);
        size_t runs = 0;
        for (size_t at = sorter.find("run "); at != std::string::npos; at = sorter.find("run ", at + 1))
            ++runs;
        if (runs >= 9) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const char *name : {"top.drl", "pads.drl", "vias.drl"}) {
        const std::string path = outDir + "/" + name;
        // An entry is the number of arguments, then each argument after its length and a colon;
        // -istbl, six characters, appears as 6:-istbl.
        EXPECT_NE(sorter.find("run 1\n" + std::to_string(path.size()) + ":" + path + "\n"), std::string::npos)
            << name << "\n"
            << sorter;
    }
    const std::string vias = outDir + "/vias.tbl";
    EXPECT_NE(sorter.find("run 2\n" + std::to_string(vias.size()) + ":" + vias + "\n6:-istbl\n"),
              std::string::npos)
        << sorter;
    EXPECT_TRUE(tdMessageBoxes().empty());
}

// The directory exists while the settings are read and is removed once the window is drawn, so the
// failure comes when the drill files are created. One message box lists all three files, and the
// Tool Count dialog still follows with its three lines.
TEST_F(DrillRunTest, OutputDirectoryThatCannotBeWrittenGivesTheMessageAndTheDialog)
{
    const std::string missing = dir.file("gone");
    std::filesystem::create_directories(missing);
    writeSettings(missing);  // OutDir must exist when the settings are read
    std::string message;
    std::vector<std::string> lines;
    whenDrawn([&] {
        std::filesystem::remove(missing);
        // Both answers are registered before the command is posted, as the message box and the
        // dialog come up while it is being handled.
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
            message = box.text;
            return IDOK;
        });
        tdAnswerNextDialog([&](HWND d) {
            lines = listLines(d);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            tdWhenIdle([] { PostMessageA(gMainWnd, WM_CLOSE, 0, 0); });
        });
        PostMessageA(gMainWnd, WM_COMMAND, DRL_CMD_EXCELLON, 0);
    });
    EXPECT_EQ(runJob(), 0);
    EXPECT_EQ(message, "The drill output did not go as asked:\nCannot create the drill file " + missing +
                           "/top.drl.\nCannot create the drill file " + missing +
                           "/pads.drl.\nCannot create the drill file " + missing + "/vias.drl.");
    EXPECT_EQ(lines.size(), 3u);
    // No report was asked for in the dialog, so the report viewer must not have been started.
    EXPECT_FALSE(vtsupport::exists(record));
}

}  // namespace
