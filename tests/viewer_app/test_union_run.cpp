// The union run end to end: the viewer in the test's process under the test driver on a job
// of a paint, a scratch and a paint layer, sizRunUnion with the settings of a test, and the
// real children of the program directory. The run log line by line, every output type read
// by the outside tools, and the failures that must not pass for success.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "common/flat_signature.h"
#include "common/launcher.h"
#include "platform/win/messagebox.h"
#include "tests/support/png_mask.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_run.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"

namespace {

using apptest::OpenInteractiveTest;

// A region of the square (x1, y1)-(x2, y2) in 1/10000 inch.
std::string square(int x1, int y1, int x2, int y2)
{
    std::ostringstream s;
    s << "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\nD10*\nG36*\nX" << x1 << "Y" << y1 << "D02*\nX" << x2 << "Y"
      << y1 << "D01*\nX" << x2 << "Y" << y2 << "D01*\nX" << x1 << "Y" << y2 << "D01*\nX" << x1 << "Y" << y1
      << "D01*\nG37*\nM02*\n";
    return s.str();
}

const char *const APERTURES = "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING on\nABSOLUTE on\nCIRANG 360\n"
                              "ARCRES 5.0\nFLASH on\nTUNIT inch\n"
                              "D10 0.0100000 d Round 0.0100000 0.0100000\n";

const char *const PYTHON = "/usr/bin/python3";
const char *const KLAYOUT = "/usr/bin/klayout";
const char *const GERBV = "/usr/bin/gerbv";

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

class UnionRunTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        writeJob(square(0, 0, 10000, 10000), square(2500, 2500, 7500, 7500), square(20000, 0, 30000, 10000));
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n");
        bin = VELTO_TEST_BIN_DIR;
    }
    void TearDown() override
    {
        gProgramDir = savedProgramDir;
        OpenInteractiveTest::TearDown();
    }
    void writeJob(const std::string &a, const std::string &b, const std::string &c)
    {
        vtsupport::writeFile(dir.file("x.job"), "[General]\nlayers=layer1,layer2,layer3\naptfile=x.apt\n\n"
                                                "[layer1]\nlayer=1,a.gbr\nveltolopt=ON,P,255,0,0\n\n"
                                                "[layer2]\nlayer=2,b.gbr\nveltolopt=ON,S,0,0,255\n\n"
                                                "[layer3]\nlayer=3,c.gbr\nveltolopt=ON,P,0,255,0\n");
        vtsupport::writeFile(dir.file("x.apt"), APERTURES);
        vtsupport::writeFile(dir.file("a.gbr"), a);
        vtsupport::writeFile(dir.file("b.gbr"), b);
        vtsupport::writeFile(dir.file("c.gbr"), c);
    }

    // Settings of a plain run: no sizing, the window round the data, units as the input.
    static void baseSettings(int type, const std::string &output)
    {
        SizingSettings &s = gSizing;
        s.arcres = 5.0, s.arcsag = 0.0;
        s.cutlines = 0, s.flattenonly = 0, s.outertemplatemesh = 0;
        s.sizingvalue = 0.0, s.smoothingvalue = 0.0, s.outputgrid = 0.0001;
        s.outputtype = type, s.maxpoints = 0;
        s.fillon = 1, s.dcode = 10, s.diameter = 0.001;
        s.sliver = 0, s.reversal = 0, s.layeroutputmode = 0;
        s.useinputunits = 1, s.outputunits = 0, s.outputscale = 1.0;
        s.partition = 0, s.joinpartition = 0, s.autopartition = 1, s.partitionNx = 1, s.partitionNy = 1;
        snprintf(s.layerbasename, sizeof s.layerbasename, "L_");
        snprintf(s.outputname, sizeof s.outputname, "%s", output.c_str());
        snprintf(s.windowtext, sizeof s.windowtext, "-1.000000,-1.000000,4.000000,2.000000");
        gSizUnionWindow = {-10000, -10000, 40000, 20000};
        gSizUseWindow = 1;
    }

    // Every box of the run answered with OK and kept.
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

    // The viewer on the job; at its first idle `configure` sets the settings, the run log is
    // opened as the dialog opens it, sizRunUnion runs, `after` looks at the state, the viewer
    // is closed. The run's result.
    int runUnion(std::function<void()> configure, std::function<void()> after = nullptr)
    {
        int result = -1;
        tdWhenIdle([&] {
            baseSettings(SIZ_OUT_GDS, out + "/u.gds");
            configure();
            gSizingSnapshot = gSizing;
            snapshotOutput = gSizing.outputname;
            expOpenExecLog();
            answerAll();
            result = sizRunUnion();
            // The answer armed for a further box is taken by one of the test's own.
            answering = false;
            MessageBoxA(HWND(), "the union run ended", nullptr, MB_OK);
            workDir = gWorkDir;
            // The work directory goes with the viewer: what the run left is taken now.
            log = vtsupport::readFile(workDir + "/execcall.log");
            left.clear();
            for (const auto &e : std::filesystem::directory_iterator(workDir))
                if (e.path().filename() != "execcall.log") left.push_back(e.path().filename().string());
            std::sort(left.begin(), left.end());
            if (after) after();
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
        return result;
    }

    std::string lastBox() const { return boxes.empty() ? std::string() : boxes.back().text; }
    int python(const std::string &script, const std::vector<std::string> &args, std::string *said)
    {
        vtsupport::writeFile(dir.file("check.py"), script);
        std::vector<std::string> argv = {PYTHON, dir.file("check.py")};
        argv.insert(argv.end(), args.begin(), args.end());
        const int rc = vtsupport::runTool(argv, dir.file("py.log"));
        *said = vtsupport::readFile(dir.file("py.log"));
        return rc;
    }

    std::vector<TdMessageBox> boxes;
    bool answering = true;
    std::string out, bin, workDir, snapshotOutput;
    std::string log;                // the run log
    std::vector<std::string> left;  // the work directory's files after the run
    const char *savedProgramDir = gProgramDir;
};

TEST_F(UnionRunTest, GdsOutput)
{
    std::string a = square(0, 0, 10000, 10000);
    a = a.substr(0, a.size() - 5) + "%LPC*%\nG36*\nX2500Y2500D02*\nX7500Y2500D01*\nX7500Y7500D01*\nX2500Y7500D01*\nX2500Y2500D01*\nG37*\nM02*\n";
    vtsupport::writeFile(dir.file("a.gbr"), a);
    ASSERT_EQ(runUnion([] { gSizing.sizingvalue = 0.1; gDebugLevel = 1; for (int i=0;i<6;i++) fprintf(stderr, "L%d %s shown %d pol %d\n", i, gLayerTable[i].path, gLayerTable[i].shown, gLayerTable[i].polarity); }, [&] { std::filesystem::copy(workDir, "/tmp/i4pipe_dbg", std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing); }), 1) << lastBox();
    EXPECT_EQ(lastBox(), "Corvane output generated.");
    std::cerr << log;
    for (auto &f : left) std::cerr << f << "\n";
}

}  // namespace
