// The Translators submenu of the Tools menu: the user's converters of the settings keys
// Xtrans<N> (menu text, program, argument field, flags), the VAPE item served by the
// translation library crennik, and the Gerber-to-DXF translator dalvrin (command 616).
// The module owns the loaded crennik, the VAPE item's index and the chosen entry's text.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/wintypes.h"

// Flags of an entry.
constexpr long XLT_FLAG_RELOAD = 1;
constexpr long XLT_FLAG_WAIT = 2;
constexpr long XLT_FLAG_FILMS = 4;
constexpr long XLT_FLAG_MINIMISE = 8;

constexpr int XLT_ARGS_MAX = 32;         // items of an argument field
constexpr int XLT_ENTRY_MAX = 2080;      // a key read for a run
constexpr int XLT_MENU_ENTRY_MAX = 260;  // a key read for the menu
constexpr const char *XLT_VAPE_TEXT = "Model 714 VAPE";

extern HMODULE gVapeModule;
extern int gVapeItemIndex;
// The chosen translator's entry: its key's text after the menu text.
extern char gXltEntry[XLT_ENTRY_MAX];

// Fills submenu 2 (Translators) of the Tools menu: an item 750 + N for each entry whose
// program is there (a value without ',' is added as it is), then the VAPE item.
void xltBuildTranslatorMenu(HINSTANCE instance, HMENU toolsMenu);

// Parses an entry (the text after the menu text): the program file (found through
// pathJoinExe; without a directory in the program directory), its arguments as a vector and
// its flags. -1 when the program file is missing; with checkOnly only that is looked at.
// An argument field with '[' and no later ']' gives no arguments.
int xltParseTranslatorEntry(const char *entry, std::string *program, std::vector<std::string> *args,
                            long *flags, bool checkOnly);

// Runs gXltEntry: the start status (1) or -1.
int xltRunTranslator(HINSTANCE instance, HWND window);

// dalvrin on the job, not waited for: the WinExec result.
UINT xltRunGbrToDxf(HINSTANCE instance, HWND window);

// 0 when crennik is loaded and initialised (the VAPE item enabled), 1 when not.
int xltLoadVapeTranslator(HMENU submenu, int index);
// crennik's ordinal 1 on each shown layer with a library and an existing file.
void xltRunVapeTranslation();
void xltFreeVapeTranslator();

// Commands 616, 617 and 750..800; true when the command was one of them.
bool xltCommand(HINSTANCE instance, HWND window, UINT command);

// The VAPENOTE template of the loading note.
void xltRegisterTemplates(HINSTANCE instance);
