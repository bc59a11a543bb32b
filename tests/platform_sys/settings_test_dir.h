// A fresh settings directory per test: VELTO_CONFIG_DIR points at a new temporary
// directory for the test's lifetime, and the directory is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

class SettingsDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.ok());
        dir_ = tmp_.path();
        const char *old = std::getenv("VELTO_CONFIG_DIR");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("VELTO_CONFIG_DIR", dir_.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadOld_) setenv("VELTO_CONFIG_DIR", old_.c_str(), 1);
        else unsetenv("VELTO_CONFIG_DIR");
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    void writeFile(const std::string &name, const std::string &content) const
    {
        vtsupport::writeFile(path(name), content);
    }
    std::string readFile(const std::string &name) const { return vtsupport::readFile(path(name)); }
    vtsupport::TempDir tmp_{"velto-ini-"};
    std::string dir_;

private:
    std::string old_;
    bool hadOld_ = false;
};
