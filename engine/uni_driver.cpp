// Engine driver: from the program's command line through options, layer list, aperture
// configuration and layer passes to the GDSII writer library, with the run log, the
// appended operation log and the exit code (19190 cancelled, -1 failed, else warnings).
#include "engine/uni_driver.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/gerber_reader.h"
#include "common/helpers.h"
#include "engine/uni_aptconfig.h"
#include "engine/uni_layers.h"
#include "engine/uni_messages.h"
#include "engine/uni_translate.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"
#include "platform/sys/textfile.h"
#include "platform/win/messagebox.h"
#include "platform/win/window.h"

// Control passes through three layers: uniWinMain sets up the window and rebuilds the command
// line, uniRunWithLog adds the exit line and the operation log, and uniRunPipeline does the stages
// in order. The layer passes and the back end are tied together by the KDV path, and the back end
// runs only after all passes succeeded. gUniDriver is the shared state: cancel, failed and
// warnings are set along the way and turned into one number by uniExitCode at the end. Each early
// exit of the pipeline after the layer list is read must free that list and clean up the
// preparation.
UniDriverState gUniDriver;
// When set, this is called instead of loading the library; its result goes through uniAfterBackEnd
// all the same.
int32_t (*gUniBackEnd)(HWND progressDlg, int32_t *cancel) = nullptr;

// The library's entry is cast to this type without a check, so parameters and result must match
// what the library exports.
typedef int32_t (*UniMirroltMain)(int argc, char **argv, int32_t dialog, int32_t *cancel);

// The path given with -stderr goes first, even if stderr could not be redirected to it. An empty
// text means there is no log. The result may point to a static buffer that the next call rewrites,
// so keep a copy if it must last.
const char *uniTranslationLogPath()
{
    static char path[UNI_PATH_SIZE];
    if (gUniDriver.stderrPath[0]) return gUniDriver.stderrPath;
    if (!gUniOptions.kdvPath[0]) return "";
    pathReplaceExt(path, gUniOptions.kdvPath, ".log");
    return path;
}

static void uniCreateTranslationLog()
{
    // With stderr redirected, the file is already open and emptied; opening it here with "w+t"
    // would cut it a second time under the open stream.
    if (gUniDriver.stderrAttached) {
        fputs("\n", stderr);
        fflush(stderr);
        return;
    }
    const char *path = uniTranslationLogPath();
    if (!*path) return;
    if (FILE *log = sysFopenText(path, "w+t")) {
        fputs("\n", log);
        fclose(log);
    }
}

// The library path takes the place of argv[0]. Of the two debug switches dbgx wins when both are
// set, and pentax is passed from 0 upwards, a negative value meaning not given.
void uniBuildMirroltArgs(const char *libraryPath, std::vector<std::string> *args)
{
    const UniOptions &o = gUniOptions;
    args->clear();
    args->push_back(libraryPath);
    args->push_back(o.kdvPath);
    args->push_back(std::string("-o:") + o.outText);
    if (!o.we) args->push_back("-conn");
    if (o.mrgballs) args->push_back("-mrgballs");
    args->push_back("-boolout");
    if (o.debug || o.dbgx) args->push_back(o.dbgx ? "-debugx" : "-debug");
    if (o.inclzwp) args->push_back("-inclzwp");
    if (o.pentax >= 0) args->push_back("-pentax:" + std::to_string(o.pentax));
}

// The KDV file is the run's own unless it was asked to be kept.
static int uniAfterBackEnd(int32_t result)
{
    // Only positive results are warning counts; a negative one is a failure, which uniExitCode
    // recognises from the returned value.
    if (result > 0) gUniDriver.warnings += result;
    if (!gUniOptions.dbgx && !gUniOptions.batch) DeleteFileA(gUniOptions.kdvPath);
    return result;
}

// Returns the back end's result, or -1 when the library or its entry cannot be loaded. Those two
// exits do not pass through uniAfterBackEnd, so the KDV file then stays on disk.
static int uniCallMirrolt()
{
    if (gUniBackEnd) return uniAfterBackEnd(gUniBackEnd(gUniDriver.progressDlg, &gUniDriver.cancel));
    HWND dlg = gUniDriver.progressDlg;
    char joined[UNI_PATH_SIZE];
    pathJoin(joined, gUniDriver.programDir, "mirrolt.dll");
    std::string library = sysLibraryFileName(joined);
    std::vector<std::string> args;
    uniBuildMirroltArgs(library.c_str(), &args);
    if (gUniOptions.dbgx) {
        std::string text;
        for (const std::string &a : args) text += a + " ";
        uniMessageBox(dlg, text.c_str(), nullptr, MB_OK);
    }
    HMODULE module = LoadLibraryA(library.c_str());
    if (!module) {
        std::string text = "Error occurred in loading library '" + library + "'.";
        uniMessageBox(dlg, text.c_str(), nullptr, MB_OK | MB_ICONWARNING);
        return -1;
    }
    // The entry is looked up by ordinal 1, not by name, so the library must keep that number.
    auto entry = reinterpret_cast<UniMirroltMain>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    if (!entry) {
        std::string text = "Error occurred in loading function in library '" + library + "'.";
        uniMessageBox(dlg, text.c_str(), nullptr, MB_OK | MB_ICONWARNING);
        FreeLibrary(module);
        return -1;
    }
    // The pointers refer to the strings in args, so args must stay unchanged until the call
    // returns. The closing null is not counted in argc, as with an ordinary main.
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int32_t result = entry((int)args.size(), argv.data(), (int32_t)dlg.id, &gUniDriver.cancel);
    FreeLibrary(module);
    return uniAfterBackEnd(result);
}

// Reports a failed pass; -1 (cancel) shows nothing and is no failure.
static void uniReportPassFailure(int status, const char *name)
{
    if (status > 0) gUniDriver.failed = 1;
    uniReportMessage(status, 1, name, 0, 0.0);
}

// Calls translate once per layer and then for the closing passes, which passIndex marks with -2,
// -3 and -4. Any non-zero status, cancel included, ends the sequence at once, so the later passes
// may count on the earlier ones having succeeded.
int uniRunLayerPasses(UniTranslateFn translate)
{
    const char *kdv = gUniOptions.kdvPath;
    char name[UNI_PATH_SIZE] = "";
    int status = 0;
    int k = 0;
    bool translatedAny = false;
    const UniLayerNode *last = nullptr;
    for (const UniLayerNode *n = gUniLayerList; n; n = n->next, k++) {
        last = n;
        gUniTranslation.passIndex = k;
        gUniTranslation.sectionStart = n->offset;
        // A section ends where the next layer's begins; 0 marks the last layer, which has no
        // successor.
        gUniTranslation.sectionEnd = n->next ? n->next->offset : 0;
        fflush(stdout);
        if (gUniClipCount <= 0) {
            status = translate(kdv, n->path, n->tag, name);
        } else {
            status = 0;
            // With clip windows only the switched-on layers are translated. The first of them may
            // be third in the list, yet must run as pass 0; its real index is put back afterwards.
            if (k < UNI_MAX_LAYERS && gUniJobLayers.passSwitch[k]) {
                if (!translatedAny) gUniTranslation.passIndex = 0;  // opens the library
                status = translate(kdv, n->path, n->tag, name);
                translatedAny = true;
                gUniTranslation.passIndex = k;
            }
            // Also set after skipped layers, so the base follows the position in the list: 2000
            // after the first layer, 3000 after the second.
            if (!(gUniTranslation.sectionEnd > 0)) gUniTranslation.aliasKeyBase = (k + 2) * 1000;
        }
        if (status != 0) {
            uniReportPassFailure(status, name);
            return status;
        }
        fflush(stdout);
    }
    if (!last) return 0;
    gUniTranslation.passIndex = -2;
    status = translate(kdv, last->path, last->tag, name);
    if (status != 0) {
        uniReportPassFailure(status, name);
        return status;
    }
    // This pass runs once per layer with that layer's tag, but with the last layer's path
    // throughout.
    gUniTranslation.passIndex = -3;
    for (const UniLayerNode *n = gUniLayerList; n; n = n->next) {
        status = translate(kdv, last->path, n->tag, name);
        if (status != 0) {
            uniReportPassFailure(status, name);
            return status;
        }
    }
    gUniTranslation.passIndex = -4;
    status = translate(kdv, last->path, last->tag, name);
    if (status != 0) uniReportPassFailure(status, name);
    return status;
}

int uniRunPipeline(int argc, char **argv)
{
    // These switches are picked up before uniParseOptions runs, which still gets the full argv. A
    // -stderr without a following argument is ignored.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "-stderr") == 0 && i + 1 < argc) {
            snprintf(gUniDriver.stderrPath, sizeof gUniDriver.stderrPath, "%s", argv[i + 1]);
            gUniDriver.stderrAttached = freopen(argv[i + 1], "w", stderr) != nullptr;
        } else if (strncmp(argv[i], "-log:", 5) == 0) {
            snprintf(gUniDriver.operationLog, sizeof gUniDriver.operationLog, "%s", argv[i] + 5);
        } else if (strcmp(argv[i], "-chop") == 0) {
            gUniDriver.chop = 1;
        }
    }

    snprintf(gUniDriver.messageName, sizeof gUniDriver.messageName, "%s", argc > 0 ? argv[0] : "");
    // A bad status is only kept here and reported further down, once the log has been created.
    // Failing to read the job layers replaces it with 11, and an empty layer list is reported
    // ahead of either.
    int status = uniParseOptions(argc, argv);
    pathSplit(gUniOptions.jobPath, gUniDriver.jobDir, nullptr);

    uniPrepareRs274xLayers();

    int layers = uniReadJobLayers(gUniOptions.jobPath, gUniDriver.jobDir);
    if (layers == UNI_LAYER_IS_JOB) {
        // Read as Gerber data, a job would translate into nothing and pass for a clean run.
        std::string text =
            std::string("The layer ") + gUniLastPlainLayer + " is a job file, not Gerber data.";
        uniMessageBox(HWND(), text.c_str(), nullptr, MB_OK | MB_ICONWARNING);
        uniFreeLayerList();
        uniCleanupPreparation();
        return -1;
    }
    if (layers != 0) {
        status = 11;
        snprintf(gUniDriver.messageName, sizeof gUniDriver.messageName, "%s", argv[0]);
    }

    if (gUniOptions.tcpinfo[0]) {
        char file[UNI_PATH_SIZE];
        pathSplit(gUniLastPlainLayer, nullptr, file);
        std::string text = std::string("Reading ") + file;
        uniReportTcpInfo(gUniOptions.tcpinfo, text.c_str());
    }

    uniCreateTranslationLog();

    if (uniNumberLayers() != 0) {
        uniMessageBox(HWND(), "No Gerber files to translate.", nullptr, MB_OK | MB_ICONWARNING);
        uniFreeLayerList();
        uniCleanupPreparation();
        return -1;
    }
    if (status != 0) {
        uniReportMessage(status, 1, gUniDriver.messageName, 0, 0.0);
        uniFreeLayerList();
        uniCleanupPreparation();
        return -1;
    }

    // The reset must come before the configuration is read, because the reader applies its Gerber
    // format settings on top. From here on the run lists exist and are freed below, whether the
    // passes succeed or not.
    gbrResetSettings();
    uniInitRunLists();
    status = uniReadAptConfig(gUniOptions.cfgPath, gUniDriver.jobDir);
    if (status != 0) {
        // An unreadable configuration is a failed run, never a clean one.
        gUniDriver.failed = 1;
        uniReportMessage(19, 1, gUniOptions.cfgPath, 0, 0.0);
    } else {
        status = uniRunLayerPasses(uniTranslateLayer);
    }

    fflush(stdout);
    uniFreeRunLists();
    uniFreeLayerList();
    uniCleanupPreparation();

    // A scan ends here with its status, so neither a scan nor a failed run reaches the back end.
    if (gUniOptions.scan || status != 0) return status;
    // A non-zero answer from the progress call also stops the run before the back end.
    if (uniShowProgress(nullptr, "", nullptr)) return -1;
    return uniCallMirrolt();
}

// Cancel outranks failure, and failure outranks warnings: a cancelled run whose pipeline returned
// -1 still reports UNI_EXIT_CANCELLED. Three warnings without a failure give 3.
int32_t uniExitCode(int result)
{
    if (gUniDriver.cancel) return UNI_EXIT_CANCELLED;
    if (result < 0 || gUniDriver.failed) return UNI_EXIT_FAILED;
    return gUniDriver.warnings;
}

// The parent may see only the low 8 bits of the exit code, so the run log states it whole.
static void uniLogExitCode(int32_t code)
{
    // In 8 bits, 19190 would arrive as 246 and -1 as 255, while 256 warnings would look like 0.
    char line[32];
    snprintf(line, sizeof line, "\nExit code: %d\n", (int)code);
    uniAppendRunLog(line);
}

// The exit line is written before the run log is copied, so the operation log contains it too.
// Without an operation log the run log simply stays. If either file cannot be opened, nothing is
// copied or deleted and the run's result is returned unchanged.
int uniRunWithLog(int argc, char **argv)
{
    int result = uniRunPipeline(argc, argv);
    uniLogExitCode(uniExitCode(result));
    if (!gUniDriver.operationLog[0]) return result;

    std::string args = argc > 0 ? argv[0] : "";
    for (int i = 1; i < argc; i++) args += std::string(" ") + argv[i];
    char program[UNI_PATH_SIZE];
    pathSplit(argc > 0 ? argv[0] : "", nullptr, program);
    std::string header = std::string("\n\n") + program + " " + UNI_VERSION_TEXT + "\n" + UNI_PRODUCT_NOTICE +
                         "\n\nCommand line:";

    // Text still buffered in stderr would be missing from the copy read below.
    if (gUniDriver.stderrAttached) fflush(stderr);
    std::string runLogPath = uniTranslationLogPath();
    FILE *runLog = runLogPath.empty() ? nullptr : sysFopenText(runLogPath.c_str(), "rt");
    if (!runLog) return result;
    FILE *opLog = sysFopenText(gUniDriver.operationLog, "a+t");
    if (!opLog) {
        fclose(runLog);
        return result;
    }
    fputs(header.c_str(), opLog);
    fprintf(opLog, "%s\n\n", args.c_str());
    char chunk[255];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, runLog)) > 0) fwrite(chunk, 1, got, opLog);
    fputs(END_OF_OPERATION, opLog);
    fclose(opLog);
    fclose(runLog);
    // Reached only after the copying loop, as the operation log now holds the text.
    DeleteFileA(runLogPath.c_str());
    return result;
}

int32_t uniWinMain()
{
    char exe[UNI_PATH_SIZE];
    DWORD got = GetModuleFileNameA(HMODULE(), exe, sizeof exe);
    if (got == 0 || got >= sizeof exe) return 0;
    pathSplit(exe, gUniDriver.programDir, nullptr);
    pathAddSlash(gUniDriver.programDir);

    const char *commandLine = GetCommandLineA();
    // Looked up in the raw command line, because the message boxes and the progress window need
    // the answer before the options are parsed.
    gUniDriver.silent = strstr(commandLine, "-silent") != nullptr;
    if (gUniDriver.silent) uniBeginSilentBoxes();
    if (!gUniDriver.silent) {
        gUniDriver.progressDlg = uniCreateProgressDialog();
        uniShowProgress("Initializing...", "", "");
        uniSetProgressItemText(gUniDriver.progressDlg, UNI_IDC_CANCEL, "Cancel");
    }

    // The program's own path, then the arguments as the command line carries them.
    std::string text = sysQuoteWindowsArgument(exe);
    // Skips the program name as typed, since the full path from exe replaces it. For "tool" -chop
    // job, quotes included, the rest is -chop job with its leading blank, which keeps it apart
    // from the path. An unclosed quote leaves no arguments.
    const char *rest = commandLine;
    if (*rest == '"') {
        const char *close = strchr(rest + 1, '"');
        rest = close ? close + 1 : rest + strlen(rest);
    } else {
        rest += strcspn(rest, " \t");
    }
    text += rest;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char *items[UNI_MAX_ARGS + 1];
    int argc = strSplitCommandLine(buffer.data(), items, UNI_MAX_ARGS + 1);

    gUniDriver.warnings = 0;
    int result = uniRunWithLog(argc, items);
    SetCursor(LoadCursorA(HINSTANCE(), IDC_ARROW));

    uniEndSilentBoxes();
    // Tested apart from uniExitCode because a cancelled run also leaves an empty file at stopFile,
    // if that path was given.
    if (gUniDriver.cancel) {
        uniDestroyProgressDialog(gUniDriver.progressDlg);
        if (gUniOptions.stopFile[0]) {
            if (FILE *stop = sysFopenText(gUniOptions.stopFile, "w+t")) fclose(stop);
        }
        return UNI_EXIT_CANCELLED;
    }
    uniDestroyProgressDialog(gUniDriver.progressDlg);
    return uniExitCode(result);
}
