// Bad input on the command line of the programs: a missing file, a directory, an empty file,
// a binary file, 200 MB of one repeated line, a path of about 4,000 characters, a path with
// quotes, blanks and non-ASCII bytes, a job naming itself as a layer and two jobs naming each
// other. Each refusal comes with a message and a failing exit code and writes nothing; each
// run ends within its time and memory. The table of what was run goes to the test's output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/termination.h"
#include "tests/support/test_support.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

// Names and sizes under the directory (the settings directory left out).
Snapshot snapshot(const std::string &dir)
{
    Snapshot s;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
        std::string rel = std::filesystem::relative(e.path(), dir).string();
        if (rel.rfind("cfg", 0) == 0) continue;
        s[rel] = e.is_regular_file() ? std::to_string(e.file_size()) : "<dir>";
    }
    return s;
}

struct Outcome {
    int code = -1;        // exit code, -1 when killed or not started
    bool inTime = false;  // ended (or, for the viewer, said something) within the time
    long maxRssKb = 0;    // of the program
    std::string output;   // standard output and error
};

// Runs argv in dir with the environment added; the viewer (interactive) is given the time to
// say what it has to say and then asked to end the session.
Outcome runProgram(const std::vector<std::string> &argv, const std::string &dir,
                   const std::vector<std::string> &env, int seconds, bool interactive)
{
    Outcome out;
    std::string log = dir + "/../run-output.txt";
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    vtsupport::defaultTerminationSignals(&attr);
    pid_t pid = vtsupport::spawnTool(argv, dir, log, env, &attr);
    posix_spawnattr_destroy(&attr);
    if (pid < 0) return out;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    struct rusage ru {};
    bool ended = false;
    while (std::chrono::steady_clock::now() < end) {
        if (wait4(pid, &status, WNOHANG, &ru) == pid) {
            ended = true;
            break;
        }
        // The viewer stays open: once it has said something (or kept silent for 20 seconds),
        // the session ends.
        if (interactive && (!vtsupport::readFile(log).empty() ||
                            std::chrono::steady_clock::now() > end - std::chrono::seconds(seconds - 20))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            kill(pid, SIGTERM);
            interactive = false;
            end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &ru);
    }
    out.inTime = ended;
    out.code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    out.maxRssKb = ru.ru_maxrss;
    out.output = vtsupport::readFile(log);
    unlink(log.c_str());
    return out;
}

std::string program(const char *name) { return std::string(VELTO_TEST_BIN_DIR) + "/" + name; }
std::string fixture(const std::string &name) { return std::string(VELTO_TEST_FIXTURES) + "/" + name; }

// The inputs, made once in the case directory; each gives the path the program is given.
struct Input {
    const char *name;
    std::function<std::string(const std::string &dir)> make;
    bool mayRun;  // a usable input under an odd name: a normal run is right too
};

const std::string JOB_TEXT = "[General]\nlayers=l1\nfilms=f1\n\n[l1]\nlayer=1,%s\n\n[f1]\nlayers=1\n";

std::string jobNaming(const std::string &layer)
{
    std::string t = JOB_TEXT;
    return t.replace(t.find("%s"), 2, layer);
}

const std::vector<Input> &inputs()
{
    static const std::vector<Input> list = {
        {"missing file", [](const std::string &d) { return d + "/missing.gbr"; }, false},
        {"directory",
         [](const std::string &d) {
             std::filesystem::create_directory(d + "/adir");
             return d + "/adir";
         },
         false},
        {"empty file",
         [](const std::string &d) {
             vtsupport::writeFile(d + "/empty.gbr", "");
             return d + "/empty.gbr";
         },
         false},
        {"binary file",
         [](const std::string &d) {
             std::string bytes;
             for (int i = 0; i < 4096; i++) bytes += char((i * 7919) >> 3);
             vtsupport::writeFile(d + "/binary.gbr", bytes);
             return d + "/binary.gbr";
         },
         false},
        {"200 MB of one line",
         [](const std::string &d) {
             const std::string line = "G04 the same line again and again*\n";
             std::string block;
             while (block.size() < (1u << 20)) block += line;
             FILE *f = std::fopen((d + "/big.gbr").c_str(), "wb");
             for (int i = 0; f && i < 200; i++) std::fwrite(block.data(), 1, block.size(), f);
             if (f) std::fclose(f);
             return d + "/big.gbr";
         },
         false},
        {"path of 4000 characters",
         [](const std::string &d) {
             std::string p = d;
             while (p.size() < 3980) p += "/" + std::string(240, 'p');
             return p.substr(0, 3990) + "/f.gbr";
         },
         false},
        {"quotes, blanks and non-ASCII",
         [](const std::string &d) {
             std::string name = d + "/it's a \"quoted\" n\xc3\xa4me.gbr";
             vtsupport::writeFile(name, vtsupport::readFile(fixture("zentrap/apertures.gbr")));
             return name;
         },
         true},
        {"job naming itself",
         [](const std::string &d) {
             vtsupport::writeFile(d + "/self.job", jobNaming("self.job"));
             return d + "/self.job";
         },
         false},
        {"jobs naming each other",
         [](const std::string &d) {
             vtsupport::writeFile(d + "/a.job", jobNaming("b.job"));
             vtsupport::writeFile(d + "/b.job", jobNaming("a.job"));
             return d + "/a.job";
         },
         false},
    };
    return list;
}

struct ProgramCase {
    const char *name;
    std::function<std::vector<std::string>(const std::string &input)> argv;
    bool interactive;
    std::vector<std::string> accepted;  // inputs this program takes as valid data: read without a word
};

class BadInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.ok()); }

    void runTable(const ProgramCase &p)
    {
        ASSERT_EQ(access(p.argv("x")[0].c_str(), X_OK), 0) << p.argv("x")[0];
        for (const Input &in : inputs()) {
            bool accepted = false;
            for (const std::string &s : p.accepted) accepted |= s == in.name;
            std::string dir = root + "/" + p.name + "-case";
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
            std::filesystem::create_directories(dir + "/cfg");
            vtsupport::writeFile(dir + "/first.apt", vtsupport::readFile(fixture("engine/first.apt")));
            std::string path = in.make(dir);
            Snapshot before = snapshot(dir);
            std::vector<std::string> env = {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + dir + "/cfg",
                                            "TMPDIR=" + root};
            Outcome o = runProgram(p.argv(path), dir, env, 180, p.interactive);
            std::filesystem::remove(dir + "/big.gbr", ec);  // 200 MB are not kept longer than needed
            Snapshot after = snapshot(dir);
            before.erase("big.gbr");
            bool ran = o.code == 0 && after != before;
            bool refused = p.interactive ? !o.output.empty() : o.code != 0 && !o.output.empty();
            bool wroteNothing = after == before;
            std::string row = std::string(p.name) + " | " + in.name;
            EXPECT_TRUE(o.inTime) << row << ": did not end in time";
            EXPECT_LT(o.maxRssKb, 1536L * 1024) << row << ": took " << o.maxRssKb << " KB";
            if (in.mayRun && ran) {
                std::cout << row << " | ran, exit code 0\n";
            } else if (accepted) {
                EXPECT_EQ(o.code, 0) << row << "\n" << o.output;
                EXPECT_EQ(o.output, "") << row << ": taken as valid data, without a word";
                EXPECT_TRUE(wroteNothing) << row << ": wrote something";
                std::cout << row << " | read as valid data, exit code " << o.code << ", "
                          << (wroteNothing ? "nothing written" : "WROTE") << ", " << o.maxRssKb / 1024
                          << " MB\n";
            } else {
                EXPECT_TRUE(refused) << row << ": no message or no failing exit code\n" << o.output;
                EXPECT_TRUE(wroteNothing) << row << ": wrote something";
                std::string first = o.output.substr(0, o.output.find_first_of("\r\n"));
                std::cout << row << " | exit code " << o.code << ", "
                          << (wroteNothing ? "nothing written" : "WROTE") << ", " << o.maxRssKb / 1024
                          << " MB, \"" << first.substr(0, 70) << "\"\n";
            }
        }
    }

    vtsupport::TempDir tmp{"velto-bad-input-"};
    std::string root = tmp.path();
};

TEST_F(BadInput, Zentrap)
{
    runTable({"zentrap",
              [](const std::string &in) {
                  return std::vector<std::string>{program("zentrap"), in,     "-apt",
                                                  "out.apt",          "-job", "out.job"};
              },
              false,
              {}});
}

TEST_F(BadInput, FilmTool)
{
    runTable({"pellix",
              [](const std::string &in) {
                  return std::vector<std::string>{program("pellix"), in};
              },
              false,
              {}});
}

TEST_F(BadInput, Engine)
{
    runTable({"dravik",
              [](const std::string &in) {
                  return std::vector<std::string>{
                      program("dravik"),   "-batch", "-f", in, "-cfg:first.apt", "-out:out.gds",
                      "-log:../engine.log"};
              },
              false,
              {}});
}

TEST_F(BadInput, Viewer)
{
    // 200 MB of one comment line are a Gerber file without data: the viewer shows it as an
    // empty layer without a word, as it shows a short file of comments (checked below).
    ProgramCase velto{"velto",
                      [](const std::string &in) {
                          return std::vector<std::string>{program("velto"), in};
                      },
                      true,
                      {"200 MB of one line"}};
    runTable(velto);
    std::string dir = root + "/velto-comments";
    std::filesystem::create_directories(dir + "/cfg");
    vtsupport::writeFile(dir + "/comments.gbr", "G04 the same line again and again*\nG04 and again*\n");
    Snapshot before = snapshot(dir);
    Outcome o = runProgram(velto.argv(dir + "/comments.gbr"), dir,
                           {"VELTO_DISPLAY=headless", "VELTO_CONFIG_DIR=" + dir + "/cfg", "TMPDIR=" + root},
                           60, true);
    EXPECT_TRUE(o.inTime);
    EXPECT_EQ(o.code, 0) << o.output;
    EXPECT_EQ(o.output, "");
    EXPECT_EQ(snapshot(dir), before);
}

}  // namespace
