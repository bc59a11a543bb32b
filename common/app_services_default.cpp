// The viewer application services declared in app_services.h, in the one place the library
// and the viewer's data and display code link against: the operations, each a call of its
// entry of gAppServices; the defaults that record starts with, each doing the least its
// operation promises; and the globals, with the values the application starts with.
#include "common/app_services.h"

#include <cstdio>
#include <cstring>

#include "common/dialogs.h"
#include "common/gerber_reader.h"
#include "platform/sys/strings.h"
#include "platform/win/messagebox.h"

// ---- Globals ---------------------------------------------------------------------------
char gWorkDir[APP_PATH_MAX] = "";
// An empty string rather than null, so that code which reads it before the program directory is
// known still finds a valid C string.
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

namespace {

constexpr UINT XTR_SAVE_COMMAND = 810;  // frame command enabled while windows exist

// Lower corner first.
XtrRect appNormalise(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Each axis is ordered on its own, so a drag from any corner gives the same rectangle: (50,
    // 10, 20, 40) becomes x1 = 20, y1 = 10, x2 = 50, y2 = 40. Equal coordinates stay equal, which
    // leaves a rectangle of no width or height.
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
    // With 128 windows stored the index would leave both arrays, so a further rectangle is not
    // recorded and count stays at 128.
    if (gXtrWindows.count < APP_XTR_WINDOWS_MAX) {
        // rect and include are parallel arrays: both entries must be written at the same index
        // before count moves on.
        gXtrWindows.rect[gXtrWindows.count] = gXtrRect;
        gXtrWindows.include[gXtrWindows.count] = gXtrRectInclude;
        ++gXtrWindows.count;
    }
    // The hook is null in the default record, so until one is installed only the list changes. It
    // runs whether or not the list had room.
    if (gAppServices.selectWindow) gAppServices.selectWindow(gXtrRect, gXtrRectInclude, clearInArrays);
}

// ---- Defaults ----------------------------------------------------------------------------
int aedAskAptErrorDefault(HWND, const char *message, const char *, const char *, const char *)
{
    // Without a dialog the first choice is taken; the message still reaches the user.
    if (message && *message)
        std::fprintf(stderr, "%s%s%s\n", gAedErrorCaption, *gAedErrorCaption ? ": " : "", message);
    // The caption serves one question only. It is emptied even when there was no message to print,
    // so that the next box does not inherit it.
    gAedErrorCaption[0] = '\0';
    return 0;
}

void aedShowAptDlgBoxDefault(HWND, const char *) {}

void aedInstallDrillHooksDefault() {}

void appEnableJobMenusDefault(HWND, int) {}

// The name must match whole and in the same case, so a path ending in "rs274x.ctl" does not count.
// With both flags set (3), a name match turns the check off without calling gbrCheckMaskFile. No
// branch here turns the check on again.
void appPoexOffForFileDefault(const char *fileName, int flags)
{
    if (!fileName) return;
    if ((flags & APP_POEX_FLAG_CTLNAME) && std::strcmp(fileName, "rs274x.ctl") == 0)
        gPoexCheckBits = APP_POEX_OFF;
    else if ((flags & APP_POEX_FLAG_MASKFILE) && gbrCheckMaskFile(fileName)) gPoexCheckBits = APP_POEX_OFF;
    // This tests the resulting value, not the match, so the marks are also put off when the check
    // was already off before the call.
    if (gPoexCheckBits == APP_POEX_OFF && gAppServices.poexMarksOff) gAppServices.poexMarksOff();
}

int appWarnStringIdDefault(HINSTANCE instance, UINT stringId)
{
    // Emptied first, so that a failed load does not show the text of an earlier warning.
    gAppWarnText[0] = '\0';
    LoadStringA(instance, stringId, gAppWarnText, APP_HINT_MAX);
    return MessageBoxA(nullptr, gAppWarnText, nullptr, MB_OK | MB_ICONWARNING);
}

void netDrawLabelsDefault(HWND, HDC) {}

void plotSetPlotWindowDefault(HWND, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // A click without a drag, such as (100, 50, 100, 80), has no width. It leaves the earlier plot
    // window and its flag as they were.
    if (x1 == x2 || y1 == y2) return;
    gPlotWindow = appNormalise(x1, y1, x2, y2);
    gPlotWindowSet = 1;
}

void xtrAddWindowDefault() { xtrAppendWindow(0); }

void xtrClearWindowsDefault()
{
    // Resetting the count is enough: the old entries stay in the arrays beyond it and are
    // overwritten by later windows.
    gXtrWindows.count = 0;
    if (gAppServices.enableCommand) gAppServices.enableCommand(XTR_SAVE_COMMAND, 0);
}

// The save tool is recognised but defines no window, so it returns 1 with nothing changed. A
// result of 0 means the tool is none of the three and the rectangle was not used.
int xtrDefineWindowDefault(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (tool == APP_XTR_TOOL_SAVE) return 1;
    if (tool != APP_XTR_TOOL_INCLUDE && tool != APP_XTR_TOOL_EXCLUDE) return 0;
    // The rectangle and its flag must be set before xtrAddWindow, which has no parameters and
    // reads these two globals.
    gXtrRect = appNormalise(x1, y1, x2, y2);
    gXtrRectInclude = tool == APP_XTR_TOOL_INCLUDE ? 1 : 0;
    // This goes through the public operation and not straight to xtrAppendWindow, so that an entry
    // replaced in gAppServices takes effect here too.
    xtrAddWindow();
    if (gAppServices.repaintView) gAppServices.repaintView();
    xtrHighlightSelection();
    return 1;
}

void xtrHighlightSelectionDefault()
{
    if (!gXtrPanelVisible) return;
    // The layers are redrawn by the viewer's renderer; the default only brackets the flag.
    gXtrHighlighting = 1;
    gXtrHighlighting = 0;
}

void xtrRunDxfExtractionDefault() {}

void xtrSelectAllDefault()
{
    // The full 32-bit range holds every coordinate. Its width, 4294967295, does not fit in
    // int32_t, so arithmetic on this rectangle needs a wider type.
    gXtrRect = XtrRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    gXtrRectInclude = 0;
    // The helper is called directly because xtrAddWindow passes 0 for clearInArrays. The window
    // still takes a place in gXtrWindows like any other.
    xtrAppendWindow(1);  // also clears the marks inside step-and-repeat arrays
    if (gAppServices.repaintView) gAppServices.repaintView();
    if (gAppServices.enableCommand) gAppServices.enableCommand(XTR_SAVE_COMMAND, 1);
}

}  // namespace

// ---- The services record -------------------------------------------------------------------
constexpr AppServices gAppDefaultServices = {
    aedAskAptErrorDefault,
    aedShowAptDlgBoxDefault,
    aedInstallDrillHooksDefault,
    appEnableJobMenusDefault,
    appPoexOffForFileDefault,
    appWarnStringIdDefault,
    netDrawLabelsDefault,
    plotSetPlotWindowDefault,
    xtrAddWindowDefault,
    xtrClearWindowsDefault,
    xtrDefineWindowDefault,
    xtrHighlightSelectionDefault,
    xtrRunDxfExtractionDefault,
    xtrSelectAllDefault,
    nullptr,  // poexMarksOff
    nullptr,  // selectWindow
    nullptr,  // repaintView
    nullptr,  // enableCommand
    nullptr,  // fillToggle
    nullptr,  // beforePaint
    nullptr,  // afterPaint
    nullptr,  // rightUp
    nullptr,  // keyUp
};

// A writable copy of a constexpr record, so the entries are in place before any dynamic
// initialiser of another source file can call an operation.
AppServices gAppServices = gAppDefaultServices;

// ---- Operations ------------------------------------------------------------------------
int aedAskAptError(HWND owner, const char *message, const char *choice1, const char *choice2,
                   const char *choice3)
{
    // The operations call their entry without a null test, so an installer must leave each of them
    // set. A replacement that wants the default behaviour has to call it through
    // gAppDefaultServices: calling the public function of the same name would lead back to itself.
    return gAppServices.aedAskAptError(owner, message, choice1, choice2, choice3);
}

void aedShowAptDlgBox(HWND owner, const char *settingsPath)
{
    gAppServices.aedShowAptDlgBox(owner, settingsPath);
}

void aedInstallDrillHooks() { gAppServices.aedInstallDrillHooks(); }

void appEnableJobMenus(HWND mainWnd, int flag) { gAppServices.appEnableJobMenus(mainWnd, flag); }

void appPoexOffForFile(const char *fileName, int flags) { gAppServices.appPoexOffForFile(fileName, flags); }

int appWarnStringId(HINSTANCE instance, UINT stringId)
{
    return gAppServices.appWarnStringId(instance, stringId);
}

void netDrawLabels(HWND viewWnd, HDC dc) { gAppServices.netDrawLabels(viewWnd, dc); }

void plotSetPlotWindow(HWND frameWnd, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    gAppServices.plotSetPlotWindow(frameWnd, x1, y1, x2, y2);
}

void xtrAddWindow() { gAppServices.xtrAddWindow(); }

void xtrClearWindows() { gAppServices.xtrClearWindows(); }

int xtrDefineWindow(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    return gAppServices.xtrDefineWindow(tool, x1, y1, x2, y2);
}

void xtrHighlightSelection() { gAppServices.xtrHighlightSelection(); }

void xtrRunDxfExtraction() { gAppServices.xtrRunDxfExtraction(); }

void xtrSelectAll() { gAppServices.xtrSelectAll(); }
