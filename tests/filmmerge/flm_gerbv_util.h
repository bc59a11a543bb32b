// gerbv as the outside reference of the film tests: a render of Gerber files to a PNG through
// the program itself, the picture read back as a mask of its lit pixels, and the fixture of
// the tests that write films through the program directory's film writers.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filmmerge/flm_scan.h"
#include "film_test_util.h"
#include "tests/support/test_support.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"

constexpr const char *FLM_GERBV = "/usr/bin/gerbv";

struct FlmMask {
    int width = 0, height = 0;
    std::vector<bool> on;
    bool at(int x, int y) const { return on[(size_t)y * (size_t)width + (size_t)x]; }
};

// The picture as a mask: a pixel is on when its grey value is above half.
inline bool flmLoadMask(const std::string &path, FlmMask *m)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    m->width = static_cast<int>(image.width);
    m->height = static_cast<int>(image.height);
    m->on.resize(px.size());
    for (size_t k = 0; k < px.size(); k++) m->on[k] = px[k] > 127;
    return true;
}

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
