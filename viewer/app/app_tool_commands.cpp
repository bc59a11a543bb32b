// The Tools, Info and File > Preferences commands that open a preference dialog, change a
// colour, start the film merge tool or the aperture generator, or pass a plot-window
// request on; the translators and the rule-file tools are handed to their modules.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "common/launcher.h"
#include "platform/win/menu.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_prefs.h"
#include "viewer/app/app_seams.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/data_window.h"
#include "viewer/app/export.h"
#include "viewer/app/extract.h"
#include "viewer/app/rule_tools.h"
#include "viewer/app/translators.h"
#include "viewer/app/union_dialog.h"
#include "viewer/data/job_file.h"
#include "viewer/display/apt_windows.h"

namespace {

constexpr UINT CMD_EXTRACT = 8247;
constexpr UINT CMD_PLOT_WINDOW_DONE = 867;

void toolSayStartFailed(HWND wnd, LONG code, const char *program)
{
    char text[APP_PATH_MAX + 64];
    std::snprintf(text, sizeof text, "(%ld)Error occurred in executing module %s.", long(code), program);
    MessageBoxA(gMainWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    ShowWindow(wnd, SW_RESTORE);
}

// 637 and 643: the colour is written at once; the palette follows it, or the viewer ends.
void toolChooseColour(HWND wnd, COLORREF *colour, const char *key)
{
    COLORREF chosen = *colour;
    if (appChooseColor(wnd, &chosen)) {
        *colour = chosen;
        appPutColorSetting(key, chosen);
        if (!appSetPaletteSlots()) {
            dlgLowMemoryWarning(wnd, nullptr);
            // WM_CLOSE, so that the settings are saved and the job is left as at any exit.
            PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
            return;
        }
    }
    if (gJobLoaded) PostMessageA(wnd, WM_COMMAND, APP_CMD_REDRAW, 0);
}

// 649 and 886: pellix on the job, waited for; nothing is reloaded.
void toolFilmMerge(HWND wnd, bool flat)
{
    if (std::strchr(gJobPath, '"')) {
        char text[JOB_PATH_BYTES + 96];
        std::snprintf(text, sizeof text,
                      "The job path %s holds a double quote; the film merge cannot be started.", gJobPath);
        MessageBoxA(gMainWnd, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    char args[JOB_PATH_BYTES + 16];
    std::snprintf(args, sizeof args, "\"%s\"%s", gJobPath, flat ? " -flat" : "");
    LONG code = 0;
    if (runProgram(HWND(), gPellixPath, gProgramDir, args, &code, 1, nullptr) != RUN_STARTED)
        toolSayStartFailed(wnd, code, gPellixPath);
}

// 650: wexholm in the current directory, not waited for (the reaper collects it).
void toolApertureGenerator(HWND wnd)
{
    char cwd[APP_PATH_MAX];
    const char *dir = getcwd(cwd, sizeof cwd) ? cwd : nullptr;
    LONG code = 0;
    if (runProgram(HWND(), gWexholmPath, dir, "", &code, 0, nullptr) != RUN_STARTED)
        toolSayStartFailed(wnd, code, gWexholmPath);
}

}  // namespace

// 1 when the command is one of these, else 0.
int appToolCommand(HWND wnd, UINT command)
{
    switch (command) {
    case 632:
        prefShowDirectories(wnd);
        return 1;
    case 637:
        toolChooseColour(wnd, &gBackgroundColor, "VUBKGND");
        return 1;
    case 643:
        toolChooseColour(wnd, &gErrorColor, "VUERR");
        return 1;
    case 638:
        prefShowPanSmooth(wnd);
        return 1;
    case 642:
        prefShowRptExec(wnd);
        return 1;
    case APP_CMD_FILM_MERGE:
    case APP_CMD_FILM_MERGE_274X:
        toolFilmMerge(wnd, command == APP_CMD_FILM_MERGE_274X);
        return 1;
    case APP_CMD_APT_GENERATOR:
        toolApertureGenerator(wnd);
        return 1;
    case 810:
        if (gHiliteAptWnd) {
            if (!IsWindowVisible(gHiliteAptWnd)) ShowWindow(gHiliteAptWnd, SW_SHOW);
            SetFocus(gHiliteAptWnd);
        }
        if (gMainMenu) EnableMenuItem(gMainMenu, CMD_EXTRACT, MF_BYCOMMAND | MF_GRAYED);
        return 1;
    case 809:
        prefShowPlotWindow(wnd);
        return 1;
    case 813:
        prefShowErrMrkrDlg(wnd);
        return 1;
    case 827:
        prefShowSnapSettings(wnd);
        return 1;
    case 653: {
        const int savedHelp = gHelpContext;
        gHelpContext = SIZ_HELP_CONTEXT;
        sizCreateSizingDlg();
        gHelpContext = savedHelp;
        return 1;
    }
    case 656:
        expShowGbrExport();
        return 1;
    case XTR_CMD_SETUP:
        xtrShowXtractSetDlgBox(wnd);
        return 1;
    case 866: {
        HWND to = gOptDataWinFile[0] ? gDataWindowWnd : gSizingDlgWnd;
        if (to) SendMessageA(to, WM_COMMAND, CMD_PLOT_WINDOW_DONE, 0);
        return 1;
    }
    default:
        return xltCommand(gAppInstance, wnd, command) || rulCommand(command) ? 1 : 0;
    }
}
