// Small shared dialogs of the library: the progress box, the message box, the low-memory
// warning and the closing of modeless boxes held in caller records. The progress box and the
// modeless message box keep their state here, one of each at a time.
#include "common/dialogs.h"

#include "platform/gdi/gdi.h"
#include "platform/sys/memory.h"
#include "platform/sys/strings.h"
#include "platform/testing/testdriver.h"
#include "platform/win/controls.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef LB_SETCOLUMNWIDTH
// The standard number of this list box message, for a platform header that does not define it.
#define LB_SETCOLUMNWIDTH 0x0195
#endif

namespace {

constexpr UINT STR_CANCEL = 4192;
constexpr UINT STR_OK = 4193;
constexpr int TEXT_BUFFER = DLG_MESSAGE_TEXT_MAX + 1;
constexpr int BUTTON_TEXT_BUFFER = 32;
// Mask for "a line count was given". With none of these bits set, progressLayout leaves the
// template's positions alone.
constexpr DWORD PRG_FLAG_LINES = PRG_FLAG_ONE_LINE | PRG_FLAG_TWO_LINES | PRG_FLAG_THREE_LINES;
constexpr COLORREF BAR_RED = RGB(255, 0, 0);

// Texts shared by the boxes: the title, the message box's lines and icon name, and the
// button text of the box being created.
std::string gDlgTitle;
// Filled before a box is created and read in its WM_INITDIALOG, so a second box started in between
// would replace the texts.
std::string gDlgLines[3];
std::string gDlgIconName;
std::string gDlgButtonText;

// The progress box being shown.
ProgressStatus *gPrgStatus = nullptr;
// The flags, total and hook are cleared in WM_INITDIALOG, so values for a new box have to be sent
// after it has been created.
DWORD gPrgFlags = 0;
long gPrgTotal = 0;
DLGPROC gPrgHook = nullptr;

// The message box being shown.
DWORD gMsgFlags = 0;
// Zero means that no timer is running.
UINT gMsgTimerId = 0;

// Templates. The progress box's layout below places the controls of these templates; the
// vertical positions are chosen so that every line ends 10 units above the content height
// of its flags and the bar fits between the last line shown and the button.
const DWORD TEXT_STYLE = SS_LEFT | SS_NOPREFIX;
const DWORD BOX_STYLE = WS_POPUP | WS_CAPTION | DS_MODALFRAME;

// Two controls carry data for the bar. The window text of DLG_ID_BAR is the current count, and the
// text of DLG_ID_TEXT4 is the format of the label drawn over the bar.
const DlgTemplate PROGRESS_TEMPLATE{
    DLG_PROGRESS_TEMPLATE,
    0,
    "Progress",
    BOX_STYLE,
    0,
    0,
    128,
    74,
    {
        {WC_STATIC, DLG_ID_TEXT1, nullptr, 10, 6, 108, 10, TEXT_STYLE},
        {WC_STATIC, DLG_ID_TEXT2, nullptr, 10, 16, 108, 10, TEXT_STYLE},
        {WC_STATIC, DLG_ID_TEXT3, nullptr, 10, 26, 108, 10, TEXT_STYLE},
        {WC_STATIC, DLG_ID_TEXT4, nullptr, 10, 36, 108, 10, TEXT_STYLE},
        {WC_BUTTON, DLG_ID_BAR, nullptr, 10, 48, 108, 10, BS_OWNERDRAW},
        {WC_BUTTON, IDCANCEL, "Cancel", 44, 60, 40, 12, BS_DEFPUSHBUTTON | WS_TABSTOP},
    }};

// The text lines sit 114 units lower than in the plain box (120 against 6), an offset
// progressLayout adds again. The button has the id DLG_ID_STOP here instead of IDCANCEL.
const DlgTemplate PROGRESS_LIST_TEMPLATE{
    DLG_PROGRESS_LIST_TEMPLATE,
    0,
    "Progress",
    BOX_STYLE,
    0,
    0,
    276,
    190,
    {
        {WC_STATIC, DLG_ID_TEXT5, nullptr, 10, 6, 256, 10, TEXT_STYLE},
        {WC_LISTBOX, DLG_ID_LIST, nullptr, 10, 18, 256, 100,
         LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
        {WC_STATIC, DLG_ID_TEXT1, nullptr, 10, 120, 256, 10, TEXT_STYLE},
        {WC_STATIC, DLG_ID_TEXT2, nullptr, 10, 130, 256, 10, TEXT_STYLE},
        {WC_STATIC, DLG_ID_TEXT3, nullptr, 10, 140, 256, 10, TEXT_STYLE},
        {WC_STATIC, DLG_ID_TEXT4, nullptr, 10, 150, 256, 10, TEXT_STYLE},
        {WC_BUTTON, DLG_ID_BAR, nullptr, 10, 162, 256, 10, BS_OWNERDRAW},
        {WC_BUTTON, DLG_ID_STOP, "Cancel", 120, 174, 36, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    }};

// There is no DLG_ID_TEXT1, so the title goes into the window caption, and no DLG_ID_ICON, so of
// an icon only its name appears, in DLG_ID_TEXT5.
const DlgTemplate MESSAGE_TEMPLATE{
    DLG_MESSAGE_TEMPLATE,
    0,
    "Message",
    BOX_STYLE | WS_SYSMENU,
    0,
    0,
    220,
    76,
    {
        {WC_STATIC, DLG_ID_TEXT2, nullptr, 10, 8, 200, 10, SS_CENTER | SS_NOPREFIX},
        {WC_STATIC, DLG_ID_TEXT3, nullptr, 10, 20, 200, 10, SS_CENTER | SS_NOPREFIX},
        {WC_STATIC, DLG_ID_TEXT4, nullptr, 10, 32, 200, 10, SS_CENTER | SS_NOPREFIX},
        {WC_STATIC, DLG_ID_TEXT5, nullptr, 10, 44, 200, 10, SS_CENTER | SS_NOPREFIX},
        {WC_BUTTON, IDOK, "OK", 85, 58, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    }};

// Null becomes an empty string, so the texts kept here can be used without a test. Longer texts
// lose their end.
std::string cut(LPCSTR text)
{
    std::string s = text ? text : "";
    if (s.size() > (size_t)DLG_MESSAGE_TEXT_MAX) s.resize(DLG_MESSAGE_TEXT_MAX);
    return s;
}

// The button text from the instance's string table, else the given default.
std::string loadButtonText(HINSTANCE instance, UINT id, const char *fallback)
{
    char buf[BUTTON_TEXT_BUFFER];
    // LoadStringA returns the number of characters copied, so 0 means the program has no such
    // string. The buffer keeps at most 31 characters.
    if (LoadStringA(instance, id, buf, sizeof buf) > 0) return buf;
    return fallback;
}

// Puts together again the 32-bit value that dlgProgressCommand split: 0x0012 from the high word of
// wParam and 0x0034 from lParam give 0x00120034.
DWORD commandValue(WPARAM wParam, LPARAM lParam)
{
    return ((DWORD)HIWORD(wParam) << 16) | (DWORD)LOWORD(lParam);
}

std::string itemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item) return "";
    int n = GetWindowTextLengthA(item);
    // One more character than the text, for the terminator that GetWindowTextA writes. The resize
    // below then drops it, and whatever follows if the text came out shorter than announced.
    std::string s((size_t)std::max(n, 0) + 1, '\0');
    GetWindowTextA(item, s.data(), n + 1);
    s.resize(std::strlen(s.c_str()));
    return s;
}

// A control the template does not have is passed over, so one layout routine serves templates with
// different controls.
void showItem(HWND dialog, int id, bool show)
{
    if (HWND item = GetDlgItem(dialog, id)) ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

// Dialog units to pixels of this dialog.
POINT dlgUnits(HWND dialog, int x, int y)
{
    // With the left and top corner at zero, the mapped right and bottom are the converted
    // distances themselves.
    RECT r{0, 0, x, y};
    MapDialogRect(dialog, &r);
    return POINT{r.right, r.bottom};
}

// Moves a control to a position in dialog units, keeping its size.
void placeItem(HWND dialog, HWND item, int x, int y)
{
    POINT p = dlgUnits(dialog, x, y);
    SetWindowPos(item, HWND(), p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND progressButton(HWND dialog)
{
    // DLG_ID_STOP is tried first because the list template uses it; the plain box has only
    // IDCANCEL.
    HWND b = GetDlgItem(dialog, DLG_ID_STOP);
    return b ? b : GetDlgItem(dialog, IDCANCEL);
}

void progressApplyFlags(HWND dialog, DWORD flags)
{
    // The whole flag word is replaced, so a caller that wants to add bits must send the old ones
    // along. Clearing the title bit later does not bring the old caption back.
    gPrgFlags = flags;
    if (flags & PRG_FLAG_TITLE) SetWindowTextA(dialog, gDlgTitle.c_str());
    if (flags & PRG_FLAG_BUSY_CURSOR) SetCursor(LoadCursorA(HINSTANCE(), IDC_APPSTARTING));
}

void progressLayout(HWND dialog, DWORD flags)
{
    showItem(dialog, DLG_ID_TEXT2, !(flags & PRG_FLAG_ONE_LINE));
    showItem(dialog, DLG_ID_TEXT3, !(flags & (PRG_FLAG_ONE_LINE | PRG_FLAG_TWO_LINES)));
    // With a bar the fourth line is hidden but still in use, since its text is the format of the
    // bar's label.
    showItem(dialog, DLG_ID_TEXT4, !(flags & (PRG_FLAG_LINES | PRG_FLAG_BAR)));
    bool lines = (flags & PRG_FLAG_LINES) != 0;
    bool threeWithBar = (flags & PRG_FLAG_THREE_LINES) && (flags & PRG_FLAG_BAR);
    // Without a line count, or with three lines and a bar, the template's own positions already
    // fit and nothing is moved.
    if (!lines || threeWithBar) return;
    bool hasList = GetDlgItem(dialog, DLG_ID_LIST) != HWND();
    // h is where the button goes. Two lines with a bar in the plain box: h = 38, the bar goes to y
    // = 30, h becomes 48 for the button, and the client area is 64 units high.
    int h = (flags & PRG_FLAG_ONE_LINE) ? 28 : (flags & PRG_FLAG_TWO_LINES) ? 38 : 48;
    if (hasList) h += 114;
    int buttonX = hasList ? 120 : 44;
    if (flags & PRG_FLAG_BAR) {
        // The bar uses the space the button would have had, so the button moves down by the bar's
        // height of 10 units.
        if (HWND bar = GetDlgItem(dialog, DLG_ID_BAR)) placeItem(dialog, bar, 10, h - 8);
        h += 10;
    }
    if (HWND button = progressButton(dialog)) placeItem(dialog, button, buttonX, h);
    // Same width, a client area of h + 16 units, plus the frame.
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // Caption and borders do not change with the size, so their height is measured in pixels and
    // added to the converted client height.
    int frameY = (window.bottom - window.top) - (client.bottom - client.top);
    POINT size = dlgUnits(dialog, 0, h + 16);
    SetWindowPos(dialog, HWND(), 0, 0, window.right - window.left, size.y + frameY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Draws text over the rectangle with every pixel of the glyphs inverted, so that the label
// stays readable over both the red and the white part of the bar.
void drawInvertedText(HDC dc, HFONT font, const RECT &r, const std::string &text)
{
    int w = r.right - r.left, h = r.bottom - r.top;
    // An empty rectangle has nothing to draw, and a bitmap of that size would be of no use.
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
    HGDIOBJ oldFont = font ? SelectObject(mem, font) : HGDIOBJ();
    RECT local{0, 0, w, h};
    // White glyphs on black are the mask for SRCINVERT: a white pixel flips the destination and a
    // black one leaves it. Text over white comes out black, and over red it comes out cyan.
    FillRect(mem, &local, (HBRUSH)GetStockObject(BLACK_BRUSH));
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, RGB(255, 255, 255));
    DrawTextA(mem, text.c_str(), (int)text.size(), &local,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    BitBlt(dc, r.left, r.top, w, h, mem, 0, 0, SRCINVERT);
    // Font and bitmap are put back before the deletes, as the bitmap must not be selected into a
    // device context when it is deleted. The font belongs to the control and is not deleted.
    if (oldFont) SelectObject(mem, oldFont);
    SelectObject(mem, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(mem);
}

void progressDrawBar(HWND dialog, const DRAWITEMSTRUCT *item)
{
    // Without a positive total there is no percentage, so nothing is drawn.
    if (!(item->itemAction & ODA_DRAWENTIRE) || gPrgTotal <= 0) return;
    // The count is read from the bar's own text at each drawing, so setting that text moves the
    // bar. Text without a leading number counts as 0.
    long count = std::atol(itemText(dialog, DLG_ID_BAR).c_str());
    int percent = dlgProgressPercent(count, gPrgTotal);
    std::string label = dlgProgressLabel(itemText(dialog, DLG_ID_TEXT4).c_str(), percent);
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    int width = r.right - r.left;
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    InflateRect(&r, -1, -1);
    // The one-pixel outline on each side is left out of the width: a bar 202 pixels wide at 25
    // percent fills 200 * 25 / 100 = 50 pixels.
    int filled = (width - 2) * percent / 100;
    if (filled > 0) {
        RECT red{r.left, r.top, r.left + filled, r.bottom};
        HBRUSH brush = CreateSolidBrush(BAR_RED);
        FillRect(dc, &red, brush);
        DeleteObject(brush);
        FrameRect(dc, &red, (HBRUSH)GetStockObject(WHITE_BRUSH));
    }
    // A new memory context starts with the system default font, so the control's font is fetched
    // and passed on for the label.
    HFONT font((uint32_t)SendMessageA(item->hwndItem, WM_GETFONT, 0, 0));
    drawInvertedText(dc, font, item->rcItem, label);
}

// Light grey with a black outline and a doubled white edge along the left and top.
void paintBoxLook(HWND dialog, HDC dc)
{
    RECT r;
    GetClientRect(dialog, &r);
    FillRect(dc, &r, (HBRUSH)GetStockObject(LTGRAY_BRUSH));
    FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(WHITE_PEN));
    // Two strokes, one and two pixels inside the outline, each drawn up the left side and then
    // along the top.
    for (int i = 1; i <= 2; i++) {
        MoveToEx(dc, r.left + i, r.bottom - 1 - i, nullptr);
        LineTo(dc, r.left + i, r.top + i);
        LineTo(dc, r.right - 1 - i, r.top + i);
    }
    SelectObject(dc, oldPen);
}

// FALSE without a hook leaves the message to the dialog manager's default handling.
INT_PTR progressPassOn(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return gPrgHook ? gPrgHook(dialog, msg, wParam, lParam) : FALSE;
}

// Starts the box in the record; the window or null.
HWND progressStart(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR templateName)
{
    if (!box) return HWND();
    // Cleared before anything can fail, so that after a failed start dlgProgressClose finds no
    // window and does nothing.
    box->window = HWND();
    if (box->status) {
        // A stop left over from an earlier run would end the new work at once.
        box->status->stop = 0;
        if (box->flags & PRG_FLAG_CLEAR_TICK) box->status->tick = 0;
    }
    box->procedure = dlgProgressProc;
    // The text must be ready before the window is created, because WM_INITDIALOG runs inside
    // CreateDialogParamA and puts it on the button.
    gDlgButtonText = loadButtonText(instance, STR_CANCEL, "Cancel");
    dlgRegisterTemplates(instance);
    // The procedure keeps the status pointer itself and writes through it, so the caller's
    // ProgressStatus must live as long as the window.
    HWND dialog = CreateDialogParamA(instance, templateName ? templateName : DLG_PROGRESS_TEMPLATE, owner,
                                     dlgProgressProc, (LPARAM)box->status);
    if (!dialog) return HWND();
    box->window = dialog;
    // Sent after creation, because WM_INITDIALOG sets the flags to zero, and before ShowWindow, so
    // that the box first appears in its final size.
    dlgProgressCommand(dialog, PRG_CMD_LAYOUT, box->flags);
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    return dialog;
}

// Centres the box on its owner, at the owner's top-left when the box is the larger; on the
// screen when it has none.
void centreOnParent(HWND dialog)
{
    RECT box, parent;
    GetWindowRect(dialog, &box);
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner) owner = GetParent(dialog);
    if (owner && IsWindow(owner)) GetWindowRect(owner, &parent);
    else parent = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    int w = box.right - box.left, h = box.bottom - box.top;
    // A box 220 wide over a parent 300 wide at x = 100 goes to 100 + 80 / 2 = 140. A wider box
    // would give a negative offset, which becomes 0.
    int x = parent.left + std::max(0, (int)((parent.right - parent.left) - w) / 2);
    int y = parent.top + std::max(0, (int)((parent.bottom - parent.top) - h) / 2);
    SetWindowPos(dialog, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void messageClose(HWND dialog, int id)
{
    // EndDialog is for modal dialogs only, so a modeless box is destroyed instead and the button
    // id is not reported. Its timer is stopped in WM_DESTROY.
    if (gMsgFlags & MSG_FLAG_MODELESS) {
        DestroyWindow(dialog);
        return;
    }
    if (gMsgTimerId) {
        KillTimer(dialog, gMsgTimerId);
        // Set to zero so that WM_DESTROY does not stop the same timer again.
        gMsgTimerId = 0;
    }
    EndDialog(dialog, id);
}

void messageSetTexts(LPCSTR title, LPCSTR line1, LPCSTR line2, LPCSTR line3, LPCSTR iconName)
{
    // Call this before creating the box: WM_INITDIALOG copies these strings into the controls.
    gDlgTitle = cut(title);
    gDlgLines[0] = cut(line1);
    gDlgLines[1] = cut(line2);
    gDlgLines[2] = cut(line3);
    gDlgIconName = cut(iconName);
}

}  // namespace

std::string dlgLowMemoryText(const char *text, long availPhys, long availVirtual, long totalPhys,
                             long totalVirtual)
{
    // Null takes the default text, while an empty string stays empty. Cutting happens before the
    // figures are added, so a long text cannot push them out.
    std::string callerText = text ? std::string(text) : std::string(DLG_LOW_MEMORY_DEFAULT_TEXT);
    if (callerText.size() > (size_t)DLG_LOW_MEMORY_TEXT_MAX) callerText.resize(DLG_LOW_MEMORY_TEXT_MAX);
    // The fixed text takes 56 characters and each number at most 20, so 136 and a terminator fit.
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "Available Physical/Virtual:\t%ld/%ld\nTotal Physical/Virtual:\t%ld/%ld\n", availPhys,
                  availVirtual, totalPhys, totalVirtual);
    return std::string("System is low in memory.\n") + callerText +
           "\n_______________________________________\n\n" + figures;
}

int dlgLowMemoryWarning(HWND owner, const char *text)
{
    MEMORYSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    std::string message = dlgLowMemoryText(text, (long)status.dwAvailPhys, (long)status.dwAvailVirtual,
                                           (long)status.dwTotalPhys, (long)status.dwTotalVirtual);
    return MessageBoxA(owner, message.c_str(), DLG_LOW_MEMORY_CAPTION, MB_OK | MB_ICONERROR);
}

// ---- Templates --------------------------------------------------------------------------------

const DlgTemplate *dlgProgressTemplate() { return &PROGRESS_TEMPLATE; }
const DlgTemplate *dlgProgressListTemplate() { return &PROGRESS_LIST_TEMPLATE; }
const DlgTemplate *dlgMessageTemplate() { return &MESSAGE_TEMPLATE; }

// Each box routine calls this before it looks a template up. Names the instance already has are
// left alone, so repeated calls add nothing and a program's own layout is kept.
void dlgRegisterTemplates(HINSTANCE instance)
{
    // A program's own template of the same name registered later still wins the look-up.
    if (!winFindDialog(instance, DLG_PROGRESS_TEMPLATE)) winRegisterDialog(instance, &PROGRESS_TEMPLATE);
    if (!winFindDialog(instance, DLG_PROGRESS_LIST_TEMPLATE))
        winRegisterDialog(instance, &PROGRESS_LIST_TEMPLATE);
    if (!winFindDialog(instance, DLG_MESSAGE_TEMPLATE)) winRegisterDialog(instance, &MESSAGE_TEMPLATE);
}

// WM_COMMAND needs the low word of wParam for the command, so the value is split: its high word
// beside the command, its low word in lParam. Pointers do not go this way; PRG_CMD_STATUS of the
// progress box and PRG_CMD_HOOK expect theirs whole in lParam.
LRESULT dlgProgressCommand(HWND box, int command, DWORD value)
{
    return SendMessageA(box, WM_COMMAND, MAKEWPARAM((WORD)command, HIWORD(value)), (LPARAM)LOWORD(value));
}

// ---- Progress box -----------------------------------------------------------------------------

int dlgProgressPercent(long count, long total)
{
    if (total <= 0) return 0;
    // Widened before multiplying, since a 32-bit long would overflow for counts above 21474836.
    long long scaled = (long long)count * 100;
    // Half the total is added to round to the nearest percent: 1 of 3 gives 101 / 3 = 33 and 2 of
    // 3 gives 201 / 3 = 67. The clamp holds counts below zero or beyond the total at 0 and 100.
    long long percent = (scaled + (scaled >= 0 ? total / 2 : -(total / 2))) / total;
    return (int)std::clamp(percent, 0LL, 100LL);
}

std::string dlgProgressLabel(const char *format, int percent)
{
    // The format is the caller's text: only one integer conversion (with flags, width and
    // precision) takes the percent; anything else is shown as it stands.
    std::string fmt = (format && *format) ? format : "%4ld%%";
    // Example: "Done %3d%%" at 45 copies "Done ", turns %3d into %3ld and prints " 45", then
    // writes a single percent sign, giving "Done  45%".
    std::string out;
    bool used = false;
    for (size_t i = 0; i < fmt.size(); i++) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            out += '%';
            i++;
            continue;
        }
        size_t j = i + 1;
        while (j < fmt.size() && std::strchr("-+ 0#", fmt[j])) j++;
        while (j < fmt.size() && std::isdigit((unsigned char)fmt[j])) j++;
        if (j < fmt.size() && fmt[j] == '.') {
            j++;
            while (j < fmt.size() && std::isdigit((unsigned char)fmt[j])) j++;
        }
        // Marks the end before any l or h. Those letters are dropped and one l is put in, because
        // the argument passed is a long: both %hd and %lld become %ld.
        size_t conversionEnd = j;
        while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h')) j++;
        // A second conversion, another letter such as s, a missing letter or an overlong
        // specification is not given to snprintf, which would read an argument that is not there.
        // Only the percent sign is copied, and the rest follows as plain text.
        if (used || j >= fmt.size() || !std::strchr("diuxX", fmt[j]) || j - i > 12) {
            out += fmt[i];
            continue;
        }
        std::string conversion = fmt.substr(i, conversionEnd - i) + "l" + fmt[j];
        char buf[64];
        std::snprintf(buf, sizeof buf, conversion.c_str(), (long)percent);
        out += buf;
        used = true;
        // i now stands on the conversion letter and the loop's own increment steps past it.
        i = j;
    }
    return out;
}

// The hook sees only what is not handled here: unknown commands, drawing of other controls,
// WM_DESTROY and the messages of the default branch. Initialisation, timer, background and static
// colour messages do not reach it.
INT_PTR dlgProgressProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        // The bar stays hidden until PRG_CMD_TOTAL brings a positive total.
        showItem(dialog, DLG_ID_BAR, false);
        SetWindowTextA(dialog, "Progress");
        for (int id : {DLG_ID_TEXT1, DLG_ID_TEXT2, DLG_ID_TEXT3, DLG_ID_TEXT4, DLG_ID_TEXT5})
            if (GetDlgItem(dialog, id)) SetDlgItemTextA(dialog, id, "");
        if (HWND button = progressButton(dialog)) SetWindowTextA(button, gDlgButtonText.c_str());
        gPrgStatus = (ProgressStatus *)lParam;
        // Total, flags and hook may still hold the values of an earlier box, as they are shared by
        // all progress boxes.
        gPrgTotal = 0;
        gPrgFlags = 0;
        gPrgHook = nullptr;
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        switch (id) {
        case PRG_CMD_LAYOUT:
            gPrgFlags = commandValue(wParam, lParam);
            progressLayout(dialog, gPrgFlags);
            progressApplyFlags(dialog, gPrgFlags);
            return TRUE;
        case PRG_CMD_STATUS:
            gPrgStatus = (ProgressStatus *)lParam;
            return TRUE;
        case PRG_CMD_GETSTATUS:
            if (lParam) *(ProgressStatus **)lParam = gPrgStatus;
            return TRUE;
        case PRG_CMD_TOTAL:
            // The cast keeps the sign where long has 64 bits: 0xFFFFFFFF becomes -1 and hides the
            // bar instead of counting as 4294967295.
            gPrgTotal = (long)(int32_t)commandValue(wParam, lParam);
            showItem(dialog, DLG_ID_BAR, gPrgTotal > 0);
            if (gPrgTotal > 0) InvalidateRect(GetDlgItem(dialog, DLG_ID_BAR), nullptr, TRUE);
            return TRUE;
        case PRG_CMD_FLAGS:
            progressApplyFlags(dialog, commandValue(wParam, lParam));
            return TRUE;
        case PRG_CMD_HOOK:
            gPrgHook = (DLGPROC)lParam;
            return TRUE;
        case DLG_ID_BAR:
            // The tick is set only for a box whose flags ask for ticks, and nothing here clears it
            // again; that is left to the code that reads it.
            if (gPrgStatus && (gPrgFlags & (PRG_FLAG_TIMER_TICKS | PRG_FLAG_CLEAR_TICK)))
                gPrgStatus->tick = 1;
            return TRUE;
        case IDOK:
            // The box is modeless, so it is destroyed and not ended. The caller's record still
            // holds the old handle, which is why dlgProgressClose tests IsWindow.
            DestroyWindow(dialog);
            return TRUE;
        case IDCANCEL:
        case DLG_ID_STOP:
            // Cancel only raises the stop flag. The window stays up until the owner of the record
            // closes it.
            if (gPrgStatus) gPrgStatus->stop = 1;
            return TRUE;
        default:
            return progressPassOn(dialog, msg, wParam, lParam);
        }
    }
    case WM_TIMER:
        if (gPrgStatus && (gPrgFlags & PRG_FLAG_TIMER_TICKS)) gPrgStatus->tick = 1;
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *item = (const DRAWITEMSTRUCT *)lParam;
        // Only the bar is drawn here; other owner-drawn controls of a caller's template are left
        // to the hook.
        if (item && item->CtlID == (UINT)DLG_ID_BAR) {
            progressDrawBar(dialog, item);
            return TRUE;
        }
        return progressPassOn(dialog, msg, wParam, lParam);
    }
    case WM_ERASEBKGND:
        paintBoxLook(dialog, HDC((uint32_t)wParam));
        // TRUE reports the background as painted, so that default erasing does not cover the
        // outline.
        return TRUE;
    case WM_CTLCOLORSTATIC:
        // Transparent text on the same light grey brush lets the lines blend with the background
        // painted above.
        SetBkMode(HDC((uint32_t)wParam), TRANSPARENT);
        return (INT_PTR)GetStockObject(LTGRAY_BRUSH).id;
    case WM_DESTROY: {
        // The hook gets the message first, so it can release what it holds, and is then dropped so
        // that it is not called for a later box.
        INT_PTR r = progressPassOn(dialog, msg, wParam, lParam);
        gPrgHook = nullptr;
        return r;
    }
    default:
        return progressPassOn(dialog, msg, wParam, lParam);
    }
}

HWND dlgProgressCreate(HINSTANCE instance, HWND owner, ProgressBox *box)
{
    return progressStart(instance, owner, box, nullptr);
}

HWND dlgProgressOpen(HINSTANCE instance, HWND owner, ProgressBox *box)
{
    if (!box) return HWND();
    // Zero flags mean no line count, so the box keeps the template's layout and caption.
    box->flags = 0;
    return dlgProgressCreate(instance, owner, box);
}

HWND dlgProgressCreateFrom(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR templateName,
                           DLGPROC hook)
{
    HWND dialog = progressStart(instance, owner, box, templateName);
    // Sent only now because WM_INITDIALOG clears the hook. The box is already on the screen, so
    // the hook cannot take part in its initialisation.
    if (dialog && hook) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(PRG_CMD_HOOK, 0), (LPARAM)hook);
    return dialog;
}

HWND dlgProgressCreateTitled(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR templateName,
                             DLGPROC hook, LPCSTR title)
{
    HWND dialog = dlgProgressCreateFrom(instance, owner, box, templateName, hook);
    if (!dialog) return dialog;
    // The title must be stored before the flags are sent, since PRG_FLAG_TITLE copies gDlgTitle
    // into the caption at once.
    gDlgTitle = cut(title);
    // The caller's bits stay: title and busy cursor are added to them.
    dlgProgressCommand(dialog, PRG_CMD_FLAGS, box->flags | PRG_FLAG_TITLE | PRG_FLAG_BUSY_CURSOR);
    return dialog;
}

HWND dlgProgressCreateList(HINSTANCE instance, HWND owner, ProgressBox *box, LPCSTR title)
{
    HWND dialog = progressStart(instance, owner, box, DLG_PROGRESS_LIST_TEMPLATE);
    if (!dialog) return dialog;
    SendDlgItemMessageA(dialog, DLG_ID_LIST, LB_RESETCONTENT, 0, 0);
    gDlgTitle = cut(title);
    // The command replaces the flag word, so the flags of the record are sent again together with
    // the two new ones.
    dlgProgressCommand(dialog, PRG_CMD_FLAGS, box->flags | PRG_FLAG_TITLE | PRG_FLAG_BUSY_CURSOR);
    // The low word of the base units is the average character width in pixels: at 8 the column is
    // 15 * 8 = 120 pixels wide.
    SendDlgItemMessageA(dialog, DLG_ID_LIST, LB_SETCOLUMNWIDTH, (WPARAM)(15 * LOWORD(GetDialogBaseUnits())),
                        0);
    // List box tab stops are in dialog units, of which four make an average character, so 8 is two
    // characters. A single value repeats across the line.
    INT tabStop = 8;
    SendDlgItemMessageA(dialog, DLG_ID_LIST, LB_SETTABSTOPS, 1, (LPARAM)&tabStop);
    return dialog;
}

HWND dlgProgressCreateTimed(HINSTANCE instance, HWND owner, UINT timerId, ProgressBox *box)
{
    if (!box) return HWND();
    if (box->status) box->status->tick = 0;
    // Set before creation so that the layout command carries it into gPrgFlags; without it
    // WM_TIMER leaves the tick alone.
    box->flags |= PRG_FLAG_TIMER_TICKS;
    HWND dialog = dlgProgressCreate(instance, owner, box);
    if (!dialog) return dialog;
    // One tick each 1000 ms. Without a timer the ticks would not come, so the box is closed again
    // and the caller gets null, just as when creation fails; the status then has stop set.
    if (!SetTimer(dialog, timerId, 1000, nullptr)) {
        dlgProgressClose(box);
        return HWND();
    }
    return dialog;
}

void dlgProgressCloseTimed(UINT timerId, ProgressBox *box)
{
    if (!box) return;
    // The timer belongs to the window, so it is stopped while the handle is still valid.
    if (box->window && IsWindow(box->window)) KillTimer(box->window, timerId);
    dlgProgressClose(box);
}

void dlgProgressClose(ProgressBox *box)
{
    // A record without a window returns here with its status unchanged, so closing a second time
    // does nothing.
    if (!box || !box->window) return;
    if (IsWindow(box->window)) DestroyWindow(box->window);
    box->window = HWND();
    // Closing also raises stop, so that work which watches the flag ends with its box.
    if (box->status) box->status->stop = 1;
}

// ---- Message box ------------------------------------------------------------------------------

INT_PTR dlgMessageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        HINSTANCE instance((uint32_t)lParam);
        // Flags and timer id start at zero for each box, so dlgMessageShow sends its own after
        // creation. The modal box sends none and keeps zero.
        gMsgFlags = 0;
        gMsgTimerId = 0;
        // A template with a title control of its own gets the title there and keeps its caption;
        // otherwise the title becomes the caption.
        if (GetDlgItem(dialog, DLG_ID_TEXT1)) SetDlgItemTextA(dialog, DLG_ID_TEXT1, gDlgTitle.c_str());
        else SetWindowTextA(dialog, gDlgTitle.c_str());
        const int lineIds[3] = {DLG_ID_TEXT2, DLG_ID_TEXT3, DLG_ID_TEXT4};
        // An empty line does not touch its control, so text the template gives it stays visible.
        for (int i = 0; i < 3; i++)
            if (!gDlgLines[i].empty()) SetDlgItemTextA(dialog, lineIds[i], gDlgLines[i].c_str());
        if (GetDlgItem(dialog, DLG_ID_TEXT5)) SetDlgItemTextA(dialog, DLG_ID_TEXT5, gDlgIconName.c_str());
        if (!gDlgIconName.empty() && GetDlgItem(dialog, DLG_ID_ICON)) {
            HICON icon = LoadIconA(instance, gDlgIconName.c_str());
            if (icon) SendDlgItemMessageA(dialog, DLG_ID_ICON, STM_SETICON, (WPARAM)icon.id, 0);
        }
        centreOnParent(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // IDOK to IDNO are the standard button ids 1 to 7, so a template may use any of them
        // without code of its own. Esc arrives as IDCANCEL and closes the box too.
        if (id >= IDOK && id <= IDNO) {
            messageClose(dialog, id);
            return TRUE;
        }
        if (id == PRG_CMD_LAYOUT) {
            gMsgFlags = commandValue(wParam, lParam);
            return TRUE;
        }
        if (id == PRG_CMD_STATUS) {
            // The message box uses this command for a timer id, where the progress box takes a
            // status pointer.
            gMsgTimerId = commandValue(wParam, lParam);
            return TRUE;
        }
        return FALSE;
    }
    case WM_TIMER:
        // The id is compared so that another timer of the window does not close the box. Running
        // out counts as OK.
        if ((gMsgFlags & MSG_FLAG_CLOSE_ON_TICK) && (UINT)wParam == gMsgTimerId) messageClose(dialog, IDOK);
        return TRUE;
    case WM_DESTROY:
        // Needed for the modeless box, which messageClose destroys without stopping its timer.
        if (gMsgTimerId) KillTimer(dialog, gMsgTimerId);
        gMsgTimerId = 0;
        return FALSE;
    default:
        return FALSE;
    }
}

int dlgMessageBox(HINSTANCE instance, HWND owner, LPCSTR templateName, LPCSTR title, LPCSTR line1,
                  LPCSTR line2, LPCSTR line3, LPCSTR iconName)
{
    messageSetTexts(title, line1, line2, line3, iconName);
    dlgRegisterTemplates(instance);
    LPCSTR name = templateName ? templateName : DLG_MESSAGE_TEMPLATE;
    const char *display = winDisplayName();
    if (!tdActive() && !(display && std::strcmp(display, "x11") == 0)) {
        // Nobody can see the box: its texts go where a batch run's messages go.
        std::string text = gDlgTitle;
        // The title and the lines that are not empty are joined by ": ", so "Save" and "Disk full"
        // print as "Save: Disk full". Without a title there is no leading separator.
        for (const std::string &line : gDlgLines)
            if (!line.empty()) text += (text.empty() ? "" : ": ") + line;
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        const DlgTemplate *t = winFindDialog(instance, name);
        // With nobody to answer, a template that has a Cancel button yields IDCANCEL. One without
        // it, or a name that is not found, yields IDOK.
        bool hasCancel = false;
        if (t)
            for (const DlgItem &item : t->items) hasCancel |= item.id == IDCANCEL;
        return hasCancel ? IDCANCEL : IDOK;
    }
    return (int)DialogBoxParamA(instance, name, owner, dlgMessageProc, (LPARAM)instance.id);
}

HWND dlgMessageShow(HINSTANCE instance, HWND owner, LPCSTR templateName, MsgBox *box, LPCSTR title,
                    LPCSTR line1, LPCSTR line2, LPCSTR line3, LPCSTR iconName)
{
    if (!box) return HWND();
    // Cleared first, so the record holds no old handle if creation fails.
    box->window = HWND();
    box->procedure = dlgMessageProc;
    messageSetTexts(title, line1, line2, line3, iconName);
    gDlgButtonText = loadButtonText(instance, STR_OK, "OK");
    dlgRegisterTemplates(instance);
    HWND dialog = CreateDialogParamA(instance, templateName ? templateName : DLG_MESSAGE_TEMPLATE, owner,
                                     dlgMessageProc, (LPARAM)instance.id);
    if (!dialog) return dialog;
    // dlgMessageProc does not set the button text, so it is done here; the modal box keeps the
    // text of its template.
    if (GetDlgItem(dialog, IDOK)) SetDlgItemTextA(dialog, IDOK, gDlgButtonText.c_str());
    box->window = dialog;
    // The flag must reach the procedure before the user can press a button, because messageClose
    // chooses between DestroyWindow and EndDialog by it. It also stays set in the caller's record.
    box->flags |= MSG_FLAG_MODELESS;
    dlgProgressCommand(dialog, PRG_CMD_LAYOUT, box->flags);
    if (box->flags & MSG_FLAG_CLOSE_ON_TICK) {
        // The timer field packs two values: 0x00010BB8 means id 1 and an interval of 3000 ms. The
        // interval can thus be 65535 ms at most.
        UINT id = HIWORD(box->timer);
        // The id is passed on only when the timer started, so gMsgTimerId stays zero otherwise and
        // nothing is stopped later.
        if (SetTimer(dialog, id, LOWORD(box->timer), nullptr)) dlgProgressCommand(dialog, PRG_CMD_STATUS, id);
    }
    ShowWindow(dialog, SW_SHOW);
    UpdateWindow(dialog);
    return dialog;
}

// ---- Closing modeless boxes -------------------------------------------------------------------

void dlgDestroyModeless(HWND *record)
{
    if (!record) return;
    // The user may have closed the box already, which leaves an old handle in the record; IsWindow
    // keeps it from being destroyed twice. The record is emptied in either case.
    if (*record && IsWindow(*record)) DestroyWindow(*record);
    *record = HWND();
}

// Takes the address of the window handle, not the whole MsgBox record, so flags and timer stay as
// they are for the next use.
void dlgMessageClose(HWND *record) { dlgDestroyModeless(record); }
