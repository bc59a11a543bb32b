// plovenk: the import library as the viewer reaches it. Initialisation accepts the caller;
// the imports, the film view and the MDA import are not provided, and each says so in a
// message box owned by the caller's window before it returns a failure result, so that the
// viewer never goes on with outputs that were not written.
#include "siblings/plovenk/plovenk.h"

#include <cstdio>
#include <string>

#include "platform/win/messagebox.h"

namespace {

int32_t plvReport(int32_t window, const char *format, const char *item)
{
    char text[1024];
    std::snprintf(text, sizeof text, format, item ? item : "");
    MessageBoxA(HWND(uint32_t(window)), text, PLOVENK_CAPTION, MB_OK | MB_ICONEXCLAMATION);
    return PLOVENK_NOT_AVAILABLE;
}

}  // namespace

extern "C" int32_t plovenk_ordinal_3(const char *programStem, const char *settingsPath)
{
    if (!programStem || !settingsPath) return PLOVENK_BAD_ARGUMENTS;
    return PLOVENK_OK;
}

extern "C" int32_t plovenk_ordinal_1(int32_t window, char *module, char *, char *, char *)
{
    return plvReport(window, PLOVENK_IMPORT_TEXT, module);
}

extern "C" int32_t plovenk_ordinal_2(int32_t window, char *, char *, char *, char *, char *job)
{
    return plvReport(window, PLOVENK_FILMS_TEXT, job);
}

extern "C" int32_t plovenk_ordinal_6(int32_t window, char *, char *, char *, char *, char *)
{
    return plvReport(window, PLOVENK_MDA_TEXT, nullptr);
}
