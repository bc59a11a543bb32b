// libFuzzer target for the Gerber reader (built only with clang, see
// gerber_dump_bench_fuzz.cmake): each input is written to a temporary file and read to its end
// as a Gerber file and, when its first byte is odd, as a mask file. The sanitizers report what
// goes wrong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/gerber_reader.h"
#include "tests/support/test_support.h"

namespace {

std::string scratchPath(const char *ext)
{
    static vtsupport::TempDir dir("gbr_fuzz_");
    return dir.file(std::string("input") + ext);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    bool mask = size > 0 && (data[0] & 1);
    std::string path = scratchPath(mask ? ".msk" : ".gbr");
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    gbrResetSettings();
    gbrSetSectionStart(0);
    gbrSetSectionEnd(-1);
    if (size > 1 && (data[1] & 1)) gbrSetFormat("2.6");
    if (size > 1 && (data[1] & 2)) gbrSetZeroSuppression(2);
    if (gbrOpen(path.c_str(), 0) == 0) {
        if (size > 1 && (data[1] & 4)) gbrUseCrBlockEnd();
        gbrScanPreamble();
        size_t commands = 0;
        int rc;
        while ((rc = gbrNextCommand()) == 0 || rc == GBR_NEW_LAYER) {
            if (gGerberReader.apertureIndex < 0 || gGerberReader.apertureIndex > GBR_CLEAR_APERTURE)
                std::abort();
            if (++commands > 2 * size + 4) std::abort();  // the reader must stop
        }
        gbrClose();
    }
    unlink(path.c_str());
    return 0;
}
