// The C runtime's text mode as Windows has it, for the files the programs open with "rt",
// "wt", "w+t", "a+t" and the like: every LF written is stored as CR LF, and CR LF read
// comes back as LF (a lone CR stays as it is). Positions (ftell, fseek) are byte
// positions in the file. A mode with 'b', or without 't', opens the file untranslated.
#pragma once

#include <cstdio>

// fopen with those semantics; null (errno set) when the file cannot be opened.
FILE *sysFopenText(const char *path, const char *mode);
