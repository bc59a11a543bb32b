// View creation with its panels, layout in the frame, the window class, the view commands
// the frame hands over (8203 ... 8280) with tool selection, Last and Next, and programmatic
// zooming and panning.
#include "viewer/display/view_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/app_services.h"
#include "common/dialogs.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/strings.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/window.h"
#include "viewer/display/display_seams.h"
#include "viewer/display/pen_kit.h"
#include "viewer/display/vertex_query.h"
#include "viewer/display/view_marks.h"
#include "viewer/display/view_panels.h"

// Turns command ids and device rectangles into changes of the shared view state: the history entry
// at gView.current, the selected tool and the scroll bars. viewOnCommand dispatches a command to
// tool selection, history stepping or regeneration, while the programmatic calls convert their
// rectangle through viewDeviceRectToWindow and then apply a tool or start a query. Zooms and pans
// push a history entry before changing it, so that the view being left stays reachable, and
// viewRedraw brings the transform and the window up to date. viewRegisterClass must run before
// viewCreate, and viewLayout and viewShowPanels then size and show the windows that viewCreate
// leaves hidden.
HWND gViewHwnd{};
int32_t gViewStatusShown = 1;
int32_t gViewToolBarShown = 1;
UINT gViewHintId = 0;
// The help context as it was before a tool put its own there. There is one slot, so viewSelectTool
// restores the old value before it saves again.
int gViewSavedHelpContext = 0;

// Defined with the tool engine (view_window.cpp).
bool viewApplyViewTool(int tool, POINT p, POINT lo, POINT size, int32_t dx, int32_t dy);
void viewAfterViewTool();

namespace {

HINSTANCE gViewInstance{};
char gViewHelpFile[VIEW_INI_TEXT_MAX] = "";
int gViewPrivateHelpContext = 0;
int *gViewHelpVariable = nullptr;

// The tools' hints, the view's own string resources.
const StringTableEntry VIEW_STRINGS[] = {
    {VIEW_HINT_WINDOW, "Click mouse button at a zoom WINDOW corner"},
    {VIEW_HINT_IN, "Click mouse cursor at zoom IN center"},
    {VIEW_HINT_OUT, "Click mouse cursor at zoom OUT center"},
    {VIEW_HINT_MEASURE, "Click mouse button at a measure WINDOW corner"},
    {VIEW_HINT_VERTEX_QUERY, "Click mouse button at vertex for query"},
    {VIEW_HINT_WINDOW_QUERY, "Click mouse button at a query corner"},
    {VIEW_HINT_COPY, "Click mouse button at a copy corner"},
    {VIEW_HINT_INCLUDE, "Click mouse button at a corner to include data"},
    {VIEW_HINT_EXCLUDE, "Click mouse button at a corner to exclude data"},
    {VIEW_HINT_PLOT_WINDOW, "Click mouse button at a plot WINDOW corner"},
    {VIEW_HINT_PAN, "Click mouse button at a pan point"},
};

// Null when the index is outside the history array, as after viewResetState, which leaves it at
// -1. Callers must test the result before using it.
ViewRect *viewCurrent()
{
    if (gView.current < 0 || gView.current >= VIEW_HISTORY_MAX) return nullptr;
    return &gView.history[gView.current];
}

UINT viewToolHint(int tool)
{
    switch (tool) {
    case VIEW_CMD_WINDOW:
        return VIEW_HINT_WINDOW;
    case VIEW_CMD_IN:
        return VIEW_HINT_IN;
    case VIEW_CMD_OUT:
        return VIEW_HINT_OUT;
    case VIEW_CMD_MEASURE:
        return VIEW_HINT_MEASURE;
    case VIEW_CMD_VERTEX_QUERY:
    case VIEW_CMD_POINT_FILTER:
        return VIEW_HINT_VERTEX_QUERY;
    case VIEW_CMD_WINDOW_QUERY:
    case VIEW_CMD_WINDOW_FILTER:
        return VIEW_HINT_WINDOW_QUERY;
    case VIEW_CMD_COPY:
        return VIEW_HINT_COPY;
    case VIEW_CMD_XTR_INCLUDE:
        return VIEW_HINT_INCLUDE;
    case VIEW_CMD_XTR_EXCLUDE:
        return VIEW_HINT_EXCLUDE;
    case VIEW_CMD_PLOT_WINDOW:
        return VIEW_HINT_PLOT_WINDOW;
    case VIEW_CMD_PAN:
        return VIEW_HINT_PAN;
    default:
        return VIEW_HINT_WINDOW;  // the band states name no tool of their own
    }
}

bool viewIsQueryTool(int tool)
{
    return tool == static_cast<int>(VIEW_CMD_VERTEX_QUERY) ||
           tool == static_cast<int>(VIEW_CMD_POINT_FILTER) ||
           tool == static_cast<int>(VIEW_CMD_WINDOW_QUERY) ||
           tool == static_cast<int>(VIEW_CMD_WINDOW_FILTER);
}

bool viewToolHasHelp(int tool)
{
    return tool == static_cast<int>(VIEW_CMD_MEASURE) || tool == static_cast<int>(VIEW_CMD_VERTEX_QUERY) ||
           tool == static_cast<int>(VIEW_CMD_WINDOW_QUERY);
}

// Shows a tool as chosen or not in both places that display it, the frame's menu and the tear-off
// window. Either can be absent: a tool without a menu gets a null handle, and a tool without a
// button a negative id.
void viewMarkTool(HWND frame, int tool, bool on)
{
    if (HMENU menu = viewCommandMenu(frame, tool))
        CheckMenuItem(menu, static_cast<UINT>(tool), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    const int box = viewCommandButton(tool);
    if (box >= 0 && gViewTearWnd) CheckDlgButton(gViewTearWnd, box, on ? BST_CHECKED : BST_UNCHECKED);
}

// Switches from the tool in gViewTool to the one asked for: the old tool's band, mark and help
// context are undone first, then the new tool is installed or, on a switch-off request, none. A
// band command names no tool itself and stands for gViewPrevTool.
void viewSelectTool(HWND frame, int command)
{
    const bool band =
        command == static_cast<int>(VIEW_CMD_BAND) || command == static_cast<int>(VIEW_CMD_PAN_BAND);
    const int tool = band ? gViewPrevTool : command;
    gViewHintId = viewToolHint(tool);
    // Remembers the query so that it can be resumed after another tool, such as a zoom, has been
    // used in between.
    if (viewIsQueryTool(command)) gViewResumeTool = tool;
    if (gViewTool != 0) {
        if (gViewTool == static_cast<int32_t>(VIEW_CMD_BAND) ||
            gViewTool == static_cast<int32_t>(VIEW_CMD_PAN_BAND)) {
            // A band left showing would be completed by the next click without its first
            // corner: erase it while the band state still names it.
            if (gViewHwnd)
                SendMessageA(gViewHwnd, WM_COMMAND,
                             gViewTool == static_cast<int32_t>(VIEW_CMD_PAN_BAND) ? VIEW_CMD_PAN_LINE
                                                                                  : VIEW_CMD_RECT_BAND,
                             0);
            gViewTool = gViewPrevTool;
        }
        // Unmarking comes before the switch-off test, so a tool that is switched off stays
        // unmarked and one that is chosen again is simply marked anew below.
        viewMarkTool(frame, gViewTool, false);
        // Restoring must come before the new tool saves the context. Going from measure to vertex
        // query would otherwise save VIEW_HELP_MEASURE as the value to return to.
        if (viewToolHasHelp(gViewTool))
            if (int *context = viewHelpContext()) *context = gViewSavedHelpContext;
    }
    gViewClickParity = 0;
    // The resume flag is good for one selection. It is read and cleared here, and keeps a resumed
    // tool from being taken for a second choice that switches it off.
    const bool resumed = gViewResumePending != 0;
    gViewResumePending = 0;
    // Switching off needs three things: the same tool again, a pending request in gViewToolOff,
    // and no resume. Dropping the resume tool as well lets the qryStart call below stop the query.
    if (gViewTool == tool && gViewToolOff && !resumed) {
        if (gViewResumeTool == tool) gViewResumeTool = 0;
        gViewToolOff = 0;
        gViewTool = gViewPrevTool = 0;
        gViewHint[0] = '\0';
    } else {
        // A switch-off request meant for another tool (the view's resume of a query after a
        // zoom is one) is used up here; left set, it would switch off the next tool chosen
        // twice from the menu.
        gViewToolOff = 0;
        gViewTool = gViewPrevTool = tool;
        if (viewToolHasHelp(tool)) {
            if (int *context = viewHelpContext()) {
                gViewSavedHelpContext = *context;
                *context = tool == static_cast<int>(VIEW_CMD_MEASURE) ? VIEW_HELP_MEASURE : VIEW_HELP_QUERY;
            }
        }
        viewMarkTool(frame, tool, true);
        gViewHint[0] = '\0';
        // gViewHint was emptied just before, so a string that fails to load leaves an empty hint
        // and not the previous tool's text.
        LoadStringA(gViewInstance, gViewHintId, gViewHint, VIEW_HINT_TEXT_MAX);
    }
    // Stops the running query only when no query tool is waiting to be resumed. Choosing a zoom
    // during a query therefore keeps the query alive.
    if (gViewResumeTool == 0) qryStart(gViewTool, &gViewPickRect, 0);
    // Sent after gViewHint has its final text, since the message carries no text of its own.
    if (gVuStatWnd) SendMessageA(gVuStatWnd, WM_COMMAND, VU_STAT_CMD_HINT, 0);
    gViewActiveTool = gViewTool;
}

void viewRedraw()
{
    // The backing copy shows the old picture, so it is marked invalid before the repaint is
    // requested.
    gBackingValid = 0;
    ViewRect *v = viewCurrent();
    // Scroll positions are offsets from gView.base: with base.x 1000 and v->x 1500 the horizontal
    // position is 500. They are set here only while the flag is 0, and the flag goes back to 1
    // either way.
    if (gViewHistoryOnScroll == 0 && gViewHwnd && v) {
        SetScrollPos(gViewHwnd, SB_HORZ, v->x - gView.base.x, TRUE);
        SetScrollPos(gViewHwnd, SB_VERT, v->y - gView.base.y, TRUE);
    }
    gViewHistoryOnScroll = 1;
    viewUpdateTransform(0);
    if (gViewHwnd) InvalidateRect(gViewHwnd, nullptr, TRUE);
}

// Moves through the history as a ring and does nothing while it is empty. The fill mode travels
// along: it is taken from the entry being left and written into the entry stepped to, replacing
// the one stored there.
void viewStepHistory(HWND frame, bool back)
{
    if (gView.count <= 0 || !viewCurrent()) return;
    gFillMode = gView.history[gView.current].fill;
    const int n = gView.count;
    // Adding n before subtracting keeps the dividend from going negative. With 5 entries, going
    // back from 0 gives (0 + 5 - 1) % 5 = 4, and going on from 4 gives 0.
    gView.current = back ? (gView.current + n - 1) % n : (gView.current + 1) % n;
    viewUpdateTransform(VIEW_XF_FIT | VIEW_XF_KEEP_VISIBLE);
    gView.history[gView.current].fill = gFillMode;
    // Posted, not sent, so the redraw runs from the message loop after the current command has
    // returned.
    if (frame) PostMessageA(frame, WM_COMMAND, VIEW_CMD_REDRAW, 0);
}

void viewRegen(HWND frame)
{
    // The frame takes no mouse or keyboard input while regenerating, so the user cannot start
    // another command on half-built data.
    if (frame) EnableWindow(frame, FALSE);
    HCURSOR previous = SetCursor(LoadCursorA(HINSTANCE{}, IDC_WAIT));
    viewRegenerate(gViewInstance, frame);
    SetCursor(previous);
    if (frame) EnableWindow(frame, TRUE);
    // Disabling the frame took the focus from whatever held it inside (the view after F, the
    // tool bar's FILL button): the keys belong to the view again.
    if (gViewHwnd && IsWindow(gViewHwnd) && !GetFocus()) SetFocus(gViewHwnd);
    viewRedraw();
}

// The application's fill-toggle hook answers with a result the view's slot does not have.
void viewForwardFillToggle(int fill)
{
    if (gAppServices.fillToggle) gAppServices.fillToggle(fill);
}

void viewDestroyPanels()
{
    vuTBarDestroy();
    vuStatDestroy();
    xtractDestroy();
    viewInfoDestroy();
    viewTearDestroy();
}

}  // namespace

// ---- Class, creation, layout -----------------------------------------------------------------

int viewRegisterClass(HINSTANCE instance)
{
    // viewSelectTool loads its hints with the instance given to viewCreate, so both calls need the
    // same instance.
    sysRegisterStringTable(instance, VIEW_STRINGS, sizeof VIEW_STRINGS / sizeof VIEW_STRINGS[0]);
    WNDCLASSA wc{};
    // The two redraw styles invalidate the whole client area whenever its width or height changes.
    wc.style = CS_BYTEALIGNWINDOW | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = viewWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(HINSTANCE{}, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = VIEW_CLASS_NAME;
    // Registering a class name that the instance already holds fails and gives -1, so
    // viewUnregisterClass has to come before a second registration.
    return RegisterClassA(&wc) ? 0 : -1;
}

int viewUnregisterClass(HINSTANCE instance)
{
    // Windows refuses to unregister a class that still has windows, so viewDestroy belongs before
    // this call. The result is not passed on.
    UnregisterClassA(VIEW_CLASS_NAME, instance);
    return 0;
}

// Builds the view in stages: shared state and hooks, the drawing layer, the panels, then the view
// window. A failure at a later stage takes down the finished ones in reverse order and returns
// null, leaving the state and hooks as set here.
HWND viewCreate(HINSTANCE instance, HWND frame)
{
    // State is reset before any window exists because CreateWindowExA already sends messages to
    // viewWndProc.
    gViewInstance = instance;
    gViewTool = gViewPrevTool = gViewActiveTool = 0;
    gViewResumeTool = gViewToolOff = gViewResumePending = 0;
    gViewClickParity = gViewLeftSeen = 0;
    gMeasure.count = 0;
    viewResetState();  // history index -1, zoom 1, no view size, margins 2
    gViewHistoryOnScroll = 1;
    gViewStatusShown = gViewToolBarShown = 1;
    gViewQueryMarker.shown = 0;
    gViewCursor.on = 0;
    gViewLineDivisor = VIEW_LINE_DIVISOR_DEFAULT;
    gDrawAbort = 0;
    gBackingValid = 0;
    // The application's hooks take their slots unless a module already holds them.
    if (!gViewHooks.beforePaint) gViewHooks.beforePaint = gAppServices.beforePaint;
    if (!gViewHooks.afterPaint) gViewHooks.afterPaint = gAppServices.afterPaint;
    if (!gViewHooks.rightUp) gViewHooks.rightUp = gAppServices.rightUp;
    if (!gViewHooks.keyUp) gViewHooks.keyUp = gAppServices.keyUp;
    // The slot gets the adapter only when the application has a hook, so an empty slot still means
    // that nobody handles the toggle.
    if (!gViewHooksFillToggle && gAppServices.fillToggle) gViewHooksFillToggle = viewForwardFillToggle;

    if (gdiCreate() != 0) return HWND{};
    gViewInfoCaption[0] = gViewInfoText[0] = '\0';
    using Create = int (*)(HINSTANCE, HWND);
    // steps and undo are parallel: undo[i] takes down what steps[i] built. A new panel needs an
    // entry at the same place in both.
    const Create steps[] = {viewInfoCreate, viewTearCreate, xtractCreate, vuStatCreate, vuTBarCreate};
    using Destroy = void (*)();
    const Destroy undo[] = {viewInfoDestroy, viewTearDestroy, xtractDestroy, vuStatDestroy, vuTBarDestroy};
    const int n = static_cast<int>(sizeof steps / sizeof steps[0]);
    for (int i = 0; i < n; ++i) {
        if (steps[i](instance, frame) != 0) {
            // Starts at i - 1, so a step that fails must clean up after itself. If xtractCreate (i
            // = 2) fails, viewTearDestroy and then viewInfoDestroy run.
            for (int k = i - 1; k >= 0; --k) undo[k]();
            gdiDestroy();
            return HWND{};
        }
    }
    // Created without WS_VISIBLE: viewLayout gives the window its place and size, and
    // viewShowPanels shows it.
    HWND view =
        CreateWindowExA(0, VIEW_CLASS_NAME, "", WS_CHILD | WS_VSCROLL | WS_HSCROLL, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, frame, HMENU{}, instance, nullptr);
    if (!view) {
        for (int k = n - 1; k >= 0; --k) undo[k]();
        gdiDestroy();
        return HWND{};
    }
    // Set only once creation has succeeded, so messages handled during CreateWindowExA do not yet
    // find this window in gViewHwnd.
    gViewHwnd = view;
    SetFocus(view);
    return view;
}

void viewDestroy()
{
    // The saved copies hold the view's window context: let them go first.
    ovlClearSlots();
    viewRestoreBacking(0);
    gBackingValid = 0;
    if (gViewHwnd) {
        HWND view = gViewHwnd;
        // The global is cleared first, so code that runs during DestroyWindow and tests gViewHwnd
        // no longer uses the dying window.
        gViewHwnd = HWND{};
        // Destroying a parent destroys its children, so the window may already be gone if the
        // frame went first.
        if (IsWindow(view)) DestroyWindow(view);
    }
    viewDestroyPanels();
    gdiDestroy();
}

// size is packed as in WM_SIZE, width in the low word and height in the high word. The tool bar
// goes on top, the status bar at the bottom, and the view takes what is left.
void viewLayout(LPARAM size)
{
    const int width = LOWORD(size), height = HIWORD(size);
    int top = 0;
    if (gVuTBarWnd && gViewToolBarShown) {
        RECT r;
        GetWindowRect(gVuTBarWnd, &r);
        // GetWindowRect answers in screen coordinates, so only the difference is usable here.
        const int barHeight = r.bottom - r.top;
        MoveWindow(gVuTBarWnd, 0, 0, width, barHeight, TRUE);
        top = barHeight;
    }
    const int statusHeight = gViewStatusShown ? VIEW_STATUS_HEIGHT : 0;
    // With height 600, a tool bar of 30 and a status bar of 20 the view gets 550 rows from 30 on,
    // and the status bar starts at 580. The floor of 0 keeps a very small frame from producing a
    // negative height.
    const int viewHeight = std::max(0, height - top - statusHeight);
    if (gViewHwnd) MoveWindow(gViewHwnd, 0, top, width, viewHeight, TRUE);
    if (gViewStatusShown && gVuStatWnd)
        MoveWindow(gVuStatWnd, 0, top + viewHeight, width, VIEW_STATUS_HEIGHT, TRUE);
}

void viewShowPanels(int setScroll)
{
    ViewRect *v = viewCurrent();
    // With setScroll the current entry first moves to the left and top of the extent, so the
    // scroll positions below are computed from the new place.
    if (setScroll && v) {
        v->x = gView.extent.left;
        v->y = gView.extent.top;
        if (gViewHwnd) {
            // The range is set before the position because Windows limits a position to the
            // current range. Only the position call redraws the bar.
            SetScrollRange(gViewHwnd, SB_VERT, gView.vScroll.min, gView.vScroll.max, FALSE);
            SetScrollPos(gViewHwnd, SB_VERT, v->y - gView.base.y, TRUE);
            SetScrollRange(gViewHwnd, SB_HORZ, gView.hScroll.min, gView.hScroll.max, FALSE);
            SetScrollPos(gViewHwnd, SB_HORZ, v->x - gView.base.x, TRUE);
        }
    }
    if (gVuStatWnd) ShowWindow(gVuStatWnd, gViewStatusShown ? SW_SHOW : SW_HIDE);
    if (gVuTBarWnd) ShowWindow(gVuTBarWnd, gViewToolBarShown ? SW_SHOW : SW_HIDE);
    if (gViewHwnd) ShowWindow(gViewHwnd, SW_SHOW);
}

void viewHidePanels()
{
    // The shown flags are left alone, so a later viewShowPanels brings back the same panels.
    for (HWND w : {gVuStatWnd, gVuTBarWnd, gViewHwnd})
        if (w && IsWindowVisible(w)) ShowWindow(w, SW_HIDE);
}

// The file name is copied, cut to the buffer if too long, but the context variable is kept by
// address. It must live as long as the view uses it; null switches back to the private variable.
void viewSetHelp(const char *helpFile, int *contextVariable)
{
    std::snprintf(gViewHelpFile, sizeof gViewHelpFile, "%s", helpFile ? helpFile : "");
    gViewHelpVariable = contextVariable;
}

int *viewHelpContext() { return gViewHelpVariable ? gViewHelpVariable : &gViewPrivateHelpContext; }

const char *viewHelpFile() { return gViewHelpFile; }

// ---- Commands --------------------------------------------------------------------------------

HMENU viewCommandMenu(HWND frame, int tool)
{
    int position;
    // The numbers are zero-based places in the frame's menu bar, so 2 is the third popup. Moving a
    // popup in the frame's menu means changing them here. Tools without a menu item, such as the
    // extraction corners, get a null handle.
    switch (tool) {
    case VIEW_CMD_WINDOW:
    case VIEW_CMD_IN:
    case VIEW_CMD_OUT:
    case VIEW_CMD_PAN:
        position = 2;
        break;
    case VIEW_CMD_MEASURE:
    case VIEW_CMD_VERTEX_QUERY:
    case VIEW_CMD_WINDOW_QUERY:
    case VIEW_CMD_POINT_FILTER:
    case VIEW_CMD_WINDOW_FILTER:
        position = 4;
        break;
    case VIEW_CMD_COPY:
        position = 1;
        break;
    case VIEW_CMD_PLOT_WINDOW:
        position = 5;
        break;
    default:
        return HMENU{};
    }
    HMENU bar = frame ? GetMenu(frame) : HMENU{};
    return bar ? GetSubMenu(bar, position) : HMENU{};
}

// Returns 0 for a command it handled and -1 for one the caller should deal with. Only the low word
// is the id; the high word of WM_COMMAND carries a notification code.
int viewOnCommand(HWND frame, WPARAM command)
{
    const int id = LOWORD(command);
    switch (id) {
    case VIEW_CMD_ALL:
        viewUpdateTransform(VIEW_XF_FIT_EXTENT);
        if (frame) PostMessageA(frame, WM_COMMAND, VIEW_CMD_REDRAW, 0);
        return 0;
    case VIEW_CMD_REDRAW:
        viewRedraw();
        return 0;
    case VIEW_CMD_REGEN:
        viewRegen(frame);
        return 0;
    case VIEW_CMD_WINDOW:
    case VIEW_CMD_IN:
    case VIEW_CMD_OUT:
    case VIEW_CMD_MEASURE:
    case VIEW_CMD_BAND:
    case VIEW_CMD_PAN_BAND:
    case VIEW_CMD_VERTEX_QUERY:
    case VIEW_CMD_POINT_FILTER:
    case VIEW_CMD_WINDOW_QUERY:
    case VIEW_CMD_WINDOW_FILTER:
    case VIEW_CMD_COPY:
    case VIEW_CMD_XTR_INCLUDE:
    case VIEW_CMD_XTR_EXCLUDE:
    case VIEW_CMD_PLOT_WINDOW:
    case VIEW_CMD_PAN:
        viewSelectTool(frame, id);
        return 0;
    case VIEW_CMD_COPY_ALL: {
        RECT r{0, 0, 0, 0};
        if (gViewHwnd) GetClientRect(gViewHwnd, &r);
        // Stores the client corners where a dragged copy band's corners would be, so the whole
        // view is copied by the ordinary band command. It is sent and not posted, so the copy is
        // done on return.
        gViewPoints[0] = {r.left, r.top};
        gViewPoints[1] = {r.right, r.bottom};
        if (gViewHwnd) SendMessageA(gViewHwnd, WM_COMMAND, VIEW_CMD_COPY_BAND, 0);
        return 0;
    }
    case VIEW_CMD_TEAR:
        // A registered hook replaces the default handling entirely; the tear-off window is then
        // not shown from here.
        if (gViewHooks.tearCommand) {
            gViewHooks.tearCommand();
        } else if (gViewTearWnd) {
            if (!IsWindowVisible(gViewTearWnd)) ShowWindow(gViewTearWnd, SW_SHOW);
            SetFocus(gViewTearWnd);
        }
        return 0;
    case VIEW_CMD_LAST:
        viewStepHistory(frame, true);
        return 0;
    case VIEW_CMD_NEXT:
        viewStepHistory(frame, false);
        return 0;
    case VIEW_CMD_XTR_RUN:
        xtrRunDxfExtraction();
        return 0;
    case VIEW_CMD_XTRACT:
        // The collected windows are cleared only when the dialog is being opened. Giving the
        // command again while it is visible keeps them and goes back to the include tool.
        if (gExtractDlgWnd && !IsWindowVisible(gExtractDlgWnd)) {
            if (int *context = viewHelpContext()) {
                gViewSavedHelpContext = *context;
                *context = VIEW_HELP_XTRACT;
            }
            ShowWindow(gExtractDlgWnd, SW_SHOW);
            xtrClearWindows();
        }
        if (frame) SendMessageA(frame, WM_COMMAND, VIEW_CMD_XTR_INCLUDE, 0);
        if (gExtractDlgWnd) {
            CheckRadioButton(gExtractDlgWnd, XTRACT_INCLUDE, XTRACT_EXCLUDE, XTRACT_INCLUDE);
            SetFocus(gExtractDlgWnd);
        }
        return 0;
    default:
        return -1;
    }
}

// ---- Programmatic zoom and pan --------------------------------------------------------------

void viewSyncScrollBars()
{
    ViewRect *v = viewCurrent();
    if (!v || !gViewHwnd) return;
    // Both thumb messages run with the flag at 0. They are sent synchronously, so restoring it
    // afterwards also undoes any change made by a handler, such as viewRedraw setting it to 1.
    const int32_t saved = gViewHistoryOnScroll;
    gViewHistoryOnScroll = 0;
    SendMessageA(gViewHwnd, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, v->y - gView.base.y), 0);
    SendMessageA(gViewHwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, v->x - gView.base.x), 0);
    gViewHistoryOnScroll = saved;
}

// Zooms to a world rectangle given as lower-left and upper-right corner, in that order. The
// corners are converted to window points, and those are scaled back into the units of the history
// entry.
void viewZoomToRect(const POINT corners[2])
{
    POINT q[2];
    // Both corners on one window point make no rectangle to zoom to.
    if (viewWorldToWindow(corners, q, 2) < 2) return;
    viewPushHistory(VIEW_CMD_WINDOW);
    ViewRect *v = viewCurrent();
    if (!v) return;
    // The zoom that placed q must also undo it, so it is read before viewUpdateTransform works out
    // a new one.
    const double zoom = gView.zoom;
    v->width = static_cast<int32_t>(std::trunc((static_cast<double>(q[1].x) - q[0].x) / zoom));
    // Window y grows downwards, so the upper world corner q[1] has the smaller y; hence the
    // swapped difference here and q[1].y as the top below.
    v->height = static_cast<int32_t>(std::trunc((static_cast<double>(q[0].y) - q[1].y) / zoom));
    // With zoom 2, originX 100 and q[0].x 50 the entry starts at (50 + 100) / 2 = 75.
    v->x = static_cast<int32_t>(std::trunc((q[0].x + gView.originX) / zoom));
    v->y = static_cast<int32_t>(std::trunc((q[1].y + gView.originY) / zoom));
    viewUpdateTransform(VIEW_XF_FIT);
    viewSyncScrollBars();
}

// Converts a device rectangle to window coordinates. Mode 0 returns both corners as given and
// accepts an empty rectangle. Other modes return the top-left corner in first and the size in
// second, and test for a minimum size. dx and dy stay signed, first corner minus second, in each
// mode. Returns 1 when usable, 0 otherwise.
int viewDeviceRectToWindow(const RECT *rect, int mode, ViewDeviceRect *out)
{
    if (!rect || !out) return 0;
    POINT pts[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    HDC dc = viewGetDC(gViewHwnd, HDC{}, nullptr);
    if (dc) {
        DPtoLP(dc, pts, 2);
        ReleaseDC(gViewHwnd, dc);
    }
    out->client = {0, 0, 0, 0};
    if (gViewHwnd) GetClientRect(gViewHwnd, &out->client);
    else out->client = {0, 0, gView.devRect.right + VIEW_MARGIN, gView.devRect.bottom + VIEW_MARGIN};
    // Differences of two 32-bit coordinates can need 33 bits, so they are taken in 64 bits and
    // clamped when stored.
    const int64_t dx = static_cast<int64_t>(pts[0].x) - pts[1].x,
                  dy = static_cast<int64_t>(pts[0].y) - pts[1].y;
    out->dx = static_cast<int32_t>(std::clamp<int64_t>(dx, INT32_MIN, INT32_MAX));
    out->dy = static_cast<int32_t>(std::clamp<int64_t>(dy, INT32_MIN, INT32_MAX));
    out->first = pts[0];
    out->second = pts[1];
    if (mode == 0) return 1;
    out->first = {std::min(pts[0].x, pts[1].x), std::min(pts[0].y, pts[1].y)};
    out->second = {static_cast<LONG>(std::min<int64_t>(std::llabs(dx), INT32_MAX)),
                   static_cast<LONG>(std::min<int64_t>(std::llabs(dy), INT32_MAX))};
    const double cw = out->client.right - out->client.left, ch = out->client.bottom - out->client.top;
    // The limit is one percent of the client area. In a client of 1000 by 800 a drag of 200 by 5
    // is low but not narrow: mode -1 accepts it, mode 1 rejects it.
    const bool narrow = out->second.x < 0.01 * cw, low = out->second.y < 0.01 * ch;
    if (mode < 0 && narrow && low) return 0;
    if (mode > 0 && (narrow || low)) return 0;
    return 1;
}

void viewPanBy(const RECT *drag)
{
    ViewDeviceRect d;
    // Mode -1 lets a purely horizontal or vertical drag through, which is a valid pan though it
    // would be no zoom window. Returning before the push keeps a tiny drag out of the history.
    if (!viewDeviceRectToWindow(drag, -1, &d)) return;
    viewPushHistory(VIEW_CMD_PAN);
    if (!viewApplyViewTool(VIEW_CMD_PAN, POINT{0, 0}, d.first, d.second, d.dx, d.dy)) return;
    viewSyncScrollBars();
}

void viewZoomCentered(int in)
{
    viewPushHistory(in ? VIEW_CMD_IN : VIEW_CMD_OUT);
    const int64_t w = static_cast<int64_t>(gView.visible.xmax) - gView.visible.xmin;
    const int64_t h = static_cast<int64_t>(gView.visible.ymax) - gView.visible.ymin;
    const int64_t cx = (static_cast<int64_t>(gView.visible.xmin) + gView.visible.xmax) / 2;
    const int64_t cy = (static_cast<int64_t>(gView.visible.ymin) + gView.visible.ymax) / 2;
    // Half sizes around the centre. For a visible range of 0 to 400, zooming in uses 200 ± 100, or
    // 100 to 300, half the width; zooming out uses 200 ± 400, or -200 to 600, twice the width.
    const int64_t hw = in ? w / 4 : w, hh = in ? h / 4 : h;
    // Zooming out near the coordinate limits can leave the 32-bit range, so the 64-bit corners are
    // clamped before they become a POINT.
    auto c = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const POINT corners[2] = {{c(cx - hw), c(cy - hh)}, {c(cx + hw), c(cy + hh)}};
    viewZoomToRect(corners);
}

void viewZoomToDeviceRect(const RECT *rect)
{
    ViewDeviceRect d;
    // Mode 1 wants a real extent in both directions, because a sliver would give an extreme zoom.
    if (!viewDeviceRectToWindow(rect, 1, &d)) return;
    viewPushHistory(VIEW_CMD_WINDOW);
    if (viewApplyViewTool(VIEW_CMD_WINDOW, d.first, d.first, d.second, d.dx, d.dy)) viewAfterViewTool();
}

// Treats the rectangle's right-bottom corner as the clicked point and passes no size. Mode 0 is
// needed because an empty rectangle, a plain click, is valid here.
static void viewZoomAtSecond(int tool, const RECT *rect)
{
    ViewDeviceRect d;
    if (!viewDeviceRectToWindow(rect, 0, &d)) return;
    viewPushHistory(tool);
    if (viewApplyViewTool(tool, d.second, d.second, POINT{0, 0}, 0, 0)) viewAfterViewTool();
}

void viewZoomInAt(const RECT *rect) { viewZoomAtSecond(VIEW_CMD_IN, rect); }

void viewZoomOutAt(const RECT *rect) { viewZoomAtSecond(VIEW_CMD_OUT, rect); }

void viewVertexQueryAt(const RECT *rect)
{
    ViewDeviceRect d;
    if (!viewDeviceRectToWindow(rect, 0, &d)) return;
    POINT world;
    viewWindowToWorld(&d.second, &world, 1);
    // The point fills both halves of the record, so it is found in (x2, y2), where a point record
    // is read.
    ViewPickRect record{world.x, world.y, world.x, world.y};
    qryStart(VIEW_CMD_VERTEX_QUERY, &record, 1);
}

void viewWindowQueryAt(const RECT *rect)
{
    ViewDeviceRect d;
    if (!viewDeviceRectToWindow(rect, 0, &d)) return;
    POINT world[2];
    const POINT w[2] = {d.first, d.second};
    viewWindowToWorld(w, world, 2);
    // The corners go on in the order the caller gave them; they are not sorted into a normalised
    // box here.
    ViewPickRect record{world[0].x, world[0].y, world[1].x, world[1].y};
    qryStart(VIEW_CMD_WINDOW_QUERY, &record, 1);
}

void viewMeasureRect(const RECT *rect)
{
    // With end-point snapping on and two points already gathered, those are measured and the
    // rectangle is ignored.
    if (gSnapEndPoint && gMeasure.count == 2) {
        viewMeasureOutput();
        return;
    }
    ViewDeviceRect d;
    if (!viewDeviceRectToWindow(rect, 0, &d)) return;
    POINT world[2];
    const POINT w[2] = {d.first, d.second};
    viewWindowToWorld(w, world, 2);
    if (gGridSnapOn) {
        // A spacing below 1 counts as 1, which avoids a division by zero and leaves the
        // coordinates unchanged.
        const int64_t g = gGridSpacing >= 1 ? gGridSpacing : 1;
        for (POINT &p : world) {
            for (LONG *v : {&p.x, &p.y}) {
                // Integer division truncates towards zero, so the half step takes the sign of the
                // value. With spacing 10, 27 becomes (27 + 5) / 10 * 10 = 30 and -27 becomes (-27
                // - 5) / 10 * 10 = -30.
                const int64_t h = *v < 0 ? -(g / 2) : g / 2;
                *v = static_cast<LONG>(std::clamp<int64_t>(g * ((*v + h) / g), INT32_MIN, INT32_MAX));
            }
        }
    }
    gViewPickRect = {world[0].x, world[0].y, world[1].x, world[1].y};
    // Snapping is off only while the output runs, so that the corners just stored are measured as
    // they are; the user's setting is put back afterwards.
    const int32_t snap = gSnapEndPoint;
    gSnapEndPoint = 0;
    viewMeasureOutput();
    gSnapEndPoint = snap;
}
