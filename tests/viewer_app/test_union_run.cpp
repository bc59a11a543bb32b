// The union run end to end: the viewer in the test's process under the test driver on a job
// of a paint, a scratch and a paint layer, sizRunUnion with the settings of a test, and the
// real children of the program directory. The run log line by line, every output type read
// by the outside tools, and the failures that must not pass for success.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "common/flat_signature.h"
#include "common/launcher.h"
#include "platform/win/messagebox.h"
#include "siblings/ulmeck/ulmeck.h"
#include "tests/support/png_mask.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "tests/viewer_app/union_job_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_run.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "platform/sys/profile.h"

namespace {

using apptest::OpenInteractiveTest;

using uniontest::APERTURES;
using uniontest::lines;
using uniontest::square;

// The tests call the outside tools by absolute path, so PATH plays no part in which one runs. Each
// is probed with access() before its first use, and a missing tool makes the test skip instead of
// fail.
const char *const PYTHON = "/usr/bin/python3";
const char *const KLAYOUT = "/usr/bin/klayout";
const char *const GERBV = "/usr/bin/gerbv";

// Fixture for one or more union runs inside the viewer's own message loop. A test hands runUnion a
// callback that changes the settings and, if needed, one that looks at the state while the viewer
// is still open. The boxes, the run log and the list of leftover files are copied into members,
// because the test body checks them after the viewer has closed.
class UnionRunTest : public OpenInteractiveTest {
protected:
    // The work here depends on the base fixture's directories, so the base goes first. A skip
    // raised in the base returns from the base's SetUp alone, which is why it is asked for again
    // before anything is written.
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        // Coordinates are in ten-thousandths of an inch, so the paint layers are two unit squares,
        // x 0 to 1 and x 2 to 3, and the scratch is a half-inch square inside the first. The
        // numbers tell the cases apart: the paints alone give 2.0 square inches, and cutting the
        // scratch out would give 1.75.
        writeJob(square(0, 0, 10000, 10000), square(2500, 2500, 7500, 7500), square(20000, 0, 30000, 10000));
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n");
        bin = VELTO_TEST_BIN_DIR;
    }
    void TearDown() override
    {
        // gProgramDir is a bare pointer that a test may have aimed at a string in the fixture.
        // Putting it back here covers the runs whose own callback never got to restore it, before
        // that string is destroyed.
        gProgramDir = savedProgramDir;
        OpenInteractiveTest::TearDown();
    }
    void writeJob(const std::string &a, const std::string &b, const std::string &c)
    {
        // The namespace must be spelled out, because this member hides the free function of the
        // same name.
        uniontest::writeJob(dir, a, b, c);
    }

    // Settings of a plain run: no sizing, the window round the data, units as the input.
    static void baseSettings(int type, const std::string &output)
    {
        // gSizing is a global shared with the viewer, so the fields the tests rely on are set
        // here, and a test then changes just what it is about. runUnion calls this before the
        // test's own callback; the other way round, the test's changes would be lost.
        SizingSettings &s = gSizing;
        s.arcres = 5.0, s.arcsag = 0.0;
        s.cutlines = 0, s.flattenonly = 0, s.outertemplatemesh = 0;
        // The grid appears in ulmeck's arguments with six decimals, as -grid:0.000100. A grid of 0
        // leaves the argument out.
        s.sizingvalue = 0.0, s.smoothingvalue = 0.0, s.outputgrid = 0.0001;
        // With cutlines on, a limit of 0 points is passed to ulmeck as -maxpts:3999, while a limit
        // of 500 is passed as 499. Without cutlines the expected arguments have no -maxpts at all.
        s.outputtype = type, s.maxpoints = 0;
        s.fillon = 1, s.dcode = 10, s.diameter = 0.001;
        s.sliver = 0, s.reversal = 0, s.layeroutputmode = 0;
        s.useinputunits = 1, s.outputunits = 0, s.outputscale = 1.0;
        s.partition = 0, s.joinpartition = 0, s.autopartition = 1, s.partitionNx = 1, s.partitionNy = 1;
        snprintf(s.layerbasename, sizeof s.layerbasename, "L_");
        snprintf(s.outputname, sizeof s.outputname, "%s", output.c_str());
        // The window is held twice and both forms must agree. This text goes into ulmeck's -window
        // argument in inches, while the integers below go into the clip file in ten-thousandths:
        // -1.0 is -10000 and 4.0 is 40000.
        snprintf(s.windowtext, sizeof s.windowtext, "-1.000000,-1.000000,4.000000,2.000000");
        gSizUnionWindow = {-10000, -10000, 40000, 20000};
        gSizUseWindow = 1;
    }

    // Every box of the run answered with OK and kept.
    void answerAll()
    {
        // The driver's answer serves a single box, so the handler arms the next one before it
        // returns, and a run may show several boxes in a row. Once answering is false the handler
        // still returns OK but neither records the box nor arms another, which ends the chain.
        tdAnswerNextMessageBoxWith([this](const TdMessageBox &m) {
            if (answering) {
                boxes.push_back(m);
                answerAll();
            }
            return IDOK;
        });
    }

    // The viewer on the job; at its first idle `configure` sets the settings, the run log is
    // opened as the dialog opens it, sizRunUnion runs, `after` looks at the state, the viewer
    // is closed. The run's result.
    int runUnion(std::function<void()> configure, std::function<void()> after = nullptr)
    {
        // sizRunUnion is expected to give 1 or 0, so -1 tells a run that never started from one
        // that failed.
        int result = -1;
        // The callback captures the locals by reference. That holds because it runs inside the
        // runViewer call further down, while this function is still on the stack.
        tdWhenIdle([&] {
            // Without one the run would write into the current directory.
            if (!gWorkDir[0]) {
                ADD_FAILURE() << "the viewer made no work directory";
                // The close is posted in this branch too, otherwise runViewer would go on waiting
                // and the test would hang instead of reporting the failure.
                PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
                return;
            }
            baseSettings(SIZ_OUT_GDS, out + "/u.gds");
            // The snapshot is taken between the base settings and the test's changes, as if the
            // dialog had opened on the base values. A failed run goes back to it: a test that sets
            // a sizing of 0.3 finds 0.0 afterwards.
            gSizingSnapshot = gSizing;
            configure();
            snapshotOutput = gSizing.outputname;
            expOpenExecLog();
            answering = true;
            answerAll();
            // Everything before this call must be in place: the settings, the open log and an
            // armed box answer. A box without an answer could block the run, as nobody is there to
            // press OK.
            result = sizRunUnion();
            // The answer armed for a further box is taken by one of the test's own.
            answering = false;
            MessageBoxA(HWND(), "the union run ended", nullptr, MB_OK);
            workDir = gWorkDir;
            // The work directory goes with the viewer: what the run left is taken now.
            log = vtsupport::readFile(workDir + "/execcall.log");
            // The list is rebuilt on every run, since a test may run the union more than once.
            // With the error code, a directory that cannot be opened gives an empty list instead
            // of an exception thrown through the message loop.
            left.clear();
            std::error_code ec;
            for (const auto &e : std::filesystem::directory_iterator(workDir, ec))
                if (e.path().filename() != "execcall.log") left.push_back(e.path().filename().string());
            // Directory order is unspecified, so the names are sorted to let a test compare the
            // whole list with a fixed one.
            std::sort(left.begin(), left.end());
            // This is the last moment at which the work directory's files can be read, so tests
            // copy or load intermediates such as x.gds here.
            if (after) after();
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        // A further run in the same test starts from fresh settings as the first did.
        if (runs++) apptest::resetApp(cfg.path());
        // The -274x option gives the run a dialect from the command line, which ends up in the job
        // as gbrformat=RS274X. The exit code checked here is the viewer's; the union's own result
        // is returned separately and may be 0 in a test of a failure.
        EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
        return result;
    }

    // With no box recorded this gives an empty text, so it can be used in a failure message
    // without a check.
    std::string lastBox() const { return boxes.empty() ? std::string() : boxes.back().text; }
    // Debian's Python with the module, for the checks that read through it.
    bool pythonHas(const char *module)
    {
        // Importing the module in a real interpreter is the test: the exit code is 0 only if
        // Python starts and finds it. The access check comes first, so a missing interpreter is
        // never launched.
        return access(PYTHON, X_OK) == 0 &&
               vtsupport::runTool({PYTHON, "-c", std::string("import ") + module}, dir.file("py.log")) == 0;
    }
    int python(const std::string &script, const std::vector<std::string> &args, std::string *said)
    {
        // The script is written to the same file on each call and replaces the one before. The
        // arguments follow it, so the first one is sys.argv[1] in the script.
        vtsupport::writeFile(dir.file("check.py"), script);
        std::vector<std::string> argv = {PYTHON, dir.file("check.py")};
        argv.insert(argv.end(), args.begin(), args.end());
        const int rc = vtsupport::runTool(argv, dir.file("py.log"));
        *said = vtsupport::readFile(dir.file("py.log"));
        // The tool's text has been stored whatever the exit code, so that a failing test can print
        // what the script complained about.
        return rc;
    }

    // Boxes pile up over all runs of a test. A test that counts them or reads the last one after a
    // second run clears the list in between, or an old box could satisfy the check.
    std::vector<TdMessageBox> boxes;
    bool answering = true;
    int runs = 0;
    std::string out, bin, workDir, snapshotOutput;
    std::string log;                // the run log
    std::vector<std::string> left;  // the work directory's files after the run
    // Taken when the fixture is built, before a test can point gProgramDir elsewhere.
    const char *savedProgramDir = gProgramDir;
};

// These pieces of ulmeck's command line follow from baseSettings, so a change there must be made
// here too. The window is its text taken over unchanged.
const std::string WINDOW = " -window:-1.000000,-1.000000,4.000000,2.000000";
// With the sliver setting off, a default is still passed, with five decimals. When the setting is
// on, its value is written with six, as in -sliver:0.003000.
const std::string GRID_SLIVER = " -grid:0.000100 -sliver:0.00001";
// Both values are passed even when they are zero, unlike the grid, which is left out at zero.
const std::string NO_SIZING = " -incrsizing:0.000000 -smoothing:0.000000";

// The run log of a run in debug mode, line by line: dravik, ulmeck (its arguments after
// the three names), skervid when it scaled, hobrent.
std::vector<std::string> expectedLog(const std::string &bin, const std::string &dir, const std::string &work,
                                     const std::string &ulmeck, const std::string &skervid)
{
    // The expected paths show where each file lives: the aperture file x_corvn.apt and the job are
    // in the job's directory, the layout, the clip file and the union output in the work
    // directory. The -clip argument is expected in the case without a window as well.
    const std::string w = work + "/";
    std::vector<std::string> l = {bin + "/dravik \"-cfg:" + dir + "/x_corvn.apt\" \"-out:" + w +
                                      "x.gds\" -f \"" + dir + "/x.job\" \"-clip:" + w +
                                      "clipws.tmp\" -s:1.000 -we -mrgballs",
                                  bin + "/ulmeck \"" + w + "x.gds\" \"" + w + "x.gbs\" TOP " + ulmeck};
    // An empty skervid text means that no scaling step is expected, so the log has three lines
    // instead of four.
    if (!skervid.empty())
        l.push_back(bin + "/skervid \"" + w + "x.gbs\" \"" + w + "x_scale.gbs\" " + skervid);
    l.push_back(bin + "/hobrent \"" + w + "corvane.log\" -shortlog");
    return l;
}

// Runs the union once per row of a table and compares the whole log, so an added, missing or
// reordered child process fails as well as a wrong argument.
TEST_F(UnionRunTest, RunLogLineByLine)
{
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of one thread.
    // The 1u matches its unsigned type, which std::max needs.
    const std::string cut =
        " -leonov -thrnum:" + std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    struct Case {
        const char *name;
        std::function<void()> set;
        std::string ulmeck, skervid;
    };
    // ulmeck's first two arguments are the output layers and what goes into each. Multi-layer
    // output gives "1;2;3 +1;;+3", where the scratch layer 2 keeps its place with an empty entry;
    // single-layer output joins both paints as "1 +1+3"; reversal turns the signs to minus.
    // Cutlines bring -leonov with all threads, and a run without them has -emblevel with one,
    // except flatten only, which has neither.
    const Case cases[] = {
        {"cutlines, multi-layer output", [] { gSizing.cutlines = 1, gSizing.layeroutputmode = 1; },
         "1;2;3 +1;;+3" + WINDOW + NO_SIZING + " -grid:0.000100 -maxpts:3999 -sliver:0.00001" + cut, ""},
        {"cutlines, single-layer output", [] { gSizing.cutlines = 1; },
         "1 +1+3" + WINDOW + NO_SIZING + " -grid:0.000100 -maxpts:3999 -sliver:0.00001" + cut, ""},
        {"flatten only", [] { gSizing.flattenonly = 1; }, "1;3 p1;p3" + WINDOW + NO_SIZING + GRID_SLIVER, ""},
        {"reversal", [] { gSizing.cutlines = 1, gSizing.layeroutputmode = 1, gSizing.reversal = 1; },
         "1;2;3 -1;;-3" + WINDOW + NO_SIZING + " -grid:0.000100 -maxpts:3999 -sliver:0.00001" +
             " -margin:0.500000,0.250000" + cut,
         ""},
        {"EGS with max points 0", [] { gSizing.outputtype = SIZ_OUT_EGS, gSizing.cutlines = 1; },
         "1 +1+3" + WINDOW + NO_SIZING + " -grid:0.000100 -maxpts:3999 -sliver:0.00001" + cut, ""},
        {"max points 500", [] { gSizing.cutlines = 1, gSizing.maxpoints = 500; },
         "1 +1+3" + WINDOW + NO_SIZING + " -grid:0.000100 -maxpts:499 -sliver:0.00001" + cut, ""},
        {"no window, no grid, template mesh, sliver",
         [] {
             // Switching off the window and setting the grid to 0 must remove both arguments. The
             // template mesh turns the hole size of 0.2 into -ignoreholes:0.200000.
             gSizUseWindow = 0, gSizing.outputgrid = 0.0, gSizing.sizingvalue = 0.05;
             gSizing.outertemplatemesh = 1, gSizing.holesize = 0.2, gSizing.sliver = 1,
             gSizing.slivervalue = 0.003;
         },
         "1 +1+3 -ignoreholes:0.200000 -incrsizing:0.050000 -smoothing:0.000000 -sliver:0.003000 -emblevel -thrnum:1",
         ""},
        {"input units and scale 1: no scaling", [] {},
         "1 +1+3" + WINDOW + NO_SIZING + GRID_SLIVER + " -emblevel -thrnum:1", ""},
        {"scale 1 in other units: scaling", [] { gSizing.useinputunits = 0, gSizing.outputunits = 3; },
         "1 +1+3" + WINDOW + NO_SIZING + GRID_SLIVER + " -emblevel -thrnum:1",
         "-outscale:1.000000 -outunit:MM -silent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case ends with the same success box, so without clearing the list a silent run
        // could pass on the box of the case before.
        boxes.clear();
        const int result = runUnion([&] {
            gDebugLevel = 1;
            // The margins are set in all cases but expected in the reversal row alone, which shows
            // that they are left out of the other command lines.
            gSizing.xmargin = 0.5, gSizing.ymargin = 0.25;
            c.set();
            if (gSizing.outputtype == SIZ_OUT_EGS)
                snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u_a", out.c_str());
        });
        EXPECT_EQ(result, 1) << lastBox();
        EXPECT_EQ(lastBox(), "Corvane output generated.");
        EXPECT_EQ(lines(log), expectedLog(bin, dir.path(), workDir, c.ulmeck, c.skervid)) << log;
        gDebugLevel = 0;
    }
}

// The first run checks what is cleaned up and what is written into the job; the second checks that
// a dialect already in the job is left alone when the command line names none.
TEST_F(UnionRunTest, OutsideDebugModeNothingIsLeftButTheUnionLog)
{
    ASSERT_EQ(runUnion([&] {
                  gSizing.outputtype = SIZ_OUT_RS274X, gSizing.fillon = 1;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u.hvx", out.c_str());
              }),
              1)
        << lastBox();
    // The comparison is exact, so any leftover intermediate fails it. The run log does not count,
    // because runUnion keeps it out of the list.
    EXPECT_EQ(left, (std::vector<std::string>{"corvane.log"}));
    EXPECT_TRUE(vtsupport::exists(out + "/u.hvx"));
    // The job beside its aperture file is untouched but for the engine's keys.
    EXPECT_FALSE(vtsupport::exists(dir.file("x.atp")));
    const std::string job = vtsupport::readFile(dir.file("x.job"));
    EXPECT_NE(job.find("gbrformat=RS274X"), std::string::npos) << job;
    EXPECT_NE(job.find("gdsunit=inch"), std::string::npos) << job;

    // With no dialect of the command line the job keeps its own.
    boxes.clear();
    ASSERT_EQ(runUnion([&] {
                  // The job is changed after the viewer has opened it and before the union runs.
                  // The -274x of the command line is then taken back with -1, so nothing but the
                  // job itself names a dialect.
                  WritePrivateProfileStringA("General", "gbrformat", "MDA", dir.file("x.job").c_str());
                  gCmdLineFormat = -1;
              }),
              1)
        << lastBox();
    EXPECT_NE(vtsupport::readFile(dir.file("x.job")).find("gbrformat=MDA"), std::string::npos);
}

// gdspy: the area of every polygon of the top structure in square inches, and their count.
const char *const GDSPY_AREA = R"(import sys, gdspy
lib = gdspy.GdsLibrary()
lib.read_gds(sys.argv[1], units="import")
top = lib.cell_dict["TOP"]
k = lib.unit / 0.0254
area = sum(top.area(by_spec=True).values()) * k * k
print("%.9f %d" % (area, len(top.get_polygons())))
)";

// KLayout: the merged area of all layers in square inches; with ref, the area of the XOR
// with ref's layers 1 and 3 (the paint layers of the engine's layout).
const char *const KLAYOUT_AREA = R"(import pya
def region(path, layers):
    ly = pya.Layout()
    ly.read(path)
    top = ly.top_cell()
    r = pya.Region()
    for li in ly.layer_indexes():
        info = ly.get_info(li)
        if layers is None or info.layer in layers:
            r += pya.Region(top.begin_shapes_rec(li))
    # to nanometres, one grid for both files
    return r.transformed(pya.ICplxTrans(ly.dbu / 0.001)).merged()
nm2 = (25400.0 * 1000.0) ** 2
o = region(out, None)
line = "%.9f" % (o.area() / nm2)
if ref:
    line += " %.9f" % ((o ^ region(ref, [1, 3])).area() / nm2)
print(line)
)";

class UnionOutputTest : public UnionRunTest {
protected:
    // The two -rd options define the script's variables out and ref. An empty ref is false in
    // Python, so the script prints the area alone; with a reference a second number follows, the
    // area of the difference.
    int klayout(const std::string &gds, const std::string &ref, std::string *said)
    {
        vtsupport::writeFile(dir.file("area.py"), KLAYOUT_AREA);
        int rc = vtsupport::runTool(
            {KLAYOUT, "-b", "-rd", "out=" + gds, "-rd", "ref=" + ref, "-r", dir.file("area.py")},
            dir.file("kl.log"));
        // Its start script may complain about the directory it was started in: the last line.
        *said = vtsupport::readFile(dir.file("kl.log"));
        std::vector<std::string> l = lines(*said);
        while (!l.empty() && l.back().empty()) l.pop_back();
        // The text is cut to its last line only after a successful run. After a failure the whole
        // log stays, for the test's message.
        if (rc == 0 && !l.empty()) *said = l.back();
        return rc;
    }
};

// A unit square grown by 0.1 with round corners.
const double GROWN = 1.44 - (4 - M_PI) * 0.01;

// Two independent readers must agree on the same file, so an error in one library's reading of it
// does not decide the result.
TEST_F(UnionOutputTest, GdsOfGrownSquaresReadByGdspyAndKlayout)
{
    if (!pythonHas("gdspy") || access(KLAYOUT, X_OK) != 0)
        GTEST_SKIP() << "Debian's python3 with gdspy, or klayout, is not installed";
    const std::string gds = out + "/u.gds";
    // Grown by 0.1, the squares span x -0.1 to 1.1 and 1.9 to 3.1. They stay apart, so two
    // polygons are expected, and both lie inside the window, so nothing is clipped.
    ASSERT_EQ(runUnion([] { gSizing.sizingvalue = 0.1; }), 1) << lastBox();
    std::string said;
    ASSERT_EQ(python(GDSPY_AREA, {gds}, &said), 0) << said;
    double area = 0;
    int polygons = 0;
    ASSERT_EQ(sscanf(said.c_str(), "%lf %d", &area, &polygons), 2) << said;
    // A grown square has a side of 1.2 and rounded corners: 1.44 less 0.0086 is about 1.4314, or
    // 2.8628 for both. The tolerance is about 0.0029, while sharp corners would give 2.88, so the
    // check also proves the rounding.
    EXPECT_NEAR(area, 2 * GROWN, 2 * GROWN * 0.001) << said;
    EXPECT_EQ(polygons, 2);
    ASSERT_EQ(klayout(gds, "", &said), 0) << said;
    EXPECT_NEAR(atof(said.c_str()), 2 * GROWN, 2 * GROWN * 0.001) << said;
}

TEST_F(UnionOutputTest, GdsWithoutSizingIsThePaintLayersTheScratchLayerGivingNoToken)
{
    if (access(KLAYOUT, X_OK) != 0) GTEST_SKIP() << "klayout is not installed";
    const std::string gds = out + "/u.gds", layout = dir.file("layout.gds");
    // Debug mode keeps the engine's layout x.gds, and it is copied out during the callback because
    // the work directory does not outlive the viewer.
    ASSERT_EQ(
        runUnion([] { gDebugLevel = 1; }, [&] { std::filesystem::copy_file(workDir + "/x.gds", layout); }), 1)
        << lastBox();
    std::string said;
    ASSERT_EQ(klayout(gds, layout, &said), 0) << said;
    // The start value of -1 is no possible area. The XOR is compared as well as the area, since
    // shapes of the right size in the wrong place would pass on area alone.
    double area = -1, xorArea = -1;
    ASSERT_EQ(sscanf(said.c_str(), "%lf %lf", &area, &xorArea), 2) << said;
    EXPECT_NEAR(area, 2.0, 1e-6) << said;
    EXPECT_LT(xorArea, 1e-6) << said;
}

// ezdxf: the layer table, the polylines (closed ones counted), their area and layers.
const char *const EZDXF_READ = R"(import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print("layers " + ",".join(sorted(l.dxf.name for l in doc.layers)))
total = closed = 0
area = 0.0
used = set()
for e in doc.modelspace():
    t = e.dxftype()
    if t == "LWPOLYLINE":
        pts = [(p[0], p[1]) for p in e.get_points()]
        c = e.closed
    elif t == "POLYLINE":
        pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices]
        c = e.is_closed
    else:
        continue
    total += 1
    closed += 1 if c else 0
    used.add(e.dxf.layer)
    area += abs(0.5 * sum(pts[i][0] * pts[i - 1][1] - pts[i - 1][0] * pts[i][1] for i in range(len(pts))))
print("polylines %d closed %d area %.9f" % (total, closed, area))
print("used " + ",".join(sorted(used)))
)";

TEST_F(UnionOutputTest, DxfReadByEzdxf)
{
    if (!pythonHas("ezdxf")) GTEST_SKIP() << "Debian's python3 with ezdxf is not installed";
    const std::string dxf = out + "/u.dxf";
    // This string hides the fixture's member of the same name: in this test cfg is the text of the
    // run's x.cfg, read while the work directory still exists.
    std::string cfg;
    ASSERT_EQ(runUnion(
                  [&] {
                      gDebugLevel = 1;
                      gSizing.sizingvalue = 0.1, gSizing.outputtype = SIZ_OUT_DXF;
                      snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s", dxf.c_str());
                  },
                  [&] { cfg = vtsupport::readFile(workDir + "/x.cfg"); }),
              1)
        << lastBox();
    // The base name "L_" and the table position; the unused positions follow.
    EXPECT_NE(cfg.find("LAYER\r\nL__1 1 1\r\nL__2 2 2\r\nL__3 3 3\r\nL__4 4 4;\r\n"), std::string::npos)
        << cfg;
    std::string said;
    ASSERT_EQ(python(EZDXF_READ, {dxf}, &said), 0) << said;
    std::vector<std::string> l = lines(said);
    // The script prints exactly three lines, and the checks below index them, so a wrong count has
    // to end the test here.
    ASSERT_EQ(l.size(), 3u) << said;
    // The commas on both sides force a match of the whole name, so L__1 is not found inside L__10.
    // They also mean that each name needs a neighbour before and after it in the sorted list.
    for (const char *name : {",L__1,", ",L__2,", ",L__3,"})
        EXPECT_NE(l[0].find(name), std::string::npos) << said;
    int total = 0, closed = 0;
    double area = 0;
    ASSERT_EQ(sscanf(l[1].c_str(), "polylines %d closed %d area %lf", &total, &closed, &area), 3) << said;
    EXPECT_EQ(total, 2) << said;
    // A polyline left open would still have an area in the script, which joins the last point to
    // the first, so closedness is counted separately.
    EXPECT_EQ(closed, total) << said;
    EXPECT_NEAR(area, 2 * GROWN, 2 * GROWN * 0.001) << said;
    // In single-layer mode both paint layers go to the first output layer, so the other names are
    // in the layer table but carry no polyline.
    EXPECT_EQ(l[2], "used L__1") << said;
}

TEST_F(UnionOutputTest, EgsIsTheUnionOutput)
{
    const std::string egs = out + "/u_a";
    // The underscore is there because union is a C++ keyword.
    std::string union_;
    ASSERT_EQ(runUnion(
                  [&] {
                      gDebugLevel = 1;
                      gSizing.outputtype = SIZ_OUT_EGS;
                      snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s", egs.c_str());
                  },
                  [&] { union_ = vtsupport::readFile(workDir + "/x.gbs"); }),
              1)
        << lastBox();
    // Two empty texts would compare equal, so the union output must hold something before the
    // comparison means anything.
    ASSERT_FALSE(union_.empty());
    EXPECT_EQ(vtsupport::readFile(egs), union_);
}

// Every picture is taken with the same frame: 3.4 by 1.4 inches at 200 dpi is 680 by 280 pixels,
// the 3 by 1 inch of data with 0.2 around it. Equal frames are what allow two masks to be compared
// pixel by pixel.
bool gerbvRender(const std::string &file, const std::string &png, const std::string &log)
{
    return vtsupport::runTool({GERBV, "-x", "png", "--border=0", "--origin=-0.2x-0.2",
                               "--window_inch=3.4x1.4", "--dpi=200", "-b", "#000000", "-f", "#FFFFFFFF", "-o",
                               png, file},
                              log) == 0;
}

// Renders the three input layers once per test, so that an output can be judged against what the
// inputs draw and not against stored pictures.
class UnionGerberTest : public UnionOutputTest {
protected:
    void SetUp() override
    {
        UnionOutputTest::SetUp();
        // A skip in the parent only leaves the parent's SetUp, and without this check the
        // rendering would go on with no job written.
        if (IsSkipped()) return;
        if (access(GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
        const std::string log = dir.file("gerbv.log");
        for (const char *n : {"a", "b", "c"}) {
            ASSERT_TRUE(
                gerbvRender(dir.file(std::string(n) + ".gbr"), dir.file(std::string(n) + ".png"), log));
            // The file's letter picks the slot: a, b and c go to 0, 1 and 2, the paint, the
            // scratch and the second paint.
            ASSERT_TRUE(vtsupport::loadMask(dir.file(std::string(n) + ".png"), &input[n[0] - 'a']));
        }
    }
    // The file rendered by gerbv without complaint, against the mask.
    void expectDrawn(const std::string &file, std::function<bool(int, int)> want)
    {
        // The picture is written beside the output file under the file's full name plus .png, so
        // the outputs of one test do not overwrite each other's pictures.
        const std::string log = dir.file("gerbv.log"), png = file + ".png";
        ASSERT_TRUE(gerbvRender(file, png, log)) << vtsupport::readFile(log);
        const std::string said = vtsupport::readFile(log);
        // gerbv can exit with 0 and still report a problem, so its text is searched too. The
        // missing first letter makes the search match both "Error" and "error".
        for (const char *word : {"rror", "arning", "CRITICAL", "nknown"})
            EXPECT_EQ(said.find(word), std::string::npos) << said;
        vtsupport::Mask m;
        ASSERT_TRUE(vtsupport::loadMask(png, &m));
        // The callback reads the input masks at the coordinates of this one, so differing sizes
        // have to stop the check before any pixel is compared.
        ASSERT_EQ(m.width, input[0].width);
        ASSERT_EQ(m.height, input[0].height);
        const vtsupport::MaskAgreement a = vtsupport::maskAgreementAwayFromEdges(m, want);
        // At most one pixel in a thousand may differ, written as a product to stay in integers. Of
        // the picture's 190400 pixels that is 190 at the most, and fewer once the edges are left
        // out.
        EXPECT_LE(a.differ * 1000, a.compared)
            << file << ": " << a.differ << " of " << a.compared << " differ";
        // Guards against two blank pictures agreeing with each other. A unit square alone lights
        // about 40000 pixels at 200 dpi.
        EXPECT_GT(a.lit, 1000) << file;
    }
    void expectHeader(const std::string &file)
    {
        const std::vector<std::string> l = lines(vtsupport::readFile(file));
        // Protects the indexing below and asks for at least one line after the two of the header.
        // An ASSERT in a helper leaves the helper alone, so the calling test goes on to its next
        // check.
        ASSERT_GE(l.size(), 3u) << file;
        EXPECT_EQ(l[0], FLAT_SIGNATURE_LINE);
        char version[64];
        // The double quote before the star is part of the expected line. The whole line is
        // compared, so a new version number or date of ulmeck is picked up from its constants.
        snprintf(version, sizeof version, "G04 Engine Version: v%d.%02d (%d/%02d/%d)\"*",
                 ULMECK_VERSION_MAJOR, ULMECK_VERSION_MINOR, ULMECK_VERSION_MONTH, ULMECK_VERSION_DAY,
                 ULMECK_VERSION_YEAR);
        EXPECT_EQ(l[1], version);
    }
    vtsupport::Mask input[3];
};

TEST_F(UnionGerberTest, Rs274xSingleFileDrawsThePaintLayersAndPellixTakesItFlat)
{
    const std::string f = out + "/u.hvx";
    ASSERT_EQ(runUnion([&] {
                  gSizing.outputtype = SIZ_OUT_RS274X;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s", f.c_str());
              }),
              1)
        << lastBox();
    expectHeader(f);
    // The scratch layer's mask is left out on purpose: a pixel must be lit where the first or the
    // third input is, and the scratch must not cut a hole.
    expectDrawn(f, [&](int x, int y) { return input[0].at(x, y) || input[2].at(x, y); });

    // The film merge tool's flat mode takes it as union output.
    vtsupport::writeFile(dir.file("flat.job"), "[General]\nlayers=layer1\naptfile=" + dir.file("x.apt") +
                                                   "\n\n[layer1]\nlayer=1," + f + "\n");
    vtsupport::TempDir pcfg;
    // pellix gets the headless display and an empty configuration directory of its own, so neither
    // a screen nor the settings of the user running the tests affects it.
    const int rc =
        vtsupport::runTool({bin + "/pellix", dir.file("flat.job"), "-flat"}, dir.file("pellix.txt"),
                           {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + pcfg.path()});
    const std::string said = vtsupport::readFile(dir.file("pellix.txt"));
    // An exit code of 1 is the expected one here, not 0. The two text checks below tell acceptance
    // of the file from a refusal.
    EXPECT_EQ(rc, 1) << said;
    EXPECT_EQ(said.find("was not created by"), std::string::npos) << said;
    EXPECT_NE(said.find("\"Merge RS274X Files\""), std::string::npos) << said;
}

TEST_F(UnionGerberTest, Rs274xMultiFileOneFilePerLayer)
{
    ASSERT_EQ(runUnion([&] {
                  gSizing.outputtype = SIZ_OUT_RS274X, gSizing.cutlines = 1, gSizing.layeroutputmode = 1;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u.hvx", out.c_str());
              }),
              1)
        << lastBox();
    // In multi-file mode the chosen name is only a pattern: u.hvx becomes u_1.hvx, u_2.hvx and
    // u_3.hvx, and no file has the plain name.
    EXPECT_FALSE(vtsupport::exists(out + "/u.hvx"));
    // The file of scratch layer 2 is checked for its header alone. Its entry in the union is
    // empty, and the drawing check would reject a picture with nothing lit.
    for (const char *n : {"u_1.hvx", "u_2.hvx", "u_3.hvx"}) expectHeader(out + "/" + n);
    expectDrawn(out + "/u_1.hvx", [&](int x, int y) { return input[0].at(x, y); });
    expectDrawn(out + "/u_3.hvx", [&](int x, int y) { return input[2].at(x, y); });
}

TEST_F(UnionRunTest, Rs274dGivesLayerFileAndApertureFile)
{
    ASSERT_EQ(runUnion([&] {
                  // With filling off the shapes are drawn with the chosen aperture, so D10 and its
                  // diameter of 0.005 must show up again in the layer file and in the aperture
                  // list.
                  gSizing.outputtype = SIZ_OUT_RS274D, gSizing.fillon = 0, gSizing.dcode = 10;
                  gSizing.diameter = 0.005;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/x.gbr", out.c_str());
              }),
              1)
        << lastBox();
    // The union log's one layer gives the one layer file, the aperture list beside it.
    const std::string gbr = vtsupport::readFile(out + "/x_1.gbr"),
                      apt = vtsupport::readFile(out + "/x_1.apt");
    EXPECT_EQ(gbr.find('%'), std::string::npos) << "RS-274D has no parameters:\n" << gbr;
    EXPECT_NE(gbr.find("D10*"), std::string::npos) << gbr;
    EXPECT_NE(gbr.find("D01*"), std::string::npos) << gbr;
    EXPECT_NE(apt.find("APTUNITS INCH"), std::string::npos) << apt;
    EXPECT_NE(apt.find("D10 0.005000 d Round 0.005000 0.000000"), std::string::npos) << apt;
}

// A program directory of links to the real one, with some programs left out or replaced.
class UnionFailureTest : public UnionRunTest {
protected:
    // Fills progs with links, following the map: a program not named is linked as it is, one
    // mapped to an empty text is left out, and one mapped to another name becomes a link to that
    // program. The real program directory is not touched.
    void programDir(const std::map<std::string, std::string> &replaced)
    {
        for (const auto &e : std::filesystem::directory_iterator(bin)) {
            const std::string name = e.path().filename().string();
            auto r = replaced.find(name);
            if (r == replaced.end()) std::filesystem::create_symlink(e.path(), progs.file(name));
            else if (!r->second.empty())
                std::filesystem::create_symlink(bin + "/" + r->second, progs.file(name));
        }
    }
    vtsupport::TempDir progs;
    // gProgramDir stores a plain pointer, so the path needs a string that lives as long as the
    // run. It must not be changed while gProgramDir points into it.
    std::string progsPath;
};

// The program is missing from the start, but the steps before it still run, so the test can see
// which files and log lines a run stopped halfway leaves.
TEST_F(UnionFailureTest, UlmeckMissingStopsTheRunKeepingIntermediatesAndTheSnapshot)
{
    programDir({{"ulmeck", ""}});
    progsPath = progs.path();
    double sizing = -1;
    ASSERT_EQ(runUnion(
                  [&] {
                      gProgramDir = progsPath.c_str();
                      gDebugLevel = 1;
                      gSizing.sizingvalue = 0.3;
                  },
                  [&] {
                      // Read in the callback, while the viewer still holds the state the failed
                      // run left.
                      sizing = gSizing.sizingvalue;
                      gProgramDir = savedProgramDir;
                  }),
              0);
    // Exactly one box: the failure is reported once, with no success message after it. The ASSERT
    // also protects boxes[0] below.
    ASSERT_EQ(boxes.size(), 1u) << lastBox();
    EXPECT_EQ(lastBox(), "Cannot locate " + progsPath + "/ulmeck");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, (UINT)MB_ICONWARNING);
    EXPECT_EQ(sizing, 0.0) << "the settings of the dialog's opening are back";
    for (const char *kept : {"clipws.tmp", "x.gds"})
        EXPECT_NE(std::find(left.begin(), left.end(), kept), left.end()) << kept;
    EXPECT_TRUE(vtsupport::exists(dir.file("x_corvn.apt")));
    // The single line is dravik's. A program that cannot be located gets no line in the run log.
    EXPECT_EQ(lines(log).size(), 1u) << log;
}

TEST_F(UnionFailureTest, AnOldUnionOutputDoesNotPassForAFailingUlmecksResult)
{
    // A program that writes nothing in ulmeck's place.
    programDir({{"ulmeck", "hobrent"}});
    progsPath = progs.path();
    setenv("HOBRENT_NO_OUTPUT", "1", 1);
    // The result goes into a variable and is checked later, because a failing ASSERT here would
    // return before unsetenv and leave the variable set for the tests that follow.
    const int result = runUnion(
        [&] {
            gProgramDir = progsPath.c_str();
            gDebugLevel = 1;
            // The planted file has the very name the union output would have. Looking only for its
            // existence after the step would take it for a result, so the run has to remove it
            // beforehand.
            vtsupport::writeFile(std::string(gWorkDir) + "/x.gbs", "an earlier run's output");
        },
        [&] { gProgramDir = savedProgramDir; });
    unsetenv("HOBRENT_NO_OUTPUT");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lastBox(), "Failed to generate\r\n\r\n" + workDir + "/x.gbs\r\n\r\nin unionizing stage");
    // The old file must be gone even in debug mode, which otherwise keeps intermediates.
    EXPECT_EQ(std::find(left.begin(), left.end(), "x.gbs"), left.end());
    EXPECT_FALSE(vtsupport::exists(out + "/u.gds"));
}

TEST_F(UnionRunTest, DuringTheUlmeckWaitOnlyPaintsAreServed)
{
    // Each flag starts with the value that fails its check, so the test cannot pass if the
    // callback is never reached.
    bool alive = false, commandLeft = true, painted = false, laterKept = false, commandKept = true;
    ASSERT_EQ(runUnion(
                  [&] {
                      // The messages are posted just before the run and wait in the queue until it
                      // pumps. Handled in the usual way, the exit command or the close would take
                      // the window away in the middle of the union.
                      PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_EXIT, 0);
                      PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
                      PostMessageA(gMainWnd, WM_KEYDOWN, VK_ESCAPE, 0);
                      InvalidateRect(gMainWnd, nullptr, FALSE);
                  },
                  [&] {
                      alive = IsWindow(gMainWnd);
                      MSG m;
                      commandLeft = PeekMessageA(&m, gMainWnd, WM_COMMAND, WM_CLOSE, PM_NOREMOVE) ||
                                    PeekMessageA(&m, gMainWnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE);
                      RECT r;
                      // GetUpdateRect returns zero when nothing is left to paint, so the area
                      // invalidated before the run was painted during it.
                      painted = !GetUpdateRect(gMainWnd, &r, FALSE);
                      // The pump itself: a command refused, another message kept for later.
                      PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_EXIT, 0);
                      // The number 7 travels in wParam to show that the message found afterwards
                      // is the one posted here.
                      PostMessageA(gMainWnd, WM_USER + 41, 7, 0);
                      sizPumpPaintOnly(gMainWnd);
                      commandKept = PeekMessageA(&m, gMainWnd, WM_COMMAND, WM_COMMAND, PM_NOREMOVE);
                      // The message is taken out of the queue, so it does not reach the viewer's
                      // window later. wParam is read only if a message was found.
                      laterKept =
                          PeekMessageA(&m, gMainWnd, WM_USER + 41, WM_USER + 41, PM_REMOVE) && m.wParam == 7;
                  }),
              1)
        << lastBox();
    EXPECT_TRUE(alive);
    EXPECT_FALSE(commandLeft) << "the commands of the wait are dropped, not run later";
    EXPECT_TRUE(painted);
    EXPECT_FALSE(commandKept);
    EXPECT_TRUE(laterKept);
}

// Three runs, each blocked at a later stage: before the first child, at the DXF configuration, and
// at the final move. The log and the files left show how far each one came.
TEST_F(UnionRunTest, FilesThatCannotBeCreatedStopTheRunAfterTheirBox)
{
    // The clip file's name is taken by a directory.
    ASSERT_EQ(runUnion([&] {
                  gDebugLevel = 1;
                  // A directory of that name makes opening the file for writing fail whatever the
                  // user's rights, where a read-only file would not stop root.
                  std::filesystem::create_directory(std::string(gWorkDir) + "/clipws.tmp");
              }),
              0);
    ASSERT_EQ(boxes.size(), 1u) << lastBox();
    EXPECT_NE(lastBox().find(workDir + "/clipws.tmp"), std::string::npos) << lastBox();
    // The empty log shows that no child was started without its clip file.
    EXPECT_EQ(log, "");
    // So is the DXF configuration's.
    boxes.clear();
    ASSERT_EQ(runUnion([&] {
                  gDebugLevel = 1;
                  gSizing.outputtype = SIZ_OUT_DXF;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u.dxf", out.c_str());
                  std::filesystem::create_directory(std::string(gWorkDir) + "/x.cfg");
              }),
              0);
    EXPECT_EQ(lastBox(), "Cannot open " + workDir + "/x.cfg");
    EXPECT_FALSE(vtsupport::exists(out + "/u.dxf"));
    // A move of the union output that fails is a failed run, the output kept.
    boxes.clear();
    ASSERT_EQ(runUnion([&] {
                  gDebugLevel = 1;
                  // The directory "no" is never created, so the union itself succeeds and only
                  // putting the result in its place fails.
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/no/u.gds", out.c_str());
              }),
              0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, out + "/no/u.gds") << lastBox();
    EXPECT_NE(std::find(left.begin(), left.end(), "x.gbs"), left.end());
    // The two lines are dravik and ulmeck.
    EXPECT_EQ(lines(log).size(), 2u) << "no hobrent after a failed output stage\n" << log;
}

TEST_F(UnionRunTest, QuotesThatWouldBreakTheArgumentTextAreRefused)
{
    ASSERT_EQ(runUnion([&] {
                  // The name holds one double quote, the character that encloses the paths in the
                  // command lines. The empty log below shows that the name is refused before any
                  // child starts.
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u\"v.gds", out.c_str());
              }),
              0);
    EXPECT_NE(lastBox().find("double quote"), std::string::npos) << lastBox();
    EXPECT_EQ(log, "");
    // pewlish quotes with single quotes: a union output named after a job "x'q".
    boxes.clear();
    vtsupport::writeFile(dir.file("x'q.job"), vtsupport::readFile(dir.file("x.job")));
    ASSERT_EQ(runUnion([&] {
                  gDebugLevel = 1;
                  // The job path is swapped after the viewer has loaded x.job, and the copy made
                  // above gives the new path the same content. Intermediates take their names from
                  // the job, so the quote reaches the union output's name.
                  snprintf(gJobPath, sizeof gJobPath, "%s", dir.file("x'q.job").c_str());
                  gSizing.outputtype = SIZ_OUT_DXF;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u.dxf", out.c_str());
              }),
              0);
    EXPECT_NE(lastBox().find("single quote"), std::string::npos) << lastBox();
    // Only pewlish must be missing from the log; the steps before it may have run, as the name
    // does them no harm.
    EXPECT_EQ(log.find("pewlish"), std::string::npos) << log;
}

TEST_F(UnionRunTest, NoUnionLogGivesNoOutputLayersAndAMessage)
{
    // ulmeck cannot put its log in place: the union output comes without one.
    ASSERT_EQ(runUnion([&] {
                  gDebugLevel = 1;
                  gSizing.outputtype = SIZ_OUT_RS274X;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u.hvx", out.c_str());
                  // A directory called x.log blocks the place of the union log. The output layers
                  // are taken from that log, so the run must fail with a message, although the
                  // union output itself exists.
                  std::filesystem::create_directory(std::string(gWorkDir) + "/x.log");
              }),
              0);
    EXPECT_NE(lastBox().find("no output layers"), std::string::npos) << lastBox();
    EXPECT_FALSE(vtsupport::exists(out + "/u.hvx"));
}

}  // namespace

TEST_F(UnionRunTest, DcpointerAperturesTakeTheSamplePathWithAliasLinesInTheClipFile)
{
    // Layer 1 flashes D20, a DCPointer whose entry for it is a custom aperture.
    vtsupport::writeFile(dir.file("cust.gbr"), square(0, 0, 1000, 500));
    // The pointer entry "1,10005" sends layer 1's D20 to D10005, a custom aperture drawn by
    // cust.gbr. That drawing is a box of 1000 by 500, the numbers expected at the end of the alias
    // line in the clip file.
    vtsupport::writeFile(dir.file("x.apt"), std::string(APERTURES) + "D20 0.0000000 d DCPointer 1,10005\n" +
                                                "D10005 0.0000000 d Custom " + dir.file("cust.gbr") + "\n");
    // The first layer is replaced by a single flash of D20 at 0.5, 0.5 inch. The file's own
    // definition of D20 is a plain circle, so the custom shape can come only from the aperture
    // list.
    vtsupport::writeFile(dir.file("a.gbr"),
                         "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n%ADD20C,0.0500*%\nD20*\n"
                         "X5000Y5000D03*\nM02*\n");
    std::string clip;
    ASSERT_EQ(runUnion([] { gDebugLevel = 1; }, [&] { clip = vtsupport::readFile(workDir + "/clipws.tmp"); }),
              1)
        << lastBox();
    const std::vector<std::string> l = lines(log);
    // Four lines here: zentrap comes before the usual dravik, ulmeck and hobrent.
    ASSERT_EQ(l.size(), 4u) << log;
    const std::string w = workDir + "/";
    // rfind with position 0 tests whether the line starts with the text, so the arguments after it
    // are left open.
    EXPECT_EQ(l[0].rfind(bin + "/zentrap \"" + w + "a_0.smp\"  -apt \"" + w + "x_exp.apt\" -job \"" + w +
                             "x_exp.job\"",
                         0),
              0u)
        << l[0];
    // dravik now reads the exported job and aperture list from the work directory, not the x.job
    // and x_corvn.apt beside the job that a plain run uses.
    EXPECT_EQ(l[1].rfind(bin + "/dravik \"-cfg:" + w + "x_exp.apt\" \"-out:" + w + "x.gds\" -f \"" + w +
                             "x_exp.job\" \"-clip:" + w + "clipws.tmp\"",
                         0),
              0u)
        << l[1];
    // The window, then the alias the export gave D20's custom aperture with that aperture's box.
    EXPECT_EQ(clip, "1 -10000 -10000 40000 20000\r\n-1020 0 0 1000 500\r\n");
    for (const char *kept : {"a_0.smp", "x_exp.hvx", "x_exp.apt", "x_exp.job"})
        EXPECT_NE(std::find(left.begin(), left.end(), kept), left.end()) << kept;
    EXPECT_FALSE(vtsupport::exists(dir.file("x_exp.hvx"))) << "nothing beside the job";

    // Outside debug mode the samples and the sample job go.
    boxes.clear();
    // The second run uses the same job and apertures, so it takes the sample path again, now at
    // the default debug level.
    ASSERT_EQ(runUnion([] {}), 1) << lastBox();
    for (const char *gone : {"a_0.smp", "b_1.smp", "c_2.smp", "x_exp.hvx", "x_exp.apt", "x_exp.job"})
        EXPECT_EQ(std::find(left.begin(), left.end(), gone), left.end()) << gone;
    EXPECT_LE(left.size(), 2u) << "the union log and zentrap's macro file at most";
}

TEST_F(UnionRunTest, DebugModeKeepsEveryIntermediateNamedAfterTheJobInTheWorkDirectory)
{
    ASSERT_EQ(runUnion([&] {
                  gDebugLevel = 1;
                  // Cutlines, separate layers and a scale of 2 are combined so that one run passes
                  // through many stages and leaves their files behind.
                  gSizing.outputtype = SIZ_OUT_RS274X, gSizing.cutlines = 1, gSizing.layeroutputmode = 1;
                  gSizing.outputscale = 2.0;
                  snprintf(gSizing.outputname, sizeof gSizing.outputname, "%s/u.hvx", out.c_str());
              }),
              1)
        << lastBox();
    for (const char *kept : {"x.gds", "x.gbs", "x_unionold.gbs", "x.hdx", "x.atp", "clipws.tmp",
                             "corvane.log", "corvane_cat.log"})
        EXPECT_NE(std::find(left.begin(), left.end(), kept), left.end()) << kept;
    // The converter's layer file of output file k, named after it.
    for (const char *n : {"u_1_1.gbr", "u_2_2.gbr", "u_3_3.gbr"})
        EXPECT_TRUE(vtsupport::exists(out + "/" + n)) << n;
    // The names come from the job but the files must not appear next to it, where they could
    // overwrite a user's own x.gds or x.atp.
    for (const char *beside : {"x.gds", "x.gbs", "x.atp", "x.scn"})
        EXPECT_FALSE(vtsupport::exists(dir.file(beside))) << beside;
}
