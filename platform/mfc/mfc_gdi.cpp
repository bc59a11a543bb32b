// Device-context and GDI-object wrappers of the class layer.
#include "platform/mfc/afxwin.h"

CGdiObject::~CGdiObject() { DeleteObject(); }

// The wrapper owns at most one handle: attaching a second is refused rather than losing the first.
// After TRUE the destructor will delete h, so the caller must not.
BOOL CGdiObject::Attach(HGDIOBJ h)
{
    if (!h || m_hObject) return FALSE;
    m_hObject = h;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach()
{
    HGDIOBJ h = m_hObject;
    m_hObject = HGDIOBJ();
    return h;
}

BOOL CGdiObject::DeleteObject()
{
    if (!m_hObject) return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = HGDIOBJ();
    return ok;
}

// The old bitmap is deleted before the new one is loaded, so after FALSE the object is empty, not
// unchanged. The Create functions below keep to the same order.
BOOL CBitmap::LoadBitmap(UINT id)
{
    DeleteObject();
    HBITMAP b = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    if (!b) return FALSE;
    m_hObject = b;
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits)
{
    DeleteObject();
    HBITMAP b = ::CreateBitmap(width, height, planes, bitsPerPixel, bits);
    m_hObject = b;
    return b ? TRUE : FALSE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC *dc, int width, int height)
{
    DeleteObject();
    HBITMAP b = ::CreateCompatibleBitmap(dc ? dc->m_hDC : HDC(), width, height);
    m_hObject = b;
    return b ? TRUE : FALSE;
}

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    DeleteObject();
    HPEN p = ::CreatePen(style, width, color);
    m_hObject = p;
    return p ? TRUE : FALSE;
}

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    DeleteObject();
    HBRUSH b = ::CreateSolidBrush(color);
    m_hObject = b;
    return b ? TRUE : FALSE;
}

CDC::~CDC() { DeleteDC(); }

// An attached context is borrowed: with m_created false, DeleteDC and the destructor leave it
// alone, and whoever got it must release it.
BOOL CDC::Attach(HDC dc)
{
    if (!dc || m_hDC) return FALSE;
    m_hDC = dc;
    m_created = false;
    return TRUE;
}

HDC CDC::Detach()
{
    HDC h = m_hDC;
    m_hDC = HDC();
    m_created = false;
    return h;
}

// Only this path sets m_created, so only contexts made here are deleted by DeleteDC. A borrowed
// handle is not deleted, just replaced on success.
BOOL CDC::CreateCompatibleDC(CDC *dc)
{
    DeleteDC();
    HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : HDC());
    if (!h) return FALSE;
    m_hDC = h;
    m_created = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    if (!m_hDC || !m_created) return FALSE;
    BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = HDC();
    m_created = false;
    return ok;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, DWORD rop)
{
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : HDC(), sx, sy, rop);
}

BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC *src, int sx, int sy, int sw, int sh, DWORD rop)
{
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : HDC(), sx, sy, sw, sh, rop);
}

void CDC::FillSolidRect(const RECT *r, COLORREF color)
{
    HBRUSH b = ::CreateSolidBrush(color);
    ::FillRect(m_hDC, r, b);
    ::DeleteObject(b);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color)
{
    // RECT edges are exclusive on the right and bottom: x 10 and w 5 give left 10 and right 15,
    // filling pixels 10 to 14.
    RECT r{x, y, x + w, y + h};
    FillSolidRect(&r, color);
}

CPoint CDC::MoveTo(int x, int y)
{
    POINT old{0, 0};
    ::MoveToEx(m_hDC, x, y, &old);
    return CPoint(old);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon)
{
    if (!icon) return FALSE;
    // The platform has one generic program icon: a framed window picture of 32 x 32 pixels.
    RECT outer{x, y, x + 32, y + 32};
    FillSolidRect(&outer, RGB(255, 255, 255));
    HBRUSH frame = ::CreateSolidBrush(RGB(0, 0, 0));
    ::FrameRect(m_hDC, &outer, frame);
    ::DeleteObject(frame);
    RECT title{x + 1, y + 1, x + 31, y + 8};
    FillSolidRect(&title, RGB(0, 0, 128));
    return TRUE;
}

CPaintDC::CPaintDC(CWnd *wnd) : m_hWnd(wnd->m_hWnd) { Attach(BeginPaint(m_hWnd, &m_ps)); }

CPaintDC::~CPaintDC()
{
    // BeginPaint's context must go back through EndPaint with the same m_ps, so the handle is
    // detached first and the base destructor finds nothing.
    Detach();
    EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd *wnd) : m_hWnd(wnd ? wnd->m_hWnd : HWND()) { Attach(GetDC(m_hWnd)); }

CClientDC::~CClientDC()
{
    // ReleaseDC needs the window the context came from, hence the stored m_hWnd; a failed GetDC
    // left nothing attached and is skipped.
    HDC h = Detach();
    if (h) ReleaseDC(m_hWnd, h);
}
