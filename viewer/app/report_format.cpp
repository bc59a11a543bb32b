// Parsing and formatting of the report fields' formats (see report_format.h).
#include "viewer/app/report_format.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int RPT_DIGITS_MAX = 3;  // width and precision below 1000

struct RptPiece {
    std::string text;  // literal text, or the conversion as written ("%-8.3ld")
    bool conversion = false;
    bool isText = false;  // the conversion takes a text
    char length = 0;      // 0, 'h', 'H' (hh), 'l', 'L' (ll)
    char type = 0;
};

// Splits the format into literal pieces and conversions; false when it holds anything this
// module does not accept.
bool rptParse(const char *format, std::vector<RptPiece> *pieces)
{
    pieces->clear();
    std::string literal;
    const char *p = format ? format : "";
    while (*p) {
        if (*p != '%') {
            literal.push_back(*p++);
            continue;
        }
        if (p[1] == '%') {
            literal.push_back('%');
            p += 2;
            continue;
        }
        const char *start = p++;
        bool alternate = false, signOrZero = false;
        for (; *p && std::strchr("-+ #0", *p); ++p) {
            alternate |= *p == '#';
            signOrZero |= *p == '+' || *p == ' ' || *p == '0';
        }
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (++digits > RPT_DIGITS_MAX) return false;
            ++p;
        }
        if (*p == '.') {
            ++p;
            digits = 0;
            while (*p >= '0' && *p <= '9') {
                if (++digits > RPT_DIGITS_MAX) return false;
                ++p;
            }
        }
        RptPiece c;
        c.conversion = true;
        if ((p[0] == 'h' || p[0] == 'l') && p[1] == p[0]) {
            c.length = p[0] == 'h' ? 'H' : 'L';
            p += 2;
        } else if (*p == 'h' || *p == 'l') {
            c.length = *p++;
        }
        if (*p == '\0' || !std::strchr("diuoxXs", *p)) return false;
        c.type = *p++;
        c.isText = c.type == 's';
        // Where C leaves a flag undefined it is refused: '#' but for o, x and X; a text takes
        // '-' only; %ls would take a wide text.
        if (alternate && !std::strchr("oxX", c.type)) return false;
        if (c.isText && (c.length || signOrZero)) return false;
        c.text.assign(start, size_t(p - start));
        if (!literal.empty()) pieces->push_back(RptPiece{literal});
        literal.clear();
        pieces->push_back(c);
    }
    if (!literal.empty()) pieces->push_back(RptPiece{literal});
    return true;
}

bool rptPiecesFit(const std::vector<RptPiece> &pieces, const std::vector<bool> &isText)
{
    size_t next = 0;
    for (const RptPiece &c : pieces) {
        if (!c.conversion) continue;
        if (next >= isText.size() || isText[next] != c.isText) return false;
        ++next;
    }
    return true;
}

// One conversion with the value of its kind, cast as its length asks.
std::string rptConvert(const RptPiece &c, const RptValue &v)
{
    const char *f = c.text.c_str();
    const bool isSigned = c.type == 'd' || c.type == 'i';
    auto run = [&](auto value) {
        int n = std::snprintf(nullptr, 0, f, value);
        if (n <= 0) return std::string();
        std::string s(size_t(n) + 1, '\0');
        std::snprintf(s.data(), s.size(), f, value);
        s.resize(size_t(n));
        return s;
    };
    if (c.isText) return run(v.text.c_str());
    switch (c.length) {
    case 'l':
        return isSigned ? run(long(v.number)) : run((unsigned long)(v.number));
    case 'L':
        return isSigned ? run(v.number) : run((unsigned long long)(v.number));
    default:  // h and hh take the int they are promoted to
        return isSigned ? run(int(v.number)) : run(unsigned(v.number));
    }
}

}  // namespace

bool rptFormatFits(const char *format, const std::vector<bool> &isText)
{
    std::vector<RptPiece> pieces;
    return rptParse(format, &pieces) && rptPiecesFit(pieces, isText);
}

std::vector<bool> rptValueKinds(const std::vector<RptValue> &values)
{
    std::vector<bool> kinds;
    for (const RptValue &v : values) kinds.push_back(v.isText);
    return kinds;
}

bool rptFormatValues(const char *format, const std::vector<RptValue> &values, std::string *out)
{
    out->clear();
    std::vector<RptPiece> pieces;
    if (!rptParse(format, &pieces) || !rptPiecesFit(pieces, rptValueKinds(values))) return false;
    size_t next = 0;
    for (const RptPiece &c : pieces) {
        *out += c.conversion ? rptConvert(c, values[next++]) : c.text;
        if (out->size() > RPT_FORMAT_OUTPUT_MAX) {
            out->resize(RPT_FORMAT_OUTPUT_MAX);
            break;
        }
    }
    return true;
}
