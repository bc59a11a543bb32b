// Conformance of the message queue: retrieval order, coalescing of WM_PAINT and WM_TIMER,
// window and range filters, WM_QUIT out of nested loops, timers inside nested loops and
// re-entrant SendMessage.
#include "platform/testing/testdriver_gtest.h"
#include "platform/sys/time.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// One delivered message as recordProc saw it. The window is kept so that a test can tell which of
// the three windows got a message, as the broadcast and destroy tests do.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
};
// Grows in the order the window procedure is entered, so a message sent from inside a handler
// stands after the one being handled.
std::vector<Seen> gSeen;
// Keyed by message alone: a handler serves all windows of the class and takes the place of
// DefWindowProcA. Many handlers capture a test's locals by reference, so they must not outlive the
// test body.
std::map<UINT, std::function<void(HWND, WPARAM)>> gOnMessage;

// Picks what gets recorded. Activation, focus, size and similar messages are left out, so that
// tests can compare the whole list exactly. The open upper end also lets registered messages
// (0xC000 and up) through.
bool interesting(UINT m)
{
    return m == WM_PAINT || m == WM_TIMER || m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR ||
           m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m >= WM_USER;
}

LRESULT recordProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (interesting(m)) gSeen.push_back(Seen{h, m, w});
    auto it = gOnMessage.find(m);
    if (it != gOnMessage.end()) {
        auto f = it->second;  // the handler may replace itself
        f(h, w);
        // An installed paint handler need not paint. Without this the window would stay invalid,
        // WM_PAINT would come again and again, and the queue would never run idle.
        if (m == WM_PAINT) ValidateRect(h, nullptr);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

const char *CLASS_NAME = "QueueTestWnd";

class QueueTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        // SetUp runs before each test, but a window class stays registered for the whole process,
        // and registering the same name twice fails.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            // Without this style a window gets a second WM_LBUTTONDOWN in place of
            // WM_LBUTTONDBLCLK.
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = recordProc;
            wc.lpszClassName = CLASS_NAME;
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        gSeen.clear();
        gOnMessage.clear();
        top = CreateWindowExA(0, CLASS_NAME, "top", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 150,
                              HWND(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(top);
        child = CreateWindowExA(0, CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 5, 5, 50, 40, top, HMENU(7),
                                HINSTANCE(), nullptr);
        ASSERT_TRUE(child);
        other = CreateWindowExA(0, CLASS_NAME, "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 10, 100, 100,
                                HWND(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(other);
        // Keyboard input goes to the focus window. `other` was created visible after `top`, so the
        // focus is set explicitly.
        SetFocus(top);
        // Drains the paints and other messages caused by creating the windows. Clearing the record
        // afterwards lets each test start with an empty queue and an empty list.
        tdRunUntilIdle();
        gSeen.clear();
    }
    void TearDown() override
    {
        // Must come before the base class teardown: the handlers may refer to locals of a test
        // body that has already returned, and a message delivered during teardown would call them.
        gOnMessage.clear();
        TdTest::TearDown();
    }
    std::vector<UINT> seenMessages() const
    {
        std::vector<UINT> v;
        for (const Seen &s : gSeen) v.push_back(s.msg);
        return v;
    }

public:
    // Public because the table's setup lambdas reach these through a QueueTest pointer. A test
    // class derived from QueueTest may not touch protected members that way.
    HWND top, child, other;
};

// ---- Retrieval order -------------------------------------------------------------------------

struct OrderCase {
    const char *name;
    // Queues work without running the loop; the test pumps once afterwards and compares what
    // arrived.
    std::function<void(QueueTest *)> setup;
    std::vector<UINT> expected;
};

TEST_F(QueueTest, RetrievalOrderTable)
{
    const std::vector<OrderCase> cases = {
        {"posted before input before paint before timer",
         [](QueueTest *t) {
             // The calls stand in the reverse of the expected order, so the result can come only
             // from the queue's priorities. WM_CHAR appears because the loop translates the
             // WM_KEYDOWN; being posted, it still precedes the paint.
             SetTimer(t->top, 1, 10, nullptr);
             sysAdvanceVirtualClock(10);  // due, but nobody looked yet
             InvalidateRect(t->top, nullptr, TRUE);
             tdKeyDown('Q');
             PostMessageA(t->top, WM_USER, 0, 0);
         },
         {WM_USER, WM_KEYDOWN, WM_CHAR, WM_PAINT, WM_TIMER}},
        {"a message sent from a handler comes before one it posted",
         [](QueueTest *t) {
             gOnMessage[WM_USER] = [](HWND h, WPARAM) {
                 // Posted first but seen last: SendMessageA calls the procedure directly, while
                 // the posted message waits until the loop retrieves it.
                 PostMessageA(h, WM_USER + 2, 0, 0);
                 SendMessageA(h, WM_USER + 1, 0, 0);
             };
             PostMessageA(t->top, WM_USER, 0, 0);
         },
         {WM_USER, WM_USER + 1, WM_USER + 2}},
        {"posted messages keep their order across windows",
         [](QueueTest *t) {
             // The numbers 3, 1, 2 follow neither message order nor window creation order, so
             // sorting by either would show.
             PostMessageA(t->other, WM_USER + 3, 0, 0);
             PostMessageA(t->child, WM_USER + 1, 0, 0);
             PostMessageA(t->top, WM_USER + 2, 0, 0);
         },
         {WM_USER + 3, WM_USER + 1, WM_USER + 2}},
        {"input keeps its order and comes after a message posted later",
         [](QueueTest *t) {
             tdClick(t->top, 100, 100);
             // WM_CHAR lands between WM_KEYDOWN and WM_KEYUP: translation posts it while the
             // key-up still waits as input, and posted messages go ahead of input.
             tdKeyPress('A');
             PostMessageA(t->top, WM_USER, 0, 0);
         },
         {WM_USER, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP}},
        {"paint waits for input posted during the paint's wait",
         [](QueueTest *t) {
             InvalidateRect(t->child, nullptr, FALSE);
             tdKeyPress('B');
         },
         {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_PAINT}},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        gSeen.clear();
        gOnMessage.clear();
        c.setup(this);
        tdRunUntilIdle();
        EXPECT_EQ(seenMessages(), c.expected);
        // The cases share the same windows, so a timer left from the first one could add a
        // WM_TIMER to a later list. Where no timer 1 exists the call does nothing.
        for (HWND h : {top, child, other}) KillTimer(h, 1);
    }
}

// ---- Coalescing ------------------------------------------------------------------------------

TEST_F(QueueTest, PaintIsCoalescedToOneMessageWithTheUnion)
{
    RECT seenRect{};
    gOnMessage[WM_PAINT] = [&](HWND h, WPARAM) {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        seenRect = ps.rcPaint;
        EndPaint(h, &ps);
    };
    // The expected box is the bounding rectangle of all three: left min(10, 50, 15) = 10, top
    // min(10, 30, 5) = 5, right max(20, 60, 25) = 60, bottom max(20, 70, 12) = 70.
    RECT a{10, 10, 20, 20}, b{50, 30, 60, 70}, c{15, 5, 25, 12};
    InvalidateRect(top, &a, FALSE);
    InvalidateRect(top, &b, FALSE);
    InvalidateRect(top, &c, FALSE);
    tdRunUntilIdle();
    ASSERT_EQ(seenMessages(), std::vector<UINT>{WM_PAINT});
    EXPECT_EQ(seenRect.left, 10);
    EXPECT_EQ(seenRect.top, 5);
    EXPECT_EQ(seenRect.right, 60);
    EXPECT_EQ(seenRect.bottom, 70);
}

TEST_F(QueueTest, PaintStaysQueuedUntilValidated)
{
    InvalidateRect(top, nullptr, FALSE);
    MSG m;
    // Nothing is dispatched in this test, so no window procedure gets a chance to validate the
    // window between the two looks.
    ASSERT_TRUE(PeekMessageA(&m, top, WM_PAINT, WM_PAINT, PM_REMOVE));
    // Taking WM_PAINT out does not validate: it comes again until the window paints.
    ASSERT_TRUE(PeekMessageA(&m, top, WM_PAINT, WM_PAINT, PM_REMOVE));
    ValidateRect(top, nullptr);
    EXPECT_FALSE(PeekMessageA(&m, top, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(QueueTest, OverdueTimerGivesOneMessage)
{
    int fired = 0;
    gOnMessage[WM_TIMER] = [&](HWND, WPARAM id) {
        if (id == 5) fired++;
    };
    SetTimer(top, 5, 10, nullptr);
    // 100 ms pass without a look at the queue: one WM_TIMER, not ten.
    sysAdvanceVirtualClock(100);
    tdRunUntilIdle();
    EXPECT_EQ(fired, 1);
    // Afterwards the timer runs at its interval again.
    tdAdvanceClock(35);
    // The late message came at 100 ms, so the next ones are due at 110, 120 and 130, all within
    // the 35 ms: 1 + 3 = 4.
    EXPECT_EQ(fired, 4);
    KillTimer(top, 5);
    tdAdvanceClock(100);
    EXPECT_EQ(fired, 4);
}

// ---- Filters ---------------------------------------------------------------------------------

TEST_F(QueueTest, WindowFilterTakesChildrenAndLeavesOthers)
{
    PostMessageA(other, WM_USER + 1, 0, 0);
    PostMessageA(child, WM_USER + 2, 0, 0);
    // Posted to the thread with no window. A filter on `top` must pass it over, although a null
    // filter takes it.
    PostMessageA(HWND(), WM_USER + 3, 0, 0);
    PostMessageA(top, WM_USER + 4, 0, 0);
    MSG m;
    std::vector<UINT> got;
    while (PeekMessageA(&m, top, 0, 0, PM_REMOVE)) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 2, WM_USER + 4}));
    // The rest is still there, in order.
    got.clear();
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
}

TEST_F(QueueTest, WindowFilterOfAChildDoesNotTakeItsParent)
{
    PostMessageA(top, WM_USER + 1, 0, 0);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, child, 0, 0, PM_REMOVE));
    // Shows that the failed look through the child's filter left the parent's message in the
    // queue.
    EXPECT_TRUE(PeekMessageA(&m, top, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, RangeFilterSkipsWithoutReordering)
{
    tdClick(top, 20, 20);
    tdKeyDown('K');
    PostMessageA(top, WM_USER, 0, 0);
    MSG m;
    // Reaches past the posted message and the click, which were queued differently and stay where
    // they are. Without TranslateMessage no WM_CHAR arises, so the second look in the key range
    // finds nothing.
    ASSERT_TRUE(PeekMessageA(&m, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_KEYDOWN);
    EXPECT_EQ(m.wParam, (WPARAM)'K');
    EXPECT_FALSE(PeekMessageA(&m, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, HWND(), WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_LBUTTONUP);
    std::vector<UINT> rest;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) rest.push_back(m.message);
    // The button-down is still there although its button-up was taken first; the posted message
    // again precedes input.
    EXPECT_EQ(rest, (std::vector<UINT>{WM_USER, WM_LBUTTONDOWN}));
}

TEST_F(QueueTest, PeekWithoutRemoveLeavesTheMessage)
{
    PostMessageA(top, WM_USER + 9, 1, 2);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)(WM_USER + 9));
    EXPECT_EQ(m.wParam, (WPARAM)1);
    EXPECT_EQ(m.lParam, (LPARAM)2);
    EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
}

// ---- WM_QUIT ---------------------------------------------------------------------------------

TEST_F(QueueTest, QuitComesAfterPostedMessagesAndIgnoresTheRange)
{
    // The quit request is a state of the thread, not an entry in the queue. That is why the
    // message posted after it is retrieved first, and why taking WM_QUIT once clears it.
    PostQuitMessage(4);
    PostMessageA(top, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, HWND(), WM_USER, WM_USER, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_USER);
    // A range that excludes WM_QUIT still gets it.
    ASSERT_TRUE(PeekMessageA(&m, HWND(), WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ((int)m.wParam, 4);
    EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, QuitIsNotTakenByAWindowFilter)
{
    PostQuitMessage(0);
    MSG m;
    // WM_QUIT belongs to the thread and has no window, so a look limited to `top` leaves it
    // pending for the unfiltered one.
    EXPECT_FALSE(PeekMessageA(&m, top, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
}

TEST_F(QueueTest, QuitLeavesNestedLoops)
{
    int innerResult = -1, depthAtQuit = 0;
    static int depth = 0;
    depth = 0;
    // Level 0 posts level 1 and enters a modal loop; level 1 does the same with level 2, which
    // quits at depth 3. Each modal loop must pass WM_QUIT on when it ends, or the loop around it
    // would go on waiting.
    gOnMessage[WM_USER] = [&](HWND h, WPARAM level) {
        depth++;
        if (level < 2) {
            PostMessageA(h, WM_USER, level + 1, 0);
            // Stays zero, so the modal loops cannot end by their flag and have to leave through
            // WM_QUIT.
            static const int never = 0;
            innerResult = winRunModalLoop(&never, nullptr, nullptr);
        } else {
            depthAtQuit = depth;
            PostQuitMessage(17);
        }
        depth--;
    };
    PostMessageA(top, WM_USER, 0, 0);
    MSG m;
    int outer = 0;
    while (GetMessageA(&m, HWND(), 0, 0)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
        // Bounds the loop, so that a lost WM_QUIT with messages still flowing fails the test
        // instead of spinning.
        ASSERT_LT(++outer, 100);
    }
    EXPECT_EQ((int)m.wParam, 17);
    EXPECT_EQ(depthAtQuit, 3);
    EXPECT_EQ(innerResult, FALSE);
    EXPECT_EQ(depth, 0);
    EXPECT_FALSE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) << "WM_QUIT was posted once too often";
}

TEST_F(QueueTest, ModalLoopEndsWhenDoneAndKeepsTheQueue)
{
    static int done = 0;
    done = 0;
    gOnMessage[WM_USER + 1] = [](HWND, WPARAM) { done = 1; };
    PostMessageA(top, WM_USER + 1, 0, 0);
    PostMessageA(top, WM_USER + 2, 0, 0);
    // The loop has to check the flag after each dispatch, before it retrieves again; otherwise it
    // would also swallow WM_USER + 2. TRUE tells this end from one by WM_QUIT.
    EXPECT_TRUE(winRunModalLoop(&done, nullptr, nullptr));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)(WM_USER + 2));
}

// ---- Timers ----------------------------------------------------------------------------------

int gProcCalls = 0;
HWND gProcHwnd;
// A timer procedure is a plain function pointer and cannot capture, so it reports through globals.
void CALLBACK_timerProc(HWND h, UINT msg, UINT_PTR, DWORD)
{
    if (msg == WM_TIMER) {
        gProcCalls++;
        gProcHwnd = h;
    }
}

TEST_F(QueueTest, TimersFireInsideANestedLoop)
{
    static int done = 0;
    // The flag is static and keeps its value when the test is repeated in one process; left at 1
    // it would end the loop before the first tick.
    done = 0;
    int ticks = 0;
    gOnMessage[WM_TIMER] = [&](HWND, WPARAM id) {
        if (id == 3 && ++ticks == 3) done = 1;
    };
    gOnMessage[WM_USER] = [&](HWND h, WPARAM) {
        // Three ticks of 300 ms set the flag, which gives the 900 ms checked below.
        SetTimer(h, 3, 300, nullptr);
        winRunModalLoop(&done, nullptr, nullptr);
        KillTimer(h, 3);
    };
    DWORD start = GetTickCount();
    SendMessageA(top, WM_USER, 0, 0);
    EXPECT_EQ(ticks, 3);
    // The driver moved the virtual clock to each due time while the loop waited.
    EXPECT_EQ(GetTickCount() - start, 900u);
}

TEST_F(QueueTest, TimerProcedureRunsThroughDispatchAndStopsWhenKilled)
{
    gProcCalls = 0;
    // With no window the id passed in is ignored and a fresh one is returned, so two such calls
    // make two timers. The second is killed at once, or the counts would double.
    UINT_PTR id = SetTimer(HWND(), 0, 50, CALLBACK_timerProc);
    ASSERT_NE(id, 0u);
    UINT_PTR id2 = SetTimer(HWND(), 0, 50, CALLBACK_timerProc);
    EXPECT_NE(id, id2);
    KillTimer(HWND(), id2);
    tdAdvanceClock(49);
    EXPECT_EQ(gProcCalls, 0);
    tdAdvanceClock(1);
    EXPECT_EQ(gProcCalls, 1);
    EXPECT_FALSE(gProcHwnd);
    // The clock goes from 50 to 150 ms, passing the due times 100 and 150: 1 + 2 = 3 calls.
    tdAdvanceClock(100);
    EXPECT_EQ(gProcCalls, 3);
    EXPECT_TRUE(KillTimer(HWND(), id));
    EXPECT_FALSE(KillTimer(HWND(), id));
    tdAdvanceClock(200);
    EXPECT_EQ(gProcCalls, 3);
}

TEST_F(QueueTest, SetTimerAgainReplacesTheInterval)
{
    int fired = 0;
    gOnMessage[WM_TIMER] = [&](HWND, WPARAM) { fired++; };
    SetTimer(top, 1, 100, nullptr);
    // Same window and id, so this replaces the timer rather than adding one. Had the first
    // survived, it would have fired at 100 and 200 ms, before the check at 299.
    SetTimer(top, 1, 300, nullptr);
    tdAdvanceClock(299);
    EXPECT_EQ(fired, 0);
    tdAdvanceClock(1);
    EXPECT_EQ(fired, 1);
    KillTimer(top, 1);
}

TEST_F(QueueTest, DestroyingAWindowKillsItsTimersAndMessages)
{
    SetTimer(child, 1, 10, nullptr);
    PostMessageA(child, WM_USER, 0, 0);
    DestroyWindow(child);
    tdAdvanceClock(50);
    // WM_DESTROY does reach the child, but interesting() does not record it; a recorded message
    // for the child would be a leftover post or timer.
    for (const Seen &s : gSeen) EXPECT_NE(s.hwnd, child) << "message " << s.msg;
}

// ---- Re-entrant SendMessage ------------------------------------------------------------------

TEST_F(QueueTest, ReentrantSendMessageNests)
{
    std::vector<std::string> trace;
    gOnMessage[WM_USER] = [&](HWND h, WPARAM level) {
        trace.push_back("in " + std::to_string(level));
        // Even levels send to `top` and odd ones to `child`, so the nesting covers both a window
        // calling itself and calls across windows. Level 3 ends the recursion.
        if (level < 3) SendMessageA(level % 2 ? child : top, WM_USER, level + 1, 0);
        trace.push_back("out " + std::to_string(level));
        (void)h;
    };
    SendMessageA(top, WM_USER, 0, 0);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"in 0", "in 1", "in 2", "in 3", "out 3", "out 2", "out 1", "out 0"}));
}

TEST_F(QueueTest, HandlerMayDestroyItsOwnWindowDuringSend)
{
    gOnMessage[WM_USER] = [](HWND h, WPARAM) { DestroyWindow(h); };
    SendMessageA(child, WM_USER, 0, 0);
    EXPECT_FALSE(IsWindow(child));
    // Sending to a window that is gone returns 0 and does not call the handler again.
    EXPECT_EQ(SendMessageA(child, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetWindow(top, GW_CHILD), HWND());
}

TEST_F(QueueTest, RegisteredMessagesAreSharedByName)
{
    UINT a = RegisterWindowMessageA("Kill_VELTO");
    // Differs from the first name in case only and must give the same number, since these names
    // are compared without regard to case.
    UINT b = RegisterWindowMessageA("kill_velto");
    UINT c = RegisterWindowMessageA("Other message");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(QueueTest, BroadcastReachesEveryTopLevelWindow)
{
    PostMessageA(HWND_BROADCAST, WM_USER + 5, 0, 0);
    tdRunUntilIdle();
    std::vector<HWND> got;
    for (const Seen &s : gSeen)
        if (s.msg == WM_USER + 5) got.push_back(s.hwnd);
    // Two, not three: a broadcast goes to top-level windows and leaves out the child. Which of the
    // two comes first is left open.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE((got[0] == top && got[1] == other) || (got[0] == other && got[1] == top));
}

TEST_F(QueueTest, UnansweredWaitFailsInsteadOfHanging)
{
    // With no input, no timer and no scripted action a GetMessage under the driver would wait
    // for ever; the driver reports it and ends the loop with WM_QUIT.
    int before = tdFailureCount();
    // The failure is wanted here, so the handler that would report it to gtest is taken out; the
    // driver's own count still rises and is checked instead.
    tdSetFailureHandler(nullptr);
    MSG m;
    EXPECT_FALSE(GetMessageA(&m, HWND(), 0, 0));
    // Put back for the tests that follow. The check before it is a non-fatal EXPECT, so this line
    // is reached even if that check fails.
    tdSetFailureHandler(tdGtestFailure);
    EXPECT_EQ(tdFailureCount(), before + 1);
}

}  // namespace
