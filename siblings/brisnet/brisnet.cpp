// brisnet: writes MDA film parts. Each part opens with its G04%FORM= header (so that a scan
// classifies it as MDA), names its polarity, negative flag, addressability and the next part
// of the chain, and carries its input's data with the end code at its own end.
#include "siblings/brisnet/brisnet.h"

#include <cstdio>
#include <string>

#include "siblings/molvek/gerber_text.h"

namespace {
bool gBrisnetOpen = false;
}

extern "C" int32_t brisnet_ordinal_1(int32_t, const char *, const char *, const char *, const char *,
                                     const char *, int32_t)
{
    gBrisnetOpen = true;
    return 1;
}

extern "C" int32_t brisnet_ordinal_2(const char *outputPath, const char *inputPath, const char *nextPart,
                                     int32_t kind, int32_t, int32_t negative, char *errorText, int32_t,
                                     int32_t addressability, int32_t *status)
{
    if (status) *status = 0;
    std::string text;
    if (!gBrisnetOpen || !outputPath || !inputPath || !nextPart || !gerbertext::readFile(inputPath, &text)) {
        if (errorText) std::snprintf(errorText, 260, "cannot read %s", inputPath ? inputPath : "");
        return 1;
    }
    std::string out = "G04%FORM=MDA AUTOPLOT*\r\n";
    out += "G04%ADDR=" + std::to_string(addressability) + "*\r\n";
    out += std::string("G04%POLARITY=") + (kind == 'S' ? "CLEAR" : "DARK") + "*\r\n";
    out += std::string("G04%NEGATIVE=") + (negative ? "ON" : "OFF") + "*\r\n";
    out += std::string("G04%NEXT=") + nextPart + "*\r\n";
    std::string data = gerbertext::withoutEndCode(text);
    if (!data.empty() && data.back() != '\n') data += "\r\n";
    out += data + "M02*\r\n";
    if (!gerbertext::writeFile(outputPath, out)) {
        if (errorText) std::snprintf(errorText, 260, "cannot write %s", outputPath);
        return 1;
    }
    return 0;
}

extern "C" int32_t brisnet_ordinal_3()
{
    gBrisnetOpen = false;
    return 0;
}
