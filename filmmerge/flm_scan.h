// Input scan of the film merge tool: Gerber files chosen by the user or named by a job are
// checked (flat-mode signature), classified (RS-274D, RS-274X, MDA), scanned for clear
// polarity, and turned into a job (written here, or imported through the scanner program).
#pragma once

#include <string>
#include <vector>

constexpr int FLM_FORMAT_RS274D = 1;
constexpr int FLM_FORMAT_RS274X = 2;
constexpr int FLM_FORMAT_MDA = 4;

constexpr int FLM_CLASS_RS274D = 0;
constexpr int FLM_CLASS_RS274X = 1;
constexpr int FLM_CLASS_MDA = 2;

struct FilmInputs {
    std::string inputDir;            // directory of the first input
    int format = 0;                  // FLM_FORMAT_*; 0 until a scan has run
    std::vector<std::string> paths;  // full paths, in selection order (at most 1024)
    std::vector<int> noClear;        // per input: 1 when no clear polarity was found
    int count() const { return static_cast<int>(paths.size()); }
};
extern FilmInputs gFilmInputs;

// 1 with -flat: inputs must carry the union tool's signature.
extern int gFlatMode;
// Where the sibling programs and libraries are looked for; empty: the program's own
// directory.
extern std::string gFlmProgramDir;
std::string flmProgramDir();

// The film merge tool's reader variants switched on in the shared reader.
void flmSetReaderVariants();

int flmClassifyGerberFile(const char *path);
int flmScanGerberFile(const char *path, int *hasClear);
// 1 when the first bytes of the file hold the signature, 0 when not, -1 when it cannot be
// opened.
int flmHasFlatSignature(const char *path);
// A selection text: one full path, or a NUL list of a directory and names ended by an
// empty string (the text may hold the NULs; it is never read past its end). 0 scanned; 1 failed (message shown); 2 refused by the flat-mode check.
int flmScanInputFiles(const std::string &selection);
// The same on full paths.
int flmScanInputPaths(const std::vector<std::string> &paths);
// 0 scanned, 1 failed, 2 refused by the flat-mode check.
int flmLoadJobInputs(const char *jobPath);
// Imports the scanned RS-274X inputs through the scanner program into the job gFilmJob
// names (its extension made ".job"): 0 imported, 1 failed.
int flmImportRs274x();
// Runs a program with an argument vector in the input directory: 0 ran to its end, 1 not.
int flmRunModule(const char *program, const std::vector<std::string> &args);
// Writes a job for the selection: 1 written, 0 when the job file cannot be created.
int flmWriteNewJob(const char *jobPath, const char *aptPath, const std::string &selection);
