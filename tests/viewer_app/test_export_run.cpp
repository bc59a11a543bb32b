// File > Export in the Standard mode end to end: the viewer run in the test's process under
// the test driver on an RS-274X job of a paint and a scratch layer (round, square, target,
// thermal, custom and DCPointer apertures), the export dialog answered, molvek joining the
// samples. A job that is not RS-274X goes to setmorn with its aperture file instead.
// gerbv reads the output without complaint and draws what the inputs drawn by gerbv give
// (the paint layer less the scratch layer); the dialog's range checks keep it open.
#include <unistd.h>

#include "platform/win/messagebox.h"
#include "tests/support/png_mask.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/export.h"
#include "viewer/data/aperture_table.h"

namespace {

using apptest::OpenInteractiveTest;

const char *GERBV = "/usr/bin/gerbv";

// The paint layer: its file defines D12 and D13 as circles, the aperture table as a target
// and a thermal; the reference copy for gerbv gives them as macros of its own.
const std::string TOP_BODY = "G01*\nD10*\nX0Y0D02*\nX10000Y0D01*\nX10000Y6000D01*\n"
                             "D11*\nX2000Y3000D03*\nD12*\nX5000Y3000D03*\nD13*\nX8000Y3000D03*\n"
                             "D20*\nX2000Y8000D03*\nD15*\nX5000Y8000D03*\nM02*\n";
// D15 is a macro of the file, which the aperture table keeps as a custom aperture.
const std::string BOX_MACRO = "%AMBOX*21,1,0.05,0.03,0,0,0*%\n%ADD15BOX*%\n";
// Coordinates are in 2.4 format, so X10000 is 1 inch. D20 is written here as a 0.01 inch circle
// although the aperture table makes it a DCPointer, so an export that merely copied the file's
// definition would draw the wrong pad.
const std::string TOP = "%FSLAX24Y24*%\n%MOIN*%\n" + BOX_MACRO +
                        "%ADD10C,0.0200*%\n%ADD11R,0.0600X0.0600*%\n%ADD12C,0.1000*%\n%ADD13C,0.0800*%\n"
                        "%ADD20C,0.0100*%\n" +
                        TOP_BODY;
// Flashes and draws are shared through TOP_BODY, so the reference can differ from the layer in its
// definitions only. D20 becomes a 0.05 inch square because the DCPointer entry for layer 1 leads
// to D10005.
const std::string TOP_REFERENCE = "%FSLAX24Y24*%\n%MOIN*%\n" + BOX_MACRO +
                                  "%AMTGT*6,0,0,0.1025,0.005,0.015,2,0.005,0.2,0*%\n"
                                  "%AMTHM*7,0,0,0.08,0.05,0.01,0*%\n"
                                  "%ADD10C,0.0200*%\n%ADD11R,0.0600X0.0600*%\n%ADD12TGT*%\n%ADD13THM*%\n"
                                  "%ADD20R,0.0500X0.0500*%\n" +
                                  TOP_BODY;
// The stroke at X 0.5 inch runs from Y -0.1 to 0.7 and cuts both the bottom line and the target of
// the paint layer. D20 is defined here as the 0.04 inch circle that the DCPointer entry for layer
// 2 gives (D10007), so this file can serve as its own reference picture.
const char *const CLEAR = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0300*%\n%ADD20C,0.0400*%\n"
                          "G01*\nD10*\nX5000Y-1000D02*\nX5000Y7000D01*\nD20*\nX8000Y8000D03*\nM02*\n";
// A template: %MAC% and %OFFSET% depend on the temporary directory and the macro file, and SetUp
// replaces them before the table is written. D14 must stay without a record, since the export test
// expects the renumbered D20 of the second layer to take that code.
const char *const APERTURES = "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING on\nABSOLUTE on\nCIRANG 360\n"
                              "ARCRES 5.0\nFLASH on\nTUNIT inch\nMACFILE %MAC%\n"
                              "D10002 0.0000000 d Poex\nD10003 0.0000000 d Poin\n"
                              "D10 0.0200000 d Round 0.0200000 0.0200000\n"
                              "D11 0.0600000 d Square 0.0600000 0.0600000\n"
                              "D12 0.1000000 d Target 0.1000000 0.1000000\n"
                              "D13 0.0800000 d Thermal 0.0800000 0.05,0.01,0\n"
                              "D15 0.0000000 d Custom @%OFFSET% 0\n"
                              "D20 0.0000000 d DCPointer 1,10005;2,10007\n"
                              "D10005 0.0500000 d Square 0.0500000 0.0500000\n"
                              "D10007 0.0400000 d Round 0.0400000 0.0400000\n";

// Every picture uses the same window, from -0.3 to 1.3 inch on both axes at 400 dpi, which is 640
// by 640 pixels. Without the fixed origin and size gerbv would fit each picture to its own
// content, and the masks could not be compared pixel by pixel.
bool render(const std::string &file, const std::string &png, const std::string &log)
{
    return vtsupport::runTool({GERBV, "-x", "png", "--border=0", "--origin=-0.3x-0.3",
                               "--window_inch=1.6x1.6", "--dpi=400", "-b", "#000000", "-f", "#FFFFFFFF", "-o",
                               png, file},
                              log) == 0;
}

// gerbv read the file without a complaint.
void expectQuietGerbv(const std::string &log)
{
    const std::string said = vtsupport::readFile(log);
    // The first letters are left off so that both spellings match, for example "Error" and
    // "error".
    for (const char *word : {"rror", "arning", "CRITICAL", "nknown"})
        EXPECT_EQ(said.find(word), std::string::npos) << said;
}

// Writes a two-layer RS-274X job with its aperture table and macro file into the temporary
// directory, and offers exportWith to drive the dialog. The tests start the viewer themselves,
// after they have registered what to do once it is idle.
class ExportRunTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        // A skip raised in the base SetUp returns from that function only, so it has to be checked
        // here before the files are written.
        if (IsSkipped()) return;
        // The P in veltolopt makes the first layer paint and the S makes the second scratch, which
        // the export turns into the levels LPD and LPC.
        vtsupport::writeFile(dir.file("x.job"), "[General]\nlayers=layer1,layer2\naptfile=x.apt\n\n"
                                                "[layer1]\nlayer=1,top.gbr\nveltolopt=ON,P,255,0,0\n\n"
                                                "[layer2]\nlayer=2,clear.gbr\nveltolopt=ON,S,0,0,255\n");
        // The custom aperture's outline in the macro file, as the scanner writes it.
        const std::string macHead = "G04 macro file*\r\nM02*\r\n";
        // In 2.4 format the corners at 250 and 150 units either side of the centre give 0.05 by
        // 0.03 inch, the size of the BOX macro in the layer file.
        vtsupport::writeFile(dir.file("x.mac"),
                             macHead + "G04 D15 BOX*\r\nG90*\r\nG01*\r\nD10002*\r\nX-250Y-150D02*\r\n"
                                       "X250Y-150D01*\r\nX250Y150D01*\r\nX-250Y150D01*\r\n"
                                       "X-250Y-150D01*\r\nM02*\r\n");
        std::string apertures = APERTURES;
        apertures.replace(apertures.find("%MAC%"), 5, dir.file("x.mac"));
        // The custom aperture is found by its byte offset in the macro file. The head is 17 + 6 =
        // 23 bytes with its line ends, so D15 reads "@23 0"; taking the size from the string keeps
        // the offset right if the head changes.
        apertures.replace(apertures.find("%OFFSET%"), 8, std::to_string(macHead.size()));
        vtsupport::writeFile(dir.file("x.apt"), apertures);
        vtsupport::writeFile(dir.file("top.gbr"), TOP);
        vtsupport::writeFile(dir.file("clear.gbr"), CLEAR);
        vtsupport::writeFile(dir.file("top_ref.gbr"), TOP_REFERENCE);
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n");
    }
    // The export dialog: `setup` fills it, OK is pressed.
    void exportWith(std::function<void(HWND)> setup)
    {
        // The answer is registered before the command is sent, because the dialog opens while
        // SendMessageA is still running. The closure copies `setup`, so it does not depend on this
        // function's parameter.
        tdAnswerNextDialog([=](HWND d) {
            setup(d);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
        });
        // SendMessageA returns only when the command has been handled, so callers can look at the
        // results of the export on the next line.
        SendMessageA(gMainWnd, WM_COMMAND, 656, 0);
    }
    std::string out;
};

TEST_F(ExportRunTest, StandardExportAgreesWithTheInputs)
{
    if (access(GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
    const std::string f = out + "/board.gbr";
    std::string shownName, radius, label;
    // Starts as true so that the check below fails if the dialog never appears.
    bool radiusEnabled = true;
    std::vector<std::string> workLeft;
    ApertureRecord custom{};
    tdWhenIdle([&] {
        // Records are indexed from D10, so D15 is index 5.
        aptGetRecord(15 - 10, &custom);
        exportWith([&](HWND d) {
            char text[300];
            GetDlgItemTextA(d, EXP_ID_NAME, text, sizeof text);
            shownName = text;
            GetDlgItemTextA(d, EXP_ID_RADIUS, text, sizeof text);
            radius = text;
            GetDlgItemTextA(d, EXP_ID_RADIUS_LABEL, text, sizeof text);
            label = text;
            radiusEnabled = IsWindowEnabled(GetDlgItem(d, EXP_ID_RADIUS));
            SetDlgItemTextA(d, EXP_ID_NAME, f.c_str());
        });
        // The work directory is listed before the viewer is told to close, so this checks what the
        // export itself leaves behind and not a clean-up at exit.
        for (const auto &e : std::filesystem::directory_iterator(gWorkDir))
            if (e.path().extension() == ".smp") workLeft.push_back(e.path().string());
        // Posted, not sent: the close is handled after this callback has returned, and it lets
        // runViewer come back to the test.
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
    EXPECT_EQ(custom.type, APT_CUSTOM) << "D15 is loaded as a custom aperture";
    EXPECT_EQ(shownName, out + "/x_exp.hvx");
    // One step of the 2.4 format, the same figure that the range check names as the input
    // precision.
    EXPECT_EQ(radius, "0.000100");
    EXPECT_EQ(label, "Max. Search Radius (Inch)");
    EXPECT_FALSE(radiusEnabled) << "the radius belongs to the exporter modes";
    // The message is evaluated only when the check fails, so workLeft[0] is not reached for an
    // empty list.
    EXPECT_TRUE(workLeft.empty()) << workLeft[0];
    EXPECT_EQ(vtsupport::readFile(dir.file("top.gbr")), TOP);

    // The parts looked for cover each route of a definition: target and thermal through macros,
    // D15 through the file's own macro, and D20 by layer. Layer 1 keeps D20 as a square, while
    // layer 2 gets D14, the lowest code from D10 up that the table leaves free, as a 0.04 inch
    // circle.
    const std::string text = vtsupport::readFile(f);
    ASSERT_FALSE(text.empty()) << "no export written";
    for (const char *part : {"%AMHVNTargetMac*", "%AMHVNThermalMac*", "%AMBOX*", "%ADD15BOX*%",
                             "%ADD20R,0.0500X0.0500*%", "%ADD14C,0.0400*%", "%LPD*%", "%LPC*%"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;

    // gerbv: the output without a complaint, and its picture against the inputs'.
    const std::string log = dir.file("gerbv.log");
    ASSERT_TRUE(render(f, dir.file("f.png"), log)) << vtsupport::readFile(log);
    expectQuietGerbv(log);
    ASSERT_TRUE(render(dir.file("top_ref.gbr"), dir.file("top.png"), log));
    ASSERT_TRUE(render(dir.file("clear.gbr"), dir.file("clear.png"), log));
    vtsupport::Mask m, top, clear;
    ASSERT_TRUE(vtsupport::loadMask(dir.file("f.png"), &m));
    ASSERT_TRUE(vtsupport::loadMask(dir.file("top.png"), &top));
    ASSERT_TRUE(vtsupport::loadMask(dir.file("clear.png"), &clear));
    // The comparison below uses one x and y for all the masks, so they must have the same size.
    ASSERT_EQ(m.width, top.width);
    ASSERT_EQ(m.height, top.height);
    // A pixel should be lit where the paint layer draws and the scratch layer does not, which is
    // the effect of an LPC level following an LPD level.
    const vtsupport::MaskAgreement a = vtsupport::maskAgreementAwayFromEdges(
        m, [&](int x, int y) { return top.at(x, y) && !clear.at(x, y); });
    // Two blank pictures would agree perfectly; this makes sure that something was drawn.
    EXPECT_GT(a.lit, 1000);
    // At most one pixel in a thousand may differ, written without division: with 200000 pixels
    // compared, 200 may differ.
    EXPECT_LE(a.differ * 1000, a.compared) << a.differ << " of " << a.compared << " pixels differ";
}

// One set of dialog entries and the outcome expected when OK is pressed.
struct RangeCase {
    const char *name;
    int mode;  // radio id
    bool passData;
    const char *errApt, *maxPoints, *radius;
    const char *refusal;  // null: accepted
};

// OK keeps the dialog open with the box for a value out of range, and only where the mode
// uses it.
TEST_F(ExportRunTest, RangeChecksKeepTheDialogOpen)
{
    // The values lie just outside their limits: 9991 against 9990 and 199 against 200. Each of
    // these two is tried once where it is used and once where it is not, which shows that the
    // check depends on the mode or the check box and not on the value alone.
    const RangeCase cases[] = {
        {"error dcode 9991 passed out", EXP_ID_LINK, true, "9991", "32768", "0.001",
         "D-Code must be in range [10-9990]"},
        {"error dcode 9991 kept", EXP_ID_LINK, false, "9991", "32768", "0.001", nullptr},
        {"max points 199 pentax", EXP_ID_PENTAX, true, "10", "199", "0.001",
         "Max Points must be in range [200-32768]"},
        {"max points 199 link", EXP_ID_LINK, true, "10", "199", "0.001", nullptr},
        {"radius below precision", EXP_ID_LINK, true, "10", "32768", "0.00001",
         "\"Max Search Radius\", 0.000010, cannot be less\than input precision, 0.000100."},
    };
    std::vector<std::string> results;
    tdWhenIdle([&] {
        for (const RangeCase &c : cases) {
            std::string box;
            bool stillOpen = false;
            tdAnswerNextDialog([&](HWND d) {
                CheckRadioButton(d, EXP_ID_STANDARD, EXP_ID_PENTAX, c.mode);
                // CheckRadioButton only moves the mark and sends no command, so the click is sent
                // by hand for the dialog to react to the mode. The fields are filled after it, so
                // that the mode change cannot alter the values under test.
                SendMessageA(d, WM_COMMAND, c.mode, 0);
                CheckDlgButton(d, EXP_ID_PASS_DATA, c.passData ? BST_CHECKED : BST_UNCHECKED);
                SetDlgItemTextA(d, EXP_ID_ERR_APT, c.errApt);
                SetDlgItemTextA(d, EXP_ID_MAX_POINTS, c.maxPoints);
                SetDlgItemTextA(d, EXP_ID_RADIUS, c.radius);
                // An accepted value reaches the exporter, whose question about the sized
                // apertures is cancelled.
                tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
                    box = b.caption == "RS274 Exporter" ? "asked" : b.text;
                    return b.caption == "RS274 Exporter" ? IDCANCEL : IDOK;
                });
                SendMessageA(d, WM_COMMAND, IDOK, 0);
                // The OK command has been handled by now: a refused value has already shown its
                // box and left the dialog up, while an accepted one has gone through the exporter.
                stillOpen = IsWindow(d) && IsWindowVisible(d);
                // Without the cancel a refused dialog would stay up, the menu command would not
                // return and the next case could not start.
                if (stillOpen) SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
            SendMessageA(gMainWnd, WM_COMMAND, 656, 0);
            // The outcome becomes one string, such as "max points 199 link: accepted, asked". If
            // an accepted value brings up some other box, its text replaces "asked" and the
            // comparison fails.
            results.push_back(std::string(c.name) + ": " + (stillOpen ? "open, " + box : "accepted, " + box));
        }
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -274x"), 0);
    // If the idle callback never ran, the loop below would check nothing; a short list also must
    // not be compared case by case.
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t k = 0; k < results.size(); ++k) {
        const RangeCase &c = cases[k];
        EXPECT_EQ(results[k], std::string(c.name) + ": " +
                                  (c.refusal ? std::string("open, ") + c.refusal : "accepted, asked"));
    }
}

// ---- a job that is not RS-274X: setmorn reads its layers with the job's aperture file ----------
const char *const D_APERTURES = "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING on\nABSOLUTE on\nCIRANG 360\n"
                                "ARCRES 5.0\nFLASH on\nTUNIT inch\n"
                                "D10 0.0200000 d Round 0.0200000 0.0200000\n"
                                "D11 0.0600000 d Square 0.0600000 0.0600000\n"
                                "D12 0.0800000 d Rect 0.0800000 0.0400000\n"
                                "D13 0.0800000 d Donut 0.0800000 0.0400000\n"
                                "D14 0.0800000 d Oblong 0.0800000 0.0400000\n"
                                "D15 0.0800000 d Octagon 0.0800000 0.0800000\n"
                                "D16 0.1000000 d Target 0.1000000 0.1000000\n"
                                "D17 0.0800000 d Thermal 0.0800000 0.05,0.01,0\n";
// The bodies of the layers; the RS-274D files and their RS-274X equivalents for gerbv share them.
const char *const D_TOP = "G01*\nD10*\nX0Y0D02*\nX10000Y0D01*\nX10000Y6000D01*\n"
                          "G03*\nX6000Y10000I-4000J0D01*\nG01*\n"
                          "D11*\nX2000Y3000D03*\nD12*\nX5000Y3000D03*\nD13*\nX8000Y3000D03*\n";
// The target and the thermal stand at X 1.1 inch, clear of the other pads; the thermal is the one
// that the scratch layer later covers in part.
const char *const D_PADS = "D14*\nX2000Y8000D03*\nD15*\nX4000Y8000D03*\nD16*\nX11000Y2000D03*\n"
                           "D17*\nX11000Y8000D03*\n";
// A single line at Y 1.15 inch, above the other layers' shapes, so that a lost MDA layer shows in
// the picture.
const char *const D_MDA = "D10*\nX0Y11500D02*\nX10000Y11500D01*\n";
// The stroke at X 0.5 inch crosses the bottom line, the D12 pad and the MDA line, and the square
// covers the middle of the thermal. Each of the three paint layers therefore loses something to
// this layer.
const char *const D_CLEAR = "D10*\nX5000Y-1000D02*\nX5000Y12000D01*\nD11*\nX11000Y8000D03*\n";
// The bodies carry no G75, so the head supplies it: the arc in D_TOP gives its centre by a signed
// offset, I-4000, which needs multi-quadrant mode. The octagon is turned by 22.5 degrees, half the
// angle between two corners, so that flat sides face the axes.
const char *const D_REFERENCE_HEAD = "%FSLAX24Y24*%\n%MOIN*%\n"
                                     "%AMTGT*6,0,0,0.1025,0.005,0.015,2,0.005,0.2,0*%\n"
                                     "%AMTHM*7,0,0,0.08,0.05,0.01,0*%\n"
                                     "%ADD10C,0.0200*%\n%ADD11R,0.0600X0.0600*%\n%ADD12R,0.0800X0.0400*%\n"
                                     "%ADD13C,0.0800X0.0400*%\n%ADD14O,0.0800X0.0400*%\n"
                                     "%ADD15P,0.0800X8X22.5*%\n%ADD16TGT*%\n%ADD17THM*%\nG75*\n";

// Adds a second job of four layers whose files hold no aperture definitions, so the shapes come
// from d.apt alone. The viewer is started on it without -274x, which sends the export through
// setmorn.
class ExportSetmornTest : public ExportRunTest {
protected:
    void SetUp() override
    {
        ExportRunTest::SetUp();
        if (IsSkipped()) return;
        writeJob();
    }
    // The job's files as they were before a case spoilt one.
    void writeJob()
    {
        // One of the cases below puts a directory in place of this file, and a file cannot be
        // written over a directory. remove_all copes with a file, a directory or nothing at all.
        std::filesystem::remove_all(dir.file("clear_d.gbr"));
        // The scratch layer comes last, so it clears from all three paint layers before it.
        vtsupport::writeFile(dir.file("d.job"),
                             "[General]\nlayers=layer1,layer2,layer3,layer4\naptfile=d.apt\n\n"
                             "[layer1]\nlayer=1,top_d.gbr\nveltolopt=ON,P,255,0,0\n\n"
                             "[layer2]\nlayer=2,pads_d.gbr\nveltolopt=ON,P,0,255,0\n\n"
                             "[layer3]\nlayer=3,form.mda\nveltolopt=ON,P,255,255,0\n\n"
                             "[layer4]\nlayer=4,clear_d.gbr\nveltolopt=ON,S,0,0,255\n");
        vtsupport::writeFile(dir.file("d.apt"), D_APERTURES);
        vtsupport::writeFile(dir.file("top_d.gbr"), std::string("G90*\nG70*\n") + D_TOP + "M02*\n");
        vtsupport::writeFile(dir.file("pads_d.gbr"), std::string("G90*\nG70*\n") + D_PADS + "M02*\n");
        // An MDA layer: its header lives in comments, one of them holding "%".
        vtsupport::writeFile(dir.file("form.mda"),
                             std::string("G04%FORM=MDA AUTOPLOT*\r\nG04%UNIT=INCH*\r\nG04 MDA layer*\r\n") +
                                 D_MDA + "M02*\r\n");
        vtsupport::writeFile(dir.file("clear_d.gbr"), std::string("G90*\nG70*\n") + D_CLEAR + "M02*\n");
        // Each body is also written behind the RS-274X head, giving gerbv one readable reference
        // file per layer.
        for (const auto &[name, body] :
             {std::pair{"top", D_TOP}, {"pads", D_PADS}, {"mda", D_MDA}, {"clear", D_CLEAR}})
            vtsupport::writeFile(dir.file(std::string(name) + "_ref.gbr"),
                                 std::string(D_REFERENCE_HEAD) + body + "M02*\n");
    }
    // The job opened in the viewer, `loaded` run once it is, then exported to f with a box
    // expected: its text.
    std::string exportStopped(const std::string &f, const std::function<void()> &loaded)
    {
        // Stays empty if no box appears, so the callers' checks on its text fail.
        std::string box;
        tdWhenIdle([&] {
            // Runs after the job has loaded and before the dialog opens, so whatever it spoils is
            // met by the export and not by the loader.
            loaded();
            exportWith([&](HWND d) {
                SetDlgItemTextA(d, EXP_ID_NAME, f.c_str());
                // The box comes up while OK is being handled, and exportWith presses OK right
                // after this function, so the answer has to be registered here.
                tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
                    box = b.text;
                    return IDOK;
                });
            });
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
        EXPECT_EQ(runViewer("\"velto\" " + dir.file("d.job")), 0);
        return box;
    }
};

TEST_F(ExportSetmornTest, RS274DJobThroughSetmornAgreesWithItsRS274XEquivalent)
{
    if (access(GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
    const std::string f = out + "/board.gbr";
    tdWhenIdle([&] {
        exportWith([&](HWND d) { SetDlgItemTextA(d, EXP_ID_NAME, f.c_str()); });
        PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("d.job")), 0);
    EXPECT_EQ(vtsupport::readFile(dir.file("top_d.gbr")), std::string("G90*\nG70*\n") + D_TOP + "M02*\n");

    const std::string text = vtsupport::readFile(f);
    ASSERT_FALSE(text.empty()) << "no export written";
    // rfind with position 0 can match only at the very start, so this tests that the output begins
    // with the format and unit blocks.
    EXPECT_EQ(text.rfind("%FSLAX24Y24*%\n%MOIN*%\n", 0), 0u) << text;
    for (const char *part : {"%ADD15P,0.080000X8X22.5*%", "%AMHVNTargetMac*", "%AMHVNThermalMac*",
                             "G03*\nG75*\nX6000Y10000I-4000J0D01*", "%LPD*%\nD10*\nX0Y11500D02*",
                             "%LPC*%\nG90*\nD10*\nX5000Y-1000D02*"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Comments and the inch code must not reach the output, whose unit is given by the MOIN block;
    // "MDA" occurs only in that layer's comments.
    for (const char *gone : {"G04", "G70", "MDA"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << "\n" << text;
    // find gives the first M02, and "M02*" with its line feed is 5 characters. A first match at
    // size - 5 therefore means that no layer's own end code was left in the middle.
    EXPECT_EQ(text.find("M02"), text.size() - 5) << "one end code, at the end";

    const std::string log = dir.file("gerbv.log");
    ASSERT_TRUE(render(f, dir.file("f.png"), log)) << vtsupport::readFile(log);
    expectQuietGerbv(log);
    vtsupport::Mask m, top, pads, mda, clear;
    ASSERT_TRUE(vtsupport::loadMask(dir.file("f.png"), &m));
    // Each mask is filled through its pointer, and its size is checked against the export's
    // picture, as they are read with the same coordinates.
    for (auto [name, mask] : {std::pair{"top", &top}, {"pads", &pads}, {"mda", &mda}, {"clear", &clear}}) {
        ASSERT_TRUE(
            render(dir.file(std::string(name) + "_ref.gbr"), dir.file(std::string(name) + ".png"), log));
        expectQuietGerbv(log);
        ASSERT_TRUE(vtsupport::loadMask(dir.file(std::string(name) + ".png"), mask));
        ASSERT_EQ(mask->width, m.width);
        ASSERT_EQ(mask->height, m.height);
    }
    // Expected is the union of the three paint layers less the scratch layer, matching the order
    // of the layers in the job.
    const vtsupport::MaskAgreement a = vtsupport::maskAgreementAwayFromEdges(
        m, [&](int x, int y) { return (top.at(x, y) || pads.at(x, y) || mda.at(x, y)) && !clear.at(x, y); });
    EXPECT_GT(a.lit, 5000);
    EXPECT_LE(a.differ * 1000, a.compared) << a.differ << " of " << a.compared << " pixels differ";
}

// The export stops with a box that names what setmorn could not read, and leaves no output
// (an earlier one under the name included), nor a changed layer or aperture file.
TEST_F(ExportSetmornTest, WhatSetmornCannotReadStopsTheExportWithoutOutput)
{
    // One way to spoil the job, with the fragments that the box must contain. The fragments are
    // searched for separately, so the wording between them is not fixed.
    struct Case {
        const char *name;
        std::function<void()> spoil;  // after the job is loaded
        std::vector<std::string> said;
    } cases[] = {
        {"aperture file missing",
         [&] { std::filesystem::remove(dir.file("d.apt")); },
         {"The aperture file", dir.file("d.apt"), "cannot be found"}},
        {"D-code the aperture file lacks",
         [&] { vtsupport::writeFile(dir.file("pads_d.gbr"), "G90*\nD19*\nX0Y0D03*\nM02*\n"); },
         {"layer 2, pads_d.gbr", "selects D19, which the aperture file lacks"}},
        {"layer that cannot be opened",
         [&] {
             std::filesystem::remove(dir.file("clear_d.gbr"));
             // A directory under the layer's name exists but cannot be read as a file. Unlike a
             // file with its permissions removed, this also holds when the tests run as root.
             std::filesystem::create_directory(dir.file("clear_d.gbr"));
         },
         {"layer 4, clear_d.gbr", "cannot be opened"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The viewer runs several times in this process, so its state is reset and the job written
        // afresh; otherwise the damage of one case would carry over into the next.
        apptest::resetApp(cfg.path());
        writeJob();
        const std::string f = out + "/board.gbr";
        vtsupport::writeFile(f, "an earlier export\n");
        const std::string box = exportStopped(f, c.spoil);
        for (const std::string &part : c.said)
            EXPECT_NE(box.find(part), std::string::npos) << part << "\n" << box;
        EXPECT_FALSE(vtsupport::exists(f)) << vtsupport::readFile(f);
        // The output directory must be completely empty, so a partly written file under some other
        // name is reported as well.
        for (const auto &e : std::filesystem::directory_iterator(out)) ADD_FAILURE() << "left: " << e.path();
        appForgetCreatedWorkDirs();
    }
}

// The output is removed before the assembly: named like a layer or the aperture file, it is
// refused and the file stays as it was.
TEST_F(ExportSetmornTest, AnOutputNamedLikeAnInputIsRefused)
{
    for (const char *name : {"pads_d.gbr", "d.apt"}) {
        SCOPED_TRACE(name);
        apptest::resetApp(cfg.path());
        writeJob();
        // The name is resolved in the job's own directory and not in the output directory, so that
        // it is the very path of the input.
        const std::string f = dir.file(name);
        std::string before;
        const std::string box = exportStopped(f, [&] { before = vtsupport::readFile(f); });  // as loaded
        EXPECT_EQ(box,
                  f + " is the job, its aperture file or a loaded layer; the export does not write over it.");
        // An empty text would mean that the callback did not run or that the file was already
        // lost, and the comparison below could then pass without proving anything.
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(vtsupport::readFile(f), before);
        appForgetCreatedWorkDirs();
    }
}

}  // namespace
