// The registry store: keys and values kept in the INI file "registry.ini" of the settings
// directory, one section per key path, e.g. [HKEY_CURRENT_USER\Software\Halvorin\pellix].
//
// Value text in that file: REG_SZ as the text in double quotes (name="text"), REG_DWORD as
// eight hex digits after "dword:" (name=dword:0000002a); an unquoted text reads as REG_SZ.
// The default (unnamed) value of a key is the INI key "@". Creating a key creates the
// sections of its parent keys too, so that they can be opened. Every call reads the file
// again and every change rewrites it atomically, so several processes see one store.
#pragma once

#include "platform/sys/error.h"
#include "platform/sys/wintypes.h"

// Open registry keys: 32-bit handles of their own kind. The predefined roots carry the
// values Windows gives them.
typedef Handle32<struct RegKeyKind> HKEY;
typedef HKEY *PHKEY;
typedef DWORD REGSAM;

inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000u};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001u};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002u};
inline constexpr HKEY HKEY_USERS{0x80000003u};

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

// Access rights (accepted and not enforced: the store is the user's own file).
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

// Options and dispositions of RegCreateKeyExA.
#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_OPTION_VOLATILE 0x00000001
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Results are ERROR_* codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND (no such key or value),
// ERROR_MORE_DATA (buffer too small; *cbData holds the size needed), ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER, ERROR_ACCESS_DENIED (a key with subkeys cannot be deleted).
// The security attributes are accepted and ignored.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM sam,
                     const void *securityAttributes, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
// REG_SZ sizes count the terminating NUL. With null data, *cbData receives the size needed.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, BYTE *data, LPDWORD cbData);
// REG_SZ: the text up to its NUL or cbData bytes; REG_DWORD: cbData must be 4.
LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD cbData);
LONG RegDeleteValueA(HKEY key, LPCSTR valueName);
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Changes are on disk when each call returns; flushing has nothing left to do.
LONG RegFlushKey(HKEY key);
LONG RegCloseKey(HKEY key);
