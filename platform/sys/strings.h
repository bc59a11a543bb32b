// String tables per module instance: each program (and each library that has texts)
// registers its table once at start-up, and LoadStringA finds a text by instance and id.
#pragma once

#include <cstddef>

#include "platform/sys/wintypes.h"

struct StringTableEntry {
    UINT id;
    const char *text;
};

// Adds the entries to the instance's table (a later entry of the same id replaces the
// earlier one); the texts are copied. A null instance is the program's own.
void sysRegisterStringTable(HINSTANCE instance, const StringTableEntry *entries, size_t n);

// Copies the text of the id into the buffer, cut to bufferMax - 1 characters, terminated.
// Returns the number of characters copied; 0 (and an empty buffer) when the instance has
// no such string, with ERROR_RESOURCE_NAME_NOT_FOUND in GetLastError.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);
