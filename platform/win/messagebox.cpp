// Message boxes: the hook answers when one is set; otherwise (no window system yet) the
// text goes to standard error and the box takes the answer that means "no".
#include "platform/win/messagebox.h"

#include <cstdio>
#include <utility>

namespace {

SysMessageBoxHook &msgHook()
{
    static SysMessageBoxHook *hook = new SysMessageBoxHook;  // outlives static destruction
    return *hook;
}

// The answer of a box nobody can see: the button that a dialog treats as no.
int msgUnattendedResult(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;  // a yes/no box has no cancel button to take
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

}  // namespace

SysMessageBoxHook sysSetMessageBoxHook(SysMessageBoxHook hook)
{
    return std::exchange(msgHook(), std::move(hook));
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    const char *shownText = text ? text : "";
    const char *shownCaption = caption ? caption : MB_DEFAULT_CAPTION;
    if (msgHook()) {
        // Copy so that a hook that replaces itself does not destroy the running function.
        SysMessageBoxHook hook = msgHook();
        return hook(owner, shownText, shownCaption, type);
    }
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
    std::fflush(stderr);
    return msgUnattendedResult(type);
}
