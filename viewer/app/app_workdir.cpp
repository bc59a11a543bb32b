// The per-run work directory: created with mode 0700 under the chosen parent, the next free
// number taken when a name is in use, and at exit emptied of the files this run left there
// and removed, for every directory the run created. Nothing is followed through a link.
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/helpers.h"
#include "platform/sys/files.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_shell.h"

char gWorkDirCreated[APP_PATH_MAX] = "";
char gTempDir[APP_PATH_MAX] = "";
char gOutDir[APP_PATH_MAX] = "";

namespace {

std::vector<std::string> gCreatedDirs;

// The platform's CreateDirectoryA leaves the mode to the umask; a work directory holds the
// run's intermediate files and is the user's alone.
int wdMakePrivateDir(const char *path) { return mkdir(path, 0700) == 0 ? 0 : errno; }

bool wdIsRealDir(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool wdTaken(const char *path)
{
    struct stat st;
    return lstat(path, &st) == 0;
}

// Removes the files of one directory this run created, then the directory when it is
// empty. Subdirectories (and what they hold) stay; links are removed, never followed.
void wdEmptyAndRemove(const std::string &dir)
{
    if (!wdIsRealDir(dir.c_str())) return;  // replaced by something else since: leave it alone
    char pattern[APP_PATH_MAX + 4];
    char found[APP_PATH_MAX * 2];
    pathJoin(pattern, dir.c_str(), "*");
    std::vector<std::string> entries;
    if (pathFindFirst(pattern, found) == 0) {
        do {
            entries.push_back(found);
        } while (pathFindNext(found) == 0);
    }
    pathFindClose();
    for (const std::string &e : entries) {
        struct stat st;
        if (lstat(e.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
        DeleteFileA(e.c_str());  // unlinks a link itself
    }
    RemoveDirectoryA(dir.c_str());  // fails, and keeps it, while something is left
}

}  // namespace

bool appCreateWorkDir(char *dir)
{
    char path[APP_PATH_MAX * 2];
    char name[32];
    for (int n = 0; n < APP_WORKDIR_NAMES; ++n) {
        std::snprintf(name, sizeof name, APP_WORKDIR_FORMAT, n);
        pathJoin(path, dir, name);
        if (std::strlen(path) >= APP_PATH_MAX) return false;
        if (wdTaken(path)) continue;
        int err = wdMakePrivateDir(path);
        if (err == EEXIST) continue;  // appeared meanwhile: the next number
        if (err != 0) return false;   // the parent cannot take it: no number will do
        appCopy(gTempDir, sizeof gTempDir, dir);
        appCopy(gWorkDirCreated, sizeof gWorkDirCreated, path);
        appCopy(dir, APP_PATH_MAX, path);
        gCreatedDirs.push_back(path);
        // Its files are this run's copies, removed at exit: their rewrites skip the flush.
        sysSetScratchDirectory(path);
        return true;
    }
    return false;
}

void appDeleteWorkDir()
{
    if (gDebugLevel || gCreatedDirs.empty()) return;
    SetCurrentDirectoryA(appGetTempDir());
    for (auto it = gCreatedDirs.rbegin(); it != gCreatedDirs.rend(); ++it) wdEmptyAndRemove(*it);
    gCreatedDirs.clear();
    gWorkDirCreated[0] = '\0';
    sysSetScratchDirectory(nullptr);
}

const std::vector<std::string> &appCreatedWorkDirs() { return gCreatedDirs; }

void appForgetCreatedWorkDirs()
{
    sysSetScratchDirectory(nullptr);
    gCreatedDirs.clear();
    gWorkDirCreated[0] = '\0';
    gTempDir[0] = '\0';
}

const char *appGetTempDir() { return gTempDir[0] ? gTempDir : gWorkDir; }

const char *appGetOutputDir()
{
    if (gOptCwd[0]) return gOptCwd;
    if (gOptTmpDirGiven) return appGetTempDir();
    return gOutDir;
}
