// The controls' notifications in Win32's order, for edits, buttons, list boxes, combo boxes
// and scroll bars, with the focus rules (a click on a button moves the focus before its
// BN_CLICKED; Enter does not), and the controls' own state behind them.
#include "platform/gdi/gdi.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"
#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Drives a dialog with synthetic mouse and key input and checks which notifications its parent
// gets, in which order, and what the controls hold afterwards. The dialog procedure appends
// WM_COMMAND and WM_VSCROLL traffic to a file-wide log, and the fixture builds the dialog, gives
// it a known focus and empties the logs before a test body starts. Table-driven tests hand rows to
// one runner that resets, prepares, clears the log, acts and compares. Input has to be pumped
// through the dialog's message handling before the log or a control's state is read.
enum {
    IDC_EDIT = 201,
    IDC_EDIT2 = 202,
    IDC_PUSH = 203,
    IDC_CHECK = 204,
    IDC_RAD1 = 205,
    IDC_RAD2 = 206,
    IDC_LIST = 207,
    IDC_DROPLIST = 208,
    IDC_DROPDOWN = 209,
    IDC_SCROLL = 210,
    IDC_MULTI = 211,
    IDC_OWNER = 212,
    IDC_LABEL = 213,
    IDC_MULTI_PLAIN = 214,
};

// The template is registered and looked up under this same handle, so both calls in SetUp must use
// it.
const HINSTANCE INST = HINSTANCE(0x7300u);

// The order of the items is part of the tests. Tab goes from IDC_EDIT to IDC_EDIT2 because they
// are neighbours with WS_TABSTOP, and the radio group runs from the WS_GROUP on IDC_RAD1 to the
// next one, on IDC_LIST. Of the two multi-line edits only IDC_MULTI has ES_WANTRETURN. None of the
// lists has a sort style, so items keep the order in which they are added.
const DlgTemplate CTL_DLG{
    "CtlDlg",
    0,
    "Controls",
    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    0,
    260,
    200,
    {
        {WC_STATIC, IDC_LABEL, "Label", 7, 7, 40, 8, SS_LEFT},
        {WC_EDIT, IDC_EDIT, "", 50, 5, 80, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {WC_EDIT, IDC_EDIT2, "", 140, 5, 80, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {WC_BUTTON, IDC_PUSH, "Push", 7, 22, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDC_CHECK, "Check", 64, 24, 50, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {WC_BUTTON, IDC_RAD1, "One", 120, 24, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, IDC_RAD2, "Two", 165, 24, 40, 10, BS_AUTORADIOBUTTON},
        {WC_LISTBOX, IDC_LIST, nullptr, 7, 40, 80, 50,
         WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP | WS_GROUP},
        {WC_COMBOBOX, IDC_DROPLIST, nullptr, 95, 40, 70, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {WC_COMBOBOX, IDC_DROPDOWN, nullptr, 170, 40, 70, 60, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
        {WC_SCROLLBAR, IDC_SCROLL, nullptr, 240, 60, 10, 100, SBS_VERT},
        {WC_EDIT, IDC_MULTI, "", 7, 100, 100, 40,
         WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP},
        {WC_EDIT, IDC_MULTI_PLAIN, "", 115, 100, 100, 40, WS_BORDER | ES_MULTILINE | WS_TABSTOP},
        {WC_BUTTON, IDC_OWNER, "", 7, 150, 50, 14, BS_OWNERDRAW | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 140, 180, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
        {WC_BUTTON, IDCANCEL, "Cancel", 200, 180, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

// One log entry: a control id with its notification code, or for scrolling SCROLL_BASE plus the
// request with the position as code. The equality operator lets whole logs be compared as vectors.
struct Ev {
    int id;
    int code;
    bool operator==(const Ev &o) const { return id == o.id && code == o.code; }
};
// GoogleTest prints entries through this when a comparison fails; EN_CHANGE from IDC_EDIT shows as
// (201,768).
std::ostream &operator<<(std::ostream &os, const Ev &e) { return os << "(" << e.id << "," << e.code << ")"; }

// File-wide because the dialog procedure is a plain function with no pointer to the fixture.
std::vector<Ev> gEvents;
// The BM_GETSTATE answer of the sender, taken while its BN_CLICKED is being handled.
std::vector<LRESULT> gStateAtClick;
// The itemState of each WM_DRAWITEM for IDC_OWNER, oldest first, so back() is the latest paint.
std::vector<UINT> gDrawStates;
// While this is null the label keeps its default colours; only the test of static colours sets it.
HBRUSH gStaticBrush;
constexpr int SCROLL_BASE = 9000;  // scroll events are logged as (SCROLL_BASE + request, pos)

// Records what arrives and changes nothing in answer to it, so a test sees the controls' own
// behaviour. In particular a click on OK or Cancel is only logged and the dialog stays open.
INT_PTR ctlProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_INITDIALOG:
        // Index -1 appends, giving Alpha 0, Beta 1, Gamma 2, Delta 3; the search and selection
        // tests count on these indices.
        for (const char *s : {"Alpha", "Beta", "Gamma", "Delta"})
            SendDlgItemMessageA(d, IDC_LIST, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)s);
        // Both combo boxes hold Apple 0, apricot 1, Banana 2, berry 3. The mixed case is there for
        // the searches that ignore case.
        for (const char *s : {"Apple", "apricot", "Banana", "berry"}) {
            SendDlgItemMessageA(d, IDC_DROPLIST, CB_ADDSTRING, 0, (LPARAM)s);
            SendDlgItemMessageA(d, IDC_DROPDOWN, CB_ADDSTRING, 0, (LPARAM)s);
        }
        // With a range of 0 to 100 a thumb position reads as a percentage of the travel.
        SetScrollRange(GetDlgItem(d, IDC_SCROLL), SB_CTL, 0, 100, FALSE);
        // FALSE keeps the dialog manager from setting the initial focus; SetUp chooses it.
        return FALSE;
    case WM_COMMAND:
        gEvents.push_back({LOWORD(w), HIWORD(w)});
        // The query is sent from inside the notification, so it records the state the button has
        // at that moment, not the one after the click is over.
        if (HIWORD(w) == BN_CLICKED)
            gStateAtClick.push_back(SendMessageA(HWND((uint32_t)l), BM_GETSTATE, 0, 0));
        return TRUE;
    case WM_VSCROLL:
        // The position is the signed upper half of wParam, hence the SHORT cast. Requests other
        // than the thumb ones are expected to carry 0 there.
        gEvents.push_back({SCROLL_BASE + LOWORD(w), (SHORT)HIWORD(w)});
        return TRUE;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *di = (const DRAWITEMSTRUCT *)l;
        if (di->CtlType == ODT_BUTTON && di->CtlID == IDC_OWNER) gDrawStates.push_back(di->itemState);
        // Solid black differs from a normal button face, so one pixel shows that the parent did
        // the drawing.
        FillRect(di->hDC, &di->rcItem, (HBRUSH)GetStockObject(BLACK_BRUSH));
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        // Limited to the one label, so other statics and a null brush fall through to the default
        // colours.
        if (HWND((uint32_t)l) == GetDlgItem(d, IDC_LABEL) && gStaticBrush) {
            SetTextColor(HDC((uint32_t)w), RGB(255, 255, 0));
            // The WM_CTLCOLOR messages are an exception among dialog messages: the brush is
            // returned directly as the procedure's result.
            return (INT_PTR)gStaticBrush.id;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Gives each test a fresh dialog with the focus on IDC_EDIT2 and empty logs.
class ControlsTest : public TdTest {
public:
    void SetUp() override
    {
        TdTest::SetUp();
        winRegisterDialog(INST, &CTL_DLG);
        dlg = CreateDialogParamA(INST, "CtlDlg", HWND(), ctlProc, 0);
        ASSERT_TRUE(dlg);
        ShowWindow(dlg, SW_SHOW);
        SetActiveWindow(dlg);
        // A fixed starting focus makes the first focus change predictable: a click elsewhere
        // begins with EN_KILLFOCUS from IDC_EDIT2.
        SetFocus(item(IDC_EDIT2));
        // Pumping comes before the clearing, so that notifications from creating, showing and
        // focusing the dialog do not count in the test.
        pump();
        gEvents.clear();
        gStateAtClick.clear();
        gDrawStates.clear();
    }
    void TearDown() override
    {
        if (IsWindow(dlg)) DestroyWindow(dlg);
        TdTest::TearDown();
    }
    HWND item(int id) { return GetDlgItem(dlg, id); }
    void pump()
    {
        MSG m;
        // The cap of 10000 messages makes a control that keeps producing messages end in a failed
        // check instead of a hang.
        for (int i = 0; i < 10000 && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE); i++) {
            // IsDialogMessageA gets the first look because it turns Tab, Enter and Esc into focus
            // moves and button presses. What it has handled must not be dispatched a second time.
            // The IsWindow test covers a dialog destroyed by an earlier message.
            if (IsWindow(dlg) && IsDialogMessageA(dlg, &m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Coordinates are relative to the control's client area; the default point lies just inside
    // its top left corner.
    void clickItem(int id, int x = 5, int y = 5)
    {
        tdClick(item(id), x, y);
        pump();
    }
    // The visible drop-down list of a combo box.
    static HWND droppedList()
    {
        HWND found;
        // EnumWindows visits top-level windows only, so the dialog's own list box, a child, is not
        // a candidate. The result travels out through the LPARAM because a captureless lambda is
        // needed as callback.
        EnumWindows(
            [](HWND h, LPARAM p) -> BOOL {
                char cls[32];
                GetClassNameA(h, cls, sizeof cls);
                // Window class names do not depend on case, hence strcasecmp.
                if (IsWindowVisible(h) && strcasecmp(cls, WC_LISTBOX) == 0) {
                    *(HWND *)p = h;
                    // FALSE ends the enumeration at the first match.
                    return FALSE;
                }
                return TRUE;
            },
            (LPARAM)&found);
        return found;
    }
    HWND dlg;
};

// One table entry. A null setup means the reset state is already the right start; what setup
// itself causes is not compared.
struct Row {
    const char *name;
    std::function<void(ControlsTest &)> setup;
    std::function<void(ControlsTest &)> action;
    std::vector<Ev> want;
};

// Runs the rows in order on one dialog, so state carries over except where reset undoes it. The
// reset runs before a row and not after the last one, which leaves that row's outcome for the
// caller to inspect.
void runRows(ControlsTest &t, const std::vector<Row> &rows, const std::function<void()> &reset)
{
    for (const Row &r : rows) {
        reset();
        if (r.setup) r.setup(t);
        // Drops the notifications from the reset and the setup, leaving those of the action.
        gEvents.clear();
        r.action(t);
        // Comparing whole vectors also catches an extra, missing or repeated notification.
        EXPECT_EQ(gEvents, r.want) << r.name;
    }
}

TEST_F(ControlsTest, EditNotificationOrder)
{
    // The first row does not pump, so it passes only if both notifications are sent from within
    // SetWindowTextA.
    std::vector<Row> rows = {
        {"SetWindowText sends EN_UPDATE then EN_CHANGE at once",
         nullptr,
         [](ControlsTest &t) { SetWindowTextA(t.item(IDC_EDIT), "abc"); },
         {{IDC_EDIT, EN_UPDATE}, {IDC_EDIT, EN_CHANGE}}},
        {"a click gives the focus",
         nullptr,
         [](ControlsTest &t) { t.clickItem(IDC_EDIT); },
         {{IDC_EDIT2, EN_KILLFOCUS}, {IDC_EDIT, EN_SETFOCUS}}},
        {"typing",
         [](ControlsTest &t) { SetFocus(t.item(IDC_EDIT)); },
         [](ControlsTest &t) {
             tdTypeText("x");
             t.pump();
         },
         {{IDC_EDIT, EN_UPDATE}, {IDC_EDIT, EN_CHANGE}}},
        {"a click on a button moves the focus before BN_CLICKED",
         [](ControlsTest &t) { SetFocus(t.item(IDC_EDIT)); },
         [](ControlsTest &t) { t.clickItem(IDC_PUSH); },
         {{IDC_EDIT, EN_KILLFOCUS}, {IDC_PUSH, BN_CLICKED}}},
        {"Enter presses the default button and keeps the focus",
         [](ControlsTest &t) { SetFocus(t.item(IDC_EDIT)); },
         [](ControlsTest &t) {
             // The expected list has no EN_KILLFOCUS, which is how the row shows that the focus
             // stayed in the edit.
             tdKeyPress(VK_RETURN);
             t.pump();
         },
         {{IDOK, BN_CLICKED}}},
        {"Tab moves the focus to the next edit",
         [](ControlsTest &t) { SetFocus(t.item(IDC_EDIT)); },
         [](ControlsTest &t) {
             tdKeyPress(VK_TAB);
             t.pump();
         },
         {{IDC_EDIT, EN_KILLFOCUS}, {IDC_EDIT2, EN_SETFOCUS}}},
        {"the limit stops typing with EN_MAXTEXT",
         [](ControlsTest &t) {
             // Three characters fill the limit exactly. The caret then goes to the end with
             // nothing selected, because typing over a selection would free room and be accepted.
             SendMessageA(t.item(IDC_EDIT), EM_LIMITTEXT, 3, 0);
             SetWindowTextA(t.item(IDC_EDIT), "abc");
             SetFocus(t.item(IDC_EDIT));
             SendMessageA(t.item(IDC_EDIT), EM_SETSEL, 3, 3);
         },
         [](ControlsTest &t) {
             tdTypeText("d");
             t.pump();
         },
         {{IDC_EDIT, EN_MAXTEXT}}},
        {"a read-only edit takes no typing",
         [](ControlsTest &t) {
             SendMessageA(t.item(IDC_EDIT), EM_SETREADONLY, TRUE, 0);
             SetFocus(t.item(IDC_EDIT));
         },
         [](ControlsTest &t) {
             tdTypeText("q");
             t.pump();
         },
         {}},
    };
    runRows(*this, rows, [this] {
        SendMessageA(item(IDC_EDIT), EM_SETREADONLY, FALSE, 0);
        // A limit of 0 restores the control's default maximum; it does not forbid text.
        SendMessageA(item(IDC_EDIT), EM_LIMITTEXT, 0, 0);
        SetFocus(item(IDC_EDIT2));
        SetWindowTextA(item(IDC_EDIT), "");
        pump();
    });
    char buf[16];
    // No reset follows the last row, so this reads what the read-only row left: an edit emptied
    // before it and still empty after the "q".
    GetWindowTextA(item(IDC_EDIT), buf, sizeof buf);
    EXPECT_STREQ(buf, "");  // the reset ran after the read-only row: nothing was typed there
}

TEST_F(ControlsTest, EditTextSelectionAndKeys)
{
    HWND e = item(IDC_EDIT);
    SetFocus(e);
    tdTypeText("hello world");
    pump();
    tdKeyPress(VK_HOME);
    tdKeyPress(VK_RIGHT, {VK_SHIFT});
    tdKeyPress(VK_RIGHT, {VK_SHIFT});
    // A sent message does not wait for queued input, so the keys must be pumped before EM_GETSEL
    // asks for the selection.
    pump();
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 2u);
    // "J" replaces the selected "he", giving "Jllo world". End and Backspace remove the "d", Left
    // steps before the last "l" and Delete removes it, which leaves "Jllo wor", 8 characters.
    tdTypeText("J");
    tdKeyPress(VK_END);
    tdKeyPress(VK_BACK);
    tdKeyPress(VK_LEFT);
    tdKeyPress(VK_DELETE);
    pump();
    char buf[32];
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "Jllo wor");
    EXPECT_EQ(GetWindowTextLengthA(e), 8);
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    // The range 0 to -1 selects everything, so the replacement becomes the whole text.
    SendMessageA(e, EM_SETSEL, 0, -1);
    SendMessageA(e, EM_REPLACESEL, FALSE, (LPARAM) "new");
    GetWindowTextA(e, buf, sizeof buf);
    EXPECT_STREQ(buf, "new");
    // GetWindowText honours the buffer size.
    char small[3];
    // Three bytes hold two characters and the terminator; the returned length leaves the
    // terminator out.
    EXPECT_EQ(GetWindowTextA(e, small, sizeof small), 2);
    EXPECT_STREQ(small, "ne");
}

TEST_F(ControlsTest, MultiLineEditTakesEnterOnlyWithWantReturn)
{
    HWND m = item(IDC_MULTI);
    SetFocus(m);
    tdTypeText("one");
    tdKeyPress(VK_RETURN);
    tdTypeText("two");
    pump();
    char buf[32];
    GetWindowTextA(m, buf, sizeof buf);
    EXPECT_STREQ(buf, "one\r\ntwo");
    EXPECT_EQ(SendMessageA(m, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(m, EM_LINEINDEX, 1, 0), 5);
    // EM_LINELENGTH takes a character index, not a line number; 5 is the first character of "two".
    EXPECT_EQ(SendMessageA(m, EM_LINELENGTH, 5, 0), 3);
    std::vector<Ev> none;
    std::vector<Ev> clicks;
    // The log also holds focus and change notifications from the typing, so only clicks are picked
    // out. A click here would mean that Enter had reached the default button.
    for (const Ev &e : gEvents)
        if (e.code == BN_CLICKED) clicks.push_back(e);
    EXPECT_EQ(clicks, none);
    SetFocus(item(IDC_MULTI_PLAIN));
    // Cleared after the focus change, so that only the effect of Enter remains.
    gEvents.clear();
    tdKeyPress(VK_RETURN);
    pump();
    std::vector<Ev> ok{{IDOK, BN_CLICKED}};
    EXPECT_EQ(gEvents, ok);
    EXPECT_EQ(GetWindowTextLengthA(item(IDC_MULTI_PLAIN)), 0);
}

TEST_F(ControlsTest, ButtonNotificationOrderAndPushedState)
{
    // The buttons lack BS_NOTIFY and report no focus changes, so a focus move shows only as the
    // EN_KILLFOCUS of the edit that lost it.
    std::vector<Row> rows = {
        {"click on a check box",
         nullptr,
         [](ControlsTest &t) { t.clickItem(IDC_CHECK); },
         {{IDC_EDIT2, EN_KILLFOCUS}, {IDC_CHECK, BN_CLICKED}}},
        {"double click on a radio button",
         [](ControlsTest &t) { SetFocus(t.item(IDC_RAD2)); },
         [](ControlsTest &t) {
             // The clock does not advance between the two clicks, so the second counts as a double
             // click.
             tdClick(t.item(IDC_RAD2), 4, 4);
             tdClick(t.item(IDC_RAD2), 4, 4);
             t.pump();
         },
         {{IDC_RAD2, BN_CLICKED}, {IDC_RAD2, BN_DOUBLECLICKED}}},
        {"released outside: no click",
         [](ControlsTest &t) { SetFocus(t.item(IDC_PUSH)); },
         [](ControlsTest &t) {
             // The release at x = 200 is far outside the button. It still ends the press, but
             // without a click.
             tdMouseDown(t.item(IDC_PUSH), 5, 5);
             tdMouseMove(t.item(IDC_PUSH), 200, 5);
             tdMouseUp(t.item(IDC_PUSH), 200, 5);
             t.pump();
         },
         {}},
        {"space bar",
         [](ControlsTest &t) { SetFocus(t.item(IDC_PUSH)); },
         [](ControlsTest &t) {
             tdKeyPress(VK_SPACE);
             t.pump();
         },
         {{IDC_PUSH, BN_CLICKED}}},
        {"a disabled button",
         [](ControlsTest &t) { EnableWindow(t.item(IDC_PUSH), FALSE); },
         [](ControlsTest &t) {
             // Neither the mouse nor BM_CLICK may get through. The empty list also means that the
             // click leaves the focus in IDC_EDIT2.
             t.clickItem(IDC_PUSH);
             SendMessageA(t.item(IDC_PUSH), BM_CLICK, 0, 0);
         },
         {}},
    };
    // The last row leaves the push button disabled and no reset follows it, so it is enabled again
    // after this call.
    runRows(*this, rows, [this] {
        EnableWindow(item(IDC_PUSH), TRUE);
        tdAdvanceClock(2000);  // no double click across rows
        SetFocus(item(IDC_EDIT2));
        pump();
    });
    // Pressed: BST_PUSHED; a click clears it before BN_CLICKED.
    EnableWindow(item(IDC_PUSH), TRUE);
    SetFocus(item(IDC_PUSH));
    pump();
    tdMouseDown(item(IDC_PUSH), 5, 5);
    pump();
    EXPECT_TRUE(SendMessageA(item(IDC_PUSH), BM_GETSTATE, 0, 0) & BST_PUSHED);
    gStateAtClick.clear();
    tdMouseUp(item(IDC_PUSH), 5, 5);
    pump();
    // Exactly one click must be logged, which also makes the index 0 below valid.
    ASSERT_EQ(gStateAtClick.size(), 1u);
    EXPECT_FALSE(gStateAtClick[0] & BST_PUSHED);
    EXPECT_TRUE(gStateAtClick[0] & BST_FOCUS);
    // Auto buttons change before they notify; radios clear their group.
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHECK), (UINT)BST_CHECKED);
    // Both states come from rows above: one click on the check box turned it on, and the double
    // click row selected this radio button.
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RAD2), (UINT)BST_CHECKED);
    clickItem(IDC_RAD1, 4, 4);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RAD1), (UINT)BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_RAD2), (UINT)BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_CHECK, BST_INDETERMINATE);  // not a 3-state box: checked
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_CHECK), (UINT)BST_CHECKED);
}

TEST_F(ControlsTest, OwnerDrawnButtonIsDrawnByItsParent)
{
    // The first paint's entry was cleared in SetUp, so a new WM_DRAWITEM has to be provoked.
    InvalidateRect(item(IDC_OWNER), nullptr, TRUE);
    tdRunUntilIdle();
    // back() on an empty vector is undefined, so the test stops here if nothing was drawn.
    ASSERT_FALSE(gDrawStates.empty());
    EXPECT_FALSE(gDrawStates.back() & ODS_SELECTED);
    tdMouseDown(item(IDC_OWNER), 5, 5);
    pump();
    tdRunUntilIdle();
    EXPECT_TRUE(gDrawStates.back() & ODS_SELECTED);
    EXPECT_TRUE(gDrawStates.back() & ODS_FOCUS);
    tdMouseUp(item(IDC_OWNER), 5, 5);
    pump();
    // Only the last entry is compared, because the press also took the focus from IDC_EDIT2 and
    // logged that first.
    EXPECT_EQ(gEvents.back(), (Ev{IDC_OWNER, BN_CLICKED}));
    EXPECT_EQ(tdPixel(item(IDC_OWNER), 4, 4), RGB(0, 0, 0));
}

TEST_F(ControlsTest, ListBoxNotificationOrder)
{
    // Item k covers k * h up to (k + 1) * h, so y = k * h + 2 hits item k. With h = 16, y = 18
    // lies in item 1.
    int h = (int)SendDlgItemMessageA(dlg, IDC_LIST, LB_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(h, 0);
    std::vector<Row> rows = {
        {"first click: focus, then the selection",
         nullptr,
         [h](ControlsTest &t) { t.clickItem(IDC_LIST, 10, h + 2); },
         {{IDC_EDIT2, EN_KILLFOCUS}, {IDC_LIST, LBN_SETFOCUS}, {IDC_LIST, LBN_SELCHANGE}}},
        {"double click",
         [](ControlsTest &t) { SetFocus(t.item(IDC_LIST)); },
         [h](ControlsTest &t) {
             tdClick(t.item(IDC_LIST), 10, 2 * h + 2);
             tdClick(t.item(IDC_LIST), 10, 2 * h + 2);
             t.pump();
         },
         {{IDC_LIST, LBN_SELCHANGE}, {IDC_LIST, LBN_DBLCLK}}},
        {"LB_SETCURSEL is silent",
         nullptr,
         [](ControlsTest &t) { SendMessageA(t.item(IDC_LIST), LB_SETCURSEL, 3, 0); },
         {}},
        {"arrow key",
         [](ControlsTest &t) { SetFocus(t.item(IDC_LIST)); },
         [](ControlsTest &t) {
             tdKeyPress(VK_DOWN);
             t.pump();
         },
         {{IDC_LIST, LBN_SELCHANGE}}},
        {"click on the selected item: nothing changes",
         [h](ControlsTest &t) {
             // Focus and selection are both in place beforehand, so the click on item 1 has
             // nothing left to change.
             SetFocus(t.item(IDC_LIST));
             SendMessageA(t.item(IDC_LIST), LB_SETCURSEL, 1, 0);
         },
         [h](ControlsTest &t) { t.clickItem(IDC_LIST, 10, h + 2); },
         {}},
    };
    runRows(*this, rows, [this] {
        // Index -1 removes the selection, so a row that selects an item really causes a change.
        SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, (WPARAM)-1, 0);
        // Keeps the first click of a row from pairing with the last click of the row before it.
        tdAdvanceClock(2000);
        SetFocus(item(IDC_EDIT2));
        pump();
    });
    // The selection the last row set and clicked is still there.
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_LIST, LB_GETCURSEL, 0, 0), 1);
}

TEST_F(ControlsTest, ListBoxContentsSearchAndData)
{
    HWND lb = item(IDC_LIST);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 4);
    // A search begins after the start index and wraps round: from 2, "a" is tried on Delta and
    // then found at Alpha, 0. Start -1 means from the top. FINDSTRING matches a prefix, while
    // "Bet" fails the exact search. LB_SELECTSTRING comes last because it also moves the
    // selection, which is checked after the loop.
    struct Find {
        UINT msg;
        int start;
        const char *text;
        LRESULT want;
    } finds[] = {
        {LB_FINDSTRING, -1, "ga", 2},
        {LB_FINDSTRING, 2, "a", 0},
        {LB_FINDSTRING, -1, "zz", LB_ERR},
        {LB_FINDSTRINGEXACT, -1, "BETA", 1},
        {LB_FINDSTRINGEXACT, -1, "Bet", LB_ERR},
        {LB_SELECTSTRING, 0, "d", 3},
    };
    for (const Find &f : finds)
        EXPECT_EQ(SendMessageA(lb, f.msg, (WPARAM)f.start, (LPARAM)f.text), f.want) << f.text;
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 3);
    SendMessageA(lb, LB_SETITEMDATA, 1, (LPARAM)0x1234);
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 1, 0), 0x1234);
    // Deleting Alpha returns the 3 items left and shifts the others up, so Beta arrives at index 0
    // together with its item data.
    EXPECT_EQ(SendMessageA(lb, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), 2);  // the selection moved with its item
    EXPECT_EQ(SendMessageA(lb, LB_GETITEMDATA, 0, 0), 0x1234);
    char buf[16];
    // The result is the text length without the terminator.
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 0, (LPARAM)buf), 4);
    EXPECT_STREQ(buf, "Beta");
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 9, (LPARAM)buf), LB_ERR);
    EXPECT_EQ(SendMessageA(lb, LB_SETCURSEL, 7, 0), LB_ERR);
    SendMessageA(lb, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(lb, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlsTest, ComboBoxNotificationOrder)
{
    // Notifications from the list or edit inside a combo box arrive under the combo box's own id,
    // as CBN codes.
    std::vector<Row> rows = {
        {"opening a drop-down list",
         nullptr,
         [](ControlsTest &t) { t.clickItem(IDC_DROPLIST); },
         {{IDC_EDIT2, EN_KILLFOCUS}, {IDC_DROPLIST, CBN_SETFOCUS}, {IDC_DROPLIST, CBN_DROPDOWN}}},
        {"choosing from the open list",
         [](ControlsTest &t) { t.clickItem(IDC_DROPLIST); },
         [](ControlsTest &t) {
             HWND list = ControlsTest::droppedList();
             // A failed assertion returns from this lambda only; the row then also fails its
             // comparison.
             ASSERT_TRUE(list);
             int ih = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
             // Item 2 differs from item 0, which the reset selected, so the choice counts as a
             // change.
             tdClick(list, 10, 2 * ih + 2);
             t.pump();
         },
         {{IDC_DROPLIST, CBN_SELCHANGE}, {IDC_DROPLIST, CBN_SELENDOK}, {IDC_DROPLIST, CBN_CLOSEUP}}},
        {"Esc closes the open list and does not cancel the dialog",
         [](ControlsTest &t) { t.clickItem(IDC_DROPLIST); },
         [](ControlsTest &t) {
             // If Esc got past the open list, the dialog would log a click from IDCANCEL as well.
             tdKeyPress(VK_ESCAPE);
             t.pump();
         },
         {{IDC_DROPLIST, CBN_SELENDCANCEL}, {IDC_DROPLIST, CBN_CLOSEUP}}},
        {"arrow key on a closed list",
         [](ControlsTest &t) { SetFocus(t.item(IDC_DROPLIST)); },
         [](ControlsTest &t) {
             tdKeyPress(VK_DOWN);
             t.pump();
         },
         {{IDC_DROPLIST, CBN_SELCHANGE}}},
        {"CB_SETCURSEL is silent",
         nullptr,
         [](ControlsTest &t) { SendMessageA(t.item(IDC_DROPLIST), CB_SETCURSEL, 1, 0); },
         {}},
        {"typing into a drop-down's edit",
         [](ControlsTest &t) { t.clickItem(IDC_DROPDOWN); },
         [](ControlsTest &t) {
             tdTypeText("b");
             t.pump();
         },
         {{IDC_DROPDOWN, CBN_EDITUPDATE}, {IDC_DROPDOWN, CBN_EDITCHANGE}}},
        {"leaving a drop-down's edit",
         [](ControlsTest &t) { t.clickItem(IDC_DROPDOWN); },
         [](ControlsTest &t) { t.clickItem(IDC_EDIT); },
         {{IDC_DROPDOWN, CBN_KILLFOCUS}, {IDC_EDIT, EN_SETFOCUS}}},
    };
    runRows(*this, rows, [this] {
        // A row may leave its list open, so the reset closes it before touching selection and
        // focus. The notifications this causes are cleared before the next action.
        SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_SHOWDROPDOWN, FALSE, 0);
        SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_SETCURSEL, 0, 0);
        tdAdvanceClock(2000);
        SetFocus(item(IDC_EDIT2));
        pump();
    });
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_GETDROPPEDSTATE, 0, 0), FALSE);
}

TEST_F(ControlsTest, ComboBoxChoiceReachesTheTextAndSelection)
{
    clickItem(IDC_DROPLIST);
    HWND list = droppedList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_GETDROPPEDSTATE, 0, 0));
    int ih = (int)SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
    // y = 3 * ih + 2 falls on item 3, "berry".
    tdClick(list, 10, 3 * ih + 2);
    pump();
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_DROPLIST, CB_GETCURSEL, 0, 0), 3);
    char buf[16];
    GetDlgItemTextA(dlg, IDC_DROPLIST, buf, sizeof buf);
    EXPECT_STREQ(buf, "berry");
    // The drop-down's edit shows a set selection without edit notifications.
    gEvents.clear();
    SendDlgItemMessageA(dlg, IDC_DROPDOWN, CB_SETCURSEL, 2, 0);
    GetDlgItemTextA(dlg, IDC_DROPDOWN, buf, sizeof buf);
    EXPECT_STREQ(buf, "Banana");
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(ControlsTest, CbSelectStringMatchesAPrefixWithoutCase)
{
    // The search starts after the given index and wraps: "AP" from 0 finds apricot at 1, "ap" from
    // 1 goes round to Apple at 0, and "b" from 2 passes over Banana and finds berry at 3. "apples"
    // is longer than any item it could match.
    struct Case {
        int start;
        const char *prefix;
        LRESULT want;
    } cases[] = {
        {-1, "ap", 0},  {0, "AP", 1},      {1, "ap", 0},           {2, "b", 3},
        {-1, "BER", 3}, {-1, "x", CB_ERR}, {-1, "apples", CB_ERR},
    };
    HWND cb = item(IDC_DROPLIST);
    for (const Case &c : cases) {
        // Starting at 2 each time shows that a failed search leaves the selection alone.
        SendMessageA(cb, CB_SETCURSEL, 2, 0);
        EXPECT_EQ(SendMessageA(cb, CB_SELECTSTRING, (WPARAM)c.start, (LPARAM)c.prefix), c.want) << c.prefix;
        EXPECT_EQ(SendMessageA(cb, CB_GETCURSEL, 0, 0), c.want == CB_ERR ? 2 : c.want) << c.prefix;
    }
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(ControlsTest, ScrollBarRequestsAndThumbTracking)
{
    HWND sb = item(IDC_SCROLL);
    RECT c;
    GetClientRect(sb, &c);
    SetScrollPos(sb, SB_CTL, 0, TRUE);
    tdClick(sb, c.right / 2, 2);
    pump();
    std::vector<Ev> lineUp{{SCROLL_BASE + SB_LINEUP, 0}, {SCROLL_BASE + SB_ENDSCROLL, 0}};
    EXPECT_EQ(gEvents, lineUp);
    gEvents.clear();
    // This point lies in the track below the thumb and above the bottom arrow, which asks for a
    // page.
    tdClick(sb, c.right / 2, c.bottom - 30);
    pump();
    std::vector<Ev> pageDown{{SCROLL_BASE + SB_PAGEDOWN, 0}, {SCROLL_BASE + SB_ENDSCROLL, 0}};
    EXPECT_EQ(gEvents, pageDown);
    // Drag the thumb (just below the top arrow at position 0) half way down.
    gEvents.clear();
    // The arrows are taken as square, so their height equals the bar's width.
    int arrow = c.right;
    tdMouseDown(sb, c.right / 2, arrow + 3);
    // Two arrows and a thumb of the same length leave bottom - 3 * arrow pixels of travel. With
    // arrow 10 and bottom 150 that is 120, so a drag of 60 gives position 50.
    tdMouseMove(sb, c.right / 2, arrow + 3 + (c.bottom - 3 * arrow) / 2);
    tdMouseUp(sb, c.right / 2, arrow + 3 + (c.bottom - 3 * arrow) / 2);
    pump();
    ASSERT_EQ(gEvents.size(), 3u);
    EXPECT_EQ(gEvents[0].id, SCROLL_BASE + SB_THUMBTRACK);
    // Whole pixels map coarsely onto positions, hence the tolerance of 3.
    EXPECT_NEAR(gEvents[0].code, 50, 3);
    EXPECT_EQ(gEvents[1], (Ev{SCROLL_BASE + SB_THUMBPOSITION, gEvents[0].code}));
    EXPECT_EQ(gEvents[2].id, SCROLL_BASE + SB_ENDSCROLL);
    // The control moves only when told to; positions stay in range.
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 0);
    SetScrollPos(sb, SB_CTL, 250, TRUE);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 100);
    // Without SIF_RANGE the two zeros for the range are ignored. A page of 20 limits the position
    // to 100 - (20 - 1) = 81.
    SCROLLINFO si{sizeof si, SIF_PAGE | SIF_POS, 0, 0, 20, 100, 0};
    SetScrollInfo(sb, SB_CTL, &si, TRUE);
    EXPECT_EQ(GetScrollPos(sb, SB_CTL), 81);
    int lo = -1, hi = -1;
    GetScrollRange(sb, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
}

TEST_F(ControlsTest, StaticUsesTheColoursItsParentSets)
{
    gStaticBrush = CreateSolidBrush(RGB(200, 0, 0));
    InvalidateRect(item(IDC_LABEL), nullptr, TRUE);
    tdRunUntilIdle();
    // The point must be background and not part of a letter, so it lies near the right end, past
    // the text.
    EXPECT_EQ(tdPixel(item(IDC_LABEL), 38, 1), RGB(200, 0, 0));
    DeleteObject(gStaticBrush);
    // Reset before the next paint, or the dialog procedure would hand out a brush that no longer
    // exists.
    gStaticBrush = HBRUSH();
    InvalidateRect(item(IDC_LABEL), nullptr, TRUE);
    tdRunUntilIdle();
    EXPECT_EQ(tdPixel(item(IDC_LABEL), 38, 1), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ControlsTest, DirectoryListingsFillTheListAndGiveTheChoiceBack)
{
    namespace fs = std::filesystem;
    vtsupport::TempDir tmp("dlgdir-");
    ASSERT_TRUE(tmp.ok());
    fs::path dir = tmp.path();
    fs::create_directories(dir / "sub");
    for (const char *f : {"b.gbr", "A.GBR", "c.txt"}) std::ofstream(dir / f) << "x";
    char cwd[4096];
    // DlgDirListA makes the listed directory the current one, so the old one is remembered and
    // restored at the end.
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    std::string wildcard = (dir / "*.gbr").string();
    // DlgDirListA writes to its path argument, leaving just the pattern, so it needs a writable,
    // terminated copy.
    std::vector<char> buf(wildcard.begin(), wildcard.end());
    buf.push_back(0);
    EXPECT_TRUE(DlgDirListA(dlg, buf.data(), IDC_LIST, IDC_LABEL, DDL_DIRECTORY));
    EXPECT_STREQ(buf.data(), "*.gbr");
    std::vector<std::string> items;
    int n = (int)SendDlgItemMessageA(dlg, IDC_LIST, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char t[64];
        SendDlgItemMessageA(dlg, IDC_LIST, LB_GETTEXT, (WPARAM)i, (LPARAM)t);
        items.push_back(t);
    }
    // The pattern applies to files only and ignores case, so c.txt is left out while the
    // directories stay. Files come first, then the directories in brackets.
    std::vector<std::string> want{"A.GBR", "b.gbr", "[..]", "[sub]"};
    EXPECT_EQ(items, want);
    char shown[4096];
    GetDlgItemTextA(dlg, IDC_LABEL, shown, sizeof shown);
    // The temporary path may contain symbolic links, so it is compared in resolved form.
    EXPECT_EQ(fs::path(shown), fs::canonical(dir));
    char chosen[64];
    SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, 3, 0);
    // TRUE means that a directory was chosen. The brackets are removed and a slash is added.
    EXPECT_TRUE(DlgDirSelectExA(dlg, chosen, sizeof chosen, IDC_LIST));
    EXPECT_STREQ(chosen, "sub/");
    SendDlgItemMessageA(dlg, IDC_LIST, LB_SETCURSEL, 0, 0);
    // FALSE marks a file name, not a failure; the name is still delivered.
    EXPECT_FALSE(DlgDirSelectExA(dlg, chosen, sizeof chosen, IDC_LIST));
    EXPECT_STREQ(chosen, "A.GBR");
    // Only the directories.
    SendDlgItemMessageA(dlg, IDC_LIST, LB_RESETCONTENT, 0, 0);
    // The pattern is relative to the current directory, now the listed one, so the two entries are
    // the parent and "sub".
    SendDlgItemMessageA(dlg, IDC_LIST, LB_DIR, DDL_DIRECTORY | DDL_EXCLUSIVE, (LPARAM) "*");
    EXPECT_EQ(SendDlgItemMessageA(dlg, IDC_LIST, LB_GETCOUNT, 0, 0), 2);
    std::string missing = (dir / "nowhere" / "*.gbr").string();
    std::vector<char> mb(missing.begin(), missing.end());
    mb.push_back(0);
    EXPECT_FALSE(DlgDirListA(dlg, mb.data(), IDC_LIST, 0, DDL_DIRECTORY));
    ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(ControlsTest, BitmapButtonShowsItsImage)
{
    uint32_t bits[8 * 8];
    for (uint32_t &b : bits) b = 0x00FF0000u;  // red in 32-bit BGRA order
    HBITMAP bmp = CreateBitmap(8, 8, 1, 32, bits);
    ASSERT_TRUE(bmp);
    HWND b = item(IDC_PUSH);
    SetWindowLongA(b, GWL_STYLE, GetWindowLongA(b, GWL_STYLE) | BS_BITMAP);
    // The result is the previous image, and there was none.
    EXPECT_EQ(SendMessageA(b, BM_SETIMAGE, IMAGE_BITMAP, (LPARAM)bmp.id), 0);
    EXPECT_EQ(SendMessageA(b, BM_GETIMAGE, IMAGE_BITMAP, 0), (LRESULT)bmp.id);
    tdRunUntilIdle();
    RECT c;
    GetClientRect(b, &c);
    // The 8 by 8 image sits in the middle of the button, so the centre is red while a point near
    // the corner still shows the face.
    EXPECT_EQ(tdPixel(b, c.right / 2, c.bottom / 2), RGB(255, 0, 0));
    EXPECT_EQ(tdPixel(b, 3, 3), GetSysColor(COLOR_BTNFACE));
    DeleteObject(bmp);
}

TEST_F(ControlsTest, EnterOnADisabledDefaultButtonOnlyBeeps)
{
    EnableWindow(item(IDOK), FALSE);
    SetFocus(item(IDC_EDIT));
    pump();
    gEvents.clear();
    // The counter may already have run, so the check is on the difference.
    int beeps = tdBeepCount();
    tdKeyPress(VK_RETURN);
    pump();
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(tdBeepCount(), beeps + 1);
}

}  // namespace
