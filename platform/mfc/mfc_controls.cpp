// Control wrappers of the class layer: the members that need more than one message, and the
// bitmap button's owner drawing.
#include "platform/mfc/afxwin.h"

// Reads list, combo, edit and scroll bar state through messages or window calls on the wrapped
// handle, and draws a button from up to four bitmaps. The text readers ask for the length first,
// size the string's buffer and then fetch the text. For drawing, CButton::OnChildNotify picks out
// WM_DRAWITEM and hands it to DrawItem, which in CBitmapButton uses the bitmaps that LoadBitmaps
// loaded earlier.
int CListBox::GetText(int index, CString &out) const
{
    int n = GetTextLen(index);
    if (n < 0) {
        out.Empty();
        return LB_ERR;
    }
    char *buf = out.GetBufferSetLength(n + 1);
    int r = (int)SendMessage(LB_GETTEXT, (WPARAM)index, (LPARAM)buf);
    out.ReleaseBuffer(r < 0 ? 0 : -1);
    return r;
}

int CComboBox::GetLBText(int index, CString &out) const
{
    int n = GetLBTextLen(index);
    // A negative length means there is no such item; the string is emptied so that no old text
    // remains.
    if (n < 0) {
        out.Empty();
        return CB_ERR;
    }
    char *buf = out.GetBufferSetLength(n + 1);
    int r = (int)SendMessage(CB_GETLBTEXT, (WPARAM)index, (LPARAM)buf);
    // -1 takes the length from the terminating NUL, while 0 empties the string after a failed
    // read.
    out.ReleaseBuffer(r < 0 ? 0 : -1);
    return r;
}

void CEdit::GetSel(int &start, int &end) const
{
    DWORD start32 = 0, end32 = 0;
    SendMessage(EM_GETSEL, (WPARAM)&start32, (LPARAM)&end32);
    start = (int)start32;
    end = (int)end32;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO si, UINT mask) const
{
    si->cbSize = sizeof(SCROLLINFO);
    si->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, si);
}

BOOL CScrollBar::EnableScrollBar(UINT arrows)
{
    ::EnableWindow(m_hWnd, arrows == ESB_ENABLE_BOTH);
    return TRUE;
}

BOOL CButton::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT *result)
{
    if (msg != WM_DRAWITEM || !lParam) return FALSE;
    DrawItem((LPDRAWITEMSTRUCT)lParam);
    *result = TRUE;
    return TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled)
{
    m_bitmap.DeleteObject();
    m_bitmapSel.DeleteObject();
    m_bitmapFocus.DeleteObject();
    m_bitmapDisabled.DeleteObject();
    // Only the up bitmap is required. A zero id skips one of the others, and a failed load still
    // lets the rest load.
    if (!m_bitmap.LoadBitmap(up)) return FALSE;
    BOOL ok = TRUE;
    if (down && !m_bitmapSel.LoadBitmap(down)) ok = FALSE;
    if (focus && !m_bitmapFocus.LoadBitmap(focus)) ok = FALSE;
    if (disabled && !m_bitmapDisabled.LoadBitmap(disabled)) ok = FALSE;
    return ok;
}

void CBitmapButton::SizeToContent()
{
    BITMAP bm{};
    if (!m_bitmap.m_hObject || !m_bitmap.GetBitmap(&bm)) return;
    SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CBitmap *bitmap = &m_bitmap;
    // Pressed goes before focused, and focused before disabled. A state without a bitmap falls
    // through: a pressed, focused button with no pressed bitmap shows the focus one.
    if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) bitmap = &m_bitmapSel;
    else if ((dis->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) bitmap = &m_bitmapFocus;
    else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) bitmap = &m_bitmapDisabled;
    if (!bitmap->m_hObject) return;
    HDC mem = CreateCompatibleDC(dis->hDC);
    HGDIOBJ old = ::SelectObject(mem, bitmap->m_hObject);
    BITMAP bm{};
    bitmap->GetBitmap(&bm);
    ::BitBlt(dis->hDC, dis->rcItem.left, dis->rcItem.top, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, old);
    DeleteDC(mem);
}
