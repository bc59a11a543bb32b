// Helpers of the scanner tests: running the scanner program in a test's temporary work
// directory from an argument vector with its standard error captured, reading outputs, and
// taking the outlines of a macro-file section apart again.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "tests/support/test_support.h"

namespace zttest {

inline std::string fixture(const std::string &name)
{
    return std::string(VELTO_TEST_FIXTURES) + "/zentrap/" + name;
}

using vtsupport::exists;
using vtsupport::readFile;
using vtsupport::writeFile;

// Names in a directory.
inline std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto &e : std::filesystem::directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    return names;
}

struct RunResult {
    int code = -1;
    std::string err;  // standard error
};

// The program directory: $VELTO_BIN_DIR, else bin/ beside the tests' own directory.
inline std::string programPath()
{
    const char *bin = getenv("VELTO_BIN_DIR");
    if (bin && bin[0])
        return exists(std::string(bin) + "/zentrap") ? std::string(bin) + "/zentrap" : std::string();
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    std::string p = (self.parent_path().parent_path() / "bin" / "zentrap").string();
    return exists(p) ? p : std::string();
}

// Runs the scanner with the arguments in the work directory; stderr goes to a file in a
// directory of its own so that it never counts as an output.
inline RunResult runZentrap(const vtsupport::TempDir &work, const std::vector<std::string> &args)
{
    RunResult r;
    std::vector<std::string> argv{"zentrap"};
    argv.insert(argv.end(), args.begin(), args.end());
    vtsupport::TempDir side("velto-zentrap-err-");
    std::string errPath = side.file("stderr.txt");
    fflush(stderr);
    int saved = dup(2);
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || saved < 0) return r;
    dup2(fd, 2);
    close(fd);
    DWORD pid = 0;
    BOOL started = sysSpawnProcess(programPath().c_str(), argv, work.path().c_str(), &pid);
    dup2(saved, 2);
    close(saved);
    if (!started) return r;
    LONG code = -1;
    if (sysWaitProcess(pid, &code) != 1) return r;
    r.code = (int)code;
    r.err = readFile(errPath);
    return r;
}

// Lines of a CR LF text, without their ends.
inline std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find("\r\n", p);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

// The value of the line with this key ("D10" gives the text after "D10 "); empty if none.
inline std::string value(const std::string &text, const std::string &key)
{
    for (const std::string &l : lines(text))
        if (l.compare(0, key.size() + 1, key + " ") == 0) return l.substr(key.size() + 1);
    return std::string();
}

inline bool hasLine(const std::string &text, const std::string &line)
{
    for (const std::string &l : lines(text))
        if (l == line) return true;
    return false;
}

// The section of a macro file at a byte offset, through its M02 block.
inline std::string section(const std::string &mac, size_t offset)
{
    if (offset >= mac.size()) return std::string();
    size_t e = mac.find("M02*\r\n", offset);
    return e == std::string::npos ? std::string() : mac.substr(offset, e + 6 - offset);
}

struct Outline {
    bool dark;
    std::vector<std::pair<double, double>> pts;  // closing vertex included
};

// Outlines of a section: D10002 selects dark, D10003 clear; D02 starts, D01 continues.
inline std::vector<Outline> outlines(const std::string &sec, int decDigits)
{
    std::vector<Outline> out;
    double scale = std::pow(10.0, -decDigits);
    bool dark = true;
    for (const std::string &l : lines(sec)) {
        if (l == "D10002*") dark = true;
        else if (l == "D10003*") dark = false;
        else if (!l.empty() && l[0] == 'X') {
            long x = 0, y = 0;
            char op[8] = {};
            if (sscanf(l.c_str(), "X%ldY%ld%7s", &x, &y, op) != 3) continue;
            if (std::string(op) == "D02*") out.push_back({dark, {}});
            if (!out.empty()) out.back().pts.push_back({x * scale, y * scale});
        }
    }
    return out;
}

inline double area(const Outline &o)
{
    double a = 0;
    for (size_t k = 0; k + 1 < o.pts.size(); ++k)
        a += o.pts[k].first * o.pts[k + 1].second - o.pts[k + 1].first * o.pts[k].second;
    return std::fabs(a) / 2;
}

// Dark area less the holes, as the loaders fill a dark outline with its clear ones.
inline double netArea(const std::vector<Outline> &os)
{
    double a = 0;
    for (const Outline &o : os) a += o.dark ? area(o) : -area(o);
    return a;
}

}  // namespace zttest
