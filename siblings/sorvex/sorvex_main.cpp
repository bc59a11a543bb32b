// sorvex's program: the engine's process set-up and run, with the DXF back end installed.
#include "engine/uni_driver.h"
#include "engine/uni_options.h"
#include "platform/sys/process.h"
#include "platform/sys/termination.h"
#include "siblings/sorvex/sorvex.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    sysTakeTerminationSignals();
    uniInitOptions();
    sorvexParseOptions(argc, argv);
    gUniBackEnd = sorvexWriteDxf;
    sysExitProcess(uniWinMain());
}
