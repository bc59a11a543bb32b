// Small helpers of the film merge tests: a private temporary directory and CR LF text.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

struct FilmTempDir {
    std::string path;
    FilmTempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "flmtestXXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~FilmTempDir()
    {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Lines joined with CR LF after each.
inline std::string crlf(std::initializer_list<const char *> lines)
{
    std::string out;
    for (const char *l : lines) out += std::string(l) + "\r\n";
    return out;
}
