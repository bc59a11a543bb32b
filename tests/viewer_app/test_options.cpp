// The option parser: option words and strings to option globals, positional words to the
// job, aperture and Gerber file queue, and the faults of the old parser that must stay mended.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/profile.h"
#include "platform/win/messagebox.h"
#include "tests/viewer_app/app_test_util.h"

namespace {

using vtsupport::TempDir;

// Runs the parser on a list of words and looks at the globals it sets. Since the options live in
// globals, SetUp resets them before each test, and TearDown drops the record of the work
// directories that a job word creates.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { apptest::resetApp(cfg.path()); }
    void TearDown() override { appForgetCreatedWorkDirs(); }

    // Parses the words as a command line after the program name.
    void commandLine(const std::vector<std::string> &words)
    {
        // The parser takes writable char pointers, so the words are copied into a member and argv
        // points into those copies. They stay valid until the next call replaces them.
        store = words;
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("velto"));
        for (std::string &w : store) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The closing null pointer is not counted, as with main's argc: two words make four
        // entries and a count of 3.
        appParseCommandWords(int(argv.size() - 1), argv.data());
    }

    TempDir cfg, dir;
    std::vector<std::string> store;
};

// One command line and its check. The check is given the directory because the expected paths are
// known only at run time.
struct WordsCase {
    const char *name;
    std::vector<std::string> words;  // "@" stands for the test's directory
    std::function<void(const std::string &dir)> check;
};

TEST_F(OptionsTest, CommandLineWords)
{
    const std::vector<WordsCase> cases = {
        {"job then aperture",
         {"@/a.job", "@/b.apt"},
         [](const std::string &d) {
             EXPECT_EQ(std::string(gJobPath), d + "/a.job");
             EXPECT_STREQ(gAptPath, (d + "/b.apt").c_str());
             EXPECT_EQ(gOptJobGiven, 1);
             EXPECT_EQ(gCmdLineFiles, 0);
         }},
        {"two gerber files",
         {"a.gbr", "b.gbr"},
         [](const std::string &) {
             EXPECT_EQ(gGerberFileCount, 2);
             EXPECT_STREQ(gGerberFileList[1], "b.gbr");
             EXPECT_STREQ(gJobPath, "");
             EXPECT_STREQ(gAptPath, "");
             EXPECT_EQ(gCmdLineFiles, 1);
             // File names alone leave the dialect unset; the cases below show that an option sets
             // it whether it stands before or after the files.
             EXPECT_EQ(gCmdLineFormat, APP_FORMAT_UNSET) << "Open sniffs each file";
         }},
        {"-274x before the files holds for them",
         {"-274x", "a.gbr", "b.gbr"},
         [](const std::string &) {
             EXPECT_EQ(gCmdLineFiles, 1);
             EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274X);
             EXPECT_EQ(gGerberFileCount, 2);
         }},
        {"-rs274x after the file",
         {"a.gbr", "-rs274x"},
         [](const std::string &) { EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274X); }},
        {"-mda before the file holds for it",
         {"-mda", "a.gbr"},
         [](const std::string &) {
             EXPECT_EQ(gCmdLineFiles, 1);
             EXPECT_EQ(gCmdLineFormat, APP_FORMAT_MDA);
         }},
        {"options do not count as positional words",
         {"-dbg", "@/x.job", "-atu", "@/y.apt"},
         [](const std::string &d) {
             EXPECT_STREQ(gJobPath, (d + "/x.job").c_str());
             EXPECT_STREQ(gAptPath, (d + "/y.apt").c_str());
             EXPECT_EQ(gGbrSelectMoves, 1);
         }},
        {"-274x after the job keeps it and turns the check off",
         {"@/a.job", "-274x"},
         [](const std::string &d) {
             EXPECT_STREQ(gJobPath, (d + "/a.job").c_str());
             EXPECT_EQ(gPoexCheckBits, APP_POEX_OFF);
             EXPECT_EQ(gCmdLineFiles, 0);
             EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274X);
         }},
        {"-274x before the job",
         {"-274x", "@/a.job"},
         [](const std::string &d) {
             EXPECT_STREQ(gJobPath, (d + "/a.job").c_str());
             EXPECT_EQ(gPoexCheckBits, APP_POEX_SELF_AND_REENTRANT);
             // The place of -274x matters. Before the job it sets gCmdLineFiles and the check ends
             // as self and reentrant; after the job, as in the case above, gCmdLineFiles stays 0
             // and the check is off.
             EXPECT_EQ(gCmdLineFiles, 1);
         }},
        {"-mda empties the job",
         {"@/a.job", "-mda"},
         [](const std::string &) {
             // Unlike -274x, -mda after a job clears the job path.
             EXPECT_STREQ(gJobPath, "");
             EXPECT_EQ(gCmdLineFormat, APP_FORMAT_MDA);
         }},
        {"a value holding a sign does not arm other options",
         {"@/a.job", "-polywin:x-mda.win", "-gbrexts:e-qmsg5+hist.txt"},
         [](const std::string &d) {
             // Both values contain text that looks like options: "-mda" would empty the job and
             // set the dialect, "-qmsg5" would touch the quit message. Only the start of a word
             // may be taken as an option.
             EXPECT_STREQ(gOptPolyWinFile, "x-mda.win");
             EXPECT_STREQ(gOptGbrExtsFile, "e-qmsg5+hist.txt");
             EXPECT_STREQ(gJobPath, (d + "/a.job").c_str());
             EXPECT_EQ(gCmdLineFormat, APP_FORMAT_UNSET);
             EXPECT_EQ(gOptQuitMessage, 0);
         }},
        {"a value with blanks is one value",
         {"-apt:/my dir/x.apt"},
         [](const std::string &) { EXPECT_STREQ(gAptPath, "/my dir/x.apt"); }},
        {"value options",
         {"-arcres:2.5", "-includecnt:7", "-zoomwin:1,2,3,4", "-datawin:d.txt", "-drlinfo:dr.txt",
          "-srwin:s.win", "-client:host.example,4000"},
         [](const std::string &) {
             EXPECT_DOUBLE_EQ(gOptArcRes, 2.5);
             EXPECT_EQ(gOptIncludeCount, 7);
             EXPECT_STREQ(gOptZoomWindow, "1,2,3,4");
             EXPECT_STREQ(gOptDataWinFile, "d.txt");
             EXPECT_STREQ(gOptDrlInfoFile, "dr.txt");
             EXPECT_STREQ(gOptSrWinFile, "s.win");
             EXPECT_STREQ(gNetHost, "host.example");
             EXPECT_EQ(gNetPort, 4000);
         }},
        {"-client without a port keeps the port",
         {"-client:a,17", "-client:b"},
         [](const std::string &) {
             EXPECT_STREQ(gNetHost, "b");
             // The second word has no comma, so it replaces the host alone and 17 from the first
             // word remains.
             EXPECT_EQ(gNetPort, 17);
         }},
        {"flag options",
         {"-jvkshell", "-mnustrip", "-winmode", "-hidewinmdctrls", "-boxonly", "-psrvapt"},
         [](const std::string &) {
             EXPECT_EQ(gOptJvkShell, 1);
             EXPECT_EQ(gOptMenuStrip, 1);
             EXPECT_EQ(gOptWinMode, 1);
             EXPECT_EQ(gOptHideWinModeCtrls, 1);
             EXPECT_EQ(gOptBoxOnly, 1);
             EXPECT_EQ(gOptPreserveApt, 1);
         }},
        {"exact options take no tail",
         {"-boxonlyx", "-winmodes"},
         [](const std::string &) {
             // These names are compared as whole words, so one extra letter makes an unknown
             // option.
             EXPECT_EQ(gOptBoxOnly, 0);
             EXPECT_EQ(gOptWinMode, 0);
         }},
        {"+psrvapt undoes -psrvapt",
         {"-psrvapt", "+psrvapt"},
         [](const std::string &) { EXPECT_EQ(gOptPreserveApt, 0); }},
        {"-cwd of a missing directory is ignored",
         {"-cwd:/nonexistent/velto-dir"},
         [](const std::string &) { EXPECT_STREQ(gOptCwd, ""); }},
        {"-cwd of an existing directory",
         {"-cwd:@"},
         [](const std::string &d) { EXPECT_STREQ(gOptCwd, d.c_str()); }},
        {"unknown options are ignored",
         {"-nosuch", "+nosuch", "-svt"},
         [](const std::string &) {
             // A word that begins with a sign must not fall through to the file queue when no
             // option matches it.
             EXPECT_EQ(gGerberFileCount, 0);
             EXPECT_EQ(gHistoryOn, 1);
         }},
    };
    for (const WordsCase &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has reset the globals only once, so each row needs its own reset or it would see
        // the options of the row before.
        apptest::resetApp(cfg.path());
        std::vector<std::string> words;
        for (std::string w : c.words) {
            // The table is const, so the replacement is done on a copy: "-cwd:@" becomes "-cwd:"
            // followed by the test's directory.
            for (size_t at; (at = w.find('@')) != std::string::npos;) w.replace(at, 1, dir.path());
            words.push_back(w);
        }
        commandLine(words);
        c.check(dir.path());
        appForgetCreatedWorkDirs();
    }
}

// Expected is the message number to broadcast, -1 for the registered message or 0 for none.
struct QuitCase {
    const char *word;
    int expected;
};

TEST_F(OptionsTest, QuitMessageOnlyRegisteredOrApplicationRange)
{
    // The rows sit on both sides of each limit. 0x8000 to 0xFFFF is accepted, which covers the
    // application range and the registered messages from 0xC000 up. A missing number or 0 means
    // the registered message; 16, 1234, -5 and 65536 are refused and give 0.
    const QuitCase cases[] = {
        {"-qmsg", -1},          {"-qmsg0", -1},         {"-qmsg1234", 0},       {"-qmsg32768", 0x8000},
        {"-qmsg49151", 0xBFFF}, {"-qmsg49152", 0xC000}, {"-qmsg65535", 0xFFFF}, {"-qmsg65536", 0},
        {"-qmsg16", 0},         {"-qmsg-5", 0},
    };
    for (const QuitCase &c : cases) {
        SCOPED_TRACE(c.word);
        apptest::resetApp(cfg.path());
        commandLine({c.word});
        EXPECT_EQ(gOptQuitMessage, c.expected);
    }
}

struct StringCase {
    const char *text;
    int history, toolBar, statusBar, poex;
};

// The settings strings Option and Preference: several options in one string.
TEST_F(OptionsTest, FlagStrings)
{
    // The options act from left to right. +pch gives 128 and +zch adds 1 to make 129, but +zch
    // without +pch gives 0. In the last row the bit is added and taken off again, leaving 128.
    const StringCase cases[] = {
        {"+hist-stb+ssb-pch+zch", 1, 0, 1, 0},
        {"+pch+zch", 1, 1, 1, 129},
        {"+zch", 1, 1, 1, 0},
        {"+pch", 1, 1, 1, 128},
        {"-hist-stb-ssb", 0, 0, 0, 0},
        {"+pch+zch-zch", 1, 1, 1, 128},
    };
    for (const StringCase &c : cases) {
        SCOPED_TRACE(c.text);
        apptest::resetApp(cfg.path());
        // Starts the check bits at 0, so the result comes from the string alone.
        gPoexCheckBits = 0;
        appParseOptions(c.text);
        EXPECT_EQ(gHistoryOn, c.history);
        EXPECT_EQ(gToolBarOn, c.toolBar);
        EXPECT_EQ(gStatusBarOn, c.statusBar);
        EXPECT_EQ(gPoexCheckBits, c.poex);
    }
}

TEST_F(OptionsTest, SettingsStringValueEndsAtBlank)
{
    // In a settings string a blank ends the value, so the options after "a.apt" still count. On
    // the command line each word is one option, and a blank there belongs to the value.
    appParseOptions("-apt:a.apt +hist-stb -psrvapt");
    EXPECT_STREQ(gAptPath, "a.apt");
    EXPECT_EQ(gToolBarOn, 0);
    EXPECT_EQ(gOptPreserveApt, 1);
}

TEST_F(OptionsTest, JobCreatesWorkDirBesideIt)
{
    commandLine({dir.file("board.job")});
    // Asserted, since the next line indexes the vector.
    ASSERT_EQ(appCreatedWorkDirs().size(), 1u);
    EXPECT_EQ(appCreatedWorkDirs()[0], dir.file("velto_work$0"));
    EXPECT_TRUE(apptest::isDir(dir.file("velto_work$0")));
    // The temporary directory is the job's own directory, not the work directory made inside it.
    EXPECT_STREQ(gTempDir, dir.path().c_str());
}

TEST_F(OptionsTest, TmpDirOptionWinsOverTheJobDirectory)
{
    TempDir other;
    commandLine({dir.file("board.job")});  // without the scan of appLoadSettings: both
    appForgetCreatedWorkDirs();
    apptest::resetApp(cfg.path());
    // The job stands before -tmpdir on this line, so the parser must know of the option before it
    // reaches the job. Otherwise the job word would make its work directory beside itself.
    gOptTmpDirGiven = 1;  // as the loader's scan sets it
    commandLine({dir.file("board.job"), "-tmpdir:" + other.path()});
    ASSERT_EQ(appCreatedWorkDirs().size(), 1u);
    EXPECT_EQ(appCreatedWorkDirs()[0], other.file("velto_work$0"));
    EXPECT_FALSE(vtsupport::exists(dir.file("velto_work$1")));
}

TEST_F(OptionsTest, VuBkgndSetsColourAndWritesKeyAtOnce)
{
    commandLine({"-vubkgnd:10,20,300"});
    EXPECT_EQ(gOptVuBkgndGiven, 1);
    // Each part is cut to a byte: 300 - 256 = 44, which is also the value written to the settings.
    EXPECT_EQ(gBackgroundColor, RGB(10, 20, 300 & 0xFF));
    char buf[64];
    GetPrivateProfileStringA("velto", "VUBKGND", "", buf, sizeof buf, "c:\\velto.ini");
    EXPECT_STREQ(buf, "10,20,44");
}

TEST_F(OptionsTest, ParseRgb)
{
    // Missing parts are 0 and an empty part keeps its place, so "1,,3" gives 1, 0, 3. Parts over
    // 255 wrap: 256, 257 and 258 become 0, 1 and 2.
    struct {
        const char *text;
        COLORREF expected;
    } cases[] = {{"10,20,30", RGB(10, 20, 30)},
                 {"255", RGB(255, 0, 0)},
                 {"", 0},
                 {"1,,3", RGB(1, 0, 3)},
                 {"256,257,258", RGB(0, 1, 2)}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string t = c.text;
        EXPECT_EQ(appParseRgb(t.data()), c.expected);
    }
}

TEST_F(OptionsTest, GerberListFileIsReadAndDeleted)
{
    std::string list = dir.file("files.lst");
    // The list mixes its separators, a blank and line ends, and the quotes keep "b c.gbr" together
    // as one name.
    vtsupport::writeFile(list, "a.gbr \"b c.gbr\"\r\nd.gbr\r\n");
    commandLine({"-gbrlist:" + list});
    ASSERT_EQ(gGerberFileCount, 3);
    EXPECT_STREQ(gGerberFileList[0], "a.gbr");
    EXPECT_STREQ(gGerberFileList[1], "b c.gbr");
    EXPECT_STREQ(gGerberFileList[2], "d.gbr");
    EXPECT_EQ(gCmdLineFiles, 1);
    EXPECT_EQ(gCmdLineFormat, APP_FORMAT_UNSET) << "Open sniffs each file";
    EXPECT_FALSE(vtsupport::exists(list));
}

TEST_F(OptionsTest, GerberListFileKeepsAnExplicitDialect)
{
    // Both orders are tried, since reading the list must neither overwrite a dialect set before it
    // nor block one that follows.
    for (const std::vector<std::string> &words :
         {std::vector<std::string>{"-274x", "-gbrlist:@"}, std::vector<std::string>{"-gbrlist:@", "-274x"}}) {
        apptest::resetApp(cfg.path());
        // Parsing deletes the list, so each round writes it again.
        std::string list = dir.file("files.lst");
        vtsupport::writeFile(list, "a.gbr\n");
        std::vector<std::string> line;
        for (const std::string &w : words) line.push_back(w == "-gbrlist:@" ? "-gbrlist:" + list : w);
        SCOPED_TRACE(line[0] + " " + line[1]);
        commandLine(line);
        EXPECT_EQ(gGerberFileCount, 1);
        EXPECT_EQ(gCmdLineFiles, 1);
        EXPECT_EQ(gCmdLineFormat, APP_FORMAT_274X);
    }
}

TEST_F(OptionsTest, GerberListFileStaysWhileDebugging)
{
    std::string list = dir.file("files.lst");
    vtsupport::writeFile(list, "a.gbr\n");
    // A debug level of 1 keeps the list file after it is read. It is set after SetUp, whose reset
    // comes first.
    gDebugLevel = 1;
    commandLine({"-gbrlist:" + list});
    EXPECT_EQ(gGerberFileCount, 1);
    EXPECT_TRUE(vtsupport::exists(list));
}

TEST_F(OptionsTest, GerberQueueKeepsItsLimit)
{
    // Each call adds one name to the same queue, and the last five must be refused without pushing
    // the count past the limit.
    for (int i = 0; i < APP_GERBER_LIST_MAX + 5; ++i)
        appParseOptions(("f" + std::to_string(i) + ".gbr").c_str());
    EXPECT_EQ(gGerberFileCount, APP_GERBER_LIST_MAX);
    std::string longName(APP_GERBER_NAME_MAX + 10, 'x');
    apptest::resetApp(cfg.path());
    std::vector<std::string> shown;
    // The hook stands in for the message box: it records the text and answers IDOK, so the test
    // does not wait for a user. It refers to the local vector, so the previous hook is put back as
    // soon as the parse is done.
    SysMessageBoxHook previous = sysSetMessageBoxHook([&](HWND, const char *text, const char *, UINT) {
        shown.push_back(text);
        return IDOK;
    });
    appParseOptions(longName.c_str());
    sysSetMessageBoxHook(previous);
    EXPECT_EQ(gGerberFileCount, 0);  // never cut: a cut name is another file
    ASSERT_EQ(shown.size(), 1u);     // and never passed over in silence
    // Searching from position 0 for a match at 0 compares only the beginning, so whatever follows
    // the fixed sentence is left open.
    EXPECT_EQ(shown[0].rfind("The file name is too long to be opened (323 characters at most):", 0), 0u)
        << shown[0];
}

}  // namespace
