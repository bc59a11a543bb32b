// The plot settings: single settings read and written in the settings file through the
// profile functions, and the defaults written for every setting that is missing.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "siblings/brumlet/brumlet.h"
#include "siblings/brumlet/brumlet_internal.h"

namespace {

// Reads and writes section/key settings in the one file whose path gCfg holds. Ordinals 4 and 5
// first hand their path to brmUseCfg, so a path given once stays in force for later calls, also
// for ordinal 10 and for brmGet and brmPut. Reads go through readRaw, which tells a missing key
// from an empty one; ordinal 10 relies on this to fill in missing keys without touching those
// present. The two whole-file helpers, one reading and one appending, work on the path they are
// given and leave gCfg alone.
std::string gCfg = BRUMLET_DEFAULT_CFG;

// What ordinal 10 writes where a setting is missing.
struct Default {
    const char *section, *key, *value;
};
const Default DEFAULTS[] = {
    {BRUMLET_SECTION, "PLTYPE", "quorvel 8:Colour raster"},
    {BRUMLET_SECTION, "PGSIZE", "A"},
    {BRUMLET_SECTION, "PGUNIT", "INCH"},
    {BRUMLET_SECTION, "LEFT", "0.5"},
    {BRUMLET_SECTION, "BOTTOM", "0.5"},
    {BRUMLET_SECTION, "RIGHT", "0.5"},
    {BRUMLET_SECTION, "TOP", "0.5"},
    {BRUMLET_SECTION, "ROTATE", "auto"},
    {BRUMLET_SECTION, "PGSCALE", "0"},
    {BRUMLET_SECTION, "ORIGIN", "0,0"},
    {BRUMLET_SECTION, "PREVIEW", "No"},
    {BRUMLET_SECTION, "FileOutput", "No"},
    {BRUMLET_SECTION, "Transparency", "off"},
    {BRUMLET_DEVICE_SECTION, "DPI", "300"},
    {BRUMLET_DEVICE_SECTION, "LNWEIGHT", "0.006 0.003"},
};

// A default that no value holds: tells a missing key from an empty one.
constexpr const char *MISSING = "\x01";

const char *sectionOf(const char *section) { return section ? section : BRUMLET_DEVICE_SECTION; }

// Asks with MISSING as the default, so getting that text back means the key is absent, while an
// empty stored value returns true. The size must be at least 2, or the marker is cut to an empty
// text and a missing key looks present.
bool readRaw(const char *section, const char *key, char *value, int size)
{
    value[0] = '\0';
    GetPrivateProfileStringA(sectionOf(section), key, MISSING, value, size, gCfg.c_str());
    if (std::strcmp(value, MISSING) == 0) {
        value[0] = '\0';
        return false;
    }
    return true;
}

}  // namespace

const char *brmCfgPath() { return gCfg.c_str(); }

void brmUseCfg(const char *cfgPath)
{
    if (cfgPath && cfgPath[0]) gCfg = cfgPath;
}

// The fallback is used only for a missing key, and must not be null then; a key stored with an
// empty value gives an empty string.
std::string brmGet(const char *section, const char *key, const char *fallback)
{
    char value[BRUMLET_VALUE_MAX];
    return readRaw(section, key, value, sizeof value) ? std::string(value) : std::string(fallback);
}

bool brmPut(const char *section, const char *key, const char *value)
{
    // The environment can name one key, compared without regard to case, whose write is refused
    // here before the file is touched.
    const char *fail = std::getenv(BRUMLET_FAIL_KEY_ENV);
    if (fail && key && strcasecmp(fail, key) == 0) return false;
    return WritePrivateProfileStringA(sectionOf(section), key, value, gCfg.c_str()) != 0;
}

bool brmReadFile(const char *path, std::vector<unsigned char> *bytes)
{
    // Emptied before the open, so a failed open leaves no old bytes; a read error later returns
    // false but keeps the chunks read so far.
    bytes->clear();
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           HANDLE());
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    unsigned char chunk[65536];
    while (true) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
            ok = false;
            break;
        }
        // A read that succeeds with zero bytes marks the end of the file.
        if (got == 0) break;
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    CloseHandle(h);
    return ok;
}

bool brmAppendFile(const char *path, const std::vector<unsigned char> &bytes)
{
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, HANDLE());
    if (h == INVALID_HANDLE_VALUE) return false;
    // OPEN_ALWAYS keeps existing content and starts at offset 0, so without this move the new
    // bytes would overwrite the beginning.
    bool ok = SetFilePointer(h, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD put = 0;
        // Pieces of at most 1 MiB: 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848. A
        // short write ends the loop as a failure, and what was written before it stays.
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ok = WriteFile(h, bytes.data() + done, want, &put, nullptr) && put == want;
        done += put;
    }
    // CloseHandle stands first so that it also runs when ok is already false.
    return CloseHandle(h) && ok;
}

// The buffer must hold BRUMLET_VALUE_MAX bytes, as no size is passed. It is emptied before the key
// is checked, and a call without a key does not switch gCfg.
extern "C" int32_t brumlet_ordinal_4(const char *section, const char *key, const char *cfgPath, char *value)
{
    if (!value) return 0;
    value[0] = '\0';
    if (!key || !key[0]) return 0;
    brmUseCfg(cfgPath);
    return readRaw(section, key, value, BRUMLET_VALUE_MAX) ? 1 : 0;
}

extern "C" int32_t brumlet_ordinal_5(const char *section, const char *key, const char *cfgPath,
                                     const char *value)
{
    if (!key || !key[0]) return 0;
    brmUseCfg(cfgPath);
    return brmPut(section, key, value) ? 1 : 0;
}

// Writes straight to the file rather than through brmPut, so the key refused there is not refused
// here, and write results are not reported.
extern "C" void brumlet_ordinal_10()
{
    char value[BRUMLET_VALUE_MAX];
    for (const Default &d : DEFAULTS)
        if (!readRaw(d.section, d.key, value, sizeof value))
            WritePrivateProfileStringA(d.section, d.key, d.value, gCfg.c_str());
}
