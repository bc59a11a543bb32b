// The dialog manager: dialog templates as C++ tables registered per module instance, modal and
// modeless dialogs, dialog units on fixed base units, the default button, keyboard navigation
// (IsDialogMessage) and the dialog-item helpers, with the names and numbers Win32 documents.
#pragma once

#include "platform/win/controls.h"
#include "platform/win/messagebox.h"

#include <string>
#include <vector>

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Messages of the dialog manager.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B
#define WM_NEXTDLGCTL 0x0028

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Window longs of a dialog (pointer-sized slots in its extra bytes).
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 30
#define WC_DIALOG_NAME "#32770"

// The fixed dialog base units (pixels per 4 horizontal and 8 vertical dialog units).
constexpr int DLG_BASE_UNIT_X = 6;
constexpr int DLG_BASE_UNIT_Y = 13;

// ---- Templates -------------------------------------------------------------------------------
// One control of a template. The rectangle is in dialog units; WS_CHILD and WS_VISIBLE are
// always added to the style (hide a control in WM_INITDIALOG when it starts hidden).
struct DlgItem {
    LPCSTR className;  // WC_BUTTON, WC_EDIT, ... or any registered class
    int id;
    LPCSTR text;  // nullptr for none
    int x, y, cx, cy;
    DWORD style;
    DWORD exStyle = 0;
};

// A dialog template: looked up by name (case-insensitive) or by id (MAKEINTRESOURCEA).
struct DlgTemplate {
    LPCSTR name;  // nullptr when known by id only
    int id;       // 0 when known by name only
    LPCSTR caption;
    DWORD style;
    int x, y, cx, cy;  // dialog units; the size is the client area's
    std::vector<DlgItem> items;
    DWORD exStyle = 0;
    int pointSize = 8;          // the dialog font (the base units stay fixed)
    LPCSTR faceName = nullptr;  // nullptr: DejaVu Sans
};

// Registers a template under a module instance; the table must outlive its use.
void winRegisterDialog(HINSTANCE instance, const DlgTemplate *tmpl);
// The template of an instance by name or MAKEINTRESOURCEA id ("#123" names id 123 too);
// nullptr when there is none.
const DlgTemplate *winFindDialog(HINSTANCE instance, LPCSTR name);

// ---- Dialogs ---------------------------------------------------------------------------------
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DlgTemplate *tmpl, HWND owner, DLGPROC proc,
                                LPARAM param);
inline INT_PTR DialogBoxA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc)
{
    return DialogBoxParamA(instance, name, owner, proc, 0);
}
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParamA(HINSTANCE instance, const DlgTemplate *tmpl, HWND owner, DLGPROC proc,
                                LPARAM param);
inline HWND CreateDialogA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc)
{
    return CreateDialogParamA(instance, name, owner, proc, 0);
}
#define DialogBoxParam DialogBoxParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define DialogBox DialogBoxA
#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define CreateDialog CreateDialogA
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefDlgProc DefDlgProcA
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
#define IsDialogMessage IsDialogMessageA
BOOL MapDialogRect(HWND dialog, LPRECT r);
LONG GetDialogBaseUnits();
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// ---- Dialog items ----------------------------------------------------------------------------
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
#define SendDlgItemMessage SendDlgItemMessageA
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int size);
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Directory listings into a list box (LB_DIR) and the chosen entry back.
int DlgDirListA(HWND dialog, LPSTR pathSpec, int listId, int staticId, UINT type);
BOOL DlgDirSelectExA(HWND dialog, LPSTR out, int size, int listId);
#define DlgDirList DlgDirListA
#define DlgDirSelectEx DlgDirSelectExA

// ---- Checks of templates ---------------------------------------------------------------------
// The layout problems of a template, one line each: a control's text wider or taller than its
// control (measured in the dialog font), a control outside the dialog, two controls that
// overlap (a group box may hold others; a combo box's drop-down part does not count).
std::vector<std::string> winCheckDialogTemplate(const DlgTemplate *tmpl);
