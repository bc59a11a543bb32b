// The viewer's entry: command-line words, program directory and debug level, the main
// window class, the first command, the message loop that serves the modeless windows first,
// and the release of everything after the loop.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/color_table.h"
#include "common/dialogs.h"
#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/strings.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/data_window.h"
#include "viewer/app/net_link.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/sr_windows.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"

// Starts the viewer, runs its message loop and unregisters its window classes afterwards.
// appWinMain drives the order: resources first, since the error texts come from the string table,
// then the command-line words, the window classes, the settings, the main window and the first
// command. The settings loader reads gArgv and fills gPlacement, so splitting must come before it
// and window creation after it. The first command is partly posted, so its WM_COMMAND waits until
// the loop runs with the view services installed. The tool-window functions at the end serve as
// paint hooks of the view.
int gArgc = 0;
// One slot more than the word limit, because appSplitWords writes a null pointer after the last
// word.
char *gArgv[APP_MAX_WORDS + 1];
int gDebugLevel = 0;
HACCEL gAccelTable;
HINSTANCE gAppInstance;
int gAppHasPrevInstance = 0;
char gPathEnv[1024] = "";
AppStartOverrides gAppStartOverrides = {nullptr, nullptr};

namespace {

// The gArgv pointers lead into this buffer, so it has to stay allocated and unchanged for as long
// as the words are used.
char gCmdLineCopy[APP_CMDLINE_MAX];
char gProgramDirBuf[APP_PATH_MAX];
char gAppTitle[APP_PATH_MAX];
char gAppClassName[APP_PATH_MAX];

bool suIsBlank(char c) { return c == ' ' || c == '\t'; }

// A missing variable or one that does not fit with its terminator gives an empty text. It is not
// cut, since a shortened path would name another place.
void suEnvInto(const char *name, char *out, size_t size)
{
    const char *v = std::getenv(name);
    if (!v || std::strlen(v) >= size) {
        out[0] = '\0';
        return;
    }
    appCopy(out, size, v);
}

// The windows whose dialog messages the loop serves, in the order they are offered.
int suModelessWindows(HWND *out, int max)
{
    int n = 0;
    auto add = [&](HWND w) {
        if (w && n < max) out[n++] = w;
    };
    add(gProgressDlg.window);
    add(gExtractDlgWnd);
    add(gHiliteAptWnd);
    add(gUndefAptWnd);
    add(gAptMsgWnd);
    add(gSizingDlgWnd);
    add(gDataWindowWnd);
    add(gPolyWinSelWnd);
    add(gSrWinDefWnd);
    return n;
}

// IsDialogMessageA handles Tab, arrows, Enter and Escape for a modeless dialog. True means the
// message has been processed and must not be translated or dispatched again.
bool suDialogMessage(MSG *msg)
{
    HWND windows[16];
    int n = suModelessWindows(windows, 16);
    for (int i = 0; i < n; ++i)
        if (IsWindow(windows[i]) && IsDialogMessageA(windows[i], msg)) return true;
    return false;
}

// The job named on the command line: a bare name that is not in the current directory is
// looked for beside the last job.
void suCompleteJobPath()
{
    char dir[APP_PATH_MAX], name[APP_PATH_MAX], last[APP_PATH_MAX];
    if (pathExists(gJobPath)) {
        // The profile functions look a bare name up in the settings directory: the job is
        // named by its full path from here on.
        char full[APP_PATH_MAX];
        DWORD n = GetFullPathNameA(gJobPath, sizeof full, full, nullptr);
        // GetFullPathNameA returns the needed size when the buffer is too small, so n must be
        // below the size. On failure or excess length the job keeps the name it was given.
        if (n > 0 && n < sizeof full) appCopy(gJobPath, sizeof gJobPath, full);
        return;
    }
    pathSplit(gJobPath, dir, name);
    // A name with a directory part says where the job should be, so it is not redirected to
    // another place.
    if (dir[0]) return;
    appGetSetting("LastJob", "", last, sizeof last);
    if (!last[0]) return;
    pathSplit(last, dir, nullptr);
    char joined[APP_PATH_MAX * 2];
    pathJoin(joined, dir, name);
    // With LastJob "/jobs/a/old.job" and the word "new.job" the job becomes "/jobs/a/new.job".
    // Whether that file exists is not checked here, and a path too long for gJobPath leaves the
    // bare name.
    if (std::strlen(joined) < sizeof gJobPath) appCopy(gJobPath, sizeof gJobPath, joined);
}

void suFirstCommand(HWND wnd)
{
    // A refused file had its message: when no other file was named, no other job and no
    // file dialog take its place.
    if (gOptFileRefused && gGerberFileCount == 0) return;
    if (gJobPath[0]) {
        suCompleteJobPath();
        impViewJobFilms();
        PostMessageA(wnd, WM_COMMAND, APP_CMD_DISPLAY, 0);
    } else {
        // The last job's path goes into gJobPath before the open command is posted; it stays empty
        // when no LastJob is saved.
        appGetSetting("LastJob", "", gJobPath, sizeof gJobPath);
        PostMessageA(wnd, WM_COMMAND, APP_CMD_OPEN, 0);
    }
}

// The boxes are modal, so start-up waits for each one. They appear before the settings are loaded,
// which means gWorkDir still shows the value from the environment.
void suShowDebugBoxes(const char *cmdLine)
{
    char caption[32];
    MessageBoxA(HWND(), gPathEnv, "PATH", MB_OK | MB_ICONINFORMATION);
    MessageBoxA(HWND(), gProgramDir, "FPath", MB_OK | MB_ICONINFORMATION);
    MessageBoxA(HWND(), gWorkDir, "TMPDIR", MB_OK | MB_ICONINFORMATION);
    std::snprintf(caption, sizeof caption, "ARGC=%d", gArgc);
    MessageBoxA(HWND(), cmdLine ? cmdLine : "", caption, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// Cuts words by writing terminators into text itself. Quotes group blanks and are dropped, but a
// quote inside an unquoted word is kept. The array needs max + 1 entries for the closing null.
int appSplitWords(char *text, char **words, int max)
{
    int n = 0;
    char *p = text;
    if (p[0] == '"' && p[1] == '"') {
        // A first word in doubled quotes ends at the next quote; scanning resumes two
        // characters after it.
        char *start = p + 2;
        char *q = std::strchr(start, '"');
        words[n++] = start;
        if (q) {
            *q = '\0';
            // For ""/opt/my app/v"" a.job the first word is /opt/my app/v, and the skip of two
            // passes the second closing quote. With a single closing quote it passes the blank
            // instead. At the end of the text it moves by one, so as not to step over the
            // terminator.
            p = q[1] ? q + 2 : q + 1;
        } else {
            p = start + std::strlen(start);
        }
    }
    while (n < max) {
        while (suIsBlank(*p)) ++p;
        if (!*p) break;
        char *end;
        if (*p == '"') {
            words[n++] = ++p;
            end = std::strchr(p, '"');
        } else {
            words[n++] = p;
            end = p;
            while (*end && !suIsBlank(*end)) ++end;
        }
        // The word reaches the end of the text, or its closing quote is missing. It is already
        // terminated, and no further word can follow.
        if (!end || !*end) break;
        *end = '\0';
        p = end + 1;
    }
    words[n] = nullptr;
    return n;
}

// A nonzero result is also the string-table id of the message that appWinMain shows. The title is
// loaded first because that message box uses it as caption. The cmdLine argument serves the debug
// boxes alone; the words come from the full command line, program name included.
int appParseCommandLine(HINSTANCE instance, HINSTANCE, const char *cmdLine)
{
    LoadStringA(instance, APP_IDS_TITLE, gAppTitle, sizeof gAppTitle);
    LoadStringA(instance, APP_IDS_CLASS, gAppClassName, sizeof gAppClassName);
    char module[APP_PATH_MAX];
    if (gAppStartOverrides.moduleFile) appCopy(module, sizeof module, gAppStartOverrides.moduleFile);
    else if (GetModuleFileNameA(HMODULE(), module, sizeof module) == 0) return APP_IDS_FILE_NOT_FOUND;
    char name[64];
    LoadStringA(instance, APP_IDS_TMPDIR_ENV, name, sizeof name);
    suEnvInto(name, gWorkDir, sizeof gWorkDir);
    LoadStringA(instance, APP_IDS_PATH_ENV, name, sizeof name);
    suEnvInto(name, gPathEnv, sizeof gPathEnv);

    appCopy(gCmdLineCopy, sizeof gCmdLineCopy,
            gAppStartOverrides.commandLine ? gAppStartOverrides.commandLine : GetCommandLineA());
    gArgc = appSplitWords(gCmdLineCopy, gArgv, APP_MAX_WORDS);

    // The program directory is taken from the module path, so a bare file name without a slash
    // cannot supply it.
    if (!std::strchr(module, '/')) return APP_IDS_FILE_NOT_FOUND;
    pathSplit(module, gProgramDirBuf, nullptr);
    gProgramDir = gProgramDirBuf;

    gDebugLevel = 0;
    for (int i = 1; i < gArgc; ++i) {
        if (std::strncmp(gArgv[i], "-dbg", 4) == 0) {
            char c = gArgv[i][4];
            // "-dbg" and "-dbg0" give level 1, "-dbg3" gives 3, and "-dbg12" gives 1 since one
            // digit is read. The first such word decides. Any nonzero level also makes
            // appDeleteWorkDir keep the work directories.
            gDebugLevel = (c >= '1' && c <= '9') ? c - '0' : 1;
            break;
        }
    }
    if (gDebugLevel > 1) suShowDebugBoxes(cmdLine);
    return 0;
}

int appRegisterMainClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.style = CS_BYTEALIGNWINDOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = appMainWndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, APP_CLASS_NAME);
    wc.hCursor = LoadCursorA(HINSTANCE(), IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = APP_CLASS_NAME;
    return RegisterClassA(&wc) ? 0 : -1;
}

void appUnregisterMainClass(HINSTANCE instance) { UnregisterClassA(APP_CLASS_NAME, instance); }

int appWinMain(HINSTANCE instance, HINSTANCE prevInstance, const char *cmdLine, int)
{
    if (!winInitDisplay()) {
        std::fprintf(stderr, "velto: no display (set DISPLAY, or VELTO_DISPLAY=headless)\n");
        return 1;
    }
    gAppInstance = instance;
    gAppHasPrevInstance = prevInstance ? 1 : 0;
    appRegisterResources(instance);
    appInstallServices();

    // 1, 2. Command line.
    dlgSetMultiSelectMax(1024);
    int rc = appParseCommandLine(instance, prevInstance, cmdLine);
    if (rc) {
        char text[APP_HINT_MAX];
        LoadStringA(instance, UINT(rc), text, sizeof text);
        MessageBoxA(HWND(), text, gAppTitle, MB_OK | MB_ICONWARNING);
        return rc;
    }

    // 3. Classes.
    if (!prevInstance) {
        // Both classes must be registered or neither: when the view class fails, the main class is
        // taken back before leaving.
        int failed = appRegisterMainClass(instance);
        if (!failed && viewRegisterClass(instance) != 0) {
            appUnregisterMainClass(instance);
            failed = 1;
        }
        if (failed) {
            char text[APP_HINT_MAX];
            LoadStringA(instance, APP_IDS_REGISTER_FAILED, text, sizeof text);
            MessageBoxA(HWND(), text, nullptr, MB_OK | MB_ICONWARNING);
            return -1;
        }
    }

    // 4, 5. Colours and settings.
    gdiInitColours();
    clrInitTable();
    appLoadSettings(&gPlacement);

    // 6. The main window.
    char caption[APP_PATH_MAX];
    LoadStringA(instance, APP_IDS_CAPTION, caption, sizeof caption);
    HMENU menu = LoadMenuA(instance, gAppClassName);
    HWND wnd = CreateWindowExA(0, APP_CLASS_NAME, caption, WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW,
                               gPlacement.x, gPlacement.y, gPlacement.cx, gPlacement.cy, HWND(), menu,
                               instance, nullptr);
    // Stays 0 when creation returned a handle but the window is already gone, in which case the
    // loop is skipped and the unloading below still runs.
    int exitCode = 0;
    if (!wnd) {
        appWarnStringId(instance, APP_IDS_CREATE_FAILED);
        // A window that was created owns its menu and destroys it with itself. Here no window took
        // it over.
        if (menu) DestroyMenu(menu);
        exitCode = 1;
    } else if (IsWindow(wnd)) {
        gFrameWnd = wnd;
        // 7. Accelerators.
        gAccelTable = LoadAcceleratorsA(instance, gAppTitle);
        // 8. The first command.
        suFirstCommand(wnd);
        // 9. To the front.
        HWND fg = GetForegroundWindow();
        DWORD fgThread = fg ? GetWindowThreadProcessId(fg, nullptr) : 0;
        DWORD ownThread = GetWindowThreadProcessId(wnd, nullptr);
        // Windows restricts which thread may change the foreground window. Sharing the input state
        // with the current foreground thread for the duration of the call helps it succeed; the
        // link is undone right afterwards.
        if (fgThread && fgThread != ownThread) AttachThreadInput(fgThread, ownThread, TRUE);
        SetForegroundWindow(wnd);
        if (fgThread && fgThread != ownThread) AttachThreadInput(fgThread, ownThread, FALSE);
        ShowWindow(wnd, gPlacement.showCmd);
        UpdateWindow(wnd);
        BringWindowToTop(wnd);
        // 10. View services.
        panInstall();
        drawAllocBuffers();
        // The view calls these around a full paint.
        gViewHooks.beforePaint = appHideToolWindows;
        gViewHooks.afterPaint = appShowToolWindows;
        winReset();

        // 11. The loop.
        MSG msg;
        // GetMessageA returns 0 for WM_QUIT and -1 on error, so the test for a positive value ends
        // the loop in both cases.
        while (GetMessageA(&msg, HWND(), 0, 0) > 0) {
            // Dialogs come before the accelerators, so that a key typed in a tool window is not
            // taken as a menu shortcut of the main window.
            if (suDialogMessage(&msg)) continue;
            if (gAccelTable && gMainWnd && TranslateAcceleratorA(gMainWnd, gAccelTable, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        exitCode = int(msg.wParam);
    }

    // 12. Unloading.
    drawFreeBuffers();
    if (gNetHost[0]) netDisconnect();
    if (!prevInstance) {
        viewUnregisterClass(instance);
        appUnregisterMainClass(instance);
    }
    return exitCode;
}

// The string id selects the caption; the message itself is the text passed in.
int appWarnTextTitled(HINSTANCE instance, UINT stringId, const char *text)
{
    char caption[APP_HINT_MAX];
    LoadStringA(instance, stringId, caption, sizeof caption);
    return MessageBoxA(HWND(), text, caption, MB_OK | MB_ICONWARNING);
}

// Returns IDYES, IDNO or IDCANCEL, with the current document's name as the caption.
int appAskSaveEdit(HINSTANCE instance, HWND owner)
{
    char text[APP_HINT_MAX];
    LoadStringA(instance, APP_IDS_SAVE_EDIT, text, sizeof text);
    return MessageBoxA(owner, text, gCurrentDocName, MB_YESNOCANCEL | MB_ICONQUESTION);
}

void appEditorLowMemory(HWND owner) { dlgLowMemoryWarning(owner, "Editor cannot load the file."); }

// ShowWindow is called only when the visibility differs, which spares needless repaints and
// activation. The handle test covers windows that were never opened or have been destroyed.
void appShowWindowIfNeeded(HWND wnd, int show)
{
    if (!wnd || !IsWindow(wnd)) return;
    bool visible = IsWindowVisible(wnd) != 0;
    if (visible != (show != 0)) ShowWindow(wnd, show ? SW_SHOW : SW_HIDE);
}

void appSetToolWindowsShown(int show)
{
    appShowWindowIfNeeded(gSizingDlgWnd, show);
    appShowWindowIfNeeded(gDataWindowWnd, show);
    // While a net host is set, this window's visibility is left as it is.
    if (!gNetHost[0]) appShowWindowIfNeeded(gPolyWinSelWnd, show);
    appShowWindowIfNeeded(gSrWinDefWnd, show);
}

int appHideToolWindows(HWND, HDC)
{
    appSetToolWindowsShown(0);
    return 0;
}

int appShowToolWindows(HWND, HDC)
{
    appSetToolWindowsShown(1);
    // Showing the tool windows with SW_SHOW can activate them, so the keyboard focus is given back
    // to the view.
    if (gViewHwnd) SetFocus(gViewHwnd);
    return 0;
}
