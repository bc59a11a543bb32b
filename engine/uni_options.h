// Options of the translation engine: the settings its argument vector gives for one run,
// the merge-group table, and the parser that fills both. One set per process.
#pragma once

#include <cstdint>

constexpr int UNI_PATH_SIZE = 260;
constexpr int UNI_MAX_MERGE_GROUPS = 1024;
constexpr int UNI_MAX_MERGE_ENTRIES = 255;
constexpr int UNI_MSG_INVALID_SCALE = 17;

struct UniMergeRow {
    int16_t entries[UNI_MAX_MERGE_ENTRIES];  // +(n + 1) or -(n + 1) for layer number n
    int16_t count;
};

struct UniMergeGroups {
    UniMergeRow rows[UNI_MAX_MERGE_GROUPS];
};

struct UniOptions {
    int32_t debug;
    int32_t dbgx;
    int32_t batch;
    int32_t scan;
    int32_t we;
    int32_t mrgballs;
    int32_t inclzwp;
    int32_t pentax;  // -1: not given
    char jobPath[UNI_PATH_SIZE];
    char cfgPath[UNI_PATH_SIZE];
    char clipPath[UNI_PATH_SIZE];
    char outText[UNI_PATH_SIZE];  // -out: as given, handed on as "-o:"
    char kdvPath[UNI_PATH_SIZE];  // file name only: lies in the current directory
    char tcpinfo[UNI_PATH_SIZE];
    char stopFile[UNI_PATH_SIZE];
    double scale;
    double rotation;  // degrees in (-180, 180]
    UniMergeGroups merge;
};

extern UniOptions gUniOptions;

// Every field to its start value (what a fresh process has).
void uniInitOptions();

// Parses argv[1..argc-1] into gUniOptions; 0, or 17 for an invalid -s: scale (the driver's
// message name then holds the offending text and later arguments are not parsed).
int uniParseOptions(int argc, char **argv);

// Fills the merge table from the text after "-merge:" (nothing unless it begins with '+').
void uniParseMergeGroups(const char *text);
