// Tools > Corvane end to end: the viewer run in the test's process under the test driver on a
// job of a paint, a scratch and a paint layer; command 653, the dialog answered as a user
// would, OK, and the real children of the program directory. The run log holds the children's
// lines in their order with what the dialog read, and the output file is the union.
#include <unistd.h>

#include <filesystem>

#include "tests/viewer_app/open_test_fixture.h"
#include "tests/viewer_app/union_job_fixture.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_dialog.h"

namespace {

using apptest::OpenInteractiveTest;

using uniontest::lines;
using uniontest::square;

const char *const PYTHON = "/usr/bin/python3";

class UnionDialogRunTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        bin = VELTO_TEST_BIN_DIR;
        for (const char *p : {"dravik", "ulmeck", "hobrent"})
            if (!vtsupport::exists(bin + "/" + p)) GTEST_SKIP() << "the program directory has no " << p;
        uniontest::writeJob(dir, square(0, 0, 10000, 10000), square(2500, 2500, 7500, 7500),
                            square(20000, 0, 30000, 10000));
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n");
    }

    // Every box of the run answered with OK and kept, until the test's own last box.
    void answerAll()
    {
        tdAnswerNextMessageBoxWith([this](const TdMessageBox &m) {
            if (answering) {
                boxes.push_back(m);
                answerAll();
            }
            return IDOK;
        });
    }

    // 653, `fill` sets the dialog's controls, OK; the run's log, what the work directory held
    // and whether the dialog was gone are kept before the viewer closes.
    void runThroughDialog(std::function<void(HWND)> fill)
    {
        tdWhenIdle([this, fill] {
            SendMessageA(gMainWnd, WM_COMMAND, 653, 0);
            HWND d = gSizingDlgWnd;
            ASSERT_TRUE(d);
            fill(d);
            answerAll();
            SendMessageA(d, WM_COMMAND, IDOK, 0);
            answering = false;
            MessageBoxA(HWND(), "the union run ended", nullptr, MB_OK);  // takes the armed answer
            afterRun = gSizing;
            dialogGone = !IsWindow(d) && !gSizingDlgWnd;
            logClosed = gExecLog == nullptr;
            log = vtsupport::readFile(std::string(gWorkDir) + "/execcall.log");
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        ASSERT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
    }

    void TearDown() override
    {
        gProgramDir = savedProgramDir;
        OpenInteractiveTest::TearDown();
    }

    std::string lastBox() const { return boxes.empty() ? std::string() : boxes.back().text; }

    std::vector<TdMessageBox> boxes;
    bool answering = true, dialogGone = false, logClosed = false;
    std::string bin, out, log;
    SizingSettings afterRun{};
    const char *savedProgramDir = gProgramDir;
};

// GDS output of the three layers, grown by 0.01 inch: the dialog's values reach the union
// program's command line, the output is a GDSII library of the two paint squares less the
// scratch one, and the run says so.
TEST_F(UnionDialogRunTest, GdsOutputThroughTheDialog)
{
    const std::string gds = out + "/x_1_2_3.gds";
    std::string shownName;
    runThroughDialog([&](HWND d) {
        CheckRadioButton(d, SIZ_ID_RS274D, SIZ_ID_EGS, SIZ_ID_GDS);
        SendMessageA(d, WM_COMMAND, SIZ_ID_GDS, 0);
        shownName = [&] {
            char t[300] = "";
            GetDlgItemTextA(d, SIZ_ID_OUTPUT_NAME, t, sizeof t);
            return std::string(t);
        }();
        SetDlgItemTextA(d, SIZ_ID_SIZING, "0.01");
        SetDlgItemTextA(d, SIZ_ID_OUTPUT_GRID, "0.0001");
        SetDlgItemTextA(d, SIZ_ID_MAX_POINTS, "500");
        SetDlgItemTextA(d, SIZ_ID_WINDOW, "4,2,-1,-1");
    });
    EXPECT_EQ(shownName, gds);
    EXPECT_EQ(afterRun.sizingvalue, 0.01) << "a run that did not fail keeps what OK read";
    EXPECT_EQ(afterRun.maxpoints, 500);
    EXPECT_TRUE(dialogGone);
    EXPECT_TRUE(logClosed);
    EXPECT_EQ(lastBox(), "Corvane output generated.") << log;
    const std::vector<std::string> l = lines(log);
    // No scaling stage: the input units at scale 1.
    ASSERT_EQ(l.size(), 3u) << log;
    EXPECT_EQ(l[0].rfind(bin + "/dravik \"-cfg:", 0), 0u) << l[0];
    EXPECT_EQ(l[1].rfind(bin + "/ulmeck \"", 0), 0u) << l[1];
    // What OK read: the shown layers (Cutlines forced by three of them, single-layer output),
    // the window ordered, the sizing, the grid and max points less one.
    for (const char *part :
         {" TOP 1 +1+3 -window:-1.000000,-1.000000,4.000000,2.000000",
          " -incrsizing:0.010000 -smoothing:0.000000 -grid:0.000100 -maxpts:499", " -leonov"})
        EXPECT_NE(l[1].find(part), std::string::npos) << part << "\n" << l[1];
    EXPECT_EQ(l.back().rfind(bin + "/hobrent \"", 0), 0u) << l.back();
    EXPECT_NE(l.back().find("\" -shortlog"), std::string::npos) << l.back();

    // A GDSII library: its first record is the HEADER (length 6, type 0x0002).
    const std::string bytes = vtsupport::readFile(gds);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x06\x00\x02", 4));
    if (access(PYTHON, X_OK) != 0) GTEST_SKIP() << "python3 is not installed; the areas are not read";
    // gdspy: the union's polygons in the library's user units (the job's inches). The scratch
    // layer takes no part in single-layer output (its token is empty), so the two unit
    // squares grown by 0.01 with round corners: 2 (1.02^2 - (4 - pi) 0.0001).
    vtsupport::writeFile(dir.file("area.py"), "import sys\n"
                                              "try:\n"
                                              "    import gdspy\n"
                                              "except ImportError:\n"
                                              "    print('no gdspy'); sys.exit(3)\n"
                                              "lib = gdspy.GdsLibrary(infile=sys.argv[1])\n"
                                              "area, count = 0.0, 0\n"
                                              "for cell in lib.top_level():\n"
                                              "    for p in cell.get_polygons():\n"
                                              "        count += 1\n"
                                              "        a = 0.0\n"
                                              "        for i in range(len(p)):\n"
                                              "            x1, y1 = p[i - 1]; x2, y2 = p[i]\n"
                                              "            a += x1 * y2 - x2 * y1\n"
                                              "        area += abs(a) / 2\n"
                                              "print('%.6f %d' % (area, count))\n");
    const int rc = vtsupport::runTool({PYTHON, dir.file("area.py"), gds}, dir.file("area.log"));
    const std::string said = vtsupport::readFile(dir.file("area.log"));
    if (rc == 3) GTEST_SKIP() << "gdspy is not installed";
    ASSERT_EQ(rc, 0) << said;
    const double want = 2 * (1.02 * 1.02 - (4 - 3.14159265358979) * 0.0001);
    double area = 0;
    int count = 0;
    ASSERT_EQ(std::sscanf(said.c_str(), "%lf %d", &area, &count), 2) << said;
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(area, want, want * 0.001) << said;
}

// A run that fails (here the translation engine is not where the programs are looked for)
// says so and puts back the settings the dialog opened with; the dialog is gone all the same.
TEST_F(UnionDialogRunTest, AFailedRunPutsTheOpeningSettingsBack)
{
    vtsupport::writeFile(cfg.file("velto.ini"),
                         "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\nsizing_sizingvalue=0.25\n");
    const std::string empty = dir.file("no_programs");
    std::filesystem::create_directories(empty);
    double snapshot = -1;
    runThroughDialog([&](HWND d) {
        SetDlgItemTextA(d, SIZ_ID_SIZING, "0.5");
        CheckRadioButton(d, SIZ_ID_RS274D, SIZ_ID_EGS, SIZ_ID_GDS);
        SendMessageA(d, WM_COMMAND, SIZ_ID_GDS, 0);
        snapshot = gSizingSnapshot.sizingvalue;
        gProgramDir = empty.c_str();
    });
    EXPECT_TRUE(dialogGone);
    EXPECT_TRUE(logClosed);
    EXPECT_EQ(snapshot, 0.25);
    EXPECT_EQ(afterRun.sizingvalue, 0.25) << "the snapshot is back";
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "Cannot locate " + empty + "/dravik");
    EXPECT_TRUE(log.empty()) << log;
}

}  // namespace
