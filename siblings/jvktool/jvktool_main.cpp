// jvktool: the adaptive sizing program (Tools > Adaptive Sizing). A recorder (siblings/recorder/recorder.h).
#include "siblings/recorder/recorder.h"

int main(int argc, char **argv) { recRun("jvktool", argc, argv); }
