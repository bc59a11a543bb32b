// The Extract fixture of the viewer run in the test's process: a small job (flashes, a
// custom D20, strokes, a region) in inches, the panel's windows drawn by injected bands, the
// settings dialog and Save answered, and the readers of the outside tools' views.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/dialog_input.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/extract.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_panels.h"

namespace xtrtest {

using apptest::OpenInteractiveTest;

inline constexpr const char *PYTHON = "/usr/bin/python3";

// Inches of the fixture: included are the round flash at (0.5, 0.5), the custom D20 at
// (1.5, 1.0), the stroke at y 0.9 and the square at (0.5, 2.5); the exclude window takes the
// round and the square at x 2.5 back; the region at x 4 and the stroke at y 4 lie outside.
struct Rect {
    double x1, y1, x2, y2;
};
inline const Rect INCLUDE_A{0.1, 0.1, 3.0, 1.4}, INCLUDE_B{0.1, 2.0, 3.0, 3.0}, EXCLUDE{2.0, 0.05, 3.2, 3.2};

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

    // Extract (8247) shows the panel with the include tool; two include bands, then Exclude
    // and one exclude band; then() runs once they are drawn.
    void pickWindows(std::function<void()> then)
    {
        PostMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_XTRACT, 0);
        tdWhenIdle([this, then] {
            panelShown = gExtractDlgWnd && IsWindowVisible(gExtractDlgWnd) ? 1 : 0;
            drag(INCLUDE_A);
            drag(INCLUDE_B);
            tdWhenIdle([this, then] {
                vtsupport::pressButton(gExtractDlgWnd, XTRACT_EXCLUDE);
                tdWhenIdle([this, then] {
                    drag(EXCLUDE);
                    tdWhenIdle([this, then] {
                        windows = gXtrWindows.count;
                        then();
                    });
                });
            });
        });
    }

    std::string out;
    int panelShown = -1, windows = -1;
};

}  // namespace xtrtest
