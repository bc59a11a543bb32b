// The commands of tools that are not built yet: each says so, in this one place, until its
// step replaces it.
#pragma once

#include "platform/sys/wintypes.h"

// A command of a tool not built yet: tells the user that it is not available. True when the
// command is one of them.
bool appSeamToolCommand(HWND wnd, UINT command, LPARAM lParam);
// Tells the user in a box that a part of the program ("Help", a tool's name) is not
// available in this version.
void appSayNotAvailable(HWND wnd, const char *what);
// Whether a menu command belongs to a tool that is not built yet (its item stays greyed).
bool appSeamToolMissing(UINT command);
