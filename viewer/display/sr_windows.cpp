// Step-and-repeat windows: the table gSrWindows, the dialog IDD_SRWINDEF with its right-click
// definition and deletion of rectangles on the view, their drawing with the include labels,
// and the step-and-repeat file.
#include "viewer/display/sr_windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/app_services.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/sys/textfile.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/display/poly_windows.h"  // WIN_NEAR, WIN_NO_ANCHOR
#include "viewer/display/txt_draw.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_files.h"

// Lets the user click include and exclude rectangles onto the view and keeps them in one table of
// corners in database units. srWinDefCreate shows the dialog, and its show message installs the
// mouse hooks; right clicks then give the last entry its two corners, or delete the window whose
// corner is hit. srwDrawAll draws from the same table, using gSw for the rubber band and for
// erasing a single window. Closing with OK writes the file before the table is emptied, and then
// the main window is asked to close.
SrWindowTable gSrWindows;
HWND gSrWinDefWnd;

namespace {

const DlgTemplate SRWIN_DIALOG = {
    SRWIN_TEMPLATE,
    0,
    "Define Step and Repeat Window(s)",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
    0,
    0,
    196,
    160,
    {
        {WC_BUTTON, SRWIN_ID_DEFINE, "Define Window(s)", 8, 8, 180, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, SRWIN_ID_DELETE, "Delete Window (Select Vertex)", 8, 21, 180, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, -1, "Window Kind", 8, 35, 180, 44, BS_GROUPBOX},
        {WC_BUTTON, SRWIN_ID_INCLUDE, "Include Window", 14, 47, 80, 10,
         (DWORD)(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP)},
        {WC_BUTTON, SRWIN_ID_EXCLUDE, "Exclude Window", 100, 47, 80, 10, BS_AUTORADIOBUTTON},
        {WC_STATIC, SRWIN_ID_ROW_LABEL, "Row", 14, 62, 18, 9, SS_LEFT},
        {WC_EDIT, SRWIN_ID_ROW, "0", 34, 60, 40, 12, (DWORD)(ES_NUMBER | WS_BORDER | WS_TABSTOP)},
        {WC_STATIC, SRWIN_ID_COL_LABEL, "Col", 100, 62, 18, 9, SS_LEFT},
        {WC_EDIT, SRWIN_ID_COL, "0", 120, 60, 40, 12, (DWORD)(ES_NUMBER | WS_BORDER | WS_TABSTOP)},
        {WC_STATIC, -1, "Number of Step and Repeat Windows Defined", 8, 86, 180, 9, SS_CENTER},
        {WC_STATIC, SRWIN_ID_COUNT, "0", 78, 97, 40, 9, (DWORD)(SS_CENTER | WS_BORDER)},
        {WC_STATIC, -1, "Click right mouse button to define or delete include or exclude windows.", 8, 110,
         180, 18, SS_CENTER},
        {WC_BUTTON, IDOK, "OK", 40, 138, 50, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
        {WC_BUTTON, IDCANCEL, "Cancel", 106, 138, 50, 14, (DWORD)(BS_PUSHBUTTON | WS_TABSTOP)},
    },
};

struct SrwState {
    int standAlone = 0;
    int kind = 0;    // 1 Include, 2 Exclude
    int define = 0;  // 1 define, 2 delete, 0 idle
    int rubber = 0;  // 0 none, 1 first corner set, 2 just completed
    int clicks = 0;
    // Anchor and current are in window coordinates, unlike the table, so the anchor has to be
    // recomputed when the view is redrawn.
    POINT anchor{WIN_NO_ANCHOR, WIN_NO_ANCHOR};
    POINT current{0, 0};
    int rows = 0, columns = 0;  // last values of the Row and Col fields
    // Index of the one window srwDrawAll is limited to while that window is being erased; -1
    // stands for the whole table.
    int single = -1;
    int fontUser = 0;
};
SrwState gSw;

bool noAnchor(POINT p) { return p.x == WIN_NO_ANCHOR && p.y == WIN_NO_ANCHOR; }

POINT toWindow(POINT world)
{
    POINT w;
    viewWorldToWindow(&world, &w, -1);
    return w;
}

void cursor(int on) { viewXorCursor(on, nullptr); }

void showCount()
{
    // The count can change while there is no dialog, for instance when a file is read; srwOnShow
    // then brings the field up to date.
    if (gSrWinDefWnd) SetDlgItemInt(gSrWinDefWnd, SRWIN_ID_COUNT, UINT(gSrWindows.count), FALSE);
}

void showRowCol()
{
    if (!gSrWinDefWnd) return;
    SetDlgItemInt(gSrWinDefWnd, SRWIN_ID_ROW, UINT(gSw.rows), FALSE);
    SetDlgItemInt(gSrWinDefWnd, SRWIN_ID_COL, UINT(gSw.columns), FALSE);
}

// The closed ring of a window in database units.
void srwRing(const SrWindow &w, POINT ring[5])
{
    ring[0] = {w.x1, w.y1};
    ring[1] = {w.x2, w.y1};
    ring[2] = {w.x2, w.y2};
    ring[3] = {w.x1, w.y2};
    ring[4] = ring[0];
}

bool srwFindCorner(POINT p, POINT *corner, int *window)
{
    // The tolerance is a square around the point, with the reach WIN_NEAR converted to database
    // units. The differences are taken in 64 bits so that far-apart coordinates cannot overflow.
    // Where corners of several windows are near, the lowest index wins.
    const int64_t t = viewWindowToWorldLength(WIN_NEAR);
    for (int i = 0; i < gSrWindows.count; ++i) {
        POINT ring[5];
        srwRing(gSrWindows.windows[i], ring);
        for (const POINT &c : ring)
            if (std::llabs(int64_t(c.x) - p.x) <= t && std::llabs(int64_t(c.y) - p.y) <= t) {
                *corner = c;
                *window = i;
                return true;
            }
    }
    return false;
}

void srwDrawLabel(int i, const SrWindow &w)
{
    char text[32];
    std::snprintf(text, sizeof text, "Include #%d", i + 1);
    txtDrawMarker(w.x1, w.y1);
    txtDraw(text, w.x1, w.y1);
}

void srwDrawOne(int i)
{
    const SrWindow &w = gSrWindows.windows[i];
    // A window with one corner so far has no ring yet; the rubber band stands for it.
    if (w.count <= 1) return;
    POINT ring[5], window[5];
    srwRing(w, ring);
    const int n = viewWorldToWindow(ring, window, 5);
    if (n > 1) ovlXorSegments(window, n, 0, 0);
    if (w.rows && w.columns) srwDrawLabel(i, w);
}

void srwDeleteWindow(int i)
{
    if (gSrWindows.count == 0 || i < 0 || i >= gSrWindows.count) return;
    // Erasing must come before the removal, since srwDrawAll reads the corners and the label
    // number from entry i. The modes and single are put back right after, or later drawing would
    // erase too.
    gSw.single = i;
    txtSetEraseMode(1);
    ovlUseBackground(1);
    srwDrawAll();
    ovlUseBackground(0);
    txtSetEraseMode(0);
    gSw.single = -1;
    // With 4 windows and i = 1, two entries move down; for the last window the size is 0. The
    // labels count from the index, so the windows behind are numbered one lower at their next
    // drawing.
    std::memmove(&gSrWindows.windows[i], &gSrWindows.windows[i + 1],
                 size_t(gSrWindows.count - i - 1) * sizeof(SrWindow));
    --gSrWindows.count;
    showCount();
}

void srwXorRubber()
{
    if (noAnchor(gSw.anchor)) return;
    const RECT r{gSw.anchor.x, gSw.anchor.y, gSw.current.x, gSw.current.y};
    ovlXorRect(&r, 1);
}

void srwFinishEntry()
{
    gSw.rubber = 0;
    // The cursor is taken off before the backing is captured again, so that its XOR image does not
    // become part of the picture; it goes back on afterwards.
    cursor(0);
    const int i = gSrWindows.count - 1;
    SrWindow &w = gSrWindows.windows[i];
    POINT ring[5], window[5];
    srwRing(w, ring);
    viewWorldToWindow(ring, window, -5);
    ovlXorSegments(window, 5, 0, 0);
    // Include windows take the values read at the click. An exclude window keeps those of its
    // fresh entry, and it is nonzero values that bring the label below.
    if (gSw.kind == 1) {
        w.rows = gSw.rows;
        w.columns = gSw.columns;
    }
    showCount();
    if (w.rows || w.columns) srwDrawLabel(i, w);
    ovlRecaptureBacking();
    cursor(1);
    gSw.clicks = 0;
    if (gSrWinDefWnd && IsIconic(gSrWinDefWnd)) ShowWindow(gSrWinDefWnd, SW_RESTORE);
}

void srwRelease()
{
    // Balances the txtInit of WM_INITDIALOG; clearing the flag makes a second call harmless.
    if (gSw.fontUser) txtFree();
    gSw.fontUser = 0;
    gSrWinDefWnd = HWND();
    // The mouse hooks are cleared if they still point to this dialog's functions, so a hook set by
    // someone else in the meantime stays.
    if (gViewHooks.mouseMove == srwOnMouseMove) gViewHooks.mouseMove = nullptr;
    if (gViewHooks.rightUp == srwOnButtonUp) gViewHooks.rightUp = nullptr;
    gViewHooks.keyUp = nullptr;
}

void srwClose(HWND dialog, bool ok)
{
    // Cancel removes the file, including one left by an earlier OK. The write has to happen while
    // the table still holds its windows.
    if (gOptSrWinFile[0]) {
        if (ok) srwWriteFile(gOptSrWinFile);
        else DeleteFileA(gOptSrWinFile);
    }
    // Done before DestroyWindow, so that WM_DESTROY finds gSrWinDefWnd already cleared and does
    // not release again. That message handles the case where the dialog is destroyed in another
    // way.
    srwRelease();
    DestroyWindow(dialog);
    gSrWindows.count = 0;
    if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
}

void srwOnShow(HWND dialog)
{
    if (gSw.define == 1) {
        CheckDlgButton(dialog, SRWIN_ID_DEFINE, BST_CHECKED);
        // CheckDlgButton changes the mark without notifying the dialog, so the command is sent by
        // hand to run the same code as a click; the radio buttons below need this too.
        SendMessageA(dialog, WM_COMMAND, SRWIN_ID_DEFINE, 0);
    }
    const int radio = gSw.kind == 1 ? SRWIN_ID_INCLUDE : gSw.kind == 2 ? SRWIN_ID_EXCLUDE : 0;
    if (radio) {
        CheckRadioButton(dialog, SRWIN_ID_INCLUDE, SRWIN_ID_EXCLUDE, radio);
        SendMessageA(dialog, WM_COMMAND, WPARAM(radio), 0);
    }
    gViewHooks.mouseMove = srwOnMouseMove;
    gViewHooks.rightUp = srwOnButtonUp;
    showCount();
    showRowCol();
}

void srwEnableRowCol(HWND dialog, BOOL on)
{
    for (int id : {SRWIN_ID_ROW, SRWIN_ID_COL, SRWIN_ID_ROW_LABEL, SRWIN_ID_COL_LABEL})
        EnableWindow(GetDlgItem(dialog, id), on);
}

}  // namespace

void srWinDefCreate(int standAlone)
{
    gSw.standAlone = standAlone;
    if (gSrWinDefWnd) return;
    HINSTANCE instance = gMainWnd ? HINSTANCE(GetWindowLongPtrA(gMainWnd, GWLP_HINSTANCE)) : HINSTANCE();
    if (winFindDialog(instance, SRWIN_TEMPLATE) != &SRWIN_DIALOG) winRegisterDialog(instance, &SRWIN_DIALOG);
    gSrWinDefWnd = CreateDialogParamA(instance, SRWIN_TEMPLATE, gMainWnd, srWinDefDlgProc, 0);
    if (!gSrWinDefWnd) {
        appWarnStringId(instance, 4097);
        return;
    }
    if (gNetHost[0]) {
        // With a network host set, the dialog exists but is not shown here, so srwOnShow does not
        // run from this function and the hooks stay as they were.
        gSw.define = gSw.kind = 0;
        return;
    }
    // Set before ShowWindow, because the show message reads both to check the boxes.
    gSw.define = 1;
    gSw.kind = 1;
    ShowWindow(gSrWinDefWnd, SW_SHOW);
}

INT_PTR srWinDefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        winPlaceAtView(dialog);
        txtInit();
        gSw.fontUser = 1;
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) srwOnShow(dialog);
        return FALSE;
    case WM_DESTROY:
        if (gSrWinDefWnd == dialog) srwRelease();
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case SRWIN_ID_DEFINE:
            if (winDefineDeleteBoxes(dialog, SRWIN_ID_DEFINE, SRWIN_ID_DEFINE, SRWIN_ID_DELETE, &gSw.define))
                gViewHooks.rightUp = srwOnButtonUp;
            return TRUE;
        case SRWIN_ID_DELETE:
            winDefineDeleteBoxes(dialog, SRWIN_ID_DELETE, SRWIN_ID_DEFINE, SRWIN_ID_DELETE, &gSw.define);
            return TRUE;
        case SRWIN_ID_EXCLUDE:
            gSw.kind = 2;
            srwEnableRowCol(dialog, FALSE);
            return TRUE;
        case SRWIN_ID_INCLUDE:
            gSw.kind = 1;
            srwEnableRowCol(dialog, TRUE);
            return TRUE;
        case IDOK:
        case IDCANCEL:
            srwClose(dialog, LOWORD(wParam) == IDOK);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

int srwOnButtonUp(HDC dc, LPARAM position)
{
    if (gSw.kind == 1 && gSw.define == 1 && gSrWinDefWnd) {
        // Read again at both clicks of a window. An empty field reads as 0 and is refused; 1 by 1
        // is refused by the second test, 1 by 2 passes, and 0 by 0 gives both messages.
        gSw.rows = int(GetDlgItemInt(gSrWinDefWnd, SRWIN_ID_ROW, nullptr, FALSE));
        gSw.columns = int(GetDlgItemInt(gSrWinDefWnd, SRWIN_ID_COL, nullptr, FALSE));
        bool refused = false;
        if (gSw.rows == 0 || gSw.columns == 0) {
            MessageBoxA(HWND(), "Include window row or column must be nonzero.", "", MB_OK);
            refused = true;
        }
        if (gSw.rows < 2 && gSw.columns < 2) {
            MessageBoxA(HWND(), "Include window row and column cannot both be less than two", "", MB_OK);
            refused = true;
        }
        if (refused) return 1;
    }
    gSw.anchor = {WIN_NO_ANCHOR, WIN_NO_ANCHOR};
    gSw.current = winClickPoint(dc, position);
    POINT world;
    viewWindowToWorld(&gSw.current, &world, 1);
    POINT corner{0, 0};
    int hit = -1;
    // A click near an existing corner snaps to it, which lets windows share a corner exactly on
    // screen; in delete mode the same hit selects the window.
    if (srwFindCorner(world, &corner, &hit)) gSw.current = toWindow(corner);
    if (gSw.define != 2) {
        // Tested at the first click alone: at the second the entry is already in the table, and a
        // full table must not keep it from being completed.
        if (gSw.clicks == 0 && gSrWindows.count >= SRWIN_MAX) return 1;  // the table is full
        if (gSrWinDefWnd && !IsIconic(gSrWinDefWnd)) ShowWindow(gSrWinDefWnd, SW_MINIMIZE);
        viewWindowToWorld(&gSw.current, &world, 1);
        // The entry joins the table with its first corner, so gSrWindows.count includes a window
        // still being entered, while the dialog's number changes when it is complete.
        if (gSw.clicks == 0) gSrWindows.windows[gSrWindows.count++] = SrWindow{};
        SrWindow &w = gSrWindows.windows[gSrWindows.count - 1];
        if (w.count == 0) {
            w.x1 = world.x;
            w.y1 = world.y;
        } else {
            w.x2 = world.x;
            w.y2 = world.y;
        }
        ++w.count;
        ++gSw.clicks;
        if (w.count == 2) {
            // The copy is needed because the first assignment would change a value the later ones
            // read. Clicks at (500, 100) and (200, 400) give x1 = 200, y1 = 100, x2 = 500, y2 =
            // 400.
            const SrWindow raw = w;
            w.x1 = std::min(raw.x1, raw.x2);
            w.y1 = std::min(raw.y1, raw.y2);
            w.x2 = std::max(raw.x1, raw.x2);
            w.y2 = std::max(raw.y1, raw.y2);
            gSw.rubber = 2;
            srwFinishEntry();
        } else {
            gSw.rubber = 1;
        }
    } else if (hit >= 0) {
        cursor(0);
        srwDeleteWindow(hit);
        cursor(1);
    }
    return 1;
}

int srwOnMouseMove(HDC dc, LPARAM position)
{
    winRubberMove(gSw.anchor, gSw.current, gSw.rubber, dc, position, srwXorRubber);
    return 0;
}

void srwDrawAll()
{
    if (gSrWindows.count == 0 || !gSrWinDefWnd) return;
    if (gSw.single >= 0) {
        if (gSw.single < gSrWindows.count) srwDrawOne(gSw.single);
        return;
    }
    for (int i = 0; i < gSrWindows.count; ++i) srwDrawOne(i);
    if (gSw.rubber == 0 || gSw.define == 2) return;
    const SrWindow &last = gSrWindows.windows[gSrWindows.count - 1];
    // Computed afresh from the stored corner, because the old window position is wrong once the
    // view has been zoomed or moved.
    gSw.anchor = toWindow(last.count >= 2 ? POINT{last.x2, last.y2} : POINT{last.x1, last.y1});
    srwXorRubber();
}

void srwReadFile(const char *path)
{
    // A table that already has windows is left alone, so reading does not replace what the user
    // has defined.
    if (!path || !path[0] || gSrWindows.count != 0 || !pathExists(path)) return;
    WinLineReader in(path);
    if (!in.ok()) return;
    gSw.rows = gSw.columns = 1;
    gSrWindows = SrWindowTable{};
    std::string line;
    bool haveCount = false;
    int dropped = 0;
    while (gSrWindows.count < SRWIN_MAX && in.next(line)) {
        if (winLineBlank(line)) continue;
        if (!haveCount) {
            // Values above the table's size count as its size; 0 makes the next line a count.
            haveCount = winParseInt(line.c_str()) > 0;
            continue;
        }
        char *words[7];
        // A line with fewer than six words is passed over silently; one with six whose coordinates
        // fail to convert is counted for the warning. The order is row, column, x1, y1, x2, y2, as
        // srwWriteFile writes it.
        if (strSplitWords(line.data(), words, 7) < 6) continue;
        SrWindow w{};
        w.rows = winParseInt(words[0]);
        w.columns = winParseInt(words[1]);
        // Marks the window as complete, without which srwDrawOne would skip it.
        w.count = 2;
        if (!winUserToDb(words[2], &w.x1) || !winUserToDb(words[3], &w.y1) || !winUserToDb(words[4], &w.x2) ||
            !winUserToDb(words[5], &w.y2)) {
            ++dropped;
            continue;
        }
        gSrWindows.windows[gSrWindows.count++] = w;
    }
    showCount();
    showRowCol();
    if (dropped) {
        char text[APP_PATH_MAX + 160];
        std::snprintf(text, sizeof text,
                      "Warning: %d window(s) of\r\n\r\n%s\r\n\r\ndropped: a coordinate is not a number or "
                      "out of range.",
                      dropped, path);
        MessageBoxA(gMainWnd, text, "Velto", MB_OK | MB_ICONEXCLAMATION);
    }
}

bool srwWriteFile(const char *path)
{
    if (!path || !path[0]) return false;
    FILE *f = sysFopenText(path, "w+t");
    if (!f) {
        winReportWriteFailure(path);
        return false;
    }
    bool ok = std::fprintf(f, "%d\n", gSrWindows.count) > 0;
    for (int i = 0; i < gSrWindows.count && ok; ++i) {
        const SrWindow &w = gSrWindows.windows[i];
        ok = std::fprintf(f, "%d %d %lf %lf %lf %lf\n", w.rows, w.columns, winDbToUser(w.x1),
                          winDbToUser(w.y1), winDbToUser(w.x2), winDbToUser(w.y2)) > 0;
    }
    // Output is buffered, so a full disk may show first at the flush or the close; both are
    // checked. The file is closed even after an error, and a failure is reported once.
    if (std::fflush(f) != 0 || std::ferror(f)) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) winReportWriteFailure(path);
    return ok;
}
