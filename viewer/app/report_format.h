// The formats of report template fields: a field's format comes from a file the user may
// edit, so it is never handed to the C library as it stands. It is parsed first and checked
// against the values the field gives (their kinds, their number); each conversion is then
// formatted on its own with the value of the kind it asks for.
//
// Accepted: "%%", and conversions with the flags "-+ #0" ('#' for o, x and X only; a text takes
// '-' only), a width and a precision of at most three digits each, and d, i, u, o, x, X (with
// h, hh, l or ll) for numbers or s for texts.
// Refused: %n, '*', '$', any other conversion or length, a lone '%' at the end, a conversion
// whose value is of the other kind, more conversions than values. Fewer are fine (printf
// ignores the values left over too).
#pragma once

#include <string>
#include <vector>

// Longest text one format gives; the rest is cut.
constexpr size_t RPT_FORMAT_OUTPUT_MAX = 4096;

struct RptValue {
    bool isText;
    long long number;
    std::string text;

    static RptValue num(long long v) { return RptValue{false, v, std::string()}; }
    static RptValue str(const char *s) { return RptValue{true, 0, s ? s : ""}; }
};

// Whether the format fits values of these kinds (true: a text).
bool rptFormatFits(const char *format, const std::vector<bool> &isText);
// The kinds of the values, for rptFormatFits.
std::vector<bool> rptValueKinds(const std::vector<RptValue> &values);
// The text of the format with the values; false (and *out empty) when it does not fit them.
bool rptFormatValues(const char *format, const std::vector<RptValue> &values, std::string *out);
