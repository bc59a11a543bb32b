// Shared state of the window model's modules (windows, messages, painting, input). Not a
// public interface: only platform/win, platform/display and platform/testing include it.
//
// Invariant: no WindowRec pointer is kept across a call into a window procedure (the window
// may be destroyed there); code looks the window up again by handle afterwards.
#pragma once

#include "platform/win/window.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct GdiSurface;
class DisplayBackend;

struct ScrollBarState {
    int minPos = 0;
    int maxPos = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool shown = false;
};

struct WindowClass {
    std::string name;  // as registered
    ATOM atom = 0;
    WNDCLASSEXA wc{};
    std::string menuName;
    std::vector<uint8_t> clsExtra;
};

struct WindowRec {
    HWND self;
    int classIndex = -1;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent;                 // child windows only
    HWND owner;                  // top-level windows only
    std::vector<HWND> children;  // Z order, topmost first
    LONG_PTR id = 0;             // control id (child) or menu handle id (top-level)
    HINSTANCE instance;
    LONG_PTR userData = 0;
    std::vector<uint8_t> extra;
    std::string text;
    RECT rect{};       // window rectangle: parent client coordinates, or screen for top-level
    RECT clientOff{};  // client edges inside the window rectangle: left, top, right, bottom insets
    GdiSurface *surface = nullptr;
    RECT update{};  // update rectangle in client coordinates; empty when valid
    bool erasePending = false;
    bool internalPaint = false;
    bool destroying = false;
    int showState = SW_SHOWNORMAL;  // normal, minimised or maximised (top-level)
    RECT normalRect{};              // restore position while minimised or maximised
    ScrollBarState hbar, vbar;
    HCURSOR cursorOverride;
    bool backendCreated = false;
    bool needsPresent = false;
};

// The queue entry of a posted or input message.
struct QueuedMsg {
    MSG msg{};
    bool input = false;
    int charCode = 0;  // for key downs: the character TranslateMessage posts (0 none)
};

struct TimerRec {
    HWND hwnd;
    UINT_PTR id = 0;
    UINT elapse = 0;
    TIMERPROC proc = nullptr;
    DWORD due = 0;
};

struct WinState {
    std::vector<std::unique_ptr<WindowRec>> slots;  // index = handle index - 1
    std::vector<uint16_t> generations;
    std::vector<uint32_t> freeSlots;
    std::vector<HWND> topLevels;  // Z order, topmost first
    std::vector<WindowClass> classes;
    std::deque<QueuedMsg> posted;
    std::deque<QueuedMsg> input;
    std::vector<TimerRec> timers;
    UINT_PTR nextTimerId = 1;
    bool quitPending = false;
    int quitCode = 0;
    HWND focus, active, capture;
    int sendDepth = 0;
    MSG lastMsg{};
    BYTE keyState[256] = {};
    BYTE asyncKeyState[256] = {};
    POINT cursorPos{};
    HCURSOR cursor;
    int cursorShowCount = 0;
    // Double-click detection.
    HWND lastClickWnd;
    UINT lastClickMsg = 0;
    DWORD lastClickTime = 0;
    POINT lastClickPt{};
    bool lastWasDouble = false;
    // Hover window for WM_SETCURSOR.
    HWND mouseWnd;
    bool paintedSinceIdle = false;
    uint64_t lastPresentMs = 0;
};

WinState &winState();

// Handles.
WindowRec *winFind(HWND hwnd);
inline bool winIsTopLevel(const WindowRec *w) { return (w->style & WS_CHILD) == 0; }
HWND winTopLevelOf(HWND hwnd);
// True when the window and all its ancestors have WS_VISIBLE (and no minimised top-level).
bool winIsShownOnScreen(HWND hwnd);
// Client area in client coordinates (0, 0, w, h).
RECT winClientRect(const WindowRec *w);
// Screen position of the client area's origin.
POINT winClientOrigin(HWND hwnd);
// Recomputes the non-client insets (borders, scroll bars); sends WM_SIZE when the client size
// changed and redraws the frame.
void winUpdateNonClient(HWND hwnd, bool sendSize);
// Draws borders and scroll bars into the window's surface.
void winDrawNonClient(WindowRec *w);
// Marks the top-level picture of this window as changed.
void winMarkChanged(HWND hwnd);
// Union of a rectangle into the update area (client coordinates, clipped to the client).
void winAddUpdate(WindowRec *w, const RECT *r, bool erase);
void winDestroyWindowDCs(HWND hwnd);
// The caret's rectangle in the window's client coordinates when it is the window's and shown.
bool winCaretRect(HWND hwnd, RECT *out);
// A destroyed window's caret goes with it.
void winCaretWindowGone(HWND hwnd);

// The window manager moved or resized a top-level window.
void winBackendMoved(HWND hwnd, const RECT *r);
// The deepest visible child (or the window itself) under a screen point.
HWND winHitTest(HWND top, POINT screen, bool skipDisabled);
// Window scroll-bar geometry in window coordinates.
bool winScrollBarRect(const WindowRec *w, int bar, RECT *out);
bool winScrollThumb(const WindowRec *w, int bar, int *start, int *end);
// The default procedure's handling of a press on a window scroll bar.
LRESULT winDefScrollClick(HWND hwnd, int hit, POINT screen);
// Frees the composed picture of a window.
void winFreePicture(HWND hwnd);

// Backend.
DisplayBackend *winBackend();
// Drains display events into the input queue and presents what changed (rate-limited unless
// forced); called whenever the program looks at its queue.
void winPollDisplay(bool forcePresent);
// The message loop found nothing to do: flush the pictures (and snapshots) if anything was
// painted since the last idle.
void winOnIdle();
// Presents the top-level pictures that changed (all of them when idle), at most every 30 ms
// unless forced.
void winPresentChanged(bool force, bool idle);

// Input (from the backend or the test driver). Positions are in the top-level window's
// coordinates (window rectangle, not client).
void winInputMouse(HWND top, UINT msg, int x, int y, WPARAM keys);
void winInputMouseScreen(UINT msg, int sx, int sy, WPARAM keys);
void winInputKey(bool down, UINT vk, bool extended, int charCode);
void winInputKeyboardFocusTo(HWND top);
// The character a key gives under the current shift and control state (0 when none).
int winVkToChar(UINT vk, bool shift, bool ctrl, bool caps);
UINT winVkScanCode(UINT vk, bool *extended);

// Menus (menu.cpp). Height of the window's menu bar (0 without one); draws the bar into the
// window's surface at the given window coordinates; whether a window point lies on the bar.
int winMenuBarHeight(const WindowRec *w);
void winDrawMenuBar(WindowRec *w, int left, int top, int right);
bool winMenuBarHitTest(const WindowRec *w, POINT winPt);
// A window goes: its menu bar (top-level) and its system menu copy go with it.
void winMenuWindowDestroyed(HWND hwnd, LONG_PTR id, bool topLevel);
// Whether an accelerator's command may run: false when it names a greyed or disabled item of
// the window's menu bar (isMenuItem tells whether it names an item at all).
bool winMenuCommandEnabled(HWND hwnd, UINT cmd, bool *isMenuItem);
// The menu loop of a window's menu bar: from a title (or the first title selected, -1), with
// the first item selected when opened from the keyboard, or from a mnemonic character.
void winMenuBarLoop(HWND hwnd, int startItem, bool keyboard, int mnemonic);
// A press on the menu bar at a screen point.
void winMenuBarClick(HWND hwnd, POINT screen);

// Timers.
bool winTimerDue(HWND filter, DWORD now);
DWORD winNextTimerDelay(DWORD now);  // ms until the next timer, 0xFFFFFFFF when none

// The hook of the test driver, called when GetMessage would block: returns true when it made
// something happen (input, clock advance), false to let GetMessage wait on the backend.
typedef bool (*WinIdleWaitHook)();
void winSetIdleWaitHook(WinIdleWaitHook hook);
// A hook that sees every beep (the driver records them).
typedef void (*WinBeepHook)(UINT type);
void winSetBeepHook(WinBeepHook hook);
