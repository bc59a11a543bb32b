// Selection windows: the Ctrl-held definition of rectangles and polygons on the view, the
// combination of the finished windows through vantrix's polygon Boolean, their drawing, and
// the hint dialog IDD_MSGINSTRBOX. The windows live in gPolyWindows (poly_windows.cpp).
#include "viewer/display/win_select.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/app_services.h"
#include "common/vantrix_api.h"
#include "common/window_helpers.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "viewer/display/poly_windows.h"
#include "viewer/display/view_panels.h"
#include "viewer/display/view_window.h"
#include "viewer/display/win_files.h"

int gWinSelMode = WIN_SEL_OFF;
int gWinSelBoolMode = WIN_SEL_BOOL_SELECT;
int gWinSelShowHint = 1;
// Called through a pointer with the signature of Boolean_MT, so a replacement must also return
// results that BoolRelease_memory can release.
int (*gWinSelBoolean)(int **, int *, int, int **, int *, int, int, int ***, int **, int *, int) = Boolean_MT;

namespace {

const DlgTemplate MSGINSTR_DIALOG = {
    MSGINSTR_TEMPLATE,
    0,
    "Window Selection Instructions",
    (DWORD)(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU),
    0,
    0,
    200,
    70,
    {
        {WC_STATIC, -1, "Note: Hold the Ctrl key down while defining selection windows.", 10, 8, 180, 20,
         SS_LEFT},
        {WC_BUTTON, MSGINSTR_ID_NO_MORE, "Do not display this message again", 10, 32, 180, 10,
         (DWORD)(BS_AUTOCHECKBOX | WS_TABSTOP)},
        {WC_BUTTON, IDOK, "OK", 75, 50, 50, 14, (DWORD)(BS_DEFPUSHBUTTON | WS_TABSTOP)},
    },
};

// What the mouse and key handlers remember between events. The vertices themselves are in
// gPolyWindows; anchor and current hold only the ends of the rubber band, in window units.
struct WinSelState {
    int rubber = 0;  // 0 none, 1 defining, 2 a rectangle was just completed
    int clicks = 0;
    int closing = 0;  // vertex count once the window has 2 or more: the closing line shows
    // The fixed end of the band. WIN_NO_ANCHOR in both coordinates means that the next mouse move
    // takes it from current.
    POINT anchor{WIN_NO_ANCHOR, WIN_NO_ANCHOR};
    POINT current{0, 0};
    int ctrl = 0;
    // Command of the tool switched off while Ctrl is held, sent again on release; 0 when there is
    // none. suspendedPan does the same for the left-button pan setting.
    int32_t suspendedTool = 0;
    int suspendedPan = 0;
};
WinSelState gWs;

bool noAnchor(POINT p) { return p.x == WIN_NO_ANCHOR && p.y == WIN_NO_ANCHOR; }

HWND frame()
{
    HWND f = gViewHwnd ? GetParent(gViewHwnd) : HWND();
    return f ? f : gMainWnd;
}

POINT toWindow(POINT world)
{
    POINT w;
    viewWorldToWindow(&world, &w, -1);
    return w;
}

// The window being defined is the last entry of the list; null when none is. The pointer leads
// into the list, so fetch it again after entries are added or freed.
const PolyWindow *building()
{
    return winIsUnderConstruction() ? &gPolyWindows.windows[gPolyWindows.count - 1] : nullptr;
}

void xorLine(POINT a, POINT b, int xorMode)
{
    const POINT line[2] = {a, b};
    ovlXorSegments(line, 2, xorMode, 0);
}

// The rubber band between anchor and current: polygon line (and closing line), or rectangle.
void xorRubber()
{
    if (noAnchor(gWs.anchor)) return;
    if (gWinSelMode == WIN_SEL_POLYGON) {
        xorLine(gWs.anchor, gWs.current, 1);
        const PolyWindow *w = building();
        // The closing line runs from the first vertex to the mouse and shows what closing the
        // polygon there would give.
        if (gWs.closing && w && w->count > 0) xorLine(toWindow(w->points[0]), gWs.current, 1);
    } else {
        const RECT r{gWs.anchor.x, gWs.anchor.y, gWs.current.x, gWs.current.y};
        ovlXorRect(&r, 1);
    }
}

// The caller supplies the scratch vector so that a loop over many windows can reuse its storage.
// Fewer than two points draw nothing, and no closing segment is added: a closed outline must
// repeat its first vertex.
void drawWindow(const PolyWindow &w, std::vector<POINT> &window)
{
    window.resize(size_t(w.count));
    const int n = w.count > 0 ? viewWorldToWindow(w.points, window.data(), w.count) : 0;
    if (n >= 2) ovlXorSegments(window.data(), n, 0, 0);
}

// Switching on does nothing while the mode is off. Switching off clears a hook only if it is still
// this module's, so a handler installed by someone else in the meantime stays.
void setMouseHooks(int on)
{
    if (on && gWinSelMode != WIN_SEL_OFF) {
        gViewHooks.leftUp = winSelOnButtonUp;
        gViewHooks.mouseMove = winSelOnMouseMove;
    } else if (!on) {
        if (gViewHooks.leftUp == winSelOnButtonUp) gViewHooks.leftUp = nullptr;
        if (gViewHooks.mouseMove == winSelOnMouseMove) gViewHooks.mouseMove = nullptr;
    }
}

// Compares in window units, so the tolerance does not depend on the zoom. It is a square of
// WIN_NEAR to each side, and any vertex counts, not just the first.
bool nearVertex(POINT p)
{
    const PolyWindow *w = building();
    if (!w) return false;
    for (int j = 0; j < w->count; ++j) {
        const POINT v = toWindow(w->points[j]);
        // The differences are taken in 64 bits, because vertices far outside the view could
        // overflow a 32-bit subtraction.
        if (std::llabs(int64_t(v.x) - p.x) <= WIN_NEAR && std::llabs(int64_t(v.y) - p.y) <= WIN_NEAR)
            return true;
    }
    return false;
}

// The XOR cursor is taken off around the capture, otherwise it would become part of the backing
// picture and reappear on restores.
void recapture()
{
    viewXorCursor(0, nullptr);
    ovlRecaptureBacking();
    viewXorCursor(1, nullptr);
}

}  // namespace

void winSelSetMode(int mode)
{
    // Closed while the old mode is still set, since winSelCloseWindow chooses between polygon and
    // rectangle handling by gWinSelMode.
    if (mode != gWinSelMode) winSelCloseWindow(1);
    gWinSelMode = mode;
    if (mode != WIN_SEL_OFF) {
        // The hint is modal, so the key hooks below are installed only after it is dismissed. The
        // mouse hooks wait for Ctrl to be held.
        msgInstrBoxShow();
        viewSetStatusText(WIN_SEL_HINT);
        gViewHooks.keyUp = winSelOnKeyUp;
        gViewHooks.keyDown = winSelOnKeyDown;
    } else {
        setMouseHooks(0);
        if (gViewHooks.keyUp == winSelOnKeyUp) gViewHooks.keyUp = nullptr;
        if (gViewHooks.keyDown == winSelOnKeyDown) gViewHooks.keyDown = nullptr;
    }
}

// Takes effect when the next window is finished; windows already in the list are not recombined
// here.
void winSelSetBooleanMode(int mode) { gWinSelBoolMode = mode; }

void winSelClearAll()
{
    winFreeAll();
    // With clicks at 0 the next click starts a new entry instead of appending to one that was just
    // freed.
    gWs.rubber = gWs.clicks = gWs.closing = 0;
    ovlRestoreSlot(1);
    recapture();
}

// Despite the name, the value is stored as a show flag: 1 shows the hint and anything else
// suppresses it.
void winSelSetHideHint(int show) { gWinSelShowHint = show; }

int winSelGetHideHint() { return gWinSelShowHint; }

void msgInstrBoxShow()
{
    if (gWinSelShowHint != 1) return;
    HWND owner = frame();
    HINSTANCE instance = owner ? HINSTANCE(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : HINSTANCE();
    // The template is registered only when the lookup does not already yield this one, so repeated
    // calls do not register it again.
    if (winFindDialog(instance, MSGINSTR_TEMPLATE) != &MSGINSTR_DIALOG)
        winRegisterDialog(instance, &MSGINSTR_DIALOG);
    DialogBoxParamA(instance, MSGINSTR_TEMPLATE, owner, msgInstrBoxDlgProc, 0);
}

INT_PTR msgInstrBoxDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            gWinSelShowHint = IsDlgButtonChecked(dialog, MSGINSTR_ID_NO_MORE) ? 0 : 1;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Cancel leaves the setting alone even if the box was ticked; only OK stores it.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

// Frees the left button for defining windows: an active tool, or else panning, is remembered and
// switched off, then the mouse hooks are set. It runs again on each auto-repeat; once the tool or
// pan is off, later repeats skip that branch and the remembered value survives.
int winSelOnKeyDown(WPARAM keyCode, LPARAM keyData)
{
    // Only the auto-repeat of a Ctrl already held: a single press starts nothing.
    if (keyCode != WIN_SEL_VK_CONTROL || !(keyData & (LPARAM(1) << 30))) return 0;
    gWs.ctrl = 1;
    if (gViewActiveTool) {
        gViewToolOff = 1;
        gWs.suspendedTool = gViewActiveTool;
        if (HWND f = frame()) {
            SendMessageA(f, WM_COMMAND, WPARAM(gWs.suspendedTool), 0);
            uiPumpWindow(f);
        }
    } else if (panGetLeftButton()) {
        gWs.suspendedPan = panGetLeftButton();
        panSetLeftButton(0);
    }
    // Checked again after the suspension: if a tool is still active or panning still has the left
    // button, the hooks are not taken.
    if (!gViewActiveTool && !panGetLeftButton()) setMouseHooks(1);
    viewXorCursor(0, nullptr);
    return 0;
}

// Undoes the key-down handler. The unfinished window and its band state are left alone, so holding
// Ctrl again continues the same window.
int winSelOnKeyUp(WPARAM keyCode)
{
    if (keyCode != WIN_SEL_VK_CONTROL) return 0;
    gWs.ctrl = 0;
    // The hooks are released before the tool's command runs, so a tool that installs its own finds
    // them free.
    setMouseHooks(0);
    if (gWs.suspendedTool) {
        if (HWND f = frame()) {
            SendMessageA(f, WM_COMMAND, WPARAM(gWs.suspendedTool), 0);
            uiPumpWindow(f);
        }
        gWs.suspendedTool = 0;
    } else if (gWs.suspendedPan) {
        panSetLeftButton(gWs.suspendedPan);
        gWs.suspendedPan = 0;
    }
    viewXorCursor(1, nullptr);
    return 0;
}

// Each click adds a vertex. The second one completes a rectangle; a polygon goes on until a click
// lands near one of its existing vertices, and that click adds no vertex.
int winSelOnButtonUp(HDC dc, LPARAM position)
{
    // Dropping the anchor makes the next mouse move start the band at the point just clicked.
    gWs.anchor = {WIN_NO_ANCHOR, WIN_NO_ANCHOR};
    gWs.current = winClickPoint(dc, position);
    if (gWinSelMode == WIN_SEL_POLYGON && nearVertex(gWs.current)) {
        winSelCloseWindow(0);
        return 1;
    }
    POINT world;
    viewWindowToWorld(&gWs.current, &world, 1);
    // Only the first click creates an entry. If that fails, clicks stays 0 and the next click
    // tries again.
    if (gWs.clicks == 0 && winAddEntry() != 0) return 1;
    winAppendVertices(&world, 1);
    ++gWs.clicks;
    const int n = winVertexCount();
    if (gWinSelMode == WIN_SEL_RECTANGLE && n == 2) {
        winMakeRectangle();
        gWs.rubber = 2;
        winSelCloseWindow(0);
        return 1;
    }
    // After the first click closing is 0 and just the band is drawn; from the second on it holds
    // the count. The value 2 matters to winSelOnMouseMove, where the closing line can coincide
    // with the single segment.
    gWs.closing = n >= 2 ? n : 0;
    gWs.rubber = 1;
    if (n >= 2) {
        std::vector<POINT> window;
        drawWindow(gPolyWindows.windows[gPolyWindows.count - 1], window);
    }
    return 1;
}

int winSelOnMouseMove(HDC dc, LPARAM position)
{
    if (gWs.rubber != 1) return 0;
    if (noAnchor(gWs.anchor)) gWs.anchor = gWs.current;
    // The first call erases the old band by repeating it, the one after the update draws the new,
    // so nothing drawn from gWs may change in between except current.
    xorRubber();
    // With two vertices and the mouse back on the anchor, the closing line lay over the first
    // segment and took it away: it is drawn again.
    const PolyWindow *w = building();
    if (gWinSelMode == WIN_SEL_POLYGON && gWs.closing == 2 && w && w->count == 2 &&
        gWs.current.x == gWs.anchor.x && gWs.current.y == gWs.anchor.y)
        xorLine(toWindow(w->points[0]), gWs.anchor, 0);
    gWs.current = winClickPoint(dc, position);
    xorRubber();
    return 1;
}

// Finishing goes in a fixed order: close the outline, mark the entry finished, combine it with the
// others, then capture the picture with the result in it.
int winSelCloseWindow(int addPoint)
{
    if (!winIsUnderConstruction()) return 0;
    if (addPoint) {
        POINT world;
        viewWindowToWorld(&gWs.current, &world, 1);
        winAppendVertices(&world, 1);
    }
    // A polygon needs at least three vertices, counting one just added from the mouse: two clicks
    // plus that point pass. A refusal returns 0 and leaves the entry under construction.
    if (gWinSelMode == WIN_SEL_POLYGON && (gWs.rubber == 0 || winVertexCount() <= 2)) return 0;
    // Cleared before the combination, because winSelDrawAll would otherwise try to continue a
    // rubber band.
    gWs.rubber = 0;
    gWs.clicks = 0;
    gWs.closing = 0;
    if (gWinSelMode == WIN_SEL_POLYGON) {
        // Copied out first, so that the append does not read from the array it is extending. Three
        // clicked vertices become four points, the last equal to the first.
        const POINT first = gPolyWindows.windows[gPolyWindows.count - 1].points[0];
        winAppendVertices(&first, 1);
        std::vector<POINT> window;
        drawWindow(gPolyWindows.windows[gPolyWindows.count - 1], window);
    }
    winFinishEntry();
    winSelCombine();
    recapture();
    return 1;
}

// Works on copies and replaces the list only after the Boolean has succeeded; the earlier exits
// leave it as it was. It relies on the newest window being last.
void winSelCombine()
{
    if (gWinSelBoolMode == WIN_SEL_BOOL_SELECT || gPolyWindows.count < 2) return;
    // The window just finished is the last; one of fewer than 3 vertices is no polygon to
    // combine, and such windows are never sent.
    if (gPolyWindows.windows[gPolyWindows.count - 1].count < 3) return;
    std::vector<int> sent;
    for (int i = 0; i < gPolyWindows.count; ++i)
        if (gPolyWindows.windows[i].count >= 3) sent.push_back(i);
    // Indices are collected in list order, so the newest window is also last here. One polygon
    // alone has nothing to combine with.
    if (sent.size() < 2) return;
    std::vector<std::vector<int>> copies;
    std::vector<int *> pointers;
    std::vector<int> counts;
    std::vector<std::vector<POINT>> kept;
    try {
        for (int i : sent) {
            const PolyWindow &w = gPolyWindows.windows[i];
            // The Boolean takes flat coordinate arrays: vertex j has x at 2j and y at 2j + 1.
            // copies must outlive the call, since pointers refers to its storage.
            std::vector<int> c(size_t(w.count) * 2);
            for (int j = 0; j < w.count; ++j) {
                c[size_t(j) * 2] = int(w.points[j].x);
                c[size_t(j) * 2 + 1] = int(w.points[j].y);
            }
            copies.push_back(std::move(c));
            counts.push_back(w.count);
        }
        for (auto &c : copies) pointers.push_back(c.data());
        for (int i = 0; i < gPolyWindows.count; ++i) {
            const PolyWindow &w = gPolyWindows.windows[i];
            // The small windows are copied because winFreeAll below empties the whole list.
            if (w.count < 3) kept.emplace_back(w.points, w.points + w.count);
        }
    } catch (const std::bad_alloc &) {
        return;  // the combination is abandoned; the windows stay as they were
    }
    const int handle = vantrixInit_MT();
    if (handle < 0) {
        viewSetStatusText(WIN_SEL_BOOLEAN_FAILED);
        return;
    }
    const int n = int(pointers.size());
    int **results = nullptr;
    int *resultCounts = nullptr;
    int resultNumber = 0;
    int rc;
    // Positive unites all n polygons without a clip. Otherwise the newest is the single clip; it
    // is also among the n subjects, but the subtraction removes it there too. For bars spanning 0
    // to 10 and then 5 to 15, the union spans 0 to 15 and the difference 0 to 5.
    if (gWinSelBoolMode == WIN_SEL_BOOL_POSITIVE)
        rc = gWinSelBoolean(pointers.data(), counts.data(), n, nullptr, nullptr, 0, VANTRIX_OP_UNION,
                            &results, &resultCounts, &resultNumber, 0);
    else
        rc = gWinSelBoolean(pointers.data(), counts.data(), n, &pointers[size_t(n) - 1],
                            &counts[size_t(n) - 1], 1, VANTRIX_OP_DIFFERENCE, &results, &resultCounts,
                            &resultNumber, 0);
    // Zero results with rc 0 are a success: a Negative window covering all the others leaves
    // nothing. On failure the count is limited to 0 or more before the release.
    if (rc != 0 || resultNumber < 0 || (resultNumber > 0 && (!results || !resultCounts))) {
        BoolRelease_memory(results, resultCounts, resultNumber > 0 ? resultNumber : 0);
        vantrixClose_MT(handle);
        viewSetStatusText(WIN_SEL_BOOLEAN_FAILED);
        return;
    }
    ovlRestoreSlot(1);
    winFreeAll();
    // The uncombined windows go in first, so they precede the results in the new list.
    for (const auto &k : kept) winAddPolygon(k.data(), int(k.size()));
    for (int r = 0; r < resultNumber; ++r) {
        if (!results[r] || resultCounts[r] <= 0) continue;
        std::vector<POINT> points(static_cast<size_t>(resultCounts[r]));
        for (int j = 0; j < resultCounts[r]; ++j)
            points[size_t(j)] = {results[r][2 * j], results[r][2 * j + 1]};
        // A failed add ends the loop; the results added so far stay in the list.
        if (winAddPolygon(points.data(), resultCounts[r]) != 0) break;
    }
    winSelDrawAll();
    // The results can be released now, as the loop above was the last to read them.
    BoolRelease_memory(results, resultCounts, resultNumber);
    vantrixClose_MT(handle);
}

// Draws the outlines, then the band of a window in progress. That band is XORed, so the picture
// underneath must not already show it, or it would be erased.
void winSelDrawAll()
{
    std::vector<POINT> window;
    for (int i = 0; i < gPolyWindows.count; ++i) drawWindow(gPolyWindows.windows[i], window);
    if (gWs.rubber == 0) return;
    const PolyWindow *w = building();
    if (!w || w->count == 0) return;
    // Recomputed from the last vertex, because a changed view gives the same world point another
    // window position.
    gWs.anchor = toWindow(w->points[w->count - 1]);
    xorRubber();
}
