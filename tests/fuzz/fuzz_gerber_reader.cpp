// Fuzz target of the Gerber reader: each input is read to its end as a Gerber file or, when
// its first byte is odd, as a mask file; the second byte picks the format, the zero
// suppression, CR block ends and the film merge tool's reader variants. The same bytes
// must give the same command stream twice, every aperture index must lie in the range the
// reader hands out, and the reader must stop.
#include <cstdint>
#include <string>
#include <unistd.h>

#include "common/gerber_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Reads the file once; the digest of every command's fields and the number of commands.
uint64_t readAll(const std::string &path, uint8_t flags, size_t size, size_t *count)
{
    gbrResetSettings();
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    if (flags & 1) gbrSetFormat("2.6");
    if (flags & 2) gbrSetZeroSuppression(2);
    GerberVariants variants;
    if (flags & 8) variants = {true, true, true, true};
    gbrSetVariants(variants);
    vtfuzz::Digest d;
    *count = 0;
    int rc = gbrOpen(path.c_str(), 0);
    d.value(rc);
    if (rc != GBR_OPEN_OK) return d.h;
    if (flags & 4) gbrUseCrBlockEnd();
    d.value(gbrScanPreamble());
    const GerberReader &r = gGerberReader;
    while ((rc = gbrNextCommand()) == GBR_COMMAND || rc == GBR_NEW_LAYER) {
        if (r.apertureIndex < 0 || r.apertureIndex > GBR_MAX_EXTENDED_DCODE - 10)
            vtfuzz::fail("aperture index out of range");
        if (++*count > 2 * size + 4) vtfuzz::fail("the reader does not stop");
        d.value(rc);
        for (int32_t v : {r.operation, r.apertureIndex, r.x, r.y, r.i, r.j, r.interpolation, r.polarity,
                          r.hasCoordinates, r.dFunction})
            d.value(v);
        if (r.blockText) d.add(r.blockText, r.blockLength);
    }
    d.value(rc);
    d.value(gbrGetError());
    gbrClose();
    return d.h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool mask = size > 0 && (data[0] & 1);
    uint8_t flags = size > 1 ? data[1] : 0;
    std::string path = vtfuzz::writeInput(mask ? "input.msk" : "input.gbr", data, size);
    if (path.empty()) return 0;
    size_t first = 0, second = 0;
    uint64_t a = readAll(path, flags, size, &first);
    uint64_t b = readAll(path, flags, size, &second);
    if (a != b || first != second) vtfuzz::fail("two readings of the same bytes differ");
    unlink(path.c_str());
    return 0;
}
