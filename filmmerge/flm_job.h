// The film job: the job path and aperture file, the output settings, the films to write and
// the job in memory; and the job file's film sections, read and rewritten through the INI
// image.
#pragma once

#include <string>
#include <vector>

#include "filmmerge/flm_ini.h"

constexpr int FLM_MAX_FILMS = 1024;
constexpr int FLM_MAX_INPUTS = 1024;
// Longest path of the film merge tool, its end included (the dialogs use it too).
constexpr int FLM_PATH_MAX = 260;

constexpr int FLM_OUT_RS274D = 0;
constexpr int FLM_OUT_RS274X = 1;
constexpr int FLM_OUT_MDA = 2;

// Rewrite state bits.
constexpr int FLM_RW_SECTION_OPEN = 1;
constexpr int FLM_RW_GENERAL_MET = 2;
constexpr int FLM_RW_FILMS_WRITTEN = 4;
constexpr int FLM_RW_FORMAT_WRITTEN = 8;
constexpr int FLM_RW_STEP_MASK = 0x70;

struct FilmRecord {
    std::string name;          // file name as listed, or the path read from the job
    std::vector<int> inputs;   // indexes into the input path table
    std::vector<int> scratch;  // per input: 1 Scratch, 0 Paint
};

// The composition tables the film dialogs share: the job's existing layer files, the
// index list text of the layer table and the negative flag of each film.
struct FilmMergeState {
    std::vector<std::string> inputPaths;
    std::string inputIndexList;
    std::vector<int> negative;
};
extern FilmMergeState gMergeState;

class CFilmJob {
public:
    CFilmJob() = default;
    virtual ~CFilmJob();
    CFilmJob(const CFilmJob &) = delete;
    CFilmJob &operator=(const CFilmJob &) = delete;

    // Remembers the path; nonzero when the image could be made.
    int Load(const char *jobPath);
    void Free();

    // The rewrite filter's steps.
    int ResetRewrite();
    int FilterSection(const char *section);
    int FilterKey(const char *key, std::string *value);
    int ExtraGeneralLines(std::string *line);
    int NextGeneralLine(std::string *line);

    // Film writers (0 all written; 107 or 108 after their message; 1 library not loaded).
    int WriteRs274dFilms();
    int WriteRs274xFilms();
    int WriteMdaFilms();

    std::string FilmPath(const FilmRecord &film) const;
    std::string FilmNameList() const;  // film0,film1,...
    int FilmCount() const;             // records up to the first empty name

    int inputCount = 0;
    int viewFilm = 1;
    int outputType = FLM_OUT_RS274D;
    int mdaAddress = 4;
    std::string outputDir;
    std::string jobPath;
    std::string apertureFile;
    std::vector<FilmRecord> films;
    std::vector<int> *negativeFlags = &gMergeState.negative;
    IniImage *image = nullptr;
    std::string listPath;
    FileStream *listStream = nullptr;
    int rewriteState = 0;
    int rewriteFilmCount = 0;
    int rewriteCurrentFilm = 0;
    int writerStatus = 0;

    // Concatenation list (see the writers).
    int OpenListFile(const std::string &firstLine);
    int AddListLine(const std::string &text);
    int ConcatenateList();

private:
    int generalStep = 0;  // position within the extra [General] lines
    bool generalAtEnd = false;
    int Negative(int film) const;
};

extern CFilmJob gFilmJob;

// Reads the job's aperture file and existing layer files into gFilmJob and gMergeState:
// 1 when it has both, else 0 (image freed).
int flmReadJobLayers(const char *jobPath);
// Reads the output settings and films of the loaded job: 1, or 0 without an image.
int flmReadJobFilms();
// Rewrites the job with the films of gFilmJob: 1 rewritten, 0 without an image or when the
// rewrite failed (the job then stays as it was); the image is gone afterwards.
int flmRewriteJob();
int flmJobRewriteFilter(const char *section, const char *key, std::string *text);

// The work of Make Film once the dialog has filled gFilmJob: writes the films with the
// writer of the output type, rewrites the job, then deletes the inputs whose keep flag (one
// per place of the input path table) is 0. 0 done; nonzero (the writer's result, or 107
// when there is no film) after a failure: the image is freed, the job and every input stay.
// Only regular files that the input scan accepted are deleted, never a film output.
int flmMakeFilms(const std::vector<int> &keepFlags);
