// Windows of the window model: the handle table, classes, creation and destruction, showing,
// enabling, focus and activation, text, geometry, placement, the window relations, window
// longs, the default window procedure, system metrics and colours and window scroll bars.
#include "platform/win/win_internal.h"
#include "platform/win/menu.h"
#include "platform/win/controls.h"

#include "platform/display/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/error.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// A handle packs a slot's generation above 20 index bits, and the index is stored plus one so that
// zero low bits mean no window. The first window, in slot 0 with generation 1, gets 0x00100001.
// Once it is freed and the slot is used again, the new window is 0x00200001, so winFind rejects an
// old copy of the first handle.
constexpr uint32_t INDEX_BITS = 20;
constexpr uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;
constexpr uint16_t MAX_GENERATION = 0xFFE;  // keeps ids clear of 0xFFFFFFFF and 0xFFFFFFFE
// Serves as the inset width, the length of each arrow button and the thumb size when no page is
// set. GetSystemMetrics reports the same constant, so program layout agrees with what is drawn.
constexpr int SCROLLBAR_SIZE = 16;
constexpr int CAPTION_HEIGHT = 19;

// The single instance, handed to the other modules by winState. Window records sit behind
// unique_ptr, so a WindowRec pointer survives growth of the slot table. Classes are stored by
// value, so a WindowClass reference may dangle once another class is registered.
WinState gWin;
// Counts the windows placed by CW_USEDEFAULT. CreateWindowExA uses it modulo 8, and winResetModel
// sets it back so that a reset model places windows from the start again.
int gDefaultPosCounter = 0;

RECT makeRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
// No clamping here: an inverted rectangle gives a negative width. applyRect straightens its input
// before it stores it, and winClientRect clamps its own result.
int rw(const RECT &r) { return r.right - r.left; }
int rh(const RECT &r) { return r.bottom - r.top; }

bool nameEquals(const std::string &a, LPCSTR b) { return strcasecmp(a.c_str(), b) == 0; }

// Searches without registering anything and returns an index instead of a pointer, because the
// class vector can move. WindowRec keeps the same index, so entries must not be erased or
// reordered.
int findClassOnce(LPCSTR name)
{
    for (size_t i = 0; i < gWin.classes.size(); i++) {
        const WindowClass &c = gWin.classes[i];
        if (IS_INTRESOURCE(name)) {
            // For an integer resource name the pointer value itself is the atom, so it must not be
            // read as a string.
            if (c.atom == (ATOM)(ULONG_PTR)name) return (int)i;
        } else if (nameEquals(c.name, name)) {
            return (int)i;
        }
    }
    return -1;
}

// The control classes (and the dialog class) register themselves on the first look-up.
int findClass(LPCSTR name)
{
    if (!name) return -1;
    // Runs before the search so that RegisterClassExA, which also looks up through here, sees the
    // control classes in its duplicate check.
    winRegisterControlClasses();
    return findClassOnce(name);
}

// Insets of the frame and scroll bars for a style. Top-level windows with a caption or a
// sizing frame get those from the display's window manager, so only borders drawn by us count.
RECT frameInsets(DWORD style, DWORD exStyle)
{
    // e is the border thickness on all four sides; cap is added at the top only, for a caption
    // this code draws itself.
    int e = 0, cap = 0;
    bool child = (style & WS_CHILD) != 0;
    // WS_CAPTION consists of the WS_BORDER and WS_DLGFRAME bits, so it must be compared against
    // the whole mask; a plain bit test would take a simple border for a caption.
    bool wmFrame =
        !child && ((style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME) || (style & WS_POPUP) == 0);
    if (!wmFrame) {
        // The thickest frame wins, and the order matters: a captioned child carries both the
        // WS_DLGFRAME and WS_BORDER bits and must get 3, not 1. With its caption its insets become
        // left 3, top 22, right 3, bottom 3; WS_VSCROLL then raises the right one to 19.
        if (style & WS_THICKFRAME) e += 4;
        else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) e += 3;
        else if (style & WS_BORDER) e += 1;
        if (child && (style & WS_CAPTION) == WS_CAPTION) cap = CAPTION_HEIGHT;
    }
    // The edge styles add to the frame, and they do so for top-level windows with a window manager
    // frame too, since these edges lie inside it.
    if (exStyle & WS_EX_CLIENTEDGE) e += 2;
    if (exStyle & WS_EX_STATICEDGE) e += 1;
    RECT r = makeRect(e, e + cap, e, e);
    if (style & WS_VSCROLL) r.right += SCROLLBAR_SIZE;
    if (style & WS_HSCROLL) r.bottom += SCROLLBAR_SIZE;
    return r;
}

// Takes the most recently freed slot first and grows the table only when none is free. The record
// starts with default values and only its own handle filled in; a null handle means the table is
// full.
HWND allocHandle()
{
    uint32_t index;
    if (!gWin.freeSlots.empty()) {
        index = gWin.freeSlots.back();
        gWin.freeSlots.pop_back();
    } else {
        if (gWin.slots.size() >= INDEX_MASK - 1) return HWND();
        index = (uint32_t)gWin.slots.size();
        gWin.slots.emplace_back();
        // Both vectors grow together and share one index. Generations stay in place when a window
        // goes, which is how a reused slot remembers what it has already handed out.
        gWin.generations.push_back(1);
    }
    HWND h(((uint32_t)gWin.generations[index] << INDEX_BITS) | (index + 1));
    gWin.slots[index] = std::make_unique<WindowRec>();
    gWin.slots[index]->self = h;
    return h;
}

// Expects a live handle, since the index is used unchecked. Afterwards every pointer to the record
// dangles, and copies of the handle no longer resolve because the generation has moved on. After
// 0xFFE the generation wraps to 1.
void freeHandle(HWND h)
{
    uint32_t index = (h.id & INDEX_MASK) - 1;
    gWin.slots[index].reset();
    uint16_t g = gWin.generations[index] + 1;
    gWin.generations[index] = g > MAX_GENERATION ? 1 : g;
    gWin.freeSlots.push_back(index);
}

// Keeps the order of the remaining entries, which is the Z order, and does nothing when the handle
// is absent.
void removeFromList(std::vector<HWND> &v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// The result refers into the parent's record for a child, so it must not be held across a message
// that could destroy the parent. A child whose parent cannot be found falls through to the
// top-level list.
std::vector<HWND> &siblingList(WindowRec *w)
{
    if (!winIsTopLevel(w)) {
        if (WindowRec *p = winFind(w->parent)) return p->children;
    }
    return gWin.topLevels;
}

// Follows parents only, never owners, and counts a window as within itself. Because equality is
// tested before the look-up, a handle equals itself here even when its window is gone.
bool isWithin(HWND inner, HWND outer)
{
    for (HWND h = inner; h;) {
        if (h == outer) return true;
        WindowRec *w = winFind(h);
        if (!w || winIsTopLevel(w)) return false;
        h = w->parent;
    }
    return false;
}

// Packs the client size for WM_SIZE, width in the low word and height in the high word: 300 by 200
// gives 0x00C8012C. The client rectangle starts at 0, so right and bottom are the size.
LPARAM sizeParam(const WindowRec *w)
{
    RECT c = winClientRect(w);
    return MAKELPARAM(c.right, c.bottom);
}

// WM_MOVE carries the position of the client area, not of the window. A child at x 10 with a 3
// pixel frame reports 13, in its parent's client coordinates; a top-level window reports screen
// coordinates.
LPARAM moveParam(const WindowRec *w)
{
    return MAKELPARAM(w->rect.left + w->clientOff.left, w->rect.top + w->clientOff.top);
}

// Hidden takes precedence over the show state, but showState itself is kept. A maximised window
// that is hidden and shown again with SW_SHOW therefore comes back maximised.
void backendShow(WindowRec *w)
{
    if (!winIsTopLevel(w) || !w->backendCreated) return;
    int state = SW_HIDE;
    if (w->style & WS_VISIBLE) state = w->showState;
    winBackend()->showWindow(w->self, state);
}

// Moves and sizes without Z order; sends WM_SIZE and WM_MOVE for what changed.
void applyRect(HWND hwnd, RECT nr, bool redraw, bool fromBackend, UINT sizeKind)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return;
    // An inverted rectangle collapses to zero size at its left or top edge, so the stored size is
    // never negative.
    if (nr.right < nr.left) nr.right = nr.left;
    if (nr.bottom < nr.top) nr.bottom = nr.top;
    RECT old = w->rect;
    RECT oldClient = winClientRect(w);
    bool sized = rw(nr) != rw(old) || rh(nr) != rh(old);
    bool moved = nr.left != old.left || nr.top != old.top;
    // An unchanged rectangle sends no messages. This also ends the round trip when the window
    // manager reports back a position that was set from here.
    if (!sized && !moved) return;
    w->rect = nr;
    if (sized) {
        // The surface is kept at one pixel or more each way although the window rectangle may be
        // empty.
        gdiSurfaceResize(w->surface, std::max(1, rw(nr)), std::max(1, rh(nr)));
        RECT ins = frameInsets(w->style, w->exStyle);
        ins.top += winMenuBarHeight(w);
        w->clientOff = ins;
        winDrawNonClient(w);
        RECT nc = winClientRect(w);
        if (redraw) {
            // CS_HREDRAW and CS_VREDRAW ask for a full repaint when the client width or height
            // changes. Without them only the newly exposed strips are invalidated, and a shrinking
            // window invalidates nothing.
            UINT cs = w->classIndex >= 0 ? gWin.classes[w->classIndex].wc.style : 0;
            bool all = ((cs & CS_HREDRAW) && nc.right != oldClient.right) ||
                       ((cs & CS_VREDRAW) && nc.bottom != oldClient.bottom);
            if (all) {
                winAddUpdate(w, nullptr, true);
            } else {
                if (nc.right > oldClient.right) {
                    // Growing from 200x100 to 250x120 adds the strips (200,0,250,120) and
                    // (0,100,250,120). winAddUpdate keeps one bounding rectangle, so growth in
                    // both directions ends up covering the whole client area, while growth in one
                    // direction repaints just its strip.
                    RECT s = makeRect(oldClient.right, 0, nc.right, nc.bottom);
                    winAddUpdate(w, &s, true);
                }
                if (nc.bottom > oldClient.bottom) {
                    RECT s = makeRect(0, oldClient.bottom, nc.right, nc.bottom);
                    winAddUpdate(w, &s, true);
                }
            }
        }
    }
    // A change reported by the window manager must not be sent back to it, or the two sides could
    // keep answering each other.
    if (winIsTopLevel(w) && w->backendCreated && !fromBackend) winBackend()->moveWindow(hwnd, nr);
    winMarkChanged(hwnd);
    if (!winIsTopLevel(w)) winMarkChanged(w->parent);
    // Both parameters are taken before the first send, because the WM_SIZE handler may destroy the
    // window and leave w dangling. The handle is then checked again before WM_MOVE.
    LPARAM sp = sizeParam(w), mp = moveParam(w);
    if (sized) SendMessageA(hwnd, WM_SIZE, sizeKind, sp);
    if (moved && winFind(hwnd)) SendMessageA(hwnd, WM_MOVE, 0, mp);
}

// The work area is the whole screen, with no space taken off for a task bar.
RECT workArea()
{
    SIZE s = winBackend()->screenSize();
    return makeRect(0, 0, s.cx, s.cy);
}

// Focus is cleared before the message goes out, so a handler that calls GetFocus already sees
// none. The zero wParam says that no window takes over.
void killFocusIfWithin(HWND hwnd)
{
    if (gWin.focus && isWithin(gWin.focus, hwnd)) {
        HWND old = gWin.focus;
        gWin.focus = HWND();
        SendMessageA(old, WM_KILLFOCUS, 0, 0);
    }
}

// Parents get WM_DESTROY before their children, but WM_NCDESTROY after them. During both messages
// the record can still be found, so handlers may query the window. Since either one could end it,
// the handle is looked up again after each send.
void destroyTree(HWND hwnd)
{
    if (!winFind(hwnd)) return;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    WindowRec *w = winFind(hwnd);
    if (!w) return;
    // A copy, because each child removes itself from the parent's list as it goes.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) {
        // The mark makes a DestroyWindow on this child from inside a handler return at once
        // instead of starting a second teardown.
        if (WindowRec *cw = winFind(c)) cw->destroying = true;
        destroyTree(c);
    }
    if (!winFind(hwnd)) return;
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    w = winFind(hwnd);
    if (!w) return;
    // Free the window's resources.
    WinState &st = gWin;
    // Timers and queued messages for the window are dropped, so nothing is dispatched later to a
    // handle that no longer resolves.
    st.timers.erase(
        std::remove_if(st.timers.begin(), st.timers.end(), [&](const TimerRec &t) { return t.hwnd == hwnd; }),
        st.timers.end());
    auto forWnd = [&](const QueuedMsg &q) { return q.msg.hwnd == hwnd; };
    st.posted.erase(std::remove_if(st.posted.begin(), st.posted.end(), forWnd), st.posted.end());
    st.input.erase(std::remove_if(st.input.begin(), st.input.end(), forWnd), st.input.end());
    // The window's DCs go before its surface is destroyed further down, so none is left while its
    // surface disappears.
    winDestroyWindowDCs(hwnd);
    winCaretWindowGone(hwnd);
    // The shared state must not keep a dead handle. No messages are sent from here; DestroyWindow
    // has already released capture and focus in the orderly way for the window it was called on.
    if (st.focus == hwnd) st.focus = HWND();
    if (st.active == hwnd) st.active = HWND();
    if (st.capture == hwnd) st.capture = HWND();
    if (st.mouseWnd == hwnd) st.mouseWnd = HWND();
    if (st.lastClickWnd == hwnd) st.lastClickWnd = HWND();
    if (winIsTopLevel(w)) {
        if (w->backendCreated) winBackend()->destroyWindow(hwnd);
        removeFromList(st.topLevels, hwnd);
    } else if (WindowRec *p = winFind(w->parent)) {
        removeFromList(p->children, hwnd);
        winMarkChanged(w->parent);
    }
    gdiSurfaceDestroy(w->surface);
    w->surface = nullptr;
    // Must come last: it frees the record that w points to and makes the handle stale.
    freeHandle(hwnd);
}

}  // namespace

WinState &winState() { return gWin; }

// Rejects an index out of range, an empty slot and a generation that differs, so null and outdated
// handles both give nullptr. The pointer is good until the window is destroyed, which any sent
// message may do.
WindowRec *winFind(HWND hwnd)
{
    uint32_t index = (hwnd.id & INDEX_MASK);
    if (index == 0 || index > gWin.slots.size()) return nullptr;
    index--;
    if (!gWin.slots[index] || (hwnd.id >> INDEX_BITS) != gWin.generations[index]) return nullptr;
    return gWin.slots[index].get();
}

// Climbs through parents and stops at the first window without WS_CHILD; its owner is not
// followed. An unknown handle or a broken chain gives a null handle.
HWND winTopLevelOf(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    while (w && !winIsTopLevel(w)) w = winFind(w->parent);
    return w ? w->self : HWND();
}

bool winIsShownOnScreen(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        // Children keep WS_VISIBLE while their top-level window is minimised, so that state has to
        // be tested separately here. IsWindowVisible leaves this test out.
        if (winIsTopLevel(w)) return w->showState != SW_SHOWMINIMIZED;
        w = winFind(w->parent);
    }
    return false;
}

// A 100x50 window with insets 3, 22, 3 and 3 has a 94x25 client area. When the insets exceed the
// window the size is clamped to 0, so callers never see negative extents.
RECT winClientRect(const WindowRec *w)
{
    int cw = rw(w->rect) - w->clientOff.left - w->clientOff.right;
    int ch = rh(w->rect) - w->clientOff.top - w->clientOff.bottom;
    return makeRect(0, 0, std::max(0, cw), std::max(0, ch));
}

// Child rectangles are relative to the parent's client area, so each level adds its position and
// its insets. With a frameless top-level window at (100,50) and a child at (10,20) with a 2 pixel
// edge, the child's client origin is (112,72). An unknown handle gives (0,0).
POINT winClientOrigin(HWND hwnd)
{
    POINT p{0, 0};
    WindowRec *w = winFind(hwnd);
    while (w) {
        p.x += w->rect.left + w->clientOff.left;
        p.y += w->rect.top + w->clientOff.top;
        if (winIsTopLevel(w)) break;
        w = winFind(w->parent);
    }
    return p;
}

// Used when the style or the menu bar changes but the rectangle does not. The insets are worked
// out again from the style bits, so those must be updated before the call. With sendSize the
// window may be gone on return.
void winUpdateNonClient(HWND hwnd, bool sendSize)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return;
    RECT oldClient = winClientRect(w);
    w->clientOff = frameInsets(w->style, w->exStyle);
    w->clientOff.top += winMenuBarHeight(w);
    winDrawNonClient(w);
    winMarkChanged(hwnd);
    RECT nc = winClientRect(w);
    if (nc.right != oldClient.right || nc.bottom != oldClient.bottom) {
        // A changed client size moves the content against the frame, so the whole area is marked
        // for repaint instead of just the difference.
        winAddUpdate(w, nullptr, true);
        if (sendSize) SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam(w));
    }
}

// Keeps one bounding rectangle, not a region: two small areas in opposite corners make everything
// between them invalid too. A null rectangle means the whole client area.
void winAddUpdate(WindowRec *w, const RECT *r, bool erase)
{
    RECT c = winClientRect(w);
    RECT a = r ? *r : c;
    a.left = std::max(a.left, c.left);
    a.top = std::max(a.top, c.top);
    a.right = std::min(a.right, c.right);
    a.bottom = std::min(a.bottom, c.bottom);
    // An area that is empty after clipping leaves the window untouched, including its erase flag.
    if (a.right <= a.left || a.bottom <= a.top) return;
    RECT &u = w->update;
    if (u.right <= u.left || u.bottom <= u.top) {
        u = a;
    } else {
        u.left = std::min(u.left, a.left);
        u.top = std::min(u.top, a.top);
        u.right = std::max(u.right, a.right);
        u.bottom = std::max(u.bottom, a.bottom);
    }
    // Only ever set here: a later request without erasing must not cancel the erasing an earlier
    // one asked for.
    if (erase) w->erasePending = true;
}

// ---- Classes ---------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA *wc)
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Checked against the control classes as well, and without regard to case.
    if (findClass(wc->lpszClassName) >= 0) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms count up from 0xC000, where Windows starts the atoms of named strings. The counter is
    // not part of WinState, so winResetModel does not restart it.
    static ATOM nextAtom = 0xC000;
    WindowClass c;
    c.name = IS_INTRESOURCE(wc->lpszClassName)
                 ? std::string("#") + std::to_string((ULONG_PTR)wc->lpszClassName)
                 : std::string(wc->lpszClassName);
    c.atom = nextAtom++;
    // The structure is copied whole, then its string pointers are replaced: the caller's buffers
    // may be gone after the call, so the class keeps its own strings.
    c.wc = *wc;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c.menuName = wc->lpszMenuName;
    }
    c.wc.lpszClassName = nullptr;
    // A menu given by number stays in the pointer field, a menu given by name lives in menuName,
    // and the other of the two is left empty. CreateWindowExA and GetClassInfoA rely on this to
    // choose between them.
    c.wc.lpszMenuName = wc->lpszMenuName && IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName : nullptr;
    c.clsExtra.assign(std::max(0, wc->cbClsExtra), 0);
    // May move the whole vector, so references to other classes must be fetched again afterwards.
    gWin.classes.push_back(std::move(c));
    return gWin.classes.back().atom;
}

// Widens the older structure and passes it on, so both calls share the same checks. The fields
// that only the newer structure has stay zero.
ATOM RegisterClassA(const WNDCLASSA *wc)
{
    if (!wc) return 0;
    WNDCLASSEXA x{};
    x.cbSize = sizeof x;
    x.style = wc->style;
    x.lpfnWndProc = wc->lpfnWndProc;
    x.cbClsExtra = wc->cbClsExtra;
    x.cbWndExtra = wc->cbWndExtra;
    x.hInstance = wc->hInstance;
    x.hIcon = wc->hIcon;
    x.hCursor = wc->hCursor;
    x.hbrBackground = wc->hbrBackground;
    x.lpszMenuName = wc->lpszMenuName;
    x.lpszClassName = wc->lpszClassName;
    return RegisterClassExA(&x);
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE)
{
    int i = findClass(name);
    if (i < 0) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows refer to their class by index, so a class still in use cannot be given up. All slots
    // are scanned because children do not appear in the top-level list.
    for (auto &s : gWin.slots)
        if (s && s->classIndex == i) {
            SetLastError(1412);  // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    // Keep indexes of other classes stable: the slot becomes a nameless placeholder.
    gWin.classes[i].name.clear();
    gWin.classes[i].atom = 0;
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR name, LPWNDCLASSA out)
{
    int i = findClass(name);
    if (i < 0 || !out) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    const WindowClass &c = gWin.classes[i];
    out->style = c.wc.style;
    out->lpfnWndProc = c.wc.lpfnWndProc;
    out->cbClsExtra = c.wc.cbClsExtra;
    out->cbWndExtra = c.wc.cbWndExtra;
    out->hInstance = c.wc.hInstance;
    out->hIcon = c.wc.hIcon;
    out->hCursor = c.wc.hCursor;
    out->hbrBackground = c.wc.hbrBackground;
    // The returned name pointers refer to the class table's own strings. They hold only as long as
    // the table is unchanged, so a caller that needs them longer has to copy them.
    out->lpszMenuName = c.menuName.empty() ? c.wc.lpszMenuName : c.menuName.c_str();
    out->lpszClassName = c.name.c_str();
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR out, int size)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !out || size <= 0) return 0;
    const std::string &n = gWin.classes[w->classIndex].name;
    // One byte is kept for the terminator. The name comes back as registered, whatever case was
    // used to create the window, and the returned length leaves out the terminator.
    int len = std::min((int)n.size(), size - 1);
    memcpy(out, n.data(), len);
    out[len] = 0;
    return len;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return 0;
    const WindowClass &c = gWin.classes[w->classIndex];
    switch (index) {
    case GCLP_HBRBACKGROUND:
        return c.wc.hbrBackground.id;
    case GCLP_HCURSOR:
        return c.wc.hCursor.id;
    case GCLP_HICON:
        return c.wc.hIcon.id;
    case GCLP_HMODULE:
        return c.wc.hInstance.id;
    case GCL_CBWNDEXTRA:
        return (ULONG_PTR)c.wc.cbWndExtra;
    case GCL_CBCLSEXTRA:
        return (ULONG_PTR)c.wc.cbClsExtra;
    case GCLP_WNDPROC:
        return (ULONG_PTR)c.wc.lpfnWndProc;
    case GCL_STYLE:
        return c.wc.style;
    default:
        // Non-negative indexes are byte offsets into the class's extra bytes, and the whole value
        // must fit. With an 8-byte ULONG_PTR and 12 extra bytes, index 4 is accepted but index 8
        // fails, as it would need 16. memcpy is used since the offset need not be aligned.
        if (index >= 0 && (size_t)index + sizeof(ULONG_PTR) <= c.clsExtra.size()) {
            ULONG_PTR v;
            memcpy(&v, &c.clsExtra[index], sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

DWORD GetClassLongA(HWND hwnd, int index)
{
    // A procedure address does not fit in 32 bits on a 64-bit platform, so it is refused instead
    // of being cut off. Other values are truncated to a DWORD.
    if (index == GCLP_WNDPROC) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return (DWORD)GetClassLongPtrA(hwnd, index);
}

// Changes the class, not just this window. Background and cursor are read from the class when
// needed, so existing windows follow. The procedure is copied into each window at creation, so a
// new one applies only to windows created afterwards.
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return 0;
    WindowClass &c = gWin.classes[w->classIndex];
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
    case GCLP_HBRBACKGROUND:
        c.wc.hbrBackground = HBRUSH((uint32_t)value);
        break;
    case GCLP_HCURSOR:
        c.wc.hCursor = HCURSOR((uint32_t)value);
        break;
    case GCLP_HICON:
        c.wc.hIcon = HICON((uint32_t)value);
        break;
    case GCLP_WNDPROC:
        c.wc.lpfnWndProc = (WNDPROC)value;
        break;
    case GCL_STYLE:
        c.wc.style = (UINT)value;
        break;
    default:
        if (index >= 0 && (size_t)index + sizeof(ULONG_PTR) <= c.clsExtra.size()) {
            memcpy(&c.clsExtra[index], &value, sizeof value);
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

// ---- Creation and destruction ----------------------------------------------------------------

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    int ci = findClass(className);
    if (ci < 0) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return HWND();
    }
    bool child = (style & WS_CHILD) != 0;
    // Looked up before the new slot is allocated, yet still usable below, because records do not
    // move when the table grows. No message is sent before its last use.
    WindowRec *pw = winFind(parent);
    if (child && !pw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    // A top-level window may do without an owner, but a handle that is given must be valid.
    if (!child && parent && !pw) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    // Position: CW_USEDEFAULT cascades top-level overlapped windows and gives 0 otherwise.
    bool overlapped = !child && (style & WS_POPUP) == 0;
    // A default x also decides y, whatever y was passed. The third such window has n = 2 and lands
    // at (72,72); the ninth starts again at (24,24).
    if (x == CW_USEDEFAULT) {
        if (overlapped) {
            int n = gDefaultPosCounter++ % 8;
            x = 24 + 24 * n;
            y = 24 + 24 * n;
        } else {
            x = 0;
            y = 0;
        }
    }
    // A default width also decides the height. On a 1024x768 screen an overlapped window becomes
    // 768x576.
    if (width == CW_USEDEFAULT) {
        if (overlapped) {
            RECT wa = workArea();
            width = rw(wa) * 3 / 4;
            height = rh(wa) * 3 / 4;
        } else {
            width = 0;
            height = 0;
        }
    }
    if (y == CW_USEDEFAULT) y = 0;
    if (height == CW_USEDEFAULT) height = 0;
    if (width < 0) width = 0;
    if (height < 0) height = 0;

    HWND h = allocHandle();
    if (!h) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return HWND();
    }
    WindowRec *w = winFind(h);
    const WindowClass &cls = gWin.classes[ci];
    w->classIndex = ci;
    w->proc = cls.wc.lpfnWndProc;
    // The window stays hidden until the end, where ShowWindow sets WS_VISIBLE. Had the bit been
    // set here, ShowWindow would take the window as already shown and skip WM_SHOWWINDOW and the
    // first repaint.
    w->style = style & ~WS_VISIBLE;
    // Overlapped windows get a caption even when the caller did not ask for one. The local style
    // stays as passed, and CREATESTRUCT receives that one.
    if (overlapped) w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
    w->exStyle = exStyle;
    w->instance = instance;
    w->extra.assign(std::max(0, cls.wc.cbWndExtra), 0);
    w->rect = makeRect(x, y, x + width, y + height);
    w->normalRect = w->rect;
    w->clientOff = frameInsets(w->style, w->exStyle);
    // An empty window still gets a one-pixel surface, as in applyRect.
    w->surface = gdiSurfaceCreate(std::max(1, width), std::max(1, height));
    w->vbar.shown = (style & WS_VSCROLL) != 0;
    w->hbar.shown = (style & WS_HSCROLL) != 0;
    if (child) {
        w->parent = parent;
        w->id = (LONG_PTR)menu.id;
        // New windows enter at the front, that is on top of their siblings.
        pw->children.insert(pw->children.begin(), h);
    } else {
        // An owner given as a child window is replaced by that child's top-level window.
        w->owner = parent ? winTopLevelOf(parent) : HWND();
        w->id = (LONG_PTR)menu.id;
        // For a top-level window the id field holds the menu handle. The class menu is used only
        // if the caller passed none.
        if (!menu && (cls.wc.lpszMenuName || !cls.menuName.empty())) {
            // The class menu; LoadMenuA may not touch the window table, so w stays valid.
            HMENU cm = LoadMenuA(cls.wc.hInstance ? cls.wc.hInstance : instance,
                                 cls.menuName.empty() ? cls.wc.lpszMenuName : cls.menuName.c_str());
            w->id = (LONG_PTR)cm.id;
        }
        // Added only once the menu is known, and before the client area is first used.
        w->clientOff.top += winMenuBarHeight(w);
        gWin.topLevels.insert(gWin.topLevels.begin(), h);
        w->backendCreated = winBackend()->createWindow(h, w->rect, title ? title : "",
                                                       (style & WS_POPUP) && !(style & WS_CAPTION));
    }
    // Paint the background colour so that a window never shows garbage before its first paint.
    if (w->surface) {
        // Rows are addressed by the stride, counted in pixels, which need not equal the width.
        uint32_t *px = gdiSurfacePixels(w->surface);
        int sw = gdiSurfaceWidth(w->surface), sh = gdiSurfaceHeight(w->surface);
        int st = gdiSurfaceStride(w->surface);
        uint32_t c = 0xC0C0C0;
        for (int yy = 0; yy < sh; yy++)
            for (int xx = 0; xx < sw; xx++) px[yy * st + xx] = c;
    }
    winDrawNonClient(w);

    // Coordinates are the resolved ones, with CW_USEDEFAULT already replaced. The structure lives
    // on the stack, so handlers may use it only during WM_NCCREATE and WM_CREATE.
    CREATESTRUCTA cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cy = height;
    cs.cx = width;
    cs.y = y;
    cs.x = x;
    cs.style = (LONG)style;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // A zero reply to WM_NCCREATE or a reply of -1 to WM_CREATE cancels the creation. The handler
    // may have destroyed the window itself, so it is looked up before DestroyWindow.
    if (!SendMessageA(h, WM_NCCREATE, 0, (LPARAM)&cs)) {
        if (winFind(h)) DestroyWindow(h);
        return HWND();
    }
    if (!winFind(h)) return HWND();
    if (SendMessageA(h, WM_CREATE, 0, (LPARAM)&cs) == -1) {
        if (winFind(h)) DestroyWindow(h);
        return HWND();
    }
    // From here on each message can end the window, so w is fetched again every time before it is
    // read.
    w = winFind(h);
    if (!w) return HWND();
    SendMessageA(h, WM_SIZE, SIZE_RESTORED, sizeParam(w));
    if (!(w = winFind(h))) return HWND();
    SendMessageA(h, WM_MOVE, 0, moveParam(w));
    if (!(w = winFind(h))) return HWND();
    if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
        SendMessageA(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, (WORD)w->id), (LPARAM)h.id);
    if (!(w = winFind(h))) return HWND();
    // Maximised beats minimised, and either one shows the window even without WS_VISIBLE. The
    // window may still be destroyed while it is shown, which is why the last line checks once
    // more.
    if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
    else if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINIMIZED);
    else if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
    return winFind(h) ? h : HWND();
}

BOOL DestroyWindow(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Reached when a handler destroys a window whose destruction is already running. The outer
    // call finishes the work.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows go first.
    if (winIsTopLevel(w)) {
        // Collected first, because destroying a window changes the list being walked. Each owned
        // window takes its own owned windows with it by the recursive call.
        std::vector<HWND> owned;
        for (HWND t : gWin.topLevels)
            if (WindowRec *tw = winFind(t); tw && tw->owner == hwnd) owned.push_back(t);
        for (HWND t : owned) DestroyWindow(t);
    }
    if (!(w = winFind(hwnd))) return TRUE;
    if (!winIsTopLevel(w) && !(w->exStyle & WS_EX_NOPARENTNOTIFY))
        SendMessageA(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, (WORD)w->id), (LPARAM)hwnd.id);
    if (!(w = winFind(hwnd))) return TRUE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    // The window disappears from the screen before its teardown starts, so nobody sees it half
    // dismantled.
    w->style &= ~WS_VISIBLE;
    if (wasVisible) {
        backendShow(w);
        if (!winIsTopLevel(w)) winMarkChanged(w->parent);
    }
    // Capture and focus are given up while the window still exists, so its procedure can still
    // receive the messages about it.
    if (gWin.capture && isWithin(gWin.capture, hwnd)) ReleaseCapture();
    killFocusIfWithin(hwnd);
    // Must be read before destroyTree, which clears the active window. The same goes for the owner
    // on the next line, whose handle would be lost with the record.
    bool wasActive = gWin.active == hwnd;
    HWND owner = (w = winFind(hwnd)) ? w->owner : HWND();
    if (w) winMenuWindowDestroyed(hwnd, w->id, winIsTopLevel(w));
    destroyTree(hwnd);
    if (wasActive) {
        gWin.active = HWND();
        // Activation passes to the owner, so closing a dialog returns the user to the window it
        // belongs to. A hidden owner is left alone.
        if (owner && IsWindowVisible(owner)) SetActiveWindow(owner);
    }
    return TRUE;
}

// Returns the model to an empty desktop. Queues and timers are cleared after the windows are
// destroyed, since handlers may post or set timers on the way. Classes stay registered and
// generations go on counting, so handles from before the reset remain stale.
void winResetModel()
{
    std::vector<HWND> tops = gWin.topLevels;
    // Checked one by one, because destroying an owner may already have taken a later entry with
    // it.
    for (HWND t : tops)
        if (winFind(t)) DestroyWindow(t);
    gWin.posted.clear();
    gWin.input.clear();
    gWin.timers.clear();
    gWin.quitPending = false;
    gWin.quitCode = 0;
    gWin.focus = gWin.active = gWin.capture = HWND();
    gWin.mouseWnd = gWin.lastClickWnd = HWND();
    gWin.lastClickMsg = 0;
    memset(gWin.keyState, 0, sizeof gWin.keyState);
    memset(gWin.asyncKeyState, 0, sizeof gWin.asyncKeyState);
    gWin.cursorShowCount = 0;
    gWin.paintedSinceIdle = false;
    gDefaultPosCounter = 0;
}

BOOL IsWindow(HWND hwnd) { return winFind(hwnd) != nullptr; }

// Starts from the parent, since isWithin counts a window as within itself and a window is not its
// own child. Deeper descendants count too.
BOOL IsChild(HWND parent, HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w || winIsTopLevel(w) || !winFind(parent)) return FALSE;
    return isWithin(w->parent, parent);
}

// ---- Showing ---------------------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd)
{
    // The return value tells whether the window was visible before, not whether the call
    // succeeded.
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    if (cmd == SW_HIDE) {
        if (!wasVisible) return FALSE;
        // WM_SHOWWINDOW goes out before the style bit changes, in both directions, so a handler
        // still sees the previous state.
        SendMessageA(hwnd, WM_SHOWWINDOW, FALSE, 0);
        if (!(w = winFind(hwnd))) return TRUE;
        w->style &= ~WS_VISIBLE;
        backendShow(w);
        if (!winIsTopLevel(w)) winMarkChanged(w->parent);
        killFocusIfWithin(hwnd);
        if (gWin.active == hwnd) {
            gWin.active = HWND();
            if (WindowRec *ow = winFind(w->owner); ow && (ow->style & WS_VISIBLE)) SetActiveWindow(w->owner);
        }
        return TRUE;
    }
    if (!wasVisible) {
        SendMessageA(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = winFind(hwnd))) return FALSE;
        w->style |= WS_VISIBLE;
        // Nothing is taken for painted while hidden, so the first view invalidates the whole
        // client area.
        winAddUpdate(w, nullptr, true);
        winDrawNonClient(w);
        winMarkChanged(hwnd);
        if (!winIsTopLevel(w)) winMarkChanged(w->parent);
    }
    // The commands that show or minimise without activation. A window that ends up minimised is
    // not activated by this call in any case.
    bool activate =
        cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA && cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE;
    if (winIsTopLevel(w)) {
        int want = w->showState;
        switch (cmd) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            want = SW_SHOWMINIMIZED;
            break;
        case SW_SHOWMAXIMIZED:
            want = SW_SHOWMAXIMIZED;
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
            want = SW_SHOWNORMAL;
            break;
        default:
            break;  // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE keep the state
        }
        if (want != w->showState) {
            int from = w->showState;
            // The restore position is recorded only when leaving the normal state. Going from
            // maximised to minimised must not overwrite it with the screen-sized rectangle.
            if (from == SW_SHOWNORMAL) w->normalRect = w->rect;
            w->showState = want;
            w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            if (want == SW_SHOWMINIMIZED) {
                w->style |= WS_MINIMIZE;
                backendShow(w);
                // Minimising leaves the window rectangle as it is and reports a size of 0. The
                // early return also skips activation.
                SendMessageA(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
                if (gWin.active == hwnd) killFocusIfWithin(hwnd);
                return wasVisible;
            }
            if (want == SW_SHOWMAXIMIZED) {
                w->style |= WS_MAXIMIZE;
                backendShow(w);
                applyRect(hwnd, workArea(), true, false, SIZE_MAXIMIZED);
            } else {
                backendShow(w);
                RECT nr = w->normalRect;
                // applyRect sends nothing for an unchanged rectangle, and minimising never changed
                // it. WM_SIZE is therefore sent directly here, or the program would not learn that
                // it is back from the icon.
                if (std::memcmp(&nr, &w->rect, sizeof nr) == 0) {
                    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam(w));
                } else {
                    applyRect(hwnd, nr, true, false, SIZE_RESTORED);
                }
            }
            if (!(w = winFind(hwnd))) return wasVisible;
            winAddUpdate(w, nullptr, true);
        } else {
            // The state is the same but visibility may not be, as with SW_SHOW after SW_HIDE, so
            // the display is told anyway.
            backendShow(w);
        }
        if (activate && w->showState != SW_SHOWMINIMIZED) SetActiveWindow(hwnd);
    }
    return wasVisible;
}

// Every ancestor up to the top-level window must have WS_VISIBLE. A minimised window still counts
// as visible here, unlike in winIsShownOnScreen.
BOOL IsWindowVisible(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    while (w) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (winIsTopLevel(w)) return TRUE;
        w = winFind(w->parent);
    }
    return FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before. WM_ENABLE is sent only on a real change, and the
// style bit changes first, so handlers see the new state.
BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessageA(hwnd, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        // A disabled window must take no input, so capture and focus leave it and its children
        // before WM_ENABLE is sent.
        if (gWin.capture && isWithin(gWin.capture, hwnd)) ReleaseCapture();
        if (gWin.focus && isWithin(gWin.focus, hwnd)) SetFocus(HWND());
        if (winFind(hwnd)) SendMessageA(hwnd, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// ---- Focus and activation --------------------------------------------------------------------

HWND SetActiveWindow(HWND hwnd)
{
    HWND old = gWin.active;
    if (hwnd) {
        // A child stands for its top-level window, so only top-level handles are stored as active.
        // A null handle deactivates without a successor.
        hwnd = winTopLevelOf(hwnd);
        if (!hwnd) return HWND();
    }
    if (old == hwnd) return old;
    // Stored before any message, so handlers that ask already get the new window. The old window
    // then hears of its loss and gives up the focus, and only after that does the new one get its
    // messages.
    gWin.active = hwnd;
    if (old && winFind(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)hwnd.id);
        if (gWin.focus && isWithin(gWin.focus, old)) {
            HWND f = gWin.focus;
            gWin.focus = HWND();
            SendMessageA(f, WM_KILLFOCUS, 0, 0);
        }
    }
    // A handler of the old window may have activated another one or destroyed this one. In that
    // case the activation is abandoned, so no window is told it is active when it is not.
    if (hwnd && winFind(hwnd) && gWin.active == hwnd) {
        if (WindowRec *w = winFind(hwnd); w && w->backendCreated) winBackend()->setFocus(hwnd);
        SendMessageA(hwnd, WM_NCACTIVATE, TRUE, 0);
        // The high word tells whether the window is minimised. DefWindowProcA reads it and takes
        // the focus only when it is 0, which is how the keyboard focus normally follows
        // activation.
        SendMessageA(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(hwnd) ? 1 : 0), (LPARAM)old.id);
    }
    return old;
}

HWND GetActiveWindow() { return gWin.active; }
BOOL SetForegroundWindow(HWND hwnd)
{
    if (!winFind(hwnd)) return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}
HWND GetForegroundWindow() { return gWin.active; }

// Without SWP_NOACTIVATE this also activates a visible top-level window.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

HWND SetFocus(HWND hwnd)
{
    HWND old = gWin.focus;
    if (hwnd && !winFind(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return HWND();
    }
    if (hwnd == old) return old;
    if (hwnd) {
        HWND top = winTopLevelOf(hwnd);
        // The focus may only lie in the active window, so activation comes first. Its WM_ACTIVATE
        // usually gives the focus to the top-level window, hence the reload of old: focusing an
        // edit field in an inactive dialog then takes the focus from the dialog itself.
        if (gWin.active != top) {
            SetActiveWindow(top);
            old = gWin.focus;
            if (old == hwnd || !winFind(hwnd)) return old;
        }
    }
    // Set before the messages, so GetFocus during WM_KILLFOCUS already names the new window. If
    // that handler moves the focus on, WM_SETFOCUS is not sent for the outdated target.
    gWin.focus = hwnd;
    if (old && winFind(old)) SendMessageA(old, WM_KILLFOCUS, (WPARAM)hwnd.id, 0);
    if (hwnd && winFind(hwnd) && gWin.focus == hwnd) SendMessageA(hwnd, WM_SETFOCUS, (WPARAM)old.id, 0);
    return old;
}

HWND GetFocus() { return gWin.focus; }

// ---- Text ------------------------------------------------------------------------------------

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    if (!winFind(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the window procedure, so a control that handles WM_SETTEXT can keep its text in
    // its own form. Reading and measuring the text work the same way.
    return (BOOL)SendMessageA(hwnd, WM_SETTEXT, 0, (LPARAM)text);
}

int GetWindowTextA(HWND hwnd, LPSTR out, int size)
{
    if (!out || size <= 0) return 0;
    // The buffer is a valid empty string even when the window does not exist.
    out[0] = 0;
    if (!winFind(hwnd)) return 0;
    return (int)SendMessageA(hwnd, WM_GETTEXT, (WPARAM)size, (LPARAM)out);
}

int GetWindowTextLengthA(HWND hwnd)
{
    if (!winFind(hwnd)) return 0;
    return (int)SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
}

// ---- Geometry --------------------------------------------------------------------------------

BOOL GetClientRect(HWND hwnd, LPRECT out)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !out) return FALSE;
    *out = winClientRect(w);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT out)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !out) return FALSE;
    RECT r = w->rect;
    // Only children need converting: a top-level rectangle is already in screen coordinates.
    if (!winIsTopLevel(w)) {
        POINT o = winClientOrigin(w->parent);
        r.left += o.x;
        r.right += o.x;
        r.top += o.y;
        r.bottom += o.y;
    }
    *out = r;
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint)
{
    return SetWindowPos(hwnd, HWND(), x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags)
{
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOZORDER)) {
        std::vector<HWND> &list = siblingList(w);
        // Removed before the search, so the insertion point counts only the other windows. With A,
        // B, C from the top, placing C after A gives A, C, B. An unknown reference puts the window
        // on top, and the topmost variants are treated like HWND_TOP.
        removeFromList(list, hwnd);
        if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
            list.insert(list.begin(), hwnd);
        } else if (after == HWND_BOTTOM) {
            list.push_back(hwnd);
        } else {
            auto it = std::find(list.begin(), list.end(), after);
            list.insert(it == list.end() ? list.begin() : it + 1, hwnd);
        }
        if (!winIsTopLevel(w)) winMarkChanged(w->parent);
    }
    // Picks up style bits changed by SetWindowLongPtrA, which only stores them. It may send
    // WM_SIZE, so w is fetched again.
    if (flags & SWP_FRAMECHANGED) winUpdateNonClient(hwnd, true);
    if (!(w = winFind(hwnd))) return TRUE;
    RECT nr = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        // The far edges shift first, while nr.left and nr.top still hold the old position. Moving
        // a window from 10..110 to x = 30 gives 30..130; the width stays the same.
        nr.right += x - nr.left;
        nr.bottom += y - nr.top;
        nr.left = x;
        nr.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        nr.right = nr.left + std::max(0, cx);
        nr.bottom = nr.top + std::max(0, cy);
    }
    UINT kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    if (winIsTopLevel(w) && w->showState != SW_SHOWNORMAL && (flags & (SWP_NOMOVE | SWP_NOSIZE)) == 0) {
        // A placement while minimised or maximised: keep it as the restore position.
    }
    applyRect(hwnd, nr, !(flags & SWP_NOREDRAW), false, kind);
    if (!(w = winFind(hwnd))) return TRUE;
    // In the normal state the restore position follows the window, so it is current when the
    // window is next maximised or minimised.
    if (w->showState == SW_SHOWNORMAL) w->normalRect = w->rect;
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    if (!(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW) && (w = winFind(hwnd)) && winIsTopLevel(w) &&
        (w->style & WS_VISIBLE))
        SetActiveWindow(hwnd);
    return TRUE;
}

// Called by the display layer when the window manager moved or resized a window.
void winBackendMoved(HWND hwnd, const RECT *r)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !r) return;
    UINT kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    // The fourth argument marks the display as the source, so the rectangle is not sent back
    // there.
    applyRect(hwnd, *r, true, true, kind);
    if ((w = winFind(hwnd)) && w->showState == SW_SHOWNORMAL) w->normalRect = w->rect;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *out)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !out) return FALSE;
    out->length = sizeof(WINDOWPLACEMENT);
    out->flags = 0;
    // Children have no minimised or maximised state of their own here, so they report normal and
    // their current rectangle.
    out->showCmd = winIsTopLevel(w) ? (UINT)w->showState : SW_SHOWNORMAL;
    out->ptMinPosition = POINT{-1, -1};
    out->ptMaxPosition = POINT{-1, -1};
    out->rcNormalPosition = (winIsTopLevel(w) && w->showState != SW_SHOWNORMAL) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT *wp)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !wp) return FALSE;
    const RECT &r = wp->rcNormalPosition;
    // A minimised or maximised window is not moved now. The new rectangle is only stored, and
    // ShowWindow uses it at the next restore.
    if (w->showState == SW_SHOWNORMAL) {
        SetWindowPos(hwnd, HWND(), r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Comes after SetWindowPos, which writes normalRect itself, and before ShowWindow, which may
    // read it.
    if ((w = winFind(hwnd))) w->normalRect = r;
    ShowWindow(hwnd, (int)wp->showCmd);
    return TRUE;
}

// The inverse of winClientRect: it finds the window size needed for a wanted client area. A
// captioned child with client (0,0,100,50) needs (-3,-22,103,53). An overlapped window without
// edges needs nothing extra, as the window manager adds its frame outside. Room for scroll bars is
// not included.
BOOL AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle)
{
    if (!r) return FALSE;
    RECT ins = frameInsets(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
    if (menu && !(style & WS_CHILD)) ins.top += GetSystemMetrics(SM_CYMENU);
    r->left -= ins.left;
    r->top -= ins.top;
    r->right += ins.right;
    r->bottom += ins.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

// ---- Relations -------------------------------------------------------------------------------

HWND GetParent(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return HWND();
    return winIsTopLevel(w) ? w->owner : w->parent;
}

// Refuses to put a window under itself or one of its descendants, which would make the parent
// chain endless. The rectangle is kept and from now on read relative to the new parent. No message
// is sent to any of the windows.
HWND SetParent(HWND hwnd, HWND parent)
{
    WindowRec *w = winFind(hwnd);
    WindowRec *p = winFind(parent);
    if (!w || !p || winIsTopLevel(w) || isWithin(parent, hwnd)) return HWND();
    HWND old = w->parent;
    if (WindowRec *op = winFind(old)) {
        removeFromList(op->children, hwnd);
        winMarkChanged(old);
    }
    w->parent = parent;
    p->children.insert(p->children.begin(), hwnd);
    winMarkChanged(parent);
    return old;
}

HWND GetWindow(HWND hwnd, UINT cmd)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return HWND();
    if (cmd == GW_CHILD) return w->children.empty() ? HWND() : w->children.front();
    if (cmd == GW_OWNER) return winIsTopLevel(w) ? w->owner : HWND();
    std::vector<HWND> &list = siblingList(w);
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST:
        return list.front();
    case GW_HWNDLAST:
        return list.back();
    // Next means further down in the Z order, previous means nearer to the top. Either end gives a
    // null handle.
    case GW_HWNDNEXT:
        return (it != list.end() && it + 1 != list.end()) ? *(it + 1) : HWND();
    case GW_HWNDPREV:
        return (it != list.end() && it != list.begin()) ? *(it - 1) : HWND();
    default:
        return HWND();
    }
}

HWND GetTopWindow(HWND hwnd)
{
    if (!hwnd) return gWin.topLevels.empty() ? HWND() : gWin.topLevels.front();
    return GetWindow(hwnd, GW_CHILD);
}

HWND GetDlgItem(HWND parent, int id)
{
    WindowRec *p = winFind(parent);
    if (!p) return HWND();
    // Looks at direct children only and returns the topmost match when several share an id.
    for (HWND c : p->children)
        if (WindowRec *cw = winFind(c); cw && (int)cw->id == id) return c;
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return HWND();
}

int GetDlgCtrlID(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    // A top-level window keeps a menu handle in the same field, which must not be reported as a
    // control id.
    return w && !winIsTopLevel(w) ? (int)w->id : 0;
}

namespace {
bool gAltAlone = false;  // Alt went down with no other key since
}  // namespace

namespace {
// Visits each child before its descendants. It walks a copy because the callback may create or
// destroy windows; those destroyed meanwhile are skipped. A false from the callback ends the whole
// walk, at every depth.
bool enumTree(HWND parent, WNDENUMPROC proc, LPARAM lp)
{
    WindowRec *p = winFind(parent);
    if (!p) return true;
    std::vector<HWND> kids = p->children;
    for (HWND c : kids) {
        if (!winFind(c)) continue;
        if (!proc(c, lp)) return false;
        if (!enumTree(c, proc, lp)) return false;
    }
    return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc) return FALSE;
    if (!parent) return EnumWindows(proc, lParam);
    return enumTree(parent, proc, lParam) ? TRUE : FALSE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam)
{
    if (!proc) return FALSE;
    // A copy for the same reason as in enumTree.
    std::vector<HWND> tops = gWin.topLevels;
    for (HWND t : tops)
        if (winFind(t) && !proc(t, lParam)) return FALSE;
    return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR title)
{
    int ci = className ? findClass(className) : -1;
    if (className && ci < 0) return HWND();
    for (HWND t : gWin.topLevels) {
        WindowRec *w = winFind(t);
        if (!w) continue;
        if (className && w->classIndex != ci) continue;
        // Compares the stored text exactly, case included, without asking the window procedure.
        // Class names, by contrast, ignore case. The topmost match wins.
        if (title && w->text != title) continue;
        return t;
    }
    return HWND();
}

namespace {
// The deepest visible child of w containing the client point p (or w itself).
HWND childAt(HWND hwnd, POINT p, bool skipDisabled)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return HWND();
    // Children are stored topmost first, so the first hit is the one the user sees. Passing over a
    // disabled child lets the windows beneath it be found.
    for (HWND c : w->children) {
        WindowRec *cw = winFind(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        if (skipDisabled && (cw->style & WS_DISABLED)) continue;
        if (p.x >= cw->rect.left && p.x < cw->rect.right && p.y >= cw->rect.top && p.y < cw->rect.bottom) {
            // Turns the point into the child's client coordinates for the next level. Point
            // (50,40) over a child at (10,20) with a 2 pixel edge becomes (38,18).
            POINT q{p.x - cw->rect.left - cw->clientOff.left, p.y - cw->rect.top - cw->clientOff.top};
            return childAt(c, q, skipDisabled);
        }
    }
    return hwnd;
}
}  // namespace

HWND winHitTest(HWND top, POINT screen, bool skipDisabled)
{
    WindowRec *w = winFind(top);
    if (!w) return HWND();
    // The top-level window itself is not tested: a point outside it, or on its frame, gives the
    // window back unless a child is hit. WindowFromPoint checks the bounds before it calls.
    POINT o = winClientOrigin(top);
    return childAt(top, POINT{screen.x - o.x, screen.y - o.y}, skipDisabled);
}

HWND WindowFromPoint(POINT p)
{
    for (HWND t : gWin.topLevels) {
        WindowRec *w = winFind(t);
        if (!w || !(w->style & WS_VISIBLE) || w->showState == SW_SHOWMINIMIZED) continue;
        // The right and bottom edges are exclusive, so adjoining windows never both claim a pixel.
        if (p.x >= w->rect.left && p.x < w->rect.right && p.y >= w->rect.top && p.y < w->rect.bottom)
            return winHitTest(t, p, false);
    }
    return HWND();
}

HWND ChildWindowFromPoint(HWND parent, POINT p)
{
    WindowRec *w = winFind(parent);
    if (!w) return HWND();
    RECT c = winClientRect(w);
    // The client rectangle widened by the insets is the whole window in client coordinates. A
    // point on the frame therefore still yields the parent, and one outside yields null.
    if (p.x < c.left - w->clientOff.left || p.y < c.top - w->clientOff.top ||
        p.x >= c.right + w->clientOff.right || p.y >= c.bottom + w->clientOff.bottom)
        return HWND();
    // Unlike winHitTest this stays at direct children and does not skip hidden or disabled ones.
    for (HWND ch : w->children) {
        WindowRec *cw = winFind(ch);
        if (cw && p.x >= cw->rect.left && p.x < cw->rect.right && p.y >= cw->rect.top &&
            p.y < cw->rect.bottom)
            return ch;
    }
    return parent;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT p)
{
    if (!winFind(hwnd) || !p) return FALSE;
    POINT o = winClientOrigin(hwnd);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT p)
{
    if (!winFind(hwnd) || !p) return FALSE;
    POINT o = winClientOrigin(hwnd);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count)
{
    // A null handle stands for the screen. From a client origin of (112,72) to one of (100,50) the
    // shift is (12,22), so point (5,5) becomes (17,27). The shift is returned with x in the low
    // word and y in the high word.
    POINT a = from ? winClientOrigin(from) : POINT{0, 0};
    POINT b = to ? winClientOrigin(to) : POINT{0, 0};
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; points && i < count; i++) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(dx, dy);
}

// ---- Window longs ----------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index)
{
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE:
        return (LONG_PTR)w->instance.id;
    case GWLP_HWNDPARENT:
        return (LONG_PTR)(winIsTopLevel(w) ? w->owner.id : w->parent.id);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        // Passing through LONG sign-extends the value, so both the 32-bit and the pointer-sized
        // call return the same number for styles with the top bit set, such as WS_POPUP.
        return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE:
        return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA:
        return w->userData;
    default:
        // Offsets into the window's extra bytes follow the same rule as the class extras: the full
        // pointer-sized value must fit.
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            memcpy(&v, &w->extra[index], sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value)
{
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        old = (LONG_PTR)w->proc;
        // Subclassing: the caller keeps the returned old procedure and passes on messages through
        // CallWindowProcA.
        w->proc = (WNDPROC)value;
        break;
    case GWLP_HINSTANCE:
        old = w->instance.id;
        w->instance = HINSTANCE((uint32_t)value);
        break;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        break;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
    case GWLP_HWNDPARENT:
        old = winIsTopLevel(w) ? w->owner.id : w->parent.id;
        // Only an owner can be replaced this way. A child's parent is left as it is, since the
        // children lists would have to change too; SetParent does that.
        if (winIsTopLevel(w)) w->owner = HWND((uint32_t)value);
        break;
    case GWL_STYLE:
        old = (LONG)w->style;
        // Only stores the bits. Insets and frame stay as they were until SetWindowPos is called
        // with SWP_FRAMECHANGED.
        w->style = (DWORD)value;
        break;
    case GWL_EXSTYLE:
        old = (LONG)w->exStyle;
        w->exStyle = (DWORD)value;
        break;
    default:
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            memcpy(&old, &w->extra[index], sizeof old);
            memcpy(&w->extra[index], &value, sizeof value);
            break;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

LONG GetWindowLongA(HWND hwnd, int index)
{
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_WNDPROC) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (index >= 0) {
        // Works on 4-byte values, so it reaches places the pointer-sized call refuses: with 4
        // extra bytes, index 0 is valid here, while an 8-byte value does not fit.
        if ((size_t)index + sizeof(LONG) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG v;
        memcpy(&v, &w->extra[index], sizeof v);
        return v;
    }
    return (LONG)GetWindowLongPtrA(hwnd, index);
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value)
{
    WindowRec *w = winFind(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_WNDPROC) {
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    if (index >= 0) {
        if ((size_t)index + sizeof(LONG) > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        LONG old;
        memcpy(&old, &w->extra[index], sizeof old);
        memcpy(&w->extra[index], &value, sizeof value);
        return old;
    }
    LONG_PTR v = value;
    // Style bits are widened without sign, so WS_POPUP does not spread into the upper half. Other
    // values keep their sign, so an id of -1 remains -1.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) v = (LONG_PTR)(DWORD)value;
    return (LONG)SetWindowLongPtrA(hwnd, index, v);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- Default window procedure ----------------------------------------------------------------

LRESULT winDefScrollClick(HWND hwnd, int hit, POINT screen);

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: {
        const CREATESTRUCTA *cs = (const CREATESTRUCTA *)lParam;
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
        // Must be nonzero, or CreateWindowExA gives up the window. The display needs no title here
        // because it received one when its window was created.
        return TRUE;
    }
    case WM_SETTEXT: {
        const char *t = (const char *)lParam;
        w->text = t ? t : "";
        // The window manager draws the caption of a top-level window, while a captioned child has
        // its own redrawn below.
        if (winIsTopLevel(w) && w->backendCreated) winBackend()->setTitle(hwnd, w->text.c_str());
        if ((w->style & WS_CAPTION) == WS_CAPTION && !winIsTopLevel(w)) {
            winDrawNonClient(w);
            winMarkChanged(hwnd);
        }
        return TRUE;
    }
    case WM_GETTEXT: {
        char *out = (char *)lParam;
        int size = (int)wParam;
        if (!out || size <= 0) return 0;
        int n = std::min((int)w->text.size(), size - 1);
        memcpy(out, w->text.data(), n);
        out[n] = 0;
        return n;
    }
    case WM_GETTEXTLENGTH:
        return (LRESULT)w->text.size();
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Beginning and ending a paint validates the window even though nothing is drawn. Without
        // it the update area would remain and WM_PAINT would come again.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH b = gWin.classes[w->classIndex].wc.hbrBackground;
        if (!b) return 0;
        // A class may give a system colour plus one instead of a brush; the one keeps colour 0
        // apart from no brush at all. COLOR_WINDOW is 5, so a value of 6 gives the brush for index
        // 5.
        if (b.id >= 1 && b.id <= 31) b = GetSysColorBrush((int)b.id - 1);
        RECT c = winClientRect(w);
        FillRect(HDC((uint32_t)wParam), &c, b);
        return 1;
    }
    case WM_SETCURSOR: {
        if (!winIsTopLevel(w)) {
            // The parent is asked first and may set the cursor itself; a nonzero reply ends the
            // handling, all the way down the chain.
            if (SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            if (!(w = winFind(hwnd))) return TRUE;
        }
        short hit = (short)LOWORD(lParam);
        // A button press that comes with HTERROR gets a beep; mere movement does not.
        if (hit == HTERROR && HIWORD(lParam) >= WM_LBUTTONDOWN && HIWORD(lParam) <= WM_MBUTTONDBLCLK)
            MessageBeep(0);
        if (hit == HTCLIENT) {
            HCURSOR c = gWin.classes[w->classIndex].wc.hCursor;
            if (c) {
                SetCursor(c);
                return TRUE;
            }
            return FALSE;
        }
        SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
        return FALSE;
    }
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved for the system, so they are masked
        // off before comparing.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_KEYMENU:
            if (lParam) winMenuBarLoop(hwnd, -1, true, (int)lParam);
            else winMenuBarLoop(hwnd, -1, true, 0);
            break;
        case SC_MOUSEMENU: {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            winMenuBarClick(hwnd, pt);
            break;
        }
        default:
            break;
        }
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 30 is set when the key was already down. Alt counts as alone only on its first
        // press; any other system key, or the repeat while it is held, cancels it.
        gAltAlone = wParam == VK_MENU && !(lParam & (1L << 30));
        // Bit 29 says that Alt is held. The close is posted instead of sent, so the window is not
        // destroyed while its key message is still being handled.
        if (wParam == VK_F4 && (lParam & (1 << 29)))
            PostMessageA(winTopLevelOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released alone, or F10: keyboard access to the menu bar.
        if ((wParam == VK_MENU && gAltAlone) || wParam == VK_F10) {
            gAltAlone = false;
            HWND top = winTopLevelOf(hwnd);
            if (GetMenu(top)) SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCHAR:
        gAltAlone = false;
        // Alt with a character opens the menu with that mnemonic. Space, Enter and Escape (27) are
        // left out, and the window beeps when it has no menu bar.
        if ((lParam & (1L << 29)) && wParam != VK_SPACE && wParam != '\r' && wParam != 27) {
            HWND top = winTopLevelOf(hwnd);
            if (GetMenu(top)) SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, (LPARAM)wParam);
            else MessageBeep(0);
        }
        return 0;
    case WM_ACTIVATE:
        // A window that is activated while minimised does not take the focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE:
        return TRUE;
    case WM_MOUSEACTIVATE:
        if (!winIsTopLevel(w)) {
            // The parent may decide first; only a zero reply falls back to plain activation.
            LRESULT r = SendMessageA(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return 1;  // MA_ACTIVATE
    case WM_MOUSEWHEEL:
        // An unused wheel message climbs from parent to parent, so a scrollable window can react
        // while the pointer or focus is in one of its controls.
        if (!winIsTopLevel(w)) return SendMessageA(w->parent, msg, wParam, lParam);
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTMENU) {
            SendMessageA(winTopLevelOf(hwnd), WM_SYSCOMMAND, SC_MOUSEMENU, lParam);
            return 0;
        }
        if (wParam == HTVSCROLL || wParam == HTHSCROLL)
            return winDefScrollClick(hwnd, (int)wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        HDC dc((uint32_t)wParam);
        // Edit fields and lists get the window colour, the rest the button face. The text
        // background and the returned brush use the same colour, or the text would stand in boxes
        // of another shade.
        bool edit = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE));
        return (LRESULT)GetSysColorBrush(edit ? COLOR_WINDOW : COLOR_BTNFACE).id;
    }
    default:
        return 0;
    }
}

// ---- System metrics and colours --------------------------------------------------------------

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return winBackend()->screenSize().cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
        return winBackend()->screenSize().cy;
    // The sizes from here to the edge metrics repeat the numbers in frameInsets. They must change
    // together, or programs that compute their layout from metrics will miss the real client area.
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return SCROLLBAR_SIZE;
    case SM_CYCAPTION:
        return CAPTION_HEIGHT;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CYMENU:
        return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    default:
        return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID out, UINT)
{
    // The work area is the single supported query. Other actions return FALSE and leave the output
    // untouched.
    if (action == SPI_GETWORKAREA && out) {
        *(RECT *)out = workArea();
        return TRUE;
    }
    return FALSE;
}

// A fixed palette. An unknown index gives 0, which cannot be told apart from black.
DWORD GetSysColor(int index)
{
    switch (index) {
    case COLOR_SCROLLBAR:
        return RGB(192, 192, 192);
    case COLOR_BACKGROUND:
        return RGB(0, 128, 128);
    case COLOR_ACTIVECAPTION:
        return RGB(0, 0, 128);
    case COLOR_INACTIVECAPTION:
        return RGB(128, 128, 128);
    case COLOR_MENU:
        return RGB(192, 192, 192);
    case COLOR_WINDOW:
        return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME:
        return RGB(0, 0, 0);
    case COLOR_MENUTEXT:
        return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT:
        return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT:
        return RGB(255, 255, 255);
    case COLOR_ACTIVEBORDER:
        return RGB(192, 192, 192);
    case COLOR_INACTIVEBORDER:
        return RGB(192, 192, 192);
    case COLOR_APPWORKSPACE:
        return RGB(128, 128, 128);
    case COLOR_HIGHLIGHT:
        return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT:
        return RGB(255, 255, 255);
    case COLOR_BTNFACE:
        return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
        return RGB(128, 128, 128);
    case COLOR_GRAYTEXT:
        return RGB(128, 128, 128);
    case COLOR_BTNTEXT:
        return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT:
        return RGB(192, 192, 192);
    case COLOR_BTNHIGHLIGHT:
        return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW:
        return RGB(0, 0, 0);
    case COLOR_3DLIGHT:
        return RGB(223, 223, 223);
    case COLOR_INFOTEXT:
        return RGB(0, 0, 0);
    case COLOR_INFOBK:
        return RGB(255, 255, 225);
    default:
        return 0;
    }
}

HBRUSH GetSysColorBrush(int index)
{
    // One brush per colour for the life of the process, as the system's own brushes are.
    static HBRUSH brushes[32];
    if (index < 0 || index > COLOR_INFOBK) return HBRUSH();
    // Created on first use. A program may delete a brush it got from here, so the handle is
    // checked and the brush made again when it is no longer one.
    if (!brushes[index] || GetObjectType(brushes[index]) != OBJ_BRUSH)
        brushes[index] = CreateSolidBrush(GetSysColor(index));
    return brushes[index];
}

// ---- Window scroll bars ----------------------------------------------------------------------

namespace {
// Null for anything but the two window bars, SB_CTL and SB_BOTH included, so callers have to test
// the result.
ScrollBarState *barOf(WindowRec *w, int bar)
{
    if (bar == SB_HORZ) return &w->hbar;
    if (bar == SB_VERT) return &w->vbar;
    return nullptr;
}

int clampPos(const ScrollBarState &s, int pos)
{
    // The last position still shows a full page: with range 0 to 99 and page 10 it is 90, and with
    // no page it is 99. The minimum is tested last, so a page larger than the range gives the
    // minimum.
    int top = s.maxPos - std::max(0, (int)s.page - 1);
    if (pos > top) pos = top;
    if (pos < s.minPos) pos = s.minPos;
    return pos;
}

// A window scroll bar appears when its range is not empty and goes when it is.
void syncBarVisibility(HWND hwnd, int bar, bool keep)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return;
    ScrollBarState *s = barOf(w, bar);
    DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    // keep holds the bar in place even with an empty range; it comes from SIF_DISABLENOSCROLL. The
    // page size plays no part in the decision.
    bool want = keep || s->maxPos > s->minPos;
    bool has = (w->style & bit) != 0;
    // The insets stay the same, so a redraw is enough and no WM_SIZE is sent.
    if (want == has) {
        winDrawNonClient(w);
        winMarkChanged(hwnd);
        return;
    }
    // The style bit comes first, because winUpdateNonClient derives the insets from it. The client
    // size then changes and WM_SIZE follows, so the window may be gone afterwards.
    if (want) w->style |= bit;
    else w->style &= ~bit;
    s->shown = want;
    winUpdateNonClient(hwnd, true);
}
}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw)
{
    if (!si) return 0;
    if (bar == SB_CTL) return (int)SendMessageA(hwnd, SBM_SETSCROLLINFO, redraw, (LPARAM)si);
    WindowRec *w = winFind(hwnd);
    if (!w) return 0;
    ScrollBarState *s = barOf(w, bar);
    if (!s) return 0;
    if (si->fMask & SIF_RANGE) {
        s->minPos = si->nMin;
        s->maxPos = si->nMax;
    }
    if (si->fMask & SIF_PAGE) s->page = si->nPage;
    if (si->fMask & SIF_POS) s->pos = si->nPos;
    // Clamped even when no position was passed, so shrinking the range or enlarging the page pulls
    // the old position back in. Page and range must be stored before this.
    s->pos = clampPos(*s, s->pos);
    // Saved now, because updating the bar can send WM_SIZE, and that handler may scroll again or
    // destroy the window.
    int pos = s->pos;
    if (si->fMask & (SIF_RANGE | SIF_PAGE))
        syncBarVisibility(hwnd, bar, (si->fMask & SIF_DISABLENOSCROLL) != 0);
    else if (redraw && (w = winFind(hwnd))) {
        winDrawNonClient(w);
        winMarkChanged(hwnd);
    }
    return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si)
{
    if (!si) return FALSE;
    if (bar == SB_CTL) return (BOOL)SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, (LPARAM)si);
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    ScrollBarState *s = barOf(w, bar);
    if (!s) return FALSE;
    // Only the requested fields are written; the rest of the caller's structure keeps its
    // contents.
    if (si->fMask & SIF_RANGE) {
        si->nMin = s->minPos;
        si->nMax = s->maxPos;
    }
    if (si->fMask & SIF_PAGE) si->nPage = s->page;
    if (si->fMask & SIF_POS) si->nPos = s->pos;
    if (si->fMask & SIF_TRACKPOS) si->nTrackPos = s->trackPos;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
    if (bar == SB_CTL) return (int)SendMessageA(hwnd, SBM_SETPOS, (WPARAM)pos, redraw);
    WindowRec *w = winFind(hwnd);
    ScrollBarState *s = w ? barOf(w, bar) : nullptr;
    if (!s) return 0;
    // Returns the previous position, whereas SetScrollInfo returns the new one. A position out of
    // range is clamped, not refused.
    int old = s->pos;
    s->pos = clampPos(*s, pos);
    if (redraw) {
        winDrawNonClient(w);
        winMarkChanged(hwnd);
    }
    return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
    if (bar == SB_CTL) return (int)SendMessageA(hwnd, SBM_GETPOS, 0, 0);
    WindowRec *w = winFind(hwnd);
    ScrollBarState *s = w ? barOf(w, bar) : nullptr;
    return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw)
{
    if (bar == SB_CTL) {
        SendMessageA(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, (WPARAM)minPos, maxPos);
        return TRUE;
    }
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    si.nMin = minPos;
    si.nMax = maxPos;
    WindowRec *w = winFind(hwnd);
    if (!w || !barOf(w, bar)) return FALSE;
    // Going through SetScrollInfo brings the same clamping, and the bar may appear or vanish with
    // the new range.
    SetScrollInfo(hwnd, bar, &si, redraw);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos)
{
    if (bar == SB_CTL) {
        SendMessageA(hwnd, SBM_GETRANGE, (WPARAM)minPos, (LPARAM)maxPos);
        return TRUE;
    }
    WindowRec *w = winFind(hwnd);
    ScrollBarState *s = w ? barOf(w, bar) : nullptr;
    if (!s) return FALSE;
    if (minPos) *minPos = s->minPos;
    if (maxPos) *maxPos = s->maxPos;
    return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
    WindowRec *w = winFind(hwnd);
    if (!w) return FALSE;
    DWORD bits = bar == SB_HORZ   ? WS_HSCROLL
                 : bar == SB_VERT ? WS_VSCROLL
                 : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL)
                                  : 0;
    if (!bits) return FALSE;
    // Works on the style alone and leaves range and position as they are. A later SetScrollInfo
    // with a range or page decides visibility anew.
    if (show) w->style |= bits;
    else w->style &= ~bits;
    w->hbar.shown = (w->style & WS_HSCROLL) != 0;
    w->vbar.shown = (w->style & WS_VSCROLL) != 0;
    winUpdateNonClient(hwnd, true);
    return TRUE;
}

// Geometry of a window scroll bar, for drawing and hit testing (window coordinates).
bool winScrollBarRect(const WindowRec *w, int bar, RECT *out)
{
    DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    if (!(w->style & bit)) return false;
    int W = rw(w->rect), H = rh(w->rect);
    // The insets are taken without the scroll bars, so the bars lie between frame and client area.
    // A 200x100 child with a 1 pixel border and both bars has the vertical one at (183,1,199,83)
    // and the horizontal one at (1,83,183,99). The 16 by 16 corner belongs to neither.
    RECT ins = frameInsets(w->style & ~(WS_HSCROLL | WS_VSCROLL), w->exStyle);
    ins.top += winMenuBarHeight(w);
    if (bar == SB_VERT) {
        *out = makeRect(W - ins.right - SCROLLBAR_SIZE, ins.top, W - ins.right,
                        H - ins.bottom - ((w->style & WS_HSCROLL) ? SCROLLBAR_SIZE : 0));
    } else {
        *out = makeRect(ins.left, H - ins.bottom - SCROLLBAR_SIZE,
                        W - ins.right - ((w->style & WS_VSCROLL) ? SCROLLBAR_SIZE : 0), H - ins.bottom);
    }
    // False when the window is too small to leave a bar any area, although out has been filled in
    // by then.
    return out->right > out->left && out->bottom > out->top;
}

// Thumb extent along the bar (window coordinates); false when there is no room for one.
bool winScrollThumb(const WindowRec *w, int bar, int *start, int *end)
{
    RECT r;
    if (!winScrollBarRect(w, bar, &r)) return false;
    const ScrollBarState &s = bar == SB_VERT ? w->vbar : w->hbar;
    bool vert = bar == SB_VERT;
    // The track lies between the two arrow buttons. A vertical bar from 0 to 132 has its track
    // from 16 to 116, 100 pixels long.
    int a = (vert ? r.top : r.left) + SCROLLBAR_SIZE;
    int b = (vert ? r.bottom : r.right) - SCROLLBAR_SIZE;
    int track = b - a;
    if (track < 8 || s.maxPos <= s.minPos) return false;
    int range = s.maxPos - s.minPos + 1;
    // The thumb takes the page's share of the track but at least 8 pixels. For a track of 100,
    // range 0 to 99 and page 10 it is 10 pixels. The products are formed in 64 bits, since large
    // ranges would overflow an int.
    int thumb = s.page ? std::max(8, (int)((int64_t)track * (int64_t)s.page / range)) : SCROLLBAR_SIZE;
    if (thumb > track) thumb = track;
    // The number of steps the position can take, matching the limit in clampPos. In the same
    // example it is 90, so position 45 puts the thumb at 61 to 71 and position 90 ends it exactly
    // at 116. A page that covers the whole range leaves no steps, and the thumb stays at the
    // start.
    int span = range - (int)std::max(1u, s.page);
    int off = span > 0 ? (int)((int64_t)(track - thumb) * (s.pos - s.minPos) / span) : 0;
    *start = a + off;
    *end = a + off + thumb;
    return true;
}
