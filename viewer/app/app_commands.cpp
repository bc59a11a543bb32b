// The preference commands of the main window that need no tool of their own: the tool and
// status bar switches, the Poex check modes, the separate-plot switch and the display modes;
// the entries of the tools that have one (drill output, the report); the plot commands are
// handed to the plot.
#include <cstdio>

#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/drill.h"
#include "viewer/app/report.h"
#include "viewer/app/plot.h"
#include "viewer/data/job_file.h"
#include "viewer/display/display_api.h"
#include "viewer/display/view_window.h"

namespace {

void cmdCheck(UINT item, bool on)
{
    if (gMainMenu) CheckMenuItem(gMainMenu, item, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

void cmdLayoutPanels(HWND wnd)
{
    gViewToolBarShown = gToolBarOn;
    gViewStatusShown = gStatusBarOn;
    RECT rc;
    GetClientRect(wnd, &rc);
    viewLayout(MAKELPARAM(rc.right - rc.left, rc.bottom - rc.top));
    if (gJobLoaded) viewShowPanels(0);
}

void cmdDisplayMode(HWND wnd, UINT command)
{
    char value[16];
    if (command == 822) {
        if (gFire9000) return;
        cmdCheck(UINT(819 + gMode274), false);
        gMode274 = 0;
        gFire9000 = 1;
        appPutSetting("MODE274", "0");
        appPutSetting("FIRE9000", "1");
        cmdCheck(822, true);
        selApplyDisplayMode();
        appSetPoexCheckMode(2);
    } else {
        if (command == UINT(819 + gMode274) && !gFire9000) return;
        if (gFire9000) {
            cmdCheck(822, false);
            gFire9000 = 0;
        } else {
            cmdCheck(UINT(819 + gMode274), false);
        }
        gMode274 = int(command - 819);
        std::snprintf(value, sizeof value, "%d", gMode274);
        appPutSetting("MODE274", value);
        appPutSetting("FIRE9000", "0");
        cmdCheck(command, true);
        selApplyDisplayMode();
        appSetPoexCheckMode(0);
    }
    if (gJobLoaded) PostMessageA(wnd, WM_COMMAND, APP_CMD_REDRAW, 0);
}

}  // namespace

// Returns 1 when handled, 2 when handled and the message goes on to DefWindowProc, else 0.
int appPreferenceCommand(HWND wnd, UINT command)
{
    switch (command) {
    case APP_CMD_TOOL_BAR:
        gToolBarOn = !gToolBarOn;
        cmdCheck(command, gToolBarOn);
        cmdLayoutPanels(wnd);
        return 1;
    case APP_CMD_STATUS_BAR:
        gStatusBarOn = !gStatusBarOn;
        cmdCheck(command, gStatusBarOn);
        cmdLayoutPanels(wnd);
        return 1;
    case 644:
    case 645:
    case 651:
        appSetPoexCheckMode(command == 644 ? 1 : command == 645 ? 2 : 0);
        if (gJobLoaded) PostMessageA(wnd, WM_COMMAND, APP_CMD_REGEN, 0);
        return 1;
    case PLOT_CMD_SETUP:
    case PLOT_CMD_PLOT:
    case PLOT_CMD_PAGE_SETUP:
        return plotCommand(wnd, command);
    case APP_CMD_PLOT_SEPARATELY:
        gLyrPltOn = !gLyrPltOn;
        cmdCheck(command, gLyrPltOn);
        return 2;
    case 819:
    case 820:
    case 821:
    case 822:
        cmdDisplayMode(wnd, command);
        return 1;
    case DRL_CMD_EXCELLON:
    case DRL_CMD_EXCELLON_NOZERO:
    case DRL_CMD_TABLE:
        drlDrillCommand(wnd, command);
        return 1;
    case 611:
        rptReportCommand(wnd);
        return 1;
    default:
        return appToolCommand(wnd, command);
    }
}
