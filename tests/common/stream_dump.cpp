// Test-side layout stream reader and text dump.
#include "tests/common/stream_dump.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

// Reads a layout stream file back without using the writer: bytes become records, records become
// numbers or text, and those become one line each. Parsing only cuts the bytes at the length
// headers; payloads stay raw until a decoder is called on them. The record type decides how points
// are read and the data type how most other payloads are. Callers state the byte order of the
// payload integers, while headers are always read high byte first. Malformed input ends in an
// error text with the records read so far kept.
std::vector<uint8_t> streamReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened looks the same as an empty one; streamParse then reports a
    // missing ENDLIB for both.
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

StreamParse streamParse(const std::vector<uint8_t> &bytes)
{
    StreamParse out;
    size_t pos = 0;
    // Fewer than four remaining bytes cannot hold a header, so they are left over and counted as
    // trailing.
    while (pos + 4 <= bytes.size()) {
        StreamRecord r;
        r.offset = pos;
        r.length = (bytes[pos] << 8) | bytes[pos + 1];
        r.type = bytes[pos + 2];
        r.dataType = bytes[pos + 3];
        // A length below 4 would not even cover the header, and 0 would keep pos in place forever.
        // The last test keeps the copy below inside the buffer. On this early return ok stays
        // false and the trailing fields keep their defaults.
        if (r.length < 4 || (r.length & 1) || pos + (size_t)r.length > bytes.size()) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "bad record length %d at offset %zu", r.length, pos);
            out.error = msg;
            out.endOffset = pos;
            return out;
        }
        r.data.assign(bytes.begin() + (long)pos + 4, bytes.begin() + (long)pos + r.length);
        pos += (size_t)r.length;
        out.records.push_back(std::move(r));
        // Bytes behind ENDLIB are padding and must not be parsed as records. The type is taken
        // from the stored record because r has been moved from.
        if (out.records.back().type == 4) break;
    }
    out.endOffset = pos;
    out.trailing = bytes.size() - pos;
    for (size_t i = pos; i < bytes.size(); i++)
        if (bytes[i] != 0) out.trailingZero = false;
    out.ok = !out.records.empty() && out.records.back().type == 4;
    if (!out.ok) out.error = "no ENDLIB record";
    return out;
}

int16_t streamInt16(const uint8_t *p, bool hostOrder)
{
    // The cast to 16 bits restores the sign: the bytes FF FE give -2 high byte first and -257 in
    // host order.
    return hostOrder ? (int16_t)(p[0] | (p[1] << 8)) : (int16_t)((p[0] << 8) | p[1]);
}

int32_t streamInt32(const uint8_t *p, bool hostOrder)
{
    // Each byte is widened to unsigned first, since shifting an int left by 24 could run into its
    // sign bit.
    uint32_t v =
        hostOrder ? (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24)
                  : ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
    return (int32_t)v;
}

int32_t streamLe32(const uint8_t *p) { return streamInt32(p, true); }

double streamReal8(const uint8_t *p)
{
    // The low seven bits of the first byte hold a power of 16 with 64 added, and the top bit is
    // the sign. The bytes 41 10 followed by zeros give exponent 1 and mantissa 16/256, thus 1/16 *
    // 16 = 1.0.
    int exponent = (p[0] & 0x7F) - 64;
    double mantissa = 0;
    // Going from the last byte to the first divides the lowest byte most often, which leaves a
    // fraction below 1.
    for (int i = 7; i >= 1; i--) mantissa = (mantissa + p[i]) / 256.0;
    // A power of 16 is four powers of 2, hence the factor 4.
    double v = std::ldexp(mantissa, 4 * exponent);
    return (p[0] & 0x80) ? -v : v;
}

std::vector<int> streamInt16s(const StreamRecord &r, bool hostOrder)
{
    std::vector<int> v;
    // An incomplete value at the end of the payload is dropped; the loops for the wider types do
    // the same.
    for (size_t i = 0; i + 2 <= r.data.size(); i += 2) v.push_back(streamInt16(&r.data[i], hostOrder));
    return v;
}

std::vector<int32_t> streamInt32s(const StreamRecord &r, bool hostOrder)
{
    std::vector<int32_t> v;
    for (size_t i = 0; i + 4 <= r.data.size(); i += 4) v.push_back(streamInt32(&r.data[i], hostOrder));
    return v;
}

std::vector<double> streamReals(const StreamRecord &r)
{
    std::vector<double> v;
    for (size_t i = 0; i + 8 <= r.data.size(); i += 8) v.push_back(streamReal8(&r.data[i]));
    return v;
}

std::string streamText(const StreamRecord &r)
{
    // All zero bytes at the end are removed, not just one, so a text that really ends in zeros
    // comes back shorter.
    std::string s(r.data.begin(), r.data.end());
    while (!s.empty() && s.back() == 0) s.pop_back();
    return s;
}

std::vector<int32_t> streamPoints(const StreamRecord &r, bool hostOrder)
{
    std::vector<int32_t> pts;
    if (r.type == 16) {
        pts = streamInt32s(r, hostOrder);
    } else if ((r.type == 140 || r.type == 141) && r.data.size() >= 8) {
        // The delta forms start with one absolute point, read low byte first whatever hostOrder
        // says. A payload too short for that point yields no points.
        int32_t x = streamLe32(&r.data[0]), y = streamLe32(&r.data[4]);
        pts = {x, y};
        size_t step = r.type == 140 ? 2 : 4;
        for (size_t i = 8; i + step <= r.data.size(); i += step) {
            int dx, dy;
            if (r.type == 140) {
                // The signed cast makes negative steps work: the byte 9C is -100, so from x = 500
                // the next x is 400.
                dx = (int8_t)r.data[i];
                dy = (int8_t)r.data[i + 1];
            } else {
                dx = (int16_t)(r.data[i] | (r.data[i + 1] << 8));
                dy = (int16_t)(r.data[i + 2] | (r.data[i + 3] << 8));
            }
            // Deltas wrap in 32 bits as the writer's sums do.
            x = (int32_t)((uint32_t)x + (uint32_t)dx);
            y = (int32_t)((uint32_t)y + (uint32_t)dy);
            pts.push_back(x);
            pts.push_back(y);
        }
    }
    return pts;
}

std::string streamRecordName(int type)
{
    switch (type) {
    case 0:
        return "HEADER";
    case 1:
        return "BGNLIB";
    case 2:
        return "LIBNAME";
    case 3:
        return "UNITS";
    case 4:
        return "ENDLIB";
    case 5:
        return "BGNSTR";
    case 6:
        return "STRNAME";
    case 7:
        return "ENDSTR";
    case 8:
        return "BOUNDARY";
    case 9:
        return "PATH";
    case 10:
        return "SREF";
    case 11:
        return "AREF";
    case 12:
        return "TEXT";
    case 13:
        return "LAYER";
    case 14:
        return "DATATYPE";
    case 15:
        return "WIDTH";
    case 16:
        return "XY";
    case 17:
        return "ENDEL";
    case 18:
        return "SNAME";
    case 19:
        return "COLROW";
    case 25:
        return "STRING";
    case 26:
        return "STRANS";
    case 27:
        return "MAG";
    case 28:
        return "ANGLE";
    case 29:
        return "UINTEGER";
    case 30:
        return "USTRING";
    case 32:
        return "FONTS";
    case 33:
        return "PATHTYPE";
    case 38:
        return "ELFLAGS";
    case 43:
        return "PROPATTR";
    case 44:
        return "PROPVALUE";
    case 128:
        return "CIRCLE";
    case 129:
        return "ARC";
    case 132:
        return "PROPERTY";
    case 133:
        return "POINT";
    case 134:
        return "GROUP";
    case 135:
        return "INT32VALUES";
    case 138:
        return "ATTRENTRY";
    case 139:
        return "LAYERNAME";
    case 140:
        return "XYDELTA8";
    case 141:
        return "XYDELTA16";
    case 142:
        return "BGNLIST";
    case 143:
        return "ENDLIST";
    case 144:
        return "LAYERINFO";
    default:
        // Types without a name keep their number, so type 200 prints as REC200 and still shows up
        // in a comparison.
        return "REC" + std::to_string(type);
    }
}

std::string streamDumpRecord(const StreamRecord &r, bool hostOrder)
{
    std::string line = streamRecordName(r.type);
    char buf[64];
    auto add = [&](const char *s) {
        line += ' ';
        line += s;
    };
    // Point records are chosen by record type before the data type is looked at, because the delta
    // forms need their running sums and not a plain list of values.
    if (r.type == 16 || r.type == 140 || r.type == 141) {
        std::vector<int32_t> p = streamPoints(r, hostOrder);
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            std::snprintf(buf, sizeof buf, "(%d,%d)", p[i], p[i + 1]);
            add(buf);
        }
        return line;
    }
    switch (r.dataType) {
    case 1:
        for (int v : streamInt16s(r, hostOrder)) {
            // The value was sign-extended to int, so without the mask 0x8000 would print as
            // 0xFFFF8000.
            std::snprintf(buf, sizeof buf, "0x%04X", (unsigned)(v & 0xFFFF));
            add(buf);
        }
        break;
    case 2:
        for (int v : streamInt16s(r, hostOrder)) {
            std::snprintf(buf, sizeof buf, "%d", v);
            add(buf);
        }
        break;
    case 3:
        for (int32_t v : streamInt32s(r, hostOrder)) {
            std::snprintf(buf, sizeof buf, "%d", v);
            add(buf);
        }
        break;
    case 5:
        for (double v : streamReals(r)) {
            // Ten significant digits hide the rounding of the base-16 form, so a stored 0.001
            // prints as 0.001.
            std::snprintf(buf, sizeof buf, "%.10g", v);
            add(buf);
        }
        break;
    case 6:
        if (r.type == 44) {  // property values: integers under a text data type
            for (int32_t v : streamInt32s(r, hostOrder)) {
                std::snprintf(buf, sizeof buf, "%d", v);
                add(buf);
            }
        } else {
            line += " \"" + streamText(r) + "\"";
        }
        break;
    // Other data types print the record name alone, also when there is a payload.
    default:
        break;
    }
    return line;
}

std::string streamDumpText(const StreamParse &parse, bool hostOrder)
{
    std::string out;
    for (const StreamRecord &r : parse.records) {
        out += streamDumpRecord(r, hostOrder);
        out += '\n';
    }
    return out;
}

std::vector<int> streamTypes(const StreamParse &parse)
{
    std::vector<int> t;
    for (const StreamRecord &r : parse.records) t.push_back(r.type);
    return t;
}
