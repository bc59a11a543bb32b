// Test child program for the process and launcher tests. Options (anywhere among other
// arguments, which are only recorded):
//   --out FILE     write the working directory, GetCommandLineA, the status file named in
//                  the initial environment, VELTO_STATUS_FILE as left by sysInitProcess,
//                  VELTO_TEST_MARK, then every argument to FILE, each as "<length>:<bytes>\n"
//   --sleep MS     sleep before ending
//   --exit CODE    end through sysExitProcess(CODE)
//   --return CODE  end by returning CODE from main
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sys/process.h"

namespace {

void childWriteRecord(FILE *f, const std::string &s)
{
    std::fprintf(f, "%zu:", s.size());
    std::fwrite(s.data(), 1, s.size(), f);
    std::fputc('\n', f);
}

// A variable of the environment the program was started with (sysInitProcess edits the
// live one).
std::string childInitialEnv(const char *name)
{
    FILE *f = std::fopen("/proc/self/environ", "rb");
    if (!f) return "<unreadable>";
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
    std::fclose(f);
    std::string prefix = std::string(name) + "=";
    for (size_t pos = 0; pos < all.size();) {
        size_t end = all.find('\0', pos);
        if (end == std::string::npos) end = all.size();
        if (all.compare(pos, prefix.size(), prefix) == 0)
            return all.substr(pos + prefix.size(), end - pos - prefix.size());
        pos = end + 1;
    }
    return "<unset>";
}

std::string childEnv(const char *name)
{
    const char *v = std::getenv(name);
    return v ? v : "<unset>";
}

}  // namespace

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    const char *out = nullptr;
    long sleepMs = 0;
    bool haveExit = false, haveReturn = false;
    long code = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) out = argv[i + 1];
        else if (std::strcmp(argv[i], "--sleep") == 0) sleepMs = std::strtol(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--exit") == 0) {
            haveExit = true;
            code = std::strtol(argv[i + 1], nullptr, 10);
        } else if (std::strcmp(argv[i], "--return") == 0) {
            haveReturn = true;
            code = std::strtol(argv[i + 1], nullptr, 10);
        }
    }
    if (out) {
        FILE *f = std::fopen(out, "wb");
        if (!f) return 99;
        char cwd[PATH_MAX];
        childWriteRecord(f, getcwd(cwd, sizeof cwd) ? cwd : "");
        childWriteRecord(f, GetCommandLineA());
        childWriteRecord(f, childInitialEnv(VELTO_STATUS_FILE_ENV));
        childWriteRecord(f, childEnv(VELTO_STATUS_FILE_ENV));
        childWriteRecord(f, childEnv("VELTO_TEST_MARK"));
        for (int i = 0; i < argc; ++i) childWriteRecord(f, argv[i]);
        std::fclose(f);
    }
    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (haveExit) sysExitProcess(LONG(code));
    if (haveReturn) return int(code);
    return 0;
}
