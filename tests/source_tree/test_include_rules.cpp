// The include rules hold in the source tree; and on a small tree made for the test, every
// rule reports a breaking include with its file, line and include, and lets the allowed
// ones pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/source_tree/include_rules.h"
#include "tests/support/test_support.h"

namespace {

std::string sourceDir()
{
    const char *s = std::getenv("VELTO_SOURCE_DIR");
    return s && *s ? s : VELTO_TEST_SOURCE_DIR;
}

TEST(IncludeRules, HoldInTheSourceTree)
{
    ASSERT_TRUE(vtsupport::exists(sourceDir() + "/common")) << "no source tree at " << sourceDir();
    for (const std::string &broken : srctree::checkTree(sourceDir())) ADD_FAILURE() << broken;
}

// The rules as the report names them.
constexpr const char *DATA = "viewer/data never includes viewer/display or viewer/app";
constexpr const char *COMMON = "common never includes viewer, engine, filmmerge or siblings";
constexpr const char *PLATFORM = "platform never includes anything outside platform/";
constexpr const char *X11 = "X11 headers are included only under platform/display/x11";

struct Case {
    const char *file;
    const char *line;
    const char *include;  // as the report shows it
    const char *rule;     // the rule it breaks, or nullptr when it is allowed
};

const Case CASES[] = {
    {"viewer/data/a.cpp", "#include \"viewer/display/view.h\"", "\"viewer/display/view.h\"", DATA},
    {"viewer/data/a.h", "  #  include <viewer/app/app_shell.h>", "<viewer/app/app_shell.h>", DATA},
    {"viewer/data/a.cpp", "#include \"viewer/data/layout_db.h\"", "", nullptr},
    {"viewer/display/a.cpp", "#include \"viewer/app/app_shell.h\"", "", nullptr},
    {"common/a.cpp", "#include \"siblings/vantrix/vantrix.h\"", "\"siblings/vantrix/vantrix.h\"", COMMON},
    {"common/a.cpp", "#include \"engine/uni_options.h\"", "\"engine/uni_options.h\"", COMMON},
    {"common/a.cpp", "#include \"filmmerge/flm.h\"", "\"filmmerge/flm.h\"", COMMON},
    {"common/a.cpp", "#include \"viewer/data/job_file.h\"", "\"viewer/data/job_file.h\"", COMMON},
    {"common/a.cpp", "#include \"platform/sys/files.h\"", "", nullptr},
    {"common/a.cpp", "#include \"beside.h\"", "", nullptr},
    {"platform/sys/a.cpp", "#include \"common/helpers.h\"", "\"common/helpers.h\"", PLATFORM},
    {"platform/sys/a.cpp", "#include \"../../tests/support/test_support.h\"",
     "\"../../tests/support/test_support.h\"", PLATFORM},
    {"platform/sys/a.cpp", "#include \"platform/win/window.h\"", "", nullptr},
    {"platform/sys/a.cpp", "#include <string>", "", nullptr},
    {"viewer/display/a.cpp", "#include <X11/Xlib.h>", "<X11/Xlib.h>", X11},
    {"platform/display/a.cpp", "#include <X11/Xutil.h>", "<X11/Xutil.h>", X11},
    {"platform/display/x11/a.cpp", "#include <X11/Xlib.h>", "", nullptr},
    {"common/a.cpp", "// #include \"viewer/app/app_shell.h\"", "", nullptr},
    {"common/a.cpp", "/*\n#include \"viewer/app/app_shell.h\"\n*/", "", nullptr},
};

class IncludeRuleCases : public ::testing::TestWithParam<Case> {};

TEST_P(IncludeRuleCases, ReportTheFileAndTheInclude)
{
    const Case &c = GetParam();
    vtsupport::TempDir root("velto-include-rules-");
    ASSERT_TRUE(root.ok());
    // Every project folder exists, as in the real tree; the file includes beside.h of its own
    // folder and has the case's line second.
    for (const std::string &f : srctree::projectFolders()) root.subdir(f);
    root.write("common/beside.h", "#pragma once\n");
    root.write(c.file, std::string("// one line first\n") + c.line + "\n");
    std::vector<std::string> want;
    if (c.rule) want.push_back(std::string(c.file) + ":2: includes " + c.include + " (" + c.rule + ")");
    EXPECT_EQ(srctree::checkTree(root.path()), want) << c.file << ": " << c.line;
}

INSTANTIATE_TEST_SUITE_P(Rules, IncludeRuleCases, ::testing::ValuesIn(CASES));

// Build trees and the version control's folder inside the source tree are not looked at.
TEST(IncludeRules, BuildTreesAndTheVersionControlFolderAreLeftOut)
{
    vtsupport::TempDir root("velto-include-rules-");
    ASSERT_TRUE(root.ok());
    root.write("build/CMakeCache.txt", "");
    root.write("build/common/a.cpp", "#include \"viewer/app/app_shell.h\"\n");
    root.write(".git/common/a.cpp", "#include \"viewer/app/app_shell.h\"\n");
    root.write("common/a.cpp", "#include \"viewer/app/app_shell.h\"\n");
    EXPECT_EQ(
        srctree::checkTree(root.path()),
        std::vector<std::string>{"common/a.cpp:1: includes \"viewer/app/app_shell.h\" (common never includes "
                                 "viewer, engine, filmmerge or siblings)"});
}

}  // namespace
