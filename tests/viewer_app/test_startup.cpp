// Start-up: the splitting of the command line into at most 127 words, the program
// directory from the module file name, and the debug level from the first -dbg word.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/viewer_app/app_test_util.h"

namespace {

// Runs the splitting and parsing of the command line on given text and checks the words and
// globals that come out. The splitter gets a writable, NUL-terminated copy of the text, and its
// words are copied to strings before that buffer goes away. The parsing tests go through
// StartupTest::parse, which supplies the command line and the module path by way of
// gAppStartOverrides.
std::vector<std::string> split(const std::string &text)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // One slot beyond the limit, for the null pointer that follows the last word.
    char *words[APP_MAX_WORDS + 1];
    int n = appSplitWords(buf.data(), words, APP_MAX_WORDS);
    EXPECT_EQ(words[n], nullptr);
    return std::vector<std::string>(words, words + n);
}

using Words = std::vector<std::string>;

TEST(StartupWords, Split)
{
    // Blanks and tabs separate words unless quoted. A doubled opening quote acts as one, and a
    // quote left open runs to the end of the text.
    struct {
        const char *text;
        Words words;
    } cases[] = {
        {"\"/opt/velto\" a.job b.apt", {"/opt/velto", "a.job", "b.apt"}},
        {"velto \"/my dir/a.job\" -dbg", {"velto", "/my dir/a.job", "-dbg"}},
        {"  velto   x  ", {"velto", "x"}},
        {"\"\"velto\" x", {"velto", "x"}},
        {"\"\"velto\"", {"velto"}},
        {"velto \"open", {"velto", "open"}},
        {"", {}},
        {"velto\tx", {"velto", "x"}},
    };
    for (auto &c : cases) EXPECT_EQ(split(c.text), c.words) << c.text;
}

TEST(StartupWords, KeepsThe127First)
{
    std::string text = "velto";
    // Makes 200 words in all; the first 127 are "velto" and w1 to w126.
    for (int i = 1; i < 200; ++i) text += " w" + std::to_string(i);
    Words w = split(text);
    ASSERT_EQ(w.size(), 127u);
    EXPECT_EQ(w.back(), "w126");
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::resetApp(cfg.path());
        appRegisterResources(HINSTANCE());  // the names of the variables are strings
    }
    // The overrides point into the member text, so they are cleared before the fixture is
    // destroyed.
    void TearDown() override { gAppStartOverrides = {nullptr, nullptr}; }
    int parse(const std::string &line, const char *module = "/opt/velto/bin/velto")
    {
        // Kept in a member because gAppStartOverrides stores only the pointer.
        text = line;
        gAppStartOverrides = {text.c_str(), module};
        return appParseCommandLine(HINSTANCE(), HINSTANCE(), text.c_str());
    }
    vtsupport::TempDir cfg;
    std::string text;
};

TEST_F(StartupTest, DebugLevelFromTheFirstDbgWord)
{
    // A missing, zero or non-digit level counts as 1. Word 0 is the program name, so "-dbg5" there
    // is ignored. The lines are parsed without a reset between them, so each parse must also set
    // the level back to 0.
    struct {
        const char *line;
        int level;
    } cases[] = {{"velto", 0},       {"velto -dbg", 1},        {"velto a.job -dbg3", 3}, {"velto -dbg0", 1},
                 {"velto -dbgx", 1}, {"velto -dbg2 -dbg9", 2}, {"velto -db", 0},         {"-dbg5", 0}};
    for (auto &c : cases) {
        ASSERT_EQ(parse(c.line), 0);
        EXPECT_EQ(gDebugLevel, c.level) << c.line;
    }
}

TEST_F(StartupTest, ProgramDirectoryFromTheModuleFile)
{
    ASSERT_EQ(parse("velto x"), 0);
    EXPECT_STREQ(gProgramDir, "/opt/velto/bin");
    EXPECT_EQ(gArgc, 2);
    EXPECT_STREQ(gArgv[1], "x");
    EXPECT_EQ(parse("velto", "velto"), int(APP_IDS_FILE_NOT_FOUND));  // no directory in it
}

TEST_F(StartupTest, WorkDirStartsFromTmpdirVariable)
{
    setenv("TMPDIR", "/var/tmp/velto-test", 1);
    ASSERT_EQ(parse("velto"), 0);
    EXPECT_STREQ(gWorkDir, "/var/tmp/velto-test");
    unsetenv("TMPDIR");
    // Without the variable, the path left by the first parse must be replaced by an empty one.
    ASSERT_EQ(parse("velto"), 0);
    EXPECT_STREQ(gWorkDir, "");
}

}  // namespace
