// Smoke check of the files the profile functions write: Python's configparser, read with
// the options closest to the Windows rules, sees the same sections, keys and values.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/profile.h"
#include "settings_test_dir.h"

// Writes a small INI file through WritePrivateProfileStringA, lets a separate Python process parse
// it and print the entries into a second file, and compares those with the expected map. The same
// map is then checked through GetPrivateProfileStringA, so writer and reader are held to an
// outside parser and not just to each other. Order matters: the edits come before the spawn, and
// the output is read only after the child has been waited for.
extern char **environ;

namespace {

const char PYTHON[] = "/usr/bin/python3";

// Prints "section<TAB>key<TAB>value" for every entry, keys with their case kept.
const char SCRIPT[] =
    "import configparser, sys\n"
    "p = configparser.RawConfigParser(strict=False, delimiters=('=',), interpolation=None)\n"
    "p.optionxform = str\n"
    "p.read(sys.argv[1])\n"
    "for s in p.sections():\n"
    "    for k, v in p.items(s):\n"
    "        print(s + '\\t' + k + '\\t' + v)\n";

using Entries = std::map<std::string, std::map<std::string, std::string>>;

class ProfileConfigParserTest : public SettingsDirTest {};

TEST_F(ProfileConfigParserTest, PythonReadsWhatWeWrote)
{
    if (access(PYTHON, X_OK) != 0)
        GTEST_SKIP() << PYTHON << " is missing; the configparser smoke check needs it";

    const Entries written = {
        {"velto",
         {{"Geometry", "-1,-1x-1,-1m-1,-1"},
          {"GridSnap", "1.0"},
          {"RPTEXECSTR", "notepad $R"},
          {"Empty", ""},
          {"Eq", "a=b"},
          {"Semi", "x ; y"}}},
        {"Aperture", {{"UNIT", "INCH"}, {"Path", "/tmp/some dir/file.apt"}}},
        {"Software\\Halvorin\\pellix", {{"GBREXT", "*.gbr;*.pho"}}},
    };
    const std::string file = path("smoke.ini");
    for (const auto &[section, keys] : written)
        for (const auto &[key, value] : keys)
            ASSERT_TRUE(
                WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()));
    // A rewrite of one key and a deletion, so the checked file went through edits.
    ASSERT_TRUE(WritePrivateProfileStringA("velto", "GridSnap", "2.5", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("velto", "Gone", "x", file.c_str()));
    // A null value deletes the key, so Gone is left out of expected and the comparison fails if it
    // lingers.
    ASSERT_TRUE(WritePrivateProfileStringA("velto", "Gone", nullptr, file.c_str()));
    Entries expected = written;
    expected["velto"]["GridSnap"] = "2.5";

    const std::string outPath = path("python.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The argument array must end in a null pointer. After -c and the script, the file path
    // arrives in Python as sys.argv[1].
    std::vector<char *> argv = {const_cast<char *>(PYTHON), const_cast<char *>("-c"),
                                const_cast<char *>(SCRIPT), const_cast<char *>(file.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, PYTHON, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile("smoke.ini");

    Entries seen;
    std::istringstream out(readFile("python.out"));
    std::string line;
    while (std::getline(out, line)) {
        size_t a = line.find('\t');
        // Without a first tab, a is npos and a + 1 wraps to 0; b is then npos as well, and the
        // assert stops before any substr call.
        size_t b = line.find('\t', a + 1);
        ASSERT_NE(b, std::string::npos) << line;
        // An empty value still parses: for velto, Empty and nothing, a is 5, b is 11 and the
        // length 12, so substr(12) gives an empty string.
        seen[line.substr(0, a)][line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
    }
    EXPECT_EQ(seen, expected) << readFile("smoke.ini");

    // And our own reader agrees with both.
    for (const auto &[section, keys] : expected)
        for (const auto &[key, value] : keys) {
            char buf[256];
            // The non-empty default tells a missing key from Empty, whose stored value is an empty
            // string.
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "<none>", buf, sizeof buf, file.c_str());
            EXPECT_EQ(buf, value) << section << "/" << key;
        }
}

}  // namespace
