// Profile (INI) functions with the Windows behaviour the programs rely on.
//
// Sections and keys compare without case; blanks around keys and values are trimmed; one
// pair of surrounding double or single quotes is removed from a value on read; a line
// without '=' is no key (lines starting with ';' are ordinary lines); the first of
// duplicate keys wins, and duplicate sections read as one. Writes keep every other line of
// the file as it was and write CR LF line ends; both line ends are read.
//
// File names: "c:\NAME" maps into the settings directory (sysMapFixedPath), and a name
// without a directory is looked up there too. Every call sees the file as it is now; each write that
// changes a byte replaces it atomically (temporary file beside it, renamed over it). A file beyond
// 16 MB reads as empty and is never written.
#pragma once

#include "platform/sys/wintypes.h"

// Copies the value of `key` (or `def`, trailing blanks removed; null means "") into `buf`,
// at most size - 1 characters; returns the number copied. With a null key: the section's
// keys, with a null section: all section names, each NUL-terminated, the list ended by one
// more NUL; a list that does not fit is cut and the result is size - 2.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size,
                               LPCSTR fileName);
// The value read as a decimal number (optional sign, leading digits; "12ab" is 12, "ab" is
// 0); `def` when the key is missing or empty.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR fileName);
// Sets key = value, creating the file and section when needed. A null value deletes the key,
// a null key deletes the section. Values, keys and sections with a line break are refused.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
// The section's entries as "key=value" texts (value as stored), in the list form above.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD size, LPCSTR fileName);
// All section names, in the list form above.
DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR fileName);

// Gathers the writes to one profile file: until profEndBatch, the functions above read and
// change a copy of that file in memory, and profEndBatch replaces the file once, as a single
// write does (temporary file renamed over it), with the content one write after the other
// would have left. For a program that writes many keys together (the viewer at exit). One
// batch at a time; FALSE when one is open already or the file cannot be read.
BOOL profBeginBatch(LPCSTR fileName);
// Ends the batch and writes the file when a write changed it; FALSE when no batch was open or
// the file could not be written (it then stays as it was before the batch).
BOOL profEndBatch();
