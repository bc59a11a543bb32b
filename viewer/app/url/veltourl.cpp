// GotoURL: the desktop's opener first, then the program registered for ".htm" files. No
// shell ever sees the address: every program gets it as one argument of its own.
#include "viewer/app/url/veltourl.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/sys/process.h"

namespace {

// The first executable file of that name along $PATH; a name with a '/' is taken as it is.
// Empty entries of $PATH (the current directory) are not searched.
std::string urlFindProgram(const std::string &name)
{
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Starts the program without waiting; the reaper collects it when it ends.
bool urlStart(const std::vector<std::string> &argv)
{
    if (argv.empty()) return false;
    std::string program = urlFindProgram(argv[0]);
    if (program.empty()) return false;
    DWORD pid = 0;
    if (!sysSpawnProcess(program.c_str(), argv, nullptr, &pid)) return false;
    sysReleaseProcess(pid);
    return true;
}

// An address the opener could take for one of its options, or too long to be one.
bool urlAddressRefused(const char *address)
{
    return !address || !*address || address[0] == '-' ||
           strnlen(address, URL_ADDRESS_MAX + 1) > URL_ADDRESS_MAX;
}

}  // namespace

LONG appReadRegDefault(HKEY root, const char *subKey, char *out)
{
    out[0] = '\0';
    HKEY key;
    LONG rc = RegOpenKeyExA(root, subKey, 0, KEY_QUERY_VALUE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD type = REG_NONE;
    DWORD size = URL_REG_TEXT_MAX;
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(out), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || size > URL_REG_TEXT_MAX)
        out[0] = '\0';
    else out[size - 1] = '\0';
    RegCloseKey(key);
    return rc;
}

std::vector<std::string> urlRegisteredArgv(const char *command, const char *address)
{
    std::string text = command;
    size_t cut = text.find("\"%1\"");
    if (cut == std::string::npos) cut = text.find("%1");
    if (cut != std::string::npos) text.erase(cut);
    std::vector<std::string> argv = sysSplitWindowsCommandLine(text.c_str());
    if (argv.empty() || argv[0].empty()) return {};
    argv.push_back(address);
    return argv;
}

extern "C" int GotoURL(const char *address, int /*show*/)
{
    if (urlAddressRefused(address)) return 0;
    if (urlStart({"xdg-open", address})) return 1;

    char className[URL_REG_TEXT_MAX];
    if (appReadRegDefault(HKEY_CLASSES_ROOT, ".htm", className) != ERROR_SUCCESS || !className[0]) return 0;
    std::string commandKey = std::string(className) + "\\shell\\open\\command";
    char command[URL_REG_TEXT_MAX];
    if (appReadRegDefault(HKEY_CLASSES_ROOT, commandKey.c_str(), command) != ERROR_SUCCESS) return 0;
    return urlStart(urlRegisteredArgv(command, address)) ? 1 : 0;
}
