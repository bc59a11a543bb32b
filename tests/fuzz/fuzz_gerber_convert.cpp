// Fuzz target of the coordinate format conversion: the first byte chooses the target (unit,
// zeros left out, notation) and the image rotation, the rest is the file's text. The same
// text must convert alike twice, and the result must begin with the target's statements.
#include <cstdint>
#include <string>

#include "common/gerber_convert.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    GerberCoordFormat target;
    target.metric = choice & 4;
    target.omission = "LTDL"[(choice >> 3) & 3];
    target.absolute = !(choice & 32);
    if (choice & 64) target.xInt = target.yInt = 2, target.xDec = target.yDec = 5;
    const int rotation = (choice & 3) * 90;
    GerberConversion first = gbrConvertFormat(text, target, "\n", rotation);
    GerberConversion second = gbrConvertFormat(text, target, "\n", rotation);
    if (first.text != second.text || first.beyondFormat != second.beyondFormat ||
        first.unrotatedRepeats != second.unrotatedRepeats)
        vtfuzz::fail("two conversions of the same text differ");
    const std::string head = "%" + gbrFormatCommand(target) + "%\n%" + gbrUnitCommand(target) + "%\n";
    if (first.text.compare(0, head.size(), head) != 0)
        vtfuzz::fail("the result does not begin with the target");
    bool hasFormat = false, hasUnits = false;
    gbrStatedFormat(text, &hasFormat, &hasUnits);
    return 0;
}
