// The translation engine's program: the platform's process set-up, then the driver; the
// full 32-bit exit code goes to the parent through the status file. SIGTERM, SIGHUP and
// SIGINT cancel the run as the progress dialog's Cancel does.
#include "engine/uni_driver.h"
#include "engine/uni_options.h"
#include "platform/sys/process.h"
#include "platform/sys/termination.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    sysTakeTerminationSignals();
    uniInitOptions();
    sysExitProcess(uniWinMain());
}
