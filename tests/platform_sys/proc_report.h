// Reading the report file of the test child program (proc_child.cpp) for the process and
// launcher tests.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct ChildReport {
    bool ok = false;
    std::string cwd;
    std::string commandLine;
    std::string statusFileInitial;  // VELTO_STATUS_FILE the child was started with
    std::string statusFileAfterInit;
    std::string mark;  // VELTO_TEST_MARK
    std::vector<std::string> argv;
};

inline ChildReport childReadReport(const std::string &path)
{
    ChildReport r;
    std::ifstream in(path, std::ios::binary);
    if (!in) return r;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string all = ss.str();
    std::vector<std::string> records;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t colon = all.find(':', pos);
        if (colon == std::string::npos) return r;
        size_t len = std::stoul(all.substr(pos, colon - pos));
        if (colon + 1 + len + 1 > all.size() || all[colon + 1 + len] != '\n') return r;
        records.push_back(all.substr(colon + 1, len));
        pos = colon + 1 + len + 1;
    }
    if (records.size() < 5) return r;
    r.cwd = records[0];
    r.commandLine = records[1];
    r.statusFileInitial = records[2];
    r.statusFileAfterInit = records[3];
    r.mark = records[4];
    r.argv.assign(records.begin() + 5, records.end());
    r.ok = true;
    return r;
}

// State letter of /proc/<pid>/stat ('Z' for a zombie), or 0 when no such process exists.
inline char procStateOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) return 0;
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return 0;
    return line[close + 2];
}
