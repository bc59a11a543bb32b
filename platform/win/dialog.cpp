// The dialog manager: creates dialogs from the registered C++ templates, runs modal dialogs,
// does the keyboard navigation of IsDialogMessage and the default-button rules, and offers
// the dialog-item helpers.
#include "platform/win/controls_internal.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/error.h"
#include "platform/testing/testdriver.h"
#include "platform/win/win_internal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <map>
#include <strings.h>
#include <unistd.h>

namespace {

struct DlgRegistration {
    HINSTANCE instance;
    const DlgTemplate *tmpl;
};
// Registration stores the template pointer as it is, without copying the template, so a template
// must stay alive as long as it can be looked up here.
std::vector<DlgRegistration> gDialogs;

// One record per dialog, keyed by window id. createDialog makes it once the window exists, and the
// WM_NCDESTROY case of DefDlgProcA erases it. Pointers from dlgState go stale at that moment, so
// code that has run a dialog procedure looks the record up again.
struct DlgState {
    bool modal = false;
    // Points at a local variable of runModal while the modal loop runs, and is null otherwise.
    // EndDialog and WM_NCDESTROY set that variable to 1 to stop the loop.
    volatile int *done = nullptr;
    INT_PTR result = 0;
    // Needed besides done because EndDialog may be called in WM_INITDIALOG, before runModal has
    // set the pointer. runModal starts from this flag and then skips the loop.
    bool ended = false;
    HWND savedFocus;
    // The handle kept here is the one deleted on WM_NCDESTROY. A WM_SETFONT that reaches
    // DefDlgProcA replaces it.
    HFONT font;
    int defId = 0;
};
std::map<uint32_t, DlgState> gDlgState;

DlgState *dlgState(HWND h)
{
    auto it = gDlgState.find(h.id);
    return it == gDlgState.end() ? nullptr : &it->second;
}

LPARAM fromHwnd(HWND h) { return (LPARAM)h.id; }

DWORD styleOf(HWND h) { return (DWORD)GetWindowLongA(h, GWL_STYLE); }

// The dialog's controls in creation (tab) order.
std::vector<HWND> dlgControls(HWND dialog)
{
    std::vector<HWND> v;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) v.push_back(c);
    // The walk starts at the top of the Z order, where the newest child sits, so the list is
    // turned round. Moving a control in the Z order therefore moves it in the tab order too.
    std::reverse(v.begin(), v.end());
    return v;
}

// The control's own flags count, not its dialog's visibility.
bool usable(HWND h)
{
    DWORD st = (DWORD)GetWindowLongA(h, GWL_STYLE);
    return (st & WS_VISIBLE) && !(st & WS_DISABLED);
}

// Asks the control which keys it wants. With a message, the control also gets the key and the MSG
// and may decide by them; without one the answer describes the control in general.
UINT dlgCode(HWND h, const MSG *m)
{
    return (UINT)SendMessageA(h, WM_GETDLGCODE, m ? m->wParam : 0, (LPARAM)m);
}

// Climbs from an inner window, such as the edit field inside a combo box, to the direct child of
// the dialog that holds it. Yields null when h is not inside the dialog, which callers treat as
// having no current control.
HWND controlOf(HWND dialog, HWND h)
{
    while (h && GetParent(h) && GetParent(h) != dialog) h = GetParent(h);
    return GetParent(h) == dialog ? h : HWND();
}

// Adds half the divisor before dividing, so that positive coordinates round to the nearest pixel:
// 4 horizontal units make one base unit, 8 vertical units make one.
POINT dluToPixels(int x, int y)
{
    return POINT{(x * DLG_BASE_UNIT_X + 2) / 4, (y * DLG_BASE_UNIT_Y + 4) / 8};
}

// Converts both corners rather than the size, so controls that touch in units also touch in
// pixels. If the horizontal base unit were 6, x = 1, 2, 3 would give pixels 2, 3, 5: two
// neighbours one unit wide become 1 and 2 pixels wide, with no gap or overlap.
RECT dluRect(int x, int y, int cx, int cy)
{
    POINT a = dluToPixels(x, y), b = dluToPixels(x + cx, y + cy);
    return RECT{a.x, a.y, b.x, b.y};
}

HFONT templateFont(const DlgTemplate *t)
{
    // Points to pixels at 96 dpi, rounded, and negative to ask for the character height rather
    // than the cell height. For 8 points: -(8 * 96 + 36) / 72 = -804 / 72 = -11. A missing or
    // negative size counts as 8.
    int px = -((t->pointSize > 0 ? t->pointSize : 8) * 96 + 36) / 72;
    return CreateFontA(px, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, DEFAULT_PITCH,
                       t->faceName ? t->faceName : "DejaVu Sans");
}

bool isClass(const DlgItem &it, LPCSTR name)
{
    return it.className && !IS_INTRESOURCE(it.className) && strcasecmp(it.className, name) == 0;
}

// Builds the window and its controls hidden, sends WM_INITDIALOG, then settles the focus. Returns
// null if the window could not be made, a required control failed, or the procedure destroyed the
// dialog during WM_INITDIALOG. A modal dialog is left hidden for runModal to show; *visible is
// written only when a window is returned.
HWND createDialog(HINSTANCE instance, const DlgTemplate *t, HWND owner, DLGPROC proc, LPARAM param,
                  bool modal, bool *visible)
{
    winRegisterControlClasses();
    DWORD style = t->style;
    bool child = (style & WS_CHILD) != 0;
    DWORD ex = t->exStyle;
    if (style & DS_MODALFRAME) ex |= WS_EX_DLGMODALFRAME;
    if (child) ex |= WS_EX_CONTROLPARENT;
    RECT client = dluRect(0, 0, t->cx, t->cy);
    RECT wr = client;
    // The template gives the client size, so the frame is added here to get the outer size. This
    // dialog has no menu, hence FALSE.
    AdjustWindowRectEx(&wr, style & ~WS_VISIBLE, FALSE, ex);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    POINT pos = dluToPixels(t->x, t->y);
    if (!child) {
        if (style & DS_CENTER) {
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (owner) GetWindowRect(winTopLevelOf(owner), &area);
            // Centres on the owner's top-level window, or on the screen without an owner. With an
            // area from 100 to 500 and a width of 200, x = 100 + (400 - 200) / 2 = 200.
            pos.x = area.left + (area.right - area.left - w) / 2;
            pos.y = area.top + (area.bottom - area.top - h) / 2;
        } else if (owner && !(style & DS_ABSALIGN)) {
            POINT o{0, 0};
            ClientToScreen(owner, &o);
            pos.x += o.x;
            pos.y += o.y;
        }
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // Keeps the whole window on the screen. For one larger than the screen sw - w is negative,
        // and the outer max puts it at 0 so that its top left corner stays in reach.
        pos.x = std::max(0, std::min(pos.x, sw - w));
        pos.y = std::max(0, std::min(pos.y, sh - h));
    }
    HWND top = child ? owner : (owner ? winTopLevelOf(owner) : HWND());
    // WS_VISIBLE is held back so that nothing appears before the controls exist and WM_INITDIALOG
    // has filled them.
    HWND dlg = CreateWindowExA(ex, WC_DIALOG_NAME, t->caption ? t->caption : "", style & ~WS_VISIBLE, pos.x,
                               pos.y, w, h, top, HMENU(), instance, nullptr);
    if (!dlg) return dlg;
    // The reference stays valid while controls are created, even if that opens further dialogs,
    // because inserting into a std::map does not move its other entries.
    DlgState &st = gDlgState[dlg.id];
    st = DlgState{};
    st.modal = modal;
    st.font = templateFont(t);
    // The procedure is stored before WM_SETFONT and the creation of controls, so it already
    // receives messages before WM_INITDIALOG and must cope with controls that do not exist yet.
    SetWindowLongPtrA(dlg, DWLP_DLGPROC, (LONG_PTR)proc);
    SendMessageA(dlg, WM_SETFONT, (WPARAM)st.font.id, 0);
    for (const DlgItem &it : t->items) {
        RECT r = dluRect(it.x, it.y, it.cx, it.cy);
        DWORD cex = it.exStyle;
        // Every item is created visible whatever its own style says. A control that should start
        // hidden has to be hidden in WM_INITDIALOG.
        DWORD cs = it.style | WS_CHILD | WS_VISIBLE;
        // Bordered edits and lists get the sunken client edge of the 3-D look.
        if ((isClass(it, WC_EDIT) || isClass(it, WC_LISTBOX)) && (cs & WS_BORDER)) {
            cs &= ~WS_BORDER;
            cex |= WS_EX_CLIENTEDGE;
        }
        // The first default button with a nonzero id wins; 0 means that none has been found yet.
        if (isClass(it, WC_BUTTON) && (cs & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !st.defId) st.defId = it.id;
        HWND c =
            CreateWindowExA(cex, it.className, it.text ? it.text : "", cs, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, dlg, HMENU((uint32_t)(uint16_t)it.id), instance, nullptr);
        if (!c) {
            // One failed control normally fails the whole dialog. DestroyWindow also releases the
            // record and its font through WM_NCDESTROY. With DS_NOFAILCREATE the item is skipped
            // and the rest are still created.
            if (!(style & DS_NOFAILCREATE)) {
                DestroyWindow(dlg);
                return HWND();
            }
            continue;
        }
        HFONT f = st.font;
        SendMessageA(c, WM_SETFONT, (WPARAM)f.id, 0);
    }
    HWND first = GetNextDlgTabItem(dlg, HWND(), FALSE);
    INT_PTR r = SendMessageA(dlg, WM_INITDIALOG, (WPARAM)first.id, param);
    // The procedure may have destroyed the dialog, and st would then refer to an erased record.
    // From here on only the fresh lookup in s2 is used.
    if (!IsWindow(dlg)) return HWND();
    bool show = modal || (style & WS_VISIBLE);
    DlgState *s2 = dlgState(dlg);
    // A nonzero answer to WM_INITDIALOG leaves the focus to the dialog manager; 0 leaves it as the
    // procedure set it. The first tab stop is searched again because the procedure may have hidden
    // or disabled controls. An unshown modeless dialog only remembers the control, and WM_ACTIVATE
    // or WM_SETFOCUS uses it later.
    if (s2 && !s2->ended && r) {
        first = GetNextDlgTabItem(dlg, HWND(), FALSE);
        if (show) dlgSetFocusTo(dlg, first);
        else s2->savedFocus = first;
    }
    *visible = show && s2 && !s2->ended;
    if ((style & WS_VISIBLE) && !modal) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

bool radioLike(HWND h) { return (dlgCode(h, nullptr) & DLGC_RADIOBUTTON) != 0; }

// A mnemonic key: the control whose text holds "&c", after the focus, round the dialog.
bool dlgMnemonic(HWND dialog, int ch)
{
    ch = tolower(ch);
    std::vector<HWND> v = dlgControls(dialog);
    if (v.empty()) return false;
    HWND focus = controlOf(dialog, GetFocus());
    size_t start = 0;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == focus) start = i + 1;
    // Starts behind the focused control and comes to that control last: with 5 controls and the
    // focus on index 2, the order is 3, 4, 0, 1, 2. Repeated presses can thus step between labels
    // that share a letter.
    for (size_t k = 0; k < v.size(); k++) {
        HWND c = v[(start + k) % v.size()];
        if (!(styleOf(c) & WS_VISIBLE)) continue;
        UINT code = dlgCode(c, nullptr);
        if (!(code & (DLGC_STATIC | DLGC_BUTTON))) continue;
        char buf[256];
        GetWindowTextA(c, buf, sizeof buf);
        if (ctlMnemonic(buf) != ch) continue;
        DWORD type = styleOf(c) & BS_TYPEMASK;
        bool groupBox = (code & DLGC_STATIC) != 0 || ((code & DLGC_BUTTON) && type == BS_GROUPBOX);
        if (groupBox) {
            // A label or group box hands the focus to the next control that takes it.
            size_t at = std::find(v.begin(), v.end(), c) - v.begin();
            for (size_t j = 1; j < v.size(); j++) {
                HWND n = v[(at + j) % v.size()];
                if (usable(n) && !(dlgCode(n, nullptr) & DLGC_STATIC) &&
                    (styleOf(n) & BS_TYPEMASK) != BS_GROUPBOX) {
                    dlgSetFocusTo(dialog, n);
                    return true;
                }
            }
            return true;
        }
        // The letter matched, so the key counts as used even though the disabled control does
        // nothing.
        if (!IsWindowEnabled(c)) return true;
        SendMessageA(c, BM_CLICK, 0, 0);
        return true;
    }
    return false;
}

// Reports the press to the dialog as WM_COMMAND without going through the button. If there is no
// control with this id the command is still sent, with a null handle, so Enter and Escape work in
// dialogs without OK or Cancel buttons. A disabled button only gives a beep.
void dlgPressButton(HWND dialog, int id)
{
    HWND b = GetDlgItem(dialog, id);
    if (b && !IsWindowEnabled(b)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), fromHwnd(b));
}

int dlgDefaultId(HWND dialog)
{
    LRESULT r = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    // The high word tells whether the low word holds an id. A dialog without a default button
    // answers 0, and Enter then means IDOK.
    return HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK;
}

BOOL modalFilter(MSG *m, void *ctx)
{
    // The context is the window id itself, not a pointer to a handle, so nothing has to outlive
    // the call.
    HWND dlg((uint32_t)(uintptr_t)ctx);
    return IsWindow(dlg) && IsDialogMessageA(dlg, m);
}

// Disables the owner, shows the dialog, runs the loop until done is set, then puts the owner back
// and destroys the dialog. Returns the value given to EndDialog, or 0 if the window was destroyed
// while the loop ran.
INT_PTR runModal(HWND dlg, HWND owner, bool visible, const char *name)
{
    DlgState *st = dlgState(dlg);
    volatile int done = st->ended ? 1 : 0;
    st->done = &done;
    HWND ownerTop = owner ? winTopLevelOf(owner) : HWND();
    // Remembered so that an owner which was already disabled, perhaps by an outer modal dialog, is
    // not enabled here at the end.
    bool ownerWasEnabled = ownerTop && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled) EnableWindow(ownerTop, FALSE);
    if (!done && visible) {
        ShowWindow(dlg, SW_SHOW);
        UpdateWindow(dlg);
    }
    if (!done) {
        // The test driver may answer the dialog at once, so done is checked again after the call.
        // A negative return cancels the dialog.
        int answered = tdOnModalDialog(dlg, name ? name : "");
        if (answered < 0 && IsWindow(dlg) && !done) EndDialog(dlg, IDCANCEL);
        // A batch run without a screen must not wait for ever: the dialog takes Cancel.
        const char *display = winDisplayName();
        if (answered == 0 && IsWindow(dlg) && !done && display && strcmp(display, "headless") == 0) {
            char caption[256];
            GetWindowTextA(dlg, caption, sizeof caption);
            fprintf(stderr, "dialog \"%s\" (%s) cannot be answered without a display: Cancel\n", caption,
                    name ? name : "");
            EndDialog(dlg, IDCANCEL);
        }
    }
    if (!done) winRunModalLoop(&done, modalFilter, (void *)(uintptr_t)dlg.id);
    INT_PTR result = 0;
    // Looked up again, since the dialog may have been destroyed in the loop and its record erased.
    // The result has to be read before DestroyWindow below, and the pointer to the local variable
    // must be cleared before this function returns.
    if ((st = dlgState(dlg)) != nullptr) {
        result = st->result;
        st->done = nullptr;
    }
    // The owner is enabled before the dialog is destroyed; otherwise activation could not return
    // to it and would pass to some other window.
    if (ownerWasEnabled && IsWindow(ownerTop)) EnableWindow(ownerTop, TRUE);
    if (IsWindow(dlg)) DestroyWindow(dlg);
    if (ownerTop && IsWindow(ownerTop) && IsWindowVisible(ownerTop)) SetActiveWindow(ownerTop);
    return result;
}

// Gives an unnamed template the form "#12", which winFindDialog also accepts.
std::string templateName(const DlgTemplate *t)
{
    if (t->name) return t->name;
    return "#" + std::to_string(t->id);
}

}  // namespace

// ---- Templates -------------------------------------------------------------------------------

void winRegisterDialog(HINSTANCE instance, const DlgTemplate *tmpl)
{
    if (!tmpl) return;
    for (DlgRegistration &r : gDialogs)
        if (r.instance == instance && r.tmpl == tmpl) return;
    gDialogs.push_back(DlgRegistration{instance, tmpl});
}

// Finds a template by name, ignoring case, by integer resource id, or by a string such as "#12",
// which is read as id 12. Once a number has been read, names are not compared, and id 0 finds
// nothing.
const DlgTemplate *winFindDialog(HINSTANCE instance, LPCSTR name)
{
    if (!name) return nullptr;
    int id = -1;
    if (IS_INTRESOURCE(name)) id = (int)(uintptr_t)name;
    else if (name[0] == '#' && isdigit((unsigned char)name[1])) id = atoi(name + 1);
    // Searched from the newest registration back, so a later template replaces an earlier one with
    // the same name and instance.
    for (auto it = gDialogs.rbegin(); it != gDialogs.rend(); ++it) {
        if (it->instance != instance) continue;
        const DlgTemplate *t = it->tmpl;
        if (id >= 0 ? (t->id == id && id != 0) : (t->name && strcasecmp(t->name, name) == 0)) return t;
    }
    return nullptr;
}

// ---- Dialogs ---------------------------------------------------------------------------------

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DlgTemplate *tmpl, HWND owner, DLGPROC proc,
                                LPARAM param)
{
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    bool visible = false;
    HWND dlg = createDialog(instance, tmpl, owner, proc, param, true, &visible);
    if (!dlg) return -1;
    // The temporary string lives until the whole return expression is done, so the name stays
    // valid throughout the modal loop.
    return runModal(dlg, owner, visible, templateName(tmpl).c_str());
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    const DlgTemplate *t = winFindDialog(instance, name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    return DialogBoxIndirectParamA(instance, t, owner, proc, param);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, const DlgTemplate *tmpl, HWND owner, DLGPROC proc,
                                LPARAM param)
{
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return HWND();
    }
    bool visible = false;
    return createDialog(instance, tmpl, owner, proc, param, false, &visible);
}

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    const DlgTemplate *t = winFindDialog(instance, name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return HWND();
    }
    return CreateDialogIndirectParamA(instance, t, owner, proc, param);
}

// Stores the result and hides the dialog but does not destroy it. For a modal dialog runModal does
// that after its loop; the creator of a modeless dialog has to call DestroyWindow itself.
BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DlgState *st = dlgState(dialog);
    if (!st || !IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    st->result = result;
    st->ended = true;
    if (st->done) *st->done = 1;
    if (st->modal) {
        // Done before the dialog is hidden, so that the owner can take the activation when the
        // dialog goes away.
        HWND owner = GetWindow(dialog, GW_OWNER);
        if (owner) EnableWindow(owner, TRUE);
    }
    ShowWindow(dialog, SW_HIDE);
    // Called from outside a message (a timer procedure, an idle step of the test driver), the
    // modal loop may be asleep in GetMessage: wake it so that it sees the end.
    if (st->modal && st->done && IsWindow(dialog)) PostMessageA(dialog, WM_NULL, 0, 0);
    return TRUE;
}

LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DlgState *st = dlgState(dialog);
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc((uint32_t)wParam);
        // The dialog is asked for its background brush first, so its procedure can colour it by
        // answering WM_CTLCOLORDLG. A null answer falls back to the button face colour.
        HBRUSH b((uint32_t)SendMessageA(dialog, WM_CTLCOLORDLG, wParam, fromHwnd(dialog)));
        if (!b) b = GetSysColorBrush(COLOR_BTNFACE);
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(dc, &r, b);
        return 1;
    }
    case WM_SETFONT:
        if (st) st->font = HFONT((uint32_t)wParam);
        return 0;
    case WM_GETFONT:
        return st ? (LRESULT)st->font.id : 0;
    // Closing acts like pressing Cancel: the command is posted and the dialog procedure decides
    // whether to end. With a disabled Cancel button the dialog refuses to close; with no such
    // button the command is still posted.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), fromHwnd(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (!st) break;
        if (LOWORD(wParam) == WA_INACTIVE) {
            // The focus is remembered when the dialog loses activation and given back when it is
            // activated again. Activation while minimized, shown by a nonzero high word, leaves
            // the focus alone.
            HWND f = GetFocus();
            if (f && IsChild(dialog, f)) st->savedFocus = f;
        } else if (!HIWORD(wParam)) {
            HWND f = st->savedFocus;
            if (!f || !IsWindow(f) || !IsChild(dialog, f)) f = GetNextDlgTabItem(dialog, HWND(), FALSE);
            if (f) dlgSetFocusTo(dialog, f);
            else SetFocus(dialog);
        }
        return 0;
    case WM_SETFOCUS: {
        // The dialog passes the focus on to the remembered control, or to the first tab stop if
        // that one is gone. If no usable control is found the dialog keeps the focus itself.
        HWND f = st ? st->savedFocus : HWND();
        if (!f || !IsWindow(f) || !IsChild(dialog, f)) f = GetNextDlgTabItem(dialog, HWND(), FALSE);
        if (f && usable(f)) dlgSetFocusTo(dialog, f);
        return 0;
    }
    case DM_GETDEFID:
        if (st && st->defId) return MAKELRESULT(st->defId, DC_HASDEFID);
        // Without a stored id, a button that currently reports itself as the default one is used.
        for (HWND c : dlgControls(dialog))
            if (dlgCode(c, nullptr) & DLGC_DEFPUSHBUTTON) return MAKELRESULT(GetDlgCtrlID(c), DC_HASDEFID);
        return 0;
    case DM_SETDEFID: {
        if (!st) return FALSE;
        int old = st->defId;
        st->defId = (int)wParam;
        // Only buttons that report themselves as push buttons are restyled, so naming a check box
        // or another control as the default does not change its look.
        HWND ob = old ? GetDlgItem(dialog, old) : HWND();
        if (ob && (dlgCode(ob, nullptr) & DLGC_DEFPUSHBUTTON))
            SendMessageA(ob, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        HWND nb = GetDlgItem(dialog, (int)wParam);
        if (nb && (dlgCode(nb, nullptr) & DLGC_UNDEFPUSHBUTTON))
            SendMessageA(nb, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        return TRUE;
    }
    case WM_NEXTDLGCTL: {
        HWND target;
        // A nonzero low word of lParam means that wParam is the control's handle; otherwise wParam
        // says whether to go backwards from the focus.
        if (LOWORD(lParam)) target = HWND((uint32_t)wParam);
        else target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target && IsChild(dialog, target)) dlgSetFocusTo(dialog, target);
        return 0;
    }
    case WM_NCDESTROY:
        if (st) {
            // Ends the modal loop even if the window was destroyed without EndDialog; otherwise
            // runModal would wait for a dialog that no longer exists.
            if (st->done) *st->done = 1;
            // Copied out first, because erase frees the record that st points to.
            HFONT f = st->font;
            gDlgState.erase(dialog.id);
            if (f) DeleteObject(f);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(dialog, msg, wParam, lParam);
}

// Offers each message to the dialog procedure and passes on to DefDlgProcA what it declines with
// 0. Messages that arrive during CreateWindowExA, before the record exists, go straight to the
// default handling.
LRESULT dlgClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DLGPROC proc = nullptr;
    if (dlgState(hwnd)) proc = (DLGPROC)GetWindowLongPtrA(hwnd, DWLP_DLGPROC);
    if (proc) {
        // Cleared for each message, so a procedure that returns TRUE without storing a result
        // answers 0. A message nested inside another clears the slot as well, so a procedure
        // should store its result last, just before it returns.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR r = proc(hwnd, msg, wParam, lParam);
        // The window's data is gone with the window, so the stored result can no longer be read.
        if (!IsWindow(hwnd)) return r;
        if (r) {
            switch (msg) {
            // For this group the procedure's return value is itself the answer, such as a brush or
            // an index. For other messages nonzero only means "handled" and the answer lies in
            // DWLP_MSGRESULT.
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
                return r;
            default:
                return GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
            }
        }
        if (msg == WM_INITDIALOG) return 0;
    } else if (msg == WM_INITDIALOG) {
        // With no procedure to place the focus, 1 makes createDialog give it to the first tab
        // stop.
        return 1;
    }
    return DefDlgProcA(hwnd, msg, wParam, lParam);
}

void dlgSetFocusTo(HWND dialog, HWND control)
{
    if (!control) return;
    // Controls that ask for it, such as edit fields, get their whole text selected, so that typing
    // replaces it.
    if (dlgCode(control, nullptr) & DLGC_HASSETSEL) SendMessageA(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    // The record is looked up after SetFocus, whose focus messages can run code that destroys the
    // dialog.
    if (DlgState *st = dlgState(dialog)) st->savedFocus = control;
}

// TRUE means that the message is finished, including the case where it was translated and
// dispatched here, so the caller must not dispatch it again. FALSE means that it does not belong
// to this dialog or was null.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg)
{
    if (!msg || !IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
    if (CallMsgFilterA(msg, MSGF_DIALOGBOX)) return TRUE;
    HWND focus = GetFocus();
    bool ours = focus && (focus == dialog || IsChild(dialog, focus));
    switch (msg->message) {
    case WM_KEYDOWN: {
        UINT code = ours ? dlgCode(msg->hwnd, msg) : 0;
        // The control claims this key, so the break leads to the normal dispatch at the end
        // instead of dialog navigation. This is how an edit field can keep Enter for itself.
        if (code & DLGC_WANTMESSAGE) break;
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB) break;
            {
                HWND n = GetNextDlgTabItem(dialog, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0);
                if (n) dlgSetFocusTo(dialog, n);
            }
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (code & DLGC_WANTARROWS) break;
            {
                bool prev = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                HWND n = GetNextDlgGroupItem(dialog, focus, prev);
                if (n && n != focus) {
                    dlgSetFocusTo(dialog, n);
                    // Moving by arrow key onto an automatic radio button also selects it, so the
                    // choice follows the focus through the group.
                    if (radioLike(n) && ((styleOf(n) & BS_TYPEMASK) == BS_AUTORADIOBUTTON))
                        SendMessageA(n, BM_CLICK, 0, 0);
                }
            }
            return TRUE;
        case VK_RETURN: {
            HWND c = ours ? controlOf(dialog, focus) : HWND();
            UINT cc = c ? dlgCode(c, nullptr) : 0;
            // A focused push button is pressed by Enter even if another one is the default; from
            // other controls Enter presses the default button.
            if (c && (cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                dlgPressButton(dialog, GetDlgCtrlID(c));
            else dlgPressButton(dialog, dlgDefaultId(dialog));
            return TRUE;
        }
        case VK_ESCAPE:
            dlgPressButton(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        UINT code = ours ? dlgCode(msg->hwnd, msg) : 0;
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
        // These keys do their work on WM_KEYDOWN. Their characters are dropped here so that they
        // are neither tried as mnemonics nor sent to the control.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27) return TRUE;
        if (dlgMnemonic(dialog, (int)msg->wParam)) return TRUE;
        break;
    }
    // With Alt the mnemonic is tried whatever the focused control wants, whereas a plain letter on
    // WM_CHAR is left to a control that takes characters. An unmatched letter is dispatched as
    // usual.
    case WM_SYSCHAR:
        if (dlgMnemonic(dialog, (int)msg->wParam)) return TRUE;
        break;
    default:
        break;
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

BOOL MapDialogRect(HWND dialog, LPRECT r)
{
    if (!r || !IsWindow(dialog)) return FALSE;
    POINT a = dluToPixels(r->left, r->top), b = dluToPixels(r->right, r->bottom);
    *r = RECT{a.x, a.y, b.x, b.y};
    return TRUE;
}

LONG GetDialogBaseUnits() { return MAKELONG(DLG_BASE_UNIT_X, DLG_BASE_UNIT_Y); }

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> v = dlgControls(dialog);
    if (v.empty()) return HWND();
    control = controlOf(dialog, control);
    size_t n = v.size();
    size_t at = n;
    for (size_t i = 0; i < n; i++)
        if (v[i] == control) at = i;
    for (size_t k = 1; k <= n; k++) {
        size_t i;
        // A null or unknown control starts the search at the first control, or backwards at the
        // last. Otherwise it goes round from the neighbour: at index 0 of 4, backwards gives (0 +
        // 4 - 1) % 4 = 3. The last step comes back to the control itself.
        if (at == n) i = previous ? (n - k) : (k - 1);
        else i = previous ? (at + n - k) % n : (at + k) % n;
        HWND c = v[i];
        if (usable(c) && (styleOf(c) & WS_TABSTOP)) return c;
    }
    return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> v = dlgControls(dialog);
    control = controlOf(dialog, control);
    auto it = std::find(v.begin(), v.end(), control);
    if (it == v.end()) return v.empty() ? HWND() : v.front();
    size_t at = it - v.begin();
    // The group: from the last WS_GROUP at or before the control to the next WS_GROUP.
    size_t first = at;
    while (first > 0 && !(styleOf(v[first]) & WS_GROUP)) first--;
    size_t last = at + 1;
    while (last < v.size() && !(styleOf(v[last]) & WS_GROUP)) last++;
    size_t count = last - first;
    // Goes round inside the group only. With WS_GROUP on indexes 1 and 4 the group is 1 to 3: from
    // 3 forwards gives 1 + (2 + 1) % 3 = 1, and from 1 backwards gives 1 + (0 + 3 - 1) % 3 = 3. If
    // no other member is usable the control itself is returned.
    for (size_t k = 1; k < count; k++) {
        size_t i = first + (previous ? (at - first + count - k) % count : (at - first + k) % count);
        if (usable(v[i])) return v[i];
    }
    return control;
}

// ---- Dialog items ----------------------------------------------------------------------------

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessageA(c, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowTextA(c, text ? text : "") : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int size)
{
    // Emptied first, so the caller gets an empty string and not old contents when the control is
    // missing.
    if (out && size > 0) out[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c ? (UINT)GetWindowTextA(c, out, size) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // Large enough for the longest value, "-2147483648", with its terminator: 12 characters.
    char buf[16];
    if (isSigned) snprintf(buf, sizeof buf, "%d", (int)value);
    else snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemTextA(dialog, id, buf);
}

// Accepts blanks, an optional sign, digits and blanks again, and nothing else. Failure returns 0,
// just as a typed 0 does, so only *translated tells the two apart. It is set to TRUE at the very
// end.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned)
{
    if (translated) *translated = FALSE;
    char buf[64];
    HWND c = GetDlgItem(dialog, id);
    if (!c) return 0;
    GetWindowTextA(c, buf, sizeof buf);
    const char *p = buf;
    while (*p == ' ' || *p == '\t') p++;
    bool neg = false;
    if (*p == '-' || *p == '+') {
        // An unsigned read refuses any minus sign, even in "-0"; a plus sign is accepted in both
        // modes.
        if (*p == '-' && !isSigned) return 0;
        neg = *p == '-';
        p++;
    }
    if (!isdigit((unsigned char)*p)) return 0;
    unsigned long long v = 0;
    while (isdigit((unsigned char)*p)) {
        v = v * 10 + (unsigned)(*p - '0');
        // Checked after each digit, so v cannot overflow its 64 bits however long the text is.
        if (v > 0xFFFFFFFFull) return 0;
        p++;
    }
    while (*p == ' ' || *p == '\t') p++;
    if (*p) return 0;
    if (isSigned) {
        if (!neg && v > (unsigned long long)INT_MAX) return 0;
        // The negative range reaches one further than the positive: "-2147483648" is accepted
        // while "2147483648" is not.
        if (neg && v > (unsigned long long)INT_MAX + 1) return 0;
    }
    if (translated) *translated = TRUE;
    // Negated in 64 bits, where 2147483648 also fits, then cut to 32: "-5" returns 4294967291,
    // which the caller casts back to int.
    return neg ? (UINT)(-(long long)v) : (UINT)v;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND c = GetDlgItem(dialog, id);
    if (!c) return FALSE;
    SendMessageA(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? (UINT)SendMessageA(c, BM_GETCHECK, 0, 0) : 0;
}

// Goes by id alone and ignores WS_GROUP. A checkId outside the range clears every button in it.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    for (HWND c : dlgControls(dialog)) {
        int id = GetDlgCtrlID(c);
        if (id >= firstId && id <= lastId)
            SendMessageA(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

// Changes the current directory of the whole process to the directory part, then fills the list
// from the file pattern. That change remains even if the list box turns out to be missing and
// FALSE is returned.
int DlgDirListA(HWND dialog, LPSTR pathSpec, int listId, int staticId, UINT type)
{
    std::string wildcard = pathSpec && *pathSpec ? pathSpec : "*";
    std::replace(wildcard.begin(), wildcard.end(), '\\', '/');
    std::string dir, pattern = wildcard;
    std::error_code ec;
    if (std::filesystem::is_directory(wildcard, ec)) {
        dir = wildcard;
        pattern = "*";
    } else {
        size_t slash = wildcard.rfind('/');
        if (slash != std::string::npos) {
            dir = wildcard.substr(0, slash + 1);
            pattern = wildcard.substr(slash + 1);
        }
        if (pattern.empty()) pattern = "*";
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (pathSpec && pattern.size() < strlen(pathSpec) + 1) strcpy(pathSpec, pattern.c_str());
    if (listId) {
        HWND lb = GetDlgItem(dialog, listId);
        if (!lb) return FALSE;
        SendMessageA(lb, LB_RESETCONTENT, 0, 0);
        // The pattern no longer holds a directory, so the chdir above has to come first.
        SendMessageA(lb, LB_DIR, type, (LPARAM)pattern.c_str());
    }
    if (staticId) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) SetDlgItemTextA(dialog, staticId, cwd);
    }
    return TRUE;
}

// Returns TRUE for a directory and FALSE for a file, but also FALSE on failure; an empty out tells
// failure from a file.
BOOL DlgDirSelectExA(HWND dialog, LPSTR out, int size, int listId)
{
    if (!out || size <= 0) return FALSE;
    out[0] = 0;
    HWND lb = GetDlgItem(dialog, listId);
    if (!lb) return FALSE;
    int sel = (int)SendMessageA(lb, LB_GETCURSEL, 0, 0);
    if (sel < 0) return FALSE;
    int len = (int)SendMessageA(lb, LB_GETTEXTLEN, (WPARAM)sel, 0);
    if (len < 0) return FALSE;
    std::string t((size_t)len + 1, '\0');
    SendMessageA(lb, LB_GETTEXT, (WPARAM)sel, (LPARAM)&t[0]);
    t.resize((size_t)len);
    bool isDir = t.size() >= 2 && t.front() == '[' && t.back() == ']';
    // A list entry "[src]" becomes "src/", which can be passed to DlgDirListA to enter that
    // directory.
    if (isDir) t = t.substr(1, t.size() - 2) + "/";
    snprintf(out, (size_t)size, "%s", t.c_str());
    return isDir ? TRUE : FALSE;
}

// ---- Checks of templates ---------------------------------------------------------------------

std::vector<std::string> winCheckDialogTemplate(const DlgTemplate *t)
{
    std::vector<std::string> out;
    if (!t) return {"no template"};
    std::string tn = templateName(t);
    HDC dc = CreateCompatibleDC(HDC());
    HFONT font = templateFont(t);
    // Text is measured with the dialog's own font in a memory DC. The old font is kept because it
    // must be selected back before this one can be deleted.
    HGDIOBJ old = SelectObject(dc, font);
    auto label = [&](const DlgItem &it) {
        char b[160];
        snprintf(b, sizeof b, "%s: control %d \"%s\"", tn.c_str(), it.id, it.text ? it.text : "");
        return std::string(b);
    };
    struct Box {
        const DlgItem *it;
        RECT r;
        bool holder;
    };
    std::vector<Box> boxes;
    for (const DlgItem &it : t->items) {
        RECT r = dluRect(it.x, it.y, it.cx, it.cy);
        DWORD type = it.style & 0x1F;
        bool button = isClass(it, WC_BUTTON), stat = isClass(it, WC_STATIC);
        bool holder = (button && (it.style & BS_TYPEMASK) == BS_GROUPBOX) ||
                      (stat && (type == SS_BLACKFRAME || type == SS_GRAYFRAME || type == SS_WHITEFRAME ||
                                type == SS_ETCHEDFRAME));
        if (isClass(it, WC_COMBOBOX) && (it.style & 3) != CBS_SIMPLE)
            r.bottom = std::min(r.bottom, r.top + dluToPixels(0, 14).y);
        RECT dr = dluRect(0, 0, t->cx, t->cy);
        if (r.left < 0 || r.top < 0 || r.right > dr.right || r.bottom > dr.bottom)
            out.push_back(label(it) + " lies outside the dialog");
        bool textual = (button && (it.style & BS_TYPEMASK) != BS_OWNERDRAW && !(it.style & BS_BITMAP)) ||
                       (stat && (type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP));
        if (textual && it.text && *it.text) {
            // Measured without the mnemonic mark, with DT_NOPREFIX below, so the "&" takes up no
            // width.
            std::string s = ctlStripMnemonic(it.text);
            int w = r.right - r.left, h = r.bottom - r.top;
            int room = w;
            DWORD bt = it.style & BS_TYPEMASK;
            if (button) {
                // Width that the button itself needs is taken off first: with 80 pixels, a push
                // button leaves 74 for text, a group box 66, and a check box or radio button 62.
                if (bt == BS_PUSHBUTTON || bt == BS_DEFPUSHBUTTON || (it.style & BS_PUSHLIKE)) room = w - 6;
                else if (bt == BS_GROUPBOX) room = w - 14;
                else room = w - 18;
            }
            // A label counts as multi-line from 26 pixels of height; a lower one must fit on a
            // single line. Buttons wrap only with BS_MULTILINE.
            bool wrap = (stat && (type <= SS_RIGHT) && h >= 2 * 13) || (button && (it.style & BS_MULTILINE));
            RECT tr{0, 0, std::max(room, 1), 0};
            UINT fmt = DT_CALCRECT | (wrap ? DT_WORDBREAK : DT_SINGLELINE) | DT_NOPREFIX;
            DrawTextA(dc, s.c_str(), (int)s.size(), &tr, fmt);
            int needH = tr.bottom - tr.top;
            if (!wrap && tr.right - tr.left > room)
                out.push_back(label(it) + " text is " + std::to_string(tr.right - tr.left) +
                              " pixels wide, room for " + std::to_string(room));
            else if (wrap && tr.right - tr.left > room)
                out.push_back(label(it) + " has a word wider than the control");
            if (bt != BS_GROUPBOX && needH > h)
                out.push_back(label(it) + " text is " + std::to_string(needH) + " pixels high, room for " +
                              std::to_string(h));
        }
        boxes.push_back(Box{&it, r, holder});
    }
    for (size_t i = 0; i < boxes.size(); i++)
        for (size_t j = i + 1; j < boxes.size(); j++) {
            const RECT &a = boxes[i].r, &b = boxes[j].r;
            // Strict comparisons, so controls that merely share an edge do not overlap.
            bool overlap = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            if (!overlap) continue;
            auto inside = [](const RECT &in, const RECT &o) {
                return in.left >= o.left && in.top >= o.top && in.right <= o.right && in.bottom <= o.bottom;
            };
            // A control wholly inside a group box or frame is intended. One that sticks out over
            // its edge is still reported.
            if ((boxes[i].holder && inside(b, a)) || (boxes[j].holder && inside(a, b))) continue;
            out.push_back(label(*boxes[i].it) + " overlaps control " + std::to_string(boxes[j].it->id));
        }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return out;
}
