// Golden dumps of the libraries that the headless loader driver writes for the loader
// fixture jobs. VELTO_REGENERATE_GOLDEN=1 rewrites the dumps instead of comparing them.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data_test_util.h"

namespace {

struct GoldenCase {
    const char *job;
    std::vector<std::string> options;
    const char *dump;
};

// Runs the driver in a copy of the fixture folder; stdout into out.
int runDriver(const std::string &work, const GoldenCase &c, std::string *out)
{
    const std::string outPath = work + "/stdout.txt";
    std::vector<std::string> args = {LOADER_DUMP_PATH, work + "/" + c.job};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    *out = datatest::readFile(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LoaderGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(LoaderGolden, MatchesDump)
{
    const GoldenCase &c = GetParam();
    vtsupport::TempDir tmp;
    const std::string work = tmp.file("job");
    const std::string config = tmp.file("config");
    std::filesystem::create_directories(config);
    std::filesystem::copy(datatest::fixture("loader"), work, std::filesystem::copy_options::recursive);
    setenv("VELTO_CONFIG_DIR", config.c_str(), 1);
    std::string out;
    ASSERT_EQ(runDriver(work, c, &out), 0) << out;
    const std::string golden = datatest::fixture(std::string("loader/") + c.dump);
    const char *regen = std::getenv("VELTO_REGENERATE_GOLDEN");
    if (regen && regen[0] == '1') {
        datatest::writeFile(golden, out);
        GTEST_SKIP() << "regenerated " << golden;
    }
    ASSERT_TRUE(datatest::exists(golden)) << golden;
    EXPECT_EQ(out, datatest::readFile(golden));
}

// The raw cases add a digest of every block's bytes: a word the writer leaves unwritten in a
// block that comes uncleared shows there (the sanitizer build fills fresh heap memory).
INSTANTIATE_TEST_SUITE_P(Jobs, LoaderGolden,
                         ::testing::Values(GoldenCase{"board.job", {}, "board.dump"},
                                           GoldenCase{"multi.job", {"--members=1:46,82"}, "multi.dump"},
                                           GoldenCase{"board.job", {"--raw"}, "rawboard.dump"},
                                           GoldenCase{
                                               "multi.job", {"--members=1:46,82", "--raw"}, "rawmulti.dump"}),
                         [](const auto &info) { return std::string(info.param.dump).substr(0, 5); });

}  // namespace
