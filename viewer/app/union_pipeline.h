// The union run's stages, shared by its files: the files a run passes from stage to stage,
// the start of a child with its line in the run log, and the boxes of a failed stage.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/wintypes.h"

// The files of one run. Every intermediate lies in the work directory: named after the
// job's stem there in debug mode, else under a reserved temporary name.
struct SizRun {
    bool debug = false;
    bool extended = false;  // DCPointer apertures: the samples and zentrap's job
    bool multi = false;
    std::string stem;  // the job's file name without extension
    std::string job, apt, sample, gds, out, scan, cfg, clip, poly, log, atp;
    int samples = 0;
};

// A work-directory file: debug mode "<work dir>/<stem><suffix>", else a new exclusive
// temporary name (the file made empty). False after a box when no name can be made.
bool sizWorkName(const SizRun &run, const char *suffix, std::string *path);

// The path with its extension replaced (the new one's letter case kept).
std::string sizWithExt(const std::string &path, const char *ext);

// The warning box of a failed stage (no owner, no caption).
void sizWarn(const std::string &text);
// The program (or library with lib) of the program directory; "Cannot locate %s" when it
// is missing.
bool sizLocate(const char *name, bool lib, std::string *path);
bool sizExists(const std::string &path);
// Deletes a stage's expected output before the stage, so that only this run's file counts.
void sizDeleteStale(const std::string &path);
// Waits until a child's file can be opened (up to 1001 tries 5 ms apart).
void sizWaitForFile(const char *path);

// Logs "<program> <args>" and runs the program in the work directory with argv (the text
// split by the command-line rules when argv is empty), waiting; keepAlive's messages are
// served meanwhile through the run's pump. runProgram's start status.
int sizRunChild(const std::string &program, const std::string &args, const std::vector<std::string> &argv,
                HWND keepAlive, LONG *code);
// "(%ld)Error occurred in executing %s."
void sizWarnStatus(int status, const std::string &program);

// Stage 4: skervid's scaling of O (a failure leaves O unscaled and the run goes on). False
// only when the scaled file could not take O's place (the move's box said why).
bool sizRunScaling(const SizRun &run);
// Stage 5 by output type: 1 when the output was generated, 0 after the box that says why.
int sizRunOutput(SizRun &run);
// Cleanup of the converter's layer files (the RS-274X output's parts) and its job files.
void sizDeleteConverterFiles(const SizRun &run);
