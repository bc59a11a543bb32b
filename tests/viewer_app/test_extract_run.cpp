// Extract to DXF end to end: the viewer run in the test's process under the test driver on a
// small job, the Extract panel with two include windows and one exclude window drawn by
// injected drags, the settings dialog, and Save running the real sorvex. The clip-window file
// holds the three windows and the box of the custom D20; ezdxf reads the DXF files (only the
// included elements, their area against KLayout's view of dravik's GDSII for the same
// windows, CIRCLE or polylines, R12 or R14).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dialog_input.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/extract.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_panels.h"

namespace {

using apptest::OpenInteractiveTest;

constexpr const char *PYTHON = "/usr/bin/python3";

// Inches of the fixture: included are the round flash at (0.5, 0.5), the custom D20 at
// (1.5, 1.0), the stroke at y 0.9 and the square at (0.5, 2.5); the exclude window takes the
// round and the square at x 2.5 back; the region at x 4 and the stroke at y 4 lie outside.
struct Rect {
    double x1, y1, x2, y2;
};
const Rect INCLUDE_A{0.1, 0.1, 3.0, 1.4}, INCLUDE_B{0.1, 2.0, 3.0, 3.0}, EXCLUDE{2.0, 0.05, 3.2, 3.2};

struct Entity {
    std::string type;
    double x1, y1, x2, y2, area;
};
struct DxfView {
    std::string version, top;
    std::vector<Entity> entities;
    double area = 0;
};

class ExtractRunTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        if (!vtsupport::exists(std::string(VELTO_TEST_BIN_DIR) + "/sorvex"))
            GTEST_SKIP() << "the program directory has no sorvex";
        vtsupport::writeFile(dir.file("x.job"), "[General]\nlayers=layer1\naptfile=x.apt\n\n"
                                                "[layer1]\nlayer=1,x.gbr\nveltolopt=ON,P,255,0,0\n");
        vtsupport::writeFile(dir.file("x.apt"),
                             "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING on\nABSOLUTE on\n"
                             "ARCRES 5.0\nFLASH on\nTUNIT inch\n"
                             "D10 0.0100000 d Round 0.0100000 0.0100000\n"
                             "D11 0.0500000 d Round 0.0500000 0.0500000\n"
                             "D12 0.0400000 d Square 0.0400000 0.0400000\n"
                             "D20 0.0000000 f Custom " +
                                 dir.file("pad.gbr") + " 10000\n" + "D10013 0.0400000 f Square 0.0400000\n");
        // The custom aperture: a nested file with one square flash of 0.04 inch (its D13).
        vtsupport::writeFile(dir.file("pad.gbr"), "G90*\nD13*\nX0Y0D03*\nM02*\n");
        vtsupport::writeFile(dir.file("x.gbr"), "G90*\nG70*\nD11*\nX5000Y5000D03*\nX25000Y5000D03*\n"
                                                "D12*\nX5000Y25000D03*\nX25000Y25000D03*\n"
                                                "D20*\nX15000Y10000D03*\n"
                                                "D10*\nX2000Y9000D02*\nX8000Y9000D01*\n"
                                                "X0Y40000D02*\nX10000Y40000D01*\n"
                                                "G36*\nX40000Y0D02*\nX45000Y0D01*\nX45000Y5000D01*\n"
                                                "X40000Y5000D01*\nX40000Y0D01*\nG37*\nM02*\n");
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"),
                             "[velto]\nTmpDir=" + dir.path() + "\nOutDir=" + out + "\n");
    }

    static POINT pixelOf(double x, double y)
    {
        POINT w{static_cast<LONG>(std::lround(x * gDbPerUserUnit)),
                static_cast<LONG>(std::lround(y * gDbPerUserUnit))};
        POINT p;
        viewWorldToWindow(&w, &p, -1);
        return p;
    }
    // A rectangle tool's band: a click at one corner, the mouse dragged to the other, a click
    // there.
    static void drag(const Rect &r)
    {
        const POINT a = pixelOf(r.x1, r.y2), b = pixelOf(r.x2, r.y1);
        tdMouseMove(gViewHwnd, a.x, a.y);
        tdMouseDown(gViewHwnd, a.x, a.y);
        tdMouseUp(gViewHwnd, a.x, a.y);
        tdMouseMove(gViewHwnd, (a.x + b.x) / 2, (a.y + b.y) / 2);
        tdMouseMove(gViewHwnd, b.x, b.y);
        tdMouseDown(gViewHwnd, b.x, b.y);
        tdMouseUp(gViewHwnd, b.x, b.y);
    }
    // The settings dialog: lists 620 to 623 by index, the R14 check box.
    void settings(int draws, int fill, int block, int circles, bool r14)
    {
        tdAnswerNextDialog([=](HWND d) {
            SendDlgItemMessageA(d, XTR_ID_DRAWS, CB_SETCURSEL, draws, 0);
            SendDlgItemMessageA(d, XTR_ID_FILL, CB_SETCURSEL, fill, 0);
            SendDlgItemMessageA(d, XTR_ID_BLOCK, CB_SETCURSEL, block, 0);
            SendDlgItemMessageA(d, XTR_ID_CIRCLES, CB_SETCURSEL, circles, 0);
            CheckDlgButton(d, XTR_ID_R14, r14 ? BST_CHECKED : BST_UNCHECKED);
            SendMessageA(d, WM_COMMAND, IDOK, 0);
        });
        PostMessageA(gMainWnd, WM_COMMAND, XTR_CMD_SETUP, 0);
    }
    // Save on the panel with the DXF path chosen; the debug run's box with the arguments is
    // answered and kept.
    void save(const std::string &dxf, std::string *arguments)
    {
        tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, dxf);
        if (arguments)
            tdAnswerNextMessageBoxWith([arguments](const TdMessageBox &box) {
                *arguments = box.text;
                return IDOK;
            });
        vtsupport::pressButton(gExtractDlgWnd, XTRACT_SAVE);
    }
    DxfView readDxf(const std::string &path)
    {
        DxfView v;
        int code = 0;
        const std::string text = runText(
            {PYTHON, std::string(VELTO_TEST_SOURCE_DIR) + "/tests/viewer_app/extract_dxf_check.py", path},
            &code);
        EXPECT_EQ(code, 0) << text;
        std::istringstream in(text);
        std::string word;
        while (in >> word) {
            if (word == "version") in >> v.version;
            else if (word == "top") std::getline(in, v.top);
            else if (word == "E") {
                Entity e;
                in >> e.type >> e.x1 >> e.y1 >> e.x2 >> e.y2 >> e.area;
                v.area += e.area;
                v.entities.push_back(e);
            }
        }
        return v;
    }
    std::string runText(const std::vector<std::string> &argv, int *code)
    {
        const std::string outText = dir.file("tool.txt");
        *code = vtsupport::runTool(argv, outText);
        return vtsupport::readFile(outText);
    }
    // KLayout's merged area (square metres) of dravik's GDSII of the job for the clip file.
    double referenceArea(const std::string &clip)
    {
        const std::string gds = dir.file("ref.gds");
        int code = 0;
        std::string text =
            runText({std::string(VELTO_TEST_BIN_DIR) + "/dravik", "-cfg:" + dir.file("x.apt"), "-out:" + gds,
                     "-f", dir.file("x.job"), "-clip:" + clip, "-we", "-silent"},
                    &code);
        // The exit code counts warnings; the file is what counts.
        EXPECT_TRUE(code >= 0 && vtsupport::exists(gds)) << code << " " << text;
        text = runText({vtsupport::findInPath("klayout"), "-b", "-rd", "gds=" + gds, "-r",
                        std::string(VELTO_TEST_SOURCE_DIR) + "/tests/viewer_app/extract_gds_area.py"},
                       &code);
        double area = 0;
        int shapes = 0;
        EXPECT_EQ(std::sscanf(text.c_str(), "area %lf shapes %d", &area, &shapes), 2) << text;
        return area;
    }

    std::string out;
};

bool inside(const Entity &e, const Rect &r)
{
    return e.x1 >= r.x1 && e.x2 <= r.x2 && e.y1 >= r.y1 && e.y2 <= r.y2;
}
bool overlaps(const Entity &e, const Rect &r)
{
    return e.x1 < r.x2 && r.x1 < e.x2 && e.y1 < r.y2 && r.y1 < e.y2;
}

TEST_F(ExtractRunTest, PanelWindowsSaveThroughSorvex)
{
    if (!vtsupport::exists(PYTHON)) GTEST_SKIP() << "Debian's python3 (with ezdxf) is not installed";
    if (vtsupport::findInPath("klayout").empty()) GTEST_SKIP() << "KLayout is not installed";
    const std::string circlesDxf = dir.file("out/circles.dxf"), polyDxf = dir.file("out/poly.dxf");
    std::string clipText, arguments1, aptAfter, picture;
    int windows = -1, panelShown = -1, enabledAfter = -1, panelAfter = -1;
    std::string statusAfter;
    std::vector<std::string> tempLeft;
    // Extract (8247) shows the panel with the include tool; two include bands, then Exclude
    // and one exclude band.
    auto pickWindows = [&](std::function<void()> then) {
        PostMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_XTRACT, 0);
        tdWhenIdle([&, then] {
            panelShown = gExtractDlgWnd && IsWindowVisible(gExtractDlgWnd) ? 1 : 0;
            drag(INCLUDE_A);
            drag(INCLUDE_B);
            tdWhenIdle([&, then] {
                vtsupport::pressButton(gExtractDlgWnd, XTRACT_EXCLUDE);
                tdWhenIdle([&, then] {
                    drag(EXCLUDE);
                    tdWhenIdle([&, then] {
                        windows = gXtrWindows.count;
                        then();
                    });
                });
            });
        });
    };
    auto secondRun = [&] {
        aptAfter = vtsupport::readFile(dir.file("x.apt"));
        // An ordinary run: its clip file goes afterwards.
        gDebugLevel = 0;
        std::filesystem::remove(std::string(gWorkDir) + "/clipws.tmp");
        pickWindows([&] {
            save(polyDxf, nullptr);
            tdWhenIdle([&] {
                for (const auto &f : std::filesystem::directory_iterator(gWorkDir))
                    if (f.path().filename().string()[0] == '!') tempLeft.push_back(f.path().string());
                enabledAfter = IsWindowEnabled(gMainWnd) ? 1 : 0;
                panelAfter = IsWindowVisible(gExtractDlgWnd) ? 1 : 0;
                statusAfter = gViewHint;
                PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
            });
        });
    };
    whenDrawn([&] {
        // Graphics, Outline, Exploded, circles, R12.
        settings(1, 1, 1, 0, false);
        tdWhenIdle([&] {
            pickWindows([&] {
                const char *keep = std::getenv("VELTO_SNAPSHOT_DIR");
                picture = (keep && *keep ? std::string(keep) : dir.path()) + "/extract_selection.png";
                tdSaveWindowPng(gMainWnd, picture.c_str());
                save(circlesDxf, &arguments1);
                tdWhenIdle([&] {
                    clipText = vtsupport::readFile(std::string(gWorkDir) + "/clipws.tmp");
                    // Graphics, Outline, Blocked, polylines, R14.
                    settings(1, 1, 0, 1, true);
                    tdWhenIdle(secondRun);
                });
            });
        });
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("x.job") + " -dbg"), 0);
    EXPECT_EQ(panelShown, 1);
    ASSERT_EQ(windows, 3);

    // Three window lines, ids 1, 1, 0, corners in order, then the custom D20's box.
    std::istringstream lines(clipText);
    std::vector<std::vector<long>> rows;
    for (std::string line; std::getline(lines, line);) {
        std::vector<long> v(5);
        if (std::sscanf(line.c_str(), "%ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4]) == 5)
            rows.push_back(v);
    }
    ASSERT_EQ(rows.size(), 4u) << clipText;
    const long ids[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i][0], ids[i]);
        EXPECT_LE(rows[i][1], rows[i][3]);
        EXPECT_LE(rows[i][2], rows[i][4]);
    }
    EXPECT_EQ(rows[3][0], -1020);
    EXPECT_NE(clipText.find("\r\n"), std::string::npos) << "written in text mode";
    // The first run's arguments (shown in debug mode): Graphics, circles, R12, debug.
    EXPECT_NE(arguments1.find(" -we"), std::string::npos) << arguments1;
    EXPECT_NE(arguments1.find(" -cir+"), std::string::npos) << arguments1;
    EXPECT_EQ(arguments1.find("-r14"), std::string::npos) << arguments1;
    EXPECT_NE(arguments1.find("\"-out:" + circlesDxf + "\""), std::string::npos) << arguments1;
    EXPECT_NE(aptAfter.find("FLASH on2"), std::string::npos) << aptAfter;
    // The ordinary run removed its clip file and gave the window back; Save closed the panel.
    EXPECT_TRUE(tempLeft.empty()) << (tempLeft.empty() ? "" : tempLeft[0]);
    EXPECT_EQ(panelAfter, 0);
    EXPECT_EQ(enabledAfter, 1);
    EXPECT_EQ(statusAfter, "");
    EXPECT_TRUE(vtsupport::exists(picture));

    // What ezdxf reads: only the included elements; areas as KLayout sees dravik's output.
    const DxfView circles = readDxf(circlesDxf), poly = readDxf(polyDxf);
    EXPECT_EQ(circles.version, "AC1009");
    EXPECT_EQ(poly.version, "AC1014");
    EXPECT_NE(circles.top.find("CIRCLE:1"), std::string::npos) << circles.top;
    EXPECT_EQ(poly.top.find("CIRCLE"), std::string::npos) << poly.top;
    EXPECT_NE(poly.top.find("INSERT"), std::string::npos) << "blocked flashes: " << poly.top;
    for (const DxfView *v : {&circles, &poly}) {
        SCOPED_TRACE(v->version);
        EXPECT_EQ(v->entities.size(), 4u);  // the round, the square, the custom D20, the stroke
        for (const Entity &e : v->entities) {
            EXPECT_TRUE(inside(e, INCLUDE_A) || inside(e, INCLUDE_B)) << e.type << " " << e.x1 << "," << e.y1;
            EXPECT_FALSE(overlaps(e, EXCLUDE)) << e.type << " " << e.x1 << "," << e.y1;
        }
    }
    const double inch2 = 0.0254 * 0.0254;
    const std::string clip = dir.file("clip.txt");
    vtsupport::writeFile(clip, clipText);
    const double reference = referenceArea(clip);
    ASSERT_GT(reference, 0);
    EXPECT_NEAR(circles.area * inch2 / reference, 1.0, 0.01) << circles.area * inch2 << " " << reference;
    EXPECT_NEAR(poly.area * inch2 / reference, 1.0, 0.01) << poly.area * inch2 << " " << reference;
}

}  // namespace
