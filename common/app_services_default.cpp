// The viewer application services declared in app_services.h, in the one place the library
// and the viewer's data and display code link against. Each operation does the least it
// promises unless the application has installed its own behind the hook of that operation
// (viewer/app: the job menu state, the Poex marks). Globals start with the values the
// application starts with.
#include "common/app_services.h"

#include <cstdio>
#include <cstring>

#include "common/dialogs.h"
#include "common/gerber_reader.h"
#include "platform/sys/strings.h"
#include "platform/win/messagebox.h"

// ---- Globals ---------------------------------------------------------------------------
char gWorkDir[APP_PATH_MAX] = "";
const char *gProgramDir = "";
char gSettingsIniPath[APP_PATH_MAX] = "c:\\velto.ini";
char gLastWorkDir[APP_PATH_MAX] = "";
HWND gMainWnd;
HWND gFrameWnd;
int gHelpContext = 0;
int gCmdLineFiles = 0;
char gGerberFileList[APP_GERBER_LIST_MAX][APP_GERBER_NAME_MAX];
int gGerberFileCount = 0;
int gCmdLineFormat = APP_FORMAT_UNSET;
char gImportAptPath[APP_PATH_MAX] = "";
int gOptPreserveApt = 0;
char gOptDrlInfoFile[APP_PATH_MAX] = "";
int gOptBoxOnly = 0;
int gOptIncludeCount = 0;
char gOptPolyWinFile[APP_PATH_MAX] = "";
char gOptSrWinFile[APP_PATH_MAX] = "";
char gNetHost[APP_NET_HOST_MAX] = "";
HWND gSizingDlgWnd;
int gGbrSelectMoves = 0;
int gMode274 = 0;
int gFire9000 = 0;
int gPoexCheckBits = APP_POEX_SELF_AND_REENTRANT;
int gErrorRadius = 4;
COLORREF gBackgroundColor = RGB(192, 192, 192);
COLORREF gErrorColor = RGB(255, 0, 0);
COLORREF gContrastColor = RGB(0, 0, 0);
int gXtrHighlighting = 0;
XtrWindowList gXtrWindows;
XtrRect gXtrRect;
int gXtrRectInclude = 0;
int gXtrPanelVisible = 0;
int gGridOn = 0;
char gGridSnapText[64] = "1.0";
int gGridWarned = 0;
char gAedErrorCaption[APP_CAPTION_MAX] = "";
char gAppWarnText[APP_HINT_MAX] = "";
XtrRect gPlotWindow;
ProgressBox gProgressDlg;
int gPlotWindowSet = 0;

void (*gAppPoexMarksOffHook)() = nullptr;
void (*gAppSelectWindowHook)(const XtrRect &rect, int include, int clearInArrays) = nullptr;
void (*gAppRepaintViewHook)() = nullptr;
void (*gAppEnableCommandHook)(UINT command, int enable) = nullptr;
void (*gAppEnableJobMenusHook)(HWND mainWnd, int flag) = nullptr;

AppFillToggleHook gAppFillToggleHook = nullptr;
AppPaintHook gAppBeforePaintHook = nullptr;
AppPaintHook gAppAfterPaintHook = nullptr;
AppMouseHook gAppRightUpHook = nullptr;
AppKeyHook gAppKeyUpHook = nullptr;

namespace {

constexpr UINT XTR_SAVE_COMMAND = 810;  // frame command enabled while windows exist

// Lower corner first.
XtrRect appNormalise(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    XtrRect r;
    r.x1 = x1 < x2 ? x1 : x2;
    r.x2 = x1 < x2 ? x2 : x1;
    r.y1 = y1 < y2 ? y1 : y2;
    r.y2 = y1 < y2 ? y2 : y1;
    return r;
}

// Appends the current extraction rectangle (the list holds at most its limit) and applies
// its selection.
void xtrAppendWindow(int clearInArrays)
{
    if (gXtrWindows.count < APP_XTR_WINDOWS_MAX) {
        gXtrWindows.rect[gXtrWindows.count] = gXtrRect;
        gXtrWindows.include[gXtrWindows.count] = gXtrRectInclude;
        ++gXtrWindows.count;
    }
    if (gAppSelectWindowHook) gAppSelectWindowHook(gXtrRect, gXtrRectInclude, clearInArrays);
}

}  // namespace

// ---- Operations ------------------------------------------------------------------------
int aedAskAptError(HWND, const char *message, const char *, const char *, const char *)
{
    // Without a dialog the first choice is taken; the message still reaches the user.
    if (message && *message)
        std::fprintf(stderr, "%s%s%s\n", gAedErrorCaption, *gAedErrorCaption ? ": " : "", message);
    gAedErrorCaption[0] = '\0';
    return 0;
}

void aedShowAptDlgBox(HWND, const char *) {}

void aedInstallDrillHooks() {}

void appEnableJobMenus(HWND mainWnd, int flag)
{
    if (gAppEnableJobMenusHook) gAppEnableJobMenusHook(mainWnd, flag);
}

void appPoexOffForFile(const char *fileName, int flags)
{
    if (!fileName) return;
    if ((flags & APP_POEX_FLAG_CTLNAME) && std::strcmp(fileName, "rs274x.ctl") == 0)
        gPoexCheckBits = APP_POEX_OFF;
    else if ((flags & APP_POEX_FLAG_MASKFILE) && gbrCheckMaskFile(fileName)) gPoexCheckBits = APP_POEX_OFF;
    if (gPoexCheckBits == APP_POEX_OFF && gAppPoexMarksOffHook) gAppPoexMarksOffHook();
}

int appWarnStringId(HINSTANCE instance, UINT stringId)
{
    gAppWarnText[0] = '\0';
    LoadStringA(instance, stringId, gAppWarnText, APP_HINT_MAX);
    return MessageBoxA(nullptr, gAppWarnText, nullptr, MB_OK | MB_ICONWARNING);
}

void netDrawLabels(HWND, HDC) {}

void plotSetPlotWindow(HWND, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (x1 == x2 || y1 == y2) return;
    gPlotWindow = appNormalise(x1, y1, x2, y2);
    gPlotWindowSet = 1;
}

void xtrAddWindow() { xtrAppendWindow(0); }

void xtrClearWindows()
{
    gXtrWindows.count = 0;
    if (gAppEnableCommandHook) gAppEnableCommandHook(XTR_SAVE_COMMAND, 0);
}

int xtrDefineWindow(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (tool == APP_XTR_TOOL_SAVE) return 1;
    if (tool != APP_XTR_TOOL_INCLUDE && tool != APP_XTR_TOOL_EXCLUDE) return 0;
    gXtrRect = appNormalise(x1, y1, x2, y2);
    gXtrRectInclude = tool == APP_XTR_TOOL_INCLUDE ? 1 : 0;
    xtrAddWindow();
    if (gAppRepaintViewHook) gAppRepaintViewHook();
    xtrHighlightSelection();
    return 1;
}

void xtrHighlightSelection()
{
    if (!gXtrPanelVisible) return;
    // The layers are redrawn by the viewer's renderer; the default only brackets the flag.
    gXtrHighlighting = 1;
    gXtrHighlighting = 0;
}

void xtrRunDxfExtraction() {}

void xtrSelectAll()
{
    gXtrRect = XtrRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    gXtrRectInclude = 0;
    xtrAppendWindow(1);  // also clears the marks inside step-and-repeat arrays
    if (gAppRepaintViewHook) gAppRepaintViewHook();
    if (gAppEnableCommandHook) gAppEnableCommandHook(XTR_SAVE_COMMAND, 1);
}
