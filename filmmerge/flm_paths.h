// Path helpers of the film merge tool over std::string: the shared path routines of
// common/helpers.h with their output buffers sized from the input, so that each caller
// holds its paths as strings and no routine writes past a buffer of its own.
#pragma once

#include <string>

// The directory of the path (without its last separator).
std::string flmDirOf(const std::string &path);
// The file name of the path.
std::string flmNameOf(const std::string &path);
// dir, separator, name (pathJoin).
std::string flmJoinPath(const std::string &dir, const std::string &name);
// The path with its extension replaced (pathReplaceExt, letter case rule included).
std::string flmReplaceExt(const std::string &path, const std::string &ext);
