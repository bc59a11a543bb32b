// In-memory INI file of the film merge tool: a job file read once, looked up by section and
// key, and written anew through a filter that drops, replaces and adds lines.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "common/filestream.h"

constexpr int FLM_INI_MAX_SECTIONS = 8192;
constexpr int FLM_INI_MAX_KEYS = 8192;

struct IniSection {
    std::string name;
    int firstKey;
    int keyCount;
};

struct IniKey {
    std::string name;
    std::string value;
};

struct IniImage {
    FileStream *source = nullptr;  // stays open until the image is freed
    std::vector<IniSection> sections;
    std::vector<IniKey> keys;  // numbered over the whole file: a section's keys are one run
};

// The filter's questions (see flmIniRewrite): (0,0,0) start; (s,0,0) keep section s?;
// (s,k,&value) keep key k (value may be changed)?; (s,0,&line) a further line after the
// keys of s?; (0,0,&line) a further line at the end? Nonzero: yes.
using FlmIniFilter = int (*)(const char *section, const char *key, std::string *text);

// Results of flmIniRewrite.
constexpr int FLM_INI_REWRITE_OK = 0;
constexpr int FLM_INI_REWRITE_CANNOT_CREATE = -1;
constexpr int FLM_INI_REWRITE_WRITE_FAILED = -2;

// The image of a file, or null when it cannot be opened, read or has more sections or keys
// than the tables hold.
IniImage *flmIniLoad(const char *path);
// The value (else the default, else empty) into out, at most size - 1 characters.
void flmIniGet(const char *section, const char *key, const char *def, char *out, size_t size,
               const IniImage *image);
// The same, whole.
std::string flmIniGet(const char *section, const char *key, const char *def, const IniImage *image);
// Writes the file anew: 0 written (the image is freed), 0 with nothing done for no image,
// -1 when the new file cannot be created, -2 when writing or replacing failed (the old file
// and the image stay as they were in both failure cases).
int flmIniRewrite(const char *path, IniImage *image, FlmIniFilter filter);
// Closes the source stream and frees the image; the close result (0 for no image).
DWORD flmIniFree(IniImage *image);
