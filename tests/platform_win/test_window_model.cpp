// The window model: creation and destruction messages, handles, geometry with borders and
// scroll bars, showing and placement, enabling, focus, subclassing, text, mouse and keyboard
// messages with Win32's parameter packing, double clicks, capture, accelerators, painting and
// composition of children, window scroll bars, cursors, the end of the session and snapshots.
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/error.h"
#include "platform/sys/time.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/messagebox.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the window model through its Win32-style calls and checks the messages, geometry, pixels
// and return values that come back. Messages arrive in modelProc, which logs those listed in
// gWatch into gSeen and then runs the test's handler from gHandlers or, without one, the default
// procedure. A typical test creates windows, sets the watch list, acts, lets tdRunUntilIdle empty
// the queue and compares the log. These globals are shared by the tests, so the ModelTest fixture
// clears them around each one. Further tests cover hooks, snapshots and scripted dialogs, and a
// last one checks the choice of display from plain strings.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> gSeen;
// A handler replaces the default procedure for its message, and its result becomes the procedure's
// result. Handlers may hold references to a test's local variables, so they must not outlive the
// test.
std::map<UINT, std::function<LRESULT(HWND, WPARAM, LPARAM)>> gHandlers;
// Only messages listed here are logged. The list is walked to its end for each message, so an
// entry given twice would log its message twice.
std::vector<UINT> gWatch;

LRESULT modelProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    for (UINT x : gWatch)
        if (x == m) gSeen.push_back(Seen{h, m, w, l});
    auto it = gHandlers.find(m);
    if (it != gHandlers.end()) {
        // The function is copied before the call, so a handler may change or clear gHandlers,
        // itself included, without destroying the function that is running.
        auto f = it->second;
        return f(h, w, l);
    }
    return DefWindowProcA(h, m, w, l);
}

// Returns the logged messages in order of arrival, for one window or, with the null handle, for
// all of them.
std::vector<UINT> msgs(HWND only = HWND())
{
    std::vector<UINT> v;
    for (const Seen &s : gSeen)
        if (!only || s.hwnd == only) v.push_back(s.msg);
    return v;
}

class ModelTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = modelProc;
            wc.lpszClassName = "ModelDbl";
            // Win32 lets a class name a system colour as its background by passing the colour's
            // index plus one in place of a brush.
            wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
            wc.hCursor = LoadCursorA(HINSTANCE(), IDC_CROSS);
            ASSERT_NE(RegisterClassA(&wc), 0);
            // The same structure serves the second class, so the style, brush and cursor set for
            // ModelDbl are taken back here; otherwise ModelPlain would get double clicks, an
            // erased background and a cursor too. Its 16 extra bytes are used by the window-long
            // test.
            wc.style = 0;
            wc.lpszClassName = "ModelPlain";
            wc.hbrBackground = HBRUSH();
            wc.hCursor = HCURSOR();
            wc.cbWndExtra = 16;
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        gSeen.clear();
        gHandlers.clear();
        gWatch.clear();
    }
    void TearDown() override
    {
        // By now the test's locals are gone, and handlers may refer to them. They are dropped
        // before the base class tears down, so a message sent during that step cannot call into
        // them.
        gHandlers.clear();
        gWatch.clear();
        TdTest::TearDown();
    }
    // The id travels in the menu argument, as Win32 does for child windows. For a window without
    // WS_CHILD the parent argument names the owner. A failed creation is handed back as a null
    // handle for the caller to check.
    HWND make(const char *cls, DWORD style, int x, int y, int w, int h, HWND parent = HWND(), int id = 0,
              DWORD ex = 0)
    {
        return CreateWindowExA(ex, cls, "w", style, x, y, w, h, parent, HMENU((uint32_t)id), HINSTANCE(),
                               nullptr);
    }
};

// ---- Creation and destruction ----------------------------------------------------------------

TEST_F(ModelTest, CreationSendsItsMessagesInOrder)
{
    gWatch = {WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SETFOCUS};
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 300, 200);
    ASSERT_TRUE(w);
    EXPECT_EQ(msgs(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATE,
                                         WM_SETFOCUS}));
    // Entries 2 and 3 of the log are WM_SIZE and WM_MOVE. The client size equals the full 300 by
    // 200 asked for and the client origin is the window's own corner, so a top-level window's
    // caption and border take no room in this model.
    EXPECT_EQ(gSeen[2].lParam, MAKELPARAM(300, 200));
    EXPECT_EQ(gSeen[3].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(GetFocus(), w);
    EXPECT_EQ(GetActiveWindow(), w);
}

TEST_F(ModelTest, CreateFailsWhenTheProcedureRefuses)
{
    // A result of -1 from WM_CREATE cancels the creation. The window exists by then, so it still
    // gets both destruction messages before the caller receives a null handle. An unknown class
    // fails earlier, and only the last error tells why.
    gHandlers[WM_CREATE] = [](HWND, WPARAM, LPARAM) -> LRESULT { return -1; };
    gWatch = {WM_DESTROY, WM_NCDESTROY};
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    EXPECT_FALSE(w);
    EXPECT_EQ(msgs(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, HWND(), HMENU(), HINSTANCE(), nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_DOES_NOT_EXIST);
}

TEST_F(ModelTest, DestroyGoesParentFirstAndFinishesChildrenFirst)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    HWND a = make("ModelPlain", WS_CHILD, 0, 0, 10, 10, top, 1);
    HWND b = make("ModelPlain", WS_CHILD, 0, 0, 10, 10, a, 2);
    gWatch = {WM_DESTROY, WM_NCDESTROY};
    gSeen.clear();
    EXPECT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (const Seen &s : gSeen) got.emplace_back(s.hwnd, s.msg);
    // The tree is three levels deep, top over a over b, to show both directions. WM_DESTROY goes
    // down while the children still exist, and WM_NCDESTROY comes back up, so a parent is finished
    // only after everything below it.
    std::vector<std::pair<HWND, UINT>> want = {{top, WM_DESTROY}, {a, WM_DESTROY},   {b, WM_DESTROY},
                                               {b, WM_NCDESTROY}, {a, WM_NCDESTROY}, {top, WM_NCDESTROY}};
    EXPECT_EQ(got, want);
    for (HWND h : {top, a, b}) EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(ModelTest, StaleHandlesNeverNameANewWindow)
{
    HWND first = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    DestroyWindow(first);
    // Creating a window straight after destroying another is when a reused id would show. Calls
    // with the old handle must fail instead of reaching the new window.
    HWND second = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(SetWindowTextA(first, "x"), FALSE);
    EXPECT_NE(second.id, 0u);
    EXPECT_NE(second.id, 0xFFFFu);
}

TEST_F(ModelTest, OwnedWindowsGoWithTheirOwner)
{
    HWND owner = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    // Without WS_CHILD the parent argument makes top an owner, not a parent: the popup is no child
    // of it, yet it is destroyed along with it.
    HWND popup = make("ModelPlain", WS_POPUP, 0, 0, 10, 10, owner);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(popup));
}

// ---- Geometry --------------------------------------------------------------------------------

TEST_F(ModelTest, ClientAreaLeavesOutBordersAndScrollBars)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 400, 300);
    // Each case gives the client size and the offset of the client origin within a 200 by 100
    // window. A plain border takes 1 pixel per side, the dialog frame 3 and a scroll bar 16.
    // Border and client edge together take 3 per side, so with a vertical bar the width is 200 - 6
    // - 16 = 178 and the height 100 - 6 = 94.
    struct Case {
        DWORD style, ex;
        int cw, ch, ox, oy;
    } cases[] = {
        {WS_CHILD, 0, 200, 100, 0, 0},
        {WS_CHILD | WS_BORDER, 0, 198, 98, 1, 1},
        {WS_CHILD | WS_VSCROLL | WS_HSCROLL, 0, 184, 84, 0, 0},
        {WS_CHILD | WS_BORDER | WS_VSCROLL, WS_EX_CLIENTEDGE, 200 - 6 - 16, 94, 3, 3},
        {WS_CHILD | WS_DLGFRAME, 0, 194, 94, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        HWND w = make("ModelPlain", c.style | WS_VISIBLE, 10, 20, 200, 100, top, 5, c.ex);
        RECT cr, wr;
        GetClientRect(w, &cr);
        EXPECT_EQ(cr.right, c.cw);
        EXPECT_EQ(cr.bottom, c.ch);
        GetWindowRect(w, &wr);
        // The child's position counts from the parent's client origin: 100 + 10 = 110 and 50 + 20
        // = 70.
        EXPECT_EQ(wr.left, 110);
        EXPECT_EQ(wr.top, 70);
        EXPECT_EQ(wr.right, 310);
        POINT p{0, 0};
        ClientToScreen(w, &p);
        EXPECT_EQ(p.x, 110 + c.ox);
        EXPECT_EQ(p.y, 70 + c.oy);
        RECT adj{0, 0, c.cw, c.ch};
        // This goes the other way, from client size to window size. AdjustWindowRectEx does not
        // count scroll bars, so only the cases without them must come back to 200; with WS_BORDER
        // that is 198 + 2.
        AdjustWindowRectEx(&adj, c.style & ~(WS_VSCROLL | WS_HSCROLL), FALSE, c.ex);
        if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
            EXPECT_EQ(adj.right - adj.left, 200);
        }
        DestroyWindow(w);
    }
}

TEST_F(ModelTest, MoveWindowSendsSizeAndMoveAndMapsPoints)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
    HWND c = make("ModelPlain", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top, 3);
    gWatch = {WM_SIZE, WM_MOVE};
    gSeen.clear();
    MoveWindow(c, 30, 40, 120, 80, TRUE);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].msg, (UINT)WM_SIZE);
    EXPECT_EQ(gSeen[0].lParam, MAKELPARAM(120, 80));
    EXPECT_EQ(gSeen[1].lParam, MAKELPARAM(30, 40));
    gSeen.clear();
    // Repeating the same rectangle must stay silent. A procedure that lays out its children on
    // WM_SIZE would otherwise do so for nothing.
    MoveWindow(c, 30, 40, 120, 80, TRUE);
    EXPECT_TRUE(gSeen.empty()) << "nothing changed, nothing sent";
    POINT p{5, 6};
    // The child's client origin is at (30, 40) in top, so (5, 6) becomes (35, 46). Top itself sits
    // at the screen's origin, which is why the same numbers serve as screen coordinates for
    // WindowFromPoint below.
    MapWindowPoints(c, top, &p, 1);
    EXPECT_EQ(p.x, 35);
    EXPECT_EQ(p.y, 46);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{35, 46}), c);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 6}), top);
    EXPECT_EQ(WindowFromPoint(POINT{35, 46}), c);
}

TEST_F(ModelTest, ShowStatesAndPlacementRoundTrip)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW, 40, 50, 300, 200);
    EXPECT_FALSE(IsWindowVisible(w));
    gWatch = {WM_SIZE};
    // ShowWindow returns whether the window was visible before, not whether the call worked; the
    // window was hidden, hence false.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWMAXIMIZED));
    EXPECT_TRUE(IsZoomed(w));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen.back().wParam, (WPARAM)SIZE_MAXIMIZED);
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(w, &wp));
    EXPECT_EQ(wp.showCmd, (UINT)SW_SHOWMAXIMIZED);
    // The normal rectangle is remembered while the window is maximized: left 40, and bottom 50 +
    // 200 = 250.
    EXPECT_EQ(wp.rcNormalPosition.left, 40);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 250);
    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_EQ(gSeen.back().wParam, (WPARAM)SIZE_MINIMIZED);
    // Restoring a minimized window leads to the normal rectangle here, even though it was
    // maximized before it was minimized.
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsIconic(w));
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.right, 340);
    EXPECT_EQ(gSeen.back().wParam, (WPARAM)SIZE_RESTORED);
    wp.rcNormalPosition = RECT{5, 6, 105, 56};
    wp.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(w, &wp);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.bottom, 56);
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(w));
    GetWindowPlacement(w, &wp);
    EXPECT_EQ(wp.showCmd, (UINT)SW_SHOWNORMAL) << "a hidden window keeps its show state";
}

TEST_F(ModelTest, ChildEnumerationAndRelations)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    HWND a = make("ModelPlain", WS_CHILD, 0, 0, 1, 1, top, 11);
    HWND b = make("ModelPlain", WS_CHILD, 0, 0, 1, 1, top, 12);
    HWND a1 = make("ModelPlain", WS_CHILD, 0, 0, 1, 1, a, 13);
    std::vector<HWND> seen;
    // The enumeration goes down to grandchildren, so a1 is counted and the result is three. The
    // callback is a plain function pointer and cannot capture, so the vector reaches it through
    // the LPARAM.
    EnumChildWindows(
        top,
        [](HWND h, LPARAM l) -> BOOL {
            ((std::vector<HWND> *)l)->push_back(h);
            return TRUE;
        },
        (LPARAM)&seen);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(GetDlgItem(top, 12), b);
    EXPECT_EQ(GetDlgItem(top, 13), HWND()) << "GetDlgItem looks at direct children only";
    EXPECT_EQ(GetDlgCtrlID(a1), 13);
    EXPECT_EQ(GetParent(a1), a);
    EXPECT_TRUE(IsChild(top, a1));
    EXPECT_FALSE(IsChild(a, b));
    // SetParent returns the previous parent, and the ancestry that IsChild sees changes at once.
    EXPECT_EQ(SetParent(b, a), top);
    EXPECT_TRUE(IsChild(a, b));
    // Every window made here has the title "w", so the match on top shows that the search looks at
    // top-level windows and not at children.
    HWND found = FindWindowA("ModelPlain", "w");
    EXPECT_EQ(found, top);
}

// ---- Enabling, focus, subclassing, text ------------------------------------------------------

TEST_F(ModelTest, FocusMessagesCarryTheOtherWindow)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND a = make("ModelPlain", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, 1);
    HWND b = make("ModelPlain", WS_CHILD | WS_VISIBLE, 20, 0, 10, 10, top, 2);
    SetFocus(a);
    gWatch = {WM_KILLFOCUS, WM_SETFOCUS};
    gSeen.clear();
    // SetFocus returns the window that had the focus. The loser is told first, with the gaining
    // window in wParam, and then the gainer, with the losing one.
    EXPECT_EQ(SetFocus(b), a);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].hwnd, a);
    EXPECT_EQ(gSeen[0].msg, (UINT)WM_KILLFOCUS);
    EXPECT_EQ(gSeen[0].wParam, (WPARAM)b.id);
    EXPECT_EQ(gSeen[1].hwnd, b);
    EXPECT_EQ(gSeen[1].wParam, (WPARAM)a.id);
    // Disabling the focus window takes the focus away; hiding does too.
    EnableWindow(b, FALSE);
    EXPECT_EQ(GetFocus(), HWND());
    EXPECT_TRUE(EnableWindow(b, TRUE)) << "returns that it was disabled";
    SetFocus(a);
    ShowWindow(a, SW_HIDE);
    EXPECT_EQ(GetFocus(), HWND());
}

TEST_F(ModelTest, DisabledWindowsGetNoInput)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
    HWND child = make("ModelPlain", WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 10, 50, 50, top, 1);
    gWatch = {WM_LBUTTONDOWN, WM_LBUTTONUP};
    tdClick(child, 5, 5);
    tdRunUntilIdle();
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].hwnd, top) << "a disabled child passes the click to its parent";
    // The point is converted for the window that really gets the click: (5, 5) in the child, which
    // sits at (10, 10), is (15, 15) in top.
    EXPECT_EQ(gSeen[0].lParam, MAKELPARAM(15, 15));
    gSeen.clear();
    EnableWindow(top, FALSE);
    tdClick(top, 100, 100);
    // The click is only queued at this point, so the count can still be read before the beep. The
    // whole click on a disabled top-level window gives one beep, not one for each button message.
    int beeps = tdBeepCount();
    tdRunUntilIdle();
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(tdBeepCount(), beeps + 1);
}

// The procedure that subclassProc passes its messages on to. It is filled from the result of the
// call that installs subclassProc and must be set before the window gets its next message.
WNDPROC gOldProc = nullptr;
std::vector<std::string> gSubLog;
LRESULT subclassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_SETTEXT) {
        gSubLog.push_back(std::string("set ") + (const char *)l);
        // The changed text is a local copy, so it only has to live until the call returns. The old
        // procedure stores what it is given, which is why the window later reads "HELLO" while the
        // log shows the text as it was sent.
        std::string upper = (const char *)l;
        for (char &c : upper) c = (char)toupper((unsigned char)c);
        return CallWindowProcA(gOldProc, h, m, w, (LPARAM)upper.c_str());
    }
    return CallWindowProcA(gOldProc, h, m, w, l);
}

TEST_F(ModelTest, SubclassingThroughTheWindowProcedurePointer)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    SetLastError(0);
    // The 32-bit call refuses the procedure's index, since a 64-bit pointer would not fit. A
    // result of 0 can also be a valid old value, so the last error is cleared beforehand and then
    // tells the two apart.
    EXPECT_EQ(SetWindowLongA(w, GWL_WNDPROC, 1234), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
    gOldProc = (WNDPROC)SetWindowLongPtrA(w, GWLP_WNDPROC, (LONG_PTR)subclassProc);
    EXPECT_EQ(gOldProc, &modelProc);
    gSubLog.clear();
    SetWindowTextA(w, "hello");
    char buf[32];
    EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "HELLO");
    EXPECT_EQ(gSubLog, std::vector<std::string>{"set hello"});
    EXPECT_EQ(GetWindowTextLengthA(w), 5);
    // The size includes the terminating zero, so a buffer of 3 takes two characters, and the
    // result is the number copied.
    EXPECT_EQ(GetWindowTextA(w, buf, 3), 2);
    EXPECT_STREQ(buf, "HE");
}

TEST_F(ModelTest, WindowLongsAndExtraBytes)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    // The call returns the previous value, and 0 shows that the extra bytes start out zeroed. The
    // pointer-sized value at offset 8 fills bytes 8 to 15, the last of the 16; a 4-byte read at
    // offset 14 would run past them.
    EXPECT_EQ(SetWindowLongA(w, 0, 77), 0);
    EXPECT_EQ(GetWindowLongA(w, 0), 77);
    EXPECT_EQ(SetWindowLongPtrA(w, 8, (LONG_PTR)-5), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, 8), (LONG_PTR)-5);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(w, 14), 0) << "beyond the 16 extra bytes";
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
    SetWindowLongPtrA(w, GWLP_USERDATA, (LONG_PTR)&gSeen);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), (LONG_PTR)&gSeen);
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION);
}

// ---- Mouse and keyboard ----------------------------------------------------------------------

TEST_F(ModelTest, MouseMessagesPackClientPointsAndKeys)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 300);
    HWND child = make("ModelPlain", WS_CHILD | WS_VISIBLE | WS_BORDER, 50, 60, 100, 100, top, 1);
    gWatch = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_MBUTTONUP};
    tdKeyDown(VK_SHIFT);
    tdMouseDown(child, 7, 9);
    tdMouseMove(child, 8, 9);
    tdMouseMove(child, 20, 21);  // moves coalesce
    tdMouseUp(child, 20, 21);
    tdMouseDown(top, 3, 4, TD_RIGHT);
    tdKeyUp(VK_SHIFT);
    tdRunUntilIdle();
    // Four entries: the press, one move for the two that were queued, the release and the right
    // press on top. The Shift key's own messages are not watched.
    ASSERT_EQ(gSeen.size(), 4u);
    EXPECT_EQ(gSeen[0].hwnd, child);
    EXPECT_EQ(gSeen[0].lParam, MAKELPARAM(7, 9));
    EXPECT_EQ(gSeen[0].wParam, (WPARAM)(MK_LBUTTON | MK_SHIFT));
    EXPECT_EQ(gSeen[1].msg, (UINT)WM_MOUSEMOVE);
    EXPECT_EQ(gSeen[1].lParam, MAKELPARAM(20, 21));
    EXPECT_EQ(gSeen[2].msg, (UINT)WM_LBUTTONUP);
    // The key flags describe the state after the event. A press includes its own button, while a
    // release no longer does, so only Shift is left.
    EXPECT_EQ(gSeen[2].wParam, (WPARAM)MK_SHIFT);
    EXPECT_EQ(gSeen[3].hwnd, top);
    EXPECT_EQ(gSeen[3].msg, (UINT)WM_RBUTTONDOWN);
    EXPECT_EQ(gSeen[3].wParam, (WPARAM)(MK_RBUTTON | MK_SHIFT));
}

TEST_F(ModelTest, CaptureKeepsMessagesWithNegativePoints)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND child = make("ModelPlain", WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, top, 1);
    // Capturing on the press sends the later mouse messages to the child although the pointer has
    // left it. The release of the button does not end the capture; only ReleaseCapture does, and
    // that sends WM_CAPTURECHANGED.
    gHandlers[WM_LBUTTONDOWN] = [](HWND h, WPARAM, LPARAM) -> LRESULT {
        SetCapture(h);
        return 0;
    };
    gWatch = {WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED};
    tdMouseDown(child, 10, 10);
    tdMouseMove(top, 20, 30);
    tdMouseUp(top, 20, 30);
    tdRunUntilIdle();
    ASSERT_GE(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].hwnd, child);
    // The child sits at (100, 100) in top, so the point (20, 30) is (-80, -70) for it. The halves
    // of lParam have to be read as signed 16-bit values; LOWORD would give 65456 instead of -80.
    EXPECT_EQ(GET_X_LPARAM(gSeen[0].lParam), -80);
    EXPECT_EQ(GET_Y_LPARAM(gSeen[0].lParam), -70);
    EXPECT_EQ(gSeen[1].hwnd, child);
    EXPECT_EQ(gSeen[1].msg, (UINT)WM_LBUTTONUP);
    EXPECT_EQ(GetCapture(), child);
    gSeen.clear();
    ReleaseCapture();
    EXPECT_EQ(msgs(), std::vector<UINT>{WM_CAPTURECHANGED});
}

TEST_F(ModelTest, DoubleClicksOnlyForClassesThatAskAndInTime)
{
    HWND dbl = make("ModelDbl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
    HWND plain = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 0, 200, 200);
    // The limits are part of the check: a gap of 500 ms still makes a double click and 501 does
    // not, and a shift of 1 pixel is accepted while 5 is too far. A class without CS_DBLCLKS gets
    // two plain presses.
    struct Case {
        HWND w;
        DWORD gap;
        int dx;
        UINT second;
    } cases[] = {
        {dbl, 100, 0, WM_LBUTTONDBLCLK}, {dbl, 500, 1, WM_LBUTTONDBLCLK}, {dbl, 501, 0, WM_LBUTTONDOWN},
        {dbl, 100, 5, WM_LBUTTONDOWN},   {plain, 100, 0, WM_LBUTTONDOWN},
    };
    gWatch = {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        // The virtual clock moves only when told to, so the gaps are exact and the test does not
        // sleep. These two seconds keep a case's first click from pairing with the last click of
        // the case before.
        sysAdvanceVirtualClock(2000);
        gSeen.clear();
        tdClick(c.w, 50, 50);
        tdRunUntilIdle();
        sysAdvanceVirtualClock(c.gap);
        tdClick(c.w, 50 + c.dx, 50);
        tdRunUntilIdle();
        ASSERT_EQ(gSeen.size(), 2u);
        EXPECT_EQ(gSeen[0].msg, (UINT)WM_LBUTTONDOWN);
        EXPECT_EQ(gSeen[1].msg, c.second);
    }
    // A third click after a double click starts again.
    sysAdvanceVirtualClock(2000);
    gSeen.clear();
    for (int i = 0; i < 3; i++) tdClick(dbl, 10, 10);
    tdRunUntilIdle();
    EXPECT_EQ(msgs(), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(ModelTest, KeyMessagesFollowWin32Numbering)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(w);
    gWatch = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSCHAR};
    // Ctrl+A gives the control character 1, and a key without a character gives no WM_CHAR at all.
    // VK_NUMPAD1 and VK_END share the scan code 0x4F, so only the extended bit separates them.
    struct Case {
        UINT vk;
        std::vector<UINT> mods;
        WPARAM ch;  // 0: no WM_CHAR
        UINT scan;
        bool extended;
    } cases[] = {
        {'A', {}, 'a', 0x1E, false},
        {'A', {VK_SHIFT}, 'A', 0x1E, false},
        {'A', {VK_CONTROL}, 1, 0x1E, false},
        {'7', {VK_SHIFT}, '&', 0x08, false},
        {VK_NUMPAD1, {}, '1', 0x4F, false},
        {VK_END, {}, 0, 0x4F, true},
        {VK_ESCAPE, {}, 27, 0x01, false},
        {VK_RETURN, {}, '\r', 0x1C, false},
        {VK_OEM_2, {VK_SHIFT}, '?', 0x35, false},
        {VK_LEFT, {}, 0, 0x4B, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vk);
        for (UINT m : c.mods) tdKeyDown(m);
        // The modifiers are delivered before the log is cleared, so their key-downs do not count.
        // Their key-ups arrive before the log is read, which is why the filter below drops every
        // WM_KEYUP except that of the tested key.
        tdRunUntilIdle();
        gSeen.clear();
        tdKeyDown(c.vk);
        tdKeyUp(c.vk);
        tdRunUntilIdle();
        for (auto it = c.mods.rbegin(); it != c.mods.rend(); ++it) tdKeyUp(*it);
        tdRunUntilIdle();
        std::vector<Seen> mine;
        for (const Seen &s : gSeen)
            if (s.msg != WM_KEYUP || s.wParam == c.vk) mine.push_back(s);
        ASSERT_EQ(mine.size(), c.ch ? 3u : 2u);
        EXPECT_EQ(mine[0].msg, (UINT)WM_KEYDOWN);
        EXPECT_EQ(mine[0].wParam, (WPARAM)c.vk);
        // The key data fills 32 bits: the repeat count in bits 0 to 15, the scan code in 16 to 23,
        // the extended flag in 24, the previous state in 30 and the transition in 31. The unsigned
        // type keeps the shift by 30 from spreading the sign, so a key-up gives exactly 3.
        DWORD lp = (DWORD)mine[0].lParam;
        EXPECT_EQ(lp & 0xFFFF, 1u) << "repeat count";
        EXPECT_EQ((lp >> 16) & 0xFF, c.scan);
        EXPECT_EQ(((lp >> 24) & 1) != 0, c.extended);
        EXPECT_EQ(lp >> 30, 0u) << "was up, goes down";
        if (c.ch) {
            EXPECT_EQ(mine[1].msg, (UINT)WM_CHAR);
            EXPECT_EQ(mine[1].wParam, c.ch);
        }
        DWORD up = (DWORD)mine.back().lParam;
        EXPECT_EQ(mine.back().msg, (UINT)WM_KEYUP);
        EXPECT_EQ(up >> 30, 3u) << "was down, goes up";
    }
    // Alt turns keys into system keys.
    gSeen.clear();
    tdKeyPress(VK_F1, {VK_MENU});
    tdRunUntilIdle();
    bool sysF1 = false;
    // Bit 29 of the key data says that Alt was down. The loop searches for F1 because Alt's own
    // press is logged as well.
    for (const Seen &s : gSeen)
        if (s.msg == WM_SYSKEYDOWN && s.wParam == VK_F1 && (s.lParam & (1L << 29))) sysF1 = true;
    EXPECT_TRUE(sysF1);
    EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0);
}

TEST_F(ModelTest, KeyStateFollowsRetrievedMessages)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(w);
    tdKeyDown(VK_CONTROL);
    // The asynchronous state follows the key itself, while GetKeyState follows the messages the
    // program has taken from the queue. Both report a held key in the top bit, which makes the
    // result negative.
    EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
    EXPECT_GE(GetKeyState(VK_CONTROL), 0) << "not yet taken from the queue";
    tdRunUntilIdle();
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    tdKeyUp(VK_CONTROL);
    tdRunUntilIdle();
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(ModelTest, AcceleratorTableOfTheViewer)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    SetFocus(w);
    ACCEL table[] = {
        {FVIRTKEY | FCONTROL, 'O', 112},     {FVIRTKEY | FCONTROL, VK_F4, 113},
        {FVIRTKEY | FCONTROL, 'Z', 220},     {FVIRTKEY | FALT, VK_BACK, 220},
        {FVIRTKEY | FSHIFT, VK_DELETE, 221}, {FVIRTKEY | FCONTROL, VK_INSERT, 8217},
        {FVIRTKEY | FALT, VK_F1, 151},       {FVIRTKEY, VK_F2, 810},
    };
    HINSTANCE inst(0x4242u);
    winRegisterAccelerators(inst, "VELTO", table, 8);
    // Names are matched without regard to case, and loading a table again returns the same handle.
    // The instance is part of the lookup, as the table is registered under inst.
    HACCEL accel = LoadAcceleratorsA(inst, "velto");
    ASSERT_TRUE(accel);
    EXPECT_EQ(LoadAcceleratorsA(inst, "VELTO"), accel);
    EXPECT_FALSE(LoadAcceleratorsA(inst, "OTHER"));
    // The modifiers must match exactly. Ctrl+Shift+O is not Ctrl+O, and Shift+F2 is not F2, so
    // those keys pass on to the window as ordinary keys.
    struct Case {
        UINT vk;
        std::vector<UINT> mods;
        int cmd;  // 0: not an accelerator
    } cases[] = {
        {'O', {VK_CONTROL}, 112},
        {VK_F4, {VK_CONTROL}, 113},
        {VK_BACK, {VK_MENU}, 220},
        {VK_DELETE, {VK_SHIFT}, 221},
        {VK_INSERT, {VK_CONTROL}, 8217},
        {VK_F1, {VK_MENU}, 151},
        {VK_F2, {}, 810},
        {'O', {}, 0},
        {'O', {VK_CONTROL, VK_SHIFT}, 0},
        {VK_F2, {VK_SHIFT}, 0},
    };
    gWatch = {WM_COMMAND, WM_KEYDOWN, WM_SYSKEYDOWN};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vk);
        gSeen.clear();
        // All keys are queued before the loop reads the first one. This works because the modifier
        // state follows the retrieved messages: when the key's own message is read, its modifiers
        // are down and not yet released.
        for (UINT m : c.mods) tdKeyDown(m);
        tdKeyDown(c.vk);
        tdKeyUp(c.vk);
        for (auto it = c.mods.rbegin(); it != c.mods.rend(); ++it) tdKeyUp(*it);
        MSG m;
        std::vector<int> cmds;
        bool keyReached = false;
        while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
            // The accelerators must see the message before TranslateMessage and DispatchMessageA.
            // A true result means that the key is used up; going on with it would also give the
            // window the key and perhaps a character.
            if (TranslateAcceleratorA(w, accel, &m)) continue;
            // Combinations with Alt arrive as WM_SYSKEYDOWN, so both kinds count as the key
            // reaching the window.
            if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == c.vk)
                keyReached = true;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        for (const Seen &s : gSeen)
            if (s.msg == WM_COMMAND) cmds.push_back(LOWORD(s.wParam));
        if (c.cmd) {
            EXPECT_EQ(cmds, std::vector<int>{c.cmd});
            EXPECT_FALSE(keyReached) << "an accelerator's key is not dispatched";
        } else {
            EXPECT_TRUE(cmds.empty());
            EXPECT_TRUE(keyReached);
        }
    }
}

// ---- Painting --------------------------------------------------------------------------------

TEST_F(ModelTest, EraseAndPaintAndChildrenComposedOverTheParent)
{
    HWND top = make("ModelDbl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 150);
    HWND child = make("ModelPlain", WS_CHILD | WS_VISIBLE, 20, 30, 40, 20, top, 1);
    gHandlers[WM_PAINT] = [&](HWND h, WPARAM, LPARAM) -> LRESULT {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        if (h == child) {
            HBRUSH b = CreateSolidBrush(RGB(0, 200, 0));
            RECT r{0, 0, 40, 20};
            FillRect(dc, &r, b);
            DeleteObject(b);
        } else {
            // Paint over the whole client, child area included: the child stays on top.
            HBRUSH b = CreateSolidBrush(RGB(0, 0, 200));
            // Blue covers only the left 100 pixels, so the pixel at x = 150 still shows the erased
            // background. The child spans 20 to 60 across and 30 to 50 down, so (25, 35) lies in
            // both areas and shows which one is on top.
            RECT r{0, 0, 100, 150};
            FillRect(dc, &r, b);
            DeleteObject(b);
        }
        EndPaint(h, &ps);
        return 0;
    };
    tdRunUntilIdle();
    EXPECT_EQ(tdPixel(top, 150, 100), RGB(255, 255, 255)) << "erased with the class brush (window colour)";
    EXPECT_EQ(tdPixel(top, 5, 5), RGB(0, 0, 200));
    EXPECT_EQ(tdPixel(top, 25, 35), RGB(0, 200, 0));
    EXPECT_EQ(tdPixel(child, 0, 0), RGB(0, 200, 0));
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(tdPixel(top, 25, 35), RGB(0, 0, 200)) << "a hidden child is not composed";
}

TEST_F(ModelTest, HiddenWindowsAreNotPaintedUntilShown)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
    gWatch = {WM_PAINT, WM_ERASEBKGND};
    InvalidateRect(w, nullptr, TRUE);
    tdRunUntilIdle();
    EXPECT_TRUE(gSeen.empty());
    ShowWindow(w, SW_SHOW);
    tdRunUntilIdle();
    // WM_PAINT is logged first because the erase message is sent from within its handling, when
    // BeginPaint finds that the background has to be erased.
    EXPECT_EQ(msgs(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    gSeen.clear();
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(msgs(), std::vector<UINT>{WM_PAINT}) << "UpdateWindow paints at once, without erasing";
    RECT u;
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(ModelTest, ValidateShrinksTheUpdateArea)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    tdRunUntilIdle();
    RECT a{0, 0, 100, 50};
    InvalidateRect(w, nullptr, FALSE);
    // Taking the top half out of a fully invalid 100 by 100 window leaves rows 50 to 100, and the
    // update rectangle shrinks to fit.
    ValidateRect(w, &a);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.top, 50);
    EXPECT_EQ(u.bottom, 100);
    RECT outside{0, 0, 500, 500};
    InvalidateRect(w, &outside, FALSE);
    GetUpdateRect(w, &u, FALSE);
    EXPECT_EQ(u.right, 100) << "clipped to the client area";
    ValidateRect(w, nullptr);
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
}

TEST_F(ModelTest, GetDCExClipsToTheRegion)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 100, 100);
    tdRunUntilIdle();
    HDC dc = GetDC(w);
    HBRUSH white = (HBRUSH)GetStockObject(WHITE_BRUSH);
    RECT all{0, 0, 100, 100};
    FillRect(dc, &all, white);
    ReleaseDC(w, dc);
    // GetDCEx takes the region in screen coordinates. With the window at (30, 40), this square
    // covers client pixels 10 to 20 in both directions.
    HRGN rgn = CreateRectRgn(30 + 10, 40 + 10, 30 + 20, 40 + 20);  // screen coordinates
    // The test does not delete the region: with DCX_INTERSECTRGN, GetDCEx takes it over in Win32.
    dc = GetDCEx(w, rgn, DCX_INTERSECTRGN);
    ASSERT_TRUE(dc);
    EXPECT_EQ(WindowFromDC(dc), w);
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    // The fill asks for the whole client area, but only the square may change: (15, 15) turns
    // black, while (5, 5) and (25, 15) on either side of it stay white.
    FillRect(dc, &all, black);
    ReleaseDC(w, dc);
    EXPECT_EQ(tdPixel(w, 15, 15), RGB(0, 0, 0));
    EXPECT_EQ(tdPixel(w, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(tdPixel(w, 25, 15), RGB(255, 255, 255));
    EXPECT_EQ(WindowFromDC(dc), HWND());
}

TEST_F(ModelTest, ResizeRedrawsAllOnlyForRedrawClasses)
{
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = modelProc;
    wc.lpszClassName = "ModelRedraw";
    // The static result registers the class once per process and keeps the outcome, so running the
    // test again in the same process does not register the name twice.
    static bool reg = RegisterClassA(&wc) != 0;
    ASSERT_TRUE(reg);
    HWND r = make("ModelRedraw", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HWND p = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    tdRunUntilIdle();
    MoveWindow(r, 0, 0, 120, 100, TRUE);
    MoveWindow(p, 0, 0, 120, 100, TRUE);
    RECT u;
    ASSERT_TRUE(GetUpdateRect(r, &u, FALSE));
    EXPECT_EQ(u.left, 0);
    ASSERT_TRUE(GetUpdateRect(p, &u, FALSE));
    // Growing from 100 to 120 uncovers columns 100 to 120. The class with the redraw styles
    // repaints from column 0 instead, since its content may depend on the size.
    EXPECT_EQ(u.left, 100) << "only the new strip";
    MoveWindow(p, 0, 0, 80, 100, TRUE);
    // Paints what the growth left pending; otherwise that area would still be there and hide
    // whether the last shrink added any.
    tdRunUntilIdle();
    MoveWindow(p, 0, 0, 70, 90, TRUE);
    EXPECT_FALSE(GetUpdateRect(p, &u, FALSE)) << "shrinking uncovers nothing";
}

// ---- Window scroll bars ----------------------------------------------------------------------

TEST_F(ModelTest, ScrollBarRangeAndPositionAreClamped)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND v = make("ModelPlain", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 200, 200, top, 1);
    SetScrollRange(v, SB_VERT, 0, 100, FALSE);
    EXPECT_EQ(SetScrollPos(v, SB_VERT, 40, TRUE), 0);
    EXPECT_EQ(GetScrollPos(v, SB_VERT), 40);
    SetScrollPos(v, SB_VERT, 500, TRUE);
    EXPECT_EQ(GetScrollPos(v, SB_VERT), 100);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_PAGE;
    si.nPage = 10;
    // With a page set, the last position is maximum - page + 1, so 100 - 10 + 1 = 91, and the
    // current position 100 is pulled back to it. The mask names only the page, so the range stays
    // at 0 to 100.
    EXPECT_EQ(SetScrollInfo(v, SB_VERT, &si, TRUE), 91) << "page 10 leaves 91 as the last position";
    int lo, hi;
    GetScrollRange(v, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 100);
    // An empty range removes the bar and gives its room to the client area.
    gWatch = {WM_SIZE};
    RECT before, after;
    GetClientRect(v, &before);
    // Removing the horizontal bar also clears its style bit and resizes the client area, which is
    // why WM_SIZE is sent. A later range that is not empty brings the bar back and takes the 16
    // pixels again.
    SetScrollRange(v, SB_HORZ, 0, 0, TRUE);
    GetClientRect(v, &after);
    EXPECT_EQ(after.bottom, before.bottom + 16);
    EXPECT_EQ(msgs(v), std::vector<UINT>{WM_SIZE});
    EXPECT_FALSE(GetWindowLongA(v, GWL_STYLE) & WS_HSCROLL);
    SetScrollRange(v, SB_HORZ, 0, 50, TRUE);
    GetClientRect(v, &after);
    EXPECT_EQ(after.bottom, before.bottom);
}

TEST_F(ModelTest, ClickOnScrollBarArrowsScrolls)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND v = make("ModelPlain", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, top, 1);
    SetScrollRange(v, SB_VERT, 0, 100, FALSE);
    gWatch = {WM_VSCROLL, WM_LBUTTONDOWN};
    // The bar is 200 pixels high with a 16-pixel arrow at each end, so y = 5 hits the upper arrow
    // and 195 the lower. At position 0 the thumb is at the top of the track, so 150 lies below it
    // and pages down.
    struct Case {
        int y;
        WORD code;
    } cases[] = {{5, SB_LINEUP}, {195, SB_LINEDOWN}, {150, SB_PAGEDOWN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        gSeen.clear();
        // The bar lies right of the client area: client x 184 + 8.
        tdClick(v, 192, c.y);
        tdRunUntilIdle();
        // WM_LBUTTONDOWN is watched only to show that it does not come: the press on the bar turns
        // into scroll messages, the action and then SB_ENDSCROLL.
        ASSERT_EQ(gSeen.size(), 2u);
        EXPECT_EQ(gSeen[0].msg, (UINT)WM_VSCROLL);
        EXPECT_EQ(LOWORD(gSeen[0].wParam), c.code);
        EXPECT_EQ(LOWORD(gSeen[1].wParam), SB_ENDSCROLL);
    }
    EXPECT_EQ(GetCapture(), HWND());
}

TEST_F(ModelTest, DraggingTheScrollThumbTracksAndEndsWithItsPosition)
{
    HWND top = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300);
    HWND v = make("ModelPlain", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, top, 1);
    SetScrollRange(v, SB_VERT, 0, 100, FALSE);
    gWatch = {WM_VSCROLL};
    // Thumb 16 pixels high at the top of a 168-pixel track; grab it 4 pixels down and drag
    // it half-way (76 of 152 pixels of travel).
    tdMouseDown(v, 192, 20);
    // The track is 200 - 2 * 16 = 168 pixels long, and less the thumb's 16 that leaves 152 of
    // travel. The pointer moves 96 - 20 = 76 pixels, half of it, so the position reported in the
    // high word is 50 of 100.
    tdMouseMove(v, 192, 96);
    tdMouseUp(v, 192, 96);
    tdRunUntilIdle();
    std::vector<std::pair<WORD, WORD>> got;
    for (const Seen &s : gSeen) got.emplace_back(LOWORD(s.wParam), HIWORD(s.wParam));
    std::vector<std::pair<WORD, WORD>> want = {
        {SB_THUMBTRACK, 50}, {SB_THUMBPOSITION, 50}, {SB_ENDSCROLL, 0}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(GetScrollPos(v, SB_VERT), 0) << "the procedure moves the bar itself";
}

// ---- Cursors, session, sounds ----------------------------------------------------------------

TEST_F(ModelTest, ClassCursorIsSetOnMouseMoves)
{
    HWND w = make("ModelDbl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100);
    HCURSOR wait = LoadCursorA(HINSTANCE(), IDC_WAIT);
    ASSERT_TRUE(wait);
    EXPECT_TRUE(LoadCursorA(HINSTANCE(), IDC_APPSTARTING));
    // Starting from another cursor makes the change visible: the mouse move has to bring back the
    // cross of the ModelDbl class.
    SetCursor(wait);
    tdMouseMove(w, 10, 10);
    tdRunUntilIdle();
    EXPECT_EQ(GetCursor(), LoadCursorA(HINSTANCE(), IDC_CROSS));
    EXPECT_EQ(SetCursor(wait), LoadCursorA(HINSTANCE(), IDC_CROSS));
    // One character for each pixel of a cursor 4 wide and 2 high, without a separator between the
    // rows. The name is then found in another case, but only if it was registered.
    const char pixels[] = "X..XX..X";
    winRegisterCursor(HINSTANCE(0x77u), "PANCUR", 4, 2, pixels, 1, 1);
    EXPECT_TRUE(LoadCursorA(HINSTANCE(0x77u), "pancur"));
    EXPECT_FALSE(LoadCursorA(HINSTANCE(0x77u), "other"));
}

TEST_F(ModelTest, EndSessionAsksEveryWindow)
{
    HWND a = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    HWND b = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    gWatch = {WM_QUERYENDSESSION, WM_ENDSESSION};
    EXPECT_TRUE(winEndSession());
    // Two windows with two messages each: first the question, then the outcome. One refusal is
    // enough to make the whole call return false.
    EXPECT_EQ(gSeen.size(), 4u);
    gSeen.clear();
    gHandlers[WM_QUERYENDSESSION] = [&](HWND h, WPARAM, LPARAM) -> LRESULT { return h == a ? FALSE : TRUE; };
    EXPECT_FALSE(winEndSession());
    // After a refusal, any WM_ENDSESSION that is sent must say FALSE, so that no window takes the
    // session for ended. The loop does not require that one is sent.
    for (const Seen &s : gSeen) {
        if (s.msg == WM_ENDSESSION) {
            EXPECT_EQ(s.wParam, (WPARAM)FALSE);
        }
    }
    (void)b;
}

TEST_F(ModelTest, CloseRequestDestroysThroughTheDefaultProcedure)
{
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10);
    gWatch = {WM_CLOSE, WM_DESTROY};
    // With no handler set, the default procedure does all the work: it turns the system command
    // into WM_CLOSE and answers that by destroying the window.
    PostMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    tdRunUntilIdle();
    EXPECT_EQ(msgs(), (std::vector<UINT>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(ModelTest, BeepsAreRecorded)
{
    int before = tdBeepCount();
    MessageBeep(MB_ICONWARNING);
    Beep(440, 100);
    EXPECT_EQ(tdBeepCount(), before + 2);
    // The last log entry comes from Beep, which is recorded with the simple beep type and not with
    // its pitch or length.
    EXPECT_EQ(tdShownLog().back(), "beep " + std::to_string(MB_BEEP_SIMPLE));
}

TEST_F(ModelTest, ShownLogRecordsTopLevelWindows)
{
    tdClearShownLog();
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 10, 10);
    SetWindowTextA(w, "Job - a.job");
    ShowWindow(w, SW_HIDE);
    const auto &log = tdShownLog();
    auto has = [&](const std::string &line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    // The creation line holds the title given at creation, "w" from make; the later title gets a
    // line of its own.
    EXPECT_TRUE(has("create ModelPlain w"));
    EXPECT_TRUE(has("show ModelPlain"));
    EXPECT_TRUE(has("title ModelPlain Job - a.job"));
    EXPECT_TRUE(has("hide ModelPlain"));
}

std::vector<std::string> gHookLog;
HHOOK gOuterHook, gInnerHook;
LRESULT outerHook(int code, WPARAM w, LPARAM l)
{
    gHookLog.push_back("outer " + std::to_string(code));
    return CallNextHookEx(gOuterHook, code, w, l);
}
// Ends the chain by not calling the next hook. A nonzero result tells CallMsgFilterA that the
// message is used up, and only the F1 key-down gets one.
LRESULT innerHook(int, WPARAM, LPARAM l)
{
    const MSG *m = (const MSG *)l;
    gHookLog.push_back("inner " + std::to_string(m->message));
    return m->message == WM_KEYDOWN && m->wParam == VK_F1;  // takes F1 (help)
}

TEST_F(ModelTest, MessageFilterHooksRunNewestFirst)
{
    gInnerHook = SetWindowsHookExA(WH_MSGFILTER, innerHook, HINSTANCE(), 0);
    // Installed last, so it runs first. It sees every message and hands it on, so the result of
    // innerHook becomes the result of the filter call. Each message therefore logs "outer" and
    // then "inner", where 256 is WM_KEYDOWN.
    gOuterHook = SetWindowsHookExA(WH_MSGFILTER, outerHook, HINSTANCE(), 0);
    ASSERT_TRUE(gInnerHook && gOuterHook);
    gHookLog.clear();
    MSG f1{};
    f1.message = WM_KEYDOWN;
    f1.wParam = VK_F1;
    EXPECT_TRUE(CallMsgFilterA(&f1, MSGF_DIALOGBOX));
    MSG other = f1;
    other.wParam = 'A';
    EXPECT_FALSE(CallMsgFilterA(&other, MSGF_DIALOGBOX));
    EXPECT_EQ(gHookLog, (std::vector<std::string>{"outer 0", "inner 256", "outer 0", "inner 256"}));
    EXPECT_TRUE(UnhookWindowsHookEx(gOuterHook));
    EXPECT_TRUE(UnhookWindowsHookEx(gInnerHook));
    // A hook can be removed only once, and with no hook left the filter lets F1 through.
    EXPECT_FALSE(UnhookWindowsHookEx(gInnerHook));
    EXPECT_FALSE(CallMsgFilterA(&f1, MSGF_DIALOGBOX));
    HWND w = make("ModelPlain", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(w, &pid), 0u);
    EXPECT_EQ(pid, (DWORD)getpid());
}

// ---- Snapshots and pictures ------------------------------------------------------------------

TEST_F(ModelTest, SnapshotsAreWrittenWhenTheLoopGoesIdleAfterPainting)
{
    vtsupport::TempDir tmp("snap-");
    ASSERT_TRUE(tmp.ok());
    std::filesystem::path dir = tmp.path();
    // The variable has to be set while the loop runs, since the pictures are written when it goes
    // idle. It is removed right afterwards so that later tests in this process write none.
    setenv("VELTO_SNAPSHOT_DIR", dir.c_str(), 1);
    HWND w = make("ModelDbl", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 64, 48);
    HWND hidden = make("ModelDbl", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48);
    tdRunUntilIdle();
    unsetenv("VELTO_SNAPSHOT_DIR");
    // The file name joins the class name and the window's id, so two windows of one class do not
    // overwrite each other's picture. The window that was not shown gets no file.
    auto file = dir / ("ModelDbl-" + std::to_string(w.id) + ".png");
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(dir / ("ModelDbl-" + std::to_string(hidden.id) + ".png")));
    auto png = dir / "picture.png";
    EXPECT_TRUE(tdSaveWindowPng(w, png.c_str()));
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_FALSE(tdSaveWindowPng(HWND(0x12345u), png.c_str()));
}

TEST_F(ModelTest, ScriptedMessageBoxAnswersAndUnansweredFails)
{
    tdAnswerNextMessageBox(IDYES);
    EXPECT_EQ(MessageBoxA(HWND(), "Save?", "Velto", MB_YESNO), IDYES);
    ASSERT_EQ(tdMessageBoxes().size(), 1u);
    EXPECT_EQ(tdMessageBoxes()[0].text, "Save?");
    EXPECT_EQ(tdMessageBoxes()[0].caption, "Velto");
    tdAnswerNextMessageBoxWith([](const TdMessageBox &b) { return b.type == MB_OKCANCEL ? IDOK : IDNO; });
    EXPECT_EQ(MessageBoxA(HWND(), "Go?", nullptr, MB_OKCANCEL), IDOK);
    int before = tdFailureCount();
    // The next box has no scripted answer on purpose. With the handler taken out, this only raises
    // the failure count instead of failing the test; the handler is put back directly afterwards
    // so that later failures are reported again.
    tdSetFailureHandler(nullptr);
    EXPECT_EQ(MessageBoxA(HWND(), "Nobody answers", "x", MB_YESNO), IDCANCEL);
    tdSetFailureHandler(tdGtestFailure);
    EXPECT_EQ(tdFailureCount(), before + 1);
}

TEST_F(ModelTest, DialogAndCommonDialogHooks)
{
    HWND dlg = make("ModelPlain", WS_POPUP, 0, 0, 10, 10);
    HWND got;
    tdAnswerNextDialog([&](HWND d) { got = d; });
    // The hook returns 1 when a scripted answer was waiting and -1 when there was none, which also
    // counts as a failure.
    EXPECT_EQ(tdOnModalDialog(dlg, "IDD_TEST"), 1);
    EXPECT_EQ(got, dlg);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, "/tmp/a.job");
    tdSetNextCommonDialogResult(TdCommonDialog::COLOR, false, "");
    std::string v;
    // Results are looked up by the kind of dialog and not by the order in which they were set: the
    // colour result was scripted second but is taken first. 1 means accepted with a value, 0
    // cancelled and -1 that nothing was scripted.
    EXPECT_EQ(tdTakeCommonDialogResult(TdCommonDialog::COLOR, &v), 0);
    EXPECT_EQ(tdTakeCommonDialogResult(TdCommonDialog::OPEN_FILE, &v), 1);
    EXPECT_EQ(v, "/tmp/a.job");
    int before = tdFailureCount();
    tdSetFailureHandler(nullptr);
    EXPECT_EQ(tdOnModalDialog(dlg, "IDD_OTHER"), -1);
    EXPECT_EQ(tdTakeCommonDialogResult(TdCommonDialog::FOLDER, &v), -1);
    tdSetFailureHandler(tdGtestFailure);
    EXPECT_EQ(tdFailureCount(), before + 2);
}

}  // namespace

namespace {

// An explicit "headless" wins even when a display is named. An empty string counts as unset for
// both values, and without a display an unknown first value leads to no choice at all, which is a
// null result.
TEST(DisplayChoice, FromTheEnvironment)
{
    struct Case {
        const char *velto, *display, *want;
    } cases[] = {
        {"headless", ":0", "headless"}, {"headless", nullptr, "headless"},
        {nullptr, ":3", "x11"},         {"", ":3", "x11"},
        {"x11", ":1", "x11"},           {nullptr, nullptr, nullptr},
        {nullptr, "", nullptr},         {"other", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = dispChooseKind(c.velto, c.display);
        if (!c.want) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.want);
        }
    }
}

}  // namespace
