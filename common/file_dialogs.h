// The file dialogs of the library: one wrapper around the system's open and save dialogs
// that every file choice of the programs goes through (title from the string table, filters,
// default extension, multiple selection with a configurable number of result slots, the
// initial directory and name taken from a path, one filter index shared by all dialogs, an
// error box for dialog failures); the prompt for a file that already exists; and the
// wildcard expansion of command-line words through a hidden list dialog.
#pragma once

#include "platform/sys/wintypes.h"
#include "platform/win/commdlg.h"

// Modes of a file dialog: bit 1 quiet (no error box), bit 2 save.
constexpr int DLG_FILE_MODE_BY_FLAGS = 0;  // open, or save when the flags hold the overwrite prompt
constexpr int DLG_FILE_MODE_OPEN_QUIET = 1;
constexpr int DLG_FILE_MODE_SAVE = 2;
constexpr int DLG_FILE_MODE_SAVE_QUIET = 3;

constexpr int DLG_FILE_SLOT_SIZE = 260;  // bytes of one result slot
constexpr int DLG_MULTI_SELECT_MAX_DEFAULT = 1024;
constexpr int DLG_FILE_TITLE_MAX = 100;  // title buffer (99 characters)

// Buffer a caller hands to a multiple-selection dialog: the whole result area and a second NUL.
inline int dlgMultiSelectBufferSize(int slots) { return slots * DLG_FILE_SLOT_SIZE + 5; }

// One file dialog, on the caller's stack for one call.
struct FileDialogRecord {
    OPENFILENAMEA ofn;
    char title[DLG_FILE_TITLE_MAX];
    HGLOBAL block;  // result area (slots x 260 + 4), initial directory, its copy, the name's copy
    char *base;     // the block, locked
    char *initialDir;
    char *result;
    char *dirCopy;
    char *nameCopy;
    int mode;  // DLG_FILE_MODE_*
    int slots;
};

// Fills the record and allocates its block; 0 when memory is not available (nothing to free
// then). path may be null or empty. hook and templateName may be null.
int dlgFileSetup(FileDialogRecord *rec, HINSTANCE instance, HWND owner, UINT titleId, const char *path,
                 const char *defExt, const char *filter, DWORD flags, int mode, LPOFNHOOKPROC hook,
                 LPCSTR templateName);
// Runs the dialog of a set-up record and frees its block. 1 and the choice in path (the NUL
// list after a multiple selection, else the full path; a second NUL follows either), or 0.
int dlgFileRun(FileDialogRecord *rec, char *path);

// The wrappers. path holds the initial directory and name in and the choice out; it must hold
// dlgMultiSelectBufferSize(max) bytes when the flags allow multiple selection, else 261.
// defExt has no dot; filter is pairs of NUL-terminated texts ending with an empty one.
int dlgOpenFile(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                const char *filter, DWORD flags, const char *initialDir);
int dlgSaveFile(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                const char *filter, DWORD flags);
// Save dialog when the flags hold OFN_OVERWRITEPROMPT, else open.
int dlgFileDialog(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                  const char *filter, DWORD flags);
// Without the error box.
int dlgOpenFileHooked(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                      const char *filter, DWORD flags, LPOFNHOOKPROC hook, LPCSTR templateName);
int dlgSaveFileHooked(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                      const char *filter, DWORD flags, LPOFNHOOKPROC hook, LPCSTR templateName);

void dlgSetMultiSelectMax(int slots);
int dlgGetMultiSelectMax();
// The shared filter index (1-based index of the filter last chosen; 0 before any dialog).
int dlgGetFilterIndex();
void dlgSetFilterIndex(int index);

// Prompt modes of dlgFileExistsPrompt.
constexpr int DLG_EXISTS_INFO = -1;      // FileDlgBox1: OK
constexpr int DLG_EXISTS_OVERWRITE = 0;  // FileDlgBox2: Overwrite, Cancel
// > 0: FileDlgBox3: Overwrite, Browse, Cancel (the name can be edited)
constexpr int DLG_EXISTS_EDIT_ID = 5010;
constexpr int DLG_EXISTS_OK_ID = 5030;  // OK or Overwrite
constexpr int DLG_EXISTS_BROWSE_ID = 5031;
constexpr int DLG_EXISTS_CANCEL_ID = 5032;
constexpr int DLG_EXISTS_LINE1_ID = 5021;  // lines 1-3: 5021, 5022, 5023

// The file-exists prompt over path (in and out, 260 bytes): 1 to go on with the path (possibly
// a new one), 0 to cancel. titleId 0 means no title.
int dlgFileExistsPrompt(HINSTANCE instance, HWND owner, UINT titleId, char *path, const char *defExt,
                        const char *filter, int mode);

// Wildcard expansion of a command-line word. 0 and the first match as a full path (out holds
// 260 bytes), or -1. The hidden list dialog IDD_LBDLGBOX belongs to the window's instance.
constexpr int DLG_EXPAND_LIST_ID = 5037;
int pathExpandFirst(HINSTANCE unused, HWND window, const char *pattern, char *out);
// 0 and the next match, or -1 at the end (the list is then closed).
int pathExpandNext(char *out);
void pathExpandClose();
