#include "viewer/app/union_run.h"

#include "viewer/app/app_seams.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/export_log.h"

void sizRestoreSettings(int result)
{
    expCloseExecLog();
    if (result == 0) gSizing = gSizingSnapshot;
}

int sizRunUnion()
{
    appSayNotAvailable(HWND(), "The union run");
    sizRestoreSettings(0);
    return 0;
}
