// Linked into every test executable: the environment the tests expect (headless display, the
// source, program and corpus directories), set before main unless the caller set it already.
#include <cstdlib>

namespace {
__attribute__((constructor(101))) void testEnvInit()
{
    setenv("VELTO_DISPLAY", "headless", 0);
    setenv("VELTO_SOURCE_DIR", VELTO_TEST_SOURCE_DIR, 0);
    setenv("VELTO_BIN_DIR", VELTO_TEST_BIN_DIR, 0);
    // Empty when the build found no corpus: then nothing names one.
    if (VELTO_TEST_CORPUS_DIR[0]) setenv("VELTO_CORPUS_DIR", VELTO_TEST_CORPUS_DIR, 0);
}
}  // namespace
