// Path helpers of the film merge tool: the shared path routines behind std::string.
#include "filmmerge/flm_paths.h"

#include <cstring>

#include "common/helpers.h"

namespace {

// A buffer for a routine's output: the length of its inputs, a separator and the end.
std::string flmOutBuffer(size_t length) { return std::string(length + 2, '\0'); }

std::string flmTrimmed(std::string text)
{
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace

std::string flmDirOf(const std::string &path)
{
    std::string dir = flmOutBuffer(path.size());
    pathSplit(path.c_str(), dir.data(), nullptr);
    return flmTrimmed(std::move(dir));
}

std::string flmNameOf(const std::string &path)
{
    std::string name = flmOutBuffer(path.size());
    pathSplit(path.c_str(), nullptr, name.data());
    return flmTrimmed(std::move(name));
}

std::string flmJoinPath(const std::string &dir, const std::string &name)
{
    std::string out = flmOutBuffer(dir.size() + name.size());
    pathJoin(out.data(), dir.c_str(), name.c_str());
    return flmTrimmed(std::move(out));
}

std::string flmReplaceExt(const std::string &path, const std::string &ext)
{
    std::string out = flmOutBuffer(path.size() + ext.size());
    pathReplaceExt(out.data(), path.c_str(), ext.c_str());
    return flmTrimmed(std::move(out));
}
