// Small helpers of the film merge tests: a private temporary directory and whole-file I/O.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct FilmTempDir {
    std::string path;
    FilmTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "flmtestXXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~FilmTempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline std::string filmReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void filmWriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Lines joined with CR LF after each.
inline std::string crlf(std::initializer_list<const char *> lines) {
    std::string out;
    for (const char *l : lines) out += std::string(l) + "\r\n";
    return out;
}
