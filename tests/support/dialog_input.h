// Driving a dialog as a user would, for the tests of dialogs run under the test driver:
// reading a list box and a control's text, pressing a button, choosing a file type.
#pragma once

#include "platform/testing/testdriver_gtest.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"

#include <string>
#include <vector>

namespace vtsupport {

// The list box's items, top to bottom.
inline std::vector<std::string> listItems(HWND list)
{
    std::vector<std::string> out;
    int n = (int)SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; i++) {
        char buf[MAX_PATH] = "";
        SendMessageA(list, LB_GETTEXT, (WPARAM)i, (LPARAM)buf);
        out.push_back(buf);
    }
    return out;
}

inline std::string itemText(HWND dlg, int id)
{
    char buf[1024] = "";
    GetDlgItemTextA(dlg, id, buf, sizeof buf);
    return buf;
}

// A click in the middle of the button; the input is left for the caller to run.
inline void pressButton(HWND dlg, int id)
{
    HWND b = GetDlgItem(dlg, id);
    RECT r;
    GetClientRect(b, &r);
    tdClick(b, r.right / 2, r.bottom / 2);
}

// Picks an entry of the file-type combo box and tells the dialog, as its selection change does.
inline void chooseFileType(HWND dlg, int typesId, int index)
{
    SendDlgItemMessageA(dlg, typesId, CB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(typesId, CBN_SELCHANGE), (LPARAM)GetDlgItem(dlg, typesId).id);
    tdRunUntilIdle();
}

}  // namespace vtsupport
