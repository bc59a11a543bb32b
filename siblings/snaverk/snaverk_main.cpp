// snaverk: the plot previewer. Started as "snaverk <option> <file> [<print option>]" by the
// viewer's plot preview, it checks that the file holds the plot library's picture (a PNG),
// records its arguments and exits with the code the environment asks for. Nothing is shown.
//
//   SNAVERK_RECORD     a file to which each run appends its arguments, one a line, then a
//                      line "file <permission bits in octal> <size>" of its file (or "file
//                      missing") and an empty line
//   SNAVERK_EXIT_CODE  the exit code of a run whose file is a picture (default 0)
// A missing or unreadable file, or one that is no PNG, gives exit code 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/sys/files.h"
#include "platform/sys/process.h"

namespace {

const unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool holdsPicture(const char *path)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           HANDLE());
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char head[8] = {};
    DWORD got = 0;
    bool ok = ReadFile(h, head, sizeof head, &got, nullptr) && got == sizeof head &&
              std::memcmp(head, PNG_SIGNATURE, sizeof head) == 0;
    CloseHandle(h);
    return ok;
}

void record(int argc, char **argv)
{
    const char *path = std::getenv("SNAVERK_RECORD");
    if (!path || !path[0]) return;
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + "\n";
    std::error_code ec;
    const auto status = argc > 2 ? std::filesystem::status(argv[2], ec) : std::filesystem::file_status();
    if (argc > 2 && !ec && std::filesystem::is_regular_file(status)) {
        char line[64];
        std::snprintf(line, sizeof line, "file %03o %llu\n", unsigned(status.permissions()) & 0777u,
                      static_cast<unsigned long long>(std::filesystem::file_size(argv[2], ec)));
        text += line;
    } else {
        text += "file missing\n";
    }
    text += "\n";
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, HANDLE());
    if (h == INVALID_HANDLE_VALUE) return;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD put = 0;
    WriteFile(h, text.data(), DWORD(text.size()), &put, nullptr);
    CloseHandle(h);
}

}  // namespace

int main(int argc, char **argv)
{
    sysInitProcess(argc, argv);
    record(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: snaverk <option> <file> [<print option>]\n");
        sysExitProcess(2);
    }
    if (!holdsPicture(argv[2])) {
        std::fprintf(stderr, "snaverk: %s holds no plot picture\n", argv[2]);
        sysExitProcess(2);
    }
    const char *code = std::getenv("SNAVERK_EXIT_CODE");
    sysExitProcess(code && code[0] ? LONG(std::strtol(code, nullptr, 10)) : 0);
}
