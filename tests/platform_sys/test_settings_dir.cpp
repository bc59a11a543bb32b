// The settings directory's environment precedence and the fixed-location mapping.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <vector>
#include <string>

#include "platform/sys/settings_dir.h"
#include "tests/support/test_support.h"

namespace {

// Sets or clears the three variables for one test and restores them afterwards.
class SettingsEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything below is built under this directory, so nothing touches the real home
        // directory.
        ASSERT_TRUE(tmp_.ok());
        root_ = tmp_.path();
        for (const char *n : NAMES) {
            // A null result is kept as nullopt, apart from an empty string, so teardown can unset
            // a variable that was never set. The value is copied at once because a later setenv
            // may invalidate the pointer getenv returned.
            const char *v = std::getenv(n);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(NAMES); ++i) {
            // saved_ runs parallel to NAMES, so entry i must belong to name i.
            if (saved_[i]) setenv(NAMES[i], saved_[i]->c_str(), 1);
            else unsetenv(NAMES[i]);
        }
    }
    // A null pointer unsets the variable, while a pointer to an empty string sets it to empty; the
    // table needs both states.
    static void setOrClear(const char *name, const std::string *value)
    {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    static constexpr const char *NAMES[] = {"VELTO_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
    vtsupport::TempDir tmp_{"velto-sd-"};
    std::string root_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SettingsEnvTest, PrecedenceOfTheVariables)
{
    const std::string cfg = root_ + "/cfg", xdg = root_ + "/xdg", home = root_ + "/home";
    const std::string empty;
    const struct {
        const std::string *config;
        const std::string *xdg;
        const std::string *home;
        std::string expected;
    } cases[] = {
        {&cfg, &xdg, &home, cfg},
        {nullptr, &xdg, &home, xdg + "/velto"},
        {&empty, &xdg, &home, xdg + "/velto"},  // empty counts as unset
        {nullptr, nullptr, &home, home + "/.config/velto"},
        {&empty, &empty, &home, home + "/.config/velto"},
    };
    // Each row sets or clears all three variables, so no row inherits a value from the one before.
    for (const auto &c : cases) {
        setOrClear("VELTO_CONFIG_DIR", c.config);
        setOrClear("XDG_CONFIG_HOME", c.xdg);
        setOrClear("HOME", c.home);
        EXPECT_EQ(sysSettingsDir(), c.expected);
        // The test makes none of these directories itself, so the lookup has to create the one it
        // returns.
        EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
    }
}

TEST_F(SettingsEnvTest, CreatedPrivate)
{
    // Neither level exists yet, so the parent "deep" has to be created too.
    const std::string dir = root_ + "/deep/settings";
    setenv("VELTO_CONFIG_DIR", dir.c_str(), 1);
    ASSERT_EQ(sysSettingsDir(), dir);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: all for the owner, none for
    // group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsEnvTest, MapsFixedLocations)
{
    const std::string dir = root_ + "/cfg";
    setenv("VELTO_CONFIG_DIR", dir.c_str(), 1);
    const struct {
        const char *in;
        std::string out;
    } cases[] = {
        {"c:\\velto.ini", dir + "/velto.ini"},
        {"C:\\plot.cfg", dir + "/plot.cfg"},
        {"C:\\PELLIX.INI", dir + "/pellix.ini"},
        {"c:/Velto.ini", dir + "/velto.ini"},
        {"d:\\velto.ini", "d:\\velto.ini"},            // only drive C is fixed
        {"c:\\dir\\velto.ini", "c:\\dir\\velto.ini"},  // not a root-level name
        {"c:velto.ini", "c:velto.ini"},
        {"c:\\", "c:\\"},
        {"/home/u/velto.ini", "/home/u/velto.ini"},
        {"velto.ini", "velto.ini"},
    };
    // "c:/Velto.ini" loses its drive and root, is lowercased and lands in dir as velto.ini.
    // "c:velto.ini" has no separator after the colon, so it comes back unchanged.
    for (const auto &c : cases) EXPECT_EQ(sysMapFixedPath(c.in), c.out) << c.in;
}

}  // namespace
