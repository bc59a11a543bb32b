// The viewer's spine: program entry, the command-line words, the per-run work directory,
// the main window class, the message loop and the release of everything at exit. The
// globals here are shared by the options, settings and main window modules.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "platform/sys/wintypes.h"

constexpr int APP_MAX_WORDS = 127;      // command-line words, program name included
constexpr int APP_CMDLINE_MAX = 33280;  // the copy of the command line
constexpr int APP_WORKDIR_NAMES = 99;   // velto_work$0 .. velto_work$98
constexpr const char *APP_WORKDIR_FORMAT = "velto_work$%d";
constexpr const char *APP_CLASS_NAME = "VELTO";
constexpr const char *APP_QUIT_MESSAGE_NAME = "Kill_VELTO";

// String-table ids of the shell.
constexpr UINT APP_IDS_TITLE = 1;
constexpr UINT APP_IDS_CLASS = 2;
constexpr UINT APP_IDS_CAPTION = 3;
constexpr UINT APP_IDS_OPEN_FILE = 6;
constexpr UINT APP_IDS_UNTITLED = 12;
constexpr UINT APP_IDS_LEAVE_JOB = 71;
constexpr UINT APP_IDS_SAVE_EDIT = 128;
constexpr UINT APP_IDS_CONFIG = 326;
constexpr UINT APP_IDS_SAVE_APT_AS = 328;
constexpr UINT APP_IDS_PATH_ENV = 3841;
constexpr UINT APP_IDS_TMPDIR_ENV = 3844;
constexpr UINT APP_IDS_REGISTER_FAILED = 4096;
constexpr UINT APP_IDS_CREATE_FAILED = 4097;
constexpr UINT APP_IDS_FILE_NOT_FOUND = 4167;
constexpr UINT APP_IDS_PATH_NOT_FOUND = 4169;

extern int gArgc;
extern char *gArgv[APP_MAX_WORDS + 1];
extern int gDebugLevel;
extern char gWorkDirCreated[APP_PATH_MAX];
extern char gTempDir[APP_PATH_MAX];
extern char gOutDir[APP_PATH_MAX];
extern HACCEL gAccelTable;
extern HMENU gMainMenu;
extern HINSTANCE gAppInstance;
extern int gAppHasPrevInstance;
extern char gPathEnv[1024];

// Copies a text into a fixed buffer, cut to its size.
inline void appCopy(char *out, size_t size, const char *in)
{
    size_t n = strnlen(in, size - 1);
    std::memcpy(out, in, n);
    out[n] = '\0';
}

// ---- Resources ------------------------------------------------------------------------
// Registers the string table, the menu, the accelerators and the dialog templates of the
// program under its instance (idempotent).
void appRegisterResources(HINSTANCE instance);

// ---- Start-up ---------------------------------------------------------------------------
// What a test runs the viewer with in its own process: the command line and the module file
// name that the platform would give (null: the platform's).
struct AppStartOverrides {
    const char *commandLine;
    const char *moduleFile;
};
extern AppStartOverrides gAppStartOverrides;

int appWinMain(HINSTANCE instance, HINSTANCE prevInstance, const char *cmdLine, int show);
// 0, or 4167 when the module file name cannot be had.
int appParseCommandLine(HINSTANCE instance, HINSTANCE prevInstance, const char *cmdLine);
// Splits a command-line copy in place into gArgv (at most 127 words); the word count.
int appSplitWords(char *text, char **words, int max);
int appRegisterMainClass(HINSTANCE instance);
void appUnregisterMainClass(HINSTANCE instance);

// ---- Work directory -------------------------------------------------------------------
// Creates the first free "velto_work$N" (mode 0700) in dir; on success dir, gWorkDirCreated
// and the list of created directories take the new path and gTempDir the parent. A name
// taken by anything (a file, a link, a directory) is skipped. True when one was created.
bool appCreateWorkDir(char *dir);
// Deletes the files of every work directory this run created (not through links), then the
// directories that are empty afterwards. Nothing while debugging.
void appDeleteWorkDir();
// Every work directory this run created, oldest first (for tests and the shutdown).
const std::vector<std::string> &appCreatedWorkDirs();
void appForgetCreatedWorkDirs();
const char *appGetTempDir();
const char *appGetOutputDir();

// ---- Message boxes with string-table texts ----------------------------------------------
int appWarnTextTitled(HINSTANCE instance, UINT stringId, const char *text);
int appAskSaveEdit(HINSTANCE instance, HWND owner);
void appEditorLowMemory(HWND owner);

// ---- Tool windows around a full paint ---------------------------------------------------
int appHideToolWindows(HWND wnd, HDC dc);
int appShowToolWindows(HWND wnd, HDC dc);
void appSetToolWindowsShown(int show);
void appShowWindowIfNeeded(HWND wnd, int show);

// Installs the application's implementations: its entries of the services record of
// app_services.h and the links of the data model (data_seams.h, the layer dialog's hooks).
void appInstallServices();
// Sends a command to the undefined-D-code window: 815 (empty the list) at once, 817 (show
// the window when the list gained entries) posted, to follow the load that filled it.
void appUndefAptCommand(UINT command);
