// The Translators submenu and its runs. An entry's items go to the child as its argument
// vector, never joined into a text and split again, so that a job path with a blank stays
// one argument. crennik is loaded once when the menu is built and freed at the viewer's exit.
#include "viewer/app/translators.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/window_helpers.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"

// Fills the Translators submenu from the Xtrans settings and runs what is chosen there.
// xltBuildTranslatorMenu checks each entry with xltParseTranslatorEntry and adds the library's
// item after them; xltCommand later reads the chosen key again, stores its entry in gXltEntry and
// starts the program through xltRunTranslator. The library is loaded while the menu is built, and
// its item stays grey unless loading and initialisation succeed. This handle is null whenever the
// library cannot be used, and the code that runs or frees it tests for that first.
HMODULE gVapeModule;
int gVapeItemIndex = 0;
// The chosen entry without its menu text, set by xltCommand for xltRunTranslator.
char gXltEntry[XLT_ENTRY_MAX];

namespace {

constexpr int TRANSLATORS_SUBMENU = 2;
constexpr int VAPE_NEEDS_LOAD = 99;
constexpr const char *VAPE_LIBRARY = "crennik.dll";
constexpr const char *VAPE_NOTE_TEMPLATE = "VAPENOTE";
constexpr const char *XLT_PARSE_ERROR = "Error occurred parsing executable from c:\\velto.ini file.";

typedef int32_t (*VapeInitFn)(int32_t *, int32_t *);
typedef int32_t (*VapeTranslateFn)(int32_t, const char **);

DlgTemplate gVapeNoteTemplate;

// A directory counts as existing too.
bool xltFileExists(const char *path)
{
    return path && path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// The key Xtrans<N> of [velto].
void xltReadKey(int n, char *out, DWORD size)
{
    char key[32];
    std::snprintf(key, sizeof key, "%s%d", "Xtrans", n);
    appGetSetting(key, "", out, size);
}

void xltWarn(HWND owner, const char *text) { MessageBoxA(owner, text, nullptr, MB_OK | MB_ICONEXCLAMATION); }

void xltWarnPath(const char *format, const char *path)
{
    char text[APP_PATH_MAX + 96];
    std::snprintf(text, sizeof text, format, path);
    xltWarn(HWND(), text);
}

// The items of an argument field: split as a command line, $JOB and $APT replaced by their
// files (nothing when the file does not exist), at most 32.
std::vector<std::string> xltExpandArguments(const std::string &field)
{
    std::vector<std::string> out;
    std::vector<std::string> items = sysSplitWindowsArguments(field.c_str());
    // Cut before the replacement, so a $JOB that is dropped for want of a file still counts
    // towards the limit.
    if (items.size() > size_t(XLT_ARGS_MAX)) items.resize(XLT_ARGS_MAX);
    for (const std::string &item : items) {
        // Only a whole item is replaced; $JOB inside a longer item is passed on as written.
        if (item == "$JOB") {
            if (xltFileExists(gJobPath)) out.push_back(gJobPath);
        } else if (item == "$APT") {
            if (xltFileExists(gAptPath)) out.push_back(gAptPath);
        } else {
            out.push_back(item);
        }
    }
    return out;
}

// The loading note, closed however the load ends.
struct VapeNote {
    MsgBox box = {};
    VapeNote()
    {
        if (dlgMessageShow(gAppInstance, HWND(), VAPE_NOTE_TEMPLATE, &box, "Vape Translator", nullptr,
                           "Loading Vape DLL...", nullptr, nullptr)) {
            SetForegroundWindow(box.window);
            // The load that follows blocks the message loop, so the note has to be painted now.
            uiPumpWindow(box.window);
        }
    }
    ~VapeNote() { dlgMessageClose(&box.window); }
    VapeNote(const VapeNote &) = delete;
    VapeNote &operator=(const VapeNote &) = delete;
};

void xltFreeModule()
{
    FreeLibrary(gVapeModule);
    gVapeModule = HMODULE();
}

}  // namespace

void xltRegisterTemplates(HINSTANCE instance)
{
    if (winFindDialog(instance, VAPE_NOTE_TEMPLATE)) return;
    // A copy of the common message template under its own name, kept in a global so that the
    // registered pointer stays valid.
    gVapeNoteTemplate = *dlgMessageTemplate();
    gVapeNoteTemplate.name = VAPE_NOTE_TEMPLATE;
    gVapeNoteTemplate.id = 0;
    winRegisterDialog(instance, &gVapeNoteTemplate);
}

// Can be called again: the submenu is emptied first. An entry reads menu text, program, arguments
// and flags, separated by commas, and is left out when its program does not exist.
void xltBuildTranslatorMenu(HINSTANCE, HMENU toolsMenu)
{
    HMENU sub = toolsMenu ? GetSubMenu(toolsMenu, TRANSLATORS_SUBMENU) : HMENU();
    if (!sub) return;
    while (GetMenuItemCount(sub) > 0) DeleteMenu(sub, 0, MF_BYPOSITION);
    for (int n = 0; n < gXtransCount; ++n) {
        char value[XLT_MENU_ENTRY_MAX];
        xltReadKey(n, value, sizeof value);
        if (!value[0]) continue;
        char *comma = std::strchr(value, ',');
        if (comma) {
            *comma = '\0';
            if (xltParseTranslatorEntry(comma + 1, nullptr, nullptr, nullptr, true) != 0) continue;
        }
        // The command id keeps the key's number even when entries are skipped: with Xtrans1
        // missing, Xtrans2 still has APP_CMD_XLT_FIRST + 2, from which xltCommand finds the key.
        AppendMenuA(sub, MF_STRING, APP_CMD_XLT_FIRST + UINT(n), value);
    }
    xltLoadVapeTranslator(sub, gXtransCount);
}

// Takes the entry without its menu text and returns 0 or -1. With checkOnly it stops once the
// program is found; each output pointer may be null.
int xltParseTranslatorEntry(const char *entry, std::string *program, std::vector<std::string> *args,
                            long *flags, bool checkOnly)
{
    const char *comma = std::strchr(entry, ',');
    std::string name = comma ? std::string(entry, size_t(comma - entry)) : std::string(entry);
    // The length test keeps the name within the fixed path buffers below.
    if (name.empty() || name.size() >= APP_PATH_MAX) return -1;
    char dir[APP_PATH_MAX], file[APP_PATH_MAX], stem[APP_PATH_MAX], ext[APP_PATH_MAX];
    pathSplit(name.c_str(), dir, file);
    pathSplitExt(file, stem, ext);
    // The extension test looks at the entry as written; the file itself has no suffix here.
    char path[APP_PATH_MAX];
    // A bare name is looked for in the program directory, one with a directory is used as written.
    pathJoinExe(path, dir[0] ? "" : gProgramDir, name.c_str());
    if (!xltFileExists(path)) return -1;
    if (checkOnly) return 0;
    if (program) *program = path;
    std::vector<std::string> items;
    long value = 0;
    // A program written without an extension gets just the job file, and any argument or flag
    // field is ignored.
    if (!ext[0]) {
        if (xltFileExists(gJobPath)) items.push_back(gJobPath);
    } else if (comma) {
        const char *field = comma + 1;
        const char *open = std::strchr(field, '[');
        const char *close = open ? std::strchr(open + 1, ']') : nullptr;
        const char *from = nullptr;
        if (open && close) {
            // For "conv.exe,[-i $JOB],3" the items are -i and the job path, and the flags are then
            // sought in ",3". Starting after the ']' keeps commas among the arguments from being
            // taken for the flag field.
            items = xltExpandArguments(std::string(open + 1, size_t(close - open - 1)));
            from = close + 1;
        } else if (field[0]) {
            // No field, or '[' without ']' (no arguments then): the flags follow the first
            // ',' after the field's first character.
            from = field + 1;
        }
        const char *flagComma = from ? std::strchr(from, ',') : nullptr;
        if (flagComma) value = std::atol(flagComma + 1);
    }
    if (args) *args = items;
    if (flags) *flags = value;
    return 0;
}

// Returns the launch status when the program ran, or -1 when it could not be started or, if waited
// for, ended with a code other than 0.
int xltRunTranslator(HINSTANCE, HWND window)
{
    std::string program;
    std::vector<std::string> args;
    long flags = 0;
    if (xltParseTranslatorEntry(gXltEntry, &program, &args, &flags, false) != 0) {
        xltWarn(window, XLT_PARSE_ERROR);
        return -1;
    }
    char cwd[APP_PATH_MAX];
    const char *dir = getcwd(cwd, sizeof cwd) ? cwd : nullptr;
    const bool minimise = (flags & XLT_FLAG_MINIMISE) != 0;
    // The main window is restored on the failing path as well as after the run. Without the wait
    // flag that happens as soon as the program has started.
    if (minimise) ShowWindow(gMainWnd, SW_MINIMIZE);
    const bool wait = (flags & XLT_FLAG_WAIT) != 0;
    LONG code = 0;
    int status = runProgramArgv(HWND(), program.c_str(), dir, args, &code, wait ? 1 : 0, nullptr);
    if (status != RUN_STARTED) {
        char text[APP_PATH_MAX + 64];
        std::snprintf(text, sizeof text, "(%ld)Error occurred in executing module %s.", long(code),
                      program.c_str());
        xltWarn(window, text);
        if (minimise) ShowWindow(gMainWnd, SW_RESTORE);
        return -1;
    }
    if (minimise) ShowWindow(gMainWnd, SW_RESTORE);
    // The exit code means something only after waiting; a failed program must not lead to a
    // reload.
    if (wait && code != 0) return -1;
    bool reloadAllowed = true;
    // When the films step returns 0, the reload is held back even if its flag is set.
    if (flags & XLT_FLAG_FILMS) reloadAllowed = impViewJobFilms() != 0;
    if ((flags & XLT_FLAG_RELOAD) && reloadAllowed) {
        // Cleared before the display command is posted, so its handler finds the job marked as not
        // loaded.
        gJobLoaded = 0;
        PostMessageA(window, WM_COMMAND, APP_CMD_DISPLAY, 0);
    }
    return status;
}

UINT xltRunGbrToDxf(HINSTANCE, HWND window)
{
    char program[APP_PATH_MAX];
    pathJoinExe(program, gProgramDir, "dalvrin");
    // The program and the job are the child's two items: a blank in the job path splits nothing.
    UINT result = sysWinExecArgv({program, gJobPath});
    // As with WinExec, results of 32 and above mean the program was started.
    if (result >= 32) return result;
    const char *format = result == 2    ? "Cannot execute %s.\nFile not found: %s"
                         : result == 3  ? "Cannot execute %s.\nPath not found: %s"
                         : result == 11 ? "Cannot execute %s.\nBad format for file: %s"
                                        : "Cannot execute %s.\nThe program could not be started: %s";
    char text[APP_PATH_MAX + 96];
    std::snprintf(text, sizeof text, format, "dalvrin", program);
    xltWarn(window, text);
    return result;
}

// Returns 0 when the library is ready and 1 otherwise. A call for an item that exists but has no
// library tries the load again.
int xltLoadVapeTranslator(HMENU submenu, int index)
{
    const UINT item = APP_CMD_XLT_FIRST + UINT(index);
    // GetMenuState gives -1 for an item that is not there, which is the case after the submenu was
    // emptied.
    if (GetMenuState(submenu, item, MF_BYCOMMAND) == UINT(-1)) {
        gVapeModule = HMODULE();
        gVapeItemIndex = index;
        if (!AppendMenuA(submenu, MF_STRING | MF_GRAYED, item, XLT_VAPE_TEXT)) return 1;
    } else if (gVapeModule) {
        return 0;
    }
    char joined[APP_PATH_MAX];
    pathJoin(joined, gProgramDir, VAPE_LIBRARY);
    const std::string library = sysLibraryFileName(joined);
    // A library that is not installed is no error: the item just stays grey, without a message.
    if (!xltFileExists(library.c_str())) return 1;
    gVapeModule = LoadLibraryA(library.c_str());
    if (!gVapeModule) {
        xltWarnPath("Error occurred in loading library '%s'.", library.c_str());
        return 1;
    }
    // Ordinal 1 is the function xltRunVapeTranslation calls; it is checked here so that the item
    // is not enabled without it.
    if (!GetProcAddress(gVapeModule, MAKEINTRESOURCEA(1))) {
        xltWarnPath("Error occurred in loading library function '%s'.", library.c_str());
        xltFreeModule();
        return 1;
    }
    // Its destructor closes the note on every return below.
    VapeNote note;
    auto init = reinterpret_cast<VapeInitFn>(GetProcAddress(gVapeModule, MAKEINTRESOURCEA(411)));
    if (!init) {
        xltWarnPath("Error occurred in loading library function '%s'.", library.c_str());
        xltFreeModule();
        return 1;
    }
    int32_t first = 0, second = 0;
    if (init(&first, &second) != 0) {
        xltFreeModule();
        return 1;
    }
    EnableMenuItem(submenu, item, MF_BYCOMMAND | MF_ENABLED);
    uiEnableMenuItem(gMainWnd, item, 0);
    return 0;
}

void xltRunVapeTranslation()
{
    if (!gVapeModule) return;
    auto translate = reinterpret_cast<VapeTranslateFn>(GetProcAddress(gVapeModule, MAKEINTRESOURCEA(1)));
    if (!translate) return;
    bool called = false;
    int32_t last = 0;
    std::set<std::string> written;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        LayerEntry &l = gLayerTable[i];
        // Only layers that are loaded, shown and still have their file are translated.
        if (!l.path[0] || !l.library || !l.shown || !xltFileExists(l.path)) continue;
        char name[APP_PATH_MAX], out[APP_PATH_MAX];
        pathSplit(l.path, nullptr, name);
        pathJoin(out, appGetOutputDir(), name);
        // A layer file top.gbr becomes top.pho in the output directory, so layers of the same name
        // from different directories would meet there.
        pathReplaceExt(out, out, ".pho");
        // The library writes <layer>.pho: never over a layer's own file, nor over what an
        // earlier layer of the same file name wrote in this run.
        const char *why = nullptr;
        if (lyrIsInputFile(out)) why = "would replace the file of a layer";
        else if (!written.insert(out).second) why = "was written by an earlier layer of the same file name";
        if (why) {
            char text[2 * APP_PATH_MAX + 96];
            std::snprintf(text, sizeof text, "The layer %s is not translated: its output %s %s.", l.path, out,
                          why);
            MessageBoxA(gMainWnd, text, "VAPE Translation", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        // The closing null is not part of the count of 6 passed along.
        const char *argv[] = {"-apt", gAptPath, l.path, "-out", out, "-x", nullptr};
        last = translate(6, argv);
        called = true;
        // This result is not a failure: the layer's loaded data is dropped, the layer is marked
        // for loading, and the run goes on with the next one.
        if (last == VAPE_NEEDS_LOAD) {
            l.needsLoad = 1;
            if (l.library && l.topStructure == 1) ldbFreeLibrary(l.library);
            l.library = HGLOBAL();
            l.topStructure = 0;
        } else if (last != 0) {
            MessageBoxA(gMainWnd, "Translation Terminated", "VAPE Translation Error", MB_OK | MB_ICONERROR);
            break;
        }
    }
    // Only -1 skips the reload. Another error stops the loop, but layers translated before it may
    // have changed, so the tables are read again.
    if (!called || last == -1) return;
    // The old aperture database is closed and its handle reset before the table is loaded anew,
    // and the layers are loaded after the apertures.
    if (gAptDb >= 0) kdbClose(gAptDb);
    gAptDb = -1;
    gAptFileChanged = 1;
    aptLoadTable(gMainWnd, gSettingsIniPath);
    ldrLoadAllLayers(gAppInstance, gMainWnd);
}

void xltFreeVapeTranslator()
{
    if (gVapeModule) xltFreeModule();
}

// Returns true for a command of this module even when nothing could be run, so the caller does not
// look further.
bool xltCommand(HINSTANCE instance, HWND window, UINT command)
{
    if (command == 616) {
        xltRunGbrToDxf(instance, window);
        return true;
    }
    if (command == 617) return true;
    if (command < APP_CMD_XLT_FIRST || command > APP_CMD_VAPE) return false;
    // The library's item carries the number after the last key, so it must be caught before the
    // command is taken for an Xtrans entry.
    if (command == APP_CMD_VAPE || command == APP_CMD_XLT_FIRST + UINT(gXtransCount)) {
        if (gVapeModule) xltRunVapeTranslation();
        return true;
    }
    char value[XLT_ENTRY_MAX];
    xltReadKey(int(command - APP_CMD_XLT_FIRST), value, sizeof value);
    const char *comma = std::strchr(value, ',');
    // An entry of menu text alone names no program, so choosing it does nothing.
    if (!comma) return true;
    appCopy(gXltEntry, sizeof gXltEntry, comma + 1);
    xltRunTranslator(instance, window);
    return true;
}
