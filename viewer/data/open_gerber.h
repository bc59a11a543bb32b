// Opening Gerber files: the Open command's file choice, the dialect sniffer, the three roads
// (RS-274D job written at once, RS-274X rewritten where needed and scanned by zentrap, MDA
// through the import library), and the small dialogs that edit the extension lists and the
// scanner's import settings. Owns the file-list buffer the layer dialog shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sys/wintypes.h"

// Dialect codes (the same numbers as gCmdLineFormat's APP_FORMAT_*); -1 unreadable.
constexpr int OPN_DIALECT_UNREADABLE = -1;
constexpr int OPN_DIALECT_274D = 0;
constexpr int OPN_DIALECT_274X = 1;
constexpr int OPN_DIALECT_MDA = 2;

// Filters of the Open dialog (1-based, as dlgGetFilterIndex gives them).
constexpr int OPN_FILTER_AUTO = 1;
constexpr int OPN_FILTER_274D = 2;
constexpr int OPN_FILTER_274X = 3;
constexpr int OPN_FILTER_MDA = 4;
constexpr int OPN_FILTER_MASK = 5;
constexpr int OPN_FILTER_JOB = 6;
constexpr int OPN_FILTER_ALL = 7;

constexpr int OPN_FILE_SLOTS = 1024;                           // result slots of the Open dialog
constexpr int OPN_FILE_LIST_BYTES = OPN_FILE_SLOTS * 260 + 5;  // the whole result area
constexpr int OPN_MAX_STRINGS = 1023;                          // directory + 1,022 files
constexpr int OPN_CMDLINE_LIST_LIMIT = 33028;                  // command-line files, total length
constexpr int OPN_FIRST_FILE_BYTES = 272;
constexpr int OPN_EXT_BYTES = 512;
constexpr int OPN_APT_LINE_BYTES = 8320;  // lines of the duplicate test's apt

// Strings and resources of the Open road (the program's string table holds 212).
constexpr UINT OPN_STR_OPEN_TITLE = 212;  // "Open GBR File"
constexpr UINT OPN_CURSOR_WAIT = 900;

// Default extension lists, and what an emptied field of the File Extensions dialog takes.
constexpr const char *OPN_DEFAULT_EXT_GBR = "*.gbr;*.hvx;*.mda;*.pho";
constexpr const char *OPN_DEFAULT_EXT_274D = "*.gbr";
constexpr const char *OPN_DEFAULT_EXT_274X = "*.gbr;*.hvx;*.pho";
constexpr const char *OPN_DEFAULT_EXT_MDA = "*.gbr;*.mda;*.pho";
constexpr const char *OPN_EMPTY_EXT_GBR = "*.gbr;*.hvx;*.mda;*.pho";
constexpr const char *OPN_EMPTY_EXT_274D = "*.gbr;";
constexpr const char *OPN_EMPTY_EXT_274X = "*.gbr;*.hvx;*.pho;";
constexpr const char *OPN_EMPTY_EXT_MDA = "*.gbr;*.mda;*.pho";

// Dialog templates and their controls.
constexpr const char *OPN_EXT_TEMPLATE = "IDD_EXTDLG";
constexpr int OPN_EXT_GBR_ID = 218;
constexpr int OPN_EXT_274D_ID = 219;
constexpr int OPN_EXT_274X_ID = 220;
constexpr int OPN_EXT_MDA_ID = 221;
constexpr const char *OPN_IMPORT_TEMPLATE = "IDD_IMPORTSETTINGS";
constexpr int OPN_IMPORT_ARCRES_ID = 868;
constexpr int OPN_IMPORT_ARCSAG_ID = 869;
constexpr int OPN_IMPORT_BOOL_ID = 870;
constexpr int OPN_IMPORT_HELP_ID = 839;
constexpr const char *OPN_FORMAT_TEMPLATE = "IDD_GBRFILEFORMAT";
constexpr int OPN_FORMAT_274D_ID = 828;
constexpr int OPN_FORMAT_274X_ID = 829;
constexpr int OPN_FORMAT_MDA_ID = 830;

// ---- Module state ------------------------------------------------------------------------
extern char gOpenFileList[OPN_FILE_LIST_BYTES];  // one path, or a directory and names (NUL list)
extern char gFirstGerberFile[OPN_FIRST_FILE_BYTES];
extern int32_t gOpenFilterIndex;
extern int32_t gOpenFileCount;
extern char gExtGbr[OPN_EXT_BYTES];
extern char gExt274D[OPN_EXT_BYTES];
extern char gExt274X[OPN_EXT_BYTES];
extern char gExtMda[OPN_EXT_BYTES];
extern double gImportArcRes;  // 9.0
extern double gImportArcSag;  // 0.0
extern int32_t gImportBoolCustApts;

// ---- Operations --------------------------------------------------------------------------
// The Open command: 1 when a set was opened or a job file chosen (gJobPath names it; for an
// RS-274X set jobPath, 260 bytes, holds it too); 0 when cancelled or a step failed.
int opnOpenGerberFiles(HINSTANCE instance, HWND owner, char *jobPath);
// 0 RS-274D, 1 RS-274X, 2 MDA, -1 unreadable.
int opnSniffDialect(const char *path);

// Steps of the Open road.
void opnResetJob(const char *jobPath);
int opnAddGerberFile(const char *path, int k);
void opnNameJobFiles();
// Writes the zentrap list (one line per file, "%s,%d,0\n"), rewriting files on the way;
// strings[0] is the directory when count > 1 (then count - 1 files follow), else the one
// path. 1 when the list was written, 0 when it could not be opened (the road goes on).
int opnWriteListFile(const char *listPath, const char *directory, char **strings, int count);
// Replaces path (in and out, OPN_FIRST_FILE_BYTES) by a rewritten copy in the work directory
// when its format statement or its aperture definitions need one.
void opnRewriteFormats(const char *directory, char *path, size_t pathSize);
int opnFormatNeedsRewrite(const char *path);
int opnCheckMultiAptDefIn1Lyr(const char *path);
// The name of the rewritten copy of path: its stem and extension joined by "_" with the
// suffix ("_fmtmod.hvx" or "_multiaptmod.hvx") in the work directory, made unique among the
// copies of the current set. 0 when it does not fit.
int opnRewriteName(const char *path, const char *suffix, char *out, size_t outSize);

// Dialogs.
void opnShowExtDlg(HWND owner);
INT_PTR opnExtDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR opnImportSettingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR opnGbrFileFormatProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
void opnShowGbrFileFormat(HWND owner);
// Registers IDD_EXTDLG, IDD_IMPORTSETTINGS and IDD_GBRFILEFORMAT under the instance (once).
void opnRegisterTemplates(HINSTANCE instance);
