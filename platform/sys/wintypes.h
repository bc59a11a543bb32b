// Basic Win32-shaped types of the platform layer.
//
// Integer model: LONG, DWORD, UINT, COLORREF are 32-bit; WPARAM, LPARAM and LRESULT are
// pointer-sized, because some messages carry pointers. Handles are 32-bit ids into handle
// tables, one distinct type per kind, so that a handle fits the 32-bit fields of the data
// model and a handle of one kind is never mistaken for another.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int BOOL;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint32_t COLORREF;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef DWORD *LPDWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define LOWORD(l) ((WORD)(((DWORD_PTR_T)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR_T)(l)) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)(((DWORD_PTR_T)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR_T)(w)) >> 8) & 0xff))
#define MAKELONG(a, b) ((LONG)(((WORD)((a)&0xffff)) | ((DWORD)((WORD)((b)&0xffff))) << 16))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
typedef uintptr_t DWORD_PTR_T;

// A 32-bit handle of one kind. Id 0 is the null handle. The id carries generation bits
// (set by the table that issues it) so that a stale handle never names a newer object.
template <class Kind>
struct Handle32 {
    uint32_t id = 0;
    constexpr Handle32() = default;
    constexpr Handle32(std::nullptr_t) {}
    constexpr explicit Handle32(uint32_t v) : id(v) {}
    constexpr explicit operator bool() const { return id != 0; }
    constexpr bool operator!() const { return id == 0; }
    friend constexpr bool operator==(Handle32 a, Handle32 b) { return a.id == b.id; }
    friend constexpr bool operator==(Handle32 a, std::nullptr_t) { return a.id == 0; }
    friend constexpr bool operator<(Handle32 a, Handle32 b) { return a.id < b.id; }
};

// Kernel objects: files, find searches, processes.
typedef Handle32<struct KernelHandleKind> HANDLE;
// Movable memory blocks.
typedef Handle32<struct GlobalHandleKind> HGLOBAL;
typedef HGLOBAL HLOCAL;
// Module instances (programs and loaded libraries) and the resources they own.
typedef Handle32<struct ModuleHandleKind> HMODULE;
typedef HMODULE HINSTANCE;

// Window-system objects.
typedef Handle32<struct WindowHandleKind> HWND;
typedef Handle32<struct MenuHandleKind> HMENU;
typedef Handle32<struct AccelHandleKind> HACCEL;
typedef Handle32<struct CursorHandleKind> HCURSOR;
typedef Handle32<struct IconHandleKind> HICON;
typedef Handle32<struct DcHandleKind> HDC;

// GDI objects: every kind converts to the generic HGDIOBJ (SelectObject, DeleteObject) and
// back only by an explicit cast, as (HPEN)SelectObject(dc, pen) is written.
typedef Handle32<struct GdiObjectKind> HGDIOBJ;
template <class Kind>
struct GdiHandle : Handle32<Kind> {
    constexpr GdiHandle() = default;
    constexpr GdiHandle(std::nullptr_t) {}
    constexpr explicit GdiHandle(uint32_t v) : Handle32<Kind>(v) {}
    constexpr explicit GdiHandle(HGDIOBJ h) : Handle32<Kind>(h.id) {}
    constexpr operator HGDIOBJ() const { return HGDIOBJ(this->id); }
};
typedef GdiHandle<struct PenKind> HPEN;
typedef GdiHandle<struct BrushKind> HBRUSH;
typedef GdiHandle<struct BitmapKind> HBITMAP;
typedef GdiHandle<struct FontKind> HFONT;
typedef GdiHandle<struct RegionKind> HRGN;
typedef GdiHandle<struct PaletteKind> HPALETTE;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *LPSIZE;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT *LPCRECT;

#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

#define INVALID_HANDLE_VALUE (HANDLE(0xFFFFFFFFu))

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME;

typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER;
