// The clipboard: bitmaps put there by the viewer (Copy Window, Copy All) and read back, and
// the text that edit controls cut, copy and paste. The
// data lives in the process (the clipboard owns each handle given to it); with the X11
// display the image is also offered to other programs as the CLIPBOARD selection.
#pragma once

#include "platform/sys/wintypes.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8

#ifndef BI_RGB
#define BI_RGB 0
#endif

// The header of a packed device-independent bitmap (CF_DIB: this header, then the rows,
// bottom-up for a positive height, each padded to 4 bytes).
#ifndef VELTO_HAVE_BITMAPINFOHEADER
#define VELTO_HAVE_BITMAPINFOHEADER 1
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;
#endif

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// CF_BITMAP takes an HBITMAP, CF_DIB an HGLOBAL holding a packed DIB (24 or 32 bits, BI_RGB),
// CF_TEXT an HGLOBAL holding characters up to a NUL (kept in this process only);
// the clipboard owns it from then on. Returns the handle, null on failure (clipboard not open,
// format not kept, null data: delayed rendering is not built).
HANDLE SetClipboardData(UINT format, HANDLE data);
// Available while the clipboard is open; CF_BITMAP and CF_DIB are made from each other. The
// handle stays the clipboard's.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetClipboardOwner();

// The same with the handle kinds the formats hold (Win32 code writes (HANDLE)hbm).
inline HANDLE SetClipboardData(UINT format, HBITMAP data)
{
    return SetClipboardData(format, HANDLE(data.id));
}
inline HANDLE SetClipboardData(UINT format, HGLOBAL data)
{
    return SetClipboardData(format, HANDLE(data.id));
}
