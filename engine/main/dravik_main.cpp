// The translation engine's program: the platform's process set-up, then the driver; the
// full 32-bit exit code goes to the parent through the status file.
#include "engine/uni_driver.h"
#include "engine/uni_options.h"
#include "platform/sys/process.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    uniInitOptions();
    sysExitProcess(uniWinMain());
}
