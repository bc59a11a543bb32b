// Fuzz target of the scan's readerClean, with which zentrap leaves out the shared reader's
// pass over a file: whenever the scan sets it, the reader's pass over the same bytes must
// find no fault.
#include <cstdint>
#include <string>

#include "siblings/zentrap/zentrap.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    ZtFileScan scan;
    scan.path = vtfuzz::writeInput("input.gbr", data, size);
    if (scan.path.empty()) vtfuzz::fail("the input cannot be written");
    std::string error, fault;
    if (!ztScanData(bytes, &scan, &error) || !ztReaderPassNeedless(scan)) return 0;
    if (!ztReaderFault(scan.path, nullptr, &fault)) vtfuzz::fail("the reader's pass did not run to its end");
    if (!fault.empty()) vtfuzz::fail("readerClean is set on a file the reader finds faulty");
    return 0;
}
