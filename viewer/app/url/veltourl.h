// The viewer's exported shell service for other programs: opening a document or an address
// with the desktop's opener, falling back to the program registered for ".htm" files. The
// library veltourl.so lies in the program directory; the viewer links it too.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/registry.h"

// Longest address GotoURL passes on.
constexpr size_t URL_ADDRESS_MAX = 2048;
// Room for a registry default value, terminator included.
constexpr size_t URL_REG_TEXT_MAX = 260;

extern "C" {
// 1 when the address was handed to a program, 0 otherwise. The show command has no meaning
// for the programs started here and is not used.
__attribute__((visibility("default"))) int GotoURL(const char *address, int show);
}

// Opens the key for querying and copies its default text value (out holds URL_REG_TEXT_MAX
// bytes) out; a value that is missing, not text or too long leaves out empty. The result is
// the error code of opening the key (0 when it was opened).
LONG appReadRegDefault(HKEY root, const char *subKey, char *out);

// The argument vector of the registered command text for an address: the text is cut at
// the first quoted "%1" (at its quote), else at the first %1, split by the Windows rules,
// and the address follows as an argument of its own. Empty when no program is left.
std::vector<std::string> urlRegisteredArgv(const char *command, const char *address);
