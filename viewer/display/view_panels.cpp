// The view's panels: status bar, tool bar, info window, tear-off view bar and extract panel,
// all modeless dialogs of the frame, with their templates, the corner placement they share
// with the aperture windows, and the extract transformation settings (Xtract* keys).
#include "viewer/display/view_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/profile.h"
#include "platform/sys/strings.h"
#include "platform/win/dialog.h"
#include "viewer/data/loader_seams.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/vertex_query.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_window.h"

// Creates and runs the panels round the view and loads and stores the extract settings. Each
// create function goes through createPanel, which installs the callbacks and registers the
// templates before making the dialog, and the handle is kept in a global for later messages. The
// dialog procedures do little themselves: most buttons become WM_COMMAND messages to the frame.
// Text for the panels travels through the shared buffer gViewHint, which readKey also uses for the
// settings it reads.
HWND gVuStatWnd;
HWND gVuTBarWnd;
HWND gViewInfoWnd;
HWND gViewTearWnd;
HWND gExtractDlgWnd;

XtractSettings gXtract = {0, {0, 0}, 1, 0, {0, 0}, 1, 0};
// Units per 1.0 in the coordinate texts of the settings file. It should be set through
// viewSetResolution before the settings are read, because scaledCoord multiplies by it.
int32_t gXtractResolution = 1;
char gViewIniSection[VIEW_INI_TEXT_MAX];
char gViewIniFile[VIEW_INI_TEXT_MAX];

namespace {

// Status bar geometry (pixels).
constexpr int STAT_FIELD_Y = 7;
constexpr int STAT_FIELD_H = 15;
constexpr int STAT_MARGIN = 6;
constexpr int STAT_HINT_GAP = 12;

// Sizes are dialog units. Once a WM_SIZE arrives, statLayout replaces the positions, heights and
// the hint's width; only the widths of the X and Y fields live on.
const DlgTemplate STAT_TEMPLATE = {
    VU_STAT_TEMPLATE,
    0,
    nullptr,
    (DWORD)(WS_CHILD | DS_CONTROL),
    0,
    0,
    400,
    17,
    {
        {WC_STATIC, VU_STAT_HINT, "", 4, 4, 260, 9, SS_LEFT | SS_NOPREFIX | SS_LEFTNOWORDWRAP},
        {WC_STATIC, VU_STAT_X, "", 272, 4, 60, 9, SS_RIGHT | SS_NOPREFIX},
        {WC_STATIC, VU_STAT_Y, "", 336, 4, 60, 9, SS_RIGHT | SS_NOPREFIX},
    },
};

const DlgTemplate TBAR_TEMPLATE = {
    VU_TBAR_TEMPLATE,
    0,
    nullptr,
    (DWORD)(WS_CHILD | DS_CONTROL),
    0,
    0,
    350,
    18,
    {
        {WC_BUTTON, VU_TBAR_FILL, "FILL", 4, 3, 40, 13, BS_PUSHBUTTON},
        {WC_BUTTON, VU_TBAR_LAYER, "Layer", 48, 3, 40, 13, BS_PUSHBUTTON},
        {WC_BUTTON, VU_TBAR_APERTURE, "Aperture", 92, 3, 48, 13, BS_PUSHBUTTON},
        {WC_BUTTON, VU_TBAR_PLOT_SCREEN, "Plot Screen", 144, 3, 58, 13, BS_PUSHBUTTON},
        {WC_BUTTON, VU_TBAR_PLOT_WINDOW, "Plot Window", 206, 3, 60, 13, BS_PUSHBUTTON},
        {WC_BUTTON, VU_TBAR_HIGHLIGHT, "Apt. Highlight", 270, 3, 70, 13, BS_PUSHBUTTON},
    },
};

// Both edits are read-only and get their text from VIEW_INFO_CMD_REFRESH, which also replaces this
// caption.
const DlgTemplate INFO_TEMPLATE = {
    VIEW_INFO_TEMPLATE,
    0,
    "Info",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    150,
    150,
    {
        {WC_EDIT, VIEW_INFO_UPPER, "", 4, 4, 142, 98,
         (DWORD)(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER)},
        {WC_STATIC, VIEW_INFO_CAPTION, "VERTEX SEARCH", 4, 106, 142, 9, SS_CENTER | SS_NOPREFIX},
        {WC_EDIT, VIEW_INFO_LOWER, "", 4, 117, 142, 29,
         (DWORD)(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_BORDER)},
    },
};

// Check boxes that look like push buttons, so that a selected tool can stay pressed. Being
// automatic, they have already toggled when the click message arrives.
constexpr DWORD TEAR_BOX = BS_AUTOCHECKBOX | BS_PUSHLIKE;
const DlgTemplate TEAR_TEMPLATE = {
    VIEW_TEAR_TEMPLATE,
    0,
    "View",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    48,
    132,
    {
        {WC_BUTTON, VIEW_TEAR_ALL, "All", 4, 4, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_WINDOW, "Window", 4, 20, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_IN, "In", 4, 36, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_OUT, "Out", 4, 52, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_PAN, "Pan", 4, 68, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_LAST, "Last", 4, 84, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_REDRAW, "Redraw", 4, 100, 40, 14, TEAR_BOX},
        {WC_BUTTON, VIEW_TEAR_REGEN, "Regen", 4, 116, 40, 14, TEAR_BOX},
    },
};

// WS_GROUP on Include and again on Save bounds the radio group, so that Include and Exclude
// release each other.
const DlgTemplate XTRACT_DLG_TEMPLATE = {
    XTRACT_TEMPLATE,
    0,
    "Extract",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    110,
    50,
    {
        {WC_BUTTON, XTRACT_INCLUDE, "Include", 8, 6, 44, 12,
         (DWORD)(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP)},
        {WC_BUTTON, XTRACT_EXCLUDE, "Exclude", 58, 6, 44, 12, BS_AUTORADIOBUTTON},
        {WC_BUTTON, XTRACT_SAVE, "Save", 8, 30, 44, 14, (DWORD)(BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP)},
        {WC_BUTTON, IDCANCEL, "Cancel", 58, 30, 44, 14, (DWORD)(BS_PUSHBUTTON | WS_TABSTOP)},
    },
};

// What each tear-off box sends to the frame. The Redraw and Regen boxes send the commands
// their labels name, and the pan tool has its own box.
struct TearBox {
    int id;
    UINT command;
    bool tool;  // stays marked while its tool is selected
};
// Rows are found by id, so their order is free. The commands marked true are the same four that
// viewCommandButton maps back to boxes; a change in one place is needed in the other.
constexpr TearBox TEAR_BOXES[] = {
    {VIEW_TEAR_ALL, 8203, false},    {VIEW_TEAR_WINDOW, 8204, true}, {VIEW_TEAR_IN, 8206, true},
    {VIEW_TEAR_OUT, 8207, true},     {VIEW_TEAR_PAN, 8270, true},    {VIEW_TEAR_LAST, 8239, false},
    {VIEW_TEAR_REDRAW, 8208, false}, {VIEW_TEAR_REGEN, 8211, false},
};

// Stock objects, fetched on WM_INITDIALOG; they must not be deleted.
struct StatBrushes {
    HBRUSH grey;
    HPEN black;
    HPEN white;
};
StatBrushes gStat;

// Runs for each panel created through createPanel. Repeating it is harmless, as it stores the same
// two pointers again.
void panelsInstallSeams()
{
    gVuTBarShowFill = vuTBarShowFill;
    gLdrViewSetResolution = viewSetResolution;
}

HWND panelOwner(HWND dialog)
{
    // The popup panels have an owner window. The status and tool bars are child windows, which
    // have none, so their parent is used.
    HWND owner = GetWindow(dialog, GW_OWNER);
    return owner ? owner : GetParent(dialog);
}

void copyBounded(char *out, size_t size, const char *text)
{
    // A null text becomes an empty string, and text that is too long is cut to fit with its
    // terminator.
    std::snprintf(out, size, "%s", text ? text : "");
}

// Fills the client area light grey with a white line at row y.
void paintBar(HWND dialog, int lineY)
{
    PAINTSTRUCT ps;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(dialog, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(dialog, &r);
    FillRect(dc, &r, HBRUSH(GetStockObject(LTGRAY_BRUSH)));
    HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, lineY, nullptr);
    LineTo(dc, r.right, lineY);
    SelectObject(dc, old);
    EndPaint(dialog, &ps);
}

RECT childRectIn(HWND parent, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    // GetWindowRect answers in screen coordinates, while drawing and MoveWindow need those of the
    // parent's client area.
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void statLayout(HWND dialog, int width)
{
    HWND hint = GetDlgItem(dialog, VU_STAT_HINT);
    HWND fx = GetDlgItem(dialog, VU_STAT_X);
    HWND fy = GetDlgItem(dialog, VU_STAT_Y);
    if (!hint || !fx || !fy) return;
    const RECT rx = childRectIn(dialog, fx), ry = childRectIn(dialog, fy);
    const int wx = rx.right - rx.left, wy = ry.right - ry.left;
    // Laid out from the right edge: with width 400 and fields of 60, Y starts at 334, X at 268,
    // and the hint gets 268 - 12 - 6 = 250. In a narrow bar the hint shrinks to 0 rather than to a
    // negative width.
    const int yLeft = width - STAT_MARGIN - wy;
    const int xLeft = yLeft - STAT_MARGIN - wx;
    const int hintWidth = std::max(0, xLeft - STAT_HINT_GAP - STAT_MARGIN);
    MoveWindow(hint, STAT_MARGIN, STAT_FIELD_Y, hintWidth, STAT_FIELD_H, TRUE);
    MoveWindow(fx, xLeft, STAT_FIELD_Y, wx, STAT_FIELD_H, TRUE);
    MoveWindow(fy, yLeft, STAT_FIELD_Y, wy, STAT_FIELD_H, TRUE);
}

// The sunken frame round a status field, drawn in the bar's own context.
void statFrameField(HWND dialog, HWND field)
{
    // Drawn one pixel outside the field, because the inside is painted by the child control. It is
    // called whenever a field asks for its colours, so the frame is renewed along with the field.
    const RECT r = childRectIn(dialog, field);
    HDC dc = GetDC(dialog);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, gStat.black);
    MoveToEx(dc, r.left - 1, r.bottom, nullptr);
    LineTo(dc, r.left - 1, r.top - 1);
    LineTo(dc, r.right + 1, r.top - 1);
    SelectObject(dc, gStat.white);
    MoveToEx(dc, r.right, r.top, nullptr);
    LineTo(dc, r.right, r.bottom);
    LineTo(dc, r.left - 1, r.bottom);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
}

// Reads the leading number only: "90x" gives 90, and text without a number gives 0.
int stringToInt(const char *text) { return static_cast<int>(std::strtol(text, nullptr, 10)); }

int32_t scaledCoord(const char *text)
{
    const double v = std::atof(text) * gXtractResolution;
    // False only for NaN, which atof can return and which has no integer value.
    if (!(v == v)) return 0;
    // Rounds halves away from zero: with resolution 10, "0.25" gives 2.5 and then 3, and "-0.25"
    // gives -3.
    const double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
    // The clamp comes before the cast, because converting a double outside the int32_t range is
    // undefined.
    return static_cast<int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// The result lands in gViewHint, so it must be parsed before the next read, and any hint text held
// there is lost.
void readKey(const char *key, const char *def)
{
    GetPrivateProfileStringA(gViewIniSection, key, def, gViewHint, VIEW_HINT_TEXT_MAX, gViewIniFile);
}

void writeInt(const char *key, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(gViewIniSection, key, text, gViewIniFile);
}

void writeCoord(const char *key, int32_t value)
{
    char text[64];
    // Formatted with the same factor that scaledCoord multiplies by. If the resolution changes
    // between writing and reading, the coordinates read back change too.
    numFormatScaledTo(value, gXtractResolution, text);
    WritePrivateProfileStringA(gViewIniSection, key, text, gViewIniFile);
}

void xtractClose(HWND dialog)
{
    HWND frame = panelOwner(dialog);
    // Include or Exclude is still the selected tool, so its command is sent again with
    // gViewToolOff set. The flag has to be set first, because SendMessageA runs the frame's
    // handler before it returns.
    if (gViewPrevTool == static_cast<int32_t>(VIEW_CMD_XTR_INCLUDE) ||
        gViewPrevTool == static_cast<int32_t>(VIEW_CMD_XTR_EXCLUDE)) {
        gViewToolOff = 1;
        SendMessageA(frame, WM_COMMAND, static_cast<WPARAM>(gViewPrevTool), 0);
    }
    // Hidden and not destroyed, so gExtractDlgWnd stays valid for showing the panel again.
    ShowWindow(dialog, SW_HIDE);
    if (int *context = viewHelpContext()) *context = gViewSavedHelpContext;
    xtrSelectAll();
}

// Returns 0 on success and 1 on failure, when *out is null. WM_INITDIALOG arrives before *out is
// assigned, so the dialog procedures must use their own dialog argument at that point.
int createPanel(HWND *out, HINSTANCE instance, const char *name, HWND frame, DLGPROC proc)
{
    panelsInstallSeams();
    viewRegisterPanelTemplates(instance);
    *out = CreateDialogParamA(instance, name, frame, proc, 0);
    return *out ? 0 : 1;
}

}  // namespace

// ---- Settings -------------------------------------------------------------------------------
void viewSetIniNames(const char *section, const char *file)
{
    copyBounded(gViewIniSection, sizeof gViewIniSection, section);
    copyBounded(gViewIniFile, sizeof gViewIniFile, file);
}

void viewSetResolution(int32_t units) { gXtractResolution = units; }

// Missing keys take the defaults given here: 1 for the two AC keys and 0 for the others. The file
// names from viewSetIniNames and the resolution must be in place first.
void viewReadExtractSettings()
{
    readKey("XtractDeg", "0");
    gXtract.deg = stringToInt(gViewHint);
    readKey("XtractRotCtrX", "0");
    gXtract.rotCenter.x = scaledCoord(gViewHint);
    readKey("XtractRotCtrY", "0");
    gXtract.rotCenter.y = scaledCoord(gViewHint);
    readKey("XtractRotAC", "1");
    gXtract.rotAC = stringToInt(gViewHint);
    readKey("XtractMirType", "0");
    gXtract.mirType = stringToInt(gViewHint);
    readKey("XtractMirCtrX", "0");
    gXtract.mirCenter.x = scaledCoord(gViewHint);
    readKey("XtractMirCtrY", "0");
    gXtract.mirCenter.y = scaledCoord(gViewHint);
    readKey("XtractMirAC", "1");
    gXtract.mirAC = stringToInt(gViewHint);
    readKey("XtractDXFPathType", "0");
    gXtract.dxfPathType = stringToInt(gViewHint);
}

// Uses the same keys as viewReadExtractSettings, so a new setting has to be added to both.
void viewWriteExtractSettings()
{
    writeInt("XtractDeg", gXtract.deg);
    writeCoord("XtractRotCtrX", gXtract.rotCenter.x);
    writeCoord("XtractRotCtrY", gXtract.rotCenter.y);
    writeInt("XtractRotAC", gXtract.rotAC);
    writeInt("XtractMirType", gXtract.mirType);
    writeCoord("XtractMirCtrX", gXtract.mirCenter.x);
    writeCoord("XtractMirCtrY", gXtract.mirCenter.y);
    writeInt("XtractMirAC", gXtract.mirAC);
    writeInt("XtractDXFPathType", gXtract.dxfPathType);
}

// ---- Shared ---------------------------------------------------------------------------------
void viewPlaceInCorner(HWND dialog)
{
    HWND owner = panelOwner(dialog);
    RECT d{}, o{};
    if (!GetWindowRect(dialog, &d)) return;
    if (!owner || !GetWindowRect(owner, &o)) return;
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    const int ow = o.right - o.left, oh = o.bottom - o.top;
    // Bottom right corner of the owner: an owner at 0,0 of 800 by 600 and a dialog of 200 by 150
    // give 600,450. If the dialog is larger than the owner, the max aligns it with the owner's
    // left or top edge.
    int x = o.left + std::max(0, ow - dw);
    int y = o.top + std::max(0, oh - dh);
    // A frame reaching past the screen's right or bottom edge must not carry the dialog with
    // it: the whole dialog stays on the screen.
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // With the owner's left at 700, its width 800, a dialog of 200 and a screen of 1280, x is 1300
    // at first and becomes 1080.
    if (x + dw > sw) x = sw - dw;
    if (y + dh > sh) y = sh - dh;
    // Moves the dialog only; size, stacking order and activation stay as they are.
    SetWindowPos(dialog, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int viewCommandButton(int tool)
{
    switch (tool) {
    case 8204:
        return VIEW_TEAR_WINDOW;
    case 8206:
        return VIEW_TEAR_IN;
    case 8207:
        return VIEW_TEAR_OUT;
    case 8270:
        return VIEW_TEAR_PAN;
    default:
        // Commands that act once have no box to keep marked.
        return -1;
    }
}

void viewSetStatusText(const char *text)
{
    // text must not point into gViewHint itself, since snprintf does not allow source and target
    // to overlap.
    copyBounded(gViewHint, sizeof gViewHint, text);
    // The 0 in the last argument tells the status bar to show gViewHint as it stands; another
    // value would be taken as a string resource number.
    if (gVuStatWnd) SendMessageA(gVuStatWnd, WM_COMMAND, VU_STAT_CMD_HINT, 0);
}

void vuTBarShowFill(int fill)
{
    if (gVuTBarWnd) SetDlgItemTextA(gVuTBarWnd, VU_TBAR_FILL, fill ? "Fill" : "Outline");
    // Clicking a button takes the keyboard focus, so it is handed back to the view.
    if (gViewHwnd) SetFocus(gViewHwnd);
}

// ---- Status bar -----------------------------------------------------------------------------
INT_PTR vuStatDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        gStat.grey = HBRUSH(GetStockObject(LTGRAY_BRUSH));
        gStat.black = HPEN(GetStockObject(BLACK_PEN));
        gStat.white = HPEN(GetStockObject(WHITE_PEN));
        return 1;
    case WM_SIZE:
        statLayout(dialog, LOWORD(lParam));
        return TRUE;
    case WM_PAINT:
        paintBar(dialog, 1);
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        HWND field((uint32_t)lParam);
        statFrameField(dialog, field);
        // The text is drawn without its own background, so the grey brush returned below shows
        // through.
        SetBkMode(HDC((uint32_t)wParam), TRANSPARENT);
        return (INT_PTR)gStat.grey.id;
    }
    case WM_COMMAND: {
        const UINT id = LOWORD(wParam);
        // The subtraction below relies on the hint, X and Y commands being numbered in a row and
        // in the same order as their controls.
        if (id < VU_STAT_CMD_HINT || id > VU_STAT_CMD_Y) break;
        if (lParam) {
            HINSTANCE instance((uint32_t)GetWindowLongPtrA(dialog, GWLP_HINSTANCE));
            // Emptied first, so that a string that cannot be loaded shows as blank and not as the
            // previous text.
            gViewHint[0] = 0;
            LoadStringA(instance, static_cast<UINT>(lParam), gViewHint, VIEW_HINT_TEXT_MAX);
        }
        SetDlgItemTextA(dialog, VU_STAT_HINT + static_cast<int>(id - VU_STAT_CMD_HINT), gViewHint);
        return TRUE;
    }
    default:
        break;
    }
    return FALSE;
}

// ---- Tool bar -------------------------------------------------------------------------------
INT_PTR vuTBarDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        // Replaces the template's label with the current mode; later changes come through
        // vuTBarShowFill.
        SetDlgItemTextA(dialog, VU_TBAR_FILL, gFillMode ? "Fill" : "Outline");
        return TRUE;
    case WM_PAINT:
        paintBar(dialog, 0);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        if (id == VU_TBAR_FILL) {
            // The fill button is the only one handled here directly; the others go to
            // viewToolbarCommand, whose 0 is turned into "handled".
            viewToggleFill(panelOwner(dialog));
            if (gViewHwnd) SetFocus(gViewHwnd);
            return TRUE;
        }
        return viewToolbarCommand(dialog, id) == 0 ? 1 : 0;
    }
    default:
        break;
    }
    return FALSE;
}

// ---- Info window ----------------------------------------------------------------------------
INT_PTR viewInfoDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        viewPlaceInCorner(dialog);
        return TRUE;
    case WM_CLOSE:
        // Closing only hides the window, so its text and place are kept and gViewInfoWnd stays
        // valid.
        ShowWindow(dialog, SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            ShowWindow(dialog, SW_HIDE);
            return TRUE;
        case VIEW_INFO_CMD_REFRESH:
            // The sender fills these three buffers first; the message itself carries no text.
            SetDlgItemTextA(dialog, VIEW_INFO_UPPER, gViewHint);
            SetDlgItemTextA(dialog, VIEW_INFO_LOWER, gViewInfoText);
            SetDlgItemTextA(dialog, VIEW_INFO_CAPTION, gViewInfoCaption);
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

// ---- Tear-off bar ---------------------------------------------------------------------------
INT_PTR viewTearDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        viewPlaceInCorner(dialog);
        return TRUE;
    case WM_CLOSE:
        ShowWindow(dialog, SW_HIDE);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            ShowWindow(dialog, SW_HIDE);
            return TRUE;
        }
        // Other notifications from the boxes must not send a command to the frame.
        if (HIWORD(wParam) != BN_CLICKED) break;
        for (const TearBox &box : TEAR_BOXES) {
            if (box.id != id) continue;
            // The box has already toggled, so checked means that the tool was just selected.
            // Clicking In while Window is marked clears Window, keeps In and sends 8206. Clicking
            // In again leaves all boxes clear but still sends the command. Boxes that are not
            // tools are cleared at once, like ordinary buttons.
            const bool marked = box.tool && IsDlgButtonChecked(dialog, id) == BST_CHECKED;
            for (const TearBox &other : TEAR_BOXES)
                if (other.id != id || !marked) CheckDlgButton(dialog, other.id, BST_UNCHECKED);
            SendMessageA(panelOwner(dialog), WM_COMMAND, box.command, 0);
            return TRUE;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

// ---- Extract panel --------------------------------------------------------------------------
INT_PTR xtractDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        viewPlaceInCorner(dialog);
        return TRUE;
    case WM_SHOWWINDOW:
        // Follows every show and hide of the panel, whoever causes it; the message then goes on to
        // the default handling.
        gXtrPanelVisible = wParam ? 1 : 0;
        break;
    case WM_CLOSE:
        xtractClose(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case XTRACT_INCLUDE:
            SendMessageA(panelOwner(dialog), WM_COMMAND, VIEW_CMD_XTR_INCLUDE, 0);
            return TRUE;
        case XTRACT_EXCLUDE:
            SendMessageA(panelOwner(dialog), WM_COMMAND, VIEW_CMD_XTR_EXCLUDE, 0);
            return TRUE;
        case XTRACT_SAVE:
            // The run has to finish before xtractClose, which switches the tool off and calls
            // xtrSelectAll. SendMessageA returns only when the frame is done.
            SendMessageA(panelOwner(dialog), WM_COMMAND, VIEW_CMD_XTR_RUN, 0);
            xtractClose(dialog);
            return TRUE;
        case IDCANCEL:
            xtractClose(dialog);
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

// ---- Creation -------------------------------------------------------------------------------
void viewRegisterPanelTemplates(HINSTANCE instance)
{
    // Runs again for each panel created. The templates are static constants, so the pointers
    // handed over stay valid.
    for (const DlgTemplate *t :
         {&STAT_TEMPLATE, &TBAR_TEMPLATE, &INFO_TEMPLATE, &TEAR_TEMPLATE, &XTRACT_DLG_TEMPLATE})
        winRegisterDialog(instance, t);
}

int vuStatCreate(HINSTANCE instance, HWND frame)
{
    return createPanel(&gVuStatWnd, instance, VU_STAT_TEMPLATE, frame, vuStatDlgProc);
}

int vuTBarCreate(HINSTANCE instance, HWND frame)
{
    return createPanel(&gVuTBarWnd, instance, VU_TBAR_TEMPLATE, frame, vuTBarDlgProc);
}

int viewInfoCreate(HINSTANCE instance, HWND frame)
{
    qryInstall();
    return createPanel(&gViewInfoWnd, instance, VIEW_INFO_TEMPLATE, frame, viewInfoDlgProc);
}

int viewTearCreate(HINSTANCE instance, HWND frame)
{
    // An installed hook replaces the built-in bar entirely: gViewTearWnd is not set here, and any
    // nonzero result is returned as 1.
    if (gViewHooks.tearCreate) return gViewHooks.tearCreate(instance, frame) ? 1 : 0;
    return createPanel(&gViewTearWnd, instance, VIEW_TEAR_TEMPLATE, frame, viewTearDlgProc);
}

int xtractCreate(HINSTANCE instance, HWND frame)
{
    return createPanel(&gExtractDlgWnd, instance, XTRACT_TEMPLATE, frame, xtractDlgProc);
}

void vuStatDestroy() { dlgDestroyModeless(&gVuStatWnd); }
void vuTBarDestroy() { dlgDestroyModeless(&gVuTBarWnd); }
void viewInfoDestroy() { dlgDestroyModeless(&gViewInfoWnd); }
void viewTearDestroy() { dlgDestroyModeless(&gViewTearWnd); }
void xtractDestroy() { dlgDestroyModeless(&gExtractDlgWnd); }
