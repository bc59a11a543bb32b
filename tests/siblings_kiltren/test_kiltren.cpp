// The drill sorter's recorder: each run appends its arguments, whole, to the record file and
// ends with the exit code the test sets; without a record file it records nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "tests/support/test_support.h"

namespace {

std::string kiltren() { return std::string(VELTO_TEST_BIN_DIR) + "/kiltren"; }

LONG runKiltren(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {kiltren()};
    argv.insert(argv.end(), args.begin(), args.end());
    DWORD pid = 0;
    if (!sysSpawnProcess(kiltren().c_str(), argv, nullptr, &pid)) return -1000;
    LONG code = -1000;
    sysWaitProcess(pid, &code);
    sysReleaseProcess(pid);
    return code;
}

TEST(Kiltren, RecordsEachRunAndEndsWithTheCodeSet)
{
    const std::string dir = vtsupport::makeTempDir("kiltren-");
    ASSERT_FALSE(dir.empty());
    const std::string record = dir + "/rec";
    setenv("KILTREN_RECORD_FILE", record.c_str(), 1);
    setenv("KILTREN_EXIT_CODE", "19190", 1);
    EXPECT_EQ(runKiltren({"/a dir/x \"y\".drl"}), 19190);
    unsetenv("KILTREN_EXIT_CODE");
    EXPECT_EQ(runKiltren({"b.tbl", "-istbl"}), 0);
    EXPECT_EQ(vtsupport::readFile(record), "run 1\n16:/a dir/x \"y\".drl\nrun 2\n5:b.tbl\n6:-istbl\n");
    unsetenv("KILTREN_RECORD_FILE");
    EXPECT_EQ(runKiltren({"c.drl"}), 0);
    EXPECT_EQ(vtsupport::readFile(record).find("c.drl"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
