// The caret: the one marker of the text position that a thread has, owned by the window
// that created it. Its position is in the owner's client coordinates. It does not blink
// here: shown means drawn by its owner at every paint, so that pictures are the same each
// run. Each change invalidates the caret's rectangle so that the owner paints it anew.
#include "platform/gdi/gdi.h"
#include "platform/sys/error.h"
#include "platform/win/win_internal.h"
#include "platform/win/window.h"

namespace {

constexpr int CARET_DEFAULT_WIDTH = 1;
constexpr int CARET_DEFAULT_HEIGHT = 16;

struct CaretState {
    HWND owner;
    int width = 0, height = 0;
    int x = 0, y = 0;
    int hideCount = 1;  // shown while 0
};
CaretState gCaret;

void caretInvalidate()
{
    if (!gCaret.owner || !IsWindow(gCaret.owner)) return;
    RECT r{gCaret.x, gCaret.y, gCaret.x + gCaret.width, gCaret.y + gCaret.height};
    InvalidateRect(gCaret.owner, &r, FALSE);
}

// Caret calls from a window other than the owner fail, as Win32's do.
bool caretOwnedBy(HWND hwnd)
{
    if (!gCaret.owner || (hwnd && hwnd != gCaret.owner)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DestroyCaret();
    if (bitmap) {
        BITMAP bm{};
        if (GetObjectA(bitmap, sizeof bm, &bm)) {
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
    }
    gCaret = CaretState{};
    gCaret.owner = hwnd;
    gCaret.width = width > 0 ? width : CARET_DEFAULT_WIDTH;
    gCaret.height = height > 0 ? height : CARET_DEFAULT_HEIGHT;
    return TRUE;
}

BOOL DestroyCaret()
{
    if (!gCaret.owner) return FALSE;
    if (gCaret.hideCount == 0) caretInvalidate();
    gCaret = CaretState{};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd)
{
    if (!caretOwnedBy(hwnd)) return FALSE;
    if (gCaret.hideCount == 0) return FALSE;
    if (--gCaret.hideCount == 0) caretInvalidate();
    return TRUE;
}

BOOL HideCaret(HWND hwnd)
{
    if (!caretOwnedBy(hwnd)) return FALSE;
    if (gCaret.hideCount++ == 0) caretInvalidate();
    return TRUE;
}

BOOL SetCaretPos(int x, int y)
{
    if (!gCaret.owner) return FALSE;
    if (gCaret.x == x && gCaret.y == y) return TRUE;
    if (gCaret.hideCount == 0) caretInvalidate();
    gCaret.x = x;
    gCaret.y = y;
    if (gCaret.hideCount == 0) caretInvalidate();
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point)
{
    if (!point || !gCaret.owner) return FALSE;
    point->x = gCaret.x;
    point->y = gCaret.y;
    return TRUE;
}

bool winCaretRect(HWND hwnd, RECT *out)
{
    if (!gCaret.owner || gCaret.owner != hwnd || gCaret.hideCount != 0) return false;
    *out = RECT{gCaret.x, gCaret.y, gCaret.x + gCaret.width, gCaret.y + gCaret.height};
    return true;
}

void winCaretWindowGone(HWND hwnd)
{
    if (gCaret.owner == hwnd) gCaret = CaretState{};
}
