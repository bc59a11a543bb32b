// The application's links to the neighbouring modules: the settings handed to the view and
// the import library, and the application's operations installed behind the services the
// library, the data model and the display call (app_services.h and the data seams).
#include "viewer/app/app_links.h"

#include <cstring>

#include "common/dialogs.h"
#include "common/file_dialogs.h"
#include "platform/win/menu.h"
#include "viewer/app/aperture_editor.h"
#include "viewer/app/app_main_wnd.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/net_labels.h"
#include "viewer/app/plot.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/layer_dialog.h"
#include "viewer/display/apt_windows.h"
#include "viewer/display/view_paint.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_select.h"

bool gAppInitImportLibrary = true;

namespace {

void lnkPoexMarksOff()
{
    if (!gMainMenu) return;
    CheckMenuItem(gMainMenu, APP_CMD_POEX_OFF, MF_BYCOMMAND | MF_CHECKED);
    CheckMenuItem(gMainMenu, APP_CMD_POEX_SELF, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(gMainMenu, APP_CMD_POEX_SELF_REENTRANT, MF_BYCOMMAND | MF_UNCHECKED);
}

void lnkUndefAptHide()
{
    if (gUndefAptWnd && IsWindowVisible(gUndefAptWnd)) ShowWindow(gUndefAptWnd, SW_HIDE);
}

void lnkViewRegen(int value, int replace)
{
    if (replace) gViewRegenFlags = value;
    else gViewRegenFlags |= value;
}

}  // namespace

void appUndefAptCommand(UINT command)
{
    if (!gUndefAptWnd || !IsWindow(gUndefAptWnd)) return;
    // Show is posted, so that it comes after the messages the load itself left in the queue.
    if (command == UNDEF_APT_CMD_SHOW) PostMessageA(gUndefAptWnd, WM_COMMAND, command, 0);
    else SendMessageA(gUndefAptWnd, WM_COMMAND, command, 0);
}

void appLinkResetShellState() { gProgressDlg = ProgressBox{}; }

void appLinkSettingsNames()
{
    if (gAppInitImportLibrary) {
        char stem[] = "velto";
        ImportDllArgs args = {};
        args.text[0] = stem;
        args.text[1] = gSettingsIniPath;
        impCallImportDll(HWND(), &args, IMP_EXPORT_INIT);
    }
    viewSetIniNames(APP_INI_SECTION, gSettingsIniPath);
    viewSetHelp(gHelpPath, &gHelpContext);
}

void appLinkSettingsToView()
{
    gViewLineDivisor = gSbLineDiv;
    gSnapEndPoint = gSnapEndPt;
    gGridSnapOn = gSnapOn;
    gViewToolBarShown = gToolBarOn;
    gViewStatusShown = gStatusBarOn;
    winSelSetHideHint(gDispWnSelInstr);
}

void appLinkSettingsFromView()
{
    gSnapEndPt = gSnapEndPoint;
    gSnapOn = gGridSnapOn;
    gDispWnSelInstr = winSelGetHideHint();
}

void appInstallServices()
{
    // The operations of app_services.h the application has built; the others keep their defaults.
    gAppServices.appEnableJobMenus = appEnableJobMenusImpl;
    gAppServices.aedShowAptDlgBox = aedShowAptDlgBoxImpl;
    gAppServices.aedInstallDrillHooks = aedInstallDrillHooksImpl;
    gAppServices.aedAskAptError = aedAskAptErrorImpl;
    gAppServices.poexMarksOff = lnkPoexMarksOff;
    // The net labels: their overlay, and the view's right-button-up and key-up slots (each acts
    // only once the labels or a pick mode are set up).
    gAppServices.netDrawLabels = netDrawLabelsImpl;
    gAppServices.rightUp = netPickHook;
    gAppServices.keyUp = netLabelKeyHook;
    gAppServices.plotSetPlotWindow = plotSetPlotWindowImpl;
    // The data model's links to the dialogs, the aperture windows and the view.
    gDataOpenFileDialog = dlgOpenFile;
    gDataModelessMsgBox = modelessMsgBoxShow;
    gLyrUndefAptCommand = appUndefAptCommand;
    gLyrUndefAptHide = lnkUndefAptHide;
    gLyrViewRegenHook = lnkViewRegen;
}
