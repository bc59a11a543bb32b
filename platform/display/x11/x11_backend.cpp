// The X11 display backend (Xlib): one X window per top-level window of the model, showing the
// window's picture; pointer, keys (keysyms turned into virtual-key codes), moves, resizes,
// close requests and focus become display events. Popups (menus, drop-down lists) are
// override-redirect windows that grab pointer and keyboard while open. Positions are those of
// our own window's content in root coordinates: windows ask for static gravity, and a window
// manager that places the frame where the content was asked is corrected once from
// _NET_FRAME_EXTENTS, so that saved geometry does not drift. The clipboard's image is offered
// as the CLIPBOARD selection (TARGETS, image/png; INCR for large ones). Also the input sender
// (XTest), the screen capture and the second-client probes that the backend's own tests use.
#include "platform/display/x11/x11_module.h"

#include "platform/gdi/surface.h"
#include "platform/win/window.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#if __has_include(<X11/extensions/XTest.h>)
#define VELTO_HAVE_XTEST 1
#include <X11/extensions/XTest.h>
#endif

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Xlib's default handler ends the process on a protocol error. Errors are ordinary here: a window
// named in a request may be gone by the time the server reads it, for example a clipboard
// requestor that has exited. Failures therefore show only in the return values of calls that wait
// for a reply.
int ignoreXErrors(Display *, XErrorEvent *) { return 0; }

class X11Backend;
X11Backend *gLast = nullptr;  // the backend in use, for the test helpers below

// Keysym to virtual-key code; extended marks the keys of the navigation block.
UINT vkFromKeysym(KeySym ks, bool *extended)
{
    *extended = false;
    // Letters of either case give the upper-case code, because a virtual key names the key and not
    // the character. The range tests below rely on both sides numbering these keys without gaps:
    // XK_F5 is XK_F1 + 4 and becomes VK_F1 + 4.
    if (ks >= XK_a && ks <= XK_z) return (UINT)('A' + (ks - XK_a));
    if (ks >= XK_A && ks <= XK_Z) return (UINT)('A' + (ks - XK_A));
    if (ks >= XK_0 && ks <= XK_9) return (UINT)('0' + (ks - XK_0));
    if (ks >= XK_KP_0 && ks <= XK_KP_9) return VK_NUMPAD0 + (UINT)(ks - XK_KP_0);
    if (ks >= XK_F1 && ks <= XK_F24) return VK_F1 + (UINT)(ks - XK_F1);
    struct Pair {
        KeySym ks;
        UINT vk;
        bool ext;
    };
    // The extended flag tells apart keys that share a virtual-key code: XK_Left and XK_KP_Left
    // both give VK_LEFT, but only the first is extended, while for Return it is the keypad's key
    // that is. Shifted and unshifted characters of one key share an entry value, so colon and
    // semicolon both give VK_OEM_1.
    static const Pair table[] = {
        {XK_Escape, VK_ESCAPE, false},
        {XK_Return, VK_RETURN, false},
        {XK_KP_Enter, VK_RETURN, true},
        {XK_BackSpace, VK_BACK, false},
        {XK_Tab, VK_TAB, false},
        {XK_ISO_Left_Tab, VK_TAB, false},
        {XK_space, VK_SPACE, false},
        {XK_Shift_L, VK_SHIFT, false},
        {XK_Shift_R, VK_SHIFT, false},
        {XK_Control_L, VK_CONTROL, false},
        {XK_Control_R, VK_CONTROL, true},
        {XK_Alt_L, VK_MENU, false},
        {XK_Alt_R, VK_MENU, true},
        {XK_Meta_L, VK_MENU, false},
        {XK_Caps_Lock, VK_CAPITAL, false},
        {XK_Num_Lock, VK_NUMLOCK, false},
        {XK_Scroll_Lock, VK_SCROLL, false},
        {XK_Pause, VK_PAUSE, false},
        {XK_Left, VK_LEFT, true},
        {XK_Up, VK_UP, true},
        {XK_Right, VK_RIGHT, true},
        {XK_Down, VK_DOWN, true},
        {XK_Home, VK_HOME, true},
        {XK_End, VK_END, true},
        {XK_Prior, VK_PRIOR, true},
        {XK_Next, VK_NEXT, true},
        {XK_Insert, VK_INSERT, true},
        {XK_Delete, VK_DELETE, true},
        {XK_KP_Left, VK_LEFT, false},
        {XK_KP_Up, VK_UP, false},
        {XK_KP_Right, VK_RIGHT, false},
        {XK_KP_Down, VK_DOWN, false},
        {XK_KP_Home, VK_HOME, false},
        {XK_KP_End, VK_END, false},
        {XK_KP_Prior, VK_PRIOR, false},
        {XK_KP_Next, VK_NEXT, false},
        {XK_KP_Insert, VK_INSERT, false},
        {XK_KP_Delete, VK_DELETE, false},
        {XK_KP_Begin, VK_CLEAR, false},
        {XK_KP_Multiply, VK_MULTIPLY, false},
        {XK_KP_Add, VK_ADD, false},
        {XK_KP_Subtract, VK_SUBTRACT, false},
        {XK_KP_Decimal, VK_DECIMAL, false},
        {XK_KP_Divide, VK_DIVIDE, true},
        {XK_semicolon, VK_OEM_1, false},
        {XK_colon, VK_OEM_1, false},
        {XK_equal, VK_OEM_PLUS, false},
        {XK_plus, VK_OEM_PLUS, false},
        {XK_comma, VK_OEM_COMMA, false},
        {XK_less, VK_OEM_COMMA, false},
        {XK_minus, VK_OEM_MINUS, false},
        {XK_underscore, VK_OEM_MINUS, false},
        {XK_period, VK_OEM_PERIOD, false},
        {XK_greater, VK_OEM_PERIOD, false},
        {XK_slash, VK_OEM_2, false},
        {XK_question, VK_OEM_2, false},
        {XK_grave, VK_OEM_3, false},
        {XK_asciitilde, VK_OEM_3, false},
        {XK_bracketleft, VK_OEM_4, false},
        {XK_braceleft, VK_OEM_4, false},
        {XK_backslash, VK_OEM_5, false},
        {XK_bar, VK_OEM_5, false},
        {XK_bracketright, VK_OEM_6, false},
        {XK_braceright, VK_OEM_6, false},
        {XK_apostrophe, VK_OEM_7, false},
        {XK_quotedbl, VK_OEM_7, false},
    };
    for (const Pair &p : table)
        if (p.ks == ks) {
            *extended = p.ext;
            return p.vk;
        }
    // Zero means the key has no virtual-key code here, and translate then drops the event.
    return 0;
}

// The reverse mapping, used by x11SendKey to find a key to press. It covers fewer keys than
// vkFromKeysym: function keys stop at F12, and a code outside the list gives NoSymbol, which makes
// the sender return false. Left-hand keys stand for Shift, Control and Alt.
KeySym keysymFromVk(UINT vk)
{
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= VK_F1 && vk <= VK_F12) return XK_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_ESCAPE:
        return XK_Escape;
    case VK_RETURN:
        return XK_Return;
    case VK_SPACE:
        return XK_space;
    case VK_BACK:
        return XK_BackSpace;
    case VK_TAB:
        return XK_Tab;
    case VK_SHIFT:
        return XK_Shift_L;
    case VK_CONTROL:
        return XK_Control_L;
    case VK_MENU:
        return XK_Alt_L;
    case VK_LEFT:
        return XK_Left;
    case VK_RIGHT:
        return XK_Right;
    case VK_UP:
        return XK_Up;
    case VK_DOWN:
        return XK_Down;
    case VK_HOME:
        return XK_Home;
    case VK_END:
        return XK_End;
    case VK_DELETE:
        return XK_Delete;
    default:
        return NoSymbol;
    }
}

// X numbers the middle button 2 and the right button 3, so the masks do not pair up in the order
// left, right, middle that Win32 users may expect.
WPARAM keysFromState(unsigned state)
{
    WPARAM k = 0;
    if (state & Button1Mask) k |= MK_LBUTTON;
    if (state & Button2Mask) k |= MK_MBUTTON;
    if (state & Button3Mask) k |= MK_RBUTTON;
    if (state & ShiftMask) k |= MK_SHIFT;
    if (state & ControlMask) k |= MK_CONTROL;
    return k;
}

class X11Backend : public DisplayBackend {
public:
    explicit X11Backend(Display *d) : mDpy(d)
    {
        // The handler is one for the whole process and not for this connection, so it also covers
        // the second connections that the test helpers open.
        XSetErrorHandler(ignoreXErrors);
        mScreen = DefaultScreen(d);
        mRoot = RootWindow(d, mScreen);
        mVisual = DefaultVisual(d, mScreen);
        mDepth = DefaultDepth(d, mScreen);
        mDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
        mProtocols = XInternAtom(d, "WM_PROTOCOLS", False);
        mFrameExtents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        mClipboard = XInternAtom(d, "CLIPBOARD", False);
        mTargets = XInternAtom(d, "TARGETS", False);
        mPng = XInternAtom(d, "image/png", False);
        mIncr = XInternAtom(d, "INCR", False);
        // The call gives 0 when the server lacks the big-requests extension, and then the plain
        // limit counts. Both are in units of four bytes: 65535 units make 65535 * 4 - 1024 =
        // 261116 bytes for mMaxProperty, while a very large limit is cut to 1 MiB.
        long maxReq = XExtendedMaxRequestSize(d);
        if (maxReq <= 0) maxReq = XMaxRequestSize(d);
        // Property data per request, leaving room for the request header.
        mMaxProperty = std::max(4096L, std::min(maxReq * 4 - 1024, 1L << 20));
        // Held keys then repeat as presses only, as Win32 repeats WM_KEYDOWN.
        Bool supported = False;
        XkbSetDetectableAutoRepeat(d, True, &supported);
        // True when the visual stores a pixel as 0xRRGGBB, exactly as the surfaces do. present can
        // then copy rows whole; otherwise each pixel goes through toVisual.
        mDirect = mVisual->red_mask == 0xFF0000 && mVisual->green_mask == 0xFF00 &&
                  mVisual->blue_mask == 0xFF && mDepth >= 24;
    }
    ~X11Backend() override
    {
        // When one X11 backend replaces another, the new one has already set gLast by the time the
        // old one is deleted, so the pointer is cleared only if it still names this object.
        if (gLast == this) gLast = nullptr;
        if (mKeyboardGrabbed) XUngrabKeyboard(mDpy, CurrentTime);
        XUngrabPointer(mDpy, CurrentTime);
        if (mClipWin) XDestroyWindow(mDpy, mClipWin);
        if (mClip) gdiSurfaceDestroy(mClip);
        closeProbe();
        // The server drops the frames of the test window manager with its connection, and the
        // windows inside them may go too. The XDestroyWindow calls below can then name windows
        // that no longer exist, which ignoreXErrors lets pass.
        if (mWm) XCloseDisplay(mWm);
        for (auto &c : mCursors) XFreeCursor(mDpy, c.second);
        for (auto &w : mWindows) {
            XFreeGC(mDpy, w.second.gc);
            XDestroyWindow(mDpy, w.second.win);
        }
        // Closed last, since everything freed above except the probe and the test window manager
        // lives on this connection.
        XCloseDisplay(mDpy);
    }
    const char *name() const override { return "x11"; }

    // Creates the X window unmapped; it appears when showWindow maps it. The record made here
    // starts with the geometry that was asked for, and checkPosition and the ConfigureNotify
    // branch of translate later bring it in line with what the server did.
    bool createWindow(HWND hwnd, const RECT &r, const char *title, bool popup) override
    {
        XSetWindowAttributes a{};
        a.background_pixel = WhitePixel(mDpy, mScreen);
        a.override_redirect = popup ? True : False;
        // StructureNotifyMask brings the ConfigureNotify and ReparentNotify events that position
        // tracking lives on, and PropertyChangeMask tells when the window manager announces its
        // frame extents.
        a.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       PointerMotionMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
        // X refuses a window of zero width or height, so an empty rectangle becomes 1 by 1.
        // moveWindow applies the same lower limit.
        int w = std::max(1, (int)(r.right - r.left)), h = std::max(1, (int)(r.bottom - r.top));
        Window win =
            XCreateWindow(mDpy, mRoot, r.left, r.top, (unsigned)w, (unsigned)h, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
        if (!win) return false;
        XSizeHints hints{};
        // Static gravity: the position asked is our content's, whatever frame the window
        // manager puts around it.
        hints.flags = USPosition | USSize | PWinGravity;
        hints.win_gravity = StaticGravity;
        hints.x = r.left;
        hints.y = r.top;
        hints.width = w;
        hints.height = h;
        XSetWMNormalHints(mDpy, win, &hints);
        // Announces that the window understands WM_DELETE_WINDOW. Without it a window manager
        // closes a window by cutting the client's connection, and no CLOSE event would reach the
        // program.
        XSetWMProtocols(mDpy, win, &mDelete, 1);
        XStoreName(mDpy, win, title ? title : "");
        Win rec;
        rec.win = win;
        rec.gc = XCreateGC(mDpy, win, 0, nullptr);
        rec.w = w;
        rec.h = h;
        rec.x = r.left;
        rec.y = r.top;
        rec.wantX = r.left;
        rec.wantY = r.top;
        // Popups bypass the window manager, so no frame can shift them and there is no placement
        // to correct.
        rec.placePending = !popup;
        rec.popup = popup;
        // The two maps go together: mWindows leads from the model's handle to the record, mByX
        // from the X window of an event back to the handle. translate uses the record without a
        // null check, so an entry must never stand in one map alone.
        mWindows[hwnd.id] = rec;
        mByX[win] = hwnd;
        XFlush(mDpy);
        return true;
    }

    void destroyWindow(HWND hwnd) override
    {
        auto it = mWindows.find(hwnd.id);
        if (it == mWindows.end()) return;
        // Remembered before the handles are cleared, because applyGrab has to run after the record
        // is gone. If a popup is destroyed while another window holds the capture, that call hands
        // the pointer back to the capturing window.
        bool grabbed = mGrab == hwnd || mCapture == hwnd;
        if (mGrab == hwnd) mGrab = HWND();
        if (mCapture == hwnd) mCapture = HWND();
        // Events for this window that are still queued find no entry from now on, and translate
        // drops them.
        mByX.erase(it->second.win);
        XFreeGC(mDpy, it->second.gc);
        XDestroyWindow(mDpy, it->second.win);
        mWindows.erase(it);
        if (grabbed) applyGrab();
        XFlush(mDpy);
    }

    void showWindow(HWND hwnd, int state) override
    {
        Win *w = find(hwnd);
        if (!w) return;
        if (state == SW_HIDE) {
            XUnmapWindow(mDpy, w->win);
            // The server ends a grab whose window goes; forget it here too.
            if (mGrab == hwnd || mCapture == hwnd) {
                // A popup and a capture can be on different windows, so each handle is cleared on
                // its own; applyGrab then takes up whichever is left.
                if (mGrab == hwnd) mGrab = HWND();
                if (mCapture == hwnd) mCapture = HWND();
                applyGrab();
            }
        } else if (state == SW_SHOWMINIMIZED) XIconifyWindow(mDpy, w->win, mScreen);
        else XMapRaised(mDpy, w->win);
        // XSync waits until the server has handled the request, which XFlush would not. A window
        // manager may still take its time before the window is really mapped.
        XSync(mDpy, False);
    }

    void moveWindow(HWND hwnd, const RECT &r) override
    {
        Win *w = find(hwnd);
        if (!w) return;
        // The record takes the new geometry before the server answers. The ConfigureNotify that
        // follows then matches it and yields no MOVED or RESIZED event, so the program hears of
        // changes made by others and not of its own.
        w->x = r.left;
        w->y = r.top;
        w->w = std::max(1, (int)(r.right - r.left));
        w->h = std::max(1, (int)(r.bottom - r.top));
        w->wantX = w->x;
        w->wantY = w->y;
        w->placePending = !w->popup;
        XMoveResizeWindow(mDpy, w->win, w->x, w->y, (unsigned)w->w, (unsigned)w->h);
        XFlush(mDpy);
    }

    void setTitle(HWND hwnd, const char *title) override
    {
        if (Win *w = find(hwnd)) {
            XStoreName(mDpy, w->win, title ? title : "");
            XFlush(mDpy);
        }
    }

    void setFocus(HWND hwnd) override
    {
        Win *w = find(hwnd);
        if (!w) return;
        // Focusing a window that is not viewable is a protocol error, so the map state is asked
        // first. A window whose mapping the window manager has not carried out yet gets no focus
        // from this call.
        XWindowAttributes a;
        if (XGetWindowAttributes(mDpy, w->win, &a) && a.map_state == IsViewable)
            XSetInputFocus(mDpy, w->win, RevertToParent, CurrentTime);
    }

    // Converts the whole picture into mBuffer but sends only the dirty part. The image is a thin
    // wrapper around that buffer, which stays allocated between calls so that repeated painting
    // does not allocate afresh.
    void present(HWND hwnd, const GdiSurface *pic, const RECT &dirty, bool) override
    {
        Win *w = find(hwnd);
        if (!w || !pic) return;
        int W = gdiSurfaceWidth(pic), H = gdiSurfaceHeight(pic), st = gdiSurfaceStride(pic);
        const uint32_t *px = gdiSurfacePixels(pic);
        mBuffer.resize((size_t)W * H);
        for (int y = 0; y < H; y++) {
            // The surface's stride counts pixels and may exceed its width, whereas mBuffer is
            // packed; rows are therefore copied one by one.
            const uint32_t *src = px + (size_t)y * st;
            uint32_t *dst = mBuffer.data() + (size_t)y * W;
            if (mDirect) {
                memcpy(dst, src, (size_t)W * 4);
            } else {
                for (int x = 0; x < W; x++) dst[x] = toVisual(src[x]);
            }
        }
        XImage *img = XCreateImage(mDpy, mVisual, (unsigned)mDepth, ZPixmap, 0, (char *)mBuffer.data(),
                                   (unsigned)W, (unsigned)H, 32, W * 4);
        if (!img) return;
        // Clips the dirty rectangle to the picture. For a 40 by 30 picture and a dirty rectangle
        // from (-5, 0) to (50, 20), l is 0, r is 40 and b is 20, so 40 by 20 pixels are sent. An
        // empty result sends nothing.
        int l = std::max(0, (int)dirty.left), t = std::max(0, (int)dirty.top);
        int r = std::min(W, (int)dirty.right), b = std::min(H, (int)dirty.bottom);
        if (r > l && b > t)
            XPutImage(mDpy, w->win, w->gc, img, l, t, l, t, (unsigned)(r - l), (unsigned)(b - t));
        // XDestroyImage frees the pixel data along with the image, but these pixels belong to
        // mBuffer, so the pointer is taken away first.
        img->data = nullptr;
        XDestroyImage(img);
        XFlush(mDpy);
    }

    void pollEvents(std::vector<DisplayEvent> &out) override
    {
        if (mGrabRetry > 0) {
            mGrabRetry--;
            applyGrab();
        }
        // translate does more than fill the list: it also answers clipboard requests and feeds
        // INCR transfers. Another program's paste therefore makes progress only while the message
        // loop keeps polling.
        while (XPending(mDpy) > 0) {
            XEvent ev;
            XNextEvent(mDpy, &ev);
            translate(ev, out);
        }
    }

    bool waitEvents(int timeoutMs, int wakeFd) override
    {
        // Xlib may already have read events from the socket into its own queue. The descriptor
        // then stays quiet, and poll would sleep although events are waiting. XPending also
        // flushes requests that are still buffered.
        if (XPending(mDpy) > 0) return true;
        pollfd p[2] = {{ConnectionNumber(mDpy), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Without a wake descriptor only the first entry is handed over. A negative timeout
        // reaches poll unchanged and means no limit; an interrupted or failed poll gives -1 and
        // thus false.
        return poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs) > 0;
    }

    void setCursor(HWND hwnd, const DisplayCursor &c) override
    {
        Win *w = find(hwnd);
        if (!w) return;
        Cursor cur = cursorFor(c);
        XDefineCursor(mDpy, w->win, cur);
        w->cursorShape = c.shape;
        w->cursorSet = true;
        XFlush(mDpy);
    }

    void setCapture(HWND hwnd) override
    {
        // A handle that has no X window here becomes the null handle, which releases the capture.
        // A capture set while a popup holds the grab is only remembered, and applyGrab puts it
        // into effect once the popup lets go.
        mCapture = find(hwnd) ? hwnd : HWND();
        applyGrab();
    }

    void grabInput(HWND hwnd) override
    {
        mGrab = find(hwnd) ? hwnd : HWND();
        applyGrab();
    }

    void clipboardOffer(const GdiSurface *image) override
    {
        if (mClip) gdiSurfaceDestroy(mClip);
        mClip = nullptr;
        mClipPng.clear();
        // Transfers under way are dropped because their offsets count into the bytes of the
        // previous image.
        mIncrJobs.clear();
        if (!image) {
            // Ownership is given up only while it is still ours; otherwise this would empty the
            // clipboard of the program that took it over.
            if (mClipWin && XGetSelectionOwner(mDpy, mClipboard) == mClipWin)
                XSetSelectionOwner(mDpy, mClipboard, None, CurrentTime);
            XFlush(mDpy);
            return;
        }
        int w = gdiSurfaceWidth(image), h = gdiSurfaceHeight(image);
        // Requests arrive long after this call, so the backend keeps its own copy of the image.
        // The PNG is not made here but by clipPng on the first request for it, so a copy that
        // nobody pastes costs no encoding.
        mClip = gdiSurfaceCreate(w, h);
        if (!mClip) return;
        gdiBlitSurface(mClip, 0, 0, image, 0, 0, w, h);
        // A selection needs a window as its owner. This one is never mapped, is made on the first
        // offer and serves all later ones, so the clipboard does not depend on the life of a
        // program window.
        if (!mClipWin) {
            XSetWindowAttributes a{};
            a.event_mask = PropertyChangeMask;
            mClipWin =
                XCreateWindow(mDpy, mRoot, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &a);
        }
        XSetSelectionOwner(mDpy, mClipboard, mClipWin, CurrentTime);
        XFlush(mDpy);
    }

    SIZE screenSize() override { return SIZE{DisplayWidth(mDpy, mScreen), DisplayHeight(mDpy, mScreen)}; }
    void beep() override
    {
        XBell(mDpy, 0);
        XFlush(mDpy);
    }
    void warpPointer(int x, int y) override
    {
        XWarpPointer(mDpy, None, mRoot, 0, 0, 0, 0, x, y);
        XFlush(mDpy);
    }

    // For the tests of this backend: the window's content as the X server has it.
    bool capture(HWND hwnd, GdiSurface **out)
    {
        Win *w = find(hwnd);
        if (!w) return false;
        // The server refuses this for a window that is not viewable, and the result is then null.
        // Areas covered by other windows have no defined content, so a test should have the window
        // in front.
        XImage *img = XGetImage(mDpy, w->win, 0, 0, (unsigned)w->w, (unsigned)w->h, AllPlanes, ZPixmap);
        if (!img) return false;
        GdiSurface *s = gdiSurfaceCreate(w->w, w->h);
        uint32_t *px = gdiSurfacePixels(s);
        int st = gdiSurfaceStride(s);
        for (int y = 0; y < w->h; y++)
            for (int x = 0; x < w->w; x++) px[y * st + x] = fromVisual((uint32_t)XGetPixel(img, x, y));
        XDestroyImage(img);
        *out = s;
        return true;
    }
    Display *display() { return mDpy; }
    // The whole screen as the server shows it (popups over their windows).
    bool captureScreen(GdiSurface **out)
    {
        int W = DisplayWidth(mDpy, mScreen), H = DisplayHeight(mDpy, mScreen);
        XSync(mDpy, False);
        XImage *img = XGetImage(mDpy, mRoot, 0, 0, (unsigned)W, (unsigned)H, AllPlanes, ZPixmap);
        if (!img) return false;
        GdiSurface *s = gdiSurfaceCreate(W, H);
        uint32_t *px = gdiSurfacePixels(s);
        int st = gdiSurfaceStride(s);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) px[y * st + x] = fromVisual((uint32_t)XGetPixel(img, x, y));
        XDestroyImage(img);
        *out = s;
        return true;
    }
    // What a window manager or the user does: move the X window behind the program's back.
    bool externalMove(HWND hwnd, int x, int y)
    {
        Win *rec = find(hwnd);
        if (!rec) return false;
        // The record is left alone on purpose: the change must come back as a ConfigureNotify and
        // be reported as MOVED, just as if someone else had made it.
        XMoveWindow(mDpy, rec->win, x, y);
        XSync(mDpy, False);
        return true;
    }
    HWND grabWindow() const { return mGrab; }

    // ---- A window manager for the tests: reparents each window into a frame with the given
    // extents and, as some do, puts the frame (not the content) where a position is asked ----
    bool fakeWmStart(int l, int t, int r, int b)
    {
        if (mWm) return false;
        // The window manager needs a connection of its own. The server redirects map and configure
        // requests only when they come from a client other than the one that selected the
        // redirection, so on mDpy nothing would ever be intercepted.
        mWm = XOpenDisplay(DisplayString(mDpy));
        if (!mWm) return false;
        mWmExt[0] = l;
        mWmExt[1] = r;
        mWmExt[2] = t;
        mWmExt[3] = b;
        XSelectInput(mWm, DefaultRootWindow(mWm), SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(mWm, False);
        return true;
    }
    void fakeWmTell(Window c, Window frame)
    {
        // The synthetic ConfigureNotify of a frame move: the content's place in root coordinates.
        XWindowAttributes fa, ca;
        if (!XGetWindowAttributes(mWm, frame, &fa) || !XGetWindowAttributes(mWm, c, &ca)) return;
        XEvent ev{};
        ev.xconfigure.type = ConfigureNotify;
        ev.xconfigure.event = c;
        ev.xconfigure.window = c;
        ev.xconfigure.x = fa.x + (int)mWmExt[0];
        ev.xconfigure.y = fa.y + (int)mWmExt[2];
        ev.xconfigure.width = ca.width;
        ev.xconfigure.height = ca.height;
        // Moving a frame leaves the content's place inside it unchanged, so the server sends the
        // content no ConfigureNotify. This one makes the backend run checkPosition. With the frame
        // at (100, 50) and extents of 4 left and 20 top it carries (104, 70).
        XSendEvent(mWm, c, False, StructureNotifyMask, &ev);
    }
    void fakeWmPump()
    {
        if (!mWm) return;
        while (XPending(mWm) > 0) {
            XEvent ev;
            XNextEvent(mWm, &ev);
            if (ev.type == MapRequest) {
                Window c = ev.xmaprequest.window;
                XWindowAttributes a;
                if (!XGetWindowAttributes(mWm, c, &a)) continue;
                // The frame goes where the content was asked to be and grows by the extents: a 300
                // by 200 window with 4 left, 4 right, 20 top and 4 bottom gets a 308 by 224 frame.
                Window frame = XCreateSimpleWindow(
                    mWm, DefaultRootWindow(mWm), a.x, a.y, (unsigned)(a.width + mWmExt[0] + mWmExt[1]),
                    (unsigned)(a.height + mWmExt[2] + mWmExt[3]), 0, 0, 0x808080);
                // Once reparented, the window is a child of the frame and no longer of the root.
                // Its later configure requests and its destruction are reported here only through
                // this selection on the frame.
                XSelectInput(mWm, frame, SubstructureRedirectMask | SubstructureNotifyMask);
                Atom ext = XInternAtom(mWm, "_NET_FRAME_EXTENTS", False);
                // Written before the reparenting, so that readFrameExtents finds the values when
                // the ReparentNotify arrives. Format 32 means an array of long in Xlib, which is
                // why mWmExt has that type.
                XChangeProperty(mWm, c, ext, XA_CARDINAL, 32, PropModeReplace, (unsigned char *)mWmExt, 4);
                XReparentWindow(mWm, c, frame, (int)mWmExt[0], (int)mWmExt[2]);
                XMapWindow(mWm, c);
                XMapWindow(mWm, frame);
                mWmFrames[c] = frame;
                fakeWmTell(c, frame);
            } else if (ev.type == ConfigureRequest) {
                const XConfigureRequestEvent &rq = ev.xconfigurerequest;
                auto it = mWmFrames.find(rq.window);
                // A window without a frame is still configured as it asks, since a redirected
                // request has no effect until the window manager carries it out. Popups do not
                // come here, as override-redirect windows are not redirected.
                if (it == mWmFrames.end()) {
                    XWindowChanges ch{};
                    ch.x = rq.x;
                    ch.y = rq.y;
                    ch.width = rq.width;
                    ch.height = rq.height;
                    XConfigureWindow(mWm, rq.window,
                                     (unsigned)(rq.value_mask & (CWX | CWY | CWWidth | CWHeight)), &ch);
                    continue;
                }
                XWindowAttributes fa;
                XGetWindowAttributes(mWm, it->second, &fa);
                // A coordinate absent from the request keeps the frame's present value. The asked
                // position goes to the frame itself, which is the behaviour checkPosition has to
                // correct.
                int x = (rq.value_mask & CWX) ? rq.x : fa.x, y = (rq.value_mask & CWY) ? rq.y : fa.y;
                XMoveWindow(mWm, it->second, x, y);
                if (rq.value_mask & (CWWidth | CWHeight)) {
                    XResizeWindow(mWm, rq.window, (unsigned)rq.width, (unsigned)rq.height);
                    XResizeWindow(mWm, it->second, (unsigned)(rq.width + mWmExt[0] + mWmExt[1]),
                                  (unsigned)(rq.height + mWmExt[2] + mWmExt[3]));
                }
                fakeWmTell(rq.window, it->second);
            } else if (ev.type == DestroyNotify) {
                // The map is keyed by content window, so the notice that a frame itself was
                // destroyed finds no entry and is passed over.
                auto it = mWmFrames.find(ev.xdestroywindow.window);
                if (it != mWmFrames.end()) {
                    XDestroyWindow(mWm, it->second);
                    mWmFrames.erase(it);
                }
            }
            XFlush(mWm);
        }
    }
    // The user drags the frame to (x, y).
    bool fakeWmMoveFrame(HWND hwnd, int x, int y)
    {
        Win *w = find(hwnd);
        if (!mWm || !w) return false;
        // A frame exists only after fakeWmPump has handled the window's map request; before that
        // the call returns false.
        auto it = mWmFrames.find(w->win);
        if (it == mWmFrames.end()) return false;
        XMoveWindow(mWm, it->second, x, y);
        fakeWmTell(w->win, it->second);
        XSync(mWm, False);
        return true;
    }

    // ---- A second client, for the tests: another program on the same server ----
    bool otherClientCanGrab()
    {
        // Grabs belong to a client, and a new grab from the same client simply replaces its old
        // one. Only a second connection can tell whether our popup really keeps others out. What
        // it does obtain is released at once.
        Display *d = XOpenDisplay(DisplayString(mDpy));
        if (!d) return false;
        Window root = DefaultRootWindow(d);
        int p = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                             CurrentTime);
        int k = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (p == GrabSuccess) XUngrabPointer(d, CurrentTime);
        if (k == GrabSuccess) XUngrabKeyboard(d, CurrentTime);
        XCloseDisplay(d);
        return p == GrabSuccess && k == GrabSuccess;
    }
    bool selectionRequest(const char *target)
    {
        // Each request starts with a fresh connection, so late events of an earlier one cannot be
        // mistaken for its answer.
        closeProbe();
        mProbe = XOpenDisplay(DisplayString(mDpy));
        if (!mProbe) return false;
        XSetWindowAttributes a{};
        // An INCR transfer announces each chunk as a property change on this window, so
        // selectionResult would wait in vain without this mask.
        a.event_mask = PropertyChangeMask;
        mProbeWin = XCreateWindow(mProbe, DefaultRootWindow(mProbe), 0, 0, 1, 1, 0, 0, InputOnly,
                                  CopyFromParent, CWEventMask, &a);
        mProbeProp = XInternAtom(mProbe, "VELTO_PROBE", False);
        XConvertSelection(mProbe, XInternAtom(mProbe, "CLIPBOARD", False), XInternAtom(mProbe, target, False),
                          mProbeProp, mProbeWin, CurrentTime);
        XFlush(mProbe);
        mProbeIncr = false;
        mProbeData.clear();
        return true;
    }
    int selectionResult(std::string &data)
    {
        if (!mProbe) return -1;
        while (XPending(mProbe) > 0) {
            XEvent ev;
            XNextEvent(mProbe, &ev);
            if (ev.type == SelectionNotify && !mProbeIncr) {
                // A property of None is the owner's refusal, as answerSelection sends it for a
                // target it does not offer or when it holds no image.
                if (ev.xselection.property == None) return -1;
                Atom type;
                std::string chunk;
                if (!readProbe(&type, chunk)) return -1;
                if (type == XInternAtom(mProbe, "INCR", False)) {
                    mProbeIncr = true;  // the deletion in readProbe asked for the first chunk
                    continue;
                }
                data = chunk;
                return 1;
            }
            // Our own deletions also raise PropertyNotify, with the state PropertyDelete, and must
            // not count as chunks. The notice for the INCR property itself comes before the
            // SelectionNotify, while mProbeIncr is still false, and is skipped for that reason.
            if (ev.type == PropertyNotify && mProbeIncr && ev.xproperty.atom == mProbeProp &&
                ev.xproperty.state == PropertyNewValue) {
                Atom type;
                std::string chunk;
                if (!readProbe(&type, chunk)) return -1;
                // An empty chunk marks the end of the transfer. Until it comes, the pieces gather
                // in mProbeData across calls, and data stays untouched.
                if (chunk.empty()) {
                    data = mProbeData;
                    return 1;
                }
                mProbeData += chunk;
            }
        }
        return 0;
    }

    bool cursorShape(HWND hwnd, DisplayCursorShape *out)
    {
        Win *w = find(hwnd);
        if (!w || !w->cursorSet) return false;
        *out = w->cursorShape;
        return true;
    }
    bool windowOrigin(HWND hwnd, POINT *out)
    {
        Win *w = find(hwnd);
        if (!w) return false;
        int x = 0, y = 0;
        Window child;
        // Asks the server instead of reading the record, so a test can compare the two.
        if (!XTranslateCoordinates(mDpy, w->win, mRoot, 0, 0, &x, &y, &child)) return false;
        *out = POINT{x, y};
        return true;
    }

    // What a window manager does: resize the X window behind our back, or ask it to close.
    bool externalResize(HWND hwnd, int w, int h)
    {
        Win *rec = find(hwnd);
        if (!rec) return false;
        XResizeWindow(mDpy, rec->win, (unsigned)w, (unsigned)h);
        XSync(mDpy, False);
        return true;
    }
    bool externalClose(HWND hwnd)
    {
        Win *rec = find(hwnd);
        if (!rec) return false;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = rec->win;
        ev.xclient.message_type = mProtocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = (long)mDelete;
        ev.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the message to the client that created the
        // window, which is this process. It comes back through pollEvents and becomes a CLOSE
        // event.
        XSendEvent(mDpy, rec->win, False, NoEventMask, &ev);
        XSync(mDpy, False);
        return true;
    }

private:
    // One top-level window as last known. Position and size are written both by the program's
    // calls and by the server's events, and an event is reported only where it differs from them.
    // The position is that of the content in root coordinates, not that of the frame.
    struct Win {
        Window win = 0;
        GC gc = nullptr;
        int x = 0, y = 0, w = 1, h = 1;
        bool popup = false;
        // Where the program last put the window, until the server shows it there.
        int wantX = 0, wantY = 0;
        bool placePending = false;
        long extL = 0, extT = 0;  // the window manager's frame (_NET_FRAME_EXTENTS), 0 without one
        DisplayCursorShape cursorShape = DisplayCursorShape::ARROW;
        bool cursorSet = false;
    };

    // The popup grab (pointer and keyboard, events outside our windows to the popup) wins over
    // a capture (the pointer only, everything to the capturing window).
    void applyGrab()
    {
        const unsigned masks = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        Win *g = find(mGrab);
        // The capture is looked at only when no popup holds the grab. Its handle stays in mCapture
        // meanwhile, so calling this again after the popup has closed restores it.
        Win *c = g ? nullptr : find(mCapture);
        bool again = false;
        if (g || c) {
            // For a popup the owner-events argument is True: a click in another window of the
            // program is reported to that window, and one outside them to the popup. For a capture
            // it is False, so all pointer events go to the capturing window with coordinates
            // relative to it, which may be negative.
            int rc = XGrabPointer(mDpy, (g ? g : c)->win, g ? True : False, masks, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
            again = rc != GrabSuccess;
        } else {
            XUngrabPointer(mDpy, CurrentTime);
        }
        if (g) {
            int rc = XGrabKeyboard(mDpy, g->win, True, GrabModeAsync, GrabModeAsync, CurrentTime);
            mKeyboardGrabbed = rc == GrabSuccess;
            again = again || rc != GrabSuccess;
        } else if (mKeyboardGrabbed) {
            XUngrabKeyboard(mDpy, CurrentTime);
            mKeyboardGrabbed = false;
        }
        // A window not yet viewable, or another client holding a grab: try again for a while.
        mGrabRetry = again ? 50 : 0;
        XFlush(mDpy);
    }

    // Reads and deletes the probe's property; atoms come back as their names, one a line.
    bool readProbe(Atom *type, std::string &out)
    {
        int format;
        unsigned long n = 0, after = 0;
        unsigned char *p = nullptr;
        // The length counts units of four bytes and is large enough to take the property in one
        // read. The True deletes it afterwards, which in an INCR transfer is the signal for the
        // owner to write the next chunk.
        if (XGetWindowProperty(mProbe, mProbeWin, mProbeProp, 0, 0x7FFFFFF, True, AnyPropertyType, type,
                               &format, &n, &after, &p) != Success)
            return false;
        XFlush(mProbe);
        // The list of targets. Xlib hands out format 32 items as longs whatever their size on the
        // wire, so they can be read as Atom values directly.
        if (*type == XA_ATOM && format == 32) {
            for (unsigned long i = 0; i < n; i++) {
                char *name = XGetAtomName(mProbe, ((const Atom *)p)[i]);
                if (name) {
                    out += name;
                    out += '\n';
                    XFree(name);
                }
            }
        } else if (p && format == 8) {
            out.assign((const char *)p, n);
        }
        if (p) XFree(p);
        return true;
    }
    void closeProbe()
    {
        if (!mProbe) return;
        XDestroyWindow(mProbe, mProbeWin);
        XCloseDisplay(mProbe);
        mProbe = nullptr;
    }

    void readFrameExtents(Win *w)
    {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char *data = nullptr;
        // Cleared first, so that a missing or malformed property counts as no frame and
        // checkPosition makes no correction.
        w->extL = w->extT = 0;
        Window frameOf = w->win;
        if (XGetWindowProperty(mDpy, frameOf, mFrameExtents, 0, 4, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data && type == XA_CARDINAL && format == 32 && n == 4) {
            // The property holds left, right, top and bottom in this order, so the top is item 2.
            // Right and bottom do not affect where the content lies.
            const long *v = (const long *)data;
            w->extL = v[0];
            w->extT = v[2];
        }
        if (data) XFree(data);
    }

    // The server's answer to where the window is; corrects a frame put where the content was
    // asked (a window manager ignoring static gravity) once, and reports a move.
    void checkPosition(HWND hwnd, Win *w, std::vector<DisplayEvent> &out)
    {
        int x = 0, y = 0;
        Window child;
        // The coordinates of a real ConfigureNotify are relative to the parent, which is the frame
        // once there is one. Asking for the content's origin in root coordinates gives the same
        // measure with or without a frame.
        XTranslateCoordinates(mDpy, w->win, mRoot, 0, 0, &x, &y, &child);
        if (w->placePending) {
            if (x == w->wantX && y == w->wantY) {
                w->placePending = false;
            } else if ((w->extL || w->extT) && x == w->wantX + w->extL && y == w->wantY + w->extT) {
                w->placePending = false;
                XMoveWindow(mDpy, w->win, (int)(w->wantX - w->extL), (int)(w->wantY - w->extT));
                XFlush(mDpy);
                return;  // the move to come reports the final place
            }
        }
        // Nothing is reported when the place equals the record. That holds for a position set by
        // moveWindow, and for a correction that ends where the program had asked.
        if (x != w->x || y != w->y) {
            w->x = x;
            w->y = y;
            DisplayEvent e;
            e.hwnd = hwnd;
            e.kind = DisplayEvent::MOVED;
            e.x = x;
            e.y = y;
            out.push_back(e);
        }
    }

    // ---- The CLIPBOARD selection ----

    // The image as PNG, written by the surface writer into a private temporary file.
    bool clipPng()
    {
        // The encoded image is kept until the clipboard changes, so repeated requests do not
        // encode it again.
        if (!mClipPng.empty()) return true;
        if (!mClip) return false;
        const char *tmp = getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/velto-clip-XXXXXX";
        std::vector<char> name(path.begin(), path.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0) return false;
        // mkstemp has created the file, and the writer opens it by name, so this descriptor is no
        // longer needed.
        close(fd);
        bool ok = gdiSaveSurfacePng(mClip, name.data());
        if (ok) {
            FILE *f = fopen(name.data(), "rb");
            ok = f != nullptr;
            if (f) {
                unsigned char buf[65536];
                size_t got;
                while ((got = fread(buf, 1, sizeof buf, f)) > 0)
                    mClipPng.insert(mClipPng.end(), buf, buf + got);
                ok = !ferror(f);
                fclose(f);
            }
        }
        // Runs whether writing and reading worked or not, so no temporary file stays behind. After
        // a failure the partial bytes are dropped, and the next request tries again from the
        // start.
        unlink(name.data());
        if (!ok) mClipPng.clear();
        return ok && !mClipPng.empty();
    }

    void answerSelection(const XSelectionRequestEvent &rq)
    {
        XSelectionEvent ev{};
        ev.type = SelectionNotify;
        ev.display = mDpy;
        ev.requestor = rq.requestor;
        ev.selection = rq.selection;
        ev.target = rq.target;
        ev.time = rq.time;
        Atom prop = rq.property != None ? rq.property : rq.target;  // obsolete clients give none
        // The answer starts out as a refusal. Only a branch that has written the property puts its
        // name here, so an unknown target, a missing image or a failed encoding all reach the
        // requestor as None.
        ev.property = None;
        if (rq.selection == mClipboard && mClip) {
            if (rq.target == mTargets) {
                // Format 32 data must be passed as longs, even where a long has eight bytes.
                long atoms[2] = {(long)mTargets, (long)mPng};
                XChangeProperty(mDpy, rq.requestor, prop, XA_ATOM, 32, PropModeReplace,
                                (unsigned char *)atoms, 2);
                ev.property = prop;
            } else if (rq.target == mPng && clipPng()) {
                if ((long)mClipPng.size() <= mMaxProperty) {
                    XChangeProperty(mDpy, rq.requestor, prop, mPng, 8, PropModeReplace, mClipPng.data(),
                                    (int)mClipPng.size());
                } else {
                    // Too large for one request: INCR, one chunk each time the requestor
                    // deletes the property.
                    long size = (long)mClipPng.size();
                    // The requestor's window belongs to another program, and its property
                    // deletions are not reported to us unless we select them. The selection comes
                    // before the property is written, so that the first deletion cannot be missed.
                    XSelectInput(mDpy, rq.requestor, PropertyChangeMask);
                    XChangeProperty(mDpy, rq.requestor, prop, mIncr, 32, PropModeReplace,
                                    (unsigned char *)&size, 1);
                    // Nothing of the image has been sent yet; the property holds just the size.
                    // The first chunk goes out when the requestor deletes it.
                    mIncrJobs.push_back(IncrJob{rq.requestor, prop, 0});
                }
                ev.property = prop;
            }
        }
        // Sent in every case, because a requestor without an answer would wait until it gives up.
        XSendEvent(mDpy, rq.requestor, False, NoEventMask, (XEvent *)&ev);
        XFlush(mDpy);
    }

    // A requestor deleted the property of an INCR transfer: the next chunk (an empty one ends).
    bool continueIncr(const XPropertyEvent &pe)
    {
        // Writing a chunk raises a PropertyNotify as well, with the state PropertyNewValue. Taking
        // that for a request would send the next chunk before this one was read.
        if (pe.state != PropertyDelete) return false;
        for (size_t i = 0; i < mIncrJobs.size(); i++) {
            IncrJob &j = mIncrJobs[i];
            if (j.requestor != pe.window || j.property != pe.atom) continue;
            // With 600000 bytes and a limit of 261116 the chunks are 261116, 261116 and 77768
            // bytes. The next deletion finds nothing left, so n is 0 and the empty property tells
            // the requestor that the image is complete.
            size_t n = std::min(mClipPng.size() - j.offset, (size_t)mMaxProperty);
            XChangeProperty(mDpy, j.requestor, j.property, mPng, 8, PropModeReplace,
                            mClipPng.data() + j.offset, (int)n);
            j.offset += n;
            if (n == 0) {
                XSelectInput(mDpy, j.requestor, NoEventMask);
                // The reference j is invalid after this, so nothing below may use it.
                mIncrJobs.erase(mIncrJobs.begin() + (long)i);
            }
            XFlush(mDpy);
            return true;
        }
        return false;
    }

    struct IncrJob {
        Window requestor;
        Atom property;
        size_t offset;
    };

    // The pointer stays valid while other windows come and go, since map entries do not move; it
    // ends when destroyWindow erases this one. A handle without an X window gives null.
    Win *find(HWND hwnd)
    {
        auto it = mWindows.find(hwnd.id);
        return it == mWindows.end() ? nullptr : &it->second;
    }

    // The position of the lowest set bit: 0xFF00 gives 8. A mask of zero gives 0 instead of
    // looping for ever.
    static int shiftOf(unsigned long mask)
    {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            s++;
        }
        return s;
    }
    uint32_t toVisual(uint32_t rgb) const
    {
        // Scales 0..255 to the channel's range with rounding. For the ten-bit mask 0x3FF00000, s
        // is 20 and bits 1023; the value 128 gives (128 * 1023 + 127) / 255 = 514, which is then
        // shifted into place.
        auto put = [](uint32_t v8, unsigned long mask) {
            int s = shiftOf(mask);
            unsigned long bits = mask >> s;
            return (uint32_t)(((v8 * bits + 127) / 255) << s);
        };
        return put((rgb >> 16) & 0xFF, mVisual->red_mask) | put((rgb >> 8) & 0xFF, mVisual->green_mask) |
               put(rgb & 0xFF, mVisual->blue_mask);
    }
    uint32_t fromVisual(uint32_t v) const
    {
        // The way back, rounding down: 514 in a ten-bit channel gives 514 * 255 / 1023 = 128. A
        // channel without a mask reads as 0, which also avoids a division by zero.
        auto get = [v](unsigned long mask) {
            int s = shiftOf(mask);
            unsigned long bits = mask >> s;
            return bits ? (uint32_t)(((v & mask) >> s) * 255 / bits) : 0u;
        };
        return (get(mVisual->red_mask) << 16) | (get(mVisual->green_mask) << 8) | get(mVisual->blue_mask);
    }

    Cursor cursorFor(const DisplayCursor &c)
    {
        // Standard shapes use small numbers as keys in the same map as the bitmap cursors'
        // addresses; adding 1 keeps ARROW, which is 0, from becoming the null key. A bitmap is
        // recognised by its key alone, so new pixels under an old key would still show the old
        // cursor.
        const void *key =
            c.shape == DisplayCursorShape::BITMAP ? c.key : (const void *)(uintptr_t)((int)c.shape + 1);
        auto it = mCursors.find(key);
        if (it != mCursors.end()) return it->second;
        Cursor cur = None;
        switch (c.shape) {
        case DisplayCursorShape::ARROW:
            cur = XCreateFontCursor(mDpy, XC_left_ptr);
            break;
        case DisplayCursorShape::IBEAM:
            cur = XCreateFontCursor(mDpy, XC_xterm);
            break;
        case DisplayCursorShape::WAIT:
            cur = XCreateFontCursor(mDpy, XC_watch);
            break;
        case DisplayCursorShape::APPSTARTING:
            cur = XCreateFontCursor(mDpy, XC_watch);
            break;
        case DisplayCursorShape::CROSS:
            cur = XCreateFontCursor(mDpy, XC_crosshair);
            break;
        case DisplayCursorShape::UPARROW:
            cur = XCreateFontCursor(mDpy, XC_sb_up_arrow);
            break;
        case DisplayCursorShape::SIZE:
            cur = XCreateFontCursor(mDpy, XC_fleur);
            break;
        case DisplayCursorShape::NO:
            cur = XCreateFontCursor(mDpy, XC_X_cursor);
            break;
        case DisplayCursorShape::HAND:
            cur = XCreateFontCursor(mDpy, XC_hand2);
            break;
        case DisplayCursorShape::HIDDEN:
        case DisplayCursorShape::BITMAP: {
            int w = c.shape == DisplayCursorShape::BITMAP ? c.w : 1;
            int h = c.shape == DisplayCursorShape::BITMAP ? c.h : 1;
            // Rows are padded to whole bytes: a width of 32 takes 4 bytes and 33 takes 5.
            int bpl = (w + 7) / 8;
            std::vector<char> src((size_t)bpl * h, 0), mask((size_t)bpl * h, 0);
            for (int y = 0; y < h && c.pixels; y++)
                for (int x = 0; x < w; x++) {
                    // Bits run from the lowest upwards, as XCreateBitmapFromData expects: column
                    // 10 is bit 2 of byte 1. An 'X' sets source and mask and appears in the
                    // foreground black, a '.' sets the mask alone and appears in the background
                    // white, and the rest stays transparent. HIDDEN is a single pixel with an
                    // empty mask.
                    char p = c.pixels[y * w + x];
                    if (p == 'X') src[y * bpl + x / 8] |= (char)(1 << (x % 8));
                    if (p == 'X' || p == '.') mask[y * bpl + x / 8] |= (char)(1 << (x % 8));
                }
            Pixmap ps = XCreateBitmapFromData(mDpy, mRoot, src.data(), (unsigned)w, (unsigned)h);
            Pixmap pm = XCreateBitmapFromData(mDpy, mRoot, mask.data(), (unsigned)w, (unsigned)h);
            XColor black{}, white{};
            white.red = white.green = white.blue = 0xFFFF;
            cur = XCreatePixmapCursor(mDpy, ps, pm, &black, &white, (unsigned)c.hotX, (unsigned)c.hotY);
            // The server no longer needs the bitmaps once the cursor has been made from them.
            XFreePixmap(mDpy, ps);
            XFreePixmap(mDpy, pm);
            break;
        }
        }
        // Cursors stay cached until the backend is destroyed, since windows may still be using
        // them.
        mCursors[key] = cur;
        return cur;
    }

    void translate(XEvent &ev, std::vector<DisplayEvent> &out)
    {
        // Clipboard events are handled before the window lookup, because they concern mClipWin or
        // a requestor's window, neither of which is in mByX; the lookup would discard them.
        if (ev.type == SelectionRequest) {
            answerSelection(ev.xselectionrequest);
            return;
        }
        if (ev.type == SelectionClear) {
            // Another program owns the clipboard now.
            if (ev.xselectionclear.selection == mClipboard && mClip) {
                gdiSurfaceDestroy(mClip);
                mClip = nullptr;
                mClipPng.clear();
                mIncrJobs.clear();
            }
            return;
        }
        if (ev.type == PropertyNotify && continueIncr(ev.xproperty)) return;
        auto it = mByX.find(ev.xany.window);
        if (it == mByX.end()) return;
        HWND hwnd = it->second;
        Win *w = find(hwnd);
        DisplayEvent e;
        e.hwnd = hwnd;
        switch (ev.type) {
        case Expose:
            // The server splits an exposure into several rectangles and counts down those still to
            // come. One event after the last is enough, as it carries no rectangle.
            if (ev.xexpose.count == 0) {
                e.kind = DisplayEvent::EXPOSE;
                out.push_back(e);
            }
            break;
        case ConfigureNotify: {
            // A ConfigureNotify also comes for plain moves, so the size is reported only when it
            // differs from the record. The position is checked afterwards in either case.
            if (ev.xconfigure.width != w->w || ev.xconfigure.height != w->h) {
                w->w = ev.xconfigure.width;
                w->h = ev.xconfigure.height;
                e.kind = DisplayEvent::RESIZED;
                e.w = w->w;
                e.h = w->h;
                out.push_back(e);
            }
            checkPosition(hwnd, w, out);
            break;
        }
        // The window manager has put the window into a frame or taken it out. The extents are read
        // first, because checkPosition needs them to recognise a shifted frame.
        case ReparentNotify:
            readFrameExtents(w);
            checkPosition(hwnd, w, out);
            break;
        case PropertyNotify:
            // Some window managers announce the extents only after the reparenting, so the
            // placement is judged again with the new values.
            if (ev.xproperty.atom == mFrameExtents) {
                readFrameExtents(w);
                checkPosition(hwnd, w, out);
            }
            break;
        case ClientMessage:
            if (ev.xclient.message_type == mProtocols && (Atom)ev.xclient.data.l[0] == mDelete) {
                e.kind = DisplayEvent::CLOSE;
                out.push_back(e);
            }
            break;
        case FocusIn:
            // The modes left out are those by which a grab starting or ending moves the focus; the
            // program should not see these as activation.
            if (ev.xfocus.mode != NotifyNormal && ev.xfocus.mode != NotifyWhileGrabbed) break;
            e.kind = DisplayEvent::FOCUS_IN;
            out.push_back(e);
            break;
        case FocusOut:
            // Grabs (ours included) move the focus only for a while.
            if (ev.xfocus.mode != NotifyNormal || ev.xfocus.detail == NotifyInferior) break;
            e.kind = DisplayEvent::FOCUS_OUT;
            out.push_back(e);
            break;
        case ButtonPress:
        case ButtonRelease: {
            bool down = ev.type == ButtonPress;
            e.kind = DisplayEvent::MOUSE;
            e.x = ev.xbutton.x;
            e.y = ev.xbutton.y;
            // The state in a button event is the one just before it, so a first left press arrives
            // without Button1Mask. The branches below add the button on a press and remove it on a
            // release, which gives the state after the event as Win32 messages carry it.
            e.keys = keysFromState(ev.xbutton.state);
            unsigned b = ev.xbutton.button;
            // X reports a wheel notch as a press and release of button 4 (up) or 5 (down). Only
            // the press counts, or each notch would scroll twice.
            if (b == 4 || b == 5) {
                if (!down) return;
                e.msg = WM_MOUSEWHEEL;
                e.wheel = b == 4 ? 120 : -120;
            } else if (b == 1) {
                e.msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                e.keys = down ? (e.keys | MK_LBUTTON) : (e.keys & ~(WPARAM)MK_LBUTTON);
            } else if (b == 2) {
                e.msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                e.keys = down ? (e.keys | MK_MBUTTON) : (e.keys & ~(WPARAM)MK_MBUTTON);
            } else if (b == 3) {
                e.msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                e.keys = down ? (e.keys | MK_RBUTTON) : (e.keys & ~(WPARAM)MK_RBUTTON);
            } else {
                // Buttons above 5 have no message here and are dropped.
                return;
            }
            out.push_back(e);
            break;
        }
        case MotionNotify:
            e.kind = DisplayEvent::MOUSE;
            e.msg = WM_MOUSEMOVE;
            e.x = ev.xmotion.x;
            e.y = ev.xmotion.y;
            e.keys = keysFromState(ev.xmotion.state);
            out.push_back(e);
            break;
        case KeyPress:
        case KeyRelease: {
            // Index 0 is the key without Shift, so a key keeps its virtual-key code whatever
            // modifiers are held.
            KeySym ks = XLookupKeysym(&ev.xkey, 0);
            if (ks >= XK_KP_Space && ks <= XK_KP_9) {
                // The keypad gives digits with Num Lock on, movement keys with it off.
                KeySym alt = XLookupKeysym(&ev.xkey, 1);
                // Mod2Mask is where Num Lock usually sits. The keypad's 7 has XK_KP_Home at index
                // 0 and XK_KP_7 at index 1: with Num Lock on it becomes VK_NUMPAD0 + 7, with it
                // off VK_HOME without the extended flag.
                if ((ev.xkey.state & Mod2Mask) && alt >= XK_KP_0 && alt <= XK_KP_9) ks = alt;
                if ((ev.xkey.state & Mod2Mask) && alt == XK_KP_Decimal) ks = alt;
            }
            bool ext = false;
            UINT vk = vkFromKeysym(ks, &ext);
            if (!vk) return;
            e.kind = DisplayEvent::KEY;
            e.down = ev.type == KeyPress;
            e.vk = vk;
            e.extended = ext;
            out.push_back(e);
            break;
        }
        default:
            break;
        }
    }

    Display *mDpy;
    int mScreen = 0;
    Window mRoot = 0;
    Visual *mVisual = nullptr;
    int mDepth = 24;
    Atom mDelete = 0, mProtocols = 0, mFrameExtents = 0;
    Atom mClipboard = 0, mTargets = 0, mPng = 0, mIncr = 0;
    long mMaxProperty = 65536;
    bool mDirect = false;
    // Both can be set at once; applyGrab decides which of them the server is asked for.
    HWND mGrab, mCapture;
    bool mKeyboardGrabbed = false;
    int mGrabRetry = 0;
    Window mClipWin = 0;
    GdiSurface *mClip = nullptr;
    // Empty means not encoded yet, or no image on offer. It must not change while mIncrJobs has
    // entries, whose offsets point into it.
    std::vector<unsigned char> mClipPng;
    std::vector<IncrJob> mIncrJobs;
    Display *mWm = nullptr;
    long mWmExt[4] = {0, 0, 0, 0};  // left, right, top, bottom as _NET_FRAME_EXTENTS has them
    // From a content window to the frame around it; the frames belong to the connection mWm.
    std::map<Window, Window> mWmFrames;
    Display *mProbe = nullptr;
    Window mProbeWin = 0;
    Atom mProbeProp = 0;
    bool mProbeIncr = false;
    std::string mProbeData;
    std::map<uint32_t, Win> mWindows;
    std::map<Window, HWND> mByX;
    std::map<const void *, Cursor> mCursors;
    std::vector<uint32_t> mBuffer;
};

}  // namespace

namespace {

DisplayBackend *x11Create(const char *displayName)
{
    // Given a null or empty name, XOpenDisplay would fall back on the DISPLAY variable by itself.
    // Here such a name means that there is no display.
    if (!displayName || !*displayName) return nullptr;
    Display *d = XOpenDisplay(displayName);
    if (!d) return nullptr;
    gLast = new X11Backend(d);
    return gLast;
}

bool x11Capture(HWND hwnd, GdiSurface **out) { return gLast && gLast->capture(hwnd, out); }

bool x11SendMouse(int x, int y, int button, int action)
{
#ifdef VELTO_HAVE_XTEST
    if (!gLast) return false;
    Display *d = gLast->display();
    // The pointer moves first, so that the button acts at the given point. The input passes
    // through the server and comes back as ordinary events, which tests the same path as a real
    // mouse.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    if (button > 0 && action != 0)
        XTestFakeButtonEvent(d, (unsigned)button, action > 0 ? True : False, CurrentTime);
    XFlush(d);
    return true;
#else
    (void)x;
    (void)y;
    (void)button;
    (void)action;
    return false;
#endif
}

bool x11SendKey(UINT vk, bool down)
{
#ifdef VELTO_HAVE_XTEST
    if (!gLast) return false;
    Display *d = gLast->display();
    KeySym ks = keysymFromVk(vk);
    // The server is asked for the key that carries this symbol in its present layout. Zero means
    // that there is none, and nothing is sent.
    KeyCode kc = ks == NoSymbol ? 0 : XKeysymToKeycode(d, ks);
    if (!kc) return false;
    XTestFakeKeyEvent(d, kc, down ? True : False, CurrentTime);
    XFlush(d);
    return true;
#else
    (void)vk;
    (void)down;
    return false;
#endif
}

bool x11ExternalResize(HWND hwnd, int w, int h) { return gLast && gLast->externalResize(hwnd, w, h); }
bool x11ExternalClose(HWND hwnd) { return gLast && gLast->externalClose(hwnd); }
HWND x11GrabWindow() { return gLast ? gLast->grabWindow() : HWND(); }
bool x11CaptureScreen(GdiSurface **out) { return gLast && gLast->captureScreen(out); }
bool x11FakeWmStart(int l, int t, int r, int b) { return gLast && gLast->fakeWmStart(l, t, r, b); }
void x11FakeWmPump()
{
    if (gLast) gLast->fakeWmPump();
}
bool x11FakeWmMoveFrame(HWND hwnd, int x, int y) { return gLast && gLast->fakeWmMoveFrame(hwnd, x, y); }
bool x11ExternalMove(HWND hwnd, int x, int y) { return gLast && gLast->externalMove(hwnd, x, y); }
bool x11CursorShape(HWND hwnd, DisplayCursorShape *out) { return gLast && gLast->cursorShape(hwnd, out); }
bool x11OtherClientCanGrab() { return gLast && gLast->otherClientCanGrab(); }
bool x11WindowOrigin(HWND hwnd, POINT *out) { return gLast && gLast->windowOrigin(hwnd, out); }
bool x11SelectionRequest(const char *target) { return gLast && target && gLast->selectionRequest(target); }
int x11SelectionResult(std::string &data) { return gLast ? gLast->selectionResult(data) : -1; }

}  // namespace

extern "C" const DispX11Module *dispX11ModuleTable()
{
    // The entries are matched to the members of DispX11Module by position alone. Several have the
    // same signature, such as x11ExternalMove and x11ExternalResize, so the compiler would accept
    // them in the wrong order; keep this list in step with the structure.
    static const DispX11Module table{
        x11Create,         x11Capture,         x11SendMouse,          x11SendKey,
        x11CaptureScreen,  x11ExternalMove,    x11ExternalResize,     x11ExternalClose,
        x11GrabWindow,     x11CursorShape,     x11OtherClientCanGrab, x11FakeWmStart,
        x11FakeWmPump,     x11FakeWmMoveFrame, x11WindowOrigin,       x11SelectionRequest,
        x11SelectionResult};
    return &table;
}
