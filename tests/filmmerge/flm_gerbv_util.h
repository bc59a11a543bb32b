// gerbv as the outside reference of the film tests: a render of Gerber files to a PNG through
// the program itself (read back with tests/support/png_mask.h), and the fixture of the tests
// that write films through the program directory's film writers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filmmerge/flm_scan.h"
#include "film_test_util.h"
#include "tests/support/png_mask.h"
#include "tests/support/test_support.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"

constexpr const char *FLM_GERBV = "/usr/bin/gerbv";

// gerbv -x png with the given options, then the Gerber files; true when the PNG was made.
inline bool flmGerbvRender(const std::vector<std::string> &options, const std::vector<std::string> &gerbers,
                           const std::string &png)
{
    std::vector<std::string> argv{FLM_GERBV, "-x", "png"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("-o");
    argv.push_back(png);
    argv.insert(argv.end(), gerbers.begin(), gerbers.end());
    DWORD pid = 0;
    if (!sysSpawnProcess(FLM_GERBV, argv, nullptr, &pid)) return false;
    LONG code = -1;
    int state = sysWaitProcess(pid, &code);
    sysReleaseProcess(pid);
    return state == 1 && code == 0 && std::filesystem::exists(png);
}

// Skips without gerbv; a temporary directory with out/ for the films, the film writers of
// the program directory, and every box answered with OK.
class FlmGerbv : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(FLM_GERBV, X_OK) != 0) GTEST_SKIP() << "gerbv is not installed";
        const char *bin = std::getenv("VELTO_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        previous = sysSetMessageBoxHook([](HWND, const char *, const char *, UINT) { return IDOK; });
        hooked = true;
        gFlmProgramDir = bin;
        std::filesystem::create_directory(dir.file("out"));
    }
    void TearDown() override
    {
        gFlmProgramDir.clear();
        if (hooked) sysSetMessageBoxHook(previous);
    }

    vtsupport::TempDir dir;
    SysMessageBoxHook previous;
    bool hooked = false;
};
