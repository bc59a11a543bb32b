// The look of dialogs: the template check (texts fit their controls, no overlaps except
// inside group boxes and frames) on the test templates, and under a private Xvfb server a
// dialog with every control kind as the server shows it, saved as a PNG.
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/testing/testdriver_gtest.h"
#include "platform/win/dialog.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "tests/support/xvfb.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Checks dialogs by their looks in two ways. The template checker runs on a dialog with every
// control kind and on small two-control templates that each have one known flaw or none. The same
// big dialog is then created on a private X server, filled by its dialog procedure, captured from
// the server and saved as a picture. The server test switches the display over in SetUp and back
// in TearDown, and polls, because the server shows the window some time after the calls return.
extern char **environ;

namespace {

// Used both to register the template and to create the dialog from it.
const HINSTANCE INST = HINSTANCE(0x7400u);

// Every control kind, laid out the way a program's dialog would be.
const DlgTemplate SHOWCASE{
    "Showcase",
    0,
    "Every Control",
    DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
    20,
    20,
    292,
    206,
    {
        {WC_STATIC, -1, "&Name:", 8, 10, 34, 8, SS_LEFT},
        {WC_EDIT, 301, "Layer 1 top", 44, 8, 96, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {WC_STATIC, -1, "Path:", 8, 26, 34, 8, SS_LEFT},
        {WC_EDIT, 302, "/work/jobs/board7", 44, 24, 96, 12, WS_BORDER | ES_READONLY | ES_AUTOHSCROLL},
        {WC_BUTTON, 303, "Options", 8, 42, 132, 62, BS_GROUPBOX},
        {WC_BUTTON, 304, "&Snap on", 16, 54, 56, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
        {WC_BUTTON, 305, "&Grid on", 16, 68, 56, 10, BS_AUTO3STATE | WS_TABSTOP},
        {WC_BUTTON, 306, "Disabled", 16, 82, 56, 10, BS_AUTOCHECKBOX | WS_DISABLED},
        {WC_BUTTON, 307, "&RS274D", 80, 54, 54, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
        {WC_BUTTON, 308, "RS274&X", 80, 68, 54, 10, BS_AUTORADIOBUTTON},
        {WC_BUTTON, 309, "&DXF", 80, 82, 54, 10, BS_AUTORADIOBUTTON},
        {WC_STATIC, -1, "Units:", 8, 112, 34, 8, SS_LEFT | WS_GROUP},
        {WC_COMBOBOX, 310, nullptr, 44, 110, 96, 60, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
        {WC_STATIC, -1, "Format:", 8, 128, 34, 8, SS_LEFT},
        {WC_COMBOBOX, 311, nullptr, 44, 126, 96, 60, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
        {WC_STATIC, -1, "Notes:", 8, 144, 34, 8, SS_LEFT},
        {WC_EDIT, 312, "", 44, 142, 96, 34,
         WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | WS_TABSTOP},
        {WC_STATIC, -1, "Layers:", 150, 10, 60, 8, SS_LEFT},
        {WC_LISTBOX, 313, nullptr, 150, 20, 134, 60,
         WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS | WS_TABSTOP},
        {WC_STATIC, -1, "Aperture:", 150, 86, 60, 8, SS_LEFT},
        {WC_COMBOBOX, 314, nullptr, 150, 96, 84, 44, CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP},
        {WC_STATIC, 315, "", 248, 98, 21, 20, SS_ICON},
        {WC_STATIC, -1, "", 240, 124, 44, 16, SS_ETCHEDFRAME},
        {WC_STATIC, 316, "Ready", 244, 128, 36, 8, SS_CENTER},
        {WC_STATIC, -1, "Zoom:", 150, 148, 30, 8, SS_LEFT},
        {WC_SCROLLBAR, 317, nullptr, 182, 147, 102, 10, SBS_HORZ},
        {WC_STATIC, -1, "", 8, 180, 276, 2, SS_ETCHEDHORZ},
        {WC_BUTTON, 318, "&Apply", 122, 186, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        {WC_BUTTON, IDOK, "OK", 178, 186, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
        {WC_BUTTON, IDCANCEL, "Cancel", 234, 186, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    }};

// Puts contents and states into the controls, so that the picture shows them in use and not empty.
INT_PTR showcaseProc(HWND d, UINT m, WPARAM, LPARAM)
{
    if (m != WM_INITDIALOG) return FALSE;
    // The stop is in dialog units and works because the list box has LBS_USETABSTOPS; it lines up
    // the names after the layer numbers.
    int tabs[] = {28};
    SendDlgItemMessageA(d, 313, LB_SETTABSTOPS, 1, (LPARAM)tabs);
    for (const char *s : {"1\tTop copper", "2\tInner 1", "3\tInner 2", "4\tBottom copper", "5\tSolder mask",
                          "6\tSilk screen"})
        SendDlgItemMessageA(d, 313, LB_ADDSTRING, 0, (LPARAM)s);
    SendDlgItemMessageA(d, 313, LB_SETCURSEL, 1, 0);
    for (const char *s : {"Inch", "Millimetre", "Mil"})
        SendDlgItemMessageA(d, 310, CB_ADDSTRING, 0, (LPARAM)s);
    SendDlgItemMessageA(d, 310, CB_SETCURSEL, 0, 0);
    for (const char *s : {"2.4", "3.5", "4.4"}) SendDlgItemMessageA(d, 311, CB_ADDSTRING, 0, (LPARAM)s);
    // Index 1 puts "3.5" into the edit part of the combo box.
    SendDlgItemMessageA(d, 311, CB_SETCURSEL, 1, 0);
    for (const char *s : {"C 10 mil", "R 20x40", "O 30x60"})
        SendDlgItemMessageA(d, 314, CB_ADDSTRING, 0, (LPARAM)s);
    SendDlgItemMessageA(d, 314, CB_SETCURSEL, 0, 0);
    SetDlgItemTextA(d, 312, "Panel of 4,\r\nrotated 90");
    CheckDlgButton(d, 304, BST_CHECKED);
    // The third state is possible because 305 is a BS_AUTO3STATE box.
    CheckDlgButton(d, 305, BST_INDETERMINATE);
    // Checks 308 and clears the rest of the range 307 to 309.
    CheckRadioButton(d, 307, 309, 308);
    // SIF_ALL takes all the values given: range 0 to 100, page 20, position 40.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 100, 20, 40, 0};
    SetScrollInfo(GetDlgItem(d, 317), SB_CTL, &si, FALSE);
    // TRUE leaves the initial focus to the dialog manager; the test moves it afterwards.
    return TRUE;
}

class TemplateCheck : public TdTest {};

TEST_F(TemplateCheck, TheShowcaseTemplatePasses)
{
    std::vector<std::string> problems = winCheckDialogTemplate(&SHOWCASE);
    // Each problem becomes a failure of its own, so one run lists them all.
    for (const std::string &p : problems) ADD_FAILURE() << p;
}

TEST_F(TemplateCheck, FindsTextsThatDoNotFitAndControlsThatOverlap)
{
    // Two controls placed together in a dialog of 200 by 100 units. In the row half out of a group
    // box, the inner button ends at 20 + 20 = 40 but the box at 5 + 30 = 35. The one outside the
    // dialog ends at 170 + 50 = 220. A combo box's height includes its dropped list, so reaching
    // over the edit below is allowed. In the last row the ten marks draw as five ampersands before
    // the W, still too wide for 20 units.
    struct Case {
        const char *what;
        DlgItem a, b;
        const char *expect;  // a part of the one problem expected; nullptr for none
    } cases[] = {
        {"text fits",
         {WC_BUTTON, 1, "OK", 10, 10, 50, 14, BS_PUSHBUTTON},
         {WC_STATIC, 2, "Name:", 10, 30, 40, 8, SS_LEFT},
         nullptr},
        {"push button text too wide",
         {WC_BUTTON, 1, "A far too long caption", 10, 10, 30, 14, BS_PUSHBUTTON},
         {WC_STATIC, 2, "x", 10, 30, 20, 8, SS_LEFT},
         "wide"},
        {"check box text without room for the box",
         {WC_BUTTON, 1, "Snap on", 10, 10, 30, 10, BS_AUTOCHECKBOX},
         {WC_STATIC, 2, "x", 10, 30, 20, 8, SS_LEFT},
         "wide"},
        {"static too low for its text",
         {WC_STATIC, 1, "Label", 10, 10, 40, 4, SS_LEFT},
         {WC_STATIC, 2, "x", 10, 30, 20, 8, SS_LEFT},
         "high"},
        {"wrapped static has room",
         {WC_STATIC, 1, "one two three four five", 10, 10, 40, 40, SS_LEFT},
         {WC_STATIC, 2, "x", 60, 30, 20, 8, SS_LEFT},
         nullptr},
        {"overlap",
         {WC_EDIT, 1, "", 10, 10, 50, 12, WS_BORDER},
         {WC_BUTTON, 2, "Go", 40, 12, 30, 14, BS_PUSHBUTTON},
         "overlaps"},
        {"inside a group box",
         {WC_BUTTON, 1, "Group", 5, 5, 100, 60, BS_GROUPBOX},
         {WC_BUTTON, 2, "Inner", 12, 20, 50, 10, BS_AUTORADIOBUTTON},
         nullptr},
        {"half out of a group box",
         {WC_BUTTON, 1, "Group", 5, 5, 100, 30, BS_GROUPBOX},
         {WC_BUTTON, 2, "Inner", 12, 20, 50, 20, BS_AUTORADIOBUTTON},
         "overlaps"},
        {"a combo box's list may cover the next control",
         {WC_COMBOBOX, 1, nullptr, 10, 10, 60, 80, CBS_DROPDOWNLIST},
         {WC_EDIT, 2, "", 10, 30, 60, 12, WS_BORDER},
         nullptr},
        {"outside the dialog",
         {WC_BUTTON, 1, "OK", 170, 10, 50, 14, BS_PUSHBUTTON},
         {WC_STATIC, 2, "x", 10, 30, 20, 8, SS_LEFT},
         "outside"},
        {"mnemonic marks take no room",
         {WC_STATIC, 1, "&&&&&&&&&&W", 10, 10, 20, 8, SS_LEFT},
         {WC_STATIC, 2, "x", 10, 30, 20, 8, SS_LEFT},
         "wide"},
    };
    for (const Case &c : cases) {
        DlgTemplate t{"Check", 0, "Check", WS_POPUP | WS_CAPTION, 0, 0, 200, 100, {c.a, c.b}};
        std::vector<std::string> problems = winCheckDialogTemplate(&t);
        if (!c.expect) {
            EXPECT_TRUE(problems.empty()) << c.what << ": " << (problems.empty() ? "" : problems[0]);
        } else {
            // Exactly one problem is wanted, so a flaw reported twice fails as well. The assertion
            // also guards the access to problems[0].
            ASSERT_EQ(problems.size(), 1u) << c.what;
            EXPECT_NE(problems[0].find(c.expect), std::string::npos) << c.what << ": " << problems[0];
        }
    }
}

// Based on the plain GoogleTest fixture, because this test runs on a real X server in real time.
class DialogLookX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vtsupport::xvfbInstalled())
            GTEST_SKIP() << "Xvfb is not installed; the dialog picture is not taken";
        std::string err;
        mDisplay = vtsupport::xvfbStart(mPid, err);
        ASSERT_FALSE(mDisplay.empty()) << err;
        // The window model is emptied before the display changes, so that no window from the old
        // display is carried over.
        winResetModel();
        ASSERT_TRUE(dispUseX11(mDisplay.c_str())) << "cannot open " << mDisplay;
    }
    // GoogleTest calls this even when SetUp skipped or failed, so it has to cope with a server
    // that never started. The display goes back to headless before the server is stopped, so the
    // program is not left connected to a dead server.
    void TearDown() override
    {
        winResetModel();
        winUseHeadlessDisplay();
        vtsupport::xvfbStop(mPid);
    }
    // Pumps in real time until the condition holds or the time, 5 seconds by default, is up, and
    // tells which it was.
    template <class F>
    bool pumpUntil(F cond, int ms = 5000)
    {
        return vtsupport::pumpRealUntil(cond, ms);
    }
    // Stays -1 until xvfbStart sets it; TearDown passes it on either way.
    pid_t mPid = -1;
    std::string mDisplay;
    vtsupport::TempDir mDir{"dlglook-"};
};

TEST_F(DialogLookX11, EveryControlKindOnTheServer)
{
    winRegisterDialog(INST, &SHOWCASE);
    HWND d = CreateDialogParamA(INST, "Showcase", HWND(), showcaseProc, 0);
    ASSERT_TRUE(d);
    SetFocus(GetDlgItem(d, 301));
    // The condition is never true, so this simply pumps for 300 ms and gives the window time to
    // appear and paint.
    pumpUntil([] { return false; }, 300);
    winFlushDisplay();
    RECT wr;
    // The picture covers the whole window with its frame, so screen positions become picture
    // positions by subtracting the window's corner.
    GetWindowRect(d, &wr);
    POINT origin{0, 0};
    ClientToScreen(d, &origin);
    // Where the edit's white interior and the dialog's grey face are, in picture coordinates.
    RECT edit;
    GetWindowRect(GetDlgItem(d, 301), &edit);
    // Six pixels in from the left edge and half way down is past the border.
    int ex = edit.left - wr.left + 6, ey = edit.top - wr.top + (edit.bottom - edit.top) / 2;
    // Three pixels inside the client corner no control has begun yet, so this is bare dialog face.
    int gx = origin.x - wr.left + 3, gy = origin.y - wr.top + 3;
    GdiSurface *shot = nullptr;
    // Takes a new picture on each try until both sample points look right. The last one stays in
    // shot for the saving below.
    ASSERT_TRUE(pumpUntil([&] {
        if (!vtsupport::recaptureWindow(d, shot)) return false;
        const uint32_t *px = gdiSurfacePixels(shot);
        int stride = gdiSurfaceStride(shot);
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        // A COLORREF keeps red in the low byte and the picture keeps blue there, so the two swap
        // and green stays: 0x030201 becomes 0x010203.
        uint32_t facePx = ((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF);
        // The edit's pixel only has to differ from the face. That rules out a dialog whose
        // background is drawn but whose controls are not.
        return px[gy * stride + gx] == facePx && px[ey * stride + ex] != facePx;
    })) << "the server does not show the dialog";
    std::string png = mDir.file("dialog-every-control.png");
    EXPECT_TRUE(gdiSaveSurfacePng(shot, png.c_str()));
    // The first picture lies in the fixture's temporary directory; with this variable set, a copy
    // goes to a directory of the caller's choice.
    if (const char *keep = getenv("VELTO_SNAPSHOT_DIR"))
        gdiSaveSurfacePng(shot, (std::filesystem::path(keep) / "dialog-every-control.png").string().c_str());
    // Both saves read the surface, so it is released only after them.
    gdiSurfaceDestroy(shot);
    DestroyWindow(d);
}

}  // namespace
