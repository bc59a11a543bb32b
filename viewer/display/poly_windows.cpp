// Polygon windows: the list gPolyWindows with its growing construction buffer, the dialog
// IDD_POLYWINSEL and its right-click definition and deletion on the view, the polygon check,
// the drawing with the include labels, and the polygon-window file.
#include "viewer/display/poly_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/app_services.h"
#include "common/filestream.h"
#include "common/helpers.h"
#include "platform/sys/files.h"
#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/data/geo_outline.h"
#include "viewer/display/txt_draw.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_files.h"

// Finished entries own a malloc block of vertices. The last entry may still be under construction,
// and then its points lead into gPw.build and must not be freed.
PolyWindowList gPolyWindows;
// Set while the dialog exists. winDrawAll draws nothing without it, so it has to stay set until
// the last erase.
HWND gPolyWinSelWnd;

namespace {

constexpr int UNION_ID_DEFINED = 925;  // the union dialog's count of defined windows

// polyWinSelCreate recognises this template by its address, so it must live as long as the
// program. Controls with id -1 are not addressed later.
const DlgTemplate POLYWIN_DIALOG = {
    POLYWIN_TEMPLATE,
    0,
    "Polygon Window Selections",
    (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
    0,
    0,
    180,
    118,
    {
        {WC_BUTTON, POLYWIN_ID_DEFINE, "Define Window(s)", 8, 8, 164, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, POLYWIN_ID_DELETE, "Delete Window (Select Vertex)", 8, 21, 164, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, -1, "Mode", 8, 35, 164, 28, BS_GROUPBOX},
        {WC_BUTTON, POLYWIN_ID_WINDOW, "Window Mode", 14, 47, 74, 10,
         (DWORD)(BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP)},
        {WC_BUTTON, POLYWIN_ID_POLYGON, "Polygon Mode", 94, 47, 74, 10, BS_AUTORADIOBUTTON},
        {WC_STATIC, -1, "Number of Polygonal Windows Defined", 8, 70, 164, 9, SS_CENTER},
        {WC_STATIC, POLYWIN_ID_COUNT, "0", 70, 81, 40, 9, (DWORD)(SS_CENTER | WS_BORDER)},
        {WC_BUTTON, IDOK, "OK", 32, 98, 50, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
        {WC_BUTTON, IDCANCEL, "Cancel", 98, 98, 50, 14, (DWORD)(BS_PUSHBUTTON | WS_TABSTOP)},
    },
};

// What the dialog, the view's hooks and the drawing share. The dialog sets define and mode, the
// clicks move rubber, clicks and anchor on, and winCheckPolygon brings rubber and clicks back to 0
// at the end of a window.
struct PolyWinState {
    int standAlone = 0;
    int define = 0;  // 1 define, 2 delete, 0 idle
    int mode = 0;    // 1 Window (rectangle), 2 Polygon
    int rubber = 0;  // 0 none, 1 defining, 2 just closed
    // Clicks made for the window in progress; at 0 the next one opens a new entry.
    int clicks = 0;
    // Fixed end of the rubber band in window coordinates; WIN_NO_ANCHOR in both parts means there
    // is no band to draw.
    POINT anchor{WIN_NO_ANCHOR, WIN_NO_ANCHOR};
    POINT current{0, 0};
    // Handed to the text drawing by winDrawLabel, so that labels are erased rather than drawn.
    int erase = 0;
    // Index of the one window winDrawAll is to draw, or -1 for the whole list.
    int single = -1;
    // Set at WM_INITDIALOG and used up by the first WM_SHOWWINDOW, which draws the windows already
    // in the list.
    int firstShow = 0;
    int fontUser = 0;  // txtInit taken by this dialog
    // Vertices of the entry under construction. Its data() also serves as the ownership mark, so
    // the entry's points must be set again after a change that can move the storage.
    std::vector<POINT> build;
};
PolyWinState gPw;

bool noAnchor(POINT p) { return p.x == WIN_NO_ANCHOR && p.y == WIN_NO_ANCHOR; }

POINT toWindow(POINT world)
{
    POINT w;
    viewWorldToWindow(&world, &w, -1);
    return w;
}

POINT toWorld(POINT window)
{
    POINT w;
    viewWindowToWorld(&window, &w, 1);
    return w;
}

// Also reached without a dialog, as when winReadFile adds windows, and then does nothing.
void showCount()
{
    if (gPolyWinSelWnd) SetDlgItemInt(gPolyWinSelWnd, POLYWIN_ID_COUNT, UINT(gPolyWindows.count), FALSE);
}

// Makes room for one more entry; false after the box when the array cannot grow.
bool winGrow()
{
    // The array starts at capacity 0 with a null pointer, so the first entry already takes the
    // path below, where realloc acts as malloc.
    if (gPolyWindows.count + 1 <= gPolyWindows.capacity) return true;
    const size_t capacity = size_t(gPolyWindows.capacity) + POLYWIN_GROWTH;
    // The result goes into its own variable, because the old array is still valid when realloc
    // fails. On success the entries may have moved, and a PolyWindow pointer taken earlier is no
    // longer usable.
    void *grown = std::realloc(gPolyWindows.windows, capacity * sizeof(PolyWindow));
    if (!grown) {
        char text[96];
        std::snprintf(text, sizeof text, "Memory allocation error for (%d) polygon entry.",
                      gPolyWindows.count);
        MessageBoxA(HWND(), text, "", MB_OK);
        return false;
    }
    gPolyWindows.windows = static_cast<PolyWindow *>(grown);
    gPolyWindows.capacity = int(capacity);
    return true;
}

// Null for an empty list. The pointer holds until the array grows.
PolyWindow *lastEntry()
{
    return gPolyWindows.count > 0 ? &gPolyWindows.windows[gPolyWindows.count - 1] : nullptr;
}

// The first vertex of any window within the pick distance of the world point.
bool winFindVertex(POINT p, int *window, int *vertex)
{
    // The pick distance is turned into world units once, instead of every vertex into window
    // units. The differences are taken in 64 bits, as two 32-bit coordinates can lie further apart
    // than 32 bits hold.
    const int64_t t = viewWindowToWorldLength(WIN_NEAR);
    for (int i = 0; i < gPolyWindows.count; ++i) {
        const PolyWindow &w = gPolyWindows.windows[i];
        for (int j = 0; j < w.count; ++j)
            if (std::llabs(int64_t(w.points[j].x) - p.x) <= t &&
                std::llabs(int64_t(w.points[j].y) - p.y) <= t) {
                *window = i;
                *vertex = j;
                return true;
            }
    }
    return false;
}

void cursor(int on) { viewXorCursor(on, nullptr); }

// Draws the band from anchor to current: a line in polygon mode, otherwise a rectangle. As it is
// XOR drawing, a second call with the same points takes it off again.
void winXorRubber()
{
    if (noAnchor(gPw.anchor)) return;
    if (gPw.mode == 2) {
        const POINT line[2] = {gPw.anchor, gPw.current};
        ovlXorSegments(line, 2, 1, 0);
    } else {
        const RECT r{gPw.anchor.x, gPw.anchor.y, gPw.current.x, gPw.current.y};
        ovlXorRect(&r, 1);
    }
}

// Labels the window at its first vertex, counted from 1, so index 0 reads "Include #1". The erase
// mode is put back to 0 so that later text is drawn normally.
void winDrawLabel(int i)
{
    if (!gOptBoxOnly || gPolyWindows.windows[i].count < 1) return;
    const POINT at = gPolyWindows.windows[i].points[0];
    char text[32];
    std::snprintf(text, sizeof text, "Include #%d", i + 1);
    txtSetEraseMode(gPw.erase);
    txtDrawMarker(at.x, at.y);
    txtDraw(text, at.x, at.y);
    txtSetEraseMode(0);
}

// The caller's vector is reused from window to window to save allocations. With fewer than two
// points there is no segment, and the label is left out too.
void winDrawOne(int i, std::vector<POINT> &window)
{
    const PolyWindow &w = gPolyWindows.windows[i];
    window.resize(size_t(w.count));
    const int n = w.count > 0 ? viewWorldToWindow(w.points, window.data(), w.count) : 0;
    if (n < 2) return;
    ovlXorSegments(window.data(), n, 0, 0);
    // Include windows are the first gOptIncludeCount entries of the list.
    if (i < gOptIncludeCount) winDrawLabel(i);
}

// Erases the window from the view and then removes it. The drawing comes first because it needs
// the vertices. Later windows move down one place, so indexes held by a caller change.
void winDeleteWindow(int i)
{
    if (gPolyWindows.count == 0 || i < 0 || i >= gPolyWindows.count) return;
    gPw.single = i;
    gPw.erase = 1;
    ovlUseBackground(1);
    winDrawAll();
    ovlUseBackground(0);
    gPw.erase = 0;
    gPw.single = -1;
    PolyWindow *w = gPolyWindows.windows;
    // A window still under construction lives in the build buffer, which is emptied instead of
    // freed.
    if (w[i].points != gPw.build.data()) std::free(w[i].points);
    else gPw.build.clear();
    // Closes the gap: with 5 windows and i = 1, three entries move down.
    std::memmove(w + i, w + i + 1, size_t(gPolyWindows.count - i - 1) * sizeof(PolyWindow));
    --gPolyWindows.count;
    showCount();
}

// Undoes the minimising that winOnButtonUp does to keep the dialog out of the way during a
// definition.
void restoreDialog()
{
    if (gPolyWinSelWnd && IsIconic(gPolyWinSelWnd)) ShowWindow(gPolyWinSelWnd, SW_RESTORE);
}

void installHooks()
{
    gViewHooks.mouseMove = winOnMouseMove;
    gViewHooks.rightUp = winOnButtonUp;
    gViewHooks.keyUp = winOnKeyUp;
}

void removeHooks()
{
    // A hook is cleared only if it is still this dialog's own; one installed by someone else in
    // the meantime stays.
    if (gViewHooks.mouseMove == winOnMouseMove) gViewHooks.mouseMove = nullptr;
    if (gViewHooks.rightUp == winOnButtonUp) gViewHooks.rightUp = nullptr;
    if (gViewHooks.keyUp == winOnKeyUp) gViewHooks.keyUp = nullptr;
}

// What OK and Cancel share, and what a dialog destroyed with the main window still needs.
void polyWinRelease()
{
    // The flag pairs the dialog's txtInit with one txtFree, even if this runs again.
    if (gPw.fontUser) txtFree();
    gPw.fontUser = 0;
    gPolyWinSelWnd = HWND();
    removeHooks();
}

// On its own, the dialog hands its result over as a file: OK writes it, Cancel deletes it, and the
// main window is then asked to close. Otherwise the list stays in memory for the rest of the
// viewer and just the drawing is removed.
void polyWinClose(HWND dialog, bool ok)
{
    if (gPw.standAlone && gOptPolyWinFile[0]) {
        if (ok) winWriteFile(gOptPolyWinFile);
        else DeleteFileA(gOptPolyWinFile);
    }
    if (gPw.standAlone) {
        // Comes after the file is written, since this empties the list.
        winFreeAll();
    } else {
        // Has to happen before polyWinRelease, which clears the handle winDrawAll tests.
        gPw.erase = 1;
        ovlUseBackground(1);
        winDrawAll();
        ovlUseBackground(0);
        gPw.erase = 0;
        // The cursor is taken off while the backing is captured, or it would become part of the
        // stored picture.
        cursor(0);
        ovlRecaptureBacking();
        cursor(1);
    }
    // Clears gPolyWinSelWnd before DestroyWindow, so WM_DESTROY finds another handle and does not
    // release a second time.
    polyWinRelease();
    DestroyWindow(dialog);
    if (gPw.standAlone) {
        if (gMainWnd) PostMessageA(gMainWnd, WM_CLOSE, 0, 0);
    } else if (gSizingDlgWnd && IsWindow(gSizingDlgWnd)) {
        if (IsIconic(gSizingDlgWnd)) ShowWindow(gSizingDlgWnd, SW_RESTORE);
        char text[32];
        std::snprintf(text, sizeof text, "%d defined", gPolyWindows.count);
        SetDlgItemTextA(gSizingDlgWnd, UNION_ID_DEFINED, text);
    }
}

// Brings the controls in line with the preset define and mode, then connects the hooks.
void polyWinOnShow(HWND dialog)
{
    if (!gPw.standAlone && gPw.firstShow) {
        cursor(0);
        ovlRestoreSlot(1);
        winDrawAll();
        ovlRecaptureBacking();
        cursor(1);
    }
    gPw.firstShow = 0;
    if (gPw.define == 1) {
        CheckDlgButton(dialog, POLYWIN_ID_DEFINE, BST_CHECKED);
        // Setting a check by program sends no WM_COMMAND, so it is sent here and the box goes
        // through the same code as a click. The radio buttons below need the same.
        SendMessageA(dialog, WM_COMMAND, POLYWIN_ID_DEFINE, 0);
    }
    const int radio = gPw.mode == 1 ? POLYWIN_ID_WINDOW : gPw.mode == 2 ? POLYWIN_ID_POLYGON : 0;
    if (radio) {
        CheckRadioButton(dialog, POLYWIN_ID_WINDOW, POLYWIN_ID_POLYGON, radio);
        SendMessageA(dialog, WM_COMMAND, WPARAM(radio), 0);
    }
    installHooks();
    showCount();
    // Box-only work keeps the rectangle mode that polyWinSelCreate has set, so the choice is
    // disabled.
    if (gOptBoxOnly) {
        EnableWindow(GetDlgItem(dialog, POLYWIN_ID_WINDOW), FALSE);
        EnableWindow(GetDlgItem(dialog, POLYWIN_ID_POLYGON), FALSE);
    }
}

}  // namespace

// ---- The list ----------------------------------------------------------------------------------

void winReset() { gPolyWindows = PolyWindowList{0, 0, nullptr}; }

int winCount() { return gPolyWindows.count; }

// True for the last entry when it has no vertices yet or when they are still in the build buffer.
// winFinishEntry ends that state by giving the entry its own block.
bool winIsUnderConstruction()
{
    const PolyWindow *w = lastEntry();
    return w && (w->points == nullptr || w->points == gPw.build.data());
}

// The points of an unfinished entry belong to the vector and are skipped. Clicks and rubber go
// back to 0 as well, so the next click starts a new window.
void winFreeAll()
{
    for (int i = 0; i < gPolyWindows.count; ++i)
        if (gPolyWindows.windows[i].points != gPw.build.data()) std::free(gPolyWindows.windows[i].points);
    std::free(gPolyWindows.windows);
    gPw.build.clear();
    gPw.clicks = 0;
    gPw.rubber = 0;
    winReset();
}

// Opens an empty entry for winAppendVertices to fill. There is one build buffer, so the previous
// entry must have been finished before. Returns 1 when the list cannot grow.
int winAddEntry()
{
    if (!winGrow()) return 1;
    gPw.build.clear();
    gPolyWindows.windows[gPolyWindows.count++] = PolyWindow{0, nullptr};
    return 0;
}

// Adds vertices to the last entry. The points passed in must not lie in the build buffer, whose
// storage can move during the insert; winCheckPolygon therefore passes a copy of the first vertex.
void winAppendVertices(const POINT *points, int n)
{
    PolyWindow *w = lastEntry();
    if (!w || n <= 0) return;
    // A new entry also comes this way: its points are null and its count 0, so nothing is copied
    // and free does nothing.
    if (w->points != gPw.build.data()) {
        // A finished window taken up again: its vertices move back into the buffer.
        gPw.build.assign(w->points, w->points + w->count);
        std::free(w->points);
    }
    gPw.build.insert(gPw.build.end(), points, points + n);
    // Taken again after each insert, which may have moved the storage.
    w->points = gPw.build.data();
    w->count = int(gPw.build.size());
}

// Turns two opposite corners into a closed ring. (10,20) and (50,60) become (10,20), (50,20),
// (50,60), (10,60), (10,20). The corners are copied first because the assign overwrites them.
void winMakeRectangle()
{
    PolyWindow *w = lastEntry();
    if (!w || w->count < 2) return;
    const POINT a = w->points[0], b = w->points[1];
    const POINT ring[5] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
    gPw.build.assign(ring, ring + 5);
    w->points = gPw.build.data();
    w->count = 5;
}

// Moves the vertices from the build buffer into a block of their own, which frees the buffer for
// the next window. An entry without vertices, or one whose block cannot be allocated, is taken off
// the list.
void winFinishEntry()
{
    PolyWindow *w = lastEntry();
    if (!w || !winIsUnderConstruction()) return;
    if (w->count == 0) {  // nothing was defined: no window
        --gPolyWindows.count;
        return;
    }
    POINT *own = nullptr;
    {
        own = static_cast<POINT *>(std::malloc(size_t(w->count) * sizeof(POINT)));
        if (!own) {
            char text[96];
            std::snprintf(text, sizeof text, "Memory allocation error for (%d) polygon entry.",
                          gPolyWindows.count);
            MessageBoxA(HWND(), text, "", MB_OK);
            --gPolyWindows.count;
            gPw.build.clear();
            return;
        }
        std::memcpy(own, gPw.build.data(), size_t(w->count) * sizeof(POINT));
    }
    w->points = own;
    gPw.build.clear();
    showCount();
}

int winVertexCount()
{
    const PolyWindow *w = lastEntry();
    return w ? w->count : 0;
}

// Returns 1 and fills the pointers that are not null, or 0 for an index outside the list. The
// vertices remain the list's property and must not be freed by the caller.
int winGetEntry(int index, POINT **points, int *count)
{
    if (index < 0 || index >= gPolyWindows.count) return 0;
    if (points) *points = gPolyWindows.windows[index].points;
    if (count) *count = gPolyWindows.windows[index].count;
    return 1;
}

// Appends a finished window with its own copy of the points. The count goes up last, so a failed
// allocation, reported with 1, leaves the windows as they were.
int winAddPolygon(const POINT *points, int n)
{
    if (!winGrow()) return 1;
    POINT *own = nullptr;
    if (n > 0) {
        own = static_cast<POINT *>(std::malloc(size_t(n) * sizeof(POINT)));
        if (!own) {
            char text[96];
            std::snprintf(text, sizeof text, "Memory allocation error for (%d) polygon entry.",
                          gPolyWindows.count);
            MessageBoxA(HWND(), text, "", MB_OK);
            return 1;
        }
        std::memcpy(own, points, size_t(n) * sizeof(POINT));
    }
    gPolyWindows.windows[gPolyWindows.count++] = PolyWindow{n, own};
    showCount();
    return 0;
}

// ---- The dialog ----------------------------------------------------------------------------------

void polyWinSelCreate(int standAlone)
{
    gPw.standAlone = standAlone;
    if (gPolyWinSelWnd) return;
    HINSTANCE instance = gMainWnd ? HINSTANCE(GetWindowLongPtrA(gMainWnd, GWLP_HINSTANCE)) : HINSTANCE();
    // Keeps the template from being registered again each time the dialog is opened.
    if (winFindDialog(instance, POLYWIN_TEMPLATE) != &POLYWIN_DIALOG)
        winRegisterDialog(instance, &POLYWIN_DIALOG);
    gPolyWinSelWnd = CreateDialogParamA(instance, POLYWIN_TEMPLATE, gMainWnd, polyWinSelDlgProc, 0);
    if (!gPolyWinSelWnd) {
        appWarnStringId(instance, 4097);
        return;
    }
    // With gNetHost set, the dialog is created but not shown here, and define and mode stay idle.
    if (gNetHost[0]) {
        gPw.define = gPw.mode = 0;
        return;
    }
    // Both must be set before ShowWindow, as polyWinOnShow reads them to preset the controls.
    gPw.define = 1;
    gPw.mode = gOptBoxOnly ? 1 : 2;
    ShowWindow(gPolyWinSelWnd, SW_SHOW);
}

INT_PTR polyWinSelDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        winPlaceAtView(dialog);
        gPw.firstShow = 1;
        // The text set-up is taken only when there are include windows to label; fontUser
        // remembers that it must be given back.
        if (gOptIncludeCount) {
            txtInit();
            gPw.fontUser = 1;
        }
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam) polyWinOnShow(dialog);
        return FALSE;
    case WM_DESTROY:
        // Serves a dialog that is destroyed along with the main window; after polyWinClose the
        // handle is already empty.
        if (gPolyWinSelWnd == dialog) polyWinRelease();
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case POLYWIN_ID_DEFINE:
            if (winDefineDeleteBoxes(dialog, POLYWIN_ID_DEFINE, POLYWIN_ID_DEFINE, POLYWIN_ID_DELETE,
                                     &gPw.define))
                gViewHooks.rightUp = winOnButtonUp;
            // The mode can be chosen only while Define is checked.
            if (!gOptBoxOnly) {
                const BOOL on = IsDlgButtonChecked(dialog, POLYWIN_ID_DEFINE) ? TRUE : FALSE;
                EnableWindow(GetDlgItem(dialog, POLYWIN_ID_WINDOW), on);
                EnableWindow(GetDlgItem(dialog, POLYWIN_ID_POLYGON), on);
            }
            return TRUE;
        case POLYWIN_ID_DELETE:
            winDefineDeleteBoxes(dialog, POLYWIN_ID_DELETE, POLYWIN_ID_DEFINE, POLYWIN_ID_DELETE,
                                 &gPw.define);
            return TRUE;
        case POLYWIN_ID_WINDOW:
            gPw.mode = 1;
            return TRUE;
        case POLYWIN_ID_POLYGON:
            gPw.mode = 2;
            return TRUE;
        case IDOK:
        case IDCANCEL:
            polyWinClose(dialog, LOWORD(wParam) == IDOK);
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

// ---- The view's hooks ----------------------------------------------------------------------------

int winOnButtonUp(HDC dc, LPARAM position)
{
    // Kept because a click that closes the polygon must XOR the last band once more to remove it,
    // and the next lines overwrite both points.
    const POINT prevAnchor = gPw.anchor, prevCurrent = gPw.current;
    gPw.anchor = {WIN_NO_ANCHOR, WIN_NO_ANCHOR};
    gPw.current = winClickPoint(dc, position);
    const POINT world = toWorld(gPw.current);
    int hitWindow = -1, hitVertex = -1;
    if (winFindVertex(world, &hitWindow, &hitVertex) && hitWindow < gOptIncludeCount) {
        MessageBoxA(HWND(), "Cannot select an include window", "", MB_OK);
        // The click goes on as if it had hit nothing: in delete mode nothing is deleted.
        hitWindow = -1;
    }
    // Snapping: onto the vertex hit, else onto a vertex of the window being defined.
    if (hitWindow >= 0) {
        // Taking over the vertex's exact position matters for closing, which compares the click
        // with the first vertex for equality.
        gPw.current = toWindow(gPolyWindows.windows[hitWindow].points[hitVertex]);
    } else if (winIsUnderConstruction()) {
        const PolyWindow &w = gPolyWindows.windows[gPolyWindows.count - 1];
        for (int j = 0; j < w.count; ++j) {
            const POINT v = toWindow(w.points[j]);
            if (std::llabs(int64_t(v.x) - gPw.current.x) <= WIN_NEAR &&
                std::llabs(int64_t(v.y) - gPw.current.y) <= WIN_NEAR) {
                gPw.current = v;
                break;
            }
        }
    }
    if (gPw.define != 2) {
        if (gPolyWinSelWnd && !IsIconic(gPolyWinSelWnd)) ShowWindow(gPolyWinSelWnd, SW_MINIMIZE);
        const POINT vertex = toWorld(gPw.current);
        // The first click of a window opens its entry; if the list cannot grow, the click is
        // dropped.
        if (gPw.clicks == 0 && winAddEntry() != 0) return 1;
        winAppendVertices(&vertex, 1);
        ++gPw.clicks;
        const int n = winVertexCount();
        const POINT first = toWindow(gPolyWindows.windows[gPolyWindows.count - 1].points[0]);
        // Two clicks are opposite corners and complete a rectangle.
        if (gPw.mode == 1 && n == 2) {
            winMakeRectangle();
            gPw.rubber = 2;
            // The fourth vertex is the earliest that can close: three for a triangle and the click
            // back on the first.
            winCheckPolygon();
        } else if (gPw.mode == 2 && n >= 4 && gPw.current.x == first.x && gPw.current.y == first.y) {
            gPw.rubber = 2;
            if (!noAnchor(prevAnchor)) {
                const POINT line[2] = {prevAnchor, prevCurrent};
                ovlXorSegments(line, 2, 1, 0);
            }
            PolyWindow *w = lastEntry();
            // Takes the closing click off again, because winCheckPolygon closes the ring itself.
            // Clicks A, B, C, A leave A, B, C here. The entry's count and the buffer must shrink
            // together.
            --w->count;
            gPw.build.pop_back();
            winCheckPolygon();
        } else {
            gPw.rubber = 1;
        }
    } else if (hitWindow >= 0) {
        cursor(0);
        winDeleteWindow(hitWindow);
        cursor(1);
    }
    return 1;
}

// Passes the shared anchor, current point and rubber state to winRubberMove, with winXorRubber to
// draw the band.
int winOnMouseMove(HDC dc, LPARAM position)
{
    winRubberMove(gPw.anchor, gPw.current, gPw.rubber, dc, position, winXorRubber);
    return 0;
}

// Enter ends a polygon without a click on its first vertex. The band still on the view is removed
// first, since winCheckPolygon sets rubber to 0.
int winOnKeyUp(WPARAM keyCode)
{
    if (keyCode != VK_RETURN) return 0;
    cursor(0);
    if (gPw.rubber == 1) winXorRubber();
    cursor(1);
    winCheckPolygon();
    return 0;
}

// Ends the definition in progress: the outline is closed and checked, and the entry becomes a
// finished window or, after a message, is deleted. Returns 1 for a valid window, otherwise 0.
int winCheckPolygon()
{
    if (!winIsUnderConstruction()) return 0;
    const int n = winVertexCount();
    // A polygon needs at least three vertices and a band in progress; until then it stays under
    // construction and more clicks can follow.
    if (gPw.mode == 2 && (gPw.rubber == 0 || n <= 2)) return 0;
    gPw.rubber = 0;
    cursor(0);
    PolyWindow *w = lastEntry();
    // The check works on a copy, as it may reverse the order; the stored window keeps the user's.
    std::vector<POINT> db(w->points, w->points + n);
    if (n > 0 && (db.back().x != db.front().x || db.back().y != db.front().y)) db.push_back(db.front());
    std::vector<POINT> window(db.size());
    if (!db.empty()) viewWorldToWindow(db.data(), window.data(), -int(db.size()));
    ovlXorSegments(window.data(), int(window.size()), 0, 0);
    // A copy and not a pointer, because winAppendVertices may move the buffer it would lead into.
    const POINT first = n > 0 ? w->points[0] : POINT{0, 0};
    int32_t x = 0, y = 0;
    const int result = db.empty() ? -1 : geoCheckPolygon(db.data(), int(db.size()), &x, &y);
    if (n > 0) winAppendVertices(&first, 1);
    // Has to come before a possible winDeleteWindow below, so that the entry is a finished one
    // with its own block.
    winFinishEntry();
    ovlRecaptureBacking();
    if (result != 1) {
        // The number is that of the vertex as the user defined it (the check may have reversed
        // its copy); a failure at no vertex gets the message without one.
        int at = 0;
        const PolyWindow &done = gPolyWindows.windows[gPolyWindows.count - 1];
        // Looks up the point reported by the check and counts from 1: a match at j = 2 is vertex
        // 3. If nothing matches, at stays 0 and the shorter message is used.
        for (int j = 0; result == 0 && j < done.count && !at; ++j)
            if (done.points[j].x == x && done.points[j].y == y) at = j + 1;
        char text[96];
        if (at) std::snprintf(text, sizeof text, "Error: Polygon illegally defined at vertex %d.", at);
        else std::snprintf(text, sizeof text, "Error: Polygon illegally defined.");
        MessageBoxA(HWND(), text, "", MB_OK);
        winDeleteWindow(gPolyWindows.count - 1);
        ovlRecaptureBacking();
    }
    cursor(1);
    // Lets the next click open a new entry.
    gPw.clicks = 0;
    restoreDialog();
    return result == 1 ? 1 : 0;
}

// Draws the whole list, or just the entry in gPw.single, and nothing at all without the dialog.
void winDrawAll()
{
    if (gPolyWindows.count == 0 || !gPolyWinSelWnd) return;
    std::vector<POINT> window;
    if (gPw.single >= 0) {
        if (gPw.single < gPolyWindows.count) winDrawOne(gPw.single, window);
        return;
    }
    for (int i = 0; i < gPolyWindows.count; ++i) winDrawOne(i, window);
    // The rubber band from the last vertex of the window being defined.
    if (gPw.rubber != 0 && winIsUnderConstruction() && winVertexCount() > 0) {
        // Worked out again from the world position, since window coordinates no longer fit after
        // the view has changed.
        gPw.anchor = toWindow(gPolyWindows.windows[gPolyWindows.count - 1].points[winVertexCount() - 1]);
        winXorRubber();
    }
}

// ---- The file ----------------------------------------------------------------------------------

void winReadFile(const char *path)
{
    // Reads into an empty list only, so windows already defined are not mixed with those of the
    // file. A missing file is no error.
    if (!path || !path[0] || gPolyWindows.count != 0 || !pathExists(path)) return;
    WinLineReader in(path);
    if (!in.ok()) return;
    std::string line;
    bool haveTotal = false;
    int want = 0;  // vertices the current window still needs; 0: the next line is a count
    bool inWindow = false, bad = false;
    int dropped = 0;
    std::vector<POINT> points;
    while (in.next(line)) {
        if (winLineBlank(line)) continue;
        if (!haveTotal) {
            haveTotal = true;  // the window count, not otherwise used
            continue;
        }
        if (!inWindow) {
            // A negative count is taken as 0, and a window with no vertices is passed over.
            want = std::max(0, winParseInt(line.c_str()));
            if (want == 0) continue;
            inWindow = true;
            bad = false;
            points.clear();
            continue;
        }
        char *words[3];
        const int n = strSplitWords(line.data(), words, 3);
        // Lines with fewer than two words do not count as vertices.
        if (n < 2) continue;
        POINT p{0, 0};
        int32_t x = 0, y = 0;
        // A bad coordinate marks the window, but its remaining lines are still read; otherwise the
        // next vertex would be taken for a count.
        if (!winUserToDb(words[0], &x) || !winUserToDb(words[1], &y)) bad = true;
        p = {x, y};
        points.push_back(p);
        if (int(points.size()) < want) continue;
        inWindow = false;
        if (bad) ++dropped;
        else if (winAddPolygon(points.data(), int(points.size())) != 0) break;
    }
    if (dropped) {
        char text[APP_PATH_MAX + 160];
        std::snprintf(text, sizeof text,
                      "Warning: %d window(s) of\r\n\r\n%s\r\n\r\ndropped: a coordinate is not a number or "
                      "out of range.",
                      dropped, path);
        MessageBoxA(gMainWnd, text, "Velto", MB_OK | MB_ICONEXCLAMATION);
    }
}

// Writes the layout winReadFile expects: the number of windows, then for each its vertex count and
// one line per vertex in user units. Returns false after a report when opening, writing or closing
// fails.
bool winWriteFile(const char *path)
{
    if (!path || !path[0]) return false;
    FileStream *fs = fsOpen(path, "wb");
    if (!fs) {
        winReportWriteFailure(path);
        return false;
    }
    // Written through a block buffer: a file of a million vertices is a few writes.
    std::string out;
    bool ok = true;
    // Writes once 65536 bytes have gathered, or whatever is left when forced. After a failed write
    // it does nothing more, and the loop over the windows ends.
    auto flush = [&](bool force) {
        if (!ok || (!force && out.size() < (1u << 16))) return;
        if (!out.empty() && fsWrite(fs, out.data(), DWORD(out.size())) != out.size()) ok = false;
        out.clear();
    };
    char line[128];
    std::snprintf(line, sizeof line, "%d\n", gPolyWindows.count);
    out += line;
    for (int i = 0; i < gPolyWindows.count && ok; ++i) {
        const PolyWindow &w = gPolyWindows.windows[i];
        std::snprintf(line, sizeof line, "%d\n", w.count);
        out += line;
        for (int j = 0; j < w.count; ++j) {
            std::snprintf(line, sizeof line, "%lf %lf\n", winDbToUser(w.points[j].x),
                          winDbToUser(w.points[j].y));
            out += line;
            flush(false);
        }
    }
    flush(true);
    // A failed close counts as a failed write, since data may not have reached the file until
    // then.
    if (fsClose(fs) != 0) ok = false;
    if (!ok) winReportWriteFailure(path);
    return ok;
}
