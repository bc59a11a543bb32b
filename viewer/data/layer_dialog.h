// The layer dialog: edits a working copy of the layer table sixteen layers at a time (file,
// show box, polarity, colour), with the job and aperture files; OK writes the job and loads
// what changed. Also the box that lists the files a job named but that do not exist, and the
// file filter of the Gerber file dialogs.
#pragma once

#include <cstddef>

#include "platform/sys/wintypes.h"

constexpr const char *LYR_DIALOG_TEMPLATE = "IDD_GBROPNDLGBOX";
constexpr const char *LYR_MISSING_TEMPLATE = "IDD_INVDDLGBOX";

// Strings of the program's table the dialog uses.
constexpr UINT LYR_STR_PROGRAM = 3;       // the program name (main window caption)
constexpr UINT LYR_STR_OPEN_TITLE = 212;  // "Open GBR File"
constexpr UINT LYR_STR_CAPTION = 213;     // "Layer Table"

constexpr int LYR_PAGE_ROWS = 16;
constexpr int LYR_TOP_MAX = 1008;          // last page's first layer index
constexpr int LYR_EXT_FILTER_BYTES = 512;  // gGbrExtFilter
constexpr int LYR_FILTER_WORDS = 21;       // extensions kept by the filter
constexpr int LYR_FILTER_BYTES = 1024;     // room a caller gives lyrBuildUserFilter

// Controls of the layer dialog; row r has ids base + 5r.
constexpr int LYR_ROW_NUMBER_ID = 131;
constexpr int LYR_ROW_NAME_ID = 132;
constexpr int LYR_ROW_SHOW_ID = 133;
constexpr int LYR_ROW_POLARITY_ID = 134;
constexpr int LYR_ROW_COLOR_ID = 135;
constexpr int LYR_ROW_LAST_ID = 135 + 5 * 15;
constexpr int LYR_JOB_BUTTON_ID = 125;
constexpr int LYR_APT_BUTTON_ID = 126;
constexpr int LYR_JOB_EDIT_ID = 127;
constexpr int LYR_APT_EDIT_ID = 128;
constexpr int LYR_EDIT_APT_ID = 129;
constexpr int LYR_SCROLL_ID = 130;
constexpr int LYR_SETTINGS_ID = 217;
constexpr int LYR_SHOW_ALL_ID = 254;
constexpr int LYR_POLARITY_ALL_ID = 255;
constexpr int LYR_PGUP_ID = 5033;
constexpr int LYR_PGDN_ID = 5034;
constexpr int LYR_HOME_ID = 5035;
constexpr int LYR_END_ID = 5036;
// Commands the dialog sends itself.
constexpr int LYR_CMD_CHECK_ROW = 216;
constexpr int LYR_CMD_SHOW_MISSING = 6000;
constexpr int LYR_CMD_LOAD = 6001;
constexpr int LYR_CMD_CHECK_ALL = 6002;
// Command of the main window that opens the Gerber settings.
constexpr UINT LYR_MAIN_CMD_SETTINGS = 629;
// Help context while the dialog runs.
constexpr int LYR_HELP_CONTEXT = 110;

// Controls of the missing-files box.
constexpr int LYR_MISSING_LIST_ID = 214;
constexpr int LYR_MISSING_TEXT_ID = 215;

// Extensions the user picked Gerber files with, "," between them (settings key GbrExtFilter).
extern char gGbrExtFilter[LYR_EXT_FILTER_BYTES];

// Runs the layer dialog modally; the dialog's end code (IDOK, IDCANCEL).
INT_PTR lyrShowGbrOpnDlgBox(HWND owner);
// Shows the missing-files box when the missing-file list is not empty.
void lyrShowInvdDlgBox(HWND owner);
// The choice box captioned "Layer Error"; the 0-based choice.
int lyrErrorBox(HWND owner, const char *message, const char *choice1, const char *choice2,
                const char *choice3);
// The filter of the Gerber file dialogs (pairs of NUL-terminated texts ending with an empty
// one) from a comma- or blank-separated extension list; also sets gGbrExtFilter.
void lyrBuildUserFilter(char *filter, size_t filterSize, const char *list);

INT_PTR lyrGbrOpnDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR lyrInvdDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Registers the two templates under the instance (once per instance).
void lyrRegisterTemplates(HINSTANCE instance);

// ---- Seams towards what is built elsewhere -------------------------------------------------
// The aperture editor, its drill hooks and the choice box are the application's services
// (aedShowAptDlgBox, aedInstallDrillHooks, aedAskAptError of common/app_services.h).
// The undefined-apertures window (815 reset its list, 817 show it when the load found
// undefined D-codes, posted) and hiding it; the view's regeneration flags (value or'ed in,
// or set when replace is 1). Null hooks are skipped.
extern void (*gLyrUndefAptCommand)(UINT command);
extern void (*gLyrUndefAptHide)();
extern void (*gLyrViewRegenHook)(int value, int replace);
constexpr UINT LYR_UNDEF_CMD_RESET = 815;
constexpr UINT LYR_UNDEF_CMD_SHOW = 817;
