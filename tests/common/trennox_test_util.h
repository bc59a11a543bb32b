// Shared helpers of the trennox tests (their work directory is a vtsupport::TempDir they
// enter: trennox writes its logs to the current one): running trxMain from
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
