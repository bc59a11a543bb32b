// The plot library's reader of the intermediate plot stream: the file split into records, and
// the values of a record (16- and 32-bit integers, excess-64 reals, texts, point lists in
// their three forms).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Record types the renderer looks at.
constexpr int BRM_UNITS = 3;
constexpr int BRM_ENDLIB = 4;
constexpr int BRM_BGNSTR = 5;
constexpr int BRM_ENDSTR = 7;
constexpr int BRM_BOUNDARY = 8;
constexpr int BRM_PATH = 9;
constexpr int BRM_LAYER = 13;
constexpr int BRM_DATATYPE = 14;
constexpr int BRM_WIDTH = 15;
constexpr int BRM_XY = 16;
constexpr int BRM_ENDEL = 17;
constexpr int BRM_STRING = 25;
constexpr int BRM_MAG = 27;
constexpr int BRM_ANGLE = 28;
constexpr int BRM_UINTEGER = 29;
constexpr int BRM_PATHTYPE = 33;
constexpr int BRM_PROPATTR = 43;
constexpr int BRM_CIRCLE = 128;
constexpr int BRM_ARC = 129;
constexpr int BRM_PROPERTY = 132;
constexpr int BRM_INT32VALUES = 135;
constexpr int BRM_XYDELTA8 = 140;
constexpr int BRM_XYDELTA16 = 141;

// Two points of a list that stand for the break between two contours of one boundary.
constexpr int32_t BRM_SEPARATOR_X = 0x7FFFFFFF;
constexpr int32_t BRM_SEPARATOR_Y = static_cast<int32_t>(0x80000001u);

struct BrmRecord {
    int type = 0;
    int dataType = 0;
    const uint8_t *data = nullptr;  // payload
    int size = 0;                   // payload bytes
};

// The records up to and including ENDLIB. False when the bytes end inside a record or a
// header is impossible; the records before it are kept.
bool brmSplitRecords(const std::vector<uint8_t> &bytes, std::vector<BrmRecord> *records);

int brmInt16(const BrmRecord &r, int index = 0);
int32_t brmInt32(const BrmRecord &r, int index = 0);
double brmReal(const BrmRecord &r, int index = 0);
std::string brmText(const BrmRecord &r);
// The points (x, y, x, y, ...) of an XY, XYDELTA8 or XYDELTA16 record; empty for others.
std::vector<int32_t> brmPoints(const BrmRecord &r);
