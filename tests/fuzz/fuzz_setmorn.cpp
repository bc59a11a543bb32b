// Fuzz target of setmorn's assembly: each input is an RS-274D layer read with a fixed aperture
// file of every shape. The layer is either refused, with a reason and no output, or assembled
// into a file whose only parameter blocks are the header's and the LP levels, and whose
// blocks each end with "*".
#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>

#include "siblings/setmorn/setmorn.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// The table is fixed, so from one input to the next only the layer's bytes change.
const char *const APERTURES = "APTUNITS inch\nFORMAT 2.4\nSUPPRESS LEADING\nABSOLUTE on\nCIRANG 360\n"
                              "D10 0.0100000 d Round 0.0100000 0.0100000\n"
                              "D11 0.0500000 d Square 0.0500000 0.0500000\n"
                              "D12 0.0800000 d Donut 0.0800000 0.0400000\n"
                              "D13 0.1000000 d Target 0.1000000 0.1000000\n"
                              "D14 0.0800000 d Thermal 0.0800000 0.05,0.01,0\n"
                              "D15 0.0800000 d Octagon 0.0800000 0.0800000\n"
                              "D20 0.0000000 d DCPointer 1,10005;\n";

// Walks the text line by line. The first LP line ends the header for good, and from then on the
// rules are stricter.
void checkOutput(const std::string &text)
{
    size_t line = 0;
    bool header = true;
    while (line < text.size()) {
        size_t end = text.find('\n', line);
        // fail() does not return, so end is a real position below.
        if (end == std::string::npos) vtfuzz::fail("the output does not end with a line feed");
        const std::string l = text.substr(line, end - line);
        line = end + 1;
        if (l == "%LPD*%" || l == "%LPC*%") {
            header = false;
            continue;
        }
        // Must come before back(), which is undefined on an empty string.
        if (l.empty()) vtfuzz::fail("an empty line");
        if (l.back() != '*') {
            // Only a header line may end in "%": "%FSLAX24Y24*%" passes before the first LP line
            // and fails after it.
            if (!(header && l.back() == '%')) vtfuzz::fail("a block does not end with \"*\"");
            continue;
        }
        // Catches a "%" inside a block that ends properly, such as "X1%Y2*".
        if (!header && l.find('%') != std::string::npos) vtfuzz::fail("a layer's block holds a \"%\"");
    }
    // The size test keeps size() - 5 from wrapping round, and also fails an empty text, which the
    // loop lets through.
    if (text.size() < 5 || text.compare(text.size() - 5, 5, "M02*\n") != 0) vtfuzz::fail("no M02 at the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Written once per process and kept for later inputs; it goes with the scratch directory at
    // exit.
    static const std::string apt = [] {
        const std::string p = vtfuzz::scratchFile("job.apt");
        vtfuzz::writeInput("job.apt", reinterpret_cast<const uint8_t *>(APERTURES), std::strlen(APERTURES));
        return p;
    }();
    const std::string layer = vtfuzz::writeInput("layer.gbr", data, size);
    if (layer.empty()) return 0;
    const std::string out = vtfuzz::scratchFile("out.gbr");
    // A leftover output would look like this run's own and trip the refusal check below.
    unlink(out.c_str());
    OutputLayerEntry e{};
    std::snprintf(e.path, sizeof e.path, "%s", layer.c_str());
    e.paint = 1;
    const int32_t result = setmorn_ordinal_2(&e, apt.c_str(), out.c_str(), 0, 0, 1);
    if (result == SETMORN_DONE) {
        checkOutput(vtsupport::readFile(out));
    } else if (result == SETMORN_BAD_LAYER) {
        // The reason counts as missing when its first character is the terminating NUL.
        if (!*setmorn_last_error()) vtfuzz::fail("a refused layer without a reason");
        if (access(out.c_str(), F_OK) == 0) vtfuzz::fail("a refused layer left an output");
    } else {
        vtfuzz::fail("a result other than done or the layer refused");
    }
    // After a refusal there is no such file, and the failed unlink is ignored.
    unlink(out.c_str());
    unlink(layer.c_str());
    return 0;
}
