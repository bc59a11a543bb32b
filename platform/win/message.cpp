// The message queue of the window model: sent, posted and input messages, WM_PAINT and
// WM_TIMER synthesised when nothing else waits, filters by window (children included) and by
// range, WM_QUIT, timers, translation of keys, accelerators, keyboard and mouse state,
// capture, cursors, beeps and the modal loop that dialogs and message boxes run.
//
// Order of retrieval: posted messages, then WM_QUIT, then input, then WM_PAINT, then WM_TIMER.
// SendMessage calls the window procedure at once, so a message sent from a handler is always
// handled before anything queued.
#include "platform/win/win_internal.h"
#include "platform/win/menu.h"

#include "platform/display/backend.h"
#include "platform/sys/error.h"
#include "platform/sys/process.h"
#include "platform/sys/termination.h"
#include "platform/sys/time.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Asked first by waitForWork. A nonzero answer from the hook skips the backend wait, so
// GetMessageA looks at the queue again at once.
WinIdleWaitHook gIdleHook = nullptr;
WinBeepHook gBeepHook = nullptr;
// Keys are lower-cased names. Entries are not removed, so the map's size also serves to number the
// next message in RegisterWindowMessageA.
std::map<std::string, UINT> gRegisteredMessages;

bool isMouseMsg(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool isKeyMsg(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// A range of 0 to 0 means no range filter, as in the Windows API; otherwise both ends are
// included.
bool inRange(UINT m, UINT first, UINT last)
{
    if (first == 0 && last == 0) return true;
    return m >= first && m <= last;
}

// The window filter of GetMessage/PeekMessage takes the window and its child windows.
bool matchesWindow(HWND target, HWND filter)
{
    if (!filter) return true;
    // Posted messages without a window match this filter. Timers without a window don't, because
    // timerMatches asks for a window as soon as there is a filter.
    if (filter.id == 0xFFFFFFFFu) return !target;  // (HWND)-1: thread messages only
    if (!target) return false;
    return target == filter || IsChild(filter, target);
}

// ---- Input resolution ------------------------------------------------------------------------

struct Resolved {
    // The message as the program will see it: target window, client or screen coordinates and
    // perhaps another message number. The queued original stays as it arrived.
    MSG msg{};
    // Set when no window may take the input; peekInternal then erases it from the queue, even when
    // the caller only peeks.
    bool drop = false;
    bool dblclk = false;
    // Hit code passed on with WM_MOUSEACTIVATE and WM_SETCURSOR. It keeps HTCLIENT unless the
    // point lies outside the client area of the target.
    short hit = HTCLIENT;
};

// Names the part under a point already known to be outside the client area. The point is in window
// coordinates, with the origin at the window's top left corner, which is also how the scroll bar
// rectangles are compared.
short nonClientHit(const WindowRec *w, POINT winPt)
{
    RECT r;
    if (winMenuBarHitTest(w, winPt)) return 5;  // HTMENU
    if (winScrollBarRect(w, SB_VERT, &r) && winPt.x >= r.left && winPt.x < r.right && winPt.y >= r.top &&
        winPt.y < r.bottom)
        return HTVSCROLL;
    if (winScrollBarRect(w, SB_HORZ, &r) && winPt.x >= r.left && winPt.x < r.right && winPt.y >= r.top &&
        winPt.y < r.bottom)
        return HTHSCROLL;
    return HTBORDER;
}

// Works out the target and final form of a queued input message when it is looked at, not when it
// arrived, so a capture, focus or window change made in between counts. It may run many times for
// one message that filters keep passing over, so the lasting effects are left to commit.
Resolved resolve(const QueuedMsg &q)
{
    WinState &st = winState();
    Resolved r;
    r.msg = q.msg;
    UINT m = q.msg.message;
    // The wheel is left out here because it follows the keyboard focus and already carries screen
    // coordinates in lParam.
    if (isMouseMsg(m) && m != WM_MOUSEWHEEL) {
        HWND target;
        if (st.capture) {
            // A capturing window gets the mouse wherever the pointer is, without the enabled and
            // visible tests made below.
            target = st.capture;
        } else {
            HWND top = q.msg.hwnd;
            // Input that names its top-level window is hit-tested inside that window; input given
            // by screen position alone has a null window and searches the whole screen.
            target = top ? winHitTest(top, q.msg.pt, true) : WindowFromPoint(q.msg.pt);
            HWND t = winTopLevelOf(target);
            if (!target || !IsWindowEnabled(t) || !IsWindowVisible(t)) {
                r.drop = true;
                return r;
            }
        }
        WindowRec *w = winFind(target);
        if (!w) {
            r.drop = true;
            return r;
        }
        POINT c = q.msg.pt;
        ScreenToClient(target, &c);
        RECT cr = winClientRect(w);
        r.msg.hwnd = target;
        // Outside the client area the message becomes its non-client twin. With a capture it stays
        // a client message, so coordinates may be negative or beyond the client size, which drags
        // depend on.
        if (!st.capture && (c.x < 0 || c.y < 0 || c.x >= cr.right || c.y >= cr.bottom)) {
            // Moves the origin from the client area to the window corner. With a client offset of
            // (4, 24), client point (-2, 10) becomes window point (2, 34).
            POINT wp{c.x + w->clientOff.left, c.y + w->clientOff.top};
            r.hit = nonClientHit(w, wp);
            // The non-client messages run in the same order as the client ones, so the distance
            // from WM_MOUSEMOVE carries over: WM_LBUTTONDOWN (0x201) gives 0x0A0 + 1 = 0x0A1,
            // WM_NCLBUTTONDOWN.
            r.msg.message = m - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
            r.msg.wParam = (WPARAM)r.hit;
            // Non-client messages carry screen coordinates; client messages, below, carry client
            // coordinates.
            r.msg.lParam = MAKELPARAM(q.msg.pt.x, q.msg.pt.y);
            return r;
        }
        r.msg.lParam = MAKELPARAM(c.x, c.y);
        if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) {
            // Double clicks go to classes that ask for them with CS_DBLCLKS. A window without a
            // class index counts as having no class style.
            UINT cs = w->classIndex >= 0 ? winState().classes[w->classIndex].wc.style : 0;
            int half = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
            // The press must repeat the last one in window and button, come in time and lie close
            // by. The time test subtracts unsigned values, so it still holds when the tick count
            // wraps past zero.
            if ((cs & CS_DBLCLKS) && st.lastClickWnd == target && st.lastClickMsg == m && !st.lastWasDouble &&
                q.msg.time - st.lastClickTime <= GetDoubleClickTime() &&
                std::abs(q.msg.pt.x - st.lastClickPt.x) <= half &&
                std::abs(q.msg.pt.y - st.lastClickPt.y) <= half) {
                // Each double-click message lies two above its button-down message: 0x201 to 0x203
                // for left, 0x204 to 0x206 for right, 0x207 to 0x209 for middle.
                r.msg.message = m + 2;
                r.dblclk = true;
            }
        }
        return r;
    }
    // Keys and the wheel go to the focus window, else to the active window.
    HWND target = st.focus ? st.focus : st.active;
    // The test is made on the top-level window, so a disabled top-level window loses keys and
    // wheel even when one of its children has the focus.
    if (!target || !IsWindowEnabled(winTopLevelOf(target))) {
        r.drop = true;
        return r;
    }
    r.msg.hwnd = target;
    if (isKeyMsg(m) && !st.focus) {
        // Without a focus window every key comes as a system key.
        if (m == WM_KEYDOWN) r.msg.message = WM_SYSKEYDOWN;
        else if (m == WM_KEYUP) r.msg.message = WM_SYSKEYUP;
    }
    return r;
}

// Keeps one byte per key in the Windows layout: bit 0x80 while down, bit 0x01 as the toggle. From
// 0, a press gives 0x81, the release 0x01, the next press 0x80 and its release 0. Serves both the
// queue-time and the live key table.
void setKey(BYTE *state, UINT vk, bool down)
{
    if (vk > 255) return;
    if (down) {
        // An auto-repeat finds 0x80 already set and leaves the toggle alone; otherwise holding
        // Caps Lock would flip it over and over.
        if (!(state[vk] & 0x80)) state[vk] ^= 0x01;  // toggle on each press
        state[vk] |= 0x80;
    } else {
        state[vk] &= ~0x80;
    }
}

// Side effects of taking an input message out of the queue.
void commit(const QueuedMsg &q, const Resolved &r)
{
    WinState &st = winState();
    UINT m = q.msg.message;
    if (isKeyMsg(m)) {
        // keyState changes here, when the key is retrieved, so GetKeyState matches the message
        // being handled. The live table was already changed by winInputKey on arrival.
        setKey(st.keyState, (UINT)q.msg.wParam, m == WM_KEYDOWN || m == WM_SYSKEYDOWN);
        return;
    }
    if (!isMouseMsg(m)) return;
    switch (m) {
    case WM_LBUTTONDOWN:
        setKey(st.keyState, VK_LBUTTON, true);
        break;
    case WM_LBUTTONUP:
        setKey(st.keyState, VK_LBUTTON, false);
        break;
    case WM_RBUTTONDOWN:
        setKey(st.keyState, VK_RBUTTON, true);
        break;
    case WM_RBUTTONUP:
        setKey(st.keyState, VK_RBUTTON, false);
        break;
    case WM_MBUTTONDOWN:
        setKey(st.keyState, VK_MBUTTON, true);
        break;
    case WM_MBUTTONUP:
        setKey(st.keyState, VK_MBUTTON, false);
        break;
    default:
        break;
    }
    if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN) {
        // The second press of a double click is not recorded as a new first click. Of three quick
        // presses the first is plain, the second double, and the third plain again because
        // lastWasDouble is set; the third then starts a new pair.
        if (r.dblclk) {
            st.lastWasDouble = true;
        } else {
            st.lastWasDouble = false;
            st.lastClickWnd = r.msg.hwnd;
            st.lastClickMsg = m;
            st.lastClickTime = q.msg.time;
            st.lastClickPt = q.msg.pt;
        }
    }
    HWND target = r.msg.hwnd;
    if (m != WM_MOUSEMOVE && m != WM_MOUSEWHEEL &&
        (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN)) {
        HWND top = winTopLevelOf(target);
        // A window may refuse activation by the click (a drop-down list, say).
        if (top && st.active != top) {
            // The target is asked before its top-level window is activated; lParam holds the hit
            // code in the low word and the mouse message in the high word.
            LRESULT ma = SendMessageA(target, WM_MOUSEACTIVATE, (WPARAM)top.id, MAKELPARAM(r.hit, m));
            // The handler may have destroyed the window, so the handle is looked up again before
            // it is activated.
            if (ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT && winFind(top)) SetActiveWindow(top);
        }
    }
    // WM_SETCURSOR comes before the program sees the mouse message itself. During a capture it is
    // not sent, so the capturing window keeps the cursor it chose.
    if (!st.capture && winFind(target) && m != WM_MOUSEWHEEL &&
        (m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN)) {
        // Remembered so that a later SetCursor or ShowCursor knows which window's display cursor
        // to change, see applyCursor.
        st.mouseWnd = target;
        SendMessageA(target, WM_SETCURSOR, (WPARAM)target.id, MAKELPARAM(r.hit, m));
    }
}

// ---- Display events --------------------------------------------------------------------------

std::vector<DisplayEvent> gPendingDisplay;  // moves, closes, focus: handled at the next look

// Carries out the window events that winPollDisplay set aside. It is called from peekInternal,
// where the handlers these events run are expected.
void handleDisplayEvents()
{
    std::vector<DisplayEvent> evs;
    // Taking the whole list first lets handlers poll the display and add new events without
    // disturbing this loop; the new ones wait for the next call.
    evs.swap(gPendingDisplay);
    for (const DisplayEvent &e : evs) {
        // A handler run for an earlier event in the batch may have destroyed this window.
        if (!winFind(e.hwnd)) continue;
        switch (e.kind) {
        case DisplayEvent::MOVED: {
            RECT r;
            GetWindowRect(e.hwnd, &r);
            // A move brings a position without a size, so the present size is kept; RESIZED below
            // does the reverse and keeps the corner.
            RECT nr{e.x, e.y, e.x + (r.right - r.left), e.y + (r.bottom - r.top)};
            winBackendMoved(e.hwnd, &nr);
            break;
        }
        case DisplayEvent::RESIZED: {
            RECT r;
            GetWindowRect(e.hwnd, &r);
            RECT nr{r.left, r.top, r.left + e.w, r.top + e.h};
            winBackendMoved(e.hwnd, &nr);
            break;
        }
        case DisplayEvent::CLOSE:
            // Posted as a system command, so the window procedure decides whether to close. A
            // disabled window, such as the owner of a modal dialog, ignores the request.
            if (IsWindowEnabled(e.hwnd)) PostMessageA(e.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case DisplayEvent::FOCUS_IN:
            if (IsWindowEnabled(e.hwnd)) {
                SetActiveWindow(e.hwnd);
            } else {
                // A disabled owner (behind a modal dialog) passes the activation on.
                for (HWND t : winState().topLevels) {
                    WindowRec *tw = winFind(t);
                    if (tw && tw->owner == e.hwnd && (tw->style & WS_VISIBLE) && IsWindowEnabled(t)) {
                        // The loop is left right after the activation, since the handlers it runs
                        // may change the list being walked.
                        SetActiveWindow(t);
                        break;
                    }
                }
            }
            break;
        case DisplayEvent::FOCUS_OUT:
            // Another program took the keyboard: the window is no longer active.
            if (winState().active == e.hwnd) SetActiveWindow(HWND());
            break;
        case DisplayEvent::EXPOSE:
            winMarkChanged(e.hwnd);
            break;
        default:
            break;
        }
    }
}

// ---- Retrieval -------------------------------------------------------------------------------

bool findPaint(HWND hwnd, HWND filter, HWND *out)
{
    // Depth-first search with the parent before its children, so a window paints before what lies
    // inside it. A hidden or minimised window ends the search for its whole subtree.
    WindowRec *w = winFind(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) return false;
    if (winIsTopLevel(w) && w->showState == SW_SHOWMINIMIZED) return false;
    // An internal paint request counts even with an empty update area. peekInternal clears that
    // flag on removal, while the update area itself is left for the window's painting to clear.
    bool dirty = (w->update.right > w->update.left && w->update.bottom > w->update.top) || w->internalPaint;
    if (dirty && matchesWindow(hwnd, filter)) {
        *out = hwnd;
        return true;
    }
    // The children are searched even when this window fails the filter, because the filter may
    // name a window further down.
    for (HWND c : w->children)
        if (findPaint(c, filter, out)) return true;
    return false;
}

// Without a filter every timer matches; with one, timers that belong to no window are left out.
bool timerMatches(const TimerRec &t, HWND filter)
{
    if (!filter) return true;
    return t.hwnd && matchesWindow(t.hwnd, filter);
}

// The signed difference keeps the order right when the tick count wraps. With due = 0x10 and now =
// 0xFFFFFFF0 the difference is -32, so the timer has 32 ms to go.
bool due(const TimerRec &t, DWORD now) { return (int32_t)(now - t.due) >= 0; }

// A termination signal is served at the program's next look at its queue, whatever loop
// that is (the main loop, a modal one, a paint's poll, a pump while a child runs), as the
// end of the session. When every window agreed the process ends after WM_ENDSESSION, as the
// system ends it there, so that no code of a closed program runs on; a window that refused
// keeps the program running and ends it its own way. Without a top-level window there is
// nobody to ask: the request waits (the program may read it, sysTerminationRequested).
void serveTermination()
{
    // The query handlers may show a message box, whose loop comes back here; the flag stops a
    // second session end from starting inside the first.
    static bool serving = false;
    // These tests come before the request is taken, so with no window to ask it stays pending.
    if (serving || !sysTerminationRequested() || winState().topLevels.empty()) return;
    if (!sysTakeTerminationRequest()) return;
    serving = true;
    BOOL all = winEndSession();
    serving = false;
    if (!all) return;
    WinState &st = winState();
    // A WM_QUIT still waiting holds the exit code the program chose; otherwise the process ends
    // with 0.
    sysExitProcess(st.quitPending ? LONG(st.quitCode) : 0);
}

// The one place where messages are chosen, for peeking and getting alike. It first lets outside
// events in, then tries the sources in their fixed order and returns at the first match. Even
// without PM_REMOVE it may run handlers, drop undeliverable input and set lastMsg.
bool peekInternal(MSG *out, HWND hwnd, UINT first, UINT last, UINT remove)
{
    WinState &st = winState();
    serveTermination();
    winPollDisplay(false);
    handleDisplayEvents();
    // Posted messages.
    for (auto it = st.posted.begin(); it != st.posted.end(); ++it) {
        // Messages that fail the filter stay in place, so the order of the rest is kept for later
        // calls.
        if (!matchesWindow(it->msg.hwnd, hwnd) || !inRange(it->msg.message, first, last)) continue;
        *out = it->msg;
        if (remove & PM_REMOVE) st.posted.erase(it);
        st.lastMsg = *out;
        return true;
    }
    // WM_QUIT, whatever the range, but not for a window filter.
    if (st.quitPending && !hwnd) {
        *out = MSG{};
        out->message = WM_QUIT;
        // The exit code travels in wParam, where winRunModalLoop picks it up to post the quit
        // again.
        out->wParam = (WPARAM)(intptr_t)st.quitCode;
        out->time = GetTickCount();
        if (remove & PM_REMOVE) st.quitPending = false;
        return true;
    }
    // Input.
    for (size_t i = 0; i < st.input.size();) {
        // Works on a copy, because the entry is erased before it is used and commit may run
        // handlers that add to the queue.
        QueuedMsg q = st.input[i];
        Resolved r = resolve(q);
        if (r.drop) {
            st.input.erase(st.input.begin() + (long)i);
            // A left or right press on a window that can't take input is answered with a beep;
            // moves and releases vanish silently.
            if (q.msg.message == WM_LBUTTONDOWN || q.msg.message == WM_RBUTTONDOWN) MessageBeep(0);
            continue;
        }
        // The filters see the resolved message, so a click on a border is matched by its
        // non-client number and by its final target.
        if (!matchesWindow(r.msg.hwnd, hwnd) || !inRange(r.msg.message, first, last)) {
            i++;
            continue;
        }
        if (remove & PM_REMOVE) {
            // Erased before commit, whose WM_MOUSEACTIVATE and WM_SETCURSOR handlers may look at
            // the queue themselves; they would otherwise meet the same message again, and the
            // index could go stale.
            st.input.erase(st.input.begin() + (long)i);
            commit(q, r);
        }
        *out = r.msg;
        st.lastMsg = *out;
        return true;
    }
    // WM_PAINT for a window whose update area is not empty.
    if (inRange(WM_PAINT, first, last)) {
        for (HWND t : st.topLevels) {
            HWND p;
            if (findPaint(t, hwnd, &p)) {
                *out = MSG{};
                out->hwnd = p;
                out->message = WM_PAINT;
                out->time = GetTickCount();
                out->pt = st.cursorPos;
                if (WindowRec *pw = winFind(p); pw && (remove & PM_REMOVE)) pw->internalPaint = false;
                st.lastMsg = *out;
                return true;
            }
        }
    }
    // WM_TIMER, one per due timer however often it fell due.
    if (inRange(WM_TIMER, first, last)) {
        DWORD now = GetTickCount();
        TimerRec *best = nullptr;
        for (TimerRec &t : st.timers) {
            if (!timerMatches(t, hwnd) || !due(t, now)) continue;
            // Of the timers that are due, the one waiting longest goes first, so a fast timer
            // can't starve a slower one.
            if (!best || (int32_t)(t.due - best->due) < 0) best = &t;
        }
        if (best) {
            *out = MSG{};
            out->hwnd = best->hwnd;
            out->message = WM_TIMER;
            out->wParam = best->id;
            // The timer procedure travels in lParam, and DispatchMessageA calls it instead of the
            // window procedure when it is not null.
            out->lParam = (LPARAM)best->proc;
            out->time = now;
            out->pt = st.cursorPos;
            // The next period counts from now rather than from the missed time. A 100 ms timer due
            // at 1000 and taken at 1350 is next due at 1450, so the missed periods are not made
            // up.
            if (remove & PM_REMOVE) best->due = now + best->elapse;
            st.lastMsg = *out;
            return true;
        }
    }
    return false;
}

// Blocks until something may be there: the test driver's hook, else the backend.
void waitForWork()
{
    winOnIdle();
    if (gIdleHook && gIdleHook()) return;
    DWORD delay = winNextTimerDelay(GetTickCount());
    // The wait lasts until the next timer but at most 100 ms: a delay of 37 waits 37, while a
    // delay of 5000 or no timer waits 100. Callers must therefore look again after it returns.
    int timeout = delay == 0xFFFFFFFFu ? 100 : (int)std::min<DWORD>(delay, 100);
    // With the virtual clock the timer delay is not used as a real wait; short waits of 10 ms let
    // the queue be looked at often.
    if (sysVirtualClockActive() && delay != 0xFFFFFFFFu) timeout = 10;
    winBackend()->waitEvents(timeout, sysTerminationWaitFd());
}

// ---- Cursors and accelerators ----------------------------------------------------------------

struct CursorRes {
    HINSTANCE instance;
    std::string name;  // "#<id>" for a numeric resource
    // The hot spot lies inside the image, as winRegisterCursor clamps it.
    int w = 0, h = 0, hotX = 0, hotY = 0;
    // Exactly w * h characters, row after row; short input is padded with spaces on registration.
    std::string pixels;
};
// A handle is CURSOR_RES_BASE + index + 1, so entries may be replaced in place but must not be
// removed or reordered.
std::vector<CursorRes> gCursorRes;

struct AccelRes {
    HINSTANCE instance;
    std::string name;
    std::vector<ACCEL> entries;
    // Table handle made at the first load and given out again at later loads; null until then and
    // after the resource is registered anew.
    HACCEL loaded;
};
std::vector<AccelRes> gAccelRes;
std::vector<std::vector<ACCEL>> gAccelTables;  // handle = index + 1 + ACCEL_BASE
// Runs parallel to gAccelTables. A destroyed table keeps its slot with false here, so the handles
// of later tables stay valid and old ones are not reused.
std::vector<bool> gAccelLive;
constexpr uint32_t ACCEL_BASE = 0x00A00000;
constexpr uint32_t CURSOR_RES_BASE = 0x00C00000;

// Brings both forms of resource name to one key: the number 12 and the string "#12" both give
// "#12", and other strings are upper-cased so that lookup ignores case.
std::string resName(LPCSTR name)
{
    if (IS_INTRESOURCE(name)) return "#" + std::to_string((unsigned)(ULONG_PTR)name);
    std::string s = name;
    for (char &c : s) c = (char)toupper((unsigned char)c);
    return s;
}

// Turns a cursor handle into what the backend draws. A negative show count wins over the handle,
// and an unknown handle keeps the default shape of DisplayCursor.
DisplayCursor displayCursorFor(HCURSOR c)
{
    DisplayCursor d;
    WinState &st = winState();
    if (st.cursorShowCount < 0) {
        d.shape = DisplayCursorShape::HIDDEN;
        return d;
    }
    switch (c.id) {
    case 32513:
        d.shape = DisplayCursorShape::IBEAM;
        break;
    case 32514:
        d.shape = DisplayCursorShape::WAIT;
        break;
    case 32515:
        d.shape = DisplayCursorShape::CROSS;
        break;
    case 32516:
        d.shape = DisplayCursorShape::UPARROW;
        break;
    case 32642:
    case 32643:
    case 32644:
    case 32645:
    case 32646:
        d.shape = DisplayCursorShape::SIZE;
        break;
    case 32648:
        d.shape = DisplayCursorShape::NO;
        break;
    case 32649:
        d.shape = DisplayCursorShape::HAND;
        break;
    case 32650:
        d.shape = DisplayCursorShape::APPSTARTING;
        break;
    default:
        // The handle must lie above the base and within the table. The first resource has the
        // handle CURSOR_RES_BASE + 1 and index 0, hence the - 1 below.
        if (c.id > CURSOR_RES_BASE && c.id <= CURSOR_RES_BASE + gCursorRes.size()) {
            const CursorRes &r = gCursorRes[c.id - CURSOR_RES_BASE - 1];
            d.shape = DisplayCursorShape::BITMAP;
            d.w = r.w;
            d.h = r.h;
            d.hotX = r.hotX;
            d.hotY = r.hotY;
            // The pixels and the key point into the table entry; nothing is copied for the
            // backend.
            d.pixels = r.pixels.c_str();
            d.key = &r;
        } else if (!c) {
            d.shape = DisplayCursorShape::HIDDEN;
        }
        break;
    }
    return d;
}

// Chooses the window by capture, then by the last window under the mouse, then by activation. With
// none of these nothing is drawn, and the cursor stays in the state for the next call.
void applyCursor()
{
    WinState &st = winState();
    HWND where = st.capture ? st.capture : st.mouseWnd;
    HWND top = winTopLevelOf(where);
    if (!top) top = st.active;
    if (top) winBackend()->setCursor(top, displayCursorFor(st.cursor));
}

}  // namespace

// ---- Sending and posting ---------------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd == HWND_BROADCAST) {
        // A copy of the list, since handlers may create or destroy windows; each handle is looked
        // up again just before its call.
        std::vector<HWND> tops = winState().topLevels;
        for (HWND t : tops)
            if (WindowRec *w = winFind(t)) {
                WNDPROC p = w->proc;
                if (p) p(t, msg, wParam, lParam);
            }
        return 0;
    }
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The procedure is fetched before the call and the record is not touched afterwards, because
    // the procedure may destroy its own window.
    WNDPROC p = w->proc;
    if (!p) return 0;
    WinState &st = winState();
    st.sendDepth++;
    LRESULT r = p(hwnd, msg, wParam, lParam);
    st.sendDepth--;
    return r;
}

// Queues the message with the time and cursor position of posting. A null window makes a message
// for the thread, which the program must handle in its own loop, as DispatchMessageA ignores it.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WinState &st = winState();
    if (hwnd == HWND_BROADCAST) {
        // Posting runs no handlers, so the list can be walked directly here, unlike in
        // SendMessageA.
        for (HWND t : st.topLevels) PostMessageA(t, msg, wParam, lParam);
        return TRUE;
    }
    if (hwnd && !winFind(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    QueuedMsg q;
    q.msg.hwnd = hwnd;
    q.msg.message = msg;
    q.msg.wParam = wParam;
    q.msg.lParam = lParam;
    q.msg.time = GetTickCount();
    q.msg.pt = st.cursorPos;
    st.posted.push_back(q);
    return TRUE;
}

// Sets a flag rather than queueing a message, so messages already posted are still retrieved
// before WM_QUIT. A second call before then replaces the exit code.
void PostQuitMessage(int exitCode)
{
    WinState &st = winState();
    st.quitPending = true;
    st.quitCode = exitCode;
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove)
{
    MSG m;
    if (peekInternal(&m, hwnd, first, last, remove)) {
        if (msg) *msg = m;
        return TRUE;
    }
    // Finding nothing means the program has caught up, so what it has drawn is brought to the
    // screen. GetMessageA goes through waitForWork instead.
    winPresentChanged(false, false);
    return FALSE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last)
{
    MSG m;
    for (;;) {
        if (peekInternal(&m, hwnd, first, last, PM_REMOVE)) {
            if (msg) *msg = m;
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        waitForWork();
    }
}

// May return with nothing in the queue, because one wait is limited in time; callers have to check
// the queue themselves.
BOOL WaitMessage()
{
    MSG m;
    if (!peekInternal(&m, HWND(), 0, 0, PM_NOREMOVE)) waitForWork();
    return TRUE;
}

// Reports what waits without retrieving it. Input is counted as queued, before its target is
// resolved, so a message that will be dropped still shows, and the wheel counts as a mouse button.
// Both words of the result hold the same bits.
DWORD GetQueueStatus(UINT flags)
{
    WinState &st = winState();
    winPollDisplay(false);
    UINT s = 0;
    if (!st.posted.empty()) s |= QS_POSTMESSAGE;
    for (const QueuedMsg &q : st.input) {
        if (isKeyMsg(q.msg.message)) s |= QS_KEY;
        else if (q.msg.message == WM_MOUSEMOVE) s |= QS_MOUSEMOVE;
        else s |= QS_MOUSEBUTTON;
    }
    HWND p;
    for (HWND t : st.topLevels)
        if (findPaint(t, HWND(), &p)) s |= QS_PAINT;
    DWORD now = GetTickCount();
    for (const TimerRec &t : st.timers)
        if (due(t, now)) s |= QS_TIMER;
    s &= flags;
    return MAKELONG(s, s);
}

// Adds the character message for a key press. Because posted messages are retrieved before input,
// the character reaches the program ahead of the next key typed.
BOOL TranslateMessage(const MSG *msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
    // Uses the key state as of the retrieved message, so the press must have been taken from the
    // queue with removal for Shift and Ctrl to match. Keys without a character, such as arrows,
    // give 0 and post nothing.
    int ch = winVkToChar((UINT)msg->wParam, shift, ctrl, caps);
    if (!ch) return FALSE;
    PostMessageA(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, (WPARAM)ch, msg->lParam);
    return TRUE;
}

LRESULT DispatchMessageA(const MSG *msg)
{
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // A timer procedure is called only while its timer exists.
        TIMERPROC proc = (TIMERPROC)msg->lParam;
        for (const TimerRec &t : winState().timers)
            if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) {
                proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
                // Returns straight after the call: the procedure may set or kill timers, which
                // would upset the list being walked.
                return 0;
            }
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Gives the same number for the same name in any case: "Foo" and "FOO" share one. Numbers start at
// 0xC000 and end at 0xFFFF, which leaves room for 0x4000 names; after that the result is 0.
UINT RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = name;
    for (char &c : key) c = (char)tolower((unsigned char)c);
    auto it = gRegisteredMessages.find(key);
    if (it != gRegisteredMessages.end()) return it->second;
    UINT id = 0xC000 + (UINT)gRegisteredMessages.size();
    if (id > 0xFFFF) return 0;
    gRegisteredMessages[key] = id;
    return id;
}

// Follows lastMsg, which peekInternal also sets for messages that are peeked without removal, but
// not for WM_QUIT.
DWORD GetMessageTime() { return winState().lastMsg.time; }
DWORD GetMessagePos()
{
    const POINT &p = winState().lastMsg.pt;
    return (DWORD)MAKELONG(p.x, p.y);
}
BOOL InSendMessage() { return FALSE; }

// ---- Timers ----------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    WinState &st = winState();
    if (hwnd && !winFind(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (elapse < USER_TIMER_MINIMUM) elapse = USER_TIMER_MINIMUM;
    if (elapse > USER_TIMER_MAXIMUM) elapse = USER_TIMER_MAXIMUM;
    DWORD now = GetTickCount();
    // A timer without a window keeps the given id if that id names a running one, which is then
    // restarted; otherwise it gets a fresh id.
    if (!hwnd) {
        bool found = false;
        for (const TimerRec &t : st.timers)
            if (!t.hwnd && t.id == id) found = true;
        if (!found || id == 0) {
            do {
                id = st.nextTimerId++;
                // Ids run from 1 to 0x7FFF and then start again at 1. The surrounding loop skips
                // those still in use.
                if (st.nextTimerId > 0x7FFF) st.nextTimerId = 1;
                found = false;
                for (const TimerRec &t : st.timers)
                    if (!t.hwnd && t.id == id) found = true;
            } while (found);
        }
    }
    // Setting a timer that exists replaces its period and procedure and starts the period afresh,
    // so calling this repeatedly can keep pushing it back.
    for (TimerRec &t : st.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = now + elapse;
            return hwnd ? (id ? id : 1) : id;
        }
    TimerRec t;
    t.hwnd = hwnd;
    t.id = id;
    t.elapse = elapse;
    t.proc = proc;
    t.due = now + elapse;
    st.timers.push_back(t);
    // Zero would read as failure, so a window timer with id 0 answers 1, though it is stored, and
    // must be killed, under id 0.
    return hwnd ? (id ? id : 1) : id;
}

// WM_TIMER is made up at retrieval and not queued, so after this no further one appears; a message
// already retrieved finds its procedure guarded by DispatchMessageA.
BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    WinState &st = winState();
    for (auto it = st.timers.begin(); it != st.timers.end(); ++it)
        if (it->hwnd == hwnd && it->id == id) {
            st.timers.erase(it);
            return TRUE;
        }
    SetLastError(1402);  // ERROR_INVALID_TIMER_ID... close enough: no such timer
    return FALSE;
}

bool winTimerDue(HWND filter, DWORD now)
{
    for (const TimerRec &t : winState().timers)
        if (timerMatches(t, filter) && due(t, now)) return true;
    return false;
}

// Milliseconds until the earliest timer: 0 if one is overdue, 0xFFFFFFFF if there are none. The
// signed difference handles tick counts that wrap.
DWORD winNextTimerDelay(DWORD now)
{
    DWORD best = 0xFFFFFFFFu;
    for (const TimerRec &t : winState().timers) {
        int32_t d = (int32_t)(t.due - now);
        DWORD v = d < 0 ? 0 : (DWORD)d;
        best = std::min(best, v);
    }
    return best;
}

void winSetIdleWaitHook(WinIdleWaitHook hook) { gIdleHook = hook; }
void winSetBeepHook(WinBeepHook hook) { gBeepHook = hook; }

// ---- Input -----------------------------------------------------------------------------------

void winInputMouseScreen(UINT msg, int sx, int sy, WPARAM keys)
{
    WinState &st = winState();
    // The cursor position changes on arrival, so GetCursorPos may already be ahead of the mouse
    // message being handled.
    st.cursorPos = POINT{sx, sy};
    // Merges with the last entry alone: a press or key in between keeps its place, and the moves
    // before and after it stay separate.
    if (msg == WM_MOUSEMOVE && !st.input.empty() && st.input.back().msg.message == WM_MOUSEMOVE) {
        // Moves coalesce: only the latest position matters.
        st.input.back().msg.pt = POINT{sx, sy};
        st.input.back().msg.wParam = keys;
        // Cleared so that an older window doesn't stick to the new position; winInputMouse sets
        // the right one afterwards.
        st.input.back().msg.hwnd = HWND();
        st.input.back().msg.time = GetTickCount();
        return;
    }
    QueuedMsg q;
    q.input = true;
    q.msg.message = msg;
    q.msg.wParam = keys;
    q.msg.pt = POINT{sx, sy};
    q.msg.time = GetTickCount();
    st.input.push_back(q);
}

void winInputMouse(HWND top, UINT msg, int x, int y, WPARAM keys)
{
    WindowRec *w = winFind(top);
    if (!w) return;
    winInputMouseScreen(msg, w->rect.left + x, w->rect.top + y, keys);
    WinState &st = winState();
    // The call above has just added or updated the last entry, so that is the one to mark with its
    // top-level window.
    if (!st.input.empty()) st.input.back().msg.hwnd = top;
}

// Records the live key state, then queues the key with an lParam in the Windows layout: repeat
// count 1, scan code, and bits for extended, Alt, previous state and release. Pressing A (scan
// code 0x1E) gives 0x001E0001 and releasing it 0xC01E0001.
void winInputKey(bool down, UINT vk, bool extended, int)
{
    WinState &st = winState();
    vk &= 0xFF;
    // Read before the state changes, since bit 30 tells whether the key was already down; that is
    // how a program recognises auto-repeat.
    bool wasDown = (st.asyncKeyState[vk] & 0x80) != 0;
    setKey(st.asyncKeyState, vk, down);
    bool alt = (st.asyncKeyState[VK_MENU] & 0x80) != 0;
    bool ext = false;
    UINT scan = winVkScanCode(vk, &ext);
    ext = ext || extended;
    LPARAM lp = 1 | ((LPARAM)(scan & 0xFF) << 16) | (ext ? (1L << 24) : 0);
    if (alt) lp |= 1L << 29;
    if (!down) lp |= (1L << 30) | (1L << 31);
    else if (wasDown) lp |= 1L << 30;
    UINT msg;
    // Alt itself is named because on its release the live state no longer shows it as down, yet
    // the message must still be a system key.
    bool sys = alt || vk == VK_MENU || vk == VK_F10;
    // Ctrl held down turns a system key back into an ordinary one, so Ctrl+Alt combinations arrive
    // as WM_KEYDOWN and WM_KEYUP.
    if (down) msg = sys && (st.asyncKeyState[VK_CONTROL] & 0x80) == 0 ? WM_SYSKEYDOWN : WM_KEYDOWN;
    else msg = sys && (st.asyncKeyState[VK_CONTROL] & 0x80) == 0 ? WM_SYSKEYUP : WM_KEYUP;
    QueuedMsg q;
    q.input = true;
    q.msg.message = msg;
    q.msg.wParam = vk;
    q.msg.lParam = (LPARAM)(DWORD)lp;
    q.msg.time = GetTickCount();
    q.msg.pt = st.cursorPos;
    st.input.push_back(q);
}

void winInputKeyboardFocusTo(HWND top)
{
    if (winFind(top)) SetActiveWindow(top);
}

// Character for a virtual key on a US layout, or 0 when the key makes none. It depends on its
// arguments alone, so MapVirtualKeyA can ask for the unshifted character whatever keys are held.
int winVkToChar(UINT vk, bool shift, bool ctrl, bool caps)
{
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives control codes 1 to 26: Ctrl+C is 'C' - 'A' + 1 = 3.
        if (ctrl) return (int)(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other out, so a capital comes when exactly one of them
        // is on.
        return (shift != caps) ? (int)vk : (int)(vk - 'A' + 'a');
    }
    if (ctrl) {
        switch (vk) {
        case VK_OEM_4:
            return 27;
        case VK_OEM_5:
            return 28;
        case VK_OEM_6:
            return 29;
        case VK_RETURN:
            return '\n';
        case VK_BACK:
            return 0x7F;
        case VK_SPACE:
            return ' ';
        default:
            // Digits and the remaining keys make no character with Ctrl, so TranslateMessage posts
            // nothing for them.
            return 0;
        }
    }
    // The string is indexed by digit, starting with 0: Shift+0 gives ')' and Shift+1 gives '!'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : (int)vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return (int)('0' + vk - VK_NUMPAD0);
    struct Pair {
        UINT vk;
        char plain, shifted;
    };
    static const Pair table[] = {
        {VK_SPACE, ' ', ' '},     {VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},
        {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'},
        {VK_OEM_2, '/', '?'},     {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
        {VK_OEM_5, '\\', '|'},    {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'},
        {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},       {VK_SUBTRACT, '-', '-'},
        {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},    {VK_RETURN, '\r', '\r'},
        {VK_BACK, 8, 8},          {VK_TAB, 9, 9},           {VK_ESCAPE, 27, 27},
    };
    for (const Pair &p : table)
        if (p.vk == vk) return shift ? p.shifted : p.plain;
    return 0;
}

// Scan code of a virtual key on a US keyboard, or 0 if the key is not known. The flag matters
// because several keys share a code: VK_UP and VK_NUMPAD8 are both 0x48, and the former alone is
// extended.
UINT winVkScanCode(UINT vk, bool *extended)
{
    *extended = false;
    // Neighbouring letters in a row have consecutive scan codes, so the index in the string is the
    // offset: E is third in the row, giving 0x10 + 2 = 0x12.
    static const char row1[] = "QWERTYUIOP";
    static const char row2[] = "ASDFGHJKL";
    static const char row3[] = "ZXCVBNM";
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk == '0') return 0x0B;
    for (int i = 0; row1[i]; i++)
        if ((UINT)row1[i] == vk) return 0x10 + i;
    for (int i = 0; row2[i]; i++)
        if ((UINT)row2[i] == vk) return 0x1E + i;
    for (int i = 0; row3[i]; i++)
        if ((UINT)row3[i] == vk) return 0x2C + i;
    if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
    struct Pair {
        UINT vk;
        UINT scan;
        bool ext;
    };
    static const Pair table[] = {
        {VK_ESCAPE, 0x01, false},     {VK_OEM_MINUS, 0x0C, false}, {VK_OEM_PLUS, 0x0D, false},
        {VK_BACK, 0x0E, false},       {VK_TAB, 0x0F, false},       {VK_OEM_4, 0x1A, false},
        {VK_OEM_6, 0x1B, false},      {VK_RETURN, 0x1C, false},    {VK_CONTROL, 0x1D, false},
        {VK_OEM_1, 0x27, false},      {VK_OEM_7, 0x28, false},     {VK_OEM_3, 0x29, false},
        {VK_SHIFT, 0x2A, false},      {VK_OEM_5, 0x2B, false},     {VK_OEM_COMMA, 0x33, false},
        {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},     {VK_MULTIPLY, 0x37, false},
        {VK_MENU, 0x38, false},       {VK_SPACE, 0x39, false},     {VK_CAPITAL, 0x3A, false},
        {VK_NUMLOCK, 0x45, false},    {VK_SCROLL, 0x46, false},    {VK_NUMPAD7, 0x47, false},
        {VK_NUMPAD8, 0x48, false},    {VK_NUMPAD9, 0x49, false},   {VK_SUBTRACT, 0x4A, false},
        {VK_NUMPAD4, 0x4B, false},    {VK_NUMPAD5, 0x4C, false},   {VK_NUMPAD6, 0x4D, false},
        {VK_ADD, 0x4E, false},        {VK_NUMPAD1, 0x4F, false},   {VK_NUMPAD2, 0x50, false},
        {VK_NUMPAD3, 0x51, false},    {VK_NUMPAD0, 0x52, false},   {VK_DECIMAL, 0x53, false},
        {VK_F11, 0x57, false},        {VK_F12, 0x58, false},       {VK_HOME, 0x47, true},
        {VK_UP, 0x48, true},          {VK_PRIOR, 0x49, true},      {VK_LEFT, 0x4B, true},
        {VK_RIGHT, 0x4D, true},       {VK_END, 0x4F, true},        {VK_DOWN, 0x50, true},
        {VK_NEXT, 0x51, true},        {VK_INSERT, 0x52, true},     {VK_DELETE, 0x53, true},
        {VK_DIVIDE, 0x35, true},
    };
    for (const Pair &p : table)
        if (p.vk == vk) {
            *extended = p.ext;
            return p.scan;
        }
    return 0;
}

UINT MapVirtualKeyA(UINT code, UINT mapType)
{
    bool ext;
    switch (mapType) {
    case MAPVK_VK_TO_VSC:
        return winVkScanCode(code, &ext);
    case MAPVK_VSC_TO_VK:
        // Searches the keys for the code and skips extended ones, so 0x48 gives VK_NUMPAD8 rather
        // than VK_UP.
        for (UINT vk = 1; vk < 256; vk++)
            if (winVkScanCode(vk, &ext) == code && !ext) return vk;
        return 0;
    case MAPVK_VK_TO_CHAR: {
        int c = winVkToChar(code, false, false, false);
        // Letters are reported as capitals, although the plain character from winVkToChar is lower
        // case.
        if (c >= 'a' && c <= 'z') c -= 32;
        return (UINT)c;
    }
    default:
        return 0;
    }
}

SHORT GetKeyState(int vk)
{
    if (vk < 0 || vk > 255) return 0;
    BYTE s = winState().keyState[vk];
    // Bit 0x8000 makes the SHORT negative while the key is down, which is why callers test for <
    // 0; bit 0 is the toggle.
    return (SHORT)(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

// Reads the table that winInputKey changes on arrival, so it can show a key whose message is still
// in the queue. The toggle bit is not reported.
SHORT GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk > 255) return 0;
    return (winState().asyncKeyState[vk] & 0x80) ? (SHORT)0x8000 : 0;
}

UINT GetDoubleClickTime() { return 500; }

BOOL GetCursorPos(LPPOINT out)
{
    if (!out) return FALSE;
    *out = winState().cursorPos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    winState().cursorPos = POINT{x, y};
    winBackend()->warpPointer(x, y);
    return TRUE;
}

HWND SetCapture(HWND hwnd)
{
    WinState &st = winState();
    HWND old = st.capture;
    if (!winFind(hwnd)) return old;
    // The new owner is stored before the old one is told, so a GetCapture in its handler already
    // gives the new window. An invalid handle has left the capture unchanged above.
    st.capture = hwnd;
    if (old && old != hwnd && winFind(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, (LPARAM)hwnd.id);
    winBackend()->setCapture(winTopLevelOf(hwnd));
    return old;
}

BOOL ReleaseCapture()
{
    WinState &st = winState();
    HWND old = st.capture;
    // Cleared before the message is sent, so a handler that calls ReleaseCapture again finds no
    // owner and the notice isn't repeated.
    st.capture = HWND();
    winBackend()->setCapture(HWND());
    if (old && winFind(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return winState().capture; }

// ---- Cursors ---------------------------------------------------------------------------------

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (!name) return HCURSOR();
    if (!instance && IS_INTRESOURCE(name)) {
        unsigned id = (unsigned)(ULONG_PTR)name;
        // For system cursors the resource number itself is the handle, which displayCursorFor
        // switches on; numbers outside these ranges give null.
        if ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32650)) return HCURSOR(id);
        return HCURSOR();
    }
    std::string n = resName(name);
    for (size_t i = 0; i < gCursorRes.size(); i++)
        if (gCursorRes[i].instance == instance && gCursorRes[i].name == n)
            return HCURSOR(CURSOR_RES_BASE + (uint32_t)i + 1);
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
    return HCURSOR();
}

void winRegisterCursor(HINSTANCE instance, LPCSTR name, int w, int h, const char *pixels, int hotX, int hotY)
{
    // Bad or oversized images are ignored without a report; 64 by 64 is the largest accepted.
    if (!name || !pixels || w <= 0 || h <= 0 || w > 64 || h > 64) return;
    CursorRes r;
    r.instance = instance;
    r.name = resName(name);
    r.w = w;
    r.h = h;
    r.hotX = std::clamp(hotX, 0, w - 1);
    r.hotY = std::clamp(hotY, 0, h - 1);
    // Reads no further than w * h characters or the terminator, whichever comes first, then pads
    // with spaces so the backend gets a full image.
    r.pixels.assign(pixels, strnlen(pixels, (size_t)w * h));
    r.pixels.resize((size_t)w * h, ' ');
    for (CursorRes &c : gCursorRes)
        if (c.instance == instance && c.name == r.name) {
            // Replaced in place, so handles already loaded keep their index and show the new
            // image.
            c = r;
            return;
        }
    gCursorRes.push_back(r);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    WinState &st = winState();
    HCURSOR old = st.cursor;
    st.cursor = cursor;
    if (old != cursor) applyCursor();
    // Polled even when the cursor is unchanged, which also presents what has been drawn, so a
    // program that sets a cursor before long work shows its state. Window events found here wait
    // for the next retrieval.
    winPollDisplay(false);
    return old;
}

HCURSOR GetCursor() { return winState().cursor; }

// Counts shows against hides: after two hides it takes two shows to get back. The cursor is hidden
// while the count is below zero.
int ShowCursor(BOOL show)
{
    WinState &st = winState();
    st.cursorShowCount += show ? 1 : -1;
    applyCursor();
    return st.cursorShowCount;
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    if (!name) return HICON();
    // A numeric resource becomes its own handle; every named icon gets the same handle, 32512.
    return HICON(IS_INTRESOURCE(name) ? (uint32_t)(ULONG_PTR)name : 32512u);
}

BOOL DestroyCursor(HCURSOR) { return TRUE; }

// ---- Accelerators ----------------------------------------------------------------------------

void winRegisterAccelerators(HINSTANCE instance, LPCSTR name, const ACCEL *entries, int count)
{
    if (!name || !entries || count <= 0) return;
    AccelRes r;
    r.instance = instance;
    r.name = resName(name);
    r.entries.assign(entries, entries + count);
    for (AccelRes &a : gAccelRes)
        if (a.instance == instance && a.name == r.name) {
            a.entries = r.entries;
            // The next load makes a new table from the new entries. A handle loaded earlier stays
            // live with the old ones, since tables hold their own copy.
            a.loaded = HACCEL();
            return;
        }
    gAccelRes.push_back(r);
}

HACCEL CreateAcceleratorTableA(const ACCEL *entries, int count)
{
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HACCEL();
    }
    gAccelTables.emplace_back(entries, entries + count);
    gAccelLive.push_back(true);
    return HACCEL(ACCEL_BASE + (uint32_t)gAccelTables.size());
}

BOOL DestroyAcceleratorTable(HACCEL table)
{
    uint32_t i = table.id - ACCEL_BASE;
    // The first test guards the unsigned subtraction: an id below the base would wrap to a large
    // index. The index is then checked before gAccelLive is read.
    if (table.id <= ACCEL_BASE || i > gAccelTables.size() || !gAccelLive[i - 1]) return FALSE;
    for (AccelRes &a : gAccelRes)
        if (a.loaded == table) return TRUE;  // a loaded resource stays with its module
    gAccelLive[i - 1] = false;
    gAccelTables[i - 1].clear();
    return TRUE;
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name)
{
    if (!name) return HACCEL();
    std::string n = resName(name);
    for (AccelRes &a : gAccelRes)
        if (a.instance == instance && a.name == n) {
            // Made on first use and kept, so repeated loads return the same handle.
            if (!a.loaded) a.loaded = CreateAcceleratorTableA(a.entries.data(), (int)a.entries.size());
            return a.loaded;
        }
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return HACCEL();
}

// Returns 1 when the key belongs to the table, and the caller must then not translate or dispatch
// the message. The first matching entry wins.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG *msg)
{
    uint32_t i = table.id - ACCEL_BASE;
    if (!msg || !winFind(hwnd) || table.id <= ACCEL_BASE || i > gAccelTables.size() || !gAccelLive[i - 1])
        return 0;
    UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Bit 29 of lParam also marks Alt, as set by winInputKey when the key was queued.
    bool alt = GetKeyState(VK_MENU) < 0 || (msg->lParam & (1L << 29));
    for (const ACCEL &a : gAccelTables[i - 1]) {
        bool match = false;
        if (a.fVirt & FVIRTKEY) {
            // Modifiers must match exactly: Ctrl+Shift+S does not trigger an entry for Ctrl+S.
            if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && a.key == (WORD)msg->wParam &&
                ((a.fVirt & FSHIFT) != 0) == shift && ((a.fVirt & FCONTROL) != 0) == ctrl &&
                ((a.fVirt & FALT) != 0) == alt)
                match = true;
        } else if ((m == WM_CHAR || m == WM_SYSCHAR) && a.key == (WORD)msg->wParam &&
                   ((a.fVirt & FALT) != 0) == (m == WM_SYSCHAR)) {
            match = true;
        }
        if (match) {
            // A command that names a menu item: the menu is brought up to date first, and a
            // greyed or disabled item takes the key without a command.
            bool isItem = false;
            HWND top = winTopLevelOf(hwnd);
            // This first call is made to learn whether the command is a menu item. Its state is
            // read by the second call, after WM_INITMENU has let the program update the menu.
            winMenuCommandEnabled(top, a.cmd, &isItem);
            if (isItem && !IsIconic(top)) SendMessageA(top, WM_INITMENU, (WPARAM)GetMenu(top).id, 0);
            if (isItem && !winMenuCommandEnabled(top, a.cmd, &isItem)) return 1;
            // The 1 in the high word tells the handler that the command came from an accelerator
            // and not from a menu.
            SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
            return 1;
        }
    }
    return 0;
}

// ---- Hooks and threads ----------------------------------------------------------------------

namespace {
struct HookRec {
    HHOOK handle;
    HOOKPROC proc;
};
std::vector<HookRec> gHooks;  // newest last
uint32_t gNextHook = 0x00E00001;
// The model has one user interface thread; this id is what GetWindowThreadProcessId reports and
// what SetWindowsHookExA accepts besides 0.
constexpr DWORD GUI_THREAD_ID = 1;

LRESULT callHooksFrom(size_t index, int code, WPARAM wParam, LPARAM lParam)
{
    // index counts from the newest hook down.
    if (index >= gHooks.size()) return 0;
    // With three hooks, index 0 reads gHooks[2], the newest. The record is copied because the
    // procedure may unhook itself while it runs.
    HookRec h = gHooks[gHooks.size() - 1 - index];
    return h.proc ? h.proc(code, wParam, lParam) : 0;
}
}  // namespace

// Supports message filter hooks alone; other kinds are refused with an error. A new hook goes to
// the end of the list and so runs before the older ones.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId)
{
    if (idHook != WH_MSGFILTER || !proc || (threadId != 0 && threadId != GUI_THREAD_ID)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return HHOOK();
    }
    HHOOK h(gNextHook++);
    gHooks.push_back(HookRec{h, proc});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    for (auto it = gHooks.begin(); it != gHooks.end(); ++it)
        if (it->handle == hook) {
            gHooks.erase(it);
            return TRUE;
        }
    return FALSE;
}

// Finds the caller's hook, counted from the newest, and runs the next older one. With no older
// hook, or a handle that is not installed, the result is 0, meaning not handled.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    for (size_t i = 0; i < gHooks.size(); i++)
        if (gHooks[gHooks.size() - 1 - i].handle == hook) return callHooksFrom(i + 1, code, wParam, lParam);
    return 0;
}

// Runs the newest hook; older ones run only if it passes the message on with CallNextHookEx.
BOOL CallMsgFilterA(LPMSG msg, int code)
{
    if (!msg || gHooks.empty()) return FALSE;
    return callHooksFrom(0, code, 0, (LPARAM)msg) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId)
{
    if (!winFind(hwnd)) return 0;
    if (processId) *processId = (DWORD)getpid();
    return GUI_THREAD_ID;
}

BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }

// ---- Sound -----------------------------------------------------------------------------------

BOOL Beep(DWORD, DWORD) { return MessageBeep(MB_BEEP_SIMPLE); }

BOOL MessageBeep(UINT type)
{
    if (gBeepHook) gBeepHook(type);
    winBackend()->beep();
    return TRUE;
}

// ---- Modal loops and the end of the session --------------------------------------------------

BOOL winRunModalLoop(const volatile int *done, BOOL (*filter)(MSG *msg, void *ctx), void *ctx)
{
    // A null done pointer makes the loop run until WM_QUIT. Otherwise the flag is tested between
    // messages, so a handler ends the loop by setting it.
    MSG m;
    while (!done || !*done) {
        if (!GetMessageA(&m, HWND(), 0, 0)) {
            // Retrieving WM_QUIT has used it up, so it is posted again with the same code for the
            // outer loop; otherwise the program would stay running after a dialog.
            PostQuitMessage((int)m.wParam);
            return FALSE;
        }
        // A nonzero answer means the filter has dealt with the message, and it is neither
        // translated nor dispatched.
        if (filter && filter(&m, ctx)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return TRUE;
}

// Asks the top-level windows in turn and stops at the first refusal. WM_ENDSESSION then goes to
// the windows still there, even those not asked, with the outcome in wParam. The list is copied
// because handlers may destroy windows.
BOOL winEndSession()
{
    std::vector<HWND> tops = winState().topLevels;
    BOOL all = TRUE;
    for (HWND t : tops)
        if (winFind(t) && !SendMessageA(t, WM_QUERYENDSESSION, 0, 0)) {
            all = FALSE;
            break;
        }
    for (HWND t : tops)
        if (winFind(t)) SendMessageA(t, WM_ENDSESSION, (WPARAM)all, 0);
    return all;
}

// ---- Window scroll bars under the mouse ------------------------------------------------------

LRESULT winDefScrollClick(HWND hwnd, int hit, POINT screen)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return 0;
    int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    UINT msg = hit == HTVSCROLL ? WM_VSCROLL : WM_HSCROLL;
    RECT r;
    if (!winScrollBarRect(w, bar, &r)) return 0;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    int along = bar == SB_VERT ? screen.y - wr.top : screen.x - wr.left;
    int a = bar == SB_VERT ? r.top : r.left;
    int b = bar == SB_VERT ? r.bottom : r.right;
    int ts = 0, te = 0;
    bool thumb = winScrollThumb(w, bar, &ts, &te);
    int code;
    // The first and last 16 pixels are the arrows. Between them the place relative to the thumb
    // decides, and a bar without a thumb pages down.
    if (along < a + 16) code = SB_LINEUP;
    else if (along >= b - 16) code = SB_LINEDOWN;
    else if (thumb && along >= ts && along < te) code = SB_THUMBTRACK;
    else if (thumb && along < ts) code = SB_PAGEUP;
    else code = SB_PAGEDOWN;
    // Distance from the thumb's start to the pointer, kept during the drag so that the thumb
    // doesn't jump to the mouse.
    int grab = along - ts;
    // A copy from the start of the drag, so the range used for the arithmetic stays fixed even if
    // handlers change the bar.
    ScrollBarState s = bar == SB_VERT ? w->vbar : w->hbar;
    int pos = s.pos;
    if (code != SB_THUMBTRACK) SendMessageA(hwnd, msg, MAKEWPARAM(code, 0), 0);
    // With the capture the mouse arrives as client messages even outside the window, which is what
    // the range filter of the loop and the wait for the button release depend on.
    SetCapture(hwnd);
    MSG m;
    for (;;) {
        if (!GetMessageA(&m, HWND(), WM_MOUSEFIRST, WM_MOUSELAST)) {
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (!winFind(hwnd)) return 0;
        w = winFind(hwnd);
        if (code == SB_THUMBTRACK && m.message == WM_MOUSEMOVE) {
            // Client coordinates are turned back into window coordinates, in which the bar and
            // thumb were measured.
            int c = bar == SB_VERT ? GET_Y_LPARAM(m.lParam) + w->clientOff.top
                                   : GET_X_LPARAM(m.lParam) + w->clientOff.left;
            // Pixels the thumb can travel. For a bar from 0 to 200 with a thumb of 40 this is 184
            // - 16 - 40 = 128.
            int track = (b - 16) - (a + 16) - (te - ts);
            // Positions the thumb can take above the minimum. Range 0 to 99 with a page of 25
            // gives 75, so the last page ends at the range's end.
            int span = s.maxPos - s.minPos + 1 - (int)std::max(1u, s.page);
            if (track > 0 && span > 0) {
                int off = std::clamp(c - grab - (a + 16), 0, track);
                // With track 128 and span 75, an offset of 64 gives 64 * 75 / 128 = 37, rounded
                // down. The 64-bit product avoids overflow with large ranges.
                pos = s.minPos + (int)((int64_t)off * span / track);
            }
            (bar == SB_VERT ? w->vbar : w->hbar).trackPos = pos;
            SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
        }
        if (m.message == WM_LBUTTONUP) break;
    }
    if (winFind(hwnd)) {
        // The final position comes first and SB_ENDSCROLL last, so a handler that ignores tracking
        // still gets the result of the drag.
        if (code == SB_THUMBTRACK) SendMessageA(hwnd, msg, MAKEWPARAM(SB_THUMBPOSITION, pos), 0);
        SendMessageA(hwnd, msg, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    }
    // A handler may have given the capture to another window, which must keep it.
    if (GetCapture() == hwnd) ReleaseCapture();
    return 0;
}

// ---- The display link ------------------------------------------------------------------------

void winPollDisplay(bool forcePresent)
{
    std::vector<DisplayEvent> evs;
    winBackend()->pollEvents(evs);
    for (const DisplayEvent &e : evs) {
        switch (e.kind) {
        case DisplayEvent::MOUSE:
            if (e.msg == WM_MOUSEWHEEL) {
                WinState &st = winState();
                QueuedMsg q;
                q.input = true;
                q.msg.message = WM_MOUSEWHEEL;
                // The low word holds the keys and the high word the signed wheel distance, cast
                // through SHORT so that turning backwards keeps its sign bits.
                q.msg.wParam = MAKEWPARAM((WORD)e.keys, (WORD)(SHORT)e.wheel);
                WindowRec *w = winFind(e.hwnd);
                // Event coordinates are relative to the window; if it is gone, the last known
                // cursor position stands in. No target is set, since resolve sends the wheel to
                // the focus window.
                q.msg.pt = w ? POINT{w->rect.left + e.x, w->rect.top + e.y} : st.cursorPos;
                q.msg.lParam = MAKELPARAM(q.msg.pt.x, q.msg.pt.y);
                q.msg.time = GetTickCount();
                st.input.push_back(q);
            } else if (winFind(e.hwnd)) {
                winInputMouse(e.hwnd, e.msg, e.x, e.y, e.keys);
            }
            break;
        case DisplayEvent::KEY:
            winInputKey(e.down, e.vk, e.extended, e.ch);
            break;
        default:
            gPendingDisplay.push_back(e);
            break;
        }
    }
    winPresentChanged(forcePresent, false);
}
