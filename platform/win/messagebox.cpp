// Message boxes: the hook answers when one is set; with a window system the box is a modal
// dialog of the window model; otherwise the text goes to standard error and the box takes the
// answer that means "no", so that a batch run never hangs.
#include "platform/win/messagebox.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

SysMessageBoxHook &msgHook()
{
    static SysMessageBoxHook *hook = new SysMessageBoxHook;  // outlives static destruction
    return *hook;
}

struct MsgButton {
    int id;
    const char *text;
};

std::vector<MsgButton> msgButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
        return {{IDOK, "OK"}};
    }
}

constexpr int MSG_TEXT_ID = 0xFFFF;
constexpr int MSG_ICON_ID = 20;

struct MsgState {
    UINT type;
    int defaultId;
    bool hasCancel;
};

INT_PTR msgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MsgState *st = (MsgState *)GetWindowLongPtrA(dlg, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        st = (MsgState *)lParam;
        SendMessageA(dlg, DM_SETDEFID, (WPARAM)st->defaultId, 0);
        SetFocus(GetDlgItem(dlg, st->defaultId));
        return FALSE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (!st) return FALSE;
        if (id == IDCANCEL && !st->hasCancel) {
            // Esc or the close box: only a box with a single OK button takes it (as OK).
            if ((st->type & MB_TYPEMASK) == MB_OK) EndDialog(dlg, IDOK);
            return TRUE;
        }
        if (id >= IDOK && id <= IDNO) EndDialog(dlg, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace

// The answer of a box nobody can see: the button that a dialog treats as no.
int winUnattendedMessageBoxResult(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;  // a yes/no box has no cancel button to take
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

SysMessageBoxHook sysSetMessageBoxHook(SysMessageBoxHook hook)
{
    return std::exchange(msgHook(), std::move(hook));
}

DlgTemplate winMessageBoxTemplate(const std::string &text, const char *caption, UINT type)
{
    std::vector<MsgButton> buttons = msgButtons(type);
    // The text measured in the dialog font, wrapped at 600 pixels, then in dialog units.
    int pxW = 0, pxH = 13;
    if (GdiSurface *tmp = gdiSurfaceCreate(1, 1)) {
        if (HDC dc = gdiCreateSurfaceDC(tmp, POINT{0, 0}, nullptr)) {
            HFONT font = CreateFontA(-((8 * 96 + 36) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                                     0, DEFAULT_QUALITY, DEFAULT_PITCH, "DejaVu Sans");
            HGDIOBJ old = SelectObject(dc, font);
            RECT r{0, 0, 600, 0};
            DrawTextA(dc, text.c_str(), (int)text.size(), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            pxW = r.right - r.left;
            pxH = std::max(13, (int)(r.bottom - r.top));
            SelectObject(dc, old);
            DeleteObject(font);
            gdiDeleteSurfaceDC(dc);
        }
        gdiSurfaceDestroy(tmp);
    }
    bool icon = (type & MB_ICONMASK) != 0;
    int textX = icon ? 38 : 10;
    int textW = std::max((pxW * 4 + DLG_BASE_UNIT_X - 1) / DLG_BASE_UNIT_X + 4, 40);
    int textH = (pxH * 8 + DLG_BASE_UNIT_Y - 1) / DLG_BASE_UNIT_Y + 2;
    if (textH < 18) textH = 18;  // two lines' room: the static wraps like the measure did
    int nb = (int)buttons.size();
    int buttonsW = nb * 50 + (nb - 1) * 6;
    int width = std::max(textX + textW + 10, buttonsW + 20);
    int textTop = 10;
    int buttonsTop = textTop + std::max(textH, icon ? 22 : 0) + 10;
    int height = buttonsTop + 14 + 8;
    int defIndex = (int)((type & MB_DEFMASK) >> 8);
    if (defIndex >= nb) defIndex = 0;

    DlgTemplate t{MB_DIALOG_NAME,
                  0,
                  caption ? caption : MB_DEFAULT_CAPTION,
                  DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                  0,
                  0,
                  width,
                  height,
                  {}};
    if (icon) t.items.push_back(DlgItem{WC_STATIC, MSG_ICON_ID, nullptr, 10, textTop, 20, 20, SS_ICON});
    t.items.push_back(
        DlgItem{WC_STATIC, MSG_TEXT_ID, text.c_str(), textX, textTop, textW, textH, SS_LEFT | SS_NOPREFIX});
    int x = (width - buttonsW) / 2;
    for (int i = 0; i < nb; i++) {
        DWORD style =
            WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        t.items.push_back(DlgItem{WC_BUTTON, buttons[i].id, buttons[i].text, x, buttonsTop, 50, 14, style});
        x += 56;
    }
    return t;
}

int winMessageBoxDialog(HWND owner, const char *text, const char *caption, UINT type)
{
    std::string shown = text ? text : "";
    DlgTemplate t = winMessageBoxTemplate(shown, caption, type);
    std::vector<MsgButton> buttons = msgButtons(type);
    int defIndex = (int)((type & MB_DEFMASK) >> 8);
    if (defIndex >= (int)buttons.size()) defIndex = 0;
    bool hasCancel = false;
    for (const MsgButton &b : buttons) hasCancel |= b.id == IDCANCEL;
    MsgState st{type, buttons[defIndex].id, hasCancel};
    INT_PTR r = DialogBoxIndirectParamA(HINSTANCE(), &t, owner, msgProc, (LPARAM)&st);
    if (r <= 0) return 0;
    return (int)r;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char *shownText = text ? text : "";
    const char *shownCaption = caption ? caption : MB_DEFAULT_CAPTION;
    if (msgHook()) {
        // Copy so that a hook that replaces itself does not destroy the running function.
        SysMessageBoxHook hook = msgHook();
        return hook(owner, shownText, shownCaption, type);
    }
    const char *display = winDisplayName();
    if (display && strcmp(display, "x11") == 0)
        return winMessageBoxDialog(owner, shownText, shownCaption, type);
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    std::fflush(stderr);
    return winUnattendedMessageBoxResult(type);
}
