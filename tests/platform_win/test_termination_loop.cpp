// Termination signals in the message loop: a signal reaches the windows as the end of the
// session at the next look at the queue, wherever the program looks (a GetMessage asleep in
// the backend's wait, a modal dialog's loop, a paint's filtered poll), never from the
// handler; with no window the request waits; when every window agrees the process ends with
// the code of the WM_QUIT posted meanwhile. The backend's wait wakes on the descriptor.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "platform/display/backend.h"
#include "platform/display/display.h"
#include "platform/sys/termination.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "tests/support/termination.h"

namespace {

struct Seen {
    UINT msg;
    WPARAM wParam;
    bool inPaint;
};
std::vector<Seen> gSeen;
std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> gHandlers;
bool gInPaint = false;

LRESULT termProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_QUERYENDSESSION || m == WM_ENDSESSION) gSeen.push_back(Seen{m, w, gInPaint});
    auto it = gHandlers.find(m);
    if (it != gHandlers.end()) {
        auto f = it->second;
        return f(h, w, l);
    }
    return DefWindowProcA(h, m, w, l);
}

void registerClass()
{
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = termProc;
    wc.lpszClassName = "TermPlain";
    RegisterClassA(&wc);
    registered = true;
}

HWND makeWindow()
{
    return CreateWindowExA(0, "TermPlain", "t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 80, HWND(),
                           HMENU(), HINSTANCE(), nullptr);
}

// Refuses the end of the session, so that the test's process lives on.
LRESULT refuse(HWND, WPARAM, LPARAM) { return FALSE; }

// The real loop without the test driver: GetMessage sleeps in the headless backend's wait.
class TerminationLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        winUseHeadlessDisplay();
        winResetModel();
        registerClass();
        vtsupport::takeTerminationSignals();
        gSeen.clear();
        gHandlers.clear();
        gInPaint = false;
    }
    void TearDown() override
    {
        gHandlers.clear();
        winResetModel();
    }
};

TEST_F(TerminationLoop, TheSignalComesAtTheNextLookNotFromTheHandler)
{
    HWND w = makeWindow();
    gHandlers[WM_QUERYENDSESSION] = refuse;
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    for (int sig : vtsupport::TERMINATION_SIGNALS) {
        SCOPED_TRACE(sig);
        gSeen.clear();
        raise(sig);
        EXPECT_TRUE(gSeen.empty()) << "nothing is done inside the handler";
        PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);
        ASSERT_EQ(gSeen.size(), 2u);
        EXPECT_EQ(gSeen[0].msg, UINT(WM_QUERYENDSESSION));
        EXPECT_EQ(gSeen[1].msg, UINT(WM_ENDSESSION));
        EXPECT_EQ(gSeen[1].wParam, WPARAM(FALSE));
        PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);
        EXPECT_EQ(gSeen.size(), 2u) << "one end of the session per signal";
    }
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(TerminationLoop, AGetMessageAsleepInTheWaitWakes)
{
    HWND w = makeWindow();
    gHandlers[WM_QUERYENDSESSION] = [](HWND, WPARAM, LPARAM) -> LRESULT {
        PostQuitMessage(4);
        return FALSE;
    };
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    // Only a far timer, as a safety net: without the signal this GetMessage would sleep on.
    SetTimer(w, 1, 20000, nullptr);
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        kill(getpid(), SIGTERM);
    });
    bool timedOut = false;
    while (GetMessageA(&m, HWND(), 0, 0)) {
        if (m.message == WM_TIMER) {
            timedOut = true;
            break;
        }
        DispatchMessageA(&m);
    }
    sender.join();
    EXPECT_FALSE(timedOut) << "the signal did not wake the loop";
    EXPECT_EQ(m.wParam, WPARAM(4));
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].msg, UINT(WM_QUERYENDSESSION));
}

TEST_F(TerminationLoop, APaintsPollServesItInsideThePaint)
{
    HWND w = makeWindow();
    gHandlers[WM_QUERYENDSESSION] = refuse;
    int polls = 0;
    gHandlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        gInPaint = true;
        raise(SIGTERM);
        // A long paint looks only for its abort keys, as the renderer does.
        MSG k;
        for (polls = 0; polls < 3 && gSeen.empty(); ++polls)
            PeekMessageA(&k, h, WM_KEYDOWN, 0x108, PM_NOREMOVE);
        gInPaint = false;
        EndPaint(h, &ps);
        return 0;
    };
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    EXPECT_EQ(polls, 1);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_TRUE(gSeen[0].inPaint);
    EXPECT_TRUE(gSeen[1].inPaint);
}

TEST_F(TerminationLoop, WithoutAWindowTheRequestWaits)
{
    raise(SIGTERM);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_TRUE(sysTerminationRequested()) << "left for the program to read";
    gHandlers[WM_QUERYENDSESSION] = refuse;
    makeWindow();
    PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);
    EXPECT_FALSE(sysTerminationRequested());
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen[0].msg, UINT(WM_QUERYENDSESSION));
}

TEST_F(TerminationLoop, WhenEveryWindowAgreesTheProcessEndsWithTheQuitCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HWND a = makeWindow();
            makeWindow();
            // The first closes as a program does at a log-off; the other agrees by default.
            gHandlers[WM_QUERYENDSESSION] = [a](HWND h, WPARAM, LPARAM) -> LRESULT {
                if (h == a) {
                    DestroyWindow(h);
                    PostQuitMessage(3);
                }
                return TRUE;
            };
            raise(SIGTERM);
            MSG m;
            PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE);
            std::exit(99);  // not reached: the session's end ended the process
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(
        {
            makeWindow();
            raise(SIGINT);
            MSG m;
            GetMessageA(&m, HWND(), 0, 0);
            std::exit(99);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TerminationWait, TheHeadlessWaitWakesOnTheDescriptor)
{
    DisplayBackend *b = dispCreateHeadless();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(b->waitEvents(0, fds[0])) << "nothing there yet";
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // The time would not run out within the test's limit: only the descriptor ends it.
    EXPECT_TRUE(b->waitEvents(3600 * 1000, fds[0]));
    EXPECT_FALSE(b->waitEvents(0, -1));
    close(fds[0]);
    close(fds[1]);
    delete b;
}

// A modal dialog's loop, under the test driver: the dialog hears the end of the session there.
const DlgTemplate TERM_DLG{"TermDlg",
                           0,
                           "Term",
                           WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           0,
                           0,
                           120,
                           50,
                           {{"BUTTON", IDOK, "OK", 10, 20, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}}};

bool gDialogHeardIt = false;
INT_PTR termDlgProc(HWND h, UINT m, WPARAM, LPARAM)
{
    if (m == WM_INITDIALOG) return TRUE;
    if (m == WM_QUERYENDSESSION) {
        gDialogHeardIt = true;
        EndDialog(h, 42);
        SetWindowLongPtrA(h, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    return FALSE;
}

class TerminationModal : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        vtsupport::takeTerminationSignals();
    }
};

TEST_F(TerminationModal, AModalDialogsLoopServesIt)
{
    gDialogHeardIt = false;
    bool heardAtRaise = true;
    tdAnswerNextDialog([&](HWND) {
        raise(SIGTERM);
        heardAtRaise = gDialogHeardIt;
    });
    EXPECT_EQ(DialogBoxIndirectParamA(HINSTANCE(), &TERM_DLG, HWND(), termDlgProc, 0), 42);
    EXPECT_FALSE(heardAtRaise);
    EXPECT_TRUE(gDialogHeardIt);
    EXPECT_EQ(tdFailureCount(), 0);
}

}  // namespace
