// Choosing and observing the display backend. The window model (platform/win/window.h) offers
// winInitDisplay and winUseHeadlessDisplay to programs; these calls are for the test driver
// and for tests of a backend.
#pragma once

#include "platform/sys/wintypes.h"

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
// What a window manager would do: resize the X window, or send it a close request.
bool dispX11ExternalResize(HWND hwnd, int w, int h);
bool dispX11ExternalClose(HWND hwnd);
