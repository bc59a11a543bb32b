// Small helpers shared by the data-model tests: file reading and writing, fixture paths,
// and running a program from an argument vector.
#pragma once

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char **environ;

namespace datatest {

inline std::string fixture(const std::string &rel) { return std::string(VELTO_TEST_FIXTURES) + "/" + rel; }

using vtsupport::exists;
using vtsupport::readFile;
using vtsupport::writeFile;

// Runs argv[0] (an absolute path) with the arguments; returns its exit status or -1.
inline int runProgram(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace datatest
