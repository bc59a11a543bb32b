// The viewer's program: the platform's process set-up, then the viewer's entry with the
// command line as the platform gives it; the exit code goes to the parent in full. SIGTERM,
// SIGHUP and SIGINT end the session as a log-off does, which closes the viewer.
#include "platform/sys/process.h"
#include "platform/sys/termination.h"
#include "viewer/app/app_shell.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    sysTakeTerminationSignals();
    sysExitProcess(appWinMain(HINSTANCE(), HINSTANCE(), GetCommandLineA(), 1));
}
