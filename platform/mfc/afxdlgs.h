// The file dialog of the class layer: a wrapper of GetOpenFileNameA/GetSaveFileNameA whose
// OPENFILENAMEA is a public member, with the paths of a multiple selection read back one by
// one (GetStartPosition/GetNextPathName).
#pragma once

#include <string>

#include "platform/mfc/afxwin.h"
#include "platform/win/commdlg.h"

// An iteration position: null when there is nothing (more) to read.
typedef struct AfxPositionTag *POSITION;

class CFileDialog : public CDialog {
public:
    // filter: description and pattern pairs separated by '|', ending with "||" (turned into
    // the NUL-separated form of the system dialog); null for none.
    CFileDialog(BOOL openFileDialog, const char *defExt = nullptr, const char *fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char *filter = nullptr,
                CWnd *parent = nullptr);
    ~CFileDialog() override;

    // IDOK or IDCANCEL (also when the system dialog failed; see CommDlgExtendedError).
    INT_PTR DoModal() override;

    // The chosen file (the first one of a multiple selection), its name, extension (without
    // the dot) and title (name without extension).
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    // Walks the selection: the first position, then each full path in turn.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION &pos) const;

    OPENFILENAMEA m_ofn;
    BOOL m_bOpenFileDialog;

protected:
    char m_szFileName[260] = {};
    char m_szFileTitle[64] = {};
    std::string m_strFilter;  // NUL-separated, ended by two NULs
    std::string m_strDefExt;
};
