// Small shared dialogs of the library: the low-memory warning that the writers and the
// viewer's tools show when an allocation fails, and the closing of modeless boxes held in a
// record whose first field is the window handle.
#pragma once

#include "platform/sys/wintypes.h"

#include <string>

// Longest caller's text the warning takes; longer texts are cut.
constexpr int DLG_LOW_MEMORY_TEXT_MAX = 128;
constexpr const char *DLG_LOW_MEMORY_DEFAULT_TEXT = "Selected operation cannot be completed.";
constexpr const char *DLG_LOW_MEMORY_CAPTION = "WARNING";

// The whole text of the warning with the given memory figures (bytes).
std::string dlgLowMemoryText(const char *text, long availPhys, long availVirtual, long totalPhys,
                             long totalVirtual);

// Queries the memory status and shows the warning (caption "WARNING", error icon) over the
// owner (may be null); text null means the default. The box's result. Without a display the
// text goes to standard error and the call returns at once.
int dlgLowMemoryWarning(HWND owner, const char *text);

// Destroys the window held in *record if it still is one, and clears the field; a null
// record or an already destroyed window only clears.
void dlgDestroyModeless(HWND *record);
void dlgMessageClose(HWND *record);
