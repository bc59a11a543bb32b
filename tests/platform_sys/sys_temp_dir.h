// A unique temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/test_support.h"

class SysTempDir {
public:
    SysTempDir()
    {
        char tmpl[] = "/tmp/velto-sys-XXXXXX";
        const char *made = mkdtemp(tmpl);
        mPath = made ? made : "";
    }
    ~SysTempDir()
    {
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    SysTempDir(const SysTempDir &) = delete;
    SysTempDir &operator=(const SysTempDir &) = delete;

    const std::string &path() const { return mPath; }
    std::string file(const std::string &name) const { return mPath + "/" + name; }

    // Writes a file under the directory (binary) and returns its path.
    std::string write(const std::string &name, const std::string &content) const
    {
        std::string p = file(name);
        vtsupport::writeFile(p, content);
        return p;
    }

    static std::string read(const std::string &path) { return vtsupport::readFile(path); }
    static bool exists(const std::string &path) { return vtsupport::exists(path); }

private:
    std::string mPath;
};
