// Make Film without its dialog: the films are written, recorded in the job, and the inputs
// not marked keep are deleted, with the checks that keep a failed or empty run harmless.
#include <filesystem>
#include <system_error>

#include "filmmerge/flm_job.h"
#include "filmmerge/flm_scan.h"
#include "platform/sys/files.h"
#include "platform/win/messagebox.h"

namespace {

bool sameFile(const std::string &a, const std::string &b)
{
    if (a == b) return true;
    std::error_code ec;
    bool same = std::filesystem::equivalent(a, b, ec);
    return !ec && same;
}

// May this input be deleted? A regular file (not a link, not a directory) that the scan
// accepted, and no film written by this run. A job picked as a job file is not scanned: then
// its listed inputs, the ones the dialog showed with their marks, are the accepted ones.
bool deletable(const CFilmJob &job, const std::string &path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return false;
    bool scanned = gFilmInputs.count() == 0;
    for (const std::string &p : gFilmInputs.paths) scanned = scanned || sameFile(p, path);
    if (!scanned) return false;
    for (int i = 0; i < job.FilmCount(); i++)
        if (sameFile(job.FilmPath(job.films[i]), path)) return false;
    return true;
}

}  // namespace

int flmMakeFilms(const std::vector<int> &keepFlags)
{
    CFilmJob &job = gFilmJob;
    int result;
    if (job.FilmCount() == 0) {
        MessageBoxA(HWND(), "No film is generated", "", MB_OK | MB_ICONERROR);
        result = 107;
    } else if (job.outputType == FLM_OUT_RS274D) {
        result = job.WriteRs274dFilms();
    } else if (job.outputType == FLM_OUT_RS274X) {
        result = job.WriteRs274xFilms();
    } else if (job.outputType == FLM_OUT_MDA) {
        result = job.WriteMdaFilms();
    } else {
        result = 108;
    }
    if (result != 0) {
        job.Free();
        return result;
    }
    if (!flmRewriteJob()) return 108;  // the films stay; the inputs are not touched
    for (size_t k = 0; k < keepFlags.size() && k < gMergeState.inputPaths.size(); k++) {
        const std::string &path = gMergeState.inputPaths[k];
        if (keepFlags[k] == 0 && deletable(job, path)) DeleteFileA(path.c_str());
    }
    return 0;
}
