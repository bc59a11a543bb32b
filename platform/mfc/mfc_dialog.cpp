// Dialogs of the class layer: modal and modeless runs over the dialog manager's templates, the
// initial data of list and combo boxes, and dialog data exchange.
#include "platform/mfc/afxwin.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <utility>

// Runs dialogs from templates, modally through DoModal or modelessly through Create, and moves
// values between controls and variables. During setup HandleInitDialog fills the registered boxes
// and then calls OnInitDialog, which loads the controls with UpdateData(FALSE). OnOK reads them
// back with UpdateData(TRUE) and closes the dialog only if nothing failed. One CDataExchange
// carries the direction, the last control and the failure flag through the DDX functions, which do
// nothing once that flag is set.
extern CWnd *gAfxCreatingDialog;
INT_PTR afxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {

// Template numbers are unique only within a module, so the instance is part of the key.
struct DlgInitKey {
    uint32_t instance;
    UINT templateId;
    bool operator<(const DlgInitKey &o) const
    {
        // The instance decides first: {1, 200} sorts before {2, 100}.
        return instance != o.instance ? instance < o.instance : templateId < o.templateId;
    }
};
// Per template, a list of control id and strings, kept in the order of registration, which is also
// the order of filling.
std::map<DlgInitKey, std::vector<std::pair<int, std::vector<std::string>>>> gDlgInit;

}  // namespace

void afxRegisterDlgInit(HINSTANCE instance, UINT templateId, int controlId,
                        const std::vector<std::string> &strings)
{
    auto &list = gDlgInit[DlgInitKey{instance.id, templateId}];
    for (auto &entry : list)
        if (entry.first == controlId) {
            // Registering a control again replaces its strings, so repeated registration does not
            // double the entries.
            entry.second = strings;
            return;
        }
    list.emplace_back(controlId, strings);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd *parent) : m_nIDTemplate(templateId), m_pParentWnd(parent)
{
    m_nIDHelp = templateId;
}

CDialog::CDialog(const char *templateName, CWnd *parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent)
{
}

CDialog::~CDialog()
{
    if (m_hWnd && IsWindow(m_hWnd)) {
        HWND h = m_hWnd;
        // Detached first, so the window is destroyed while no longer attached to an object that is
        // already in its destructor.
        Detach();
        ::DestroyWindow(h);
    }
}

const DlgTemplate *CDialog::FindTemplate() const
{
    // A template name takes precedence over the number.
    LPCSTR name = m_lpszTemplateName ? m_lpszTemplateName : MAKEINTRESOURCEA(m_nIDTemplate);
    return winFindDialog(AfxGetResourceHandle(), name);
}

static HWND afxOwnerOf(CWnd *parent)
{
    // A given parent is used as it is; only the main window used as a fallback has to be visible.
    if (parent) return parent->m_hWnd;
    CWnd *main = AfxGetMainWnd();
    if (main && main->m_hWnd && IsWindowVisible(main->m_hWnd)) return main->m_hWnd;
    return HWND();
}

INT_PTR CDialog::DoModal()
{
    const DlgTemplate *tmpl = FindTemplate();
    // An object holds one window at a time, so a second run while it still has one is refused with
    // -1.
    if (!tmpl || m_hWnd) return -1;
    m_modal = true;
    gAfxCreatingDialog = this;
    INT_PTR r = DialogBoxIndirectParamA(AfxGetResourceHandle(), tmpl, afxOwnerOf(m_pParentWnd), afxDlgProc,
                                        (LPARAM)(uintptr_t)this);
    // The test leaves the pointer alone if it has come to name another dialog meanwhile.
    if (gAfxCreatingDialog == this) gAfxCreatingDialog = nullptr;
    // Without this the leftover handle would make the next DoModal on this object return -1.
    if (m_hWnd) Detach();
    m_modal = false;
    afxPurgeTemporaryWrappers();
    return r;
}

BOOL CDialog::Create(UINT templateId, CWnd *parent)
{
    m_nIDTemplate = templateId;
    // No name: the template is then looked up by the number just set.
    return Create(static_cast<const char *>(nullptr), parent);
}

BOOL CDialog::Create(const char *templateName, CWnd *parent)
{
    m_lpszTemplateName = templateName;
    m_pParentWnd = parent;
    const DlgTemplate *tmpl = FindTemplate();
    if (!tmpl || m_hWnd) return FALSE;
    m_modal = false;
    gAfxCreatingDialog = this;
    HWND h = CreateDialogIndirectParamA(AfxGetResourceHandle(), tmpl, afxOwnerOf(parent), afxDlgProc,
                                        (LPARAM)(uintptr_t)this);
    if (gAfxCreatingDialog == this) gAfxCreatingDialog = nullptr;
    return h ? TRUE : FALSE;
}

void CDialog::EndDialog(int result)
{
    // Does nothing without a window, so it may be called before creation or after the end.
    if (m_hWnd) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_failed ? FALSE : TRUE;
}

void CDialog::GotoDlgCtrl(CWnd *control)
{
    // TRUE tells WM_NEXTDLGCTL that wParam is a control's handle and not a direction.
    if (control && control->m_hWnd) SendMessage(WM_NEXTDLGCTL, (WPARAM)control->m_hWnd.id, TRUE);
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM)
{
    // The template's initial strings for its list and combo boxes come first, as they would
    // from the dialog's resource.
    if (!m_lpszTemplateName) {
        // The lookup uses the current resource handle, so strings are found only if they were
        // registered under that same instance. Dialogs found by name get none.
        auto it = gDlgInit.find(DlgInitKey{AfxGetResourceHandle().id, m_nIDTemplate});
        if (it != gDlgInit.end()) {
            for (const auto &[controlId, strings] : it->second) {
                HWND c = ::GetDlgItem(m_hWnd, controlId);
                if (!c) continue;
                char cls[32];
                GetClassNameA(c, cls, sizeof cls);
                // Any class other than a combo box is sent the list box message.
                UINT add = strcasecmp(cls, WC_COMBOBOX) == 0 ? CB_ADDSTRING : LB_ADDSTRING;
                for (const std::string &s : strings) ::SendMessageA(c, add, 0, (LPARAM)s.c_str());
            }
        }
    }
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    // TRUE lets the dialog manager set the initial focus.
    return TRUE;
}

void CDialog::OnOK()
{
    // On failure the dialog stays open, with the focus on the control that Fail chose.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

BOOL CDialog::PreTranslateMessage(MSG *msg)
{
    // A modal dialog is served by the dialog manager's own loop, so only modeless ones need the
    // keyboard handling below.
    if (m_modal || !m_hWnd || !msg->hwnd) return FALSE;
    if (msg->hwnd != m_hWnd && !IsChild(m_hWnd, msg->hwnd)) return FALSE;
    // TRUE means the message was already dealt with, and CWinApp::Run then neither translates nor
    // dispatches it.
    return IsDialogMessageA(m_hWnd, msg);
}

// ---- Data exchange ---------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id)
{
    // Stored before the lookup, because Fail uses it to find the control to return to.
    m_idLastControl = id;
    return ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
}

void CDataExchange::Fail()
{
    m_failed = true;
    HWND c = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl);
    if (c) {
        ::SetFocus(c);
        ::SendMessageA(c, EM_SETSEL, 0, -1);
    }
}

void DDX_Text(CDataExchange *dx, int id, CString &value)
{
    if (dx->m_failed) return;
    HWND c = dx->PrepareCtrl(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate) {
        int n = GetWindowTextLengthA(c);
        // One byte more for the NUL: a text of 5 characters needs 6.
        char *buf = value.GetBufferSetLength(n + 1);
        GetWindowTextA(c, buf, n + 1);
        value.ReleaseBuffer();
    } else {
        SetWindowTextA(c, value);
    }
}

void DDX_Text(CDataExchange *dx, int id, char *buffer, int size)
{
    if (dx->m_failed || !buffer || size <= 0) return;
    HWND c = dx->PrepareCtrl(id);
    if (!c) return;
    // GetWindowTextA cuts the text to size - 1 characters and ends it with a NUL.
    if (dx->m_bSaveAndValidate) GetWindowTextA(c, buffer, size);
    else SetWindowTextA(c, buffer);
}

void DDX_Text(CDataExchange *dx, int id, int &value)
{
    if (dx->m_failed) return;
    HWND c = dx->PrepareCtrl(id);
    if (!c) return;
    if (!dx->m_bSaveAndValidate) {
        CString s;
        s.Format("%d", value);
        SetWindowTextA(c, s);
        return;
    }
    char buf[64];
    GetWindowTextA(c, buf, sizeof buf);
    const char *p = buf;
    while (*p == ' ' || *p == '\t') p++;
    char *end = nullptr;
    errno = 0;
    long v = strtol(p, &end, 10);
    // Refuses text without digits, overflow of long, and values outside 32 bits where long is
    // wider: 3000000000 fits a 64-bit long but is above INT32_MAX.
    bool ok = end != p && errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
    if (ok)
        while (*end == ' ' || *end == '\t') end++;
    // Only blanks may follow the number: "42 " gives 42, while "42x" stops at the x and is
    // refused. The variable then keeps its old value.
    if (!ok || *end) {
        AfxMessageBox("Please enter an integer.", MB_OK | MB_ICONEXCLAMATION);
        // Called after the box has closed, so that the focus ends on the control.
        dx->Fail();
        return;
    }
    value = (int)v;
}

// An integer kept by a control that answers one message to read it and one to set it.
static void afxExchangeInt(CDataExchange *dx, int id, int &value, UINT getMsg, UINT setMsg)
{
    if (dx->m_failed) return;
    HWND c = dx->PrepareCtrl(id);
    if (!c) return;
    if (dx->m_bSaveAndValidate) value = (int)SendMessageA(c, getMsg, 0, 0);
    else SendMessageA(c, setMsg, (WPARAM)value, 0);
}

void DDX_Check(CDataExchange *dx, int id, int &value)
{
    afxExchangeInt(dx, id, value, BM_GETCHECK, BM_SETCHECK);
}

static bool afxIsRadio(HWND c)
{
    char cls[32];
    GetClassNameA(c, cls, sizeof cls);
    if (strcasecmp(cls, WC_BUTTON) != 0) return false;
    // The button type is a number in the low style bits, not a set of flags, so it is masked out
    // and compared whole.
    DWORD type = (DWORD)GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

void DDX_Radio(CDataExchange *dx, int id, int &value)
{
    if (dx->m_failed) return;
    HWND c = dx->PrepareCtrl(id);
    if (!c) return;
    // Stays -1 if no button of the group is checked. With three buttons and the second checked,
    // the result is 1; storing -1 unchecks them all.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The dialog's controls in creation order (the model keeps the newest child first, as the
    // button control's own group walk knows).
    std::vector<HWND> order;
    for (HWND h = GetWindow(dx->m_pDlgWnd->m_hWnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        order.push_back(h);
    std::reverse(order.begin(), order.end());
    auto at = std::find(order.begin(), order.end(), c);
    // The group: this button and the radio buttons after it up to the next WS_GROUP.
    for (auto it = at; it != order.end(); ++it) {
        HWND h = *it;
        // The first button normally has WS_GROUP itself, so it is exempt from the test.
        if (h != c && (GetWindowLongA(h, GWL_STYLE) & WS_GROUP)) break;
        // Other controls within the group do not use up an index: radio, edit, radio gives 0 and
        // 1.
        if (!afxIsRadio(h)) continue;
        if (dx->m_bSaveAndValidate) {
            if (SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        index++;
    }
}

void DDX_Control(CDataExchange *dx, int id, CWnd &control)
{
    // UpdateData runs this repeatedly, so a control that is already attached is left alone and not
    // subclassed again.
    if (dx->m_failed || control.m_hWnd) return;
    control.SubclassDlgItem((UINT)id, dx->m_pDlgWnd);
}

void DDX_LBIndex(CDataExchange *dx, int id, int &index)
{
    // No selection reads as LB_ERR, which is -1, and storing -1 clears the selection.
    afxExchangeInt(dx, id, index, LB_GETCURSEL, LB_SETCURSEL);
}

void DDX_CBIndex(CDataExchange *dx, int id, int &index)
{
    afxExchangeInt(dx, id, index, CB_GETCURSEL, CB_SETCURSEL);
}
