// Menus of the window model: menu objects and their items, resource tables per module
// instance, the menu bar in a window's non-client area, the system menu, and the modal menu
// loop driven by the mouse and the keyboard.
#include "platform/win/menu.h"

#include "platform/display/backend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/sys/error.h"
#include "platform/win/win_internal.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>

namespace {

// Keeps menus as records in one table, named by integer handles that findMenu turns back into
// records. Registered resource tables become menus through buildFromTable, and a top-level window
// stores the handle of its bar in its id. The bar or TrackPopupMenu enters runLoop, which takes
// mouse and keyboard messages for itself, holds the open popups as a stack in gLoop and ends with
// a command id that is posted to the owner or returned. Drawing and hit testing share the same
// layout functions. Creating a menu can move the records, so keep handles rather than record
// pointers across a creation or a message sent to a window.
constexpr uint32_t MENU_BASE = 0x00B00000;
constexpr int MENU_BAR_HEIGHT = 19;
constexpr int POPUP_ITEM_HEIGHT = 18;
constexpr int POPUP_SEPARATOR_HEIGHT = 8;
// The answer of GetMenuState and GetMenuItemID when there is no such item; GetMenuItemID also
// gives it for an item that opens a popup.
constexpr UINT NO_ITEM = 0xFFFFFFFFu;

// One entry of a menu. For a popup entry, id holds the submenu's handle value as well, so such an
// entry can also be found "by command" through that value.
struct MenuItemRec {
    UINT flags = 0;
    UINT id = 0;
    HMENU popup;
    std::string text;
};

// A slot of the menu table. A destroyed menu keeps its slot with live false until newMenu takes it
// again; the slots of other menus do not shift, so their handles stay valid.
struct MenuRec {
    bool live = false;
    bool isPopup = false;
    std::vector<MenuItemRec> items;
};

// The first slot has handle 0x00B00001, the second 0x00B00002, and so on.
std::vector<MenuRec> gMenus;  // index = handle - MENU_BASE - 1

struct MenuRegistration {
    HINSTANCE instance;
    const MenuTable *table;
};
// Holds pointers to tables owned by the modules, searched from the newest entry to the oldest.
std::vector<MenuRegistration> gMenuTables;

struct SysMenuRec {
    HWND hwnd;
    HMENU menu;
};
// System menus made on request, at most one per window; GetSystemMenu adds them and
// winMenuWindowDestroyed drops them.
std::vector<SysMenuRec> gSysMenus;

// Returns nullptr for a null handle, for a value outside the table and for a destroyed menu. The
// pointer is good until the next newMenu, which may enlarge the vector and move its records.
MenuRec *findMenu(HMENU h)
{
    // Must come before the subtraction below: a smaller id, or MENU_BASE itself, would wrap around
    // to a huge index.
    if (h.id <= MENU_BASE) return nullptr;
    uint32_t i = h.id - MENU_BASE - 1;
    if (i >= gMenus.size() || !gMenus[i].live) return nullptr;
    return &gMenus[i];
}

// Takes the first dead slot or adds one. The handle of a destroyed menu can therefore come back
// for a new one, so no handle may be kept after DestroyMenu.
HMENU newMenu(bool popup)
{
    size_t i = 0;
    while (i < gMenus.size() && gMenus[i].live) i++;
    if (i == gMenus.size()) gMenus.emplace_back();
    // Clears whatever a former menu left in the slot.
    gMenus[i] = MenuRec{};
    gMenus[i].live = true;
    gMenus[i].isPopup = popup;
    return HMENU(MENU_BASE + 1 + (uint32_t)i);
}

// The menu and index holding an item, by position or by command (searched depth first, popups
// included).
bool locate(HMENU h, UINT item, UINT flags, HMENU *outMenu, size_t *outIndex, int depth = 0)
{
    MenuRec *m = findMenu(h);
    // The depth limit ends the search when a menu contains itself, directly or through its
    // submenus.
    if (!m || depth > 16) return false;
    // A position counts in this menu alone and does not descend into submenus.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return false;
        *outMenu = h;
        *outIndex = item;
        return true;
    }
    for (size_t i = 0; i < m->items.size(); i++) {
        MenuItemRec it = m->items[i];
        if (it.popup) {
            // The contents of a popup are searched before the popup entry's own id, so a command
            // inside it wins over the entry.
            if (locate(it.popup, item, flags, outMenu, outIndex, depth + 1)) return true;
            if (it.id == item && it.id != 0) {
                *outMenu = h;
                *outIndex = i;
                return true;
            }
        } else if (it.id == item && !(it.flags & MF_SEPARATOR)) {
            *outMenu = h;
            *outIndex = i;
            return true;
        }
    }
    // The outputs are left untouched on failure; callers must not read them then.
    return false;
}

// Bounds-checked access. A selection of -1 cast to size_t becomes the largest value and so yields
// nullptr, which callers rely on for "nothing selected".
MenuItemRec *itemAt(HMENU h, size_t i)
{
    MenuRec *m = findMenu(h);
    return m && i < m->items.size() ? &m->items[i] : nullptr;
}

// Builds an entry from the arguments of the append, insert and modify calls. The caller has
// checked the popup with validNewItem.
MenuItemRec makeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    MenuItemRec it;
    // These bits say how the call finds its item or what it does, not what the item is, so they
    // must not stay in the stored state.
    it.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP) {
        it.popup = HMENU((uint32_t)idOrPopup);
        it.id = (UINT)idOrPopup;
        if (MenuRec *p = findMenu(it.popup)) p->isPopup = true;
    } else {
        it.id = (UINT)idOrPopup;
    }
    // A separator keeps no text even when the caller passes some.
    if (!(flags & MF_SEPARATOR) && text) it.text = text;
    return it;
}

// Refuses a popup entry whose submenu is not a live menu; other entries pass.
bool validNewItem(UINT flags, UINT_PTR idOrPopup)
{
    if ((flags & MF_POPUP) && !findMenu(HMENU((uint32_t)idOrPopup))) return false;
    return true;
}

// Turns table entries into a menu tree, recursing for submenus. It holds h as a handle, because
// the recursive call creates menus and may move the records.
HMENU buildFromTable(const std::vector<MenuTableItem> &items, bool popup, int depth)
{
    HMENU h = newMenu(popup);
    // Below this depth a submenu is left empty, which bounds the recursion.
    if (depth > 16) return h;
    for (const MenuTableItem &t : items) {
        // Nested entries are enough to make a popup; the MF_POPUP flag is needed for one that
        // starts empty and is filled later, for instance on WM_INITMENUPOPUP.
        if (!t.items.empty() || (t.flags & MF_POPUP)) {
            HMENU sub = buildFromTable(t.items, true, depth + 1);
            // The separator bit is removed because makeItem would otherwise drop the popup's text.
            AppendMenuA(h, (t.flags & ~MF_SEPARATOR) | MF_POPUP, (UINT_PTR)sub.id, t.text ? t.text : "");
        } else if (!t.text || (t.flags & MF_SEPARATOR)) {
            // An entry without text counts as a separator even when its flag is not set.
            AppendMenuA(h, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(h, t.flags, t.id, t.text);
        }
    }
    return h;
}

// The text shown for an item: the label and the accelerator text after a tab.
void splitLabel(const std::string &s, std::string *label, std::string *accel)
{
    // "&Close\tAlt+F4" gives the label "&Close" and the accelerator text "Alt+F4"; without a tab
    // the whole string is the label.
    size_t tab = s.find('\t');
    *label = tab == std::string::npos ? s : s.substr(0, tab);
    *accel = tab == std::string::npos ? std::string() : s.substr(tab + 1);
}

// The mnemonic character of a label (lower case), 0 when none.
int mnemonicOf(const std::string &s)
{
    // Stops one short of the end, since a final '&' has no character to mark.
    for (size_t i = 0; i + 1 < s.size(); i++) {
        if (s[i] != '&') continue;
        // "&&" stands for a plain ampersand, so both are skipped: "A && &B" gives 'b', and
        // "Mi&nimize" gives 'n'.
        if (s[i + 1] == '&') {
            i++;
            continue;
        }
        return tolower((unsigned char)s[i + 1]);
    }
    return 0;
}

// Gives the text as it appears on screen: "Save && E&xit" becomes "Save & Exit". A lone '&' at the
// end is kept.
std::string withoutPrefix(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '&' && i + 1 < s.size()) i++;
        out += s[i];
    }
    return out;
}

HFONT menuFont() { return HFONT(GetStockObject(DEFAULT_GUI_FONT)); }

// Measures without the prefix characters, which take no room when drawn. The menu font must
// already be selected into dc.
int textWidth(HDC dc, const std::string &s)
{
    SIZE sz{};
    std::string plain = withoutPrefix(s);
    GetTextExtentPoint32A(dc, plain.c_str(), (int)plain.size(), &sz);
    return sz.cx;
}

// ---- Menu bar geometry -----------------------------------------------------------------------

// Bar item rectangles in window coordinates of a top-level window; its menu is w->id.
std::vector<RECT> barLayout(const WindowRec *w)
{
    std::vector<RECT> out;
    MenuRec *m = findMenu(HMENU((uint32_t)w->id));
    if (!m) return out;
    RECT ins = w->clientOff;
    // The client offset includes the client or static edge, which lies between bar and client
    // area, so the edge is taken off too. With a client top of 44 and WS_EX_CLIENTEDGE the bar
    // runs from 44 - 19 - 2 = 23 to 42. winMenuBarHitTest repeats this sum and must change along
    // with it.
    int top = ins.top - MENU_BAR_HEIGHT;
    if (w->exStyle & WS_EX_CLIENTEDGE) top -= 2;
    if (w->exStyle & WS_EX_STATICEDGE) top -= 1;
    // A one-pixel surface is used just to get a device context to measure text with; nothing is
    // drawn on it.
    GdiSurface *tmp = gdiSurfaceCreate(1, 1);
    HDC dc = tmp ? gdiCreateSurfaceDC(tmp, POINT{0, 0}, nullptr) : HDC();
    HGDIOBJ old;
    if (dc) old = SelectObject(dc, menuFont());
    int x = ins.left;
    for (const MenuItemRec &it : m->items) {
        // The 12 pixels are padding around the title. Without a device context a width of 7 pixels
        // per character is assumed: "&File" gives 5 * 7 + 12 = 47.
        int wdt = dc ? textWidth(dc, it.text) + 12 : (int)it.text.size() * 7 + 12;
        out.push_back(RECT{x, top, x + wdt, top + MENU_BAR_HEIGHT});
        x += wdt;
    }
    if (dc) {
        // The old font goes back in before the context is deleted, as GDI expects.
        SelectObject(dc, old);
        gdiDeleteSurfaceDC(dc);
    }
    if (tmp) gdiSurfaceDestroy(tmp);
    return out;
}

// The index of the bar title under a screen point, or -1 when there is no bar or the point is
// beside the titles. Right and bottom edges are exclusive, so neighbouring titles do not both
// match.
int barHit(HWND hwnd, POINT screen)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !winMenuBarHeight(w)) return -1;
    POINT p{screen.x - w->rect.left, screen.y - w->rect.top};
    std::vector<RECT> rs = barLayout(w);
    for (size_t i = 0; i < rs.size(); i++)
        if (p.x >= rs[i].left && p.x < rs[i].right && p.y >= rs[i].top && p.y < rs[i].bottom) return (int)i;
    return -1;
}

// ---- The menu loop ---------------------------------------------------------------------------

struct Level {
    // One open popup: its menu, its window and the selected entry, -1 for none.
    HMENU menu;
    HWND wnd;
    int sel = -1;
};

// The state of one menu loop. The object lives on the stack of the function that calls runLoop.
// levels[0] is the first popup and the last element the deepest; a bar can be active with no level
// open, when just a title is highlighted.
struct MenuLoop {
    HWND owner;
    HMENU bar;  // null when tracking a popup alone
    int barSel = -1;
    bool sysMenu = false;
    std::vector<Level> levels;
    // Ends the loop after the current message. With chosen still 0 it means the menu was
    // cancelled.
    bool done = false;
    UINT chosen = 0;
    // Makes deliverChoice post WM_SYSCOMMAND in place of WM_COMMAND.
    bool chosenIsSys = false;
    // False under TPM_NONOTIFY, when the owner gets no messages about the start, the end or the
    // popups of the loop.
    bool notify = true;
};
// The running loop, or nullptr. The opening and input functions work through it, so it must be set
// before they are called; painting also reads the selection from it.
MenuLoop *gLoop = nullptr;
int gHiliteBar = -1;  // bar item drawn pressed outside a loop (HiliteMenuItem)

const char *POPUP_CLASS = "#32768";

// Item rectangles in client coordinates plus the size of the popup. Opening, painting and hit
// testing each call it again, so they agree as long as the items do not change in between. A dead
// menu gives no rectangles and the minimum size.
std::vector<RECT> popupLayout(HMENU h, int *width, int *height)
{
    std::vector<RECT> out;
    MenuRec *m = findMenu(h);
    int wMax = 60, y = 2;
    GdiSurface *tmp = gdiSurfaceCreate(1, 1);
    HDC dc = tmp ? gdiCreateSurfaceDC(tmp, POINT{0, 0}, nullptr) : HDC();
    HGDIOBJ old;
    if (dc) old = SelectObject(dc, menuFont());
    if (m) {
        for (const MenuItemRec &it : m->items) {
            int hh = (it.flags & MF_SEPARATOR) ? POPUP_SEPARATOR_HEIGHT : POPUP_ITEM_HEIGHT;
            out.push_back(RECT{2, y, 0, y + hh});
            y += hh;
            std::string label, accel;
            splitLabel(it.text, &label, &accel);
            int tw = dc ? textWidth(dc, label) : (int)label.size() * 7;
            // The 16 pixels keep the accelerator text apart from the label.
            int aw = accel.empty() ? 0 : (dc ? textWidth(dc, accel) : (int)accel.size() * 7) + 16;
            // The 40 pixels cover the check mark column, the arrow column and some spare room. A
            // label of 50 and an accelerator of 40 need 50 + (40 + 16) + 40 = 146, which makes the
            // popup 150 wide.
            wMax = std::max(wMax, tw + aw + 40);
        }
    }
    if (dc) {
        SelectObject(dc, old);
        gdiDeleteSurfaceDC(dc);
    }
    if (tmp) gdiSurfaceDestroy(tmp);
    // The right edges wait until here because the widest item is known only after all were
    // measured.
    for (RECT &r : out) r.right = wMax + 2;
    *width = wMax + 4;
    *height = y + 2;
    return out;
}

void drawMenuText(HDC dc, const std::string &s, RECT r, UINT fmt, bool grey, bool selected)
{
    // Grey text is drawn twice for an embossed look: a light copy one pixel down and right, then
    // the grey one over it. The order matters, as the light copy would otherwise cover the grey.
    // On the highlight colour a single grey pass is used.
    if (grey && !selected) {
        COLORREF prev = SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT r1{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        DrawTextA(dc, s.c_str(), (int)s.size(), &r1, fmt);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextA(dc, s.c_str(), (int)s.size(), &r, fmt);
        SetTextColor(dc, prev);
    } else {
        COLORREF prev = SetTextColor(dc, grey ? GetSysColor(COLOR_GRAYTEXT)
                                              : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        DrawTextA(dc, s.c_str(), (int)s.size(), &r, fmt);
        SetTextColor(dc, prev);
    }
}

void fillRect(HDC dc, RECT r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void paintPopup(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT cr;
    GetClientRect(hwnd, &cr);
    fillRect(dc, cr, GetSysColor(COLOR_MENU));
    HMENU menu;
    int sel = -1;
    // The window itself stores no menu; its level in the running loop tells which one to paint.
    // Without a matching level the menu stays null and just the background is painted.
    if (gLoop)
        for (const Level &l : gLoop->levels)
            if (l.wnd == hwnd) {
                menu = l.menu;
                sel = l.sel;
            }
    int w, h;
    std::vector<RECT> rs = popupLayout(menu, &w, &h);
    MenuRec *m = findMenu(menu);
    HGDIOBJ old = SelectObject(dc, menuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; m && i < m->items.size() && i < rs.size(); i++) {
        const MenuItemRec &it = m->items[i];
        RECT r = rs[i];
        if (it.flags & MF_SEPARATOR) {
            // The separator is a dark line with a light one directly below it, in the middle of
            // its row.
            int y = (r.top + r.bottom) / 2 - 1;
            fillRect(dc, RECT{r.left + 1, y, r.right - 1, y + 1}, GetSysColor(COLOR_BTNSHADOW));
            fillRect(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
            continue;
        }
        bool selected = (int)i == sel;
        bool grey = (it.flags & (MF_GRAYED | MF_DISABLED)) != 0;
        if (selected) fillRect(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        COLORREF fg = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        if (it.flags & MF_CHECKED) {
            int cx = r.left + 6, cy = (r.top + r.bottom) / 2;
            // The tick is made of eight columns, each three pixels high: three stepping down, then
            // five stepping up.
            for (int k = 0; k < 3; k++) {
                fillRect(dc, RECT{cx + k, cy + k - 1, cx + k + 1, cy + k + 2}, fg);
            }
            for (int k = 0; k < 5; k++) {
                fillRect(dc, RECT{cx + 3 + k, cy + 1 - k, cx + 4 + k, cy + 4 - k}, fg);
            }
        }
        std::string label, accel;
        splitLabel(it.text, &label, &accel);
        // Leaves 18 pixels on the left for the tick and 14 on the right for the arrow. Label and
        // accelerator share this rectangle, one aligned left and the other right; popupLayout made
        // it wide enough for both.
        RECT tr{r.left + 18, r.top, r.right - 14, r.bottom};
        drawMenuText(dc, label, tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT, grey, selected);
        if (!accel.empty())
            drawMenuText(dc, accel, tr, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX, grey, selected);
        if (it.popup) {
            int ax = r.right - 9, ay = (r.top + r.bottom) / 2;
            // Four columns of 7, 5, 3 and 1 pixels form a triangle that points right.
            for (int k = 0; k < 4; k++) fillRect(dc, RECT{ax + k, ay - 3 + k, ax + k + 1, ay + 4 - k}, fg);
        }
    }
    SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

LRESULT popupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_PAINT:
        paintPopup(hwnd);
        return 0;
    case WM_ERASEBKGND:
        // Claims the background as erased, since paintPopup fills the whole client area itself.
        return 1;
    case WM_MOUSEACTIVATE:
        // A press on a popup must not take the activation away from the owner.
        return MA_NOACTIVATE;
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Called before each popup window is created. It looks the class up again even after a first
// registration, so a class that has since gone is registered anew.
void registerPopupClass()
{
    static bool done = false;
    WNDCLASSA probe{};
    if (done && GetClassInfoA(HINSTANCE(), POPUP_CLASS, &probe)) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = popupProc;
    wc.lpszClassName = POPUP_CLASS;
    wc.style = CS_SAVEBITS;
    RegisterClassA(&wc);
    done = true;
}

// Greyed items count as selectable: they can be highlighted, and chooseItem refuses them.
bool selectable(const MenuItemRec &it) { return !(it.flags & MF_SEPARATOR); }

// Steps from an index in direction dir (1 or -1), wrapping around and skipping separators. A start
// of -1 means no selection: down begins at the first item, up at the last. Returns -1 when the
// menu is empty or holds nothing but separators.
int nextSelectable(HMENU h, int from, int dir)
{
    MenuRec *m = findMenu(h);
    if (!m || m->items.empty()) return -1;
    int n = (int)m->items.size();
    int i = from;
    for (int k = 0; k < n; k++) {
        // Adding n keeps the remainder from going negative: with 5 items, up from 0 gives (0 - 1 +
        // 5) % 5 = 4, and down from 4 gives 10 % 5 = 0. After n steps the search is back at its
        // start, so a lone selectable item finds itself.
        i = from < 0 && k == 0 ? (dir > 0 ? 0 : n - 1) : (i + dir + n) % n;
        if (selectable(m->items[i])) return i;
    }
    return -1;
}

void redrawLevel(const Level &l)
{
    if (l.wnd) InvalidateRect(l.wnd, nullptr, FALSE);
}

void redrawBar()
{
    if (gLoop && gLoop->bar && !gLoop->sysMenu) DrawMenuBar(gLoop->owner);
}

// Closes popups from the deepest up until `level` of them remain; 0 closes them all.
void closeFrom(size_t level)
{
    if (!gLoop) return;
    while (gLoop->levels.size() > level) {
        HWND w = gLoop->levels.back().wnd;
        // The level leaves the stack before its window is destroyed, so code run by the
        // destruction no longer finds it there.
        gLoop->levels.pop_back();
        if (w) DestroyWindow(w);
    }
}

// Opens a popup at a screen point (top-left), sending WM_INITMENUPOPUP first.
void openPopup(HMENU menu, POINT at, UINT position, bool sys)
{
    if (!gLoop || !findMenu(menu)) return;
    if (gLoop->notify && IsWindow(gLoop->owner))
        SendMessageA(gLoop->owner, WM_INITMENUPOPUP, (WPARAM)menu.id, MAKELPARAM(position, sys ? 1 : 0));
    // The owner's handler may have changed or destroyed the menu, so it is checked again. The size
    // is measured after the message too, so that items added by the handler are counted.
    if (!gLoop || !findMenu(menu)) return;
    registerPopupClass();
    int w, h;
    popupLayout(menu, &w, &h);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Moves the popup back onto the screen: on a width of 800, a popup of 150 at x = 700 goes to
    // 650. One larger than the screen starts at 0.
    if (at.x + w > sw) at.x = std::max(0, sw - w);
    if (at.y + h > sh) at.y = std::max(0, sh - h);
    HWND wnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, POPUP_CLASS, "", WS_POPUP | WS_BORDER, at.x,
                               at.y, w, h, gLoop->owner, HMENU(), HINSTANCE(), nullptr);
    Level l;
    l.menu = menu;
    l.wnd = wnd;
    // Adding a level may move the vector, so a Level reference taken before this call must not be
    // used after it.
    gLoop->levels.push_back(l);
    if (wnd) ShowWindow(wnd, SW_SHOWNOACTIVATE);
}

// Makes a title the current one and opens its popup just below it. A greyed title, or one without
// a popup, is highlighted but opens nothing. The keyboard passes selectFirst so that the arrows
// and Enter have an item to act on; the mouse does not.
void openBarItem(int index, bool selectFirst)
{
    if (!gLoop || !gLoop->bar) return;
    closeFrom(0);
    gLoop->barSel = index;
    redrawBar();
    MenuItemRec *it = itemAt(gLoop->bar, (size_t)index);
    if (!it || !it->popup || (it->flags & (MF_GRAYED | MF_DISABLED))) return;
    POINT at{0, 0};
    if (WindowRec *w = winFind(gLoop->owner)) {
        std::vector<RECT> rs = barLayout(w);
        if ((size_t)index < rs.size())
            at = POINT{w->rect.left + rs[index].left, w->rect.top + rs[index].bottom};
    }
    openPopup(it->popup, at, (UINT)index, false);
    if (selectFirst && !gLoop->levels.empty()) {
        gLoop->levels.back().sel = nextSelectable(gLoop->levels.back().menu, -1, 1);
        redrawLevel(gLoop->levels.back());
    }
}

void openSubmenu(size_t level, bool selectFirst)
{
    // This reference survives closeFrom, which removes just deeper levels, but not openPopup. All
    // that is needed from it is therefore read before that call, and the new level is fetched by
    // index afterwards.
    Level &l = gLoop->levels[level];
    MenuItemRec *it = itemAt(l.menu, (size_t)l.sel);
    if (!it || !it->popup || (it->flags & (MF_GRAYED | MF_DISABLED))) return;
    closeFrom(level + 1);
    RECT wr{};
    GetWindowRect(l.wnd, &wr);
    int w, h;
    std::vector<RECT> rs = popupLayout(l.menu, &w, &h);
    int y = (size_t)l.sel < rs.size() ? rs[l.sel].top : 0;
    // The submenu overlaps its parent by two pixels and starts level with the item that opens it.
    openPopup(it->popup, POINT{wr.right - 2, wr.top + y}, (UINT)l.sel, false);
    // The new level may be absent, because openPopup gives up when the menu no longer exists.
    if (selectFirst && gLoop->levels.size() > level + 1) {
        Level &n = gLoop->levels[level + 1];
        n.sel = nextSelectable(n.menu, -1, 1);
        redrawLevel(n);
    }
}

// Chooses the selected item of a level: a command ends the loop, a popup opens.
void chooseItem(size_t level)
{
    Level &l = gLoop->levels[level];
    MenuItemRec *it = itemAt(l.menu, (size_t)l.sel);
    if (!it || (it->flags & MF_SEPARATOR)) return;
    if (it->popup) {
        openSubmenu(level, true);
        // A greyed popup is turned away inside openSubmenu, so no check is needed before it.
        return;
    }
    // A greyed command leaves the loop running and the popups open.
    if (it->flags & (MF_GRAYED | MF_DISABLED)) return;
    gLoop->chosen = it->id;
    gLoop->chosenIsSys = gLoop->sysMenu;
    gLoop->done = true;
}

// A screen point over an open popup: the level and item, or the bar.
bool popupHit(POINT screen, size_t *level, int *item)
{
    // Goes from the deepest popup to the first, because a submenu lies over part of its parent and
    // must win there. Returns true with item -1 on a popup's edge, which lets the caller tell that
    // from a point outside.
    for (size_t k = gLoop->levels.size(); k-- > 0;) {
        Level &l = gLoop->levels[k];
        RECT wr{};
        if (!l.wnd || !GetWindowRect(l.wnd, &wr)) continue;
        if (screen.x < wr.left || screen.x >= wr.right || screen.y < wr.top || screen.y >= wr.bottom)
            continue;
        *level = k;
        *item = -1;
        POINT c = screen;
        ScreenToClient(l.wnd, &c);
        int w, h;
        std::vector<RECT> rs = popupLayout(l.menu, &w, &h);
        for (size_t i = 0; i < rs.size(); i++)
            if (c.y >= rs[i].top && c.y < rs[i].bottom) *item = (int)i;
        return true;
    }
    return false;
}

// Handles one mouse message by screen position, whichever window it was meant for. A popup under
// the pointer comes first, then the bar; a press anywhere else cancels. Releases outside the
// popups do nothing, so the release that follows the opening press on a title keeps the menu open.
void loopMouse(const MSG &m)
{
    POINT pt = m.pt;
    bool down = m.message == WM_LBUTTONDOWN || m.message == WM_NCLBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                m.message == WM_NCRBUTTONDOWN || m.message == WM_LBUTTONDBLCLK ||
                m.message == WM_NCLBUTTONDBLCLK;
    bool up = m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP || m.message == WM_RBUTTONUP ||
              m.message == WM_NCRBUTTONUP;
    bool move = m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE;
    size_t level;
    int item;
    if (popupHit(pt, &level, &item)) {
        Level &l = gLoop->levels[level];
        // Moving to another item selects it and closes the submenus that belonged to the old one.
        // A submenu opens on a press, not on a mere move.
        if (item != l.sel && (move || down)) {
            l.sel = item;
            redrawLevel(l);
            closeFrom(level + 1);
            MenuItemRec *it = item >= 0 ? itemAt(l.menu, (size_t)item) : nullptr;
            if (it && it->popup && down) openSubmenu(level, false);
        } else if (down && item >= 0) {
            MenuItemRec *it = itemAt(l.menu, (size_t)item);
            // Pressing an item that is already selected opens its submenu, unless a deeper level
            // is open.
            if (it && it->popup && gLoop->levels.size() == level + 1) openSubmenu(level, false);
        }
        // Commands are chosen on release, so one can press a title, drag to an item and let go.
        // Releasing on a popup entry leaves it open.
        if (up && item >= 0) {
            MenuItemRec *it = itemAt(gLoop->levels[level].menu, (size_t)item);
            if (it && !it->popup) chooseItem(level);
        }
        return;
    }
    // Titles take part just when a bar started the loop; a popup tracked alone treats the bar like
    // any other outside point.
    int b = gLoop->bar && !gLoop->sysMenu ? barHit(gLoop->owner, pt) : -1;
    if (b >= 0) {
        if (down && b == gLoop->barSel && !gLoop->levels.empty()) {
            closeFrom(0);
            gLoop->done = true;  // a second press on the open title closes the menu
        } else if ((down || (move && !gLoop->levels.empty())) && b != gLoop->barSel) {
            openBarItem(b, false);
        } else if (down && gLoop->levels.empty()) {
            openBarItem(b, false);
        }
        return;
    }
    if (down) gLoop->done = true;  // a press elsewhere cancels
}

// Handles one key for the deepest open popup, or for the bar when none is open. Several cases may
// close or add levels, so a Level reference is not used after such a call.
void loopKey(UINT vk)
{
    size_t depth = gLoop->levels.size();
    switch (vk) {
    case VK_ESCAPE:
        // Escape goes back one step at a time: from a submenu to its parent, from the first popup
        // to the bar title, and from there out of the loop. Without a bar the first popup is the
        // last step.
        if (depth > 1 || (depth == 1 && !gLoop->bar)) {
            if (depth == 1) gLoop->done = true;
            else closeFrom(depth - 1);
        } else if (depth == 1) {
            closeFrom(0);  // back to the selected bar title
        } else {
            gLoop->done = true;
        }
        break;
    case VK_MENU:
    case VK_F10:
        // Leaves chosen at 0, so the loop ends without a command.
        gLoop->done = true;
        break;
    case VK_UP:
    case VK_DOWN:
        if (depth == 0) {
            if (gLoop->bar && gLoop->barSel >= 0) openBarItem(gLoop->barSel, true);
        } else {
            Level &l = gLoop->levels.back();
            l.sel = nextSelectable(l.menu, l.sel, vk == VK_DOWN ? 1 : -1);
            redrawLevel(l);
        }
        break;
    case VK_RIGHT: {
        if (depth > 0) {
            Level &l = gLoop->levels.back();
            MenuItemRec *it = l.sel >= 0 ? itemAt(l.menu, (size_t)l.sel) : nullptr;
            // Right enters the submenu of the selected item if it can be opened. Otherwise it
            // falls through and moves to the next bar title, even from inside a submenu.
            if (it && it->popup && !(it->flags & (MF_GRAYED | MF_DISABLED))) {
                openSubmenu(depth - 1, true);
                break;
            }
        }
        [[fallthrough]];
    }
    case VK_LEFT: {
        if (vk == VK_LEFT && depth > 1) {
            closeFrom(depth - 1);
            break;
        }
        if (!gLoop->bar || gLoop->sysMenu) break;
        int n = GetMenuItemCount(gLoop->bar);
        if (n <= 0) break;
        // Wraps around the bar: with 3 titles, Left from title 0 gives (0 - 1 + 3) % 3 = 2 and
        // Right from title 2 gives 6 % 3 = 0.
        int next = ((gLoop->barSel < 0 ? 0 : gLoop->barSel) + (vk == VK_RIGHT ? 1 : -1) + n) % n;
        // An open popup is replaced by that of the new title; with none open just the highlight
        // moves.
        if (depth > 0) openBarItem(next, true);
        else {
            gLoop->barSel = next;
            redrawBar();
        }
        break;
    }
    case VK_RETURN:
        if (depth == 0) {
            if (gLoop->bar && gLoop->barSel >= 0) openBarItem(gLoop->barSel, true);
        } else {
            chooseItem(depth - 1);
        }
        break;
    default:
        break;
    }
}

// Looks for a mnemonic in the deepest popup, or in the bar when no popup is open. The first match
// is selected and acted on at once; without a match it beeps and the loop goes on. A greyed match
// is highlighted but not carried out.
void loopChar(int ch)
{
    ch = tolower(ch);
    size_t depth = gLoop->levels.size();
    HMENU menu = depth ? gLoop->levels.back().menu : gLoop->bar;
    MenuRec *m = findMenu(menu);
    if (!m) return;
    for (size_t i = 0; i < m->items.size(); i++) {
        if (mnemonicOf(m->items[i].text) != ch || !selectable(m->items[i])) continue;
        if (depth == 0) {
            openBarItem((int)i, true);
        } else {
            Level &l = gLoop->levels.back();
            l.sel = (int)i;
            redrawLevel(l);
            chooseItem(depth - 1);
        }
        return;
    }
    MessageBeep(0);
}

// While a loop runs the display grabs pointer and keyboard, so that a press outside every
// window of the program still reaches the loop and closes the menu: on the window with the
// bar, else on the first popup (an owner of a popup alone may be hidden).
HWND gGrabbed;

void loopGrab()
{
    HWND target;
    if (gLoop) {
        if (gLoop->bar && !gLoop->sysMenu && IsWindowVisible(gLoop->owner)) target = gLoop->owner;
        else if (!gLoop->levels.empty() && gLoop->levels[0].wnd) target = gLoop->levels[0].wnd;
    }
    // The loop calls this before each message, so the backend is asked just when the target has
    // changed, for instance after the first popup was opened.
    if (target == gGrabbed) return;
    gGrabbed = target;
    winBackend()->grabInput(target);
}

// Runs the loop (start opens the first popup or title); returns the chosen command (0 none).
UINT runLoop(MenuLoop &loop, const std::function<void()> &start)
{
    MenuLoop *outer = gLoop;
    // Must precede start, whose functions open popups through gLoop.
    gLoop = &loop;
    HWND owner = loop.owner;
    // wParam is TRUE for a popup tracked alone and FALSE for the bar, as Win32 defines it;
    // WM_EXITMENULOOP below follows the same rule.
    if (loop.notify) SendMessageA(owner, WM_ENTERMENULOOP, loop.bar ? FALSE : TRUE, 0);
    if (loop.notify && loop.bar && !loop.sysMenu) SendMessageA(owner, WM_INITMENU, (WPARAM)loop.bar.id, 0);
    start();
    if (!loop.bar && loop.levels.empty()) loop.done = true;  // nothing could be shown
    bool quit = false;
    int quitCode = 0;
    bool chosen = false;
    // Dispatched messages can destroy the owner, so it is checked on each pass; the loop then ends
    // without a command.
    while (!loop.done && IsWindow(owner)) {
        loopGrab();
        MSG m{};
        BOOL got = GetMessageA(&m, HWND(), 0, 0);
        // 0 is WM_QUIT, whose code is saved to be posted again below; a negative value is an error
        // and simply ends the loop.
        if (got <= 0) {
            quit = got == 0;
            quitCode = (int)m.wParam;
            break;
        }
        // Mouse and key messages stop here and do not reach a window while the menu is open.
        // Everything else, such as painting and timers, is dispatched so that the program keeps
        // working.
        if ((m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONDBLCLK) ||
            (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
            loopMouse(m);
        } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            // Creates the WM_CHAR or WM_SYSCHAR from which loopChar picks the mnemonic.
            TranslateMessage(&m);
            loopKey((UINT)m.wParam);
        } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
            loopChar((int)m.wParam);
        } else if (m.message != WM_KEYUP && m.message != WM_SYSKEYUP) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    chosen = loop.done;
    // Needs gLoop to be this loop still, so it runs before the outer value is restored.
    closeFrom(0);
    loop.barSel = -1;
    gLoop = outer;
    gGrabbed = HWND();
    winBackend()->grabInput(HWND());  // an outer loop grabs again at its next look
    // Redraws the bar now that no title is selected, which removes the highlight.
    if (loop.bar && !loop.sysMenu && IsWindow(owner)) DrawMenuBar(owner);
    if (loop.notify && IsWindow(owner)) SendMessageA(owner, WM_EXITMENULOOP, loop.bar ? FALSE : TRUE, 0);
    // The loop swallowed WM_QUIT; posting it again lets the program's own message loop end as
    // well.
    if (quit) PostQuitMessage(quitCode);
    // A quit, an error or a destroyed owner leaves done false and gives 0, and so does a cancelled
    // menu, whose chosen is 0. A menu item with id 0 therefore cannot be reported.
    return chosen ? loop.chosen : 0;
}

// Posts rather than sends, so the command is handled once the owner reads its queue again, after
// the menu loop is over.
void deliverChoice(const MenuLoop &loop, UINT cmd)
{
    if (!cmd || !IsWindow(loop.owner)) return;
    if (loop.chosenIsSys) PostMessageA(loop.owner, WM_SYSCOMMAND, cmd, 0);
    else PostMessageA(loop.owner, WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
}

// The mnemonics must stay distinct, as loopChar takes the first match: Minimize uses 'n' and
// Maximize 'x' because Move already has 'm'.
HMENU createSystemMenu()
{
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return m;
}

}  // namespace

// ---- Internal interface ----------------------------------------------------------------------

int winMenuBarHeight(const WindowRec *w)
{
    // Just a top-level window's id holds a menu handle, hence the test before id is looked up. A
    // handle whose menu was destroyed also gives height 0.
    if (!w || !winIsTopLevel(w) || w->id == 0) return 0;
    return findMenu(HMENU((uint32_t)w->id)) ? MENU_BAR_HEIGHT : 0;
}

void winDrawMenuBar(WindowRec *w, int left, int top, int right)
{
    if (!w || !w->surface || !winMenuBarHeight(w)) return;
    RECT clip{left, top, right, top + MENU_BAR_HEIGHT};
    HDC dc = gdiCreateSurfaceDC(w->surface, POINT{0, 0}, &clip);
    if (!dc) return;
    fillRect(dc, clip, GetSysColor(COLOR_MENU));
    HMENU menu((uint32_t)w->id);
    MenuRec *m = findMenu(menu);
    std::vector<RECT> rs = barLayout(w);
    // A title is highlighted when the running loop belongs to this window; otherwise the item set
    // by HiliteMenuItem is used, if there is one.
    int sel = gLoop && gLoop->owner == w->self && !gLoop->sysMenu ? gLoop->barSel : -1;
    if (sel < 0 && gHiliteBar >= 0) sel = gHiliteBar;
    HGDIOBJ old = SelectObject(dc, menuFont());
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; m && i < m->items.size() && i < rs.size(); i++) {
        RECT r = rs[i];
        bool selected = (int)i == sel;
        if (selected) fillRect(dc, r, GetSysColor(COLOR_HIGHLIGHT));
        bool grey = (m->items[i].flags & (MF_GRAYED | MF_DISABLED)) != 0;
        drawMenuText(dc, m->items[i].text, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER, grey, selected);
    }
    SelectObject(dc, old);
    gdiDeleteSurfaceDC(dc);
}

// True for the whole strip between the side frames, including the empty part to the right of the
// last title, where barHit finds nothing.
bool winMenuBarHitTest(const WindowRec *w, POINT winPt)
{
    if (!winMenuBarHeight(w)) return false;
    int top = w->clientOff.top - MENU_BAR_HEIGHT;
    if (w->exStyle & WS_EX_CLIENTEDGE) top -= 2;
    if (w->exStyle & WS_EX_STATICEDGE) top -= 1;
    return winPt.y >= top && winPt.y < top + MENU_BAR_HEIGHT && winPt.x >= w->clientOff.left &&
           winPt.x < w->rect.right - w->rect.left - w->clientOff.right;
}

// A menu still attached to a top-level window is destroyed with it, as in Win32. To keep the menu,
// detach it first with SetMenu. For other windows id is not a menu handle, which is why topLevel
// is asked.
void winMenuWindowDestroyed(HWND hwnd, LONG_PTR id, bool topLevel)
{
    if (topLevel && id) {
        HMENU m((uint32_t)id);
        if (findMenu(m)) DestroyMenu(m);
    }
    for (size_t i = 0; i < gSysMenus.size(); i++)
        if (gSysMenus[i].hwnd == hwnd) {
            DestroyMenu(gSysMenus[i].menu);
            gSysMenus.erase(gSysMenus.begin() + (long)i);
            break;
        }
}

bool winMenuCommandEnabled(HWND hwnd, UINT cmd, bool *isMenuItem)
{
    *isMenuItem = false;
    HMENU bar = GetMenu(hwnd);
    // Without a bar, or with a command the bar does not contain, nothing speaks against the
    // command: the result is true and isMenuItem stays false.
    if (!bar) return true;
    HMENU where;
    size_t idx;
    if (!locate(bar, cmd, MF_BYCOMMAND, &where, &idx)) return true;
    *isMenuItem = true;
    MenuItemRec *it = itemAt(where, idx);
    return it && !(it->flags & (MF_GRAYED | MF_DISABLED));
}

// Runs the loop for a window's bar in one of three ways: by a mnemonic, with the popup of
// startItem open, or with just the first title highlighted when startItem is negative. Does
// nothing without a bar or while another loop runs.
void winMenuBarLoop(HWND hwnd, int startItem, bool keyboard, int mnemonic)
{
    HWND top = winTopLevelOf(hwnd);
    HMENU bar = GetMenu(top);
    if (!bar || gLoop) return;
    if (mnemonic) {
        MenuRec *m = findMenu(bar);
        bool any = false;
        // Checked before the loop starts, so that an unmatched key just beeps and the owner sees
        // no enter and exit messages.
        for (const MenuItemRec &it : m->items) any |= mnemonicOf(it.text) == tolower(mnemonic);
        if (!any) {
            MessageBeep(0);
            return;
        }
    }
    MenuLoop loop;
    loop.owner = top;
    loop.bar = bar;
    UINT cmd = runLoop(loop, [&] {
        if (mnemonic) {
            loopChar(mnemonic);
        } else if (startItem >= 0) {
            openBarItem(startItem, keyboard);
        } else {
            gLoop->barSel = 0;
            redrawBar();
        }
    });
    deliverChoice(loop, cmd);
}

// ---- Resources -------------------------------------------------------------------------------

void winRegisterMenu(HINSTANCE instance, const MenuTable *table)
{
    if (!table) return;
    // Registering the same table twice for an instance has no effect. The pointer is kept, not a
    // copy, so the table must outlive its use.
    for (const MenuRegistration &r : gMenuTables)
        if (r.instance == instance && r.table == table) return;
    gMenuTables.push_back(MenuRegistration{instance, table});
}

const MenuTable *winFindMenu(HINSTANCE instance, LPCSTR name)
{
    if (!name) return nullptr;
    int id = -1;
    // A small integer in the pointer and the text "#123" both search by id; other text searches by
    // name, ignoring case.
    if (IS_INTRESOURCE(name)) id = (int)(uintptr_t)name;
    else if (name[0] == '#' && isdigit((unsigned char)name[1])) id = atoi(name + 1);
    // Runs backwards, so when two tables of an instance share a name or id the one registered last
    // wins.
    for (auto it = gMenuTables.rbegin(); it != gMenuTables.rend(); ++it) {
        if (it->instance != instance) continue;
        const MenuTable *t = it->table;
        // Id 0 marks a table known by name alone, so it does not match a search by id.
        if (id >= 0 ? (t->id == id && id != 0) : (t->name && strcasecmp(t->name, name) == 0)) return t;
    }
    return nullptr;
}

HMENU LoadMenuIndirectA(const MenuTable *table)
{
    if (!table) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return HMENU();
    }
    // Each call builds a new menu that belongs to the caller until it is attached to a window or
    // to another menu.
    return buildFromTable(table->items, false, 0);
}

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name)
{
    const MenuTable *t = winFindMenu(instance, name);
    if (!t) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return HMENU();
    }
    return LoadMenuIndirectA(t);
}

// ---- Menus and items -------------------------------------------------------------------------

HMENU CreateMenu() { return newMenu(false); }
HMENU CreatePopupMenu() { return newMenu(true); }
BOOL IsMenu(HMENU menu) { return findMenu(menu) != nullptr; }

// Destroys the menu and the submenus it holds.
BOOL DestroyMenu(HMENU menu)
{
    MenuRec *m = findMenu(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The submenus are noted first because the items are cleared before the recursion. Marking
    // this menu dead beforehand ends the recursion if a submenu refers back to it, and the
    // findMenu test skips one listed twice.
    std::vector<HMENU> subs;
    for (const MenuItemRec &it : m->items)
        if (it.popup) subs.push_back(it.popup);
    m->live = false;
    m->items.clear();
    for (HMENU s : subs)
        if (findMenu(s)) DestroyMenu(s);
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    // A position beyond the end makes InsertMenuA append.
    return InsertMenuA(menu, 0xFFFFFFFFu, flags | MF_BYPOSITION, idOrPopup, text);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    MenuRec *m = findMenu(menu);
    if (!m || !validNewItem(flags, idOrPopup)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    HMENU where = menu;
    size_t idx = m->items.size();
    // By position the item goes before that index. By command it goes before the item found, which
    // may sit in a submenu; "where" then names that submenu.
    if (flags & MF_BYPOSITION) {
        if (position < m->items.size()) idx = position;
    } else if (!locate(menu, position, flags, &where, &idx)) {
        where = menu;
        idx = m->items.size();  // an unknown command appends, as Win32 does
    }
    MenuItemRec it = makeItem(flags, idOrPopup, text);
    MenuRec *target = findMenu(where);
    target->items.insert(target->items.begin() + (long)idx, it);
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, position, flags, &where, &idx) || !validNewItem(flags, idOrPopup)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    MenuItemRec *it = itemAt(where, idx);
    // Read before the entry is overwritten, since the old submenu is destroyed afterwards unless
    // the new entry uses the same one.
    HMENU oldPopup = it->popup;
    *it = makeItem(flags, idOrPopup, text);
    if (oldPopup && oldPopup != it->popup && findMenu(oldPopup)) DestroyMenu(oldPopup);
    return TRUE;
}

// Shared by DeleteMenu, which also destroys the submenu of the item, and RemoveMenu, which leaves
// it alive for the caller to reuse or destroy.
static BOOL removeItem(HMENU menu, UINT position, UINT flags, bool destroy)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, position, flags, &where, &idx)) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    MenuRec *m = findMenu(where);
    // Copied out first, because erase invalidates the entry.
    HMENU popup = m->items[idx].popup;
    m->items.erase(m->items.begin() + (long)idx);
    if (destroy && popup && findMenu(popup)) DestroyMenu(popup);
    return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return removeItem(menu, position, flags, false); }

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, item, flags, &where, &idx)) return (BOOL)-1;
    MenuItemRec *it = itemAt(where, idx);
    // The former state is returned; -1 above means there was no such item. Flags with neither bit
    // set enable the item.
    UINT prev = it->flags & (MF_GRAYED | MF_DISABLED);
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return (BOOL)prev;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, item, flags, &where, &idx)) return (DWORD)-1;
    MenuItemRec *it = itemAt(where, idx);
    DWORD prev = it->flags & MF_CHECKED;
    // Flags without MF_CHECKED clear the mark; as above, the former state is returned.
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return prev;
}

// Marks one item of a range and clears the others: with first 0, last 2 and check 1, items 0 and 2
// lose their mark and 1 gets it. If check is outside the range all marks are cleared and the
// result is FALSE. Submenus are not searched.
BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags)
{
    MenuRec *m = findMenu(menu);
    if (!m) return FALSE;
    bool found = false;
    if (flags & MF_BYPOSITION) {
        if (first > last || last >= m->items.size()) return FALSE;
        for (UINT i = first; i <= last; i++) {
            MenuItemRec &it = m->items[i];
            bool on = i == check;
            it.flags = on ? (it.flags | MF_CHECKED) : (it.flags & ~MF_CHECKED);
            found |= on;
        }
        return found;
    }
    for (MenuItemRec &it : m->items) {
        if (it.popup || (it.flags & MF_SEPARATOR) || it.id < first || it.id > last) continue;
        bool on = it.id == check;
        it.flags = on ? (it.flags | MF_CHECKED) : (it.flags & ~MF_CHECKED);
        found |= on;
    }
    return found;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, item, flags, &where, &idx)) return NO_ITEM;
    MenuItemRec *it = itemAt(where, idx);
    UINT state = it->flags & ~MF_POPUP;
    if (it->popup) {
        MenuRec *sub = findMenu(it->popup);
        // For a popup the number of its items goes above the low byte that holds the flags: three
        // items and MF_POPUP alone give 0x310.
        return ((UINT)(sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF);
    }
    if (gLoop) {
        // The highlight of an open popup lives in the loop, not in the item's flags, so it is
        // added here.
        for (const Level &l : gLoop->levels)
            if (l.menu == where && l.sel == (int)idx) state |= MF_HILITE;
    }
    return state;
}

int GetMenuItemCount(HMENU menu)
{
    MenuRec *m = findMenu(menu);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return (int)m->items.size();
}

// A separator gives 0, while a popup entry or a bad position gives NO_ITEM.
UINT GetMenuItemID(HMENU menu, int position)
{
    MenuItemRec *it = position >= 0 ? itemAt(menu, (size_t)position) : nullptr;
    if (!it || it->popup) return NO_ITEM;
    return (it->flags & MF_SEPARATOR) ? 0 : it->id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    MenuItemRec *it = position >= 0 ? itemAt(menu, (size_t)position) : nullptr;
    // Checks that the submenu still exists, as it may have been destroyed on its own while the
    // entry stayed.
    return it && findMenu(it->popup) ? it->popup : HMENU();
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, item, flags, &where, &idx)) {
        if (buffer && max > 0) buffer[0] = 0;
        return 0;
    }
    const std::string &s = itemAt(where, idx)->text;
    // Without a buffer the full length is returned, not counting the terminator, so a caller can
    // size its buffer.
    if (!buffer || max <= 0) return (int)s.size();
    // Cuts the text to leave room for the terminator: "Open" with max 3 gives "Op" and returns 2.
    // The '&' and the tab part are copied as stored.
    int n = std::min((int)s.size(), max - 1);
    memcpy(buffer, s.data(), (size_t)n);
    buffer[n] = 0;
    return n;
}

BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT flags)
{
    HMENU where;
    size_t idx;
    if (!locate(menu, item, flags, &where, &idx)) return FALSE;
    MenuItemRec *it = itemAt(where, idx);
    it->flags = (flags & MF_HILITE) ? (it->flags | MF_HILITE) : (it->flags & ~MF_HILITE);
    // An item inside a submenu changes just its flag; a title of the window's own bar is also
    // drawn pressed until it is unhighlighted.
    if (where == GetMenu(hwnd)) {
        gHiliteBar = (flags & MF_HILITE) ? (int)idx : -1;
        DrawMenuBar(hwnd);
    }
    return TRUE;
}

// ---- Windows ---------------------------------------------------------------------------------

HMENU GetMenu(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !winIsTopLevel(w)) return HMENU();
    HMENU m((uint32_t)w->id);
    // A destroyed menu is reported as none, even though the window's id still holds its handle.
    return findMenu(m) ? m : HMENU();
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !winIsTopLevel(w)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null menu is allowed and takes the bar away.
    if (menu && !findMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The previous menu is not destroyed; from here on it belongs to the caller again.
    w->id = (LONG_PTR)menu.id;
    winUpdateNonClient(hwnd, true);
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd)
{
    WindowRec *w = winFind(hwnd);
    if (!w || !winIsTopLevel(w)) return FALSE;
    winUpdateNonClient(hwnd, true);
    winMarkChanged(hwnd);
    return TRUE;
}

// Builds the window's system menu on the first request and returns the same one afterwards, so
// changes made to it last. With revert it is destroyed and null is returned; the next plain call
// then starts from the standard entries.
HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    if (!IsWindow(hwnd)) return HMENU();
    for (size_t i = 0; i < gSysMenus.size(); i++) {
        if (gSysMenus[i].hwnd != hwnd) continue;
        if (revert) {
            DestroyMenu(gSysMenus[i].menu);
            gSysMenus.erase(gSysMenus.begin() + (long)i);
            return HMENU();
        }
        return gSysMenus[i].menu;
    }
    if (revert) return HMENU();
    HMENU m = createSystemMenu();
    gSysMenus.push_back(SysMenuRec{hwnd, m});
    return m;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *)
{
    if (!findMenu(menu) || !IsWindow(owner)) {
        SetLastError(!IsWindow(owner) ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (gLoop) return FALSE;  // one menu loop at a time
    MenuLoop loop;
    loop.owner = owner;
    loop.notify = !(flags & TPM_NONOTIFY);
    // A menu obtained from GetSystemMenu must report its choice as WM_SYSCOMMAND, so it is
    // recognised here by its handle.
    for (const SysMenuRec &s : gSysMenus)
        if (s.menu == menu) loop.sysMenu = true;
    int w, h;
    popupLayout(menu, &w, &h);
    // Turns the given point into the top-left corner that openPopup expects: a popup 150 wide
    // centred on x = 400 starts at 325. This uses the size before WM_INITMENUPOPUP; openPopup
    // measures again.
    if (flags & TPM_RIGHTALIGN) x -= w;
    else if (flags & TPM_CENTERALIGN) x -= w / 2;
    if (flags & TPM_BOTTOMALIGN) y -= h;
    else if (flags & TPM_VCENTERALIGN) y -= h / 2;
    UINT cmd = runLoop(loop, [&] { openPopup(menu, POINT{x, y}, 0, loop.sysMenu); });
    // With TPM_RETURNCMD the command is returned, 0 if cancelled, and nothing is posted. Otherwise
    // the result is TRUE even when the user chose nothing.
    if (flags & TPM_RETURNCMD) return (BOOL)cmd;
    deliverChoice(loop, cmd);
    return TRUE;
}

void winMenuBarClick(HWND hwnd, POINT screen)
{
    HWND top = winTopLevelOf(hwnd);
    // A click on the bar beside the titles gives -1 and starts no loop.
    int item = barHit(top, screen);
    if (item >= 0) winMenuBarLoop(top, item, false, 0);
}
