// Shared start of the headless job drivers: the job's directory becomes the current and the
// work directory, the settings file is the mapped fixed one, and the job and its aperture
// file are opened and the aperture table loaded. Returns 0, or the driver's exit code after
// a message on standard error.
#pragma once

#include <cstdio>
#include <string>

#include "common/app_services.h"
#include "platform/sys/files.h"
#include "platform/sys/settings_dir.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/data/keyword_db.h"
#include "viewer/data/layer_table.h"
#include "viewer/data/layout_db.h"
#include "viewer/data/loader.h"

inline int vtOpenJobForDriver(const char *path, std::string *dirOut)
{
    char full[MAX_PATH];
    if (!GetFullPathNameA(path, sizeof full, full, nullptr)) return 2;
    std::string job = full;
    const std::string dir = job.substr(0, job.find_last_of('/'));
    if (dirOut) *dirOut = dir;
    SetCurrentDirectoryA(dir.c_str());
    std::snprintf(gWorkDir, sizeof gWorkDir, "%s", dir.c_str());
    const std::string settings = sysMapFixedPath("c:\\velto.ini");
    std::snprintf(gSettingsIniPath, sizeof gSettingsIniPath, "%s", settings.c_str());

    ldbInit();
    lyrClearTable();
    ldrResetReader();
    if (jobOpen(HINSTANCE(), HWND(), job.c_str()) != 1) {
        std::fprintf(stderr, "cannot open job %s\n", job.c_str());
        return 3;
    }
    if (aptOpenFile(HWND(), settings.c_str(), gAptPath) != 1) {
        std::fprintf(stderr, "cannot open aperture file %s\n", gAptPath);
        return 4;
    }
    aptLoadTable(HWND(), settings.c_str());
    return 0;
}

// Frees what the driver's job held: the layout libraries, the aperture tables and the
// aperture file's keyword database.
inline void vtCloseJobForDriver()
{
    ldbFreeAll();
    aptFreeTables();
    if (gAptDb >= 0) kdbClose(gAptDb);
    gAptDb = -1;
}
