// The interface between the window model and a display backend. The model owns every window
// and every picture; a backend only shows the pictures of top-level windows and turns what
// happens on its display into events. Small on purpose, so that another backend can replace
// the headless and X11 ones.
#pragma once

#include "platform/sys/wintypes.h"

#include <vector>

struct GdiSurface;

struct DisplayEvent {
    enum Kind { MOUSE, KEY, MOVED, RESIZED, CLOSE, FOCUS_IN, FOCUS_OUT, EXPOSE };
    Kind kind = MOUSE;
    HWND hwnd;  // the top-level window the event belongs to (null: unknown)
    // MOUSE: msg is WM_MOUSEMOVE, WM_LBUTTONDOWN ... WM_MBUTTONUP or WM_MOUSEWHEEL; x, y in the
    // window's picture coordinates; keys the MK_ state; wheel the wheel delta (120 a notch).
    // KEY: down, vk, extended, ch (the character the key gives, 0 none).
    // MOVED/RESIZED: x, y or w, h of the window on the screen.
    UINT msg = 0;
    int x = 0, y = 0, w = 0, h = 0;
    WPARAM keys = 0;
    int wheel = 0;
    bool down = false;
    UINT vk = 0;
    bool extended = false;
    int ch = 0;
};

// Standard cursor shapes a backend knows; a resource cursor comes as a small bitmap.
enum class DisplayCursorShape {
    ARROW,
    IBEAM,
    WAIT,
    CROSS,
    UPARROW,
    SIZE,
    NO,
    HAND,
    APPSTARTING,
    HIDDEN,
    BITMAP
};
struct DisplayCursor {
    DisplayCursorShape shape = DisplayCursorShape::ARROW;
    int w = 0, h = 0, hotX = 0, hotY = 0;
    const char *pixels = nullptr;  // BITMAP: 'X' black, '.' white, else transparent
    const void *key = nullptr;     // identity of the bitmap cursor for caching
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;
    virtual const char *name() const = 0;
    // A top-level window at screen rectangle r. popup: no decoration (override-redirect).
    virtual bool createWindow(HWND hwnd, const RECT &r, const char *title, bool popup) = 0;
    virtual void destroyWindow(HWND hwnd) = 0;
    // state: SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED.
    virtual void showWindow(HWND hwnd, int state) = 0;
    virtual void moveWindow(HWND hwnd, const RECT &r) = 0;
    virtual void setTitle(HWND hwnd, const char *title) = 0;
    virtual void setFocus(HWND hwnd) = 0;
    // Shows rectangle dirty of the window's picture. idle: the program's loop has gone idle.
    virtual void present(HWND hwnd, const GdiSurface *picture, const RECT &dirty, bool idle) = 0;
    // Whether pictures between idle times are shown (a long paint's progress); a backend that
    // shows none is handed the idle ones only, and the others are never composed.
    virtual bool showsProgress() const { return true; }
    // Appends what happened since the last call.
    virtual void pollEvents(std::vector<DisplayEvent> &out) = 0;
    // Waits up to timeoutMs (negative: no limit) for an event, or until wakeFd (when not -1)
    // becomes readable; true when an event may be there or wakeFd woke the wait.
    virtual bool waitEvents(int timeoutMs, int wakeFd) = 0;
    virtual void setCursor(HWND hwnd, const DisplayCursor &cursor) = 0;
    virtual void setCapture(HWND hwnd) = 0;  // null releases
    // An open popup (menu, drop-down list) takes pointer and keyboard: a press outside every
    // window of the program still comes here (to hwnd), so that the popup can close. null
    // releases; the grab also ends when its window is hidden or destroyed.
    virtual void grabInput(HWND hwnd) = 0;
    // The clipboard's image for other programs (the backend keeps a copy); null gives the
    // clipboard up.
    virtual void clipboardOffer(const GdiSurface *image) = 0;
    virtual SIZE screenSize() = 0;
    virtual void beep() = 0;
    // Moves the pointer (screen coordinates).
    virtual void warpPointer(int x, int y) = 0;
};

DisplayBackend *dispCreateHeadless();
// nullptr when DISPLAY cannot be opened or X11 was not built in.
DisplayBackend *dispCreateX11(const char *displayName);
