// The class layer's file dialog over GetOpenFileNameA/GetSaveFileNameA, with the paths of a
// multiple selection read back one by one.
#include "platform/mfc/afxdlgs.h"

#include <cstring>

namespace {

// Wraps one OPENFILENAMEA whose buffers belong to the dialog object and reads the chosen paths
// back from it. The constructor fills the structure, DoModal adds an owner and shows the open or
// save dialog, and the getters then parse the file buffer. The name, extension and title are all
// derived from GetPathName. For a multiple selection, GetStartPosition and repeated
// GetNextPathName calls step through the names; a POSITION holds the byte offset plus one, so that
// offset 0 is not null.
POSITION afxPositionOf(size_t offset) { return reinterpret_cast<POSITION>((uintptr_t)offset + 1); }
size_t afxOffsetOf(POSITION pos) { return (size_t)(reinterpret_cast<uintptr_t>(pos) - 1); }

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, const char *defExt, const char *fileName, DWORD flags,
                         const char *filter, CWnd *parent)
    : m_bOpenFileDialog(openFileDialog)
{
    m_pParentWnd = parent;
    m_ofn = OPENFILENAMEA{};
    m_ofn.lStructSize = sizeof m_ofn;
    // With the explorer style, multiple names come back separated by NULs, which GetNextPathName
    // relies on.
    m_ofn.Flags = flags | OFN_EXPLORER;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof m_szFileName;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    if (defExt) {
        m_strDefExt = defExt;
        m_ofn.lpstrDefExt = m_strDefExt.c_str();
    }
    if (fileName) {
        strncpy(m_szFileName, fileName, sizeof m_szFileName - 1);
        // strncpy writes no NUL when the name fills the space.
        m_szFileName[sizeof m_szFileName - 1] = '\0';
    }
    if (filter) {
        m_strFilter = filter;
        for (char &c : m_strFilter)
            if (c == '|') c = '\0';
        // Two NULs end the list however the text ended.
        m_strFilter.push_back('\0');
        m_strFilter.push_back('\0');
        // Taken after the last push_back, since growing the string may move its text.
        m_ofn.lpstrFilter = m_strFilter.data();
    }
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    // An owner already set in the structure goes before the parent and the main window.
    if (!m_ofn.hwndOwner) {
        if (m_pParentWnd) m_ofn.hwndOwner = m_pParentWnd->m_hWnd;
        else if (CWnd *main = AfxGetMainWnd()) m_ofn.hwndOwner = main->m_hWnd;
    }
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    if (!m_ofn.lpstrFile) return CString();
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
        POSITION pos = GetStartPosition();
        // Gives only the first chosen file.
        return pos ? GetNextPathName(pos) : CString();
    }
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    int slash = path.ReverseFind('/');
    int back = path.ReverseFind('\\');
    if (back > slash) slash = back;
    // With no separator slash is -1, so Mid(0) returns the whole path.
    return path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    // Only the last dot counts: a.tar.gz has the extension gz and the title a.tar.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

POSITION CFileDialog::GetStartPosition() const
{
    if (!m_ofn.lpstrFile || !m_ofn.lpstrFile[0]) return nullptr;
    return afxPositionOf(0);
}

CString CFileDialog::GetNextPathName(POSITION &pos) const
{
    const char *buf = m_ofn.lpstrFile;
    size_t size = m_ofn.nMaxFile;
    if (!pos || !buf || size == 0) {
        pos = nullptr;
        return CString();
    }
    size_t off = afxOffsetOf(pos);
    // The first item: a full path alone, or the directory of the names after it.
    size_t dirLen = strnlen(buf, size);
    // For /dir, a and b, each ended by a NUL, with one more NUL at the end, dirLen is 4. Offset 5
    // gives /dir/a and the next position is 7; that gives /dir/b, and the NUL at 9 ends the walk.
    bool multi = (m_ofn.Flags & OFN_ALLOWMULTISELECT) && dirLen + 1 < size && buf[dirLen + 1] != '\0';
    if (!multi) {
        pos = nullptr;
        return CString(buf, (int)dirLen);
    }
    if (off == 0) off = dirLen + 1;
    if (off >= size) {
        pos = nullptr;
        return CString();
    }
    size_t nameLen = strnlen(buf + off, size - off);
    std::string path(buf, dirLen);
    // A root directory already ends in a slash and gets no second one.
    if (!path.empty() && path.back() != '/') path += '/';
    path.append(buf + off, nameLen);
    size_t next = off + nameLen + 1;
    pos = (next < size && buf[next] != '\0') ? afxPositionOf(next) : nullptr;
    return CString(path);
}
