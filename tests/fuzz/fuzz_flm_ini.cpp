// Fuzz target of the film merge tool's in-memory INI: each input is loaded as a job file and
// every key looked up; the same bytes must load the same way twice, and a rewrite that keeps
// every section and key must load back to the same sections and keys.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "filmmerge/flm_ini.h"
#include "platform/win/messagebox.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint64_t digest(const IniImage *image)
{
    vtfuzz::Digest d;
    d.value(image != nullptr);
    if (!image) return d.h;
    for (const IniSection &s : image->sections) {
        d.text(s.name);
        for (int k = s.firstKey; k < s.firstKey + s.keyCount; k++) {
            d.text(image->keys[k].name);
            d.text(image->keys[k].value);
            // A lookup finds the first key of that name in the first section of that name.
            char out[64];
            flmIniGet(s.name.c_str(), image->keys[k].name.c_str(), "-", out, sizeof out, image);
            d.add(out, strlen(out));
        }
    }
    return d.h;
}

int keepAll(const char *section, const char *key, std::string *text)
{
    if (!section) return text ? 0 : 1;  // start: yes; no further lines at the end
    if (!key) return text ? 0 : 1;      // every section, no further lines after it
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sysSetMessageBoxHook([](HWND, const char *, const char *, UINT) { return IDOK; });
    std::string path = vtfuzz::writeInput("input.job", data, size);
    if (path.empty()) return 0;
    IniImage *first = flmIniLoad(path.c_str());
    uint64_t a = digest(first);
    IniImage *second = flmIniLoad(path.c_str());
    if (digest(second) != a) vtfuzz::fail("two loads of the same bytes differ");
    flmIniFree(second);
    if (first) {
        if (flmIniRewrite(path.c_str(), first, keepAll) != FLM_INI_REWRITE_OK)
            vtfuzz::fail("a rewrite in a writable directory failed");
        IniImage *again = flmIniLoad(path.c_str());
        if (digest(again) != a) vtfuzz::fail("a rewrite that keeps everything loads back otherwise");
        flmIniFree(again);
    }
    unlink(path.c_str());
    return 0;
}
