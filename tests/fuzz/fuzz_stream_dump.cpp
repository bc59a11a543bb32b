// Fuzz target of the tests' layout stream dumper: each input is split into records and
// dumped as text; the same bytes must give the same dump twice, and the records must lie
// within the bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/stream_dump.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    StreamParse a = streamParse(bytes);
    StreamParse b = streamParse(bytes);
    if (a.endOffset > size || a.endOffset + a.trailing > size) vtfuzz::fail("records beyond the bytes");
    for (const StreamRecord &r : a.records) {
        if (r.offset + 4 + r.data.size() > size) vtfuzz::fail("a record beyond the bytes");
        streamPoints(r);
        streamText(r);
        streamReals(r);
    }
    std::string dumpA = streamDumpText(a), dumpB = streamDumpText(b);
    if (a.ok != b.ok || a.error != b.error || dumpA != dumpB)
        vtfuzz::fail("two parses of the same bytes differ");
    streamDumpText(a, true);
    return 0;
}
