// Small shared dialogs of the library: the low-memory warning and the closing of modeless
// boxes held in caller records.
#include "common/dialogs.h"

#include "platform/sys/memory.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

#include <cstdio>
#include <cstring>

std::string dlgLowMemoryText(const char *text, long availPhys, long availVirtual, long totalPhys,
                             long totalVirtual)
{
    std::string callerText = text ? std::string(text) : std::string(DLG_LOW_MEMORY_DEFAULT_TEXT);
    if (callerText.size() > (size_t)DLG_LOW_MEMORY_TEXT_MAX) callerText.resize(DLG_LOW_MEMORY_TEXT_MAX);
    char figures[200];
    std::snprintf(figures, sizeof figures,
                  "Available Physical/Virtual:\t%ld/%ld\nTotal Physical/Virtual:\t%ld/%ld\n", availPhys,
                  availVirtual, totalPhys, totalVirtual);
    return std::string("System is low in memory.\n") + callerText +
           "\n_______________________________________\n\n" + figures;
}

int dlgLowMemoryWarning(HWND owner, const char *text)
{
    MEMORYSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    std::string message = dlgLowMemoryText(text, (long)status.dwAvailPhys, (long)status.dwAvailVirtual,
                                           (long)status.dwTotalPhys, (long)status.dwTotalVirtual);
    return MessageBoxA(owner, message.c_str(), DLG_LOW_MEMORY_CAPTION, MB_OK | MB_ICONERROR);
}

void dlgDestroyModeless(HWND *record)
{
    if (!record) return;
    if (*record && IsWindow(*record)) DestroyWindow(*record);
    *record = HWND();
}

void dlgMessageClose(HWND *record) { dlgDestroyModeless(record); }
