// Identity of the platform layer, so that every process can check it loaded the one shared copy.
extern "C" const char *platformLayerName() { return "velto platform"; }
