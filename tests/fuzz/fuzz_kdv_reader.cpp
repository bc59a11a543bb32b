// Fuzz target of the engine's stream reader: each input is read to its end three ways: from
// a file, from a memory block (naming an empty spill file, so that a skip past the end
// positions a file as it does in the first way), and from a memory block holding its first
// part whose tail names a spill file with the rest. All three must give the same records.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/kdv_reader.h"
#include "platform/sys/memory.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Reads records until the reader stops; the digest of every record's decoded values.
uint64_t readRecords(size_t size)
{
    const kdv::GdsReader &r = kdv::gGdsReader;
    vtfuzz::Digest d;
    int type;
    size_t records = 0;
    while ((type = kdv::gdsrReadRecord()) >= 0) {
        if (++records > size / 4 + 1) vtfuzz::fail("more records than the bytes hold");
        if (r.count < 0) vtfuzz::fail("a negative value count");
        d.value(type);
        d.value(r.dataType);
        d.value(r.count);
        switch (r.dataType) {
        case 1:
            d.add(r.bits, sizeof(uint16_t) * std::min(r.count, kdv::GDSR_MAX_BITS));
            break;
        case 2:
            d.add(r.int16s, sizeof(int16_t) * std::min(r.count, kdv::GDSR_MAX_INT16));
            break;
        case 3:
            d.add(r.int32s.data(), sizeof(int32_t) * std::min(r.count, kdv::GDSR_MAX_INT32));
            break;
        case 4:
        case 5:
            d.add(r.reals, sizeof(double) * std::min(r.count, kdv::GDSR_MAX_REALS));
            break;
        case 6:
            d.add(r.text, std::min(r.count, kdv::GDSR_MAX_TEXT));
            break;
        default:
            break;
        }
    }
    d.value(type);
    return d.h;
}

// The first `head` bytes in a memory block, the spill file (when named) after them.
uint64_t readFromMemory(const uint8_t *data, size_t size, size_t head, const std::string &spill)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, head + kdv::GDSR_MEMORY_RESERVE);
    if (!block) return 0;
    {
        GlobalLockGuard lock(block);
        uint8_t *p = lock.get<uint8_t>();
        std::memcpy(p, data, head);
        if (!spill.empty())
            std::snprintf(reinterpret_cast<char *>(p + head), kdv::GDSR_MEMORY_RESERVE, "%s", spill.c_str());
    }
    uint64_t h = 0;
    if (kdv::gdsrOpenMemory(block, (long long)(head + kdv::GDSR_MEMORY_RESERVE)) == 0) h = readRecords(size);
    kdv::gdsrFree();
    kdv::gdsrInit();
    GlobalFree(block);
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (kdv::gdsrInit() != 0) return 0;
    std::string path = vtfuzz::writeInput("input.kdv", data, size);
    if (path.empty()) return 0;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    kdv::gdsrOpenFile(f);
    uint64_t fromFile = readRecords(size);
    std::fclose(f);
    kdv::gdsrFree();
    kdv::gdsrInit();

    std::string empty = vtfuzz::writeInput("empty.kdv", data, 0);
    if (!empty.empty() && empty.size() < size_t(kdv::GDSR_MEMORY_RESERVE) &&
        readFromMemory(data, size, size, empty) != fromFile)
        vtfuzz::fail("a memory block reads otherwise than the file");
    size_t head = size / 2;
    std::string spill = vtfuzz::writeInput("spill.kdv", data + head, size - head);
    if (!spill.empty() && spill.size() < size_t(kdv::GDSR_MEMORY_RESERVE) &&
        readFromMemory(data, size, head, spill) != fromFile)
        vtfuzz::fail("a memory block with a spill file reads otherwise than the file");
    unlink(path.c_str());
    unlink(spill.c_str());
    return 0;
}
