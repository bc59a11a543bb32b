// String tables per module instance, keyed by the instance handle and the string id.
#include "platform/sys/strings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"

namespace {

// Keeps the texts of the modules in one process-wide map and copies them out on request.
// Registration and lookup turn the instance into a key in the same way, so a null instance and the
// program's own handle share entries, and both hold the one mutex while they touch the map. A text
// must be registered before it can be found.
struct StringTables {
    std::mutex mutex;
    std::map<std::pair<uint32_t, UINT>, std::string> texts;  // (instance id, string id)
};

StringTables &strTables()
{
    static StringTables *tables = new StringTables;  // outlives static destruction
    return *tables;
}

uint32_t strInstanceKey(HINSTANCE instance) { return instance ? instance.id : GetModuleHandleA(nullptr).id; }

}  // namespace

void sysRegisterStringTable(HINSTANCE instance, const StringTableEntry *entries, size_t n)
{
    if (!entries) return;
    StringTables &t = strTables();
    uint32_t key = strInstanceKey(instance);
    std::lock_guard<std::mutex> lock(t.mutex);
    // A null text is stored as an empty one, which LoadStringA then reports as not found.
    for (size_t i = 0; i < n; ++i) t.texts[{key, entries[i].id}] = entries[i].text ? entries[i].text : "";
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    buffer[0] = '\0';
    StringTables &t = strTables();
    uint32_t key = strInstanceKey(instance);
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.texts.find({key, id});
    if (it == t.texts.end() || it->second.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // One byte is kept for the NUL: a 10-character text with bufferMax 8 gives 7 characters and
    // returns 7.
    size_t n = std::min(it->second.size(), size_t(bufferMax - 1));
    memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return int(n);
}
