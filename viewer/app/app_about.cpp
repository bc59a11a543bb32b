// The viewer's About box: program name and the two memory lines filled in by the
// message-box dialog procedure (controls 5021 and 5022).
#include "viewer/app/app_about.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "common/dialogs.h"
#include "platform/win/controls.h"
#include "platform/win/window.h"

namespace {

constexpr DWORD LABEL = WS_CHILD | WS_VISIBLE | SS_LEFT;
constexpr DWORD CENTRED = WS_CHILD | WS_VISIBLE | SS_CENTER;

const DlgTemplate ABOUT_DIALOG = {
    APP_ABOUT_TEMPLATE,
    0,
    "About...",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    40,
    30,
    200,
    96,
    {
        {WC_STATIC, -1, "Velto", 10, 8, 180, 10, CENTRED},
        {WC_STATIC, -1, "Gerber Viewer", 10, 20, 180, 10, CENTRED},
        {WC_STATIC, -1, "System Memory Available:", 10, 40, 116, 10, LABEL},
        {WC_STATIC, DLG_ID_TEXT2, nullptr, 130, 40, 60, 10, LABEL},
        {WC_STATIC, -1, "Stack Memory Available:", 10, 54, 116, 10, LABEL},
        {WC_STATIC, DLG_ID_TEXT3, nullptr, 130, 54, 60, 10, LABEL},
        {WC_BUTTON, IDOK, "OK", 75, 74, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    },
};

}  // namespace

const DlgTemplate *appAboutTemplate() { return &ABOUT_DIALOG; }

long appLocalCompact()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // LONG is 32-bit in the data model: cap there.
    if (pages > LONG_MAX / pageSize || pages * pageSize > 0x7fffffffL) return 0x7fffffffL;
    return pages * pageSize;
}

int appShowAboutDlg(HINSTANCE instance, HWND owner)
{
    char system[32];
    char stack[32];
    std::snprintf(system, sizeof system, "%ld", 1048576L);
    std::snprintf(stack, sizeof stack, "%ld", appLocalCompact());
    // The message box sets its caption from the title: hand it the template's own.
    return dlgMessageBox(instance, owner, APP_ABOUT_TEMPLATE, ABOUT_DIALOG.caption, system, stack, nullptr,
                         nullptr);
}
