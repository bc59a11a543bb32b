// setmorn: one RS-274X file from RS-274D (and MDA) layer files. The aperture file is read
// with the engine's reader, which also sets the Gerber reader's format from it, as the
// engine does for an RS-274D job; each layer is then read command by command and its blocks
// written after the layer's LP level, without the comments, unit codes and end codes that
// belong to one file. Every D-code a layer selects must have a shape of the aperture file
// that RS-274X can state.
#include "siblings/setmorn/setmorn.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/gerber_apertures.h"
#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "engine/uni_aptconfig.h"

namespace {

std::string gSetmornError;

std::string smnNumber(double v, int decimals)
{
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The RS-274X definition of D-code index k of the aperture file, and the macro it needs
// first (once per file); empty when the shape has no RS-274X form here.
struct SmnApertures {
    std::string text;
    bool defined[UNI_APT_REGION] = {};
    bool targetMacro = false, thermalMacro = false;
};

void smnDefine(int k, SmnApertures *a)
{
    const UniApertureEntry &e = gUniApertures[k];
    const int d = std::max(6, gGerberReader.settings.decimalDigits);
    const double unit = gGbrCoordDivisor ? double(gGbrCoordDivisor) : 1.0;
    const double x = e.xSize / unit, y = e.ySize / unit;
    std::string body;
    switch (e.type) {
    case UNI_SHAPE_ROUND:
        body = "C," + smnNumber(x, d);
        break;
    case UNI_SHAPE_DONUT:
        body = "C," + smnNumber(x, d) + "X" + smnNumber(y, d);
        break;
    case UNI_SHAPE_SQUARE:
        body = "R," + smnNumber(x, d) + "X" + smnNumber(x, d);
        break;
    case UNI_SHAPE_RECT:
        body = "R," + smnNumber(x, d) + "X" + smnNumber(y, d);
        break;
    case UNI_SHAPE_OBLONG:
        body = "O," + smnNumber(x, d) + "X" + smnNumber(y, d);
        break;
    case UNI_SHAPE_OCTAGON:
        // The viewer draws an octagon with its corners at 22.5 degrees and 45-degree steps.
        body = "P," + smnNumber(x, d) + "X8X22.5";
        break;
    case UNI_SHAPE_TARGET: {
        double t[GBR_TARGET_MACRO_PARAMS];
        gbrTargetMacroParams(x, t);
        body = std::string(GBR_TARGET_MACRO) + ",";
        for (int i = 0; i < GBR_TARGET_MACRO_PARAMS; ++i) body += (i ? "X" : "") + smnNumber(t[i], d);
        if (!a->targetMacro)
            a->text += std::string("%AM") + GBR_TARGET_MACRO + "*\n" + GBR_TARGET_MACRO_BODY + "*%\n";
        a->targetMacro = true;
        break;
    }
    case UNI_SHAPE_THERMAL:
    case UNI_SHAPE_THMSQ:
        body = std::string(GBR_THERMAL_MACRO) + "," + smnNumber(x, d) + "X" + smnNumber(y, d) + "X" +
               smnNumber(e.thirdSize / unit, d) + "X" + smnNumber(e.angle / 10.0, 5);
        if (!a->thermalMacro)
            a->text += std::string("%AM") + GBR_THERMAL_MACRO + "*\n" + GBR_THERMAL_MACRO_BODY + "*%\n";
        a->thermalMacro = true;
        break;
    default:  // custom, DCPointer, region records: nothing RS-274X can say in one definition
        return;
    }
    a->text += "%ADD" + std::to_string(k + 10) + body + "*%\n";
    a->defined[k] = true;
}

bool smnIsCommentStart(const std::string &segment)
{
    if (segment.empty() || segment[0] != 'G') return false;
    size_t k = 1;
    while (k < segment.size() && isdigit((unsigned char)segment[k])) ++k;
    const int code = k > 1 ? atoi(segment.c_str() + 1) : -1;
    return code == 4 || code == 57;
}

// One file's codes that the assembly states once for all: units, the end of the data.
bool smnDropped(const std::string &segment)
{
    static const char *const codes[] = {"G70", "G71", "M00", "M01", "M02", "M30"};
    for (const char *c : codes)
        if (segment == c) return true;
    return segment.empty() || smnIsCommentStart(segment);
}

// The blocks of one command's text, each ended with "*" and a line feed: line breaks,
// parameter blocks and comments left out. A G74 or G75 of the file is the arc mode stated.
void smnAppendBlocks(const char *text, size_t length, int *quadrantMode, std::string *out)
{
    std::string segment;
    bool inParameter = false;
    for (size_t k = 0; k < length; ++k) {
        const char c = text[k];
        if (c == '\r' || c == '\n') continue;
        if (c == '%' && !smnIsCommentStart(segment)) {
            inParameter = !inParameter;
            segment.clear();
            continue;
        }
        if (inParameter) continue;
        if (c != '*') {
            segment += c;
            continue;
        }
        if (!smnDropped(segment)) *out += segment + "*\n";
        if (segment.size() >= 3 && segment.compare(0, 2, "G7") == 0 &&
            (segment[2] == '4' || segment[2] == '5') &&
            (segment.size() == 3 || !isdigit((unsigned char)segment[3])))
            *quadrantMode = segment[2] == '5';
        segment.clear();
    }
    if (!inParameter && !smnDropped(segment)) *out += segment + "*\n";
}

// A layer file's own definitions of standard apertures (a converter defines the aperture of
// its error chains that way) for D-codes the aperture file leaves undefined: stated in the
// header with the others, so the layer's selection of one is not refused.
void smnTakeLayerDefinitions(const char *text, size_t length, SmnApertures *apertures)
{
    std::string block;
    bool inParameter = false;
    for (size_t k = 0; k < length; ++k) {
        const char c = text[k];
        if (c == '\r' || c == '\n') continue;
        if (c == '%') {
            inParameter = !inParameter;
            block.clear();
            continue;
        }
        if (!inParameter) continue;
        if (c != '*') {
            block += c;
            continue;
        }
        size_t n = 3;
        while (n < block.size() && isdigit((unsigned char)block[n])) ++n;
        const bool standard = n + 1 < block.size() && std::strchr("CROP", block[n]) && block[n + 1] == ',';
        if (block.compare(0, 3, "ADD") == 0 && n > 3 && n - 3 <= 4 && standard) {
            const int index = atoi(block.c_str() + 3) - 10;
            if (index >= 0 && index < UNI_APT_REGION && !apertures->defined[index]) {
                apertures->text += "%" + block + "*%\n";
                apertures->defined[index] = true;
            }
        }
        block.clear();
    }
}

// Reads one layer file into body; false with gSetmornError when it cannot be.
bool smnReadLayer(const char *path, SmnApertures &apertures, int *quadrantMode, std::string *body)
{
    gbrClearState();
    const int open = gbrOpen(path, 0);
    if (open != GBR_OPEN_OK) {
        gSetmornError = open == GBR_OPEN_NO_MEMORY ? "there is not enough memory to read it"
                                                   : "it cannot be opened as a Gerber file";
        gbrClose();
        return false;
    }
    if (gbrIsMaskFile()) {
        gSetmornError = "it is a mask file, not RS-274D";
        gbrClose();
        return false;
    }
    const GerberReader &r = gGerberReader;
    bool ok = true;
    for (;;) {
        const int status = gbrNextCommand();
        if (status != GBR_COMMAND && status != GBR_END) {
            gSetmornError = "it holds data the Gerber reader does not take";
            ok = false;
            break;
        }
        if (status == GBR_COMMAND && r.dCodeRejected) {
            gSetmornError = "it selects D" + std::to_string(r.rejectedDCode) + ", beyond every D-code";
            ok = false;
            break;
        }
        if (r.blockText) smnTakeLayerDefinitions(r.blockText, r.blockLength, &apertures);
        if (status == GBR_COMMAND && r.apertureSelected &&
            (r.apertureIndex < 0 || r.apertureIndex >= UNI_APT_REGION ||
             !apertures.defined[r.apertureIndex])) {
            const int dcode = r.apertureIndex + 10;
            const int type = r.apertureIndex >= 0 && r.apertureIndex < UNI_APT_REGION
                                 ? gUniApertures[r.apertureIndex].type
                                 : UNI_TYPE_FREE;
            if (type >= 0 && type < 13)
                gSetmornError = "its D" + std::to_string(dcode) + " is a " + UNI_SHAPE_NAMES[type] +
                                " aperture, which has no RS-274X definition here";
            else if (type == UNI_TYPE_NO_SHAPE)
                gSetmornError =
                    "its D" + std::to_string(dcode) + " has no shape of its own in the aperture file";
            else gSetmornError = "it selects D" + std::to_string(dcode) + ", which the aperture file lacks";
            ok = false;
            break;
        }
        // The arc mode in force where the reader takes an arc, stated before it.
        const int op = r.operation & ~GBR_OP_NOTHING;
        if (status == GBR_COMMAND && !(r.operation & GBR_OP_NOTHING) && op == GBR_OP_DRAW &&
            (r.interpolation == GBR_CLOCKWISE || r.interpolation == GBR_COUNTER_CLOCKWISE) &&
            r.multiQuadrant != *quadrantMode) {
            *quadrantMode = r.multiQuadrant;
            *body += r.multiQuadrant ? "G75*\n" : "G74*\n";
        }
        if (r.blockText) smnAppendBlocks(r.blockText, r.blockLength, quadrantMode, body);
        if (status == GBR_END) break;
    }
    const int error = gbrGetError();
    if (ok && (error == GBR_ERROR_READ || error == GBR_ERROR_NO_MEMORY)) {
        gSetmornError = "it cannot be read to its end";
        ok = false;
    }
    gbrClose();
    return ok;
}

}  // namespace

extern "C" {

int32_t setmorn_ordinal_1(const char *workDir, int32_t mode)
{
    (void)workDir;
    (void)mode;
    return 0;
}

int32_t setmorn_ordinal_2(const OutputLayerEntry *entries, const char *aptList, const char *output,
                          int32_t reserved1, int32_t reserved2, int32_t count)
{
    (void)reserved1;
    (void)reserved2;
    gSetmornError.clear();
    if (!output || !*output) {
        gSetmornError = "no output file is named";
        return SETMORN_NO_OUTPUT;
    }
    gbrResetSettings();
    uniResetApertureTable();
    char dir[SETMORN_PATH_BYTES] = "";
    if (aptList && strlen(aptList) < sizeof dir) pathSplit(aptList, dir, nullptr);
    if (!aptList || !*aptList || uniReadAptConfig(aptList, dir) != 0) {
        gSetmornError = std::string("the aperture file ") + (aptList ? aptList : "") + " cannot be read";
        return SETMORN_NO_APERTURES;
    }
    const GerberSettings &s = gGerberReader.settings;
    const bool trailing = s.trailingZeros != 0;
    char head[128];
    snprintf(head, sizeof head, "%%FS%c%cX%d%dY%d%d*%%\n%%MO%s*%%\n", trailing ? 'T' : 'L',
             s.defaultIncremental ? 'I' : 'A', s.integerDigits, s.decimalDigits, s.integerDigits,
             s.decimalDigits, gUniFormat.inch ? "IN" : "MM");
    SmnApertures apertures;
    for (int k = 0; k < UNI_APT_REGION; ++k) smnDefine(k, &apertures);
    std::string layers;
    int quadrantMode = -1;
    for (int i = 0; i < count; ++i) {
        if (!entries[i].path[0]) continue;
        std::string body;
        if (!smnReadLayer(entries[i].path, apertures, &quadrantMode, &body)) {
            uniResetApertureTable();
            return SETMORN_BAD_LAYER + i;
        }
        layers += entries[i].paint ? "%LPD*%\n" : "%LPC*%\n";
        layers += body;
    }
    uniResetApertureTable();
    std::string text = head + apertures.text + layers + "M02*\n";
    std::string temp = std::string(output) + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        gSetmornError = std::string(output) + " cannot be created";
        return SETMORN_NO_OUTPUT;
    }
    FILE *f = fdopen(fd, "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = f && fclose(f) == 0 && ok;
    if (ok && rename(name.data(), output) == 0) return SETMORN_DONE;
    remove(name.data());
    gSetmornError = std::string(output) + " cannot be written";
    return SETMORN_NO_OUTPUT;
}

int32_t setmorn_ordinal_3() { return 0; }

const char *setmorn_last_error() { return gSetmornError.c_str(); }
}
