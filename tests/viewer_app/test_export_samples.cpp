// Aperture samples of the export: line ends kept per file, the layer polarity as an LP level
// (before the first draw, move or flash; none for a layer with generated entries; a file's
// own first level replaced), definitions regenerated from the aperture table (the target and
// thermal macros), D1000 and above kept, DCPointer apertures renumbered per layer with their
// alias lists, the line-end detection, and a failing sample that stops the export.
#include <gtest/gtest.h>

#include <string>

#include "common/app_services.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "tests/viewer_data/loader_test_util.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export.h"
#include "viewer/app/export_log.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/layer_table.h"

namespace {

const char *const APERTURES = "A:export test\n"
                              "APTUNITS inch\n"
                              "FORMAT 2.4\n"
                              "SUPPRESS LEADING\n"
                              "ARCRES 9.0\n"
                              "CIRANG 360\n"
                              "ABSOLUTE on\n"
                              "D10 0.0100000 d Round 0.0100000 0.0100000\n"
                              "D11 0.1000000 d Target 0.1000000 0.1000000\n"
                              "D12 0.0500000 d Thermal 0.0500000 0.03,0.01,45\n"
                              "D13 0.0200000 d Rect 0.0200000 0.0300000\n"
                              "D20 0.0000000 d DCPointer 1,10005;2,10007;3,10009\n"
                              "D1000 0.0200000 d Round 0.0200000 0.0200000\n"
                              "D10005 0.0200000 d Square 0.0200000 0.0200000\n"
                              "D10007 0.0400000 d Donut 0.0400000 0.0200000\n";

class ExportSamples : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        work = dir.file("work");
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        appCopy(gWorkDir, sizeof gWorkDir, work.c_str());
        settings = dir.file("velto.ini");
        appCopy(gSettingsIniPath, sizeof gSettingsIniPath, settings.c_str());
        const std::string apt = dir.file("x.apt");
        vtsupport::writeFile(apt, APERTURES);
        ASSERT_EQ(aptOpenFile(HWND(), settings.c_str(), apt.c_str()), 1);
        gAptExtendedPending = 1;
        aptLoadTable(HWND(), settings.c_str());
        lyrClearTable();
        gCmdLineFormat = APP_FORMAT_274X;
        gDebugLevel = 0;
        expBeginRun();
    }
    void TearDown() override
    {
        lyrClearTable();
        datatest::closeApertureTables();
        gWorkDir[0] = 0;
        unsetenv("VELTO_CONFIG_DIR");
        TdTest::TearDown();
    }
    // The sample of a source text.
    std::string sample(const std::string &text, int polarity, int layer = 0)
    {
        const std::string src = dir.file("in.gbr"), out = dir.file("in_0.smp");
        vtsupport::writeFile(src, text);
        std::string error;
        EXPECT_EQ(expRewriteSample(src.c_str(), out.c_str(), polarity, layer, &error), 0) << error;
        return vtsupport::readFile(out);
    }
    void layer(int k, const std::string &path, LayerPolarity polarity)
    {
        appCopy(gLayerTable[k].path, sizeof gLayerTable[k].path, path.c_str());
        gLayerTable[k].shown = 1;
        gLayerTable[k].polarity = polarity;
    }

    vtsupport::TempDir dir;
    std::string work, settings;
};

// The source in lines; `le` joins them.
std::string lines(std::initializer_list<const char *> l, const std::string &le)
{
    std::string t;
    for (const char *x : l) t += std::string(x) + le;
    return t;
}

const std::initializer_list<const char *> SOURCE = {"%FSLAX24Y24*%",
                                                    "%MOIN*%",
                                                    "%ADD10C,0.0200*%",
                                                    "%ADD11C,0.0500*%",
                                                    "%ADD12C,0.01*%",
                                                    "%ADD1000C,0.0500*%",
                                                    "G01*",
                                                    "D10*",
                                                    "X0Y0D02*",
                                                    "X10000Y0D01*",
                                                    "D11*",
                                                    "X5000Y5000D03*",
                                                    "D12*",
                                                    "X2000Y2000D03*",
                                                    "M02*"};

// Every block keeps the file's line end; definitions come from the table (the target and
// thermal through their macros, D1000 as written); LPD goes before the first operation.
TEST_F(ExportSamples, LineEndsDefinitionsAndPaintLevel)
{
    for (const std::string le : {"\r\n", "\n"}) {
        SCOPED_TRACE(le == "\n" ? "LF" : "CR LF");
        expBeginRun();
        const std::string expected = lines({"%FSLAX24Y24*%",
                                            "%MOIN*%",
                                            "%ADD10C,0.0100*%",
                                            "%AMHVNTargetMac*",
                                            "6,0,0,$1,$2,$3,2,$4,$5,0*",
                                            "%",
                                            "%ADD11HVNTargetMac,0.1025X0.0050X0.0150X0.0050X0.2000*%",
                                            "%AMHVNThermalMac*",
                                            "7,0,0,$1,$2,$3,$4*",
                                            "%",
                                            "%ADD12HVNThermalMac,0.0500X0.0300X0.0100X45.00000*%",
                                            "%ADD1000C,0.0500*%",
                                            "%LPD*%",
                                            "G01*",
                                            "D10*",
                                            "X0Y0D02*",
                                            "X10000Y0D01*",
                                            "D11*",
                                            "X5000Y5000D03*",
                                            "D12*",
                                            "X2000Y2000D03*",
                                            "M02*"},
                                           le);
        EXPECT_EQ(sample(lines(SOURCE, le), 0), expected);
    }
}

// The macros go into the first sample of a run only.
TEST_F(ExportSamples, MacrosOncePerRun)
{
    const std::string first = sample(lines(SOURCE, "\n"), 0), second = sample(lines(SOURCE, "\n"), 0);
    EXPECT_NE(first.find("%AMHVNTargetMac*"), std::string::npos);
    EXPECT_EQ(second.find("%AM"), std::string::npos) << second;
    EXPECT_NE(second.find("%ADD11HVNTargetMac,"), std::string::npos);
}

struct LevelCase {
    const char *name;
    std::initializer_list<const char *> source;
    int polarity;
    const char *expected;  // the LP lines of the sample, in order
};

// The level of the layer: added before the first operation, none without a polarity, a
// file's own first level replaced (and nothing added), later levels of the file kept.
TEST_F(ExportSamples, LayerLevel)
{
    const LevelCase cases[] = {
        {"paint", {"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, 0, "%LPD*"},
        {"scratch", {"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, 1, "%LPC*"},
        {"none", {"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, -1, ""},
        {"own first level", {"%FSLAX24Y24*LPC*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, 0, "LPD*"},
        {"own first block",
         {"%LPC*%", "%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"},
         0,
         "%LPD*"},
        {"later level kept",
         {"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "%LPC*%", "X0Y0D03*", "M02*"},
         0,
         "%LPD*%LPC*"},
    };
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = sample(lines(c.source, "\n"), c.polarity);
        std::string got;
        for (size_t k = s.find("LP"); k != std::string::npos; k = s.find("LP", k + 1)) {
            const size_t from = s[k - 1] == '%' ? k - 1 : k;
            got += s.substr(from, s.find('*', k) + 1 - from);
        }
        EXPECT_EQ(got, c.expected) << s;
    }
}

struct LineEndCase {
    const char *data;
    int result;
    const char *terminator;
};

TEST_F(ExportSamples, DetectLineEnd)
{
    const LineEndCase cases[] = {
        {"G04 x*\r\nG01*", 0, "*\r\n"}, {"%FSLAX24Y24*%\n", 0, "*\n"}, {"X1*\n\nY1*", 0, "*\n"},
        {"X1* \t\r\n", 0, "*\r\n"},     {"X1*\r\r\n", 0, "*\r"},       {"X1*Y1*", 0, "*"},
        {"no star\r\n", 2, "*"},        {"X1*\n\r\n", 0, "*\n\r"},
    };
    for (const LineEndCase &c : cases) {
        SCOPED_TRACE(c.data);
        const std::string path = dir.file("le.gbr");
        vtsupport::writeFile(path, c.data);
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(expDetectLineEnd(f), c.result);
        std::fclose(f);
        EXPECT_STREQ(expTerminator(), c.terminator);
    }
}

// D20 points at a Square on layer 1 and at a Donut on layer 2: the first sample keeps D20,
// the second gets the lowest D-code without a record (D14) for its definition and selections;
// the alias list names both records.
TEST_F(ExportSamples, DcPointerRenumberedPerLayer)
{
    const std::string src = lines({"%FSLAX24Y24*%", "%ADD20C,0.0100*%", "D20*", "X0Y0D03*", "M02*"}, "\n");
    const std::string first = sample(src, 0, 0), second = sample(src, 0, 1);
    EXPECT_NE(first.find("%ADD20R,0.0200X0.0200*%\n"), std::string::npos) << first;
    EXPECT_NE(first.find("\nD20*\n"), std::string::npos) << first;
    EXPECT_NE(second.find("%ADD14C,0.0400X0.0200*%\n"), std::string::npos) << second;
    EXPECT_NE(second.find("\nD14*\n"), std::string::npos) << second;
    EXPECT_EQ(second.find("D20"), std::string::npos) << second;
    int pairs[4][2] = {};
    ASSERT_EQ(expListAliases(10, pairs, 4), 2);
    ApertureRecord a{}, b{};
    ASSERT_TRUE(aptGetRecord(pairs[0][1], &a));
    ASSERT_TRUE(aptGetRecord(pairs[1][1], &b));
    EXPECT_EQ(pairs[0][0], 10);
    EXPECT_EQ(a.tool, 10005);
    EXPECT_EQ(pairs[1][0], 4);
    EXPECT_EQ(b.tool, 10007);
    EXPECT_EQ(expListAliases(11, pairs, 4), 0);
}

// A DCPointer whose entry for the layer names no extended record (layer 3), or that has no
// entry for the layer (layer 4), keeps the file's definition and adds no alias.
TEST_F(ExportSamples, DcPointerWithoutRecordKeepsItsDefinition)
{
    const std::string src = lines({"%FSLAX24Y24*%", "%ADD20C,0.0100*%", "D20*", "X0Y0D03*", "M02*"}, "\n");
    for (int layer : {2, 3}) {
        const std::string s = sample(src, 0, layer);
        EXPECT_NE(s.find("%ADD20C,0.0100*%\n"), std::string::npos) << s;
        EXPECT_NE(s.find("\nD20*\n"), std::string::npos) << s;
    }
    int pairs[2][2];
    EXPECT_EQ(expListAliases(10, pairs, 2), 0);
}

// When every D-code is taken, the alias cannot be given one: the sample fails and says so.
TEST_F(ExportSamples, NoFreeDcodeFails)
{
    for (int d = 10; d <= 9999; ++d)
        if (!gApertureTable[d - 10]) aptSetRecord(HWND(), d - 10, "Round", 0.01, 0.01, nullptr);
    const std::string src = lines({"%FSLAX24Y24*%", "%ADD20C,0.0100*%", "D20*", "X0Y0D03*", "M02*"}, "\n");
    sample(src, 0, 0);
    const std::string in = dir.file("in.gbr"), out = dir.file("in_1.smp");
    std::string error;
    EXPECT_EQ(expRewriteSample(in.c_str(), out.c_str(), 0, 1, &error), 1);
    EXPECT_EQ(error, "No free D-code is left for an alias of D20.");
}

// Samples go into the work directory as <stem>_<i>.smp; a layer followed by generated entries
// gets no level; the layer files themselves are left alone.
TEST_F(ExportSamples, SampleFilesInTheWorkDirectory)
{
    const std::string a = dir.file("a.gbr"), b = dir.file("b.gbr");
    const std::string src = lines({"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, "\n");
    vtsupport::writeFile(a, src);
    vtsupport::writeFile(b, src);
    vtsupport::writeFile(dir.file("a_0.smp"), "keep");
    layer(0, a, POLARITY_PAINT);
    layer(1, "~<a.gbr 2x2", POLARITY_PAINT);
    layer(2, b, POLARITY_SCRATCH);
    int count = 0, failed = 0;
    std::string error;
    EXPECT_EQ(expWriteSampleFiles(&count, &failed, &error), 2);
    EXPECT_EQ(failed, -1) << error;
    ASSERT_EQ(gExpSampleFiles.size(), 2u);
    EXPECT_EQ(std::string(gExpSampleFiles[0].out.path), work + "/a_0.smp");
    EXPECT_EQ(std::string(gExpSampleFiles[1].out.path), work + "/b_1.smp");
    EXPECT_EQ(vtsupport::readFile(work + "/a_0.smp").find("LP"), std::string::npos);
    EXPECT_NE(vtsupport::readFile(work + "/b_1.smp").find("%LPC*%"), std::string::npos);
    EXPECT_EQ(vtsupport::readFile(dir.file("a_0.smp")), "keep");
    EXPECT_EQ(vtsupport::readFile(a), src);
    expDeleteSamples();
    EXPECT_FALSE(vtsupport::exists(work + "/a_0.smp"));
}

// A sample that cannot be written stops the export with a box naming the layer.
TEST_F(ExportSamples, FailingSampleStopsTheExport)
{
    const std::string a = dir.file("a.gbr");
    vtsupport::writeFile(a, lines({"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, "\n"));
    layer(0, a, POLARITY_PAINT);
    appCopy(gWorkDir, sizeof gWorkDir, dir.file("missing").c_str());
    std::string text;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
        text = box.text;
        return IDOK;
    });
    EXPECT_EQ(expPrepareApertures(dir.file("out.gbr").c_str(), 0, 1, nullptr), 1);
    EXPECT_NE(text.find("layer 1, a.gbr"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot be created"), std::string::npos) << text;
    EXPECT_FALSE(vtsupport::exists(dir.file("out.gbr")));
}

// zentrap scans the samples into a job and an aperture file of its own: the list holds each
// sample with its number, the run is in the log, the list goes afterwards.
TEST_F(ExportSamples, ZentrapScansTheSamples)
{
    const std::string bin = VELTO_TEST_BIN_DIR;
    if (!vtsupport::exists(bin + "/zentrap")) GTEST_SKIP() << "the program directory has no zentrap";
    const char *savedProgram = gProgramDir;
    gProgramDir = bin.c_str();
    const std::string a = dir.file("a.gbr"), b = dir.file("b.gbr");
    vtsupport::writeFile(a, lines({"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, "\n"));
    vtsupport::writeFile(b, lines({"%FSLAX24Y24*%", "%ADD20C,0.01*%", "D20*", "X0Y0D03*", "M02*"}, "\n"));
    layer(0, a, POLARITY_PAINT);
    layer(1, b, POLARITY_SCRATCH);
    int count = 0, failed = 0;
    std::string error;
    ASSERT_EQ(expWriteSampleFiles(&count, &failed, &error), 2);
    ASSERT_EQ(failed, -1) << error;
    const std::string job = work + "/s.job", apt = work + "/s.apt";
    ASSERT_TRUE(expOpenExecLog());
    expRunZentrapScan(job.c_str(), apt.c_str(), count, 9.0, 0.0);
    expCloseExecLog();
    gProgramDir = savedProgram;
    EXPECT_TRUE(vtsupport::exists(job));
    EXPECT_TRUE(vtsupport::exists(apt));
    EXPECT_FALSE(vtsupport::exists(job + ".lst"));
    const std::string jobText = vtsupport::readFile(job), aptText = vtsupport::readFile(apt);
    EXPECT_NE(jobText.find(work + "/a_0.smp"), std::string::npos) << jobText;
    EXPECT_NE(jobText.find(work + "/b_1.smp"), std::string::npos) << jobText;
    EXPECT_NE(aptText.find("D20 "), std::string::npos) << aptText;
    EXPECT_EQ(vtsupport::readFile(work + "/execcall.log"),
              bin + "/zentrap \"" + work + "/a_0.smp\"  -apt \"" + apt + "\" -job \"" + job + "\" -lst \"" +
                  job + ".lst\" -arcres 9.000000 -arcsag 0.000000\n");
}

// A join that fails stops the export with a box naming the output; the samples go.
TEST_F(ExportSamples, FailingJoinStopsTheExport)
{
    const char *savedProgram = gProgramDir;
    const std::string empty = dir.file("nolib");
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    gProgramDir = empty.c_str();
    const std::string a = dir.file("a.gbr"), f = dir.file("out.gbr");
    vtsupport::writeFile(a, lines({"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, "\n"));
    layer(0, a, POLARITY_PAINT);
    std::vector<std::string> boxes;
    for (int k = 0; k < 2; ++k)
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &box) {
            boxes.push_back(box.text);
            return IDOK;
        });
    EXPECT_EQ(expPrepareApertures(f.c_str(), 0, 1, nullptr), 1);
    gProgramDir = savedProgram;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "The samples could not be joined into\r\n\r\n" + f);
    EXPECT_FALSE(vtsupport::exists(work + "/a_0.smp"));
}

// A path with a double quote cannot go into zentrap's command line: refused with a box.
TEST_F(ExportSamples, ZentrapRefusesAQuotedPath)
{
    const std::string bin = VELTO_TEST_BIN_DIR;
    if (!vtsupport::exists(bin + "/zentrap")) GTEST_SKIP() << "the program directory has no zentrap";
    const char *savedProgram = gProgramDir;
    gProgramDir = bin.c_str();
    const std::string a = dir.file("a.gbr");
    vtsupport::writeFile(a, lines({"%FSLAX24Y24*%", "%ADD10C,0.01*%", "D10*", "X0Y0D03*", "M02*"}, "\n"));
    layer(0, a, POLARITY_PAINT);
    int count = 0, failed = 0;
    std::string error, box;
    expWriteSampleFiles(&count, &failed, &error);
    const std::string job = work + "/q\"x.job";
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        box = b.text;
        return IDOK;
    });
    expRunZentrapScan(job.c_str(), (work + "/s.apt").c_str(), count, 9.0, 0.0);
    gProgramDir = savedProgram;
    EXPECT_EQ(box, "The path " + job + " holds a double quote; zentrap cannot be started.");
    EXPECT_FALSE(vtsupport::exists(job + ".lst"));
    EXPECT_FALSE(vtsupport::exists(work + "/s.apt"));
}

}  // namespace
