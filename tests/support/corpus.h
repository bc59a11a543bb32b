// Where the tests find their inputs, named as "corpus:<path>" (the outside corpus) or
// "fixture:<path>" (the project's fixtures).
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace vtsupport {

// The file a name stands for; empty for a corpus file when there is no corpus (corpusAbsent()
// says why).
inline std::string resolveInput(const std::string &name)
{
    if (name.rfind("fixture:", 0) == 0) return std::string(VELTO_TEST_FIXTURES) + "/" + name.substr(8);
    std::string corpus = corpusDir();
    return corpus.empty() ? std::string() : corpus + "/" + name.substr(7);
}

}  // namespace vtsupport
