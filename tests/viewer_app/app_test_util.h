// Support for the viewer application's tests: fixture paths, the settings directory pointed
// at a temporary directory, and a reset of the application's start-up state.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "viewer/app/app_links.h"
#include "viewer/app/app_options.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"

namespace apptest {

inline std::string fixture(const std::string &name)
{
    return std::string(VELTO_TEST_FIXTURES) + "/app/" + name;
}

inline bool isDir(const std::string &p)
{
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a path into a fixed buffer of the application.
inline void resetCopy(char (&out)[APP_PATH_MAX], const std::string &path)
{
    appCopy(out, sizeof out, path.c_str());
}

// The start-up state of options, settings and the work directory; the settings directory
// becomes configDir.
inline void resetApp(const std::string &configDir)
{
    setenv("VELTO_CONFIG_DIR", configDir.c_str(), 1);
    appResetOptions();
    appResetSettings();
    appForgetCreatedWorkDirs();
    gWorkDir[0] = '\0';
    gDebugLevel = 0;
    gPoexCheckBits = APP_POEX_SELF_AND_REENTRANT;
    gBackgroundColor = RGB(192, 192, 192);
    gArgc = 0;
    gArgv[0] = nullptr;
    gMainMenu = HMENU();
    gAppInitImportLibrary = false;
}

}  // namespace apptest
