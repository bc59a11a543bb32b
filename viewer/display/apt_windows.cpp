// The modeless aperture windows: highlight list, undefined-D-code list and aperture message.
// Owns their handles and state; the loader reaches them through its aperture-command seam,
// the select engine asks whether the highlight window shows.
#include "viewer/display/apt_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/win/dialog.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/loader.h"
#include "viewer/data/loader_seams.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_panels.h"

// aptWinCreateAll fills these handles. Commands may arrive before the windows exist or after they
// are gone, so aptWinLoaderCommand and modelessMsgBoxShow test for null and with IsWindow before
// sending.
HWND gHiliteAptWnd;
HWND gUndefAptWnd;
HWND gAptMsgWnd;

int32_t gHiliteSlot = -1;
int32_t gHiliteChanged = 0;
int32_t gUndefPending = 0;
char gAptMsgText[APT_MSG_TEXT_MAX];

namespace {

constexpr UINT VIEW_REDRAW = 8208;
// hiliteRefill builds its lines in a buffer of this size and hiliteOnDoubleClick reads them back
// into another, so the two must stay the same size or a line could be refused on the way back.
constexpr int HILITE_LINE_MAX = 160;

// LBS_NOTIFY makes the list report double clicks; without it hiliteOnDoubleClick would not run.
// WS_VISIBLE is left out so that creation leaves the window hidden.
const DlgTemplate HILITE_TEMPLATE = {
    HILITE_APT_TEMPLATE,
    0,
    "Highlight Aperture",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    150,
    164,
    {
        {WC_STATIC, -1, "DCode", 8, 6, 40, 9, SS_LEFT},
        {WC_STATIC, -1, "(X : Y)", 60, 6, 60, 9, SS_LEFT},
        {WC_LISTBOX, HILITE_APT_LIST, nullptr, 6, 18, 138, 118,
         (DWORD)(LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP)},
        {WC_BUTTON, IDOK, "OK", 50, 142, 50, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
    },
};

// The list has no LBS_SORT, so lines stay in the order they were added and a layer heading keeps
// its D-codes beneath it.
const DlgTemplate UNDEF_TEMPLATE = {
    UNDEF_APT_TEMPLATE,
    0,
    "Undefined DCodes",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    150,
    164,
    {
        {WC_STATIC, -1, "The following dcodes are used but", 6, 4, 138, 9, SS_LEFT},
        {WC_STATIC, -1, "undefined:", 6, 14, 138, 9, SS_LEFT},
        {WC_LISTBOX, UNDEF_APT_LIST, nullptr, 6, 26, 138, 110, (DWORD)(WS_VSCROLL | WS_BORDER | WS_TABSTOP)},
        {WC_BUTTON, IDOK, "OK", 50, 142, 50, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
    },
};

// SS_NOPREFIX shows an ampersand in the message as it is instead of underlining the character
// after it.
const DlgTemplate MSG_TEMPLATE = {
    APT_MSG_TEMPLATE,
    0,
    "Velto Aperture File",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    220,
    96,
    {
        {WC_STATIC, APT_MSG_ICON, "XCLAM", 8, 8, 20, 20, SS_ICON},
        {WC_STATIC, APT_MSG_TEXT, "", 36, 8, 176, 60, SS_LEFT | SS_NOPREFIX},
        {WC_BUTTON, IDOK, "&Close", 85, 76, 50, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
    },
};

HWND aptWinOwner(HWND dialog)
{
    // A popup has an owner rather than a parent, so the owner is asked first. The result can still
    // be null.
    HWND owner = GetWindow(dialog, GW_OWNER);
    return owner ? owner : GetParent(dialog);
}

bool aptSlotDefined(int slot, ApertureRecord *out)
{
    ApertureRecord rec{};
    // An unreadable record and one not in use both count as undefined; out is then left untouched.
    if (!aptGetRecord(slot, &rec) || !rec.inUse) return false;
    if (out) *out = rec;
    return true;
}

// ---- Highlight window ---------------------------------------------------------------------
void hiliteRefill(HWND dialog)
{
    SendDlgItemMessageA(dialog, HILITE_APT_LIST, LB_RESETCONTENT, 0, 0);
    char line[HILITE_LINE_MAX];
    for (int s = 0; s < APT_SLOTS; ++s) {
        // Unused slots are skipped, so a list index is not a slot number; the double click
        // therefore takes the slot from the line's text. A slot that is used but undefined still
        // gets a line.
        if (!gAptUsed[s]) continue;
        aptWinHighlightLine(s, line, sizeof line);
        SendDlgItemMessageA(dialog, HILITE_APT_LIST, LB_ADDSTRING, 0, (LPARAM)line);
    }
}

void hiliteRemoveCurrent()
{
    // With nothing highlighted the slot is -1 and the range test makes this a no-op.
    if (gHiliteSlot >= 0 && gHiliteSlot < APT_SLOTS) selUnhighlightAperture(gHiliteSlot);
}

void hiliteOnDoubleClick(HWND dialog)
{
    const LRESULT sel = SendDlgItemMessageA(dialog, HILITE_APT_LIST, LB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    const LRESULT len = SendDlgItemMessageA(dialog, HILITE_APT_LIST, LB_GETTEXTLEN, (WPARAM)sel, 0);
    // LB_GETTEXT takes no buffer size, so the length is checked first: at most 159 characters fit
    // beside the terminator.
    if (len <= 0 || len >= HILITE_LINE_MAX) return;
    char line[HILITE_LINE_MAX] = {};
    SendDlgItemMessageA(dialog, HILITE_APT_LIST, LB_GETTEXT, (WPARAM)sel, (LPARAM)line);
    // Skips the 'D' and turns the D-code into a slot, as slots start at D10: a line beginning
    // "D12" gives slot 2.
    const int slot = static_cast<int>(strParseDigits(line + 1)) - 10;
    // Lines are ours, but a slot outside the table must never index it.
    if (slot < 0 || slot >= APT_SLOTS) return;
    if (slot == gHiliteSlot) return;
    gHiliteChanged = 1;
    // The old highlight must go while gHiliteSlot still names it; the redraw comes last so that it
    // shows both changes at once.
    hiliteRemoveCurrent();
    gHiliteSlot = slot;
    selHighlightAperture(slot, 1);
    selRedrawHighlights();
}

void hiliteClose(HWND dialog)
{
    // The window is hidden, not destroyed, so the same handle serves the next time it is shown.
    ShowWindow(dialog, SW_HIDE);
    HWND frame = aptWinOwner(dialog);
    if (!gOptPreserveApt) uiEnableMenuItem(frame, APT_WND_MENU_EXTRACT, 0);
    uiEnableMenuItem(frame, APT_WND_MENU_EXPORT, 0);
    // Closing without having picked an aperture needs no redraw. Otherwise the highlight is
    // removed before the slot is set to -1, since hiliteRemoveCurrent reads the slot.
    if (gHiliteChanged) {
        hiliteRemoveCurrent();
        gHiliteSlot = -1;
        gHiliteChanged = 0;
        if (frame) SendMessageA(frame, WM_COMMAND, VIEW_REDRAW, 0);
    }
}

// ---- Undefined window ----------------------------------------------------------------------
void undefReset(HWND dialog)
{
    // Use flags that have not been appended yet are dropped together with the list.
    std::fill(std::begin(gLoadAptUsed), std::end(gLoadAptUsed), 0);
    SendDlgItemMessageA(dialog, UNDEF_APT_LIST, LB_RESETCONTENT, 0, 0);
    gUndefPending = 0;
    gLoadLayerIndex = -1;
}

void undefAppend(HWND dialog)
{
    char line[64];
    for (int s = 0; s < LDR_APT_SLOTS; ++s) {
        // Reports D-codes that the layer uses and the aperture table does not define.
        if (!gLoadAptUsed[s] || aptSlotDefined(s, nullptr)) continue;
        gUndefPending = 1;
        // The heading waits for the first undefined D-code, so a layer without any adds nothing.
        // Setting the index to -1 keeps it to one heading per call: index 2 with slots 0 and 5
        // undefined gives "Layer 3 :", D10 and D15.
        if (gLoadLayerIndex >= 0) {
            std::snprintf(line, sizeof line, "Layer %-2d:", gLoadLayerIndex + 1);
            SendDlgItemMessageA(dialog, UNDEF_APT_LIST, LB_ADDSTRING, 0, (LPARAM)line);
            gLoadLayerIndex = -1;
        }
        std::snprintf(line, sizeof line, "          D%d", s + 10);
        SendDlgItemMessageA(dialog, UNDEF_APT_LIST, LB_ADDSTRING, 0, (LPARAM)line);
    }
    // Cleared so that the next layer does not report these D-codes again. The layer index must be
    // set anew before the next append, or its D-codes get no heading.
    std::fill(std::begin(gLoadAptUsed), std::end(gLoadAptUsed), 0);
    gLoadLayerIndex = -1;
}

// ---- Seams -----------------------------------------------------------------------------------
void aptWinLoaderCommand(UINT command)
{
    // Append and refill are passed on; other commands find no target and are ignored.
    HWND target = command == UNDEF_APT_CMD_APPEND    ? gUndefAptWnd
                  : command == HILITE_APT_CMD_REFILL ? gHiliteAptWnd
                                                     : HWND();
    // SendMessageA returns after the window has handled the command, so undefAppend has read and
    // cleared the use flags before the loader goes on.
    if (target && IsWindow(target)) SendMessageA(target, WM_COMMAND, command, 0);
}

int aptWinHighlightShown() { return gHiliteAptWnd && IsWindowVisible(gHiliteAptWnd) ? 1 : 0; }

// What the seams held before the windows took them, put back when they go.
void (*gSavedLoaderCommand)(UINT) = nullptr;
int (*gSavedHighlightShown)() = nullptr;

}  // namespace

void aptWinHighlightLine(int slot, char *out, size_t outSize)
{
    if (!out || outSize == 0) return;
    ApertureRecord rec{};
    const int d = slot + 10;
    // A slot outside the table is not looked up and gets the "Undefined" text.
    if (slot >= 0 && slot < APT_SLOTS && aptSlotDefined(slot, &rec)) {
        char x[64], y[64];
        numFormatScaledTo(rec.sizeX, gAptScale, x);
        numFormatScaledTo(rec.sizeY, gAptScale, y);
        // The number must follow the 'D' directly, because hiliteOnDoubleClick parses it from
        // there. The padding to eight places lines up the sizes.
        std::snprintf(out, outSize, "D%-8d %s : %s", d, x, y);
    } else {
        std::snprintf(out, outSize, "D%-8d Undefined", d);
    }
}

INT_PTR hilitAptDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        viewPlaceInCorner(dialog);
        gHiliteSlot = -1;
        gHiliteChanged = 0;
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case HILITE_APT_CMD_REFILL:
            hiliteRefill(dialog);
            return TRUE;
        case HILITE_APT_LIST:
            // With LBS_NOTIFY the list reports other events too, such as a changed selection;
            // these are accepted without effect.
            if (HIWORD(wParam) == LBN_DBLCLK) hiliteOnDoubleClick(dialog);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            hiliteClose(dialog);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR undfdAptDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        viewPlaceInCorner(dialog);
        // Reset now rather than by a posted command: a job loaded before the message loop
        // first runs would otherwise have its list emptied when the post arrives.
        undefReset(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case UNDEF_APT_CMD_RESET:
            undefReset(dialog);
            return TRUE;
        case UNDEF_APT_CMD_APPEND:
            undefAppend(dialog);
            return TRUE;
        case UNDEF_APT_CMD_SHOW:
            // Clearing the flag keeps a second show command from reopening the window with nothing
            // new in it.
            if (!IsWindowVisible(dialog) && gUndefPending == 1) {
                ShowWindow(dialog, SW_SHOW);
                gUndefPending = 0;
            }
            return TRUE;
        case IDOK:
        case IDCANCEL:
            // The visibility test keeps a stray OK or Cancel to the hidden window from wiping
            // entries still waiting to be shown.
            if (IsWindowVisible(dialog)) {
                ShowWindow(dialog, SW_HIDE);
                SendMessageA(dialog, WM_COMMAND, UNDEF_APT_CMD_RESET, 0);
            }
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

INT_PTR modelessMsgBoxDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        viewPlaceInCorner(dialog);
        SetDlgItemTextA(dialog, APT_MSG_TEXT, gAptMsgText);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case APT_MSG_CMD_SET:
            // The command carries no text; it is read from gAptMsgText, which must be filled
            // before the command is sent.
            SetDlgItemTextA(dialog, APT_MSG_TEXT, gAptMsgText);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            ShowWindow(dialog, SW_HIDE);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

void modelessMsgBoxShow(const char *text)
{
    // Stored before the window test, so a message given before the window exists is taken up by
    // its WM_INITDIALOG. Null becomes an empty text, and anything beyond 4095 characters is cut.
    std::snprintf(gAptMsgText, sizeof gAptMsgText, "%s", text ? text : "");
    if (!gAptMsgWnd || !IsWindow(gAptMsgWnd)) return;
    if (!IsWindowVisible(gAptMsgWnd)) ShowWindow(gAptMsgWnd, SW_SHOW);
    SendMessageA(gAptMsgWnd, WM_COMMAND, APT_MSG_CMD_SET, 0);
}

void aptWinRegisterTemplates(HINSTANCE instance)
{
    // A template already registered under this instance is found again by its address and skipped,
    // so repeated calls do no harm.
    for (const DlgTemplate *t : {&HILITE_TEMPLATE, &UNDEF_TEMPLATE, &MSG_TEMPLATE})
        if (winFindDialog(instance, t->name) != t) winRegisterDialog(instance, t);
}

int aptWinCreateAll(HINSTANCE instance, HWND frame)
{
    // Must come first: CreateDialogParamA looks the templates up by name.
    aptWinRegisterTemplates(instance);
    gHiliteAptWnd = CreateDialogParamA(instance, HILITE_APT_TEMPLATE, frame, hilitAptDlgProc, 0);
    gUndefAptWnd = CreateDialogParamA(instance, UNDEF_APT_TEMPLATE, frame, undfdAptDlgProc, 0);
    gAptMsgWnd = CreateDialogParamA(instance, APT_MSG_TEMPLATE, frame, modelessMsgBoxDlgProc, 0);
    // One failure takes down the windows that were created. The seams are connected further down,
    // so they are not yet changed by this call.
    if (!gHiliteAptWnd || !gUndefAptWnd || !gAptMsgWnd) {
        aptWinDestroyAll();
        return 1;
    }
    // Saves what the seam held, unless that is already this module's function; otherwise
    // aptWinDestroyAll would restore the module's own function.
    if (gLdrApertureCommand != aptWinLoaderCommand) gSavedLoaderCommand = gLdrApertureCommand;
    if (gSelHighlightWindowShown != aptWinHighlightShown) gSavedHighlightShown = gSelHighlightWindowShown;
    gLdrApertureCommand = aptWinLoaderCommand;
    gSelHighlightWindowShown = aptWinHighlightShown;
    return 0;
}

void aptWinDestroyAll()
{
    // The seams are released before the windows go. A seam that someone else has replaced in the
    // meantime is left alone.
    if (gLdrApertureCommand == aptWinLoaderCommand && gSavedLoaderCommand)
        gLdrApertureCommand = gSavedLoaderCommand;
    if (gSelHighlightWindowShown == aptWinHighlightShown && gSavedHighlightShown)
        gSelHighlightWindowShown = gSavedHighlightShown;
    dlgDestroyModeless(&gAptMsgWnd);
    dlgDestroyModeless(&gUndefAptWnd);
    dlgDestroyModeless(&gHiliteAptWnd);
}
