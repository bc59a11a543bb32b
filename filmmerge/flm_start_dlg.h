// The start dialog of the film merge program (an about box with Open and Close): the user
// picks a job file, or Gerber files that are scanned and made into a job; and the small
// dialog that edits the list of Gerber file extensions.
#pragma once

#include "filmmerge/flm_about.h"
#include "platform/mfc/afxwin.h"

constexpr UINT IDD_FLM_START = 100;
constexpr UINT IDD_FLM_GERBER_EXT = 136;
constexpr int IDC_FLM_EXT_EDIT = 1571;
constexpr UINT IDB_FLM_ABOUT = 129;
constexpr int FLM_EXT_LIST_MAX = 1024;
constexpr int FLM_SELECTION_MAX = 16384;
// System-menu command of the extension dialog (its lowest four bits are not looked at).
constexpr UINT IDM_FLM_EXTENSIONS = 32;
constexpr const char *FLM_DEFAULT_EXTENSIONS = "*.gbr;*.hvx";

class CStartDlg : public CAboutBox {
public:
    explicit CStartDlg(CWnd *parent = nullptr);

    BOOL OnInitDialog() override;
    void OnSysCommand(UINT id, LPARAM lParam);
    void OnOK() override;

    char m_extensions[FLM_EXT_LIST_MAX] = {};

protected:
    DECLARE_MESSAGE_MAP()
};

// Edits a text of FLM_EXT_LIST_MAX characters that its creator lends it.
class CGerberExtDlg : public CDialog {
public:
    CGerberExtDlg(char *text, CWnd *parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    char *m_text;
};

// Registers templates 100 and 136 and bitmap 129 under the instance.
void flmRegisterStartResources(HINSTANCE instance);
// Imports the scanned RS-274X inputs into the job named by jobPath (which then carries the
// extension ".job"): 0 imported, 1 failed.
int flmImportToJob(char *jobPath, size_t size);
