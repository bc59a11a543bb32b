// The outside corpus for the tests that compare with outside tools: the names
// of the tools' agreed set (the files on which the two outside readers agree with each other)
// and where a file of that name lies in the corpus.
#pragma once

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vtsupport {

// The file names of the agreed set, one a line beside the corpus (../tools/agreed_set.txt);
// empty when the list is absent, one empty name (a case that says so) when the corpus is.
inline std::vector<std::string> agreedSet()
{
    if (corpusDir().empty()) return {std::string()};
    std::vector<std::string> names;
    std::istringstream in(readFile(corpusDir() + "/../tools/agreed_set.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        if (words >> name) names.push_back(name);
    }
    return names;
}

// The first file of that name below the corpus; empty when there is none.
inline std::string findInCorpus(const std::string &name)
{
    if (corpusDir().empty()) return std::string();
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(corpusDir(), ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->path().filename() == name) return it->path().string();
    }
    return std::string();
}

// A test name of letters, digits and '_' for a parameter (a file name).
inline std::string paramName(const std::string &text)
{
    if (text.empty()) return "CorpusAbsent";
    std::string n;
    for (char c : text) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

}  // namespace vtsupport
