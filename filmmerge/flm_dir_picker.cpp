// The directory picker of the film merge tool. The listings move the process's current
// directory as the user browses (DlgDirList does); the directory of the opening is put back
// when the dialog closes either way.
#include "filmmerge/flm_dir_picker.h"

#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/win/controls.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const DlgTemplate DIR_PICKER_TEMPLATE{
    nullptr,
    (int)FLM_DIR_PICKER_TEMPLATE,
    "Directory",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    0,
    0,
    220,
    150,
    {
        {WC_BUTTON, -1, " Old Directory ", 8, 4, 204, 30, BS_GROUPBOX},
        {WC_EDIT, FLM_IDC_OLD_DIR, nullptr, 16, 16, 188, 12, ES_READONLY | ES_AUTOHSCROLL | WS_BORDER},
        {WC_BUTTON, -1, " New Directory ", 8, 38, 204, 30, BS_GROUPBOX},
        {WC_EDIT, FLM_IDC_NEW_DIR, nullptr, 16, 50, 188, 12, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
        {WC_LISTBOX, FLM_IDC_DIR_LIST, nullptr, 8, 74, 136, 70,
         LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {WC_LISTBOX, FLM_IDC_DRIVE_LIST, nullptr, 150, 74, 62, 30,
         LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 152, 110, 58, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 152, 128, 58, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

constexpr UINT DIR_ATTRS = DDL_EXCLUSIVE | DDL_DIRECTORY;
constexpr UINT DRIVE_ATTRS = DDL_EXCLUSIVE | DDL_DRIVES;

}  // namespace

const DlgTemplate *flmDirPickerTemplate() { return &DIR_PICKER_TEMPLATE; }

void flmRegisterDirPickerTemplate(HINSTANCE instance) { winRegisterDialog(instance, &DIR_PICKER_TEMPLATE); }

BEGIN_MESSAGE_MAP(CDirPickerDlg, CDialog)
ON_LBN_DBLCLK(FLM_IDC_DIR_LIST, OnDblclkDirList)
ON_EN_KILLFOCUS(FLM_IDC_NEW_DIR, OnKillfocusNewDir)
ON_LBN_DBLCLK(FLM_IDC_DRIVE_LIST, OnDblclkDriveList)
END_MESSAGE_MAP()

CDirPickerDlg::CDirPickerDlg(CWnd *parent) : CDialog(FLM_DIR_PICKER_TEMPLATE, parent) {}

void CDirPickerDlg::DoDataExchange(CDataExchange *dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, FLM_IDC_OLD_DIR, m_oldDir);
    DDX_Text(dx, FLM_IDC_NEW_DIR, m_newDir);
}

bool CDirPickerDlg::ListBoth(char *path)
{
    // The first listing moves into the directory and leaves only the pattern in path, so the
    // drive listing that follows stays there.
    bool dirs = DlgDirListA(m_hWnd, path, FLM_IDC_DIR_LIST, FLM_IDC_NEW_DIR, DIR_ATTRS) != 0;
    bool drives = DlgDirListA(m_hWnd, path, FLM_IDC_DRIVE_LIST, 0, DRIVE_ATTRS) != 0;
    return dirs && drives;
}

void CDirPickerDlg::RestoreStartDir()
{
    if (m_startDir[0] && pathIsDirectory(m_startDir)) SetCurrentDirectoryA(m_startDir);
}

BOOL CDirPickerDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_closing = false;
    m_listFailed = 0;
    if (!GetCurrentDirectoryA(sizeof m_startDir, m_startDir)) m_startDir[0] = '\0';
    char path[FLM_DIR_PATH_MAX];
    std::snprintf(path, sizeof path, "%s", m_startDir[0] ? m_startDir : ".");
    ListBoth(path);
    return TRUE;
}

void CDirPickerDlg::OnDblclkDirList()
{
    char path[FLM_DIR_PATH_MAX];
    DlgDirSelectExA(m_hWnd, path, sizeof path, FLM_IDC_DIR_LIST);
    ListBoth(path);
    m_listFailed = 0;
}

void CDirPickerDlg::OnDblclkDriveList()
{
    char path[FLM_DIR_PATH_MAX];
    DlgDirSelectExA(m_hWnd, path, sizeof path, FLM_IDC_DRIVE_LIST);
    ListBoth(path);
    m_listFailed = 0;
}

void CDirPickerDlg::OnKillfocusNewDir()
{
    // The edit also loses the focus while the closed dialog is taken down; listing then would
    // move the current directory again after it was put back.
    if (m_closing) return;
    GetDlgItemText(FLM_IDC_NEW_DIR, m_newDir);
    char path[FLM_DIR_PATH_MAX];
    std::snprintf(path, sizeof path, "%s", m_newDir.GetString());
    bool listed = ListBoth(path);
    // The listing takes a last part that names nothing as a pattern in its parent and
    // succeeds; a typed name that is not a directory has still failed.
    std::string typed = m_newDir.GetString();
    if (listed && !typed.empty() && typed.find_first_of("*?") == std::string::npos &&
        !pathIsDirectory(typed.c_str()))
        listed = false;
    if (!listed) SetDlgItemText(FLM_IDC_NEW_DIR, typed.c_str());  // show what was not found
    m_listFailed = listed ? 0 : 1;
}

void CDirPickerDlg::OnOK()
{
    // Enter in the edit closes without taking the focus from it: list the typed text first,
    // as leaving the edit would, so that it is what OK takes.
    if (::GetFocus() == GetDlgItemHandle(FLM_IDC_NEW_DIR)) OnKillfocusNewDir();
    if (!UpdateData(TRUE)) return;
    if (m_listFailed) {
        char text[FLM_DIR_PATH_MAX + 64];
        std::snprintf(text, sizeof text, "%s.  The directory does not exist.", m_newDir.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_closing = true;
    EndDialog(IDOK);
    char current[FLM_DIR_PATH_MAX];
    if (GetCurrentDirectoryA(sizeof current, current)) m_newDir = current;
    RestoreStartDir();
}

void CDirPickerDlg::OnCancel()
{
    m_closing = true;
    EndDialog(IDCANCEL);
    RestoreStartDir();
}
