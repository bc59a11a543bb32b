// The colour chooser as our own dialog: 48 basic colours, 16 custom colours kept by the
// caller, and (fully open) the red, green and blue fields with a preview and "Add to Custom
// Colors".
#include "platform/win/commdlg.h"

#include "platform/gdi/gdi.h"
#include "platform/win/commdlg_internal.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

#include <cstdlib>
#include <cstring>

namespace {

// Runs a modal colour dialog and hands the chosen colour back in the caller's structure.
// ChooseColorA checks the structure, lets the route decide between a scripted answer, a refusal
// and the real dialog, and for the last fills a CcState on its own stack and passes it to ccProc.
// From then on that state is the single source: swatch clicks and typed numbers change it, and the
// controls are repainted from it. ccEnd copies it back to the caller before the dialog closes.
constexpr int CC_ID_BASIC = 800;  // 800-847
constexpr int CC_BASIC_COUNT = 48;
constexpr int CC_ID_CUSTOM = 860;  // 860-875
constexpr int CC_CUSTOM_COUNT = 16;
constexpr int CC_ID_RED = 706;
constexpr int CC_ID_GREEN = 707;
constexpr int CC_ID_BLUE = 708;
constexpr int CC_ID_CURRENT = 709;
constexpr int CC_ID_ADD = 712;
constexpr int CC_ID_MIX = 719;
constexpr int CC_ID_RED_LABEL = 730;
constexpr int CC_ID_GREEN_LABEL = 731;
constexpr int CC_ID_BLUE_LABEL = 732;
constexpr int CC_ID_CURRENT_LABEL = 733;
// The controls hidden until the dialog is fully open. Labels are listed too, which is why they
// carry ids of their own while the two headings over the swatches use -1. A new control in the
// right half must be added here or it stays visible.
const int CC_FULL_PART[] = {CC_ID_RED,         CC_ID_GREEN,      CC_ID_BLUE,
                            CC_ID_CURRENT,     CC_ID_ADD,        CC_ID_RED_LABEL,
                            CC_ID_GREEN_LABEL, CC_ID_BLUE_LABEL, CC_ID_CURRENT_LABEL};

// Eight hues in six rows: light, full, three darker steps, then eight greys.
COLORREF ccBasicColour(int i)
{
    static const int HUE[8][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 255, 0},
                                  {0, 255, 255}, {0, 128, 255}, {0, 0, 255},   {255, 0, 255}};
    int row = i / 8, col = i % 8;
    if (row == 5) {
        // Spreads seven steps over 0-255, so column 0 is black, column 3 is 109 and column 7 is
        // exactly white.
        int g = col * 255 / 7;
        return RGB(g, g, g);
    }
    int c[3];
    for (int k = 0; k < 3; k++) {
        int v = HUE[col][k];
        // Moves each channel halfway to white: 0 becomes 127 and 255 stays 255.
        if (row == 0) v = (v + 255) / 2;
        else if (row >= 2) v = v * (5 - row) / 4;  // 3/4, 1/2, 1/4
        c[k] = v;
    }
    return RGB(c[0], c[1], c[2]);
}

// Built once on the first call; the returned reference stays valid for the rest of the program.
const DlgTemplate &ccTemplate()
{
    static const DlgTemplate t = [] {
        DlgTemplate d{"#ChooseColor",
                      0,
                      "Color",
                      DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      0,
                      0,
                      266,
                      180,
                      {}};
        d.items.push_back({WC_STATIC, -1, "&Basic colors:", 6, 6, 128, 9, SS_LEFT});
        // Eight swatches to a row, 16 units apart across and 13 down, so swatch 10 sits at 38,30.
        // Only the first has a tab stop and opens a group: Tab enters the block once and the arrow
        // keys move inside it.
        for (int i = 0; i < CC_BASIC_COUNT; i++)
            d.items.push_back({WC_BUTTON, CC_ID_BASIC + i, nullptr, 6 + 16 * (i % 8), 17 + 13 * (i / 8), 14,
                               11, (DWORD)(BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0))});
        d.items.push_back({WC_STATIC, -1, "&Custom colors:", 6, 98, 128, 9, SS_LEFT | WS_GROUP});
        for (int i = 0; i < CC_CUSTOM_COUNT; i++)
            d.items.push_back({WC_BUTTON, CC_ID_CUSTOM + i, nullptr, 6 + 16 * (i % 8), 109 + 13 * (i / 8), 14,
                               11, (DWORD)(BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0))});
        d.items.push_back({WC_BUTTON, CC_ID_MIX, "&Define Custom Colors >>", 6, 138, 128, 14,
                           BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP});
        d.items.push_back({WC_BUTTON, IDOK, "OK", 6, 160, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP});
        d.items.push_back({WC_BUTTON, IDCANCEL, "Cancel", 62, 160, 50, 14, BS_PUSHBUTTON | WS_TABSTOP});
        d.items.push_back({WC_STATIC, CC_ID_CURRENT, nullptr, 150, 17, 108, 40, SS_OWNERDRAW});
        d.items.push_back({WC_STATIC, CC_ID_CURRENT_LABEL, "Color", 150, 60, 108, 9, SS_CENTER});
        d.items.push_back({WC_STATIC, CC_ID_RED_LABEL, "&Red:", 150, 78, 40, 9, SS_RIGHT | WS_GROUP});
        d.items.push_back({WC_EDIT, CC_ID_RED, "", 196, 76, 30, 12, WS_BORDER | WS_TABSTOP | ES_NUMBER});
        d.items.push_back({WC_STATIC, CC_ID_GREEN_LABEL, "&Green:", 150, 94, 40, 9, SS_RIGHT});
        d.items.push_back({WC_EDIT, CC_ID_GREEN, "", 196, 92, 30, 12, WS_BORDER | WS_TABSTOP | ES_NUMBER});
        d.items.push_back({WC_STATIC, CC_ID_BLUE_LABEL, "Bl&ue:", 150, 110, 40, 9, SS_RIGHT});
        d.items.push_back({WC_EDIT, CC_ID_BLUE, "", 196, 108, 30, 12, WS_BORDER | WS_TABSTOP | ES_NUMBER});
        d.items.push_back({WC_BUTTON, CC_ID_ADD, "&Add to Custom Colors", 150, 138, 108, 14,
                           BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP});
        return d;
    }();
    return t;
}

// What one open dialog knows. It works on a copy of the custom colours, so the caller's array is
// not touched until ccEnd.
struct CcState {
    LPCHOOSECOLORA cc;
    COLORREF current = 0;
    COLORREF custom[CC_CUSTOM_COUNT] = {};
    // Slot of the custom swatch last clicked, or -1 when there is none.
    int selectedCustom = -1;
    // Slot that the next added colour takes when no custom swatch is selected; it starts at 0 each
    // time the dialog opens.
    int nextCustom = 0;
    // True while ccShowCurrent writes the fields, so that their EN_CHANGE is not taken for typing.
    bool updating = false;
};

// Any id outside the basic range is used as a custom index without a check, so callers must pass
// only ids that ccIsSwatch accepts.
COLORREF ccSwatch(const CcState *st, int id)
{
    if (id >= CC_ID_BASIC && id < CC_ID_BASIC + CC_BASIC_COUNT) return ccBasicColour(id - CC_ID_BASIC);
    return st->custom[id - CC_ID_CUSTOM];
}

bool ccIsSwatch(int id)
{
    return (id >= CC_ID_BASIC && id < CC_ID_BASIC + CC_BASIC_COUNT) ||
           (id >= CC_ID_CUSTOM && id < CC_ID_CUSTOM + CC_CUSTOM_COUNT);
}

void ccShowCurrent(HWND dlg, CcState *st)
{
    // Setting a field sends EN_CHANGE at once. Without the flag, writing red would make
    // ccFromFields read the old green and blue back into current, and the new values would be lost
    // before they were shown.
    st->updating = true;
    SetDlgItemInt(dlg, CC_ID_RED, GetRValue(st->current), FALSE);
    SetDlgItemInt(dlg, CC_ID_GREEN, GetGValue(st->current), FALSE);
    SetDlgItemInt(dlg, CC_ID_BLUE, GetBValue(st->current), FALSE);
    st->updating = false;
    InvalidateRect(GetDlgItem(dlg, CC_ID_CURRENT), nullptr, TRUE);
}

void ccRedrawSwatches(HWND dlg)
{
    for (int i = 0; i < CC_BASIC_COUNT; i++) InvalidateRect(GetDlgItem(dlg, CC_ID_BASIC + i), nullptr, TRUE);
    for (int i = 0; i < CC_CUSTOM_COUNT; i++)
        InvalidateRect(GetDlgItem(dlg, CC_ID_CUSTOM + i), nullptr, TRUE);
}

void ccShowFullPart(HWND dlg, bool show)
{
    for (int id : CC_FULL_PART) ShowWindow(GetDlgItem(dlg, id), show ? SW_SHOW : SW_HIDE);
    // The button only opens the right half and nothing closes it again, so it is disabled once
    // that half is visible.
    EnableWindow(GetDlgItem(dlg, CC_ID_MIX), !show);
}

void ccDraw(CcState *st, const DRAWITEMSTRUCT *di)
{
    HDC dc = di->hDC;
    RECT r = di->rcItem;
    COLORREF fill = di->CtlID == CC_ID_CURRENT ? st->current : ccSwatch(st, (int)di->CtlID);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    HBRUSH brush = CreateSolidBrush(fill);
    // A custom swatch is marked by its slot, because several slots may hold the same colour. A
    // basic one is marked by its colour, and only while no custom slot is selected, so the two
    // blocks are not marked together.
    bool chosen = di->CtlID != CC_ID_CURRENT &&
                  (di->CtlID >= (UINT)CC_ID_CUSTOM ? (int)di->CtlID - CC_ID_CUSTOM == st->selectedCustom
                                                   : fill == st->current && st->selectedCustom < 0);
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    // Painting the whole rectangle first wipes the outer frame left from when the swatch was
    // chosen.
    FillRect(dc, &r, face);
    RECT inner = r;
    // Leaves a two-pixel margin for the chosen frame and the focus rectangle; the preview needs
    // neither and is filled to its edge.
    if (di->CtlID != CC_ID_CURRENT) InflateRect(&inner, -2, -2);
    FillRect(dc, &inner, brush);
    FrameRect(dc, &inner, black);
    if (chosen) FrameRect(dc, &r, black);
    if (di->itemState & ODS_FOCUS) {
        RECT f = r;
        InflateRect(&f, -1, -1);
        DrawFocusRect(dc, &f);
    }
    DeleteObject(face);
    DeleteObject(brush);
    DeleteObject(black);
}

void ccFromFields(HWND dlg, CcState *st)
{
    int v[3];
    const int ids[3] = {CC_ID_RED, CC_ID_GREEN, CC_ID_BLUE};
    for (int k = 0; k < 3; k++) {
        BOOL ok = FALSE;
        UINT n = GetDlgItemInt(dlg, ids[k], &ok, FALSE);
        // An empty or unreadable field counts as 0 and 300 counts as 255. The field's text is left
        // alone, so the user can go on typing.
        v[k] = ok ? (n > 255 ? 255 : (int)n) : 0;
    }
    st->current = RGB(v[0], v[1], v[2]);
    InvalidateRect(GetDlgItem(dlg, CC_ID_CURRENT), nullptr, TRUE);
}

void ccEnd(HWND dlg, CcState *st, int result)
{
    // Custom colours go back on Cancel as well as on OK; rgbResult changes only on OK. The
    // caller's array must have room for 16 entries.
    if (st->cc->lpCustColors) std::memcpy(st->cc->lpCustColors, st->custom, sizeof st->custom);
    if (result == IDOK) st->cc->rgbResult = st->current;
    EndDialog(dlg, result);
}

INT_PTR ccProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    CcState *st = (CcState *)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        st = (CcState *)lParam;
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        ccShowCurrent(dlg, st);
        ccShowFullPart(dlg, (st->cc->Flags & CC_FULLOPEN) != 0);
        // Must follow ccShowFullPart, which enables the button when the right half is hidden.
        if (st->cc->Flags & CC_PREVENTFULLOPEN) EnableWindow(GetDlgItem(dlg, CC_ID_MIX), FALSE);
        return TRUE;
    case WM_DRAWITEM:
        // The state pointer is null until WM_INITDIALOG has stored it, and messages may come
        // before that.
        if (!st) return FALSE;
        ccDraw(st, (const DRAWITEMSTRUCT *)lParam);
        return TRUE;
    case WM_COMMAND: {
        if (!st) return FALSE;
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (ccIsSwatch(id)) {
            // The second of two quick clicks arrives as a double click and selects just like the
            // first.
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
                st->current = ccSwatch(st, id);
                st->selectedCustom = id >= CC_ID_CUSTOM ? id - CC_ID_CUSTOM : -1;
                ccShowCurrent(dlg, st);
                // The old mark may be in either block, so both are repainted.
                ccRedrawSwatches(dlg);
            }
            return TRUE;
        }
        switch (id) {
        case CC_ID_RED:
        case CC_ID_GREEN:
        case CC_ID_BLUE:
            if (code == EN_CHANGE && !st->updating) ccFromFields(dlg, st);
            return TRUE;
        case CC_ID_ADD: {
            // A selected custom slot is overwritten; otherwise the slots fill in turn. With slot 5
            // selected the colour goes there and the next one goes to slot 6; after slot 15 the
            // count returns to 0.
            int slot = st->selectedCustom >= 0 ? st->selectedCustom : st->nextCustom;
            st->custom[slot] = st->current;
            st->nextCustom = (slot + 1) % CC_CUSTOM_COUNT;
            // Dropping the selection lets a second click on the button move on to the next slot
            // instead of replacing the colour just added.
            st->selectedCustom = -1;
            ccRedrawSwatches(dlg);
            return TRUE;
        }
        case CC_ID_MIX:
            ccShowFullPart(dlg, true);
            SetFocus(GetDlgItem(dlg, CC_ID_RED));
            return TRUE;
        case IDOK:
            ccEnd(dlg, st, IDOK);
            return TRUE;
        case IDCANCEL:
            ccEnd(dlg, st, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

// "#RRGGBB" or a decimal COLORREF.
bool ccParse(const std::string &v, COLORREF *out)
{
    char *end = nullptr;
    if (v.size() == 7 && v[0] == '#') {
        unsigned long n = std::strtoul(v.c_str() + 1, &end, 16);
        if (*end || v[1] == '-' || v[1] == '+' || v[1] == ' ') return false;
        *out = RGB((n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
        return true;
    }
    // Requiring a digit first rules out signs and leading blanks, which strtoul would accept.
    if (v.empty() || v[0] < '0' || v[0] > '9') return false;
    unsigned long n = std::strtoul(v.c_str(), &end, 10);
    // Refuses trailing characters and numbers beyond 24 bits; an overflowing number comes back
    // from strtoul as its largest value and fails here too.
    if (*end || n > 0xFFFFFFul) return false;
    *out = (COLORREF)n;
    return true;
}

}  // namespace

const DlgTemplate &cdlgColorTemplate() { return ccTemplate(); }

BOOL ChooseColorA(LPCHOOSECOLORA cc)
{
    // Cleared first, so that a cancel leaves 0 and an old error is not reported again.
    cdlgSetError(0);
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORA)) {
        cdlgSetError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // Tested before the route is asked, so a scripted call without the array fails as a real one
    // does.
    if (!cc->lpCustColors) {
        cdlgSetError(CDERR_INITIALIZATION);
        return FALSE;
    }
    std::string value;
    switch (cdlgRoute(TdCommonDialog::COLOR, "Color", &value)) {
    case CdlgRoute::DRIVER_OK: {
        COLORREF c = 0;
        if (!ccParse(value, &c)) {
            tdFail("colour dialog answer is neither \"#RRGGBB\" nor a decimal COLORREF");
            cdlgSetError(CDERR_DIALOGFAILURE);
            return FALSE;
        }
        // A scripted answer sets only the result; the custom colours stay as they were.
        cc->rgbResult = c;
        return TRUE;
    }
    case CdlgRoute::DRIVER_CANCEL:
    case CdlgRoute::UNATTENDED:
        return FALSE;
    case CdlgRoute::REAL:
        break;
    }
    CcState st;
    st.cc = cc;
    // The mask drops the top byte, which would otherwise keep the colour from ever equalling a
    // basic swatch in ccDraw.
    st.current = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0xFFFFFF) : RGB(0, 0, 0);
    std::memcpy(st.custom, cc->lpCustColors, sizeof st.custom);
    // The call returns only after the dialog has ended, so the address of the local state stays
    // good for ccProc.
    INT_PTR r = DialogBoxIndirectParamA(HINSTANCE(), &ccTemplate(), cc->hwndOwner, ccProc, (LPARAM)&st);
    if (r == -1) {
        cdlgSetError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return r == IDOK;
}
