// zentrap, file scan: walks the bytes of one RS-274X file block by block and keeps what the
// aperture and job files need: the format, units and image polarity, the aperture
// definitions and macros, and the offsets where the layer polarity changes after objects
// were drawn (each later part becomes a member layer). The draw data itself is left to
// the loaders, which read the file again.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <bitset>
#include <cstring>
#include <string_view>

#include "common/gerber_convert.h"
#include "siblings/zentrap/zentrap.h"

namespace {

struct ScanState {
    ZtFileScan *scan;
    bool dataBegun = false;  // a coordinate or D function was met
    bool inRegion = false;
    bool drawnInPart = false;  // objects drawn since the current part began
    bool clear = false;        // current polarity
    int lastD = 2;             // modal D function
    bool rs274x = false;       // an FS, MO, AD or AM command was met
    // The % of the last step-and-repeat block when no data block came after it: a part
    // that begins after it begins there, since the loaders take a repeat only with the
    // data that follows it.
    int64_t pendingRepeat = -1;
    // What the shared reader would make of the file, for readerClean: it stays set while
    // every construct met is one whose reading by the reader is known to note no fault.
    bool certain = true;
    bool anyDefined = false;       // the reader marked a definition (%ADD or %ABD)
    std::bitset<10000> defined{};  // the D-codes it marked
    size_t lastDataEnd = 0;        // just past the last data block's '*'
};

void warn(ScanState &st, const std::string &text) { st.scan->warnings.push_back(text); }

bool startsWith(const std::string &s, const char *p) { return s.compare(0, strlen(p), p) == 0; }

// True when the data at i is a comment block (G04 or G57, leading zeros and blanks
// allowed): its text runs to the next '*' and may hold '%', which is then only text.
bool commentAt(std::string_view data, size_t i)
{
    if (i >= data.size() || data[i] != 'G') return false;
    long n = 0;
    bool digits = false;
    for (++i; i < data.size(); ++i) {
        unsigned char c = (unsigned char)data[i];
        if (isdigit(c)) {
            n = n * 10 + (c - '0');
            digits = true;
            if (n > 57) return false;
        } else if (!isspace(c)) {
            break;
        }
    }
    return digits && (n == 4 || n == 57);
}

void parseFormat(ScanState &st, const std::string &c)
{
    ZtFileScan &f = *st.scan;
    f.hasFormat = true;
    size_t i = 2;
    f.suppressLeading = f.suppressTrailing = false;
    for (; i < c.size() && c[i] != 'X'; ++i) {
        switch (c[i]) {
        case 'L':
            f.suppressLeading = true;
            break;
        case 'T':
            f.suppressTrailing = true;
            break;
        case 'A':
            f.absolute = true;
            break;
        case 'I':
            f.absolute = false;
            break;
        default:
            break;
        }
    }
    auto digits = [&](char axis, int *id, int *dd) {
        size_t p = c.find(axis, 2);
        if (p == std::string::npos || p + 2 >= c.size() + 0 || !isdigit((unsigned char)c[p + 1]) ||
            p + 2 >= c.size() || !isdigit((unsigned char)c[p + 2]))
            return false;
        *id = c[p + 1] - '0';
        *dd = c[p + 2] - '0';
        return true;
    };
    if (!digits('X', &f.intDigits, &f.decDigits)) warn(st, "format without X digits: %" + c + "%");
    if (!digits('Y', &f.yIntDigits, &f.yDecDigits)) {
        f.yIntDigits = f.intDigits;
        f.yDecDigits = f.decDigits;
    }
    if (f.yIntDigits != f.intDigits || f.yDecDigits != f.decDigits)
        warn(st, "Y format differs from X format; X is used");
}

void parseAperture(ScanState &st, const std::string &c, int64_t offset)
{
    size_t i = 3;
    size_t start = i;
    while (i < c.size() && isdigit((unsigned char)c[i])) ++i;
    if (start == i) {
        warn(st, "aperture definition without D-code: " + c);
        return;
    }
    ZtApertureDef def;
    def.offset = offset;
    long n = strtol(c.c_str() + start, nullptr, 10);
    if (n < 10 || n > 9999) {
        warn(st, "D-code D" + c.substr(start, i - start) + " outside D10 to D9999 is not supported");
        return;
    }
    def.dcode = (int)n;
    size_t comma = c.find(',', i);
    def.templateName = c.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    if (comma != std::string::npos) {
        size_t p = comma + 1;
        for (;;) {
            size_t x = c.find('X', p);
            std::string item = c.substr(p, x == std::string::npos ? std::string::npos : x - p);
            char *e = nullptr;
            double v = strtod(item.c_str(), &e);
            if (item.empty() || *e) {
                warn(st, "bad aperture parameter in " + c);
                return;
            }
            def.params.push_back(v);
            if (x == std::string::npos) break;
            p = x + 1;
        }
    }
    st.scan->apertures.push_back(def);
}

void setPolarity(ScanState &st, bool clear, int64_t offset)
{
    if (clear == st.clear) return;
    if (st.inRegion) {
        warn(st, "polarity change inside a region is ignored");
        return;
    }
    st.clear = clear;
    if (st.drawnInPart) {
        st.scan->parts.push_back({st.pendingRepeat >= 0 ? st.pendingRepeat : offset, clear});
        st.drawnInPart = false;
    } else {
        st.scan->parts.back().clear = clear;
    }
}

// The unit a file states: its first statement makes it, a later other one is converted away.
void setUnits(ScanState &st, bool metric)
{
    ZtFileScan &f = *st.scan;
    if (!f.hasUnits) {
        f.hasUnits = true;
        f.metric = metric;
    } else if (f.metric != metric) {
        f.formatChanges = true;
    }
}

// %IR by a multiple of 90 degrees: the rotation in 0, 90, 180 or 270; false for any other.
bool quarterTurn(const std::string &c, int *degrees)
{
    const char *from = c.c_str() + 2;
    char *end = nullptr;
    double v = strtod(from, &end);
    if (end == from || *end != 0 || std::fmod(v, 90.0) != 0) return false;
    *degrees = (int)std::fmod(std::fmod(v, 360.0) + 360.0, 360.0);
    return true;
}

// True when an image or layer transform changes nothing (offset 0, scale 1, rotation a
// multiple of 360 degrees, no mirroring), however its numbers are written: there is then
// nothing that the loaders would miss.
bool identityTransform(const std::string &c)
{
    const std::string code = c.substr(0, 2), rest = c.substr(2);
    auto number = [&](double *v) {
        char *end = nullptr;
        *v = strtod(rest.c_str(), &end);
        return end != rest.c_str() && *end == 0;
    };
    double v = 0;
    if (code == "OF" || code == "IO") return gbrLetterValue(c, 'A', 0) == 0 && gbrLetterValue(c, 'B', 0) == 0;
    if (code == "SF") return gbrLetterValue(c, 'A', 1) == 1 && gbrLetterValue(c, 'B', 1) == 1;
    if (code == "IR" || code == "LR" || code == "RO") return number(&v) && std::fmod(v, 360.0) == 0;
    if (code == "LS") return number(&v) && v == 1;
    if (code == "LM") return rest == "N";
    if (code == "AB") return rest.empty();  // the end of an aperture block
    if (code == "KO") return rest.empty();  // the end of a knockout
    return false;
}

// One extended command of a parameter block (blanks and line ends removed).
void parameter(ScanState &st, const std::string &c, int64_t offset)
{
    ZtFileScan &f = *st.scan;
    if (startsWith(c, "FS") || startsWith(c, "MO") || startsWith(c, "AD")) st.rs274x = true;
    if (startsWith(c, "FS")) {
        // Only the first statement makes the file's format; a later one that differs is
        // converted away.
        if (f.hasFormat) {
            ZtFileScan later;
            ScanState probe{&later};
            parseFormat(probe, c);
            f.formatChanges = f.formatChanges || later.intDigits != f.intDigits ||
                              later.decDigits != f.decDigits || later.yIntDigits != f.yIntDigits ||
                              later.yDecDigits != f.yDecDigits ||
                              later.suppressLeading != f.suppressLeading ||
                              later.suppressTrailing != f.suppressTrailing || later.absolute != f.absolute;
        } else {
            parseFormat(st, c);
        }
    } else if (startsWith(c, "MO")) {
        setUnits(st, c == "MOMM");
        if (c != "MOMM" && c != "MOIN") warn(st, "unknown unit " + c + ", inch assumed");
    } else if (startsWith(c, "AD")) {
        parseAperture(st, c, offset);
    } else if (startsWith(c, "LP")) {
        setPolarity(st, c == "LPC", offset);
    } else if (startsWith(c, "IF")) {
        f.includes = true;
    } else if (startsWith(c, "IP")) {
        f.negative = c == "IPNEG";
    } else if (startsWith(c, "IR") && quarterTurn(c, &f.imageRotation)) {
        // Applied by the converted copy.
    } else if ((startsWith(c, "SF") || startsWith(c, "OF") || startsWith(c, "IO")) && !identityTransform(c)) {
        f.formatChanges = true;  // the converted copy applies the scale or offset
    } else if (startsWith(c, "OF") || startsWith(c, "SF") || startsWith(c, "IR") || startsWith(c, "IJ") ||
               startsWith(c, "IO") || startsWith(c, "AB") || startsWith(c, "LM") || startsWith(c, "LR") ||
               startsWith(c, "LS") || startsWith(c, "KO") || startsWith(c, "RO")) {
        if (!identityTransform(c)) warn(st, "%" + c.substr(0, 2) + " is not passed on to the loaders");
    }
    if (startsWith(c, "SR")) st.pendingRepeat = offset;
    // SR, IN, LN, AS and the attribute commands: nothing in the aperture file.
}

// The number after a letter of a data block as strtol reads it in base 10 (a sign, then
// digits); only its comparisons with small codes matter, so a long one stays large.
long blockNumber(const char *p, const char *e)
{
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    long n = 0;
    for (; p < e && *p >= '0' && *p <= '9'; ++p)
        if (n < 1000000000L) n = n * 10 + (*p - '0');
    return negative ? -n : n;
}

// Byte classes of the data scan: where a data block ends, and the blanks it drops.
constexpr unsigned char BLOCK_END = 1, BLANK = 2, NUMBER = 4;
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses()
    {
        of[(unsigned char)'*'] = of[(unsigned char)'%'] = BLOCK_END;
        for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) of[(unsigned char)c] = BLANK;  // isspace in "C"
        for (char c : {'+', '-', '.', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'})
            of[(unsigned char)c] = NUMBER;
    }
};
constexpr ByteClasses BYTE_CLASSES;

bool numberChar(char c) { return BYTE_CLASSES.of[(unsigned char)c] & NUMBER; }
bool blank(unsigned char c) { return BYTE_CLASSES.of[c] & BLANK; }

// ---- readerClean: the reader's faults ruled out from the scan's own walk -----------------
// The shared reader notes a fault for data that ends inside a block or a parameter block, a
// D-code past its range, a D-code used that no definition it saw before gives, a file
// without an end code, a failed read and block text that cannot grow. The scan keeps
// readerClean only for files in a plain form where each of these is seen not to happen:
// printable parameter text without spaces (then the reader's text of a parameter block is
// the scan's), data blocks of letters, signs and digits only, comments the reader sees as
// comments, short runs between data blocks (the reader's block text never grows), and an
// end code that is the last thing in the file. Anything else leaves the reader's pass to
// decide.

// Bytes between two data block ends above which the reader's block text might have to grow.
constexpr size_t CERTAIN_TEXT_MAX = 1 << 18;
// A parameter block longer than this might not fit the reader's parameter buffer.
constexpr size_t CERTAIN_PARAM_MAX = 60000;

bool digit(char c) { return c >= '0' && c <= '9'; }

// A data block ends at p (its '*'): the reader's text since the last one stays short.
inline void certainDataEnd(ScanState &st, size_t p)
{
    if (p + 1 - st.lastDataEnd > CERTAIN_TEXT_MAX) st.certain = false;
    st.lastDataEnd = p + 1;
}

// A D number of a data block, digits[0, count): a D-code from D10 is one the reader takes
// without a fault only when in range and defined before (or when it marked no definition).
void certainDCode(ScanState &st, const char *digits, size_t count)
{
    if (count == 0 || count > 5) {
        st.certain = false;
        return;
    }
    long n = 0;
    for (size_t k = 0; k < count; ++k) n = n * 10 + (digits[k] - '0');
    if (n < 10) return;
    if (n > 9999 || (st.anyDefined && !st.defined[(size_t)n])) st.certain = false;
}

// One parameter block's text as the reader splits it into commands: the definitions it marks.
void certainParameters(ScanState &st, const std::string &text)
{
    size_t p = 0;
    while (p < text.size()) {
        size_t q = text.find('*', p);
        if (q == std::string::npos) q = text.size();
        if (q - p >= 3 && text[p] == 'A' && (text[p + 1] == 'D' || text[p + 1] == 'B') &&
            text[p + 2] == 'D') {
            long n = 0;
            bool any = false;
            for (size_t k = p + 3; k < q && digit(text[k]); ++k) {
                if (n <= 9999) n = n * 10 + (text[k] - '0');
                any = true;
            }
            if (any && n >= 10 && n <= 9999) {
                st.defined[(size_t)n] = true;
                st.anyDefined = true;
            }
        }
        p = q + 1;
    }
}

// A data block of the general road (blanks removed, none were there): G codes other than the
// comments, coordinates with an optional sign and digits, D numbers; anything else is not
// known well enough.
void certainBlock(ScanState &st, std::string_view b)
{
    size_t p = 0;
    while (p < b.size()) {
        char letter = b[p++];
        size_t start = p;
        if (letter == 'X' || letter == 'Y' || letter == 'I' || letter == 'J') {
            if (p < b.size() && (b[p] == '+' || b[p] == '-')) start = ++p;
        } else if (letter != 'G' && letter != 'D') {
            st.certain = false;
            return;
        }
        while (p < b.size() && digit(b[p])) ++p;
        if (p == start || (p < b.size() && numberChar(b[p]))) {
            st.certain = false;
            return;
        }
        if (letter == 'D') certainDCode(st, b.data() + start, p - start);
        if (letter == 'G') {
            long n = p - start > 3 ? 1000 : 0;  // four digits or more: no comment code
            for (size_t k = start; k < p && n < 1000; ++k) n = n * 10 + (b[k] - '0');
            if (n == 4 || n == 57) st.certain = false;  // a comment inside a block
        }
    }
}

// A comment block at i: the reader takes it as one only when its G number is the same digit
// run the scan read, with no blank or ignored byte inside it.
void certainComment(ScanState &st, std::string_view data, size_t i)
{
    size_t p = i + 1;
    long n = 0;
    while (p < data.size() && digit(data[p]) && p - i <= 3) n = n * 10 + (data[p++] - '0');
    unsigned char next = p < data.size() ? (unsigned char)data[p] : 0;
    if (p == i + 1 || (n != 4 && n != 57) || next < 0x20 || next >= 0x7F || digit((char)next))
        st.certain = false;
}

// The end code: only blanks and padding may follow it, since an end code that the reader meets
// before any data (where it does not stop) must leave it nothing to read.
void certainEnd(ScanState &st, std::string_view data, size_t star, std::string_view block)
{
    if (block != "M02" && block != "M00" && block != "M30") st.certain = false;
    certainDataEnd(st, star);
    for (size_t k = star + 1; k < data.size() && st.certain; ++k) {
        unsigned char c = (unsigned char)data[k];
        if (!blank(c) && c != 0 && c != 0x1A) st.certain = false;
    }
}

// One data block, blanks removed.
void dataBlock(ScanState &st, std::string_view b)
{
    ZtFileScan &f = *st.scan;
    if (b.substr(0, 3) == "G04" || b.substr(0, 2) == "G4") return;  // comment
    if (!b.empty()) st.pendingRepeat = -1;
    bool coords = false;
    int dfunc = 0;
    const char *p = b.data(), *end = p + b.size();
    while (p < end) {
        char letter = *p++;
        const char *start = p;
        while (p < end && numberChar(*p)) ++p;
        switch (letter) {
        case 'G': {
            long n = blockNumber(start, p);
            if ((n == 70 || n == 71) && (!st.dataBegun || f.hasUnits)) {
                setUnits(st, n == 71);
            } else if ((n == 70 || n == 71) && (n == 71) != f.metric) {
                f.formatChanges = true;  // a unit in the data of a file that stated none
            } else if (n == 36) {
                st.inRegion = true;
            } else if (n == 37) {
                if (st.inRegion) st.drawnInPart = true;
                st.inRegion = false;
            }
            break;
        }
        case 'X':
        case 'Y':
        case 'I':
        case 'J':
            coords = true;
            break;
        case 'D': {
            long n = blockNumber(start, p);
            if (n >= 1 && n <= 3) dfunc = (int)n;
            break;
        }
        default:
            break;
        }
    }
    if (dfunc) st.lastD = dfunc;
    if (coords || dfunc) st.dataBegun = true;
    int op = dfunc ? dfunc : (coords ? st.lastD : 0);
    if (!st.inRegion && (op == 1 || op == 3)) st.drawnInPart = true;
}

// The blocks of the draw data (coordinates and D functions, no blank): scanned and taken in
// one pass, with what dataBlock would make of them. False, with *at unchanged, for any other
// block; then the general road takes it.
bool simpleBlock(ScanState &st, std::string_view data, size_t *at)
{
    const char *b = data.data();  // a NUL follows the bytes: no number runs past the end
    size_t p = *at;
    bool coords = false;
    int dfunc = 0;
    bool plain = true;  // numbers of the form readerClean takes
    for (;;) {
        if (p >= data.size()) return false;
        unsigned char c = (unsigned char)b[p];
        if (BYTE_CLASSES.of[c] & (BLOCK_END | BLANK)) break;
        if (c == 'X' || c == 'Y' || c == 'I' || c == 'J') {
            coords = true;
            ++p;
            if (b[p] == '+' || b[p] == '-') ++p;
            const size_t digits = p;
            while (digit(b[p])) ++p;
            if (p == digits || numberChar(b[p])) {
                plain = false;
                while (numberChar(b[p])) ++p;
            }
        } else if (c == 'D') {
            const size_t start = ++p;
            while (digit(b[p])) ++p;
            if (numberChar(b[p])) {
                plain = false;
                while (numberChar(b[p])) ++p;
            }
            long n;
            if (p - start == 2 && b[start] == '0') {  // D01, D02, D03 and the like
                n = b[start + 1] - '0';
            } else {
                n = blockNumber(b + start, b + p);
                certainDCode(st, b + start, p - start);
            }
            if (n >= 1 && n <= 3) dfunc = (int)n;
        } else {
            return false;
        }
    }
    if (BYTE_CLASSES.of[(unsigned char)b[p]] & BLANK) return false;
    if (!plain) st.certain = false;
    if (p > *at) st.pendingRepeat = -1;
    if (b[p] == '%') {
        // A block without its end: taken as ended where the parameter block begins.
        warn(st, "a block is not ended before a parameter block");
        st.certain = false;
        *at = p;
    } else {
        certainDataEnd(st, p);
        *at = p + 1;
    }
    if (dfunc) st.lastD = dfunc;
    if (coords || dfunc) st.dataBegun = true;
    int op = dfunc ? dfunc : (coords ? st.lastD : 0);
    if (!st.inRegion && (op == 1 || op == 3)) st.drawnInPart = true;
    return true;
}

}  // namespace

bool ztScanData(std::string_view data, ZtFileScan *scan, std::string *error)
{
    ScanState st;
    st.scan = scan;
    scan->parts.clear();
    scan->parts.push_back({0, false});
    bool ended = false;
    // Text only: a NUL byte means some other kind of file. NUL and end-of-file bytes that
    // pad the file after its data (old systems filled the last block so) are not data.
    size_t n = data.find_last_not_of(std::string("\0\x1A", 2)) + 1;
    if (data.find('\0') < n) {
        *error = "not an RS-274X file (binary data)";
        return false;
    }
    // The reader skips a binary leader that its first two bytes announce.
    if (data.size() >= 2 && ((data[0] & data[1] & 0xFF) == 0xFF || (data[0] & data[1] & 0xFF) == 0x1A))
        st.certain = false;
    size_t i = 0;
    std::string compact;  // a data block with its blanks removed
    while (i < n && !ended) {
        unsigned char c = (unsigned char)data[i];
        if (c == '%') {
            int64_t offset = (int64_t)i;
            size_t close = data.find('%', i + 1);
            if (close == std::string::npos) {
                break;
            }
            std::string text;
            for (size_t k = i + 1; k < close; ++k) {
                unsigned char b = (unsigned char)data[k];
                if (!isspace(b)) text += data[k];
                // The reader keeps a space and drops other control bytes: its text would differ.
                if (b == ' ' || b >= 0x7F || (b < 0x20 && !isspace(b))) st.certain = false;
            }
            if (close - i > CERTAIN_PARAM_MAX) st.certain = false;
            certainParameters(st, text);
            i = close + 1;
            if (startsWith(text, "AM")) {
                st.rs274x = true;
                ZtMacro m;
                size_t star = text.find('*');
                m.name = text.substr(2, star == std::string::npos ? std::string::npos : star - 2);
                size_t p = star == std::string::npos ? text.size() : star + 1;
                while (p < text.size()) {
                    size_t q = text.find('*', p);
                    if (q == std::string::npos) q = text.size();
                    if (q > p) m.statements.push_back(text.substr(p, q - p));
                    p = q + 1;
                }
                if (m.name.empty()) warn(st, "macro without a name");
                else scan->macros.push_back(m);
                continue;
            }
            size_t p = 0;
            while (p < text.size()) {
                size_t q = text.find('*', p);
                if (q == std::string::npos) q = text.size();
                if (q > p) parameter(st, text.substr(p, q - p), offset);
                p = q + 1;
            }
            continue;
        }
        if (blank(c)) {
            ++i;
            continue;
        }
        if (commentAt(data, i)) {
            certainComment(st, data, i);
            size_t end = data.find('*', i);
            if (end == std::string::npos) break;
            i = end + 1;
            continue;
        }
        if (simpleBlock(st, data, &i)) continue;
        // Other blocks are taken where they stand when they hold no blank.
        size_t star = i;
        unsigned char blanks = 0;
        while (star < data.size() && !(BYTE_CLASSES.of[(unsigned char)data[star]] & BLOCK_END))
            blanks |= BYTE_CLASSES.of[(unsigned char)data[star++]] & BLANK;
        if (star == data.size()) {
            break;
        }
        std::string_view block(data.data() + i, star - i);
        const size_t blockEnd = star;
        if (blanks) {
            st.certain = false;
            compact.clear();
            for (size_t k = i; k < star; ++k)
                if (!isspace((unsigned char)data[k])) compact += data[k];
            block = compact;
        }
        if (data[star] == '%') {
            // A block without its end: taken as ended where the parameter block begins.
            warn(st, "a block is not ended before a parameter block");
            st.certain = false;
            i = star;
        } else {
            i = star + 1;
        }
        if (block == "M02" || block == "M00" || block == "M30" ||
            (block.size() > 3 && block.compare(block.size() - 3, 3, "M02") == 0)) {
            certainEnd(st, data, blockEnd, block);
            ended = true;
            break;
        }
        certainBlock(st, block);
        certainDataEnd(st, blockEnd);
        dataBlock(st, block);
    }
    if (!st.rs274x) {
        *error = "not an RS-274X file (no format, unit or aperture definition)";
        return false;
    }
    if (st.inRegion) warn(st, "a region is not closed");
    scan->readerClean = ended && st.certain;
    return true;
}
