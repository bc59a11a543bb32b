// A D-code defined again inside one file: the viewer's form of the aperture file gives each
// part its own definition, the engine's form cannot (the engine draws every part of a file
// with the file's first definition), and the scanner says so.
#include <gtest/gtest.h>

#include <string>

#include "zentrap_test_util.h"

namespace {

using namespace zttest;

TEST(ZentrapRedefined, EngineFormWarnsOfTheDefinitionItCannotGive)
{
    ASSERT_FALSE(programPath().empty()) << "zentrap is not built";
    struct Case {
        const char *fixture;
        bool engine;
        bool warned;
    };
    const Case cases[] = {
        {"polarity_redefined.gbr", true, true},  // the clear part's D10 is smaller
        {"layer_c.gbr", true, true},             // D11 a rectangle, then an obround
        {"polarity_redefined.gbr", false, false},
        {"layer_a.gbr", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.engine ? " engine" : " viewer"));
        vtsupport::TempDir dir;
        writeFile(dir.file("l.gbr"), readFile(fixture(c.fixture)));
        std::vector<std::string> args{"l.gbr", "-apt", "l.apt", "-job", "l.job"};
        if (c.engine) args.insert(args.end(), {"-tunit", "inch"});
        RunResult r = runZentrap(dir, args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("is defined again inside the file") != std::string::npos, c.warned) << r.err;
    }
}

}  // namespace
