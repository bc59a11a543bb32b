// Coordinate format conversion of RS-274X text. The file is read block by block with the
// format statements it makes; every coordinate is taken to its value in the file's unit and
// written again in the target's digits, zeros, notation and unit. A change of unit also
// scales the lengths that are not coordinates: aperture sizes, macro primitive lengths,
// step-and-repeat steps and image offsets.
#include "common/gerber_convert.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double MM_PER_INCH = 25.4;

bool startsWith(const std::string &s, const char *p)
{
    return s.compare(0, std::char_traits<char>::length(p), p) == 0;
}

bool isComment(const std::string &data)
{
    return startsWith(data, "G04") ||
           (startsWith(data, "G4") && (data.size() == 2 || !isdigit((unsigned char)data[2])));
}

void readFormatStatement(const std::string &c, GerberCoordFormat *f)
{
    size_t i = 2;
    f->omission = 'L';
    for (; i < c.size() && c[i] != 'X' && c[i] != 'Y'; i++) {
        if (c[i] == 'L' || c[i] == 'T' || c[i] == 'D') f->omission = c[i];
        else if (c[i] == 'A') f->absolute = true;
        else if (c[i] == 'I') f->absolute = false;
    }
    auto digits = [&](char axis, int *in, int *dec) {
        size_t p = c.find(axis, 2);
        if (p == std::string::npos || p + 2 >= c.size() || !isdigit((unsigned char)c[p + 1]) ||
            !isdigit((unsigned char)c[p + 2]))
            return false;
        *in = c[p + 1] - '0';
        *dec = c[p + 2] - '0';
        return true;
    };
    // Digits that the statement does not give stay as they were; Y takes X's.
    digits('X', &f->xInt, &f->xDec);
    if (!digits('Y', &f->yInt, &f->yDec)) f->yInt = f->xInt, f->yDec = f->xDec;
}

double power10(int n) { return std::pow(10.0, n); }

// Drawing begins with a coordinate or a D01-D03 function (an aperture selection is none).
bool beginsData(const std::string &d)
{
    for (size_t i = 0; i < d.size(); i++) {
        if (d[i] == 'X' || d[i] == 'Y' || d[i] == 'I' || d[i] == 'J') return true;
        if (d[i] != 'D') continue;
        size_t j = i + 1;
        while (j < d.size() && d[j] == '0') j++;
        if (j < d.size() && d[j] >= '1' && d[j] <= '3' &&
            (j + 1 == d.size() || !isdigit((unsigned char)d[j + 1])))
            return true;
    }
    return false;
}

// How a length goes from the file's unit into the target's: 0 as it is, 1 inch to
// millimetre, -1 millimetre to inch.
int unitChange(const GerberCoordFormat &from, const GerberCoordFormat &to)
{
    return from.metric == to.metric ? 0 : to.metric ? 1 : -1;
}

double changeUnit(double v, int change)
{
    return change > 0 ? v * MM_PER_INCH : change < 0 ? v / MM_PER_INCH : v;
}

// A coordinate of the file in integer units of the target (not yet rounded). Powers of ten
// are taken by one exact multiplication or division each, so that a value that falls on a
// half stays one and is rounded away from zero.
double targetUnits(const std::string &num, int in, int dec, char omission, int targetDec, int change)
{
    if (num.find('.') != std::string::npos)
        return changeUnit(std::atof(num.c_str()) * power10(targetDec), change);
    size_t k = 0;
    bool negative = false;
    if (k < num.size() && (num[k] == '-' || num[k] == '+')) negative = num[k++] == '-';
    std::string digits = num.substr(k);
    if (digits.empty()) return 0.0;
    double v = std::atof(digits.c_str());
    if (omission == 'T') v *= power10(in + dec - (int)digits.size());
    if (negative) v = -v;
    v = targetDec >= dec ? v * power10(targetDec - dec) : v / power10(dec - targetDec);
    return changeUnit(v, change);
}

// A value in integer units, rounded half away from zero; values past any coordinate's reach
// (and NaN) are held at a bound, so that no later arithmetic on them overflows.
long long roundUnits(double v)
{
    if (!(v == v)) return 0;
    return std::llround(std::clamp(v, -1e18, 1e18));
}

std::string writeCoordinate(long long t, int in, int dec, char omission, int *beyond)
{
    const int total = in + dec;
    std::string digits = std::to_string(t < 0 ? -t : t);
    if ((int)digits.size() > total) (*beyond)++;
    if (omission != 'L' && (int)digits.size() < total)
        digits.insert(0, (size_t)(total - (int)digits.size()), '0');
    if (omission == 'T') {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    }
    return (t < 0 ? "-" : "") + digits;
}

// A number as a plain decimal, as short as it is written ("270", "12.5").
std::string plainText(double v)
{
    char text[64];
    snprintf(text, sizeof text, "%.8f", v);
    std::string s = text;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" || s.empty() ? "0" : s;
}

// A length of a parameter block scaled into the other unit, as a plain decimal number.
std::string scaledNumber(double v, bool toMetric)
{
    return plainText(toMetric ? v * MM_PER_INCH : v / MM_PER_INCH);
}

bool plainNumber(const std::string &s, double *v)
{
    if (s.empty()) return false;
    char *end = nullptr;
    *v = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

std::string scaledExpression(const std::string &e, bool toMetric)
{
    double v;
    if (plainNumber(e, &v)) return scaledNumber(v, toMetric);
    return "(" + e + (toMetric ? ")x25.4" : ")/25.4");
}

std::vector<std::string> splitAt(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

std::string joinWith(const std::vector<std::string> &items, char sep)
{
    std::string out;
    for (size_t k = 0; k < items.size(); k++) out += (k ? std::string(1, sep) : "") + items[k];
    return out;
}

// The lengths among a macro primitive's modifiers (indexes after the code).
bool isPrimitiveLength(int code, size_t index, size_t count)
{
    switch (code) {
    case 1:
        return index >= 1 && index <= 3;
    case 2:
    case 20:
        return index >= 1 && index <= 5;
    case 21:
    case 22:
        return index >= 1 && index <= 4;
    case 4:
        return index >= 2 && index + 1 < count;  // the points, not the count or the rotation
    case 5:
        return index >= 2 && index <= 4;
    case 6:
        return index <= 7 && index != 5;  // not the number of rings, not the rotation
    case 7:
        return index <= 4;
    default:
        return false;
    }
}

std::string convertMacro(const std::string &param, bool toMetric)
{
    std::vector<std::string> statements = splitAt(param, '*');
    std::string out;
    for (size_t k = 0; k < statements.size(); k++) {
        std::string st = statements[k];
        if (k > 0 && !st.empty() && st[0] != '$' && isdigit((unsigned char)st[0])) {
            std::vector<std::string> fields = splitAt(st, ',');
            int code = std::atoi(fields[0].c_str());
            bool comment = code == 0;
            std::vector<std::string> mods(fields.begin() + 1, fields.end());
            for (size_t m = 0; !comment && m < mods.size(); m++)
                if (isPrimitiveLength(code, m, mods.size())) mods[m] = scaledExpression(mods[m], toMetric);
            if (!comment) {
                mods.insert(mods.begin(), fields[0]);
                st = joinWith(mods, ',');
            }
        }
        if (k + 1 < statements.size() || !st.empty()) out += st + (k + 1 < statements.size() ? "*" : "");
    }
    return out;
}

// %ADD<n><template>[,<modifiers>]: the sizes of the standard templates scaled.
std::string convertAperture(const std::string &c, bool toMetric)
{
    size_t comma = c.find(',');
    if (comma == std::string::npos) return c;
    size_t i = 3;
    while (i < c.size() && isdigit((unsigned char)c[i])) i++;
    std::string name = c.substr(i, comma - i);
    if (name != "C" && name != "R" && name != "O" && name != "P") return c;  // macro parameters stay
    std::vector<std::string> mods = splitAt(c.substr(comma + 1), 'X');
    for (size_t m = 0; m < mods.size(); m++) {
        bool length = name != "P" || m == 0 || m == 3;  // a polygon's vertices and rotation stay
        double v;
        if (length && plainNumber(mods[m], &v)) mods[m] = scaledNumber(v, toMetric);
    }
    return c.substr(0, comma + 1) + joinWith(mods, 'X');
}

// The values after the given letters of a command (%SRX3Y2I0.5J1.0, %OFA0.1B0.2) scaled.
std::string convertLetters(const std::string &c, const char *letters, bool toMetric)
{
    std::string out = c.substr(0, 2);
    for (size_t i = 2; i < c.size();) {
        char letter = c[i];
        size_t j = i + 1;
        while (j < c.size() && (isdigit((unsigned char)c[j]) || c[j] == '.' || c[j] == '-' || c[j] == '+'))
            j++;
        std::string num = c.substr(i + 1, j - i - 1);
        double v;
        bool scale = std::char_traits<char>::find(letters, std::char_traits<char>::length(letters), letter) &&
                     plainNumber(num, &v);
        out += letter;
        out += scale ? scaledNumber(v, toMetric) : num;
        i = j;
    }
    return out;
}

// Where a macro primitive keeps its rotation (index among the modifiers after the code);
// -1 for a primitive without one.
int primitiveRotationIndex(int code, size_t count)
{
    switch (code) {
    case 1:
        return 4;
    case 2:
    case 20:
        return 6;
    case 21:
    case 22:
    case 5:
    case 7:
        return 5;
    case 4:
        return count > 0 ? (int)count - 1 : -1;
    case 6:
        return 8;
    default:
        return -1;
    }
}

std::string turnedAngle(const std::string &e, int degrees)
{
    double v;
    if (e.empty()) return std::to_string(degrees);
    if (plainNumber(e, &v)) return plainText(v + degrees);
    return "(" + e + ")+" + std::to_string(degrees);
}

// A macro definition whose primitives are all turned about the origin.
std::string rotateMacro(const std::string &param, int degrees)
{
    std::vector<std::string> statements = splitAt(param, '*');
    for (size_t k = 1; k < statements.size(); k++) {
        std::string &st = statements[k];
        if (st.empty() || st[0] == '$' || !isdigit((unsigned char)st[0])) continue;
        std::vector<std::string> fields = splitAt(st, ',');
        const int code = std::atoi(fields[0].c_str());
        const size_t count = fields.size() - 1;
        const int at = primitiveRotationIndex(code, count);
        if (at < 0 || (size_t)at > count) continue;  // none, or too few values to have one
        if ((size_t)at == count) fields.push_back(std::to_string(degrees));
        else fields[at + 1] = turnedAngle(fields[at + 1], degrees);
        st = joinWith(fields, ',');
    }
    return joinWith(statements, '*');
}

// %ADD<n><template>,<modifiers> of a standard template turned: rectangle and obround sides
// swap at a quarter turn, a polygon's rotation grows.
std::string rotateAperture(const std::string &c, int degrees)
{
    size_t comma = c.find(',');
    if (comma == std::string::npos) return c;
    size_t i = 3;
    while (i < c.size() && isdigit((unsigned char)c[i])) i++;
    const std::string name = c.substr(i, comma - i);
    std::vector<std::string> mods = splitAt(c.substr(comma + 1), 'X');
    if ((name == "R" || name == "O") && degrees % 180 != 0 && mods.size() >= 2) std::swap(mods[0], mods[1]);
    else if (name == "P" && mods.size() == 2) mods.push_back(std::to_string(degrees));
    else if (name == "P" && mods.size() > 2) mods[2] = turnedAngle(mods[2], degrees);
    else return c;
    return c.substr(0, comma + 1) + joinWith(mods, 'X');
}

// A point turned counterclockwise about the origin by a multiple of 90 degrees.
void turnPoint(double x, double y, int degrees, double *rx, double *ry)
{
    switch (degrees) {
    case 90:
        *rx = -y, *ry = x;
        break;
    case 180:
        *rx = -x, *ry = -y;
        break;
    case 270:
        *rx = y, *ry = -x;
        break;
    default:
        *rx = x, *ry = y;
    }
}

}  // namespace

std::vector<GerberTextBlock> gbrSplitBlocks(const std::string &text)
{
    std::vector<GerberTextBlock> blocks;
    std::string cur;
    bool inParam = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') continue;
        if (c == '%') {
            if (inParam) blocks.push_back({true, cur});
            else if (!cur.empty()) blocks.push_back({false, cur});  // a block left without its '*'
            cur.clear();
            inParam = !inParam;
            continue;
        }
        if (!inParam && c == '*') {
            blocks.push_back({false, cur});
            cur.clear();
            continue;
        }
        if ((c == ' ' || c == '\t') && !inParam && !isComment(cur)) continue;
        cur += c;
    }
    return blocks;
}

std::vector<std::string> gbrParamCommands(const std::string &param)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < param.size()) {
        size_t end = param.find('*', start);
        if (end == std::string::npos) end = param.size();
        std::string c = param.substr(start, end - start);
        if (!c.empty() && c[0] != 'T') {
            std::string packed;
            for (char ch : c)
                if (ch != ' ' && ch != '\t') packed += ch;
            c = packed;
        }
        if (!c.empty()) out.push_back(c);
        start = end + 1;
    }
    return out;
}

GerberCoordFormat gbrStatedFormat(const std::string &text, bool *hasFormat, bool *hasUnits)
{
    GerberCoordFormat f;
    bool format = false, units = false, data = false;
    for (const GerberTextBlock &b : gbrSplitBlocks(text)) {
        if (b.param) {
            for (const std::string &c : gbrParamCommands(b.text)) {
                if (startsWith(c, "FS") && !format) {
                    readFormatStatement(c, &f);
                    format = true;
                } else if (startsWith(c, "MO") && !units) {
                    f.metric = c == "MOMM";
                    units = true;
                }
            }
            continue;
        }
        if (isComment(b.text)) continue;
        if (!units && !data && (startsWith(b.text, "G70") || startsWith(b.text, "G71"))) {
            f.metric = startsWith(b.text, "G71");
            units = true;
        }
        if (beginsData(b.text)) data = true;
    }
    if (hasFormat) *hasFormat = format;
    if (hasUnits) *hasUnits = units;
    return f;
}

double gbrLetterValue(const std::string &c, char letter, double fallback)
{
    size_t p = c.find(letter, 2);
    if (p == std::string::npos) return fallback;
    const char *from = c.c_str() + p + 1;
    char *end = nullptr;
    double v = strtod(from, &end);
    return end == from ? fallback : v;
}

bool gbrSameCoordFormat(const GerberCoordFormat &a, const GerberCoordFormat &b)
{
    return a.xInt == b.xInt && a.xDec == b.xDec && a.yInt == b.yInt && a.yDec == b.yDec &&
           a.omission == b.omission && a.absolute == b.absolute && a.metric == b.metric;
}

std::string gbrFormatCommand(const GerberCoordFormat &f)
{
    char text[32];
    snprintf(text, sizeof text, "FS%c%cX%d%dY%d%d*", f.omission, f.absolute ? 'A' : 'I', f.xInt, f.xDec,
             f.yInt, f.yDec);
    return text;
}

std::string gbrUnitCommand(const GerberCoordFormat &f) { return f.metric ? "MOMM*" : "MOIN*"; }

GerberConversion gbrConvertFormat(const std::string &text, const GerberCoordFormat &target,
                                  const char *lineEnd, int rotation)
{
    rotation = ((rotation % 360) + 360) % 360;
    if (rotation % 90 != 0) rotation = 0;
    bool singleQuadrant = true;  // G74 until a G75
    double scale[2] = {1, 1};    // %SF
    double shift[2] = {0, 0};    // %OF or %IO, in integer units of the target
    GerberConversion r;
    GerberCoordFormat source;
    double position[2] = {0, 0};    // in integer units of the target
    long long written[2] = {0, 0};  // the target's last written point
    const std::string end = lineEnd ? lineEnd : "\n";
    r.text = "%" + gbrFormatCommand(target) + "%" + end + "%" + gbrUnitCommand(target) + "%" + end;
    for (const GerberTextBlock &b : gbrSplitBlocks(text)) {
        const bool toMetric = target.metric;
        if (b.param) {
            if (startsWith(b.text, "AM")) {
                const bool convert = unitChange(source, target) != 0;
                std::string macro = convert ? convertMacro(b.text, toMetric) : b.text;
                if (rotation) macro = rotateMacro(macro, rotation);
                r.text += "%" + macro + "%" + end;
                continue;
            }
            std::string kept;
            for (const std::string &c : gbrParamCommands(b.text)) {
                if (startsWith(c, "FS")) {
                    readFormatStatement(c, &source);
                    continue;
                }
                if (startsWith(c, "MO")) {
                    source.metric = c == "MOMM";
                    continue;
                }
                if (rotation && startsWith(c, "IR")) continue;  // applied to the points
                const bool convert = unitChange(source, target) != 0;
                // Image scale and offset are applied to the points: the loaders read neither.
                if (startsWith(c, "SF")) {
                    scale[0] = gbrLetterValue(c, 'A', 1.0);
                    scale[1] = gbrLetterValue(c, 'B', 1.0);
                    continue;
                }
                if (startsWith(c, "OF") || startsWith(c, "IO")) {
                    for (int axis = 0; axis < 2; axis++)
                        shift[axis] =
                            changeUnit(gbrLetterValue(c, axis ? 'B' : 'A', 0.0), unitChange(source, target)) *
                            power10(axis ? target.yDec : target.xDec);
                    continue;
                }
                std::string out = c;
                if (rotation && startsWith(c, "SR") && c != "SR" &&
                    c.find_first_of("XY") != std::string::npos)
                    r.unrotatedRepeats++;
                if (convert && startsWith(c, "ADD")) out = convertAperture(c, toMetric);
                else if (convert && startsWith(c, "SR")) out = convertLetters(c, "IJ", toMetric);
                if (rotation && startsWith(c, "ADD")) out = rotateAperture(out, rotation);
                kept += out + "*";
            }
            if (!kept.empty()) r.text += "%" + kept + "%" + end;
            continue;
        }
        if (isComment(b.text)) {
            r.text += b.text + "*" + end;
            continue;
        }
        std::string out;
        const std::string &d = b.text;
        // Under a rotation both axes are written where the block's first coordinate stood,
        // and both offsets where its first offset stood.
        size_t pointAt = std::string::npos, offsetAt = std::string::npos;
        bool offsetI = false, offsetJ = false;
        double offset[2] = {0, 0};
        for (size_t i = 0; i < d.size();) {
            char letter = d[i];
            if (!isalpha((unsigned char)letter)) {
                out += letter;
                i++;
                continue;
            }
            size_t j = i + 1;
            while (j < d.size() &&
                   (isdigit((unsigned char)d[j]) || d[j] == '-' || d[j] == '+' || d[j] == '.'))
                j++;
            const std::string num = d.substr(i + 1, j - i - 1);
            i = j;
            const int axis = letter == 'X' || letter == 'I' ? 0 : 1;
            const int inSource = axis ? source.yInt : source.xInt,
                      decSource = axis ? source.yDec : source.xDec;
            const int inTarget = axis ? target.yInt : target.xInt,
                      decTarget = axis ? target.yDec : target.xDec;
            const int change = unitChange(source, target);
            if (letter == 'G') {
                int g = std::atoi(num.c_str());
                if (g == 74 || g == 75) singleQuadrant = g == 74;
                if (g == 70 || g == 71) source.metric = g == 71;
                else if (g == 90 || g == 91) source.absolute = g == 90;
                else out += letter + num;
            } else if (rotation && (letter == 'X' || letter == 'Y')) {
                double v =
                    targetUnits(num, inSource, decSource, source.omission, decTarget, change) * scale[axis];
                position[axis] = source.absolute ? v : position[axis] + v;
                if (pointAt == std::string::npos) pointAt = out.size();
            } else if (rotation && (letter == 'I' || letter == 'J')) {
                offset[axis] =
                    targetUnits(num, inSource, decSource, source.omission, decTarget, change) * scale[axis];
                (axis ? offsetJ : offsetI) = true;
                if (offsetAt == std::string::npos) offsetAt = out.size();
            } else if (letter == 'X' || letter == 'Y') {
                double v =
                    targetUnits(num, inSource, decSource, source.omission, decTarget, change) * scale[axis];
                position[axis] = source.absolute ? v : position[axis] + v;
                long long t = roundUnits(position[axis] + shift[axis]);
                out += letter + writeCoordinate(target.absolute ? t : t - written[axis], inTarget, decTarget,
                                                target.omission, &r.beyondFormat);
                written[axis] = t;
            } else if (letter == 'I' || letter == 'J') {
                long long t = roundUnits(
                    targetUnits(num, inSource, decSource, source.omission, decTarget, change) * scale[axis]);
                out += letter + writeCoordinate(t, inTarget, decTarget, target.omission, &r.beyondFormat);
            } else {
                out += letter + num;
            }
        }
        std::string offsetText, pointText;
        if (offsetAt != std::string::npos) {
            double ri, rj;
            turnPoint(offset[0], offset[1], rotation, &ri, &rj);
            // Single-quadrant offsets are unsigned: a quarter turn swaps their sizes.
            if (singleQuadrant) ri = std::fabs(ri), rj = std::fabs(rj);
            if (offsetI || ri != 0)
                offsetText += "I" + writeCoordinate(roundUnits(ri), target.xInt, target.xDec, target.omission,
                                                    &r.beyondFormat);
            if (offsetJ || rj != 0)
                offsetText += "J" + writeCoordinate(roundUnits(rj), target.yInt, target.yDec, target.omission,
                                                    &r.beyondFormat);
        }
        if (pointAt != std::string::npos) {
            double rx, ry;
            turnPoint(position[0], position[1], rotation, &rx, &ry);
            const long long t[2] = {roundUnits(rx + shift[0]), roundUnits(ry + shift[1])};
            for (int axis = 0; axis < 2; axis++) {
                pointText += axis ? "Y" : "X";
                pointText += writeCoordinate(
                    target.absolute ? t[axis] : t[axis] - written[axis], axis ? target.yInt : target.xInt,
                    axis ? target.yDec : target.xDec, target.omission, &r.beyondFormat);
                written[axis] = t[axis];
            }
        }
        // The later place first, so that the earlier one stays where it was; at one place the
        // point comes before the offsets.
        if (offsetAt != std::string::npos && (pointAt == std::string::npos || offsetAt >= pointAt)) {
            out.insert(offsetAt, offsetText);
            offsetAt = std::string::npos;
        }
        if (pointAt != std::string::npos) out.insert(pointAt, pointText);
        if (offsetAt != std::string::npos) out.insert(offsetAt, offsetText);
        if (!out.empty()) r.text += out + "*" + end;
    }
    return r;
}
