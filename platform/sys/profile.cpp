// Profile (INI) functions over the INI document module.
#include "platform/sys/profile.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/ini_doc.h"

namespace {

// Copies a string, cut to size - 1; returns the length copied.
DWORD profCopyString(const std::string &s, LPSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    size_t n = s.size() < size - 1 ? s.size() : size - 1;
    std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return static_cast<DWORD>(n);
}

// Writes a double-NUL list; a list that does not fit is cut, ends in two NULs and gives
// size - 2.
DWORD profCopyList(const std::vector<std::string> &items, LPSTR buf, DWORD size)
{
    if (!buf || size == 0) return 0;
    if (size == 1) {
        buf[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (const std::string &item : items) {
        if (pos + item.size() + 1 > size - 1) {
            // Cut: fill what fits of this item, then the closing NULs.
            size_t room = pos < size - 2 ? size - 2 - pos : 0;
            std::memcpy(buf + pos, item.data(), room);
            buf[size - 2] = '\0';
            buf[size - 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, item.data(), item.size());
        pos += item.size();
        buf[pos++] = '\0';
    }
    if (pos == 0) buf[pos++] = '\0';
    buf[pos] = '\0';
    return static_cast<DWORD>(items.empty() ? 0 : pos);
}

bool profHasLineBreak(LPCSTR s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// The open batch: the file's document as every write so far has left it.
struct ProfBatch {
    std::mutex lock;
    bool open = false;
    bool dirty = false;
    std::string path;
    IniDoc doc;
};
ProfBatch gProfBatch;

// The document of a file: the batch's copy when the batch holds it.
bool profLoad(const std::string &path, IniDoc &doc)
{
    {
        std::lock_guard<std::mutex> hold(gProfBatch.lock);
        if (gProfBatch.open && path == gProfBatch.path) {
            doc = gProfBatch.doc;
            return true;
        }
    }
    return iniLoad(path, doc);
}

// Saves a changed document; in the batch, its copy becomes what a read of the written bytes
// would give, so that the file written at the end holds what one save per write would leave.
bool profSave(const std::string &path, const IniDoc &doc)
{
    {
        std::lock_guard<std::mutex> hold(gProfBatch.lock);
        if (gProfBatch.open && path == gProfBatch.path) {
            iniParse(iniText(doc), gProfBatch.doc);
            gProfBatch.dirty = true;
            return true;
        }
    }
    return iniSave(path, doc);
}

}  // namespace

BOOL profBeginBatch(LPCSTR fileName)
{
    std::string path = iniResolvePath(fileName);
    if (path.empty()) return FALSE;
    IniDoc doc;
    if (!iniLoad(path, doc)) return FALSE;
    std::lock_guard<std::mutex> hold(gProfBatch.lock);
    if (gProfBatch.open) return FALSE;
    gProfBatch.open = true;
    gProfBatch.dirty = false;
    gProfBatch.path = path;
    gProfBatch.doc = std::move(doc);
    return TRUE;
}

BOOL profEndBatch()
{
    std::string path;
    IniDoc doc;
    bool dirty;
    {
        std::lock_guard<std::mutex> hold(gProfBatch.lock);
        if (!gProfBatch.open) return FALSE;
        gProfBatch.open = false;
        dirty = gProfBatch.dirty;
        path = std::move(gProfBatch.path);
        doc = std::move(gProfBatch.doc);
        gProfBatch.doc = IniDoc();
    }
    return !dirty || iniSave(path, doc) ? TRUE : FALSE;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD size, LPCSTR fileName)
{
    if (!buf || size == 0) return 0;
    IniDoc doc;
    profLoad(iniResolvePath(fileName), doc);
    if (!section) return profCopyList(iniSectionNames(doc), buf, size);
    if (!key) return profCopyList(iniKeyNames(doc, section), buf, size);
    size_t at = iniFindKey(doc, section, key);
    if (at != std::string::npos) return profCopyString(iniUnquote(doc.lines[at].value), buf, size);
    std::string d = def ? def : "";
    while (!d.empty() && d.back() == ' ') d.pop_back();
    return profCopyString(d, buf, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR fileName)
{
    if (!section || !key) return static_cast<UINT>(def);
    IniDoc doc;
    profLoad(iniResolvePath(fileName), doc);
    size_t at = iniFindKey(doc, section, key);
    if (at == std::string::npos) return static_cast<UINT>(def);
    std::string v = iniUnquote(doc.lines[at].value);
    if (v.empty()) return static_cast<UINT>(def);
    size_t i = 0;
    bool negative = false;
    if (v[i] == '-' || v[i] == '+') negative = v[i++] == '-';
    // Unsigned accumulation: a long digit run wraps instead of overflowing.
    UINT n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<UINT>(v[i] - '0');
    return negative ? 0u - n : n;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    if (!section) return (!key && !value) ? TRUE : FALSE;  // all null: flush; writes are never held back
    if (profHasLineBreak(section) || profHasLineBreak(key) || profHasLineBreak(value)) return FALSE;
    std::string path = iniResolvePath(fileName);
    if (path.empty()) return FALSE;
    IniDoc doc;
    if (!profLoad(path, doc)) return FALSE;
    if (!key) {
        if (!iniDeleteSection(doc, section)) return TRUE;
    } else if (!value) {
        if (!iniDeleteKey(doc, section, key)) return TRUE;
    } else {
        std::string k = key;
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        while (!k.empty() && (k.front() == ' ' || k.front() == '\t')) k.erase(k.begin());
        std::string s = section;
        iniSetKey(doc, s, k, value);
    }
    return profSave(path, doc) ? TRUE : FALSE;
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD size, LPCSTR fileName)
{
    if (!buf || size == 0) return 0;
    IniDoc doc;
    profLoad(iniResolvePath(fileName), doc);
    std::vector<std::string> entries;
    if (section) {
        for (size_t h : iniFindSections(doc, section)) {
            size_t end = iniSectionEnd(doc, h);
            for (size_t i = h + 1; i < end; ++i)
                if (doc.lines[i].kind == IniLineKind::Key)
                    entries.push_back(doc.lines[i].name + "=" + doc.lines[i].value);
        }
    }
    return profCopyList(entries, buf, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buf, DWORD size, LPCSTR fileName)
{
    IniDoc doc;
    profLoad(iniResolvePath(fileName), doc);
    return profCopyList(iniSectionNames(doc), buf, size);
}
