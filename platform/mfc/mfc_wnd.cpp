// Windows of the class layer: the maps from handles to wrapper objects, the window and dialog
// procedures that route messages into the objects, and message-map lookup from the derived
// class to the root.
#include "platform/mfc/afxwin.h"

#include <memory>
#include <unordered_map>

namespace {

// Wrappers attached by their owners (dialogs, controls bound by data exchange).
std::unordered_map<uint32_t, CWnd *> gPermanent;
// Wrappers made on demand for windows nobody attached; each lives as long as its window.
std::unordered_map<uint32_t, std::unique_ptr<CWnd>> gTemporary;

// The walk in FindMessageEntry stops at a null pfn, so this lone entry is an empty list.
const AFX_MSGMAP_ENTRY gRootEntries[] = {{0, 0, 0, 0, nullptr}};
const AFX_MSGMAP gRootMap = {nullptr, gRootEntries};

// Messages whose dialog-procedure result is the message result itself.
bool afxDirectResult(UINT msg)
{
    switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG:
        return true;
    default:
        return false;
    }
}

// The application ends when its main window is gone.
void afxMainWindowGone(CWnd *w)
{
    CWinApp *app = AfxGetApp();
    if (app && app->m_pMainWnd == w) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
}

}  // namespace

// The dialog being created by DoModal or Create: the first message of its window attaches it.
CWnd *gAfxCreatingDialog = nullptr;

void afxPurgeTemporaryWrappers()
{
    for (auto it = gTemporary.begin(); it != gTemporary.end();) {
        if (!IsWindow(HWND(it->first))) {
            it->second->m_hWnd = HWND();
            it = gTemporary.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Command targets -------------------------------------------------------------------------

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() { return &gRootMap; }
const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return &gRootMap; }

// Walks from the most derived map to the root and returns the first match, so a derived class's
// handler hides its base's. For messages other than WM_COMMAND, code and id are ignored.
const AFX_MSGMAP_ENTRY *CCmdTarget::FindMessageEntry(UINT msg, UINT code, UINT id) const
{
    for (const AFX_MSGMAP *map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e && e->pfn; e++) {
            if (e->nMessage != msg) continue;
            if (msg != WM_COMMAND) return e;
            // Code 1 is what WM_COMMAND carries for an accelerator key, so a handler listed under
            // AFX_CN_COMMAND also answers accelerators. Ids match as a range with both ends
            // included: nID 100 and nLastID 103 take 100 to 103.
            bool codeMatches = e->nCode == code || (e->nCode == AFX_CN_COMMAND && code == 1);
            if (codeMatches && id >= e->nID && id <= e->nLastID) return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code)
{
    const AFX_MSGMAP_ENTRY *e = FindMessageEntry(WM_COMMAND, (UINT)code, id);
    if (!e) return FALSE;
    e->pfn(this, WM_COMMAND, MAKEWPARAM(id, code), 0);
    return TRUE;
}

void CCmdTarget::BeginWaitCursor() { SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT)); }
void CCmdTarget::EndWaitCursor() { SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW)); }

CWaitCursor::CWaitCursor() : m_old(SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { SetCursor(m_old ? m_old : LoadCursorA(HINSTANCE(), IDC_ARROW)); }
void CWaitCursor::Restore() { SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT)); }

// ---- Procedures ------------------------------------------------------------------------------

LRESULT afxWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd *w = CWnd::FromHandlePermanent(hwnd);
    if (!w) return DefWindowProcA(hwnd, msg, wParam, lParam);
    MSG m{hwnd, msg, wParam, lParam, 0, {0, 0}};
    // Sending a message from inside a handler can re-enter this procedure for the same wrapper, so
    // the outer message is saved and put back; Default() reads m_currentMsg.
    const MSG *saved = w->m_currentMsg;
    w->m_currentMsg = &m;
    LRESULT r = w->WindowProc(msg, wParam, lParam);
    w->m_currentMsg = saved;
    // WM_NCDESTROY is the last message a window gets, so the tie ends here, after WindowProc has
    // had the chance to pass it on to m_pfnSuper. The second lookup covers a handler that already
    // detached the wrapper. PostNcDestroy comes last because an override may delete the object.
    if (msg == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == w) {
        afxMainWindowGone(w);
        w->Detach();
        w->m_pfnSuper = nullptr;
        w->PostNcDestroy();
    }
    return r;
}

INT_PTR afxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CWnd *w = CWnd::FromHandlePermanent(hwnd);
    // A dialog's first message comes before its creation has returned a handle, so the waiting
    // object is tied to hwnd here. The global is cleared at once, or the next dialog to open
    // without a wrapper would claim the same object.
    if (!w && gAfxCreatingDialog) {
        w = gAfxCreatingDialog;
        gAfxCreatingDialog = nullptr;
        w->Attach(hwnd);
        w->m_isDialog = true;
    }
    if (!w) return FALSE;
    MSG m{hwnd, msg, wParam, lParam, 0, {0, 0}};
    const MSG *saved = w->m_currentMsg;
    w->m_currentMsg = &m;
    LRESULT result = 0;
    // OnWndMsg is called directly, not WindowProc: a FALSE from a dialog procedure already makes
    // the dialog manager do the default work.
    BOOL handled = w->OnWndMsg(msg, wParam, lParam, &result);
    w->m_currentMsg = saved;
    if (msg == WM_NCDESTROY) {
        if (CWnd::FromHandlePermanent(hwnd) == w) {
            afxMainWindowGone(w);
            w->Detach();
            w->PostNcDestroy();
        }
        return FALSE;
    }
    if (!handled) return FALSE;
    // For these messages the dialog manager takes the returned value itself; for the rest it wants
    // TRUE, with the result in DWLP_MSGRESULT. The handler may have destroyed the window, hence
    // the IsWindow test.
    if (afxDirectResult(msg)) return (INT_PTR)result;
    if (IsWindow(hwnd)) SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, (LONG_PTR)result);
    return TRUE;
}

// ---- CWnd ------------------------------------------------------------------------------------

CWnd::~CWnd()
{
    if (m_hWnd) {
        auto it = gPermanent.find(m_hWnd.id);
        if (it != gPermanent.end() && it->second == this) {
            // A subclassed window that outlives its wrapper gets its own procedure back.
            if (m_pfnSuper && IsWindow(m_hWnd)) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
            gPermanent.erase(it);
        }
    }
}

CWnd *CWnd::FromHandlePermanent(HWND h)
{
    if (!h) return nullptr;
    auto it = gPermanent.find(h.id);
    return it == gPermanent.end() ? nullptr : it->second;
}

// Pointers to temporary wrappers are borrowed: the map owns them, and a purge may free one whose
// window is gone, so callers should not store them.
CWnd *CWnd::FromHandle(HWND h)
{
    if (!h) return nullptr;
    if (CWnd *p = FromHandlePermanent(h)) return p;
    auto it = gTemporary.find(h.id);
    if (it != gTemporary.end()) return it->second.get();
    // The limit triggers a sweep, it is not a cap: wrappers of live windows stay, so the map can
    // grow past 256.
    if (gTemporary.size() >= 256) afxPurgeTemporaryWrappers();
    auto w = std::make_unique<CWnd>();
    w->m_hWnd = h;
    CWnd *raw = w.get();
    gTemporary.emplace(h.id, std::move(w));
    return raw;
}

BOOL CWnd::Attach(HWND h)
{
    if (!h || m_hWnd || FromHandlePermanent(h)) return FALSE;
    m_hWnd = h;
    gPermanent[h.id] = this;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    if (h) {
        auto it = gPermanent.find(h.id);
        if (it != gPermanent.end() && it->second == this) gPermanent.erase(it);
    }
    m_hWnd = HWND();
    return h;
}

BOOL CWnd::SubclassWindow(HWND h)
{
    if (!IsWindow(h) || !Attach(h)) return FALSE;
    // Order matters: m_pfnSuper must be known before afxWndProc is installed, since the first
    // message after that may need to be passed on to it.
    m_pfnSuper = (WNDPROC)GetWindowLongPtrA(h, GWLP_WNDPROC);
    SetWindowLongPtrA(h, GWLP_WNDPROC, (LONG_PTR)afxWndProc);
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd *parent)
{
    if (!parent) return FALSE;
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, (int)id));
}

HWND CWnd::UnsubclassWindow()
{
    // Detach clears m_hWnd, so the old procedure must be restored before it.
    if (m_pfnSuper && IsWindow(m_hWnd)) SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuper);
    m_pfnSuper = nullptr;
    return Detach();
}

LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = 0;
    if (!OnWndMsg(msg, wParam, lParam, &r)) r = DefWindowProc(msg, wParam, lParam);
    return r;
}

BOOL CWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    *result = 0;
    if (msg == WM_COMMAND) return OnCommand(wParam, lParam);
    if (const AFX_MSGMAP_ENTRY *e = FindMessageEntry(msg, 0, 0)) {
        *result = e->pfn(this, msg, wParam, lParam);
        return TRUE;
    }
    // The window's own map goes first; only if it has no WM_DRAWITEM entry is the control's
    // wrapper asked, and a control without a permanent wrapper is not.
    if (msg == WM_DRAWITEM && lParam) {
        // Owner drawing is the control's own business.
        const DRAWITEMSTRUCT *d = (const DRAWITEMSTRUCT *)lParam;
        if (CWnd *c = FromHandlePermanent(d->hwndItem))
            if (c != this && c->OnChildNotify(msg, wParam, lParam, result)) return TRUE;
    }
    return FALSE;
}

LRESULT CWnd::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, msg, wParam, lParam);
    if (m_isDialog) return DefDlgProcA(m_hWnd, msg, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, msg, wParam, lParam);
}

LRESULT CWnd::Default()
{
    // Repeats the default handling with the values the message arrived with, so changes a handler
    // made to its own parameters have no effect. Outside a message there is nothing to repeat and
    // the result is 0.
    if (!m_currentMsg) return 0;
    MSG m = *m_currentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// wParam packs both: 0x000203E9 splits into id 1001 and code 2.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), (int)HIWORD(wParam)); }

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT *) { return FALSE; }

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

BOOL CWnd::DestroyWindow()
{
    if (!m_hWnd) return FALSE;
    HWND h = m_hWnd;
    BOOL ok = ::DestroyWindow(h);
    // A window without our procedure never told us it is gone.
    if (m_hWnd == h && !IsWindow(h)) Detach();
    return ok;
}

void CWnd::GetWindowText(CString &out) const
{
    // One byte more for the terminator; ReleaseBuffer then cuts the string at it, which also
    // covers a length that was reported too large.
    int n = ::GetWindowTextLengthA(m_hWnd);
    char *buf = out.GetBufferSetLength(n + 1);
    ::GetWindowTextA(m_hWnd, buf, n + 1);
    out.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString &out) const
{
    HWND c = ::GetDlgItem(m_hWnd, id);
    if (!c) {
        out.Empty();
        return 0;
    }
    int n = ::GetWindowTextLengthA(c);
    char *buf = out.GetBufferSetLength(n + 1);
    ::GetWindowTextA(c, buf, n + 1);
    out.ReleaseBuffer();
    return out.GetLength();
}

void CWnd::ClientToScreen(LPRECT r) const
{
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ScreenToClient(LPRECT r) const
{
    POINT a{r->left, r->top}, b{r->right, r->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *r = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CalcWindowRect(LPRECT clientRect, UINT)
{
    AdjustWindowRectEx(clientRect, GetStyle(), FALSE, GetExStyle());
}

void CWnd::CenterWindow(CWnd *alternateOwner)
{
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    bool child = (GetStyle() & WS_CHILD) != 0;
    // A child is placed in its parent's client coordinates, which start at 0,0 and are what
    // SetWindowPos expects for it; other windows use screen coordinates. A hidden or minimised
    // owner is passed over for the screen.
    if (child) {
        ::GetClientRect(::GetParent(m_hWnd), &area);
    } else if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &area);
    }
    RECT wr;
    ::GetWindowRect(m_hWnd, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    int x = area.left + (area.right - area.left - w) / 2;
    int y = area.top + (area.bottom - area.top - h) / 2;
    if (!child) {
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // Right and bottom are corrected first so that left and top win for an oversized window:
        // width 1000 centred on a screen of 800 goes from -100 to -200 and then to 0, keeping the
        // title bar reachable.
        if (x + w > sw) x = sw - w;
        if (y + h > sh) y = sh - h;
        if (x < 0) x = 0;
        if (y < 0) y = 0;
    }
    ::SetWindowPos(m_hWnd, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags)
{
    DWORD style = GetStyle();
    // A bit named in both remove and add ends up set. FALSE means the style already fitted, not an
    // error.
    DWORD next = (style & ~remove) | add;
    if (next == style) return FALSE;
    ::SetWindowLongA(m_hWnd, GWL_STYLE, (LONG)next);
    if (flags)
        ::SetWindowPos(m_hWnd, HWND(), 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
    return TRUE;
}

HICON CWnd::SetIcon(HICON icon, BOOL big)
{
    return HICON((uint32_t)SendMessage(WM_SETICON, big ? 1 : 0, (LPARAM)icon.id));
}

HICON CWnd::GetIcon(BOOL big) const { return HICON((uint32_t)SendMessage(WM_GETICON, big ? 1 : 0, 0)); }

CMenu *CWnd::GetSystemMenu(BOOL revert)
{
    // The wrapper is a member, so the pointer is good only as long as this object lives, and a
    // later call refills the same wrapper.
    m_sysMenu.m_hMenu = ::GetSystemMenu(m_hWnd, revert);
    return m_sysMenu.m_hMenu ? &m_sysMenu : nullptr;
}

CWnd *CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

int CWnd::GetCheckedRadioButton(int first, int last) const
{
    for (int id = first; id <= last; id++)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED) return id;
    return 0;
}

CScrollBar *CWnd::AfxScrollBarFromLParam(LPARAM lParam)
{
    if (!lParam) return nullptr;
    // Only a bound scroll-bar wrapper can be handed out as one.
    return dynamic_cast<CScrollBar *>(FromHandlePermanent(HWND((uint32_t)lParam)));
}
