// The film merge program: the platform's process start, a display (or the headless one when
// asked for), then the application object's run, whose result is the exit code. SIGTERM,
// SIGHUP and SIGINT end the session as a log-off does.
#include <cstdio>

#include "filmmerge/flm_app.h"
#include "platform/mfc/afxwin.h"
#include "platform/sys/process.h"
#include "platform/sys/termination.h"
#include "platform/win/window.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    sysTakeTerminationSignals();
    if (!winInitDisplay()) {
        std::fprintf(stderr,
                     "pellix: no display (set DISPLAY, or VELTO_DISPLAY=headless for a run without one)\n");
        return 1;
    }
    // The program's resources; this also links the application object theApp, which lives
    // beside this function.
    flmRegisterResources(AfxGetResourceHandle());
    return AfxWinMain();
}
