// The text editor component of text_editor.h. Line ends are made CR LF on load, with a lone
// CR ending its line as LF and CR LF do, so that what is saved has the lines that were shown.
#include "viewer/app/text_editor.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/strings.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"

// Wraps a multiline EDIT control as a small text editor. edtCreateEditor makes the control and
// puts edtEditProc in front of its class procedure, which then watches keys and the mouse to
// report caret line changes to the owner. Loading turns the file into CR LF text within a size
// limit and leaves a message here on failure; saving takes the text back and replaces the whole
// file. The state is global and serves one editor at a time, and Ctrl+Y acts on the last reported
// caret line.
char gEdtMessage[EDT_MESSAGE_MAX];
int gEdtCaretLine = 0;

namespace {

constexpr UINT EDT_MENU_ITEMS[] = {113, 114, 115};
// WM_CHAR delivers Ctrl with a letter as the letter's place in the alphabet, and Y is the 25th.
constexpr int EDT_CTRL_Y = 25;

// The procedure edtEditProc replaced; it must receive every message not swallowed there, or the
// control stops working.
WNDPROC gEdtEditClassProc = nullptr;
HGLOBAL gEdtBlock;

void edtSetMessage(HINSTANCE instance, UINT id, const char *fallback)
{
    if (LoadStringA(instance, id, gEdtMessage, sizeof gEdtMessage) <= 0)
        std::snprintf(gEdtMessage, sizeof gEdtMessage, "%s", fallback);
}

void edtSetTooLarge(long size)
{
    std::snprintf(gEdtMessage, sizeof gEdtMessage, EDT_TOO_LARGE_TEXT, size, EDT_MAX_CHARS);
}

// The height of a text line in the editor's font.
int edtTextHeight(HWND wnd)
{
    HDC dc = GetDC(wnd);
    // Without a font of its own the control writes with the GUI font, as the EDIT class does.
    HFONT font(uint32_t(SendMessageA(wnd, WM_GETFONT, 0, 0)));
    HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(wnd, dc);
    // Used as a divisor by edtReportCaretLine, so it must not be 0.
    return tm.tmHeight > 0 ? int(tm.tmHeight) : 1;
}

void edtReportCaretLine(HWND wnd)
{
    POINT caret{};
    if (!GetCaretPos(&caret)) return;
    int first = int(SendMessageA(wnd, EM_GETFIRSTVISIBLELINE, 0, 0));
    int line = first + caret.y / edtTextHeight(wnd) + 1;
    // The owner hears only of changes, although this runs on each key release and mouse movement.
    if (line == gEdtCaretLine) return;
    gEdtCaretLine = line;
    PostMessageA(GetParent(wnd), WM_COMMAND, EDT_CMD_CARET_LINE, MAKELPARAM(caret.x, line));
}

// Ctrl+Y: the caret's line and its line end are cut. False when the line has no start.
bool edtCutCaretLine(HWND wnd)
{
    // EM_LINEINDEX counts lines from 0 and gEdtCaretLine from 1, so the caret's line is one less
    // and the unchanged number means the line after it.
    LRESULT start = SendMessageA(wnd, EM_LINEINDEX, WPARAM(gEdtCaretLine - 1), 0);
    if (start < 0) return false;
    LRESULT next = SendMessageA(wnd, EM_LINEINDEX, WPARAM(gEdtCaretLine), 0);
    // The last line has no successor to give its end, so its own length does.
    if (next < 0) next = start + SendMessageA(wnd, EM_LINELENGTH, WPARAM(start), 0) + 1;
    SendMessageA(wnd, EM_SETSEL, WPARAM(start), LPARAM(next));
    // The removed line goes to the clipboard, replacing what was there.
    SendMessageA(wnd, WM_CUT, 0, 0);
    return true;
}

}  // namespace

bool edtCreateEditor(HWND owner, HWND *editor)
{
    HINSTANCE instance(uint32_t(GetWindowLongPtrA(owner, GWLP_HINSTANCE)));
    HWND wnd = CreateWindowA(WC_EDIT, nullptr,
                             WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_NOHIDESEL | ES_AUTOHSCROLL |
                                 ES_AUTOVSCROLL | ES_MULTILINE,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner,
                             HMENU(uint32_t(EDT_CONTROL_ID)), instance, nullptr);
    if (!wnd) return false;
    // Zero raises the control's limit to its maximum. EDT_MAX_CHARS is checked only by
    // edtLoadFile, not while typing or saving.
    SendMessageA(wnd, EM_LIMITTEXT, 0, 0);
    gEdtBlock = GlobalAlloc(GMEM_MOVEABLE, EDT_BLOCK_BYTES);
    gEdtEditClassProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(wnd, GWLP_WNDPROC, LONG_PTR(edtEditProc)));
    if (editor) *editor = wnd;
    return true;
}

void edtDestroyEditor(HWND editor)
{
    // The owner's destruction may already have taken its child window along.
    if (IsWindow(editor)) DestroyWindow(editor);
    if (gEdtBlock) GlobalFree(gEdtBlock);
    gEdtBlock = HGLOBAL();
}

void edtResetEditor(HWND owner, HWND editor, int state)
{
    for (UINT item : EDT_MENU_ITEMS) uiEnableMenuItem(owner, item, state);
    SetWindowTextA(editor, "");
    gEdtCaretLine = 0;
    PostMessageA(owner, WM_COMMAND, EDT_CMD_CARET_LINE, 0);
}

// An empty path empties the editor and counts as success. On failure the editor keeps its old text
// and gEdtMessage says why.
int edtLoadFile(HINSTANCE instance, HWND editor, const char *path)
{
    gEdtMessage[0] = '\0';
    if (!path || !path[0]) {
        SetWindowTextA(editor, "");
        return EDT_OK;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, HANDLE());
    if (file == INVALID_HANDLE_VALUE) {
        edtSetMessage(instance, EDT_IDS_CANNOT_OPEN, EDT_CANNOT_OPEN_TEXT);
        return EDT_FILE_ERROR;
    }
    LONG size = fileGetSize(file);
    // Turns away large files before reading; the converted text is checked again below.
    if (size < 0 || size > EDT_MAX_CHARS) {
        CloseHandle(file);
        edtSetTooLarge(long(size));
        return EDT_TOO_LARGE;
    }
    int result = EDT_OK;
    std::string text;
    try {
        text.reserve(size_t(size) + 2);
        char piece[EDT_READ_PIECE];
        bool afterCr = false;  // a piece may end between the CR and the LF of one line end
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file, piece, sizeof piece, &got, nullptr)) {
                edtSetMessage(instance, EDT_IDS_READ_FAILED, EDT_READ_FAILED_TEXT);
                result = EDT_FILE_ERROR;
                break;
            }
            if (got == 0) break;
            for (DWORD i = 0; i < got; ++i) {
                char c = piece[i];
                // A CR writes the full line end at once, and an LF right after it is dropped. So
                // "a CR LF b CR c LF" gives three line ends, and CR CR LF gives two.
                if (c == '\r') {
                    text += "\r\n";
                    afterCr = true;
                    continue;
                }
                if (c == '\n') {
                    if (!afterCr) text += "\r\n";
                } else {
                    text += c;
                }
                afterCr = false;
            }
            // Conversion can lengthen the text: 20000 bytes with 11000 lone LFs become 31000 and
            // are refused.
            if (long(text.size()) > EDT_MAX_CHARS) {
                edtSetTooLarge(long(text.size()));
                result = EDT_TOO_LARGE;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        edtSetMessage(instance, EDT_IDS_NO_MEMORY, EDT_NO_MEMORY_TEXT);
        result = EDT_NO_MEMORY;
    }
    CloseHandle(file);
    if (result == EDT_OK) SendMessageA(editor, WM_SETTEXT, 0, LPARAM(text.c_str()));
    return result;
}

// Failures are told by the result alone; gEdtMessage is not touched.
int edtSaveFile(HWND editor, const char *path)
{
    if (!path || !path[0]) return EDT_FILE_ERROR;
    std::string text;
    try {
        // One more than the length for the closing zero, which WM_GETTEXT writes but does not
        // count; the resize after it drops that byte again.
        text.resize(size_t(SendMessageA(editor, WM_GETTEXTLENGTH, 0, 0)) + 1);
    } catch (const std::bad_alloc &) {
        return EDT_NO_MEMORY;
    }
    LRESULT n = SendMessageA(editor, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
    text.resize(size_t(n > 0 ? n : 0));
    // A shorter text must not keep the tail of a longer file: the whole file is replaced.
    switch (sysReplaceFile(path, text)) {
    case 0:
        break;
    case 1:
        return EDT_CANNOT_CREATE;
    default:
        return EDT_FILE_ERROR;
    }
    return EDT_OK;
}

LRESULT edtEditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SETFOCUS: {
        // The class procedure creates the caret when the focus arrives, so it has to run before
        // ShowCaret.
        LRESULT r = CallWindowProcA(gEdtEditClassProc, wnd, msg, wParam, lParam);
        ShowCaret(wnd);
        return r;
    }
    case WM_KILLFOCUS:
        HideCaret(wnd);
        break;
    case WM_KEYUP:
    case WM_SETCURSOR:
        // WM_SETCURSOR comes with mouse movement, so a caret moved by a click is noticed too.
        // Without the focus the caret position would not be this window's.
        if (GetFocus() == wnd) edtReportCaretLine(wnd);
        break;
    case WM_CHAR:
        if (wParam != EDT_CTRL_Y) break;
        if (gEdtCaretLine == 0) return 0;
        // Returning 0 keeps the control from seeing the character as input as well.
        if (edtCutCaretLine(wnd)) return 0;
        break;
    default:
        break;
    }
    return CallWindowProcA(gEdtEditClassProc, wnd, msg, wParam, lParam);
}
