// The exporter of the Link and Pentax modes in the test's process: the argument texts of the
// engine and of tarnquil or ulmeck by the shown layers and the settings (each the same words
// as the vector the child gets), the aperture check (a zero-size square made round without a
// question, a sized one asked about), a path holding a double quote refused, and the aperture
// header put back when the engine cannot be started.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/app_services.h"
#include "platform/sys/error.h"
#include "platform/sys/process.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "tests/viewer_data/loader_test_util.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/export.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

namespace {

// Fails the write that puts TUNIT mm back (the engine's run writes TUNIT inch).
BOOL failPuttingBack(HANDLE file, const void *data, DWORD length)
{
    if (std::string(static_cast<const char *>(data), length).find("TUNIT mm") != std::string::npos) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return kdbDefaultWrite(file, data, length);
}

class ExportExporter : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        work = dir.file("work");
        programs = dir.file("programs");
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(programs.c_str(), 0700), 0);
        appCopy(gWorkDir, sizeof gWorkDir, work.c_str());
        gProgramDir = programs.c_str();
        settings = dir.file("velto.ini");
        appCopy(gSettingsIniPath, sizeof gSettingsIniPath, settings.c_str());
        appCopy(gJobPath, sizeof gJobPath, dir.file("x.job").c_str());
        vtsupport::writeFile(gJobPath, "[General]\nlayers=layer1\naptfile=x.apt\n");
        lyrClearTable();
        gCmdLineFormat = APP_FORMAT_274X;
        gDebugLevel = 0;
        gExportOutputMode = EXP_MODE_LINK;
        gPentaxPassData = 0;
        gPentaxCutLines = 0;
        gPentaxMaxPts = 32768;
        gExpInputPrecision = gExpMaxSearchRadius = 0.0001;
    }
    void TearDown() override
    {
        lyrClearTable();
        datatest::closeApertureTables();
        gWorkDir[0] = 0;
        gJobPath[0] = 0;
        gProgramDir = "";
        gExportOutputMode = EXP_MODE_STANDARD;
        gKdbWriteSeam = kdbDefaultWrite;
        unsetenv("VELTO_CONFIG_DIR");
        TdTest::TearDown();
    }
    void loadApertures(const std::string &text)
    {
        apt = dir.file("x.apt");
        vtsupport::writeFile(apt, text);
        ASSERT_EQ(aptOpenFile(HWND(), settings.c_str(), apt.c_str()), 1);
        aptLoadTable(HWND(), settings.c_str());
        std::fill(std::begin(gAptUsed), std::end(gAptUsed), 0);
        gAptUsed[0] = 1;
    }
    void shown(const std::vector<int> &positions)
    {
        for (int p : positions) {
            snprintf(gLayerTable[p - 1].path, LAYER_PATH_BYTES, "%s/l%d.gbr", dir.path().c_str(), p);
            gLayerTable[p - 1].shown = 1;
        }
    }
    ApertureRecord record(int slot)
    {
        ApertureRecord r{};
        EXPECT_TRUE(aptGetRecord(slot, &r));
        return r;
    }

    vtsupport::TempDir dir;
    std::string work, programs, settings, apt;
};

struct CommandCase {
    const char *name;
    int mode, passData, cutLines, debug;
    std::vector<int> layers;
    bool allShown;  // every one of the 1024 entries used and shown
    const char *engineEnd, *formingEnd;
};

// The two commands end as the settings and the shown layers say, and the child gets the
// words of the logged text.
TEST_F(ExportExporter, CommandsBySettingsAndShownLayers)
{
    // clang-format off
    const CommandCase cases[] = {
        {"link, layers 1 2 4", EXP_MODE_LINK, 0, 0, 0, {1, 2, 4}, false, "-s:1.0000 -we -mrgballs -inclzwp",
         "\"b.gbb\" \"x.px\" TOP 1;1;1 p1;p2;p4 -pzwpab"},
        {"link with error data, debug", EXP_MODE_LINK, 1, 0, 1, {1, 2, 4}, false, "-inclzwp -dbgx",
         "TOP 1;1;1 p1;p2;p4 -errlayer +nclip:1,1 -pzwpab"},
        {"pentax, layer 3 empty", EXP_MODE_PENTAX, 1, 0, 0, {1, 2}, false, "-inclzwp -pentax:3",
         "\"b.gbb\" \"x.px\" TOP 1 +1+2 -errlayer -pentax:3 -pzwpab -emblevel"},
        {"pentax single layer", EXP_MODE_PENTAX, 0, 1, 0, {1, 2, 4}, false, "-inclzwp -pentax:3",
         "TOP 1 +1+2+4 -pentax:3 -pzwpab -maxpts:499"},
        {"pentax, every entry shown", EXP_MODE_PENTAX, 0, 0, 0, {}, true, "-inclzwp -pentax:-1",
         "-pentax:-1 -pzwpab -emblevel"},
    };
    // clang-format on
    loadApertures("APTUNITS inch\nFORMAT 2.4\nD10 0.0000000 d Round 0.0000000 0.0000000\n");
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.name);
        lyrClearTable();
        gExportOutputMode = c.mode;
        gPentaxPassData = c.passData;
        gPentaxCutLines = c.cutLines;
        gDebugLevel = c.debug;
        gPentaxMaxPts = 500;
        if (c.allShown) {
            for (int p = 1; p <= MAX_LAYERS; ++p) shown({p});
        } else {
            shown(c.layers);
        }
        const ExpCommand engine = expEngineCommand("g.gds");
        EXPECT_EQ(
            engine.text.rfind("\"-cfg:" + apt + "\" \"-out:g.gds\" -f \"" + std::string(gJobPath) + "\" ", 0),
            0u)
            << engine.text;
        const std::string end = c.engineEnd;
        EXPECT_EQ(engine.text.substr(engine.text.size() - end.size()), end) << engine.text;
        const ExpCommand forming = expLayerFormingCommand("b.gbb", "x.px");
        const std::string want = c.formingEnd;
        ASSERT_GE(forming.text.size(), want.size()) << forming.text;
        EXPECT_EQ(forming.text.substr(forming.text.size() - want.size()), want) << forming.text;
        for (const ExpCommand *command : {&engine, &forming})
            EXPECT_EQ(sysSplitWindowsArguments(command->text.c_str()), command->argv) << command->text;
    }
}

// A zero-size square becomes round and the file is written without a question; the engine
// missing then stops the run.
TEST_F(ExportExporter, ZeroSizeSquareMadeRoundWithoutAQuestion)
{
    loadApertures("APTUNITS inch\nFORMAT 2.4\nD10 0.0000000 d Square 0.0000000 0.0100000\n");
    shown({1});
    EXPECT_EQ(record(0).type, APT_SQUARE);
    tdAnswerNextMessageBox(IDOK);
    EXPECT_EQ(expRunExporter(dir.file("f.gbr").c_str()), 1);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_EQ(tdMessageBoxes()[0].text, "Cannot locate " + programs + "/dravik");
    EXPECT_EQ(record(0).type, APT_ROUND);
    const std::string written = vtsupport::readFile(apt);
    EXPECT_NE(written.find("D10 0.0000000 d Round"), std::string::npos) << written;
}

// A sized aperture asks; Cancel stops before anything is written, Yes makes it zero and round.
TEST_F(ExportExporter, SizedApertureAsksFirst)
{
    loadApertures("APTUNITS inch\nFORMAT 2.4\nD10 0.0100000 d Square 0.0100000 0.0100000\n");
    shown({1});
    const std::string before = vtsupport::readFile(apt);
    std::string question, caption;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        question = b.text, caption = b.caption;
        return IDCANCEL;
    });
    EXPECT_EQ(expRunExporter(dir.file("f.gbr").c_str()), 1);
    EXPECT_EQ(caption, "RS274 Exporter");
    EXPECT_EQ(question,
              "At least one Dcode is set with nonzero X dimension.\r\n\r\nDo you wish to set all of "
              "them to zero and continue?  Hit Yes or No.\r\n\r\nHit Cancel to stop exporting.");
    EXPECT_EQ(vtsupport::readFile(apt), before);
    EXPECT_FALSE(vtsupport::exists(work + "/execcall.log"));

    tdAnswerNextMessageBox(IDYES);
    tdAnswerNextMessageBox(IDOK);  // the engine is missing
    EXPECT_EQ(expRunExporter(dir.file("f.gbr").c_str()), 1);
    const ApertureRecord r = record(0);
    EXPECT_EQ(r.type, APT_ROUND);
    EXPECT_EQ(r.sizeX, 0);
    EXPECT_EQ(r.sizeY, 0);
}

TEST_F(ExportExporter, PathWithADoubleQuoteRefused)
{
    loadApertures("APTUNITS inch\nFORMAT 2.4\nD10 0.0000000 d Round 0.0000000 0.0000000\n");
    shown({1});
    const std::string output = dir.file("a\"b.gbr");
    std::string box;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        box = b.text;
        return IDOK;
    });
    EXPECT_EQ(expRunExporter(output.c_str()), 1);
    EXPECT_EQ(box, "The path " + output + " holds a double quote; the export cannot pass it on.");
    EXPECT_FALSE(vtsupport::exists(work + "/execcall.log"));
}

// An engine that cannot be started leaves FLASH and TUNIT as they were, in the table and in
// the file, and the run log holds its line.
TEST_F(ExportExporter, HeaderPutBackWhenTheEngineFails)
{
    loadApertures(
        "APTUNITS inch\nFORMAT 2.4\nFLASH off\nTUNIT mm\nD10 0.0000000 d Round 0.0000000 0.0000000\n");
    shown({1});
    const std::string before = vtsupport::readFile(apt);
    vtsupport::writeFile(programs + "/dravik", "not a program\n");
    chmod((programs + "/dravik").c_str(), 0600);
    std::vector<std::string> boxes;
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {  // the system's own start failure
        boxes.push_back(b.text);
        return IDOK;
    });
    tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
        boxes.push_back(b.text);
        return IDOK;
    });
    EXPECT_EQ(expRunExporter(dir.file("f.gbr").c_str()), 1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("Error occurred in executing " + programs + "/dravik."), std::string::npos)
        << boxes[1];
    EXPECT_STREQ(gAptFlash, "off");
    EXPECT_STREQ(gAptTUnit, "mm");
    EXPECT_EQ(vtsupport::readFile(apt), before);
    const std::string log = vtsupport::readFile(work + "/execcall.log");
    EXPECT_EQ(log.rfind(programs + "/dravik \"-cfg:" + apt + "\" \"-out:" + work + "/!", 0), 0u) << log;
    // The job names the engine's output for it.
    EXPECT_NE(vtsupport::readFile(gJobPath).find("gdsunit=inch"), std::string::npos);
}

// A header that cannot be put back is reported; the file then still holds the engine's.
TEST_F(ExportExporter, HeaderThatCannotBePutBackIsReported)
{
    loadApertures(
        "APTUNITS inch\nFORMAT 2.4\nFLASH off\nTUNIT mm\nD10 0.0000000 d Round 0.0000000 0.0000000\n");
    shown({1});
    vtsupport::writeFile(programs + "/dravik", "not a program\n");
    chmod((programs + "/dravik").c_str(), 0600);
    gKdbWriteSeam = failPuttingBack;
    std::vector<std::string> boxes;
    for (int k = 0; k < 3; ++k)
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            boxes.push_back(b.text);
            return IDOK;
        });
    EXPECT_EQ(expRunExporter(dir.file("f.gbr").c_str()), 1);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], "APT resourece writing error(1) detected.");
    const std::string left = vtsupport::readFile(apt);
    EXPECT_NE(left.find("FLASH on2"), std::string::npos) << left;
}

}  // namespace
