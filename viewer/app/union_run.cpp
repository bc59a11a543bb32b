// The union run: the translation engine turns the job into a layout stream, ulmeck unites and
// sizes it, the output stages (union_pipeline_output.cpp) write the chosen type, hobrent sums
// up the log. Each child's line goes into the run log before it starts; each stage's output
// is deleted before the stage, so that a file of an earlier run never passes for success.
#include "viewer/app/union_run.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "common/app_services.h"
#include "common/helpers.h"
#include "common/launcher.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/profile.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"
#include "viewer/app/app_settings.h"
#include "viewer/app/app_shell.h"
#include "viewer/app/clip_window.h"
#include "viewer/app/export.h"
#include "viewer/app/export_log.h"
#include "viewer/app/union_args.h"
#include "viewer/app/union_pipeline.h"
#include "viewer/data/aperture_table.h"
#include "viewer/data/job_file.h"
#include "viewer/display/poly_windows.h"

// Goes to sizWriteClipFile in the translating stage.
XtrRect gSizUnionWindow = {0, 0, 0, 0};
// 1 runs ulmeck without polygon windows; 0 hands it the polygon-window file, or an empty name when
// there are no windows.
int gSizUseWindow = 1;

namespace {

// Commands, close, timers, keys and mouse messages are dropped by the pump. If they were put back
// like the rest, a click made during the run would act after it, or start a command while the run
// still uses the layer table.
bool refusedDuringRun(UINT message)
{
    return message == WM_COMMAND || message == WM_SYSCOMMAND || message == WM_CLOSE || message == WM_TIMER ||
           (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCMBUTTONDBLCLK);
}

void waitCursor() { SetCursor(LoadCursorA(HINSTANCE(), IDC_WAIT)); }

bool fail(const std::string &text)
{
    // An empty text means that no box is shown from here. The settings go back to the snapshot
    // either way.
    if (!text.empty()) sizWarn(text);
    sizRestoreSettings(0);
    return false;
}

std::string failedToGenerate(const std::string &path, const char *stage)
{
    return "Failed to generate\r\n\r\n" + path + "\r\n\r\nin " + stage;
}

// Every path that goes into a child's argument text; a double quote would end its quoting.
bool pathsQuotable()
{
    // Null entries are skipped; the first path with a quote stops the run before a file is named
    // or a child started.
    for (const char *p : {(const char *)gJobPath, (const char *)gAptPath, (const char *)gWorkDir, gProgramDir,
                          (const char *)gSizing.outputname})
        if (p && strchr(p, '"')) {
            sizWarn(std::string("The path ") + p + " holds a double quote; the union cannot hand it on.");
            return false;
        }
    return true;
}

bool nameFiles(SizRun &run)
{
    // run.debug must be set before the sizWorkName calls below, which choose between stem names
    // and temporary names by it. For a job named board.job the stem is "board".
    run.debug = gDebugLevel != 0;
    run.multi = sizIsMulti();
    char name[APP_PATH_MAX], stem[APP_PATH_MAX], ext[APP_PATH_MAX];
    pathSplit(gJobPath, nullptr, name);
    pathSplitExt(name, stem, ext);
    run.stem = stem;
    return sizWorkName(run, ".gds", &run.gds) && sizWorkName(run, ".gbs", &run.out) &&
           sizWorkName(run, ".atp", &run.atp);
}

// Stage 1: the aperture file A and the job J the engine reads.
bool prepareJob(SizRun &run)
{
    // With extended apertures the engine gets files made for this run: for the stem "board" these
    // are board_exp.hvx, board_exp.apt and board_exp.job in the work directory.
    if (run.extended) {
        std::string zentrap;
        if (!sizLocate("zentrap", false, &zentrap)) return false;
        char dir[APP_PATH_MAX];
        pathJoin(dir, gWorkDir, (run.stem + "_exp.hvx").c_str());
        run.sample = dir;
        run.apt = sizWithExt(run.sample, ".apt");
        run.job = sizWithExt(run.sample, ".job");
        for (const std::string *p : {&run.sample, &run.apt, &run.job}) sizDeleteStale(*p);
        if (expPrepareApertures(run.sample.c_str(), 1, 0, &run.samples) != 0) return false;
        expRunZentrapScan(run.job.c_str(), run.apt.c_str(), run.samples, gSizing.arcres, gSizing.arcsag);
        // The engine would take whatever stands under these names: only zentrap's of this run.
        for (const std::string *p : {&run.job, &run.apt})
            if (!sizExists(*p)) {
                sizWarn(failedToGenerate(*p, "aperture scanning stage"));
                return false;
            }
        return true;
    }
    // Here run.job is the user's own job file, not a copy, so no later step may delete it. The
    // aperture file is a new one beside gAptPath: board.apt gives board_corvn.apt.
    run.apt = sizWithExt(gAptPath, "_corvn.apt");
    run.job = gJobPath;
    sizDeleteStale(run.apt);
    return sizWriteUnionAptFile(gAptPath, run.apt.c_str(), gAptUnits) == 1;
}

bool runDravik(SizRun &run)
{
    std::string dravik;
    if (!sizLocate("dravik", false, &dravik)) return false;
    sizDeleteStale(run.gds);
    // The extended aperture file gets its unit line here; in the other case sizWriteUnionAptFile
    // was already given gAptUnits. The fclose result is tested too, since buffered text may fail
    // to reach the disk only then.
    if (run.extended) {
        FILE *a = std::fopen(run.apt.c_str(), "ab");
        if (!a || std::fprintf(a, "\nTUNIT %s", gAptUnits) < 0 || std::fclose(a) != 0) {
            sizWarn("APT writing error to:\r\n\r\n" + run.apt + ".");
            return false;
        }
    }
    const char *job = run.job.c_str();
    // Indexed by gCmdLineFormat: 1 writes gbrformat=RS274X into the job.
    static const char *const FORMATS[] = {"RS274D", "RS274X", "MDA"};
    // Unset, the job keeps its own key.
    if (gCmdLineFormat >= 0 && gCmdLineFormat <= 2)
        WritePrivateProfileStringA("General", "gbrformat", FORMATS[gCmdLineFormat], job);
    // These keys must be in the job before dravik starts, as the job's path is among its
    // arguments. Without extended apertures they are written into the user's own job file.
    WritePrivateProfileStringA("General", "gdsfile", run.gds.c_str(), job);
    WritePrivateProfileStringA("General", "gdsunit", sizAptUnitsInch() ? "inch" : "mm", job);
    WritePrivateProfileStringA("General", "scale", "1.000", job);
    char clip[APP_PATH_MAX];
    if (!sizWriteClipFile(gSizUnionWindow, expListAliases, clip)) return false;
    run.clip = clip;
    LONG code = 0;
    // The start status is not used: a child that did not start leaves no layout file, and the next
    // check reports that.
    sizRunChild(dravik, sizDravikArgs(run.apt.c_str(), run.gds.c_str(), job, clip), {}, HWND(), &code);
    if (!sizExists(run.gds)) {
        sizWarn(failedToGenerate(run.gds, "Gbr translating stage"));
        return false;
    }
    if (run.extended && !run.debug) expDeleteSamples();
    return true;
}

bool runUlmeck(SizRun &run)
{
    std::string ulmeck;
    if (!sizLocate("ulmeck", false, &ulmeck)) return false;
    // Three states go to sizUlmeckArgs: null when the union window is used, "" when polygons are
    // chosen but none are defined, else the path of the window file. The pointer refers into
    // run.poly, so run.poly must not change before the arguments are built.
    const char *windows = nullptr;
    if (!gSizUseWindow) {
        windows = "";
        if (winCount() > 0) {
            if (run.debug) {
                char p[APP_PATH_MAX];
                pathJoin(p, gWorkDir, (run.stem + "_polywin.txt").c_str());
                run.poly = p;
            } else if (!sizWorkName(run, "", &run.poly)) {
                return false;
            }
            sizDeleteStale(run.poly);
            if (!winWriteFile(run.poly.c_str())) return false;
            windows = run.poly.c_str();
        }
    }
    const std::string outLog = sizWithExt(run.out, ".log");
    sizDeleteStale(run.out);
    sizDeleteStale(outLog);
    // hardware_concurrency may return 0 when the count is unknown; 1 is passed then.
    const int processors = int(std::thread::hardware_concurrency());
    const std::string args =
        sizUlmeckArgs(run.gds.c_str(), run.out.c_str(), windows, processors ? processors : 1);
    // The polygon-window file's path is one argument whatever it holds.
    std::vector<std::string> argv;
    const std::string clipOption = std::string(" -clip:") + (windows ? windows : "");
    // The text before and after the option is split by the command-line rules, while the option
    // goes in whole without its leading blank. So "-clip:/my work/w.txt" stays one argument
    // despite the blank. Without a window file argv stays empty and the whole text is split.
    const size_t at = windows && windows[0] ? args.find(clipOption) : std::string::npos;
    if (at != std::string::npos) {
        argv = sysSplitWindowsArguments(args.substr(0, at).c_str());
        argv.push_back(clipOption.substr(1));
        for (const std::string &a : sysSplitWindowsArguments(args.substr(at + clipOption.size()).c_str()))
            argv.push_back(a);
    }
    LONG code = 0;
    // gMainWnd is passed so that the viewer keeps repainting while ulmeck runs; the run's other
    // children get no window.
    const int status = sizRunChild(ulmeck, args, argv, gMainWnd, &code);
    if (status != RUN_STARTED) {
        sizWarnStatus(status, ulmeck);
        return false;
    }
    sizPumpPaintOnly(gMainWnd);
    waitCursor();
    if (!sizExists(run.out)) {
        sizWarn(failedToGenerate(run.out, "unionizing stage"));
        return false;
    }
    char dir[APP_PATH_MAX], log[APP_PATH_MAX];
    pathSplit(run.out.c_str(), dir, nullptr);
    // The log moves to a fixed name beside the union result, so the next run there replaces it.
    // run.log is set even when ulmeck left no log, because the Gerber stage and hobrent use the
    // name.
    pathJoin(log, dir, "corvane.log");
    run.log = log;
    sizDeleteStale(run.log);
    // Without a log the Gerber output finds no layers and says so.
    if (sizExists(outLog) && fileMove(outLog.c_str(), run.log.c_str()) != 1) return false;
    return true;
}

void runHobrent(const SizRun &run)
{
    // Nothing is returned: the output is already written by now, so a missing or failed hobrent
    // brings a box but does not fail the run.
    char program[APP_PATH_MAX];
    pathJoinExe(program, gProgramDir, "hobrent");
    if (!sizExists(program)) {
        MessageBoxA(HWND(), (std::string("Cannot locate ") + program).c_str(), "Warning",
                    MB_OK | MB_ICONWARNING);
        return;
    }
    sizPumpPaintOnly(gMainWnd);
    LONG code = 0;
    const int status = sizRunChild(program, "\"" + run.log + "\" -shortlog", {}, HWND(), &code);
    if (status != RUN_STARTED) sizWarnStatus(status, program);
}

void cleanUp(const SizRun &run)
{
    if (run.debug) return;
    auto del = [](const std::string &p) {
        if (!p.empty()) DeleteFileA(p.c_str());
    };
    // Only the extended case owns its job and aperture file. Otherwise run.job is the user's file,
    // which is why this test must stay.
    if (run.extended)
        for (const std::string *p : {&run.sample, &run.apt, &run.job}) del(*p);
    del(run.gds);
    del(sizWithExt(run.gds, ".log"));
    // For GDS the result was moved to the user's name. For other types the wait comes first,
    // because a file that a child still holds open may refuse deletion.
    if (gSizing.outputtype != SIZ_OUT_GDS) {
        sizWaitForFile(run.out.c_str());
        del(run.out);
    }
    del(run.poly);
    del(sizWithExt(run.out, ".log"));
    del(run.clip);
    // Removes corvane_cat.log; corvane.log itself is kept.
    if (!run.log.empty()) del(sizWithExt(run.log, "_cat.log"));
    del(run.atp);
    sizDeleteConverterFiles(run);
    if (gSizing.outputtype == SIZ_OUT_DXF) {
        del(run.cfg);
        del(run.scan);
    }
}

}  // namespace

void sizRestoreSettings(int result)
{
    // The log is closed on success and failure alike; only result 0 brings the snapshot back.
    expCloseExecLog();
    if (result == 0) gSizing = gSizingSnapshot;
}

void sizPumpPaintOnly(HWND window)
{
    // The window is tested again after each message, because a dispatched paint can destroy it.
    if (!window || !IsWindow(window)) return;
    std::vector<MSG> later;
    std::vector<HWND> painted;
    MSG m;
    while (PeekMessageA(&m, window, 0, 0, PM_NOREMOVE)) {
        // A window that does not validate its update area gets one paint per call.
        if (m.message == WM_PAINT) {
            // WM_PAINT keeps coming back until the update area is validated, so a second one for
            // the same window ends the loop instead of spinning.
            if (std::find(painted.begin(), painted.end(), m.hwnd) != painted.end()) break;
            painted.push_back(m.hwnd);
        }
        if (!PeekMessageA(&m, window, 0, 0, PM_REMOVE)) break;
        if (m.message == WM_PAINT) DispatchMessageA(&m);
        else if (!refusedDuringRun(m.message)) later.push_back(m);
        if (!IsWindow(window)) return;
    }
    // Reposted only after the loop; put back inside it, the same messages would be fetched again
    // without end.
    for (const MSG &k : later) PostMessageA(k.hwnd, k.message, k.wParam, k.lParam);
}

int sizRunUnion()
{
    waitCursor();
    SizRun run;
    if (!pathsQuotable() || !nameFiles(run)) return fail("");
    run.extended = sizHasExtendedApertures();
    // The || chain stops at the first failed stage. The order is fixed: each stage reads the files
    // the one before it named in run.
    if (!prepareJob(run) || !runDravik(run) || !runUlmeck(run)) return fail("");
    // Scaling comes before the output stage because it replaces run.out, which every output type
    // reads.
    if (!sizRunScaling(run) || !sizRunOutput(run)) return fail("");
    runHobrent(run);
    cleanUp(run);
    // Closes the run log, so it follows hobrent, whose command line is still logged. 1 keeps the
    // settings just used.
    sizRestoreSettings(1);
    SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));
    MessageBoxA(HWND(), "Corvane output generated.", "CORVANE", MB_OK);
    return 1;
}
