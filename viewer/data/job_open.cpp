// Opening a job: choosing the file, guarding against reloading the current job, reading it
// into the layer table, and the caption that names the job and its aperture file.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/app_services.h"
#include "common/helpers.h"
#include "common/window_helpers.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/data_seams.h"
#include "viewer/data/job_file.h"
#include "viewer/data/layer_table.h"

namespace {

void jobCopyPath(char *dst, const char *src)
{
    size_t n = strnlen(src, JOB_PATH_BYTES - 1);
    memmove(dst, src, n);
    dst[n] = 0;
}

}  // namespace

void lyrSetCaption(HINSTANCE instance, HWND window, UINT captionId)
{
    char jobName[MAX_PATH], aptName[MAX_PATH];
    pathSplit(gJobPath, nullptr, jobName);
    pathSplit(gAptPath, nullptr, aptName);
    snprintf(gJobAptCaption, sizeof gJobAptCaption, "%s, %s", jobName, aptName);
    uiSetTitle(instance, window, captionId, gJobAptCaption);
}

int jobOpen(HINSTANCE instance, HWND owner, const char *path)
{
    gJobDir[0] = 0;
    if (gPrevJobPath[0]) jobCopyPath(gPrevJobPath, gJobPath);
    if (path) {
        jobCopyPath(gJobPath, path);
    } else {
        static const char filter[] = "Job Files (*.JOB)\0*.job\0";
        int savedHelp = gHelpContext;
        gHelpContext = 101;
        int chosen = gDataOpenFileDialog(instance, owner, 211, gJobPath, "job", filter,
                                         DATA_OFN_CREATEPROMPT | DATA_OFN_HIDEREADONLY, gLastWorkDir);
        gHelpContext = savedHelp;
        if (!chosen) return 0;
    }
    if (strcmp(gJobPath, gPrevJobPath) == 0) {
        std::string text = std::string("File ") + gJobPath + " is already loaded.";
        MessageBoxA(owner, text.c_str(), "", MB_OK);
        return 0;
    }
    // A job among its own layers is refused before anything of it is read or written: the
    // loader would take it for a Gerber file and the session would rewrite it.
    gJobRefused = 0;
    std::string again = jobFindCycle(gJobPath);
    if (!again.empty()) {
        std::string text = std::string("The layers of job ") + gJobPath + " name a job file again: " + again +
                           ". The job is not opened.";
        MessageBoxA(owner, text.c_str(), "", MB_OK | MB_ICONSTOP);
        gJobRefused = 1;
        jobCopyPath(gJobPath, gPrevJobPath);
        pathSplit(gJobPath, gJobDir, nullptr);
        return 0;
    }
    appEnableJobMenus(owner, 1);
    bool exists = GetFileAttributesA(gJobPath) != INVALID_FILE_ATTRIBUTES;
    gJobLoaded = exists ? 1 : 3;
    lyrClearTable();
    pathSplit(gJobPath, gJobDir, nullptr);
    int count = jobRead();
    if (count == 0 && !(gJobLoaded & 2) && exists) {
        std::string text = std::string("No layers found ") + gJobPath + ". Do you wish to load it?";
        if (MessageBoxA(owner, text.c_str(), "", MB_OKCANCEL) == IDCANCEL) {
            jobCopyPath(gJobPath, gPrevJobPath);
            pathSplit(gJobPath, gJobDir, nullptr);
            jobRead();
            return 0;
        }
    }
    lyrSetCaption(instance, owner, 3);
    gAptExtendedPending = 1;
    return 1;
}
