// The film merge tool's settings store: one open key of the user's registry branch
// (Software\Halvorin\<program>), or on a system without a per-user registry the INI file
// "c:\<program>.ini" (which the platform maps into the settings directory) with one section.
// CSettingsKey wraps the key; the flmReg* functions do the work for both stores.
#pragma once

#include "platform/sys/registry.h"
#include "platform/sys/wintypes.h"
#include "platform/win/window.h"

// The kind of system the tool believes it runs on (verGetOsKind's numbers: 1 Win32s, 2 the
// 95 family, 3 NT before 4.0, 4 NT 4.0 or later); tests replace it to take each branch.
using FlmOsKindFn = int (*)();
extern FlmOsKindFn gFlmOsKind;
constexpr int FLM_OS_WIN32S = 1;
constexpr int FLM_OS_WIN95 = 2;
constexpr int FLM_OS_NT3 = 3;
constexpr int FLM_OS_NT4 = 4;

constexpr const char *FLM_REG_ROOT = "Software\\Halvorin";
constexpr const char *FLM_REG_CLASS = "Application Initialization Data";
constexpr const char *FLM_DEFAULT_PLACEMENT_PREFIX = "Window";
// A placement coordinate that is not stored.
constexpr LONG FLM_COORD_NOT_SET = (LONG)0x80000000u;
// The key that stands for the INI store (no registry key is open then).
inline constexpr HKEY FLM_INI_KEY{0xFFFFFF01u};

// The INI store's file and section of the last open (process-wide).
const char *flmRegIniPath();
const char *flmRegIniSection();

// Opens (creating) Software\Halvorin\<name> of the current user (the root alone for a null
// or empty name); in the INI store "file\section" or one name for both. 1 when open.
int flmRegCreateKey(const char *name, HKEY *key);
// The same without creating the key.
int flmRegOpenKey(const char *name, HKEY *key);
// Deletes Software\Halvorin\<subKey>; 1 when deleted.
int flmRegDeleteKey(const char *subKey);
// 1 and the text when the value is there; *size is the buffer's size in bytes (and
// receives the size read from the registry).
int flmRegGetString(HKEY key, const char *name, char *buffer, DWORD *size);
// Stores the text (null: the registry value is deleted, the INI entry emptied); 1 on success.
int flmRegSetString(HKEY key, const char *name, const char *text);
int flmRegGetDword(HKEY key, const char *name, DWORD *value, DWORD *size);
int flmRegSetDword(HKEY key, const char *name, DWORD value);
// The five placement values under the prefix (null: "Window"); 1 when all five exist.
// Edges stored as 0 read as FLM_COORD_NOT_SET; the show command is always SW_SHOW.
int flmRegGetPlacement(HKEY key, const char *prefix, WINDOWPLACEMENT *placement);
// Stores the window's placement: TopX, TopY, BotX, BotY, showCmd (1 when maximised).
int flmRegSetPlacement(HKEY key, const char *prefix, HWND window);
// Applies the stored "Window" placement when all four edges are set; 1 when it was read.
int flmRegRestorePlacement(HWND window, HKEY key);
// Flushes and closes a registry key; nothing for the INI store.
void flmRegClose(HKEY key);

class CSettingsKey {
public:
    CSettingsKey() = default;
    virtual ~CSettingsKey();
    CSettingsKey(const CSettingsKey &) = delete;
    CSettingsKey &operator=(const CSettingsKey &) = delete;

    int Open(const char *programName);
    int OpenExisting(const char *programName);
    // size: in the buffer's size in bytes, out the size read.
    int GetString(const char *name, char *buffer, DWORD *size);
    int SetString(const char *name, const char *text, int length);
    int GetDword(const char *name, DWORD *value, DWORD *size);
    int SetDword(const char *name, DWORD value);
    int DeleteSubKey(const char *subKey);
    int GetPlacement(WINDOWPLACEMENT *placement, const char *prefix = FLM_DEFAULT_PLACEMENT_PREFIX);
    int SavePlacement(HWND window, const char *prefix = FLM_DEFAULT_PLACEMENT_PREFIX);
    // Applies the stored "Window" placement when all four edges are set; with keepSize the
    // window keeps its present width and height at the stored position.
    void RestoreWindow(HWND window, BOOL keepSize);
    void Close();
    bool IsOpen() const { return (bool)m_key; }

protected:
    HKEY m_key;
};
