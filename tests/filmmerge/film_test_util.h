// Small helpers of the film merge tests: CR LF text (temporary directories and files come
// from tests/support).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

// Lines joined with CR LF after each.
inline std::string crlf(std::initializer_list<const char *> lines)
{
    std::string out;
    for (const char *l : lines) out += std::string(l) + "\r\n";
    return out;
}
