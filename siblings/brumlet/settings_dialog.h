// The run of a settings dialog of the plot libraries (the set-up and the page set-up): its
// values are filled in when it opens; OK checks them (a problem is shown and keeps the
// dialog open), writes them and ends it; Cancel ends it.
#pragma once

#include <string>

#include "platform/win/dialog.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

struct BrmDialogSteps {
    const char *caption;                  // of the boxes
    void (*fill)(HWND dialog);            // the values into the controls
    std::string (*problem)(HWND dialog);  // what keeps OK from taking them; empty when none
    bool (*save)(HWND dialog);            // false when a value could not be written
};

// The text of a control (cut to a setting's size).
inline std::string brmItemText(HWND dialog, int id)
{
    char text[260];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The dialog procedure of the steps.
template <const BrmDialogSteps &steps>
INT_PTR brmSettingsDialog(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        steps.fill(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            const std::string problem = steps.problem(dialog);
            if (!problem.empty()) {
                MessageBoxA(dialog, problem.c_str(), steps.caption, MB_OK | MB_ICONEXCLAMATION);
                return TRUE;
            }
            if (!steps.save(dialog))
                MessageBoxA(dialog, "The settings could not be written.", steps.caption,
                            MB_OK | MB_ICONERROR);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
