// Menus on the window model: tables per module instance, item state by command id and by
// position, insertion and removal, the menu bar in the non-client area, the system menu, and
// the menu loop from the keyboard and the mouse (headless, through the test driver).
#include "platform/win/menu.h"

#include "platform/gdi/gdi.h"
#include "platform/testing/testdriver_gtest.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const HINSTANCE INST = HINSTANCE(0x7300u);

enum : UINT {
    CMD_OPEN = 101,
    CMD_SAVE = 102,
    CMD_EXIT = 103,
    CMD_GRID = 201,
    CMD_ZOOM_IN = 211,
    CMD_ZOOM_OUT = 212,
    CMD_ABOUT = 301,
};

const MenuTable MAIN_MENU{"MainMenu",
                          500,
                          {
                              {"&File",
                               0,
                               0,
                               {
                                   {"&Open...\tCtrl+O", CMD_OPEN},
                                   {"&Save", CMD_SAVE, MF_GRAYED},
                                   {nullptr},
                                   {"E&xit", CMD_EXIT},
                               }},
                              {"&View",
                               0,
                               0,
                               {
                                   {"&Grid", CMD_GRID, MF_CHECKED},
                                   {"&Zoom", 0, 0, {{"Zoom &In", CMD_ZOOM_IN}, {"Zoom &Out", CMD_ZOOM_OUT}}},
                               }},
                              {"&Help", 0, 0, {{"&About", CMD_ABOUT}}},
                          }};

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> gSeen;

LRESULT menuTestProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND || m == WM_INITMENU || m == WM_INITMENUPOPUP || m == WM_SIZE ||
        m == WM_ENTERMENULOOP || m == WM_EXITMENULOOP || (m == WM_SYSCOMMAND && (w & 0xFFF0) < 0xF000))
        gSeen.push_back(Seen{m, w, l});
    return DefWindowProcA(h, m, w, l);
}

std::vector<WPARAM> commands()
{
    std::vector<WPARAM> out;
    for (const Seen &s : gSeen)
        if (s.msg == WM_COMMAND) out.push_back(LOWORD(s.wParam));
    return out;
}

int countOf(UINT msg)
{
    int n = 0;
    for (const Seen &s : gSeen) n += s.msg == msg;
    return n;
}

class MenuTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = menuTestProc;
            wc.lpszClassName = "MenuTestWnd";
            ASSERT_NE(RegisterClassA(&wc), 0);
            registered = true;
        }
        winRegisterMenu(INST, &MAIN_MENU);
        gSeen.clear();
    }
    HWND makeWindow(HMENU menu)
    {
        HWND h = CreateWindowExA(0, "MenuTestWnd", "Menus", WS_OVERLAPPEDWINDOW, 50, 50, 400, 300, HWND(),
                                 menu, INST, nullptr);
        ShowWindow(h, SW_SHOW);
        tdRunUntilIdle();
        gSeen.clear();
        return h;
    }
};

std::string menuString(HMENU m, UINT item, UINT flags)
{
    char buf[64];
    int n = GetMenuStringA(m, item, buf, sizeof buf, flags);
    EXPECT_EQ(n, (int)strlen(buf));
    return buf;
}

TEST_F(MenuTest, TableIsFoundByNameIdAndNumberText)
{
    for (LPCSTR name : {(LPCSTR) "mainmenu", (LPCSTR)MAKEINTRESOURCEA(500), (LPCSTR) "#500"}) {
        HMENU m = LoadMenuA(INST, name);
        ASSERT_TRUE(IsMenu(m));
        EXPECT_EQ(GetMenuItemCount(m), 3);
        DestroyMenu(m);
    }
    EXPECT_FALSE(IsMenu(LoadMenuA(INST, MAKEINTRESOURCEA(501))));
    EXPECT_FALSE(IsMenu(LoadMenuA(HINSTANCE(0x7301u), "MainMenu")));  // another module's table
}

TEST_F(MenuTest, StructureByPosition)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HMENU file = GetSubMenu(m, 0);
    ASSERT_TRUE(IsMenu(file));
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), CMD_OPEN);
    EXPECT_EQ(GetMenuItemID(file, 2), 0u);           // separator
    EXPECT_EQ(GetMenuItemID(m, 0), 0xFFFFFFFFu);     // a popup has no command
    EXPECT_EQ(GetMenuItemID(file, 4), 0xFFFFFFFFu);  // past the end
    EXPECT_FALSE(GetSubMenu(file, 0));
    EXPECT_EQ(menuString(file, 0, MF_BYPOSITION), "&Open...\tCtrl+O");
    EXPECT_EQ(menuString(m, CMD_ZOOM_OUT, MF_BYCOMMAND), "Zoom &Out");  // found in a nested popup
    EXPECT_EQ(menuString(m, 1, MF_BYPOSITION), "&View");
    EXPECT_EQ(GetMenuStringA(m, 999, nullptr, 0, MF_BYCOMMAND), 0);
    char small[4];
    EXPECT_EQ(GetMenuStringA(file, CMD_EXIT, small, sizeof small, MF_BYCOMMAND), 3);
    EXPECT_STREQ(small, "E&x");
    // A popup's state: its flags in the low byte, its item count in the high byte.
    HMENU view = GetSubMenu(m, 1);
    EXPECT_EQ(GetMenuState(view, 1, MF_BYPOSITION), (2u << 8) | MF_POPUP);
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR, (UINT)MF_SEPARATOR);
    DestroyMenu(m);
    EXPECT_FALSE(IsMenu(file));  // popups go with their menu
    EXPECT_FALSE(IsMenu(view));
}

struct StateCase {
    const char *what;
    UINT item;
    UINT by;
};

TEST_F(MenuTest, EnableAndCheckByCommandAndByPosition)
{
    // The File menu's Save item (position 1, command 102) through both ways of naming it.
    for (StateCase c :
         {StateCase{"by command", CMD_SAVE, MF_BYCOMMAND}, StateCase{"by position", 1, MF_BYPOSITION}}) {
        SCOPED_TRACE(c.what);
        HMENU m = LoadMenuA(INST, "MainMenu");
        HMENU menu = c.by == MF_BYCOMMAND ? m : GetSubMenu(m, 0);
        EXPECT_EQ(EnableMenuItem(menu, c.item, c.by | MF_ENABLED), (BOOL)MF_GRAYED);
        EXPECT_EQ(GetMenuState(menu, c.item, c.by) & (MF_GRAYED | MF_DISABLED), 0u);
        EXPECT_EQ(EnableMenuItem(menu, c.item, c.by | MF_DISABLED), (BOOL)MF_ENABLED);
        EXPECT_EQ(GetMenuState(menu, c.item, c.by) & (MF_GRAYED | MF_DISABLED), (UINT)MF_DISABLED);
        EXPECT_EQ(CheckMenuItem(menu, c.item, c.by | MF_CHECKED), (DWORD)MF_UNCHECKED);
        EXPECT_EQ(CheckMenuItem(menu, c.item, c.by | MF_UNCHECKED), (DWORD)MF_CHECKED);
        EXPECT_EQ(GetMenuState(menu, c.item, c.by) & MF_CHECKED, 0u);
        // Other items are untouched.
        EXPECT_EQ(GetMenuState(m, CMD_OPEN, MF_BYCOMMAND), (UINT)MF_STRING);
        EXPECT_EQ(GetMenuState(m, CMD_GRID, MF_BYCOMMAND), (UINT)MF_CHECKED);
        DestroyMenu(m);
    }
}

TEST_F(MenuTest, MissingItemsAnswerMinusOneAndChangeNothing)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    EXPECT_EQ(EnableMenuItem(m, 999, MF_BYCOMMAND | MF_GRAYED), (BOOL)-1);
    EXPECT_EQ(CheckMenuItem(m, 999, MF_BYCOMMAND | MF_CHECKED), (DWORD)-1);
    EXPECT_EQ(GetMenuState(m, 3, MF_BYPOSITION), 0xFFFFFFFFu);
    EXPECT_FALSE(DeleteMenu(m, 999, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(m), 3);
    EXPECT_EQ(GetMenuItemCount(HMENU(0x00B0FFFFu)), -1);  // not a live menu
    DestroyMenu(m);
    EXPECT_FALSE(DestroyMenu(m));
}

TEST_F(MenuTest, InsertAppendDeleteRemove)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HMENU file = GetSubMenu(m, 0);
    // Inserting by command goes before that item, inside the popup that holds it.
    ASSERT_TRUE(InsertMenuA(m, CMD_EXIT, MF_BYCOMMAND | MF_STRING, 150, "&Print"));
    EXPECT_EQ(GetMenuItemCount(file), 5);
    EXPECT_EQ(GetMenuItemID(file, 3), 150u);
    EXPECT_EQ(GetMenuItemID(file, 4), CMD_EXIT);
    ASSERT_TRUE(InsertMenuA(file, 0, MF_BYPOSITION | MF_GRAYED, 151, "&New"));
    EXPECT_EQ(GetMenuItemID(file, 0), 151u);
    EXPECT_EQ(GetMenuState(file, 0, MF_BYPOSITION), (UINT)MF_GRAYED);
    ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING | MF_CHECKED, 152, "&Recent"));
    EXPECT_EQ(GetMenuItemCount(file), 8);
    EXPECT_EQ(GetMenuItemID(file, 7), 152u);
    // A popup can be added, and only a live menu as a popup.
    HMENU extra = CreatePopupMenu();
    AppendMenuA(extra, MF_STRING, 160, "&One");
    ASSERT_TRUE(AppendMenuA(m, MF_POPUP, (UINT_PTR)extra.id, "&Tools"));
    EXPECT_EQ(GetSubMenu(m, 3), extra);
    EXPECT_FALSE(AppendMenuA(m, MF_POPUP, 0x00B0FFF0u, "&Bad"));
    EXPECT_EQ(GetMenuItemCount(m), 4);
    // RemoveMenu keeps the popup alive, DeleteMenu destroys it.
    ASSERT_TRUE(RemoveMenu(m, 3, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(extra));
    EXPECT_EQ(GetMenuItemCount(m), 3);
    HMENU help = GetSubMenu(m, 2);
    ASSERT_TRUE(DeleteMenu(m, 2, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(help));
    ASSERT_TRUE(DeleteMenu(m, CMD_ZOOM_IN, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetSubMenu(m, 1), 1)), 1);
    // ModifyMenu replaces text, id and flags.
    ASSERT_TRUE(ModifyMenuA(m, CMD_OPEN, MF_BYCOMMAND | MF_GRAYED, 170, "&Load"));
    EXPECT_EQ(GetMenuItemID(file, 1), 170u);
    EXPECT_EQ(menuString(file, 1, MF_BYPOSITION), "&Load");
    EXPECT_EQ(GetMenuState(m, 170, MF_BYCOMMAND), (UINT)MF_GRAYED);
    DestroyMenu(m);
    DestroyMenu(extra);
}

TEST_F(MenuTest, RadioItemsCheckOneOfARange)
{
    HMENU m = CreatePopupMenu();
    for (UINT id = 10; id <= 13; id++) AppendMenuA(m, MF_STRING | MF_CHECKED, id, "x");
    EXPECT_TRUE(CheckMenuRadioItem(m, 11, 13, 12, MF_BYCOMMAND));
    std::vector<UINT> checked;
    for (UINT id = 10; id <= 13; id++) checked.push_back(GetMenuState(m, id, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(checked, (std::vector<UINT>{MF_CHECKED, 0, MF_CHECKED, 0}));
    EXPECT_TRUE(CheckMenuRadioItem(m, 0, 1, 0, MF_BYPOSITION));
    EXPECT_EQ(GetMenuState(m, 1, MF_BYPOSITION) & MF_CHECKED, 0u);
    EXPECT_FALSE(CheckMenuRadioItem(m, 2, 9, 2, MF_BYPOSITION));  // range past the end
    DestroyMenu(m);
}

TEST_F(MenuTest, MenuBarTakesItsRowFromTheClientArea)
{
    HWND h = makeWindow(HMENU());
    RECT before;
    GetClientRect(h, &before);
    HMENU m = LoadMenuA(INST, "MainMenu");
    ASSERT_TRUE(SetMenu(h, m));
    EXPECT_EQ(GetMenu(h), m);
    RECT after;
    GetClientRect(h, &after);
    EXPECT_EQ(after.bottom, before.bottom - GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(countOf(WM_SIZE), 1);
    // The client origin moved down by the bar.
    POINT o{0, 0};
    ClientToScreen(h, &o);
    RECT wr;
    GetWindowRect(h, &wr);
    EXPECT_EQ(o.y - wr.top, GetSystemMetrics(SM_CYMENU));
    RECT adj{0, 0, 100, 100};
    AdjustWindowRect(&adj, WS_POPUP, TRUE);
    EXPECT_EQ(adj.top, -GetSystemMetrics(SM_CYMENU));
    // Removing the bar gives the row back; the menu itself stays.
    ASSERT_TRUE(SetMenu(h, HMENU()));
    GetClientRect(h, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_TRUE(IsMenu(m));
    EXPECT_FALSE(SetMenu(h, HMENU(0x00B0FFF0u)));
    // A window destroys its menu bar with itself.
    SetMenu(h, m);
    DestroyWindow(h);
    EXPECT_FALSE(IsMenu(m));
}

TEST_F(MenuTest, ClassMenuIsLoadedForTopLevelWindows)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = menuTestProc;
        wc.hInstance = INST;
        wc.lpszClassName = "MenuTestClassMenu";
        wc.lpszMenuName = "MainMenu";
        ASSERT_NE(RegisterClassA(&wc), 0);
        registered = true;
    }
    HWND h = CreateWindowExA(0, "MenuTestClassMenu", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, HWND(), HMENU(),
                             INST, nullptr);
    HMENU m = GetMenu(h);
    ASSERT_TRUE(IsMenu(m));
    EXPECT_EQ(GetMenuItemCount(m), 3);
    RECT c;
    GetClientRect(h, &c);
    EXPECT_EQ(c.bottom, 100 - GetSystemMetrics(SM_CYMENU));
    DestroyWindow(h);
}

TEST_F(MenuTest, SystemMenuIsAPerWindowCopy)
{
    HWND h = makeWindow(HMENU());
    HMENU s = GetSystemMenu(h, FALSE);
    ASSERT_TRUE(IsMenu(s));
    EXPECT_EQ(GetSystemMenu(h, FALSE), s);
    int n = GetMenuItemCount(s);
    EXPECT_GE(n, 2);
    EXPECT_NE(GetMenuState(s, SC_CLOSE, MF_BYCOMMAND), 0xFFFFFFFFu);
    ASSERT_TRUE(AppendMenuA(s, MF_STRING, 0x0110, "&About..."));
    EXPECT_EQ(GetMenuItemCount(s), n + 1);
    EXPECT_FALSE(GetSystemMenu(h, TRUE));  // revert drops the copy
    EXPECT_FALSE(IsMenu(s));
    HMENU again = GetSystemMenu(h, FALSE);
    EXPECT_EQ(GetMenuItemCount(again), n);
    DestroyWindow(h);
    EXPECT_FALSE(IsMenu(again));
}

// ---- The menu loop ---------------------------------------------------------------------------

TEST_F(MenuTest, AltMnemonicOpensAPopupAndArrowsAndEnterChoose)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    // Alt+F opens File (Open is selected); Down moves to Save (greyed), Down skips the
    // separator to Exit; Enter chooses Exit.
    tdKeyPress('F', {VK_MENU});
    tdKeyPress(VK_DOWN);
    tdKeyPress(VK_DOWN);
    tdKeyPress(VK_RETURN);
    tdRunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{CMD_EXIT});
    ASSERT_GE(countOf(WM_INITMENUPOPUP), 1);
    const Seen *popup = nullptr;
    for (const Seen &s : gSeen)
        if (s.msg == WM_INITMENUPOPUP) popup = &s;
    EXPECT_EQ((uint32_t)popup->wParam, GetSubMenu(m, 0).id);
    EXPECT_EQ(LOWORD(popup->lParam), 0);
    EXPECT_EQ(countOf(WM_INITMENU), 1);
    EXPECT_EQ(countOf(WM_ENTERMENULOOP), 1);
    EXPECT_EQ(countOf(WM_EXITMENULOOP), 1);
    EXPECT_FALSE(FindWindowA("#32768", nullptr));  // the popup is gone
    DestroyWindow(h);
}

TEST_F(MenuTest, GreyedItemsAreNotChosen)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    tdKeyPress('F', {VK_MENU});
    tdKeyPress('S');      // Save: greyed
    tdKeyPress(VK_DOWN);  // past the separator to Exit
    tdKeyPress(VK_RETURN);
    tdRunUntilIdle();
    // Save could not be chosen; the loop went on and Enter chose the item after it.
    EXPECT_EQ(commands(), std::vector<WPARAM>{CMD_EXIT});
    DestroyWindow(h);
}

TEST_F(MenuTest, EscapeClosesLevelByLevel)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    tdKeyPress('V', {VK_MENU});
    tdKeyPress(VK_DOWN);    // Zoom
    tdKeyPress(VK_RIGHT);   // opens Zoom
    tdKeyPress(VK_ESCAPE);  // closes Zoom
    tdKeyPress(VK_ESCAPE);  // closes View, the title stays selected
    tdKeyPress(VK_RIGHT);   // to Help (not opened)
    tdKeyPress(VK_RETURN);  // opens Help
    tdKeyPress(VK_RETURN);  // About
    tdRunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{CMD_ABOUT});
    DestroyWindow(h);
}

TEST_F(MenuTest, NestedPopupByArrowsAndMnemonic)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    tdKeyPress('V', {VK_MENU});
    tdKeyPress('Z');  // opens Zoom
    tdKeyPress('O');  // Zoom Out
    tdRunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{CMD_ZOOM_OUT});
    EXPECT_EQ(countOf(WM_INITMENUPOPUP), 2);
    DestroyWindow(h);
}

TEST_F(MenuTest, AltAloneThenArrowsAndF10)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    tdKeyPress(VK_MENU);    // the bar, first title selected
    tdKeyPress(VK_LEFT);    // wraps to Help
    tdKeyPress(VK_DOWN);    // opens it
    tdKeyPress(VK_RETURN);  // About
    tdKeyPress(VK_F10);
    tdKeyPress(VK_ESCAPE);  // nothing chosen the second time
    tdRunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{CMD_ABOUT});
    EXPECT_EQ(countOf(WM_ENTERMENULOOP), 2);
    DestroyWindow(h);
}

TEST_F(MenuTest, AltWithAnUnknownLetterBeeps)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    int beeps = tdBeepCount();
    tdKeyPress('Q', {VK_MENU});
    tdRunUntilIdle();
    EXPECT_EQ(tdBeepCount(), beeps + 1);
    EXPECT_EQ(countOf(WM_ENTERMENULOOP), 0);
    DestroyWindow(h);
}

TEST_F(MenuTest, MouseOnTheBarAndThePopup)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    // The bar is the row above the client area; its first title starts at the left edge.
    int barY = -GetSystemMetrics(SM_CYMENU) / 2;
    HWND seenPopup;
    tdWhenIdle([&] {
        seenPopup = FindWindowA("#32768", nullptr);
        ASSERT_TRUE(seenPopup);
        // The fourth row (Exit): two-pixel top margin, three rows of 18 minus the separator.
        RECT r;
        GetClientRect(seenPopup, &r);
        tdClick(seenPopup, 20, r.bottom - 2 - 9);
    });
    tdClick(h, 10, barY);
    tdRunUntilIdle();
    EXPECT_TRUE(seenPopup);
    EXPECT_EQ(commands(), std::vector<WPARAM>{CMD_EXIT});
    DestroyWindow(h);
}

TEST_F(MenuTest, PressOutsideCancels)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    tdWhenIdle([&] { tdClick(h, 300, 200); });
    tdClick(h, 10, -GetSystemMetrics(SM_CYMENU) / 2);
    tdRunUntilIdle();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(countOf(WM_EXITMENULOOP), 1);
    EXPECT_FALSE(FindWindowA("#32768", nullptr));
    DestroyWindow(h);
}

TEST_F(MenuTest, TrackPopupMenuReturnsOrPostsTheCommand)
{
    HWND h = makeWindow(HMENU());
    HMENU p = CreatePopupMenu();
    AppendMenuA(p, MF_STRING, 41, "&First");
    AppendMenuA(p, MF_STRING | MF_GRAYED, 42, "&Second");
    AppendMenuA(p, MF_STRING, 43, "&Third");
    // Nothing selected at first: Down selects the first item, Down Down the third.
    tdWhenIdle([] {
        tdKeyPress(VK_DOWN);
        tdKeyPress(VK_DOWN);
        tdKeyPress(VK_DOWN);
        tdKeyPress(VK_RETURN);
    });
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 100, 100, 0, h, nullptr), 43);
    tdRunUntilIdle();
    EXPECT_TRUE(commands().empty());  // returned, not sent
    tdWhenIdle([] { tdKeyPress(VK_ESCAPE); });
    EXPECT_EQ(TrackPopupMenu(p, TPM_RETURNCMD, 100, 100, 0, h, nullptr), 0);
    tdWhenIdle([] { tdKeyPress('F'); });
    EXPECT_TRUE(TrackPopupMenu(p, TPM_LEFTALIGN, 100, 100, 0, h, nullptr));
    tdRunUntilIdle();
    EXPECT_EQ(commands(), std::vector<WPARAM>{41});
    EXPECT_FALSE(TrackPopupMenu(p, 0, 0, 0, 0, HWND(), nullptr));
    DestroyMenu(p);
    DestroyWindow(h);
}

TEST_F(MenuTest, AcceleratorOfAGreyedItemSendsNoCommand)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'O', CMD_OPEN},
                    {FVIRTKEY | FCONTROL, 'S', CMD_SAVE},
                    {FVIRTKEY | FCONTROL, 'Q', 999}};
    HACCEL acc = CreateAcceleratorTableA(keys, 3);
    auto press = [&](UINT vk) {
        tdKeyDown(VK_CONTROL);
        tdKeyDown(vk);
        MSG msg;
        int taken = -1;
        while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
            if (msg.message == WM_KEYDOWN && msg.wParam == vk) taken = TranslateAcceleratorA(h, acc, &msg);
        }
        tdKeyUp(vk);
        tdKeyUp(VK_CONTROL);
        tdRunUntilIdle();
        return taken;
    };
    SetFocus(h);
    EXPECT_EQ(press('O'), 1);
    EXPECT_EQ(press('S'), 1);  // greyed Save: the key is taken, no command
    EXPECT_EQ(press('Q'), 1);  // not a menu item: the command goes as it is
    EXPECT_EQ(commands(), (std::vector<WPARAM>{CMD_OPEN, 999}));
    EXPECT_EQ(countOf(WM_INITMENU), 2);
    EnableMenuItem(m, CMD_SAVE, MF_ENABLED);
    EXPECT_EQ(press('S'), 1);
    EXPECT_EQ(commands().back(), (WPARAM)CMD_SAVE);
    DestroyAcceleratorTable(acc);
    DestroyWindow(h);
}

TEST_F(MenuTest, BarIsDrawnWithItsTitles)
{
    HMENU m = LoadMenuA(INST, "MainMenu");
    HWND h = makeWindow(m);
    // Black text pixels in the first title's cell (the first 28 pixels of the row).
    HDC dc = GetWindowDC(h);
    int dark = 0;
    for (int x = 0; x < 28; x++)
        for (int y = 0; y < GetSystemMetrics(SM_CYMENU); y++) dark += GetPixel(dc, x, y) == RGB(0, 0, 0);
    EXPECT_GT(dark, 5);
    // A greyed title is drawn without black text.
    EnableMenuItem(m, 0, MF_BYPOSITION | MF_GRAYED);
    DrawMenuBar(h);
    dark = 0;
    for (int x = 0; x < 28; x++)
        for (int y = 0; y < GetSystemMetrics(SM_CYMENU); y++) dark += GetPixel(dc, x, y) == RGB(0, 0, 0);
    EXPECT_EQ(dark, 0);
    ReleaseDC(h, dc);
    DestroyWindow(h);
}

}  // namespace
