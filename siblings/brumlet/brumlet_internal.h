// What the files of the plot library share: the settings file in use, reads and writes of
// single settings, and small file operations.
#pragma once

#include <string>
#include <vector>

// The settings file named by the last call (the default file before any).
const char *brmCfgPath();
void brmUseCfg(const char *cfgPath);
// A setting as text; the fallback when it is missing.
std::string brmGet(const char *section, const char *key, const char *fallback);
bool brmPut(const char *section, const char *key, const char *value);

// The whole file; false when it cannot be read.
bool brmReadFile(const char *path, std::vector<unsigned char> *bytes);
// Appends bytes at the end of the file (created when missing); false on any failure.
bool brmAppendFile(const char *path, const std::vector<unsigned char> &bytes);
