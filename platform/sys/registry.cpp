// The registry store over registry.ini in the settings directory (see registry.h).
#include "platform/sys/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/ini_doc.h"
#include "platform/sys/settings_dir.h"

namespace {

// The INI key under which a key's unnamed value is stored; regValueKey puts it in place of a null
// or empty value name.
constexpr char REG_DEFAULT_VALUE_NAME[] = "@";
constexpr char REG_DWORD_PREFIX[] = "dword:";
// A handle id holds the slot index plus one in its low 16 bits and the slot's generation above
// them. The plus one keeps the low half of an issued id from being zero.
constexpr uint32_t REG_INDEX_BITS = 16;
constexpr uint32_t REG_GENERATION_MAX = 0x7fff;  // keeps ids below the predefined roots

// One slot of the handle table. Slots are reused after RegCloseKey, and the generation tells a
// current handle from an old one to the same slot.
struct RegOpenKey {
    std::string path;
    uint32_t generation = 1;
    bool used = false;
};

// Guards gRegKeys. It is held only while a handle is looked up, issued or closed, not during file
// work.
std::mutex gRegMutex;
std::vector<RegOpenKey> gRegKeys;

std::string regStorePath() { return sysSettingsDir() + "/registry.ini"; }

const char *regRootName(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS) return "HKEY_USERS";
    return nullptr;
}

// The key path of a handle; false for a handle that names no open key.
bool regKeyPath(HKEY key, std::string &path)
{
    if (const char *root = regRootName(key)) {
        path = root;
        return true;
    }
    std::lock_guard<std::mutex> lock(gRegMutex);
    // Low bits of zero wrap to 0xffffffff here, which the size check below rejects.
    uint32_t index = (key.id & ((1u << REG_INDEX_BITS) - 1)) - 1;
    uint32_t generation = key.id >> REG_INDEX_BITS;
    if (!key || index >= gRegKeys.size() || !gRegKeys[index].used || gRegKeys[index].generation != generation)
        return false;
    // Copied under the lock, since another thread may close the key or grow the vector afterwards.
    path = gRegKeys[index].path;
    return true;
}

// Takes the lowest free slot, or adds one; gives a null handle when 65535 keys are open. The first
// key opened gets index 0, generation 1 and so the id 0x00010001.
HKEY regIssueHandle(const std::string &path)
{
    std::lock_guard<std::mutex> lock(gRegMutex);
    size_t index = 0;
    while (index < gRegKeys.size() && gRegKeys[index].used) ++index;
    if (index == gRegKeys.size()) {
        // Index plus one must fit in 16 bits, or it would spill into the generation.
        if (gRegKeys.size() >= (1u << REG_INDEX_BITS) - 1) return HKEY();
        gRegKeys.emplace_back();
    }
    RegOpenKey &slot = gRegKeys[index];
    slot.used = true;
    slot.path = path;
    return HKEY((slot.generation << REG_INDEX_BITS) | static_cast<uint32_t>(index + 1));
}

// Appends the subkey's components to the path; false for a name the store cannot hold.
bool regJoin(const std::string &base, LPCSTR subKey, std::string &out,
             std::vector<std::string> *prefixes = nullptr)
{
    // A null or empty subkey gives the base path itself. Empty components are dropped, so
    // "\Soft\\App\" adds just "\Soft\App", and prefixes then receives base\Soft followed by
    // base\Soft\App.
    out = base;
    if (!subKey) return true;
    // The path becomes a section name in the INI file, where brackets and line breaks would break
    // the header line.
    if (std::strpbrk(subKey, "\r\n[]")) return false;
    std::string part;
    for (const char *p = subKey;; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!part.empty()) {
                out += '\\';
                out += part;
                if (prefixes) prefixes->push_back(out);
                part.clear();
            }
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    return true;
}

// An '=' would end the name early in a stored "name=value" line. Null passes, as it stands for the
// unnamed value.
bool regValueNameOk(LPCSTR name) { return !name || !std::strpbrk(name, "=\r\n"); }

std::string regValueKey(LPCSTR name)
{
    return (name && *name) ? std::string(name) : std::string(REG_DEFAULT_VALUE_NAME);
}

// A predefined root counts as existing even with no section in the file.
bool regSectionExists(const IniDoc &doc, const std::string &path, bool isRoot)
{
    return isRoot || !iniFindSections(doc, path).empty();
}

}  // namespace

// Creates every missing level of the path, saves once, and issues the handle only after the save
// has succeeded.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, const void *, PHKEY result,
                     LPDWORD disposition)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = HKEY();
    std::string base, path;
    if (!regKeyPath(key, base)) return ERROR_INVALID_HANDLE;
    std::vector<std::string> levels;
    if (!regJoin(base, subKey, path, &levels)) return ERROR_INVALID_PARAMETER;
    std::string file = regStorePath();
    IniDoc doc;
    if (!iniLoad(file, doc)) return ERROR_ACCESS_DENIED;
    // Must be asked before the loop below adds the sections. No levels means the subkey named the
    // open key itself.
    bool existed = levels.empty() || !iniFindSections(doc, path).empty();
    bool created = false;
    // The call stands left of the || so that it still runs for deeper levels once one has been
    // created.
    for (const std::string &level : levels) created = iniEnsureSection(doc, level) || created;
    if (created && !iniSave(file, doc)) return ERROR_ACCESS_DENIED;
    HKEY h = regIssueHandle(path);
    if (!h) return ERROR_NOT_ENOUGH_MEMORY;
    *result = h;
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = HKEY();
    std::string base, path;
    if (!regKeyPath(key, base)) return ERROR_INVALID_HANDLE;
    if (!regJoin(base, subKey, path)) return ERROR_FILE_NOT_FOUND;
    IniDoc doc;
    iniLoad(regStorePath(), doc);
    // The root exemption applies only when the subkey added nothing to a predefined handle.
    if (!regSectionExists(doc, path, path == base && regRootName(key))) return ERROR_FILE_NOT_FOUND;
    HKEY h = regIssueHandle(path);
    if (!h) return ERROR_NOT_ENOUGH_MEMORY;
    *result = h;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, BYTE *data, LPDWORD cbData)
{
    std::string path;
    if (!regKeyPath(key, path)) return ERROR_INVALID_HANDLE;
    if (data && !cbData) return ERROR_INVALID_PARAMETER;
    // Such a name can never have been stored, so it is reported as missing, not as a bad
    // parameter.
    if (!regValueNameOk(valueName)) return ERROR_FILE_NOT_FOUND;
    IniDoc doc;
    iniLoad(regStorePath(), doc);
    size_t at = iniFindKey(doc, path, regValueKey(valueName));
    if (at == std::string::npos) return ERROR_FILE_NOT_FOUND;
    const std::string &raw = doc.lines[at].value;

    DWORD valueType = REG_SZ;
    std::string bytes;
    const size_t prefixLen = sizeof REG_DWORD_PREFIX - 1;
    // A string written by RegSetValueExA starts with a quote, so even the text "dword:1" does not
    // match here and stays REG_SZ.
    if (raw.size() > prefixLen && iniNameEqual(raw.substr(0, prefixLen), REG_DWORD_PREFIX)) {
        char *end = nullptr;
        unsigned long v = std::strtoul(raw.c_str() + prefixLen, &end, 16);
        // The whole rest must be hexadecimal: "dword:1f" gives 31, while "dword:1x" is returned as
        // a string.
        if (end && *end == '\0' && v <= 0xffffffffUL) {
            uint32_t dw = static_cast<uint32_t>(v);
            valueType = REG_DWORD;
            bytes.assign(reinterpret_cast<const char *>(&dw), sizeof dw);
        }
    }
    if (valueType == REG_SZ) {
        bytes = iniUnquote(raw);
        // The terminator counts in the size, so "abc" needs 4 bytes.
        bytes.push_back('\0');
    }
    if (type) *type = valueType;
    if (!cbData) return ERROR_SUCCESS;
    DWORD need = static_cast<DWORD>(bytes.size());
    if (!data) {
        *cbData = need;
        return ERROR_SUCCESS;
    }
    // A short buffer is left untouched and the caller learns the size to retry with; the type has
    // already been set.
    if (*cbData < need) {
        *cbData = need;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), need);
    *cbData = need;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE *data, DWORD cbData)
{
    std::string path;
    if (!regKeyPath(key, path)) return ERROR_INVALID_HANDLE;
    if (!regValueNameOk(valueName) || (!data && cbData)) return ERROR_INVALID_PARAMETER;
    std::string text;
    if (type == REG_SZ) {
        const char *s = reinterpret_cast<const char *>(data);
        // Stops at the first NUL or at cbData, so data without a terminator is not read past its
        // end.
        size_t n = 0;
        while (n < cbData && s[n] != '\0') ++n;
        std::string value(s ? s : "", n);
        if (value.find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
        // The added quotes are the pair iniUnquote removes on reading.
        text = "\"" + value + "\"";
    } else if (type == REG_DWORD) {
        // With the null check above, this also ensures that data is not null for the copy.
        if (cbData != 4) return ERROR_INVALID_PARAMETER;
        uint32_t dw;
        std::memcpy(&dw, data, sizeof dw);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%08x", REG_DWORD_PREFIX, static_cast<unsigned>(dw));
        text = buf;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    std::string file = regStorePath();
    IniDoc doc;
    if (!iniLoad(file, doc)) return ERROR_ACCESS_DENIED;
    iniSetKey(doc, path, regValueKey(valueName), text);
    return iniSave(file, doc) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    std::string path;
    if (!regKeyPath(key, path)) return ERROR_INVALID_HANDLE;
    if (!regValueNameOk(valueName)) return ERROR_FILE_NOT_FOUND;
    std::string file = regStorePath();
    IniDoc doc;
    if (!iniLoad(file, doc)) return ERROR_ACCESS_DENIED;
    if (!iniDeleteKey(doc, path, regValueKey(valueName))) return ERROR_FILE_NOT_FOUND;
    return iniSave(file, doc) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    std::string base, path;
    if (!regKeyPath(key, base)) return ERROR_INVALID_HANDLE;
    // An empty subkey leaves path equal to base and is refused, so a handle cannot delete its own
    // key.
    if (!subKey || !regJoin(base, subKey, path) || path == base) return ERROR_INVALID_PARAMETER;
    std::string file = regStorePath();
    IniDoc doc;
    if (!iniLoad(file, doc)) return ERROR_ACCESS_DENIED;
    if (iniFindSections(doc, path).empty()) return ERROR_FILE_NOT_FOUND;
    // The trailing backslash keeps a sibling such as "App2" from counting as a child of "App". A
    // key with children is refused, so they must be deleted first.
    std::string childPrefix = path + "\\";
    for (const std::string &name : iniSectionNames(doc))
        if (name.size() > childPrefix.size() && iniNameEqual(name.substr(0, childPrefix.size()), childPrefix))
            return ERROR_ACCESS_DENIED;
    iniDeleteSection(doc, path);
    return iniSave(file, doc) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Only checks the handle: every change is saved before its call returns.
LONG RegFlushKey(HKEY key)
{
    std::string path;
    return regKeyPath(key, path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegCloseKey(HKEY key)
{
    if (regRootName(key)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(gRegMutex);
    // Decoded here and not through regKeyPath, which would lock the same non-recursive mutex
    // again. Check and release must also happen under one lock.
    uint32_t index = (key.id & ((1u << REG_INDEX_BITS) - 1)) - 1;
    uint32_t generation = key.id >> REG_INDEX_BITS;
    if (!key || index >= gRegKeys.size() || !gRegKeys[index].used || gRegKeys[index].generation != generation)
        return ERROR_INVALID_HANDLE;
    RegOpenKey &slot = gRegKeys[index];
    slot.used = false;
    slot.path.clear();
    // Makes earlier copies of this handle fail the generation check once the slot is reused. The
    // count goes from 0x7fff back to 1, so no issued handle has generation 0.
    slot.generation = slot.generation >= REG_GENERATION_MAX ? 1 : slot.generation + 1;
    return ERROR_SUCCESS;
}
