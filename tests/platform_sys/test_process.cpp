// Processes: the Windows command-line rules, spawning and polling the test child, full exit
// codes through the status file, reaping, module file names and file-name suffixes.
#include "platform/sys/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/sys/error.h"
#include "tests/platform_sys/proc_report.h"
#include "tests/support/test_support.h"

namespace {

using Args = std::vector<std::string>;

// A command line as one string, with the items it must split into.
struct SplitCase {
    const char *text;
    Args expected;
};

TEST(ProcessSplit, WindowsRules)
{
    // In arguments, backslashes count only before a quote: each pair gives one, and an odd one
    // left over makes the quote literal. So a\\"b c" becomes a\b c, while a\\\"b becomes a\"b.
    // Item zero follows a simpler rule in which a backslash never escapes: C:\dir\"x y" becomes
    // C:\dir\x y. Inside quotes a doubled quote gives one quote, an unclosed quote runs to the
    // end, and empty text still gives one empty item.
    const SplitCase cases[] = {
        {R"("C:\p q\v.exe" -a "b c")", {R"(C:\p q\v.exe)", "-a", "b c"}},
        {R"(p a\"b)", {"p", R"(a"b)"}},
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p "a\\"b)", {"p", R"(a\b)"}},
        {R"(p "a""b")", {"p", R"(a"b)"}},
        {R"(p "" x)", {"p", "", "x"}},
        {"p   a\tb  ", {"p", "a", "b"}},
        {R"(p a\b\c d\)", {"p", R"(a\b\c)", R"(d\)"}},
        {R"("p q"r s)", {"p qr", "s"}},
        {R"(C:\dir\"x y" z)", {R"(C:\dir\x y)", "z"}},
        {R"(p "open to the end)", {"p", "open to the end"}},
        {R"(p a"b c"d)", {"p", "ab cd"}},
        {"", {""}},
    };
    for (const SplitCase &c : cases) EXPECT_EQ(sysSplitWindowsCommandLine(c.text), c.expected) << c.text;
}

TEST(ProcessSplit, ArgumentsOnlyUseArgumentRulesForTheFirstItem)
{
    // With no program name in front, the first item already follows the backslash rules, so a\"b
    // becomes a"b.
    EXPECT_EQ(sysSplitWindowsArguments(R"(a\"b "c d")"), (Args{R"(a"b)", "c d"}));
    // Blank or null text gives no items at all, unlike the full command line, where empty text
    // gives one empty item.
    EXPECT_EQ(sysSplitWindowsArguments("   "), Args{});
    EXPECT_EQ(sysSplitWindowsArguments(nullptr), Args{});
}

TEST(ProcessQuote, RoundTripThroughTheSplitter)
{
    // The hard cases are backslashes at the end of an item that needs quotes, backslashes before a
    // quote, empty items and tabs.
    const Args vectors[] = {
        {"/usr/bin/prog"},
        {"/opt/my dir/prog", "plain", "with blank", ""},
        {"p", R"(C:\dir\)", R"(C:\dir with blank\)", R"(a\\b)"},
        {"p", R"(say "hi")", R"(\"already\")", R"(\\")", "\"", "tab\there"},
        {"p", R"(end\\)", R"(mid\"dle)", "-cfg:a b"},
    };
    for (const Args &argv : vectors) {
        std::string text;
        ASSERT_TRUE(sysQuoteWindowsCommandLine(argv, &text));
        // Item zero is put in quotes even without blanks and is copied unescaped, so the text
        // starts with the name plus two characters: 15 for the 13 of /usr/bin/prog.
        EXPECT_EQ(text.substr(0, 1 + argv[0].size() + 1), "\"" + argv[0] + "\"");
        EXPECT_EQ(sysSplitWindowsCommandLine(text.c_str()), argv) << text;
    }
}

TEST(ProcessQuote, PlainArgumentsStayAndItemZeroWithAQuoteIsRefused)
{
    EXPECT_EQ(sysQuoteWindowsArgument("-out:x.gds"), "-out:x.gds");
    // An empty argument needs its quotes, or it would vanish when the text is split again.
    EXPECT_EQ(sysQuoteWindowsArgument(""), "\"\"");
    EXPECT_EQ(sysQuoteWindowsArgument(R"(a "b")"), R"("a \"b\"")");
    std::string text = "left";
    // Item zero has no way to escape a quote, so such a name can't be written and the call fails.
    // The output is emptied as well, which is why text starts out filled.
    EXPECT_FALSE(sysQuoteWindowsCommandLine({"odd\"name", "x"}, &text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(sysQuoteWindowsCommandLine({}, &text));
}

TEST(ProcessNames, SuffixesOfProgramsAndLibraries)
{
    // One .exe suffix is dropped in either case and the rest of the name keeps its spelling;
    // a.exe.exe loses only the last one.
    const std::pair<const char *, const char *> programs[] = {
        {"zentrap.exe", "zentrap"}, {"zentrap", "zentrap"},
        {"ZENTRAP.EXE", "ZENTRAP"}, {"/bin/dir/zentrap.exe", "/bin/dir/zentrap"},
        {"a.exe.exe", "a.exe"},
    };
    for (auto &p : programs) EXPECT_EQ(sysProgramFileName(p.first), p.second) << p.first;
    // A .dll suffix is replaced by .so and a missing suffix is added, but a name that already ends
    // in .so is left alone.
    const std::pair<const char *, const char *> libraries[] = {
        {"crennik.dll", "crennik.so"}, {"crennik", "crennik.so"},         {"CRENNIK.DLL", "CRENNIK.so"},
        {"crennik.so", "crennik.so"},  {"/x/molvek.dll", "/x/molvek.so"},
    };
    for (auto &l : libraries) EXPECT_EQ(sysLibraryFileName(l.first), l.second) << l.first;
}

// ---- the test child --------------------------------------------------------------------------

const char *childPath() { return VELTO_TEST_CHILD; }

// Spawns the child with the given extra arguments and waits for it.
int spawnAndWait(const Args &extra, LONG *code, const char *workDir = nullptr)
{
    Args argv = {childPath()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    DWORD pid = 0;
    // The value -100 marks a child that never started, so a caller expecting 1 from the wait fails
    // on it too.
    if (!sysSpawnProcess(childPath(), argv, workDir, &pid)) return -100;
    int r = sysWaitProcess(pid, code);
    // The release comes after the wait because the pid is no longer accepted by the process calls
    // once it is released.
    sysReleaseProcess(pid);
    return r;
}

TEST(ProcessSpawn, FullExitCodesArriveWhole)
{
    // An ordinary wait status holds only the low 8 bits of an exit code: 256 would arrive as 0 and
    // STILL_ACTIVE (259) as 3. These values check that the whole number gets through, negative
    // ones included.
    const LONG codes[] = {0, 3, 255, 256, STILL_ACTIVE, 19190, -1, -56, INT_MIN};
    for (LONG code : codes) {
        for (const char *how : {"--exit", "--return"}) {
            // A starting value that is in none of the cases shows that the wait really stored a
            // code.
            LONG got = 12345;
            ASSERT_EQ(spawnAndWait({how, std::to_string(code)}, &got), 1) << how << code;
            EXPECT_EQ(got, code) << how << " " << code;
        }
    }
}

TEST(ProcessSpawn, OtherProgramsGiveTheSignExtendedStatus)
{
    struct Case {
        const char *script;
        // The shell writes no full code, so only the low byte of the status is left and it is read
        // as signed: 200 - 256 = -56, while 5 stays 5. Death by signal 9 counts as 128 + 9 = 137,
        // which gives -119.
        LONG expected;
    } cases[] = {{"exit 200", -56}, {"exit 5", 5}, {"exit 0", 0}, {"kill -9 $$", -119}};
    for (const Case &c : cases) {
        DWORD pid = 0;
        ASSERT_TRUE(sysSpawnProcess("/bin/sh", {"/bin/sh", "-c", c.script}, nullptr, &pid));
        LONG got = 777;
        EXPECT_EQ(sysWaitProcess(pid, &got), 1);
        EXPECT_EQ(got, c.expected) << c.script;
        sysReleaseProcess(pid);
    }
}

TEST(ProcessSpawn, ExitCode259IsToldApartFromRunning)
{
    DWORD pid = 0;
    ASSERT_TRUE(
        sysSpawnProcess(childPath(), {childPath(), "--sleep", "300", "--exit", "259"}, nullptr, &pid));
    // While the child runs, the poll returns 0 and leaves code as it was. Callers must go by the
    // return value, since a code of 259 is also a valid exit code.
    LONG code = -7;
    EXPECT_EQ(sysPollProcess(pid, &code), 0);  // still sleeping
    EXPECT_EQ(code, -7);
    EXPECT_EQ(sysWaitProcess(pid, &code), 1);
    EXPECT_EQ(code, STILL_ACTIVE);
    // Clearing the code makes the second poll store it again, which shows that the result is kept
    // until the release.
    code = 0;
    EXPECT_EQ(sysPollProcess(pid, &code), 1);  // asked again: same answer
    EXPECT_EQ(code, STILL_ACTIVE);
    sysReleaseProcess(pid);
    // Once released, the pid is unknown to the poll even though its result had been read before.
    EXPECT_EQ(sysPollProcess(pid, &code), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(ProcessSpawn, ArgumentsWorkingDirectoryAndEnvironment)
{
    vtsupport::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string out = dir.file("report.txt");
    std::string work = dir.file("work dir");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    // The variable is set before the spawn so that the child inherits it, and removed afterwards
    // so that later tests don't.
    setenv("VELTO_TEST_MARK", "mark 42", 1);
    LONG code = 1;
    // A blank, quotes, an empty item and a trailing backslash are the items most easily damaged
    // when a vector is turned into text and back.
    Args extra = {"--out", out, "with blank", R"(say "hi")", "", R"(back\slash\)"};
    ASSERT_EQ(spawnAndWait(extra, &code, work.c_str()), 1);
    unsetenv("VELTO_TEST_MARK");
    EXPECT_EQ(code, 0);
    ChildReport r = childReadReport(out);
    ASSERT_TRUE(r.ok);
    char real[PATH_MAX];
    // The child reports its directory with links resolved, so the expected path has to be resolved
    // too.
    ASSERT_NE(realpath(work.c_str(), real), nullptr);
    EXPECT_EQ(r.cwd, real);
    Args expected = {childPath()};
    expected.insert(expected.end(), extra.begin(), extra.end());
    EXPECT_EQ(r.argv, expected);
    // The single string the child sees must split back into the same vector it was started with.
    EXPECT_EQ(sysSplitWindowsCommandLine(r.commandLine.c_str()), expected) << r.commandLine;
    EXPECT_EQ(r.mark, "mark 42");
    EXPECT_EQ(r.statusFileAfterInit, "<unset>");  // not passed on to grandchildren
}

TEST(ProcessSpawn, StatusFileIsPrivateAndRemovedAfterReading)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    LONG code = 0;
    // The code 19190 does not fit in 8 bits, so it can only arrive through the status file, which
    // proves that the file was used.
    ASSERT_EQ(spawnAndWait({"--out", out, "--exit", "19190"}, &code), 1);
    EXPECT_EQ(code, 19190);
    ChildReport r = childReadReport(out);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.statusFileInitial.front(), '/') << r.statusFileInitial;
    struct stat st;
    // lstat does not follow links, so even a dangling link left at that name would be noticed.
    EXPECT_NE(lstat(r.statusFileInitial.c_str(), &st), 0) << "status file left behind";
    // The file is gone by now, so privacy is checked on its directory: a real directory with mode
    // 0700, owned by this user.
    std::string statusDir = r.statusFileInitial.substr(0, r.statusFileInitial.rfind('/'));
    ASSERT_EQ(lstat(statusDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST(ProcessSpawn, StartFailuresGiveWin32Codes)
{
    vtsupport::TempDir dir;
    std::string plain = dir.file("not-executable");
    // fopen creates the file without execute permission, which makes the start fail with
    // ERROR_ACCESS_DENIED.
    FILE *f = fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A missing working directory has its own code, ERROR_DIRECTORY, so it isn't mistaken for a
    // missing program. A directory given as the program counts as access denied.
    struct Case {
        std::string program;
        const char *workDir;
        DWORD code;
    } cases[] = {
        {dir.path() + "/missing-program", nullptr, ERROR_FILE_NOT_FOUND},
        {plain, nullptr, ERROR_ACCESS_DENIED},
        {dir.path(), nullptr, ERROR_ACCESS_DENIED},
        {childPath(), "/nonexistent-dir-of-hproc", ERROR_DIRECTORY},
        {"", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        // A failed start must leave the caller's pid untouched, so it begins with a recognisable
        // value.
        DWORD pid = 4242;
        // The error is cleared for each case so that a code from the case before can't pass for
        // this one.
        SetLastError(0);
        EXPECT_FALSE(sysSpawnProcess(c.program.c_str(), {c.program}, c.workDir, &pid)) << c.program;
        EXPECT_EQ(GetLastError(), c.code) << c.program;
        EXPECT_EQ(pid, 4242u);
    }
}

TEST(ProcessSpawn, RelativeProgramIsFoundFromTheCallersDirectory)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    // The child's path is cut at its last slash: the test moves into the first part and starts the
    // second as a relative name.
    std::string childDir = std::string(childPath()).substr(0, std::string(childPath()).rfind('/'));
    std::string childName = std::string(childPath()).substr(childDir.size() + 1);
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(childDir.c_str()), 0);
    DWORD pid = 0;
    // The child is to run in another directory, where its own name does not exist. The start works
    // only if the name is resolved against the caller's directory.
    BOOL started = sysSpawnProcess(childName.c_str(), {childName, "--out", out}, dir.path().c_str(), &pid);
    // The old directory is restored before the result is checked, because a failed assertion
    // leaves the test at once and later tests would run in the wrong place.
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_TRUE(started);
    LONG code = -1;
    EXPECT_EQ(sysWaitProcess(pid, &code), 1);
    sysReleaseProcess(pid);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(childReadReport(out).ok);
}

TEST(ProcessReaper, ReleasedChildrenAreReaped)
{
    DWORD pids[3] = {};
    for (DWORD &pid : pids) {
        ASSERT_TRUE(sysSpawnProcess(childPath(), {childPath(), "--sleep", "150"}, nullptr, &pid));
        // Releasing gives up the pid for polling but does not stop the child, so it must be reaped
        // later without any further call from here.
        sysReleaseProcess(pid);
        EXPECT_NE(procStateOf(int(pid)), 0);  // released, not killed: still there
    }
    for (DWORD pid : pids) {
        char state = procStateOf(int(pid));
        // A state of 0 means the process is gone, zombie entry included. The wait is bounded at
        // 500 rounds of 10 ms, about 5 seconds per child.
        for (int i = 0; i < 500 && state != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            state = procStateOf(int(pid));
        }
        EXPECT_EQ(state, 0) << "pid " << pid << " left in state " << state;
    }
}

TEST(ProcessReaper, ReleasingAnEndedChildReapsItAtOnce)
{
    DWORD pid = 0;
    ASSERT_TRUE(sysSpawnProcess(childPath(), {childPath()}, nullptr, &pid));
    // State Z is a child that has ended but has not been reaped. Waiting for it first makes sure
    // the release meets a finished child.
    for (int i = 0; i < 500 && procStateOf(int(pid)) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(procStateOf(int(pid)), 'Z');  // ended, not polled by anyone
    sysReleaseProcess(pid);
    // There is no waiting loop here: the release itself must have reaped the child before it
    // returned.
    EXPECT_EQ(procStateOf(int(pid)), 0);
}

// ---- WinExec ---------------------------------------------------------------------------------

// Processes of ours whose command line holds the marker argument (zombies included).
int childrenWithMarker(const std::string &marker)
{
    int n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only directories with all-digit names in /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        // A process can end between the listing and the read, so an unreadable entry is skipped.
        if (!std::getline(stat, line)) continue;
        // The program name stands in parentheses and may itself contain blanks or a closing one,
        // so the fields are counted from the last one. For "12 (a) b) S 7" the rest is "S 7":
        // state S, parent 7.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state;
        int ppid = 0;
        rest >> state >> ppid;
        // Only direct children of the test program count.
        if (ppid != getpid()) continue;
        std::ifstream cmd(entry.path() / "cmdline", std::ios::binary);
        // The items are separated by zero bytes, so the file is read whole into a string, which
        // can hold them and still be searched.
        std::string all((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        // A zombie has no command line left; it is counted by the marker's absence too.
        if (all.find(marker) != std::string::npos || (state == 'Z' && all.empty())) ++n;
    }
    return n;
}

// Polls a condition every 10 ms for about 5 seconds, with one last try after the final sleep. It
// is needed because WinExec returns without waiting for the child.
bool waitUntil(const std::function<bool()> &done)
{
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(ProcessWinExec, TextIsSplitIntoTheVectorAndTheChildIsReaped)
{
    vtsupport::TempDir dir;
    // The blank in the file name means the path only arrives whole if the quotes in the text are
    // respected.
    std::string out = dir.file("re port.txt");
    // The process id in the marker keeps children of another run of these tests from being
    // counted.
    std::string marker = "winexec-marker-" + std::to_string(getpid());
    std::string text =
        std::string("\"") + childPath() + "\" --out \"" + out + "\" \"a b\" say\\\"hi " + marker;
    // WinExec reports success by a value above 31 and failure by a small error code; 33 is the
    // success value here.
    EXPECT_EQ(WinExec(text.c_str(), 1), 33u);
    ASSERT_TRUE(waitUntil([&] { return childReadReport(out).ok; }));
    EXPECT_EQ(childReadReport(out).argv, sysSplitWindowsCommandLine(text.c_str()));
    // The count covers zombies too, so it falls to 0 only after the ended child has been reaped.
    EXPECT_TRUE(waitUntil([&] { return childrenWithMarker(marker) == 0; })) << "the child was not reaped";
}

TEST(ProcessWinExec, VectorItemsArriveWhole)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    // Quotes, a dollar sign, a trailing backslash and an item of nothing but blanks would be
    // changed by a shell or a careless split; given as a vector they must arrive as they are.
    Args argv = {childPath(), "--out", out, R"(a "quoted" $R path\)", "  "};
    EXPECT_EQ(sysWinExecArgv(argv), 33u);
    ASSERT_TRUE(waitUntil([&] { return childReadReport(out).ok; }));
    EXPECT_EQ(childReadReport(out).argv, argv);
}

TEST(ProcessWinExec, StartFailuresGiveTheWinExecCodes)
{
    vtsupport::TempDir dir;
    std::string plain = dir.file("plain-file");
    FILE *f = fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a program\n", f);
    fclose(f);
    // With the execute bit set, the start fails because of the content and not because of
    // permissions. The other file covers the missing bit.
    ASSERT_EQ(chmod(plain.c_str(), 0700), 0);
    std::string script = dir.file("no-exec-bit");
    f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A missing file gives 2 and a missing directory on the way to it gives 3. Anything that
    // exists but can't be run gives 11, whether it has the wrong content, no execute bit or is a
    // directory. Empty or blank text names no program and counts as not found.
    struct Case {
        std::string text;
        UINT code;
    } cases[] = {
        {"", 2},
        {"   ", 2},
        {"\"" + dir.path() + "/missing\" x", 2},
        {"\"" + dir.path() + "/no-such-dir/prog\"", 3},
        {"\"" + plain + "\"", 11},
        {"\"" + script + "\"", 11},
        {"\"" + dir.path() + "\"", 11},
        {"no-such-program-of-the-process-tests", 2},
    };
    for (const Case &c : cases) EXPECT_EQ(WinExec(c.text.c_str(), 1), c.code) << c.text;
}

TEST(ProcessWinExec, BareNameIsLookedUpAlongPath)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    std::string child = childPath();
    std::string childDir = child.substr(0, child.rfind('/'));
    std::string name = child.substr(childDir.size() + 1);
    const char *old = getenv("PATH");
    // The old value is copied because the pointer from getenv may not survive the setenv below.
    std::string saved = old ? old : "";
    // A directory that doesn't exist comes first, so the search has to carry on past it to find
    // the child.
    setenv("PATH", ("/nonexistent-dir-of-hproc:" + childDir).c_str(), 1);
    UINT rc = WinExec((name + " --out \"" + out + "\"").c_str(), 1);
    // PATH is put back before any check that could end the test early.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(rc, 33u);
    ASSERT_TRUE(waitUntil([&] { return childReadReport(out).ok; }));
    // The child's item zero is the bare name as it was typed, not the full path found along PATH.
    EXPECT_EQ(childReadReport(out).argv, (Args{name, "--out", out}));
}

TEST(ProcessSelf, ModuleFileNameOfTheProgram)
{
    char exe[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free and the zero is written by hand.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    char buf[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameA(HMODULE(), buf, sizeof buf), DWORD(n));
    EXPECT_STREQ(buf, exe);
    char small[5];
    SetLastError(0);
    // A buffer that is too small gets as much as fits and is still terminated: 4 characters and
    // the zero for a size of 5. The return value is then the buffer size, not the length, and the
    // last error tells that the name was cut.
    EXPECT_EQ(GetModuleFileNameA(HMODULE(), small, sizeof small), 5u);
    EXPECT_EQ(std::string(small), std::string(exe, 4));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST(ProcessSelf, CommandLineOfAProgramWithoutInit)
{
    // The test program never called sysInitProcess: its vector comes from /proc.
    std::vector<std::string> argv = sysSplitWindowsCommandLine(GetCommandLineA());
    ASSERT_FALSE(argv.empty());
    // Item zero is quoted even when its path has no blanks.
    EXPECT_EQ(GetCommandLineA()[0], '"');
    // Items in /proc/self/cmdline end with a zero byte, so reading up to the first one gives
    // exactly item zero to compare with.
    std::string proc0;
    FILE *f = fopen("/proc/self/cmdline", "rb");
    ASSERT_NE(f, nullptr);
    int c;
    while ((c = fgetc(f)) != EOF && c != '\0') proc0.push_back(char(c));
    fclose(f);
    EXPECT_EQ(argv[0], proc0);
}

}  // namespace
