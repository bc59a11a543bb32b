// Where the tests find their inputs: the outside corpus (VELTO_CORPUS_DIR, else the one the
// build names) and the project's fixtures, named as "corpus:<path>" or "fixture:<path>".
#pragma once

#include <cstdlib>
#include <string>

namespace vtsupport {

inline std::string corpusDir()
{
    const char *c = std::getenv("VELTO_CORPUS_DIR");
    return c && c[0] ? c : VELTO_TEST_CORPUS_DIR;
}

inline std::string resolveInput(const std::string &spec)
{
    if (spec.rfind("fixture:", 0) == 0) return std::string(VELTO_TEST_FIXTURES) + "/" + spec.substr(8);
    return corpusDir() + "/" + spec.substr(7);
}

}  // namespace vtsupport
