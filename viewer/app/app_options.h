// Command-line options of the viewer: the one parser that reads the settings strings Option
// and Preference and every command-line word, the option globals it sets, the Poex check
// mode, the Gerber list file reader and the colour text parser.
#pragma once

#include "common/app_services.h"
#include "platform/sys/wintypes.h"

// ---- Option globals (the ones the library and the display read are in app_services.h) ----
extern double gOptArcRes;                   // -arcres:, negative when not given
extern char gOptDataWinFile[APP_PATH_MAX];  // -datawin:
extern char gOptGbrExtsFile[APP_PATH_MAX];  // -gbrexts:
extern char gOptCwd[APP_PATH_MAX];          // -cwd: (an existing directory)
extern char gOptZoomWindow[APP_PATH_MAX];   // -zoomwin: text
extern int gOptQuitMessage;                 // -qmsg<N>; -1 the registered "Kill_VELTO"
extern int gNetPort;                        // -client: port
extern int gOptJvkShell;                    // -jvkshell
extern int gOptMenuStrip;                   // -mnustrip
extern int gOptWinMode;                     // -winmode
extern int gOptHideWinModeCtrls;            // -hidewinmdctrls
extern int gOptTmpDirGiven;                 // -tmpdir: on the command line
extern int gOptJobGiven;                    // the first positional word is a .job
extern int gOptFileRefused;                 // a file named on the command line was refused
extern int gOptVuBkgndGiven;                // -vubkgnd:
extern int gHistoryOn;                      // +hist / -hist
extern int gToolBarOn;                      // +stb / -stb
extern int gStatusBarOn;                    // +ssb / -ssb
extern int gPositionalIndex;                // 0 for the settings strings, else 1, 2, ...

// Poex check menu items.
constexpr UINT APP_CMD_POEX_SELF = 644;
constexpr UINT APP_CMD_POEX_SELF_REENTRANT = 645;
constexpr UINT APP_CMD_POEX_OFF = 651;

// Resets every option global to its start value (start-up and tests).
void appResetOptions();

// Parses one option string ("-..." or "+...") or one positional word. Always 0.
// A value option ("-apt:<file>", "-qmsg<N>", ...) takes the rest of its word as the value:
// the word ends at the end of the text for a command-line word, and at the next blank in
// the settings strings. Flag strings such as "+hist-stb+ssb" hold several options.
int appParseOptions(const char *text);

// Counts and parses the command-line words after the program name: the positional index
// counts positional words only, so that options before a job do not shift it.
void appParseCommandWords(int argc, char *const *argv);

// Checks the Poex menu item of the mode (0 off, 1 self intersect, 2 and reentrant) and sets
// gPoexCheckBits to 0, 128 or 129.
void appSetPoexCheckMode(int mode);

// Reads a Gerber list file into gGerberFileList; 0 (also when it cannot be opened), 1 when
// the line buffers cannot be had. The file is deleted afterwards unless debugging.
int appReadGbrList(const char *path);

// "r,g,b" to a colour (missing parts 0, low 8 bits of each). Cuts the text at its commas.
COLORREF appParseRgb(char *text);

// Whether N of -qmsg<N> names a message that may be broadcast: a registered message
// (0xC000-0xFFFF) or the application range (WM_APP to 0xBFFF).
bool appQuitMessageAllowed(int message);

// Appends a word to gGerberFileList (cut to its entry size); false when the list is full.
bool appQueueGerberFile(const char *word);
