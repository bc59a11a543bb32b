// Driver of the translation engine: the per-process run state, the run with its logs, and
// the pipeline from options to the GDSII writer library. The program's main() only calls
// uniWinMain.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/uni_options.h"
#include "platform/sys/wintypes.h"

constexpr int32_t UNI_EXIT_CANCELLED = 19190;
constexpr int32_t UNI_EXIT_FAILED = -1;
constexpr int UNI_MAX_ARGS = 32;

#define UNI_VERSION_TEXT "Version 1.16 (rcs 1.142) 04/01/2005"
#define UNI_PRODUCT_NOTICE "Gerber translation engine of the Corvane layer-union tool"
#define END_OF_OPERATION "\n\n<END_OF_OPERATION>\n\n"

struct UniDriverState {
    char programDir[UNI_PATH_SIZE];  // with a trailing separator
    int32_t silent;
    HWND progressDlg;  // null when silent or when no dialog could be made
    int32_t cancel;    // set by Cancel or by mirrolt; never cleared in a run
    int32_t warnings;
    int32_t failed;  // a configuration or translation failure was reported
    char messageName[UNI_PATH_SIZE];
    char operationLog[256];  // -log:
    char stderrPath[256];    // -stderr <file>
    int32_t stderrAttached;  // the run log goes to the redirected standard error
    int32_t chop;
    char jobDir[UNI_PATH_SIZE];
};

extern UniDriverState gUniDriver;

// The run log's path: the -stderr file, else the KDV path with ".log" (empty without -out:).
const char *uniTranslationLogPath();

// The exit code of a run that ended with the pipeline's result: 19190 after a cancel, -1
// after a failure, else the warning count. The run log ends with it ("Exit code: %d").
int32_t uniExitCode(int result);

// The whole program: exit code as the exit table has it.
int32_t uniWinMain();

// Runs the pipeline, then appends the operation log block when -log: was given.
int uniRunWithLog(int argc, char **argv);

// The run: -1, a message number, or mirrolt's result.
int uniRunPipeline(int argc, char **argv);

// The layer passes over the list (then -2, -3 per node, -4) through the given translation;
// 0, or the first failing status (reported, except -1 for a cancel).
typedef int (*UniTranslateFn)(const char *kdvPath, const char *layerPath, const char *tag, char *nameBuffer);
int uniRunLayerPasses(UniTranslateFn translate);

// The output writer a program of the engine's library puts in mirrolt's place: it reads the
// run's KDV file (gUniOptions.kdvPath) and writes gUniOptions.outText, with the result of
// mirrolt's call (a warning count, or below 0 on failure). Null: mirrolt.
extern int32_t (*gUniBackEnd)(HWND progressDlg, int32_t *cancel);

// The argument vector of the mirrolt call (without the terminating null item).
void uniBuildMirroltArgs(const char *libraryPath, std::vector<std::string> *args);
