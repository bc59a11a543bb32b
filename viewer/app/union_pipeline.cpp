// The union run's plumbing: work-directory names, the start of a child with its run-log
// line, the waits for a child's file, and the scaling stage.
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/app_services.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/win/messagebox.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_pipeline.h"
#include "viewer/app/union_run.h"

bool sizWorkName(const SizRun &run, const char *suffix, std::string *path)
{
    char p[APP_PATH_MAX];
    if (run.debug) {
        pathJoin(p, gWorkDir, (run.stem + suffix).c_str());
        *path = p;
        return true;
    }
    // The suffix plays no part here. The reserved file already exists, empty, so a stage that
    // takes the file's presence as success must delete it before its child starts.
    if (!pathCreateTempFileIn(gWorkDir, p)) {
        sizWarn(std::string("Cannot create a file in ") + gWorkDir);
        return false;
    }
    *path = p;
    return true;
}

std::string sizWithExt(const std::string &path, const char *ext)
{
    char out[APP_PATH_MAX];
    pathReplaceExtAsIs(out, path.c_str(), ext);
    return out;
}

void sizWarn(const std::string &text) { MessageBoxA(HWND(), text.c_str(), nullptr, MB_OK | MB_ICONWARNING); }

bool sizExists(const std::string &path) { return !path.empty() && pathExists(path.c_str()) == 1; }

bool sizLocate(const char *name, bool lib, std::string *path)
{
    char p[APP_PATH_MAX];
    if (lib) pathJoin(p, gProgramDir, sysLibraryFileName(name).c_str());
    else pathJoinExe(p, gProgramDir, name);
    *path = p;
    if (sizExists(*path)) return true;
    sizWarn("Cannot locate " + *path);
    return false;
}

void sizDeleteStale(const std::string &path)
{
    if (!path.empty()) DeleteFileA(path.c_str());
}

void sizWaitForFile(const char *path)
{
    // A missing file returns at once: the wait is for a file that exists but cannot be opened yet.
    // After about 5 seconds of sleeps it gives up silently, so callers check the result
    // themselves.
    if (!path || pathExists(path) != 1) return;
    for (int i = 0; i < 1001; ++i) {
        if (FILE *f = std::fopen(path, "rb")) {
            std::fclose(f);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int sizRunChild(const std::string &program, const std::string &args, const std::vector<std::string> &argv,
                HWND keepAlive, LONG *code)
{
    expLogCommand(program.c_str(), args.c_str());
    // The run holds the layer table and the work directory: the viewer only repaints.
    void (*saved)(HWND) = gRunProgramPumpHook;
    // The hook is global, so the previous one is put back after the run whatever the status.
    // Without keepAlive it is left as it was.
    if (keepAlive) gRunProgramPumpHook = sizPumpPaintOnly;
    // When argv is given, args serves for the log line alone.
    const int status = argv.empty()
                           ? runProgram(keepAlive, program.c_str(), gWorkDir, args.c_str(), code, 1, nullptr)
                           : runProgramArgv(keepAlive, program.c_str(), gWorkDir, argv, code, 1, nullptr);
    gRunProgramPumpHook = saved;
    return status;
}

void sizWarnStatus(int status, const std::string &program)
{
    char text[APP_PATH_MAX + 64];
    std::snprintf(text, sizeof text, "(%ld)Error occurred in executing %s.", long(status), program.c_str());
    sizWarn(text);
}

bool sizRunScaling(const SizRun &run)
{
    const SizingSettings &s = gSizing;
    // Nothing to do only when both hold: a scale of 1.0 with other output units still goes through
    // skervid.
    if (s.useinputunits && s.outputscale == 1.0) return true;
    std::string skervid;
    if (!sizLocate("skervid", false, &skervid)) return true;
    const std::string scaled = sizWithExt(run.out, "_scale.gbs");
    sizDeleteStale(scaled);
    const std::string args =
        sizSkervidArgs(run.out.c_str(), scaled.c_str(), s.outputscale, sizOutputUnitText());
    LONG code = 0;
    // This stage's log line follows the run.
    runProgram(HWND(), skervid.c_str(), gWorkDir, args.c_str(), &code, 1, nullptr);
    // The presence of the scaled file decides, not the start status or the exit code. Returning
    // true keeps the unscaled result for the output stage.
    if (!sizExists(scaled)) {
        sizWarn("Failed to generate\r\n\r\n" + scaled + "\r\n\r\nin Output Scaling stage");
        return true;
    }
    expLogCommand(skervid.c_str(), args.c_str());
    // run.out must be out of the way before the scaled file takes its name, because later stages
    // read run.out alone. In debug mode board.gbs is kept as board_unionold.gbs and
    // board_scale.gbs becomes board.gbs; otherwise the unscaled file is deleted.
    if (run.debug) {
        const std::string old = sizWithExt(run.out, "_unionold.gbs");
        DeleteFileA(old.c_str());
        if (fileMove(run.out.c_str(), old.c_str()) != 1) return false;
    } else {
        DeleteFileA(run.out.c_str());
    }
    return fileMove(scaled.c_str(), run.out.c_str()) == 1;
}
