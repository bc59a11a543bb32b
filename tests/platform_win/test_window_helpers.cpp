// The window helpers of the launcher module on the window model: pumping one window's
// messages (with a range) while others stay queued, the Esc poll of a long loop, the whole-
// queue pumps, titles from the string table, the owner-draw frame and on-screen moves.
#include "common/window_helpers.h"

#include "common/launcher.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/strings.h"
#include "platform/testing/testdriver_gtest.h"

#include <string>
#include <vector>

namespace {

// Checks the launcher's window helpers against windows of the window model. HelperTest makes a
// frame, its child view and an unrelated window, all served by helperProc, which logs input,
// command and user messages in gSeen. A pump test queues clicks, keys and posted messages, calls
// one pump, then compares gSeen with what was delivered and the queue with what was left. The
// title, frame and move tests instead read back the window text, the pixels or the rectangle. The
// log and the abort counter are globals shared by all tests, so SetUp resets them.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
};
std::vector<Seen> gSeen;
// Counts Esc key-ups and left button-ups seen by helperProc. The long loop stops on any value but
// zero and does not reset it, so a test that runs the loop twice must zero it in between.
int gAbort = 0;
int gStoppedAt = -1;

LRESULT helperProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP ||
        m == WM_COMMAND || m >= WM_USER)
        gSeen.push_back(Seen{h, m, w});
    if (m == WM_KEYUP && w == VK_ESCAPE) gAbort++;
    if (m == WM_LBUTTONUP) gAbort++;
    // The loop runs inside a sent message, so nothing else empties the queue meanwhile. Its poll
    // calls this procedure again for each key message, and that nested call raises gAbort. With
    // Esc queued beforehand the first poll, at i = 200, already stops it; -1 means that all 10000
    // steps ran.
    if (m == WM_USER + 50) {
        // A long loop that looks at the window's key messages every 200 elements.
        gStoppedAt = -1;
        for (int i = 1; i <= 10000; i++) {
            if (i % 200 == 0) {
                uiPumpWindowRange(h, WM_KEYFIRST, WM_KEYLAST);
                if (gAbort) {
                    gStoppedAt = i;
                    break;
                }
            }
        }
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

class HelperTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        // The class outlives a single test, so it is registered once per process; a second
        // registration of the same name would return 0 and trip the assertion.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = helperProc;
            wc.lpszClassName = "HelperTestWnd";
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        gSeen.clear();
        gAbort = 0;
        frame = CreateWindowA("HelperTestWnd", "frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                              HWND(), HMENU(), HINSTANCE(), nullptr);
        view = CreateWindowA("HelperTestWnd", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame, HMENU(1),
                             HINSTANCE(), nullptr);
        other = CreateWindowA("HelperTestWnd", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 0, 100, 100,
                              HWND(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(frame && view && other);
        SetFocus(view);
        tdRunUntilIdle();
        // Cleared again because creation, focus and the idle run may have delivered messages; each
        // test must start from an empty log and an empty queue.
        gSeen.clear();
    }
    HWND frame, view, other;
};

TEST_F(HelperTest, PumpRangeDeliversOnlyThisWindowsButtonUpsAndKeys)
{
    // These calls only queue input, and nothing reaches helperProc until a pump runs. The key goes
    // to view because SetUp gave it the focus.
    tdClick(view, 10, 10);
    tdClick(other, 10, 10);
    tdKeyPress('X');
    PostMessageA(view, WM_USER + 1, 0, 0);
    // An equal minimum and maximum select a single message, so the button-up is taken ahead of the
    // older button-down, which stays queued.
    uiPumpWindowRange(view, WM_LBUTTONUP, WM_LBUTTONUP);
    uiPumpWindowRange(view, WM_KEYFIRST, WM_KEYLAST);
    std::vector<std::pair<HWND, UINT>> got;
    for (const Seen &s : gSeen) got.emplace_back(s.hwnd, s.msg);
    // No translation: the key down brings no WM_CHAR with it.
    std::vector<std::pair<HWND, UINT>> want = {{view, WM_LBUTTONUP}, {view, WM_KEYDOWN}, {view, WM_KEYUP}};
    EXPECT_EQ(got, want);
    // Everything else is still queued, in order.
    MSG m;
    std::vector<std::pair<HWND, UINT>> rest;
    // PM_REMOVE does not take a WM_PAINT off the queue; it comes back until the window's update
    // area is empty. Without ValidateRect this loop would not end.
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE))
        if (m.message != WM_PAINT) rest.emplace_back(m.hwnd, m.message);
        else ValidateRect(m.hwnd, nullptr);
    // WM_USER + 1 leads although it was queued last: posted messages are retrieved before input.
    std::vector<std::pair<HWND, UINT>> wantRest = {
        {view, WM_USER + 1}, {view, WM_LBUTTONDOWN}, {other, WM_LBUTTONDOWN}, {other, WM_LBUTTONUP}};
    EXPECT_EQ(rest, wantRest);
}

TEST_F(HelperTest, PumpWindowTakesChildrenButNotOtherWindows)
{
    PostMessageA(view, WM_USER + 2, 0, 0);
    PostMessageA(other, WM_USER + 3, 0, 0);
    PostMessageA(frame, WM_USER + 4, 0, 0);
    PostQuitMessage(9);
    // The pump is filtered by frame, which takes in its child view but not other. The message for
    // other stays although it is older than the frame's own, and so does the WM_QUIT, which
    // belongs to no window.
    uiPumpWindow(frame);
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].hwnd, view);
    EXPECT_EQ(gSeen[1].hwnd, frame);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)(WM_USER + 3));
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
}

TEST_F(HelperTest, LongLoopStopsAtTheFirstPollAfterEsc)
{
    tdKeyPress(VK_ESCAPE);
    // SendMessageA calls the procedure directly, past the queue, so the Esc stays queued until the
    // loop's own poll fetches it.
    SendMessageA(view, WM_USER + 50, 0, 0);
    EXPECT_EQ(gStoppedAt, 200);
    gAbort = 0;
    SendMessageA(view, WM_USER + 50, 0, 0);
    EXPECT_EQ(gStoppedAt, -1) << "without a key the loop runs to its end";
}

TEST_F(HelperTest, PumpMessagesTranslatesAndKeepsQuit)
{
    tdKeyPress('Q');
    PostQuitMessage(5);
    uiPumpMessages();
    std::vector<UINT> got;
    for (const Seen &s : gSeen) got.push_back(s.msg);
    // WM_QUIT comes before input, so the pump stops there and puts it back.
    EXPECT_TRUE(got.empty());
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, (UINT)WM_QUIT);
    EXPECT_EQ((int)m.wParam, 5);
    uiPumpMessages();
    for (const Seen &s : gSeen) got.push_back(s.msg);
    // WM_CHAR falls between the two key messages because translating the key-down posts it, and a
    // posted message overtakes the key-up still waiting as input.
    EXPECT_EQ(got, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
}

TEST_F(HelperTest, PumpMessagesAccelTurnsAcceleratorsIntoCommands)
{
    ACCEL table[] = {{FVIRTKEY | FCONTROL, 'O', 112}, {FVIRTKEY, VK_F2, 810}};
    HACCEL accel = CreateAcceleratorTableA(table, 2);
    ASSERT_TRUE(accel);
    tdKeyPress('O', {VK_CONTROL});
    tdKeyPress(VK_F2);
    tdKeyPress('P');
    uiPumpMessagesAccel(frame, accel);
    std::vector<std::pair<UINT, WPARAM>> got;
    // Key-downs and key-ups are left out, so the result shows only what became of each key. The
    // high word 1 marks a command that came from an accelerator. 'O' and F2 leave no WM_CHAR,
    // while 'P', which is not in the table, is translated as usual.
    for (const Seen &s : gSeen)
        if (s.msg == WM_COMMAND || s.msg == WM_CHAR) got.emplace_back(s.msg, s.wParam);
    std::vector<std::pair<UINT, WPARAM>> want = {
        {WM_COMMAND, MAKEWPARAM(112, 1)}, {WM_COMMAND, MAKEWPARAM(810, 1)}, {WM_CHAR, (WPARAM)'p'}};
    EXPECT_EQ(got, want);
    DestroyAcceleratorTable(accel);
}

TEST_F(HelperTest, RunProgramUsesThePump) { EXPECT_EQ(gRunProgramPumpHook, &uiPumpWindow); }

TEST_F(HelperTest, TitleTable)
{
    HINSTANCE inst(0x5150u);
    std::string longText(80, 'L');
    StringTableEntry strings[] = {{3, "VELTO"}, {4, longText.c_str()}};
    sysRegisterStringTable(inst, strings, 2);
    std::string overlong(400, 'x');
    struct Case {
        // Id 0 means the text alone, and an id that is not in the table gives an empty title even
        // with a text. The 80 letters of string 4 are cut to 63 before " - t" is added, and a long
        // text is cut to UI_TITLE_MAX - 1 characters.
        UINT id;
        const char *text;
        std::string want;
    } cases[] = {
        {3, "job.job", "VELTO - job.job"},
        {3, nullptr, "VELTO"},
        {0, "plain", "plain"},
        {0, nullptr, ""},
        {99, "job.job", ""},
        {4, "t", std::string(63, 'L') + " - t"},
        {0, overlong.c_str(), std::string(UI_TITLE_MAX - 1, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        // A known old title shows that the helper really writes, also in the cases that want an
        // empty title.
        SetWindowTextA(frame, "old");
        uiSetTitle(inst, frame, c.id, c.text);
        char buf[512];
        GetWindowTextA(frame, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), c.want);
    }
}

TEST_F(HelperTest, OwnerDrawFrameTable)
{
    HDC dc = GetDC(view);
    ASSERT_TRUE(dc);
    const COLORREF BLACK = RGB(0, 0, 0), GREY = RGB(128, 128, 128), WHITE = RGB(255, 255, 255),
                   FILL = RGB(10, 200, 30);
    // ODS_DISABLED alone does not decide the colours: with ODA_SELECT the outer edge turns grey,
    // but with ODA_DRAWENTIRE the item gets the same frame as a normal one.
    struct Case {
        const char *name;
        UINT action, state;
        // Expected colours: top-left corner, a top-row pixel, a bottom-row pixel, a right-column
        // pixel, the bottom-right corner, the inner frame.
        COLORREF tl, top, bottom, right, br, inner;
    } cases[] = {
        {"normal", ODA_DRAWENTIRE, 0, WHITE, WHITE, BLACK, BLACK, BLACK, GREY},
        {"pressed", ODA_SELECT, ODS_SELECTED, BLACK, BLACK, WHITE, WHITE, WHITE, GREY},
        {"disabled change", ODA_SELECT, ODS_DISABLED, GREY, GREY, GREY, GREY, GREY, GREY},
        {"disabled repaint", ODA_DRAWENTIRE, ODS_DISABLED, WHITE, WHITE, BLACK, BLACK, BLACK, GREY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HBRUSH fill = CreateSolidBrush(FILL);
        RECT all{0, 0, 100, 100};
        FillRect(dc, &all, fill);
        DeleteObject(fill);
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.itemAction = c.action;
        d.itemState = c.state;
        d.hDC = dc;
        // Right and bottom are exclusive, so the item's last column is 49 and its last row 39, the
        // ones probed below. The helper also returns the rectangle inside the two-pixel frame: 10
        // + 2 = 12, 20 + 2 = 22, 50 - 2 = 48 and 40 - 2 = 38.
        d.rcItem = RECT{10, 20, 50, 40};
        RECT scratch{};
        HPEN mine = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
        HGDIOBJ before = SelectObject(dc, mine);
        uiDrawFrame3d(&scratch, &d);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), HGDIOBJ(mine)) << "the previous pen is put back";
        // The test's pen must leave the DC before it is deleted, since GDI objects are not to be
        // deleted while selected.
        SelectObject(dc, before);
        DeleteObject(mine);
        EXPECT_EQ(GetPixel(dc, 10, 20), c.tl);
        EXPECT_EQ(GetPixel(dc, 30, 20), c.top);
        EXPECT_EQ(GetPixel(dc, 30, 39), c.bottom);
        EXPECT_EQ(GetPixel(dc, 49, 30), c.right);
        EXPECT_EQ(GetPixel(dc, 49, 39), c.br);
        EXPECT_EQ(GetPixel(dc, 30, 21), c.inner);
        EXPECT_EQ(GetPixel(dc, 30, 25), FILL) << "the face is not touched";
        EXPECT_EQ(GetPixel(dc, 9, 20), FILL) << "nothing outside the item";
        EXPECT_EQ(scratch.left, 12);
        EXPECT_EQ(scratch.top, 22);
        EXPECT_EQ(scratch.right, 48);
        EXPECT_EQ(scratch.bottom, 38);
    }
    ReleaseDC(view, dc);
}

TEST_F(HelperTest, MoveWindowOnScreenClamps)
{
    RECT c;
    // The far limit is the screen size less the client size, so the position 100000 ends at sw -
    // c.right. Negative positions end at 0, and a position that fits is kept as it is.
    GetClientRect(other, &c);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {
        {50, 60, 50, 60},
        {-30, -1, 0, 0},
        {100000, 100000, sw - c.right, sh - c.bottom},
    };
    for (const Case &k : cases) {
        uiMoveWindowOnScreen(other, k.x, k.y);
        RECT r;
        GetWindowRect(other, &r);
        EXPECT_EQ(r.left, k.wantX);
        EXPECT_EQ(r.top, k.wantY);
        EXPECT_EQ(r.right - r.left, 100) << "size unchanged";
    }
}

}  // namespace
