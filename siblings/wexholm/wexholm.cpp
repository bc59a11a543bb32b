// wexholm stand-in: writes its working directory and arguments to $WEXHOLM_RECORD and ends
// with the exit code of $WEXHOLM_EXIT, so that a caller's launch can be checked.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sys/process.h"

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    if (const char *record = std::getenv("WEXHOLM_RECORD"); record && *record) {
        std::string text = "cwd=";
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) text += cwd;
        text += '\n';
        for (int i = 1; i < argc; ++i) text += std::string("arg=") + argv[i] + '\n';
        // Written under a temporary name and renamed, so that a reader never sees half.
        std::string part = std::string(record) + ".part";
        if (FILE *f = std::fopen(part.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            std::rename(part.c_str(), record);
        }
    }
    const char *code = std::getenv("WEXHOLM_EXIT");
    sysExitProcess(code && *code ? LONG(std::strtol(code, nullptr, 10)) : 0);
}
