// The least that the calls into later tools may do until their steps land: a tool command
// says that the tool is not available.
#include "viewer/app/app_seams.h"

#include <cstdio>

#include "common/app_services.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

namespace {

// Commands of tools that are not built yet, with the tool's name for the message.
struct MissingTool {
    UINT first, last;
    const char *name;
};

const MissingTool MISSING[] = {
    {653, 653, "Corvane"},
};

const MissingTool *seamFind(UINT command)
{
    for (const MissingTool &t : MISSING)
        if (command >= t.first && command <= t.last) return &t;
    return nullptr;
}

}  // namespace

bool appSeamToolCommand(HWND wnd, UINT command, LPARAM)
{
    const MissingTool *t = seamFind(command);
    if (!t) return false;
    appSayNotAvailable(wnd, t->name);
    return true;
}

void appSayNotAvailable(HWND wnd, const char *what)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s is not available in this version of Velto.", what);
    MessageBoxA(wnd, text, "Velto", MB_OK | MB_ICONINFORMATION);
}

bool appSeamToolMissing(UINT command) { return seamFind(command) != nullptr; }
