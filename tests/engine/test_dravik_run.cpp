// Real runs of the engine program: exit codes and the exact run and operation logs of the
// runs that end before the layer passes or at the configuration, and runs ended by a
// termination signal while they translate, which end as cancelled.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/uni_driver.h"
#include "platform/sys/process.h"
#include "uni_test_util.h"

namespace {

const std::string FIXTURES = std::string(VELTO_TEST_FIXTURES) + "/engine";

// The program directory: $VELTO_BIN_DIR, else bin/ beside the tests' own directory.
std::string dravikPath()
{
    const char *bin = getenv("VELTO_BIN_DIR");
    std::error_code ec;
    std::string dirPath =
        bin && *bin
            ? std::string(bin)
            : (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin")
                  .string();
    std::string path = dirPath + "/" + sysProgramFileName("dravik");
    std::string canonical = std::filesystem::canonical(path, ec).string();
    return ec ? path : canonical;
}

// Windows text mode on disk: every LF stored as CR LF.
std::string onDisk(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string operationBlock(const std::string &commandLine, const std::string &runLog)
{
    return "\n\ndravik " UNI_VERSION_TEXT "\n" UNI_PRODUCT_NOTICE "\n\nCommand line:" + commandLine + "\n\n" +
           runLog + END_OF_OPERATION;
}

// The run log's last line.
std::string exitLine(LONG code) { return "\nExit code: " + std::to_string(code) + "\n"; }

// With -silent the warning box of a job without layers is not shown: its text is in the run log.
const std::string NO_FILES_LINE = "\n\nerror: No Gerber files to translate.\n";

class DravikRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        program = dravikPath();
        ASSERT_TRUE(std::filesystem::exists(program)) << "no program at " << program;
        setenv("VELTO_CONFIG_DIR", dir.path().c_str(), 1);
    }

    // Runs the program in the temporary directory; returns its exit code.
    LONG run(const std::vector<std::string> &args)
    {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        DWORD pid = 0;
        EXPECT_TRUE(sysSpawnProcess(program.c_str(), argv, dir.path().c_str(), &pid));
        LONG code = 12345;
        EXPECT_EQ(sysWaitProcess(pid, &code), 1);
        return code;
    }

    std::string joined(const std::vector<std::string> &args)
    {
        std::string text = program;
        for (const std::string &a : args) text += " " + a;
        return text;
    }

    bool exists(const std::string &name) { return std::filesystem::exists(dir.file(name)); }

    vtsupport::TempDir dir;
    std::string program;
};

TEST_F(DravikRun, NoLayersEndsWithMinusOne)
{
    std::vector<std::string> args{"-silent", "-f", FIXTURES + "/empty.job", "-out:u.gds", "-log:op.log"};
    EXPECT_EQ(run(args), UNI_EXIT_FAILED);
    std::string runLog = "\n\n\nerror: Input gerber file does not exist.\n" + NO_FILES_LINE + exitLine(-1);
    EXPECT_EQ(uniReadFile(dir.file("op.log")), onDisk(operationBlock(joined(args), runLog)));
    EXPECT_FALSE(exists("u.log"));  // copied, then deleted
    EXPECT_FALSE(exists("u.kdv"));
}

TEST_F(DravikRun, InvalidScaleEndsWithMinusOne)
{
    for (const char *scale : {"0", "abc"}) {
        SCOPED_TRACE(scale);
        std::filesystem::remove(dir.file("op.log"));
        std::vector<std::string> args{"-f",
                                      FIXTURES + "/duplicates.job",
                                      "-out:/x/union.gds",
                                      std::string("-S:") + scale,
                                      "-log:op.log",
                                      "-silent"};
        EXPECT_EQ(run(args), UNI_EXIT_FAILED);
        std::string runLog = std::string("\n\n\nerror: Invalid scale, ") + scale + ".\n" + exitLine(-1);
        EXPECT_EQ(uniReadFile(dir.file("op.log")), onDisk(operationBlock(joined(args), runLog)));
        EXPECT_FALSE(exists("union.log"));
        EXPECT_FALSE(exists("union.kdv"));
    }
}

TEST_F(DravikRun, RunWithTheProgressDialogLogsTheSame)
{
    // Without -silent the dialog exists (headless here); the logs do not change.
    std::vector<std::string> args{"-f", FIXTURES + "/empty.job", "-out:u.gds", "-log:op.log"};
    EXPECT_EQ(run(args), UNI_EXIT_FAILED);
    std::string runLog = "\n\n\nerror: Input gerber file does not exist.\n" + exitLine(-1);
    EXPECT_EQ(uniReadFile(dir.file("op.log")), onDisk(operationBlock(joined(args), runLog)));
}

TEST_F(DravikRun, OperationLogIsAppendedRunAfterRun)
{
    std::vector<std::string> args{"-silent", "-f", FIXTURES + "/empty.job", "-out:u.gds", "-log:op.log"};
    ASSERT_EQ(run(args), UNI_EXIT_FAILED);
    ASSERT_EQ(run(args), UNI_EXIT_FAILED);
    std::string block = onDisk(operationBlock(
        joined(args), "\n\n\nerror: Input gerber file does not exist.\n" + NO_FILES_LINE + exitLine(-1)));
    EXPECT_EQ(uniReadFile(dir.file("op.log")), block + block);
}

TEST_F(DravikRun, WithoutLogTheRunLogStays)
{
    // "-LOG:" is not the log option: the run log stays where the KDV file would be.
    std::vector<std::string> args{"-silent", "-f", FIXTURES + "/empty.job", "-out:sub/u.gds", "-LOG:op.log"};
    EXPECT_EQ(run(args), UNI_EXIT_FAILED);
    EXPECT_FALSE(exists("op.log"));
    EXPECT_EQ(uniReadFile(dir.file("u.log")),
              onDisk("\n\n\nerror: Input gerber file does not exist.\n" + NO_FILES_LINE + exitLine(-1)));
}

TEST_F(DravikRun, UnreadableConfigurationIsAFailure)
{
    std::vector<std::string> args{"-silent",          "-f",         FIXTURES + "/duplicates.job",
                                  "-cfg:missing.cfg", "-out:u.gds", "-log:op.log"};
    EXPECT_EQ(run(args), UNI_EXIT_FAILED);
    std::string runLog = "\n\n\nerror: Error occurred in opening file, missing.apt.\n" + exitLine(-1);
    EXPECT_EQ(uniReadFile(dir.file("op.log")), onDisk(operationBlock(joined(args), runLog)));
}

TEST_F(DravikRun, StderrFileIsTheRunLog)
{
    std::vector<std::string> args{"-silent",    "-stderr",    "err.txt", "-f", FIXTURES + "/empty.job",
                                  "-out:u.gds", "-log:op.log"};
    EXPECT_EQ(run(args), UNI_EXIT_FAILED);
    std::string log = uniReadFile(dir.file("op.log"));
    std::string head = onDisk(operationBlock(joined(args), ""));
    head = head.substr(0, head.size() - onDisk(END_OF_OPERATION).size());
    ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
    EXPECT_NE(log.find("error: Input gerber file does not exist."), std::string::npos);
    EXPECT_NE(log.find(onDisk(exitLine(-1) + END_OF_OPERATION)), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - onDisk(END_OF_OPERATION).size()), onDisk(END_OF_OPERATION));
    EXPECT_FALSE(exists("err.txt"));  // deleted after the copy
    EXPECT_FALSE(exists("u.log"));
}

// A program directory of its own that has the engine but no GDSII writer library.
class DravikAlone : public DravikRun {
protected:
    void SetUp() override
    {
        DravikRun::SetUp();
        if (HasFatalFailure()) return;
        namespace fs = std::filesystem;
        fs::path bin = fs::path(program).parent_path();
        fs::create_directory(dir.file("bin"));
        fs::copy_file(program, dir.file("bin/dravik"));
        fs::create_symlink(bin / "libplatform.so", dir.file("bin/libplatform.so"));
        program = dir.file("bin/dravik");
        dir.write("c.apt", "APTUNITS inch\nFORMAT 2.4\nD10 0.01 d Round\n");
    }
};

TEST_F(DravikAlone, MissingWriterLibraryEndsWithMinusOne)
{
    std::vector<std::string> args{"-silent",    "-f",         FIXTURES + "/sections.job",
                                  "-cfg:c.apt", "-out:u.gds", "-log:op.log"};
    EXPECT_EQ(run(args), UNI_EXIT_FAILED);
    std::string box = "\n\nerror: Error occurred in loading library '" + dir.file("bin/mirrolt.so") + "'.\n";
    EXPECT_EQ(uniReadFile(dir.file("op.log")),
              onDisk(operationBlock(joined(args), "\n" + box + exitLine(-1))));
}

TEST_F(DravikAlone, ScanRunsDoNotCallTheWriter)
{
    std::vector<std::string> args{"-silent",    "-scan",     "-f", FIXTURES + "/sections.job",
                                  "-cfg:c.apt", "-out:u.gds"};
    EXPECT_EQ(run(args), 0);
    EXPECT_EQ(uniReadFile(dir.file("u.log")), onDisk("\n" + exitLine(0)));
}

TEST_F(DravikAlone, PathsWithBlanksSurviveTheCommandLine)
{
    std::filesystem::create_directory(dir.file("job dir"));
    std::filesystem::copy_file(FIXTURES + "/sections.job", dir.file("job dir/my job.job"));
    for (const char *layer : {"panel.gbr", "second.gbr"})  // the layers are translated
        std::filesystem::copy_file(FIXTURES + "/" + layer, dir.file(std::string("job dir/") + layer));
    std::vector<std::string> args{"-silent",    "-scan",      "-f",         dir.file("job dir/my job.job"),
                                  "-cfg:c.apt", "-out:u.gds", "-log:op.log"};
    EXPECT_EQ(run(args), 0);  // a split path would find no layers and end with -1
    EXPECT_EQ(uniReadFile(dir.file("op.log")), onDisk(operationBlock(joined(args), "\n" + exitLine(0))));
}

// A job long enough to be still translating when the signal comes: forty layers (names of one
// generated file of about 1 MB of strokes), each a pass of its own.
void writeLongJob(const vtsupport::TempDir &dir, int layers)
{
    std::string gerber = "G90*\nG01*\nD10*\n";
    unsigned seed = 7;
    while (gerber.size() < 1000000) {
        seed = seed * 1103515245u + 12345u;
        int x = int((seed >> 8) % 90000), y = int((seed >> 4) % 90000);
        gerber += "X" + std::to_string(x) + "Y" + std::to_string(y) + "D02*\n";
        for (int k = 1; k <= 6; k++)
            gerber += "X" + std::to_string(x + 250 * k) + "Y" + std::to_string(y + (k % 2) * 300) + "D01*\n";
    }
    gerber += "M02*\n";
    dir.write("l1.gbr", gerber);
    std::string job = "[General]\nlayers=";
    for (int i = 1; i <= layers; i++) job += (i > 1 ? ",layer" : "layer") + std::to_string(i);
    job += "\n\n";
    for (int i = 1; i <= layers; i++) {
        std::string name = "l" + std::to_string(i) + ".gbr";
        if (i > 1) std::filesystem::create_hard_link(dir.file("l1.gbr"), dir.file(name));
        job += "[layer" + std::to_string(i) + "]\nlayer=L" + std::to_string(i) + "," + name + "\n";
    }
    dir.write("long.job", job);
    dir.write("long.apt", "APTUNITS inch\nFORMAT 2.4\nTUNIT inch\nD10 0.01 d Round\n");
}

// SIGTERM, SIGHUP or SIGINT during the translation, with the progress dialog (headless) or
// silent: the run ends as its Cancel ends it, 19190 through the status file, the stop file
// made, no GDSII written.
TEST_F(DravikRun, ATerminationSignalDuringTheTranslationCancelsTheRun)
{
    writeLongJob(dir, 40);
    struct Case {
        int sig;
        bool silent;
    };
    for (const Case &c :
         {Case{SIGTERM, false}, Case{SIGTERM, true}, Case{SIGHUP, false}, Case{SIGINT, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.silent ? ", silent" : ", with the dialog"));
        for (const char *f : {"u.kdv", "u.gds", "stop.txt", "op.log"}) std::filesystem::remove(dir.file(f));
        std::vector<std::string> argv{
            program,      "-batch", "-f", "long.job", "-cfg:long.apt", "-out:u.gds", "-stopfile:stop.txt",
            "-log:op.log"};
        if (c.silent) argv.insert(argv.begin() + 1, "-silent");
        DWORD pid = 0;
        ASSERT_TRUE(sysSpawnProcess(program.c_str(), argv, dir.path().c_str(), &pid));
        // The layout stream is made when the first layer's pass begins.
        LONG code = 0;
        int state = 0;
        while ((state = sysPollProcess(pid, &code)) == 0 && !exists("u.kdv"))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(state, 0) << "the run ended before the signal, with " << code;
        ASSERT_EQ(kill(pid_t(pid), c.sig), 0);
        ASSERT_EQ(sysWaitProcess(pid, &code), 1);
        sysReleaseProcess(pid);
        EXPECT_EQ(code, UNI_EXIT_CANCELLED);
        EXPECT_TRUE(exists("stop.txt"));
        EXPECT_FALSE(exists("u.gds")) << "the GDSII writer is not called after a cancel";
        EXPECT_NE(uniReadFile(dir.file("op.log")).find(onDisk(exitLine(UNI_EXIT_CANCELLED))),
                  std::string::npos);
    }
}

}  // namespace
