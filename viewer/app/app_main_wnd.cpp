// The main window's procedure: creation and shutdown, the dispatch of the job and file
// commands after the view has seen them, the menu state that follows the job, the recent-job
// ring of the File menu, the caption, and the colour chooser.
#include "viewer/app/app_main_wnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "common/dialogs.h"
#include "common/file_dialogs.h"
#include "common/filestream.h"
#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"
#include "platform/sys/strings.h"
#include "platform/win/commdlg.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_about.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_seams.h"
#include "viewer/app/translators.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/data_window.h"
#include "viewer/app/gerber_settings.h"
#include "viewer/app/net_link.h"
#include "viewer/app/tbar_window_mode.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_dialog.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"
#include "viewer/data/open_gerber.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/sr_windows.h"
#include "viewer/display/view_coords.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"

// Null before mwCreate and again after mwDestroy, hence the test before each use.
HMENU gMainMenu;
// Null makes the next Open ask the user; otherwise it names the job that Open takes without
// asking. The assignments here point it at gPendingOpenBuf, and mwOpen sets it back to null on
// each way out.
char *gPendingOpenPath = nullptr;
// Aperture file for the next Display. mwOpen and mwImport leave it here, and mwDisplay moves it to
// gAptPath and blanks it, so that it serves one load.
char gPendingAptPath[APP_PATH_MAX] = "";
char gRecentJobs[APP_RECENT_COUNT][APP_PATH_MAX];
// Index of the slot the next path is written to. The newest entry is the slot after it, and the
// oldest is this slot itself.
int gRecentHead = 0;
// Number of File menu items before the recent jobs and their separator. appAddRecentFile deletes
// what lies beyond it.
int gFileMenuBaseCount = 0;
char gOpenDlgPath[APP_PATH_MAX] = "";
// Two corners as x, y, x, y, filled by appParseZoomWindow and used by mwZoomIfGiven.
int32_t gZoomRect[4];
char gCaptionText[APP_PATH_MAX] = "";
char gWexholmPath[APP_PATH_MAX] = "";
char gPellixPath[APP_PATH_MAX] = "";

namespace {

// Positions in the menu bar counted from zero, not ids: a menu inserted before one of them shifts
// it.
constexpr int MENU_FILE = 0;
constexpr int MENU_TOOLS = 3;
// A path of this length or more is shortened in the menu to at most its last RECENT_TAIL
// characters.
constexpr int RECENT_SHORTEN_AT = 33;
constexpr int RECENT_TAIL = 28;

char gPendingOpenBuf[APP_PATH_MAX];
HHOOK gHelpHook;
bool gNoHelpSaid;  // the box that says there is no help was shown in this run
// The custom colours of the colour chooser. Being static, they last from one call to the next
// within a run.
COLORREF gCustomColours[16];

// Commands that need a loaded job.
const UINT JOB_COMMANDS[] = {156,  114,  115, 113, 628, 629, 603, 604, 8203, 8204, 8206, 8207,
                             8208, 8211, 262, 611, 616, 617, 619, 620, 621,  622,  8264, 809};

void mwCaptionString(HWND wnd, UINT id)
{
    char text[APP_PATH_MAX];
    LoadStringA(gAppInstance, id, text, sizeof text);
    SetWindowTextA(wnd, text);
}

// mwPost returns at once and the command runs from the queue, after the current handler. mwSend
// returns after the command has run, so callers that read a result from the globals need mwSend.
void mwPost(HWND wnd, UINT command, LPARAM lParam = 0) { PostMessageA(wnd, WM_COMMAND, command, lParam); }
LRESULT mwSend(HWND wnd, UINT command, LPARAM lParam = 0)
{
    return SendMessageA(wnd, WM_COMMAND, command, lParam);
}

HMENU mwFileMenu(HWND wnd)
{
    // A null result is allowed: appAddRecentFile then updates the ring and leaves the menu alone.
    HMENU bar = GetMenu(wnd);
    return bar ? GetSubMenu(bar, MENU_FILE) : HMENU();
}

// A bare aperture file name of a job lies beside the job, as its layer files do.
void mwBesideJob(char *path, size_t size)
{
    char dir[APP_PATH_MAX];
    pathSplit(path, dir, nullptr);
    // An empty path, one that has a directory, or a job without a known directory leaves the path
    // as it is.
    if (!path[0] || dir[0] || !gJobDir[0]) return;
    char joined[APP_PATH_MAX * 2];
    pathJoin(joined, gJobDir, path);
    // A joined path that does not fit is dropped whole, because a cut one would name another file.
    if (std::strlen(joined) < size) appCopy(path, size, joined);
}

// Leaves the loaded job (command 113 asks); true when no job is loaded afterwards.
bool mwLeaveJob(HWND wnd)
{
    if (!gJobLoaded) return true;
    // lParam 0 makes the command ask first. SendMessage returns after the answer, and a No shows
    // in gJobLoaded being still set.
    mwSend(wnd, APP_CMD_LEAVE_JOB, 0);
    return !gJobLoaded;
}

// The contrast colour of palette slot 10: white on a black background, else black.
COLORREF mwContrast(COLORREF background)
{
    return background == gPalette.colours[1] ? gPalette.colours[0] : gPalette.colours[1];
}

}  // namespace

// Sets the background, contrast and error colours in slots 8, 10 and 9. gBackgroundColor and
// gErrorColor must be set before, as mwReadColours does. It stops at the first failure, and slots
// set before that keep their new colour.
bool appSetPaletteSlots()
{
    gContrastColor = mwContrast(gBackgroundColor);
    if (!gdiSetSlotColour(8, gBackgroundColor)) return false;
    if (!gdiSetSlotColour(10, gContrastColor)) return false;
    if (!gdiSetSlotColour(9, gErrorColor)) return false;
    return true;
}

namespace {

// The settings hold colours as decimal "r,g,b" text; a missing entry gives light grey for the
// background and red for errors.
void mwReadColours()
{
    char buf[64];
    appGetSetting("VUBKGND", "192,192,192", buf, sizeof buf);
    gBackgroundColor = appParseRgb(buf);
    appGetSetting("VUERR", "255,0,0", buf, sizeof buf);
    gErrorColor = appParseRgb(buf);
}

// Runs on WM_CREATE and builds up the state in a fixed order: menus, then the aperture windows and
// the view, then the colours, then the data model. A failure of the windows, the view or the
// colours is reported and followed by WM_DESTROY, which runs mwDestroy and so ends the message
// loop.
LRESULT mwCreate(HWND wnd)
{
    // 1, 2.
    gMainWnd = wnd;
    gPendingOpenPath = nullptr;
    appResetRecentFiles();
    gMainMenu = GetMenu(wnd);
    gHelpContext = APP_HELP_MAIN;
    gNoHelpSaid = false;
    // 3. Check marks.
    if (gMainMenu) {
        CheckMenuItem(gMainMenu, APP_CMD_HISTORY, MF_BYCOMMAND | (gHistoryOn ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(gMainMenu, APP_CMD_TOOL_BAR, MF_BYCOMMAND | (gToolBarOn ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(gMainMenu, APP_CMD_STATUS_BAR,
                      MF_BYCOMMAND | (gStatusBarOn ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(gMainMenu, APP_CMD_PLOT_SEPARATELY,
                      MF_BYCOMMAND | (gLyrPltOn ? MF_CHECKED : MF_UNCHECKED));
    }
    // 4. Poex check.
    appSetPoexCheckMode(gPoexCheckBits == 129 ? 2 : gPoexCheckBits == 128 ? 1 : 0);
    // 5. The aperture generator.
    pathJoinExe(gWexholmPath, gProgramDir, "wexholm");
    // The last argument is 1 to disable the item and 0 to enable it, as in the other calls of
    // uiEnableMenuItem.
    if (!pathExists(gWexholmPath)) uiEnableMenuItem(wnd, APP_CMD_APT_GENERATOR, 1);
    // 6. Translators, the File menu's base count and the display mode.
    if (gMainMenu) xltBuildTranslatorMenu(gAppInstance, GetSubMenu(gMainMenu, MENU_TOOLS));
    HMENU file = mwFileMenu(wnd);
    // The import entries must be in the menu before it is counted. Counted earlier, they would lie
    // beyond the base and the first recent job would delete them.
    if (file) appBuildImportMenu(file);
    gFileMenuBaseCount = file ? GetMenuItemCount(file) : 0;
    appLoadDisplayModeMenu();
    // 7. Modeless aperture windows and the view.
    if (aptWinCreateAll(gAppInstance, wnd) != 0) {
        appWarnStringId(gAppInstance, APP_IDS_CREATE_FAILED);
        SendMessageA(wnd, WM_DESTROY, 0, 0);
        return 0;
    }
    if (!viewCreate(gAppInstance, wnd)) {
        appWarnStringId(gAppInstance, APP_IDS_CREATE_FAILED);
        SendMessageA(wnd, WM_DESTROY, 0, 0);
        return 0;
    }
    // 8. Colours.
    mwReadColours();
    // The view exists by now, so it is taken down before the window's own shutdown; the two
    // failures above have no view to remove.
    if (!appSetPaletteSlots()) {
        viewDestroy();
        appWarnStringId(gAppInstance, APP_IDS_CREATE_FAILED);
        SendMessageA(wnd, WM_DESTROY, 0, 0);
        return 0;
    }
    // 9. Data model and display state.
    ldbInit();
    gbrResetSettings();
    aptClearTables();
    gFillMode = 1;
    ovlClearSlots();
    viewReadExtractSettings();
    // No job is loaded yet, so the commands that need one start disabled.
    appEnableJobMenus(wnd, 0);
    // 10. F1 in dialogs and menus; to the front; the window-mode tool bar.
    gHelpHook = SetWindowsHookExA(WH_MSGFILTER, appHelpHookProc, HINSTANCE(), 0);
    SetForegroundWindow(wnd);
    tbarSetupWindowMode(gAppInstance, wnd);
    return 0;
}

// Shuts down in order: the job, the progress box, the settings, the view, the data, the aperture
// file and last the window, whose WM_DESTROY leads to mwDestroy.
void mwClose(HWND wnd)
{
    // lParam 1 leaves the job without the question, so closing cannot be refused here.
    if (gJobLoaded) mwSend(wnd, APP_CMD_LEAVE_JOB, 1);
    if (gProgressDlg.window) dlgProgressClose(&gProgressDlg);
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    // The placement and the settings are taken while the window and the view still exist; some
    // settings live in the view's own variables.
    GetWindowPlacement(wnd, &wp);
    appSaveSettings(&wp);
    viewDestroy();
    ldbFreeAll();
    // The aperture store goes with the run.
    aptFreeTables();
    if (gAptFileState) {
        // The handle and the state flag are reset together, because gAptFileState is what the
        // other methods test to see whether an aperture file is open.
        kdbClose(gAptDb);
        gAptDb = -1;
        gAptFileState = 0;
    }
    DestroyWindow(wnd);
}

void mwDestroy()
{
    xltFreeVapeTranslator();
    appDeleteWorkDir();
    if (gHelpHook) {
        UnhookWindowsHookEx(gHelpHook);
        gHelpHook = HHOOK();
    }
    // gOptQuitMessage is 0 for no message, -1 for the message registered under
    // APP_QUIT_MESSAGE_NAME, or the message number itself. A failed registration gives 0 and so
    // sends nothing.
    int message = gOptQuitMessage;
    if (message == -1) message = int(RegisterWindowMessageA(APP_QUIT_MESSAGE_NAME));
    if (message != 0 && appQuitMessageAllowed(message)) PostMessageA(HWND_BROADCAST, UINT(message), 0, 0);
    // Cleared so that code running after this finds no window: appEnableJobMenusImpl and
    // appHelpHookProc, for example, then do nothing with it.
    gMainWnd = HWND();
    gFrameWnd = HWND();
    gMainMenu = HMENU();
    PostQuitMessage(0);
}

// There is no help viewer on this system: the first request of a run says so, the others
// are not answered again.
void mwNoHelp(HWND wnd)
{
    if (gNoHelpSaid) return;
    gNoHelpSaid = true;
    appSayNotAvailable(wnd, "Help");
}

// Loads the layers of the job; the undefined-D-code window lists what this load found and
// shows itself when there is any.
void mwLoadLayers(HWND wnd)
{
    // The reset is sent and takes effect before the load, while Show is posted and comes after it;
    // the list therefore holds the codes of this load alone.
    appUndefAptCommand(UNDEF_APT_CMD_RESET);
    ldrLoadAllLayers(gAppInstance, wnd);
    appUndefAptCommand(UNDEF_APT_CMD_SHOW);
}

// ---- Open (155) ----------------------------------------------------------------------------
void mwOpen(HWND wnd)
{
    // Without a pending path the files are chosen in opnOpenGerberFiles, starting from
    // veltoshr.job in the work directory. With one, as mwRecent leaves it, that step is skipped
    // and the job is opened directly.
    if (!gPendingOpenPath) {
        pathJoin(gPendingOpenBuf, gWorkDir, "veltoshr.job");
        gPendingOpenPath = gPendingOpenBuf;
        if (!opnOpenGerberFiles(gAppInstance, wnd, gPendingOpenPath)) {
            gPendingOpenPath = nullptr;
            // The command line's files had their one Open: the next one shows the dialog,
            // so that a user told of a missing file can choose another.
            gCmdLineFiles = 0;
            goto after;
        }
        if (gViewHwnd) SetFocus(gViewHwnd);
        // A job chosen in the dialog leaves the dialect unset and takes the job road below.
        if (gCmdLineFiles || gCmdLineFormat == APP_FORMAT_274X || gCmdLineFormat == APP_FORMAT_MDA) {
            // gJobLoaded is cleared so that the posted Display takes its loading branch, which
            // opens gJobPath and reads the aperture file and the layers.
            gJobLoaded = 0;
            gPrevJobPath[0] = '\0';
            gViewRegenFlags |= 1;
            // The aperture file takes the name of the job with .apt in place of its extension; the
            // 274D format gets no such name here.
            if (gCmdLineFormat != APP_FORMAT_274D) pathReplaceExt(gPendingAptPath, gJobPath, ".apt");
            mwPost(wnd, APP_CMD_DISPLAY);
            gPendingOpenPath = nullptr;
            gCmdLineFiles = 0;
            return;
        }
        // The dialog left its choice in gJobPath. It is copied to the buffer that gPendingOpenPath
        // points at, so jobOpen below gets that job and not the default name.
        appCopy(gPendingOpenBuf, sizeof gPendingOpenBuf, gJobPath);
    }
    if (jobOpen(gAppInstance, wnd, gPendingOpenPath)) {
        gPendingOpenPath = nullptr;
        appAddRecentFile(mwFileMenu(wnd), gJobPath, gFileMenuBaseCount);
        // An empty path makes mwGerberSettingsRun pass null to aptOpenFile instead of the name
        // that came with the job.
        if (gCmdLineFormat == APP_FORMAT_274D) gAptPath[0] = '\0';
        // Sent, not posted: the two flags tested next must already hold the outcome of the
        // settings step.
        mwSend(wnd, APP_CMD_GBR_SETTINGS_RUN, 1);
        if (gGbrSettingsAborted || gAptOpenRefused) {
            // Undoes the opening after an aborted or refused settings step, so that the caption,
            // the paths and gJobLoaded agree that there is no job.
            gAptPath[0] = '\0';
            gJobPath[0] = '\0';
            appSetCaption(gAppInstance, wnd, APP_IDS_CAPTION);
            gJobLoaded = 0;
        } else if (lyrShowGbrOpnDlgBox(wnd) == IDOK) {
            gAppLayerDisplayPending = 1;
        }
    } else {
        gPendingOpenPath = nullptr;
    }
after:
    // Reached by the cancelled dialog as well, where a job from before may still be loaded; its
    // menus then stay enabled and nothing new is displayed.
    if (!gJobLoaded) {
        if (gViewHwnd && IsWindowVisible(gViewHwnd)) viewHidePanels();
    } else {
        appEnableJobMenus(wnd, 1);
        if (gAppLayerDisplayPending) {
            gViewRegenFlags |= 1;
            gAppLayerDisplayPending = 0;
            mwPost(wnd, APP_CMD_DISPLAY);
        }
    }
}

// ---- Display (157) -------------------------------------------------------------------------
void mwDisplay(HWND wnd)
{
    // The first Display of a job opens it and loads its tables and layers. With a job already
    // loaded this is skipped, and just the zoom, the redraw and the window modes are done again.
    if (!gJobLoaded) {
        // A failure without gJobRefused does not stop here: the aperture file may still be opened
        // on its own.
        if (!jobOpen(gAppInstance, wnd, gJobPath) && gJobRefused) {
            // Nothing of a refused job is written or loaded; the session goes on without it.
            gPendingAptPath[0] = '\0';
            return;
        }
        if (gPendingAptPath[0]) {
            // A pending name replaces the one in gAptPath.
            appCopy(gAptPath, sizeof gAptPath, gPendingAptPath);
            gPendingAptPath[0] = '\0';
        }
        appAddRecentFile(mwFileMenu(wnd), gJobPath, gFileMenuBaseCount);
        if (!gAptPath[0] && gJobPath[0])
            GetPrivateProfileStringA("General", "aptfile", "./gerber.apt", gAptPath, sizeof gAptPath,
                                     gJobPath);
        // Written before mwBesideJob adds the job's directory, so the job file keeps a bare name
        // and can be moved together with its aperture file.
        if (gJobPath[0]) WritePrivateProfileStringA("General", "aptfile", gAptPath, gJobPath);
        mwBesideJob(gAptPath, sizeof gAptPath);
        char aptPath[APP_PATH_MAX];
        // aptOpenFile gets a copy, so its argument stays intact should gAptPath change during the
        // call. An empty path is passed as null.
        appCopy(aptPath, sizeof aptPath, gAptPath);
        if (aptOpenFile(wnd, gSettingsIniPath, aptPath[0] ? aptPath : nullptr)) {
            aptLoadTable(wnd, gSettingsIniPath);
            aptReadDrillData();
            // Comes after the table has been read, so a resolution given as an option has the last
            // word. The text has six decimals: 0.5 becomes "0.500000".
            if (gOptArcRes > 0) std::snprintf(gAptArcRes, sizeof gAptArcRes, "%lf", gOptArcRes);
        }
        appSetCaption(gAppInstance, wnd, APP_IDS_CAPTION);
        mwLoadLayers(wnd);
        // A job loaded here is seen for the first time: the next Regen fits the view to it.
        gViewRegenFlags |= 1;
    }
    if (gOptZoomWindow[0]) appParseZoomWindow(gOptZoomWindow);
    // The extents file is written by the window modes from gDataExtents, so Regen is sent and has
    // finished before them. Otherwise both are posted and run in this order from the queue.
    if (gOptGbrExtsFile[0]) {
        mwSend(wnd, APP_CMD_REGEN);
        mwSend(wnd, APP_CMD_WINDOW_MODES);
    } else {
        mwPost(wnd, APP_CMD_REGEN);
        mwPost(wnd, APP_CMD_WINDOW_MODES);
    }
    if (gNetHost[0]) {
        // Regen is queued ahead of the connection, so the drawing is up to date when
        // netConnectClient runs.
        mwPost(wnd, APP_CMD_REGEN);
        mwPost(wnd, APP_CMD_NET_CONNECT);
    }
}

void mwZoomIfGiven(HWND wnd)
{
    if (!gOptZoomWindow[0]) return;
    POINT corners[2] = {{gZoomRect[0], gZoomRect[1]}, {gZoomRect[2], gZoomRect[3]}};
    // The four numbers become two points: "100,200,900,700" zooms to the corners (100, 200) and
    // (900, 700).
    viewZoomToRect(corners);
    mwSend(wnd, APP_CMD_REDRAW);
}

// ---- Window-definition modes (265) ---------------------------------------------------------
void mwWindowModes(HWND wnd)
{
    // The first option that is set wins, in the order data window, polygon window, SR window,
    // extents file; the others are then ignored. The first three zoom before they set up their
    // window, and the extents file involves no zoom.
    if (gOptDataWinFile[0]) {
        mwZoomIfGiven(wnd);
        dwinCreateGetDataWindow(1);
    } else if (gOptPolyWinFile[0]) {
        mwZoomIfGiven(wnd);
        // In the window mode the tool bar answers; the dialog is for the editor alone.
        if (!gOptWinMode) polyWinSelCreate(1);
        winReadFile(gOptPolyWinFile);
    } else if (gOptSrWinFile[0]) {
        mwZoomIfGiven(wnd);
        srWinDefCreate(1);
        srwReadFile(gOptSrWinFile);
    } else if (gOptGbrExtsFile[0]) {
        if (!appWriteExtentsFile(gOptGbrExtsFile)) {
            char text[APP_PATH_MAX + 96];
            std::snprintf(text, sizeof text,
                          "Error: Failure to open\r\n\r\n%s\r\n\r\nCannot get extents window.",
                          gOptGbrExtsFile);
            MessageBoxA(wnd, text, "Velto", MB_OK);
        }
    }
}

// ---- Gerber settings (629, 630) -------------------------------------------------------------
void mwGerberSettingsRun(HWND wnd, LPARAM lParam)
{
    // With an aperture file already open and lParam 0 the dialog works on that file. Any other
    // call opens an aperture file first, and shows no dialog if that fails.
    if (gAptFileState && lParam == 0) {
        gGbrSettingsContinue = 0;
        gsetShowOptionDlgBox(wnd);
        return;
    }
    gGbrSettingsContinue = 1;
    mwBesideJob(gAptPath, sizeof gAptPath);
    // The known path is used for a nonzero lParam and an existing file; otherwise aptOpenFile gets
    // null.
    const char *path = (lParam && gAptPath[0] && pathExists(gAptPath)) ? gAptPath : nullptr;
    char copy[APP_PATH_MAX];
    if (path) {
        appCopy(copy, sizeof copy, path);
        path = copy;
    }
    if (aptOpenFile(wnd, gSettingsIniPath, path)) gsetShowOptionDlgBox(wnd);
}

void mwGerberSettings(HWND wnd)
{
    struct Copy {
        char *value;
        char before[16];
    } items[] = {{gAptSuppressLeading, ""},
                 {gAptSuppressTrailing, ""},
                 {gAptCirAng, ""},
                 {gAptAbsolute, ""},
                 {gAptFormat, ""}};
    // Keeps the five values as they were. The command below is sent, so the dialog is over when
    // they are compared, and settings left unchanged cost no reload.
    for (Copy &c : items) appCopy(c.before, sizeof c.before, c.value);
    mwSend(wnd, APP_CMD_GBR_SETTINGS_RUN, 0);
    bool changed = false;
    for (Copy &c : items)
        if (std::strcmp(c.before, c.value) != 0) changed = true;
    if (!changed) return;
    gViewRegenFlags |= 1;
    // When a caller has set the pending flag, the reload is left to that caller through
    // gAppLayerReloadAll, and nothing is loaded here.
    if (gAppLayerSettingsPending) {
        gAppLayerSettingsPending = 0;
        gAppLayerReloadAll = 1;
        return;
    }
    // The settings decide how the layer files are read, so each layer is marked and read again
    // before the display is posted.
    for (int i = 0; i < MAX_LAYERS; ++i) gLayerTable[i].needsLoad = 1;
    mwLoadLayers(wnd);
    mwPost(wnd, APP_CMD_DISPLAY);
}

// ---- Recent jobs (120-123) -----------------------------------------------------------------
void mwRecent(HWND wnd, UINT command)
{
    // Command 120 gives slot 0, the newest job, and 121 the one before it. An empty slot ends in
    // the "file not found" message, as a deleted file does.
    const char *slot = appRecentSlot(int(command - APP_CMD_RECENT_FIRST));
    appCopy(gCurrentDocName, sizeof gCurrentDocName, slot ? slot : "");
    if (gCurrentDocName[0] && pathExists(gCurrentDocName)) {
        appCopy(gPendingOpenBuf, sizeof gPendingOpenBuf, gCurrentDocName);
        // With the pending path set, mwOpen goes straight to jobOpen.
        gPendingOpenPath = gPendingOpenBuf;
        mwSend(wnd, APP_CMD_OPEN, command);
    } else {
        appWarnStringId(gAppInstance, APP_IDS_FILE_NOT_FOUND);
    }
}

// ---- Imports (700-749) ---------------------------------------------------------------------
}  // namespace

void appBuildImportMenu(HMENU fileMenu)
{
    // Old entries are removed first, so the menu can be rebuilt after the settings change without
    // doubling them.
    for (UINT id = APP_CMD_IMPORT_FIRST; id <= APP_CMD_IMPORT_LAST; ++id)
        DeleteMenu(fileMenu, id, MF_BYCOMMAND);
    // GetMenuState returns -1 for an item that is not in the menu. When the import settings item
    // is there, the imports go above it, otherwise at the end.
    const bool hasSettingsItem = GetMenuState(fileMenu, APP_CMD_IMPORT_SETTINGS, MF_BYCOMMAND) != UINT(-1);
    int count = gImportCount;
    if (count > int(APP_CMD_IMPORT_LAST - APP_CMD_IMPORT_FIRST + 1))
        count = int(APP_CMD_IMPORT_LAST - APP_CMD_IMPORT_FIRST + 1);
    for (int n = 0; n < count; ++n) {
        char key[32], entry[520];
        std::snprintf(key, sizeof key, "Import%d", n);
        appGetSetting(key, "", entry, sizeof entry);
        char *comma = std::strchr(entry, ',');
        if (!comma || comma == entry) continue;  // no label or no module: nothing the command could run
        *comma = '\0';
        // The id carries the number of the setting, not the position in the menu: Import3 gets 703
        // even if Import2 was skipped. mwImport relies on this to find the entry again.
        const UINT id = APP_CMD_IMPORT_FIRST + UINT(n);
        if (hasSettingsItem)
            InsertMenuA(fileMenu, APP_CMD_IMPORT_SETTINGS, MF_BYCOMMAND | MF_STRING, id, entry);
        else AppendMenuA(fileMenu, MF_STRING, id, entry);
    }
}

namespace {

void mwImport(HWND wnd, UINT command)
{
    // Turns the id back into the number of the setting, so 703 reads Import3 and HelpImport3.
    int n = int(command - APP_CMD_IMPORT_FIRST);
    char key[32], entry[520], help[16];
    std::snprintf(key, sizeof key, "Import%d", n);
    appGetSetting(key, "", entry, sizeof entry);
    std::snprintf(key, sizeof key, "HelpImport%d", n);
    appGetSetting(key, "", help, sizeof help);
    int savedHelp = gHelpContext;
    // The import has its own help context while it runs. Both ways out after this point put the
    // saved one back.
    gHelpContext = std::atoi(help);

    char *first = std::strchr(entry, ',');
    if (!first) {
        gHelpContext = savedHelp;
        return;  // not an entry: label,module[,more]
    }
    char *module = first + 1;
    char *second = std::strchr(module, ',');
    // A second comma marks an import that makes a job. "Name,mod,1" does and "Name,mod" does not;
    // in both the module is "mod".
    bool makesJob = second != nullptr;
    if (second) *second = '\0';
    appPoexOffForFile(module, APP_POEX_FLAG_CTLNAME);
    char modulePath[APP_PATH_MAX * 2];
    pathJoin(modulePath, gProgramDir, module);
    // Emptied before the call, so a path found in it afterwards comes from this import.
    gPendingAptPath[0] = '\0';
    char programDir[APP_PATH_MAX];
    appCopy(programDir, sizeof programDir, gProgramDir);
    ImportDllArgs args = {};
    args.text[0] = modulePath;
    args.text[1] = programDir;
    args.text[2] = gWorkDir;
    args.text[3] = gPendingAptPath;
    int32_t result = impCallImportDll(gFrameWnd, &args, IMP_EXPORT_IMPORT);
    if (result <= 0 || result == IMP_RESULT_UNAVAILABLE) {
        // Makes the posted Display load afresh. An import that makes a job hands over the job
        // path, derived from the aperture path by exchanging the extension; one that does not
        // leaves gPendingAptPath for mwDisplay to pick up.
        gJobLoaded = 0;
        if (makesJob) {
            pathReplaceExt(gJobPath, gPendingAptPath, ".job");
            gPendingAptPath[0] = '\0';
            gPrevJobPath[0] = '\0';
        }
        gViewRegenFlags |= 1;
        mwPost(wnd, APP_CMD_DISPLAY);
    }
    gHelpContext = savedHelp;
}

// ---- Job and file commands -------------------------------------------------------------------
void mwChooseDoc(HWND wnd)
{
    // Asks about the loaded job before the file dialog appears; a No ends the command.
    if (!mwLeaveJob(wnd)) return;
    if (!gOpenDlgPath[0]) appCopy(gOpenDlgPath, sizeof gOpenDlgPath, gCurrentDocName);
    // The filter is a list of label and pattern pairs closed by an empty string: the written NUL
    // ends the pattern and the literal's own one ends the list.
    static const char FILTER[] = "Job Files (*.JOB)\0*.job\0";
    if (dlgOpenFile(gAppInstance, wnd, APP_IDS_OPEN_FILE, gOpenDlgPath, nullptr, FILTER,
                    OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, gLastWorkDir)) {
        appCopy(gCurrentDocName, sizeof gCurrentDocName, gOpenDlgPath);
        mwSend(wnd, APP_CMD_SET_DOC, APP_CMD_CHOOSE_DOC);
    }
}

void mwSetDoc(HWND wnd)
{
    // Blanked so that the next file dialog starts from gCurrentDocName.
    gOpenDlgPath[0] = '\0';
    char untitled[64];
    LoadStringA(gAppInstance, APP_IDS_UNTITLED, untitled, sizeof untitled);
    uiSetTitle(gAppInstance, wnd, APP_IDS_CAPTION, gCurrentDocName[0] ? gCurrentDocName : untitled);
    // For a new document the name is empty, and the call returns without touching the list.
    appAddRecentFile(mwFileMenu(wnd), gCurrentDocName, gFileMenuBaseCount);
}

void mwLeaveJobCommand(HWND wnd, LPARAM lParam)
{
    // lParam 0 asks and any other value does not. mwClose passes 1, mwLeaveJob passes 0.
    if (gJobLoaded && lParam == 0) {
        char text[APP_HINT_MAX];
        LoadStringA(gAppInstance, APP_IDS_LEAVE_JOB, text, sizeof text);
        if (MessageBoxA(wnd, text, "", MB_YESNO) == IDNO) return;
    }
    if (gViewHwnd) viewHidePanels();
    ldbFreeAll();
    aptFreeTables();  // clearing alone would lose every record block
    aptClearTables();
    gJobLoaded = 0;
    mwCaptionString(wnd, APP_IDS_CAPTION);
}

// After the aperture editor: a table it saved is drawn with its new apertures.
void mwAfterApertureEdit(HWND wnd)
{
    // The flag is cleared as it is read, so one save leads to one Display.
    if (!gAppAptEditSaved) return;
    gAppAptEditSaved = 0;
    mwPost(wnd, APP_CMD_DISPLAY);
}

void mwAperture(HWND wnd)
{
    aedInstallDrillHooks();
    if (gAptFileState) aedShowAptDlgBox(wnd, gSettingsIniPath);
    else if (aptOpenFile(wnd, gSettingsIniPath, nullptr)) aedShowAptDlgBox(wnd, gSettingsIniPath);
    mwAfterApertureEdit(wnd);
}

void mwLayer(HWND wnd)
{
    // Without a loaded job, jobOpen gets null in place of a path; if it opens none, the layer
    // dialog does not appear.
    if (gJobLoaded || jobOpen(gAppInstance, wnd, nullptr)) {
        if (lyrShowGbrOpnDlgBox(wnd) == IDOK) gAppLayerDisplayPending = 1;
    }
    if (gAppLayerDisplayPending) {
        gAppLayerDisplayPending = 0;
        mwPost(wnd, APP_CMD_DISPLAY);
    }
}

// Returns true when the command was one of the main window's own (job and file commands).
bool mwCommand(HWND wnd, UINT command, LPARAM lParam)
{
    // Commands 110 to 123, the recent jobs among them, first leave the loaded job, and a No
    // swallows the command. The three exceptions must stay: mwLeaveJob itself sends the leave
    // command, which would come back here without end, and mwChooseDoc asks by itself.
    if (command >= 110 && command <= 123 && command != APP_CMD_LEAVE_JOB && command != APP_CMD_SET_DOC &&
        command != APP_CMD_CHOOSE_DOC) {
        if (!mwLeaveJob(wnd)) return true;
    }
    switch (command) {
    case APP_CMD_SET_DOC:
        mwSetDoc(wnd);
        return true;
    case APP_CMD_NEW_DOC:
        gCurrentDocName[0] = '\0';
        mwSetDoc(wnd);
        return true;
    case APP_CMD_CHOOSE_DOC:
        mwChooseDoc(wnd);
        return true;
    case APP_CMD_LEAVE_JOB:
        mwLeaveJobCommand(wnd, lParam);
        return true;
    case APP_CMD_EXIT:
        SendMessageA(wnd, WM_CLOSE, 0, 0);
        return true;
    case APP_CMD_GBR_SETTINGS_DIRECT:
        gsetShowOptionDlgBox(wnd);
        return true;
    case APP_CMD_HELP_CONTENTS:
    case APP_CMD_HELP_SEARCH:
    case APP_CMD_HELP_HELP:
    case APP_CMD_HELP_CONTEXT:
        mwNoHelp(wnd);
        return true;
    case APP_CMD_OPEN:
        mwOpen(wnd);
        return true;
    case APP_CMD_OPEN_APT:
        if (aptOpenFile(wnd, gSettingsIniPath, nullptr)) {
            aedInstallDrillHooks();
            aedShowAptDlgBox(wnd, gSettingsIniPath);
            mwAfterApertureEdit(wnd);
        }
        return true;
    case APP_CMD_DISPLAY:
        mwDisplay(wnd);
        return true;
    case APP_CMD_RESIZE_CHECK:
        MessageBoxA(wnd, "Check resize messages, there might be problems.", nullptr, MB_OK | MB_ICONERROR);
        viewLayout(lParam);
        return true;
    case APP_CMD_UNDO:
    case APP_CMD_CUT:
    case APP_CMD_COPY:
    case APP_CMD_PASTE:
    case APP_CMD_CLEAR: {
        static const UINT MSGS[] = {WM_UNDO, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR};
        // The command is used as an index, so the five edit commands must have consecutive ids in
        // the order of MSGS.
        if (gViewHwnd) SendMessageA(gViewHwnd, MSGS[command - APP_CMD_UNDO], 0, 0);
        return true;
    }
    case APP_CMD_HISTORY:
        gHistoryOn = !gHistoryOn;
        if (gMainMenu)
            CheckMenuItem(gMainMenu, APP_CMD_HISTORY,
                          MF_BYCOMMAND | (gHistoryOn ? MF_CHECKED : MF_UNCHECKED));
        return true;
    case APP_CMD_NOTHING:
        return true;
    case APP_CMD_FILE_EXTENSIONS:
        opnShowExtDlg(wnd);
        return true;
    case APP_CMD_WINDOW_MODES:
        mwWindowModes(wnd);
        return true;
    case APP_CMD_NET_CONNECT:
        if (gNetHost[0]) netConnectClient();
        return true;
    case APP_CMD_APERTURE:
        mwAperture(wnd);
        return true;
    case APP_CMD_LAYER:
        mwLayer(wnd);
        return true;
    case APP_CMD_GBR_SETTINGS:
        mwGerberSettings(wnd);
        return true;
    case APP_CMD_GBR_SETTINGS_RUN:
        mwGerberSettingsRun(wnd, lParam);
        return true;
    case APP_CMD_ABOUT:
        appShowAboutDlg(gAppInstance, wnd);
        return true;
    case APP_CMD_IMPORT_SETTINGS:
        DialogBoxParamA(gAppInstance, OPN_IMPORT_TEMPLATE, gMainWnd, opnImportSettingsProc, 0);
        return true;
    default:
        break;
    }
    if (command >= APP_CMD_RECENT_FIRST && command <= APP_CMD_RECENT_LAST) {
        mwRecent(wnd, command);
        return true;
    }
    if (command >= APP_CMD_IMPORT_FIRST && command <= APP_CMD_IMPORT_LAST) {
        mwImport(wnd, command);
        return true;
    }
    return false;
}

}  // namespace

// Set when the layer dialog was accepted, and turned into one posted Display by mwOpen or mwLayer,
// which clear it.
int gAppLayerDisplayPending = 0;
// While this is set, mwGerberSettings leaves the reload to whoever set it, and says so in
// gAppLayerReloadAll.
int gAppLayerSettingsPending = 0;
int gAppLayerReloadAll = 0;
int gAppAptEditSaved = 0;

LRESULT appMainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (gViewResumeTool) panSetLeftButton(0);
    switch (msg) {
    case WM_CREATE:
        return mwCreate(wnd);
    case WM_CLOSE:
        mwClose(wnd);
        return 0;
    case WM_DESTROY:
        mwDestroy();
        return 0;
    case WM_SIZE:
        // A minimised window has no area to lay out, so that case is left alone.
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED) viewLayout(lParam);
        return 0;
    case WM_SETFOCUS:
        // The frame passes the keyboard focus on to the view while a job is loaded.
        if (gJobLoaded && gViewHwnd) SetFocus(gViewHwnd);
        return 0;
    case WM_QUERYENDSESSION:
        // Closing saves the settings and removes the work directory; then the session may end.
        SendMessageA(wnd, WM_CLOSE, 0, 0);
        return TRUE;
    case WM_COMMAND: {
        // The view sees the command first, and 0 means it has dealt with it. After it come the
        // main window's own commands, the preferences and the tools, so an id taken by an earlier
        // stage does not reach a later one.
        if (viewOnCommand(wnd, wParam) == 0) return 0;
        UINT command = LOWORD(wParam);
        if (mwCommand(wnd, command, lParam)) return 0;
        int pref = appPreferenceCommand(wnd, command);
        if (pref == 1) return 0;
        // Goes on to DefWindowProc and skips the tool commands below.
        if (pref == 2) break;
        if (appSeamToolCommand(wnd, command, lParam)) return 0;
        break;
    }
    default:
        break;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

void appEnableJobMenusImpl(HWND wnd, int loaded)
{
    // A dialog that opened the job passes itself: the menu is the main window's.
    if (!wnd || !GetMenu(wnd)) wnd = gMainWnd;
    if (!wnd) return;
    for (UINT c : JOB_COMMANDS) uiEnableMenuItem(wnd, c, loaded ? 0 : 1);
    appEnableToolMenus(wnd, loaded);
}

void appEnableToolMenus(HWND wnd, int loaded)
{
    // An item is enabled if its condition holds and its tool is present; a missing tool keeps it
    // disabled even with a job loaded.
    auto set = [&](UINT c, bool on) { uiEnableMenuItem(wnd, c, on && !appSeamToolMissing(c) ? 0 : 1); };
    set(830, loaded && !gOptPreserveApt);
    set(8247, loaded && !gOptPreserveApt);
    for (UINT c : {656u, 886u, 653u, 8278u, 8279u}) set(c, loaded);
    for (UINT c : {654u, 655u, 657u, 658u}) set(c, loaded && !gOptJvkShell);
    pathJoinExe(gPellixPath, gProgramDir, "pellix");
    // Stands after the general settings above so that it can override them: without the pellix
    // program both film merge items are disabled, whatever the job.
    if (!pathExists(gPellixPath)) {
        uiEnableMenuItem(wnd, APP_CMD_FILM_MERGE, 1);
        uiEnableMenuItem(wnd, APP_CMD_FILM_MERGE_274X, 1);
    }
}

LRESULT appHelpHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    const MSG *m = reinterpret_cast<const MSG *>(lParam);
    // F1 pressed inside a dialog or a menu does not reach the main window by itself, so the hook
    // posts the help command there. The hook returns 0, and the dialog or menu still gets the key.
    if ((code == MSGF_DIALOGBOX || code == MSGF_MENU) && m && m->message == WM_KEYDOWN &&
        m->wParam == VK_F1 && gMainWnd)
        PostMessageA(gMainWnd, WM_COMMAND, APP_CMD_HELP_CONTEXT, code);
    CallNextHookEx(gHelpHook, code, wParam, lParam);
    return 0;
}

int appChooseColor(HWND owner, COLORREF *colour)
{
    CHOOSECOLORA cc = {};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = *colour;
    cc.lpCustColors = gCustomColours;
    cc.Flags = CC_FULLOPEN | CC_RGBINIT;
    // On cancel or failure *colour keeps its value and the result is 0. CC_RGBINIT makes the
    // dialog start from that value.
    if (!ChooseColorA(&cc)) return 0;
    *colour = cc.rgbResult;
    return 1;
}

void appSetCaption(HINSTANCE instance, HWND wnd, UINT stringId)
{
    // Builds the title from the file names without their directories. The two names together may
    // be longer than gCaptionText, so they are joined in a string and appCopy bounds the result.
    if (gJobPath[0] || gAptPath[0]) {
        char job[APP_PATH_MAX], apt[APP_PATH_MAX];
        pathSplit(gJobPath, nullptr, job);
        pathSplit(gAptPath, nullptr, apt);
        std::string text = std::string(job) + ", " + apt;
        appCopy(gCaptionText, sizeof gCaptionText, text.c_str());
        uiSetTitle(instance, wnd, stringId, gCaptionText);
    } else {
        gCaptionText[0] = '\0';
        uiSetTitle(instance, wnd, stringId, nullptr);
    }
}

// ---- Recent-job ring -------------------------------------------------------------------------
void appResetRecentFiles()
{
    for (auto &r : gRecentJobs) r[0] = '\0';
    // With the slots emptied, the head may start at any index; 0 is as good as another.
    gRecentHead = 0;
}

const char *appRecentSlot(int i)
{
    if (i < 0 || i >= APP_RECENT_COUNT) return nullptr;
    // Slot 0 is the newest. In a ring of four with the head at 2, slots 0 to 3 are the entries 3,
    // 0, 1 and 2. An unused slot gives an empty string, and an index outside the ring gives null.
    return gRecentJobs[(gRecentHead + 1 + i) % APP_RECENT_COUNT];
}

void appRecentItemText(int number, const char *path, char *out, size_t size)
{
    size_t len = std::strlen(path);
    const char *prefix = "";
    const char *shown = path;
    if (len >= RECENT_SHORTEN_AT) {
        prefix = "/...";
        shown = path + len - RECENT_TAIL;
        // Starts the tail at a directory boundary if it has one.
        // "/home/user/projects/boards/demo/main.job" has 40 characters; its last 28 begin with
        // "rojects/boards", so item 1 reads "&1 /.../boards/demo/main.job". A file name that fills
        // the tail is shown from the middle.
        if (const char *sep = std::strchr(shown, '/')) shown = sep;
    }
    std::snprintf(out, size, "&%d %s%s", number, prefix, shown);
}

void appAddRecentFile(HMENU menu, const char *path, int base)
{
    if (!path || !*path) return;
    if (menu) {
        int count = GetMenuItemCount(menu);
        if (count > base) {
            // Deletes from the end, since each deletion moves the later positions. Position base
            // holds the separator and stays; a menu without one gets it in the other branch.
            for (int i = count - 1; i > base; --i) DeleteMenu(menu, UINT(i), MF_BYPOSITION);
        } else {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        }
    }
    // Take an equal entry out in ring order (newest to oldest): the older ones move up and
    // the oldest ring position, where the new path goes, is emptied.
    for (int k = 0; k < APP_RECENT_COUNT; ++k) {
        // Walks from the newest entry to the oldest and compares without regard to case, so one
        // job is listed once even if its spelling differs.
        char *slot = gRecentJobs[(gRecentHead + 1 + k) % APP_RECENT_COUNT];
        if (!slot[0] || strcasecmp(slot, path) != 0) continue;
        for (int j = k; j < APP_RECENT_COUNT - 1; ++j) {
            char *to = gRecentJobs[(gRecentHead + 1 + j) % APP_RECENT_COUNT];
            const char *from = gRecentJobs[(gRecentHead + 2 + j) % APP_RECENT_COUNT];
            std::memmove(to, from, APP_PATH_MAX);
        }
        gRecentJobs[gRecentHead % APP_RECENT_COUNT][0] = '\0';
        break;
    }
    // The head slot holds the oldest entry or was just emptied. After the head steps back by one,
    // the slot written here is the one appRecentSlot returns for 0.
    appCopy(gRecentJobs[gRecentHead], APP_PATH_MAX, path);
    gRecentHead = (gRecentHead + APP_RECENT_COUNT - 1) % APP_RECENT_COUNT;
    if (!menu) return;
    for (int i = 0; i < APP_RECENT_COUNT; ++i) {
        const char *p = appRecentSlot(i);
        // Entries fill the ring without gaps from the newest on, so the first empty one ends the
        // list.
        if (!p[0]) break;
        char text[APP_PATH_MAX + 16];
        appRecentItemText(i + 1, p, text, sizeof text);
        AppendMenuA(menu, MF_STRING, APP_CMD_RECENT_FIRST + UINT(i), text);
    }
}

// ---- Extents and zoom ------------------------------------------------------------------------
bool appWriteExtentsFile(const char *path)
{
    FileStream *fs = fsOpen(path, "wb");
    if (!fs) return false;
    char v[4][VIEW_COORD_TEXT_MAX];
    for (int i = 0; i < 4; ++i) viewFormatCoord(gDataExtents[i], v[i]);
    // Room for four coordinates, the three commas and the closing NUL.
    char line[4 * VIEW_COORD_TEXT_MAX + 8];
    std::snprintf(line, sizeof line, "%s,%s,%s,%s", v[0], v[1], v[2], v[3]);
    int written = fsWriteString(fs, line);
    DWORD rc = fsClose(fs);
    // Closing can fail as well when buffered data is written out, so both results must be good
    // before the file counts as written.
    return written >= 0 && rc == 0;
}

void appParseZoomWindow(const char *text)
{
    char buf[APP_PATH_MAX];
    // Works on a copy because the commas are overwritten to end each field.
    appCopy(buf, sizeof buf, text);
    char *p = buf;
    for (int i = 0; i < 4 && p; ++i) {
        char *comma = std::strchr(p, ',');
        if (comma) *comma = '\0';
        // Reads up to four numbers. Text without digits gives 0, a fifth field is ignored, and
        // with fewer fields the rest of gZoomRect keeps its values: "10,20" sets the first corner
        // alone.
        gZoomRect[i] = int32_t(std::strtol(p, nullptr, 10));
        p = comma ? comma + 1 : nullptr;
    }
}
