// Test-only dump of the Gerber reader's command stream: one line per command with every
// field a caller reads, so that a whole file's reading can be compared with a golden text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct GerberDumpOptions {
    // Called after gbrResetSettings and before the first gbrOpen (format, units ...).
    std::function<void()> setup;
    // Byte ranges [start, end) read one after the other; empty: the whole file.
    std::vector<std::pair<int64_t, int64_t>> sections;
    bool crBlockEnd = false;  // gbrUseCrBlockEnd after opening
    int maxCommands = 100000;
};

// One line for the reader's current command (result code first).
std::string gerberDumpCommand(int result);
// Opens, scans and reads the file to its end; the dump text (or "open <code>").
std::string gerberDumpFile(const std::string &path, const GerberDumpOptions &options = {});
// Escapes control bytes so that block texts stay on one line.
std::string gerberEscape(const char *text, size_t length);
