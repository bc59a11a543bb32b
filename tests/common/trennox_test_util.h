// Shared helpers of the trennox tests: temporary work directories, running trxMain from
// a list of arguments, reading outputs and parsing the regions of a rewritten file.
#pragma once

#include "common/trennox.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trxtest {

inline std::string fixture(const std::string &name)
{
    return std::string(VELTO_TEST_FIXTURES) + "/trennox/" + name;
}

using vtsupport::exists;
using vtsupport::readFile;
using vtsupport::writeFile;

// A fresh directory, made the current one for the test (trennox writes its logs there);
// the previous directory is restored and the directory removed at the end.
class WorkDir {
public:
    WorkDir()
    {
        const char *base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trx-test-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) old_ = cwd;
        if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
    }
    ~WorkDir()
    {
        if (!old_.empty() && chdir(old_.c_str()) != 0) {}
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    bool ok() const { return !path_.empty(); }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    const std::string &path() const { return path_; }

private:
    std::string path_, old_;
};

inline int runTrx(std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return trxMain(int(args.size()), argv.data());
}

// Lines of a file written with CR LF line ends (the CR LF pairs removed).
inline std::vector<std::string> crlfLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find("\r\n", p);
        if (e == std::string::npos) {
            lines.push_back(text.substr(p));
            break;
        }
        lines.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

struct Region {
    std::vector<long long> xy;  // vertices as written, modal X and Y filled in
};

// The G36 ... G37 regions of a rewritten file of straight edges, in leading-zero mode.
inline std::vector<Region> parseRegions(const std::string &text)
{
    std::vector<Region> regions;
    bool inside = false;
    long long x = 0, y = 0;
    for (const std::string &l : crlfLines(text)) {
        if (l == "G36*") {
            inside = true;
            regions.emplace_back();
            continue;
        }
        if (l == "G37*") {
            inside = false;
            continue;
        }
        if (!inside) continue;
        size_t xp = l.find('X'), yp = l.find('Y');
        if (xp == std::string::npos && yp == std::string::npos) continue;
        if (xp != std::string::npos) x = std::stoll(l.substr(xp + 1));
        if (yp != std::string::npos) y = std::stoll(l.substr(yp + 1));
        regions.back().xy.push_back(x);
        regions.back().xy.push_back(y);
    }
    return regions;
}

inline double signedArea(const std::vector<long long> &xy)
{
    double s = 0;
    size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        s += double(xy[2 * i]) * double(xy[2 * j + 1]) - double(xy[2 * j]) * double(xy[2 * i + 1]);
    }
    return s / 2;
}

}  // namespace trxtest
