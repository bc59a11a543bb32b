// Gateways to the import library (plovenk) and the concatenation library (molvek). Owns the
// shared argument block of the import calls and the two concatenation lists (shown layers,
// export). Libraries are opened by absolute path in the program directory for one call and
// unloaded afterwards; names read from jobs or settings must be bare file names there.
#include "viewer/data/import_gateway.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/win/messagebox.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

// Runs entry points of two shared libraries that are loaded for a call and released after it. For
// imports, the job's settings and paths are gathered into the shared argument block, whose
// pointers are handed to an export chosen by ordinal. For concatenation, a temporary list file is
// opened with the output path as its first line, input paths are added, and running it closes the
// file, passes its name to the library and deletes it. The calls must come in the order open, add,
// run; adding or running without an open list returns 0.
ImportDllArgs gImportDllArgs;

namespace {

// These signatures must match the library's exports by hand. GetProcAddress yields an untyped
// address, so the compiler cannot notice a wrong parameter list.
typedef int32_t (*ImpInitFn)(const char *programStem, const char *settingsPath);
typedef int32_t (*ImpImportFn)(int32_t window, char *a1, char *a2, char *a3, char *a4);
typedef int32_t (*ImpFiveFn)(int32_t window, char *a1, char *a2, char *a3, char *a4, char *a5);
typedef int32_t (*CatMainFn)(int32_t window, int32_t argc, char **argv);

// One concatenation list: its file and, while open, its stream.
struct CatList {
    // The path stays valid after the stream is closed, because the file is still to be read and
    // deleted by that name. A non-null stream is what marks a list as open.
    char path[260];
    FileStream *stream;
};
CatList gCatList = {{0}, nullptr};
CatList gCatExpList = {{0}, nullptr};

// The program directory as an absolute path (gProgramDir when it is one).
std::string impProgramDirectory()
{
    // A relative gProgramDir is not used, since it would depend on the current directory.
    if (gProgramDir && gProgramDir[0] == '/') return gProgramDir;
    return sysProgramDirectory();
}

// Absolute file name of a sibling library ("x.dll" names the shared object x.so).
std::string impLibraryPath(const char *name)
{
    char joined[260];
    pathJoin(joined, impProgramDirectory().c_str(), name);
    return sysLibraryFileName(joined);
}

void impLoadFailed(const char *format, const std::string &library)
{
    char text[600];
    std::snprintf(text, sizeof text, format, library.c_str());
    MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
}

constexpr const char *IMP_LOAD_TEXT = "Error occurred in loading library '%s'.";
constexpr const char *IMP_FUNCTION_TEXT = "Error occurred in loading function in library '%s'.";

// Returns 0 for a closed list as well as for a refused line. The list itself is left as it was, so
// the caller must decide whether to give it up.
int catAddLineTo(CatList *list, const char *path)
{
    if (!list->stream) return 0;
    // A cut path would name another file: a line that does not fit is refused.
    if (!path || std::strlen(path) > size_t(CAT_LINE_MAX)) return 0;
    std::string line = std::string(path) + "\r\n";
    return fsWriteString(list->stream, line.c_str()) >= 0 ? 1 : 0;
}

// Drops an open list together with its file; does nothing when none is open, so it can be called
// before every open.
void catDiscard(CatList *list)
{
    if (!list->stream) return;
    fsClose(list->stream);
    list->stream = nullptr;
    DeleteFileA(list->path);
}

int catOpen(CatList *list, const char *output)
{
    // A list that was opened but never run would otherwise leave its stream and temporary file
    // behind.
    catDiscard(list);
    if (!pathCreateTempFile(list->path)) return 0;
    list->stream = fsOpen(list->path, "w");
    if (!list->stream) {
        DeleteFileA(list->path);
        return 0;
    }
    // The output name has to be the first line, ahead of the inputs. If it is refused the list is
    // useless and is dropped at once.
    if (!catAddLineTo(list, output)) {
        catDiscard(list);
        return 0;
    }
    return 1;
}

}  // namespace

// ---- Names -------------------------------------------------------------------------------
bool impIsBareName(const char *name)
{
    // Both kinds of slash are refused whatever the platform: "film.fmt" passes, "../film.fmt" and
    // "sub\film.fmt" do not.
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\')) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// On failure out is left untouched, so callers must test the result before using it.
int impProgramFilePath(const char *name, char *out, size_t outSize)
{
    if (!impIsBareName(name)) return 0;
    std::string dir = impProgramDirectory();
    std::string path = dir.empty() ? std::string(name) : dir + "/" + name;
    // The length excludes the terminating NUL, so 259 characters are the most that pass; a longer
    // path is refused and never cut.
    if (path.size() >= outSize || path.size() >= 260) return 0;
    std::snprintf(out, outSize, "%s", path.c_str());
    return 1;
}

// ---- plovenk -----------------------------------------------------------------------------
int32_t impCallImportDll(HWND window, ImportDllArgs *args, int which)
{
    std::string library = impLibraryPath(IMP_LIBRARY_NAME);
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
        impLoadFailed(IMP_LOAD_TEXT, library);
        return IMP_RESULT_UNAVAILABLE;
    }
    // Stays the result when an export is missing, so that case looks the same to the caller as a
    // library that did not load.
    int32_t result = IMP_RESULT_UNAVAILABLE;
    auto init = reinterpret_cast<ImpInitFn>(GetProcAddress(module, MAKEINTRESOURCEA(IMP_EXPORT_INIT)));
    FARPROC entry = nullptr;
    // Any other number runs just the initialisation and returns its result.
    bool wanted = which == IMP_EXPORT_IMPORT || which == IMP_EXPORT_FILMS || which == IMP_EXPORT_GERBER;
    if (init && wanted) entry = GetProcAddress(module, MAKEINTRESOURCEA(which));
    if (!init || (wanted && !entry)) {
        impLoadFailed(IMP_FUNCTION_TEXT, library);
    } else {
        // Initialisation goes before the entry point. Its result is overwritten when an entry
        // follows and does not stop that call.
        result = init("velto", gSettingsIniPath);
        int32_t owner = int32_t(window.id);
        char **t = args->text;
        // The import export takes four texts, the other two take five, hence the separate casts.
        if (which == IMP_EXPORT_IMPORT) {
            result = reinterpret_cast<ImpImportFn>(entry)(owner, t[0], t[1], t[2], t[3]);
        } else if (wanted) {
            result = reinterpret_cast<ImpFiveFn>(entry)(owner, t[0], t[1], t[2], t[3], t[4]);
        }
    }
    FreeLibrary(module);
    return result;
}

// Returns 1 once the films call has been attempted, whatever its result, and 0 when a step before
// it stops the work. The module loaded here is held until the end; the nested call loads and frees
// its own reference.
int impViewJobFilms()
{
    std::string library = impLibraryPath(IMP_LIBRARY_NAME);
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
        impLoadFailed(IMP_LOAD_TEXT, library);
        return 0;
    }
    if (!GetProcAddress(module, MAKEINTRESOURCEA(IMP_EXPORT_FILMS))) {
        impLoadFailed(IMP_FUNCTION_TEXT, library);
        FreeLibrary(module);
        return 0;
    }
    char viewFilm[IMP_VIEWFILM_MAX + 1] = "";
    GetPrivateProfileStringA("General", "viewfilm", "", viewFilm, sizeof viewFilm, gJobPath);
    // The second character decides: "YN" goes on, while "N" alone or an empty setting ends here.
    if (viewFilm[0] == 0 || viewFilm[1] != 'N') {
        FreeLibrary(module);
        return 0;
    }
    char filmFmt[IMP_FILMFMT_MAX + 1] = "";
    GetPrivateProfileStringA("General", "filmfmt", "", filmFmt, sizeof filmFmt, gJobPath);
    appPoexOffForFile(filmFmt, APP_POEX_FLAG_CTLNAME);
    char control[260];
    if (!impProgramFilePath(filmFmt, control, sizeof control)) {
        // A job names a file of the program directory here, never a path of its own.
        std::string text = std::string("The film format file '") + filmFmt + "' of " + gJobPath +
                           " is not a file name in the program directory.";
        MessageBoxA(nullptr, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        FreeLibrary(module);
        return 0;
    }
    char gbrFormat[IMP_GBRFORMAT_MAX + 1] = "";
    GetPrivateProfileStringA("General", "gbrformat", "", gbrFormat, sizeof gbrFormat, gJobPath);
    std::string programDir = impProgramDirectory();
    // The argument block takes writable char pointers, so the directory is copied into a buffer
    // with its own NUL.
    std::vector<char> dirText(programDir.begin(), programDir.end());
    dirText.push_back(0);
    // The block borrows these buffers, so control and dirText must stay alive until the call below
    // has returned.
    gImportDllArgs.text[0] = control;
    gImportDllArgs.text[1] = dirText.data();
    gImportDllArgs.text[2] = gWorkDir;
    gImportDllArgs.text[3] = gImportAptPath;
    gImportDllArgs.text[4] = gJobPath;
    int32_t result = impCallImportDll(gFrameWnd, &gImportDllArgs, IMP_EXPORT_FILMS);
    // An absent gbrformat reads as empty and therefore counts as different from RS274D.
    if (result == 0 && std::strcmp(gbrFormat, "RS274D") != 0 && gImportAptPath[0])
        pathReplaceExt(gJobPath, gImportAptPath, ".job");
    FreeLibrary(module);
    return 1;
}

// ---- molvek ------------------------------------------------------------------------------
namespace {

// Reads the last system error, so callers report first and clean up afterwards; deleting the file
// or freeing the library could replace the code.
void catErrorBox(const std::string &library)
{
    char text[257] = "";
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, sizeof text, nullptr))
        std::snprintf(text, sizeof text, "%s", sysDynlibErrorText());
    MessageBoxA(nullptr, text, library.c_str(), MB_OK | MB_ICONERROR);
}

// Uses up the list: on every path after the first test it ends closed with its file deleted, so
// another run needs a new open.
int catRunList(CatList *list)
{
    if (!list->stream) return 0;
    // Closing first gets buffered lines into the file before the library reads it.
    fsClose(list->stream);
    list->stream = nullptr;
    std::string library = impLibraryPath(CAT_LIBRARY_NAME);
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
        catErrorBox(library);
        DeleteFileA(list->path);
        return 0;
    }
    auto entry = reinterpret_cast<CatMainFn>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    if (!entry) {
        catErrorBox(library);
        DeleteFileA(list->path);
        FreeLibrary(module);
        return 0;
    }
    // The entry takes char **, so the strings are copied into writable arrays that live until it
    // returns.
    std::vector<char> libText(library.begin(), library.end());
    libText.push_back(0);
    char unbuffered[] = "-u";
    char listOption[] = "-f";
    // Laid out like the arguments of main: the program name first, a count of 4, and a null after
    // the last one.
    char *argv[5] = {libText.data(), unbuffered, listOption, list->path, nullptr};
    int32_t result = entry(0, 4, argv);
    DeleteFileA(list->path);
    FreeLibrary(module);
    // Turns the library's zero for success into the 1 used by the functions here.
    return result == 0 ? 1 : 0;
}

}  // namespace

int catOpenList(const char *output) { return catOpen(&gCatList, output); }
int catAddLine(const char *path) { return catAddLineTo(&gCatList, path); }
int catRun() { return catRunList(&gCatList); }
int catExpOpenList(const char *output) { return catOpen(&gCatExpList, output); }
int catExpAddLine(const char *path) { return catAddLineTo(&gCatExpList, path); }
int catExpRun() { return catRunList(&gCatExpList); }

// Joins the shown layers in table order. With none shown, the library still runs on a list that
// holds just the output name.
int catVisibleLayers(const char *output)
{
    if (!catOpenList(output)) return 0;
    for (int k = 0; k < MAX_LAYERS; k++) {
        const LayerEntry &entry = gLayerTable[k];
        // Unused slots have an empty path.
        if (!entry.path[0] || !entry.shown) continue;
        // Members and generated entries are parts of another layer's file, never files.
        if (entry.path[0] == '@' || lyrIsGeneratedEntry(entry.path)) continue;
        if (!catAddLine(entry.path)) {
            catDiscard(&gCatList);  // never join a partial list
            return 0;
        }
    }
    return catRun();
}
