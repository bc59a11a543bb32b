// Golden dumps of the Gerber reader over small fixtures written for the project: each
// fixture's command stream (every field a caller reads, block texts included) is compared
// with tests/fixtures/gerber/<name>.dump. The goldens are the dump of this reader, checked
// line by line by hand against the reader's rules when they were made. Set
// VELTO_REGEN_GERBER_GOLDEN=1 to write them anew (then check the diff by hand again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/app_services.h"
#include "common/gerber_reader.h"
#include "tests/common/gerber_dump.h"
#include "tests/support/test_support.h"

namespace {

struct GoldenCase {
    const char *name;  // fixture file
    GerberDumpOptions options;
    const char *variant = "";  // suffix of the golden when a fixture is read more than once
};

std::string fixture(const std::string &name) { return std::string(VELTO_TEST_FIXTURES) + "/gerber/" + name; }

using vtsupport::readFile;

std::vector<GoldenCase> goldenCases()
{
    GerberDumpOptions trailing;
    trailing.setup = [] {
        gbrSetFormat("2.4");
        gbrSetZeroSuppression(2);
        gbrSetAbsoluteMode("off");
        gbrSetOffset(0.01, -0.02);
    };
    GerberDumpOptions sections;
    sections.sections = {{0, 39}, {39, -1}};
    GerberDumpOptions cr;
    cr.crBlockEnd = true;
    GerberDumpOptions mm;
    mm.setup = [] { gbrSetUnits("mm"); };
    GerberDumpOptions inch;
    return {
        {"region.gbr", inch},
        {"arcs_multi.gbr", inch},
        {"arcs_single.gbr", inch},
        {"step_repeat.gbr", inch},
        {"axis_mirror.gbr", inch},
        {"leader_lf.gbr", inch},
        {"leader_crlf.gbr", inch},
        {"box_dialect.gbr", inch},
        {"linear_scale.gbr", inch},
        {"incremental_trailing.gbr", trailing},
        {"cr_mode.gbr", cr},
        {"codes_comments.gbr", inch},
        {"sections.gbr", sections},
        {"mask_two_layers.msk", inch},
        {"mask_two_layers.msk", mm, ".mm"},
    };
}

class GerberGolden : public ::testing::TestWithParam<size_t> {};

TEST_P(GerberGolden, DumpMatchesGolden)
{
    const GoldenCase c = goldenCases()[GetParam()];
    gGbrSelectMoves = 0;
    std::string dump = gerberDumpFile(fixture(c.name), c.options);
    std::string golden = fixture(c.name) + c.variant + ".dump";
    if (const char *regen = std::getenv("VELTO_REGEN_GERBER_GOLDEN"); regen && *regen == '1') {
        std::ofstream(golden, std::ios::binary) << dump;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::string expected = readFile(golden);
    ASSERT_FALSE(expected.empty()) << "missing golden " << golden;
    EXPECT_EQ(dump, expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GerberGolden, ::testing::Range<size_t>(0, goldenCases().size()),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             const GoldenCase c = goldenCases()[info.param];
                             std::string n = std::string(c.name) + c.variant;
                             for (char &ch : n)
                                 if (!isalnum((unsigned char)ch)) ch = '_';
                             return n;
                         });

}  // namespace
