// The common dialogs: open and save file, colour chooser and folder browser, built as our own
// dialogs of the window model. Paths are POSIX paths. The test driver answers first when a
// test set a result (tdTakeCommonDialogResult); without the driver and without a window
// system the dialog's title goes to standard error and the dialog is cancelled.
#pragma once

#include "platform/sys/wintypes.h"
#include "platform/win/window.h"

#include <string>
#include <vector>

// ---- Open and save -----------------------------------------------------------------------------
typedef UINT_PTR (*LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;       // pairs "description\0pattern\0" ending with an empty text
    LPSTR lpstrCustomFilter;  // not used
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based; 0 takes the first pair; set to the last chosen
    LPSTR lpstrFile;     // in: initial name (or pattern); out: the choice
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;  // out: the chosen name without its directory (may be null)
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;     // offset of the (first) name in lpstrFile
    WORD nFileExtension;  // offset of the extension after its dot, 0 when none
    LPCSTR lpstrDefExt;   // added (with a dot) to a typed name that has no extension
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;  // with OFN_ENABLEHOOK
    LPCSTR lpTemplateName;   // with OFN_ENABLETEMPLATE (accepted; our layout is used)
} OPENFILENAMEA, *LPOPENFILENAMEA;
typedef OPENFILENAMEA OPENFILENAME;
typedef LPOPENFILENAMEA LPOPENFILENAME;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_EXPLORER 0x00080000

// Extended errors (CommDlgExtendedError); 0 after a cancel.
#define CDERR_DIALOGFAILURE 0xFFFF
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define CDERR_NOHOOK 0x000B
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003  // the size needed is then stored in lpstrFile's first two bytes

// TRUE when a file was chosen. With OFN_ALLOWMULTISELECT and several names chosen the result
// is "dir\0name1\0name2\0\0"; one name gives its full path, followed by a second NUL.
// The hook (OFN_ENABLEHOOK) gets WM_INITDIALOG with lParam the structure, and then every
// message of the dialog first; a nonzero answer means it handled the message.
BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);
// As the open dialog, for one name; a chosen name that exists is confirmed first with a
// message box when OFN_OVERWRITEPROMPT is set.
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
// The error of the last common dialog of this thread.
DWORD CommDlgExtendedError();

// ---- Colour --------------------------------------------------------------------------------------
typedef UINT_PTR (*LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagCHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;      // in with CC_RGBINIT: the colour first shown; out: the choice
    COLORREF *lpCustColors;  // 16 custom colours, in and out
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;  // not used
    LPCSTR lpTemplateName;  // not used
} CHOOSECOLORA, *LPCHOOSECOLORA;
typedef CHOOSECOLORA CHOOSECOLOR;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

BOOL ChooseColorA(LPCHOOSECOLORA cc);
#define ChooseColor ChooseColorA

// ---- Folder --------------------------------------------------------------------------------------
// An item list is an opaque pointer here: it holds the folder's path; free it with CoTaskMemFree.
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef const ITEMIDLIST *PCIDLIST_ABSOLUTE;

typedef int (*BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;  // not used: browsing starts at the file system's root
    LPSTR pszDisplayName;        // out: the folder's name (MAX_PATH bytes), may be null
    LPCSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;  // gets BFFM_INITIALIZED once the dialog is up, BFFM_SELCHANGED
    LPARAM lParam;
    int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;
typedef BROWSEINFOA BROWSEINFO;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002

// Callback messages, and what the callback may send to the dialog.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)  // wParam TRUE: lParam is a path
#define BFFM_SETSELECTION BFFM_SETSELECTIONA

// The chosen folder, or null on cancel.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA bi);
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE pidl, LPSTR path);
#define SHBrowseForFolder SHBrowseForFolderA
#define SHGetPathFromIDList SHGetPathFromIDListA
void CoTaskMemFree(LPVOID p);

// ---- The platform's own calls ------------------------------------------------------------------
// Under the test driver the common dialogs take the driver's scripted result
// (tdSetNextCommonDialogResult). A test that wants to drive the dialogs themselves switches
// them on here and answers each one with tdAnswerNextDialog; switch it off again at the end.
void winUseRealCommonDialogs(bool on);
// The layout problems of the common dialogs' templates (winCheckDialogTemplate of each).
std::vector<std::string> winCheckCommonDialogTemplates();
