// Menus: menu bars and popup menus built from per-instance resource tables or at run time,
// their items by command id and by position, the system menu of a window, and the menu loop
// (mouse and keyboard) that ends in WM_COMMAND or WM_SYSCOMMAND.
#pragma once

#include "platform/win/window.h"

#include <vector>

// Item flags.
#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_UNHILITE 0x00000000L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_SYSMENU 0x00002000L
#define MF_HELP 0x00004000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MF_MOUSESELECT 0x00008000L

// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

#define SC_KEYMENU 0xF100
#define SC_MOUSEMENU 0xF090
#define HTMENU 5
#ifndef ERROR_MENU_ITEM_NOT_FOUND
#define ERROR_MENU_ITEM_NOT_FOUND 1456
#endif

// A menu resource: items with a text ("&" marks the mnemonic, "\t" starts the accelerator
// text), a command id and flags; an item with sub-items is a popup.
struct MenuTableItem {
    LPCSTR text;  // nullptr for a separator
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuTableItem> items = {};
};

struct MenuTable {
    LPCSTR name;  // nullptr when known by id only
    int id;       // 0 when known by name only
    std::vector<MenuTableItem> items = {};
};

// Registers a menu table under a module instance; the table must outlive its use.
void winRegisterMenu(HINSTANCE instance, const MenuTable *table);
// The table of an instance by name or MAKEINTRESOURCEA id ("#123" names id 123 too).
const MenuTable *winFindMenu(HINSTANCE instance, LPCSTR name);

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // destroys its popups too
BOOL IsMenu(HMENU menu);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuIndirectA(const MenuTable *table);

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a popup it removes
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps the popup alive
// Previous state (MF_GRAYED/MF_DISABLED bits), or (UINT)-1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// Previous check state, or (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
// The item's flags; for a popup the low byte holds its flags and the high byte its item count;
// (UINT)-1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // (UINT)-1 for a popup or no item
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags);
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags);

HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu (restore, move, size, minimise, maximise, close);
// revert destroys the copy and returns null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// Shows the popup at (x, y) (screen) and runs the menu loop. With TPM_RETURNCMD the chosen
// command (0 for none) is returned and nothing is sent; otherwise WM_COMMAND is posted to the
// owner and the result is nonzero when the loop ran.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect);
