// The small class layer the film merge tool is written against: an application object, message
// maps searched from the derived class to its bases (with command ranges), window, dialog and
// control wrappers over the window layer, dialog data exchange, strings, device-context and
// GDI-object wrappers, and message boxes. Only what the tool uses is here.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/sys/wintypes.h"
#include "platform/win/bitmaps.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

typedef ULONG_PTR DWORD_PTR;

class CWnd;
class CDialog;
class CWinApp;
class CScrollBar;
class CDataExchange;

// The standard help command of the class layer.
#define ID_HELP 57670
// Notification code that ON_COMMAND entries answer (menus, accelerators, buttons).
#define AFX_CN_COMMAND 0

// ---- Strings ---------------------------------------------------------------------------------
class CString {
public:
    CString() = default;
    CString(const char *text) : m_s(text ? text : "") {}
    CString(const char *text, int length) : m_s(text ? std::string(text, (size_t)length) : std::string()) {}
    CString(const std::string &text) : m_s(text) {}
    CString(char ch, int repeat = 1) : m_s((size_t)(repeat > 0 ? repeat : 0), ch) {}

    operator const char *() const { return m_s.c_str(); }
    const char *GetString() const { return m_s.c_str(); }
    const std::string &str() const { return m_s; }

    int GetLength() const { return (int)m_s.size(); }
    BOOL IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    char GetAt(int i) const { return m_s[(size_t)i]; }
    char operator[](int i) const { return m_s[(size_t)i]; }
    void SetAt(int i, char ch) { m_s[(size_t)i] = ch; }

    CString &operator=(const char *text)
    {
        m_s = text ? text : "";
        return *this;
    }
    CString &operator=(const std::string &text)
    {
        m_s = text;
        return *this;
    }
    CString &operator=(char ch)
    {
        m_s.assign(1, ch);
        return *this;
    }
    CString &operator+=(const char *text)
    {
        if (text) m_s += text;
        return *this;
    }
    CString &operator+=(const CString &s)
    {
        m_s += s.m_s;
        return *this;
    }
    CString &operator+=(char ch)
    {
        m_s += ch;
        return *this;
    }
    friend CString operator+(const CString &a, const CString &b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString &a, const char *b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char *a, const CString &b) { return CString((a ? a : "") + b.m_s); }
    friend CString operator+(const CString &a, char b) { return CString(a.m_s + b); }
    friend bool operator==(const CString &a, const CString &b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString &a, const char *b) { return a.m_s == (b ? b : ""); }
    friend bool operator!=(const CString &a, const CString &b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CString &a, const char *b) { return a.m_s != (b ? b : ""); }
    friend bool operator<(const CString &a, const CString &b) { return a.m_s < b.m_s; }

    int Compare(const char *text) const;        // <0, 0, >0 as strcmp
    int CompareNoCase(const char *text) const;  // the same without regard to ASCII case
    int Find(char ch, int start = 0) const;     // index or -1
    int Find(const char *text, int start = 0) const;
    int ReverseFind(char ch) const;
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();
    void Trim()
    {
        TrimRight();
        TrimLeft();
    }
    int Replace(char from, char to);
    int Replace(const char *from, const char *to);
    int Delete(int index, int count = 1);
    int Insert(int index, const char *text);

    // printf-style formatting into the string (no length limit).
    void Format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char *fmt, va_list args);
    // String resource of the resource module; FALSE (and the string empty) when there is none.
    BOOL LoadString(UINT id);

    // A writable buffer of at least minLength characters and a terminator; ReleaseBuffer ends
    // the string at newLength, or at the first NUL when it is -1.
    char *GetBuffer(int minLength);
    char *GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::string m_s;
};

// ---- Geometry helpers ------------------------------------------------------------------------
class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(POINT p) : POINT(p) {}
    explicit CPoint(LPARAM lParam) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} {}
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx_, int cy_) : SIZE{cx_, cy_} {}
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT &r) : RECT(r) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void OffsetRect(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void InflateRect(int dx, int dy)
    {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    operator LPRECT() { return this; }
    operator const RECT *() const { return this; }
};

// ---- Message maps ----------------------------------------------------------------------------
class CCmdTarget;

// A handler thunk: calls the member function of the entry on the object with the message's
// arguments cracked, and returns the message result.
typedef LRESULT (*AfxHandlerThunk)(CCmdTarget *target, UINT msg, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND for commands and notifications; 0 ends the table
    UINT nCode;     // notification code of a WM_COMMAND entry
    UINT nID;       // first control or command id
    UINT nLastID;   // last id (the same as nID except for ranges)
    AfxHandlerThunk pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP *(*pfnGetBaseMap)();  // null at the root
    const AFX_MSGMAP_ENTRY *lpEntries;
};

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP *GetThisMessageMap();                                                            \
    const AFX_MSGMAP *GetMessageMap() const override;                                                        \
                                                                                                             \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP *theClass::GetMessageMap() const { return GetThisMessageMap(); }                        \
    const AFX_MSGMAP *theClass::GetThisMessageMap()                                                          \
    {                                                                                                        \
        typedef theClass ThisClass;                                                                          \
        typedef baseClass TheBaseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, 0, nullptr                                                                                  \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                               \
    return &map;                                                                                             \
    }

#define AFX_THUNK(body)                                                                                      \
    [](CCmdTarget *afxTarget, UINT afxMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {                        \
        (void)afxMsg;                                                                                        \
        (void)wParam;                                                                                        \
        (void)lParam;                                                                                        \
        ThisClass *self = static_cast<ThisClass *>(afxTarget);                                               \
        (void)self;                                                                                          \
        body                                                                                                 \
    }

// Commands and control notifications (handlers take no arguments, ranges take the id).
#define ON_COMMAND(id, fn)                                                                                   \
    {                                                                                                        \
        WM_COMMAND, AFX_CN_COMMAND, (UINT)(id), (UINT)(id), AFX_THUNK(self->fn(); return 0;)                 \
    }                                                                                                        \
    ,
#define ON_COMMAND_RANGE(idFirst, idLast, fn)                                                                \
    {                                                                                                        \
        WM_COMMAND, AFX_CN_COMMAND, (UINT)(idFirst), (UINT)(idLast),                                         \
            AFX_THUNK(self->fn((UINT)LOWORD(wParam)); return 0;)                                             \
    }                                                                                                        \
    ,
#define ON_CONTROL(code, id, fn)                                                                             \
    {                                                                                                        \
        WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id), AFX_THUNK(self->fn(); return 0;)                   \
    }                                                                                                        \
    ,
#define ON_CONTROL_RANGE(code, idFirst, idLast, fn)                                                          \
    {                                                                                                        \
        WM_COMMAND, (UINT)(code), (UINT)(idFirst), (UINT)(idLast),                                           \
            AFX_THUNK(self->fn((UINT)LOWORD(wParam)); return 0;)                                             \
    }                                                                                                        \
    ,
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)

// Any message: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(message, fn)                                                                              \
    {                                                                                                        \
        (UINT)(message), 0, 0, 0, AFX_THUNK(return self->fn(wParam, lParam);)                                \
    }                                                                                                        \
    ,

// Window messages with their cracked arguments.
#define ON_WM_PAINT()                                                                                        \
    {                                                                                                        \
        WM_PAINT, 0, 0, 0, AFX_THUNK(self->OnPaint(); return 0;)                                             \
    }                                                                                                        \
    ,
#define ON_WM_QUERYDRAGICON()                                                                                \
    {                                                                                                        \
        WM_QUERYDRAGICON, 0, 0, 0, AFX_THUNK(return (LRESULT)self->OnQueryDragIcon().id;)                    \
    }                                                                                                        \
    ,
#define ON_WM_SYSCOMMAND()                                                                                   \
    {                                                                                                        \
        WM_SYSCOMMAND, 0, 0, 0, AFX_THUNK(self->OnSysCommand((UINT)wParam, lParam); return 0;)               \
    }                                                                                                        \
    ,
#define ON_WM_SIZE()                                                                                         \
    {                                                                                                        \
        WM_SIZE, 0, 0, 0,                                                                                    \
            AFX_THUNK(self->OnSize((UINT)wParam, (int)(short)LOWORD(lParam), (int)(short)HIWORD(lParam));    \
                      return 0;)                                                                             \
    }                                                                                                        \
    ,
#define ON_WM_VSCROLL()                                                                                      \
    {                                                                                                        \
        WM_VSCROLL, 0, 0, 0,                                                                                 \
            AFX_THUNK(self->OnVScroll((UINT)LOWORD(wParam), (UINT)(short)HIWORD(wParam),                     \
                                      CWnd::AfxScrollBarFromLParam(lParam));                                 \
                      return 0;)                                                                             \
    }                                                                                                        \
    ,
#define ON_WM_HSCROLL()                                                                                      \
    {                                                                                                        \
        WM_HSCROLL, 0, 0, 0,                                                                                 \
            AFX_THUNK(self->OnHScroll((UINT)LOWORD(wParam), (UINT)(short)HIWORD(wParam),                     \
                                      CWnd::AfxScrollBarFromLParam(lParam));                                 \
                      return 0;)                                                                             \
    }                                                                                                        \
    ,
#define ON_WM_LBUTTONDOWN()                                                                                  \
    {                                                                                                        \
        WM_LBUTTONDOWN, 0, 0, 0, AFX_THUNK(self->OnLButtonDown((UINT)wParam, CPoint(lParam)); return 0;)     \
    }                                                                                                        \
    ,
#define ON_WM_LBUTTONUP()                                                                                    \
    {                                                                                                        \
        WM_LBUTTONUP, 0, 0, 0, AFX_THUNK(self->OnLButtonUp((UINT)wParam, CPoint(lParam)); return 0;)         \
    }                                                                                                        \
    ,
#define ON_WM_TIMER()                                                                                        \
    {                                                                                                        \
        WM_TIMER, 0, 0, 0, AFX_THUNK(self->OnTimer((UINT_PTR)wParam); return 0;)                             \
    }                                                                                                        \
    ,
#define ON_WM_DESTROY()                                                                                      \
    {                                                                                                        \
        WM_DESTROY, 0, 0, 0, AFX_THUNK(self->OnDestroy(); return 0;)                                         \
    }                                                                                                        \
    ,
#define ON_WM_CLOSE()                                                                                        \
    {                                                                                                        \
        WM_CLOSE, 0, 0, 0, AFX_THUNK(self->OnClose(); return 0;)                                             \
    }                                                                                                        \
    ,
#define ON_WM_DRAWITEM()                                                                                     \
    {                                                                                                        \
        WM_DRAWITEM, 0, 0, 0,                                                                                \
            AFX_THUNK(self->OnDrawItem((int)wParam, (LPDRAWITEMSTRUCT)lParam); return TRUE;)                 \
    }                                                                                                        \
    ,
#define ON_WM_GETMINMAXINFO()                                                                                \
    {                                                                                                        \
        WM_GETMINMAXINFO, 0, 0, 0, AFX_THUNK(self->OnGetMinMaxInfo((void *)lParam); return 0;)               \
    }                                                                                                        \
    ,

// ---- Command targets -------------------------------------------------------------------------
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget &) = delete;
    CCmdTarget &operator=(const CCmdTarget &) = delete;

    // Looks for a WM_COMMAND entry of (id, code) from this class's map up to the root and
    // runs it; TRUE when one ran.
    virtual BOOL OnCmdMsg(UINT id, int code);
    // The first entry for the message (and, for WM_COMMAND, the code and id), searched from
    // the most derived map to the root; nullptr when none.
    const AFX_MSGMAP_ENTRY *FindMessageEntry(UINT msg, UINT code, UINT id) const;

    // The wait cursor while a long step runs.
    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    static const AFX_MSGMAP *GetThisMessageMap();
    virtual const AFX_MSGMAP *GetMessageMap() const;
};

// ---- Menus (only what the system menu needs) -------------------------------------------------
class CMenu {
public:
    CMenu() = default;
    explicit CMenu(HMENU h) : m_hMenu(h) {}
    HMENU m_hMenu;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCSTR text = nullptr)
    {
        return ::AppendMenuA(m_hMenu, flags, idNewItem, text);
    }
    BOOL EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
    UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
    int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
    UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
};

// ---- GDI objects and device contexts ---------------------------------------------------------
class CGdiObject {
public:
    CGdiObject() = default;
    virtual ~CGdiObject();
    CGdiObject(const CGdiObject &) = delete;
    CGdiObject &operator=(const CGdiObject &) = delete;
    HGDIOBJ m_hObject;
    HGDIOBJ GetSafeHandle() const { return m_hObject; }
    BOOL Attach(HGDIOBJ h);
    HGDIOBJ Detach();
    BOOL DeleteObject();  // deletes the attached object; FALSE when none
    int GetObject(int size, void *out) const { return ::GetObjectA(m_hObject, size, out); }
};

// Bitmap resources are the window layer's (platform/win/bitmaps.h); the class layer keeps its
// own names for registering them.
using AfxBitmapColor = WinBitmapColor;
inline void afxRegisterBitmap(HINSTANCE instance, UINT id, int width, int height, const char *pixels,
                              const std::vector<AfxBitmapColor> &palette)
{
    winRegisterBitmap(instance, id, width, height, pixels, palette);
}

class CBitmap : public CGdiObject {
public:
    BOOL LoadBitmap(UINT id);  // from the resource module
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits);
    BOOL CreateCompatibleBitmap(class CDC *dc, int width, int height);
    int GetBitmap(BITMAP *out) const { return GetObject(sizeof(BITMAP), out); }
    operator HBITMAP() const { return HBITMAP(m_hObject.id); }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color);
    operator HPEN() const { return HPEN(m_hObject.id); }
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    BOOL CreateSolidBrush(COLORREF color);
    operator HBRUSH() const { return HBRUSH(m_hObject.id); }
};

class CDC {
public:
    CDC() = default;
    virtual ~CDC();  // deletes a DC made by CreateCompatibleDC
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    HDC m_hDC;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }
    BOOL Attach(HDC dc);
    HDC Detach();

    BOOL CreateCompatibleDC(CDC *dc);  // dc may be null (the screen)
    BOOL DeleteDC();

    // Returns the object that was selected before (a handle; wrap it to select it back).
    HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
    HGDIOBJ SelectObject(CGdiObject *obj) { return ::SelectObject(m_hDC, obj ? obj->m_hObject : HGDIOBJ()); }
    HGDIOBJ SelectStockObject(int which) { return ::SelectObject(m_hDC, GetStockObject(which)); }

    BOOL BitBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, int sw, int sh, DWORD rop);
    BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
    void FillRect(const RECT *r, CBrush *brush)
    {
        ::FillRect(m_hDC, r, brush ? HBRUSH(brush->m_hObject.id) : HBRUSH());
    }
    void FillSolidRect(const RECT *r, COLORREF color);
    void FillSolidRect(int x, int y, int w, int h, COLORREF color);
    BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
    BOOL TextOut(int x, int y, const char *text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
    BOOL TextOut(int x, int y, const CString &text)
    {
        return ::TextOutA(m_hDC, x, y, text, text.GetLength());
    }
    int DrawText(const char *text, int length, LPRECT r, UINT format)
    {
        return ::DrawTextA(m_hDC, text, length, r, format);
    }
    // The program icon (the one generic icon of the platform) at x, y.
    BOOL DrawIcon(int x, int y, HICON icon);
    int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
    COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
    COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
    int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
    int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
    int SaveDC() { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }

private:
    bool m_created = false;
};

// The DC of a WM_PAINT: BeginPaint in the constructor, EndPaint in the destructor.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd *wnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps{};

private:
    HWND m_hWnd;
};

// The client-area DC of a window, released by the destructor.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd *wnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};

// Shows the wait cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    void Restore();

private:
    HCURSOR m_old;
};

// ---- Windows ---------------------------------------------------------------------------------
class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;  // a window still attached is detached (not destroyed)

    HWND m_hWnd;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The permanent wrapper of a window, else a temporary one that lives as long as the
    // window (do not keep it beyond that; it is a plain CWnd, never a control class).
    static CWnd *FromHandle(HWND h);
    // The permanent wrapper only; nullptr when the window has none.
    static CWnd *FromHandlePermanent(HWND h);
    BOOL Attach(HWND h);
    HWND Detach();
    // Routes the window's messages through this object (its procedure is replaced; the old
    // one does the default handling).
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(UINT id, CWnd *parent);
    HWND UnsubclassWindow();

    // Message handling: the message map first, then the default.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled now.
    LRESULT Default();
    // WM_COMMAND: the command entries of the maps (control id, notification code); TRUE when
    // one handled it.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    // A notification the parent hands back to the control it came from (WM_DRAWITEM).
    virtual BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);
    // A message of the application's loop before it is dispatched; TRUE when taken.
    virtual BOOL PreTranslateMessage(MSG *msg);
    // After the last message of the window.
    virtual void PostNcDestroy() {}
    BOOL DestroyWindow();

    // Text, state, geometry.
    void SetWindowText(const char *text) { ::SetWindowTextA(m_hWnd, text); }
    int GetWindowText(char *out, int size) const { return ::GetWindowTextA(m_hWnd, out, size); }
    void GetWindowText(CString &out) const;
    int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE)
    {
        ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    void MoveWindow(const RECT *r, BOOL repaint = TRUE)
    {
        ::MoveWindow(m_hWnd, r->left, r->top, r->right - r->left, r->bottom - r->top, repaint);
    }
    BOOL SetWindowPos(const CWnd *after, int x, int y, int cx, int cy, UINT flags)
    {
        return ::SetWindowPos(m_hWnd, after ? after->m_hWnd : HWND(), x, y, cx, cy, flags);
    }
    void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
    void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
    void ClientToScreen(LPRECT r) const;
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(LPRECT r) const;
    // The window rectangle for a client rectangle (in place), by the window's styles.
    virtual void CalcWindowRect(LPRECT clientRect, UINT adjustType = 0);
    void CenterWindow(CWnd *alternateOwner = nullptr);
    DWORD GetStyle() const { return (DWORD)::GetWindowLongA(m_hWnd, GWL_STYLE); }
    DWORD GetExStyle() const { return (DWORD)::GetWindowLongA(m_hWnd, GWL_EXSTYLE); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(const RECT *r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    BOOL RedrawWindow(const RECT *r = nullptr, HRGN rgn = HRGN(),
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE)
    {
        return ::RedrawWindow(m_hWnd, r, rgn, flags);
    }
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, msg, wParam, lParam);
    }
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, msg, wParam, lParam);
    }
    CWnd *GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd *SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd *GetFocus() { return FromHandle(::GetFocus()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr)
    {
        return ::SetTimer(m_hWnd, id, elapse, proc);
    }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    // The window's own copy of the system menu (a wrapper owned by this object).
    CMenu *GetSystemMenu(BOOL revert);
    int MessageBox(const char *text, const char *caption = nullptr, UINT type = MB_OK)
    {
        return ::MessageBoxA(m_hWnd, text, caption, type);
    }

    // Dialog items.
    CWnd *GetDlgItem(int id) const;
    HWND GetDlgItemHandle(int id) const { return ::GetDlgItem(m_hWnd, id); }
    void SetDlgItemText(int id, const char *text) { ::SetDlgItemTextA(m_hWnd, id, text); }
    int GetDlgItemText(int id, char *out, int size) const
    {
        return (int)::GetDlgItemTextA(m_hWnd, id, out, size);
    }
    int GetDlgItemText(int id, CString &out) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE)
    {
        ::SetDlgItemInt(m_hWnd, id, value, isSigned);
    }
    UINT GetDlgItemInt(int id, BOOL *translated = nullptr, BOOL isSigned = TRUE) const
    {
        return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    // The checked button of first..last, 0 when none is.
    int GetCheckedRadioButton(int first, int last) const;
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendDlgItemMessageA(m_hWnd, id, msg, wParam, lParam);
    }

    // Window scroll bars.
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE)
    {
        return ::SetScrollPos(m_hWnd, bar, pos, redraw);
    }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE)
    {
        ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw);
    }

    // Handlers of the standard map entries; the default of each is the default handling.
    void OnPaint() { Default(); }
    HCURSOR OnQueryDragIcon() { return HCURSOR((uint32_t)Default()); }
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar *) { Default(); }
    void OnHScroll(UINT, UINT, CScrollBar *) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnDestroy() { Default(); }
    void OnClose() { Default(); }
    void OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }

    // The scroll-bar control of a WM_VSCROLL/WM_HSCROLL (nullptr for a window's own bar).
    static CScrollBar *AfxScrollBarFromLParam(LPARAM lParam);

protected:
    WNDPROC m_pfnSuper = nullptr;  // the replaced procedure of a subclassed window
    bool m_isDialog = false;       // default handling is the dialog manager's
    const MSG *m_currentMsg = nullptr;
    CMenu m_sysMenu;

    friend LRESULT afxWndProc(HWND, UINT, WPARAM, LPARAM);
    friend INT_PTR afxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

// ---- Dialog data exchange --------------------------------------------------------------------
class CDataExchange {
public:
    CDataExchange(CWnd *dlg, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    CWnd *m_pDlgWnd;
    bool m_failed = false;
    int m_idLastControl = 0;
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Marks the exchange failed (after the message was shown) and puts the focus on the
    // control last prepared.
    void Fail();
};

void DDX_Text(CDataExchange *dx, int id, CString &value);
void DDX_Text(CDataExchange *dx, int id, int &value);  // "Please enter an integer." on bad input
void DDX_Text(CDataExchange *dx, int id, char *buffer, int size);
void DDX_Check(CDataExchange *dx, int id, int &value);
// value is the index of the checked button of the group that starts at id, -1 when none.
void DDX_Radio(CDataExchange *dx, int id, int &value);
// Binds the control to the wrapper (subclassed once).
void DDX_Control(CDataExchange *dx, int id, CWnd &control);
void DDX_LBIndex(CDataExchange *dx, int id, int &index);
void DDX_CBIndex(CDataExchange *dx, int id, int &index);

// ---- Dialogs ---------------------------------------------------------------------------------
class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd *parent = nullptr);
    explicit CDialog(const char *templateName, CWnd *parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally: its result (IDOK, IDCANCEL, the EndDialog value), -1 when the
    // template cannot be found.
    virtual INT_PTR DoModal();
    // Creates the dialog modeless; FALSE when the template or the window cannot be had.
    BOOL Create(UINT templateId, CWnd *parent = nullptr);
    BOOL Create(const char *templateName, CWnd *parent = nullptr);
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void NextDlgCtrl() const { SendMessage(WM_NEXTDLGCTL, 0, 0); }
    void GotoDlgCtrl(CWnd *control);
    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id, 0); }

    virtual BOOL OnInitDialog();  // the data exchange to the controls; TRUE
    virtual void OnOK();          // data exchange from the controls, then EndDialog(IDOK)
    virtual void OnCancel();      // EndDialog(IDCANCEL)
    virtual void DoDataExchange(CDataExchange *) {}
    BOOL PreTranslateMessage(MSG *msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp = 0;
    const char *m_lpszTemplateName = nullptr;  // set when the dialog was named, else the id
    UINT m_nIDTemplate = 0;
    CWnd *m_pParentWnd = nullptr;

protected:
    LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    const DlgTemplate *FindTemplate() const;
    bool m_modal = false;
    DECLARE_MESSAGE_MAP()
};

// Initial strings of a list or combo box of a template (what a dialog resource carries as its
// initial data); added before OnInitDialog runs.
void afxRegisterDlgInit(HINSTANCE instance, UINT templateId, int controlId,
                        const std::vector<std::string> &strings);

// ---- Controls --------------------------------------------------------------------------------
class CStatic : public CWnd {
public:
    HICON SetIcon(HICON icon) { return HICON((uint32_t)SendMessage(STM_SETICON, (WPARAM)icon.id, 0)); }
    HICON GetIcon() const { return HICON((uint32_t)SendMessage(STM_GETICON, 0, 0)); }
    HBITMAP SetBitmap(HBITMAP bitmap)
    {
        return HBITMAP((uint32_t)SendMessage(STM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap.id));
    }
};

class CButton : public CWnd {
public:
    int GetCheck() const { return (int)SendMessage(BM_GETCHECK, 0, 0); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, (WPARAM)check, 0); }
    UINT GetState() const { return (UINT)SendMessage(BM_GETSTATE, 0, 0); }
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, (WPARAM)highlight, 0); }
    UINT GetButtonStyle() const { return (UINT)GetStyle() & 0xFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    HBITMAP SetBitmap(HBITMAP bitmap)
    {
        return HBITMAP((uint32_t)SendMessage(BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bitmap.id));
    }
    // Drawing of an owner-drawn button (WM_DRAWITEM handed back by the parent).
    virtual void DrawItem(LPDRAWITEMSTRUCT) {}
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result) override;
};

// An owner-drawn button that shows one of four bitmaps: up, down (selected), focus, disabled.
class CBitmapButton : public CButton {
public:
    // Loads the bitmaps of the resource module (0 for none but the first); FALSE when the up
    // bitmap cannot be loaded.
    BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
    // Makes the button as large as its up bitmap.
    void SizeToContent();
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    CBitmap m_bitmap;          // up
    CBitmap m_bitmapSel;       // down
    CBitmap m_bitmapFocus;     // focus
    CBitmap m_bitmapDisabled;  // disabled
};

class CEdit : public CWnd {
public:
    void SetSel(int start, int end, BOOL noScroll = FALSE)
    {
        SendMessage(EM_SETSEL, (WPARAM)start, (LPARAM)end);
        if (!noScroll) SendMessage(EM_SCROLLCARET, 0, 0);
    }
    void GetSel(int &start, int &end) const;
    void LimitText(int max = 0) { SendMessage(EM_LIMITTEXT, (WPARAM)max, 0); }
    void ReplaceSel(const char *text) { SendMessage(EM_REPLACESEL, TRUE, (LPARAM)text); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return (BOOL)SendMessage(EM_SETREADONLY, readOnly, 0); }
    int GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT, 0, 0); }
};

class CListBox : public CWnd {
public:
    int GetCount() const { return (int)SendMessage(LB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL, 0, 0); }
    int SetCurSel(int index) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)index, 0); }
    int GetTextLen(int index) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)index, 0); }
    int GetText(int index, char *out) const
    {
        return (int)SendMessage(LB_GETTEXT, (WPARAM)index, (LPARAM)out);
    }
    int GetText(int index, CString &out) const;  // LB_ERR (out empty) for a bad index
    int AddString(const char *text) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)text); }
    int InsertString(int index, const char *text)
    {
        return (int)SendMessage(LB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
    }
    int DeleteString(int index) { return (int)SendMessage(LB_DELETESTRING, (WPARAM)index, 0); }
    void ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
    int FindString(int start, const char *text) const
    {
        return (int)SendMessage(LB_FINDSTRING, (WPARAM)start, (LPARAM)text);
    }
    int FindStringExact(int start, const char *text) const
    {
        return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)start, (LPARAM)text);
    }
    int SelectString(int start, const char *text)
    {
        return (int)SendMessage(LB_SELECTSTRING, (WPARAM)start, (LPARAM)text);
    }
    DWORD_PTR GetItemData(int index) const
    {
        return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)index, 0);
    }
    int SetItemData(int index, DWORD_PTR data)
    {
        return (int)SendMessage(LB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
    }
    int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX, 0, 0); }
    int SetTopIndex(int index) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)index, 0); }
    int Dir(UINT attr, const char *wildcard) { return (int)SendMessage(LB_DIR, attr, (LPARAM)wildcard); }
};

class CComboBox : public CWnd {
public:
    int GetCount() const { return (int)SendMessage(CB_GETCOUNT, 0, 0); }
    int GetCurSel() const { return (int)SendMessage(CB_GETCURSEL, 0, 0); }
    int SetCurSel(int index) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)index, 0); }
    int GetLBTextLen(int index) const { return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)index, 0); }
    int GetLBText(int index, char *out) const
    {
        return (int)SendMessage(CB_GETLBTEXT, (WPARAM)index, (LPARAM)out);
    }
    int GetLBText(int index, CString &out) const;
    int AddString(const char *text) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)text); }
    int InsertString(int index, const char *text)
    {
        return (int)SendMessage(CB_INSERTSTRING, (WPARAM)index, (LPARAM)text);
    }
    int DeleteString(int index) { return (int)SendMessage(CB_DELETESTRING, (WPARAM)index, 0); }
    void ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }
    int FindStringExact(int start, const char *text) const
    {
        return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)start, (LPARAM)text);
    }
    int SelectString(int start, const char *text)
    {
        return (int)SendMessage(CB_SELECTSTRING, (WPARAM)start, (LPARAM)text);
    }
    DWORD_PTR GetItemData(int index) const
    {
        return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)index, 0);
    }
    int SetItemData(int index, DWORD_PTR data)
    {
        return (int)SendMessage(CB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
    }
};

class CScrollBar : public CWnd {
public:
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE)
    {
        ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw);
    }
    void GetScrollRange(int *minPos, int *maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
    BOOL SetScrollInfo(LPSCROLLINFO si, BOOL redraw = TRUE)
    {
        return ::SetScrollInfo(m_hWnd, SB_CTL, si, redraw);
    }
    BOOL GetScrollInfo(LPSCROLLINFO si, UINT mask = SIF_ALL) const;
    // ESB_ENABLE_BOTH enables the bar, anything else disables it.
    BOOL EnableScrollBar(UINT arrows);
};
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003

// ---- The application -------------------------------------------------------------------------
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char *appName = nullptr);
    ~CWinApp() override;

    // The run: InitInstance, then (when it returned TRUE) the message loop, then ExitInstance,
    // whose result is the exit code.
    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance();  // the code of the WM_QUIT that ended the loop, 0 when none
    virtual int Run();           // pumps messages until WM_QUIT, then ExitInstance
    virtual BOOL PreTranslateMessage(MSG *msg);

    // Nothing to do on this platform: controls always have the 3-D look.
    BOOL Enable3dControls() { return TRUE; }
    void OnHelp() {}

    CWnd *m_pMainWnd = nullptr;
    HINSTANCE m_hInstance;
    const char *m_pszAppName = nullptr;
    const char *m_lpCmdLine = "";  // the arguments after the program name
    int m_nCmdShow = SW_SHOWNORMAL;
    int m_quitCode = 0;  // wParam of the WM_QUIT the loop took

    DECLARE_MESSAGE_MAP()
};

CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The module whose templates, strings and bitmaps the classes load (the program's).
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE instance);
// The program's entry after sysInitProcess: fills the application's instance, name and
// command line, runs it, and returns its exit code (-1 when there is no application object).
int AfxWinMain();
int AfxMessageBox(const char *text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = (UINT)-1);

// For the class layer's tests: drops temporary wrappers of windows that are gone.
void afxPurgeTemporaryWrappers();
