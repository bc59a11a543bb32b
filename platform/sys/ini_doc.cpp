// INI file parsing, editing and atomic rewriting for the profile and registry functions.
#include "platform/sys/ini_doc.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "platform/sys/files.h"
#include "platform/sys/settings_dir.h"

namespace {

bool iniIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string iniTrim(const std::string &s)
{
    size_t b = 0, e = s.size();
    while (b < e && iniIsBlank(s[b])) ++b;
    while (e > b && iniIsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

IniLine iniParseLine(std::string text)
{
    IniLine line;
    line.text = std::move(text);
    std::string t = iniTrim(line.text);
    if (!t.empty() && t[0] == '[') {
        line.kind = IniLineKind::Section;
        size_t close = t.rfind(']');
        line.name = iniTrim(close == std::string::npos || close == 0 ? t.substr(1) : t.substr(1, close - 1));
        return line;
    }
    size_t eq = t.find('=');
    // "=value" has no key name and cannot be listed or asked for: not a key.
    if (eq != std::string::npos && !iniTrim(t.substr(0, eq)).empty()) {
        line.kind = IniLineKind::Key;
        line.name = iniTrim(t.substr(0, eq));
        line.value = iniTrim(t.substr(eq + 1));
    }
    return line;
}

IniLine iniMakeKeyLine(const std::string &key, const std::string &value)
{
    IniLine line;
    line.kind = IniLineKind::Key;
    line.name = key;
    line.value = iniTrim(value);
    line.text = key + "=" + value;
    return line;
}

IniLine iniMakeSectionLine(const std::string &section)
{
    IniLine line;
    line.kind = IniLineKind::Section;
    line.name = section;
    line.text = "[" + section + "]";
    return line;
}

// The last parse of each recently read or written file, with the bytes it was made from, so
// that a program reading its settings key by key parses the file once. A parse is used
// without reading the file again only while the file's identity, size and times are what
// they were and its last change was older than the margin when it was read: a file rewritten
// in place within one tick of the file system's clock could keep its size and times. A file
// that recent is read again at each call, and its parse is reused when the bytes are the same.
struct IniCacheEntry {
    std::string path;
    struct stat st;
    bool settled = false;  // st known, and its last change older than the margin when read
    std::string bytes;
    IniDoc doc;
};
constexpr size_t INI_CACHE_FILES = 8;
constexpr int64_t INI_CACHE_MARGIN_NS = 20'000'000;
std::mutex gIniCacheLock;
std::vector<IniCacheEntry> gIniCache;

int64_t iniNs(const timespec &t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

bool iniSameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           iniNs(a.st_mtim) == iniNs(b.st_mtim) && iniNs(a.st_ctim) == iniNs(b.st_ctim);
}

bool iniSettled(const struct stat &st)
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    const int64_t last = std::max(iniNs(st.st_mtim), iniNs(st.st_ctim));
    return iniNs(now) - last > INI_CACHE_MARGIN_NS;
}

IniCacheEntry *iniCacheEntry(const std::string &path)
{
    for (IniCacheEntry &e : gIniCache)
        if (e.path == path) return &e;
    return nullptr;
}

// The kept parse when the file cannot have changed since it was read.
bool iniCacheFind(const std::string &path, IniDoc &doc)
{
    {
        std::lock_guard<std::mutex> hold(gIniCacheLock);
        const IniCacheEntry *e = iniCacheEntry(path);
        if (!e || !e->settled) return false;  // the file is read in any case: no stat first
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> hold(gIniCacheLock);
    const IniCacheEntry *e = iniCacheEntry(path);
    if (!e || !e->settled || !iniSameFile(e->st, st)) return false;
    doc = e->doc;
    return true;
}

// The kept parse of these bytes, when the entry of path was made from the same bytes.
bool iniCacheReuse(const std::string &path, const std::string &bytes, IniDoc &doc)
{
    std::lock_guard<std::mutex> hold(gIniCacheLock);
    const IniCacheEntry *e = iniCacheEntry(path);
    if (!e || e->bytes != bytes) return false;
    const bool exists = doc.exists;
    doc = e->doc;
    doc.exists = exists;
    return true;
}

void iniCacheForget(const std::string &path)
{
    std::lock_guard<std::mutex> hold(gIniCacheLock);
    for (size_t i = 0; i < gIniCache.size(); ++i)
        if (gIniCache[i].path == path) {
            gIniCache.erase(gIniCache.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Keeps the parse of bytes; st (when given) is the file's state before they were read.
void iniCacheKeep(const std::string &path, const struct stat *st, std::string bytes, const IniDoc &doc)
{
    std::lock_guard<std::mutex> hold(gIniCacheLock);
    IniCacheEntry *e = iniCacheEntry(path);
    if (!e) {
        if (gIniCache.size() >= INI_CACHE_FILES) gIniCache.erase(gIniCache.begin());
        gIniCache.push_back(IniCacheEntry{path, {}, false, {}, {}});
        e = &gIniCache.back();
    }
    e->settled = st && iniSettled(*st);
    if (st) e->st = *st;
    if (e->bytes != bytes) {
        e->bytes = std::move(bytes);
        e->doc = doc;
    }
}

// Reads an open file to its end into data, about size bytes; false on a read error or past
// INI_MAX_FILE_BYTES (*tooLarge).
bool iniReadAll(int fd, off_t size, std::string &data, bool *tooLarge)
{
    data.clear();
    // One read takes a file that kept its size; the next one meets the end.
    size_t want = size > 0 && size_t(size) <= INI_MAX_FILE_BYTES ? size_t(size) + 1 : 8192;
    std::vector<char> buf(want);
    for (;;) {
        ssize_t n = read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        data.append(buf.data(), size_t(n));
        if (data.size() > INI_MAX_FILE_BYTES) {
            *tooLarge = true;
            return false;
        }
    }
}

// The current bytes of a file, when it can be read whole.
bool iniReadBytes(const std::string &path, std::string &data)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool tooLarge = false;
    bool ok = fstat(fd, &st) == 0 && iniReadAll(fd, st.st_size, data, &tooLarge);
    close(fd);
    return ok;
}

}  // namespace

std::string iniResolvePath(const char *fileName)
{
    if (!fileName || !*fileName) return std::string();
    std::string path = sysMapFixedPath(fileName);
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos)
        path = sysSettingsDir() + "/" + path;
    return path;
}

bool iniNameEqual(const std::string &a, const std::string &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool iniLoad(const std::string &path, IniDoc &doc)
{
    doc = IniDoc();
    if (path.empty()) return true;
    if (iniCacheFind(path, doc)) return true;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        iniCacheForget(path);
        return why == ENOENT || why == ENOTDIR;
    }
    doc.exists = true;
    // The file's state before its bytes are read: a change during the read shows later.
    struct stat st;
    const bool known = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string data;
    bool tooLarge = false;
    bool ok = iniReadAll(fd, known ? st.st_size : 0, data, &tooLarge);
    close(fd);
    if (tooLarge || !ok || !known) iniCacheForget(path);
    if (tooLarge) {
        doc.lines.clear();
        return false;
    }
    if (ok && known && iniCacheReuse(path, data, doc)) {
        iniCacheKeep(path, &st, std::move(data), doc);
        return true;
    }
    iniParse(data, doc);
    if (ok && known) iniCacheKeep(path, &st, std::move(data), doc);
    return ok;
}

void iniParse(const std::string &data, IniDoc &doc)
{
    doc.lines.clear();
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        size_t end = nl == std::string::npos ? data.size() : nl;
        size_t textEnd = end;
        if (textEnd > start && data[textEnd - 1] == '\r') --textEnd;
        doc.lines.push_back(iniParseLine(data.substr(start, textEnd - start)));
        start = nl == std::string::npos ? data.size() : nl + 1;
    }
}

std::string iniText(const IniDoc &doc)
{
    std::string data;
    for (const IniLine &line : doc.lines) {
        data += line.text;
        data += "\r\n";
    }
    return data;
}

bool iniSave(const std::string &path, const IniDoc &doc)
{
    if (path.empty()) return false;
    std::string text = iniText(doc);
    // A file that holds these bytes already is left as it is.
    std::string current;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == off_t(text.size()) &&
        iniReadBytes(path, current) && current == text)
        return true;
    iniCacheForget(path);
    if (sysReplaceFile(path.c_str(), text) != 0) return false;
    // What a read of the written bytes gives; checked against the file at the next read.
    IniDoc written;
    iniParse(text, written);
    written.exists = true;
    iniCacheKeep(path, nullptr, std::move(text), written);
    return true;
}

std::vector<size_t> iniFindSections(const IniDoc &doc, const std::string &section)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < doc.lines.size(); ++i)
        if (doc.lines[i].kind == IniLineKind::Section && iniNameEqual(doc.lines[i].name, section))
            out.push_back(i);
    return out;
}

size_t iniSectionEnd(const IniDoc &doc, size_t header)
{
    size_t i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != IniLineKind::Section) ++i;
    return i;
}

size_t iniFindKey(const IniDoc &doc, const std::string &section, const std::string &key)
{
    for (size_t h : iniFindSections(doc, section)) {
        size_t end = iniSectionEnd(doc, h);
        for (size_t i = h + 1; i < end; ++i)
            if (doc.lines[i].kind == IniLineKind::Key && iniNameEqual(doc.lines[i].name, key)) return i;
    }
    return std::string::npos;
}

std::vector<std::string> iniSectionNames(const IniDoc &doc)
{
    std::vector<std::string> out;
    for (const IniLine &line : doc.lines) {
        if (line.kind != IniLineKind::Section) continue;
        bool seen = false;
        for (const std::string &s : out) seen = seen || iniNameEqual(s, line.name);
        if (!seen) out.push_back(line.name);
    }
    return out;
}

std::vector<std::string> iniKeyNames(const IniDoc &doc, const std::string &section)
{
    std::vector<std::string> out;
    for (size_t h : iniFindSections(doc, section)) {
        size_t end = iniSectionEnd(doc, h);
        for (size_t i = h + 1; i < end; ++i) {
            if (doc.lines[i].kind != IniLineKind::Key) continue;
            bool seen = false;
            for (const std::string &k : out) seen = seen || iniNameEqual(k, doc.lines[i].name);
            if (!seen) out.push_back(doc.lines[i].name);
        }
    }
    return out;
}

std::string iniUnquote(const std::string &value)
{
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

void iniSetKey(IniDoc &doc, const std::string &section, const std::string &key, const std::string &value)
{
    size_t at = iniFindKey(doc, section, key);
    if (at != std::string::npos) {
        std::string spelling = doc.lines[at].name;
        doc.lines[at] = iniMakeKeyLine(spelling, value);
        return;
    }
    iniEnsureSection(doc, section);
    size_t header = iniFindSections(doc, section).front();
    size_t end = iniSectionEnd(doc, header);
    // After the section's last key, so trailing blank lines and comments stay below it.
    size_t insert = header + 1;
    for (size_t i = header + 1; i < end; ++i)
        if (doc.lines[i].kind == IniLineKind::Key) insert = i + 1;
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(insert), iniMakeKeyLine(key, value));
}

bool iniDeleteKey(IniDoc &doc, const std::string &section, const std::string &key)
{
    bool found = false;
    size_t at;
    while ((at = iniFindKey(doc, section, key)) != std::string::npos) {
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(at));
        found = true;
    }
    return found;
}

bool iniDeleteSection(IniDoc &doc, const std::string &section)
{
    bool found = false;
    for (;;) {
        std::vector<size_t> heads = iniFindSections(doc, section);
        if (heads.empty()) return found;
        size_t h = heads.front();
        size_t end = iniSectionEnd(doc, h);
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(h),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        found = true;
    }
}

bool iniEnsureSection(IniDoc &doc, const std::string &section)
{
    if (!iniFindSections(doc, section).empty()) return false;
    // A blank line between sections, as a new section is written below the old ones.
    if (!doc.lines.empty() && !iniTrim(doc.lines.back().text).empty()) doc.lines.push_back(IniLine());
    doc.lines.push_back(iniMakeSectionLine(section));
    return true;
}
