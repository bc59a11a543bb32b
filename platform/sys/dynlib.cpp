// Dynamic libraries and the module table. Slot 1 is the program itself; each library is one
// slot, shared by every LoadLibraryA of the same file and closed with its last FreeLibrary.
// A handle is (generation << 16) | slot, so a freed slot never answers to an old handle.
#include "platform/sys/dynlib.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/sys/error.h"
#include "platform/sys/process.h"

namespace {

// Loads shared objects through dlopen and hands them out as numbered handles. LoadLibraryA turns a
// name into a file path, opens it and records it in a slot; GetProcAddress and FreeLibrary find
// that slot again from the handle through dlEntry. One table, created on first use, holds the
// slots and the latest failure text, and its mutex is held while slots are read or changed.
constexpr uint32_t PROGRAM_SLOT = 1;
constexpr uint32_t MAX_SLOTS = 0xFFFF;

struct ModuleEntry {
    uint16_t generation = 0;
    bool used = false;
    void *dl = nullptr;  // dlopen handle (the global namespace for the program)
    std::string path;    // file of the module
    std::string name;    // file name without ".so": the prefix of its ordinals
    int refs = 0;
};

// A pointer or reference to an entry is good only while the mutex is held, since a load may grow
// slots and move the entries.
struct ModuleTable {
    std::mutex mutex;
    std::vector<ModuleEntry> slots;
    std::string errorText;
};

ModuleTable &dlTable()
{
    // Never destroyed: libraries may still look up symbols while statics go away.
    static ModuleTable *table = [] {
        auto *t = new ModuleTable;
        // Slot 0 stays unused, so a zero handle names nothing; the program's handle becomes
        // 0x10001.
        t->slots.resize(PROGRAM_SLOT + 1);
        ModuleEntry &prog = t->slots[PROGRAM_SLOT];
        prog.used = true;
        prog.generation = 1;
        prog.refs = 1;
        return t;
    }();
    return *table;
}

// Slot 2 in generation 1 gives 0x10002; after a free and a new load in that slot the handle is
// 0x20002, and dlEntry refuses the old one.
HMODULE dlHandleOf(uint32_t slot, uint16_t generation)
{
    return HMODULE((uint32_t(generation) << 16) | slot);
}

// The entry a handle names, or null when the handle is stale or invalid (lock held).
ModuleEntry *dlEntry(ModuleTable &t, HMODULE module)
{
    uint32_t slot = module.id & 0xFFFF;
    uint16_t generation = uint16_t(module.id >> 16);
    if (slot == 0 || slot >= t.slots.size()) return nullptr;
    ModuleEntry &e = t.slots[slot];
    if (!e.used || e.generation != generation) return nullptr;
    return &e;
}

std::string dlExePath()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, size_t(n));
}

std::string dlDirOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string dlBaseName(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Library name without directory and without ".so".
std::string dlModuleName(const std::string &path)
{
    std::string base = dlBaseName(path);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0) base.resize(base.size() - 3);
    return base;
}

}  // namespace

// Asks the dynamic linker which loaded object contains sysProgramDirectory, a function of this
// same file, and resolves the links in that object's path.
std::string sysPlatformDirectory()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&sysProgramDirectory), &info) == 0 || !info.dli_fname)
        return std::string();
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved)) return std::string();
    return dlDirOf(resolved);
}

namespace {

bool dlFileExists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void dlFail(ModuleTable &t, DWORD code, std::string text)
{
    t.errorText = std::move(text);
    SetLastError(code);
}

}  // namespace

std::string sysProgramDirectory() { return dlDirOf(dlExePath()); }

HMODULE LoadLibraryA(LPCSTR fileName)
{
    ModuleTable &t = dlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!fileName || !*fileName) {
        dlFail(t, ERROR_INVALID_PARAMETER, "no library name");
        return HMODULE();
    }
    std::string wanted = sysLibraryFileName(fileName);
    std::string path;
    if (wanted.find('/') != std::string::npos) {
        path = wanted;
        if (path[0] != '/') {
            char cwd[PATH_MAX];
            if (!getcwd(cwd, sizeof cwd)) {
                dlFail(t, ERROR_PATH_NOT_FOUND, "current directory unreadable");
                return HMODULE();
            }
            path = std::string(cwd) + "/" + path;
        }
        // Checked before dlopen so that a missing file and one that cannot be loaded give
        // different error codes.
        if (!dlFileExists(path)) {
            dlFail(t, ERROR_MOD_NOT_FOUND, path + ": no such library");
            return HMODULE();
        }
    } else {
        std::string dirs[2] = {sysProgramDirectory(), sysPlatformDirectory()};
        for (const std::string &dir : dirs) {
            // sysPlatformDirectory gives an empty string when it fails; joining that would look in
            // the root directory.
            if (dir.empty()) continue;
            std::string candidate = dir + "/" + wanted;
            if (dlFileExists(candidate)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            dlFail(t, ERROR_MOD_NOT_FOUND, wanted + ": no such library in the program directory");
            return HMODULE();
        }
    }

    dlerror();
    // The path contains a slash on either branch, so dlopen opens that file without searching its
    // library directories. RTLD_NOW makes an unresolved function fail here rather than at its
    // first call, and RTLD_LOCAL keeps this library's symbols from resolving those of later ones.
    void *dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char *why = dlerror();
        dlFail(t, ERROR_BAD_EXE_FORMAT, why ? why : path + ": cannot be loaded");
        return HMODULE();
    }
    // The same file loaded again: one slot, one more reference (and one more dlopen
    // reference, which FreeLibrary gives back).
    for (uint32_t slot = PROGRAM_SLOT + 1; slot < t.slots.size(); ++slot) {
        ModuleEntry &e = t.slots[slot];
        // dlopen gives the same handle for a file already open, even when reached by another path,
        // so handles are compared, not paths. The slot keeps the path and name of the first load.
        if (e.used && e.dl == dl) {
            ++e.refs;
            return dlHandleOf(slot, e.generation);
        }
    }
    uint32_t slot = PROGRAM_SLOT + 1;
    while (slot < t.slots.size() && t.slots[slot].used) ++slot;
    if (slot >= MAX_SLOTS) {
        // No slot will own this dlopen reference, so it is given back here.
        dlclose(dl);
        dlFail(t, ERROR_NOT_ENOUGH_MEMORY, "too many libraries loaded");
        return HMODULE();
    }
    if (slot == t.slots.size()) t.slots.emplace_back();
    ModuleEntry &e = t.slots[slot];
    e.used = true;
    e.generation = uint16_t(e.generation + 1 == 0 ? 1 : e.generation + 1);
    e.dl = dl;
    e.path = path;
    e.name = dlModuleName(path);
    e.refs = 1;
    return dlHandleOf(slot, e.generation);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    ModuleTable &t = dlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    ModuleEntry *e = dlEntry(t, module);
    if (!e) {
        dlFail(t, ERROR_INVALID_HANDLE, "not a module handle");
        return nullptr;
    }
    // Tested before IS_INTRESOURCE, which a null pointer also passes; so ordinal 0 cannot be asked
    // for.
    if (!procName) {
        dlFail(t, ERROR_PROC_NOT_FOUND, "no symbol name");
        return nullptr;
    }
    std::string symbol;
    std::string moduleName = e->name;
    if ((module.id & 0xFFFF) == PROGRAM_SLOT) {
        // Opened on first need and kept. Libraries from LoadLibraryA are opened RTLD_LOCAL, so
        // loading them does not make their symbols visible through this handle.
        if (!e->dl) e->dl = dlopen(nullptr, RTLD_NOW);
        moduleName = sysProgramFileName(dlBaseName(dlExePath()));
    }
    // A value below 0x10000 is an ordinal: MAKEINTRESOURCEA(7) for x.so looks up "x_ordinal_7".
    if (IS_INTRESOURCE(procName)) {
        unsigned ordinal = unsigned(reinterpret_cast<ULONG_PTR>(procName));
        symbol = moduleName + "_ordinal_" + std::to_string(ordinal);
    } else {
        symbol = procName;
    }
    dlerror();
    void *address = e->dl ? dlsym(e->dl, symbol.c_str()) : nullptr;
    if (!address) {
        dlFail(t, ERROR_PROC_NOT_FOUND, symbol + ": no such symbol in " + moduleName);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE module)
{
    ModuleTable &t = dlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    ModuleEntry *e = dlEntry(t, module);
    if (!e) {
        dlFail(t, ERROR_INVALID_HANDLE, "not a module handle");
        return FALSE;
    }
    if ((module.id & 0xFFFF) == PROGRAM_SLOT) return TRUE;  // the program's own instance is never unloaded
    // Each load took one dlopen reference, so each release returns one, even when the slot stays
    // in use.
    dlclose(e->dl);
    if (--e->refs == 0) {
        // The generation is left as it is, so the next load into this slot counts on from it.
        e->used = false;
        e->dl = nullptr;
        e->path.clear();
        e->name.clear();
    }
    return TRUE;
}

// Takes no reference: the handle goes stale once the last LoadLibraryA is undone. Directories in
// the name are dropped and case is ignored, so "/opt/X.dll" finds a loaded x.so; the lowest slot
// wins among equal names.
HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    ModuleTable &t = dlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!moduleName) return dlHandleOf(PROGRAM_SLOT, t.slots[PROGRAM_SLOT].generation);
    std::string wanted = dlModuleName(sysLibraryFileName(dlBaseName(moduleName)));
    for (uint32_t slot = PROGRAM_SLOT + 1; slot < t.slots.size(); ++slot) {
        const ModuleEntry &e = t.slots[slot];
        if (e.used && strcasecmp(e.name.c_str(), wanted.c_str()) == 0) return dlHandleOf(slot, e.generation);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return HMODULE();
}

const char *sysDynlibErrorText() { return dlTable().errorText.c_str(); }

bool sysModuleFilePath(HMODULE module, std::string *path)
{
    ModuleTable &t = dlTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A null handle means the program too; a non-null one with the program's slot must still carry
    // the right generation. On false, *path is left alone.
    if (!module || (module.id & 0xFFFF) == PROGRAM_SLOT) {
        if (module && !dlEntry(t, module)) return false;
        std::string exe = dlExePath();
        if (exe.empty()) return false;
        *path = exe;
        return true;
    }
    ModuleEntry *e = dlEntry(t, module);
    if (!e) return false;
    *path = e->path;
    return true;
}
