// Settings directory of the user and the fixed-location mapping into it.
#include "platform/sys/settings_dir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Finds the directory for the user's settings and redirects bare file names on drive C into it.
// The location comes from the environment, with the password database and then /tmp as fallbacks,
// and the directory is created whenever a lookup finds it missing. Mapping a fixed path goes
// through that same lookup, so it too can create the directory.
const char *sysEnvNonEmpty(const char *name)
{
    const char *v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// Creates each missing component of `dir`; the last one (ours) with mode 0700.
void sysMakeDirs(const std::string &dir)
{
    if (dir.empty()) return;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return;
    std::string::size_type pos = 0;
    // Searching from pos + 1 passes over a leading slash: /home/u/.config/velto yields /home,
    // /home/u and /home/u/.config here, and the full path is made after the loop.
    while ((pos = dir.find('/', pos + 1)) != std::string::npos) {
        std::string part = dir.substr(0, pos);
        if (!part.empty() && stat(part.c_str(), &st) != 0) mkdir(part.c_str(), 0700);
    }
    mkdir(dir.c_str(), 0700);
}

}  // namespace

std::string sysSettingsDir()
{
    std::string dir;
    if (const char *v = sysEnvNonEmpty("VELTO_CONFIG_DIR")) {
        dir = v;
    } else if (const char *x = sysEnvNonEmpty("XDG_CONFIG_HOME")) {
        dir = std::string(x) + "/velto";
    } else {
        const char *home = sysEnvNonEmpty("HOME");
        if (!home) {
            const passwd *pw = getpwuid(getuid());
            home = (pw && pw->pw_dir) ? pw->pw_dir : "/tmp";
        }
        dir = std::string(home) + "/.config/velto";
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    sysMakeDirs(dir);
    return dir;
}

std::string sysMapFixedPath(const std::string &path)
{
    if (path.size() < 4 || (path[0] != 'c' && path[0] != 'C') || path[1] != ':' ||
        (path[2] != '\\' && path[2] != '/'))
        return path;
    std::string name = path.substr(3);
    if (name.find_first_of("\\/") != std::string::npos || name == "." || name == "..") return path;
    // C:\Plot.CFG and c:\plot.cfg must reach one file even on a case-sensitive file system; only
    // ASCII letters change.
    for (char &c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return sysSettingsDir() + "/" + name;
}
