// fostrel: the entity filter and its rule set-up (Tools > Entity Filter, Entity Setup). A recorder (siblings/recorder/recorder.h).
#include "siblings/recorder/recorder.h"

int main(int argc, char **argv) { recRun("fostrel", argc, argv); }
