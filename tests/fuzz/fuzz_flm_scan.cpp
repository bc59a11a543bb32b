// Fuzz target of the film merge tool's input scan: each input is classified, checked for the
// flat-mode signature, scanned for clear polarity and taken as the one input of a scan; the
// same bytes must give the same results twice.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "filmmerge/flm_scan.h"
#include "platform/win/messagebox.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

uint64_t scanAll(const std::string &path)
{
    vtfuzz::Digest d;
    d.value(flmClassifyGerberFile(path.c_str()));
    d.value(flmHasFlatSignature(path.c_str()));
    int hasClear = 0;
    d.value(flmScanGerberFile(path.c_str(), &hasClear));
    d.value(hasClear);
    gFilmInputs = FilmInputs{};
    d.value(flmScanInputPaths({path}));
    d.value(gFilmInputs.format);
    for (int v : gFilmInputs.noClear) d.value(v);
    gFilmInputs = FilmInputs{};
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sysSetMessageBoxHook([](HWND, const char *, const char *, UINT) { return IDOK; });
    std::string path = vtfuzz::writeInput(size > 0 && (data[0] & 1) ? "input.msk" : "input.gbr", data, size);
    if (path.empty()) return 0;
    uint64_t a = scanAll(path);
    if (scanAll(path) != a) vtfuzz::fail("two scans of the same bytes differ");
    unlink(path.c_str());
    return 0;
}
