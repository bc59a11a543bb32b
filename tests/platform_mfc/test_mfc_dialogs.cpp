// The class layer's dialogs: message maps searched from the derived class to the base (with a
// command range), modal runs with data exchange answered through the test driver, modeless
// dialogs, owner-drawn bitmap buttons and the file dialog's multiple selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxwin.h"
#include "platform/testing/testdriver_gtest.h"

namespace {

constexpr int IDD_MAPS = 9101;
constexpr int IDD_DATA = 9102;
constexpr int IDC_BASE_ONLY = 300;
constexpr int IDC_BOTH = 301;
constexpr int IDC_VIRTUAL = 302;
// The range macro takes both ends inclusively, 310 to 313, so the ids of R0 to R3 have to stay
// consecutive.
constexpr int IDC_RANGE_FIRST = 310;
constexpr int IDC_RANGE_LAST = 313;
constexpr int IDC_LIST = 320;

// Each group of controls probes another way of finding a handler: an entry in the base map only,
// one in both maps, a virtual handler, and a range. OK and Cancel have to be present because
// click() asserts that its button exists.
const DlgTemplate gMapsTemplate = {nullptr,
                                   IDD_MAPS,
                                   "Maps",
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                   0,
                                   0,
                                   200,
                                   120,
                                   {
                                       {WC_BUTTON, IDC_BASE_ONLY, "Base", 5, 5, 40, 14, BS_PUSHBUTTON},
                                       {WC_BUTTON, IDC_BOTH, "Both", 50, 5, 40, 14, BS_PUSHBUTTON},
                                       {WC_BUTTON, IDC_VIRTUAL, "Virtual", 95, 5, 40, 14, BS_PUSHBUTTON},
                                       {WC_BUTTON, IDC_RANGE_FIRST, "R0", 5, 25, 20, 14, BS_PUSHBUTTON},
                                       {WC_BUTTON, IDC_RANGE_FIRST + 1, "R1", 30, 25, 20, 14, BS_PUSHBUTTON},
                                       {WC_BUTTON, IDC_RANGE_FIRST + 2, "R2", 55, 25, 20, 14, BS_PUSHBUTTON},
                                       {WC_BUTTON, IDC_RANGE_LAST, "R3", 80, 25, 20, 14, BS_PUSHBUTTON},
                                       {WC_LISTBOX, IDC_LIST, nullptr, 5, 45, 80, 40, LBS_NOTIFY | WS_BORDER},
                                       {WC_BUTTON, IDOK, "OK", 100, 100, 40, 14, BS_DEFPUSHBUTTON},
                                       {WC_BUTTON, IDCANCEL, "Cancel", 150, 100, 40, 14, BS_PUSHBUTTON},
                                   }};

// Records which handler ran, in order.
std::vector<std::string> gCalls;

// Every handler logs a distinct string, so a test can compare the exact sequence of calls with the
// one it expects. OnCancel logs and then lets CDialog close the dialog.
class CBaseMapDlg : public CDialog {
public:
    CBaseMapDlg() : CDialog(IDD_MAPS) {}
    void OnBaseOnly() { gCalls.push_back("base:only"); }
    // Not virtual: a derived class replaces it through an entry in its own map, not by overriding.
    void OnBoth() { gCalls.push_back("base:both"); }
    // Only the base map names this one. The call through the member pointer is still dispatched
    // virtually, so a derived override runs.
    virtual void OnVirtual() { gCalls.push_back("base:virtual"); }
    // The range handler gets the command id, which makes the log entry for the third button
    // "base:range312".
    void OnRange(UINT id) { gCalls.push_back("base:range" + std::to_string(id)); }
    void OnListChange() { gCalls.push_back("base:sel"); }
    void OnSize(UINT type, int cx, int cy)
    {
        // The width and height arrive already unpacked from the low and high halves of the
        // message's lParam.
        gCalls.push_back("base:size" + std::to_string(type) + ":" + std::to_string(cx) + "x" +
                         std::to_string(cy));
        CDialog::OnSize(type, cx, cy);
    }
    void OnCancel() override
    {
        gCalls.push_back("base:cancel");
        CDialog::OnCancel();
    }
    DECLARE_MESSAGE_MAP()
};

// The second argument names where the search continues when no entry here fits.
BEGIN_MESSAGE_MAP(CBaseMapDlg, CDialog)
ON_BN_CLICKED(IDC_BASE_ONLY, OnBaseOnly)
ON_BN_CLICKED(IDC_BOTH, OnBoth)
ON_BN_CLICKED(IDC_VIRTUAL, OnVirtual)
ON_COMMAND_RANGE(IDC_RANGE_FIRST, IDC_RANGE_LAST, OnRange)
ON_LBN_SELCHANGE(IDC_LIST, OnListChange)
ON_WM_SIZE()
END_MESSAGE_MAP()

class CDerivedMapDlg : public CBaseMapDlg {
public:
    void OnBothDerived() { gCalls.push_back("derived:both"); }
    void OnVirtual() override { gCalls.push_back("derived:virtual"); }
    // Only the first id of the base's range is taken over here.
    void OnFirstOfRange() { gCalls.push_back("derived:range-first"); }
    DECLARE_MESSAGE_MAP()
};

// CBaseMapDlg has to be named as the parent; with CDialog here the base's entries would be
// skipped. OnVirtual needs no entry, as the base's entry already reaches the override.
BEGIN_MESSAGE_MAP(CDerivedMapDlg, CBaseMapDlg)
ON_BN_CLICKED(IDC_BOTH, OnBothDerived)
ON_COMMAND(IDC_RANGE_FIRST, OnFirstOfRange)
END_MESSAGE_MAP()

class MfcDialogTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        // The log is a global shared by all tests, so it has to be emptied before each one.
        gCalls.clear();
        // Registered under the resource handle, the module in which the dialogs look up their
        // template id.
        winRegisterDialog(AfxGetResourceHandle(), &gMapsTemplate);
    }
};

// Sends the button a real click, so the command travels the same way as a user's. A failed
// assertion here leaves only this helper, not the calling test.
void click(HWND dialog, int id)
{
    HWND b = GetDlgItem(dialog, id);
    ASSERT_TRUE(IsWindow(b)) << id;
    SendMessageA(b, BM_CLICK, 0, 0);
}

TEST_F(MfcDialogTest, DerivedMapIsSearchedBeforeTheBase)
{
    CDerivedMapDlg dlg;
    // The callback runs inside DoModal, so it is set up beforehand and has to end the dialog
    // itself, here with the click on Cancel.
    tdAnswerNextDialog([](HWND d) {
        click(d, IDC_BASE_ONLY);
        click(d, IDC_BOTH);
        click(d, IDC_VIRTUAL);
        click(d, IDC_RANGE_FIRST);
        click(d, IDC_RANGE_FIRST + 2);
        click(d, IDC_RANGE_LAST);
        click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // Id 310 is taken by the derived map, while 312 and 313 fall through to the base's range.
    // Cancel has no entry in either map shown here and arrives through the virtual OnCancel.
    std::vector<std::string> expected = {"base:only",           "derived:both",  "derived:virtual",
                                         "derived:range-first", "base:range312", "base:range313",
                                         "base:cancel"};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(MfcDialogTest, BaseMapAloneRunsItsOwnHandlers)
{
    CBaseMapDlg dlg;
    tdAnswerNextDialog([](HWND d) {
        click(d, IDC_BOTH);
        click(d, IDC_VIRTUAL);
        click(d, IDC_RANGE_FIRST);
        click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // OK leaves no entry, because neither dialog class logs it.
    std::vector<std::string> expected = {"base:both", "base:virtual", "base:range310"};
    EXPECT_EQ(gCalls, expected);
}

TEST_F(MfcDialogTest, NotificationCodeMustMatchAndWindowMessagesAreCracked)
{
    CDerivedMapDlg dlg;
    tdAnswerNextDialog([](HWND d) {
        HWND list = GetDlgItem(d, IDC_LIST);
        // A double click code on a button is no click, and a selection change on another id
        // is nobody's.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_BASE_ONLY, BN_DOUBLECLICKED), 0);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_LIST + 1, LBN_SELCHANGE), 0);
        // The one command here whose id and notification code both match an entry.
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_LIST, LBN_SELCHANGE), (LPARAM)list.id);
        // SIZE_RESTORED is 0, and the packed 123 and 45 come back as width and height:
        // "base:size0:123x45". The expected list is exact, so no other size message may reach the
        // handler during the run.
        SendMessageA(d, WM_SIZE, SIZE_RESTORED, MAKELPARAM(123, 45));
        // Ends the dialog without OnCancel, so 7 becomes the result and no "base:cancel" is
        // logged.
        EndDialog(d, 7);
    });
    EXPECT_EQ(dlg.DoModal(), 7);
    std::vector<std::string> expected = {"base:sel", "base:size0:123x45"};
    EXPECT_EQ(gCalls, expected);
    // The wrapper lets go of the window when the dialog is gone.
    EXPECT_FALSE(dlg.m_hWnd);
}

TEST_F(MfcDialogTest, MissingTemplateGivesMinusOne)
{
    CDialog dlg(9999);
    // A dialog that cannot be created returns -1, which no button id can be confused with.
    EXPECT_EQ(dlg.DoModal(), -1);
}

TEST_F(MfcDialogTest, ModelessDialogGetsKeyboardThroughTheApplication)
{
    CDerivedMapDlg dlg;
    // Create returns at once, so the test itself has to pump messages with tdRunUntilIdle.
    ASSERT_TRUE(dlg.Create(IDD_MAPS));
    ASSERT_TRUE(IsWindow(dlg.m_hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    // 311 lies in the base's range but is not the one id taken over by the derived map.
    click(dlg.m_hWnd, IDC_RANGE_FIRST + 1);
    tdRunUntilIdle();
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0], "base:range311");
    // Escape goes through IsDialogMessage only when the dialog's PreTranslateMessage runs.
    MSG m{dlg.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
    // The message is handed over directly instead of being posted; a true result means it was
    // consumed and must not be dispatched again.
    EXPECT_TRUE(dlg.PreTranslateMessage(&m));
    tdRunUntilIdle();
    EXPECT_EQ(gCalls.back(), "base:cancel");
    // Saved because DestroyWindow clears the wrapper's handle. Cancelling a modeless dialog does
    // not destroy its window, so there is still one to remove here.
    HWND h = dlg.m_hWnd;
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(dlg.m_hWnd);
}

// ---- Data exchange ---------------------------------------------------------------------------

constexpr int IDC_NAME = 401;
constexpr int IDC_COUNT = 402;
constexpr int IDC_CHECK = 403;
// The three radio ids must be consecutive, since CheckRadioButton is given them as a range from
// first to last.
constexpr int IDC_RADIO0 = 404;
constexpr int IDC_RADIO1 = 405;
constexpr int IDC_RADIO2 = 406;
constexpr int IDC_AFTER = 407;
constexpr int IDC_COMBO = 408;
constexpr int IDC_LISTIDX = 409;

// WS_GROUP on A opens the radio group and WS_GROUP on After begins the next one, so the group
// consists of A, B and C.
const DlgTemplate gDataTemplate = {
    nullptr,
    IDD_DATA,
    "Data",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    0,
    220,
    160,
    {
        {WC_EDIT, IDC_NAME, "", 5, 5, 100, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
        {WC_EDIT, IDC_COUNT, "", 5, 20, 100, 12, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
        {WC_BUTTON, IDC_CHECK, "Check", 5, 35, 60, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {WC_BUTTON, IDC_RADIO0, "A", 5, 50, 30, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, IDC_RADIO1, "B", 40, 50, 30, 10, BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDC_RADIO2, "C", 75, 50, 30, 10, BS_AUTORADIOBUTTON},
        {WC_BUTTON, IDC_AFTER, "After", 110, 50, 40, 10, BS_AUTORADIOBUTTON | WS_GROUP},
        {WC_COMBOBOX, IDC_COMBO, nullptr, 5, 65, 80, 60, CBS_DROPDOWNLIST | WS_TABSTOP},
        {WC_LISTBOX, IDC_LISTIDX, nullptr, 100, 65, 80, 40, LBS_NOTIFY | WS_BORDER},
        {WC_BUTTON, IDOK, "OK", 100, 140, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDCANCEL, "Cancel", 160, 140, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

// Carries one member for each kind of exchange. The initial values are the ones the tests expect
// to see in the controls, so changing a default means changing the expectations too.
class CDataDlg : public CDialog {
public:
    CDataDlg() : CDialog(IDD_DATA) {}
    CString m_name = "first";
    int m_count = 12;
    int m_check = 1;
    // Zero-based position within the radio group: 2 is C, and -1 means none is checked.
    int m_radio = 2;
    int m_combo = 1;
    int m_list = 0;
    CListBox m_listBox;
    BOOL OnInitDialog() override
    {
        // The combo's strings come from the template's initial data, the list's from here.
        m_listBox.SubclassDlgItem(IDC_LISTIDX, this);
        // The strings have to be in the list before the base call below, because that call moves
        // the members into the controls and an empty list could not select index 0.
        m_listBox.AddString("one");
        m_listBox.AddString("two");
        m_listBox.AddString("three");
        // The wrapper serves only to fill the list; from here on the exchange works through the
        // control id.
        m_listBox.UnsubclassWindow();
        return CDialog::OnInitDialog();
    }
    // The same list serves both directions: dx decides whether members go to the controls or come
    // back, so a field added here is loaded and saved alike.
    void DoDataExchange(CDataExchange *dx) override
    {
        DDX_Text(dx, IDC_NAME, m_name);
        DDX_Text(dx, IDC_COUNT, m_count);
        DDX_Check(dx, IDC_CHECK, m_check);
        // Gets only the first radio button; the rest of the group is found from there.
        DDX_Radio(dx, IDC_RADIO0, m_radio);
        DDX_CBIndex(dx, IDC_COMBO, m_combo);
        DDX_LBIndex(dx, IDC_LISTIDX, m_list);
    }
};

// Reads at most 255 characters of a control's text; the buffer starts zeroed, so a control without
// text gives an empty string.
std::string itemText(HWND d, int id)
{
    char buf[256] = {};
    GetDlgItemTextA(d, id, buf, sizeof buf);
    return buf;
}

class MfcDataTest : public TdTest {
protected:
    void SetUp() override
    {
        TdTest::SetUp();
        winRegisterDialog(AfxGetResourceHandle(), &gDataTemplate);
        // The combo's strings are stored by dialog and control id and filled in when the dialog
        // starts. With m_combo at 1 the selection is "1/8 mil".
        afxRegisterDlgInit(AfxGetResourceHandle(), IDD_DATA, IDC_COMBO, {"1/4 mil", "1/8 mil", "1/16 mil"});
    }
};

TEST_F(MfcDataTest, MembersReachControlsAndComeBackOnOk)
{
    CDataDlg dlg;
    struct Seen {
        std::string name, count, combo;
        // -1 matches none of the expected states, so a callback that never ran shows up as a
        // failure.
        LRESULT check = -1, radio2 = -1, radio0 = -1, list = -1;
    } seen;
    tdAnswerNextDialog([&seen](HWND d) {
        seen.name = itemText(d, IDC_NAME);
        seen.count = itemText(d, IDC_COUNT);
        seen.check = SendDlgItemMessageA(d, IDC_CHECK, BM_GETCHECK, 0, 0);
        seen.radio0 = SendDlgItemMessageA(d, IDC_RADIO0, BM_GETCHECK, 0, 0);
        seen.radio2 = SendDlgItemMessageA(d, IDC_RADIO2, BM_GETCHECK, 0, 0);
        char buf[64] = {};
        // The inner message fetches the selected index, the outer one the text of that entry.
        SendDlgItemMessageA(d, IDC_COMBO, CB_GETLBTEXT, SendDlgItemMessageA(d, IDC_COMBO, CB_GETCURSEL, 0, 0),
                            (LPARAM)buf);
        seen.combo = buf;
        seen.list = SendDlgItemMessageA(d, IDC_LISTIDX, LB_GETCURSEL, 0, 0);

        SetDlgItemTextA(d, IDC_NAME, "second");
        // The blanks are deliberate: the integer exchange has to accept them around the number.
        SetDlgItemTextA(d, IDC_COUNT, " -42 ");
        CheckDlgButton(d, IDC_CHECK, BST_UNCHECKED);
        // Checks the first button and unchecks the others in the range, so m_radio comes back as
        // 0.
        CheckRadioButton(d, IDC_RADIO0, IDC_RADIO2, IDC_RADIO0);
        SendDlgItemMessageA(d, IDC_COMBO, CB_SETCURSEL, 2, 0);
        SendDlgItemMessageA(d, IDC_LISTIDX, LB_SETCURSEL, 2, 0);
        // OK runs the exchange from the controls to the members before it closes the dialog, which
        // is why the members are checked only after DoModal.
        click(d, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen.name, "first");
    EXPECT_EQ(seen.count, "12");
    EXPECT_EQ(seen.check, BST_CHECKED);
    EXPECT_EQ(seen.radio0, BST_UNCHECKED);
    EXPECT_EQ(seen.radio2, BST_CHECKED);
    EXPECT_EQ(seen.combo, "1/8 mil");
    EXPECT_EQ(seen.list, 0);
    EXPECT_EQ(dlg.m_name, "second");
    EXPECT_EQ(dlg.m_count, -42);
    EXPECT_EQ(dlg.m_check, 0);
    EXPECT_EQ(dlg.m_radio, 0);
    EXPECT_EQ(dlg.m_combo, 2);
    EXPECT_EQ(dlg.m_list, 2);
}

TEST_F(MfcDataTest, CancelLeavesMembersAlone)
{
    CDataDlg dlg;
    tdAnswerNextDialog([](HWND d) {
        SetDlgItemTextA(d, IDC_NAME, "changed");
        click(d, IDCANCEL);
    });
    ASSERT_EQ(dlg.DoModal(), IDCANCEL);
    // Cancel closes without the exchange back, so the edited text never reaches the member.
    EXPECT_EQ(dlg.m_name, "first");
}

TEST_F(MfcDataTest, BadIntegerKeepsTheDialogOpenUntilFixed)
{
    CDataDlg dlg;
    std::string boxText;
    int stillOpen = -1;
    tdAnswerNextDialog([&](HWND d) {
        SetDlgItemTextA(d, IDC_COUNT, "12x");
        // Set up before the click, because the click returns only once the error box has been
        // answered.
        tdAnswerNextMessageBoxWith([&](const TdMessageBox &b) {
            boxText = b.text;
            return IDOK;
        });
        click(d, IDOK);
        // Taken right after the failed OK, when the dialog has to be still on screen.
        stillOpen = IsWindowVisible(d) ? 1 : 0;
        // The focus went back to the field that failed.
        EXPECT_EQ(GetFocus(), GetDlgItem(d, IDC_COUNT));
        SetDlgItemTextA(d, IDC_COUNT, "7");
        // The second OK finds a valid number and ends the modal run; without it DoModal would not
        // return.
        click(d, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(boxText, "Please enter an integer.");
    EXPECT_EQ(stillOpen, 1);
    EXPECT_EQ(dlg.m_count, 7);
}

TEST_F(MfcDataTest, RadioGroupWithNothingCheckedReadsMinusOne)
{
    CDataDlg dlg;
    // On the way in, -1 checks no button of the group.
    dlg.m_radio = -1;
    LRESULT anyChecked = -1;
    tdAnswerNextDialog([&](HWND d) {
        // OR-ing the three states gives 0 only when every one of them is unchecked.
        anyChecked = SendDlgItemMessageA(d, IDC_RADIO0, BM_GETCHECK, 0, 0) |
                     SendDlgItemMessageA(d, IDC_RADIO1, BM_GETCHECK, 0, 0) |
                     SendDlgItemMessageA(d, IDC_RADIO2, BM_GETCHECK, 0, 0);
        // The button after the group's end is not part of it.
        CheckDlgButton(d, IDC_AFTER, BST_CHECKED);
        click(d, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(anyChecked, 0);
    // After is checked at this point, yet the result stays -1, because the scan stops where the
    // next group begins.
    EXPECT_EQ(dlg.m_radio, -1);
}

// ---- Bitmap buttons --------------------------------------------------------------------------

constexpr int IDD_BITMAPS = 9103;
constexpr int IDC_BMPBUTTON = 501;
// One picture per button state; each is registered in its own colour, so a single pixel tells
// which was drawn.
constexpr UINT IDB_UP = 9201, IDB_DOWN = 9202, IDB_DISABLED = 9203;

const DlgTemplate gBitmapTemplate = {nullptr,
                                     IDD_BITMAPS,
                                     "Bitmaps",
                                     WS_POPUP | WS_CAPTION,
                                     0,
                                     0,
                                     100,
                                     60,
                                     {
                                         {WC_BUTTON, IDC_BMPBUTTON, "", 10, 10, 30, 20, BS_OWNERDRAW},
                                         {WC_BUTTON, IDCANCEL, "Cancel", 50, 40, 40, 14, BS_PUSHBUTTON},
                                     }};

// Builds a bitmap as text, one character per pixel: 8 * 8 gives the 64 characters of a
// single-coloured square.
std::string solid(char c, int n) { return std::string((size_t)n, c); }

class CBitmapDlg : public CDialog {
public:
    CBitmapDlg() : CDialog(IDD_BITMAPS) {}
    CBitmapButton m_button;
    BOOL loaded = FALSE;
    BOOL OnInitDialog() override
    {
        // The base call comes first here because nothing in this dialog has to be filled before
        // the exchange.
        CDialog::OnInitDialog();
        m_button.SubclassDlgItem(IDC_BMPBUTTON, this);
        // The arguments are up, down, focus and disabled; the 0 means there is no picture for the
        // focused state.
        loaded = m_button.LoadBitmaps(IDB_UP, IDB_DOWN, 0, IDB_DISABLED);
        return TRUE;
    }
};

TEST_F(MfcDialogTest, BitmapButtonDrawsTheBitmapOfItsState)
{
    HINSTANCE inst = AfxGetResourceHandle();
    // The fixture registers only the maps template, so this test adds its own.
    winRegisterDialog(inst, &gBitmapTemplate);
    std::string r = solid('r', 8 * 8), g = solid('g', 8 * 8), b = solid('b', 8 * 8);
    // The last argument maps each character of the picture to its colour.
    afxRegisterBitmap(inst, IDB_UP, 8, 8, r.c_str(), {{'r', RGB(255, 0, 0)}});
    afxRegisterBitmap(inst, IDB_DOWN, 8, 8, g.c_str(), {{'g', RGB(0, 255, 0)}});
    afxRegisterBitmap(inst, IDB_DISABLED, 8, 8, b.c_str(), {{'b', RGB(0, 0, 255)}});
    CBitmapDlg dlg;
    COLORREF up = 0, disabled = 0, pressed = 0;
    tdAnswerNextDialog([&](HWND d) {
        HWND btn = GetDlgItem(d, IDC_BMPBUTTON);
        // Painting happens while messages are pumped, so the queue is drained before the pixel is
        // read.
        tdRunUntilIdle();
        up = tdPixel(btn, 2, 2);
        // Sets the pressed look without a click, so no command is sent that could act on the
        // dialog.
        SendMessageA(btn, BM_SETSTATE, TRUE, 0);
        UpdateWindow(btn);
        tdRunUntilIdle();
        pressed = tdPixel(btn, 2, 2);
        // Released before disabling, so the last pixel shows the disabled state alone.
        SendMessageA(btn, BM_SETSTATE, FALSE, 0);
        EnableWindow(btn, FALSE);
        tdRunUntilIdle();
        disabled = tdPixel(btn, 2, 2);
        EndDialog(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_TRUE(dlg.loaded);
    EXPECT_EQ(up, RGB(255, 0, 0));
    EXPECT_EQ(pressed, RGB(0, 255, 0));
    EXPECT_EQ(disabled, RGB(0, 0, 255));
}

TEST(MfcBitmaps, UnknownBitmapDoesNotLoad)
{
    CBitmap bm;
    // No bitmap is registered under 9299 in these tests, so both loads have to report failure
    // instead of returning an empty picture.
    EXPECT_FALSE(bm.LoadBitmap(9299));
    CBitmapButton button;
    EXPECT_FALSE(button.LoadBitmaps(9299));
}

// ---- File dialog -----------------------------------------------------------------------------

std::vector<std::string> allPaths(const CFileDialog &fd)
{
    std::vector<std::string> out;
    // A null position means the end, or no selection at all; GetNextPathName returns the current
    // path and moves pos on.
    POSITION pos = fd.GetStartPosition();
    while (pos) out.push_back(fd.GetNextPathName(pos).str());
    return out;
}

TEST_F(MfcDialogTest, FileDialogMultipleSelectionComesBackPathByPath)
{
    static char big[4096];
    CFileDialog fd(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY,
                   "Gerber Files (*.gbr)|*.gbr|All Files (*.*)|*.*||");
    // Several paths can outgrow a default buffer, so the caller supplies a larger one. It has to
    // be set before DoModal, together with its size.
    fd.m_ofn.lpstrFile = big;
    fd.m_ofn.nMaxFile = sizeof big;
    // The test driver takes the chosen paths separated by newlines; the dialog then hands them out
    // one at a time.
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true,
                                "/tmp/mfcsel/a.gbr\n/tmp/mfcsel/b.gbr\n/tmp/mfcsel/c.gbr");
    ASSERT_EQ(fd.DoModal(), IDOK);
    std::vector<std::string> expected = {"/tmp/mfcsel/a.gbr", "/tmp/mfcsel/b.gbr", "/tmp/mfcsel/c.gbr"};
    EXPECT_EQ(allPaths(fd), expected);
    // With several files chosen, GetPathName gives the first.
    EXPECT_EQ(fd.GetPathName(), "/tmp/mfcsel/a.gbr");
    // The filter reached the dialog in its NUL-separated form.
    ASSERT_TRUE(fd.m_ofn.lpstrFilter);
    // The bars have turned into NULs, so the string comparison ends after the first description;
    // stepping over that NUL reaches its pattern.
    EXPECT_STREQ(fd.m_ofn.lpstrFilter, "Gerber Files (*.gbr)");
    EXPECT_STREQ(fd.m_ofn.lpstrFilter + strlen("Gerber Files (*.gbr)") + 1, "*.gbr");
}

TEST_F(MfcDialogTest, FileDialogSingleSelectionAndCancel)
{
    CFileDialog fd(TRUE, "apt", nullptr, OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, nullptr);
    tdSetNextCommonDialogResult(TdCommonDialog::OPEN_FILE, true, "/tmp/mfcsel/board.apt");
    ASSERT_EQ(fd.DoModal(), IDOK);
    // Even with multiple selection allowed, one file must come back as one whole path, not split
    // into folder and name.
    EXPECT_EQ(allPaths(fd), std::vector<std::string>{"/tmp/mfcsel/board.apt"});
    EXPECT_EQ(fd.GetFileName(), "board.apt");
    // The extension comes without its dot, and the title is the name without the extension.
    EXPECT_EQ(fd.GetFileExt(), "apt");
    EXPECT_EQ(fd.GetFileTitle(), "board");

    // FALSE makes it a save dialog, so the queued result has to be of the save kind; its false
    // stands for the user cancelling.
    CFileDialog again(FALSE);
    tdSetNextCommonDialogResult(TdCommonDialog::SAVE_FILE, false, "");
    EXPECT_EQ(again.DoModal(), IDCANCEL);
}

}  // namespace
