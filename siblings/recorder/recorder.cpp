// The recorder of recorder.h.
#include "siblings/recorder/recorder.h"

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sys/process.h"

namespace {

// Carries out a whole run of a small program that is steered by environment variables named after
// it. recRun and recRunWithOutput both begin with recStart, which waits, logs the arguments and
// returns the upper-case name used as prefix for the later lookups; they then create their output
// and end in recExit. A failure to log or to create the output does not change the exit code.
const char *recEnv(const std::string &upper, const char *what)
{
    const char *v = std::getenv((upper + what).c_str());
    // An empty value counts as unset.
    return v && *v ? v : nullptr;
}

}  // namespace

namespace {

std::string recStart(const char *name, int argc, char **argv)
{
    sysInitProcess(argc, argv);
    std::string upper(name);
    for (char &c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (const char *delay = recEnv(upper, "_DELAY_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::strtol(delay, nullptr, 10)));
    if (const char *record = recEnv(upper, "_RECORD")) {
        std::string text = "run " + std::to_string(argc - 1) + "\ncwd ";
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) text += cwd;
        text += '\n';
        // The length in front lets a reader take arguments that hold line breaks or colons: -a:b
        // is logged as 4:-a:b.
        for (int i = 1; i < argc; ++i) text += std::to_string(std::strlen(argv[i])) + ":" + argv[i] + "\n";
        // One write, so that runs of several children never mix their lines.
        if (FILE *f = std::fopen(record, "ab")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    return upper;
}

[[noreturn]] void recExit(const std::string &upper)
{
    const char *code = recEnv(upper, "_EXIT");
    sysExitProcess(code ? LONG(std::strtol(code, nullptr, 10)) : 0);
}

}  // namespace

void recRun(const char *name, int argc, char **argv)
{
    std::string upper = recStart(name, argc, argv);
    if (!recEnv(upper, "_NO_OUTPUT")) {
        const char *key = "-gbroutput:";
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], key, std::strlen(key)) == 0 && argv[i][std::strlen(key)]) {
                if (FILE *f = std::fopen(argv[i] + std::strlen(key), "wb")) {
                    std::fprintf(f, "G04 %s*\nM02*\n", name);
                    std::fclose(f);
                }
            }
    }
    recExit(upper);
}

void recRunWithOutput(const char *name, int argc, char **argv, const char *output, const char *text)
{
    std::string upper = recStart(name, argc, argv);
    if (output && *output && !recEnv(upper, "_NO_OUTPUT")) {
        // The temporary file lies in the output's own directory, so the rename stays within one
        // file system and replaces the output in one step.
        std::string temp = std::string(output) + ".XXXXXX";
        int fd = mkstemp(temp.data());
        if (fd >= 0) {
            size_t n = std::strlen(text);
            bool ok = write(fd, text, n) == (ssize_t)n;
            // close comes first in the test so that the descriptor is released even after a failed
            // write.
            ok = close(fd) == 0 && ok;
            if (!ok || std::rename(temp.c_str(), output) != 0) unlink(temp.c_str());
        }
    }
    recExit(upper);
}
