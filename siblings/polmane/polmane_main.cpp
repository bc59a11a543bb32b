// polmane: the sensitivity background program (Tools > Sensitivity Background). A recorder (siblings/recorder/recorder.h).
#include "siblings/recorder/recorder.h"

int main(int argc, char **argv) { recRun("polmane", argc, argv); }
