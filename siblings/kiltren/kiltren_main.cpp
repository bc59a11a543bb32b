// The drill sorter's stand-in: a recorder. It sorts nothing; it appends the arguments it was
// started with to the file named by KILTREN_RECORD_FILE (nothing when unset) and ends with
// the exit code KILTREN_EXIT_CODE gives (0 when unset), so that a test sees how the viewer
// called it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys/process.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    const char *record = std::getenv("KILTREN_RECORD_FILE");
    if (record && *record) {
        // One run a block: the count, then each argument behind its length, so that any
        // byte of an argument survives.
        FILE *f = std::fopen(record, "ab");
        if (!f) sysExitProcess(99);
        std::fprintf(f, "run %d\n", argc - 1);
        for (int i = 1; i < argc; ++i) {
            std::fprintf(f, "%zu:", std::strlen(argv[i]));
            std::fputs(argv[i], f);
            std::fputc('\n', f);
        }
        std::fclose(f);
    }
    const char *code = std::getenv("KILTREN_EXIT_CODE");
    sysExitProcess(code && *code ? LONG(std::strtol(code, nullptr, 10)) : 0);
}
