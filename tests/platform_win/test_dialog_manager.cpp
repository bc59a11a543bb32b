// The dialog manager: templates by name and id, a scripted modal dialog, a modeless dialog
// served through IsDialogMessage before the accelerators, keyboard navigation (Tab, groups,
// arrows, mnemonics, Enter, Esc), the default button, dialog units and the item helpers.
#include "platform/testing/testdriver_gtest.h"
#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"

#include <string>
#include <vector>

namespace {

// Drives the dialog manager from both ends: scripted input goes in through the test driver, and
// the outcome is read from dialog results, control state and recorded commands. Most tests open
// TEST_DLG with testProc, which takes an optional Result pointer as its init parameter and fills
// it when OK arrives. testProc and mainProc log WM_COMMAND into the shared gCommands, with main
// window ids shifted by 1000 so the two sources stay apart. Modal tests queue their script before
// the blocking DialogBoxParamA call; modeless tests press keys and then call pump to deliver them.
enum {
    IDC_LABEL = 100,
    IDC_NAME = 101,
    IDC_COUNT = 102,
    IDC_CHECK = 103,
    IDC_RAD1 = 104,
    IDC_RAD2 = 105,
    IDC_RAD3 = 106,
    IDC_LIST = 107,
    IDC_COMBO = 108,
    IDC_GROUP = 110,
};

// Templates are registered under this instance, and a lookup with another value must miss them.
const HINSTANCE INST = HINSTANCE(0x7100u);

// Item order matters here: it is the tab order, and each label stands directly before the edit its
// mnemonic hands over to. WS_GROUP on "Fast" opens the radio group and WS_GROUP on the list box
// closes it, so moving an item or dropping a flag changes what the keyboard tests see. Positions
// and sizes are in dialog units.
const DlgTemplate TEST_DLG{
    "TestDlg",
    0,
    "Test Dialog",
    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
    10,
    10,
    220,
    160,
    {
        {WC_STATIC, IDC_LABEL, "&Name:", 7, 9, 40, 8, SS_LEFT},
        {WC_EDIT, IDC_NAME, "", 50, 7, 100, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {WC_STATIC, -1, "Co&unt:", 7, 25, 40, 8, SS_LEFT},
        {WC_EDIT, IDC_COUNT, "", 50, 23, 40, 12, WS_BORDER | WS_TABSTOP | ES_NUMBER},
        {WC_BUTTON, IDC_CHECK, "&Verbose", 100, 24, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {WC_BUTTON, IDC_GROUP, "Mode", 7, 40, 90, 50, BS_GROUPBOX},
        {WC_BUTTON, IDC_RAD1, "&Fast", 14, 52, 70, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, IDC_RAD2, "&Slow", 14, 64, 70, 10, BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDC_RAD3, "&Off", 14, 76, 70, 10, BS_AUTORADIOBUTTON},
        {WC_LISTBOX, IDC_LIST, nullptr, 104, 40, 70, 50,
         WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP | WS_GROUP},
        {WC_COMBOBOX, IDC_COMBO, nullptr, 7, 96, 90, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 110, 140, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
        {WC_BUTTON, IDCANCEL, "Cancel", 164, 140, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

// Has no name, so it can only be reached through id 321. It also has no Cancel button, which the
// WM_CLOSE test relies on.
const DlgTemplate BY_ID_DLG{nullptr,
                            321,
                            "By Id",
                            WS_POPUP | WS_CAPTION,
                            0,
                            0,
                            100,
                            40,
                            {{WC_BUTTON, IDOK, "OK", 25, 20, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}}};

// What testProc copies out of the controls on OK. After a cancel only initCount has changed, and
// -1 stands for no selection.
struct Result {
    int initCount = 0;
    std::string name;
    UINT count = 0;
    BOOL countOk = FALSE;
    UINT check = 0;
    int radio = 0;
    int listSel = -1;
    int comboSel = -1;
};

// Pairs of control or command id and notification code, in order of arrival. Focus changes add
// entries too, so tests clear it after setting up and just before the keys they want to observe.
std::vector<std::pair<int, int>> gCommands;

INT_PTR testProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_INITDIALOG: {
        // Stored before anything else so that the OK branch can find the Result again. Tests that
        // only look at behaviour pass 0 here, hence the null checks.
        SetWindowLongPtrA(d, DWLP_USER, l);
        if (Result *r = (Result *)l) r->initCount++;
        // The order fixes the indexes that the tests expect: "Gamma" is 2 in the list, and "mil"
        // is 2 in the combo box below.
        for (const char *s : {"Alpha", "Beta", "Gamma"})
            SendDlgItemMessageA(d, IDC_LIST, LB_ADDSTRING, 0, (LPARAM)s);
        for (const char *s : {"inch", "mm", "mil"})
            SendDlgItemMessageA(d, IDC_COMBO, CB_ADDSTRING, 0, (LPARAM)s);
        CheckRadioButton(d, IDC_RAD1, IDC_RAD3, IDC_RAD1);
        return TRUE;
    }
    case WM_COMMAND:
        // Logged before the branches below, so the OK or Cancel that ends the dialog is recorded
        // as well.
        gCommands.push_back({LOWORD(w), HIWORD(w)});
        if (LOWORD(w) == IDOK) {
            Result *r = (Result *)GetWindowLongPtrA(d, DWLP_USER);
            if (r) {
                char buf[64];
                GetDlgItemTextA(d, IDC_NAME, buf, sizeof buf);
                r->name = buf;
                r->count = GetDlgItemInt(d, IDC_COUNT, &r->countOk, FALSE);
                r->check = IsDlgButtonChecked(d, IDC_CHECK);
                // Needs the three radio ids to be consecutive. radio stays 0 if none is checked.
                for (int id = IDC_RAD1; id <= IDC_RAD3; id++)
                    if (IsDlgButtonChecked(d, id)) r->radio = id;
                r->listSel = (int)SendDlgItemMessageA(d, IDC_LIST, LB_GETCURSEL, 0, 0);
                r->comboSel = (int)SendDlgItemMessageA(d, IDC_COMBO, CB_GETCURSEL, 0, 0);
            }
            // Comes after the Result is filled, because the caller of DialogBoxParamA reads it as
            // soon as that call returns.
            EndDialog(d, IDOK);
            return TRUE;
        }
        if (LOWORD(w) == IDCANCEL) {
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The button clicks and menu/accelerator commands among the commands, without the focus notes.
std::vector<std::pair<int, int>> clicks()
{
    std::vector<std::pair<int, int>> v;
    // Main window entries pass whatever their code, since accelerators carry 1 rather than
    // BN_CLICKED, which is 0. So {1501, 1} and {IDOK, 0} stay, while an edit's {101, EN_SETFOCUS}
    // is dropped.
    for (const auto &c : gCommands)
        if (c.first >= 1000 || c.second == BN_CLICKED) v.push_back(c);
    return v;
}

// Adds 1000 to the id, so accelerator 501 shows up as 1501 and cannot be mistaken for a dialog
// control.
LRESULT mainProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND) gCommands.push_back({1000 + LOWORD(w), HIWORD(w)});
    return DefWindowProcA(h, m, w, l);
}

class DialogTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        gCommands.clear();
        winRegisterDialog(INST, &TEST_DLG);
        winRegisterDialog(INST, &BY_ID_DLG);
        // Static because each test gets a new fixture object, while the window class needs
        // registering only once per process.
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = mainProc;
            wc.lpszClassName = "DlgTestMain";
            wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
            RegisterClassA(&wc);
            registered = true;
        }
        main = CreateWindowExA(0, "DlgTestMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 600, 450,
                               HWND(), HMENU(), INST, nullptr);
        // Lets the messages from creating the window run out before a test starts sending its own.
        tdRunUntilIdle();
    }
    // Pumps the way a program's main loop does: the modeless dialog first, then the accelerators.
    void pump(HWND dlg, HACCEL accel)
    {
        MSG m;
        // The bound keeps a message that is generated again and again from hanging the test.
        for (int i = 0; i < 10000 && PeekMessageA(&m, HWND(), 0, 0, PM_REMOVE); i++) {
            // IsWindow is asked for every message because an earlier one, such as Enter on the
            // default button, may have ended the dialog. A message taken here must skip the rest,
            // or its key would act twice.
            if (dlg && IsWindow(dlg) && IsDialogMessageA(dlg, &m)) continue;
            if (accel && TranslateAcceleratorA(main, accel, &m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Created in SetUp; owns the dialogs the tests open and receives the accelerator commands.
    HWND main;
};

TEST_F(DialogTest, TemplatesAreFoundByNameOrIdWithinTheirInstance)
{
    // Names match without regard to case. Comparing addresses shows that the registered template
    // itself comes back.
    EXPECT_EQ(winFindDialog(INST, "testdlg"), &TEST_DLG);
    EXPECT_EQ(winFindDialog(INST, MAKEINTRESOURCEA(321)), &BY_ID_DLG);
    EXPECT_EQ(winFindDialog(INST, "#321"), &BY_ID_DLG);
    EXPECT_EQ(winFindDialog(HINSTANCE(0x7200u), "TestDlg"), nullptr);
    EXPECT_EQ(winFindDialog(INST, "NoSuchDlg"), nullptr);
    // -1 tells a missing template apart from the button ids a dialog normally returns.
    EXPECT_EQ(DialogBoxParamA(INST, "NoSuchDlg", main, testProc, 0), -1);
    EXPECT_FALSE(CreateDialogParamA(INST, "NoSuchDlg", main, testProc, 0));
}

TEST_F(DialogTest, ScriptedModalDialogSetsFieldsAndPressesOk)
{
    Result res;
    // Set inside the script but checked after the dialog has closed, so these live outside the
    // lambda.
    bool ownerDisabledWhileUp = false;
    HWND seen;
    // Must be queued first: DialogBoxParamA does not return until the script has closed the
    // dialog.
    tdAnswerNextDialog([&](HWND d) {
        seen = d;
        ownerDisabledWhileUp = !IsWindowEnabled(main);
        EXPECT_TRUE(IsWindowVisible(d));
        char cap[64];
        GetWindowTextA(d, cap, sizeof cap);
        EXPECT_STREQ(cap, "Test Dialog");
        // WM_INITDIALOG returned TRUE: the first tab stop has the focus.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NAME));
        // Goes to whichever control has the focus, so it relies on the focus check just above.
        tdTypeText("Board7");
        SetDlgItemInt(d, IDC_COUNT, 12, FALSE);
        tdClick(GetDlgItem(d, IDC_CHECK), 4, 6);
        tdClick(GetDlgItem(d, IDC_RAD2), 4, 6);
        SendDlgItemMessageA(d, IDC_LIST, LB_SETCURSEL, 2, 0);
        // -1 searches from the first item, ignoring case. "MI" passes over "inch" and "mm" and
        // stops at "mil", index 2.
        SendDlgItemMessageA(d, IDC_COMBO, CB_SELECTSTRING, (WPARAM)-1, (LPARAM) "MI");
        tdClick(GetDlgItem(d, IDOK), 10, 8);
    });
    INT_PTR r = DialogBoxParamA(INST, "TestDlg", main, testProc, (LPARAM)&res);
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(res.initCount, 1);
    EXPECT_TRUE(ownerDisabledWhileUp);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_EQ(res.name, "Board7");
    EXPECT_TRUE(res.countOk);
    EXPECT_EQ(res.count, 12u);
    EXPECT_EQ(res.check, (UINT)BST_CHECKED);
    EXPECT_EQ(res.radio, IDC_RAD2);
    EXPECT_EQ(res.listSel, 2);
    EXPECT_EQ(res.comboSel, 2);  // "mil": the first item from the start with that prefix
}

TEST_F(DialogTest, EscapeAndCloseGiveCancel)
{
    // testProc handles neither the key nor WM_CLOSE. It ends the dialog with IDCANCEL only when a
    // command with that id reaches it.
    tdAnswerNextDialog([](HWND) { tdKeyPress(VK_ESCAPE); });
    EXPECT_EQ(DialogBoxParamA(INST, "TestDlg", main, testProc, 0), IDCANCEL);
    tdAnswerNextDialog([](HWND d) { SendMessageA(d, WM_CLOSE, 0, 0); });
    EXPECT_EQ(DialogBoxParamA(INST, MAKEINTRESOURCEA(321), main, testProc, 0), IDCANCEL);
}

TEST_F(DialogTest, EndDialogInsideInitDialogNeverShows)
{
    // A local struct with a static member gives a plain function pointer whose scope is this test.
    struct Local {
        static INT_PTR proc(HWND d, UINT m, WPARAM, LPARAM l)
        {
            if (m == WM_INITDIALOG) {
                EndDialog(d, (INT_PTR)l);
                return TRUE;
            }
            return FALSE;
        }
    };
    // No script is queued, so the dialog has to end without waiting for input. The 77 travels in
    // as the init parameter and back out as the result.
    EXPECT_EQ(DialogBoxParamA(INST, "TestDlg", main, Local::proc, 77), 77);
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(DialogTest, ModelessDialogGetsTabAndEnterBeforeAccelerators)
{
    // Enter and Tab are in the table on purpose, to compete with the dialog for the same keys.
    ACCEL acc[] = {{FVIRTKEY, VK_RETURN, 501}, {FVIRTKEY, VK_TAB, 502}, {FVIRTKEY, VK_F5, 503}};
    HACCEL table = CreateAcceleratorTableA(acc, 3);
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ASSERT_TRUE(d);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(d);
    SetFocus(GetDlgItem(d, IDC_NAME));
    pump(d, table);
    // Drops the focus notifications from the setup. The log is not cleared again before Enter, so
    // a Tab that leaked to the accelerators would show up below as {1502, 1}.
    gCommands.clear();
    tdKeyPress(VK_TAB);
    pump(d, table);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_COUNT));
    tdKeyPress(VK_TAB, {VK_SHIFT});
    pump(d, table);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NAME));
    // The focus is in an edit, so Enter goes to the default button, and testProc then ends the
    // dialog while pump is still running.
    tdKeyPress(VK_RETURN);
    pump(d, table);
    std::vector<std::pair<int, int>> want{{IDOK, BN_CLICKED}};
    EXPECT_EQ(clicks(), want);  // the dialog's default button, not accelerator 501 or 502
    // With the focus in the main window the same keys reach the accelerators.
    d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(main);
    SetFocus(main);
    gCommands.clear();
    tdKeyPress(VK_RETURN);
    tdKeyPress(VK_F5);
    pump(d, table);
    // 501 and 503 plus mainProc's 1000. The second value is the 1 that WM_COMMAND carries for an
    // accelerator.
    std::vector<std::pair<int, int>> accel{{1501, 1}, {1503, 1}};
    EXPECT_EQ(clicks(), accel);
    DestroyWindow(d);
    DestroyAcceleratorTable(table);
}

TEST_F(DialogTest, TabOrderFollowsTabStopsAndSkipsDisabledAndHidden)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ASSERT_TRUE(d);
    std::vector<int> order;
    // A null start asks for the first tab stop.
    HWND c = GetNextDlgTabItem(d, HWND(), FALSE);
    // There are eight tab stops, so the ninth step shows the wrap back to the name edit. The radio
    // group counts once, as only its first button has WS_TABSTOP.
    for (int i = 0; i < 9; i++) {
        order.push_back(GetDlgCtrlID(c));
        c = GetNextDlgTabItem(d, c, FALSE);
    }
    std::vector<int> want{IDC_NAME,  IDC_COUNT, IDC_CHECK, IDC_RAD1, IDC_LIST,
                          IDC_COMBO, IDOK,      IDCANCEL,  IDC_NAME};
    EXPECT_EQ(order, want);
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(d, GetDlgItem(d, IDC_NAME), TRUE)), IDCANCEL);
    EnableWindow(GetDlgItem(d, IDC_COUNT), FALSE);
    // The dialog itself is never shown in this test, so skipping has to go by the control's own
    // visible style.
    ShowWindow(GetDlgItem(d, IDC_CHECK), SW_HIDE);
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(d, GetDlgItem(d, IDC_NAME), FALSE)), IDC_RAD1);
    DestroyWindow(d);
}

TEST_F(DialogTest, ArrowsMoveThroughTheRadioGroupAndCheckAutoRadios)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(d);
    SetFocus(GetDlgItem(d, IDC_RAD1));
    gCommands.clear();
    // Each step starts from the previous one's focus. The third Down wraps from the last radio to
    // the first, and the Up after it wraps back.
    struct Step {
        UINT key;
        int focus;
    } steps[] = {{VK_DOWN, IDC_RAD2},
                 {VK_DOWN, IDC_RAD3},
                 {VK_DOWN, IDC_RAD1},
                 {VK_UP, IDC_RAD3},
                 {VK_LEFT, IDC_RAD2}};
    for (const Step &s : steps) {
        tdKeyPress(s.key);
        pump(d, HACCEL());
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), s.focus);
        for (int id = IDC_RAD1; id <= IDC_RAD3; id++)
            EXPECT_EQ(IsDlgButtonChecked(d, id), id == s.focus ? 1u : 0u) << "radio " << id;
    }
    // Has to stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(gCommands.empty());
    EXPECT_EQ(gCommands.back(), std::make_pair((int)IDC_RAD2, (int)BN_CLICKED));
    DestroyWindow(d);
}

TEST_F(DialogTest, MnemonicsFocusTheLabelledControlOrClickTheButton)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(d);
    SetFocus(GetDlgItem(d, IDC_NAME));
    tdKeyPress('U', {VK_MENU});  // the "Co&unt:" label hands over to its edit
    pump(d, HACCEL());
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_COUNT));
    tdKeyPress('V', {VK_MENU});
    pump(d, HACCEL());
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_CHECK), (UINT)BST_CHECKED);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_CHECK));
    // Without Alt a letter is a mnemonic only when the focus does not take characters.
    tdKeyPress('S');
    pump(d, HACCEL());
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_RAD2), (UINT)BST_CHECKED);
    SetFocus(GetDlgItem(d, IDC_NAME));
    // The edit takes this one as text: "Fast" stays unchecked, and without Shift the letter
    // arrives in lower case.
    tdKeyPress('F');
    pump(d, HACCEL());
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_RAD1), 0u);
    char buf[16];
    GetDlgItemTextA(d, IDC_NAME, buf, sizeof buf);
    EXPECT_STREQ(buf, "f");
    DestroyWindow(d);
}

TEST_F(DialogTest, DefaultButtonFollowsDmSetDefIdAndFocusedPushButtons)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(d);
    // The low word is the button id and the high word says that there is one.
    EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    SendMessageA(d, DM_SETDEFID, IDCANCEL, 0);
    EXPECT_EQ(SendMessageA(d, DM_GETDEFID, 0, 0), MAKELRESULT(IDCANCEL, DC_HASDEFID));
    // Changing the default must move the button style as well: the new button gains it and the old
    // one falls back to a plain push button.
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongA(GetDlgItem(d, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    SetFocus(GetDlgItem(d, IDC_NAME));
    gCommands.clear();
    tdKeyPress(VK_RETURN);
    pump(d, HACCEL());
    // Guards the index below. This Enter also ends the dialog, so a fresh one is opened for the
    // second half.
    ASSERT_EQ(clicks().size(), 1u);
    EXPECT_EQ(clicks()[0].first, IDCANCEL);
    // A focused push button takes Enter itself.
    d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(d);
    // With TRUE as the last argument, the first is a control handle rather than a direction. OK is
    // still the template's default here, so getting IDCANCEL shows that the focused button won.
    SendMessageA(d, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(d, IDCANCEL).id, TRUE);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDCANCEL));
    gCommands.clear();
    tdKeyPress(VK_RETURN);
    pump(d, HACCEL());
    ASSERT_EQ(clicks().size(), 1u);
    EXPECT_EQ(clicks()[0].first, IDCANCEL);
}

TEST_F(DialogTest, WmNextDlgCtlAndTabSelectAnEditsText)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    ShowWindow(d, SW_SHOW);
    SetActiveWindow(d);
    SetDlgItemTextA(d, IDC_COUNT, "345");
    SetFocus(GetDlgItem(d, IDC_NAME));
    // With FALSE as the last argument, zero moves to the next tab stop and nonzero, as further
    // down, to the previous one.
    SendMessageA(d, WM_NEXTDLGCTL, 0, FALSE);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_COUNT));
    // Neither expected value is 9, so a message that writes nothing is noticed. The selection
    // should run from 0 to 3, all of "345".
    DWORD a = 9, b = 9;
    SendDlgItemMessageA(d, IDC_COUNT, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 3u);
    SendMessageA(d, WM_NEXTDLGCTL, 1, FALSE);
    EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_NAME));
    DestroyWindow(d);
}

TEST_F(DialogTest, DialogUnitsUseTheFixedBaseUnits)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    // Four units across and eight down make exactly one base unit each way.
    RECT r{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(d, &r));
    EXPECT_EQ(r.right, DLG_BASE_UNIT_X);
    EXPECT_EQ(r.bottom, DLG_BASE_UNIT_Y);
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(DLG_BASE_UNIT_X, DLG_BASE_UNIT_Y));
    RECT c;
    GetClientRect(d, &c);
    // The template size describes the client area: 220 / 4 is 55 base units across and 160 / 8 is
    // 20 down.
    EXPECT_EQ(c.right, 220 * DLG_BASE_UNIT_X / 4);
    EXPECT_EQ(c.bottom, 160 * DLG_BASE_UNIT_Y / 8);
    RECT ok;
    GetWindowRect(GetDlgItem(d, IDOK), &ok);
    POINT p{ok.left, ok.top};
    // Template positions are relative to the dialog's client area, while GetWindowRect answers in
    // screen coordinates.
    ScreenToClient(d, &p);
    // The OK item's rectangle by its edges: 110 + 50 and 140 + 14. Mapping it with MapDialogRect
    // keeps the rounding the same on both sides.
    RECT want{110, 140, 160, 154};
    MapDialogRect(d, &want);
    EXPECT_EQ(p.x, want.left);
    EXPECT_EQ(p.y, want.top);
    EXPECT_EQ(ok.right - ok.left, want.right - want.left);
    DestroyWindow(d);
}

TEST_F(DialogTest, GetDlgItemIntReadsOnlyWholeNumbers)
{
    HWND d = CreateDialogParamA(INST, "TestDlg", main, testProc, 0);
    // The cases sit on the edges of each range: 4294967295 is the largest unsigned value and one
    // more fails, while signed reading accepts -2147483648 but not 2147483648. Blanks around a
    // number are allowed, trailing letters are not, and a failure gives 0.
    struct Case {
        const char *text;
        BOOL isSigned;
        BOOL ok;
        UINT value;
    } cases[] = {
        {"42", FALSE, TRUE, 42},
        {"  17 ", FALSE, TRUE, 17},
        {"-5", TRUE, TRUE, (UINT)-5},
        {"-5", FALSE, FALSE, 0},
        {"12ab", FALSE, FALSE, 0},
        {"", FALSE, FALSE, 0},
        {"4294967295", FALSE, TRUE, 4294967295u},
        {"4294967296", FALSE, FALSE, 0},
        {"2147483648", TRUE, FALSE, 0},
        {"-2147483648", TRUE, TRUE, 0x80000000u},
    };
    for (const Case &c : cases) {
        SetDlgItemTextA(d, IDC_NAME, c.text);
        // Neither TRUE nor FALSE, so the check fails if GetDlgItemInt leaves the flag unwritten.
        BOOL ok = 2;
        UINT v = GetDlgItemInt(d, IDC_NAME, &ok, c.isSigned);
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    SetDlgItemInt(d, IDC_NAME, (UINT)-12, TRUE);
    char buf[16];
    GetDlgItemTextA(d, IDC_NAME, buf, sizeof buf);
    EXPECT_STREQ(buf, "-12");
    // The buffer still holds "-12" here, so the empty string shows that a missing item clears it.
    EXPECT_EQ(GetDlgItemTextA(d, 9999, buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "");
    DestroyWindow(d);
}

TEST_F(DialogTest, DialogBackgroundComesFromCtlColorDlg)
{
    // Static so that the local struct's function can reach it; an automatic variable would be out
    // of its scope.
    static HBRUSH gBrush;
    gBrush = CreateSolidBrush(RGB(10, 120, 30));
    struct Local {
        static INT_PTR proc(HWND, UINT m, WPARAM, LPARAM)
        {
            // For this message the dialog procedure returns the brush handle directly as its
            // result.
            if (m == WM_CTLCOLORDLG) return (INT_PTR)gBrush.id;
            return m == WM_INITDIALOG;
        }
    };
    HWND d = CreateDialogParamA(INST, MAKEINTRESOURCEA(321), main, Local::proc, 0);
    ShowWindow(d, SW_SHOW);
    tdRunUntilIdle();
    EXPECT_EQ(tdPixel(d, 3, 3), RGB(10, 120, 30));
    // The window goes first, so the brush is not deleted while the dialog could still paint with
    // it.
    DestroyWindow(d);
    DeleteObject(gBrush);
}

TEST_F(DialogTest, UnansweredModalDialogIsAFailureAndCancels)
{
    // The failure is expected, so it must not reach gtest; the driver's own count still records
    // it. The handler is put back before the checks, so later failures are reported again.
    tdSetFailureHandler(nullptr);
    int before = tdFailureCount();
    INT_PTR r = DialogBoxParamA(INST, "TestDlg", main, testProc, 0);
    tdSetFailureHandler(tdGtestFailure);
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(tdFailureCount(), before + 1);
}

// Outside the test driver, on the headless display, a modal dialog cannot wait for anyone.
TEST(DialogHeadless, ModalDialogTakesCancelWithoutADisplay)
{
    // This test does not use the fixture, so it resets the model and registers the template
    // itself.
    winResetModel();
    winUseHeadlessDisplay();
    winRegisterDialog(INST, &TEST_DLG);
    Result res;
    // The diagnostic goes to stderr, and the check below wants the dialog's caption in it.
    testing::internal::CaptureStderr();
    INT_PTR r = DialogBoxParamA(INST, "TestDlg", HWND(), testProc, (LPARAM)&res);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, IDCANCEL);
    // The dialog was really created and initialised before it was cancelled.
    EXPECT_EQ(res.initCount, 1);
    EXPECT_NE(err.find("Test Dialog"), std::string::npos) << err;
    // Keeps the headless setup from carrying over into later tests.
    winResetModel();
}

}  // namespace
