// In-memory INI file: the job file is read once into an image of sections and keys; a
// rewrite walks the image through a filter into a new file that then replaces the old one.
#include "filmmerge/flm_ini.h"

#include <cctype>
#include <cstring>

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"

namespace {

// A file beyond the image's tables is refused whole, and the user is told why.
void refuseTooLarge(const char *path, const char *what, int limit)
{
    std::string text =
        std::string(path) + ": more than " + std::to_string(limit) + " " + what + "; the file is not read.";
    MessageBoxA(HWND(), text.c_str(), "", MB_OK | MB_ICONEXCLAMATION);
}

bool isGraphic(unsigned char c) { return c < 128 && std::isgraph(c); }

// Lines are split at LF and trimmed of non-graphic characters at both ends (CR included),
// so both line ends read the same; a line is never cut.
bool loadLines(FileStream *fs, std::vector<std::string> *lines)
{
    std::string text;
    char chunk[16384];
    for (;;) {
        DWORD got = fsRead(fs, chunk, sizeof chunk);
        if (got == 0) break;
        text.append(chunk, got);
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t a = start, b = end;
        while (a < b && !isGraphic(static_cast<unsigned char>(text[a]))) a++;
        while (b > a && !isGraphic(static_cast<unsigned char>(text[b - 1]))) b--;
        lines->emplace_back(text, a, b - a);
        start = end + 1;
    }
    return true;
}

bool writeLine(FileStream *fs, const std::string &line)
{
    std::string out = line + "\r\n";
    return fsWrite(fs, out.data(), static_cast<DWORD>(out.size())) == out.size();
}

}  // namespace

IniImage *flmIniLoad(const char *path)
{
    if (!path) return nullptr;
    FileStream *fs = fsOpen(path, "rb");
    if (!fs) return nullptr;
    std::vector<std::string> lines;
    loadLines(fs, &lines);
    auto *image = new IniImage;
    image->source = fs;
    bool keysAccepted = false;
    for (const std::string &line : lines) {
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (static_cast<int>(image->sections.size()) >= FLM_INI_MAX_SECTIONS) {
                flmIniFree(image);  // no room: refuse rather than lose sections silently
                refuseTooLarge(path, "sections", FLM_INI_MAX_SECTIONS);
                return nullptr;
            }
            image->sections.push_back(
                {line.substr(1, line.size() - 2), static_cast<int>(image->keys.size()), 0});
            keysAccepted = true;
        } else if (keysAccepted) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            if (static_cast<int>(image->keys.size()) >= FLM_INI_MAX_KEYS) {
                flmIniFree(image);
                refuseTooLarge(path, "keys", FLM_INI_MAX_KEYS);
                return nullptr;
            }
            image->keys.push_back({line.substr(0, eq), line.substr(eq + 1)});
            image->sections.back().keyCount++;
        }
    }
    return image;
}

std::string flmIniGet(const char *section, const char *key, const char *def, const IniImage *image)
{
    std::string out = def ? def : "";
    if (!image || !section || !key) return out;
    for (const IniSection &s : image->sections) {
        if (s.name != section) continue;
        for (int k = s.firstKey; k < s.firstKey + s.keyCount; k++) {
            if (image->keys[k].name == key) return image->keys[k].value;
        }
        return out;  // only the first section of a name counts
    }
    return out;
}

void flmIniGet(const char *section, const char *key, const char *def, char *out, size_t size,
               const IniImage *image)
{
    if (!out || size == 0) return;
    std::string value = flmIniGet(section, key, def, image);
    size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

int flmIniRewrite(const char *path, IniImage *image, FlmIniFilter filter)
{
    if (!image) return FLM_INI_REWRITE_OK;
    if (!path || !*path || !filter) return FLM_INI_REWRITE_CANNOT_CREATE;
    // The new file sits beside the old one under the old name with its last character '~';
    // a name that already ends in '~' gets one more, so the new file never is the old one.
    // It is created exclusively: a file of that name (a backup of the user's) is left alone
    // and a number is added instead.
    std::string base = path;
    if (base.back() == '~') base += '~';
    else base.back() = '~';
    std::string newPath = base;
    FileStream *out = nullptr;
    for (int n = 1; n <= 100 && !out; n++) {
        out = fsOpen(newPath.c_str(), "wbx");
        if (!out && GetLastError() != ERROR_FILE_EXISTS) break;
        if (!out) newPath = base + std::to_string(n);
    }
    if (!out) return FLM_INI_REWRITE_CANNOT_CREATE;

    bool ok = true;
    filter(nullptr, nullptr, nullptr);
    std::string text;
    for (const IniSection &s : image->sections) {
        if (!filter(s.name.c_str(), nullptr, nullptr)) continue;
        ok = ok && writeLine(out, "[" + s.name + "]");
        for (int k = s.firstKey; k < s.firstKey + s.keyCount; k++) {
            text = image->keys[k].value;
            if (filter(s.name.c_str(), image->keys[k].name.c_str(), &text))
                ok = ok && writeLine(out, image->keys[k].name + "=" + text);
        }
        for (text.clear(); filter(s.name.c_str(), nullptr, &text); text.clear())
            ok = ok && writeLine(out, text);
        ok = ok && writeLine(out, "");
    }
    for (text.clear(); filter(nullptr, nullptr, &text); text.clear()) ok = ok && writeLine(out, text);

    if (fsClose(out) != 0) ok = false;
    // One rename replaces the job: it is either the old file or the whole new one.
    if (!ok || !MoveFileExA(newPath.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(newPath.c_str());
        return FLM_INI_REWRITE_WRITE_FAILED;
    }
    flmIniFree(image);
    return FLM_INI_REWRITE_OK;
}

DWORD flmIniFree(IniImage *image)
{
    if (!image) return 0;
    DWORD result = image->source ? fsClose(image->source) : 0;
    delete image;
    return result;
}
