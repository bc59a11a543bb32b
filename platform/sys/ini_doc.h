// In-memory form of one INI file, shared by the profile functions and the registry store.
// Every line of the file is kept as it was read so that a rewrite changes only the lines
// that were set or deleted; the rest (comments, odd lines, order, blank lines) survives.
// Each operation loads the file (a parse is reused unread while the file is unchanged since long enough
// that a change would show in its times, or after a read of the same bytes), and writers save it at
// once through a temporary file renamed over the original, unless it holds those bytes already.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class IniLineKind { Other, Section, Key };

struct IniLine {
    std::string text;  // the line as read or as written, without its line end
    IniLineKind kind = IniLineKind::Other;
    std::string name;   // section name or key, blanks trimmed
    std::string value;  // key lines: the value, blanks trimmed, quotes kept
};

struct IniDoc {
    std::vector<IniLine> lines;
    bool exists = false;  // the file was there when loaded
};

// Resolves a profile file name: fixed "c:\NAME" locations and names without a directory go
// to the settings directory; other paths stay.
std::string iniResolvePath(const char *fileName);

// Profile files are small: a file beyond this is not read (a read error), so that a huge
// file named as a job or settings file takes neither time nor memory without bound.
constexpr size_t INI_MAX_FILE_BYTES = 16u << 20;

// Reads `path` (missing file: empty document, exists = false). False on a read error and for
// a file beyond INI_MAX_FILE_BYTES (the document is then empty).
bool iniLoad(const std::string &path, IniDoc &doc);
// Writes the document atomically with CR LF line ends. False on failure (the old file
// stays as it was).
bool iniSave(const std::string &path, const IniDoc &doc);
// The lines of a file's bytes (either line end), and the bytes iniSave writes for a document.
void iniParse(const std::string &data, IniDoc &doc);
std::string iniText(const IniDoc &doc);

// Section and key names compare without case.
bool iniNameEqual(const std::string &a, const std::string &b);
// Index of the first line of the section's body for each header named `section`.
std::vector<size_t> iniFindSections(const IniDoc &doc, const std::string &section);
// One past the last line of the section whose header is at `header`.
size_t iniSectionEnd(const IniDoc &doc, size_t header);
// Line index of the first key `key` in the sections named `section`, or npos.
size_t iniFindKey(const IniDoc &doc, const std::string &section, const std::string &key);
// Section names in file order, each once (first spelling).
std::vector<std::string> iniSectionNames(const IniDoc &doc);
// Keys of the sections named `section` in file order, each once (first spelling).
std::vector<std::string> iniKeyNames(const IniDoc &doc, const std::string &section);
// A value as a caller reads it: one pair of surrounding quotes ('"' or '\'') removed.
std::string iniUnquote(const std::string &value);

// Sets (creating the section when missing) or replaces the first occurrence of the key.
void iniSetKey(IniDoc &doc, const std::string &section, const std::string &key, const std::string &value);
// Removes every occurrence of the key in the sections named `section`; true when found.
bool iniDeleteKey(IniDoc &doc, const std::string &section, const std::string &key);
// Removes every section named `section` with its lines; true when found.
bool iniDeleteSection(IniDoc &doc, const std::string &section);
// Adds an empty section when none of that name exists; true when it was added.
bool iniEnsureSection(IniDoc &doc, const std::string &section);
