// Extract to DXF end to end: the viewer run in the test's process under the test driver on a
// small job, the Extract panel with two include windows and one exclude window drawn by
// injected drags, the settings dialog, and Save running the real sorvex. The clip-window file
// holds the three windows and the box of the custom D20; ezdxf reads the DXF files (only the
// included elements, their area against KLayout's view of dravik's GDSII for the same
// windows, CIRCLE or polylines, R12 or R14).
#include "tests/viewer_app/extract_fixture.h"

namespace {

using namespace xtrtest;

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
    int enabledAfter = -1, panelAfter = -1;
    std::string statusAfter;
    std::vector<std::string> tempLeft;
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
