// The film merge tool's settings store over the registry branch of the current user, or the
// program's INI file on a system without a per-user registry. The INI store's file and
// section belong to the process and are set by the last open.
#include "filmmerge/flm_settings.h"

#include "common/launcher.h"
#include "platform/sys/profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

FlmOsKindFn gFlmOsKind = verGetOsKind;

namespace {

std::string gIniPath;
std::string gIniSection;

bool useIni() { return gFlmOsKind() == FLM_OS_WIN32S; }

std::string keyPath(const char *name)
{
    std::string path = FLM_REG_ROOT;
    if (name && *name) path += std::string("\\") + name;
    return path;
}

void openIni(const char *name)
{
    std::string n = name ? name : "";
    size_t cut = n.find('\\');
    std::string file = cut == std::string::npos ? n : n.substr(0, cut);
    gIniSection = cut == std::string::npos ? n : n.substr(cut + 1);
    gIniPath = "c:\\" + file + ".ini";
}

std::string iniRead(const char *name, const char *def)
{
    char buf[1024];
    GetPrivateProfileStringA(gIniSection.c_str(), name, def, buf, sizeof buf, gIniPath.c_str());
    return buf;
}

std::string valueName(const char *prefix, const char *what)
{
    return std::string(prefix ? prefix : FLM_DEFAULT_PLACEMENT_PREFIX) + what;
}

const char *const PLACEMENT_VALUES[5] = {"TopX", "TopY", "BotX", "BotY", "showCmd"};

bool edgesSet(const WINDOWPLACEMENT &wp)
{
    const RECT &r = wp.rcNormalPosition;
    return r.left != FLM_COORD_NOT_SET && r.top != FLM_COORD_NOT_SET && r.right != FLM_COORD_NOT_SET &&
           r.bottom != FLM_COORD_NOT_SET;
}

}  // namespace

const char *flmRegIniPath() { return gIniPath.c_str(); }
const char *flmRegIniSection() { return gIniSection.c_str(); }

int flmRegCreateKey(const char *name, HKEY *key)
{
    if (!key) return 0;
    *key = HKEY();
    if (useIni()) {
        openIni(name);
        *key = FLM_INI_KEY;
        return 1;
    }
    DWORD disposition = 0;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath(name).c_str(), 0, (LPSTR)FLM_REG_CLASS,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key, &disposition);
    if (rc != ERROR_SUCCESS) *key = HKEY();
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int flmRegOpenKey(const char *name, HKEY *key)
{
    if (!key) return 0;
    *key = HKEY();
    if (useIni()) {
        openIni(name);
        *key = FLM_INI_KEY;
        return 1;
    }
    LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath(name).c_str(), 0, KEY_ALL_ACCESS, key);
    if (rc != ERROR_SUCCESS) *key = HKEY();
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int flmRegDeleteKey(const char *subKey)
{
    if (useIni() || !subKey || !*subKey) return 0;
    HKEY root;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, FLM_REG_ROOT, 0, KEY_ALL_ACCESS, &root) != ERROR_SUCCESS) return 0;
    LONG rc = RegDeleteKeyA(root, subKey);
    RegCloseKey(root);
    return rc == ERROR_SUCCESS ? 1 : 0;
}

int flmRegGetString(HKEY key, const char *name, char *buffer, DWORD *size)
{
    if (!key || !buffer || !size || *size == 0) return 0;
    if (useIni()) {
        // "x" as the default tells a missing entry from any stored text; a stored "x" is
        // told apart by a second read with an empty default.
        std::string value = iniRead(name, "x");
        if (value != "x") {
            std::snprintf(buffer, *size, "%s", value.c_str());
            return 1;
        }
        value = iniRead(name, "");
        if (value.empty()) return 0;
        std::snprintf(buffer, *size, "%s", value.c_str());
        return 1;
    }
    DWORD bufferSize = *size;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE *)buffer, size) != ERROR_SUCCESS) return 0;
    if (type != REG_SZ) return 0;
    buffer[bufferSize - 1] = '\0';
    return 1;
}

int flmRegSetString(HKEY key, const char *name, const char *text)
{
    if (!key) return 0;
    if (useIni())
        return WritePrivateProfileStringA(gIniSection.c_str(), name, text ? text : "", gIniPath.c_str()) ? 1
                                                                                                         : 0;
    if (!text) return RegDeleteValueA(key, name) == ERROR_SUCCESS ? 1 : 0;
    return RegSetValueExA(key, name, 0, REG_SZ, (const BYTE *)text, (DWORD)std::strlen(text) + 1) ==
                   ERROR_SUCCESS
               ? 1
               : 0;
}

int flmRegGetDword(HKEY key, const char *name, DWORD *value, DWORD *size)
{
    if (!key || !value) return 0;
    if (useIni()) {
        std::string text = iniRead(name, "");
        if (text.empty()) return 0;
        *value = (DWORD)std::strtoul(text.c_str(), nullptr, 10);
        return 1;
    }
    DWORD type = 0;
    DWORD local = sizeof(DWORD);
    DWORD *cb = size ? size : &local;
    if (*cb < sizeof(DWORD)) return 0;
    if (RegQueryValueExA(key, name, nullptr, &type, (BYTE *)value, cb) != ERROR_SUCCESS) return 0;
    return type == REG_DWORD && *cb == sizeof(DWORD) ? 1 : 0;
}

int flmRegSetDword(HKEY key, const char *name, DWORD value)
{
    if (!key) return 0;
    if (useIni()) {
        char text[16];
        std::snprintf(text, sizeof text, "%lu", (unsigned long)value);
        return WritePrivateProfileStringA(gIniSection.c_str(), name, text, gIniPath.c_str()) ? 1 : 0;
    }
    return RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value) == ERROR_SUCCESS ? 1
                                                                                                        : 0;
}

int flmRegGetPlacement(HKEY key, const char *prefix, WINDOWPLACEMENT *placement)
{
    if (!key || !placement) return 0;
    DWORD values[5];
    for (int i = 0; i < 5; i++) {
        DWORD size = sizeof(DWORD);
        if (!flmRegGetDword(key, valueName(prefix, PLACEMENT_VALUES[i]).c_str(), &values[i], &size)) return 0;
    }
    std::memset(placement, 0, sizeof *placement);
    placement->length = sizeof *placement;
    placement->flags = 0;
    placement->showCmd = SW_SHOW;
    LONG edges[4];
    for (int i = 0; i < 4; i++) edges[i] = values[i] ? (LONG)values[i] : FLM_COORD_NOT_SET;
    placement->rcNormalPosition = RECT{edges[0], edges[1], edges[2], edges[3]};
    return 1;
}

int flmRegSetPlacement(HKEY key, const char *prefix, HWND window)
{
    if (!key || !window || !IsWindow(window)) return 0;
    WINDOWPLACEMENT wp;
    std::memset(&wp, 0, sizeof wp);
    wp.length = sizeof wp;
    if (!GetWindowPlacement(window, &wp)) return 0;
    const RECT &r = wp.rcNormalPosition;
    const DWORD values[5] = {(DWORD)r.left, (DWORD)r.top, (DWORD)r.right, (DWORD)r.bottom,
                             IsZoomed(window) ? 1u : 0u};
    int ok = 1;
    for (int i = 0; i < 5; i++)
        ok &= flmRegSetDword(key, valueName(prefix, PLACEMENT_VALUES[i]).c_str(), values[i]);
    return ok;
}

int flmRegRestorePlacement(HWND window, HKEY key)
{
    WINDOWPLACEMENT wp;
    if (!flmRegGetPlacement(key, FLM_DEFAULT_PLACEMENT_PREFIX, &wp)) return 0;
    if (window && IsWindow(window) && edgesSet(wp)) SetWindowPlacement(window, &wp);
    return 1;
}

void flmRegClose(HKEY key)
{
    if (!key || key == FLM_INI_KEY) return;
    RegFlushKey(key);
    RegCloseKey(key);
}

// ---- CSettingsKey -------------------------------------------------------------------------------

CSettingsKey::~CSettingsKey() { Close(); }

int CSettingsKey::Open(const char *programName)
{
    Close();
    return flmRegCreateKey(programName, &m_key);
}

int CSettingsKey::OpenExisting(const char *programName)
{
    Close();
    return flmRegOpenKey(programName, &m_key);
}

int CSettingsKey::GetString(const char *name, char *buffer, DWORD *size)
{
    return flmRegGetString(m_key, name, buffer, size);
}

int CSettingsKey::SetString(const char *name, const char *text, int length)
{
    if (text && length >= 0 && (size_t)length < std::strlen(text)) {
        std::string cut(text, (size_t)length);
        return flmRegSetString(m_key, name, cut.c_str());
    }
    return flmRegSetString(m_key, name, text);
}

int CSettingsKey::GetDword(const char *name, DWORD *value, DWORD *size)
{
    return flmRegGetDword(m_key, name, value, size);
}

int CSettingsKey::SetDword(const char *name, DWORD value) { return flmRegSetDword(m_key, name, value); }

int CSettingsKey::DeleteSubKey(const char *subKey) { return flmRegDeleteKey(subKey); }

int CSettingsKey::GetPlacement(WINDOWPLACEMENT *placement, const char *prefix)
{
    return flmRegGetPlacement(m_key, prefix, placement);
}

int CSettingsKey::SavePlacement(HWND window, const char *prefix)
{
    return flmRegSetPlacement(m_key, prefix, window);
}

void CSettingsKey::RestoreWindow(HWND window, BOOL keepSize)
{
    WINDOWPLACEMENT wp;
    if (!window || !IsWindow(window) || !GetPlacement(&wp) || !edgesSet(wp)) return;
    if (keepSize) {
        RECT now;
        GetWindowRect(window, &now);
        RECT &r = wp.rcNormalPosition;
        r.right = r.left + (now.right - now.left);
        r.bottom = r.top + (now.bottom - now.top);
    }
    SetWindowPlacement(window, &wp);
}

void CSettingsKey::Close()
{
    if (m_key) flmRegClose(m_key);
    m_key = HKEY();
}
