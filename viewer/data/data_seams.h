// Seams of the viewer's data model towards user interface that is built elsewhere: the
// open-file dialog, the low-memory warning and the modeless aperture message window. Each
// is a function pointer whose default does the least: it writes its text to standard error
// and takes the cancel (or only) choice. The application and tests replace them.
#pragma once

#include "platform/sys/wintypes.h"

// Open-file dialog: path is in and out (260 bytes); filter is pairs of NUL-terminated texts
// ending with an empty one. 1 when a file was chosen, else 0 (the default cancels).
typedef int (*DataOpenFileDialogFn)(HINSTANCE instance, HWND owner, UINT titleId, char *path,
                                    const char *defaultExt, const char *filter, DWORD flags,
                                    const char *initialDir);
extern DataOpenFileDialogFn gDataOpenFileDialog;

// Low-memory warning with the given text (null: the default text); returns the box's result.
// The default is the shared dlgLowMemoryWarning.
typedef int (*DataLowMemoryWarningFn)(HWND owner, const char *text);
extern DataLowMemoryWarningFn gDataLowMemoryWarning;

// The modeless aperture message window: shows the text.
typedef void (*DataModelessMsgBoxFn)(const char *text);
extern DataModelessMsgBoxFn gDataModelessMsgBox;

// Flags the callers pass to the open-file dialog (Win32 numbers).
constexpr DWORD DATA_OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD DATA_OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD DATA_OFN_CREATEPROMPT = 0x00002000;

// Default text of the low-memory warning.
constexpr const char *DATA_LOW_MEMORY_TEXT = "Selected operation cannot be completed.";
