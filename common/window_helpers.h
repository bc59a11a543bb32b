// The window helpers of the launcher module: removing and delivering a window's pending
// messages during long loops, pumping the whole queue, titles from the string table, the
// frame of owner-drawn buttons and keeping a window on the screen. The menu helpers come with
// the menus.
#pragma once

#include "platform/win/window.h"

// Every queued message of the window and its child windows is taken out and sent straight to
// its window procedure (no translation, no dispatch); other windows' messages stay queued.
void uiPumpWindow(HWND window);
// The same for messages first ... last only.
void uiPumpWindowRange(HWND window, UINT first, UINT last);
// Every queued message of the thread is taken out, translated and dispatched.
void uiPumpMessages();
// As uiPumpMessages, each message first offered to the accelerator table of window.
void uiPumpMessagesAccel(HWND window, HACCEL accel);

constexpr int UI_TITLE_MAX = 324;          // title buffer, terminator included
constexpr int UI_TITLE_STRING_MAX = 64;    // the loaded string when a text follows it

// Title from string id (0 = none) and text (null = none): "%s - %s" of both, or either alone,
// or empty. A string id that the table does not hold gives an empty title.
void uiSetTitle(HINSTANCE instance, HWND window, UINT stringId, const char *text);

// The frame of an owner-drawn button (see the owner-draw record); scratch receives the item
// rectangle shrunk by two pixels on each side.
void uiDrawFrame3d(RECT *scratch, const DRAWITEMSTRUCT *item);

// Moves the window to (x, y), each clamped to 0 and to the screen size minus the window's
// client size; size and Z order stay.
void uiMoveWindowOnScreen(HWND window, int x, int y);
