// Every writer that replaces a file the user owns, run with each of its writes, flushes,
// closes and renames failing in turn (disk full, then access denied): the original is
// byte-identical afterwards, no temporary file is left, and the failure is reported. The
// table of what was run goes to the test's output. This also shows what the read-only
// directory tests cannot when they run as the superuser.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "common/trennox.h"
#include "filmmerge/flm_ini.h"
#include "filmmerge/flm_settings.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"
#include "viewer/app/app_settings.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string &dir)
{
    Snapshot s;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        s[e.path().filename().string()] =
            e.is_regular_file() ? vtsupport::readFile(e.path().string()) : "<dir>";
    return s;
}

std::string fixture(const std::string &name)
{
    return vtsupport::readFile(std::string(VELTO_TEST_FIXTURES) + "/" + name);
}

// One writer: prepare writes the user's files into the directory; run replaces one of them
// and gives true when it reports success. Messages shown on the way are collected.
struct Writer {
    const char *name;
    std::function<void(const std::string &dir)> prepare;
    std::function<bool(const std::string &dir)> run;
};

const char *const OP_NAMES[] = {"write", "flush", "close", "rename"};

class WriterFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.ok());
        setenv("VELTO_CONFIG_DIR", dir.c_str(), 1);
        previousHook = sysSetMessageBoxHook([this](HWND, const char *text, const char *, UINT) {
            messages.push_back(text);
            return IDOK;
        });
        sysClearFileFaults();
    }
    void TearDown() override
    {
        sysClearFileFaults();
        sysSetMessageBoxHook(previousHook);
        unsetenv("VELTO_CONFIG_DIR");
    }

    // Runs the writer once without a fault (it must write), then with each call failing in
    // turn, and checks every failure. Returns the table's rows.
    void runTable(const Writer &w, const std::vector<SysFileOp> &ops)
    {
        for (const auto &e : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(e.path());
        w.prepare(dir);
        Snapshot original = snapshot(dir);
        sysClearFileFaults();
        messages.clear();
        ASSERT_TRUE(w.run(dir)) << w.name << " does not write without a fault";
        ASSERT_NE(snapshot(dir), original) << w.name << " wrote nothing";
        for (SysFileOp op : ops) {
            int reached = 0;
            for (int n = 1;; n++) {
                bool beyond = false;
                for (DWORD error : {DWORD(ERROR_DISK_FULL), DWORD(ERROR_ACCESS_DENIED)}) {
                    for (const auto &e : std::filesystem::directory_iterator(dir))
                        std::filesystem::remove_all(e.path());
                    w.prepare(dir);
                    sysClearFileFaults();
                    sysSetFileFault(op, n, error);
                    messages.clear();
                    bool ok = w.run(dir);
                    if (sysFileOpCount(op) < n) {
                        beyond = true;
                        break;
                    }
                    std::string row = std::string(w.name) + " | " + OP_NAMES[op] + " #" + std::to_string(n) +
                                      " " + (error == ERROR_DISK_FULL ? "disk full" : "access denied");
                    EXPECT_FALSE(ok) << row << ": the failure is not reported";
                    EXPECT_EQ(snapshot(dir), original) << row << ": the original changed or a file is left";
                    std::cout << row << " | "
                              << (snapshot(dir) == original ? "original intact, nothing left" : "CHANGED")
                              << ", " << (ok ? "NOT REPORTED" : "reported")
                              << (messages.empty() ? "" : " (\"" + messages.front().substr(0, 40) + "\")")
                              << "\n";
                }
                if (beyond) break;
                reached = n;
            }
            EXPECT_GT(reached, 0) << w.name << " never reached a " << OP_NAMES[op];
        }
    }

    vtsupport::TempDir tmp{"velto-writer-faults-"};
    std::string dir = tmp.path();
    std::vector<std::string> messages;
    SysMessageBoxHook previousHook;
};

const std::vector<SysFileOp> ALL_OPS = {SYS_FILE_WRITE, SYS_FILE_FLUSH, SYS_FILE_CLOSE, SYS_FILE_RENAME};

TEST_F(WriterFaults, ApertureFile)
{
    runTable({"aperture file",
              [](const std::string &d) { vtsupport::writeFile(d + "/board.apt", fixture("apt/board.apt")); },
              [](const std::string &d) {
                  int slot = -1;
                  if (kdbOpen(nullptr, 0, (d + "/board.apt").c_str(), &slot) != KDB_OPEN_READ) return false;
                  char key[] = "FORMAT", value[] = "4.6";
                  KeywordItem it = {key, 1, value, sizeof value, 0, nullptr, 0};
                  kdbPutItems(slot, &it, 1);
                  int rc = kdbWrite(slot, (d + "/board.apt").c_str());
                  kdbClose(slot);
                  return rc == KDB_WRITE_OK;
              }},
             ALL_OPS);
}

TEST_F(WriterFaults, ViewerSettings)
{
    runTable({"velto settings",
              [](const std::string &d) {
                  vtsupport::writeFile(d + "/velto.ini", "[velto]\r\nTmpDir=/old\r\n; mine\r\n");
              },
              [](const std::string &) { return appPutSetting("TmpDir", "/new") != FALSE; }},
             ALL_OPS);
}

TEST_F(WriterFaults, FilmToolSettings)
{
    runTable({"pellix settings",
              [](const std::string &) {
                  sysClearFileFaults();
                  CSettingsKey key;
                  ASSERT_EQ(key.Open("pellix"), 1);
                  ASSERT_EQ(key.SetString("LastDir", "/old", -1), 1);
              },
              [](const std::string &) {
                  CSettingsKey key;
                  return key.Open("pellix") == 1 && key.SetString("LastDir", "/new", -1) == 1;
              }},
             ALL_OPS);
}

TEST_F(WriterFaults, ViewerJobRewrite)
{
    auto prepare = [](const std::string &d) {
        vtsupport::writeFile(d + "/panel.job", fixture("job/panel.job"));
        for (const char *n : {"top.gbr", "bottom.gbr", "inner.gbr"})
            vtsupport::writeFile(d + "/" + n, "M02*\n");
    };
    runTable({"viewer job rewrite", prepare,
              [](const std::string &d) {
                  snprintf(gJobPath, sizeof gJobPath, "%s/panel.job", d.c_str());
                  snprintf(gJobDir, sizeof gJobDir, "%s", d.c_str());
                  lyrClearTable();
                  lyrClearMissingFiles();
                  jobRead();
                  gLayerTable[0].color = RGB(1, 2, 3);
                  int rc = jobWrite();
                  lyrClearTable();
                  lyrClearMissingFiles();
                  gJobPath[0] = gJobDir[0] = 0;
                  return rc == 0;
              }},
             ALL_OPS);
}

TEST_F(WriterFaults, FilmToolJobRewrite)
{
    runTable(
        {"pellix job rewrite",
         [](const std::string &d) { vtsupport::writeFile(d + "/films.job", fixture("film/job_films.job")); },
         [](const std::string &d) {
             std::string path = d + "/films.job";
             IniImage *image = flmIniLoad(path.c_str());
             if (!image) return false;
             auto filter = [](const char *section, const char *key, std::string *text) -> int {
                 if (!section || !key) return text ? 0 : 1;
                 if (text) *text += "_";  // every value changes
                 return 1;
             };
             int rc = flmIniRewrite(path.c_str(), image, filter);
             if (rc != FLM_INI_REWRITE_OK) flmIniFree(image);
             return rc == FLM_INI_REWRITE_OK;
         }},
        {SYS_FILE_WRITE, SYS_FILE_CLOSE, SYS_FILE_RENAME});
}

TEST_F(WriterFaults, TrennoxRewrite)
{
    runTable({"trennox rewrite",
              [](const std::string &d) {
                  vtsupport::writeFile(d + "/in.gbr", fixture("trennox/two_groups.gbr"));
                  vtsupport::writeFile(d + "/out.gbr", "an older rewrite\r\n");
              },
              [](const std::string &d) {
                  std::vector<std::string> args = {"velto", d + "/in.gbr", "-rewrite:" + d + "/out.gbr"};
                  std::vector<char *> argv;
                  for (std::string &a : args) argv.push_back(a.data());
                  argv.push_back(nullptr);
                  return trxMain(int(args.size()), argv.data()) == 0;
              }},
             {SYS_FILE_WRITE, SYS_FILE_CLOSE, SYS_FILE_RENAME});
}

// Runs the program in the directory (the engine writes its stream and log in the current
// one) and waits for its exit code (-1 when it did not exit normally).
int runIn(const std::string &dir, const std::vector<std::string> &argv, const std::string &out,
          const std::vector<std::string> &env)
{
    pid_t pid = vtsupport::spawnTool(argv, dir, out, env);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program's row: the faults reach it through its environment, and its fault log tells
// whether the run got as far as the call. prepare puts the inputs in place; a failed run
// must leave the directory as `expected` says (the originals and nothing else); the files
// named in ownFiles (the run's own log and stream file) are left out of the comparison.
// `message`, when given, is what every failed run must say; ops are the calls the program makes.
void programTable(const char *name, const std::string &dir, const std::vector<std::string> &argv,
                  const std::function<void()> &prepare, const Snapshot &expected,
                  const std::vector<std::string> &ownFiles = {}, const char *message = nullptr,
                  const std::vector<SysFileOp> &ops = ALL_OPS)
{
    auto seen = [&] {
        Snapshot s = snapshot(dir);
        for (const std::string &f : ownFiles) s.erase(f);
        return s;
    };
    ASSERT_EQ(access(argv[0].c_str(), X_OK), 0) << argv[0];
    vtsupport::TempDir logs("velto-program-faults-");
    ASSERT_TRUE(logs.ok());
    const std::string out = logs.file("out.txt"), log = logs.file("faults.log");
    prepare();
    ASSERT_EQ(runIn(dir, argv, out, {}), 0) << name << ": " << vtsupport::readFile(out);
    ASSERT_NE(seen(), expected) << name << " wrote nothing";
    for (SysFileOp op : ops) {
        int reached = 0;
        for (int n = 1; n < 100; n++) {
            for (const auto &e : std::filesystem::directory_iterator(dir))
                std::filesystem::remove_all(e.path());
            prepare();
            unlink(log.c_str());
            std::string fault = std::string(OP_NAMES[op]) + ":" + std::to_string(n) + ":" +
                                (n % 2 ? "disk_full" : "access_denied");
            int code = runIn(dir, argv, out, {"VELTO_FILE_FAULT=" + fault, "VELTO_FILE_FAULT_LOG=" + log});
            if (!vtsupport::exists(log)) break;
            reached = n;
            std::string row = std::string(name) + " | " + fault;
            EXPECT_NE(code, 0) << row << ": the failure is not reported";
            if (message) {
                EXPECT_NE(vtsupport::readFile(out).find(message), std::string::npos)
                    << row << ": " << vtsupport::readFile(out);
            }
            Snapshot after = seen();
            EXPECT_EQ(after, expected) << row << ": a file is left or an original changed";
            std::cout << row << " | " << (after == expected ? "as expected" : "CHANGED") << ", exit code "
                      << code << "\n";
        }
        EXPECT_GT(reached, 0) << name << " never reached a " << OP_NAMES[op];
    }
}

// By zentrap's contract a run removes the outputs of an earlier run first (a stale job would
// be taken for this run's), so the directory holds only the input, and a failed run must
// leave exactly that, with exit code 3 and "cannot write": what the read-only directory test
// of zentrap shows when it is not run as the superuser. Its outputs are derived data, written
// whole and renamed but not flushed to the disk.
TEST_F(WriterFaults, ZentrapOutputs)
{
    auto prepare = [this] { vtsupport::writeFile(dir + "/layer.gbr", fixture("zentrap/macros.gbr")); };
    prepare();
    Snapshot inputOnly = snapshot(dir);
    programTable("zentrap outputs", dir,
                 {std::string(VELTO_TEST_BIN_DIR) + "/zentrap", dir + "/layer.gbr", "-apt", dir + "/z.apt",
                  "-job", dir + "/z.job"},
                 prepare, inputOnly, {}, "zentrap: error: cannot write",
                 {SYS_FILE_WRITE, SYS_FILE_CLOSE, SYS_FILE_RENAME});
}

// The GDSII writer, likewise, removes an earlier output of the name before it translates
// (the caller must never take it for this run's): a failed run leaves the inputs and no
// GDSII file and no temporary file beside it.
TEST_F(WriterFaults, EngineGdsii)
{
    auto prepare = [this] {
        for (const char *f : {"first.job", "first.apt", "first.gbr"})
            vtsupport::writeFile(dir + "/" + f, fixture(std::string("engine/") + f));
        vtsupport::writeFile(dir + "/u.gds", "an earlier translation\n");
    };
    prepare();
    Snapshot expected = snapshot(dir);
    expected.erase("u.gds");
    std::vector<std::string> argv = {std::string(VELTO_TEST_BIN_DIR) + "/dravik",
                                     "-silent",
                                     "-batch",
                                     "-f",
                                     dir + "/first.job",
                                     "-cfg:" + dir + "/first.apt",
                                     "-out:" + dir + "/u.gds"};
    programTable("dravik GDSII", dir, argv, prepare, expected, {"u.log", "u.kdv"});
}

}  // namespace
