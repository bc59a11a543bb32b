// The eight basic layer colours, the nearest-colour rule, and the modal picker WIN_PICKCOLOR
// (colour and grey variants). Owns gColorTable and the picker's state (one picker at a time).
#include "common/color_table.h"

#include "platform/gdi/gdi.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cstring>

// All zero until clrInitTable has run, so that call must come before any look-up or picker.
// Without it clrNearestIndex(0) finds black at index 0 instead of 1.
COLORREF gColorTable[CLR_TABLE_SIZE];
const int CLR_GREY_TABLE[CLR_BASIC_COUNT] = {255, 224, 192, 160, 128, 96, 64, 32};

namespace {

const COLORREF CLR_DEFAULTS[CLR_TABLE_SIZE] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                               0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Picker state.
int gPickInitial = 1;
// The choice so far: SET shows and returns it, while RESET shows and returns gPickInitial.
int gPickCurrent = 1;
bool gPickEnded = false;  // the picker's own procedure ended the dialog

// The library's template, used when the program's instance has none.
const DlgTemplate &pickTemplate()
{
    // Built once, on first use, and kept for the rest of the run, so the address handed to
    // winRegisterDialog stays valid.
    static const DlgTemplate t = [] {
        DlgTemplate d{CLR_PICK_TEMPLATE,
                      0,
                      "Pick Color",
                      DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      0,
                      0,
                      108,
                      64,
                      {}};
        static const char *const LABELS[CLR_BASIC_COUNT] = {"0", "1", "2", "3", "4", "5", "6", "7"};
        // Two rows of four: button 5 lands at x = 8 + 24 * 1 = 32, y = 6 + 18 * 1 = 24. Only the
        // first carries WS_GROUP, so the arrow keys move among the eight colours and SET starts
        // the next group.
        for (int i = 0; i < CLR_BASIC_COUNT; i++)
            d.items.push_back({WC_BUTTON, CLR_PICK_FIRST_ID + i, LABELS[i], 8 + 24 * (i % 4),
                               6 + 18 * (i / 4), 20, 14,
                               (DWORD)(BS_OWNERDRAW | WS_TABSTOP | (i == 0 ? WS_GROUP : 0))});
        d.items.push_back(
            {WC_BUTTON, CLR_PICK_SET_ID, "SET", 8, 44, 44, 14, BS_OWNERDRAW | WS_TABSTOP | WS_GROUP});
        d.items.push_back({WC_BUTTON, CLR_PICK_RESET_ID, "RESET", 56, 44, 44, 14, BS_OWNERDRAW | WS_TABSTOP});
        return d;
    }();
    return t;
}

COLORREF pickFill(int index, bool grey)
{
    if (index < 0 || index >= CLR_BASIC_COUNT) return 0;
    // Multiplying by 0x010101 copies the level into all three channels: 192 (0xC0) gives 0xC0C0C0.
    if (grey) return (COLORREF)CLR_GREY_TABLE[index] * 0x010101u;
    // The first button shows the background entry, not entry 0. This changes only what is drawn;
    // the index returned is still 0.
    if (index == 0) return gColorTable[CLR_BACKGROUND_INDEX];
    // On a black background the black button is drawn white, so that it can be told from the first
    // one.
    if (index == 1) return gColorTable[CLR_BACKGROUND_INDEX] == 0 ? 0xFFFFFFu : gColorTable[1];
    return gColorTable[index];
}

void pickDraw(const DRAWITEMSTRUCT *di, bool grey)
{
    // Focus and pressed states have no look of their own, so requests for those alone draw
    // nothing.
    if (!(di->itemAction & ODA_DRAWENTIRE)) return;
    int id = (int)di->CtlID;
    int index;
    if (id == CLR_PICK_SET_ID) index = gPickCurrent;
    else if (id == CLR_PICK_RESET_ID) index = gPickInitial;
    else index = id - CLR_PICK_FIRST_ID;
    COLORREF fill = pickFill(index, grey);
    HDC dc = di->hDC;
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const RECT &r = di->rcItem;
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The old objects go back into the device context before the deletes, because GDI objects must
    // not be deleted while selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
    if (id == CLR_PICK_SET_ID || id == CLR_PICK_RESET_ID) {
        char caption[32] = "";
        GetWindowTextA(di->hwndItem, caption, sizeof caption);
        // Black text would be hard to read on black or blue (0xFF0000 is blue in COLORREF order),
        // so these two get white text. The grey variant keeps black text at each level.
        bool light = !grey && (fill == 0x000000 || fill == 0xFF0000);
        SetTextColor(dc, light ? 0xFFFFFFu : 0x000000u);
        int oldMode = SetBkMode(dc, TRANSPARENT);
        RECT tr = r;
        DrawTextA(dc, caption, -1, &tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SetBkMode(dc, oldMode);
    }
}

INT_PTR pickProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, bool grey)
{
    switch (msg) {
    case WM_INITDIALOG: {
        int i = (int)lParam;
        // An index outside the table falls back to black, or to the darkest grey in the grey
        // variant. pickRun applies the same rule to its fallback result, and the two must stay
        // alike.
        gPickInitial = (i >= 0 && i < CLR_BASIC_COUNT) ? i : (grey ? 7 : 1);
        gPickCurrent = gPickInitial;
        return TRUE;
    }
    case WM_DRAWITEM:
        pickDraw((const DRAWITEMSTRUCT *)lParam, grey);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id >= CLR_PICK_FIRST_ID && id < CLR_PICK_FIRST_ID + CLR_BASIC_COUNT) {
            gPickCurrent = id - CLR_PICK_FIRST_ID;
            // Of all the buttons only SET depends on the current choice, so it alone is redrawn.
            InvalidateRect(GetDlgItem(dlg, CLR_PICK_SET_ID), nullptr, TRUE);
            // The first click of a double click has already chosen the colour; the second accepts
            // it without SET.
            if (code == BN_DOUBLECLICKED) {
                gPickEnded = true;
                EndDialog(dlg, gPickCurrent);
            }
            return TRUE;
        }
        if (id == CLR_PICK_SET_ID) {
            gPickEnded = true;
            EndDialog(dlg, gPickCurrent);
            return TRUE;
        }
        if (id == CLR_PICK_RESET_ID) {  // also Esc and the close box
            gPickEnded = true;
            EndDialog(dlg, gPickInitial);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Runs the picker; the initial index when the dialog could not run or was ended from outside
// (a batch run without a display, say), since its result is then no index.
int pickRun(HINSTANCE instance, HWND owner, int initial, DLGPROC proc, bool grey)
{
    if (!winFindDialog(instance, CLR_PICK_TEMPLATE)) winRegisterDialog(instance, &pickTemplate());
    int normal = (initial >= 0 && initial < CLR_BASIC_COUNT) ? initial : (grey ? 7 : 1);
    gPickEnded = false;
    INT_PTR r = DialogBoxParamA(instance, CLR_PICK_TEMPLATE, owner, proc, (LPARAM)initial);
    // The flag is needed because a foreign result can look like an index: a dialog ended from
    // outside with IDOK (1) would otherwise pass for black.
    if (!gPickEnded || r < 0 || r >= CLR_BASIC_COUNT) return normal;
    return (int)r;
}

}  // namespace

void clrInitTable() { std::memcpy(gColorTable, CLR_DEFAULTS, sizeof gColorTable); }

int clrNearestIndex(COLORREF c)
{
    for (int i = 0; i < CLR_BASIC_COUNT; i++)
        if (gColorTable[i] == c) return i;
    int r = (int)(c & 0xFF), g = (int)((c >> 8) & 0xFF), b = (int)((c >> 16) & 0xFF);
    // Taking away the smallest channel removes the grey part and leaves at least one difference at
    // zero, so the hue rests on the other two.
    int m = std::min({r, g, b});
    int dr = r - m, dg = g - m, db = b - m;
    // With the default table black and white were matched exactly above, so each other pure grey
    // ends here as 1.
    if (dr == 0 && dg == 0 && db == 0) return m > 0 ? 1 : 0;
    if (dr == 0) {
        // The mixed colour wins once the weaker channel reaches half the stronger: (0, 99, 200)
        // gives blue, 5, and (0, 100, 200) gives cyan, 7. The branches below use the same rule for
        // magenta and yellow.
        if (dg < db) return 2 * dg < db ? 5 : 7;
        return 2 * db < dg ? 3 : 7;
    }
    if (dg == 0) {
        if (dr < db) return 2 * dr < db ? 5 : 6;
        return 2 * db < dr ? 2 : 6;
    }
    // Blue is the zero channel here. (200, 100, 40) leaves 160 and 60, and 2 * 60 < 160 gives red;
    // (200, 120, 40) leaves 160 and 80 and gives yellow.
    if (dr < dg) return 2 * dr < dg ? 3 : 4;
    return 2 * dg < dr ? 2 : 4;
}

// A dialog procedure has no parameter for the variant, so each variant has its own entry point
// that fixes the grey flag.
INT_PTR dlgPickColorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return pickProc(dialog, msg, wParam, lParam, false);
}

INT_PTR dlgPickGreyProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return pickProc(dialog, msg, wParam, lParam, true);
}

int dlgPickColor(HINSTANCE instance, HWND owner, int initialIndex)
{
    return pickRun(instance, owner, initialIndex, dlgPickColorProc, false);
}

int dlgPickGrey(HINSTANCE instance, HWND owner, int grey)
{
    int q = (grey + 16) / 32;
    int initial = q > 7 ? 0 : 7 - q;
    // pickRun returns 0 to 7 on each path, so the look-up stays inside the table and the result is
    // one of its eight levels.
    return CLR_GREY_TABLE[pickRun(instance, owner, initial, dlgPickGreyProc, true)];
}
