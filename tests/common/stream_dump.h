// Test-side reader of layout stream files: splits a file into its records, decodes values
// (16/32-bit integers, excess-64 reals, texts, the three point-list forms) and prints a
// one-line-per-record text dump. Independent of the writer, so tests check bytes against
// the format rather than against the writer's own helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct StreamRecord {
    size_t offset = 0;  // byte offset of the header in the file
    int length = 0;     // from the header, 4 header bytes included
    int type = 0;
    int dataType = 0;
    std::vector<uint8_t> data;  // payload (length - 4 bytes)
};

struct StreamParse {
    bool ok = false;
    std::string error;
    std::vector<StreamRecord> records;
    size_t endOffset = 0;      // offset just behind the last record read
    size_t trailing = 0;       // bytes behind it
    bool trailingZero = true;  // whether they are all zero
};

// Reads the whole file; empty when it cannot be read.
std::vector<uint8_t> streamReadFile(const std::string &path);
// Records up to and including ENDLIB (or to the end of the bytes).
StreamParse streamParse(const std::vector<uint8_t> &bytes);

int16_t streamInt16(const uint8_t *p, bool hostOrder = false);
int32_t streamInt32(const uint8_t *p, bool hostOrder = false);
int32_t streamLe32(const uint8_t *p);
double streamReal8(const uint8_t *p);

std::vector<int> streamInt16s(const StreamRecord &r, bool hostOrder = false);
std::vector<int32_t> streamInt32s(const StreamRecord &r, bool hostOrder = false);
std::vector<double> streamReals(const StreamRecord &r);
std::string streamText(const StreamRecord &r);  // without the pad byte
// Absolute coordinates (x, y, x, y, ...) of an XY, XYDELTA8 or XYDELTA16 record.
std::vector<int32_t> streamPoints(const StreamRecord &r, bool hostOrder = false);

std::string streamRecordName(int type);
// "NAME value value ..." per record, records joined by newlines.
std::string streamDumpRecord(const StreamRecord &r, bool hostOrder = false);
std::string streamDumpText(const StreamParse &parse, bool hostOrder = false);
// Record types in file order.
std::vector<int> streamTypes(const StreamParse &parse);
