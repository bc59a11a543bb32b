// The viewer's program: the platform's process set-up, then the viewer's entry with the
// command line as the platform gives it; the exit code goes to the parent in full. A
// termination request (the session ending) closes the viewer as a log-off does.
#include <csignal>

#include "platform/sys/process.h"
#include "viewer/app/app_shell.h"

namespace {

void veltoOnTerminate(int) { appRequestSessionEnd(); }

}  // namespace

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    std::signal(SIGTERM, veltoOnTerminate);
    gAppPollSessionEnd = true;
    sysExitProcess(appWinMain(HINSTANCE(), HINSTANCE(), GetCommandLineA(), 1));
}
