// Extract to DXF. The window list lives in gXtrWindows (common/app_services.h), the marks in
// the layout databases through the select engine; sorvex reads the job, the clip-window file
// and the aperture file and writes the DXF file the user named.
#include "viewer/app/extract.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "common/file_dialogs.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "common/trennox.h"
#include "common/window_helpers.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/files.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/clip_window.h"
#include "viewer/app/gerber_settings.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/import_gateway.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/display/display_api.h"
#include "viewer/display/layer_render.h"
#include "viewer/display/select_engine.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"

// Keeps a list of include and exclude rectangles in step with the marks on the layout elements,
// then has sorvex turn the list into a DXF file. xtrDefineWindowImpl orders the corners, has the
// window added and refreshes the highlight; the newest rectangle travels in gXtrRect and
// gXtrRectInclude. xtrRunDxfExtractionImpl asks for the output name, writes the clip file and
// calls xtrRunSorvex, which works on replacement job and aperture files when extended apertures
// could be prepared. The settings dialog at the end edits the output options and writes the
// aperture file back.
char gXtrDrawsControl[2] = "";

namespace {

constexpr UINT XTR_CMD_HILITE_APT = 810;

bool xtrGraphics()
{
    // An empty string reads as 0, which means Connectivity. Four values count as Graphics, but
    // xsSave writes back just "1" or "0", so a stored "5" becomes "1" once the dialog is
    // confirmed.
    const int v = std::atoi(gXtrDrawsControl);
    return v == 1 || v == 2 || v == 5 || v == 6;
}

void xtrRepaintView()
{
    // UpdateWindow paints at once instead of waiting for the message loop, so that a highlight
    // drawn next lands on the fresh picture.
    if (!gViewHwnd) return;
    InvalidateRect(gViewHwnd, nullptr, TRUE);
    UpdateWindow(gViewHwnd);
}

// Marks (include) or unmarks (exclude) the elements inside the rectangle.
void xtrApply(const XtrRect &rect, int include)
{
    // selApply takes its rectangle through the global gSelRect, which points at this local array
    // during the call. The old pointer has to be put back before returning, or it would point at a
    // dead stack frame.
    const int32_t r[4] = {rect.x1, rect.y1, rect.x2, rect.y2};
    SelRequest request{};
    int flags = SEL_IN_WINDOW;
    if (include) {
        request.setBits = ELEM_SELECTED_MASK;
        flags |= SEL_OR_MARKS;
    } else {
        request.clearBits = ELEM_SELECTED_MASK;
        flags |= SEL_CLEAR_MARKS;
    }
    const int32_t *saved = gSelRect;
    gSelRect = r;
    selApply(flags, &request, nullptr);
    gSelRect = saved;
}

void xtrWarn(HWND owner, const char *text) { MessageBoxA(owner, text, nullptr, MB_OK | MB_ICONWARNING); }

bool xtrHasQuote(const char *path) { return std::strchr(path, '"') != nullptr; }

// A path of the run's command line: one holding a double quote cannot be passed on.
bool xtrPathPassable(HWND owner, const char *path)
{
    if (!xtrHasQuote(path)) return true;
    char text[APP_PATH_MAX + 96];
    std::snprintf(text, sizeof text, "The path %s holds a double quote.\r\n\r\nCannot generate DXF output.",
                  path);
    xtrWarn(owner, text);
    return false;
}

// The name of the job with another ending, in the work directory.
void xtrWorkName(const char *job, const char *ext, char *out)
{
    // Keeps the job's name but not its directory: for board.job, "_cat.hvx" gives board_cat.hvx in
    // the work directory. out needs room for APP_PATH_MAX characters.
    char name[APP_PATH_MAX], renamed[APP_PATH_MAX];
    pathSplit(job, nullptr, name);
    pathReplaceExt(renamed, name, ext);
    pathJoin(out, gWorkDir, renamed);
}

}  // namespace

// ---- Windows and selection --------------------------------------------------------------------
void xtrAddWindowImpl()
{
    if (gXtrWindows.count >= APP_XTR_WINDOWS_MAX) {
        // The list, and so the DXF, would not have it: the selection stays as it is too.
        char text[96];
        std::snprintf(text, sizeof text, "No more than %d windows can be extracted at once.",
                      APP_XTR_WINDOWS_MAX);
        MessageBoxA(gViewHwnd, text, nullptr, MB_OK | MB_ICONWARNING);
        return;
    }
    // The arrays run in parallel, and count is raised after both are filled. The marks are changed
    // last, so that what is highlighted matches what the list will extract.
    gXtrWindows.rect[gXtrWindows.count] = gXtrRect;
    gXtrWindows.include[gXtrWindows.count] = gXtrRectInclude;
    ++gXtrWindows.count;
    xtrApply(gXtrRect, gXtrRectInclude);
}

// Returns 1 when the tool belongs to the extract panel and 0 otherwise, so that the caller can
// handle other tools. The save tool is accepted without doing anything here.
int xtrDefineWindowImpl(int tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (tool == APP_XTR_TOOL_SAVE) return 1;
    if (tool != APP_XTR_TOOL_INCLUDE && tool != APP_XTR_TOOL_EXCLUDE) return 0;
    gXtrRectInclude = tool == APP_XTR_TOOL_INCLUDE ? 1 : 0;
    // The corners may be given in any order: (90,10) and (20,70) are stored as 20, 10, 90, 70,
    // with the lower values first.
    gXtrRect = XtrRect{x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1};
    xtrAddWindow();
    // Highlighting draws over the present picture. After an exclude window some elements have lost
    // their marks, so the view is painted afresh first.
    if (!gXtrRectInclude) xtrRepaintView();
    xtrHighlightSelection();
    return 1;
}

// Empties the list alone; the marks on the elements stay until xtrDeselectAll or an exclude window
// clears them.
void xtrClearWindowsImpl()
{
    gXtrWindows.count = 0;
    if (gMainWnd) uiEnableMenuItem(gMainWnd, XTR_CMD_HILITE_APT, 1);
}

void xtrDeselectAll()
{
    gXtrRectInclude = 0;
    // The widest rectangle the coordinates can hold, so that no element can lie outside it.
    gXtrRect = XtrRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    // The panel closes: every mark goes, also inside arrays, whether or not the list is full.
    if (gXtrWindows.count < APP_XTR_WINDOWS_MAX) {
        // The clearing is recorded as a last exclude window, so the list tells the same story as
        // the marks.
        gXtrWindows.rect[gXtrWindows.count] = gXtrRect;
        gXtrWindows.include[gXtrWindows.count] = 0;
        ++gXtrWindows.count;
    }
    // Set for this one call: an ordinary exclude window runs with the flag at 0.
    gSelClearInArrays = 1;
    xtrApply(gXtrRect, 0);
    gSelClearInArrays = 0;
    xtrRepaintView();
    if (gMainWnd) uiEnableMenuItem(gMainWnd, XTR_CMD_HILITE_APT, 0);
}

// Draws straight into the view outside its normal painting, so it does nothing while the panel is
// hidden or there is no view.
void xtrHighlightSelectionImpl()
{
    if (!gXtrPanelVisible || !gViewHwnd) return;
    HRGN clip{};
    HDC dc = viewGetDC(gViewHwnd, HDC{}, &clip);
    if (!dc) return;
    // The flag surrounds the drawLayer calls and must be back at 0 before normal painting goes on,
    // so there is no return between the two settings.
    gXtrHighlighting = 1;
    for (int i = 0; i < MAX_LAYERS; ++i) {
        const LayerEntry &l = gLayerTable[i];
        if (l.library && l.shown) drawLayer(gViewHwnd, dc, i);
    }
    gXtrHighlighting = 0;
    // Both the device context and the region that viewGetDC may hand out are released here.
    ReleaseDC(gViewHwnd, dc);
    if (clip) DeleteObject(clip);
}

// ---- The run ------------------------------------------------------------------------------------
void xtrBuildArguments(const char *aptPath, const char *dxfPath, const char *jobPath, const char *clipPath,
                       char *out, size_t size)
{
    // Each path is enclosed in quotes, which is why callers check them with xtrPathPassable. The
    // four paths have the same type and an order of their own in the parameters, so a swapped pair
    // would compile. Graphics adds -we, circles choose -cir+ or -cir-, and R14 and debug add their
    // own switches.
    int n = std::snprintf(out, size, "\"-cfg:%s\" \"-out:%s\" -f \"%s\" \"-clip:%s\"%s -cir%c%s%s", aptPath,
                          dxfPath, jobPath, clipPath, xtrGraphics() ? " -we" : "", gIsAcadCircOut ? '+' : '-',
                          gIsAcadR14 ? " -r14" : "", gDebugLevel ? " -dbgx" : "");
    // On an encoding error the buffer is not reliable, so it is emptied.
    if (n < 0) out[0] = '\0';
}

// Joins the visible layers, lets trennox rewrite them and has zentrap scan the outcome into a new
// job and aperture file. Returns 1 with the new paths, or 0 with the paths passed in, so the
// outputs are usable either way. Both output buffers must hold APP_PATH_MAX characters.
int xtrPrepareExtendedApertures(const char *apt, const char *job, char *aptOut, char *jobOut)
{
    appCopy(aptOut, APP_PATH_MAX, apt);
    appCopy(jobOut, APP_PATH_MAX, job);
    // The prepared files are the run's own: they go to the work directory, not beside the job.
    char cat[APP_PATH_MAX], split[APP_PATH_MAX], preparedApt[APP_PATH_MAX], preparedJob[APP_PATH_MAX];
    // For board.job the run uses board_cat.hvx, board_split.hvx, board_split.apt and
    // board_split.job. xtrRunSorvex rebuilds the first two names in the same way to delete them,
    // so the endings must agree.
    xtrWorkName(job, "_cat.hvx", cat);
    xtrWorkName(job, "_split.hvx", split);
    pathReplaceExt(preparedApt, split, ".apt");
    pathReplaceExt(preparedJob, split, ".job");
    // What a failed preparation made goes again: the run takes the current files then.
    auto fail = [&] {
        for (const char *f : {cat, split, preparedApt, preparedJob}) DeleteFileA(f);
        return 0;
    };
    if (!catVisibleLayers(cat)) return 0;
    char rewrite[APP_PATH_MAX + 16];
    std::snprintf(rewrite, sizeof rewrite, "-rewrite:%s", split);
    // trennox is called inside this process with a command line built by hand. The arguments are
    // writable arrays because argv takes char pointers, and a null entry ends the list.
    char a0[] = "velto", a2[] = "-silent";
    char *argv[] = {a0, cat, a2, rewrite, nullptr};
    trxMain(4, argv);
    // trennox writes nothing when the joined layers need no rewrite: zentrap scans them as they are.
    const char *scanned = pathExists(split) ? split : cat;
    char zentrap[APP_PATH_MAX];
    pathJoinExe(zentrap, gProgramDir, "zentrap");
    char text[2 * APP_PATH_MAX + 64];
    if (!pathExists(zentrap)) {
        std::snprintf(text, sizeof text, "Cannot locate %s", zentrap);
        xtrWarn(gMainWnd, text);
        return fail();
    }
    // The prepared files share directory and stem with the scanned one, so this test covers their
    // paths too.
    if (xtrHasQuote(scanned)) return fail();
    char args[3 * APP_PATH_MAX + 32];
    std::snprintf(args, sizeof args, "\"%s\" -apt \"%s\" -job \"%s\"", scanned, preparedApt, preparedJob);
    LONG code = 0;
    if (runProgram(gMainWnd, zentrap, gWorkDir, args, &code, 1, nullptr) != RUN_STARTED) {
        std::snprintf(text, sizeof text, "(%ld)Error occurred in executing %s.", (long)code, zentrap);
        xtrWarn(gMainWnd, text);
        return fail();
    }
    // A scan that wrote no job is no preparation, whatever its exit code.
    if (!pathExists(preparedApt) || !pathExists(preparedJob)) {
        std::snprintf(text, sizeof text, "%s did not write %s.", zentrap,
                      pathExists(preparedApt) ? preparedJob : preparedApt);
        xtrWarn(gMainWnd, text);
        return fail();
    }
    // The outputs switch to the prepared files at the very end, after both are known to exist.
    appCopy(aptOut, APP_PATH_MAX, preparedApt);
    appCopy(jobOut, APP_PATH_MAX, preparedJob);
    return 1;
}

namespace {

// Steps after the clip file exists; the caller restores the window state afterwards.
void xtrRunSorvex(HWND view, const char *dxf, const char *clip)
{
    char apt[APP_PATH_MAX], job[APP_PATH_MAX];
    int prepared = 0;
    if (aptHasExtended()) prepared = xtrPrepareExtendedApertures(gAptPath, gJobPath, apt, job);
    // Covers both a failed preparation and a job without extended apertures, where nothing has
    // filled the two buffers yet.
    if (!prepared) {
        appCopy(apt, sizeof apt, gAptPath);
        appCopy(job, sizeof job, gJobPath);
    }
    char program[APP_PATH_MAX];
    pathJoinExe(program, gProgramDir, "sorvex");
    // The output path was checked by xtrRunDxfExtractionImpl; these two are known only now.
    if (xtrPathPassable(view, apt) && xtrPathPassable(view, job)) {
        char args[4 * APP_PATH_MAX + 96];
        xtrBuildArguments(apt, dxf, job, clip, args, sizeof args);
        if (gDebugLevel) MessageBoxA(view, args, "sorvex", MB_OK);
        // What the user chose to overwrite goes first, so that only this run's file counts.
        DeleteFileA(dxf);
        LONG code = 0;
        char text[APP_PATH_MAX + 96];
        // Three outcomes are told apart: the program did not start, it ended with a negative code,
        // or it ended without writing the file. A positive code alone is not treated as an error.
        if (runProgram(gMainWnd, program, gWorkDir, args, &code, 1, nullptr) != RUN_STARTED) {
            std::snprintf(text, sizeof text, "(%ld)Error occurred in executing module %s.", (long)code,
                          program);
            xtrWarn(view, text);
        } else if (code < 0) {
            std::snprintf(text, sizeof text, "(%ld)Error occurred during execution of %s.", (long)code,
                          program);
            xtrWarn(view, text);
        } else if (!pathExists(dxf)) {
            std::snprintf(text, sizeof text, "%s did not write %s.\r\n\r\nNo DXF output was made.", program,
                          dxf);
            xtrWarn(view, text);
        }
    }
    if (gDebugLevel) return;
    // The test protects the user's data: without a preparation, apt and job name the current
    // aperture file and job, and the deletes below would remove them.
    if (prepared) {
        char name[APP_PATH_MAX];
        xtrWorkName(gJobPath, "_cat.hvx", name);
        DeleteFileA(name);
        xtrWorkName(gJobPath, "_split.hvx", name);
        DeleteFileA(name);
        DeleteFileA(apt);
        DeleteFileA(job);
    }
}

}  // namespace

void xtrRunDxfExtractionImpl()
{
    HWND view = gViewHwnd;
    char dxf[APP_PATH_MAX + 1] = "";
    char cwd[APP_PATH_MAX] = "";
    GetCurrentDirectoryA(sizeof cwd, cwd);
    // The file dialog starts from the work directory. The former directory comes back right after
    // it, before any return, so that a cancelled dialog leaves no trace.
    if (gWorkDir[0]) SetCurrentDirectoryA(gWorkDir);
    // Pairs of label and pattern, each ended by a zero; the literal's own closing zero supplies
    // the second one that ends the list.
    static const char FILTER[] = "DXF Files (*.DXF)\0*.dxf\0All Files (*.*)\0*.*\0";
    const int chosen =
        dlgOpenFile(gAppInstance, view, XTR_IDS_SAVE_DXF, dxf, "dxf", FILTER, 6, appGetOutputDir());
    if (cwd[0]) SetCurrentDirectoryA(cwd);
    if (!chosen || !dxf[0]) return;
    if (gXtrWindows.count <= 0) {
        MessageBoxA(view, "Nothing has beeen selected.", nullptr, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!xtrPathPassable(view, dxf) || !xtrPathPassable(view, gWorkDir)) return;

    // A fixed array suffices because the list is capped at the same constant; count is limited
    // again so that the loop cannot run past it.
    ClipWindowLine lines[APP_XTR_WINDOWS_MAX];
    const int count = gXtrWindows.count < APP_XTR_WINDOWS_MAX ? gXtrWindows.count : APP_XTR_WINDOWS_MAX;
    for (int i = 0; i < count; ++i) {
        const XtrRect &r = gXtrWindows.rect[i];
        lines[i] = ClipWindowLine{gXtrWindows.include[i] ? 1 : 0, r.x1, r.y1, r.x2, r.y2};
    }
    char clip[APP_PATH_MAX] = "", failed[APP_PATH_MAX] = "";
    // clip receives the path of the file written, failed the path named in the message when
    // writing did not work.
    if (!clipWriteFile(lines, count, ClipApertureRules{true, nullptr}, clip, failed)) {
        char text[APP_PATH_MAX + 128];
        std::snprintf(
            text, sizeof text,
            "Unable to save clip windows to %s forDXF extraction.\r\n\r\nCannot generate DXF output.",
            failed);
        xtrWarn(view, text);
        return;
    }

    viewSetStatusText("Executing GBR Extraction...");
    // The main window takes no input while the external program runs. There is no return from here
    // to the end, and xtrRunSorvex reports its own errors, so the window is enabled again in every
    // case.
    if (gMainWnd) EnableWindow(gMainWnd, FALSE);
    HCURSOR before = SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT));
    xtrRunSorvex(view, dxf, clip);
    if (!gDebugLevel) DeleteFileA(clip);
    viewSetStatusText("");
    SetCursor(before ? before : LoadCursorA(HINSTANCE(), IDC_ARROW));
    // Enabling has to come before SetFocus, since a view inside a disabled window cannot take the
    // focus.
    if (gMainWnd) EnableWindow(gMainWnd, TRUE);
    if (view) SetFocus(view);
}

// ---- Extract Settings ---------------------------------------------------------------------------
namespace {

constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD LIST = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD BUTTON = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Rows are 16 units apart, with labels at x 8 and lists at x 76. The height of 60 of a combo box
// includes its dropped list. The labels have id -1 because no code addresses them.
const DlgTemplate XTR_SET_DIALOG = {
    XTR_SET_TEMPLATE,
    0,
    "Extract Settings",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    40,
    30,
    206,
    104,
    {
        {WC_STATIC, -1, "Draws Control", 8, 10, 64, 10, LABEL},
        {WC_COMBOBOX, XTR_ID_DRAWS, nullptr, 76, 8, 70, 60, LIST},
        {WC_STATIC, -1, "Draws/Flashes", 8, 26, 64, 10, LABEL},
        {WC_COMBOBOX, XTR_ID_FILL, nullptr, 76, 24, 70, 60, LIST},
        {WC_STATIC, -1, "Block Flashes", 8, 42, 64, 10, LABEL},
        {WC_COMBOBOX, XTR_ID_BLOCK, nullptr, 76, 40, 70, 60, LIST},
        {WC_STATIC, -1, "Circle Control", 8, 58, 64, 10, LABEL},
        {WC_COMBOBOX, XTR_ID_CIRCLES, nullptr, 76, 56, 70, 60, LIST},
        {WC_BUTTON, XTR_ID_R14, "AutoCAD R14", 76, 76, 70, 12,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {WC_BUTTON, IDOK, "OK", 152, 8, 46, 14, BUTTON | BS_DEFPUSHBUTTON},
        {WC_BUTTON, IDCANCEL, "Cancel", 152, 26, 46, 14, BUTTON},
    },
};

// The entry order is the meaning: xsChoice reads index 0 as the first text and 1 as the second.
// The list style has no sorting, which would break that. A negative select leaves the box empty.
void xsFill(HWND dialog, int id, const char *first, const char *second, int select)
{
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first));
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(second));
    if (select >= 0) SendDlgItemMessageA(dialog, id, CB_SETCURSEL, WPARAM(select), 0);
}

// 0 for the first entry; no selection counts as the second.
int xsChoice(HWND dialog, int id) { return SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0) == 0 ? 0 : 1; }

void xsInit(HWND dialog)
{
    xsFill(dialog, XTR_ID_DRAWS, "Connectivity", "Graphics", xtrGraphics() ? 1 : 0);
    // The FLASH value holds both choices; another value leaves both lists unselected.
    int solid = -1, blocked = -1;
    // "off" is Solid and Exploded, "tff" Outline and Exploded, "on" Solid and Blocked, "on2"
    // Outline and Blocked. xsSave holds the same table in reverse, so both must be changed
    // together.
    if (strcasecmp(gAptFlash, "off") == 0) solid = 0, blocked = 1;
    else if (strcasecmp(gAptFlash, "tff") == 0) solid = 1, blocked = 1;
    else if (strcasecmp(gAptFlash, "on") == 0) solid = 0, blocked = 0;
    else if (strcasecmp(gAptFlash, "on2") == 0) solid = 1, blocked = 0;
    xsFill(dialog, XTR_ID_FILL, "Solid", "Outline", solid);
    xsFill(dialog, XTR_ID_BLOCK, "Blocked", "Exploded", blocked);
    xsFill(dialog, XTR_ID_CIRCLES, "Output Circles", "Output Polylines", gIsAcadCircOut ? 0 : 1);
    CheckDlgButton(dialog, XTR_ID_R14, gIsAcadR14 ? BST_CHECKED : BST_UNCHECKED);
}

void xsSave(HWND dialog)
{
    appCopy(gXtrDrawsControl, sizeof gXtrDrawsControl, xsChoice(dialog, XTR_ID_DRAWS) == 1 ? "1" : "0");
    const bool outline = xsChoice(dialog, XTR_ID_FILL) == 1;
    const bool exploded = xsChoice(dialog, XTR_ID_BLOCK) == 1;
    // With both lists left empty, xsChoice returns 1 twice, so an unknown FLASH value is saved as
    // "tff".
    appCopy(gAptFlash, sizeof gAptFlash, exploded ? (outline ? "tff" : "off") : (outline ? "on2" : "on"));
    gIsAcadCircOut = xsChoice(dialog, XTR_ID_CIRCLES) == 0 ? 1 : 0;
    gIsAcadR14 = IsDlgButtonChecked(dialog, XTR_ID_R14) == BST_CHECKED ? 1 : 0;
    // The dialog closes after both the header update and the file write succeed. On a failure it
    // stays open, so the user can try again or cancel.
    if (kdbPutItems(gAptDb, gAptHeader, APT_HEADER_COUNT) != 0) {
        dlgLowMemoryWarning(dialog, nullptr);
        return;
    }
    if (!gsetReportAptWrite(dialog, kdbWrite(gAptDb, gAptPath), gAptPath)) return;
    EndDialog(dialog, IDOK);
}

}  // namespace

const DlgTemplate *xtrSetTemplate() { return &XTR_SET_DIALOG; }

void xtrShowXtractSetDlgBox(HWND owner)
{
    // The instance comes from the owner window if there is one. The dialog is then found by
    // XTR_SET_TEMPLATE, the id that XTR_SET_DIALOG carries.
    HINSTANCE instance = owner ? HINSTANCE(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : gAppInstance;
    DialogBoxParamA(instance, XTR_SET_TEMPLATE, owner, xtrXtractSetDlgBoxProc, 0);
}

INT_PTR xtrXtractSetDlgBoxProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        xsInit(dialog);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // xsSave ends the dialog itself, and does so only on success; closing it here would
            // hide a failed write.
            xsSave(dialog);
            return TRUE;
        // Escape and the close box arrive as this command too. Nothing has to be undone, since the
        // controls are read in xsSave alone.
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}
