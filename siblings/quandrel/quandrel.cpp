// quandrel: writes the parts of RS-274X films. Each part carries one input layer: its
// aperture D-codes are renumbered into the film's free range and its macros renamed per part,
// so that parts never clash; the film's coordinate format and unit are the first part's, and
// a later part in another format is converted into them.
#include "siblings/quandrel/quandrel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "common/gerber_convert.h"
#include "siblings/molvek/gerber_text.h"

namespace {

// Turns each input layer into one part of a film, while gQuandrel carries from part to part what
// they must agree on. Ordinal 1 resets and opens that state, and ordinal 2 then runs once per part
// in film order: the first part fixes the format, and later parts are converted to it where they
// differ and take their D-codes from the same running counter. Each part is built as text, block
// by block, and written at the end. The state is one global without a lock, so calls must not
// overlap.
struct FilmState {
    bool open = false;
    int inputMode = 0;
    int layerFlag = 0;
    std::string format;        // FS and MO commands of the film's first part
    GerberCoordFormat coords;  // what they state
    int nextDCode = 10;
    int partNumber = 0;
};
FilmState gQuandrel;

void setError(char *errorText, const std::string &text)
{
    if (errorText) std::snprintf(errorText, 260, "%s", text.c_str());
}

bool isStandardShape(const std::string &name)
{
    return name == "C" || name == "R" || name == "O" || name == "P";
}

// Gives a code its film number: the map holds one part's codes, while the counter runs on through
// the film. If the first part used just D10 and D11, in that order, they stay 10 and 11, and D10
// of the second part becomes 12.
int mapDCode(std::map<int, int> *map, int code)
{
    auto it = map->find(code);
    if (it != map->end()) return it->second;
    int fresh = gQuandrel.nextDCode++;
    (*map)[code] = fresh;
    return fresh;
}

// D numbers of 10 and above in a data block, renumbered.
std::string renumberData(const std::string &data, std::map<int, int> *map)
{
    // A D in a comment is plain text, so the digits after it must stay.
    if (data.compare(0, 3, "G04") == 0) return data;
    std::string out;
    for (size_t k = 0; k < data.size(); k++) {
        out += data[k];
        if (data[k] != 'D') continue;
        size_t j = k + 1;
        while (j < data.size() && data[j] >= '0' && data[j] <= '9') j++;
        if (j == k + 1) continue;
        int code = std::atoi(data.substr(k + 1, j - k - 1).c_str());
        // Codes below 10 are operations and keep their value, though leading zeros go: X5Y5D02
        // becomes X5Y5D2.
        out += std::to_string(code >= 10 ? mapDCode(map, code) : code);
        k = j - 1;
    }
    return out;
}

}  // namespace

extern "C" int32_t quandrel_ordinal_1(int32_t, const char *, const char *, const char *, const char *,
                                      const char *, int32_t)
{
    gQuandrel = FilmState();
    gQuandrel.open = true;
    return 1;
}

extern "C" int32_t quandrel_ordinal_2(const char *partPath, const char *inputPath, int32_t kind,
                                      int32_t negative, char *errorText, int32_t, int32_t)
{
    if (!gQuandrel.open || !partPath || !inputPath) {
        setError(errorText, "film writer not open");
        return 1;
    }
    std::string text;
    if (!gerbertext::readFile(inputPath, &text)) {
        setError(errorText, std::string("cannot read ") + inputPath);
        return 2;
    }
    std::vector<GerberTextBlock> blocks = gbrSplitBlocks(text);
    std::string format;
    for (const auto &b : blocks) {
        if (!b.param) continue;
        for (const std::string &c : gbrParamCommands(b.text))
            if (c.compare(0, 2, "FS") == 0 || c.compare(0, 2, "MO") == 0) format += "%" + c + "*%\n";
    }
    bool hasFormat = false;
    const GerberCoordFormat stated = gbrStatedFormat(text, &hasFormat);
    if (!hasFormat) {
        setError(errorText, std::string("not an RS-274X file: ") + inputPath);
        return 3;
    }
    // Any value but -1 starts a new film and puts the D-codes back to 10. The part number runs on
    // until ordinal 1 is called again.
    const bool first = negative != -1;
    std::string out;
    if (first) {
        gQuandrel.format = format;
        gQuandrel.coords = stated;
        gQuandrel.nextDCode = 10;
        out += "G04 film written by quandrel*\n" + format;
        out += negative == 1 ? "%IPNEG*%\n" : "%IPPOS*%\n";
    } else if (!gbrSameCoordFormat(stated, gQuandrel.coords)) {
        // Layers of another export: their coordinates and sizes in the film's format and unit.
        GerberConversion converted = gbrConvertFormat(text, gQuandrel.coords);
        // With leading zeros omitted, decimals are counted from the right, so extra digits in
        // front still read correctly. Otherwise places are counted from the left and an extra
        // digit would shift the value.
        if (converted.beyondFormat > 0 && gQuandrel.coords.omission != 'L') {
            setError(errorText, std::string("coordinates do not fit the film's format: ") + inputPath);
            return 4;
        }
        blocks = gbrSplitBlocks(converted.text);
    }
    const bool scratch = kind == 'S';
    const std::string suffix = "_Q" + std::to_string(++gQuandrel.partNumber);
    out += scratch ? "%LPC*%\n" : "%LPD*%\n";
    std::map<int, int> dmap;
    std::map<std::string, bool> macros;
    for (const auto &b : blocks) {
        if (!b.param) {
            // The input's own end codes go, because one M02 is added after the last block.
            if (b.text.empty() || b.text == "M02" || b.text == "M00" || b.text == "M30") continue;
            out += renumberData(b.text, &dmap) + "*\n";
            continue;
        }
        std::vector<std::string> cmds = gbrParamCommands(b.text);
        std::string param;
        bool macroBlock = !cmds.empty() && cmds[0].compare(0, 2, "AM") == 0;
        for (size_t k = 0; k < cmds.size(); k++) {
            std::string c = cmds[k];
            if (macroBlock) {
                if (k == 0) {
                    // Noted so that a later ADD command can tell this part's macros from other
                    // names; the definition must therefore come before its use.
                    macros[c.substr(2)] = true;
                    c += suffix;
                }
            } else if (c.compare(0, 2, "FS") == 0 || c.compare(0, 2, "MO") == 0 ||
                       c.compare(0, 2, "IP") == 0 || c.compare(0, 2, "IN") == 0) {
                continue;
            } else if (c.compare(0, 3, "ADD") == 0) {
                size_t j = 3;
                while (j < c.size() && c[j] >= '0' && c[j] <= '9') j++;
                int code = std::atoi(c.substr(3, j - 3).c_str());
                std::string rest = c.substr(j);
                size_t comma = rest.find(',');
                std::string shape = rest.substr(0, comma);
                // With a macro THR defined in the part numbered 2, THR,0.5X0.3 becomes
                // THR_Q2,0.5X0.3, matching the renamed definition.
                if (!isStandardShape(shape) && macros.count(shape))
                    rest = shape + suffix + (comma == std::string::npos ? "" : rest.substr(comma));
                c = "ADD" + std::to_string(mapDCode(&dmap, code)) + rest;
            } else if (c == "LPD" || c == "LPC") {
                // scratch turns the layer's own polarities round
                if (scratch) c = c == "LPD" ? "LPC" : "LPD";
            }
            param += c + "*";
        }
        // A block that held only dropped commands, such as FS and MO, would otherwise leave an
        // empty pair of percent signs.
        if (!param.empty()) out += "%" + param + "%\n";
    }
    // Tested before writing, so a part refused here leaves no new file.
    if (gQuandrel.nextDCode > 9999) {
        setError(errorText, "more apertures than D-codes");
        return 5;
    }
    out += "M02*\n";
    if (!gerbertext::writeFile(partPath, out)) {
        setError(errorText, std::string("cannot write ") + partPath);
        return 6;
    }
    return 0;
}

extern "C" int32_t quandrel_ordinal_3()
{
    // Further parts are refused until ordinal 1 opens a film again.
    gQuandrel.open = false;
    return 0;
}

extern "C" int32_t quandrel_ordinal_5() { return 0; }

extern "C" int32_t quandrel_ordinal_6(int32_t mode)
{
    gQuandrel.inputMode = mode;
    return 0;
}

extern "C" int32_t quandrel_ordinal_7(int32_t flag)
{
    gQuandrel.layerFlag = flag;
    return 0;
}
