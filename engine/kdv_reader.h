// The engine's stream reader: reads the records the KDV writer produces, from an open C
// stream or from a caller's memory block (its data part, then the spill file named at its
// end), decoding each record's data by data type into fixed value buffers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/sys/wintypes.h"

namespace kdv {

constexpr int GDSR_BUFFER_SIZE = 65536;
constexpr int GDSR_MAX_TEXT = 513;
constexpr int GDSR_MAX_INT16 = 16;
constexpr int GDSR_MAX_INT32 = 65536;
constexpr int GDSR_MAX_REALS = 4;
constexpr int GDSR_MAX_BITS = 4;
constexpr int GDSR_MEMORY_RESERVE = 256;  // the block's tail that names the spill file

struct GdsReader {
    bool ready = false;
    std::vector<uint8_t> buffer;  // GDSR_BUFFER_SIZE read buffer for the file
    int position = 0;             // in the buffer read from
    int remaining = 0;            // bytes after position
    bool readingBlock = false;    // the buffer read from is the memory block
    FILE *file = nullptr;
    bool ownsFile = false;  // the spill file a memory block named: the reader closes it
    HGLOBAL block;
    uint8_t *blockData = nullptr;  // while the block is the source
    long long blockLength = 0;     // block size - 256; 0 for a file source
    long long offset = 0;          // of the next byte in the source stream
    long long total = 0;
    int memoryValue = 0;
    // Value buffers of the last record.
    char text[GDSR_MAX_TEXT + 1] = {};
    int16_t int16s[GDSR_MAX_INT16] = {};
    std::vector<int32_t> int32s;  // GDSR_MAX_INT32 values
    double reals[GDSR_MAX_REALS] = {};
    uint16_t bits[GDSR_MAX_BITS] = {};
    int count = 0;
    int dataType = 0;
};

extern GdsReader gGdsReader;

int gdsrInit();
void gdsrFree();
int gdsrOpenFile(FILE *file);
int gdsrOpenMemory(HGLOBAL block, long long size);
int gdsrReadRecord();
int gdsrRead(void *destination, long long count);
int gdsrSkip(long long count);
int gdsrReadReals(int size, long long *remaining);
void gdsrSeek(long long offset);
long long gdsrTell();
int gdsrMemoryValue(int number);
inline int gdsrZero() { return 0; }
inline double gdsrOne() { return 1.0; }

}  // namespace kdv
