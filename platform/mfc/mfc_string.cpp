// CString of the class layer: a std::string with the members the film merge tool uses.
#include "platform/mfc/afxwin.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/sys/strings.h"

int CString::Compare(const char *text) const { return strcmp(m_s.c_str(), text ? text : ""); }

int CString::CompareNoCase(const char *text) const { return strcasecmp(m_s.c_str(), text ? text : ""); }

int CString::Find(char ch, int start) const
{
    if (start < 0 || (size_t)start > m_s.size()) return -1;
    size_t p = m_s.find(ch, (size_t)start);
    return p == std::string::npos ? -1 : (int)p;
}

// An empty text matches at start itself, even when start equals the length.
int CString::Find(const char *text, int start) const
{
    if (!text || start < 0 || (size_t)start > m_s.size()) return -1;
    size_t p = m_s.find(text, (size_t)start);
    return p == std::string::npos ? -1 : (int)p;
}

int CString::ReverseFind(char ch) const
{
    size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : (int)p;
}

CString CString::Left(int count) const
{
    if (count <= 0) return CString();
    return CString(m_s.substr(0, (size_t)count));
}

CString CString::Right(int count) const
{
    if (count <= 0) return CString();
    // Without this test the subtraction below would wrap round, as size_t is unsigned: "abc" with
    // count 5 must give "abc".
    if ((size_t)count >= m_s.size()) return *this;
    return CString(m_s.substr(m_s.size() - (size_t)count));
}

CString CString::Mid(int first) const
{
    if (first < 0) first = 0;
    if ((size_t)first >= m_s.size()) return CString();
    return CString(m_s.substr((size_t)first));
}

CString CString::Mid(int first, int count) const
{
    if (first < 0) first = 0;
    if (count <= 0 || (size_t)first >= m_s.size()) return CString();
    return CString(m_s.substr((size_t)first, (size_t)count));
}

void CString::MakeUpper()
{
    // toupper is defined only for unsigned char values and EOF, so a byte above 127 in a signed
    // char must be cast first.
    for (char &c : m_s) c = (char)toupper((unsigned char)c);
}

void CString::MakeLower()
{
    for (char &c : m_s) c = (char)tolower((unsigned char)c);
}

void CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && isspace((unsigned char)m_s[i])) i++;
    m_s.erase(0, i);
}

void CString::TrimRight()
{
    size_t n = m_s.size();
    while (n > 0 && isspace((unsigned char)m_s[n - 1])) n--;
    m_s.resize(n);
}

int CString::Replace(char from, char to)
{
    int n = 0;
    for (char &c : m_s)
        if (c == from) {
            c = to;
            n++;
        }
    return n;
}

int CString::Replace(const char *from, const char *to)
{
    if (!from || !*from) return 0;
    std::string with = to ? to : "";
    size_t flen = strlen(from);
    int n = 0;
    size_t p = 0;
    while ((p = m_s.find(from, p)) != std::string::npos) {
        m_s.replace(p, flen, with);
        // Skipping the inserted text keeps replacements from being searched again: "aba" with "a"
        // to "aa" goes to "aaba", then "aabaa", and ends with n 2, where staying at p would never
        // finish.
        p += with.size();
        n++;
    }
    return n;
}

// Returns the new length, not the number removed; erase cuts a count that runs past the end.
int CString::Delete(int index, int count)
{
    if (index < 0) index = 0;
    if (count > 0 && (size_t)index < m_s.size()) m_s.erase((size_t)index, (size_t)count);
    return (int)m_s.size();
}

int CString::Insert(int index, const char *text)
{
    if (index < 0) index = 0;
    if ((size_t)index > m_s.size()) index = (int)m_s.size();
    if (text) m_s.insert((size_t)index, text);
    return (int)m_s.size();
}

void CString::FormatV(const char *fmt, va_list args)
{
    va_list copy;
    // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
    // second.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    // The text is built apart from m_s because an argument may point into this very string. The
    // extra byte is for the terminator, dropped again by resize.
    std::string out((size_t)n + 1, '\0');
    vsnprintf(out.data(), out.size(), fmt, args);
    out.resize((size_t)n);
    m_s = std::move(out);
}

void CString::Format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

BOOL CString::LoadString(UINT id)
{
    // String resources are short; a table entry longer than this buffer is cut.
    char buf[4096];
    int n = ::LoadStringA(AfxGetResourceHandle(), id, buf, (int)sizeof buf);
    if (n <= 0) {
        m_s.clear();
        return FALSE;
    }
    m_s.assign(buf, (size_t)n);
    return TRUE;
}

// The pointer is good until the string next changes size. After writing through it call
// ReleaseBuffer, which sets the length again.
char *CString::GetBuffer(int minLength)
{
    if (minLength > 0 && (size_t)minLength > m_s.size()) m_s.resize((size_t)minLength, '\0');
    return m_s.data();
}

char *CString::GetBufferSetLength(int length)
{
    m_s.resize(length > 0 ? (size_t)length : 0, '\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int newLength)
{
    // A negative length means up to the first zero byte: "ab" written into ten zeroed bytes leaves
    // length 2. A length above the current size is ignored.
    if (newLength < 0) m_s.resize(strlen(m_s.c_str()));
    else if ((size_t)newLength <= m_s.size()) m_s.resize((size_t)newLength);
}
