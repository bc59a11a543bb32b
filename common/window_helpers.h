// The window helpers of the launcher module: removing and delivering a window's pending
// messages during long loops, pumping the whole queue, titles from the string table, the
// frame of owner-drawn buttons, keeping a window on the screen, the menu helpers and an edit
// kept in step with a scroll bar.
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

constexpr int UI_TITLE_MAX = 324;        // title buffer, terminator included
constexpr int UI_TITLE_STRING_MAX = 64;  // the loaded string when a text follows it

// Title from string id (0 = none) and text (null = none): "%s - %s" of both, or either alone,
// or empty. A string id that the table does not hold gives an empty title.
void uiSetTitle(HINSTANCE instance, HWND window, UINT stringId, const char *text);

// The frame of an owner-drawn button (see the owner-draw record); scratch receives the item
// rectangle shrunk by two pixels on each side.
void uiDrawFrame3d(RECT *scratch, const DRAWITEMSTRUCT *item);

// Moves the window to (x, y), each clamped to 0 and to the screen size minus the window's
// client size; size and Z order stay.
void uiMoveWindowOnScreen(HWND window, int x, int y);

// State 0 enables, > 0 greys and < 0 disables the item of the window's menu bar with that
// command id; a missing item leaves the menu unchanged.
void uiEnableMenuItem(HWND window, UINT commandId, int state);
// Flips the check mark of the item of the window's menu bar; returns its previous state
// (MF_CHECKED or MF_UNCHECKED), -1 when there is no such item.
int uiToggleMenuCheck(HWND window, UINT commandId);

constexpr int UI_EDIT_NUMBER_MAX = 15;  // characters read from the edit control

// Reads the number in the edit control, sets the scroll bar (redrawn) to
// round(scale * number) + offset clamped to [minimum, maximum], and writes the value of that
// position, (position - offset) / scale, back into the edit control. A scale of 0 leaves the
// edit text as it is (no value belongs to the position).
void uiEditScrollPair(HWND dialog, int editId, int scrollId, int minimum, int maximum, double scale,
                      int offset);
