// Ending a modal dialog from outside any message (an idle step of the test driver, as a
// program's idle work would): the modal loop, asleep in GetMessage, wakes and returns.
#include "platform/win/dialog.h"

#include "platform/testing/testdriver_gtest.h"

namespace {

const DlgTemplate END_DLG{"EndDlg",
                          0,
                          "End",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU,
                          0,
                          0,
                          120,
                          50,
                          {{"BUTTON", IDOK, "OK", 10, 20, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP}}};

HWND gDlg;
INT_PTR endProc(HWND h, UINT m, WPARAM, LPARAM)
{
    if (m == WM_INITDIALOG) gDlg = h;
    return m == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogEndTest : public TdTest {};

TEST_F(DialogEndTest, EndDialogFromAnIdleStepEndsTheModalLoop)
{
    for (INT_PTR want : {INT_PTR(7), INT_PTR(IDCANCEL)}) {
        gDlg = HWND();
        tdAnswerNextDialog([](HWND) {});  // up, nothing pressed
        tdWhenIdle([want] { EndDialog(gDlg, want); });
        EXPECT_EQ(DialogBoxIndirectParamA(HINSTANCE(), &END_DLG, HWND(), endProc, 0), want);
        EXPECT_FALSE(IsWindow(gDlg));
        EXPECT_EQ(tdFailureCount(), 0);
    }
}

}  // namespace
