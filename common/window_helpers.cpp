// Window helpers of the launcher module (see window_helpers.h). They keep no state; the
// pumps run nested inside whatever loop calls them, on the GUI thread.
#include "common/window_helpers.h"

#include "common/launcher.h"
#include "common/helpers.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// runProgram keeps its window alive through this pump.
const bool gPumpHookInstalled = [] {
    // The assignment is a side effect of initialising this constant, so no caller has to install
    // the hook; the stored true serves only to make the lambda run.
    gRunProgramPumpHook = uiPumpWindow;
    return true;
}();

}  // namespace

void uiPumpWindowRange(HWND window, UINT first, UINT last)
{
    if (!window || !IsWindow(window)) return;
    MSG m;
    // A window that does not validate its update area would get WM_PAINT for ever; it gets
    // one per call here and the rest stays for the next call.
    std::vector<HWND> painted;
    // Peeking without removal lets the loop look at a message and still leave it queued. A second
    // WM_PAINT for the same window, child windows counted separately, ends the whole call.
    while (PeekMessageA(&m, window, first, last, PM_NOREMOVE)) {
        if (m.message == WM_PAINT) {
            if (std::find(painted.begin(), painted.end(), m.hwnd) != painted.end()) break;
            painted.push_back(m.hwnd);
        }
        // This call fills m again, so what is sent is the message actually removed, even if the
        // queue changed since the first look.
        if (!PeekMessageA(&m, window, first, last, PM_REMOVE)) break;
        SendMessageA(m.hwnd, m.message, m.wParam, m.lParam);
        // The window procedure just called may have destroyed the window, and the next peek would
        // then filter on a dead handle.
        if (!IsWindow(window)) break;
    }
}

// Zero for both limits is how PeekMessage is told to apply no message range.
void uiPumpWindow(HWND window) { uiPumpWindowRange(window, 0, 0); }

namespace {
void pumpAll(HWND window, HACCEL accel)
{
    MSG m;
    while (PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // Taking WM_QUIT here would lose it for the program's own loop.
            PostQuitMessage((int)m.wParam);
            // Going on would take the WM_QUIT just posted again and again, and the loop would not
            // end.
            return;
        }
        // A translated key has already reached the window as a command; dispatching it too would
        // handle the keystroke twice.
        if (accel && TranslateAcceleratorA(window, accel, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}
}  // namespace

void uiPumpMessages() { pumpAll(HWND(), HACCEL()); }

void uiPumpMessagesAccel(HWND window, HACCEL accel) { pumpAll(window, accel); }

void uiSetTitle(HINSTANCE instance, HWND window, UINT stringId, const char *text)
{
    char title[UI_TITLE_MAX] = "";
    if (stringId && text) {
        char s[UI_TITLE_STRING_MAX];
        // The string takes at most 63 characters and the separator 3, so at least 257 of the 323
        // usable ones remain for the text; a longer text is cut. When the load fails, title keeps
        // its initial empty string.
        if (LoadStringA(instance, stringId, s, sizeof s) > 0)
            snprintf(title, sizeof title, "%s - %s", s, text);
    } else if (stringId) {
        LoadStringA(instance, stringId, title, sizeof title);
    } else if (text) {
        snprintf(title, sizeof title, "%s", text);
    }
    SetWindowTextA(window, title);
}

void uiDrawFrame3d(RECT *scratch, const DRAWITEMSTRUCT *item)
{
    if (!item) return;
    const RECT &r = item->rcItem;
    int l = r.left, t = r.top, rt = r.right, b = r.bottom;
    bool selChange = (item->itemAction & ODA_SELECT) != 0;
    bool disabledChange = selChange && (item->itemState & ODS_DISABLED);
    HDC dc = item->hDC;
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
    HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HPEN old = HPEN(SelectObject(dc, disabledChange ? grey : black));
    // The right and bottom of a RECT lie just outside it, hence the minus 1 for the last pixels
    // inside.
    POINT outer[5] = {{l, t}, {rt - 1, t}, {rt - 1, b - 1}, {l, b - 1}, {l, t}};
    Polyline(dc, outer, 5);
    SelectObject(dc, grey);
    POINT inner[5] = {{l + 1, t + 1}, {rt - 2, t + 1}, {rt - 2, b - 2}, {l + 1, b - 2}, {l + 1, t + 1}};
    Polyline(dc, inner, 5);
    if (!disabledChange) {
        SelectObject(dc, white);
        // White goes over two sides of the outer outline: bottom and right while the button is
        // pressed, top and left otherwise. A disabled button whose selection changes gets neither.
        if (selChange && (item->itemState & ODS_SELECTED)) {
            POINT line[3] = {{l + 1, b - 1}, {rt - 1, b - 1}, {rt - 1, t}};
            Polyline(dc, line, 3);
        } else {
            POINT line[3] = {{rt - 1, t}, {l, t}, {l, b - 1}};
            Polyline(dc, line, 3);
        }
    }
    // The old pen must be back in the device context before the deletions, because a pen that is
    // still selected must not be deleted.
    SelectObject(dc, old);
    DeleteObject(black);
    DeleteObject(grey);
    DeleteObject(white);
    if (scratch) *scratch = RECT{l + 2, t + 2, rt - 2, b - 2};
}

void uiMoveWindowOnScreen(HWND window, int x, int y)
{
    RECT c;
    if (!GetClientRect(window, &c)) return;
    int maxX = GetSystemMetrics(SM_CXSCREEN) - c.right;
    int maxY = GetSystemMetrics(SM_CYSCREEN) - c.bottom;
    // The outer max makes 0 win when the window is larger than the screen. With a screen width of
    // 1920, a client width of 800 limits x to 1120, while one of 2000 gives maxX -80 and x becomes
    // 0.
    x = std::max(0, std::min(x, maxX));
    y = std::max(0, std::min(y, maxY));
    SetWindowPos(window, HWND(), x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void uiEnableMenuItem(HWND window, UINT commandId, int state)
{
    HMENU menu = GetMenu(window);
    if (!menu) return;
    UINT flags = state == 0 ? MF_ENABLED : state > 0 ? MF_GRAYED : MF_DISABLED;
    EnableMenuItem(menu, commandId, MF_BYCOMMAND | flags);
}

int uiToggleMenuCheck(HWND window, UINT commandId)
{
    HMENU menu = GetMenu(window);
    if (!menu) return -1;
    UINT state = GetMenuState(menu, commandId, MF_BYCOMMAND);
    // GetMenuState reports a missing item as all bits set, which must be caught before MF_CHECKED
    // is masked out of it.
    if (state == 0xFFFFFFFFu) return -1;
    UINT prev = state & MF_CHECKED;
    CheckMenuItem(menu, commandId, MF_BYCOMMAND | (prev ? MF_UNCHECKED : MF_CHECKED));
    return (int)prev;
}

void uiEditScrollPair(HWND dialog, int editId, int scrollId, int minimum, int maximum, double scale,
                      int offset)
{
    char text[UI_EDIT_NUMBER_MAX + 1] = "";
    GetDlgItemTextA(dialog, editId, text, sizeof text);
    double number = atof(text);
    // With scale 10, offset 50 and a range of 0 to 100, "2.34" gives round(23.4) + 50 = 73, and
    // (73 - 50) / 10 = 2.3 is the value formatted for the edit. Text without a number reads as 0
    // and so lands on the offset, clamped.
    double p = std::round(scale * number) + offset;
    int pos;
    if (!(p >= minimum)) pos = minimum;  // NaN lands here too
    else if (p > maximum) pos = maximum;
    else pos = (int)p;
    SetScrollPos(GetDlgItem(dialog, scrollId), SB_CTL, pos, TRUE);
    if (scale == 0) return;
    char out[16];
    numFormatReal((pos - offset) / scale, 1e-10, out, sizeof out);
    SetDlgItemTextA(dialog, editId, out);
}
