// The test driver: scripted input, loop running, the virtual clock, pictures, the record of
// what was shown, and the scripted answers of boxes and dialogs (see testdriver.h).
#include "platform/testing/testdriver.h"

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/time.h"
#include "platform/win/messagebox.h"
#include "platform/win/win_internal.h"

#include <cstdio>
#include <deque>
#include <string>

namespace {

// Runs a program's windows from a test without a real display or real waiting. tdInit installs
// hooks that log what is shown and answer what would block; the test then queues input and
// answers, and runs the message loop or moves the clock, which dispatches the messages. Boxes and
// dialogs take their answers from queues filled beforehand, and one that finds no answer counts as
// a failure and gets a fallback result. The state is global to the process, so tdInit and
// tdShutdown must bracket each test.
bool gActive = false;
void (*gFailureHandler)(const char *) = nullptr;
int gFailures = 0;
std::vector<std::string> gShown;
int gBeeps = 0;
// Stays set from the first WM_QUIT taken until the next tdInit, and makes tdAdvanceClock stop
// early.
bool gQuitSeen = false;
int gQuitCode = 0;
std::deque<std::function<void()>> gIdleActions;
std::deque<std::function<int(const TdMessageBox &)>> gBoxAnswers;
std::vector<TdMessageBox> gBoxes;
std::deque<std::function<void(HWND)>> gDialogAnswers;
struct CommonAnswer {
    TdCommonDialog kind;
    bool ok;
    std::string value;
};
std::deque<CommonAnswer> gCommonAnswers;
SysMessageBoxHook gPreviousBoxHook;
// MK_ flags of the mouse buttons now held; they persist between calls and go out with each mouse
// message.
WPARAM gButtons = 0;

std::string classOf(HWND hwnd)
{
    char buf[256];
    if (!GetClassNameA(hwnd, buf, sizeof buf)) return "?";
    return buf;
}

void observe(const char *what, HWND hwnd, const char *detail)
{
    std::string line = std::string(what) + " " + classOf(hwnd);
    if (detail && *detail) line += std::string(" ") + detail;
    gShown.push_back(line);
}

void onBeep(UINT type)
{
    gBeeps++;
    gShown.push_back("beep " + std::to_string(type));
}

int onMessageBox(HWND owner, const char *text, const char *caption, UINT type)
{
    TdMessageBox box;
    box.owner = owner;
    box.text = text ? text : "";
    box.caption = caption ? caption : "";
    box.type = type;
    gShown.push_back("messagebox " + box.caption + ": " + box.text);
    if (gBoxAnswers.empty()) {
        std::string m =
            "message box that no test answered: \"" + box.text + "\" (caption \"" + box.caption + "\")";
        tdFail(m.c_str());
        box.answer = IDCANCEL;
    } else {
        // The answer leaves the queue before it runs, so if it causes another box, that box takes
        // the next answer and not this one again.
        auto f = std::move(gBoxAnswers.front());
        gBoxAnswers.pop_front();
        box.answer = f(box);
    }
    // Stored after the answer has run, because the record includes the result; a box opened from
    // within the answer therefore stands before this one here, but after it in the shown log.
    gBoxes.push_back(box);
    return box.answer;
}

// Stands in for blocking when the loop has nothing to do. One scripted action runs per wait; with
// none left, the clock jumps straight to the next timer, so a 500 ms timer costs no real time. If
// neither can make progress, the test has failed.
bool onIdleWait()
{
    if (!gIdleActions.empty()) {
        auto f = std::move(gIdleActions.front());
        gIdleActions.pop_front();
        f();
        return true;
    }
    DWORD d = winNextTimerDelay(GetTickCount());
    if (d != 0xFFFFFFFFu && d > 0) {
        sysAdvanceVirtualClock(d);
        return true;
    }
    tdFail("the message loop waits for input that the test does not give");
    // Without a quit message the program's loop would come back to this wait again and again.
    PostQuitMessage(-1);
    return true;
}

WPARAM keyFlags()
{
    WPARAM k = gButtons;
    // The top bit of the result marks a key that is down, which makes the signed value negative.
    if (GetAsyncKeyState(VK_SHIFT) < 0) k |= MK_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) < 0) k |= MK_CONTROL;
    return k;
}

void mouse(HWND hwnd, int x, int y, UINT msg)
{
    POINT p{x, y};
    if (!ClientToScreen(hwnd, &p)) {
        tdFail("mouse input for a window that does not exist");
        return;
    }
    winInputMouseScreen(msg, p.x, p.y, keyFlags());
    WinState &st = winState();
    // The newest queued entry is aimed at the top-level window of hwnd, whatever window it named
    // before.
    if (!st.input.empty()) st.input.back().msg.hwnd = winTopLevelOf(hwnd);
}

// These three tables are indexed by the TdButton value and must keep the same order: left, right,
// middle.
const UINT DOWN_MSG[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
const UINT UP_MSG[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
const WPARAM MK_OF[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};

}  // namespace

// Clears what an earlier test left behind before the hooks go in. The failure handler is kept, so
// it may be set before this call.
void tdInit()
{
    winUseHeadlessDisplay();
    winResetModel();
    sysUseVirtualClock(true);
    gActive = true;
    gFailures = 0;
    gShown.clear();
    gBeeps = 0;
    gQuitSeen = false;
    gQuitCode = 0;
    gIdleActions.clear();
    gBoxAnswers.clear();
    gBoxes.clear();
    gDialogAnswers.clear();
    gCommonAnswers.clear();
    gButtons = 0;
    dispSetObserver(observe);
    winSetBeepHook(onBeep);
    winSetIdleWaitHook(onIdleWait);
    gPreviousBoxHook = sysSetMessageBoxHook(onMessageBox);
}

void tdShutdown()
{
    if (!gActive) return;
    // Answers left over mean that an expected box or dialog never appeared. This is checked while
    // the driver is still active; the failure count remains readable until the next tdInit.
    if (!gCommonAnswers.empty()) tdFail("scripted common-dialog results were left unused");
    if (!gBoxAnswers.empty()) tdFail("scripted message-box answers were left unused");
    if (!gDialogAnswers.empty()) tdFail("scripted dialog answers were left unused");
    winResetModel();
    winSetIdleWaitHook(nullptr);
    winSetBeepHook(nullptr);
    dispSetObserver(nullptr);
    sysSetMessageBoxHook(gPreviousBoxHook);
    gPreviousBoxHook = nullptr;
    sysUseVirtualClock(false);
    gActive = false;
}

bool tdActive() { return gActive; }

void tdSetFailureHandler(void (*handler)(const char *)) { gFailureHandler = handler; }

// Records the failure and returns, so callers must still go on with a usable result of their own.
void tdFail(const char *message)
{
    gFailures++;
    if (gFailureHandler) gFailureHandler(message);
    else fprintf(stderr, "test driver: %s\n", message);
}

int tdFailureCount() { return gFailures; }

// ---- Input -----------------------------------------------------------------------------------

void tdMouseMove(HWND hwnd, int x, int y) { mouse(hwnd, x, y, WM_MOUSEMOVE); }

void tdMouseDown(HWND hwnd, int x, int y, TdButton b)
{
    // The flag changes before the message is made: a button's down message includes its own flag
    // and its up message does not. With the right button held, a left click sends both flags on
    // down and MK_RBUTTON alone on up.
    gButtons |= MK_OF[b];
    mouse(hwnd, x, y, DOWN_MSG[b]);
}

void tdMouseUp(HWND hwnd, int x, int y, TdButton b)
{
    gButtons &= ~MK_OF[b];
    mouse(hwnd, x, y, UP_MSG[b]);
}

void tdClick(HWND hwnd, int x, int y, TdButton b)
{
    tdMouseDown(hwnd, x, y, b);
    tdMouseUp(hwnd, x, y, b);
}

void tdKeyDown(UINT vk) { winInputKey(true, vk, false, 0); }
void tdKeyUp(UINT vk) { winInputKey(false, vk, false, 0); }

void tdKeyPress(UINT vk, std::initializer_list<UINT> modifiers)
{
    for (UINT m : modifiers) tdKeyDown(m);
    tdKeyDown(vk);
    tdKeyUp(vk);
    // Modifiers are released in reverse order: Control, Shift and A give Control down, Shift down,
    // A down, A up, Shift up, Control up.
    for (auto it = modifiers.end(); it != modifiers.begin();) tdKeyUp(*--it);
}

void tdTypeText(const char *text)
{
    for (const char *p = text; p && *p; p++) {
        bool found = false;
        for (UINT vk = 1; vk < 256 && !found; vk++) {
            for (int shift = 0; shift < 2 && !found; shift++) {
                // The cast keeps bytes above 127 positive for the comparison. The lowest key code
                // that yields the character wins, tried without Shift first.
                if (winVkToChar(vk, shift != 0, false, false) == (unsigned char)*p) {
                    if (shift) tdKeyPress(vk, {VK_SHIFT});
                    else tdKeyPress(vk);
                    found = true;
                }
            }
        }
        if (!found) {
            std::string m = std::string("cannot type character '") + *p + "'";
            tdFail(m.c_str());
        }
    }
}

// ---- Running ---------------------------------------------------------------------------------

int tdRunUntilIdle(int maxMessages)
{
    int n = 0;
    MSG m;
    // The limit ends the run when handlers keep posting new messages. WM_QUIT is taken off the
    // queue but not counted.
    while (n < maxMessages && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            gQuitSeen = true;
            gQuitCode = (int)m.wParam;
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
        n++;
    }
    winOnIdle();
    return n;
}

// Moves from timer to timer instead of in one jump, so that each handler sees the tick count at
// which it was due. With a 100 ms timer, 250 ms becomes steps of 100, 100 and 50.
void tdAdvanceClock(DWORD ms)
{
    DWORD left = ms;
    for (;;) {
        DWORD d = winNextTimerDelay(GetTickCount());
        // A timer already due is served before the clock moves.
        if (d == 0) {
            tdRunUntilIdle();
            d = winNextTimerDelay(GetTickCount());
            if (d == 0) break;  // a due timer nobody can take (a window filter holds it)
        }
        if (d > left) {
            sysAdvanceVirtualClock(left);
            tdRunUntilIdle();
            return;
        }
        sysAdvanceVirtualClock(d);
        left -= d;
        tdRunUntilIdle();
        if (gQuitSeen) return;
    }
}

bool tdQuitCode(int *code)
{
    // The code is written even when no quit was seen; it is then 0.
    if (code) *code = gQuitCode;
    return gQuitSeen;
}

void tdWhenIdle(std::function<void()> action) { gIdleActions.push_back(std::move(action)); }

// ---- Pictures --------------------------------------------------------------------------------

bool tdSaveWindowPng(HWND hwnd, const char *path) { return winSaveWindowPng(hwnd, path); }

COLORREF tdPixel(HWND hwnd, int x, int y)
{
    HWND top = winTopLevelOf(hwnd);
    const GdiSurface *pic = winWindowPicture(top);
    if (!pic) return 0xFFFFFFFFu;
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    RECT r;
    GetWindowRect(top, &r);
    // The picture starts at the window's outer corner, not at its client area: a client point at
    // screen (108,130) in a window at (100,100) is pixel (8,30).
    int px = p.x - r.left, py = p.y - r.top;
    // 0xFFFFFFFF cannot be mistaken for a colour, since RGB leaves the top byte 0.
    if (px < 0 || py < 0 || px >= gdiSurfaceWidth(pic) || py >= gdiSurfaceHeight(pic)) return 0xFFFFFFFFu;
    uint32_t v = gdiSurfacePixels(pic)[py * gdiSurfaceStride(pic) + px];
    // Red sits in bits 16 to 23 of the picture but in the lowest byte of a COLORREF, so 0x112233
    // becomes 0x332211.
    return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// ---- What was shown --------------------------------------------------------------------------

const std::vector<std::string> &tdShownLog() { return gShown; }
void tdClearShownLog() { gShown.clear(); }
int tdBeepCount() { return gBeeps; }

// ---- Scripted answers ------------------------------------------------------------------------

void tdAnswerNextMessageBox(int answer)
{
    gBoxAnswers.push_back([answer](const TdMessageBox &) { return answer; });
}

void tdAnswerNextMessageBoxWith(std::function<int(const TdMessageBox &)> answer)
{
    gBoxAnswers.push_back(std::move(answer));
}

const std::vector<TdMessageBox> &tdMessageBoxes() { return gBoxes; }

void tdAnswerNextDialog(std::function<void(HWND)> answer) { gDialogAnswers.push_back(std::move(answer)); }

// Returns 0 when no test is running, 1 after a scripted answer has acted on the dialog, and -1
// when there was none.
int tdOnModalDialog(HWND dialog, const char *templateName)
{
    if (!gActive) return 0;
    std::string name = templateName ? templateName : "";
    gShown.push_back("dialog " + name);
    if (gDialogAnswers.empty()) {
        std::string m = "modal dialog that no test answered: " + name;
        tdFail(m.c_str());
        return -1;
    }
    auto f = std::move(gDialogAnswers.front());
    gDialogAnswers.pop_front();
    f(dialog);
    return 1;
}

void tdSetNextCommonDialogResult(TdCommonDialog kind, bool ok, const std::string &value)
{
    gCommonAnswers.push_back(CommonAnswer{kind, ok, value});
}

// Takes the oldest answer of the given kind and leaves other kinds queued, so order matters only
// within a kind. Returns 1 for OK, 0 for a scripted cancel, -1 when no answer fits and -2 when no
// test is running.
int tdTakeCommonDialogResult(TdCommonDialog kind, std::string *value)
{
    if (!gActive) return -2;
    for (auto it = gCommonAnswers.begin(); it != gCommonAnswers.end(); ++it) {
        if (it->kind != kind) continue;
        // Copied out first, because erasing the entry invalidates the iterator.
        bool ok = it->ok;
        if (value) *value = it->value;
        gCommonAnswers.erase(it);
        return ok ? 1 : 0;
    }
    tdFail("common dialog that no test answered");
    return -1;
}
