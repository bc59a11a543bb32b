// Choosing and observing the display backend. The window model (platform/win/window.h) offers
// winInitDisplay and winUseHeadlessDisplay to programs; these calls are for the test driver
// and for tests of a backend.
#pragma once

#include "platform/sys/wintypes.h"

#include <string>

// Sees what the headless backend is asked to show: what is "create", "destroy", "show",
// "hide", "minimize", "maximize", "title" or "present"; detail the title where there is one.
typedef void (*DispObserver)(const char *what, HWND hwnd, const char *detail);
void dispSetObserver(DispObserver observer);

// The backend the environment asks for: "headless" for VELTO_DISPLAY=headless, else "x11"
// when DISPLAY is set, else nullptr (no display: the program says so and exits, or falls
// back to headless where it may).
const char *dispChooseKind(const char *veltoDisplay, const char *display);

// Replaces the backend by the X11 one on the named display (null: $DISPLAY). Every window is
// destroyed first. False when the display cannot be opened (the backend stays as it was).
bool dispUseX11(const char *displayName);

// For tests of the X11 backend (false when it is not in use or XTest is missing):
// the window's content as the X server shows it (a new surface the caller destroys),
struct GdiSurface;
bool dispX11Capture(HWND hwnd, GdiSurface **out);
// pointer input through the X server at screen point (x, y): button 1 left, 2 middle,
// 3 right; action 1 press, -1 release, 0 move only,
bool dispX11SendMouse(int x, int y, int button, int action);
// and a key (virtual-key code) pressed or released.
bool dispX11SendKey(UINT vk, bool down);
// the whole screen as the server shows it (a new surface the caller destroys),
bool dispX11CaptureScreen(GdiSurface **out);
// What a window manager would do: move or resize the X window, or send it a close request.
bool dispX11ExternalMove(HWND hwnd, int x, int y);
bool dispX11ExternalResize(HWND hwnd, int w, int h);
bool dispX11ExternalClose(HWND hwnd);

// The window holding the popup grab (menus, drop-down lists), null when nothing grabs: of the
// headless backend, and of the X11 backend as it asked the server (X11: the server's answer
// is checked by dispX11OtherClientCanGrab).
HWND dispHeadlessGrabWindow();
HWND dispX11GrabWindow();
// The cursor shape the backend last set for a top-level window (false: none set yet).
enum class DisplayCursorShape;
bool dispHeadlessCursorShape(HWND hwnd, DisplayCursorShape *out);
bool dispX11CursorShape(HWND hwnd, DisplayCursorShape *out);
// Whether another X client could grab the pointer and the keyboard now (a second connection
// tries both and lets go at once).
bool dispX11OtherClientCanGrab();
// A window manager inside the test, on its own connection: frames of the given extents
// (announced in _NET_FRAME_EXTENTS), a frame put where a position is asked (gravity ignored),
// and the user dragging a frame. Pump it while the loop runs.
bool dispX11FakeWmStart(int left, int top, int right, int bottom);
void dispX11FakeWmPump();
bool dispX11FakeWmMoveFrame(HWND hwnd, int x, int y);
// The window's position on the X server: its content's top-left in root coordinates.
bool dispX11WindowOrigin(HWND hwnd, POINT *out);
// A second X client asks for the CLIPBOARD selection as target ("TARGETS", "image/png");
// dispX11SelectionResult gives 0 while no answer came (keep running the message loop: this
// process answers), 1 with the bytes (TARGETS: the atom names, one a line), -1 when refused.
bool dispX11SelectionRequest(const char *target);
int dispX11SelectionResult(std::string &data);
