// molvek: the Gerber concatenation library. Ordinal 1 joins the files of a list into the
// file named on the list's first line.
#pragma once

#include <cstdint>

// (window, argument count, {library path, ["-u",] "-f", list path, null}): 0 written; 1 bad
// arguments; 2 list unreadable or without inputs; 3 an input unreadable or the output
// itself; 4 the output not written.
extern "C" int32_t molvek_ordinal_1(int32_t window, int32_t argc, char **argv);
