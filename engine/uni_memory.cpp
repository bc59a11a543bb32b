// The count of the bytes the translation holds under its bound (see uni_memory.h).
#include "engine/uni_memory.h"

#include <algorithm>

#include "platform/sys/memory.h"

namespace {

size_t gUniMemoryInUse = 0;

}  // namespace

bool uniTakeMemory(size_t bytes)
{
    const size_t limit = sysMemoryLimit();
    if (limit && bytes > limit - std::min(gUniMemoryInUse, limit)) return false;
    gUniMemoryInUse += bytes;
    return true;
}

void uniGiveMemory(size_t bytes) { gUniMemoryInUse -= std::min(gUniMemoryInUse, bytes); }

size_t uniMemoryInUse() { return gUniMemoryInUse; }
