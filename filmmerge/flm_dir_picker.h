// The directory picker of the film merge tool: template 101 "Directory" with the listing of
// the current directory's subdirectories and the drives. Browsing changes the process's
// current directory; closing puts it back.
#pragma once

#include "platform/mfc/afxwin.h"
#include "platform/win/dialog.h"

constexpr UINT FLM_DIR_PICKER_TEMPLATE = 101;
constexpr int FLM_IDC_OLD_DIR = 1219;
constexpr int FLM_IDC_NEW_DIR = 1220;
constexpr int FLM_IDC_DIR_LIST = 1221;
constexpr int FLM_IDC_DRIVE_LIST = 1231;
constexpr int FLM_DIR_PATH_MAX = 260;

// Template 101; flmRegisterDirPickerTemplate puts it under the program's instance.
const DlgTemplate *flmDirPickerTemplate();
void flmRegisterDirPickerTemplate(HINSTANCE instance);

class CDirPickerDlg : public CDialog {
public:
    explicit CDirPickerDlg(CWnd *parent = nullptr);

    void DoDataExchange(CDataExchange *dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnDblclkDirList();
    void OnKillfocusNewDir();
    void OnDblclkDriveList();

    CString m_oldDir;  // set by the caller
    CString m_newDir;  // after IDOK: the full path of the chosen directory
    int m_listFailed = 0;
    char m_startDir[FLM_DIR_PATH_MAX] = {};

protected:
    // Lists the path into both list boxes (which makes it current and shows it in 1220);
    // false when a listing failed.
    bool ListBoth(char *path);
    void RestoreStartDir();
    bool m_closing = false;  // OK or Cancel has ended the dialog
    DECLARE_MESSAGE_MAP()
};
