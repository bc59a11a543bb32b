// The test driver: runs the window model headless on the virtual clock, injects mouse and
// keyboard input, runs the message loop until idle, advances the clock (serving timers on
// the way), saves window pictures, records what was shown, and answers message boxes, modal
// dialogs and common dialogs from a script. A box or dialog that the script does not answer
// is reported as a failure of the test (through the failure handler) and takes IDCANCEL.
#pragma once

#include "platform/win/window.h"

#include <functional>
#include <string>
#include <vector>

// Switches the driver on: headless backend, a clean window model, the virtual clock, the
// message-box hook. tdShutdown puts everything back (windows destroyed, clock real).
void tdInit();
void tdShutdown();
bool tdActive();

// Where failures go (a GoogleTest failure in tests; see testdriver_gtest.h). Without a
// handler they are written to standard error. Failures are counted either way.
void tdSetFailureHandler(void (*handler)(const char *message));
void tdFail(const char *message);
int tdFailureCount();

// ---- Input (positions in the client coordinates of hwnd) -------------------------------------
enum TdButton { TD_LEFT = 0, TD_RIGHT = 1, TD_MIDDLE = 2 };
void tdMouseMove(HWND hwnd, int x, int y);
void tdMouseDown(HWND hwnd, int x, int y, TdButton button = TD_LEFT);
void tdMouseUp(HWND hwnd, int x, int y, TdButton button = TD_LEFT);
void tdClick(HWND hwnd, int x, int y, TdButton button = TD_LEFT);
void tdKeyDown(UINT vk);
void tdKeyUp(UINT vk);
// Down and up; with modifiers (VK_SHIFT, VK_CONTROL, VK_MENU) held around it.
void tdKeyPress(UINT vk, std::initializer_list<UINT> modifiers = {});
// Types printable ASCII text as key presses (shift where the character needs it).
void tdTypeText(const char *text);

// ---- Running ---------------------------------------------------------------------------------
// Translates and dispatches messages until none waits and no timer is due; returns how many.
// Stops early at WM_QUIT (see tdQuitCode) or after maxMessages.
int tdRunUntilIdle(int maxMessages = 100000);
// Moves the virtual clock forward by ms, stopping at each timer's due time to run the loop
// until idle, so that timers fire in order and as often as they would.
void tdAdvanceClock(DWORD ms);
// True when a loop of the driver (or GetMessage under the driver) took WM_QUIT; the code.
bool tdQuitCode(int *code);
// Work done when a GetMessage loop (a modal loop, say) would wait for input: each call to
// a waiting GetMessage runs the next queued action. With none queued, a due timer is made
// due by advancing the clock; with no timer either, the wait is a failure and WM_QUIT ends
// the loops.
void tdWhenIdle(std::function<void()> action);

// ---- Pictures --------------------------------------------------------------------------------
bool tdSaveWindowPng(HWND hwnd, const char *path);
// The colour (COLORREF) shown at a client point of the window, children composed;
// CLR_INVALID (0xFFFFFFFF) outside.
COLORREF tdPixel(HWND hwnd, int x, int y);

// ---- What was shown --------------------------------------------------------------------------
// Lines such as "show VELTO", "title VELTO Job - x", "hide DlgClass", "beep 48".
const std::vector<std::string> &tdShownLog();
void tdClearShownLog();
int tdBeepCount();

// ---- Scripted answers ------------------------------------------------------------------------
struct TdMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type = 0;
    int answer = 0;
};
void tdAnswerNextMessageBox(int answer);
void tdAnswerNextMessageBoxWith(std::function<int(const TdMessageBox &box)> answer);
const std::vector<TdMessageBox> &tdMessageBoxes();

// Modal dialogs: the callback gets the dialog once it is up and may set controls and press
// buttons; the dialog's own loop then runs until the dialog ends.
void tdAnswerNextDialog(std::function<void(HWND dialog)> answer);
// For the dialog manager: a modal dialog (template name) is up. 1 when a scripted answer ran,
// 0 when the driver is off (the dialog runs as usual), -1 when nobody answered: the failure
// is reported and the dialog must end with IDCANCEL.
int tdOnModalDialog(HWND dialog, const char *templateName);

// Common dialogs (file open/save, colour, folder): the next result of a kind.
enum class TdCommonDialog { OPEN_FILE, SAVE_FILE, COLOR, FOLDER };
// Values: a file dialog takes a path, a multiple selection paths of one directory separated by '\n' (returned in the NUL list form), the colour dialog "#RRGGBB" or a decimal COLORREF, the folder dialog a path; the value is the final choice (no prompt, no default extension).
void tdSetNextCommonDialogResult(TdCommonDialog kind, bool ok, const std::string &value);
// For the common dialogs: 1 answered with OK (value set), 0 answered with Cancel, -1 not
// answered (a failure is reported; treat as Cancel), -2 the driver is off.
int tdTakeCommonDialogResult(TdCommonDialog kind, std::string *value);
