// dalvrin: the Gerber-to-DXF translator the viewer starts on the job (Tools, command 616). A recorder (siblings/recorder/recorder.h).
#include "siblings/recorder/recorder.h"

int main(int argc, char **argv) { recRun("dalvrin", argc, argv); }
