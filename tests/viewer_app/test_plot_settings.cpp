// The settings block of the plot stream from fixture plot.cfg files, the refusals, the plot
// window, and the preview's redirection with everything it changes put back.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/profile.h"
#include "siblings/brumlet/brumlet.h"
#include "tests/viewer_app/plot_fixture.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/loader.h"

namespace {

using plottest::Plot;

struct SettingsCase {
    const char *name;
    const char *cfg;                   // the brumlet and device sections after the common head
    XtrRect window;                    // the plot window
    std::vector<const char *> expect;  // "NAME=value" properties of the block ("NAME=-" absent)
    const char *refusal;               // a text of the refusal box, or null when the plot goes on
};

// What every case has unless it says otherwise (the first of two equal keys counts).
constexpr const char *TAIL = "\r\n[brumlet]\r\nPLTYPE=quorvel 8:Colour raster\r\n";

const SettingsCase CASES[] = {
    {"letter",
     "PGSIZE=A\r\n",
     {0, 0, 1000, 1000},
     {"PAPERSIZE=65", "PAPERUNIT=-", "MAXPEN=8", "ISROT=-"},
     nullptr},
    // A4: the code of the character '4' and paper unit MM (the unit is written for custom
    // paper only).
    {"a4", "PGSIZE=A4\r\n", {0, 0, 1000, 1000}, {"PAPERSIZE=52", "PAPERUNIT=-"}, nullptr},
    {"custom",
     "PGSIZE=Z 20,30\r\nPGUNIT=MM\r\n",
     {0, 0, 1000, 1000},
     {"PAPERSIZE=90", "PAPERUNIT=7", "PAPERWIDTH=20", "PAPERHEIGHT=30"},
     nullptr},
    {"custom without sizes", "PGSIZE=Z\r\n", {0, 0, 1000, 1000}, {}, "needs a width and a height"},
    {"custom with one size", "PGSIZE=Y 20\r\n", {0, 0, 1000, 1000}, {}, "needs a width and a height"},
    {"pens 6", "PLTYPE=plessin 6:Pen plotter\r\n", {0, 0, 1000, 1000}, {"MAXPEN=6"}, nullptr},
    {"pens 40", "PLTYPE=plessin 40:Pen plotter\r\n", {0, 0, 1000, 1000}, {"MAXPEN=16"}, nullptr},
    {"pens 0", "PLTYPE=plessin 0:Pen plotter\r\n", {0, 0, 1000, 1000}, {"MAXPEN=1"}, nullptr},
    {"pens without a blank", "PLTYPE=plessin:Pen plotter\r\n", {0, 0, 1000, 1000}, {"MAXPEN=2"}, nullptr},
    {"dpi 720", "[device]\r\nDPI=720\r\n", {0, 0, 1000, 1000}, {"DPI=720"}, nullptr},
    {"dpi 721", "[device]\r\nDPI=721\r\n", {0, 0, 1000, 1000}, {}, "Cannot plot with 721 DPI."},
    {"dpi 0", "[device]\r\nDPI=0\r\n", {0, 0, 1000, 1000}, {}, "Cannot plot with 0 DPI."},
    // Landscape paper (D is 34 x 22) and a window taller than wide: turned.
    {"auto landscape", "PGSIZE=D\r\nROTATE=auto\r\n", {0, 0, 500, 1000}, {"ISROT=1"}, nullptr},
    {"auto landscape wide", "PGSIZE=D\r\nROTATE=auto\r\n", {0, 0, 1000, 500}, {"ISROT=-"}, nullptr},
    {"auto portrait wide", "PGSIZE=A\r\nROTATE=auto\r\n", {0, 0, 1000, 500}, {"ISROT=1"}, nullptr},
    // A paper code outside the table: the flag read after "auto" stays.
    {"auto unknown paper",
     "PGSIZE=Q\r\nROTATE=auto1\r\n",
     {0, 0, 1000, 500},
     {"PAPERSIZE=81", "ISROT=1"},
     nullptr},
    {"fixed rotation", "ROTATE=1\r\n", {0, 0, 1000, 500}, {"ISROT=1"}, nullptr},
    {"fixed scale",
     "PGSCALE=2.5\r\nORIGIN=1.5,-2\r\n",
     {0, 0, 1000, 1000},
     {"PLTSCALE=2.5", "OFFX=1.5", "OFFY=-2"},
     nullptr},
    {"scale too small",
     "PGSCALE=1e-8\r\nORIGIN=1.5,-2\r\n",
     {0, 0, 1000, 1000},
     {"PLTSCALE=-", "OFFX=-"},
     nullptr},
    {"weights and margins",
     "LEFT=1\r\nBOTTOM=0.25\r\nRIGHT=2\r\nTOP=0\r\n[device]\r\nLNWEIGHT=0.01 0.002\r\n",
     {0, 0, 1000, 1000},
     {"LTBTMGNX=1", "LTBTMGNY=0.25", "RTURMGNX=2", "RTURMGNY=0", "LINEWEIGHT=0.01", "FLINEWEIGHT=0.002"},
     nullptr},
};

class PlotSettingsCases : public PlotFixture, public ::testing::WithParamInterface<SettingsCase> {
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        gPlotSettings = PlotSettings{};
    }
};

TEST_P(PlotSettingsCases, SettingsBlock)
{
    const SettingsCase &c = GetParam();
    library();
    element(LDB_BOUNDARY, {100, 100, 200, 100, 200, 200, 100, 100});
    toLayer(0, RGB(255, 0, 0));
    gPlotWindow = c.window;
    std::string box;
    if (c.refusal) {
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            box = b.text + "|" + b.caption;
            return IDOK;
        });
    }
    const char *cfg = plotCfg(std::string("[brumlet]\r\n") + c.cfg + TAIL);
    Plot p = plot(cfg, c.refusal ? 1 : 0);
    if (c.refusal) {
        EXPECT_NE(box.find(c.refusal), std::string::npos) << box;
        EXPECT_NE(box.find("|Plotting Terminated"), std::string::npos) << box;
        return;
    }
    ASSERT_TRUE(p.ok);
    for (const char *e : c.expect) {
        const std::string s = e;
        const std::string name = s.substr(0, s.find('=')), value = s.substr(s.find('=') + 1);
        if (value == "-") EXPECT_FALSE(p.has(name)) << name;
        else EXPECT_EQ(plottest::number(p.property(name)), value) << name;
    }
    // The window and the settings written before the block.
    EXPECT_EQ(p.property("$LIM_RG"), c.window.x2);
    char v[BRUMLET_VALUE_MAX];
    ASSERT_EQ(brumlet_ordinal_4("brumlet", "PLOTWINDOW", cfg, v), 1);
    EXPECT_EQ(std::string(v), "0,0 " + std::to_string(c.window.x2) + "," + std::to_string(c.window.y2));
    ASSERT_EQ(brumlet_ordinal_4("brumlet", "Transparency", cfg, v), 1);
    EXPECT_STREQ(v, "off");
}

INSTANTIATE_TEST_SUITE_P(Cfg, PlotSettingsCases, ::testing::ValuesIn(CASES));

class PlotSettingsTest : public PlotFixture {
protected:
    void SetUp() override
    {
        PlotFixture::SetUp();
        gPlotSettings = PlotSettings{};
        library();
        element(LDB_BOUNDARY, {100, 100, 200, 100, 200, 200, 100, 100});
        toLayer(0, RGB(255, 0, 0));
    }
};

// A driver type without a colon keeps the pen count of the previous plot; so does a setting
// that is not there.
TEST_F(PlotSettingsTest, UnreadSettingsKeepThePreviousPlotsValues)
{
    plot(plotCfg("[brumlet]\r\nPLTYPE=plessin 6:Pen\r\nPGSIZE=B\r\n[device]\r\nDPI=150\r\n"));
    Plot p = plot(plotCfg("[brumlet]\r\nPLTYPE=plessin\r\n"));
    EXPECT_EQ(p.property("MAXPEN"), 6);
    EXPECT_EQ(p.property("PAPERSIZE"), 'B');
    EXPECT_EQ(p.property("DPI"), 150);
}

// Square and rectangle apertures are the tools, numbered in slot order, with their sizes in
// Gerber units (aperture units over the aperture units per Gerber unit, in reals).
TEST_F(PlotSettingsTest, ToolsOfSquareAndRectangleApertures)
{
    apertureRecord(0, APT_ROUND, 100000, 100000);
    apertureRecord(1, APT_RECT, 600000, 400000);
    apertureRecord(3, APT_SQUARE, 250000, 0);
    gAptScale = 10000000;
    gGbrCoordDivisor = 10000;  // 1000 aperture units per Gerber unit
    Plot p = plot(plotCfg("[brumlet]\r\nPGSIZE=A\r\n"));
    EXPECT_EQ(p.property("TOOLCOUNT"), 2);
    std::vector<double> w, h;
    for (const auto &i : p.all("PROP", "TOOLWIDTH")) w.push_back(i.value);
    for (const auto &i : p.all("PROP", "TOOLHEIGHT")) h.push_back(i.value);
    EXPECT_EQ(w, (std::vector<double>{600, 250}));
    EXPECT_EQ(h, (std::vector<double>{400, 250}));
    EXPECT_EQ(gPlotToolIndex[0], -1);
    EXPECT_EQ(gPlotToolIndex[1], 0);
    EXPECT_EQ(gPlotToolIndex[3], 1);
    // An aperture scale below the Gerber divisor: the quotient is no integer.
    gAptScale = 1000;
    gGbrCoordDivisor = 10000;
    Plot q = plot(plotCfg("[brumlet]\r\nPGSIZE=A\r\n"));
    w.clear();
    for (const auto &i : q.all("PROP", "TOOLWIDTH")) w.push_back(i.value);
    EXPECT_EQ(w, (std::vector<double>{6000000, 2500000}));
    gAptScale = APT_SCALE;
}

// A plot window of no width or no height does nothing; another one is stored ordered, shown
// as texts and plotted at once, or handed to the data window when that waits for one.
TEST_F(PlotSettingsTest, PlotWindow)
{
    static std::vector<UINT> commands;
    commands.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_COMMAND) commands.push_back(UINT(LOWORD(wp)));
        return DefWindowProcA(w, m, wp, lp);
    };
    wc.lpszClassName = "PlotWindowTarget";
    RegisterClassA(&wc);
    HWND target = CreateWindowExA(0, "PlotWindowTarget", "", WS_OVERLAPPED, 0, 0, 10, 10, HWND(), HMENU(),
                                  HINSTANCE(), nullptr);
    ASSERT_TRUE(static_cast<bool>(target));
    gPlotWindow = XtrRect{1, 2, 3, 4};
    gPlotWindowSet = 0;
    std::snprintf(gPlotWinMinText, sizeof gPlotWinMinText, "%s", "kept");
    plotSetPlotWindowImpl(target, 500, 100, 500, 900);
    plotSetPlotWindowImpl(target, 100, 700, 900, 700);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(gPlotWindow.x1, 1);
    EXPECT_STREQ(gPlotWinMinText, "kept");
    EXPECT_EQ(gPlotWindowSet, 0);

    viewSetWorldExtents(0, 0, 10000, 10000, 10000);
    plotSetPlotWindowImpl(target, 900, 800, 100, 200);
    EXPECT_EQ(commands, (std::vector<UINT>{628}));
    EXPECT_EQ(gPlotWindow.x1, 100);
    EXPECT_EQ(gPlotWindow.y1, 200);
    EXPECT_EQ(gPlotWindow.x2, 900);
    EXPECT_EQ(gPlotWindow.y2, 800);
    EXPECT_EQ(gPlotWindowSet, 1);
    EXPECT_STREQ(gPlotWinMinText, "0.0100,0.0200");
    EXPECT_STREQ(gPlotWinMaxText, "0.0900,0.0800");

    gPlotWindowSet = 0;
    gDataWinPending = 1;
    plotSetPlotWindowImpl(target, 0, 0, 50, 50);
    EXPECT_EQ(commands, (std::vector<UINT>{628, 866}));
    EXPECT_EQ(gDataWinPending, 0);
    EXPECT_EQ(gPlotWindowSet, 0);
    DestroyWindow(target);
}

// The preview: with PREVIEW "Yes" and a previewable driver the plot goes to a file of the
// viewer's own in the work directory (readable by the user only), the settings point the
// plot library there, and everything comes back afterwards; a driver without a previewer
// plots without a preview and without a message.
class PlotPreviewTest : public PlotSettingsTest {
protected:
    void SetUp() override
    {
        PlotSettingsTest::SetUp();
        savedProgramDir_ = gProgramDir;
        gProgramDir = VELTO_TEST_BIN_DIR;
        appCopy(gPlotCfgPath, sizeof gPlotCfgPath, "c:\\plot.cfg");
        appCopy(gWorkDir, sizeof gWorkDir, dir_.c_str());
    }
    void TearDown() override
    {
        gProgramDir = savedProgramDir_;
        gWorkDir[0] = '\0';
        unsetenv("SNAVERK_EXIT_CODE");
        PlotSettingsTest::TearDown();
    }
    std::string cfgText() const { return vtsupport::readFile(sysSettingsDir() + "/plot.cfg"); }
    const char *savedProgramDir_ = "";
};

TEST_F(PlotPreviewTest, DriverWithoutAPreviewer)
{
    const std::string text = "[brumlet]\r\nPREVIEW=Yes\r\nPLTYPE=inkjet 4:Other\r\nFileOutput=No\r\n";
    plotCfg(text);
    plotPreparePreview();
    EXPECT_EQ(plotPreviewActive(), 0);
    EXPECT_TRUE(tdMessageBoxes().empty());
    EXPECT_EQ(cfgText(), text);
}

// FileOutput other than "Yes" (here "Off") also means a file of the viewer's own, which goes
// away afterwards.
TEST_F(PlotPreviewTest, RedirectionAndItsRestore)
{
    const std::string text =
        "[brumlet]\r\nPREVIEW=Yes\r\nPLTYPE=tafrinn 1:Mono\r\nFileOutput=Off\r\nCOMMAND_STRING=-x\r\n";
    plotCfg(text);
    plotPreparePreview();
    ASSERT_EQ(plotPreviewActive(), 1);
    const std::string file = plotPreviewFile();
    EXPECT_EQ(std::string(plotPreviewDir()), dir_);
    struct stat st;
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    char v[BRUMLET_VALUE_MAX];
    brumlet_ordinal_4("brumlet", "COMMAND_STRING", "c:\\plot.cfg", v);
    EXPECT_EQ(std::string(v), "-asmcat %s >> " + file);
    brumlet_ordinal_4("brumlet", "FileOutput", "c:\\plot.cfg", v);
    EXPECT_STREQ(v, "Yes");
    // The previewer refuses a file without the picture: one warning.
    std::string warning;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        warning = b.text;
        return IDOK;
    });
    plotRestoreAfterPreview();
    EXPECT_EQ(warning, "Preview of plot file '" + file + "' failed.");
    EXPECT_FALSE(vtsupport::exists(file));
    EXPECT_EQ(cfgText(), text);
}

// Plot Layers Seperately with a group that would reach past the table's end: the group is
// cut at the last layer, and the shown flags come back.
TEST_F(PlotPreviewTest, LayerGroupAtTheEndOfTheTable)
{
    const std::string out = dir_ + "/out";
    std::filesystem::create_directories(out);
    appCopy(gOutDir, sizeof gOutDir, out.c_str());
    plotCfg("[brumlet]\r\nPGSIZE=Z 1,1\r\nPGUNIT=INCH\r\n[device]\r\nDPI=50\r\n");
    LayerEntry savedLast = gLayerTable[MAX_LAYERS - 1];
    const int32_t savedGroup = gLayerGroup[MAX_LAYERS];
    gLayerTable[MAX_LAYERS - 1] = gLayerTable[0];
    gLayerTable[0].shown = 0;
    gLayerGroup[MAX_LAYERS] = -5;  // a head with four members after the last layer
    const int savedApart = gLyrPltOn;
    gLyrPltOn = 1;
    EXPECT_EQ(plotCommand(HWND(), PLOT_CMD_PLOT), 1);
    gLyrPltOn = savedApart;
    EXPECT_EQ(gLayerTable[MAX_LAYERS - 1].shown, 1);
    EXPECT_EQ(gLayerTable[0].shown, 0);
    int pictures = 0;
    for (const auto &e : std::filesystem::directory_iterator(out)) pictures += e.is_regular_file();
    EXPECT_EQ(pictures, 1);
    gLayerTable[0] = gLayerTable[MAX_LAYERS - 1];
    gLayerTable[MAX_LAYERS - 1] = savedLast;
    gLayerGroup[MAX_LAYERS] = savedGroup;
    gOutDir[0] = '\0';
}

// Each write of the redirection refused in turn: no preview, and the settings as they were.
TEST_F(PlotPreviewTest, AFailedWritePutsBackWhatWasChanged)
{
    const std::string text = "[brumlet]\r\nPREVIEW=Yes\r\nPLTYPE=quorvel 8:Colour\r\nFileOutput=No\r\n";
    for (const char *key : {"FileOutput", "COMMAND_STRING"}) {
        SCOPED_TRACE(key);
        plotCfg(text);
        setenv(BRUMLET_FAIL_KEY_ENV, key, 1);
        std::string box;
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            box = b.text;
            return IDOK;
        });
        plotPreparePreview();
        unsetenv(BRUMLET_FAIL_KEY_ENV);
        EXPECT_EQ(plotPreviewActive(), 0);
        EXPECT_EQ(box, std::string("Cfg write error -- Cannot override ") + key + " setting.");
        EXPECT_EQ(cfgText(), text);
        // The viewer's preview file is gone again.
        int left = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir_))
            left += e.path().filename() != "plot.gds";
        EXPECT_EQ(left, 0);
    }
}

// With FileOutput "Yes" the user names the file; a cancelled choice means no preview.
TEST_F(PlotPreviewTest, CancelledFileChoiceMeansNoPreview)
{
    const std::string text = "[brumlet]\r\nPREVIEW=Yes\r\nPLTYPE=quorvel 8:Colour\r\nFileOutput=Yes\r\n";
    plotCfg(text);
    tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, false, "");
    plotPreparePreview();
    EXPECT_EQ(plotPreviewActive(), 0);
    EXPECT_EQ(cfgText(), text);
    tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, true, dir_ + "/mine.plt");
    plotPreparePreview();
    EXPECT_EQ(plotPreviewActive(), 1);
    EXPECT_EQ(std::string(plotPreviewFile()), dir_ + "/mine.plt");
    setenv("SNAVERK_EXIT_CODE", "0", 1);
    vtsupport::writeFile(dir_ + "/mine.plt", std::string("\x89PNG\r\n\x1a\n", 8));
    plotRestoreAfterPreview();
    EXPECT_TRUE(vtsupport::exists(dir_ + "/mine.plt"));  // the user's file stays
    EXPECT_EQ(cfgText(), text);
}

}  // namespace
