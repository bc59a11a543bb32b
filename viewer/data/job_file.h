// Job files: the INI file that names a job's aperture file and its layers, shared by the
// viewer, the film merge tool and the translation engine. The viewer reads and writes its
// common keys here and leaves every other key of the file alone. Also the command-line
// colour and offset lists that are applied to a job's layers.
#pragma once

#include <string>

#include <cstdint>

#include "platform/sys/wintypes.h"

constexpr int JOB_PATH_BYTES = 260;
constexpr int JOB_LIST_BYTES = 10240;
constexpr int JOB_LAYER_KEY_BYTES = 324;
constexpr int JOB_OPTIONS_BYTES = 128;
constexpr int JOB_MAX_FILE_COLORS = 1023;

extern char gJobPath[JOB_PATH_BYTES];
extern char gJobDir[JOB_PATH_BYTES];
extern char gPrevJobPath[JOB_PATH_BYTES];
extern int32_t gJobLoaded;  // 0 none, 1 read an existing file, 3 a new job

struct JobFileColors {
    COLORREF color[JOB_MAX_FILE_COLORS];
    int32_t count;
};
extern JobFileColors gJobFileColors;

struct JobOffset {
    double dx;
    double dy;
    int32_t set;
};
extern JobOffset gJobFileOffsets[1024];   // by file number of the option (n-th existing file)
extern JobOffset gJobLayerOffsets[1024];  // by layer index, after a job is read
extern int32_t gJobOffsetsMapped;

int jobOpen(HINSTANCE instance, HWND owner, const char *path);
extern int32_t gJobRefused;  // the last jobOpen refused its job (a layer names the job again)
// "<job> names <job>" for the first layer by which the job, or a job among its layers,
// names a job that is already being read (itself included); empty when none does.
std::string jobFindCycle(const char *jobPath);
int jobRead();
// Writes the layer table and the aperture path into the job in one replace: 0, or 1 (after a
// message) when the job could not be written and is left as it was.
int jobWrite();
void jobParseFileColors(char *text);
void jobParseFileOffsets(const char *text);
void jobApplyFileColors();
void jobApplyFileOffsets();
int jobGetLayerOffset(double *dx, double *dy, int index);
int jobMergeFilmJob(const char *viewerJob, const char *filmJob);

// The tag the viewer writes before a layer's path: the file name with its last "." made
// "_", in upper case; a comma (the key's separator) becomes "_" as well.
void jobMakeLayerTag(const char *path, char *out, size_t outSize);
