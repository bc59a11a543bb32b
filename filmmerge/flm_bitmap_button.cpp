// The stretching bitmap button of the film merge tool: the bitmap that fits the button's
// state is stretched over the whole item rectangle.
#include "filmmerge/flm_bitmap_button.h"

#include "platform/gdi/gdi.h"

CStretchBitmapButton::CStretchBitmapButton(UINT up, UINT down, UINT focus, UINT disabled)
{
    if (up != 0) LoadBitmaps(up, down, focus, disabled);
}

void CStretchBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis) return;
    const CBitmap *chosen = &m_bitmap;
    if ((dis->itemState & ODS_SELECTED) && m_bitmapSel.m_hObject) chosen = &m_bitmapSel;
    else if ((dis->itemState & ODS_FOCUS) && m_bitmapFocus.m_hObject) chosen = &m_bitmapFocus;
    else if ((dis->itemState & ODS_DISABLED) && m_bitmapDisabled.m_hObject) chosen = &m_bitmapDisabled;
    if (!chosen->m_hObject) return;

    HDC mem = CreateCompatibleDC(dis->hDC);
    if (!mem) return;
    HGDIOBJ old = SelectObject(mem, chosen->m_hObject);
    BITMAP bm{};
    GetObjectA(chosen->m_hObject, sizeof bm, &bm);
    const RECT &r = dis->rcItem;
    StretchBlt(dis->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, bm.bmWidth,
               bm.bmHeight, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}
