// Shared by the fuzz targets: one private scratch directory per process (made on first use,
// removed at exit) with the settings directory inside it, and the input written to a file
// there, since the readers under test read files by name.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace vtfuzz {

inline std::string gScratch;

inline void removeScratch()
{
    std::error_code ec;
    if (!gScratch.empty()) std::filesystem::remove_all(gScratch, ec);
}

// The process's scratch directory; VELTO_CONFIG_DIR points at its "config" folder.
inline const std::string &scratchDir()
{
    if (gScratch.empty()) {
        gScratch = vtsupport::makeTempDir("velto-fuzz-");
        if (gScratch.empty()) std::abort();
        std::string config = gScratch + "/config";
        mkdir(config.c_str(), 0700);
        setenv("VELTO_CONFIG_DIR", config.c_str(), 1);
        setenv("VELTO_DISPLAY", "headless", 1);
        std::atexit(removeScratch);
    }
    return gScratch;
}

inline std::string scratchFile(const std::string &name) { return scratchDir() + "/" + name; }

// Writes the bytes to the named scratch file and returns its path (empty on failure).
inline std::string writeInput(const std::string &name, const uint8_t *data, size_t size)
{
    std::string path = scratchFile(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return "";
    bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok) return "";
    return path;
}

// FNV-1a, to compare what two readings of the same bytes gave.
struct Digest {
    uint64_t h = 1469598103934665603ull;
    void add(const void *p, size_t n)
    {
        const uint8_t *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    }
    template <typename T>
    void value(const T &v)
    {
        add(&v, sizeof v);
    }
    void text(const std::string &s)
    {
        value(s.size());
        add(s.data(), s.size());
    }
};

// Stops the process the way a sanitizer would, naming the check that failed.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace vtfuzz
