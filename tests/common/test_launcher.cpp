// Program launcher against the test child, the viewer's own splitters on the child's command
// line, and the launcher module's non-window helpers.
#include "common/launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/sys/error.h"
#include "platform/sys/process.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/platform_sys/proc_report.h"
#include "tests/support/termination.h"
#include "tests/support/test_support.h"

namespace {

using Args = std::vector<std::string>;

// Path of the child program, which the build supplies. Being a std::string, it can be joined with
// a blank and the arguments to form the command line that gCommandLine must hold.
const std::string CHILD = VELTO_TEST_CHILD;

// One recorded call of the message box hook. The texts are copied into strings, so they can be
// compared after the hook has returned.
struct Box {
    std::string text, caption;
    UINT type;
};

// Records every message box of the test; a box nobody expected fails the test at the end
// unless the test takes it.
class BoxRecorder {
public:
    // Installs a hook that stores the call and answers IDOK, and keeps the hook that was there
    // before. The lambda holds this object's address, so a recorder must stay where it was built
    // until its destructor puts the old hook back.
    BoxRecorder()
    {
        saved_ = sysSetMessageBoxHook([this](HWND, const char *text, const char *caption, UINT type) {
            boxes.push_back({text, caption, type});
            return IDOK;
        });
    }
    ~BoxRecorder() { sysSetMessageBoxHook(saved_); }
    std::vector<Box> boxes;

private:
    SysMessageBoxHook saved_;
};

// Takes the expected message from the platform itself, so the tests depend on no particular
// wording. A code without a text gives "", which would compare equal to an empty box text;
// MissingProgram therefore also checks that its text is not empty.
std::string systemText(DWORD code)
{
    char buf[512];
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buf, sizeof buf, nullptr) ? buf : "";
}

// ---- runProgram --------------------------------------------------------------------------

TEST(RunProgram, WaitingGivesTheFullExitCode)
{
    BoxRecorder boxes;
    // The values above 255 need more than an eight-bit status: STILL_ACTIVE is 259, whose low byte
    // is 3, the same as the plain code before it. STILL_ACTIVE is also what Windows reports for a
    // running process, so a wait that only compared the exit code would never end on it.
    const LONG codes[] = {0, 3, STILL_ACTIVE, 19190, -1};
    for (LONG code : codes) {
        std::string args = "--exit " + std::to_string(code);
        // 4711 is not among the codes, so a result that was never written cannot pass as the
        // child's code.
        LONG got = 4711;
        DWORD pid = 0;
        EXPECT_EQ(runProgram(HWND(), CHILD.c_str(), nullptr, args.c_str(), &got, 1, &pid), 1);
        EXPECT_EQ(got, code);
        EXPECT_NE(pid, 0u);
        EXPECT_STREQ(gCommandLine, (CHILD + " " + args).c_str());
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

// With 0 for the wait argument, runProgram reports the pid but leaves the exit code variable
// alone. The test never waits for the child itself, so its disappearance has to come from the
// launcher's side.
TEST(RunProgram, WithoutWaitingReturnsAtOnceAndTheChildIsReaped)
{
    LONG code = 4711;
    DWORD pid = 0;
    ASSERT_EQ(runProgram(HWND(), CHILD.c_str(), nullptr, "--sleep 300 --exit 7", &code, 0, &pid), 1);
    EXPECT_EQ(code, 4711);
    ASSERT_NE(pid, 0u);
    // State 0 stands for a process that no longer exists, and 'Z' for one that has ended but has
    // not been reaped.
    char state = procStateOf(int(pid));
    EXPECT_TRUE(state != 0 && state != 'Z') << "child not running right after the start: " << state;
    // Polls for up to 500 times 10 ms, about five seconds. Only state 0 ends the loop early, so a
    // child left as a zombie keeps it going and fails the check below.
    for (int i = 0; i < 500 && state != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        state = procStateOf(int(pid));
    }
    EXPECT_EQ(state, 0) << "child left as " << state;
    // Checked again after the child has gone: its 7 must not find its way into the caller's
    // variable later on.
    EXPECT_EQ(code, 4711);
}

// A program other than the test child only has the eight-bit exit status. It is read as a signed
// byte, so 200 becomes 200 - 256 = -56.
TEST(RunProgram, OtherProgramsGiveTheSignExtendedEightBitStatus)
{
    LONG code = 0;
    // An argument vector for /bin/sh, not a text run by a shell of ours.
    ASSERT_EQ(runProgram(HWND(), "/bin/sh", nullptr, "-c \"exit 200\"", &code, 1, nullptr), 1);
    EXPECT_EQ(code, -56);
}

TEST(RunProgram, MissingProgramShowsTheSystemTextCaptionedWithThePath)
{
    vtsupport::TempDir dir;
    std::string missing = dir.path() + "/no such program";
    BoxRecorder boxes;
    LONG code = 0;
    // The preset 99 shows that a failed start leaves the pid variable untouched, while the exit
    // code variable receives the error code.
    DWORD pid = 99;
    EXPECT_EQ(runProgram(HWND(), missing.c_str(), nullptr, "-x", &code, 1, &pid), -1);
    EXPECT_EQ(code, LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(pid, 99u);
    // An ASSERT, because the following lines index the first box and would read past the end of an
    // empty vector.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, missing);
    EXPECT_FALSE(boxes.boxes[0].text.empty());
    EXPECT_EQ(boxes.boxes[0].text, systemText(ERROR_FILE_NOT_FOUND));
    // The type also carries button bits, so only the icon part is compared.
    EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONERROR);
}

// Each row gives a program, a working directory and arguments that must be refused before a child
// runs, with the error code expected in the exit code variable. In every row the box shows the
// system text for that code, captioned with the program.
TEST(RunProgram, RefusedStartsReportTheirCodes)
{
    vtsupport::TempDir dir;
    // Nothing creates this file, yet the expected code is ERROR_INVALID_NAME and not a missing
    // file: the quote in the name decides first.
    std::string quoted = dir.path() + "/odd\"name";
    // The arguments alone already have the maximum length, so the program path and the blank in
    // front of them take the command line over it. The string must outlive the table, which keeps
    // only its c_str() pointer.
    std::string longArgs(LAUNCH_COMMAND_LINE_MAX, 'a');
    struct Case {
        std::string program;
        const char *workDir;
        const char *args;
        DWORD code;
    } cases[] = {
        {quoted, nullptr, "", ERROR_INVALID_NAME},
        {CHILD, nullptr, longArgs.c_str(), ERROR_FILENAME_EXCED_RANGE},
        {CHILD, "/nonexistent-dir-of-hproc", "", ERROR_DIRECTORY},
        {dir.path(), nullptr, "", ERROR_ACCESS_DENIED},
    };
    for (const Case &c : cases) {
        // A new recorder for each row, so the count of one box applies to this refusal alone.
        BoxRecorder boxes;
        LONG code = 0;
        EXPECT_EQ(runProgram(HWND(), c.program.c_str(), c.workDir, c.args, &code, 1, nullptr), -1)
            << c.program;
        EXPECT_EQ(code, LONG(c.code)) << c.program;
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, c.program);
        EXPECT_EQ(boxes.boxes[0].text, systemText(c.code));
    }
}

TEST(RunProgram, ArgumentsWithBlanksAndQuotesArriveIntact)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    std::string args = "--out \"" + out + "\" \"with blank\" \"say \\\"hi\\\"\" plain \"\" tail\\";
    LONG code = -5;
    ASSERT_EQ(runProgram(HWND(), CHILD.c_str(), nullptr, args.c_str(), &code, 1, nullptr), 1);
    EXPECT_EQ(code, 0);
    ChildReport r = childReadReport(out);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.argv, (Args{CHILD, "--out", out, "with blank", "say \"hi\"", "plain", "", "tail\\"}));
    // gCommandLine keeps the arguments as the caller wrote them, quotes and backslashes included,
    // and not a text rebuilt from the split items.
    EXPECT_STREQ(gCommandLine, (CHILD + " " + args).c_str());
}

TEST(RunProgram, WorkingDirectoryIsHonoured)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    std::string work = dir.file("work");
    ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
    char real[PATH_MAX], cwd[PATH_MAX];
    // The child's report is compared with the resolved path, because a current directory is
    // reported without symbolic links and the temporary directory may be reached through one.
    ASSERT_NE(realpath(work.c_str(), real), nullptr);
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string args = "--out " + out;
    LONG code = -5;
    ASSERT_EQ(runProgram(HWND(), CHILD.c_str(), work.c_str(), args.c_str(), &code, 1, nullptr), 1);
    EXPECT_EQ(childReadReport(out).cwd, real);
    // A null working directory means the child inherits the caller's. Both runs write to the same
    // report file, so the first report is read before this start.
    ASSERT_EQ(runProgram(HWND(), CHILD.c_str(), nullptr, args.c_str(), &code, 1, nullptr), 1);
    EXPECT_EQ(childReadReport(out).cwd, cwd);
}

// countPump is a plain function without a context argument, so what it sees goes into these
// globals. Tests reset the counter before each run they measure.
HWND gPumped;
int gPumpCalls;
void countPump(HWND window)
{
    gPumped = window;
    ++gPumpCalls;
}

TEST(RunProgram, TheKeptAliveWindowIsPumpedWhileWaiting)
{
    EXPECT_EQ(gRunProgramPumpHook, &uiPumpWindow);  // the window layer's pump by default
    // The hook is global and would stay changed for later tests, so it is restored on the last
    // line. All checks in between are EXPECTs, which do not leave the function and so cannot skip
    // the restore.
    auto saved = gRunProgramPumpHook;
    gRunProgramPumpHook = countPump;
    gPumpCalls = 0;
    LONG code = 0;
    // No window has this handle; it only has to arrive at countPump unchanged.
    EXPECT_EQ(runProgram(HWND(0x10005u), CHILD.c_str(), nullptr, "--sleep 100", &code, 1, nullptr), 1);
    // More than one call shows that the wait pumps repeatedly, not just once at the start.
    EXPECT_GT(gPumpCalls, 1);
    EXPECT_TRUE(gPumped == HWND(0x10005u));
    gPumpCalls = 0;
    // Without a window to keep alive there is nothing to pump, so the hook must not be called at
    // all.
    EXPECT_EQ(runProgram(HWND(), CHILD.c_str(), nullptr, "--sleep 20", &code, 1, nullptr), 1);
    EXPECT_EQ(gPumpCalls, 0);
    gRunProgramPumpHook = saved;
}

// A real window kept alive: its messages are delivered while the child still runs, and the
// messages of other windows stay queued.
DWORD gWaitPid;
std::vector<std::pair<WPARAM, char>> gDelivered;  // wParam, state of the child at delivery

// A separate variable rather than an entry in gDelivered, since the end of the session comes from
// a signal and not from a message posted by the test.
char gStateAtEndSession;  // state of the child when the end of the session came

// Samples the state of the child inside the message handler. Looking it up after runProgram has
// returned could not tell delivery during the wait from delivery after it.
LRESULT keepAliveProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_USER + 7) {
        gDelivered.push_back({w, procStateOf(int(gWaitPid))});
        return 0;
    }
    if (m == WM_QUERYENDSESSION) {
        gStateAtEndSession = procStateOf(int(gWaitPid));
        return FALSE;  // refused: the test's process lives on
    }
    return DefWindowProcA(h, m, w, l);
}

// Registers the window class for each test and removes it again, so the tests share no class or
// window. Windows from makeWindow are destroyed by the fixture.
class RunProgramWindow : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = keepAliveProc;
        wc.lpszClassName = "LaunchKeepAlive";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override
    {
        // The windows go first, because a class cannot be unregistered while windows of it exist.
        // IsWindow skips handles that are null or already destroyed.
        for (HWND w : made_)
            if (IsWindow(w)) DestroyWindow(w);
        UnregisterClassA("LaunchKeepAlive", HINSTANCE());
        TdTest::TearDown();
    }
    HWND makeWindow(const char *title)
    {
        HWND w = CreateWindowExA(0, "LaunchKeepAlive", title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, HWND(),
                                 HMENU(), HINSTANCE(), nullptr);
        // The handle is stored even if creation failed; the tests assert it afterwards, and
        // TearDown skips a null one.
        made_.push_back(w);
        return w;
    }

private:
    std::vector<HWND> made_;
};

TEST_F(RunProgramWindow, KeptAliveWindowIsServedWhileTheChildRuns)
{
    HWND kept = makeWindow("kept");
    HWND other = makeWindow("other");
    ASSERT_TRUE(kept);
    ASSERT_TRUE(other);
    gDelivered.clear();
    gWaitPid = 0;
    // Both messages are queued before the child starts, so they are waiting when the pump first
    // runs. The values 1 and 2 tell the two windows apart.
    PostMessageA(kept, WM_USER + 7, 1, 0);
    PostMessageA(other, WM_USER + 7, 2, 0);
    LONG code = -5;
    // The pid goes straight into gWaitPid, which keepAliveProc reads during the wait. This needs
    // runProgram to store the pid before it starts pumping; stored only on return, the handler
    // would look up process 0.
    ASSERT_EQ(runProgram(kept, CHILD.c_str(), nullptr, "--sleep 100 --exit 3", &code, 1, &gWaitPid), 1);
    EXPECT_EQ(code, 3);
    ASSERT_EQ(gDelivered.size(), 1u);
    EXPECT_EQ(gDelivered[0].first, WPARAM(1));
    EXPECT_NE(gDelivered[0].second, 0) << "delivered only after the child had gone";
    MSG m;
    // The other window's message must still be queued after the wait. PM_REMOVE takes it out so
    // that it does not linger.
    ASSERT_TRUE(PeekMessageA(&m, other, WM_USER + 7, WM_USER + 7, PM_REMOVE));
    EXPECT_EQ(m.wParam, WPARAM(2));
}

// A termination signal while the program waits for a child: the kept-alive window's pump
// serves it as the end of the session while the child still runs.
TEST_F(RunProgramWindow, ATerminationSignalIsServedWhileTheChildRuns)
{
    // Has to come before raise: the default action of SIGTERM would end the test process.
    vtsupport::takeTerminationSignals();
    HWND kept = makeWindow("kept");
    ASSERT_TRUE(kept);
    // The '-' means that no end of session was seen. It differs from 0, which stands for a child
    // already gone, so the checks below can tell the failures apart.
    gStateAtEndSession = '-';
    gWaitPid = 0;
    // Raised before the child starts, so the request is already pending when the wait begins
    // pumping.
    raise(SIGTERM);
    LONG code = -5;
    ASSERT_EQ(runProgram(kept, CHILD.c_str(), nullptr, "--sleep 1000 --exit 3", &code, 1, &gWaitPid), 1);
    EXPECT_EQ(code, 3);
    EXPECT_NE(gStateAtEndSession, '-') << "the end of the session never came";
    EXPECT_NE(gStateAtEndSession, 0) << "it came only after the child had gone";
    EXPECT_NE(gStateAtEndSession, 'Z') << "it came only after the child had ended";
}

// The child's GetCommandLineA seen by the viewer's own splitters gives the original items
// wherever the Windows text would give them to those splitters.
TEST(RunProgram, ChildCommandLineThroughTheViewersSplitters)
{
    vtsupport::TempDir dir;
    std::string out = dir.file("report.txt");
    std::string spaced = dir.file("my dir");
    ASSERT_EQ(mkdir(spaced.c_str(), 0700), 0);
    // A link to the child whose path has a blank in its directory and in its name, so the program
    // part of the command line needs quotes too. The child must report the link as its first
    // argument, not the target.
    std::string link = dir.file("my dir/velto child");
    ASSERT_EQ(symlink(CHILD.c_str(), link.c_str()), 0);
    std::string args = "--out " + out + " alpha \"b c\" -cfg:x.cfg \"last item\"";
    LONG code = -5;
    ASSERT_EQ(runProgram(HWND(), link.c_str(), nullptr, args.c_str(), &code, 1, nullptr), 1);
    ChildReport r = childReadReport(out);
    ASSERT_TRUE(r.ok);
    Args expected = {link, "--out", out, "alpha", "b c", "-cfg:x.cfg", "last item"};
    EXPECT_EQ(r.argv, expected);

    for (int wrapped = 0; wrapped < 2; ++wrapped) {
        // wrapped: the form ""path"" rest, which strSplitCommandLine also takes.
        std::string text = r.commandLine;
        // The first link.size() + 2 characters are the path with its own pair of quotes. For a
        // path of 3 characters that is 5, and "a b" rest becomes ""a b"" rest.
        if (wrapped) text = "\"" + text.substr(0, link.size() + 2) + "\"" + text.substr(link.size() + 2);
        // The splitters take a writable, null-terminated buffer, so each call gets its own copy
        // and r.commandLine stays as the child reported it.
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back('\0');
        char *items[32];
        int n = strSplitCommandLine(buf.data(), items, 32);
        Args got(items, items + n);
        EXPECT_EQ(got, expected) << text;
    }
    std::vector<char> buf(r.commandLine.begin(), r.commandLine.end());
    buf.push_back('\0');
    char *items[32];
    // The second splitter gets only the plain form and must give the same seven items, without the
    // quotes.
    int n = strSplitQuoted(buf.data(), items, 32);
    EXPECT_EQ(Args(items, items + n), expected) << r.commandLine;
}

// ---- versions -----------------------------------------------------------------------------

TEST(Version, KindAndVersionQueries)
{
    EXPECT_EQ(verGetOsKind(), 4);
    ProductVersion v{11, 22};
    // A recognisable handle, like the 11 and 22 above it: both product version queries return 0
    // and must leave the caller's values as they were.
    HGLOBAL block(0x1234u);
    EXPECT_EQ(verGetProductVersion(CHILD.c_str(), &v, &block), 0);
    EXPECT_EQ(v.high, 11u);
    EXPECT_TRUE(block == HGLOBAL(0x1234u));
    EXPECT_EQ(verGetModuleProductVersion(HINSTANCE(), &v, nullptr), 0);
    // The major version is in the high word and the minor in the low word, so 4.72 is 4 * 65536 +
    // 72 = 262216. The name works with and without its extension.
    EXPECT_EQ(verGetDllVersion("velto_testlib"), (4u << 16) | 72u);
    EXPECT_EQ(verGetDllVersion("velto_testlib.dll"), (4u << 16) | 72u);
    // A library that cannot be loaded and one without a version function both give 0, so callers
    // cannot tell these cases apart.
    EXPECT_EQ(verGetDllVersion("no_such_library_hproc"), 0u);
    EXPECT_EQ(verGetDllVersion("libplatform"), 0u);  // loads, but has no version function
}

// ---- scrolling ----------------------------------------------------------------------------

TEST(ScrollPosition, MaximumHundredPageTen)
{
    struct Case {
        DWORD request;
        int position;
        int expected;
    } cases[] = {
        {0, 0, 0},   {0, 5, 4},   {1, 91, 91}, {1, 90, 91}, {2, 5, 0},   {2, 50, 40},
        {3, 85, 91}, {3, 10, 20}, {6, 57, 0},  {7, 3, 91},  {9, 33, 33}, {8, 33, 33},
    };
    for (const Case &c : cases) {
        // The pending mark is a global that outlives a call; a leftover 1 would make the row with
        // code 8 take over the thumb value.
        gScrollThumbPending = 0;
        int pos = c.position, thumb = -1;
        uiScrollPosition(c.request, HWND(), &pos, &thumb, 10, 100);
        EXPECT_EQ(pos, c.expected) << "code " << c.request << " from " << c.position;
    }
}

TEST(ScrollPosition, ThumbIsRememberedUntilEndScroll)
{
    for (DWORD code : {4u, 5u}) {
        gScrollThumbPending = 0;
        int pos = 12, thumb = 0;
        // Thumb requests carry the position in the high word, here 40. It goes to thumb and sets
        // the pending mark, while pos stays 12 until code 8 applies it.
        uiScrollPosition(code | (40u << 16), HWND(), &pos, &thumb, 10, 100);
        EXPECT_EQ(pos, 12);
        EXPECT_EQ(thumb, 40);
        EXPECT_EQ(gScrollThumbPending, 1);
        uiScrollPosition(8, HWND(), &pos, &thumb, 10, 100);
        EXPECT_EQ(pos, 40);
        EXPECT_EQ(gScrollThumbPending, 0);
        pos = 12;
        uiScrollPosition(8, HWND(), &pos, &thumb, 10, 100);  // nothing pending any more
        EXPECT_EQ(pos, 12);
    }
}

// ---- 8.3 checks -----------------------------------------------------------------------------

TEST(Names83, SplitComponents)
{
    struct Case {
        const char *path;
        int n;
        Args expected;
    } cases[] = {
        {"a/b/c", 10, {"b", "c"}},   {"abc", 10, {"abc"}},
        {"/x/", 10, {"x", ""}},      {"C:\\JOBS\\A.GBR", 10, {"JOBS", "A.GBR"}},
        {"/a/b/c/d", 4, {"a", "b"}}, {"/a/b", 2, {}},
    };
    for (const Case &c : cases) {
        std::vector<char> buf(c.path, c.path + strlen(c.path) + 1);
        char *items[16];
        // Fills the array with a non-null value, so the null expected after the last item must
        // have been written by the call.
        for (char *&p : items) p = reinterpret_cast<char *>(1);
        int n = pathSplitComponents(buf.data(), items, c.n);
        ASSERT_EQ(n, int(c.expected.size())) << c.path;
        EXPECT_EQ(Args(items, items + n), c.expected) << c.path;
        EXPECT_EQ(items[n], nullptr) << c.path;
    }
}

TEST(Names83, NamesAndPaths)
{
    // Up to eight characters, then optionally a dot and one to three more. A dot with nothing
    // after it or a second dot is refused, while an empty base as in .abc and the empty name are
    // accepted.
    const std::pair<const char *, int> names[] = {
        {"README.TXT", 1},    {"ABCDEFGH", 1}, {"ABCDEFGHI", 0}, {"ABCDEFGH.GBR", 1},
        {"ABCDEFGHI.GBR", 0}, {"A.TEXT", 0},   {"A.", 0},        {"A.B.C", 0},
        {".abc", 1},          {"", 1},         {"x.y", 1},
    };
    for (auto &c : names) EXPECT_EQ(pathIs83Name(c.first), c.second) << c.first;
    const std::pair<const char *, int> paths[] = {
        {"/work/GERBER/TOP.GBR", 1},
        {"/work/long name/x", 0},
        {"C:\\JOBS\\TOP.GBR", 1},
        {"relative_long_first_part/X.GBR", 1},  // the part before the first separator is not listed
        {"/d/A-B_C~1.GB$", 1},
        {"/d/toolongname.gbr", 0},
        {"/d/a.gbr.bak", 0},
    };
    for (auto &c : paths) EXPECT_EQ(pathIs83(c.first), c.second) << c.first;
    // Each character alone must make the path fail. The std::string keeps the literal's closing
    // null out of the loop, which would otherwise cut the path short.
    for (char bad : std::string(" *=+[];:\"<>?|@,")) {
        std::string path = std::string("/d/A") + bad + "B";
        EXPECT_EQ(pathIs83(path.c_str()), 0) << path;
    }
}

TEST(Names83, CheckPathsAndListsWithTheWarning)
{
    vtsupport::TempDir dir("hp", "/tmp");  // every component of the path short
    ASSERT_FALSE(dir.path().empty());
    const char *warning =
        "\n\nInvalid file name.\nLong file name is not supported.\nSelect files and directories "
        "that conform to 8.3 format.";
    {
        BoxRecorder boxes;
        EXPECT_EQ(pathCheck83((dir.path() + "/A.GBR").c_str(), 1, HWND(), 0), 1);
        EXPECT_EQ(pathCheck83(nullptr, 1, HWND(), 0), 0);
        std::string bad = dir.path() + "/long name.gbr";
        // The second argument switches the warning on. With 0 the answer is the same but no box
        // appears, and a null path gives 0 without a box even when warnings are on.
        EXPECT_EQ(pathCheck83(bad.c_str(), 0, HWND(), 0), 0);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(pathCheck83(bad.c_str(), 1, HWND(3), 0), 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, bad + warning);
        EXPECT_EQ(boxes.boxes[0].caption, MB_DEFAULT_CAPTION);
        EXPECT_EQ(boxes.boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
    }
    {
        BoxRecorder boxes;
        // The layout is directory, null, names each ended by a null. The explicit length 13 keeps
        // the embedded nulls, and the null that c_str() adds closes the list.
        std::string good = dir.path() + std::string("\0A.GBR\0B.GBR\0", 13);
        EXPECT_EQ(pathCheck83(good.c_str(), 1, HWND(), 1), 1);
        std::string bad = dir.path() + std::string("\0A.GBR\0LONGNAME.GBRX\0C.GBR\0", 27);
        EXPECT_EQ(pathCheck83(bad.c_str(), 1, HWND(), 1), 0);
        // One box for the whole list, naming the offending entry joined to the directory.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, dir.path() + "/LONGNAME.GBRX" + warning);
        // A list whose first string is not a directory: that string alone is tested.
        std::string single = dir.path() + std::string("/A.GBR\0LONGNAME.GBRX\0", 21);
        EXPECT_EQ(pathCheck83(single.c_str(), 1, HWND(), 1), 1);
    }
}

// ---- texts ----------------------------------------------------------------------------------

TEST(NulLists, JoinWithBlanks)
{
    struct Case {
        std::string list;
        std::string joined;
    } cases[] = {
        {std::string("a\0bc\0d\0\0", 9), "a bc d"},
        {std::string("abc\0\0", 5), "abc"},
        {std::string("\0\0", 2), ""},
    };
    for (const Case &c : cases) {
        std::vector<char> buf(c.list.begin(), c.list.end());
        buf.push_back('\0');
        // Works in place and returns the address of the new end: a, bc and d become "a bc d", and
        // the result points 6 characters in, at the null.
        char *end = strNulListToBlanks(buf.data());
        EXPECT_EQ(std::string(buf.data()), c.joined);
        EXPECT_EQ(end - buf.data(), long(c.joined.size()));
        EXPECT_EQ(*end, '\0');
    }
}

TEST(NulLists, QuoteEachString)
{
    std::string list("a\0b c\0\0", 7);
    std::string quoted = "\"a\" \"b c\"";
    // The x filling serves as a guard: the quoted text needs 9 characters and a null, so index 10
    // must still hold x afterwards.
    std::vector<char> buf(64, 'x');
    memcpy(buf.data(), list.data(), list.size());
    EXPECT_EQ(strQuoteNulList(buf.data(), quoted.size() + 1), 1);
    EXPECT_STREQ(buf.data(), quoted.c_str());
    EXPECT_EQ(buf[quoted.size() + 1], 'x');

    // The first call rewrote the buffer in place, so the list has to be laid out again.
    memcpy(buf.data(), list.data(), list.size());
    EXPECT_EQ(strQuoteNulList(buf.data(), quoted.size()), 0);  // one byte short: untouched
    EXPECT_EQ(std::string(buf.data(), list.size()), list);

    // An empty list succeeds, stays an empty string and gains no quotes; the bytes behind it are
    // not touched.
    char empty[4] = {'\0', '\0', 'y', 'y'};
    EXPECT_EQ(strQuoteNulList(empty, sizeof empty), 1);
    EXPECT_EQ(empty[0], '\0');
    EXPECT_EQ(empty[2], 'y');
}

TEST(NumFormat, ThousandsSeparators)
{
    // Negative numbers are grouped by their digits alone: -999 gets no comma after the sign.
    // INT_MIN is included because its magnitude does not fit in an int.
    const std::pair<LONG, const char *> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {-1000, "-1,000"},
        {-999, "-999"},
        {123456, "123,456"},
        {-123456, "-123,456"},
        {1234567, "1,234,567"},
        {INT_MAX, "2,147,483,647"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (auto &c : cases) {
        char *text = numFormatThousands(c.first);
        // The result is the shared buffer gNumText, so the text is valid only until the next call
        // and is compared before that.
        EXPECT_EQ(text, gNumText);
        EXPECT_STREQ(text, c.second) << c.first;
    }
}

}  // namespace
