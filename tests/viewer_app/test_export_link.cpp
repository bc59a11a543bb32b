// File > Export in the Link and Pentax modes end to end: the viewer run in the test's process
// under the test driver on a job of square outlines drawn with zero-width draws (one square in
// one chain, one in two pieces, one on a second layer) and an open chain; the real engine,
// pindarve, ulmeck or tarnquil, trolvane, setmorn and hobrent of the program directory. The
// run log is exact, gerbv draws the output as the filled squares, the open chain lands on the
// error layer with the Error DCode, and a run stopped at any stage leaves the aperture file
// as it was.
#include <unistd.h>

#include <map>
#include <regex>

#include "platform/win/messagebox.h"
#include "tests/support/png_mask.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/export.h"
#include "viewer/app/trolvane_job.h"

namespace {

using apptest::OpenInteractiveTest;

const char *GERBV = "/usr/bin/gerbv";

const char *const TOP = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0000*%\nG01*\nD10*\n"
                        // a square in one chain
                        "X0Y0D02*\nX2000Y0D01*\nX2000Y2000D01*\nX0Y2000D01*\nX0Y0D01*\n"
                        // a square in two pieces, the second drawn towards the first's start
                        "X3000Y0D02*\nX5000Y0D01*\nX5000Y2000D01*\nX3000Y2000D01*\n"
                        "X3000Y0D02*\nX3000Y2000D01*\n"
                        // three sides of a square: open
                        "X6000Y0D02*\nX8000Y0D01*\nX8000Y2000D01*\nX6000Y2000D01*\nM02*\n";
const char *const PAD = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0000*%\nG01*\nD10*\n"
                        "X0Y3000D02*\nX2000Y3000D01*\nX2000Y5000D01*\nX0Y5000D01*\nX0Y3000D01*\nM02*\n";
// The filled squares and the open chain drawn with a zero-size aperture (a hairline to
// gerbv), for gerbv.
const char *const FILLED =
    "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0100*%\n%ADD11C,0.0000*%\n"
    "G36*\nX0Y0D02*\nX2000Y0D01*\nX2000Y2000D01*\nX0Y2000D01*\nX0Y0D01*\nG37*\n"
    "G36*\nX3000Y0D02*\nX5000Y0D01*\nX5000Y2000D01*\nX3000Y2000D01*\nX3000Y0D01*\nG37*\n"
    "G36*\nX0Y3000D02*\nX2000Y3000D01*\nX2000Y5000D01*\nX0Y5000D01*\nX0Y3000D01*\nG37*\n"
    "D11*\nX6000Y0D02*\nX8000Y0D01*\nX8000Y2000D01*\nX6000Y2000D01*\nM02*\n";
// A zero-size square (made round without a question) and the header the run changes.
const char *const APERTURES = "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING on\nABSOLUTE on\nCIRANG 360\n"
                              "ARCRES 5.0\nFLASH on\nTUNIT mm\n"
                              "D10 0.0000000 d Square 0.0000000 0.0100000\n";

bool render(const std::string &file, const std::string &png, const std::string &log)
{
    return vtsupport::runTool({GERBV, "-x", "png", "--border=0", "--origin=-0.1x-0.1",
                               "--window_inch=1.0x0.7", "--dpi=200", "-b", "#000000", "-f", "#FFFFFFFF", "-o",
                               png, file},
                              log) == 0;
}

// The work file names (!NNNNNNN) as <1>, <2>, ... in the order they first appear.
std::string numbered(const std::string &text)
{
    std::map<std::string, int> seen;
    std::string out;
    std::regex name("![0-9]{7}");
    auto at = text.cbegin();
    for (std::sregex_iterator m(text.begin(), text.end(), name), end; m != end; ++m) {
        out.append(at, text.cbegin() + m->position());
        const std::string n = m->str();
        if (!seen.count(n)) seen[n] = int(seen.size()) + 1;
        out += "<" + std::to_string(seen[n]) + ">";
        at = text.cbegin() + m->position() + m->length();
    }
    out.append(at, text.cend());
    return out;
}

class ExportLinkTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        vtsupport::writeFile(dir.file("x.job"), "[General]\nlayers=layer1,layer2\naptfile=x.apt\n\n"
                                                "[layer1]\nlayer=1,top.gbr\nveltolopt=ON,P,255,0,0\n\n"
                                                "[layer2]\nlayer=2,pad.gbr\nveltolopt=ON,P,0,0,255\n");
        vtsupport::writeFile(dir.file("x.apt"), APERTURES);
        vtsupport::writeFile(dir.file("top.gbr"), TOP);
        vtsupport::writeFile(dir.file("pad.gbr"), PAD);
        vtsupport::writeFile(dir.file("filled.gbr"), FILLED);
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n");
        f = out + "/board.gbr";
    }
    // The export dialog in mode `radio` with error data passed out as D20 (Pentax: one layer or
    // paint and scratch); OK is pressed.
    void exportIn(int radio, int layers = EXP_ID_PAINT_SCRATCH)
    {
        tdAnswerNextDialog([this, radio, layers](HWND d) {
            SetDlgItemTextA(d, EXP_ID_NAME, f.c_str());
            CheckRadioButton(d, EXP_ID_STANDARD, EXP_ID_PENTAX, radio);
            SendMessageA(d, WM_COMMAND, radio, 0);
            CheckDlgButton(d, EXP_ID_PASS_DATA, BST_CHECKED);
            SetDlgItemTextA(d, EXP_ID_ERR_APT, "20");
            CheckRadioButton(d, EXP_ID_SINGLE, EXP_ID_PAINT_SCRATCH, layers);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
        });
        SendMessageA(gMainWnd, WM_COMMAND, 656, 0);
    }
    // A program directory of links to the built one, less `missing`.
    std::string programsWithout(const std::string &missing)
    {
        const std::string bin = dir.file("bin-" + missing);
        std::filesystem::create_directories(bin);
        for (const auto &e : std::filesystem::directory_iterator(VELTO_TEST_BIN_DIR))
            if (e.path().filename() != missing)
                std::filesystem::create_symlink(e.path(), bin + "/" + e.path().filename().string());
        return bin;
    }
    std::vector<std::string> workFiles() const
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(gWorkDir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // gerbv draws F as the filled squares on 99.9% of the pixels away from their edges.
    void expectFilledSquares(const std::string &file)
    {
        if (access(GERBV, X_OK) != 0) return;
        const std::string log = dir.file("gerbv.log");
        ASSERT_TRUE(render(file, dir.file("f.png"), log)) << vtsupport::readFile(log);
        const std::string said = vtsupport::readFile(log);
        for (const char *word : {"rror", "arning", "CRITICAL", "nknown"})
            EXPECT_EQ(said.find(word), std::string::npos) << said;
        ASSERT_TRUE(render(dir.file("filled.gbr"), dir.file("filled.png"), log));
        vtsupport::Mask m, want;
        ASSERT_TRUE(vtsupport::loadMask(dir.file("f.png"), &m));
        ASSERT_TRUE(vtsupport::loadMask(dir.file("filled.png"), &want));
        ASSERT_EQ(m.width, want.width);
        ASSERT_EQ(m.height, want.height);
        const vtsupport::MaskAgreement a =
            vtsupport::maskAgreementAwayFromEdges(m, [&](int x, int y) { return want.at(x, y); });
        EXPECT_GT(a.lit, 3 * 30 * 30);
        EXPECT_LE(a.differ * 1000, a.compared) << a.differ << " of " << a.compared << " pixels differ";
    }
    // The open chain drawn on the error layer with D20, after the layers of the squares; the
    // error layer's own definition of D20 stated in the header with the others.
    void expectOpenChainOnTheErrorLayer(const std::string &text)
    {
        const size_t header = text.find("%ADD20C,0.000000*%\n");
        ASSERT_NE(header, std::string::npos) << text;
        EXPECT_LT(header, text.find("%LP")) << text;
        const size_t def = text.find("D20*\nX00600000Y00000000D02*\nX00800000Y00000000D01*\n"
                                     "X00800000Y00200000D01*\nX00600000Y00200000D01*\n");
        ASSERT_NE(def, std::string::npos) << text;
        EXPECT_EQ(text.find("G36", def), std::string::npos) << "the error layer holds regions";
        EXPECT_EQ(text.rfind("%LPD*%", def), text.rfind("%LP", def)) << "the error layer is not drawn dark";
    }

    std::string out, f;
};

TEST_F(ExportLinkTest, LinkModeFillsTheLinkedSquares)
{
    std::string log, work, text;
    std::vector<std::string> left;
    std::vector<std::string> boxes;
    tdWhenIdle([&] {
        // A union in millimetres before: the export still writes inch.
        hdxSetUnitText("mm");
        exportIn(EXP_ID_LINK);
        for (const TdMessageBox &b : tdMessageBoxes()) boxes.push_back(b.text);
        work = gWorkDir;
        log = vtsupport::readFile(work + "/execcall.log");
        left = workFiles();
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    const std::string bin = VELTO_TEST_BIN_DIR, w = work + "/";
    EXPECT_EQ(numbered(log),
              bin + "/dravik \"-cfg:" + dir.file("x.apt") + "\" \"-out:" + w + "<1>.TMP\" -f \"" +
                  dir.file("x.job") + "\" -s:1.0000 -we -mrgballs -inclzwp\n" + bin + "/pindarve \"" + w +
                  "<1>.TMP\" \"-o:" + w + "<2>.TMP\" -minsearchrad:0.000100 -maxsearchrad:0.000100\n" + bin +
                  "/ulmeck \"" + w + "<2>.TMP\" \"" + w +
                  "<3>.TMP\" TOP 1;1 p1;p2 -errlayer +nclip:1,1 -pzwpab\n" + bin + "/trolvane \"" + w +
                  "<3>.hdx\"\n" + bin + "/hobrent \"" + w + "<3>.log\" -shortlog\n");
    EXPECT_EQ(left, std::vector<std::string>{"execcall.log"});
    text = vtsupport::readFile(f);
    EXPECT_EQ(text.rfind("%FSLAX26Y26*%\n%MOIN*%\n", 0), 0u) << text;
    expectOpenChainOnTheErrorLayer(text);
    expectFilledSquares(f);
    // The header is as it was; the square is round now.
    std::string apt = vtsupport::readFile(dir.file("x.apt"));
    apt.erase(std::remove(apt.begin(), apt.end(), '\r'), apt.end());
    EXPECT_NE(apt.find("FLASH on\n"), std::string::npos) << apt;
    EXPECT_NE(apt.find("TUNIT mm\n"), std::string::npos) << apt;
    EXPECT_EQ(apt.find("Square"), std::string::npos) << apt;
}

TEST_F(ExportLinkTest, PentaxModeFillsTheSquaresAndStopsCleanlyAtEachStage)
{
    std::string log, text, afterRun, work;
    static const char *const MISSING[] = {"dravik", "pindarve", "tarnquil", "trolvane", "hobrent"};
    struct Stop {
        const char *missing;
        std::string box, apt, log;
        bool output;
    };
    std::vector<Stop> stops(std::size(MISSING));
    for (size_t k = 0; k < stops.size(); ++k) stops[k].missing = MISSING[k];
    std::vector<std::string> boxes;
    tdWhenIdle([&] {
        exportIn(EXP_ID_PENTAX);
        for (const TdMessageBox &b : tdMessageBoxes()) boxes.push_back(b.text);
        work = gWorkDir;
        log = vtsupport::readFile(work + "/execcall.log");
        text = vtsupport::readFile(f);
        afterRun = vtsupport::readFile(dir.file("x.apt"));
        const char *programDir = gProgramDir;
        for (Stop &s : stops) {
            const std::string bin = programsWithout(s.missing);
            gProgramDir = bin.c_str();
            std::filesystem::remove(f);
            tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
                s.box = b.text + " | " + b.caption;
                return IDOK;
            });
            exportIn(EXP_ID_PENTAX);
            s.apt = vtsupport::readFile(dir.file("x.apt"));
            s.log = vtsupport::readFile(std::string(gWorkDir) + "/execcall.log");
            s.output = vtsupport::exists(f);
            gProgramDir = programDir;
        }
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
    ASSERT_FALSE(boxes.empty() && text.empty()) << "no run";
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    const std::string bin = VELTO_TEST_BIN_DIR;
    const std::string w = work + "/";
    EXPECT_EQ(numbered(log),
              bin + "/dravik \"-cfg:" + dir.file("x.apt") + "\" \"-out:" + w + "<1>.TMP\" -f \"" +
                  dir.file("x.job") + "\" -s:1.0000 -we -mrgballs -inclzwp -pentax:3\n" + bin +
                  "/pindarve \"" + w + "<1>.TMP\" \"-o:" + w +
                  "<2>.TMP\" -minsearchrad:0.000100 -maxsearchrad:0.000100\n" + bin + "/tarnquil \"" + w +
                  "<2>.TMP\" \"" + w + "<3>.TMP\" TOP 1 +1+2 -errlayer -pentax:3 -pzwpab -emblevel\n" + bin +
                  "/trolvane \"" + w + "<3>.hdx\"\n" + bin + "/hobrent \"" + w + "<3>.log\" -shortlog\n");
    expectOpenChainOnTheErrorLayer(text);
    vtsupport::writeFile(dir.file("pentax.gbr"), text);
    expectFilledSquares(dir.file("pentax.gbr"));
    for (const char *line : {"\nFLASH on\r\n", "\nTUNIT mm\r\n"})
        EXPECT_NE(afterRun.find(line), std::string::npos) << afterRun;
    // Stopped at each stage in turn: the box names the program, nothing is written, the log
    // ends before the missing program, and the aperture file is as the finished run left it.
    // A missing hobrent only warns: the output is written.
    const char *lastStarted[] = {nullptr, "/dravik ", "/pindarve ", "/tarnquil ", "/trolvane "};
    for (size_t k = 0; k < stops.size(); ++k) {
        const Stop &s = stops[k];
        SCOPED_TRACE(s.missing);
        const bool warning = k + 1 == stops.size();
        EXPECT_EQ(s.box, "Cannot locate " + dir.file(std::string("bin-") + s.missing) + "/" + s.missing +
                             (warning ? " | Warning" : " | Error"));
        EXPECT_EQ(s.output, warning);
        EXPECT_EQ(s.apt, afterRun);
        if (!lastStarted[k]) {
            EXPECT_EQ(s.log, "");
        } else {
            const size_t lastLine = s.log.rfind('\n', s.log.size() - 2);
            const std::string last = s.log.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
            EXPECT_NE(last.find(lastStarted[k]), std::string::npos) << s.log;
        }
    }
}

// Single Layer: the pieces of at most Max Points - 1 points in one layer file named after the
// output; an output whose name that layer file would take is refused before it is lost.
TEST_F(ExportLinkTest, PentaxSingleLayer)
{
    std::string refusal, log;
    bool refusedOutput = true;
    std::vector<std::string> boxes;
    tdWhenIdle([&] {
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            refusal = b.text;
            return IDOK;
        });
        exportIn(EXP_ID_PENTAX, EXP_ID_SINGLE);
        refusedOutput = vtsupport::exists(f);
        f = out + "/board.hvx";
        exportIn(EXP_ID_PENTAX, EXP_ID_SINGLE);
        for (size_t k = 1; k < tdMessageBoxes().size(); ++k) boxes.push_back(tdMessageBoxes()[k].text);
        log = vtsupport::readFile(std::string(gWorkDir) + "/execcall.log");
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
    EXPECT_EQ(refusal, "The output file\r\n\r\n" + out +
                           "/board.gbr\r\n\r\nis also a layer file of the converter; give it another name.");
    EXPECT_FALSE(refusedOutput);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_NE(log.find(" TOP 1 +1+2 -errlayer -pentax:3 -pzwpab -maxpts:32767\n"), std::string::npos) << log;
    const std::string text = vtsupport::readFile(f);
    expectOpenChainOnTheErrorLayer(text);
    expectFilledSquares(f);
    EXPECT_FALSE(vtsupport::exists(out + "/board.gbr")) << "the layer file is left";
}

// In debug mode each child's command is shown before the engine and pindarve start, the files
// are named after the job and every one of them is kept.
TEST_F(ExportLinkTest, DebugRunShowsTheCommandsAndKeepsItsFiles)
{
    std::vector<std::string> boxes;
    std::string log;
    tdWhenIdle([&] {
        for (int k = 0; k < 2; ++k)
            tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
                boxes.push_back(b.caption + ": " + b.text);
                return IDOK;
            });
        exportIn(EXP_ID_LINK);
        log = vtsupport::readFile(std::string(gWorkDir) + "/execcall.log");
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x -dbg"), 0);
    const std::string bin = VELTO_TEST_BIN_DIR, x = dir.file("x");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "RS274X EXPORT: " + bin + "/dravik \"-cfg:" + dir.file("x.apt") + "\" \"-out:" + x +
                            ".gds\" -f \"" + x + ".job\" -s:1.0000 -we -mrgballs -inclzwp -dbgx\n");
    EXPECT_EQ(boxes[1], "RS274X EXPORT: " + bin + "/pindarve \"" + x + ".gds\" \"-o:" + x +
                            ".gbb\" -minsearchrad:0.000100 -maxsearchrad:0.000100 -dbg\n");
    EXPECT_NE(log.find(bin + "/ulmeck \"" + x + ".gbb\" \"" + x + ".px\" TOP 1;1 p1;p2 -errlayer"),
              std::string::npos)
        << log;
    for (const std::string &kept : {x + ".gds", x + ".gbb", x + ".px", x + ".log", x + ".hdx", x + "_exp.atp",
                                    out + "/board_1.gbr", out + "/board_2.gbr", out + "/board_3.gbr", f})
        EXPECT_TRUE(vtsupport::exists(kept)) << kept;
    expectOpenChainOnTheErrorLayer(vtsupport::readFile(f));
}

}  // namespace
