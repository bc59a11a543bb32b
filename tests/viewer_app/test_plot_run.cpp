// The viewer run in the test's process on the demo job, headless: Plot Screen and a Plot
// Window drag give the plot library's PNG in the output directory; the preview through the
// previewer with everything put back in the settings file, also when a write of the plot
// library fails on each key in turn; Plot Layers Seperately with a multi-file group.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/files.h"
#include "platform/win/menu.h"
#include "platform/sys/settings_dir.h"
#include "siblings/brumlet/brumlet.h"
#include "tests/support/png_read.h"
#include "tests/viewer_app/open_test_fixture.h"
#include "viewer/app/app_prefs.h"
#include "viewer/app/plot.h"
#include "viewer/data/loader.h"
#include "viewer/display/view_window.h"

namespace {

using apptest::OpenInteractiveTest;

constexpr const char *CRLF = "\r\n";

// Every setting the plot library keeps, so that its defaults change nothing.
std::string fullCfg(const char *preview, const char *plotWindow = "0,0 0,0")
{
    const char *lines[] = {"[brumlet]",
                           "PLTYPE=quorvel 8:Colour raster",
                           "PGSIZE=A",
                           "PGUNIT=INCH",
                           "LEFT=0.5",
                           "BOTTOM=0.5",
                           "RIGHT=0.5",
                           "TOP=0.5",
                           "ROTATE=auto",
                           "PGSCALE=0",
                           "ORIGIN=0,0",
                           "FileOutput=No",
                           "Transparency=off",
                           "COMMAND_STRING=-plain",
                           "[device]",
                           "DPI=100",
                           "LNWEIGHT=0.006 0.003"};
    std::string text;
    for (const char *l : lines) {
        text += l;
        text += CRLF;
        if (std::string(l) == "PGUNIT=INCH") text += std::string("PREVIEW=") + preview + CRLF;
        if (std::string(l) == "ORIGIN=0,0") text += std::string("PLOTWINDOW=") + plotWindow + CRLF;
    }
    return text;
}

// The value of PLOTWINDOW in a settings text.
std::string plotWindowOf(const std::string &text)
{
    const size_t at = text.find("PLOTWINDOW=");
    if (at == std::string::npos) return "";
    return text.substr(at + 11, text.find('\r', at) - at - 11);
}

class PlotRunTest : public OpenInteractiveTest {
protected:
    void SetUp() override
    {
        OpenInteractiveTest::SetUp();
        if (IsSkipped()) return;
        copyDemoJob();
        out = dir.file("out");
        std::filesystem::create_directories(out);
        vtsupport::writeFile(cfg.file("velto.ini"), "[velto]\nGeometry=0,0x800,600\nTmpDir=" + dir.path() +
                                                        "\nOutDir=" + out + "\n");
        record = dir.file("snaverk.txt");
        setenv("SNAVERK_RECORD", record.c_str(), 1);
        gAppInitImportLibrary = false;
    }
    void TearDown() override
    {
        unsetenv("SNAVERK_RECORD");
        unsetenv("SNAVERK_EXIT_CODE");
        unsetenv(BRUMLET_FAIL_KEY_ENV);
        OpenInteractiveTest::TearDown();
    }
    std::string cfgPath() const { return cfg.file("plot.cfg"); }
    // The files of the output directory, oldest name first.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(out)) files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Runs act once the job is loaded and drawn (its first layer shows, or for a job of
    // group members, whose colours are mixed on the screen, `layers` layers are loaded and
    // the view had its paint), then closes the viewer.
    void whenDrawn(std::function<void()> act, int layers = 0, int waits = 10)
    {
        tdWhenIdle([this, act, layers, waits] {
            const bool ready = layers ? loadedLayers() >= layers && waits < 9 : layerPixels(0) > 50;
            if (!ready && waits > 0) {
                whenDrawn(act, layers, waits - 1);
                return;
            }
            ASSERT_TRUE(ready) << "the job was not drawn: loaded " << gJobLoaded << " layers "
                               << loadedLayers();
            act();
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
        });
    }
    // Keeps a picture where VELTO_TEST_ARTIFACT_DIR says, to be looked at.
    static void keep(const std::string &png, const std::string &name)
    {
        if (const char *dirOut = std::getenv("VELTO_TEST_ARTIFACT_DIR"))
            std::filesystem::copy_file(png, std::string(dirOut) + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    static int countColour(const std::vector<uint32_t> &px, uint32_t rgb)
    {
        return int(std::count(px.begin(), px.end(), rgb));
    }
    std::string out, record;
};

// Plot Screen, then a Plot Window drag with tool 8264: two pictures of the demo in the output
// directory, the second of the dragged window only.
TEST_F(PlotRunTest, PlotScreenAndPlotWindowGivePictures)
{
    vtsupport::writeFile(cfgPath(), fullCfg("No"));
    std::string screenWindow, dragWindow, workBefore, workAfter;
    char cwdBefore[MAX_PATH] = "", cwdAfter[MAX_PATH] = "";
    whenDrawn([&] {
        workBefore = gWorkDir;
        GetCurrentDirectoryA(sizeof cwdBefore, cwdBefore);
        SendMessageA(gMainWnd, WM_COMMAND, PLOT_CMD_PLOT, 0);
        workAfter = gWorkDir;
        GetCurrentDirectoryA(sizeof cwdAfter, cwdAfter);
        screenWindow = plotWindowOf(vtsupport::readFile(cfgPath()));
        SendMessageA(gMainWnd, WM_COMMAND, VIEW_CMD_PLOT_WINDOW, 0);
        RECT rc;
        GetClientRect(gViewHwnd, &rc);
        tdClick(gViewHwnd, rc.right / 4, rc.bottom / 4);
        tdClick(gViewHwnd, rc.right / 2, rc.bottom * 3 / 4);
        tdRunUntilIdle();
        dragWindow = plotWindowOf(vtsupport::readFile(cfgPath()));
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job")), 0);
    // The work directory and the current directory are as they were.
    EXPECT_EQ(workAfter, workBefore);
    EXPECT_STREQ(cwdAfter, cwdBefore);
    EXPECT_NE(std::string(cwdAfter), out);
    std::vector<std::string> files = outputs();
    ASSERT_EQ(files.size(), 2u);
    int sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2;
    ASSERT_EQ(std::sscanf(screenWindow.c_str(), "%d,%d %d,%d", &sx1, &sy1, &sx2, &sy2), 4) << screenWindow;
    ASSERT_EQ(std::sscanf(dragWindow.c_str(), "%d,%d %d,%d", &dx1, &dy1, &dx2, &dy2), 4) << dragWindow;
    // The dragged window: a quarter of the view's width and half its height, inside it.
    EXPECT_GT(dx1, sx1);
    EXPECT_LT(dx2, sx2);
    EXPECT_NEAR(double(dx2 - dx1) / (sx2 - sx1), 0.25, 0.02);
    EXPECT_NEAR(double(dy2 - dy1) / (sy2 - sy1), 0.5, 0.02);
    int w = 0, h = 0;
    std::vector<uint32_t> screen, drag;
    ASSERT_TRUE(vtsupport::readPng(files[0], &w, &h, &screen));
    EXPECT_EQ(w, 850);  // letter paper at 100 DPI
    EXPECT_EQ(h, 1100);
    ASSERT_TRUE(vtsupport::readPng(files[1], &w, &h, &drag));
    keep(files[0], "plot-screen.png");
    keep(files[1], "plot-window.png");
    // The demo's red layer, larger in the window's plot (it is fitted to the same paper).
    const int red = countColour(screen, 0xFF0000), redDrag = countColour(drag, 0xFF0000);
    EXPECT_GT(red, 1000);
    EXPECT_GT(redDrag, 1000);
    EXPECT_NE(red, redDrag);
    // No intermediate file is left in the work directory.
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(e.is_regular_file() && e.path().extension() == ".TMP") << e.path();
}

// PREVIEW "Yes" with a "quorvel" driver: the previewer gets -rtl, the preview file of the work
// directory (readable by the user only, holding the picture) and -printcmd; the file is gone
// afterwards and the settings file is as it was. Then each write refused in turn.
TEST_F(PlotRunTest, PreviewPutsEverythingBack)
{
    const std::string fixture = fullCfg("Yes");
    struct Run {
        const char *failKey;
        const char *box;  // the box it gives, or null
        bool previewed;
    };
    const Run runs[] = {
        {nullptr, nullptr, true},
        {"PLOTWINDOW", "Cfg write error -- Cannot output plot window coordinates.", true},
        {"Transparency", "Cfg write error -- Cannot plot in opaque mode.", true},
        {"FileOutput", "Cfg write error -- Cannot override FileOutput setting.", false},
        {"COMMAND_STRING", "Cfg write error -- Cannot override COMMAND_STRING setting.", false},
    };
    std::vector<std::string> after, boxes, workFiles;
    std::vector<size_t> recordSizes, outputCounts;
    whenDrawn([&] {
        for (const Run &r : runs) {
            vtsupport::writeFile(cfgPath(), fixture);
            if (r.failKey) setenv(BRUMLET_FAIL_KEY_ENV, r.failKey, 1);
            else unsetenv(BRUMLET_FAIL_KEY_ENV);
            std::string box;
            if (r.box)
                tdAnswerNextMessageBoxWith([&box](const TdMessageBox &b) {
                    box = b.text;
                    return IDOK;
                });
            SendMessageA(gMainWnd, WM_COMMAND, PLOT_CMD_PLOT, 0);
            unsetenv(BRUMLET_FAIL_KEY_ENV);
            boxes.push_back(box);
            after.push_back(vtsupport::readFile(cfgPath()));
            recordSizes.push_back(vtsupport::readFile(record).size());
            outputCounts.push_back(outputs().size());
            std::string left;
            for (const auto &e : std::filesystem::directory_iterator(gWorkDir))
                left += e.path().filename().string() + " ";
            workFiles.push_back(left);
        }
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job")), 0);
    ASSERT_EQ(after.size(), std::size(runs));
    size_t recorded = 0;
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(runs[i].failKey ? runs[i].failKey : "no failure");
        EXPECT_EQ(boxes[i], runs[i].box ? runs[i].box : "");
        // Byte for byte as before, but for the plot window the plot writes.
        std::string expected = fixture;
        if (!runs[i].failKey || std::string(runs[i].failKey) != "PLOTWINDOW") {
            const size_t at = expected.find("PLOTWINDOW=0,0 0,0");
            expected.replace(at + 11, 7, plotWindowOf(after[i]));
            EXPECT_NE(plotWindowOf(after[i]), "0,0 0,0");
        }
        EXPECT_EQ(after[i], expected);
        EXPECT_EQ(recordSizes[i] > recorded, runs[i].previewed);
        recorded = recordSizes[i];
        EXPECT_TRUE(workFiles[i].empty()) << workFiles[i];
    }
    // Without the preview the plot went to the output directory.
    EXPECT_EQ(outputCounts.back(), 2u);
    // What the previewer was given, the first time.
    const std::string text = vtsupport::readFile(record);
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t nl = text.find('\n', from);
        lines.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "-rtl");
    EXPECT_EQ(lines[1].rfind(dir.path() + "/velto_work$", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "-printcmd");
    EXPECT_EQ(lines[3].rfind("file 600 ", 0), 0u) << lines[3];
    EXPECT_GT(std::atoi(lines[3].c_str() + 9), 100);  // the picture
    EXPECT_FALSE(vtsupport::exists(lines[1]));
}

// A previewer that ends with another code than 0: one warning names the file.
TEST_F(PlotRunTest, FailedPreviewWarns)
{
    vtsupport::writeFile(cfgPath(), fullCfg("Yes"));
    setenv("SNAVERK_EXIT_CODE", "3", 1);
    std::string box;
    whenDrawn([&] {
        tdAnswerNextMessageBoxWith([&box](const TdMessageBox &b) {
            box = b.text;
            return IDOK;
        });
        SendMessageA(gMainWnd, WM_COMMAND, PLOT_CMD_PLOT, 0);
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job")), 0);
    EXPECT_EQ(box.rfind("Preview of plot file '" + dir.path() + "/velto_work$", 0), 0u) << box;
    EXPECT_NE(box.find("' failed."), std::string::npos) << box;
}

// Plot Layers Seperately with layer 1, a multi-file group of layers 2 to 4 and layer 5: three
// plots, each of its layers; every shown flag as before, a shown layer without data included.
TEST_F(PlotRunTest, LayersSeparately)
{
    const std::string head = "%FSLAX24Y24*%\n%MOIN*%\n%ADD10C,0.0500*%\n%ADD11R,0.0600X0.0400*%\n";
    const std::string partA = "%LPD*%\nD10*\nX1000Y1000D03*\nX3000Y1000D03*\n";
    const std::string partB = "%LPC*%\nD10*\nX1000Y1000D03*\n";
    const std::string partC = "%LPD*%\nD11*\nX2000Y3000D03*\nM02*\n";
    vtsupport::writeFile(dir.file("group.gbr"), head + partA + partB + partC);
    const size_t offB = head.size() + partA.size(), offC = offB + partB.size();
    vtsupport::writeFile(dir.file("one.gbr"), head + "%LPD*%\nD11*\nX500Y500D03*\nM02*\n");
    vtsupport::writeFile(dir.file("five.gbr"), head + "%LPD*%\nD10*\nX4000Y4000D03*\nM02*\n");
    std::string job = "[General]\r\nlayers=layer1,layer2,layer3,layer4,layer5\r\naptfile=demo.apt\r\n"
                      "gbrformat=RS274X\r\n";
    const char *layers[5][2] = {{"ONE,one.gbr", "ON,Paint,255,0,0"},
                                {"GROUP,group.gbr", "ON,Paint,0,255,0"},
                                {nullptr, "ON,Scratch,0,255,0"},
                                {nullptr, "ON,Paint,0,255,0"},
                                {"FIVE,five.gbr", "ON,Paint,0,0,255"}};
    for (int i = 0; i < 5; ++i) {
        std::string layer = layers[i][0] ? layers[i][0] : "";
        if (i == 2) layer = "GROUP_2,@<2>:" + std::to_string(offB);
        if (i == 3) layer = "GROUP_3,@<2>:" + std::to_string(offC);
        job += "\r\n[layer" + std::to_string(i + 1) + "]\r\nlayer=" + layer +
               "\r\nveltolopt=" + layers[i][1] + "\r\n";
    }
    vtsupport::writeFile(dir.file("sep.job"), job);
    vtsupport::writeFile(cfgPath(), fullCfg("No"));
    std::vector<int32_t> before, afterwards;
    whenDrawn(
        [&] {
            // A shown layer that has no data.
            std::snprintf(gLayerTable[5].path, sizeof gLayerTable[5].path, "%s", "ghost.gbr");
            gLayerTable[5].shown = 1;
            gLayerTable[5].library = HGLOBAL();
            gLayerTable[1].shown = 1;
            for (int i = 0; i < 8; ++i) before.push_back(gLayerTable[i].shown);
            SendMessageA(gMainWnd, WM_COMMAND, APP_CMD_PLOT_SEPARATELY, 0);
            SendMessageA(gMainWnd, WM_COMMAND, PLOT_CMD_PLOT, 0);
            for (int i = 0; i < 8; ++i) afterwards.push_back(gLayerTable[i].shown);
            gLayerTable[5] = LayerEntry{};
        },
        5);
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("sep.job")), 0);
    ASSERT_EQ(before.size(), 8u);
    EXPECT_EQ(afterwards, before);
    EXPECT_EQ(before[5], 1);
    std::vector<std::string> files = outputs();
    ASSERT_EQ(files.size(), 3u);
    // Layer 1 red, the group green (its scratch member clears), layer 5 blue.
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int k = 0; k < 3; ++k) {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(vtsupport::readPng(files[size_t(k)], &w, &h, &px));
        keep(files[size_t(k)], "plot-layer-" + std::to_string(k + 1) + ".png");
        for (int c = 0; c < 3; ++c) {
            if (c == k) EXPECT_GT(countColour(px, colours[c]), 100) << k;
            else EXPECT_EQ(countColour(px, colours[c]), 0) << k << " " << c;
        }
    }
}

// Plot Window Coords: each corner x,y is taken in Gerber units (halves away from zero), the
// window goes to a plot, and the separate-plot switch follows its check box.
TEST_F(PlotRunTest, PlotWindowCoordsTakeCornersInGerberUnits)
{
    vtsupport::writeFile(cfgPath(), fullCfg("No"));
    struct Case {
        const char *min, *max;
        int32_t divisor;
        bool separately;
        const char *plotWindow;  // PLOTWINDOW of the plot made
    } cases[] = {
        {"1.5,2", "3,4.25", 100, false, "150,200 300,425"},
        {"-0.00005,0", " 1 , 1 ", 10000, true, "-1,0 10000,10000"},
    };
    struct Seen {
        std::string shownMin, shownMax, plotWindow;
        bool shownSeparately = false, ended = false, menuChecked = false;
        int lyrPltOn = -1;
        size_t plots = 0;
    };
    std::vector<Seen> seen;
    bool itemEnabled = false;
    whenDrawn([&] {
        itemEnabled = !(GetMenuState(gMainMenu, 809, MF_BYCOMMAND) & MF_GRAYED);
        const int32_t divisor = gGbrCoordDivisor;
        for (const Case &c : cases) {
            Seen s;
            const size_t before = outputs().size();
            gGbrCoordDivisor = c.divisor;
            tdAnswerNextDialog([&](HWND d) {
                char text[80];
                GetDlgItemTextA(d, PREF_ID_PLOT_MIN, text, sizeof text);
                s.shownMin = text;
                GetDlgItemTextA(d, PREF_ID_PLOT_MAX, text, sizeof text);
                s.shownMax = text;
                s.shownSeparately = IsDlgButtonChecked(d, PREF_ID_PLOT_SEPARATELY) == BST_CHECKED;
                SetDlgItemTextA(d, PREF_ID_PLOT_MIN, c.min);
                SetDlgItemTextA(d, PREF_ID_PLOT_MAX, c.max);
                CheckDlgButton(d, PREF_ID_PLOT_SEPARATELY, c.separately ? BST_CHECKED : BST_UNCHECKED);
                SendMessageA(d, WM_COMMAND, IDOK, 0);
                s.ended = !IsWindowVisible(d);
            });
            SendMessageA(gMainWnd, WM_COMMAND, 809, 0);
            gGbrCoordDivisor = divisor;
            s.lyrPltOn = gLyrPltOn;
            s.menuChecked =
                (GetMenuState(gMainMenu, APP_CMD_PLOT_SEPARATELY, MF_BYCOMMAND) & MF_CHECKED) != 0;
            s.plots = outputs().size() - before;
            s.plotWindow = plotWindowOf(vtsupport::readFile(cfgPath()));
            seen.push_back(s);
        }
        gLyrPltOn = 0;
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job")), 0);
    EXPECT_TRUE(itemEnabled) << "the item is there on a job";
    ASSERT_EQ(seen.size(), 2u);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].min);
        EXPECT_TRUE(seen[i].ended);
        EXPECT_EQ(seen[i].plotWindow, cases[i].plotWindow);
        EXPECT_GE(seen[i].plots, 1u) << "the window is plotted";
        EXPECT_EQ(seen[i].lyrPltOn, int(cases[i].separately));
        EXPECT_EQ(seen[i].menuChecked, cases[i].separately);
    }
    // The second opening shows what the first took, as the plot window wrote it back.
    EXPECT_FALSE(seen[1].shownSeparately);
    EXPECT_FALSE(seen[1].shownMin.empty());
    EXPECT_EQ(seen[1].shownMin.find(','), seen[1].shownMin.rfind(','));
}

// A corner without a comma, not a number, or beyond 32 bits in Gerber units gets the format
// message and keeps the dialog open; Cancel then leaves the texts, the switch and the plot
// window as they were, and nothing is plotted.
TEST_F(PlotRunTest, PlotWindowCoordsRefuseBadCornersAndKeepTheOldTexts)
{
    vtsupport::writeFile(cfgPath(), fullCfg("No"));
    const char *refused[][2] = {
        {"1.5 2", "3,4"},          {"1,2", "3;4"}, {"x,2", "3,4"},     {"1,2", "3,4,5"}, {"300000,0", "1,1"},
        {"1,-214748.3649", "1,1"}, {"", "3,4"},    {"1e999,0", "1,1"},
    };
    std::vector<std::string> failures;
    XtrRect windowBefore{}, windowAfter{};
    size_t plots = 99;
    whenDrawn([&] {
        appCopy(gPlotWinMinText, sizeof gPlotWinMinText, "0.1,0.2");
        appCopy(gPlotWinMaxText, sizeof gPlotWinMaxText, "0.3,0.4");
        windowBefore = gPlotWindow;
        const size_t before = outputs().size();
        for (const auto &r : refused) {
            std::vector<TdMessageBox> boxes;
            bool open = false;
            tdAnswerNextDialog([&](HWND d) {
                tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
                    boxes.push_back(box);
                    return IDOK;
                });
                SetDlgItemTextA(d, PREF_ID_PLOT_MIN, r[0]);
                SetDlgItemTextA(d, PREF_ID_PLOT_MAX, r[1]);
                CheckDlgButton(d, PREF_ID_PLOT_SEPARATELY, BST_CHECKED);
                SendMessageA(d, WM_COMMAND, IDOK, 0);
                open = IsWindowVisible(d);
                SendMessageA(d, WM_COMMAND, IDCANCEL, 0);
            });
            SendMessageA(gMainWnd, WM_COMMAND, 809, 0);
            const bool right = open && boxes.size() == 1 &&
                               boxes[0].text == "Extents entered are not in the correct format" &&
                               !boxes[0].owner && std::string(gPlotWinMinText) == "0.1,0.2" &&
                               std::string(gPlotWinMaxText) == "0.3,0.4" && gLyrPltOn == 0;
            if (!right) failures.push_back(std::string(r[0]) + " / " + r[1]);
        }
        windowAfter = gPlotWindow;
        plots = outputs().size() - before;
    });
    EXPECT_EQ(runViewer("\"velto\" " + dir.file("demo.job")), 0);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    EXPECT_EQ(plots, 0u);
    EXPECT_EQ(windowAfter.x1, windowBefore.x1);
    EXPECT_EQ(windowAfter.y2, windowBefore.y2);
}

}  // namespace
