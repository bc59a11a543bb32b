// A small text editor component: a multiline EDIT child of its owner that loads a text file
// of at most 30000 characters (every line ending CR LF), saves it back, reports the caret's
// line to its owner (command 163) and deletes the caret's line with Ctrl+Y. The module owns
// the editor's memory block, the subclassed EDIT procedure, the last reported line and the
// message text of the last failed load.
#pragma once

#include <cstddef>

#include "platform/sys/wintypes.h"

constexpr int EDT_CONTROL_ID = 400;
constexpr long EDT_MAX_CHARS = 30000;
constexpr int EDT_READ_PIECE = 8192;
constexpr size_t EDT_BLOCK_BYTES = 1024;
constexpr UINT EDT_CMD_CARET_LINE = 163;
constexpr int EDT_MESSAGE_MAX = 512;

// Results of edtLoadFile and edtSaveFile.
constexpr int EDT_OK = 0;
constexpr int EDT_NO_MEMORY = 1;
constexpr int EDT_FILE_ERROR = 2;
constexpr int EDT_TOO_LARGE = 3;
constexpr int EDT_CANNOT_CREATE = 4;

// String-table ids of the messages (registered with the program's strings; the size message
// is formatted from EDT_TOO_LARGE_TEXT itself).
constexpr UINT EDT_IDS_TOO_LARGE = 62;
constexpr UINT EDT_IDS_NO_MEMORY = 4113;
constexpr UINT EDT_IDS_CANNOT_OPEN = 4162;
constexpr UINT EDT_IDS_READ_FAILED = 4163;
constexpr const char *EDT_TOO_LARGE_TEXT =
    "File is too large for the editor.\nFile size=%ld bytes  Max size=%ld bytes.\nYou may perform data "
    "translation only.";
constexpr const char *EDT_NO_MEMORY_TEXT = "Not enough memory to continue";
constexpr const char *EDT_CANNOT_OPEN_TEXT = "Cannot open file";
constexpr const char *EDT_READ_FAILED_TEXT = "File data corrupted - reading failed";

// The message of the last load that failed, for the caller to show.
extern char gEdtMessage[EDT_MESSAGE_MAX];
// The 1-based caret line last reported (0 after a reset).
extern int gEdtCaretLine;

// Creates the editor window (hidden, default position and size), subclasses it and stores
// its handle; false when it could not be made.
bool edtCreateEditor(HWND owner, HWND *editor);
void edtDestroyEditor(HWND editor);
// Menu items 113, 114 and 115 of the owner to the state (uiEnableMenuItem), the text
// emptied, the caret line 0, command 163 posted to the owner.
void edtResetEditor(HWND owner, HWND editor, int state);
int edtLoadFile(HINSTANCE instance, HWND editor, const char *path);
// Writes the window text under an exclusive temporary name in the file's directory and
// renames it over the file, so that a shorter text leaves nothing of a longer one.
int edtSaveFile(HWND editor, const char *path);
LRESULT edtEditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
