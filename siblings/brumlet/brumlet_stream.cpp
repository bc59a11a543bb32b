// Reader of the plot stream: big-endian record headers and values, excess-64 reals, and the
// compressed point lists whose first point is stored low byte first and whose steps are
// signed 8- or 16-bit differences.
#include "siblings/brumlet/brumlet_stream.h"

#include <cmath>

namespace {

// Splits a byte buffer into typed records and decodes their payloads. brmSplitRecords copies no
// payload: each record points into the caller's vector, which must stay alive and unchanged while
// records are in use. The value functions then take one record and an index counted in values, not
// bytes, and give zero past the payload's end, so a caller cannot tell an absent value from a
// stored zero. brmPoints brings the three point encodings to one flat list of x and y.
uint32_t be16(const uint8_t *p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t be32(const uint8_t *p) { return (be16(p) << 16) | be16(p + 2); }
int32_t le32(const uint8_t *p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

}  // namespace

bool brmSplitRecords(const std::vector<uint8_t> &bytes, std::vector<BrmRecord> *records)
{
    records->clear();
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const int length = static_cast<int>(be16(bytes.data() + at));
        // The length includes the 4 header bytes, so a length of 6 leaves 2 payload bytes.
        // Anything under 4 would give a negative size, and 0 would never move on.
        if (length < 4 || at + length > bytes.size()) return false;
        BrmRecord r;
        r.type = bytes[at + 2];
        r.dataType = bytes[at + 3];
        r.data = bytes.data() + at + 4;
        r.size = length - 4;
        records->push_back(r);
        at += length;
        // Stops at ENDLIB, so bytes behind it are not parsed; running out of bytes before it
        // counts as failure.
        if (r.type == BRM_ENDLIB) return true;
    }
    return false;
}

int brmInt16(const BrmRecord &r, int index)
{
    if (2 * index + 2 > r.size) return 0;
    return static_cast<int16_t>(be16(r.data + 2 * index));
}

int32_t brmInt32(const BrmRecord &r, int index)
{
    if (4 * index + 4 > r.size) return 0;
    return static_cast<int32_t>(be32(r.data + 4 * index));
}

double brmReal(const BrmRecord &r, int index)
{
    if (8 * index + 8 > r.size) return 0.0;
    const uint8_t *p = r.data + 8 * index;
    uint64_t mantissa = 0;
    for (int i = 1; i < 8; ++i) mantissa = (mantissa << 8) | p[i];
    const int exponent = (p[0] & 0x7F) - 64;
    // The 7 mantissa bytes are a 56-bit fraction and the exponent is a power of 16, hence 4 *
    // exponent - 56. Bytes 41 10 00 00 00 00 00 00 give exponent 1 and mantissa 2^52, so 2^52 *
    // 2^-52 = 1.0.
    double v = std::ldexp(static_cast<double>(mantissa), 4 * exponent - 56);
    return (p[0] & 0x80) ? -v : v;
}

std::string brmText(const BrmRecord &r)
{
    std::string s(reinterpret_cast<const char *>(r.data), static_cast<size_t>(r.size));
    while (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

std::vector<int32_t> brmPoints(const BrmRecord &r)
{
    std::vector<int32_t> out;
    if (r.type == BRM_XY) {
        // Needs 8 bytes for a whole point, so a trailing lone x is dropped.
        for (int i = 0; 4 * i + 8 <= r.size; i += 2) {
            out.push_back(brmInt32(r, i));
            out.push_back(brmInt32(r, i + 1));
        }
        return out;
    }
    const int step = r.type == BRM_XYDELTA8 ? 1 : r.type == BRM_XYDELTA16 ? 2 : 0;
    if (!step || r.size < 8) return out;
    int32_t x = le32(r.data), y = le32(r.data + 4);
    out.push_back(x);
    out.push_back(y);
    // Each step is added to the point before it. An XYDELTA8 payload of 12 bytes holds the first
    // point and two steps, so three points; step bytes FF 02 move by (-1, 2).
    for (int at = 8; at + 2 * step <= r.size; at += 2 * step) {
        int dx, dy;
        if (step == 1) {
            dx = static_cast<int8_t>(r.data[at]);
            dy = static_cast<int8_t>(r.data[at + 1]);
        } else {
            dx = static_cast<int16_t>(uint16_t(r.data[at]) | (uint16_t(r.data[at + 1]) << 8));
            dy = static_cast<int16_t>(uint16_t(r.data[at + 2]) | (uint16_t(r.data[at + 3]) << 8));
        }
        // Added as unsigned so that a sum beyond 32 bits wraps; signed overflow would be
        // undefined.
        x = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(dx));
        y = static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(dy));
        out.push_back(x);
        out.push_back(y);
    }
    return out;
}
