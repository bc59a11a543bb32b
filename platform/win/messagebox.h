// Message boxes. A hook set by the test driver (or a test) answers every box and may record
// what it would have shown; without a hook and without a window system the text goes to
// standard error and the box takes the answer a dialog treats as "no" (IDOK for a box with
// only an OK button), so that a batch run never hangs.
#pragma once

#include <functional>
#include <string>

#include "platform/sys/wintypes.h"

// Buttons.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
// Icons.
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
// Default button.
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
// Modality and placement.
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u
// Masks of the fields above.
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u

// Results.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Answers a box: owner, text, caption (never null: the default caption is filled in), type.
using SysMessageBoxHook = std::function<int(HWND owner, const char *text, const char *caption, UINT type)>;

// Installs the hook (an empty function removes it); returns the previous one so that a
// caller can put it back.
SysMessageBoxHook sysSetMessageBoxHook(SysMessageBoxHook hook);

// Caption of a box whose caption is null, as the system gives it.
#define MB_DEFAULT_CAPTION "Error"

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The answer of a box nobody can see: the button that a dialog treats as no (IDOK for a box
// with only OK, IDNO for Yes/No, IDABORT for Abort/Retry/Ignore, else IDCANCEL).
int winUnattendedMessageBoxResult(UINT type);

// The box as a modal dialog of the window model (template name MB_DIALOG_NAME): what
// MessageBoxA shows when a window system is up and no hook answers. Enter takes the default
// button (MB_DEFBUTTONn); Esc and the close box answer IDCANCEL where there is a Cancel button,
// IDOK for a box with only OK, and nothing for Yes/No and Abort/Retry/Ignore boxes.
int winMessageBoxDialog(HWND owner, const char *text, const char *caption, UINT type);
#define MB_DIALOG_NAME "#MessageBox"
// The box's template; its text item points into text, which must outlive the template.
struct DlgTemplate winMessageBoxTemplate(const std::string &text, const char *caption, UINT type);
