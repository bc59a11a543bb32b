// GotoURL as another program sees it: Debian's python3 loads veltourl.so from the program
// directory through ctypes and calls it, with a recorder standing in for the desktop's
// opener or for the browser that the registry names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/sys/registry.h"
#include "tests/support/test_support.h"

namespace {

constexpr const char *PYTHON = "/usr/bin/python3";

class GotoUrlPython : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(PYTHON, X_OK) != 0) GTEST_SKIP() << "no " << PYTHON;
        ASSERT_TRUE(dir_.ok());
        const char *old = std::getenv("VELTO_CONFIG_DIR");
        oldConfig_ = old ? old : "";
        hadConfig_ = old != nullptr;
        config_ = dir_.subdir("config");
        setenv("VELTO_CONFIG_DIR", config_.c_str(), 1);
        recorder_ = std::string(VELTO_TEST_BIN_DIR) + "/wexholm";
        record_ = dir_.file("record.txt");
    }
    void TearDown() override
    {
        if (hadConfig_) setenv("VELTO_CONFIG_DIR", oldConfig_.c_str(), 1);
        else unsetenv("VELTO_CONFIG_DIR");
    }

    // A directory holding the recorder under that name (for $PATH).
    std::string recorderDir(const std::string &sub, const std::string &name)
    {
        std::string d = dir_.subdir(sub);
        EXPECT_EQ(symlink(recorder_.c_str(), (d + "/" + name).c_str()), 0);
        return d;
    }

    void setDefault(const std::string &key, const std::string &value)
    {
        HKEY k;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                 DWORD(value.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(k);
    }

    // GotoURL's results for the addresses, one python run with PATH set to path.
    std::vector<std::string> call(const std::string &path, const std::vector<std::string> &addresses)
    {
        std::vector<std::string> argv = {PYTHON, VELTO_GOTOURL_SCRIPT,
                                         std::string(VELTO_TEST_BIN_DIR) + "/veltourl.so"};
        argv.insert(argv.end(), addresses.begin(), addresses.end());
        std::vector<std::string> env = {"PATH=" + path, "VELTO_CONFIG_DIR=" + config_,
                                        "WEXHOLM_RECORD=" + record_};
        if (VELTO_ASAN_RUNTIME[0]) {
            env.push_back(std::string("LD_PRELOAD=") + VELTO_ASAN_RUNTIME);
            env.push_back("ASAN_OPTIONS=detect_leaks=0");
        }
        std::string out = dir_.file("python.out");
        int rc = vtsupport::runTool(argv, out, env);
        std::string text = vtsupport::readFile(out);
        EXPECT_EQ(rc, 0) << text;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The recorder's record once it is there (the opener is not waited for).
    std::string waitForRecord()
    {
        for (int i = 0; i < 1000 && !vtsupport::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return vtsupport::readFile(record_);
    }

    vtsupport::TempDir dir_;
    std::string config_, recorder_, record_, oldConfig_;
    bool hadConfig_ = false;
};

TEST_F(GotoUrlPython, TheOpenerOnPathGetsTheAddressAsItsOneArgument)
{
    std::string bin = recorderDir("bin", "xdg-open");
    const std::string address = "http://example.test/a b?q=\"x y\"&r='z'";
    EXPECT_EQ(call(bin, {address}), std::vector<std::string>{"1"});
    EXPECT_EQ(waitForRecord().substr(waitForRecord().find('\n') + 1), "arg=" + address + "\n");
}

TEST_F(GotoUrlPython, AddressesAnOpenerCouldMistakeAreRefused)
{
    std::string bin = recorderDir("bin", "xdg-open");
    // Registered fallback too, so that a refusal is not a fallback's failure.
    setDefault(".htm", "testhtm");
    setDefault("testhtm\\shell\\open\\command", recorder_ + " \"%1\"");
    std::vector<std::string> got = call(bin, {"-x", "", "<null>", std::string(2049, 'a')});
    EXPECT_EQ(got, (std::vector<std::string>{"0", "0", "0", "0"}));
    EXPECT_FALSE(vtsupport::exists(record_));
    EXPECT_EQ(call(bin, {std::string(2048, 'a')}), std::vector<std::string>{"1"});
    EXPECT_NE(waitForRecord().find("arg=" + std::string(2048, 'a') + "\n"), std::string::npos);
}

// Without an opener on PATH: the program registered for ".htm" files, its command cut at
// the placeholder and the address appended as an argument of its own.
TEST_F(GotoUrlPython, TheRegisteredBrowserIsTheFallback)
{
    std::string empty = dir_.subdir("empty");
    std::string apps = recorderDir("my apps", "browser");
    const std::string address = "file:///tmp/a \"b\".htm";
    struct Case {
        std::string command, args;
    } cases[] = {
        {"\"" + apps + "/browser\" -new \"%1\" -tail", "arg=-new\narg=" + address + "\n"},
        {"\"" + apps + "/browser\" -p %1", "arg=-p\narg=" + address + "\n"},
        {"\"" + apps + "/browser\" -a \"b c\"", "arg=-a\narg=b c\narg=" + address + "\n"},
    };
    setDefault(".htm", "testhtm");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        unlink(record_.c_str());
        setDefault("testhtm\\shell\\open\\command", c.command);
        EXPECT_EQ(call(empty, {address}), std::vector<std::string>{"1"});
        std::string rec = waitForRecord();
        EXPECT_EQ(rec.substr(rec.find('\n') + 1), c.args);
    }
}

TEST_F(GotoUrlPython, NoOpenerAndNoRegisteredBrowserGiveZero)
{
    std::string empty = dir_.subdir("empty");
    EXPECT_EQ(call(empty, {"http://example.test/"}), std::vector<std::string>{"0"});
    setDefault(".htm", "missingclass");
    EXPECT_EQ(call(empty, {"http://example.test/"}), std::vector<std::string>{"0"});
}

}  // namespace
