// A GDSII file that cannot be written to its end, because the disk is full or the program
// is killed while writing it, is never left under the output name, nor is the result of an
// earlier run; the engine's exit code says that the run failed. The disk is made full for
// the real programs by a file-size limit that the KDV file fits under and the GDSII does not.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dravik_run_util.h"
#include "uni_test_util.h"

extern char **environ;

namespace {

using dravikrun::program;

struct Outcome {
    bool exited = false;
    int code = 0;    // exit code as a signed byte, when it exited
    int signal = 0;  // the signal that ended it, else 0
};

// Runs argv in dir with files limited to `limit` bytes; a write beyond it fails (SIGXFSZ
// ignored) or kills the process (SIGXFSZ at its default).
Outcome runLimited(const std::string &dir, const std::vector<std::string> &argv, rlim_t limit, bool killed)
{
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    Outcome o;
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit r = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        signal(SIGXFSZ, killed ? SIG_DFL : SIG_IGN);
        if (chdir(dir.c_str()) == 0) execve(args[0], args.data(), environ);
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return o;
    o.exited = WIFEXITED(status);
    if (o.exited) o.code = (int8_t)WEXITSTATUS(status);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    return o;
}

class IncompleteOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {"dravik"}) ASSERT_TRUE(std::filesystem::exists(program(p))) << p;
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
        setenv("VELTO_DISPLAY", "headless", 1);
        // 400 round pads, each a circle record in the KDV file and a polygon of 720 points
        // in the GDSII file.
        dir.write("p.apt", "APTUNITS inch\nFORMAT 2.4\nFLASH off\nARCRES 0.5\nD10 pad f Round 0.05\n");
        std::string layer = "G90*\nD10*\n";
        for (int k = 0; k < 400; k++)
            layer += "X" + std::to_string(1000 * (k % 20)) + "Y" + std::to_string(1000 * (k / 20)) + "D03*\n";
        dir.write("p.gbr", layer + "M02*\n");
        dir.write("p.job", "[General]\nlayers=l1\n\n[l1]\nlayer=1,p.gbr\n");
    }
    std::vector<std::string> args(const char *extra = nullptr) const
    {
        std::vector<std::string> a{program("dravik"), "-silent",    "-f",
                                   dir.file("p.job"), "-cfg:p.apt", "-out:p.gds"};
        if (extra) a.push_back(extra);
        return a;
    }
    // Nothing of the output beside it: no file under its name, no temporary file.
    void expectNoOutput() const
    {
        EXPECT_FALSE(std::filesystem::exists(dir.file("p.gds")));
        for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(name.rfind("p.gds", 0) != 0) << name;
        }
    }

    vtsupport::TempDir dir;
};

TEST_F(IncompleteOutput, FullDiskLeavesNothingAndFailsTheRun)
{
    // A run without the limit: the sizes that place it, and an output that a later run
    // must not leave behind when it fails.
    ASSERT_EQ(dravikrun::runIn(dir.path(), args("-batch")), 0) << uniReadFile(dir.file("p.log"));
    const auto kdv = std::filesystem::file_size(dir.file("p.kdv"));
    const auto gds = std::filesystem::file_size(dir.file("p.gds"));
    ASSERT_LT(kdv * 2, gds) << "the fixture no longer tells the two files apart";
    std::filesystem::remove(dir.file("p.kdv"));
    Outcome o = runLimited(dir.path(), args(), (rlim_t)(kdv + gds) / 2, false);
    ASSERT_TRUE(o.exited) << "signal " << o.signal;
    EXPECT_EQ(o.code, -1);
    expectNoOutput();
    EXPECT_NE(uniReadFile(dir.file("p.log")).find("\r\nExit code: -1\r\n"), std::string::npos)
        << uniReadFile(dir.file("p.log"));
}

TEST_F(IncompleteOutput, KilledWhileWritingLeavesNoOutputUnderItsName)
{
    ASSERT_EQ(dravikrun::runIn(dir.path(), args("-batch")), 0) << uniReadFile(dir.file("p.log"));
    const auto kdv = std::filesystem::file_size(dir.file("p.kdv"));
    const auto gds = std::filesystem::file_size(dir.file("p.gds"));
    std::filesystem::remove(dir.file("p.kdv"));
    Outcome o = runLimited(dir.path(), args(), (rlim_t)(kdv + gds) / 2, true);
    EXPECT_EQ(o.signal, SIGXFSZ);
    EXPECT_FALSE(o.exited);
    EXPECT_FALSE(std::filesystem::exists(dir.file("p.gds")));
}

}  // namespace
