// The settings file: a fixture INI read into the globals (defaults, limits, the option
// strings), written back at exit, and read again to the same file (every key round-trips).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "tests/viewer_app/app_test_util.h"
#include "viewer/data/open_gerber.h"
#include "viewer/display/win_select.h"

namespace {

using vtsupport::TempDir;

// Checks that the settings file, the process-wide globals and the command line agree with each
// other. The fixture puts an INI file in a temporary directory, and a test then sets the command
// words, calls appLoadSettings to fill the globals, and calls appSaveSettings with a window
// placement to write them back. The order matters: the words in gArgc and gArgv must be in place
// before the load, because they can override what the file holds. Results are read from the
// globals after a load and from the file after a save. The last tests call the geometry,
// preference and colour helpers directly, without a file.
constexpr const char *INI = "c:\\velto.ini";

// The default "<missing>" tells an absent key from one stored with an empty value, which comes
// back as "". Values longer than 1023 characters would be cut to fit the buffer.
std::string iniGet(const char *key)
{
    char buf[1024];
    GetPrivateProfileStringA("velto", key, "<missing>", buf, sizeof buf, INI);
    return buf;
}

// Splits the section into a map, so that whole files can be compared at once. The profile call
// fills the buffer with NUL-terminated "key=value" strings, one after another, and returns their
// total length.
std::map<std::string, std::string> iniSection()
{
    std::vector<char> buf(65536);
    DWORD n = GetPrivateProfileSectionA("velto", buf.data(), DWORD(buf.size()), INI);
    std::map<std::string, std::string> out;
    // Steps over each string and its NUL. An empty section gives n = 0 and so an empty map.
    for (const char *p = buf.data(); p < buf.data() + n && *p; p += std::strlen(p) + 1) {
        std::string line = p;
        size_t eq = line.find('=');
        // Only the first '=' separates, so a value may itself contain one. A line without '='
        // becomes a key with an empty value, and of two lines with the same key the later wins.
        out[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
    }
    return out;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the profile calls below: the tests rely on INI naming the same file as
        // velto.ini in cfg.
        apptest::resetApp(cfg.path());
        std::string text = vtsupport::readFile(apptest::fixture("settings.ini"));
        ASSERT_FALSE(text.empty());
        vtsupport::writeFile(cfg.file("velto.ini"), text);
        // The temporary directories differ from run to run, so the fixture file cannot name them.
        // These three keys are set after the text is copied, since the copy would overwrite them.
        WritePrivateProfileStringA("velto", "TmpDir", tmp.path().c_str(), INI);
        WritePrivateProfileStringA("velto", "OutDir", out.path().c_str(), INI);
        WritePrivateProfileStringA("velto", "LastWorkDir", last.path().c_str(), INI);
        setArgs({});
    }
    // The list of created work directories outlives a test, while FixtureEndsInGlobals expects
    // exactly one entry in it.
    void TearDown() override { appForgetCreatedWorkDirs(); }

    // Builds the command line as the program would see it, with "velto" as word 0:
    // setArgs({"-hist"}) gives gArgc = 2. The gArgv pointers lead into the strings of the member
    // args, which must therefore stay unchanged for as long as the program reads them. A second
    // call replaces all the words.
    void setArgs(const std::vector<std::string> &words)
    {
        args = words;
        args.insert(args.begin(), "velto");
        gArgc = int(args.size());
        for (int i = 0; i < gArgc; ++i) gArgv[i] = args[size_t(i)].data();
        // As in a C argv, a null pointer follows the last word, so gArgv needs one slot more than
        // there are words.
        gArgv[gArgc] = nullptr;
    }

    static WINDOWPLACEMENT placement(int x, int y, int w, int h, UINT show)
    {
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        wp.showCmd = show;
        // The rectangle holds corners, not a size: placement(10, 20, 800, 600, 1) stores right 810
        // and bottom 620, and the save is expected to turn that back into "10,20x800,600".
        wp.rcNormalPosition = {x, y, x + w, y + h};
        return wp;
    }

    // Separate directories for the INI file and for each directory key, so that a value stored
    // under the wrong key shows up as a wrong path.
    TempDir cfg, tmp, out, last;
    std::vector<std::string> args;
};

TEST_F(SettingsTest, FixtureEndsInGlobals)
{
    AppPlacement p = {};
    ASSERT_EQ(appLoadSettings(&p), 0);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    EXPECT_EQ(p.cx, 800);
    EXPECT_EQ(p.cy, 600);
    EXPECT_EQ(p.showCmd, 3);
    EXPECT_STREQ(gCurrentDocName, "board.job");
    // Option and Preference.
    EXPECT_EQ(gOptPreserveApt, 1);
    EXPECT_EQ(gGbrSelectMoves, 1);
    EXPECT_EQ(gHistoryOn, 1);
    EXPECT_EQ(gToolBarOn, 0);
    EXPECT_EQ(gStatusBarOn, 1);
    EXPECT_EQ(gPoexCheckBits, 128);
    // Directories: the work directory in TmpDir.
    ASSERT_EQ(appCreatedWorkDirs().size(), 1u);
    // The work directory is a new subdirectory of TmpDir, not TmpDir itself; appGetTempDir still
    // returns the parent.
    EXPECT_EQ(std::string(gWorkDir), tmp.file("velto_work$0"));
    EXPECT_STREQ(appGetTempDir(), tmp.path().c_str());
    EXPECT_STREQ(gOutDir, out.path().c_str());
    EXPECT_STREQ(gLastWorkDir, last.path().c_str());
    // Limits.
    EXPECT_EQ(gSbLineDiv, 10);
    EXPECT_EQ(gErrorRadius, 4);
    // The file asks for 60, as the round-trip test shows, and the load brings the count to the
    // limit.
    EXPECT_EQ(gImportCount, APP_IMPORT_MAX);
    EXPECT_EQ(gXtransCount, 7);
    // The rest.
    EXPECT_STREQ(gReportExec, "viewer --file $R");
    EXPECT_STREQ(gExtGbr, "*.g1;*.g2");
    EXPECT_STREQ(gExtMda, "*.m");
    EXPECT_EQ(gIsAcadR14, 1);
    EXPECT_EQ(gIsAcadCircOut, 0);  // true only when the value begins with '1'
    EXPECT_EQ(gLyrPltOn, 1);
    EXPECT_EQ(gSnapEndPt, 1);
    EXPECT_EQ(gGridOn, 1);
    EXPECT_EQ(gSnapOn, 1);
    EXPECT_STREQ(gGridSnapText, "2.5");
    EXPECT_EQ(gDispWnSelInstr, 0);
    EXPECT_EQ(gExportOutputMode, 2);
    EXPECT_EQ(gPentaxCutLines, 1);
    EXPECT_EQ(gPentaxMaxPts, 1000);
    EXPECT_EQ(gPentaxErrApt, 12);
    EXPECT_EQ(gPentaxPassData, 0);
    EXPECT_DOUBLE_EQ(gImportArcRes, 4.5);
    EXPECT_DOUBLE_EQ(gImportArcSag, 0.25);
    EXPECT_EQ(gImportBoolCustApts, 1);
    EXPECT_EQ(gBackgroundColor, RGB(0, 0, 0));
    EXPECT_EQ(gErrorColor, RGB(10, 20, 30));
    EXPECT_DOUBLE_EQ(gSizing.arcres, 3.5);
    EXPECT_EQ(gSizing.duplayon, 1);
    EXPECT_EQ(gSizing.cutlines, 0);
    EXPECT_STREQ(gSizing.layerbasename, "LX_");
    EXPECT_EQ(gSizing.memory, 256);
    EXPECT_EQ(gSizing.useinputunits, 0);
    EXPECT_DOUBLE_EQ(gSizing.outputscale, 2.0);
    EXPECT_EQ(gSizing.partitionNx, 3);
    EXPECT_EQ(gSizing.partitionNy, 4);
}

TEST_F(SettingsTest, WrittenAtExitAndRoundTrips)
{
    AppPlacement p = {};
    appLoadSettings(&p);
    // Position and show command differ from the fixture's 100,50 and 3, so the saved values can
    // only have come from this placement.
    WINDOWPLACEMENT wp = placement(10, 20, 800, 600, 1);
    appSaveSettings(&wp);
    std::map<std::string, std::string> first = iniSection();

    EXPECT_EQ(first["Geometry"], "10,20x800,600");
    EXPECT_EQ(first["ShowCmd"], "1");
    // One sign and name for each flag: history on, tool bar off, status bar on, then the two parts
    // taken from gPoexCheckBits = 128.
    EXPECT_EQ(first["Preference"], "+hist-stb+ssb+pch-zch");
    EXPECT_EQ(first["TmpDir"], tmp.path());
    EXPECT_EQ(first["OutDir"], out.path());
    EXPECT_EQ(first["LastWorkDir"], last.path());
    // Empty although history is on, because no job was given on the command line; the document
    // name loaded from DefaultPath does not count as one.
    EXPECT_EQ(first["LastJob"], "");
    EXPECT_EQ(first["VUBKGND"], "0,0,0");
    EXPECT_EQ(first["VUERR"], "10,20,30");
    EXPECT_EQ(first["SB_LINE_DIV"], "10");
    EXPECT_EQ(first["Error_Rad"], "4");
    EXPECT_EQ(first["IsAcadCircOut"], "0");
    // Floating-point settings are written with six decimals, so the 3.5 loaded from the file comes
    // back as text of another length but the same value.
    EXPECT_EQ(first["sizing_arcres"], "3.500000");
    EXPECT_EQ(first["sizing_useinputunits"], "0");
    EXPECT_EQ(first["sizing_layerbasename"], "LX_");
    EXPECT_EQ(first["importdlgvals_arcsag"], "0.250000");
    EXPECT_EQ(first["PentaxMaxPts"], "1000");
    EXPECT_EQ(first["DispWnSelInstr"], "0");
    // Never written: they keep what the file held.
    EXPECT_EQ(first["ImportCnt"], "60");
    EXPECT_EQ(first["Option"], "-psrvapt -atu");
    EXPECT_EQ(first["DefaultPath"], "board.job");
    EXPECT_EQ(first["Xtrans0"], "Label,prog.exe");
    EXPECT_EQ(first["MODE274"], "2");

    // Read again and written again: the same file.
    appForgetCreatedWorkDirs();
    // The program's state is reset and the words set anew before the second load, so that its
    // values have to come from the file just written.
    apptest::resetApp(cfg.path());
    setArgs({});
    appLoadSettings(&p);
    appSaveSettings(&wp);
    std::map<std::string, std::string> second = iniSection();
    // Comparing the whole maps also catches a key that the second save adds or drops, not just a
    // changed value.
    EXPECT_EQ(first, second);
}

// All the keys go out in one replace of the file: with the second replace made to fail, every
// key is still written (one replace per key would lose the second, ShowCmd).
TEST_F(SettingsTest, ExitReplacesTheFileOnce)
{
    AppPlacement p = {};
    appLoadSettings(&p);
    WINDOWPLACEMENT wp = placement(10, 20, 800, 600, 1);
    sysClearFileFaults();
    // Armed after the load and the fixture's own writes, just before the save, so that the count
    // of 2 is meant for the save's replaces alone.
    sysSetFileFault(SYS_FILE_RENAME, 2, ERROR_DISK_FULL);
    appSaveSettings(&wp);
    sysClearFileFaults();
    std::map<std::string, std::string> s = iniSection();
    EXPECT_EQ(s["Geometry"], "10,20x800,600");
    EXPECT_EQ(s["ShowCmd"], "1");
    EXPECT_EQ(s["VUERR"], "10,20,30");
    EXPECT_EQ(s["DispWnSelInstr"], "0");
    EXPECT_EQ(s["sizing_layerbasename"], "LX_");
}

TEST_F(SettingsTest, EveryKeyOfTheTablesIsWritten)
{
    // A settings file with nothing in it: the defaults are written for every key.
    vtsupport::writeFile(cfg.file("velto.ini"), "");
    AppPlacement p = {};
    appLoadSettings(&p);
    WINDOWPLACEMENT wp = placement(0, 0, 640, 480, 1);
    appSaveSettings(&wp);
    std::map<std::string, std::string> s = iniSection();
    // Expected text, not numbers: floating-point values carry six decimals, while GridSnap is kept
    // as a string and so stays "1.0". Colours are decimal red, green and blue.
    const std::map<std::string, std::string> defaults = {
        {"Preference", "+hist+stb+ssb-pch-zch"},
        {"SB_LINE_DIV", "10"},
        {"Error_Rad", "4"},
        {"ExtGbr", OPN_DEFAULT_EXT_GBR},
        {"Ext274D", "*.gbr"},
        {"Ext274X", "*.gbr;*.hvx;*.pho"},
        {"ExtMda", "*.gbr;*.mda;*.pho"},
        {"IsAcadR14", "0"},
        {"IsAcadCircOut", "0"},
        {"LyrPltOn", "0"},
        {"SnapEndPt", "0"},
        {"GridOn", "0"},
        {"SnapOn", "0"},
        {"GridSnap", "1.0"},
        {"DispWnSelInstr", "1"},
        {"ExportOutputMode", "0"},
        {"PentaxCutLines", "0"},
        {"PentaxMaxPts", "32768"},
        {"PentaxErrApt", "10"},
        {"PentaxPassData", "1"},
        {"importdlgvals_arcres", "9.000000"},
        {"importdlgvals_arcsag", "0.000000"},
        {"importdlgvals_bool_cust_apts", "0"},
        {"VUBKGND", "192,192,192"},
        {"VUERR", "255,0,0"},
        {"sizing_arcres", "9.000000"},
        {"sizing_arcsag", "0.000000"},
        {"sizing_duplayon", "0"},
        {"sizing_cutlines", "1"},
        {"sizing_flattenonly", "0"},
        {"sizing_outertemplatemesh", "0"},
        {"sizing_holesize", "0.000000"},
        {"sizing_layerbasename", "L_"},
        {"sizing_sizingvalue", "0.000000"},
        {"sizing_smoothingvalue", "0.000000"},
        {"sizing_duplicatelay", "2"},
        {"sizing_targetlay", "1"},
        {"sizing_outputgrid", "0.000000"},
        {"sizing_outputtype", "0"},
        {"sizing_maxpoints", "0"},
        {"sizing_memory", "128"},
        {"sizing_dcode", "10"},
        {"sizing_fillon", "1"},
        {"sizing_diameter", "0.000000"},
        {"sizing_sliver", "0"},
        {"sizing_slivervalue", "0.000000"},
        {"sizing_reversal", "0"},
        {"sizing_xmargin", "0.000000"},
        {"sizing_ymargin", "0.000000"},
        {"sizing_layeroutputmode", "0"},
        {"sizing_useinputunits", "1"},
        {"sizing_outputunits", "0"},
        {"sizing_outputscale", "1.000000"},
        {"sizing_partition", "1"},
        {"sizing_joinpartition", "1"},
        {"sizing_autopartition", "1"},
        {"sizing_partition_nx", "1"},
        {"sizing_partition_ny", "1"},
    };
    for (const auto &[key, value] : defaults) {
        SCOPED_TRACE(key);
        // Checked before s[key] is used, because operator[] would insert an empty value and hide
        // that the key is absent.
        ASSERT_TRUE(s.count(key));
        EXPECT_EQ(s[key], value);
    }
    // The file started empty, so one of these keys could be present only if the save had written
    // it. In the round-trip test they survive because the file already held them.
    for (const char *never : {"ImportCnt", "XtransCnt", "DefaultPath", "Option"})
        EXPECT_EQ(s.count(never), 0u) << never;
}

TEST_F(SettingsTest, HistoryOffWritesLastJobEmpty)
{
    std::string job = out.file("board.job");
    // The word -hist overrides the fixture, which has history on. The job is still opened as
    // gJobPath; only its record in LastJob is suppressed.
    setArgs({job, "-hist"});
    AppPlacement p = {};
    appLoadSettings(&p);
    EXPECT_STREQ(gJobPath, job.c_str());
    WINDOWPLACEMENT wp = placement(0, 0, 100, 100, 1);
    appSaveSettings(&wp);
    EXPECT_EQ(iniGet("LastJob"), "");
    // The first five characters are the history flag; the flags after it are not this test's
    // concern.
    EXPECT_EQ(iniGet("Preference").substr(0, 5), "-hist");
}

// The selection windows' instructions flag: handed to their module at start-up, and what it
// holds at exit (the hint's "Do not display this message again") is written.
TEST_F(SettingsTest, SelectionHintFlagGoesThroughItsModule)
{
    for (int stored : {0, 1}) {
        SCOPED_TRACE(stored);
        WritePrivateProfileStringA("velto", "DispWnSelInstr", stored ? "1" : "0", INI);
        AppPlacement p = {};
        appLoadSettings(&p);
        EXPECT_EQ(winSelGetHideHint(), stored);
        // The flag is flipped between load and save, so the value written must come from the
        // module and not from what was loaded: stored 0 ends as "1", and stored 1 as "0".
        winSelSetHideHint(!stored);
        WINDOWPLACEMENT wp = placement(0, 0, 100, 100, 1);
        appSaveSettings(&wp);
        EXPECT_EQ(iniGet("DispWnSelInstr"), stored ? "0" : "1");
    }
}

TEST_F(SettingsTest, JobOnCommandLineWritesLastJobAndUsesItsDirectory)
{
    std::string job = out.file("board.job");
    setArgs({job});
    AppPlacement p = {};
    appLoadSettings(&p);
    // The job lies in out, so the work directory is created there and not under the fixture's
    // TmpDir.
    EXPECT_EQ(std::string(gWorkDir), out.file("velto_work$0"));
    EXPECT_FALSE(vtsupport::exists(tmp.file("velto_work$0")));  // TmpDir is not read
    WINDOWPLACEMENT wp = placement(0, 0, 100, 100, 1);
    appSaveSettings(&wp);
    EXPECT_EQ(iniGet("LastJob"), job);
    // The directory really used replaces the stored one, so the job's directory becomes TmpDir in
    // the file.
    EXPECT_EQ(iniGet("TmpDir"), out.path());
}

TEST_F(SettingsTest, CwdKeepsLastWorkDirOfTheFile)
{
    TempDir cwd;
    // The word changes the last work directory and the output directory for this run only; the
    // save must write back the path that the file held.
    setArgs({"-cwd:" + cwd.path()});
    AppPlacement p = {};
    appLoadSettings(&p);
    EXPECT_STREQ(gLastWorkDir, cwd.path().c_str());
    EXPECT_STREQ(appGetOutputDir(), cwd.path().c_str());
    WINDOWPLACEMENT wp = placement(0, 0, 100, 100, 1);
    appSaveSettings(&wp);
    EXPECT_EQ(iniGet("LastWorkDir"), last.path());
}

TEST_F(SettingsTest, MissingDirectoriesFallBackToCurrent)
{
    WritePrivateProfileStringA("velto", "TmpDir", "/nonexistent/velto-tmp", INI);
    WritePrivateProfileStringA("velto", "OutDir", "/nonexistent/velto-out", INI);
    char cwd[APP_PATH_MAX];
    ASSERT_NE(GetCurrentDirectoryA(sizeof cwd, cwd), 0u);
    // Keep the work directory out of the current directory: -tmpdir: chooses it.
    setArgs({"-tmpdir:" + tmp.path()});
    AppPlacement p = {};
    appLoadSettings(&p);
    // OutDir names a directory that does not exist, so the load puts the current directory in its
    // place.
    EXPECT_STREQ(gOutDir, cwd);
    EXPECT_STREQ(appGetOutputDir(), tmp.path().c_str());  // -tmpdir: names the output too
}

// A geometry string and the four fields expected from it; D in the table stands for CW_USEDEFAULT.
struct GeometryCase {
    const char *text;
    int x, y, cx, cy;
};

// Position and size are judged as pairs. A missing or negative second number makes both default,
// so "5,-3" loses its 5 and "10,20x30" its 30. A negative first number alone leaves the second as
// read: "-5,3" gives the default x and y = 3. Text from an 'm' onward changes nothing.
TEST(SettingsGeometry, Parse)
{
    constexpr int D = CW_USEDEFAULT;
    const GeometryCase cases[] = {
        {"100,50x800,600", 100, 50, 800, 600},
        {"100x800,600", D, D, 800, 600},
        {"-1,-1x-1,-1", D, D, D, D},
        {"-1,-1x-1,-1m-1,-1", D, D, D, D},
        {"5,-3x40,50", D, D, 40, 50},
        {"-5,3x40,-50", D, 3, D, D},
        {"10,20x30", 10, 20, D, D},
        {"10,20x30,40m7,8", 10, 20, 30, 40},
        {"", D, D, D, D},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE(c.text);
        // The fields start at 0, so a default expected below proves that the parser stored it,
        // even for the empty string.
        AppPlacement p = {};
        appParseGeometry(c.text, &p);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.cx, c.cx);
        EXPECT_EQ(p.cy, c.cy);
    }
}

// The pch flag is on for each nonzero value tried, but zch only when the low bit comes together
// with 128: 129 gives "+pch+zch", while 1 gives "+pch-zch".
TEST(SettingsPreference, FromFlags)
{
    struct {
        int bits;
        const char *tail;
    } cases[] = {{128, "+pch-zch"}, {129, "+pch+zch"}, {0, "-pch-zch"}, {1, "+pch-zch"}};
    for (auto &c : cases) {
        gHistoryOn = 0;
        gToolBarOn = 1;
        gStatusBarOn = 0;
        gPoexCheckBits = c.bits;
        char buf[64];
        appFormatPreference(buf, sizeof buf);
        EXPECT_EQ(std::string(buf), std::string("-hist+stb-ssb") + c.tail) << c.bits;
    }
}

TEST(SettingsNibbles, RoundTripOfGreyLevels)
{
    // Each channel of 17 × k comes back from its nibble.
    for (int k = 0; k <= 15; ++k) {
        // 17 × k is a byte with two equal hex digits, such as 0x55 for k = 5, so one nibble is
        // enough to restore it. The channels run differently (k = 5 gives 85, 170, 34), which
        // exposes a swap of two of them.
        COLORREF c = RGB(17 * k, 17 * (15 - k), 17 * (k / 2));
        EXPECT_EQ(appNibblesToRgb(appRgbToNibbles(c)), c) << k;
    }
    // The nibbles are stored inverted, with the lowest four bits clear: white becomes 0 and black
    // 0xFFF0.
    EXPECT_EQ(appRgbToNibbles(RGB(255, 255, 255)), 0);
    EXPECT_EQ(appRgbToNibbles(RGB(0, 0, 0)), 0xFFF0);
}

}  // namespace
